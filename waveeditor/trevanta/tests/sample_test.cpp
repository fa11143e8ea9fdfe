// Sample effects measured on generated signals, 8 and 16 bits, mono and stereo.
#include "fx_fixture.h"

namespace {

using Sample = FxTest;

TEST_F(Sample, GainMeasuredInDecibelsOnEveryFormat) {
  // The percentage is added to the signal rather than replacing it, so 100 doubles and 0 would
  // leave the data alone.
  eff_Settings()->adjustPercent = 100;  // twice the amplitude: +6.02 dB
  for (int bits : {8, 16}) {
    for (int ch : {1, 2}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(ch) + " channels");
      double amp = bits == 8 ? 40 : 8000;
      Signal s = Sine(bits, ch, 22050, 440, amp, 2205);
      Result r = Run(s, eff_Gain);
      ASSERT_EQ(r.status, 1);
      ASSERT_EQ(r.out.size(), s.x.size());
      // At amplitude 40 the rounding to whole 8-bit steps is a visible share of the signal, so
      // that format gets a wider tolerance than 16 bits.
      EXPECT_NEAR(Db(Rms(r.out, 0, r.out.size()), Rms(s.x, 0, s.x.size())), 6.02, bits == 8 ? 0.2 : 0.01);
    }
  }
  // Only the right channel chosen: the left stays as it was.
  eff_Settings()->left = false;
  Signal st = Sine(16, 2, 22050, 440, 8000, 2205);
  Result r = Run(st, eff_Gain);
  for (size_t i = 0; i < st.x.size(); i += 2) ASSERT_EQ(r.out[i], st.x[i]);
  EXPECT_NEAR(Db(Rms(r.out, 0, r.out.size(), 2, 1), Rms(st.x, 0, st.x.size(), 2, 1)), 6.02, 0.01);
}

