// Regions, clipping and paths.
#include <gtest/gtest.h>

#include "canvas.h"

namespace region_test {

namespace {

// Checks region geometry, clipping and path conversion by comparing region queries with each other
// and with pixels read back from a Canvas. Regions are first tested alone, then selected into a DC
// to limit drawing, and finally built from recorded paths. Apart from two colours the tests share
// no state: each makes its own canvas and regions, and deletes the raw handles it created once no
// DC has them selected.
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kRed = RGB(255, 0, 0);

TEST(Regions, CombiningReportsTheKindOfResult) {
  CRgn a, b, d;
  a.CreateRectRgn(0, 0, 10, 10);
  b.CreateRectRgn(20, 20, 30, 30);
  // CombineRgn and CopyRgn write into a region that already exists, so the destination is first
  // created empty.
  d.CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(d.CombineRgn(&a, &b, RGN_AND), NULLREGION);
  EXPECT_EQ(d.CombineRgn(&a, &b, RGN_OR), COMPLEXREGION);
  // The squares are disjoint, so subtracting b leaves a whole: one rectangle, hence simple.
  EXPECT_EQ(d.CombineRgn(&a, &b, RGN_DIFF), SIMPLEREGION);
  EXPECT_EQ(d.CopyRgn(&b), SIMPLEREGION);
  RECT box;
  EXPECT_EQ(d.GetRgnBox(&box), SIMPLEREGION);
  EXPECT_EQ(CRect(box), CRect(20, 20, 30, 30));
  // Only a copy can do without a second source; an AND with none is an error, as is an unknown
  // mode.
  EXPECT_EQ(CombineRgn(d, a, nullptr, RGN_AND), ERROR);
  EXPECT_EQ(CombineRgn(d, a, b, 42), ERROR);
  // A one-pixel ring: the rectangle XOR the rectangle deflated by one.
  CRgn outer, inner, ring;
  outer.CreateRectRgn(10, 10, 20, 16);
  inner.CreateRectRgn(11, 11, 19, 15);
  ring.CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(ring.CombineRgn(&outer, &inner, RGN_XOR), COMPLEXREGION);
  EXPECT_TRUE(ring.PtInRegion(10, 10));
  EXPECT_TRUE(ring.PtInRegion(19, 15));
  EXPECT_FALSE(ring.PtInRegion(20, 15));  // right and bottom edges are outside
  EXPECT_FALSE(ring.PtInRegion(12, 12));
  // The first rectangle covers x 12..17 and y 12..13, wholly in the hole. The second starts in the
  // hole at x 18 but reaches the ring's right column at 19, and a partial overlap counts.
  RECT hit{12, 12, 18, 14}, edge{18, 12, 25, 13};
  EXPECT_FALSE(ring.RectInRegion(&hit));
  EXPECT_TRUE(ring.RectInRegion(&edge));
  EXPECT_EQ(ring.OffsetRgn(5, 0), COMPLEXREGION);
  EXPECT_TRUE(ring.PtInRegion(15, 10));
  EXPECT_FALSE(ring.PtInRegion(10, 10));
}

TEST(Regions, EllipsesAndPolygons) {
  HRGN e = CreateEllipticRgn(0, 0, 20, 10);
  EXPECT_TRUE(PtInRegion(e, 10, 5));
  EXPECT_FALSE(PtInRegion(e, 0, 0));
  // Inside the bounding box but outside the curve: from the centre (10,5), 0.9² + 0.8² = 1.45,
  // more than 1.
  EXPECT_FALSE(PtInRegion(e, 19, 9));
  RECT box;
  GetRgnBox(e, &box);
  EXPECT_EQ(CRect(box), CRect(0, 0, 20, 10));
  POINT tri[] = {{0, 0}, {20, 0}, {0, 20}};
  HRGN t = CreatePolygonRgn(tri, 3, ALTERNATE);
  EXPECT_TRUE(PtInRegion(t, 2, 2));
  EXPECT_FALSE(PtInRegion(t, 15, 15));
  // Two overlapping squares in one polygon list: the overlap is a hole when alternating.
  POINT two[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}, {15, 5}, {15, 15}, {5, 15}};
  INT counts[] = {4, 4};
  HRGN alt = CreatePolyPolygonRgn(two, counts, 2, ALTERNATE);
  HRGN wind = CreatePolyPolygonRgn(two, counts, 2, WINDING);
  // (7,7) lies in both squares. Two crossings are even, so alternating leaves it out; both squares
  // turn the same way, so the winding number is 2 and it stays in.
  EXPECT_FALSE(PtInRegion(alt, 7, 7));
  EXPECT_TRUE(PtInRegion(wind, 7, 7));
  for (HRGN r : {e, t, alt, wind}) DeleteObject(r);
}

TEST(Clipping, DrawingStaysInsideTheSelectedRegion) {
  Canvas cv(40, 40);
  HRGN clip = CreateEllipticRgn(5, 5, 35, 35);
  HRGN hole = CreateRectRgn(15, 15, 25, 25);
  CombineRgn(clip, clip, hole, RGN_DIFF);
  EXPECT_EQ(SelectClipRgn(cv.dc, clip), COMPLEXREGION);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT all{0, 0, 40, 40};
  FillRect(cv.dc, &all, red);
  HBITMAP src = CreateCompatibleBitmap(cv.dc, 40, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      // The region itself is the reference for every pixel, so filling and hit testing have to
      // agree along the curved edge too.
      bool in = PtInRegion(clip, x, y);
      ASSERT_EQ(cv.At(x, y), in ? kRed : kWhite) << x << "," << y;
    }
  RECT box;
  EXPECT_EQ(GetClipBox(cv.dc, &box), COMPLEXREGION);
  EXPECT_EQ(CRect(box), CRect(5, 5, 35, 35));
  // Clips are kept as copies: changing the region later changes nothing.
  SetRectRgn(clip, 0, 0, 40, 40);
  HRGN got = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(cv.dc, got), 1);
  // (20,20) is in the hole of the clip as selected, but inside the rectangle the region has since
  // become.
  EXPECT_FALSE(PtInRegion(got, 20, 20));
  // Removing the clip lets everything through; intersecting and excluding rectangles.
  SelectClipRgn(cv.dc, nullptr);
  EXPECT_EQ(GetClipRgn(cv.dc, got), 0);
  cv.Clear(kWhite);
  IntersectClipRect(cv.dc, 0, 0, 20, 40);
  ExcludeClipRect(cv.dc, 0, 0, 10, 10);
  FillRect(cv.dc, &all, red);
  // The clip keeps columns 0..19 of 40 rows, less the 10 by 10 corner: 800 - 100 = 700 pixels.
  EXPECT_EQ(cv.Count(kRed), 20 * 40 - 100);
  EXPECT_EQ(cv.At(5, 5), kWhite);
  EXPECT_TRUE(PtVisible(cv.dc, 15, 5));
  EXPECT_FALSE(PtVisible(cv.dc, 25, 5));
  // Block transfers and text obey the clip as well.
  cv.Clear(kWhite);
  PatBlt(cv.dc, 0, 0, 40, 40, BLACKNESS);
  EXPECT_EQ(cv.Count(RGB(0, 0, 0)), 20 * 40 - 100);
  for (HGDIOBJ o : {(HGDIOBJ)clip, (HGDIOBJ)hole, (HGDIOBJ)red, (HGDIOBJ)src, (HGDIOBJ)got}) DeleteObject(o);
}

