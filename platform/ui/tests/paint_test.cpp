// Painting: update regions and WM_PAINT, erasing, client DCs, scrolling of
// pixels, and what lands in a screenshot; window scroll bars.
#include <QBackingStore>
#include <QPointer>
#include <QScrollBar>
#include <functional>

#include "ui_support.h"

namespace {

class Paint : public ::testing::Test {
 protected:
  void SetUp() override { EnsureUi(); }
  std::vector<Logged> log;
};

// A window that paints a red square at (10,10)-(40,40) and a blue line.
bool PaintRed(HWND hwnd, UINT m, WPARAM, LPARAM, LRESULT* r) {
  if (m != WM_PAINT) return false;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT sq{10, 10, 40, 40};
  FillRect(dc, &sq, red);
  DeleteObject(red);
  HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  HGDIOBJ old = SelectObject(dc, blue);
  MoveToEx(dc, 0, 60, nullptr);
  LineTo(dc, 100, 60);
  SelectObject(dc, old);
  DeleteObject(blue);
  EndPaint(hwnd, &ps);
  *r = 0;
  return true;
}

TEST_F(Paint, PaintingLandsInTheScreenshot) {
  TestWindow tw{PaintRed, &log};
  HWND top = Make(&tw, WS_POPUP | WS_VISIBLE | WS_BORDER, 50, 50, 160, 120, nullptr, "UiTestWhite");
  ASSERT_TRUE(Make(&tw, WS_CHILD | WS_VISIBLE, 100, 20, 50, 50, top, "UiTestWhite", WS_EX_CLIENTEDGE));
  QImage shot = PfGrabWindow(top);
  ASSERT_EQ(QSize(160, 120), shot.size());
  EXPECT_EQ(qRgb(0, 0, 0), shot.pixel(0, 0));                  // the border
  EXPECT_EQ(qRgb(255, 0, 0), shot.pixel(1 + 20, 1 + 20));      // the square, inside the border
  EXPECT_EQ(qRgb(255, 255, 255), shot.pixel(1 + 50, 1 + 20));  // erased with the class brush
  EXPECT_EQ(qRgb(0, 0, 255), shot.pixel(1 + 5, 1 + 60));
  // The child paints its own square at its client origin (border + edge).
  EXPECT_EQ(qRgb(255, 0, 0), shot.pixel(1 + 100 + 2 + 15, 1 + 20 + 2 + 15));
  std::string path = Shot(top, "paint_window");
  EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
  DestroyWindow(top);
}

TEST_F(Paint, InvalidationDecidesWhetherToErase) {
  TestWindow tw{PaintRed, &log};
  HWND w = Make(&tw, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, "UiTestWhite");
  Pump();
  log.clear();
  RECT r{0, 0, 20, 20};
  InvalidateRect(w, &r, FALSE);
  Pump();
  EXPECT_EQ((std::vector<UINT>{WM_PAINT}), Only(log, {WM_PAINT, WM_ERASEBKGND}));
  log.clear();
  InvalidateRect(w, &r, TRUE);
  Pump();
  EXPECT_EQ((std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}), Only(log, {WM_PAINT, WM_ERASEBKGND}));
  // Nothing to paint: no WM_PAINT.
  log.clear();
  Pump();
  EXPECT_EQ(0, Count(log, WM_PAINT));
  // UpdateWindow paints at once; ValidateRect takes the need away.
  InvalidateRect(w, nullptr, FALSE);
  EXPECT_TRUE(GetUpdateRect(w, &r, FALSE));
  EXPECT_EQ((RECT{0, 0, 100, 100}), r);
  UpdateWindow(w);
  EXPECT_EQ(1, Count(log, WM_PAINT));
  EXPECT_FALSE(GetUpdateRect(w, &r, FALSE));
  InvalidateRect(w, nullptr, FALSE);
  ValidateRect(w, nullptr);
  log.clear();
  Pump();
  EXPECT_EQ(0, Count(log, WM_PAINT));
  DestroyWindow(w);
}

