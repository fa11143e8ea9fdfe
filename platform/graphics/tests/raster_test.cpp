// Pens, brushes, shapes, raster operations and block transfers on images.
#include <gtest/gtest.h>

#include <QPainter>

#include "canvas.h"

namespace raster_test {

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);

// Paints something irregular so that inverting operations have work to do.
void Scribble(Canvas& cv) {
  for (int y = 0; y < cv.height; ++y)
    for (int x = 0; x < cv.width; ++x) PfDCImage(cv.dc)->setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
}

TEST(Lines, OnePixelLinesLeaveOutTheirLastPixel) {
  Canvas cv(20, 20);
  MoveToEx(cv.dc, 2, 5, nullptr);
  LineTo(cv.dc, 12, 5);
  EXPECT_EQ(cv.Ink(), QRect(2, 5, 10, 1));
  POINT cp;
  GetCurrentPositionEx(cv.dc, &cp);
  EXPECT_EQ(cp.x, 12);
  cv.Clear(kWhite);
  MoveToEx(cv.dc, 3, 2, nullptr);
  LineTo(cv.dc, 3, 9);
  EXPECT_EQ(cv.Ink(), QRect(3, 2, 1, 7));
}

TEST(Lines, RectangleFrameAndFillStayInsideTheRightAndBottomEdges) {
  Canvas cv(30, 30);
  HBRUSH red = CreateSolidBrush(kRed);
  HGDIOBJ oldBrush = SelectObject(cv.dc, red);
  Rectangle(cv.dc, 5, 5, 15, 12);
  EXPECT_EQ(cv.Ink(), QRect(5, 5, 10, 7));
  EXPECT_EQ(cv.At(5, 5), kBlack);
  EXPECT_EQ(cv.At(14, 11), kBlack);
  EXPECT_EQ(cv.At(6, 6), kRed);
  EXPECT_EQ(cv.Count(kRed), 8 * 5);
  // Without a pen the fill is one pixel smaller.
  cv.Clear(kWhite);
  HGDIOBJ oldPen = SelectObject(cv.dc, GetStockObject(NULL_PEN));
  Rectangle(cv.dc, 5, 5, 15, 12);
  EXPECT_EQ(cv.Ink(), QRect(5, 5, 9, 6));
  SelectObject(cv.dc, oldPen);
  SelectObject(cv.dc, oldBrush);
  DeleteObject(red);
}

TEST(Pens, GeometricFlatPensScaleWithTheMappingAndEndFlat) {
  Canvas cv(100, 100);
  SetMapMode(cv.dc, MM_ANISOTROPIC);
  SetWindowExtEx(cv.dc, 10, 10, nullptr);
  SetViewportExtEx(cv.dc, 20, 20, nullptr);
  LOGBRUSH lb{BS_SOLID, kBlue, 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT, 4, &lb, 0, nullptr);
  ASSERT_NE(pen, nullptr);
  HGDIOBJ old = SelectObject(cv.dc, pen);
  MoveToEx(cv.dc, 10, 20, nullptr);
  LineTo(cv.dc, 40, 20);
  // 4 units = 8 pixels wide, centred on y = 40, ending flat at x = 20 and 80.
  EXPECT_EQ(cv.Ink(), QRect(20, 36, 60, 8));
  EXPECT_EQ(cv.Count(kBlue), 60 * 8);
  SelectObject(cv.dc, old);
  DeleteObject(pen);
  // A cosmetic pen stays one pixel wide whatever the mapping.
  cv.Clear(kWhite);
  pen = CreatePen(PS_SOLID, 0, kBlue);
  old = SelectObject(cv.dc, pen);
  MoveToEx(cv.dc, 10, 20, nullptr);
  LineTo(cv.dc, 40, 20);
  EXPECT_EQ(cv.Ink().height(), 1);
  SelectObject(cv.dc, old);
  DeleteObject(pen);
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC, 3, &lb, 0, nullptr), nullptr);
}

TEST(Pens, DottedPensLeaveGapsFilledOnlyWhenOpaque) {
  Canvas cv(40, 5);
  HPEN pen = CreatePen(PS_DOT, 1, kBlack);
  HGDIOBJ old = SelectObject(cv.dc, pen);
  SetBkMode(cv.dc, TRANSPARENT);
  MoveToEx(cv.dc, 0, 2, nullptr);
  LineTo(cv.dc, 36, 2);
  int black = cv.Count(kBlack);
  EXPECT_GT(black, 12);
  EXPECT_LT(black, 24);
  SetBkMode(cv.dc, OPAQUE);
  SetBkColor(cv.dc, kRed);
  MoveToEx(cv.dc, 0, 2, nullptr);
  LineTo(cv.dc, 36, 2);
  EXPECT_EQ(cv.Count(kBlack) + cv.Count(kRed), 36);
  SelectObject(cv.dc, old);
  DeleteObject(pen);
}

