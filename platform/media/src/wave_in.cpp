// Wave input handles. The device's port records while input is started and
// the handle fills the added buffers in order, returning each one (WIM_DATA)
// when it is full. Recorded audio that finds no buffer is lost, as on a
// sound card.

#include <algorithm>
#include <cstring>

#include "wave_internal.h"

namespace pfmedia {
namespace {

// Implements the waveIn calls on top of an input port. Each call looks up its handle and passes
// the work to the shared object behind it, whose queue links the application's buffers with the
// audio the port hands to Deliver. m_mutex guards the queue and the started and closed flags,
// while m_portMutex guards the port. A handle goes through opening the port, starting the notices,
// any number of starts and stops, and a close that succeeds only once the queue is empty.
class WaveInHandle : public WaveObject, public InputSink {
 public:
  WaveInHandle(UINT device, const PcmFormat& format) : WaveObject(kWaveIn), m_device(device), m_format(format) {}

  MMRESULT OpenPort() { return OpenInputPort(m_device, m_format, this, &m_port); }
  void Begin(const std::shared_ptr<WaveInHandle>& self, const Notifier& notifier) {
    m_notices.Start(notifier, WIM_OPEN, self);
  }
  void Deliver(const BYTE* data, size_t bytes) override;

  MMRESULT AddBuffer(WAVEHDR* h);
  MMRESULT Start();
  MMRESULT Stop(bool returnAll);
  MMRESULT Close();

  const UINT m_device;

 private:
  // Usable length in whole frames: 1002 bytes with 4-byte frames give 1000. It is worked out
  // afresh from the header each time, so dwBufferLength must not change while the buffer is
  // queued.
  DWORD Capacity(const WAVEHDR* h) const {
    return h->dwBufferLength - h->dwBufferLength % (DWORD)m_format.BlockAlign();
  }
  // Needs m_mutex held and a queue that is not empty. The buffer leaves the queue and its flags
  // change before the notice is posted, because AddBuffer refuses a header still marked
  // WHDR_INQUEUE when the application adds it again.
  void ReturnFrontLocked() {
    WAVEHDR* h = m_queue.front();
    m_queue.pop_front();
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    m_notices.Post(WIM_DATA, reinterpret_cast<DWORD_PTR>(h), 0);
  }

  const PcmFormat m_format;
  std::mutex m_portMutex;  // over the port's life; taken before m_mutex
  std::unique_ptr<InputPort> m_port;
  NoticeThread m_notices;

  std::mutex m_mutex;
  std::deque<WAVEHDR*> m_queue;
  bool m_started = false;
  bool m_closed = false;
};

// One delivery can span several buffers: 1500 bytes into empty buffers of 1000 fill and return the
// first and leave 500 in the second, where the next delivery goes on.
void WaveInHandle::Deliver(const BYTE* data, size_t bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_started) return;
  while (bytes > 0 && !m_queue.empty()) {
    WAVEHDR* h = m_queue.front();
    size_t n = std::min<size_t>(bytes, Capacity(h) - h->dwBytesRecorded);
    memcpy(h->lpData + h->dwBytesRecorded, data, n);
    h->dwBytesRecorded += (DWORD)n;
    data += n;
    bytes -= n;
    if (h->dwBytesRecorded == Capacity(h)) ReturnFrontLocked();
  }
}

MMRESULT WaveInHandle::AddBuffer(WAVEHDR* h) {
  if (!(h->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  // Such a buffer would count as full at once and go back without any data.
  if (Capacity(h) == 0) return MMSYSERR_INVALPARAM;  // holds no whole frame
  std::lock_guard<std::mutex> lock(m_mutex);
  // Tested under the same lock that Close sets it in, so no buffer can enter the queue after Close
  // has found it empty.
  if (m_closed) return MMSYSERR_INVALHANDLE;
  h->dwBytesRecorded = 0;
  h->dwFlags = (h->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  m_queue.push_back(h);
  return MMSYSERR_NOERROR;
}

MMRESULT WaveInHandle::Start() {
  {
    // This lock is released before m_portMutex is taken, since Stop takes them in the opposite
    // nesting. m_started is set before the port runs, or Deliver would drop the first audio.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed) return MMSYSERR_INVALHANDLE;
    m_started = true;
  }
  std::lock_guard<std::mutex> port(m_portMutex);
  if (m_port) m_port->SetRunning(true);
  return MMSYSERR_NOERROR;
}

// Stopping returns the buffer that holds data; a reset returns every buffer.
MMRESULT WaveInHandle::Stop(bool returnAll) {
  // The port is stopped without m_mutex held: Deliver needs that lock, so waiting here for a
  // delivery to end would deadlock.
  std::lock_guard<std::mutex> port(m_portMutex);
  if (m_port) m_port->SetRunning(false);  // no delivery is under way after this
  std::lock_guard<std::mutex> lock(m_mutex);
  m_started = false;
  if (!m_queue.empty() && m_queue.front()->dwBytesRecorded > 0) ReturnFrontLocked();
  while (returnAll && !m_queue.empty()) ReturnFrontLocked();
  return MMSYSERR_NOERROR;
}

MMRESULT WaveInHandle::Close() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed) return MMSYSERR_INVALHANDLE;
    // The application has to get its buffers back first, for example with waveInReset; a refused
    // close changes nothing.
    if (!m_queue.empty()) return WAVERR_STILLPLAYING;
    m_closed = true;
    m_started = false;
  }
  {
    std::lock_guard<std::mutex> port(m_portMutex);
    m_port.reset();  // frees the device; nothing is delivered after this
  }
  // With the queue empty and AddBuffer refusing new buffers, no WIM_DATA can be posted behind
  // WIM_CLOSE.
  m_notices.Finish(WIM_CLOSE);
  return MMSYSERR_NOERROR;
}

// Gives null for an unknown handle. The static cast relies on the kind passed to the lookup, so no
// other class may register itself as kWaveIn.
std::shared_ptr<WaveInHandle> FindIn(HWAVEIN handle) {
  return std::static_pointer_cast<WaveInHandle>(
      FindWaveHandle(reinterpret_cast<uintptr_t>(handle), WaveObject::kWaveIn));
}

// waveInOpen itself acts only on WAVE_FORMAT_QUERY; the whole set goes to Notifier::Make along
// with the caller's flags.
const DWORD kWaveInOpenFlags = WAVE_FORMAT_QUERY | WAVE_ALLOWSYNC | WAVE_MAPPED | WAVE_FORMAT_DIRECT;

}  // namespace
}  // namespace pfmedia

