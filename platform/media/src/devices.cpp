// The MIDI device lists and the ports behind them: in-process devices (a loop
// and a recording output), the software synthesizer, and the ports of the
// ALSA sequencer (through RtMidi, in the sound module).

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "internal.h"
#include "platform/debug.h"
#include "platform/media_testing.h"
#include "sound_module.h"

namespace pfmedia {

// ---------------------------------------------------------------------------
// Threads and ALSA.

void SetupTimingThread() {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  // Where the process may use real-time scheduling, a low real-time priority
  // keeps ordinary load from delaying the wake-ups; elsewhere this fails and
  // the thread keeps the normal policy.
  sched_param sp{};
  sp.sched_priority = 10;
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
}

namespace {

// The few ALSA calls of this library, taken from libasound when one is first
// made: a start that asks nothing of ALSA does not load it. The sound module
// loads the same library when it comes.
struct Alsa {
  const char* (*strerror)(int) = nullptr;
  int (*setErrorHandler)(snd_lib_error_handler_t) = nullptr;
  int (*seqOpen)(snd_seq_t**, const char*, int, int) = nullptr;
  int (*seqClose)(snd_seq_t*) = nullptr;
  int (*cardNext)(int*) = nullptr;
};

// The library's calls, or null when it cannot be loaded (then there is no
// sequencer and no sound card).
const Alsa* TheAlsa() {
  static const Alsa* alsa = []() -> const Alsa* {
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      PfTrace("ALSA cannot be loaded: %s\n", dlerror());
      return nullptr;
    }
    static Alsa a;
    a.strerror = reinterpret_cast<const char* (*)(int)>(dlsym(lib, "snd_strerror"));
    a.setErrorHandler = reinterpret_cast<int (*)(snd_lib_error_handler_t)>(dlsym(lib, "snd_lib_error_set_handler"));
    a.seqOpen = reinterpret_cast<int (*)(snd_seq_t**, const char*, int, int)>(dlsym(lib, "snd_seq_open"));
    a.seqClose = reinterpret_cast<int (*)(snd_seq_t*)>(dlsym(lib, "snd_seq_close"));
    a.cardNext = reinterpret_cast<int (*)(int*)>(dlsym(lib, "snd_card_next"));
    if (!a.strerror || !a.setErrorHandler || !a.seqOpen || !a.seqClose || !a.cardNext) {
      PfTrace("ALSA lacks a call this program makes\n");
      return nullptr;
    }
    return &a;
  }();
  return alsa;
}

void AlsaQuiet(const char* file, int line, const char* function, int err, const char* fmt, ...) {
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  PfTrace("ALSA %s:%d (%s) %s: %s\n", file, line, function, text, err ? TheAlsa()->strerror(err) : "");
}

}  // namespace

void InstallAlsaQuietHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (const Alsa* alsa = TheAlsa()) alsa->setErrorHandler(AlsaQuiet);
  });
}

