// Format converter. Conversion runs on whole frames: the whole source of N
// frames at rate S gives floor(N x T / S) frames at rate T, so positions are
// exact integers and a long conversion read in many blocks never drifts.
// Channels map per frame (stereo to mono keeps the left, mono to stereo
// repeats it), so left stays left whatever the rates. Between two rates the
// samples go through a band-limited resampler (high quality, 20 bits), so a
// tone above the new Nyquist frequency is filtered out instead of folding
// back as an alias; at one rate samples are copied.
#include "kelvane/convert.h"

#include <fcntl.h>
#include <soxr.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "internal.h"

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
  // Resampling between two rates: the resampler pulls source frames from
  // readFrame on, mapped to the target's channels; `discard` frames of its
  // output are dropped after a seek.
  soxr_t resampler = nullptr;
  bool failed = false;
  uint64_t readFrame = 0;
  uint64_t discard = 0;
  std::vector<float> in, out;
};

Conversion g;

Format FormatOf(const WaveDataBlock& b) { return Format{b.samplesPerSec, (int)b.channels, (int)b.bitsPerSample}; }

bool Valid(const Format& f) {
  return f.rate > 0 && (f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16);
}

// Target frames the whole source gives.
uint64_t TotalOut() { return g.sourceFrames * g.target.rate / g.from.rate; }

uint64_t SourceFrameOf(uint64_t outFrame) { return outFrame * g.from.rate / g.target.rate; }

void DropResampler() {
  if (g.resampler) soxr_delete(g.resampler);
  g.resampler = nullptr;
}

size_t FeedResampler(void*, soxr_in_t* data, size_t requested);

// Frames the resampler takes from its input at a time.
constexpr size_t kFeedFrames = 4096;

// Starts resampling at target frame `frame`: from the source frame whose time
// is a whole number of target frames before it (a multiple of S / gcd), a
// little earlier still so the filter has settled, dropping what comes before.
bool StartResampler(uint64_t frame) {
  DropResampler();
  g.failed = false;
  const uint64_t S = g.from.rate, T = g.target.rate;
  const uint64_t period = S / std::gcd(S, T);  // source frames of a whole number of target frames
  const uint64_t wanted = frame * S / T;
  const uint64_t settle = 4 * S / 1000 + 64;  // 4 ms: the filter's reach, with room
  uint64_t start = wanted > settle ? (wanted - settle) / period * period : 0;
  g.readFrame = start;
  g.discard = frame - start * T / S;
  soxr_error_t error = nullptr;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  g.resampler = soxr_create((double)S, (double)T, (unsigned)g.target.channels, &error, nullptr, &quality, &runtime);
  if (error || !g.resampler) {
    DropResampler();
    return false;
  }
  if (soxr_set_input_fn(g.resampler, FeedResampler, nullptr, kFeedFrames)) {
    DropResampler();
    return false;
  }
  return true;
}

bool ResetSource() {
  if (!Valid(g.target) || !Valid(g.from)) return false;
  g.sourceFrames = g.source.format.dataLength / (uint32_t)g.from.channels;
  g.outFrame = 0;
  DropResampler();
  if (g.from.rate != g.target.rate && !StartResampler(0)) return false;
  return lseek(g.fd, g.source.format.dataOffset, SEEK_SET) >= 0;
}

