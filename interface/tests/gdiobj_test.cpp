// The shared pen and brush cache, fonts remade on change, and lines.
#include <gtest/gtest.h>

#include <thread>

#include "interface/controls/MCGdiObj.h"

namespace {

// Checks cached pens and brushes, fonts made on demand, and line geometry, mostly by reading back
// what a memory device context really holds. Handles taken from the context are compared with the
// objects that the cache or the font returns, so a wrapper that merely remembers a selection would
// not pass. The tests of pens and brushes use the same cache, which may already hold entries when
// a test starts.
struct MemDC : CDC {
  MemDC() { CreateCompatibleDC(nullptr); }
  HGDIOBJ Pen() const { return ::GetCurrentObject(m_hDC, OBJ_PEN); }
  HGDIOBJ Brush() const { return ::GetCurrentObject(m_hDC, OBJ_BRUSH); }
};

TEST(PenCache, HitsPairsAndBatches) {
  MCGdiObj& cache = MCGdiObj::GetGdiObj();
  CPen* red0 = cache.GetPen(PS_SOLID, 0, RGB(255, 0, 0));
  EXPECT_EQ(cache.GetPen(PS_SOLID, 0, RGB(255, 0, 0)), red0);
  EXPECT_NE(cache.GetPen(PS_SOLID, 1, RGB(255, 0, 0)), red0);
  EXPECT_NE(cache.GetPen(PS_DASH, 0, RGB(255, 0, 0)), red0);
  EXPECT_EQ(cache.GetSolidBrush(RGB(1, 2, 3)), cache.GetSolidBrush(RGB(1, 2, 3)));

  MemDC dc;
  const HGDIOBJ original = dc.Pen();
  cache.SelectPen(&dc, PS_SOLID, 0, RGB(255, 0, 0));
  EXPECT_EQ(dc.Pen(), red0->m_hObject);
  // Selected over the red pen with no deselection between, so the cache must still remember the
  // context's own pen and not red as the one to restore.
  cache.SelectPen(&dc, PS_SOLID, 3, RGB(0, 0, 255));
  // The return value is the pen that was in use, not the one put back.
  EXPECT_EQ(cache.DeselectPen(&dc)->m_hObject, cache.GetPen(PS_SOLID, 3, RGB(0, 0, 255))->m_hObject);
  EXPECT_EQ(dc.Pen(), original) << "the pen before the first selection comes back";

  // So does a brush: a second selection keeps the first one's previous brush.
  const HGDIOBJ originalBrush = dc.Brush();
  cache.SelectSolidBrush(&dc, RGB(1, 2, 3));
  EXPECT_EQ(dc.Brush(), cache.GetSolidBrush(RGB(1, 2, 3))->m_hObject);
  cache.SelectSolidBrush(&dc, RGB(4, 5, 6));
  EXPECT_EQ(dc.Brush(), cache.GetSolidBrush(RGB(4, 5, 6))->m_hObject);
  cache.DeselectBrush(&dc);
  EXPECT_EQ(dc.Brush(), originalBrush) << "the brush before the first selection comes back";
  cache.DeselectBrush(&dc);
  EXPECT_EQ(dc.Brush(), originalBrush) << "a deselection with nothing held changes nothing";

  // A batch keeps its first pen and brush until it ends.
  cache.SetOptimize(&dc, 1);
  cache.SelectPen(&dc, PS_SOLID, 0, RGB(255, 0, 0));
  cache.SelectSolidBrush(&dc, RGB(1, 2, 3));
  // Inside a batch this does not let go of the red pen: it is still current after the blue one is
  // asked for below.
  cache.DeselectPen(&dc);
  cache.DeselectBrush(&dc);
  cache.SelectPen(&dc, PS_SOLID, 3, RGB(0, 0, 255));
  EXPECT_EQ(dc.Pen(), red0->m_hObject);
  EXPECT_EQ(dc.Brush(), cache.GetSolidBrush(RGB(1, 2, 3))->m_hObject);
  cache.SetOptimize(&dc, 0);
  EXPECT_EQ(dc.Pen(), original);
  EXPECT_EQ(dc.Brush(), originalBrush);
}

// A caller may keep a pen or brush of the cache as long as it likes: asking
// for hundreds of others deletes none of them.
TEST(PenCache, ManyColoursKeepEveryObjectACallerHolds) {
  MCGdiObj& cache = MCGdiObj::GetGdiObj();
  CPen* kept = cache.GetPen(PS_SOLID, 1, RGB(200, 10, 20));
  CBrush* keptBrush = cache.GetSolidBrush(RGB(20, 200, 10));
  // The counts are a baseline, because the cache is shared and earlier tests may have filled it.
  const int pens = cache.GetPenCount(), brushes = cache.GetBrushCount();
  for (int i = 0; i < 600; ++i) {
    // The bits above the low byte go into green. Without them i = 256 would repeat the colour of i
    // = 0, and fewer than 600 pens would be added.
    CPen* pen = cache.GetPen(PS_SOLID, 2, RGB(i & 0xFF, i >> 8, 77));
    ASSERT_NE(pen, nullptr);
    ASSERT_NE(pen->m_hObject, nullptr);
    cache.GetSolidBrush(RGB(i & 0xFF, i >> 8, 5));
  }
  EXPECT_EQ(cache.GetPenCount(), pens + 600) << "every pen is kept";
  EXPECT_EQ(cache.GetBrushCount(), brushes + 600);
  EXPECT_EQ(cache.GetPen(PS_SOLID, 1, RGB(200, 10, 20)), kept);
  EXPECT_EQ(cache.GetSolidBrush(RGB(20, 200, 10)), keptBrush);
  // Both sides name one colour, since 599 is 2 * 256 + 87.
  EXPECT_EQ(cache.GetPen(PS_SOLID, 2, RGB(599 & 0xFF, 599 >> 8, 77)), cache.GetPen(PS_SOLID, 2, RGB(87, 2, 77)));

  // The objects held from before still draw in their colours.
  MemDC dc;
  // A new memory context holds a 1 by 1 monochrome bitmap, so the pixel checks need a colour
  // bitmap of their own.
  HBITMAP bitmap = ::CreateBitmap(20, 20, 1, 32, nullptr);
  HGDIOBJ oldBitmap = ::SelectObject(dc.m_hDC, bitmap);
  RECT all{0, 0, 20, 20};
  ::FillRect(dc.m_hDC, &all, (HBRUSH)keptBrush->m_hObject);
  CPen* before = dc.SelectObject(kept);
  dc.MoveTo(0, 10);
  dc.LineTo(20, 10);
  dc.SelectObject(before);
  // Row 5 lies off the one-pixel line and shows the brush; row 10 shows the pen.
  EXPECT_EQ(::GetPixel(dc.m_hDC, 5, 5), RGB(20, 200, 10));
  EXPECT_EQ(::GetPixel(dc.m_hDC, 5, 10), RGB(200, 10, 20));
  ::SelectObject(dc.m_hDC, oldBitmap);
  ::DeleteObject(bitmap);
}

TEST(Font, RemadeOnlyWhenChangedAndColouredOnce) {
  MCFont font;
  // 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels, the height expected below.
  font.SetFontPointSize(12, 96);
  EXPECT_EQ(font.GetFontPointSize(96), 12);
  LOGFONT lf;
  font.SaveLogFont(&lf);
  EXPECT_EQ(lf.lfHeight, 16);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  // The face name field has 32 characters including the terminator, so 31 remain.
  font.SetFontName("A face name far longer than thirty-one characters");
  font.SaveLogFont(&lf);
  EXPECT_EQ(strlen(lf.lfFaceName), 31u);

  MemDC dc;
  CFont* made = font.GetFont(&dc);
  // The handle is kept because a font remade inside the same CFont would leave the pointer
  // unchanged.
  const HGDIOBJ handle = made->m_hObject;
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(font.GetFont(&dc)->m_hObject, handle) << "nothing changed, nothing remade";

  const COLORREF before = dc.GetTextColor();
  font.SetFontColor(RGB(200, 0, 0));
  font.SelectFont(&dc);
  EXPECT_EQ(dc.GetTextColor(), RGB(200, 0, 0));
  EXPECT_TRUE(font.IsSelected());
  font.DeselectFont(&dc);
  EXPECT_EQ(dc.GetTextColor(), before);
  font.SelectFont(&dc);
  EXPECT_EQ(dc.GetTextColor(), before) << "the colour applies to one selection";

  // Changing a selected font puts the previous font back before remaking it.
  font.SetFontHeight(30);
  // The selection made for the colour check is still open, so the height changes while the font is
  // in the context. GDI does not allow a font to be deleted while it is selected.
  font.GetFont(&dc);
  EXPECT_EQ(::GetCurrentObject(dc.m_hDC, OBJ_FONT), MCFont::s_pFontLast->m_hObject);
  font.DeselectFont(&dc);
  font.SaveLogFont(&lf);
  EXPECT_EQ(lf.lfHeight, 30);
}

namespace {
// What a derived font sees of the base: the changed flag and the selection lock.
class ProbeFont : public MCFont {
 public:
  using MCFont::ClearFontColor;
  using MCFont::GetFontColor;
  using MCFont::GetFontLock;
  using MCFont::IsFontChanged;
  using MCFont::IsFontColorSet;
};
}  // namespace

TEST(Font, DerivedFontsSeeTheChangedFlagAndTheSelectionLock) {
  ProbeFont font;
  EXPECT_EQ(font.IsFontChanged(), 1) << "a new font is made at its first use";
  MemDC dc;
  font.GetFont(&dc);
  EXPECT_EQ(font.IsFontChanged(), 0);
  font.SetFontHeight(-20);
  EXPECT_EQ(font.IsFontChanged(), 1);

  // The lock that a selection holds is the one handed out, and it is recursive.
  font.SelectFont(&dc);
  int taken = -1;
  // Tried from another thread because the lock is recursive: the thread that selected the font
  // would get it.
  std::thread([&] { taken = font.GetFontLock().TryLock(); }).join();
  EXPECT_EQ(taken, 0) << "another thread waits while the font is selected";
  EXPECT_TRUE(font.GetFontLock().TryLock());
  // Balances the extra lock; otherwise the deselection would leave one level held and the last try
  // would fail.
  font.GetFontLock().Unlock();
  font.DeselectFont(&dc);
  std::thread([&] {
    taken = font.GetFontLock().TryLock();
    if (taken) font.GetFontLock().Unlock();
  }).join();
  EXPECT_EQ(taken, 1);

  EXPECT_EQ(font.IsFontColorSet(), 0);
  font.SetFontColor(RGB(1, 2, 3));
  EXPECT_EQ(font.IsFontColorSet(), 1);
  EXPECT_EQ(font.GetFontColor(), RGB(1, 2, 3));
  font.ClearFontColor();
  EXPECT_EQ(font.IsFontColorSet(), 0);
}

TEST(Line, SizesAndEmptiness) {
  // The far end is (1 + 3, 2 - 4) = (4, -2), while Height gives the size without its sign.
  MCLine line(CPoint(1, 2), CSize(3, -4));
  EXPECT_EQ(line.Bottom(), CPoint(4, -2));
  EXPECT_EQ(line.Width(), 3);
  EXPECT_EQ(line.Height(), 4);
  EXPECT_FALSE(line.IsEmpty());
  EXPECT_TRUE(MCLine(5, 5, 5, 5).IsEmpty());
  EXPECT_TRUE(MCLine().IsEmpty());
  line.Reset();
  EXPECT_TRUE(line.IsEmpty());
  EXPECT_EQ(line, MCLine());
  EXPECT_NE(MCLine(0, 0, 1, 0), MCLine());
}

}  // namespace
