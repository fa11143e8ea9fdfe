// The wave device lists and what stands behind them: the sound card through
// RtAudio (ALSA, in the sound module), a silent output that consumes audio at
// the real rate, and the file devices chosen by a setting (an output that
// writes a WAV file, an input that records from one). Also the output mixing,
// the handle table and the delivery of device messages.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "media_thread.h"
#include "platform/debug.h"
#include "platform/midi.h"
#include "platform/sync.h"
#include "platform/wave_testing.h"
#include "sound_module.h"
#include "wave_internal.h"

namespace pfmedia {
namespace {

// Builds the wave device lists on first use and runs what stands behind them. Each output entry
// owns an OutputEngine, which creates its backend when the first source attaches; the backend's
// thread or callback then pulls blocks through Render, which lets the attached sources mix in
// turn, and the backend goes when the last source detaches. Input ports work the other way,
// pushing encoded blocks into a sink. An engine's m_mutex is taken before its m_mixMutex, and a
// backend is stopped without holding m_mixMutex, because its thread may be waiting for it.
static_assert(kCardBlock == (unsigned)kMixBlock, "a card stream hands the mixer whole blocks");

// ---------------------------------------------------------------------------
// The lists.

struct OutDevice {
  std::string name;  // capability name, at most 31 bytes
  std::string description;
  std::string module;
  BYTE guid[16];
  // Shared with whoever asked for the engine, so it outlives a rebuild of the list.
  std::shared_ptr<OutputEngine> engine;
};

// A file device uses path; a card device uses fullName.
struct InDevice {
  enum Kind { kFile, kCard } kind;
  std::string name;
  std::string fullName;  // the card's name, found again when it is opened
  std::string path;
};

struct WaveRegistry {
  std::mutex mutex;
  bool built = false;
  double speed = 1;
  std::vector<OutDevice> outs;
  std::vector<InDevice> ins;
  // Raised and lowered by the input ports themselves; PfWaveTestReset refuses to rebuild while it
  // is above 0.
  int openInputs = 0;
};

WaveRegistry& WaveReg() {
  static WaveRegistry* r = new WaveRegistry;  // never destroyed: devices may stop during exit
  return *r;
}

std::string WaveCapName(const std::string& name) {
  if (name.size() < MAXPNAMELEN) return name;
  // Cuts to 31 bytes without splitting a UTF-8 character, by stepping back while the first dropped
  // byte is a continuation byte. If a two-byte character fills bytes 30 and 31, n goes from 31 to
  // 30 and the name keeps 30 bytes.
  size_t n = MAXPNAMELEN - 1;
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

// A GUID that stays the same for the same device from run to run.
void MakeGuid(const std::string& key, BYTE out[16]) {
  // Two hashes with different starts run over the same key and fill eight bytes each. Changing a
  // constant or the form of the key changes the GUIDs, and ones a program has saved would no
  // longer match.
  uint64_t h1 = 1469598103934665603ull, h2 = 1099511628211ull * 31;
  for (unsigned char c : key) {
    h1 = (h1 ^ c) * 1099511628211ull;
    h2 = (h2 ^ c) * 1099511628211ull + 0x9E37;
  }
  memcpy(out, &h1, 8);
  memcpy(out + 8, &h2, 8);
  out[6] = (BYTE)((out[6] & 0x0F) | 0x50);  // a name-based GUID
  out[8] = (BYTE)((out[8] & 0x3F) | 0x80);
}

std::vector<ModuleCard> ListCards() {
  SoundModule* module = LoadSoundModule();
  // Without the sound module there are no cards, and the list falls back to the silent output.
  return module ? module->Cards() : std::vector<ModuleCard>();
}

// The caller holds r.mutex. Everything is worked out afresh, including the environment settings,
// so a rebuild picks up changed ones.
void BuildLocked(WaveRegistry& r) {
  InstallAlsaQuietHandler();
  auto env = [](const char* name) -> std::string {
    const char* v = getenv(name);
    // A std::string must not be made from a null pointer, so an unset variable becomes an empty
    // string.
    return v ? v : "";
  };
  std::string test = env("PF_MEDIA_TEST_DEVICES");
  bool testDevices = !test.empty() && test != "0";
  std::string outFile = env("PF_MEDIA_WAVE_OUT_FILE");
  std::string inFile = env("PF_MEDIA_WAVE_IN_FILE");
  double speed = atof(env("PF_MEDIA_WAVE_FILE_SPEED").c_str());
  // Text that is no number reads as 0. Values below 1 and non-finite ones become 1, and large ones
  // are capped: "0.5" gives 1 and "250" gives 100.
  r.speed = std::isfinite(speed) && speed >= 1 ? std::min(speed, 100.0) : 1.0;

  r.outs.clear();
  r.ins.clear();
  std::vector<std::pair<OutDevice, OutputConfig>> outs;
  auto addOut = [&](const std::string& full, const char* module, OutputConfig config) {
    OutDevice d;
    d.name = WaveCapName(full);
    d.description = full;
    d.module = module;
    // Counts the earlier outputs with the same full name, so two identical cards get keys ending
    // in 0 and 1 and therefore different GUIDs.
    int same = 0;
    for (auto& o : outs) same += o.first.description == full;
    MakeGuid(std::string(module) + "|" + full + "|" + std::to_string(same), d.guid);
    outs.emplace_back(std::move(d), std::move(config));
  };
  if (!outFile.empty()) {
    OutputConfig c;
    c.kind = OutputConfig::kFile;
    c.path = outFile;
    c.speed = r.speed;
    addOut("WAV File Out", "wavfile", c);
  }
  if (!inFile.empty()) r.ins.push_back(InDevice{InDevice::kFile, "WAV File In", "", inFile});

  // The default device of the card comes first, as the suite's device 0.
  bool cardOut = false;
  if (!testDevices && SoundCardPresent()) {
    std::vector<ModuleCard> cards = ListCards();
    // Moves default outputs to the front and keeps the order of the rest.
    std::stable_partition(cards.begin(), cards.end(), [](const ModuleCard& c) { return c.defaultOutput; });
    for (const ModuleCard& c : cards) {
      if (c.outputs == 0) continue;
      OutputConfig config;
      config.kind = OutputConfig::kCard;
      config.name = c.name;
      addOut(c.name, "alsa", config);
      cardOut = true;
    }
    // The outputs are already listed, so the same vector can be reordered for the inputs.
    std::stable_partition(cards.begin(), cards.end(), [](const ModuleCard& c) { return c.defaultInput; });
    for (const ModuleCard& c : cards)
      if (c.inputs > 0) r.ins.push_back(InDevice{InDevice::kCard, WaveCapName(c.name), c.name, ""});
  }
  // Added whenever no card output was, even beside a file device, so the output list is never
  // empty.
  if (!cardOut) addOut("Silent Wave Out", "silent", OutputConfig{});

  for (size_t i = 0; i < outs.size(); ++i) {
    outs[i].first.engine = std::make_shared<OutputEngine>((UINT)i, std::move(outs[i].second));
    r.outs.push_back(std::move(outs[i].first));
  }
  r.built = true;
}

WaveRegistry& BuiltWaves() {
  WaveRegistry& r = WaveReg();
  // The lock is released on return, so callers take it again to read the lists.
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.built) BuildLocked(r);
  return r;
}

// ---------------------------------------------------------------------------
// Output backends.

// Mixes on its own thread at the device's rate (times the speed of a file
// device) and hands the audio to a WAV file, or drops it.
class ClockOutput : public OutputBackend {
 public:
  ClockOutput(OutputEngine* engine, PcmFormat format, double speed, std::unique_ptr<WavWriter> writer)
      : m_engine(engine), m_format(format), m_speed(speed), m_writer(std::move(writer)) {}
  ~ClockOutput() override {
    {
      // Setting the flag under the lock means the thread cannot miss it between testing it and
      // starting to wait.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
    // Closed after the join, since the thread writes to it until then.
    if (m_writer) m_writer->Close();
  }
  bool Start() override {
    // The clock runs from the start, not from when the thread first gets the
    // processor: a late thread catches up, so the written frames keep time.
    m_start = NowNs();
    m_thread = PfStartMediaThread("pf-wave-clock", [this] { Run(); });
    return true;
  }

 private:
  void Run() {
    SetupTimingThread();
    std::vector<float> mix(2 * kMixBlock);
    std::vector<BYTE> bytes((size_t)kMixBlock * m_format.BlockAlign());
    const double perNs = m_format.rate * m_speed / 1e9;
    // Device frames in one second of real time, with the speed included.
    const int64_t second = (int64_t)(m_format.rate * m_speed);
    const int64_t start = m_start;
    int64_t done = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
      lock.unlock();
      // Counted from the start each time rather than added up, so rounding does not build into
      // drift. At 44100 Hz and speed 1, 10 ms after the start gives 441 frames.
      int64_t due = (int64_t)((double)(NowNs() - start) * perNs);
      if (due - done > second) done = due - kMixBlock;  // a stall of over a second is skipped, as a card drops it
      while (done < due) {
        // The last block of a pass may be shorter than kMixBlock.
        int n = (int)std::min<int64_t>(kMixBlock, due - done);
        m_engine->Render(mix.data(), n);
        if (m_writer) {
          EncodeFrames(mix.data(), n, m_format, bytes.data());
          m_writer->Write(bytes.data(), (size_t)n * m_format.BlockAlign());
        }
        done += n;
      }
      lock.lock();
      // Sleeps for about 2 ms, or less when the destructor signals.
      m_cv.wait_for(lock, std::chrono::milliseconds(2), [this] { return m_stop; });
    }
  }

