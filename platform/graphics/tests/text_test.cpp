// Fonts, text output, metrics and extents, glyph metrics and outlines.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <vector>

#include "canvas.h"
#include "platform/fontdata.h"

namespace text_test {

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kRed = RGB(255, 0, 0);

HFONT Font(const char* face, int height, int weight = FW_NORMAL, int width = 0, int escapement = 0,
           BYTE charset = ANSI_CHARSET, BYTE underline = 0) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfWeight = weight;
  lf.lfCharSet = charset;
  lf.lfUnderline = underline;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

// Selects a font for the life of the object.
struct UseFont {
  HDC dc;
  HFONT font;
  HGDIOBJ old;
  UseFont(HDC d, HFONT f) : dc(d), font(f), old(SelectObject(d, f)) {}
  ~UseFont() {
    SelectObject(dc, old);
    DeleteObject(font);
  }
};

SIZE Extent(HDC dc, const char* text) {
  SIZE s{0, 0};
  GetTextExtentPoint32(dc, text, (int)std::strlen(text), &s);
  return s;
}

// Expected values come from the fonts' own tables (advance widths, OS/2
// ascent and descent) scaled to the em and rounded per character.
TEST(Text, ExtentsOfTheMetricCompatibleFaces) {
  Canvas cv(10, 10);
  struct Case {
    const char* face;
    int height, weight;
    int width;
    int cell;
  } cases[] = {
      {"Arial", -20, FW_NORMAL, 108, 22},
      {"Arial", -100, FW_NORMAL, 545, 112},
      {"Times New Roman", -100, FW_NORMAL, 527, 111},
      {"Courier New", -100, FW_NORMAL, 720, 113},
      {"Courier", -20, FW_NORMAL, 144, 23},
      {"Arial", -100, FW_BOLD, 584, 112},
      {"arial", 112, FW_NORMAL, 545, 112},  // a positive height is the cell height
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.face << " " << c.height << " " << c.weight);
    UseFont f(cv.dc, Font(c.face, c.height, c.weight));
    SIZE s = Extent(cv.dc, "Hello, World");
    EXPECT_EQ(s.cx, c.width);
    EXPECT_EQ(s.cy, c.cell);
  }
}

TEST(Text, MetricsOfArial) {
  Canvas cv(10, 10);
  UseFont f(cv.dc, Font("Arial", -100));
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(cv.dc, &tm));
  EXPECT_EQ(tm.tmAscent, 91);
  EXPECT_EQ(tm.tmDescent, 21);
  EXPECT_EQ(tm.tmHeight, 112);
  EXPECT_EQ(tm.tmInternalLeading, 12);
  EXPECT_EQ(tm.tmExternalLeading, 3);
  EXPECT_EQ(tm.tmAveCharWidth, 59);
  EXPECT_EQ(tm.tmWeight, FW_NORMAL);
  EXPECT_EQ(tm.tmFirstChar, 32);
  EXPECT_EQ(tm.tmLastChar, 255);
  EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
  EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH);  // set means variable pitch
  char face[64];
  GetTextFace(cv.dc, sizeof face, face);
  EXPECT_STREQ(face, "Liberation Sans");
  INT w[2];
  GetCharWidth32(cv.dc, 'H', 'I', w);
  EXPECT_EQ(w[0], 72);  // 1479 units of 2048
  EXPECT_EQ(w[1], 28);  // 569
}

TEST(Text, MetricsAndExtentsAreInLogicalUnits) {
  Canvas cv(10, 10);
  SetMapMode(cv.dc, MM_TWIPS);
  UseFont f(cv.dc, Font("Arial", -1500));  // 1500 twips = 100 pixels
  SIZE s = Extent(cv.dc, "Hello, World");
  EXPECT_EQ(s.cx, 545 * 15);
  EXPECT_EQ(s.cy, 112 * 15);
  TEXTMETRIC tm;
  GetTextMetrics(cv.dc, &tm);
  EXPECT_EQ(tm.tmAscent, 91 * 15);
  // CreatePointFont: 12 points on a 96 dpi screen is 16 pixels, here 240 twips.
  CFont pf;
  CDC* dc = CDC::FromHandle(cv.dc);
  ASSERT_TRUE(pf.CreatePointFont(120, "Arial", dc));
  LOGFONT lf;
  pf.GetLogFont(&lf);
  EXPECT_EQ(lf.lfHeight, -240);
  PfDeleteTempGdiMaps();
}

