/*
 * Finds generated notation by event id, time and voice, passes it to the command for discarding,
 * and marks what stays so that it is laid out again. The clearing methods for ties, rests and
 * beams also widen the caller's start and end to the full span of what they took, so the caller
 * must use the range as it stands after the call. Single-event overloads mostly wrap the event in
 * a one-item list and call the list form. The dirtying methods leave elements in place and set
 * flags on their notation data. Areas to redraw from both groups gather in m_dirtyRect.
 */
#include "grafton/CAutoNote.h"

#include <set>

#include "AutonoteIds.h"
#include "AutonoteRoom.h"
#include "grafton/ACHitTest.h"
#include "grafton/ACPosition.h"
#include "grafton/ACUpdateRuler.h"
#include "grafton/CTie.h"
#include "grafton/DCsvAccidental.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvBeam.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCLayoutMgr.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCBase.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/kinds/ECTuplet.h"
#include "sequencer/DCsqTrack.h"

// Clearing and dirtying the generated notation of a range, before the
// passes build it again. Nothing is deleted here: what goes is handed to
// the command's discard list and leaves its measure's ruler. An element
// without notation data is skipped where its data would be read; a beam
// without it is judged by its children's span.

namespace an = autonote;

namespace {

enum : int {
  kClrAccentId = 0,
  kClrAccidentalId = 1,
  kClrBarlineId = 5,
  kClrBeamId = 7,
  kClrChordSymbolId = 13,
  kClrControllerEnvelopeId = 19,
  kClrDotId = 20,
  kClrLyricId = 30,
  kClrPedalId = 43,
  kClrSlurId = 54,
  kClrTempoEnvelopeId = 58,
  kClrTextId = 59,
};

enum : int { kClrTimeKind = 0, kClrStemKind = 2, kClrValueKind = 4, kClrPositionKind = 9, kClrDataKind = 12 };

// A dotted barline stands inside a measure; 1 is the closing one.
enum : int { kClrDottedBarline = 2 };

// Every voice.
enum : unsigned int { kClrAllVoices = 14 };

// Gives null both when the slot is empty and when it holds data of another type, so callers test
// the result before use. The element itself must not be null.
DCsvBase* ClrData(ECBase* e) { return dynamic_cast<DCsvBase*>(e->GetData(2, 0)); }

// Uses the same resolution as the GetTicks call in ClearRestsInRange, so a tick offset read there
// converts back to the same position.
MCTime ClrTicks(int ticks) {
  MCTime t;
  t.SetTicks(ticks, an::kNotationPPQ);
  return t;
}

// The voice of an element's voice/track word, 15 when it is unassigned or
// missing; with the fallback a word-less element takes its first parent's.
unsigned int ClrVoiceOf(ECBase* e, bool parentFallback) {
  MCVoiceTrack* word = e->GetVoiceTrack();
  if (!word && parentFallback && !e->GetParents().IsEmpty()) word = e->GetParents().GetHead()->GetVoiceTrack();
  return word ? word->GetVoice() : 15u;
}

// The test for every voice comes first, so it also takes elements with no voice word. Those count
// as voice 15, so a request for voice 0 passes them by.
bool ClrPasses(ECBase* e, unsigned int voice, bool parentFallback) {
  return voice == kClrAllVoices || ClrVoiceOf(e, parentFallback) == voice;
}

// A range end not yet known (TimeNull) is always replaced.
void ClrWiden(MCTime& start, MCTime& end, const MCTime& from, const MCTime& to) {
  // The ends move independently and never inwards: 480 to 960 widened by 240 to 720 becomes 240 to
  // 960. The times passed in must be known, which is why ClearBeamsInRange tests for TimeNull
  // first.
  if (start == MCTime::TimeNull() || from < start) start = from;
  if (end == MCTime::TimeNull() || to > end) end = to;
}

// Lets the dirtying methods leave alone an element that is already on its way out. A command
// without a discard list counts as discarding nothing.
bool ClrDiscarding(CCBase* command, ECBase* e) {
  MCEventList* discard = command->GetDiscardList();
  return discard && discard->Find(e);
}

// The first holder of an id among the element's parents, looking through
// the chords it belongs to.
ECBase* ClrHolder(ECBase* e, int eventId) {
  CTypedPtrList<MCEventList, ECBase*>& parents = e->GetParents();
  // Direct parents are tried first, so a slur or beam holding the note itself wins over one that
  // holds its chord.
  for (POSITION pos = parents.GetHeadPosition(); pos;) {
    ECBase* parent = parents.GetNext(pos);
    if (parent->GetEventId() == eventId) return parent;
  }
  // For a note in a beamed chord the beam is a parent of the chord, not of the note. Exactly one
  // chord level is looked through.
  for (POSITION pos = parents.GetHeadPosition(); pos;) {
    ECBase* parent = parents.GetNext(pos);
    if (parent->GetEventId() != an::kChordId) continue;
    CTypedPtrList<MCEventList, ECBase*>& above = parent->GetParents();
    for (POSITION p = above.GetHeadPosition(); p;) {
      ECBase* holder = above.GetNext(p);
      if (holder->GetEventId() == eventId) return holder;
    }
  }
  return nullptr;
}

ECBase* ClrFirstChild(ECBase* e, int eventId) {
  if (CTypedPtrList<MCEventList, ECBase*>* kids = e->GetChildren())
    for (POSITION pos = kids->GetHeadPosition(); pos;) {
      ECBase* child = kids->GetNext(pos);
      if (child->GetEventId() == eventId) return child;
    }
  return nullptr;
}

// The notes of a removed chord drop what the chord placed on them; the full
// form also drops the stem overrides and the accidental's column.
void ClrResetChordNotes(ECBase* chord, bool full) {
  CTypedPtrList<MCEventList, ECBase*>* kids = chord->GetChildren();
  if (!kids) return;
  for (POSITION pos = kids->GetHeadPosition(); pos;) {
    ECBase* note = kids->GetNext(pos);
    if (note->GetEventId() != an::kNoteId) continue;
    if (auto* data = dynamic_cast<DCsvNote*>(note->GetData(2, 0))) {
      data->SetNoteheadPosition(0);
      if (full) {
        data->SetStemDirectionOverride(0);
        data->SetStemSideOverride(0);
        data->SetStemLengthOverride(0);
        data->HideStem(0, 0, 0);
      }
    }
    // Looked up apart from the note's own data, so the accidental is reset even when the note has
    // none.
    ECBase* accidental = ClrFirstChild(note, kClrAccidentalId);
    if (auto* data = accidental ? dynamic_cast<DCsvAccidental*>(accidental->GetData(2, 0)) : nullptr) {
      data->SetOffset(CPoint(0, 0), 0, 0, 0);
      if (full) data->SetAlignPosition(0);
    }
  }
}

// A ruler updater that takes one element out of its measure's ruler.
struct ClrRemover : ACUpdateRuler {
  ClrRemover() {
    SetRemove(1);
    SetDepth(0);
  }
  void HandOver(DirtyRect& rects) {
    // One remover serves many elements, and several of them may come from the same measure;
    // duplicates go before the measures are added to the dirty area.
    GetReRulerMeasures().RemoveDuplicates();
    rects.AddMeasures(&GetReRulerMeasures());
  }
};

}  // namespace

