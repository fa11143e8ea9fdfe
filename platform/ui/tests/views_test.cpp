// Common controls with items: image lists, report list views, tree views
// (the suite's multiple selection among them) and tool tips.
#include <QDeadlineTimer>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/controls.h"
#include "platform/graphics_qt.h"
#include "ui_support.h"

namespace {

// A 13x13 two-image strip, red where the mask colour lets the back show.
HBITMAP CheckStrip() {
  // Image k takes up columns 13 * k to 13 * k + 12. The loops cover 1 to 11 in both directions, so
  // a one-pixel red border stays around both images and gives the mask something to cut away at
  // their corners.
  QImage img(26, 13, QImage::Format_RGB32);
  img.fill(QColor(255, 0, 0));
  for (int k = 0; k < 2; ++k)
    for (int y = 1; y < 12; ++y)
      for (int x = 1; x < 12; ++x) {
        // The frame is the ring at 1 and 11. The tick fills x 4 to 8 and y 5 to 7 of the second
        // image, so pixel (5, 6) is black there and white in the first; the image list test tells
        // the two apart by that pixel.
        bool edge = x == 1 || y == 1 || x == 11 || y == 11;
        bool tick = k == 1 && x > 3 && x < 9 && y > 4 && y < 8;
        img.setPixelColor(13 * k + x, y, edge || tick ? QColor(0, 0, 0) : QColor(255, 255, 255));
      }
  // The caller owns the bitmap and frees it with DeleteObject once the images have been added.
  return PfBitmapFromImage(img);
}

// Plug-ins keep forms (and their image lists) in static records that are
// destroyed at exit, after the control layer's own statics: an image list
// destroyed that late must still be found and freed. The process fails at
// exit when it is not.
struct ImageListDestroyedAtExit {
  // Stays null when the test that fills it does not run; the destructor then checks nothing.
  HIMAGELIST list = nullptr;
  ~ImageListDestroyedAtExit() {
    // This runs after the test results are in, so a gtest assertion could no longer report a
    // failure. The exit code carries it instead, and _Exit ends the process without running the
    // remaining destructors.
    if (list && !ImageList_Destroy(list)) {
      std::fputs("an image list destroyed at exit was not found\n", stderr);
      std::_Exit(3);
    }
  }
} g_lateList;

// The body only creates the list; the real check is in the destructor of g_lateList. That object
// is set up before main, so function statics first built while tests run are destroyed ahead of
// it.
TEST(ImageLists, AListDestroyedByAStaticAtExitIsStillFound) {
  EnsureUi();
  g_lateList.list = ImageList_Create(8, 8, ILC_COLOR24, 1, 0);
  ASSERT_NE(g_lateList.list, nullptr);
}

// The same strip is drawn twice: first without a background colour, where the masked pixels leave
// the target alone, then with one, where they are painted. Failing calls with a bad index and a
// dead handle follow.
TEST(ImageLists, MaskColourBecomesTransparentAndBackColourFillsIt) {
  EnsureUi();
  HIMAGELIST list = ImageList_Create(13, 13, ILC_MASK | ILC_COLOR24, 2, 2);
  ASSERT_NE(list, nullptr);
  HBITMAP strip = CheckStrip();
  // The result is the index of the first image added. The strip is 26 wide and the list's images
  // are 13, so one call adds two.
  EXPECT_EQ(ImageList_AddMasked(list, strip, RGB(255, 0, 0)), 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(list, &cx, &cy);
  EXPECT_EQ(cx, 13);
  HDC dc = CreateCompatibleDC(nullptr);
  // A blue target makes a pixel that was let through differ from the red mask and from the black
  // and white of the images.
  QImage target(40, 20, QImage::Format_RGB32);
  target.fill(QColor(0, 0, 255));
  HBITMAP bmp = PfBitmapFromImage(target);
  HGDIOBJ old = SelectObject(dc, bmp);
  ASSERT_TRUE(ImageList_Draw(list, 1, dc, 0, 0, ILD_TRANSPARENT));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));  // the red corner let the blue through
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 0));    // frame
  EXPECT_EQ(GetPixel(dc, 5, 6), RGB(0, 0, 0));    // tick of the second image
  // With a background colour set, ILD_NORMAL fills the masked pixels with it. Image 0 is drawn at
  // x = 20, so (20, 0) is its masked corner and (25, 6) its own pixel (5, 6), white because the
  // first image has no tick.
  ImageList_SetBkColor(list, RGB(0, 255, 0));
  ASSERT_TRUE(ImageList_Draw(list, 0, dc, 20, 0, ILD_NORMAL));
  EXPECT_EQ(GetPixel(dc, 20, 0), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 25, 6), RGB(255, 255, 255));
  // Two images have the indexes 0 and 1, so 2 is the first one out of range.
  EXPECT_FALSE(ImageList_Draw(list, 2, dc, 0, 0, ILD_NORMAL));
  EXPECT_TRUE(ImageList_Remove(list, 0));
  EXPECT_EQ(ImageList_GetImageCount(list), 1);
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  DeleteObject(strip);
  EXPECT_TRUE(ImageList_Destroy(list));
  // Destroying twice is deliberate: a handle that is gone must be refused, and asking it for a
  // count must give 0.
  EXPECT_FALSE(ImageList_Destroy(list));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
}

// One WM_NOTIFY as the parent saw it. The values are copied out because the structure behind
// lParam belongs to the sender and need not outlast the call.
struct Notified {
  UINT_PTR id;
  UINT code;
  // The row for LVN_ITEMCHANGED, the column for LVN_COLUMNCLICK and -1 for other codes.
  int item;
  UINT oldState, newState;
  // Filled for TVN_SELCHANGED, TVN_ITEMEXPANDING and TVN_ITEMEXPANDED; 0 otherwise, also for
  // TVN_SELCHANGING.
  UINT action;
};

