// Pages and systems found by time: the item whose span holds the time, with
// times of every kind in any order (plain, bar/pulse/tick, none yet, NaN),
// as one walk over the items in order finds it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "grafton/MCLayout.h"
#include "grafton/MCPage.h"
#include "grafton/MCSystem.h"

namespace {

// The first item whose time the time has reached while it has not reached
// the next one's (or the next one has none); the first item for a time
// before it, the last when no item holds the time.
int Expected(const MCTime& time, const std::vector<MCTime>& times) {
  const int n = (int)times.size();
  if (n == 0) return -1;
  if (time < times[0]) return 0;
  for (int i = 0; i + 1 < n; ++i)
    if (time >= times[(size_t)i] && (time < times[(size_t)i + 1] || times[(size_t)i + 1] == MCTime::TimeNull()))
      return i;
  return n - 1;
}

MCTime AnyTime(std::mt19937& random) {
  switch (random() % 8) {
    case 0: return MCTime::TimeNull();
    case 1: return MCTime(NAN);
    case 2: return MCTime((int)(random() % 4), (int)(random() % 3), (int)(random() % 480), random() % 2 ? 480 : 96);
    case 3: return MCTime(0, 0, 0, 480);  // ranks with the plain zero
    default: return MCTime((float)(random() % 40) * 0.5f);
  }
}

TEST(TimeSpan, PagesAndSystemsHoldEachTimeAsAWalkInOrderFindsIt) {
  std::mt19937 random(117);
  int checked = 0;
  for (int round = 0; round < 300; ++round) {
    const int n = (int)(random() % 7);
    // Half the rounds in rising plain times, as a laid-out score has them.
    const bool rising = round % 2 == 0;
    std::vector<MCTime> times;
    for (int i = 0; i < n; ++i) times.push_back(rising ? MCTime(2.0f * (float)i + 1.0f) : AnyTime(random));
    MCLayout layout;
    MCPage page;
    CArray<int, int&> visible;
    int one = 1;
    visible.Add(one);
    if (n > 0) {
      layout.AddPage(n, 1, 0, 0);
      page.AddSystem(n, 1, visible, 0);
    }
    ASSERT_EQ(n, layout.GetNumberOfVirtualPages());
    ASSERT_EQ(n, page.GetSystemsPerPage(1));
    for (int i = 0; i < n; ++i) {
      layout.GetPage(i, 0)->SetTime(&times[(size_t)i]);
      page.GetSystem(i, 0)->SetTime(times[(size_t)i]);
    }
    for (int probe = 0; probe < 12; ++probe) {
      MCTime time = probe < 6 || rising ? MCTime((float)(random() % 30) * 0.5f - 1.0f) : AnyTime(random);
      const int want = Expected(time, times);
      int pageIndex = -7, systemIndex = -7;
      MCPage* found = layout.GetPage(time, &pageIndex);
      MCSystem* system = page.GetSystem(time, &systemIndex);
      EXPECT_EQ(want, pageIndex) << "round " << round << " probe " << probe;
      EXPECT_EQ(want, systemIndex) << "round " << round << " probe " << probe;
      EXPECT_EQ(want < 0 ? nullptr : layout.GetPage(want, 0), found);
      EXPECT_EQ(want < 0 ? nullptr : page.GetSystem(want, 0), system);
      ++checked;
    }
  }
  EXPECT_EQ(300 * 12, checked);
}

// A layout's pages re-timed while it is asked: times set one page at a time
// from the front (later pages keep their older times, out of order), pages
// copied over, inserted, removed and dropped, the page list handed to
// another layout; every answer as the walk over the times it has then.
TEST(TimeSpan, PagesRetimedBetweenQuestionsAreFoundByTheirNewTimes) {
  std::mt19937 random(907);
  MCLayout layout;
  std::vector<MCTime> times;
  auto ask = [&](MCLayout& l, const char* step) {
    ASSERT_EQ((int)times.size(), l.GetNumberOfVirtualPages()) << step;
    for (int probe = 0; probe < 16; ++probe) {
      MCTime time = probe % 4 == 3 ? AnyTime(random) : MCTime((float)(random() % 100) - 2.0f);
      int index = -7;
      l.GetPage(time, &index);
      EXPECT_EQ(Expected(time, times), index) << step << " probe " << probe;
    }
  };
  auto setTime = [&](MCLayout& l, int i, const MCTime& t) {
    times[(size_t)i] = t;
    MCTime copy = t;
    l.GetPage(i, 0)->SetTime(&copy);
  };
  layout.AddPage(40, 1, 0, 0);
  times.assign(40, MCTime::TimeNull());
  for (int i = 0; i < 40; ++i) setTime(layout, i, MCTime(2.0f * (float)i));
  ask(layout, "rising");
  // Re-timed from the front, each page later than before: the new times run
  // past the old ones of the pages not yet reached.
  for (int i = 0; i < 40; ++i) {
    setTime(layout, i, MCTime(3.0f * (float)i));
    ask(layout, "retimed");
  }
  // A page without a time in the middle, then one of every kind.
  setTime(layout, 20, MCTime::TimeNull());
  ask(layout, "untimed");
  setTime(layout, 20, MCTime(60.0f));
  ask(layout, "timed again");
  for (int round = 0; round < 30; ++round) {
    setTime(layout, (int)(random() % 40), AnyTime(random));
    ask(layout, "any kind");
  }
  for (int i = 0; i < 40; ++i) setTime(layout, i, MCTime((float)i));
  ask(layout, "rising again");
  // A copy over a page, pages inserted and removed.
  *layout.GetPage(5, 0) = *layout.GetPage(30, 0);
  times[5] = times[30];
  ask(layout, "copied");
  layout.InsertPage(10, 2, -1, 0, 0);
  times.insert(times.begin() + 10, 2, MCTime::TimeNull());
  ask(layout, "inserted");
  layout.RemovePage(10, 2);
  times.erase(times.begin() + 10, times.begin() + 12);
  ask(layout, "removed");
  layout.RemovePage(3, 1);
  times.erase(times.begin() + 3);
  ask(layout, "one removed");
  // Another layout, its pages timed only up to its tenth, takes the list.
  MCLayout other;
  other.AddPage(39, 1, 0, 0);
  std::vector<MCTime> mine = times;
  for (int i = 0; i < 39; ++i) {
    times[(size_t)i] = i < 10 ? MCTime(2.0f * (float)i) : MCTime::TimeNull();
    other.GetPage(i, 0)->SetTime(&times[(size_t)i]);
  }
  ask(other, "other");
  std::swap(times, mine);
  ask(layout, "before the move");
  std::swap(times, mine);
  layout = std::move(other);
  ask(layout, "moved in");
  times = mine;
  ask(other, "moved out");
}

}  // namespace
