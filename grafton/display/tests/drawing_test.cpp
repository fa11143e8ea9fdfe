// Lines and curves by their pixels on images.
#include <gtest/gtest.h>

#include <set>

#include "display_support.h"
#include "grafton/DrawLine.h"
#include "interface/controls/MCGdiObj.h"

namespace {

// The columns (or rows) of the image that hold ink on a row (or column).
std::set<int> InkedColumns(const QImage& img, int y) {
  std::set<int> xs;
  for (int x = 0; x < img.width(); ++x)
    if (Inked(img, x, y)) xs.insert(x);
  return xs;
}
std::set<int> InkedRows(const QImage& img, int x) {
  std::set<int> ys;
  for (int y = 0; y < img.height(); ++y)
    if (Inked(img, x, y)) ys.insert(y);
  return ys;
}
std::set<int> Range(int first, int last) {
  std::set<int> r;
  for (int i = first; i <= last; ++i) r.insert(i);
  return r;
}

}  // namespace

TEST(DrawLine, BandsOnAOneToOneImage) {
  struct Case {
    CPoint from, to;
    int width, alignment;
    bool vertical;
    int first, last;  // inked columns (vertical) or rows (horizontal)
  };
  // Device y grows downward here: a horizontal band runs from y "down" to
  // y - width in logical terms, which is upward on the image.
  const Case cases[] = {
      {{100, 20}, {100, 80}, 4, 0, true, 98, 101},   // centred: 98..102
      {{100, 20}, {100, 80}, 4, 2, true, 96, 99},    // to the left: 96..100
      {{100, 20}, {100, 80}, 4, 1, true, 100, 103},  // to the right
      {{100, 20}, {100, 80}, 5, 0, true, 98, 102},   // 5 / 2 = 2
      {{20, 50}, {180, 50}, 4, 1, false, 46, 49},    // 50 down to 46
      {{20, 50}, {180, 50}, 4, 0, false, 48, 51},    // raised by 2
      {{20, 50}, {180, 50}, 4, 2, false, 50, 53},    // raised by 4
  };
  for (const Case& c : cases) {
    PixelSurface s(200, 120);
    DrawLine().Draw(&s.dc, c.from, c.to, c.width, RGB(0, 0, 0), c.alignment, 0);
    const QImage& img = s.Image();
    if (c.vertical) {
      EXPECT_EQ(Range(c.first, c.last), InkedColumns(img, 50)) << c.width << " " << c.alignment;
    } else {
      EXPECT_EQ(Range(c.first, c.last), InkedRows(img, 100)) << c.width << " " << c.alignment;
    }
  }
  // Width 1 and 0 (one unit): a pen line of one pixel.
  for (int width : {0, 1}) {
    PixelSurface s(200, 120);
    DrawLine().Draw(&s.dc, CPoint(100, 20), CPoint(100, 80), width, RGB(0, 0, 0), 0, 0);
    EXPECT_EQ(Range(100, 100), InkedColumns(s.Image(), 50)) << width;
  }
}

// Twips on a 96 dpi screen: 15 twips are a pixel at 100 %. A line thinner
// than a device unit stays one pixel wide at any zoom.
TEST(DrawLine, ThinLinesAreOnePixelAtEveryZoom) {
  struct Case {
    int zoom, width, pixels;
  };
  const Case cases[] = {
      {50, 20, 1},   // 20 x 48 / 1440 = 0 units: the pen
      {50, 60, 2},   // 2 units: a band of 2 pixels
      {400, 3, 1},   // 3 x 384 / 1440 = 0
      {400, 30, 8},  // 8 units
      {100, 15, 1},  // exactly one unit: the pen
  };
  for (const Case& c : cases) {
    TwipsSurface s(200, 200, 96, c.zoom);
    POINT device[1] = {{100, 0}};
    s.dc.DPtoLP(device, 1);
    DrawLine().Draw(&s.dc, CPoint(device[0].x, -300), CPoint(device[0].x, -1200), c.width, RGB(0, 0, 0), 0, 0);
    POINT row[1] = {{0, -700}};
    s.dc.LPtoDP(row, 1);
    const std::set<int> columns = InkedColumns(s.Image(), row[0].y);
    EXPECT_EQ((size_t)c.pixels, columns.size()) << c.zoom << "% width " << c.width;
  }
}

TEST(DrawLine, Polylines) {
  const POINT zigzag[] = {{10, 10}, {60, 60}, {110, 10}};
  PixelSurface thin(120, 80), thick(120, 80);
  DrawLine().Draw(&thin.dc, zigzag, 3, 1, 0, RGB(0, 0, 0));
  DrawLine().Draw(&thick.dc, zigzag, 3, 6, 0, RGB(0, 0, 0));
  EXPECT_TRUE(Inked(thin.Image(), 35, 35));
  EXPECT_LE(InkedColumns(thin.Image(), 35).size(), 2u);
  EXPECT_GE(InkedColumns(thick.Image(), 35).size(), 6u);
  EXPECT_FALSE(Inked(thick.Image(), 5, 10)) << "flat ends: nothing before the first point";
}

