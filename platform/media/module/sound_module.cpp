// The module of the sound libraries: the ports of the ALSA sequencer through
// RtMidi, the sound cards through RtAudio and the software synthesizer
// through FluidSynth. The media layer loads it when a device first needs it.

#include <fluidsynth.h>
#include <rtaudio/RtAudio.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "../src/sound_module.h"
#include "platform/debug.h"

namespace pfmedia {
namespace {

// Finds MIDI ports and sound cards by name, opens them, and wraps each library object in an owner
// whose destructor closes it. Library errors arrive as exceptions or through quiet callbacks, and
// callers see them as null pointers, result codes or false, with a line in the trace. Incoming
// MIDI and audio blocks pass through static callbacks, which recover their object from the user
// pointer, so those objects live on the heap and keep one address. Listings use a short-lived
// client, and the module object itself holds no state.
const char kClientName[] = "Music Suite";
const char kStreamName[] = "Music Suite";

// ---------------------------------------------------------------------------
// MIDI ports.

// RtMidi reports through this callback once it is set, instead of writing to
// standard error; the flag tells the caller that its call failed.
void RtMidiQuiet(RtMidiError::Type, const std::string& text, void* user) {
  PfTrace("RtMidi: %s\n", text.c_str());
  if (user) static_cast<std::atomic<bool>*>(user)->store(true);
}

// Cuts the text after the last space if it contains a colon: "Synth:Port A 128:0" becomes
// "Synth:Port A", while "Synth:Port A" stays whole because "A" has no colon.
std::string WithoutIds(const std::string& full) {
  size_t space = full.rfind(' ');
  if (space != std::string::npos && full.find(':', space) != std::string::npos) return full.substr(0, space);
  return full;
}

// A port is found again by name when it is opened, as its number may have
// changed; a port that is gone fails to open.
template <class Rt>
int FindPort(Rt& rt, const std::string& full) {
  unsigned count = rt.getPortCount();
  // The exact name goes first, so that of two ports differing only in their ids the one that was
  // listed is chosen.
  for (unsigned i = 0; i < count; ++i)
    if (rt.getPortName(i) == full) return (int)i;
  // The ids may differ after a client restarts, so the second pass ignores them: "Synth:Out 128:0"
  // then finds "Synth:Out 130:0". Among equal bare names the lowest number wins.
  std::string bare = WithoutIds(full);
  for (unsigned i = 0; i < count; ++i)
    if (WithoutIds(rt.getPortName(i)) == bare) return (int)i;
  return -1;
}

// Makes a client just for the listing. An exception, such as from a system without a sequencer,
// ends it with the names gathered so far, possibly none.
template <class Rt>
std::vector<std::string> ListPorts() {
  std::vector<std::string> names;
  try {
    // Declared before the client that holds its address, so it is destroyed after it.
    std::atomic<bool> failed{false};
    Rt rt(RtMidi::LINUX_ALSA, kClientName);
    rt.setErrorCallback(RtMidiQuiet, &failed);
    unsigned count = rt.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
      std::string full = rt.getPortName(i);
      // Nameless ports are dropped, as FindPort needs a name; a position in the list is therefore
      // not a port number.
      if (!full.empty()) names.push_back(std::move(full));
    }
  } catch (const std::exception& e) {
    PfTrace("MIDI: no ALSA sequencer ports (%s)\n", e.what());
  }
  return names;
}

class MidiOut : public ModuleMidiOut {
 public:
  MidiOut(std::unique_ptr<RtMidiOut> out, std::unique_ptr<std::atomic<bool>> failed)
      : m_out(std::move(out)), m_failed(std::move(failed)) {}
  ~MidiOut() override {
    // An exception leaving a destructor would end the program.
    try {
      m_out->closePort();
    } catch (...) {
    }
  }
  // Clears the flag first so that the result speaks of this message alone. A failure reported
  // through RtMidiQuiet and one thrown as an exception both end up in the flag.
  bool Send(const BYTE* data, size_t size) override {
    *m_failed = false;
    try {
      m_out->sendMessage(data, size);
    } catch (...) {
      *m_failed = true;
    }
    return !*m_failed;
  }

