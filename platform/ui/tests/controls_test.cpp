// Controls and dialogs: a template with one control of each kind, laid out
// from its font, driven by synthesised input and by messages, read back;
// notification order; owner drawing through CDC; modal dialogs; the common
// dialogs answered through the seam.
#include <unistd.h>

#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/cdc.h"
#include "platform/dialogs.h"
#include "ui_support.h"

namespace {

// The ids run on from 100 without gaps. kPlay and kRecord must stay neighbours, because
// CheckRadioButton is called with them as the first and last id of a range and clears whatever
// lies between. kStatus has no entry in the template; the screenshot test creates that window
// itself.
enum : int {
  kName = 100,
  kEdit,
  kNotes,
  kLoop,
  kMixed,
  kMode,
  kPlay,
  kRecord,
  kList,
  kCombo,
  kOdCombo,
  kOdButton,
  kOdList,
  kScroll,
  kTrack,
  kProgress,
  kSpinEdit,
  kSpin,
  kStatus
};

// The order of the rows matters as much as their contents. It is the Tab order, it puts the
// "&Name:" static directly before the edit its mnemonic leads to, and it puts kSpinEdit directly
// before the up-down that picks its buddy with UDS_AUTOBUDDY. WS_GROUP on kPlay and again on kList
// bounds the radio group, so arrow keys stay between kPlay and kRecord.
const PfDialogItem kItems[] = {
    {"Static", "&Name:", kName, WS_VISIBLE | SS_LEFT, 0, 7, 7, 40, 8},
    {"Edit", "", kEdit, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 50, 5, 100, 12},
    {"Edit", "", kNotes, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN, 0, 50, 20, 100, 30},
    {"Button", "&Loop", kLoop, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 7, 55, 60, 10},
    {"Button", "Mi&xed", kMixed, WS_VISIBLE | WS_TABSTOP | BS_AUTO3STATE, 0, 70, 55, 60, 10},
    {"Button", "Mode", kMode, WS_VISIBLE | BS_GROUPBOX, 0, 7, 68, 143, 30},
    {"Button", "&Play", kPlay, WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 0, 14, 80, 40, 10},
    {"Button", "&Record", kRecord, WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 60, 80, 50, 10},
    {"ListBox", nullptr, kList, WS_VISIBLE | WS_GROUP | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_SORT | LBS_NOTIFY, 0,
     160, 5, 80, 50},
    {"ComboBox", nullptr, kCombo, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 160, 60, 80, 60},
    {"ComboBox", nullptr, kOdCombo, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 0,
     160, 78, 80, 60},
    {"Button", "", kOdButton, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 7, 105, 40, 14},
    {"ListBox", nullptr, kOdList, WS_VISIBLE | WS_BORDER | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY, 0, 50, 105,
     100, 30},
    {"ScrollBar", nullptr, kScroll, WS_VISIBLE | SBS_HORZ, 0, 160, 100, 80, 10},
    {"msctls_trackbar32", nullptr, kTrack, WS_VISIBLE | WS_TABSTOP, 0, 160, 112, 80, 14},
    {"msctls_progress32", nullptr, kProgress, WS_VISIBLE | PBS_SMOOTH, 0, 160, 128, 80, 8},
    {"Edit", "5", kSpinEdit, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 7, 140, 40, 12},
    {"msctls_updown32", nullptr, kSpin, WS_VISIBLE | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ARROWKEYS,
     0, 0, 0, 0, 0},
    {"Button", "OK", IDOK, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 130, 150, 50, 14},
    {"Button", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 190, 150, 50, 14},
};
// Neither combo sorts, so entries keep this order and tests can name them by index: in kCombo,
// Whole is 0, Half is 1 and Quarter is 2.
const PfDialogInit kInit[] = {
    {kCombo, "Whole"}, {kCombo, "Half"}, {kCombo, "Quarter"}, {kOdCombo, "Red"}, {kOdCombo, "Green"}};
// A page: a child template with its own controls, as a sheet or form holds.
const PfDialogItem kPageItems[] = {
    {"Static", "&Tempo:", 200, WS_VISIBLE, 0, 4, 4, 30, 8},
    {"Edit", "120", 201, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 36, 2, 40, 12},
    {"Edit", "4/4", 202, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 80, 2, 40, 12},
};
// A drop-down combo with an edit field, and an owner-drawn sorted list whose
// order comes from WM_COMPAREITEM.
const PfDialogItem kMoreItems[] = {
    {"ComboBox", nullptr, 300, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN, 0, 4, 4, 80, 60},
    {"ComboBox", nullptr, 301, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_SORT, 0, 4, 24, 80,
     60},
};
// The placement part of an open dialog: a track list and a time.
const PfDialogItem kPlaceItems[] = {
    {"Button", "Location", 11760, WS_VISIBLE | BS_GROUPBOX, 0, 4, 2, 200, 30},
    {"ComboBox", nullptr, 11761, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 40, 14, 40, 80},
    {"Edit", "", 11762, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 120, 14, 60, 12},
};
// FileHook selects index 1 here, the entry "2", and the tests later read that index back as
// trackAtOk.
const PfDialogInit kPlaceInit[] = {{11761, "1"}, {11761, "2"}, {11761, "3"}};
// One table serves the three groups of tests, which register it under different names and remove
// it under the same name. Template 11770 has no items on purpose: it is the empty child template
// of the file dialog test. The DS_CONTROL templates are meant to live inside another dialog, while
// 3001 and 3003 are popups with a caption.
const PfDialogTemplate kTemplates[] = {
    {11770, DS_CONTROL | WS_CHILD | DS_SETFONT, 0, 0, 0, 218, 99, nullptr, "Arial", 8, nullptr, 0, nullptr, 0},
    {11760, DS_CONTROL | WS_CHILD | DS_SETFONT, 0, 0, 0, 210, 36, nullptr, "Arial", 8, kPlaceItems,
     std::size(kPlaceItems), kPlaceInit, std::size(kPlaceInit)},
    {3002, DS_CONTROL | WS_CHILD | WS_VISIBLE | DS_SETFONT, 0, 2, 160, 124, 16, nullptr, "Arial", 8, kPageItems,
     std::size(kPageItems), nullptr, 0},
    {3003, WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 0, 100, 60, "More", "Arial", 8, kMoreItems, std::size(kMoreItems),
     nullptr, 0},
    {3001, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 10, 10, 250, 170, "Controls", "Arial", 8,
     kItems, std::size(kItems), kInit, std::size(kInit)},
};

// One notification, reduced to the control's id and its code. Equality lets a test compare a whole
// recorded sequence with an expected one, so order and repeats count too.
struct Note {
  int id;
  UINT code;
  bool operator==(const Note& o) const { return id == o.id && code == o.code; }
};
// GoogleTest uses this operator to print a failed comparison as ids and codes instead of raw
// bytes.
std::ostream& operator<<(std::ostream& os, const Note& n) { return os << "{" << n.id << ", " << n.code << "}"; }

// What the dialog procedure saw.
struct Seen {
  std::vector<Note> notes;  // WM_COMMAND and WM_NOTIFY, in order
  std::vector<UINT> drawn;  // ids drawn by WM_DRAWITEM
  // Filled together with drawn, so the same index in both vectors belongs to the same WM_DRAWITEM.
  // A test that clears one has to clear the other.
  std::vector<UINT> drawStates;
  // Lets Proc call EndDialog, which belongs to dialogs run by DialogBoxParam. The Controls fixture
  // creates its dialog modeless and leaves this false, so OK and Cancel there are just recorded.
  bool modal = false;
  // The outer dialog that is currently alive. Proc replaces the handle once the old one is no
  // longer a window, so one Seen can serve several dialogs run one after the other.
  HWND dlg = nullptr;
};
// The link between the plain callback Proc and the running test. It points at a fixture member or
// a local variable, so it has to be cleared before that object goes; while it is null, Proc still
// answers messages but records nothing.
Seen* g_seen = nullptr;
HBRUSH g_nameBrush = nullptr;  // what the dialog gives its "Name:" static

// Shared by templates 3001, 3002 and 3003. It records what arrives in g_seen and answers the
// messages in which an owner takes part: colours, item order, item height and owner drawing. FALSE
// leaves a message to the default handling.
INT_PTR CALLBACK Proc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
  Seen* s = g_seen;
  switch (message) {
    case WM_INITDIALOG:
      if (s && (!s->dlg || !IsWindow(s->dlg))) s->dlg = dlg;  // pages inside keep the outer dialog
      return TRUE;
    case WM_COMMAND:
      // The low word of wParam is the control's id and the high word the notification code.
      // BN_CLICKED is 0, so Enter and Escape, which arrive as IDOK and IDCANCEL, look like clicks
      // on those buttons.
      if (s) s->notes.push_back(Note{LOWORD(wParam), HIWORD(wParam)});
      if (s && s->modal && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == kOdButton))
        EndDialog(dlg, LOWORD(wParam));
      return TRUE;
    case WM_NOTIFY: {
      auto* h = (NMHDR*)lParam;
      if (s) s->notes.push_back(Note{(int)h->idFrom, h->code});
      // For UDN_DELTAPOS an answer of zero permits the step, so an up-down moves freely as long as
      // this procedure answers it.
      return FALSE;
    }
    case WM_CTLCOLORSTATIC:
      // The brush goes to one static, found by its handle in lParam. Other statics, and this one
      // while no brush is set, fall through to FALSE and keep their default background.
      if (g_nameBrush && (HWND)lParam == GetDlgItem(dlg, kName)) {
        SetTextColor((HDC)wParam, RGB(0, 0, 160));
        return (INT_PTR)g_nameBrush;
      }
      return FALSE;
    case WM_COMPAREITEM: {
      // Items of the owner-drawn sorted combo are numbers: larger first.
      auto* cis = (COMPAREITEMSTRUCT*)lParam;
      // A negative result puts the first item ahead. For 9 against 3 it is -1, so the larger
      // number comes first, and 3, 9, 1, 5 end up as 9, 5, 3, 1. Equal items give 0.
      LRESULT r = cis->itemData1 > cis->itemData2 ? -1 : cis->itemData1 < cis->itemData2 ? 1 : 0;
      // WM_COMPAREITEM is one of the messages for which Win32 takes the dialog procedure's own
      // return value as the answer; DWLP_MSGRESULT, where results of other messages go, gets the
      // same number.
      SetWindowLongPtr(dlg, DWLP_MSGRESULT, r);
      return (INT_PTR)r;
    }
    case WM_MEASUREITEM: {
      auto* mis = (MEASUREITEMSTRUCT*)lParam;
      // Sets the row height that the owner drawing test relies on: it reads 14 back through
      // LB_GETITEMHEIGHT and adds 14 to reach the second row.
      mis->itemHeight = 14;
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto* dis = (DRAWITEMSTRUCT*)lParam;
      if (s) {
        s->drawn.push_back(dis->CtlID);
        s->drawStates.push_back(dis->itemState);
      }
      // The suite's own drawing: through a CDC of the drawing layer.
      CDC* dc = CDC::FromHandle(dis->hDC);
      // Buttons have no items, so they are told apart by type first. For lists and combos an
      // itemID of -1 means that there is no item to draw, as when a combo has no selection, and
      // the branch below is skipped because there would be no text to fetch.
      if (dis->CtlType == ODT_BUTTON) {
        dc->FillSolidRect(&dis->rcItem, (dis->itemState & ODS_SELECTED) ? RGB(0, 0, 160) : RGB(200, 0, 0));
        dc->SetTextColor(RGB(255, 255, 255));
        dc->SetBkMode(TRANSPARENT);
        RECT r = dis->rcItem;
        dc->DrawText("Rec", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      } else if (dis->itemID != (UINT)-1) {
        // CB_GETLBTEXT and LB_GETTEXT are given no buffer size, so this array must be larger than
        // the longest item a test adds.
        char text[64] = "";
        HWND list = dis->hwndItem;
        char cls[32];
        GetClassName(list, cls, sizeof cls);
        // Lists and combos answer different messages for the text of an item, so the class name of
        // the sending control decides which one is sent.
        bool combo = std::string(cls) == "ComboBox";
        SendMessage(list, combo ? CB_GETLBTEXT : LB_GETTEXT, dis->itemID, (LPARAM)text);
        COLORREF swatch = std::string(text) == "Red" ? RGB(220, 0, 0) : RGB(0, 170, 0);
        dc->FillSolidRect(&dis->rcItem, (dis->itemState & ODS_SELECTED) ? RGB(255, 255, 160) : RGB(255, 255, 255));
        // In a row of 14 pixels the swatch covers x 2 to 11 and y 2 to 11, and the text starts at
        // x 16. The pixel checks of the owner drawing test depend on these offsets, as they sample
        // x 6, y 7 for the swatch and x 60, y 1 for the background.
        dc->FillSolidRect(dis->rcItem.left + 2, dis->rcItem.top + 2, 10, dis->rcItem.bottom - dis->rcItem.top - 4,
                          swatch);
        dc->SetTextColor(RGB(0, 0, 0));
        dc->SetBkMode(TRANSPARENT);
        dc->TextOut(dis->rcItem.left + 16, dis->rcItem.top + 1, text, (int)strlen(text));
      }
      return TRUE;
    }
  }
  return FALSE;
}

