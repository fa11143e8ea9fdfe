// Delay, filter and silence effects measured on impulses, sines and silence
// with noise bursts, 8 and 16 bits, mono and stereo.
#include <random>

#include "fx_fixture.h"

namespace {

using Delay = FxTest;

Signal Impulse(int bits, int channels, int rate, long frames, int value, int channel = 0) {
  Signal s{bits, channels, rate, std::vector<int>((size_t)(frames * channels), 0)};
  s.x[(size_t)channel] = value;
  return s;
}

// Positions and values of the non-zero samples.
std::vector<std::pair<size_t, int>> Peaks(const std::vector<int>& v) {
  std::vector<std::pair<size_t, int>> p;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] != 0) p.push_back({i, v[i]});
  return p;
}

TEST_F(Delay, EchoesLandAtTheDelayWithTheirGain) {
  for (int bits : {8, 16}) {
    SCOPED_TRACE(bits);
    int amp = bits == 8 ? 100 : 20000;
    // 120 ms at 11025 Hz mono: 1323 samples later, 45 %.
    Result r = Run(Impulse(bits, 1, 11025, 3000, amp), eff_Echo);
    ASSERT_EQ(r.status, 1);
    ASSERT_EQ(r.out.size(), 3000u);
    EXPECT_EQ(Peaks(r.out), (std::vector<std::pair<size_t, int>>{{0, amp}, {1323, amp * 45 / 100}}));
    // Pre-echo: the signal moves later by the delay, a weaker copy ahead of it.
    r = Run(Impulse(bits, 1, 11025, 3000, amp), eff_PreEcho);
    EXPECT_EQ(Peaks(r.out), (std::vector<std::pair<size_t, int>>{{0, amp * 45 / 100}, {1323, amp}}));
    // Two echoes: 45 % a full delay later, 39 % half a delay later.
    r = Run(Impulse(bits, 1, 11025, 3000, amp), eff_MultiEcho);
    EXPECT_EQ(Peaks(r.out),
              (std::vector<std::pair<size_t, int>>{{0, amp}, {1323 - 661, amp * 39 / 100}, {1323, amp * 45 / 100}}));
  }
  // Shorter than the delay: refused, nothing written.
  Result r = Run(Impulse(16, 1, 11025, 1000, 100), eff_Echo);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.empty());
}

TEST_F(Delay, StereoEchoesStayInTheirChannel) {
  // 20 ms at 11025 Hz stereo is 441 single samples; the delay is kept whole frames.
  eff_Settings()->echoDelay = 20;
  eff_Settings()->chorusDelay = 20;
  eff_Settings()->flangeDelay = 20;
  using Fx = int (*)(WaveDataBlock*, int, int, int32_t);
  for (Fx fx : {(Fx)eff_Echo, (Fx)eff_MultiEcho, (Fx)eff_PreEcho, (Fx)eff_Chorus, (Fx)eff_Flange}) {
    for (int bits : {8, 16}) {
      for (int channel : {0, 1}) {
        Result r = Run(Impulse(bits, 2, 11025, 2000, 100, channel), fx);
        ASSERT_EQ(r.status, 1);
        bool echoed = false;
        for (auto [at, v] : Peaks(r.out)) {
          EXPECT_EQ((int)(at % 2), channel) << "sample " << at;
          echoed |= at > 1;
        }
        EXPECT_TRUE(echoed);
      }
    }
  }
}

TEST_F(Delay, TheDelayLineCarriesAcrossBlocks) {
  // 1000-sample delay over 40000 samples: blocks of 15000 with history between.
  eff_Settings()->echoDelay = 1000;
  Signal s{16, 1, 1000, {}};
  for (int i = 0; i < 40000; ++i) s.x.push_back((i * 7919) % 20001 - 10000);
  Result r = Run(s, eff_Echo);
  ASSERT_EQ(r.out.size(), s.x.size());
  for (size_t i = 0; i < s.x.size(); ++i) {
    long d = i >= 1000 ? s.x[i - 1000] : 0;
    ASSERT_EQ(r.out[i], std::clamp<long>(s.x[i] + 45 * d / 100, -32768, 32767)) << i;
  }
}