// Lines across and down, drawn either way, solid and dotted, opaque and
// transparent, whole, clipped by a region of two parts, reaching past the
// clip, and slanted: each leaves the pixels a painter draws with a one-pixel
// flat-ended pen, the same clip and the same gaps.
TEST(Lines, OnePixelLinesAcrossAndDownLeaveThePaintersPixels) {
  struct Case {
    int x1, y1, x2, y2;
  };
  const Case lines[] = {{4, 5, 30, 5},    {30, 6, 4, 6},  {7, 2, 7, 28},  {8, 28, 8, 2},    {10, 9, 11, 9},
                        {11, 10, 10, 10}, {12, 3, 12, 4}, {13, 4, 13, 3}, {-5, 12, 50, 12}, {14, -3, 14, 45},
                        {3, 3, 25, 20},   {0, 0, 37, 0},  {39, 0, 39, 31}};
  const QRegion twoParts = QRegion(QRect(0, 0, 40, 14)) + QRegion(QRect(0, 18, 40, 14)) - QRegion(QRect(20, 0, 3, 32));
  for (int style : {PS_SOLID, PS_DOT})
    for (int mode : {TRANSPARENT, OPAQUE})
      for (bool clipped : {false, true})
        for (const Case& c : lines) {
          Canvas cv(40, 32);
          Scribble(cv);
          QImage want = cv.Image();
          HPEN pen = CreatePen(style, 1, kRed);
          HGDIOBJ old = SelectObject(cv.dc, pen);
          SetBkMode(cv.dc, mode);
          SetBkColor(cv.dc, kBlue);
          HRGN rgn = CreateRectRgn(0, 0, 40, 14);
          HRGN lower = CreateRectRgn(0, 18, 40, 32);
          HRGN gap = CreateRectRgn(20, 0, 23, 32);
          CombineRgn(rgn, rgn, lower, RGN_OR);
          CombineRgn(rgn, rgn, gap, RGN_DIFF);
          if (clipped) SelectClipRgn(cv.dc, rgn);
          MoveToEx(cv.dc, c.x1, c.y1, nullptr);
          LineTo(cv.dc, c.x2, c.y2);
          SelectObject(cv.dc, old);
          DeleteObject(pen);
          DeleteObject(rgn);
          DeleteObject(lower);
          DeleteObject(gap);
          {
            QPainter p(&want);
            p.setRenderHint(QPainter::Antialiasing, false);
            if (clipped) p.setClipRegion(twoParts);
            QPen q(QColor(255, 0, 0));
            q.setWidth(0);
            q.setCapStyle(Qt::FlatCap);
            if (style == PS_DOT) q.setDashPattern({3, 3});
            p.setBackgroundMode(style == PS_DOT && mode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
            p.setBackground(QBrush(QColor(0, 0, 255)));
            p.setPen(q);
            p.drawLine(c.x1, c.y1, c.x2, c.y2);
          }
          EXPECT_EQ(cv.Image(), want) << "style " << style << " mode " << mode << " clipped " << clipped << " line ("
                                      << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")";
        }
}

// On a window's origin and a mapping: the same line in the same pixels.
TEST(Lines, OnePixelLinesFollowTheMappingAndTheBounds) {
  Canvas cv(40, 32);
  SetMapMode(cv.dc, MM_ANISOTROPIC);
  SetWindowExtEx(cv.dc, 2, 2, nullptr);
  SetViewportExtEx(cv.dc, 1, 1, nullptr);
  SetViewportOrgEx(cv.dc, 5, 3, nullptr);
  HPEN pen = CreatePen(PS_SOLID, 0, kBlack);
  HGDIOBJ old = SelectObject(cv.dc, pen);
  RECT bounds;
  GetBoundsRect(cv.dc, &bounds, DCB_RESET);
  MoveToEx(cv.dc, 20, 10, nullptr);  // device (15,8) to (35,8)
  LineTo(cv.dc, 60, 10);
  EXPECT_EQ(cv.Ink(), QRect(15, 8, 20, 1));
  POINT cp;
  GetCurrentPositionEx(cv.dc, &cp);
  EXPECT_EQ(cp.x, 60);
  EXPECT_EQ(cp.y, 10);
  GetBoundsRect(cv.dc, &bounds, 0);
  EXPECT_EQ(bounds.left, 15);
  EXPECT_EQ(bounds.top, 8);
  EXPECT_EQ(bounds.right, 36);
  EXPECT_EQ(bounds.bottom, 9);
  SelectObject(cv.dc, old);
  DeleteObject(pen);
}

// A window's own region and a selected clip together, each of one
// rectangle or of two: copies, pattern fills and lines reach only where
// both let them.
TEST(Clipping, CopiesFillsAndLinesKeepToTheWindowsRegionAndTheClip) {
  Canvas src(40, 30, kRed);
  const QRegion one(QRect(2, 3, 30, 20));
  const QRegion two = QRegion(QRect(2, 3, 12, 20)) + QRegion(QRect(18, 3, 14, 20));
  const QRect selected(5, 1, 30, 15);
  for (const QRegion* system : {&one, &two})
    for (bool clip : {false, true}) {
      SCOPED_TRACE(testing::Message() << (system == &one ? "one" : "two") << " clip " << clip);
      QImage image(40, 30, QImage::Format_RGB32);
      image.fill(Qt::white);
      HDC dc = PfCreateSurfaceDC(&image, QPoint(0, 0));
      ASSERT_NE(dc, nullptr);
      PfSetDCSystemRegion(dc, system);
      if (clip) IntersectClipRect(dc, selected.left(), selected.top(), selected.right() + 1, selected.bottom() + 1);
      const QRegion allowed = clip ? *system & QRegion(selected) : *system;
      BitBlt(dc, 0, 0, 20, 30, src.dc, 0, 0, SRCCOPY);
      HBRUSH blue = CreateSolidBrush(kBlue);
      HGDIOBJ oldBrush = SelectObject(dc, blue);
      PatBlt(dc, 20, 0, 20, 10, PATCOPY);
      HPEN pen = CreatePen(PS_SOLID, 1, kBlack);
      HGDIOBJ oldPen = SelectObject(dc, pen);
      MoveToEx(dc, 6, 12, nullptr);
      LineTo(dc, 31, 12);
      SelectObject(dc, oldPen);
      SelectObject(dc, oldBrush);
      DeleteObject(pen);
      DeleteObject(blue);
      PfFlushDC(dc);
      DeleteDC(dc);
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
          const QRgb want = !allowed.contains(QPoint(x, y)) ? qRgb(255, 255, 255)
                            : y == 12 && x >= 6 && x < 31   ? qRgb(0, 0, 0)
                            : x < 20                        ? qRgb(255, 0, 0)
                            : y < 10                        ? qRgb(0, 0, 255)
                                                            : qRgb(255, 255, 255);
          ASSERT_EQ(image.pixel(x, y), want) << x << "," << y;
        }
    }
}

