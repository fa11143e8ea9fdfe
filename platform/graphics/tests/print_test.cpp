// Printer DCs write PDF files; windows' DCs come from the window layer's hooks.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <regex>
#include <vector>

#include "canvas.h"
#include "platform/picture.h"

namespace {

// A printer DC writing its document to the PDF file at path.
void StartPdf(CDC& dc, const std::string& path) {
  ASSERT_TRUE(dc.CreateDC("WINSPOOL", "PDF", nullptr, nullptr));
  DOCINFO di{};
  di.cbSize = sizeof di;
  di.lpszOutput = path.c_str();
  ASSERT_GT(dc.StartDoc(&di), 0);
}

// Arial of a height in device pixels.
void MakeArial(CFont& font, int height) {
  LOGFONT lf{};
  lf.lfHeight = -height;
  std::strcpy(lf.lfFaceName, "Arial");
  font.CreateFontIndirect(&lf);
}

// The first page of a PDF in a temporary folder, Arial of a height in
// device pixels selected and text drawn transparent.
struct ArialPage {
  QTemporaryDir dir;
  std::string pdf;
  CDC dc;
  CFont font;
  CFont* old = nullptr;
};

void OpenArialPage(ArialPage& page, const char* name, int height) {
  ASSERT_TRUE(page.dir.isValid());
  page.pdf = page.dir.filePath(name).toStdString();
  ASSERT_NO_FATAL_FAILURE(StartPdf(page.dc, page.pdf));
  MakeArial(page.font, height);
  ASSERT_GT(page.dc.StartPage(), 0);
  page.old = page.dc.SelectObject(&page.font);
  page.dc.SetBkMode(TRANSPARENT);
}

// Ends the document and lets the DC go.
void EndPdf(CDC& dc) {
  ASSERT_GT(dc.EndDoc(), 0);
  dc.DeleteDC();
  PfDeleteTempGdiMaps();
}

// A page of the PDF as poppler draws it at dpi, in RGB32; null when it
// cannot be drawn.
QImage RenderedPage(const std::string& pdf, int dpi, int page) {
  const std::string png = pdf + "-page";
  const std::string n = std::to_string(page);
  const std::string cmd =
      "pdftoppm -png -r " + std::to_string(dpi) + " -f " + n + " -l " + n + " -singlefile '" + pdf + "' '" + png + "'";
  if (std::system(cmd.c_str()) != 0) return QImage();
  return QImage(QString::fromStdString(png + ".png")).convertToFormat(QImage::Format_RGB32);
}

std::string Output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

TEST(Printing, TwoPagesReachAPdfThatPopplerReads) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string pdf = dir.filePath("out.pdf").toStdString();
  DEVMODE dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  CDC dc;
  ASSERT_TRUE(dc.CreateDC("WINSPOOL", "PDF", nullptr, &dm));
  EXPECT_TRUE(dc.IsPrinting());
  int dpi = dc.GetDeviceCaps(LOGPIXELSX);
  EXPECT_EQ(dpi, 600);
  {
    // A print quality in dots per inch sets the resolution; one out of the
    // writer's range falls back to 600.
    for (const auto& [quality, expected] : {std::pair{96, 96}, std::pair{1200, 1200}, std::pair{20, 600}}) {
      DEVMODE fine = dm;
      fine.dmFields |= DM_PRINTQUALITY;
      fine.dmPrintQuality = (short)quality;
      CDC ic;
      ASSERT_TRUE(ic.CreateIC(nullptr, nullptr, nullptr, &fine));
      EXPECT_EQ(ic.GetDeviceCaps(LOGPIXELSY), expected) << quality;
    }
  }
  // A4 in twips, through the device units as the layout does it.
  int widthTwips = MulDiv(dc.GetDeviceCaps(PHYSICALWIDTH), 1440, dpi);
  EXPECT_NEAR(widthTwips, 11906, 10);
  EXPECT_GE(dc.GetDeviceCaps(NUMCOLORS), 3);
  EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
  DOCINFO di{};
  di.cbSize = sizeof di;
  di.lpszDocName = "Two pages";
  di.lpszOutput = pdf.c_str();
  ASSERT_GT(dc.StartDoc(&di), 0);
  LOGFONT lf{};
  lf.lfHeight = -240;  // 12 points in twips
  std::strcpy(lf.lfFaceName, "Times New Roman");
  CFont font;
  font.CreateFontIndirect(&lf);
  for (int page = 1; page <= 2; ++page) {
    ASSERT_GT(dc.StartPage(), 0);
    dc.SetMapMode(MM_TWIPS);
    CFont* old = dc.SelectObject(&font);
    char text[32];
    std::snprintf(text, sizeof text, "Page %d", page);
    dc.TextOut(1440, -1440, text, (int)std::strlen(text));
    // Page 2 has a black square one inch from the top left, one inch wide.
    if (page == 2) {
      RECT r{1440, -2880, 2880, -4320};
      dc.FillRect(&r, CBrush::FromHandle((HBRUSH)GetStockObject(BLACK_BRUSH)));
    }
    dc.SelectObject(old);
    ASSERT_GT(dc.EndPage(), 0);
  }
  ASSERT_NO_FATAL_FAILURE(EndPdf(dc));

  std::string info = Output("pdfinfo '" + pdf + "' 2>&1");
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+2\\n"))) << info;
  EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
  EXPECT_NE(info.find("Two pages"), std::string::npos) << info;
  std::string text = Output("pdftotext '" + pdf + "' - 2>&1");
  EXPECT_NE(text.find("Page 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Page 2"), std::string::npos) << text;
  // Page 2 at 72 dpi: the square covers (72..144, 144..216).
  const QImage page = RenderedPage(pdf, 72, 2);
  ASSERT_FALSE(page.isNull());
  EXPECT_EQ(page.pixel(108, 180), qRgb(0, 0, 0));
  EXPECT_EQ(page.pixel(60, 180), qRgb(255, 255, 255));
  EXPECT_EQ(page.pixel(108, 230), qRgb(255, 255, 255));
  page.save(QString::fromStdString(ArtifactPath("graphics_print_page2.png")));
}

