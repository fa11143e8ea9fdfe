/*
 * Beams the notes of a measure whose beams are marked dirty. DoMeasure hands the notes, chords and
 * rests to DoBeam, which works voice by voice and stress by stress; a stress is beamed whole,
 * divided further, or split into runs, depending on the meter. Tuplets go through DoBeam again
 * under a borrowed meter, and grace notes are beamed directly. The paths meet in
 * AddChildrenToBeam, which reuses a beam already over the group or makes one. The elements need
 * their notation data beforehand, since grouping reads tick starts and durations, and DoBeam sets
 * the beat length that BeamBeatsAroundRests relies on.
 */
#include "grafton/ANBeam.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "AutonoteIds.h"
#include "AutonoteWalk.h"

#include "AutonoteLock.h"
#include "grafton/ACUpdateRuler.h"
#include "grafton/DCsvBeam.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DirtyRect.h"
#include "grafton/KindCast.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/spine/ECPerformance.h"

namespace an = autonote;

namespace {

enum : int { kBeamEventId = 7, kQuarterTicks = 256, kEighthTicks = 128 };

// Null when the element has no notation data of this kind; callers test for it.
DCsvNotate* BeamNotation(ECBase* e) { return KindCast<DCsvNotate>(e->GetData(2, 0)); }

// Moves a reused beam whose time changed to where an added one would stand
// in its holder: last of the elements of its time, before mirrors ending
// that run. Only the beam moves: a sort of the whole list need not keep the
// order of the other elements of one time, and a redo, which builds the
// beam from a different state, would then give the measure another order.
void BeamToItsTime(ECBase* holder, ECBase* beam) {
  CTypedPtrList<MCEventList, ECBase*>* children = holder->GetChildren();
  MCTime* time = beam->GetTime();
  POSITION at = children ? children->Find(beam) : nullptr;
  // A beam that is not in the holder's list, or has no time, stays where it is.
  if (!at || !time) return;
  beam->Ref();  // the entry moves; the beam is not released meanwhile
  children->RemoveAt(at);
  POSITION after = children->GetTailPosition();
  // Walks back from the tail to the last element not later than the beam; elements without a time
  // are passed over.
  for (; after; children->GetPrev(after)) {
    MCTime* t = children->GetAt(after)->GetTime();
    if (t && *t <= *time) break;
  }
  // Steps back over mirrors of exactly the beam's time. With elements at 0 and 256, a mirror at
  // 256 and another element at 512, a beam at 256 lands between the element at 256 and the mirror.
  for (; after; children->GetPrev(after)) {
    ECBase* e = children->GetAt(after);
    if (!e->IsKindOf(RUNTIME_CLASS(ECMirror)) || !e->GetTime() || *e->GetTime() != *time) break;
  }
  if (after)
    children->InsertAfter(after, beam);
  else
    children->AddHead(beam);
  beam->Unref(1);
}

bool BeamIsNoteLike(ECBase* e) {
  const int id = e->GetEventId();
  return id == an::kNoteId || id == an::kChordId || id == an::kGraceNoteId;
}

// The list's elements as they stand at the call, in order, for loops that
// change the list; up to 32 are held in place, without the heap (the beam
// pass takes one for every run of notes).
class BeamSnapshot {
 public:
  // Only pointers are copied and no reference is taken, so the loop body must not release an
  // element that is still to come.
  explicit BeamSnapshot(ANBase::EventList& list) {
    for (POSITION pos = list.GetHeadPosition(); pos;) Push(list.GetNext(pos));
  }
  ECBase** begin() { return m_more.empty() ? m_held : m_more.data(); }
  ECBase** end() { return begin() + m_count; }

 private:
  static constexpr std::size_t kHeld = 32;
  void Push(ECBase* e) {
    if (m_count < kHeld) {
      m_held[m_count++] = e;
      return;
    }
    // The 33rd element copies the first 32 over, so that m_more holds the whole list in one piece
    // and begin() can switch to it.
    if (m_more.empty()) m_more.assign(m_held, m_held + kHeld);
    m_more.push_back(e);
    ++m_count;
  }
  ECBase* m_held[kHeld];
  std::vector<ECBase*> m_more;
  std::size_t m_count = 0;
};

BeamSnapshot BeamItems(ANBase::EventList& list) { return BeamSnapshot(list); }

// Looks at direct parents only and returns the first match.
ECBase* BeamParentWithId(ECBase* e, int id) {
  CTypedPtrList<MCEventList, ECBase*>& parents = e->GetParents();
  for (POSITION pos = parents.GetHeadPosition(); pos;) {
    ECBase* p = parents.GetNext(pos);
    if (p->GetEventId() == id) return p;
  }
  return nullptr;
}

}  // namespace

