// A memory DC with a colour bitmap to draw on, and pixel helpers.
#pragma once

#include <QImage>
#include <ostream>
#include <string>

#include "platform/graphics.h"
#include "platform/graphics_qt.h"

struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  int width, height;
  Canvas(int w, int h, COLORREF fill = RGB(255, 255, 255)) : width(w), height(h) {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    oldBitmap = SelectObject(dc, bitmap);
    Clear(fill);
  }
  ~Canvas() {
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  void Clear(COLORREF fill) {
    QImage* img = PfDCImage(dc);
    img->fill(QColor(GetRValue(fill), GetGValue(fill), GetBValue(fill)));
  }
  // Pixel at device coordinates, as 0x00bbggrr.
  COLORREF At(int x, int y) const {
    QRgb c = PfDCImage(dc)->pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
  }
  QImage Image() const { return PfDCImage(dc)->copy(); }
  // Bounding box of pixels that differ from `bg` (empty rect when none).
  QRect Ink(COLORREF bg = RGB(255, 255, 255)) const {
    QRect r;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (At(x, y) != bg) r |= QRect(x, y, 1, 1);
    return r;
  }
  int Count(COLORREF c) const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) n += At(x, y) == c;
    return n;
  }
};

inline std::ostream& operator<<(std::ostream& os, const CRect& r) {
  return os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
inline std::ostream& operator<<(std::ostream& os, const QRect& r) {
  return os << "QRect(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}

// Where tests leave pictures for a person to look at.
inline std::string ArtifactPath(const char* name) {
  const char* dir = std::getenv("PF_TEST_ARTIFACTS");
  return std::string(dir && *dir ? dir : ".") + "/" + name;
}

// Fills one after another, as notation draws them: the same brush selected
// again and again, another colour, an outline with a hollow brush, a clip
// taken back, a slanted figure. Cells of u device pixels, 1.5 u apart, four
// to a row, each with its corners at MoveTo/LineTo points of the path.
namespace fills {
inline POINT CellAt(int i, int u) { return POINT{u / 2 + (i % 4) * (3 * u / 2), u / 2 + (i / 4) * (3 * u / 2)}; }

inline void PathRect(HDC dc, int l, int t, int r, int b) {
  BeginPath(dc);
  MoveToEx(dc, l, t, nullptr);
  LineTo(dc, r, t);
  LineTo(dc, r, b);
  LineTo(dc, l, b);
  CloseFigure(dc);
  EndPath(dc);
  FillPath(dc);
}

// Fills the cell with the brush selected for it alone, as a drawing routine
// selects its brush and puts the old one back.
inline void FillCell(HDC dc, int i, int u, HBRUSH brush) {
  const POINT p = CellAt(i, u);
  HGDIOBJ old = SelectObject(dc, brush);
  PathRect(dc, p.x, p.y, p.x + u, p.y + u);
  SelectObject(dc, old);
}

// between(i) runs before cell i is drawn (text on a printer).
template <class Between>
void Draw(HDC dc, int u, Between between) {
  HBRUSH black = (HBRUSH)GetStockObject(BLACK_BRUSH);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), red2 = CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  between(0);
  FillCell(dc, 0, u, black);
  between(1);
  FillCell(dc, 1, u, red);
  // A hollow rectangle right after a fill: its outline only.
  between(2);
  const POINT p2 = CellAt(2, u);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  Rectangle(dc, p2.x, p2.y, p2.x + u, p2.y + u);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  // The left half clipped, then the clip taken back.
  between(3);
  const POINT p3 = CellAt(3, u);
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, p3.x, p3.y, p3.x + u / 2, p3.y + u);
  FillCell(dc, 3, u, red);
  RestoreDC(dc, saved);
  between(4);
  FillCell(dc, 4, u, red);
  // A triangle: the upper left half.
  between(5);
  const POINT p5 = CellAt(5, u);
  oldBrush = SelectObject(dc, black);
  BeginPath(dc);
  MoveToEx(dc, p5.x, p5.y, nullptr);
  LineTo(dc, p5.x + u, p5.y);
  LineTo(dc, p5.x, p5.y + u);
  CloseFigure(dc);
  EndPath(dc);
  FillPath(dc);
  SelectObject(dc, oldBrush);
  // Another brush of the same colour, then another colour.
  between(6);
  FillCell(dc, 6, u, red2);
  between(7);
  FillCell(dc, 7, u, blue);
  DeleteObject(red);
  DeleteObject(red2);
  DeleteObject(blue);
}

// Checks the cells through at(x, y) in the DC's pixels, k read pixels to one.
template <class At>
void Check(int u, At at) {
  auto inside = [&](int i, double fx, double fy) {
    const POINT p = CellAt(i, u);
    return at(p.x + (int)(fx * u), p.y + (int)(fy * u));
  };
  const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0), red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
  EXPECT_EQ(inside(0, 0.5, 0.5), black);
  EXPECT_EQ(inside(1, 0.5, 0.5), red);
  EXPECT_EQ(inside(2, 0.5, 0.5), white) << "a hollow rectangle after a fill is not filled";
  EXPECT_EQ(inside(2, 0.0, 0.5), black) << "its outline is drawn";
  EXPECT_EQ(inside(3, 0.25, 0.5), red);
  EXPECT_EQ(inside(3, 0.75, 0.5), white) << "the clip holds";
  EXPECT_EQ(inside(4, 0.75, 0.5), red) << "the clip is taken back";
  EXPECT_EQ(inside(5, 0.25, 0.25), black);
  EXPECT_EQ(inside(5, 0.8, 0.8), white) << "a slanted figure keeps its shape";
  EXPECT_EQ(inside(6, 0.5, 0.5), red);
  EXPECT_EQ(inside(7, 0.5, 0.5), blue);
}
}  // namespace fills