// What a DC measures with its font, in its logical units.
struct Measured {
  LONG height, ascent, average;
  SIZE extent;
  bool operator==(const Measured& o) const {
    return height == o.height && ascent == o.ascent && average == o.average && extent.cx == o.extent.cx &&
           extent.cy == o.extent.cy;
  }
};
Measured Measure(HDC dc) {
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  return Measured{tm.tmHeight, tm.tmAscent, tm.tmAveCharWidth, Extent(dc, "Hello, World")};
}

// One DC keeps the font it realised last; each step changes the font, the
// mapping or both, and the DC measures what a new DC set up alike measures.
TEST(Text, TheFontADcRealisedLastFollowsItsFontAndMapping) {
  Canvas kept(10, 10);
  HFONT arial = Font("Arial", -20), times = Font("Times New Roman", -40), narrow = Font("Arial", -20, FW_NORMAL, 6);
  struct Step {
    const char* what;
    std::function<HFONT()> font;
    int mapMode;
    SIZE window, viewport;
  };
  HFONT remade = nullptr;
  const std::vector<Step> steps = {
      {"arial", [&] { return arial; }, MM_TEXT, {1, 1}, {1, 1}},
      {"another font", [&] { return times; }, MM_TEXT, {1, 1}, {1, 1}},
      {"the first again", [&] { return arial; }, MM_TEXT, {1, 1}, {1, 1}},
      {"twice the size", [&] { return arial; }, MM_ANISOTROPIC, {1, 1}, {2, 2}},
      {"three times", [&] { return arial; }, MM_ANISOTROPIC, {1, 1}, {3, 3}},
      {"y flipped", [&] { return arial; }, MM_ANISOTROPIC, {1, -1}, {3, 3}},
      {"a stretched font", [&] { return narrow; }, MM_ANISOTROPIC, {1, 1}, {3, 3}},
      {"wider across only", [&] { return narrow; }, MM_ANISOTROPIC, {1, 1}, {5, 3}},
      {"units again", [&] { return narrow; }, MM_TEXT, {1, 1}, {1, 1}},
      // The font measured last is freed and one of another size made, most
      // likely in its place.
      {"a font made anew",
       [&] {
         SelectObject(kept.dc, GetStockObject(SYSTEM_FONT));
         DeleteObject(narrow);
         narrow = nullptr;
         remade = Font("Arial", -32, FW_NORMAL, 9);
         return remade;
       },
       MM_TEXT,
       {1, 1},
       {1, 1}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    HFONT font = step.font();
    SelectObject(kept.dc, font);
    SetMapMode(kept.dc, step.mapMode);
    if (step.mapMode == MM_ANISOTROPIC) {
      SetWindowExtEx(kept.dc, step.window.cx, step.window.cy, nullptr);
      SetViewportExtEx(kept.dc, step.viewport.cx, step.viewport.cy, nullptr);
    }
    Canvas fresh(10, 10);
    HGDIOBJ old = SelectObject(fresh.dc, font);
    SetMapMode(fresh.dc, step.mapMode);
    if (step.mapMode == MM_ANISOTROPIC) {
      SetWindowExtEx(fresh.dc, step.window.cx, step.window.cy, nullptr);
      SetViewportExtEx(fresh.dc, step.viewport.cx, step.viewport.cy, nullptr);
    }
    const Measured want = Measure(fresh.dc), got = Measure(kept.dc);
    EXPECT_TRUE(got == want) << "height " << got.height << " against " << want.height << ", extent " << got.extent.cx
                             << " against " << want.extent.cx;
    SelectObject(fresh.dc, old);
  }
  // A saved state brings back its mapping and what the font measured then.
  SetMapMode(kept.dc, MM_TEXT);
  SelectObject(kept.dc, arial);
  const Measured plain = Measure(kept.dc);
  const int saved = SaveDC(kept.dc);
  SetMapMode(kept.dc, MM_ANISOTROPIC);
  SetViewportExtEx(kept.dc, 4, 4, nullptr);
  EXPECT_FALSE(Measure(kept.dc) == plain);
  RestoreDC(kept.dc, saved);
  EXPECT_TRUE(Measure(kept.dc) == plain);
  SelectObject(kept.dc, GetStockObject(SYSTEM_FONT));
  for (HFONT f : {arial, times, remade}) DeleteObject(f);
}

// A realised font keeps the glyph and advance of each byte it has looked up:
// two fonts, and one of them at two sizes, taken in turn on one DC each
// measure their own characters (extents by advance, a width by glyph).
TEST(Text, EachFontAndSizeKeepsTheCharactersItLookedUp) {
  Canvas cv(10, 10);
  HFONT arial = Font("Arial", -100), times = Font("Times New Roman", -100);
  struct Step {
    const char* what;
    HFONT font;
    int shrink;  // logical units per device pixel
    LONG extent;
    INT widthOfI;
  } steps[] = {
      {"arial", arial, 1, 545, 28},         {"times", times, 1, 527, 33},
      {"arial a fifth", arial, 5, 540, 30},  // 108 and 6 pixels at an em of 20
      {"arial again", arial, 1, 545, 28},   {"times again", times, 1, 527, 33},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    SelectObject(cv.dc, step.font);
    SetMapMode(cv.dc, MM_ANISOTROPIC);
    SetWindowExtEx(cv.dc, step.shrink, step.shrink, nullptr);
    SetViewportExtEx(cv.dc, 1, 1, nullptr);
    EXPECT_EQ(Extent(cv.dc, "Hello, World").cx, step.extent);
    INT w = 0;
    ASSERT_TRUE(GetCharWidth32(cv.dc, 'I', 'I', &w));
    EXPECT_EQ(w, step.widthOfI);
  }
  SelectObject(cv.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(arial);
  DeleteObject(times);
}

TEST(Text, WidthStretchesAndWeightAndItalicChooseFaces) {
  Canvas cv(10, 10);
  int natural, stretched;
  {
    UseFont f(cv.dc, Font("Arial", -100));
    natural = Extent(cv.dc, "{}{}").cx;
  }
  {
    UseFont f(cv.dc, Font("Arial", -100, FW_NORMAL, 118));  // twice the average width of 59
    stretched = Extent(cv.dc, "{}{}").cx;
    TEXTMETRIC tm;
    GetTextMetrics(cv.dc, &tm);
    EXPECT_EQ(tm.tmAveCharWidth, 118);
    EXPECT_EQ(tm.tmHeight, 112);
  }
  EXPECT_NEAR(stretched, 2 * natural, 4);
  LOGFONT lf{};
  lf.lfHeight = -50;
  lf.lfItalic = 1;
  std::strcpy(lf.lfFaceName, "Times New Roman");
  UseFont f(cv.dc, CreateFontIndirect(&lf));
  TEXTMETRIC tm;
  GetTextMetrics(cv.dc, &tm);
  EXPECT_EQ(tm.tmItalic, 1);
}

TEST(Text, AlignmentPlacesTheReferencePoint) {
  Canvas cv(300, 200);
  UseFont f(cv.dc, Font("Arial", -40));
  SetBkMode(cv.dc, TRANSPARENT);
  SIZE ext = Extent(cv.dc, "HH");
  struct Case {
    UINT align;
    int x, y;
    QRect expect;  // where the ink of "HH" must lie (cap height 29, left bearing 3)
  } cases[] = {
      {TA_LEFT | TA_BASELINE, 100, 100, QRect(100, 71, ext.cx, 29)},
      {TA_LEFT | TA_TOP, 100, 100, QRect(100, 107, ext.cx, 29)},    // ascent 36
      {TA_LEFT | TA_BOTTOM, 100, 100, QRect(100, 63, ext.cx, 29)},  // descent 8
      {TA_RIGHT | TA_BASELINE, 100, 100, QRect(100 - ext.cx, 71, ext.cx, 29)},
      {TA_CENTER | TA_BASELINE, 100, 100, QRect(100 - ext.cx / 2, 71, ext.cx, 29)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    cv.Clear(kWhite);
    SetTextAlign(cv.dc, c.align);
    TextOut(cv.dc, c.x, c.y, "HH", 2);
    QRect ink = cv.Ink();
    EXPECT_TRUE(c.expect.adjusted(0, -1, 0, 1).contains(ink)) << ink << " in " << c.expect;
    EXPECT_NEAR(ink.top(), c.expect.top(), 1);
    EXPECT_NEAR(ink.bottom(), c.expect.bottom(), 1);
  }
}

TEST(Text, UpdateCpAdvancesTheCurrentPositionByEachOutput) {
  Canvas cv(300, 60);
  UseFont f(cv.dc, Font("Arial", -20));
  SetTextAlign(cv.dc, TA_UPDATECP | TA_BASELINE);
  MoveToEx(cv.dc, 10, 40, nullptr);
  TextOut(cv.dc, 0, 0, "Hello, ", 7);
  TextOut(cv.dc, 0, 0, "World", 5);
  POINT cp;
  GetCurrentPositionEx(cv.dc, &cp);
  EXPECT_EQ(cp.x, 10 + 108);
  EXPECT_EQ(cp.y, 40);
  // The same as one output of the whole text.
  QImage twoParts = cv.Image();
  cv.Clear(kWhite);
  SetTextAlign(cv.dc, TA_BASELINE);
  TextOut(cv.dc, 10, 40, "Hello, World", 12);
  EXPECT_EQ(cv.Image(), twoParts);
}

TEST(Text, OpaqueBackgroundUnderlineAndColours) {
  Canvas cv(200, 60);
  UseFont f(cv.dc, Font("Arial", -20, FW_NORMAL, 0, 0, ANSI_CHARSET, 1));
  SetTextColor(cv.dc, kRed);
  SetBkColor(cv.dc, RGB(0, 0, 255));
  SetBkMode(cv.dc, OPAQUE);
  TextOut(cv.dc, 5, 5, "Hello, World", 12);
  EXPECT_EQ(cv.Ink(), QRect(5, 5, 108, 22));  // the whole cell is filled
  EXPECT_GT(cv.Count(kRed), 100);
  // The underline runs under the whole text.
  int underlined = 0;
  for (int x = 5; x < 113; ++x)
    for (int y = 5 + 18; y < 5 + 22; ++y) underlined += cv.At(x, y) == kRed;
  EXPECT_GE(underlined, 108);
}

TEST(Text, EscapementRotatesTheText) {
  Canvas cv(200, 200);
  SetBkMode(cv.dc, TRANSPARENT);
  {
    UseFont f(cv.dc, Font("Arial", -30, FW_NORMAL, 0, 900));
    TextOut(cv.dc, 100, 150, "Hello", 5);
  }
  QRect ink = cv.Ink();
  // Counterclockwise by 90 degrees: the text runs upward from the reference
  // point, and the top of its cell (the alignment) faces left.
  EXPECT_GT(ink.height(), 2 * ink.width());
  EXPECT_NEAR(ink.bottom(), 150, 3);
  EXPECT_GE(ink.left(), 100);
  EXPECT_LE(ink.right(), 100 + 34);
}

TEST(Text, ExtTextOutOpaqueRectangleSpacingAndClipping) {
  Canvas cv(200, 60);
  UseFont f(cv.dc, Font("Arial", -20));
  SetBkColor(cv.dc, RGB(0, 255, 0));
  RECT r{10, 10, 60, 40};
  ExtTextOut(cv.dc, 10, 10, ETO_OPAQUE | ETO_CLIPPED, &r, "WWWWWWWWWW", 10, nullptr);
  EXPECT_EQ(cv.Ink(), QRect(10, 10, 50, 30));
  // Character spacing from the caller.
  cv.Clear(kWhite);
  SetBkMode(cv.dc, TRANSPARENT);
  INT dx[3] = {40, 40, 40};
  ExtTextOut(cv.dc, 10, 10, 0, nullptr, "lll", 3, dx);
  QRect ink = cv.Ink();
  EXPECT_NEAR(ink.width(), 80 + 2, 2);
}

TEST(Text, DrawTextFlags) {
  Canvas cv(200, 100);
  UseFont f(cv.dc, Font("Arial", -20));
  SetBkMode(cv.dc, TRANSPARENT);
  RECT calc{0, 0, 0, 0};
  EXPECT_EQ(DrawText(cv.dc, "Hello, World\nsecond", -1, &calc, DT_CALCRECT), 44);
  EXPECT_EQ(CRect(calc), CRect(0, 0, 108, 44));
  EXPECT_EQ(cv.Ink(), QRect());  // measuring draws nothing
  // Centred on one line, vertically too.
  RECT box{0, 0, 200, 100};
  DrawText(cv.dc, "Hello, World", -1, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  QRect ink = cv.Ink();
  EXPECT_NEAR(ink.center().x(), 100, 3);
  EXPECT_NEAR(ink.top(), (100 - 22) / 2 + 4, 3);
  // DT_VCENTER without DT_SINGLELINE leaves the text at the top.
  cv.Clear(kWhite);
  DrawText(cv.dc, "Hello", -1, &box, DT_VCENTER);
  EXPECT_LT(cv.Ink().top(), 10);
  // Word breaks wrap at spaces to the width of the rectangle.
  RECT narrow{0, 0, 70, 100};
  EXPECT_EQ(DrawText(cv.dc, "Hello, World", -1, &narrow, DT_WORDBREAK | DT_CALCRECT), 44);
  // "&File" shows "File" with an underlined F; "&&" is one ampersand.
  RECT a{0, 0, 0, 0}, b{0, 0, 0, 0};
  DrawText(cv.dc, "&File", -1, &a, DT_CALCRECT);
  DrawText(cv.dc, "File", -1, &b, DT_CALCRECT);
  EXPECT_EQ(CRect(a), CRect(b));
  DrawText(cv.dc, "A&&B", -1, &a, DT_CALCRECT);
  DrawText(cv.dc, "A&B", -1, &b, DT_CALCRECT | DT_NOPREFIX);
  EXPECT_EQ(CRect(a), CRect(b));
}

// The outline of 'l' in Liberation Sans at 2048 pixels is its stored
// rectangle: (138,0) (138,1484) (318,1484) (318,0).
TEST(Glyphs, NativeOutlineOfAKnownCharacter) {
  Canvas cv(10, 10);
  UseFont f(cv.dc, Font("Arial", -2048));
  MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm;
  ASSERT_NE(GetGlyphOutline(cv.dc, 'l', GGO_METRICS, &gm, 0, nullptr, &identity), GDI_ERROR);
  EXPECT_EQ(gm.gmBlackBoxX, 180u);
  EXPECT_EQ(gm.gmBlackBoxY, 1484u);
  EXPECT_EQ(gm.gmptGlyphOrigin.x, 138);
  EXPECT_EQ(gm.gmptGlyphOrigin.y, 1484);
  EXPECT_EQ(gm.gmCellIncX, 455);
  DWORD size = GetGlyphOutline(cv.dc, 'l', GGO_NATIVE, &gm, 0, nullptr, &identity);
  ASSERT_EQ(size, sizeof(TTPOLYGONHEADER) + 4 + 3 * sizeof(POINTFX));
  std::vector<uint8_t> buf(size);
  EXPECT_EQ(GetGlyphOutline(cv.dc, 'l', GGO_NATIVE, &gm, size, buf.data(), &identity), size);
  auto* h = reinterpret_cast<TTPOLYGONHEADER*>(buf.data());
  EXPECT_EQ(h->cb, size);
  EXPECT_EQ(h->dwType, (DWORD)TT_POLYGON_TYPE);
  EXPECT_EQ(h->pfxStart.x.value, 138);
  EXPECT_EQ(h->pfxStart.y.value, 0);
  auto* c = reinterpret_cast<TTPOLYCURVE*>(buf.data() + sizeof(TTPOLYGONHEADER));
  EXPECT_EQ(c->wType, TT_PRIM_LINE);
  ASSERT_EQ(c->cpfx, 3);
  const int expect[3][2] = {{138, 1484}, {318, 1484}, {318, 0}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c->apfx[i].x.value, expect[i][0]);
    EXPECT_EQ(c->apfx[i].y.value, expect[i][1]);
    EXPECT_EQ(c->apfx[i].x.fract, 0);
  }
  EXPECT_EQ(GetGlyphOutline(cv.dc, 'l', GGO_NATIVE, &gm, size - 1, buf.data(), &identity), GDI_ERROR);
  EXPECT_EQ(GetGlyphOutline(cv.dc, 'l', GGO_NATIVE, &gm, 0, nullptr, nullptr), GDI_ERROR);
  ABC abc;
  ASSERT_TRUE(GetCharABCWidths(cv.dc, 'l', 'l', &abc));
  EXPECT_EQ(abc.abcA, 138);
  EXPECT_EQ(abc.abcB, 180u);
  EXPECT_EQ(abc.abcC, 137);
}

// Metrics asked again (kept per realised font under the identity matrix)
// are those of the font and matrix asked: 'l' at 2048 pixels, then at half
// the size, narrowed (lfWidth 455: a stretch of about 0.38) and under a
// doubling matrix, each twice, and at 2048 again after the others were
// freed.
TEST(Glyphs, MetricsAskedAgainBelongToTheFontAndMatrixAsked) {
  Canvas cv(10, 10);
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  const MAT2 twice{{0, 2}, {0, 0}, {0, 0}, {0, 2}};
  struct Case {
    const char* name;
    int height, width;
    const MAT2* matrix;
    UINT boxX, boxY;
    int originX, cellX;
  } cases[] = {
      {"2048", -2048, 0, &identity, 180, 1484, 138, 455},       {"1024", -1024, 0, &identity, 90, 742, 69, 228},
      {"narrow", -2048, 455, &identity, 69, 1484, 51, 171},     {"doubled", -2048, 0, &twice, 360, 2968, 276, 910},
      {"2048 again", -2048, 0, &identity, 180, 1484, 138, 455},
  };
  for (const Case& c : cases) {
    UseFont f(cv.dc, Font("Arial", c.height, FW_NORMAL, c.width));
    for (int round = 0; round < 2; ++round) {
      GLYPHMETRICS gm{};
      ASSERT_EQ(GetGlyphOutline(cv.dc, 'l', GGO_METRICS, &gm, 0, nullptr, c.matrix), 1u) << c.name;
      EXPECT_NEAR(gm.gmBlackBoxX, c.boxX, 1) << c.name << " round " << round;
      EXPECT_NEAR(gm.gmBlackBoxY, c.boxY, 1) << c.name << " round " << round;
      EXPECT_NEAR(gm.gmptGlyphOrigin.x, c.originX, 1) << c.name << " round " << round;
      EXPECT_NEAR(gm.gmCellIncX, c.cellX, 1) << c.name << " round " << round;
    }
  }
}

// 'o' starts at its on-curve point (1053,542); its first two curves keep the
// font's runs of off-curve points.
TEST(Glyphs, QuadraticContoursKeepTheStoredPoints) {
  Canvas cv(10, 10);
  UseFont f(cv.dc, Font("Arial", -2048));
  MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm;
  DWORD size = GetGlyphOutline(cv.dc, 'o', GGO_NATIVE, &gm, 0, nullptr, &identity);
  ASSERT_NE(size, GDI_ERROR);
  std::vector<uint8_t> buf(size);
  GetGlyphOutline(cv.dc, 'o', GGO_NATIVE, &gm, size, buf.data(), &identity);
  auto* h = reinterpret_cast<TTPOLYGONHEADER*>(buf.data());
  EXPECT_EQ(h->pfxStart.x.value, 1053);
  EXPECT_EQ(h->pfxStart.y.value, 542);
  auto* c1 = reinterpret_cast<TTPOLYCURVE*>(buf.data() + sizeof(TTPOLYGONHEADER));
  EXPECT_EQ(c1->wType, TT_PRIM_QSPLINE);
  ASSERT_EQ(c1->cpfx, 3);
  EXPECT_EQ(c1->apfx[0].x.value, 1053);
  EXPECT_EQ(c1->apfx[0].y.value, 258);
  EXPECT_EQ(c1->apfx[1].x.value, 803);
  EXPECT_EQ(c1->apfx[1].y.value, -20);
  EXPECT_EQ(c1->apfx[2].x.value, 565);
  auto* c2 = reinterpret_cast<TTPOLYCURVE*>(reinterpret_cast<uint8_t*>(c1) + 4 + 3 * sizeof(POINTFX));
  EXPECT_EQ(c2->wType, TT_PRIM_QSPLINE);
  ASSERT_EQ(c2->cpfx, 5);
  EXPECT_EQ(c2->apfx[0].x.value, 452);
  EXPECT_EQ(c2->apfx[4].x.value, 86);
  EXPECT_EQ(c2->apfx[4].y.value, 542);
  // Two contours: the outside and the counter.
  auto* h2 = reinterpret_cast<TTPOLYGONHEADER*>(buf.data() + h->cb);
  EXPECT_EQ(h2->dwType, (DWORD)TT_POLYGON_TYPE);
  EXPECT_EQ(h->cb + h2->cb, size);
}

// Symbol fonts made with common font tools carry their codes at U+F000+code in
// a Unicode character map. Selected with the symbol character set, the single
// bytes reach those glyphs, and the code range is reported as single bytes.
TEST(Fonts, SymbolCodesReachPrivateUseCodesOfAUnicodeMap) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString font = dir.filePath("private.ttf");
  std::string cmd = "/usr/bin/python3 " SOURCE_DIR "/tests/make_symbol_font.py '" + font.toStdString() + "' --unicode";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  EXPECT_EQ(PfRegisterFontFolder(dir.path().toUtf8().constData()), 1);
  Canvas cv(200, 100);
  UseFont f(cv.dc, Font("Pf Test Private", -100, FW_NORMAL, 0, 0, SYMBOL_CHARSET));
  char face[64];
  GetTextFace(cv.dc, sizeof face, face);
  EXPECT_STREQ(face, "Pf Test Private");
  EXPECT_EQ(Extent(cv.dc, "\x41\xCF\x41").cx, 260);
  TEXTMETRIC tm;
  GetTextMetrics(cv.dc, &tm);
  EXPECT_EQ(tm.tmCharSet, SYMBOL_CHARSET);
  EXPECT_EQ(tm.tmFirstChar, 0x41);
  EXPECT_EQ(tm.tmLastChar, 0xCF);
  SetTextAlign(cv.dc, TA_BASELINE);
  SetBkMode(cv.dc, TRANSPARENT);
  TextOut(cv.dc, 20, 80, "\xCF", 1);
  EXPECT_EQ(cv.Ink(), QRect(20, 50, 120, 10));  // the bar, y 200..300 of 1000 units
  MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS byCode, byPrivateCode;
  ASSERT_NE(GetGlyphOutline(cv.dc, 0xCF, GGO_METRICS, &byCode, 0, nullptr, &identity), GDI_ERROR);
  ASSERT_NE(GetGlyphOutline(cv.dc, 0xF0CF, GGO_METRICS, &byPrivateCode, 0, nullptr, &identity), GDI_ERROR);
  EXPECT_EQ(byCode.gmBlackBoxX, 120u);
  EXPECT_EQ(byPrivateCode.gmBlackBoxX, 120u);
  EXPECT_EQ(byCode.gmptGlyphOrigin.y, byPrivateCode.gmptGlyphOrigin.y);
}

// A face name that another face answered until a font folder brought its
// own: the font selected in a DC measures the new face's characters, none
// the first face looked up.
TEST(Fonts, AFaceRegisteredLaterAnswersForTheCharactersOfItsName) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString font = dir.filePath("later.ttf");
  std::string cmd =
      "/usr/bin/python3 " SOURCE_DIR "/tests/make_symbol_font.py '" + font.toStdString() + "' '--family=Pf Test Later'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  Canvas cv(10, 10);
  UseFont f(cv.dc, Font("Pf Test Later", -100, FW_NORMAL, 0, 0, SYMBOL_CHARSET));
  const LONG before = Extent(cv.dc, "\x41\x41").cx;
  EXPECT_EQ(PfRegisterFontFolder(dir.path().toUtf8().constData()), 1);
  EXPECT_EQ(Extent(cv.dc, "\x41\x41").cx, 140);  // the square's advance, 700 of 1000 units
  INT w = 0;
  ASSERT_TRUE(GetCharWidth32(cv.dc, 0x41, 0x41, &w));
  EXPECT_EQ(w, 70);
  EXPECT_NE(before, 140);
}

TEST(Fonts, ShippedFontFoldersResolveByFaceAndSymbolCodesAddressSingleBytes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString font = dir.filePath("symbol.ttf");
  std::string cmd = "/usr/bin/python3 " SOURCE_DIR "/tests/make_symbol_font.py '" + font.toStdString() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  EXPECT_EQ(PfRegisterFontFolder(dir.path().toUtf8().constData()), 1);
  EXPECT_EQ(PfRegisterFontFolder("/no/such/folder"), 0);
  Canvas cv(200, 100);
  UseFont f(cv.dc, Font("Pf Test Symbol", -100, FW_NORMAL, 0, 0, SYMBOL_CHARSET));
  char face[64];
  GetTextFace(cv.dc, sizeof face, face);
  EXPECT_STREQ(face, "Pf Test Symbol");
  EXPECT_EQ(Extent(cv.dc, "\x41").cx, 70);
  EXPECT_EQ(Extent(cv.dc, "\xCF").cx, 120);  // a byte above 127 is its own code
  EXPECT_EQ(Extent(cv.dc, "\x41\xCF\x41").cx, 260);
  TEXTMETRIC tm;
  GetTextMetrics(cv.dc, &tm);
  EXPECT_EQ(tm.tmCharSet, SYMBOL_CHARSET);
  EXPECT_EQ(tm.tmFirstChar, 0x41);
  EXPECT_EQ(tm.tmLastChar, 0xCF);
  EXPECT_EQ(tm.tmHeight, 100);
  SetTextAlign(cv.dc, TA_BASELINE);
  SetBkMode(cv.dc, TRANSPARENT);
  TextOut(cv.dc, 20, 80, "\x41", 1);
  // The square spans x 100..600 and y 0..500 of 1000 units.
  EXPECT_EQ(cv.Ink(), QRect(30, 30, 50, 50));
  MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm;
  GetGlyphOutline(cv.dc, 0xCF, GGO_METRICS, &gm, 0, nullptr, &identity);
  EXPECT_EQ(gm.gmBlackBoxX, 120u);
  EXPECT_EQ(gm.gmBlackBoxY, 10u);
  EXPECT_EQ(gm.gmptGlyphOrigin.y, 30);
}

// The tables of the selected font are the file's own, as an independent
// reader (fontTools) reads them: whole, from an offset on, cut to the room
// given; a table the font lacks, table 0 (the whole file), an offset beyond
// the table and a handle that names no DC fail.
TEST(Fonts, TablesOfTheSelectedFontAreTheFilesOwn) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string font = dir.filePath("tables.ttf").toStdString();
  std::string cmd =
      "/usr/bin/python3 " SOURCE_DIR "/tests/make_symbol_font.py '" + font + "' '--family=Pf Test Tables'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  EXPECT_EQ(PfRegisterFontFolder(dir.path().toUtf8().constData()), 1);
  Canvas cv(10, 10);
  UseFont f(cv.dc, Font("Pf Test Tables", -100, FW_NORMAL, 0, 0, SYMBOL_CHARSET));
  auto tag = [](const char* t) {
    return (DWORD)(BYTE)t[0] | (DWORD)(BYTE)t[1] << 8 | (DWORD)(BYTE)t[2] << 16 | (DWORD)(BYTE)t[3] << 24;
  };
  for (const char* name : {"head", "cmap", "glyf", "hmtx"}) {
    SCOPED_TRACE(name);
    const std::string hex = dir.filePath(QString(name) + ".hex").toStdString();
    cmd =
        "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
        "open(sys.argv[3], 'w').write(TTFont(sys.argv[1]).reader[sys.argv[2]].hex())\" '" +
        font + "' " + name + " '" + hex + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    QFile file(QString::fromStdString(hex));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray expected = QByteArray::fromHex(file.readAll());
    ASSERT_GT(expected.size(), 4);
    const DWORD size = GetFontData(cv.dc, tag(name), 0, nullptr, 0);
    ASSERT_EQ(size, (DWORD)expected.size());
    std::vector<char> got(size + 8, 0x55);
    EXPECT_EQ(GetFontData(cv.dc, tag(name), 0, got.data(), size + 8), size);
    EXPECT_EQ(QByteArray(got.data(), (int)size), expected);
    EXPECT_EQ(GetFontData(cv.dc, tag(name), 3, nullptr, 0), size - 3);
    EXPECT_EQ(GetFontData(cv.dc, tag(name), 3, got.data(), 2), 2u);
    EXPECT_EQ(QByteArray(got.data(), 2), expected.mid(3, 2));
    EXPECT_EQ(GetFontData(cv.dc, tag(name), size, got.data(), 4), GDI_ERROR);
  }
  char unused[4];
  EXPECT_EQ(GetFontData(cv.dc, tag("CFF "), 0, unused, 4), GDI_ERROR);
  EXPECT_EQ(GetFontData(cv.dc, 0, 0, unused, 4), GDI_ERROR);
  EXPECT_EQ(GetFontData(nullptr, tag("head"), 0, unused, 4), GDI_ERROR);
}

}  // namespace

}  // namespace text_test
