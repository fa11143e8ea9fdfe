// The wave editor's MIDI file objects from outside bytes: a standard or RIFF
// MIDI file read into an object, its tracks merged into one stream with times
// in microseconds; the merged stream is then read whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kelvane/midi.h"
#include "temp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    setenv("PF_PROFILE_DIR", FuzzFolder().c_str(), 1);
    PfSetMessageBoxHook([](HWND, const char*, const char*, UINT type) { return PfDefaultMessageBoxAnswer(type); });
    return obj_Initialize() == 1;
  }();
  if (!started) return 0;
  TempFile file("fuzz.mid", data, size);
  const int index = obj_LoadMidi(nullptr, file.path());
  if (index >= 0) {
    if (const MidiObject* m = obj_GetMidi(0, index)) {
      uint32_t length = 0;
      const uint8_t* stream = obj_GetMidiStream(m->stream, &length);
      volatile uint8_t sum = 0;
      for (uint32_t i = 0; stream && i < length; ++i) sum = sum ^ stream[i];
    }
  }
  obj_FreeMidi();
  return 0;
}