// Offers a message to IsDialogMessage, which takes Tab, arrows, Enter, Escape and Alt with a
// letter as dialog keys; a true result means that it was used up. The IsWindow test covers the
// time after a test has destroyed the dialog while seen.dlg still holds the handle.
BOOL DialogKeys(MSG* msg) {
  return g_seen && g_seen->dlg && IsWindow(g_seen->dlg) && IsDialogMessage(g_seen->dlg, msg);
}

// Gives each test a new, visible dialog 3001 with the startup notifications already dropped, plus
// helpers that play the user through Qt events and read the result through window messages. The
// helpers pump the event queue after input, so a test can check the outcome on the next line.
class Controls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureUi();
    // The table is registered once for the suite and has to be there before the first SetUp, which
    // looks template 3001 up by number. The name is the key for removing it again.
    RegisterDialogTable("controls_test", kTemplates, std::size(kTemplates));
  }
  static void TearDownTestSuite() { UnregisterDialogTable("controls_test"); }
  void SetUp() override {
    // This must come before the dialog is created, since WM_INITDIALOG arrives inside
    // CreateDialogParam and stores the handle in seen.dlg. Without it DialogKeys would have no
    // dialog to pass keys to.
    g_seen = &seen;
    PfSetPreTranslateHook(DialogKeys);
    dlg = CreateDialogParam(nullptr, MAKEINTRESOURCE(3001), nullptr, Proc, 0);
    ASSERT_NE(dlg, nullptr);
    ShowWindow(dlg, SW_SHOW);
    Pump();
    // Creation and first focus send notifications of their own, which would spoil the exact
    // sequences the tests compare. The drawing records are kept; a test interested in later
    // drawing clears them itself.
    seen.notes.clear();
  }
  void TearDown() override {
    // The dialog goes while g_seen still points at seen, so messages sent during destruction have
    // a live place to be recorded. The pointer is cleared before Pump, so that queued messages
    // handled there no longer write to it.
    if (IsWindow(dlg)) DestroyWindow(dlg);
    PfSetPreTranslateHook(nullptr);
    g_seen = nullptr;
    Pump();
  }
  HWND Item(int id) { return GetDlgItem(dlg, id); }
  // The notifications of some controls only.
  std::vector<Note> Of(std::initializer_list<int> ids) {
    // Order and repeats survive the filtering, so the result can be compared with a complete
    // expected sequence.
    std::vector<Note> out;
    for (const Note& n : seen.notes)
      if (std::find(ids.begin(), ids.end(), n.id) != ids.end()) out.push_back(n);
    return out;
  }
  // A click in a control's client area, as Qt input.
  void Click(int id, int x, int y, bool twice = false) {
    QWidget* w = PfClientWidget(Item(id));
    // A failed ASSERT returns from this helper, not from the test that called it; the test then
    // goes on without the click.
    ASSERT_NE(w, nullptr);
    if (twice)
      QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(x, y));
    else
      QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(x, y));
    Pump();
  }
  // For windows that are not items of the fixture's dialog, such as the dropped list of a combo,
  // or whose handle is already known.
  void ClickWindow(HWND hwnd, int x, int y) {
    QTest::mouseClick(PfClientWidget(hwnd), Qt::LeftButton, {}, QPoint(x, y));
    Pump();
  }
  void Keys(const char* text) {
    // The widget is looked up once, so the whole string goes to the control that has the focus at
    // the start. A test must set the focus first.
    QTest::keyClicks(PfClientWidget(GetFocus()), text);
    Pump();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
    // The focus is looked up again for each key, so after a Tab the next call reaches the newly
    // focused control.
    QTest::keyClick(PfClientWidget(GetFocus()), key, mods);
    Pump();
  }
  RECT InDialog(int id) {
    RECT r;
    GetWindowRect(Item(id), &r);
    // A null source means screen coordinates. The RECT is passed as two points, its top left and
    // bottom right corners, which moves it into the dialog's client area, the space in which the
    // template places its items.
    MapWindowPoints(nullptr, dlg, (POINT*)&r, 2);
    return r;
  }
  std::string Text(int id) {
    char buf[256];
    // GetDlgItemText cuts the text to the buffer, so at most 255 characters come back.
    GetDlgItemText(dlg, id, buf, sizeof buf);
    return buf;
  }
  Seen seen;
  HWND dlg = nullptr;
};

