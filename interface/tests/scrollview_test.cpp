// The scrolling view base: conversions in each mapping, limits and bars, the
// off-screen image scrolled by pixels, wheel, keys, the rubber band and its
// automatic scrolling.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "interface/controls/MCScrollView.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"
#include "ui_support.h"

namespace scrollview_test {

namespace {

using uitest::StartUi;

using uitest::ArtifactDir;

COLORREF CellColor(int x, int y) {
  auto cell = [](int v) { return v >= 0 ? v / 10 : (v - 9) / 10; };
  return RGB((cell(x) * 40) & 255, (cell(y) * 60) & 255, 128);
}

int FloorTen(int v) { return v >= 0 ? v / 10 * 10 : (v - 9) / 10 * 10; }

// A view that paints 10 x 10 cells coloured by their view coordinates, and
// keeps the areas it was asked to draw.
class CellView : public MCScrollView {
 public:
  enum Mapping { kText, kScaled, kFlipped, kFar, kMirrored };
  Mapping mapping = kText;
  std::vector<CRect> draws;

  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override {
    MCScrollView::OnPrepareDC(dc, info);
    switch (mapping) {
      case kText: break;
      case kScaled:
        dc->SetMapMode(MM_ANISOTROPIC);
        dc->SetWindowOrg(10, 20);
        dc->SetWindowExt(100, 300);
        dc->SetViewportExt(50, 100);
        break;
      case kFlipped:
        dc->SetMapMode(MM_ANISOTROPIC);
        dc->SetWindowExt(1, 1);
        dc->SetViewportExt(1, -1);
        break;
      case kFar:
        dc->SetMapMode(MM_ANISOTROPIC);
        dc->SetWindowExt(200, 1);
        dc->SetViewportExt(1, 1);
        break;
      case kMirrored:
        dc->SetMapMode(MM_ANISOTROPIC);
        dc->SetWindowOrg(7, -3);
        dc->SetWindowExt(-15, 1440);
        dc->SetViewportExt(4, -96);
        break;
    }
  }
  void OnDraw(CDC* dc) override {
    CRect r = m_rectDraw;
    r.NormalizeRect();
    draws.push_back(r);
    if (mapping != kText) return;
    for (int y = FloorTen(r.top); y < r.bottom; y += 10)
      for (int x = FloorTen(r.left); x < r.right; x += 10) {
        CRect cell(x, y, x + 10, y + 10);
        VPtoLP(&cell);
        dc->FillSolidRect(&cell, CellColor(x, y));
      }
  }
  CRect DrawRect() const { return m_rectDraw; }
};

class Host : public CWnd {
 public:
  Host() { CreateEx(0, AfxRegisterWndClass(0), "Views", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 360, 280, nullptr, 0); }
  ~Host() override { DestroyWindow(); }
};

class ScrollView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartUi(); }
  void SetUp() override {
    host = new Host;
    view = new CellView;
  }
  void TearDown() override {
    if (view->m_hWnd)
      view->DestroyWindow();  // deletes the view
    else
      delete view;
    delete host;
  }
  void Make(CellView::Mapping m, CSize size, int cx = 320, int cy = 240) {
    view->mapping = m;
    view->SetViewSize(size);
    ASSERT_TRUE(view->Create(nullptr, "view", WS_VISIBLE, CRect(0, 0, cx, cy), host, 7));
    view->SetViewSize(size);
    PfUiProcessPending();
  }
  // Pixels of the view area that do not show the cell of their view point.
  int WrongPixels(const QImage& shot, int step = 3) {
    CRect v = view->GetViewRect();
    CPoint off = view->GetScrollOffset();
    int wrong = 0;
    for (int y = v.top; y < v.bottom; y += step)
      for (int x = v.left; x < v.right; x += step) {
        COLORREF c = CellColor(x - v.left + off.x, y - v.top + off.y);
        QRgb p = shot.pixel(x, y);
        wrong += qRed(p) != GetRValue(c) || qGreen(p) != GetGValue(c) || qBlue(p) != GetBValue(c);
      }
    return wrong;
  }
  void Save(const char* name) { PfSaveWindowPng(view->m_hWnd, (ArtifactDir() + "/" + name).c_str()); }
  Host* host = nullptr;
  CellView* view = nullptr;
};