  OutputEngine* m_engine;
  PcmFormat m_format;
  double m_speed;
  std::unique_ptr<WavWriter> m_writer;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_stop = false;
  int64_t m_start = 0;  // set before the thread starts
  std::thread m_thread;
};

class CardOutput : public OutputBackend {
 public:
  // Opens the stream; the rate may differ from the one asked for.
  static std::unique_ptr<CardOutput> Open(OutputEngine* engine, const std::string& name, PcmFormat* format,
                                          MMRESULT* result) {
    SoundModule* module = LoadSoundModule();
    if (!module) {
      *result = MMSYSERR_NODRIVER;
      return nullptr;
    }
    // The object is on the heap before the stream opens because the callback gets its address,
    // which must not change.
    std::unique_ptr<CardOutput> c(new CardOutput);
    c->m_engine = engine;
    int rate = format->rate;
    // OpenCard takes channels and rate by pointer and may change them. The channel count steers
    // the callback, and the rate goes back to the engine, which mixes at it.
    switch (module->OpenCard(name, true, &c->m_channels, &rate, &CardOutput::Callback, c.get(), &c->m_stream)) {
      case CardOpen::kOpen: break;
      case CardOpen::kNotOpen: *result = MMSYSERR_ALLOCATED; return nullptr;
      default: *result = MMSYSERR_NODRIVER; return nullptr;
    }
    format->rate = rate;
    return c;
  }
  bool Start() override { return m_stream->Start() == 1; }

