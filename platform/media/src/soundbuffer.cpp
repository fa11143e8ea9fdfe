// Sound buffers: device objects, their primary buffer and secondary buffers,
// mixed by the software mixer into a wave output device.
//
// A secondary buffer keeps two copies of its memory: the one that Lock hands
// out, and the one the mixer reads, which Unlock updates under the buffer's
// lock. So the application and the mixing thread never touch the same bytes
// at the same time.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/messages.h"
#include "platform/soundbuffer.h"
#include "platform/sync.h"
#include "wave_internal.h"

namespace pfmedia {
namespace {

// Implements the DirectSound interfaces on top of the layer's output engine. A SoundDevice and the
// buffers it creates share one SoundCore, which joins the engine as a single source at the first
// successful Play. From then on the engine calls SoundCore::Mix on its mixing thread, which walks
// the registered buffers, mixes the playing ones and sets the events their cursors reached. Locks
// are taken in one order: the engine's, the buffer list's, then a buffer's. Attaching or detaching
// while holding one of the later two could deadlock. An application must set a cooperative level
// before Play works.
static_assert(sizeof(GUID) == 16, "a GUID is 16 bytes");

class SoundBuffer;
class PrimaryBuffer;

// What a device object and its buffers share: the output device, the
// cooperative level, the primary buffer's format, and the buffers that mix.
class SoundCore final : public OutputSource {
 public:
  explicit SoundCore(std::shared_ptr<OutputEngine> engine) : m_engine(std::move(engine)) {
    // The documented starting format of a primary buffer.
    m_primaryFormat = ToWaveFormat(PcmFormat{22050, 2, 8});
  }
  ~SoundCore() override {
    // The device object and its buffers each hold a reference to the core, so this runs when the
    // last of them goes. Detach waits for a mix under way, so Mix cannot run on a core that is
    // being destroyed.
    if (m_attached) m_engine->Detach(this);
  }

  // Starts mixing on the device, in the primary buffer's format when the
  // device is not yet running.
  HRESULT EnsureAttached() {
    // Makes two Play calls at the same moment attach once. Attach takes the engine's locks, and
    // the mixer holds one of those when it takes the list's lock and a buffer's, so a caller must
    // hold neither here.
    std::lock_guard<std::mutex> lock(m_attachMutex);
    if (m_attached) return DS_OK;
    WAVEFORMATEX format = PrimaryFormat();
    // The format counts only if the engine has no source yet; otherwise the device keeps the rate
    // it already runs at. A failure leaves m_attached false, so the next Play tries again.
    if (m_engine->Attach(this, ToPcm(format)) != MMSYSERR_NOERROR) return DSERR_NODRIVER;
    m_attached = true;
    return DS_OK;
  }

  void Add(SoundBuffer* b) {
    std::lock_guard<std::mutex> lock(m_listMutex);
    m_buffers.push_back(b);
  }
  // The buffer is never mixed after this returns.
  void Remove(SoundBuffer* b) {
    // Mix holds this lock for its whole walk of the list, so taking it waits for a pass under way
    // to end.
    std::lock_guard<std::mutex> lock(m_listMutex);
    m_buffers.erase(std::remove(m_buffers.begin(), m_buffers.end(), b), m_buffers.end());
  }
  bool AnyPlaying();

  void Mix(float* out, int frames, int rate) override;

  WAVEFORMATEX PrimaryFormat() {
    std::lock_guard<std::mutex> lock(m_formatMutex);
    return m_primaryFormat;
  }
  void SetPrimaryFormat(const WAVEFORMATEX& f) {
    std::lock_guard<std::mutex> lock(m_formatMutex);
    m_primaryFormat = f;
  }

  const std::shared_ptr<OutputEngine> m_engine;
  // Stays 0 until SetCooperativeLevel succeeds, and both Play methods refuse to start at 0.
  std::atomic<DWORD> m_level{0};
  std::atomic<bool> m_primaryPlaying{false};
  // The one primary buffer of the device object, while it exists.
  std::mutex m_primaryMutex;
  // Not an owning pointer: the last Release of the primary buffer clears it. Read and write it
  // under m_primaryMutex.
  PrimaryBuffer* m_primary = nullptr;

