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
    EXPECT_EQ(Peaks(r.out), (std::vector<std::pair<size_t, int>>{
                                {0, amp}, {1323 - 661, amp * 39 / 100}, {1323, amp * 45 / 100}}));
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

TEST_F(Delay, FiltersAtAFewFrequencies) {
  for (int bits : {8, 16}) {
    for (int ch : {1, 2}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(ch) + " channels");
      double amp = bits == 8 ? 40 : 8000;
      auto gain = [&](int (*fx)(WaveDataBlock*, int, int, int32_t), double hz) {
        Signal s = Sine(bits, ch, 22050, hz, amp, 11025);
        Result r = Run(s, fx);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.size(), s.x.size());
        // Output sample i is the filtered input i + 5 frames.
        std::vector<int> in(s.x.begin() + 5 * ch, s.x.end());
        double g = Db(Rms(r.out, 200, 10000), Rms(in, 200, 10000));
        // Each channel alone: the left and right of a stereo sine agree.
        if (ch == 2) {
          EXPECT_NEAR(Rms(r.out, 200, 10000, 2, 0), Rms(r.out, 200, 10000, 2, 1), amp / 50);
        }
        return g;
      };
      double low = gain(Hiss, 100), mid = gain(Hiss, 1800), high = gain(Hiss, 8000);
      // Hiss filter: the 900-2700 Hz band taken off, the highs kept.
      EXPECT_NEAR(high, 0, 0.5);
      EXPECT_LT(mid, high - 6);
      EXPECT_LT(mid, low - 3);
      // Equalizer: twice the signal less its 600-3800 Hz band.
      double elow = gain(eff_Equalize, 100), emid = gain(eff_Equalize, 2000), ehigh = gain(eff_Equalize, 8000);
      EXPECT_NEAR(ehigh, 6.02, 0.5);
      EXPECT_LT(emid, ehigh - 4);
      EXPECT_LT(emid, elow);
    }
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
      int in = s.x[i + 5];
      if (i % 50 > 10 && i % 50 < 40) {
        ASSERT_EQ(r.out[i] > 0, in > 0) << bits << " bits at " << i;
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

TEST_F(Delay, FiltersAlwaysWriteEverySample) {
  Signal five{8, 1, 22050, {10, 20, 30, 40, 50}};
  EXPECT_EQ(Run(five, eff_Equalize).out, std::vector<int>(5, 0));
  EXPECT_EQ(Run(five, Hiss).out, std::vector<int>(5, 0));
  Signal s = Sine(16, 1, 22050, 300, 8000, 16005);
  Result r = Run(s, Hiss);
  ASSERT_EQ(r.status, 1);
  ASSERT_EQ(r.out.size(), 16005u);
  for (size_t i = 16005 - 11; i < 16005; ++i) EXPECT_EQ(r.out[i], 0);
  // Across the block boundary the output goes on without a jump.
  long jump = 0;
  for (size_t i = 15900; i + 1 < 15994; ++i) jump = std::max<long>(jump, std::labs(r.out[i + 1] - r.out[i]));
  EXPECT_LT(jump, 8000 * 2 * M_PI * 300 / 22050 * 1.5);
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
      Signal s = Bursts(bits, ch, rate, {{true, 100}, {false, 150}, {true, 100}, {false, 300}, {true, 100}, {false, 300}});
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