 private:
  CardOutput() = default;
  static void Callback(float* out, const float*, unsigned int frames, void* user) {
    auto* self = static_cast<CardOutput*>(user);
    float mix[2 * kMixBlock];
    // The card may ask for more than one block, and the mixer takes at most kMixBlock frames at a
    // time.
    while (frames > 0) {
      int n = (int)std::min<unsigned>(frames, kMixBlock);
      self->m_engine->Render(mix, n);
      if (self->m_channels == 2) {
        memcpy(out, mix, sizeof(float) * 2 * n);
      } else {
        // A mono card gets the average of both sides: 0.5 and 0.1 give 0.3.
        for (int i = 0; i < n; ++i) out[i] = (mix[2 * i] + mix[2 * i + 1]) * 0.5f;
      }
      out += n * self->m_channels;
      frames -= (unsigned)n;
    }
  }
  OutputEngine* m_engine = nullptr;
  int m_channels = 2;
  std::unique_ptr<ModuleCardStream> m_stream;  // last member: stopped before the rest goes
};

// The format is both input and output: a card may change its rate, while the file and silent
// outputs use it as given. A null return comes with an error in result.
std::unique_ptr<OutputBackend> CreateBackend(OutputEngine* engine, const OutputConfig& config, PcmFormat* format,
                                             MMRESULT* result) {
  switch (config.kind) {
    case OutputConfig::kFile: {
      auto writer = std::make_unique<WavWriter>();
      if (!writer->Open(config.path, *format)) {
        *result = MMSYSERR_NODRIVER;
        return nullptr;
      }
      return std::make_unique<ClockOutput>(engine, *format, config.speed, std::move(writer));
    }
    case OutputConfig::kSilent: return std::make_unique<ClockOutput>(engine, *format, 1.0, nullptr);
    case OutputConfig::kCard: return CardOutput::Open(engine, config.name, format, result);
  }
  *result = MMSYSERR_NODRIVER;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Input ports.

// Records from a WAV file at the real rate (times the speed setting) while
// running, converted to the format it was opened with.
class FileInputPort : public InputPort {
 public:
  FileInputPort(std::unique_ptr<WavReader> reader, PcmFormat format, double speed, InputSink* sink)
      : m_reader(std::move(reader)), m_format(format), m_speed(speed), m_sink(sink) {
    m_converter.Reset(m_reader->Format().rate, format.rate);
    m_fileBytes.resize(1024 * (size_t)m_reader->Format().BlockAlign());
    CountInputPort(1);
    // Started last, as the thread uses the members set above.
    m_thread = PfStartMediaThread("pf-wave-file-in", [this] { Run(); });
  }
  ~FileInputPort() override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_cv.notify_all();
    m_thread.join();
    // Counted down only after the thread has ended, so a reset cannot rebuild the lists under a
    // live port.
    CountInputPort(-1);
  }
  void SetRunning(bool running) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the change from stopped to running restarts the clock, so time spent stopped does not
    // turn into a burst of late audio. The place in the file is kept, and recording goes on from
    // there.
    if (running && !m_running) {
      m_anchorNs = NowNs();
      m_done = 0;
    }
    m_running = running;
    m_cv.notify_all();
  }

