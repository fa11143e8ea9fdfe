// Clefs: the type table, staff steps to pitches in keys, the drum clef through
// a percussion-map file, placement by the measure ruler of a group, and the
// glyph drawn at full and three-quarter size.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "display_support.h"
#include "grafton/DCsvClef.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"

namespace {

// Holds one counted reference to a clef and a pointer to its display data. RegisterDisplayData
// runs before GetData so that the display kind is known when the data is asked for. The data
// pointer is borrowed from the clef, so use it only while the ClefRef is in scope.
struct ClefRef {
  ECClef* clef = new ECClef;
  DCsvClef* data;
  explicit ClefRef(int type, int hand = 0) {
    clef->Ref();
    clef->SetClefType((BYTE)type);
    clef->SetHand((BYTE)hand);
    RegisterDisplayData();
    data = dynamic_cast<DCsvClef*>(clef->GetData(2, 1));
  }
  ~ClefRef() { clef->Unref(1); }
};

// The using-declaration makes the inherited loader public, which lets a test load a map from a
// directory of its own.
struct PercussionProbe : MCPitch {
  using MCPitch::LoadPercussionMapFrom;
};

}  // namespace

TEST(DCsvClef, TypeTable) {
  struct Row {
    int type, top, middle, bottom, staffLine, glyph;
  } rows[] = {
      {0, 77, 71, 64, 3, 38},  {1, 89, 83, 76, 3, 160}, {2, 65, 59, 52, 3, 86}, {3, 57, 50, 44, 1, 63},
      {4, 69, 62, 56, 1, 114}, {5, 45, 38, 32, 1, 116}, {6, 64, 57, 51, 1, 66}, {7, 67, 60, 54, 2, 66},
      {8, 29, 23, 16, 2, 214}, {9, 0, 0, 0, 3, 0},      {127, 0, 0, 0, 3, 0},
  };
  for (const Row& r : rows) {
    ClefRef c(r.type);
    ASSERT_NE(nullptr, c.data);
    EXPECT_EQ(r.top, c.data->GetTopLineMidiPitch()) << r.type;
    EXPECT_EQ(r.middle, c.data->GetMiddleLineMidiPitch()) << r.type;
    EXPECT_EQ(r.bottom, c.data->GetBottomLineMidiPitch()) << r.type;
    EXPECT_EQ(r.staffLine, c.data->GetStaffLine()) << r.type;
    EXPECT_EQ((UINT)r.glyph, c.data->GetFontFromType()) << r.type;
    EXPECT_EQ(1, c.data->IsFullSize());
    EXPECT_EQ(0, c.data->IsHideCourtesy());
  }
  // The bass clef's bottom line spells G sharp 2, on the G2 line.
  ClefRef bass(3);
  MCPitch bottom;
  bottom.SetPitch(bass.data->GetBottomLineMidiPitch(), 0, 1);
  EXPECT_EQ(4, bottom.GetDegree());
  EXPECT_EQ(1, bottom.GetAccidental());
  // Spaces and lines.
  ClefRef treble(0);
  MCPitch b4(71, 0), c5(72, 0), e4(64, 0);
  EXPECT_EQ(0, treble.data->InSpace(b4));
  EXPECT_EQ(1, treble.data->InSpace(c5));
  // Counted in staff steps, not semitones: B down to E is 4 steps, though 71 to 64 is 7 semitones.
  // An even count is a line, an odd one a space.
  EXPECT_EQ(4, treble.data->GetDistanceFromMiddleLine(e4));
  EXPECT_EQ(0, treble.data->InSpace(e4));
  ClefRef drum(8);
  EXPECT_EQ(1, drum.data->InSpace(c5));
  // The drum clef does not follow that parity. B4 is 28 steps above its middle line, 23, an even
  // count, yet the answer is 1.
  EXPECT_EQ(1, drum.data->InSpace(b4));
}

