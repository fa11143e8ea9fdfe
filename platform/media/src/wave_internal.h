// Internal parts of the wave devices: formats and sample conversion, the
// software mixer, WAV files, the output device that mixes its sources, input
// ports, and the handles of open wave devices.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal.h"
#include "platform/wave.h"

namespace pfmedia {

// ---------------------------------------------------------------------------
// Formats and samples.

struct PcmFormat {
  int rate = 0;
  int channels = 0;
  int bits = 0;
  int BlockAlign() const { return channels * bits / 8; }
  bool operator==(const PcmFormat&) const = default;
};

const int kMinRate = 100;
const int kMaxRate = 200000;

// A format this layer plays and records: PCM, 1 or 2 channels of 8 or 16
// bits, kMinRate to kMaxRate, with its block alignment and byte rate.
bool ValidWaveFormat(const WAVEFORMATEX* format);
PcmFormat ToPcm(const WAVEFORMATEX& format);
WAVEFORMATEX ToWaveFormat(const PcmFormat& format);

// One frame of PCM as stereo floats in -1..1 (mono goes to both channels).
void DecodeFrame(const BYTE* data, const PcmFormat& format, float* lr);
// Frames of stereo floats to PCM, rounded and saturated (mono takes the mean).
void EncodeFrames(const float* stereo, int frames, const PcmFormat& format, BYTE* out);

// Channel gains for a volume and a pan in hundredths of a decibel; the
// minimum (-10000) is silence.
void PanVolumeGains(LONG volume, LONG pan, float* left, float* right);

// ---------------------------------------------------------------------------
// Rate conversion of a stream that is pulled a frame at a time (wave output
// buffers, recorded files, the synthesizer), by linear interpolation. At equal
// rates every frame passes unchanged and none is read ahead.
class RateConverter {
 public:
  void Reset(int fromRate, int toRate);
  // Writes (or adds) up to `frames` stereo frames into out, pulling source
  // frames through pull(float* lr), which returns false when it has none now.
  // Returns the frames written; fewer when the source ran dry.
  template <class Pull>
  int Run(float* out, int frames, bool add, Pull&& pull);

 private:
  uint64_t m_step = uint64_t(1) << 32;  // source frames per output frame, 32.32
  uint32_t m_frac = 0;
  uint64_t m_skip = 0;  // source frames to drop before the next output
  float m_s0[2] = {0, 0}, m_s1[2] = {0, 0};
  bool m_have0 = false, m_have1 = false;
};

template <class Pull>
int RateConverter::Run(float* out, int frames, bool add, Pull&& pull) {
  int k = 0;
  while (k < frames) {
    while (m_skip > 0) {
      if (m_have1) {
        m_s0[0] = m_s1[0];
        m_s0[1] = m_s1[1];
        m_have1 = false;
      } else if (m_have0) {
        m_have0 = false;
      } else {
        float dropped[2];
        if (!pull(dropped)) return k;
      }
      --m_skip;
    }
    if (!m_have0) {
      if (!pull(m_s0)) return k;
      m_have0 = true;
    }
    float l = m_s0[0], r = m_s0[1];
    if (m_frac != 0) {
      if (!m_have1) m_have1 = pull(m_s1);
      if (m_have1) {
        float f = (float)m_frac * (1.0f / 4294967296.0f);
        l += (m_s1[0] - l) * f;
        r += (m_s1[1] - r) * f;
      }
    }
    if (add) {
      out[2 * k] += l;
      out[2 * k + 1] += r;
    } else {
      out[2 * k] = l;
      out[2 * k + 1] = r;
    }
    ++k;
    uint64_t next = (uint64_t)m_frac + m_step;
    m_frac = (uint32_t)next;
    m_skip += next >> 32;
  }
  return k;
}

// ---------------------------------------------------------------------------
// The mixer's voice: one sound buffer in the memory the mixer reads.

struct VoiceMix {
  const BYTE* data = nullptr;
  uint32_t frames = 0;  // whole frames in data (at least 1)
  int channels = 2;
  int bits = 16;
  uint64_t pos = 0;   // play position in frames, 32.32
  uint64_t step = 0;  // frames per output frame, 32.32
  float gainLeft = 1, gainRight = 1;
  bool looping = false;
};

uint64_t StepFor(uint32_t frequency, int outputRate);
// Adds up to `frames` output frames of the voice into out (stereo floats).
// Returns the frames it produced: fewer than asked only when a voice that
// does not loop reached its end (pos is then the end of the buffer).
int MixVoice(VoiceMix& voice, float* out, int frames);

// ---------------------------------------------------------------------------
// WAV files (PCM only).

class WavWriter {
 public:
  ~WavWriter() { Close(); }
  bool Open(const std::string& path, const PcmFormat& format);
  void Write(const BYTE* data, size_t bytes);
  // Completes the sizes in the header and closes the file.
  bool Close();

 private:
  FILE* m_file = nullptr;
  uint32_t m_dataBytes = 0;
  bool m_failed = false;
};

class WavReader {
 public:
  ~WavReader();
  // Fails with a reason for a file that is missing, not RIFF WAVE, not PCM
  // this layer plays, or without data.
  bool Open(const std::string& path, std::string* error);
  const PcmFormat& Format() const { return m_format; }
  // Reads up to `frames` whole frames; fewer at the end of the data.
  size_t Read(BYTE* out, size_t frames);

