/*
 * Readies the score for commands that add, remove or edit symbols around notes. The Prepare
 * methods find the element's staff, measure and time span, mark display data dirty, and leave
 * spans in m_notateInfo and areas in m_dirtyRect for the notation that follows. Changes to the
 * music itself travel as small commands that can build their own inverse: ApplyInside runs them at
 * once, while the pitch step of an added accidental is queued in m_pPreparingBatch ahead of its
 * command. SyIsReplay decides whether such a command may run, and the marking goes on either way.
 * Most work starts from m_pConductor, which supplies staves, measures and meters.
 */
#include <utility>
#include <vector>

#include "AutonoteIds.h"
#include "grafton/ACPosition.h"
#include "grafton/ACUpdateRuler.h"
#include "grafton/ACsvBase.h"
#include "grafton/CAutoNote.h"
#include "grafton/DCsvAccidental.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvBeam.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvGraceNote.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvLyric.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvStaff.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCBase.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/spine/ECPerformance.h"
#include "sequencer/DCsqData.h"

// Preparing grace notes, rests, accidentals, note marks, tuplets, lyrics,
// texts, envelope points and flow-control marks.
//
// What these preparations change in the music itself (a grace note's slur,
// grace notes moved, a note's sounding pitch, an accidental replaced, a
// verse label) goes through small commands applied inside the batch, so the
// undo step holds them. Undo and redo replay the step's own commands, so a
// preparation run by a replay leaves the music alone and only marks what to
// notate again.

namespace an = autonote;

namespace {

// Event ids compared with GetEventId or handed to ACFindEvents here, used next to those of
// AutonoteIds.h.
enum : int {
  kSyAccidentalId = 1,
  kSyBeamId = 7,
  kSyLyricId = 30,
  kSySlurId = 54,
};

// Dirty kinds of ACDirty.
enum : int {
  kSyTimeKind = 0,
  kSyStemKind = 2,
  kSyBeamKind = 3,
  kSyValueKind = 4,
  kSySpellingKind = 5,
  kSyFrameKind = 8,
  kSyPositionKind = 9,
};

// A reminder accidental turns the note's accidental into its bracketed form.
const BYTE kReminderType = 12;

// How far earlier grace notes move when a later one goes: 16 of 256 ticks.
const float kGraceShift = 16.0f / 256.0f;

// A command of the preparations: it reaches no preparation itself (the
// dispatch knows no such id) and is undone by its inverse, applied the same
// way, so that the pipeline's handlers see both.
class CCSyPreparedBase : public CCBase {
 public:
  int GetCommandId() override { return 15; }
  // Builds a new inverse on every call and applies it to the target this command had, with the
  // same synchronous setting. The reference is held across Apply so that the inverse is still
  // there when Apply returns. A null inverse makes the undo do nothing.
  void Undo() override {
    CCSyPreparedBase* inverse = MakeInverse();
    if (!inverse) return;
    inverse->SetSynchronous(IsSynchronous());
    inverse->Ref();
    inverse->Apply(m_pTarget);
    inverse->Unref(1);
  }

 protected:
  // Returns the command as constructed, without an extra reference: Undo takes one and drops it.
  // The inverse must carry its own entries, since it is built from this command's lists and then
  // runs by itself.
  virtual CCSyPreparedBase* MakeInverse() = 0;
};

// Gives notes' engine data other MIDI keys, so that playback follows at
// once. Undone by the same command with the keys swapped. (A data edit of the
// engine data would have the notation re-spell the measure in the middle of
// the preparation, before the other accidentals of the command are read.)
class CCSyNotePitch : public CCSyPreparedBase {
 public:
  // Gives back the references taken in Add. They keep the notes alive for as long as this command
  // may still be undone or redone, even if the score has let go of them.
  ~CCSyNotePitch() override {
    for (Entry& e : m_entries) e.note->Unref(1);
  }
  // Process writes just the new key; the old one is stored for MakeInverse, which swaps the two.
  // An entry of 60 to 61 comes back as 61 to 60.
  void Add(ECBase* note, int from, int to) {
    note->Ref();
    m_entries.push_back({note, from, to});
  }
  // Sets keys as absolute values, not as steps up or down, so running it twice gives the same
  // result. A note without DCsqNote data is passed over.
  int Process() override {
    CCBase::Process();
    for (Entry& e : m_entries)
      if (auto* data = dynamic_cast<DCsqNote*>(e.note->GetData(0, 0))) data->ChangeMidiPitch(e.to);
    return 1;
  }
  // Lets PrepareNotePitch reach the notes while the entries with their keys stay private.
  template <class F>
  void ForEachNote(F f) {
    for (Entry& e : m_entries) f(e.note);
  }

 protected:
  CCSyPreparedBase* MakeInverse() override {
    auto* inverse = new CCSyNotePitch;
    for (Entry& e : m_entries) inverse->Add(e.note, e.to, e.from);
    return inverse;
  }

 private:
  struct Entry {
    ECBase* note;
    int from;
    int to;
  };
  std::vector<Entry> m_entries;
};

// Sets the times of elements.
class CCSyEventTimes : public CCSyPreparedBase {
 public:
  ~CCSyEventTimes() override {
    for (Entry& e : m_entries) e.event->Unref(1);
  }
  // Both times are stored by value. PrepareRemoveGraceNote passes the element's own live time as
  // the old one, and Process then changes that time, so a kept pointer would lose the value the
  // undo needs.
  void Add(ECBase* event, const MCTime& from, const MCTime& to) {
    event->Ref();
    m_entries.push_back({event, from, to});
  }
  int Process() override {
    CCBase::Process();
    for (Entry& e : m_entries) e.event->SetTime(&e.to);
    return 1;
  }

 protected:
  CCSyPreparedBase* MakeInverse() override {
    auto* inverse = new CCSyEventTimes;
    for (Entry& e : m_entries) inverse->Add(e.event, e.to, e.from);
    return inverse;
  }

 private:
  struct Entry {
    ECBase* event;
    MCTime from;
    MCTime to;
  };
  std::vector<Entry> m_entries;
};

// Makes (or cuts) parent-child links in the order given. Cutting goes in the
// same order, so a group loses its children while it still stands in its
// staff (a slur out of every parent would hold them); the places of the
// links are noted first (a slur left with one child lets go of the rest) and
// the undo puts each link back in its place in both lists.
class CCSyEventLinks : public CCSyPreparedBase {
 public:
  // With 1 the command makes the links, with 0 it cuts them; MakeInverse flips the flag.
  explicit CCSyEventLinks(int link = 1) : m_bLink(link) {}
  ~CCSyEventLinks() override {
    for (Link& l : m_links) {
      l.parent->Unref(1);
      l.child->Unref(1);
    }
  }
  // An index of -1 means that no place is known, and the link then stays where AddChild put it.
  // References are taken on both ends, because a cut may remove the last other holder of a parent
  // or a child.
  void Add(ECBase* parent, ECBase* child, int childIndex = -1, int parentIndex = -1) {
    parent->Ref();
    child->Ref();
    m_links.push_back({parent, child, childIndex, parentIndex});
  }
  int Process() override {
    CCBase::Process();
    // The order of the pairs matters, since each place is restored against the list as the earlier
    // links have left it. MoveTo runs just for pairs that AddChild reports as linked, once in the
    // parent's child list and once in the child's parent list.
    if (m_bLink) {
      for (Link& l : m_links)
        if (l.parent->AddChild(l.child, 1)) {
          MoveTo(l.parent->GetChildren(), l.child, l.childIndex);
          MoveTo(&l.child->GetParents(), l.parent, l.parentIndex);
        }
      return 1;
    }
    // The places are read in a pass of their own, before anything is cut. For children A, B, C
    // this gives 0, 1, 2, and relinking in that order restores A, B, C. Read during the cutting
    // they would be 0, 0, 0, and the undo would build C, B, A.
    for (Link& l : m_links) {
      l.childIndex = IndexOf(l.parent->GetChildren(), l.child);
      l.parentIndex = IndexOf(&l.child->GetParents(), l.parent);
    }
    for (Link& l : m_links) l.parent->RemoveChild(l.child, 0);
    return 1;
  }