MCLayoutMgr* CAutoNote::GetLayoutMgr() {
  // Walks from the conductor to its staff, that staff's notation data and the layout manager. A
  // gap at any step gives null, and SelectedLayout then falls back to layout 0.
  ECBase* staff = m_pConductor ? static_cast<ECBase*>(m_pConductor->GetConductorStaff()) : nullptr;
  auto* data = staff ? dynamic_cast<DCsvConductorStaff*>(staff->GetData(2, 0)) : nullptr;
  return data ? data->GetLayoutMgr() : nullptr;
}

BYTE CAutoNote::SelectedLayout() {
  MCLayoutMgr* mgr = GetLayoutMgr();
  return mgr ? mgr->GetSelectedLayoutIndex() : 0;
}

void CAutoNote::RemoveGenerated(CCBase* command, ACUpdateRuler& ruler, ECBase* event, int dirtyRects) {
  // The caller's ruler is shared by a whole run of removals, so it is reset before it takes in the
  // next event.
  ruler.Reset();
  ruler.Apply(event);
  // An accidental or a dot takes its room through its note, and a ruler
  // keeps the widest room fed to it: the note (its chord) gives its room
  // up and is fed again as it is without them.
  const int id = event->GetEventId();
  if (ECBase* note = id == kClrAccidentalId || id == kClrDotId ? event->GetAncestor(an::kNoteId, -1) : nullptr) {
    ruler.Reset();
    an::FeedNoteAgain(note, ruler, m_dirtyRect);
  }
  // Discarding comes after the note has been looked up through the event's ancestors and fed
  // again, so those steps do not depend on what Discard does to the links.
  command->Discard(event);
  // The value must be exactly 1. The second argument then selects the virtual frame in the
  // selected layout.
  if (dirtyRects == 1) AddRectsToDirtyList(event, 1);
}

// ---------------------------------------------------------------------------
// Clearing.

int CAutoNote::DirtySpellingInRange(EventList& list, MCTime& start, MCTime& end, unsigned int voice) {
  UnhideAccidentalsInRange(list, start, end, voice);
  return 1;
}

int CAutoNote::DirtyStemsInRange(EventList&, MCTime&, MCTime&, unsigned int) { return 1; }

