// Helpers of the display tests: a profile of the test's own from which the
// notation fonts are rebuilt, and device contexts over images in layout
// units (twips, y upward) at a resolution and zoom.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "grafton/MCMusicFont.h"
#include "grafton/MCTextFonts.h"
#include "platform/cdc.h"
#include "platform/graphics_qt.h"
#include "platform/profile.h"

// Each test gets an empty profile; WriteProfile fills "Settings\Font" and
// "Settings\Notation" and rebuilds the fonts from it.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/display-test-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    m_folder = pattern;
    const char* previous = std::getenv("PF_PROFILE_DIR");
    m_hadPrevious = previous != nullptr;
    if (previous) m_previous = previous;
    ::setenv("PF_PROFILE_DIR", m_folder.c_str(), 1);
    PfProfileTestReset();
    PfProfileSetRegistryKey("Suite");
    PfProfileSetAppName("DisplayTests");
    PfProfileTestReset();
    RebuildFonts();
  }
  void TearDown() override {
    PfProfileTestReset();
    if (m_hadPrevious)
      ::setenv("PF_PROFILE_DIR", m_previous.c_str(), 1);
    else
      ::unsetenv("PF_PROFILE_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    RebuildFonts();
  }
  // Lines of the .reg form ("\"Key\"=\"text\"" or "\"Key\"=dword:hex") per section.
  void WriteProfile(const std::string& font, const std::string& notation = "") {
    const std::string text = "[HKEY_CURRENT_USER\\Software\\Suite\\DisplayTests\\Settings\\Font]\n" + font +
                             "\n[HKEY_CURRENT_USER\\Software\\Suite\\DisplayTests\\Settings\\Notation]\n" + notation;
    ASSERT_TRUE(PfProfileTestWriteFile((m_folder + "/DisplayTests.reg").c_str(), text.c_str()));
    RebuildFonts();
  }
  static void RebuildFonts() {
    MCMusicFont::RebuildForTest();
    RebuildTextFontsForTest();
  }

  std::string m_folder;
  std::string m_previous;
  bool m_hadPrevious = false;
};

// A white image with a DC in twips, y upward: dpi device pixels per inch at
// a zoom in percent; logical (0, 0) lands on device origin.
struct TwipsSurface {
  QImage image;
  HDC hdc;
  CDC dc;
  TwipsSurface(int width, int height, int dpi, int zoom = 100, QPoint origin = QPoint())
      : image(width, height, QImage::Format_RGB32) {
    image.fill(Qt::white);
    hdc = PfCreateSurfaceDC(&image);
    dc.Attach(hdc);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1440, 1440);
    dc.SetViewportExt(dpi * zoom / 100, -dpi * zoom / 100);
    dc.SetViewportOrg(origin.x(), origin.y());
    dc.SetBkMode(TRANSPARENT);
  }
  ~TwipsSurface() {
    dc.Detach();
    DeleteDC(hdc);
  }
  TwipsSurface(const TwipsSurface&) = delete;
  TwipsSurface& operator=(const TwipsSurface&) = delete;
  const QImage& Image() {
    PfFlushDC(hdc);
    return image;
  }
  // Logical rectangle to device pixels (normalised).
  QRect ToDevice(CRect r) {
    POINT pts[2] = {{r.left, r.top}, {r.right, r.bottom}};
    dc.LPtoDP(pts, 2);
    return QRect(QPoint(std::min(pts[0].x, pts[1].x), std::min(pts[0].y, pts[1].y)),
                 QPoint(std::max(pts[0].x, pts[1].x) - 1, std::max(pts[0].y, pts[1].y) - 1));
  }
};

// A white image with a DC in pixels (MM_TEXT).
struct PixelSurface {
  QImage image;
  HDC hdc;
  CDC dc;
  PixelSurface(int width, int height) : image(width, height, QImage::Format_RGB32) {
    image.fill(Qt::white);
    hdc = PfCreateSurfaceDC(&image);
    dc.Attach(hdc);
  }
  ~PixelSurface() {
    dc.Detach();
    DeleteDC(hdc);
  }
  PixelSurface(const PixelSurface&) = delete;
  PixelSurface& operator=(const PixelSurface&) = delete;
  const QImage& Image() {
    PfFlushDC(hdc);
    return image;
  }
};

inline bool Inked(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 160; }

inline int InkIn(const QImage& img, const QRect& r) {
  int n = 0;
  const QRect c = r & img.rect();
  for (int y = c.top(); y <= c.bottom(); ++y)
    for (int x = c.left(); x <= c.right(); ++x) n += Inked(img, x, y);
  return n;
}

// The smallest rectangle holding every inked pixel (null when none).
inline QRect InkBox(const QImage& img) {
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (Inked(img, x, y)) box |= QRect(x, y, 1, 1);
  return box;
}

inline std::string ArtifactPath(const std::string& name) {
  std::filesystem::create_directories(ARTIFACT_DIR);
  return std::string(ARTIFACT_DIR) + "/" + name;
}

// One page of a PDF file drawn by `draw` through the printer DC in twips (y
// upward from the paper's top left), read back at `dpi` through pdftoppm and
// saved as the artifact `name`.png. A null image, the failure recorded, when
// a step fails.
inline QImage PrintAndReadPdfPage(const std::string& name, short paper, bool landscape, int dpi,
                                  const std::function<void(CDC*)>& draw) {
  QTemporaryDir dir;
  const std::string pdf = dir.filePath("page.pdf").toStdString();
  DEVMODE dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
  dm.dmPaperSize = paper;
  dm.dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  HDC hdc = dir.isValid() ? PfCreatePdfDC(pdf.c_str(), &dm, 600) : nullptr;
  if (!hdc) {
    ADD_FAILURE() << "no PDF printer DC for " << name;
    return QImage();
  }
  CDC dc;
  dc.Attach(hdc);
  dc.m_bPrinting = TRUE;
  DOCINFO di{};
  di.cbSize = sizeof di;
  di.lpszDocName = name.c_str();
  bool printed = dc.StartDoc(&di) > 0 && dc.StartPage() > 0;
  if (printed) {
    dc.SetMapMode(MM_TWIPS);
    draw(&dc);
    printed = dc.EndPage() > 0 && dc.EndDoc() > 0;
  }
  dc.Detach();
  DeleteDC(hdc);
  PfDeleteTempGdiMaps();
  const std::string png = dir.filePath("page").toStdString();
  if (!printed ||
      std::system(("pdftoppm -png -r " + std::to_string(dpi) + " -singlefile '" + pdf + "' '" + png + "'").c_str()) !=
          0) {
    ADD_FAILURE() << "the PDF page of " << name << " was not printed or not read back";
    return QImage();
  }
  const QImage page = QImage(QString::fromStdString(png + ".png")).convertToFormat(QImage::Format_RGB32);
  if (page.isNull()) ADD_FAILURE() << "pdftoppm wrote no picture for " << name;
  page.save(QString::fromStdString(ArtifactPath(name + ".png")));
  return page;
}

// A frame in twips from the paper's top left, y upward, as pixels of a page
// read back at `dpi`.
inline QRect PagePixels(const CRect& f, int dpi) {
  return QRect(QPoint(MulDiv(f.left, dpi, 1440), MulDiv(-f.bottom, dpi, 1440)),
               QPoint(MulDiv(f.right, dpi, 1440) - 1, MulDiv(-f.top, dpi, 1440) - 1));
}
