/*
 * Renotates a score around structural edits in two phases. Each Prepare member takes the records
 * of an edit command, clears or dirties the notation that the edit makes stale, and leaves the
 * time and measure range to redo in m_notateInfo. The Process members then correct that range for
 * the score as it now stands and pass it on to Process, to NotateStaffBetween or to a single stage
 * such as spelling. The phases depend on that order, because the second reads what the first
 * recorded. They also share m_dirtyRect for redrawing, m_resolutionReset, and the pending start
 * and end times, which hold measures added while a notation run is under way.
 */
#include <vector>

#include "AutonoteIds.h"
#include "grafton/ACPosition.h"
#include "grafton/ACUpdateRuler.h"
#include "grafton/ACsvBase.h"
#include "grafton/ANGuessClef.h"
#include "grafton/ANGuessKey.h"
#include "grafton/CAutoNote.h"
#include "grafton/CTie.h"
#include "grafton/DCsvBarline.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvClef.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvKey.h"
#include "grafton/DCsvLyric.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvMeter.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCRuler.h"
#include "grafton/MCRulerRuler.h"
#include "interface/document/CCMergeStaves.h"
#include "interface/document/CCTranspose.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCBase.h"
#include "kernwood/commands/CCClefKey.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCMeasure.h"
#include "kernwood/commands/CCMeter.h"
#include "kernwood/commands/CCTrack.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/spine/ECPerformance.h"

// Preparing clefs, keys, meters and measures, and the phase-1 handlers of
// measures, meters, tracks, transposition, merged staves and ties.
//
// What these members change in the score beyond the notation data (a
// staff's type, clefs moved off a barline, tuplets dissolved, dotted
// barlines) goes through synchronous commands: applied inside the batch's
// undo step they join it, so undo and redo carry them with the edit.

namespace an = autonote;

typedef CAutoNote::EventList EventList;

namespace {

// These are event ids, compared with GetEventId() or handed to event searches. The last one is the
// exception: it is a clef type and is only compared with GetClefType().
enum : int {
  kStrBeamId = 7,
  kStrAccidentalId = 1,
  kStrBarlineId = 5,
  kStrClefId = 14,
  kStrConductorMeasureId = 16,
  kStrDotId = 20,
  kStrKeyId = 29,
  kStrLyricId = 30,
  kStrMirrorId = 35,
  kStrPercussionClef = 8,
};

// Kinds of notation work that ACDirty marks as stale. They are numbered separately from the event
// ids above, so the two sets must not be mixed: 7 is the rest kind here but the beam id there.
enum : int {
  kStrTimeKind = 0,
  kStrChordKind = 1,
  kStrStemKind = 2,
  kStrBeamKind = 3,
  kStrValueKind = 4,
  kStrSpellingKind = 5,
  kStrMultivoiceKind = 6,
  kStrRestKind = 7,
  kStrPositionKind = 9,
  kStrAssembleKind = 11,
};

// Dotted barlines: type 2 at position 2, inside a conductor measure.
enum : BYTE { kStrDottedType = 2, kStrDottedPos = 2 };

// The count is read at the notation resolution kNotationPPQ, the same one AddDottedBarlines asks
// GetSubdivision for, so sums of divisions can be passed in unscaled.
MCTime StrTicks(int ticks) {
  MCTime t;
  t.SetTicks(ticks, an::kNotationPPQ);
  return t;
}

// A null parent, or a parent without a child list, counts as not holding the child, so callers
// need no check of their own.
bool StrHasChild(ECBase* parent, ECBase* child) {
  EventList* kids = parent ? parent->GetChildren() : nullptr;
  return kids && kids->Find(child) != nullptr;
}

// An element can have several parents, for example a tuplet and a measure, so the list is searched
// for the first one that is a measure. The result is null for an element that lies in no measure.
ECBase* StrMeasureParent(ECBase* e) {
  CAutoNote::EventList& parents = e->GetParents();
  for (POSITION pos = parents.GetHeadPosition(); pos;) {
    ECBase* p = parents.GetNext(pos);
    if (p->GetEventId() == an::kMeasureId) return p;
  }
  return nullptr;
}

// Sets a staff's type; undo puts back the type it had. A redo leaves the
// type to the edit's own preparation, which runs again after it and then
// sees the change it makes (and has the staff spelled again).
class CCNotationStaffType : public CCBase {
 public:
  // The command may stay in the undo history longer than the staff stays in the score, so it holds
  // its own reference until the destructor gives it back.
  CCNotationStaffType(ECStaff* staff, int type) : m_pStaff(staff), m_type(type) { m_pStaff->Ref(); }
  ~CCNotationStaffType() override { m_pStaff->Unref(1); }
  int Process() override {
    // Process runs again on a redo, when m_saved is already 1. The guard then keeps m_old at the
    // type found on the first run and leaves the staff alone.
    if (!m_saved) {
      m_old = m_pStaff->GetStaffType();
      m_saved = 1;
      m_pStaff->SetStaffType(m_type);
    }
    return CCBase::Process();
  }
  void Undo() override {
    // Before the first Process there is no saved type, and m_old is still its initial 0, so
    // nothing is put back.
    if (m_saved) m_pStaff->SetStaffType(m_old);
  }

 private:
  ECStaff* m_pStaff;
  int m_type;
  int m_old = 0;
  int m_saved = 0;
};

// Moves elements from one parent to another: clefs to the measure before,
// the children of a dissolved tuplet into its measure. Undo puts each back
// where it came from, wherever the undo of the edit itself left it, and
// brings back a tuplet that removed itself when it lost its last child.
class CCNotationMove : public CCBase {
 public:
  // Gives back exactly the references AddMove took; home is optional there and so is tested here
  // too.
  ~CCNotationMove() override {
    for (Move& m : m_moves) {
      if (m.home) m.home->Unref(1);
      m.to->Unref(1);
      m.from->Unref(1);
      m.event->Unref(1);
    }
  }
  // home: where the old parent itself lies (a tuplet's measure), or null.
  void AddMove(ECBase* event, ECBase* from, ECBase* to, ECBase* home) {
    // All the elements of an entry are referenced, because either parent may leave the score while
    // the command can still be undone or redone. A dissolved tuplet, for one, survives only
    // through references like these.
    event->Ref();
    from->Ref();
    to->Ref();
    if (home) home->Ref();
    m_moves.push_back({event, from, to, home});
  }
  bool IsEmpty() const { return m_moves.empty(); }
  int Process() override {
    for (Move& m : m_moves) {
      // An element that no longer lies under its old parent is skipped, so a repeated Process does
      // not disturb one that something else has already moved.
      if (!StrHasChild(m.from, m.event)) continue;
      // Between RemoveChild and AddChild the element may have no parent at all; this reference
      // covers the gap.
      m.event->Ref();
      m.from->RemoveChild(m.event, 0);
      // A tuplet's note may already be a direct child of the measure as well. The test keeps it
      // from being listed there twice.
      if (!StrHasChild(m.to, m.event)) m.to->AddChild(m.event, 1);
      m.event->Unref(1);
    }
    return CCBase::Process();
  }
  // The undo of the edit itself may have put an element back by its time
  // already (a re-barring does): a clef is moved back only from a measure
  // that does not hold its time; a tuplet comes back into the measure that
  // holds its time, and its notes out of whatever measure holds them now.
  void Undo() override {
    ECConductor* conductor = GetTarget() ? GetTarget()->GetConductor() : nullptr;
    // Finds the measure that holds an element's time now, on the element's own track. Without a
    // conductor or a time it yields null, and the code below then falls back on the recorded
    // parents.
    auto holder = [&](ECBase* e) -> ECBase* {
      return conductor && e->GetTime() ? conductor->GetMeasure(e->GetTrack(), *e->GetTime(), 0, 1) : nullptr;
    };
    // Entries are undone last to first, the reverse of Process, so that each one meets the parents
    // as its own move left them.
    for (auto it = m_moves.rbegin(); it != m_moves.rend(); ++it) {
      Move& m = *it;
      // The home pointer tells the two kinds of entry apart: with one, the element was a child of
      // a dissolved tuplet; without one, the entry is treated as a moved clef.
      if (m.home) {
        // A tuplet that lost its last child has no parents left. The first of its entries to be
        // undone puts it back in a measure, and its other entries then find a parent and skip this
        // step.
        if (m.from->GetParents().IsEmpty()) {
          ECBase* place = holder(m.from);
          (place ? place : m.home)->AddChild(m.from, 1);
        }
        if (StrHasChild(m.from, m.event)) continue;
        // The parent list is copied first, because each RemoveChild in the loop changes the live
        // one.
        EventList parents;
        parents.AddTail(&m.event->GetParents());
        m.event->Ref();
        for (POSITION pos = parents.GetHeadPosition(); pos;) {
          ECBase* p = parents.GetNext(pos);
          if (p->GetEventId() == an::kMeasureId) p->RemoveChild(m.event, 0);
        }
        m.from->AddChild(m.event, 1);
        m.event->Unref(1);
      } else {
        ECBase* now = StrMeasureParent(m.event);
        // Take a clef at the start of measure 5 that was moved into measure 4. It still lies in
        // measure 4 while its time belongs to measure 5, so it goes back. If the barring now puts
        // its time inside measure 4, the two measures agree and it stays.
        if (now != m.to || holder(m.event) == now) continue;
        m.event->Ref();
        now->RemoveChild(m.event, 0);
        m.from->AddChild(m.event, 1);
        m.event->Unref(1);
      }
    }
  }

