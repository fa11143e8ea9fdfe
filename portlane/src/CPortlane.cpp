// The device manager: life cycle, thread and window, the device registry,
// direct output and recordings.

#include "portlane/CPortlane.h"

#include "WindowLoop.h"

#include <mutex>

#include "platform/debug.h"
#include "platform/media_timer.h"
#include "portlane/CMDWaveIn.h"
#include "portlane/CMidiIn.h"
#include "portlane/CMidiOut.h"
#include "portlane/CWaveOut.h"

// Owns the one shared device manager and carries calls through it to the devices. InitPortlane
// creates the object, Initialize then starts the window thread and fills a registry indexed by
// kind, direction and number, and ExitPortlane takes it all down again. Calls on a device look it
// up through GetDevice, which turns a bad index into null. Unqueued output goes straight to a
// device, while queued output waits under the play lock in a list per output until the timing code
// writes it. Recorded input is passed to callbacks by ForwardRecordedData, which shares a locked
// list with StartRecording and StopRecording.
std::atomic<CPortlane*> CPortlane::s_pSharedPortlane{nullptr};
BOOL CPortlane::s_bRegistered = FALSE;
// Null selects the built-in device classes.
MD_DeviceFactory CPortlane::s_pfnFactory = nullptr;
// Never null: SetClock puts timeGetTime back when given null, so StartDevices can call it
// unchecked.
MD_ClockProc CPortlane::s_pfnClock = timeGetTime;

extern "C" int InitPortlane() { return 0; }

