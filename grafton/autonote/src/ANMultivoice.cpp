/*
 * Splits a measure's events into voices 0 to 7 and settles what still overlaps within a voice.
 * DoMeasure collects the events, Multivoice picks a method by staff type, and that method guesses
 * voices from pitch or keeps those given before SingleVoiceVoice resolves the clashes. The methods
 * share m_voiceList, the records of the voice in hand, m_conflicts, the clashes of one element,
 * and m_pitchOrdered, the notes from high to low, so each must be emptied before it serves another
 * voice, element or hand. Moves to another voice are logged in m_moves for the caller to take.
 */
#include "grafton/ANMultivoice.h"

#include "AutonoteIds.h"
#include "AutonoteTies.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "grafton/ANNote.h"
#include "grafton/CTie.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/KindCast.h"
#include "grafton/MCGeometry.h"
#include "grafton/MCPitch.h"
#include "grafton/MCRuler.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTuplet.h"
#include "sequencer/DCsqData.h"

namespace an = autonote;

namespace {

DCsvNotate* MvNotate(ECBase* e) { return KindCast<DCsvNotate>(e->GetData(2, 0)); }

// The engine data of a note, or of its tie chain's head.
DCsqMidi* MvEngine(ECBase* note) {
  auto* engine = KindCast<DCsqMidi>(note->GetData(0, 0));
  if (!engine && note->GetEventId() == an::kNoteId && an::HasTieParent(note)) {
    CTie tie;
    if (ECNote* head = tie.GetHeadOfTie(static_cast<ECNote*>(note))) engine = KindCast<DCsqMidi>(head->GetData(0, 0));
  }
  return engine;
}

// Gives -1 for a note without engine data, and callers leave such a note out of pitch order and
// pitch splits.
int MvPitch(ECBase* note) {
  DCsqMidi* engine = MvEngine(note);
  return engine ? engine->GetMidiData().GetDataByte1() : -1;
}

bool MvIsTuplet(ECBase* e) { return e->GetEventId() == an::kTupletId; }

// The written rest of a tied note: held by a tie, sounding nothing itself.
bool IsTiedOn(ECBase* e) {
  MCTime* length = e->GetEventId() == an::kNoteId ? e->GetDuration() : nullptr;
  return length && *length == MCTime::TimeZero() && an::HasTieParent(e);
}

}  // namespace

ANMultivoice::ANMultivoice() = default;

ANMultivoice::~ANMultivoice() {
  // Each logged move holds a reference taken in MoveToFreeVoice; those not handed out by
  // TakeVoiceMoves are released here.
  for (VoiceMove& m : m_moves) m.element->Unref(1);
}

// The references pass to this object with the entries; clearing the source leaves one list to
// release them.
void ANMultivoice::AddVoiceMoves(std::vector<VoiceMove>&& moves) {
  m_moves.insert(m_moves.end(), moves.begin(), moves.end());
  moves.clear();
}

// The logged moves are left out on purpose of ownership: each entry stands for one reference, and
// a copied entry would release it a second time.
void ANMultivoice::TakeSettings(const ANMultivoice& other) {
  ANBase::operator=(other);
  m_keepVoices = other.m_keepVoices;
  m_mayMove = other.m_mayMove;
  m_singleMultivoice = other.m_singleMultivoice;
  m_split = other.m_split;
  m_guessVoice = other.m_guessVoice;
  m_input = other.m_input;
  m_voiceHint = other.m_voiceHint;
}

// The caller takes over the duty to Unref each element, since the swap leaves m_moves empty and
// the destructor then has nothing to release.
std::vector<ANMultivoice::VoiceMove> ANMultivoice::TakeVoiceMoves() {
  std::vector<VoiceMove> out;
  out.swap(m_moves);
  return out;
}

void ANMultivoice::SetVoice(ECBase* element, unsigned int voice, int deep) {
  if (MCVoiceTrack* word = element->GetVoiceTrack()) {
    MCVoiceTrack v;
    // The voice sits in the low four bits, and bits 4 to 14 are carried over: 0x0123 with voice 5
    // becomes 0x0125.
    v.SetValue((word->GetValue() & 0x7FF0u) | (voice & 0xFu));
    element->SetVoiceTrack(&v);
  }
  if (!deep) return;
  if (CTypedPtrList<MCEventList, ECBase*>* children = element->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) SetVoice(children->GetNext(pos), voice, 1);
}

unsigned int ANMultivoice::GetTupletTickStart(ECBase* tuplet, int firstChild) {
  auto* data = KindCast<DCsvTuplet>(tuplet->GetData(2, 0));
  const unsigned int own = data ? data->GetTickStart(0) : 0;
  // The first child's start is used only when that child is a note with notation data; a tuplet
  // opening with a chord or a rest answers with its own start.
  if (firstChild != 1) return own;
  CTypedPtrList<MCEventList, ECBase*>* children = tuplet->GetChildren();
  if (!children || children->IsEmpty()) return own;
  ECBase* first = children->GetHead();
  DCsvNotate* child = MvNotate(first);
  return first->GetEventId() == an::kNoteId && child ? child->GetTickStart(0) : own;
}

