// The program's menus and dialog templates as tables, and its icons drawn in
// code. Menu texts with '&' mark their mnemonic; dialog units throughout.
#include <cstring>

#include "platform/gdi.h"
#include "sonmira/controls.h"
#include "sonmira/sonmira.h"

namespace {

// Keeps the editor's menus and dialogs as constant arrays and hands them to the platform layer
// under one module name. RegisterEditorResources publishes the tables, and
// UnregisterEditorResources withdraws them by that same name and frees the icons. EditorIcon
// serves the window icons: the first request for a number paints the icon through MakeIcon and
// stores the handle in g_icons, and later requests share that handle. Start-up has to register the
// tables before it loads a menu, and the icons must outlive the window classes that use them.
const char kModule[] = "sonmira";

// clang-format off
#define POP(t) {MF_POPUP, 0, t}
#define ITEM(id, t) {MF_STRING, id, t}
// The tables are flat, and MF_END alone gives them their nesting: a popup row opens a level, and
// the row with MF_END closes the level it stands in. After LAST(323, "&Off") the next row belongs
// to "&View" again, because only "Draw &Mode" was closed. A popup whose final row lacks the flag
// would swallow the rows that follow it.
#define LAST(id, t) {MF_STRING | MF_END, id, t}
// Carries no MF_END, so a separator cannot close a popup; an item has to come last.
#define SEP {MF_SEPARATOR, 0, nullptr}

// Several ids double as stored settings: 320 to 323 are values of drawMode, 325 and 326 of
// zeroCrossing, 340 to 343 of timeFormat. The profile text "Line", for instance, is read as 321,
// the id of "&Line" here. Renumbering such an item means changing ReadEditorProfile and
// WriteEditorProfile too.
const PfMenuEntry kWaveMenu[] = {
  POP("&File"), ITEM(100, "&New..."), ITEM(103, "&Open..."), ITEM(104, "&Close"), ITEM(105, "C&lose All"),
    ITEM(108, "&Delete..."), SEP, ITEM(110, "&Save"), ITEM(111, "S&ave As..."), ITEM(112, "Sa&ve All"), SEP,
    ITEM(150, "&Record..."), ITEM(151, "&Play"), ITEM(152, "Loop Pla&y"), ITEM(153, "Pa&use"), ITEM(154, "S&top"), SEP,
    LAST(120, "&Exit"),
  POP("&Edit"), ITEM(200, "&Undo"), SEP, ITEM(201, "&Cut"), ITEM(202, "C&opy"), ITEM(203, "Paste &Insert"),
    ITEM(205, "Paste &Replace"), ITEM(206, "Paste &Mix"), ITEM(207, "Paste &New"), SEP, ITEM(210, "C&rop"),
    ITEM(211, "&Select All"), SEP, ITEM(212, "Clip&board..."), ITEM(214, "&Modify..."), ITEM(216, "&Falsify..."),
    ITEM(217, "&Split..."), ITEM(218, "M&erge..."), ITEM(220, "Custom &Info..."), SEP, LAST(190, "Ravelin..."),
  POP("&View"), POP("Draw &Mode"), ITEM(320, "&Chopped"), ITEM(321, "&Line"), ITEM(322, "&Envelope"),
      LAST(323, "&Off"),
    POP("&Zero Crossing"), ITEM(325, "&Real"), LAST(326, "&Absolute"),
    POP("&Amplitude"), ITEM(327, "&Metric Scale"), SEP, ITEM(330, "&1x Zoom"), ITEM(331, "&2x Zoom"),
      LAST(332, "&4x Zoom"),
    POP("&Time Format"), ITEM(340, "&Samples"), ITEM(341, "&Time"), ITEM(342, "&Music Beats"), ITEM(343, "SM&PTE"),
      SEP, LAST(344, "S&etup..."),
    SEP, ITEM(350, "Zoom &In"), ITEM(351, "Zoom &Out"), SEP, ITEM(360, "&Marker Functions..."),
    ITEM(361, "I&nsert Marker"), ITEM(362, "&Remove Marker"), SEP, ITEM(370, "To&p Tool Bar"),
    ITEM(371, "Midd&le Tool Bar"), ITEM(372, "&Bottom Tool Bar"), ITEM(373, "Tim&e Ruler"), SEP,
    LAST(40002, "Re&cording Setup..."),
  POP("Effec&ts"), ITEM(400, "&Pops"), ITEM(401, "&Hiss"), ITEM(402, "Pops &and Hiss"), ITEM(403, "E&qualize"),
    ITEM(404, "&DC Offset"), ITEM(405, "F&lip"), ITEM(406, "&Reverse"), SEP,
    ITEM(410, "&Adjust"), ITEM(411, "&Normalize"), ITEM(412, "&Compression"), ITEM(413, "&Distortion"),
    ITEM(414, "&Mute"), SEP,
    POP("&Silence"), ITEM(420, "&Remove"), LAST(421, "&Add"), SEP,
    ITEM(430, "&Echo"), ITEM(431, "&Multi-Echo"), ITEM(432, "&Pre-Echo"), ITEM(433, "&Chorus"), ITEM(434, "&Flange"),
    ITEM(435, "&Replicate"), SEP,
    ITEM(440, "Fade &In"), ITEM(441, "Fade &Out"), ITEM(442, "&Crossfade"), ITEM(443, "Pan &Left"),
    ITEM(444, "Pan &Right"), SEP, LAST(460, "Effec&ts Setup..."),
  POP("&Window"), ITEM(260, "&Cascade"), ITEM(261, "Tile &Horizontal"), ITEM(262, "Tile &Vertical"),
    ITEM(264, "&Arrange Icons"), ITEM(265, "&Minimize All"), ITEM(266, "&Restore All"), SEP,
    LAST(300, "More &Windows..."),
  {MF_POPUP | MF_END, 0, "&Help"}, ITEM(500, "&Contents"), ITEM(501, "&Wave Editor"), SEP, LAST(502, "&About..."),
};

// Reuses ids of the wave menu under other texts: 214 is "&Format..." here and "&Modify..." there,
// 361 inserts a snap line here and a marker there, 340 reads "&Milliseconds" instead of
// "&Samples". The id alone therefore does not tell which of the two the user picked. Items 761 to
// 764 are the values kept in the snap setting.
const PfMenuEntry kComposeMenu[] = {
  POP("&File"), ITEM(100, "&New..."), ITEM(103, "&Open..."), ITEM(104, "&Close"), ITEM(105, "C&lose All"),
    ITEM(108, "&Delete..."), SEP, ITEM(110, "&Save"), ITEM(111, "S&ave As..."), ITEM(112, "Sa&ve All"), SEP,
    LAST(120, "&Exit"),
  POP("&Edit"), ITEM(200, "&Undo"), SEP, ITEM(214, "&Format..."), ITEM(230, "&Insert..."), ITEM(231, "&Remove"),
    ITEM(232, "&Compose..."), SEP, LAST(190, "Ravelin..."),
  POP("&View"),
    POP("&Time Format"), ITEM(340, "&Milliseconds"), ITEM(341, "&Time"), ITEM(342, "&Music Beats"),
      ITEM(343, "SM&PTE"), SEP, LAST(344, "S&etup..."),
    POP("Snap Line &Alignment"), ITEM(761, "&Beginning"), ITEM(762, "&End"), ITEM(763, "&Markers"),
      LAST(764, "&Off"),
    SEP, ITEM(350, "Zoom &In"), ITEM(351, "Zoom &Out"), SEP, ITEM(361, "I&nsert Snap Line"),
    ITEM(362, "&Remove Snap Line"), SEP, ITEM(370, "To&p Tool Bar"), ITEM(371, "Midd&le Tool Bar"),
    ITEM(372, "&Bottom Tool Bar"), SEP, ITEM(460, "Effec&ts Setup..."), LAST(40002, "Re&cording Setup..."),
  POP("&Window"), ITEM(260, "&Cascade"), ITEM(261, "Tile &Horizontal"), ITEM(262, "Tile &Vertical"),
    ITEM(264, "&Arrange Icons"), ITEM(265, "&Minimize All"), ITEM(266, "&Restore All"), SEP,
    LAST(300, "More &Windows..."),
  {MF_POPUP | MF_END, 0, "&Help"}, ITEM(500, "&Contents"), ITEM(501, "&Wave Editor"), SEP, LAST(502, "&About..."),
};

// The menu that CreateFrameWindow gives a new frame. It has no "&Window" or "Effec&ts" popup, so
// "Effec&ts Setup..." sits under "&View", as it does in the compose menu.
const PfMenuEntry kEmptyMenu[] = {
  POP("&File"), ITEM(100, "&New..."), ITEM(103, "&Open..."), ITEM(108, "&Delete..."), SEP,
    ITEM(150, "&Record..."), SEP, LAST(120, "&Exit"),
  POP("&Edit"), ITEM(212, "Clip&board..."), SEP, LAST(190, "Ravelin..."),
  POP("&View"), POP("Draw &Mode"), ITEM(320, "&Chopped"), ITEM(321, "&Line"), ITEM(322, "&Envelope"),
      LAST(323, "&Off"),
    POP("&Zero Crossing"), ITEM(325, "&Real"), LAST(326, "&Absolute"),
    POP("&Amplitude"), ITEM(327, "&Metric Scale"), SEP, ITEM(330, "&1x Zoom"), ITEM(331, "&2x Zoom"),
      LAST(332, "&4x Zoom"),
    POP("&Time Format"), ITEM(340, "&Samples"), ITEM(341, "&Time"), ITEM(342, "&Music Beats"), ITEM(343, "SM&PTE"),
      SEP, LAST(344, "S&etup..."),
    SEP, ITEM(370, "To&p Tool Bar"), ITEM(371, "Midd&le Tool Bar"), ITEM(372, "&Bottom Tool Bar"),
    ITEM(373, "Tim&e Ruler"), SEP, ITEM(460, "Effec&ts Setup..."), LAST(40002, "Re&cording Setup..."),
  {MF_POPUP | MF_END, 0, "&Help"}, ITEM(500, "&Contents"), ITEM(501, "&Wave Editor"), SEP, LAST(502, "&About..."),
};

const DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// The default button is the one Enter presses, so a dialog should have just one. In the clipboard
// dialog that is Close, in the others OK.
const DWORD kDefPush = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
// Labels take no focus. The mnemonic of a label moves the focus to the next control that can take
// it, so a label with '&' has to stand directly before its field in the table.
const DWORD kText = WS_VISIBLE | SS_LEFT;
// ES_AUTOHSCROLL lets the text grow beyond the visible width of the field.
const DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
const DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
// DS_SETFONT makes the font name and size in the template count. Dialog units scale with that
// font, so changing it resizes the whole layout.
const DWORD kDialog = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// Shared by the New and Open dialogs, which therefore report the same ids. A row ends in x, y,
// width and height: the OK button starts at 132 and is 50 wide, so it ends at 182, inside the
// dialog width of 190. WS_GROUP on the first radio button opens the group in which the two clear
// each other.
const PfDialogItem kFileKindItems[] = {
  {"Button", "Wave &File", 1002, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 12, 10, 110, 12},
  {"Button", "Wave Co&mposition File", 1003, WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 12, 26, 110, 12},
  {"Button", "OK", IDOK, kDefPush, 0, 132, 8, 50, 14},
  {"Button", "Cancel", IDCANCEL, kPush, 0, 132, 26, 50, 14},
};

// The captions have id -1 as nothing needs to address them, while the empty texts beside them have
// ids of their own so that values can be set. Close uses IDCANCEL and is also the default button,
// so Enter and Escape both end in the same command.
const PfDialogItem kClipboardItems[] = {
  {"Static", "File:", -1, kText, 0, 8, 8, 50, 9},        {"Static", "", 712, kText, 0, 60, 8, 150, 9},
  {"Static", "Channels:", -1, kText, 0, 8, 20, 50, 9},   {"Static", "", 700, kText, 0, 60, 20, 150, 9},
  {"Static", "Rate:", -1, kText, 0, 8, 32, 50, 9},       {"Static", "", 701, kText, 0, 60, 32, 150, 9},
  {"Static", "Sample size:", -1, kText, 0, 8, 44, 50, 9}, {"Static", "", 702, kText, 0, 60, 44, 150, 9},
  {"Static", "Samples:", -1, kText, 0, 8, 56, 50, 9},    {"Static", "", 713, kText, 0, 60, 56, 150, 9},
  {"Button", "&Empty", 770, kPush, 0, 8, 74, 60, 14},
  {"Button", "Re&define", 771, kPush, 0, 78, 74, 60, 14},
  {"Button", "Close", IDCANCEL, kDefPush, 0, 148, 74, 60, 14},
};

const PfDialogItem kCustomItems[] = {
  {"Static", "&Information:", -1, kText, 0, 8, 10, 50, 9},
  {"Edit", "", 651, kEdit, 0, 60, 8, 130, 12},
  {"Button", "OK", IDOK, kDefPush, 0, 84, 28, 50, 14},
  {"Button", "Cancel", IDCANCEL, kPush, 0, 140, 28, 50, 14},
};

// Four label and field pairs, 16 units apart. The label comes first in each pair so that its
// mnemonic leads to the field after it. "&Average" stands at y 40, on the row of the tempo field.
const PfDialogItem kTimingItems[] = {
  {"Static", "SMPTE &frames per second:", -1, kText, 0, 8, 10, 100, 9},
  {"Edit", "", 781, kEdit, 0, 112, 8, 30, 12},
  {"Static", "&Beats per measure:", -1, kText, 0, 8, 26, 100, 9},
  {"Edit", "", 783, kEdit, 0, 112, 24, 30, 12},
  {"Static", "&Tempo (beats per minute):", -1, kText, 0, 8, 42, 100, 9},
  {"Edit", "", 785, kEdit, 0, 112, 40, 30, 12},
  {"Static", "T&ics per beat:", -1, kText, 0, 8, 58, 100, 9},
  {"Edit", "", 787, kEdit, 0, 112, 56, 30, 12},
  {"Button", "&Average", 788, kPush, 0, 150, 40, 50, 14},
  {"Button", "OK", IDOK, kDefPush, 0, 92, 78, 50, 14},
  {"Button", "Cancel", IDCANCEL, kPush, 0, 150, 78, 50, 14},
};

const PfDialogItem kWindowSelectItems[] = {
  {"ListBox", nullptr, 281, WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0, 8, 8, 160, 100},
  {"Button", "8 Bit", 660, kCheck, 0, 176, 8, 50, 10},    {"Button", "16 Bit", 661, kCheck, 0, 176, 20, 50, 10},
  {"Button", "Mono", 662, kCheck, 0, 176, 36, 50, 10},    {"Button", "Stereo", 663, kCheck, 0, 176, 48, 50, 10},
  {"Button", "11025", 665, kCheck, 0, 176, 64, 50, 10},   {"Button", "22050", 666, kCheck, 0, 176, 76, 50, 10},
  {"Button", "44100", 667, kCheck, 0, 176, 88, 50, 10},   {"Button", "Other", 668, kCheck, 0, 176, 100, 50, 10},
  {"Button", "OK", IDOK, kDefPush, 0, 60, 114, 50, 14},
  {"Button", "Cancel", IDCANCEL, kPush, 0, 118, 114, 50, 14},
};

// Row for row the same controls, ids and positions as kWindowSelectItems; only the templates
// differ, in id, caption and centring. A change to one list usually belongs in the other as well.
const PfDialogItem kComposerSelectItems[] = {
  {"ListBox", nullptr, 281, WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0, 8, 8, 160, 100},
  {"Button", "8 Bit", 660, kCheck, 0, 176, 8, 50, 10},    {"Button", "16 Bit", 661, kCheck, 0, 176, 20, 50, 10},
  {"Button", "Mono", 662, kCheck, 0, 176, 36, 50, 10},    {"Button", "Stereo", 663, kCheck, 0, 176, 48, 50, 10},
  {"Button", "11025", 665, kCheck, 0, 176, 64, 50, 10},   {"Button", "22050", 666, kCheck, 0, 176, 76, 50, 10},
  {"Button", "44100", 667, kCheck, 0, 176, 88, 50, 10},   {"Button", "Other", 668, kCheck, 0, 176, 100, 50, 10},
  {"Button", "OK", IDOK, kDefPush, 0, 60, 114, 50, 14},
  {"Button", "Cancel", IDCANCEL, kPush, 0, 118, 114, 50, 14},
};

// Lacks WS_GROUP on purpose of use: the first button of a set adds it, and the buttons after it
// join that set.
const DWORD kRadio = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
// Serves both the Modify and the Falsify dialog. 706 and 708 each open a group, so choosing mono
// or stereo leaves the choice of 8 or 16 bits alone. CBS_DROPDOWN allows a rate to be typed as
// well as picked, and the combo box height of 60 includes its dropped list.
const PfDialogItem kFormatItems[] = {
  {"Static", "Now:", -1, kText, 0, 8, 8, 30, 9},
  {"Static", "", 700, kText, 0, 40, 8, 40, 9},
  {"Static", "", 701, kText, 0, 84, 8, 60, 9},
  {"Static", "", 702, kText, 0, 148, 8, 40, 9},
  {"Button", "Channels", -1, WS_VISIBLE | BS_GROUPBOX, 0, 8, 22, 80, 40},
  {"Button", "&1 (mono)", 706, kRadio | WS_GROUP, 0, 14, 32, 70, 10},
  {"Button", "&2 (stereo)", 707, kRadio, 0, 14, 46, 70, 10},
  {"Button", "Sample size", -1, WS_VISIBLE | BS_GROUPBOX, 0, 96, 22, 80, 40},
  {"Button", "&8 bits", 708, kRadio | WS_GROUP, 0, 102, 32, 70, 10},
  {"Button", "&16 bits", 709, kRadio, 0, 102, 46, 70, 10},
  {"Static", "&Rate:", -1, kText, 0, 8, 72, 30, 9},
  {"ComboBox", "", 711, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN | WS_VSCROLL, 0, 40, 70, 80, 60},
  {"Button", "OK", IDOK, kDefPush, 0, 130, 70, 50, 14},
  {"Button", "Cancel", IDCANCEL, kPush, 0, 130, 88, 50, 14},
};

// The two channel buttons form one group, so at most one stays checked when the user clicks them.
const PfDialogItem kMergeItems[] = {
  {"ListBox", nullptr, 281, WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0, 8, 8, 180, 60},
  {"Button", "Merge as &left channel", 773, kRadio | WS_GROUP, 0, 8, 74, 120, 10},
  {"Button", "Merge as &right channel", 774, kRadio, 0, 8, 88, 120, 10},
  {"Button", "OK", IDOK, kDefPush, 0, 138, 74, 50, 14},
  {"Button", "Cancel", IDCANCEL, kPush, 0, 138, 92, 50, 14},
};

// CBS_DROPDOWNLIST restricts both ends of the range to entries of the list; nothing can be typed.
// The row of four buttons steps by 54 units from x 8, so the last one ends at 220 within a width
// of 228.
const PfDialogItem kMarkerItems[] = {
  {"Static", "&From:", -1, kText, 0, 8, 8, 30, 9},
  {"ComboBox", "", 754, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 40, 6, 90, 80},
  {"Static", "&To:", -1, kText, 0, 8, 26, 30, 9},
  {"ComboBox", "", 756, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 40, 24, 90, 80},
  {"Button", "C&rop", 757, kPush, 0, 8, 44, 50, 14},
  {"Button", "C&ut", 758, kPush, 0, 62, 44, 50, 14},
  {"Button", "C&opy", 759, kPush, 0, 116, 44, 50, 14},
  {"Button", "&Select", 760, kPush, 0, 170, 44, 50, 14},
  {"Button", "R&emove all markers", 750, kPush, 0, 8, 66, 100, 14},
  {"Button", "&Mark Selection Area", 751, kPush, 0, 8, 84, 100, 14},
  {"Button", "Se&lect to markers", 752, kPush, 0, 8, 102, 100, 14},
  {"Button", "OK", IDOK, kDefPush, 0, 170, 84, 50, 14},
  {"Button", "Cancel", IDCANCEL, kPush, 0, 170, 102, 50, 14},
};

// The item count comes from sizeof, which is right only while the argument is an array itself. A
// pointer passed here would still compile and give a wrong count.
#define TEMPLATE(id, w, h, caption, items) \
  {id, kDialog, 0, 0, 0, w, h, caption, "MS Sans Serif", 8, items, sizeof items / sizeof items[0], nullptr, 0}
// Opens centred on the editor's frame.
#define CENTRED(id, w, h, caption, items) \
  {id, kDialog | DS_CENTER, 0, 0, 0, w, h, caption, "MS Sans Serif", 8, items, sizeof items / sizeof items[0], nullptr, 0}
// Two templates may point to one item list, as New and Open do. The lists have static storage, so
// the pointers stay valid as long as the program runs.
const PfDialogTemplate kDialogs[] = {
  CENTRED(NEW_DIALOG, 190, 46, "New", kFileKindItems),
  CENTRED(OPEN_DIALOG, 190, 46, "Open", kFileKindItems),
  TEMPLATE(CLIPBOARD_DIALOG, 216, 96, "Clipboard Information", kClipboardItems),
  TEMPLATE(CUSTOM_DIALOG, 198, 50, "Set Custom Information", kCustomItems),
  TEMPLATE(TIMING_DIALOG, 208, 100, "Setup Time Definition", kTimingItems),
  TEMPLATE(WINDOW_SELECT, 232, 134, "Select a Window", kWindowSelectItems),
  TEMPLATE(FORMAT_DIALOG, 190, 110, "Modify Format", kFormatItems),
  TEMPLATE(FALSIFY_DIALOG, 190, 110, "Falsify Format", kFormatItems),
  TEMPLATE(MERGE_DIALOG, 196, 110, "Merge", kMergeItems),
  TEMPLATE(MARKER_DIALOG, 228, 122, "Marker Functions", kMarkerItems),
  CENTRED(COMPOSER_SELECT, 232, 134, "Insert Tracks", kComposerSelectItems),
};
// clang-format on

HICON g_icons[4] = {};

// A 32 x 32 icon: a rounded tile in the kind's colour with a wave drawn over it.
HICON MakeIcon(int which) {
  // The screen's device context is needed only as a model. The colour bitmap is made from it and
  // not from the memory context, since a fresh memory context holds a monochrome bitmap and would
  // yield another one.
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP colour = CreateCompatibleBitmap(screen, 32, 32);
  // One bit per pixel: set bits let the background through, clear bits show the icon.
  HBITMAP mask = CreateBitmap(32, 32, 1, 1, nullptr);
  ReleaseDC(nullptr, screen);
  // The original bitmap is kept to be put back at the end, because a bitmap cannot be deleted
  // while it is selected.
  HGDIOBJ old = SelectObject(dc, colour);
  // Number 1 gives blue, 2 green and anything else brown; EditorIcon passes only 1 to 3.
  const COLORREF face = which == 1 ? RGB(0, 96, 160) : which == 2 ? RGB(0, 128, 64) : RGB(128, 64, 0);
  RECT all{0, 0, 32, 32};
  HBRUSH back = CreateSolidBrush(RGB(0, 0, 0));
  // The corners outside the tile must be black. Where the mask is white, the colour bitmap is
  // combined with the screen by XOR, and only black leaves the screen as it was.
  FillRect(dc, &all, back);
  DeleteObject(back);
  HBRUSH brush = CreateSolidBrush(face);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
  // RoundRect leaves out the right and bottom edge, so the tile covers pixels 1 to 30 and keeps a
  // margin of one pixel on each side.
  RoundRect(dc, 1, 1, 31, 31, 8, 8);
  HPEN wave = CreatePen(PS_SOLID, 2, RGB(255, 255, 0));
  // The handle returned here is the stock white pen and can be dropped; oldPen still holds the
  // context's first pen.
  SelectObject(dc, wave);
  // A damped wave across the tile.
  static const int ys[] = {16, 8, 22, 10, 20, 12, 18, 14, 16};
  // Starts at the first point, ys[0] = 16, which is why the loop begins at 1. Its steps are 3
  // pixels wide: i = 1 reaches (7, 8) and i = 8 ends at (28, 16), still on the tile.
  MoveToEx(dc, 4, 16, nullptr);
  for (int i = 1; i < 9; ++i) LineTo(dc, 4 + i * 3, ys[i]);
  // Both originals go back first, as a pen or brush in use by a context cannot be deleted.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(wave);
  DeleteObject(brush);
  // The mask: black where the tile is.
  SelectObject(dc, mask);
  HBRUSH white = (HBRUSH)GetStockObject(WHITE_BRUSH);
  FillRect(dc, &all, white);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  // Has to be the same shape as the coloured tile. A larger one would add a black rim, a smaller
  // one would blend the tile's edge with the screen.
  RoundRect(dc, 1, 1, 31, 31, 8, 8);
  // Releases the mask so that it can be read and deleted. The stock brush and pen may stay
  // selected, as they are not deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = mask;
  info.hbmColor = colour;
  // The system copies both bitmaps into the icon, so this function still owns its own two and
  // deletes them.
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(mask);
  DeleteObject(colour);
  return icon;
}

}  // namespace

