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