 private:
  std::mutex m_attachMutex;
  bool m_attached = false;
  std::mutex m_formatMutex;
  WAVEFORMATEX m_primaryFormat;
  std::mutex m_listMutex;
  std::vector<SoundBuffer*> m_buffers;
  // Used by Mix under m_listMutex. It is a member so that its storage is reused from one pass to
  // the next.
  std::vector<HANDLE> m_signals;
};

class SoundBuffer final : public IDirectSoundBuffer, public IDirectSoundNotify {
 public:
  // Expects a format already checked and a size that is a whole number of frames, as
  // CreateSoundBuffer ensures: 8820 bytes of 16-bit stereo give 8820 / 4 = 2205 frames.
  SoundBuffer(std::shared_ptr<SoundCore> core, DWORD flags, const PcmFormat& format, DWORD bytes)
      : m_core(std::move(core)),
        m_flags(flags),
        m_format(format),
        m_bytes(bytes),
        m_app(bytes),
        m_mix(bytes),
        m_frequency((DWORD)format.rate) {
    // The voice points straight into m_mix, so that vector must never be resized.
    m_voice.data = m_mix.data();
    m_voice.frames = bytes / (DWORD)format.BlockAlign();
    m_voice.channels = format.channels;
    m_voice.bits = format.bits;
    // Comes last because the mixing thread can call MixInto as soon as the buffer is in the list,
    // and needs a complete voice.
    m_core->Add(this);
  }
  // Remove runs before the members are destroyed and waits for the mixer to let go of the buffer.
  ~SoundBuffer() { m_core->Remove(this); }

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // IUnknown is answered through the IDirectSoundBuffer base whichever interface was asked,
    // since COM compares objects by that pointer and this class has two IUnknown bases.
    if (iid == IID_IUnknown || iid == IID_IDirectSoundBuffer)
      *object = static_cast<IDirectSoundBuffer*>(this);
    else if (iid == IID_IDirectSoundNotify && (m_flags & DSBCAPS_CTRLPOSITIONNOTIFY))
      *object = static_cast<IDirectSoundNotify*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    ULONG n = --m_refs;
    if (n == 0) delete this;
    return n;
  }

