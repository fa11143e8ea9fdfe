// Rests: glyphs by value, whole-measure placement in the measure, ledger
// lines outside the staff, collapsed rests, copies and drawing.
#include <gtest/gtest.h>

#include "chord_support.h"
#include "display_support.h"
#include "grafton/DCsvGroup.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"

namespace {

// Glyph widths and notehead heights come from the shared music font, so each test here starts by
// measuring it again.
class RestTest : public ProfileTest {
 protected:
  // The metrics need a device context, and a small 96 dpi surface lends one for the call. The
  // closing check is fatal: with a notehead height of 8 or less the test body does not run.
  void SetUp() override {
    ProfileTest::SetUp();
    TwipsSurface s(10, 10, 96);
    MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
    MCMusicFont::GetMusicFont()->UpdateFontMetrics(&s.dc);
    ASSERT_GT(MCMusicFont::GetMusicFont()->GetNoteheadHeight(3), 8);
  }
};

// A treble staff measure in a group whose ruler holds the divisions of a
// meter (none: 4/4 by default), with one rest.
struct RestScene {
  ChordStaff staff;
  ECMeter* meter = nullptr;
  // Handed to the measure by AddChild in the constructor; the scene itself never deletes it.
  ECRest* rest = new ECRest;
  DCsvRest* data = nullptr;
  MCRulerRuler* ruler = nullptr;

  // The ruler is laid out from a local meter in both cases. withMeter decides only whether the
  // group also holds a meter event, so without one the ruler has numerator quarters while the rest
  // has no meter to find.
  RestScene(int numerator, int withMeter) {
    ECMeter divisions((unsigned char)numerator, 4, 0);
    MCRuler staffRuler;
    staffRuler.CreateDivMarks(&divisions, 64);
    // This is the group's own ruler, not a copy, so what the tests change on it is what the rest
    // is placed by.
    ruler = dynamic_cast<DCsvGroup*>(staff.group->GetData(2, 0))->GetRuler();
    *ruler = staffRuler;
    // The column takes the staff ruler first by assignment and then by mediation. Spacing comes
    // last, since it works on the divisions these two steps bring in.
    ruler->MediateRulers(staffRuler);
    ruler->SetOptimumWidth(1);
    if (withMeter) {
      meter = new ECMeter((unsigned char)numerator, 4, 0);
      meter->GetTime()->SetTicks(0, MCTime::GlobalPPQ);
      staff.group->AddChild(meter, 1);
    }
    rest->GetTime()->SetTicks(0, MCTime::GlobalPPQ);
    staff.measure->AddChild(rest, 1);
    data = dynamic_cast<DCsvRest*>(rest->GetData(2, 1));
  }
  // A rest of the value lasting duration from start.
  int Place(int value, int start, int duration) {
    // Value and ticks go in before the frame is marked dirty and updated, so that Position works
    // with the glyph and width of the new value. The result is Position's own, 1 in the tests that
    // check it.
    data->SetValue((unsigned short)value, 0);
    data->SetTickStart((unsigned short)start);
    data->SetTickDuration((unsigned short)duration);
    data->SetFrameDirty(1);
    data->UpdateFrame(nullptr, 0);
    return data->Position(staff.group, nullptr, nullptr, nullptr, 0);
  }
};

}  // namespace

TEST_F(RestTest, GlyphsByValueAndTheEmptyRest) {
  // Indexed by value code. The 0 for code 9 marks the empty rest, which has no glyph and whose
  // frame must come out as 0 by 0.
  const UINT glyphs[10] = {227, 183, 238, 206, 228, 197, 168, 244, 229, 0};
  for (int code = 0; code <= 9; ++code) {
    DCsvRest rest;
    rest.SetValue(DCsvNotate::ValueToTicks((unsigned char)code), 0);
    EXPECT_EQ(glyphs[code], rest.GetFontFromType()) << code;
    if (glyphs[code]) {
      EXPECT_GT(MCMusicFont::GetMusicFont()->GetMusicMetrics(glyphs[code], 0).GetWidth(), 0) << "ink of " << code;
    }
    rest.UpdateFrame(nullptr, 0);
    if (code == 9) {
      EXPECT_EQ(0, rest.GetWidth());
      EXPECT_EQ(0, rest.GetHeight());
    }
  }
  DCsvRest fresh;
  EXPECT_EQ(1, fresh.GetValueCode()) << "a whole rest";
  EXPECT_EQ(0, fresh.GetLedgerLineCount());
}

