// Format conversion: exact cases, long conversions read in blocks, and every
// pair of formats against sox's conversion of the same input.
#include <cmath>
#include <cstdio>

#include "kelvane/convert.h"
#include "kv_fixture.h"

namespace {

struct Fmt {
  int rate, channels, bits;
};

class Convert : public KvTest {
 protected:
  void TearDown() override {
    max_CloseSource();
    max_CloseMatrix();
    KvTest::TearDown();
  }
  // A source record over a file of raw samples.
  WaveObject Source(const std::string& bytes, Fmt f, const std::string& name = "src.raw") {
    std::string path = folder + "/" + name;
    WriteBytes(path, bytes);
    WaveObject w{};
    std::snprintf(w.workName, sizeof w.workName, "%s", path.c_str());
    w.format.formatTag = 1;
    w.format.channels = (uint16_t)f.channels;
    w.format.samplesPerSec = (uint32_t)f.rate;
    w.format.bitsPerSample = (uint16_t)f.bits;
    w.format.blockAlign = (uint16_t)(f.channels * f.bits / 8);
    w.format.dataOffset = 0;
    w.format.dataLength = (uint32_t)(bytes.size() / (size_t)(f.bits / 8));
    return w;
  }
  // Converts everything, reading blocks of the given size.
  std::string ConvertAll(const WaveObject& src, Fmt to, int32_t block = 8192) {
    EXPECT_EQ(max_OpenMatrix(nullptr, to.rate, to.channels, to.bits), 1);
    EXPECT_NE(max_OpenSource(&src, block), -1);
    int32_t total = max_Calculate((int32_t)src.format.dataLength, 0);
    std::string out;
    std::vector<char> buf((size_t)block * 2);
    for (;;) {
      int32_t got = max_ReadSource(block, buf.data());
      if (got <= 0) break;
      out.append(buf.data(), (size_t)got * (size_t)(to.bits / 8));
    }
    EXPECT_EQ((int32_t)(out.size() / (size_t)(to.bits / 8)), total);
    return out;
  }
};

std::string Pcm16(std::initializer_list<int> v) {
  std::string s;
  for (int x : v) {
    s.push_back((char)(x & 0xff));
    s.push_back((char)((x >> 8) & 0xff));
  }
  return s;
}

std::vector<int> As16(const std::string& s) {
  std::vector<int> v;
  for (size_t i = 0; i + 1 < s.size(); i += 2)
    v.push_back((int16_t)(uint16_t)((uint8_t)s[i] | ((uint8_t)s[i + 1] << 8)));
  return v;
}

std::vector<int> To16Of(const std::string& bytes, int bits) {
  if (bits == 16) return As16(bytes);
  std::vector<int> v;
  for (char c : bytes) v.push_back(((int)(uint8_t)c - 128) * 256);
  return v;
}

TEST_F(Convert, StatusAndIdenticalFormats) {
  WaveObject src = Source(Pcm16({1, 2, 3, 4}), {22050, 1, 16});
  EXPECT_EQ(max_OpenSource(&src, 100), -1);  // no target yet
  EXPECT_EQ(max_OpenMatrix(nullptr, 22050, 1, 16), 1);
  EXPECT_NE(max_OpenSource(&src, 100), -1);
  EXPECT_EQ(max_Calculate(4, 0), 4);
  EXPECT_EQ(max_Calculate(4, 2), 8);
  char buf[16];
  EXPECT_EQ(max_ReadSource(10, buf), 4);
  EXPECT_EQ(std::string(buf, 8), Pcm16({1, 2, 3, 4}));
  EXPECT_EQ(max_ReadSource(10, buf), 0);
  max_CloseSource();
  EXPECT_EQ(max_CloseMatrix(), -1);
  EXPECT_EQ(max_OpenSource(&src, 100), -1);
  EXPECT_EQ(max_ReadSource(10, buf), 0);
  EXPECT_EQ(max_OpenMatrix(nullptr, 22050, 3, 16), -1);  // no such format
}

TEST_F(Convert, ExactCasesAtOneRate) {
  // Stereo to mono keeps the left channel; 16 to 8 bits keeps the high byte.
  WaveObject d = Source(Pcm16({0x1234, -1, -0x2000, 5}), {22050, 2, 16});
  EXPECT_EQ(ConvertAll(d, {22050, 1, 8}), std::string("\x92\x60", 2));
  // 8 bits into 16 as (x - 128) x 256; mono to stereo repeats each sample.
  WaveObject c = Source(std::string("\x80\xff\x00", 3), {11025, 1, 8});
  EXPECT_EQ(As16(ConvertAll(c, {11025, 2, 16})), (std::vector<int>{0, 0, 32512, 32512, -32768, -32768}));
}

// A wave as the user has it: loaded from a file whose name is in lower case
// (the record holds it upper-cased), then converted.
TEST_F(Convert, ALoadedWaveIsConverted) {
  const std::string path = folder + "/loaded tone.wav";
  WriteBytes(path, Riff(Chunk("fmt ", FmtBody(1, 2, 22050, 16)) + Chunk("data", Pcm16({100, -100, 200, -200}))));
  const int i = obj_LoadWave(nullptr, path.c_str());
  ASSERT_GE(i, 0);
  const WaveObject* w = obj_GetWave(0, i);
  ASSERT_NE(w, nullptr);
  ASSERT_STREQ(w->workName, Upper(path).c_str());
  ASSERT_EQ(max_OpenMatrix(nullptr, 22050, 1, 16), 1);
  ASSERT_NE(max_OpenSource(w, 100), -1);
  char buf[8];
  ASSERT_EQ(max_ReadSource(4, buf), 2);
  EXPECT_EQ(As16(std::string(buf, 4)), (std::vector<int>{100, 200}));
}

// Between rates the counts stay those of whole frames (N x T / S, truncated),
// levels are kept and each channel stays on its side.
TEST_F(Convert, RateChangesKeepCountsLevelsAndSides) {
  struct Case {
    Fmt from, to;
  } cases[] = {{{44100, 2, 16}, {22050, 2, 16}}, {{33075, 2, 16}, {22050, 2, 16}}, {{11025, 2, 16}, {44100, 2, 16}},
               {{11025, 1, 8}, {22050, 1, 16}},  {{48000, 2, 16}, {44100, 1, 8}},  {{22050, 1, 16}, {48000, 2, 16}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from.rate) + " -> " + std::to_string(c.to.rate));
    // Left +8000, right -8000 (8 bits: +31 x 256), 3001 frames.
    const long frames = 3001;
    std::string bytes;
    for (long i = 0; i < frames; ++i)
      for (int ch = 0; ch < c.from.channels; ++ch) {
        if (c.from.bits == 16)
          bytes += Pcm16({ch ? -8000 : 8000});
        else
          bytes.push_back((char)(ch ? 128 - 31 : 128 + 31));
      }
    WaveObject src = Source(bytes, c.from);
    std::vector<int> out = To16Of(ConvertAll(src, c.to, 1000), c.to.bits);
    const long expect = frames * c.to.rate / c.from.rate;
    ASSERT_EQ((long)out.size(), expect * c.to.channels);
    const int level = c.from.bits == 16 ? 8000 : 31 * 256;
    // Away from the ends (where the filter meets the silence around the wave).
    for (long f = expect / 10; f < expect * 9 / 10; ++f) {
      ASSERT_NEAR(out[(size_t)(f * c.to.channels)], level, level / 100 + 256) << f;
      if (c.to.channels == 2) {
        ASSERT_NEAR(out[(size_t)(f * 2 + 1)], c.from.channels == 2 ? -level : level, level / 100 + 256) << f;
      }
    }
  }
}

