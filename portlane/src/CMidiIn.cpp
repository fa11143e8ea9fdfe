// MIDI input: recording, MIDI thru and the external clock.

#include "portlane/CMidiIn.h"

#include "portlane/CPortlane.h"

CMidiIn::CMidiIn(int device) : CMDDevice(device) {}

// Closes here, while DevStop and DevClose of this class can still be called; the base destructor
// comes too late for that.
CMidiIn::~CMidiIn() {
  Close();
  ThreadStop();
}

int CMidiIn::GetDeviceCaps(int device, MD_DevCaps* caps) {
  if (!caps) return 0;
  MMRESULT r = midiInGetDevCaps((UINT_PTR)(UINT)device, reinterpret_cast<MIDIINCAPS*>(caps), sizeof(MIDIINCAPS));
  if (r != MMSYSERR_NOERROR) {
    Notify(204, r, (DWORD_PTR)device);
    return 0;
  }
  return 1;
}

int CMidiIn::DevOpen() {
  HMIDIIN in = nullptr;
  MMRESULT r = midiInOpen(&in, (UINT)m_nDevice, reinterpret_cast<DWORD_PTR>(&_MidiInProc),
                          reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
  if (r != MMSYSERR_NOERROR) {
    Notify(200, r, (DWORD_PTR)m_nDevice);
    return 0;
  }
  m_hDevice = in;
  return 1;
}

int CMidiIn::DevStart() {
  MMRESULT r = midiInStart(Input());
  if (r != MMSYSERR_NOERROR) {
    Notify(201, r, (DWORD_PTR)m_nDevice);
    return 0;
  }
  return 1;
}

// Goes through Stop and not DevStop, so a device that is already stopped is not stopped twice.
// Stop leaves the stopped bit set, and the calling Pause then replaces it with the paused bit.
int CMidiIn::DevPause() { return Stop(); }

int CMidiIn::DevStop() {
  MMRESULT r = midiInStop(Input());
  if (r != MMSYSERR_NOERROR) {
    Notify(202, r, (DWORD_PTR)m_nDevice);
    return 0;
  }
  return 1;
}

int CMidiIn::DevClose() {
  MMRESULT r = midiInClose(Input());
  if (r != MMSYSERR_NOERROR) {
    Notify(203, r, (DWORD_PTR)m_nDevice);
    return 0;
  }
  m_hDevice = nullptr;
  return 1;
}

// Runs on a thread of the MIDI system, not on the device's own. Recording and sync work is
// therefore handed on through posted messages, while thru goes out directly to keep its delay
// short.
void CMidiIn::_MidiInProc(HDRVR, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2) {
  if (msg != MIM_DATA) return;
  auto* self = reinterpret_cast<CMidiIn*>(instance);
  CPortlane* manager = CPortlane::s_pSharedPortlane;
  if (!manager) return;
  bool slave = manager->GetSyncMode() == 2;
  HWND target = manager->GetHWnd();
  DWORD message = (DWORD)param1;
  switch (message & 0xFF) {
    case 0xF1:  // time code quarter frame
    case 0xF2:  // song position
    case 0xF3:  // song select
    case 0xF6:  // tune request
    case 0xF7:  // end of exclusive
    case 0xFE:  // active sensing
    case 0xFF:  // reset
      return;
    case 0xF8:  // clock: a start or continue takes effect with it
      if (slave) {
        // Taken and cleared in one step, so one start message begins playback once, at the first
        // clock after it.
        int armed = self->m_nArmed.exchange(ArmedNone);
        if (armed == ArmedStart) PostMessage(target, WM_MD_SYNCSTART, 0, 0);
        if (armed == ArmedContinue) PostMessage(target, WM_MD_SYNCCONTINUE, 0, 0);
        PostMessage(target, WM_MD_SYNCCLOCK, 0, (LPARAM)(DWORD)param2);
      }
      return;
    case 0xFA:
      if (slave) self->m_nArmed = ArmedStart;
      return;
    case 0xFB:
      if (slave) self->m_nArmed = ArmedContinue;
      return;
    case 0xFC:
      if (slave) PostMessage(target, WM_MD_SYNCSTOP, 0, 0);
      return;
  }
  if (manager->MidiThruEnabled()) {
    DWORD echo = message;
    int channel = manager->GetMidiThruChannel();
    // Only a channel message carries a channel.
    BYTE status = (BYTE)(message & 0xFF);
    // With channel 4, the note-on 0x00643C93 goes out as 0x00643C94; a negative channel leaves it
    // as it came.
    if (channel >= 0 && status >= 0x80 && status < 0xF0) echo = (echo & ~0x0Fu) | ((DWORD)channel & 0x0F);
    manager->SendMidiMsg((UINT)manager->GetMidiThruDevice(), echo, 0);
  }
  // Recording gets the message as received, without the thru channel.
  self->_Keep(message, (DWORD)param2);
}

// Queues the message and posts a notice only if none is pending, so a burst of input costs one
// window message and keeps its order.
void CMidiIn::_Keep(DWORD msg, DWORD time) {
  HWND hwnd = GetHWnd();
  if (!hwnd) return;
  {
    std::lock_guard<std::mutex> hold(m_waitingMutex);
    m_waiting.emplace_back(msg, time);
    if (m_bNoticePosted) return;
    m_bNoticePosted = true;
  }
  if (!PostMessage(hwnd, WM_INPUT_WAITING, 0, 0)) {
    // The queue is full of other messages: the next message posts again.
    std::lock_guard<std::mutex> hold(m_waitingMutex);
    m_bNoticePosted = false;
  }
}

void CMidiIn::_ForwardWaiting() {
  std::deque<std::pair<DWORD, DWORD>> taken;
  {
    // What arrives after this posts a notice of its own.
    std::lock_guard<std::mutex> hold(m_waitingMutex);
    taken.swap(m_waiting);
    m_bNoticePosted = false;
  }
  // Forwarded outside the lock, so that the input callback never waits for the recording work.
  for (const auto& m : taken) OnMidiInData(m.first, m.second);
}

LRESULT CMidiIn::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case MIM_DATA: OnMidiInData((DWORD)wParam, (DWORD)lParam); return 0;
    case WM_INPUT_WAITING: _ForwardWaiting(); return 0;
    case MIM_OPEN:
    case MIM_CLOSE:
    case MIM_ERROR:
    case MIM_LONGDATA:
    case MIM_LONGERROR: return 0;
  }
  return CMDDevice::WndProc(msg, wParam, lParam);
}

void CMidiIn::OnMidiInData(DWORD msg, DWORD time) {
  CPortlane* manager = CPortlane::s_pSharedPortlane;
  if (!manager) return;
  CMDEventData event;
  event.SetMidiData(msg);
  event.SetDevice(m_nDevice);
  if (manager->GetSyncMode() == 2) {
    // Counted from the moment the external start began the performance.
    long long shift = (LONG)(manager->GetPlayStartTime() - manager->GetRecordStartTime());
    long long stamp = (long long)time - shift;
    time = stamp < 0 ? 0 : stamp > 0xFFFFFFFFLL ? 0xFFFFFFFFu : (DWORD)stamp;
  }
  event.SetTimeStamp(time);
  // The event lives on this stack frame, so its pointer is good only during the call.
  manager->ForwardRecordedData(&event);
}