namespace {

const char kClassName[] = "CPortlane";
// In milliseconds; the longest ThreadStart waits for the manager window.
const DWORD kStartupWait = 5000;

// Serialises InitPortlane and ExitPortlane. As a function-local static it is constructed on first
// use, so it is ready even for a call made during static initialisation.
std::mutex& LifeMutex() {
  static std::mutex m;
  return m;
}

// Kind and direction are used directly as array subscripts, so both must be 0 or 1.
bool ValidKindDir(int kind, int dir) { return kind >= 0 && kind <= 1 && dir >= 0 && dir <= 1; }

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle.

BOOL CPortlane::_RegisterPortlane() {
  // s_bRegistered has no lock of its own; InitPortlane calls this while it holds LifeMutex.
  if (s_bRegistered) return TRUE;
  WNDCLASS wc{};
  wc.lpfnWndProc = _WndProc;
  // Room for one pointer per window: _WndProc reads the manager from offset 0.
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hbrBackground = reinterpret_cast<HBRUSH>((INT_PTR)6);
  wc.lpszClassName = kClassName;
  if (!RegisterClass(&wc)) return FALSE;
  s_bRegistered = TRUE;
  return TRUE;
}

// Repeated calls return the same object. It has no thread and no devices until Initialize is
// called on it.
CPortlane* CPortlane::InitPortlane() {
  std::lock_guard<std::mutex> lock(LifeMutex());
  if (!_RegisterPortlane()) {
    TRACE("CPortlane::InitPortlane -- cannot register the window class (error %u); no device manager\n",
          (unsigned)GetLastError());
    return nullptr;
  }
  if (!s_pSharedPortlane) s_pSharedPortlane = new CPortlane;
  return s_pSharedPortlane.load();
}

// LifeMutex is held to the end, so InitPortlane cannot create a second manager while this one is
// still shutting down.
void CPortlane::ExitPortlane() {
  std::lock_guard<std::mutex> lock(LifeMutex());
  CPortlane* manager = s_pSharedPortlane;
  if (!manager) return;
  manager->CloseDevices();
  s_pSharedPortlane = nullptr;
  // A manager whose threads did not all end stays in memory: they may still use it.
  if (manager->_Shutdown())
    delete manager;
  else
    TRACE("CPortlane::ExitPortlane -- a thread of the layer did not end; the device manager is left in memory\n");
  if (s_bRegistered) UnregisterClass(kClassName, nullptr);
  s_bRegistered = FALSE;
}

// Devices are created in Initialize, so a factory set after that does not change a running
// manager. The previous factory is returned so that a caller can put it back.
MD_DeviceFactory CPortlane::SetDeviceFactory(MD_DeviceFactory factory) {
  MD_DeviceFactory previous = s_pfnFactory;
  s_pfnFactory = factory;
  return previous;
}

MD_ClockProc CPortlane::SetClock(MD_ClockProc clock) {
  MD_ClockProc previous = s_pfnClock;
  s_pfnClock = clock ? clock : timeGetTime;
  return previous;
}

// The factory is asked first, and null from it means "use the built-in class". The result is
// therefore never null, and the registry code uses its entries without a check.
CMDDevice* CPortlane::_CreateDevice(int kind, int dir, int index) {
  if (s_pfnFactory)
    if (CMDDevice* device = s_pfnFactory(kind, dir, index)) return device;
  if (kind == MD_KIND_MIDI) {
    if (dir == MD_DIR_OUTPUT) return new CMidiOut(index);
    return new CMidiIn(index);
  }
  if (kind == MD_KIND_WAVE) {
    if (dir == MD_DIR_INPUT) return new CWaveIn(index);
    return new CWaveOut(index);
  }
  // A device without a class of its own cannot be opened.
  return new CMDDevice(index);
}

// The thread comes first because timers post to its window. A second call returns 1 and ignores
// its flags, so a kind left out the first time cannot be added later.
int CPortlane::Initialize(DWORD flags) {
  if (m_bInitialized) return 1;
  if (!ThreadStart()) {
    TRACE("CPortlane::Initialize -- the manager thread cannot run; no devices\n");
    ThreadStop();
    return 0;
  }
  if (flags & MD_INIT_MIDI) {
    m_nDevices[MD_KIND_MIDI][MD_DIR_INPUT] = (int)midiInGetNumDevs();
    m_nDevices[MD_KIND_MIDI][MD_DIR_OUTPUT] = (int)midiOutGetNumDevs();
  }
  if (flags & MD_INIT_WAVE) {
    CWaveOut::DSInit();
    m_nDevices[MD_KIND_WAVE][MD_DIR_INPUT] = (int)waveInGetNumDevs();
    m_nDevices[MD_KIND_WAVE][MD_DIR_OUTPUT] = CWaveOut::DSNumDrivers();
  }
  for (int kind = 0; kind < 2; kind++) {
    // Outputs alone have pending lists, one under the same index as the device. With 3 MIDI
    // outputs, lists 0 to 2 exist, which lets _GetEventList check its index against the device
    // count.
    int outputs = m_nDevices[kind][MD_DIR_OUTPUT];
    m_eventLists[kind].SetSize(outputs);
    for (int i = 0; i < outputs; i++) m_eventLists[kind][i] = new MD_EventList(10);
  }
  for (int kind = 0; kind < 2; kind++) {
    for (int dir = 0; dir < 2; dir++) {
      int count = m_nDevices[kind][dir];
      m_devices[kind][dir].SetSize(count);
      for (int i = 0; i < count; i++) m_devices[kind][dir][i] = _CreateDevice(kind, dir, i);
    }
  }
  m_bInitialized = true;
  return 1;
}

// Runs once: ExitPortlane calls it before the delete and the destructor calls it again, and the
// second call just returns the stored outcome.
bool CPortlane::_Shutdown() {
  if (m_bShutDown) return m_bAllEnded;
  m_bShutDown = true;
  if (m_bInitialized) CloseDevices();
  _KillTimers();
  // The manager thread and the device threads end before anything they use
  // goes; no lock is held meanwhile, so a poll they are in can finish. A
  // device whose thread does not end is kept.
  bool ended = ThreadStop() != 0;
  for (int kind = 0; kind < 2; kind++) {
    for (int dir = 0; dir < 2; dir++) {
      for (INT_PTR i = 0; i < m_devices[kind][dir].GetSize(); i++) {
        CMDDevice* device = m_devices[kind][dir][i];
        if (device->EndThread())
          delete device;
        else
          ended = false;
      }
      m_devices[kind][dir].RemoveAll();
      // A zero count makes GetDevice and _GetEventList refuse every index, so nothing reaches a
      // deleted device through the registry.
      m_nDevices[kind][dir] = 0;
    }
  }
  m_bAllEnded = ended;
  return ended;
}

CPortlane::~CPortlane() {
  _Shutdown();
  CSingleLock lock(&m_playLock, TRUE);
  for (int kind = 0; kind < 2; kind++) {
    for (INT_PTR i = 0; i < m_eventLists[kind].GetSize(); i++) {
      // The list holds pointers, so its events are deleted before the list itself.
      _EmptyEventList(m_eventLists[kind][i]);
      delete m_eventLists[kind][i];
    }
    m_eventLists[kind].RemoveAll();
  }
  while (!m_performances.IsEmpty()) delete static_cast<Performance*>(m_performances.RemoveHead());
  lock.Unlock();
  std::lock_guard<std::mutex> records(m_recordListMutex);
  while (!m_recordings.IsEmpty()) delete static_cast<Recording*>(m_recordings.RemoveHead());
}

// ---------------------------------------------------------------------------
// Manager thread and window.

int CPortlane::ThreadStart() {
  m_bThreadStop = false;
  // Must exist before the thread runs, because ThreadProc signals it.
  m_hStartup = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  m_hThread = CreateThread(nullptr, 0, _ThreadProc, this, 0, &m_dwThreadId);
  if (!m_hThread) {
    TRACE("CPortlane::ThreadStart -- cannot create the manager thread\n");
    return 0;
  }
  WaitForSingleObject(m_hStartup, kStartupWait);
  // The window handle decides, not the result of the wait: it is null both when the window could
  // not be created and when the wait ran out.
  if (!m_hWnd) {
    TRACE("CPortlane::ThreadStart -- the manager has no window\n");
    return 0;
  }
  return 1;
}

DWORD CPortlane::_ThreadProc(LPVOID param) {
  static_cast<CPortlane*>(param)->ThreadProc();
  return 0;
}

void CPortlane::ThreadProc() {
  // Created on this thread, since Windows delivers a window's messages to the thread that created
  // it.
  HWND hwnd = portlane_detail::CreateOwnerWindow(kClassName, this);
  // Stored before the event is set, so that ThreadStart sees the handle when it wakes. The event
  // is set after a failure too, which spares ThreadStart the full wait.
  m_hWnd = hwnd;
  SetEvent(m_hStartup);
  if (!hwnd) return;
  portlane_detail::RunWindowLoop(hwnd, "Error in CPortlane ThreadProc\n", m_bThreadStop);
  // Cleared before the window is destroyed, so that other threads stop picking up the handle.
  m_hWnd = nullptr;
  portlane_detail::DestroyOwnerWindow(hwnd);
}

int CPortlane::ThreadStop() {
  if (!m_hThread) return 1;
  BOOL ended = portlane_detail::EndWindowThread(m_hThread, m_dwThreadId, m_hWnd, m_bThreadStop, "The manager thread");
  // If the thread has not ended, its handles stay open and a later call can try again. A call on
  // the manager thread itself cannot wait for its own end, so it goes on to close them.
  if (!ended && GetCurrentThreadId() != m_dwThreadId) return 0;
  CloseHandle(m_hThread);
  m_hThread = nullptr;
  if (m_hStartup) CloseHandle(m_hStartup);
  m_hStartup = nullptr;
  return ended ? 1 : 0;
}

LRESULT CALLBACK CPortlane::_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* manager = reinterpret_cast<CPortlane*>(GetWindowLongPtr(hwnd, 0));
  // Messages sent while the window is being created find the extra bytes still zero and take the
  // default path below.
  if (manager) return manager->WndProc(msg, wParam, lParam);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Device registry.

CTypedPtrArray<CPtrArray, CMDDevice*>* CPortlane::_GetDeviceArray(int kind, int dir) {
  return ValidKindDir(kind, dir) ? &m_devices[kind][dir] : nullptr;
}

// Zero for an invalid kind or direction, so loops over the count simply do not run.
int CPortlane::GetDeviceCount(int kind, int dir) { return ValidKindDir(kind, dir) ? m_nDevices[kind][dir] : 0; }

CMDDevice* CPortlane::GetDevice(int kind, int dir, int index) {
  if (!ValidKindDir(kind, dir) || index < 0 || index >= m_nDevices[kind][dir]) return nullptr;
  return m_devices[kind][dir][index];
}

// Callers hold the play lock for as long as they use the list, because _WriteBuffers hands it to
// the device or empties it.
MD_EventList* CPortlane::_GetEventList(int kind, int index) {
  if (kind < 0 || kind > 1 || index < 0 || index >= m_nDevices[kind][MD_DIR_OUTPUT]) return nullptr;
  return m_eventLists[kind][index];
}

void CPortlane::_EmptyEventList(MD_EventList* list) {
  if (!list) return;
  while (!list->IsEmpty()) delete list->RemoveHead();
}

// Asks the system by number and needs no device object. For MIDI, caps is written as the system's
// own structure, so it must be at least that large. A failed MIDI query is reported through the
// shared manager if there is one.
int CPortlane::_SystemCaps(int kind, int dir, int index, MD_DevCaps* caps) {
  if (kind == MD_KIND_MIDI && dir == MD_DIR_INPUT) {
    MMRESULT r = midiInGetDevCaps((UINT_PTR)index, reinterpret_cast<MIDIINCAPS*>(caps), sizeof(MIDIINCAPS));
    if (r != MMSYSERR_NOERROR) {
      if (CPortlane* manager = s_pSharedPortlane) manager->Notify(204, r, (DWORD_PTR)index);
      return 0;
    }
    return 1;
  }
  if (kind == MD_KIND_MIDI && dir == MD_DIR_OUTPUT) {
    MMRESULT r = midiOutGetDevCaps((UINT_PTR)index, reinterpret_cast<MIDIOUTCAPS*>(caps), sizeof(MIDIOUTCAPS));
    if (r != MMSYSERR_NOERROR) {
      if (CPortlane* manager = s_pSharedPortlane) manager->Notify(309, r, (DWORD_PTR)index);
      return 0;
    }
    return 1;
  }
  if (kind == MD_KIND_WAVE && dir == MD_DIR_INPUT) return CWaveIn::GetDeviceCaps(index, caps);
  if (kind == MD_KIND_WAVE && dir == MD_DIR_OUTPUT) return CWaveOut::GetDeviceCaps(index, caps);
  return 0;
}

int CPortlane::GetDeviceCaps(int kind, int dir, int index, MD_DevCaps* caps) {
  if (!caps || !GetDevice(kind, dir, index)) return 0;
  return _SystemCaps(kind, dir, index, caps);
}

int CPortlane::IsDeviceEnabled(int kind, int dir, int index) {
  // For all devices the answer is 1 as soon as one of them is enabled.
  if (index == MD_ALL_DEVICES) {
    for (int i = 0; i < GetDeviceCount(kind, dir); i++)
      if (GetDevice(kind, dir, i)->IsEnabled()) return 1;
    return 0;
  }
  CMDDevice* device = GetDevice(kind, dir, index);
  return device ? device->IsEnabled() : 0;
}

void CPortlane::EnableDevice(int kind, int dir, int index, int enable) {
  int first = index, last = index;
  if (index == MD_ALL_DEVICES) {
    first = 0;
    // With no devices last becomes -1 and the loop does not run.
    last = GetDeviceCount(kind, dir) - 1;
  }
  for (int i = first; i <= last; i++) {
    CMDDevice* device = GetDevice(kind, dir, i);
    if (!device) continue;
    // Disabling closes the device: it can no longer be the clock.
    if (!enable) _ClearTimingDevice(device);
    device->SetEnabled(enable);
  }
}

MD_DevFormat* CPortlane::GetDeviceFormat(int kind, int dir, int index) {
  CMDDevice* device = GetDevice(kind, dir, index);
  return device ? device->GetFormat() : nullptr;
}

int CPortlane::SetDeviceFormat(int kind, int dir, int index, MD_DevFormat* format) {
  // A device that refuses the format does not stop the loop: the others still get it, and the
  // result is 0.
  if (index == MD_ALL_DEVICES) {
    int count = GetDeviceCount(kind, dir);
    if (count == 0) return 0;
    int result = 1;
    for (int i = 0; i < count; i++)
      if (!GetDevice(kind, dir, i)->SetFormat(format)) result = 0;
    return result;
  }
  CMDDevice* device = GetDevice(kind, dir, index);
  return device ? device->SetFormat(format) : 0;
}

UINT CPortlane::GetDeviceState(int kind, int dir, int index) {
  CMDDevice* device = GetDevice(kind, dir, index);
  return device ? device->GetState() : 0;
}

int CPortlane::OpenDevice(int kind, int dir, int index) {
  CMDDevice* device = GetDevice(kind, dir, index);
  return device ? device->Open(index) : 0;
}

int CPortlane::StartDevice(int kind, int dir, int index) {
  CMDDevice* device = GetDevice(kind, dir, index);
  if (!device) return 0;
  // A closed device opens as this index.
  if (!device->TestState(CMDDevice::StateOpen) && !device->Open(index)) return 0;
  return device->Start();
}

int CPortlane::PauseDevice(int kind, int dir, int index) {
  CMDDevice* device = GetDevice(kind, dir, index);
  if (!device) return 0;
  // Done before the pause: a poll on the timing device's own thread gives up waiting for the play
  // lock once it sees that it is no longer the clock. It has no effect if another device is the
  // clock.
  _ClearTimingDevice(device);
  return device->Pause();
}

int CPortlane::StopDevice(int kind, int dir, int index) {
  CMDDevice* device = GetDevice(kind, dir, index);
  if (!device) return 0;
  _ClearTimingDevice(device);
  return device->Stop();
}

int CPortlane::CloseDevice(int kind, int dir, int index) {
  CMDDevice* device = GetDevice(kind, dir, index);
  if (!device) return 0;
  _ClearTimingDevice(device);
  return device->Close();
}

// ---------------------------------------------------------------------------
// Settings and direct output.

void CPortlane::ConnectMidiThru(int device, int channel) {
  if (device < 0 || device >= GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT)) return;
  // Channel -1 is accepted besides 0 to 15. A refused call leaves both settings as they were.
  if (channel < -1 || channel >= 16) return;
  m_nMidiThruDevice = device;
  m_nMidiThruChannel = channel;
}

