// The skyline the marks beside the staves keep clear of: a mark that meets
// nothing stays; one that meets frames moves away from the staff until it
// meets none, by the overlap; frames of another staff do not count, the
// conductor's (staff 0) count for every staff.
#include <gtest/gtest.h>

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
}

}  // namespace skyline_test