TEST_F(ScrollView, DefaultsAndViewSize) {
  EXPECT_EQ(view->GetViewSize(), CSize(100, 100));
  EXPECT_EQ(view->GetLineScroll(), CSize(5, 5));
  EXPECT_EQ(view->GetPageScroll(), CSize(50, 50));
  EXPECT_EQ(view->GetQuickScrollKey(), (UINT)VK_SHIFT);
  EXPECT_TRUE(view->IsQuickScrollEnabled());
  EXPECT_TRUE(view->IsDragSelectEnabled());
  EXPECT_TRUE(view->GetClearDragRect());
  EXPECT_TRUE(view->GetStealFocus());
  EXPECT_TRUE(view->GetNeedsDraw());
  EXPECT_EQ(view->GetDragSelectStyle(), 0);

  struct Case {
    CellView::Mapping mapping;
    CSize set;
    CRect extent;
  } cases[] = {{CellView::kText, {-300, 200}, {0, 0, 300, 200}},
               {CellView::kFlipped, {-300, 200}, {0, 0, 300, -200}},
               {CellView::kFlipped, {300, -200}, {0, 0, 300, -200}},
               {CellView::kText, {INT_MIN, 5}, {0, 0, INT_MAX, 5}}};
  for (const Case& c : cases) {
    view->mapping = c.mapping;
    view->SetViewSize(c.set);  // before the window exists
    EXPECT_EQ(view->GetExtent(), c.extent) << c.set.cx << "," << c.set.cy;
  }
  Make(CellView::kFlipped, CSize(-300, 200));
  EXPECT_EQ(view->GetExtent(), CRect(0, 0, 300, -200));
  EXPECT_EQ(view->GetViewSize(), CSize(300, -200));
  EXPECT_EQ(view->HorzBar().GetDlgCtrlID(), 1);
  EXPECT_EQ(view->VertBar().GetDlgCtrlID(), 2);
  EXPECT_EQ(view->SizeBox().GetDlgCtrlID(), 3);
}

TEST_F(ScrollView, ConversionsInEachMapping) {
  Make(CellView::kText, CSize(2000, 2000));
  view->ScrollTo(CPoint(40, 60));
  view->UpdateScrollBars();
  ASSERT_EQ(view->GetScrollOffset(), CPoint(40, 60));
  struct Case {
    CellView::Mapping mapping;
    POINT lp, dp;
  } cases[] = {
      {CellView::kText, {5, 7}, {5, 7}},
      // DP = MulDiv(LP - Wo, Ve, We) + Vo, rounded.
      {CellView::kScaled, {111, 321}, {51, 100}},
      {CellView::kScaled, {13, 20}, {2, 0}},
      {CellView::kFlipped, {30, -40}, {30, 40}},
      {CellView::kFar, {4000, 9}, {20, 9}},
  };
  for (const Case& c : cases) {
    view->mapping = c.mapping;
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    POINT p = c.lp;
    view->LPtoDP(&dc, &p, 1);
    EXPECT_EQ(CPoint(p), CPoint(c.dp)) << c.mapping;
    POINT back = c.dp;
    view->DPtoLP(&dc, &back, 1);
    POINT again = back;
    view->LPtoDP(&dc, &again, 1);
    EXPECT_EQ(CPoint(again), CPoint(c.dp)) << c.mapping;
    // VP = LP + offset; DP -> VP -> DP comes back.
    POINT vp = back;
    view->LPtoVP(&vp, 1);
    EXPECT_EQ(CPoint(vp), CPoint(back.x + 40, back.y + 60));
    view->VPtoDP(&dc, &vp, 1);
    EXPECT_EQ(CPoint(vp), CPoint(c.dp));
    // Rectangles convert corner by corner without normalising.
    CRect r(c.lp.x, c.lp.y, c.lp.x, c.lp.y);
    view->LPtoDP(&dc, (RECT*)&r);
    EXPECT_EQ(r, CRect(c.dp.x, c.dp.y, c.dp.x, c.dp.y));
    EXPECT_EQ(view->IsFlipped(&dc), c.mapping == CellView::kFlipped);
  }
  // Hundredths of a millimetre through the viewport extent.
  view->mapping = CellView::kScaled;
  CClientDC dc(view);
  view->OnPrepareDC(&dc);
  POINT hm{2540, 5080};
  view->HMtoDP(&dc, &hm);
  EXPECT_EQ(CPoint(hm), CPoint(50, 200));
  view->DPtoHM(&dc, &hm);
  EXPECT_EQ(CPoint(hm), CPoint(2540, 5080));
  CSize s(254, 254);
  view->HMtoDP(&dc, &s);
  EXPECT_EQ(s, CSize(5, 10));
  // Far-out values saturate instead of overflowing: the flipped axis turns
  // INT_MIN over, the far mapping multiplies by 200, the scroll offset
  // (40, 60) is added or taken off.
  struct Far {
    CellView::Mapping mapping;
    enum { kToDevice, kToLogical, kToView, kFromView } way;
    POINT in, out;
  } fars[] = {
      {CellView::kFlipped, Far::kToDevice, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}},
      {CellView::kFlipped, Far::kToLogical, {INT_MIN, INT_MIN}, {INT_MIN, INT_MAX}},
      {CellView::kFar, Far::kToLogical, {INT_MAX / 100, -(INT_MAX / 100)}, {INT_MAX, -(INT_MAX / 100)}},
      {CellView::kFar, Far::kToLogical, {INT_MIN / 100, 5}, {INT_MIN, 5}},
      // Offsets from the window origin of 2^31 and past it, halves rounded
      // away from zero (the scaled mapping halves x and takes a third of y).
      {CellView::kScaled, Far::kToDevice, {INT_MIN + 10, INT_MIN + 20}, {-1073741824, -715827883}},
      {CellView::kScaled, Far::kToDevice, {INT_MIN + 11, INT_MIN + 21}, {-1073741824, -715827882}},
      {CellView::kScaled, Far::kToDevice, {INT_MIN, INT_MIN}, {-1073741829, -715827889}},
      {CellView::kScaled, Far::kToDevice, {INT_MAX, INT_MAX}, {1073741819, 715827876}},
      {CellView::kScaled, Far::kToLogical, {INT_MIN, INT_MIN}, {INT_MIN + 10, INT_MIN + 20}},
      {CellView::kScaled, Far::kToLogical, {-1073741825, 7}, {INT_MIN + 10, 41}},
      {CellView::kText, Far::kToView, {INT_MAX, INT_MAX - 10}, {INT_MAX, INT_MAX}},
      {CellView::kText, Far::kFromView, {INT_MIN, INT_MIN + 10}, {INT_MIN, INT_MIN}},
  };
  for (const Far& f : fars) {
    view->mapping = f.mapping;
    CClientDC far(view);
    view->OnPrepareDC(&far);
    POINT p = f.in;
    switch (f.way) {
      case Far::kToDevice: view->LPtoDP(&far, &p, 1); break;
      case Far::kToLogical: view->DPtoLP(&far, &p, 1); break;
      case Far::kToView: view->LPtoVP(&p, 1); break;
      case Far::kFromView: view->VPtoLP(&p, 1); break;
    }
    EXPECT_EQ(CPoint(p), CPoint(f.out)) << f.mapping << " way " << f.way << " from " << f.in.x << "," << f.in.y;
  }
}