ANBeam::ANBeam() = default;
ANBeam::ANBeam(const ANBeam& other) = default;
ANBeam& ANBeam::operator=(const ANBeam& other) = default;
ANBeam::~ANBeam() = default;

void ANBeam::DoMeasure(ECStaff*, ECMeasure* measure, ECMeter* meter) {
  if (!measure || !meter) return;
  auto* md = KindCast<DCsvMeasure>(measure->GetData(2, 0));
  if (!md || !md->BeamDirty()) return;
  EventList list;
  if (auto* children = measure->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* c = children->GetNext(pos);
      const int id = c->GetEventId();
      // Tuplets and grace notes are left out here; they have their own passes below.
      if (id == an::kNoteId || id == an::kChordId || id == an::kRestId) list.AddTail(c);
    }
  DoBeam(list, md->GetVoiceTable(), meter, measure, 1);
  DoBeamTuplets(measure, meter);

  // Grace notes: those of each note beamed together over the note's span.
  // Only notes holding grace notes take part: the others are not listed.
  EventList notes;
  auto withGraces = [&notes](ECBase* e, int id) {
    if (id != an::kNoteId || !e->GetChildren()) return;
    for (POSITION pos = e->GetChildren()->GetHeadPosition(); pos;)
      if (e->GetChildren()->GetNext(pos)->GetEventId() == an::kGraceNoteId) {
        notes.AddTail(e);
        return;
      }
  };
  an::Walk(measure, -1, withGraces);
  // A note can have several parents, such as its measure and a beam, so the walk may meet it more
  // than once.
  notes.RemoveDuplicates();
  for (ECBase* note : BeamItems(notes)) {
    if (note->GetAncestor(an::kMeasureId, 3) != measure) continue;
    DCsvNotate* data = BeamNotation(note);
    if (!data) continue;
    EventList graces;
    if (auto* children = note->GetChildren())
      for (POSITION pos = children->GetHeadPosition(); pos;) {
        ECBase* c = children->GetNext(pos);
        // Chords are taken along with the grace notes, but a group without at least one grace note
        // is dropped below.
        if (c->GetEventId() == an::kGraceNoteId || c->GetEventId() == an::kChordId) graces.AddTail(c);
      }
    bool hasGrace = false;
    for (ECBase* g : BeamItems(graces)) hasGrace = hasGrace || g->GetEventId() == an::kGraceNoteId;
    if (!hasGrace) continue;
    const int start = data->GetTickStart(1);
    // The beam spans the main note, not the graces: a note at 256 lasting 128 gives 256 to 384.
    AddChildrenToBeam(graces, note, start, start + data->GetTickDuration(1), 1);
  }
  // Cleared last; the next pass then skips this measure until the flag is set again.
  md->SetBeamDirty(0);
}

// For each voice, lays the stresses end to end from tick 0: stresses of 512 and 512 give the spans
// 0 to 512 and 512 to 1024. The spans and the elements' ticks, read with kind, must therefore
// count from the same origin.
void ANBeam::DoBeam(EventList& list, CArray<BYTE, BYTE>& voices, ECMeter* meter, ECMeasure* measure, int kind) {
  const int type = meter->GetMeterType();
  // The comparison depends on the order of the meter type values. A simple meter over 8, such as
  // 3/8, is not simple here and goes to BeamNonSimpleRange.
  const bool simple = type <= ECMeter::kSimple && meter->GetDenominator() < 8;
  // Quarter or longer pulses are the beats; in x/8 and shorter the stresses are.
  m_nBeatTicks = meter->GetDenominator() < 8 ? (int)meter->GetPulseTicks(an::kNotationPPQ) : 0;
  for (INT_PTR i = 0; i < voices.GetSize(); ++i) {
    EventList elements;
    GetDataByVoice(elements, list, voices[i], 0);
    if (elements.IsEmpty()) continue;
    int p = 0;
    for (int s = 0; s < meter->GetStressPulsesPerMeasure(); ++s) {
      const int q = p + (int)meter->GetStressTicks((unsigned short)s, an::kNotationPPQ);
      if (simple) {
        if (!SimplePerfectBeam(p, q, elements, measure, kind)) _DoBeam(p, q, q, 2, elements, measure, meter, kind);
      } else {
        BeamNonSimpleRange(p, q, elements, measure, kind);
      }
      p = q;
    }
  }
}