 private:
  bool Pull(float* lr) {
    // Refills when the frames read have been used up. A read of 0 frames sets m_ended, and the
    // file is not read again.
    if (m_next == m_have && !m_ended) {
      m_have = m_reader->Read(m_fileBytes.data(), 1024);
      m_next = 0;
      m_ended = m_have == 0;
    }
    if (m_next == m_have) {
      lr[0] = lr[1] = 0;  // silence after the end of the file
      return true;
    }
    DecodeFrame(&m_fileBytes[m_next++ * (size_t)m_reader->Format().BlockAlign()], m_reader->Format(), lr);
    return true;
  }

  void Run() {
    SetupTimingThread();
    std::vector<float> frames(2 * kMixBlock);
    std::vector<BYTE> bytes((size_t)kMixBlock * m_format.BlockAlign());
    const double perNs = m_format.rate * m_speed / 1e9;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
      if (m_running) {
        int64_t due = (int64_t)((double)(NowNs() - m_anchorNs) * perNs);
        // With 200 frames due, 200 % 64 = 8 are held back and 192 delivered; the rest follows in a
        // later pass.
        due -= due % kPeriod;  // whole periods, as a sound card records
        while (m_done < due && !m_stop) {
          int n = (int)std::min<int64_t>(kMixBlock, due - m_done);
          m_converter.Run(frames.data(), n, false, [this](float* lr) { return Pull(lr); });
          EncodeFrames(frames.data(), n, m_format, bytes.data());
          // Delivered with m_mutex held, so once SetRunning(false) returns, no block is on its
          // way. The sink must not call SetRunning from here, as the mutex is not recursive.
          m_sink->Deliver(bytes.data(), (size_t)n * m_format.BlockAlign());
          m_done += n;
        }
      }
      // The wait releases the mutex, which gives SetRunning and the destructor their chance to
      // take it.
      m_cv.wait_for(lock, std::chrono::milliseconds(2), [this] { return m_stop; });
    }
  }

  static const int kPeriod = 64;
  std::unique_ptr<WavReader> m_reader;
  PcmFormat m_format;
  double m_speed;
  InputSink* m_sink;
  RateConverter m_converter;
  std::vector<BYTE> m_fileBytes;
  size_t m_have = 0, m_next = 0;
  bool m_ended = false;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_stop = false;
  bool m_running = false;
  int64_t m_anchorNs = 0;
  // Frames delivered since m_anchorNs, in the format the port was opened with.
  int64_t m_done = 0;
  std::thread m_thread;
};

class CardInputPort : public InputPort {
 public:
  ~CardInputPort() override {
    // Stops the callbacks before the members they use are destroyed.
    m_stream.reset();
    CountInputPort(-1);
  }
  static MMRESULT Open(const std::string& name, const PcmFormat& format, InputSink* sink,
                       std::unique_ptr<InputPort>* port) {
    SoundModule* module = LoadSoundModule();
    if (!module) return MMSYSERR_NODRIVER;
    // The constructor counts the port and the destructor uncounts it, so the failing returns below
    // leave the count as it was.
    std::unique_ptr<CardInputPort> c(new CardInputPort(format, sink));
    c->m_channels = format.channels;
    int rate = format.rate;
    switch (module->OpenCard(name, false, &c->m_channels, &rate, &CardInputPort::Callback, c.get(), &c->m_stream)) {
      case CardOpen::kOpen: break;
      case CardOpen::kNotOpen: return WAVERR_BADFORMAT;  // the card refused the rate
      default: return MMSYSERR_NODRIVER;
    }
    switch (c->m_stream->Start()) {
      case 1: break;
      case 0: return MMSYSERR_ALLOCATED;
      default: return MMSYSERR_NODRIVER;
    }
    *port = std::move(c);
    return MMSYSERR_NOERROR;
  }
  void SetRunning(bool running) override {
    // The callback holds the same lock while it delivers, so no delivery is under way after this
    // returns.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running = running;
  }

