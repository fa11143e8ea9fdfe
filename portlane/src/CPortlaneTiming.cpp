// The device manager's clock: performances and their windows, the device
// group operations that start and stop the clock, writing the pending lists
// to the devices, and synchronisation to an external MIDI clock.

#include <vector>

#include "platform/debug.h"
#include "platform/media_timer.h"
#include "portlane/CPortlane.h"
#include "portlane/CWaveOut.h"
#include "portlane/CWavePlay.h"

namespace {

// How long a poll waits for the play lock, and in which steps while its
// caller may stop being the timing device.
const DWORD kPollWait = 5000;
const DWORD kPollStep = 10;
const DWORD kTimerPeriod = 100;
const DWORD kTimerResolution = 10;
const DWORD kMinDelay = 10;
// A song position pointer carries 14 bits.
const WPARAM kMaxSongPosition = 0x3FFF;

}  // namespace

// Records stopped during a walk of the performance list are only marked, so
// that every position of the walk (and of walks it is nested in) stays valid.
class CPortlane::PerformanceWalk {
 public:
  explicit PerformanceWalk(CPortlane* manager) : m_manager(manager) { m_manager->m_nPerformanceWalks++; }
  ~PerformanceWalk() {
    if (--m_manager->m_nPerformanceWalks == 0) m_manager->_PurgePerformances();
  }
  PerformanceWalk(const PerformanceWalk&) = delete;
  PerformanceWalk& operator=(const PerformanceWalk&) = delete;

 private:
  CPortlane* m_manager;
};

// ---------------------------------------------------------------------------
// Performances.

int CPortlane::StartPerformance(MD_PerformanceProc callback, DWORD_PTR user, int active, int tag) {
  // A negative tag would reach the callback as a synchronisation code.
  if (!callback || tag < 0) return 0;
  CSingleLock lock(&m_playLock, TRUE);
  if (tag == 0) tag = GetUniqueTag();
  m_performances.AddTail(new Performance{tag, active, callback, user, false});
  return tag;
}

void CPortlane::StopPerformance(int tag) {
  CSingleLock lock(&m_playLock, TRUE);
  for (int i = 0; i < GetDeviceCount(MD_KIND_WAVE, MD_DIR_OUTPUT); i++)
    GetDevice(MD_KIND_WAVE, MD_DIR_OUTPUT, i)->DeletePerformance(tag, 1);
  for (POSITION pos = m_performances.GetHeadPosition(); pos;) {
    POSITION here = pos;
    auto* record = static_cast<Performance*>(m_performances.GetNext(pos));
    if (!record->removed && (tag == -1 || record->tag == tag)) _RemovePerformance(here);
  }
}

void CPortlane::_RemovePerformance(POSITION pos) {
  auto* record = static_cast<Performance*>(m_performances.GetAt(pos));
  if (m_nPerformanceWalks > 0) {
    record->removed = true;
  } else {
    m_performances.RemoveAt(pos);
    delete record;
  }
}

void CPortlane::_PurgePerformances() {
  for (POSITION pos = m_performances.GetHeadPosition(); pos;) {
    POSITION here = pos;
    auto* record = static_cast<Performance*>(m_performances.GetNext(pos));
    if (record->removed) {
      m_performances.RemoveAt(here);
      delete record;
    }
  }
}

int CPortlane::IsActive() {
  if (!m_bInitialized) return 0;
  {
    CSingleLock lock(&m_playLock, TRUE);
    for (POSITION pos = m_performances.GetHeadPosition(); pos;) {
      auto* record = static_cast<Performance*>(m_performances.GetNext(pos));
      if (!record->removed && record->active) return 1;
    }
  }
  std::lock_guard<std::mutex> lock(m_recordListMutex);
  for (POSITION pos = m_recordings.GetHeadPosition(); pos;) {
    auto* record = static_cast<Recording*>(m_recordings.GetNext(pos));
    if (!record->removed && record->active) return 1;
  }
  return 0;
}

