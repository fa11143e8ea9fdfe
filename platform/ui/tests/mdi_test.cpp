// The multiple-document client of window-procedure programs: children made
// through WM_MDICREATE, activation, tiling, cascading, the window menu and
// the default frame and child procedures.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

#include "ui_support.h"

namespace {

constexpr UINT kFirstChild = 4001;

class Mdi : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureUi();
    frameWindow.log = &log;
    // As programs do: the client is made in the frame's WM_CREATE at size 0 and
    // laid out by the frame's WM_SIZE.
    frameWindow.handler = [this](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
      if (m == WM_CREATE) {
        menu = CreateMenu();
        windowMenu = CreatePopupMenu();
        AppendMenu(windowMenu, MF_STRING, 200, "&Tile");
        AppendMenu(menu, MF_POPUP, (UINT_PTR)windowMenu, "&Window");
        SetMenu(h, menu);
        CLIENTCREATESTRUCT ccs{windowMenu, kFirstChild};
        client = CreateWindowEx(0, "mdiclient", nullptr,
                                WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE, 0,
                                0, 0, 0, h, nullptr, nullptr, &ccs);
        *r = client ? 0 : -1;
        return true;
      }
      *r = DefFrameProc(h, client, m, w, l);
      return true;
    };
    frame = Make(&frameWindow, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480);
    for (int i = 0; i < 3; ++i) {
      childWindow[i].log = &log;
      childWindow[i].defProc = DefMDIChildProc;
      std::string title = "Wave " + std::to_string(i + 1);
      children[i] = CreateMDIWindow("UiTest", title.c_str(), 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT, client, nullptr, (LPARAM)&childWindow[i]);
    }
    Pump();
  }
  void TearDown() override { DestroyWindow(frame); }
  HWND Active() { return (HWND)SendMessage(client, WM_MDIGETACTIVE, 0, 0); }
  RECT Rect(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, client, (POINT*)&r, 2);
    return r;
  }

  std::vector<Logged> log;
  TestWindow frameWindow;
  TestWindow childWindow[3];
  HWND frame = nullptr;
  HWND client = nullptr;
  HWND children[3] = {};
  HMENU menu = nullptr;
  HMENU windowMenu = nullptr;
};