// Drops rests at both ends and keeps those between notes. The position is written only if
// something is left and its head has notation data, so it may keep the caller's value.
void ANBeam::TrimChildren(EventList& list, unsigned short* position, int kind) {
  while (!list.IsEmpty() && list.GetHead()->GetEventId() == an::kRestId) list.RemoveHead();
  while (!list.IsEmpty() && list.GetTail()->GetEventId() == an::kRestId) list.RemoveTail();
  if (position && !list.IsEmpty())
    if (DCsvNotate* data = BeamNotation(list.GetHead())) *position = data->GetTickStart(kind);
}

// Tries one beam over the whole stress, for unbroken eighths. Returning 0 sends the span to
// _DoBeam for division; 1 means it is settled.
int ANBeam::SimplePerfectBeam(int from, int to, EventList& elements, ECMeasure* measure, int kind) {
  EventList slice;
  GetDataByTimeSlice(slice, elements, (unsigned short)from, (unsigned short)to, kind);
  if (slice.GetCount() < 2) return 0;
  TrimChildren(slice, nullptr, kind);
  if (slice.GetCount() < 2) return 0;
  // Rests left between notes are handled beat by beat first, and if that happens the eighths test
  // is not reached.
  if (BeamBeatsAroundRests(slice, from, to, measure, kind)) return 1;
  int expected = -1;
  for (ECBase* e : BeamItems(slice)) {
    DCsvNotate* data = BeamNotation(e);
    if (!data || data->GetTickDuration(kind) != kEighthTicks) return 0;
    // Each eighth must start where the last one ended: 0, 128, 256 passes, while 0, 128, 384 fails
    // because 256 was expected.
    if (expected >= 0 && data->GetTickStart(kind) != expected) return 0;
    expected = data->GetTickStart(kind) + kEighthTicks;
  }
  AddChildrenToBeam(slice, measure, from, to, kind);
  return 1;
}

// Tries the divisions of one level and goes a level deeper where Beam returns 0. Take a quarter at
// 0 and eighths at 256 and 384: a 512 division is refused because of the quarter; at a level of
// 256s the first part has one element and needs nothing, and the second beams the two eighths.
// Divisions of 128 or less are not divided again.
void ANBeam::_DoBeam(int from, int to, int end, int level, EventList& elements, ECMeasure* measure, ECMeter* meter,
                     int kind) {
  (void)to;
  CArray<UINT, UINT> divisions;
  meter->GetSubdivision(level, divisions, an::kNotationPPQ);
  INT_PTR k = 0;
  int position = 0;
  while (k < divisions.GetSize() && position < from) position += (int)divisions[k++];
  // The divisions are counted from the start of the measure. If none begins exactly at from, this
  // level cannot place the span and nothing is beamed.
  if (position != from) return;
  for (; k < divisions.GetSize() && from < end; ++k) {
    const int l = (int)divisions[k];
    // A zero division would not move from forward.
    if (l <= 0) return;
    if (!Beam(from, from + l, elements, measure, kind) && l > kEighthTicks)
      _DoBeam(from, from + l, from + l, level + 1, elements, measure, meter, kind);
    from += l;
  }
}

// Returns 0 only when the span holds a quarter or longer, which asks the caller to divide it. 1
// means settled, whether a beam was made or there was nothing to beam.
int ANBeam::Beam(int from, int to, EventList& elements, ECMeasure* measure, int kind) {
  EventList slice;
  GetDataByTimeSlice(slice, elements, (unsigned short)from, (unsigned short)to, kind);
  if (slice.GetCount() < 2) return 1;
  TrimChildren(slice, nullptr, kind);
  if (slice.GetCount() < 2) return 1;
  EventList group;
  for (ECBase* e : BeamItems(slice)) {
    DCsvNotate* data = BeamNotation(e);
    if (!data) return 1;
    const int length = data->GetTickDuration(kind);
    // Elements of no length are left out of the group without blocking the beam.
    if (length == 0) continue;
    if (length >= kQuarterTicks) return 0;
    group.AddTail(e);
  }
  if (!BeamBeatsAroundRests(group, from, to, measure, kind)) AddChildrenToBeam(group, measure, from, to, kind);
  return 1;
}