TEST_F(Controls, LayoutFollowsTheTemplateFontsDialogUnits) {
  // Arial 8 pt at 96 dpi is Liberation Sans at an 11-pixel em: its letters
  // A-Z, a-z are 334 pixels wide (6 on average) and its cell is 12 high, so a
  // dialog unit is 1.5 pixels both ways (MulDiv rounding halves away).
  RECT r{0, 0, 4, 8};
  // Four by eight dialog units are by definition one average character width by one character
  // height, so this rectangle yields the base units, 6 by 12.
  ASSERT_TRUE(MapDialogRect(dlg, &r));
  EXPECT_EQ(r, (RECT{0, 0, 6, 12}));
  RECT client;
  GetClientRect(dlg, &client);
  // The template's size is that of the client area: 250 by 170 units give 375 by 255 pixels, with
  // caption and frame outside it.
  EXPECT_EQ(client, (RECT{0, 0, 375, 255}));
  SIZE size;
  // The same size must come from the template alone, without a window to measure.
  ASSERT_TRUE(PfDialogTemplateSize(PfFindDialogTemplate(nullptr, MAKEINTRESOURCE(3001)), &size));
  EXPECT_EQ(size.cx, 375);
  EXPECT_EQ(size.cy, 255);
  struct Case {
    int id;
    RECT expected;
  } cases[] = {
      {kName, {11, 11, 71, 23}},      {kEdit, {75, 8, 225, 26}},         {kLoop, {11, 83, 101, 98}},
      {kList, {240, 8, 360, 83}},     {IDOK, {195, 225, 270, 246}},      {kScroll, {240, 150, 360, 165}},
      {kTrack, {240, 168, 360, 189}}, {kProgress, {240, 192, 360, 204}},
  };
  // As an example, kEdit is at 50, 5 with size 100 by 12. That makes left 75, top 7.5 rounded to
  // 8, width 150 and height 18, and so a right edge of 225 and a bottom of 26.
  for (const Case& c : cases) EXPECT_EQ(InDialog(c.id), c.expected) << "control " << c.id;
  // A combo's window is its closed box; the template height is the list's.
  RECT combo = InDialog(kCombo);
  EXPECT_EQ(combo.left, 240);
  EXPECT_EQ(combo.top, 90);
  EXPECT_LT(combo.bottom - combo.top, 30);
  RECT dropped;
  SendDlgItemMessage(dlg, kCombo, CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)&dropped);
  // The 60 units of height in the template turn up here: 60 times 1.5 is 90.
  EXPECT_EQ(dropped.bottom - dropped.top, 90);
  // The up-down sits inside its buddy's right edge.
  RECT spin = InDialog(kSpin), buddy = InDialog(kSpinEdit);
  // The edit was laid out from 11 to 71. The up-down takes its strip from that width, so the edit
  // ends where the up-down begins, and the outer edge stays at 71.
  EXPECT_EQ(spin.left, buddy.right);
  EXPECT_EQ(spin.right, 71);
  EXPECT_EQ(spin.top, buddy.top);

  char cls[32];
  for (auto [id, name] : {std::pair{kEdit, "Edit"}, {kList, "ListBox"}, {kCombo, "ComboBox"}, {kLoop, "Button"}}) {
    GetClassName(Item(id), cls, sizeof cls);
    EXPECT_STREQ(cls, name);
  }
  // Dialog navigation asks controls for this code to tell statics, push buttons, the default
  // button and radio buttons apart.
  EXPECT_EQ(SendDlgItemMessage(dlg, kName, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
  EXPECT_EQ(SendDlgItemMessage(dlg, IDOK, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  EXPECT_EQ(SendDlgItemMessage(dlg, kPlay, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_RADIOBUTTON);
  EXPECT_EQ(SendMessage(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
}

TEST_F(Controls, ButtonsAnswerClicksAndMessages) {
  Click(kLoop, 5, 7);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kLoop), BST_CHECKED);
  Click(kLoop, 5, 7);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kLoop), BST_UNCHECKED);
  // Three states cycle with clicks; a plain check box refuses the third.
  Click(kMixed, 5, 7);
  // The first click goes from unchecked to checked, the second to indeterminate.
  Click(kMixed, 5, 7);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kMixed), BST_INDETERMINATE);
  CheckDlgButton(dlg, kLoop, BST_INDETERMINATE);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kLoop), BST_CHECKED);
  // ...until the check box is switched to three states at run time.
  SendDlgItemMessage(dlg, kLoop, BM_SETSTYLE, BS_AUTO3STATE, TRUE);
  CheckDlgButton(dlg, kLoop, BST_INDETERMINATE);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kLoop), BST_INDETERMINATE);
  // Radio buttons: a click checks one and clears the others of its group.
  Click(kPlay, 5, 7);
  Click(kRecord, 5, 7);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kPlay), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kRecord), BST_CHECKED);
  // Sets one button and clears the rest of the id range. It works by message, so it adds no
  // BN_CLICKED to the list compared below.
  CheckRadioButton(dlg, kPlay, kRecord, kPlay);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kPlay), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kRecord), BST_UNCHECKED);
  // A press that leaves the button before the release is no click.
  QWidget* ok = PfClientWidget(Item(IDOK));
  QTest::mousePress(ok, Qt::LeftButton, {}, QPoint(5, 5));
  Pump();
  // While the mouse is held over the button its state has the pushed bit, but no notification has
  // been sent yet; that waits for the release.
  EXPECT_EQ(SendDlgItemMessage(dlg, IDOK, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
  // A negative x lies left of the button, so the release happens outside it.
  QTest::mouseMove(ok, QPoint(-40, 5));
  QTest::mouseRelease(ok, Qt::LeftButton, {}, QPoint(-40, 5));
  Pump();
  std::vector<Note> want{{kLoop, BN_CLICKED},  {kLoop, BN_CLICKED}, {kMixed, BN_CLICKED},
                         {kMixed, BN_CLICKED}, {kPlay, BN_CLICKED}, {kRecord, BN_CLICKED}};
  // IDOK is in the filter although it is not in the expected list, which is what proves that the
  // abandoned press sent nothing. The list also shows that CheckDlgButton and BM_SETSTYLE do not
  // notify.
  EXPECT_EQ(Of({kLoop, kMixed, kPlay, kRecord, IDOK}), want);
  // BM_CLICK clicks; the space bar does too.
  seen.notes.clear();
  SendDlgItemMessage(dlg, kLoop, BM_CLICK, 0, 0);
  SetFocus(Item(kMixed));
  Key(Qt::Key_Space);
  // The complete record is compared here, not a filtered one: moving the focus to kMixed must not
  // notify either, as these buttons lack BS_NOTIFY.
  EXPECT_EQ(seen.notes, (std::vector<Note>{{kLoop, BN_CLICKED}, {kMixed, BN_CLICKED}}));
}

// What a click changes is what is drawn: the radio button another of its
// group took the check from looks unchecked again, and an enabled unchecked
// check box is white inside, unlike a disabled one.
TEST_F(Controls, ClickedButtonsAreDrawnInTheirNewState) {
  // Grabs a control and keeps a strip 12 pixels wide at its left, where the check mark or dot is.
  // The label is cut away, so a focus rectangle around it cannot make two pictures differ. Pump
  // comes first to let a pending repaint finish.
  auto indicator = [&](int id) {
    Pump();
    QImage all = PfGrabWindow(Item(id));
    return all.copy(2, 2, 12, all.height() - 4);
  };
  // Both pictures are taken before a click, while neither radio button of the template is checked.
  const QImage playBefore = indicator(kPlay), recordBefore = indicator(kRecord);
  Click(kPlay, 5, 7);
  EXPECT_NE(indicator(kPlay), playBefore) << "the checked radio button looks checked";
  Click(kRecord, 5, 7);
  // The state is asserted first, so a mismatch in the next comparison points at the drawing and
  // not at the check logic.
  ASSERT_EQ(IsDlgButtonChecked(dlg, kPlay), BST_UNCHECKED);
  EXPECT_EQ(indicator(kPlay), playBefore) << "the radio button that lost the check still looks checked";
  EXPECT_NE(indicator(kRecord), recordBefore);
  PfSaveWindowPng(dlg, (QDir::currentPath() + "/controls_radios.png").toUtf8().constData());

  ASSERT_EQ(IsDlgButtonChecked(dlg, kLoop), BST_UNCHECKED);
  QImage box = PfGrabWindow(Item(kLoop));
  // The point at x 7 and half the height falls inside the square of the check box.
  const QColor inside = box.pixelColor(7, box.height() / 2);
  EXPECT_EQ(inside, QColor(Qt::white)) << "an enabled unchecked box is white inside";
  EnableWindow(Item(kLoop), FALSE);
  Pump();
  QImage greyed = PfGrabWindow(Item(kLoop));
  EXPECT_NE(greyed.pixelColor(7, greyed.height() / 2), inside);
  EnableWindow(Item(kLoop), TRUE);

  // A control enabled or disabled (as a check box does to the fields it
  // governs) is drawn so at once, without waiting for a click.
  const QImage editOn = PfGrabWindow(Item(kEdit));
  EnableWindow(Item(kEdit), FALSE);
  Pump();
  // Pictures are compared whole: disabling must change something, and enabling again must bring
  // back exactly the first picture.
  EXPECT_NE(PfGrabWindow(Item(kEdit)), editOn) << "the disabled edit still looks enabled";
  EnableWindow(Item(kEdit), TRUE);
  Pump();
  EXPECT_EQ(PfGrabWindow(Item(kEdit)), editOn);
}

// The labels of buttons keep the blanks between their words in the
// dialog's font: the glyphs stand where their advances put them (the
// unhinted advances with hinted glyphs ran "Show after" together).
TEST_F(Controls, ButtonLabelsKeepTheBlanksBetweenWords) {
  const HFONT font = (HFONT)SendMessage(dlg, WM_GETFONT, 0, 0);
  for (DWORD kind : {BS_AUTORADIOBUTTON, BS_AUTOCHECKBOX}) {
    SCOPED_TRACE(kind);
    HWND button = CreateWindowEx(0, "Button", "Show after root", WS_CHILD | WS_VISIBLE | kind, 10, 10, 160, 16, dlg,
                                 (HMENU)(INT_PTR)900, nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    // A window made by CreateWindowEx does not take over the dialog's font, so it is set by hand;
    // the spacing is to be measured in that font.
    SendMessage(button, WM_SETFONT, (WPARAM)font, TRUE);
    Pump();
    const QImage shot = PfGrabWindow(button);
    // Runs of blank columns between inked ones, right of the indicator.
    std::vector<int> gaps;
    // -1 means that no ink has been met yet, so blank columns before the first letter do not count
    // as a gap.
    int blank = -1;
    // The scan starts at 18 to pass the indicator. A column counts as ink when one of its pixels
    // is darker than grey 100, which leaves out faint edges of letters.
    for (int x = 18; x < shot.width(); ++x) {
      bool ink = false;
      for (int y = 0; y < shot.height() && !ink; ++y) ink = qGray(shot.pixel(x, y)) < 100;
      if (ink) {
        // A gap is stored when ink begins again, so the blank stretch after the last letter is not
        // stored.
        if (blank > 0) gaps.push_back(blank);
        blank = 0;
      } else if (blank >= 0) {
        ++blank;
      }
    }
    // Gaps inside words are narrower than 3 pixels, gaps between words are at least that. "Show
    // after root" has three words, hence two wide gaps.
    const int blanks = (int)std::count_if(gaps.begin(), gaps.end(), [](int g) { return g >= 3; });
    EXPECT_EQ(2, blanks) << "gaps " << ::testing::PrintToString(gaps);
    PfSaveWindowPng(button, (QDir::currentPath() + "/controls_label_blanks.png").toUtf8().constData());
    DestroyWindow(button);
  }
}

TEST_F(Controls, EditsTakeTypingAndReportChangesInOrder) {
  // The first control with a tab stop has the focus from the start.
  EXPECT_EQ(GetFocus(), Item(kEdit));
  // Moving the focus away and back produces the EN_KILLFOCUS and EN_SETFOCUS that open the
  // expected sequence.
  SetFocus(Item(kLoop));
  SetFocus(Item(kEdit));
  Pump();
  Keys("Ad");
  EXPECT_EQ(Text(kEdit), "Ad");
  // Focus notes, then for each character EN_UPDATE before EN_CHANGE.
  std::vector<Note> want{{kEdit, EN_KILLFOCUS}, {kEdit, EN_SETFOCUS}, {kEdit, EN_UPDATE},
                         {kEdit, EN_CHANGE},    {kEdit, EN_UPDATE},   {kEdit, EN_CHANGE}};
  EXPECT_EQ(Of({kEdit}), want);
  Keys("agio");
  EXPECT_EQ(Text(kEdit), "Adagio");
  EXPECT_EQ(SendDlgItemMessage(dlg, kEdit, EM_GETMODIFY, 0, 0), TRUE);
  Key(Qt::Key_Backspace);
  Key(Qt::Key_Home);
  Keys(">");
  // Backspace turns Adagio into Adagi, Home puts the caret in front, and the sign is inserted
  // there.
  EXPECT_EQ(Text(kEdit), ">Adagi");
  // Messages: selection, replacement, the limit.
  SendDlgItemMessage(dlg, kEdit, EM_SETSEL, 1, 3);
  DWORD s = 0, e = 0;
  SendDlgItemMessage(dlg, kEdit, EM_GETSEL, (WPARAM)&s, (LPARAM)&e);
  EXPECT_EQ(s, 1u);
  EXPECT_EQ(e, 3u);
  SendDlgItemMessage(dlg, kEdit, EM_REPLACESEL, TRUE, (LPARAM) "Lar");
  EXPECT_EQ(Text(kEdit), ">Laragi");
  SetDlgItemText(dlg, kEdit, "");
  // Setting the text from the program clears the modified flag that typing had set.
  EXPECT_EQ(SendDlgItemMessage(dlg, kEdit, EM_GETMODIFY, 0, 0), FALSE);
  SendDlgItemMessage(dlg, kEdit, EM_LIMITTEXT, 3, 0);
  seen.notes.clear();
  Keys("Presto");
  EXPECT_EQ(Text(kEdit), "Pre");
  // With a limit of 3 the letters "Pre" fit. The letters after them are refused with EN_MAXTEXT,
  // which therefore is the last note.
  EXPECT_EQ(seen.notes.back(), (Note{kEdit, EN_MAXTEXT}));
  // A number field refuses letters.
  SetFocus(Item(kSpinEdit));
  SetDlgItemText(dlg, kSpinEdit, "");
  Keys("1a2");
  EXPECT_EQ(Text(kSpinEdit), "12");
  BOOL ok = FALSE;
  EXPECT_EQ(GetDlgItemInt(dlg, kSpinEdit, &ok, FALSE), 12u);
  EXPECT_TRUE(ok);
  // Eleven nines do not fit in 32 bits, so the conversion has to report failure through ok.
  SetDlgItemText(dlg, kSpinEdit, "99999999999");
  GetDlgItemInt(dlg, kSpinEdit, &ok, FALSE);
  EXPECT_FALSE(ok);
  // Multi-line text: Enter makes a line; the text reads back with CR LF.
  SetFocus(Item(kNotes));
  Keys("one");
  // ES_WANTRETURN in the template keeps Enter in this edit. Without it the key would press the
  // default button.
  Key(Qt::Key_Return);
  Keys("two");
  EXPECT_EQ(Text(kNotes), "one\r\ntwo");
  EXPECT_EQ(SendDlgItemMessage(dlg, kNotes, EM_GETLINECOUNT, 0, 0), 2);
  SetDlgItemText(dlg, kNotes, "a\r\nb\r\nc");
  EXPECT_EQ(SendDlgItemMessage(dlg, kNotes, EM_GETLINECOUNT, 0, 0), 3);
  EXPECT_EQ(Text(kNotes), "a\r\nb\r\nc");
}

TEST_F(Controls, MultiLineEditsScrollWithTheirBarAndKeepAFormattingRectangle) {
  HWND edit = CreateWindowEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE, 10, 10, 200,
                             60, dlg, (HMENU)(UINT_PTR)400, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  SendMessage(edit, WM_SETFONT, SendMessage(dlg, WM_GETFONT, 0, 0), FALSE);
  std::string text;
  // Thirty lines are far more than fit in a height of 60 pixels, so the vertical bar has something
  // to scroll.
  for (int i = 1; i <= 30; ++i) text += "Line " + std::to_string(i) + "\r\n";
  SetWindowText(edit, text.c_str());
  Pump();
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, &si));
  // The range exceeds the page, which is what a scroll bar needs to have room to move.
  EXPECT_GT(si.nMax, (int)si.nPage);
  EXPECT_EQ(si.nPos, 0);
  // The message is the one a click in the bar would cause; the edit has to scroll itself and
  // update the bar's position.
  SendMessage(edit, WM_VSCROLL, SB_PAGEDOWN, 0);
  GetScrollInfo(edit, SB_VERT, &si);
  EXPECT_GT(si.nPos, 0);
  SendMessage(edit, WM_VSCROLL, SB_TOP, 0);
  GetScrollInfo(edit, SB_VERT, &si);
  EXPECT_EQ(si.nPos, 0);
  RECT fmt{4, 2, 150, 40};
  // The rectangle lies inside the client area, so it must be read back without being adjusted.
  SendMessage(edit, EM_SETRECT, 0, (LPARAM)&fmt);
  RECT got{};
  SendMessage(edit, EM_GETRECT, 0, (LPARAM)&got);
  EXPECT_EQ(got, fmt);
  DestroyWindow(edit);
}

INT_PTR CALLBACK KeepsFocus(HWND dlg, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    SetFocus(GetDlgItem(dlg, IDCANCEL));
    return FALSE;  // the focus stays where the procedure put it
  }
  return FALSE;
}

TEST_F(Controls, InitDialogAnsweringFalseKeepsTheFocusItSet) {
  // A second copy of template 3001 beside the fixture's. Answering TRUE would have put the focus
  // on kEdit, the first tab stop, so finding it on Cancel shows that FALSE was respected. The
  // handle is looked up in the new dialog, since Item would search the fixture's.
  HWND other = CreateDialogParam(nullptr, MAKEINTRESOURCE(3001), nullptr, KeepsFocus, 0);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(GetFocus(), GetDlgItem(other, IDCANCEL));
  DestroyWindow(other);
}

// A subclass sees WM_CHAR before the edit inserts it.
WNDPROC g_editProc = nullptr;
// Returning 0 swallows a digit. Other messages must be passed to the previous procedure, because
// that is what makes the window behave as an edit.
LRESULT CALLBACK NoDigits(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR && wParam >= '0' && wParam <= '9') return 0;
  return CallWindowProc(g_editProc, hwnd, message, wParam, lParam);
}