// Styled lines keep their pattern's length on paper: at 600 dpi a dot of
// three printer pixels would read as a solid line. Four inches of each
// style, pens 0 and 1 wide, read back at 100 dpi: the dark runs along each
// line are those of a pattern repeating every 6 (dots), 24 (dashes) or
// 24 (dash-dot) pixels of a 96-dpi screen.
TEST(Printing, StyledLinesKeepTheirPatternOnThePrintedPage) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string pdf = dir.filePath("styles.pdf").toStdString();
  CDC dc;
  ASSERT_NO_FATAL_FAILURE(StartPdf(dc, pdf));
  ASSERT_GT(dc.StartPage(), 0);
  dc.SetMapMode(MM_TWIPS);
  struct Row {
    int style, width, runs;  // dark runs along 4 inches, 0: a solid line
  } rows[] = {{PS_SOLID, 1, 1}, {PS_DOT, 1, 64}, {PS_DOT, 0, 64}, {PS_DASH, 1, 16}, {PS_DASHDOT, 0, 32}};
  const int n = (int)(sizeof rows / sizeof rows[0]);
  for (int i = 0; i < n; ++i) {
    CPen pen(rows[i].style, rows[i].width, RGB(0, 0, 0));
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(1440, -1440 * (i + 1));  // an inch apart, from an inch in
    dc.LineTo(1440 * 5, -1440 * (i + 1));
    dc.SelectObject(old);
  }
  ASSERT_GT(dc.EndPage(), 0);
  ASSERT_NO_FATAL_FAILURE(EndPdf(dc));
  const QImage page = RenderedPage(pdf, 100, 1);
  ASSERT_FALSE(page.isNull());
  page.save(QString::fromStdString(ArtifactPath("graphics_print_styles.png")));
  for (int i = 0; i < n; ++i) {
    const int y = 100 * (i + 1);
    int runs = 0, dark = 0;
    bool in = false;
    for (int x = 102; x < 498; ++x) {
      // The line may fall on either of two rows.
      const bool d =
          std::min(qGray(page.pixel(x, y - 1)), std::min(qGray(page.pixel(x, y)), qGray(page.pixel(x, y + 1)))) < 160;
      dark += d;
      if (d && !in) ++runs;
      in = d;
    }
    if (rows[i].runs == 1) {
      EXPECT_EQ(runs, 1) << "row " << i;
      EXPECT_EQ(dark, 396) << "row " << i;
    } else {
      EXPECT_NEAR(runs, rows[i].runs, rows[i].runs / 8 + 1) << "row " << i << " style " << rows[i].style;
      EXPECT_LT(dark, 396 - 2 * runs) << "row " << i << " has gaps";
    }
  }
}

TEST(Printing, WithoutAnOutputFileThereIsNothingToPrintTo) {
  HDC dc = CreateDC("WINSPOOL", "PDF", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFO di{};
  di.cbSize = sizeof di;
  EXPECT_EQ(StartDoc(dc, &di), SP_ERROR);
  EXPECT_EQ(StartPage(dc), SP_ERROR);
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  DeleteDC(dc);
  SIZE a4;
  ASSERT_TRUE(PfPaperSizeOfCode(DMPAPER_A4, &a4));
  EXPECT_EQ(a4.cx, 2100);
  EXPECT_EQ(a4.cy, 2970);
  EXPECT_EQ(PfPaperCodeOfSize(SIZE{2159, 2794}), DMPAPER_LETTER);
  EXPECT_EQ(PfPaperCodeOfSize(SIZE{1000, 1000}), DMPAPER_USER);
  EXPECT_FALSE(PfPaperSizeOfCode(12345, &a4));
}

// A stand-in for the window layer: each window paints into its own image.
struct FakeWindows {
  static QImage image;
  static QRegion update;
  static HDC GetDc(HWND, BOOL) { return PfCreateSurfaceDC(&image); }
  static int Release(HWND, HDC dc) { return DeleteDC(dc); }
  static HDC Begin(HWND, PAINTSTRUCT* ps) {
    HDC dc = PfCreateSurfaceDC(&image);
    PfSetDCSystemRegion(dc, &update);
    QRect b = update.boundingRect();
    ps->hdc = dc;
    ps->rcPaint = RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    return dc;
  }
  static BOOL End(HWND, const PAINTSTRUCT* ps) { return DeleteDC(ps->hdc); }
};
QImage FakeWindows::image;
QRegion FakeWindows::update;

struct FakeWnd {
  HWND GetSafeHwnd() const { return (HWND)0x10; }
};

TEST(WindowDcs, PaintDcsClipToTheUpdateRegionAndClientDcsDrawAnywhere) {
  static const PfWindowDCHooks hooks{&FakeWindows::GetDc, &FakeWindows::Release, &FakeWindows::Begin,
                                     &FakeWindows::End};
  PfSetWindowDCHooks(&hooks);
  FakeWindows::image = QImage(50, 50, QImage::Format_RGB32);
  FakeWindows::image.fill(Qt::white);
  FakeWindows::update = QRegion(10, 10, 10, 10);
  FakeWnd wnd;
  {
    CPaintDC dc(&wnd);
    EXPECT_EQ(CRect(dc.m_ps.rcPaint), CRect(10, 10, 20, 20));
    RECT all{0, 0, 50, 50};
    dc.FillRect(&all, CBrush::FromHandle((HBRUSH)GetStockObject(BLACK_BRUSH)));
  }
  EXPECT_EQ(FakeWindows::image.pixel(15, 15), qRgb(0, 0, 0));
  EXPECT_EQ(FakeWindows::image.pixel(25, 25), qRgb(255, 255, 255));
  {
    CClientDC dc(&wnd);
    dc.SetROP2(R2_NOT);
    dc.MoveTo(0, 30);
    dc.LineTo(50, 30);
  }
  EXPECT_EQ(FakeWindows::image.pixel(40, 30), qRgb(0, 0, 0));
  PfSetWindowDCHooks(nullptr);
  bool thrown = false;
  try {
    CClientDC dc(&wnd);
  } catch (CResourceException* e) {
    thrown = true;
    e->Delete();
  }
  EXPECT_TRUE(thrown);
  PfDeleteTempGdiMaps();
}

}  // namespace

namespace {

// Print preview: the output handle draws on the screen, the attribute handle
// is the printer's, so text is measured as it will be printed.
TEST(Printing, MetricsComeFromTheAttributeHandleAndDrawingGoesToTheOutput) {
  HDC printer = CreateDC("WINSPOOL", "PDF", nullptr, nullptr);
  Canvas screen(200, 100);
  CDC dc;
  dc.m_hDC = screen.dc;
  dc.m_hAttribDC = printer;
  dc.SetMapMode(MM_TWIPS);
  EXPECT_EQ(GetMapMode(printer), MM_TWIPS);
  EXPECT_EQ(GetMapMode(screen.dc), MM_TWIPS);
  EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 600);
  LOGFONT lf{};
  lf.lfHeight = -1440;  // one inch
  std::strcpy(lf.lfFaceName, "Arial");
  CFont font;
  font.CreateFontIndirect(&lf);
  CFont* old = dc.SelectObject(&font);
  TEXTMETRIC attr, out;
  dc.GetTextMetrics(&attr);
  dc.GetOutputTextMetrics(&out);
  // 600 pixels an inch against 96: the same size in twips, rounded at each device.
  EXPECT_EQ(attr.tmAscent, MulDiv(MulDiv(1854, 600, 2048), 1440, 600));
  EXPECT_EQ(out.tmAscent, MulDiv(MulDiv(1854, 96, 2048), 1440, 96));
  MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm;
  dc.GetGlyphOutline('l', GGO_METRICS, &gm, 0, nullptr, &identity);
  EXPECT_EQ(gm.gmCellIncX, 21);  // 455 of 2048 at 96 pixels: the output's device units
  dc.SetBkMode(TRANSPARENT);
  dc.TextOut(0, 0, "l", 1);
  EXPECT_FALSE(screen.Ink().isEmpty());
  dc.SelectObject(old);
  dc.m_hDC = dc.m_hAttribDC = nullptr;
  DeleteDC(printer);
  PfDeleteTempGdiMaps();
}

}  // namespace

