// Glissandi: the wave's glyph count and escapement, pieces over a break on
// one straight line, the notes' offsets, the frame, the straight style and
// hits on the line.
#include <gtest/gtest.h>

#include "grafton/DCsvGlissando.h"
#include "spanner_support.h"

namespace {

class GlissandoTest : public SpannerTest {
 protected:
  DCsvGlissando* GlissandoData(ECGlissando* g) { return dynamic_cast<DCsvGlissando*>(g->GetData(2, 1)); }
};

struct OpenGlissando : DCsvGlissando {
  using DCsvSplit::SetEndPoints;
};

// The rightmost inked column of an image, -1 when blank.
int RightmostInk(const QImage& image) {
  for (int x = image.width() - 1; x >= 0; --x)
    for (int y = 0; y < image.height(); ++y)
      if (qGray(image.pixel(x, y)) < 128) return x;
  return -1;
}

}  // namespace

TEST_F(GlissandoTest, EscapementsInTenthsOfADegree) {
  struct Case {
    int dx, dy, escapement;
    const char* what;
  } cases[] = {
      {1000, 1000, -450, "rising 45"}, {1000, -577, 300, "falling 30"}, {1000, 0, 0, "level"},
      {0, 800, -900, "straight up"},   {0, -800, 900, "straight down"}, {-1000, -1000, -450, "leftward"},
  };
  for (const Case& c : cases) {
    OpenGlissando g;
    g.SetEndPoints(CPoint(500, -500), CPoint(500 + c.dx, -500 + c.dy));
    EXPECT_EQ(c.escapement, g.CalculateAngle(0, 0)) << c.what;
  }
}

TEST_F(GlissandoTest, AWaveTenGlyphsAndAFractionLongDrawsTenGlyphs) {
  TwipsSurface s(900, 200, 96);
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const int w = font->GetMusicMetrics('~', 0).GetWidth();
  ASSERT_GT(w, 60);
  OpenGlissando g;
  g.SetPositionDirty(0);
  g.SetEndPoints(CPoint(300, -1500), CPoint(300 + 10 * w + w * 3 / 4, -1500));
  EXPECT_EQ(128, g.Draw(&s.dc, CPoint(0, 0), 0, nullptr));
  // Ten glyphs end near 10 w; an eleventh would reach past 10.75 w.
  const QRect tenth = s.ToDevice(CRect(300, 0, 300 + 10 * w, -10));
  const int right = RightmostInk(s.Image());
  ASSERT_GE(right, 0);
  EXPECT_LE(right, tenth.right() + 2);
  EXPECT_GE(right, tenth.right() - w / 15 - 3);
}

TEST_F(GlissandoTest, PiecesOverABreakLieOnOneLineAndAnOffsetMovesOnlyTheLastEnd) {
  ECNote* a = AddNote(1, 2, 2, 8, 1);
  ECNote* b = AddNote(1, 3, 1, 0, 1);
  ECGlissando* gliss = Link<ECGlissando>({a, b});
  Layout();
  DCsvGlissando* data = GlissandoData(gliss);
  ASSERT_EQ(0, data->PositionDirty());
  ASSERT_EQ(2, data->GetSplitSize());
  const CPoint pa = NoteData(a)->GetPosition(0, 0, 0, 0), pb = NoteData(b)->GetPosition(0, 0, 0, 0);
  // The line through both notes as if measure 3 followed measure 2.
  const double slope = (double)(pb.y - pa.y) / (double)(kColumnWidth + pb.x - pa.x);
  const CPoint s0 = data->GetPosition(0, 0, 0, 0), e0 = data->GetPosition(0, 0, 1, 0);
  const CPoint s1 = data->GetPosition(0, 0, 0, 1), e1 = data->GetPosition(0, 0, 1, 1);
  EXPECT_EQ(PageOf(a, 1, 2) + CPoint(H() / 2 + W(), 0), s0);
  EXPECT_EQ(PageOf(b, 1, 3) + CPoint(-H() / 4, 0), e1);
  EXPECT_EQ(ColumnX(2) + kColumnWidth, e0.x);
  EXPECT_EQ(ColumnX(3), s1.x);
  // The break's heights from the slope: the first piece's end rises from
  // a's notehead, the second's start falls back from b's.
  const CPoint A = PageOf(a, 1, 2), B = PageOf(b, 1, 3);
  EXPECT_NEAR(A.y + slope * (e0.x - A.x), e0.y, 1.0);
  EXPECT_NEAR(B.y - slope * (B.x - s1.x), s1.y, 1.0);
  // An offset on the second note: the last end alone follows.
  NoteData(b)->SetOffset(80, 200, 0, 0, 0);
  data->SetPositionDirty(1);
  Layout();
  EXPECT_EQ(s0, data->GetPosition(0, 0, 0, 0));
  EXPECT_EQ(e0, data->GetPosition(0, 0, 1, 0));
  EXPECT_EQ(s1, data->GetPosition(0, 0, 0, 1));
  EXPECT_EQ(e1 + CPoint(80, 200), data->GetPosition(0, 0, 1, 1));
}

