// Page decorations into an image and onto a PDF page: the shadow and the
// outline on the screen only, X-ray boxes, page numbers, the joins of a
// tiled page's sheets while printing, boxes cut by the clip rectangle.
#include <gtest/gtest.h>

#include <cstdlib>

#include "display_support.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "interface/registry/MCRegistry.h"

namespace {

struct OpenLayout : MCLayout {
  using MCLayout::ClipRectTo16;
  using MCLayout::DrawBox;
};

class DecorationsTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    MCRegistry::s_strAppKey.Empty();
    MCLayoutMgr::SetPixelsPerInch(96);
    MCLayoutMgr::SetPageSize(CSize(12240, -15840));
    MCLayoutMgr::SetPageOffset(CSize(720, -720));
    MCLayoutMgr::SetPrintOffset(CSize(360, -360));
    MCLayoutMgr::SetPrintSize(CSize(11520, -15120));
    layout.SetLayoutType(0);
    CArray<int, int&> v;
    v.SetSize(1);
    v[0] = 1;
    layout.SetVisibleTracks(v);
    CRect margins(1440, -1440, -1440, 1440);
    layout.SetMarginOffsets(margins, 0);
    layout.SetMarginOffsets(margins, 1);
    layout.AddPage(2, 2, 0, 0);
    for (int p = 0; p < 2; ++p)
      for (int s = 0; s < 2; ++s) {
        MCSystem* system = layout.GetPage(p, 0)->GetSystem(s, 0);
        system->SetPosition(CPoint(0, -3000 * s));
        system->SetSystemSize(CSize(9000, -2000));
      }
  }
  void TearDown() override {
    MCRegistry::s_strAppKey.Empty();
    ProfileTest::TearDown();
  }
  OpenLayout layout;
};

}  // namespace

TEST_F(DecorationsTest, ShadowOutlineXRayAndNumbersOnTheScreen) {
  layout.ShowMarginRect(1);
  layout.PrepareFonts();
  const int dpi = 96;
  TwipsSurface s(940, 2400, dpi);
  CRect clip(0, 0, 14000, -36000);
  layout.OnDraw(&s.dc, &clip, CPoint(0, 0));
  const QImage& img = s.Image();
  img.save(QString::fromStdString(ArtifactPath("layout-decorations-screen.png")));

  CRect p = layout.GetPageRect(0, -1, -1);
  // The shadow: 180 twips right of and below the page, not above its corner.
  EXPECT_GT(InkIn(img, s.ToDevice(CRect(p.right + 20, p.top - 400, p.right + 160, p.bottom - 180))), 0);
  const QRect right = s.ToDevice(CRect(p.right + 20, p.top - 1000, p.right + 160, p.top - 2000));
  EXPECT_EQ(right.width() * right.height(), InkIn(img, right));
  EXPECT_EQ(0, InkIn(img, s.ToDevice(CRect(p.right + 20, p.top - 20, p.right + 160, p.top - 150))));
  const QRect below = s.ToDevice(CRect(p.left + 1000, p.bottom - 20, p.left + 2000, p.bottom - 160));
  EXPECT_EQ(below.width() * below.height(), InkIn(img, below));
  EXPECT_EQ(0, InkIn(img, s.ToDevice(CRect(p.right + 400, p.top, p.right + 1000, p.bottom))));
  // The outline along the page's left edge.
  EXPECT_GT(InkIn(img, s.ToDevice(CRect(p.left - 20, p.top - 3000, p.left + 20, p.top - 6000))), 10);
  // The margin box and the system boxes (dotted): ink on their lines.
  const CRect m = layout.GetMarginRect(0);
  const CSize off = MCLayoutMgr::GetPageOffset();
  EXPECT_GT(InkIn(img, s.ToDevice(CRect(m.left + off.cx - 20, m.top + off.cy - 4000, m.left + off.cx + 20,
                                        m.top + off.cy - 8000))),
            0);
  // The second page sits one background lower and is decorated too.
  CRect p1 = layout.GetPageRect(1, -1, -1);
  EXPECT_GT(InkIn(img, s.ToDevice(CRect(p1.left - 20, p1.top - 3000, p1.left + 20, p1.top - 6000))), 10);
  // Page numbers: page 0 at the left margin, page 1 at the right, below the
  // top margin line (inside the box, clear of its dotted sides).
  auto light = [&](const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += qGray(img.pixel(x, y)) < 200;
    return n;
  };
  const int x0 = m.left + off.cx, y0 = m.top + off.cy;
  EXPECT_GT(light(s.ToDevice(CRect(x0 + 20, y0 - 20, x0 + 300, y0 - 300))), 0);
  const CRect m1 = layout.GetMarginRect(1);
  const int y1 = m1.top + off.cy + layout.GetBackgroundRect(1).top;
  EXPECT_GT(light(s.ToDevice(CRect(m1.right + off.cx - 300, y1 - 20, m1.right + off.cx - 20, y1 - 300))), 0);
  EXPECT_EQ(0, light(s.ToDevice(CRect(m1.left + off.cx + 20, y1 - 20, m1.left + off.cx + 300, y1 - 300))));
}