namespace {

// Text drawn back to back on a printer goes out as one run: whatever is
// drawn or changed between two pieces of text still comes in its place.
// At 600 dpi, read back at 72: a red H under a blue one (a colour change),
// an H half covered by a white fill after it (a fill), an H drawn before a
// clip that halves the next one (a clip), and the last text of page 1 on
// page 1 only (the end of a page).
TEST(Printing, TextDrawnBackToBackKeepsItsPlaceAmongOtherDrawing) {
  ArialPage sheet;
  ASSERT_NO_FATAL_FAILURE(OpenArialPage(sheet, "runs.pdf", 600));  // an inch in device pixels
  CDC& dc = sheet.dc;
  const std::string& pdf = sheet.pdf;
  CFont* old = sheet.old;
  const CSize cell = dc.GetTextExtent("H", 1);
  ASSERT_GT(cell.cx, 100);
  // Cells an inch and a half apart along the top, an inch down.
  auto left = [](int i) { return 600 + 900 * i; };
  const int top = 600;
  dc.SetTextColor(RGB(0, 0, 0));
  dc.TextOut(left(0), top, "H", 1);
  RECT half{left(0), top, left(0) + cell.cx / 2, top + cell.cy};
  dc.FillRect(&half, CBrush::FromHandle((HBRUSH)GetStockObject(WHITE_BRUSH)));
  dc.TextOut(left(1), top, "H", 1);
  const int saved = dc.SaveDC();
  dc.IntersectClipRect(left(2), top, left(2) + cell.cx / 2, top + cell.cy);
  dc.TextOut(left(2), top, "H", 1);
  dc.RestoreDC(saved);
  dc.TextOut(left(3), top, "HH", 2);
  dc.SetTextColor(RGB(255, 0, 0));
  dc.TextOut(left(4), top, "H", 1);
  dc.SetTextColor(RGB(0, 0, 255));
  dc.TextOut(left(4), top, "H", 1);
  ASSERT_GT(dc.EndPage(), 0);
  ASSERT_GT(dc.StartPage(), 0);
  dc.SetTextColor(RGB(0, 0, 0));
  dc.TextOut(left(0), top, "H", 1);
  dc.SelectObject(old);
  ASSERT_GT(dc.EndPage(), 0);
  ASSERT_NO_FATAL_FAILURE(EndPdf(dc));

  const QImage page1 = RenderedPage(pdf, 72, 1);
  const QImage page2 = RenderedPage(pdf, 72, 2);
  ASSERT_FALSE(page1.isNull());
  ASSERT_FALSE(page2.isNull());
  page1.save(QString::fromStdString(ArtifactPath("graphics_print_runs.png")));
  // Pixels of a kind in the left or right half of cell i (printer pixels
  // read at 72 dpi, a pixel of margin inside).
  auto count = [&](const QImage& page, int i, bool rightHalf, bool (*kind)(QRgb)) {
    const double k = 72.0 / 600.0;
    const int x0 = (int)((left(i) + (rightHalf ? cell.cx / 2 : 0)) * k) + 1;
    const int x1 = (int)((left(i) + (rightHalf ? cell.cx : cell.cx / 2)) * k) - 1;
    int n = 0;
    for (int y = (int)(top * k); y < (int)((top + cell.cy) * k); ++y)
      for (int x = x0; x < x1; ++x) n += kind(page.pixel(x, y));
    return n;
  };
  auto dark = [](QRgb c) { return qGray(c) < 128; };
  auto red = [](QRgb c) { return qRed(c) > 128 && qBlue(c) < 128; };
  auto blue = [](QRgb c) { return qBlue(c) > 128 && qRed(c) < 128; };
  EXPECT_EQ(count(page1, 0, false, dark), 0) << "the fill covers the text before it";
  EXPECT_GT(count(page1, 0, true, dark), 0);
  EXPECT_GT(count(page1, 1, false, dark), 0) << "the clip after the text leaves it whole";
  EXPECT_GT(count(page1, 1, true, dark), 0);
  EXPECT_GT(count(page1, 2, false, dark), 0);
  EXPECT_EQ(count(page1, 2, true, dark), 0) << "the clip halves the text under it";
  EXPECT_GT(count(page1, 3, false, dark), 0);
  EXPECT_EQ(count(page1, 4, false, red) + count(page1, 4, true, red), 0) << "the blue text covers the red";
  EXPECT_GT(count(page1, 4, false, blue), 0);
  EXPECT_EQ(count(page2, 4, false, blue) + count(page2, 4, true, blue), 0) << "page 1's text stays on page 1";
  EXPECT_GT(count(page2, 0, false, dark), 0);
}

// The page descriptions of a PDF file, inflated, in the order written
// (one per page): streams whose dictionary says no more than their length
// and filter.
std::vector<std::string> PageContents(const std::string& pdf) {
  QFile file(QString::fromStdString(pdf));
  std::vector<std::string> out;
  if (!file.open(QIODevice::ReadOnly)) return out;
  const QByteArray bytes = file.readAll();
  for (qsizetype at = 0; (at = bytes.indexOf(">>\nstream\n", at)) >= 0;) {
    const qsizetype dict = bytes.lastIndexOf("<<", at);
    const QByteArray head = bytes.mid(dict, at - dict);
    at += 10;
    const qsizetype end = bytes.indexOf("endstream", at);
    if (end < 0) break;
    if (head.contains("/FlateDecode") && !head.contains("/Length1") && !head.contains("/Type") &&
        !head.contains("/Subtype")) {
      // qUncompress wants the inflated size first; it grows its buffer as needed.
      QByteArray packed("\x00\x10\x00\x00", 4);
      packed += bytes.mid(at, end - at);
      out.push_back(qUncompress(packed).toStdString());
    }
    at = end + 9;
  }
  return out;
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// Fills on paper as on screen, with text between them; an upright rectangle
// reaches the page as a rectangle, a run of fills with the same brush
// selected again sets the colour once, not once per fill, and text of one
// colour stays one text across fills of its colour.
TEST(Printing, FillsAmongTextKeepTheirShapesAndThePageStaysShort) {
  ArialPage sheet;
  ASSERT_NO_FATAL_FAILURE(OpenArialPage(sheet, "fills.pdf", 150));
  CDC& dc = sheet.dc;
  const std::string& pdf = sheet.pdf;
  CFont* old = sheet.old;
  const int u = 600;  // an inch
  fills::Draw(dc.m_hDC, u, [&](int i) {
    const POINT p = fills::CellAt(i, u);
    dc.TextOut(p.x, p.y + u + u / 8, "H", 1);
  });
  ASSERT_GT(dc.EndPage(), 0);
  // A second page: fifty stems, each with the black brush selected anew.
  ASSERT_GT(dc.StartPage(), 0);
  HBRUSH black = (HBRUSH)GetStockObject(BLACK_BRUSH);
  for (int i = 0; i < 50; ++i) {
    HGDIOBJ was = SelectObject(dc.m_hDC, black);
    fills::PathRect(dc.m_hDC, 600 + 60 * i, 600, 624 + 60 * i, 1200);
    SelectObject(dc.m_hDC, was);
  }
  ASSERT_GT(dc.EndPage(), 0);
  // A third: twenty black heads, each with its black stem drawn after it.
  ASSERT_GT(dc.StartPage(), 0);
  const CSize head = dc.GetTextExtent("H", 1);
  for (int i = 0; i < 20; ++i) {
    dc.TextOut(600 + 200 * i, 1200, "H", 1);
    HGDIOBJ was = SelectObject(dc.m_hDC, black);
    fills::PathRect(dc.m_hDC, 600 + 200 * i + head.cx - 24, 600, 600 + 200 * i + head.cx, 1200 + head.cy / 2);
    SelectObject(dc.m_hDC, was);
  }
  dc.SelectObject(old);
  ASSERT_GT(dc.EndPage(), 0);
  ASSERT_NO_FATAL_FAILURE(EndPdf(dc));

  const QImage page = RenderedPage(pdf, 72, 1);
  ASSERT_FALSE(page.isNull());
  page.save(QString::fromStdString(ArtifactPath("graphics_print_fills.png")));
  const double k = 72.0 / 600.0;
  fills::Check(u, [&](int x, int y) {
    const QRgb c = page.pixel((int)(x * k), (int)(y * k));
    // A one-pixel outline reads back grey at 72 dpi.
    if (qGray(c) > 16 && qGray(c) < 240 && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) return RGB(0, 0, 0);
    return RGB(qRed(c), qGreen(c), qBlue(c));
  });
  const std::vector<std::string> contents = PageContents(pdf);
  ASSERT_EQ(contents.size(), 3u);
  const std::string& stems = contents[1];
  EXPECT_EQ(Occurrences(stems, " re\n"), 50u) << "each stem a rectangle";
  EXPECT_LE(Occurrences(stems, " scn\n"), 2u) << "the colour set once for the run";
  const QImage page2 = RenderedPage(pdf, 72, 2);
  ASSERT_FALSE(page2.isNull());
  int dark = 0;
  for (int i = 0; i < 50; ++i) dark += qGray(page2.pixel((int)((612 + 60 * i) * k), (int)(900 * k))) < 200;
  EXPECT_EQ(dark, 50);
  // The heads go out as one text: a fill of their colour between them
  // changes nothing whichever comes first.
  EXPECT_EQ(Occurrences(contents[2], "BT\n"), 1u);
  EXPECT_EQ(Occurrences(contents[2], " re\n"), 20u);
  const QImage page3 = RenderedPage(pdf, 72, 3);
  ASSERT_FALSE(page3.isNull());
  page3.save(QString::fromStdString(ArtifactPath("graphics_print_heads.png")));
  int heads = 0, stemsDrawn = 0;
  for (int i = 0; i < 20; ++i) {
    heads += qGray(page3.pixel((int)((600 + 200 * i + head.cx / 8) * k), (int)((1200 + head.cy / 2) * k))) < 128;
    stemsDrawn += qGray(page3.pixel((int)((600 + 200 * i + head.cx - 12) * k), (int)(800 * k))) < 128;
  }
  EXPECT_EQ(heads, 20);
  EXPECT_EQ(stemsDrawn, 20);
}

// A path filled alternately whose figures are all upright rectangles reaches
// the page as rectangles only while none touches another: an overlap is a
// hole, and stays one. Each case on a page of its own, two figures of a
// quarter inch by an eighth, read back at 100 dpi (6 printer pixels to one).
TEST(Printing, APathOfUprightRectanglesIsWrittenAsRectanglesWhileTheyStayApart) {
  struct Case {
    const char* what;
    int dx, dy;  // the second figure's place from the first's
    bool asRects;
    int holeX, holeY;  // a point between or inside them that stays white, or -1
  } cases[] = {
      {"apart, one over the other", 0, 120, true, 60, 96},
      {"apart, side by side", 240, 0, true, 180, 36},
      {"overlapping: the overlap is a hole", 90, 36, false, 132, 54},
      {"touching", 150, 0, false, -1, -1},
  };
  ArialPage sheet;
  ASSERT_NO_FATAL_FAILURE(OpenArialPage(sheet, "rects.pdf", 60));
  CDC& dc = sheet.dc;
  HGDIOBJ was = SelectObject(dc.m_hDC, GetStockObject(BLACK_BRUSH));
  SetPolyFillMode(dc.m_hDC, ALTERNATE);
  const int x0 = 600, y0 = 600;
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (i > 0) ASSERT_GT(dc.StartPage(), 0);
    const Case& c = cases[i];
    BeginPath(dc.m_hDC);
    for (int k = 0; k < 2; ++k) {
      const int l = x0 + k * c.dx, t = y0 + k * c.dy;
      const POINT figure[5] = {{l, t}, {l + 150, t}, {l + 150, t + 72}, {l, t + 72}, {l, t}};
      Polygon(dc.m_hDC, figure, 5);
    }
    EndPath(dc.m_hDC);
    FillPath(dc.m_hDC);
    ASSERT_GT(dc.EndPage(), 0);
  }
  SelectObject(dc.m_hDC, was);
  dc.SelectObject(sheet.old);
  ASSERT_NO_FATAL_FAILURE(EndPdf(dc));
  const std::vector<std::string> contents = PageContents(sheet.pdf);
  ASSERT_EQ(contents.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Occurrences(contents[i], " re\n"), c.asRects ? 2u : 0u);
    EXPECT_EQ(Occurrences(contents[i], " m\n"), c.asRects ? 0u : 2u);
    const QImage page = RenderedPage(sheet.pdf, 100, (int)i + 1);
    ASSERT_FALSE(page.isNull());
    auto dark = [&](int x, int y) { return qGray(page.pixel((x0 + x) / 6, (y0 + y) / 6)) < 128; };
    EXPECT_TRUE(dark(12, 12)) << "the first figure";
    EXPECT_TRUE(dark(c.dx + 138, c.dy + 60)) << "the second figure";
    if (c.holeX >= 0) EXPECT_FALSE(dark(c.holeX, c.holeY));
  }
}

