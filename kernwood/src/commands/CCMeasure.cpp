/*
 * Inserts or removes whole measures on all staves and moves the later music by the length gained
 * or lost. Both commands fix their range, times and affected signs in Prepare and change the score
 * in Process, so Process relies on what Prepare left in the members. Clefs and keys that must
 * outlive the change are detached first, with their tracks noted, and go into their new measures
 * after the times have shifted. Undoing an insertion runs a removal with the same count and index.
 * A removal may also put in a temporary meter during Prepare, which Finish takes out again.
 */
#include "kernwood/commands/CCMeasure.h"

#include <algorithm>

#include "commands/CCLinks.h"
#include "commands/CmdShared.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCMeter.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"

IMPLEMENT_DYNCREATE(CCAddMeasure, CCAdd)
IMPLEMENT_DYNCREATE(CCRemoveMeasure, CCRemove)

namespace {

ECConductor* ConductorOf(ECBase* conductor) { return dynamic_cast<ECConductor*>(conductor); }

// A null element and an untimed one both read as time zero, so a failed look-up looks the same as
// something at the very start.
MCTime TimeOrZero(ECBase* e) { return e && e->GetTime() ? *e->GetTime() : MCTime::TimeZero(); }

// The staff a sign goes back to: its own track when that names a staff, else
// the track of the measure it is in.
int SignTrack(ECConductor* conductor, ECBase* sign) {
  // The fallback climbs through the parents, so this has to run while the sign is still in its
  // measure.
  const int track = sign->GetTrack();
  if (track >= 1 && track <= conductor->GetMaxTrackNumber(1)) return track;
  ECBase* measure = sign->GetAncestor(32, -1);
  return measure ? measure->GetTrack() : track;
}

// Puts each sign into the measure of its staff: the first one when at is
// zero (taking its time), else the measure numbered `number`, at time `at`.
void Rehome(ECConductor* conductor, MCEventList& signs, const std::vector<int>& tracks, const MCTime& at, int number) {
  int i = 0;
  for (POSITION pos = signs.GetHeadPosition(); pos; ++i) {
    ECBase* sign = static_cast<ECBase*>(signs.GetNext(pos));
    // The tracks run parallel to the signs and were noted before these were detached; a missing
    // entry falls back to the sign's own track.
    const int track = i < (int)tracks.size() ? tracks[i] : sign->GetTrack();
    ECMeasure* target = nullptr;
    MCTime t = at;
    // At zero the measure is looked up by time and `number` is ignored; elsewhere the number
    // decides, since a clef standing on a closing barline belongs to the measure before it.
    if (at == MCTime::TimeZero()) {
      target = conductor->GetMeasure(track, MCTime(0.0f), 0, 1);
      if (target) t = TimeOrZero(target);
    } else {
      target = conductor->GetMeasure(track, number);
    }
    if (!target) continue;
    // The time is set before the sign joins, as a measure keeps its children in time order.
    sign->SetTime(&t);
    target->AddChild(sign, 1);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// CCAddMeasure

CCAddMeasure::CCAddMeasure() { InitCCAddMeasure(); }

// The index counts from zero; a negative one means behind the last measure and is resolved in
// Prepare.
CCAddMeasure::CCAddMeasure(int count, int index) {
  InitCCAddMeasure();
  m_nInsertCount = count;
  m_nInsertIndex = index;
}

CCAddMeasure::~CCAddMeasure() {
  if (m_pAddMeter) m_pAddMeter->Unref(1);
}

void CCAddMeasure::InitCCAddMeasure() {
  m_nInsertCount = 1;
  m_nInsertIndex = -1;
  m_insertTime = MCTime::TimeNull();
  m_pMeter = nullptr;
  m_pAddMeter = nullptr;
  m_pConductorStaff = nullptr;
}

void CCAddMeasure::SetAddMeter(ECMeter* meter) {
  // The new meter is referenced before the old one is let go, so setting the same meter again does
  // not release it in between.
  if (meter) meter->Ref();
  if (m_pAddMeter) m_pAddMeter->Unref(1);
  m_pAddMeter = meter;
}

// Resolves the insertion point. With 8 measures the last index is 7, so -1 or 12 both become 8,
// which appends. Undo later reuses this resolved index. PrepareAdd comes last and may still
// replace the count.
int CCAddMeasure::Prepare() {
  if (!CCBase::Prepare()) return 0;
  ECConductor* conductor = ConductorOf(m_pConductor);
  m_pConductorStaff = conductor ? dynamic_cast<ECConductorStaff*>(conductor->GetTrack(0, 0, 1)) : nullptr;
  if (!m_pConductorStaff) return 0;
  const int last = m_pConductorStaff->GetMaxMeasureNumber() - 1;
  if (m_nInsertIndex < 0 || m_nInsertIndex > last) m_nInsertIndex = last + 1;
  if (m_nInsertCount < 0) m_nInsertCount = 0;
  if (!CheckMeter()) return 0;
  PrepareAdd();
  return 1;
}

int CCAddMeasure::CheckMeter() {
  ECConductor* conductor = ConductorOf(m_pConductor);
  const int last = m_pConductorStaff->GetMaxMeasureNumber() - 1;
  if (m_nInsertIndex == last + 1)
    m_insertTime = m_pConductorStaff->GetMaxMeasureEndTime();
  else
    m_insertTime = TimeOrZero(m_pConductorStaff->GetConductorMeasure(m_nInsertIndex));
  // Measures put in exactly at a meter change take the meter that ends there, not the one that
  // begins. At time zero nothing comes before, so the meter standing there is used. Without a
  // meter the measures have no length and Prepare fails.
  m_pMeter = m_insertTime == MCTime::TimeZero() ? conductor->GetMeterAtTime(m_insertTime)
                                                : conductor->GetMeterBeforeTime(m_insertTime);
  return m_pMeter ? 1 : 0;
}

void CCAddMeasure::PrepareAdd() {
  m_timeZeroSigns.RemoveAll();
  // Clefs and keys at the very start have to end up in the new first measure. Left in place, they
  // would move away with the old one when the times shift.
  if (m_insertTime == MCTime::TimeZero()) {
    ACFindTime find(MCTime::TimeZero(), MCTime::TimeZero(), 0);
    find.AddEvtType(14);
    find.AddEvtType(29);
    find.SetDepth(3);
    find.Apply(m_pConductor);
    m_timeZeroSigns.AddEvents(&find.GetEvents(), 0);
  }
  m_suppliedMeasures.RemoveAll();
  for (POSITION pos = m_addList.GetHeadPosition(); pos;) {
    ECBase* child = static_cast<CCAddItem*>(m_addList.GetNext(pos))->GetChild();
    if (dynamic_cast<ECMeasure*>(child)) m_suppliedMeasures.AddTail(child);
  }
  ACCount count;
  count.AddEvtType(16);
  count.SetDepth(1);
  count.Apply(&m_suppliedMeasures, 1);
  // Measures handed in through the add list override the requested count, because the count sets
  // both the time shift in DoAdd and the range that Undo removes.
  if (count.GetEventCount() > 0) m_nInsertCount = count.GetEventCount();
}

int CCAddMeasure::Process() {
  CCBase::Process();
  DoAdd();
  m_pConductorStaff->RebuildStaffCaches();
  return 1;
}

void CCAddMeasure::DoAdd() {
  ECConductor* conductor = ConductorOf(m_pConductor);
  // Two measures of length 4 give a shift of 8 for what stands at the insertion time or later.
  const MCTime delta = (float)m_nInsertCount * MCTime(m_pMeter->GetMeasureLength());
  std::vector<int> tracks;
  for (POSITION pos = m_timeZeroSigns.GetHeadPosition(); pos;) {
    ECBase* sign = static_cast<ECBase*>(m_timeZeroSigns.GetNext(pos));
    // The track comes first: once the sign has no parents, SignTrack cannot reach its measure.
    tracks.push_back(SignTrack(conductor, sign));
    sign->RemoveFromParents();
  }
  // The gap is opened before the new measures go in, so that these are not shifted themselves.
  cmdshared::ShiftTimes(m_pTarget, delta, m_insertTime);
  cmdshared::SortTracks(conductor);
  m_pConductorStaff->RebuildStaffCaches();
  if (m_suppliedMeasures.IsEmpty())
    m_pConductorStaff->InsertMeasures(m_nInsertIndex, m_nInsertCount, m_insertTime, m_pMeter);
  else
    m_pConductorStaff->InsertMeasures(m_nInsertIndex, m_suppliedMeasures, m_insertTime, m_pMeter);
  // The signs return last, when the look-up at time zero finds the new first measures.
  if (!m_timeZeroSigns.IsEmpty()) Rehome(conductor, m_timeZeroSigns, tracks, MCTime::TimeZero(), 0);
  m_timeZeroSigns.RemoveAll();
  m_pConductorStaff->RebuildStaffCaches();
}

void CCAddMeasure::Undo() {
  // The index was resolved by Prepare, so measures that were appended are found again by position.
  // The removal runs synchronously because its remove list is read right after Apply.
  CCRemoveMeasure* removal = new CCRemoveMeasure(m_nInsertCount, m_nInsertIndex);
  removal->Ref();
  removal->SetSynchronous(1);
  removal->Apply(m_pTarget);
  MCPtrList& items = removal->GetRemoveList();
  while (!items.IsEmpty()) {
    // The items are taken over and deleted here, before the removal itself is released.
    CCRemoveItem* item = static_cast<CCRemoveItem*>(items.RemoveHead());
    // Measures the caller supplied go back in with their contents on a redo.
    if (!m_suppliedMeasures.Find(item->GetChild())) {
      if (ECGroup* group = dynamic_cast<ECGroup*>(item->GetChild()))
        group->RemoveGroupType(ECGroup::kHoldWhileDetached | ECGroup::kChildrenLocked);
      // Only what left the performance is taken apart; a group's members
      // that belong elsewhere too are only unlinked.
      cclinks::DismantleDetached(item->GetChild());
    }
    delete item;
  }
  removal->Unref(1);
}

// ---------------------------------------------------------------------------
// CCRemoveMeasure

CCRemoveMeasure::CCRemoveMeasure() {
  InitCCRemoveMeasure();
  SetCanUndo(0);
}

CCRemoveMeasure::CCRemoveMeasure(int count, int index) {
  InitCCRemoveMeasure();
  m_nRemoveCount = count;
  m_nRemoveIndex = index;
  SetCanUndo(0);
}

CCRemoveMeasure::~CCRemoveMeasure() {
  if (m_pTempMeter) m_pTempMeter->Unref(1);
}

void CCRemoveMeasure::InitCCRemoveMeasure() {
  m_nRemoveCount = 1;
  m_nRemoveIndex = -1;
  m_nLastIndex = -1;
  m_regionStart = MCTime::TimeNull();
  m_regionEnd = MCTime::TimeNull();
  m_pConductorStaff = nullptr;
  m_pTempMeter = nullptr;
}

void CCRemoveMeasure::RemoveOne(ECBase* event) {
  // The qualified call goes straight to the base's Remove.
  if (event) CCRemove::Remove(event);
}

// Limits the request to existing measures. With last index 7, index 6 and count 5 become count 2.
// A count of zero still succeeds, and Process then does nothing. The meter step has to come before
// the region is collected, since it can change the measures behind the region.
int CCRemoveMeasure::Prepare() {
  if (!CCBase::Prepare()) return 0;
  ECConductor* conductor = ConductorOf(m_pConductor);
  m_pConductorStaff = conductor ? conductor->GetConductorStaff() : nullptr;
  if (!m_pConductorStaff) return 0;
  m_nLastIndex = m_pConductorStaff->GetMaxMeasureNumber() - 1;
  if (m_nLastIndex < 0) {
    m_nRemoveCount = 0;
    return 1;
  }
  m_nRemoveIndex = std::max(0, std::min(m_nRemoveIndex, m_nLastIndex));
  m_nRemoveCount = std::max(0, std::min(m_nRemoveCount, m_nLastIndex - m_nRemoveIndex + 1));
  // With 8 measures, a request for all of them from index 0 is cut to 7.
  if (m_nRemoveCount == m_nLastIndex + 1) --m_nRemoveCount;  // one measure stays
  if (m_nRemoveCount <= 0) return 1;
  CheckMeterAdd();
  PrepareRemoveMeasure();
  return 1;
}

// Handles a meter change inside the region. If 4/4 holds before it and 3/4 starts within it, the
// measures behind are first re-barred to 4/4 by a copy of that meter at the region's end. When the
// region reaches the last measure, nothing follows that would need it.
void CCRemoveMeasure::CheckMeterAdd() {
  if (m_nRemoveIndex + m_nRemoveCount > m_nLastIndex) return;
  ECConductor* conductor = ConductorOf(m_pConductor);
  MCTime t1 = TimeOrZero(m_pConductorStaff->GetConductorMeasure(m_nRemoveIndex));
  MCTime t2 = TimeOrZero(m_pConductorStaff->GetConductorMeasure(m_nRemoveIndex + m_nRemoveCount));
  ECMeter* before = t1 > MCTime::TimeZero() ? conductor->GetMeterBeforeTime(t1) : conductor->GetMeterAtTime(t1);
  ECMeter* after = conductor->GetMeterAtTime(t2);
  // A change standing exactly at the region's end is not earlier than t2 and needs no stand-by, as
  // it lies outside the region.
  if (!before || !after || before == after || !(*after->GetTime() < t2)) return;
  // The music after the region keeps the meter it had before the region.
  m_pTempMeter = new ECMeter(*before);
  m_pTempMeter->Ref();
  // CCAddMeter records the time when it is constructed, so the copy has to be moved first.
  m_pTempMeter->SetTime(&t2);
  cmdshared::ApplyNested(new CCAddMeter(m_pTempMeter), m_pTarget);
  // Re-barring may have appended measures, so the last index is read again.
  m_nLastIndex = m_pConductorStaff->GetMaxMeasureNumber() - 1;
}

void CCRemoveMeasure::PrepareRemoveMeasure() {
  ECConductor* conductor = ConductorOf(m_pConductor);
  const int index = m_nRemoveIndex;
  const int count = m_nRemoveCount;
  // The look-up takes numbers counted from one: index 2 with count 3 means measures 3 to 5, and
  // measure 6 ends the region. If there is none, the region runs to the end of the last measure.
  m_regionStart = TimeOrZero(conductor->GetMeasure(0, index + 1));
  ECMeasure* after = conductor->GetMeasure(0, index + count + 1);
  m_regionEnd = after ? TimeOrZero(after) : conductor->GetMaxMeasureEndTime();

  m_signsToRehome.RemoveAll();
  CTypedPtrList<MCEventList, ECBase*> measures;
  conductor->GetMeasures(2046, index + 1, index + count, measures);
  for (POSITION pos = measures.GetHeadPosition(); pos;) RemoveOne(measures.GetNext(pos));

  {
    ACFindTime find(m_regionStart, m_regionEnd, 3);
    find.SetDepth(2);
    find.Apply(m_pConductor);
    CTypedPtrList<MCEventList, ECBase*>& found = find.GetEvents();
    for (POSITION pos = found.GetHeadPosition(); pos;) {
      ECBase* e = found.GetNext(pos);
      // Beyond giving the verdict, the check puts signs of a measure at time zero on the rehome
      // list. It therefore has to run before the sign search below, which skips what is listed.
      if (CheckTimeZeroEvent(e)) RemoveOne(e);
    }
  }
  ACFindTime signs(m_regionStart, m_regionEnd, 0);
  signs.AddEvtType(14);
  signs.AddEvtType(29);
  signs.SetDepth(3);
  signs.Apply(m_pConductor);
  CTypedPtrList<MCEventList, ECBase*>& found = signs.GetEvents();
  for (POSITION pos = found.GetHeadPosition(); pos;) {
    ECBase* sign = found.GetNext(pos);
    // A sign at time zero that goes to the new first measure is not removed.
    if (m_signsToRehome.Find(sign)) continue;
    const MCTime t = TimeOrZero(sign);
    // Clefs are judged by their measure as well as their time. For a region from 8 to 16, a clef
    // at 8 in the measure starting at 4 goes, as it announced the region. One at 16 in the measure
    // starting at 12 is kept and rehomed.
    if (sign->GetEventId() == 14) {
      ECBase* measure = sign->GetAncestor(32, -1);
      const MCTime measureStart = TimeOrZero(measure);
      if (t == m_regionStart && measureStart < m_regionStart) {
        RemoveOne(sign);
      } else if (t == m_regionEnd) {
        // The clef that changes at the region's end survives the region; one
        // in a measure after the region is not the region's at all.
        if (measure && measureStart < m_regionEnd && !m_signsToRehome.Find(sign)) m_signsToRehome.AddTail(sign);
      } else {
        RemoveOne(sign);
      }
    } else if (t < m_regionEnd) {
      // A key at the region's end belongs to the measure that follows and stays there.
      RemoveOne(sign);
    }
  }
}

// Returns 1 when the element may be removed with the region and 0 when it has to stay. Only
// elements at time zero are examined, since they set up the start of the score and have nothing
// before them to fall back on.
int CCRemoveMeasure::CheckTimeZeroEvent(ECBase* event) {
  MCTime* time = event ? event->GetTime() : nullptr;
  if (!time || *time != MCTime::TimeZero()) return 1;
  ECConductor* conductor = ConductorOf(m_pConductor);
  // Whether the look-up found another element of the kind exactly at the
  // region's end, which then takes over from the one at time zero.
  auto supersededBy = [&](ECBase* found) {
    if (!found || found == event) return 0;
    // For a region from 0 to 8, a tempo at 0 goes if another stands at 8, which then moves to the
    // start. Otherwise the one at 0 stays and governs what moves up.
    return TimeOrZero(found) == m_regionEnd ? 1 : 0;
  };
  switch (event->GetEventId()) {
    // Bank selects, dynamics, flow control, program changes and texts at the
    // start, and the structure itself, always stay.
    case 3:
    case 4:
    case 17:
    case 21:
    case 24:
    case 44:
    case 49:
    case 55:
    case 59:
    case 71: return 0;
    case 33: return supersededBy(conductor->GetMeterAtTime(m_regionEnd));
    case 57: return supersededBy(conductor->GetTempoAtTime(m_regionEnd));
    case 14: {
      // Clefs and keys are compared within their own staff and hand, so one on another staff does
      // not replace them.
      ECStaff* staff = dynamic_cast<ECStaff*>(event->GetAncestor(55, -1));
      ECClef* clef = dynamic_cast<ECClef*>(event);
      return staff && clef ? supersededBy(staff->GetClefAtTime(m_regionEnd, clef->GetHand())) : 0;
    }
    case 29: {
      ECStaff* staff = dynamic_cast<ECStaff*>(event->GetAncestor(55, -1));
      ECKey* key = dynamic_cast<ECKey*>(event);
      return staff && key ? supersededBy(staff->GetKeyAtTime(m_regionEnd, key->GetHand())) : 0;
    }
    default: break;
  }
  if (dynamic_cast<ECMeasure*>(event)) {
    CTypedPtrList<MCEventList, ECBase*>* children = event->GetChildren();
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
      ECBase* child = children->GetNext(pos);
      const int id = child->GetEventId();
      if (id != 14 && id != 29) continue;
      // The measure goes, but its signs at the region's end and those with no successor are listed
      // for the new first measure.
      if ((TimeOrZero(child) == m_regionEnd || !CheckTimeZeroEvent(child)) && !m_signsToRehome.Find(child))
        m_signsToRehome.AddTail(child);
    }
  }
  return 1;
}

int CCRemoveMeasure::Process() {
  CCBase::Process();
  if (m_nRemoveCount > 0) DoRemoveMeasure();
  return 1;
}

void CCRemoveMeasure::DoRemoveMeasure() {
  ECConductor* conductor = ConductorOf(m_pConductor);
  std::vector<int> tracks;
  for (POSITION pos = m_signsToRehome.GetHeadPosition(); pos;) {
    ECBase* sign = static_cast<ECBase*>(m_signsToRehome.GetNext(pos));
    tracks.push_back(SignTrack(conductor, sign));
    // Detached before the measures go, or the signs would leave together with them.
    sign->RemoveFromParents();
  }
  m_pConductorStaff->RemoveMeasures(m_nRemoveIndex, m_nRemoveCount);
  CCRemove::Process();
  m_pConductorStaff->RebuildStaffCaches();
  // A region from 8 to 16 shifts by -8, so what stood at 16 lands at 8. The region's contents are
  // already out and are not moved.
  cmdshared::ShiftTimes(m_pTarget, m_regionStart - m_regionEnd, m_regionStart);
  cmdshared::SortTracks(conductor);
  if (!m_signsToRehome.IsEmpty()) {
    // The kept signs go to the end of the measure before the gap, at the time where the region
    // began. At zero there is no such measure, and Rehome ignores the number.
    const int number = m_regionStart == MCTime::TimeZero() ? 0 : conductor->GetMeasureNumberBeforeTime(m_regionStart);
    Rehome(conductor, m_signsToRehome, tracks, m_regionStart, number);
  }
  m_signsToRehome.RemoveAll();
  m_pConductorStaff->RebuildStaffCaches();
}

// The temporary meter has to last until Process has closed the gap, so it is taken out here.
int CCRemoveMeasure::Finish() {
  CCBase::Finish();
  CheckMeterRemove();
  return 1;
}

void CCRemoveMeasure::CheckMeterRemove() {
  if (!m_pTempMeter) return;
  // Where an equal meter precedes, removing this one changes no bar length. If the region began at
  // time zero, the temporary meter may now be the first; CCRemoveMeter's Prepare returns 0 when
  // none comes before it.
  cmdshared::ApplyNested(new CCRemoveMeter(m_pTempMeter), m_pTarget);
}
