// The media-layer device classes of the tests and the device factories.

#include <cstring>
#include <vector>

#include "portlane_fixture.h"

namespace {

// One stream buffer: the header and its events.
struct StreamBuffer {
  // The driver reads this block in place until MOM_DONE comes back, so header and words live and
  // die together on the heap. WndProc finds the block again through header.dwUser.
  MIDIHDR header{};
  std::vector<DWORD> words;
};

// Appends one stream event of three DWORDs: the delta, the stream id, which has to be 0, and the
// event word. That makes 12 bytes an event.
void AddEvent(std::vector<DWORD>& words, DWORD delta, DWORD word) {
  words.push_back(delta);
  words.push_back(0);
  words.push_back(word);
}

}  // namespace

CMDDevice* MakeFakeDevice(int, int, int index) { return new FakeDevice(index); }

// Only MIDI has a device class here; any other kind gets null.
CMDDevice* MakeMediaDevice(int kind, int dir, int index) {
  if (kind != MD_KIND_MIDI) return nullptr;
  if (dir == MD_DIR_OUTPUT) return new TestMidiOut(index);
  return new TestMidiIn(index);
}

// Sets every MIDI device explicitly, on or off, so a second call replaces the first. An empty list
// disables that whole direction.
void ManagerTest::KeepOnly(std::vector<int> outs, std::vector<int> ins) {
  auto keep = [](const std::vector<int>& list, int i) {
    for (int k : list)
      if (k == i) return 1;
    return 0;
  };
  for (int i = 0; i < m->GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT); i++)
    m->EnableDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, i, keep(outs, i));
  for (int i = 0; i < m->GetDeviceCount(MD_KIND_MIDI, MD_DIR_INPUT); i++)
    m->EnableDevice(MD_KIND_MIDI, MD_DIR_INPUT, i, keep(ins, i));
}

// ---------------------------------------------------------------------------
// TestMidiOut

TestMidiOut::TestMidiOut(int index) : CMDDevice(index) {}

// Close comes first: it waits for buffers that WndProc frees, so the message thread must still be
// running.
TestMidiOut::~TestMidiOut() {
  Close();
  ThreadStop();
}

// Runs in the driver's callback, so it only posts. param1, the finished MIDIHDR, travels on as
// wParam.
void TestMidiOut::Proc(HDRVR, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2) {
  auto* self = reinterpret_cast<TestMidiOut*>(instance);
  if (msg == MOM_DONE)
    if (HWND hwnd = self->GetHWnd()) PostMessage(hwnd, msg, param1, (LPARAM)param2);
}