void CPortlane::_SyncPerformances(int code, DWORD from, DWORD to) {
  CSingleLock lock(&m_playLock, TRUE);
  if (code != MD_SYNC_CLOCK) {
    from = m_dwBufferTime;
    to = from + kGranularity;
  }
  PerformanceWalk walk(this);
  for (POSITION pos = m_performances.GetHeadPosition(); pos;) {
    auto* record = static_cast<Performance*>(m_performances.GetNext(pos));
    if (!record->removed) record->callback(record->user, code, from, to);
  }
}

// ---------------------------------------------------------------------------
// Polling and writing.

void CPortlane::_PollPerformances(CMDDevice* caller) {
  CSingleLock lock(&m_playLock);
  if (!caller) {
    if (!lock.Lock(kPollWait)) return;
  } else {
    // A timing device that is being stopped or closed by the holder of the
    // play lock must not wait for it: its stop waits for this thread.
    for (DWORD waited = 0; !lock.Lock(kPollStep); waited += kPollStep)
      if (waited >= kPollWait || m_pTimingDevice != caller) return;
  }
  DWORD from = m_dwBufferTime;
  DWORD to = from + kGranularity;
  {
    PerformanceWalk walk(this);
    for (POSITION pos = m_performances.GetHeadPosition(); pos;) {
      POSITION here = pos;
      auto* record = static_cast<Performance*>(m_performances.GetNext(pos));
      if (record->removed) continue;
      if (record->callback(record->user, record->tag, from, to) == 0) {
        for (int i = 0; i < GetDeviceCount(MD_KIND_WAVE, MD_DIR_OUTPUT); i++)
          GetDevice(MD_KIND_WAVE, MD_DIR_OUTPUT, i)->DeletePerformance(record->tag, 1);
        _RemovePerformance(here);
      }
    }
  }
  _WriteBuffers();
}

void CPortlane::_WriteBuffers() {
  // Each buffer covers exactly the next step of performance time, so that
  // buffers played back to back stay on the buffer time.
  DWORD from = m_dwBufferTime;
  DWORD to = from + kGranularity;
  for (int kind = 0; kind < 2; kind++) {
    for (int i = 0; i < GetDeviceCount(kind, MD_DIR_OUTPUT); i++) {
      MD_EventList* list = m_eventLists[kind][i];
      CMDDevice* device = GetDevice(kind, MD_DIR_OUTPUT, i);
      if (device && device->IsEnabled() && device->PlayData(list, from, to)) continue;
      _EmptyEventList(list);
    }
  }
  m_dwBufferTime = to;
}

void CPortlane::_CatchUp() {
  // A message left over from a clock that has been stopped polls nothing.
  if (!m_nPeriodicTimer) return;
  LONG lead = (LONG)(m_dwBufferTime - GetElapsedPlayTime());
  for (; lead < (LONG)m_dwLatency; lead += (LONG)kGranularity) _PollPerformances();
}

void CPortlane::PlayBuffer(MD_EventList& list) {
  CSingleLock lock(&m_playLock, TRUE);
  while (!list.IsEmpty()) {
    CMDEventData* event = list.RemoveHead();
    MD_EventList* target = nullptr;
    int defaultDevice = m_bDefaultMidiDevice ? m_nDefaultMidiDevice.load() : -1;
    switch (event->m_nType) {
      case CMDEventData::TypeMidi:
      case CMDEventData::TypeWaveStart:
        target = _GetEventList(MD_KIND_MIDI, defaultDevice >= 0 ? defaultDevice : event->m_nDevice);
        break;
      case CMDEventData::TypeSysEx:
        if (defaultDevice >= 0) {
          target = _GetEventList(MD_KIND_MIDI, defaultDevice);
          break;
        }
        target = _GetEventList(MD_KIND_MIDI, event->m_nDevice);
        if (!target) break;
        // System exclusive data reaches every MIDI output once.
        for (int i = 0; i < GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT); i++) {
          if (i == event->m_nDevice) continue;
          auto* copy = new CMDEventData;
          copy->SetSysExData(reinterpret_cast<const BYTE*>(event->m_dwData), (DWORD)event->m_dwExtra);
          copy->SetTimeStamp(event->m_dwTimeStamp);
          copy->SetDevice(i);
          _MergeData(_GetEventList(MD_KIND_MIDI, i), copy);
        }
        break;
      case CMDEventData::TypeWaveParams: target = _GetEventList(MD_KIND_WAVE, event->m_nDevice); break;
      default: break;
    }
    if (target)
      _MergeData(target, event);
    else
      delete event;
  }
}