 private:
  CardInputPort(PcmFormat format, InputSink* sink) : m_format(format), m_sink(sink) { CountInputPort(1); }
  static void Callback(float*, const float* in, unsigned int frames, void* user) {
    auto* self = static_cast<CardInputPort*>(user);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    if (!self->m_running || !in) return;
    float stereo[2 * kMixBlock];
    // Four bytes a frame, enough for 16-bit stereo; a larger frame would overrun it.
    BYTE bytes[4 * kMixBlock];
    while (frames > 0) {
      int n = (int)std::min<unsigned>(frames, kMixBlock);
      for (int i = 0; i < n; ++i) {
        // Left comes from the first channel and right from the last. For frame 1, a stereo card
        // gives samples 2 and 3, and a mono card gives sample 1 to both sides.
        stereo[2 * i] = in[i * self->m_channels];
        stereo[2 * i + 1] = in[i * self->m_channels + self->m_channels - 1];
      }
      EncodeFrames(stereo, n, self->m_format, bytes);
      self->m_sink->Deliver(bytes, (size_t)n * self->m_format.BlockAlign());
      in += n * self->m_channels;
      frames -= (unsigned)n;
    }
  }
  PcmFormat m_format;
  InputSink* m_sink;
  int m_channels = 1;
  std::mutex m_mutex;
  bool m_running = false;
  std::unique_ptr<ModuleCardStream> m_stream;
};

// ---------------------------------------------------------------------------
// Handles.

struct WaveHandleTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<WaveObject>> objects;
  // The next handle value. It only moves upwards, so a closed handle is not given to a new object,
  // and a stale one is not found.
  uintptr_t next = 0x7A1008;
};

WaveHandleTable& Handles() {
  static WaveHandleTable* t = new WaveHandleTable;
  return *t;
}

// The synthesizer (or another rendered source) as a source of the mix.
class RendererSource : public OutputSource, public RenderClient {
 public:
  RendererSource(std::shared_ptr<OutputEngine> engine, int rate, RenderFunction render)
      : m_engine(std::move(engine)), m_rate(rate), m_render(std::move(render)) {}
  ~RendererSource() override {
    // A source that failed to attach is not being mixed, so draining it would just wait out the
    // time limit.
    if (!m_attached) return;
    Drain();
    m_engine->Detach(this);
  }
  MMRESULT Attach() {
    // The format matters only when this source starts the device. Otherwise Mix converts to the
    // rate already running.
    MMRESULT r = m_engine->Attach(this, PcmFormat{m_rate, 2, 16});
    m_attached = r == MMSYSERR_NOERROR;
    return r;
  }
  void Mix(float* out, int frames, int rate) override {
    // The stored rate starts at 0, so the first mix sets up the converter; a change of device rate
    // sets it up again.
    if (rate != m_converterRate) {
      m_converter.Reset(m_rate, rate);
      m_converterRate = rate;
    }
    m_converter.Run(out, frames, true, [this](float* lr) {
      // The chunk is used up. The draining flag is looked at only here, so if 40 of 64 frames were
      // mixed when closing began, the other 24 still go out first.
      if (m_next == kChunk) {
        if (m_draining) {
          // Everything rendered has been mixed: nothing more is rendered.
          std::lock_guard<std::mutex> lock(m_drainMutex);
          m_drained = true;
          m_drainedCv.notify_all();
          return false;
        }
        m_render(m_left, m_right, kChunk);
        m_next = 0;
      }
      lr[0] = m_left[m_next];
      lr[1] = m_right[m_next++];
      return true;
    });
  }

 private:
  // Lets the mix take the frames that were rendered and not yet mixed, so
  // that closing drops no audio the source already made. Bounded, for an
  // output that has stopped mixing.
  void Drain() {
    // Set before the wait so that the mixing thread stops rendering at the next chunk boundary.
    // The condition also holds if that happened before the wait began.
    m_draining = true;
    std::unique_lock<std::mutex> lock(m_drainMutex);
    m_drainedCv.wait_for(lock, std::chrono::milliseconds(kDrainWaitMs), [this] { return m_drained; });
  }

