// The analysis under the naming: interval normalisation, root strength, the
// root of a pair and of a chord, duplicates, degrees, the bass degree, the
// facts, and the chord-symbol codes of spelled pitches.
#include <gtest/gtest.h>

#include "chord_support.h"

namespace {

using I = MCPitchUtils::INTERVAL;
using U = MCPitchUtils;
using hx::NoteSet;
using hx::Spell;

struct Probe : MCIdentifyChord {
  using MCIdentifyChord::Analyze;
  using MCIdentifyChord::BuildDegrees;
  using MCIdentifyChord::FindNoteAtInterval;
  using MCIdentifyChord::IntervalRoot;
};

const char* kRoleNames = "root third fifth seventh second fourth sixth ninth eleventh thirteenth";

}  // namespace

TEST(ChordAnalysis, NormalisationReplacesUnusualSpellingsInBothModes) {
  struct Case {
    int quality, steps;
    int q0, s0;  // mode 0
    int q1, s1;  // mode 1
  } cases[] = {
      {U::kAugmented, 0, U::kMinor, 1, U::kMinor, 1},             // A1 -> m2
      {U::kDiminished, 0, U::kMajor, 6, U::kMajor, 6},            // d1 -> M7
      {U::kDoublyAugmented, 0, U::kMajor, 1, U::kMajor, 1},       // AA1 -> M2
      {U::kDoublyDiminished, 0, U::kMinor, 6, U::kMinor, 6},      // dd1 -> m7
      {U::kAugmented, 1, U::kMinor, 2, U::kMinor, 2},             // A2 -> m3
      {U::kDiminished, 1, U::kPerfect, 0, U::kPerfect, 0},        // d2 -> P1
      {U::kDoublyAugmented, 1, U::kMajor, 2, U::kMajor, 2},       // AA2 -> M3
      {U::kDoublyDiminished, 1, U::kPerfect, 0, U::kPerfect, 0},  // dd2 -> P1
      {U::kAugmented, 2, U::kPerfect, 3, U::kPerfect, 3},         // A3 -> P4
      {U::kDiminished, 2, U::kMajor, 1, U::kMajor, 1},            // d3 -> M2
      {U::kDiminished, 3, U::kMajor, 2, U::kMajor, 2},            // d4 -> M3
      {U::kMinor, 3, U::kMajor, 2, U::kMajor, 2},                 // a "minor" fourth as d4
      {U::kDoublyAugmented, 3, U::kPerfect, 4, U::kPerfect, 4},   // AA4 -> P5
      {U::kDoublyDiminished, 3, U::kMinor, 2, U::kMinor, 2},      // dd4 -> m3
      {U::kAugmented, 3, U::kAugmented, 3, U::kDiminished, 4},    // A4 -> d5 when searching
      {U::kAugmented, 4, U::kAugmented, 4, U::kMinor, 5},         // A5 -> m6 when searching
      {U::kDoublyDiminished, 4, U::kPerfect, 3, U::kPerfect, 3},  // dd5 -> P4
      {U::kDoublyAugmented, 4, U::kMajor, 5, U::kMajor, 5},       // AA5 -> M6
      {U::kAugmented, 5, U::kMinor, 6, U::kMinor, 6},             // A6 -> m7
      {U::kDiminished, 5, U::kPerfect, 4, U::kPerfect, 4},        // d6 -> P5
      {U::kAugmented, 6, U::kPerfect, 0, U::kPerfect, 0},         // A7 -> P1
      {U::kDiminished, 6, U::kMajor, 5, U::kMajor, 5},            // d7 -> M6
      {U::kPerfect, 4, U::kPerfect, 4, U::kPerfect, 4},           // usual spellings stay
      {U::kDiminished, 4, U::kDiminished, 4, U::kDiminished, 4},  // d5
      {U::kMinor, 6, U::kMinor, 6, U::kMinor, 6},                 // m7
      {U::kTriplyAugmented, 2, U::kTriplyAugmented, 2, U::kTriplyAugmented, 2},
  };
  for (const Case& c : cases) {
    for (int descending = 0; descending < 2; ++descending) {
      const I zero = MCIdentifyChord::NormalizeInterval(I(c.quality, c.steps, descending), 0);
      const I one = MCIdentifyChord::NormalizeInterval(I(c.quality, c.steps, descending), 1);
      SCOPED_TRACE(testing::Message() << "quality " << c.quality << " steps " << c.steps << " down " << descending);
      EXPECT_EQ(c.q0, zero.GetQuality());
      EXPECT_EQ(c.s0, zero.GetSize());
      EXPECT_EQ(c.q1, one.GetQuality());
      EXPECT_EQ(c.s1, one.GetSize());
      EXPECT_EQ(descending, zero.IsDescending());
      EXPECT_EQ(descending, one.IsDescending());
    }
  }
}