 private:
  struct Move {
    ECBase* event;
    ECBase* from;
    ECBase* to;
    ECBase* home;
  };
  std::vector<Move> m_moves;
};

// Applies a command at once; inside an open undo step it joins it.
void StrApplyNow(CCBase* command, ECPerformance* performance) {
  command->SetSynchronous(1);
  command->Apply(performance);
}

// Every layout is paginated again up to its last page.
void StrUpdateLastPage(ECConductor* conductor) {
  // The layout manager is reached through the data of conductor staff 0. A score without that
  // staff, its data or a manager has no layouts to mark, and the call does nothing.
  ECBase* staff0 = conductor ? conductor->GetTrack(1, 0, 0) : nullptr;
  auto* data = dynamic_cast<DCsvConductorStaff*>(staff0 ? staff0->GetData(2, 0) : nullptr);
  if (!data || !data->GetLayoutMgr()) return;
  MCLayoutMgr* mgr = data->GetLayoutMgr();
  // The full layouts and the track layouts are two separate lists, and both depend on the number
  // and width of the measures, so the same flags are set on each.
  for (auto* layouts : {&mgr->GetLayouts(), &mgr->GetTrackLayouts()})
    for (INT_PTR i = 0; i < layouts->GetSize(); ++i) {
      MCLayout& layout = (*layouts)[i];
      layout.SetUpdatePages(1);
      layout.SetUpdateLyricBlocks(1);
      layout.SetUpdateTracks(1);
      layout.SetUpdateMeasures(1);
    }
}

// Every element of the kinds in the measures (and below them).
void StrFind(CAutoNote::EventList& measures, std::initializer_list<int> ids, CAutoNote::EventList& out) {
  // Results are appended to what the caller's list already holds. Duplicates are then dropped from
  // the whole list, since an element with more than one parent in the range can be met more than
  // once.
  ACFindEvents find((int)ids.size());
  for (int id : ids) find.AddEvtType(id);
  find.ClipNone();
  find.Apply(&measures, 1);
  out.AddTail(&find.GetEvents());
  static_cast<MCEventList&>(out).RemoveDuplicates();
}

// The clef and key commands answer TimeNull when there is no next clef or key. Callers pass
// TimeMax as the second argument to turn that into a span reaching the end of the score.
MCTime StrOr(const MCTime& t, const MCTime& otherwise) { return t == MCTime::TimeNull() ? otherwise : t; }

// Takes an element out of the measure rulers, which hold the horizontal spacing, without removing
// it from the score. The depth says how far below the element the update goes: 0 is the element
// alone, while callers pass 255 to take in everything under it.
void StrRulerRemove(ECBase* event, ECBase* conductor, int depth) {
  ACUpdateRuler ruler;
  ruler.SetStaffParent(conductor);
  ruler.SetRemove(1);
  ruler.SetDepth(depth);
  ruler.Apply(event);
}

}  // namespace

// The result is 1 only when the type really changed. The clef members use it to decide whether
// RespellStaff is needed, so asking for the type a staff already has costs nothing and adds no
// command to the undo step.
int CAutoNote::ChangeStaffType(ECStaff* staff, int type) {
  if (!staff || staff->GetStaffType() == type || !m_pPerformance) return 0;
  StrApplyNow(new CCNotationStaffType(staff, type), m_pPerformance);
  return 1;
}

// A staff that becomes a drum staff or stops being one has every note
// spelled again: the type holds for the whole staff, not the clef's span.
void CAutoNote::RespellStaff(CCBase* command, int track) {
  // Measures are fetched over the whole staff, not the clef's span, and go through the same
  // clearing as a key change, which marks spelling stale and removes the accidentals.
  EventList measures;
  m_pConductor->GetMeasures(track, MCTime(0.0f), MCTime::TimeMax(), measures);
  DirtyKeyChangeRange(command, measures);
  // The voices a drum staff lists are found again, and their rests.
  MCTime from(0.0f), to = MCTime::TimeMax();
  ClearRestsInRange(command, measures, from, to, 14);
  for (POSITION pos = measures.GetHeadPosition(); pos;)
    if (auto* data = dynamic_cast<DCsvMeasure*>(measures.GetNext(pos)->GetData(2, 0)))
      data->GetVoiceTable().RemoveAll();
  DirtyMeasuresForNotation(measures);
  // Callers have already recorded the clef's own span for this track. This adds the whole staff,
  // so that measures outside that span are notated again too.
  m_notateInfo.AddTrack(track, MCTime(0.0f), MCTime::TimeMax(), MCTime(0.0f), MCTime::TimeMax());
}

// ---------------------------------------------------------------------------
// Clefs.

void CAutoNote::RedrawChordsAndBeams(EventList& measures, int dirtyStemsAndBeams) {
  // Pass 0 when stems and beams have already been dirtied, as PrepareEditClef does over an exact
  // time range. Chords and beams are redrawn in either case, since their data depends on where the
  // notes sit on the staff.
  if (dirtyStemsAndBeams) {
    ACDirty dirty(2);
    dirty.AddDirtyType(kStrBeamKind);
    dirty.AddDirtyType(kStrStemKind);
    dirty.Apply(&measures, 1);
  }
  EventList found;
  StrFind(measures, {an::kChordId, kStrBeamId}, found);
  for (POSITION pos = found.GetHeadPosition(); pos;) {
    ECBase* e = found.GetNext(pos);
    if (DCBase* data = e->GetData(2, 0)) data->SetDirty(1);
    m_dirtyRect.AddEvent(e);
  }
  m_dirtyRect.SetRedrawAll(1);
}

// In the command's records index 0 is the clef being added and index 2 the next clef on the staff,
// so the affected music runs from GetClefTime(0) to GetClefTime(2). The staff type is settled
// before anything is cleared, because a change of type widens the work from that span to the whole
// staff.
int CAutoNote::PrepareAddClef(CCBase* command) {
  auto* add = dynamic_cast<CCAddClef*>(command);
  ECClef* clef = add ? add->GetClef(0) : nullptr;
  if (!clef || !m_pConductor) return 0;
  ACCreateData create;
  create.SetStaffParent(m_pConductor);
  create.SetResolution(GetResolution());
  create.CreateAll(1);
  create.Apply(clef);
  m_dirtyRect.AddEvent(clef);
  const int track = clef->GetTrack();
  ECStaff* staff = Staff(track);
  if (!staff) return 0;
  // Only a clef at time zero opens the staff at full size; one placed later is a change of clef
  // and is drawn smaller.
  if (*clef->GetTime() != MCTime(0.0f))
    if (auto* data = dynamic_cast<DCsvClef*>(clef->GetData(2, 0))) data->SetFullSize(0);
  int retyped = 0;
  // The staff type follows the clef: a percussion clef makes a drum staff, and any other clef on a
  // drum staff turns it back to type 0. A staff of another type, such as a grand staff, keeps its
  // type when it gets an ordinary clef.
  if (clef->GetClefType() == kStrPercussionClef)
    retyped = ChangeStaffType(staff, an::kDrumStaff);
  else if (staff->GetStaffType() == an::kDrumStaff)
    retyped = ChangeStaffType(staff, 0);
  const MCTime time = add->GetClefTime(0);
  const MCTime next = StrOr(add->GetClefTime(2), MCTime::TimeMax());
  EventList measures;
  m_pConductor->GetMeasures(track, time, next, measures);
  EventList keys;
  // A key signature places its sharps and flats according to the clef, so the keys within the span
  // must be assembled and positioned again although their signatures are unchanged.
  StrFind(measures, {kStrKeyId}, keys);
  ACDirty dirty(2);
  dirty.AddDirtyType(kStrAssembleKind);
  dirty.AddDirtyType(kStrPositionKind);
  for (POSITION pos = keys.GetHeadPosition(); pos;) {
    ECBase* key = keys.GetNext(pos);
    m_dirtyRect.AddEvent(key);
    dirty.Reset();
    dirty.Apply(key);
  }
  MCTime start = time, end = next;
  GetRangeForMeasures(measures, start, end);
  m_notateInfo.SetNotateRange(CNotateInfo::kNotateEdits);
  // The first pair of times is the span of the edit, the second the whole measures around it. Both
  // are kept because the later stages clip to one or the other.
  m_notateInfo.AddTrack(track, time, next, start, end);
  m_notateInfo.SetRange(16);
  m_notateInfo.SetPaginateStyle(2);
  m_notateInfo.SetPaginateStyle(128);
  m_notateInfo.SetPaginateRange(15);
  // Has to follow AddTrack above, since it adds the whole staff on top of the span recorded there.
  if (retyped) RespellStaff(command, track);
  // Notes change their height on the staff under another clef, and stem directions and beam slopes
  // depend on that height, so both are dirtied as well as redrawn.
  RedrawChordsAndBeams(measures, 1);
  return 1;
}

int CAutoNote::PrepareRemoveClef(CCBase* command) {
  auto* remove = dynamic_cast<CCRemoveClef*>(command);
  ECClef* clef = remove ? remove->GetClef(0) : nullptr;
  if (!clef || !m_pConductor) return 0;
  // The clef's spacing and its drawn area are given up first, while its data can still tell where
  // it was.
  StrRulerRemove(clef, m_pConductor, 0);
  AddRectsToDirtyList(clef, 1);
  const int track = clef->GetTrack();
  ECStaff* staff = Staff(track);
  if (!staff) return 0;
  const MCTime time = remove->GetClefTime(0);
  const MCTime next = StrOr(remove->GetClefTime(2), MCTime::TimeMax());
  EventList measures;
  // When the clef and the next one share a time the span is empty and a range query has nothing to
  // cover, so the one measure that holds the time is taken instead.
  if (time == next) {
    if (ECMeasure* m = m_pConductor->GetMeasure(track, time, 0, 1)) measures.AddTail(m);
  } else {
    m_pConductor->GetMeasures(track, time, next, measures);
  }
  MCTime start = time, end = next;
  GetRangeForMeasures(measures, start, end);
  // Only the removal of a percussion clef can end a drum staff; removing any other clef leaves the
  // type alone.
  const int retyped = clef->GetClefType() == kStrPercussionClef ? ChangeStaffType(staff, 0) : 0;
  m_notateInfo.SetNotateRange(CNotateInfo::kNotateEdits);
  m_notateInfo.AddTrack(track, time, next, start, end);
  m_notateInfo.SetRange(16);
  m_notateInfo.SetPaginateStyle(2);
  m_notateInfo.SetPaginateStyle(128);
  m_notateInfo.SetPaginateRange(15);
  if (retyped) RespellStaff(command, track);
  RedrawChordsAndBeams(measures, 1);
  return 1;
}