TEST_F(Convert, LongConversionsInBlocksMatchOneReadAndSeekTakesFullPositions) {
  std::string s;
  for (int i = 0; i < 300000; ++i) {
    int v = (i * 37) % 65536 - 32768;
    s += Pcm16({v, -v - 1});
  }
  WaveObject src = Source(s, {44100, 2, 16});
  std::string whole = ConvertAll(src, {32000, 2, 16}, 1 << 22);
  std::string blocks = ConvertAll(src, {32000, 2, 16}, 8191);
  ASSERT_EQ(whole.size(), blocks.size());
  EXPECT_TRUE(whole == blocks);
  EXPECT_EQ(whole.size() / 4, (size_t)300000 * 32000 / 44100);
  // Seeking past 65535 lands where it was asked.
  ASSERT_EQ(max_OpenMatrix(nullptr, 44100, 2, 16), 1);
  ASSERT_NE(max_OpenSource(&src, 100), -1);
  EXPECT_EQ(max_SeekSource(70000), 70000);
  char buf[4];
  ASSERT_EQ(max_ReadSource(2, buf), 2);
  EXPECT_EQ(std::string(buf, 4), s.substr(70000 * 2, 4));
  EXPECT_EQ(max_SeekSource(1 << 30), 600000);  // at most the end
  EXPECT_EQ(max_ReadSource(2, buf), 0);
}

TEST_F(Convert, ADamagedSourceShorterThanItsLengthStopsWithoutReadingPast) {
  WaveObject src = Source(Pcm16({1, 2, 3, 4}), {22050, 1, 16});
  src.format.dataLength = 1000;
  ASSERT_EQ(max_OpenMatrix(nullptr, 11025, 1, 16), 1);
  ASSERT_NE(max_OpenSource(&src, 100), -1);
  std::vector<char> buf(4096);
  EXPECT_EQ(max_ReadSource(1000, buf.data()), 0);
}

bool HaveSox() { return std::system("command -v sox > /dev/null 2>&1") == 0; }

std::string SoxArgs(Fmt f) {
  return " -t raw -r " + std::to_string(f.rate) + " -e " + (f.bits == 8 ? "unsigned" : "signed") + " -b " +
         std::to_string(f.bits) + " -c " + std::to_string(f.channels) + " ";
}