// The default MIDI device, when switched on, replaces the caller's choice. Unqueued messages go
// out at once without the play lock; queued ones enter at the head of the pending list, ahead of
// everything waiting there.
void CPortlane::SendMidiMsg(UINT device, DWORD msg, int queued) {
  if (m_bDefaultMidiDevice) device = (UINT)m_nDefaultMidiDevice.load();
  if (device > (UINT)MD_ALL_DEVICES) return;
  if (!queued) {
    if (CMDDevice* out = GetDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, (int)device)) out->PlayMidi(msg);
    return;
  }
  CSingleLock lock(&m_playLock, TRUE);
  MD_EventList* list = _GetEventList(MD_KIND_MIDI, (int)device);
  if (!list) return;
  auto* event = new CMDEventData;
  event->SetMidiData(msg);
  event->SetDevice((int)device);
  list->AddHead(event);
}

void CPortlane::SendMidiNote(UINT device, DWORD noteOn, DWORD noteOff, DWORD duration, int queued) {
  if (m_bDefaultMidiDevice) device = (UINT)m_nDefaultMidiDevice.load();
  if (device > (UINT)MD_ALL_DEVICES) return;
  if (!queued) {
    // Only the note-on and the duration are passed, so noteOff matters only for queued notes.
    if (CMDDevice* out = GetDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, (int)device)) out->PlayNote(noteOn, duration);
    return;
  }
  CSingleLock lock(&m_playLock, TRUE);
  MD_EventList* list = _GetEventList(MD_KIND_MIDI, (int)device);
  if (!list) return;
  auto* on = new CMDEventData;
  on->SetMidiData(noteOn);
  on->SetDevice((int)device);
  list->AddHead(on);
  // The note-off after the last event that is not later, searching from the tail.
  DWORD buffer = m_dwBufferTime;
  // Clamped instead of wrapping, as a wrapped time would sort the note-off far too early. With a
  // buffer time of 1000, a duration of 500 gives 1500, while 0xFFFFFFFF stays at 0xFFFFFFFF.
  DWORD offTime = duration > 0xFFFFFFFFu - buffer ? 0xFFFFFFFFu : buffer + duration;
  auto* off = new CMDEventData;
  off->SetMidiData(noteOff);
  off->SetDevice((int)device);
  off->SetTimeStamp(offTime);
  POSITION pos = list->GetTailPosition();
  while (pos) {
    // GetPrev moves pos on, so the current position is kept for the insert. With stamps 0, 1000
    // and 2000 pending, a note-off at 1500 goes in after 1000.
    POSITION here = pos;
    if (list->GetPrev(pos)->m_dwTimeStamp <= offTime) {
      list->InsertAfter(here, off);
      return;
    }
  }
  list->AddHead(off);
}