// Called with the clef in the score and a changed copy of it. The live clef still has its old type
// here, so the comparison of the two shows what the edit will do.
int CAutoNote::PrepareEditClef(CCBase* edit, ECBase* liveEvent, ECBase* changedEvent) {
  auto* live = dynamic_cast<ECClef*>(liveEvent);
  auto* changed = dynamic_cast<ECClef*>(changedEvent);
  if (!live || !changed || !m_pConductor) return 0;
  // An edit that leaves the clef type alone needs no notation. It still answers 1, since it was
  // handled.
  if (live->GetClefType() == changed->GetClefType()) return 1;
  ECBase* measure = live->GetAncestor(an::kMeasureId, -1);
  auto* staff = dynamic_cast<ECStaff*>(live->GetAncestor(an::kStaffId, -1));
  if (!measure || !staff) return 0;
  MCTime spanStart, spanEnd;
  GetClefSpan(spanStart, spanEnd, live, staff);
  // A clef in the middle of a measure takes effect there, but measures are notated whole. For a
  // clef on beat 3 the range therefore begins on beat 1 of the same measure.
  if (spanStart > *measure->GetTime()) spanStart = *measure->GetTime();
  int retyped = 0;
  if (changed->GetClefType() == kStrPercussionClef)
    retyped = ChangeStaffType(staff, an::kDrumStaff);
  else if (live->GetClefType() == kStrPercussionClef)
    retyped = ChangeStaffType(staff, 0);
  const int track = m_pConductor->GetTrackNumber(1, staff);
  m_notateInfo.SetNotateRange(CNotateInfo::kNotateEdits);
  m_notateInfo.AddTrack(track, spanStart, spanEnd, spanStart, spanEnd);
  m_notateInfo.SetRange(16);
  m_notateInfo.SetPaginateStyle(2);
  m_notateInfo.SetPaginateStyle(128);
  m_notateInfo.SetPaginateRange(15);
  ACDirty dirty(2);
  dirty.AddDirtyType(kStrBeamKind);
  dirty.AddDirtyType(kStrStemKind);
  // Stems and beams are dirtied here over the clef's span, which is why RedrawChordsAndBeams is
  // called with 0 further down.
  dirty.SetTimeRange(spanStart, spanEnd, 1);
  dirty.Apply(staff);
  EventList measures;
  m_pConductor->GetMeasures(track, spanStart, spanEnd, measures);
  if (retyped) RespellStaff(edit, track);
  RedrawChordsAndBeams(measures, 0);
  return 1;
}

// Serves a clef that goes away together with its measure. The music after the removed region, up
// to the next clef, falls under an earlier clef, so this track gets that span in addition to the
// range PrepareRemoveMeasure records for all tracks.
int CAutoNote::RemoveMeasureClef(CCBase* command, ECBase* event, ECBase*) {
  auto* clef = dynamic_cast<ECClef*>(event);
  if (!clef || !m_pConductor) return 0;
  const int track = clef->GetTrack();
  ECStaff* staff = Staff(track);
  if (!staff) return 0;
  MCTime spanStart, spanEnd;
  GetClefSpan(spanStart, spanEnd, clef, staff);
  EventList measures;
  m_pConductor->GetMeasures(track, spanStart, spanEnd, measures);
  MCTime start = spanStart, end = spanEnd;
  GetRangeForMeasures(measures, start, end);
  const int retyped = clef->GetClefType() == kStrPercussionClef ? ChangeStaffType(staff, 0) : 0;
  m_notateInfo.SetNotateRange(CNotateInfo::kNotateEdits);
  m_notateInfo.AddTrack(track, spanStart, spanEnd, start, end);
  m_notateInfo.SetRange(8);
  m_notateInfo.SetPaginateRange(3);
  if (retyped) RespellStaff(command, track);
  RedrawChordsAndBeams(measures, 1);
  return 1;
}

// ---------------------------------------------------------------------------
// Keys.

// A key inside the first measure has no measure before it: its range starts
// at time zero.
void CAutoNote::ExtendKeyChangeStart(MCTime& time, MCTime& measureStart) {
  // Moves both starts back by one measure, since the barline in front of a key change is retyped
  // along with it. A change at the start of measure 5 gives a range from the start of measure 4;
  // one at time zero has nothing before it and stays.
  if (time == MCTime(0.0f) || !m_pConductor) return;
  const int n = m_pConductor->GetMeasureNumberBeforeTime(time);
  ECMeasure* before = n > 0 ? m_pConductor->GetMeasure(0, n) : nullptr;
  const MCTime at = before ? *before->GetTime() : MCTime(0.0f);
  time = at;
  measureStart = at;
}

// Matters only when the command also removed the following key. The music that key governed now
// falls to the key before it, so the end moves on to where the removed key's scope ended, or to
// TimeMax if nothing came after it.
void CAutoNote::ExtendKeyChangeEnd(ECStaff* staff, CCKeyInfo* record, MCTime& end) {
  if (!staff || !record || !record->IsRemoved() || !record->GetKey()) return;
  // Keys belong to a hand only on a grand staff; other staves ask for hand 0.
  const BYTE hand = staff->GetStaffType() == an::kGrandStaff ? record->GetKey()->GetHand() : 0;
  MCTime s, e;
  staff->GetKeyScope(record->GetKey(), s, e, hand);
  end = StrOr(e, MCTime::TimeMax());
}

void CAutoNote::UpdateOtherKey(ECStaff* staff, ECKey* key) {
  if (!staff || !key) return;
  MCTime at = *key->GetTime();
  ECKey* other = staff->GetKeyAtTime(at, key->GetHand() ? 0 : 1);
  // GetKeyAtTime may answer with an earlier key that is merely still in force. Only one that
  // starts at exactly the same time is drawn beside this key and needs redrawing.
  if (other && other != key && *other->GetTime() == at) m_dirtyRect.AddEvent(other);
}

// Clears what depends on the key: spelling is marked stale, accidentals are removed, and chords
// are dirtied and redrawn. It works on the list as given, so a caller that widens its time range
// afterwards does not have the extra measures cleared.
void CAutoNote::DirtyKeyChangeRange(CCBase* command, EventList& measures) {
  ACDirty dirty(1);
  dirty.AddDirtyType(kStrSpellingKind);
  dirty.Apply(&measures, 1);
  ClearEvents(command, measures, kStrAccidentalId, 14, 0);
  EventList found;
  StrFind(measures, {kStrMirrorId, an::kChordId}, found);
  for (POSITION pos = found.GetHeadPosition(); pos;) {
    ECBase* e = found.GetNext(pos);
    if (e->GetEventId() == kStrMirrorId) {
      auto* mirror = dynamic_cast<ECMirror*>(e);
      ECBase* shown = mirror ? mirror->GetMirrorEvent() : nullptr;
      // Only mirrors that show a key lose their place in the ruler; a mirror of a clef or meter is
      // not affected by a key change.
      if (shown && shown->GetEventId() == kStrKeyId) StrRulerRemove(e, m_pConductor, 255);
    } else {
      if (DCBase* data = e->GetData(2, 0)) data->SetDirty(1);
      m_dirtyRect.AddEvent(e);
    }
  }
}

// Shared by every key edit. Call it only after the range has been widened by the Extend members,
// because the times are recorded as they stand.
void CAutoNote::SetupKeyChangeInfo(int track, const MCTime& timeStart, const MCTime& timeEnd,
                                   const MCTime& measureStart, const MCTime& measureEnd) {
  m_notateInfo.SetNotateRange(CNotateInfo::kNotateEdits);
  m_notateInfo.AddTrack(track, timeStart, timeEnd, measureStart, measureEnd);
  m_notateInfo.SetRange(16);
  m_notateInfo.SetPaginateStyle(1);
  m_notateInfo.SetPaginateStyle(128);
  m_notateInfo.SetPaginateStyle(512);
  m_notateInfo.SetPaginateRange(15);
}

namespace {

// The conductor measure before a time; null at time zero or before measure 1.
ECMeasure* StrMeasureBefore(ECConductor* conductor, MCTime time) {
  const int n = conductor->GetMeasureNumberBeforeTime(time);
  return n > 0 ? conductor->GetMeasure(0, n) : nullptr;
}

// A key with neither sharps nor flats shows the naturals of the one before.
void StrShowKey(ECKey* key, ECKey* shown, ECKey* previous) {
  auto* data = dynamic_cast<DCsvKey*>(key->GetData(2, 0));
  if (!data) return;
  if (!shown->GetNumSharps() && !shown->GetNumFlats() && previous) {
    data->SetKey(previous->GetNumSharps() - previous->GetNumFlats(), previous->GetMode());
    data->SetCancelPreviousKey(1);
  } else {
    data->SetKey(shown->GetNumSharps() - shown->GetNumFlats(), shown->GetMode());
    data->SetCancelPreviousKey(0);
  }
}

}  // namespace