bool AlsaSequencerAvailable() {
  InstallAlsaQuietHandler();
  const Alsa* alsa = TheAlsa();
  snd_seq_t* seq = nullptr;
  if (!alsa || alsa->seqOpen(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) return false;
  alsa->seqClose(seq);
  return true;
}

bool SoundCardPresent() {
  InstallAlsaQuietHandler();
  const Alsa* alsa = TheAlsa();
  int card = -1;
  return alsa && alsa->cardNext(&card) == 0 && card >= 0;
}

namespace {

// ---------------------------------------------------------------------------
// The device lists.

enum class DeviceKind { kLoop, kRecorder, kSynth, kAlsa };

struct DeviceInfo {
  std::string name;      // the capability name, at most 31 bytes
  std::string portName;  // RtMidi's full name of an ALSA port
  DeviceKind kind;
  bool open = false;
  std::shared_ptr<std::atomic<bool>> unplugged = std::make_shared<std::atomic<bool>>(false);
};

struct Registry {
  std::mutex mutex;
  bool built = false;
  bool testDevices = false;
  std::vector<DeviceInfo> outs;
  std::vector<DeviceInfo> ins;
};

Registry& Reg() {
  static Registry* r = new Registry;  // never destroyed: ports may close during exit
  return *r;
}

// Cuts a name to what the capability record holds, on a character boundary.
std::string CapName(const std::string& name) {
  if (name.size() < MAXPNAMELEN) return name;
  size_t n = MAXPNAMELEN - 1;
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

// RtMidi names an ALSA port "client:port client-id:port-id"; the device is
// named after the port.
std::string PortPart(const std::string& full) {
  std::string s = full;
  size_t space = s.rfind(' ');
  if (space != std::string::npos && s.find(':', space) != std::string::npos) s = s.substr(0, space);
  size_t colon = s.find(':');
  if (colon != std::string::npos && colon + 1 < s.size()) s = s.substr(colon + 1);
  return s.empty() ? full : s;
}

void ListAlsaPorts(bool input, std::vector<DeviceInfo>& list) {
  SoundModule* module = LoadSoundModule();
  if (!module) return;
  for (const std::string& full : module->MidiPorts(input)) {
    DeviceInfo d;
    d.name = CapName(PortPart(full));
    d.portName = full;
    d.kind = DeviceKind::kAlsa;
    list.push_back(std::move(d));
  }
}

void BuildLocked(Registry& r) {
  InstallAlsaQuietHandler();
  const char* env = getenv("PF_MEDIA_TEST_DEVICES");
  r.testDevices = env && *env && strcmp(env, "0") != 0;
  r.outs.clear();
  r.ins.clear();
  if (r.testDevices) {
    r.outs.push_back(DeviceInfo{"Loop MIDI Out", "", DeviceKind::kLoop});
    r.outs.push_back(DeviceInfo{"Recording MIDI Out", "", DeviceKind::kRecorder});
    r.ins.push_back(DeviceInfo{"Loop MIDI In", "", DeviceKind::kLoop});
  }
  r.outs.push_back(DeviceInfo{"Software Synthesizer", "", DeviceKind::kSynth});
  // RtMidi writes to standard error when its client cannot be created, so the
  // sequencer is tried first with the quiet handler in place.
  if (AlsaSequencerAvailable()) {
    ListAlsaPorts(false, r.outs);
    ListAlsaPorts(true, r.ins);
  }
  r.built = true;
}

Registry& Built() {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.built) BuildLocked(r);
  return r;
}

void Release(bool input, UINT device) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto& list = input ? r.ins : r.outs;
  if (device < list.size()) list[device].open = false;
}

// ---------------------------------------------------------------------------
// In-process devices.

struct LoopBus {
  std::mutex mutex;
  InSink* sink = nullptr;
  std::shared_ptr<std::atomic<bool>> sinkUnplugged;
};
LoopBus& Loop() {
  static LoopBus* b = new LoopBus;
  return *b;
}

// The recording output keeps its messages in room made and written once in
// advance, so that recording a message allocates nothing and touches no new
// page: on a loaded or virtual machine a first touch of a page can stop the
// sending thread for a fraction of a millisecond, which would show as the
// lateness of the messages behind it.
struct Recorder {
  struct Entry {
    int64_t dueNs;
    int64_t deliveredNs;
    size_t offset;  // of its bytes in `bytes`
    size_t size;
  };
  static const size_t kRoomEntries = 1 << 15;
  static const size_t kRoomBytes = 1 << 18;

  Recorder() : entries(kRoomEntries), bytes(kRoomBytes) {}
  void Add(const BYTE* data, size_t size, int64_t dueNs, int64_t deliveredNs) {
    // Beyond the room it grows, as any vector.
    if (count == entries.size()) entries.resize(entries.size() * 2);
    if (size > bytes.size() - used) bytes.resize(std::max(bytes.size() * 2, used + size));
    memcpy(bytes.data() + used, data, size);
    entries[count++] = Entry{dueNs, deliveredNs, used, size};
    used += size;
  }
  void Clear() { count = used = 0; }

  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Entry> entries;  // the first `count` are recorded
  std::vector<BYTE> bytes;     // the first `used` are recorded
  size_t count = 0;
  size_t used = 0;
  // The counts the waiters wait for. A message wakes them only once it makes
  // the smallest of them: a wake-up for every message would delay the
  // sender's next message by a thread hand-off.
  std::multiset<size_t> wanted;
};
Recorder& Rec() {
  static Recorder* r = new Recorder;
  return *r;
}

class LoopOutPort : public OutPort {
 public:
  LoopOutPort(UINT device, std::shared_ptr<std::atomic<bool>> unplugged)
      : m_device(device), m_unplugged(std::move(unplugged)) {}
  ~LoopOutPort() override { Release(false, m_device); }
  MMRESULT Send(const BYTE* data, size_t size, int64_t) override {
    if (*m_unplugged) return MMSYSERR_NODRIVER;
    LoopBus& bus = Loop();
    std::lock_guard<std::mutex> lock(bus.mutex);
    if (bus.sink && !*bus.sinkUnplugged) bus.sink->Receive(data, size, NowNs());
    return MMSYSERR_NOERROR;
  }

 private:
  UINT m_device;
  std::shared_ptr<std::atomic<bool>> m_unplugged;
};

class LoopInPort : public InPort {
 public:
  LoopInPort(UINT device, InSink* sink, std::shared_ptr<std::atomic<bool>> unplugged) : m_device(device) {
    LoopBus& bus = Loop();
    std::lock_guard<std::mutex> lock(bus.mutex);
    bus.sink = sink;
    bus.sinkUnplugged = std::move(unplugged);
  }
  ~LoopInPort() override {
    {
      LoopBus& bus = Loop();
      std::lock_guard<std::mutex> lock(bus.mutex);
      bus.sink = nullptr;
    }
    Release(true, m_device);
  }

 private:
  UINT m_device;
};

class RecorderPort : public OutPort {
 public:
  RecorderPort(UINT device, std::shared_ptr<std::atomic<bool>> unplugged)
      : m_device(device), m_unplugged(std::move(unplugged)) {}
  ~RecorderPort() override { Release(false, m_device); }
  MMRESULT Send(const BYTE* data, size_t size, int64_t dueNs) override {
    int64_t now = NowNs();
    if (*m_unplugged) return MMSYSERR_NODRIVER;
    Recorder& r = Rec();
    bool reached;
    {
      std::lock_guard<std::mutex> lock(r.mutex);
      r.Add(data, size, dueNs, now);
      reached = !r.wanted.empty() && r.count >= *r.wanted.begin();
    }
    if (reached) r.cv.notify_all();
    return MMSYSERR_NOERROR;
  }

 private:
  UINT m_device;
  std::shared_ptr<std::atomic<bool>> m_unplugged;
};

// ---------------------------------------------------------------------------
// ALSA sequencer ports.

class AlsaOutPort : public OutPort {
 public:
  AlsaOutPort(UINT device, std::unique_ptr<ModuleMidiOut> out) : m_device(device), m_out(std::move(out)) {}
  ~AlsaOutPort() override {
    m_out.reset();
    Release(false, m_device);
  }
  MMRESULT Send(const BYTE* data, size_t size, int64_t) override {
    return m_out->Send(data, size) ? MMSYSERR_NOERROR : MMSYSERR_NODRIVER;
  }

 private:
  UINT m_device;
  std::unique_ptr<ModuleMidiOut> m_out;
};

class AlsaInPort : public InPort {
 public:
  explicit AlsaInPort(UINT device) : m_device(device) {}
  ~AlsaInPort() override {
    m_in.reset();
    Release(true, m_device);
  }
  static void Callback(const BYTE* data, size_t size, void* user) {
    static_cast<InSink*>(user)->Receive(data, size, NowNs());
  }
  std::unique_ptr<ModuleMidiIn> m_in;

 private:
  UINT m_device;
};

MMRESULT OpenAlsaOut(UINT device, const std::string& full, std::unique_ptr<OutPort>* port) {
  if (!AlsaSequencerAvailable()) return MMSYSERR_NODRIVER;
  SoundModule* module = LoadSoundModule();
  std::unique_ptr<ModuleMidiOut> out = module ? module->OpenMidiOut(full) : nullptr;
  if (!out) return MMSYSERR_NODRIVER;
  port->reset(new AlsaOutPort(device, std::move(out)));
  return MMSYSERR_NOERROR;
}

MMRESULT OpenAlsaIn(UINT device, const std::string& full, InSink* sink, std::unique_ptr<InPort>* port) {
  if (!AlsaSequencerAvailable()) return MMSYSERR_NODRIVER;
  SoundModule* module = LoadSoundModule();
  std::unique_ptr<ModuleMidiIn> in = module ? module->OpenMidiIn(full, AlsaInPort::Callback, sink) : nullptr;
  if (!in) return MMSYSERR_NODRIVER;
  auto p = std::make_unique<AlsaInPort>(device);
  p->m_in = std::move(in);
  *port = std::move(p);
  return MMSYSERR_NOERROR;
}

}  // namespace