// A point snapped to the device comes back as LPtoDP then DPtoLP take it,
// in every mapping: halves either side of zero, both signs of extent, and
// offsets from the origins at and past 32 bits.
TEST_F(ScrollView, SnapToDeviceIsTheRoundTrip) {
  Make(CellView::kText, CSize(2000, 2000));
  const int values[] = {0,       1,           -1,          7,          -7,          8,          -8,
                        22,      -22,         719,         -721,       100003,      -100003,    INT_MAX,
                        INT_MIN, INT_MAX - 9, INT_MIN + 9, 1073741823, -1073741824, 2147483600, -2147483600};
  for (CellView::Mapping mapping :
       {CellView::kText, CellView::kScaled, CellView::kFlipped, CellView::kFar, CellView::kMirrored}) {
    view->mapping = mapping;
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    for (int x : values)
      for (int y : {0, -5, 31, INT_MIN, INT_MAX, x}) {
        POINT snapped{x, y}, trip{x, y};
        view->SnapToDevice(&dc, &snapped, 1);
        view->LPtoDP(&dc, &trip, 1);
        view->DPtoLP(&dc, &trip, 1);
        EXPECT_EQ(CPoint(snapped), CPoint(trip)) << mapping << " from " << x << "," << y;
      }
  }
}

TEST_F(ScrollView, LimitsAndBars) {
  Make(CellView::kText, CSize(1000, 100));
  CRect v = view->GetViewRect();
  // The vertical axis fits: its bar is disabled with a full page.
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  view->VertBar().GetScrollInfo(&si, SIF_ALL);
  EXPECT_EQ(si.nPage, 32768u);
  EXPECT_FALSE(view->VertBar().IsWindowEnabled());
  EXPECT_TRUE(view->HorzBar().IsWindowEnabled());
  EXPECT_EQ(view->ScrollBy(CPoint(0, 30), TRUE), CPoint(0, 0));
  // Beyond either end stops at the extent.
  EXPECT_EQ(view->ScrollTo(CPoint(5000, 0)), CPoint(1000 - v.Width(), 0));
  EXPECT_EQ(view->GetScrollOffset(), CPoint(1000 - v.Width(), 0));
  EXPECT_EQ(view->ScrollTo(CPoint(-50, 0)), CPoint(0, 0));
  // End goes to the right edge; the scroll-bar message for the right end too.
  view->SendMessage(WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(view->GetScrollOffset().x, 1000 - v.Width());
  view->SendMessage(WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(view->GetScrollOffset(), CPoint(0, 0));
  view->SendMessage(WM_HSCROLL, SB_BOTTOM, (LPARAM)view->HorzBar().m_hWnd);
  EXPECT_EQ(view->GetScrollOffset().x, 1000 - v.Width());
  view->SendMessage(WM_HSCROLL, SB_LINEUP, (LPARAM)view->HorzBar().m_hWnd);
  EXPECT_EQ(view->GetScrollOffset().x, 1000 - v.Width() - 5);
  view->SendMessage(WM_HSCROLL, SB_PAGEUP, (LPARAM)view->HorzBar().m_hWnd);
  EXPECT_EQ(view->GetScrollOffset().x, 1000 - v.Width() - 55);
  // The bar's position follows the offset and the thumb brings it back.
  view->HorzBar().GetScrollInfo(&si, SIF_ALL);
  EXPECT_NEAR(si.nPos, (1000 - v.Width() - 55) * 32767.0 / 1000, 1);
  view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 16384), (LPARAM)view->HorzBar().m_hWnd);
  EXPECT_NEAR(view->GetScrollOffset().x, 500, 1);
  // The framework's drag scrolling: an axis whose bar is disabled stays; a
  // trial scroll only tells whether it would move.
  CPoint before = view->GetScrollOffset();
  EXPECT_TRUE(view->OnScrollBy(CSize(-10, 40), FALSE));
  EXPECT_EQ(view->GetScrollOffset(), before);
  EXPECT_FALSE(view->OnScrollBy(CSize(0, 40), FALSE));
  EXPECT_TRUE(view->OnScrollBy(CSize(-10, 40), TRUE));
  EXPECT_EQ(view->GetScrollOffset(), CPoint(before.x - 10, 0));
  // A re-tiling keeps the offset and redraws everything.
  view->MoveWindow(0, 0, 300, 200);
  PfUiProcessPending();
  EXPECT_NEAR(view->GetScrollOffset().x, 490, 1);
}