TEST_F(Paint, PeekingAtWmPaintWithoutPaintingLeavesItWaiting) {
  TestWindow tw{nullptr, &log};
  HWND w = Make(&tw, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, w, WM_PAINT, WM_PAINT, PM_REMOVE));
  EXPECT_EQ((UINT)WM_PAINT, msg.message);
  ASSERT_TRUE(PeekMessage(&msg, w, WM_PAINT, WM_PAINT, PM_REMOVE));  // again: nothing was painted
  DispatchMessage(&msg);                                             // the default handling validates
  EXPECT_FALSE(PeekMessage(&msg, w, WM_PAINT, WM_PAINT, PM_REMOVE));
  // Posted messages come before a paint.
  InvalidateRect(w, nullptr, TRUE);
  PostMessage(w, WM_USER, 0, 0);
  ASSERT_TRUE(PeekMessage(&msg, w, 0, 0, PM_REMOVE));
  EXPECT_EQ((UINT)WM_USER, msg.message);
  DestroyWindow(w);
}

TEST_F(Paint, ClientDCsAndScrollingMovePixels) {
  TestWindow tw{nullptr, &log};
  HWND w = Make(&tw, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, "UiTestWhite");
  Pump();
  HDC dc = GetDC(w);
  ASSERT_TRUE(dc);
  HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
  RECT r{10, 10, 20, 20};
  FillRect(dc, &r, green);
  DeleteObject(green);
  ReleaseDC(w, dc);
  // The picture is in device pixels: read it at window units.
  auto at = [](const QImage& shot, int x, int y) {
    const qreal k = shot.devicePixelRatio();
    return shot.pixel((int)(x * k), (int)(y * k));
  };
  QImage shot = PfGrabWindow(w);
  EXPECT_EQ(qRgb(0, 128, 0), at(shot, 15, 15));  // drawn outside WM_PAINT, seen at once
  log.clear();
  RECT update;
  EXPECT_EQ(SIMPLEREGION, ScrollWindowEx(w, 0, 30, nullptr, nullptr, nullptr, &update, SW_INVALIDATE));
  EXPECT_EQ((RECT{0, 0, 100, 30}), update);
  RECT pending;
  EXPECT_TRUE(GetUpdateRect(w, &pending, FALSE));
  EXPECT_EQ((RECT{0, 0, 100, 30}), pending);
  shot = PfGrabWindow(w);
  EXPECT_EQ(qRgb(0, 128, 0), at(shot, 15, 45));
  DestroyWindow(w);
}

// Counts the paints Qt gives a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* w) : widget(w) { w->installEventFilter(this); }
  ~PaintCounter() override {
    if (widget) widget->removeEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
  QPointer<QWidget> widget;
  int paints = 0;
};

// What the top-level window's backing store holds at a point of a window's
// client area: what the screen is given, not a new rendering.
QRgb OnScreen(HWND hwnd, QPoint at) {
  QWidget* client = PfClientWidget(hwnd);
  QWidget* top = client->window();
  const qreal k = top->devicePixelRatioF();
  QBackingStore* store = top->backingStore();
  store->beginPaint(QRegion());
  QImage image = static_cast<QImage*>(store->paintDevice())->copy();
  store->endPaint();
  const QPoint p = client->mapTo(top, at);
  if (image.size() != top->size() * k) return qRgb(1, 2, 3);
  return image.pixel((int)(p.x() * k), (int)(p.y() * k)) | 0xFF000000u;
}