// A line leaves the context as it found it, but for the current position:
// at the outline's first corner for a band, at the end for a pen line.
TEST(DrawLine, LeavesThePenTheBrushAndThePositionAsBefore) {
  struct Case {
    const char* what;
    CPoint from, to;
    int width, alignment;
    CPoint last;  // before snapping
  };
  const Case cases[] = {
      {"upright, centred", {1507, -300}, {1507, -1200}, 60, 0, {1507 - 30 + 60, -300}},
      {"upright, to the left", {1507, -300}, {1507, -1200}, 60, 2, {1507 - 60, -300}},
      {"across, raised", {300, -604}, {2400, -604}, 60, 2, {300, -604 + 60}},
      {"slanted", {300, -604}, {2400, -905}, 60, 0, {300, -604 + 30}},
      {"thinner than a pixel", {300, -604}, {2400, -905}, 0, 0, {2400, -905}},
  };
  for (int held : {0, 1}) {
    for (const Case& c : cases) {
      TwipsSurface s(200, 120, 96, 100);
      const HGDIOBJ pen = s.dc.GetCurrentPen()->m_hObject, brush = s.dc.GetCurrentBrush()->m_hObject;
      MCGdiObj& gdi = MCGdiObj::GetGdiObj();
      if (held) gdi.SetOptimize(&s.dc, 1);
      DrawLine().Draw(&s.dc, c.from, c.to, c.width, RGB(0, 0, 0), c.alignment, 0);
      if (held) gdi.SetOptimize(&s.dc, 0);
      POINT last = c.last;
      s.dc.LPtoDP(&last, 1);
      s.dc.DPtoLP(&last, 1);
      EXPECT_EQ(CPoint(last), s.dc.GetCurrentPosition()) << c.what << " held " << held;
      EXPECT_EQ(pen, s.dc.GetCurrentPen()->m_hObject) << c.what << " held " << held;
      EXPECT_EQ(brush, s.dc.GetCurrentBrush()->m_hObject) << c.what << " held " << held;
      EXPECT_GT(InkIn(s.Image(), s.image.rect()), 0) << c.what;
    }
  }
}

// Lines across drawn together: the pixels, the pen, the brush and the
// position each line drawn alone in turn leaves, bands and pen lines alike.
TEST(DrawLine, LinesAcrossDrawAsEachAlone) {
  const int ys[] = {-300, -421, -542, -663, -784};
  for (int held : {0, 1}) {
    for (int width : {0, 15, 60}) {
      TwipsSurface alone(200, 120, 96, 100), together(200, 120, 96, 100);
      const HGDIOBJ pen = together.dc.GetCurrentPen()->m_hObject;
      const HGDIOBJ brush = together.dc.GetCurrentBrush()->m_hObject;
      MCGdiObj& gdi = MCGdiObj::GetGdiObj();
      if (held) gdi.SetOptimize(&alone.dc, 1);
      for (int y : ys) DrawLine().Draw(&alone.dc, CPoint(301, y), CPoint(2407, y), width, RGB(0, 0, 0), 0, 0);
      if (held) gdi.SetOptimize(&alone.dc, 0);
      if (held) gdi.SetOptimize(&together.dc, 1);
      DrawLine().DrawAcross(&together.dc, 301, 2407, ys, 5, width, RGB(0, 0, 0), 0);
      if (held) gdi.SetOptimize(&together.dc, 0);
      EXPECT_TRUE(alone.Image() == together.Image()) << "width " << width << " held " << held;
      EXPECT_GT(InkIn(together.Image(), together.image.rect()), 0) << "width " << width;
      EXPECT_EQ(alone.dc.GetCurrentPosition(), together.dc.GetCurrentPosition()) << "width " << width;
      EXPECT_EQ(pen, together.dc.GetCurrentPen()->m_hObject) << "width " << width << " held " << held;
      EXPECT_EQ(brush, together.dc.GetCurrentBrush()->m_hObject) << "width " << width << " held " << held;
    }
  }
  // None: nothing drawn, the position left.
  TwipsSurface s(200, 120, 96, 100);
  s.dc.MoveTo(CPoint(40, -40));
  DrawLine().DrawAcross(&s.dc, 301, 2407, ys, 0, 60, RGB(0, 0, 0), 0);
  EXPECT_EQ(0, InkIn(s.Image(), s.image.rect()));
  EXPECT_EQ(CPoint(40, -40), s.dc.GetCurrentPosition());
}