TEST_F(Delay, FlangeSweepsTheSecondCopy) {
  // Delay 65 ms at 1000 Hz, rate 2500 ms: the moving tap starts at no delay
  // and falls one sample behind every 38 samples; the fixed copy is 65 late.
  Signal s{16, 1, 1000, {}};
  for (int i = 0; i < 400; ++i) s.x.push_back(i);
  Result r = Run(s, eff_Flange);
  ASSERT_EQ(r.status, 1);
  for (int i = 0; i < 400; ++i) {
    int lag = std::min(i / 38, 65);
    int moving = i - lag, fixed = i >= 65 ? i - 65 : 0;
    ASSERT_EQ(r.out[(size_t)i], moving + fixed) << i;
  }
}

int Hiss(WaveDataBlock* b, int i, int o, int32_t n) { return eff_Filter(b, i, o, n, 0, 0); }

// The filters' response in hertz is the same at 22,050 Hz, 44.1 kHz and
// 48 kHz: the hiss filter takes its 900-2700 Hz band off and keeps the highs;
// the equaliser doubles the signal less its 600-3800 Hz band.
TEST_F(Delay, FiltersAtAFewFrequenciesAndRates) {
  struct Probe {
    int (*fx)(WaveDataBlock*, int, int, int32_t);
    double hz;
  } probes[] = {{Hiss, 100},         {Hiss, 1800},         {Hiss, 8000},
                {eff_Equalize, 100}, {eff_Equalize, 2000}, {eff_Equalize, 8000}};
  std::vector<double> at22050;
  for (int rate : {22050, 44100, 48000}) {
    for (int bits : {8, 16}) {
      for (int ch : {1, 2}) {
        if (bits == 8 && rate != 22050) continue;
        SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(bits) + " bits, " + std::to_string(ch) +
                     " channels");
        const double amp = bits == 8 ? 40 : 8000;
        std::vector<double> gains;
        for (const Probe& probe : probes) {
          Signal s = Sine(bits, ch, rate, probe.hz, amp, rate / 2);
          Result r = Run(s, probe.fx);
          EXPECT_EQ(r.status, 1);
          ASSERT_EQ(r.out.size(), s.x.size());
          const size_t from = (size_t)rate / 50 * ch, to = s.x.size() - from;
          gains.push_back(Db(Rms(r.out, from, to), Rms(s.x, from, to)));
          if (ch == 2) {
            EXPECT_NEAR(Rms(r.out, from, to, 2, 0), Rms(r.out, from, to, 2, 1), amp / 50);
          }
        }
        EXPECT_NEAR(gains[2], 0, 0.5);      // hiss filter: highs kept
        EXPECT_LT(gains[1], gains[2] - 6);  // its band taken off
        EXPECT_LT(gains[1], gains[0] - 3);
        EXPECT_NEAR(gains[5], 6.02, 0.5);  // equaliser: highs doubled
        EXPECT_LT(gains[4], gains[5] - 4);
        EXPECT_LT(gains[4], gains[3]);
        if (rate == 22050 && bits == 16 && ch == 1) at22050 = gains;
        if (rate != 22050) {
          for (size_t i = 0; i < gains.size(); ++i) EXPECT_NEAR(gains[i], at22050[i], 1.0) << probes[i].hz << " Hz";
        }
      }
    }
  }
}

