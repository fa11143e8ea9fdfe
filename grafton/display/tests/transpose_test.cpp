// Octave marks: the glyph alone without a duration, segments over two
// breaks with the line after the glyph on the first and the hook on the
// last, the side of type 1 by the notes, the score's end and unknown types.
#include <gtest/gtest.h>

#include "grafton/DCsvTranspose.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "spanner_support.h"

namespace {

// Lays out octave marks on the first staff and checks them in two ways: by the coordinates of
// their segments, and by counting ink in narrow boxes where a sign, line or hook must or must not
// be. AddMark inserts a mark and runs the layout at once, so notes and moved measures that
// influence it have to be in place before the call. Only the mark is drawn on the surfaces, never
// the staff, so a box without ink proves that the mark left it empty.
class TransposeTest : public SpannerTest {
 protected:
  // The length is in quarters, and 0 makes a mark without duration. The score holds the mark; the
  // caller gets its display data, already laid out.
  DCsvTranspose* AddMark(BYTE type, MCTime at, int quarters) {
    MCTime duration;
    duration.SetTicks(quarters * MCTime::GlobalPPQ, MCTime::GlobalPPQ);
    auto* mark = new ECTranspose(type, duration);
    mark->SetTime(&at);
    Staff(1)->AddChild(mark, 1);
    auto* data = dynamic_cast<DCsvTranspose*>(mark->GetData(2, 1));
    Layout();
    return data;
  }
  int InkAround(TwipsSurface& s, CRect r) { return InkIn(s.Image(), s.ToDevice(r)); }
};

}  // namespace

TEST_F(TransposeTest, WithoutADurationOnlyTheGlyph) {
  DCsvTranspose* mark = AddMark(0, At(1, 1), 0);
  ASSERT_EQ(0, mark->PositionDirty());
  TwipsSurface s(900, 700, 96);
  EXPECT_EQ(1, mark->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
  const CPoint at = mark->GetPosition(0, 1, 0, 0);
  EXPECT_EQ(CPoint(ColumnX(1) + kQuarter, StaffTop(1, 1)), at);
  const int w = MCMusicFont::GetMusicFont()->GetMusicMetrics(195, 0).GetWidth();
  EXPECT_GT(InkAround(s, CRect(at.x, at.y + 3 * H(), at.x + w, at.y - H())), 0);
  // The box starts 20 units past the sign's width, so the sign's own ink cannot count as a line.
  EXPECT_EQ(0, InkAround(s, CRect(at.x + w + 20, at.y + 4 * H(), at.x + 3000, at.y - 4 * H())));
}

TEST_F(TransposeTest, SegmentsOverTwoBreaksLineAfterTheGlyphAndHookAtTheEnd) {
  // Measure 4 moves under measure 3 to a system of its own, which adds a second break. The 10
  // quarters from quarter 1 of measure 2 then split as 3 + 4 + 3, one segment for each system.
  MoveMeasure(4, ColumnX(3), -11000);
  DCsvTranspose* mark = AddMark(0, At(2, 1), 10);
  ASSERT_EQ(0, mark->PositionDirty());
  ASSERT_EQ(3, mark->GetSplitSize());
  EXPECT_EQ(1, mark->GetSplit());
  TwipsSurface s(1000, 1100, 96);
  EXPECT_EQ(1, mark->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
  const int s2 = 2 * H(), w = MCMusicFont::GetMusicFont()->GetMusicMetrics(195, 0).GetWidth();
  // The third argument picks the start (0) or end (1) of a segment, the fourth the segment.
  const CPoint a0 = mark->GetPosition(0, 1, 0, 0), b0 = mark->GetPosition(0, 1, 1, 0);
  const CPoint a1 = mark->GetPosition(0, 1, 0, 1), b1 = mark->GetPosition(0, 1, 1, 1);
  const CPoint a2 = mark->GetPosition(0, 1, 0, 2), b2 = mark->GetPosition(0, 1, 1, 2);
  EXPECT_EQ(ColumnX(3), a1.x);
  EXPECT_EQ(ColumnX(3) + kColumnWidth, b1.x);
  EXPECT_EQ(ColumnX(3), a2.x);
  // The dotted lines 2 spaces up: after the glyph on the first segment, from
  // the system's start on the others.
  auto line = [&](int x0, int x1, int y) { return InkAround(s, CRect(x0, y + 20, x1, y - 20)); };
  // The box keeps 60 units clear of the sign and of the segment's end, so only the line can give
  // ink.
  EXPECT_GT(line(a0.x + w + 60, b0.x - 60, a0.y + s2), 0);
  EXPECT_GT(line(a1.x, a1.x + 200, a1.y + s2), 0);
  EXPECT_GT(line(a2.x, a2.x + 200, a2.y + s2), 0);
  // The hook down from the last end only.
  auto hook = [&](CPoint e) { return InkAround(s, CRect(e.x - 20, e.y + s2 - 60, e.x + 20, e.y + 60)); };
  EXPECT_GT(hook(b2), 0);
  EXPECT_EQ(0, hook(b0));
  EXPECT_EQ(0, hook(b1));
}

TEST_F(TransposeTest, BelowAtTheLowestStemEndOrNote) {
  struct Case {
    int down;
    const char* what;
  } cases[] = {{1, "stems down: the lowest stem end"}, {0, "stems up: the lowest note"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AddNote(1, 1, 0, 6, c.down);
    // Larger steps lie lower. The lowest note is in the middle, so taking the first or last note
    // under the mark would give a wrong height.
    ECNote* low = AddNote(1, 1, 1, 11, c.down);
    AddNote(1, 1, 2, 2, c.down);
    DCsvTranspose* mark = AddMark(1, At(1, 0), 4);
    ASSERT_EQ(0, mark->PositionDirty());
    const int expected = c.down ? NoteData(low)->GetStemPosition(0).y : NoteData(low)->GetY(0, 1, 0, 0);
    EXPECT_EQ(StaffTop(1, 1) + expected, mark->GetPosition(0, 0, 0, 0).y);
    // Notes and mark both go, so that the next stem direction starts from an empty measure.
    cs->GetMeasure(1, 1)->RemoveChildren(1);
    Staff(1)->RemoveChild(mark->GetOwner(), 1);
  }
}

TEST_F(TransposeTest, AtTheScoresEndAndAnUnknownType) {
  DCsvTranspose* late = AddMark(2, cs->GetMaxMeasureEndTime(), 0);
  // The end time lies past the last quarter of measure 4, so x is expected from that measure's
  // ruler at tick 1024, four quarters of 256.
  auto* column = dynamic_cast<DCsvConductorMeasure*>(cs->GetMeasure(0, 4)->GetData(2, 0));
  EXPECT_EQ(CPoint(ColumnX(4) + column->GetRuler()->GetXPositionForTick2(1024, 0x4000, 0x4000), StaffTop(4, 1)),
            late->GetPosition(0, 0, 0, 0));
  // A type without a glyph gives character 0 and keeps its frame dirty. Draw still returns 1 but
  // leaves the whole surface blank.
  DCsvTranspose* odd = AddMark(7, At(1, 0), 4);
  EXPECT_EQ(0u, odd->GetFontFromType());
  EXPECT_EQ(1, odd->FrameDirty());
  TwipsSurface s(900, 700, 96);
  EXPECT_EQ(1, odd->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
  EXPECT_EQ(0, InkIn(s.Image(), QRect(0, 0, 900, 700)));
}
