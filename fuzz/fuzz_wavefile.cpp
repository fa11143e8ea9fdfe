// The wave editor's RIFF WAVE files from outside bytes: read as a wave, its
// samples converted to another rate, width and channel count (the format the
// last input byte picks), then (when read) saved again in place, which walks
// the chunks once more and rewrites the format, alias and marker chunks; then
// read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <vector>

#include "kelvane/convert.h"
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
    static const int rates[4] = {8000, 11025, 22050, 48000};
    const uint8_t pick = size ? data[size - 1] : 0;
    if (max_OpenMatrix(nullptr, rates[pick & 3], pick & 4 ? 2 : 1, pick & 8 ? 16 : 8) == 1 &&
        max_OpenSource(w, 8192) != -1) {
      std::vector<uint8_t> out(8192 * 2);
      for (int n = 0; n < 16 && max_ReadSource(8192, out.data()) > 0; ++n) {
      }
      max_SeekSource((int32_t)(pick * 97));
      max_ReadSource(100, out.data());
    }
    max_CloseSource();
    max_CloseMatrix();
    w->modified = 1;
    if (w->format.dataLength > 0 && obj_SaveWave(nullptr, 0, index, 0) == 0) obj_LoadWave(nullptr, file.path());
  }
  while (obj_GetWaveCount() > 0) obj_EmptyWave(0, 0);
  return 0;
}
