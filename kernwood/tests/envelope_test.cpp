#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <random>
#include <type_traits>

#include "envelope_support.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTempo.h"

namespace envelope_test {

using namespace envelope;

namespace {

ECEnvelope* EnvWith(std::initializer_list<float> times) {
  ECEnvelope* env = Held(new ECEnvelope);
  for (float t : times) env->AddChild(MakePoint(t, t * 10), 1);
  return env;
}

// The answers a look-up must give, from a plain scan.
struct Expected {
  int before, beforeEqual, afterEqual, after;
};

Expected Scan(const std::vector<float>& times, float t) {
  Expected e{-1, -1, -1, -1};
  for (int i = 0; i < (int)times.size(); ++i) {
    if (times[i] < t) e.before = i;
    if (times[i] <= t) e.beforeEqual = i;
  }
  for (int i = (int)times.size() - 1; i >= 0; --i) {
    if (times[i] >= t) e.afterEqual = i;
    if (times[i] > t) e.after = i;
  }
  return e;
}

int IndexOf(ECEnvelope* env, ECEnvPoint* p) {
  for (int i = 0; i < env->GetPointCount(); ++i)
    if (env->GetPointAtIndex(i) == p) return i;
  return -1;
}

void Clear(CTypedPtrList<CPtrList, EVALUE*>& list) {
  while (!list.IsEmpty()) delete list.RemoveHead();
}

std::vector<std::pair<float, float>> Entries(CTypedPtrList<CPtrList, EVALUE*>& list) {
  std::vector<std::pair<float, float>> v;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    EVALUE* e = list.GetNext(pos);
    v.push_back({e->time.GetSeconds(), e->value});
  }
  return v;
}

}  // namespace

TEST(ECEnvelope, EmptyEnvelope) {
  ECEnvelope* env = Held(new ECEnvelope);
  MCTime t(1.0f);
  EXPECT_EQ(env->GetPointBefore(t), nullptr);
  EXPECT_EQ(env->GetPointBeforeEqual(t), nullptr);
  EXPECT_EQ(env->GetPointAt(t), nullptr);
  EXPECT_EQ(env->GetPointAfterEqual(t), nullptr);
  EXPECT_EQ(env->GetPointAfter(t), nullptr);
  EXPECT_EQ(env->GetPointAtIndex(0), nullptr);
  for (int index : {env->GetIndexBefore(t), env->GetIndexBeforeEqual(t), env->GetIndexAt(t), env->GetIndexAfterEqual(t),
                    env->GetIndexAfter(t)})
    EXPECT_EQ(index, -1);
  EXPECT_EQ(env->IsEndPoint(nullptr), 0);
  EXPECT_EQ(env->IsEnabled(), 0);
  env->SetDefaultValue(7.0f);
  float v = 0;
  env->GetValue(t, v, 0);
  EXPECT_EQ(v, 7.0f);
  // The initial state of an envelope.
  EXPECT_EQ(env->GetEventId(), 22);
  EXPECT_EQ(env->GetLowerLimit(), -FLT_MAX);
  EXPECT_EQ(env->GetUpperLimit(), FLT_MAX);
  EXPECT_FLOAT_EQ(env->GetMinDeltaTime().GetSeconds(), 0.05f);
  EXPECT_EQ(env->GetEnvelopeFlags(), 3u);
  CArray<int, int> parents;
  env->GetParentTypes(parents);
  EXPECT_EQ(parents.GetSize(), 4);
  Dispose(env);
}