// Fills left one after another keep their colours and shapes among
// outlines, clips and brushes selected again.
TEST(Fills, FillsInARowKeepTheirBrushesShapesAndClips) {
  const int u = 20;
  Canvas cv(6 * u + 10, 3 * u + 10);
  fills::Draw(cv.dc, u, [](int) {});
  fills::Check(u, [&](int x, int y) { return cv.At(x, y); });
}

TEST(Brushes, HatchPatternAndHalftoneBrushes) {
  Canvas cv(16, 16);
  RECT r{0, 0, 16, 16};
  HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, kBlue);
  SetBkMode(cv.dc, TRANSPARENT);
  FillRect(cv.dc, &r, hatch);
  int blue = cv.Count(kBlue);
  EXPECT_EQ(blue, 2 * 16);  // one line in every 8
  EXPECT_EQ(cv.Count(kWhite), 256 - blue);
  SetBkMode(cv.dc, OPAQUE);
  SetBkColor(cv.dc, kRed);
  FillRect(cv.dc, &r, hatch);
  EXPECT_EQ(cv.Count(kRed), 256 - blue);
  DeleteObject(hatch);
  // An 8 x 8 monochrome pattern: 0 bits in the text colour, 1 bits in the background colour.
  WORD rows[8] = {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88};
  HBITMAP bm = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH pat = CreatePatternBrush(bm);
  DeleteObject(bm);  // the brush keeps its own copy
  SetTextColor(cv.dc, kBlack);
  SetBkColor(cv.dc, kBlue);
  FillRect(cv.dc, &r, pat);
  EXPECT_EQ(cv.Count(kBlue), 64);  // two bits of eight
  EXPECT_EQ(cv.At(3, 0), kBlue);   // 0x11: bits 3 and 7 from the left
  EXPECT_EQ(cv.At(7, 0), kBlue);
  EXPECT_EQ(cv.At(2, 1), kBlue);
  EXPECT_EQ(cv.At(0, 0), kBlack);
  DeleteObject(pat);
  // The halftone brush is a 50 % checkerboard.
  SetTextColor(cv.dc, kBlack);
  SetBkColor(cv.dc, kWhite);
  FillRect(cv.dc, &r, *CDC::GetHalftoneBrush());
  EXPECT_EQ(cv.Count(kBlack), 128);
  EXPECT_NE(cv.At(0, 0), cv.At(1, 0));
  EXPECT_NE(cv.At(0, 0), cv.At(0, 1));
}

TEST(RasterOps, InvertingDrawingsTwiceLeaveTheImageAsItWas) {
  Canvas cv(64, 64);
  Scribble(cv);
  QImage before = cv.Image();
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(90, 200, 17));
  HBRUSH brush = CreateSolidBrush(RGB(12, 34, 56));
  SelectObject(cv.dc, pen);
  SelectObject(cv.dc, brush);
  CBrush* halftone = CDC::GetHalftoneBrush();
  RECT r{5, 7, 50, 33};
  auto drawAll = [&](int rop2) {
    SetROP2(cv.dc, rop2);
    MoveToEx(cv.dc, 1, 1, nullptr);
    LineTo(cv.dc, 60, 41);
    Rectangle(cv.dc, 10, 10, 40, 30);
    Ellipse(cv.dc, 20, 20, 60, 50);
    POINT poly[] = {{2, 60}, {30, 40}, {60, 62}};
    Polyline(cv.dc, poly, 3);
  };
  for (int rop2 : {R2_XORPEN, R2_NOT, R2_NOTXORPEN}) {
    SCOPED_TRACE(rop2);
    drawAll(rop2);
    EXPECT_NE(cv.Image(), before);
    drawAll(rop2);
    EXPECT_EQ(cv.Image(), before);
  }
  SetROP2(cv.dc, R2_COPYPEN);
  // Block inversions, the focus frame and the halftone PATINVERT.
  InvertRect(cv.dc, &r);
  EXPECT_NE(cv.Image(), before);
  InvertRect(cv.dc, &r);
  EXPECT_EQ(cv.Image(), before);
  DrawFocusRect(cv.dc, &r);
  EXPECT_NE(cv.Image(), before);
  DrawFocusRect(cv.dc, &r);
  EXPECT_EQ(cv.Image(), before);
  SelectObject(cv.dc, halftone->m_hObject);
  PatBlt(cv.dc, 3, 3, 40, 40, PATINVERT);
  EXPECT_NE(cv.Image(), before);
  PatBlt(cv.dc, 3, 3, 40, 40, PATINVERT);
  EXPECT_EQ(cv.Image(), before);
  PatBlt(cv.dc, 0, 0, 20, 20, DSTINVERT);
  PatBlt(cv.dc, 0, 0, 20, 20, DSTINVERT);
  EXPECT_EQ(cv.Image(), before);
  SelectObject(cv.dc, GetStockObject(BLACK_PEN));
  SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(pen);
  DeleteObject(brush);
}

