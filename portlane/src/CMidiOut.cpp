// MIDI output: stream buffers, the stream device, direct sends and timed notes.

#include "portlane/CMidiOut.h"

#include <cstdlib>
#include <cstring>

#include "platform/debug.h"
#include "platform/media_timer.h"
#include "portlane/CPortlane.h"
#include "portlane/CWavePlay.h"

#ifndef MB_TOPMOST
#define MB_TOPMOST 0x00040000u
#endif

namespace {

// SMPTE 25 frames per second, 40 ticks per frame: one tick is one millisecond.
const DWORD kTimeDivision = 0xFFFFE728;
// The parameter of a wave-start event that marks it as one.
const DWORD kWaveStartMark = 1;
// How long a stop or close waits for the queued buffers to come back.
const DWORD kAllDoneWait = 5000;
// A note's turn-off timer.
const UINT kNoteTimerResolution = 10;
// The low 24 bits of an event word hold a long event's byte count.
const DWORD kMaxLongBytes = 0x00FFFFFF;

DWORD WaveStartBytes() { return (DWORD)(sizeof(DWORD) + sizeof(CWavePlay*)); }

}  // namespace

// ---------------------------------------------------------------------------
// CMidiStreamBuffer

CMidiStreamBuffer::CMidiStreamBuffer() : MD_EventList(10), m_header{} {}

CMidiStreamBuffer::CMidiStreamBuffer(DWORD origin, DWORD end)
    : MD_EventList(10), m_header{}, m_dwCursor(origin), m_dwOrigin(origin), m_dwEnd(end) {}

CMidiStreamBuffer::~CMidiStreamBuffer() {
  while (!IsEmpty()) delete RemoveHead();
  std::free(m_pBlock);
}

DWORD CMidiStreamBuffer::StreamParamWords(const CMDEventData* event) {
  switch (event->m_nType) {
    case CMDEventData::TypeMidi: return 0;
    case CMDEventData::TypeSysEx:
      // A message too long for its event word travels as a no-op.
      return event->m_dwExtra <= kMaxLongBytes ? (DWORD)((event->m_dwExtra + 3) / 4) : 0;
    case CMDEventData::TypeWaveStart: return (WaveStartBytes() + 3) / 4;
    default: return 0;
  }
}

void CMidiStreamBuffer::AddStreamData(CMDEventData* event) {
  if (!event) return;
  m_dwSize += StreamParamWords(event) + 3;
  AddTail(event);
}

CMidiStreamBuffer* CMidiStreamBuffer::GetBufferFromHeader(midihdr_tag* header) {
  return header ? reinterpret_cast<CMidiStreamBuffer*>(header->dwUser) : nullptr;
}

int CMidiStreamBuffer::CapStreamBuffer() {
  size_t bytes = ((size_t)m_dwSize + 3) * sizeof(DWORD);
  std::free(m_pBlock);
  m_pBlock = static_cast<DWORD*>(std::calloc(1, bytes));
  if (!m_pBlock) {
    MessageBox(nullptr, "CMidiStreamBuffer: can't allocate memory!", "Midi Out Error", MB_ICONWARNING | MB_TOPMOST);
    return 0;
  }
  m_header.lpData = reinterpret_cast<LPSTR>(m_pBlock);
  m_dwSize = 0;
  while (!IsEmpty()) {
    CMDEventData* event = RemoveHead();
    BufferStreamData(event);
    delete event;
  }
  // The closing no-op ends the buffer at its end time, so that its deltas
  // add up to exactly its length.
  DWORD span = m_dwEnd > m_dwOrigin ? m_dwEnd - m_dwOrigin : 0;
  DWORD delta = span > m_dwTotalDelta ? span - m_dwTotalDelta : 0;
  m_dwTotalDelta += delta;
  m_dwCursor += delta;
  PutEvent(delta, STRMBUF_SHORT_NO_OP);
  m_header.dwBufferLength = m_header.dwBytesRecorded = (DWORD)bytes;
  m_header.dwUser = reinterpret_cast<DWORD_PTR>(this);
  m_header.dwFlags = 0;
  return 1;
}

void CMidiStreamBuffer::PutEvent(DWORD delta, DWORD word) {
  DWORD* p = m_pBlock + m_dwSize;
  p[0] = delta;
  p[1] = 0;  // stream id
  p[2] = word;
}