TEST(ChordAnalysis, RootStrengthRanksFifthsAndFourthsFirstAndTritonesLast) {
  struct Case {
    int quality, steps, strength;
  } cases[] = {
      {U::kPerfect, 4, 5}, {U::kPerfect, 3, 5}, {U::kMajor, 2, 4},     {U::kMinor, 5, 4},      {U::kAugmented, 4, 4},
      {U::kMinor, 2, 3},   {U::kMajor, 5, 3},   {U::kMajor, 1, 2},     {U::kMinor, 6, 2},      {U::kMinor, 1, 1},
      {U::kMajor, 6, 1},   {U::kPerfect, 0, 0}, {U::kAugmented, 3, 0}, {U::kDiminished, 4, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.strength, MCIdentifyChord::RootStrength(I(c.quality, c.steps, 0)))
        << "quality " << c.quality << " steps " << c.steps;
}

TEST(ChordAnalysis, ThePairRootIsTheLowerNoteOfUnisonsThirdsFifthsAndSevenths) {
  struct Case {
    const char *lower, *upper;
    bool lowerIsRoot;
  } cases[] = {
      {"C4", "C5", true},    {"C4", "D4", false}, {"C4", "E4", true}, {"C4", "F4", false},
      {"C4", "G4", true},    {"C4", "A4", false}, {"C4", "B4", true}, {"C4", "Bb4", true},
      {"C4", "F#4", false},  {"C4", "D#4", true},  // augmented second, counted as a minor third
      {"C4", "Fb4", true},                         // diminished fourth, counted as a major third
      {"C4", "Ebb4", false},                       // diminished third, counted as a major second
  };
  for (const Case& c : cases) {
    NoteSet set({c.lower, c.upper});
    Probe a;
    EXPECT_EQ(c.lowerIsRoot ? set.notes[0] : set.notes[1], a.IntervalRoot(set.notes[0], set.notes[1]))
        << c.lower << "-" << c.upper;
  }
}

TEST(ChordAnalysis, RootFindingTakesTheStrongestPairAndBreaksTiesTowardsTheLowerRoot) {
  struct Case {
    std::vector<std::string> notes;
    int rootIndex;  // -1: no root
  } cases[] = {
      {{"C4", "E4", "G4", "B4"}, 0},   // C-G beats E-B: C lies a sixth above E
      {{"C3", "E3", "G3", "A3"}, 3},   // E-A beats C-G: C lies a third above A
      {{"B3", "D4", "F4", "Ab4"}, 0},  // the four minor thirds tie; B wins over Ab, D and F
      {{"C3", "D3"}, 1},               // the upper note of a second
      {{"C3", "C4"}, 0},               // a unison's lower note
      {{"C4", "F#4"}, 1},              // an augmented fourth alone: strength 0, still a pair
      {{"C4"}, -1},
      {{}, -1},
  };
  for (const Case& c : cases) {
    NoteSet set(c.notes);
    MCIdentifyChord a;
    EXPECT_EQ(c.rootIndex >= 0 ? 1 : 0, a.Identify(set.list)) << c.notes.size();
    EXPECT_EQ(c.rootIndex >= 0 ? set.notes[c.rootIndex] : nullptr, a.GetRoot()) << testing::PrintToString(c.notes);
  }
}

TEST(ChordAnalysis, DuplicatesAreNotesOfTheSameSpelledPitchClass) {
  {
    NoteSet set({"C3", "C4"});
    MCIdentifyChord a;
    ASSERT_EQ(1, a.Identify(set.list));
    EXPECT_EQ(1, a.GetNotes().GetCount());
    EXPECT_EQ(1, a.GetInfo().Bit(MCIdentifyChord::kDuplicatesRemoved));
  }
  {
    NoteSet set({"B#3", "C4"});  // one key, two spellings: two notes
    MCIdentifyChord a;
    ASSERT_EQ(1, a.Identify(set.list));
    EXPECT_EQ(2, a.GetNotes().GetCount());
    EXPECT_EQ(0, a.GetInfo().Bit(MCIdentifyChord::kDuplicatesRemoved));
  }
  {
    NoteSet set({"G4", "C3", "E5", "C5", "G3", "C4"});  // given in any order
    MCIdentifyChord a;
    ASSERT_EQ(1, a.Identify(set.list));
    EXPECT_EQ(3, a.GetNotes().GetCount());
    EXPECT_EQ(set.notes[1], a.GetNotes().GetHead()) << "the lowest C stays";
  }
}

TEST(ChordAnalysis, DegreesCarryTheIntervalQualityAndEveryRoleTheStepAllows) {
  NoteSet set({"C4", "E4", "G4", "Bb4", "Db5", "F#5", "Ab5"});
  Probe a;
  ASSERT_EQ(1, a.Identify(set.list));
  a.BuildDegrees(set.notes[0], 0);
  struct Want {
    int quality, roles;
  } want[] = {
      {U::kPerfect, MCIdentifyChord::kRoot},
      {U::kMajor, MCIdentifyChord::kThird},
      {U::kPerfect, MCIdentifyChord::kFifth},
      {U::kMinor, MCIdentifyChord::kSeventh},
      {U::kMinor, MCIdentifyChord::kSecond | MCIdentifyChord::kNinth},
      {U::kAugmented, MCIdentifyChord::kFourth | MCIdentifyChord::kEleventh},
      {U::kMinor, MCIdentifyChord::kSixth | MCIdentifyChord::kThirteenth},
  };
  ASSERT_EQ(7, a.GetDegrees().GetSize());
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(want[i].quality, a.GetDegrees()[i].GetQuality()) << i;
    EXPECT_EQ(want[i].roles, a.GetDegrees()[i].GetRoles()) << i << " of " << kRoleNames;
  }
}