// Gives a test a visible parent window that records the notifications of its child controls in
// notes and lets the test answer them through onNotify. Tests create controls with an id, clear
// notes, act, and then compare what Codes or LastOf finds.
class Views : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureUi();
    // Make hands the address of tw to the window, and TestProc calls this closure through it.
    // Returning false leaves a message to the default procedure.
    tw.handler = [this](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
      if (message != WM_NOTIFY) return false;
      auto* h = (NMHDR*)lParam;
      Notified n{h->idFrom, h->code, -1, 0, 0, 0};
      if (h->code == LVN_ITEMCHANGED || h->code == LVN_COLUMNCLICK) {
        auto* lv = (NMLISTVIEW*)lParam;
        // A column click names its column in iSubItem.
        n.item = h->code == LVN_COLUMNCLICK ? lv->iSubItem : lv->iItem;
        n.oldState = lv->uOldState;
        n.newState = lv->uNewState;
      }
      if (h->code == TVN_SELCHANGED || h->code == TVN_ITEMEXPANDING || h->code == TVN_ITEMEXPANDED)
        n.action = ((NMTREEVIEW*)lParam)->action;
      // Recorded before onNotify runs, so when an answer itself triggers further notifications,
      // they land behind the one that caused them.
      notes.push_back(n);
      *result = onNotify ? onNotify(h) : 0;
      // Returning true makes *result the value the control gets back, which is how onNotify can
      // refuse or steer an action.
      return true;
    };
    parent = Make(&tw, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 520, 340);
    ASSERT_NE(parent, nullptr);
  }
  void TearDown() override {
    // The window goes while tw, notes and onNotify still exist, since messages sent during its
    // destruction still pass through TestProc into the handler.
    DestroyWindow(parent);
    Pump();
  }
  // Codes from one control in order of arrival. Custom draw and display-info requests are left out
  // because they depend on when the control paints or measures, which would make exact sequences
  // unsteady.
  std::vector<UINT> Codes(UINT_PTR id) {
    std::vector<UINT> out;
    for (auto& n : notes)
      if (n.id == id && n.code != NM_CUSTOMDRAW && n.code != TVN_GETDISPINFO) out.push_back(n.code);
    return out;
  }
  // The pointer leads into notes, so it is good only until another notification arrives or the
  // vector is cleared. Null when the code was not seen.
  const Notified* LastOf(UINT code) {
    for (auto it = notes.rbegin(); it != notes.rend(); ++it)
      if (it->code == code) return &*it;
    return nullptr;
  }
  // Takes client coordinates of the window. Pending work is processed before returning, so
  // messages posted in answer to the click have been handled too.
  void Click(HWND hwnd, int x, int y, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(PfClientWidget(hwnd), Qt::LeftButton, mods, QPoint(x, y));
    Pump();
  }
  // The parent window keeps a pointer to this member, so it must stay in place for as long as the
  // window lives.
  TestWindow tw;
  HWND parent = nullptr;
  std::vector<Notified> notes;
  // When empty, notifications are answered with 0. A test that sets it can replace it at any step,
  // as the handler looks it up anew for every notification.
  std::function<LRESULT(NMHDR*)> onNotify;
};

// TVM_GETITEMRECT takes the item in the rectangle it fills.
bool ItemRect(HWND tv, HTREEITEM item, RECT* r, BOOL textOnly = TRUE) {
  // The handle lies over the first bytes of the rectangle going in and the coordinates replace it
  // coming out. Copying the bytes avoids writing through a pointer of the wrong type.
  memcpy(r, &item, sizeof item);
  return SendMessage(tv, TVM_GETITEMRECT, (WPARAM)textOnly, (LPARAM)r) != 0;
}

// A negative result puts a first: for 40 and 10 it is -30, so 40 leads. The difference fits an int
// because the data used here runs from 10 to 40.
int CALLBACK ByParamDescending(LPARAM a, LPARAM b, LPARAM) { return (int)(b - a); }