// Record 0 is the new key, 1 the key before it and 2 the key after it. The command may remove
// either neighbour when the new key makes it superfluous, which IsRemoved reports; a removed
// neighbour must leave the ruler and must not take part in the choice of naturals.
int CAutoNote::PrepareAddKey(CCBase* command) {
  auto* add = dynamic_cast<CCAddKey*>(command);
  ECKey* key = add ? add->GetKey(0) : nullptr;
  if (!key || !m_pConductor) return 0;
  ACCreateData create;
  create.SetStaffParent(m_pConductor);
  create.SetResolution(GetResolution());
  create.CreateAll(1);
  create.Apply(key);
  m_dirtyRect.AddEvent(key);
  const int track = key->GetTrack();
  ECStaff* staff = Staff(track);
  if (!staff) return 0;
  const bool grand = staff->GetStaffType() == an::kGrandStaff;
  MCTime time = add->GetKeyTime(0);
  const MCTime next = StrOr(add->GetKeyTime(2), MCTime::TimeMax());
  // A key change inside the piece gives the measure before it barline type 1. The removal paths in
  // this group set that barline back to 0.
  if (time != MCTime(0.0f)) ChangeBarlineType(StrMeasureBefore(m_pConductor, time), 1);
  CCKeyInfo* before = add->GetKeyInfo(1);
  ECKey* previous = before ? before->GetKey() : nullptr;
  if (previous && before->IsRemoved()) {
    StrRulerRemove(previous, m_pConductor, 1);
    if (grand) UpdateOtherKey(staff, previous);
    MCTime at = *previous->GetTime();
    ECKey* earlier = staff->GetKeyBeforeTime(at, previous->GetHand());
    // With the neighbour gone, the key in force before it becomes the one to cancel. The lookup
    // can return the removed key itself, which then counts as no earlier key.
    previous = earlier != previous ? earlier : nullptr;
  }
  // The other hand's key at exactly this time is drawn beside the new one.
  if (grand) UpdateOtherKey(staff, key);
  // Naturals make sense only against an earlier key of the same hand; a key at the same time is
  // replaced, not cancelled.
  const bool cancels = previous && previous->GetHand() == key->GetHand() && *previous->GetTime() != *key->GetTime();
  StrShowKey(key, key, cancels ? previous : nullptr);
  CCKeyInfo* after = add->GetKeyInfo(2);
  ECKey* following = after ? after->GetKey() : nullptr;
  if (following && after->IsRemoved()) {
    // The key after this one no longer marks a change, so the barline in front of it becomes an
    // ordinary one again.
    ChangeBarlineType(StrMeasureBefore(m_pConductor, *following->GetTime()), 0);
    StrRulerRemove(following, m_pConductor, 1);
    if (grand) UpdateOtherKey(staff, following);
  }
  // A following key without sharps or flats draws the naturals of whatever precedes it, and that
  // is now the new key. If the new key has two sharps, a C major key after it must show two
  // naturals whatever it showed before.
  if (following && following != previous && !following->GetNumSharps() && !following->GetNumFlats() &&
      following->GetHand() == key->GetHand() && *following->GetTime() != *key->GetTime())
    StrShowKey(following, following, key);
  return RenotateKeyChange(command, staff, track, add->GetKeyTime(0), next, after);
}

// The measures from a key change to the next key are notated again, widened
// as the key change asks; everything is redrawn.
int CAutoNote::RenotateKeyChange(CCBase* command, ECStaff* staff, int track, MCTime time, const MCTime& next,
                                 CCKeyInfo* after) {
  EventList measures;
  // Equal times mean an empty span, so the single measure around the time is used.
  if (time == next) {
    if (ECMeasure* m = m_pConductor->GetMeasure(track, time, 0, 1)) measures.AddTail(m);
  } else {
    m_pConductor->GetMeasures(track, time, next, measures);
  }
  MCTime start = time, end = next;
  GetRangeForMeasures(measures, start, end);
  // Clearing covers the measures from the key change on. The two calls after it widen only the
  // recorded range, so the measure before the change is notated and drawn again but keeps its
  // accidentals and spelling.
  DirtyKeyChangeRange(command, measures);
  ExtendKeyChangeStart(time, start);
  ExtendKeyChangeEnd(staff, after, end);
  SetupKeyChangeInfo(track, time, next, start, end);
  m_dirtyRect.SetRedrawAll(1);
  return 1;
}

// The mirror of PrepareAddKey: the key leaves the ruler, the barline before it returns to type 0,
// and the music up to the next key is spelled again under the earlier key. If the command removes
// the next key as well, RenotateKeyChange takes its record and extends the range over that key's
// scope.
int CAutoNote::PrepareRemoveKey(CCBase* command) {
  auto* remove = dynamic_cast<CCRemoveKey*>(command);
  ECKey* key = remove ? remove->GetKey(0) : nullptr;
  if (!key || !m_pConductor) return 0;
  StrRulerRemove(key, m_pConductor, 1);
  const int track = key->GetTrack();
  ECStaff* staff = Staff(track);
  if (!staff) return 0;
  const bool grand = staff->GetStaffType() == an::kGrandStaff;
  MCTime time = remove->GetKeyTime(0);
  const MCTime next = StrOr(remove->GetKeyTime(2), MCTime::TimeMax());
  if (grand) UpdateOtherKey(staff, key);
  CCKeyInfo* after = remove->GetKeyInfo(2);
  if (after && after->GetKey() && after->IsRemoved()) {
    ECKey* following = after->GetKey();
    ChangeBarlineType(StrMeasureBefore(m_pConductor, *following->GetTime()), 0);
    StrRulerRemove(following, m_pConductor, 1);
    if (grand) UpdateOtherKey(staff, following);
  }
  if (time != MCTime(0.0f)) ChangeBarlineType(StrMeasureBefore(m_pConductor, time), 0);
  return RenotateKeyChange(command, staff, track, remove->GetKeyTime(0), next, after);
}

int CAutoNote::PrepareEditKey(CCBase* command, ECBase* liveEvent, ECBase* changedEvent) {
  auto* live = dynamic_cast<ECKey*>(liveEvent);
  auto* changed = dynamic_cast<ECKey*>(changedEvent);
  if (!live || !changed || !m_pConductor) return 0;
  // Only the signature counts. A change of mode alone, such as from C major to A minor, alters no
  // accidental and ends here as handled.
  if (live->GetNumSharps() == changed->GetNumSharps() && live->GetNumFlats() == changed->GetNumFlats()) return 1;
  StrRulerRemove(live, m_pConductor, 0);
  const int track = live->GetTrack();
  ECStaff* staff = Staff(track);
  if (!staff) return 0;
  MCTime spanStart, spanEnd;
  GetKeySpan(spanStart, spanEnd, live, staff);
  MCTime at = *live->GetTime();
  ECKey* previous = staff->GetKeyBeforeTime(at, live->GetHand());
  // The live key's data is set from the changed copy, since the live key still has the old
  // signature at this point. A lookup that returns the key itself is treated as finding no key
  // before it.
  StrShowKey(live, changed, previous != live ? previous : nullptr);
  EventList measures;
  if (spanStart == spanEnd) {
    if (ECMeasure* m = m_pConductor->GetMeasure(track, spanStart, 0, 1)) measures.AddTail(m);
  } else {
    m_pConductor->GetMeasures(track, spanStart, spanEnd, measures);
  }
  MCTime start = spanStart, end = spanEnd;
  GetRangeForMeasures(measures, start, end);
  DirtyKeyChangeRange(command, measures);
  ExtendKeyChangeStart(spanStart, start);
  SetupKeyChangeInfo(track, spanStart, spanEnd, start, end);
  m_dirtyRect.SetRedrawAll(1);
  return 1;
}

// Used for a key that disappears with its measure, where no key command has recorded the
// neighbours. They are looked up on the staff instead: the key before the span's start and the one
// in force at its end.
int CAutoNote::RemoveMeasureKey(CCBase* command, ECBase* event, ECBase*) {
  auto* key = dynamic_cast<ECKey*>(event);
  if (!key || !m_pConductor) return 0;
  StrRulerRemove(key, m_pConductor, 1);
  auto* staff = dynamic_cast<ECStaff*>(key->GetAncestor(an::kStaffId, -1));
  if (!staff) return 0;
  MCTime spanStart, spanEnd;
  GetKeySpan(spanStart, spanEnd, key, staff);
  const int track = m_pConductor->GetTrackNumber(1, staff);
  const bool grand = staff->GetStaffType() == an::kGrandStaff;
  if (grand) UpdateOtherKey(staff, key);
  MCTime endAt = spanEnd;
  ECKey* following = staff->GetKeyAtTime(endAt, key->GetHand());
  MCTime startAt = spanStart;
  ECKey* previous = staff->GetKeyBeforeTime(startAt, key->GetHand());
  // With the middle key gone, two equal keys follow each other. In G, D, G the second G changes
  // nothing any more once D is removed, so its barline becomes ordinary and it leaves the ruler.
  if (previous && following && previous != following && *previous == *following) {
    ChangeBarlineType(StrMeasureBefore(m_pConductor, *following->GetTime()), 0);
    StrRulerRemove(following, m_pConductor, 1);
    if (grand) UpdateOtherKey(staff, following);
  }
  EventList measures;
  m_pConductor->GetMeasures(track, spanStart, spanEnd, measures);
  MCTime start = spanStart, end = spanEnd;
  GetRangeForMeasures(measures, start, end);
  DirtyKeyChangeRange(command, measures);
  ExtendKeyChangeStart(spanStart, start);
  SetupKeyChangeInfo(track, spanStart, spanEnd, start, end);
  m_dirtyRect.SetRedrawAll(1);
  return 1;
}

// ---------------------------------------------------------------------------
// Meters.