TEST(ECEnvelope, AddChildKeepsOrderAndRefusesClashes) {
  ECEnvelope* env = EnvWith({4, 0, 8});
  EXPECT_EQ(Times(env), (std::vector<float>{0, 4, 8}));

  ECEnvPoint* clash = Held(MakePoint(4, 1));
  EXPECT_EQ(env->AddChild(clash, 1), 0);
  EXPECT_EQ(clash->GetRefCount(), 1);  // nothing took it
  ECEnvPoint* negative = MakePoint(-3, 1);
  EXPECT_EQ(env->AddChild(negative, 1), 0);  // lands on 0, where a point is
  EXPECT_EQ(TimeOf(negative), -3.0f);        // and stays as it was
  delete negative;

  // Unsorted adding still keeps the points in time order.
  EXPECT_EQ(env->AddChild(MakePoint(2, 1), 0), 1);
  EXPECT_EQ(Times(env), (std::vector<float>{0, 2, 4, 8}));

  // Elements that are not points, or have no time, are refused.
  ECWithTime* notPoint = Held(new ECWithTime);
  MCTime t(5.0f);
  notPoint->SetTime(&t);
  EXPECT_EQ(env->AddChild(notPoint, 1), 0);
  ECBase* timeless = Held(new ECBase);
  EXPECT_EQ(env->AddChild(timeless, 1), 0);
  EXPECT_EQ(env->GetPointCount(), 4);

  ECEnvelope* empty = Held(new ECEnvelope);
  ECEnvPoint* early = MakePoint(-3, 1);
  EXPECT_EQ(empty->AddChild(early, 1), 1);
  EXPECT_EQ(TimeOf(early), 0.0f);

  EXPECT_EQ(env->IsEndPoint(env->GetPointAtIndex(0)), 1);
  EXPECT_EQ(env->IsEndPoint(env->GetPointAtIndex(3)), 1);
  EXPECT_EQ(env->IsEndPoint(env->GetPointAtIndex(1)), 0);
  EXPECT_EQ(env->GetIndexForPoint(env->GetPointAtIndex(3)), 3);
  EXPECT_EQ(env->GetIndexForPoint(env->GetPointAtIndex(1)), 1);
  EXPECT_EQ(env->GetIndexForPoint(clash), -1);

  // Removing a point the cursor stands on leaves the look-ups sound.
  MCTime eight(8.0f);
  ECEnvPoint* last = env->GetPointAt(eight);
  EXPECT_EQ(env->RemoveChild(last, 0), 1);
  EXPECT_EQ(env->GetPointAfterEqual(eight), nullptr);
  EXPECT_EQ(TimeOf(env->GetPointBeforeEqual(eight)), 4.0f);

  for (ECBase* e : {static_cast<ECBase*>(clash), static_cast<ECBase*>(notPoint), timeless}) e->Unref(1);
  Dispose(empty);
  Dispose(env);
}

TEST(ECEnvelope, IndexLookUpsAtTheEdges) {
  ECEnvelope* env = EnvWith({0, 4, 8});
  struct {
    float t;
    int before, beforeEqual, at, afterEqual, after;
  } cases[] = {
      {-1, -1, -1, -1, 0, 0}, {0, -1, 0, 0, 0, 1}, {2, 0, 0, -1, 1, 1},
      {4, 0, 1, 1, 1, 2},     {8, 1, 2, 2, 2, -1}, {9, 2, 2, -1, -1, -1},
  };
  for (const auto& c : cases) {
    MCTime t(c.t);
    EXPECT_EQ(env->GetIndexBefore(t), c.before) << c.t;
    EXPECT_EQ(env->GetIndexBeforeEqual(t), c.beforeEqual) << c.t;
    EXPECT_EQ(env->GetIndexAt(t), c.at) << c.t;
    EXPECT_EQ(env->GetIndexAfterEqual(t), c.afterEqual) << c.t;
    EXPECT_EQ(env->GetIndexAfter(t), c.after) << c.t;
  }
  MCTime zero(0.0f), eight(8.0f);
  EXPECT_EQ(env->GetPointBefore(zero), nullptr);
  EXPECT_EQ(TimeOf(env->GetPointBeforeEqual(zero)), 0.0f);
  EXPECT_EQ(env->GetPointAfter(eight), nullptr);
  Dispose(env);
}