// Stems and staff lines narrower than a pixel of the page read back are
// filled one by one: a reader snaps the edges of a fill of one rectangle to
// whole pixels, so each prints solid at 100 dpi, where a fill of several
// ("re re f") gives them grey edges. Ten stems half a pixel wide (3 printer
// pixels of 6) at steps that are no whole number of pixels, as polylines
// and as paths.
TEST(Printing, ThinRectanglesPrintWithWholePixels) {
  ArialPage sheet;
  ASSERT_NO_FATAL_FAILURE(OpenArialPage(sheet, "thin.pdf", 60));
  HDC h = sheet.dc.m_hDC;
  HGDIOBJ was = SelectObject(h, GetStockObject(BLACK_BRUSH));
  auto left = [](int i) { return 600 + 61 * i; };
  for (int i = 0; i < 10; ++i) {
    const int l = left(i);
    if (i % 2) {
      fills::PathRect(h, l, 600, l + 3, 1200);
    } else {
      const POINT corners[4] = {{l, 600}, {l + 3, 600}, {l + 3, 1200}, {l, 1200}};
      PfFillPolylinePath(h, corners, 4);
    }
  }
  SelectObject(h, was);
  sheet.dc.SelectObject(sheet.old);
  ASSERT_GT(EndPage(h), 0);
  ASSERT_NO_FATAL_FAILURE(EndPdf(sheet.dc));
  const QImage page = RenderedPage(sheet.pdf, 100, 1);
  ASSERT_FALSE(page.isNull());
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    int darkest = 255;
    for (int x = left(i) / 6 - 1; x <= (left(i) + 3) / 6 + 1; ++x)
      darkest = std::min(darkest, qGray(page.pixel(x, 900 / 6)));
    EXPECT_LT(darkest, 32);
  }
}

