// Format converter. Conversion runs on whole frames: output frame j takes
// source frame floor(j x S / T) (S, T the frame rates), so positions are exact
// integers and a long conversion read in many blocks never drifts. Channels
// map per frame (stereo to mono keeps the left, mono to stereo repeats it), so
// left stays left whatever the rates.
#include "kelvane/convert.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct Format {
  uint32_t rate = 0;
  int channels = 0;
  int bits = 0;
  int Bytes() const { return bits / 8; }
  int FrameBytes() const { return channels * Bytes(); }
};

struct Conversion {
  int status = -1;
  Format target;
  bool open = false;
  int fd = -1;
  WaveObject source;
  Format from;
  uint64_t sourceFrames = 0;  // whole frames in the source's data
  uint64_t outFrame = 0;      // next target frame to deliver
  std::vector<uint8_t> buffer;
};

Conversion g;

Format FormatOf(const WaveDataBlock& b) {
  return Format{b.samplesPerSec, (int)b.channels, (int)b.bitsPerSample};
}

bool Valid(const Format& f) {
  return f.rate > 0 && (f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16);
}

// Target frames the whole source gives.
uint64_t TotalOut() {
  return g.sourceFrames * g.target.rate / g.from.rate;
}

uint64_t SourceFrameOf(uint64_t outFrame) {
  return outFrame * g.from.rate / g.target.rate;
}

bool ResetSource() {
  if (!Valid(g.target) || !Valid(g.from)) return false;
  g.sourceFrames = g.source.format.dataLength / (uint32_t)g.from.channels;
  g.outFrame = 0;
  return lseek(g.fd, g.source.format.dataOffset, SEEK_SET) >= 0;
}

void CloseSourceFile() {
  if (g.fd >= 0) close(g.fd);
  g.fd = -1;
  g.open = false;
  g.buffer.clear();
  g.buffer.shrink_to_fit();
}

// One sample of the source as a 16-bit value, or as an 8-bit stored byte.
inline int Sample16(const uint8_t* p, int bits) {
  if (bits == 16) return (int16_t)(uint16_t)(p[0] | (p[1] << 8));
  return ((int)p[0] - 128) * 256;
}

inline void Store(uint8_t* out, int bits, int v16) {
  if (bits == 16) {
    out[0] = (uint8_t)(v16 & 0xff);
    out[1] = (uint8_t)((v16 >> 8) & 0xff);
  } else {
    out[0] = (uint8_t)(((v16 >> 8) + 128) & 0xff);
  }
}

bool ReadFully(int fd, uint8_t* p, size_t n, off_t at) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = pread(fd, p + done, n - done, at + (off_t)done);
    if (r <= 0) return false;
    done += (size_t)r;
  }
  return true;
}

}  // namespace

int max_OpenMatrix(const WaveObject* record, int rate, int channels, int bits) {
  if (record)
    g.target = FormatOf(record->format);
  else
    g.target = Format{(uint32_t)std::max(rate, 0), channels, bits};
  g.status = Valid(g.target) ? 1 : -1;
  if (g.open && (g.status != 1 || !ResetSource())) {
    CloseSourceFile();
    g.status = -1;
  }
  return g.status;
}

int max_OpenSource(const WaveObject* record, int32_t size) {
  if (g.status == -1 || !record) return -1;
  if (g.open) CloseSourceFile();
  int fd = open(record->workName, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  g.fd = fd;
  g.source = *record;
  g.from = FormatOf(record->format);
  g.open = true;
  if (!ResetSource()) {
    CloseSourceFile();
    return -1;
  }
  try {
    g.buffer.reserve((size_t)std::max(size, 0) + 1024);
  } catch (...) {
    CloseSourceFile();
    return -1;
  }
  return fd;
}

int32_t max_ReadSource(int32_t n, void* buffer) {
  if (!g.open || g.status == -1 || n <= 0 || !buffer) return 0;
  const Format& s = g.from;
  const Format& t = g.target;
  uint64_t total = TotalOut();
  if (g.outFrame >= total) return 0;
  uint64_t frames = std::min<uint64_t>((uint64_t)n / (uint64_t)t.channels, total - g.outFrame);
  if (frames == 0) return 0;
  uint64_t first = SourceFrameOf(g.outFrame);
  uint64_t last = std::min(SourceFrameOf(g.outFrame + frames - 1), g.sourceFrames - 1);
  uint64_t count = last - first + 1;
  size_t bytes = (size_t)(count * (uint64_t)s.FrameBytes());
  off_t at = (off_t)g.source.format.dataOffset + (off_t)(first * (uint64_t)s.FrameBytes());
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (s.bits == t.bits && s.channels == t.channels && s.rate == t.rate) {
    if (!ReadFully(g.fd, out, bytes, at)) return 0;
    g.outFrame += frames;
    return (int32_t)(frames * (uint64_t)t.channels);
  }
  if (g.buffer.size() < bytes) g.buffer.resize(bytes);
  if (!ReadFully(g.fd, g.buffer.data(), bytes, at)) return 0;
  const int sb = s.Bytes(), tb = t.Bytes();
  // Frame index advances by whole steps plus a remainder carried in integers.
  const uint64_t stepWhole = s.rate / t.rate, stepRem = s.rate % t.rate;
  uint64_t src = first;
  uint64_t rem = (g.outFrame * s.rate) % t.rate;
  for (uint64_t j = 0; j < frames; ++j) {
    const uint8_t* in = g.buffer.data() + (size_t)((src - first) * (uint64_t)s.FrameBytes());
    int left = Sample16(in, s.bits);
    int right = s.channels == 2 ? Sample16(in + sb, s.bits) : left;
    if (t.bits == s.bits && t.channels == s.channels) {
      std::memcpy(out, in, (size_t)t.FrameBytes());
    } else {
      Store(out, t.bits, left);
      if (t.channels == 2) Store(out + tb, t.bits, right);
    }
    out += t.FrameBytes();
    src += stepWhole;
    rem += stepRem;
    if (rem >= t.rate) {
      rem -= t.rate;
      ++src;
    }
  }
  g.outFrame += frames;
  return (int32_t)(frames * (uint64_t)t.channels);
}

int32_t max_SeekSource(int32_t position) {
  if (!g.open || g.status == -1) return 0;
  if (position < 0) position = 0;
  uint64_t frame = std::min<uint64_t>((uint64_t)position / (uint64_t)g.target.channels, TotalOut());
  g.outFrame = frame;
  return (int32_t)(frame * (uint64_t)g.target.channels);
}

int32_t max_Calculate(int32_t n, int flags) {
  if (!g.open || g.status == -1 || n < 0) return 0;
  uint64_t result;
  if (!(flags & 1)) {
    uint64_t frames = (uint64_t)n / (uint64_t)g.from.channels;
    result = frames * g.target.rate / g.from.rate * (uint64_t)g.target.channels;
    if (flags & 2) result *= (uint64_t)g.target.Bytes();
  } else {
    uint64_t frames = (uint64_t)n / (uint64_t)g.target.channels;
    result = frames * g.from.rate / g.target.rate * (uint64_t)g.from.channels;
    if (flags & 2) result *= (uint64_t)g.from.Bytes();
  }
  return (int32_t)std::min<uint64_t>(result, INT32_MAX);
}

int max_CloseSource() {
  CloseSourceFile();
  return -1;
}

int max_CloseMatrix() {
  if (!g.open) g.status = -1;
  return g.status;
}