// ---------------------------------------------------------------------------

UINT OutDeviceCount() {
  Registry& r = Built();
  std::lock_guard<std::mutex> lock(r.mutex);
  return (UINT)r.outs.size();
}

UINT InDeviceCount() {
  Registry& r = Built();
  std::lock_guard<std::mutex> lock(r.mutex);
  return (UINT)r.ins.size();
}

bool GetOutCaps(UINT device, MIDIOUTCAPS* caps) {
  Registry& r = Built();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (device >= r.outs.size()) return false;
  const DeviceInfo& d = r.outs[device];
  memset(caps, 0, sizeof *caps);
  caps->wMid = MM_UNMAPPED;
  caps->wPid = MM_PID_UNMAPPED;
  caps->vDriverVersion = 0x0100;
  snprintf(caps->szPname, sizeof caps->szPname, "%s", d.name.c_str());
  caps->wChannelMask = 0xFFFF;
  caps->dwSupport = MIDICAPS_STREAM;
  if (d.kind == DeviceKind::kSynth) {
    caps->wTechnology = MOD_SWSYNTH;
    caps->wVoices = 128;
    caps->wNotes = 256;
  } else {
    caps->wTechnology = MOD_MIDIPORT;
  }
  return true;
}

bool GetInCaps(UINT device, MIDIINCAPS* caps) {
  Registry& r = Built();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (device >= r.ins.size()) return false;
  memset(caps, 0, sizeof *caps);
  caps->wMid = MM_UNMAPPED;
  caps->wPid = MM_PID_UNMAPPED;
  caps->vDriverVersion = 0x0100;
  snprintf(caps->szPname, sizeof caps->szPname, "%s", r.ins[device].name.c_str());
  return true;
}