 protected:
  // The inverse of a cut carries the places that Process noted, so it must be made after the cut
  // has run; before that they are still -1. The inverse of a link passes -1, as the cut notes the
  // places itself when it is processed.
  CCSyPreparedBase* MakeInverse() override {
    auto* inverse = new CCSyEventLinks(!m_bLink);
    for (Link& l : m_links) inverse->Add(l.parent, l.child, m_bLink ? -1 : l.childIndex, m_bLink ? -1 : l.parentIndex);
    return inverse;
  }

 private:
  struct Link {
    ECBase* parent;
    ECBase* child;
    int childIndex;
    int parentIndex;
  };
  // Zero-based place of the first match, or -1 for a null list or an absent element. MoveTo reads
  // that same -1 as "leave it where it is".
  static int IndexOf(CTypedPtrList<MCEventList, ECBase*>* list, ECBase* e) {
    int i = 0;
    if (list)
      for (POSITION pos = list->GetHeadPosition(); pos; ++i)
        if (list->GetNext(pos) == e) return i;
    return -1;
  }
  // The index is the final place, counted after the element has been taken out. With A, B, X and
  // index 1, the list shrinks to A, B and X goes before B, giving A, X, B. An index at or beyond
  // the shortened count appends, so index 2 here puts X back at the end.
  static void MoveTo(CTypedPtrList<MCEventList, ECBase*>* list, ECBase* e, int index) {
    if (!list || index < 0) return;
    POSITION at = list->Find(e);
    if (!at) return;
    list->RemoveAt(at);
    POSITION before = index < list->GetCount() ? list->FindIndex(index) : nullptr;
    if (before)
      list->InsertBefore(before, e);
    else
      list->AddTail(e);
  }

  int m_bLink;
  std::vector<Link> m_links;
};

// Takes a group (a slur) out of the tree: its children first, while it still
// stands in its staff, then its own parents. Undone by linking the same way.
CCSyEventLinks* SyNewUnlinkGroup(ECBase* group) {
  auto* links = new CCSyEventLinks(0);
  // Add merely records pairs, so the live lists can be walked here; nothing is cut until the
  // command is processed. The children must be recorded before the parents, because Process cuts
  // in the order of recording.
  if (CTypedPtrList<MCEventList, ECBase*>* children = group->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) links->Add(group, children->GetNext(pos));
  for (POSITION pos = group->GetParents().GetHeadPosition(); pos;) links->Add(group->GetParents().GetNext(pos), group);
  return links;
}

// Whether the command replays an undo step: a redo applies a command that
// was processed before; an undo applies the inverse an add or removal made,
// whose items carry the places of the links.
int SyIsReplay(CCBase* command) {
  // One item with a trace of earlier processing is enough to call the whole command a replay. For
  // an add that trace is a link already made or a stored place, where 0 counts as a place and -1
  // does not.
  if (auto* add = dynamic_cast<CCAdd*>(command)) {
    MCPtrList& items = add->GetAddList();
    for (POSITION pos = items.GetHeadPosition(); pos;) {
      auto* item = static_cast<CCAddItem*>(items.GetNext(pos));
      if (item && (item->IsLinked() || item->GetChildIndex() >= 0 || item->GetParentIndex() >= 0)) return 1;
    }
  } else if (auto* remove = dynamic_cast<CCRemove*>(command)) {
    MCPtrList& items = remove->GetRemoveList();
    for (POSITION pos = items.GetHeadPosition(); pos;) {
      auto* item = static_cast<CCRemoveItem*>(items.GetNext(pos));
      if (item && (item->IsLinkOnly() || !item->GetLinks().empty())) return 1;
    }
  }
  // Reached by an add or removal that shows no trace of earlier processing, and by every other
  // kind of command.
  return 0;
}

// An element the command was to add stays out: an add command releases its
// discards before it links, so its items lose their parents instead.
void SyDropAddition(CCBase* command, ECBase* event) {
  auto* add = dynamic_cast<CCAdd*>(command);
  if (!add) {
    command->Discard(event);
    return;
  }
  // The items stay in the list and lose just their parent, so the walk is not disturbed. It runs
  // to the end because the element may be listed under more than one parent.
  MCPtrList& items = add->GetAddList();
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCAddItem*>(items.GetNext(pos));
    if (item && item->GetChild() == event) item->SetParent(nullptr);
  }
}

// Null both for a null element and for data that is not a DCsvBase, so a caller needs a single
// test.
DCsvBase* SySvData(ECBase* e) { return e ? dynamic_cast<DCsvBase*>(e->GetData(2, 0)) : nullptr; }

ECBase* SyFirstParent(ECBase* e) { return e && !e->GetParents().IsEmpty() ? e->GetParents().GetHead() : nullptr; }

// The first direct parent of one of two kinds.
ECBase* SyParentOfKind(ECBase* e, int id, int other = -1) {
  if (!e) return nullptr;
  // Looks one level up and no further, unlike GetAncestor. When several parents match, the first
  // in the list wins.
  CTypedPtrList<MCEventList, ECBase*>& parents = e->GetParents();
  for (POSITION pos = parents.GetHeadPosition(); pos;) {
    ECBase* p = parents.GetNext(pos);
    if (p && (p->GetEventId() == id || p->GetEventId() == other)) return p;
  }
  return nullptr;
}

// The first child of a kind other than the one given.
ECBase* SyChildOfKind(ECBase* e, int id, ECBase* except) {
  // The exception lets a caller ask for an element that was there before, even if the new one is
  // already linked. PrepareAddAccidental uses it to find the accidental being replaced.
  CTypedPtrList<MCEventList, ECBase*>* children = e ? e->GetChildren() : nullptr;
  if (!children) return nullptr;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* c = children->GetNext(pos);
    if (c && c != except && c->GetEventId() == id) return c;
  }
  return nullptr;
}

// An element without a child list counts as 0. The element itself must not be null.
int SyCountChildren(ECBase* e) {
  CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren();
  return children ? (int)children->GetCount() : 0;
}

// The alteration an accidental type asks for; 0 with ok 0 for the types that
// change no pitch.
int SyTargetAlteration(int type, int& ok) {
  // Types 5 to 9 repeat the alterations of 0 to 4, hence the remainder: type 8 gives 8 % 5 = 3,
  // which is -2. Types 4 and 9 give a real alteration of 0, so callers must look at ok to tell
  // them from a type that has none.
  static const int kTarget[] = {1, -1, 2, -2, 0};
  ok = type >= 0 && type <= 9;
  return ok ? kTarget[type % 5] : 0;
}

// The bracketed form of an accidental type; 10 to 12 stay.
BYTE SyCourtesyType(BYTE type) { return type <= 4 ? (BYTE)(type + 5) : type; }

MCTime SyQuarters(float q) { return MCTime(q); }

}  // namespace

// Takes charge of the inner command. Ref and Unref surround the whole body, so a caller hands over
// a new command and needs no cleanup, even where it is not applied because there is no performance
// or the outer command is a replay.
void CAutoNote::ApplyInside(CCBase* outer, CCBase* inner) {
  if (!inner) return;
  inner->Ref();
  if (m_pPerformance && !SyIsReplay(outer)) {
    inner->SetSynchronous(1);
    inner->Apply(m_pPerformance);
  }
  inner->Unref(1);
}

// Queues the inner command at the end of the batch, to run after what is already there, instead of
// at once. Without a batch or a performance, or on a replay, ApplyInside decides, and it also lets
// go of a command that may not run.
void CAutoNote::ApplyAfter(CCBase* outer, CCBase* inner) {
  if (!inner) return;
  if (!m_pPreparingBatch || !m_pPerformance || SyIsReplay(outer)) {
    ApplyInside(outer, inner);
    return;
  }
  // This has to be settled before the command joins the batch: no Apply call with the performance
  // is made here, so InitCommand is what hands it over.
  inner->SetSynchronous(1);
  MCCommandMgr::InitCommand(inner, m_pPerformance);
  m_pPreparingBatch->AddTail(inner);
}

// ---------------------------------------------------------------------------
// Envelope points and flow control.