// One list is taken through its whole life, and later steps build on earlier ones: after the sort,
// for instance, row numbers mean the new order.
TEST_F(Views, ReportListHoldsColumnsItemsStatesAndNotifies) {
  HWND lv = CreateWindowEx(WS_EX_CLIENTEDGE, WC_LISTVIEW, "",
                           WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL, 10, 10, 300, 200,
                           parent, (HMENU)(UINT_PTR)7, nullptr, nullptr);
  ASSERT_NE(lv, nullptr);
  char cls[32];
  GetClassName(lv, cls, sizeof cls);
  EXPECT_STREQ(cls, "SysListView32");
  const char* heads[] = {"Track", "Channel", "Events"};
  for (int c = 0; c < 3; ++c) {
    // Columns are 80 wide, so column 1 starts at x = 80; the header click further down relies on
    // that.
    LVCOLUMN col{LVCF_TEXT | LVCF_WIDTH, 0, 80, (LPTSTR)heads[c], 0, c};
    EXPECT_EQ(SendMessage(lv, LVM_INSERTCOLUMN, (WPARAM)c, (LPARAM)&col), c);
  }
  HIMAGELIST checks = ImageList_Create(13, 13, ILC_MASK, 2, 0);
  HBITMAP strip = CheckStrip();
  ImageList_AddMasked(checks, strip, RGB(255, 0, 0));
  // State images are numbered from 1 in an item's state, with 0 for none. INDEXTOSTATEIMAGEMASK(1)
  // therefore shows image 0, the empty box, and 2 shows image 1, the ticked one.
  SendMessage(lv, LVM_SETIMAGELIST, LVSIL_STATE, (LPARAM)checks);
  const char* names[] = {"Piano", "Bass", "Drums", "Strings"};
  for (int i = 0; i < 4; ++i) {
    // The data values become 10, 20, 30 and 40, in the order of the names, for the sort to work
    // on.
    LVITEM it{LVIF_TEXT | LVIF_PARAM | LVIF_STATE,
              i,
              0,
              INDEXTOSTATEIMAGEMASK(1),
              LVIS_STATEIMAGEMASK,
              (LPTSTR)names[i],
              0,
              0,
              (LPARAM)(i + 1) * 10};
    EXPECT_EQ(SendMessage(lv, LVM_INSERTITEM, 0, (LPARAM)&it), i);
    char chan[8];
    snprintf(chan, sizeof chan, "%d", i + 1);
    // The text buffer is reused in the next round, so the list has to keep its own copy; reading a
    // cell back after the loop shows that it does.
    LVITEM sub{LVIF_TEXT, i, 1, 0, 0, chan, 0, 0, 0};
    SendMessage(lv, LVM_SETITEMTEXT, (WPARAM)i, (LPARAM)&sub);
  }
  EXPECT_EQ(SendMessage(lv, LVM_GETITEMCOUNT, 0, 0), 4);
  char buf[32];
  // Row 2 was given i + 1 in its second column, hence "3".
  LVITEM get{LVIF_TEXT, 2, 1, 0, 0, buf, sizeof buf, 0, 0};
  SendMessage(lv, LVM_GETITEMTEXT, 2, (LPARAM)&get);
  EXPECT_STREQ(buf, "3");
  // A click on a row selects it: LVN_ITEMCHANGED with the states.
  notes.clear();
  // The left field carries the request, here the bounds of the whole row, and is overwritten by
  // the answer.
  RECT row{LVIR_BOUNDS, 0, 0, 0};
  SendMessage(lv, LVM_GETITEMRECT, 1, (LPARAM)&row);
  Click(lv, 60, (row.top + row.bottom) / 2);
  EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED), 1);
  EXPECT_EQ(SendMessage(lv, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  // A click may also report a change of focus, so the notes are searched for the one where row 1
  // goes from unselected to selected.
  bool changed = false;
  for (auto& n : notes)
    if (n.code == LVN_ITEMCHANGED && n.item == 1 && (n.newState & LVIS_SELECTED) && !(n.oldState & LVIS_SELECTED))
      changed = true;
  EXPECT_TRUE(changed);
  EXPECT_EQ(Codes(7).back(), NM_CLICK);
  // Single selection: selecting another clears the first.
  LVITEM sel{LVIF_STATE, 0, 0, LVIS_SELECTED, LVIS_SELECTED, nullptr, 0, 0, 0};
  // Only the bits in the item's state mask change, and the row comes from WPARAM, which lets sel
  // be reused for other rows.
  SendMessage(lv, LVM_SETITEMSTATE, 3, (LPARAM)&sel);
  EXPECT_EQ(SendMessage(lv, LVM_GETITEMSTATE, 1, LVIS_SELECTED), 0);
  EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED), 3);
  // The state image (check box) is hit-tested; the owner flips it.
  LVHITTESTINFO hit{{5, (row.top + row.bottom) / 2}, 0, 0, 0};
  // x = 5 falls on the check box, while the earlier click at x = 60 was beyond it; both use the
  // middle of row 1.
  EXPECT_EQ(SendMessage(lv, LVM_HITTEST, 0, (LPARAM)&hit), 1);
  EXPECT_EQ(hit.flags, (UINT)LVHT_ONITEMSTATEICON);
  LVITEM check{LVIF_STATE, 0, 0, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK, nullptr, 0, 0, 0};
  SendMessage(lv, LVM_SETITEMSTATE, 1, (LPARAM)&check);
  EXPECT_EQ(SendMessage(lv, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK), (LRESULT)INDEXTOSTATEIMAGEMASK(2));
  // A header click names the column.
  notes.clear();
  // y = 5 is inside the header, which belongs to the list's client area, and x = 85 is just inside
  // column 1.
  Click(lv, 85, 5);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[0].code, LVN_COLUMNCLICK);
  EXPECT_EQ(notes[0].item, 1);
  // Sorting by the callback reorders the items by their data.
  SendMessage(lv, LVM_SORTITEMS, 0, (LPARAM)ByParamDescending);
  // In descending order of data the item with 40, "Strings", comes first; its data must have moved
  // together with its text.
  LVITEM first{LVIF_TEXT | LVIF_PARAM, 0, 0, 0, 0, buf, sizeof buf, 0, 0};
  SendMessage(lv, LVM_GETITEM, 0, (LPARAM)&first);
  EXPECT_STREQ(buf, "Strings");
  EXPECT_EQ(first.lParam, 40);
  // Keys move the selection.
  SetFocus(lv);
  SendMessage(lv, LVM_SETITEMSTATE, 0, (LPARAM)&sel);
  // Arrow keys start from the focused row, so focus is put on row 0 along with the selection
  // before Down is pressed.
  LVITEM focus{LVIF_STATE, 0, 0, LVIS_FOCUSED, LVIS_FOCUSED, nullptr, 0, 0, 0};
  SendMessage(lv, LVM_SETITEMSTATE, 0, (LPARAM)&focus);
  QTest::keyClick(PfClientWidget(lv), Qt::Key_Down);
  Pump();
  EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED), 1);
  EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED), 1);
  // Custom draw: the owner colours the item text.
  onNotify = [](NMHDR* h) -> LRESULT {
    // Custom draw comes in two stages: the answer to CDDS_PREPAINT asks for a call per item, and
    // without it the second stage with row 2 would not arrive.
    if (h->code != NM_CUSTOMDRAW) return 0;
    auto* cd = (NMLVCUSTOMDRAW*)h;
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && cd->nmcd.dwItemSpec == 2) cd->clrTextBk = RGB(255, 200, 0);
    return CDRF_DODEFAULT;
  };
  InvalidateRect(lv, nullptr, TRUE);
  Shot(parent, "list_view");
  QImage img = PfGrabWindow(lv);
  RECT r2{LVIR_BOUNDS, 0, 0, 0};
  SendMessage(lv, LVM_GETITEMRECT, 2, (LPARAM)&r2);
  // The grabbed image includes the 2-pixel client edge, hence the two offsets. The sample is
  // client point (40, top + 1), near the row's upper edge to stay clear of the letters.
  EXPECT_EQ(img.pixelColor(2 + 40, 2 + r2.top + 1), QColor(255, 200, 0));
  onNotify = nullptr;
  // Deleting everything reports it.
  notes.clear();
  SendMessage(lv, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(SendMessage(lv, LVM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_EQ(Codes(7).front(), LVN_DELETEALLITEMS);
  DestroyWindow(lv);
  // The list view refers to these images, so they are released after it.
  ImageList_Destroy(checks);
  DeleteObject(strip);
}

// Check lists (report list views without a header) and list boxes that
// fill after they were made hold 15 to 128 items: a scroll bar comes and
// the last item can be brought into view whole.
// Making room ahead of a fill changes nothing the list shows; items then go
// in as before, and an absurd count is taken as room for fewer.
TEST_F(Views, SetItemCountMakesRoomWithoutAddingItems) {
  HWND lv = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 10, 10, 300, 200, parent,
                           (HMENU)(UINT_PTR)8, nullptr, nullptr);
  ASSERT_NE(lv, nullptr);
  LVCOLUMN col{LVCF_WIDTH, 0, 100, nullptr, 0, 0};
  SendMessage(lv, LVM_INSERTCOLUMN, 0, (LPARAM)&col);
  // The last value is the largest a WPARAM can hold. The message must succeed for it as well, and
  // the item count must stay 0.
  for (WPARAM count : {(WPARAM)0, (WPARAM)5000, (WPARAM)-1}) {
    EXPECT_TRUE(SendMessage(lv, LVM_SETITEMCOUNT, count, 0)) << count;
    EXPECT_EQ(SendMessage(lv, LVM_GETITEMCOUNT, 0, 0), 0) << count;
  }
  char text[16];
  for (int i = 0; i < 3000; ++i) {
    snprintf(text, sizeof text, "%d", i);
    // The number is stored both as text and as data, so reading the last row checks that the two
    // stayed together over 3000 inserts.
    LVITEM item{LVIF_TEXT | LVIF_PARAM, i, 0, 0, 0, text, 0, 0, i};
    // An assertion, so that a failure ends the test instead of being repeated for thousands of
    // rows.
    ASSERT_EQ(SendMessage(lv, LVM_INSERTITEM, 0, (LPARAM)&item), i);
  }
  EXPECT_EQ(SendMessage(lv, LVM_GETITEMCOUNT, 0, 0), 3000);
  char buf[16] = "";
  LVITEM last{LVIF_TEXT | LVIF_PARAM, 2999, 0, 0, 0, buf, sizeof buf, 0, 0};
  SendMessage(lv, LVM_GETITEM, 0, (LPARAM)&last);
  EXPECT_STREQ(buf, "2999");
  EXPECT_EQ(last.lParam, 2999);
  DestroyWindow(lv);
}

TEST_F(Views, LongListsGetAScrollBarAndShowTheirLastItem) {
  // 15 rows overflow the 150-pixel boxes by a little, 128 by far.
  for (int count : {15, 40, 128}) {
    SCOPED_TRACE(count);
    HWND lv = CreateWindowEx(WS_EX_CLIENTEDGE, WC_LISTVIEW, "",
                             WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL, 10, 10, 200, 150,
                             parent, (HMENU)(UINT_PTR)9, nullptr, nullptr);
    LVCOLUMN col{LVCF_WIDTH, 0, 150, nullptr, 0, 0};
    SendMessage(lv, LVM_INSERTCOLUMN, 0, (LPARAM)&col);
    HWND lb = CreateWindowEx(WS_EX_CLIENTEDGE, "ListBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, 220, 10,
                             150, 150, parent, (HMENU)(UINT_PTR)10, nullptr, nullptr);
    for (int i = 0; i < count; ++i) {
      std::string text = "Event type " + std::to_string(i);
      LVITEM it{LVIF_TEXT, i, 0, 0, 0, text.data(), 0, 0, 0};
      SendMessage(lv, LVM_INSERTITEM, 0, (LPARAM)&it);
      SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)text.c_str());
    }
    // Lets both controls settle after the fill before their client areas are measured.
    Pump();
    for (HWND h : {lv, lb}) {
      RECT wr, cr;
      GetWindowRect(h, &wr);
      GetClientRect(h, &cr);
      // Of the window's width, 4 goes to the two client edges; a further loss of more than 8 must
      // be the scroll bar. For the 200-wide list view the client area has to be narrower than 188.
      EXPECT_LT(cr.right, (wr.right - wr.left) - 4 - 8) << "no scroll bar";
      SCROLLINFO si{};
      si.cbSize = sizeof si;
      si.fMask = SIF_ALL;
      ASSERT_TRUE(GetScrollInfo(h, SB_VERT, &si));
      // The range counts items and includes its end: 15 items give 0 to 14.
      EXPECT_EQ(si.nMax, count - 1);
      EXPECT_GT((int)si.nPage, 3);
    }
    // FALSE means that a partly visible row is not enough, so the list must scroll until the row
    // fits whole.
    SendMessage(lv, LVM_ENSUREVISIBLE, (WPARAM)(count - 1), FALSE);
    RECT last{LVIR_BOUNDS, 0, 0, 0}, client;
    SendMessage(lv, LVM_GETITEMRECT, (WPARAM)(count - 1), (LPARAM)&last);
    GetClientRect(lv, &client);
    EXPECT_LE(last.bottom, client.bottom) << "the last item is cut";
    EXPECT_GE(last.top, 0);
    if (count == 40) Shot(parent, "views_long_lists");
    // Both windows go before the next round creates new ones with the same ids.
    DestroyWindow(lv);
    DestroyWindow(lb);
  }
}

