// The rectangle tracker: hit codes of its handles, the modal drag driven by
// queued mouse and key messages, and what it draws.
#include "platform/tracker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <functional>
#include <ostream>
#include <vector>

#include "platform/ui_qt.h"

// Drives CRectTracker through a real window and its message queue: a test posts mouse and key
// messages first and then calls Track, whose modal loop fetches them until the drag ends. Work
// that must happen in the middle of a drag goes into the window's steps and runs when the loop
// dispatches its posted message. The fixture makes a window and empties the queue before a test,
// since leftovers would reach the next drag. PrintTo shows a rectangle's coordinates when a
// comparison fails; it stands outside the unnamed namespace because googletest looks it up in the
// namespace of CRect.
void PrintTo(const CRect& r, std::ostream* os) {
  *os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace {

const UINT kRunAtDispatch = WM_USER + 5;

// Makes the QApplication once; later calls find it through qApp. argc and argv are static because
// QApplication goes on referring to them while it lives, and the platform variable has to be set
// before the constructor reads it.
void EnsureApp() {
  if (!qApp) {
    static int argc = 1;
    static char arg0[] = "pf_framework_tests";
    static char* argv[] = {arg0, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
  PfUiInitialize();
}

// A window that runs a queued step when the drag's loop dispatches it.
class CTrackWnd : public CWnd {
 public:
  std::vector<std::function<void()>> steps;
  int dispatched = 0;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kRunAtDispatch) {
      ++dispatched;
      // An index past the end of steps still counts as dispatched but runs nothing.
      if (wParam < steps.size()) steps[wParam]();
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// Keeps the rectangle inside a page, as a frame on a printed page is kept.
class CPageTracker : public CRectTracker {
 public:
  using CRectTracker::CRectTracker;
  CRect page{0, 0, 250, 220};
  HWND captureSeen = nullptr;
  // The base class adjusts first, so the page limit has the last word. Right and bottom are
  // clamped; left and top stay as the base left them.
  void AdjustRect(int nHandle, LPRECT r) override {
    CRectTracker::AdjustRect(nHandle, r);
    r->right = std::min(r->right, page.right);
    r->bottom = std::min(r->bottom, page.bottom);
  }
  // Notes who holds the mouse at the moment the rectangle changes, which is during the drag. After
  // Track has returned the tests expect no capture at all.
  void OnChangedRect(const CRect&) override { captureSeen = ::GetCapture(); }
};

class Tracker : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "Tracker", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                             CRect(50, 50, 450, 400), nullptr, 0));
    // Creating and showing the window queues messages of its own. They are served here, so that a
    // later Track meets what the test posts and nothing older.
    PfUiProcessPending();
    MSG m;
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&m);
  }
  void TearDown() override { wnd.DestroyWindow(); }
  void Post(UINT message, int x, int y) { ::PostMessage(wnd.m_hWnd, message, 0, MAKELPARAM(x, y)); }
  CTrackWnd wnd;
};

const CRect kRect(100, 100, 200, 180);