// A client DC's drawing reaches the screen at the next turn of the loop
// without Qt painting the window's widget, whatever the number of its
// siblings; a window that a sibling covers is painted by Qt, under it.
TEST_F(Paint, ClientDCDrawingReachesTheScreenWithoutAPaintUnlessCovered) {
  auto blue = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &ps.rcPaint, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    *r = 0;
    return true;
  };
  const struct {
    const char* what;
    int siblings;  // beside the target, in a row to its right
    bool covered;  // a blue sibling over its right half
  } cases[] = {
      {"alone", 0, false},
      {"covered", 0, true},
      {"among twenty", 20, false},
      {"among twenty, covered", 20, true},
  };
  TestWindow plain{nullptr, &log}, cover{blue, &log};
  for (const auto& c : cases) {
    HWND top = Make(&plain, WS_POPUP | WS_VISIBLE, 0, 0, 400, 120, nullptr, "UiTestWhite");
    if (c.covered) {  // made first: on top
      Make(&cover, WS_CHILD | WS_VISIBLE, 20, 10, 20, 40, top);
    }
    HWND target = Make(&plain, WS_CHILD | WS_VISIBLE, 10, 10, 20, 40, top, "UiTestWhite");
    for (int i = 0; i < c.siblings; ++i)
      Make(&plain, WS_CHILD | WS_VISIBLE, 40 + 15 * i, 10, 10, 40, top, "UiTestWhite");
    Pump();
    PaintCounter counter(PfClientWidget(target));
    HDC dc = GetDC(target);
    ASSERT_TRUE(dc) << c.what;
    HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
    RECT all{0, 0, 20, 40};
    FillRect(dc, &all, green);
    DeleteObject(green);
    ReleaseDC(target, dc);
    Pump();
    EXPECT_EQ(c.covered ? 1 : 0, counter.paints) << c.what;
    EXPECT_EQ(qRgb(0, 128, 0), OnScreen(target, QPoint(5, 20))) << c.what;
    EXPECT_EQ(c.covered ? qRgb(0, 0, 255) : qRgb(0, 128, 0), OnScreen(target, QPoint(15, 20))) << c.what;
    DestroyWindow(top);
  }
}

// Where a drawn window shows is found again after it moves, and after a
// sibling comes over it or goes.
TEST_F(Paint, ClientDCDrawingFollowsMovesAndCovers) {
  auto blue = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &ps.rcPaint, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    *r = 0;
    return true;
  };
  TestWindow plain{nullptr, &log}, cover{blue, &log};
  HWND top = Make(&plain, WS_POPUP | WS_VISIBLE, 0, 0, 300, 120, nullptr, "UiTestWhite");
  HWND target = Make(&plain, WS_CHILD | WS_VISIBLE, 10, 10, 20, 40, top, "UiTestWhite");
  HWND over = nullptr;
  const struct {
    const char* what;
    std::function<void()> change;
    COLORREF color;
    bool covered;
  } steps[] = {
      {"in place", [] {}, RGB(0, 128, 0), false},
      {"moved", [&] { SetWindowPos(target, nullptr, 100, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }, RGB(255, 0, 0),
       false},
      {"covered",
       [&] {
         over = Make(&cover, WS_CHILD | WS_VISIBLE, 110, 30, 20, 40, top);
         SetWindowPos(over, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
       },
       RGB(0, 128, 0), true},
      {"uncovered", [&] { ShowWindow(over, SW_HIDE); }, RGB(255, 0, 0), false},
  };
  for (const auto& step : steps) {
    step.change();
    Pump();
    PaintCounter counter(PfClientWidget(target));
    HDC dc = GetDC(target);
    HBRUSH brush = CreateSolidBrush(step.color);
    RECT all{0, 0, 20, 40};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(target, dc);
    Pump();
    const QRgb color = qRgb(GetRValue(step.color), GetGValue(step.color), GetBValue(step.color));
    EXPECT_EQ(step.covered ? 1 : 0, counter.paints) << step.what;
    EXPECT_EQ(color, OnScreen(target, QPoint(5, 20))) << step.what;
    EXPECT_EQ(step.covered ? qRgb(0, 0, 255) : color, OnScreen(target, QPoint(15, 20))) << step.what;
  }
  DestroyWindow(top);
}

TEST_F(Paint, WindowScrollBarsKeepTheirRangesAndSendScrollMessages) {
  TestWindow tw{nullptr, &log};
  HWND w = Make(&tw, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  RECT c;
  GetClientRect(w, &c);
  EXPECT_EQ((RECT{0, 0, 300, 200}), c);
  log.clear();
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 95, 0};
  EXPECT_EQ(90, SetScrollInfo(w, SB_VERT, &si, TRUE));  // kept within max - page + 1
  EXPECT_TRUE(GetWindowLong(w, GWL_STYLE) & WS_VSCROLL);
  GetClientRect(w, &c);
  EXPECT_EQ(300 - GetSystemMetrics(SM_CXVSCROLL), c.right);
  EXPECT_EQ(MAKELPARAM(c.right, 200), Last(log, WM_SIZE)->lParam);
  SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &got));
  EXPECT_EQ(0, got.nMin);
  EXPECT_EQ(99, got.nMax);
  EXPECT_EQ(10u, got.nPage);
  EXPECT_EQ(90, got.nPos);
  EXPECT_EQ(90, SetScrollPos(w, SB_VERT, 20, TRUE));
  EXPECT_EQ(20, GetScrollPos(w, SB_VERT));

  // The bar's own actions become messages; the bar moves only when told.
  auto* bar = PfWindowWidget(w)->findChild<QScrollBar*>();
  ASSERT_TRUE(bar);
  EXPECT_EQ(20, bar->value());
  log.clear();
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(MAKEWPARAM(SB_PAGEDOWN, 0), log.at(0).wParam);
  EXPECT_EQ((UINT)WM_VSCROLL, log.at(0).message);
  EXPECT_EQ(MAKEWPARAM(SB_ENDSCROLL, 0), Last(log, WM_VSCROLL)->wParam);
  EXPECT_EQ(20, bar->value());
  EXPECT_EQ(20, GetScrollPos(w, SB_VERT));

  // Everything visible: the bar goes, or is shown disabled on request.
  si = SCROLLINFO{sizeof si, SIF_RANGE | SIF_PAGE, 0, 32767, 32768, 0, 0};
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  EXPECT_FALSE(GetWindowLong(w, GWL_STYLE) & WS_VSCROLL);
  si.fMask |= SIF_DISABLENOSCROLL;
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  EXPECT_TRUE(GetWindowLong(w, GWL_STYLE) & WS_VSCROLL);
  EXPECT_FALSE(bar->isEnabled());
  Shot(w, "scroll_bars");
  DestroyWindow(w);
}

}  // namespace