TEST_F(Views, TreeFillsOnExpandingAndReportsSelectionWithItsCause) {
  HWND tv = CreateWindowEx(
      WS_EX_CLIENTEDGE, WC_TREEVIEW, "",
      WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_PF_MULTISELECT,
      10, 10, 240, 220, parent, (HMENU)(UINT_PTR)8, nullptr, nullptr);
  ASSERT_NE(tv, nullptr);
  // Children are added when a branch opens and dropped when it closes.
  onNotify = [tv](NMHDR* h) -> LRESULT {
    // Other notifications get 0, which also lets a selection change go ahead.
    if (h->code != TVN_ITEMEXPANDING) return 0;
    auto* nm = (NMTREEVIEW*)h;
    if (nm->action == TVE_EXPAND) {
      // This runs while the control is still asking whether to open the branch, so the children
      // exist by the time it shows them.
      for (const char* name : {"Note on", "Controller", "Note off"}) {
        TVINSERTSTRUCT ins{nm->itemNew.hItem, TVI_LAST, {TVIF_TEXT, nullptr, 0, 0, (LPTSTR)name, 0, 0, 0, 0, 0}};
        SendMessage(tv, TVM_INSERTITEM, 0, (LPARAM)&ins);
      }
    } else {
      // Posted rather than sent, because the control is in the middle of closing the branch at
      // this moment. TVE_COLLAPSERESET then deletes the children and clears the expanded-once
      // state, so that opening again asks the owner to fill it again.
      PostMessage(tv, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, (LPARAM)nm->itemNew.hItem);
    }
    return 0;
  };
  HTREEITEM tracks[3];
  const char* names[] = {"Track 1", "Track 2", "Track 3"};
  for (int i = 0; i < 3; ++i) {
    // I_CHILDRENCALLBACK leaves the child count open until the control asks for it; the data value
    // i tells the owner which track is meant.
    TVINSERTSTRUCT ins{TVI_ROOT,
                       TVI_LAST,
                       {TVIF_TEXT | TVIF_CHILDREN | TVIF_PARAM, nullptr, 0, 0, (LPTSTR)names[i], 0, 0, 0,
                        I_CHILDRENCALLBACK, (LPARAM)i}};
    tracks[i] = (HTREEITEM)SendMessage(tv, TVM_INSERTITEM, 0, (LPARAM)&ins);
    ASSERT_NE(tracks[i], nullptr);
  }
  // Whether an item has children is asked for (TVN_GETDISPINFO).
  onNotify = [tv, prev = onNotify](NMHDR* h) -> LRESULT {
    // prev is a copy of the first closure, taken before onNotify is replaced, so expanding is
    // still answered by it.
    if (h->code == TVN_GETDISPINFO) {
      auto* di = (NMTVDISPINFO*)h;
      if (di->item.mask & TVIF_CHILDREN) di->item.cChildren = di->item.lParam != 2;  // track 3 is empty
      return 0;
    }
    return prev(h);
  };
  EXPECT_EQ(SendMessage(tv, TVM_GETCOUNT, 0, 0), 3);
  // A click on the button of Track 1 opens it.
  RECT r;
  ASSERT_TRUE(ItemRect(tv, tracks[0], &r));
  int mid = (r.top + r.bottom) / 2;
  // x = 9 is where a root item's button is drawn; the hit test confirms this before the click
  // depends on it.
  TVHITTESTINFO hit{{9, mid}, 0, nullptr};
  EXPECT_EQ((HTREEITEM)SendMessage(tv, TVM_HITTEST, 0, (LPARAM)&hit), tracks[0]);
  EXPECT_EQ(hit.flags, (UINT)TVHT_ONITEMBUTTON);
  notes.clear();
  Click(tv, 9, mid);
  // Three tracks plus the three children inserted on expanding.
  EXPECT_EQ(SendMessage(tv, TVM_GETCOUNT, 0, 0), 6);
  TVITEM state{TVIF_STATE, tracks[0], 0, TVIS_EXPANDED | TVIS_EXPANDEDONCE, nullptr, 0, 0, 0, 0, 0};
  SendMessage(tv, TVM_GETITEM, 0, (LPARAM)&state);
  EXPECT_EQ(state.state, (UINT)(TVIS_EXPANDED | TVIS_EXPANDEDONCE));
  // The click gives the tree the focus before the branch opens, so NM_SETFOCUS leads the sequence.
  EXPECT_EQ(Codes(8), (std::vector<UINT>{NM_SETFOCUS, TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}));
  // A click on a label selects it, with the mouse as the cause.
  HTREEITEM child = (HTREEITEM)SendMessage(tv, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)tracks[0]);
  HTREEITEM second = (HTREEITEM)SendMessage(tv, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)child);
  char buf[32];
  TVITEM text{TVIF_TEXT, second, 0, 0, buf, sizeof buf, 0, 0, 0, 0};
  SendMessage(tv, TVM_GETITEM, 0, (LPARAM)&text);
  EXPECT_STREQ(buf, "Controller");
  ItemRect(tv, second, &r);
  notes.clear();
  // The rectangle covers just the label, so 4 pixels from its left is on the text and not on the
  // lines or the button.
  Click(tv, r.left + 4, (r.top + r.bottom) / 2);
  EXPECT_EQ((HTREEITEM)SendMessage(tv, TVM_GETNEXTITEM, TVGN_CARET, 0), second);
  ASSERT_GE(notes.size(), 2u);
  // In the tree NM_CLICK comes ahead of the selection change, whereas the list view above reports
  // it last.
  EXPECT_EQ(Codes(8), (std::vector<UINT>{NM_CLICK, TVN_SELCHANGING, TVN_SELCHANGED}));
  ASSERT_NE(LastOf(TVN_SELCHANGED), nullptr);
  EXPECT_EQ(LastOf(TVN_SELCHANGED)->action, (UINT)TVC_BYMOUSE);
  // Multiple selection: Ctrl adds, Shift extends over the visible items.
  HTREEITEM third = (HTREEITEM)SendMessage(tv, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)second);
  ItemRect(tv, tracks[1], &r);
  Click(tv, r.left + 4, (r.top + r.bottom) / 2, Qt::ControlModifier);
  // Reads the selected state of a single item, which with multiple selection is separate from the
  // caret.
  auto selected = [&](HTREEITEM h) {
    TVITEM s{TVIF_STATE, h, 0, TVIS_SELECTED, nullptr, 0, 0, 0, 0, 0};
    SendMessage(tv, TVM_GETITEM, 0, (LPARAM)&s);
    return (s.state & TVIS_SELECTED) != 0;
  };
  EXPECT_TRUE(selected(second));
  EXPECT_TRUE(selected(tracks[1]));
  EXPECT_FALSE(selected(third));
  Click(tv, r.left + 4, (r.top + r.bottom) / 2, Qt::ShiftModifier);  // anchor is Track 2 itself
  ItemRect(tv, child, &r);
  // The rows run Track 1, Note on, Controller, Note off, Track 2, Track 3. Extending from the
  // anchor Track 2 up to Note on takes in the two between them and leaves Track 1 out.
  Click(tv, r.left + 4, (r.top + r.bottom) / 2, Qt::ShiftModifier);
  EXPECT_TRUE(selected(child));
  EXPECT_TRUE(selected(second));
  EXPECT_TRUE(selected(third));
  EXPECT_TRUE(selected(tracks[1]));
  EXPECT_FALSE(selected(tracks[0]));
  Shot(parent, "tree_view");
  // Keys: Left on a child goes to its parent; Left again closes it, which
  // the owner answers by dropping the children.
  SetFocus(tv);
  // Sets the caret by message, so the later check for TVC_BYKEYBOARD can be met only by the key
  // press.
  SendMessage(tv, TVM_SELECTITEM, TVGN_CARET, (LPARAM)child);
  notes.clear();
  QTest::keyClick(PfClientWidget(tv), Qt::Key_Left);
  Pump();
  EXPECT_EQ((HTREEITEM)SendMessage(tv, TVM_GETNEXTITEM, TVGN_CARET, 0), tracks[0]);
  ASSERT_NE(LastOf(TVN_SELCHANGED), nullptr);
  EXPECT_EQ(LastOf(TVN_SELCHANGED)->action, (UINT)TVC_BYKEYBOARD);
  QTest::keyClick(PfClientWidget(tv), Qt::Key_Left);
  // The children are dropped by a posted message, so the count is back at 3 only after this.
  Pump();
  EXPECT_EQ(SendMessage(tv, TVM_GETCOUNT, 0, 0), 3);
  SendMessage(tv, TVM_GETITEM, 0, (LPARAM)&state);
  EXPECT_EQ(state.state & (TVIS_EXPANDED | TVIS_EXPANDEDONCE), 0u);
  // Track 3 reports no children: no button to press.
  ItemRect(tv, tracks[2], &r);
  TVHITTESTINFO hit3{{9, (r.top + r.bottom) / 2}, 0, nullptr};
  SendMessage(tv, TVM_HITTEST, 0, (LPARAM)&hit3);
  EXPECT_NE(hit3.flags, (UINT)TVHT_ONITEMBUTTON);
  // A value that is no handle of this tree must be refused.
  EXPECT_FALSE(SendMessage(tv, TVM_DELETEITEM, 0, (LPARAM)(HTREEITEM)0x1234));
  SendMessage(tv, TVM_DELETEITEM, 0, (LPARAM)TVI_ROOT);
  EXPECT_EQ(SendMessage(tv, TVM_GETCOUNT, 0, 0), 0);
  // With the items gone the caret must be empty too, not left on a deleted item.
  EXPECT_EQ(SendMessage(tv, TVM_GETNEXTITEM, TVGN_CARET, 0), 0);
  onNotify = nullptr;
  DestroyWindow(tv);
}