TEST_F(Tracker, HitTestAnswersTheHandleUnderThePoint) {
  struct Case {
    UINT style;
    CRect rect;
    CPoint pt;
    int hit;
  };
  const UINT in = CRectTracker::solidLine | CRectTracker::resizeInside;
  const UINT out = CRectTracker::solidLine | CRectTracker::resizeOutside;
  const Case cases[] = {
      {in, kRect, {50, 50}, CRectTracker::hitNothing},
      {in, kRect, {200, 150}, CRectTracker::hitNothing},  // right edge is outside
      {in, kRect, {101, 101}, CRectTracker::hitTopLeft},
      {in, kRect, {198, 101}, CRectTracker::hitTopRight},
      {in, kRect, {198, 178}, CRectTracker::hitBottomRight},
      {in, kRect, {101, 178}, CRectTracker::hitBottomLeft},
      {in, kRect, {150, 101}, CRectTracker::hitTop},
      {in, kRect, {198, 140}, CRectTracker::hitRight},
      {in, kRect, {150, 178}, CRectTracker::hitBottom},
      {in, kRect, {101, 140}, CRectTracker::hitLeft},
      {in, kRect, {130, 120}, CRectTracker::hitMiddle},  // inside, off the handles
      {out, kRect, {98, 98}, CRectTracker::hitTopLeft},  // outer handles lie beyond the edge
      {out, kRect, {201, 181}, CRectTracker::hitBottomRight},
      {out, kRect, {101, 101}, CRectTracker::hitMiddle},
      {CRectTracker::solidLine, kRect, {101, 101}, CRectTracker::hitMiddle},  // no handles, no resize
      // Inverted across x: the handle drawn top left moves m_rect's right edge.
      {in, CRect(200, 100, 100, 180), {101, 101}, CRectTracker::hitTopRight},
      {in, CRect(100, 180, 200, 100), {101, 101}, CRectTracker::hitBottomLeft},
  };
  for (const Case& c : cases) {
    CRectTracker t(&c.rect, c.style);
    EXPECT_EQ(t.HitTest(c.pt), c.hit) << c.pt.x << "," << c.pt.y << " style " << c.style;
  }
  CRectTracker t(&kRect, in);
  CRect h;
  t.GetHandleRect(CRectTracker::hitBottomRight, &h);
  // The default handle size is 4, and right and bottom are exclusive: the corner handle covers 196
  // to 199 across and 176 to 179 down, so 198,178 hits it.
  EXPECT_EQ(h, CRect(196, 176, 200, 180));
  t.m_nHandleSize = 6;
  t.GetHandleRect(CRectTracker::hitTop, &h);
  EXPECT_EQ(h, CRect(147, 100, 153, 106));
  CRect trueRect;
  t.m_nStyle = out;
  t.GetTrueRect(&trueRect);
  EXPECT_EQ(trueRect, CRect(94, 94, 206, 186));
}

