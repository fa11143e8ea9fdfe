// A closed figure filled in one call (PfFillPolylinePath) against the same
// figure filled as a recorded path: the same pixels on an image and on a
// printed page, an upright rectangle exactly its device pixels.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "canvas.h"

namespace band_test {

namespace {

struct Figure {
  const char* name;
  std::vector<POINT> points;
  bool upright;  // an upright rectangle of some area on the device
};

// Bands as the notation draws them, in the orders it gives their corners,
// at odd places and sizes, empty ones, and figures that are no rectangle.
std::vector<Figure> Figures(int x, int y) {
  auto at = [&](std::vector<POINT> p) {
    for (POINT& q : p) q = POINT{q.x + x, q.y + y};
    return p;
  };
  return {
      {"stem, corners as a vertical line gives them", at({{13, 5}, {13, 38}, {10, 38}, {10, 5}, {13, 5}}), true},
      {"staff line, corners as a horizontal line gives them", at({{3, 47}, {61, 47}, {61, 44}, {3, 44}, {3, 47}}),
       true},
      {"four corners, the other way round", at({{21, 7}, {21, 30}, {28, 30}, {28, 7}}), true},
      {"one unit wide", at({{33, 3}, {34, 3}, {34, 41}, {33, 41}, {33, 3}}), true},
      {"one unit square", at({{40, 9}, {41, 9}, {41, 10}, {40, 10}, {40, 9}}), true},
      {"partly off the top left", at({{-9, -4}, {6, -4}, {6, 2}, {-9, 2}, {-9, -4}}), true},
      {"no width", at({{50, 5}, {50, 30}, {50, 30}, {50, 5}, {50, 5}}), false},
      {"no height", at({{5, 52}, {40, 52}, {40, 52}, {5, 52}, {5, 52}}), false},
      {"slanted", at({{45, 12}, {60, 20}, {60, 24}, {45, 16}, {45, 12}}), false},
      {"not closed", at({{44, 30}, {58, 30}, {58, 40}, {44, 40}, {50, 34}}), false},
  };
}

// The figure as a recorded path, its first point twice: a path the layer
// cannot take for a rectangle.
void FillAsPath(HDC dc, const std::vector<POINT>& p) {
  std::vector<POINT> more{p[0]};
  more.insert(more.end(), p.begin(), p.end());
  BeginPath(dc);
  Polyline(dc, more.data(), (int)more.size());
  CloseFigure(dc);
  EndPath(dc);
  FillPath(dc);
}

// The mappings a score is drawn with: one unit a pixel, and layout units
// of 96 to the inch on 600 dots to the inch with y upward.
struct Mapping {
  const char* name;
  bool scaled;
};

void Map(HDC dc, const Mapping& m) {
  if (!m.scaled) return;
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 96, 96, nullptr);
  SetViewportExtEx(dc, 151, -151, nullptr);
  SetViewportOrgEx(dc, 2, 470, nullptr);
}

// Draws every figure with the brush and mode, in one call or as a path.
void DrawAll(HDC dc, const Mapping& m, HBRUSH brush, int rop, bool oneCall, int x = 0, int y = 0) {
  Map(dc, m);
  HGDIOBJ old = SelectObject(dc, brush);
  SetROP2(dc, rop);
  for (const Figure& f : Figures(x, y)) {
    if (oneCall)
      PfFillPolylinePath(dc, f.points.data(), (int)f.points.size());
    else
      FillAsPath(dc, f.points);
  }
  SelectObject(dc, old);
}

// A background that shows what an inverting mode does to it.
void Stripes(Canvas& cv) {
  QImage* img = PfDCImage(cv.dc);
  for (int y = 0; y < cv.height; ++y)
    for (int x = 0; x < cv.width; ++x) img->setPixel(x, y, (x / 3 + y / 5) % 2 ? 0xFFFFFFFF : 0xFF3060A0);
}

// One canvas for each way of filling; the images and the bounds they
// report are the same.
TEST(FilledFigures, OneCallFillsTheSamePixelsAsThePathOnAnImage) {
  HBRUSH solid = CreateSolidBrush(RGB(20, 40, 200));
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(200, 0, 0));
  const struct {
    const char* name;
    HBRUSH brush;
    int rop;
  } brushes[] = {{"solid", solid, R2_COPYPEN}, {"hatched", hatch, R2_COPYPEN}, {"inverting", solid, R2_NOTXORPEN}};
  for (const Mapping& m : {Mapping{"one unit a pixel", false}, Mapping{"96 to 151, y up", true}}) {
    for (const auto& b : brushes) {
      SCOPED_TRACE(std::string(m.name) + ", " + b.name);
      Canvas path(520, 500), one(520, 500);
      Stripes(path);
      Stripes(one);
      SetBkColor(path.dc, RGB(255, 255, 0));
      SetBkColor(one.dc, RGB(255, 255, 0));
      for (int k = 0; k < 4; ++k) {
        DrawAll(path.dc, m, b.brush, b.rop, false, 70 * k + k, 60 * k);
        DrawAll(one.dc, m, b.brush, b.rop, true, 70 * k + k, 60 * k);
      }
      EXPECT_TRUE(path.Image() == one.Image());
      RECT pathBounds{}, oneBounds{};
      GetBoundsRect(path.dc, &pathBounds, 0);
      GetBoundsRect(one.dc, &oneBounds, 0);
      EXPECT_EQ(CRect(oneBounds), CRect(pathBounds));
      if (path.Image() != one.Image()) {
        path.Image().save(QString::fromStdString(ArtifactPath("graphics_band_path.png")));
        one.Image().save(QString::fromStdString(ArtifactPath("graphics_band_one_call.png")));
      }
    }
  }
  DeleteObject(solid);
  DeleteObject(hatch);
}

