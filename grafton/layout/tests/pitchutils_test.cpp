// Intervals between MIDI and spelled pitches, and pitches an interval away,
// with the results that would leave the MIDI range moved by octaves.
#include <gtest/gtest.h>

#include "grafton/MCPitchUtils.h"

namespace pitchutils_test {

namespace {

using I = MCPitchUtils::INTERVAL;

// Exposes the protected correction.
struct Utils : MCPitchUtils {
  using MCPitchUtils::QualityDifference;
};

}  // namespace

TEST(MCPitchUtils, MidiIntervals) {
  MCPitchUtils u;
  struct Case {
    BYTE a, b;
    int ordered, unordered, pc, upc;
  } cases[] = {
      {60, 67, 7, 7, 7, 5}, {60, 66, 6, 6, 6, 6}, {67, 60, -7, 7, 5, 5}, {0, 127, 127, 127, 7, 5}, {64, 64, 0, 0, 0, 0},
  };
  for (Case c : cases) {
    EXPECT_EQ(c.ordered, u.OrderedInterval(c.a, c.b));
    EXPECT_EQ(c.unordered, u.UnorderedInterval(c.a, c.b));
    EXPECT_EQ(c.pc, u.OrderedPCInterval(c.a, c.b));
    EXPECT_EQ(c.upc, u.UnorderedPCInterval(c.a, c.b)) << int(c.a) << "-" << int(c.b);
  }
}

TEST(MCPitchUtils, SpelledIntervals) {
  MCPitchUtils u;
  struct Case {
    BYTE p;
    char pa;
    BYTE q;
    char qa;
    int quality, size, descending;
  } cases[] = {
      {60, 0, 64, 0, MCPitchUtils::kMajor, 2, 0},        // C4 to E4
      {64, 0, 60, 0, MCPitchUtils::kMajor, 2, 1},        // E4 down to C4
      {60, 0, 57, 0, MCPitchUtils::kMinor, 2, 1},        // C4 down to A3
      {61, 1, 60, 0, MCPitchUtils::kAugmented, 0, 1},    // C sharp down to C
      {60, 0, 67, 0, MCPitchUtils::kPerfect, 4, 0},      // fifth
      {60, 0, 66, 1, MCPitchUtils::kAugmented, 3, 0},    // C to F sharp
      {60, 0, 66, -1, MCPitchUtils::kDiminished, 4, 0},  // C to G flat
      {60, 0, 76, 0, MCPitchUtils::kMajor, 9, 0},        // compound major tenth
      {60, 0, 63, 1, MCPitchUtils::kAugmented, 1, 0},    // C to D sharp
  };
  for (Case c : cases) {
    MCPitch p(c.p, c.pa), q(c.q, c.qa);
    I i = u.OrderedInterval(p, q);
    EXPECT_EQ(c.quality, i.GetQuality()) << int(c.p) << "->" << int(c.q);
    EXPECT_EQ(c.size, i.GetSize()) << int(c.p) << "->" << int(c.q);
    EXPECT_EQ(c.descending, i.IsDescending()) << int(c.p) << "->" << int(c.q);
    EXPECT_EQ(0, u.UnorderedInterval(p, q).IsDescending());
  }
  MCPitch e4(64, 0), c4(60, 0);
  I pc = u.OrderedPCInterval(e4, c4);
  EXPECT_EQ(MCPitchUtils::kMinor, pc.GetQuality());
  EXPECT_EQ(5, pc.GetSize());
  EXPECT_EQ(1, pc.IsDescending());
  I upc = u.UnorderedPCInterval(e4, c4);
  EXPECT_EQ(2, upc.GetSize());
  EXPECT_EQ(-2, u.OrderedDiatonic(e4, c4));
  EXPECT_EQ(2, u.UnorderedDiatonic(e4, c4));
}

TEST(MCPitchUtils, PitchFromInterval) {
  MCPitchUtils u;
  struct Case {
    BYTE p;
    char pa;
    int quality, size, descending;
    BYTE midi;
    int degree, octave, accidental;
  } cases[] = {
      {60, 0, MCPitchUtils::kMinor, 2, 0, 63, 2, 5, -1},      // C4 + minor third: E flat 4
      {60, 0, MCPitchUtils::kAugmented, 0, 1, 59, 0, 5, -1},  // C4 - augmented unison: C flat 4
      {60, 0, MCPitchUtils::kMajor, 2, 1, 56, 5, 4, -1},      // C4 - major third: A flat 3
      {60, 0, MCPitchUtils::kPerfect, 7, 0, 72, 0, 6, 0},     // octave
      {62, 0, MCPitchUtils::kMajor, 6, 0, 73, 0, 6, 1},       // D4 + major seventh: C sharp 5
      // Clamped by octaves: below MIDI 0 and above 127, spelling kept.
      {12, 0, MCPitchUtils::kMajor, 9, 1, 8, 5, 0, -1},          // C0 - major tenth: A flat, moved up
      {0, 0, MCPitchUtils::kAugmented, 0, 1, 11, 0, 1, -1},      // C-1 - augmented unison: C flat, moved up
      {0, 0, MCPitchUtils::kMajor, 2000, 1, 3, 2, 0, -1},        // 285 octaves and a major sixth down: E flat 0
      {120, 0, MCPitchUtils::kAugmented, 6, 0, 120, 6, 9, 1},    // C + augmented seventh: B sharp, moved down
      {127, 0, MCPitchUtils::kPerfect, 2047, 0, 120, 0, 10, 0},  // G + 292 octaves and a fourth: C, moved down
  };
  for (Case c : cases) {
    MCPitch p(c.p, c.pa);
    I i(c.quality, c.size, c.descending);
    MCPitch x = u.GetPitchFromInterval(p, i);
    EXPECT_EQ(c.midi, x.GetMidiPitch()) << int(c.p) << " size " << c.size;
    EXPECT_LE(x.GetMidiPitch(), 127);
    EXPECT_EQ(c.degree, x.GetDegree()) << int(c.p) << " size " << c.size;
    EXPECT_EQ(c.octave, x.GetOctave()) << int(c.p) << " size " << c.size;
    EXPECT_EQ(c.accidental, x.GetAccidental()) << int(c.p) << " size " << c.size;
    EXPECT_EQ(0, x.IsDirty());
  }
}

TEST(MCPitchUtils, CorrectionBeyondDoubleAccidentalsRespells) {
  I wanted(MCPitchUtils::kTriplyDiminished, 2, 0), actual(MCPitchUtils::kMajor, 2, 0);
  EXPECT_EQ(-4, Utils::QualityDifference(wanted, actual));
  MCPitchUtils u;
  MCPitch c4(60, 0);
  MCPitch x = u.GetPitchFromInterval(c4, wanted);
  EXPECT_EQ(60, x.GetMidiPitch());  // E - 4 semitones, written by default spelling
  EXPECT_EQ(0, x.GetDegree());
  EXPECT_EQ(0, x.GetAccidental());
}

}  // namespace pitchutils_test