TEST_F(Tracker, TrackFollowsTheHandleUntilReleaseOrCancel) {
  using M = std::vector<std::tuple<UINT, int, int>>;
  struct Case {
    const char* what;
    // The distance between the press and the dragged edge is kept. Pressed at 198,178, the corner
    // 200,180 lies 2 further on, so a release at 228,198 puts it at 230,200.
    CPoint press;
    M input;
    // Decides what happens when an edge is pulled past the opposite one. Pressed at 101 and
    // released at 240, the left edge would go to 239, beyond the right edge at 200. Without
    // inverting it stops at 192, the minimum size of 8 away; with it, 239 stands and left exceeds
    // right.
    BOOL invert;
    BOOL result;
    CRect rect;
  };
  const Case cases[] = {
      {"corner grows",
       {198, 178},
       {{WM_MOUSEMOVE, 210, 190}, {WM_LBUTTONUP, 228, 198}},
       FALSE,
       TRUE,
       {100, 100, 230, 200}},
      {"middle moves",
       {130, 120},
       {{WM_MOUSEMOVE, 140, 110}, {WM_LBUTTONUP, 120, 130}},
       FALSE,
       TRUE,
       {90, 110, 190, 190}},
      {"escape keeps", {198, 178}, {{WM_MOUSEMOVE, 220, 190}, {WM_KEYDOWN, VK_ESCAPE, 0}}, FALSE, FALSE, kRect},
      {"right button keeps", {130, 120}, {{WM_MOUSEMOVE, 160, 160}, {WM_RBUTTONDOWN, 160, 160}}, FALSE, FALSE, kRect},
      {"release in place", {130, 120}, {{WM_LBUTTONUP, 130, 120}}, FALSE, FALSE, kRect},
      {"back to the start", {130, 120}, {{WM_MOUSEMOVE, 150, 150}, {WM_LBUTTONUP, 130, 120}}, FALSE, FALSE, kRect},
      // The left edge pulled past the right one stops at the minimum size...
      {"no invert", {101, 140}, {{WM_LBUTTONUP, 240, 140}}, FALSE, TRUE, {192, 100, 200, 180}},
      // ...or inverts the rectangle when allowed.
      {"invert", {101, 140}, {{WM_LBUTTONUP, 240, 140}}, TRUE, TRUE, {239, 100, 200, 180}},
      {"minimum size", {198, 178}, {{WM_LBUTTONUP, 103, 103}}, FALSE, TRUE, {100, 100, 108, 108}},
      // AdjustRect keeps the handle on the page.
      {"page edge",
       {198, 178},
       {{WM_MOUSEMOVE, 300, 300}, {WM_LBUTTONUP, 400, 260}},
       FALSE,
       TRUE,
       {100, 100, 250, 220}},
      {"press off the tracker", {20, 20}, {}, FALSE, FALSE, kRect},
  };
  for (const Case& c : cases) {
    CPageTracker t(&kRect, CRectTracker::solidLine | CRectTracker::resizeInside);
    for (auto [message, x, y] : c.input) {
      if (message == WM_KEYDOWN)
        ::PostMessage(wnd.m_hWnd, WM_KEYDOWN, x, 0);
      else
        Post(message, x, y);
    }
    EXPECT_EQ(t.Track(&wnd, c.press, c.invert), c.result) << c.what;
    EXPECT_EQ(t.m_rect, c.rect) << c.what;
    EXPECT_EQ(::GetCapture(), nullptr) << c.what;
    if (c.result) {
      EXPECT_EQ(t.captureSeen, wnd.m_hWnd) << c.what;
    }
    MSG m;
    // A drag that is cancelled early can leave input behind. It is removed without being
    // dispatched, so the next case starts with an empty queue.
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
}

TEST_F(Tracker, TrackDispatchesOtherMessagesAndEndsWhenCaptureOrQuitEndsIt) {
  CRectTracker t(&kRect, CRectTracker::resizeInside);
  // Other messages are served while the drag runs.
  wnd.steps = {[] {}};
  ::PostMessage(wnd.m_hWnd, kRunAtDispatch, 0, 0);
  Post(WM_LBUTTONUP, 210, 190);
  EXPECT_TRUE(t.Track(&wnd, CPoint(198, 178)));
  EXPECT_EQ(wnd.dispatched, 1);
  EXPECT_EQ(t.m_rect, CRect(100, 100, 212, 192));

  // Another window taking the mouse cancels the drag, restoring the rectangle.
  t.m_rect = kRect;
  // The move posted ahead of this step has already changed the rectangle, so finding kRect
  // afterwards shows that it was put back. The button-up posted last may still be queued, hence
  // the draining loop before the quit part.
  wnd.steps = {[] { ::ReleaseCapture(); }};
  Post(WM_MOUSEMOVE, 230, 230);
  ::PostMessage(wnd.m_hWnd, kRunAtDispatch, 0, 0);
  Post(WM_LBUTTONUP, 230, 230);
  EXPECT_FALSE(t.Track(&wnd, CPoint(198, 178)));
  EXPECT_EQ(t.m_rect, kRect);

  // A quit ends the drag and stays queued for the loop outside.
  MSG m;
  while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  wnd.steps = {[] { ::PostQuitMessage(3); }};
  Post(WM_MOUSEMOVE, 230, 230);
  ::PostMessage(wnd.m_hWnd, kRunAtDispatch, 0, 0);
  EXPECT_FALSE(t.Track(&wnd, CPoint(198, 178)));
  EXPECT_EQ(t.m_rect, kRect);
  bool quit = false;
  while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
    if (m.message == WM_QUIT) quit = m.wParam == 3;
  EXPECT_TRUE(quit);
}

// The rubber band is drawn while the drag runs and leaves no trace after it.
TEST_F(Tracker, FeedbackIsShownDuringTheDragAndErasedAfter) {
  wnd.UpdateWindow();
  const QImage before = PfGrabWindow(wnd.m_hWnd);
  QImage during;
  // The grab serves what is queued, so the release is posted after it.
  wnd.steps = {[&] {
    // The step holds references to locals of this test, so it has to run before the test returns;
    // Track dispatches it while it waits for the release.
    during = PfGrabWindow(wnd.m_hWnd);
    Post(WM_LBUTTONUP, 240, 230);
  }};
  CRectTracker t(&kRect, CRectTracker::resizeInside);
  Post(WM_MOUSEMOVE, 240, 230);
  ::PostMessage(wnd.m_hWnd, kRunAtDispatch, 0, 0);
  EXPECT_TRUE(t.Track(&wnd, CPoint(198, 178)));
  EXPECT_NE(during, before);
  during.save(QCoreApplication::applicationDirPath() + "/framework_tracker_drag.png");
  EXPECT_EQ(PfGrabWindow(wnd.m_hWnd), before);
}

TEST_F(Tracker, SetCursorChoosesTheSizingCursorInTheClientArea) {
  CRectTracker t(&kRect, CRectTracker::resizeInside);
  struct Case {
    CPoint pt;
    LPCTSTR cursor;
  };
  const Case cases[] = {{{101, 101}, IDC_SIZENWSE},
                        {{198, 101}, IDC_SIZENESW},
                        {{150, 101}, IDC_SIZENS},
                        {{101, 140}, IDC_SIZEWE},
                        {{130, 120}, IDC_SIZEALL}};
  for (const Case& c : cases) {
    CPoint screen = c.pt;
    // The tracker's SetCursor is given no point and goes by the mouse position, which is in screen
    // coordinates, so the mouse is really moved. Clearing the cursor first keeps the one of the
    // previous case from passing for the answer.
    wnd.ClientToScreen(&screen);
    ::SetCursorPos(screen.x, screen.y);
    ::SetCursor(nullptr);
    EXPECT_TRUE(t.SetCursor(&wnd, HTCLIENT));
    EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, c.cursor)) << c.pt.x << "," << c.pt.y;
  }
  // The mouse is still over the middle of the tracker, so this FALSE comes from the hit code
  // alone.
  EXPECT_FALSE(t.SetCursor(&wnd, HTCAPTION));
  CPoint off(20, 20);
  wnd.ClientToScreen(&off);
  ::SetCursorPos(off.x, off.y);
  EXPECT_FALSE(t.SetCursor(&wnd, HTCLIENT));
}