TEST_F(DecorationsTest, PageNumberTexts) {
  struct Case {
    int location, offset, page;
    const char* text;
  };
  for (const Case& c : {Case{0, 2, 0, "3"}, Case{2, 0, 4, "-5-"}, Case{1, 0, 1, "2"}}) {
    layout.SetPageNumLocation(c.location);
    layout.SetPageOffset(c.offset);
    EXPECT_EQ(CString(c.text), layout.GetPageNumberText(c.page)) << c.text;
  }
  // With page start 3 neither page shows a number; a track layout shows
  // neither boxes nor numbers.
  for (int variant = 0; variant < 2; ++variant) {
    OpenLayout l;
    l.SetLayoutType(variant == 0 ? 0 : 1);
    l.SetPageStart(variant == 0 ? 3 : 1);
    l.ShowMarginRect(1);
    CRect margins(1440, -1440, -1440, 1440);
    l.SetMarginOffsets(margins, 0);
    l.AddPage(1, 0, 0, 0);
    l.PrepareFonts();
    TwipsSurface s(940, 1200, 96);
    CRect clip(0, 0, 14000, -18000);
    l.OnDraw(&s.dc, &clip, CPoint(0, 0));
    const CRect m = l.GetMarginRect(0);
    const CSize off = MCLayoutMgr::GetPageOffset();
    const QImage& img = s.Image();
    int n = 0;
    const QRect r =
        s.ToDevice(CRect(m.left + off.cx + 20, m.top + off.cy - 20, m.left + off.cx + 300, m.top + off.cy - 300));
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += qGray(img.pixel(x, y)) < 200;
    EXPECT_EQ(0, n) << variant;
  }
}

TEST_F(DecorationsTest, BoxesCutByTheClipAndSixteenBitRects) {
  CRect r(-40000, 5, 40000, 70000);
  OpenLayout::ClipRectTo16(&r);
  EXPECT_EQ(CRect(-32768, 5, 32767, 32767), r);

  TwipsSurface s(100, 100, 1440);  // a pixel a twip
  CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
  CPen* old = s.dc.SelectObject(&pen);
  CRect clip(20, -10, 90, -90);
  OpenLayout::DrawBox(&s.dc, CRect(0, -20, 60, -60), &clip);
  s.dc.SelectObject(old);
  const QImage& img = s.Image();
  img.save(QString::fromStdString(ArtifactPath("layout-decorations-box.png")));
  EXPECT_EQ(0, InkIn(img, QRect(0, 0, 19, 100)));             // nothing left of the clip edge
  EXPECT_EQ(0, InkIn(img, QRect(19, 25, 3, 30)));             // no false edge along the cut
  EXPECT_GT(InkIn(img, QRect(30, 19, 20, 3)), 10);            // top side from the clip edge on
  EXPECT_GT(InkIn(img, QRect(59, 25, 3, 30)), 20);            // right side
  EXPECT_GT(InkIn(img, QRect(30, 59, 20, 3)), 10);            // bottom side
  OpenLayout::DrawBox(&s.dc, CRect(0, -95, 10, -99), &clip);  // outside: nothing
}

// Printing a 2 x 2 tiled page: no shadow or outline, only the join of the
// sheet being printed (column 1, row 0: the horizontal one).
TEST_F(DecorationsTest, SheetJoinsOnAPdfPage) {
  MCLayout::TILES tiles{2, 2};
  layout.SetTileArrangment(tiles);
  layout.SetCurrentColumnRowByPhysicalPageNumber(2);  // sheets count from 1
  ASSERT_EQ(1, layout.GetCurrentColumn());
  ASSERT_EQ(0, layout.GetCurrentRow());
  const QImage page = PrintAndReadPdfPage("layout-decorations-sheet", DMPAPER_LETTER, false, 72, [&](CDC* dc) {
    // The sheet at column 1, row 0 printed: the view's origin brings it to the paper.
    const CRect sheet = layout.GetPageRect(0, 1, 0);
    const CPoint origin(-sheet.left, -sheet.top);
    CRect big(-40000, 40000, 40000, -40000);
    layout.OnDraw(dc, &big, origin);
  });
  ASSERT_FALSE(page.isNull());
  // The horizontal join (a light dotted line): at the printable area's lower
  // edge, 360 + 15120 twips down (774 px at 72 dpi), across the sheet; none
  // at its right edge (594 px) and no shadow.
  auto light = [&](const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += qGray(page.pixel(x, y)) < 250;
    return n;
  };
  int joinInk = 0, verticalInk = 0;
  for (int y = 765; y < 785 && y < page.height(); ++y) joinInk += light(QRect(100, y, 300, 1)) > 100;
  for (int x = 585; x < 600 && x < page.width(); ++x) verticalInk += light(QRect(x, 100, 1, 400)) > 100;
  EXPECT_GT(joinInk, 0);
  EXPECT_EQ(0, verticalInk);
}