// The counts passed on are numbers of rows, not bytes. The module name has to be the one used for
// unregistering.
void RegisterEditorResources() {
  RegisterMenuTable(kModule, WAVE_MENU, kWaveMenu, sizeof kWaveMenu / sizeof kWaveMenu[0]);
  RegisterMenuTable(kModule, COMPOSE_MENU, kComposeMenu, sizeof kComposeMenu / sizeof kComposeMenu[0]);
  RegisterMenuTable(kModule, EMPTY_MENU, kEmptyMenu, sizeof kEmptyMenu / sizeof kEmptyMenu[0]);
  RegisterDialogTable(kModule, kDialogs, sizeof kDialogs / sizeof kDialogs[0]);
}

// ShutDownEditor calls this after the classes are unregistered, since these hold the icon handles.
// Clearing the slots keeps a second call from destroying an icon twice and lets EditorIcon paint
// afresh.
void UnregisterEditorResources() {
  UnregisterMenuTable(kModule);
  UnregisterDialogTable(kModule);
  for (HICON& icon : g_icons) {
    if (icon) DestroyIcon(icon);
    icon = nullptr;
  }
}

// The number counts from 1, so slot 0 stays empty, and numbers outside 1 to 3 give null. The cache
// owns the handle: callers use it but must not destroy it.
HICON EditorIcon(int which) {
  if (which < 1 || which > 3) return nullptr;
  // If painting fails, the slot stays null and the next request tries again.
  if (!g_icons[which]) g_icons[which] = MakeIcon(which);
  return g_icons[which];
}
