/*
 * Adds or removes a meter in the meter map and re-bars the music it governs. Both commands record
 * the changed meter, the one in force around it and the one after it. Process then shifts what
 * follows by the total difference in bar length, re-times the conductor measures, updates the map
 * and lets CCAdjustMeasureChildren move elements into the measures that now cover their times.
 * Finish removes a following meter that has become a repetition. Undo applies the opposite
 * commands one after another and then drops the measures that re-barring appended, so the counts
 * from Process have to survive until then.
 */
#include "kernwood/commands/CCMeter.h"

#include <algorithm>

#include "commands/CmdShared.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/MCEventList.h"

IMPLEMENT_DYNCREATE(CCAddMeter, CCAdd)
IMPLEMENT_DYNCREATE(CCRemoveMeter, CCRemove)

namespace {

// Event ids of what a notation view puts into measures.
enum : int { kBarlineEventId = 5, kRestEventId = 51 };

ECConductor* ConductorOf(ECBase* conductor) { return dynamic_cast<ECConductor*>(conductor); }

// The element after `event` in the meter map's points, `steps` on; null past
// the end or when the event is not there.
ECBase* StepOn(ECMeterEnv* env, ECBase* event, int steps) {
  // One step gives the direct successor, two steps the point after that. A missing map or an event
  // that is not in it gives null.
  CTypedPtrList<MCEventList, ECBase*>* points = env ? env->GetChildren() : nullptr;
  POSITION pos = points ? points->Find(event) : nullptr;
  if (!pos) return nullptr;
  // This move only passes the event itself and is not counted as a step.
  points->GetNext(pos);
  ECBase* found = nullptr;
  for (int i = 0; i < steps; ++i) {
    if (!pos) return nullptr;
    found = points->GetNext(pos);
  }
  return found;
}

bool SameMeter(ECBase* a, ECBase* b) {
  // Compares by value, so two separate meter objects can match; null or an element of another kind
  // matches nothing.
  ECMeter* ma = dynamic_cast<ECMeter*>(a);
  ECMeter* mb = dynamic_cast<ECMeter*>(b);
  return ma && mb && *ma == *mb;
}

// Re-times the conductor measures of the list from t on, each `length` long;
// returns the time after the last.
MCTime Retime(CTypedPtrList<MCEventList, ECBase*>& measures, MCTime t, const MCTime& length) {
  for (POSITION pos = measures.GetHeadPosition(); pos;) {
    if (ECConductorMeasure* m = dynamic_cast<ECConductorMeasure*>(measures.GetNext(pos))) m->SetMeasureTime(&t);
    // Time advances for each entry, even one that is not a conductor measure. Three measures from
    // 12 with length 3 start at 12, 15 and 18, and 21 is returned.
    t += length;
  }
  return t;
}

// Runs the nested re-barring adjustment over [start, end]; copies its counts.
void Adjust(ECPerformance* performance, MCTime start, MCTime end, int reverse, int& first, int& count) {
  // The reference keeps the adjustment alive after Apply, so that its counts can be read. It runs
  // synchronously for the same reason, and is not undoable by itself because the meter command's
  // Undo covers it.
  CCAdjustMeasureChildren* adjust = new CCAdjustMeasureChildren;
  adjust->Ref();
  adjust->SetTimeRange(start, end);
  adjust->SetReverse(reverse);
  adjust->SetSynchronous(1);
  adjust->SetCanUndo(0);
  // Without a performance the counts keep their initial values, -1 and 0, which mean that nothing
  // was appended.
  if (performance) adjust->Apply(performance);
  first = adjust->m_nFirstNewMeasure;
  count = adjust->m_nNewMeasureCount;
  adjust->Unref(1);
}

MCTime InfoTime(CCMeterInfo* info) { return info ? info->m_Time : MCTime::TimeNull(); }
MCTime InfoDuration(CCMeterInfo* info) { return info ? info->m_Duration : MCTime::TimeNull(); }

// The three records (changed meter, meter in force, next meter) that both
// meter commands keep.
CCMeterInfo* InfoAt(CCMeterInfo* const info[3], int index) { return index >= 0 && index < 3 ? info[index] : nullptr; }
void DeleteInfos(CCMeterInfo* info[3], int from) {
  // Prepare starts from 1 to keep the record of the changed meter, which Add or Remove made
  // earlier; the destructors start from 0.
  for (int i = from; i < 3; ++i) {
    delete info[i];
    info[i] = nullptr;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// CCMeterInfo

CCMeterInfo::CCMeterInfo(ECMeter* meter)
    : m_pMeter(meter),
      m_Time(meter && meter->GetTime() ? *meter->GetTime() : MCTime::TimeNull()),
      m_Duration(meter ? MCTime(meter->GetMeasureLength()) : MCTime::TimeNull()),
      m_bRemoved(0) {
  // Time and bar length were copied above, so the record holds its values even when the meter is
  // shifted. The reference keeps the meter available to Undo after it has left the map.
  if (m_pMeter) m_pMeter->Ref();
}

CCMeterInfo::~CCMeterInfo() {
  if (m_pMeter) m_pMeter->Unref(1);
}

// ---------------------------------------------------------------------------
// CCAddMeter

CCAddMeter::CCAddMeter() { InitCCAddMeter(); }

CCAddMeter::CCAddMeter(ECMeter* meter) {
  InitCCAddMeter();
  // No parent is named, as DoAddMeter itself puts the meter into the map.
  Add(meter, nullptr, FCMidi::MidiNull());
}

CCAddMeter::~CCAddMeter() { DeleteRecords(0); }

void CCAddMeter::InitCCAddMeter() {
  m_nFirstNewMeasure = -1;
  m_nNewMeasureCount = 0;
  m_pInfo[0] = m_pInfo[1] = m_pInfo[2] = nullptr;
  m_pConductorStaff = nullptr;
}

void CCAddMeter::DeleteRecords(int from) { DeleteInfos(m_pInfo, from); }

CCMeterInfo* CCAddMeter::GetMeterInfo(int index) const { return InfoAt(m_pInfo, index); }
ECMeter* CCAddMeter::GetMeter(int index) const {
  CCMeterInfo* info = GetMeterInfo(index);
  return info ? info->m_pMeter : nullptr;
}
MCTime CCAddMeter::GetMeterTime(int index) const { return InfoTime(GetMeterInfo(index)); }
MCTime CCAddMeter::GetMeterDuration(int index) const { return InfoDuration(GetMeterInfo(index)); }

CCAddItem* CCAddMeter::Add(ECBase* meter, ECBase* parent, const FCMidi& midiData) {
  ECMeter* m = dynamic_cast<ECMeter*>(meter);
  // One command takes one meter; a second one, or an element of another kind, is turned down with
  // null.
  if (!m || m_pInfo[0]) return nullptr;
  m_pInfo[0] = new CCMeterInfo(m);
  return CCAdd::Add(meter, parent, midiData);
}

int CCAddMeter::Prepare() {
  if (!CCBase::Prepare()) return 0;
  // The neighbours are looked up afresh on each run, since the map may differ when the command is
  // applied again.
  DeleteRecords(1);
  ECConductor* conductor = ConductorOf(m_pConductor);
  m_pConductorStaff = conductor ? conductor->GetConductorStaff() : nullptr;
  if (!m_pConductorStaff || !m_pInfo[0]) return 1;
  ECMeterEnv* env = m_pConductorStaff->GetMeterEnv();
  MCTime t = m_pInfo[0]->m_Time;
  ECMeter* inForce = conductor->GetMeterAtTime(t);
  if (!inForce) return 1;
  m_pInfo[1] = new CCMeterInfo(inForce);
  if (ECMeter* next = dynamic_cast<ECMeter*>(StepOn(env, inForce, 1))) {
    m_pInfo[2] = new CCMeterInfo(next);
    // If the next meter equals the new one, it will repeat it and is marked for Finish. Adding 3/4
    // ahead of an existing 3/4 is such a case.
    m_pInfo[2]->SetRemove(SameMeter(m_pInfo[0]->m_pMeter, next) ? 1 : 0);
  }
  // A meter at exactly the same time is replaced, not followed, and Undo has to put it back.
  if (m_pInfo[1]->m_Time == m_pInfo[0]->m_Time) m_pInfo[1]->SetRemove(1);
  return 1;
}

int CCAddMeter::Process() {
  // The base's Process is called, not CCAdd's: the entry in the add list is not carried out there,
  // and DoAddMeter does the work.
  CCBase::Process();
  m_nFirstNewMeasure = -1;
  m_nNewMeasureCount = 0;
  DoAddMeter();
  return 1;
}

void CCAddMeter::DoAddMeter() {
  if (!m_pInfo[0] || !m_pConductorStaff) return;
  ECConductor* conductor = ConductorOf(m_pConductor);
  ECMeterEnv* env = m_pConductorStaff->GetMeterEnv();
  ECMeter* meter = m_pInfo[0]->m_pMeter;
  // With no meter in force, or an equal one, no bar changes its length. The map gets its entry and
  // no music moves.
  if (!m_pInfo[1] || SameMeter(meter, m_pInfo[1]->m_pMeter)) {
    if (env && env->AddChild(meter, 1)) return;
    // Refused (a meter already stands there): the command forgets it all.
    while (!m_addList.IsEmpty()) delete static_cast<CCAddItem*>(m_addList.RemoveHead());
    // With all three records gone, Undo returns at once.
    DeleteRecords(0);
    return;
  }

  MCTime scopeStart, scopeEnd;
  // The new meter governs the bars from its own time to the end of the old meter's scope; bars of
  // the next meter keep their length.
  conductor->GetMeterScope(m_pInfo[1]->m_pMeter, scopeStart, scopeEnd);
  CTypedPtrList<MCEventList, ECBase*> measures;
  conductor->GetMeasures(0, m_pInfo[0]->m_Time, scopeEnd, measures);
  const int n = measures.GetCount();
  const MCTime oldLength = m_pInfo[1]->m_Duration;
  const MCTime newLength = m_pInfo[0]->m_Duration;
  // Four bars going from length 4 to 3 give -4, so the music behind the scope moves 4 earlier.
  const MCTime delta = (float)n * (newLength - oldLength);
  if (delta != MCTime::TimeZero()) {
    // Only what lies at or behind the old scope end is shifted here; the bars inside get their
    // times from Retime. The staff's end time is kept in step just below.
    cmdshared::ShiftTimes(m_pTarget, delta, scopeEnd);
    cmdshared::SortTracks(conductor);
    m_pConductorStaff->m_endTime += delta;
  }
  Retime(measures, m_pInfo[0]->m_Time, newLength);
  if (delta > MCTime::TimeZero()) scopeEnd += delta;
  cmdshared::SortTracks(conductor);
  // The replaced meter leaves first, because the map refuses a second meter at the same time.
  if (m_pInfo[1]->m_bRemoved) m_pInfo[1]->m_pMeter->RemoveFromParents();
  if (env) env->AddChild(meter, 1);
  // Comes last, since elements are assigned by the new bar times and the new map.
  Adjust(m_pTarget, m_pInfo[0]->m_Time, scopeEnd, newLength > oldLength ? 1 : 0, m_nFirstNewMeasure,
         m_nNewMeasureCount);
}

int CCAddMeter::Finish() {
  CCBase::Finish();
  // Waits until the new meter is in the map. The nested removal then finds it as the meter before,
  // with the same bar length, and moves nothing.
  if (m_pInfo[2] && m_pInfo[2]->m_bRemoved) cmdshared::ApplyNested(new CCRemoveMeter(m_pInfo[2]->m_pMeter), m_pTarget);
  return 1;
}

// Works through new commands that read the map, not through saved positions, so their order
// matters and the map has to be as this command left it.
void CCAddMeter::Undo() {
  if (!m_pInfo[0] && !m_pInfo[1] && !m_pInfo[2]) return;
  const int first = m_nFirstNewMeasure;
  const int appended = m_nNewMeasureCount;
  // One command at a time, so that each works out its records on the map
  // that the one before it left.
  MCCommandList list;
  // The following meter returns first. It limits the scope of the change after it; without it,
  // that change would re-bar the later music too.
  if (m_pInfo[2] && m_pInfo[2]->m_bRemoved) list.AddTail(new CCAddMeter(m_pInfo[2]->m_pMeter));
  // Putting the replaced meter back is enough here. Its own Prepare finds the newer meter at the
  // same time and marks it for replacement.
  if (m_pInfo[1] && m_pInfo[1]->m_bRemoved)
    list.AddTail(new CCAddMeter(m_pInfo[1]->m_pMeter));
  else if (m_pInfo[0])
    list.AddTail(new CCRemoveMeter(m_pInfo[0]->m_pMeter));
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    CCBase* command = list.GetNextCommand(pos);
    command->SetSynchronous(IsSynchronous());
    command->SetCanUndo(0);
    command->Apply(m_pTarget);
  }
  // The measures the re-barring appended go again.
  if (appended > 0) CCAdjustMeasureChildren::DropAppendedMeasures(m_pConductorStaff, first, appended);
  // The record of the changed meter stays, so the command can be applied again.
  DeleteRecords(1);
}

// ---------------------------------------------------------------------------
// CCRemoveMeter

CCRemoveMeter::CCRemoveMeter() { InitCCRemoveMeter(); }

CCRemoveMeter::CCRemoveMeter(ECMeter* meter) {
  InitCCRemoveMeter();
  Remove(meter);
}

CCRemoveMeter::~CCRemoveMeter() { DeleteRecords(0); }

void CCRemoveMeter::InitCCRemoveMeter() {
  m_nFirstNewMeasure = -1;
  m_nNewMeasureCount = 0;
  m_pInfo[0] = m_pInfo[1] = m_pInfo[2] = nullptr;
  m_pConductorStaff = nullptr;
}

void CCRemoveMeter::DeleteRecords(int from) { DeleteInfos(m_pInfo, from); }

CCMeterInfo* CCRemoveMeter::GetMeterInfo(int index) const { return InfoAt(m_pInfo, index); }
ECMeter* CCRemoveMeter::GetMeter(int index) const {
  CCMeterInfo* info = GetMeterInfo(index);
  return info ? info->m_pMeter : nullptr;
}
MCTime CCRemoveMeter::GetMeterTime(int index) const { return InfoTime(GetMeterInfo(index)); }
MCTime CCRemoveMeter::GetMeterDuration(int index) const { return InfoDuration(GetMeterInfo(index)); }

// A meter is recorded, not queued, and the result is null even on success; DoRemoveMeter takes it
// out of the map. Its mirrors are queued for the base's Process. Elements of other kinds go
// through the ordinary removal.
CCRemoveItem* CCRemoveMeter::Remove(ECBase* event) {
  ECMeter* meter = dynamic_cast<ECMeter*>(event);
  if (!meter) return CCRemove::Remove(event);
  if (m_pInfo[0]) return nullptr;
  m_pInfo[0] = new CCMeterInfo(meter);
  m_pInfo[0]->SetRemove(1);
  MCEventList mirrors;
  // The mirrors are gathered in a list of their own, so the meter's list is not the one being
  // walked.
  mirrors.AddEvents(&meter->GetMirrors(), 0);
  Remove(&mirrors);
  return nullptr;
}

int CCRemoveMeter::Prepare() {
  if (!CCBase::Prepare()) return 0;
  DeleteRecords(1);
  ECConductor* conductor = ConductorOf(m_pConductor);
  m_pConductorStaff = conductor ? conductor->GetConductorStaff() : nullptr;
  if (!m_pConductorStaff || !m_pInfo[0]) return 1;
  ECMeterEnv* env = m_pConductorStaff->GetMeterEnv();
  MCTime t = m_pInfo[0]->m_Time;
  ECMeter* before = conductor->GetMeterBeforeTime(t);
  if (!before) return 0;  // the first meter stays
  m_pInfo[1] = new CCMeterInfo(before);
  // Two steps on, because the first point after the earlier meter is the one being removed.
  if (ECMeter* next = dynamic_cast<ECMeter*>(StepOn(env, before, 2))) {
    m_pInfo[2] = new CCMeterInfo(next);
    // With 4/4, 3/4 and 4/4 in a row, removing the 3/4 leaves the last one repeating the first, so
    // Finish removes it as well.
    m_pInfo[2]->SetRemove(SameMeter(before, next) ? 1 : 0);
  }
  return 1;
}

int CCRemoveMeter::Process() {
  // Unlike the adding command, this runs the full base removal, which takes out the queued mirrors
  // before the bars change.
  CCRemove::Process();
  m_nFirstNewMeasure = -1;
  m_nNewMeasureCount = 0;
  DoRemoveMeter();
  // While the command can be undone, the mirrors are kept, as Undo puts them back.
  if (!CanUndo() && m_pInfo[0]) cmdshared::DropLooseMirrors(m_pInfo[0]->m_pMeter);
  return 1;
}

void CCRemoveMeter::DoRemoveMeter() {
  // Without an earlier meter there is no bar length to return to.
  if (!m_pInfo[0] || !m_pInfo[1] || !m_pConductorStaff) return;
  ECConductor* conductor = ConductorOf(m_pConductor);
  ECMeter* removed = m_pInfo[0]->m_pMeter;
  MCTime scopeStart, scopeEnd;
  conductor->GetMeterScope(removed, scopeStart, scopeEnd);
  if (scopeStart == MCTime::TimeNull()) return;  // not in the meter map
  CTypedPtrList<MCEventList, ECBase*> measures;
  conductor->GetMeasures(0, scopeStart, scopeEnd, measures);
  const int n = measures.GetCount();
  const MCTime length = m_pInfo[1]->m_Duration;
  // The bars take the length of the earlier meter. Three bars going from 3 to 4 give a shift of 3
  // for what follows.
  const MCTime delta = (float)n * (length - m_pInfo[0]->m_Duration);
  if (delta != MCTime::TimeZero()) {
    // Rests, barlines and mirrors are redrawn by the notation.
    static const int kKeep[] = {51, 5, 35};
    cmdshared::ShiftTimes(m_pTarget, delta, scopeEnd, kKeep, 3);
    m_pConductorStaff->m_endTime += delta;
  }
  MCTime t = *removed->GetTime();
  scopeEnd = Retime(measures, t, length);
  if (delta > MCTime::TimeZero()) scopeEnd += delta;
  cmdshared::SortTracks(conductor);
  if (m_pInfo[0]->m_bRemoved) removed->RemoveFromParents();
  Adjust(m_pTarget, t, scopeEnd, m_pInfo[0]->m_Duration > length ? 1 : 0, m_nFirstNewMeasure, m_nNewMeasureCount);
}

int CCRemoveMeter::Finish() {
  CCBase::Finish();
  // As when adding, the repeated meter goes only after the change, when the earlier meter governs
  // the bars right up to it.
  if (m_pInfo[2] && m_pInfo[2]->m_bRemoved) cmdshared::ApplyNested(new CCRemoveMeter(m_pInfo[2]->m_pMeter), m_pTarget);
  return 1;
}

void CCRemoveMeter::Undo() {
  const int first = m_nFirstNewMeasure;
  const int appended = m_nNewMeasureCount;
  MCCommandList list;
  // The following meter again comes first, so that the returning one re-bars its own stretch and
  // not everything behind it.
  if (m_pInfo[2] && m_pInfo[2]->m_bRemoved) list.AddTail(new CCAddMeter(m_pInfo[2]->m_pMeter));
  if (m_pInfo[1] && m_pInfo[1]->m_bRemoved)
    list.AddTail(new CCAddMeter(m_pInfo[1]->m_pMeter));
  else if (m_pInfo[0])
    list.AddTail(new CCAddMeter(m_pInfo[0]->m_pMeter));
  // The mirrors go back where they were once their meter is back.
  CCAdd* mirrors = new CCAdd;
  // Walks from the last removed to the first, so that each recorded index meets the list as it was
  // when that entry left.
  for (POSITION pos = m_removeList.GetTailPosition(); pos;) {
    CCRemoveItem* item = static_cast<CCRemoveItem*>(m_removeList.GetPrev(pos));
    // A mirror can have several parents; each link is restored with its place in both the parent's
    // and the child's list.
    for (const CCRemoveItem::Link& link : item->GetLinks())
      mirrors->Add(item->GetChild(), link.parent, FCMidi::MidiNull())->SetPlace(link.childIndex, link.parentIndex);
  }
  // A command that was never applied is simply deleted; otherwise it joins the list, which is run
  // in order below.
  if (mirrors->GetAddList().IsEmpty())
    delete mirrors;
  else
    list.AddTail(mirrors);
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    CCBase* command = list.GetNextCommand(pos);
    command->SetSynchronous(IsSynchronous());
    command->SetCanUndo(0);
    command->Apply(m_pTarget);
  }
  if (appended > 0) CCAdjustMeasureChildren::DropAppendedMeasures(m_pConductorStaff, first, appended);
  DeleteRecords(1);
}

// ---------------------------------------------------------------------------
// CCAdjustMeasureChildren

CCAdjustMeasureChildren::CCAdjustMeasureChildren()
    : m_nFirstNewMeasure(-1),
      m_nNewMeasureCount(0),
      m_bFlags(0),
      m_nFirstTrack(0),
      m_nLastTrack(2147483647),
      m_start(MCTime::TimeZero()),
      m_end(MCTime::TimeMax()) {}

CCAdjustMeasureChildren::~CCAdjustMeasureChildren() = default;

// Takes measures off the end, at most `count` and none before number `first`. Numbers count from
// one and indexes from zero, so with 10 measures, first 9 and count 2, indexes 9 and 8 go.
void CCAdjustMeasureChildren::DropAppendedMeasures(ECConductorStaff* staff, int first, int count) {
  if (!staff || first < 1 || count < 1) return;
  for (int index = staff->GetMaxMeasureNumber() - 1; index >= first - 1 && count > 0; --index, --count) {
    ECConductorMeasure* measure = staff->GetConductorMeasure(index);
    if (!measure) return;
    MCEventList entries;
    for (int s = 0; s <= measure->GetLastEntryIndex(); ++s) {
      ECMeasure* entry = measure->GetMeasureOnTrack(s);
      if (!entry) continue;
      // Rests and barlines are what a notation view fills a measure with;
      // anything else was put there since.
      if (CTypedPtrList<MCEventList, ECBase*>* children = entry->GetChildren())
        for (POSITION pos = children->GetHeadPosition(); pos;) {
          const int id = children->GetNext(pos)->GetEventId();
          // Stops altogether, not just for this measure: the measures before it cannot go while it
          // stays. Nothing of it has been touched yet.
          if (id != kRestEventId && id != kBarlineEventId) return;
        }
      // Collected before the removal, while the conductor measure still leads to its entry on each
      // track.
      entries.AddTail(entry);
    }
    staff->RemoveMeasures(index, 1);
    // The rests and barlines go with their measure, taken apart.
    for (POSITION pos = entries.GetTailPosition(); pos;) {
      auto* entry = static_cast<ECBase*>(entries.GetPrev(pos));
      entry->RemoveChildren(1);
      entry->RemoveFromParents();
    }
  }
}

// Cuts the track and time range to what exists, so the defaults mean the whole score. Bounds given
// the wrong way round are swapped.
int CCAdjustMeasureChildren::Prepare() {
  if (!CCBase::Prepare()) return 0;
  ECConductor* conductor = ConductorOf(m_pConductor);
  if (!conductor) return 0;
  m_nFirstTrack = std::max(m_nFirstTrack, 0);
  m_nLastTrack = std::min(m_nLastTrack, conductor->GetMaxTrackNumber(1));
  if (m_nLastTrack < m_nFirstTrack) std::swap(m_nFirstTrack, m_nLastTrack);
  if (m_start < MCTime::TimeZero()) m_start = MCTime::TimeZero();
  const MCTime last = conductor->GetMaxMeasureEndTime();
  if (m_end > last) m_end = last;
  if (m_start > m_end) std::swap(m_start, m_end);
  return 1;
}

int CCAdjustMeasureChildren::Process() {
  CCBase::Process();
  ECConductor* conductor = ConductorOf(m_pConductor);
  if (!conductor) return 1;
  // Look-ups below can append measures, so the number is noted before any of them.
  const int before = conductor->GetMaxMeasureNumber();
  const bool reverse = GetReverse() != 0;
  ECConductorStaff* conductorStaff = conductor->GetConductorStaff();
  ECMeterEnv* meters = conductorStaff ? conductorStaff->GetMeterEnv() : nullptr;
  for (int track = m_nFirstTrack; track <= m_nLastTrack; ++track) {
    CTypedPtrList<MCEventList, ECBase*> measures;
    conductor->GetMeasures(track, m_start, m_end, measures);
    // Sorted so that the walk follows the order of the measures, forwards or backwards.
    measures.Sort();
    for (POSITION mpos = reverse ? measures.GetTailPosition() : measures.GetHeadPosition(); mpos;) {
      ECBase* measure = reverse ? measures.GetPrev(mpos) : measures.GetNext(mpos);
      if (!measure || !measure->GetChildren()) continue;
      MCEventList children;
      // Works on a copy, as moving a child changes the measure's own list during the walk.
      children.AddEvents(measure->GetChildren(), 0);
      for (POSITION cpos = reverse ? children.GetTailPosition() : children.GetHeadPosition(); cpos;) {
        ECBase* child = static_cast<ECBase*>(reverse ? children.GetPrev(cpos) : children.GetNext(cpos));
        MCTime* t = child->GetTime();
        if (!t) continue;
        // The measure table is in quarters, where a bar/pulse/tick time
        // compares below every other: such a time is looked up by the
        // position it names in the new bars (the child keeps it as given);
        // one that names none leaves the child where it is.
        MCTime at(*t);
        if (at.GetMode() == MCTime::kBarPulseTick && meters) meters->GetNormalizedTime(at);
        if (at.GetMode() == MCTime::kBarPulseTick) continue;
        // The look-up may reach past the last bar, and then the score grows by the measures
        // needed.
        ECMeasure* target = conductor->GetMeasure(track, at, 1, 1);
        if (!target) continue;
        if (MCTime* d = child->GetDuration(); d && d->GetMode() != MCTime::kBarPulseTick) {
          // Measures up to the element's end; one ending on the last barline
          // needs none after it.
          MCTime end = at + *d;
          if (end > conductor->GetMaxMeasureEndTime()) {
            // One tick is taken off to stay inside the last bar touched. With bars of 4 ending at
            // 16, an element from 12 lasting 8 ends at 20, which adds the bar from 16 and not one
            // from 20.
            end.AddTicks(-1, MCTime::GlobalPPQ);
            conductor->GetMeasure(track, end, 1, 1);
          }
        }
        if (target == measure) continue;
        // Between the two parents nothing else may hold the child, so a reference is kept across
        // the move.
        child->Ref();
        measure->RemoveChild(child, 0);
        target->AddChild(child, 1);
        child->Unref(1);
      }
    }
  }
  const int after = conductor->GetMaxMeasureNumber();
  // From 8 measures to 10, the count is 2 and the first new number 9, the form
  // DropAppendedMeasures expects. Without growth the members keep -1 and 0.
  if (after > before) {
    m_nNewMeasureCount = after - before;
    m_nFirstNewMeasure = before + 1;
  }
  return 1;
}