TEST_F(Controls, SubclassFiltersCharactersBeforeTheEdit) {
  // The return value is the procedure being replaced, kept for NoDigits to call. It is not put
  // back; the window is destroyed with its subclass in TearDown, and NoDigits still forwards the
  // last messages.
  g_editProc = (WNDPROC)SetWindowLongPtr(Item(kEdit), GWLP_WNDPROC, (LONG_PTR)NoDigits);
  SetFocus(Item(kEdit));
  Keys("a1b2");
  EXPECT_EQ(Text(kEdit), "ab");
  // Characters sent as messages take the same route as typed ones, so c is inserted and 3 is
  // dropped.
  SendMessage(Item(kEdit), WM_CHAR, 'c', 1);
  SendMessage(Item(kEdit), WM_CHAR, '3', 1);
  EXPECT_EQ(Text(kEdit), "abc");
}

// A drop-down list of more items than it can show: whole items only, a
// scroll bar beside them, and the last item reachable in full.
TEST_F(Controls, LongDropDownListsScrollAndShowWholeItems) {
  HWND combo = Item(kCombo);
  SendMessage(combo, CB_RESETCONTENT, 0, 0);
  for (int count : {15, 40, 128}) {
    SCOPED_TRACE(count);
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    // The temporary string lives until the end of the statement. That is long enough, as
    // SendMessage returns after the message has been handled.
    for (int i = 0; i < count; ++i) SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)("Item " + std::to_string(i)).c_str());
    SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
    Pump();
    // The open list is not an item of the dialog, but it holds the mouse capture while it is open,
    // and that gives its handle.
    HWND list = GetCapture();
    ASSERT_TRUE(list);
    RECT wr, cr;
    GetWindowRect(list, &wr);
    GetClientRect(list, &cr);
    const int ih = (int)SendMessage(combo, CB_GETITEMHEIGHT, 0, 0);
    ASSERT_GT(ih, 0);
    EXPECT_EQ(cr.bottom % ih, 0) << "a cut item at the bottom";
    // The 2 allows for the border and the 8 is a lower bound for the width of the bar. A client
    // area this much narrower than the window means that the bar has its own space.
    EXPECT_LT(cr.right, (wr.right - wr.left) - 2 - 8) << "no room for a scroll bar";
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
    // The bar counts items, not pixels: positions run from 0 to count - 1, and a page is the
    // number of whole rows. For 40 items nMax is 39.
    EXPECT_EQ(si.nMax, count - 1);
    EXPECT_EQ((int)si.nPage, cr.bottom / ih);
    if (count == 40) {
      QImage shot = PfGrabWindow(dlg);
      QPainter p(&shot);
      RECT dr;
      GetWindowRect(dlg, &dr);
      // The list is a window of its own and is missing from the dialog's picture, so it is painted
      // in at its offset from the dialog's corner.
      p.drawImage(wr.left - dr.left, wr.top - dr.top, PfGrabWindow(list));
      p.end();
      shot.save(QDir::currentPath() + "/controls_long_dropdown.png");
    }
    // The last item, scrolled to, shows whole.
    SendMessage(combo, CB_SETCURSEL, count - 1, 0);
    SendMessage(list, LB_SETTOPINDEX, count - 1, 0);
    // The requested top index is limited so that the last page stays full. With 8 visible rows and
    // 40 items, asking for 39 would give 32.
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), count - cr.bottom / ih);
    SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
    Pump();
  }
}

TEST_F(Controls, ListBoxesSortSelectAndNotify) {
  HWND list = Item(kList);
  for (const char* s : {"violin", "Cello", "flute", "bassoon"}) SendMessage(list, LB_ADDSTRING, 0, (LPARAM)s);
  char buf[32];
  std::vector<std::string> order;
  for (int i = 0; i < SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
    SendMessage(list, LB_GETTEXT, (WPARAM)i, (LPARAM)buf);
    order.push_back(buf);
  }
  // LBS_SORT ignores case, which puts Cello between bassoon and flute although its capital would
  // sort first by byte value.
  EXPECT_EQ(order, (std::vector<std::string>{"bassoon", "Cello", "flute", "violin"}));
  SendMessage(list, LB_SETITEMDATA, 2, 77);
  EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 2, 0), 77);
  // Adding items selects nothing.
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
  // A click selects (LBN_SELCHANGE); a double click reports LBN_DBLCLK.
  int h = (int)SendMessage(list, LB_GETITEMHEIGHT, 0, 0);
  // One and a half item heights down is the middle of the second row, index 1. The double click
  // below uses two and a half for index 2.
  Click(kList, 10, h + h / 2);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
  Click(kList, 10, 2 * h + h / 2, true);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
  // Keys move the selection.
  Key(Qt::Key_Down);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 3);
  // The first click brings the focus and a selection change, the double click another selection
  // change followed by LBN_DBLCLK, and the Down key the last change.
  std::vector<Note> want{{kList, LBN_SETFOCUS},
                         {kList, LBN_SELCHANGE},
                         {kList, LBN_SELCHANGE},
                         {kList, LBN_DBLCLK},
                         {kList, LBN_SELCHANGE}};
  EXPECT_EQ(Of({kList}), want);
  // Selection by message sends nothing.
  seen.notes.clear();
  SendMessage(list, LB_SETCURSEL, 0, 0);
  // Searching after -1 begins at the first item. LB_SELECTSTRING matches a beginning, so "FL"
  // finds flute at 2, while LB_FINDSTRINGEXACT needs the whole text; both ignore case.
  EXPECT_EQ(SendMessage(list, LB_SELECTSTRING, (WPARAM)-1, (LPARAM) "FL"), 2);
  EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM) "cello"), 1);
  EXPECT_TRUE(seen.notes.empty());
  // The result is the number of items left. The selection stays with flute, whose index drops from
  // 2 to 1 because the item before it is gone.
  EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 0, 0), 3);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessage(list, LB_GETTEXT, 9, (LPARAM)buf), LB_ERR);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(Controls, ComboBoxesDropChooseAndNotifyInOrder) {
  HWND combo = Item(kCombo);
  // The entries of the template.
  EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 3);
  // Matches the beginning of an entry and ignores case, so "qu" selects Quarter. As a message it
  // must not notify, which is checked two lines on.
  EXPECT_EQ(SendMessage(combo, CB_SELECTSTRING, (WPARAM)-1, (LPARAM) "qu"), 2);
  EXPECT_EQ(Text(kCombo), "Quarter");
  EXPECT_TRUE(seen.notes.empty());
  // Dropped by a click; an item chosen by a click in the list.
  Click(kCombo, 10, 5);
  EXPECT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  HWND list = nullptr;
  for (HWND h : {GetCapture()}) list = h;
  ASSERT_NE(list, nullptr);
  char cls[32];
  GetClassName(list, cls, sizeof cls);
  EXPECT_STREQ(cls, "ComboLBox");
  EXPECT_TRUE(IsWindowVisible(list));
  int h = (int)SendMessage(combo, CB_GETITEMHEIGHT, 0, 0);
  // Half an item height down is the middle of the first row, so the click chooses Whole, index 0.
  ClickWindow(list, 10, h / 2);
  EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0);
  std::vector<Note> want{{kCombo, CBN_SETFOCUS},
                         {kCombo, CBN_DROPDOWN},
                         {kCombo, CBN_SELCHANGE},
                         {kCombo, CBN_SELENDOK},
                         {kCombo, CBN_CLOSEUP}};
  EXPECT_EQ(Of({kCombo}), want);
  // The click went to the list's window, yet the focus has to stay with the combo; the key presses
  // below depend on that.
  EXPECT_EQ(GetFocus(), combo);
  // Arrow keys on the closed box change the selection.
  seen.notes.clear();
  // From Whole at index 0, Down moves to Half without opening the list.
  Key(Qt::Key_Down);
  EXPECT_EQ(Text(kCombo), "Half");
  EXPECT_EQ(seen.notes.front(), (Note{kCombo, CBN_SELCHANGE}));
  // Escape in the open list keeps the old choice.
  seen.notes.clear();
  // F4 opens the list and Down moves on to Quarter. Escape has to undo that move, with
  // CBN_SELENDCANCEL before the closing note.
  Key(Qt::Key_F4);
  Key(Qt::Key_Down);
  Key(Qt::Key_Escape);
  EXPECT_EQ(Text(kCombo), "Half");
  EXPECT_EQ(seen.notes.back(), (Note{kCombo, CBN_CLOSEUP}));
  EXPECT_NE(std::find(seen.notes.begin(), seen.notes.end(), Note{kCombo, CBN_SELENDCANCEL}), seen.notes.end());
  // Index 7 is beyond the three entries. The call fails and also clears the selection, so the old
  // choice is not kept.
  EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 7, 0), CB_ERR);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), -1);
}

TEST_F(Controls, OwnerDrawnButtonsAndItemsDrawThroughTheSuitesCode) {
  // This list does not sort, so Red is 0 and Green, selected below, is 1.
  SendDlgItemMessage(dlg, kOdList, LB_ADDSTRING, 0, (LPARAM) "Red");
  SendDlgItemMessage(dlg, kOdList, LB_ADDSTRING, 0, (LPARAM) "Green");
  SendDlgItemMessage(dlg, kOdList, LB_SETCURSEL, 1, 0);
  SendDlgItemMessage(dlg, kOdCombo, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(SendDlgItemMessage(dlg, kOdList, LB_GETITEMHEIGHT, 0, 0), 14);
  InvalidateRect(dlg, nullptr, TRUE);
  // RDW_UPDATENOW has the painting done before the call returns and RDW_ALLCHILDREN includes the
  // controls, so the owner-drawn ones send WM_DRAWITEM here.
  RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
  auto has = [&](UINT id) { return std::find(seen.drawn.begin(), seen.drawn.end(), id) != seen.drawn.end(); };
  EXPECT_TRUE(has(kOdButton));
  EXPECT_TRUE(has(kOdList));
  EXPECT_TRUE(has(kOdCombo));
  QImage shot = PfGrabWindow(dlg);
  ASSERT_FALSE(shot.isNull());
  RECT b = InDialog(kOdButton);
  RECT cr;
  GetClientRect(dlg, &cr);
  POINT origin{0, 0};
  ClientToScreen(dlg, &origin);
  RECT wr;
  GetWindowRect(dlg, &wr);
  // The picture covers the whole window with its caption, whereas InDialog gives client
  // coordinates. This offset leads from one to the other.
  int ox = origin.x - wr.left, oy = origin.y - wr.top;
  // Three pixels in from the corner is button face, clear of the centred "Rec".
  EXPECT_EQ(shot.pixelColor(ox + b.left + 3, oy + b.top + 3), QColor(200, 0, 0));
  // The list's second item is selected: its swatch is green on yellow.
  RECT l = InDialog(kOdList);
  // The 1 is the list's border, 14 the height of the first row, and 6 and 7 a point inside the
  // swatch.
  EXPECT_EQ(shot.pixelColor(ox + l.left + 1 + 6, oy + l.top + 1 + 14 + 7), QColor(0, 170, 0));
  EXPECT_EQ(shot.pixelColor(ox + l.left + 1 + 60, oy + l.top + 1 + 14 + 1), QColor(255, 255, 160));
  // Pressing the button redraws it selected, as a whole value of the state.
  seen.drawStates.clear();
  seen.drawn.clear();
  QTest::mousePress(PfClientWidget(Item(kOdButton)), Qt::LeftButton, {}, QPoint(4, 4));
  Pump();
  ASSERT_FALSE(seen.drawStates.empty());
  // Compared for equality, so an unexpected further bit in the state fails as well. The press also
  // gives the button the focus, hence both flags.
  EXPECT_EQ(seen.drawStates.back(), (UINT)(ODS_SELECTED | ODS_FOCUS));
  QTest::mouseRelease(PfClientWidget(Item(kOdButton)), Qt::LeftButton, {}, QPoint(4, 4));
  Pump();
  EXPECT_EQ(seen.drawStates.back(), (UINT)ODS_FOCUS);
  EXPECT_EQ(seen.notes.back(), (Note{kOdButton, BN_CLICKED}));
}

TEST_F(Controls, BarsSpinsAndProgressReport) {
  std::vector<Logged> log;
  // Scroll-bar control: SBM messages, a click in the right arrow.
  HWND bar = Item(kScroll);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 50, 0};
  // The message returns the position actually set. The highest one is max - page + 1, here 99 - 10
  // + 1 = 90, so 50 is accepted as it is and the 500 below comes back as 90.
  EXPECT_EQ(SendMessage(bar, SBM_SETSCROLLINFO, TRUE, (LPARAM)&si), 50);
  si.nPos = 500;
  // With SIF_POS alone the range and page set before stay in force, and they decide the limit.
  si.fMask = SIF_POS;
  EXPECT_EQ(SendMessage(bar, SBM_SETSCROLLINFO, TRUE, (LPARAM)&si), 90);
  RECT br;
  GetClientRect(bar, &br);
  Click(kScroll, br.right - 3, br.bottom / 2);
  Click(kTrack, 2, 2);  // the page to the left of the thumb
  // Track bar: range, position, keys.
  HWND track = Item(kTrack);
  SendMessage(track, TBM_SETRANGE, TRUE, MAKELONG(0, 100));
  SendMessage(track, TBM_SETTICFREQ, 10, 0);
  SendMessage(track, TBM_SETPOS, TRUE, 40);
  SetFocus(track);
  Key(Qt::Key_Right);
  // An arrow key moves the thumb by one line, which is 1: from 40 to 41.
  EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), 41);
  SendMessage(track, TBM_SETPOS, TRUE, 500);
  EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), 100);
  // Progress: range, steps that wrap.
  HWND progress = Item(kProgress);
  SendMessage(progress, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendMessage(progress, PBM_SETSTEP, 30, 0);
  SendMessage(progress, PBM_SETPOS, 80, 0);
  // PBM_STEPIT returns the position before the step. 80 plus 30 is 110, which runs past 100 and
  // wraps to 10.
  EXPECT_EQ(SendMessage(progress, PBM_STEPIT, 0, 0), 80);
  EXPECT_EQ(SendMessage(progress, PBM_GETPOS, 0, 0), 10);
  SendMessage(progress, PBM_SETPOS, 60, 0);
  // Up-down with its buddy: 16-bit positions read back unsigned, the
  // parent may refuse a step.
  HWND spin = Item(kSpin);
  EXPECT_EQ((HWND)SendMessage(spin, UDM_GETBUDDY, 0, 0), Item(kSpinEdit));
  // The upper limit is in the low word and the lower limit in the high word, so this is the range
  // 0 to 10.
  SendMessage(spin, UDM_SETRANGE, 0, MAKELPARAM(10, 0));
  SendMessage(spin, UDM_SETPOS, 0, MAKELPARAM(5, 0));
  EXPECT_EQ(Text(kSpinEdit), "5");
  RECT sr;
  GetClientRect(spin, &sr);
  seen.notes.clear();
  // Two pixels from the top is the upper arrow, two from the bottom the lower one. One click up
  // and two down lead from 5 over 6 and 5 to 4.
  Click(kSpin, 2, 2);
  EXPECT_EQ(Text(kSpinEdit), "6");
  // The parent is asked before the position changes, so this note precedes those the edit sends
  // for its new text.
  EXPECT_EQ(seen.notes.front(), (Note{kSpin, UDN_DELTAPOS}));
  Click(kSpin, 2, sr.bottom - 2);
  Click(kSpin, 2, sr.bottom - 2);
  EXPECT_EQ(SendMessage(spin, UDM_GETPOS, 0, 0), 4);
  SendMessage(spin, UDM_SETRANGE, 0, MAKELPARAM(-1, -5));
  SendMessage(spin, UDM_SETPOS, 0, MAKELPARAM(-2, 0));
  // The range is now -5 to -1. The position comes back in the low word with nothing in the high
  // word, so -2 reads as 0xFFFE and the caller has to extend the sign.
  EXPECT_EQ(SendMessage(spin, UDM_GETPOS, 0, 0), 0xFFFE);
  (void)log;
}