// n divisions give n - 1 dotted barlines per measure, at the ends of the
// first n - 1 divisions. A measure that already holds one at that tick (a
// redo brings back the ones the edit added) gets no second.
void CAutoNote::AddDottedBarlines(ECMeter* meter, EventList& measures) {
  if (!meter || !m_pPerformance) return;
  CArray<UINT, UINT> divisions;
  meter->GetSubdivision(1, divisions, an::kNotationPPQ);
  // A measure with a single division has no inner boundary and so needs no dotted barline.
  if (divisions.GetSize() < 2) return;
  // This function keeps a reference of its own, so the command is released at the end whether or
  // not it was applied.
  auto* add = new CCAdd;
  add->Ref();
  bool any = false;
  for (POSITION pos = measures.GetHeadPosition(); pos;) {
    ECBase* measure = measures.GetNext(pos);
    std::vector<unsigned short> present;
    if (EventList* kids = measure->GetChildren())
      for (POSITION k = kids->GetHeadPosition(); k;) {
        auto* barline = dynamic_cast<ECBarline*>(kids->GetNext(k));
        auto* data = barline ? dynamic_cast<DCsvBarline*>(barline->GetData(2, 0)) : nullptr;
        // Only barlines at the dotted position count as present; the measure's closing barline
        // lies at another position and must not hide a missing one.
        if (data && barline->GetBarlinePos() == kStrDottedPos) present.push_back(data->GetTickStart());
      }
    unsigned short sum = 0;
    // The loop stops before the last division because its end is the measure's own barline.
    // Divisions of 960, 960 and 480 ticks give barlines at 960 and 1920, and none at 2400.
    for (INT_PTR i = 0; i + 1 < divisions.GetSize(); ++i) {
      sum = (unsigned short)(sum + divisions[i]);
      bool there = false;
      for (unsigned short t : present) there = there || t == sum;
      if (there) continue;
      auto* barline = new ECBarline;
      barline->SetBarlineType(kStrDottedType);
      barline->SetBarlinePos(kStrDottedPos);
      MCTime at = *measure->GetTime();
      at += StrTicks(sum);
      barline->SetTime(&at);
      if (auto* data = dynamic_cast<DCsvBarline*>(barline->GetData(2, 1))) data->SetTickStart(sum);
      add->Add(barline, measure, FCMidi::MidiNull());
      any = true;
    }
  }
  // Applied only when something was added; otherwise an empty command would join the undo step.
  if (any) StrApplyNow(add, m_pPerformance);
  add->Unref(1);
}

int CAutoNote::PrepareAddMeter(CCBase* command) {
  auto* add = dynamic_cast<CCAddMeter*>(command);
  ECMeter* meter = add ? add->GetMeter(0) : nullptr;
  if (!meter || !m_pConductor) return 0;
  ACCreateData create;
  create.Apply(meter);
  m_dirtyRect.AddEvent(meter);
  MCTime time = add->GetMeterTime(0);
  // The conductor still answers with the meter in force before the edit. Its scope gives the end
  // of the affected music, and comparing it with the new meter shows whether the barring changes
  // at all.
  ECMeter* old = m_pConductor->GetMeterAtTime(time);
  if (!old) return 0;
  MCTime scopeStart, scopeEnd;
  m_pConductor->GetMeterScope(old, scopeStart, scopeEnd);
  auto* data = dynamic_cast<DCsvMeter*>(meter->GetData(2, 0));
  if (data && data->IsShowDivisions()) {
    EventList measures;
    m_pConductor->GetMeasures(0, time, scopeEnd, measures);
    AddDottedBarlines(meter, measures);
  }
  // A meter equal to the one already in force moves no barlines, so the notes are left as they are
  // and only the range is recorded.
  if (*meter != *old) return PrepareMeterChange(command, time, scopeEnd);
  return PrepareRedundantMeter(command, time, scopeEnd);
}

int CAutoNote::PrepareRemoveMeter(CCBase* command) {
  auto* remove = dynamic_cast<CCRemoveMeter*>(command);
  ECMeter* meter = remove ? remove->GetMeter(0) : nullptr;
  if (!meter || !m_pConductor) return 0;
  MCTime start, end;
  m_pConductor->GetMeterScope(meter, start, end);
  StrRulerRemove(meter, m_pConductor, 0);
  EventList mirrors;
  // The mirrors are copied into a list of their own, so the walk does not depend on the meter's
  // live list while they leave the ruler.
  mirrors.AddTail(&meter->GetMirrors());
  for (POSITION pos = mirrors.GetHeadPosition(); pos;) StrRulerRemove(mirrors.GetNext(pos), m_pConductor, 0);
  auto* data = dynamic_cast<DCsvMeter*>(meter->GetData(2, 0));
  if (data && data->IsShowDivisions()) {
    EventList measures;
    m_pConductor->GetMeasures(0, start, end, measures);
    ClearDottedBarlines(command, measures);
  }
  ECMeter* previous = m_pConductor->GetMeterBeforeTime(start);
  // If the earlier meter equals the removed one, the measures keep their lengths and nothing needs
  // to be barred again. The dotted barlines are already cleared by then, since they belonged to
  // the removed meter.
  if (previous && previous != meter && *previous == *meter) return PrepareRedundantMeter(command, start, end);
  return PrepareMeterChange(command, start, end);
}

int CAutoNote::PrepareEditMeterData(CCBase* edit, CCEditDataItem* item, DCBase* liveData, DCBase* changedData) {
  auto* live = dynamic_cast<DCsvMeter*>(liveData);
  auto* changed = dynamic_cast<DCsvMeter*>(changedData);
  auto* meter = item && item->GetData() ? dynamic_cast<ECMeter*>(item->GetData()->GetOwner()) : nullptr;
  if (!live || !changed || !meter || !m_pConductor) return 0;
  MCTime start, end;
  m_pConductor->GetMeterScope(meter, start, end);
  // Dotted barlines are added or cleared only when the setting flips, so other edits of the
  // meter's data leave them untouched.
  if (live->IsShowDivisions() != changed->IsShowDivisions()) {
    EventList measures;
    m_pConductor->GetMeasures(0, start, end, measures);
    if (changed->IsShowDivisions())
      AddDottedBarlines(meter, measures);
    else
      ClearDottedBarlines(edit, measures);
  }
  if (live->IsHidden() != changed->IsHidden() || live->IsDisplayOverride() != changed->IsDisplayOverride() ||
      live->GetDisplayNumerator() != changed->GetDisplayNumerator() ||
      live->GetDisplayDenominator() != changed->GetDisplayDenominator()) {
    StrRulerRemove(meter, m_pConductor, 0);
    m_dirtyRect.AddEvent(meter);
    // The range begins one measure early. A meter at the very start has no measure before it, so 0
    // becomes 1 and the range begins with the first measure.
    int n = m_pConductor->GetMeasureNumberBeforeTime(start);
    if (n == 0) n = 1;
    if (ECMeasure* before = m_pConductor->GetMeasure(0, n)) start = *before->GetTime();
    m_notateInfo.SetNotateRange(CNotateInfo::kNotateEdits);
    m_notateInfo.AddTrack(1, start, end, start, end);
    m_notateInfo.SetRange(16);
    m_notateInfo.SetPaginateStyle(1);
    m_notateInfo.SetPaginateStyle(128);
    m_notateInfo.SetPaginateRange(15);
    // Hiding or showing the meter alone does not get here; the base data is edited only when the
    // displayed numbers or their override change.
    if (live->IsDisplayOverride() != changed->IsDisplayOverride() ||
        live->GetDisplayNumerator() != changed->GetDisplayNumerator() ||
        live->GetDisplayDenominator() != changed->GetDisplayDenominator())
      EditBaseData(edit, item, live, changed);
    // The margin shows the meter too; a headless controller has none.
    if (m_pView && s_pfnUpdateMargin) s_pfnUpdateMargin(m_pView);
  }
  return 1;
}

// Clears everything a new measure length makes invalid, track by track. Both times are references
// and may move outwards: when a tie chain reaches past the range, the range grows to the whole
// chain, and every later track is then handled over the larger span.
int CAutoNote::PrepareMeterChange(CCBase* command, MCTime& start, MCTime& end) {
  ACDirty notes(6);
  for (int kind : {kStrTimeKind, kStrBeamKind, kStrMultivoiceKind, kStrStemKind, kStrValueKind, kStrChordKind})
    notes.AddDirtyType(kind);
  ACDirty measuresOnly(3);
  // Depth 0 limits this set to the measures themselves, while the first set also reaches the notes
  // below them.
  measuresOnly.SetDepth(0);
  for (int kind : {kStrSpellingKind, kStrRestKind, kStrStemKind}) measuresOnly.AddDirtyType(kind);
  MCTime rangeStart = start, rangeEnd = end;
  for (int n = 1; n <= m_pConductor->GetMaxTrackNumber(1); ++n) {
    EventList measures;
    m_pConductor->GetMeasures(n, start, end, measures);
    MCTime s = start, e = end;
    if (ClearTiesInRange(command, measures, s, e, 14, 0) == 1) {
      // Clearing the ties moved s and e out to the ends of the chains, so the measures are fetched
      // again to include the ones just reached.
      measures.RemoveAll();
      m_pConductor->GetMeasures(n, s, e, measures);
      if (s < start) start = s;
      if (e > end) end = e;
    }
    for (int id : {(int)an::kRestId, (int)an::kChordId, (int)kStrDotId, (int)kStrBeamId})
      ClearEventsInRange(command, measures, start, end, id, 14, 0);
    MCTime ms = rangeStart, me = rangeEnd;
    GetRangeForMeasures(measures, ms, me);
    // Without measures there is no measure range to merge, and ms and me would say nothing about
    // this track.
    if (!measures.IsEmpty()) {
      if (ms < rangeStart) rangeStart = ms;
      if (me > rangeEnd) rangeEnd = me;
    }
    notes.Reset();
    notes.Apply(&measures, 1);
    measuresOnly.Reset();
    measuresOnly.Apply(&measures, 1);
  }
  RecordMeterRange(CNotateInfo::kNotateAddedMeasures, start, end, rangeStart, rangeEnd);
  return 1;
}

// The kNotateNothing recorded here is what ProcessAddMeter and ProcessRemoveMeter test first, so
// phase 1 ends there without work.
int CAutoNote::PrepareRedundantMeter(CCBase*, MCTime& start, MCTime& end) {
  MCTime rangeStart = start;
  RecordMeterRange(CNotateInfo::kNotateNothing, start, end, rangeStart, end);
  return 1;
}

