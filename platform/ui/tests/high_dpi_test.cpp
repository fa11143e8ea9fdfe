// Windows on denser screens (run at QT_SCALE_FACTOR 1, 1.5 and 2): the
// backing holds the screen's pixels, DCs draw in units onto it, and layouts
// see the same units and 96 dots per inch at every scale.
#include <cmath>
#include <cstring>
#include <vector>

#include "ui_support.h"

namespace {

class HighDpi : public ::testing::Test {
 protected:
  void SetUp() override { EnsureUi(); }
};

int Px(double units, double k) { return (int)std::floor(units * k); }

// Draws, in units: a red rectangle (10,10)-(40,30), a blue one-unit line
// along y = 50, a green pixel at (5,70), an inverted square (60,60)-(70,70),
// a yellow square (80,60)-(90,70) copied from a memory DC, and "Ag" at (60,2).
bool PaintSample(HWND hwnd, UINT m, WPARAM, LPARAM, LRESULT* r) {
  if (m != WM_PAINT) return false;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT all{0, 0, 120, 80};
  FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT sq{10, 10, 40, 30};
  FillRect(dc, &sq, red);
  DeleteObject(red);
  HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  HGDIOBJ oldPen = SelectObject(dc, blue);
  MoveToEx(dc, 0, 50, nullptr);
  LineTo(dc, 100, 50);
  SelectObject(dc, oldPen);
  DeleteObject(blue);
  SetPixel(dc, 5, 70, RGB(0, 200, 0));
  PatBlt(dc, 60, 60, 10, 10, DSTINVERT);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bm = CreateCompatibleBitmap(dc, 10, 10);
  HGDIOBJ oldBm = SelectObject(mem, bm);
  HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
  RECT ten{0, 0, 10, 10};
  FillRect(mem, &ten, yellow);
  DeleteObject(yellow);
  BitBlt(dc, 80, 60, 10, 10, mem, 0, 0, SRCCOPY);
  SelectObject(mem, oldBm);
  DeleteObject(bm);
  DeleteDC(mem);
  LOGFONT lf{};
  lf.lfHeight = -24;
  std::strcpy(lf.lfFaceName, "Liberation Sans");
  HFONT font = CreateFontIndirect(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 60, 2, "Ag", 2);
  SelectObject(dc, oldFont);
  DeleteObject(font);
  EndPaint(hwnd, &ps);
  *r = 0;
  return true;
}

TEST_F(HighDpi, WindowsDrawAtTheScreensPixelsWithUnchangedUnits) {
  const double k = qApp->devicePixelRatio();
  TestWindow tw{PaintSample, nullptr};
  HWND w = Make(&tw, WS_POPUP | WS_VISIBLE, 0, 0, 120, 80);
  RECT c;
  GetClientRect(w, &c);
  EXPECT_EQ((RECT{0, 0, 120, 80}), c);
  HDC dc = GetDC(w);
  EXPECT_EQ(96, GetDeviceCaps(dc, LOGPIXELSX));
  EXPECT_EQ(96, GetDeviceCaps(dc, LOGPIXELSY));
  ReleaseDC(w, dc);

  QImage shot = PfGrabWindow(w).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(QSize(Px(120, k), Px(80, k)), shot.size()) << "scale " << k;
  const QRgb white = qRgb(255, 255, 255);
  // Rectangle edges land on the scaled pixel edges.
  EXPECT_EQ(qRgb(255, 0, 0), shot.pixel(Px(10, k), Px(10, k)));
  EXPECT_EQ(qRgb(255, 0, 0), shot.pixel(Px(40, k) - 1, Px(30, k) - 1));
  EXPECT_EQ(white, shot.pixel(Px(40, k) + 1, Px(20, k)));
  EXPECT_EQ(white, shot.pixel(Px(10, k) - 1, Px(20, k)));
  // The one-unit line is one unit thick (to the nearest pixel), from its unit's
  // first pixel.
  int lineRows = 0, firstRow = -1;
  for (int y = Px(45, k); y < Px(55, k); ++y) {
    if (shot.pixel(Px(20, k), y) != qRgb(0, 0, 255)) continue;
    lineRows++;
    if (firstRow < 0) firstRow = y;
  }
  EXPECT_GE(lineRows, (int)std::floor(k)) << "scale " << k;
  EXPECT_LE(lineRows, (int)std::ceil(k)) << "scale " << k;
  EXPECT_EQ(Px(50, k), firstRow) << "scale " << k;
  // Pixel operations cover the unit's pixels.
  EXPECT_EQ(qRgb(0, 200, 0), shot.pixel(Px(5, k), Px(70, k)));
  EXPECT_EQ(qRgb(0, 200, 0), shot.pixel(Px(6, k) - 1, Px(71, k) - 1));
  EXPECT_EQ(qRgb(0, 0, 0), shot.pixel(Px(60, k), Px(60, k)));
  EXPECT_EQ(qRgb(0, 0, 0), shot.pixel(Px(70, k) - 1, Px(70, k) - 1));
  EXPECT_EQ(white, shot.pixel(Px(70, k) + 1, Px(65, k)));
  EXPECT_EQ(qRgb(255, 255, 0), shot.pixel(Px(80, k), Px(60, k)));
  EXPECT_EQ(qRgb(255, 255, 0), shot.pixel(Px(90, k) - 1, Px(70, k) - 1));
  EXPECT_EQ(white, shot.pixel(Px(90, k) + 1, Px(65, k)));

  // Text is drawn at the screen's pixels, not blown up from one pixel per
  // unit: at scale 2 some aligned 2 x 2 blocks of its ink are not uniform.
  QRect text(Px(60, k), Px(2, k), Px(40, k), Px(30, k));
  int ink = 0, mixedBlocks = 0;
  for (int y = text.top(); y + 1 <= text.bottom(); y += 2) {
    for (int x = text.left(); x + 1 <= text.right(); x += 2) {
      QRgb a = shot.pixel(x, y), b = shot.pixel(x + 1, y), c2 = shot.pixel(x, y + 1), d = shot.pixel(x + 1, y + 1);
      if (a != white || b != white || c2 != white || d != white) ink++;
      if (!(a == b && b == c2 && c2 == d)) mixedBlocks++;
    }
  }
  EXPECT_GT(ink, 10);
  if (k == 2.0) {
    EXPECT_GT(mixedBlocks, ink / 4) << "text looks scaled up";
  }
  char name[32];
  std::snprintf(name, sizeof name, "high_dpi_x%g", k);
  Shot(w, name);
  DestroyWindow(w);
}

// A back buffer: a bitmap compatible with the window, drawn through a memory
// DC (white, a black one-unit line along y = 10, "Ag") and copied to the
// window at (10, 10).
bool PaintBuffered(HWND hwnd, UINT m, WPARAM, LPARAM, LRESULT* r) {
  if (m != WM_PAINT) return false;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bm = CreateCompatibleBitmap(dc, 100, 60);
  HGDIOBJ oldBm = SelectObject(mem, bm);
  PatBlt(mem, 0, 0, 100, 60, WHITENESS);
  MoveToEx(mem, 0, 10, nullptr);
  LineTo(mem, 100, 10);
  LOGFONT lf{};
  lf.lfHeight = -24;
  std::strcpy(lf.lfFaceName, "Liberation Sans");
  HFONT font = CreateFontIndirect(&lf);
  HGDIOBJ oldFont = SelectObject(mem, font);
  SetBkMode(mem, TRANSPARENT);
  TextOut(mem, 10, 20, "Ag", 2);
  SelectObject(mem, oldFont);
  DeleteObject(font);
  BitBlt(dc, 10, 10, 100, 60, mem, 0, 0, SRCCOPY);
  SelectObject(mem, oldBm);
  DeleteObject(bm);
  DeleteDC(mem);
  EndPaint(hwnd, &ps);
  *r = 0;
  return true;
}

// A memory DC and its bitmap compatible with a window take the window's
// pixels: what is drawn there is as sharp as what is drawn on the window,
// while callers see the same units (sizes, pixels read back, DIBs).
TEST_F(HighDpi, BackBuffersOfAWindowHoldItsPixels) {
  const double k = qApp->devicePixelRatio();
  TestWindow tw{PaintBuffered, nullptr};
  HWND w = Make(&tw, WS_POPUP | WS_VISIBLE, 0, 0, 120, 80);
  QImage shot = PfGrabWindow(w).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(QSize(Px(120, k), Px(80, k)), shot.size());
  // The line: one unit of black rows, white on either side.
  int rows = 0;
  for (int y = Px(15, k); y < Px(25, k); ++y) {
    const QRgb p = shot.pixel(Px(50, k), y);
    if (p == qRgb(0, 0, 0))
      rows++;
    else
      EXPECT_EQ(qRgb(255, 255, 255), p) << "row " << y << " scale " << k;
  }
  EXPECT_GE(rows, (int)std::floor(k)) << "scale " << k;
  EXPECT_LE(rows, (int)std::ceil(k)) << "scale " << k;
  EXPECT_EQ(qRgb(0, 0, 0), shot.pixel(Px(50, k), Px(20, k)));
  // The text is drawn at the window's pixels.
  const QRgb white = qRgb(255, 255, 255);
  int ink = 0, mixedBlocks = 0;
  for (int y = Px(30, k) & ~1; y + 1 < Px(65, k); y += 2)
    for (int x = Px(20, k) & ~1; x + 1 < Px(60, k); x += 2) {
      QRgb a = shot.pixel(x, y), b = shot.pixel(x + 1, y), c = shot.pixel(x, y + 1), d = shot.pixel(x + 1, y + 1);
      if (a != white || b != white || c != white || d != white) ink++;
      if (!(a == b && b == c && c == d)) mixedBlocks++;
    }
  EXPECT_GT(ink, 10);
  if (k == 2.0) {
    EXPECT_GT(mixedBlocks, ink / 4) << "the buffer's text looks scaled up";
  }

  // Read back in units.
  HDC dc = GetDC(w);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bm = CreateCompatibleBitmap(dc, 30, 20);
  BITMAP info{};
  ASSERT_EQ((int)sizeof info, GetObject(bm, sizeof info, &info));
  EXPECT_EQ(30, info.bmWidth);
  EXPECT_EQ(20, info.bmHeight);
  HGDIOBJ old = SelectObject(mem, bm);
  PatBlt(mem, 0, 0, 30, 20, WHITENESS);
  RECT cell{4, 5, 5, 6};
  FillRect(mem, &cell, (HBRUSH)GetStockObject(BLACK_BRUSH));
  EXPECT_EQ(RGB(0, 0, 0), GetPixel(mem, 4, 5));
  EXPECT_EQ(RGB(255, 255, 255), GetPixel(mem, 5, 5));
  SelectObject(mem, old);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 30;
  bi.bmiHeader.biHeight = -20;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> bits(30 * 20, 0x12345678);
  ASSERT_EQ(20, GetDIBits(mem, bm, 0, 20, bits.data(), &bi, DIB_RGB_COLORS));
  EXPECT_EQ(0u, bits[5 * 30 + 4] & 0xFFFFFF);
  EXPECT_EQ(0xFFFFFFu, bits[5 * 30 + 5] & 0xFFFFFF);
  EXPECT_EQ(0xFFFFFFu, bits[19 * 30 + 29] & 0xFFFFFF);
  // Written in units, each unit fills its pixels.
  bits.assign(30 * 20, 0x00FF0000);
  ASSERT_EQ(20, SetDIBits(mem, bm, 0, 20, bits.data(), &bi, DIB_RGB_COLORS));
  old = SelectObject(mem, bm);
  EXPECT_EQ(RGB(255, 0, 0), GetPixel(mem, 4, 5));
  EXPECT_EQ(RGB(255, 0, 0), GetPixel(mem, 29, 19));
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
  ReleaseDC(w, dc);
  char name[40];
  std::snprintf(name, sizeof name, "high_dpi_buffer_x%g", k);
  Shot(w, name);
  DestroyWindow(w);
}

}  // namespace