void CPortlane::_MergeData(MD_EventList* list, CMDEventData* event) {
  bool noteOff = event->IsNoteOff();
  DWORD time = event->m_dwTimeStamp;
  for (POSITION pos = list->GetTailPosition(); pos;) {
    POSITION here = pos;
    DWORD t = list->GetPrev(pos)->m_dwTimeStamp;
    if (noteOff ? t < time : t <= time) {
      list->InsertAfter(here, event);
      return;
    }
  }
  list->AddHead(event);
}

// ---------------------------------------------------------------------------
// Device groups and the clock.

int CPortlane::_ForEachDevice(int (CMDDevice::*op)()) {
  int result = 1;
  for (int kind = 0; kind < 2; kind++)
    for (int dir = 0; dir < 2; dir++)
      for (int i = 0; i < GetDeviceCount(kind, dir); i++)
        if (!(GetDevice(kind, dir, i)->*op)()) result = 0;
  return result;
}

void CPortlane::_ClearTimingDevice(CMDDevice* only) {
  CMDDevice* timing = m_pTimingDevice;
  if (!timing || (only && timing != only)) return;
  if (!m_pTimingDevice.compare_exchange_strong(timing, nullptr)) return;
  if (HWND hwnd = timing->GetHWnd()) PostMessage(hwnd, WM_MD_PRIORITYNORMAL, 0, 0);
}

void CPortlane::_KillTimers() {
  if (UINT id = m_nPeriodicTimer.exchange(0)) timeKillEvent(id);
  std::map<UINT, DelayRecord> delays;
  {
    std::lock_guard<std::mutex> lock(m_delayMutex);
    delays.swap(m_delays);
  }
  // Outside the lock: a kill waits for a callback that is running.
  for (const auto& delay : delays) timeKillEvent(delay.first);
}

void CPortlane::_PeriodicTimerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  PostMessage(reinterpret_cast<HWND>(user), WM_MD_POLL, 0, 0);
}

void CPortlane::_DelayTimerProc(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  // The record stays with the manager: a start that never arrives costs nothing.
  PostMessage(reinterpret_cast<HWND>(user), WM_MD_DELAYSTART, id, 0);
}

int CPortlane::OpenDevices() {
  if (!m_bInitialized) return 0;
  CSingleLock lock(&m_playLock, TRUE);
  int result = 0;
  for (int kind = 0; kind < 2; kind++)
    for (int dir = 0; dir < 2; dir++)
      for (int i = 0; i < GetDeviceCount(kind, dir); i++)
        if (OpenDevice(kind, dir, i)) result = 1;
  // Streams accept buffers before they start: they begin with a full lead.
  if (!m_pTimingDevice && m_dwSyncMode != 2)
    for (int n = 0; n < m_nPrefetchCount; n++) _WriteBuffers();
  return result;
}

