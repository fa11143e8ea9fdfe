// The reach of notes and rests left and right of their anchor, which the
// rulers space by: measured from the accidentals, grace notes and dots of
// the item unless fixed by hand.
#include <gtest/gtest.h>

#include "chord_support.h"
#include "display_support.h"
#include "grafton/DCsvGraceNote.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCRuler.h"
#include "kernwood/kinds/ECMeter.h"

namespace {

// Checks the left and right reach of notes and rests by rebuilding it from the positions and
// widths of what is attached, then comparing. The fixture refreshes the music font for an
// offscreen surface, puts a note into a measure and measures its frame; Attach does the same for
// an accidental, dot or grace note. Tests then ask for the reach, which also positions the
// accidental, so its x is read only afterwards. The last two tests cover widths fixed by hand and
// the widths a ruler division takes over.
class SpacingWidthsTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
    MCMusicFont::GetMusicFont()->UpdateFontMetrics(&screen.dc);
  }
  static int S3() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }
  // A note of a value at tick 0 of the fixture's measure, measured.
  DCsvNote* AddNote(ChordStaff& staff, int value, int down, ECNote** element = nullptr) {
    ECNote* note = new ECNote;
    note->GetTime()->SetTicks(0, MCTime::GlobalPPQ);
    staff.measure->AddChild(note, 1);
    auto* data = dynamic_cast<DCsvNote*>(note->GetData(2, 1));
    data->GetSpelling().SetPitch(67, 0, 1);
    data->SetValue((unsigned short)value, 0);
    data->SetStemDirection(down, 1);
    // Measured last, so that the frame reflects the value and stem direction just set.
    data->UpdateFrame(&screen.dc, 0);
    if (element) *element = note;
    return data;
  }
  template <class E>
  DCsvBase* Attach(ECBase* owner, E* child) {
    // The child joins its owner before its data is fetched and measured, so callers can read its
    // width straight from the result.
    owner->AddChild(child, 0);
    auto* data = dynamic_cast<DCsvBase*>(child->GetData(2, 1));
    data->UpdateFrame(&screen.dc, 0);
    return data;
  }
  TwipsSurface screen{10, 10, 96};
};

}  // namespace

TEST_F(SpacingWidthsTest, NotesReachLeftByTheirAccidentalsAndGraceNotes) {
  ChordStaff staff;
  ECNote* note;
  DCsvNote* data = AddNote(staff, 256, 0, &note);
  EXPECT_EQ(0, data->GetTotalWidthLeft(0)) << "nothing attached";
  DCsvBase* sharp = Attach(note, new ECAccidental(2));
  const short left = data->GetTotalWidthLeft(0);
  // Positioned on the way: its x is where it now stands, left of the note.
  EXPECT_GT(left, 0);
  EXPECT_EQ(-sharp->GetX(0, 1, 0, 0), left);
  sharp->SetHidden(1);
  EXPECT_EQ(0, data->GetTotalWidthLeft(0)) << "a hidden accidental takes no room";
  // Shown again because the search for the farthest reach below starts from the accidental's.
  sharp->SetHidden(0);

  // Two grace notes laid out left of the accidental: the farther one's reach.
  std::vector<DCsvGraceNote*> graces;
  for (int pitch : {69, 71}) {
    auto* g = new ECGraceNote;
    auto* gd = dynamic_cast<DCsvGraceNote*>(Attach(note, g));
    gd->GetSpelling().SetPitch((BYTE)pitch, 0, 1);
    gd->SetValue(128, 0);
    // Attach measured this grace note before it had its pitch and value, so the frame is marked
    // stale and measured a second time.
    gd->SetFrameDirty(1);
    gd->UpdateFrame(&screen.dc, 0);
    graces.push_back(gd);
  }
  // Grouping comes after both grace notes are measured and before their x is read below.
  data->Group();
  int farthest = left;
  // A grace note's x is negative left of the note, so subtracting it adds the distance: at x -200
  // with a left reach of 30 of its own, it reaches 230.
  for (DCsvGraceNote* g : graces) farthest = std::max(farthest, g->GetTotalWidthLeft(0) - g->GetX(0, 1, 0, 0));
  EXPECT_GT(farthest, left);
  EXPECT_EQ(farthest + DCsvNote::GraceNoteGap(), data->GetTotalWidthLeft(0)) << "with room before them";
  // A grace note without display data: no reach can be told.
  note->GetDescendant(27, 1)->RemoveData(2);
  EXPECT_EQ(0, data->GetTotalWidthLeft(0));
}

