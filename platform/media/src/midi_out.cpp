// MIDI output handles and MIDI output streams.
//
// Every open output has a thread of its own. It delivers the handle's
// messages to the owner (open, close, done, position) and, for a stream,
// plays the queued event buffers on the layer's clock: it sleeps until each
// event is due, sends it, and returns each buffer when its last event is out.

#include <bitset>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>

#include "internal.h"
#include "media_thread.h"
#include "midi_bytes.h"

namespace pfmedia {
namespace {

const DWORD kDefaultTimeDiv = 96;
const DWORD kDefaultTempo = 500000;
// The stream sleeps towards an event in steps: a sleep longer than
// kLongSleepNs ends that long before the event, then one ends kShortSleepNs
// before it, and the event's own wake-up is always a short one. A thread that
// wakes from a long sleep comes later than one that slept a fraction of a
// millisecond (the core idles deeper, the caches go cold, and on a virtual
// machine the processor itself may have been handed away): from a sleep of a
// beat, up to a few milliseconds on a loaded machine; from a short one, tens
// of microseconds. Each step is longer than the usual lateness of the step
// before it, so the last sleep starts in time.
const int64_t kLongSleepNs = 3000000;
const int64_t kShortSleepNs = 300000;

// Converts between ticks and nanoseconds: ns = ticks * num / den.
struct TickRate {
  int64_t num = 1;
  int64_t den = 1;
  int64_t TicksToNs(int64_t ticks) const { return (int64_t)((__int128)ticks * num / den); }
  int64_t NsToTicks(int64_t ns) const { return (int64_t)((__int128)ns * den / num); }
};

// The low word of a time division: ticks per quarter note, or (top bit set)
// minus the SMPTE frame rate in the high byte and ticks per frame in the low.
bool ValidTimeDiv(DWORD div) {
  WORD w = LOWORD(div);
  if (w & 0x8000) {
    int fps = -(int)(int8_t)HIBYTE(w);
    return (fps == 24 || fps == 25 || fps == 29 || fps == 30) && LOBYTE(w) > 0;
  }
  return (w & 0x7FFF) > 0;
}

TickRate RateOf(DWORD div, DWORD tempo) {
  TickRate r;
  WORD w = LOWORD(div);
  if (w & 0x8000) {
    int fps = -(int)(int8_t)HIBYTE(w);
    int64_t perFrame = LOBYTE(w);
    if (fps == 29) {  // 30 frames per second slowed by 1000/1001
      r.num = 1000000000LL * 1001;
      r.den = 30000 * perFrame;
    } else {
      r.num = 1000000000LL;
      r.den = fps * perFrame;
    }
  } else {
    r.num = (int64_t)tempo * 1000;
    r.den = w & 0x7FFF;
  }
  return r;
}

// One event of a stream buffer.
struct StreamEvent {
  DWORD delta;
  DWORD word;
  DWORD size;  // bytes taken in the buffer, parameters included
};

// Reads the event at offset; false when the data ends inside it.
bool ReadEvent(const std::vector<BYTE>& data, DWORD offset, StreamEvent* ev) {
  DWORD end = (DWORD)data.size();
  if (offset > end || end - offset < 12) return false;
  const BYTE* p = data.data() + offset;
  memcpy(&ev->delta, p, 4);
  memcpy(&ev->word, p + 8, 4);
  ev->size = 12;
  if (ev->word & MEVT_F_LONG) {
    DWORD length = MEVT_EVENTPARM(ev->word);
    DWORD padded = (length + 3) & ~3u;
    if (end - offset - 12 < padded) return false;
    ev->size += padded;
  }
  return true;
}

bool ValidStreamData(const std::vector<BYTE>& data) {
  StreamEvent ev;
  for (DWORD offset = 0; offset < data.size(); offset += ev.size)
    if (!ReadEvent(data, offset, &ev)) return false;
  return true;
}

// A queued buffer. The events are copied when the buffer is queued, so that
// nothing the owner does to the buffer meanwhile can make the stream read
// past it; offsets in the copy are offsets in the buffer.
struct QueuedBuffer {
  MIDIHDR* header;
  std::vector<BYTE> events;
};

class OutHandle : public MediaObject {
 public:
  OutHandle(std::unique_ptr<OutPort> port, bool stream, UINT device)
      : MediaObject(kOut), m_stream(stream), m_device(device), m_port(std::move(port)) {}
  ~OutHandle() override = default;

