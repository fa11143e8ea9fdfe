// Dialog bars and floating tool windows: tips from the string table, fixed
// sizes, help numbers, the remembered position and system keys sent to the
// owner.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <string>

#include "interface/controls/MCDialogBar.h"
#include "kernwood/states/Preferences.h"
#include "platform/graphics_qt.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"
#include "ui_support.h"

namespace {

using uitest::StartUi;

// One number names the bar's template, its caption string and its icon. kMissing is left out of
// all the tables to test failure.
const UINT kBar = 23100, kTool = 23101, kMissing = 23102;
// kHidden and kNoText have no string, so a hit on either cannot produce a tip.
const int kTwoPart = 23110, kWhole = 23111, kLong = 23112, kHidden = 23113, kBelow = 23114, kNoText = 23115;

// A tip buffer holds 80 characters including the closing zero, so 79 is the longest text that fits
// and 80 is one too many.
const std::string kEighty(80, 'x');
const std::string kSeventyNine(79, 'y');
const std::string kLongText = "Prompt\n" + kEighty;
const std::string kEdgeText = kSeventyNine;

// The entries point into the strings above, which must therefore be defined first in this file and
// outlive the registration.
const PfStringEntry kStrings[] = {
    {kBar, "Edit Bar"},
    {kTool, "Inspector"},
    {(UINT)kTwoPart, "Moves the selection\nMove"},
    {(UINT)kWhole, "Whole tip"},
    {(UINT)kLong, kLongText.c_str()},
    {(UINT)kBelow, kEdgeText.c_str()},
};

// Controls side by side; the hidden one lies over the one below it.
const PfDialogItem kItems[] = {
    {"Button", "Move", kTwoPart, WS_VISIBLE | BS_PUSHBUTTON, 0, 2, 2, 40, 14},
    {"Edit", "", kWhole, WS_VISIBLE | WS_BORDER, 0, 46, 2, 40, 14},
    {"Static", "Label", -1, WS_VISIBLE, 0, 90, 2, 30, 14},
    {"Button", "Long", kLong, WS_VISIBLE | BS_PUSHBUTTON, 0, 124, 2, 30, 14},
    {"Button", "Hidden", kHidden, BS_PUSHBUTTON, 0, 158, 2, 30, 14},
    {"Button", "Below", kBelow, WS_VISIBLE | BS_PUSHBUTTON, 0, 158, 2, 30, 14},
    {"Button", "None", kNoText, WS_VISIBLE | BS_PUSHBUTTON, 0, 192, 2, 30, 14},
};

// The bar uses the whole list of controls, the tool window only the first two: the button and the
// edit field.
const PfDialogTemplate kTemplates[] = {
    {kBar, WS_CHILD | DS_SETFONT, 0, 0, 0, 230, 18, nullptr, "Liberation Sans", 8, kItems,
     sizeof kItems / sizeof kItems[0], nullptr, 0},
    {kTool, WS_CHILD | DS_SETFONT, 0, 0, 0, 120, 60, nullptr, "Liberation Sans", 8, kItems, 2, nullptr, 0},
};

// Records the messages offered to it before dispatch, which shows what a tool window has passed on
// to its owner.
class Frame : public CFrameWnd {
 public:
  BOOL PreTranslateMessage(MSG* pMsg) override {
    seen.push_back(pMsg->message);
    return FALSE;
  }
  // CFrameWnd deletes itself here by default. This frame is a member of the fixture, so that would
  // free memory it does not own.
  void PostNcDestroy() override {}
  std::vector<UINT> seen;
};

class Bars : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StartUi();
    RegisterStringTable("dialogbar_test", kStrings, sizeof kStrings / sizeof kStrings[0]);
    RegisterDialogTable("dialogbar_test", kTemplates, sizeof kTemplates / sizeof kTemplates[0]);
  }
  // The tables are removed under the name they were registered with, so they do not reach into
  // other suites.
  static void TearDownTestSuite() {
    UnregisterStringTable("dialogbar_test");
    UnregisterDialogTable("dialogbar_test");
  }
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    setenv("PF_PROFILE_DIR", dir.path().toUtf8().constData(), 1);
    // The reset follows the change of directory, so each test starts with the preferences of its
    // own empty folder.
    PfProfileTestReset();
    ASSERT_TRUE(frame.Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 80, 700, 480)));
  }
  void TearDown() override {
    // The frame goes first, while the profile still points to the temporary folder.
    frame.DestroyWindow();
    CWnd::DeleteTempMap();  // what the idle pass would free
    PfProfileTestReset();
    unsetenv("PF_PROFILE_DIR");
  }
  // A point inside a child, in the bar's client coordinates.
  static CPoint Inside(CWnd& bar, int id) {
    CRect r;
    ::GetWindowRect(::GetDlgItem(bar.m_hWnd, id), &r);
    // GetWindowRect answers in screen coordinates, while the hit test expects those of the bar.
    bar.ScreenToClient(&r);
    return r.CenterPoint();
  }
  QTemporaryDir dir;
  Frame frame;
};