// Output sample i is input sample i filtered: a tone the hiss filter keeps
// comes out in place, and the selection's last samples are filtered like the
// others (from the samples after it, or silence at the wave's end).
TEST_F(Delay, FilteredOutputIsAlignedToTheEnd) {
  for (int rate : {22050, 44100}) {
    SCOPED_TRACE(rate);
    Signal s = Sine(16, 2, rate, 8000, 8000, 16005);  // more than one block of frames
    Result r = Run(s, Hiss);
    ASSERT_EQ(r.status, 1);
    ASSERT_EQ(r.out.size(), s.x.size());
    EXPECT_EQ(r.inputAt, (long)s.x.size());
    long worst = 0;
    for (size_t i = 200; i + 200 < s.x.size(); ++i) worst = std::max<long>(worst, std::labs(r.out[i] - s.x[i]));
    EXPECT_LT(worst, 800) << "the tone comes out where it went in";
    // A low tone: the last samples follow it, no run of zeros, no jump
    // (but where the wave itself stops, in the filter's last half length).
    Signal low = Sine(16, 1, rate, 300, 8000, 16005);
    Result q = Run(low, Hiss);
    ASSERT_EQ(q.out.size(), 16005u);
    long zeros = 0, jump = 0;
    for (size_t i = 16005 - 40; i < 16005; ++i) zeros += q.out[i] == 0;
    for (size_t i = 15000; i + 1 < 16005 - 11; ++i) jump = std::max<long>(jump, std::labs(q.out[i + 1] - q.out[i]));
    EXPECT_LE(zeros, 1);
    EXPECT_LT(jump, 8000 * 2 * M_PI * 300 / rate * 1.5);
  }
  // Fewer samples than taps are filtered too.
  Signal five{16, 1, 22050, {1000, 2000, 3000, 4000, 5000}};
  Result r = Run(five, eff_Equalize);
  ASSERT_EQ(r.out.size(), 5u);
  EXPECT_NE(r.out, std::vector<int>(5, 0));
}

// A selection inside a wave is filtered with the samples around it: its
// output is the same stretch of the whole wave filtered at once.
TEST_F(Delay, ASelectionIsFilteredWithTheSamplesAroundIt) {
  Signal s = Sine(16, 2, 44100, 1000, 9000, 40000);
  for (size_t i = 0; i < s.x.size(); ++i) s.x[i] += (int)((i * 7919) % 2001) - 1000;  // some noise
  Result whole = Run(s, eff_Equalize);
  ASSERT_EQ(whole.status, 1);
  const std::string in = folder + "/wave.raw", out = folder + "/part.raw";
  FILE* f = std::fopen(in.c_str(), "wb");
  const std::string header(44, 'h'), bytes = Encode(s);
  std::fwrite(header.data(), 1, header.size(), f);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fputs("LIST", f);  // another chunk after the data is not read as samples
  std::fclose(f);
  for (long from : {0L, 2L, 1000L, 60000L, 79990L}) {
    SCOPED_TRACE(from);
    const long n = std::min<long>(17000, (long)s.x.size() - from);
    WaveDataBlock b = Block(s);
    b.dataOffset = 44;
    int fi = open(in.c_str(), O_RDONLY);
    int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(lseek(fi, 44 + from * 2, SEEK_SET), 0);
    EXPECT_EQ(eff_Equalize(&b, fi, fo, (int32_t)n), 1);
    EXPECT_EQ(lseek(fi, 0, SEEK_CUR), 44 + (from + n) * 2);
    close(fi);
    close(fo);
    std::vector<int> part = Decode(ReadAll(out), 16);
    ASSERT_EQ((long)part.size(), n);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.out.begin() + from));
  }
}

TEST_F(Delay, FiltersClampAndKeepChannelsApart) {
  // A full-scale square doubled by the equalizer stays at the rails, never wraps.
  for (int bits : {8, 16}) {
    Signal s{bits, 1, 22050, {}};
    int top = bits == 8 ? 127 : 32767;
    for (int i = 0; i < 4000; ++i) s.x.push_back((i / 50) % 2 ? -top : top);
    Result r = Run(s, eff_Equalize);
    for (size_t i = 100; i + 100 < r.out.size(); ++i) {
      if (i % 50 > 10 && i % 50 < 40) {
        ASSERT_EQ(r.out[i] > 0, s.x[i] > 0) << bits << " bits at " << i;
      }
    }
  }
  // Stereo: a sine on the left leaves the silent right silent.
  Signal st = Sine(16, 2, 22050, 1000, 8000, 4000);
  for (size_t i = 1; i < st.x.size(); i += 2) st.x[i] = 0;
  for (auto fx : {eff_Equalize, Hiss}) {
    Result r = Run(st, fx);
    for (size_t i = 1; i < r.out.size(); i += 2) ASSERT_EQ(r.out[i], 0) << i;
  }
}