TEST(MCCurve, SimpleArcs) {
  Buffer<CPoint, 4> c;
  MCCurve curve;
  curve.CalculateSimpleBezierCurve(CPoint(0, 0), CPoint(1000, 0), 100, c);
  // h = 100 x 1.2677 = 127 (rounded), f = 500 x 0.2677 = 134.
  EXPECT_EQ(CPoint(0, 0), c[0]);
  EXPECT_EQ(CPoint(134, 127), c[1]);
  EXPECT_EQ(CPoint(866, 127), c[2]);
  EXPECT_EQ(CPoint(1000, 0), c[3]);
  curve.CalculateSimpleBezierCurve(CPoint(100, 100), CPoint(500, 400), -80, c);
  EXPECT_EQ(CPoint(100, 100), c[0]);
  EXPECT_EQ(CPoint(500, 400), c[3]);
  // Bulging below the line from start to end.
  EXPECT_LT(c[1].y, 100 + (c[1].x - 100) * 3 / 4);
  EXPECT_LT(c[2].y, 100 + (c[2].x - 100) * 3 / 4);
}

TEST(MCCurve, DrawingFillsTheCrescentAndMovesThePoints) {
  Buffer<CPoint, 4> c;
  MCCurve curve;
  curve.CalculateSimpleBezierCurve(CPoint(0, 0), CPoint(160, 0), 40, c);
  PixelSurface s(200, 120);
  const CPoint origin(20, 30);
  curve.DrawBezierCurve(&s.dc, origin, c, 8, RGB(0, 0, 0), 0);
  EXPECT_EQ(CPoint(20, 30), c[0]) << "the caller's points are moved";
  EXPECT_EQ(CPoint(180, 30), c[3]);
  const QImage& img = s.Image();
  img.save(QString::fromStdString(ArtifactPath("display-curve.png")));
  // Device y grows downward, so the arc bulges down: its middle is around
  // y 30 + 0.75 x 51 = 68 and the crescent is about 6 pixels thick there.
  const std::set<int> middle = InkedRows(img, 100);
  ASSERT_FALSE(middle.empty());
  EXPECT_GE(*middle.begin(), 60);
  EXPECT_LE(*middle.rbegin(), 78);
  EXPECT_GE(middle.size(), 4u);
  EXPECT_LE(middle.size(), 10u);
  EXPECT_TRUE(InkedRows(img, 30).size() <= 4u) << "the ends are thin";
  EXPECT_FALSE(Inked(img, 100, 40)) << "nothing inside the arc";

  PixelSurface dotted(200, 120);
  curve.CalculateSimpleBezierCurve(CPoint(0, 0), CPoint(160, 0), 40, c);
  curve.DrawBezierCurve(&dotted.dc, origin, c, 8, RGB(0, 0, 0), 1);
  EXPECT_EQ(CPoint(180, 30), c[3]);
  EXPECT_LE(InkedRows(dotted.Image(), 100).size(), 2u) << "a dotted arc is one unit wide";
}

TEST_F(ProfileTest, CurveHitTests) {
  // Half a notehead (120 twips before the font is measured): 60 each side.
  MCMusicFont* f = MCMusicFont::GetMusicFont();
  ASSERT_EQ(120, f->GetNoteheadHeight(3));
  MCCurve curve;
  PixelSurface s(10, 10);
  struct Case {
    CPoint point;
    int hit;
  };
  // An arc from (0, 0) to (1000, 0) with its middle at about y 95; widened,
  // its control points at 67 and 188, the region's middle runs from y 50 to 141.
  const Case cases[] = {{{500, 95}, 1},  {{500, 138}, 1}, {{500, 55}, 1}, {{500, 40}, 0}, {{500, 200}, 0},
                        {{500, -40}, 0}, {{-100, 0}, 0},  {{1100, 0}, 0}, {{100, 30}, 1}};
  for (const Case& c : cases) {
    Buffer<CPoint, 4> arc;
    curve.CalculateSimpleBezierCurve(CPoint(0, 0), CPoint(1000, 0), 100, arc);
    EXPECT_EQ(c.hit, curve.HitTestCurve(&s.dc, arc, c.point)) << c.point.x << "," << c.point.y;
  }
  Buffer<CPoint, 4> arc;
  curve.CalculateSimpleBezierCurve(CPoint(0, 0), CPoint(1000, 0), 100, arc);
  CRect near(480, 150, 520, 130), away(480, 400, 520, 300);
  near.NormalizeRect();
  away.NormalizeRect();
  EXPECT_EQ(1, curve.HitTestCurve(&s.dc, arc, &near));
  curve.CalculateSimpleBezierCurve(CPoint(0, 0), CPoint(1000, 0), 100, arc);
  EXPECT_EQ(0, curve.HitTestCurve(&s.dc, arc, &away));
  // The mapping of the context is left as it was.
  s.dc.SetMapMode(MM_TWIPS);
  curve.CalculateSimpleBezierCurve(CPoint(0, 0), CPoint(1000, 0), 100, arc);
  EXPECT_EQ(1, curve.HitTestCurve(&s.dc, arc, CPoint(500, 95)));
  EXPECT_EQ(MM_TWIPS, s.dc.GetMapMode());
}