  // IDirectSoundBuffer
  HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    DWORD block = (DWORD)m_format.BlockAlign();
    // The voice position is a frame number with 32 fraction bits, so the shift drops the fraction:
    // frame 100.5 of 16-bit stereo gives byte 400. A position at the end reads as 0, which keeps
    // the result a valid offset for Lock.
    DWORD p = (DWORD)(m_voice.pos >> 32) * block;
    if (p >= m_bytes) p = 0;
    // The mix under way reads about one block ahead of the play cursor.
    DWORD ahead = m_playing && m_stepRate ? (DWORD)(((uint64_t)kMixBlock * m_voice.step) >> 32) + 1 : 0;
    if (play) *play = p;
    // The sum is made in 64 bits and wrapped. With 4000 bytes, a play cursor at 3900 and 50 frames
    // of 4 bytes ahead, 4100 becomes 100. A stopped buffer, or one whose step is not yet worked
    // out, has both cursors at the same place.
    if (write) *write = (DWORD)(((uint64_t)p + (uint64_t)ahead * block) % m_bytes);
    return DS_OK;
  }
  HRESULT GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) override {
    // A null format asks for the size needed, which goes to written.
    if (!format) {
      if (!written) return DSERR_INVALIDPARAM;
      *written = sizeof(WAVEFORMATEX);
      return DS_OK;
    }
    if (size < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
    *format = ToWaveFormat(m_format);
    if (written) *written = sizeof(WAVEFORMATEX);
    return DS_OK;
  }
  HRESULT GetVolume(LPLONG volume) override {
    if (!volume) return DSERR_INVALIDPARAM;
    if (!(m_flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> lock(m_mutex);
    *volume = m_volume;
    return DS_OK;
  }
  HRESULT GetPan(LPLONG pan) override {
    if (!pan) return DSERR_INVALIDPARAM;
    if (!(m_flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> lock(m_mutex);
    *pan = m_pan;
    return DS_OK;
  }
  HRESULT GetFrequency(LPDWORD frequency) override {
    if (!frequency) return DSERR_INVALIDPARAM;
    if (!(m_flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> lock(m_mutex);
    *frequency = m_frequency;
    return DS_OK;
  }
  HRESULT GetStatus(LPDWORD status) override {
    if (!status) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(m_mutex);
    *status = m_playing ? DSBSTATUS_PLAYING | (m_voice.looping ? DSBSTATUS_LOOPING : 0) : 0;
    return DS_OK;
  }
  HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* part1, LPDWORD bytes1, LPVOID* part2, LPDWORD bytes2,
               DWORD flags) override {
    if (!part1 || !bytes1 || (flags & ~(DSBLOCK_FROMWRITECURSOR | DSBLOCK_ENTIREBUFFER))) return DSERR_INVALIDPARAM;
    // Replaces the caller's offset with the write cursor. The call takes m_mutex itself, so Lock
    // must not hold it here.
    if (flags & DSBLOCK_FROMWRITECURSOR) GetCurrentPosition(nullptr, &offset);
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = m_bytes;
    if (offset >= m_bytes || bytes == 0 || bytes > m_bytes) return DSERR_INVALIDPARAM;
    // A range past the end continues at the start. With 1000 bytes, offset 900 and length 300, the
    // first part has 100 bytes and the second has 200 from offset 0. A caller that passed no place
    // for the second part is refused instead of getting a shortened range.
    DWORD first = std::min(bytes, m_bytes - offset);
    if (first < bytes && (!part2 || !bytes2)) return DSERR_INVALIDPARAM;
    *part1 = m_app.data() + offset;
    *bytes1 = first;
    if (part2) *part2 = first < bytes ? m_app.data() : nullptr;
    if (bytes2) *bytes2 = bytes - first;
    return DS_OK;
  }
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
    if (reserved != 0 || priority != 0 || (flags & ~DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
    if (m_core->m_level == 0) return DSERR_PRIOLEVELNEEDED;
    HRESULT hr = m_core->EnsureAttached();  // before the buffer's lock: the mixer takes them the other way
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The position is left alone, so Play after Stop resumes where the cursor stood, and Play on a
    // playing buffer changes just the looping.
    m_playing = true;
    m_voice.looping = flags & DSBPLAY_LOOPING;
    return DS_OK;
  }
  HRESULT SetFormat(LPCWAVEFORMATEX) override { return DSERR_INVALIDCALL; }  // the primary buffer's only
  HRESULT SetVolume(LONG volume) override {
    if (!(m_flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_volume = volume;
    // Both gains come from volume and pan together, so each setter passes the stored value of the
    // other. The lock keeps the mixer from reading one new and one old gain.
    PanVolumeGains(m_volume, m_pan, &m_voice.gainLeft, &m_voice.gainRight);
    return DS_OK;
  }
  HRESULT SetPan(LONG pan) override {
    if (!(m_flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pan = pan;
    PanVolumeGains(m_volume, m_pan, &m_voice.gainLeft, &m_voice.gainRight);
    return DS_OK;
  }
  HRESULT SetFrequency(DWORD frequency) override {
    if (!(m_flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
      return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Zero is DSBFREQUENCY_ORIGINAL and brings back the rate the buffer was created with.
    m_frequency = frequency ? frequency : (DWORD)m_format.rate;
    m_stepRate = 0;  // the mixer works out the new step
    return DS_OK;
  }
  HRESULT Stop() override {
    std::vector<HANDLE> signals;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_playing) return DS_OK;
      m_playing = false;
      // Copied under the lock and set after it is released, so a thread woken by an event does not
      // run into a lock still held here. A buffer that was already stopped signals nothing.
      signals = m_stopEvents;
    }
    for (HANDLE e : signals) SetEvent(e);
    return DS_OK;
  }
  HRESULT Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2) override {
    // Checks that a range lies in the application's copy. The length is compared with the bytes
    // left after the pointer, since adding it to the pointer could run past the end or overflow.
    auto inside = [this](LPVOID p, DWORD n) {
      const BYTE* b = static_cast<const BYTE*>(p);
      return b >= m_app.data() && b <= m_app.data() + m_bytes && n <= (DWORD)(m_app.data() + m_bytes - b);
    };
    if (!part1 || !inside(part1, bytes1) || (part2 && !inside(part2, bytes2))) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t at1 = static_cast<const BYTE*>(part1) - m_app.data();
    // Copies just the bytes the caller names, so a caller that wrote less than it locked can pass
    // the smaller count. Holding the lock keeps the mixer from reading a half-copied range.
    memcpy(m_mix.data() + at1, m_app.data() + at1, bytes1);
    if (part2) {
      size_t at2 = static_cast<const BYTE*>(part2) - m_app.data();
      memcpy(m_mix.data() + at2, m_app.data() + at2, bytes2);
    }
    return DS_OK;
  }
  HRESULT Restore() override { return DS_OK; }  // the memory of a software buffer is never lost

  // IDirectSoundNotify
  HRESULT SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) override {
    // A count of 0 is valid and clears both lists.
    if ((count > 0 && !positions) || count > DSBNOTIFICATIONS_MAX) return DSERR_INVALIDPARAM;
    std::vector<DSBPOSITIONNOTIFY> at;
    std::vector<HANDLE> stop;
    for (DWORD i = 0; i < count; ++i) {
      const DSBPOSITIONNOTIFY& p = positions[i];
      // The reference is taken only to test the handle and is dropped at once. The lists keep
      // plain handles, so the caller must keep the events open while they are set here.
      PfKernelObject* o = PfRefHandle(p.hEventNotify);
      if (!o) return DSERR_INVALIDPARAM;
      o->Release();
      if (p.dwOffset == DSBPN_OFFSETSTOP)
        stop.push_back(p.hEventNotify);
      else if (p.dwOffset < m_bytes)
        at.push_back(p);
      else
        return DSERR_INVALIDPARAM;
    }
    // Positions with the same offset keep the caller's order. Both lists are built in locals, so
    // an invalid entry leaves the old ones in force.
    std::stable_sort(at.begin(), at.end(),
                     [](const DSBPOSITIONNOTIFY& a, const DSBPOSITIONNOTIFY& b) { return a.dwOffset < b.dwOffset; });
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tested under the same lock that guards the swap, so a Play cannot slip in between.
    if (m_playing) return DSERR_INVALIDCALL;
    m_positions = std::move(at);
    m_stopEvents = std::move(stop);
    return DS_OK;
  }

  // Mixes the buffer into the device's block, on the mixing thread, and
  // collects the events whose positions the play cursor reached.
  void MixInto(float* out, int frames, int rate, std::vector<HANDLE>* signals) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_playing) return;
    // The step depends on the device rate, which is known only here. It is worked out again after
    // SetFrequency, which sets m_stepRate to 0, and when the device runs at another rate.
    if (m_stepRate != rate) {
      m_voice.step = StepFor(m_frequency, rate);
      m_stepRate = rate;
    }
    const uint64_t block = (uint64_t)m_format.BlockAlign();
    const uint64_t before = m_voice.pos;
    // Fewer frames than asked for means that the voice ran out, which the code below treats as the
    // end of the play.
    int produced = MixVoice(m_voice, out, frames);
    bool ended = produced < frames;
    // Worked out from the old position, without wrapping, so a looping buffer that passed its end
    // still gives an end point above the start point.
    uint64_t after = ended ? (uint64_t)m_voice.frames << 32 : before + (uint64_t)produced * m_voice.step;
    uint64_t c0 = (before >> 32) * block, c1 = (after >> 32) * block;
    for (const DSBPOSITIONNOTIFY& p : m_positions) {
      // Finds the first time the cursor meets the offset after c0, counting on through the loops.
      // With 1000 bytes, c0 = 900 and c1 = 1100, offset 48 is met at 1048 and signals. Offset 900
      // is met next at 1900 and does not, so a position where the last block ended is not
      // signalled twice.
      uint64_t first = p.dwOffset > c0 ? p.dwOffset : p.dwOffset + ((c0 - p.dwOffset) / m_bytes + 1) * m_bytes;
      if (first <= c1) signals->push_back(p.hEventNotify);
    }
    if (ended) {
      // A play that does not loop stops at the end, ready to play again
      // from the start.
      m_playing = false;
      m_voice.pos = 0;
      // Reaching the end counts as a stop, so it sets the same events as Stop.
      signals->insert(signals->end(), m_stopEvents.begin(), m_stopEvents.end());
    }
  }
  bool Playing() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_playing;
  }

 private:
  const std::shared_ptr<SoundCore> m_core;
  const DWORD m_flags;
  const PcmFormat m_format;
  // A whole number of frames, and the length of both copies.
  const DWORD m_bytes;
  std::atomic<ULONG> m_refs{1};
  // Lock hands out pointers into this, so it must not be resized. The application writes to it
  // without m_mutex.
  std::vector<BYTE> m_app;

  std::mutex m_mutex;  // everything below
  std::vector<BYTE> m_mix;
  VoiceMix m_voice;
  int m_stepRate = 0;  // the device rate m_voice.step was worked out for
  bool m_playing = false;
  DWORD m_frequency;
  LONG m_volume = 0;
  LONG m_pan = 0;
  std::vector<DSBPOSITIONNOTIFY> m_positions;  // by offset
  std::vector<HANDLE> m_stopEvents;
};

// Takes the list's lock and then each buffer's, the same order as Mix. Defined here because it
// needs the complete SoundBuffer.
bool SoundCore::AnyPlaying() {
  std::lock_guard<std::mutex> lock(m_listMutex);
  for (SoundBuffer* b : m_buffers)
    if (b->Playing()) return true;
  return false;
}

void SoundCore::Mix(float* out, int frames, int rate) {
  std::lock_guard<std::mutex> lock(m_listMutex);
  m_signals.clear();
  for (SoundBuffer* b : m_buffers) b->MixInto(out, frames, rate, &m_signals);
  // The events are set after each buffer's own lock is released, but still under the list's lock,
  // which also guards m_signals.
  for (HANDLE e : m_signals) SetEvent(e);
}

// The primary buffer stands for the device's output: its format is the
// format the device starts in, and playing it keeps the device running.
class PrimaryBuffer final : public IDirectSoundBuffer {
 public:
  explicit PrimaryBuffer(std::shared_ptr<SoundCore> core) : m_core(std::move(core)) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown || iid == IID_IDirectSoundBuffer)) return E_NOINTERFACE;
    *object = static_cast<IDirectSoundBuffer*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    ULONG n;
    {
      // Under the device object's lock, so that a new request for the
      // primary buffer never takes one that is going away.
      std::lock_guard<std::mutex> lock(m_core->m_primaryMutex);
      n = --m_refs;
      if (n == 0) m_core->m_primary = nullptr;
    }
    // Must come after the lock is released: deleting this drops a reference to the core, which may
    // be the last, and the mutex lives in the core.
    if (n == 0) delete this;
    return n;
  }

  HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) override {
    WAVEFORMATEX f = m_core->PrimaryFormat();
    DWORD frames = f.nSamplesPerSec / 10;  // the primary buffer holds a tenth of a second
    // There is no real memory behind the cursor; it is derived from the engine's frame count. At
    // 22050 Hz the buffer has 2205 frames, so after 5000 mixed frames it stands at frame 590,
    // which is byte 1180 in 8-bit stereo.
    DWORD p = (DWORD)(m_core->m_engine->FramesMixed() % frames) * f.nBlockAlign;
    if (play) *play = p;
    if (write) *write = (p + (DWORD)kMixBlock * f.nBlockAlign) % (frames * f.nBlockAlign);
    return DS_OK;
  }
  HRESULT GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) override {
    if (!format) {
      if (!written) return DSERR_INVALIDPARAM;
      *written = sizeof(WAVEFORMATEX);
      return DS_OK;
    }
    if (size < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
    *format = m_core->PrimaryFormat();
    if (written) *written = sizeof(WAVEFORMATEX);
    return DS_OK;
  }
  HRESULT GetVolume(LPLONG) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT GetPan(LPLONG) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT GetFrequency(LPDWORD) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT GetStatus(LPDWORD status) override {
    // Reports playing also when a secondary buffer plays, even if Play was not called on the
    // primary buffer.
    if (!status) return DSERR_INVALIDPARAM;
    *status = m_core->m_primaryPlaying || m_core->AnyPlaying() ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
    return DS_OK;
  }
  // Writing to the primary buffer needs DSSCL_WRITEPRIMARY, which the mixer
  // does not give.
  HRESULT Lock(DWORD, DWORD, LPVOID*, LPDWORD, LPVOID*, LPDWORD, DWORD) override { return DSERR_PRIOLEVELNEEDED; }
  HRESULT Unlock(LPVOID, DWORD, LPVOID, DWORD) override { return DSERR_PRIOLEVELNEEDED; }
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
    // The looping flag is required here, while a secondary buffer may go without it.
    if (reserved != 0 || priority != 0 || flags != DSBPLAY_LOOPING) return DSERR_INVALIDPARAM;
    if (m_core->m_level == 0) return DSERR_PRIOLEVELNEEDED;
    HRESULT hr = m_core->EnsureAttached();
    if (SUCCEEDED(hr)) m_core->m_primaryPlaying = true;
    return hr;
  }
  // Takes effect when the device next starts; while it runs, the mixer
  // converts to the format it runs in.
  HRESULT SetFormat(LPCWAVEFORMATEX format) override {
    if (!format) return DSERR_INVALIDPARAM;
    if (m_core->m_level < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
    if (!ValidWaveFormat(format)) return DSERR_BADFORMAT;
    WAVEFORMATEX f = *format;
    // Only the fixed part of the structure is stored, so the size of extra data must read as zero.
    f.cbSize = 0;
    m_core->SetPrimaryFormat(f);
    return DS_OK;
  }
  HRESULT SetVolume(LONG) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT SetFrequency(DWORD) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT Stop() override {
    // Clears just the flag. The core stays attached, so the device keeps running and secondary
    // buffers play on.
    m_core->m_primaryPlaying = false;
    return DS_OK;
  }
  HRESULT Restore() override { return DS_OK; }

  // Public because CreateSoundBuffer raises it directly, under m_primaryMutex.
  std::atomic<ULONG> m_refs{1};

 private:
  const std::shared_ptr<SoundCore> m_core;
};

// Flags outside this set are invalid parameters. Being listed does not mean being supported:
// CreateSoundBuffer refuses several of these with errors of their own.
const DWORD kKnownFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_STATIC | DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE |
                          DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
                          DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLFX | DSBCAPS_STICKYFOCUS | DSBCAPS_GLOBALFOCUS |
                          DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_MUTE3DATMAXDISTANCE | DSBCAPS_LOCDEFER;

class SoundDevice final : public IDirectSound {
 public:
  explicit SoundDevice(std::shared_ptr<OutputEngine> engine) : m_core(std::make_shared<SoundCore>(std::move(engine))) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown || iid == IID_IDirectSound)) return E_NOINTERFACE;
    *object = static_cast<IDirectSound*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    ULONG n = --m_refs;
    if (n == 0) delete this;
    return n;
  }

  HRESULT SetCooperativeLevel(HWND hwnd, DWORD level) override {
    if (!hwnd || !IsWindow(hwnd)) return DSERR_INVALIDPARAM;
    // Tested before the range check so that this level gets its own error code.
    if (level == DSSCL_WRITEPRIMARY) return DSERR_UNSUPPORTED;  // the mixer owns the output
    if (level < DSSCL_NORMAL || level > DSSCL_EXCLUSIVE) return DSERR_INVALIDPARAM;
    m_core->m_level = level;
    return DS_OK;
  }

  HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, IDirectSoundBuffer** buffer, LPUNKNOWN outer) override {
    if (!buffer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    // Both the current structure and the shorter older one are accepted, so only fields that both
    // have may be read below.
    if (!desc || (desc->dwSize != sizeof(DSBUFFERDESC) && desc->dwSize != sizeof(DSBUFFERDESC1)))
      return DSERR_INVALIDPARAM;
    DWORD flags = desc->dwFlags;
    if ((flags & ~kKnownFlags) || ((flags & DSBCAPS_LOCHARDWARE) && (flags & DSBCAPS_LOCSOFTWARE)))
      return DSERR_INVALIDPARAM;
    if (flags & (DSBCAPS_CTRL3D | DSBCAPS_CTRLFX)) return DSERR_CONTROLUNAVAIL;
    if (flags & (DSBCAPS_LOCHARDWARE | DSBCAPS_LOCDEFER | DSBCAPS_MUTE3DATMAXDISTANCE)) return DSERR_UNSUPPORTED;
    try {
      if (flags & DSBCAPS_PRIMARYBUFFER) {
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
        if (flags & (DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPOSITIONNOTIFY)) return DSERR_INVALIDPARAM;
        if (flags & (DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        // Pairs with PrimaryBuffer::Release, which drops the count and clears the pointer under
        // the same lock. A second request shares the existing object; a new one starts with one
        // reference, the caller's.
        std::lock_guard<std::mutex> lock(m_core->m_primaryMutex);
        if (m_core->m_primary) {
          ++m_core->m_primary->m_refs;
        } else {
          m_core->m_primary = new PrimaryBuffer(m_core);
        }
        *buffer = m_core->m_primary;
        return DS_OK;
      }
      const WAVEFORMATEX* f = desc->lpwfxFormat;
      if (!f) return DSERR_INVALIDPARAM;
      if (!ValidWaveFormat(f)) return DSERR_BADFORMAT;
      if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
          desc->dwBufferBytes % f->nBlockAlign != 0)
        return DSERR_INVALIDPARAM;
      *buffer = new SoundBuffer(m_core, flags, ToPcm(*f), desc->dwBufferBytes);
      return DS_OK;
    } catch (const std::bad_alloc&) {
      // A failed allocation of the object or its two memory copies becomes an error code, since
      // exceptions must not cross a COM interface. The caller's pointer is still null.
      return DSERR_OUTOFMEMORY;
    }
  }

 private:
  std::atomic<ULONG> m_refs{1};
  const std::shared_ptr<SoundCore> m_core;
};

}  // namespace
}  // namespace pfmedia

