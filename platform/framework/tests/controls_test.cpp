// The framework's control objects driven headless through their members and
// by synthesised mouse input: what they send reaches the controls, and what
// the controls report reaches the objects and their parent.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "platform/framework.h"
#include "platform/ui_qt.h"

namespace {

// Each test creates control windows as children of one recording host window on Qt's offscreen
// platform and works them from both sides: through member calls and messages, and through mouse
// events sent to the widget behind the control. The host notes the id and code of what its
// children report, then passes the message on to CWnd, and a test later asks whether a given pair
// arrived. The fixture builds a new host for each test, so notes do not carry over. Pending UI
// work has to be run through Pump before a check that depends on it.
struct Note {
  UINT id;
  UINT code;
};

// A plain parent window that records the notifications of its children.
class CHost : public CWnd {
 public:
  std::vector<Note> notes;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // A control's command carries its window handle in lParam, while a menu or accelerator command
    // has zero there and is left out. The low word of wParam is the id and the high word the code,
    // so a click on button 101 is stored as {101, BN_CLICKED}.
    if (lParam) notes.push_back({LOWORD(wParam), HIWORD(wParam)});
    return CWnd::OnCommand(wParam, lParam);
  }
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
    auto* hdr = (NMHDR*)lParam;
    // idFrom is pointer-sized, and the braces would refuse to narrow it to UINT without the cast.
    if (hdr) notes.push_back({(UINT)hdr->idFrom, hdr->code});
    return CWnd::OnNotify(wParam, lParam, pResult);
  }
  // Answers whether the pair arrived at some point since the host was built, not how often or in
  // what order. The notes are not cleared between the steps of a test, so a control that is
  // checked twice for the same code needs a clear in between.
  bool Saw(UINT id, UINT code) const {
    for (const Note& n : notes)
      if (n.id == id && n.code == code) return true;
    return false;
  }
};

class COwnerButton : public CButton {
 public:
  int draws = 0;
  // Overwritten by each drawing, so it holds the state of the latest one only. A test must let the
  // repaint happen before reading it.
  UINT lastState = 0;
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    ++draws;
    lastState = dis->itemState;
  }
};

class CMeasuredCombo : public CComboBox {
 public:
  int measured = 0;
  int drawn = 0;
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
    ++measured;
    // The height is the handler's answer, handed back through the structure; the test itself
    // checks only that it was asked for.
    mis->itemHeight = 19;
  }
  void DrawItem(LPDRAWITEMSTRUCT) override { ++drawn; }
};

void Pump() { PfUiProcessPending(); }

class Controls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt allows one application object per process, so whichever suite runs first creates it and
    // the others find it in qApp.
    if (!qApp) {
      // QApplication keeps references to argc and argv for as long as it lives, so they are static
      // and outlast this function.
      static int argc = 1;
      static char arg0[] = "pf_framework_tests";
      static char* argv[] = {arg0, nullptr};
      // The platform plugin is chosen while QApplication is constructed; set any later, the
      // variable would have no effect and the tests would look for a display.
      qputenv("QT_QPA_PLATFORM", "offscreen");
      new QApplication(argc, argv);
    }
    PfUiInitialize();
  }
  void SetUp() override {
    // A fatal failure here makes the test framework skip the test body, so the tests can rely on a
    // live host.
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "Controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              CRect(0, 0, 480, 360), nullptr, 0));
    Pump();
  }
  void TearDown() override {
    // Runs after the test body has returned, so the control objects local to the body are already
    // destructed when their parent goes.
    host.DestroyWindow();
    Pump();
  }
  CHost host;
};

// Copies the window text into a std::string, so that the comparisons go by content and the result
// outlives the local CString.
std::string Text(const CWnd& w) {
  CString s;
  w.GetWindowText(s);
  return (const char*)s;
}