TEST_F(ScrollView, OneAxisScrollMovesTheImageAndDrawsOnlyTheStrip) {
  Make(CellView::kText, CSize(2000, 2000));
  CRect v = view->GetViewRect();
  QImage first = PfGrabWindow(view->m_hWnd);
  EXPECT_EQ(WrongPixels(first), 0);
  ASSERT_FALSE(view->draws.empty());
  EXPECT_EQ(view->draws.back(), CRect(0, 0, v.Width(), v.Height()));
  Save("scrollview-start.png");

  view->draws.clear();
  view->ScrollBy(CPoint(0, 35), TRUE);
  view->UpdateScrollBars();
  QImage down = PfGrabWindow(view->m_hWnd);
  Save("scrollview-down35.png");
  EXPECT_EQ(view->GetScrollOffset(), CPoint(0, 35));
  EXPECT_EQ(WrongPixels(down), 0);
  ASSERT_EQ(view->draws.size(), 1u);
  EXPECT_EQ(view->draws[0], CRect(0, v.Height(), v.Width(), v.Height() + 35));

  view->draws.clear();
  view->ScrollBy(CPoint(-0, -20), TRUE);
  EXPECT_EQ(WrongPixels(PfGrabWindow(view->m_hWnd)), 0);
  ASSERT_EQ(view->draws.size(), 1u);
  EXPECT_EQ(view->draws[0], CRect(0, 15, v.Width(), 35));

  view->draws.clear();
  view->ScrollBy(CPoint(25, 0), TRUE);
  EXPECT_EQ(WrongPixels(PfGrabWindow(view->m_hWnd)), 0);
  ASSERT_EQ(view->draws.size(), 1u);
  EXPECT_EQ(view->draws[0], CRect(v.Width(), 15, v.Width() + 25, 15 + v.Height()));

  // Both axes at once: the whole image is drawn again.
  view->draws.clear();
  view->ScrollBy(CPoint(30, 40), TRUE);
  Save("scrollview-both.png");
  EXPECT_EQ(WrongPixels(PfGrabWindow(view->m_hWnd)), 0);
  ASSERT_EQ(view->draws.size(), 1u);
  EXPECT_EQ(view->draws[0], CRect(55, 55, 55 + v.Width(), 55 + v.Height()));

  // A paint with nothing stale draws nothing and copies the image.
  view->draws.clear();
  view->Invalidate();
  EXPECT_EQ(WrongPixels(PfGrabWindow(view->m_hWnd)), 0);
  EXPECT_TRUE(view->draws.empty());
}