  static const int kChunk = 64;
  static constexpr int kDrainWaitMs = 500;
  std::atomic<bool> m_draining{false};
  std::mutex m_drainMutex;
  std::condition_variable m_drainedCv;
  bool m_drained = false;  // under m_drainMutex
  std::shared_ptr<OutputEngine> m_engine;
  int m_rate;
  RenderFunction m_render;
  bool m_attached = false;
  RateConverter m_converter;
  int m_converterRate = 0;
  float m_left[kChunk], m_right[kChunk];
  // Starts at the end of the chunk, so the first pull renders one.
  int m_next = kChunk;
};

}  // namespace

// ---------------------------------------------------------------------------
// Output engine.

OutputEngine::~OutputEngine() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Stops the backend while the source list and mix lock still exist, since its thread may be
  // inside Render.
  m_backend.reset();
}

MMRESULT OutputEngine::Attach(OutputSource* source, const PcmFormat& wanted) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The first source decides the format in which the device starts; the wishes of later ones are
  // ignored.
  if (m_sources.empty()) {
    PcmFormat format = wanted;
    MMRESULT result = MMSYSERR_NODRIVER;
    std::unique_ptr<OutputBackend> backend = CreateBackend(this, m_config, &format, &result);
    if (!backend) return result;
    // Set before Start, because Render can run on the backend's thread before Start returns. Until
    // a source is added it gives silence.
    m_rate = format.rate;
    m_frames = 0;
    if (!backend->Start()) {
      m_rate = 0;
      return MMSYSERR_NODRIVER;
    }
    m_backend = std::move(backend);
  }
  // Taken only now, so a block rendered during Start does not wait for it. A source joins between
  // two blocks.
  std::lock_guard<std::mutex> mix(m_mixMutex);
  m_sources.push_back(source);
  return MMSYSERR_NOERROR;
}

void OutputEngine::Detach(OutputSource* source) {
  std::lock_guard<std::mutex> lock(m_mutex);
  {
    // This scope must end before the backend is destroyed: its destructor may wait for a thread
    // that is itself waiting for m_mixMutex in Render. Taking the lock also waits for a mix under
    // way, so the source can be destroyed once Detach returns. A source must not detach itself
    // from within Mix.
    std::lock_guard<std::mutex> mix(m_mixMutex);
    auto it = std::find(m_sources.begin(), m_sources.end(), source);
    if (it == m_sources.end()) return;
    m_sources.erase(it);
  }
  if (m_sources.empty()) {
    m_backend.reset();  // a file device completes its file here
    m_rate = 0;
  }
}

int OutputEngine::Rate() { return m_rate; }
// Starts from 0 when the device starts, and keeps its last value after the device stops.
int64_t OutputEngine::FramesMixed() { return m_frames; }

bool OutputEngine::Running() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_backend != nullptr;
}

// Called by the backend with room for 2 * frames interleaved samples. It takes only m_mixMutex,
// since Attach and Detach hold m_mutex while they start or stop the backend.
void OutputEngine::Render(float* out, int frames) {
  std::fill(out, out + 2 * frames, 0.0f);
  std::lock_guard<std::mutex> lock(m_mixMutex);
  int rate = m_rate;
  if (rate > 0)
    for (OutputSource* s : m_sources) s->Mix(out, frames, rate);
  m_frames += frames;
}

// ---------------------------------------------------------------------------
// Lists.

UINT WaveOutCount() {
  WaveRegistry& r = BuiltWaves();
  std::lock_guard<std::mutex> lock(r.mutex);
  return (UINT)r.outs.size();
}

bool GetWaveOutCaps(UINT device, WAVEOUTCAPS* caps) {
  WaveRegistry& r = BuiltWaves();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (device >= r.outs.size()) return false;
  // Clears fields not set below, so the caller does not see old contents.
  memset(caps, 0, sizeof *caps);
  caps->wMid = MM_UNMAPPED;
  caps->wPid = MM_PID_UNMAPPED;
  caps->vDriverVersion = 0x0100;
  snprintf(caps->szPname, sizeof caps->szPname, "%s", r.outs[device].name.c_str());
  caps->dwFormats = 0xFFF;  // every standard format: the device converts
  caps->wChannels = 2;
  caps->dwSupport = WAVECAPS_SAMPLEACCURATE;
  return true;
}

std::shared_ptr<OutputEngine> WaveOutEngine(UINT device) {
  WaveRegistry& r = BuiltWaves();
  std::lock_guard<std::mutex> lock(r.mutex);
  // An index past the end gives null, which callers must test.
  return device < r.outs.size() ? r.outs[device].engine : nullptr;
}