TEST_F(Convert, EveryPairOfFormatsAgreesWithSox) {
  if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  std::vector<Fmt> formats;
  for (int rate : {11025, 22050, 44100})
    for (int ch : {1, 2})
      for (int bits : {8, 16}) formats.push_back({rate, ch, bits});
  int pairs = 0;
  for (const Fmt& from : formats) {
    // 0.25 s of a 50 Hz sine on the left and a 30 Hz one on the right.
    std::string bytes;
    int frames = from.rate / 4;
    for (int i = 0; i < frames; ++i) {
      for (int c = 0; c < from.channels; ++c) {
        double f = c == 0 ? 50.0 : 30.0;
        int v = (int)std::lround(16000.0 * std::sin(2 * M_PI * f * i / from.rate));
        if (from.bits == 16)
          bytes += Pcm16({v});
        else
          bytes.push_back((char)(uint8_t)((v >> 8) + 128));
      }
    }
    WaveObject src = Source(bytes, from);
    for (const Fmt& to : formats) {
      SCOPED_TRACE(std::to_string(from.rate) + "/" + std::to_string(from.channels) + "/" + std::to_string(from.bits) +
                   " -> " + std::to_string(to.rate) + "/" + std::to_string(to.channels) + "/" +
                   std::to_string(to.bits));
      std::vector<int> ours = To16Of(ConvertAll(src, to), to.bits);
      std::string remix = from.channels == to.channels ? "" : (to.channels == 1 ? " remix 1" : " remix 1 1");
      std::string rate = from.rate == to.rate ? "" : " rate " + std::to_string(to.rate);
      std::string cmd = "sox -D" + SoxArgs(from) + "'" + folder + "/src.raw'" + SoxArgs(to) + "'" + folder +
                        "/sox.raw'" + remix + rate + " 2>/dev/null";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
      std::vector<int> theirs = To16Of(ReadBytes(folder + "/sox.raw"), to.bits);
      ASSERT_LE(std::abs((long)ours.size() - (long)theirs.size()), 2 * to.channels);
      size_t n = std::min(ours.size(), theirs.size());
      // Both filter the same way: what differs is rounding (8 bits: a
      // step of 256) and the filters' own small differences, far below the
      // signal.
      size_t edge = n / 50 + 8;
      double diff = 0, count = 0;
      for (size_t i = edge; i + edge < n; ++i, ++count) diff += (double)(ours[i] - theirs[i]) * (ours[i] - theirs[i]);
      const double rms = std::sqrt(diff / std::max(count, 1.0));
      EXPECT_LE(rms, to.bits == 8 || from.bits == 8 ? 200.0 : 8.0);
      ++pairs;
    }
  }
  EXPECT_EQ(pairs, 144);
}

// Level of one frequency in a signal (single-bin DFT), in dB of full scale.
double ToneDbfs(const std::vector<int>& x, size_t from, size_t to, double hz, double rate) {
  double re = 0, im = 0, w = 0;
  for (size_t i = from; i < to; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * (double)(i - from) / (double)(to - from));
    re += hann * x[i] * std::cos(2 * M_PI * hz * (double)i / rate);
    im += hann * x[i] * std::sin(2 * M_PI * hz * (double)i / rate);
    w += hann;
  }
  return 20 * std::log10(2 * std::hypot(re, im) / w / 32768 + 1e-12);
}

// A tone above the new Nyquist frequency is filtered out, not folded back:
// 15 kHz from 44.1 kHz to 22.05 kHz would alias at 7050 Hz.
TEST_F(Convert, DownSamplingLeavesNoAlias) {
  const int frames = 44100;
  std::string bytes;
  for (int i = 0; i < frames; ++i) bytes += Pcm16({(int)std::lround(16384 * std::sin(2 * M_PI * 15000.0 * i / 44100))});
  WaveObject src = Source(bytes, {44100, 1, 16});
  std::vector<int> ours = As16(ConvertAll(src, {22050, 1, 16}));
  ASSERT_EQ(ours.size(), 22050u);
  const double alias = ToneDbfs(ours, 2000, 20000, 7050, 22050);
  EXPECT_LT(alias, -60) << "alias at " << alias << " dBFS";
  // A tone inside the band passes at its level (-6 dBFS).
  bytes.clear();
  for (int i = 0; i < frames; ++i) bytes += Pcm16({(int)std::lround(16384 * std::sin(2 * M_PI * 5000.0 * i / 44100))});
  src = Source(bytes, {44100, 1, 16}, "pass.raw");
  ours = As16(ConvertAll(src, {22050, 1, 16}));
  EXPECT_NEAR(ToneDbfs(ours, 2000, 20000, 5000, 22050), -6.02, 0.2);
  if (!HaveSox()) return;
  // sox on the same tone: both below the line.
  std::string cmd = "sox -D" + SoxArgs({44100, 1, 16}) + "'" + folder + "/src.raw'" + SoxArgs({22050, 1, 16}) + "'" +
                    folder + "/sox.raw' rate 22050 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_LT(ToneDbfs(As16(ReadBytes(folder + "/sox.raw")), 2000, 20000, 7050, 22050), -60);
}

}  // namespace
