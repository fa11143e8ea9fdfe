// MIDI input handles. A port hands every received message to the handle from
// its own thread; the handle stamps it on arrival and its thread delivers it
// to the owner (short messages as data, system exclusive into the buffers the
// owner added).

#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>

#include "internal.h"
#include "media_thread.h"
#include "midi_bytes.h"

namespace pfmedia {

// Receives MIDI input and delivers it to the owner of each open handle. The port's thread only
// copies a message into a queue; the handle's own thread sorts it into short messages and system
// exclusive data, fills the owner's buffers and sends the resulting notices. One mutex per handle
// guards the queues and the input state, and it is released while the owner is being called. An
// owner opens a device, prepares and adds buffers, starts input, and must get its buffers back,
// usually by a reset, before closing.
MMRESULT PrepareMidiHeader(MIDIHDR* h, UINT size);
MMRESULT UnprepareMidiHeader(MIDIHDR* h, UINT size);

namespace {

// An added buffer, the room in it (taken when it was added) and the bytes
// written so far.
struct InBuffer {
  MIDIHDR* header;
  DWORD room;
  DWORD used;
};

// Holds a copy of the bytes, since the port's data is only read during Receive.
struct Incoming {
  std::vector<BYTE> bytes;
  int64_t arrivalNs;
};

// The first byte goes lowest, the layout of MIM_DATA: 0x90 0x3C 0x40 becomes 0x403C90. Bytes after
// the third are ignored.
DWORD Pack(const BYTE* data, size_t size) {
  DWORD m = 0;
  for (size_t i = 0; i < size && i < 3; ++i) m |= (DWORD)data[i] << (8 * i);
  return m;
}

// Methods ending in Locked expect m_mutex to be held by the caller. The object is shared between
// the handle table, callers at work on it and its own thread.
class InHandle : public MediaObject, public InSink {
 public:
  explicit InHandle(UINT device) : MediaObject(kIn), m_device(device) {}

  static void Start(const std::shared_ptr<InHandle>& self, Notifier notifier, std::unique_ptr<InPort> port);
  void Receive(const BYTE* data, size_t size, int64_t arrivalNs) override;
  MMRESULT StartInput();
  MMRESULT StopInput(bool returnAll);
  MMRESULT AddBuffer(MIDIHDR* h);
  bool HasBuffers() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_buffers.empty();
  }
  MMRESULT Close();

  const UINT m_device;

