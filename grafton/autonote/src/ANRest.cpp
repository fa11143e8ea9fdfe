/*
 * Fills the silent stretches of a measure with rests, voice by voice. DoMeasure lists the
 * measure's notes, chords, tuplets and user-set rests, then moves a tick cursor through each
 * voice's share of them; where an element starts beyond the cursor, the gap becomes a rest. A
 * voice with nothing in an empty measure gets a whole rest, and tuplets are walked the same way in
 * their own written ticks. Rests that coincide between voices are merged last, through the run
 * held in m_chord. With m_pUpdateRect set, rests already present are reused where they fit.
 */
#include "grafton/ANRest.h"

#include "AutonoteIds.h"

#include <vector>

#include "AutonoteLock.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DirtyRect.h"
#include "grafton/KindCast.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/spine/ECPerformance.h"

namespace an = autonote;

namespace {

MCTime RestTicks(int ticks) {
  MCTime t;
  t.SetTicks(ticks, an::kNotationPPQ);
  return t;
}

ECBase* RestMeasureOf(ECBase* parent) {
  return parent->GetEventId() == an::kMeasureId ? parent : parent->GetAncestor(an::kMeasureId, -1);
}

bool RestIsContent(ECBase* e) {
  switch (e->GetEventId()) {
    case an::kNoteId:
    case an::kChordId:
    case an::kTupletId: return true;
    // A rest counts as content only where the user has overridden it. Other rests are filling, so
    // a measure holding nothing else still takes the whole-rest path.
    case an::kRestId: {
      auto* rest = KindCast<DCsvRest>(e->GetData(2, 0));
      return rest && rest->GetUserOverride();
    }
    default: return false;
  }
}

// The rests of a voice whose times lie in [from, to), among the element and
// its children and grandchildren, in time order.
void RestsBetween(ECBase* e, const MCTime& from, const MCTime& to, unsigned voice, int depth,
                  std::vector<ECBase*>& out) {
  auto* children = e->GetChildren();
  if (!children || depth > 2) return;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* c = children->GetNext(pos);
    if (c->GetEventId() == an::kRestId && c->GetTime() && *c->GetTime() >= from && *c->GetTime() < to) {
      MCVoiceTrack* word = c->GetVoiceTrack();
      // A rest without a track word, or with bit 0x8000 set in it, is taken as voice 15; otherwise
      // the low four bits are the voice.
      const unsigned v = !word || (word->GetValue() & 0x8000) ? 15u : (word->GetValue() & 0xFu);
      if (v == voice) out.push_back(c);
    }
    RestsBetween(c, from, to, voice, depth + 1, out);
  }
}

}  // namespace

ANRest::ANRest() { m_chord.rests.SetSize(0, 10); }
ANRest::ANRest(const ANRest& other) : ANNote(other) { m_chord.rests.SetSize(0, 10); }
ANRest& ANRest::operator=(const ANRest& other) {
  ANNote::operator=(other);
  return *this;
}
ANRest::~ANRest() = default;

void ANRest::DoMeasure(ECStaff* staff, ECMeasure* measure, ECMeter* meter) {
  if (!measure || !meter || !measure->GetTime()) return;
  auto* md = KindCast<DCsvMeasure>(measure->GetData(2, 0));
  if (!md || !md->RestDirty()) return;
  SetResolutionFrom(measure);
  // Kept by the thread between measures (the pass does not reenter).
  thread_local std::vector<int> heldVoices;
  thread_local std::vector<ECBase*> heldContent;
  std::vector<int>& voices = heldVoices;
  std::vector<ECBase*>& content = heldContent;
  voices.clear();
  content.clear();
  for (INT_PTR i = 0; i < md->GetVoiceTable().GetSize(); ++i) voices.push_back(md->GetVoiceTable()[i]);
  // The content is listed before any rest is added, because the filling below adds children to
  // this same measure.
  if (auto* children = measure->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* c = children->GetNext(pos);
      if (RestIsContent(c)) content.push_back(c);
    }

  if (content.empty()) {
    for (int v : voices) FillWithWholeRest(measure, meter, v);
  } else {
    const int measureEnd = (int)meter->GetTicksPerMeasure(an::kNotationPPQ);
    for (int v : voices) {
      // p is the tick up to which the voice is filled. With p at 0 and a note starting at 512 for
      // 256 ticks, a rest of 512 goes in and p becomes 768; if the measure has 1024 ticks, the end
      // rest covers the last 256.
      int p = 0;
      for (ECBase* e : content) {
        if ((int)VoiceOf(e) != v) continue;
        if (auto* tuplet = KindCast<ECTuplet>(e)) {
          auto* td = KindCast<DCsvTuplet>(tuplet->GetData(2, 0));
          if (!td) continue;
          const int s = td->GetTickStart(0);
          if (p < s) FillWithRest(s, p, measure, meter, v, 0, 0);
          // A tuplet that starts before the cursor overlaps earlier content: it is not filled and
          // does not move p.
          if (p <= s) p = DoTupletRest(s, tuplet, measure, meter, v);
        } else {
          p = DoRest(p, e, measure, meter, v);
        }
      }
      if (p < measureEnd) DoEndRest(p, measureEnd, measure, meter, v, 0, 0);
    }
  }
  if (voices.size() > 1) ConsolidateRests(staff, measure);
  md->SetRestDirty(0);
}