TEST(Clipping, ClipRegionsAreInDeviceUnitsAndTheBoxInLogicalUnits) {
  Canvas cv(100, 100);
  SetMapMode(cv.dc, MM_TWIPS);
  // Twips count y upward, so moving the origin to device row 100 puts logical 0 at the bottom
  // edge.
  SetViewportOrgEx(cv.dc, 0, 100, nullptr);
  HRGN r = CreateRectRgn(0, 50, 48, 100);  // device units: the lower left quarter
  SelectClipRgn(cv.dc, r);
  RECT box;
  GetClipBox(cv.dc, &box);
  // 50 pixels above the origin at 15 twips a pixel.
  EXPECT_EQ(CRect(box), CRect(0, 0, 720, 750));
  DeleteObject(r);
}

TEST(Paths, ABezierCrescentIsFilledAndHitTestedThroughItsRegion) {
  Canvas cv(100, 60);
  HBRUSH red = CreateSolidBrush(kRed);
  SelectObject(cv.dc, red);
  SelectObject(cv.dc, GetStockObject(NULL_PEN));
  // Filling, stroking and converting each consume the path, so it is recorded anew before each
  // use. The second curve starts where the first ended, at (90,40).
  auto crescent = [&] {
    BeginPath(cv.dc);
    MoveToEx(cv.dc, 10, 40, nullptr);
    POINT upper[] = {{30, 5}, {70, 5}, {90, 40}};
    PolyBezierTo(cv.dc, upper, 3);
    POINT lower[] = {{70, 20}, {30, 20}, {10, 40}};
    PolyBezierTo(cv.dc, lower, 3);
    CloseFigure(cv.dc);
    EndPath(cv.dc);
  };
  crescent();
  EXPECT_TRUE(FillPath(cv.dc));
  EXPECT_FALSE(FillPath(cv.dc));  // the path is used up
  // At x 50 the upper curve is at y (40 + 15 + 15 + 40) / 8 = 13.75 and the lower at (40 + 60 + 60
  // + 40) / 8 = 25, so 20 is between them while 35 and 5 are not.
  EXPECT_EQ(cv.At(50, 20), kRed);
  EXPECT_EQ(cv.At(50, 35), kWhite);
  EXPECT_EQ(cv.At(50, 5), kWhite);
  crescent();
  CRgn hit;
  ASSERT_TRUE(hit.CreateFromPath(CDC::FromHandle(cv.dc)));
  EXPECT_TRUE(hit.PtInRegion(50, 20));
  EXPECT_FALSE(hit.PtInRegion(50, 35));
  RECT near{45, 30, 55, 34}, on{45, 15, 55, 18};
  EXPECT_FALSE(hit.RectInRegion(&near));
  EXPECT_TRUE(hit.RectInRegion(&on));
  // Stroking draws the outline only.
  cv.Clear(kWhite);
  SelectObject(cv.dc, GetStockObject(BLACK_PEN));
  crescent();
  EXPECT_TRUE(StrokePath(cv.dc));
  // The red brush is still selected here, so any red pixel would mean that stroking also filled.
  EXPECT_EQ(cv.Count(kRed), 0);
  EXPECT_NE(cv.At(10, 40), kWhite);
  // The red brush has to leave the DC before it can be deleted.
  SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
  PfDeleteTempGdiMaps();
}

}  // namespace

