// The engine's position as other threads read it: every assignment of the
// location is published with its mode in one atomic word, so a reader on
// another thread sees a value the engine wrote, never half of one.
#include <atomic>
#include <thread>

#include "support.h"

namespace sharedlocation_test {

TEST(SharedLocation, EveryAssignmentIsPublished) {
  TestSequence seq;
  EXPECT_TRUE(seq.GetSharedLocation() == MCTime::TimeNull());
  seq.GetLocation() = MCTime(5.0f);
  EXPECT_TRUE(seq.GetSharedLocation() == MCTime(5.0f));
  MCTime clock(2.5f);
  clock.SetMode(MCTime::kClock);
  seq.GetLocation() = clock;
  const MCTime read = seq.GetSharedLocation();
  EXPECT_EQ(read.GetMode(), MCTime::kClock);
  EXPECT_FLOAT_EQ(read.GetSeconds(), 2.5f);
  // A float assigned keeps the time's mode, in the copy too.
  seq.GetLocation() = 7.0f;
  EXPECT_FLOAT_EQ(seq.GetSharedLocation().GetSeconds(), 7.0f);
  EXPECT_EQ(seq.GetSharedLocation().GetMode(), seq.GetLocation().GetMode());
  // A bar/pulse/tick value is no float: the copy keeps the value before it.
  seq.GetLocation() = MCTime(1, 1, 0, 480);
  EXPECT_FLOAT_EQ(seq.GetSharedLocation().GetSeconds(), 7.0f);
}

TEST(SharedLocation, AReaderOnAnotherThreadSeesWholeValues) {
  TestSequence seq;
  seq.GetLocation() = MCTime(0.0f);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, reads{0};
  // Even steps are quarter notes (normalised, not negative); odd ones clock
  // times (negative): a value from one step with the mode of another shows.
  std::thread reader([&] {
    while (!done.load()) {
      const MCTime t = seq.GetSharedLocation();
      const float v = t.GetSeconds();
      if (t.GetMode() == MCTime::kNormalized ? v < 0.0f : (t.GetMode() != MCTime::kClock || v > 0.0f)) ++torn;
      ++reads;
    }
  });
  // Writes go on until the reader has read a good many times.
  for (int i = 1; i < 200000 || (reads.load() < 20000 && i < 50000000); ++i) {
    MCTime t((float)(i % 2 ? -i : i));
    if (i % 2) t.SetMode(MCTime::kClock);
    seq.GetLocation() = t;
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(reads.load(), 0);
}

}  // namespace sharedlocation_test