TEST_F(Bars, TipsFollowTheStringTableRule) {
  MCDialogBar bar;
  ASSERT_TRUE(bar.Create(&frame, kBar));
  CString caption;
  bar.GetWindowText(caption);
  // The template has no caption of its own; the text comes from the string with the bar's id.
  EXPECT_STREQ(caption.c_str(), "Edit Bar");
  bar.ShowWindow(SW_SHOWNA);

  struct Case {
    int child;        // where the pointer is
    INT_PTR hit;      // the control hit
    const char* tip;  // null: no tip
    bool button;
  } cases[] = {
      {kTwoPart, kTwoPart, "Move", true},
      {kWhole, kWhole, "Whole tip", false},
      {kLong, kLong, nullptr, true},              // 80 characters after the newline
      {kBelow, kBelow, kEdgeText.c_str(), true},  // the hidden one above is skipped; 79 is shown
      {kNoText, kNoText, nullptr, true},
  };
  for (const Case& c : cases) {
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    EXPECT_EQ(bar.OnToolHitTest(Inside(bar, c.child), &ti), c.hit) << c.child;
    EXPECT_EQ(ti.hwnd, bar.m_hWnd);
    // The tool is identified by the child's window handle rather than its control id, which
    // TTF_IDISHWND announces.
    EXPECT_EQ((HWND)ti.uId, ::GetDlgItem(bar.m_hWnd, (int)c.hit));
    EXPECT_TRUE(ti.uFlags & TTF_IDISHWND);
    // The hit test leaves the text open; it is fetched by the notification sent below.
    EXPECT_EQ(ti.lpszText, LPSTR_TEXTCALLBACK);
    // Only controls that are not buttons carry one of these flags, here the edit field.
    EXPECT_EQ((ti.uFlags & (TTF_PF_NOTBUTTON | TTF_CENTERTIP)) != 0, !c.button) << c.child;

    TOOLTIPTEXT ttt{};
    ttt.hdr.hwndFrom = nullptr;
    ttt.hdr.idFrom = ti.uId;
    ttt.hdr.code = TTN_NEEDTEXT;
    ttt.uFlags = TTF_IDISHWND;
    // A value other than null is put in first, so the check below proves that the handler cleared
    // it.
    ttt.hinst = (HINSTANCE)1;
    LRESULT result = 0;
    // The answer may show in the return value or only in the filled buffer, so either counts.
    BOOL answered = (BOOL)bar.SendMessage(WM_NOTIFY, 0, (LPARAM)&ttt) || ttt.szText[0];
    if (c.tip) {
      EXPECT_TRUE(answered) << c.child;
      EXPECT_STREQ(ttt.szText, c.tip);
      EXPECT_EQ(ttt.hinst, nullptr);
    } else {
      // The structure starts out zeroed, so an empty text means that nothing was written, not even
      // a shortened tip.
      EXPECT_EQ(ttt.szText[0], 0) << c.child;
    }
    (void)result;
  }
  // A static text (-1) never gets a tip; a point on no child hits nothing.
  EXPECT_EQ(bar.OnToolHitTest(Inside(bar, -1), nullptr), -1);
  EXPECT_EQ(bar.OnToolHitTest(CPoint(-50, -50), nullptr), -1);
  // Tools that are not window handles are not answered.
  TOOLTIPTEXT byId{};
  byId.hdr.idFrom = (UINT_PTR)kWhole;
  byId.hdr.code = TTN_NEEDTEXT;
  LRESULT r = 0;
  // The flags lack TTF_IDISHWND, so the number is a plain id even though a string exists for it.
  EXPECT_FALSE(bar.OnToolTipNotify(0, &byId.hdr, &r));
}