int ANMultivoice::Measure(ECBase* element, tag_singlevoice& record) {
  record.element = element;
  record.tupletStart = 0;
  record.tuplet = MvIsTuplet(element);
  // A tuplet has two starts, its own and its first note's, and its length counts from its own.
  // Starting at 480 with a first note at 520 and children of 280 ticks in all, it gives 40 + 280 =
  // 320, rounded to the grid, and never less than the tuplet's own duration.
  if (record.tuplet) {
    auto* data = KindCast<DCsvTuplet>(element->GetData(2, 0));
    if (!data) return 0;
    record.tupletStart = GetTupletTickStart(element, 0);
    record.start = GetTupletTickStart(element, 1);
    unsigned int total = record.start > record.tupletStart ? record.start - record.tupletStart : 0;
    if (CTypedPtrList<MCEventList, ECBase*>* children = element->GetChildren())
      for (POSITION pos = children->GetHeadPosition(); pos;)
        if (DCsvNotate* child = MvNotate(children->GetNext(pos))) total += child->GetTickDuration(0);
    total = (unsigned int)RoundToMultiple((int)total, m_resolution);
    record.duration = std::max<unsigned int>(total, data->GetTickDuration(0));
    return 1;
  }
  DCsvNotate* data = MvNotate(element);
  if (!data) return 0;
  record.start = data->GetTickStart(1);
  record.duration = data->GetTickDuration(1);
  return 1;
}

// An element without notation data or with no length gets no record, so nothing can conflict with
// it.
void ANMultivoice::AddToList(ECBase* element, Records& records) {
  tag_singlevoice record;
  if (!Measure(element, record) || record.duration == 0) return;
  records.push_back(record);
}

unsigned int ANMultivoice::GetNewVoice() {
  // Voice 7 is the highest; once it is reached, further calls give 7 again.
  if (m_voiceCounter != 7) ++m_voiceCounter;
  return m_voiceCounter;
}

void ANMultivoice::InsertNote(ECBase* note) {
  const int pitch = MvPitch(note);
  if (pitch < 0) return;
  // The search stops at the first strictly lower pitch, so a second 64 added to 67, 64, 60 lands
  // between the first 64 and the 60.
  auto at = std::find_if(m_pitchOrdered.begin(), m_pitchOrdered.end(), [&](ECBase* e) { return MvPitch(e) < pitch; });
  m_pitchOrdered.insert(at, note);
}

// As InsertNote for each note of the list, each pitch read once: highest
// first, a pitch met again after the ones it equals.
void ANMultivoice::OrderPitches(EventList& list) {
  // The buffer keeps its capacity between calls on a thread, so it must be cleared before each
  // use.
  thread_local std::vector<std::pair<int, ECBase*>> held;
  std::vector<std::pair<int, ECBase*>>& ordered = held;
  ordered.clear();
  for (ECBase* e : m_pitchOrdered) ordered.emplace_back(MvPitch(e), e);
  bool added = false;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* e = list.GetNext(pos);
    if (e->GetEventId() != an::kNoteId) continue;
    const int pitch = MvPitch(e);
    if (pitch < 0) continue;
    auto at = ordered.begin();
    while (at != ordered.end() && at->first >= pitch) ++at;
    ordered.insert(at, {pitch, e});
    added = true;
  }
  if (!added) return;
  m_pitchOrdered.clear();
  for (auto& [pitch, e] : ordered) m_pitchOrdered.push_back(e);
}

// A chord or tuplet qualifies as soon as one note inside it does. With split 60, a chord of 55 and
// 67 therefore enters both the upper and the lower list, while a rest enters neither.
void ANMultivoice::GetPitches(EventList& in, EventList& out, unsigned char split, int below) {
  std::function<bool(ECBase*)> qualifies = [&](ECBase* e) -> bool {
    if (e->GetEventId() == an::kNoteId) {
      const int pitch = MvPitch(e);
      if (pitch < 0) return false;
      return below ? pitch < split : pitch >= split;
    }
    if (e->GetEventId() == an::kChordId || MvIsTuplet(e)) {
      if (CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren())
        for (POSITION pos = children->GetHeadPosition(); pos;)
          if (qualifies(children->GetNext(pos))) return true;
    }
    return false;
  };
  for (POSITION pos = in.GetHeadPosition(); pos;) {
    ECBase* e = in.GetNext(pos);
    if (qualifies(e)) out.AddTail(e);
  }
}

