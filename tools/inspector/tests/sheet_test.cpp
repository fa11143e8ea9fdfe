// The inspector sheet: which pages a selection shows, the page remembered per
// kind, titles, the layout of tabs and buttons, and its keys.
#include <QTest>

#include "inspector_support.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"

namespace inspectortest {
namespace {

class SheetTest : public InspectorTest {
 protected:
  void SetUp() override {
    InspectorTest::SetUp();
    sheet = new CInspector(frame);
    ASSERT_TRUE(sheet->Create(frame, WS_CHILD | WS_GROUP | WS_TABSTOP, 0));
  }
  void TearDown() override {
    if (sheet && sheet->m_hWnd) sheet->DestroyWindow();  // the sheet deletes itself
    InspectorTest::TearDown();
  }
  std::string Tabs() {
    std::string out;
    for (int i = 0; i < sheet->GetPageCount(); ++i)
      out += (i ? "|" : "") + std::string(sheet->GetPage(i)->m_strCaption);
    return out;
  }
  std::string Title() {
    CString text;
    sheet->GetWindowText(text);
    return (LPCTSTR)text;
  }
  CInspector* sheet = nullptr;
};

TEST_F(SheetTest, ShowPagesChoosesThePagesOfTheKinds) {
  LibraryPagesAside aside({27, 37, 55});  // the sheet's rules, shown with the test pages
  MCInspectorEvents notes, envA, envB, mixed, none, control;
  Notes(2, notes);
  envA.AddTail(new ECEnvelope);
  envB.AddTail(new ECChanPressureEnv);
  ECBase* staff = (ECBase*)doc->GetBaseEvent()->GetConductor()->GetTrack(1, 1, 0);
  ASSERT_NE(staff, nullptr);
  ASSERT_EQ(staff->GetEventId(), 55);
  mixed.AddTail(notes.GetHead());
  mixed.AddTail(staff);
  MCInspectorEvents staves;
  staves.AddTail(staff);
  control.AddTail(new ECChannelMode);  // a kind no page is registered for

  // One kind: its pages; the same list again: the same pages.
  EXPECT_EQ(sheet->ShowProperties(notes), 1);
  EXPECT_EQ(Tabs(), "&Notes|&Actions|&lower|&2 Two");
  EXPECT_EQ(sheet->GetCurrentKind(), 37);
  EXPECT_EQ(Title(), std::string(GetEventString(37)) + " Properties");
  EXPECT_EQ(sheet->ShowPages(notes), 1);

  // Notes -> staff -> notes re-activates the notes' page.
  sheet->SetActivePage(2);
  EXPECT_EQ(sheet->ShowPages(staves), 2);
  EXPECT_EQ(Tabs(), "&Staff|&Actions");
  EXPECT_EQ(sheet->GetActiveIndex(), 0);
  EXPECT_EQ(sheet->ShowPages(notes), 2);
  EXPECT_EQ(sheet->GetActiveIndex(), 2);

  // Two kinds sharing one page set keep the tabs and the active tab.
  EXPECT_EQ(sheet->ShowPages(envA), 2);
  sheet->SetActivePage(1);
  CPropertyPage* active = sheet->GetActivePage();
  EXPECT_EQ(sheet->ShowPages(envB), 1);
  EXPECT_EQ(sheet->GetActivePage(), active);
  EXPECT_EQ(sheet->GetCurrentKind(), 11);

  // Several kinds: the pages common to them, titled " Properties".
  EXPECT_EQ(sheet->ShowProperties(mixed), 1);
  EXPECT_EQ(Tabs(), "&Actions");
  EXPECT_EQ(sheet->GetCurrentKind(), -2);
  EXPECT_EQ(Title(), " Properties");

  // A kind without pages falls back to the performance's pages.
  EXPECT_EQ(sheet->ShowProperties(control), 1);
  EXPECT_EQ(sheet->GetCurrentKind(), 44);
  EXPECT_EQ(Tabs(), "Info");
  EXPECT_EQ(Title(), std::string(GetEventString(44)) + " Properties");

  // Without any page, not even the performance's: nothing is shown.
  MCPluginList* records = CPluginInspector::GetPlugins(44, FALSE);
  ASSERT_NE(records, nullptr);
  std::vector<CPluginInspector*> taken;
  for (POSITION pos = records->GetHeadPosition(); pos;) taken.push_back((CPluginInspector*)records->GetNext(pos));
  records->RemoveAll();
  EXPECT_EQ(sheet->ShowProperties(control), 0);
  EXPECT_EQ(sheet->GetCurrentKind(), -1);
  EXPECT_EQ(Title(), "Inspector");
  for (CPluginInspector* record : taken) records->AddTail(record);
}

TEST_F(SheetTest, TheSheetTakesTheSizeOfItsPageAndPlacesItsButtons) {
  MCInspectorEvents notes;
  Notes(1, notes);
  ASSERT_EQ(sheet->ShowProperties(notes), 1);
  const int dx = ::GetSystemMetrics(SM_CXEDGE) + 3, dy = ::GetSystemMetrics(SM_CYEDGE) + 3;
  auto ItemRect = [&](int id) {
    CRect r;
    ::GetWindowRect(::GetDlgItem(sheet->m_hWnd, id), &r);
    sheet->ScreenToClient(&r);
    return r;
  };
  auto DisplaySize = [&] {
    CRect r = sheet->PageRect();
    return r.Size();
  };
  for (int page : {0, 1}) {
    sheet->SetActivePage(page);
    EXPECT_EQ(DisplaySize(), static_cast<MCInspectorPage*>(sheet->GetActivePage())->GetSize()) << page;
    CRect client;
    sheet->GetClientRect(&client);
    const CRect apply = ItemRect(ID_APPLY_NOW), reset = ItemRect(IDCANCEL);
    EXPECT_EQ(apply.BottomRight(), CPoint(client.right - dx, client.bottom - dy));
    EXPECT_EQ(reset.right, apply.left - dx);
    EXPECT_EQ(reset.top, apply.top);
    char text[16];
    ::GetWindowText(::GetDlgItem(sheet->m_hWnd, IDCANCEL), text, sizeof text);
    EXPECT_STREQ(text, "Reset");
    ::GetWindowText(::GetDlgItem(sheet->m_hWnd, ID_APPLY_NOW), text, sizeof text);
    EXPECT_STREQ(text, "Apply");
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(sheet->m_hWnd, IDOK)));
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(sheet->m_hWnd, IDHELP)));
    // The page fills the tab control's display area.
    CRect pageRect;
    sheet->GetActivePage()->GetWindowRect(&pageRect);
    sheet->ScreenToClient(&pageRect);
    EXPECT_EQ(pageRect, sheet->PageRect());
  }
  // Hidden: the size of the empty page, titled "Inspector".
  sheet->HidePages();
  EXPECT_FALSE(sheet->IsWindowVisible());
  EXPECT_EQ(DisplaySize(), sheet->GetEmptyPage().GetSize());
  EXPECT_TRUE(sheet->GetCurrentPages().IsEmpty());
}

