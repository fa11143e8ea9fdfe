// Visible windows: the messages of creation, showing, sizing and destruction
// in order; geometry and coordinate mapping; z-order, the tree, enabling,
// activation and focus.
#include <QDir>

#include "ui_support.h"

namespace {

// Drives Win32 window calls against real windows and checks the answers against the messages their
// procedures logged and the Qt widgets behind the handles; the last test covers the help and shell
// calls instead. A TestWindow holds an optional handler, which returns true when it has dealt with
// a message and false to let default handling go on. Windows in a test usually share the fixture's
// log, which is cleared just before a step so that only that step's messages are compared. Pump
// runs what is queued, so paints left over from creation do not blur a later check.
class Windows : public ::testing::Test {
 protected:
  void SetUp() override { EnsureUi(); }
  std::vector<Logged> log;
};

TEST_F(Windows, CreationShowingAndDestructionComeInThePlatformsOrder) {
  TestWindow tw{nullptr, &log};
  HWND w = Make(&tw, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 320, 200);
  ASSERT_TRUE(w);
  ASSERT_NE(nullptr, PfWindowWidget(w));
  EXPECT_TRUE(PfWindowWidget(w)->isVisible());
  // (WM_GETMINMAXINFO comes first, before this procedure can log.)
  std::vector<UINT> expected = {WM_NCCREATE,          WM_CREATE,           WM_SIZE,        WM_MOVE,       WM_SHOWWINDOW,
                                WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE,
                                WM_SETFOCUS};
  // WM_GETMINMAXINFO is in the filter but not in the expected list, so the test also fails if one
  // reaches the log during creation.
  EXPECT_EQ(expected,
            Only(log, {WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGING,
                       WM_WINDOWPOSCHANGED, WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}));
  // WM_CREATE sees no WS_VISIBLE yet; the window shows itself afterwards.
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(w, GetActiveWindow());
  EXPECT_EQ(w, GetFocus());
  const Logged* size = Last(log, WM_SIZE);
  // WM_SIZE carries the client size, width in the low word and height in the high word. It equals
  // the full 320 x 200 asked for, so the caption and sizing frame take no room inside the window's
  // rectangle here.
  EXPECT_EQ(MAKELPARAM(320, 200), size->lParam);

  // The first paint comes once the queue is empty, with the background erased.
  log.clear();
  Pump();
  // The erase is logged second because it is sent from BeginPaint, while WM_PAINT is already being
  // handled.
  EXPECT_EQ((std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}), Only(log, {WM_PAINT, WM_ERASEBKGND}));

  // A child tells its parent it was made.
  std::vector<Logged> childLog;
  // The child logs to its own vector, so its creation and destruction can be checked apart from
  // the parent's messages.
  TestWindow ctw{nullptr, &childLog};
  log.clear();
  HWND c = Make(&ctw, WS_CHILD | WS_VISIBLE, 10, 10, 50, 40, w, "UiTest", 0, 77);
  ASSERT_TRUE(c);
  const Logged* notify = Last(log, WM_PARENTNOTIFY);
  ASSERT_TRUE(notify);
  // The low word of wParam names the event and the high word holds the child's id, the 77 given at
  // creation.
  EXPECT_EQ(MAKEWPARAM(WM_CREATE, 77), notify->wParam);
  EXPECT_EQ((LPARAM)c, notify->lParam);
  EXPECT_EQ((std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}),
            Only(childLog, {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));