TEST_F(Controls, KeyboardMovesThroughTheDialog) {
  SetFocus(Item(kEdit));
  Pump();
  Key(Qt::Key_Tab);
  EXPECT_EQ(GetFocus(), Item(kNotes));  // a multi-line edit wants Tab itself...
  // With lParam FALSE, wParam is a direction and 0 means forward, so this leaves the edit without
  // pressing Tab in it.
  SendMessage(dlg, WM_NEXTDLGCTL, 0, FALSE);
  EXPECT_EQ(GetFocus(), Item(kLoop));
  Key(Qt::Key_Tab);
  EXPECT_EQ(GetFocus(), Item(kMixed));
  Key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(GetFocus(), Item(kLoop));
  // Into the radio group: the checked button takes the focus; arrows move
  // within the group and check.
  CheckRadioButton(dlg, kPlay, kRecord, kRecord);
  // The first Tab goes from kLoop to kMixed, the second into the group. kRecord has no WS_TABSTOP
  // in the template, yet it is reached because it is the checked button.
  Key(Qt::Key_Tab);
  Key(Qt::Key_Tab);
  EXPECT_EQ(GetFocus(), Item(kRecord));
  Key(Qt::Key_Up);
  EXPECT_EQ(GetFocus(), Item(kPlay));
  EXPECT_EQ(IsDlgButtonChecked(dlg, kPlay), BST_CHECKED);
  // Alt+letter: the mnemonic of a static goes to the control after it.
  Key(Qt::Key_N, Qt::AltModifier);
  EXPECT_EQ(GetFocus(), Item(kEdit));
  // For a check box the mnemonic also clicks it, and kLoop was unchecked until now.
  Key(Qt::Key_L, Qt::AltModifier);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kLoop), BST_CHECKED);
  // Enter: the default button; Escape: IDCANCEL.
  seen.notes.clear();
  SetFocus(Item(kEdit));
  Key(Qt::Key_Return);
  Key(Qt::Key_Escape);
  // The dialog stays open after both, since seen.modal is false and Proc just records the
  // commands.
  EXPECT_EQ(Of({IDOK, IDCANCEL}), (std::vector<Note>{{IDOK, BN_CLICKED}, {IDCANCEL, BN_CLICKED}}));
  // A push button with the focus is the default for Enter, and shows it.
  SetFocus(nullptr);
  // With lParam TRUE, wParam is the control to go to. Moving the focus through the dialog in this
  // way also moves the default button's look and role, which the next two checks confirm.
  SendMessage(dlg, WM_NEXTDLGCTL, (WPARAM)Item(IDCANCEL), TRUE);
  EXPECT_EQ(SendDlgItemMessage(dlg, IDCANCEL, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, DLGC_DEFPUSHBUTTON);
  EXPECT_EQ(SendDlgItemMessage(dlg, IDOK, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, 0);
  seen.notes.clear();
  Key(Qt::Key_Return);
  EXPECT_EQ(seen.notes, (std::vector<Note>{{IDCANCEL, BN_CLICKED}}));
}

TEST_F(Controls, ScreenshotOfTheDialog) {
  SetDlgItemText(dlg, kEdit, "Nocturne in E flat");
  SetDlgItemText(dlg, kNotes, "Opus 9\r\nNumber 2");
  CheckDlgButton(dlg, kLoop, BST_CHECKED);
  CheckDlgButton(dlg, kMixed, BST_INDETERMINATE);
  CheckRadioButton(dlg, kPlay, kRecord, kPlay);
  for (const char* s : {"Strings", "Brass", "Woodwind", "Percussion", "Keys", "Voices"})
    SendDlgItemMessage(dlg, kList, LB_ADDSTRING, 0, (LPARAM)s);
  SendDlgItemMessage(dlg, kList, LB_SETCURSEL, 2, 0);
  SendDlgItemMessage(dlg, kCombo, CB_SETCURSEL, 1, 0);
  SendDlgItemMessage(dlg, kOdCombo, CB_SETCURSEL, 1, 0);
  SendDlgItemMessage(dlg, kOdList, LB_ADDSTRING, 0, (LPARAM) "Red");
  SendDlgItemMessage(dlg, kOdList, LB_ADDSTRING, 0, (LPARAM) "Green");
  SendDlgItemMessage(dlg, kOdList, LB_SETCURSEL, 0, 0);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 20, 30, 0};
  SendDlgItemMessage(dlg, kScroll, SBM_SETSCROLLINFO, TRUE, (LPARAM)&si);
  SendDlgItemMessage(dlg, kTrack, TBM_SETRANGE, TRUE, MAKELONG(0, 100));
  SendDlgItemMessage(dlg, kTrack, TBM_SETTICFREQ, 10, 0);
  SendDlgItemMessage(dlg, kTrack, TBM_SETPOS, TRUE, 70);
  SendDlgItemMessage(dlg, kProgress, PBM_SETPOS, 45, 0);
  // The size is given as zero because a status bar places itself along the bottom of its parent.
  HWND status = CreateWindowEx(0, STATUSCLASSNAME, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, dlg,
                               (HMENU)(UINT_PTR)kStatus, nullptr, nullptr);
  ASSERT_NE(status, nullptr);
  // Right edges of the parts in client pixels; -1 lets the last part run to the end of the bar.
  int parts[] = {120, 220, -1};
  SendMessage(status, SB_SETPARTS, 3, (LPARAM)parts);
  SendMessage(status, SB_SETTEXT, 0, (LPARAM) "Ready");
  SendMessage(status, SB_SETTEXT, 1, (LPARAM) "Bar 12");
  RECT part;
  SendMessage(status, SB_GETRECT, 1, (LPARAM)&part);
  // A part begins 2 pixels after the edge of the one before it, 120 + 2.
  EXPECT_EQ(part.left, 122);
  EXPECT_EQ(part.right, 220);
  char buf[32];
  // The low word is the length of the text without its terminator, 6 for "Bar 12".
  EXPECT_EQ(LOWORD(SendMessage(status, SB_GETTEXT, 1, (LPARAM)buf)), 6);
  EXPECT_STREQ(buf, "Bar 12");
  SetFocus(Item(kEdit));
  Pump();
  std::string path = Shot(dlg, "controls_dialog");
  // The picture is loaded from the saved file, so the check covers the saving as well.
  QImage img(QString::fromStdString(path));
  ASSERT_FALSE(img.isNull());
  // The dialog face is the button face colour.
  RECT wr;
  GetWindowRect(dlg, &wr);
  POINT origin{0, 0};
  ClientToScreen(dlg, &origin);
  // The point at 2, 40 of the client area lies left of the controls, the leftmost of which starts
  // at 11, so the bare dialog face is seen there.
  EXPECT_EQ(img.pixelColor(origin.x - wr.left + 2, origin.y - wr.top + 40),
            QColor(GetRValue(GetSysColor(COLOR_BTNFACE)), GetGValue(GetSysColor(COLOR_BTNFACE)),
                   GetBValue(GetSysColor(COLOR_BTNFACE))));
}

TEST_F(Controls, ParentsPaintControlBackgroundsWithTheirBrush) {
  g_nameBrush = CreateSolidBrush(RGB(255, 255, 0));
  InvalidateRect(Item(kName), nullptr, TRUE);
  QImage img = PfGrabWindow(Item(kName));
  ASSERT_FALSE(img.isNull());
  // The lower right corner is beyond the end of the text and shows the brush.
  EXPECT_EQ(img.pixelColor(img.width() - 2, img.height() - 2), QColor(255, 255, 0));
  bool blue = false;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) blue |= img.pixelColor(x, y) == QColor(0, 0, 160);
  // The text colour set by Proc has to turn up undiluted in at least one pixel; the smoothed edges
  // of the letters do not match it.
  EXPECT_TRUE(blue);
  DeleteObject(g_nameBrush);
  // The pointer is reset before the next repaint, because Proc would otherwise hand out a deleted
  // brush. The static is then painted once more with its default background.
  g_nameBrush = nullptr;
  InvalidateRect(Item(kName), nullptr, TRUE);
  Pump();
}