TEST_F(Delay, PopsAreRepairedPerChannel) {
  auto pops = [](WaveDataBlock* b, int i, int o, int32_t n) { return eff_Filter(b, i, o, n, 1, 0); };
  EXPECT_EQ(Run(Signal{8, 1, 8000, {0, 0, 122, 0, 0}}, pops).out, (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(Run(Signal{8, 1, 8000, {0, 12, 122, 0}}, pops).out, (std::vector<int>{0, 12, 122, 0}));
  // Stereo: a pop on the right is judged by right neighbours only.
  Signal st{16, 2, 8000, {0, 100, 0, 100, 5000, 30000, 0, 100, 0, 100, 0, 100}};
  Result r = Run(st, pops);
  EXPECT_EQ(r.out, (std::vector<int>{0, 100, 0, 100, 5000, 100, 0, 100, 0, 100, 0, 100}));
  // An odd block never reads past its end.
  Signal odd{16, 2, 8000, {0, 0, 0, 0, 0, 0, 0}};
  EXPECT_EQ(Run(odd, pops).out.size(), 7u);
}

// Silence with noise bursts: loud frames carry +A on the left and -A on the
// right, so a frame that changed sides would show.
Signal Bursts(int bits, int channels, int rate, const std::vector<std::pair<bool, int>>& parts) {
  Signal s{bits, channels, rate, {}};
  std::mt19937 rng(7);
  int a = bits == 8 ? 100 : 20000, q = bits == 8 ? 3 : 500;
  for (auto [loud, ms] : parts) {
    long frames = (long)rate * ms / 1000;
    for (long f = 0; f < frames; ++f) {
      int v = loud ? a - (int)(rng() % (unsigned)(a / 4)) : (int)(rng() % (unsigned)q);
      s.x.push_back(v);
      if (channels == 2) s.x.push_back(-v);
    }
  }
  return s;
}

TEST_F(Delay, RemoveSilenceCutsQuietRunsAndKeepsChannelsInOrder) {
  for (int bits : {8, 16}) {
    for (int ch : {1, 2}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(ch) + " channels");
      const int rate = 8000;
      Signal s =
          Bursts(bits, ch, rate, {{true, 100}, {false, 150}, {true, 100}, {false, 300}, {true, 100}, {false, 300}});
      // A frame loud on the left only, just before the long quiet run.
      size_t before = (size_t)(rate * 350 / 1000 - 1) * (size_t)ch;
      if (ch == 2) s.x[before + 1] = 0;
      Result r = Run(s, eff_RemoveSilence);
      ASSERT_EQ(r.status, 1);
      size_t removed = (size_t)(rate * 300 / 1000) * (size_t)ch;
      ASSERT_EQ(r.out.size(), s.x.size() - removed);
      EXPECT_EQ(r.block.dataLength, s.x.size() - removed);
      EXPECT_EQ(r.inputAt, (long)s.x.size());
      // Everything before the cut unchanged, everything after it shifted.
      size_t cut = (size_t)(rate * 350 / 1000) * (size_t)ch;
      EXPECT_TRUE(std::equal(s.x.begin(), s.x.begin() + (long)cut, r.out.begin()));
      EXPECT_TRUE(std::equal(s.x.begin() + (long)(cut + removed), s.x.end(), r.out.begin() + (long)cut));
      if (ch == 2) {
        for (size_t i = 0; i < r.out.size(); i += 2) ASSERT_GE(r.out[i], 0) << i;
        for (size_t i = 1; i < r.out.size(); i += 2) ASSERT_LE(r.out[i], 0) << i;
      }
    }
  }
  // At most the longest removal: 1000 ms of a 3000 ms run.
  eff_Settings()->silenceMaximum = 1000;
  Signal s = Bursts(16, 2, 8000, {{true, 100}, {false, 3000}, {true, 100}});
  Result r = Run(s, eff_RemoveSilence);
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(r.out.size(), s.x.size() - 2 * 8000);
  // Nothing quiet enough: nothing written, result 0.
  Signal loud = Bursts(16, 1, 8000, {{true, 500}});
  r = Run(loud, eff_RemoveSilence);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.empty());
}

}  // namespace