int CPortlane::StartDevices() {
  if (!m_bInitialized) return 0;
  CSingleLock lock(&m_playLock, TRUE);
  // The play start time belongs to the clock: a start while the clock runs
  // keeps it, or the elapsed time would fall behind the buffer time.
  bool running = m_pTimingDevice || m_nPeriodicTimer;
  // Closed devices open first, so that a MIDI output among them can be the clock.
  for (int kind = 0; kind < 2; kind++)
    for (int dir = 0; dir < 2; dir++)
      for (int i = 0; i < GetDeviceCount(kind, dir); i++) {
        CMDDevice* device = GetDevice(kind, dir, i);
        if (device->IsEnabled() && device->TestState(CMDDevice::StateClosed)) device->Open(i);
      }
  if (!m_pTimingDevice) {
    for (int i = 0; i < GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT); i++) {
      CMDDevice* device = GetDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, i);
      if (device->TestState(CMDDevice::StateOpen)) {
        m_nTimingDevice = i;
        m_pTimingDevice = device;
        if (HWND hwnd = device->GetHWnd()) PostMessage(hwnd, WM_MD_PRIORITYHIGH, 0, 0);
        break;
      }
    }
  }
  int result = 1;
  if (!m_pTimingDevice && !m_nPeriodicTimer) {
    UINT id = timeSetEvent(kTimerPeriod, kTimerResolution, _PeriodicTimerProc,
                           reinterpret_cast<DWORD_PTR>(m_hWnd.load()), TIME_PERIODIC);
    if (id)
      m_nPeriodicTimer = id;
    else {
      Notify(800, 0, 0);
      result = 0;
    }
  }
  if (!running) m_dwPlayStart = s_pfnClock();
  if (m_dwRecordStart == 0) m_dwRecordStart = m_dwPlayStart.load();
  if (!result) return 0;
  for (int kind = 0; kind < 2; kind++)
    for (int dir = 0; dir < 2; dir++)
      for (int i = 0; i < GetDeviceCount(kind, dir); i++)
        if (GetDevice(kind, dir, i)->IsEnabled() && !StartDevice(kind, dir, i)) result = 0;
  // After a stop nothing has been written ahead (and stopped streams take
  // nothing): without buffers a MIDI stream would never finish one and the
  // clock would not run. The streams just started take the lead now.
  if (!running && m_dwBufferTime == 0 && m_dwSyncMode != 2)
    for (int n = 0; n < m_nPrefetchCount; n++) _WriteBuffers();
  return result;
}

int CPortlane::PauseDevices() {
  _ClearTimingDevice(nullptr);
  CSingleLock lock(&m_playLock, TRUE);
  return _ForEachDevice(&CMDDevice::Pause);
}

int CPortlane::StopDevices() {
  _ClearTimingDevice(nullptr);
  CSingleLock lock(&m_playLock, TRUE);
  _KillTimers();
  int result = _ForEachDevice(&CMDDevice::Stop);
  m_dwPlayStart = 0;
  m_dwRecordStart = 0;
  m_dwBufferTime = 0;
  return result;
}

int CPortlane::CloseDevices() {
  int result = StopDevices();
  CSingleLock lock(&m_playLock, TRUE);
  if (!_ForEachDevice(&CMDDevice::Close)) result = 0;
  CWaveOut::DSExit();
  return result;
}

UINT CPortlane::DelayStart(int kind, int dir, int index, DWORD delay) {
  if (!GetDevice(kind, dir, index)) return 0;
  if (delay < kMinDelay) {
    CSingleLock lock(&m_playLock, TRUE);
    StartDevice(kind, dir, index);
    return 0;
  }
  // Under the lock, so that the timer's message cannot come before its record.
  std::lock_guard<std::mutex> lock(m_delayMutex);
  UINT id = timeSetEvent(delay, 0, _DelayTimerProc, reinterpret_cast<DWORD_PTR>(m_hWnd.load()), TIME_ONESHOT);
  if (!id) {
    Notify(800, 0, 0);
    return 0;
  }
  m_delays[id] = DelayRecord{kind, dir, index};
  return id;
}

void CPortlane::StopDelay(UINT id) {
  {
    std::lock_guard<std::mutex> lock(m_delayMutex);
    if (!m_delays.erase(id)) return;
  }
  timeKillEvent(id);
}

void CPortlane::SetPrefetchBufferCount(int count) {
  if (count == m_nPrefetchCount) return;
  m_nPrefetchCount = count < 2 ? 2 : count;
  m_dwLatency = (DWORD)m_nPrefetchCount * kGranularity;
}

// ---------------------------------------------------------------------------
// Synchronisation.

void CPortlane::_ReopenMidiOutputs() {
  for (int i = 0; i < GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT); i++) {
    CMDDevice* device = GetDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, i);
    if (!device->TestState(CMDDevice::StateOpen)) continue;
    device->Close();
    device->Open(i);
  }
}

void CPortlane::SetSyncMode(DWORD mode) {
  if (mode > 2) return;
  DWORD old = m_dwSyncMode.exchange(mode);
  if (old == mode || (old < 2 && mode < 2)) return;
  if (mode < 2) {
    OpenDevices();
    StartDevices();
    return;
  }
  // The streams return their buffers while they close: the timing device
  // must not poll meanwhile.
  CMDDevice* timing = m_pTimingDevice.exchange(nullptr);
  {
    CSingleLock lock(&m_playLock, TRUE);
    _SyncPerformances(MD_SYNC_STOP, 0, 0);
    _ReopenMidiOutputs();
    m_dwBufferTime = 0;
  }
  CMDDevice* none = nullptr;
  m_pTimingDevice.compare_exchange_strong(none, timing);
}