// An upright rectangle covers the device pixels from its lower corner up to
// the higher one left out, no more, in either way of filling.
TEST(FilledFigures, AnUprightRectangleCoversExactlyItsDevicePixels) {
  HBRUSH black = (HBRUSH)GetStockObject(BLACK_BRUSH);
  for (const bool oneCall : {false, true}) {
    for (const Figure& f : Figures(20, 20)) {
      if (!f.upright) continue;
      SCOPED_TRACE(std::string(f.name) + (oneCall ? ", one call" : ", as a path"));
      Canvas cv(100, 80);
      HGDIOBJ old = SelectObject(cv.dc, black);
      if (oneCall)
        PfFillPolylinePath(cv.dc, f.points.data(), (int)f.points.size());
      else
        FillAsPath(cv.dc, f.points);
      SelectObject(cv.dc, old);
      const POINT a = f.points[0], c = f.points[2];
      const QRect expected = QRect(QPoint(std::min(a.x, c.x), std::min(a.y, c.y)),
                                   QPoint(std::max(a.x, c.x) - 1, std::max(a.y, c.y) - 1)) &
                             QRect(0, 0, 100, 80);
      EXPECT_EQ(cv.Ink(), expected);
      EXPECT_EQ(cv.Count(RGB(0, 0, 0)), expected.width() * expected.height());
    }
  }
}

// A printer DC writing to path, one page begun.
bool StartPage(HDC* dc, const std::string& path) {
  *dc = CreateDC("WINSPOOL", "PDF", nullptr, nullptr);
  if (!*dc) return false;
  DOCINFO di{};
  di.cbSize = sizeof di;
  di.lpszOutput = path.c_str();
  return StartDoc(*dc, &di) > 0 && ::StartPage(*dc) > 0;
}

// The top left of page 1 of a PDF as poppler draws it at dpi, anti-aliased
// or not; null when it cannot be drawn.
QImage Corner(const std::string& pdf, int dpi, bool smooth) {
  const std::string png = pdf + "-" + std::to_string(dpi) + (smooth ? "-aa" : "");
  const std::string aa = smooth ? "" : " -aa no -aaVector no";
  const std::string cmd = "pdftoppm -png -r " + std::to_string(dpi) + aa + " -x 0 -y 0 -W " +
                          std::to_string(600 * dpi / 600) + " -H " + std::to_string(520 * dpi / 600) +
                          " -singlefile '" + pdf + "' '" + png + "'";
  if (std::system(cmd.c_str()) != 0) return QImage();
  return QImage(QString::fromStdString(png + ".png")).convertToFormat(QImage::Format_RGB32);
}

// On paper: the page filled in single calls is the page filled with paths,
// drawn at the printer's resolution without smoothing and at 100 dpi with
// it; an upright rectangle reaches the page as one.
TEST(FilledFigures, OneCallFillsTheSamePixelsAsThePathOnPaper) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string pdfs[2] = {dir.filePath("path.pdf").toStdString(), dir.filePath("one.pdf").toStdString()};
  HBRUSH black = (HBRUSH)GetStockObject(BLACK_BRUSH);
  for (int i = 0; i < 2; ++i) {
    HDC dc = nullptr;
    ASSERT_TRUE(StartPage(&dc, pdfs[i]));
    for (const Mapping& m : {Mapping{"one unit a pixel", false}, Mapping{"96 to 151, y up", true}}) {
      const int saved = SaveDC(dc);
      DrawAll(dc, m, black, R2_COPYPEN, i == 1, m.scaled ? 0 : 300, m.scaled ? 0 : 370);
      RestoreDC(dc, saved);
    }
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
  }
  for (const int dpi : {600, 100}) {
    SCOPED_TRACE(dpi);
    const QImage path = Corner(pdfs[0], dpi, dpi != 600), one = Corner(pdfs[1], dpi, dpi != 600);
    ASSERT_FALSE(path.isNull());
    ASSERT_FALSE(one.isNull());
    EXPECT_TRUE(path == one);
    if (path != one) {
      path.save(QString::fromStdString(ArtifactPath("graphics_band_printed_path.png")));
      one.save(QString::fromStdString(ArtifactPath("graphics_band_printed_one_call.png")));
    }
  }
  // Where the page's own pixels are the printer's, each rectangle is its
  // device pixels.
  const QImage page = Corner(pdfs[1], 600, false);
  ASSERT_FALSE(page.isNull());
  for (const Figure& f : Figures(300, 370)) {
    if (!f.upright || f.points[0].x < 300) continue;
    SCOPED_TRACE(f.name);
    const POINT a = f.points[0], c = f.points[2];
    const QRect r(QPoint(std::min(a.x, c.x), std::min(a.y, c.y)),
                  QPoint(std::max(a.x, c.x) - 1, std::max(a.y, c.y) - 1));
    int ink = 0, around = 0;
    for (int y = r.top() - 1; y <= r.bottom() + 1; ++y)
      for (int x = r.left() - 1; x <= r.right() + 1; ++x) {
        const bool dark = qGray(page.pixel(x, y)) < 128;
        (r.contains(x, y) ? ink : around) += dark;
      }
    EXPECT_EQ(ink, r.width() * r.height());
    EXPECT_EQ(around, 0);
  }
}

}  // namespace

}  // namespace band_test