int CAutoNote::PrepareAddEnvelopePoint(CCBase* command) {
  auto* add = dynamic_cast<CCAdd*>(command);
  if (!add) return 1;
  ACCreateData create;
  create.SetStaffParent(m_pConductor);
  create.SetResolution(GetResolution());
  create.CreateAll(1);
  EventList added;
  add->GetAddEvents(added);
  for (POSITION pos = added.GetHeadPosition(); pos;) {
    auto* point = dynamic_cast<ECEnvPoint*>(added.GetNext(pos));
    // Points that are not the head of an anchor get neither display data nor a dirty area here.
    if (!point || !point->IsAnchorHead()) continue;
    // One ACCreateData serves all the points, with a Reset after each use.
    create.Apply(point);
    create.Reset();
    m_dirtyRect.AddEvent(point);
  }
  return 1;
}

// Types other than 0 and 1 leave m_notateInfo untouched. For those two the time span is one
// quarter from the mark, while the measure span covers the whole measure found for it.
int CAutoNote::PrepareFlowControl(CCBase*, ECBase* mark, ECBase*) {
  auto* flow = dynamic_cast<ECFlowControl*>(mark);
  if (!flow || !m_pConductor || !flow->GetTime()) return 1;
  const int type = flow->GetFlowControlType();
  if (type != 0 && type != 1) return 1;
  MCTime start = *flow->GetTime();
  MCTime end = start + SyQuarters(1.0f);
  // If no measure is found at the mark's time, one is taken by number from the count before that
  // time: 5 gives measure 4, while 0, 1 and 2 all give measure 1, so the number never falls below
  // 1.
  ECBase* measure = m_pConductor->GetMeasure(0, start, 0, 1);
  if (!measure) {
    const int before = m_pConductor->GetMeasureNumberBeforeTime(start);
    measure = m_pConductor->GetMeasure(0, before < 2 ? 1 : before - 1);
  }
  if (!measure) return 1;
  MCTime measureStart, measureEnd;
  GetRangeForMeasures(measure, measureStart, measureEnd);
  // Type 1 also pulls the start of the measure span back to an earlier measure, again not below
  // number 1. The time span and the end of the measure span stay as they are.
  if (type == 1) {
    const int before = m_pConductor->GetMeasureNumberBeforeTime(measureStart);
    if (ECBase* earlier = m_pConductor->GetMeasure(0, before < 1 ? 1 : before)) measureStart = *earlier->GetTime();
  }
  m_notateInfo.SetTimeStart(start);
  m_notateInfo.SetTimeEnd(end);
  m_notateInfo.SetMeasureStart(measureStart);
  m_notateInfo.SetMeasureEnd(measureEnd);
  m_notateInfo.SetRange(16);
  m_notateInfo.SetPaginateStyle(1);
  m_notateInfo.SetPaginateRange(15);
  return 1;
}

// ---------------------------------------------------------------------------
// Grace notes.

int CAutoNote::PrepareAddGraceNote(CCBase* command, ECBase* grace, ECBase* note) {
  // Set ahead of the checks, so the multivoice settings hold even when the method returns 0 right
  // after them.
  m_multivoice.SetGuessVoice(0);
  m_multivoice.SetSplit(255);
  // A grace note hangs on its note; the other links of a replayed step (its
  // slur) come back with the step.
  if (!grace || !note || note->GetEventId() != an::kNoteId || !grace->GetTime() || !m_pConductor) return 0;
  ECBase* measure = note->GetAncestor(an::kMeasureId, -1);
  if (!measure) return 0;
  const int track = grace->GetTrack();
  MCTime start, end;
  // GetNoteRange is called for the end. The start is then moved to the grace note's own time, so
  // the span runs from the grace note to the end of its main note.
  GetNoteRange(static_cast<ECNote*>(note), start, end);
  start = *grace->GetTime();
  MCTime measureStart, measureEnd;
  GetRangeForMeasures(measure, measureStart, measureEnd);
  // The accidental under the grace note and the grace note itself are both marked as spelled by
  // the user; the accidental also learns that it belongs to a grace note.
  if (ECBase* accidental = SyChildOfKind(grace, kSyAccidentalId, nullptr))
    if (auto* data = dynamic_cast<DCsvAccidental*>(accidental->GetData(2, 0))) {
      data->SetUserSpelled(1);
      data->SetGrace(1);
    }
  if (auto* data = dynamic_cast<DCsvNote*>(grace->GetData(2, 0))) data->SetUserSpelled(1);
  AddRectsToDirtyList(measure, 0);
  DirtyMeasuresForNotation(measure);
  if (DCsvBase* data = SySvData(measure)) data->SetStemDirty(1);
  m_notateInfo.SetNotateRange(6);
  m_notateInfo.AddTrack(track, start, end, measureStart, measureEnd);
  m_notateInfo.SetRange(16);
  m_notateInfo.SetPaginateStyle(1);
  m_notateInfo.SetPaginateRange(15);
  m_dirtyRect.AddEvent(note);

  // A note that already has another grace note never gets a second slur here: both ways out of
  // this branch return. Below it, the grace note is the first one on its note.
  if (ECBase* earlier = SyChildOfKind(note, an::kGraceNoteId, grace)) {
    // The slur of the earlier grace notes takes this one too.
    ECBase* slur = SyParentOfKind(earlier, kSySlurId);
    if (!slur) return 0;
    auto* links = new CCSyEventLinks;
    links->Add(slur, grace);
    ApplyInside(command, links);
    m_dirtyRect.AddEvent(slur);
    return 1;
  }
  // By now the dirty marks are set, which a replay needs as well. What follows builds a new slur,
  // and a replayed step already has one among its own commands.
  if (SyIsReplay(command)) return 1;
  // The staff becomes the slur's parent. It is looked up by the note's track first and by walking
  // up from the note second; with neither, no slur is made.
  ECBase* staff = Staff(note->GetTrack());
  if (!staff) staff = note->GetAncestor(an::kStaffId, -1);
  if (!staff) return 1;
  // A slur left with the note alone goes.
  ECBase* holder = SyFirstParent(note);
  if (holder && holder->GetEventId() == kSySlurId && SyCountChildren(holder) < 2)
    ApplyInside(command, SyNewUnlinkGroup(holder));
  auto* slur = new ECSlur;
  // This reference keeps the new slur alive until the Unref at the end. While the link command
  // exists it holds references of its own.
  slur->Ref();
  slur->GetData(2, 1);
  slur->SetTime(grace->GetTime());
  if (MCVoiceTrack* word = note->GetVoiceTrack()) slur->SetVoiceTrack(word);
  // The staff comes last, so the slur already has both its notes when it enters the staff. The
  // undo cuts in the same order, so the notes come off while the slur still stands in its staff.
  auto* links = new CCSyEventLinks;
  links->Add(slur, grace);
  links->Add(slur, note);
  links->Add(staff, slur);
  ApplyInside(command, links);
  m_dirtyRect.AddEvent(slur);
  slur->Unref(1);
  return 1;
}