// The cursor only makes look-ups fast: from wherever the last look-up left
// it, every answer equals the plain scan.
TEST(ECEnvelope, LookUpsMatchAScanFromAnyCursor) {
  std::vector<float> times;
  ECEnvelope* env = Held(new ECEnvelope);
  for (int i = 0; i < 40; ++i) {
    const float t = (float)(i * i % 97) + i * 0.25f;
    ECEnvPoint* point = MakePoint(t, 1);
    if (env->AddChild(point, 1))
      times.push_back(t);
    else
      delete point;  // a time taken already: refused, and the test's own
  }
  std::sort(times.begin(), times.end());
  ASSERT_EQ((int)times.size(), env->GetPointCount());
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pick(-4, (int)times.size() * 2 + 4);
  for (int round = 0; round < 2000; ++round) {
    const int k = pick(rng);
    // Point times, midpoints and times beyond both ends.
    float t;
    if (k < 0)
      t = times.front() - 1.0f + k;
    else if (k >= (int)times.size() * 2)
      t = times.back() + 1.0f + k;
    else if (k % 2 == 0)
      t = times[k / 2];
    else
      t = k / 2 + 1 < (int)times.size() ? (times[k / 2] + times[k / 2 + 1]) / 2 : times.back() + 0.5f;
    const Expected e = Scan(times, t);
    MCTime mt(t);
    switch (round % 9) {
      case 0: ASSERT_EQ(IndexOf(env, env->GetPointBefore(mt)), e.before) << t; break;
      case 1: ASSERT_EQ(IndexOf(env, env->GetPointBeforeEqual(mt)), e.beforeEqual) << t; break;
      case 2: ASSERT_EQ(IndexOf(env, env->GetPointAfterEqual(mt)), e.afterEqual) << t; break;
      case 3: ASSERT_EQ(IndexOf(env, env->GetPointAfter(mt)), e.after) << t; break;
      case 4: ASSERT_EQ(env->GetIndexBefore(mt), e.before) << t; break;
      case 5: ASSERT_EQ(env->GetIndexBeforeEqual(mt), e.beforeEqual) << t; break;
      case 6: ASSERT_EQ(env->GetIndexAfterEqual(mt), e.afterEqual) << t; break;
      case 7: ASSERT_EQ(env->GetIndexAfter(mt), e.after) << t; break;
      case 8: {
        const int at = e.afterEqual >= 0 && times[e.afterEqual] == t ? e.afterEqual : -1;
        ASSERT_EQ(IndexOf(env, env->GetPointAt(mt)), at) << t;
        ASSERT_EQ(env->GetIndexAt(mt), at) << t;
        break;
      }
    }
  }
  Dispose(env);
}

TEST(ECEnvelope, ValuesAtAndBetweenPoints) {
  struct {
    float time;
    int intValued;
    int clamp;
    float expected;
  } cases[] = {
      {-1, 1, 0, 5},                          // before the first point: the default
      {0, 1, 0, 0},                           // at the ramp's start
      {1, 1, 0, 25},                          // on the ramp
      {1, 0, 0, 25},                          //
      {3.5f, 0, 0, 87.5f}, {3.5f, 1, 0, 88},  // rounded half away from zero
      {4, 1, 0, 100},                         // at the step point
      {6, 1, 0, 100},                         // held by the step
      {6, 1, 1, 90},                          // clamped
      {9, 1, 0, -3},                          // -2.5 rounds away from zero
  };
  ECEnvelope* env = Held(new ECEnvelope);
  env->SetDefaultValue(5);
  env->AddChild(MakePoint(0, 0, ECEnvPoint::kRamp), 1);
  env->AddChild(MakePoint(4, 100), 1);
  env->AddChild(MakePoint(8, -2.5f), 1);
  env->SetLimits(-10, 90);
  for (const auto& c : cases) {
    env->SetIntValued(c.intValued);
    env->Reset();
    MCTime t(c.time);
    float v = 0;
    EXPECT_EQ(env->GetValue(t, v, c.clamp), 1) << c.time;
    EXPECT_FLOAT_EQ(v, c.expected) << c.time;
  }
  // In integer mode a repeated question reports no change.
  env->SetIntValued(1);
  env->Reset();
  MCTime one(1.0f);
  float v;
  EXPECT_EQ(env->GetValue(one, v, 0), 1);
  EXPECT_EQ(env->GetValue(one, v, 0), 0);
  // A point's own value through the same processing.
  EXPECT_EQ(env->GetValue(env->GetPointAtIndex(1), v, 1), 1);
  EXPECT_EQ(v, 90.0f);
  Dispose(env);

  // A ramp of less than one unit is not interpolated in integer mode.
  ECEnvelope* small = Held(new ECEnvelope);
  small->AddChild(MakePoint(0, 10, ECEnvPoint::kRamp), 1);
  small->AddChild(MakePoint(4, 10.5f), 1);
  MCTime two(2.0f);
  small->GetValue(two, v, 0);
  EXPECT_EQ(v, 10.0f);
  small->SetIntValued(0);
  small->GetValue(two, v, 0);
  EXPECT_FLOAT_EQ(v, 10.25f);
  Dispose(small);
}

