// The sound libraries (RtMidi, RtAudio, FluidSynth) live in a module of their
// own, libpf_media_sound.so beside this library, loaded the first time a
// device needs one of them: a start that opens no sound device never loads
// them. The module exports PfMediaSoundModule, which returns the one
// SoundModule it holds; nothing of it is unloaded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/midi.h"

namespace pfmedia {

// An output port of the ALSA sequencer; destroying it closes the port.
class ModuleMidiOut {
 public:
  virtual ~ModuleMidiOut() = default;
  // False when the message could not be sent.
  virtual bool Send(const BYTE* data, size_t size) = 0;
};

// An input port of the ALSA sequencer, delivering to its callback on the
// library's thread until it is destroyed.
class ModuleMidiIn {
 public:
  virtual ~ModuleMidiIn() = default;
};
using ModuleMidiCallback = void (*)(const BYTE* data, size_t size, void* user);

// The software synthesizer with its sound font.
class ModuleSynth {
 public:
  virtual ~ModuleSynth() = default;
  // One complete message with its status byte; FF resets the synthesizer.
  virtual void Send(const BYTE* data, size_t size) = 0;
  // Renders frames of stereo audio into two float arrays.
  virtual void Render(float* left, float* right, int frames) = 0;
};

struct ModuleCard {
  std::string name;
  unsigned outputs = 0, inputs = 0;
  bool defaultOutput = false, defaultInput = false;
};

// A stream of a sound card in 32-bit floats, interleaved; destroying it stops
// and closes it.
class ModuleCardStream {
 public:
  virtual ~ModuleCardStream() = default;
  // Starts the stream: 1 when it runs, 0 when it does not, -1 when the
  // library failed.
  virtual int Start() = 0;
};
// Called on the card's thread with `frames` frames to fill (output) or read
// (input).
using ModuleCardCallback = void (*)(float* output, const float* input, unsigned frames, void* user);

// Frames a card stream hands its callback at a time (the mixer's block).
const unsigned kCardBlock = 256;

enum class CardOpen { kOpen, kNotFound, kNotOpen, kFailed };

class SoundModule {
 public:
  virtual ~SoundModule() = default;
  // The full names of the sequencer's ports ("client:port client-id:port-id").
  virtual std::vector<std::string> MidiPorts(bool input) = 0;
  // The port of that name (or, when its numbers changed, of that name without
  // them); null when it is not there or does not open.
  virtual std::unique_ptr<ModuleMidiOut> OpenMidiOut(const std::string& full) = 0;
  virtual std::unique_ptr<ModuleMidiIn> OpenMidiIn(const std::string& full, ModuleMidiCallback callback,
                                                   void* user) = 0;
  // A synthesizer at `rate` with the first of the sound fonts that loads;
  // null with MMSYSERR_NOMEM or MMSYSERR_NODRIVER (no sound font).
  virtual std::unique_ptr<ModuleSynth> CreateSynth(int rate, const std::vector<std::string>& soundFonts,
                                                   MMRESULT* result) = 0;
  // The sound cards' devices.
  virtual std::vector<ModuleCard> Cards() = 0;
  // Opens the card device of that name for output (at most 2 channels, at
  // *rate when the card has it, else its preferred rate, written back) or for
  // input (at exactly *rate); *channels is asked for, and given back.
  virtual CardOpen OpenCard(const std::string& name, bool output, int* channels, int* rate, ModuleCardCallback callback,
                            void* user, std::unique_ptr<ModuleCardStream>* stream) = 0;
};

// The module, loaded at the first call; null, with the reason on standard
// error (once), when it cannot be loaded.
SoundModule* LoadSoundModule();

}  // namespace pfmedia

extern "C" {
// The module's one entry point.
pfmedia::SoundModule* PfMediaSoundModule();
}