// The parent passed in is used if it is a note; otherwise the main note is found by walking up
// from the grace note. Range, dirty marks and ruler all work from that main note.
int CAutoNote::PrepareRemoveGraceNote(CCBase* command, ECBase* grace, ECBase* note) {
  if (!grace || !m_pConductor) return 0;
  if (!note || note->GetEventId() != an::kNoteId) note = grace->GetAncestor(an::kNoteId, -1);
  if (!note) return 0;
  const unsigned int voice = (unsigned int)grace->GetVoice();
  const int track = grace->GetTrack();
  m_multivoice.SetGuessVoice(0);
  m_multivoice.SetSplit(255);

  ACFindEvents find(1);
  find.AddEvtType(an::kGraceNoteId);
  find.SetDepth(1);
  find.Apply(note);
  EventList graces;
  // A copy, because the loop at the end takes entries out of the list one by one.
  graces.AddTail(&find.GetEvents());
  MCTime start, end;
  GetNoteRange(static_cast<ECNote*>(note), start, end);
  // The span starts at the first grace note if that one has a time, and otherwise at the start of
  // the note's own range.
  if (!graces.IsEmpty() && graces.GetHead()->GetTime()) start = *graces.GetHead()->GetTime();
  EventList measures;
  m_pConductor->GetMeasures(track, start, end, measures);
  MCTime measureStart = start, measureEnd = end;
  GetRangeForMeasures(measures, measureStart, measureEnd);

  // The whole beam is discarded, not just this grace note's part in it. The overrides of its
  // children are cleared first, while the beam still has them.
  if (ECBase* beam = SyParentOfKind(grace, kSyBeamId)) {
    // The notation beams grace notes again when the step is undone.
    if (auto* data = dynamic_cast<DCsvBeam*>(beam->GetData(2, 0))) data->ClearChildOverrides();
    command->Discard(beam);
  }
  EventList one;
  one.AddTail(note);
  DirtyStemsInRange(one, start, measureEnd, voice);
  DirtySpellingInRange(one, start, measureEnd, voice);
  AddRectsToDirtyList(measures, 0);
  DirtyMeasuresForNotation(measures);
  ACUpdateRuler ruler;
  ruler.SetRemove(1);
  ruler.SetStaffParent(m_pConductor);
  ruler.Apply(note);
  m_dirtyRect.AddEvent(note);
  m_notateInfo.SetNotateRange(6);
  m_notateInfo.AddTrack(track, start, end, measureStart, measureEnd);
  m_notateInfo.SetRange(16);
  m_notateInfo.SetPaginateStyle(1);
  m_notateInfo.SetPaginateRange(15);

  // With grace notes A, B, C and B removed, the walk flags C, then B, and stops; A is left in the
  // list and is the one that moves. With A removed, all three are flagged and nothing moves. A
  // note with a single grace note needs none of this.
  if (graces.GetCount() > 1) {
    // From the last grace note back to the one removed; the ones before it
    // move later to close the gap.
    while (!graces.IsEmpty()) {
      ECBase* visited = graces.GetTail();
      graces.RemoveAt(graces.GetTailPosition());
      if (auto* data = dynamic_cast<DCsvNotate*>(visited->GetData(2, 0))) data->SetFlag(1);
      if (visited != grace) continue;
      if (!graces.IsEmpty()) {
        // The remaining grace notes move together in one command, so one undo brings them all
        // back. The shift is 16 / 256 = 0.0625: a grace note at 3.75 goes to 3.8125.
        auto* times = new CCSyEventTimes;
        for (POSITION pos = graces.GetHeadPosition(); pos;) {
          ECBase* earlier = graces.GetNext(pos);
          if (MCTime* t = earlier->GetTime()) times->Add(earlier, *t, *t + SyQuarters(kGraceShift));
        }
        ApplyInside(command, times);
      }
      break;
    }
  }
  return 1;
}

// The checks for ordinary note data run first and for any view; the rest is for view code 2. Live
// data still holds the old values here, so comparing it with the changed copy shows what the edit
// does.
int CAutoNote::PrepareEditGraceNoteData(CCBase* command, CCEditDataItem* item, DCBase* live, DCBase* changed) {
  PrepareEditNoteData(command, item, live, changed);
  if (!item || item->GetViewCode() != 2) return 1;
  auto* before = dynamic_cast<DCsvGraceNote*>(live);
  auto* after = dynamic_cast<DCsvGraceNote*>(changed);
  ECBase* grace = before ? before->GetOwner() : nullptr;
  if (!before || !after || !grace) return 1;
  // Switching the slur on builds one just when the grace note is in none yet, with the links
  // ordered as in PrepareAddGraceNote. Switching it off takes out the whole group, so other notes
  // on the same slur lose it too.
  if (before->GetSlur() != after->GetSlur()) {
    m_dirtyRect.AddEvent(grace);
    if (after->GetSlur()) {
      ECBase* note = grace->GetAncestor(an::kNoteId, -1);
      if (!note) return 0;
      ECBase* staff = Staff(note->GetTrack());
      if (!staff) staff = note->GetAncestor(an::kStaffId, -1);
      if (staff && !SyParentOfKind(grace, kSySlurId)) {
        auto* slur = new ECSlur;
        slur->Ref();
        slur->GetData(2, 1);
        slur->SetTime(grace->GetTime());
        if (MCVoiceTrack* word = note->GetVoiceTrack()) slur->SetVoiceTrack(word);
        auto* links = new CCSyEventLinks;
        links->Add(slur, grace);
        links->Add(slur, note);
        links->Add(staff, slur);
        ApplyInside(command, links);
        m_dirtyRect.AddEvent(slur);
        slur->Unref(1);
      }
    } else if (ECBase* slur = SyParentOfKind(grace, kSySlurId)) {
      ApplyInside(command, SyNewUnlinkGroup(slur));
    }
  }
  // A changed slash needs the grace note drawn again; no range is notated for it.
  if (before->GetSlash() != after->GetSlash()) m_dirtyRect.AddEvent(grace);
  return 1;
}

// ---------------------------------------------------------------------------
// Rests, accidentals and note marks.

void CAutoNote::ReplaceAccidental(CCBase* command, ECBase* old) {
  // The command releases it; when the step is undone the notation places
  // the note's accidental again (bringing the old one back as well would
  // leave two).
  command->Discard(old);
}

// Also called by PrepareAddTuplet for the rests in a tuplet, so the multivoice settings made here
// apply to the tuplet's later children as well.
int CAutoNote::PrepareAddRest(CCBase* command, ECBase* rest, ECBase* parent) {
  m_multivoice.SetInput(2);
  m_multivoice.SetGuessVoice(0);
  m_multivoice.SetSplit(255);
  auto* r = dynamic_cast<ECRest*>(rest);
  if (!r || !r->GetTime() || !m_pConductor) return 1;
  const unsigned int voice = (unsigned int)rest->GetVoice();
  const int track = rest->GetTrack();
  MCTime start = *rest->GetTime();
  // The end follows from the rest's type. The range then goes through GetIntersectRange before the
  // measures are looked up with it.
  MCTime end = start + ECRest::GetRestDuration(r->GetRestType(), 0);
  GetIntersectRange(rest, parent, start, end, voice);
  EventList measures;
  m_pConductor->GetMeasures(track, start, end, measures);
  MCTime measureStart = start, measureEnd = end;
  GetRangeForMeasures(measures, measureStart, measureEnd);
  DirtySpellingInRange(measures, start, measureEnd, voice);
  DirtyStemsInRange(measures, start, end, voice);
  // Two different spans: events are cleared over the rest's own time, while rests are cleared from
  // its start to the end of the measure range.
  ClearEventsInRange(command, measures, start, end, 20, voice, 0);
  ClearRestsInRange(command, measures, start, measureEnd, voice);
  // The override marks the rest as the user's, and the dirty flags have its time, value and stem
  // worked out again.
  if (auto* data = dynamic_cast<DCsvRest*>(rest->GetData(2, 0))) {
    data->SetTimeDirty(1);
    data->SetValueDirty(1);
    data->SetStemDirty(1);
    data->SetUserOverride(1);
  }
  AddRectsToDirtyList(measures, 0);
  DirtyMeasuresForNotation(measures);
  // The parent may be the measure itself or something inside it; without a parent there is no
  // measure, and the check below is skipped.
  ECBase* measure = parent && parent->GetEventId() == an::kMeasureId
                        ? parent
                        : (parent ? parent->GetAncestor(an::kMeasureId, -1) : nullptr);
  // A voice that is new to the measure affects the stems and beams of those already there, so the
  // measures are marked for both and drawn again. A voice already present needs no such step.
  if (auto* data = dynamic_cast<DCsvMeasure*>(measure ? measure->GetData(2, 0) : nullptr))
    if (!data->IsVoiceInMeasure(voice)) {
      ACDirty dirty(2);
      dirty.AddDirtyType(kSyStemKind);
      dirty.AddDirtyType(kSyBeamKind);
      dirty.Apply(&measures, 1);
      m_dirtyRect.AddEvents(&measures);
    }
  m_notateInfo.SetNotateRange(6);
  m_notateInfo.AddTrack(track, start, end, measureStart, measureEnd);
  m_notateInfo.SetRange(16);
  m_notateInfo.SetPaginateStyle(1);
  m_notateInfo.SetPaginateRange(15);
  return 1;
}

