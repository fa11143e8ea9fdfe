// Ties laid out by the positioning walk: the side from beams, voices, the
// user and the notes' wish (the first note's side of the middle line when
// they disagree), two halves over a break, offsets of the notes, the arc by
// length and the frame.
#include <gtest/gtest.h>

#include "grafton/DCsvTie.h"
#include "kernwood/kinds/ECClef.h"
#include "spanner_support.h"

namespace {

class TieTest : public SpannerTest {
 protected:
  DCsvTie* TieData(ECTie* t) { return dynamic_cast<DCsvTie*>(t->GetData(2, 1)); }
  void Clear() {
    for (int m = 1; m <= 4; ++m) cs->GetMeasure(1, m)->RemoveChildren(1);
  }
};

}  // namespace

TEST_F(TieTest, SideFromBeamsVoicesTheUserAndTheMiddleLine) {
  struct Case {
    int down, beamed, voices, voice, wish1, wish2, pitch1;
    int below;
    const char* what;
  } cases[] = {
      {0, 1, 0, 0, 0, 0, 67, 1, "beamed, stems up: below against the notes' wish"},
      {1, 1, 0, 0, 1, 1, 67, 0, "beamed, stems down: above against the notes' wish"},
      {0, 0, 0x3, 1, 0, 0, 67, 1, "voice 1 of two: below"},
      {1, 0, 0x3, 0, 1, 1, 67, 0, "voice 0 of two: above"},
      {0, 0, 0, 0, 1, 1, 67, 1, "the notes agree: their side"},
      {0, 0, 0, 0, 0, 1, 72, 0, "they disagree, the first above the middle line: above"},
      {0, 0, 0, 0, 1, 0, 71, 0, "they disagree, the first on the middle line: above"},
      {0, 0, 0, 0, 0, 1, 65, 1, "they disagree, the first below the middle line: below"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeasureData(1, 1)->SetVoices((BYTE)c.voices, 0);
    // A treble clef: its middle line is B4 (71).
    auto* clef = new ECClef((BYTE)0);
    MCTime zero = Start(1);
    clef->SetTime(&zero);
    clef->SetVoiceTrack(14, 1);
    cs->GetMeasure(1, 1)->AddChild(clef, 1);
    clef->GetData(2, 1);
    ECNote* a = AddNote(1, 1, 0, 4, c.down, c.voice, c.pitch1);
    ECNote* b = AddNote(1, 1, 1, 4, c.down, c.voice, c.pitch1);
    NoteData(a)->SetTieDirection(c.wish1);
    NoteData(b)->SetTieDirection(c.wish2);
    if (c.beamed) {
      auto* beam = new ECBeam;
      beam->SetTime(a->GetTime());
      cs->GetMeasure(1, 1)->AddChild(beam, 1);
      beam->AddChild(a, 1);
      beam->AddChild(b, 1);
    }
    ECTie* tie = Link<ECTie>({a, b});
    Layout();
    DCsvTie* data = TieData(tie);
    ASSERT_EQ(0, data->PositionDirty());
    EXPECT_EQ(c.below, data->GetTieDirection());
    // The frame: H high, above the start for a tie above, below it for one
    // below.
    CRect frame;
    data->GetFrame(0, &frame, 0, 0, 0);
    const int y0 = data->GetPosition(0, 1, 0, 0).y;
    EXPECT_EQ(H(), frame.top - frame.bottom);
    EXPECT_EQ(c.below ? y0 : y0 + H(), frame.top);
    // A user's side stays when the notes move.
    data->SetTieDirection(!c.below, 1);
    NoteData(b)->SetY(-8 * H() / 2, 0, 0);
    data->SetPositionDirty(1);
    Layout();
    EXPECT_EQ(!c.below, data->GetTieDirection());
    Clear();
  }
}

TEST_F(TieTest, HalvesAcrossABreakAtTheNotesHeightsAndOffsetsMoveOnlyTheirEnd) {
  const int dy = 3 * H() / 4;
  ECNote* a = AddNote(1, 2, 3, 2, 1);
  ECNote* b = AddNote(1, 3, 0, 6, 1);
  ECTie* tie = Link<ECTie>({a, b});
  Layout();
  DCsvTie* data = TieData(tie);
  ASSERT_EQ(0, data->PositionDirty());
  ASSERT_EQ(2, data->GetSplitSize());
  EXPECT_EQ(0, data->GetTieDirection());
  const CPoint pa = PageOf(a, 1, 2), pb = PageOf(b, 1, 3);
  // First half: from beside a to its system's end at a's height; second:
  // from the next system's start at b's height to beside b.
  EXPECT_EQ(CPoint(pa.x + W() / 2, pa.y + dy), data->GetPosition(0, 0, 0, 0));
  EXPECT_EQ(CPoint(ColumnX(2) + kColumnWidth, pa.y + dy), data->GetPosition(0, 0, 3, 0));
  EXPECT_EQ(CPoint(ColumnX(3), pb.y + dy), data->GetPosition(0, 0, 0, 1));
  EXPECT_EQ(CPoint(pb.x + W() / 2, pb.y + dy), data->GetPosition(0, 0, 3, 1));
  // The second note moved by an offset: only the half that touches it moves.
  NoteData(b)->SetOffset(120, -90, 0, 0, 0);
  data->SetPositionDirty(1);
  Layout();
  EXPECT_EQ(CPoint(pa.x + W() / 2, pa.y + dy), data->GetPosition(0, 0, 0, 0));
  EXPECT_EQ(CPoint(ColumnX(2) + kColumnWidth, pa.y + dy), data->GetPosition(0, 0, 3, 0));
  // The second half keeps level with its note.
  EXPECT_EQ(CPoint(ColumnX(3), pb.y + dy - 90), data->GetPosition(0, 0, 0, 1));
  EXPECT_EQ(CPoint(pb.x + 120 + W() / 2, pb.y + dy - 90), data->GetPosition(0, 0, 3, 1));
}

TEST_F(TieTest, ArcGrowsWithLengthUpToOneSpace) {
  const int h = H();
  struct Case {
    int spaces, height;
  } cases[] = {{2, h / 5}, {12, h}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spaces);
    ECNote* a = AddNote(1, 1, 0, 4, 1);
    ECNote* b = AddNote(1, 1, 0, 4, 1);
    NoteData(b)->SetX(kNoteX + c.spaces * h, 0, 0);
    ECTie* tie = Link<ECTie>({a, b});
    Layout();
    DCsvTie* data = TieData(tie);
    const CPoint p0 = data->GetPosition(0, 0, 0, 0), p1 = data->GetPosition(0, 0, 1, 0);
    ASSERT_EQ(c.spaces * h, data->GetPosition(0, 0, 3, 0).x - p0.x);
    EXPECT_EQ((int)(c.height * (1 + 0.2676999866962433) + 0.5), p1.y - p0.y);
    Clear();
  }
}
