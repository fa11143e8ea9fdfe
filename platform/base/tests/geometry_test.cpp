/*
 * Checks point, size and rectangle arithmetic and MulDiv against values worked out by hand.
 * Rectangles own their left and top edges but not the right and bottom ones, and the overlap
 * checks rest on the same rule. The tests share no state, though later lines often build on a
 * rectangle left by earlier ones.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/geometry.h"

TEST(Geometry, PtInRectExcludesRightAndBottomEdges) {
  CRect r(10, 20, 30, 40);
  struct Case {
    int x, y;
    bool inside;
  } cases[] = {{10, 20, true}, {29, 39, true}, {30, 25, false}, {15, 40, false}, {9, 25, false}, {15, 19, false}};
  for (const Case& c : cases) EXPECT_EQ(r.PtInRect(CPoint(c.x, c.y)) != 0, c.inside) << c.x << "," << c.y;
}

TEST(Geometry, NormaliseEmptyIntersectUnion) {
  // Left 30 is beyond right 10, so the rectangle counts as empty until NormalizeRect swaps both
  // pairs.
  CRect r(30, 40, 10, 20);
  EXPECT_TRUE(r.IsRectEmpty());
  r.NormalizeRect();
  EXPECT_EQ(r, CRect(10, 20, 30, 40));
  EXPECT_EQ(r.Width(), 20);
  EXPECT_EQ(r.Size(), CSize(20, 20));

  CRect out;
  EXPECT_TRUE(out.IntersectRect(CRect(0, 0, 10, 10), CRect(5, 5, 20, 20)));
  EXPECT_EQ(out, CRect(5, 5, 10, 10));
  // A non-null start value proves that the failed intersection clears the result.
  out = CRect(1, 1, 2, 2);
  EXPECT_FALSE(out.IntersectRect(CRect(0, 0, 10, 10), CRect(10, 0, 20, 10)));  // touching edges do not overlap
  EXPECT_TRUE(out.IsRectNull());

  EXPECT_TRUE(out.UnionRect(CRect(0, 0, 0, 0), CRect(5, 5, 6, 6)));  // an empty one is ignored
  EXPECT_EQ(out, CRect(5, 5, 6, 6));
  EXPECT_EQ(CRect(0, 0, 1, 1) | CRect(4, 4, 5, 5), CRect(0, 0, 5, 5));

  // The cut spans the full width, so one rectangle remains: rows 4 to 10.
  EXPECT_TRUE(out.SubtractRect(CRect(0, 0, 10, 10), CRect(0, 0, 10, 4)));
  EXPECT_EQ(out, CRect(0, 4, 10, 10));
  EXPECT_TRUE(out.SubtractRect(CRect(0, 0, 10, 10), CRect(2, 2, 4, 4)));  // a hole takes nothing away
  EXPECT_EQ(out, CRect(0, 0, 10, 10));
}

TEST(Geometry, OffsetInflateAndPoints) {
  CRect r(0, 0, 10, 10);
  r.OffsetRect(5, -5);
  EXPECT_EQ(r, CRect(5, -5, 15, 5));
  r.InflateRect(1, 2);
  EXPECT_EQ(r, CRect(4, -7, 16, 7));
  r.DeflateRect(1, 2);
  EXPECT_EQ(r.TopLeft(), CPoint(5, -5));
  // TopLeft gives access to the corner itself; right and bottom stay, so the size changes from 10
  // by 10 to 15 by 5.
  r.TopLeft() = CPoint(0, 0);
  EXPECT_EQ(r, CRect(0, 0, 15, 5));
  EXPECT_EQ(CPoint(3, 4) - CPoint(1, 1), CSize(2, 3));
  EXPECT_EQ(CPoint(3, 4) + CSize(1, 1), CPoint(4, 5));
  // Both packed halves are read as signed 16-bit values, so -2 survives the trip through a DWORD.
  EXPECT_EQ(CPoint((DWORD)MAKELONG(-2, 7)), CPoint(-2, 7));
}

TEST(Geometry, MulDivRoundsHalfAwayFromZero) {
  // 7 * 3 / 2 is 10.5 and gives 11. A zero divisor or a result beyond int gives -1, while INT_MAX
  // * 2 / 2 must succeed although its product overflows an int.
  struct Case {
    int a, b, c, expected;
  } cases[] = {{5, 1, 2, 3},  {-5, 1, 2, -3},  {7, 3, 2, 11},       {1, 1, 3, 0},
               {2, 1, 3, 1},  {10, 10, 0, -1}, {INT_MAX, 2, 1, -1}, {INT_MAX, 2, 2, INT_MAX},
               {-6, 1, -4, 2}};
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}
