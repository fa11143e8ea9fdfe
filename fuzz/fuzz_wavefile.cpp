// The wave editor's RIFF WAVE files from outside bytes: read as a wave, then
// (when read) saved again in place, which walks the chunks once more and
// rewrites the format, alias and marker chunks; then read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kelvane/kelvane.h"
#include "temp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    setenv("PF_PROFILE_DIR", FuzzFolder().c_str(), 1);
    PfSetMessageBoxHook([](HWND, const char*, const char*, UINT type) { return PfDefaultMessageBoxAnswer(type); });
    return obj_Initialize() == 1;
  }();
  if (!started) return 0;
  TempFile file("fuzz.wav", data, size);
  int index = obj_LoadWave(nullptr, file.path());
  if (index >= 0 && obj_GetWave(0, index)) {
    WaveObject* w = obj_GetWave(0, index);
    w->modified = 1;
    if (w->format.dataLength > 0 && obj_SaveWave(nullptr, 0, index, 0) == 0)
      obj_LoadWave(nullptr, file.path());
  }
  while (obj_GetWaveCount() > 0) obj_EmptyWave(0, 0);
  return 0;
}