TEST(ECEnvelope, SettingsAndRememberedValues) {
  ECEnvelope* env = Held(new ECEnvelope);
  MCTime tiny(0.001f);
  env->SetMinDeltaTime(tiny);
  EXPECT_FLOAT_EQ(env->GetMinDeltaTime().GetSeconds(), 0.005f);
  MCTime tenth(0.1f);
  env->SetMinDeltaTime(tenth);
  EXPECT_FLOAT_EQ(env->GetMinDeltaTime().GetSeconds(), 0.1f);

  env->Enable(1);
  EXPECT_EQ(env->IsEnabled(), 0);  // no points yet
  env->AddChild(MakePoint(0, 12.4f), 1);
  EXPECT_EQ(env->IsEnabled(), 1);
  env->Enable(0);
  EXPECT_EQ(env->IsEnabled(), 0);

  // Switching modes carries the last value over, so no change is reported.
  MCTime zero(0.0f);
  float v;
  env->SetIntValued(0);
  EXPECT_EQ(env->GetValue(zero, v, 0), 1);
  env->SetIntValued(1);  // 12.4 becomes 12
  EXPECT_EQ(env->GetValue(zero, v, 0), 0);
  env->SetIntValued(0);  // 12 becomes 12.0: 12.4 differs
  EXPECT_EQ(env->GetValue(zero, v, 0), 1);
  env->Reset();
  EXPECT_EQ(env->GetValue(zero, v, 0), 1);
  Dispose(env);
}

TEST(ECEnvelope, ValueStreams) {
  CTypedPtrList<CPtrList, EVALUE*> list;
  // Step points: one entry per point whose value changes, at its time.
  ECEnvelope* steps = Held(new ECEnvelope);
  for (auto [t, v] : std::vector<std::pair<float, float>>{{0, 1}, {1, 1}, {2, 3}, {3, 5}, {5, 6}})
    steps->AddChild(MakePoint(t, v), 1);
  MCTime s(0.0f), e(4.0f);
  EXPECT_EQ(steps->GetValues(s, e, 1.0f, list, 0), 1);
  EXPECT_EQ(Entries(list), (std::vector<std::pair<float, float>>{{0, 1}, {2, 3}, {3, 5}}));
  Clear(list);
  // The next window continues the stream.
  MCTime e2(8.0f);
  steps->GetValues(e, e2, 1.0f, list, 0);
  EXPECT_EQ(Entries(list), (std::vector<std::pair<float, float>>{{5, 6}}));
  Clear(list);
  // A window that does not continue restarts with the value in force.
  steps->Reset();
  MCTime s3(2.5f), e3(2.8f);
  steps->GetValues(s3, e3, 1.0f, list, 0);
  EXPECT_EQ(Entries(list), (std::vector<std::pair<float, float>>{{2.5f, 3}}));
  Clear(list);
  Dispose(steps);

  // A ramp is sampled every minimum delta time (times the scale) until the
  // next point, which is taken at its own time.
  ECEnvelope* ramp = Held(new ECEnvelope);
  ramp->SetIntValued(0);
  ramp->AddChild(MakePoint(0, 0, ECEnvPoint::kRamp), 1);
  ramp->AddChild(MakePoint(1, 100), 1);
  MCTime rs(0.0f), re(2.0f), delta(0.25f);
  ramp->SetMinDeltaTime(delta);
  ramp->GetValues(rs, re, 1.0f, list, 0);
  EXPECT_EQ(Entries(list),
            (std::vector<std::pair<float, float>>{{0, 0}, {0.25f, 25}, {0.5f, 50}, {0.75f, 75}, {1, 100}}));
  Clear(list);
  ramp->Reset();
  ramp->GetValues(rs, re, 2.0f, list, 0);  // a step of 0.5
  EXPECT_EQ(Entries(list), (std::vector<std::pair<float, float>>{{0, 0}, {0.5f, 50}, {1, 100}}));
  Clear(list);
  Dispose(ramp);

  // Far from zero a float cannot move by the step; the stream still ends.
  ECEnvelope* far = Held(new ECEnvelope);
  far->SetIntValued(0);
  far->AddChild(MakePoint(1000000, 0, ECEnvPoint::kRamp), 1);
  far->AddChild(MakePoint(1000010, 100), 1);
  MCTime fs(1000000.0f), fe(1000000.5f);
  far->GetValues(fs, fe, 0.0f, list, 0);
  EXPECT_FALSE(list.IsEmpty());
  EXPECT_LE(list.GetCount(), 20);
  Clear(list);
  Dispose(far);
}