  log.clear();
  childLog.clear();
  ASSERT_TRUE(DestroyWindow(w));
  // The window holds focus and activation when destroyed, so it loses both before WM_DESTROY
  // arrives.
  EXPECT_EQ((std::vector<UINT>{WM_KILLFOCUS, WM_NCACTIVATE, WM_ACTIVATE, WM_DESTROY, WM_NCDESTROY}),
            Only(log, {WM_KILLFOCUS, WM_NCACTIVATE, WM_ACTIVATE, WM_DESTROY, WM_NCDESTROY}));
  // Only the parent was passed to DestroyWindow; the child goes with it and still gets both of its
  // closing messages.
  EXPECT_EQ((std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}), Only(childLog, {WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(c));
  EXPECT_EQ(nullptr, GetActiveWindow());
  EXPECT_EQ(nullptr, GetFocus());
}

TEST_F(Windows, HiddenWindowsOfTheCoreGetNoWidget) {
  TestWindow tw{nullptr, &log};
  HWND plain = Make(&tw, 0, 0, 0, 0, 0);
  // Created directly because the parent is HWND_MESSAGE. Such a window is never shown, so even
  // WS_VISIBLE must not give it a widget.
  HWND message = CreateWindowEx(0, "UiTest", "", WS_VISIBLE, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, &tw);
  EXPECT_EQ(nullptr, PfWindowWidget(plain));
  EXPECT_EQ(nullptr, PfWindowWidget(message));
  // Shown later, an ordinary top-level window gets one.
  ShowWindow(plain, SW_SHOWNA);
  EXPECT_NE(nullptr, PfWindowWidget(plain));
  DestroyWindow(plain);
  DestroyWindow(message);
}

TEST_F(Windows, RectanglesAndCoordinateMapping) {
  TestWindow tw{nullptr, &log};
  HWND top = Make(&tw, WS_POPUP | WS_VISIBLE, 200, 100, 400, 300);
  HWND child = Make(&tw, WS_CHILD | WS_VISIBLE | WS_BORDER, 30, 40, 100, 80, top);
  HWND inner = Make(&tw, WS_CHILD | WS_VISIBLE, 5, 6, 20, 20, child, "UiTest", WS_EX_CLIENTEDGE);
  RECT r;
  ASSERT_TRUE(GetWindowRect(child, &r));
  // The child's position counts from the parent's client origin: 200 + 30 and 100 + 40 give 230,
  // 140, and the size of 100 x 80 gives the far corner.
  EXPECT_EQ((RECT{230, 140, 330, 220}), r);
  ASSERT_TRUE(GetClientRect(child, &r));
  EXPECT_EQ((RECT{0, 0, 98, 78}), r);  // a one-pixel border all round
  GetWindowRect(inner, &r);
  // The child's client area starts inside its border, at 231, 141, so the position 5, 6 lands at
  // 236, 147 on the screen.
  EXPECT_EQ((RECT{236, 147, 256, 167}), r);
  GetClientRect(inner, &r);
  EXPECT_EQ((RECT{0, 0, 16, 16}), r);  // the client edge takes two pixels
  POINT p{0, 0};
  ClientToScreen(inner, &p);
  // The inner window's own two-pixel edge moves its client origin on from 236, 147 to 238, 149.
  EXPECT_EQ(238, p.x);
  EXPECT_EQ(149, p.y);
  ScreenToClient(child, &p);
  // Seen from the child's client origin at 231, 141, the same point is 238 - 231 = 7 and 149 - 141
  // = 8.
  EXPECT_EQ(7, p.x);
  EXPECT_EQ(8, p.y);
  POINT pts[2] = {{0, 0}, {10, 10}};
  // The result packs the shift added to the points, x in the low word and y in the high word: 238
  // - 200 = 38 and 149 - 100 = 49. The second point's x becomes 10 + 38 = 48. The words are read
  // as SHORT because a shift can be negative.
  int shift = MapWindowPoints(inner, top, pts, 2);
  EXPECT_EQ(38, (SHORT)LOWORD(shift));
  EXPECT_EQ(49, (SHORT)HIWORD(shift));
  EXPECT_EQ(48, pts[1].x);
  // The widgets stand where the records say.
  EXPECT_EQ(QRect(30, 40, 100, 80), PfWindowWidget(child)->geometry());
  EXPECT_EQ(QRect(1, 1, 98, 78), PfClientWidget(child)->geometry());
  EXPECT_EQ(inner, ChildWindowFromPoint(child, POINT{10, 10}));
  EXPECT_EQ(inner, WindowFromPoint(POINT{240, 150}));
  // This point is the child's client origin, left of and above the inner window, which starts at
  // 236, 147; so the child itself is hit.
  EXPECT_EQ(child, WindowFromPoint(POINT{231, 141}));
  DestroyWindow(top);
}

TEST_F(Windows, MovingAndSizingSendTheirMessagesAndRespectPinsAndLimits) {
  TestWindow tw{nullptr, &log};
  bool pin = false;
  tw.handler = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT*) {
    // The flags are changed in place and the handler still returns false: the caller reads the
    // altered WINDOWPOS back, so the pin works without swallowing the message.
    if (m == WM_WINDOWPOSCHANGING && pin) ((WINDOWPOS*)l)->flags |= SWP_NOMOVE | SWP_NOSIZE;
    if (m == WM_GETMINMAXINFO) ((MINMAXINFO*)l)->ptMinTrackSize = POINT{200, 150};
    return false;
  };
  HWND w = Make(&tw, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200);
  log.clear();
  ASSERT_TRUE(MoveWindow(w, 50, 60, 400, 250, TRUE));
  // The size limits are asked for while WM_WINDOWPOSCHANGING is handled by default, and WM_MOVE
  // and WM_SIZE come out of the default handling of WM_WINDOWPOSCHANGED. A handler that swallowed
  // either message would lose what follows from it.
  EXPECT_EQ((std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_GETMINMAXINFO, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}),
            Only(log, {WM_WINDOWPOSCHANGING, WM_GETMINMAXINFO, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  EXPECT_EQ(MAKELPARAM(50, 60), Last(log, WM_MOVE)->lParam);
  EXPECT_EQ(MAKELPARAM(400, 250), Last(log, WM_SIZE)->lParam);
  EXPECT_EQ(QRect(50, 60, 400, 250), PfWindowWidget(w)->geometry());

  // The minimum track size holds.
  MoveWindow(w, 50, 60, 100, 100, TRUE);
  RECT r;
  GetWindowRect(w, &r);
  // The 100 x 100 asked for is raised to the handler's 200 x 150, so the far corner is 50 + 200,
  // 60 + 150.
  EXPECT_EQ((RECT{50, 60, 250, 210}), r);

  // A handler pins the window.
  pin = true;
  log.clear();
  SetWindowPos(w, nullptr, 0, 0, 500, 500, SWP_NOZORDER);
  GetWindowRect(w, &r);
  EXPECT_EQ((RECT{50, 60, 250, 210}), r);
  EXPECT_EQ(0, Count(log, WM_SIZE));
  pin = false;

  // Growing a window without CS_HREDRAW/CS_VREDRAW invalidates only the new strip.
  Pump();
  SetWindowPos(w, nullptr, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
  // The window was 200 x 150 and only its width grew, so the strip runs from x = 200 to 300 over
  // the full height. The Pump before the resize matters: an update area still pending would be
  // merged into this rectangle.
  EXPECT_EQ((RECT{200, 0, 300, 150}), update);
  DestroyWindow(w);
}

TEST_F(Windows, ShowStatesPlacementAndEnabling) {
  TestWindow tw{nullptr, &log};
  HWND w = Make(&tw, WS_OVERLAPPEDWINDOW, 10, 20, 300, 200);
  EXPECT_FALSE(IsWindowVisible(w));
  // ShowWindow answers whether the window was visible before the call, not whether the call
  // worked.
  EXPECT_FALSE(ShowWindow(w, SW_SHOWNORMAL));  // it was hidden
  EXPECT_TRUE(ShowWindow(w, SW_SHOWMAXIMIZED));
  EXPECT_TRUE(IsZoomed(w));
  const Logged* size = Last(log, WM_SIZE);
  EXPECT_EQ((WPARAM)SIZE_MAXIMIZED, size->wParam);
  WINDOWPLACEMENT wp{};
  ASSERT_TRUE(GetWindowPlacement(w, &wp));
  EXPECT_EQ((UINT)SW_SHOWMAXIMIZED, wp.showCmd);
  // While the window is maximised, the normal position still holds the rectangle to restore: 10 +
  // 300 = 310 and 20 + 200 = 220.
  EXPECT_EQ((RECT{10, 20, 310, 220}), wp.rcNormalPosition);
  RECT work, r;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  GetWindowRect(w, &r);
  EXPECT_EQ(work, r);
  ShowWindow(w, SW_RESTORE);
  // A window that asks for a smaller maximised size gets it.
  tw.handler = [](HWND, UINT m, WPARAM, LPARAM l, LRESULT*) {
    if (m == WM_GETMINMAXINFO) ((MINMAXINFO*)l)->ptMaxSize = POINT{500, 400};
    return false;
  };
  ShowWindow(w, SW_SHOWMAXIMIZED);
  GetWindowRect(w, &r);
  EXPECT_EQ((RECT{work.left, work.top, work.left + 500, work.top + 400}), r);
  tw.handler = nullptr;
  ShowWindow(w, SW_RESTORE);
  GetWindowRect(w, &r);
  EXPECT_EQ((RECT{10, 20, 310, 220}), r);
  wp.rcNormalPosition = RECT{30, 40, 330, 260};
  // The new normal rectangle is set together with the minimised state, so it only becomes the
  // window's rectangle at the restore below.
  wp.showCmd = SW_SHOWMINIMIZED;
  SetWindowPlacement(w, &wp);
  EXPECT_TRUE(IsIconic(w));
  ShowWindow(w, SW_RESTORE);
  GetWindowRect(w, &r);
  EXPECT_EQ((RECT{30, 40, 330, 260}), r);

  HWND c = Make(&tw, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, w);
  log.clear();
  // EnableWindow answers whether the window was disabled before: FALSE on this first call, TRUE
  // when it is enabled again.
  EXPECT_FALSE(EnableWindow(c, FALSE));
  EXPECT_FALSE(IsWindowEnabled(c));
  EXPECT_TRUE(GetWindowLong(c, GWL_STYLE) & WS_DISABLED);
  EXPECT_EQ((WPARAM)FALSE, Last(log, WM_ENABLE)->wParam);
  EXPECT_TRUE(EnableWindow(c, TRUE));
  ShowWindow(w, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(c));  // its parent is hidden
  // Hiding the parent leaves the child's own style bit alone; IsWindowVisible looks at the
  // ancestors too, so the child returns with its parent.
  EXPECT_TRUE(GetWindowLong(c, GWL_STYLE) & WS_VISIBLE);
  DestroyWindow(w);
}

TEST_F(Windows, ChildrenKeepTheirZOrder) {
  TestWindow tw{nullptr, &log};
  HWND top = Make(&tw, WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  HWND a = Make(&tw, WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, top, "UiTest", 0, 1);
  HWND b = Make(&tw, WS_CHILD | WS_VISIBLE, 50, 50, 100, 100, top, "UiTest", 0, 2);
  HWND c = Make(&tw, WS_CHILD | WS_VISIBLE, 60, 60, 10, 10, top, "UiTest", 0, 3);
  // Creation order is z-order from the top (as dialog controls rely on).
  EXPECT_EQ(a, GetWindow(top, GW_CHILD));
  EXPECT_EQ(b, GetWindow(a, GW_HWNDNEXT));
  EXPECT_EQ(c, GetWindow(b, GW_HWNDNEXT));
  EXPECT_EQ(nullptr, GetWindow(c, GW_HWNDNEXT));
  // The point lies in both a (0 to 100) and b (50 to 150) but not in c, which starts at 60, so the
  // z-order of a and b alone decides the hit.
  EXPECT_EQ(a, WindowFromPoint(POINT{55, 55}));
  BringWindowToTop(c);
  EXPECT_EQ(c, GetWindow(top, GW_CHILD));
  SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // With a sent to the bottom the order is c, b, a, and the same point now belongs to b.
  EXPECT_EQ(b, WindowFromPoint(POINT{55, 55}));
  EXPECT_EQ(b, GetDlgItem(top, 2));
  EXPECT_EQ(2, GetDlgCtrlID(b));
  EXPECT_TRUE(IsChild(top, b));
  EXPECT_EQ(top, GetParent(b));
  EXPECT_EQ(top, GetAncestor(b, GA_ROOT));
  std::vector<HWND> seen;
  // The callback is a plain function pointer, so the lambda cannot capture and gets the vector
  // through the LPARAM. Returning TRUE keeps the enumeration going.
  EnumChildWindows(
      top,
      [](HWND h, LPARAM p) {
        ((std::vector<HWND>*)p)->push_back(h);
        return TRUE;
      },
      (LPARAM)&seen);
  EXPECT_EQ((std::vector<HWND>{c, b, a}), seen);
  SetWindowText(top, "Caption");
  char text[32];
  EXPECT_EQ(7, GetWindowText(top, text, sizeof text));
  EXPECT_STREQ("Caption", text);
  // Class names are matched without regard to case, so "uitest" finds "UiTest".
  EXPECT_EQ(top, FindWindow("uitest", "Caption"));
  EXPECT_EQ("Caption", PfWindowWidget(top)->windowTitle().toStdString());
  GetClassName(b, text, sizeof text);
  EXPECT_STREQ("UiTest", text);
  // The handle only has to come back unchanged, so an arbitrary value does and no icon is made.
  auto icon = (HICON)(ULONG_PTR)0x1234;
  // WM_SETICON answers with the icon it replaces, here none. The small and big icons are kept
  // apart, so the big one stays empty below.
  EXPECT_EQ(0, SendMessage(top, WM_SETICON, ICON_SMALL, (LPARAM)icon));
  EXPECT_EQ((LRESULT)icon, SendMessage(top, WM_GETICON, ICON_SMALL, 0));
  EXPECT_EQ(0, SendMessage(top, WM_GETICON, ICON_BIG, 0));
  DestroyWindow(top);
}

TEST_F(Windows, ActivationAndFocusMoveBetweenWindows) {
  TestWindow tw{nullptr, &log};
  HWND a = Make(&tw, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  HWND b = Make(&tw, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 0, 300, 200);
  HWND bc = Make(&tw, WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, b);
  EXPECT_EQ(b, GetActiveWindow());
  log.clear();
  // SetFocus returns the window that had the focus, which b took when it was activated.
  EXPECT_EQ(b, SetFocus(bc));
  EXPECT_EQ(bc, GetFocus());
  EXPECT_EQ((std::vector<UINT>{WM_KILLFOCUS, WM_SETFOCUS}), Only(log, {WM_KILLFOCUS, WM_SETFOCUS}));
  // WM_KILLFOCUS names the window gaining the focus, WM_SETFOCUS the one losing it.
  EXPECT_EQ((WPARAM)bc, Last(log, WM_KILLFOCUS)->wParam);
  EXPECT_EQ((WPARAM)b, Last(log, WM_SETFOCUS)->wParam);
  log.clear();
  SetActiveWindow(a);
  EXPECT_EQ(a, GetActiveWindow());
  // Both frames get a WM_ACTIVATE, so the log is searched by window; lParam names the other window
  // of the pair.
  const Logged* off = Last(log, WM_ACTIVATE, b);
  ASSERT_TRUE(off);
  EXPECT_EQ(WA_INACTIVE, LOWORD(off->wParam));
  EXPECT_EQ((LPARAM)a, off->lParam);
  const Logged* on = Last(log, WM_ACTIVATE, a);
  ASSERT_TRUE(on);
  EXPECT_EQ(WA_ACTIVE, LOWORD(on->wParam));
  EXPECT_EQ(a, GetFocus());  // the default handling gives the focus to the activated window
  // Focus on a child of another frame activates that frame first.
  SetFocus(bc);
  EXPECT_EQ(b, GetActiveWindow());
  DestroyWindow(bc);
  // The focus is dropped with the destroyed child and does not pass to its parent.
  EXPECT_EQ(nullptr, GetFocus());
  DestroyWindow(a);
  DestroyWindow(b);
}

}  // namespace

namespace {

TEST_F(Windows, SetParentMovesAChildAndItsWidget) {
  TestWindow tw{nullptr, &log};
  HWND a = Make(&tw, WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  HWND b = Make(&tw, WS_POPUP | WS_VISIBLE, 300, 0, 200, 200);
  HWND c = Make(&tw, WS_CHILD | WS_VISIBLE, 10, 20, 30, 30, a);
  EXPECT_EQ(a, SetParent(c, b));
  EXPECT_EQ(b, GetParent(c));
  EXPECT_FALSE(IsChild(a, c));
  EXPECT_EQ(c, GetWindow(b, GW_CHILD));
  EXPECT_EQ(nullptr, GetWindow(a, GW_CHILD));
  EXPECT_EQ(PfClientWidget(b), PfWindowWidget(c)->parentWidget());
  RECT r;
  GetWindowRect(c, &r);
  // The child keeps its offset of 10, 20, now counted from b at 300, 0.
  EXPECT_EQ((RECT{310, 20, 340, 50}), r);
  // c is inside b, so this would close a loop in the tree; the call is refused and b's tree stays
  // as it was.
  EXPECT_EQ(nullptr, SetParent(b, c));  // no window inside its own tree
  DestroyWindow(b);
  EXPECT_FALSE(IsWindow(c));
  DestroyWindow(a);
}

TEST_F(Windows, ModalLoopsKeepTheQueueAndTimersRunning) {
  BOOL ended = FALSE;
  int ticks = 0;
  TestWindow tw{[&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
                  // The count rises only on WM_TIMER, since && stops at the first false test.
                  // Ending through a posted message on the third tick shows that timers and queue
                  // both run inside the loop, and killing the timer first keeps ticks at 3.
                  if (m == WM_TIMER && ++ticks == 3) {
                    KillTimer(h, 1);
                    PostMessage(h, WM_USER + 9, 0, 0);
                  }
                  if (m == WM_USER + 9) ended = TRUE;
                  return false;
                },
                &log};
  HWND w = Make(&tw, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  SetTimer(w, 1, 10, nullptr);
  EXPECT_TRUE(PfRunModalLoop(&ended));
  EXPECT_EQ(3, ticks);
  // A quit request ends the loop and is kept for the loop outside.
  ended = FALSE;
  PostQuitMessage(5);
  // FALSE tells a loop broken off by WM_QUIT from one that ended through its flag.
  EXPECT_FALSE(PfRunModalLoop(&ended));
  MSG msg;
  // Taking the message out also keeps it from ending the next loop run on this thread. Its wParam
  // is the exit code given to PostQuitMessage.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ((UINT)WM_QUIT, msg.message);
  EXPECT_EQ(5u, msg.wParam);
  DestroyWindow(w);
}

TEST_F(Windows, LeavingTheApplicationDeactivatesItsWindow) {
  TestWindow tw{nullptr, &log};
  HWND w = Make(&tw, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100);
  ASSERT_EQ(w, GetActiveWindow());
  log.clear();
  // The signal is emitted by hand, so the test needs no other program to take the foreground.
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_EQ(nullptr, GetActiveWindow());
  const Logged* app = Last(log, WM_ACTIVATEAPP);
  ASSERT_TRUE(app);
  EXPECT_EQ((WPARAM)FALSE, app->wParam);
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  // The window that was active before the switch becomes active again without being named.
  EXPECT_EQ(w, GetActiveWindow());
  EXPECT_EQ((WPARAM)TRUE, Last(log, WM_ACTIVATEAPP)->wParam);
  DestroyWindow(w);
}

}  // namespace

#include <QTemporaryDir>
#include <thread>

namespace {

TEST_F(Windows, AWorkerThreadsSendIsServedInsideAModalLoop) {
  BOOL ended = FALSE;
  TestWindow tw{[&](HWND, UINT m, WPARAM w, LPARAM, LRESULT* r) {
                  if (m != WM_USER + 20) return false;
                  ended = TRUE;
                  *r = (LRESULT)w * 2;
                  return true;
                },
                &log};
  HWND w = Make(&tw, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  LRESULT answer = 0;
  std::thread worker([&] { answer = SendMessage(w, WM_USER + 20, 21, 0); });
  // The worker's SendMessage blocks until this thread handles the message, so the loop must run
  // before the join; joining first would wait forever. The handler sets the flag that ends the
  // loop, and the join makes the answer, 21 * 2 = 42, ready to read.
  EXPECT_TRUE(PfRunModalLoop(&ended));
  worker.join();
  EXPECT_EQ(42, answer);
  DestroyWindow(w);
}

TEST_F(Windows, AToolWindowThatRefusesActivationStaysInactiveWhenClicked) {
  TestWindow main{nullptr, &log};
  TestWindow tool{[](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
                    if (m != WM_MOUSEACTIVATE) return false;
                    *r = MA_NOACTIVATE;
                    return true;
                  },
                  &log};
  HWND frame = Make(&main, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  HWND palette = Make(&tool, WS_POPUP | WS_VISIBLE, 400, 0, 100, 100, frame, "UiTest", WS_EX_TOOLWINDOW);
  // Showing the palette made it active, so the frame is activated again; otherwise the check after
  // the click would prove nothing.
  SetActiveWindow(frame);
  log.clear();
  QTest::mouseClick(PfClientWidget(palette), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  Pump();
  EXPECT_EQ(frame, GetActiveWindow());
  EXPECT_EQ(1, Count(log, WM_MOUSEACTIVATE, palette));
  EXPECT_EQ(1, Count(log, WM_LBUTTONDOWN, palette));  // the click itself still arrives
  EXPECT_EQ(frame, GetParent(palette));               // the owner
  EXPECT_EQ(palette, GetLastActivePopup(frame));      // it was active once, when it was shown
  DestroyWindow(frame);
}

TEST_F(Windows, DeferredPositionsAndTheRedrawSwitch) {
  TestWindow tw{nullptr, &log};
  HWND top = Make(&tw, WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
  HWND a = Make(&tw, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
  HWND b = Make(&tw, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
  HDWP batch = BeginDeferWindowPos(2);
  // The call returns the batch to use next, so the handle is replaced each time. The moves are
  // carried out by EndDeferWindowPos.
  batch = DeferWindowPos(batch, a, nullptr, 5, 5, 50, 50, SWP_NOZORDER);
  batch = DeferWindowPos(batch, b, nullptr, 60, 5, 50, 50, SWP_NOZORDER);
  ASSERT_TRUE(EndDeferWindowPos(batch));
  RECT r;
  GetWindowRect(b, &r);
  EXPECT_EQ((RECT{60, 5, 110, 55}), r);
  // A handle that names no window makes the call fail with a null batch.
  EXPECT_EQ(nullptr, DeferWindowPos(BeginDeferWindowPos(1), (HWND)(ULONG_PTR)0x7FFFFFF0, nullptr, 0, 0, 1, 1, 0));

  Pump();
  SendMessage(a, WM_SETREDRAW, FALSE, 0);
  EXPECT_FALSE(PfClientWidget(a)->updatesEnabled());
  // Redrawing must be on again before the paints are counted, or a would miss its own.
  SendMessage(a, WM_SETREDRAW, TRUE, 0);
  log.clear();
  // RDW_UPDATENOW paints before the call returns, so no Pump is needed. Three windows with
  // RDW_ERASE give one paint and one erase each.
  RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  EXPECT_EQ(1, Count(log, WM_PAINT, top));
  EXPECT_EQ(1, Count(log, WM_PAINT, a));
  EXPECT_EQ(1, Count(log, WM_PAINT, b));
  EXPECT_EQ(3, Count(log, WM_ERASEBKGND));
  DestroyWindow(top);
}

TEST_F(Windows, HelpFailsAndTheShellOpensOnlyWebAddressesAndWaveFiles) {
  EXPECT_FALSE(WinHelp(nullptr, "Suite.hlp", HELP_CONTEXT, 0x20000 + 5));
  EXPECT_EQ((DWORD)ERROR_FILE_NOT_FOUND, GetLastError());
  // The hook is a plain function pointer, so its lambda cannot capture; a static vector is
  // reachable without that. It outlives the test, hence the clear for a repeated run.
  static std::vector<std::string> opened;
  opened.clear();
  // The hook only records the address and reports success, so nothing is really opened.
  PfShellOpenHook previous = PfSetShellOpenHook([](const char* url) {
    opened.push_back(url);
    return TRUE;
  });
  QTemporaryDir dir;
  // The upper-case ending checks that the file type is matched without regard to case. An empty
  // file is enough.
  std::string wave = dir.path().toStdString() + "/take.WAV";
  FILE* f = fopen(wave.c_str(), "wb");
  ASSERT_TRUE(f);
  fclose(f);
  std::string script = dir.path().toStdString() + "/run.sh";
  f = fopen(script.c_str(), "wb");
  fclose(f);
  // ShellExecute returns a number dressed as a handle: above 32 means success, lower values are
  // error codes.
  auto code = [](HINSTANCE h) { return (int)(INT_PTR)h; };
  EXPECT_GT(code(ShellExecute(nullptr, "open", "https://example.org/help", nullptr, nullptr, SW_SHOW)), 32);
  EXPECT_GT(code(ShellExecute(nullptr, nullptr, wave.c_str(), nullptr, nullptr, SW_SHOW)), 32);
  // The script exists, so this refusal is about its kind and not a missing file, which gives
  // SE_ERR_FNF below.
  EXPECT_EQ(SE_ERR_ACCESSDENIED, code(ShellExecute(nullptr, "open", script.c_str(), nullptr, nullptr, SW_SHOW)));
  EXPECT_EQ(SE_ERR_ACCESSDENIED, code(ShellExecute(nullptr, "open", "file:///etc/passwd", nullptr, nullptr, 0)));
  EXPECT_EQ(SE_ERR_ACCESSDENIED, code(ShellExecute(nullptr, "print", wave.c_str(), nullptr, nullptr, 0)));
  // The same wave file opened above; the extra parameters alone make the difference.
  EXPECT_EQ(SE_ERR_ACCESSDENIED, code(ShellExecute(nullptr, "open", wave.c_str(), "-x", nullptr, 0)));
  EXPECT_EQ(SE_ERR_FNF, code(ShellExecute(nullptr, "open", "/nowhere/gone.wav", nullptr, nullptr, 0)));
  EXPECT_EQ((UINT)ERROR_ACCESS_DENIED, WinExec("sh -c true", SW_SHOW));
  PfSetShellOpenHook(previous);
  // Only the two accepted calls reached the hook; the refused ones stopped before it. The local
  // path arrives as a file address.
  ASSERT_EQ(2u, opened.size());
  EXPECT_EQ("https://example.org/help", opened[0]);
  EXPECT_EQ("file://" + wave, opened[1]);
}

}  // namespace