namespace {

// Whether an element at s lasting d meets a record at xs lasting xd: they
// overlap, or with containment one holds the other past its end. Notes that
// start together and last differently are two voices: the longer keeps its
// length (with containment, when they differ by a grid step r or more).
bool Conflicts(unsigned int s, unsigned int d, unsigned int xs, unsigned int xd, unsigned int r, int containment) {
  // Notes that start together with equal length never conflict, so they can share a voice as a
  // chord. For other starts, take 0 to 480 against 240 to 720: that is a plain overlap but no
  // containment, as 720 lies past 480. Against 240 to 360 it is both.
  if (s == xs) return d != xd && (!containment || (d > xd ? d - xd : xd - d) >= r);
  if (s < xs) return containment ? xs + xd < s + d : xs < s + d;
  return containment ? s + d < xs + xd : s < xs + xd;
}

}  // namespace

// Sets the element against m_voiceList, which must already hold the records of its voice, and
// appends each clash to m_conflicts. It does not empty that list, so the caller has to. With
// collectAll 0 it stops at the first clash, enough for a yes or no.
int ANMultivoice::TimeConflict(ECBase* element, int collectAll, int containment) {
  tag_singlevoice self;
  const INT_PTR count = (INT_PTR)m_voiceList.size();
  if (count == 0 || !Measure(element, self) || self.duration == 0) return 0;
  const unsigned int r = m_resolution;
  const unsigned int d = self.duration;
  // A tuplet set against a plain element counts from the tuplet's own start.
  const unsigned int startAgainst[2] = {self.tuplet ? self.tupletStart : self.start, self.start};
  const tag_singlevoice* records = m_voiceList.data();
  // Records in order of start: only those from the longest duration before
  // the element up to its end are read, in the same order.
  INT_PTR first = 0, end = count;
  // With a longest duration of 480 and an element from 960 to 1200, reading begins at start 481,
  // because a record starting at 480 ends by 960 at the latest. It stops before start 1200. A
  // bound of 0 means the records are unordered or include a tuplet, and then all are read.
  if (m_orderedLongest && !self.tuplet) {
    const unsigned int from = self.start >= m_orderedLongest ? self.start - m_orderedLongest + 1 : 0;
    auto before = [](const tag_singlevoice& x, unsigned int at) { return x.start < at; };
    first = std::lower_bound(records, records + count, from, before) - records;
    end = std::lower_bound(records + first, records + count, self.start + d, before) - records;
  }
  int found = 0;
  for (INT_PTR i = first; i < end; ++i) {
    const tag_singlevoice& x = records[i];
    if (x.element == element) continue;
    const unsigned int s = startAgainst[x.tuplet ? 1 : 0];
    const unsigned int xs = x.tuplet && !self.tuplet ? x.tupletStart : x.start;
    const unsigned int xd = x.duration;
    if (!Conflicts(s, d, xs, xd, r, containment)) continue;
    m_conflicts.push_back(x);
    found = 1;
    if (!collectAll) break;
  }
  return found;
}

