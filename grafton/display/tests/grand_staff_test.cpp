// Notes and rests on a two-staff instrument: voices 4 and up read the lower
// hand's clef, and a half, whole or breve rest in the gap between the staves
// gets its ledger line.
#include <gtest/gtest.h>

#include "grafton/DCsvGraceNote.h"
#include "grafton/DCsvNotate.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECNote.h"
#include "marks_support.h"

namespace {

enum : BYTE { kTreble = 0, kBass = 3 };

class GrandStaffTest : public MarksScoreTest {
 protected:
  void SetUp() override {
    MarksScoreTest::SetUp();
    Retype(1);
    for (BYTE hand : {BYTE(0), BYTE(1)}) {
      ECClef* clef = new ECClef(hand ? kBass : kTreble);
      clef->SetHand(hand);
      clef->SetVoiceTrack(14, 2);
      MCTime t = Start(1);
      clef->SetTime(&t);
      cs->GetMeasure(2, 1)->AddChild(clef, 1);
      clef->GetData(2, 1);
    }
  }
  // A staff type, with the measure's frame measured again as a view's
  // frame pass does.
  void Retype(int type) {
    Staff(2)->SetStaffType((BYTE)type);
    TwipsSurface s(10, 10, 96);
    // Four ledger lines' room between the staves.
    MeasureData(2, 1)->SetLedgersBetweenStaff(8);
    MeasureData(2, 1)->SetFrameDirty(1);
    MeasureData(2, 1)->UpdateFrame(&s.dc, 0);
  }
  // An element with display data in measure 1 of staff 2, in a voice.
  template <class E, class D>
  D* Add(int voice, int quarters) {
    E* e = new E;
    MCTime t = At(1, quarters);
    e->SetTime(&t);
    e->SetVoiceTrack(voice, 2);
    cs->GetMeasure(2, 1)->AddChild(e, 1);
    auto* data = dynamic_cast<D*>(e->GetData(2, 1));
    EXPECT_NE(data, nullptr);
    data->SetTickStart((unsigned short)(256 * quarters));
    return data;
  }
};

}  // namespace

TEST_F(GrandStaffTest, VoicesFourAndUpReadTheLowerClef) {
  DCsvMeasure* measure = MeasureData(2, 1);
  for (int voice : {0, 1, 3, 4, 5, 7}) {
    for (int staffType : {1, 0}) {
      Retype(staffType);
      auto* note = Add<ECNote, DCsvNote>(voice, 1);
      note->GetSpelling().SetPitch(48, 0, 1);  // C3
      ASSERT_EQ(1, note->Position(conductor, Staff(2), nullptr, nullptr, 0)) << voice;
      const BYTE clef = staffType == 1 && voice >= 4 ? kBass : kTreble;
      EXPECT_EQ(measure->GetYPositionForPitch(note->GetSpelling(), voice, clef), note->GetY(0, 0, 0, 0))
          << "voice " << voice << " staff type " << staffType;
      // C3 needs ledger lines under a treble clef only.
      EXPECT_EQ(clef == kTreble, note->GetLedgerLineCount() > 0) << "voice " << voice << " type " << staffType;
    }
  }
  // The two clefs place C3 apart.
  MCPitch c3;
  c3.SetPitch(48, 0, 1);
  EXPECT_NE(measure->GetYPositionForPitch(c3, 4, kBass), measure->GetYPositionForPitch(c3, 4, kTreble));
}