  // Starts the handle's thread once the handle is in the table.
  static void Start(const std::shared_ptr<OutHandle>& self, Notifier notifier);
  MMRESULT ShortMsg(DWORD message, int64_t dueNs, uint64_t generation = 0, bool checkGeneration = false);
  MMRESULT LongMsg(const BYTE* data, size_t size, int64_t dueNs, uint64_t generation = 0, bool checkGeneration = false);
  MMRESULT LongHeader(MIDIHDR* h);
  MMRESULT Reset();
  MMRESULT Close();

  MMRESULT StreamOut(MIDIHDR* h);
  MMRESULT Restart();
  MMRESULT Pause();
  MMRESULT Stop(bool notesOff);
  MMRESULT Property(LPBYTE data, DWORD flags);
  MMRESULT Position(MMTIME* time);

  const bool m_stream;
  const UINT m_device;

 private:
  enum class StreamState { kBusy, kWaiting, kIdle };
  void Run();
  StreamState StreamStep(std::unique_lock<std::mutex>& lock, int64_t* wakeNs);
  void NotesOff();
  MMRESULT SendLocked(const BYTE* data, size_t size, int64_t dueNs);
  int64_t CurrentTickLocked(int64_t now) const {
    return m_running ? m_anchorTick + m_rate.NsToTicks(now - m_anchorNs) : m_pausedTick;
  }
  void RebaseLocked(int64_t now) {
    if (m_running) {
      m_anchorTick = CurrentTickLocked(now);
      m_anchorNs = now;
    }
  }

  Notifier m_notifier;

  // Sending: the port, the running status of short messages and the notes
  // that are sounding. Never held together with m_mutex.
  std::mutex m_sendMutex;
  std::unique_ptr<OutPort> m_port;
  BYTE m_runningStatus = 0;
  std::bitset<16 * 128> m_notes;

  // Messages for the owner and the stream, guarded by m_mutex.
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Notice> m_notices;
  bool m_closing = false;
  std::deque<QueuedBuffer> m_queue;
  DWORD m_offset = 0;  // of the next event in m_queue.front()
  bool m_running = false;
  DWORD m_timeDiv = kDefaultTimeDiv;
  DWORD m_tempo = kDefaultTempo;
  TickRate m_rate = RateOf(kDefaultTimeDiv, kDefaultTempo);
  int64_t m_anchorNs = 0;  // while running, the tick position m_anchorTick was reached at this time
  int64_t m_anchorTick = 0;
  int64_t m_pausedTick = 0;  // the tick position while not running
  int64_t m_lastTick = 0;    // the tick of the last event played
  int64_t m_playedNs = 0;    // stream time before the current run
  int64_t m_runSinceNs = 0;
  // Changes when a stop or reset returns the buffers, so that an event taken
  // before it is not sent after it.
  std::atomic<uint64_t> m_generation{0};