TEST(DCsvClef, StaffStepsToPitches) {
  // Semitones above C for the degrees C to B. G major raises F from 5 to 6, F major lowers B from
  // 11 to 10.
  const signed char cMajor[7] = {0, 2, 4, 5, 7, 9, 11};
  const signed char gMajor[7] = {0, 2, 4, 6, 7, 9, 11};
  const signed char fMajor[7] = {0, 2, 4, 5, 7, 9, 10};
  struct Case {
    int clef;
    const signed char* key;
    // Step 0 is the top line and steps count upward, so -4 is the middle line and -8 the bottom.
    // In G major the treble top line is F sharp, 78, and step 7 is an octave higher, 90. The bass
    // clef's step -8 gives G natural, 43, in C major, not the 44 of the type table.
    int step, pitch;
  } cases[] = {
      {0, cMajor, 0, 77},
      {0, cMajor, 1, 79},
      {0, cMajor, -8, 64},
      {0, cMajor, -9, 62},
      {0, cMajor, -4, 71},
      {0, gMajor, 0, 78},
      {0, gMajor, 7, 90},
      {0, gMajor, -7, 66},
      {0, fMajor, -2, 74},
      {0, fMajor, -4, 70},
      {3, cMajor, 0, 57},
      {3, cMajor, -1, 55},
      {3, fMajor, 1, 58},
      {3, gMajor, -5, 48},
      {3, cMajor, -8, 43},
      {7, cMajor, 0, 67},
      {7, cMajor, -4, 60},
      {7, gMajor, -1, 66},
      {7, fMajor, -8, 53},
      {7, fMajor, 2, 70},
      // Steps far off the staff clamp to the MIDI range.
      {0, cMajor, 100, 127},
      {0, cMajor, -100, 0},
      {3, gMajor, 100, 127},
      {7, fMajor, -100, 0},
      {1, cMajor, 32767, 127},
      {5, cMajor, -32768, 0},
      // Types past the table read its empty row: C at pitch 0 upward.
      {9, cMajor, 0, 0},
      {100, cMajor, 2, 4},
      {100, cMajor, -5, 0},
  };
  for (const Case& c : cases) {
    ClefRef clef(c.clef);
    DCsvKey key;
    key.SetKeyVector(c.key);
    // The extreme steps in the table are the limits of short, so the cast keeps them intact.
    EXPECT_EQ(c.pitch, clef.data->StaffLineToMidiPitch((short)c.step, &key, 0))
        << "clef " << c.clef << " step " << c.step;
  }
  ClefRef treble(0);
  EXPECT_EQ(77, treble.data->StaffLineToMidiPitch(0, nullptr, 0)) << "no key: C major";
}

TEST(DCsvClef, DrumClefReadsThePercussionMap) {
  // The map is static and shared by every pitch, so its contents are saved here and copied back at
  // the end for the tests that follow.
  MCPitch::PercussionMap saved[128];
  std::memcpy(saved, MCPitch::s_percussionMap, sizeof saved);
  char pattern[] = "/tmp/clef-map-XXXXXX";
  // mkdtemp writes the directory's name over the X's, so the pattern must be a writable array.
  ASSERT_NE(nullptr, ::mkdtemp(pattern));
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // loaded. Position 17 is the top line: step 3 finds 20, pitch 38, and step 0 finds 17, pitch 50.
  std::ofstream(std::string(pattern) + "/PercussionMap.INI") << "[PercussionMap]\n38=9,20,0\n50=9,17,1\n";
  ASSERT_EQ(1, PercussionProbe::LoadPercussionMapFrom(pattern));
  ClefRef drum(8);
  EXPECT_EQ(38, drum.data->StaffLineToMidiPitch(3, nullptr, 9));
  EXPECT_EQ(50, drum.data->StaffLineToMidiPitch(0, nullptr, 9));
  // Step -2 is position 15, which has no entry; 17 is 2 away and 20 is 5 away, so pitch 50 wins.
  EXPECT_EQ(50, drum.data->StaffLineToMidiPitch(-2, nullptr, 9)) << "the nearest position with the notehead";
  EXPECT_EQ(255, drum.data->StaffLineToMidiPitch(0, nullptr, 14)) << "no entry has the notehead";
  std::memcpy(MCPitch::s_percussionMap, saved, sizeof saved);
  // With an error code, a failed cleanup does not throw.
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
}