// Closes the gap before one element and returns the cursor after it. An element that ends before
// the cursor does not pull it back: position 480 with an element from 240 to 360 still gives 480.
// An element without notation data is passed over.
int ANRest::DoRest(int position, ECBase* element, ECBase* parent, ECMeter* meter, int voice) {
  auto* data = KindCast<DCsvNotate>(element->GetData(2, 0));
  if (!data) return position;
  const int s = data->GetTickStart(1);
  if (position < s) FillWithRest(s, position, parent, meter, voice, data->GetBase(1), data->GetBase(0));
  return std::max(position, s + (int)data->GetTickDuration(1));
}

// Returns the measure's cursor, moved on by GetTickDuration(0), while the members are filled on a
// second cursor, q, in written ticks. The two scales must not be mixed.
int ANRest::DoTupletRest(int position, ECTuplet* tuplet, ECMeasure* measure, ECMeter* meter, int voice) {
  auto* td = KindCast<DCsvTuplet>(tuplet->GetData(2, 0));
  if (!td) return position;
  const int after = position + td->GetTickDuration(0);
  auto* children = tuplet->GetChildren();
  if (!children || children->IsEmpty()) return after;
  // The members count in the tuplet's written ticks from its written start.
  const int start = td->GetTickStart(1);
  const int b1 = td->GetBase(1), b0 = td->GetBase(0);
  int q = start;
  std::vector<ECBase*> members;
  // The members are copied first, since DoRest adds rests to the same child list while they are
  // walked.
  for (POSITION pos = children->GetHeadPosition(); pos;) members.push_back(children->GetNext(pos));
  for (ECBase* c : members) q = DoRest(q, c, tuplet, meter, voice);
  // With 1536 written ticks from a start of 0 and members that reach 1024, the remainder is 512
  // and a rest from 1024 to 1536 closes the tuplet.
  const int remainder = (int)td->GetTickDuration(1) - (q - start);
  if (remainder > 0) DoEndRest(q, q + remainder, tuplet, meter, voice, b1, b0);
  (void)measure;
  return after;
}

// A cursor still at 0 means that nothing was placed before this end, so a whole rest is used
// instead of a measured one.
void ANRest::DoEndRest(int start, int end, ECBase* parent, ECMeter* meter, int voice, int b1, int b0) {
  if (start != 0)
    FillWithRest(end, start, parent, meter, voice, b1, b0);
  else
    FillWithWholeRest(parent, meter, voice);
}