// Both sides are consolidated before the assignment and the target is not afterwards, so the flag
// is cleared rather than left alone. The whole-rest flag differs: it is neither copied nor
// cleared.
TEST_F(RestTest, CopiesKeepUserAndCollapsedOnly) {
  DCsvRest a, b;
  a.SetConsolidated(1);
  a.SetUserOverride(1);
  a.SetCollapsed(1);
  a.SetWholeRest(1);
  b.SetConsolidated(1);
  b = a;
  EXPECT_EQ(0, b.GetConsolidated());
  EXPECT_EQ(1, b.GetUserOverride());
  EXPECT_EQ(1, b.GetCollapsed());
  EXPECT_EQ(0, b.IsWholeRest()) << "the target's whole-rest flag stays";
}

TEST_F(RestTest, WholeMeasureRestsAreCentred) {
  // A rest is centred when its value is whole (1024) and it starts at 0 and fills the measure: 3 *
  // 256 = 768 ticks in 3/4, 1024 in 4/4. wholeFlag centres one that starts later.
  struct Case {
    const char* name;
    int numerator, withMeter, prolog, value, start, duration, wholeFlag;
    bool centred;
  } cases[] = {
      {"3/4 whole", 3, 1, 0, 1024, 0, 768, 0, true},
      {"3/4 whole after a clef", 3, 1, 1, 1024, 0, 768, 0, true},
      {"4/4 from tick 256", 4, 1, 0, 1024, 256, 1024, 0, false},
      {"4/4 from tick 256, flagged", 4, 1, 0, 1024, 256, 1024, 1, true},
      {"no meter: 4/4", 4, 0, 0, 1024, 0, 1024, 0, true},
      {"no meter, too short for 4/4", 4, 0, 0, 1024, 0, 768, 0, false},
      {"a half", 4, 1, 0, 512, 0, 1024, 0, false},
  };
  for (const Case& c : cases) {
    RestScene s(c.numerator, c.withMeter);
    if (c.prolog) {
      s.ruler->SetPrologWidth(0, 300);
      ASSERT_TRUE(s.ruler->IsClefInProlog()) << c.name;
    }
    s.data->SetWholeRest(c.wholeFlag);
    ASSERT_EQ(1, s.Place(c.value, c.start, c.duration)) << c.name;
    const int w = s.data->GetWidth(), b = s.ruler->GetBarlineX();
    // Where the first note would stand, after all the room the prolog reserves.
    const int x0 = s.ruler->GetXPositionForTick2(0, 256, 256);
    // After a prolog the room starts at the drawn end of its clef.
    int start = x0;
    if (c.prolog) {
      ECBase* clef = nullptr;
      for (POSITION pos = s.staff.measure->GetChildren()->GetHeadPosition(); pos;) {
        ECBase* child = s.staff.measure->GetChildren()->GetNext(pos);
        // Event id 14 picks out the clef among the measure's children.
        if (child->GetEventId() == 14) clef = child;
      }
      ASSERT_NE(clef, nullptr) << c.name;
      // The clef's drawn width is used, not the 300 reserved for it, so the room for the rest
      // begins left of the first note.
      start = s.ruler->GetPrologX(0) + dynamic_cast<DCsvBase*>(clef->GetData(2, 0))->GetWidth();
      EXPECT_LT(start, x0) << c.name << ": short of the first note's place";
    }
    int expected = s.ruler->GetXPositionForTick2(c.start, 256, 256);
    // With a barline at 2000 and a rest 200 wide, the rest stands at 1000 - 100 = 900 without a
    // prolog. If a clef ends at 400, it stands at 400 + 800 - 100 = 1100.
    if (c.centred) expected = c.prolog ? start + (b - start) / 2 - w / 2 : b / 2 - w / 2;
    EXPECT_EQ(expected, s.data->GetX(0, 0, 0, 0)) << c.name;
    if (c.prolog) {
      EXPECT_GT(x0, 0) << c.name;
    }
    if (c.centred && !c.prolog) {
      // Keeps the centred cases meaningful: if both placements gave the same x, the check above
      // could not tell them apart.
      EXPECT_NE(s.ruler->GetXPositionForTick2(c.start, 256, 256), expected) << c.name;
    }
  }
}