// With the image kept as a ring, a horizontal scroll draws only the columns
// it uncovers (in two parts where they cross the ring's seam) and the window
// shows the right cells every time, also after a vertical scroll, a refresh
// across the seam and a drawing into the image there.
TEST_F(ScrollView, ARingImageDrawsOnlyTheUncoveredColumns) {
  view->EnableImageRing(TRUE);
  Make(CellView::kText, CSize(4000, 2000));
  const CRect v = view->GetViewRect();
  const int w = v.Width(), h = v.Height();
  ASSERT_EQ(WrongPixels(PfGrabWindow(view->m_hWnd), 1), 0);
  CBitmap* image = view->GetImage();
  ASSERT_NE(image, nullptr);
  // Small, page, both ways, and on past the image's width in small steps.
  const int steps[] = {25, 1, 32, -40, -7, 100, 90, 95, 80, 70, 60, -230, -1, 300, w - 1, -(w - 3), 133};
  int drawn = 0;
  for (int dx : steps) {
    view->draws.clear();
    const CPoint before = view->GetScrollOffset();
    view->ScrollBy(CPoint(dx, 0), TRUE);
    const int x0 = before.x + dx;
    ASSERT_EQ(view->GetScrollOffset(), CPoint(x0, before.y)) << dx;
    EXPECT_EQ(WrongPixels(PfGrabWindow(view->m_hWnd), 1), 0) << "after " << dx;
    EXPECT_EQ(view->GetImage(), image) << "the image is kept";
    // The uncovered columns, once, as one or two parts.
    const CRect strip =
        dx > 0 ? CRect(x0 + w - dx, before.y, x0 + w, before.y + h) : CRect(x0, before.y, x0 - dx, before.y + h);
    ASSERT_FALSE(view->draws.empty());
    ASSERT_LE(view->draws.size(), 2u);
    int width = 0;
    for (const CRect& r : view->draws) {
      EXPECT_GE(r.left, strip.left);
      EXPECT_LE(r.right, strip.right);
      EXPECT_EQ(r.top, strip.top);
      EXPECT_EQ(r.bottom, strip.bottom);
      width += r.Width();
    }
    EXPECT_EQ(width, strip.Width()) << dx;
    drawn += view->draws.size() == 2;
    EXPECT_GE(view->GetImageOrigin(), 0);
    EXPECT_LT(view->GetImageOrigin(), w);
  }
  EXPECT_GT(drawn, 0) << "some strips crossed the seam";
  ASSERT_NE(view->GetImageOrigin(), 0);
  Save("scrollview-ring.png");

  // A vertical scroll moves the rows of the turned ring.
  view->draws.clear();
  view->ScrollBy(CPoint(0, 30), TRUE);
  EXPECT_EQ(WrongPixels(PfGrabWindow(view->m_hWnd), 1), 0);
  ASSERT_FALSE(view->draws.empty());
  for (const CRect& r : view->draws) EXPECT_EQ(r.Height(), 30);

  // A refresh across the seam puts back what was painted over.
  const int seam = w - view->GetImageOrigin();
  const CPoint off = view->GetScrollOffset();
  {
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    dc.FillSolidRect(CRect(0, 0, w, h), RGB(255, 0, 0));
    CRect r(off.x, off.y, off.x + w, off.y + h);
    view->Refresh(&dc, r);
  }
  EXPECT_EQ(WrongPixels(PfGrabWindow(view->m_hWnd), 1), 0);

  // Drawn into the image across the seam, it shows where it was drawn.
  const CRect red(off.x + seam - 20, off.y + 10, off.x + seam + 20, off.y + 40);
  std::vector<CRect> parts;
  ASSERT_TRUE(view->DrawOnImage(red, [&](CDC* mem) {
    parts.push_back(view->DrawRect());
    CRect r = red;
    view->VPtoLP(&r);
    mem->FillSolidRect(&r, RGB(255, 0, 0));
  }));
  EXPECT_EQ(parts.size(), 2u);
  view->Invalidate(FALSE);
  const QImage shot = PfGrabWindow(view->m_hWnd);
  for (int x = red.left - 2; x < red.right + 2; ++x) {
    const bool inside = x >= red.left && x < red.right;
    const QRgb p = shot.pixel(x - off.x + v.left, 20 + v.top);
    EXPECT_EQ(p == qRgb(255, 0, 0), inside) << "column " << x - off.x;
  }

  // A whole redraw starts the ring again.
  view->SetNeedsDraw(TRUE);
  view->Invalidate(FALSE);
  EXPECT_EQ(WrongPixels(PfGrabWindow(view->m_hWnd), 1), 0);
  EXPECT_EQ(view->GetImageOrigin(), 0);
}

TEST_F(ScrollView, RefreshBeforeTheFirstPaintWaitsForIt) {
  view->mapping = CellView::kText;
  view->SetViewSize(CSize(500, 500));
  ASSERT_TRUE(view->Create(nullptr, "view", WS_VISIBLE, CRect(0, 0, 200, 150), host, 7));
  EXPECT_FALSE(view->HasImage());
  {
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    CRect r(10, 10, 60, 60);
    view->Refresh(&dc, r);
    CRect thin(20, 20, 20, 40);
    view->Refresh(&dc, thin);
    view->Refresh(nullptr, r);
  }
  PfUiProcessPending();
  EXPECT_TRUE(view->HasImage());
  EXPECT_EQ(WrongPixels(PfGrabWindow(view->m_hWnd)), 0);
  // Afterwards Refresh puts the cached picture back without drawing.
  view->draws.clear();
  {
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    dc.FillSolidRect(CRect(0, 0, 100, 100), RGB(255, 0, 0));
    CRect r(0, 0, 100, 100);
    view->Refresh(&dc, r);
  }
  EXPECT_EQ(WrongPixels(PfGrabWindow(view->m_hWnd)), 0);
  EXPECT_TRUE(view->draws.empty());
}