// Takes the end before the start. Equal bases mean plain measure ticks; unequal ones mean written
// ticks of the tuplet given as parent, which NormalizeTickStart turns into measure ticks for the
// times. The new rest's own data still keeps the written ticks.
void ANRest::FillWithRest(int end, int start, ECBase* parent, ECMeter* meter, int voice, int b1, int b0) {
  if (end <= start) return;
  ECBase* measure = RestMeasureOf(parent);
  if (!measure || !measure->GetTime()) return;
  MCTime measureTime = *measure->GetTime();
  const bool normal = b1 == b0;
  int from = start, to = end;
  if (!normal) {
    auto* td = KindCast<DCsvTuplet>(parent->GetData(2, 0));
    if (!td) return;
    from = td->NormalizeTickStart((unsigned short)start);
    to = td->NormalizeTickStart((unsigned short)end);
  }
  const MCTime startTime = measureTime + RestTicks(from);
  const MCTime endTime = measureTime + RestTicks(to);

  // Rests from an earlier pass may lie in the gap. One that stands at its start is resized instead
  // of replaced, so no second rest is laid over it.
  if (m_pUpdateRect) {
    std::vector<ECBase*> found;
    RestsBetween(measure, startTime, endTime, (unsigned)voice, 0, found);
    for (size_t i = 0; i < found.size(); ++i) {
      ECBase* r = found[i];
      auto* rd = KindCast<DCsvRest>(r->GetData(2, 0));
      if (!rd) continue;
      if (*r->GetTime() == startTime) {
        const int want = end - start;
        if (rd->GetTickDuration(1) == want) return;
        if (rd->GetTickDuration(1) < want) {
          // The rest is about to grow over what follows. If it lasts 512 and 1024 is wanted, a
          // rest found later in the gap would lie under it and is removed first.
          an::PassLock lock(m_pPerformance);
          for (size_t k = i + 1; k < found.size(); ++k)
            if (ECBase* holder = found[k]->GetParents().IsEmpty() ? nullptr : found[k]->GetParents().GetHead())
              holder->RemoveChild(found[k], 1);
        }
        rd->SetTickDuration((unsigned short)want);
        rd->SetWholeRest(0);
        Report(r);
        DCsvNotate* walked = rd;
        DoMeasureDivisions(walked, meter, parent, measureTime, 0, nullptr, nullptr);
        return;
      }
      end = std::min(end, (int)rd->GetTickStart(1));  // a rest already there shortens the gap
      break;
    }
    if (end <= start) return;
  }

  auto* rest = new ECRest;
  rest->Ref();
  MCTime at = startTime;
  rest->SetTime(&at);
  rest->SetVoiceTrack(voice, parent->GetTrack());
  {
    an::PassLock lock(m_pPerformance);
    parent->AddChild(rest, 1);
  }
  Report(rest);
  auto* data = KindCast<DCsvRest>(rest->GetData(2, 1));
  if (data) {
    data->SetTickStart((unsigned short)start);
    data->SetTickDuration((unsigned short)(end - start));
    // DoMeasure passes bases of 0 for the end of a measure and for the gap before a tuplet, where
    // no element supplies them; the meter's base then serves for both.
    if (b1 == 0) {
      const unsigned short beat = GetBase(meter);
      data->SetBase(beat, beat);
    } else {
      data->SetBase((unsigned short)b1, (unsigned short)b0);
    }
    auto* tuplet = KindCast<ECTuplet>(parent);
    ECMeter* scratch = nullptr;
    // Inside a tuplet the divisions are worked out with a scratch meter that the tuplet sets up
    // from the real one; it is released right after that call.
    if (tuplet) {
      scratch = new ECMeter;
      scratch->Ref();
      tuplet->SetupBorrowedMeter(meter, scratch);
    }
    DCsvNotate* walked = data;
    DoMeasureDivisions(walked, scratch ? scratch : meter, parent, measureTime, 0, nullptr, nullptr);
    if (scratch) scratch->Unref(1);
  }
  rest->Unref(1);
}

void ANRest::FillWithWholeRest(ECBase* parent, ECMeter* meter, int voice) {
  ECBase* measure = RestMeasureOf(parent);
  if (!measure || !measure->GetTime()) return;
  const MCTime t = *measure->GetTime();
  if (m_pUpdateRect)
    if (auto* children = measure->GetChildren())
      for (POSITION pos = children->GetHeadPosition(); pos;) {
        ECBase* c = children->GetNext(pos);
        if (c->GetEventId() != an::kRestId || !c->GetTime() || *c->GetTime() != t || (int)VoiceOf(c) != voice) continue;
        if (auto* rd = KindCast<DCsvRest>(c->GetData(2, 0))) rd->SetWholeRest(1);
        return;
      }
  auto* rest = new ECRest;
  rest->Ref();
  MCTime at = t;
  rest->SetTime(&at);
  rest->SetVoiceTrack(voice, parent->GetTrack());
  if (auto* data = KindCast<DCsvRest>(rest->GetData(2, 1))) {
    data->SetTickStart(0);
    data->SetTickDuration((unsigned short)meter->GetTicksPerMeasure(an::kNotationPPQ));
    data->SetValue(1024, 0);
    data->SetWholeRest(1);
    const unsigned short beat = GetBase(meter);
    data->SetBase(beat, beat);
  }
  {
    an::PassLock lock(m_pPerformance);
    parent->AddChild(rest, 1);
  }
  Report(rest);
  rest->Unref(1);
}