void CMidiStreamBuffer::BufferStreamData(CMDEventData* event) {
  // An event due before the cursor (late or out of order) sounds with the one before it.
  DWORD delta = event->m_dwTimeStamp > m_dwCursor ? event->m_dwTimeStamp - m_dwCursor : 0;
  m_dwTotalDelta += delta;
  m_dwCursor += delta;
  DWORD words = StreamParamWords(event);
  BYTE* params = reinterpret_cast<BYTE*>(m_pBlock + m_dwSize + 3);
  switch (event->m_nType) {
    case CMDEventData::TypeMidi: PutEvent(delta, STRMBUF_SHORT_MESSAGE | ((DWORD)event->m_dwData & 0x00FFFFFF)); break;
    case CMDEventData::TypeSysEx:
      if (words == 0) {
        TRACE("CMidiStreamBuffer -- a system exclusive message of %lu bytes is too long for the stream\n",
              (unsigned long)event->m_dwExtra);
        PutEvent(delta, STRMBUF_SHORT_NO_OP);
        break;
      }
      PutEvent(delta, STRMBUF_LONG_SYSTEM | (DWORD)event->m_dwExtra);
      memcpy(params, reinterpret_cast<const BYTE*>(event->m_dwData), (size_t)event->m_dwExtra);
      break;
    case CMDEventData::TypeWaveStart: {
      PutEvent(delta, STRMBUF_LONG_CALLBACK | WaveStartBytes());
      DWORD mark = kWaveStartMark;
      CWavePlay* player = reinterpret_cast<CWavePlay*>(event->m_dwExtra);
      memcpy(params, &mark, sizeof mark);
      memcpy(params + sizeof mark, &player, sizeof player);
      break;
    }
    default: PutEvent(delta, STRMBUF_SHORT_NO_OP); break;
  }
  m_dwSize += words + 3;
}

// ---------------------------------------------------------------------------
// CMidiOut

CMidiOut::CMidiOut(int device) : CMDDevice(device) {}

CMidiOut::~CMidiOut() {
  Close();
  UINT timer;
  {
    CSingleLock lock(&m_noteLock, TRUE);
    timer = m_nNoteTimer;
    m_nNoteTimer = 0;
  }
  // Outside the lock: the kill waits for a callback that may be waiting for it.
  if (timer) timeKillEvent(timer);
  ThreadStop();
}

int CMidiOut::GetDeviceCaps(int device, MD_DevCaps* caps) {
  if (!caps) return 0;
  MMRESULT r = midiOutGetDevCaps((UINT_PTR)(UINT)device, reinterpret_cast<MIDIOUTCAPS*>(caps), sizeof(MIDIOUTCAPS));
  if (r != MMSYSERR_NOERROR) {
    Notify(309, r, (DWORD_PTR)device);
    return 0;
  }
  return 1;
}

