// The inspector tool window: its answers to the states the main frame
// passes on, its folding to the title strip, and where it floats.
#include "inspector_support.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"

namespace inspectortest {
namespace {

DWORD g_now = 1000;
DWORD TestClock() { return g_now; }

class WindowTest : public InspectorTest {
 protected:
  void SetUp() override {
    InspectorTest::SetUp();
    CPropertiesWnd::SetClock(&TestClock);
    client = new CWnd;
    ASSERT_TRUE(client->CreateEx(0, AfxRegisterWndClass(0), "client", WS_CHILD | WS_VISIBLE, CRect(0, 40, 700, 500),
                                 frame, 0xE900));
  }
  void TearDown() override {
    if (wnd && wnd->m_hWnd) wnd->DestroyWindow();  // the window deletes itself
    if (client) {
      client->DestroyWindow();
      delete client;
    }
    InspectorTest::TearDown();
  }
  void Make() {
    wnd = new CPropertiesWnd(frame, client);
    ASSERT_NE(wnd->m_hWnd, nullptr);
    ASSERT_NE(wnd->GetInspector(), nullptr);
    frame->ShowControlBar(wnd, TRUE, FALSE);
  }
  std::string Message() {
    CString text;
    wnd->GetDlgItemText(IDC_INSPECTOR_MESSAGE, text);
    return ::IsWindowVisible(wnd->GetDlgItem(IDC_INSPECTOR_MESSAGE)->m_hWnd) ? std::string(text) : std::string("-");
  }
  std::string Title() {
    CString text;
    wnd->GetWindowText(text);
    return (LPCTSTR)text;
  }
  int Height() {
    CRect r;
    wnd->GetWindowRect(&r);
    return r.Height();
  }
  void Select(MCInspectorEvents& events) {
    doc->GetSelection().RemoveAll();
    for (POSITION pos = events.GetHeadPosition(); pos;) doc->GetSelection().AddTail(events.GetNext(pos));
  }
  CWnd* client = nullptr;
  CPropertiesWnd* wnd = nullptr;
};

TEST_F(WindowTest, StatesChooseWhatTheWindowShows) {
  Make();
  // No document: "Nothing Selected", the sheet is not told.
  MCOpusDoc::SetActiveDoc(nullptr);
  wnd->OnUpdate(1701, nullptr);
  EXPECT_EQ(Message(), "Nothing Selected");
  EXPECT_EQ(Title(), "Inspector");
  PfUiProcessPending();
  PfSaveWindowPng(wnd->GetParentFrame()->m_hWnd, uitest::Artifact("inspector_nothing_selected.png").c_str());

  MCOpusDoc::SetActiveDoc(doc);
  MCInspectorEvents notes;
  Notes(2, notes);
  Select(notes);
  SCSelection select(1701);
  wnd->OnUpdate(1701, &select);
  EXPECT_EQ(Message(), "-");
  EXPECT_EQ(Title(), std::string(GetEventString(37)) + " Properties");
  TNotesPage* page = PageOf<TNotesPage>();
  ASSERT_NE(page, nullptr);

  // A null or dynamic selection change reaches no page.
  page->Clear();
  SCSelection dynamic(1702);
  dynamic.SetDynamic(1);
  for (long code : {1700L, 1701L, 1702L, 1703L, 1704L, 1705L}) wnd->OnUpdate(code, nullptr);
  wnd->OnUpdate(1702, &dynamic);
  EXPECT_EQ(page->updates, 0);
  EXPECT_TRUE(page->codes.empty());

  // While recording, batches of adding commands only leave the pages.
  SequenceAccess::Set(doc->GetSequence(), 0x10000, true);
  SCCommand adds(500);
  for (int i = 0; i < 2; ++i) adds.AddCommand(new CCAdd);
  page->Clear();
  wnd->OnUpdate(500, &adds);
  EXPECT_EQ(page->updates, 0);
  EXPECT_EQ(page->codes, std::vector<long>{500});
  SCCommand edit(500);
  edit.AddCommand(new CCAdd);
  edit.AddCommand(new CCEdit);
  wnd->OnUpdate(500, &edit);
  EXPECT_EQ(page->updates, 1) << "another command reloads the pages";
  SequenceAccess::Set(doc->GetSequence(), 0x10000, false);
  page->Clear();
  wnd->OnUpdate(500, &adds);
  EXPECT_EQ(page->updates, 1) << "not recording: every batch reloads";

  // An empty selection shows the performance's pages.
  MCInspectorEvents none;
  Select(none);
  wnd->OnUpdate(1700, &select);
  EXPECT_EQ(Title(), std::string(GetEventString(44)) + " Properties");

  // File states hide the pages.
  for (long code : {1300L, 1301L, 1303L}) {
    wnd->OnUpdate(1701, &select);
    wnd->OnUpdate(code, nullptr);
    EXPECT_EQ(Message(), "Nothing Selected") << code;
    EXPECT_EQ(Title(), "Inspector") << code;
  }
}

TEST_F(WindowTest, TheWindowFoldsNoSoonerThanAQuarterSecondAfterTheCursorLeaves) {
  SaveIntPreference("Components\\Inspector", "AutoCollapse", 1);
  Make();
  const int strip = ::GetSystemMetrics(SM_CYMENU) + ::GetSystemMetrics(SM_CYEDGE) + 6;
  EXPECT_TRUE(wnd->IsCollapsed());
  EXPECT_EQ(Height(), strip);
  PfUiProcessPending();
  PfSaveWindowPng(wnd->GetParentFrame()->m_hWnd, uitest::Artifact("inspector_collapsed.png").c_str());

  // A mouse move over the window unfolds it and starts the timer.
  MSG move{wnd->m_hWnd, WM_MOUSEMOVE, 0, 0, 0, {}};
  EXPECT_FALSE(wnd->PreTranslateMessage(&move));
  EXPECT_FALSE(wnd->IsCollapsed());
  EXPECT_GT(Height(), strip);
  ASSERT_NE(wnd->GetCollapseTimer(), 0u);

  // The cursor away: folded only once 250 ms have passed.
  CRect r;
  wnd->GetWindowRect(&r);
  ::SetCursorPos(r.right + 50, r.bottom + 50);
  g_now = 5000;
  wnd->SendMessage(WM_TIMER, wnd->GetCollapseTimer(), 0);
  g_now = 5249;
  wnd->SendMessage(WM_TIMER, wnd->GetCollapseTimer(), 0);
  EXPECT_FALSE(wnd->IsCollapsed());
  g_now = 5250;
  wnd->SendMessage(WM_TIMER, wnd->GetCollapseTimer(), 0);
  EXPECT_TRUE(wnd->IsCollapsed());
  EXPECT_EQ(Height(), strip);
  EXPECT_EQ(wnd->GetCollapseTimer(), 0u);

  // An effect opens it without the timer; it counts as folded until the
  // cursor has passed over it.
  wnd->OnUpdate(5100, nullptr);
  EXPECT_GT(Height(), strip);
  EXPECT_EQ(wnd->GetCollapseTimer(), 0u);
  EXPECT_TRUE(wnd->IsCollapsed());
  EXPECT_TRUE(wnd->IsAutoCollapse());

  // Preferences: "AutoCollapse" read again.
  SaveIntPreference("Components\\Inspector", "AutoCollapse", 0);
  wnd->OnUpdate(1600, nullptr);
  EXPECT_FALSE(wnd->IsAutoCollapse());
  EXPECT_FALSE(wnd->IsCollapsed());
  EXPECT_GT(Height(), strip);
}

TEST_F(WindowTest, ThePlaceIsTheClientsCornerThenTheStoredOneInsideTheWorkArea) {
  Make();
  CRect own, area;
  wnd->GetWindowRect(&own);
  client->GetWindowRect(&area);
  EXPECT_EQ(wnd->GetDefaultPosition("Components\\Inspector"),
            CPoint(area.right - ::GetSystemMetrics(SM_CXFRAME) - own.Width() - ::GetSystemMetrics(SM_CXEDGE),
                   area.bottom - ::GetSystemMetrics(SM_CYFRAME) - own.Height() - ::GetSystemMetrics(SM_CYEDGE)));
  // Saved when the window goes, and used by the next one.
  CWnd* floating = wnd->GetParentFrame();
  ASSERT_NE(floating, nullptr);
  floating->SetWindowPos(nullptr, 40, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  wnd->DestroyWindow();
  wnd = nullptr;
  EXPECT_EQ(LoadIntPreference("Components\\Inspector", "x", -1), 40);
  EXPECT_EQ(LoadIntPreference("Components\\Inspector", "y", -1), 60);
  Make();
  EXPECT_EQ(wnd->GetDefaultPosition("Components\\Inspector"), CPoint(40, 60));

  // A stored place that puts the title strip off the work area is pulled in.
  RECT work{};
  ASSERT_TRUE(::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  struct Case {
    int x, y;
  };
  for (const Case& c : {Case{5000, 50}, Case{50, -400}, Case{-900, 9000}, Case{(int)work.right - 10, 30}}) {
    SaveIntPreference("Components\\Inspector", "x", c.x);
    SaveIntPreference("Components\\Inspector", "y", c.y);
    const CPoint p = wnd->GetDefaultPosition("Components\\Inspector");
    EXPECT_GE(p.x, work.left) << c.x;
    EXPECT_LE(p.x + own.Width(), work.right) << c.x;
    EXPECT_GE(p.y, work.top) << c.y;
    EXPECT_LE(p.y + ::GetSystemMetrics(SM_CYCAPTION), work.bottom) << c.y;
  }
}

// Help numbers come from the active page, else the window's own; Escape
// with nothing to reset hides the window.
TEST_F(WindowTest, HelpIsAnsweredAndEscapeHidesTheWindow) {
  LibraryPagesAside aside({27, 37, 55});  // the sheet's rules, shown with the test pages
  Make();
  MCOpusDoc::SetActiveDoc(nullptr);
  wnd->OnUpdate(1700, nullptr);
  EXPECT_EQ(wnd->SendMessage(WM_HELPHITTEST, 0, 0), (LRESULT)0x20000) << "the empty page";
  EXPECT_TRUE(wnd->SendMessage(WM_COMMANDHELP, 0, 0));
  MCOpusDoc::SetActiveDoc(doc);
  MCInspectorEvents notes;
  Notes(1, notes);
  Select(notes);
  SCSelection select(1701);
  wnd->OnUpdate(1701, &select);
  EXPECT_EQ(wnd->SendMessage(WM_HELPHITTEST, 0, 0), (LRESULT)0x20000) << "the page's answer";
  frame->ShowControlBar(wnd, TRUE, FALSE);
  ASSERT_TRUE(wnd->IsVisible());
  HWND edit = ::GetDlgItem(wnd->GetInspector()->GetActivePage()->m_hWnd, IDC_T_EDIT);
  ::SetFocus(edit);
  Key(edit, Qt::Key_Escape);
  EXPECT_FALSE(wnd->IsVisible());
}

}  // namespace
}  // namespace inspectortest