void ANRest::ConsolidateRests(ECStaff* staff, ECMeasure* measure) {
  // ChordList removes rests from the measure, so the walk goes over a copy of the child list.
  EventList children;
  if (auto* list = measure->GetChildren())
    for (POSITION pos = list->GetHeadPosition(); pos;) children.AddTail(list->GetNext(pos));
  std::vector<EventList*> hands;
  EventList upper, lower;
  // Voices 0 to 3 and 4 to 7 of a grand staff are merged apart, so that a rest of one hand does
  // not swallow one of the other.
  if (staff && staff->GetStaffType() == an::kGrandStaff) {
    GetDataByVoice(upper, children, 0, 3, 0);
    GetDataByVoice(lower, children, 4, 7, 0);
    hands = {&upper, &lower};
  } else {
    hands = {&children};
  }
  for (EventList* hand : hands) {
    for (POSITION pos = hand->GetHeadPosition(); pos;) {
      ECBase* e = hand->GetNext(pos);
      if (e->GetEventId() != an::kRestId) continue;
      if (auto* data = KindCast<DCsvRest>(e->GetData(2, 0))) AddToChordList(e, data, measure);
    }
    ChordList(measure);
  }
}

// Gathers a run of rests with equal start and duration; the first that differs closes the run and
// opens the next. Only neighbours in the list can meet: (0, 512), (0, 512), (512, 512) give a run
// of two and then a run of one.
void ANRest::AddToChordList(ECBase* rest, DCsvRest* data, ECBase* measure) {
  const unsigned short s = data->GetTickStart(0), d = data->GetTickDuration(0);
  if (m_chord.count > 0 && s == m_chord.start && d == m_chord.duration) {
    m_chord.rests.Add(rest);
    ++m_chord.count;
    return;
  }
  ChordList(measure);
  m_chord.start = s;
  m_chord.duration = d;
  m_chord.rests.Add(rest);
  m_chord.count = 1;
}

void ANRest::ChordList(ECBase* measure) {
  // One rest stands for the rests of several voices only where every voice
  // of its hand rests: a voice that holds a note there keeps the others'
  // rests apart, each voice's own.
  bool everyVoice = false;
  if (m_chord.count >= 2) {
    auto* md = KindCast<DCsvMeasure>(measure->GetData(2, 0));
    auto* staff = dynamic_cast<ECStaff*>(measure->GetAncestor(an::kStaffId, -1));
    const bool grand = staff && staff->GetStaffType() == an::kGrandStaff;
    const unsigned hand = grand && VoiceOf(m_chord.rests[0]) > 3 ? 4 : 0;
    int voices = 0;
    for (INT_PTR i = 0; md && i < md->GetVoiceTable().GetSize(); ++i) {
      const unsigned v = md->GetVoiceTable()[i];
      if (!grand || (v > 3 ? 4u : 0u) == hand) ++voices;
    }
    // With three voices in the hand and only two resting together, 2 >= 3 fails and both rests
    // stay.
    everyVoice = m_chord.count >= voices;
  }
  if (m_chord.count >= 2 && everyVoice) {
    an::PassLock lock(m_pPerformance);
    if (auto* first = KindCast<DCsvRest>(m_chord.rests[0]->GetData(2, 0))) first->SetConsolidated(1);
    for (int i = 1; i < m_chord.count; ++i) measure->RemoveChild(m_chord.rests[i], 1);
    Report(m_chord.rests[0]);
  } else {
    for (int i = 0; i < m_chord.count; ++i) {
      auto* own = KindCast<DCsvRest>(m_chord.rests[i]->GetData(2, 0));
      // A mark left from an earlier merge is taken off here, since the rest now stands for its own
      // voice alone.
      if (own && own->GetConsolidated()) {
        own->SetConsolidated(0);
        Report(m_chord.rests[i]);
      }
    }
  }
  m_chord.rests.RemoveAll();
  m_chord.count = 0;
}