namespace {

TEST_F(Paint, WindowsReserveAndPaintTheirOwnFrame) {
  // As a control does: one pixel reserved in WM_NCCALCSIZE, painted green in WM_NCPAINT.
  TestWindow tw{[](HWND h, UINT m, WPARAM, LPARAM l, LRESULT* r) {
                  if (m == WM_NCCALCSIZE) {
                    InflateRect((RECT*)l, -1, -1);
                    *r = 0;
                    return true;
                  }
                  if (m == WM_NCPAINT) {
                    HDC dc = GetWindowDC(h);
                    RECT all;
                    GetWindowRect(h, &all);
                    OffsetRect(&all, -all.left, -all.top);
                    HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
                    FillRect(dc, &all, green);  // the client area is not the window DC's to touch
                    DeleteObject(green);
                    ReleaseDC(h, dc);
                    *r = 0;
                    return true;
                  }
                  return false;
                },
                &log};
  TestWindow plain{nullptr, &log};
  HWND top = Make(&plain, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, "UiTestWhite");
  HWND edit = Make(&tw, WS_CHILD | WS_VISIBLE, 10, 10, 40, 20, top, "UiTestWhite");
  HWND edged = Make(&plain, WS_CHILD | WS_VISIBLE, 10, 50, 40, 20, top, "UiTestWhite", WS_EX_CLIENTEDGE);
  RECT c;
  GetClientRect(edit, &c);
  EXPECT_EQ((RECT{0, 0, 38, 18}), c);
  EXPECT_GE(Count(log, WM_NCPAINT, edit), 1);
  QImage shot = PfGrabWindow(top);
  EXPECT_EQ(qRgb(0, 200, 0), shot.pixel(10, 10));
  EXPECT_EQ(qRgb(0, 200, 0), shot.pixel(49, 29));
  EXPECT_EQ(qRgb(255, 255, 255), shot.pixel(11, 11));  // the client area stayed as its WM_PAINT left it
  // The default frame: a sunken edge.
  EXPECT_EQ(qRgb(0xA0, 0xA0, 0xA0), shot.pixel(10, 50));
  EXPECT_EQ(qRgb(255, 255, 255), shot.pixel(49, 69));
  (void)edged;
  Shot(top, "own_frames");
  DestroyWindow(top);
}

}  // namespace