  std::thread m_thread;
  std::thread::id m_threadId;
};

void OutHandle::Start(const std::shared_ptr<OutHandle>& self, Notifier notifier) {
  std::lock_guard<std::mutex> lock(self->m_mutex);
  self->m_notifier = notifier;
  self->m_notices.push_back(Notice{MOM_OPEN, 0, 0});
  self->m_thread = PfStartMediaThread("pf-midi-out", [self] { self->Run(); });
  self->m_threadId = self->m_thread.get_id();
}

void OutHandle::Run() {
  SetupTimingThread();
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    // What is due goes out before the owner hears of anything: its callback
    // may take a while (a returned buffer has the engine fill the next one),
    // and the events of the time that a buffer ends at are due with it.
    int64_t wakeNs = 0;
    StreamState state = StreamStep(lock, &wakeNs);
    if (state == StreamState::kBusy) continue;
    if (!m_notices.empty()) {
      Notice n = m_notices.front();
      m_notices.pop_front();
      lock.unlock();
      m_notifier.Send(n.message, n.param1, n.param2);
      lock.lock();
      continue;
    }
    if (m_closing) break;
    if (state == StreamState::kWaiting)
      m_cv.wait_until(lock, TimePointNs(wakeNs));
    else
      m_cv.wait(lock);
  }
  lock.unlock();
  std::lock_guard<std::mutex> send(m_sendMutex);
  m_port.reset();  // frees the device
}

// Sends the next event when it is due, or returns a buffer whose events are
// all out. Otherwise tells when to look again (wakeNs), or that there is
// nothing to do until something changes.
OutHandle::StreamState OutHandle::StreamStep(std::unique_lock<std::mutex>& lock, int64_t* wakeNs) {
  if (!m_running || m_queue.empty()) return StreamState::kIdle;
  MIDIHDR* h = m_queue.front().header;
  const std::vector<BYTE>& events = m_queue.front().events;
  StreamEvent ev;
  if (m_offset >= events.size() || !ReadEvent(events, m_offset, &ev)) {
    m_queue.pop_front();
    m_offset = 0;
    h->dwFlags = (h->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
    m_notices.push_back(Notice{MOM_DONE, reinterpret_cast<DWORD_PTR>(h), 0});
    return StreamState::kBusy;
  }
  int64_t dueTick = m_lastTick + ev.delta;
  int64_t dueNs = m_anchorNs + m_rate.TicksToNs(dueTick - m_anchorTick);
  int64_t now = NowNs();
  if (now < dueNs) {
    const int64_t ahead = dueNs - now > kLongSleepNs ? kLongSleepNs : dueNs - now > kShortSleepNs ? kShortSleepNs : 0;
    *wakeNs = dueNs - ahead;
    return StreamState::kWaiting;
  }
  DWORD eventOffset = m_offset;
  m_lastTick = dueTick;
  m_offset += ev.size;
  BYTE type = MEVT_EVENTTYPE(ev.word) & ~(BYTE)(MEVT_F_CALLBACK >> 24);
  uint64_t generation = m_generation.load();
  DWORD shortMessage = 0;
  std::vector<BYTE> longMessage;
  bool sendShort = false;
  if (!(ev.word & MEVT_F_LONG)) {
    if (type == MEVT_SHORTMSG) {
      shortMessage = MEVT_EVENTPARM(ev.word);
      sendShort = true;
    } else if (type == MEVT_TEMPO) {
      DWORD tempo = MEVT_EVENTPARM(ev.word);
      if (tempo > 0) {
        m_tempo = tempo;
        // The new rate counts from this event's exact time.
        m_anchorTick = dueTick;
        m_anchorNs = dueNs;
        m_rate = RateOf(m_timeDiv, m_tempo);
      }
    }
  } else if (type == MEVT_LONGMSG) {
    const BYTE* p = events.data() + eventOffset + 12;
    longMessage.assign(p, p + MEVT_EVENTPARM(ev.word));
  }
  if (sendShort || !longMessage.empty()) {
    lock.unlock();
    if (sendShort)
      ShortMsg(shortMessage, dueNs, generation, true);
    else
      LongMsg(longMessage.data(), longMessage.size(), dueNs, generation, true);
    lock.lock();
  }
  if ((ev.word & MEVT_F_CALLBACK) && m_generation.load() == generation && !m_queue.empty() &&
      m_queue.front().header == h) {
    h->dwOffset = eventOffset;
    m_notices.push_back(Notice{MOM_POSITIONCB, reinterpret_cast<DWORD_PTR>(h), 0});
  }
  return StreamState::kBusy;
}

MMRESULT OutHandle::SendLocked(const BYTE* data, size_t size, int64_t dueNs) {
  if (!m_port) return MMSYSERR_INVALHANDLE;
  if (size == 3 && (data[0] & 0xF0) == 0x90 && data[2] > 0) {
    m_notes.set((data[0] & 0x0F) * 128 + data[1]);
  } else if (size == 3 && ((data[0] & 0xF0) == 0x80 || (data[0] & 0xF0) == 0x90)) {
    m_notes.reset((data[0] & 0x0F) * 128 + data[1]);
  }
  return m_port->Send(data, size, dueNs);
}

MMRESULT OutHandle::ShortMsg(DWORD message, int64_t dueNs, uint64_t generation, bool checkGeneration) {
  BYTE bytes[3] = {LOBYTE(message), (BYTE)((message >> 8) & 0xFF), (BYTE)((message >> 16) & 0xFF)};
  std::lock_guard<std::mutex> lock(m_sendMutex);
  if (checkGeneration && m_generation.load() != generation) return MMSYSERR_NOERROR;
  BYTE out[3];
  size_t length;
  if (bytes[0] < 0x80) {  // running status: the message holds only data bytes
    if (!m_runningStatus) return MMSYSERR_INVALPARAM;
    length = ShortLength(m_runningStatus);
    out[0] = m_runningStatus;
    out[1] = bytes[0];
    out[2] = bytes[1];
  } else {
    length = ShortLength(bytes[0]);
    if (length == 0) return MMSYSERR_INVALPARAM;
    memcpy(out, bytes, 3);
  }
  for (size_t i = 1; i < length; ++i)
    if (out[i] & 0x80) return MMSYSERR_INVALPARAM;
  if (out[0] < 0xF0)
    m_runningStatus = out[0];
  else if (out[0] < 0xF8)
    m_runningStatus = 0;
  return SendLocked(out, length, dueNs);
}

MMRESULT OutHandle::LongMsg(const BYTE* data, size_t size, int64_t dueNs, uint64_t generation, bool checkGeneration) {
  std::lock_guard<std::mutex> lock(m_sendMutex);
  if (checkGeneration && m_generation.load() != generation) return MMSYSERR_NOERROR;
  if (!m_port) return MMSYSERR_INVALHANDLE;
  MMRESULT result = MMSYSERR_NOERROR;
  MessageSplitter splitter(m_runningStatus);
  splitter.Split(data, size, [&](const BYTE* message, size_t length) {
    MMRESULT r = SendLocked(message, length, dueNs);
    if (r != MMSYSERR_NOERROR) result = r;
  });
  return result;
}

MMRESULT OutHandle::LongHeader(MIDIHDR* h) {
  if (!(h->dwFlags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
  if (h->dwFlags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  if (h->dwBufferLength == 0 || !h->lpData) return MMSYSERR_INVALPARAM;
  h->dwFlags = (h->dwFlags & ~MHDR_DONE) | MHDR_INQUEUE;
  MMRESULT r = LongMsg(reinterpret_cast<const BYTE*>(h->lpData), h->dwBufferLength, NowNs());
  if (r != MMSYSERR_NOERROR) {
    h->dwFlags &= ~MHDR_INQUEUE;
    return r;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  h->dwFlags = (h->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
  m_notices.push_back(Notice{MOM_DONE, reinterpret_cast<DWORD_PTR>(h), 0});
  m_cv.notify_all();
  return MMSYSERR_NOERROR;
}

// Turns off every note this handle left sounding, and the sustain pedal of
// every channel.
void OutHandle::NotesOff() {
  std::lock_guard<std::mutex> lock(m_sendMutex);
  if (!m_port) return;
  int64_t now = NowNs();
  for (int i = 0; i < 16 * 128; ++i) {
    if (!m_notes.test(i)) continue;
    BYTE off[3] = {(BYTE)(0x80 | (i / 128)), (BYTE)(i % 128), 0};
    m_port->Send(off, 3, now);
  }
  m_notes.reset();
  for (int channel = 0; channel < 16; ++channel) {
    BYTE pedal[3] = {(BYTE)(0xB0 | channel), 64, 0};
    m_port->Send(pedal, 3, now);
  }
  m_runningStatus = 0;
}

MMRESULT OutHandle::Reset() {
  if (m_stream) return Stop(true);
  NotesOff();
  return MMSYSERR_NOERROR;
}

MMRESULT OutHandle::StreamOut(MIDIHDR* h) {
  if (!(h->dwFlags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
  if (h->dwFlags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  if (h->dwBytesRecorded > h->dwBufferLength || (!h->lpData && h->dwBytesRecorded)) return MMSYSERR_INVALPARAM;
  const BYTE* data = reinterpret_cast<const BYTE*>(h->lpData);
  QueuedBuffer queued{h, std::vector<BYTE>(data, data + h->dwBytesRecorded)};
  if (!ValidStreamData(queued.events)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(m_mutex);
  h->dwFlags = (h->dwFlags & ~MHDR_DONE) | MHDR_INQUEUE | MHDR_ISSTRM;
  h->dwOffset = 0;
  m_queue.push_back(std::move(queued));
  m_cv.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT OutHandle::Restart() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_running) return MMSYSERR_NOERROR;
  int64_t now = NowNs();
  m_anchorTick = m_pausedTick;
  m_anchorNs = now;
  m_runSinceNs = now;
  m_running = true;
  m_cv.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT OutHandle::Pause() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_running) return MMSYSERR_NOERROR;
  int64_t now = NowNs();
  m_pausedTick = CurrentTickLocked(now);
  m_playedNs += now - m_runSinceNs;
  m_running = false;
  m_cv.notify_all();
  return MMSYSERR_NOERROR;
}

// Stops the stream at position 0 and returns every queued buffer.
MMRESULT OutHandle::Stop(bool notesOff) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_generation.fetch_add(1);
    m_running = false;
    m_pausedTick = m_lastTick = 0;
    m_playedNs = 0;
    m_offset = 0;
    for (QueuedBuffer& q : m_queue) {
      q.header->dwFlags = (q.header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
      m_notices.push_back(Notice{MOM_DONE, reinterpret_cast<DWORD_PTR>(q.header), 0});
    }
    m_queue.clear();
    m_cv.notify_all();
  }
  if (notesOff) NotesOff();
  return MMSYSERR_NOERROR;
}

MMRESULT OutHandle::Property(LPBYTE data, DWORD flags) {
  bool get = flags & MIDIPROP_GET, set = flags & MIDIPROP_SET;
  DWORD which = flags & ~(MIDIPROP_GET | MIDIPROP_SET);
  if (get == set || (which != MIDIPROP_TIMEDIV && which != MIDIPROP_TEMPO)) return MMSYSERR_INVALPARAM;
  DWORD header[2];
  memcpy(header, data, sizeof header);  // size of the record, then its value
  if (header[0] < sizeof header) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(m_mutex);
  DWORD& field = which == MIDIPROP_TIMEDIV ? m_timeDiv : m_tempo;
  if (get) {
    memcpy(data + 4, &field, 4);
    return MMSYSERR_NOERROR;
  }
  DWORD value = header[1];
  if (which == MIDIPROP_TIMEDIV ? !ValidTimeDiv(value) : value == 0) return MMSYSERR_INVALPARAM;
  RebaseLocked(NowNs());
  field = value;
  m_rate = RateOf(m_timeDiv, m_tempo);
  m_cv.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT OutHandle::Position(MMTIME* time) {
  std::lock_guard<std::mutex> lock(m_mutex);
  int64_t now = NowNs();
  if (time->wType == TIME_TICKS) {
    time->u.ticks = (DWORD)CurrentTickLocked(now);
    return MMSYSERR_NOERROR;
  }
  int64_t played = m_playedNs + (m_running ? now - m_runSinceNs : 0);
  time->wType = TIME_MS;
  time->u.ms = (DWORD)(played / 1000000);
  return MMSYSERR_NOERROR;
}

MMRESULT OutHandle::Close() {
  if (m_stream) Stop(false);
  std::thread::id threadId;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notices.push_back(Notice{MOM_CLOSE, 0, 0});
    m_closing = true;
    threadId = m_threadId;
    m_cv.notify_all();
  }
  // From the handle's own callback the thread cannot be waited for; it ends
  // when the callback returns.
  if (std::this_thread::get_id() == threadId)
    m_thread.detach();
  else
    m_thread.join();
  return MMSYSERR_NOERROR;
}

std::shared_ptr<OutHandle> FindOut(uintptr_t handle) {
  return std::static_pointer_cast<OutHandle>(FindHandle(handle, MediaObject::kOut));
}

std::shared_ptr<OutHandle> FindStream(uintptr_t handle) {
  auto h = FindOut(handle);
  return h && h->m_stream ? h : nullptr;
}

MMRESULT OpenOut(uintptr_t* handle, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags, bool stream) {
  Notifier notifier;
  MMRESULT r = Notifier::Make(flags, callback, instance, true, 0, &notifier);
  if (r != MMSYSERR_NOERROR) return r;
  std::unique_ptr<OutPort> port;
  r = OpenOutPort(device, &port);
  if (r != MMSYSERR_NOERROR) return r;
  auto object = std::make_shared<OutHandle>(std::move(port), stream, device);
  uintptr_t id = AddHandle(object);
  notifier.handle = id;
  OutHandle::Start(object, notifier);
  *handle = id;
  return MMSYSERR_NOERROR;
}

MMRESULT PrepareHeader(MIDIHDR* h, UINT size) {
  if (!h || size < sizeof(MIDIHDR) || !h->lpData) return MMSYSERR_INVALPARAM;
  h->dwFlags |= MHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT UnprepareHeader(MIDIHDR* h, UINT size) {
  if (!h || size < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
  if (h->dwFlags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  h->dwFlags &= ~MHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

uintptr_t Id(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }

}  // namespace

// Shared with midi_in.cpp.
MMRESULT PrepareMidiHeader(MIDIHDR* h, UINT size) { return PrepareHeader(h, size); }
MMRESULT UnprepareMidiHeader(MIDIHDR* h, UINT size) { return UnprepareHeader(h, size); }

}  // namespace pfmedia

using namespace pfmedia;

UINT midiOutGetNumDevs() { return OutDeviceCount(); }

MMRESULT midiOutGetDevCaps(UINT_PTR device, LPMIDIOUTCAPS caps, UINT size) {
  if (!caps || size == 0) return MMSYSERR_INVALPARAM;
  if (auto h = FindOut(device)) device = h->m_device;
  MIDIOUTCAPS full;
  if (device > 0xFFFFFFFFu || !GetOutCaps((UINT)device, &full)) return MMSYSERR_BADDEVICEID;
  memcpy(caps, &full, std::min<size_t>(size, sizeof full));
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutOpen(LPHMIDIOUT handle, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags) {
  if (!handle) return MMSYSERR_INVALPARAM;
  uintptr_t id = 0;
  MMRESULT r = OpenOut(&id, device, callback, instance, flags, false);
  *handle = r == MMSYSERR_NOERROR ? reinterpret_cast<HMIDIOUT>(id) : nullptr;
  return r;
}

MMRESULT midiOutClose(HMIDIOUT handle) {
  auto h = std::static_pointer_cast<OutHandle>(TakeHandle(Id(handle), MediaObject::kOut));
  return h ? h->Close() : MMSYSERR_INVALHANDLE;
}

MMRESULT midiOutShortMsg(HMIDIOUT handle, DWORD message) {
  auto h = FindOut(Id(handle));
  return h ? h->ShortMsg(message, NowNs()) : MMSYSERR_INVALHANDLE;
}

MMRESULT midiOutLongMsg(HMIDIOUT handle, LPMIDIHDR header, UINT size) {
  auto h = FindOut(Id(handle));
  if (!h) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
  return h->LongHeader(header);
}

MMRESULT midiOutPrepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT size) {
  if (!FindOut(Id(handle))) return MMSYSERR_INVALHANDLE;
  return PrepareHeader(header, size);
}

MMRESULT midiOutUnprepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT size) {
  if (!FindOut(Id(handle))) return MMSYSERR_INVALHANDLE;
  return UnprepareHeader(header, size);
}

MMRESULT midiOutReset(HMIDIOUT handle) {
  auto h = FindOut(Id(handle));
  return h ? h->Reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT midiStreamOpen(LPHMIDISTRM handle, LPUINT device, DWORD count, DWORD_PTR callback, DWORD_PTR instance,
                        DWORD flags) {
  if (!handle || !device || count != 1) return MMSYSERR_INVALPARAM;
  uintptr_t id = 0;
  MMRESULT r = OpenOut(&id, *device, callback, instance, flags, true);
  *handle = r == MMSYSERR_NOERROR ? reinterpret_cast<HMIDISTRM>(id) : nullptr;
  return r;
}

MMRESULT midiStreamClose(HMIDISTRM handle) {
  if (!FindStream(Id(handle))) return MMSYSERR_INVALHANDLE;
  return midiOutClose(reinterpret_cast<HMIDIOUT>(handle));
}

MMRESULT midiStreamOut(HMIDISTRM handle, LPMIDIHDR header, UINT size) {
  auto h = FindStream(Id(handle));
  if (!h) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
  return h->StreamOut(header);
}

MMRESULT midiStreamRestart(HMIDISTRM handle) {
  auto h = FindStream(Id(handle));
  return h ? h->Restart() : MMSYSERR_INVALHANDLE;
}

MMRESULT midiStreamPause(HMIDISTRM handle) {
  auto h = FindStream(Id(handle));
  return h ? h->Pause() : MMSYSERR_INVALHANDLE;
}

MMRESULT midiStreamStop(HMIDISTRM handle) {
  auto h = FindStream(Id(handle));
  return h ? h->Stop(true) : MMSYSERR_INVALHANDLE;
}

MMRESULT midiStreamProperty(HMIDISTRM handle, LPBYTE property, DWORD flags) {
  auto h = FindStream(Id(handle));
  if (!h) return MMSYSERR_INVALHANDLE;
  if (!property) return MMSYSERR_INVALPARAM;
  return h->Property(property, flags);
}

MMRESULT midiStreamPosition(HMIDISTRM handle, LPMMTIME time, UINT size) {
  auto h = FindStream(Id(handle));
  if (!h) return MMSYSERR_INVALHANDLE;
  if (!time || size < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
  return h->Position(time);
}