TEST_F(Bars, BarsKeepTheirTemplateSize) {
  MCDialogBar bar;
  ASSERT_TRUE(bar.Create(&frame, kBar));
  SIZE tmpl;
  ASSERT_TRUE(PfDialogTemplateSize(&kTemplates[0], &tmpl));
  CSize fixed = bar.CalcFixedLayout(TRUE, TRUE);
  EXPECT_EQ(fixed, bar.CalcFixedLayout(FALSE, FALSE));
  // Neither the offered length of 5000 nor the stretch flags change the size.
  EXPECT_EQ(fixed, bar.CalcDynamicLayout(5000, LM_STRETCH | LM_HORZ));
  EXPECT_GE(fixed.cx, tmpl.cx);
  // 32767 is the width MFC reports for a bar that stretches, so a smaller one shows that this bar
  // does not.
  EXPECT_LT(fixed.cx, 32767);
  // The help number is the template id on top of 0x20000: 131072 + 23100 = 154172.
  EXPECT_EQ(bar.SendMessage(WM_HELPHITTEST, 0, 0), (LRESULT)(0x20000 + kBar));
  EXPECT_EQ(bar.SendMessage(WM_COMMANDHELP, 0, 0), TRUE);
  // Hidden children are shown.
  ::ShowWindow(::GetDlgItem(bar.m_hWnd, kTwoPart), SW_HIDE);
  bar.ShowChildren(FALSE);
  EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(bar.m_hWnd, kTwoPart)) || !bar.IsWindowVisible());
  // IsWindowVisible also depends on the parents, so the child's own style bit is checked as well.
  EXPECT_TRUE(::GetWindowLong(::GetDlgItem(bar.m_hWnd, kTwoPart), GWL_STYLE) & WS_VISIBLE);
  // A missing template leaves no window.
  MCDialogBar none;
  EXPECT_FALSE(none.Create(&frame, kMissing));
  EXPECT_EQ(none.m_hWnd, nullptr);
  bar.DestroyWindow();

  MCToolWnd* tool = new MCToolWnd(&frame);
  // Until a template is loaded the window reports a placeholder size of 100 by 100.
  EXPECT_EQ(tool->CalcFixedLayout(TRUE, TRUE), CSize(100, 100));
  ASSERT_TRUE(tool->InitToolLayout(&frame, kTool));
  CSize toolSize = tool->CalcDynamicLayout(1, LM_STRETCH);
  EXPECT_NE(toolSize, CSize(100, 100));
  EXPECT_EQ(toolSize, tool->CalcFixedLayout(TRUE, FALSE));
  EXPECT_TRUE(tool->GetExStyle() & WS_EX_CONTEXTHELP);
  tool->DestroyWindow();  // deletes it
  MCToolWnd failed(&frame);
  EXPECT_FALSE(failed.InitToolLayout(&frame, kMissing));
}

TEST_F(Bars, ToolWindowTakesItsSmallIconFromTheIconOfItsId) {
  // Without an icon of the id the caption keeps none.
  MCToolWnd* plain = new MCToolWnd(&frame);
  ASSERT_TRUE(plain->InitToolLayout(&frame, kTool));
  EXPECT_EQ(plain->SendMessage(WM_GETICON, ICON_SMALL, 0), 0);
  plain->DestroyWindow();
  QTemporaryDir icons;
  ASSERT_TRUE(icons.isValid());
  QImage picture(16, 16, QImage::Format_ARGB32);
  picture.fill(QColor(20, 140, 220));
  ASSERT_TRUE(picture.save(icons.path() + "/inspector.png"));
  static const PfIconEntry kIcons[] = {{kTool, "inspector.png"}};
  RegisterIconTable("dialogbar_test", icons.path().toUtf8().constData(), kIcons, 1);
  MCToolWnd* tool = new MCToolWnd(&frame);
  ASSERT_TRUE(tool->InitToolLayout(&frame, kTool));
  const HICON icon = (HICON)tool->SendMessage(WM_GETICON, ICON_SMALL, 0);
  // The handle itself must match, so the caption uses the icon registered under the tool's id and
  // not a copy.
  EXPECT_EQ(icon, ::LoadIcon(nullptr, MAKEINTRESOURCE(kTool)));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(PfIconToImage(icon).pixelColor(8, 8), QColor(20, 140, 220));
  EXPECT_EQ(tool->SendMessage(WM_GETICON, ICON_BIG, 0), 0) << "only the small icon";
  tool->DestroyWindow();
  UnregisterIconTable("dialogbar_test");
}