using namespace pfmedia;

HRESULT DirectSoundEnumerate(LPDSENUMCALLBACK callback, LPVOID context) {
  if (!callback) return DSERR_INVALIDPARAM;
  std::vector<WaveOutDescription> devices = WaveOutDescriptions();
  if (devices.empty()) return DS_OK;
  // The null GUID stands for the default device, which DirectSoundCreate maps to index 0. The list
  // is a copy, so the callback runs without the registry's lock and may create a device.
  if (!callback(nullptr, "Primary Sound Driver", "", context)) return DS_OK;
  for (const WaveOutDescription& d : devices) {
    GUID guid;
    memcpy(&guid, d.guid, sizeof guid);
    if (!callback(&guid, d.name.c_str(), d.module.c_str(), context)) break;
  }
  return DS_OK;
}

HRESULT DirectSoundCreate(LPCGUID guid, LPDIRECTSOUND* device, LPUNKNOWN outer) {
  if (!device) return DSERR_INVALIDPARAM;
  *device = nullptr;
  if (outer) return DSERR_NOAGGREGATION;
  int index = 0;
  if (guid) {
    BYTE bytes[16];
    memcpy(bytes, guid, sizeof bytes);
    index = WaveOutByGuid(bytes);
    if (index < 0) return DSERR_NODRIVER;
  }
  std::shared_ptr<OutputEngine> engine = WaveOutEngine((UINT)index);
  if (!engine) return DSERR_NODRIVER;
  try {
    *device = new SoundDevice(std::move(engine));
  } catch (const std::bad_alloc&) {
    return DSERR_OUTOFMEMORY;
  }
  return DS_OK;
}
