/*
 * Holds highlight and meter records stamped with their play time until a caller asks for those
 * that are due. Highlights wait in separate on and off queues, with a counted reference on each
 * element, and collecting moves them into lists the manager owns. Meter records are reduced to one
 * peak per track and scaled by the track's gain. The highlight manager's locks must be re-entrant,
 * because a method that holds them calls another that takes them again.
 */
#include "sequencer/CHighlightMgr.h"

#include <atomic>

#include "kernwood/kinds/ECConductor.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/media_timer.h"
#include "portlane/CPortlane.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqTrack.h"

namespace {

std::atomic<SeqClockProc> g_clock{nullptr};

// Reference counts of elements change only under the performance's lock,
// which every thread holds while it reads or edits the tree. It is taken
// before the manager's own lock (the order of the engine's locks).
class PerformanceHold {
 public:
  // Remembers the performance it locked, so the destructor unlocks the same one; without a
  // performance it locks nothing.
  explicit PerformanceHold(CSequence* sequence) : m_perf(sequence ? sequence->GetPerformance() : nullptr) {
    if (m_perf) m_perf->Lock();
  }
  ~PerformanceHold() {
    if (m_perf) m_perf->Unlock();
  }
  PerformanceHold(const PerformanceHold&) = delete;
  PerformanceHold& operator=(const PerformanceHold&) = delete;

 private:
  ECPerformance* m_perf;
};

}  // namespace

// Returns the previous clock so that a caller can put it back; null restores the device layer's
// time.
SeqClockProc CHighlightMgr::SetClock(SeqClockProc clock) { return g_clock.exchange(clock); }

DWORD CHighlightMgr::Now() {
  SeqClockProc clock = g_clock.load();
  if (clock) return clock();
  // The records carry the device layer's play time (ms since its timing
  // started), not the system's clock.
  CPortlane* portlane = CPortlane::GetPortlane();
  return portlane ? portlane->GetElapsedPlayTime() : timeGetTime();
}

CHighlightMgr::CHighlightMgr() : m_bEnabled(0), m_pSequence(nullptr) {}

CHighlightMgr::~CHighlightMgr() {
  ResetHighlighting();
  Detach();
}

void CHighlightMgr::Attach(CSequence* sequence) { m_pSequence = sequence; }

// The sequence is cleared last, because dropping the queued references needs its performance's
// lock.
void CHighlightMgr::Detach() {
  EnableHighlighting(0);
  m_pSequence = nullptr;
}

void CHighlightMgr::EnableHighlighting(int on) {
  PerformanceHold perf(m_pSequence);
  CSingleLock hold(&m_lock, TRUE);
  m_bEnabled = on;
  ResetHighlighting();
}

void CHighlightMgr::_DropQueue(Queue& queue) {
  for (Record& record : queue)
    if (record.element) record.element->Unref(1);
  queue.clear();
}

void CHighlightMgr::ResetHighlighting() {
  PerformanceHold perf(m_pSequence);
  CSingleLock hold(&m_lock, TRUE);
  _DropQueue(m_onQueue);
  _DropQueue(m_offQueue);
  m_onList.RemoveAll();
  m_offList.RemoveAll();
}

int CHighlightMgr::GetPendingCount() {
  CSingleLock hold(&m_lock, TRUE);
  return (int)(m_onQueue.size() + m_offQueue.size());
}

void CHighlightMgr::_Queue(Queue& queue, ECBase* element, DWORD time) {
  if (!element) return;
  PerformanceHold perf(m_pSequence);
  CSingleLock hold(&m_lock, TRUE);
  // Tested under the lock, so nothing enters a queue after EnableHighlighting(0) has emptied it.
  if (!m_bEnabled) return;
  element->Ref();
  queue.push_front(Record{element, time});
}

void CHighlightMgr::SetHighlightOn(ECBase* element, DWORD time) { _Queue(m_onQueue, element, time); }

void CHighlightMgr::SetHighlightOff(ECBase* element, DWORD time) { _Queue(m_offQueue, element, time); }

DWORD CHighlightMgr::_Now() {
  if (m_pSequence && m_pSequence->TestState(CSequence::kStepPlaying)) {
    MCTime location = m_pSequence->GetLocation();
    m_pSequence->UnwrappedTime(location);
    const LONG ms = location.GetMSec();
    // A negative location becomes 0; cast as it is, -5 would turn into 4294967291 and make waiting
    // records look due.
    return ms > 0 ? (DWORD)ms : 0;
  }
  return Now();
}