// The measures of a note whose accidental changed are spelled again and
// re-notated; 0 when the note is on no staff.
int CAutoNote::RespellNoteRange(ECBase* note) {
  // The callers check m_pConductor beforehand, as this method uses it without a test. The track
  // number is taken from the staff above the note, not from the note, so the note has to be in the
  // tree.
  ECBase* staff = note->GetAncestor(an::kStaffId, -1);
  if (!staff) return 0;
  const int track = m_pConductor->GetTrackNumber(1, static_cast<ECTrack*>(staff));
  MCTime start, end;
  GetNoteRange(static_cast<ECNote*>(note), start, end);
  EventList measures;
  m_pConductor->GetMeasures(track, start, end, measures);
  MCTime measureStart = start, measureEnd = end;
  GetRangeForMeasures(measures, measureStart, measureEnd);
  ACDirty spelling(1);
  spelling.AddDirtyType(kSySpellingKind);
  spelling.SetDepth(0);
  spelling.Apply(&measures, 1);
  UnhideAccidentalsInRange(measures, start, measureEnd, 14);
  m_notateInfo.SetNotateRange(6);
  m_notateInfo.AddTrack(track, start, end, measureStart, measureEnd);
  m_notateInfo.SetRange(16);
  m_notateInfo.SetPaginateStyle(1);
  m_notateInfo.SetPaginateRange(15);
  return 1;
}

// Runs for the pitch step and for its inverse alike, since both are CCSyNotePitch, so an undo gets
// the notes spelled again too. Any other command gives 0. The dirty flags are set before
// RespellNoteRange puts the range in line for notation.
int CAutoNote::PrepareNotePitch(CCBase* command) {
  auto* change = dynamic_cast<CCSyNotePitch*>(command);
  if (!change || !m_pConductor) return 0;
  change->ForEachNote([this](ECBase* note) {
    if (auto* data = dynamic_cast<DCsvBase*>(note->GetData(2, 0))) data->SetSpellingDirty(1);
    // A user's accidental spells its note from the new pitch too.
    if (ECBase* accidental = SyChildOfKind(note, kSyAccidentalId, nullptr))
      if (auto* data = dynamic_cast<DCsvBase*>(accidental->GetData(2, 0))) data->SetSpellingDirty(1);
    m_dirtyRect.AddEvent(note);
    RespellNoteRange(note);
  });
  return 1;
}

// The class is local to this file, so code elsewhere has to ask here whether a command is a pitch
// step.
int AutonoteIsNotePitchStep(CCBase* command) { return dynamic_cast<CCSyNotePitch*>(command) != nullptr; }

int CAutoNote::PrepareAddAccidental(CCBase* command, ECBase* event, ECBase* parent) {
  auto* accidental = dynamic_cast<ECAccidental*>(event);
  if (!accidental || !m_pConductor) return 1;
  // The parent passed in is taken if it is a note or grace note; otherwise the accidental's own
  // parents are searched for one.
  ECBase* note = parent && (parent->GetEventId() == an::kNoteId || parent->GetEventId() == an::kGraceNoteId)
                     ? parent
                     : SyParentOfKind(accidental, an::kNoteId, an::kGraceNoteId);
  if (!note) return 1;
  const int replay = SyIsReplay(command);
  m_dirtyRect.AddEvent(note);
  ACUpdateRuler ruler;
  ruler.SetRemove(1);
  ruler.SetStaffParent(m_pConductor);
  ruler.Apply(note);
  m_dirtyRect.DirtyChord(note, nullptr, nullptr, 1);
  const BYTE type = accidental->GetAccidentalType();
  // The accidental the note had before, or null. The new one is excluded because it may be linked
  // already.
  ECBase* other = SyChildOfKind(note, kSyAccidentalId, accidental);

  if (type == kReminderType) {
    // A reminder brackets an accidental that is already there. With none to bracket, the addition
    // itself is dropped and the note stays as it was.
    if (!other) {
      SyDropAddition(command, accidental);
      return 1;
    }
    // The new accidental is the command's own, not yet in the score. The
    // old one may be gone once removed: its type is read first.
    accidental->SetAccidentalType(SyCourtesyType(static_cast<ECAccidental*>(other)->GetAccidentalType()));
    // The new accidental has its type by now: an old type 1, for example, became 6. From here on
    // it stands in for the old one.
    ReplaceAccidental(command, other);
    if (auto* data = dynamic_cast<DCsvAccidental*>(accidental->GetData(2, 0))) {
      data->SetCourtesy(1, 0);
      data->SetParen(1, 0);
      ACDirty frame(1);
      frame.AddDirtyType(kSyFrameKind);
      frame.Apply(accidental);
    }
    // The whole measure is notated again, and the method returns before any pitch work: a reminder
    // changes how the note looks, not how it sounds.
    ECBase* measure = note->GetAncestor(an::kMeasureId, -1);
    if (!measure) return 0;
    MCTime start, end;
    GetRangeForMeasures(measure, start, end);
    m_notateInfo.AddTrack(note->GetTrack(), start, end, start, end);
    m_notateInfo.SetTimeStart(start);
    m_notateInfo.SetTimeEnd(end);
    m_notateInfo.SetMeasureStart(start);
    m_notateInfo.SetMeasureEnd(end);
    m_notateInfo.SetRange(16);
    m_notateInfo.SetPaginateStyle(1);
    m_notateInfo.SetPaginateRange(15);
    m_notateInfo.SetNotateRange(7);
    return 1;
  }

  auto* noteData = dynamic_cast<DCsvNote*>(note->GetData(2, 0));
  if (noteData) {
    noteData->SetSpellingDirty(1);
    noteData->SetUserSpelled(1);
  }
  if (auto* data = dynamic_cast<DCsvAccidental*>(accidental->GetData(2, 0))) {
    data->SetUserSpelled(1);
    data->SetSpellingDirty(1);
    // Types 5 to 9 are the bracketed forms, so the display flags have to agree with them.
    if (type >= 5 && type <= 9) {
      data->SetCourtesy(1, 0);
      data->SetParen(1, 0);
    }
    if (note->GetEventId() == an::kGraceNoteId) data->SetGrace(1);
  }
  if (other) ReplaceAccidental(command, other);
  if (!RespellNoteRange(note)) return 0;
  // The measures were gathered when the ruler was applied to the note above. Duplicates go first,
  // so that each measure is queued once.
  EventList& reRuler = ruler.GetReRulerMeasures();
  reRuler.RemoveDuplicates();
  m_dirtyRect.AddMeasures(&reRuler);

  // The sounding pitch follows the spelled alteration, with or without a key
  // in force. A pitch that would leave 0..127 stays; the accidental is still
  // shown.
  auto* engine = dynamic_cast<DCsqNote*>(note->GetData(0, 0));
  int known = 0;
  const int target = SyTargetAlteration(type, known);
  if (engine && noteData && known && !replay) {
    // The old spelling's alteration is taken off and the new one added. A note at 60 with
    // alteration 0 and type 0 gives 60 + 1 - 0 = 61. A note at 61 with alteration 1 and type 1
    // gives 61 - 1 - 1 = 59. The calculation relies on the spelling still being the old one here.
    const int pitch = engine->GetNoteOnData().GetDataByte1();
    const int changed = pitch + target - noteData->GetSpelling().GetAccidental();
    if (changed != pitch && changed >= 0 && changed <= 127) {
      // Ahead of the addition: a redo sounds the new pitch before the
      // addition's notation spells the note by its accidental (the pitch
      // step, replayed alone, spells the note again when undone).
      auto* change = new CCSyNotePitch;
      change->Add(note, pitch, changed);
      // Without a batch or a performance there is nothing to queue in, and ApplyInside deals with
      // the step. Otherwise it goes straight before the addition, or to the head of the batch if
      // the addition is not in it.
      if (!m_pPreparingBatch || !m_pPerformance) {
        ApplyInside(command, change);
      } else {
        change->SetSynchronous(1);
        MCCommandMgr::InitCommand(change, m_pPerformance);
        POSITION at = m_pPreparingBatch->Find(command);
        if (at)
          m_pPreparingBatch->InsertBefore(at, change);
        else
          m_pPreparingBatch->AddHead(change);
      }
    }
  }
  return 1;
}