 private:
  std::unique_ptr<RtMidiOut> m_out;
  std::unique_ptr<std::atomic<bool>> m_failed;
};

// RtMidi holds this object's address as the callback's user pointer, so the object is made first
// and its port is filled in afterwards by OpenMidiIn.
class MidiIn : public ModuleMidiIn {
 public:
  MidiIn(ModuleMidiCallback callback, void* user) : m_callback(callback), m_user(user) {}
  ~MidiIn() override {
    // The port is still null when creating the RtMidi client threw.
    if (!m_in) return;
    try {
      m_in->closePort();
      m_in->cancelCallback();
    } catch (...) {
    }
  }
  // Drops RtMidi's time stamp and empty messages. The receiver gets a pointer into RtMidi's own
  // vector, not a copy.
  static void Callback(double, std::vector<unsigned char>* message, void* user) {
    auto* self = static_cast<MidiIn*>(user);
    if (message && !message->empty()) self->m_callback(message->data(), message->size(), self->m_user);
  }
  std::unique_ptr<RtMidiIn> m_in;
  std::unique_ptr<std::atomic<bool>> m_failed;

 private:
  ModuleMidiCallback m_callback;
  void* m_user;
};

// ---------------------------------------------------------------------------
// The synthesizer.

void FluidQuiet(int level, const char* message, void*) { PfTrace("FluidSynth (%d): %s\n", level, message); }

// FluidSynth's log functions belong to the whole process, so they are set once, however many
// synthesizers are made.
void QuietFluidLogs() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) fluid_set_log_function(level, FluidQuiet, nullptr);
  });
}

// Starts empty and is filled by CreateSynth, so that an early return there frees just what had
// been made.
class Synth : public ModuleSynth {
 public:
  ~Synth() override {
    // The synthesizer uses its settings, so it has to go before them.
    if (m_synth) delete_fluid_synth(m_synth);
    if (m_settings) delete_fluid_settings(m_settings);
  }
  // Takes one complete message that starts with its status byte; running status is not understood.
  void Send(const BYTE* data, size_t size) override {
    if (size == 0) return;
    BYTE status = data[0];
    // F0 01 02 F7 has size 4, so two bytes are passed on, from data + 1. A message without its
    // closing F7 is ignored.
    if (status == 0xF0) {
      // FluidSynth takes the bytes between F0 and F7.
      if (size >= 2 && data[size - 1] == 0xF7)
        fluid_synth_sysex(m_synth, reinterpret_cast<const char*>(data + 1), (int)size - 2, nullptr, nullptr, nullptr,
                          0);
      return;
    }
    if (status == 0xFF) {
      fluid_synth_system_reset(m_synth);
      return;
    }
    // A leading data byte and the system messages F1 to FE have no effect here.
    if (status < 0x80 || status >= 0xF0) return;
    // The low four bits are the channel and the high four the kind: 0x93 is a note-on for channel
    // 3, counted from 0.
    int channel = status & 0x0F;
    // A data byte missing from a short message counts as 0.
    int d1 = size > 1 ? data[1] : 0;
    int d2 = size > 2 ? data[2] : 0;
    switch (status & 0xF0) {
      case 0x80: fluid_synth_noteoff(m_synth, channel, d1); break;
      // By the MIDI standard a note-on with velocity 0 is a note-off.
      case 0x90:
        if (d2)
          fluid_synth_noteon(m_synth, channel, d1, d2);
        else
          fluid_synth_noteoff(m_synth, channel, d1);
        break;
      case 0xA0: fluid_synth_key_pressure(m_synth, channel, d1, d2); break;
      case 0xB0: fluid_synth_cc(m_synth, channel, d1, d2); break;
      case 0xC0: fluid_synth_program_change(m_synth, channel, d1); break;
      case 0xD0: fluid_synth_channel_pressure(m_synth, channel, d1); break;
      // The two 7-bit halves make a 14-bit value, low half first: 0 and 64 give 8192, the centre.
      case 0xE0: fluid_synth_pitch_bend(m_synth, channel, d1 | (d2 << 7)); break;
    }
  }
  void Render(float* left, float* right, int frames) override {
    // Offset 0 and step 1 fill each array from its start without gaps, so both need room for
    // `frames` floats.
    fluid_synth_write_float(m_synth, frames, left, 0, 1, right, 0, 1);
  }

  fluid_settings_t* m_settings = nullptr;
  fluid_synth_t* m_synth = nullptr;
};

// ---------------------------------------------------------------------------
// Sound cards.

void RtAudioQuiet(RtAudioError::Type, const std::string& text) { PfTrace("RtAudio: %s\n", text.c_str()); }

// Finds a card device by name in a fresh list (numbers change when cards come
// and go).
bool FindCard(RtAudio& audio, const std::string& name, bool output, unsigned* id, RtAudio::DeviceInfo* info) {
  unsigned count = audio.getDeviceCount();
  for (unsigned i = 0; i < count; ++i) {
    RtAudio::DeviceInfo d = audio.getDeviceInfo(i);
    // A device that could not be probed has no usable channel counts. The direction is checked
    // too, as a name may belong to a device that only plays or only records.
    if (d.probed && d.name == name && (output ? d.outputChannels : d.inputChannels) > 0) {
      *id = i;
      *info = d;
      return true;
    }
  }
  // The caller's id and info are left untouched.
  return false;
}