namespace {

TEST_F(Paint, ChildrenArePaintedWithTheirParentUnlessItClipsThem) {
  TestWindow tw{nullptr, &log};
  for (DWORD clip : {0L, WS_CLIPCHILDREN}) {
    HWND top = Make(&tw, WS_POPUP | WS_VISIBLE | clip, 0, 0, 100, 100);
    HWND child = Make(&tw, WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, top);
    Pump();
    log.clear();
    InvalidateRect(top, nullptr, TRUE);
    Pump();
    EXPECT_EQ(1, Count(log, WM_PAINT, top));
    EXPECT_EQ(clip ? 0 : 1, Count(log, WM_PAINT, child)) << clip;
    log.clear();
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    Pump();
    EXPECT_EQ(1, Count(log, WM_PAINT, child));
    DestroyWindow(top);
  }
}

}  // namespace

namespace {

// A child lying beyond its parent's client area comes into view when the
// parent grows: it is painted there, whether or not the parent clips its
// children out of its own painting.
TEST_F(Paint, AChildUncoveredByAGrowingParentIsPainted) {
  TestWindow plain{nullptr, &log};
  TestWindow red{[](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
                   if (m != WM_PAINT) return false;
                   PAINTSTRUCT ps;
                   HDC dc = BeginPaint(h, &ps);
                   RECT c;
                   GetClientRect(h, &c);
                   HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
                   FillRect(dc, &c, b);
                   DeleteObject(b);
                   EndPaint(h, &ps);
                   *r = 0;
                   return true;
                 },
                 &log};
  for (DWORD clip : {0L, WS_CLIPCHILDREN}) {
    HWND top = Make(&plain, WS_POPUP | WS_VISIBLE | clip, 0, 0, 100, 100, nullptr, "UiTestWhite");
    HWND inner = Make(&plain, WS_CHILD | WS_VISIBLE | clip, 0, 0, 300, 50, top, "UiTestWhite");
    HWND child = Make(&red, WS_CHILD | WS_VISIBLE, 110, 10, 30, 30, inner);
    Pump();
    log.clear();
    SetWindowPos(top, nullptr, 0, 0, 160, 100, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    EXPECT_EQ(1, Count(log, WM_PAINT, child)) << clip;
    EXPECT_EQ(qRgb(255, 0, 0), PfGrabWindow(top).pixel(125, 25)) << clip;
    DestroyWindow(top);
  }
}

TEST_F(Paint, OverlappingChildrenShowInTheirZOrder) {
  auto filler = [](COLORREF color) {
    return [color](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
      if (m != WM_PAINT) return false;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT c;
      GetClientRect(h, &c);
      HBRUSH b = CreateSolidBrush(color);
      FillRect(dc, &c, b);
      DeleteObject(b);
      EndPaint(h, &ps);
      *r = 0;
      return true;
    };
  };
  TestWindow plain{nullptr, &log}, red{filler(RGB(255, 0, 0)), &log}, blue{filler(RGB(0, 0, 255)), &log};
  HWND top = Make(&plain, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND a = Make(&red, WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top);
  HWND b = Make(&blue, WS_CHILD | WS_VISIBLE, 30, 30, 50, 50, top);
  EXPECT_EQ(qRgb(255, 0, 0), PfGrabWindow(top).pixel(40, 40));  // the first made is on top
  BringWindowToTop(b);
  EXPECT_EQ(qRgb(0, 0, 255), PfGrabWindow(top).pixel(40, 40));
  SetWindowPos(b, a, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // just below a
  EXPECT_EQ(qRgb(255, 0, 0), PfGrabWindow(top).pixel(40, 40));
  EXPECT_EQ(b, GetWindow(a, GW_HWNDNEXT));
  DestroyWindow(top);
}

}  // namespace