void CloseSourceFile() {
  DropResampler();
  g.in.clear();
  g.in.shrink_to_fit();
  g.out.clear();
  g.out.shrink_to_fit();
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

// The resampler's input: source frames as floats in the target's channels.
size_t FeedResampler(void*, soxr_in_t* data, size_t requested) {
  const Format& s = g.from;
  const int tch = g.target.channels;
  const uint64_t count = std::min<uint64_t>({requested, kFeedFrames, g.sourceFrames - g.readFrame});
  g.in.resize(kFeedFrames * (size_t)tch);
  *data = g.in.data();
  if (count == 0) return 0;  // the end of the source
  const size_t bytes = (size_t)count * (size_t)s.FrameBytes();
  if (g.buffer.size() < bytes) g.buffer.resize(bytes);
  const off_t at = (off_t)g.source.format.dataOffset + (off_t)(g.readFrame * (uint64_t)s.FrameBytes());
  if (!ReadFully(g.fd, g.buffer.data(), bytes, at)) {
    g.failed = true;
    *data = nullptr;
    return 0;
  }
  const uint8_t* p = g.buffer.data();
  const int sb = s.Bytes();
  float* f = g.in.data();
  for (uint64_t i = 0; i < count; ++i, p += s.FrameBytes()) {
    const float left = (float)Sample16(p, s.bits) * (1.0f / 32768);
    *f++ = left;
    if (tch == 2) *f++ = s.channels == 2 ? (float)Sample16(p + sb, s.bits) * (1.0f / 32768) : left;
  }
  g.readFrame += count;
  return (size_t)count;
}

// Delivers `frames` resampled target frames; false when the source fails.
bool Resample(uint8_t* out, uint64_t frames) {
  const Format& t = g.target;
  const size_t tch = (size_t)t.channels;
  while (g.discard > 0) {
    g.out.resize(kFeedFrames * tch);
    const size_t want = (size_t)std::min<uint64_t>(g.discard, kFeedFrames);
    const size_t got = soxr_output(g.resampler, g.out.data(), want);
    if (g.failed || soxr_error(g.resampler)) return false;
    g.discard -= got;
    if (got < want) break;
  }
  g.out.resize((size_t)frames * tch);
  size_t got = g.discard > 0 ? 0 : soxr_output(g.resampler, g.out.data(), (size_t)frames);
  if (g.failed || soxr_error(g.resampler)) return false;
  // The resampler's last frames may fall short of the whole count: silence.
  std::fill(g.out.begin() + (ptrdiff_t)(got * tch), g.out.end(), 0.0f);
  const int tb = t.Bytes();
  for (size_t i = 0; i < (size_t)frames * tch; ++i, out += tb) {
    const long v = std::lrint(g.out[i] * 32768.0f);
    Store(out, t.bits, (int)std::clamp<long>(v, -32768, 32767));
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
  // The working name is stored upper-cased: the file is found as every
  // other call of the library finds it.
  int fd = open(KvNative(record->workName).c_str(), O_RDONLY | O_CLOEXEC);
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
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (g.resampler) {
    if (!Resample(out, frames)) return 0;
    g.outFrame += frames;
    return (int32_t)(frames * (uint64_t)t.channels);
  }
  uint64_t first = SourceFrameOf(g.outFrame);
  uint64_t last = std::min(SourceFrameOf(g.outFrame + frames - 1), g.sourceFrames - 1);
  uint64_t count = last - first + 1;
  size_t bytes = (size_t)(count * (uint64_t)s.FrameBytes());
  off_t at = (off_t)g.source.format.dataOffset + (off_t)(first * (uint64_t)s.FrameBytes());
  if (s.bits == t.bits && s.channels == t.channels && s.rate == t.rate) {
    if (!ReadFully(g.fd, out, bytes, at)) return 0;
    g.outFrame += frames;
    return (int32_t)(frames * (uint64_t)t.channels);
  }
  if (g.buffer.size() < bytes) g.buffer.resize(bytes);
  if (!ReadFully(g.fd, g.buffer.data(), bytes, at)) return 0;
  const int sb = s.Bytes(), tb = t.Bytes();
  // One rate here: output frame j is source frame j.
  uint64_t src = first;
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
    ++src;
  }
  g.outFrame += frames;
  return (int32_t)(frames * (uint64_t)t.channels);
}

int32_t max_SeekSource(int32_t position) {
  if (!g.open || g.status == -1) return 0;
  if (position < 0) position = 0;
  uint64_t frame = std::min<uint64_t>((uint64_t)position / (uint64_t)g.target.channels, TotalOut());
  g.outFrame = frame;
  if (g.from.rate != g.target.rate && !StartResampler(frame)) {
    CloseSourceFile();
    g.status = -1;
    return 0;
  }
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