TEST_F(Views, TabsSwitchByClickScrollAndAdjustThePageRectangle) {
  HWND tabs = CreateWindowEx(0, WC_TABCONTROL, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 10, 10, 260, 160, parent,
                             (HMENU)(UINT_PTR)9, nullptr, nullptr);
  ASSERT_NE(tabs, nullptr);
  const char* names[] = {"&General", "&Staff", "&Notes", "&Lyrics", "&Chords", "&Display", "&Print"};
  for (int i = 0; i < 7; ++i) {
    // Image -1 stands for no image; the data runs from 100 to 106.
    TCITEM it{TCIF_TEXT | TCIF_PARAM, 0, 0, (LPTSTR)names[i], 0, -1, (LPARAM)(100 + i)};
    EXPECT_EQ(SendMessage(tabs, TCM_INSERTITEM, (WPARAM)i, (LPARAM)&it), i);
  }
  EXPECT_EQ(SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0), 7);
  // Nothing was selected explicitly: the first tab inserted becomes the current one.
  EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 0);
  // The page rectangle and back.
  RECT r{0, 0, 260, 160};
  // FALSE turns the control's rectangle into the page area inside it and TRUE does the reverse;
  // the round trip must give back exactly the same numbers.
  SendMessage(tabs, TCM_ADJUSTRECT, FALSE, (LPARAM)&r);
  EXPECT_GT(r.top, 10);
  EXPECT_LT(r.right, 260);
  SendMessage(tabs, TCM_ADJUSTRECT, TRUE, (LPARAM)&r);
  EXPECT_EQ(r, (RECT{0, 0, 260, 160}));
  // A click on the second tab: changing, changed, click.
  RECT tab;
  SendMessage(tabs, TCM_GETITEMRECT, 1, (LPARAM)&tab);
  notes.clear();
  Click(tabs, (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
  EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Codes(9), (std::vector<UINT>{NM_SETFOCUS, TCN_SELCHANGING, TCN_SELCHANGE, NM_CLICK}));
  // The owner may refuse the change (a page that does not validate).
  onNotify = [](NMHDR* h) -> LRESULT { return h->code == TCN_SELCHANGING ? 1 : 0; };
  SendMessage(tabs, TCM_GETITEMRECT, 2, (LPARAM)&tab);
  Click(tabs, (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
  // Tab 1 stays current because the answer 1 to TCN_SELCHANGING stopped the change.
  EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 1);
  onNotify = nullptr;
  // By message: no notes.
  notes.clear();
  // The result is the tab that was current before, 1, not the new one.
  EXPECT_EQ(SendMessage(tabs, TCM_SETCURSEL, 3, 0), 1);
  EXPECT_TRUE(Codes(9).empty());
  Shot(parent, "tab_control");
  // The row is wider than the control: the right arrow scrolls it by a tab.
  auto firstShown = [&] {
    // Tabs scrolled out of view have an empty rectangle, so the first that is not empty is the
    // leftmost one shown; -1 if there is none.
    for (int i = 0; i < 7; ++i) {
      SendMessage(tabs, TCM_GETITEMRECT, (WPARAM)i, (LPARAM)&tab);
      if (!IsRectEmpty(&tab)) return i;
    }
    return -1;
  };
  int before = firstShown();
  RECT cr;
  GetClientRect(tabs, &cr);
  // The two arrows sit at the right end of the row, the right one outermost and the left one a
  // scroll bar's width further in.
  Click(tabs, cr.right - 4, 8);
  EXPECT_EQ(firstShown(), before + 1);
  SendMessage(tabs, TCM_GETITEMRECT, (WPARAM)(before + 1), (LPARAM)&tab);
  // Scrolling goes by whole tabs, so the new first tab starts at the row's left margin of 2.
  EXPECT_EQ(tab.left, 2);
  Click(tabs, cr.right - GetSystemMetrics(SM_CXVSCROLL) - 4, 8);
  EXPECT_EQ(firstShown(), before);
  char buf[32];
  TCITEM get{TCIF_TEXT | TCIF_PARAM, 0, 0, buf, sizeof buf, 0, 0};
  SendMessage(tabs, TCM_GETITEM, 4, (LPARAM)&get);
  // The ampersand that marks the shortcut letter is part of the stored text and comes back with
  // it.
  EXPECT_STREQ(buf, "&Chords");
  EXPECT_EQ(get.lParam, 104);
  DestroyWindow(tabs);
}

TEST(RegisteredMessages, OneNumberPerNameWithoutRegardToCase) {
  UINT a = RegisterWindowMessage("PfTestMessage");
  // Registered messages start at 0xC000, above the ranges for system and private window messages,
  // so 0 is free to mean failure.
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage("pftestmessage"), a);
  EXPECT_NE(RegisterWindowMessage("PfOtherMessage"), a);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
  EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);
}

