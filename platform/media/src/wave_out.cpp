// Wave output handles. An open handle is a source of its device's mix: it
// plays its queued buffers in order, converted to the device's rate, and
// returns each one (WOM_DONE) once its last frame has been mixed.

#include <algorithm>
#include <cstring>

#include "wave_internal.h"

namespace pfmedia {
namespace {

// Callers' threads, the device's mixing thread and the notice thread meet here. m_mutex guards the
// queue, the flags, the frame count and the converter. The queue holds the callers' own headers by
// pointer, so a header and its data must stay valid until the handle gives them back.
class WaveOutHandle : public WaveObject, public OutputSource {
 public:
  WaveOutHandle(UINT device, const PcmFormat& format, std::shared_ptr<OutputEngine> engine)
      : WaveObject(kWaveOut), m_device(device), m_format(format), m_engine(std::move(engine)) {}

  // Not part of the constructor: once attached, Mix can be called from the mixing thread, so the
  // object must be complete first.
  MMRESULT Attach() { return m_engine->Attach(this, m_format); }
  // The notice thread holds `self`, so the handle outlives its removal from the handle table until
  // WOM_CLOSE is delivered.
  void Begin(const std::shared_ptr<WaveOutHandle>& self, const Notifier& notifier) {
    m_notices.Start(notifier, WOM_OPEN, self);
  }
  void Mix(float* out, int frames, int rate) override;

  MMRESULT Write(WAVEHDR* h);
  MMRESULT Pause(bool paused) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = paused;
    return MMSYSERR_NOERROR;
  }
  MMRESULT Reset();
  MMRESULT Position(MMTIME* time, UINT size);
  MMRESULT Close();

  const UINT m_device;

 private:
  bool PullLocked(float* lr);
  void ReturnFrontLocked();

  const PcmFormat m_format;
  std::shared_ptr<OutputEngine> m_engine;
  NoticeThread m_notices;

  std::mutex m_mutex;
  std::deque<WAVEHDR*> m_queue;
  DWORD m_offset = 0;  // in the first queued buffer
  bool m_paused = false;
  bool m_closed = false;
  // Counted in frames of m_format, before rate conversion, so Position needs no device rate.
  uint64_t m_played = 0;  // frames since the open or the last reset
  RateConverter m_converter;
  // 0 makes the next Mix reset the converter.
  int m_converterRate = 0;
};

// Needs m_mutex held and a queue that is not empty. The flags change before the post, so an owner
// that reacts to WOM_DONE finds the header free to write again.
void WaveOutHandle::ReturnFrontLocked() {
  WAVEHDR* h = m_queue.front();
  m_queue.pop_front();
  m_offset = 0;
  h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  m_notices.Post(WOM_DONE, reinterpret_cast<DWORD_PTR>(h), 0);
}

// The next frame of the queued buffers; a buffer goes back when its last
// whole frame has been taken (bytes of a partial frame at its end are not
// played).
bool WaveOutHandle::PullLocked(float* lr) {
  const DWORD block = (DWORD)m_format.BlockAlign();
  while (!m_queue.empty()) {
    WAVEHDR* h = m_queue.front();
    // With 16-bit stereo a block is 4 bytes: a 10-byte buffer gives frames at offsets 0 and 4,
    // then 2 bytes are left and the header goes back.
    if (h->dwBufferLength - m_offset >= block) {
      DecodeFrame(reinterpret_cast<const BYTE*>(h->lpData) + m_offset, m_format, lr);
      m_offset += block;
      ++m_played;
      if (h->dwBufferLength - m_offset < block) ReturnFrontLocked();
      return true;
    }
    // Reached by a buffer too short for even one frame; the loop moves on to the next one, so it
    // causes no gap.
    ReturnFrontLocked();
  }
  return false;
}

void WaveOutHandle::Mix(float* out, int frames, int rate) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_paused || m_queue.empty()) return;
  // At an unchanged rate the converter keeps its fraction and held frames, so the sound runs on
  // smoothly from one block to the next.
  if (rate != m_converterRate) {
    m_converter.Reset(m_format.rate, rate);
    m_converterRate = rate;
  }
  // Adds to what other sources have already put into out. The pull runs under m_mutex and may
  // return several buffers during one call.
  m_converter.Run(out, frames, true, [this](float* lr) { return PullLocked(lr); });
}

MMRESULT WaveOutHandle::Write(WAVEHDR* h) {
  if (!(h->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  // A header queued twice would also be returned twice, the first time while still in the queue.
  if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  if (h->dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP)) return MMSYSERR_NOTSUPPORTED;
  std::lock_guard<std::mutex> lock(m_mutex);
  // A call that found the handle just before Close would otherwise queue a buffer that no mix ever
  // returns.
  if (m_closed) return MMSYSERR_INVALHANDLE;
  h->dwFlags = (h->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  m_queue.push_back(h);
  return MMSYSERR_NOERROR;
}

// Unplayed buffers also come back marked done, in queue order, each with its WOM_DONE. A paused
// handle runs again afterwards.
MMRESULT WaveOutHandle::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  while (!m_queue.empty()) ReturnFrontLocked();
  m_played = 0;
  m_paused = false;
  m_converterRate = 0;  // a fresh start for the next buffer
  return MMSYSERR_NOERROR;
}

MMRESULT WaveOutHandle::Position(MMTIME* time, UINT size) {
  if (!time || size < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
  uint64_t frames;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    frames = m_played;
  }
  switch (time->wType) {
    case TIME_SAMPLES: time->u.sample = (DWORD)frames; break;
    // Multiplied in 64 bits: 66150 frames at 44100 Hz give 1500 ms. Only the result is cut to 32
    // bits.
    case TIME_MS: time->u.ms = (DWORD)(frames * 1000 / (uint64_t)m_format.rate); break;
    default:
      // Any other time format is answered in bytes, and wType is rewritten to say so; callers must
      // read it back.
      time->wType = TIME_BYTES;
      time->u.cb = (DWORD)(frames * (uint64_t)m_format.BlockAlign());
      break;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT WaveOutHandle::Close() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed) return MMSYSERR_INVALHANDLE;
    // Queued buffers block the close, even while paused; the owner resets first or waits for them.
    if (!m_queue.empty()) return WAVERR_STILLPLAYING;
    m_closed = true;
  }
  // Called without m_mutex: Detach lets no Mix run after it returns, and a Mix under way needs
  // that mutex, so holding it here could deadlock.
  m_engine->Detach(this);
  m_notices.Finish(WOM_CLOSE);
  return MMSYSERR_NOERROR;
}

