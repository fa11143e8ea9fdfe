/*
 * Walks chains of tied notes, where a tie event holds notes as children and starts at the time of
 * the earlier one. FindOther picks the earlier or later entry of a list by time. FindTieParent and
 * FindNoteChild use it to step from a note to its tie and from the tie to the note at its other
 * end. The head, tail, partner and range queries repeat those steps until a link is missing or a
 * note comes up twice. The list queries collect into this object and return it, so a result
 * changes with the next query on the same object.
 */
#include "grafton/CTie.h"

#include <unordered_set>

#include "grafton/DCsvNotate.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"

namespace {

enum : int { kNoteId = 37, kGraceNoteId = 27, kStaffId = 55, kTieId = 60 };
enum : int { kForward = 0, kBackward = 1 };
// Notation lengths count 256 ticks to the quarter.
enum : LONG { kNotationPPQ = 256 };

bool IsNote(ECBase* e) { return e && (e->GetEventId() == kNoteId || e->GetEventId() == kGraceNoteId); }

// Gives an event without a time the null time, so comparisons need no null check on the time; the
// event itself must not be null.
const MCTime& TimeOf(ECBase* e) {
  const MCTime* t = e->GetTime();
  return t ? *t : MCTime::TimeNull();
}

ECNote* AsNote(ECBase* e) { return IsNote(e) ? static_cast<ECNote*>(e) : nullptr; }

}  // namespace

CTie::CTie() : CTypedPtrList<MCEventList, ECBase*>(10) {}
CTie::~CTie() = default;

// Compares just the head and tail of the list. A lone entry counts as forward if it shares the
// time of from and as backward if it doesn't, because a tie starting at a note has that note's
// time. A tie with one child has no other end and gives null, as do two entries at the same time.
ECBase* CTie::FindOther(ECBase* from, CTypedPtrList<MCEventList, ECBase*>& list, int direction) {
  const INT_PTR n = list.GetCount();
  if (n == 0 || (n == 1 && from->GetEventId() == kTieId)) return nullptr;
  if (n == 1) {
    ECBase* only = list.GetHead();
    const bool same = TimeOf(only) == TimeOf(from);
    if (direction == kBackward) return same ? nullptr : only;
    return same ? only : nullptr;
  }
  ECBase* first = list.GetHead();
  ECBase* last = list.GetTail();
  if (TimeOf(first) == TimeOf(last)) return nullptr;
  const bool firstEarlier = TimeOf(first) < TimeOf(last);
  if (direction == kBackward) return firstEarlier ? first : last;
  return firstEarlier ? last : first;
}

ECTie* CTie::FindTieParent(ECNote* note, int end) {
  if (!note) return nullptr;
  ACFindEvents find(1);
  find.BorrowEvents();  // read while the tree stays as it is
  find.SetReverse(1);
  find.SetDepth(1);
  find.ClipNone();
  find.AddEvtType(kTieId);
  find.Apply(note);
  ECBase* tie = FindOther(note, find.GetEvents(), end);
  if (!tie) return nullptr;
  // FindOther accepts a lone tie backward as soon as its time differs, so a tie that starts later
  // must be ruled out here.
  if (end == kBackward && TimeOf(tie) >= TimeOf(note)) return nullptr;
  return static_cast<ECTie*>(tie);
}

ECNote* CTie::FindNoteChild(ECTie* tie, int earlier) {
  CTypedPtrList<MCEventList, ECBase*>* children = tie ? tie->GetChildren() : nullptr;
  if (!children) return nullptr;
  return AsNote(FindOther(tie, *children, earlier));
}

ECNote* CTie::GetNext(ECNote* note, int backward) {
  ECTie* tie = FindTieParent(note, backward);
  ECNote* next = tie ? FindNoteChild(tie, backward) : nullptr;
  return next == note ? nullptr : next;
}

ECNote* CTie::GetTailOfTie(ECNote* note) {
  if (!note) return nullptr;
  // Notes already visited end the walk, so a circular chain cannot loop forever.
  std::unordered_set<ECNote*> met{note};
  ECNote* at = note;
  for (ECNote* next = GetNext(at, kForward); next && met.insert(next).second; next = GetNext(at, kForward)) at = next;
  return at;
}

ECNote* CTie::GetHeadOfTie(ECNote* note) {
  if (!note) return nullptr;
  ECTie* tie = FindTieParent(note, kBackward);
  if (!tie || TimeOf(note) <= TimeOf(tie)) return note;
  std::unordered_set<ECNote*> met{note};
  ECNote* at = note;
  for (;;) {
    ECNote* prev = FindNoteChild(tie, kBackward);
    // A link counts if the earlier note starts exactly with its tie; otherwise the walk ends at
    // the last note reached.
    if (!prev || TimeOf(prev) != TimeOf(tie) || !met.insert(prev).second) return at;
    at = prev;
    tie = FindTieParent(at, kBackward);
    if (!tie || TimeOf(at) <= TimeOf(tie)) return at;
  }
}