void CPortlane::SendSysExMsg(UINT device, BYTE* bytes, int length, int queued) {
  if (m_bDefaultMidiDevice) device = (UINT)m_nDefaultMidiDevice.load();
  // The length is checked while still signed, since a negative one would become huge in the cast
  // to DWORD below.
  if (device > (UINT)MD_ALL_DEVICES || !bytes || length <= 0) return;
  if (!queued) {
    if (CMDDevice* out = GetDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, (int)device)) out->PlaySysEx(bytes, length);
    return;
  }
  CSingleLock lock(&m_playLock, TRUE);
  MD_EventList* list = _GetEventList(MD_KIND_MIDI, (int)device);
  if (!list) return;
  auto* event = new CMDEventData;
  event->SetSysExData(bytes, (DWORD)length);
  event->SetDevice((int)device);
  list->AddHead(event);
}

void CPortlane::OnPanicButton() {
  for (int i = 0; i < GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT); i++) {
    CMDDevice* out = GetDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, i);
    for (DWORD channel = 0; channel < 16; channel++) {
      // A note-on with velocity 0 acts as a note-off, so notes end even on a device that ignores
      // controller 123. Channel 2, note 60 gives 0x3C92, with the velocity byte left at zero. Each
      // output receives 16 * 130 + 1 = 2081 messages.
      for (DWORD note = 0; note < 128; note++) out->PlayMidi(0x90 | channel | (note << 8));
      out->PlayMidi(0xB0 | channel | (121 << 8));  // reset all controllers
      out->PlayMidi(0xB0 | channel | (123 << 8));  // all notes off
    }
    out->PlayMidi(0xFF);  // system reset
  }
}

