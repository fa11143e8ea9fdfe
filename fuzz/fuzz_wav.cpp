// WAV files from outside bytes, through both readers: the media layer's (the
// file a wave input plays) for its format and every frame, and the device
// layer's for its format and duration, every sample byte, and seeks in
// milliseconds, samples and bytes to the amount in the file's last eight
// bytes, from each origin.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "portlane/CWaveFile.h"
#include "temp_file.h"
#include "wave_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TempFile file("fuzz.wav", data, size);
  {
    pfmedia::WavReader media;
    std::string error;
    if (media.Open(file.path(), &error)) {
      const int block = media.Format().BlockAlign();
      std::vector<BYTE> frames((size_t)(block > 0 ? block : 1) * 256);
      for (int n = 0; n < 64 && media.Read(frames.data(), 256) > 0; ++n) {
      }
    }
  }
  MD_DevFormat format{};
  CWaveFile::FileFormat(file.path(), format);
  CWaveFile::FileDuration(file.path());
  // One reader for the process, as a wave input keeps its device: making
  // one starts the device's thread, which is no part of reading a file. It
  // is left as a new one is: closed, without a format.
  static CWaveFileRead& reader = *new CWaveFileRead;
  struct Done {
    ~Done() {
      reader.Close();
      reader.SetFormat(nullptr);
    }
  } done;
  reader.SetFilename(file.path());
  if (reader.Open(0) != 1) return 0;
  std::vector<unsigned char> buffer(4096);
  for (int n = 0; n < 64 && reader.Read(buffer.data(), (int)buffer.size()) > 0; ++n) {
  }
  DWORD amounts[2] = {0, 0};
  if (size >= 8) std::memcpy(amounts, data + size - 8, 8);
  for (DWORD amount : amounts) {
    for (UINT kind : {TIME_MS, TIME_SAMPLES, TIME_BYTES}) {
      for (int origin = 0; origin < 3; ++origin) {
        MMTIME time{};
        time.wType = kind;
        time.u.ms = amount;
        reader.Seek(&time, origin);
        reader.Read(buffer.data(), 16);
      }
    }
  }
  return 0;
}