TEST(ECEnvelope, AnchorGroups) {
  ECEnvelope* env = EnvWith({0, 1, 2, 3});
  ECEnvPoint* p1 = env->GetPointAtIndex(1);
  ECEnvPoint* p2 = env->GetPointAtIndex(2);
  CTypedPtrList<MCEventList, ECBase*> pair;
  pair.AddTail(p1);
  pair.AddTail(p2);
  env->AddAnchorGroup(&pair);
  EXPECT_EQ(pair.GetCount(), 2);  // the caller keeps its list
  // Groups read from a document are plain element lists; they are handed out
  // as such, never as a list type they do not have.
  static_assert(std::is_same_v<decltype(env->GetAnchorGroup(p2)), MCEventList*>);
  MCEventList* group = env->GetAnchorGroup(p2);
  ASSERT_NE(group, nullptr);
  EXPECT_NE(group, &pair);
  EXPECT_EQ(env->GetAnchorGroup(env->GetPointAtIndex(0)), nullptr);

  CTypedPtrList<MCEventList, ECBase*> found;
  EXPECT_EQ(p1->GetAnchorList(found), 1);
  EXPECT_EQ(found.GetCount(), 2);
  found.RemoveAll();
  EXPECT_EQ(env->GetPointAtIndex(3)->GetAnchorList(found), 0);
  ECEnvPoint* loose = Held(MakePoint(0, 0));
  EXPECT_EQ(loose->GetAnchorList(found), 0);  // no envelope holds it

  env->RemoveAnchorGroup(&pair);  // not one of the stored groups
  EXPECT_EQ(env->GetAnchorGroupCount(), 1);
  env->RemoveAnchorGroup(group);
  EXPECT_EQ(env->GetAnchorGroupCount(), 0);
  EXPECT_EQ(env->GetAnchorGroup(p2), nullptr);

  // Anchor and range look-ups by the point flags.
  p1->SetAnchor(1);
  p2->SetAnchorHead(1);
  MCTime s(0.0f), e(3.0f);
  CTypedPtrList<MCEventList, ECBase*> range;
  EXPECT_EQ(env->GetPointsInRange(s, e, range), 1);
  EXPECT_EQ(range.GetCount(), 3);
  range.RemoveAll();
  EXPECT_EQ(env->GetAnchorPointsInRange(s, e, range), 1);
  EXPECT_EQ(range.GetCount(), 1);
  range.RemoveAll();
  EXPECT_EQ(env->GetAnchorHeadPointsInRange(s, e, range), 1);
  EXPECT_EQ(range.GetHead(), p2);
  range.RemoveAll();
  loose->Unref(1);
  Dispose(env);
}

TEST(ECEnvelope, CopiesAndPointComparison) {
  ECEnvelope* env = EnvWith({0, 4});
  env->SetDefaultValue(3);
  env->SetLimits(1, 9);
  env->SetEnvelopeName(CString("Volume"));
  env->SetEnvelopeComment(CString("fade"));
  env->SetIntValued(0);
  env->SetVoiceTrack(2, 5);
  CTypedPtrList<MCEventList, ECBase*> group;
  group.AddTail(env->GetPointAtIndex(0));
  env->AddAnchorGroup(&group);
  group.RemoveAll();

  ECEnvelope* copy = Held(new ECEnvelope(*env));
  EXPECT_EQ(copy->GetPointCount(), 0);
  EXPECT_EQ(copy->GetAnchorGroupCount(), 0);
  EXPECT_EQ(copy->GetDefaultValue(), 3.0f);
  EXPECT_EQ(copy->GetUpperLimit(), 9.0f);
  EXPECT_EQ(copy->GetEnvelopeName(), CString("Volume"));
  EXPECT_EQ(copy->GetEnvelopeComment(), CString("fade"));
  EXPECT_EQ(copy->IntValued(), 0);
  EXPECT_EQ(copy->GetVoice(), 2);

  ECEnvPoint a, b;
  a.SetStyle(1);
  a.SetValue(2);
  a.SetAnchor(1);
  EXPECT_TRUE(a != b);
  b = a;
  EXPECT_TRUE(a == b);
  b.SetValue(NAN);  // neither less nor greater
  EXPECT_TRUE(a == b);
  b.SetAnchorHead(1);
  EXPECT_TRUE(a != b);
  Dispose(copy);
  Dispose(env);
}