// ---------------------------------------------------------------------------
// A printer may write its file on a thread of its own, a page while the next
// one is drawn: the file is the one drawing directly writes.

// How PDF files are written, for the length of a test.
struct PdfWriting {
  explicit PdfWriting(PfPdfWriting mode) { PfSetPdfWriting(mode); }
  ~PdfWriting() { PfSetPdfWriting(kPfPdfAuto); }
};

HFONT Font(const char* face, int height, int escapement = 0, BYTE underline = 0) {
  LOGFONT lf{};
  lf.lfHeight = -height;
  lf.lfEscapement = escapement;
  lf.lfUnderline = underline;
  std::strcpy(lf.lfFaceName, face);
  return CreateFontIndirect(&lf);
}

// A page of a bit of everything the layer prints; the page number varies it.
// bits is a memory DC whose bitmap the page copies, changes and copies again.
void DrawSampler(HDC dc, int page, HDC bits, const PfPicture& picture) {
  const int u = 600;  // an inch
  HFONT fonts[] = {Font("Arial", 90), Font("Times New Roman", 120), Font("Courier New", 70), Font("Arial", 100, 900),
                   Font("Times New Roman", 80, 0, TRUE)};
  const COLORREF colours[] = {RGB(0, 0, 0), RGB(200, 0, 0), RGB(0, 0, 180)};
  HGDIOBJ oldFont = SelectObject(dc, fonts[0]);
  HBRUSH grey = (HBRUSH)GetStockObject(GRAY_BRUSH);
  SetBkMode(dc, TRANSPARENT);
  // Text of several fonts and colours, back to back and between fills.
  for (int i = 0; i < 12; ++i) {
    SelectObject(dc, fonts[(i + page) % 5]);
    SetTextColor(dc, colours[(i + page) % 3]);
    char text[48];
    std::snprintf(text, sizeof text, "Line %d of page %d", i, page);
    TextOut(dc, u / 2, u / 2 + i * 150, text, (int)std::strlen(text));
    if (i % 4 == 3) {
      RECT r{u / 2 - 80, u / 2 + i * 150, u / 2 - 20, u / 2 + i * 150 + 60};
      FillRect(dc, &r, grey);
    }
  }
  SelectObject(dc, fonts[0]);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 255, 0));
  RECT box{4 * u, u / 2, 5 * u, u / 2 + 120};
  ExtTextOut(dc, box.left, box.top, ETO_OPAQUE | ETO_CLIPPED, &box, "Opaque text, clipped to its box", 31, nullptr);
  SetBkMode(dc, TRANSPARENT);
  // Shapes with pens of several styles and widths, hatched and solid fills.
  HPEN dashed = CreatePen(PS_DASH, 1, RGB(0, 128, 0)), wide = CreatePen(PS_SOLID, 12 + page, RGB(0, 0, 255));
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(255, 0, 0)), solid = CreateSolidBrush(RGB(0, 160, 0));
  HGDIOBJ oldPen = SelectObject(dc, dashed);
  HGDIOBJ oldBrush = SelectObject(dc, hatch);
  const int top = 2 * u + u / 2;
  Rectangle(dc, u / 2, top, u + u / 2, top + u);
  SelectObject(dc, wide);
  Ellipse(dc, 2 * u, top, 3 * u, top + u - 100 * page);
  SelectObject(dc, solid);
  RoundRect(dc, 3 * u + u / 4, top, 4 * u, top + u, 100, 100);
  const POINT triangle[3] = {{u / 2, 4 * u}, {u + 50 * page, 4 * u + u / 2}, {u / 2, 5 * u}};
  Polygon(dc, triangle, 3);
  // A band, as a path filled and stroked.
  BeginPath(dc);
  MoveToEx(dc, 2 * u, 4 * u, nullptr);
  const POINT curve[3] = {{3 * u, 4 * u - u / 2}, {4 * u, 4 * u + u / 2}, {5 * u, 4 * u}};
  PolyBezierTo(dc, curve, 3);
  LineTo(dc, 5 * u, 4 * u + 60);
  const POINT back[3] = {{4 * u, 4 * u + u / 2 + 60}, {3 * u, 4 * u - u / 2 + 60}, {2 * u, 4 * u + 60}};
  PolyBezierTo(dc, back, 3);
  CloseFigure(dc);
  EndPath(dc);
  StrokeAndFillPath(dc);
  // A beam of two rows, one path of two upright rectangles.
  BeginPath(dc);
  for (int row = 0; row < 2; ++row) {
    const int y = 4 * u + u / 2 + row * 60;
    const POINT beam[5] = {
        {2 * u, y}, {3 * u - row * 200, y}, {3 * u - row * 200, y + 40}, {2 * u, y + 40}, {2 * u, y}};
    Polygon(dc, beam, 5);
  }
  EndPath(dc);
  FillPath(dc);
  // Clips: a rectangle, an ellipse within a saved state, then none.
  SaveDC(dc);
  IntersectClipRect(dc, 2 * u, 5 * u, 3 * u, 5 * u + u / 2);
  RECT wideBox{u + u / 2, 5 * u - u / 4, 4 * u, 6 * u};
  FillRect(dc, &wideBox, grey);
  HRGN oval = CreateEllipticRgn(3 * u, 5 * u, 4 * u + 100 * page, 6 * u);
  SelectClipRgn(dc, oval);
  FillRect(dc, &wideBox, solid);
  TextOut(dc, 3 * u, 5 * u + u / 3, "Clipped by an ellipse", 21);
  RestoreDC(dc, -1);
  SelectClipRgn(dc, nullptr);
  // A raster operation, as far as a PDF takes it.
  SetROP2(dc, R2_NOTXORPEN);
  MoveToEx(dc, u / 2, 6 * u + u / 2, nullptr);
  LineTo(dc, 5 * u, 6 * u + u / 2);
  SetROP2(dc, R2_COPYPEN);
  // Images: copied and stretched, the bitmap changed (a fill, then an outline
  // that leaves its painter at work on the bitmap), and copied again.
  BitBlt(dc, 5 * u, 2 * u, 32, 32, bits, 0, 0, SRCCOPY);
  StretchBlt(dc, 5 * u, 2 * u + 100, 320, 320, bits, 0, 0, 32, 32, SRCCOPY);
  RECT all{0, 0, 16, 16};
  FillRect(bits, &all, page % 2 ? solid : hatch);
  BitBlt(dc, 5 * u + 100, 2 * u, 32, 32, bits, 0, 0, SRCCOPY);
  Ellipse(bits, 4, 4, 28, 28 - page);
  BitBlt(dc, 5 * u + 200, 2 * u, 32, 32, bits, 0, 0, SRCCOPY);
  BitBlt(dc, 5 * u + 300, 2 * u, 32, 32, bits, 0, 0, SRCCOPY);
  // Qt's own drawing on the painter, a picture, then the layer's again.
  if (QPainter* p = PfDCPainter(dc)) {
    p->setPen(QPen(Qt::magenta, 6));
    p->drawLine(u / 2, 7 * u, 5 * u, 7 * u + 50 * page);
  }
  picture.Draw(dc, RECT{u / 2, 7 * u + u / 4, 2 * u, 8 * u});
  SelectObject(dc, fonts[1]);
  SetTextColor(dc, RGB(0, 100, 100));
  TextOut(dc, 2 * u + u / 2, 7 * u + u / 2, "After the picture", 17);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  for (HFONT f : fonts) DeleteObject(f);
  DeleteObject(dashed);
  DeleteObject(wide);
  DeleteObject(hatch);
  DeleteObject(solid);
  DeleteObject(oval);
}