// Returns null if the tie has no note at its own start. Unlike the overload for notes, an earlier
// note that doesn't start with its tie is still returned as the head, and the walk stops there.
ECNote* CTie::GetHeadOfTie(ECTie* tie) {
  ECNote* at = tie ? FindNoteChild(tie, kBackward) : nullptr;
  if (!at || TimeOf(at) != TimeOf(tie)) return nullptr;
  std::unordered_set<ECNote*> met{at};
  for (;;) {
    ECTie* back = FindTieParent(at, kBackward);
    if (!back || TimeOf(at) <= TimeOf(back)) return at;
    ECNote* prev = FindNoteChild(back, kBackward);
    if (!prev || !met.insert(prev).second) return at;
    at = prev;
    if (TimeOf(at) != TimeOf(back)) return at;
  }
}

// Clears this list, then follows the chain forward from its head. The head itself is not added:
// for A tied to B tied to C the result is B, C, or tie, B, tie, C when withTies is 1.
CTypedPtrList<MCEventList, ECBase*>* CTie::GetTiePartners(ECNote* note, int withTies) {
  RemoveAll();
  ECNote* head = GetHeadOfTie(note);
  if (!head) return this;
  std::unordered_set<ECBase*> met{head};
  for (ECTie* tie = FindTieParent(head, kForward); tie;) {
    CTypedPtrList<MCEventList, ECBase*>* children = tie->GetChildren();
    if (!children || children->GetCount() < 2) return this;  // as collected so far
    if (withTies == 1) AddTail(tie);
    ECNote* next = FindNoteChild(tie, kForward);
    if (!next || !met.insert(next).second) break;
    AddTail(next);
    tie = FindTieParent(next, kForward);
  }
  RemoveDuplicates();
  return this;
}

// Collects the ties found on the measure's staff between the measure's start and that start plus
// the meter's length. On a return of 0 both ties and end are left as they were.
int CTie::FindMeasureTies(ECMeasure* measure, ECMeter* meter, CTypedPtrList<MCEventList, ECBase*>& ties, MCTime& end) {
  ECBase* staff = measure ? measure->GetAncestor(kStaffId, -1) : nullptr;
  if (!staff || !meter) return 0;
  const MCTime start = TimeOf(measure);
  MCTime length;
  length.SetTicks((LONG)meter->GetTicksPerMeasure((unsigned short)MCTime::GlobalPPQ), MCTime::GlobalPPQ);
  end = start + length;
  ACFindTime find(start, end, 0);
  find.AddEvtType(kTieId);
  find.Apply(staff);
  // The entries are appended to the caller's list because find and its own list go away on return.
  ties.AddTail(&find.GetEvents());
  return 1;
}

// Adds to what this list already holds, unlike GetTiePartners. Several ties of one chain lead to
// the same head, which RemoveDuplicates folds into one entry.
CTypedPtrList<MCEventList, ECBase*>* CTie::GetTies(ECMeasure* measure, ECMeter* meter) {
  CTypedPtrList<MCEventList, ECBase*> ties;
  MCTime end;
  if (!FindMeasureTies(measure, meter, ties, end)) return this;
  for (POSITION pos = ties.GetHeadPosition(); pos;)
    if (ECNote* head = GetHeadOfTie(static_cast<ECTie*>(ties.GetNext(pos)))) AddTail(head);
  RemoveDuplicates();
  return this;
}

CTypedPtrList<MCEventList, ECBase*>* CTie::GetTiesOverBarline(ECMeasure* measure, ECMeter* meter) {
  CTypedPtrList<MCEventList, ECBase*> ties;
  MCTime end;
  if (!FindMeasureTies(measure, meter, ties, end)) return this;
  for (POSITION pos = ties.GetHeadPosition(); pos;) {
    ECBase* tie = ties.GetNext(pos);
    CTypedPtrList<MCEventList, ECBase*>* notes = tie->GetChildren();
    // Relies on the children being in time order. A second note exactly on the barline has time
    // equal to end and counts as over it.
    if (notes && !notes->IsEmpty() && TimeOf(notes->GetHead()) < end && TimeOf(notes->GetTail()) >= end) AddTail(tie);
  }
  RemoveDuplicates();
  return this;
}

// Leaves start and end untouched for a null note. The range runs to the end of the last note, so
// the tail's length is added to its start time.
void CTie::GetTieRange(ECNote* note, MCTime& start, MCTime& end) {
  ECNote* head = GetHeadOfTie(note);
  ECNote* tail = GetTailOfTie(note);
  if (!head || !tail) return;
  start = TimeOf(head);
  MCTime length;
  if (auto* data = dynamic_cast<DCsvNotate*>(tail->GetData(2, 0)))
    length.SetTicks(data->GetTickDuration(1), kNotationPPQ);
  else
    length = ECNote::ScaleDuration(tail->GetDuration(), 1);  // not notated yet
  end = TimeOf(tail) + length;
}