// Applies when the span is longer than a beat and has a rest in it; false leaves the group to the
// caller. With beats of 256, a note at 0, a rest at 128 and notes at 256 and 384, the first beat
// trims to one note and gets no beam, and the second beams its pair. True is returned even if no
// beat had two elements.
bool ANBeam::BeamBeatsAroundRests(EventList& group, int from, int to, ECMeasure* measure, int kind) {
  if (m_nBeatTicks <= 0 || to - from <= m_nBeatTicks) return false;
  bool rest = false;
  for (POSITION pos = group.GetHeadPosition(); pos && !rest;) rest = group.GetNext(pos)->GetEventId() == an::kRestId;
  if (!rest) return false;
  for (int b = from; b < to; b += m_nBeatTicks) {
    EventList beat;
    for (ECBase* e : BeamItems(group)) {
      DCsvNotate* data = BeamNotation(e);
      // An element without notation data gets -1, which falls in no beat.
      const int start = data ? data->GetTickStart(kind) : -1;
      if (start >= b && start < b + m_nBeatTicks) beat.AddTail(e);
    }
    TrimChildren(beat, nullptr, kind);
    if (beat.GetCount() >= 2) AddChildrenToBeam(beat, measure, b, std::min(to, b + m_nBeatTicks), kind);
  }
  return true;
}

// Collects runs of elements shorter than a quarter. Lengths of 128, 128, 256, 128 beam the first
// two; the quarter ends the run, and the last one is alone. Each beam gets the tick range of the
// whole span, not just of its run.
void ANBeam::BeamNonSimpleRange(int from, int to, EventList& elements, ECMeasure* measure, int kind) {
  EventList slice;
  GetDataByTimeSlice(slice, elements, (unsigned short)from, (unsigned short)to, kind);
  if (slice.GetCount() < 2) return;
  TrimChildren(slice, nullptr, kind);
  EventList run;
  auto flush = [&]() {
    TrimChildren(run, nullptr, kind);  // a run never ends its beam on a rest
    if (run.GetCount() >= 2 && !BeamBeatsAroundRests(run, from, to, measure, kind))
      AddChildrenToBeam(run, measure, from, to, kind);
    run.RemoveAll();
  };
  for (ECBase* e : BeamItems(slice)) {
    DCsvNotate* data = BeamNotation(e);
    if (!data) continue;
    if (data->GetTickDuration(kind) < kQuarterTicks)
      run.AddTail(e);
    else
      flush();
  }
  // The last run has no longer element after it to close it.
  flush();
}

void ANBeam::DoBeamTuplets(ECMeasure* measure, ECMeter* meter) {
  auto* md = KindCast<DCsvMeasure>(measure->GetData(2, 0));
  if (!md) return;
  ECMeter* borrowed = nullptr;
  EventList tuplets;
  if (auto* children = measure->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* c = children->GetNext(pos);
      if (c->GetEventId() == an::kTupletId && c->GetData(2, 0)) tuplets.AddTail(c);
    }
  for (ECBase* t : BeamItems(tuplets)) {
    // One borrowed meter serves the whole measure. It is made for the first tuplet, set up anew
    // for each one and released after the loop.
    if (!borrowed) {
      borrowed = new ECMeter;
      borrowed->Ref();
    }
    if (!static_cast<ECTuplet*>(t)->SetupBorrowedMeter(meter, borrowed)) continue;
    EventList members;
    if (auto* children = t->GetChildren())
      for (POSITION pos = children->GetHeadPosition(); pos;) members.AddTail(children->GetNext(pos));
    // The measure is passed as the parent, so beams over tuplet members become children of the
    // measure and not of the tuplet.
    DoBeam(members, md->GetVoiceTable(), borrowed, measure, 1);
  }
  if (borrowed) borrowed->Unref(1);
}

// The first element that has a beam decides. A note inside a chord is judged by the chord, because
// that is what the beam holds.
ECBeam* ANBeam::FindBeamParent(EventList& list) {
  for (ECBase* e : BeamItems(list)) {
    ECBase* judged = e;
    if (e->GetEventId() == an::kNoteId || e->GetEventId() == an::kGraceNoteId)
      if (ECBase* chord = BeamParentWithId(e, an::kChordId)) judged = chord;
    if (auto* beam = KindCast<ECBeam>(BeamParentWithId(judged, kBeamEventId))) return beam;
  }
  return nullptr;
}