MMRESULT OpenOutPort(UINT device, std::unique_ptr<OutPort>* port) {
  Registry& r = Built();
  DeviceKind kind;
  std::string portName;
  std::shared_ptr<std::atomic<bool>> unplugged;
  bool silentOnly;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    if (device >= r.outs.size()) return MMSYSERR_BADDEVICEID;
    DeviceInfo& d = r.outs[device];
    if (d.open) return MMSYSERR_ALLOCATED;
    if (*d.unplugged) return MMSYSERR_NODRIVER;
    d.open = true;
    kind = d.kind;
    portName = d.portName;
    unplugged = d.unplugged;
    silentOnly = r.testDevices;
  }
  // Opening may take a while (the synthesizer loads its sound font), so it
  // runs with the device marked open but the lists unlocked.
  MMRESULT result = MMSYSERR_NOERROR;
  switch (kind) {
    case DeviceKind::kLoop: port->reset(new LoopOutPort(device, unplugged)); break;
    case DeviceKind::kRecorder: port->reset(new RecorderPort(device, unplugged)); break;
    case DeviceKind::kSynth:
      *port = OpenSynthPort(
          silentOnly, [device] { Release(false, device); }, &result);
      break;
    case DeviceKind::kAlsa: result = OpenAlsaOut(device, portName, port); break;
  }
  if (result != MMSYSERR_NOERROR) Release(false, device);
  return result;
}

MMRESULT OpenInPort(UINT device, InSink* sink, std::unique_ptr<InPort>* port) {
  Registry& r = Built();
  DeviceKind kind;
  std::string portName;
  std::shared_ptr<std::atomic<bool>> unplugged;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    if (device >= r.ins.size()) return MMSYSERR_BADDEVICEID;
    DeviceInfo& d = r.ins[device];
    if (d.open) return MMSYSERR_ALLOCATED;
    if (*d.unplugged) return MMSYSERR_NODRIVER;
    d.open = true;
    kind = d.kind;
    portName = d.portName;
    unplugged = d.unplugged;
  }
  MMRESULT result = MMSYSERR_NOERROR;
  if (kind == DeviceKind::kLoop)
    port->reset(new LoopInPort(device, sink, unplugged));
  else
    result = OpenAlsaIn(device, portName, sink, port);
  if (result != MMSYSERR_NOERROR) Release(true, device);
  return result;
}

}  // namespace pfmedia

// ---------------------------------------------------------------------------
// Test hooks.

using namespace pfmedia;

bool PfMediaTestReset() {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (const auto& d : r.outs)
    if (d.open) return false;
  for (const auto& d : r.ins)
    if (d.open) return false;
  BuildLocked(r);
  return true;
}

std::vector<PfRecordedMidi> PfMediaRecorded() {
  Recorder& r = Rec();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<PfRecordedMidi> out;
  out.reserve(r.count);
  for (size_t i = 0; i < r.count; ++i) {
    const Recorder::Entry& e = r.entries[i];
    const BYTE* p = r.bytes.data() + e.offset;
    out.push_back(PfRecordedMidi{std::vector<BYTE>(p, p + e.size), e.dueNs, e.deliveredNs});
  }
  return out;
}

void PfMediaClearRecorded() {
  Recorder& r = Rec();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.Clear();
}

bool PfMediaWaitRecorded(size_t count, DWORD timeoutMs) {
  Recorder& r = Rec();
  std::unique_lock<std::mutex> lock(r.mutex);
  auto wanted = r.wanted.insert(count);
  bool heard = r.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return r.count >= count; });
  r.wanted.erase(wanted);
  return heard;
}

void PfMediaTestUnplug(bool input, UINT device, bool unplugged) {
  Registry& r = Built();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto& list = input ? r.ins : r.outs;
  if (device < list.size() && list[device].kind != DeviceKind::kAlsa && list[device].kind != DeviceKind::kSynth)
    *list[device].unplugged = unplugged;
}

float PfMediaSynthPeak() { return SynthPeak(); }