int CAutoNote::ClearEvents(CCBase* command, EventList& list, int eventId, unsigned int voice, int dirtyRects) {
  if (!command) return 1;
  ACFindEvents find;
  find.AddEvtType(eventId);
  // The matches are collected before the loop, so nothing is searched while elements are being
  // discarded. There is no time limit here: whatever the list holds of this id is considered.
  find.Apply(&list, 1);
  ClrRemover ruler;
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
    ECBase* e = find.GetEvents().GetNext(pos);
    // With the parent fallback, an element lacking its own voice word, such as an accidental, is
    // judged by the voice of its first parent.
    if (ClrPasses(e, voice, true)) RemoveGenerated(command, ruler, e, dirtyRects);
  }
  // While recording in real time the elements are still discarded, but the measures the ruler
  // gathered are not added to the dirty area.
  if (!m_notateInfo.IsRealTimeRecording()) ruler.HandOver(m_dirtyRect);
  return 1;
}

int CAutoNote::ClearEvents(CCBase* command, ECBase* event, int eventId, unsigned int voice, int dirtyRects) {
  if (!event) return 1;
  EventList one;
  one.AddTail(event);
  return ClearEvents(command, one, eventId, voice, dirtyRects);
}

// Notes from start (included) to end (excluded) carry the accents,
// accidentals and dots; every other kind is looked for by its own time. A
// list that starts with the measure at the range's start also takes what
// was played up to the range margin early.
int CAutoNote::ClearEventsInRange(CCBase* command, EventList& list, MCTime& start, MCTime& end, int eventId,
                                  unsigned int voice, int dirtyRects) {
  if (list.IsEmpty() || !command) return 0;
  // Work is done on copies, so unlike the tie, rest and beam methods this one leaves the caller's
  // range as it was.
  MCTime s = start, e = end;
  ECBase* head = list.GetHead();
  // With a margin of 60 ticks and a range from 1920, a list headed by the measure at 1920 is
  // searched from 1860. If its first measure starts at 0, the search begins at 1920.
  if (head->GetEventId() == an::kMeasureId && head->GetTime() && *head->GetTime() == s) s -= m_rangeMargin;
  return ClearInRange(command, list, s, e, eventId, voice, dirtyRects, true);
}

// Differs from the list form: no early margin is applied, removed chords get the shorter note
// reset, and the result is 1 whether or not anything went.
int CAutoNote::ClearEventsInRange(CCBase* command, ECBase* event, MCTime& start, MCTime& end, int eventId,
                                  unsigned int voice, int) {
  if (!event || !command) return 1;
  EventList one;
  one.AddTail(event);
  MCTime s = start, e = end;
  ClearInRange(command, one, s, e, eventId, voice, 0, false);
  return 1;
}

int CAutoNote::ClearInRange(CCBase* command, EventList& list, const MCTime& s, const MCTime& e, int eventId,
                            unsigned int voice, int dirtyRects, bool fullChordReset) {
  ClrRemover ruler;
  bool removed = false;
  if (eventId == kClrAccentId || eventId == kClrAccidentalId || eventId == kClrDotId) {
    // Two searches: first the notes by time, then the wanted kind beneath those notes. A mark
    // therefore goes or stays with its note, whatever time it has itself.
    ACFindTime notes(s, e, 3);
    notes.AddEvtType(an::kNoteId);
    notes.Apply(&list, 1);
    ACFindEvents find;
    find.AddEvtType(eventId);
    find.Apply(&notes.GetEvents(), 1);
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      ECBase* found = find.GetEvents().GetNext(pos);
      if (!ClrPasses(found, voice, true)) continue;
      RemoveGenerated(command, ruler, found, dirtyRects);
      removed = true;
    }
  } else {
    ACFindTime find(s, e, 3);
    find.AddEvtType(eventId);
    find.Apply(&list, 1);
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      ECBase* found = find.GetEvents().GetNext(pos);
      // No parent fallback here. An element without a voice word counts as voice 15 and is kept
      // when one of the ordinary voices is asked for.
      if (!ClrPasses(found, voice, false)) continue;
      RemoveGenerated(command, ruler, found, 0);
      removed = true;
      // The chord has already been handed over at this point, but its children can still be
      // reached, and they outlive it as plain notes that must not keep its placement.
      if (eventId == an::kChordId) ClrResetChordNotes(found, fullChordReset);
    }
  }
  if (!m_notateInfo.IsRealTimeRecording()) ruler.HandOver(m_dirtyRect);
  return removed ? 1 : 0;
}