std::vector<WaveOutDescription> WaveOutDescriptions() {
  WaveRegistry& r = BuiltWaves();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<WaveOutDescription> list;
  for (const OutDevice& d : r.outs) {
    WaveOutDescription w;
    // The full name, not the one cut to 31 bytes.
    w.name = d.description;
    w.module = d.module;
    memcpy(w.guid, d.guid, 16);
    list.push_back(std::move(w));
  }
  return list;
}

int WaveOutByGuid(const BYTE guid[16]) {
  WaveRegistry& r = BuiltWaves();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (size_t i = 0; i < r.outs.size(); ++i)
    if (memcmp(r.outs[i].guid, guid, 16) == 0) return (int)i;
  // Negative because 0 is a valid device index.
  return -1;
}

std::unique_ptr<RenderClient> AttachRenderer(UINT device, int rate, RenderFunction render, MMRESULT* result) {
  std::shared_ptr<OutputEngine> engine = WaveOutEngine(device);
  // A rate outside the supported range is reported with the same code as an unknown device.
  if (!engine || rate < kMinRate || rate > kMaxRate) {
    *result = MMSYSERR_BADDEVICEID;
    return nullptr;
  }
  auto source = std::make_unique<RendererSource>(std::move(engine), rate, std::move(render));
  *result = source->Attach();
  // Destroys the source without draining, as it never attached.
  if (*result != MMSYSERR_NOERROR) return nullptr;
  return source;
}

UINT WaveInCount() {
  WaveRegistry& r = BuiltWaves();
  std::lock_guard<std::mutex> lock(r.mutex);
  return (UINT)r.ins.size();
}

bool GetWaveInCaps(UINT device, WAVEINCAPS* caps) {
  WaveRegistry& r = BuiltWaves();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (device >= r.ins.size()) return false;
  memset(caps, 0, sizeof *caps);
  caps->wMid = MM_UNMAPPED;
  caps->wPid = MM_PID_UNMAPPED;
  caps->vDriverVersion = 0x0100;
  snprintf(caps->szPname, sizeof caps->szPname, "%s", r.ins[device].name.c_str());
  caps->dwFormats = 0xFFF;
  caps->wChannels = 2;
  return true;
}

MMRESULT OpenInputPort(UINT device, const PcmFormat& format, InputSink* sink, std::unique_ptr<InputPort>* port) {
  WaveRegistry& r = BuiltWaves();
  InDevice d;
  double speed;
  {
    // The entry is copied and the lock released before a port is made, because the ports call
    // CountInputPort, which takes this lock and would deadlock.
    std::lock_guard<std::mutex> lock(r.mutex);
    if (device >= r.ins.size()) return MMSYSERR_BADDEVICEID;
    d = r.ins[device];
    speed = r.speed;
  }
  if (d.kind == InDevice::kCard) return CardInputPort::Open(d.fullName, format, sink, port);
  auto reader = std::make_unique<WavReader>();
  std::string error;
  if (!reader->Open(d.path, &error)) {
    PfTrace("Wave: the input file cannot be used: %s\n", error.c_str());
    return MMSYSERR_NODRIVER;
  }
  *port = std::make_unique<FileInputPort>(std::move(reader), format, speed, sink);
  return MMSYSERR_NOERROR;
}

void CountInputPort(int delta) {
  // Uses the registry directly, without building the lists, as a count needs none.
  WaveRegistry& r = WaveReg();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.openInputs += delta;
}

// ---------------------------------------------------------------------------
// Handles and messages.

uintptr_t AddWaveHandle(std::shared_ptr<WaveObject> object) {
  WaveHandleTable& t = Handles();
  std::lock_guard<std::mutex> lock(t.mutex);
  uintptr_t id = t.next;
  t.next += 0x10;
  t.objects[id] = std::move(object);
  return id;
}

std::shared_ptr<WaveObject> FindWaveHandle(uintptr_t id, WaveObject::Kind kind) {
  WaveHandleTable& t = Handles();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(id);
  // A handle of the other kind is treated as unknown, so an input handle cannot reach an output
  // call. The returned pointer keeps the object alive even if another thread closes the handle
  // meanwhile.
  if (it == t.objects.end() || it->second->m_kind != kind) return nullptr;
  return it->second;
}