TEST_F(Controls, TabGoesIntoChildDialogsThatHoldControls) {
  // The page uses the same Proc, but seen.dlg keeps the outer dialog, so DialogKeys goes on
  // handling keys for the dialog as a whole.
  HWND page = CreateDialogParam(nullptr, MAKEINTRESOURCE(3002), dlg, Proc, 0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(GetParent(page), dlg);
  // This style lets the search for the next tab stop go down into the page instead of treating it
  // as a single control.
  EXPECT_TRUE(GetWindowLongPtr(page, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  RECT r;
  GetWindowRect(page, &r);
  MapWindowPoints(nullptr, dlg, (POINT*)&r, 2);
  // Template 3002 is at 2, 160 with size 124 by 16 units, which gives 3, 240 and 186 by 24 pixels.
  EXPECT_EQ(r, (RECT{3, 240, 189, 264}));
  HWND tempo = GetDlgItem(page, 201), metre = GetDlgItem(page, 202);
  // The page was created last and so follows Cancel. From its second edit the order wraps round to
  // kEdit, and going backwards from kEdit leads into the page again.
  EXPECT_EQ(GetNextDlgTabItem(dlg, Item(IDCANCEL), FALSE), tempo);
  EXPECT_EQ(GetNextDlgTabItem(dlg, tempo, FALSE), metre);
  EXPECT_EQ(GetNextDlgTabItem(dlg, metre, FALSE), Item(kEdit));
  EXPECT_EQ(GetNextDlgTabItem(dlg, Item(kEdit), TRUE), metre);
  SetFocus(Item(IDCANCEL));
  Key(Qt::Key_Tab);
  EXPECT_EQ(GetFocus(), tempo);
  // The page's mnemonic reaches its own edit.
  SetFocus(Item(kLoop));
  Key(Qt::Key_T, Qt::AltModifier);
  EXPECT_EQ(GetFocus(), tempo);
  DestroyWindow(page);
}

TEST_F(Controls, DropDownCombosEditAndOwnerDrawnOnesSortByCompareItem) {
  HWND more = CreateDialogParam(nullptr, MAKEINTRESOURCE(3003), nullptr, Proc, 0);
  ASSERT_NE(more, nullptr);
  HWND combo = GetDlgItem(more, 300);
  // The edit field of a CBS_DROPDOWN combo is a child window with the fixed id 1001, checked
  // below.
  HWND edit = GetWindow(combo, GW_CHILD);
  ASSERT_NE(edit, nullptr);
  char cls[16];
  GetClassName(edit, cls, sizeof cls);
  EXPECT_STREQ(cls, "Edit");
  EXPECT_EQ(GetDlgCtrlID(edit), 1001);
  for (const char* s : {"Adagio", "Allegro", "Andante"}) SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)s);
  SendMessage(combo, CB_SETCURSEL, 1, 0);
  char buf[32];
  GetWindowText(combo, buf, sizeof buf);
  EXPECT_STREQ(buf, "Allegro");
  seen.notes.clear();
  SetFocus(edit);
  SetWindowText(edit, "");
  QTest::keyClicks(PfClientWidget(edit), "Lento");
  Pump();
  GetWindowText(combo, buf, sizeof buf);
  EXPECT_STREQ(buf, "Lento");
  std::vector<Note> edits;
  // Just the last pair is compared, so it does not matter what clearing the text above may have
  // reported.
  for (auto& n : seen.notes)
    if (n.id == 300 && (n.code == CBN_EDITUPDATE || n.code == CBN_EDITCHANGE)) edits.push_back(n);
  ASSERT_GE(edits.size(), 2u);
  EXPECT_EQ(edits[edits.size() - 2], (Note{300, CBN_EDITUPDATE}));
  EXPECT_EQ(edits.back(), (Note{300, CBN_EDITCHANGE}));
  // Owner-drawn items without strings are ordered by the owner.
  HWND od = GetDlgItem(more, 301);
  // Without CBS_HASSTRINGS the value passed is the item itself and no string. Its place is found
  // through WM_COMPAREITEM, which Proc answers with larger numbers first.
  for (LPARAM v : {3, 9, 1, 5}) SendMessage(od, CB_ADDSTRING, 0, v);
  std::vector<LRESULT> order;
  for (int i = 0; i < 4; ++i) order.push_back(SendMessage(od, CB_GETITEMDATA, (WPARAM)i, 0));
  EXPECT_EQ(order, (std::vector<LRESULT>{9, 5, 3, 1}));
  DestroyWindow(more);
}

TEST_F(Controls, ScrollBarCallsReachScrollBarControls) {
  HWND bar = Item(kScroll);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 200, 50, 20, 0};
  EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &si, TRUE), 20);
  // Returns the previous position, 20, while the new one is limited: 200 - 50 + 1 = 151.
  EXPECT_EQ(SetScrollPos(bar, SB_CTL, 500, TRUE), 20);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 151);
  SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &got));
  EXPECT_EQ(got.nMax, 200);
  EXPECT_EQ(got.nPage, 50u);
  int lo = -1, hi = -1;
  ASSERT_TRUE(GetScrollRange(bar, SB_CTL, &lo, &hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 200);
}

TEST_F(Controls, UpDownStepsTheOwnerRefusesDoNotHappen) {
  HWND spin = Item(kSpin);
  SendMessage(spin, UDM_SETRANGE, 0, MAKELPARAM(10, 0));
  SendMessage(spin, UDM_SETPOS, 0, MAKELPARAM(5, 0));
  // Replaces the dialog's window procedure, which stands in front of Proc. The 1 refuses the step,
  // and DefDlgProc passes other messages on to Proc. The plus sign turns the lambda, which
  // captures nothing, into a plain function pointer that can be cast.
  WNDPROC old = (WNDPROC)SetWindowLongPtr(
      dlg, GWLP_WNDPROC, (LONG_PTR) + [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_NOTIFY && ((NMHDR*)l)->code == UDN_DELTAPOS) return 1;
        return DefDlgProc(h, m, w, l);
      });
  RECT sr;
  GetClientRect(spin, &sr);
  Click(kSpin, 2, 2);
  EXPECT_EQ(Text(kSpinEdit), "5");
  // With the old procedure back, Proc answers UDN_DELTAPOS with FALSE again and the same click
  // succeeds.
  SetWindowLongPtr(dlg, GWLP_WNDPROC, (LONG_PTR)old);
  Click(kSpin, 2, 2);
  EXPECT_EQ(Text(kSpinEdit), "6");
  // With UDS_WRAP the top of the range goes round to the bottom.
  SetWindowLongPtr(spin, GWL_STYLE, GetWindowLongPtr(spin, GWL_STYLE) | UDS_WRAP);
  SendMessage(spin, UDM_SETPOS, 0, MAKELPARAM(10, 0));
  // The position is at the upper limit of 10, so one more step up arrives at 0.
  Click(kSpin, 2, 2);
  EXPECT_EQ(Text(kSpinEdit), "0");
}

// ---------------------------------------------------------------------------
// Modal dialogs.

TEST(ModalDialogs, EndWithTheIdOfTheButton) {
  EnsureUi();
  RegisterDialogTable("modal_test", kTemplates, std::size(kTemplates));
  Seen seen;
  // Makes Proc end the dialog for OK, Cancel and the owner-drawn button; otherwise DialogBoxParam
  // would not return.
  seen.modal = true;
  g_seen = &seen;
  HWND owner = CreateWindowEx(0, "Static", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
  // One way for the user to end the dialog, and the result that DialogBoxParam has to return for
  // it.
  struct Case {
    std::function<void()> act;
    INT_PTR expected;
  };
  std::vector<Case> cases = {
      // A click on the owner-drawn button ends it with that button's id.
      {[&] { QTest::mouseClick(PfClientWidget(GetDlgItem(seen.dlg, kOdButton)), Qt::LeftButton, {}, QPoint(3, 3)); },
       kOdButton},
      // Enter presses the default button.
      {[&] { QTest::keyClick(PfClientWidget(GetFocus()), Qt::Key_Return); }, IDOK},
      // Escape is IDCANCEL.
      {[&] { QTest::keyClick(PfClientWidget(GetFocus()), Qt::Key_Escape); }, IDCANCEL},
      // Closing the window is Cancel.
      {[&] { PostMessage(seen.dlg, WM_CLOSE, 0, 0); }, IDCANCEL},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    bool ownerDisabled = false;
    // DialogBoxParam returns after the dialog has ended, so the action is queued beforehand and
    // runs inside the modal loop. The owner's state is sampled there too, since it is enabled
    // again by the time the call returns.
    QTimer::singleShot(50, [&] {
      ownerDisabled = !IsWindowEnabled(owner);
      cases[i].act();
    });
    INT_PTR r = DialogBoxParam(nullptr, MAKEINTRESOURCE(3001), owner, Proc, 0);
    EXPECT_EQ(r, cases[i].expected) << "case " << i;
    EXPECT_TRUE(ownerDisabled) << "case " << i;
    EXPECT_TRUE(IsWindowEnabled(owner));
    // The dialog is gone, which also lets Proc take the next round's handle into seen.dlg.
    EXPECT_FALSE(IsWindow(seen.dlg));
  }
  // No template has the number 999. The failure is reported as -1, which cannot be taken for a
  // button's id.
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(999), owner, Proc, 0), -1);
  DestroyWindow(owner);
  g_seen = nullptr;
  UnregisterDialogTable("modal_test");
  Pump();
}

// ---------------------------------------------------------------------------
// Common dialogs through the seam.

struct Answer {
  // Which common dialog was asked for last: "open", "save", "font" or "print" in the tests that
  // check it.
  std::string kind;
  // Plays the user. It edits the dialog's record, whose type the test must know from the call it
  // makes, and returns TRUE for OK or FALSE for Cancel.
  std::function<BOOL(void*)> fill;
};
Answer* g_answer = nullptr;
// Stands in for the real dialogs while it is installed. With no answer set it cancels; otherwise
// it notes the kind and lets fill decide.
BOOL AnswerHook(const char* kind, void* record) {
  if (!g_answer) return FALSE;
  g_answer->kind = kind;
  return g_answer->fill(record);
}

// Installs the hook for each test and provides two small files to choose from. Tests that want the
// real Qt dialogs remove the hook themselves at their start.
class CommonDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureUi();
    PfSetCommonDialogHook(AnswerHook);
    g_answer = &answer;
    // Its own folder: the suite runs at several scales side by side.
    dir = QDir::tempPath().toStdString() + "/pf_commdlg_test_" + std::to_string(getpid());
    QDir().mkpath(QString::fromStdString(dir));
    for (const char* n : {"a.mid", "b.mid"}) {
      // Empty files are enough, as the dialogs check that a file exists and do not read it.
      FILE* f = fopen((dir + "/" + n).c_str(), "wb");
      if (f) fclose(f);
    }
  }
  void TearDown() override {
    PfSetCommonDialogHook(nullptr);
    g_answer = nullptr;
    QDir(QString::fromStdString(dir)).removeRecursively();
  }
  Answer answer;
  std::string dir;
};

// Copies by length because a multiple selection has null characters inside. The caller supplies
// the closing nulls, and lpstrFile needs room for the whole of bytes.
void Put(void* record, const std::string& bytes, DWORD filterIndex) {
  auto* ofn = (OPENFILENAME*)record;
  memcpy(ofn->lpstrFile, bytes.data(), bytes.size());
  ofn->nFilterIndex = filterIndex;
}

