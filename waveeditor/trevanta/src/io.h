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
// Encodes k values (clamped) and writes them; false on failure.
bool WriteBlock(int fd, const Pcm& p, const int* x, long k);
// Writes k samples of the zero level.
bool WriteZero(int fd, const Pcm& p, long k);
// Moves a file by a number of samples.
bool Skip(int fd, const Pcm& p, long samples);
// Whether the channel choice applies to sample i.
bool Chosen(const Pcm& p, long i);

}  // namespace trevanta