TEST_F(Mdi, ChildrenAreSubWindowsOfTheClientAndTheNewestIsActive) {
  ASSERT_TRUE(children[0] && children[1] && children[2]);
  RECT c;
  GetClientRect(frame, &c);
  RECT cc;
  GetClientRect(client, &cc);
  EXPECT_EQ(c.right, cc.right);  // DefFrameProc's WM_SIZE lays the client over the frame
  EXPECT_EQ(c.bottom, cc.bottom);
  auto* area = PfClientWidget(client)->findChild<QMdiArea*>();
  ASSERT_TRUE(area);
  EXPECT_EQ(3, area->subWindowList().size());
  EXPECT_EQ(children[2], Active());
  // Each new child was activated in turn.
  const Logged* last = Last(log, WM_MDIACTIVATE, children[2]);
  ASSERT_TRUE(last);
  EXPECT_EQ((WPARAM)children[1], last->wParam);
  EXPECT_EQ((LPARAM)children[2], last->lParam);
  EXPECT_EQ(children[2], GetFocus());
  // Default positions cascade.
  EXPECT_LT(Rect(children[0]).left, Rect(children[1]).left);
  EXPECT_EQ(cc.right * 3 / 4, Rect(children[0]).right - Rect(children[0]).left);
  // The window menu lists the children, the active one checked.
  ASSERT_EQ(5, GetMenuItemCount(windowMenu));
  char text[64];
  GetMenuString(windowMenu, kFirstChild + 2, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ("&3 Wave 3", text);
  EXPECT_TRUE(GetMenuState(windowMenu, kFirstChild + 2, MF_BYCOMMAND) & MF_CHECKED);
}

TEST_F(Mdi, TileCascadeAndActivation) {
  RECT cc;
  GetClientRect(client, &cc);
  int w = cc.right, h = cc.bottom;
  SendMessage(client, WM_MDITILE, MDITILE_VERTICAL, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ((RECT{w * i / 3, 0, w * (i + 1) / 3, h}), Rect(children[i])) << i;
  Shot(frame, "mdi_tiled");
  SendMessage(client, WM_MDITILE, MDITILE_HORIZONTAL, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ((RECT{0, h * i / 3, w, h * (i + 1) / 3}), Rect(children[i])) << i;
  // A child hears of its new size.
  RECT c0;
  GetClientRect(children[0], &c0);
  EXPECT_EQ(MAKELPARAM(c0.right, c0.bottom), Last(log, WM_SIZE, children[0])->lParam);

  // Activating the first: the active one hears it is left, the first that it is chosen.
  log.clear();
  SendMessage(client, WM_MDIACTIVATE, (WPARAM)children[0], 0);
  EXPECT_EQ(children[0], Active());
  const Logged* off = Last(log, WM_MDIACTIVATE, children[2]);
  const Logged* on = Last(log, WM_MDIACTIVATE, children[0]);
  ASSERT_TRUE(off && on);
  EXPECT_EQ((WPARAM)children[2], off->wParam);
  EXPECT_EQ((LPARAM)children[0], on->lParam);
  EXPECT_EQ(children[0], GetWindow(client, GW_CHILD));  // on top

  // Cascade: steps of a caption, the active one in front.
  SendMessage(client, WM_MDICASCADE, 0, 0);
  int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  EXPECT_EQ(0, Rect(children[1]).left);
  EXPECT_EQ(step, Rect(children[2]).left);
  EXPECT_EQ(2 * step, Rect(children[0]).top);
  EXPECT_EQ(children[0], GetWindow(client, GW_CHILD));
  Shot(frame, "mdi_cascaded");

  // The window menu's entry activates through DefFrameProc.
  SendMessage(frame, WM_COMMAND, kFirstChild + 1, 0);
  EXPECT_EQ(children[1], Active());
  // The user activates a sub-window through Qt.
  auto* area = PfClientWidget(client)->findChild<QMdiArea*>();
  for (QMdiSubWindow* sub : area->subWindowList())
    if (sub == PfWindowWidget(children[2])) area->setActiveSubWindow(sub);
  EXPECT_EQ(children[2], Active());
  // Ctrl+F6 goes on to the next child.
  MSG msg{children[2], WM_KEYDOWN, VK_F6, 0, 0, {0, 0}};
  QTest::keyPress(PfClientWidget(children[2]), Qt::Key_Control);
  Pump();
  EXPECT_TRUE(TranslateMDISysAccel(client, &msg));
  QTest::keyRelease(PfClientWidget(children[2]), Qt::Key_Control);
  EXPECT_EQ(children[0], Active());
}

TEST_F(Mdi, ClosingAChildActivatesAnotherAndPinnedChildrenStay) {
  SendMessage(children[2], WM_CLOSE, 0, 0);  // DefMDIChildProc: WM_MDIDESTROY
  EXPECT_FALSE(IsWindow(children[2]));
  EXPECT_EQ(children[1], Active());
  EXPECT_EQ(4, GetMenuItemCount(windowMenu));
  // A child pinned by WM_WINDOWPOSCHANGING keeps its place in a layout.
  childWindow[0].handler = [](HWND, UINT m, WPARAM, LPARAM l, LRESULT*) {
    if (m == WM_WINDOWPOSCHANGING) ((WINDOWPOS*)l)->flags |= SWP_NOMOVE | SWP_NOSIZE;
    return false;
  };
  RECT before = Rect(children[0]);
  SendMessage(client, WM_MDITILE, MDITILE_VERTICAL, 0);
  EXPECT_EQ(before, Rect(children[0]));
  RECT cc;
  GetClientRect(client, &cc);
  EXPECT_EQ((RECT{cc.right / 2, 0, cc.right, cc.bottom}), Rect(children[1]));
  // Maximised and restored.
  SendMessage(client, WM_MDIMAXIMIZE, (WPARAM)children[1], 0);
  BOOL maximized = FALSE;
  EXPECT_EQ(children[1], (HWND)SendMessage(client, WM_MDIGETACTIVE, 0, (LPARAM)&maximized));
  EXPECT_TRUE(maximized);
  SendMessage(client, WM_MDIRESTORE, (WPARAM)children[1], 0);
  EXPECT_FALSE(IsZoomed(children[1]));
}

// A client subclassed to draw its own background: red on the left half,
// green on the right.
WNDPROC g_clientProc = nullptr;
LRESULT CALLBACK PaintedClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) {
    RECT c, box;
    GetClientRect(hwnd, &c);
    // Only what needs it, as a tiled picture does.
    if (GetClipBox((HDC)wParam, &box) != NULLREGION) IntersectRect(&c, &c, &box);
    RECT all;
    GetClientRect(hwnd, &all);
    RECT left{c.left, c.top, std::min(c.right, all.right / 2), c.bottom},
        right{std::max(c.left, all.right / 2), c.top, c.right, c.bottom};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect((HDC)wParam, &left, red);
    FillRect((HDC)wParam, &right, green);
    DeleteObject(red);
    DeleteObject(green);
    return 1;
  }
  return CallWindowProc(g_clientProc, hwnd, message, wParam, lParam);
}

bool Is(QRgb p, COLORREF c) { return qRed(p) == GetRValue(c) && qGreen(p) == GetGValue(c) && qBlue(p) == GetBValue(c); }

// A child maximised by the user (a double click on its sub-window's title
// bar) takes the client: its client area fills the sub-window under the
// title bar and hears its size, painted whole; it follows every later size
// of the client, and its title bar's restore button gives it its place back.
TEST_F(Mdi, AChildMaximisedByTheUserFillsTheClientAndFollowsItsSize) {
  TestWindow whiteWindow;
  whiteWindow.log = &log;
  whiteWindow.defProc = DefMDIChildProc;
  HWND white = CreateMDIWindow("UiTestWhite", "White", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               client, nullptr, (LPARAM)&whiteWindow);
  ASSERT_TRUE(white);
  Pump();
  auto* sub = qobject_cast<QMdiSubWindow*>(PfWindowWidget(white));
  ASSERT_TRUE(sub);
  const RECT normal = Rect(white);
  // Where the child's client sits in the sub-window's content, as shown
  // normally.
  auto clientInContent = [&] {
    QWidget* content = sub->widget();
    QWidget* area = PfClientWidget(white);
    const QPoint at = area->mapTo(content, QPoint(0, 0));
    return QMargins(at.x(), at.y(), content->width() - at.x() - area->width(),
                    content->height() - at.y() - area->height());
  };
  const QMargins insets = clientInContent();
  auto titleBar = [&] { return QPoint(sub->width() / 2, std::max(2, sub->widget()->geometry().top() / 2)); };
  auto doubleClickTitle = [&] {
    QTest::mouseMove(sub, titleBar());
    QTest::mouseDClick(sub, Qt::LeftButton, Qt::NoModifier, titleBar());
    Pump();
  };
  auto fillsTheClient = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(IsZoomed(white));
    EXPECT_EQ(white, Active());
    RECT cc;
    GetClientRect(client, &cc);
    EXPECT_EQ(cc, Rect(white)) << "the window takes the client";
    // The child's client is what the sub-window holds under its title bar
    // (less the child's border, as shown normally).
    QWidget* content = sub->widget();
    QWidget* area = PfClientWidget(white);
    EXPECT_EQ(insets, clientInContent());
    RECT c;
    GetClientRect(white, &c);
    EXPECT_EQ(c.right, area->width());
    EXPECT_EQ(c.bottom, area->height());
    const Logged* size = Last(log, WM_SIZE, white);
    ASSERT_TRUE(size);
    EXPECT_EQ((WPARAM)SIZE_MAXIMIZED, size->wParam);
    EXPECT_EQ(MAKELPARAM(c.right, c.bottom), size->lParam);
    // Painted white all over, no workspace showing inside the sub-window.
    RedrawWindow(white, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    Pump();
    const QImage shot = sub->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal k = shot.width() / (qreal)sub->width();
    const QRect inside(content->mapTo(sub, QPoint(0, 0)), content->size());
    const QPoint at((int)((inside.right() - 2) * k), (int)((inside.bottom() - 2) * k));
    EXPECT_TRUE(Is(shot.pixel(at), RGB(255, 255, 255))) << "the sub-window's far corner shows the client";
  };
  doubleClickTitle();
  fillsTheClient("maximised");
  Shot(frame, "mdi_maximised");
  // The frame grows and shrinks: the client and the maximised child follow.
  SetWindowPos(frame, nullptr, 0, 0, 760, 560, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  fillsTheClient("grown");
  SetWindowPos(frame, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  fillsTheClient("shrunk");
  Shot(frame, "mdi_maximised_shrunk");
  // The title bar's restore button.
  sub->showNormal();
  Pump();
  EXPECT_FALSE(IsZoomed(white));
  EXPECT_EQ(normal, Rect(white)) << "restored to its place";
  const Logged* size = Last(log, WM_SIZE, white);
  ASSERT_TRUE(size);
  EXPECT_EQ((WPARAM)SIZE_RESTORED, size->wParam);
  SendMessage(client, WM_MDIDESTROY, (WPARAM)white, 0);
}

TEST_F(Mdi, TheClientShowsWhatItsOwnProcedureDrawsBehindTheChildren) {
  RECT cc;
  GetClientRect(client, &cc);
  // Children cover the top left; the bottom corners are the client's own.
  const QPoint bottomLeft(5, cc.bottom - 5), bottomRight(cc.right - 5, cc.bottom - 5);
  QImage shot = PfGrabWindow(client);
  ASSERT_EQ(shot.width(), cc.right);
  EXPECT_TRUE(Is(shot.pixel(bottomRight), GetSysColor(COLOR_APPWORKSPACE)));
  EXPECT_TRUE(Is(shot.pixel(bottomLeft), GetSysColor(COLOR_APPWORKSPACE)));

  g_clientProc = (WNDPROC)SetWindowLongPtr(client, GWLP_WNDPROC, (LONG_PTR)&PaintedClientProc);
  RedrawWindow(client, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  shot = PfGrabWindow(client);
  Shot(frame, "mdi_client_painted");
  EXPECT_TRUE(Is(shot.pixel(bottomLeft), RGB(255, 0, 0)));
  EXPECT_TRUE(Is(shot.pixel(bottomRight), RGB(0, 255, 0)));
  // A child stays in front of the background.
  RECT child = Rect(children[2]);
  const QPoint inChild(child.left + (child.right - child.left) / 2, child.top + (child.bottom - child.top) / 2);
  EXPECT_FALSE(Is(shot.pixel(inChild), RGB(255, 0, 0)));
  EXPECT_FALSE(Is(shot.pixel(inChild), RGB(0, 255, 0)));

  // Moved away, the children uncover the background where they were.
  for (HWND c : children) SetWindowPos(c, nullptr, cc.right - 60, cc.bottom - 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  shot = PfGrabWindow(client);
  EXPECT_TRUE(Is(shot.pixel(inChild), inChild.x() < cc.right / 2 ? RGB(255, 0, 0) : RGB(0, 255, 0)));
  // Drawing through a DC outside WM_PAINT shows too.
  HDC dc = GetDC(client);
  RECT spot{10, 10, 30, 30};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &spot, blue);
  DeleteObject(blue);
  ReleaseDC(client, dc);
  shot = PfGrabWindow(client);
  EXPECT_TRUE(Is(shot.pixel(20, 20), RGB(0, 0, 255)));
  SetWindowLongPtr(client, GWLP_WNDPROC, (LONG_PTR)g_clientProc);
}

// The workspace a frame uncovers as it grows, or a closed child leaves,
// is drawn as the rest of it: no band of another colour.
TEST_F(Mdi, UncoveredWorkspaceGetsTheClientsBackground) {
  g_clientProc = (WNDPROC)SetWindowLongPtr(client, GWLP_WNDPROC, (LONG_PTR)&PaintedClientProc);
  RedrawWindow(client, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  SetWindowPos(frame, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  SetWindowPos(frame, nullptr, 0, 0, 700, 520, SWP_NOMOVE | SWP_NOZORDER);
  // Qt draws the grown window before the client's WM_PAINT comes, as it
  // does when a window manager resizes it.
  PfWindowWidget(frame)->repaint();
  Pump();
  RECT cc;
  GetClientRect(client, &cc);
  // What the screen shows (the window's backing store), not a new rendering.
  QCoreApplication::processEvents();
  QWidget* top = PfWindowWidget(frame);
  QImage screen = top->screen()->grabWindow(top->winId()).toImage();
  POINT corner{cc.right - 5, cc.bottom - 5};
  MapWindowPoints(client, frame, &corner, 1);
  RECT fc;
  GetClientRect(frame, &fc);
  POINT frameOrigin{0, 0};
  ClientToScreen(frame, &frameOrigin);
  RECT fw;
  GetWindowRect(frame, &fw);
  const QPoint onScreen(corner.x + frameOrigin.x - fw.left, corner.y + frameOrigin.y - fw.top);
  screen.save(QDir::currentPath() + "/mdi_client_grown_on_screen.png");
  EXPECT_TRUE(Is(screen.pixel(onScreen), RGB(0, 255, 0))) << "the screen shows the grown corner unpainted";
  QImage shot = PfGrabWindow(client);
  Shot(frame, "mdi_client_grown");
  EXPECT_TRUE(Is(shot.pixel(cc.right - 5, cc.bottom - 5), RGB(0, 255, 0))) << "the grown corner";
  EXPECT_TRUE(Is(shot.pixel(5, cc.bottom - 5), RGB(255, 0, 0))) << "the grown bottom";
  // A child closed: its place shows the background.
  RECT child = Rect(children[0]);
  SendMessage(client, WM_MDIDESTROY, (WPARAM)children[0], 0);
  Pump();
  shot = PfGrabWindow(client);
  const QPoint at(child.left + 4, child.bottom - 4);
  if (!PtInRect(&(const RECT&)Rect(children[1]), POINT{at.x(), at.y()}) &&
      !PtInRect(&(const RECT&)Rect(children[2]), POINT{at.x(), at.y()})) {
    EXPECT_TRUE(Is(shot.pixel(at), at.x() < cc.right / 2 ? RGB(255, 0, 0) : RGB(0, 255, 0)));
  }
  SetWindowLongPtr(client, GWLP_WNDPROC, (LONG_PTR)g_clientProc);
}

}  // namespace