TEST(ECEnvelope, ArchiveRoundTrip) {
  ECEnvelope* env = Held(new ECEnvelope);
  ECEnvPoint* p0 = MakePoint(0, 1, ECEnvPoint::kRamp);
  ECEnvPoint* p1 = MakePoint(2, 5);
  p1->SetAnchor(1);
  p1->SetAnchorHead(1);
  env->AddChild(p0, 1);
  env->AddChild(p1, 1);
  env->SetDefaultValue(2);
  env->SetLimits(-1, 50);
  env->SetEnvelopeName(CString("Pan"));
  env->SetEnvelopeComment(CString("comment"));
  env->SetIntValued(0);
  env->Enable(0);
  MCTime delta(0.125f);
  env->SetMinDeltaTime(delta);
  CTypedPtrList<MCEventList, ECBase*> group;
  group.AddTail(p0);
  group.AddTail(p1);
  env->AddAnchorGroup(&group);
  group.RemoveAll();

  ECEnvelope* back = RoundTrip(env);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Times(back), (std::vector<float>{0, 2}));
  EXPECT_EQ(back->GetDefaultValue(), 2.0f);
  EXPECT_EQ(back->GetLowerLimit(), -1.0f);
  EXPECT_EQ(back->GetUpperLimit(), 50.0f);
  EXPECT_EQ(back->GetEnvelopeName(), CString("Pan"));
  EXPECT_EQ(back->GetEnvelopeComment(), CString("comment"));
  EXPECT_EQ(back->GetEnvelopeFlags(), env->GetEnvelopeFlags());
  EXPECT_FLOAT_EQ(back->GetMinDeltaTime().GetSeconds(), 0.125f);
  ECEnvPoint* q1 = back->GetPointAtIndex(1);
  EXPECT_TRUE(*q1 == *p1);
  EXPECT_TRUE(*back->GetPointAtIndex(0) == *p0);
  ASSERT_EQ(back->GetAnchorGroupCount(), 1);
  EXPECT_EQ(back->GetAnchorGroup(q1)->GetCount(), 2);
  MCTime one(1.0f);
  float v;
  back->GetValue(one, v, 0);
  EXPECT_FLOAT_EQ(v, 3.0f);
  Dispose(back);
  Dispose(env);
}

// Old documents: points without flags and value are anchored ramps; points
// below 0 and out of order are mended when the envelope is read.
TEST(ECEnvelope, ReadingOlderAndDisorderedRecords) {
  auto point = [](ByteWriter& w, float time) {
    w.cls("ECEnvPoint").u8(0).u8(0).f32(time).u16(0x7FFF);  // base flags, time (mode 0), word
  };
  ByteWriter w;
  w.cls("ECEnvelope").u8(2);  // flags: has children
  w.u16(3);                   // three children
  point(w, 4.0f);
  w.classRef(3);  // ECEnvPoint again (envelope class 1, envelope 2, point class 3)
  w.u8(0).u8(0).f32(-2.0f).u16(0x7FFF);
  w.classRef(3);
  w.u8(0).u8(0).f32(1.0f).u16(0x7FFF);
  w.u8(0).f32(0.0f).u16(0x7FFF);                    // the envelope's time and word
  w.f32(0).f32(-FLT_MAX).f32(FLT_MAX).u8(0).u8(0);  // default, limits, name, comment
  w.u32(3).u8(0).f32(0.05f).u16(0);                 // flags, minimum delta, no anchor groups
  ULONGLONG left = 99;
  ECEnvelope* env = ReadAs<ECEnvelope>(w.get(), 1, &left);
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(Times(env), (std::vector<float>{0, 1, 4}));
  ECEnvPoint* p = env->GetPointAtIndex(0);
  EXPECT_EQ(p->IsAnchor(), 1);
  EXPECT_EQ(p->IsAnchorHead(), 1);
  EXPECT_EQ(p->GetStyle(), 1);
  EXPECT_EQ(p->GetValue(), FLT_MAX);
  MCTime two(2.0f);
  EXPECT_EQ(TimeOf(env->GetPointBeforeEqual(two)), 1.0f);
  Dispose(env);
}