 private:
  void Run();
  void ProcessLocked(const Incoming& in);
  // Gives the front buffer back to the owner; the queue must not be empty. The flags change before
  // the notice is queued, so the owner finds the header done and free to be added again. It does
  // not wake the thread, which is left to callers outside it.
  void ReturnBufferLocked(UINT message, DWORD stamp) {
    MIDIHDR* h = m_buffers.front().header;
    m_buffers.pop_front();
    h->dwFlags = (h->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
    m_notices.push_back(Notice{message, reinterpret_cast<DWORD_PTR>(h), stamp});
  }
  // Whole milliseconds since the start of input, rounded down: 2,500,000 ns after it gives 2.
  // Earlier times give 0.
  DWORD StampLocked(int64_t ns) const { return ns > m_startNs ? (DWORD)((ns - m_startNs) / 1000000) : 0; }

  // Set before the thread starts and not changed afterwards, which lets Run read it without the
  // lock.
  Notifier m_notifier;
  std::unique_ptr<InPort> m_port;

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Notice> m_notices;
  std::deque<Incoming> m_incoming;
  std::deque<InBuffer> m_buffers;
  bool m_started = false;
  int64_t m_startNs = 0;
  // Kept between messages because a port may deliver system exclusive data in several pieces.
  bool m_inSysex = false;
  bool m_closing = false;
  std::thread m_thread;
  std::thread::id m_threadId;
};

// The lock is held throughout, so the new thread cannot pass its first lock until the port, the
// thread object and its id are stored. MIM_OPEN is queued first and so is the first notice sent.
// The thread's copy of self keeps the handle alive until Run returns.
void InHandle::Start(const std::shared_ptr<InHandle>& self, Notifier notifier, std::unique_ptr<InPort> port) {
  std::lock_guard<std::mutex> lock(self->m_mutex);
  self->m_notifier = notifier;
  self->m_port = std::move(port);
  self->m_notices.push_back(Notice{MIM_OPEN, 0, 0});
  self->m_thread = PfStartMediaThread("pf-midi-in", [self] { self->Run(); });
  self->m_threadId = self->m_thread.get_id();
}

void InHandle::Receive(const BYTE* data, size_t size, int64_t arrivalNs) {
  if (size == 0) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  // Data from before midiInStart is dropped, including a message stamped earlier that reaches this
  // point only after the start.
  if (!m_started || m_closing || arrivalNs < m_startNs) return;
  m_incoming.push_back(Incoming{std::vector<BYTE>(data, data + size), arrivalNs});
  m_cv.notify_all();
}

// Notices go first, then one incoming message at a time, so the notices a message produces are
// sent before the next is processed. Closing is looked at only when both queues are empty.
void InHandle::Run() {
  SetupTimingThread();
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    if (!m_notices.empty()) {
      Notice n = m_notices.front();
      m_notices.pop_front();
      // The owner's callback may call back into this handle, for example to add a buffer, and
      // those calls take the same mutex.
      lock.unlock();
      m_notifier.Send(n.message, n.param1, n.param2);
      lock.lock();
    } else if (!m_incoming.empty()) {
      Incoming in = std::move(m_incoming.front());
      m_incoming.pop_front();
      ProcessLocked(in);
    } else if (m_closing) {
      break;
    } else {
      m_cv.wait(lock);
    }
  }
}

void InHandle::ProcessLocked(const Incoming& in) {
  const BYTE* data = in.bytes.data();
  size_t size = in.bytes.size();
  DWORD stamp = StampLocked(in.arrivalNs);
  BYTE status = data[0];
  // A piece that begins with a data byte belongs here only while a system exclusive message is
  // open; otherwise it is reported as an error below.
  if (status == 0xF0 || (m_inSysex && status < 0x80)) {
    // System exclusive data fills the added buffers in turn; a buffer goes
    // back when it is full or holds the end of the message. Without a buffer
    // the data is lost.
    if (status == 0xF0 && m_inSysex && !m_buffers.empty() && m_buffers.front().used > 0)
      ReturnBufferLocked(MIM_LONGERROR, stamp);  // the previous message never ended
    m_inSysex = true;
    for (size_t i = 0; i < size; ++i) {
      // Tracked before the check for a buffer, so the end of a message is noticed even when its
      // bytes are being lost.
      if (data[i] == 0xF7) m_inSysex = false;
      if (m_buffers.empty()) continue;
      InBuffer& b = m_buffers.front();
      b.header->lpData[b.used++] = (char)data[i];
      b.header->dwBytesRecorded = b.used;
      // A long message is spread over several buffers: F0 7E 00 06 01 F7 with buffers of 4 bytes
      // gives one with 4 and one with 2. Each is stamped with the arrival of the piece that
      // completed it.
      if (data[i] == 0xF7 || b.used >= b.room) ReturnBufferLocked(MIM_LONGDATA, stamp);
    }
    return;
  }
  // Another status byte cuts the open message short, and the part received goes back as an error.
  // Real-time bytes from 0xF8 up may occur inside system exclusive data and leave it open.
  if (m_inSysex && status >= 0x80 && status < 0xF8) {
    m_inSysex = false;
    if (!m_buffers.empty() && m_buffers.front().used > 0) ReturnBufferLocked(MIM_LONGERROR, stamp);
  }
  // The size must match the status byte exactly: 0x90 with two data bytes is data, with only one
  // it is reported as MIM_ERROR.
  if (status >= 0x80 && ShortLength(status) == size)
    m_notices.push_back(Notice{MIM_DATA, Pack(data, size), stamp});
  else
    m_notices.push_back(Notice{MIM_ERROR, Pack(data, size), stamp});
}

MMRESULT InHandle::StartInput() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A second start keeps the first start time, so stamps do not jump back while input is running.
  if (m_started) return MMSYSERR_NOERROR;
  m_startNs = NowNs();
  m_started = true;
  return MMSYSERR_NOERROR;
}

// Stops input. What arrived before is still delivered; a buffer holding
// part of a message goes back, and with returnAll every buffer does.
MMRESULT InHandle::StopInput(bool returnAll) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The queue is emptied here, on the caller's thread, before any buffer is returned, so data that
  // has already arrived still finds its place in the buffers.
  while (!m_incoming.empty()) {
    Incoming in = std::move(m_incoming.front());
    m_incoming.pop_front();
    ProcessLocked(in);
  }
  DWORD stamp = m_started ? StampLocked(NowNs()) : 0;
  m_started = false;
  m_inSysex = false;
  // Only the front buffer can be partly filled, as buffers are filled in order.
  if (!m_buffers.empty() && m_buffers.front().used > 0) ReturnBufferLocked(MIM_LONGDATA, stamp);
  while (returnAll && !m_buffers.empty()) ReturnBufferLocked(MIM_LONGDATA, stamp);
  m_cv.notify_all();
  return MMSYSERR_NOERROR;
}

// The header is left unchanged when it is refused. Buffers may be added before input starts, and
// the thread is not woken, because a buffer alone gives it nothing to do.
MMRESULT InHandle::AddBuffer(MIDIHDR* h) {
  if (!(h->dwFlags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
  if (h->dwFlags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  if (h->dwBufferLength == 0) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(m_mutex);
  h->dwBytesRecorded = 0;
  h->dwFlags = (h->dwFlags & ~MHDR_DONE) | MHDR_INQUEUE;
  // The length is copied, so a later change to dwBufferLength does not move the limit for writing.
  m_buffers.push_back(InBuffer{h, h->dwBufferLength, 0});
  return MMSYSERR_NOERROR;
}

MMRESULT InHandle::Close() {
  std::unique_ptr<InPort> port;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_started = false;
    m_closing = true;
    // The port is moved out and destroyed after the lock is released, so that a Receive call
    // waiting for the mutex can finish while the port closes.
    port = std::move(m_port);
  }
  port.reset();  // no more data after this
  std::thread::id threadId;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Messages not yet processed are discarded; midiInStop beforehand would have delivered them.
    m_incoming.clear();
    m_notices.push_back(Notice{MIM_CLOSE, 0, 0});
    threadId = m_threadId;
    m_cv.notify_all();
  }
  // An owner may close the handle from its own callback. A thread cannot join itself, so it is
  // detached and ends on its own, with its reference keeping the object alive until then.
  if (std::this_thread::get_id() == threadId)
    m_thread.detach();
  else
    m_thread.join();
  return MMSYSERR_NOERROR;
}

// The check for kIn makes the downcast valid; an output handle yields null, like an unknown one.
std::shared_ptr<InHandle> FindIn(const void* handle) {
  return std::static_pointer_cast<InHandle>(FindHandle(reinterpret_cast<uintptr_t>(handle), MediaObject::kIn));
}

}  // namespace
}  // namespace pfmedia