TEST_F(Tracker, DrawsOutlineHatchAndHandles) {
  CClientDC screen(&wnd);
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(&screen));
  CBitmap bm;
  // Made to match the screen and not dc: a new memory DC holds a monochrome bitmap, and one
  // compatible with it would have no colours.
  ASSERT_TRUE(bm.CreateCompatibleBitmap(&screen, 300, 260));
  CBitmap* old = dc.SelectObject(&bm);
  dc.FillSolidRect(0, 0, 300, 260, RGB(255, 255, 255));
  CRectTracker t(&kRect, CRectTracker::solidLine | CRectTracker::hatchedBorder | CRectTracker::resizeOutside);
  t.m_nHandleSize = 8;
  t.Draw(&dc);
  const CRect inner(230, 40, 280, 90);
  CRectTracker hatched(&inner, CRectTracker::dottedLine | CRectTracker::hatchInside | CRectTracker::resizeInside);
  hatched.Draw(&dc);
  QImage picture(300, 260, QImage::Format_RGB32);
  for (int y = 0; y < 260; ++y)
    for (int x = 0; x < 300; ++x) {
      const COLORREF c = dc.GetPixel(x, y);
      picture.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
    }
  picture.save(QCoreApplication::applicationDirPath() + "/framework_tracker.png");
  auto black = [&](int x, int y) { return dc.GetPixel(x, y) == RGB(0, 0, 0); };
  auto blackIn = [&](const CRect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += black(x, y);
    return n;
  };
  EXPECT_EQ(blackIn(CRect(92, 92, 100, 100)), 64);    // outer corner handle, full
  EXPECT_EQ(blackIn(CRect(200, 136, 208, 144)), 64);  // outer right handle
  // This strip of 20 by 8, 160 pixels, lies between the corner handle, which ends at 100, and the
  // top handle, which starts at 146, so no handle is counted as hatching.
  const int hatch = blackIn(CRect(120, 92, 140, 100));
  EXPECT_GT(hatch, 10);  // the border band is hatched, not filled
  EXPECT_LT(hatch, 140);
  EXPECT_EQ(blackIn(CRect(110, 110, 190, 170)), 0);  // inside stays clear
  EXPECT_TRUE(black(150, 100));                      // the outline
  const int inside = blackIn(CRect(245, 55, 265, 75));
  EXPECT_GT(inside, 10);
  EXPECT_LT(inside, 300);
  EXPECT_EQ(blackIn(CRect(230, 40, 234, 44)), 16);  // inner corner handle
  // bm is declared after dc and so destroyed before it. It has to be out of the DC by then, as GDI
  // does not delete a bitmap that is still selected.
  dc.SelectObject(old);
}

}  // namespace