void ANMultivoice::FixTimeConflict(ECBase* element) {
  const unsigned int r = m_resolution;
  tag_singlevoice self;
  if (!Measure(element, self)) return;
  // Cuts an element to a length; a tuplet's children that reach beyond its
  // span get what is left of it.
  auto cut = [&](ECBase* e, unsigned int length) {
    if (!MvIsTuplet(e)) {
      if (DCsvNotate* data = MvNotate(e)) {
        // Tick durations are stored in 16 bits, so a longer value is held at 0xFFFF instead of
        // wrapping.
        data->SetTickDuration((unsigned short)std::min<unsigned int>(RoundToMultiple((int)length, (int)r), 0xFFFF));
        data->SetValueDirty(1);
      }
      return;
    }
    auto* tuplet = KindCast<DCsvTuplet>(e->GetData(2, 0));
    CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren();
    if (!tuplet || !children) return;
    const unsigned int tupletStart = GetTupletTickStart(e, 0);
    const unsigned int spanEnd = tupletStart + tuplet->GetTickDuration(0);
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      DCsvNotate* data = MvNotate(children->GetNext(pos));
      // GetBase(0) is the divisor below, so a child where it is zero is left alone.
      if (!data || data->GetBase(0) == 0) continue;
      const unsigned int start = data->GetTickStart(0), end = start + data->GetTickDuration(0);
      if (end <= spanEnd || start >= spanEnd) continue;
      // What is left of the span is in the tuplet's time and is scaled back by its ratio: 160
      // ticks left with bases 2 and 3 give 160 * 3 / 2 = 240.
      const unsigned int rest = (spanEnd - start) * data->GetBase(1) / data->GetBase(0);
      data->SetTickDuration((unsigned short)std::min<unsigned int>(RoundToMultiple((int)rest, (int)r), 0xFFFF));
      data->SetValueDirty(1);
    }
  };
  for (size_t i = 0; i < m_conflicts.size(); ++i) {
    tag_singlevoice x = m_conflicts[i];
    tag_singlevoice now;
    // Both are measured again for each clash, since an earlier cut in this loop may have shortened
    // one of them and settled this clash as well.
    if (!Measure(x.element, now) || !Measure(element, self)) continue;
    unsigned int s = self.start, d = self.duration, xs = now.start, xd = now.duration;
    // A tuplet against a plain element counts from its own start, the same choice TimeConflict
    // made when it found the clash.
    if (MvIsTuplet(element) != MvIsTuplet(x.element)) {
      if (MvIsTuplet(element)) s = self.tupletStart;
      if (MvIsTuplet(x.element)) xs = now.tupletStart;
    }
    // The earlier one gives way and ends where the later begins: 0 to 480 against an element at
    // 240 is cut to 240 ticks.
    if (xs < s && s < xs + xd) {
      cut(x.element, s - xs);
    } else if (s < xs && xs < s + d) {
      cut(element, xs - s);
    } else if (s == xs && d != xd && !MvIsTuplet(element) && !MvIsTuplet(x.element)) {
      // The shorter goes to a voice of its own, the longer keeps its length;
      // only where no voice is free are both cut to the shorter length. The
      // written rest of a tied note stays in its head's voice: the other
      // one moves then.
      ECBase* shorter = d < xd ? element : x.element;
      ECBase* longer = shorter == element ? x.element : element;
      ECBase* leaving = IsTiedOn(shorter) && !IsTiedOn(longer) ? longer : shorter;
      ECBase* moved = MoveToFreeVoice(leaving) ? leaving : nullptr;
      // Once the element itself has left the voice, its remaining clashes belong to a voice it is
      // no longer in.
      if (moved == element) break;
      if (moved) continue;
      const unsigned int length = std::min(d, xd);
      cut(element, length);
      cut(x.element, length);
    }
  }
}

// Looks for another voice in the same half, 0 to 3 or 4 to 7, in which nothing overlaps the
// element, and moves it there. It works only while SingleVoiceDurations has set m_settling, whose
// elements are the ones tested. False means nothing was changed, and the caller then falls back to
// cutting.
bool ANMultivoice::MoveToFreeVoice(ECBase* element) {
  tag_singlevoice self;
  if (!m_settling || MvIsTuplet(element) || (m_mayMove && !m_mayMove(element)) || !Measure(element, self)) return false;
  for (POSITION pos = element->GetParents().GetHeadPosition(); pos;)
    if (MvIsTuplet(element->GetParents().GetNext(pos))) return false;  // it keeps its tuplet's voice
  const unsigned int own = VoiceOf(element);
  const unsigned int first = own < 4 ? 0 : 4;
  // From voice 1 the order tried is 0, 2, 3. m_voiceCap ends the search sooner: a cap of 2 leaves
  // only 0 and 2.
  for (unsigned int v = first; v < first + 4 && v <= m_voiceCap; ++v) {
    if (v == own) continue;
    bool free = true;
    for (POSITION pos = m_settling->GetHeadPosition(); pos && free;) {
      ECBase* e = m_settling->GetNext(pos);
      tag_singlevoice x;
      if (e == element || VoiceOf(e) != v || !Measure(e, x)) continue;
      // Touching is allowed: an element that ends exactly where the other starts leaves the voice
      // free.
      free = x.start + x.duration <= self.start || self.start + self.duration <= x.start;
    }
    if (!free) continue;
    // The element, and a chord's notes, each with its word before and after.
    std::function<void(ECBase*, int)> move = [&](ECBase* e, int deep) {
      MCVoiceTrack* word = e->GetVoiceTrack();
      const unsigned short before = word ? (unsigned short)word->GetValue() : 0;
      SetVoice(e, v, 0);
      // Only a real change of the word is logged, and the reference taken with it keeps the
      // element alive until the log is released.
      if (word && (unsigned short)e->GetVoiceTrack()->GetValue() != before) {
        e->Ref();
        m_moves.push_back({e, before, (unsigned short)e->GetVoiceTrack()->GetValue()});
      }
      if (CTypedPtrList<MCEventList, ECBase*>* children = deep ? e->GetChildren() : nullptr)
        for (POSITION pos = children->GetHeadPosition(); pos;) move(children->GetNext(pos), 1);
    };
    move(element, element->GetEventId() == an::kChordId ? 1 : 0);
    // The records describe the voice being settled, which the element has just left; a record left
    // behind would make later elements clash with it.
    for (INT_PTR i = (INT_PTR)m_voiceList.size() - 1; i >= 0; --i)
      if (m_voiceList[i].element == element) m_voiceList.erase(m_voiceList.begin() + i);
    // Tells SingleVoiceVoice to go on as far as this voice, even past its planned end.
    m_movedTop = std::max(m_movedTop, v);
    return true;
  }
  return false;
}