std::shared_ptr<WaveOutHandle> FindOut(HWAVEOUT handle) {
  return std::static_pointer_cast<WaveOutHandle>(
      FindWaveHandle(reinterpret_cast<uintptr_t>(handle), WaveObject::kWaveOut));
}

const DWORD kWaveOutOpenFlags = WAVE_FORMAT_QUERY | WAVE_ALLOWSYNC | WAVE_MAPPED | WAVE_FORMAT_DIRECT;

}  // namespace
}  // namespace pfmedia

using namespace pfmedia;

UINT waveOutGetNumDevs() { return WaveOutCount(); }

MMRESULT waveOutGetDevCaps(UINT_PTR device, LPWAVEOUTCAPS caps, UINT size) {
  if (!caps || size == 0) return MMSYSERR_INVALPARAM;
  if (auto h = FindOut(reinterpret_cast<HWAVEOUT>(device))) device = h->m_device;
  // The mapper stands for the first device, here as in waveOutOpen.
  if (device == WAVE_MAPPER && WaveOutCount() > 0) device = 0;
  WAVEOUTCAPS full;
  // Checked before narrowing, since a 64-bit value such as 0x100000000 would otherwise turn into
  // device 0.
  if (device > 0xFFFFFFFFu || !GetWaveOutCaps((UINT)device, &full)) return MMSYSERR_BADDEVICEID;
  memcpy(caps, &full, std::min<size_t>(size, sizeof full));
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetErrorText(MMRESULT error, LPSTR text, UINT size) { return WaveErrorText(error, text, size); }

MMRESULT waveOutOpen(LPHWAVEOUT handle, UINT device, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags) {
  bool query = flags & WAVE_FORMAT_QUERY;
  if (!query && !handle) return MMSYSERR_INVALPARAM;
  // Cleared before the later checks, so a failed open leaves a null handle.
  if (handle) *handle = nullptr;
  if (!format) return MMSYSERR_INVALPARAM;
  Notifier notifier;
  MMRESULT r = Notifier::Make(flags, callback, instance, true, kWaveOutOpenFlags, &notifier);
  if (r != MMSYSERR_NOERROR) return r;
  if (device == WAVE_MAPPER) device = 0;
  std::shared_ptr<OutputEngine> engine = WaveOutEngine(device);
  if (!engine) return MMSYSERR_BADDEVICEID;
  if (!ValidWaveFormat(format)) return WAVERR_BADFORMAT;
  // A query ends before anything is attached, so it does not start the device.
  if (query) return MMSYSERR_NOERROR;

  auto object = std::make_shared<WaveOutHandle>(device, ToPcm(*format), std::move(engine));
  r = object->Attach();
  if (r != MMSYSERR_NOERROR) return r;
  uintptr_t id = AddWaveHandle(object);
  // The notifier needs the table's id before Begin, because WOM_OPEN already carries the handle.
  notifier.handle = id;
  object->Begin(object, notifier);
  *handle = reinterpret_cast<HWAVEOUT>(id);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT handle) {
  auto h = FindOut(handle);
  if (!h) return MMSYSERR_INVALHANDLE;
  MMRESULT r = h->Close();
  // Removed only after a successful close; after WAVERR_STILLPLAYING the handle stays usable.
  if (r == MMSYSERR_NOERROR) TakeWaveHandle(reinterpret_cast<uintptr_t>(handle), WaveObject::kWaveOut);
  return r;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size) {
  if (!FindOut(handle)) return MMSYSERR_INVALHANDLE;
  return PrepareWaveHeader(header, size);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size) {
  if (!FindOut(handle)) return MMSYSERR_INVALHANDLE;
  return UnprepareWaveHeader(header, size);
}

MMRESULT waveOutWrite(HWAVEOUT handle, LPWAVEHDR header, UINT size) {
  auto h = FindOut(handle);
  if (!h) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  return h->Write(header);
}

MMRESULT waveOutPause(HWAVEOUT handle) {
  auto h = FindOut(handle);
  return h ? h->Pause(true) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutRestart(HWAVEOUT handle) {
  auto h = FindOut(handle);
  return h ? h->Pause(false) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutReset(HWAVEOUT handle) {
  auto h = FindOut(handle);
  return h ? h->Reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutGetPosition(HWAVEOUT handle, LPMMTIME time, UINT size) {
  auto h = FindOut(handle);
  return h ? h->Position(time, size) : MMSYSERR_INVALHANDLE;
}