// A meter's range starts at the measure before the one at the range's start
// (both the time and the measure range move back); the saved grid is used
// next.
void CAutoNote::RecordMeterRange(int notateRange, MCTime& start, const MCTime& end, MCTime& rangeStart,
                                 const MCTime& rangeEnd) {
  // A range that starts in measure 5 is moved to the start of measure 4. One in measure 1 keeps
  // its start, since no measure comes before it.
  const int n = m_pConductor ? m_pConductor->GetMeasureNumberAtTime(rangeStart) : 0;
  if (n > 1)
    if (ECMeasure* before = m_pConductor->GetMeasure(0, n - 1)) {
      rangeStart = *before->GetTime();
      start = rangeStart;
    }
  m_notateInfo.SetNotateRange((unsigned char)notateRange);
  m_notateInfo.SetRange(8);
  m_notateInfo.SetPaginateRange(3);
  m_notateInfo.SetTimeStart(start);
  m_notateInfo.SetTimeEnd(end);
  m_notateInfo.SetMeasureStart(rangeStart);
  m_notateInfo.SetMeasureEnd(rangeEnd);
  m_resolutionReset = 1;
}

// ---------------------------------------------------------------------------
// Measures.

int CAutoNote::ClearTiesOverBarline(CCBase* command, int n, MCTime& start, MCTime& end, MCTime& measureStart,
                                    MCTime& measureEnd) {
  ECMeasure* conductorMeasure = m_pConductor->GetMeasure(0, n);
  if (!conductorMeasure) return 0;
  start = measureStart = *conductorMeasure->GetTime();
  // GetTieRange overwrites start for every chain, so the lookups on the other tracks use this
  // fixed copy of the measure's time.
  MCTime at = start;
  ECMeter* meter = m_pConductor->GetMeterAtTime(at);
  int result = 0;
  for (int i = 1; i <= m_pConductor->GetMaxTrackNumber(1); ++i) {
    ECMeasure* m = m_pConductor->GetMeasure(i, at, 0, 1);
    if (!m) continue;
    CTie ties;
    EventList over;
    // The list belongs to the CTie object, which is used again inside the loop, so its contents
    // are copied out first.
    if (EventList* found = ties.GetTiesOverBarline(m, meter)) over.AddTail(found);
    for (POSITION pos = over.GetHeadPosition(); pos;) {
      auto* tie = dynamic_cast<ECTie*>(over.GetNext(pos));
      ECNote* head = tie ? ties.GetHeadOfTie(tie) : nullptr;
      if (!head) continue;
      // The range is taken from the head of the chain, because a chain may have begun several
      // measures earlier and has to be rebuilt from its first note.
      ties.GetTieRange(head, start, end);
      if (ClearTiesInRange(command, m, start, end, 14, 0) != 1) continue;
      EventList measures;
      m_pConductor->GetMeasures(i, start, end, measures);
      GetRangeForMeasures(measures, measureStart, measureEnd);
      // Rests are cleared to the end of the last measure and not only to the end of the chain,
      // since shortening a tied note changes how the remainder of that measure is filled.
      ClearEventsInRange(command, measures, start, measureEnd, an::kRestId, 14, 0);
      ClearEventsInRange(command, measures, start, end, an::kChordId, 14, 0);
      ClearEventsInRange(command, measures, start, end, kStrBeamId, 14, 0);
      ACDirty dirty(8);
      dirty.SetTimeRange(start, end, 0);
      for (int kind : {kStrTimeKind, kStrMultivoiceKind, kStrValueKind, kStrSpellingKind, kStrStemKind, kStrBeamKind,
                       kStrChordKind, kStrRestKind})
        dirty.AddDirtyType(kind);
      dirty.Apply(&measures, 1);
      result = 1;
    }
    m_dirtyRect.AddEvent(m);
  }
  return result;
}

namespace {

// Tells blank inserted measures from pasted music. PrepareAddMeasure asks for the lighter
// kNotateAddedMeasures only when this is false.
bool StrAnyContent(CCAdd* add) {
  MCPtrList& items = add->GetAddList();
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCAddItem*>(items.GetNext(pos));
    ECBase* e = item ? item->GetChild() : nullptr;
    if (!e || !e->GetChildren()) continue;
    // A staff measure always holds its measure-level parts; content is
    // anything of its own below a measure.
    if (!e->GetChildren()->IsEmpty()) return true;
  }
  return false;
}

// Width overrides were set for the old division into systems, so they are reset over the whole
// score before measures are added or removed.
void StrResetWidths(ECConductor* conductor) {
  EventList measures;
  conductor->GetMeasures(0, MCTime(0.0f), MCTime::TimeMax(), measures);
  for (POSITION pos = measures.GetHeadPosition(); pos;)
    if (auto* data = dynamic_cast<DCsvConductorMeasure*>(measures.GetNext(pos)->GetData(2, 0)))
      data->SetWidthOverride(255, 0);
}

}  // namespace

int CAutoNote::PrepareAddMeasure(CCBase* command) {
  auto* add = dynamic_cast<CCAddMeasure*>(command);
  if (!add || !m_pConductor) return 0;
  StrResetWidths(m_pConductor);
  // The insert index counts from 0 and measure numbers from 1. An index of 4 therefore puts the
  // new measures in front of the present measure 5, and one past the last measure means appending.
  const int first = add->GetInsertIndex() + 1;
  const bool content = StrAnyContent(add);
  if (first > m_pConductor->GetMaxMeasureNumber()) {
    // Appended: the range is known only once they exist (phase 1).
    const MCTime t = m_pConductor->GetMaxMeasureEndTime();
    // While a run is under way its range must not be touched, so only the earliest start is kept
    // for NotatePendingMeasures.
    if (m_notateInfo.IsAutoNotating()) {
      m_pendingStart = m_pendingStart == MCTime::TimeNull() || t < m_pendingStart ? t : m_pendingStart;
      return 0;
    }
    // The range is empty for now, from t to t. ProcessAddMeasure adds the length of the new
    // measures to its end once they exist.
    m_notateInfo.SetTimeStart(t);
    m_notateInfo.SetMeasureStart(t);
    m_notateInfo.SetTimeEnd(t);
    m_notateInfo.SetMeasureEnd(t);
    if (!content) m_notateInfo.SetNotateRange(CNotateInfo::kNotateAddedMeasures);
    m_notateInfo.SetRange(8);
    m_notateInfo.SetPaginateRange(3);
    m_resolutionReset = 1;
    StrUpdateLastPage(m_pConductor);
    // The present last measure gives up its final barline, because music will follow it;
    // ProcessAddMeasure puts type 3 on the new last measure.
    ChangeBarlineType(m_pConductor->GetMeasure(0, m_pConductor->GetMaxMeasureNumber()), 0);
    return 1;
  }
  ECMeasure* at = m_pConductor->GetMeasure(0, first);
  MCTime start, end;
  GetRangeForMeasures(at, start, end);
  MCTime measureStart = start, measureEnd = end;
  if (m_notateInfo.IsAutoNotating()) {
    // Recorded for after the run (the run would not see it).
    m_pendingStart = m_pendingStart == MCTime::TimeNull() || start < m_pendingStart ? start : m_pendingStart;
    return 0;
  }
  // Inserting between two measures pulls them apart, so chains tied across that barline are
  // cleared and the range grows to hold them.
  if (first > 1) ClearTiesOverBarline(command, first - 1, start, end, measureStart, measureEnd);
  // Measures inserted at the front push the old first measure inwards. Its clefs and keys were
  // spaced as the opening signs of the piece, so they leave the ruler to be placed again.
  if (first == 1)
    for (int i = 1; i <= m_pConductor->GetMaxTrackNumber(1); ++i) {
      ECMeasure* m = m_pConductor->GetMeasure(i, start, 0, 1);
      if (!m) continue;
      ACFindEvents find(2);
      find.AddEvtType(kStrClefId);
      find.AddEvtType(kStrKeyId);
      find.SetDepth(1);
      find.Apply(m);
      EventList signs;
      signs.AddTail(&find.GetEvents());
      for (POSITION pos = signs.GetHeadPosition(); pos;) {
        ECBase* sign = signs.GetNext(pos);
        if (sign != m) StrRulerRemove(sign, m_pConductor, 255);
      }
    }
  m_notateInfo.SetTimeStart(start);
  m_notateInfo.SetMeasureStart(measureStart);
  m_notateInfo.SetTimeEnd(end);
  m_notateInfo.SetMeasureEnd(measureEnd);
  if (!content) m_notateInfo.SetNotateRange(CNotateInfo::kNotateAddedMeasures);
  m_notateInfo.SetRange(8);
  m_notateInfo.SetPaginateRange(3);
  m_resolutionReset = 1;
  StrUpdateLastPage(m_pConductor);
  return 1;
}