TEST(DCsvClef, PlacedByTheRulerOfItsGroup) {
  RegisterDisplayData();
  ECGroup* group = new ECGroup;
  group->Ref();
  DCsvGroup* groupData = dynamic_cast<DCsvGroup*>(group->GetData(2, 1));
  ASSERT_NE(nullptr, groupData);
  ECMeasure* measure = new ECMeasure;
  measure->Ref();
  measure->GetTime()->SetTicks(0, MCTime::GlobalPPQ);
  DCsvMeasure* measureData = dynamic_cast<DCsvMeasure*>(measure->GetData(2, 1));
  ASSERT_NE(nullptr, measureData);
  measureData->SetLeftHandOffset(-1500);
  ECMeter* meter = new ECMeter;
  meter->Ref();
  MCRuler staff;
  staff.CreateDivMarks(meter, 64);
  staff.SetPrologWidth(0, 400);
  MCRulerRuler* ruler = groupData->GetRuler();
  *ruler = staff;
  ruler->MediateRulers(staff);
  ruler->SetOptimumWidth(1);
  const int h = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  const int nw = MCMusicFont::GetMusicFont()->GetNoteheadWidth(3);

  ClefRef start(0);
  *start.clef->GetTime() = MCTime();
  EXPECT_EQ(1, start.data->Position(group, nullptr, measure, nullptr, 0));
  EXPECT_EQ(ruler->GetPrologX(0), start.data->GetX(0, 0, 0, 0));
  // The treble clef's staff line is 3, hence three notehead heights below the top line.
  EXPECT_EQ(-3 * h, start.data->GetY(0, 0, 0, 0));

  ClefRef later(3, 1);  // a bass clef of the lower staff on beat 3
  // Two quarters of 256 ticks put the clef at tick 512 of the measure's 1024.
  later.clef->GetTime()->SetTicks(2 * MCTime::GlobalPPQ, MCTime::GlobalPPQ);
  later.data->UpdateFrame(nullptr, 0);
  EXPECT_EQ(1, later.data->Position(group, nullptr, measure, nullptr, 0));
  // A clef inside the measure stands left of its beat, by its own width plus half a notehead.
  const int width = later.data->GetWidth() + nw / 2;
  EXPECT_EQ(ruler->GetMidClefX(512, width), later.data->GetX(0, 0, 0, 0));
  EXPECT_EQ(ruler->GetXPositionForTick2(512, 256, 256) - width, later.data->GetX(0, 0, 0, 0));
  EXPECT_EQ(-1500 - h, later.data->GetY(0, 0, 0, 0)) << "the left-hand offset, then the staff line";
  EXPECT_EQ(ruler->GetBarlineX() - width, ruler->GetMidClefX(1024, width)) << "at the measure's end";

  // Without a ruler, or without the measure's data for a lower-staff clef.
  EXPECT_EQ(0, later.data->Position(measure, nullptr, measure, nullptr, 0));
  ECMeasure* bare = new ECMeasure;
  bare->Ref();
  // The bare measure was never asked for display data, so there is no left-hand offset to read.
  EXPECT_EQ(0, later.data->Position(group, nullptr, bare, nullptr, 0));
  EXPECT_EQ(0, later.data->Position(group, nullptr, nullptr, nullptr, 0)) << "no measure";
  bare->Unref(1);
  meter->Unref(1);
  measure->Unref(1);
  group->Unref(1);
}

TEST(DCsvClef, DrawnAtFullAndThreeQuarterSize) {
  ClefRef full(0), small(0);
  small.data->SetFullSize(0);
  TwipsSurface a(300, 400, 300), b(300, 400, 300);
  const CPoint origin(300, -1200);
  EXPECT_EQ(1, full.data->Draw(&a.dc, origin, 0, nullptr));
  EXPECT_EQ(1, small.data->Draw(&b.dc, origin, 0, nullptr));
  const QRect fullBox = InkBox(a.Image()), smallBox = InkBox(b.Image());
  a.Image().save(QString::fromStdString(ArtifactPath("clef-full.png")));
  b.Image().save(QString::fromStdString(ArtifactPath("clef-three-quarters.png")));
  ASSERT_FALSE(fullBox.isEmpty());
  ASSERT_FALSE(smallBox.isEmpty());
  EXPECT_NEAR(fullBox.height() * 3.0 / 4, smallBox.height(), 3);
  EXPECT_NEAR(fullBox.width() * 3.0 / 4, smallBox.width(), 3);
  // The frame follows the drawn size.
  EXPECT_NEAR(full.data->GetHeight() * 3.0 / 4, small.data->GetHeight(), full.data->GetHeight() / 20 + 2);

  // Hidden courtesy clefs draw nothing, even while hidden data shows.
  small.data->SetHideCourtesy(1);
  small.data->SetShowHidden(1);
  // Only the return value is checked, as this surface already holds the small clef.
  EXPECT_EQ(128, small.data->Draw(&b.dc, origin, 0, nullptr));
  // Both flags now differ from a new clef's 1 and 0, so a copy that fell back to the defaults
  // would fail.
  DCsvClef copy(*small.data);
  EXPECT_EQ(0, copy.IsFullSize());
  EXPECT_EQ(1, copy.IsHideCourtesy());
}