TEST(ChordAnalysis, TheBassDegreeIsTheLowestNotesRoleAboveTheRoot) {
  struct Case {
    const char* lowest;
    int degree;
  } cases[] = {
      {"C3", MCIdentifyChord::kBassRoot},    {"D3", MCIdentifyChord::kBassSecond},
      {"Eb3", MCIdentifyChord::kBassThird},  {"E3", MCIdentifyChord::kBassThird},
      {"F3", MCIdentifyChord::kBassFourth},  {"F#3", MCIdentifyChord::kBassFourth},
      {"G3", MCIdentifyChord::kBassFifth},   {"Ab3", MCIdentifyChord::kBassSixth},
      {"A3", MCIdentifyChord::kBassSixth},   {"Bb3", MCIdentifyChord::kBassSeventh},
      {"B3", MCIdentifyChord::kBassSeventh}, {"Bbb3", MCIdentifyChord::kBassSixth},  // a diminished seventh
  };
  for (const Case& c : cases) {
    NoteSet set({c.lowest, "C5"});
    Probe a;
    a.Identify(set.list);
    a.BuildDegrees(set.notes[1], 0);
    a.Analyze();
    EXPECT_EQ(c.degree, a.GetInfo().GetBassDegree()) << c.lowest;
  }
}

TEST(ChordAnalysis, FactsFollowEachStepOfTheAnalysis) {
  using C = MCIdentifyChord;
  struct Case {
    std::vector<std::string> notes;  // the first is the root
    int quality;
    std::vector<int> set;    // facts that must be set
    std::vector<int> clear;  // facts that must be clear
  } cases[] = {
      {{"C4", "E4", "G4"}, C::kQualityMajor, {C::kHasThird, C::kHasFifth}, {C::kHasSeventh, C::kHasNinth}},
      {{"C4", "Eb4", "G4"}, C::kQualityMinor, {C::kHasThird}, {C::kSharpNine}},
      // a minor third beside the major one is a sharp nine
      {{"C4", "E4", "G4", "Eb5"}, C::kQualityMajor, {C::kHasNinth, C::kHasSecond, C::kSharpNine}, {C::kFlatNine}},
      // a diminished fifth beside the perfect one is a sharp eleven
      {{"C4", "E4", "G4", "Gb5"},
       C::kQualityMajor,
       {C::kHasEleventh, C::kHasFourth, C::kSharpEleven},
       {C::kMajorFlatFive}},
      // an augmented fifth beside the perfect one is a flat thirteen
      {{"C4", "E4", "G4", "G#5"}, C::kQualityMajor, {C::kHasThirteenth, C::kHasSixth, C::kFlatThirteen}, {}},
      {{"C4", "E4", "G#4"}, C::kQualityAugmented, {C::kHasFifth}, {C::kMinorSharpFive}},
      {{"C4", "Eb4", "G#4"}, C::kQualityMinor, {C::kMinorSharpFive}, {}},
      {{"C4", "Eb4", "Gb4"}, C::kQualityDiminished, {C::kHasFifth}, {C::kMajorFlatFive}},
      {{"C4", "E4", "Gb4"}, C::kQualityMajor, {C::kMajorFlatFive}, {}},
      {{"C4", "Eb4", "G4", "B4"}, C::kQualityMinor, {C::kHasSeventh, C::kMajorSeventh, C::kMinorMajorSeventh}, {}},
      {{"C4", "E4", "G4", "B4"}, C::kQualityMajor, {C::kMajorSeventh}, {C::kMinorMajorSeventh}},
      {{"C4", "E4", "G4", "Bb4"}, C::kQualityMajor, {C::kHasSeventh}, {C::kMajorSeventh}},
      // a diminished seventh is a major sixth: no seventh
      {{"C4", "Eb4", "Gb4", "Bbb4"}, C::kQualityDiminished, {C::kHasThirteenth}, {C::kHasSeventh, C::kFlatThirteen}},
      {{"C4", "E4", "Db5"}, C::kQualityMajor, {C::kFlatNine}, {C::kSharpNine}},
      // the lowest fourth and sixth decide the sharp eleven and flat thirteen
      {{"C4", "F#4", "F5"}, C::kQualityMajor, {C::kSharpEleven}, {}},
      {{"C4", "F4", "F#5"}, C::kQualityMajor, {C::kHasEleventh}, {C::kSharpEleven}},
      {{"C4", "Ab4", "A5"}, C::kQualityMajor, {C::kFlatThirteen}, {}},
      {{"C4", "A4", "Ab5"}, C::kQualityMajor, {C::kHasThirteenth}, {C::kFlatThirteen}},
  };
  for (const Case& c : cases) {
    NoteSet set(c.notes);
    Probe a;
    a.Identify(set.list);
    a.BuildDegrees(set.notes[0], 0);
    a.Analyze();
    SCOPED_TRACE(testing::PrintToString(c.notes));
    EXPECT_EQ(c.quality, a.GetInfo().GetQuality());
    for (int f : c.set) EXPECT_EQ(1, a.GetInfo().Bit(f)) << "fact " << f;
    for (int f : c.clear) EXPECT_EQ(0, a.GetInfo().Bit(f)) << "fact " << f;
  }
}