// Rests may be in the list but do not count: fewer than two notes or chords make no beam. The
// range is in the ticks of the meter the caller worked with, and is converted below for tuplet
// members.
void ANBeam::AddChildrenToBeam(EventList& list, ECBase* parent, int from, int to, int kind) {
  (void)kind;
  int notes = 0;
  for (POSITION pos = list.GetHeadPosition(); pos;) notes += BeamIsNoteLike(list.GetNext(pos)) ? 1 : 0;
  if (notes < 2) return;
  ECBeam* beam = FindBeamParent(list);
  const bool reused = beam != nullptr;
  if (reused) {
    auto* bd = KindCast<DCsvBeam>(beam->GetData(2, 0));
    // A beam marked as the user's is left wholly as it is: members, time and range.
    if (!bd || bd->GetUser() == 1) return;
  } else {
    beam = new ECBeam;
    // This reference keeps the new beam alive until it has been added to the parent; it is given
    // back on the last line.
    beam->Ref();
    beam->GetData(2, 1);
  }

  // Held to the end of the method, so the member changes, the placing and the tick range fall
  // under one lock.
  an::PassLock lock(m_pPerformance);
  for (ECBase* e : BeamItems(list)) {
    DCsvNotate* data = BeamNotation(e);
    if (!data) continue;
    data->SetFlag(0);  // beamed notes carry no flag
    if (reused) {
      if (!beam->GetChildren() || !beam->GetChildren()->Find(e)) beam->AddChild(e, 1);
    } else {
      beam->AddChild(e, 1);
    }
  }
  if (reused)
    if (auto* members = beam->GetChildren()) {
      // The beam holds the group and nothing else: members of another group
      // leave it (with their flags), or the next group would find this beam
      // and join it, as a beam left standing by an earlier pass does.
      EventList leaving;
      // The members that leave are gathered first, because removing them changes the list being
      // walked.
      for (POSITION pos = members->GetHeadPosition(); pos;) {
        ECBase* member = members->GetNext(pos);
        if (!list.Find(member)) leaving.AddTail(member);
      }
      for (ECBase* member : BeamItems(leaving)) {
        beam->RemoveChild(member, 0);
        if (DCsvNotate* data = BeamNotation(member))
          data->SetFlag(data->GetValueCode() >= 4 && data->GetValueCode() <= 8);
      }
      if (m_pUpdateRect && !leaving.IsEmpty()) m_pUpdateRect->AddEvents(&leaving);
      for (POSITION pos = members->GetHeadPosition(); pos;)
        if (DCsvNotate* data = BeamNotation(members->GetNext(pos))) data->SetStemLengthOverride(0);
    }

  ECBase* first = list.GetHead();
  MCTime time = first->GetTime() ? *first->GetTime() : MCTime::TimeZero();
  // A first element earlier than the parent does not pull the beam with it: the parent's time is
  // the lower limit. The time is set before the beam is placed, since its place depends on it.
  if (parent->GetTime() && time < *parent->GetTime()) time = *parent->GetTime();
  beam->SetTime(&time);
  if (reused) {
    // Also when it keeps its time: what came in at that time since stands
    // before it, as before a beam made now.
    BeamToItsTime(parent, beam);
  } else {
    parent->AddChild(beam, 1);
  }
  if (MCVoiceTrack* word = first->GetVoiceTrack()) beam->SetVoiceTrack(word);

  auto* bd = KindCast<DCsvBeam>(beam->GetData(2, 0));
  DCsvNotate* head = BeamNotation(first);
  bool ranged = true;
  if (bd) {
    if (!head || !head->IsBorrowed()) {
      bd->SetTickRange((unsigned short)from, (unsigned short)to);
    } else if (head->GetBase(1) == 0) {
      ranged = false;
    } else {
      const unsigned b0 = head->GetBase(0), b1 = head->GetBase(1);
      // Converts the borrowed ticks by the ratio of the two bases: with bases 2 and 3, 384 becomes
      // 256. Multiplying first keeps the fraction until the final division, which truncates.
      bd->SetTickRange((unsigned short)(from * b0 / b1), (unsigned short)(to * b0 / b1));
    }
  }
  if (ranged && m_pUpdateRect) {
    m_pUpdateRect->DirtyBeam(nullptr, beam, nullptr, 1);
    // Only a new beam is run through the ruler and has its whole list added; for a reused one, the
    // members that left were added above.
    if (!reused) {
      ACUpdateRuler ruler;
      ruler.ClipNone();
      ruler.SetRemove(1);
      ruler.SetUpdate(0);
      ruler.Apply(beam);
      m_pUpdateRect->AddEvents(&list);
    }
  }
  if (!reused) beam->Unref(1);
}
