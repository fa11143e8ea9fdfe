// Runs effects over generated signals held in temporary files.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "trevanta/trevanta.h"

// For stereo, x holds left and right samples in turn, so x.size() counts single samples, not
// frames: 100 stereo frames give 200 entries.
struct Signal {
  int bits = 16, channels = 1, rate = 44100;
  std::vector<int> x;  // values relative to the zero level
};

struct Result {
  int status = 0;
  std::vector<int> out;
  WaveDataBlock block{};
  long inputAt = 0;  // input position after the effect, in samples
};

// eff_Settings() points at settings shared by the whole process, so SetUp copies them and TearDown
// puts them back; a test may change them freely without affecting the next one.
class FxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/trevantaXXXXXX";
    folder = mkdtemp(pattern);
    saved = *eff_Settings();
  }
  void TearDown() override {
    *eff_Settings() = saved;
    std::string cmd = "rm -rf '" + folder + "'";
    (void)std::system(cmd.c_str());
  }

 public:
  static WaveDataBlock Block(const Signal& s) {
    WaveDataBlock b{};
    b.formatTag = 1;
    b.channels = (uint16_t)s.channels;
    b.samplesPerSec = (uint32_t)s.rate;
    b.bitsPerSample = (uint16_t)s.bits;
    b.blockAlign = (uint16_t)(s.channels * s.bits / 8);
    b.maxSample = s.bits == 8 ? 127 : 32767;
    b.zeroLevel = s.bits == 8 ? 128 : 0;
    // Counted in single samples over both channels, not in bytes or frames, the same unit as the
    // count Run passes to the effect.
    b.dataLength = (uint32_t)s.x.size();
    return b;
  }
  // 8-bit samples are stored unsigned around 128, so -128 becomes byte 0 and 127 becomes 255.
  // 16-bit samples are stored low byte first: -2 becomes FE FF.
  static std::string Encode(const Signal& s) {
    std::string bytes;
    for (int v : s.x) {
      if (s.bits == 8) {
        bytes.push_back((char)(uint8_t)(v + 128));
      } else {
        bytes.push_back((char)(v & 0xff));
        bytes.push_back((char)((v >> 8) & 0xff));
      }
    }
    return bytes;
  }
  static std::vector<int> Decode(const std::string& bytes, int bits) {
    std::vector<int> v;
    if (bits == 8) {
      for (char c : bytes) v.push_back((int)(uint8_t)c - 128);
    } else {
      // An odd last byte is dropped. The cast to int16_t brings back the sign: FE FF reads as
      // 65534 and becomes -2.
      for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        v.push_back((int16_t)(uint16_t)((uint8_t)bytes[i] | ((uint8_t)bytes[i + 1] << 8)));
    }
    return v;
  }
  std::string ReadAll(const std::string& path) {
    std::string s;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return s;
    char b[65536];
    size_t r;
    while ((r = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, r);
    std::fclose(f);
    return s;
  }
  // Runs one effect over the whole signal.
  Result Run(const Signal& s, const std::function<int(WaveDataBlock*, int, int, int32_t)>& effect) {
    std::string in = folder + "/in.raw", out = folder + "/out.raw";
    FILE* f = std::fopen(in.c_str(), "wb");
    std::string bytes = Encode(s);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    int fi = open(in.c_str(), O_RDONLY);
    int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Result r;
    r.block = Block(s);
    r.status = effect(&r.block, fi, fo, (int32_t)s.x.size());
    // Seeking by 0 returns the current byte offset, which must be read before the close.
    r.inputAt = (long)lseek(fi, 0, SEEK_CUR) / (s.bits / 8);
    close(fi);
    close(fo);
    r.out = Decode(ReadAll(out), s.bits);
    return r;
  }

  std::string folder;
  EffectSettings saved;
};

// Generated signals.
inline Signal Sine(int bits, int channels, int rate, double hz, double amplitude, long frames) {
  Signal s{bits, channels, rate, {}};
  for (long i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) s.x.push_back((int)std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
  return s;
}

// With an even from, step 2 and offset 1 measure the right channel of stereo data, offset 0 the
// left. An empty range gives 0.
inline double Rms(const std::vector<int>& v, size_t from, size_t to, size_t step = 1, size_t offset = 0) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = from + offset; i < to && i < v.size(); i += step, ++n) sum += (double)v[i] * v[i];
  return n ? std::sqrt(sum / (double)n) : 0;
}

// Takes amplitudes, hence the factor 20: a ratio of 2 gives 6.02 dB. Neither value may be 0.
inline double Db(double a, double b) { return 20 * std::log10(a / b); }