TEST_F(Controls, ButtonsEditsAndStaticsAnswerThroughTheirObjects) {
  CButton check;
  ASSERT_TRUE(check.Create("Loud", WS_VISIBLE | BS_AUTO3STATE, CRect(10, 10, 110, 30), &host, 101));
  check.SetCheck(BST_INDETERMINATE);
  EXPECT_EQ(check.GetCheck(), BST_INDETERMINATE);
  // A click moves an automatic three-state box on and tells the parent.
  QTest::mouseClick(PfClientWidget(check), Qt::LeftButton, {}, QPoint(5, 5));
  Pump();
  // The states run unchecked, checked, indeterminate and back. Starting from the third one shows
  // that the click wraps round to the first.
  EXPECT_EQ(check.GetCheck(), BST_UNCHECKED);
  EXPECT_TRUE(host.Saw(101, BN_CLICKED));
  check.SetState(TRUE);
  // GetState mixes the check state with the pushed bit, so the bit is masked out instead of
  // comparing the whole value.
  EXPECT_TRUE(check.GetState() & BST_PUSHED);
  check.SetButtonStyle(BS_AUTOCHECKBOX);
  EXPECT_EQ(check.GetButtonStyle() & BS_TYPEMASK, (UINT)BS_AUTOCHECKBOX);
  // Switched to three states at run time, it keeps the third.
  check.SetButtonStyle(BS_AUTO3STATE);
  check.SetCheck(BST_INDETERMINATE);
  EXPECT_EQ(check.GetCheck(), BST_INDETERMINATE);

  // An owner-drawn button paints through its object, reflected by the parent.
  COwnerButton drawn;
  ASSERT_TRUE(drawn.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(120, 10, 160, 40), &host, 102));
  Pump();
  drawn.Invalidate();
  Pump();
  // How many paints one invalidation causes is not fixed, so the test asks for at least one.
  EXPECT_GT(drawn.draws, 0);
  drawn.SetState(TRUE);
  Pump();
  // SetState only changes the button; the new state reaches lastState with the repaint that Pump
  // lets through.
  EXPECT_TRUE(drawn.lastState & ODS_SELECTED);

  CEdit edit;
  ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(10, 50, 200, 72), &host, 103));
  edit.SetWindowText("1:01:000");
  // Positions count from zero and the end is exclusive: 2 to 4 in "1:01:000" covers the "01",
  // which ReplaceSel below turns into "1:02:000".
  edit.SetSel(2, 4);
  int a = -1, b = -1;
  edit.GetSel(a, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 4);
  // The form without arguments packs both ends into one value, start in the low word and end in
  // the high word: 0x00040002 here.
  EXPECT_EQ(edit.GetSel(), (DWORD)MAKELONG(2, 4));
  EXPECT_FALSE(edit.GetModify());
  edit.ReplaceSel("02");
  EXPECT_EQ(Text(edit), "1:02:000");
  // ReplaceSel counts as an edit. The flag is cleared so that the later GetModify check can be put
  // down to the typed character alone.
  edit.SetModify(FALSE);
  edit.LimitText(10);
  EXPECT_EQ(edit.GetLimitText(), 10u);
  // 0 to -1 selects the whole text, so the character typed next replaces it and leaves just "7".
  edit.SetSel(0, -1);
  edit.SendMessage(WM_CHAR, '7', 0);
  EXPECT_EQ(Text(edit), "7");
  EXPECT_TRUE(edit.GetModify());
  EXPECT_TRUE(host.Saw(103, EN_CHANGE));
  // A point far to the right of the text gives the position after its last character, which is 1
  // for "7". The low word holds the character index.
  EXPECT_EQ(LOWORD(edit.CharFromPos(CPoint(1000, 5))), 1);
  CRect r;
  edit.GetRect(&r);
  EXPECT_GT(r.Width(), 0);
  edit.SetReadOnly(TRUE);
  EXPECT_TRUE(edit.GetStyle() & ES_READONLY);
  edit.SendMessage(WM_CHAR, '8', 0);
  // The read-only edit drops the typed '8', so the text is still what it was before.
  EXPECT_EQ(Text(edit), "7");

  CStatic label;
  ASSERT_TRUE(label.Create("Tempo", WS_VISIBLE, CRect(10, 80, 100, 96), &host));
  EXPECT_EQ(Text(label), "Tempo");
  // Created without an id, the label gets the default one, which reads back as the 16-bit 0xFFFF
  // and not as -1.
  EXPECT_EQ(label.GetDlgCtrlID(), 0xFFFF);
  EXPECT_TRUE(label.SendMessage(WM_GETDLGCODE) & DLGC_STATIC);
}