std::shared_ptr<WaveObject> TakeWaveHandle(uintptr_t id, WaveObject::Kind kind) {
  WaveHandleTable& t = Handles();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(id);
  if (it == t.objects.end() || it->second->m_kind != kind) return nullptr;
  // Lookup and removal happen under one lock, so of two closes at the same time just one gets the
  // object. The caller then destroys it outside the table's lock.
  std::shared_ptr<WaveObject> object = std::move(it->second);
  t.objects.erase(it);
  return object;
}

NoticeThread::~NoticeThread() {
  if (m_thread.joinable()) m_thread.detach();  // only when Finish ran on the thread itself
}

void NoticeThread::Start(const Notifier& notifier, UINT openMessage, std::shared_ptr<void> owner) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_notifier = notifier;
  // Queued before the thread exists, so the open message is the first one sent.
  m_queue.push_back(Notice{openMessage, 0, 0});
  // The thread's function holds the owner, which keeps it alive until Run returns, even when a
  // callback drops the last other reference.
  m_thread = PfStartMediaThread("pf-wave-notice", [this, owner = std::move(owner)] { Run(); });
}

void NoticeThread::Post(UINT message, DWORD_PTR param1, DWORD_PTR param2) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_queue.push_back(Notice{message, param1, param2});
  m_cv.notify_all();
}

void NoticeThread::Finish(UINT closeMessage) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(Notice{closeMessage, 0, 0});
    m_closing = true;
    m_cv.notify_all();
  }
  if (!m_thread.joinable()) return;
  // A thread cannot join itself, so a close from within a callback lets the thread finish on its
  // own. Otherwise the join means that the close message has been delivered when Finish returns.
  if (std::this_thread::get_id() == m_thread.get_id())
    m_thread.detach();
  else
    m_thread.join();
}

void NoticeThread::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    // The queue is tested before m_closing, so messages still waiting, the close message among
    // them, go out before the thread ends.
    if (!m_queue.empty()) {
      Notice n = m_queue.front();
      m_queue.pop_front();
      Notifier notifier = m_notifier;
      // The callback runs without the lock, so it may call Post or Finish.
      lock.unlock();
      notifier.Send(n.message, n.param1, n.param2);
      lock.lock();
    } else if (m_closing) {
      break;
    } else {
      m_cv.wait(lock);
    }
  }
}

MMRESULT PrepareWaveHeader(WAVEHDR* h, UINT size) {
  if (!h || size < sizeof(WAVEHDR) || !h->lpData) return MMSYSERR_INVALPARAM;
  // A queued buffer belongs to the device, so its header must not change. Preparing an idle one
  // twice is allowed.
  if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  h->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT UnprepareWaveHeader(WAVEHDR* h, UINT size) {
  if (!h || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  // Succeeds also for a header that was never prepared.
  h->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT WaveErrorText(MMRESULT error, LPSTR text, UINT size) {
  static const char* const kTexts[] = {
      "The format is not supported by the device.",                     // WAVERR_BADFORMAT
      "The device is still playing or holding buffers.",                // WAVERR_STILLPLAYING
      "The buffer header has not been prepared.",                       // WAVERR_UNPREPARED
      "The device is synchronous and was opened without allowing it.",  // WAVERR_SYNC
  };
  static_assert(sizeof kTexts / sizeof kTexts[0] == WAVERR_LASTERROR - WAVERR_BASE + 1, "a text for every code");
  if (!text || size == 0) return MMSYSERR_INVALPARAM;
  // General codes share their texts with the MIDI functions; the wave codes index kTexts by their
  // distance from WAVERR_BASE, so its order must follow the codes.
  if (error <= MMSYSERR_LASTERROR) return midiOutGetErrorText(error, text, size);
  if (error >= WAVERR_BASE && error <= WAVERR_LASTERROR) {
    snprintf(text, size, "%s", kTexts[error - WAVERR_BASE]);
    return MMSYSERR_NOERROR;
  }
  // An unknown code leaves an empty, terminated text beside the error.
  text[0] = '\0';
  return MMSYSERR_BADERRNUM;
}

}  // namespace pfmedia

// ---------------------------------------------------------------------------

using namespace pfmedia;

bool PfWaveTestReset() {
  WaveRegistry& r = WaveReg();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Rebuilding would replace devices still in use, so an open input, a running engine or an engine
  // someone else holds refuses it. An idle DirectSound device object also holds its engine. The
  // lock stays held through the rebuild, so nobody can fetch an engine in between.
  if (r.openInputs > 0) return false;
  for (const OutDevice& d : r.outs)
    if (d.engine.use_count() > 1 || d.engine->Running()) return false;
  BuildLocked(r);
  return true;
}