// Settles the elements of one voice against each other; m_voiceList must hold that voice's records
// beforehand. The earlier m_settling and longest duration are put back at the end, so m_settling
// is not left pointing at a list local to the caller.
void ANMultivoice::SingleVoiceDurations(EventList& list, unsigned int voice) {
  DestroyList(m_conflicts);
  EventList* outer = m_settling;
  const unsigned int outerLongest = m_orderedLongest;
  m_settling = &list;
  // Records only leave the list meanwhile (MoveToFreeVoice), which keeps
  // their order and the longest duration a bound.
  m_orderedLongest = 0;
  for (size_t i = 0; i < m_voiceList.size(); ++i) {
    const tag_singlevoice& x = m_voiceList[i];
    if (x.tuplet || (i > 0 && x.start < m_voiceList[i - 1].start)) {
      m_orderedLongest = 0;
      break;
    }
    m_orderedLongest = std::max(m_orderedLongest, x.duration);
  }
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* e = list.GetNext(pos);
    // The voice is read afresh at each step, because settling an earlier element may have moved
    // this one out.
    if (VoiceOf(e) != voice) continue;
    if (TimeConflict(e, 1, 0)) FixTimeConflict(e);
    DestroyList(m_conflicts);
  }
  m_settling = outer;
  m_orderedLongest = outerLongest;
}

// Settles the voices from first up to but not including end. Each voice is done in two rounds,
// first its elements in the list, then the children inside each of its tuplets, since records of
// the two levels must not be mixed.
void ANMultivoice::SingleVoiceVoice(unsigned int first, unsigned int end, EventList& list) {
  // A voice that an element moved to is settled in its turn too.
  m_movedTop = 0;
  // With first 0 and end 2, a note moved to voice 2 raises m_movedTop to 2, and the loop runs once
  // more for it.
  for (unsigned int v = first; v < end || (v <= m_movedTop && v < 8); ++v) {
    DestroyList(m_voiceList);
    for (POSITION pos = list.GetHeadPosition(); pos;) {
      ECBase* e = list.GetNext(pos);
      if (VoiceOf(e) == v) AddToList(e, m_voiceList);
    }
    SingleVoiceDurations(list, v);
    for (POSITION pos = list.GetHeadPosition(); pos;) {
      ECBase* e = list.GetNext(pos);
      if (!MvIsTuplet(e) || VoiceOf(e) != v) continue;
      EventList children(10);
      DestroyList(m_voiceList);
      if (CTypedPtrList<MCEventList, ECBase*>* kids = e->GetChildren())
        for (POSITION k = kids->GetHeadPosition(); k;) {
          ECBase* child = kids->GetNext(k);
          children.AddTail(child);
          // Rests in a tuplet get no record, so notes are not set against them; a rest of this
          // voice is still set against the notes.
          if (child->GetEventId() != an::kRestId) AddToList(child, m_voiceList);
        }
      SingleVoiceDurations(children, v);
    }
  }
  DestroyList(m_voiceList);
}

// Walks the notes from high to low and stays in the current voice until one is in containment
// conflict with it, then opens the next voice. An earlier voice is not tried again. limit is the
// last voice that may be opened, and from there on each note joins it.
void ANMultivoice::GuessVoices(unsigned int limit) {
  // Only whether a note is in containment conflict with the voice matters
  // here. Such a record starts less than the longest duration before the
  // note and before its end: the records of plain elements, kept in order
  // of start as well, give that window. With a tuplet among them every
  // record is read.
  Records& byStart = m_byStart;
  byStart.clear();
  unsigned int longest = 0;
  bool plain = true;
  auto keep = [&](const tag_singlevoice& x) {
    plain = plain && !x.tuplet;
    longest = std::max(longest, x.duration);
    auto at = std::upper_bound(byStart.begin(), byStart.end(), x.start,
                               [](unsigned int start, const tag_singlevoice& k) { return start < k.start; });
    byStart.insert(at, x);
  };
  for (const tag_singlevoice& x : m_voiceList) keep(x);
  // The note's record, measured once: its voice is no part of it.
  auto contained = [&](ECBase* note, const tag_singlevoice& self, bool measured) -> bool {
    if (!plain || self.tuplet) return TimeConflict(note, 0, 1) != 0;
    if (byStart.empty() || !measured) return false;
    const unsigned int r = m_resolution, s = self.start, d = self.duration;
    const unsigned int from = s >= longest ? s - longest : 0;
    auto k = std::lower_bound(byStart.begin(), byStart.end(), from,
                              [](const tag_singlevoice& x, unsigned int at) { return x.start < at; });
    for (; k != byStart.end() && k->start < s + d; ++k) {
      if (k->element == note) continue;
      if (Conflicts(s, d, k->start, k->duration, r, 1)) return true;
    }
    return false;
  };
  for (ECBase* note : m_pitchOrdered) {
    tag_singlevoice self;
    const bool measured = Measure(note, self) && self.duration != 0;
    // Take limit 2, a grid of 120 and notes starting together of 960, 480 and 960 ticks from the
    // top. The second differs by 480 and opens voice 1, the third differs from the second and
    // opens voice 2, and later notes stay in 2 untested.
    if (m_voiceCounter >= limit || !contained(note, self, measured)) {
      SetVoice(note, m_voiceCounter, 0);
    } else {
      SetVoice(note, GetNewVoice(), 0);
      // The records cover the current voice only, so a new voice begins without any; this note is
      // then its first.
      DestroyList(m_voiceList);
      byStart.clear();
      longest = 0;
      plain = true;
    }
    if (measured) {
      m_voiceList.push_back(self);
      keep(self);
    }
    // TimeConflict stores the clash it finds even when only the answer is wanted, so the list is
    // emptied for the next note.
    DestroyList(m_conflicts);
  }
  byStart.clear();
}