 private:
  FILE* m_file = nullptr;
  PcmFormat m_format;
  uint64_t m_dataLeft = 0;
};

// ---------------------------------------------------------------------------
// Output devices. Each device mixes its sources (open output handles, sound
// buffer devices, the synthesizer) into one stream of stereo floats at its
// rate, from the first source attached to the last detached.

class OutputSource {
 public:
  virtual ~OutputSource() = default;
  // Adds `frames` frames at `rate` into out (stereo floats), on the device's
  // mixing thread.
  virtual void Mix(float* out, int frames, int rate) = 0;
};

class OutputBackend {
 public:
  virtual ~OutputBackend() = default;  // stops the device; no Render after it
  virtual bool Start() = 0;
};

// What an output device is, fixed when its list entry is made.
struct OutputConfig {
  enum Kind { kFile, kSilent, kCard } kind = kSilent;
  std::string name;  // the card's name, found again when it is opened
  std::string path;  // of the file device
  double speed = 1;  // of the file device
};

class OutputEngine {
 public:
  OutputEngine(UINT device, OutputConfig config) : m_device(device), m_config(std::move(config)) {}
  ~OutputEngine();
  // Adds a source. The first one starts the device in `wanted` (a sound
  // card may choose another rate); the format stays until the device stops.
  MMRESULT Attach(OutputSource* source, const PcmFormat& wanted);
  // Removes a source; its Mix is never called after this returns.
  void Detach(OutputSource* source);
  // The mixing rate and the frames mixed since the device started (0 while
  // stopped).
  int Rate();
  int64_t FramesMixed();
  bool Running();
  // Called by the backend: mixes `frames` frames into out (stereo floats).
  void Render(float* out, int frames);

  const UINT m_device;
  const OutputConfig m_config;

 private:
  std::mutex m_mutex;     // sources, backend and format (attach and detach)
  std::mutex m_mixMutex;  // held while mixing
  std::vector<OutputSource*> m_sources;
  std::unique_ptr<OutputBackend> m_backend;
  std::atomic<int> m_rate{0};
  std::atomic<int64_t> m_frames{0};
};

const int kMixBlock = 256;  // frames mixed at a time

UINT WaveOutCount();
bool GetWaveOutCaps(UINT device, WAVEOUTCAPS* caps);
std::shared_ptr<OutputEngine> WaveOutEngine(UINT device);

struct WaveOutDescription {
  std::string name;
  std::string module;
  BYTE guid[16];
};
std::vector<WaveOutDescription> WaveOutDescriptions();
// The device of a GUID from the enumeration, or -1.
int WaveOutByGuid(const BYTE guid[16]);

// A source rendered on demand at its own rate (the software synthesizer),
// played on a wave output device until the client is destroyed.
using RenderFunction = std::function<void(float* left, float* right, int frames)>;
class RenderClient {
 public:
  virtual ~RenderClient() = default;
};
std::unique_ptr<RenderClient> AttachRenderer(UINT device, int rate, RenderFunction render, MMRESULT* result);

// ---------------------------------------------------------------------------
// Input devices.

class InputSink {
 public:
  virtual ~InputSink() = default;
  // Recorded bytes in the format the port was opened with (whole frames).
  virtual void Deliver(const BYTE* data, size_t bytes) = 0;
};

class InputPort {
 public:
  virtual ~InputPort() = default;  // no Deliver after it
  // While running, the port delivers what it records; SetRunning(false)
  // returns after any delivery under way has finished.
  virtual void SetRunning(bool running) = 0;
};

UINT WaveInCount();
bool GetWaveInCaps(UINT device, WAVEINCAPS* caps);
MMRESULT OpenInputPort(UINT device, const PcmFormat& format, InputSink* sink, std::unique_ptr<InputPort>* port);

// ---------------------------------------------------------------------------
// Handles of open wave devices, in a table of their own (values never clash
// with the MIDI handles: theirs are multiples of 16, these are not).

class WaveObject {
 public:
  enum Kind { kWaveOut, kWaveIn };
  explicit WaveObject(Kind kind) : m_kind(kind) {}
  virtual ~WaveObject() = default;
  const Kind m_kind;
};

uintptr_t AddWaveHandle(std::shared_ptr<WaveObject> object);
std::shared_ptr<WaveObject> FindWaveHandle(uintptr_t id, WaveObject::Kind kind);
std::shared_ptr<WaveObject> TakeWaveHandle(uintptr_t id, WaveObject::Kind kind);

// Delivers a handle's messages to its owner, in order, on a thread of its own.
class NoticeThread {
 public:
  ~NoticeThread();
  // The thread keeps `owner` (the handle it serves) alive until it ends.
  void Start(const Notifier& notifier, UINT openMessage, std::shared_ptr<void> owner);
  void Post(UINT message, DWORD_PTR param1, DWORD_PTR param2);
  // Posts the closing message and ends the thread once it is delivered
  // (called from the owner's own callback, the thread ends when that returns).
  void Finish(UINT closeMessage);

 private:
  void Run();
  Notifier m_notifier;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Notice> m_queue;
  bool m_closing = false;
  std::thread m_thread;
};

// Header preparation shared by output and input.
MMRESULT PrepareWaveHeader(WAVEHDR* header, UINT size);
MMRESULT UnprepareWaveHeader(WAVEHDR* header, UINT size);

// Error texts shared by output and input.
MMRESULT WaveErrorText(MMRESULT error, LPSTR text, UINT size);

// Counts open input ports, so that the lists are not rebuilt under them.
void CountInputPort(int delta);

}  // namespace pfmedia