// Each case feeds a few mono samples and compares exact results, which pins down truncation and
// limits. Gain of -99 % on 127 takes off 125 (125.73 truncated) and leaves 2. A 10 % offset on 8
// bits is 12, so 120 would reach 132 and is held at 127. Flip leaves -128 alone because +128 does
// not fit in 8 bits.
TEST_F(Sample, SampleFormulasAndClamping) {
  struct Case {
    const char* name;
    std::function<void()> set;
    int (*fx)(WaveDataBlock*, int, int, int32_t);
    int bits;
    std::vector<int> in, out;
  } cases[] = {
      {"gain -99% on stored 255", [] { eff_Settings()->adjustPercent = -99; }, eff_Gain, 8, {127}, {2}},
      {"gain clamps, never wraps",
       [] { eff_Settings()->adjustPercent = 999; },
       eff_Gain,
       16,
       {20000, -20000},
       {32767, -32768}},
      {"compression ceiling 88 on 8 bits", [] {}, eff_Compression, 8, {122, -122, 10}, {88, -88, 13}},
      {"distortion ceiling 70%", [] {}, eff_Distortion, 16, {1000, -5000}, {7500, -22936}},
      {"dc offset 10%", [] {}, eff_DCOffset, 8, {0, 120}, {12, 127}},
      {"flip keeps the lowest value", [] {}, eff_Flip, 8, {-128, 0, 5, 127}, {-128, 0, -5, -127}},
      {"flip 16 bits", [] {}, eff_Flip, 16, {-32768, 100}, {-32768, -100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *eff_Settings() = saved;
    // Runs on settings just restored, so the 999 % of one case cannot leak into the next.
    c.set();
    Result r = Run(Signal{c.bits, 1, 22050, c.in}, c.fx);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(Sample, NormalizeReachesFullScaleAndLeavesFullOrSilentDataAlone) {
  Signal s = Sine(16, 2, 22050, 440, 10000, 2205);
  Result r = Run(s, eff_Normalize);
  ASSERT_EQ(r.status, 1);
  int peak = 0;
  for (int v : r.out) peak = std::max(peak, std::abs(v));
  // Gain is a whole percentage, so the peak may stop a little short of full scale: a peak of 10000
  // gets 227 % added and reaches 32700, above the limit of 32440 checked here.
  EXPECT_GE(peak, 32767 - 32767 / 100);  // whole percents of gain
  EXPECT_EQ(r.inputAt, (long)s.x.size());
  // A peak already at 127 leaves no room for gain, and silence has no peak to scale from; both
  // must come out unchanged.
  Signal full{8, 1, 22050, {127, -127, 3}};
  EXPECT_EQ(Run(full, eff_Normalize).out, full.x);
  Signal quiet{8, 1, 22050, {0, 0, 0}};
  EXPECT_EQ(Run(quiet, eff_Normalize).out, quiet.x);
}

TEST_F(Sample, NormalizeScalesEveryValueAsTheIntegerFormula) {
  // Every value from -peak to peak (and the lowest value where it exists) for
  // a table of peaks: each comes out as y + gain x y / 100, the quotient
  // truncated, held at the range, gain = (full - peak) x 100 / peak.
  struct Case {
    int bits, peak;
  } cases[] = {{16, 1},     {16, 3}, {16, 77}, {16, 1000}, {16, 12345}, {16, 32766},
               {16, 32768}, {8, 1},  {8, 3},   {8, 50},    {8, 126},    {8, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, peak " + std::to_string(c.peak));
    const int full = c.bits == 8 ? 127 : 32767, low = c.bits == 8 ? -128 : -32768;
    Signal s{c.bits, 1, 22050, {}};
    // The upper end stops at full because +128 and +32768 do not exist as samples; for those two
    // peaks only the negative end reaches the peak.
    for (int y = -c.peak; y <= std::min(c.peak, full); ++y) s.x.push_back(y);
    Result r = Run(s, eff_Normalize);
    ASSERT_EQ(r.status, 1);
    EXPECT_EQ(r.inputAt, (long)s.x.size());
    // For 8 bits and peak 50 this is 77 x 100 / 50 = 154, so 50 becomes 50 + 77 = 127. For peak
    // 32768 it is -100 / 32768, truncated to 0, and the data stays as it is.
    const long gain = ((long)full - c.peak) * 100 / c.peak;
    ASSERT_EQ(r.out.size(), s.x.size());
    for (size_t i = 0; i < s.x.size(); ++i) {
      const long y = s.x[i];
      ASSERT_EQ(r.out[i], (int)std::clamp<long>(y + gain * y / 100, low, full)) << y;
    }
  }
  // Only the right channel chosen: the left stays, the peak is the whole data's.
  eff_Settings()->left = false;
  // The largest value, 300, sits on the left channel that is not to be changed. It still sets the
  // gain to 10822 %, so the right becomes 10922 and -16383; a peak taken from the right alone
  // would give a larger gain.
  Signal st{16, 2, 22050, {-300, 100, 200, -150}};
  Result r = Run(st, eff_Normalize);
  const long gain = (32767L - 300) * 100 / 300;
  EXPECT_EQ(r.out, (std::vector<int>{-300, (int)(100 + gain * 100 / 100), 200, (int)(-150 - gain * 150 / 100)}));
  // Data shorter than asked for: the effect fails.
  *eff_Settings() = saved;
  // The effect is asked for 13 samples while the file holds 3, so its read comes up short.
  const Signal shortSignal{16, 1, 22050, {1, 2, 3}};
  EXPECT_EQ(
      Run(shortSignal, [](WaveDataBlock* b, int in, int out, int32_t n) { return eff_Normalize(b, in, out, n + 10); })
          .status,
      0);
}

TEST_F(Sample, FadesRampLinearly) {
  // Fewer samples than percent steps: the ramp gains one percent per sample and ends at 49 %, not
  // at full level.
  Signal in{16, 1, 22050, std::vector<int>(50, 10000)};
  Result r = Run(in, eff_FadeIn);
  EXPECT_EQ(r.out[0], 0);
  EXPECT_EQ(r.out[49], 4900);  // 49 %
  // With 150 samples the fade gets all the way down before the end, so the last two samples are
  // both 0.
  Signal out{16, 1, 22050, std::vector<int>(150, 10000)};
  r = Run(out, eff_FadeOut);
  EXPECT_EQ(r.out[0], 10000);
  EXPECT_EQ(r.out[149], 0);
  EXPECT_EQ(r.out[148], 0);
}

TEST_F(Sample, MuteChannelsCrossFadeAndPans) {
  Signal s = Sine(8, 2, 11025, 300, 100, 500);
  // Only the right channel is selected, so the odd positions become 0 and the even ones keep the
  // sine.
  eff_Settings()->left = false;
  Result r = Run(s, eff_Mute);
  for (size_t i = 0; i < s.x.size(); ++i) ASSERT_EQ(r.out[i], i % 2 ? 0 : s.x[i]) << i;
  eff_Settings()->left = true;
  r = Run(s, eff_Mute);
  EXPECT_EQ(r.out, std::vector<int>(s.x.size(), 0));
  EXPECT_EQ(r.inputAt, (long)s.x.size());
  // Cross fade: mono refused; stereo ends with the channels exchanged.
  Signal mono{16, 1, 22050, {1, 2, 3}};
  // The fades and pans take a fifth argument, so a lambda fits them to the four that Run passes.
  r = Run(mono, [](WaveDataBlock* b, int i, int o, int32_t n) { return eff_CrossFade(b, i, o, n, 0); });
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.empty());
  // 350 frames: the percentage moves every 3 frames and reaches 100 at frame
  // 300, so the last frames are fully moved.
  Signal lr{16, 2, 22050, {}};
  for (int i = 0; i < 350; ++i) lr.x.insert(lr.x.end(), {1000, -3000});
  struct Case {
    int (*fx)(WaveDataBlock*, int, int, int32_t, int32_t);
    int left, right;
  };
  // Expected end values for a frame of 1000 and -3000. The cross fade swaps them; each pan puts
  // their sum, -2000, on its own side and leaves 0 on the other. At frame 150 the left should be
  // midway from 1000 to its end value: -1000, -500 and 500 in turn.
  for (const Case& c : {Case{eff_CrossFade, -3000, 1000}, Case{eff_PanLeft, -2000, 0}, Case{eff_PanRight, 0, -2000}}) {
    r = Run(lr, [&](WaveDataBlock* b, int i, int o, int32_t n) { return c.fx(b, i, o, n, 0); });
    ASSERT_EQ(r.out.size(), lr.x.size());
    EXPECT_EQ(r.out[0], 1000);
    EXPECT_EQ(r.out[1], -3000);
    EXPECT_EQ(r.out[2 * 300], c.left);
    EXPECT_EQ(r.out[2 * 349], c.left);
    EXPECT_EQ(r.out[2 * 349 + 1], c.right);
    // Half way through the frames, half way through the ramp.
    EXPECT_NEAR(r.out[2 * 150], (1000 + c.left) / 2, 20);
  }
}

TEST_F(Sample, ReverseKeepsLeftAndRight) {
  Signal s{16, 2, 22050, {}};
  // The right channel is the negative of the left, so reversing single samples instead of frames
  // would swap the sides and show up as wrong signs.
  for (int f = 0; f < 20000; ++f) s.x.insert(s.x.end(), {f, -f});
  Result r = Run(s, eff_Reverse);
  ASSERT_EQ(r.status, 1);
  ASSERT_EQ(r.out.size(), s.x.size());
  for (int f = 0; f < 20000; ++f) {
    ASSERT_EQ(r.out[2 * f], 19999 - f);
    ASSERT_EQ(r.out[2 * f + 1], -(19999 - f));
  }
  // Although the data comes out backwards, the input must be left at the end of the samples, as
  // after the other effects.
  EXPECT_EQ(r.inputAt, 40000);
  Signal m{8, 1, 8000, {1, 2, 3}};
  EXPECT_EQ(Run(m, eff_Reverse).out, (std::vector<int>{3, 2, 1}));
}

TEST_F(Sample, ReplicateSplitAndAddSilenceChangeLengths) {
  Signal s = Sine(16, 1, 22050, 440, 5000, 1000);
  Result r = Run(s, eff_Replicate);
  ASSERT_EQ(r.out.size(), 4000u);
  EXPECT_EQ(r.block.dataLength, 4000u);
  // Compares the last of the four copies, which begins at sample 3000, with the source.
  EXPECT_TRUE(std::equal(s.x.begin(), s.x.end(), r.out.begin() + 3000));

  Signal st{8, 2, 22050, {1, -1, 2, -2, 3, -3}};
  std::string left = folder + "/l.raw", right = folder + "/r.raw";
  // eff_Split writes to two files, so the lambda opens its own pair and ignores the output Run
  // offers; split.out therefore stays empty and the results are read from the two files.
  Result split = Run(st, [&](WaveDataBlock* b, int in, int, int32_t n) {
    int l = open(left.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int rt = open(right.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int res = eff_Split(b, in, l, rt, n);
    close(l);
    close(rt);
    return res;
  });
  EXPECT_EQ(split.status, 1);
  EXPECT_EQ(Decode(ReadAll(left), 8), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Decode(ReadAll(right), 8), (std::vector<int>{-1, -2, -3}));

  // In milliseconds: 50 seconds of stereo at 44100 Hz make 4,410,000 single samples.
  eff_Settings()->silenceAdd = 50000;
  // The signal is empty, so dataLength starts at 0 and everything counted afterwards is the added
  // silence.
  Signal big{16, 2, 44100, {}};
  r = Run(big, [](WaveDataBlock* b, int, int o, int32_t) { return eff_AddSilence(b, o); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.size(), 2u * 44100 * 50);
  EXPECT_EQ(r.block.dataLength, 2u * 44100 * 50);
  EXPECT_EQ(Run(s, eff_Integrate).status, 0);
}

}  // namespace