TEST_F(Controls, ListBoxesAndCombosKeepTextsDataAndSelection) {
  CListBox list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | WS_BORDER | LBS_NOTIFY | LBS_SORT | LBS_HASSTRINGS, CRect(10, 10, 150, 120),
                          &host, 201));
  // LBS_SORT makes AddString place each text in order, so the list ends up as Bass, Cello, Viola
  // whatever the order of adding.
  for (const char* s : {"Viola", "Cello", "Bass"}) list.AddString(s);
  EXPECT_EQ(list.GetCount(), 3);
  CString s;
  list.GetText(0, s);
  EXPECT_STREQ(s, "Bass");
  list.GetText(7, s);
  // An index past the end empties the string; it does not leave the earlier "Bass" in it.
  EXPECT_STREQ(s, "");
  EXPECT_EQ(list.GetTextLen(2), 5);
  // InsertString takes the index as given and does not sort, even in a sorted list: Bass, Harp,
  // Cello, Viola. The indices checked below follow from this order.
  EXPECT_EQ(list.InsertString(1, "Harp"), 1);
  list.SetItemData(1, 0xBEEF);
  EXPECT_EQ(list.GetItemData(1), (DWORD_PTR)0xBEEF);
  // The search starts after the given index, so -1 covers the list from its first item. It matches
  // the start of a text and ignores case: "ce" finds Cello.
  EXPECT_EQ(list.FindString(-1, "ce"), 2);
  EXPECT_EQ(list.FindStringExact(-1, "Viola"), 3);
  EXPECT_EQ(list.SelectString(-1, "vi"), 3);
  EXPECT_EQ(list.GetCurSel(), 3);
  EXPECT_EQ(list.SetCurSel(9), LB_ERR);
  // The return value is the number of items left, here 4 - 1.
  EXPECT_EQ(list.DeleteString(1), 3);
  BOOL outside = TRUE;
  int h = list.GetItemHeight(0);
  // One and a half item heights down is the middle of the second row, hence index 1. Working from
  // the measured height keeps the test independent of the font.
  EXPECT_EQ(list.ItemFromPoint(CPoint(5, h + h / 2), outside), 1u);
  EXPECT_FALSE(outside);
  list.ItemFromPoint(CPoint(5, 50 * h), outside);
  EXPECT_TRUE(outside);
  // A click on an item selects it and tells the parent.
  QTest::mouseClick(PfClientWidget(list), Qt::LeftButton, {}, QPoint(5, h / 2));
  Pump();
  EXPECT_EQ(list.GetCurSel(), 0);
  EXPECT_TRUE(host.Saw(201, LBN_SELCHANGE));
  list.ResetContent();
  EXPECT_EQ(list.GetCount(), 0);

  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_HASSTRINGS, CRect(170, 10, 300, 200), &host, 202));
  // Without CBS_SORT the items keep the order of adding: Quarter 0, Half 1, Whole 2.
  for (const char* t : {"Quarter", "Half", "Whole"}) combo.AddString(t);
  combo.SetItemData(2, 4);
  EXPECT_EQ(combo.GetItemData(2), (DWORD_PTR)4);
  EXPECT_EQ(combo.SelectString(-1, "HA"), 1);
  EXPECT_EQ(combo.GetCurSel(), 1);
  combo.GetLBText(2, s);
  EXPECT_STREQ(s, "Whole");
  EXPECT_EQ(combo.GetLBTextLen(0), 7);
  // Exact means the whole text and not just its start; case is still ignored.
  EXPECT_EQ(combo.FindStringExact(-1, "whole"), 2);
  combo.SetDroppedWidth(300);
  // The list may be wider than the control, which is 130 across.
  EXPECT_EQ(combo.GetDroppedWidth(), 300);
  combo.ShowDropDown(TRUE);
  Pump();
  EXPECT_TRUE(combo.GetDroppedState());
  combo.ShowDropDown(FALSE);
  Pump();
  EXPECT_FALSE(combo.GetDroppedState());
  EXPECT_EQ(combo.DeleteString(0), 2);
  combo.ResetContent();
  EXPECT_EQ(combo.GetCount(), 0);
  EXPECT_EQ(combo.GetCurSel(), CB_ERR);

  // Owner-drawn combos measure and draw their items through the object.
  CMeasuredCombo od;
  ASSERT_TRUE(od.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, CRect(170, 220, 300, 320),
                        &host, 203));
  od.AddString("One");
  // With an item selected, the closed combo has something to draw in its field, so DrawItem is
  // called without opening the list.
  od.SetCurSel(0);
  od.Invalidate();
  Pump();
  EXPECT_GT(od.measured, 0);
  EXPECT_GT(od.drawn, 0);
}