int TestMidiOut::DevOpen() {
  m_accepting = false;
  HMIDISTRM stream = nullptr;
  UINT device = (UINT)m_nDevice;
  MMRESULT r = midiStreamOpen(&stream, &device, 1, reinterpret_cast<DWORD_PTR>(&Proc),
                              reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
  if (r != MMSYSERR_NOERROR) {
    Notify(300, r, (DWORD_PTR)m_nDevice);
    return 0;
  }
  // PlayData writes millisecond differences as deltas, so a stream tick has to be one millisecond.
  // The division can be set only while the stream is stopped, as it is right after opening.
  MIDIPROPTIMEDIV div{sizeof div, 0xFFFFE728};
  r = midiStreamProperty(stream, reinterpret_cast<LPBYTE>(&div), MIDIPROP_SET | MIDIPROP_TIMEDIV);
  if (r != MMSYSERR_NOERROR) {
    Notify(308, r, (DWORD_PTR)m_nDevice);
    midiStreamClose(stream);
    return 0;
  }
  m_hDevice = stream;
  m_outstanding = 0;
  // Manual reset and signaled at first: with no buffer out, stopping or closing does not wait.
  m_allDone = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  // Set last, because PlayData needs the handle, the count and the event.
  m_accepting = true;
  return 1;
}

// A newly opened stream is paused, so buffers written ahead begin to play here.
int TestMidiOut::DevStart() { return midiStreamRestart(Stream()) == MMSYSERR_NOERROR; }

int TestMidiOut::DevPause() {
  m_accepting = false;
  return midiStreamPause(Stream()) == MMSYSERR_NOERROR;
}

// Refuses new buffers first, then stops the stream, which hands back the queued ones. The wait, 5
// seconds at most, lets WndProc free them, so this must not run on the window's own thread.
int TestMidiOut::DevStop() {
  m_accepting = false;
  if (midiStreamStop(Stream()) != MMSYSERR_NOERROR) return 0;
  WaitForSingleObject(m_allDone, 5000);
  return 1;
}

int TestMidiOut::DevClose() {
  m_accepting = false;
  if (midiStreamClose(Stream()) != MMSYSERR_NOERROR) return 0;
  WaitForSingleObject(m_allDone, 5000);
  CloseHandle(m_allDone);
  m_allDone = nullptr;
  m_hDevice = nullptr;
  return 1;
}

// Turns the events before end into one buffer that lasts exactly from start to end. The list must
// be sorted by time, as the loop stops at the first later event and leaves it there. For the
// window 200 to 300 with notes at 200 and 250 the deltas are 0 and 50, and the closing NOP adds
// 50. Returning 0 means refused, with the list untouched.
int TestMidiOut::PlayData(MD_EventList* list, DWORD start, DWORD end) {
  CPortlane* manager = CPortlane::s_pSharedPortlane;
  bool slave = manager && manager->GetSyncMode() == 2;
  // An open device takes buffers before its first start. After a stop or pause it takes them only
  // once started again, or in slave mode, where streams are primed before the external start.
  if (!m_hDevice || (!m_accepting && !TestState(StateStarted) && !slave)) return 0;
  auto* buffer = new StreamBuffer;
  DWORD cursor = start;
  while (!list->IsEmpty() && list->GetHead()->m_dwTimeStamp < end) {
    CMDEventData* e = list->RemoveHead();
    if (e->m_nType == CMDEventData::TypeMidi) {
      // A late event gets delta 0; the unsigned subtraction would wrap. Events of other types are
      // deleted without moving the cursor, so the next delta still counts from the last one
      // written.
      DWORD delta = e->m_dwTimeStamp > cursor ? e->m_dwTimeStamp - cursor : 0;
      cursor += delta;
      AddEvent(buffer->words, delta, ((DWORD)MEVT_SHORTMSG << 24) | ((DWORD)e->m_dwData & 0xFFFFFF));
    }
    delete e;
  }
  // The buffer ends at the window end.
  AddEvent(buffer->words, end > cursor ? end - cursor : 0, (DWORD)MEVT_NOP << 24);
  // Taken after the last AddEvent, since a growing vector may move its storage.
  buffer->header.lpData = reinterpret_cast<LPSTR>(buffer->words.data());
  buffer->header.dwBufferLength = buffer->header.dwBytesRecorded = (DWORD)(buffer->words.size() * 4);
  buffer->header.dwUser = reinterpret_cast<DWORD_PTR>(buffer);
  HMIDIOUT out = reinterpret_cast<HMIDIOUT>(m_hDevice);
  if (midiOutPrepareHeader(out, &buffer->header, sizeof(MIDIHDR)) != MMSYSERR_NOERROR) {
    delete buffer;
    return 1;
  }
  // Reset and counted before the write, because the buffer may be reported done before
  // midiStreamOut returns.
  ResetEvent(m_allDone);
  m_outstanding++;
  if (midiStreamOut(Stream(), &buffer->header, sizeof(MIDIHDR)) != MMSYSERR_NOERROR) {
    // A refused buffer never gets a MOM_DONE, so its count and memory are undone here.
    midiOutUnprepareHeader(out, &buffer->header, sizeof(MIDIHDR));
    delete buffer;
    if (--m_outstanding == 0) SetEvent(m_allDone);
  }
  return 1;
}

// Bypasses the stream buffers, so the message goes out at once, even with the stream not running.
int TestMidiOut::PlayMidi(DWORD msg) {
  if (!m_hDevice) return 0;
  return midiOutShortMsg(reinterpret_cast<HMIDIOUT>(m_hDevice), msg) == MMSYSERR_NOERROR;
}

LRESULT TestMidiOut::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case MOM_DONE: {
      CPortlane* manager = CPortlane::s_pSharedPortlane;
      // Only the clock device asks for more, once per finished buffer. Other devices just free
      // theirs.
      if (manager && manager->GetTimingDevice() == this) {
        polls++;
        manager->_PollPerformances(this);
      }
      auto* header = reinterpret_cast<MIDIHDR*>(wParam);
      auto* buffer = reinterpret_cast<StreamBuffer*>(header->dwUser);
      if (m_hDevice) midiOutUnprepareHeader(reinterpret_cast<HMIDIOUT>(m_hDevice), header, sizeof(MIDIHDR));
      delete buffer;
      if (--m_outstanding <= 0) SetEvent(m_allDone);
      return 0;
    }
    case WM_MD_PRIORITYHIGH:
      // The message is handled on the device's own thread, so that is the thread whose priority
      // changes.
      SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
      priority = THREAD_PRIORITY_HIGHEST;
      break;
    case WM_MD_PRIORITYNORMAL:
      SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
      priority = THREAD_PRIORITY_NORMAL;
      break;
  }
  return CMDDevice::WndProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------------------