// A chord whose value is to be notated again keeps its ties: the passes
// re-join them. A chord without notation data is taken as clean.
int CAutoNote::ClearTies(CCBase* command, ECBase* note, MCTime& start, MCTime& end, unsigned int voice) {
  if (!note || !command) return 0;
  ECBase* chord = nullptr;
  CTypedPtrList<MCEventList, ECBase*>& parents = note->GetParents();
  for (POSITION pos = parents.GetHeadPosition(); pos && !chord;) {
    ECBase* parent = parents.GetNext(pos);
    if (parent->GetEventId() == an::kChordId) chord = parent;
  }
  // A note outside any chord is handled alone; inside a chord, the ties of its sister notes are
  // cleared with it.
  if (!chord) return _ClearTies(command, note, start, end, voice);
  DCsvBase* data = ClrData(chord);
  if (data && data->ValueDirty()) return 0;
  int result = 0;
  CTypedPtrList<MCEventList, ECBase*> notes;
  // The children are copied so that the walk does not run on the chord's own list while _ClearTies
  // discards notes from the chain.
  if (CTypedPtrList<MCEventList, ECBase*>* kids = chord->GetChildren()) notes.AddTail(kids);
  for (POSITION pos = notes.GetHeadPosition(); pos;) {
    ECBase* child = notes.GetNext(pos);
    if (child->GetEventId() == an::kNoteId) result = _ClearTies(command, child, start, end, voice);
  }
  return result;
}

// The head of the chain stays; every tie and every later note goes. The
// range grows to the chain's span.
int CAutoNote::_ClearTies(CCBase* command, ECBase* note, MCTime& start, MCTime& end, unsigned int) {
  if (!note || note->GetEventId() != an::kNoteId || !command) return 0;
  CTie tie;
  auto* n = static_cast<ECNote*>(note);
  // Direction 0 is the one the loop below follows onward, 1 the opposite one. A note with a tie on
  // neither side leaves the range untouched and returns 0.
  if (!tie.FindTieParent(n, 0) && !tie.FindTieParent(n, 1)) return 0;
  MCTime s = start, e = end;
  tie.GetTieRange(n, s, e);
  ClrWiden(start, end, s, e);
  // Guards against a chain that leads back to a note already visited, which would otherwise keep
  // the loop running forever.
  std::set<ECBase*> met;
  ECNote* at = tie.GetHeadOfTie(n);
  met.insert(at);
  // For a chain A, B, C this discards the tie A-B, then B, then the tie B-C, then C. The tie B-C
  // is looked up after B was discarded, so the walk relies on Discard leaving a note's parents in
  // place.
  while (at) {
    ECTie* link = tie.FindTieParent(at, 0);
    if (!link) break;
    ECNote* next = tie.FindNoteChild(link, 0);
    command->Discard(link);
    // A tie with no note at its far end is still discarded, and then ends the walk.
    if (!next || !met.insert(next).second) break;
    command->Discard(next);
    at = next;
  }
  return 1;
}

int CAutoNote::ClearTiesInRange(CCBase* command, EventList& list, MCTime& start, MCTime& end, unsigned int voice,
                                int dirtyRects) {
  if (!command) return 0;
  ACDirty dirty(3);
  dirty.AddDirtyType(kClrValueKind);
  dirty.AddDirtyType(kClrTimeKind);
  ClrRemover ruler;
  CTie tie;
  // The search gets copies because start and end grow while the matches are worked through.
  MCTime s = start, e = end;
  ACFindTie find(s, e);
  find.Apply(&list, 1);
  CTypedPtrList<MCEventList, ECBase*> found;
  // Kept as a separate list without duplicates, so an element the search met twice is removed
  // once, while find can still report its time range at the end.
  found.AddTail(&find.GetEvents());
  found.RemoveDuplicates();
  bool removed = false;
  for (POSITION pos = found.GetHeadPosition(); pos;) {
    ECBase* x = found.GetNext(pos);
    if (!ClrPasses(x, voice, false)) continue;
    removed = true;
    RemoveGenerated(command, ruler, x, dirtyRects);
    // A tied element's containers go with it: its tuplet, chord and beam were built around the
    // values being cleared.
    if (auto* tuplet = dynamic_cast<ECTuplet*>(x->GetAncestor(an::kTupletId, 2))) {
      command->Discard(tuplet);
      const MCTime from = *tuplet->GetTime();
      // With units worth 240 ticks and a normal count of 2, a tuplet at 480 spans 480 to 960, and
      // the caller's range grows to include that.
      const MCTime to = from + ECTuplet::GetUnitsAsTime(tuplet->GetUnits()) * (float)tuplet->GetNormal();
      ClrWiden(start, end, from, to);
    }
    if (ECBase* chord = x->GetAncestor(an::kChordId, 1)) command->Discard(chord);
    if (ECBase* beam = x->GetAncestor(kClrBeamId, 3)) {
      dirty.AddDirtyType(kClrStemKind);
      // The beam's children are marked and their overrides cleared before the beam goes, so they
      // do not keep stems shaped for it.
      if (beam->GetChildren()) {
        dirty.Reset();
        dirty.Apply(beam->GetChildren(), 1);
      }
      if (auto* data = dynamic_cast<DCsvBeam*>(beam->GetData(2, 0))) data->ClearChildOverrides();
      command->Discard(beam);
    }
    // The match may be a note or a tie; either way the chain's first note is found, since it must
    // be given a new value once the notes tied to it are gone.
    ECNote* head = nullptr;
    if (x->GetEventId() == an::kNoteId) {
      head = tie.GetHeadOfTie(static_cast<ECNote*>(x));
    } else if (auto* t = dynamic_cast<ECTie*>(x)) {
      head = tie.GetHeadOfTie(t);
    }
    if (head) {
      dirty.Reset();
      dirty.Apply(head);
      ECBase* chord = head->GetAncestor(an::kChordId, 1);
      // The head's chord carries its own flags. ClearTies reads this value flag and leaves the
      // chord's ties alone while it is set.
      if (DCsvBase* data = chord ? ClrData(chord) : nullptr) {
        data->SetTimeDirty(1);
        data->SetValueDirty(1);
      }
    }
  }
  // The range grows by the search's own span just when something went; a call that removes nothing
  // leaves start and end unchanged.
  if (removed) {
    MCTime ws, we;
    find.GetTimeRange(ws, we);
    ClrWiden(start, end, ws, we);
  }
  if (m_notateInfo.IsRealTimeRecording()) ruler.HandOver(m_dirtyRect);
  return removed ? 1 : 0;
}