TEST_F(Controls, ADragListMovesAnItemWithItsDataToWhereItIsDropped) {
  CDragListBox list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | WS_BORDER | LBS_NOTIFY | LBS_HASSTRINGS, CRect(40, 20, 190, 160), &host, 301));
  const char* names[] = {"Intro", "Verse", "Chorus", "Bridge"};
  // The data follows the item that AddString just placed. Pairing each name with its own number
  // shows later whether a move took the data along.
  for (int i = 0; i < 4; ++i) list.SetItemData(list.AddString(names[i]), (DWORD_PTR)(100 + i));
  // Puts the whole list into one string of text=data pairs, so a single comparison covers order,
  // texts and data, as in "Intro=100 Verse=101 ".
  auto order = [&] {
    std::string all;
    for (int i = 0; i < list.GetCount(); ++i) {
      CString t;
      list.GetText(i, t);
      all += std::string((const char*)t) + "=" + std::to_string(list.GetItemData(i)) + " ";
    }
    return all;
  };
  int h = list.GetItemHeight(0);
  QWidget* w = PfClientWidget(list);
  // Plays a whole drag in steps: press, a move to the halfway point, a move to the target,
  // release. Pump after each step lets the list handle it before the next one comes. Row i starts
  // at i * h as long as the list is not scrolled.
  auto drag = [&](int fromY, int toY) {
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(20, fromY));
    Pump();
    QTest::mouseMove(w, QPoint(20, (fromY + toY) / 2));
    Pump();
    QTest::mouseMove(w, QPoint(20, toY));
    Pump();
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(20, toY));
    Pump();
  };
  // The first item dropped on the lower half of the third goes after it.
  drag(h / 2, 2 * h + 3 * h / 4);
  // With h = 16 the press at y = 8 is in row 0 and the release at 32 + 12 = 44 is in the lower
  // half of row 2. The item goes in front of row 3, and once its old place closes up it stands at
  // index 2, where the selection follows it.
  EXPECT_EQ(order(), "Verse=101 Chorus=102 Intro=100 Bridge=103 ");
  EXPECT_EQ(list.GetCurSel(), 2);
  EXPECT_TRUE(host.Saw(301, LBN_SELCHANGE));
  // The last item dropped on the upper half of the first goes before it.
  drag(3 * h + h / 2, h / 4);
  EXPECT_EQ(order(), "Bridge=103 Verse=101 Chorus=102 Intro=100 ");
  // An item dropped just after itself, and a drag ended by Escape, move nothing.
  drag(h / 2, h / 2);
  EXPECT_EQ(order(), "Bridge=103 Verse=101 Chorus=102 Intro=100 ");
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(20, h / 2));
  Pump();
  EXPECT_EQ(list.GetDragItem(), 0);
  list.SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  // -1 means that no drag is under way. The release that follows is over another row and would
  // otherwise count as a drop.
  EXPECT_EQ(list.GetDragItem(), -1);
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(20, 3 * h + h / 2));
  Pump();
  EXPECT_EQ(order(), "Bridge=103 Verse=101 Chorus=102 Intro=100 ");
}

