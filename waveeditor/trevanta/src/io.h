// Sample input and output shared by the effects: blocks of raw PCM decoded
// to values relative to the zero level, and encoded back with clamping.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <vector>

#include "trevanta/trevanta.h"

namespace trevanta {

constexpr int32_t kBlock = 16000;  // samples per working block (whole frames)

struct Pcm {
  int bits = 16;
  int channels = 1;
  int full = 32767;  // full scale F
  explicit Pcm(const WaveDataBlock* b)
      : bits(b->bitsPerSample == 8 ? 8 : 16), channels(b->channels == 2 ? 2 : 1), full(bits == 8 ? 127 : 32767) {}
  int Bytes() const { return bits / 8; }
  int Low() const { return bits == 8 ? -128 : -32768; }
  int High() const { return bits == 8 ? 127 : 32767; }
  int Clamp(long v) const { return v < Low() ? Low() : v > High() ? High() : (int)v; }
};

bool Valid(const WaveDataBlock* b);
// Reads up to k samples; returns the whole samples read, or -1 on failure.
long ReadBlock(int fd, const Pcm& p, int* x, long k);
// Reads up to k samples as stored bytes; returns the whole samples read, or
// -1 on failure (a partial sample at the end is left unread).
long ReadRaw(int fd, const Pcm& p, uint8_t* bytes, long k);
// Writes n stored bytes; false on failure.
bool WriteRaw(int fd, const uint8_t* bytes, size_t n);
// Encodes k values (clamped) and writes them; false on failure.
bool WriteBlock(int fd, const Pcm& p, const int* x, long k);
// Writes k samples of the zero level.
bool WriteZero(int fd, const Pcm& p, long k);
// Moves a file by a number of samples.
bool Skip(int fd, const Pcm& p, long samples);
// Whether the channel choice applies to sample i.
bool Chosen(const Pcm& p, long i);

// The channel choice taken once for a whole run: even samples are left,
// odd ones right (mono: every sample is chosen).
struct Choice {
  bool left = true, right = true;
  explicit Choice(const Pcm& p);
  bool All() const { return left && right; }
  // Applies f to every chosen sample of x[0..k), x[0] being a left sample.
  template <typename F>
  void Each(int* x, long k, F f) const {
    if (All()) {
      for (long i = 0; i < k; ++i) x[i] = f(x[i]);
      return;
    }
    if (!left && !right) return;
    for (long i = left ? 0 : 1; i < k; i += 2) x[i] = f(x[i]);
  }
};

}  // namespace trevanta