// Keeps the given voices apart from moves made while settling, and returns how many different ones
// are in use: voices 0 and 4 give 2. The guessing paths return the highest voice plus one instead.
int ANMultivoice::UserVoiceStaff(EventList& list) {
  SingleVoiceVoice(0, 8, list);
  int present[8] = {0}, count = 0;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    const unsigned v = VoiceOf(list.GetNext(pos));
    if (v < 8 && !present[v]) {
      present[v] = 1;
      ++count;
    }
  }
  return count;
}

int ANMultivoice::VoiceNormalStaff(EventList& list) {
  if (!GuessVoice()) return UserVoiceStaff(list);
  // Only single notes are ordered and given a guessed voice; chords and tuplets keep theirs at
  // this point. The voice counter is not reset here, so it must come in as 0, which DoMeasure sees
  // to after each measure.
  OrderPitches(list);
  // A normal staff gets at most three voices: past voice 1 later
  // conflicting notes join the last one.
  GuessVoices(2);
  // The cap keeps MoveToFreeVoice from opening a fourth voice on this staff. It goes back to 7
  // afterwards because the other staff types need the full range.
  m_voiceCap = 2;
  SingleVoiceVoice(0, m_voiceCounter + 1, list);
  m_voiceCap = 7;
  return (int)std::max(m_voiceCounter, m_movedTop) + 1;
}

int ANMultivoice::VoiceDrumStaff(EventList& list) {
  // Returns the voice set, -1 without notation data or -2 without engine data. The first ends
  // voicing for the whole staff with result 0; the second only leaves that hit in the voice it
  // had.
  auto voiceNote = [](ECBase* note) -> int {
    DCsvNotate* data = MvNotate(note);
    if (!data) return -1;
    DCsqMidi* engine = MvEngine(note);
    if (!engine) return -2;
    MCPitch& pitch = data->GetSpelling();
    pitch.SetPitch((BYTE)engine->GetMidiData().GetDataByte1(), 0, 1);
    pitch.SetPercussion(1);
    const int voice = pitch.GetVoiceFromPercussionPitch() ? 1 : 0;
    SetVoice(note, (unsigned)voice, 0);
    return voice;
  };
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* e = list.GetNext(pos);
    if (e->GetEventId() == an::kNoteId) {
      if (voiceNote(e) == -1) return 0;
    } else if (MvIsTuplet(e)) {
      if (CTypedPtrList<MCEventList, ECBase*>* kids = e->GetChildren())
        for (POSITION k = kids->GetHeadPosition(); k;) {
          ECBase* child = kids->GetNext(k);
          if (child->GetEventId() != an::kNoteId) continue;
          const int voice = voiceNote(child);
          if (voice == -1) return 0;
          // The tuplet follows its last voiced child while it is being settled; Multivoice later
          // gives it the voice of its first child.
          if (voice >= 0) SetVoice(e, (unsigned)voice, 0);
        }
    }
  }
  // Each hit keeps the voice the map gives it: hits of one voice that start
  // together become one chord, all of the shortest length.
  std::function<bool(ECBase*)> own = std::move(m_mayMove);
  // Refusing every move sends FixTimeConflict to its last resort: hits of 240 and 480 ticks that
  // start together both become 240. The caller's own rule is set aside meanwhile and must be put
  // back afterwards.
  m_mayMove = [](ECBase*) { return false; };
  SingleVoiceVoice(0, 2, list);
  m_mayMove = std::move(own);
  // Played music of a file only: a length the user chose is kept.
  if (m_input == 1) {
    LengthenDrumHits(list, 0);
    LengthenDrumHits(list, 1);
  }
  return 2;
}