TEST_F(SheetTest, AnEffectBringsTheActionsPageForward) {
  MCInspectorEvents notes, env;
  Notes(1, notes);
  env.AddTail(new ECEnvelope);
  ASSERT_EQ(sheet->ShowProperties(notes), 1);
  TActionsPage* actions = PageOf<TActionsPage>();
  ASSERT_NE(actions, nullptr);
  actions->Clear();
  sheet->OnUpdate(5100, nullptr);
  EXPECT_EQ(sheet->GetActivePage(), actions);
  EXPECT_EQ(actions->codes, std::vector<long>{5100}) << "every page is told";
  ASSERT_EQ(sheet->ShowProperties(env), 1);
  sheet->SetActivePage(1);
  sheet->OnUpdate(5100, nullptr);
  EXPECT_EQ(sheet->GetActiveIndex(), 0) << "no \"&Actions\" tab: the first page";
}

TEST_F(SheetTest, KeysReachTabsApplyAndReset) {
  LibraryPagesAside aside({27, 37, 55});  // the sheet's rules, shown with the test pages
  MCInspectorEvents notes;
  Notes(1, notes);
  ASSERT_EQ(sheet->ShowProperties(notes), 1);
  HWND edit = ::GetDlgItem(sheet->GetActivePage()->m_hWnd, IDC_T_EDIT);
  ASSERT_NE(edit, nullptr);
  ::SetFocus(edit);
  Key(edit, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(sheet->GetActiveIndex(), 1) << "Ctrl+Tab";
  struct Case {
    Qt::Key key;
    int page;
  };
  // An upper-case mnemonic or a digit reaches its tab; "&lower" is not
  // reached by Alt+L (the key code is the upper-case letter).
  for (const Case& c : {Case{Qt::Key_2, 3}, Case{Qt::Key_A, 1}, Case{Qt::Key_N, 0}, Case{Qt::Key_L, 0}}) {
    HWND focus = ::GetDlgItem(sheet->GetActivePage()->m_hWnd, IDC_T_EDIT);
    ::SetFocus(focus);
    Key(focus, c.key, Qt::AltModifier);
    EXPECT_EQ(sheet->GetActiveIndex(), c.page) << c.key;
  }
  // Enter applies only while Apply is enabled.
  TNotesPage* page = PageOf<TNotesPage>();
  ASSERT_EQ(sheet->GetActivePage(), page);
  edit = ::GetDlgItem(page->m_hWnd, IDC_T_EDIT);
  page->Clear();
  Key(edit, Qt::Key_Return);
  EXPECT_EQ(page->applies, 0);
  page->SetModifiedFlag(TRUE);
  Key(edit, Qt::Key_Return);
  EXPECT_EQ(page->applies, 1);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(sheet->m_hWnd, ID_APPLY_NOW)));
  // Escape while Apply is enabled reloads every page and keeps the sheet.
  page->SetModifiedFlag(TRUE);
  TActionsPage* actions = PageOf<TActionsPage>();
  actions->Clear();
  page->Clear();
  Key(edit, Qt::Key_Escape);
  EXPECT_EQ(page->updates, 1);
  EXPECT_EQ(actions->updates, 1);
  EXPECT_FALSE(page->IsModified());
  EXPECT_TRUE(sheet->IsWindowVisible());
}

}  // namespace
}  // namespace inspectortest