TEST_F(Views, DragListsMoveEntriesByDragging) {
  // A drag list talks to its parent through this registered message, whose number is known only at
  // run time; the handler therefore compares it instead of using a case label.
  UINT dragMsg = RegisterWindowMessage(DRAGLISTMSGSTRING);
  HWND lb = CreateWindowEx(0, WC_LISTBOX, "", WS_CHILD | WS_VISIBLE | WS_BORDER | LBS_NOTIFY, 40, 20, 150, 120, parent,
                           (HMENU)(UINT_PTR)12, nullptr, nullptr);
  ASSERT_TRUE(MakeDragList(lb));
  for (const char* s : {"Intro", "Verse", "Chorus", "Bridge"}) SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)s);
  // The parent does what a drag-list owner does: remembers the item, marks
  // the place while dragging and moves the item on the drop.
  std::vector<UINT> events;
  int from = -1;
  auto old = tw.handler;
  // The closure wraps the fixture's handler and passes other messages on to it. It refers to
  // locals of this test, so the old handler has to be back in place before they go out of scope.
  tw.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
    if (m != dragMsg) return old(h, m, w, l, r);
    auto* info = (DRAGLISTINFO*)l;
    events.push_back(info->uNotification);
    EXPECT_EQ(info->hWnd, lb);
    // Takes the cursor in screen coordinates and gives -1 when it is not over an item; FALSE turns
    // off scrolling at the edges.
    int at = LBItemFromPt(lb, info->ptCursor, FALSE);
    switch (info->uNotification) {
      case DL_BEGINDRAG:
        // The answer decides whether a drag starts at all: yes on an item, no on empty space.
        from = at;
        *r = at >= 0;
        return true;
      case DL_DRAGGING:
        DrawInsert(h, lb, at);
        *r = at >= 0 ? DL_MOVECURSOR : DL_STOPCURSOR;
        return true;
      case DL_DROPPED: {
        // Index -1 removes the insert mark, which must not stay behind after the drop.
        DrawInsert(h, lb, -1);
        if (at >= 0 && at != from) {
          char text[32];
          SendMessage(lb, LB_GETTEXT, (WPARAM)from, (LPARAM)text);
          // Deleting first shifts the later entries up by one. Moving Intro from 0 to 2 leaves
          // Verse, Chorus, Bridge, and inserting at 2 gives Verse, Chorus, Intro, Bridge.
          SendMessage(lb, LB_DELETESTRING, (WPARAM)from, 0);
          SendMessage(lb, LB_INSERTSTRING, (WPARAM)at, (LPARAM)text);
        }
        return true;
      }
      default: DrawInsert(h, lb, -1); return true;
    }
  };
  int h = (int)SendMessage(lb, LB_GETITEMHEIGHT, 0, 0);
  QWidget* w = PfClientWidget(lb);
  // Pressed in the middle of row 0, moved over row 1 to row 2 and released there, with pending
  // work processed after each step so that the moves arrive one by one.
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(20, h / 2));
  Pump();
  QTest::mouseMove(w, QPoint(20, h + h / 2));
  Pump();
  QTest::mouseMove(w, QPoint(20, 2 * h + h / 2));
  Pump();
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(20, 2 * h + h / 2));
  Pump();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), (UINT)DL_BEGINDRAG);
  EXPECT_EQ(events.back(), (UINT)DL_DROPPED);
  // At least one report for each of the two moves; further ones are allowed.
  EXPECT_GE(std::count(events.begin(), events.end(), (UINT)DL_DRAGGING), 2);
  std::vector<std::string> order;
  for (int i = 0; i < 4; ++i) {
    char text[32];
    SendMessage(lb, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
    order.push_back(text);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Verse", "Chorus", "Intro", "Bridge"}));
  // Escape cancels a drag.
  events.clear();
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(20, h / 2));
  Pump();
  // Sent straight to the list, so it does not depend on which window has the focus.
  SendMessage(lb, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(events.back(), (UINT)DL_CANCELDRAG);
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(20, h / 2));
  Pump();
  // The release after Escape must not count as a drop: cancelling stays the last event.
  EXPECT_EQ(events.back(), (UINT)DL_CANCELDRAG);
  tw.handler = old;
  DestroyWindow(lb);
}