// Without the play lock: the engine calls this while it holds its own lock,
// which the play lock's holder takes in the performance callback. The devices
// live as long as the manager and each guards its tracks itself.
int CPortlane::SetWaveParams(MD_WaveParams* params) {
  if (!params) return 0;
  for (int i = 0; i < GetDeviceCount(MD_KIND_WAVE, MD_DIR_OUTPUT); i++)
    GetDevice(MD_KIND_WAVE, MD_DIR_OUTPUT, i)->SetWaveParams(params);
  return 1;
}

// ---------------------------------------------------------------------------
// Recordings. The record lock serialises the passes of input events, so
// that callbacks run on one thread at a time; the list's links have a lock of
// their own that is never held during a callback, so starting a recording
// never waits for one. A stop waits for a callback of its recording that
// runs on another thread, as its caller may free what the callback uses.

int CPortlane::StartRecording(MD_RecordProc callback, DWORD_PTR user, int active) {
  // Zero means that nothing was started. The active flag only feeds IsActive; a recording without
  // it still receives events.
  if (!callback) return 0;
  auto* record = new Recording{GetUniqueTag(), active, callback, user, {false}, 0};
  std::lock_guard<std::mutex> lock(m_recordListMutex);
  m_recordings.AddTail(record);
  // Read while the lock is still held: once it is released, another thread could stop this
  // recording and delete the record.
  return record->tag;
}