// Lets each hit of a voice sound on towards the next onset, but not past the bar, and stops it at
// its beat where a longer value would hide the pulse. Hits are only lengthened here, never
// shortened, and without a meter nothing changes.
void ANMultivoice::LengthenDrumHits(EventList& list, unsigned int voice) {
  if (!m_meter) return;
  const int bar = (int)m_meter->GetTicksPerMeasure(an::kNotationPPQ);
  // The beats of the bar; one pulse after another when the meter has none.
  std::vector<int> beats;
  for (int i = 0, at = 0; i < m_meter->GetBeatsPerMeasure() && at < bar; ++i) {
    beats.push_back(at);
    const int length = (int)m_meter->GetBeatTicks(i, an::kNotationPPQ);
    if (length <= 0) break;
    at += length;
  }
  if (beats.size() < 2 && m_meter->GetPulseTicks(an::kNotationPPQ) > 0) {
    beats.clear();
    for (int at = 0; at < bar; at += (int)m_meter->GetPulseTicks(an::kNotationPPQ)) beats.push_back(at);
  }
  if (beats.empty()) return;
  // The bar's end closes the last beat, so a hit in that beat finds an end for it like any other.
  beats.push_back(bar);
  // Every onset of the voice: hits, tuplets and the user's rests.
  std::vector<unsigned int> onsets;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* e = list.GetNext(pos);
    tag_singlevoice x;
    if (VoiceOf(e) == voice && Measure(e, x)) onsets.push_back(x.tuplet ? x.tupletStart : x.start);
  }
  std::sort(onsets.begin(), onsets.end());
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* e = list.GetNext(pos);
    const int id = e->GetEventId();
    if (VoiceOf(e) != voice || (id != an::kNoteId && id != an::kChordId) || an::HasTieParent(e)) continue;
    DCsvNotate* data = MvNotate(e);
    if (!data || data->GetOwner() != e || data->GetTickDuration(1) == 0) continue;
    const int start = data->GetTickStart(1), length = data->GetTickDuration(1);
    if (start >= bar) continue;
    // The next onset is strictly later, so hits that start together do not limit each other.
    auto next = std::upper_bound(onsets.begin(), onsets.end(), (unsigned int)start);
    int end = std::min(bar, next == onsets.end() ? bar : (int)*next);
    if (end <= start + length) continue;
    // The beat the hit falls in: a hit off the beat, or one followed by a
    // beat of silence after its own, ends with its beat.
    auto after = std::upper_bound(beats.begin(), beats.end(), start);
    const int beatEnd = after == beats.end() ? bar : *after;
    const int beatStart = after == beats.begin() ? 0 : *(after - 1);
    const int beat = beatEnd - beatStart;
    // With beats of 480, a hit at 0 and the next onset at 960 leave a full silent beat after the
    // first, so the hit ends at 480. With the next onset at 720 only 240 ticks follow, and it may
    // reach 720. A hit at 240 is off the beat and stops at 480.
    if (end > beatEnd && (start != beatStart || end - beatEnd >= beat)) end = beatEnd;
    const int step = std::max<int>(1, m_resolution);
    // Tries whole grid steps from the longest down and takes the first that can be written as one
    // value; if none above the present length can, the hit stays as it is.
    for (int written = (end - start) / step * step; written > length; written -= step)
      if (ANNote::WrittenWhole(start, written, m_meter, m_resolution)) {
        data->SetTickDuration((unsigned short)written);
        data->SetValueDirty(1);
        break;
      }
  }
}