namespace {

TEST(Paths, AlternatingFiguresLeaveHolesInTheirRegion) {
  Canvas cv(40, 40);
  BeginPath(cv.dc);
  // Between BeginPath and EndPath the rectangles are recorded as figures instead of being drawn.
  Rectangle(cv.dc, 0, 0, 30, 30);
  Rectangle(cv.dc, 10, 10, 20, 20);
  EndPath(cv.dc);
  HRGN r = PathToRegion(cv.dc);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(PtInRegion(r, 5, 5));
  EXPECT_FALSE(PtInRegion(r, 15, 15));
  DeleteObject(r);
  EXPECT_EQ(PathToRegion(cv.dc), nullptr);  // no path left
  // Drawing through the painter of the layer leaves no brush behind for outlines.
  QPainter* p = PfDCPainter(cv.dc);
  ASSERT_NE(p, nullptr);
  p->setBrush(Qt::red);
  SelectObject(cv.dc, GetStockObject(NULL_BRUSH));
  Rectangle(cv.dc, 0, 0, 40, 40);
  // The centre is far from the outline, so only a fill with the painter's leftover red brush could
  // colour it.
  EXPECT_EQ(cv.At(20, 20), RGB(255, 255, 255));
  // Also when the DC's brush stays the one it had before.
  p = PfDCPainter(cv.dc);
  ASSERT_NE(p, nullptr);
  p->setBrush(Qt::red);
  // No SelectObject comes between this time, so the null brush has to take effect without a change
  // of brush to trigger it.
  Rectangle(cv.dc, 0, 0, 40, 40);
  EXPECT_EQ(cv.At(20, 20), RGB(255, 255, 255));
}

}  // namespace

}  // namespace region_test