TEST(RasterOps, MaskPenAndCopyModesGiveExactPixels) {
  Canvas cv(10, 3, RGB(0xF0, 0x0F, 0xAA));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x3C, 0xFF, 0x0F));
  SelectObject(cv.dc, pen);
  struct Case {
    int rop2;
    COLORREF expect;
  } cases[] = {
      {R2_MASKNOTPEN, RGB(0xF0 & ~0x3C, 0x0F & ~0xFF, 0xAA & ~0x0F)},
      {R2_MASKPEN, RGB(0xF0 & 0x3C, 0x0F & 0xFF, 0xAA & 0x0F)},
      {R2_MERGEPEN, RGB(0xF0 | 0x3C, 0x0F | 0xFF, 0xAA | 0x0F)},
      {R2_XORPEN, RGB(0xF0 ^ 0x3C, 0x0F ^ 0xFF, 0xAA ^ 0x0F)},
      {R2_NOT, RGB(0x0F, 0xF0, 0x55)},
      {R2_COPYPEN, RGB(0x3C, 0xFF, 0x0F)},
      {R2_NOP, RGB(0xF0, 0x0F, 0xAA)},
      {R2_BLACK, RGB(0, 0, 0)},
      {R2_WHITE, RGB(255, 255, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rop2);
    cv.Clear(RGB(0xF0, 0x0F, 0xAA));
    SetROP2(cv.dc, c.rop2);
    MoveToEx(cv.dc, 0, 1, nullptr);
    LineTo(cv.dc, 10, 1);
    EXPECT_EQ(cv.At(4, 1), c.expect);
    EXPECT_EQ(cv.At(4, 0), RGB(0xF0, 0x0F, 0xAA));
  }
  SelectObject(cv.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

// The pattern copy and the block copy have paths of their own: their pixels
// must equal what the general raster operation gives (PATCOPY the pattern
// alone, SRCCOPY the source), for a two-colour pattern shifted by the brush
// origin and for copies of every width from 1 to 9 pixels.
TEST(RasterOps, PatternAndBlockCopiesGiveTheGeneralOperationsPixels) {
  Canvas cv(24, 10);
  Scribble(cv);
  const QImage before = cv.Image();
  WORD rows[8] = {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88};
  HBITMAP bm = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH pat = CreatePatternBrush(bm);
  DeleteObject(bm);
  SelectObject(cv.dc, pat);
  SetTextColor(cv.dc, kRed);
  SetBkColor(cv.dc, kBlue);
  SetBrushOrgEx(cv.dc, 3, 5, nullptr);
  PatBlt(cv.dc, 1, 2, 21, 7, PATCOPY);
  for (int y = 0; y < cv.height; ++y)
    for (int x = 0; x < cv.width; ++x) {
      if (x < 1 || x >= 22 || y < 2 || y >= 9) {
        ASSERT_EQ(PfDCImage(cv.dc)->pixel(x, y), before.pixel(x, y)) << x << "," << y;
        continue;
      }
      // Bit 7 - column of the row (from the brush origin) set: background.
      const int row = (y - 5) & 7, column = (x - 3) & 7;
      const COLORREF want = (rows[row] >> (7 - column)) & 1 ? kBlue : kRed;
      ASSERT_EQ(cv.At(x, y), want) << x << "," << y;
    }
  SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(pat);
  // A solid brush through the same operation.
  HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
  SelectObject(cv.dc, green);
  PatBlt(cv.dc, 0, 0, 5, 1, PATCOPY);
  EXPECT_EQ(cv.At(4, 0), RGB(0, 200, 0));
  SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(green);

  Canvas source(24, 10);
  Scribble(source);
  for (int width = 1; width <= 9; ++width) {
    SCOPED_TRACE(width);
    Canvas target(24, 10, kBlack);
    BitBlt(target.dc, 2, 1, width, 3, source.dc, 5, 4, SRCCOPY);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 24; ++x) {
        const bool inside = x >= 2 && x < 2 + width && y >= 1 && y < 4;
        ASSERT_EQ(target.At(x, y), inside ? source.At(x + 3, y + 3) : kBlack) << x << "," << y;
        ASSERT_EQ(qAlpha(PfDCImage(target.dc)->pixel(x, y)), 255);
      }
  }
}

// Pattern copies write an image's pixels themselves: they keep the DC's clip
// and its mapping, and land in order among the painter's drawing.
TEST(RasterOps, PatternCopiesKeepTheClipAndTheOrderAmongLines) {
  Canvas cv(20, 10);
  IntersectClipRect(cv.dc, 2, 2, 12, 8);
  HBRUSH green = CreateSolidBrush(RGB(0, 200, 0)), blue = CreateSolidBrush(kBlue);
  HGDIOBJ oldBrush = SelectObject(cv.dc, green);
  PatBlt(cv.dc, 0, 0, 20, 10, PATCOPY);
  HPEN red = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ oldPen = SelectObject(cv.dc, red);
  MoveToEx(cv.dc, 0, 5, nullptr);
  LineTo(cv.dc, 20, 5);
  SelectObject(cv.dc, blue);
  SetViewportOrgEx(cv.dc, 1, 0, nullptr);  // logical 3 is device 4
  PatBlt(cv.dc, 3, 4, 2, 3, PATCOPY);
  for (int y = 0; y < cv.height; ++y)
    for (int x = 0; x < cv.width; ++x) {
      COLORREF want = kWhite;
      if (x >= 2 && x < 12 && y >= 2 && y < 8) want = y == 5 ? kRed : RGB(0, 200, 0);
      if (x >= 4 && x < 6 && y >= 4 && y < 7) want = kBlue;
      ASSERT_EQ(cv.At(x, y), want) << x << "," << y;
    }
  SelectObject(cv.dc, oldPen);
  SelectObject(cv.dc, oldBrush);
  DeleteObject(red);
  DeleteObject(green);
  DeleteObject(blue);
}

TEST(Blits, TransparentCompositionWithAMaskAndAnImage) {
  // The mask: white where the background shows, black where the image goes.
  Canvas mask(8, 8, kWhite), image(8, 8, kBlack), dest(8, 8, kBlue);
  HBRUSH black = (HBRUSH)GetStockObject(BLACK_BRUSH);
  RECT inner{2, 2, 6, 6};
  FillRect(mask.dc, &inner, black);
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(image.dc, &inner, red);
  DeleteObject(red);
  BitBlt(dest.dc, 0, 0, 8, 8, mask.dc, 0, 0, SRCAND);
  BitBlt(dest.dc, 0, 0, 8, 8, image.dc, 0, 0, SRCPAINT);
  EXPECT_EQ(dest.At(0, 0), kBlue);
  EXPECT_EQ(dest.At(3, 3), kRed);
  EXPECT_EQ(dest.Count(kRed), 16);
}

TEST(Blits, MonochromeBitmapsTakeTheDcColoursBothWays) {
  Canvas dest(8, 1, kWhite);
  HDC mono = CreateCompatibleDC(nullptr);
  BYTE row[2] = {0xF0, 0};
  HBITMAP bm = CreateBitmap(8, 1, 1, 1, row);
  HGDIOBJ old = SelectObject(mono, bm);
  SetTextColor(dest.dc, kRed);  // 0 bits
  SetBkColor(dest.dc, kBlue);   // 1 bits
  BitBlt(dest.dc, 0, 0, 8, 1, mono, 0, 0, SRCCOPY);
  EXPECT_EQ(dest.At(0, 0), kBlue);
  EXPECT_EQ(dest.At(7, 0), kRed);
  // Colour to monochrome: the source background colour becomes white.
  SetBkColor(dest.dc, kRed);
  BitBlt(mono, 0, 0, 8, 1, dest.dc, 0, 0, SRCCOPY);
  BYTE bits[2] = {0, 0};
  GetBitmapBits(bm, 2, bits);
  EXPECT_EQ(bits[0], 0x0F);
  SelectObject(mono, old);
  DeleteObject(bm);
  DeleteDC(mono);
}

TEST(Blits, ScrollingWithinOneBitmapAndStretching) {
  Canvas cv(10, 10);
  for (int y = 0; y < 10; ++y) PfDCImage(cv.dc)->setPixel(0, y, qRgb(y * 20, 0, 0));
  // Overlapping copy down by two rows.
  BitBlt(cv.dc, 0, 2, 10, 8, cv.dc, 0, 0, SRCCOPY);
  for (int y = 2; y < 10; ++y) EXPECT_EQ(cv.At(0, y), RGB((y - 2) * 20, 0, 0)) << y;
  // Stretch a 2 x 2 checker to 8 x 8, mirrored horizontally.
  Canvas src(2, 2, kWhite);
  SetPixel(src.dc, 0, 0, kBlack);
  SetPixel(src.dc, 1, 1, kBlack);
  Canvas dst(8, 8, kBlue);
  StretchBlt(dst.dc, 8, 0, -8, 8, src.dc, 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(dst.At(6, 1), kBlack);
  EXPECT_EQ(dst.At(1, 1), kWhite);
  EXPECT_EQ(dst.At(1, 6), kBlack);
  EXPECT_EQ(dst.Count(kBlack), 32);
}

// A copy of a bitmap over itself, every way it can overlap, with and
// without a clip and reaching past the edge, gives what a copy through a
// second bitmap gives.
TEST(Blits, CopiesWithinOneBitmapGiveWhatACopyThroughAnotherGives) {
  const int w = 23, h = 17;
  auto paint = [&](Canvas& cv) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) PfDCImage(cv.dc)->setPixel(x, y, qRgb(x * 11, y * 15, (x * 7 + y * 3) % 256));
  };
  struct Case {
    int dx, dy;
    bool clip;
  };
  const Case cases[] = {{5, 0, false},  {-5, 0, false}, {0, 4, false},  {0, -4, false}, {3, 2, false},
                        {-3, 2, false}, {3, -2, true},  {-3, -2, true}, {1, 0, true},   {-1, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy) + (c.clip ? " clipped" : ""));
    Canvas moved(w, h), expected(w, h), copy(w, h);
    paint(moved);
    paint(expected);
    paint(copy);
    // The whole picture less a 2-pixel border, moved: part of it lands
    // outside the bitmap.
    if (c.clip) {
      IntersectClipRect(moved.dc, 4, 3, 19, 14);
      IntersectClipRect(expected.dc, 4, 3, 19, 14);
    }
    BitBlt(moved.dc, 2 + c.dx, 2 + c.dy, w - 4, h - 4, moved.dc, 2, 2, SRCCOPY);
    BitBlt(expected.dc, 2 + c.dx, 2 + c.dy, w - 4, h - 4, copy.dc, 2, 2, SRCCOPY);
    int differ = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) differ += moved.At(x, y) != expected.At(x, y);
    EXPECT_EQ(differ, 0);
  }
}