// The caller holds m_recordListMutex. Records already marked as removed are found too, and where
// is written only on a match.
CPortlane::Recording* CPortlane::_FindRecordingLocked(int tag, POSITION* where) {
  for (POSITION pos = m_recordings.GetHeadPosition(); pos;) {
    POSITION here = pos;
    auto* record = static_cast<Recording*>(m_recordings.GetNext(pos));
    if (record->tag != tag) continue;
    if (where) *where = here;
    return record;
  }
  return nullptr;
}

void CPortlane::StopRecording(int tag) {
  std::unique_lock<std::mutex> lock(m_recordListMutex);
  Recording* record = _FindRecordingLocked(tag, nullptr);
  // A second stop of the same tag returns at once and does not wait for a running callback.
  if (!record || record->removed) return;
  // Marked before the wait, so that no pass starts another callback for this recording.
  record->removed = true;
  // On the thread that runs the callbacks (from a callback) there is nothing
  // to wait for. The record is looked up again each time: the pass may have
  // removed it meanwhile.
  DWORD self = GetCurrentThreadId();
  // The wait releases the list lock, which the forwarding thread needs to lower the call count. A
  // callback that stops its own recording would otherwise wait for itself forever.
  m_recordCallDone.wait(lock, [&] {
    if (m_dwForwardThread == self) return true;
    Recording* r = _FindRecordingLocked(tag, nullptr);
    return !r || r->calls == 0;
  });
  if (m_nRecordingWalks > 0) return;  // the pass removes it at its end
  POSITION here = nullptr;
  if ((record = _FindRecordingLocked(tag, &here)) != nullptr) {
    m_recordings.RemoveAt(here);
    delete record;
  }
}