TEST_F(GrandStaffTest, ARestInTheGapBetweenTheStavesHasItsLedgerLine) {
  DCsvMeasure* measure = MeasureData(2, 1);
  Retype(1);
  const int s3 = H();
  const int upperBottom = -4 * s3, lowerTop = measure->GetLeftHandOffset();
  ASSERT_LT(lowerTop, upperBottom - 2 * s3) << "a gap of more than two spaces";
  struct Case {
    const char* name;
    int value;
    int staffType;
    int v;  // where the rest's line falls (for a whole rest a space above its y)
    int ledgers;
  } cases[] = {
      {"half in the gap", 512, 1, upperBottom - s3, 1},
      {"whole in the gap", 1024, 1, upperBottom - s3, 1},
      {"breve in the gap", 2048, 1, upperBottom - s3, 1},
      {"quarter in the gap", 256, 1, upperBottom - s3, 0},
      {"half on the upper staff", 512, 1, -2 * s3, 0},
      {"half on the lower staff", 512, 1, lowerTop - 2 * s3, 0},
      {"half there on one staff", 512, 0, upperBottom - s3, 1},
  };
  TwipsSurface s(450, 600, 96);
  for (const Case& c : cases) {
    Retype(c.staffType);
    auto* rest = Add<ECRest, DCsvRest>(4, 0);
    rest->SetValue((unsigned short)c.value, 0);
    rest->SetTickDuration((unsigned short)c.value);
    rest->UpdateFrame(&s.dc, 0);
    ASSERT_EQ(1, rest->Position(conductor, Staff(2), nullptr, nullptr, 0)) << c.name;
    // Moved by the user so that its line falls at v.
    const int o = c.value == 1024 ? s3 : 0;
    rest->SetOffset(0, c.v - o - rest->GetY(0, 0, 0, 0), 0, 0, 0);
    ASSERT_EQ(1, rest->Position(conductor, Staff(2), nullptr, nullptr, 0)) << c.name;
    EXPECT_EQ(c.ledgers, rest->GetLedgerLineCount()) << c.name;
    if (c.ledgers) {
      EXPECT_EQ(0, rest->GetLedgerLineDirection()) << c.name;
    }
  }
  // Drawn: the ledger line crosses the gap at the rest.
  Retype(1);
  auto* half = Add<ECRest, DCsvRest>(4, 2);
  half->SetValue(512, 0);
  half->SetTickDuration(512);
  half->UpdateFrame(&s.dc, 0);
  ASSERT_EQ(1, half->Position(conductor, Staff(2), nullptr, nullptr, 0));
  half->SetOffset(0, upperBottom - s3 - half->GetY(0, 0, 0, 0), 0, 0, 0);
  ASSERT_EQ(1, half->Position(conductor, Staff(2), nullptr, nullptr, 0));
  ASSERT_EQ(1, half->GetLedgerLineCount());
  const CPoint origin = measure->GetPosition(0, 1, 0, 0);
  measure->Draw(&s.dc, CPoint(0, 0), 0, nullptr);
  ASSERT_EQ(1, half->Draw(&s.dc, origin, 0, nullptr));
  const CPoint p = half->GetPosition(0, 1, 0, 0) + origin;
  const int w = half->GetWidth();
  // Ink just left and right of the rest's glyph on its line: the ledger is
  // wider than the rest.
  EXPECT_GT(InkIn(s.Image(), s.ToDevice(CRect(p.x - w / 3, p.y + 15, p.x, p.y - 15))), 0);
  s.Image().save(QString::fromStdString(ArtifactPath("grand_staff_gap_rest.png")));
}

TEST_F(GrandStaffTest, AGraceNoteInVoiceFiveReadsTheLowerClefWithOrWithoutTheStaff) {
  for (ECStaff* given : {Staff(2), static_cast<ECStaff*>(nullptr)}) {
    auto* note = Add<ECNote, DCsvNote>(5, 1);
    note->GetSpelling().SetPitch(48, 0, 1);  // C3
    auto* grace = new ECGraceNote;
    note->GetOwner()->AddChild(grace, 0);
    auto* data = dynamic_cast<DCsvGraceNote*>(grace->GetData(2, 1));
    ASSERT_NE(data, nullptr);
    data->GetSpelling().SetPitch(52, 0, 1);  // E3: a line above, in the bass staff
    ASSERT_EQ(1, data->Position(conductor, given, nullptr, nullptr, 0));
    EXPECT_EQ(H(), data->GetY(0, 0, 0, 0));
    // Under the treble clef E3 would need ledger lines; under the bass none.
    EXPECT_EQ(0, data->GetLedgerLineCount()) << (given ? "staff given" : "staff looked up");
  }
}