// Three sampler pages printed into a file.
void PrintSampler(const std::string& pdf) {
  const char svg[] =
      "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='80'>"
      "<rect x='0' y='0' width='60' height='80' fill='#f00'/><circle cx='90' cy='40' r='30' fill='#00f'/>"
      "<text x='4' y='40' font-family='Liberation Sans' font-size='16'>svg</text></svg>";
  PfPicture picture;
  ASSERT_EQ(PfPicture::kOk, picture.Load(svg, sizeof svg - 1));
  Canvas bits(32, 32, RGB(255, 128, 0));
  CDC dc;
  ASSERT_NO_FATAL_FAILURE(StartPdf(dc, pdf));
  for (int page = 1; page <= 3; ++page) {
    ASSERT_GT(dc.StartPage(), 0);
    DrawSampler(dc.m_hDC, page, bits.dc, picture);
    ASSERT_GT(dc.EndPage(), 0);
  }
  ASSERT_NO_FATAL_FAILURE(EndPdf(dc));
}

// print writes direct.pdf in dir drawing directly and pipelined.pdf
// recorded and played; their pages' descriptions must be alike byte for
// byte, pages of them.
void PrintBothWays(const QTemporaryDir& dir, void (*print)(const std::string&), size_t pages, std::string& direct,
                   std::string& pipelined) {
  direct = dir.filePath("direct.pdf").toStdString();
  pipelined = dir.filePath("pipelined.pdf").toStdString();
  {
    PdfWriting mode(kPfPdfDirect);
    ASSERT_NO_FATAL_FAILURE(print(direct));
  }
  {
    PdfWriting mode(kPfPdfPipelined);
    ASSERT_NO_FATAL_FAILURE(print(pipelined));
  }
  const std::vector<std::string> want = PageContents(direct), got = PageContents(pipelined);
  ASSERT_EQ(want.size(), pages);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(got[i] == want[i]) << "page " << i + 1;
}

TEST(PipelinedPrinting, WritesTheFileThatDrawingDirectlyWrites) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string direct, pipelined;
  // The pages' descriptions alike, byte for byte, and the pages alike when
  // drawn (the images are objects of their own).
  ASSERT_NO_FATAL_FAILURE(PrintBothWays(dir, PrintSampler, 3, direct, pipelined));
  for (int page = 1; page <= 3; ++page) {
    const QImage a = RenderedPage(direct, 50, page), b = RenderedPage(pipelined, 50, page);
    ASSERT_FALSE(a.isNull());
    EXPECT_TRUE(a == b) << "page " << page;
    if (page == 1) b.save(QString::fromStdString(ArtifactPath("graphics_print_pipelined.png")));
  }
  EXPECT_EQ(Output("pdfimages -list '" + direct + "' 2>&1"), Output("pdfimages -list '" + pipelined + "' 2>&1"));
}

// Selects a font, a brush and a pen back into a printer DC and ends its page.
void EndPageWith(CDC& dc, HGDIOBJ font, HGDIOBJ brush, HGDIOBJ pen) {
  SelectObject(dc.m_hDC, font);
  SelectObject(dc.m_hDC, brush);
  SelectObject(dc.m_hDC, pen);
  ASSERT_GT(dc.EndPage(), 0);
}

// Bands filled with the DC's brush back to back, with text between them, a
// brush of the same colour made for one fill, a brush changed inside a saved
// state and outlines drawn with a pen: the pages say what drawing directly
// says, no state more and none less.
void PrintBands(const std::string& pdf) {
  CDC dc;
  ASSERT_NO_FATAL_FAILURE(StartPdf(dc, pdf));
  HDC h = dc.m_hDC;
  HFONT font = Font("Arial", 60);
  HBRUSH red = CreateSolidBrush(RGB(200, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 200));
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 120, 0));
  for (int page = 0; page < 2; ++page) {
    ASSERT_GT(dc.StartPage(), 0);
    HGDIOBJ oldFont = SelectObject(h, font), oldBrush = SelectObject(h, red), oldPen = SelectObject(h, pen);
    SetBkMode(h, TRANSPARENT);
    for (int i = 0; i < 12; ++i) {
      const int x = 100 + 80 * i, y = 200 + 40 * page;
      const POINT band[5] = {{x, y}, {x + 10, y}, {x + 10, y + 300}, {x, y + 300}, {x, y}};
      PfFillPolylinePath(h, band, 5);
      SetTextColor(h, i % 3 ? RGB(200, 0, 0) : RGB(0, 0, 0));
      TextOut(h, x, y + 320, "ab", 2);
      const POINT next[4] = {{x + 20, y}, {x + 30, y}, {x + 30, y + 200}, {x + 20, y + 200}};
      PfFillPolylinePath(h, next, 4);
      if (i % 4 == 1) {
        HBRUSH same = CreateSolidBrush(RGB(200, 0, 0));
        RECT r{x + 40, y, x + 60, y + 100};
        FillRect(h, &r, same);
        DeleteObject(same);
      }
      if (i % 4 == 2) {
        const int saved = SaveDC(h);
        SelectObject(h, blue);
        PfFillPolylinePath(h, band, 5);
        RestoreDC(h, saved);
      }
      if (i % 4 == 3) Rectangle(h, x, y + 400, x + 60, y + 460);
      PfFillPolylinePath(h, band, 5);
    }
    ASSERT_NO_FATAL_FAILURE(EndPageWith(dc, oldFont, oldBrush, oldPen));
  }
  ASSERT_NO_FATAL_FAILURE(EndPdf(dc));
  DeleteObject(font);
  DeleteObject(red);
  DeleteObject(blue);
  DeleteObject(pen);
}

TEST(PipelinedPrinting, BandsOfOneBrushAndTextBetweenAreWrittenAsDrawingDirectly) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string direct, pipelined;
  PrintBothWays(dir, PrintBands, 2, direct, pipelined);
}