// The event stays with the caller; nothing here deletes it.
void CPortlane::ForwardRecordedData(CMDEventData* event) {
  if (!event) return;
  CSingleLock pass(&m_recordLock, TRUE);
  POSITION pos;
  DWORD outer;
  {
    std::lock_guard<std::mutex> lock(m_recordListMutex);
    m_nRecordingWalks++;
    // Restored at the end, so that after a pass nested in a callback the thread is still known as
    // the one running the outer pass.
    outer = m_dwForwardThread;
    m_dwForwardThread = GetCurrentThreadId();
    pos = m_recordings.GetHeadPosition();
  }
  while (pos) {
    Recording* record;
    {
      std::lock_guard<std::mutex> lock(m_recordListMutex);
      // Moves pos on before the callback runs. The next position stays valid meanwhile, because
      // records are not unlinked while a pass is counted.
      record = static_cast<Recording*>(m_recordings.GetNext(pos));
      if (record->removed) continue;
      // Counted under the same lock as the check of removed, so a stop either prevents this
      // callback or sees it and waits.
      record->calls++;
    }
    // Called without the list lock, which is not recursive: a callback may itself start or stop
    // recordings.
    record->callback(record->user, record->tag, event);
    {
      std::lock_guard<std::mutex> lock(m_recordListMutex);
      record->calls--;
    }
    m_recordCallDone.notify_all();
  }
  std::lock_guard<std::mutex> lock(m_recordListMutex);
  m_dwForwardThread = outer;
  // Only the outermost pass cleans up. A nested one lowers the count from 2 to 1 and leaves marked
  // records in place, as the outer pass may hold the position of one.
  if (--m_nRecordingWalks == 0) {
    for (pos = m_recordings.GetHeadPosition(); pos;) {
      POSITION here = pos;
      auto* record = static_cast<Recording*>(m_recordings.GetNext(pos));
      if (record->removed) {
        m_recordings.RemoveAt(here);
        delete record;
      }
    }
  }
}
