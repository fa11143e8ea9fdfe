// The time-indexed caches: change points, look-ups at and before a time,
// scopes, caching and uncaching with propagation, and the staff cache's
// one-sign-per-hand-and-time rule.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/MCCache.h"
#include "support.h"

namespace caches_test {

namespace {

template <class T>
T* At(T* e, float time) {
  MCTime t(time);
  e->ECWithTime::SetTime(&t);
  return e;
}

std::vector<float> PointTimes(const MCCache& cache) {
  std::vector<float> times;
  for (POSITION pos = cache.GetPoints().GetHeadPosition(); pos;)
    times.push_back(static_cast<CachePoint*>(cache.GetPoints().GetNext(pos))->time.GetSeconds());
  return times;
}

// A treble clef at 0 and a bass clef at 8, both for hand 0.
struct TwoClefs : ::testing::Test {
  MCStaffCache cache;
  ECClef treble{1}, bass{2};
  void SetUp() override {
    At(&treble, 0.0f);
    At(&bass, 8.0f);
    ASSERT_EQ(1, cache.CacheEvent(&treble, 0));
    ASSERT_EQ(1, cache.CacheEvent(&bass, 0));
  }
};

}  // namespace

TEST(MCStaffCache, NewCacheAnswersNothingAndGrowsPointByPoint) {
  MCStaffCache cache;
  MCTime t(3.0f);
  EXPECT_EQ(cache.GetSize(), 4);
  EXPECT_EQ(cache.GetClefAtTime(t, 0), nullptr);
  EXPECT_EQ(cache.GetClefBeforeTime(t, 1), nullptr);
  EXPECT_EQ(cache.GetKeyAtTime(t, 0), nullptr);
  EXPECT_EQ(cache.GetKeyBeforeTime(t, 1), nullptr);
  EXPECT_TRUE(cache.GetPoints().IsEmpty());
  ECClef clef(1);
  At(&clef, 4.0f);
  EXPECT_EQ(1, cache.CacheEvent(&clef, 0));
  EXPECT_EQ(PointTimes(cache), (std::vector<float>{0, 4}));
  EXPECT_EQ(cache.GetClefAtTime(t, 0), nullptr);  // nothing before the clef
  EXPECT_EQ(1, cache.EventIsCached(&clef));
  ECKey key;
  EXPECT_EQ(0, cache.EventIsCached(&key));
  ECClef timeless(1);  // time null, before zero
  EXPECT_EQ(0, cache.CacheEvent(&timeless, 0));
  ECWithTime other;
  At(&other, 1.0f);
  EXPECT_EQ(0, cache.CacheEvent(&other, 0));
}

TEST_F(TwoClefs, LookUpsAndScopes) {
  struct Case {
    float t;
    ECClef* at;
    ECClef* before;
  } cases[] = {
      {7, &treble, &treble}, {8, &bass, &treble}, {9, &bass, &bass}, {0, &treble, &treble}, {100, &bass, &bass}};
  for (const Case& c : cases) {
    MCTime t(c.t);
    EXPECT_EQ(cache.GetClefAtTime(t, 0), c.at) << c.t;
    EXPECT_EQ(cache.GetClefBeforeTime(t, 0), c.before) << c.t;
    EXPECT_EQ(cache.GetClefAtTime(t, 1), nullptr) << c.t;
  }
  MCTime start, end;
  cache.GetClefScope(&treble, start, end, 0);
  EXPECT_TRUE(start == MCTime(0.0f) && end == MCTime(8.0f));
  cache.GetClefScope(&bass, start, end, 0);
  EXPECT_TRUE(start == MCTime(8.0f) && end == MCTime::TimeMax());
  cache.GetClefScope(&bass, start, end, 1);  // not the clef of that hand
  EXPECT_TRUE(start == MCTime::TimeNull() && end == MCTime::TimeNull());
}

TEST_F(TwoClefs, OneClefPerHandAndTime) {
  ECClef alto(3);
  At(&alto, 8.0f);
  EXPECT_EQ(0, cache.CacheEvent(&alto, 0));
  EXPECT_EQ(1, cache.CacheEvent(&alto, 1));
  MCTime eight(8.0f), nine(9.0f);
  EXPECT_EQ(cache.GetClefAtTime(nine, 0), &bass);
  EXPECT_EQ(cache.GetClefAtTime(nine, 1), &alto);
  EXPECT_EQ(cache.GetClefAtTime(eight, 1), &alto);
  EXPECT_EQ(PointTimes(cache), (std::vector<float>{0, 8}));
}

// Uncaching the bass at 8 drops its point when nothing else changes there;
// with a key change at 8 the point stays and only the clef goes back.
TEST_F(TwoClefs, UncachingFallsBackToTheSignBefore) {
  ECKey key(2, 0, 0);
  At(&key, 8.0f);
  ECKey first;
  At(&first, 0.0f);
  ASSERT_EQ(1, cache.CacheEvent(&first, 0));
  ASSERT_EQ(1, cache.CacheEvent(&key, 0));
  MCTime nine(9.0f), three(3.0f);
  EXPECT_EQ(cache.GetClefAtTime(nine, 0), &bass);  // the key change keeps the clef
  EXPECT_EQ(cache.GetKeyAtTime(nine, 0), &key);
  EXPECT_EQ(cache.GetKeyAtTime(three, 0), &first);

  EXPECT_EQ(1, cache.UncacheEvent(&bass, 0));
  EXPECT_EQ(PointTimes(cache), (std::vector<float>{0, 8}));
  EXPECT_EQ(cache.GetClefAtTime(nine, 0), &treble);
  EXPECT_EQ(0, cache.UncacheEvent(&bass, 0));  // no longer there
  EXPECT_EQ(1, cache.UncacheEvent(&key, 0));
  EXPECT_EQ(PointTimes(cache), (std::vector<float>{0}));
  EXPECT_EQ(cache.GetKeyAtTime(nine, 0), &first);
  // The first sign goes to nothing, not to a predecessor.
  EXPECT_EQ(1, cache.UncacheEvent(&treble, 0));
  EXPECT_EQ(cache.GetClefAtTime(nine, 0), nullptr);
}

TEST(MCCache, ArgumentsOutOfRange) {
  MCCache cache(2);
  int a = 0;
  MCTime one(1.0f), minus(-1.0f);
  EXPECT_EQ(0, cache.CacheObject(&a, minus, 0));
  EXPECT_EQ(0, cache.CacheObject(&a, one, 2));
  EXPECT_EQ(0, cache.CacheObject(&a, one, -1));
  EXPECT_EQ(0, cache.UncacheObject(&a, one, 0));  // empty
  EXPECT_EQ(1, cache.CacheObject(&a, one, 1));
  EXPECT_EQ(nullptr, cache.GetObjectForTime(minus, 1));
  EXPECT_EQ(nullptr, cache.GetObjectForTime(one, 4));
  EXPECT_EQ(nullptr, cache.GetObjectBeforeTime(one, 2));
  EXPECT_EQ(&a, cache.GetObjectForTime(one, 1));
  EXPECT_EQ(0, cache.ObjectIsCached(&a, 5));
  EXPECT_EQ(1, cache.ObjectIsCached(&a, -1));
  EXPECT_EQ(0, cache.UncacheObject(&a, minus, 1));
  MCTime two(2.0f);
  EXPECT_EQ(0, cache.UncacheObject(&a, two, 1));  // no point at 2
  cache.SetSize(0);                               // ignored
  EXPECT_EQ(cache.GetSize(), 2);
  cache.SetSize(3);
  EXPECT_EQ(nullptr, cache.GetObjectForTime(one, 2));
  EXPECT_EQ(1, cache.CacheObject(&a, one, 2));
  cache.DeleteCacheAfter(minus);  // keeps the point in force (the first)
  EXPECT_EQ(PointTimes(cache), (std::vector<float>{0}));
}

// Objects cached and uncached in random order at random times: every look-up
// agrees with a plain list of what is in force, whatever the cursor did.
TEST(MCCache, AgreesWithAPlainListUnderRandomUse) {
  std::mt19937 rng(7);
  MCCache cache(2);
  int objects[16];
  // What was cached, per slot: (time, object), latest wins at a time.
  std::vector<std::pair<float, void*>> cached[2];
  auto reference = [&](int slot, float t) -> void* {
    void* in = nullptr;
    float best = -1;
    for (auto& e : cached[slot])
      if (e.first <= t && e.first >= best) {
        best = e.first;
        in = e.second;
      }
    return in;
  };
  for (int round = 0; round < 400; ++round) {
    const int slot = (int)(rng() % 2);
    const float time = (float)(rng() % 12);
    MCTime t(time);
    if (rng() % 3 != 0) {
      // Cache a new object at a time where the slot has none yet.
      bool taken = false;
      for (auto& e : cached[slot]) taken = taken || e.first == time;
      if (taken) continue;
      void* object = &objects[round % 16];
      bool used = false;
      for (auto& e : cached[slot]) used = used || e.second == object;
      if (used) continue;
      ASSERT_EQ(1, cache.CacheObject(object, t, slot));
      cached[slot].push_back({time, object});
    } else if (!cached[slot].empty()) {
      const size_t i = rng() % cached[slot].size();
      MCTime at(cached[slot][i].first);
      ASSERT_EQ(1, cache.UncacheObject(cached[slot][i].second, at, slot));
      cached[slot].erase(cached[slot].begin() + (long)i);
    }
    for (int q = 0; q < 6; ++q) {
      const int s = (int)(rng() % 2);
      const float qt = (float)(rng() % 26) / 2.0f;
      MCTime query(qt);
      ASSERT_EQ(cache.GetObjectForTime(query, s), reference(s, qt)) << round << " " << s << " " << qt;
    }
  }
}

}  // namespace caches_test