int CAutoNote::PrepareRemoveAccidental(CCBase* command, ECBase* accidental, ECBase*) {
  if (!accidental || !m_pConductor) return 0;
  ECBase* note = SyParentOfKind(accidental, an::kNoteId, an::kGraceNoteId);
  if (!note) return 0;
  ACUpdateRuler ruler;
  ruler.SetRemove(1);
  ruler.SetStaffParent(m_pConductor);
  // For a note in a chord, the chord is drawn again and measured by the ruler in its place; a note
  // alone stands for itself.
  ECBase* chord = SyParentOfKind(note, an::kChordId);
  ECBase* queued = chord ? chord : note;
  m_dirtyRect.AddEvent(queued);
  ruler.Apply(queued);
  EventList& reRuler = ruler.GetReRulerMeasures();
  reRuler.RemoveDuplicates();
  m_dirtyRect.AddMeasures(&reRuler);
  auto* noteData = dynamic_cast<DCsvNotate*>(note->GetData(2, 0));
  // With the accidental gone, the spelling is no longer the user's choice. Dropping that mark
  // together with the dirty flag lets the note be spelled anew.
  if (noteData) {
    noteData->SetSpellingDirty(1);
    noteData->GetSpelling().SetUserSpelled(0);
  }
  ECBase* measure = note->GetAncestor(an::kMeasureId, -1);
  if (!measure) return 0;
  // The pitch the note's place on the staff stands for.
  auto* measureData = dynamic_cast<DCsvMeasure*>(measure->GetData(2, 0));
  auto* engine = dynamic_cast<DCsqNote*>(note->GetData(0, 0));
  if (measureData && noteData && engine && !SyIsReplay(command)) {
    // Layout 0 is used when the conductor staff has no layout manager; otherwise the selected
    // layout decides which staff position is read.
    BYTE layout = 0;
    ECBase* conductorStaff = m_pConductor->GetTrack(1, 0, 0);
    if (auto* csData = dynamic_cast<DCsvConductorStaff*>(conductorStaff ? conductorStaff->GetData(2, 0) : nullptr))
      if (MCLayoutMgr* mgr = csData->GetLayoutMgr()) layout = mgr->GetSelectedLayoutIndex();
    unsigned int voice = (unsigned int)note->GetVoice();
    const int implied =
        measureData->GetMidiPitchForYPosition(noteData->GetVirtualPosition(layout, 1, 0, 0), voice, 0, 4);
    const int pitch = engine->GetNoteOnData().GetDataByte1();
    // A step is made just for a real change within 0 to 127. It is applied at once, inside the
    // removal, and not queued as the step for an added accidental is.
    if (implied != pitch && implied >= 0 && implied <= 127) {
      auto* change = new CCSyNotePitch;
      change->Add(note, pitch, implied);
      ApplyInside(command, change);
    }
  }
  if (!RespellNoteRange(note)) return 0;
  return 1;
}

int CAutoNote::PrepareEditAccidentalData(CCBase* command, CCEditDataItem* item, DCBase* live, DCBase* changed) {
  auto* before = dynamic_cast<DCsvAccidental*>(live);
  auto* after = dynamic_cast<DCsvAccidental*>(changed);
  ECBase* owner = before ? before->GetOwner() : nullptr;
  auto* accidental = dynamic_cast<ECAccidental*>(owner);
  if (!before || !after || !accidental || !m_pConductor) return 1;
  if (before->GetLocation() != after->GetLocation() || before->GetParen() != after->GetParen()) {
    ResizeEvent(accidental, nullptr);
    // For a grace note's accidental the direct parent is not an ordinary note, so the search goes
    // up to the main note, whose time then picks the measure.
    ECBase* note = SyParentOfKind(accidental, an::kNoteId);
    if (!note) note = accidental->GetAncestor(an::kNoteId, 2);
    if (!note) return 0;
    const int track = note->GetTrack();
    if (ECBase* measure = note->GetTime() ? m_pConductor->GetMeasure(track, *note->GetTime(), 0, 1) : nullptr) {
      MCTime start, end;
      GetRangeForMeasures(measure, start, end);
      m_notateInfo.SetNotateRange(6);
      m_notateInfo.AddTrack(track, start, end, start, end);
      m_notateInfo.SetRange(16);
      m_notateInfo.SetPaginateStyle(1);
      m_notateInfo.SetPaginateRange(15);
    }
    if (before->GetParen() != after->GetParen()) {
      // The bracketed type follows the brackets, through an edit of the
      // accidental so that undo gives the old type back. Setting it is the
      // same on a replay, so it needs no guard.
      const BYTE type = accidental->GetAccidentalType();
      BYTE wanted = type;
      // Brackets switched on turn type 2 into 7; switched off, 7 goes back to 2. Types 10 to 12
      // match neither line and keep their type, so no edit is made for them.
      if (after->GetParen() && type <= 4) wanted = (BYTE)(type + 5);
      if (!after->GetParen() && type >= 5 && type <= 9) wanted = (BYTE)(type - 5);
      if (wanted != type) {
        // The type is set on the edit's copy and not on the live accidental, which lets the edit
        // tell old from new when it is undone.
        auto* edit = new CCEdit;
        if (CCEditItem* e = edit->EditEvent(accidental))
          if (auto* copy = dynamic_cast<ECAccidental*>(e->GetNewEvent())) copy->SetAccidentalType(wanted);
        edit->Ref();
        if (m_pPerformance) {
          edit->SetSynchronous(1);
          edit->Apply(m_pPerformance);
        }
        edit->Unref(1);
      }
    }
    EditBaseData(command, item, live, changed);
  }
  // A changed cue or hidden flag alters the size and nothing else here, so no range is notated for
  // it.
  if (before->IsCue() != after->IsCue() || before->IsHidden() != after->IsHidden()) ResizeEvent(accidental, nullptr);
  return 1;
}

// A mark on a grace note has its display data flagged as grace. The notate and paginate ranges are
// set for any mark, whatever its parent.
int CAutoNote::PrepareAddNoteModifier(CCBase*, ECBase* mark, ECBase* parent) {
  if (mark && parent && parent->GetEventId() == an::kGraceNoteId)
    if (DCsvBase* data = SySvData(mark)) data->SetGrace(1);
  m_notateInfo.SetNotateRange(7);
  m_notateInfo.SetPaginateRange(4);
  return 1;
}

// ---------------------------------------------------------------------------
// Tuplets.

int CAutoNote::PrepareAddTuplet(CCBase* command, ECBase* tuplet, ECBase* measure) {
  if (!tuplet || !measure || !m_pConductor) return 1;
  ACDirty dirty(2);
  dirty.AddDirtyType(kSyTimeKind);
  // The children are copied first, so the walk does not depend on the live list while notes are
  // merged and rests prepared. The copy is used again at the end.
  EventList children;
  if (EventList* kids = tuplet->GetChildren()) children.AddTail(kids);
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    ECBase* child = children.GetNext(pos);
    dirty.Apply(child);
    dirty.Reset();
    switch (child->GetEventId()) {
      case an::kNoteId:
        MergeNote(command, child, measure);
        m_dirtyRect.AddEvent(child);
        break;
      case an::kRestId:
        PrepareAddRest(command, child, measure);
        m_dirtyRect.AddEvent(child);
        break;
      // A chord is merged note by note, since MergeNote takes single notes. Its other children are
      // skipped.
      case an::kChordId: {
        EventList notes;
        if (EventList* kids = child->GetChildren()) notes.AddTail(kids);
        for (POSITION at = notes.GetHeadPosition(); at;) {
          ECBase* note = notes.GetNext(at);
          if (note->GetEventId() != an::kNoteId) continue;
          MergeNote(command, note, measure);
          dirty.Apply(note);
          dirty.Reset();
          m_dirtyRect.AddEvent(note);
        }
        break;
      }
      default: break;
    }
  }
  MCTime start(0.0f), end(0.0f);
  auto* t = dynamic_cast<ECTuplet*>(tuplet);
  MCTime at = measure->GetTime() ? *measure->GetTime() : MCTime(0.0f);
  ECMeter* meter = m_pConductor->GetMeterAtTime(at);
  // GetTupletRange counts from the start of the measure, so the measure's time is added: 1.0 to
  // 2.0 in a measure at 8.0 becomes 9.0 to 10.0. Rests of the tuplet's voice in that span then
  // make way for it.
  if (t && meter && t->GetTupletRange(measure, meter, start, end, 0)) {
    start += at;
    end += at;
    ClearRestsInRange(command, measure, start, end, (unsigned int)tuplet->GetVoice());
  }
  ACFindEvents find(1);
  find.AddEvtType(an::kTupletId);
  find.SetDepth(1);
  find.Apply(measure);
  EventList others;
  others.AddTail(&find.GetEvents());
  for (POSITION pos = others.GetHeadPosition(); pos;) {
    ECBase* other = others.GetNext(pos);
    if (other == tuplet) continue;
    MCTime otherStart, otherEnd;
    GetEventRange(other, otherStart, otherEnd);
    // Ranges that merely touch do not overlap: a tuplet ending at 9.0 is left alone by one
    // starting at 9.0, while one ending at 9.5 is marked.
    if (otherEnd > start && otherStart < end) {
      dirty.Apply(other);
      dirty.Reset();
    }
  }
  // The value kind is added this late on purpose of order: the children and neighbouring tuplets
  // above were marked for time alone, and the new tuplet gets both.
  dirty.AddDirtyType(kSyValueKind);
  dirty.Apply(tuplet);
  dirty.Reset();
  EventList measures;
  m_pConductor->GetMeasures(measure->GetTrack(), start, end, measures);
  // Matters for a tuplet whose span reaches into more than one measure. Its own span is then
  // queued for notation, and both the measures and the children are marked for value and time.
  if (measures.GetCount() > 1) {
    m_notateInfo.AddTrack(measure->GetTrack(), start, end, start, end);
    ACDirty both(2);
    both.AddDirtyType(kSyValueKind);
    both.AddDirtyType(kSyTimeKind);
    both.SetDepth(0);
    both.Apply(&measures, 1);
    ACDirty deep(2);
    deep.AddDirtyType(kSyValueKind);
    deep.AddDirtyType(kSyTimeKind);
    deep.Apply(&children, 1);
  }
  return 1;
}