// The image handed out is the one the view paints from: what is drawn into
// it (as a state change repaints an element) shows at the next refresh
// without the view drawing again.
TEST_F(ScrollView, ItsImageIsTheBufferItPaintsFrom) {
  view->mapping = CellView::kText;
  view->SetViewSize(CSize(500, 500));
  ASSERT_TRUE(view->Create(nullptr, "view", WS_VISIBLE, CRect(0, 0, 200, 150), host, 7));
  EXPECT_EQ(nullptr, view->GetImage()) << "no image before the first paint";
  view->Invalidate(FALSE);
  PfUiProcessPending();
  CBitmap* image = view->GetImage();
  ASSERT_NE(nullptr, image);
  view->draws.clear();
  {
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(&dc));
    CBitmap* old = mem.SelectObject(image);
    mem.FillSolidRect(CRect(20, 30, 60, 50), RGB(255, 0, 0));
    mem.SelectObject(old);
    CRect r(0, 0, 100, 100);
    view->Refresh(&dc, r);
  }
  const QImage shot = PfGrabWindow(view->m_hWnd);
  EXPECT_EQ(QColor(Qt::red), QColor(shot.pixel(40, 40)));
  EXPECT_NE(QColor(Qt::red), QColor(shot.pixel(10, 10)));
  EXPECT_TRUE(view->draws.empty()) << "refreshed from the image, not drawn";
}

TEST_F(ScrollView, FarLogicalCoordinatesShowTheDesktopColour) {
  // 200 logical units to the pixel: the view area spans past 32767.
  Make(CellView::kFar, CSize(200000, 100));
  QImage shot = PfGrabWindow(view->m_hWnd);
  Save("scrollview-far.png");
  COLORREF desk = ::GetSysColor(COLOR_DESKTOP);
  COLORREF win = ::GetSysColor(COLOR_WINDOW);
  auto is = [](QRgb p, COLORREF c) {
    return qRed(p) == GetRValue(c) && qGreen(p) == GetGValue(c) && qBlue(p) == GetBValue(c);
  };
  ASSERT_NE(desk, win);
  EXPECT_TRUE(is(shot.pixel(100, 50), win));   // logical 20000
  EXPECT_TRUE(is(shot.pixel(200, 50), desk));  // logical 40000
}

TEST_F(ScrollView, WheelScrollsVerticallyElseHorizontally) {
  UINT lines = 3;
  ::SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  int step = (int)lines == -1 ? 5 : (int)lines * 5;
  Make(CellView::kText, CSize(1000, 1000));
  view->ScrollTo(CPoint(100, 100));
  // Away from the user: towards the top; with Shift or Ctrl it is not taken.
  view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_EQ(view->GetScrollOffset(), CPoint(100, 100 - step));
  view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)-120), 0);
  EXPECT_EQ(view->GetScrollOffset(), CPoint(100, 100));
  view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, 120), 0);
  view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 120), 0);
  EXPECT_EQ(view->GetScrollOffset(), CPoint(100, 100));
  // Nothing to scroll vertically: the wheel scrolls horizontally.
  view->SetViewSize(CSize(1000, 50));
  view->ScrollTo(CPoint(100, 0));
  view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)-120), 0);
  EXPECT_EQ(view->GetScrollOffset(), CPoint(100 + step, 0));
}

TEST_F(ScrollView, FlippedViewScrollsDownTowardsTheExtentBottom) {
  Make(CellView::kFlipped, CSize(500, 1000));
  EXPECT_EQ(view->GetExtent(), CRect(0, 0, 500, -1000));
  CRect v = view->GetViewRect();
  view->SendMessage(WM_VSCROLL, SB_LINEDOWN, (LPARAM)view->VertBar().m_hWnd);
  EXPECT_EQ(view->GetScrollOffset(), CPoint(0, -5));
  view->SendMessage(WM_KEYDOWN, VK_NEXT, 0);
  EXPECT_EQ(view->GetScrollOffset(), CPoint(0, -55));
  view->SendMessage(WM_VSCROLL, SB_BOTTOM, (LPARAM)view->VertBar().m_hWnd);
  EXPECT_EQ(view->GetScrollOffset(), CPoint(0, -(1000 - v.Height())));
  view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_GT(view->GetScrollOffset().y, -(1000 - v.Height()));
  view->SendMessage(WM_VSCROLL, SB_TOP, (LPARAM)view->VertBar().m_hWnd);
  EXPECT_EQ(view->GetScrollOffset(), CPoint(0, 0));
}

TEST_F(ScrollView, PointInsideTheMarginDoesNotScroll) {
  Make(CellView::kText, CSize(1000, 1000));
  CRect v = view->GetViewRect();
  CPoint inside(21, v.Height() - 22);
  EXPECT_FALSE(view->ScrollPointToVisible(inside, 20));
  CPoint beyond(v.Width() + 5, 30);
  EXPECT_TRUE(view->ScrollPointToVisible(beyond, 20));
  EXPECT_EQ(view->GetScrollOffset(), CPoint(25, 0));
  EXPECT_EQ(view->GetScrollTimer(), 0u);  // no drag: no timer
  CRect r(0, 0, 10, 10);
  EXPECT_TRUE(view->ScrollRectToVisible(r, 20));
  EXPECT_EQ(view->GetScrollOffset(), CPoint(0, 0));
}

void PumpUntil(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 10000) PfUiProcessPending();
}