// Works while the measures are still in the score. Removing two from index 4 takes out measures 5
// and 6: ties are cleared over the barlines after 4 and after 6, and measure 7 is the one that
// moves up against measure 4. When the region reaches the last measure, only the first of these
// barlines matters.
int CAutoNote::PrepareRemoveMeasure(CCBase* command) {
  auto* remove = dynamic_cast<CCRemoveMeasure*>(command);
  if (!remove || !m_pConductor) return 0;
  StrResetWidths(m_pConductor);
  const int first = remove->m_nRemoveIndex + 1;
  const int count = remove->GetRemoveCount();
  MCTime start(0.0f), measureStart(0.0f);
  MCTime end = MCTime::TimeMax(), measureEnd = MCTime::TimeMax();
  remove->GetRemoveRegion(measureStart, measureEnd);
  if (first > 1) {
    MCTime scratch;
    // Only the start side is wanted here; the scratch argument takes the end times so that the
    // real ones are kept.
    ClearTiesOverBarline(command, first - 1, start, scratch, measureStart, scratch);
    if (ECMeasure* before = m_pConductor->GetMeasure(0, first - 1)) start = measureStart = *before->GetTime();
  }
  const int last = m_pConductor->GetMaxMeasureNumber();
  if (first + count <= last) {
    // The measure after the region comes next to the music before it: a
    // chain tied on from there now ends in it, over the rests that stood
    // at its start. Its rests go and it is notated again.
    const MCTime after = measureEnd;
    for (int i = 1; i <= m_pConductor->GetMaxTrackNumber(1); ++i)
      if (ECMeasure* m = m_pConductor->GetMeasure(i, after, 0, 1)) {
        MCTime s = after, e = MCTime::TimeMax();
        ClearRestsInRange(command, m, s, e, 14);
        DirtyMeasuresForNotation(m);
      }
    MCTime scratch;
    // The opposite case: chains leading out of the last removed measure can move only the end
    // times, and end stays at TimeMax when there are none.
    ClearTiesOverBarline(command, first + count - 1, scratch, end, scratch, measureEnd);
  }
  m_notateInfo.SetTimeStart(start);
  m_notateInfo.SetMeasureStart(measureStart);
  // Both ways out of this function need these settings, and the range's end must have been
  // recorded before either uses them.
  auto finishRequest = [&] {
    m_notateInfo.SetNotateRange(CNotateInfo::kNotateRemovedMeasures);
    m_notateInfo.SetRange(8);
    m_notateInfo.SetPaginateRange(3);
    m_resolutionReset = 1;
    StrUpdateLastPage(m_pConductor);
  };
  // The region reaches the end of the score. Nothing follows that stood under the removed clefs
  // and keys, so the walk over the removed items below is not needed.
  if (first + count > last) {
    // With no measure before the region (every measure asked for) no
    // barline is retyped: measure 0 does not exist.
    if (first > 1) ChangeBarlineType(m_pConductor->GetMeasure(0, first - 1), 3);
    const MCTime t = m_pConductor->GetMaxMeasureEndTime();
    m_notateInfo.SetTimeEnd(t);
    m_notateInfo.SetMeasureEnd(t);
    finishRequest();
    return 1;
  }
  m_notateInfo.SetTimeEnd(end);
  m_notateInfo.SetMeasureEnd(measureEnd);
  finishRequest();
  // Music after the region may have depended on a key or clef inside it. Those signs are still in
  // the score, so their spans can be looked up and recorded for their tracks.
  MCPtrList& items = remove->GetRemoveList();
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCRemoveItem*>(items.GetNext(pos));
    ECBase* e = item ? item->GetChild() : nullptr;
    if (!e) continue;
    switch (e->GetEventId()) {
      case kStrKeyId: RemoveMeasureKey(command, e, nullptr); break;
      case kStrClefId: {
        StrRulerRemove(e, m_pConductor, 0);
        EventList mirrors;
        mirrors.AddTail(&static_cast<ECClef*>(e)->GetMirrors());
        for (POSITION m = mirrors.GetHeadPosition(); m;) StrRulerRemove(mirrors.GetNext(m), m_pConductor, 0);
        RemoveMeasureClef(command, e, nullptr);
        break;
      }
      case kStrMirrorId: StrRulerRemove(e, m_pConductor, 0); break;
      default: break;
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Phase 1.

int CAutoNote::ProcessAddMeasure(CCBase* command) {
  auto* add = dynamic_cast<CCAddMeasure*>(command);
  if (!add || !m_pConductor) return 0;
  const int first = add->GetInsertIndex() + 1;
  const int count = add->GetInsertCount();
  const int max = m_pConductor->GetMaxMeasureNumber();
  // The measures have been inserted by now, so measure number first is the first new one.
  ECMeasure* firstMeasure = first <= max ? m_pConductor->GetMeasure(0, first) : nullptr;
  MCTime start = firstMeasure ? *firstMeasure->GetTime() : m_pConductor->GetMaxMeasureEndTime();
  MCTime end;
  // With two measures inserted at number 5, the last new one is 6 and the range ends where it
  // ends. If they are the last in the score, the score's end is used.
  if (first + count <= max) {
    MCTime s;
    GetRangeForMeasures(m_pConductor->GetMeasure(0, first + count - 1), s, end);
  } else {
    end = m_pConductor->GetMaxMeasureEndTime();
  }
  if (m_notateInfo.IsAutoNotating()) {
    // A run is under way: the new measures get their data now and are
    // notated when it has ended.
    CreateDataForNewMeasureBlock(start, end);
    ChangeBarlineType(m_pConductor->GetMeasure(0, m_pConductor->GetMaxMeasureNumber()), 3);
    if (m_pendingStart == MCTime::TimeNull() || start < m_pendingStart) m_pendingStart = start;
    if (m_pendingEnd == MCTime::TimeNull() || end > m_pendingEnd) m_pendingEnd = end;
    return 1;
  }
  // The recorded end dates from before the insertion, so it is pushed on by the length of the new
  // measures. Two measures of four quarters move it by eight. TimeNull and TimeMax are not real
  // positions and stay as they are.
  const MCTime length = end - start;
  MCTime timeEnd = m_notateInfo.GetTimeEnd();
  MCTime measureEnd = m_notateInfo.GetMeasureEnd();
  if (timeEnd != MCTime::TimeNull() && timeEnd < MCTime::TimeMax()) m_notateInfo.SetTimeEnd(timeEnd + length);
  if (measureEnd != MCTime::TimeNull() && measureEnd < MCTime::TimeMax())
    m_notateInfo.SetMeasureEnd(measureEnd + length);
  // The new measures need their notation data before Process can notate them, and the final
  // barline can only be set on a measure that has it.
  CreateDataForNewMeasureBlock(start, end);
  ChangeBarlineType(m_pConductor->GetMeasure(0, m_pConductor->GetMaxMeasureNumber()), 3);
  return Process(command);
}

// Does the work that measures added during a run had to postpone. A null pending start means there
// is none. The end may be null even so, if only the Prepare phase has recorded anything, and the
// score's end then stands in for it.
void CAutoNote::NotatePendingMeasures() {
  if (m_pendingStart == MCTime::TimeNull() || m_notateInfo.IsAutoNotating() || !m_pConductor) return;
  const MCTime start = m_pendingStart;
  const MCTime end = m_pendingEnd == MCTime::TimeNull() ? m_pConductor->GetMaxMeasureEndTime() : m_pendingEnd;
  // Both times are cleared before notating, so that measures added during this pass are recorded
  // afresh and not lost when it ends.
  m_pendingStart = MCTime::TimeNull();
  m_pendingEnd = MCTime::TimeNull();
  m_notateInfo.SetAutoNotating(1);
  for (int track = 1; track <= m_pConductor->GetMaxTrackNumber(1); ++track)
    if (ECStaff* staff = Staff(track)) {
      // The note and spelling stages keep a time range of their own, which has to be set to the
      // pending span before the staff is notated.
      m_note.SetTimeRange(start, end);
      m_spell.SetTimeRange(start, end);
      NotateStaffBetween(staff, start, end);
    }
  m_notateInfo.SetAutoNotating(0);
}

int CAutoNote::ProcessRemoveMeasure(CCBase* command) {
  auto* remove = dynamic_cast<CCRemoveMeasure*>(command);
  if (!remove || !m_pConductor) return 0;
  // The record keeps the latest end it was given, so after a removal the
  // span may reach past the new end: the walk stops at the last measure.
  if (remove->m_nRemoveIndex == -1) {
    const MCTime last = m_pConductor->GetMaxMeasureEndTime();
    m_notateInfo.SetTimeEnd(last);
    m_notateInfo.SetMeasureEnd(last);
  }
  return Process(command);
}

int CAutoNote::ProcessAddMeter(CCBase* command) {
  if (m_notateInfo.GetNotateRange() == CNotateInfo::kNotateNothing) return 1;
  auto* add = dynamic_cast<CCAddMeter*>(command);
  ECMeter* meter = add ? add->GetMeter(0) : nullptr;
  if (!meter || !m_pConductor) return 0;
  MCTime start, end;
  m_pConductor->GetMeterScope(meter, start, end);
  MCTime added;
  const MCTime* newMeasures = nullptr;
  // A new meter can make the score need more measures to hold its music. The start of the first of
  // them is passed on so they get their data, and the measure before it gives up its final
  // barline.
  if (add->m_nNewMeasureCount > 0)
    if (ECMeasure* m = m_pConductor->GetMeasure(0, add->m_nFirstNewMeasure)) {
      added = *m->GetTime();
      newMeasures = &added;
      StrUpdateLastPage(m_pConductor);
      ChangeBarlineType(m_pConductor->GetMeasure(0, add->m_nFirstNewMeasure - 1), 0);
    }
  return ProcessMeterChange(command, meter, start, end, newMeasures);
}

int CAutoNote::ProcessRemoveMeter(CCBase* command) {
  if (m_notateInfo.GetNotateRange() == CNotateInfo::kNotateNothing) return 1;
  auto* remove = dynamic_cast<CCRemoveMeter*>(command);
  // Index 1 is the earlier meter, which now governs the music the removed one governed.
  ECMeter* meter = remove ? remove->GetMeter(1) : nullptr;
  if (!meter || !m_pConductor) return 0;
  MCTime start, end;
  m_pConductor->GetMeterScope(meter, start, end);
  // That meter's scope starts too early for this purpose. With 4/4 from measure 1 and a removed
  // 3/4 at measure 9, only the music from measure 9 on needs barring again, so the start is the
  // removed meter's time.
  start = remove->GetMeterTime(0);
  MCTime added;
  const MCTime* newMeasures = nullptr;
  if (remove->m_nNewMeasureCount > 0)
    if (ECMeasure* m = m_pConductor->GetMeasure(0, remove->m_nFirstNewMeasure)) {
      added = *m->GetTime();
      newMeasures = &added;
    }
  return ProcessMeterChange(command, meter, start, end, newMeasures);
}

// The score's own changes (clefs moved off a barline, tuplets that no
// longer fit dissolved) go into one command of the batch. Every tuplet is
// looked at before anything changes; one without a measure is left as it
// is and the rest is still done and notated.
int CAutoNote::ProcessMeterChange(CCBase* command, ECMeter* meter, MCTime start, MCTime end,
                                  const MCTime* newMeasures) {
  m_multivoice.SetGuessVoice(0);
  m_multivoice.SetSplit(255);
  // The range from the Prepare phase was measured with the old barlines, so it is replaced by the
  // scope of the meter now in force.
  m_notateInfo.SetTimeStart(start);
  m_notateInfo.SetMeasureStart(start);
  m_notateInfo.SetTimeEnd(end);
  m_notateInfo.SetMeasureEnd(end);
  if (newMeasures) {
    CreateDataForNewMeasureBlock(*newMeasures, end);
    ChangeBarlineType(m_pConductor->GetMeasure(0, m_pConductor->GetMaxMeasureNumber()), 3);
  }
  auto* moves = new CCNotationMove;
  moves->Ref();
  for (int i = 0; i <= m_pConductor->GetMaxTrackNumber(1); ++i) {
    EventList measures;
    m_pConductor->GetMeasures(i, start, end, measures);
    // Track 0 is the conductor: its measures hold no notes, and only rulers that already have
    // groups are given the new meter.
    if (i == 0) {
      for (POSITION pos = measures.GetHeadPosition(); pos;) {
        auto* data = dynamic_cast<DCsvConductorMeasure*>(measures.GetNext(pos)->GetData(2, 0));
        if (data && data->GetRuler()->GetNumberOfRulerGroups() > 0) data->GetRuler()->ChangeMeter(meter, 1);
      }
      continue;
    }
    EventList found;
    StrFind(measures, {kStrClefId, an::kTupletId, kStrLyricId}, found);
    for (POSITION pos = found.GetHeadPosition(); pos;) {
      ECBase* e = found.GetNext(pos);
      const int id = e->GetEventId();
      if (id == kStrClefId) {
        MCTime at = *e->GetTime();
        if (at == MCTime(0.0f)) continue;
        ECMeasure* holder = m_pConductor->GetMeasure(i, at, 0, 1);
        ECBase* from = StrMeasureParent(e);
        // Only a clef exactly on a new barline is moved. If measure 4 now starts at its time, it
        // goes to the end of measure 3, where a change of clef is written; a clef in the middle of
        // a measure, or at time zero, stays.
        if (!holder || !from || *holder->GetTime() != at) continue;
        const int n = m_pConductor->GetMeasureNumberBeforeTime(at);
        ECMeasure* before = n > 0 ? m_pConductor->GetMeasure(i, n) : nullptr;
        if (before && before != from) moves->AddMove(e, from, before, nullptr);
      } else if (id == an::kTupletId) {
        auto* tuplet = static_cast<ECTuplet*>(e);
        ECBase* measure = tuplet->GetAncestor(an::kMeasureId, -1);
        if (!measure) continue;
        // A nonzero result counts here as a reason to dissolve the tuplet.
        bool dissolve = tuplet->IsValid(measure, meter) != 0;
        MCTime s, t;
        if (!dissolve && tuplet->GetTupletRange(measure, meter, s, t, 0)) {
          MCTime at = s;
          // The tuplet's range is relative to its measure, so the measure's time is added before
          // comparing. A tuplet that would have to begin at another time than it does now no
          // longer fits the meter and is dissolved.
          at += *measure->GetTime();
          dissolve = at != *tuplet->GetTime();
        }
        if (!dissolve) continue;
        EventList kids;
        if (tuplet->GetChildren()) kids.AddTail(tuplet->GetChildren());
        ECBase* home = StrMeasureParent(tuplet);
        // Each child becomes an entry of its own with the tuplet's measure as home, which marks it
        // for Undo as a tuplet move.
        for (POSITION k = kids.GetHeadPosition(); k;) moves->AddMove(kids.GetNext(k), tuplet, measure, home);
      } else if (id == kStrLyricId) {
        auto* data = dynamic_cast<DCsvLyric*>(e->GetData(2, 0));
        const int pulse = MCRuler::GetPulse(meter);
        // Lyrics take their base value from the pulse of the meter, so it has to follow the new
        // one.
        if (data) data->SetBase((unsigned short)pulse, (unsigned short)pulse);
      }
    }
  }
  // Applied after the last track has been looked at and before Process, so that notation already
  // sees the clefs and notes in their new places.
  if (!moves->IsEmpty() && m_pPerformance) StrApplyNow(moves, m_pPerformance);
  moves->Unref(1);
  SetDirtyRect();
  return Process(command);
}

// Notates each added staff completely and directly, without going through Process. Items that are
// not staves are passed over.
int CAutoNote::ProcessAddTrack(CCBase* command) {
  auto* add = dynamic_cast<CCAdd*>(command);
  if (!add || !m_pConductor) return 0;
  ACCreateData create;
  create.SetStaffParent(m_pConductor);
  create.SetResolution(GetResolution());
  ANGuessClef clefs;
  ANGuessKey keys;
  clefs.Attach(m_pPerformance);
  keys.Attach(m_pPerformance);
  SetDirtyRect();
  MCPtrList& items = add->GetAddList();
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCAddItem*>(items.GetNext(pos));
    auto* staff = item ? dynamic_cast<ECStaff*>(item->GetChild()) : nullptr;
    if (!staff || staff->GetEventId() != an::kStaffId) continue;
    create.Reset();
    create.Apply(staff);
    MCTime zero(0.0f);
    // A clef or key is guessed only when the staff has none at time zero. Both must be there
    // before the staff is notated, since spelling needs the key and stems need the clef.
    if (!staff->GetClefAtTime(zero, 0)) clefs.GuessClef(staff);
    if (!staff->GetKeyAtTime(zero, 0)) keys.GuessKey(staff);
    const int track = m_pConductor->GetTrackNumber(1, staff);
    m_notateInfo.AddTrack(track, zero, MCTime::TimeMax(), zero, MCTime::TimeMax());
    m_note.SetTimeRange(zero, MCTime::TimeMax());
    m_spell.SetTimeRange(zero, MCTime::TimeMax());
    NotateStaffBetween(staff, zero, MCTime::TimeMax());
  }
  return 1;
}

// Unlike ProcessAddTrack, this guesses no clef or key and notates nothing itself. It creates data
// down to depth 1, clears the rests and records the whole staff as a range.
int CAutoNote::ProcessCopyTracks(CCBase* command) {
  auto* add = dynamic_cast<CCAdd*>(command);
  if (!add || !m_pConductor) return 0;
  ACCreateData create;
  create.SetDepth(1);
  create.SetStaffParent(m_pConductor);
  create.SetResolution(GetResolution());
  MCPtrList& items = add->GetAddList();
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCAddItem*>(items.GetNext(pos));
    auto* staff = item ? dynamic_cast<ECStaff*>(item->GetChild()) : nullptr;
    if (!staff || staff->GetEventId() != an::kStaffId) continue;
    create.Reset();
    create.Apply(staff);
    const int track = m_pConductor->GetTrackNumber(1, staff);
    EventList measures;
    MCTime zero(0.0f), last = MCTime::TimeMax();
    m_pConductor->GetMeasures(track, zero, last, measures);
    ClearRestsInRange(command, measures, zero, last, 14);
    m_notateInfo.AddTrack(track, zero, MCTime::TimeMax(), zero, MCTime::TimeMax());
  }
  return 1;
}

