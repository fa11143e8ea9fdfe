// The software synthesizer output device: FluidSynth (in the sound module)
// with a General MIDI sound font. It is created when the device is opened and
// destroyed when it is closed.
//
// The synthesizer is a source of audio that a sink pulls from. Two sinks
// exist: wave output device 0 of the layer, which mixes the synthesizer into
// its own playback (on the sound card, or in real time into silence on a
// machine without one), and, with the test devices, a silent sink that
// renders in real time on its own thread and throws the audio away (so that
// notes start, sound and end on time).

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <thread>

#include "internal.h"
#include "media_thread.h"
#include "platform/debug.h"
#include "sound_module.h"
#include "wave_internal.h"

namespace pfmedia {
namespace {

const char* const kSoundFonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};
const int kSampleRate = 44100;

class SoftSynth;

// Renders the synthesizer in real time and discards the audio, keeping the
// loudest sample for tests.
class SilentSink {
 public:
  explicit SilentSink(SoftSynth& synth);
  ~SilentSink();
  float Peak() const { return m_peak.load(); }

 private:
  void Run();
  SoftSynth& m_synth;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_stop = false;
  std::atomic<float> m_peak{0};
  std::thread m_thread;
};

class SoftSynth {
 public:
  static std::unique_ptr<SoftSynth> Create(bool silentOnly, MMRESULT* result);
  ~SoftSynth();
  void Send(const BYTE* data, size_t size);
  // Renders frames of stereo audio into two float arrays.
  void Render(float* left, float* right, int frames) { m_synth->Render(left, right, frames); }
  float Peak() const { return m_silent ? m_silent->Peak() : m_outputPeak.load(); }
  // Renders for the wave output, keeping the loudest sample.
  void RenderToOutput(float* left, float* right, int frames) {
    Render(left, right, frames);
    float peak = m_outputPeak.load(std::memory_order_relaxed);
    for (int i = 0; i < frames; ++i) peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
    m_outputPeak.store(std::min(peak, 1.0f), std::memory_order_relaxed);
  }

 private:
  std::unique_ptr<ModuleSynth> m_synth;
  std::unique_ptr<RenderClient> m_output;  // wave output 0, when the synthesizer plays there
  std::atomic<float> m_outputPeak{0};
  std::unique_ptr<SilentSink> m_silent;
};

SilentSink::SilentSink(SoftSynth& synth) : m_synth(synth) {
  m_thread = PfStartMediaThread("pf-synth", [this] { Run(); });
}

SilentSink::~SilentSink() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_cv.notify_all();
  m_thread.join();
}

void SilentSink::Run() {
  const int kBlock = 64;  // FluidSynth's own block size: events land within 1.5 ms
  float left[kBlock], right[kBlock];
  int64_t start = NowNs();
  int64_t rendered = 0;
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stop) {
    lock.unlock();
    int64_t due = (NowNs() - start) * kSampleRate / 1000000000;
    if (due - rendered > kSampleRate) rendered = due - kSampleRate;  // never more than a second behind
    float peak = m_peak.load();
    while (rendered < due) {
      m_synth.Render(left, right, kBlock);
      for (int i = 0; i < kBlock; ++i) peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
      rendered += kBlock;
    }
    m_peak.store(std::min(peak, 1.0f));
    lock.lock();
    m_cv.wait_for(lock, std::chrono::milliseconds(2), [this] { return m_stop; });
  }
}

std::unique_ptr<SoftSynth> SoftSynth::Create(bool silentOnly, MMRESULT* result) {
  SoundModule* module = LoadSoundModule();
  if (!module) {
    *result = MMSYSERR_NODRIVER;
    return nullptr;
  }
  InstallAlsaQuietHandler();
  std::unique_ptr<SoftSynth> s(new SoftSynth);
  s->m_synth = module->CreateSynth(kSampleRate,
                                   std::vector<std::string>(std::begin(kSoundFonts), std::end(kSoundFonts)), result);
  if (!s->m_synth) return nullptr;
  // Outside the test devices the synthesizer plays through wave output 0
  // (the sound card, or the silent output), mixed with the layer's wave
  // playback.
  if (!silentOnly) {
    SoftSynth* raw = s.get();
    MMRESULT waveResult = MMSYSERR_NOERROR;
    s->m_output = AttachRenderer(
        0, kSampleRate, [raw](float* left, float* right, int frames) { raw->RenderToOutput(left, right, frames); },
        &waveResult);
    if (!s->m_output) PfTrace("MIDI: the synthesizer cannot use wave output 0 (%u); it plays silently\n", waveResult);
  }
  if (!s->m_output) s->m_silent = std::make_unique<SilentSink>(*s);
  *result = MMSYSERR_NOERROR;
  return s;
}

SoftSynth::~SoftSynth() {
  m_output.reset();  // no rendering after this
  m_silent.reset();
}

void SoftSynth::Send(const BYTE* data, size_t size) { m_synth->Send(data, size); }

std::mutex g_synthMutex;
SoftSynth* g_openSynth = nullptr;

class SynthPort : public OutPort {
 public:
  SynthPort(std::unique_ptr<SoftSynth> synth, std::function<void()> onClose)
      : m_synth(std::move(synth)), m_onClose(std::move(onClose)) {
    std::lock_guard<std::mutex> lock(g_synthMutex);
    g_openSynth = m_synth.get();
  }
  ~SynthPort() override {
    {
      std::lock_guard<std::mutex> lock(g_synthMutex);
      g_openSynth = nullptr;
    }
    m_synth.reset();
    m_onClose();
  }
  MMRESULT Send(const BYTE* data, size_t size, int64_t) override {
    m_synth->Send(data, size);
    return MMSYSERR_NOERROR;
  }

 private:
  std::unique_ptr<SoftSynth> m_synth;
  std::function<void()> m_onClose;
};

}  // namespace

std::unique_ptr<OutPort> OpenSynthPort(bool silentOnly, std::function<void()> onClose, MMRESULT* result) {
  std::unique_ptr<SoftSynth> synth = SoftSynth::Create(silentOnly, result);
  if (!synth) return nullptr;
  return std::make_unique<SynthPort>(std::move(synth), std::move(onClose));
}

float SynthPeak() {
  std::lock_guard<std::mutex> lock(g_synthMutex);
  return g_openSynth ? g_openSynth->Peak() : 0.0f;
}

}  // namespace pfmedia
