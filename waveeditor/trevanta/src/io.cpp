/*
 * Turns stored PCM samples into ints centred on zero and back, and can show a watcher the bytes
 * written to one output. ReadBlock and WriteBlock convert through one byte buffer per thread,
 * obtained from Raw. Sample data goes out through WriteAll, where the watcher is called. Reads and
 * writes carry on from the descriptor's current offset, so the order of calls matters.
 */
#include "io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace trevanta {

// Belongs before building a Pcm, which would treat 24 bits as 16 without complaint.
bool Valid(const WaveDataBlock* b) {
  return b && (b->bitsPerSample == 8 || b->bitsPerSample == 16) && (b->channels == 1 || b->channels == 2) &&
         b->samplesPerSec > 0;
}

namespace {
thread_local std::vector<uint8_t> raw;

struct Watch {
  int output = -1;
  void (*watcher)(const void*, size_t, void*) = nullptr;
  void* context = nullptr;
};
thread_local Watch watch;

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    // Reports only the bytes this write accepted, so those sent before a later failure have
    // already been seen.
    if (fd == watch.output && watch.watcher) watch.watcher(p, (size_t)w, watch.context);
    p += w;
    n -= (size_t)w;
  }
  return true;
}
}  // namespace

}  // namespace trevanta

// Holds one watch per thread: a new call replaces the last, a null watcher ends it, and writes
// from other threads go unreported.
void eff_WatchOutput(int output, void (*watcher)(const void* data, size_t n, void* context), void* context) {
  trevanta::watch = watcher ? trevanta::Watch{output, watcher, context} : trevanta::Watch{};
}

namespace trevanta {

// The raw bytes of a block: thread-local, so taken once per call (each use of
// a thread-local of a shared library is a call).
std::vector<uint8_t>& Raw(size_t bytes) {
  std::vector<uint8_t>& r = raw;
  // Only grows, so a pointer into it lasts until a larger request on the same thread.
  if (r.size() < bytes) r.resize(bytes);
  return r;
}

long ReadRaw(int fd, const Pcm& p, uint8_t* bytes, long k) {
  size_t want = (size_t)k * (size_t)p.Bytes();
  size_t got = 0;
  while (got < want) {
    ssize_t r = read(fd, bytes + got, want - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += (size_t)r;
  }
  // Seven bytes of 16-bit data make three samples, and the offset steps back by one.
  if (got % (size_t)p.Bytes()) lseek(fd, -(off_t)(got % (size_t)p.Bytes()), SEEK_CUR);
  return (long)(got / (size_t)p.Bytes());
}

bool WriteRaw(int fd, const uint8_t* bytes, size_t n) { return WriteAll(fd, bytes, n); }

long ReadBlock(int fd, const Pcm& p, int* x, long k) {
  uint8_t* bytes = Raw((size_t)k * (size_t)p.Bytes()).data();
  const long n = ReadRaw(fd, p, bytes, k);
  if (n < 0) return -1;
  if (p.bits == 8) {
    for (long i = 0; i < n; ++i) x[i] = (int)bytes[i] - 128;
  } else {
    for (long i = 0; i < n; ++i) {
      int16_t v;
      std::memcpy(&v, bytes + 2 * i, 2);  // little-endian samples on a little-endian host
      x[i] = v;
    }
  }
  return n;
}

bool WriteBlock(int fd, const Pcm& p, const int* x, long k) {
  size_t size = (size_t)k * (size_t)p.Bytes();
  uint8_t* bytes = Raw(size).data();
  const int low = p.Low(), high = p.High();
  if (p.bits == 8) {
    for (long i = 0; i < k; ++i) bytes[i] = (uint8_t)(std::clamp(x[i], low, high) + 128);
  } else {
    for (long i = 0; i < k; ++i) {
      // Clamping comes before narrowing; otherwise 40000 would wrap to -25536.
      const int16_t v = (int16_t)std::clamp(x[i], low, high);
      std::memcpy(bytes + 2 * i, &v, 2);
    }
  }
  return WriteAll(fd, bytes, size);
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

bool Skip(int fd, const Pcm& p, long samples) { return lseek(fd, (off_t)samples * p.Bytes(), SEEK_CUR) >= 0; }

Choice::Choice(const Pcm& p) {
  const EffectSettings& s = *eff_Settings();
  left = p.channels == 1 || s.left;
  right = p.channels == 1 || s.right;
}

// Relies on i being counted from a left sample.
bool Chosen(const Pcm& p, long i) {
  if (p.channels == 1) return true;
  const EffectSettings& s = *eff_Settings();
  return (i & 1) ? s.right : s.left;
}

}  // namespace trevanta