// TestMidiIn

TestMidiIn::~TestMidiIn() {
  Close();
  ThreadStop();
}

// Clock, start, continue and stop go to the manager's window, and only in slave mode; channel
// messages go to this device's own window.
void TestMidiIn::Proc(HDRVR, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2) {
  if (msg != MIM_DATA) return;
  auto* self = reinterpret_cast<TestMidiIn*>(instance);
  CPortlane* manager = CPortlane::s_pSharedPortlane;
  if (!manager) return;
  bool slave = manager->GetSyncMode() == 2;
  BYTE status = (BYTE)(param1 & 0xFF);
  HWND target = manager->GetHWnd();
  switch (status) {
    case 0xF8:
      if (slave) {
        // Start and continue only arm; the next clock posts the notice ahead of its own clock
        // message, and the exchange makes that happen once. FA, F8, F8 gives SYNCSTART, SYNCCLOCK,
        // SYNCCLOCK.
        int armed = self->m_armed.exchange(0);
        if (armed == 1) PostMessage(target, WM_MD_SYNCSTART, 0, 0);
        if (armed == 2) PostMessage(target, WM_MD_SYNCCONTINUE, 0, 0);
        PostMessage(target, WM_MD_SYNCCLOCK, 0, (LPARAM)param2);
      }
      return;
    case 0xFA:
      if (slave) self->m_armed = 1;
      return;
    case 0xFB:
      if (slave) self->m_armed = 2;
      return;
    case 0xFC:
      if (slave) PostMessage(target, WM_MD_SYNCSTOP, 0, 0);
      return;
  }
  if (status >= 0xF0) return;
  if (HWND hwnd = self->GetHWnd()) PostMessage(hwnd, MIM_DATA, param1, (LPARAM)param2);
}

int TestMidiIn::DevOpen() {
  HMIDIIN in = nullptr;
  MMRESULT r = midiInOpen(&in, (UINT)m_nDevice, reinterpret_cast<DWORD_PTR>(&Proc), reinterpret_cast<DWORD_PTR>(this),
                          CALLBACK_FUNCTION);
  if (r != MMSYSERR_NOERROR) {
    Notify(200, r, (DWORD_PTR)m_nDevice);
    return 0;
  }
  m_hDevice = in;
  return 1;
}

// The time stamps of incoming messages count milliseconds from this call.
int TestMidiIn::DevStart() { return midiInStart(reinterpret_cast<HMIDIIN>(m_hDevice)) == MMSYSERR_NOERROR; }
int TestMidiIn::DevStop() { return midiInStop(reinterpret_cast<HMIDIIN>(m_hDevice)) == MMSYSERR_NOERROR; }

int TestMidiIn::DevClose() {
  if (midiInClose(reinterpret_cast<HMIDIIN>(m_hDevice)) != MMSYSERR_NOERROR) return 0;
  m_hDevice = nullptr;
  return 1;
}

LRESULT TestMidiIn::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == MIM_DATA) {
    if (CPortlane* manager = CPortlane::s_pSharedPortlane) {
      // The event lives on the stack, so the pointer is good only during the call.
      CMDEventData event;
      event.SetMidiData((DWORD)wParam);
      event.SetDevice(m_nDevice);
      event.SetTimeStamp((DWORD)lParam);
      manager->ForwardRecordedData(&event);
    }
    return 0;
  }
  return CMDDevice::WndProc(msg, wParam, lParam);
}