TEST_F(ScrollView, DragBeyondTheMarginKeepsScrollingToTheEnd) {
  Make(CellView::kText, CSize(800, 600));
  CRect v = view->GetViewRect();
  QImage before = PfGrabWindow(view->m_hWnd);
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 40));
  EXPECT_TRUE(view->IsDragging());
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 90));
  EXPECT_EQ(view->GetDragRect(), CRect(40, 40, 100, 90));
  Save("scrollview-band.png");
  QImage band = PfGrabWindow(view->m_hWnd);
  // The frame is inverted through the halftone pattern; its inside is not.
  int edge = 0, inside = 0;
  for (int y = 41; y < 89; ++y) {
    edge += band.pixel(40, y) != before.pixel(40, y);
    inside += band.pixel(70, y) != before.pixel(70, y);
  }
  EXPECT_GE(edge, 20);
  EXPECT_EQ(inside, 0);
  // Held beyond the right margin: scrolls through the timer up to the end.
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(v.right + 10, 90));
  EXPECT_NE(view->GetScrollTimer(), 0u);
  PumpUntil([&] { return view->GetScrollOffset().x == 800 - v.Width() && view->GetScrollTimer() == 0; });
  EXPECT_EQ(view->GetScrollOffset().x, 800 - v.Width());
  EXPECT_EQ(view->GetScrollTimer(), 0u);
  EXPECT_EQ(view->GetDragRect().right, 800);
  // Escape ends the drag and erases the band; it gets no default handling.
  view->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(view->IsDragging());
  EXPECT_TRUE(view->GetDragRect().IsRectEmpty());
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_EQ(WrongPixels(PfGrabWindow(view->m_hWnd)), 0);
}

TEST_F(ScrollView, DragStyleThreeTracksWithoutDrawing) {
  Make(CellView::kText, CSize(800, 600));
  view->SetDragSelect(3, TRUE);
  QImage before = PfGrabWindow(view->m_hWnd);
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 40));
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 90));
  EXPECT_EQ(view->GetDragRect(), CRect(40, 40, 100, 90));
  EXPECT_EQ(PfGrabWindow(view->m_hWnd), before);
  view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(100, 90));
  EXPECT_FALSE(view->IsDragging());
  EXPECT_TRUE(view->GetDragRect().IsRectEmpty());
}

TEST_F(ScrollView, QuickScrollDragsTheContent) {
  Make(CellView::kText, CSize(800, 600));
  view->SendMessage(WM_SETCURSOR, (WPARAM)view->m_hWnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  // The armed state needs the pointer inside; put it there by a button press.
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
  view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(50, 50));
  view->SendMessage(WM_KEYDOWN, VK_SHIFT, 0);
  ASSERT_TRUE(view->IsQuickScrollArmed());
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
  EXPECT_TRUE(view->IsQuickScrolling());
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(70, 80));
  EXPECT_EQ(view->GetScrollOffset(), CPoint(30, 20));
  EXPECT_EQ(WrongPixels(PfGrabWindow(view->m_hWnd)), 0);
  view->SendMessage(WM_KEYUP, VK_SHIFT, 0);
  EXPECT_FALSE(view->IsQuickScrollArmed());
  EXPECT_FALSE(view->IsQuickScrolling());
  EXPECT_EQ(::GetCapture(), nullptr);
  // Escape ends a hand drag too, also as a system key.
  view->SendMessage(WM_SYSKEYDOWN, VK_SHIFT, 0);
  ASSERT_TRUE(view->IsQuickScrollArmed());
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
  ASSERT_TRUE(view->IsQuickScrolling());
  view->SendMessage(WM_SYSKEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(view->IsQuickScrolling());
  EXPECT_EQ(::GetCapture(), nullptr);
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 10));
  EXPECT_EQ(view->GetScrollOffset(), CPoint(30, 20));
  // Switched off, the key arms nothing.
  view->EnableQuickScroll(FALSE);
  view->SendMessage(WM_KEYDOWN, VK_SHIFT, 0);
  EXPECT_FALSE(view->IsQuickScrollArmed());
}