void CHighlightMgr::_Collect(Queue& queue, CTypedPtrList<MCEventList, ECBase*>& out, int all) {
  const DWORD now = _Now();
  PerformanceHold perf(m_pSequence);
  CSingleLock hold(&m_lock, TRUE);
  // The previous result is dropped here, so a caller must finish with the list before asking
  // again.
  out.RemoveAll();
  // The oldest record is at the back.
  while (!queue.empty()) {
    Record& record = queue.back();
    // Relies on records being queued in time order: with 100 and 250 waiting and a time of 200,
    // 100 is delivered and 250 stays.
    if (!all && record.time > now) break;
    out.AddTail(record.element);  // the list takes its own reference
    record.element->Unref(1);
    queue.pop_back();
  }
}

CTypedPtrList<MCEventList, ECBase*>& CHighlightMgr::GetHighlightOnList() {
  _Collect(m_onQueue, m_onList, 0);
  return m_onList;
}

CTypedPtrList<MCEventList, ECBase*>& CHighlightMgr::GetHighlightOffList(int all) {
  _Collect(m_offQueue, m_offList, all);
  return m_offList;
}

// ---------------------------------------------------------------------------

CMeterLevelMgr::CMeterLevelMgr() : m_pSequence(nullptr), m_nCount(0) {}

CMeterLevelMgr::~CMeterLevelMgr() { ResetLevels(); }

void CMeterLevelMgr::UpdateTrackCount() {
  ECConductor* conductor = m_pSequence ? m_pSequence->GetConductor() : nullptr;
  // One more than the highest track number, so that track numbers serve as indexes: 7 gives 8
  // entries.
  const int count = (conductor ? conductor->GetMaxTrackNumber(1) : 0) + 1;
  CSingleLock hold(&m_lock, TRUE);
  if (count == m_nCount) return;
  m_peaks.SetSize(count, 8);
  m_levels.SetSize(count, 8);
  for (int i = 0; i < count; ++i) {
    m_peaks[i] = 0;
    m_levels[i] = 0.0f;
  }
  m_nCount = count;
}

void CMeterLevelMgr::SetMeterLevel(unsigned track, unsigned level, DWORD time) {
  CSingleLock hold(&m_lock, TRUE);
  // Time 0 goes to the back, where reading starts, so a record with a future time cannot hold it
  // up.
  if (time == 0)
    m_pending.push_back(Record{track, level, time});
  else
    m_pending.push_front(Record{track, level, time});
}

CArray<float, float&>& CMeterLevelMgr::GetCurrentLevels() {
  // Track gains are read under the performance's lock, which comes before
  // the manager's own.
  std::vector<float> gains;
  {
    CSingleLock hold(&m_lock, TRUE);
    gains.assign((size_t)m_nCount, 0.0f);
  }
  PerformanceHold perf(m_pSequence);
  for (size_t i = 0; i < gains.size(); ++i) {
    DCsqTrack* track = DCsqTrack::GetTrackData((unsigned)i, DCsqTrack::kStaff, m_pSequence);
    gains[i] = track ? track->GetTrackGain() : 0.0f;
  }
  CSingleLock hold(&m_lock, TRUE);
  const DWORD limit = CHighlightMgr::Now() + 10;
  for (int i = 0; i < m_nCount; ++i) m_peaks[i] = 0;
  while (!m_pending.empty()) {
    const Record& record = m_pending.back();
    if (record.time > limit) break;
    // The highest level of each track wins; a record for a track out of range is taken off and
    // ignored.
    if (record.track < (unsigned)m_nCount && record.level > m_peaks[record.track]) m_peaks[record.track] = record.level;
    m_pending.pop_back();
  }
  // A peak of 64 with a gain of 1.5 gives 64 / 128 * 1.5 = 0.75. Tracks added since the gains were
  // read get 0.
  for (int i = 0; i < m_nCount; ++i)
    m_levels[i] = (float)m_peaks[i] / 128.0f * (i < (int)gains.size() ? gains[i] : 0.0f);
  return m_levels;
}

// Only waiting records go; m_levels keeps its values until the next GetCurrentLevels.
void CMeterLevelMgr::ResetLevels() {
  CSingleLock hold(&m_lock, TRUE);
  m_pending.clear();
}