TEST_F(Views, ToolTipAsksForTextAndShowsAfterTheDelay) {
  HWND button = CreateWindowEx(0, WC_BUTTON, "Play", WS_CHILD | WS_VISIBLE, 20, 20, 80, 24, parent, (HMENU)(UINT_PTR)40,
                               nullptr, nullptr);
  HWND tips = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, parent,
                             nullptr, nullptr, nullptr);
  ASSERT_NE(tips, nullptr);
  // TTF_IDISHWND makes the id a window handle, so the whole button is the tool and its handle
  // comes back as the id of the notification. LPSTR_TEXTCALLBACK means the text is requested from
  // the parent when needed.
  TOOLINFO ti{sizeof ti, TTF_IDISHWND, parent, (UINT_PTR)button, {}, nullptr, LPSTR_TEXTCALLBACK, 0};
  ASSERT_TRUE(SendMessage(tips, TTM_ADDTOOL, 0, (LPARAM)&ti));
  EXPECT_EQ(SendMessage(tips, TTM_GETTOOLCOUNT, 0, 0), 1);
  // A short delay in milliseconds keeps the test quick.
  SendMessage(tips, TTM_SETDELAYTIME, TTDT_INITIAL, 20);
  onNotify = [](NMHDR* h) -> LRESULT {
    if (h->code == TTN_NEEDTEXT) strcpy(((TOOLTIPTEXT*)h)->szText, "Start playback");
    return 0;
  };
  // The tool was added without TTF_SUBCLASS, so the tip does not watch the button itself and has
  // to be shown its mouse messages.
  MSG move{button, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10), 0, {0, 0}};
  SendMessage(tips, TTM_RELAYEVENT, 0, (LPARAM)&move);
  QDeadlineTimer deadline(5000);
  // The delay runs on a timer, so the event loop has to turn while waiting. The loop ends as soon
  // as the tip shows and gives up after 5 seconds.
  while (!IsWindowVisible(tips) && !deadline.hasExpired()) {
    QTest::qWait(10);
    Pump();
  }
  EXPECT_TRUE(IsWindowVisible(tips));
  bool asked = false;
  for (auto& n : notes) asked |= n.code == TTN_NEEDTEXT && n.id == (UINT_PTR)button;
  EXPECT_TRUE(asked);
  RECT tr;
  GetClientRect(tips, &tr);
  // The window was created with no size, so any width comes from fitting it to the text.
  EXPECT_GT(tr.right, 40);
  Shot(tips, "tool_tip");
  // A press hides it.
  MSG press{button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10), 0, {0, 0}};
  // Hiding happens within the call, without a delay, so visibility is checked directly afterwards.
  SendMessage(tips, TTM_RELAYEVENT, 0, (LPARAM)&press);
  EXPECT_FALSE(IsWindowVisible(tips));
  SendMessage(tips, TTM_DELTOOL, 0, (LPARAM)&ti);
  EXPECT_EQ(SendMessage(tips, TTM_GETTOOLCOUNT, 0, 0), 0);
  onNotify = nullptr;
  DestroyWindow(tips);
}

}  // namespace
