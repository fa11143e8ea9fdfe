/*
 * Takes one device through open, started, paused, stopped and closed, and gives it a thread with a
 * window of its own. Start, Pause, Stop and Close look at the state bits first, call the matching
 * Dev operation of the derived class, and change the bits only after it succeeds. The constructor
 * registers the shared window class and then starts the thread, since Open refuses a device
 * without a window. Messages reach the object through the pointer kept in its window. A device is
 * closed before its thread is stopped.
 */
#include "portlane/CMDDevice.h"

#include "WindowLoop.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/debug.h"
#include "portlane/CMDNotify.h"
#include "portlane/CPortlane.h"

BOOL CMDDevice::s_bRegistered = FALSE;

namespace {

const char kClassName[] = "CMDDevice";

// How long ThreadStart waits for the window.
const DWORD kStartupWait = 5000;

// Built on the first call, so the lock exists even if a device is constructed before this file's
// globals are.
std::mutex& RegisterMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

// The flag is set only after success, so the next device tries again after a failure.
BOOL CMDDevice::_Register() {
  std::lock_guard<std::mutex> lock(RegisterMutex());
  if (s_bRegistered) return TRUE;
  WNDCLASS wc{};
  wc.lpfnWndProc = _WndProc;
  // Room for the object pointer that _WndProc reads at offset 0.
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.lpszClassName = kClassName;
  if (!RegisterClass(&wc)) return FALSE;
  s_bRegistered = TRUE;
  return TRUE;
}

CMDDevice::CMDDevice(int device) : m_nDevice(device) {
  // A device whose class or thread cannot be had stays without a window and
  // cannot be opened; the rest of the layer carries on without it.
  if (!_Register()) {
    TRACE("CMDDevice::CMDDevice -- cannot register the window class; device %d is unusable\n", device);
    return;
  }
  ThreadStart();
}

// The derived part is already gone here and its Dev operations can no longer be reached, so a
// derived class closes the device and stops the thread in its own destructor, as CMidiIn does.
CMDDevice::~CMDDevice() {
  Close();
  SetFormat(nullptr);
  ThreadStop();
}

// ---------------------------------------------------------------------------
// State machine.

int CMDDevice::Open(int device) {
  // An open device keeps its number, whichever one is asked for.
  if (TestState(StateOpen)) return 1;
  if (TestState(StateDisabled)) return 0;
  if (!m_hWnd) return 0;  // no device thread
  int previous = m_nDevice;
  m_nDevice = device;
  if (!DevOpen()) {
    m_nDevice = previous;
    return 0;
  }
  SetState(StateOpen);
  return 1;
}

int CMDDevice::Start() {
  if (TestState(StateStarted)) return 1;
  // A closed device opens as the device it stands for.
  if (!Open(m_nDevice)) return 0;
  if (!DevStart()) return 0;
  RemoveState(StatePaused | StateStopped);
  AddState(StateStarted);
  return 1;
}

int CMDDevice::Pause() {
  if (TestState(StatePaused) || !TestState(StateOpen)) return 1;
  if (!DevPause()) return 0;
  RemoveState(StateStarted | StateStopped);
  AddState(StatePaused);
  return 1;
}

int CMDDevice::Stop() {
  if (TestState(StateClosed | StateStopped) || !TestState(StateOpen)) return 1;
  if (!DevStop()) return 0;
  RemoveState(StateStarted | StatePaused);
  AddState(StateStopped);
  return 1;
}

int CMDDevice::Close() {
  if (TestState(StateClosed)) return 1;
  // Stopping comes first; if it fails, the device stays open and Close can be tried again.
  if (!Stop()) return 0;
  if (!DevClose()) return 0;
  // The device number stays: a later Start opens the same device again.
  m_hDevice = nullptr;
  // Carries the disabled bit over, which would otherwise be lost with the old state.
  SetState(StateClosed | TestState(StateDisabled));
  return 1;
}

void CMDDevice::SetEnabled(int enable) {
  if (enable) {
    RemoveState(StateDisabled);
  } else {
    Close();
    AddState(StateDisabled);
  }
}

// ---------------------------------------------------------------------------
// Formats and the base's device operations.

int CMDDevice::SetFormat(MD_DevFormat* format) {
  delete m_pFormat;
  m_pFormat = nullptr;
  if (!format) return 0;
  m_pFormat = new MD_DevFormat(*format);
  return 1;
}

int CMDDevice::PlayData(MD_EventList*, DWORD, DWORD) { return 0; }
int CMDDevice::PlayMidi(DWORD) { return 0; }
int CMDDevice::PlayNote(DWORD, DWORD) { return 0; }
int CMDDevice::PlaySysEx(BYTE*, int) { return 0; }
void CMDDevice::DeletePerformance(int, int) {}
void CMDDevice::SetWaveParams(MD_WaveParams*) {}

// An out-of-range number becomes 8, which is n = 6: 22050 Hz, mono, 16 bits. The highest, 13, is n
// = 11: 44100 Hz, stereo, 16 bits, with a block of 4 bytes and 176400 bytes per second.
void CMDDevice::FillFormat(tWAVEFORMATEX* format, int number) {
  if (!format) return;
  static const DWORD kRates[] = {8000, 11025, 22050, 44100};
  if (number < 0 || number > 13) number = 8;
  // 0 and 1 are 8000 mono and stereo at 8 bits; from 2 on, each rate has
  // mono 8, stereo 8, mono 16 and stereo 16 bits.
  DWORD rate;
  WORD channels, bits;
  if (number < 2) {
    rate = kRates[0];
    channels = (WORD)(number + 1);
    bits = 8;
  } else {
    int n = number - 2;
    rate = kRates[1 + n / 4];
    channels = (WORD)(n % 2 + 1);
    bits = (WORD)(n % 4 < 2 ? 8 : 16);
  }
  format->wFormatTag = WAVE_FORMAT_PCM;
  format->nChannels = channels;
  format->nSamplesPerSec = rate;
  format->wBitsPerSample = bits;
  format->nBlockAlign = (WORD)(channels * bits / 8);
  format->nAvgBytesPerSec = rate * format->nBlockAlign;
  format->cbSize = 0;
}

void CMDDevice::FillFormatString(tWAVEFORMATEX* format, CString& text) {
  if (!format) {
    text.Empty();
    return;
  }
  text.Format("%1.3f kHz %d-bit %s", format->nSamplesPerSec / 1000.0, (int)format->wBitsPerSample,
              format->nChannels == 1 ? "Mono" : "Stereo");
}

void CMDDevice::Notify(DWORD code, DWORD_PTR a, DWORD_PTR b) {
  if (CPortlane* manager = CPortlane::s_pSharedPortlane) {
    manager->Notify(code, a, b);
  } else {
    CMDNotify notifier;
    notifier.Notify(code, a, b);
  }
}

// ---------------------------------------------------------------------------
// Device thread and window.

int CMDDevice::ThreadStart() {
  m_bThreadStop = false;
  // A manual-reset event stays signalled, so nothing is lost if the thread gets there before the
  // wait begins.
  m_hStartup = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  m_hThread = CreateThread(nullptr, 0, _ThreadProc, this, 0, &m_dwThreadId);
  if (!m_hThread) {
    TRACE("CMDDevice::ThreadStart -- cannot create the thread of device %d\n", m_nDevice);
    return 0;
  }
  WaitForSingleObject(m_hStartup, kStartupWait);
  // The window, not the result of the wait, decides success.
  if (!m_hWnd) {
    TRACE("CMDDevice::ThreadStart -- device %d has no window\n", m_nDevice);
    return 0;
  }
  return 1;
}

DWORD CMDDevice::_ThreadProc(LPVOID param) {
  static_cast<CMDDevice*>(param)->ThreadProc();
  return 0;
}

void CMDDevice::ThreadProc() {
  HWND hwnd = portlane_detail::CreateOwnerWindow(kClassName, this);
  // Stored before the event is set, because ThreadStart reads it as soon as its wait ends.
  m_hWnd = hwnd;
  // Signalled also without a window, so that ThreadStart need not wait it out.
  SetEvent(m_hStartup);
  if (!hwnd) return;
  portlane_detail::RunWindowLoop(hwnd, "Error in CMDDevice ThreadProc\n", m_bThreadStop);
  m_hWnd = nullptr;
  portlane_detail::DestroyOwnerWindow(hwnd);
}

int CMDDevice::ThreadStop() {
  if (!m_hThread) return 1;
  char who[64];
  snprintf(who, sizeof who, "The thread of device %d", m_nDevice);
  BOOL ended = portlane_detail::EndWindowThread(m_hThread, m_dwThreadId, m_hWnd, m_bThreadStop, who);
  // A thread cannot wait for its own end, so a call from the device's own thread still gives up
  // the handles, even when it has to return 0.
  bool own = GetCurrentThreadId() == m_dwThreadId;
  if (!ended && !own) return 0;  // the thread may still use the object: everything stays
  CloseHandle(m_hThread);
  m_hThread = nullptr;
  if (m_hStartup) CloseHandle(m_hStartup);
  m_hStartup = nullptr;
  return ended ? 1 : 0;
}

int CMDDevice::EndThread() {
  Close();
  return ThreadStop();
}

LRESULT CALLBACK CMDDevice::_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* device = reinterpret_cast<CMDDevice*>(GetWindowLongPtr(hwnd, 0));
  if (device) return device->WndProc(msg, wParam, lParam);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT CMDDevice::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(m_hWnd, msg, wParam, lParam);
}