// Receives the data of two items, not their indices. A negative result puts the first one ahead:
// 20 against 0 gives -20, so 20 comes first. The plain difference is enough for the small values
// used here.
int CALLBACK ByDataDescending(LPARAM a, LPARAM b, LPARAM) { return (int)(b - a); }

TEST_F(Controls, ListAndTreeControlsHoldItemsStatesAndData) {
  CListCtrl lv;
  ASSERT_TRUE(lv.Create(WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS, CRect(10, 10, 300, 160), &host, 401));
  EXPECT_EQ(lv.InsertColumn(0, "Name", LVCFMT_LEFT, 120), 0);
  EXPECT_EQ(lv.InsertColumn(1, "Port", LVCFMT_RIGHT, 60, 1), 1);
  EXPECT_EQ(lv.GetColumnWidth(0), 120);
  lv.SetColumnWidth(1, 70);
  EXPECT_EQ(lv.GetColumnWidth(1), 70);
  for (int i = 0; i < 3; ++i) {
    std::string name = "Device " + std::to_string(i);
    // The returned index is where the item really went; the columns and data set next depend on it
    // being i.
    EXPECT_EQ(lv.InsertItem(i, name.c_str()), i);
    lv.SetItemText(i, 1, std::to_string(i + 1).c_str());
    lv.SetItemData(i, (DWORD_PTR)(10 * i));
  }
  EXPECT_EQ(lv.GetItemCount(), 3);
  EXPECT_STREQ(lv.GetItemText(1, 0), "Device 1");
  EXPECT_STREQ(lv.GetItemText(2, 1), "3");
  std::string longText(700, 'x');
  lv.SetItemText(0, 0, longText.c_str());
  // The 700 characters must come back whole, so GetItemText may not cut a text at some fixed
  // buffer size.
  EXPECT_EQ(std::string((const char*)lv.GetItemText(0, 0)), longText);
  EXPECT_EQ(lv.GetItemData(2), (DWORD_PTR)20);
  lv.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  // The last argument names the bits to change and leaves the others alone. The state image index
  // sits in bits 12 to 15, so image 2 is 0x2000.
  lv.SetItemState(2, LVIS_SELECTED | INDEXTOSTATEIMAGEMASK(2), LVIS_SELECTED | LVIS_STATEIMAGEMASK);
  EXPECT_EQ(lv.GetItemState(2, LVIS_STATEIMAGEMASK), (UINT)INDEXTOSTATEIMAGEMASK(2));
  EXPECT_TRUE(host.Saw(401, LVN_ITEMCHANGED));
  std::vector<int> selected;
  // GetNextSelectedItem moves pos on itself and sets it to null after the last item, so the loop
  // has no step of its own and does nothing when nothing is selected.
  for (POSITION pos = lv.GetFirstSelectedItemPosition(); pos;) selected.push_back(lv.GetNextSelectedItem(pos));
  EXPECT_EQ(selected, (std::vector<int>{0, 2}));
  EXPECT_EQ(lv.GetSelectedCount(), 2u);
  lv.SortItems(ByDataDescending, 0);
  EXPECT_EQ(lv.GetItemData(0), (DWORD_PTR)20);
  CRect row;
  ASSERT_TRUE(lv.GetItemRect(1, &row, LVIR_BOUNDS));
  UINT flags = 0;
  // 30 to the right of the row's edge is inside the first column, which is 120 wide.
  EXPECT_EQ(lv.HitTest(CPoint(row.left + 30, row.CenterPoint().y), &flags), 1);
  EXPECT_TRUE(flags & LVHT_ONITEM);
  EXPECT_EQ(lv.HitTest(CPoint(5, 1000)), -1);
  EXPECT_GT(lv.GetCountPerPage(), 0);
  EXPECT_EQ(lv.GetTopIndex(), 0);
  EXPECT_TRUE(lv.DeleteItem(0));
  EXPECT_TRUE(lv.DeleteAllItems());
  EXPECT_EQ(lv.GetItemCount(), 0);

  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                          CRect(310, 10, 470, 200), &host, 402));
  HTREEITEM root = tree.InsertItem("Instruments");
  HTREEITEM strings = tree.InsertItem("Strings", root);
  HTREEITEM winds = tree.InsertItem("Winds", 1, 2, root);
  HTREEITEM first = tree.InsertItem("Flute", winds, TVI_FIRST);
  ASSERT_TRUE(root && strings && winds && first);
  // The count takes in items at all levels, including those inside branches that are still closed.
  EXPECT_EQ(tree.GetCount(), 4u);
  EXPECT_EQ(tree.GetRootItem(), root);
  EXPECT_EQ(tree.GetChildItem(root), strings);
  EXPECT_EQ(tree.GetNextSiblingItem(strings), winds);
  EXPECT_EQ(tree.GetPrevSiblingItem(winds), strings);
  EXPECT_EQ(tree.GetParentItem(first), winds);
  EXPECT_TRUE(tree.ItemHasChildren(winds));
  EXPECT_FALSE(tree.ItemHasChildren(strings));
  // Starting at -1 makes a value that was never filled in show up in the checks.
  int image = -1, selImage = -1;
  ASSERT_TRUE(tree.GetItemImage(winds, image, selImage));
  EXPECT_EQ(image, 1);
  EXPECT_EQ(selImage, 2);
  tree.SetItemText(strings, "Bowed");
  EXPECT_STREQ(tree.GetItemText(strings), "Bowed");
  EXPECT_STREQ(tree.GetItemText(nullptr), "");
  tree.SetItemData(first, 77);
  EXPECT_EQ(tree.GetItemData(first), (DWORD_PTR)77);
  EXPECT_TRUE(tree.Expand(root, TVE_EXPAND));
  EXPECT_TRUE(tree.GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED);
  EXPECT_TRUE(host.Saw(402, TVN_ITEMEXPANDED));
  EXPECT_TRUE(tree.SelectItem(winds));
  EXPECT_EQ(tree.GetSelectedItem(), winds);
  EXPECT_TRUE(host.Saw(402, TVN_SELCHANGED));
  CRect label;
  // TRUE asks for the rectangle of the text alone, so its centre is sure to hit the item. The item
  // has a rectangle only while its parent is expanded, which is why this comes after Expand.
  ASSERT_TRUE(tree.GetItemRect(strings, &label, TRUE));
  EXPECT_EQ(tree.HitTest(label.CenterPoint()), strings);
  EXPECT_EQ(tree.GetNextVisibleItem(root), strings);
  tree.Expand(root, TVE_COLLAPSE);
  EXPECT_FALSE(tree.GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED);
  EXPECT_TRUE(tree.DeleteItem(winds));
  // Deleting a branch takes its children with it: Winds and Flute go, the root and Strings stay.
  // The handle in first is dead from here on.
  EXPECT_EQ(tree.GetCount(), 2u);
  EXPECT_TRUE(tree.DeleteAllItems());
  EXPECT_EQ(tree.GetCount(), 0u);
}