using namespace pfmedia;

UINT midiInGetNumDevs() { return InDeviceCount(); }

MMRESULT midiInGetDevCaps(UINT_PTR device, LPMIDIINCAPS caps, UINT size) {
  if (!caps || size == 0) return MMSYSERR_INVALPARAM;
  // The argument may be an open handle instead of a device number, in which case the device it was
  // opened on is used.
  if (auto h = FindIn(reinterpret_cast<const void*>(device))) device = h->m_device;
  MIDIINCAPS full;
  // The range is checked before the cast, which would otherwise cut a large value down to some
  // other device number.
  if (device > 0xFFFFFFFFu || !GetInCaps((UINT)device, &full)) return MMSYSERR_BADDEVICEID;
  // A caller with a smaller structure gets just the part that fits.
  memcpy(caps, &full, std::min<size_t>(size, sizeof full));
  return MMSYSERR_NOERROR;
}

MMRESULT midiInOpen(LPHMIDIIN handle, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags) {
  if (!handle) return MMSYSERR_INVALPARAM;
  *handle = nullptr;
  Notifier notifier;
  // Event callbacks are refused for input, and MIDI_IO_STATUS is the one flag accepted besides the
  // callback type.
  MMRESULT r = Notifier::Make(flags, callback, instance, false, MIDI_IO_STATUS, &notifier);
  if (r != MMSYSERR_NOERROR) return r;
  auto object = std::make_shared<InHandle>(device);
  std::unique_ptr<InPort> port;
  // The port gets a plain pointer to the handle. It may deliver at once, but Receive drops
  // everything until input is started.
  r = OpenInPort(device, object.get(), &port);
  if (r != MMSYSERR_NOERROR) return r;
  // Registered only after the port has opened, so a failed open leaves no handle behind. The id
  // must be in the notifier before Start, which queues MIM_OPEN.
  uintptr_t id = AddHandle(object);
  notifier.handle = id;
  InHandle::Start(object, notifier, std::move(port));
  *handle = reinterpret_cast<HMIDIIN>(id);
  return MMSYSERR_NOERROR;
}

MMRESULT midiInClose(HMIDIIN handle) {
  auto h = FindIn(handle);
  if (!h) return MMSYSERR_INVALHANDLE;
  // Buffers still queued belong to the owner, who has to take them back with midiInReset first.
  if (h->HasBuffers()) return MIDIERR_STILLPLAYING;
  // When two threads close at once, the one that finds the entry gone stops here, and Close runs
  // once.
  if (!TakeHandle(reinterpret_cast<uintptr_t>(handle), MediaObject::kIn)) return MMSYSERR_INVALHANDLE;
  return h->Close();
}

MMRESULT midiInStart(HMIDIIN handle) {
  auto h = FindIn(handle);
  return h ? h->StartInput() : MMSYSERR_INVALHANDLE;
}

// Empty buffers stay queued for the next midiInStart; only a partly filled one is returned.
MMRESULT midiInStop(HMIDIIN handle) {
  auto h = FindIn(handle);
  return h ? h->StopInput(false) : MMSYSERR_INVALHANDLE;
}

// Returns every buffer, filled or not, which clears the way for midiInClose.
MMRESULT midiInReset(HMIDIIN handle) {
  auto h = FindIn(handle);
  return h ? h->StopInput(true) : MMSYSERR_INVALHANDLE;
}

MMRESULT midiInPrepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT size) {
  // The handle is only checked for being open; preparing a header does not tie it to this device.
  if (!FindIn(handle)) return MMSYSERR_INVALHANDLE;
  return PrepareMidiHeader(header, size);
}

MMRESULT midiInUnprepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT size) {
  if (!FindIn(handle)) return MMSYSERR_INVALHANDLE;
  return UnprepareMidiHeader(header, size);
}

MMRESULT midiInAddBuffer(HMIDIIN handle, LPMIDIHDR header, UINT size) {
  auto h = FindIn(handle);
  if (!h) return MMSYSERR_INVALHANDLE;
  // The size is checked before lpData is read, so a structure too short to hold the header is not
  // looked into.
  if (!header || size < sizeof(MIDIHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  return h->AddBuffer(header);
}