void CPortlane::QueueSlavedPerformance() {
  if (m_dwSyncMode != 2) return;
  CMDDevice* timing = m_pTimingDevice.exchange(nullptr);
  CSingleLock lock(&m_playLock, TRUE);
  std::vector<CMDDevice*> started;
  for (int i = 0; i < GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT); i++) {
    CMDDevice* device = GetDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, i);
    if (device->TestState(CMDDevice::StateStarted)) started.push_back(device);
  }
  _ReopenMidiOutputs();
  m_dwBufferTime = 0;
  for (int n = 0; n < m_nPrefetchCount; n++) _PollPerformances();
  // Outputs that were running (an external start came first) run on with
  // the new buffers; reopening alone would leave them silent.
  for (CMDDevice* device : started) device->Start();
  CMDDevice* none = nullptr;
  m_pTimingDevice.compare_exchange_strong(none, timing);
}

LRESULT CPortlane::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  bool slave = m_dwSyncMode == 2;
  switch (msg) {
    case WM_MD_POLL: _CatchUp(); return 0;
    case WM_MD_DELAYSTART: {
      DelayRecord record;
      {
        // A delay stopped meanwhile has no record any more.
        std::lock_guard<std::mutex> lock(m_delayMutex);
        auto it = m_delays.find((UINT)wParam);
        if (it == m_delays.end()) return 0;
        record = it->second;
        m_delays.erase(it);
      }
      CSingleLock lock(&m_playLock, TRUE);
      StartDevice(record.kind, record.dir, record.index);
      return 0;
    }
    case WM_MD_SYNCSTART:
      if (slave) {
        StartDevices();
        _SyncPerformances(MD_SYNC_START, 0, 0);
      }
      return 0;
    case WM_MD_SYNCCONTINUE:
      if (slave) {
        _SyncPerformances(MD_SYNC_CONTINUE, 0, 0);
        StartDevices();
      }
      return 0;
    case WM_MD_SYNCSTOP:
      if (slave) {
        CMDDevice* timing = m_pTimingDevice.exchange(nullptr);
        {
          CSingleLock lock(&m_playLock, TRUE);
          _SyncPerformances(MD_SYNC_STOP, 0, 0);
          _ReopenMidiOutputs();
          for (POSITION pos = m_performances.GetHeadPosition(); pos;) {
            POSITION here = pos;
            m_performances.GetNext(pos);
            _RemovePerformance(here);
          }
          m_dwBufferTime = 0;
        }
        CMDDevice* none = nullptr;
        m_pTimingDevice.compare_exchange_strong(none, timing);
      }
      return 0;
    case WM_MD_SONGPOSITION:
      if (!slave) return 0;
      if (wParam > kMaxSongPosition) {
        TRACE("CPortlane::WndProc -- song position %lu out of range\n", (unsigned long)wParam);
        return 0;
      }
      m_dwSyncPosition = (DWORD)wParam;
      _SyncPerformances(MD_SYNC_SONGPOSITION, 0, 0);
      return 0;
    case WM_MD_SYNCCLOCK:
      if (!slave) return 0;
      // Both values are times in ms on the input's 32-bit clock.
      if (wParam > 0xFFFFFFFFu || lParam < 0 || (ULONGLONG)lParam > 0xFFFFFFFFu) {
        TRACE("CPortlane::WndProc -- clock time stamp out of range\n");
        return 0;
      }
      _SyncPerformances(MD_SYNC_CLOCK, (DWORD)wParam, (DWORD)lParam);
      return 0;
    case WM_MD_WAVESTART:
      // The player is started only when it still exists and waits for this timer.
      CWavePlay::_StartPosted(reinterpret_cast<CWavePlay*>(wParam), (UINT)lParam);
      return 0;
    default: return DefWindowProc(m_hWnd, msg, wParam, lParam);
  }
}