TEST_F(CommonDialogs, OpenAndSaveAnswerThroughTheSeam) {
  char file[512] = "";
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  // Names and patterns alternate, each ended by a null. The literal's own terminator supplies the
  // second null that closes the list. The filter index counts from 1.
  ofn.lpstrFilter = "Songs\0*.mid;*.qzt\0All files\0*.*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
  std::string a = dir + "/a.mid";
  answer.fill = [&](void* r) {
    Put(r, a + std::string(2, '\0'), 2);
    return TRUE;
  };
  ASSERT_TRUE(GetOpenFileName(&ofn));
  EXPECT_EQ(answer.kind, "open");
  EXPECT_EQ(std::string(file), a);
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  // Both offsets count from the start of the buffer: one to the name after the last slash, the
  // other to the extension after the dot.
  EXPECT_STREQ(file + ofn.nFileOffset, "a.mid");
  EXPECT_STREQ(file + ofn.nFileExtension, "mid");
  // A file that must exist and does not: no answer.
  answer.fill = [&](void* r) {
    Put(r, dir + "/missing.mid" + std::string(2, '\0'), 1);
    return TRUE;
  };
  // The answer was TRUE, yet the call fails: OFN_FILEMUSTEXIST is checked after the user's choice,
  // whichever way it was made.
  EXPECT_FALSE(GetOpenFileName(&ofn));
  // Several files: the folder, then each name, then an empty string.
  ofn.Flags |= OFN_ALLOWMULTISELECT;
  answer.fill = [&](void* r) {
    Put(r, dir + std::string(1, '\0') + "a.mid" + std::string(1, '\0') + "b.mid" + std::string(2, '\0'), 1);
    return TRUE;
  };
  ASSERT_TRUE(GetOpenFileName(&ofn));
  std::vector<std::string> parts;
  // Steps over each string and its null until an empty string, which is the second of the two
  // closing nulls.
  for (const char* p = file; *p; p += strlen(p) + 1) parts.push_back(p);
  EXPECT_EQ(parts, (std::vector<std::string>{dir, "a.mid", "b.mid"}));
  // A buffer too small: failure with the reason, nothing half written.
  char small[8] = "";
  ofn.lpstrFile = small;
  ofn.nMaxFile = sizeof small;
  // The answer is still the selection of two files, whose folder name alone is longer than 8
  // bytes.
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), (DWORD)FNERR_BUFFERTOOSMALL);
  // Cancel.
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  answer.fill = [](void*) { return FALSE; };
  EXPECT_FALSE(GetOpenFileName(&ofn));
  // Zero tells Cancel apart from a failure, and it shows that the error of the call before has
  // been cleared.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  // Save: the default extension is added to a bare name.
  OPENFILENAME sfn = ofn;
  sfn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  sfn.lpstrDefExt = "qzt";
  answer.fill = [&](void* r) {
    Put(r, dir + "/song" + std::string(2, '\0'), 1);
    return TRUE;
  };
  ASSERT_TRUE(GetSaveFileName(&sfn));
  EXPECT_EQ(answer.kind, "save");
  EXPECT_EQ(std::string(file), dir + "/song.qzt");
}

// A file dialog's hook: what the suite's dialogs do with theirs.
struct HookLog {
  std::vector<UINT> events;  // WM_INITDIALOG and CDN_ codes
  // Compared with the address of the caller's structure, to prove that the hook is given that one
  // and not a copy.
  const OPENFILENAME* initParam = nullptr;
  // The dialog made from the child template. Its parent is the file dialog that answers the CDM_
  // messages.
  HWND child = nullptr;
  std::string pathAtOk, specAfterType;
  // -1 until CDN_FILEOK arrives, so a hook that was not called cannot pass for a selection.
  int trackAtOk = -1;
  // Makes FileHook veto the user's OK.
  bool refuse = false;
};
HookLog* g_hookLog = nullptr;

// Plays the program's part in a customised file dialog: it sets up the child's controls, renames
// the OK button, adapts the file name to the type, and reads path and track when the user accepts.
// What it saw goes to g_hookLog; without a log it does nothing.
UINT_PTR CALLBACK FileHook(HWND hdlg, UINT message, WPARAM, LPARAM lParam) {
  HookLog* log = g_hookLog;
  if (!log) return FALSE;
  if (message == WM_INITDIALOG) {
    log->events.push_back(WM_INITDIALOG);
    log->initParam = (const OPENFILENAME*)lParam;
    log->child = hdlg;
    SendDlgItemMessage(hdlg, 11761, CB_SETCURSEL, 1, 0);
    return TRUE;
  }
  if (message != WM_NOTIFY) return FALSE;
  auto* n = (OFNOTIFY*)lParam;
  log->events.push_back(n->hdr.code);
  HWND dialog = GetParent(hdlg);
  char buf[512];
  switch (n->hdr.code) {
    case CDN_INITDONE: SendMessage(dialog, CDM_SETCONTROLTEXT, IDOK, (LPARAM) "Place"); break;
    case CDN_TYPECHANGE: {
      // The name field follows the type: "%s.%s".
      const char* ext = n->lpOFN->nFilterIndex == 2 ? "wav" : "mid";
      snprintf(buf, sizeof buf, "take.%s", ext);
      SendMessage(dialog, CDM_SETCONTROLTEXT, edt1, (LPARAM)buf);
      // Reads the name back from the dialog instead of trusting the text just sent, so
      // specAfterType shows what the field really holds.
      SendMessage(dialog, CDM_GETSPEC, sizeof buf, (LPARAM)buf);
      log->specAfterType = buf;
      break;
    }
    case CDN_FILEOK:
      SendMessage(dialog, CDM_GETFILEPATH, sizeof buf, (LPARAM)buf);
      log->pathAtOk = buf;
      log->trackAtOk = (int)SendDlgItemMessage(hdlg, 11761, CB_GETCURSEL, 0, 0);
      // For this notification the verdict is in DWLP_MSGRESULT, where nonzero keeps the dialog
      // from accepting. The TRUE returned below says that a result has been stored there, not that
      // the file is refused.
      SetWindowLongPtr(hdlg, DWLP_MSGRESULT, log->refuse ? 1 : 0);
      return TRUE;
  }
  return FALSE;
}

TEST_F(CommonDialogs, ChildTemplatesAndHooksSeeTheDialogRun) {
  RegisterDialogTable("commdlg_test", kTemplates, std::size(kTemplates));
  HookLog log;
  g_hookLog = &log;
  char file[512] = "";
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = "Songs\0*.mid\0Waves\0*.wav\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.Flags = OFN_EXPLORER | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_HIDEREADONLY;
  ofn.lpTemplateName = MAKEINTRESOURCE(11760);
  ofn.lpfnHook = FileHook;
  std::string a = dir + "/a.mid";
  answer.fill = [&](void* r) {
    // The template's controls are there while the user chooses.
    EXPECT_NE(GetDlgItem(log.child, 11762), nullptr);
    EXPECT_EQ(SendDlgItemMessage(log.child, 11761, CB_GETCOUNT, 0, 0), 3);
    // Filter 2 differs from the 1 set above, so the hook gets a CDN_TYPECHANGE and proposes
    // "take.wav". The chosen path still wins in the end.
    Put(r, a + std::string(2, '\0'), 2);
    return TRUE;
  };
  ASSERT_TRUE(GetOpenFileName(&ofn));
  EXPECT_EQ(log.initParam, &ofn);
  EXPECT_EQ(log.events, (std::vector<UINT>{WM_INITDIALOG, CDN_INITDONE, CDN_TYPECHANGE, CDN_FILEOK}));
  EXPECT_EQ(log.specAfterType, "take.wav");
  EXPECT_EQ(log.pathAtOk, a);
  EXPECT_EQ(log.trackAtOk, 1);
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  EXPECT_EQ(std::string(file), a);
  EXPECT_FALSE(IsWindow(log.child));
  // A refusal at CDN_FILEOK keeps the names from the caller.
  log = HookLog{};
  log.refuse = true;
  // Removes the earlier result. An untouched buffer can then be told from one that was written in
  // spite of the refusal.
  file[0] = 0;
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_EQ(file[0], 0);
  // A template that is not there fails the dialog with the reason.
  ofn.lpTemplateName = MAKEINTRESOURCE(999);
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), (DWORD)CDERR_NOTEMPLATE);
  g_hookLog = nullptr;
  UnregisterDialogTable("commdlg_test");
}

TEST_F(CommonDialogs, QtsFileDialogHoldsTheChildTemplate) {
  // Without the seam: Qt's dialog above, the template's controls below; the
  // test plays the user on Qt's dialog.
  PfSetCommonDialogHook(nullptr);
  RegisterDialogTable("commdlg_test", kTemplates, std::size(kTemplates));
  HookLog log;
  g_hookLog = &log;
  char file[512] = "";
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = "Songs\0*.mid\0All\0*.*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = dir.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_FILEMUSTEXIST;
  ofn.lpTemplateName = MAKEINTRESOURCE(11760);
  ofn.lpfnHook = FileHook;
  std::string okLabel;
  std::string shot;
  // GetOpenFileName blocks, so the user's part is queued first and runs in the dialog's event
  // loop.
  QTimer::singleShot(100, [&] {
    // allWidgets is searched because Qt's dialog sits inside a host window here and would not be
    // found among the top-level widgets.
    for (QWidget* w : QApplication::allWidgets())
      if (auto* fd = qobject_cast<QFileDialog*>(w)) {
        okLabel = fd->labelText(QFileDialog::Accept).toStdString();
        shot = Shot(GetParent(log.child), "file_dialog_with_template");
        fd->selectFile(QString::fromStdString(dir + "/b.mid"));
        // accept is not public in QFileDialog, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(fd, "accept");
        return;
      }
  });
  ASSERT_TRUE(GetOpenFileName(&ofn));
  // The label was set by FileHook at CDN_INITDONE and has thus reached Qt's own button.
  EXPECT_EQ(okLabel, "Place");
  EXPECT_EQ(std::string(file), dir + "/b.mid");
  EXPECT_EQ(log.pathAtOk, dir + "/b.mid");
  EXPECT_EQ(log.trackAtOk, 1);
  EXPECT_FALSE(shot.empty());
  g_hookLog = nullptr;
  UnregisterDialogTable("commdlg_test");
}

// Filter names that show their patterns already are not shown with them
// twice, and a child template without controls adds no empty band.
TEST_F(CommonDialogs, FilterNamesAreNotDoubledAndAnEmptyTemplateAddsNoBand) {
  PfSetCommonDialogHook(nullptr);
  RegisterDialogTable("commdlg_test", kTemplates, std::size(kTemplates));
  char file[512] = "";
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = "Corvale Music Files (*.qzm)\0*.qzm\0Midi Files (*.mid; *.rmi)\0*.mid;*.rmi\0Songs\0*.mid\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = dir.c_str();
  // A template without a hook is allowed too: OFN_ENABLEHOOK is missing and lpfnHook stays null.
  ofn.Flags = OFN_EXPLORER | OFN_ENABLETEMPLATE | OFN_FILEMUSTEXIST;
  ofn.lpTemplateName = MAKEINTRESOURCE(11770);
  QStringList filters;
  int dialogHeight = 0, hostHeight = 0;
  QTimer::singleShot(100, [&] {
    for (QWidget* w : QApplication::allWidgets())
      if (auto* fd = qobject_cast<QFileDialog*>(w)) {
        filters = fd->nameFilters();
        dialogHeight = fd->height();
        hostHeight = fd->parentWidget() ? fd->parentWidget()->height() : 0;
        fd->window()->grab().save(QDir::currentPath() + "/file_dialog_filters.png");
        QMetaObject::invokeMethod(fd, "reject");
        return;
      }
  });
  EXPECT_FALSE(GetOpenFileName(&ofn));
  // Qt separates patterns by blanks, so the semicolon becomes one. Songs shows no pattern of its
  // own and gets it added; the other two are not given a second one.
  EXPECT_EQ(filters, (QStringList{"Corvale Music Files (*.qzm)", "Midi Files (*.mid *.rmi)", "Songs (*.mid)"}));
  EXPECT_GT(dialogHeight, 0);
  // The host is exactly as high as Qt's dialog, so the empty template takes no space. If there
  // were no host, its height would be 0 and the check would fail.
  EXPECT_EQ(hostHeight, dialogHeight) << "an empty band below the file dialog";
  UnregisterDialogTable("commdlg_test");
}

TEST_F(CommonDialogs, ThePrintDialogAsksForTheRangeAndCopies) {
  PfSetCommonDialogHook(nullptr);
  PRINTDLG pd{};
  pd.lStructSize = sizeof pd;
  pd.nMinPage = 1;
  pd.nMaxPage = 8;
  pd.nCopies = 1;
  QTimer::singleShot(50, [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<QDialog*>(w);
      if (!d || d->windowTitle() != "Print" || !d->isVisible()) continue;
      auto radios = d->findChildren<QRadioButton*>();
      auto spins = d->findChildren<QSpinBox*>();
      ASSERT_EQ(radios.size(), 2);
      ASSERT_EQ(spins.size(), 3);
      radios[1]->setChecked(true);
      // The spin boxes are, in order, first page, last page and copies; the second radio button
      // chooses the page range.
      spins[0]->setValue(3);
      spins[1]->setValue(12);  // beyond the document: kept at its last page
      spins[2]->setValue(2);
      d->accept();
    }
  });
  ASSERT_TRUE(PrintDlg(&pd));
  EXPECT_TRUE(pd.Flags & PD_PAGENUMS);
  EXPECT_EQ(pd.nFromPage, 3);
  EXPECT_EQ(pd.nToPage, 8);
  EXPECT_EQ(pd.nCopies, 2);
  QTimer::singleShot(50, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->windowTitle() == "Print" && d->isVisible()) d->reject();
  });
  EXPECT_FALSE(PrintDlg(&pd));
  // The two handles in the record are the caller's to free, after a cancelled call as well.
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
}