TEST_F(SpacingWidthsTest, NotesAndRestsReachRightPastTheirDots) {
  const int s3 = S3();
  struct Case {
    const char* name;
    int value, down, dot;
  } cases[] = {
      {"quarter", 256, 0, 0},          {"quarter dotted", 256, 0, 1},     {"eighth up", 128, 0, 0},
      {"eighth up dotted", 128, 0, 1}, {"eighth down dotted", 128, 1, 1}, {"whole dotted", 1024, 0, 1},
  };
  for (const Case& c : cases) {
    ChordStaff staff;
    ECNote* note;
    DCsvNote* data = AddNote(staff, c.value, c.down, &note);
    ASSERT_GT(data->GetWidth(), 0);
    if (!c.dot) {
      EXPECT_EQ(data->GetWidth(), data->GetTotalWidthRight(0)) << c.name;
      continue;
    }
    DCsvBase* dot = Attach(note, new ECDot(1));
    ASSERT_GT(dot->GetWidth(), 0);
    // A flag on an up stem: past the flag; else a space past the notehead.
    const bool pastFlag = !c.down && data->GetFlag();
    // An eighth with its stem up takes the first form, its full width plus dot plus half a space;
    // turned stem down it takes the second, counted from the notehead. The half is an integer
    // division, so a space of 85 gives 42.
    const int expected =
        pastFlag ? data->GetWidth() + dot->GetWidth() + s3 / 2 : s3 + data->GetNoteheadWidth() + dot->GetWidth();
    EXPECT_EQ(expected, data->GetTotalWidthRight(0)) << c.name;
    EXPECT_EQ(data->GetTotalWidthLeft(0) + expected, data->GetTotalWidth(0)) << c.name;
  }
  for (int dotted : {0, 1}) {
    ChordStaff staff;
    auto* rest = new ECRest;
    rest->GetTime()->SetTicks(0, MCTime::GlobalPPQ);
    staff.measure->AddChild(rest, 1);
    auto* data = dynamic_cast<DCsvRest*>(rest->GetData(2, 1));
    data->SetValue(256, 0);
    data->UpdateFrame(&screen.dc, 0);
    ASSERT_GT(data->GetWidth(), 0);
    const int dotWidth = dotted ? Attach(rest, new ECDot(1))->GetWidth() : 0;
    // A dotted rest uses the same half space before its dot as a flagged note with its stem up;
    // with no accidental, the left reach stays 0 and the total equals the right reach.
    const int expected = dotted ? data->GetWidth() + dotWidth + s3 / 2 : data->GetWidth();
    EXPECT_EQ(0, data->GetTotalWidthLeft(0));
    EXPECT_EQ(expected, data->GetTotalWidthRight(0)) << dotted;
    EXPECT_EQ(expected, data->GetTotalWidth(0)) << dotted;
  }
}

TEST_F(SpacingWidthsTest, WidthsSetByHandStandAndCopiesKeepThem) {
  ChordStaff staff;
  ECNote* note;
  DCsvNote* data = AddNote(staff, 128, 0, &note);
  Attach(note, new ECAccidental(2));
  Attach(note, new ECDot(1));
  EXPECT_FALSE(data->AreTotalWidthsSet());
  // The accidental and dot stay attached, yet the fixed 40 and 70 replace their measured reach,
  // and the total is the sum, 110.
  data->SetTotalWidths(40, 70);
  EXPECT_TRUE(data->AreTotalWidthsSet());
  EXPECT_EQ(40, data->GetTotalWidthLeft(0));
  EXPECT_EQ(70, data->GetTotalWidthRight(0));
  EXPECT_EQ(110, data->GetTotalWidth(0));
  // The copy is built without a note of its own, so 40 and 70 can only come from the assigned
  // widths.
  DCsvNote copy;
  copy = *data;
  EXPECT_EQ(40, copy.GetTotalWidthLeft(0));
  EXPECT_EQ(70, copy.GetTotalWidthRight(0));
  DCsvRest rest;
  rest.SetTotalWidths(10, 20);
  EXPECT_EQ(10, rest.GetTotalWidthLeft(0));
  EXPECT_EQ(30, rest.GetTotalWidth(0));
}

TEST_F(SpacingWidthsTest, ARulerFedANoteClaimsItsMeasuredReach) {
  ChordStaff staff;
  ECNote* note;
  DCsvNote* data = AddNote(staff, 256, 0, &note);
  data->SetTickStart(256);
  data->SetTickDuration(256);
  Attach(note, new ECAccidental(1));
  Attach(note, new ECDot(1));
  ECMeter meter(4, 4, 0);
  MCRuler ruler;
  ruler.CreateDivMarks(&meter, 64);
  ruler.UpdateRuler(note, 0, 0);
  // The data starts at tick 256 and the marks are 64 apart, so the note lands in division 256 / 64
  // = 4.
  const MCRuler::RulerDiv& div = ruler.GetPulseGroup(0)->m_divs[4];
  EXPECT_EQ(data->GetTotalWidthLeft(0), div.GetLeftWidth());
  EXPECT_EQ(data->GetTotalWidthRight(0), div.GetRightWidth());
  EXPECT_GT(div.GetLeftWidth(), 0);
  // Wider than the note alone, which shows that the dot was counted.
  EXPECT_GT(div.GetRightWidth(), data->GetWidth());
}