// Works in one of three ways: guessing within the hinted hand, guessing in each hand after a split
// by pitch, or giving each side of the split a single voice. An m_split of 255 means no split by
// pitch; without guessing, the given voices then stay.
int ANMultivoice::VoiceGrandStaff(EventList& list) {
  const bool guess = GuessVoice() != 0;
  if (guess && m_split == 255) {
    // The hand of the hint only: 0 to 3 above, 4 to 7 below.
    const unsigned int first = m_voiceHint, last = m_voiceHint + 3;
    SetNewVoiceStart(first);
    DestroyList(m_voiceList);
    EventList hand(10);
    GetDataByVoice(hand, list, first, last, 0);
    OrderPitches(hand);
    GuessVoices(last);
    SingleVoiceVoice(first, m_voiceCounter + 1, list);
    return (int)m_voiceCounter + 1;
  }
  if (guess) {
    EventList upper(10), lower(10);
    GetPitches(list, upper, m_split, 0);
    GetPitches(list, lower, m_split, 1);
    SetNewVoiceStart(0);
    DestroyList(m_voiceList);
    OrderPitches(upper);
    // The upper hand may open voices 0 to 3 and the lower 4 to 7, so the two never share one.
    GuessVoices(3);
    SingleVoiceVoice(0, m_voiceCounter + 1, upper);
    DestroyList(m_voiceList);
    // OrderPitches adds to the notes already in order, so the upper hand's must go first or they
    // would be voiced again with the lower.
    m_pitchOrdered.clear();
    SetNewVoiceStart(4);
    OrderPitches(lower);
    GuessVoices(7);
    SingleVoiceVoice(4, m_voiceCounter + 1, lower);
    return (int)m_voiceCounter + 1;
  }
  if (m_split == 255) return UserVoiceStaff(list);
  EventList upper(10), lower(10);
  GetPitches(list, upper, m_split, 0);
  GetPitches(list, lower, m_split, 1);
  DestroyList(m_voiceList);
  // The voice is set deep, so notes inside chords and tuplets follow. An element in both lists
  // ends in voice 4, because the lower list is handled second.
  for (POSITION pos = upper.GetHeadPosition(); pos;) {
    ECBase* e = upper.GetNext(pos);
    SetVoice(e, 0, 1);
    AddToList(e, m_voiceList);
  }
  SingleVoiceDurations(upper, 0);
  DestroyList(m_voiceList);
  for (POSITION pos = lower.GetHeadPosition(); pos;) {
    ECBase* e = lower.GetNext(pos);
    SetVoice(e, 4, 1);
    AddToList(e, m_voiceList);
  }
  SingleVoiceDurations(lower, 4);
  return (int)m_voiceCounter + 1;
}

int ANMultivoice::Multivoice(EventList& list, int staffType) {
  int result = 0;
  if (!list.IsEmpty()) {
    // The drum test comes first, so a drum staff is voiced by its percussion map even when it is
    // listed in m_keepVoices.
    if (staffType == an::kDrumStaff)
      result = VoiceDrumStaff(list);
    else if (m_keepThisStaff)
      result = UserVoiceStaff(list);
    else if (staffType == an::kGrandStaff)
      result = VoiceGrandStaff(list);
    else
      result = VoiceNormalStaff(list);
  }
  // Settling may have changed the voices inside a tuplet, so the tuplet takes its first child's
  // voice at the very end.
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* e = list.GetNext(pos);
    if (!MvIsTuplet(e)) continue;
    CTypedPtrList<MCEventList, ECBase*>* kids = e->GetChildren();
    if (kids && !kids->IsEmpty()) SetVoice(e, (unsigned)VoiceOf(kids->GetHead()), 0);
  }
  return result;
}

// Works only on a measure marked dirty and clears the mark at the end, so a second pass over an
// unchanged measure costs nothing.
void ANMultivoice::DoMeasure(ECStaff* staff, ECMeasure* measure, ECMeter* meter) {
  if (!measure) return;
  auto* data = KindCast<DCsvMeasure>(measure->GetData(2, 0));
  if (!data || !data->MultivoiceDirty()) return;
  EventList list(10);
  if (CTypedPtrList<MCEventList, ECBase*>* children = measure->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* e = children->GetNext(pos);
      const int id = e->GetEventId();
      if (id == an::kRestId) {
        auto* rest = KindCast<DCsvRest>(e->GetData(2, 0));
        // Rests without a user override stay out of the list, so they neither count as a voice nor
        // shorten a note.
        if (rest && !rest->GetUserOverride()) continue;
      } else if (id != an::kNoteId && id != an::kChordId && id != an::kTupletId) {
        continue;
      }
      list.AddTail(e);
    }
  const unsigned short own = m_resolution;
  // The measure's ruler sets the grid for this measure only; a result of 0 or less keeps the
  // general one, which is restored at the end.
  if (MCRuler* ruler = data->GetRuler()) {
    const int r = ruler->GetResolution2(MCRuler::kActive, MCRuler::kActive);
    if (r > 0) m_resolution = (unsigned short)r;
  }
  const int staffType = staff ? staff->GetStaffType() : 0;
  m_keepThisStaff = staff && std::find(m_keepVoices.begin(), m_keepVoices.end(), static_cast<const ECBase*>(staff)) !=
                                 m_keepVoices.end();
  m_meter = meter;
  Multivoice(list, staffType);
  m_meter = nullptr;
  m_keepThisStaff = 0;
  // The table is built from the final voices, so it has to follow Multivoice.
  data->CreateVoiceTable(list, staffType);
  // One object handles many measures, so records, clashes, pitch order and the voice counter are
  // reset here; leftovers would voice the next measure against notes of this one.
  DestroyList(m_voiceList);
  DestroyList(m_conflicts);
  m_pitchOrdered.clear();
  m_voiceCounter = 0;
  data->SetMultivoiceDirty(0);
  m_resolution = own;
}