// Prefers the wanted rate, then the card's preferred one, then the last it lists. A card with
// 44100 and 48000 that prefers 48000 gives 48000 when asked for 22050.
unsigned ChooseRate(const RtAudio::DeviceInfo& info, int wanted) {
  for (unsigned r : info.sampleRates)
    if ((int)r == wanted) return r;
  if (info.preferredSampleRate) return info.preferredSampleRate;
  return info.sampleRates.empty() ? 44100 : info.sampleRates.back();
}

class CardStream : public ModuleCardStream {
 public:
  CardStream(ModuleCardCallback callback, void* user) : m_callback(callback), m_user(user) {}
  ~CardStream() override {
    try {
      // There may be no stream to close, as OpenCard also drops this object when the card is
      // missing or does not open.
      if (m_audio && m_audio->isStreamOpen()) {
        if (m_audio->isStreamRunning()) m_audio->stopStream();
        m_audio->closeStream();
      }
    } catch (const std::exception& e) {
      PfTrace("Wave: closing a card stream: %s\n", e.what());
    }
  }
  int Start() override {
    try {
      m_audio->startStream();
      // With an error callback set, RtAudio can report a failure without throwing, so the stream
      // is asked: 1 means running, 0 not running, and -1 below an exception.
      return m_audio->isStreamRunning() ? 1 : 0;
    } catch (const std::exception& e) {
      PfTrace("Wave: cannot start a card stream (%s)\n", e.what());
      return -1;
    }
  }
  // The stream is opened in one direction, so one of the two buffers is null. The float casts
  // match the RTAUDIO_FLOAT32 format asked for in OpenCard, and returning 0 keeps the stream
  // going.
  static int Callback(void* output, void* input, unsigned int frames, double, RtAudioStreamStatus, void* user) {
    auto* self = static_cast<CardStream*>(user);
    self->m_callback(static_cast<float*>(output), static_cast<const float*>(input), frames, self->m_user);
    return 0;
  }
  std::unique_ptr<RtAudio> m_audio;

 private:
  ModuleCardCallback m_callback;
  void* m_user;
};

// ---------------------------------------------------------------------------

class Module : public SoundModule {
 public:
  std::vector<std::string> MidiPorts(bool input) override {
    return input ? ListPorts<RtMidiIn>() : ListPorts<RtMidiOut>();
  }