int CMidiOut::DevOpen() {
  m_nStreamFlags &= (BYTE)~StreamRunning;
  HMIDISTRM stream = nullptr;
  UINT device = (UINT)m_nDevice;
  MMRESULT r = midiStreamOpen(&stream, &device, 1, reinterpret_cast<DWORD_PTR>(&_MidiOutProc),
                              reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
  if (r != MMSYSERR_NOERROR) {
    Notify(300, r, (DWORD_PTR)m_nDevice);
    return 0;
  }
  MIDIPROPTIMEDIV division{sizeof division, kTimeDivision};
  r = midiStreamProperty(stream, reinterpret_cast<LPBYTE>(&division), MIDIPROP_SET | MIDIPROP_TIMEDIV);
  if (r != MMSYSERR_NOERROR) {
    Notify(308, r, (DWORD_PTR)m_nDevice);
    midiStreamClose(stream);
    return 0;
  }
  m_hDevice = stream;
  m_hStream = stream;
  {
    std::lock_guard<std::mutex> lock(m_countLock);
    m_nOutstanding = 0;
    m_hAllDone = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  }
  m_nStreamFlags = StreamOpen;
  return 1;
}

int CMidiOut::DevStart() {
  m_nStreamFlags &= (BYTE)~StreamOpen;
  MMRESULT r = midiStreamRestart(Stream());
  if (r != MMSYSERR_NOERROR) {
    Notify(301, r, (DWORD_PTR)m_nDevice);
    return 0;
  }
  m_nStreamFlags |= StreamRunning;
  return 1;
}

int CMidiOut::DevPause() {
  m_nStreamFlags = 0;
  MMRESULT r = midiStreamPause(Stream());
  if (r != MMSYSERR_NOERROR) {
    Notify(302, r, (DWORD_PTR)m_nDevice);
    return 0;
  }
  return 1;
}

int CMidiOut::DevStop() {
  m_nStreamFlags = 0;
  MMRESULT r = midiStreamStop(Stream());
  if (r != MMSYSERR_NOERROR) {
    Notify(303, r, (DWORD_PTR)m_nDevice);
    return 0;
  }
  WaitAllDone();
  std::lock_guard<std::mutex> lock(m_countLock);
  if (m_hAllDone && m_nOutstanding < 1) ResetEvent(m_hAllDone);
  return 1;
}

int CMidiOut::DevClose() {
  m_nStreamFlags = 0;
  MMRESULT r = midiStreamClose(Stream());
  if (r != MMSYSERR_NOERROR) {
    Notify(304, r, (DWORD_PTR)m_nDevice);
    return 0;
  }
  // The closed stream has handed every buffer back to the device window; they
  // are finished before the count and its event go, so that none of them
  // reaches the stream that a later open makes.
  m_hStream = nullptr;
  WaitAllDone();
  std::lock_guard<std::mutex> lock(m_countLock);
  if (m_hAllDone) CloseHandle(m_hAllDone);
  m_hAllDone = nullptr;
  m_nOutstanding = 0;
  return 1;
}

void CMidiOut::WaitAllDone() {
  HANDLE allDone;
  {
    std::lock_guard<std::mutex> lock(m_countLock);
    if (m_nOutstanding < 1 || !m_hAllDone) return;
    allDone = m_hAllDone;
  }
  if (GetCurrentThreadId() != m_dwThreadId) {
    WaitForSingleObject(allDone, kAllDoneWait);
    return;
  }
  // On the device's own thread the returned buffers are finished here.
  DWORD since = GetTickCount();
  MSG msg;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(m_countLock);
      if (m_nOutstanding < 1) return;
    }
    if (GetTickCount() - since >= kAllDoneWait) return;
    if (PeekMessage(&msg, m_hWnd, MOM_DONE, MOM_DONE, PM_REMOVE))
      DispatchMessage(&msg);
    else
      Sleep(1);
  }
}

int CMidiOut::PlayData(MD_EventList* list, DWORD start, DWORD end) {
  if (!list) return 0;
  CPortlane* manager = CPortlane::s_pSharedPortlane;
  bool slave = manager && manager->GetSyncMode() == 2;
  if (!m_nStreamFlags && !slave) return 0;
  if (!Stream()) return 0;
  auto* buffer = new CMidiStreamBuffer(start, end);
  while (!list->IsEmpty() && list->GetHead()->m_dwTimeStamp < end) buffer->AddStreamData(list->RemoveHead());
  if (!buffer->CapStreamBuffer()) {
    delete buffer;
    return 1;
  }
  PlayBuffer(buffer->GetStreamHeader());
  return 1;
}

int CMidiOut::PlayBuffer(midihdr_tag* header) {
  HMIDISTRM stream = Stream();
  HMIDIOUT out = reinterpret_cast<HMIDIOUT>(stream);
  MMRESULT r = midiOutPrepareHeader(out, header, sizeof(MIDIHDR));
  if (r != MMSYSERR_NOERROR) {
    Notify(305, r, (DWORD_PTR)m_nDevice);
    delete CMidiStreamBuffer::GetBufferFromHeader(header);
    return 0;
  }
  // Counted before it is queued: it may come back at once.
  {
    std::lock_guard<std::mutex> lock(m_countLock);
    m_nOutstanding++;
    if (m_hAllDone) ResetEvent(m_hAllDone);
  }
  r = midiStreamOut(stream, header, sizeof(MIDIHDR));
  if (r != MMSYSERR_NOERROR) {
    Notify(306, r, (DWORD_PTR)m_nDevice);
    midiOutUnprepareHeader(out, header, sizeof(MIDIHDR));
    delete CMidiStreamBuffer::GetBufferFromHeader(header);
    std::lock_guard<std::mutex> lock(m_countLock);
    if (--m_nOutstanding < 1 && m_hAllDone) SetEvent(m_hAllDone);
    return 0;
  }
  return 1;
}