TEST(ChordAnalysis, NoteSearchMatchesFlatFormsOfTheTritoneAndTheAugmentedFifth) {
  NoteSet set({"C4", "F#4", "G#4", "A4"});
  Probe a;
  a.Identify(set.list);
  a.BuildDegrees(set.notes[0], 0);
  EXPECT_EQ(set.notes[1], a.FindNoteAtInterval(4, U::kDiminished));  // F sharp as G flat
  EXPECT_EQ(set.notes[2], a.FindNoteAtInterval(5, U::kMinor));       // G sharp as A flat
  EXPECT_EQ(set.notes[3], a.FindNoteAtInterval(5, U::kMajor));
  EXPECT_EQ(nullptr, a.FindNoteAtInterval(0, U::kPerfect)) << "never the root itself";
  EXPECT_EQ(nullptr, a.FindNoteAtInterval(2, U::kMajor));
}

TEST(ChordAnalysis, ChordCodesOfAllThirtyFiveSpellings) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {
      {"Cbb4", 18}, {"Cb4", 21}, {"C4", 1},    {"C#4", 2},  {"Cx4", 4},   {"Dbb4", 1}, {"Db4", 3},
      {"D4", 4},    {"D#4", 5},  {"Dx4", 7},   {"Ebb4", 4}, {"Eb4", 6},   {"E4", 7},   {"E#4", 8},
      {"Ex4", 11},  {"Fbb4", 6}, {"Fb4", 9},   {"F4", 10},  {"F#4", 11},  {"Fx4", 13}, {"Gbb4", 10},
      {"Gb4", 12},  {"G4", 13},  {"G#4", 14},  {"Gx4", 16}, {"Abb4", 13}, {"Ab4", 15}, {"A4", 16},
      {"A#4", 17},  {"Ax4", 19}, {"Bbb4", 16}, {"Bb4", 18}, {"B4", 19},   {"B#4", 20}, {"Bx4", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, MCIdentifyChord::PitchToChordCode(Spell(c.name))) << c.name;
  MCPitch beyond;
  beyond.SetWord((WORD)(7 << 4 | 2 << 7), 60);  // degree 7, natural
  EXPECT_EQ(0, MCIdentifyChord::PitchToChordCode(beyond));
}