TEST_F(RestTest, LedgerLineOutsideTheStaff) {
  RestScene s(4, 1);
  auto* measureData = dynamic_cast<DCsvMeasure*>(s.staff.measure->GetData(2, 0));
  const int s3 = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  ASSERT_EQ(1, s.Place(512, 0, 512));
  // With no offset the rest takes the height the measure gives to its voice, the baseline for the
  // moves below.
  EXPECT_EQ(measureData->GetYPositionForRest(s.rest->GetVoice(), 0), s.data->GetY(0, 0, 0, 0));
  EXPECT_EQ(0, s.data->GetLedgerLineCount()) << "a half rest inside the staff";
  // Moved above the staff by an offset: one line, above.
  s.data->SetOffset(0, 3 * s3, 0, 0, 0);
  ASSERT_EQ(1, s.Place(512, 0, 512));
  EXPECT_EQ(1, s.data->GetLedgerLineCount());
  EXPECT_EQ(1, s.data->GetLedgerLineDirection());
  // Far below: one line, below. A quarter never has one.
  s.data->SetOffset(0, -12 * s3, 0, 0, 0);
  ASSERT_EQ(1, s.Place(1024, 0, 1024));
  EXPECT_EQ(1, s.data->GetLedgerLineCount());
  EXPECT_EQ(0, s.data->GetLedgerLineDirection());
  // The offset far below the staff is still set, so the missing line is due to the quarter value
  // and not to the position.
  ASSERT_EQ(1, s.Place(256, 0, 256));
  EXPECT_EQ(0, s.data->GetLedgerLineCount());
}

TEST_F(RestTest, CollapsedRestIsPlacedNotDrawn) {
  RestScene s(4, 1);
  s.data->SetCollapsed(1);
  EXPECT_EQ(1, s.Place(256, 256, 256));
  EXPECT_EQ(s.ruler->GetXPositionForTick2(256, 256, 256), s.data->GetX(0, 0, 0, 0));
  TwipsSurface surface(300, 200, 96, 100, QPoint(20, 100));
  // A collapsed rest answers 128 instead of 1. The blank check must come before the second draw,
  // which uses the same surface.
  EXPECT_EQ(128, s.data->Draw(&surface.dc, CPoint(0, 0), 0, nullptr));
  EXPECT_FALSE(InkBox(surface.Image()).isValid());
  s.data->SetCollapsed(0);
  EXPECT_EQ(1, s.data->Draw(&surface.dc, CPoint(0, 0), 0, nullptr));
  EXPECT_TRUE(InkBox(surface.Image()).isValid());
}

TEST_F(RestTest, DrawsRestsWithLedgerLines) {
  for (int dpi : {96, 300}) {
    // Sizes are in twips, 1440 to the inch: 4400 by 1800 is 293 by 120 pixels at 96 dpi. The
    // origin lies halfway down, leaving 900 twips above and below it.
    TwipsSurface s(4400 * dpi / 1440, 1800 * dpi / 1440, dpi, 100, QPoint(0, 900 * dpi / 1440));
    std::vector<QRect> boxes;
    for (int code = 0; code <= 8; ++code) {
      DCsvRest rest;
      rest.SetValue(DCsvNotate::ValueToTicks((unsigned char)code), 0);
      rest.SetPosition(200 + code * 450, 0, 0, 0);
      ASSERT_EQ(1, rest.Draw(&s.dc, CPoint(0, 0), 0, nullptr));
    }
    const QImage& img = s.Image();
    img.save(QString::fromStdString(ArtifactPath("rests_" + std::to_string(dpi) + ".png")));
    for (int code = 0; code <= 8; ++code) {
      // Columns are 400 wide at steps of 450, so a rest is looked for in its own column. Code 8
      // starts at 3800 and ends at 4200, still inside the 4400.
      const QRect column = s.ToDevice(CRect(200 + code * 450, 900, 200 + code * 450 + 400, -900));
      EXPECT_GT(InkIn(img, column), 0) << code << ", " << dpi;
    }
  }
}
