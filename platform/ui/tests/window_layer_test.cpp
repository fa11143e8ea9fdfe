// The window layer under load: DCs held across a resize, widgets of destroyed
// windows freed by the program's own loop, calls from other threads, and
// update regions that keep the shape of the region given.
#include <QWidget>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/debug.h"
#include "ui_support.h"

namespace {

class WindowLayer : public ::testing::Test {
 protected:
  void SetUp() override { EnsureUi(); }
  std::vector<Logged> log;
};

// The program's own loop: takes and dispatches what waits.
void RunOwnLoop() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// Pixel of a unit position at the screen's pixels per unit (the tests of
// DCs also run at scales 1.5 and 2).
int Px(double units) { return (int)std::floor(units * qApp->devicePixelRatio()); }

void Fill(HDC dc, RECT r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

TEST_F(WindowLayer, ClientDCKeepsDrawingAfterTheWindowGrows) {
  TestWindow tw{nullptr, &log};
  HWND w = Make(&tw, WS_POPUP | WS_VISIBLE, 0, 0, 100, 80);  // no erase, no redraw on resize
  Pump();
  HDC dc = GetDC(w);
  ASSERT_TRUE(dc);
  Fill(dc, RECT{0, 0, 10, 10}, RGB(0, 0, 255));  // the painter is active on the old backing
  ASSERT_TRUE(SetWindowPos(w, nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE));
  Fill(dc, RECT{250, 150, 290, 190}, RGB(255, 0, 0));  // only the new area holds this
  ReleaseDC(w, dc);
  QImage shot = PfGrabWindow(w);
  ASSERT_EQ(QSize(Px(300), Px(200)), shot.size());
  EXPECT_EQ(qRgb(255, 0, 0), shot.pixel(Px(270), Px(170)));
  EXPECT_EQ(qRgb(0, 0, 255), shot.pixel(Px(5), Px(5)));  // the old pixels came along
  DestroyWindow(w);
}

// A hidden frame shown maximised takes its size first and is drawn once, at
// that size; its children's frames are not drawn while it is hidden, however
// often it is laid out, and are drawn once it shows.
TEST_F(WindowLayer, AHiddenFrameShownMaximisedIsDrawnOnlyAtItsShownSize) {
  std::vector<RECT> framesDrawn;
  TestWindow top{[&](HWND hwnd, UINT m, WPARAM, LPARAM, LRESULT*) {
                   if (m == WM_NCPAINT) {
                     RECT r;
                     GetWindowRect(hwnd, &r);
                     framesDrawn.push_back(r);
                   }
                   return false;
                 },
                 &log};
  TestWindow child{nullptr, &log};
  HMENU bar = CreateMenu();
  AppendMenu(bar, MF_STRING, 1, "&File");  // the menu bar is the frame's own part
  HWND frame = Make(&top, WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, "UiTest", 0, (UINT_PTR)bar);
  HWND inner = Make(&child, WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 100, 80, frame);
  ASSERT_TRUE(frame && inner);
  for (int cx : {120, 160, 200}) SetWindowPos(inner, nullptr, 0, 0, cx, cx - 20, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(Count(log, WM_NCPAINT, inner), 0) << "a frame out of view is not drawn";
  ShowWindow(frame, SW_SHOWMAXIMIZED);
  QImage shot = PfGrabWindow(frame);
  RECT shown;
  GetWindowRect(frame, &shown);
  ASSERT_FALSE(framesDrawn.empty());
  for (const RECT& r : framesDrawn)
    EXPECT_TRUE(EqualRect(&r, &shown)) << "drawn at " << r.right - r.left << " x " << r.bottom - r.top;
  EXPECT_GE(Count(log, WM_NCPAINT, inner), 1) << "the child's frame is drawn once it is in view";
  // The child's border shows in the frame's picture.
  ASSERT_EQ(QSize(Px(shown.right - shown.left), Px(shown.bottom - shown.top)), shot.size());
  RECT at;
  GetWindowRect(inner, &at);
  OffsetRect(&at, -shown.left, -shown.top);
  EXPECT_EQ(qRgb(0, 0, 0), shot.pixel(Px(at.left + 100), Px(at.top))) << "the child's top border";
  EXPECT_NE(qRgb(0, 0, 0), shot.pixel(Px(at.left + 100), Px(at.top + 2)));
  DestroyWindow(frame);
}

// A window out of view takes its new backing size when next drawn: what a
// DC drew before, during and after resizes all shows once it is in view.
TEST_F(WindowLayer, AHiddenWindowKeepsWhatItsDCsDrewAcrossResizes) {
  TestWindow tw{nullptr, &log};
  HWND w = Make(&tw, WS_POPUP, 0, 0, 100, 80);
  HDC dc = GetDC(w);
  Fill(dc, RECT{0, 0, 10, 10}, RGB(0, 0, 255));
  ReleaseDC(w, dc);
  SetWindowPos(w, nullptr, 0, 0, 200, 150, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  SetWindowPos(w, nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  dc = GetDC(w);
  Fill(dc, RECT{250, 150, 290, 190}, RGB(255, 0, 0));
  // Held across a resize, the DC follows the window at once.
  SetWindowPos(w, nullptr, 0, 0, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  Fill(dc, RECT{350, 250, 390, 290}, RGB(0, 160, 0));
  ReleaseDC(w, dc);
  ShowWindow(w, SW_SHOWNOACTIVATE);
  QImage shot = PfGrabWindow(w);
  ASSERT_EQ(QSize(Px(400), Px(300)), shot.size());
  EXPECT_EQ(qRgb(0, 0, 255), shot.pixel(Px(5), Px(5)));
  EXPECT_EQ(qRgb(255, 0, 0), shot.pixel(Px(270), Px(170)));
  EXPECT_EQ(qRgb(0, 160, 0), shot.pixel(Px(370), Px(270)));
  DestroyWindow(w);
}

TEST_F(WindowLayer, PaintDCKeepsDrawingWhenTheHandlerShowsAScrollBar) {
  // The handler's SetScrollInfo shows the bar, the client area shrinks and
  // the backing is replaced under the paint DC.
  TestWindow tw{[](HWND hwnd, UINT m, WPARAM, LPARAM, LRESULT* r) {
                  if (m != WM_PAINT) return false;
                  PAINTSTRUCT ps;
                  HDC dc = BeginPaint(hwnd, &ps);
                  Fill(dc, RECT{0, 0, 20, 20}, RGB(0, 0, 255));
                  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 999, 100, 0, 0};
                  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
                  RECT c;
                  GetClientRect(hwnd, &c);
                  Fill(dc, RECT{c.right - 30, 40, c.right, 70}, RGB(0, 160, 0));
                  EndPaint(hwnd, &ps);
                  *r = 0;
                  return true;
                },
                &log};
  HWND w = Make(&tw, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 240, 160);
  QImage shot = PfGrabWindow(w);
  RECT c;
  GetClientRect(w, &c);
  EXPECT_EQ(240 - GetSystemMetrics(SM_CXVSCROLL), c.right);
  EXPECT_EQ(qRgb(0, 160, 0), shot.pixel(Px(c.right - 10), Px(50)));
  EXPECT_EQ(qRgb(0, 0, 255), shot.pixel(Px(10), Px(10)));
  DestroyWindow(w);
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

TEST_F(WindowLayer, WidgetsOfDestroyedWindowsAreFreedByTheProgramsOwnLoop) {
  RunOwnLoop();
  const int widgetsBefore = (int)QApplication::allWidgets().size();
  const long rssBefore = ResidentKiB();
  TestWindow tw{nullptr, nullptr};
  for (int frame = 0; frame < 300; ++frame) {
    HWND top = Make(&tw, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 700, nullptr, "UiTestWhite");
    ASSERT_TRUE(top);
    for (int i = 0; i < 5; ++i) Make(&tw, WS_CHILD | WS_VISIBLE, i * 190, 10, 180, 600, top, "UiTestWhite");
    RunOwnLoop();
    DestroyWindow(top);
    RunOwnLoop();
  }
  const int widgetsLeft = (int)QApplication::allWidgets().size() - widgetsBefore;
  const long grownMiB = (ResidentKiB() - rssBefore) / 1024;
  std::printf("after 300 frames: %d widgets more, resident memory %+ld MiB\n", widgetsLeft, grownMiB);
  EXPECT_LE(widgetsLeft, 0);
  // Each frame's backing images alone are 2.8 MB; kept, they would pass 800 MiB.
  // AddressSanitizer holds freed memory back for a while, so there only the
  // widgets are counted.
#ifndef __SANITIZE_ADDRESS__
  EXPECT_LT(grownMiB, 150);
#endif
}

// ---------------------------------------------------------------------------
// Other threads.

// A window of this (the interface) thread that records the thread each
// message came in on.
struct ThreadWindow {
  std::mutex mutex;
  std::vector<std::pair<UINT, DWORD>> seen;  // message, thread
  int paints = 0;
  QRegion painted;
  TestWindow tw{[this](HWND hwnd, UINT m, WPARAM, LPARAM, LRESULT* r) {
                  {
                    std::lock_guard<std::mutex> lock(mutex);
                    seen.emplace_back(m, GetCurrentThreadId());
                  }
                  if (m == WM_APP + 1) {
                    *r = 42;
                    return true;
                  }
                  if (m != WM_PAINT) return false;
                  PAINTSTRUCT ps;
                  HDC dc = BeginPaint(hwnd, &ps);
                  Fill(dc, ps.rcPaint, RGB(200, 0, 0));
                  paints++;
                  painted += QRect(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                                   ps.rcPaint.bottom - ps.rcPaint.top);
                  EndPaint(hwnd, &ps);
                  *r = 0;
                  return true;
                },
                nullptr};
  HWND hwnd = nullptr;
  bool Saw(UINT message, DWORD thread) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& [m, t] : seen)
      if (m == message && t == thread) return true;
    return false;
  }
};

// Runs work on a worker thread while this thread runs its own loop.
template <class F>
void OnWorker(F work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  while (!done) {
    RunOwnLoop();
    std::this_thread::yield();
  }
  worker.join();
  RunOwnLoop();
}

TEST_F(WindowLayer, InvalidateRectFromAWorkerIsPaintedOnTheWindowsThread) {
  ThreadWindow tw;
  tw.hwnd = Make(&tw.tw, WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, "UiTestWhite");
  PfGrabWindow(tw.hwnd);
  tw.paints = 0;
  tw.painted = QRegion();
  BOOL ok = FALSE;
  std::thread worker([&] {
    RECT r{10, 20, 60, 50};
    ok = InvalidateRect(tw.hwnd, &r, FALSE);
  });
  worker.join();
  EXPECT_TRUE(ok);
  RECT pending;
  EXPECT_TRUE(GetUpdateRect(tw.hwnd, &pending, FALSE));  // the window's thread sees it
  EXPECT_EQ((RECT{10, 20, 60, 50}), pending);
  RunOwnLoop();
  EXPECT_EQ(1, tw.paints);
  EXPECT_EQ(QRegion(QRect(10, 20, 50, 30)), tw.painted);
  EXPECT_EQ(qRgb(200, 0, 0), PfGrabWindow(tw.hwnd).pixel(30, 30));

  // Many at once, while this thread paints: every area reaches a paint.
  tw.painted = QRegion();
  OnWorker([&] {
    for (int i = 0; i < 20000; ++i) {
      RECT r{i % 200, 0, i % 200 + 1, 100};
      InvalidateRect(tw.hwnd, &r, i % 2);
      if (i % 5000 == 0) InvalidateRect(tw.hwnd, nullptr, FALSE);
    }
  });
  EXPECT_TRUE(tw.painted.contains(QRect(0, 0, 200, 100)));
  EXPECT_TRUE(tw.Saw(WM_PAINT, GetCurrentThreadId()));
  DestroyWindow(tw.hwnd);
}

TEST_F(WindowLayer, PostSendAndSetTimerFromAWorkerReachTheWindowsThread) {
  ThreadWindow tw;
  tw.hwnd = Make(&tw.tw, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  const DWORD ui = GetCurrentThreadId();
  LRESULT sent = 0;
  BOOL posted = FALSE;
  UINT_PTR timer = 0;
  OnWorker([&] {
    posted = PostMessage(tw.hwnd, WM_APP + 2, 0, 0);
    sent = SendMessage(tw.hwnd, WM_APP + 1, 0, 0);
    timer = SetTimer(tw.hwnd, 77, 10, nullptr);
  });
  EXPECT_TRUE(posted);
  EXPECT_EQ(42, sent);
  EXPECT_EQ(77u, timer);
  EXPECT_TRUE(tw.Saw(WM_APP + 2, ui));
  EXPECT_TRUE(tw.Saw(WM_APP + 1, ui));
  for (int i = 0; i < 200 && !tw.Saw(WM_TIMER, ui); ++i) {
    RunOwnLoop();
    Sleep(5);
  }
  EXPECT_TRUE(tw.Saw(WM_TIMER, ui));
  KillTimer(tw.hwnd, 77);
  DestroyWindow(tw.hwnd);
}

std::mutex g_traceMutex;
std::string g_trace;
void CollectTrace(const char* text) {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  g_trace += text;
}

TEST_F(WindowLayer, OtherWindowCallsFromAWorkerAreRefused) {
  ThreadWindow tw;
  tw.hwnd = Make(&tw.tw, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100);
  RunOwnLoop();
  HWND h = tw.hwnd;
  struct Case {
    const char* name;
    std::function<bool()> call;  // true when the call answered failure
  };
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 10, 0, 0, 0};
  RECT r{0, 0, 5, 5};
  std::vector<Case> cases = {
      {"SetWindowPos", [&] { return !SetWindowPos(h, nullptr, 5, 5, 300, 300, SWP_NOZORDER); }},
      {"ShowWindow", [&] { return !ShowWindow(h, SW_HIDE); }},
      {"EnableWindow", [&] { return !EnableWindow(h, FALSE) && IsWindowEnabled(h); }},
      {"GetDC", [&] { return GetDC(h) == nullptr; }},
      {"ValidateRect", [&] { return !ValidateRect(h, &r); }},
      {"UpdateWindow", [&] { return !UpdateWindow(h); }},
      {"RedrawWindow", [&] { return !RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }},
      {"ScrollWindowEx", [&] { return ScrollWindowEx(h, 0, 5, nullptr, nullptr, nullptr, nullptr, 0) == ERROR; }},
      {"SetScrollInfo", [&] { return SetScrollInfo(h, SB_VERT, &si, TRUE) == 0; }},
      {"SetParent", [&] { return SetParent(h, nullptr) == nullptr; }},
  };
  PfTraceHook old = PfSetTraceHook(CollectTrace);
  for (const Case& c : cases) {
    g_trace.clear();
    bool refused = false;
    DWORD error = 0;
    std::thread worker([&] {
      SetLastError(0);
      refused = c.call();
      error = GetLastError();
    });
    worker.join();
    EXPECT_TRUE(refused) << c.name;
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, error) << c.name;
    EXPECT_NE(std::string::npos, g_trace.find(c.name)) << c.name << ": " << g_trace;
  }
  PfSetTraceHook(old);
  RECT wr;
  GetWindowRect(h, &wr);
  EXPECT_EQ((RECT{0, 0, 200, 100}), wr);  // nothing moved
  EXPECT_TRUE(IsWindowVisible(h));
  DestroyWindow(h);
}

// ---------------------------------------------------------------------------
// Regions.

TEST_F(WindowLayer, RegionCallsKeepTheShapeOfTheRegion) {
  TestWindow tw{nullptr, &log};
  HWND w = Make(&tw, WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, "UiTestWhite");
  RunOwnLoop();
  ValidateRect(w, nullptr);
  // Two squares at opposite corners: the corners between them are outside.
  HRGN two = CreateRectRgn(0, 0, 20, 20);
  HRGN second = CreateRectRgn(100, 100, 120, 120);
  CombineRgn(two, two, second, RGN_OR);
  HRGN update = CreateRectRgn(0, 0, 0, 0);
  struct Case {
    const char* name;
    std::function<void()> invalidate;
  };
  std::vector<Case> cases = {
      {"InvalidateRgn", [&] { InvalidateRgn(w, two, FALSE); }},
      {"RedrawWindow", [&] { RedrawWindow(w, nullptr, two, RDW_INVALIDATE); }},
  };
  for (const Case& c : cases) {
    ValidateRect(w, nullptr);
    c.invalidate();
    ASSERT_EQ(COMPLEXREGION, GetUpdateRgn(w, update, FALSE)) << c.name;
    EXPECT_TRUE(PtInRegion(update, 10, 10)) << c.name;
    EXPECT_TRUE(PtInRegion(update, 110, 110)) << c.name;
    EXPECT_FALSE(PtInRegion(update, 110, 10)) << c.name;
    EXPECT_FALSE(PtInRegion(update, 60, 60)) << c.name;
  }
  // Validating a region leaves what lies outside it.
  InvalidateRect(w, nullptr, FALSE);
  ValidateRgn(w, two);
  GetUpdateRgn(w, update, FALSE);
  EXPECT_FALSE(PtInRegion(update, 10, 10));
  EXPECT_TRUE(PtInRegion(update, 60, 60));
  EXPECT_TRUE(PtInRegion(update, 110, 10));
  DeleteObject(two);
  DeleteObject(second);
  DeleteObject(update);
  DestroyWindow(w);
}

}  // namespace