void CMidiOut::_MidiOutProc(HDRVR, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2) {
  auto* self = reinterpret_cast<CMidiOut*>(instance);
  if (msg != MOM_POSITIONCB) {
    if (HWND hwnd = self->GetHWnd()) PostMessage(hwnd, msg, param1, (LPARAM)param2);
    return;
  }
  // The stream reached an event that calls back: a wave start carries its player.
  auto* header = reinterpret_cast<MIDIHDR*>(param1);
  if (!header || !header->lpData || (size_t)header->dwOffset + 12 > header->dwBytesRecorded) return;
  const BYTE* event = reinterpret_cast<const BYTE*>(header->lpData) + header->dwOffset;
  DWORD word, mark;
  memcpy(&word, event + 8, sizeof word);
  if ((word & 0xFF000000) != CMidiStreamBuffer::STRMBUF_LONG_CALLBACK || MEVT_EVENTPARM(word) < WaveStartBytes() ||
      (size_t)header->dwOffset + 12 + WaveStartBytes() > header->dwBytesRecorded)
    return;
  memcpy(&mark, event + 12, sizeof mark);
  if (mark != kWaveStartMark) return;
  CWavePlay* player;
  memcpy(&player, event + 12 + sizeof mark, sizeof player);
  // Only a player that still exists is signalled.
  if (player) CWavePlay::_SignalStartOf(player);
}

LRESULT CMidiOut::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case MOM_OPEN:
    case MOM_CLOSE:
    case MOM_POSITIONCB: return 0;
    case MOM_DONE: OnMidiOutDone(reinterpret_cast<MIDIHDR*>(wParam)); return 0;
    case WM_MD_PRIORITYHIGH: SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST); break;
    case WM_MD_PRIORITYNORMAL: SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL); break;
  }
  return CMDDevice::WndProc(msg, wParam, lParam);
}

void CMidiOut::OnMidiOutDone(midihdr_tag* header) {
  CPortlane* manager = CPortlane::s_pSharedPortlane;
  if (manager && manager->GetTimingDevice() == this) manager->_PollPerformances(this);
  FinishBuffer(header);
}

void CMidiOut::FinishBuffer(midihdr_tag* header) {
  if (!header) return;
  // A stream that is already closed has nothing left to unprepare.
  if (HMIDISTRM stream = Stream()) {
    MMRESULT r = midiOutUnprepareHeader(reinterpret_cast<HMIDIOUT>(stream), header, sizeof(MIDIHDR));
    if (r != MMSYSERR_NOERROR) Notify(307, r, (DWORD_PTR)m_nDevice);
  }
  delete CMidiStreamBuffer::GetBufferFromHeader(header);
  std::lock_guard<std::mutex> lock(m_countLock);
  if (--m_nOutstanding < 1 && m_hAllDone) SetEvent(m_hAllDone);
}

int CMidiOut::PlayMidi(DWORD msg) {
  HMIDISTRM stream = Stream();
  if (!stream || !TestState(StateOpen)) return 0;
  MMRESULT r = midiOutShortMsg(reinterpret_cast<HMIDIOUT>(stream), msg);
  if (r != MMSYSERR_NOERROR) {
    Notify(310, r, (DWORD_PTR)m_nDevice);
    return 0;
  }
  return 1;
}

int CMidiOut::PlayNote(DWORD noteOn, DWORD duration) {
  if (!PlayMidi(noteOn)) return 0;
  CSingleLock lock(&m_noteLock, TRUE);
  if (!m_nNoteTimer) {
    m_nNoteTimer =
        timeSetEvent(duration, kNoteTimerResolution, _NoteTimerFunc, reinterpret_cast<DWORD_PTR>(this), TIME_ONESHOT);
    if (!m_nNoteTimer) {
      PlayMidi(noteOn & 0xFF00FFFF);
      return 0;
    }
  }
  // Added under the lock, so that the timer cannot fire between its creation
  // and the note it is for.
  m_pendingNotes.Add(noteOn);
  return 1;
}

int CMidiOut::PlaySysEx(BYTE*, int) { return 0; }

void CMidiOut::_NoteTimerFunc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  reinterpret_cast<CMidiOut*>(user)->TurnOffNotes();
}

void CMidiOut::TurnOffNotes() {
  CSingleLock lock(&m_noteLock, TRUE);
  for (INT_PTR i = 0; i < m_pendingNotes.GetSize(); i++) PlayMidi(m_pendingNotes[i] & 0xFF00FFFF);
  m_pendingNotes.RemoveAll();
  m_nNoteTimer = 0;
}