// Print setup offers the printer's papers and the orientations, starting
// from the DEVMODE's; OK writes the choice back, Cancel leaves it.
TEST_F(CommonDialogs, PrintSetupOffersThePrintersPapersAndOrientations) {
  PfSetCommonDialogHook(nullptr);
  PRINTDLG pd{};
  pd.lStructSize = sizeof pd;
  // Fills in the default printer's settings without showing a dialog. The setup dialog below needs
  // this DEVMODE to start from.
  pd.Flags = PD_RETURNDEFAULT;
  ASSERT_TRUE(PrintDlg(&pd));
  struct Seen {
    QStringList papers;
    QString chosen;
    // Starts as true so that the later check for portrait fails if the timer's code did not run.
    bool landscape = true;
  };
  auto answer = [](Seen* seen, const char* paper, bool landscape, bool ok) {
    // The timer fires after this lambda has returned, so its variables are captured by value. The
    // Seen behind the pointer has to live until PrintDlg is done.
    QTimer::singleShot(50, [=] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        if (!d || d->windowTitle() != "Print Setup" || !d->isVisible()) continue;
        EXPECT_TRUE(d->findChildren<QSpinBox*>().isEmpty()) << "no range or copies";
        auto* combo = d->findChild<QComboBox*>();
        ASSERT_NE(combo, nullptr);
        for (int i = 0; i < combo->count(); ++i) seen->papers << combo->itemText(i);
        seen->chosen = combo->currentText();
        auto radios = d->findChildren<QRadioButton*>();
        ASSERT_EQ(radios.size(), 2);
        seen->landscape = radios[1]->isChecked();
        combo->setCurrentIndex(combo->findText(paper));
        radios[landscape ? 1 : 0]->click();
        d->grab().save(QDir::currentPath() + "/print_setup_dialog.png");
        if (ok)
          d->accept();
        else
          d->reject();
      }
    });
  };
  // Copies paper and orientation out while the memory is locked, since the pointer must not be
  // used after GlobalUnlock.
  auto mode = [&] {
    auto* dm = (DEVMODE*)GlobalLock(pd.hDevMode);
    const std::pair<int, int> out(dm->dmPaperSize, dm->dmOrientation);
    GlobalUnlock(pd.hDevMode);
    return out;
  };
  pd.Flags = PD_PRINTSETUP;
  Seen first;
  answer(&first, "Letter", true, true);
  ASSERT_TRUE(PrintDlg(&pd));
  EXPECT_TRUE(first.papers.contains("A4"));
  EXPECT_TRUE(first.papers.contains("Letter"));
  EXPECT_EQ(first.chosen, "A4") << "the DEVMODE's paper first";
  EXPECT_FALSE(first.landscape);
  EXPECT_EQ(mode(), std::make_pair((int)DMPAPER_LETTER, (int)DMORIENT_LANDSCAPE));
  Seen second;
  answer(&second, "A4", false, false);
  EXPECT_FALSE(PrintDlg(&pd));
  // The second dialog opens with what the first wrote back. It then picks A4 and portrait but
  // cancels, so the DEVMODE must still hold Letter and landscape.
  EXPECT_EQ(second.chosen, "Letter");
  EXPECT_TRUE(second.landscape);
  EXPECT_EQ(mode(), std::make_pair((int)DMPAPER_LETTER, (int)DMORIENT_LANDSCAPE)) << "Cancel changes nothing";
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
}

TEST_F(CommonDialogs, FontColourAndPrintAnswerThroughTheSeam) {
  LOGFONT lf{};
  lf.lfHeight = -13;
  strcpy(lf.lfFaceName, "Arial");
  CHOOSEFONT cf{};
  cf.lStructSize = sizeof cf;
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
  answer.fill = [](void* r) {
    auto* c = (CHOOSEFONT*)r;
    EXPECT_EQ(c->lpLogFont->lfHeight, -13);  // the font given comes in
    c->lpLogFont->lfHeight = -16;
    c->lpLogFont->lfWeight = FW_BOLD;
    strcpy(c->lpLogFont->lfFaceName, "Times New Roman");
    c->rgbColors = RGB(0, 0, 128);
    // Tenths of a point: 120 is 12 points, which at 96 dpi is the em of 16 pixels set above.
    c->iPointSize = 120;
    return TRUE;
  };
  ASSERT_TRUE(ChooseFont(&cf));
  EXPECT_EQ(answer.kind, "font");
  EXPECT_EQ(lf.lfHeight, -16);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_STREQ(lf.lfFaceName, "Times New Roman");
  EXPECT_EQ(cf.rgbColors, RGB(0, 0, 128));
  EXPECT_EQ(cf.iPointSize, 120);

  // ChooseColor expects room for 16 custom colours.
  COLORREF custom[16] = {};
  CHOOSECOLOR cc{};
  cc.lStructSize = sizeof cc;
  cc.rgbResult = RGB(10, 20, 30);
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT;
  answer.fill = [](void* r) {
    auto* c = (CHOOSECOLOR*)r;
    EXPECT_EQ(c->rgbResult, RGB(10, 20, 30));
    c->rgbResult = RGB(200, 100, 50);
    return TRUE;
  };
  ASSERT_TRUE(ChooseColor(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(200, 100, 50));
  answer.fill = [](void*) { return FALSE; };
  EXPECT_FALSE(ChooseColor(&cc));
  // The colour of the previous call is still there, so Cancel has written nothing.
  EXPECT_EQ(cc.rgbResult, RGB(200, 100, 50));

  // Print: defaults without asking, then a page range chosen.
  PRINTDLG pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDEFAULT;
  ASSERT_TRUE(PrintDlg(&pd));
  ASSERT_NE(pd.hDevMode, nullptr);
  ASSERT_NE(pd.hDevNames, nullptr);
  auto* dm = (DEVMODE*)GlobalLock(pd.hDevMode);
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_A4);
  GlobalUnlock(pd.hDevMode);
  auto* dn = (DEVNAMES*)GlobalLock(pd.hDevNames);
  // DEVNAMES keeps offsets from its own start and not pointers, so the string is found by adding
  // the offset to the structure's address.
  EXPECT_STREQ((const char*)dn + dn->wDeviceOffset, "PDF");
  GlobalUnlock(pd.hDevNames);
  pd.Flags = 0;
  pd.nMinPage = 1;
  pd.nMaxPage = 5;
  answer.fill = [](void* r) {
    auto* p = (PRINTDLG*)r;
    p->Flags |= PD_PAGENUMS;
    p->nFromPage = 2;
    p->nToPage = 3;
    p->nCopies = 2;
    return TRUE;
  };
  ASSERT_TRUE(PrintDlg(&pd));
  EXPECT_EQ(answer.kind, "print");
  EXPECT_TRUE(pd.Flags & PD_PAGENUMS);
  EXPECT_EQ(pd.nFromPage, 2);
  EXPECT_EQ(pd.nToPage, 3);
  EXPECT_EQ(pd.nCopies, 2);
  // A range outside the document's pages is refused.
  answer.fill = [](void* r) {
    auto* p = (PRINTDLG*)r;
    p->Flags |= PD_PAGENUMS;
    p->nFromPage = 4;
    p->nToPage = 9;
    return TRUE;
  };
  // Pages 4 to 9 were asked for, but the document ends at 5, so the call fails although the answer
  // was TRUE.
  EXPECT_FALSE(PrintDlg(&pd));
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
}

}  // namespace

TEST_F(Controls, UpDownArrowKeysStepFromTheBuddyAndTextIsReadOnlyForBuddyInts) {
  // The template's up-down takes Up and Down in its buddy edit.
  HWND spin = Item(kSpin);
  SendMessage(spin, UDM_SETRANGE, 0, MAKELPARAM(10, 0));
  SendMessage(spin, UDM_SETPOS, 0, MAKELPARAM(5, 0));
  SetFocus(Item(kSpinEdit));
  Pump();
  seen.notes.clear();
  // The key goes to the edit, which has the focus, and UDS_ARROWKEYS makes the up-down step from
  // there: 5 becomes 6. Two presses of Down then lead to 4.
  Key(Qt::Key_Up);
  EXPECT_EQ(Text(kSpinEdit), "6");
  EXPECT_EQ(seen.notes.front(), (Note{kSpin, UDN_DELTAPOS}));
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  EXPECT_EQ(SendMessage(spin, UDM_GETPOS, 0, 0), 4);
  // Other keys still reach the edit.
  Key(Qt::Key_End);
  Keys("1");
  // The caret is at the end of "4", so typing 1 appends to it.
  EXPECT_EQ(Text(kSpinEdit), "41");

  // Without UDS_SETBUDDYINT the buddy's text is the buddy's own business: the
  // position stays what the control was given, and without UDS_ARROWKEYS
  // the arrows are left to the edit.
  HWND edit = CreateWindowEx(0, "Edit", "12:34", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 200, 80, 20, dlg,
                             (HMENU)(UINT_PTR)901, nullptr, nullptr);
  HWND plain = CreateWindowEx(0, UPDOWN_CLASS, nullptr, WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT, 0, 0, 0, 0, dlg,
                              (HMENU)(UINT_PTR)902, nullptr, nullptr);
  // This control lacks UDS_AUTOBUDDY, so the buddy has to be named.
  SendMessage(plain, UDM_SETBUDDY, (WPARAM)edit, 0);
  SendMessage(plain, UDM_SETRANGE, 0, MAKELPARAM(100, 0));
  SendMessage(plain, UDM_SETPOS, 0, MAKELPARAM(50, 0));
  EXPECT_EQ(SendMessage(plain, UDM_GETPOS, 0, 0), 50);
  RECT pr;
  GetClientRect(plain, &pr);
  ClickWindow(plain, 2, 2);
  EXPECT_EQ(SendMessage(plain, UDM_GETPOS, 0, 0), 51);
  // The position went to 51 while the time in the buddy is left alone, because UDS_SETBUDDYINT is
  // not set.
  EXPECT_EQ(Text(901), "12:34");
  SetFocus(edit);
  Pump();
  Key(Qt::Key_Up);
  EXPECT_EQ(SendMessage(plain, UDM_GETPOS, 0, 0), 51);
  // The buddy outlives its up-down and keeps working.
  DestroyWindow(spin);
  SetFocus(Item(kSpinEdit));
  Pump();
  // With the up-down gone the arrow is an ordinary key of the edit. End puts the caret back behind
  // "41", and the 2 makes it "412".
  Key(Qt::Key_Up);
  Key(Qt::Key_End);
  Keys("2");
  EXPECT_EQ(Text(kSpinEdit), "412");
  DestroyWindow(plain);
  DestroyWindow(edit);
}

TEST_F(Controls, EditsFindTheCharacterUnderAPoint) {
  HWND edit = Item(kEdit);
  SetWindowText(edit, "123:45:678");
  auto at = [&](int x, int y) { return (int)SendMessage(edit, EM_CHARFROMPOS, 0, MAKELPARAM(x, y)); };
  EXPECT_EQ(LOWORD(at(0, 4)), 0);
  // A point far beyond the text gives the position after the last of the 10 characters.
  EXPECT_EQ(LOWORD(at(2000, 4)), 10);
  int last = 0;
  for (int x = 0; x < 200; x += 3) {
    int i = LOWORD(at(x, 4));
    // Going right, the index may stay the same but must not fall back, whatever the widths of the
    // glyphs.
    EXPECT_GE(i, last);
    last = i;
  }
  EXPECT_GT(last, 5);
  // In a multi-line edit the high word is the line; line breaks count as two characters.
  HWND notes = Item(kNotes);
  SetWindowText(notes, "ab\r\ncd");
  int r = (int)SendMessage(notes, EM_CHARFROMPOS, 0, MAKELPARAM(2000, 2000));
  EXPECT_EQ(HIWORD(r), 1);
  // In "ab\r\ncd" the letters c and d are characters 4 and 5, so the end of the text is 6, counted
  // from the start of the text and not of the line.
  EXPECT_EQ(LOWORD(r), 6);
}
