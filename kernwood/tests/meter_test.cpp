/*
 * Checks how a meter divides its measure into stresses, beats and pulses, and how an envelope of
 * meters turns times in quarters into bar, pulse and tick positions and back. Small helpers
 * collect the values a meter gives index by index, so that a table row can be compared as a whole.
 * In the envelope tests each meter is added with its time already set, because its own bar
 * position is worked out from the meters before it and later conversions count from there. The
 * resolution is a global setting, so tests that rely on stored positions fix it at 480 and restore
 * it when they end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "envelope_support.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMirror.h"

namespace meter_test {

using namespace envelope;

namespace {

// Lengths are asked for at 256 ticks to the quarter, so 512 stands for a half note. The number of
// stresses comes from the meter, which makes a missing or surplus stress show up as a different
// vector size.
std::vector<UINT> StressLengths(ECMeter& m) {
  std::vector<UINT> v;
  for (int i = 0; i < m.GetStressPulsesPerMeasure(); ++i) v.push_back(m.GetStressTicks((unsigned short)i, 256));
  return v;
}

std::vector<int> StressPulses(ECMeter& m) {
  std::vector<int> v;
  for (int i = 0; i < m.GetStressPulsesPerMeasure(); ++i) v.push_back(m.GetPulsesPerStress((unsigned short)i));
  return v;
}

// SetMeter with group numerators and denominators.
int Compound(ECMeter& m, const std::vector<int>& numerators, const std::vector<int>& denominators, int mode) {
  // The group values are stored as bytes, so the lists given here must stay within 0 to 255 for
  // the meter to see the intended numbers.
  CByteArray n, d;
  for (int v : numerators) n.Add((BYTE)v);
  for (int v : denominators) d.Add((BYTE)v);
  return m.SetMeter(n, d, mode);
}

std::vector<UINT> Ticks(const CArray<UINT, UINT>& a) {
  std::vector<UINT> v;
  for (INT_PTR i = 0; i < a.GetSize(); ++i) v.push_back(a[i]);
  return v;
}

// kComputeType leaves it to the meter to find its type from the two numbers. The time is set
// before the meter is handed to an envelope, which places it by that time.
ECMeter* MeterAt(float time, int n, int d) {
  ECMeter* m = new ECMeter((unsigned char)n, (unsigned char)d, ECMeter::kComputeType);
  MCTime t(time);
  m->SetTime(&t);
  return m;
}

struct BPT {
  int bar, pulse, tick;
};

// Converts a copy of the time in place and checks the mode before reading the position. Bars,
// pulses and ticks count from zero: in 4/4 at 480, time 5.5 is bar 1, pulse 1, tick 240.
BPT ToBPT(ECMeterEnv* env, float time, int ppq = 480) {
  MCTime t(time);
  env->GetBarPulseTick(t, ppq);
  EXPECT_EQ(t.GetMode(), MCTime::kBarPulseTick);
  const BPTTime* b = t.GetBarPulseTick();
  EXPECT_EQ(b->ppq, ppq);
  return {b->bar, b->pulse, b->tick};
}

float ToTime(ECMeterEnv* env, int bar, int pulse, int tick, int ppq = 480) {
  MCTime t(bar, pulse, tick, ppq);
  env->GetNormalizedTime(t);
  EXPECT_EQ(t.GetMode(), MCTime::kNormalized);
  return t.GetSeconds();
}

// Holds the global resolution at a given value for one scope. The old value is saved in the
// initializer list, before the constructor body changes it, and comes back even when a failed
// ASSERT leaves the test early.
class GlobalPPQ {
 public:
  explicit GlobalPPQ(LONG ppq) : m_saved(MCTime::GlobalPPQ) { MCTime::SetGlobalPPQ(ppq); }
  ~GlobalPPQ() { MCTime::GlobalPPQ = m_saved; }

 private:
  LONG m_saved;
};

}  // namespace

TEST(ECMeter, TypesAndRefusals) {
  // The type follows the numerator alone in these rows. Divisibility by 3 does not settle it: 9
  // and 12 give type 3, but 15 gives 4 and 33 gives 5.
  struct {
    int n, d, type;
  } cases[] = {
      {4, 4, 2},  {6, 8, 3},  {9, 8, 3},  {12, 8, 3}, {5, 4, 4},   {7, 8, 4}, {10, 8, 4},
      {15, 8, 4}, {11, 8, 5}, {13, 8, 5}, {8, 8, 2},  {16, 16, 2}, {3, 4, 2}, {33, 8, 5},
  };
  for (const auto& c : cases) {
    ECMeter m;
    EXPECT_EQ(m.SetMeter((unsigned char)c.n, (unsigned char)c.d, 255), 1);
    EXPECT_EQ(m.GetMeterType(), c.type) << c.n << "/" << c.d;
  }
  // A default meter is also 4/4 but has the common time type, whereas setting 4/4 with 255 gives
  // type 2 above. The type thus has to be kept apart from the two numbers.
  ECMeter common;
  EXPECT_EQ(common.GetMeterType(), ECMeter::kCommonTime);
  ECMeter cut(2, 2, 1);
  EXPECT_EQ(cut.GetMeterType(), ECMeter::kCutTime);

  // Refused meters leave the meter as it was: a zero numerator, a
  // denominator that is not a power of two, a stress of 65536 units or more.
  ECMeter m(7, 8, 255);
  const ECMeter before(m);
  // 128/1 lasts 128 * 4 * 256 = 131072 units. Halved like 4/4, that makes two stresses of 65536,
  // just one unit more than 16 bits can hold.
  for (auto [n, d] : std::vector<std::pair<int, int>>{{0, 4}, {3, 6}, {3, 0}, {128, 1}}) {
    EXPECT_EQ(m.SetMeter((unsigned char)n, (unsigned char)d, 255), 0) << n << "/" << d;
    EXPECT_TRUE(m == before);
  }
}

TEST(ECMeter, StressesAndLengths) {
  // Lengths are in units of 256 to the quarter, pulses count notes of the denominator, and the
  // measure is in quarters. For 7/8 an eighth is 128 units, so 4 and 3 pulses give 512 and 384,
  // together 896 units or 3.5 quarters.
  struct {
    int n, d;
    std::vector<UINT> lengths;
    std::vector<int> pulses;
    float measure;
  } cases[] = {
      {4, 4, {512, 512}, {2, 2}, 4.0f},
      {3, 4, {768}, {3}, 3.0f},
      {2, 2, {512, 512}, {1, 1}, 4.0f},
      {3, 2, {512, 512, 512}, {1, 1, 1}, 6.0f},
      {3, 8, {384}, {3}, 1.5f},
      {6, 8, {384, 384}, {3, 3}, 3.0f},
      {12, 8, {384, 384, 384, 384}, {3, 3, 3, 3}, 6.0f},
      {5, 8, {256, 384}, {2, 3}, 2.5f},
      {7, 8, {512, 384}, {4, 3}, 3.5f},
      {10, 8, {640, 640}, {5, 5}, 5.0f},
      {20, 16, {320, 320, 320, 320}, {5, 5, 5, 5}, 5.0f},
      {15, 8, {640, 640, 640}, {5, 5, 5}, 7.5f},
      {11, 8, {384, 384, 384, 256}, {3, 3, 3, 2}, 5.5f},
      // A numerator divisible by 3 under the combined rule gets no empty stress.
      {33, 8, std::vector<UINT>(11, 384), std::vector<int>(11, 3), 16.5f},
      // Other odd imperfect numerators group in fives (or sevens).
      {25, 8, std::vector<UINT>(5, 640), std::vector<int>(5, 5), 12.5f},
      {49, 8, std::vector<UINT>(7, 896), std::vector<int>(7, 7), 24.5f},
  };
  for (const auto& c : cases) {
    ECMeter m((unsigned char)c.n, (unsigned char)c.d, 255);
    EXPECT_EQ(StressLengths(m), c.lengths) << c.n << "/" << c.d;
    EXPECT_EQ(StressPulses(m), c.pulses) << c.n << "/" << c.d;
    EXPECT_FLOAT_EQ(m.GetMeasureLength(), c.measure) << c.n << "/" << c.d;
  }
  ECMeter four(4, 4, 255), six(6, 8, 255);
  // A pulse is one note of the denominator: at 480 ticks to the quarter it is 480 ticks in 4/4 and
  // 240 in 6/8.
  EXPECT_EQ(four.GetPulseTicks(480), 480u);
  EXPECT_EQ(six.GetPulseTicks(480), 240u);
  EXPECT_EQ(six.GetPulseTicks(256), 128u);
  EXPECT_FLOAT_EQ(six.GetPulse(), 0.5f);
  EXPECT_EQ(four.GetStress(7), 0.0f);  // beyond the stresses
  EXPECT_EQ(four.GetPulsesPerStress(7), 0);

  // Long meters: their ticks do not fit 16 bits.
  ECMeter longest(254, 1, 255);
  EXPECT_EQ(longest.GetNumerator(), 254);
  // 254 whole notes are 1016 quarters, and 1016 * 480 = 487680 ticks.
  EXPECT_EQ(longest.GetTicksPerMeasure(480), 487680u);
  EXPECT_FLOAT_EQ(longest.GetMeasureLength(), 1016.0f);
  ECMeter wide(255, 2, 255);
  // 255 half notes fall into three stresses of 85, each 170 quarters long: 170 * 256 = 43520
  // units. At 960 the same stress is 163200 ticks, so a stress that fits 16 bits as stored can
  // still outgrow them at a finer resolution.
  EXPECT_EQ(StressLengths(wide), (std::vector<UINT>{43520, 43520, 43520}));
  EXPECT_EQ(wide.GetTicksPerMeasure(960), 489600u);
  EXPECT_EQ(wide.GetStressTicks(0, 960), 163200u);
}

TEST(ECMeter, CompoundMeters) {
  ECMeter m;
  // A single denominator serves for all three groups, and the numerator becomes their sum, 3 + 2 +
  // 2 = 7.
  EXPECT_EQ(Compound(m, {3, 2, 2}, {8}, 1), 1);
  EXPECT_EQ(m.GetMeterType(), ECMeter::kCompound);
  EXPECT_EQ(m.GetNumerator(), 7);
  EXPECT_EQ(m.GetDenominator(), 8);
  EXPECT_EQ(StressLengths(m), (std::vector<UINT>{384, 256, 256}));
  EXPECT_EQ(StressPulses(m), (std::vector<int>{3, 2, 2}));
  EXPECT_EQ(m.GetCompoundNumerator().GetSize(), 3);

  // Mixed denominators: pulses of the shortest note; a group's stresses count
  // the meter's pulses.
  EXPECT_EQ(Compound(m, {2, 3}, {4, 8}, 0), 1);
  // The 2/4 group is counted in eighths, the shortest note present, which makes it 4 pulses; with
  // the 3 of the second group the meter reads 7/8.
  EXPECT_EQ(m.GetNumerator(), 7);
  EXPECT_EQ(m.GetDenominator(), 8);
  EXPECT_EQ(StressLengths(m), (std::vector<UINT>{512, 384}));
  EXPECT_EQ(StressPulses(m), (std::vector<int>{4, 3}));
  EXPECT_FLOAT_EQ(m.GetMeasureLength(), 3.5f);

  // One stress per group (mode 1) or the groups' own rules.
  EXPECT_EQ(Compound(m, {4, 3}, {4, 8}, 1), 1);
  EXPECT_EQ(StressLengths(m), (std::vector<UINT>{1024, 384}));
  // Under mode 0 the 4/4 group splits into two stresses of 512 as a plain 4/4 would, where mode 1
  // kept it as one of 1024. Each of those stresses has two quarters of two eighths, hence 4
  // pulses.
  ECMeter byRule;
  Compound(byRule, {4, 3}, {4, 8}, 0);
  EXPECT_EQ(StressLengths(byRule), (std::vector<UINT>{512, 512, 384}));
  EXPECT_EQ(StressPulses(byRule), (std::vector<int>{2 * 2, 2 * 2, 3}));

  // A single group in mode 0 is a plain meter.
  EXPECT_EQ(Compound(m, {6}, {8}, 0), 1);
  EXPECT_EQ(m.GetMeterType(), ECMeter::kTernary);
  EXPECT_EQ(m.GetCompoundNumerator().GetSize(), 0);

  // Leaving a compound meter empties its groups.
  byRule.SetMeter(3, 4, 255);
  EXPECT_EQ(byRule.GetCompoundNumerator().GetSize(), 0);

  const ECMeter before(m);
  // The denominators must number one or as many as the groups, no numerator may be zero, and 6 is
  // not a power of two. In the last row 100/2 counts as 400 eighths, so the sum of 500 exceeds a
  // byte although each number given fits.
  struct {
    std::vector<int> n, d;
  } refused[] = {
      {{}, {8}},
      {{3, 2}, {}},
      {{3, 2}, {8, 4, 4}},
      {{3, 0}, {8}},
      {{3, 2}, {8, 6}},
      {{200, 100}, {8}},  // the numerator would wrap
      {{100, 100}, {8, 2}},
  };
  for (auto& r : refused) {
    EXPECT_EQ(Compound(m, r.n, r.d, 0), 0);
    EXPECT_TRUE(m == before);
  }
}

TEST(ECMeter, BeatsAndSubdivisions) {
  // The common time type has four beats of a quarter each, while 6/8 and 7/8 have one beat per
  // stress.
  ECMeter common;  // 4/4 type 0
  ECMeter six(6, 8, 255);
  ECMeter seven(7, 8, 255);
  struct {
    ECMeter* m;
    int beats;
    std::vector<float> beat;
    std::vector<int> pulses;
  } beats[] = {
      {&common, 4, {1, 1, 1, 1}, {1, 1, 1, 1}},
      {&six, 2, {1.5f, 1.5f}, {3, 3}},
      {&seven, 2, {2, 1.5f}, {4, 3}},
  };
  for (const auto& b : beats) {
    EXPECT_EQ(b.m->GetBeatsPerMeasure(), b.beats);
    for (int i = 0; i < b.beats; ++i) {
      EXPECT_FLOAT_EQ(b.m->GetBeat(i), b.beat[i]);
      EXPECT_EQ(b.m->GetBeatTicks(i, 480), (UINT)(b.beat[i] * 480));
      EXPECT_EQ(b.m->GetPulsesPerBeat(i), b.pulses[i]);
    }
  }
  // Kind 0 is the whole measure, 1 its stresses, 2 its pulses, 3 half pulses and 4 quarter pulses.
  // For 6/8 at 480 a pulse is 240 ticks, so kind 4 gives 24 parts of 60.
  struct {
    ECMeter* m;
    int kind;
    std::vector<UINT> ticks;
  } subdivisions[] = {
      {&common, 0, {1920}},
      {&common, 1, {960, 960}},
      {&common, 2, {480, 480, 480, 480}},
      {&common, 3, std::vector<UINT>(8, 240)},
      {&six, 1, {720, 720}},
      {&six, 2, std::vector<UINT>(6, 240)},
      {&six, 4, std::vector<UINT>(24, 60)},
      {&seven, 1, {960, 720}},
      {&seven, 2, std::vector<UINT>(7, 240)},
  };
  for (const auto& s : subdivisions) {
    CArray<UINT, UINT> out;
    // The stray value shows that the array is emptied before it is filled; otherwise 99 would stay
    // in front of the result.
    out.Add(99);
    s.m->GetSubdivision(s.kind, out, 480);
    EXPECT_EQ(Ticks(out), s.ticks) << s.kind;
    CArray<float, float> quarters;
    s.m->GetSubdivision(s.kind, quarters);
    ASSERT_EQ(quarters.GetSize(), (INT_PTR)s.ticks.size());
    // The overload without a resolution answers in quarters, so multiplying by 480 must lead to
    // the same ticks.
    for (INT_PTR i = 0; i < quarters.GetSize(); ++i) EXPECT_FLOAT_EQ(quarters[i] * 480, (float)s.ticks[i]);
  }
  CArray<UINT, UINT> untouched;
  untouched.Add(5);
  // A kind outside the known range leaves the array as it was and does not even empty it.
  common.GetSubdivision(11, untouched, 480);
  common.GetSubdivision(-1, untouched, 480);
  EXPECT_EQ(Ticks(untouched), (std::vector<UINT>{5}));
}

TEST(ECMeter, CopiesAndMirrors) {
  ECMeter mixed;
  Compound(mixed, {4, 3}, {4, 8}, 1);
  // A bar position belongs to a meter's place in an envelope and not to its value. The copy starts
  // again at bar 0 and still compares equal to a source at bar 3.
  mixed.SetBarPulseTick(3, 1, 0, 480);
  ECMeter copy(mixed);
  EXPECT_TRUE(copy == mixed);  // one stress per group, as the source
  EXPECT_EQ(copy.GetBarPulseTick().bar, 0);
  ECMeter assigned(3, 4, 255);
  assigned = mixed;
  EXPECT_TRUE(assigned == mixed);
  assigned.SetMeter(3, 4, 255);
  EXPECT_TRUE(assigned != mixed);

  ECMeter* meter = Held(new ECMeter(3, 4, 255));
  ECMirror* a = Held(new ECMirror);
  ECMirror* b = Held(new ECMirror);
  b->SetVoiceTrack(1, 9);
  meter->AddMirror(a);
  meter->AddMirror(b);
  EXPECT_EQ(a->GetMirrorEvent(), meter);
  EXPECT_EQ(b->GetMirrorEvent(), meter);
  EXPECT_EQ(b->GetTrack(), 9);  // the mirror keeps its own word
  EXPECT_EQ(meter->GetMirrors().GetCount(), 2);
  // One reference is the test's and the other the meter's. Removing the mirror gives up the
  // meter's share only, so the count falls to 1 and the test can still use the object.
  EXPECT_EQ(a->GetRefCount(), 2);
  meter->RemoveMirror(a);
  EXPECT_EQ(a->GetMirrorEvent(), nullptr);
  EXPECT_EQ(a->GetRefCount(), 1);
  meter->Unref(1);  // the meter goes and lets its mirrors go
  EXPECT_EQ(b->GetMirrorEvent(), nullptr);
  EXPECT_EQ(b->GetRefCount(), 1);
  a->Unref(1);
  b->Unref(1);
}

TEST(ECMeterEnv, BarPulseTickAndBack) {
  GlobalPPQ ppq(480);
  ECMeterEnv* env = Held(new ECMeterEnv);
  EXPECT_EQ(env->GetDefaultValue(), 60.0f);
  env->SetVoiceTrack(14, 0);
  // The first meter fills two bars up to 8, and the 3/4 from 8 to 17 fills three more, so the 6/8
  // starts bar 5. A pulse there is an eighth: 17.75 is one pulse of 0.5 and a rest of 0.25, which
  // is 120 ticks.
  env->AddChild(MeterAt(0, 4, 4), 1);
  env->AddChild(MeterAt(8, 3, 4), 1);   // bar 2
  env->AddChild(MeterAt(17, 6, 8), 1);  // bar 5
  EXPECT_EQ(env->GetPointAtIndex(2)->GetTrack(), 0);
  struct {
    float time;
    BPT bpt;
  } cases[] = {
      {0, {0, 0, 0}},  {4, {1, 0, 0}},        {5.5f, {1, 1, 240}},   {7.75f, {1, 3, 360}},
      {8, {2, 0, 0}},  {9.5f, {2, 1, 240}},   {11, {3, 0, 0}},       {14.75f, {4, 0, 360}},
      {17, {5, 0, 0}}, {17.75f, {5, 1, 120}}, {20.25f, {6, 0, 120}},
  };
  for (const auto& c : cases) {
    const BPT b = ToBPT(env, c.time);
    EXPECT_EQ(b.bar, c.bpt.bar) << c.time;
    EXPECT_EQ(b.pulse, c.bpt.pulse) << c.time;
    EXPECT_EQ(b.tick, c.bpt.tick) << c.time;
    EXPECT_FLOAT_EQ(ToTime(env, c.bpt.bar, c.bpt.pulse, c.bpt.tick), c.time) << c.time;
  }
  // Every tick of the first bars there and back.
  for (int tick = 0; tick < 480 * 30; tick += 37) {
    const float time = tick / 480.0f;
    const BPT b = ToBPT(env, time);
    EXPECT_NEAR(ToTime(env, b.bar, b.pulse, b.tick), time, 1e-4) << time;
  }
  // Another resolution, also at a meter's own time.
  const BPT fine = ToBPT(env, 8, 960);
  EXPECT_EQ(fine.bar, 2);
  EXPECT_EQ(fine.tick, 0);
  EXPECT_EQ(ToBPT(env, 5.5f, 960).tick, 480);
  EXPECT_FLOAT_EQ(ToTime(env, 1, 1, 480, 960), 5.5f);

  // Other modes are left alone.
  MCTime clock(3.0f);
  clock.SetMode(MCTime::kClock);
  env->GetBarPulseTick(clock, 480);
  EXPECT_EQ(clock.GetMode(), MCTime::kClock);
  EXPECT_EQ(clock.GetSeconds(), 3.0f);
  MCTime bpt(1, 0, 0, 480);
  env->GetBarPulseTick(bpt, 480);
  EXPECT_EQ(bpt.GetBarPulseTick()->bar, 1);
  MCTime plain(2.0f);
  env->GetNormalizedTime(plain);
  EXPECT_EQ(plain.GetSeconds(), 2.0f);
  Dispose(env);
}

TEST(ECMeterEnv, MetersInsideABarAndMissingFirstMeter) {
  GlobalPPQ ppq(480);
  // A 3/4 meter from the third beat of the first bar: the positions after it
  // count from it, and convert back through it.
  ECMeterEnv* env = Held(new ECMeterEnv);
  // The 3/4 meter enters at pulse 2 of bar 0, and its bars have three pulses, so one pulse is
  // left. Bar 1 therefore begins at 3.0, not at 4.0 or 5.0.
  env->AddChild(MeterAt(0, 4, 4), 1);
  env->AddChild(MeterAt(2, 3, 4), 1);
  const BPTTime& at = static_cast<ECMeter*>(env->GetPointAtIndex(1))->GetBarPulseTick();
  EXPECT_EQ(at.bar, 0);
  EXPECT_EQ(at.pulse, 2);
  const BPT b = ToBPT(env, 3);
  EXPECT_EQ(b.bar, 1);
  EXPECT_EQ(b.pulse, 0);
  EXPECT_FLOAT_EQ(ToTime(env, 1, 0, 0), 3.0f);
  EXPECT_FLOAT_EQ(ToTime(env, 0, 1, 0), 1.0f);
  Dispose(env);

  // Without a meter at 0 nothing is recalculated.
  ECMeterEnv* late = Held(new ECMeterEnv);
  ECMeter* first = MeterAt(1, 4, 4);
  // The made-up bar 7 serves as a marker: it would be overwritten if adding a meter recalculated
  // the positions.
  first->SetBarPulseTick(7, 1, 0, 480);
  late->AddChild(first, 1);
  late->AddChild(MeterAt(5, 3, 4), 1);
  EXPECT_EQ(first->GetBarPulseTick().bar, 7);
  EXPECT_EQ(static_cast<ECMeter*>(late->GetPointAtIndex(1))->GetBarPulseTick().bar, 0);
  // Times before the first meter are at the start.
  const BPT before = ToBPT(late, 0.5f);
  EXPECT_EQ(before.bar, 0);
  EXPECT_EQ(before.tick, 0);
  Dispose(late);

  ECMeterEnv* none = Held(new ECMeterEnv);
  // With no meter to measure bars by, the time cannot be converted and stays in bar, pulse and
  // tick form.
  MCTime t(2, 1, 0, 480);
  none->GetNormalizedTime(t);
  EXPECT_EQ(t.GetMode(), MCTime::kBarPulseTick);
  // Only meters can be its points.
  ECEnvPoint* point = Held(MakePoint(0, 1));
  EXPECT_EQ(none->AddChild(point, 1), 0);
  point->Unref(1);
  Dispose(none);
}

TEST(ECMeter, ArchiveRoundTrips) {
  GlobalPPQ ppq(480);
  // The last two start as default meters and are made compound below, so that records with group
  // lists are covered as well. 254/1 covers lengths beyond 16 bits.
  std::vector<ECMeter*> meters = {
      new ECMeter(),           new ECMeter(2, 2, 1),     new ECMeter(6, 8, 255), new ECMeter(7, 8, 255),
      new ECMeter(11, 8, 255), new ECMeter(254, 1, 255), new ECMeter(),          new ECMeter(),
  };
  Compound(*meters[6], {3, 2, 2}, {8}, 1);
  Compound(*meters[7], {4, 3}, {4, 8}, 1);
  for (ECMeter* m : meters) {
    Held(m);
    MCTime t(12.0f);
    m->SetTime(&t);
    m->SetStyle(0);
    ECMeter* back = RoundTrip(m);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(*back == *m) << (int)m->GetNumerator();
    EXPECT_EQ(back->GetMeterType(), m->GetMeterType());
    EXPECT_EQ(TimeOf(back), 12.0f);
    EXPECT_EQ(back->GetCompoundDenominator().GetSize(), m->GetCompoundDenominator().GetSize());
    back->Unref(1);
    m->Unref(1);
  }

  // The record of a 4/4 meter after the point part.
  ECMeter* common = Held(new ECMeter);
  const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << common; });
  // Both tables are written with their size of five followed by five entries, zeros filling the
  // places after the two stresses in use. Comparing from the end of the record keeps the check
  // independent of how long the point part is.
  const Bytes tail = ByteWriter()
                         .u8(0)
                         .u8(4)
                         .u8(4)
                         .u16(2)
                         .u16(256)  // type, numerator, denominator, stresses, pulse
                         .u16(5)
                         .u16(512)
                         .u16(512)
                         .u16(0)
                         .u16(0)
                         .u16(0)  // stress lengths
                         .u16(5)
                         .u16(2)
                         .u16(2)
                         .u16(0)
                         .u16(0)
                         .u16(0)  // pulses per stress
                         .get();
  ASSERT_GT(bytes.size(), tail.size());
  EXPECT_EQ(Bytes(bytes.end() - (long)tail.size(), bytes.end()), tail);

  // Damaged records: a zero numerator, more stresses than the tables hold.
  for (size_t at : {bytes.size() - tail.size() + 1, bytes.size() - tail.size() + 3}) {
    Bytes damaged = bytes;
    // Offset 1 of the tail is the numerator, after the type byte, and offset 3 is where the stress
    // count begins. Nine stresses are more than the five entries of a table, so reading must fail
    // with an exception instead of running past it.
    damaged[at] = at == bytes.size() - tail.size() + 1 ? 0 : 9;
    EXPECT_EQ(ArchiveFailure([&] { ReadAs<ECMeter>(damaged, 4); }), CArchiveException::genericException);
  }
  common->Unref(1);

  // A meter envelope rebuilds the positions when it is read.
  ECMeterEnv* env = Held(new ECMeterEnv);
  env->AddChild(MeterAt(0, 4, 4), 1);
  env->AddChild(MeterAt(8, 3, 4), 1);
  ECMeterEnv* back = RoundTrip(env);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->GetPointCount(), 2);
  // The second meter starts after two 4/4 bars, so its position must be bar 2 again after reading.
  // Converting bar 3 then adds one 3/4 bar to 8 and gives 11.
  const BPTTime& second = static_cast<ECMeter*>(back->GetPointAtIndex(1))->GetBarPulseTick();
  EXPECT_EQ(second.bar, 2);
  EXPECT_EQ(second.ppq, 480);
  EXPECT_FLOAT_EQ(ToTime(back, 3, 0, 0), 11.0f);
  Dispose(back);
  Dispose(env);
}

}  // namespace meter_test