TEST(ECEnvelope, DamagedRecords) {
  // A child that is not a point.
  ByteWriter w;
  w.cls("ECEnvelope").u8(2).u16(1);
  w.cls("ECWithTime").u8(0).u8(0).f32(1.0f).u16(0x7FFF);
  w.u8(0).f32(0.0f).u16(0x7FFF).f32(0).f32(0).f32(0).u8(0).u8(0).u32(3).u8(0).f32(0.05f).u16(0);
  EXPECT_EQ(ArchiveFailure([&] { ReadAs<ECEnvelope>(w.get(), 4); }), CArchiveException::badClass);

  // One anchor group listed twice (and so owned once), an anchor-group count
  // beyond the data.
  ECEnvelope* env = EnvWith({0, 1});
  CTypedPtrList<MCEventList, ECBase*> group;
  group.AddTail(env->GetPointAtIndex(0));
  env->AddAnchorGroup(&group);
  group.RemoveAll();
  Bytes bytes = StoreBytes([&](CArchive& ar) { ar << env; });
  {
    // The record ends with the group count (1) and the list: its class
    // (count, new-class tag, schema, name length, name) and its entries.
    const std::string text(bytes.begin(), bytes.end());
    const size_t name = text.rfind("MCEventList");
    ASSERT_NE(name, std::string::npos);
    const size_t countAt = name - 8;
    ASSERT_EQ(bytes[countAt], 1);
    bytes[countAt] = 2;
    // Indexes: envelope class 1, envelope 2, point class 3, points 4 and 5,
    // list class 6, list 7. The second listing refers back to the list.
    const Bytes ref = ByteWriter().u16(7).get();
    bytes.insert(bytes.end(), ref.begin(), ref.end());
  }
  ECEnvelope* twice = nullptr;
  const int failure = ArchiveFailure([&] { twice = ReadAs<ECEnvelope>(bytes, 4); });
  EXPECT_EQ(failure, -1);
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice->GetAnchorGroupCount(), 1);
  Dispose(twice);

  Bytes cut = StoreBytes([&](CArchive& ar) { ar << env; });
  cut.resize(cut.size() - 12);
  EXPECT_NE(ArchiveFailure([&] { ReadAs<ECEnvelope>(cut, 4); }), -1);
  Dispose(env);
}

// An envelope that only its points hold goes when its last point leaves it,
// once its removal is done with it (each kind that does more after the
// removal: envelopes, tempo maps, meter maps).
TEST(ECEnvelope, AnEnvelopeHeldOnlyByItsPointsGoesAfterTheRemoval) {
  for (ECEnvelope* env :
       {new ECEnvelope, static_cast<ECEnvelope*>(new ECTempoEnv), static_cast<ECEnvelope*>(new ECMeterEnv)}) {
    SCOPED_TRACE(env->GetRuntimeClass()->m_lpszClassName);
    ECEnvPoint* point = env->GetEventId() == 58   ? new ECTempo
                        : env->GetEventId() == 34 ? static_cast<ECEnvPoint*>(new ECMeter)
                                                  : MakePoint(1, 1);
    point->Ref();
    ASSERT_EQ(env->AddChild(point, 1), 1);
    ASSERT_EQ(env->GetRefCount(), 1);          // the point's parents list alone
    EXPECT_EQ(env->RemoveChild(point, 0), 1);  // the envelope is gone now
    EXPECT_TRUE(point->GetParents().IsEmpty());
    point->Unref(1);
  }
}

}  // namespace envelope_test
