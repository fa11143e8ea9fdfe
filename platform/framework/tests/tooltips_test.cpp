// Tool tips of framework windows shown by hovering: the window that enabled
// them names the tool under the mouse (OnToolHitTest), the tip control asks
// it for the text (TTN_NEEDTEXT through its message map) and shows it after
// the initial delay; leaving the tool or clicking takes the tip away.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <string>

#include "platform/framework.h"
#include "platform/ui_qt.h"

namespace {

constexpr UINT kPlay = 301, kStop = 302;

class CTipHost : public CWnd {
 public:
  CButton play, stop;
  int asked = 0;

  BOOL OnTipText(UINT id, NMHDR* hdr, LRESULT* result) {
    auto* ttt = (TOOLTIPTEXT*)hdr;
    ++asked;
    UINT ctl = (UINT)::GetDlgCtrlID((HWND)hdr->idFrom);
    EXPECT_EQ(ctl, id);
    strcpy(ttt->szText, ctl == kPlay ? "Plays the song" : "Stops");
    *result = 0;
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTipHost, CWnd)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXT, 0, 0xFFFF, OnTipText)
END_MESSAGE_MAP()

void Move(HWND hwnd, QPoint pos) {
  QWidget* w = PfClientWidget(hwnd);
  QMouseEvent e(QEvent::MouseMove, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

HWND VisibleTip() {
  HWND tip = ::FindWindow(TOOLTIPS_CLASS, nullptr);
  return tip && ::IsWindowVisible(tip) ? tip : nullptr;
}

// Pumps until the tip shows (or the time is up).
HWND WaitForTip(int ms) {
  for (int waited = 0; waited < ms; waited += 20) {
    PfUiProcessPending();
    if (HWND tip = VisibleTip()) return tip;
    QTest::qWait(20);
  }
  return nullptr;
}

std::string TextOf(HWND hwnd) {
  char buf[128] = "";
  ::GetWindowText(hwnd, buf, sizeof buf);
  return buf;
}

class ToolTips : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!qApp) {
      static int argc = 1;
      static char arg0[] = "pf_framework_tests";
      static char* argv[] = {arg0, nullptr};
      qputenv("QT_QPA_PLATFORM", "offscreen");
      new QApplication(argc, argv);
    }
    PfUiInitialize();
  }
  void SetUp() override {
    host.EnableToolTips(TRUE);
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0, nullptr, (HBRUSH)::GetStockObject(WHITE_BRUSH)), "Tips",
                              WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(40, 40, 400, 240), nullptr, 0));
    ASSERT_TRUE(host.play.Create("Play", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(20, 20, 120, 50), &host, kPlay));
    ASSERT_TRUE(host.stop.Create("Stop", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(140, 20, 240, 50), &host, kStop));
    PfUiProcessPending();
  }
  void TearDown() override {
    host.DestroyWindow();
    PfUiProcessPending();
  }
  CTipHost host;
};

TEST_F(ToolTips, HoveringAControlShowsItsTipUntilTheMouseLeavesOrClicks) {
  EXPECT_EQ(nullptr, VisibleTip());
  Move(host.play.m_hWnd, QPoint(30, 10));
  Move(host.play.m_hWnd, QPoint(32, 12));
  HWND tip = WaitForTip(3000);
  ASSERT_TRUE(tip) << "no tip after hovering";
  EXPECT_EQ("Plays the song", TextOf(tip));
  EXPECT_GE(host.asked, 1);
  // Below the mouse, on top of the window.
  RECT tr, br;
  ::GetWindowRect(tip, &tr);
  ::GetWindowRect(host.play.m_hWnd, &br);
  EXPECT_GT(tr.right - tr.left, 40);
  EXPECT_GE(tr.top, br.top);
  // A look at the tip over its window.
  QImage shot = PfGrabWindow(host.m_hWnd);
  ASSERT_FALSE(shot.isNull());
  {
    RECT hr;
    ::GetWindowRect(host.m_hWnd, &hr);
    QPainter p(&shot);
    p.drawImage(tr.left - hr.left, tr.top - hr.top, PfGrabWindow(tip));
  }
  shot.save(QCoreApplication::applicationDirPath() + "/framework_tooltip.png");
  // The tip is drawn: the info colour behind dark text.
  QImage tipImage = PfGrabWindow(tip);
  bool ink = false;
  for (int x = 0; x < tipImage.width(); ++x)
    if (qGray(tipImage.pixel(x, tipImage.height() / 2)) < 100) ink = true;
  EXPECT_TRUE(ink);

  // Another control: its own text.
  Move(host.stop.m_hWnd, QPoint(20, 10));
  PfUiProcessPending();
  EXPECT_EQ(nullptr, VisibleTip()) << "the old tip stays while the mouse is on another tool";
  tip = WaitForTip(3000);
  ASSERT_TRUE(tip);
  EXPECT_EQ("Stops", TextOf(tip));

  // Off every tool: gone.
  Move(host.m_hWnd, QPoint(300, 150));
  PfUiProcessPending();
  EXPECT_EQ(nullptr, VisibleTip());
  EXPECT_EQ(nullptr, WaitForTip(900));

  // A click takes it away.
  Move(host.play.m_hWnd, QPoint(30, 10));
  ASSERT_TRUE(WaitForTip(3000));
  QTest::mousePress(PfClientWidget(host.play.m_hWnd), Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
  PfUiProcessPending();
  EXPECT_EQ(nullptr, VisibleTip());
  QTest::mouseRelease(PfClientWidget(host.play.m_hWnd), Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
  PfUiProcessPending();
}

TEST_F(ToolTips, WindowsWithoutTipsShowNone) {
  host.EnableToolTips(FALSE);
  Move(host.play.m_hWnd, QPoint(30, 10));
  EXPECT_EQ(nullptr, WaitForTip(1000));
  EXPECT_EQ(0, host.asked);
}

// A window served by the tip control without asking for tips (as control
// bars with tips by style are): the control goes with the last such window.
class CTipUser : public CWnd {
 public:
  INT_PTR OnToolHitTest(CPoint, TOOLINFO* ti) const override {
    ti->hwnd = m_hWnd;
    ti->uId = 1;
    ti->uFlags = 0;
    ti->lpszText = LPSTR_TEXTCALLBACK;
    return 1;
  }
};

TEST_F(ToolTips, TheTipControlGoesWithTheLastWindowItServed) {
  host.EnableToolTips(FALSE);
  auto* user = new CTipUser;
  ASSERT_TRUE(
      user->CreateEx(0, AfxRegisterWndClass(0), "User", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 60), nullptr, 0));
  MSG move{};
  move.hwnd = user->m_hWnd;
  move.message = WM_MOUSEMOVE;
  move.lParam = MAKELPARAM(10, 10);
  user->FilterToolTipMessage(&move);
  ASSERT_TRUE(::FindWindow(TOOLTIPS_CLASS, nullptr)) << "the tip control is made for the window";
  user->DestroyWindow();
  delete user;
  PfUiProcessPending();
  EXPECT_EQ(nullptr, ::FindWindow(TOOLTIPS_CLASS, nullptr));
}

}  // namespace