TEST_F(GlissandoTest, LevelFrameStraightStyleAndHits) {
  ECNote* a = AddNote(1, 1, 0, 4, 1);
  ECNote* b = AddNote(1, 1, 3, 4, 1);
  ECGlissando* gliss = Link<ECGlissando>({a, b});
  Layout();
  DCsvGlissando* data = GlissandoData(gliss);
  ASSERT_EQ(1, data->GetSplitSize());
  const CPoint s = data->GetPosition(0, 1, 0, 0), e = data->GetPosition(0, 1, 1, 0);
  ASSERT_EQ(s.y, e.y);
  CRect frame;
  data->GetFrame(0, &frame, 1, 0, 0);
  EXPECT_EQ(CRect(s.x, s.y, e.x, s.y - H()), frame) << "H high, hanging below its start";
  // Straight: a line of barline width from start to end.
  data->SetGlissandoType(1);
  TwipsSurface surface(900, 700, 96);
  EXPECT_EQ(128, data->Draw(&surface.dc, CPoint(0, 0), 0, nullptr));
  const QImage& image = surface.Image();
  EXPECT_GT(InkIn(image, surface.ToDevice(CRect((s.x + e.x) / 2 - 30, s.y + 30, (s.x + e.x) / 2 + 30, s.y - 30))), 0);
  EXPECT_EQ(0, InkIn(image, surface.ToDevice(CRect(s.x, s.y - 3 * H() / 4, e.x, s.y - H()))));
  // Hits: on the line; inside the frame but more than H/2 from it.
  EXPECT_EQ(1, data->HitTest(&surface.dc, 0, CPoint((s.x + e.x) / 2, s.y - H() / 4), CPoint(0, 0), 0));
  EXPECT_EQ(2, data->HitTest(&surface.dc, 0, CPoint((s.x + e.x) / 2, s.y - H() + 2), CPoint(0, 0), 0));
}

TEST_F(GlissandoTest, TheWaveFollowsItsLineOnAPageWhoseYGrowsUpward) {
  const int h = H();
  for (int rise : {1, -1}) {
    SCOPED_TRACE(rise > 0 ? "rising" : "falling");
    TwipsSurface s(900, 900, 96);
    OpenGlissando g;
    g.SetPositionDirty(0);
    const CPoint start(600, -6000), end(4600, -6000 + rise * 4000);
    g.SetEndPoints(start, end);
    EXPECT_EQ(-450 * rise, g.CalculateAngle(0, 0));
    g.Draw(&s.dc, CPoint(0, 0), 0, nullptr);
    const CPoint mirrored(end.x, 2 * start.y - end.y);
    const CPoint middle((start.x + end.x) / 2, (start.y + end.y) / 2);
    const CPoint away((start.x + end.x) / 2, (start.y + mirrored.y) / 2 - (middle.y - start.y));
    EXPECT_GT(
        InkIn(s.Image(), s.ToDevice(CRect(middle.x - 2 * h, middle.y + 2 * h, middle.x + 2 * h, middle.y - 2 * h))), 0);
    EXPECT_EQ(0, InkIn(s.Image(), s.ToDevice(CRect(away.x - 2 * h, away.y + 2 * h, away.x + 2 * h, away.y - 2 * h))));
  }
}