int CAutoNote::PrepareRemoveTuplet(CCBase* command, ECBase* tuplet, ECBase* parent) {
  if (!tuplet) return 0;
  ACUpdateRuler ruler;
  ruler.SetRemove(1);
  ruler.SetStaffParent(m_pConductor);
  EventList children;
  // Copied so that the walk does not depend on the live list while notes and rests are being
  // removed.
  if (EventList* kids = tuplet->GetChildren()) children.AddTail(kids);
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    ECBase* child = children.GetNext(pos);
    switch (child->GetEventId()) {
      case an::kChordId: {
        EventList notes;
        if (EventList* kids = child->GetChildren()) notes.AddTail(kids);
        for (POSITION at = notes.GetHeadPosition(); at;) PrepareRemoveNote(command, notes.GetNext(at), parent);
        break;
      }
      case an::kNoteId: PrepareRemoveNote(command, child, parent); break;
      case an::kRestId:
        // Rests are discarded here and measured by the local ruler, whereas notes go through
        // PrepareRemoveNote. The measures gathered below therefore come from the rests.
        command->Discard(child);
        ruler.Apply(child);
        ruler.Reset();
        break;
      default: break;
    }
  }
  EventList& reRuler = ruler.GetReRulerMeasures();
  reRuler.RemoveDuplicates();
  m_dirtyRect.AddMeasures(&reRuler);
  ECBase* measure = tuplet->GetAncestor(an::kMeasureId, -1);
  if (!measure || !tuplet->GetTime()) return 0;
  DirtyMeasuresForNotation(measure);
  // Without display data the tuplet's own time is the range.
  MCTime start = *tuplet->GetTime();
  MCTime duration(0.0f);
  // The tick count is turned into time at kNotationPPQ ticks per quarter, the resolution the
  // display data counts in.
  if (auto* data = dynamic_cast<DCsvTuplet*>(tuplet->GetData(2, 0)))
    duration.SetTicks(data->GetTickDuration(0), an::kNotationPPQ);
  const MCTime end = start + duration;
  m_notateInfo.SetNotateRange(6);
  m_notateInfo.AddTrack(tuplet->GetTrack(), start, end, start, end);
  m_notateInfo.SetRange(16);
  m_notateInfo.SetPaginateStyle(1);
  m_notateInfo.SetPaginateRange(15);
  return 1;
}

// ---------------------------------------------------------------------------
// Lyrics and texts.

int CAutoNote::PrepareAddLyric(CCBase* command, ECBase* event, ECBase* measure) {
  auto* lyric = dynamic_cast<ECLyric*>(event);
  if (!lyric || !lyric->GetTime() || !m_pConductor) return 0;
  const int track = lyric->GetTrack();
  ECStaff* staff = Staff(track);
  auto* staffData = dynamic_cast<DCsvStaff*>(staff ? staff->GetData(2, 0) : nullptr);
  auto* data = dynamic_cast<DCsvLyric*>(lyric->GetData(2, 0));
  if (!staffData || !data) return 0;
  // A parent that is not a measure is replaced by the measure at the lyric's time; that may still
  // be null, and the code below allows for it.
  if (!measure || measure->GetEventId() != an::kMeasureId)
    measure = m_pConductor->GetMeasure(track, *lyric->GetTime(), 0, 1);
  const int verse = lyric->GetVerse();
  // The first lyric of a new verse raises the staff's count. With one verse so far, a lyric of
  // verse 2 sets the count to 2 and brings the label "2.".
  if (verse > staffData->GetNumberOfVerses() && data->GetLyricType() == 0 && data->GetLyricPosition() != 0) {
    staffData->SetNumberOfVerses((BYTE)verse);
    // The count is raised before the label is added. The label has the same verse number, so it no
    // longer exceeds the count and cannot call for a label of its own. A replay skips this, as the
    // step holds the label's command.
    if (measure && !SyIsReplay(command)) {
      CString text;
      text.Format("%d.", verse);
      auto* label = new ECLyric(text);
      label->SetAuxType(3);
      // The label copies voice, time, verse and style from the lyric, so that it lines up with the
      // verse it numbers.
      if (MCVoiceTrack* word = lyric->GetVoiceTrack()) label->SetVoiceTrack(word);
      label->SetTime(lyric->GetTime());
      label->SetVerse(verse);
      label->SetBold(lyric->IsBold());
      label->SetUnderline(lyric->IsUnderline());
      label->SetItalic(lyric->IsItalic());
      if (auto* labelData = dynamic_cast<DCsvLyric*>(label->GetData(2, 1))) {
        labelData->SetBase(data->GetBase(1), data->GetBase(0));
        labelData->SetLyricPosition(data->GetLyricPosition());
        labelData->SetLyricType(data->GetLyricType());
        // The label takes no part in spacing, unlike the lyric it is copied from, whose setting is
        // not carried over.
        labelData->SetSpacing(0);
      }
      auto* add = new CCAdd(label, measure, FCMidi::MidiNull());
      ApplyInside(command, add);
    }
    // For position 2 a further verse affects the lyrics already on the staff, so their positions
    // are marked to be worked out again.
    if (data->GetLyricPosition() == 2) {
      ACFindEvents find(1);
      find.AddEvtType(kSyLyricId);
      find.SetDepth(2);
      find.Apply(staff);
      ACDirty position(1);
      position.AddDirtyType(kSyPositionKind);
      position.Apply(&find.GetEvents(), 1);
    }
  }
  const MCTime start = *lyric->GetTime();
  // One quarter from the lyric serves as the measure span if no measure was found.
  MCTime measureStart = start, measureEnd = start + SyQuarters(1.0f);
  if (measure) GetRangeForMeasures(measure, measureStart, measureEnd);
  m_notateInfo.AddTrack(track, start, start + SyQuarters(1.0f), measureStart, measureEnd);
  m_notateInfo.SetRange(16);
  m_notateInfo.SetPaginateStyle(1);
  m_notateInfo.SetPaginateRange(15);
  return 1;
}

namespace {

// A lyric's time and length; one without a length counts a tenth of a beat.
void SyLyricRange(ECBase* lyric, MCTime& start, MCTime& end) {
  // The lyric must have a time, which both callers check. A duration of zero counts as none.
  start = *lyric->GetTime();
  MCTime* duration = lyric->GetDuration();
  end = start + (duration && duration->GetSeconds() > 0.0f ? *duration : MCTime(0.1f));
}

}  // namespace