TEST_F(Bars, ToolWindowOpensTopRightThenWhereItWasSaved) {
  MCToolWnd* tool = new MCToolWnd(&frame);
  ASSERT_TRUE(tool->InitToolLayout(&frame, kTool));
  CString caption;
  tool->GetWindowText(caption);
  EXPECT_STREQ(caption.c_str(), "Inspector");
  CRect owner, own;
  frame.GetWindowRect(&owner);
  tool->GetWindowRect(&own);
  // The default place is inside the owner's top right corner: its right edge less the frame, the
  // tool's width and one edge.
  CPoint expected(owner.right - ::GetSystemMetrics(SM_CXFRAME) - own.Width() - ::GetSystemMetrics(SM_CXEDGE),
                  owner.top + ::GetSystemMetrics(SM_CYEDGE));
  EXPECT_EQ(tool->GetDefaultPosition("Tools\\Inspector"), expected);
  tool->LoadPrefs("Tools\\Inspector");
  ASSERT_TRUE(tool->IsFloating());
  // A floating bar sits in a dock bar, which sits in the small frame seen on screen. That outer
  // frame is the one that is placed and moved.
  CWnd* floating = CWnd::FromHandle(::GetParent(tool->m_pDockBar->m_hWnd));
  CRect fr;
  floating->GetWindowRect(&fr);
  EXPECT_EQ(fr.TopLeft(), expected);
  // Moved and saved, it reopens at the saved corner.
  floating->SetWindowPos(nullptr, 40, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  tool->SavePrefs("Tools\\Inspector");
  // The fallback of -1 differs from the saved numbers, so a missing entry could not pass for a
  // stored one.
  EXPECT_EQ(LoadIntPreference("Tools\\Inspector", "x", -1), 40);
  EXPECT_EQ(LoadIntPreference("Tools\\Inspector", "y", -1), 60);
  floating->DestroyWindow();  // takes the tool window with it

  // A new object has no memory of the move, so its position can come only from the saved
  // preferences.
  MCToolWnd* again = new MCToolWnd(&frame);
  ASSERT_TRUE(again->InitToolLayout(&frame, kTool));
  again->LoadPrefs("Tools\\Inspector");
  CWnd* floating2 = CWnd::FromHandle(::GetParent(again->m_pDockBar->m_hWnd));
  floating2->GetWindowRect(&fr);
  EXPECT_EQ(fr.TopLeft(), CPoint(40, 60));
  // Without an owner and without a stored place: the screen's corner.
  MCToolWnd lone;
  EXPECT_EQ(lone.GetDefaultPosition("Tools\\Other"), CPoint(0, 0));
}

TEST_F(Bars, AltWithALetterGoesToTheOwner) {
  MCToolWnd* tool = new MCToolWnd(&frame);
  ASSERT_TRUE(tool->InitToolLayout(&frame, kTool));
  tool->ShowWindow(SW_SHOW);
  HWND edit = ::GetDlgItem(tool->m_hWnd, kWhole);
  ::SetFocus(edit);
  MSG alt{edit, WM_SYSKEYDOWN, VK_MENU, 0, 0, {0, 0}};
  // Alt alone is not passed on: the message keeps its window and the frame sees nothing.
  EXPECT_FALSE(tool->PreTranslateMessage(&alt));
  EXPECT_EQ(alt.hwnd, edit);
  EXPECT_TRUE(frame.seen.empty());
  MSG letter{edit, WM_SYSKEYDOWN, 'F', 0, 0, {0, 0}};
  tool->PreTranslateMessage(&letter);
  // The message is readdressed to the owner and offered to its PreTranslateMessage once; the focus
  // follows.
  EXPECT_EQ(letter.hwnd, frame.m_hWnd);
  ASSERT_EQ(frame.seen.size(), 1u);
  EXPECT_EQ(frame.seen[0], (UINT)WM_SYSKEYDOWN);
  EXPECT_EQ(::GetFocus(), frame.m_hWnd);
  // Ordinary keys stay with the tool window.
  MSG key{edit, WM_KEYDOWN, 'F', 0, 0, {0, 0}};
  tool->PreTranslateMessage(&key);
  EXPECT_EQ(key.hwnd, edit);
  // Without an owner, system keys stay too.
  MCToolWnd* orphan = new MCToolWnd;
  ASSERT_TRUE(orphan->InitToolLayout(&frame, kTool));
  MSG sys{orphan->m_hWnd, WM_SYSKEYDOWN, 'F', 0, 0, {0, 0}};
  orphan->PreTranslateMessage(&sys);
  EXPECT_EQ(sys.hwnd, orphan->m_hWnd);
  orphan->DestroyWindow();
  tool->DestroyWindow();
}

}  // namespace
