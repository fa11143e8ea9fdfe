/*
 * Checks a time value that holds either float seconds in one of several modes or a bar/pulse/tick
 * record, and a 16-bit word that packs voice and track or device and channel. Bpt and InMode build
 * the two sorts of time, which the tests convert, combine, copy, archive and compare. Ordering is
 * tested from three sides: a table of expected answers, a search of a large sample for broken
 * ordering laws, and a match between Compare and CompareAnyModes. MCTime::GlobalPPQ is shared
 * between tests, so the one that changes it has to put it back.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "kernwood/spine/MCTime.h"
#include "support.h"

namespace time_test {

namespace {

MCTime Bpt(int bar, int pulse, int tick, int ppq) { return MCTime(bar, pulse, tick, ppq); }

// The value is assigned again after the mode is set, so the result does not hang on what SetMode
// leaves of it. This works for the float modes: with kBarPulseTick the assignment would drop the
// record and return a kNormalized time.
MCTime InMode(float value, BYTE mode) {
  MCTime t(value);
  t.SetMode(mode);
  t = value;
  return t;
}

}  // namespace

TEST(MCTime, GlobalPPQIsClamped) {
  const LONG saved = MCTime::GlobalPPQ;
  struct {
    LONG in, stored;
  } cases[] = {{5, 10}, {5000, 1000}, {10, 10}, {1000, 1000}, {96, 96}, {-3, 10}};
  for (auto& c : cases) {
    EXPECT_EQ(MCTime::SetGlobalPPQ(c.in), 1);
    EXPECT_EQ(MCTime::GlobalPPQ, c.stored) << c.in;
  }
  // Assigned directly, because the setter would clamp a saved value outside 10..1000. The checks
  // above are EXPECT and not ASSERT, so a failed one does not skip this line.
  MCTime::GlobalPPQ = saved;
}

TEST(MCTime, TicksAndMilliseconds) {
  EXPECT_EQ(MCTime(1.0f).GetTicks(480), 480);
  EXPECT_EQ(MCTime(0.999f).GetTicks(480), 480);  // rounded
  // The results follow seconds * 1000 + 0.5 cut toward zero, so negative times lean upward: -0.001
  // gives -1 + 0.5 = -0.5 and then 0.
  EXPECT_EQ(MCTime(-0.001f).GetMSec(), 0);       // -0.5 truncated toward zero
  EXPECT_EQ(MCTime(1.5f).GetMSec(), 1500);
  EXPECT_EQ(MCTime(-2.0f).GetMSec(), -1999);  // -1999.5 toward zero
  EXPECT_EQ(Bpt(1, 2, 3, 480).GetTicks(480), 0);
  EXPECT_EQ(Bpt(1, 2, 3, 480).GetMSec(), 0);
  // Values beyond a long saturate instead of overflowing.
  EXPECT_EQ(MCTime::TimeMax().GetMSec(), 2147483647);
  EXPECT_EQ(MCTime::TimeNull().GetTicks(480), (LONG)-2147483647 - 1);
  EXPECT_EQ(MCTime(std::numeric_limits<float>::quiet_NaN()).GetTicks(480), 0);

  MCTime t(2, 0, 0, 480);
  t.SetTicks(240, 480);
  EXPECT_EQ(t.GetMode(), MCTime::kNormalized);
  EXPECT_FLOAT_EQ(t.GetSeconds(), 0.5f);
  t.SetTicks(100, 0);  // nothing
  EXPECT_FLOAT_EQ(t.GetSeconds(), 0.5f);
  t.AddTicks(480, 480);
  EXPECT_FLOAT_EQ(t.GetSeconds(), 1.5f);
  t.SetMSec(250);
  EXPECT_FLOAT_EQ(t.GetSeconds(), 0.25f);

  MCTime clock = InMode(1.0f, MCTime::kClock);
  clock.SetSeconds(3.0f);
  EXPECT_EQ(clock.GetMode(), MCTime::kClock);
}

TEST(MCTime, Arithmetic) {
  EXPECT_FLOAT_EQ((MCTime(2.5f) % MCTime(1.0f)).GetSeconds(), 0.5f);
  // The remainder is floored: floor(-0.5 / 1) = -1 and -0.5 - (-1 * 1) = 0.5, where std::fmod
  // would give -0.5.
  EXPECT_FLOAT_EQ((MCTime(-0.5f) % MCTime(1.0f)).GetSeconds(), 0.5f);
  EXPECT_FLOAT_EQ((MCTime(0.5f) % MCTime(-1.0f)).GetSeconds(), -0.5f);  // sign of the divisor
  // A zero divisor leaves the dividend for / and gives 0 for %, so neither infinity nor NaN comes
  // out.
  EXPECT_FLOAT_EQ((MCTime(3.0f) / MCTime(0.0f)).GetSeconds(), 3.0f);
  EXPECT_FLOAT_EQ((MCTime(3.0f) % MCTime(0.0f)).GetSeconds(), 0.0f);
  EXPECT_FLOAT_EQ((MCTime(3.0f) / MCTime(2.0f)).GetSeconds(), 1.5f);
  EXPECT_FLOAT_EQ((-MCTime(3.0f)).GetSeconds(), -3.0f);

  // Results of the operators are in mode 0, 0.0 when a record takes part.
  MCTime clock = InMode(2.0f, MCTime::kClock);
  MCTime sum = clock + MCTime(1.0f);
  EXPECT_EQ(sum.GetMode(), MCTime::kNormalized);
  EXPECT_FLOAT_EQ(sum.GetSeconds(), 3.0f);
  EXPECT_FLOAT_EQ((Bpt(1, 1, 1, 480) + MCTime(1.0f)).GetSeconds(), 0.0f);
  EXPECT_FLOAT_EQ((MCTime(1.0f) - Bpt(1, 1, 1, 480)).GetSeconds(), 0.0f);
  EXPECT_FLOAT_EQ((2.0f * MCTime(1.5f)).GetSeconds(), 3.0f);
  EXPECT_FLOAT_EQ((Bpt(1, 1, 1, 480) * 2.0f).GetSeconds(), 0.0f);
  // Unlike + and -, these three answer a record with a record, but a blank one: bar and tick are
  // 0, and ppq comes from GlobalPPQ, not from the operand's 96.
  for (MCTime r : {Bpt(3, 1, 1, 96) / MCTime(2.0f), Bpt(3, 1, 1, 96) % MCTime(2.0f), -Bpt(3, 1, 1, 96)}) {
    ASSERT_EQ(r.GetMode(), MCTime::kBarPulseTick);
    const BPTTime* b = r.GetBarPulseTick();
    EXPECT_EQ(b->bar, 0);
    EXPECT_EQ(b->tick, 0);
    EXPECT_EQ(b->ppq, MCTime::GlobalPPQ);
  }

  // Compound forms keep the left operand's mode and skip records.
  clock += MCTime(1.0f);
  EXPECT_EQ(clock.GetMode(), MCTime::kClock);
  EXPECT_FLOAT_EQ(clock.GetSeconds(), 3.0f);
  clock -= Bpt(1, 1, 1, 480);
  EXPECT_FLOAT_EQ(clock.GetSeconds(), 3.0f);
  clock /= 0.0f;
  EXPECT_FLOAT_EQ(clock.GetSeconds(), 3.0f);
  clock *= 2.0f;
  EXPECT_FLOAT_EQ(clock.GetSeconds(), 6.0f);
  MCTime rec = Bpt(1, 2, 3, 480);
  rec *= 2.0f;
  rec += MCTime(1.0f);
  EXPECT_EQ(rec.GetBarPulseTick()->tick, 3);
}

TEST(MCTime, ModesAndRecords) {
  MCTime clock = InMode(1.0f, MCTime::kClock);
  clock = 2.0f;
  EXPECT_EQ(clock.GetMode(), MCTime::kClock);
  MCTime rec = Bpt(1, 2, 3, 480);
  rec = 2.0f;
  EXPECT_EQ(rec.GetMode(), MCTime::kNormalized);
  EXPECT_EQ(rec.GetBarPulseTick(), nullptr);

  MCTime t(5.0f);
  // Changing to the record mode throws the 5.0 away and starts a record with ppq 0. Changing back
  // to a float mode does not restore it, so the time reads 0 in both states.
  t.SetMode(MCTime::kBarPulseTick);
  ASSERT_NE(t.GetBarPulseTick(), nullptr);
  EXPECT_EQ(t.GetBarPulseTick()->ppq, 0);
  EXPECT_FLOAT_EQ(t.GetSeconds(), 0.0f);
  t.SetMode(MCTime::kClock);
  EXPECT_FLOAT_EQ(t.GetSeconds(), 0.0f);

  // Copies own their records.
  MCTime a = Bpt(4, 3, 2, 480);
  MCTime b(a);
  MCTime c;
  c = a;
  a.SetBarPulseTick(9, 9, 9, 9);
  EXPECT_EQ(b.GetBarPulseTick()->bar, 4);
  EXPECT_EQ(c.GetBarPulseTick()->bar, 4);
  // Self-assignment has to keep the record, which would be lost if the target freed its own before
  // copying.
  c = c;
  EXPECT_EQ(c.GetBarPulseTick()->bar, 4);
  c = MCTime(1.0f);
  EXPECT_EQ(c.GetBarPulseTick(), nullptr);

  MCTime p = Bpt(1, 0, 241, 480);
  p.SetPPQ(240);
  EXPECT_EQ(p.GetBarPulseTick()->tick, 120);  // floor(240 * 241 / 480)
  EXPECT_EQ(p.GetBarPulseTick()->ppq, 240);
  // A negative tick tells floor from truncation: -1 * 240 / 480 = -0.5 goes down to -1, where a
  // cast would give 0.
  MCTime n = Bpt(1, 0, -1, 480);
  n.SetPPQ(240);
  EXPECT_EQ(n.GetBarPulseTick()->tick, -1);  // floor(-0.5)
  for (int bad : {0, -5, 240}) {
    MCTime q = Bpt(1, 0, 7, 240);
    q.SetPPQ(bad);
    EXPECT_EQ(q.GetBarPulseTick()->tick, 7) << bad;
  }
  MCTime zeroPpq = Bpt(1, 0, 7, 0);
  zeroPpq.SetPPQ(480);
  EXPECT_EQ(zeroPpq.GetBarPulseTick()->ppq, 0);
}

TEST(MCTime, StaticValues) {
  EXPECT_EQ(MCTime::TimeMax().GetSeconds(), FLT_MAX);
  EXPECT_EQ(MCTime::TimeNull().GetSeconds(), -FLT_MAX);
  EXPECT_TRUE(MCTime::TimeNull() < MCTime::TimeZero());
  EXPECT_TRUE(MCTime::TimeZero() < MCTime::TimeMax());
  EXPECT_EQ(&MCTime::TimeMax(), &MCTime::TimeMax());
}

TEST(MCTime, ComparisonResults) {
  // Three answers fix all six operators, since <, > and != are the negations of >=, <= and ==.
  // Ticks with unlike ppq compare as fractions: 300 / 960 = 0.3125 is below 200 / 480 = 0.4167
  // although 300 is the larger number. An all-zero record is neither below nor above the float
  // 0.0, and still not equal to it.
  struct {
    MCTime a, b;
    int eq, ge, le;
  } cases[] = {
      {MCTime(1.0f), MCTime(1.0f), 1, 1, 1},
      {MCTime(1.0f), MCTime(2.0f), 0, 0, 1},
      {InMode(2.0f, MCTime::kClock), MCTime(2.0f), 1, 1, 1},  // floats whatever the mode
      {Bpt(1, 1, 240, 480), Bpt(1, 1, 120, 240), 1, 1, 1},
      {Bpt(1, 1, 241, 480), Bpt(1, 1, 120, 240), 0, 1, 0},
      {Bpt(1, 1, 300, 960), Bpt(1, 1, 200, 480), 0, 0, 1},
      {Bpt(1, 1, 5, 0), Bpt(1, 1, 5, 0), 1, 1, 1},
      {Bpt(1, 1, 5, 0), Bpt(1, 1, 5, 480), 0, 0, 1},
      {MCTime(0.0f), Bpt(0, 0, 0, 480), 0, 1, 1},
      {Bpt(0, 0, 0, 480), MCTime(0.0f), 0, 1, 1},
      {Bpt(0, 1, 0, 480), MCTime(0.0f), 0, 1, 0},
      {Bpt(0, -1, 0, 480), MCTime(0.0f), 0, 0, 1},
      // The pair the field-by-field test left unordered: bar decides first.
      {Bpt(2, 0, 0, 480), Bpt(1, 3, 0, 480), 0, 1, 0},
      {Bpt(1, 3, 0, 480), Bpt(2, 0, 0, 480), 0, 0, 1},
      {Bpt(1, 2, 0, 480), Bpt(1, 1, 400, 480), 0, 1, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a.GetSeconds() << " / " << c.b.GetSeconds());
    EXPECT_EQ(c.a == c.b, c.eq);
    EXPECT_EQ(c.a != c.b, !c.eq);
    EXPECT_EQ(c.a >= c.b, c.ge);
    EXPECT_EQ(c.a <= c.b, c.le);
    EXPECT_EQ(c.a < c.b, !c.ge);
    EXPECT_EQ(c.a > c.b, !c.le);
  }
}

namespace {

// The field-by-field tests of bar/pulse/tick values: each field at least (or
// at most) the other's; ticks compared raw with one ppq, else as fractions of
// a quarter, which both ppq must be above 0 to have.
bool TicksTest(const BPTTime& a, const BPTTime& b, bool atLeast) {
  if (a.ppq == b.ppq) return atLeast ? a.tick >= b.tick : a.tick <= b.tick;
  if (a.ppq <= 0 || b.ppq <= 0) return false;
  const double x = (double)a.tick / a.ppq, y = (double)b.tick / b.ppq;
  return atLeast ? x >= y : x <= y;
}

// False in both directions means undecided, not the opposite order: bar 2, pulse 0 against bar 1,
// pulse 3 fails both ways. The caller therefore acts on true results alone.
bool FieldTest(const MCTime& a, const MCTime& b, bool atLeast) {
  const BPTTime* x = a.GetBarPulseTick();
  const BPTTime* y = b.GetBarPulseTick();
  if (x && y) {
    if (atLeast) return x->bar >= y->bar && x->pulse >= y->pulse && TicksTest(*x, *y, true);
    return x->bar <= y->bar && x->pulse <= y->pulse && TicksTest(*x, *y, false);
  }
  // A record is judged against a float only when that float is 0, and then its fields must all lie
  // on one side of zero. Two floats, or a float on the left, fall through to false.
  if (x && !y) {
    if (b.GetSeconds() != 0.0f) return false;
    if (atLeast) return x->bar >= 0 && x->pulse >= 0 && x->tick >= 0;
    return x->bar <= 0 && x->pulse <= 0 && x->tick <= 0;
  }
  return false;
}

// Holds 171 values: 10 floats, one clock time and 4 * 2 * 4 * 5 = 160 records. The records include
// equal fractions such as 120 / 240 and 240 / 480, and ppq values of 0 and below, which give no
// fraction.
std::vector<MCTime> OrderSample() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<MCTime> v;
  for (float f : {nan, -inf, -FLT_MAX, -1.0f, -0.0f, 0.0f, 0.25f, 1.0f, FLT_MAX, inf}) v.push_back(MCTime(f));
  v.push_back(InMode(1.0f, MCTime::kClock));
  for (int bar : {-1, 0, 1, 2})
    for (int pulse : {0, 3})
      for (int tick : {-120, 0, 120, 240})
        for (int ppq : {-480, 0, 240, 480, 960}) v.push_back(Bpt(bar, pulse, tick, ppq));
  return v;
}

}  // namespace

// The comparisons form one strict weak order over every kind of value, and
// keep each result of the field-by-field tests that does not contradict another.
TEST(MCTime, ComparisonIsAStrictWeakOrder) {
  const std::vector<MCTime> v = OrderSample();
  const size_t n = v.size();
  // The answers of < are taken once for all pairs, so the triple loop looks up about 5 million
  // triples without comparing times again.
  std::vector<std::vector<bool>> less(n, std::vector<bool>(n));
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) less[i][j] = v[i] < v[j];

  int failures = 0;
  for (size_t i = 0; i < n && failures < 10; ++i) {
    if (less[i][i]) ++failures, ADD_FAILURE() << "irreflexive " << i;
    for (size_t j = 0; j < n && failures < 10; ++j) {
      const MCTime &a = v[i], &b = v[j];
      if (less[i][j] && less[j][i]) ++failures, ADD_FAILURE() << "both < and > for " << i << "," << j;
      if ((a > b) != less[j][i] || (a >= b) != !less[i][j] || (a <= b) != !less[j][i])
        ++failures, ADD_FAILURE() << "operators disagree for " << i << "," << j;
      // Checked in one direction: an all-zero record and 0.0 are unordered but not equal, so
      // demanding the reverse would fail.
      if (a == b && (less[i][j] || less[j][i])) ++failures, ADD_FAILURE() << "equal but ordered " << i << "," << j;
      const bool ge = FieldTest(a, b, true), le = FieldTest(a, b, false);
      if (ge && !(a >= b)) ++failures, ADD_FAILURE() << "lost >= for " << i << "," << j;
      if (le && !(a <= b)) ++failures, ADD_FAILURE() << "lost <= for " << i << "," << j;
      for (size_t k = 0; k < n; ++k) {
        if (less[i][j] && less[j][k] && !less[i][k]) {
          ++failures, ADD_FAILURE() << "< not transitive " << i << "," << j << "," << k;
          break;
        }
        // Being unordered must carry over too. This separates a strict weak order from a partial
        // one, and standard sorting relies on it.
        const bool eqIJ = !less[i][j] && !less[j][i], eqJK = !less[j][k] && !less[k][j];
        if (eqIJ && eqJK && (less[i][k] || less[k][i])) {
          ++failures, ADD_FAILURE() << "equivalence not transitive " << i << "," << j << "," << k;
          break;
        }
      }
    }
  }
}

TEST(MCTime, NaNEqualsOnlyNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(MCTime(nan) == MCTime(nan));
  EXPECT_FALSE(MCTime(nan) == MCTime(1.0f));
  EXPECT_TRUE(MCTime(nan) < MCTime::TimeNull());
}

// Two float times are ordered without a call, records out of line. Every
// pair of the values below, float times of each float mode and records,
// gets the out-of-line order's answer; the floats' answers are also pinned
// to their ranks: NaN of either sign lowest and equal only to NaN, -0 equal
// to +0, the smallest subnormals apart from zero.
TEST(MCTime, InlineOrderAnswersAsTheOutOfLineOne) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float tiny = std::numeric_limits<float>::denorm_min();
  // Equal ranks mean equal times. The NaN with its sign bit set shares rank 0 with the other one
  // although their bits differ, as -0.0 and 0.0 share rank 5.
  const struct {
    float value;
    int rank;
  } floats[] = {{nan, 0},   {std::copysign(nan, -1.0f), 0},
                {-inf, 1},  {-FLT_MAX, 2},
                {-1.0f, 3}, {-tiny, 4},
                {-0.0f, 5}, {0.0f, 5},
                {tiny, 6},  {0.25f, 7},
                {1.0f, 8},  {FLT_MAX, 9},
                {inf, 10}};
  struct Value {
    MCTime time;
    int rank;  // -1: a record
  };
  std::vector<Value> values;
  for (const auto& f : floats)
    for (BYTE mode : {MCTime::kNormalized, MCTime::kAbsolute, MCTime::kClock, MCTime::kUnwrapped})
      values.push_back({InMode(f.value, mode), f.rank});
  for (const MCTime& record : {Bpt(0, 0, 0, 480), Bpt(-1, 0, 0, 480), Bpt(1, 2, 120, 480), Bpt(0, 0, 5, 0)})
    values.push_back({record, -1});
  for (size_t i = 0; i < values.size(); ++i)
    for (size_t j = 0; j < values.size(); ++j) {
      const Value &a = values[i], &b = values[j];
      SCOPED_TRACE(::testing::Message() << "values " << i << ", " << j);
      const int order = MCTime::Compare(a.time, b.time);
      ASSERT_EQ(order, MCTime::CompareAnyModes(a.time, b.time));
      // The difference of the two tests is -1, 0 or 1, so Compare must return exactly these
      // numbers for floats. Records have no rank; the match with CompareAnyModes stands in for it.
      if (a.rank >= 0 && b.rank >= 0) {
        ASSERT_EQ(order, (a.rank > b.rank) - (a.rank < b.rank));
      }
      ASSERT_EQ(a.time < b.time, order < 0);
      ASSERT_EQ(a.time <= b.time, order <= 0);
      ASSERT_EQ(a.time > b.time, order > 0);
      ASSERT_EQ(a.time >= b.time, order >= 0);
    }
}

TEST(MCTime, ArchiveForms) {
  // Newest form: a mode byte, then the record or the float.
  MCTime rec = Bpt(7, -2, 123, 960);
  Bytes bytes = StoreBytes([&](CArchive& ar) { rec.Serialize(ar, -1); });
  EXPECT_EQ(bytes, ByteWriter().u8(2).u32(7).u32((DWORD)-2).u32(123).u32(960).get());
  MCTime clock = InMode(1.5f, MCTime::kClock);
  EXPECT_EQ(StoreBytes([&](CArchive& ar) { clock.Serialize(ar, 4); }), ByteWriter().u8(3).f32(1.5f).get());

  for (int version : {1, 3, 4, 0x7FFFFFFF}) {
    MCTime back(9.0f);
    EXPECT_EQ(LoadBytes(bytes, [&](CArchive& ar) { back.Serialize(ar, version); }), 0u);
    ASSERT_EQ(back.GetMode(), MCTime::kBarPulseTick);
    const BPTTime* b = back.GetBarPulseTick();
    EXPECT_EQ(b->bar, 7);
    EXPECT_EQ(b->pulse, -2);
    EXPECT_EQ(b->tick, 123);
    EXPECT_EQ(b->ppq, 960);
    // A value that holds a record reads a float form over it.
    LoadBytes(ByteWriter().u8(3).f32(2.5f).get(), [&](CArchive& ar) { back.Serialize(ar, version); });
    EXPECT_EQ(back.GetMode(), MCTime::kClock);
    EXPECT_FLOAT_EQ(back.GetSeconds(), 2.5f);
  }

  // Oldest form: the float alone; the mode stays, except that a record is dropped.
  const Bytes old = ByteWriter().f32(0.75f).get();
  MCTime fresh;
  EXPECT_EQ(LoadBytes(old, [&](CArchive& ar) { fresh.Serialize(ar, 0); }), 0u);
  EXPECT_EQ(fresh.GetMode(), MCTime::kNormalized);
  EXPECT_FLOAT_EQ(fresh.GetSeconds(), 0.75f);
  MCTime oldClock = InMode(0.0f, MCTime::kClock);
  LoadBytes(old, [&](CArchive& ar) { oldClock.Serialize(ar, 0); });
  EXPECT_EQ(oldClock.GetMode(), MCTime::kClock);
  MCTime oldRec = Bpt(1, 1, 1, 480);
  LoadBytes(old, [&](CArchive& ar) { oldRec.Serialize(ar, 0); });
  EXPECT_EQ(oldRec.GetMode(), MCTime::kNormalized);
  EXPECT_FLOAT_EQ(oldRec.GetSeconds(), 0.75f);

  // Truncated data throws and leaves the value whole.
  MCTime keep = Bpt(1, 2, 3, 4);
  // The data ends after a bar field of 5, yet the value must still show bar 1, so no field may
  // reach it before the whole record was read.
  EXPECT_EQ(
      ArchiveFailure([&] { LoadBytes(ByteWriter().u8(2).u32(5).get(), [&](CArchive& ar) { keep.Serialize(ar, 4); }); }),
      CArchiveException::endOfFile);
  EXPECT_EQ(keep.GetBarPulseTick()->bar, 1);
}

TEST(MCVoiceTrack, Words) {
  // The word has two layouts. With bit 15 clear, the low 4 bits are the voice and the bits above
  // them the track: voice 3, track 5 is 5 * 16 + 3 = 0x0053. With bit 15 set, the low byte is the
  // device and bits 8 to 14 the channel. GetVoice, GetDevice and GetChannel return their field's
  // highest value, 15, 255 or 127, while the other layout is in use.
  EXPECT_EQ(MCVoiceTrack().GetValue(), 0x7FFF);
  EXPECT_EQ(MCVoiceTrack().GetVoice(), 15u);
  MCVoiceTrack w(3, 5);
  EXPECT_EQ(w.GetValue(), 0x0053);
  EXPECT_EQ(w.GetDevice(), 255u);
  EXPECT_EQ(w.GetChannel(), 127u);
  EXPECT_FALSE(w.IsConverted());
  w.SetChannel(9);
  w.SetDevice(2);
  EXPECT_EQ(w.GetValue(), 0x8902);
  EXPECT_TRUE(w.IsConverted());
  EXPECT_EQ(w.GetVoice(), 15u);
  EXPECT_EQ(w.GetChannel(), 9u);
  EXPECT_EQ(w.GetDevice(), 2u);
  // Clears bit 15 again and overwrites the low 4 bits, so 0x8902 becomes 0x0901; the old channel
  // bits now count as part of the track.
  w.SetVoice(1);
  EXPECT_EQ(w.GetValue(), 0x0901);
  w.SetTrack(2047);
  EXPECT_EQ(w.GetValue(), 0x7FF1);
  // 4096 * 16 = 0x10000 loses its top bit, which leaves track 0 and the voice of 1.
  w.SetTrack(4096);  // cut to 16 bits
  EXPECT_EQ(w.GetValue(), 0x0001);
  EXPECT_TRUE(MCVoiceTrack(1, 2) == MCVoiceTrack(1, 2));
  EXPECT_TRUE(MCVoiceTrack(1, 2) != MCVoiceTrack(2, 1));
}

}  // namespace time_test