int CAutoNote::ClearTiesInRange(CCBase* command, ECBase* event, MCTime& start, MCTime& end, unsigned int voice,
                                int dirtyRects) {
  if (!event) return 0;
  EventList one;
  one.AddTail(event);
  return ClearTiesInRange(command, one, start, end, voice, dirtyRects);
}

int CAutoNote::ClearSlursInRange(CCBase*, EventList&, MCTime&, MCTime&, unsigned int) { return 0; }
int CAutoNote::ClearSlursInRange(CCBase*, ECBase*, MCTime&, MCTime&, unsigned int) { return 0; }

// A rest that only touches the range at one end stays; one the range
// overlaps goes, and the range grows to its whole span.
int CAutoNote::ClearRestsInRange(CCBase* command, EventList& list, MCTime& start, MCTime& end, unsigned int voice) {
  if (!command) return 1;
  ClrRemover ruler;
  ruler.SetStaffParent(m_pConductor);
  // Overlap is tested against the range as it was asked for. Testing the widened one would let
  // each removed rest draw in its neighbours, and so on along the measure.
  const MCTime s = start, e = end;
  for (POSITION m = list.GetHeadPosition(); m;) {
    ECBase* measure = list.GetNext(m);
    if (!measure->GetTime()) continue;
    const MCTime at = *measure->GetTime();
    ACFindEvents find;
    find.AddEvtType(an::kRestId);
    find.SetDepth(2);
    find.Apply(measure);
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      ECBase* rest = find.GetEvents().GetNext(pos);
      auto* data = dynamic_cast<DCsvNotate*>(rest->GetData(2, 0));
      if (!data || !rest->GetTime() || !ClrPasses(rest, voice, false)) continue;
      // Offset and length are 16-bit ticks counted from the measure's start, so a rest has to end
      // less than 65536 ticks into its measure.
      const WORD offset = (WORD)(*rest->GetTime() - at).GetTicks(an::kNotationPPQ);
      const WORD length = data->GetTickDuration(0);
      const MCTime rs = at + ClrTicks(offset);
      const MCTime re = at + ClrTicks((WORD)(offset + length));
      // With a range of 480 to 960, a rest from 0 to 480 stays, while one from 240 to 720 goes and
      // moves start back to 240. An empty range at 600 still takes a rest from 480 to 960.
      if ((s <= rs && e <= rs) || (s >= re && e >= re)) continue;
      command->Discard(rest);
      ruler.Reset();
      ruler.Apply(rest);
      ClrWiden(start, end, rs, re);
    }
  }
  ruler.HandOver(m_dirtyRect);
  return 1;
}

int CAutoNote::ClearRestsInRange(CCBase* command, ECBase* measure, MCTime& start, MCTime& end, unsigned int voice) {
  if (!measure) return 1;
  EventList one;
  one.AddTail(measure);
  return ClearRestsInRange(command, one, start, end, voice);
}