TEST_F(Controls, SpinSliderProgressAndTabsKeepTheirPositions) {
  CEdit buddy;
  ASSERT_TRUE(buddy.Create(WS_VISIBLE | WS_BORDER, CRect(10, 10, 80, 32), &host, 501));
  CSpinButtonCtrl spin;
  ASSERT_TRUE(
      spin.Create(WS_VISIBLE | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_NOTHOUSANDS, CRect(80, 10, 96, 32), &host, 502));
  // The buddy is named explicitly because the style does not ask for automatic pairing. With
  // UDS_SETBUDDYINT the spin control then writes its position into the edit.
  spin.SetBuddy(&buddy);
  EXPECT_EQ(spin.GetBuddy()->GetSafeHwnd(), buddy.GetSafeHwnd());
  spin.SetRange(-5, 40000 - 65536);  // a 16-bit range read back as it was given
  int lo = 0, hi = 0;
  spin.GetRange(lo, hi);
  EXPECT_EQ(lo, -5);
  // 40000 - 65536 is -25536, which still fits a signed 16-bit value. The upper end may lie below
  // the lower one and must not be swapped.
  EXPECT_EQ(hi, 40000 - 65536);
  spin.SetRange(0, 300);
  spin.SetPos(120);
  EXPECT_EQ(spin.GetPos(), 120);
  EXPECT_EQ(Text(buddy), "120");
  spin.SetPos(500);
  // A position outside the range is pulled to the nearest end, so 500 becomes 300.
  EXPECT_EQ(spin.GetPos(), 300);
  UDACCEL accel[2] = {{0, 1}, {2, 5}};
  EXPECT_TRUE(spin.SetAccel(2, accel));
  UDACCEL back[4] = {};
  // Returns how many steps are set, not how many the array has room for.
  EXPECT_EQ(spin.GetAccel(4, back), 2u);
  EXPECT_EQ(back[1].nInc, 5u);
  // A click on the lower arrow steps down and tells the parent first.
  QTest::mouseClick(PfClientWidget(spin), Qt::LeftButton, {}, QPoint(8, 18));
  Pump();
  // The click falls in the lower half of a control 22 high, and the first acceleration entry steps
  // by 1 from the start: 300 - 1.
  EXPECT_EQ(spin.GetPos(), 299);
  EXPECT_TRUE(host.Saw(502, UDN_DELTAPOS));

  CSliderCtrl slider;
  ASSERT_TRUE(slider.Create(WS_VISIBLE | TBS_AUTOTICKS, CRect(10, 50, 200, 80), &host, 503));
  slider.SetRange(0, 100, TRUE);
  slider.SetTicFreq(10);
  slider.SetPos(70);
  EXPECT_EQ(slider.GetPos(), 70);
  slider.SetPos(170);
  EXPECT_EQ(slider.GetPos(), 100);
  int mn = -1, mx = -1;
  slider.GetRange(mn, mx);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 100);
  slider.SetRangeMax(50);
  EXPECT_EQ(slider.GetRangeMax(), 50);

  CProgressCtrl progress;
  ASSERT_TRUE(progress.Create(WS_VISIBLE | PBS_SMOOTH, CRect(10, 90, 200, 104), &host, 504));
  progress.SetRange(0, 50);
  progress.SetStep(20);
  // SetPos and StepIt return the position before the change: 0, then 10, while the bar itself
  // moves to 10 and then 30.
  EXPECT_EQ(progress.SetPos(10), 0);
  EXPECT_EQ(progress.StepIt(), 10);
  EXPECT_EQ(progress.GetPos(), 30);
  progress.OffsetPos(100);
  // 30 + 100 would be 130, past the end, so the bar stops at 50.
  EXPECT_EQ(progress.GetPos(), 50);
  // 100000 does not fit in 16 bits, so this shows that the wide range is kept whole.
  progress.SetRange32(-10, 100000);
  int pl = 0, pu = 0;
  progress.GetRange(pl, pu);
  EXPECT_EQ(pl, -10);
  EXPECT_EQ(pu, 100000);

  CTabCtrl tabs;
  ASSERT_TRUE(tabs.Create(WS_VISIBLE, CRect(10, 120, 300, 300), &host, 505));
  EXPECT_EQ(tabs.InsertItem(0, "&General"), 0);
  EXPECT_EQ(tabs.InsertItem(1, "&Notes"), 1);
  EXPECT_EQ(tabs.GetItemCount(), 2);
  tabs.SetCurSel(1);
  EXPECT_EQ(tabs.GetCurSel(), 1);
  CRect page(0, 0, 290, 180);
  // FALSE turns the outer rectangle into the area left for a page, so the top moves down below the
  // row of tabs.
  tabs.AdjustRect(FALSE, &page);
  EXPECT_GT(page.top, 0);
  EXPECT_LT(page.Height(), 180);
  CRect tab;
  ASSERT_TRUE(tabs.GetItemRect(0, &tab));
  TCHITTESTINFO hit{tab.CenterPoint(), 0};
  EXPECT_EQ(tabs.HitTest(&hit), 0);
  EXPECT_TRUE(tabs.DeleteAllItems());
  EXPECT_EQ(tabs.GetItemCount(), 0);
}

}  // namespace