// Taking a staff away leaves no notation to redo on the others, so this only reports success.
int CAutoNote::ProcessRemoveTrack(CCBase*) { return 1; }

int CAutoNote::ProcessTranspose(CCBase* command) {
  auto* transpose = dynamic_cast<CCTranspose*>(command);
  if (!transpose) return 0;
  m_spell.SetTimeRange(m_notateInfo.GetMeasureStart(), m_notateInfo.GetMeasureEnd());
  EventList events;
  if (transpose->GetTransposeEvents()) events.AddTail(transpose->GetTransposeEvents());
  // Spelling comes before stemming, because the letter name chosen for a note decides its height
  // on the staff and with it the stem's direction.
  m_spell.TransposeSelection(events);
  m_stem.SetStaffParent(m_pConductor);
  m_stem.StemSelection(events);
  return 1;
}

int CAutoNote::ProcessMergeStaves(CCBase* command) {
  auto* merge = dynamic_cast<CCMergeStaves*>(command);
  auto* output = merge ? dynamic_cast<ECStaff*>(merge->GetOutputStaff()) : nullptr;
  // The voice settings have to be in place before Process, which separates the voices of the
  // merged staff.
  if (output && output->GetStaffType() == an::kGrandStaff) m_multivoice.SetSplit(255);
  m_multivoice.SetGuessVoice(0);
  Process(nullptr);
  return 1;
}

// A tie alters neither rhythm nor stems here, only which notes show an accidental, so the recorded
// measures are just spelled again.
int CAutoNote::ProcessTie(CCBase*) {
  if (!m_pConductor) return 0;
  CNotateInfo::StaffInfoArray& tracks = m_notateInfo.GetTracks();
  // A track number of -1 ends the entries in use, even when the array is longer.
  for (INT_PTR i = 0; i < tracks.GetSize() && tracks[i].track != -1; ++i) {
    const CNotateInfo::StaffInfo entry = tracks[i];
    ECStaff* staff = Staff(entry.track);
    if (!staff) continue;
    // Spelling runs from the edit to the end of its last measure, because an accidental holds
    // until the barline and a changed tie can affect the notes after it.
    m_spell.SetTimeRange(entry.timeStart, entry.measureEnd);
    EventList measures;
    m_pConductor->GetMeasures(entry.track, entry.measureStart, entry.measureEnd, measures);
    for (POSITION pos = measures.GetHeadPosition(); pos;)
      m_spell.DoMeasure(staff, static_cast<ECMeasure*>(measures.GetNext(pos)), nullptr);
  }
  return 1;
}