// A beam partly in the range goes whole.
int CAutoNote::ClearBeamsInRange(CCBase* command, EventList& list, MCTime& start, MCTime& end, unsigned int voice) {
  if (!command) return 1;
  // Kept fixed for the same reason as in ClearRestsInRange: removing one beam must not bring the
  // next one into the range.
  const MCTime s = start, e = end;
  for (POSITION m = list.GetHeadPosition(); m;) {
    ECBase* measure = list.GetNext(m);
    if (!measure->GetTime()) continue;
    const MCTime at = *measure->GetTime();
    ACFindEvents find;
    find.AddEvtType(kClrBeamId);
    find.SetDepth(1);
    find.Apply(measure);
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      ECBase* beam = find.GetEvents().GetNext(pos);
      if (beam == measure || !ClrPasses(beam, voice, false)) continue;
      // Without notation data the beam spans its children.
      auto* data = dynamic_cast<DCsvBeam*>(beam->GetData(2, 0));
      MCTime bs = MCTime::TimeNull(), be = MCTime::TimeNull();
      if (data) {
        unsigned short first = 0, last = 0;
        // The tick range counts from the measure's start, hence the addition of the measure's
        // time.
        data->GetTickRange(&first, &last);
        bs = at + ClrTicks(first);
        be = at + ClrTicks(last);
      } else if (EventList* kids = beam->GetChildren()) {
        for (POSITION k = kids->GetHeadPosition(); k;) {
          ECBase* child = kids->GetNext(k);
          const int id = child->GetEventId();
          // Just these kinds give the beam its length; other children are ignored.
          if (id != an::kNoteId && id != an::kChordId && id != an::kRestId && id != an::kTupletId) continue;
          MCTime cs = MCTime::TimeNull(), ce = MCTime::TimeNull();
          GetEventRange(child, cs, ce);
          if (cs != MCTime::TimeNull() && ce != MCTime::TimeNull()) ClrWiden(bs, be, cs, ce);
        }
      }
      // A beam without data whose children have no known times cannot be placed, so it is left
      // alone.
      if (bs == MCTime::TimeNull() || be == MCTime::TimeNull()) continue;
      if ((s <= bs && e <= bs) || (s >= be && e >= be)) continue;
      // The children are marked for new values while the beam still holds them; it is discarded
      // afterwards.
      ACDirty dirty(1);
      dirty.AddDirtyType(kClrValueKind);
      dirty.ClipNone();
      dirty.Apply(beam);
      if (data) data->ClearChildOverrides();
      command->Discard(beam);
      ClrWiden(start, end, bs, be);
    }
  }
  return 1;
}

int CAutoNote::ClearBeamsInRange(CCBase* command, ECBase* measure, MCTime& start, MCTime& end, unsigned int voice) {
  if (!measure) return 1;
  EventList one;
  one.AddTail(measure);
  return ClearBeamsInRange(command, one, start, end, voice);
}

// ---------------------------------------------------------------------------
// Dirty lists.

void CAutoNote::AddRectsToDirtyList(EventList& list, int virtualFrames) {
  // Looked up once for the whole list rather than for each element.
  const BYTE layout = virtualFrames == 1 ? SelectedLayout() : 0;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    DCsvBase* data = ClrData(list.GetNext(pos));
    if (!data) continue;
    CRect r;
    if (virtualFrames == 1) {
      data->GetVirtualFrame(layout, &r, 1, 0, 0);
    } else {
      data->GetFrame(layout, &r, 1, 0, 0);
    }
    m_dirtyRect.AddRect(r.left, r.top, r.right, r.bottom);
  }
}

void CAutoNote::AddRectsToDirtyList(ECBase* event, int virtualFrames) {
  DCsvBase* data = event ? ClrData(event) : nullptr;
  if (!data) return;
  CRect r;
  // Any value other than 1 selects the plain frame. An element without notation data has no frame
  // and adds nothing.
  if (virtualFrames == 1) {
    data->GetVirtualFrame(SelectedLayout(), &r, 1, 0, 0);
  } else {
    data->GetFrame(SelectedLayout(), &r, 1, 0, 0);
  }
  m_dirtyRect.AddRect(r.left, r.top, r.right, r.bottom);
}

int CAutoNote::DirtyBeamParent(CCBase* command, ECBase* event) {
  if (!command || !event || !command->GetDiscardList()) return 0;
  ECBase* beam = ClrHolder(event, kClrBeamId);
  DCsvBase* data = beam ? ClrData(beam) : nullptr;
  // Returns 0 when there was no beam to mark, or when it is already being discarded and work on it
  // would be wasted.
  if (!data || ClrDiscarding(command, beam)) return 0;
  data->SetBeamDirty(1);
  data->SetPositionDirty(1);
  m_dirtyRect.AddEvent(beam);
  // Stem lengths depend on the beam, so the stems beneath it are marked along with it.
  ACDirty stems(1);
  stems.AddDirtyType(kClrStemKind);
  stems.ClipNone();
  stems.Apply(beam);
  // The measure is flagged too, in addition to the beam itself.
  if (ECBase* measure = event->GetAncestor(an::kMeasureId, -1))
    if (DCsvBase* measureData = ClrData(measure)) measureData->SetBeamDirty(1);
  return 1;
}