// Copies between two images are written pixel by pixel with no painter
// begun: they must still honour the clip, the DC's place on its image, the
// order against the painter's drawing, the edge of the source and the bounds.
TEST(Blits, PixelCopiesKeepClipOriginPainterOrderEdgesAndBounds) {
  Canvas src(6, 6, kRed);
  PfDCImage(src.dc)->setPixel(0, 0, qRgb(0, 0, 255));  // the source's corner
  const QRgb white = qRgb(255, 255, 255), red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), black = qRgb(0, 0, 0);
  struct Case {
    const char* name;
    QPoint origin;  // where the destination DC's (0,0) lies on its image
    QRect clip;     // DC units; null: no clip
    QPoint from;    // source corner copied from
    QRect bounds;   // the first copy's bounds
  };
  const Case cases[] = {
      {"plain", {0, 0}, {}, {0, 0}, {2, 2, 6, 6}},
      {"clipped", {0, 0}, {4, 4, 4, 4}, {0, 0}, {4, 4, 4, 4}},
      {"on an origin", {3, 1}, {}, {0, 0}, {2, 2, 6, 6}},
      {"past the source's edge", {0, 0}, {}, {2, 2}, {2, 2, 6, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    HDC dc = PfCreateSurfaceDC(&image, c.origin);
    ASSERT_NE(dc, nullptr);
    if (!c.clip.isNull()) IntersectClipRect(dc, c.clip.left(), c.clip.top(), c.clip.right() + 1, c.clip.bottom() + 1);
    RECT b;
    GetBoundsRect(dc, &b, DCB_RESET);
    // A copy on a fresh DC (no painter yet): (2,2)-(8,8).
    BitBlt(dc, 2, 2, 6, 6, src.dc, c.from.x(), c.from.y(), SRCCOPY);
    EXPECT_EQ(GetBoundsRect(dc, &b, DCB_RESET) & DCB_SET, (UINT)DCB_SET);
    EXPECT_EQ(QRect(QPoint(b.left, b.top), QPoint(b.right - 1, b.bottom - 1)), c.bounds);
    // A line over the copy, then a second copy over part of the line while
    // the painter is active.
    MoveToEx(dc, 0, 5, nullptr);
    LineTo(dc, 10, 5);
    BitBlt(dc, 6, 5, 2, 1, src.dc, 2, 2, SRCCOPY);
    PfFlushDC(dc);
    DeleteDC(dc);
    auto at = [&](int x, int y) { return image.pixel(c.origin + QPoint(x, y)); };
    const QRect shown = c.clip.isNull() ? QRect(0, 0, 16, 16) : c.clip;
    auto expect = [&](int x, int y, QRgb colour) {
      EXPECT_EQ(at(x, y), shown.contains(x, y) ? colour : white) << x << "," << y;
    };
    expect(1, 1, white);
    expect(9, 9, white);
    expect(5, 5, black);  // the line over the first copy
    expect(6, 5, red);    // the second copy over the line
    expect(9, 5, black);
    if (c.from.isNull()) {
      expect(2, 2, blue);
      expect(7, 7, red);
    } else {
      expect(2, 2, red);
      expect(5, 4, red);
      expect(6, 6, black);  // the source ends at its sixth column and row
      expect(7, 7, black);
    }
  }
  // A source DC that lies at an offset on its image (a window's client area).
  QImage from(10, 10, QImage::Format_RGB32);
  from.fill(Qt::white);
  from.setPixel(3, 2, blue);
  HDC fromDc = PfCreateSurfaceDC(&from, QPoint(2, 1));
  Canvas to(4, 4, kWhite);
  BitBlt(to.dc, 0, 0, 4, 4, fromDc, 0, 0, SRCCOPY);
  EXPECT_EQ(to.At(1, 1), kBlue);
  EXPECT_EQ(to.Count(kBlue), 1);
  DeleteDC(fromDc);
}

TEST(Shapes, RoundRectsEllipsesPolygonsAndBeziersStayInTheirBoxes) {
  Canvas cv(60, 60);
  HBRUSH red = CreateSolidBrush(kRed);
  SelectObject(cv.dc, red);
  RoundRect(cv.dc, 5, 5, 35, 25, 10, 10);
  QRect ink = cv.Ink();
  EXPECT_EQ(ink, QRect(5, 5, 30, 20));
  EXPECT_EQ(cv.At(5, 5), kWhite);  // the corner is rounded off
  EXPECT_EQ(cv.At(20, 15), kRed);
  cv.Clear(kWhite);
  Ellipse(cv.dc, 10, 10, 30, 50);
  EXPECT_EQ(cv.Ink(), QRect(10, 10, 20, 40));
  EXPECT_EQ(cv.At(20, 30), kRed);
  EXPECT_EQ(cv.At(11, 11), kWhite);
  cv.Clear(kWhite);
  POINT tri[] = {{10, 50}, {30, 10}, {50, 50}};
  Polygon(cv.dc, tri, 3);
  EXPECT_EQ(cv.At(30, 40), kRed);
  EXPECT_EQ(cv.At(12, 12), kWhite);
  cv.Clear(kWhite);
  POINT bez[] = {{5, 30}, {5, 5}, {55, 5}, {55, 30}};
  PolyBezier(cv.dc, bez, 4);
  QRect b = cv.Ink();
  EXPECT_GE(b.left(), 5);
  EXPECT_LE(b.right(), 55);
  EXPECT_GE(b.top(), 10);        // a cubic does not reach its control points
  EXPECT_EQ(cv.Count(kRed), 0);  // curves are not filled
  SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
}

TEST(SystemColours, EdgesUseTheThreeDColoursAndColoursCanChange) {
  Canvas cv(20, 20);
  RECT r{0, 0, 20, 20};
  DrawEdge(cv.dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
  EXPECT_EQ(CRect(r), CRect(2, 2, 18, 18));
  EXPECT_EQ(cv.At(0, 5), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(cv.At(1, 5), GetSysColor(COLOR_3DHILIGHT));
  EXPECT_EQ(cv.At(19, 5), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(cv.At(18, 5), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(cv.At(10, 10), GetSysColor(COLOR_BTNFACE));
  r = RECT{0, 0, 20, 20};
  DrawEdge(cv.dc, &r, EDGE_SUNKEN, BF_RECT);
  EXPECT_EQ(cv.At(0, 5), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(cv.At(19, 5), GetSysColor(COLOR_3DHILIGHT));
  // The system colour brushes follow changed colours.
  COLORREF keep = GetSysColor(COLOR_BTNFACE);
  INT idx = COLOR_BTNFACE;
  COLORREF mauve = RGB(200, 100, 200);
  SetSysColors(1, &idx, &mauve);
  RECT all{0, 0, 20, 20};
  FillRect(cv.dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  EXPECT_EQ(cv.At(3, 3), mauve);
  FillRect(cv.dc, &all, (HBRUSH)(COLOR_WINDOW + 1));
  EXPECT_EQ(cv.At(3, 3), GetSysColor(COLOR_WINDOW));
  SetSysColors(1, &idx, &keep);
  // FillSolidRect leaves its colour as the background colour.
  CDC* dc = CDC::FromHandle(cv.dc);
  dc->FillSolidRect(2, 2, 4, 4, kRed);
  EXPECT_EQ(dc->GetBkColor(), kRed);
  EXPECT_EQ(cv.At(3, 3), kRed);
  PfDeleteTempGdiMaps();
}

TEST(Palettes, LookupsWorkWhileRealisingChangesNothing) {
  std::vector<uint8_t> buf(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
  LOGPALETTE* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 3;
  lp->palPalEntry[0] = {255, 0, 0, 0};
  lp->palPalEntry[1] = {0, 255, 0, PC_NOCOLLAPSE};
  lp->palPalEntry[2] = {0, 0, 255, PC_RESERVED};
  CPalette pal;
  ASSERT_TRUE(pal.CreatePalette(lp));
  EXPECT_EQ(pal.GetEntryCount(), 3);
  EXPECT_EQ(pal.GetNearestPaletteIndex(RGB(10, 200, 30)), 1u);
  EXPECT_EQ(pal.GetNearestPaletteIndex(RGB(0, 0, 160)), 2u);
  Canvas cv(4, 4);
  HPALETTE old = SelectPalette(cv.dc, pal, FALSE);
  EXPECT_NE(old, nullptr);
  EXPECT_EQ(RealizePalette(cv.dc), 0u);
  HBRUSH b = CreateSolidBrush(PALETTEINDEX(1));
  RECT r{0, 0, 4, 4};
  FillRect(cv.dc, &r, b);
  DeleteObject(b);
  EXPECT_EQ(cv.At(1, 1), RGB(0, 255, 0));
  EXPECT_TRUE(pal.ResizePalette(5));
  EXPECT_EQ(pal.GetEntryCount(), 5);
  PALETTEENTRY e[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  EXPECT_EQ(pal.SetPaletteEntries(3, 2, e), 2u);
  PALETTEENTRY back{};
  pal.GetPaletteEntries(4, 1, &back);
  EXPECT_EQ(back.peBlue, 6);
  EXPECT_EQ(GetSystemPaletteEntries(cv.dc, 0, 256, nullptr), 0u);
  EXPECT_EQ(SetSystemPaletteUse(cv.dc, SYSPAL_NOSTATIC), (UINT)SYSPAL_STATIC);
  SelectPalette(cv.dc, old, FALSE);
  std::memset(lp, 0, sizeof(LOGPALETTE));
  EXPECT_EQ(CreatePalette(lp), nullptr);  // wrong version
}

}  // namespace

namespace {

TEST(Icons, MaskAndImageIconsAndAlphaIcons) {
  // A 4 x 4 icon: the mask lets the background show in the left half.
  Canvas mask(4, 4, RGB(0, 0, 0)), color(4, 4, RGB(0, 0, 0));
  RECT left{0, 0, 2, 4};
  FillRect(mask.dc, &left, (HBRUSH)GetStockObject(WHITE_BRUSH));
  RECT right{2, 0, 4, 4};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(color.dc, &right, red);
  DeleteObject(red);
  ICONINFO ii{TRUE, 0, 0, mask.bitmap, color.bitmap};
  HICON icon = CreateIconIndirect(&ii);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(GetObjectType(icon), 0u);  // not a drawing object
  Canvas cv(8, 8, RGB(0, 0, 255));
  ASSERT_TRUE(DrawIcon(cv.dc, 2, 2, icon));
  EXPECT_EQ(cv.At(2, 2), RGB(0, 0, 255));  // background shows through
  EXPECT_EQ(cv.At(5, 5), RGB(255, 0, 0));
  EXPECT_EQ(cv.At(7, 7), RGB(0, 0, 255));  // outside the icon
  // Stretched to 8 x 8.
  DrawIconEx(cv.dc, 0, 0, icon, 8, 8, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(cv.At(6, 1), RGB(255, 0, 0));
  ICONINFO back{};
  ASSERT_TRUE(GetIconInfo(icon, &back));
  BITMAP bm;
  GetObject(back.hbmMask, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(bm.bmWidth, 4);
  DeleteObject(back.hbmMask);
  DeleteObject(back.hbmColor);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_FALSE(DrawIcon(cv.dc, 0, 0, icon));
  // An image with an alpha channel is blended.
  QImage img(2, 1, QImage::Format_ARGB32);
  img.setPixel(0, 0, qRgba(255, 255, 255, 255));
  img.setPixel(1, 0, qRgba(0, 0, 0, 0));
  HICON alpha = PfIconFromImage(img);
  Canvas bg(2, 1, RGB(0, 255, 0));
  DrawIcon(bg.dc, 0, 0, alpha);
  EXPECT_EQ(bg.At(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(bg.At(1, 0), RGB(0, 255, 0));
  EXPECT_EQ(PfIconToImage(alpha).pixel(1, 0), 0u);
  DestroyIcon(alpha);
}

TEST(Pens, InsideFramePensKeepWideFramesInTheBox) {
  Canvas cv(40, 40);
  HPEN pen = CreatePen(PS_INSIDEFRAME, 6, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(cv.dc, pen);
  Rectangle(cv.dc, 10, 10, 30, 30);
  EXPECT_EQ(cv.Ink(), QRect(10, 10, 20, 20));
  cv.Clear(RGB(255, 255, 255));
  SelectObject(cv.dc, old);
  DeleteObject(pen);
  pen = CreatePen(PS_SOLID, 6, RGB(0, 0, 0));
  old = SelectObject(cv.dc, pen);
  Rectangle(cv.dc, 10, 10, 30, 30);
  EXPECT_LT(cv.Ink().left(), 10);  // a plain wide pen is centred on the frame
  SelectObject(cv.dc, old);
  DeleteObject(pen);
}

// A rectangle drawn on a w x h image of the given pixel density in a drawing
// mode, optionally clipped; the image in device pixels.
QImage DrawnRectangle(int w, int h, qreal scale, int penWidth, int rop2, const CRect& box,
                      const CRect* clip = nullptr) {
  QImage image(QSize(w, h) * scale, QImage::Format_RGB32);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::white);
  HDC dc = PfCreateSurfaceDC(&image, QPoint(0, 0));
  HPEN pen = CreatePen(PS_SOLID, penWidth, kBlack);
  HBRUSH red = CreateSolidBrush(kRed);
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, red);
  SetROP2(dc, rop2);
  if (clip) IntersectClipRect(dc, clip->left, clip->top, clip->right, clip->bottom);
  Rectangle(dc, box.left, box.top, box.right, box.bottom);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(red);
  DeleteDC(dc);
  image.setDevicePixelRatio(1.0);
  return image;
}

TEST(Shapes, ARectangleCutByTheEdgeOrTheClipKeepsTheWholeRectanglesPixels) {
  const int w = 40, h = 30, margin = 20;
  struct Case {
    const char* cut;
    CRect box;
  } cases[] = {
      {"left", CRect(-6, 5, 12, 20)},       {"top", CRect(5, -4, 25, 9)},        {"right", CRect(30, 6, 47, 22)},
      {"bottom", CRect(8, 22, 30, 36)},     {"all four", CRect(-3, -2, 44, 33)}, {"left by one", CRect(-1, 4, 9, 14)},
      {"a thin bar", CRect(-8, 10, 6, 13)},
  };
  const CRect clips[] = {CRect(7, 9, 20, 18), CRect(0, 0, 14, 30), CRect(10, 0, 40, 12)};
  for (qreal scale : {1.0, 2.0})
    for (int penWidth : {1, 2})
      for (int rop2 : {R2_COPYPEN, R2_XORPEN})
        for (const Case& c : cases) {
          SCOPED_TRACE(testing::Message()
                       << "scale " << scale << ", pen " << penWidth << ", mode " << rop2 << ", cut at " << c.cut);
          // The whole rectangle on a larger image, cropped to the small one.
          CRect moved = c.box;
          moved.OffsetRect(margin, margin);
          QImage whole = DrawnRectangle(w + 2 * margin, h + 2 * margin, scale, penWidth, rop2, moved)
                             .copy(QRect(QPoint(margin, margin) * scale, QSize(w, h) * scale));
          EXPECT_EQ(DrawnRectangle(w, h, scale, penWidth, rop2, c.box), whole);
          // Clipped: the same pixels inside the clip, white outside it.
          for (const CRect& clip : clips) {
            SCOPED_TRACE(testing::Message() << "clip " << clip);
            QImage inClip = DrawnRectangle(w, h, scale, penWidth, rop2, c.box, &clip);
            QImage expected = whole;
            QRect kept(QPoint(clip.left, clip.top) * scale, QSize(clip.Width(), clip.Height()) * scale);
            for (int y = 0; y < expected.height(); ++y)
              for (int x = 0; x < expected.width(); ++x)
                if (!kept.contains(x, y)) expected.setPixel(x, y, qRgb(255, 255, 255));
            EXPECT_EQ(inClip, expected);
          }
        }
}

// A line of a one-unit pen across or down a dense image covers the pixels of
// its units as a fill of them does, its first unit's pixels included, either
// way it is drawn and whether a unit is two pixels or one and a half.
TEST(Lines, AOneUnitLineAcrossOrDownCoversTheFillOfItsUnitsOnADenseImage) {
  struct Case {
    POINT from, to;
    CRect units;  // what it covers
  } cases[] = {
      {{0, 4}, {7, 4}, CRect(0, 4, 7, 5)}, {{1, 5}, {8, 5}, CRect(1, 5, 8, 6)}, {{8, 5}, {1, 5}, CRect(1, 5, 8, 6)},
      {{4, 0}, {4, 7}, CRect(4, 0, 5, 7)}, {{5, 9}, {5, 2}, CRect(5, 2, 6, 9)}, {{0, 0}, {1, 0}, CRect(0, 0, 1, 1)},
  };
  auto surface = [](qreal scale) {
    QImage image((int)std::ceil(12 * scale), (int)std::ceil(12 * scale), QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    return image;
  };
  for (qreal scale : {1.5, 2.0})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << ", from " << c.from.x << "," << c.from.y << " to "
                                      << c.to.x << "," << c.to.y);
      QImage line = surface(scale), fill = surface(scale);
      HDC dc = PfCreateSurfaceDC(&line, QPoint(0, 0));
      HPEN pen = CreatePen(PS_SOLID, 1, kBlack);
      HGDIOBJ old = SelectObject(dc, pen);
      MoveToEx(dc, c.from.x, c.from.y, nullptr);
      LineTo(dc, c.to.x, c.to.y);
      SelectObject(dc, old);
      DeleteObject(pen);
      DeleteDC(dc);
      dc = PfCreateSurfaceDC(&fill, QPoint(0, 0));
      HBRUSH black = CreateSolidBrush(kBlack);
      FillRect(dc, &c.units, black);
      DeleteObject(black);
      DeleteDC(dc);
      EXPECT_EQ(line, fill);
    }
}

TEST(Printers, PaperListsOfThePdfPrinter) {
  int n = DeviceCapabilities("PDF", nullptr, DC_PAPERS, nullptr, nullptr);
  ASSERT_GT(n, 3);
  std::vector<WORD> codes(n);
  std::vector<char> names(64 * n);
  std::vector<POINT> sizes(n);
  DeviceCapabilities("PDF", nullptr, DC_PAPERS, reinterpret_cast<LPSTR>(codes.data()), nullptr);
  DeviceCapabilities("PDF", nullptr, DC_PAPERNAMES, names.data(), nullptr);
  DeviceCapabilities("PDF", nullptr, DC_PAPERSIZE, reinterpret_cast<LPSTR>(sizes.data()), nullptr);
  bool sawB4 = false;
  for (int i = 0; i < n; ++i) {
    if (codes[i] == DMPAPER_LETTER) {
      EXPECT_STREQ(&names[64 * i], "Letter");
      EXPECT_EQ(sizes[i].x, 2159);
      EXPECT_EQ(sizes[i].y, 2794);
    }
    if (codes[i] == DMPAPER_B4) {
      sawB4 = true;
      EXPECT_EQ(sizes[i].x, 2570);  // the JIS size that the code stands for
    }
  }
  EXPECT_TRUE(sawB4);
  EXPECT_EQ(DeviceCapabilities("PDF", nullptr, 999, nullptr, nullptr), -1);
}

}  // namespace

}  // namespace raster_test