int CAutoNote::PrepareRemoveLyric(CCBase*, ECBase* event, ECBase*) {
  auto* lyric = dynamic_cast<ECLyric*>(event);
  if (!lyric || !lyric->GetTime()) return 0;
  MCTime start, end;
  SyLyricRange(lyric, start, end);
  ECBase* measure = lyric->GetAncestor(an::kMeasureId, -1);
  if (!measure) return 0;
  MCTime measureStart, measureEnd;
  GetRangeForMeasures(measure, measureStart, measureEnd);
  const int track = lyric->GetTrack();
  m_notateInfo.SetNotateRange(6);
  m_notateInfo.AddTrack(track, start, end, measureStart, measureEnd);
  m_notateInfo.SetRange(16);
  m_notateInfo.SetPaginateStyle(1);
  m_notateInfo.SetPaginateRange(15);
  auto* data = dynamic_cast<DCsvLyric*>(lyric->GetData(2, 0));
  // Without display data the lyric counts as type 0 at position 2, so it still passes the test
  // below and its verse is reported.
  const int type = data ? data->GetLyricType() : 0;
  const int position = data ? data->GetLyricPosition() : 2;
  // The same test of type and position that lets a lyric raise the verse count in PrepareAddLyric,
  // so just lyrics that could add a verse are reported as removed from one.
  if (type == 0 && position != 0) {
    m_notateInfo.SetRemoveLyric(1);
    m_notateInfo.RemoveLyric(track, lyric->GetVerse());
  }
  return 1;
}

int CAutoNote::PrepareEditLyric(CCBase*, ECBase* live, ECBase* changed) {
  auto* lyric = dynamic_cast<ECLyric*>(live);
  auto* copy = dynamic_cast<ECLyric*>(changed);
  if (!lyric || !lyric->GetTime()) return 1;
  auto* data = dynamic_cast<DCsvLyric*>(lyric->GetData(2, 0));
  // Only a change from or to type 0 is announced: 0 to 1 sends 1, and 1 to 0 sends 0. A change
  // between two other types, such as 1 to 2, sends nothing.
  if (copy && data && lyric->GetAuxType() != copy->GetAuxType()) {
    if (lyric->GetAuxType() == 0)
      data->NotifyExtenderOrHyphen(1);
    else if (copy->GetAuxType() == 0)
      data->NotifyExtenderOrHyphen(0);
  }
  if (data) {
    data->SetPositionDirty(1);
    data->SetFrameDirty(1);
  }
  MCTime start, end;
  SyLyricRange(lyric, start, end);
  // The lyric's own range stands in for the measures when there is no conductor.
  MCTime measureStart = start, measureEnd = end;
  if (m_pConductor) {
    EventList measures;
    m_pConductor->GetMeasures(0, start, end, measures);
    GetRangeForMeasures(measures, measureStart, measureEnd);
  }
  m_notateInfo.AddTrack(lyric->GetTrack(), start, end, measureStart, measureEnd);
  m_notateInfo.SetRange(16);
  m_notateInfo.SetPaginateStyle(1);
  m_notateInfo.SetPaginateRange(15);
  return 1;
}

int CAutoNote::PrepareEditLyricData(CCBase*, CCEditDataItem* item, DCBase* live, DCBase* changed) {
  if (!item || item->GetViewCode() != 2) return 1;
  auto* before = dynamic_cast<DCsvLyric*>(live);
  auto* after = dynamic_cast<DCsvLyric*>(changed);
  if (!before || !after) return 1;
  // The flags go on the live data, not on the changed copy.
  before->SetPositionDirty(1);
  before->SetFrameDirty(1);
  ECBase* lyric = before->GetOwner();
  BYTE layout = 0;
  ECBase* conductorStaff = m_pConductor ? m_pConductor->GetTrack(1, 0, 0) : nullptr;
  if (auto* csData = dynamic_cast<DCsvConductorStaff*>(conductorStaff ? conductorStaff->GetData(2, 0) : nullptr))
    if (MCLayoutMgr* mgr = csData->GetLayoutMgr()) layout = mgr->GetSelectedLayoutIndex();
  // The frame is read from the live data, which still has the old values, so the area the lyric is
  // about to leave is drawn again as well.
  CRect frame;
  before->GetVirtualFrame(layout, &frame, 1, 0, 0);
  m_dirtyRect.AddRect(frame.left, frame.top, frame.right, frame.bottom);
  if (lyric) m_dirtyRect.AddEvent(lyric);
  const int spacing = before->IsSpacing() != after->IsSpacing();
  // Justification counts just for a lyric that takes part in spacing after the edit; for others it
  // has no effect on the measure.
  const int justify = before->GetJustify() != after->GetJustify() && after->IsSpacing();
  if ((!spacing && !justify) || !lyric) return 1;
  ACUpdateRuler ruler;
  ruler.SetRemove(1);
  ruler.SetStaffParent(m_pConductor);
  // The ruler is applied when spacing is switched off or justification changes. Switching spacing
  // on by itself skips it, yet the measure is still queued and notated below.
  if (justify || !after->IsSpacing()) ruler.Apply(lyric);
  ECBase* measure = lyric->GetAncestor(an::kMeasureId, -1);
  if (!measure) return 1;
  m_dirtyRect.AddMeasure(measure);
  MCTime start, end;
  GetRangeForMeasures(measure, start, end);
  m_notateInfo.AddTrack(lyric->GetTrack(), start, end, start, end);
  m_notateInfo.SetRange(16);
  m_notateInfo.SetPaginateRange(15);
  return 1;
}

int CAutoNote::PrepareLyricBlock(CCBase*, ECBase*, ECBase*) {
  m_notateInfo.SetPaginateRange(14);
  return 1;
}

namespace {

// Null when there is no conductor or its track is not an ECStaff; callers then leave the title
// texts alone.
ECStaff* SyConductorStaffOf(ECConductor* conductor) {
  return conductor ? dynamic_cast<ECStaff*>(conductor->GetTrack(0, 0, 0)) : nullptr;
}

}  // namespace

// Marks the title page texts as a set, so a change to one has the position and frame of them all
// worked out again. With no such text nothing is queued.
void CAutoNote::RefreshTitleTexts(ECStaff* conductorStaff) {
  EventList texts;
  FindTitlePageText(conductorStaff, texts);
  if (texts.IsEmpty()) return;
  ACDirty dirty(2);
  dirty.AddDirtyType(kSyPositionKind);
  dirty.AddDirtyType(kSyFrameKind);
  dirty.Apply(&texts, 1);
  m_dirtyRect.AddEvents(&texts);
}

// Does not look at the kind of text added: title texts are refreshed and the notate range is set
// in any case, the latter even without a conductor staff.
int CAutoNote::PrepareAddText(CCBase*, ECBase*, ECBase*) {
  if (ECStaff* conductorStaff = SyConductorStaffOf(m_pConductor)) RefreshTitleTexts(conductorStaff);
  m_notateInfo.SetNotateRange(7);
  return 1;
}

int CAutoNote::PrepareRemoveText(CCBase*, ECBase* event, ECBase*) {
  auto* text = dynamic_cast<ECText*>(event);
  if (!text || !ECText::IsTitlePageText(text->GetTextType())) return 1;
  ECStaff* conductorStaff = SyConductorStaffOf(m_pConductor);
  auto* csData = dynamic_cast<DCsvConductorStaff*>(conductorStaff ? conductorStaff->GetData(2, 0) : nullptr);
  // Layouts keep title texts on their pages by type, so the text's type is removed from the first
  // page of each layout that has one. This comes before the refresh, which marks what is found on
  // the staff.
  if (MCLayoutMgr* mgr = csData ? csData->GetLayoutMgr() : nullptr)
    for (INT_PTR i = 0; i < mgr->GetLayouts().GetSize(); ++i)
      if (MCPage* page = mgr->GetLayouts()[i].GetPage(0, 0)) page->RemoveTitlePageText(text->GetTextType());
  if (!conductorStaff) return 0;
  RefreshTitleTexts(conductorStaff);
  m_notateInfo.SetNotateRange(7);
  return 1;
}

int CAutoNote::PrepareEditText(CCBase*, ECBase* live, ECBase*) {
  auto* text = dynamic_cast<ECText*>(live);
  if (!text) return 1;
  // An edited title text has the whole set laid out again, while any other text is marked and
  // drawn by itself.
  if (ECText::IsTitlePageText(text->GetTextType())) {
    if (ECStaff* conductorStaff = SyConductorStaffOf(m_pConductor)) RefreshTitleTexts(conductorStaff);
    return 1;
  }
  ACDirty dirty(2);
  dirty.AddDirtyType(kSyPositionKind);
  dirty.AddDirtyType(kSyFrameKind);
  dirty.Apply(text);
  m_dirtyRect.AddEvent(text);
  return 1;
}
