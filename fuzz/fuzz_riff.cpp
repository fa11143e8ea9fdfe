// RIFF files from outside bytes through the buffered file calls: every chunk
// is found, its data read, and left again, down to lists inside lists.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/mmio.h"
#include "temp_file.h"

namespace {

void Walk(HMMIO h, const MMCKINFO* parent, int depth) {
  MMCKINFO chunk{};
  std::vector<char> buffer(256);
  for (int n = 0; n < 64 && mmioDescend(h, &chunk, parent, 0) == MMSYSERR_NOERROR; ++n) {
    if ((chunk.ckid == FOURCC_RIFF || chunk.ckid == FOURCC_LIST) && depth < 4) {
      Walk(h, &chunk, depth + 1);
    } else {
      mmioRead(h, buffer.data(), (LONG)buffer.size());
    }
    if (mmioAscend(h, &chunk, 0) != MMSYSERR_NOERROR) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TempFile file("fuzz.riff", data, size);
  MMIOINFO info{};
  HMMIO h = mmioOpen(const_cast<char*>(file.path()), &info, MMIO_READ | MMIO_ALLOCBUF);
  if (!h) return 0;
  Walk(h, nullptr, 0);
  // The same from a form of a given type.
  mmioSeek(h, 0, SEEK_SET);
  MMCKINFO wave{};
  wave.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  if (mmioDescend(h, &wave, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR) {
    MMCKINFO fmt{};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(h, &fmt, &wave, MMIO_FINDCHUNK) == MMSYSERR_NOERROR) mmioAscend(h, &fmt, 0);
  }
  mmioClose(h, 0);
  return 0;
}
