// PCM WAV files for the file devices: a writer that completes the sizes when
// it closes, and a reader that checks every chunk against the file's size.

#include <cstring>

#include "platform/debug.h"
#include "wave_internal.h"

namespace pfmedia {
namespace {

// Stores PCM audio in RIFF files and reads it back. The writer puts down a header with provisional
// sizes, appends and counts the samples, and on closing goes back to fill in both sizes from that
// count. The reader walks the chunks until it has a format and stands at the first sample byte,
// then hands out whole frames until m_dataLeft is used up. Numbers are moved byte by byte, lowest
// first, so the machine's own byte order does not matter.
void Put16(BYTE* p, uint32_t v) {
  p[0] = (BYTE)v;
  p[1] = (BYTE)(v >> 8);
}
void Put32(BYTE* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}
uint32_t Get16(const BYTE* p) { return p[0] | (uint32_t)p[1] << 8; }
// Get16 returns an unsigned 32-bit value, so shifting the upper half by 16 cannot overflow a
// signed int.
uint32_t Get32(const BYTE* p) { return Get16(p) | Get16(p + 2) << 16; }

const uint32_t kHeaderBytes = 44;
// Data beyond this would make the RIFF size overflow 32 bits.
const uint32_t kMaxData = 0xFFFFFFFFu - kHeaderBytes;

}  // namespace

bool WavWriter::Open(const std::string& path, const PcmFormat& f) {
  Close();
  m_file = fopen(path.c_str(), "wb");
  if (!m_file) {
    PfTrace("Wave: cannot create %s\n", path.c_str());
    return false;
  }
  BYTE h[kHeaderBytes];
  memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own 8 bytes of tag and size, which gives 36 while there is no
  // data.
  Put32(h + 4, kHeaderBytes - 8);
  memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, WAVE_FORMAT_PCM);
  Put16(h + 22, (uint32_t)f.channels);
  Put32(h + 24, (uint32_t)f.rate);
  Put32(h + 28, (uint32_t)(f.rate * f.BlockAlign()));
  Put16(h + 32, (uint32_t)f.BlockAlign());
  Put16(h + 34, (uint32_t)f.bits);
  memcpy(h + 36, "data", 4);
  Put32(h + 40, 0);
  m_dataBytes = 0;
  // A header that cannot be written still lets Open return true; m_failed then turns Write into a
  // no-op and makes Close return false.
  m_failed = fwrite(h, 1, sizeof h, m_file) != sizeof h;
  return true;
}

void WavWriter::Write(const BYTE* data, size_t bytes) {
  if (!m_file || m_failed) return;
  if (bytes > kMaxData - m_dataBytes) bytes = kMaxData - m_dataBytes;  // a full file keeps what fits
  if (fwrite(data, 1, bytes, m_file) != bytes) {
    PfTrace("Wave: write error in the output file\n");
    m_failed = true;
    return;
  }
  m_dataBytes += (uint32_t)bytes;
}

bool WavWriter::Close() {
  if (!m_file) return true;
  bool ok = !m_failed;
  uint32_t padded = m_dataBytes;
  if (padded & 1) {  // chunks keep an even size
    BYTE zero = 0;
    ok = ok && fwrite(&zero, 1, 1, m_file) == 1;
    ++padded;
  }
  BYTE size[4];
  // The pad byte counts in the RIFF size but not in the data size: 5 data bytes give 36 + 6 = 42
  // at offset 4 and 5 at offset 40. After an earlier failure both updates are skipped.
  Put32(size, kHeaderBytes - 8 + padded);
  ok = ok && fseek(m_file, 4, SEEK_SET) == 0 && fwrite(size, 1, 4, m_file) == 4;
  Put32(size, m_dataBytes);
  ok = ok && fseek(m_file, 40, SEEK_SET) == 0 && fwrite(size, 1, 4, m_file) == 4;
  // fclose stands first so that the file is closed even when ok is already false; it can also
  // report buffered data that did not reach the disk.
  ok = fclose(m_file) == 0 && ok;
  m_file = nullptr;
  if (!ok) PfTrace("Wave: the output file could not be completed\n");
  return ok;
}

WavReader::~WavReader() {
  if (m_file) fclose(m_file);
}

bool WavReader::Open(const std::string& path, std::string* error) {
  if (m_file) fclose(m_file);
  m_file = fopen(path.c_str(), "rb");
  if (!m_file) {
    *error = "cannot open " + path;
    return false;
  }
  // Clearing m_file makes Read return 0 after a failed Open.
  auto fail = [&](const char* why) {
    *error = path + ": " + why;
    fclose(m_file);
    m_file = nullptr;
    return false;
  };
  if (fseek(m_file, 0, SEEK_END) != 0) return fail("cannot be read");
  long end = ftell(m_file);
  if (end < 12 || fseek(m_file, 0, SEEK_SET) != 0) return fail("not a RIFF WAVE file");
  BYTE head[12];
  if (fread(head, 1, 12, m_file) != 12 || memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0)
    return fail("not a RIFF WAVE file");
  uint64_t fileSize = (uint64_t)end;
  uint64_t at = 12;
  bool haveFormat = false;
  while (at + 8 <= fileSize) {
    BYTE chunk[8];
    if (fseek(m_file, (long)at, SEEK_SET) != 0 || fread(chunk, 1, 8, m_file) != 8) break;
    uint64_t size = Get32(chunk + 4);
    uint64_t body = at + 8;
    if (memcmp(chunk, "fmt ", 4) == 0) {
      BYTE f[16];
      // A longer format chunk is accepted; its extra bytes are skipped because the next position
      // comes from size, not from what was read.
      if (size < 16 || body + 16 > fileSize || fread(f, 1, 16, m_file) != 16) return fail("damaged format chunk");
      WAVEFORMATEX w{};
      w.wFormatTag = (WORD)Get16(f);
      w.nChannels = (WORD)Get16(f + 2);
      w.nSamplesPerSec = Get32(f + 4);
      w.nAvgBytesPerSec = Get32(f + 8);
      w.nBlockAlign = (WORD)Get16(f + 12);
      w.wBitsPerSample = (WORD)Get16(f + 14);
      if (!ValidWaveFormat(&w)) return fail("not a PCM format of 1 or 2 channels of 8 or 16 bits");
      m_format = ToPcm(w);
      haveFormat = true;
    } else if (memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return fail("data before the format");
      // A size beyond the end of the file (a recording cut short) keeps the
      // data that is there.
      uint64_t bytes = std::min(size, fileSize - body);
      // Only whole frames count: 1003 bytes of 4-byte frames leave 1000. The file now stands at
      // body, where Read continues without a seek.
      m_dataLeft = bytes - bytes % (uint64_t)m_format.BlockAlign();
      return true;
    }
    // An odd chunk is followed by a pad byte: one at 36 with size 5 puts the next at 36 + 8 + 5 +
    // 1 = 50. In 64 bits a huge size ends the loop instead of wrapping round.
    at = body + size + (size & 1);
  }
  return fail(haveFormat ? "no data chunk" : "no format chunk");
}

size_t WavReader::Read(BYTE* out, size_t frames) {
  if (!m_file) return 0;
  size_t block = (size_t)m_format.BlockAlign();
  size_t want = (size_t)std::min<uint64_t>(frames, m_dataLeft / block);
  size_t got = want ? fread(out, block, want, m_file) : 0;
  m_dataLeft = got == want ? m_dataLeft - got * block : 0;  // a read error ends the data
  return got;
}

}  // namespace pfmedia