// A staff of five lines drawn bar by bar, as a score draws it: each bar's
// lines, then its stems and heads. The bars' widths put their ends between
// pixels at 50, 100 and 150 dpi. On page 2 a red box drawn after bar 2 lies
// where bar 3's lines go over it. With breaks, a line with no pen is drawn
// after each bar: nothing on the page, but the printer draws what it kept.
void PrintStaff(const std::string& pdf, bool breaks) {
  CDC dc;
  ASSERT_NO_FATAL_FAILURE(StartPdf(dc, pdf));
  HDC h = dc.m_hDC;
  HFONT font = Font("Arial", 60);
  HBRUSH red = CreateSolidBrush(RGB(220, 0, 0));
  for (int page = 0; page < 2; ++page) {
    ASSERT_GT(dc.StartPage(), 0);
    HGDIOBJ oldFont = SelectObject(h, font), oldBrush = SelectObject(h, GetStockObject(BLACK_BRUSH)),
            oldPen = SelectObject(h, GetStockObject(NULL_PEN));
    SetBkMode(h, TRANSPARENT);
    int x = 601;
    for (int bar = 0; bar < 6; ++bar) {
      const int w = 311 + 7 * bar;
      for (int line = 0; line < 5; ++line) {
        const int y = 600 + 44 * line + (line == 2);
        const POINT corners[4] = {{x, y}, {x + w, y}, {x + w, y + 6}, {x, y + 6}};
        PfFillPolylinePath(h, corners, 4);
      }
      for (int stem = 0; stem < 2; ++stem) {
        const int l = x + 80 + 130 * stem;
        fills::PathRect(h, l, 480, l + 6, 700);
        TextOut(h, l - 40, 660, "o", 1);
      }
      if (page == 1 && bar == 1) {
        RECT box{x + w - 30, 560, x + w + 200, 800};
        FillRect(h, &box, red);
      }
      if (breaks) {
        MoveToEx(h, x, 900, nullptr);
        LineTo(h, x + w, 900);
      }
      x += w;
    }
    ASSERT_NO_FATAL_FAILURE(EndPageWith(dc, oldFont, oldBrush, oldPen));
  }
  ASSERT_NO_FATAL_FAILURE(EndPdf(dc));
  DeleteObject(font);
  DeleteObject(red);
}
void PrintStaffAsOne(const std::string& pdf) { PrintStaff(pdf, false); }

// A printer keeps the fills of the text's colour with its text, and a fill
// that goes on across from one it keeps, at its height, lengthens it: a
// staff line drawn bar by bar is one rectangle on the page, until something
// of another colour is drawn. The pages read back as those of the fills one
// by one, pixel for pixel, drawn directly or on the writer's thread.
TEST(PipelinedPrinting, FillsGoingOnAcrossAreWrittenAsOneAndReadBackAsTheirPieces) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string direct, pipelined;
  ASSERT_NO_FATAL_FAILURE(PrintBothWays(dir, PrintStaffAsOne, 2, direct, pipelined));
  const std::string pieces = dir.filePath("pieces.pdf").toStdString();
  ASSERT_NO_FATAL_FAILURE(PrintStaff(pieces, true));
  const std::vector<std::string> joined = PageContents(pipelined), apart = PageContents(pieces);
  ASSERT_EQ(joined.size(), 2u);
  ASSERT_EQ(apart.size(), 2u);
  // Twelve stems, and five lines: of one piece, or of two about the red box.
  EXPECT_EQ(Occurrences(joined[0], " re\n"), 12u + 5u);
  EXPECT_EQ(Occurrences(joined[1], " re\n"), 12u + 10u + 1u);
  EXPECT_EQ(Occurrences(apart[0], " re\n"), 12u + 30u);
  for (int page = 1; page <= 2; ++page) {
    for (int dpi : {50, 150}) {
      SCOPED_TRACE(testing::Message() << "page " << page << " at " << dpi << " dpi");
      const QImage a = RenderedPage(pieces, dpi, page), b = RenderedPage(pipelined, dpi, page);
      ASSERT_FALSE(a.isNull());
      EXPECT_TRUE(a == b);
      if (page == 2 && dpi == 150) {
        b.save(QString::fromStdString(ArtifactPath("graphics_print_staff.png")));
        // Bar 3's lines go over the red box, which goes over bar 2's (4
        // printer pixels to one).
        const int x = (601 + 311 + 318 + 20) / 4, y = (600 + 44 * 3 + 3) / 4;
        EXPECT_LT(qGray(b.pixel(x, y)), 64);
        const QRgb box = b.pixel(x, y + 5), over = b.pixel(x - 10, y);
        EXPECT_TRUE(qRed(box) > 150 && qGreen(box) < 100) << std::hex << box;
        EXPECT_TRUE(qRed(over) > 150 && qGreen(over) < 100) << std::hex << over;
      }
    }
  }
}

// Text kept to be written as one run changes run with its colour, and a
// band filled in the kept text's colour keeps the run, only when the colours
// are the same: colours apart only in blue, in green or in red stay apart.
TEST(Printing, KeptTextChangesRunWithItsColour) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string pdf = dir.filePath("colours.pdf").toStdString();
  const COLORREF colours[] = {RGB(0, 0, 0), RGB(0, 0, 200), RGB(0, 200, 200), RGB(200, 200, 200), RGB(200, 200, 0)};
  {
    CDC dc;
    ASSERT_NO_FATAL_FAILURE(StartPdf(dc, pdf));
    ASSERT_GT(dc.StartPage(), 0);
    HDC h = dc.m_hDC;
    HFONT font = Font("Arial", 300);
    HGDIOBJ old = SelectObject(h, font);
    SetBkMode(h, TRANSPARENT);
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    HGDIOBJ oldBrush = SelectObject(h, black);
    for (int i = 0; i < 5; ++i) {
      SetTextColor(h, colours[i]);
      TextOut(h, 300 + 600 * i, 300, "\x6E", 1);  // an n: ink across its middle
      // A black band beside each: its colour is the first text's alone.
      const POINT band[4] = {{300 + 600 * i, 700}, {400 + 600 * i, 700}, {400 + 600 * i, 900}, {300 + 600 * i, 900}};
      PfFillPolylinePath(h, band, 4);
    }
    SelectObject(h, oldBrush);
    SelectObject(h, old);
    DeleteObject(black);
    DeleteObject(font);
    ASSERT_GT(dc.EndPage(), 0);
    ASSERT_NO_FATAL_FAILURE(EndPdf(dc));
  }
  const QImage page = RenderedPage(pdf, 100, 1);
  ASSERT_FALSE(page.isNull());
  const double k = 100.0 / 600;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // The darkest pixel of the letter's cell is its colour.
    QRgb ink = qRgb(255, 255, 255);
    for (int y = (int)(330 * k); y < (int)(600 * k); ++y)
      for (int x = (int)((300 + 600 * i) * k); x < (int)((550 + 600 * i) * k); ++x) {
        const QRgb p = page.pixel(x, y);
        if (qRed(p) + qGreen(p) + qBlue(p) < qRed(ink) + qGreen(ink) + qBlue(ink)) ink = p;
      }
    EXPECT_NEAR(qRed(ink), GetRValue(colours[i]), 40);
    EXPECT_NEAR(qGreen(ink), GetGValue(colours[i]), 40);
    EXPECT_NEAR(qBlue(ink), GetBValue(colours[i]), 40);
    const QRgb band = page.pixel((int)((350 + 600 * i) * k), (int)(800 * k));
    EXPECT_LT(qRed(band) + qGreen(band) + qBlue(band), 60);
  }
}