int CAutoNote::DirtySlurParent(CCBase*, ECBase* event) {
  if (!event) return 0;
  // ClrHolder also looks through the chord, so a slur attached to the chord is found from any of
  // its notes.
  auto mark = [this](ECBase* note) {
    ECBase* slur = ClrHolder(note, kClrSlurId);
    DCsvBase* data = slur ? ClrData(slur) : nullptr;
    if (!data) return;
    data->SetPositionDirty(1);
    m_dirtyRect.AddEvent(slur);
  };
  if (event->GetEventId() == an::kNoteId) {
    mark(event);
  } else if (event->GetEventId() == an::kChordId && event->GetChildren()) {
    for (POSITION pos = event->GetChildren()->GetHeadPosition(); pos;) mark(event->GetChildren()->GetNext(pos));
  }
  return 1;
}

int CAutoNote::DirtyTieParent(CCBase* command, ECBase* note) {
  if (!command || !note || !command->GetDiscardList() || note->GetEventId() != an::kNoteId) return 0;
  CTie tie;
  // Both neighbouring ties are tried independently: a missing or discarded one does not stop the
  // other from being marked. The result is 1 even if the note has no tie.
  for (int direction : {1, 0}) {
    ECTie* t = tie.FindTieParent(static_cast<ECNote*>(note), direction);
    DCsvBase* data = t ? ClrData(t) : nullptr;
    if (!data || ClrDiscarding(command, t)) continue;
    data->SetPositionDirty(1);
    m_dirtyRect.AddEvent(t);
  }
  return 1;
}

int CAutoNote::DirtyChordParent(CCBase* command, ECBase* event) {
  if (!command || !event || !command->GetDiscardList()) return 0;
  ECBase* chord = ClrHolder(event, an::kChordId);
  DCsvBase* data = chord ? ClrData(chord) : nullptr;
  if (!data || ClrDiscarding(command, chord)) return 0;
  data->SetDirty(1);
  ACDirty dirty(2);
  dirty.AddDirtyType(kClrStemKind);
  dirty.AddDirtyType(kClrDataKind);
  dirty.Apply(chord);
  m_dirtyRect.AddEvent(chord);
  return 1;
}

namespace {

// The anchor head points in the range of an envelope, position-dirty.
void ClrDirtyEnvelope(ECBase* envelope, MCTime& start, MCTime& end, ACDirty& dirty) {
  auto* env = dynamic_cast<ECEnvelope*>(envelope);
  if (!env) return;
  CTypedPtrList<MCEventList, ECBase*> points;
  env->GetAnchorHeadPointsInRange(start, end, points);
  // One ACDirty, with its kinds and depth already set by the caller, serves several envelopes and
  // searches, so it is reset before each use.
  dirty.Reset();
  dirty.Apply(&points, 1);
}

// The kinds among a staff's own children (or down to the depth) from start
// to end, both included, position-dirty.
void ClrDirtyInRange(ECBase* staff, MCTime& start, MCTime& end, std::initializer_list<int> ids, int depth,
                     ACDirty& dirty) {
  ACFindTime find(start, end, 0);
  for (int id : ids) find.AddEvtType(id);
  find.SetDepth(depth);
  find.Apply(staff);
  dirty.Reset();
  dirty.Apply(&find.GetEvents(), 1);
}

}  // namespace

void CAutoNote::DirtyAboveAndBelowStaffEvents(ECStaff* staff, MCTime start, MCTime end) {
  if (!m_pConductor) return;
  ACDirty dirty(1);
  dirty.AddDirtyType(kClrPositionKind);
  dirty.SetDepth(0);
  // The conductor staff's tempo envelopes and texts are marked on each call, even when a single
  // staff is given, because they belong to no ordinary staff.
  if (auto* conductorStaff = static_cast<ECBase*>(m_pConductor->GetConductorStaff())) {
    if (CTypedPtrList<MCEventList, ECBase*>* kids = conductorStaff->GetChildren())
      for (POSITION pos = kids->GetHeadPosition(); pos;) {
        ECBase* child = kids->GetNext(pos);
        if (child->GetEventId() == kClrTempoEnvelopeId) ClrDirtyEnvelope(child, start, end, dirty);
      }
    ClrDirtyInRange(conductorStaff, start, end, {kClrTextId}, 1, dirty);
  }
  if (staff) {
    _DirtyAboveAndBelowStaffEvents(staff, start, end);
    return;
  }
  // A null staff means all of them. Tracks count from 1, and a track number without a staff is
  // passed over.
  for (int track = 1; track <= m_pConductor->GetMaxTrackNumber(1); ++track)
    if (ECStaff* s = Staff(track)) _DirtyAboveAndBelowStaffEvents(s, start, end);
}

