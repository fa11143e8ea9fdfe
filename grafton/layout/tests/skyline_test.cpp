// The skyline the marks beside the staves keep clear of: a mark that meets
// nothing stays; one that meets frames moves away from the staff until it
// meets none, by the overlap (and the gap asked for); frames of another staff do not count, the
// conductor's (staff 0) count for every staff.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "grafton/MCSkyline.h"

namespace skyline_test {

TEST(Skyline, AMarkMovesAwayFromTheStaffByTheOverlapOnly) {
  using Box = MCSkyline::Box;
  MCSkyline sky;
  sky.Add({0, 100, 0, 50, 1});      // a note reaching 50 up
  sky.Add({80, 200, 60, 90, 1});    // a mark above it, 60..90
  sky.Add({300, 400, 0, 500, 2});   // a tall frame on the next staff
  sky.Add({500, 600, -40, 10, 0});  // the conductor's mark
  sky.Add({0, 0, 0, 100, 1});       // draws nothing
  EXPECT_EQ(sky.GetCount(), 4);
  struct Case {
    const char* what;
    Box box;
    int above, shift;
  } cases[] = {
      {"clear of everything", {0, 50, 51, 70, 1}, 1, 0},
      {"touching is not meeting", {0, 80, 50, 70, 1}, 1, 0},
      {"beside the note", {100, 150, 0, 40, 1}, 1, 0},
      {"on the note, then on the mark above it", {0, 100, 40, 60, 1}, 1, 50},
      {"on the note only", {0, 70, 40, 60, 1}, 1, 10},
      {"below the note", {0, 100, -20, 10, 1}, 0, -10},
      {"another staff's frame", {300, 400, 100, 120, 1}, 1, 0},
      {"the conductor's frame, from a staff", {500, 520, 0, 20, 3}, 1, 10},
      {"a conductor's mark over every staff", {350, 360, 100, 120, 0}, 1, 400},
      {"an empty frame", {0, 100, 40, 40, 1}, 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(sky.Clearance(c.box, c.above), c.shift) << c.what;
  // Kept 5 away on every side: what touches or comes nearer moves off by
  // the gap too, what keeps the gap stays.
  const Case apart[] = {
      {"touching moves off", {0, 50, 50, 70, 1}, 1, 5},
      {"nearer than the gap above", {0, 50, 53, 70, 1}, 1, 2},
      {"the gap kept", {0, 50, 55, 70, 1}, 1, 0},
      {"beside the note, nearer than the gap", {102, 150, 0, 40, 1}, 0, -45},
      {"beside the note, the gap kept", {105, 150, 0, 40, 1}, 1, 0},
      {"on the note and the mark above it", {0, 100, 40, 60, 1}, 1, 55},
      {"below the note", {0, 100, -20, 10, 1}, 0, -15},
  };
  for (const Case& c : apart) EXPECT_EQ(sky.Clearance(c.box, c.above, 5), c.shift) << c.what;
}

// The least room between two rows of frames (what two staves or systems
// draw) is the least over every pair that shares some x: the sweep gives
// what reading every pair gives, touching frames and frames of no width
// included.
TEST(Skyline, LeastGapIsTheLeastOverThePairsThatShareSomeX) {
  using Reach = MCSkyline::Reach;
  auto everyPair = [](const std::vector<Reach>& above, const std::vector<Reach>& below) {
    long long least = LLONG_MAX;
    for (const Reach& a : above)
      for (const Reach& b : below)
        if (a.left < b.right && b.left < a.right) least = std::min(least, a.y - b.y);
    return least;
  };
  std::vector<Reach> none, one = {{0, 10, 5}};
  EXPECT_EQ(MCSkyline::LeastGap(none, one), LLONG_MAX);
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    const int across = 20 + round * 3, count = 1 + round % 60;
    // Mostly narrow frames, some as wide as the row (beams, lyric lines).
    std::uniform_int_distribution<int> x(0, across), narrow(0, 40), wide(0, across), y(-500, 500), pick(0, 9);
    auto width = [&] { return pick(random) == 0 ? wide(random) : narrow(random); };
    std::vector<Reach> above, below;
    for (int k = 0; k < count; ++k) {
      const int l = x(random);
      above.push_back({l, l + width(), y(random)});
    }
    for (int k = 0; k < count + round % 7; ++k) {
      const int l = x(random);
      below.push_back({l, l + width(), y(random)});
    }
    const long long expected = everyPair(above, below);
    EXPECT_EQ(MCSkyline::LeastGap(above, below), expected) << "round " << round;
  }
}

}  // namespace skyline_test