// Forty lines of text and a box moved by n: a page of a test document.
void LinesPage(HDC dc, HFONT font, int n) {
  HGDIOBJ old = SelectObject(dc, font);
  for (int i = 0; i < 40; ++i) TextOut(dc, 100, 100 + 50 * i, "A line of text", 14);
  Rectangle(dc, 100 + n, 100, 400, 400);
  SelectObject(dc, old);
}

// A file that cannot be written fails when the page is begun or ended, at
// once; a document given up removes its file, and a DC let go in the middle
// of one writes what it has; neither waits on anything.
TEST(PipelinedPrinting, FailuresAndEndsMidDocumentAreThoseOfDrawingDirectly) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (PfPdfWriting m : {kPfPdfDirect, kPfPdfPipelined}) {
    SCOPED_TRACE(m == kPfPdfDirect ? "direct" : "pipelined");
    PdfWriting mode(m);
    HFONT font = Font("Arial", 100);
    auto page = [&](HDC dc, int n) { LinesPage(dc, font, n); };
    {
      const std::string nowhere = dir.filePath("missing/out.pdf").toStdString();
      CDC dc;
      ASSERT_NO_FATAL_FAILURE(StartPdf(dc, nowhere));
      ASSERT_GT(dc.StartPage(), 0);
      EXPECT_FALSE(TextOut(dc.m_hDC, 100, 100, "x", 1));
      EXPECT_EQ(dc.EndPage(), SP_ERROR);
      EXPECT_GT(dc.EndDoc(), 0);
      EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(nowhere)));
    }
    {
      const std::string given = dir.filePath("given-up.pdf").toStdString();
      CDC dc;
      ASSERT_NO_FATAL_FAILURE(StartPdf(dc, given));
      for (int n = 0; n < 3; ++n) {
        ASSERT_GT(dc.StartPage(), 0);
        page(dc.m_hDC, n);
        ASSERT_GT(dc.EndPage(), 0);
      }
      ASSERT_GT(dc.StartPage(), 0);
      page(dc.m_hDC, 3);
      EXPECT_GT(dc.AbortDoc(), 0);
      EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(given)));
      // The DC prints again.
      const std::string again = dir.filePath("again.pdf").toStdString();
      DOCINFO di{};
      di.cbSize = sizeof di;
      di.lpszOutput = again.c_str();
      ASSERT_GT(dc.StartDoc(&di), 0);
      ASSERT_GT(dc.StartPage(), 0);
      page(dc.m_hDC, 0);
      ASSERT_GT(dc.EndPage(), 0);
      ASSERT_GT(dc.EndDoc(), 0);
      EXPECT_EQ(PageContents(again).size(), 1u);
    }
    {
      const std::string left = dir.filePath(m == kPfPdfDirect ? "left-direct.pdf" : "left-pipelined.pdf").toStdString();
      HDC dc = CreateDC("WINSPOOL", "PDF", nullptr, nullptr);
      ASSERT_NE(dc, nullptr);
      DOCINFO di{};
      di.cbSize = sizeof di;
      di.lpszOutput = left.c_str();
      ASSERT_GT(StartDoc(dc, &di), 0);
      for (int n = 0; n < 3; ++n) {
        ASSERT_GT(StartPage(dc), 0);
        page(dc, n);
        ASSERT_GT(EndPage(dc), 0);
      }
      ASSERT_GT(StartPage(dc), 0);
      page(dc, 3);
      EXPECT_TRUE(DeleteDC(dc));
      EXPECT_EQ(PageContents(left).size(), 4u);
    }
    DeleteObject(font);
  }
  EXPECT_EQ(PageContents(dir.filePath("left-direct.pdf").toStdString()),
            PageContents(dir.filePath("left-pipelined.pdf").toStdString()));
}

// A document whose file cannot be written whole (the disk fills up) is not
// told to have been printed; the DC then prints the next one whole.
TEST(PipelinedPrinting, AFileThatCannotBeWrittenWholeFailsTheDocument) {
  if (!QFileInfo::exists("/dev/full")) GTEST_SKIP() << "no full device to write to";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (PfPdfWriting m : {kPfPdfDirect, kPfPdfPipelined}) {
    SCOPED_TRACE(m == kPfPdfDirect ? "direct" : "pipelined");
    PdfWriting mode(m);
    HFONT font = Font("Arial", 100);
    auto page = [&](HDC dc, int n) { LinesPage(dc, font, n); };
    CDC dc;
    ASSERT_NO_FATAL_FAILURE(StartPdf(dc, "/dev/full"));
    for (int n = 0; n < 3; ++n) {
      ASSERT_GT(dc.StartPage(), 0);
      page(dc.m_hDC, n);
      ASSERT_GT(dc.EndPage(), 0);
    }
    EXPECT_EQ(dc.EndDoc(), SP_ERROR);
    const std::string next = dir.filePath("next.pdf").toStdString();
    DOCINFO di{};
    di.cbSize = sizeof di;
    di.lpszOutput = next.c_str();
    ASSERT_GT(dc.StartDoc(&di), 0);
    for (int n = 0; n < 2; ++n) {
      ASSERT_GT(dc.StartPage(), 0);
      page(dc.m_hDC, n);
      ASSERT_GT(dc.EndPage(), 0);
    }
    EXPECT_GT(dc.EndDoc(), 0);
    EXPECT_EQ(PageContents(next).size(), 2u);
    dc.DeleteDC();
    DeleteObject(font);
  }
}

// A document given up removes the file it was writing, and nothing else
// found at its path: not a folder, nor a device or a pipe named as output.
TEST(Printing, AGivenUpDocumentRemovesOnlyAFileOfItsOwn) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.filePath("a folder");
  ASSERT_TRUE(QDir().mkdir(folder));
  for (PfPdfWriting m : {kPfPdfDirect, kPfPdfPipelined}) {
    SCOPED_TRACE(m == kPfPdfDirect ? "direct" : "pipelined");
    PdfWriting mode(m);
    CDC dc;
    ASSERT_NO_FATAL_FAILURE(StartPdf(dc, folder.toStdString()));
    ASSERT_GT(dc.StartPage(), 0);
    EXPECT_FALSE(Rectangle(dc.m_hDC, 100, 100, 400, 400));
    EXPECT_GT(dc.AbortDoc(), 0);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    const std::string file = dir.filePath("file.pdf").toStdString();
    DOCINFO di{};
    di.cbSize = sizeof di;
    di.lpszOutput = file.c_str();
    ASSERT_GT(dc.StartDoc(&di), 0);
    ASSERT_GT(dc.StartPage(), 0);
    EXPECT_TRUE(Rectangle(dc.m_hDC, 100, 100, 400, 400));
    EXPECT_GT(dc.AbortDoc(), 0);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file)));
  }
}

}  // namespace