  std::unique_ptr<ModuleMidiOut> OpenMidiOut(const std::string& full) override {
    try {
      // On the heap because RtMidi keeps its address while ownership moves into MidiOut.
      auto failed = std::make_unique<std::atomic<bool>>(false);
      auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, kClientName);
      out->setErrorCallback(RtMidiQuiet, failed.get());
      int index = FindPort(*out, full);
      if (index < 0) return nullptr;
      out->openPort((unsigned)index, "Output");
      // With the error callback set, openPort can fail without throwing, so both the flag and the
      // port are checked.
      if (*failed || !out->isPortOpen()) return nullptr;
      return std::make_unique<MidiOut>(std::move(out), std::move(failed));
    } catch (const std::exception& e) {
      PfTrace("MIDI: cannot open output %s (%s)\n", full.c_str(), e.what());
      return nullptr;
    }
  }

  std::unique_ptr<ModuleMidiIn> OpenMidiIn(const std::string& full, ModuleMidiCallback callback, void* user) override {
    try {
      auto port = std::make_unique<MidiIn>(callback, user);
      port->m_failed = std::make_unique<std::atomic<bool>>(false);
      port->m_in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kClientName, 1000);
      RtMidiIn& in = *port->m_in;
      in.setErrorCallback(RtMidiQuiet, port->m_failed.get());
      int index = FindPort(in, full);
      if (index < 0) return nullptr;
      // RtMidi by default leaves out system exclusive, timing and active sensing messages; false
      // lets each of them through.
      in.ignoreTypes(false, false, false);
      // Set before the port opens, so that the first message already reaches the callback.
      in.setCallback(MidiIn::Callback, port.get());
      in.openPort((unsigned)index, "Input");
      if (*port->m_failed || !in.isPortOpen()) return nullptr;
      return port;
    } catch (const std::exception& e) {
      PfTrace("MIDI: cannot open input %s (%s)\n", full.c_str(), e.what());
      return nullptr;
    }
  }

  std::unique_ptr<ModuleSynth> CreateSynth(int rate, const std::vector<std::string>& soundFonts,
                                           MMRESULT* result) override {
    QuietFluidLogs();
    auto s = std::make_unique<Synth>();
    s->m_settings = new_fluid_settings();
    if (!s->m_settings) {
      *result = MMSYSERR_NOMEM;
      return nullptr;
    }
    // The settings must be complete before new_fluid_synth, which reads them. The thread-safe API
    // lets Send and Render be called from different threads.
    fluid_settings_setnum(s->m_settings, "synth.sample-rate", rate);
    fluid_settings_setint(s->m_settings, "synth.threadsafe-api", 1);
    s->m_synth = new_fluid_synth(s->m_settings);
    if (!s->m_synth) {
      *result = MMSYSERR_NOMEM;
      return nullptr;
    }
    // The order of the paths is the order of preference: the first font that is readable and loads
    // is used. Testing access first keeps a missing file from becoming a FluidSynth error.
    for (const std::string& path : soundFonts) {
      if (access(path.c_str(), R_OK) == 0 && fluid_synth_sfload(s->m_synth, path.c_str(), 1) != FLUID_FAILED) {
        *result = MMSYSERR_NOERROR;
        return s;
      }
    }
    PfTrace("MIDI: no General MIDI sound font for the synthesizer\n");
    *result = MMSYSERR_NODRIVER;
    return nullptr;
  }

  std::vector<ModuleCard> Cards() override {
    std::vector<ModuleCard> cards;
    try {
      RtAudio audio(RtAudio::LINUX_ALSA);
      audio.showWarnings(false);
      unsigned count = audio.getDeviceCount();
      for (unsigned i = 0; i < count; ++i) {
        RtAudio::DeviceInfo info = audio.getDeviceInfo(i);
        // OpenCard finds a card by its name, so one without a name could not be opened later.
        if (!info.probed || info.name.empty()) continue;
        cards.push_back(
            ModuleCard{info.name, info.outputChannels, info.inputChannels, info.isDefaultOutput, info.isDefaultInput});
      }
    } catch (const std::exception& e) {
      PfTrace("Wave: no sound card devices (%s)\n", e.what());
    }
    return cards;
  }

  // On entry channels and rate hold what is wanted, on success what the stream uses. The rate is
  // written only after the stream opens, but channels may already have changed when opening fails.
  CardOpen OpenCard(const std::string& name, bool output, int* channels, int* rate, ModuleCardCallback callback,
                    void* user, std::unique_ptr<ModuleCardStream>* stream) override {
    auto c = std::make_unique<CardStream>(callback, user);
    try {
      c->m_audio = std::make_unique<RtAudio>(RtAudio::LINUX_ALSA);
      c->m_audio->showWarnings(false);
      unsigned id;
      RtAudio::DeviceInfo info;
      if (!FindCard(*c->m_audio, name, output, &id, &info)) return CardOpen::kNotFound;
      unsigned streamRate = (unsigned)*rate;
      RtAudio::StreamParameters params;
      params.deviceId = id;
      // Output takes up to two channels, whatever was asked, at a rate the card offers. Input
      // keeps the wanted rate and is limited to the card's channels: 2 asked of a mono input gives
      // 1.
      if (output) {
        *channels = (int)std::min(2u, info.outputChannels);
        streamRate = ChooseRate(info, *rate);
      } else {
        *channels = (int)std::min<unsigned>((unsigned)*channels, info.inputChannels);
      }
      params.nChannels = (unsigned)*channels;
      RtAudio::StreamOptions options;
      options.streamName = kStreamName;
      // RtAudio may change this block size, so the callback goes by the frame count it is given.
      unsigned frames = kCardBlock;
      c->m_audio->openStream(output ? &params : nullptr, output ? nullptr : &params, RTAUDIO_FLOAT32, streamRate,
                             &frames, &CardStream::Callback, c.get(), &options, &RtAudioQuiet);
      // A failure may have gone to RtAudioQuiet instead of being thrown.
      if (!c->m_audio->isStreamOpen()) return CardOpen::kNotOpen;
      *rate = (int)streamRate;
    } catch (const std::exception& e) {
      PfTrace("Wave: cannot open %s (%s)\n", name.c_str(), e.what());
      return CardOpen::kFailed;
    }
    *stream = std::move(c);
    // Moving the pointer leaves the object where it is, so the address RtAudio holds stays valid.
    return CardOpen::kOpen;
  }
};

}  // namespace
}  // namespace pfmedia

// Gives the same object at every call; the caller must not delete it.
pfmedia::SoundModule* PfMediaSoundModule() {
  static pfmedia::Module* module = new pfmedia::Module;  // never destroyed: devices may close during exit
  return module;
}