void CAutoNote::_DirtyAboveAndBelowStaffEvents(ECStaff* staff, MCTime start, MCTime end) {
  auto* base = static_cast<ECBase*>(staff);
  ACDirty dirty(1);
  dirty.AddDirtyType(kClrPositionKind);
  dirty.SetDepth(0);
  if (CTypedPtrList<MCEventList, ECBase*>* kids = base->GetChildren())
    for (POSITION pos = kids->GetHeadPosition(); pos;) {
      ECBase* child = kids->GetNext(pos);
      if (child->GetEventId() == kClrControllerEnvelopeId) ClrDirtyEnvelope(child, start, end, dirty);
    }
  // The transposition envelope hangs on the staff's sequencer data rather than among its children,
  // so the loop above cannot meet it.
  if (auto* sequencer = dynamic_cast<DCsqStaff*>(base->GetData(0, 0)))
    if (ECEnvelope* transposition = sequencer->GetTranspositionEnv(0))
      ClrDirtyEnvelope(transposition, start, end, dirty);
  ClrDirtyInRange(base, start, end, {kClrTextId, kClrPedalId}, 1, dirty);
  // Chord symbols are sought one level deeper than texts and pedals, which are taken from the
  // staff's own children.
  ClrDirtyInRange(base, start, end, {kClrChordSymbolId}, 2, dirty);
}

void CAutoNote::DirtyLyricEvents(ECStaff* staff, MCTime start, MCTime end) {
  if (!m_pConductor) return;
  ACDirty dirty(1);
  dirty.AddDirtyType(kClrPositionKind);
  dirty.SetDepth(0);
  auto one = [&](ECStaff* s) {
    EventList measures;
    // Lyrics are chosen by measure, not by their own time: a measure returned for the range has
    // its lyrics marked even where they lie outside start and end.
    m_pConductor->GetMeasures(static_cast<ECBase*>(s)->GetTrack(), start, end, measures);
    ACFindEvents lyrics;
    lyrics.AddEvtType(kClrLyricId);
    lyrics.Apply(&measures, 1);
    dirty.Reset();
    dirty.Apply(&lyrics.GetEvents(), 1);
  };
  if (staff) {
    one(staff);
    return;
  }
  for (int track = 1; track <= m_pConductor->GetMaxTrackNumber(1); ++track)
    if (ECStaff* s = Staff(track)) one(s);
}

void CAutoNote::DirtyTitleTextEvents(ECStaff* conductorStaff) {
  EventList texts;
  FindTitlePageText(conductorStaff, texts);
  ACDirty dirty(1);
  dirty.AddDirtyType(kClrPositionKind);
  dirty.SetDepth(0);
  dirty.Apply(&texts, 1);
  // Unlike the staff methods above, this also adds the texts to the dirty area. With no conductor
  // the list stays empty and nothing is marked.
  m_dirtyRect.AddEvents(&texts);
}

// The texts of the title page: at time zero exactly, on the conductor or
// its staff.
void CAutoNote::FindTitlePageText(ECStaff*, EventList& texts) {
  if (!m_pConductor) return;
  const MCTime zero(0.0f);
  // Both ends are included in this search mode, so a range from zero to zero still matches texts
  // exactly at zero.
  ACFindTime find(zero, zero, 0);
  find.AddEvtType(kClrTextId);
  find.SetDepth(2);
  find.Apply(static_cast<ECBase*>(m_pConductor));
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
    auto* text = dynamic_cast<ECText*>(find.GetEvents().GetNext(pos));
    if (text && ECText::IsTitlePageText(text->GetTextType())) texts.AddTail(text);
  }
}

void CAutoNote::UnhideAccidentalsInRange(EventList& list, MCTime& start, MCTime& end, unsigned int voice) {
  // The end is included here, so a note starting exactly at end has its accidental shown again
  // too.
  ACFindTime find(start, end, 0);
  find.AddEvtType(an::kNoteId);
  find.Apply(&list, 1);
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
    ECBase* note = find.GetEvents().GetNext(pos);
    if (voice != kClrAllVoices && (unsigned)note->GetVoice() != voice) continue;
    ECBase* accidental = ClrFirstChild(note, kClrAccidentalId);
    DCsvBase* data = accidental ? ClrData(accidental) : nullptr;
    if (!data) continue;
    data->SetHidden(0);
    // Showing it again is not enough: the dirty flag makes sure its notation is worked out anew.
    data->SetDirty(1);
  }
}

void CAutoNote::ClearDottedBarlines(CCBase* command, EventList& measures) {
  if (!command) return;
  for (POSITION pos = measures.GetHeadPosition(); pos;) {
    CTypedPtrList<MCEventList, ECBase*>* kids = measures.GetNext(pos)->GetChildren();
    if (!kids) continue;
    for (POSITION k = kids->GetHeadPosition(); k;) {
      // GetNext has moved the position on before the barline is discarded. Children that are not
      // barlines give null and are skipped.
      auto* barline = dynamic_cast<ECBarline*>(kids->GetNext(k));
      if (barline && barline->GetBarlinePos() == kClrDottedBarline) command->Discard(barline);
    }
  }
}