using namespace pfmedia;

UINT waveInGetNumDevs() { return WaveInCount(); }

MMRESULT waveInGetDevCaps(UINT_PTR device, LPWAVEINCAPS caps, UINT size) {
  if (!caps || size == 0) return MMSYSERR_INVALPARAM;
  // The device argument may also be an open input handle, which stands for the device it was
  // opened on.
  if (auto h = FindIn(reinterpret_cast<HWAVEIN>(device))) device = h->m_device;
  if (device == WAVE_MAPPER && WaveInCount() > 0) device = 0;
  WAVEINCAPS full;
  // The range test comes before the cast, which would otherwise turn 0x100000000 into device 0.
  if (device > 0xFFFFFFFFu || !GetWaveInCaps((UINT)device, &full)) return MMSYSERR_BADDEVICEID;
  // A caller with a smaller structure gets just the leading bytes that fit.
  memcpy(caps, &full, std::min<size_t>(size, sizeof full));
  return MMSYSERR_NOERROR;
}

MMRESULT waveInGetErrorText(MMRESULT error, LPSTR text, UINT size) { return WaveErrorText(error, text, size); }

MMRESULT waveInOpen(LPHWAVEIN handle, UINT device, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR instance,
                    DWORD flags) {
  bool query = flags & WAVE_FORMAT_QUERY;
  if (!query && !handle) return MMSYSERR_INVALPARAM;
  // Cleared early so that the failures below leave a null handle behind.
  if (handle) *handle = nullptr;
  if (!format) return MMSYSERR_INVALPARAM;
  Notifier notifier;
  MMRESULT r = Notifier::Make(flags, callback, instance, true, kWaveInOpenFlags, &notifier);
  if (r != MMSYSERR_NOERROR) return r;
  if (device == WAVE_MAPPER) device = 0;
  if (device >= WaveInCount()) return MMSYSERR_BADDEVICEID;
  if (!ValidWaveFormat(format)) return WAVERR_BADFORMAT;
  // A query ends here, with the arguments checked but no port opened and no handle made.
  if (query) return MMSYSERR_NOERROR;

  auto object = std::make_shared<WaveInHandle>(device, ToPcm(*format));
  // The port is opened before the handle is registered and the notices start, so a busy or failing
  // device leaves nothing to undo and sends no WIM_OPEN. Audio arriving this early is dropped
  // because m_started is still false.
  r = object->OpenPort();
  if (r != MMSYSERR_NOERROR) return r;
  uintptr_t id = AddWaveHandle(object);
  notifier.handle = id;
  object->Begin(object, notifier);
  *handle = reinterpret_cast<HWAVEIN>(id);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN handle) {
  auto h = FindIn(handle);
  if (!h) return MMSYSERR_INVALHANDLE;
  MMRESULT r = h->Close();
  // The handle is removed only after a successful close, so after WAVERR_STILLPLAYING it can still
  // be reset and closed again.
  if (r == MMSYSERR_NOERROR) TakeWaveHandle(reinterpret_cast<uintptr_t>(handle), WaveObject::kWaveIn);
  return r;
}

MMRESULT waveInPrepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size) {
  // The handle is only checked for being open; preparing does not depend on its device or format.
  if (!FindIn(handle)) return MMSYSERR_INVALHANDLE;
  return PrepareWaveHeader(header, size);
}

MMRESULT waveInUnprepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size) {
  if (!FindIn(handle)) return MMSYSERR_INVALHANDLE;
  return UnprepareWaveHeader(header, size);
}

MMRESULT waveInAddBuffer(HWAVEIN handle, LPWAVEHDR header, UINT size) {
  auto h = FindIn(handle);
  if (!h) return MMSYSERR_INVALHANDLE;
  // A null lpData is refused here because Deliver copies into it without a further check.
  if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  return h->AddBuffer(header);
}

MMRESULT waveInStart(HWAVEIN handle) {
  auto h = FindIn(handle);
  return h ? h->Start() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInStop(HWAVEIN handle) {
  auto h = FindIn(handle);
  return h ? h->Stop(false) : MMSYSERR_INVALHANDLE;
}

// Unlike waveInStop, this also hands back the buffers still waiting without data, which lets a
// following waveInClose succeed.
MMRESULT waveInReset(HWAVEIN handle) {
  auto h = FindIn(handle);
  return h ? h->Stop(true) : MMSYSERR_INVALHANDLE;
}
