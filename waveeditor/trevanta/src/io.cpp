#include "io.h"

#include <cerrno>
#include <vector>

namespace trevanta {

bool Valid(const WaveDataBlock* b) {
  return b && (b->bitsPerSample == 8 || b->bitsPerSample == 16) && (b->channels == 1 || b->channels == 2) &&
         b->samplesPerSec > 0;
}

namespace {
thread_local std::vector<uint8_t> raw;

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= (size_t)w;
  }
  return true;
}
}  // namespace

long ReadBlock(int fd, const Pcm& p, int* x, long k) {
  size_t want = (size_t)k * (size_t)p.Bytes();
  if (raw.size() < want) raw.resize(want);
  size_t got = 0;
  while (got < want) {
    ssize_t r = read(fd, raw.data() + got, want - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += (size_t)r;
  }
  long n = (long)(got / (size_t)p.Bytes());
  if (got % (size_t)p.Bytes()) lseek(fd, -(off_t)(got % (size_t)p.Bytes()), SEEK_CUR);
  if (p.bits == 8) {
    for (long i = 0; i < n; ++i) x[i] = (int)raw[(size_t)i] - 128;
  } else {
    for (long i = 0; i < n; ++i) x[i] = (int16_t)(uint16_t)(raw[2 * (size_t)i] | (raw[2 * (size_t)i + 1] << 8));
  }
  return n;
}

bool WriteBlock(int fd, const Pcm& p, const int* x, long k) {
  size_t bytes = (size_t)k * (size_t)p.Bytes();
  if (raw.size() < bytes) raw.resize(bytes);
  if (p.bits == 8) {
    for (long i = 0; i < k; ++i) raw[(size_t)i] = (uint8_t)(p.Clamp(x[i]) + 128);
  } else {
    for (long i = 0; i < k; ++i) {
      int v = p.Clamp(x[i]);
      raw[2 * (size_t)i] = (uint8_t)(v & 0xff);
      raw[2 * (size_t)i + 1] = (uint8_t)((v >> 8) & 0xff);
    }
  }
  return WriteAll(fd, raw.data(), bytes);
}

bool WriteZero(int fd, const Pcm& p, long k) {
  std::vector<int> z((size_t)std::min<long>(k, kBlock), 0);
  while (k > 0) {
    long m = std::min<long>(k, kBlock);
    if (!WriteBlock(fd, p, z.data(), m)) return false;
    k -= m;
  }
  return true;
}

bool Skip(int fd, const Pcm& p, long samples) {
  return lseek(fd, (off_t)samples * p.Bytes(), SEEK_CUR) >= 0;
}

bool Chosen(const Pcm& p, long i) {
  if (p.channels == 1) return true;
  const EffectSettings& s = *eff_Settings();
  return (i & 1) ? s.right : s.left;
}

}  // namespace trevanta