TEST_F(ScrollView, QuickScrollShowsTheLibrarysHandAndMoveCursors) {
  Make(CellView::kText, CSize(800, 600));
  const HCURSOR hand = ::LoadCursor(nullptr, MAKEINTRESOURCE(11580));
  const HCURSOR move = ::LoadCursor(nullptr, MAKEINTRESOURCE(11581));
  ASSERT_NE(hand, nullptr);
  ASSERT_NE(move, nullptr);
  EXPECT_NE(hand, ::LoadCursor(nullptr, IDC_HAND)) << "the library's own, not the system's";
  EXPECT_NE(move, ::LoadCursor(nullptr, IDC_SIZEALL));
  // The pointer over the view (the cursor goes to the window under it).
  QWidget* client = PfClientWidget(view->m_hWnd);
  ASSERT_NE(client, nullptr);
  QMouseEvent over(QEvent::MouseMove, QPointF(50, 50), client->mapToGlobal(QPointF(50, 50)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(client, &over);
  PfUiProcessPending();
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
  view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(50, 50));
  struct Step {
    UINT message;
    WPARAM wParam;
    HCURSOR cursor;
    QPoint hotSpot;
    QPoint inside;  // a pixel of the drawing: white in the hand, black in the arrows
    const char* shot;
  } steps[] = {{WM_KEYDOWN, VK_SHIFT, hand, {16, 18}, {17, 20}, "quick_scroll_hand.png"},
               {WM_LBUTTONDOWN, MK_LBUTTON, move, {16, 16}, {16, 16}, "quick_scroll_move.png"},
               {WM_LBUTTONUP, 0, hand, {16, 18}, {17, 20}, nullptr}};
  for (const Step& s : steps) {
    view->SendMessage(s.message, s.wParam, s.message == WM_KEYDOWN ? 0 : MAKELPARAM(100, 100));
    EXPECT_EQ(::GetCursor(), s.cursor) << s.message;
    const QCursor shown = client->cursor();
    EXPECT_EQ(shown.shape(), Qt::BitmapCursor) << s.message;
    EXPECT_EQ(shown.hotSpot(), s.hotSpot) << s.message;
    const QImage picture = shown.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(picture.size(), QSize(32, 32)) << s.message;
    EXPECT_EQ(QColor(picture.pixel(s.inside)), s.cursor == hand ? QColor(Qt::white) : QColor(Qt::black)) << s.message;
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << "the corner is see-through";
    if (s.shot) picture.scaled(128, 128).save(QString::fromStdString(ArtifactDir() + "/" + s.shot));
  }
  view->SendMessage(WM_KEYUP, VK_SHIFT, 0);
  EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_ARROW));
}

TEST_F(ScrollView, MovingOverTheViewLeavesAnEditsFocus) {
  Make(CellView::kText, CSize(800, 600));
  HWND edit =
      ::CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE, 0, 250, 100, 20, host->m_hWnd, (HMENU)9, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  ::SetActiveWindow(host->m_hWnd);
  ::SetFocus(edit);
  view->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(30, 30));
  EXPECT_EQ(::GetFocus(), edit);
  ::SetFocus(host->m_hWnd);
  view->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(30, 30));
  if (::GetActiveWindow()) {
    EXPECT_EQ(::GetFocus(), view->m_hWnd);
  }
  view->SetStealFocus(FALSE);
  ::SetFocus(host->m_hWnd);
  view->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(30, 30));
  EXPECT_EQ(::GetFocus(), host->m_hWnd);
}

}  // namespace

// A tool raises the dragging flag itself: moves then reach the drag hooks,
// not the view's hover handling, and the release ends the drag without a
// band; the drag-scroll timer repeats the drag at the stored drag point.
class HookView : public CellView {
 public:
  std::vector<CPoint> continued, ended;
  void OnMouseDragContinue(UINT, CPoint& pt) override { continued.push_back(pt); }
  void OnMouseDragEnd(UINT flags, CPoint& pt) override {
    ended.push_back(pt);
    MCScrollView::OnMouseDragEnd(flags, pt);
  }
};

TEST_F(ScrollView, TheDraggingFlagAndDragPointAreSettable) {
  delete view;
  auto* hooks = new HookView;
  view = hooks;
  Make(CellView::kText, CSize(800, 600));
  QImage before = PfGrabWindow(view->m_hWnd);
  view->SetDragging(TRUE);
  EXPECT_TRUE(view->IsDragging());
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 50));
  ASSERT_EQ(hooks->continued.size(), 1u);
  EXPECT_EQ(hooks->continued[0], CPoint(60, 50));
  view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(61, 52));
  ASSERT_EQ(hooks->ended.size(), 1u);
  EXPECT_EQ(hooks->ended[0], CPoint(61, 52));
  EXPECT_FALSE(view->IsDragging());
  EXPECT_TRUE(view->GetDragRect().IsRectEmpty());
  EXPECT_EQ(PfGrabWindow(view->m_hWnd), before);
  // Cleared by hand, a release reaches no hook.
  view->SetDragging(TRUE);
  view->SetDragging(FALSE);
  view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(70, 70));
  EXPECT_EQ(hooks->ended.size(), 1u);
  // Escape while set ends it with (0, 0).
  view->SetDragging(TRUE);
  view->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_EQ(hooks->ended.size(), 2u);
  EXPECT_EQ(hooks->ended[1], CPoint(0, 0));
  // The base's timer repeats the band at the drag point set.
  view->SetDragPoint(CPoint(33, 44));
  EXPECT_EQ(view->GetDragPoint(), CPoint(33, 44));
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  view->SetDragPoint(CPoint(50, 40));
  CPoint far(700, 10);
  ASSERT_TRUE(view->ScrollPointToVisible(far, 0));
  EXPECT_NE(view->GetScrollTimer(), 0u);
  PumpUntil([&] { return view->GetScrollTimer() == 0; });
  const CPoint off = view->GetScrollOffset();
  EXPECT_GT(off.x, 0);
  EXPECT_EQ(view->GetDragRect(), CRect(10, 10, 50 + off.x, 40 + off.y));
  view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(50, 40));
}

}  // namespace scrollview_test
