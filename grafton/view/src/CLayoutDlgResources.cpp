// The page layout sheet's templates (Setup 13700, Margins 13720, Spacing
// 13750, Options 13780; dialog units) and its strings.
#include <iterator>

#include "grafton/CLayoutDlg.h"
#include "platform/cstring.h"
#include "platform/dialogs.h"

namespace {

#define LS CLayoutPgSetup
#define LM CLayoutPgMargins
#define LP CLayoutPgSpacing
#define LO CLayoutPgOptions
constexpr DWORD kSheetLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kSheetEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
// CBS_DROPDOWNLIST lets the user pick a row but not type one, so a selection can be exchanged as a
// row index. CBS_SORT is absent, which keeps rows in the order they are added. The height given to
// such a combo in the item tables covers the opened list as well as the closed box.
constexpr DWORD kSheetCombo = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kSheetCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
// WS_GROUP and WS_TABSTOP are left out because only the first button of a set carries them; that
// row adds both. Windows clears the other auto radio buttons up to the next control with WS_GROUP,
// so a missing flag would join two sets into one.
constexpr DWORD kSheetRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
constexpr DWORD kSheetGroup = WS_VISIBLE | BS_GROUPBOX;
// WS_CHILD is needed because a page lives inside the sheet's window. DS_SETFONT makes the font
// name and size in the template count, and dialog units are scaled from that font.
constexpr DWORD kSheetPageStyle = WS_CHILD | DS_SETFONT;

// clang-format off
const PfDialogItem kSheetSetupItems[] = {
  {"Static", "&Name:", -1, kSheetLabel, 0, 7, 9, 50, 9},
  {"Edit", "", LS::IDC_NAME, kSheetEdit, 0, 62, 7, 191, 13},
  {"Static", "Staff Si&ze:", -1, kSheetLabel, 0, 7, 27, 50, 9},
  {"ComboBox", "", LS::IDC_STAFF_SIZE, kSheetCombo, 0, 62, 25, 90, 110},
  {"Static", "Page St&yle:", -1, kSheetLabel, 0, 7, 45, 50, 9},
  {"ComboBox", "", LS::IDC_PAGE_STYLE, kSheetCombo, 0, 62, 43, 90, 60},
  {"Static", "Display the following staves:", -1, kSheetLabel, 0, 7, 63, 118, 9},
  {"SysListView32", "", LS::IDC_TRACKS,
   WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0,
   7, 74, 118, 104},
  {"Button", "Fonts", -1, kSheetGroup, 0, 133, 63, 120, 115},
  {"ListBox", "", LS::IDC_FONTS, WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0, 140, 75, 106, 52},
  {"Static", "Sample Text", LS::IDC_SAMPLE, WS_VISIBLE | SS_CENTER | SS_SUNKEN, 0, 140, 130, 106, 26},
  {"Button", "Change...", LS::IDC_CHANGE_FONT, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 196, 159, 50, 14},
};

// Row order is data here: the Setup page exchanges both combos by index. "Giant" is staff size 0
// and "Pearl" is 7; "Classic" is page style 0 and "Rock/Pop" is 2. CLayoutPgSetup clamps to
// exactly these ranges, 0 to 7 and 0 to 2, so adding a row means widening the clamp too, and
// reordering rows changes what stored layouts mean.
const PfDialogInit kSheetSetupInit[] = {
  {LS::IDC_STAFF_SIZE, "Giant"}, {LS::IDC_STAFF_SIZE, "English"}, {LS::IDC_STAFF_SIZE, "Regular"},
  {LS::IDC_STAFF_SIZE, "Peter"}, {LS::IDC_STAFF_SIZE, "Large Middle"}, {LS::IDC_STAFF_SIZE, "Small Middle"},
  {LS::IDC_STAFF_SIZE, "Cadenza"}, {LS::IDC_STAFF_SIZE, "Pearl"},
  {LS::IDC_PAGE_STYLE, "Classic"}, {LS::IDC_PAGE_STYLE, "Hymn"}, {LS::IDC_PAGE_STYLE, "Rock/Pop"},
};

// Order matters for the radio buttons. Portrait opens a group that Landscape joins, and the
// WS_GROUP on the tiling combo closes it; Left and Right are closed in the same way by the first
// indent field. The static texts and frames between them carry no WS_GROUP and so do not end a
// set. The Right Page block is the Left Page block moved 126 units across: its Top field is at 162
// where the left one is at 36, so move both together.
const PfDialogItem kSheetMarginsItems[] = {
  {"Static", "&Paper Size", -1, kSheetLabel, 0, 7, 9, 50, 9},
  {"ComboBox", "", LM::IDC_PAPER, kSheetCombo | WS_GROUP, 0, 62, 7, 130, 120},
  {"Button", "P&ortrait", LM::IDC_PORTRAIT, kSheetRadio | WS_GROUP | WS_TABSTOP, 0, 62, 26, 60, 10},
  {"Button", "L&andscape", LM::IDC_LANDSCAPE, kSheetRadio, 0, 130, 26, 60, 10},
  {"Static", "&Tiling", -1, kSheetLabel, 0, 7, 44, 50, 9},
  {"ComboBox", "", LM::IDC_TILING, kSheetCombo | WS_GROUP, 0, 62, 42, 50, 80},
  {"Static", "&Begin on", -1, kSheetLabel, 0, 130, 44, 36, 9},
  {"Button", "Left", LM::IDC_BEGIN_LEFT, kSheetRadio | WS_GROUP | WS_TABSTOP, 0, 168, 43, 36, 10},
  {"Button", "Right", LM::IDC_BEGIN_RIGHT, kSheetRadio, 0, 208, 43, 40, 10},
  {"Button", "First System Indent", -1, kSheetGroup, 0, 7, 60, 246, 30},
  {"Static", "Top", -1, kSheetLabel, 0, 15, 73, 24, 9},
  {"Edit", "", LM::IDC_INDENT_TOP, kSheetEdit | WS_GROUP, 0, 42, 71, 40, 13},
  {"Static", "Left", -1, kSheetLabel, 0, 100, 73, 24, 9},
  {"Edit", "", LM::IDC_INDENT_LEFT, kSheetEdit, 0, 127, 71, 40, 13},
  {"Button", "Left Page", -1, kSheetGroup, 0, 7, 96, 120, 50},
  {"Static", "Top", -1, kSheetLabel, 0, 13, 109, 22, 9},
  {"Edit", "", LM::IDC_LEFT_TOP, kSheetEdit, 0, 36, 107, 28, 13},
  {"Static", "Bottom", -1, kSheetLabel, 0, 68, 109, 26, 9},
  {"Edit", "", LM::IDC_LEFT_BOTTOM, kSheetEdit, 0, 95, 107, 28, 13},
  {"Static", "Left", -1, kSheetLabel, 0, 13, 127, 22, 9},
  {"Edit", "", LM::IDC_LEFT_LEFT, kSheetEdit, 0, 36, 125, 28, 13},
  {"Static", "Right", -1, kSheetLabel, 0, 68, 127, 26, 9},
  {"Edit", "", LM::IDC_LEFT_RIGHT, kSheetEdit, 0, 95, 125, 28, 13},
  {"Button", "Right Page", -1, kSheetGroup, 0, 133, 96, 120, 50},
  {"Static", "Top", -1, kSheetLabel, 0, 139, 109, 22, 9},
  {"Edit", "", LM::IDC_RIGHT_TOP, kSheetEdit, 0, 162, 107, 28, 13},
  {"Static", "Bottom", -1, kSheetLabel, 0, 194, 109, 26, 9},
  {"Edit", "", LM::IDC_RIGHT_BOTTOM, kSheetEdit, 0, 221, 107, 28, 13},
  {"Static", "Left", -1, kSheetLabel, 0, 139, 127, 22, 9},
  {"Edit", "", LM::IDC_RIGHT_LEFT, kSheetEdit, 0, 162, 125, 28, 13},
  {"Static", "Right", -1, kSheetLabel, 0, 194, 127, 26, 9},
  {"Edit", "", LM::IDC_RIGHT_RIGHT, kSheetEdit, 0, 221, 125, 28, 13},
};

// All four rows go to the tiling combo, numbered 0 to 3 from the top. The paper combo gets no rows
// from this table.
const PfDialogInit kSheetMarginsInit[] = {
  {LM::IDC_TILING, "1 X 1"}, {LM::IDC_TILING, "1 X 2"}, {LM::IDC_TILING, "2 X 1"}, {LM::IDC_TILING, "2 X 2"},
};

// The nine fields use consecutive ids from IDC_FIRST + 0 to IDC_FIRST + 8, in the order they
// appear, so a new field in the middle would renumber those after it. ES_NUMBER blocks typing of
// anything but digits, including a minus sign or a decimal point, but sets no upper limit. The
// "Between" label is 18 units high to leave room for two lines.
const PfDialogItem kSheetSpacingItems[] = {
  {"Static", "Measures per System", -1, kSheetLabel, 0, 7, 9, 90, 9},
  {"Edit", "", LP::IDC_FIRST + 0, kSheetEdit | ES_NUMBER, 0, 100, 7, 36, 13},
  {"Static", "Systems per Page", -1, kSheetLabel, 0, 7, 27, 90, 9},
  {"Edit", "", LP::IDC_FIRST + 1, kSheetEdit | ES_NUMBER, 0, 100, 25, 36, 13},
  {"Button", "Staff Spacing", -1, kSheetGroup, 0, 7, 46, 120, 66},
  {"Static", "Above", -1, kSheetLabel, 0, 13, 60, 64, 9},
  {"Edit", "", LP::IDC_FIRST + 2, kSheetEdit | ES_NUMBER, 0, 84, 58, 36, 13},
  {"Static", "Below", -1, kSheetLabel, 0, 13, 76, 64, 9},
  {"Edit", "", LP::IDC_FIRST + 3, kSheetEdit | ES_NUMBER, 0, 84, 74, 36, 13},
  {"Static", "Between (Grand Staff)", -1, kSheetLabel, 0, 13, 90, 64, 18},
  {"Edit", "", LP::IDC_FIRST + 4, kSheetEdit | ES_NUMBER, 0, 84, 90, 36, 13},
  {"Button", "Symbol Spacing", -1, kSheetGroup, 0, 133, 46, 120, 82},
  {"Static", "Above", -1, kSheetLabel, 0, 139, 60, 64, 9},
  {"Edit", "", LP::IDC_FIRST + 5, kSheetEdit | ES_NUMBER, 0, 210, 58, 36, 13},
  {"Static", "Below", -1, kSheetLabel, 0, 139, 76, 64, 9},
  {"Edit", "", LP::IDC_FIRST + 6, kSheetEdit | ES_NUMBER, 0, 210, 74, 36, 13},
  {"Static", "Lyrics Above", -1, kSheetLabel, 0, 139, 92, 64, 9},
  {"Edit", "", LP::IDC_FIRST + 7, kSheetEdit | ES_NUMBER, 0, 210, 90, 36, 13},
  {"Static", "Lyrics Below", -1, kSheetLabel, 0, 139, 108, 64, 9},
  {"Edit", "", LP::IDC_FIRST + 8, kSheetEdit | ES_NUMBER, 0, 210, 106, 36, 13},
  {"Static", "NOTE:  These settings affect new systems and pages that are added to the document.  Use the Inspector "
   "to change these values on individual pages or systems.", -1, kSheetLabel, 0, 7, 142, 246, 30},
};

// "Only at start of each system" and "Every" form one radio set, which the WS_GROUP on the count
// field ends. The count field sits right after "Every" so that the tab order follows the sentence
// "Every n measures". Unlike the Spacing fields, these edits have no ES_NUMBER and accept other
// characters as well.
const PfDialogItem kSheetOptionsItems[] = {
  {"Button", "Display page numbers", LO::IDC_PAGE_NUMBERS, kSheetCheck, 0, 7, 7, 120, 10},
  {"ComboBox", "", LO::IDC_PAGE_LOCATION, kSheetCombo, 0, 19, 20, 110, 60},
  {"Static", "Begin numbering on page", -1, kSheetLabel, 0, 136, 22, 86, 9},
  {"Edit", "", LO::IDC_PAGE_START, kSheetEdit, 0, 224, 20, 29, 13},
  {"Static", "Numbers begin at", -1, kSheetLabel, 0, 136, 38, 86, 9},
  {"Edit", "", LO::IDC_PAGE_OFFSET, kSheetEdit, 0, 224, 36, 29, 13},
  {"Button", "&Display measure numbers", LO::IDC_MEASURE_NUMBERS, kSheetCheck, 0, 7, 58, 120, 10},
  {"ComboBox", "", LO::IDC_MEASURE_POSITION, kSheetCombo, 0, 19, 71, 110, 60},
  {"Button", "Only at start of each system", LO::IDC_FIRST_ONLY, kSheetRadio | WS_GROUP | WS_TABSTOP, 0, 19, 88, 112, 10},
  {"Button", "Every", LO::IDC_EVERY, kSheetRadio, 0, 19, 102, 32, 10},
  {"Edit", "", LO::IDC_EVERY_COUNT, kSheetEdit | WS_GROUP, 0, 53, 100, 24, 13},
  {"Static", "measures", -1, kSheetLabel, 0, 80, 102, 40, 9},
  {"Static", "Numbers begin at", -1, kSheetLabel, 0, 136, 73, 86, 9},
  {"Edit", "", LO::IDC_MEASURE_OFFSET, kSheetEdit, 0, 224, 71, 29, 13},
  {"Button", "&Enable multiple-measure rests", LO::IDC_MULTI_RESTS, kSheetCheck, 0, 7, 122, 246, 10},
  {"Button", "Display clefs and keys at beginning of each system", LO::IDC_KEYS_CLEFS, kSheetCheck, 0, 7, 136, 246, 10},
  {"Button", "Display courtesy clefs, keys and meters", LO::IDC_COURTESY, kSheetCheck, 0, 7, 150, 246, 10},
  {"Button", "Display system barlines on single staff systems", LO::IDC_SINGLE_BARLINES, kSheetCheck, 0, 7, 164, 246,
   10},
};

// One table serves two combos, and the id in each row says which one gets the text. Indexes
// therefore start again for the second: "Bottom of page, centered" is 2, while "Above barline" is
// 0.
const PfDialogInit kSheetOptionsInit[] = {
  {LO::IDC_PAGE_LOCATION, "Top of page"}, {LO::IDC_PAGE_LOCATION, "Bottom of page"},
  {LO::IDC_PAGE_LOCATION, "Bottom of page, centered"},
  {LO::IDC_MEASURE_POSITION, "Above barline"}, {LO::IDC_MEASURE_POSITION, "Below barline"},
};

// All four pages have the same 260 by 184 size, so controls keep a common right margin of 7 units
// (253 is the furthest edge used). Item and row counts come from std::size and follow the tables
// by themselves. Spacing has no combo, hence its null row table with a count of 0.
const PfDialogTemplate kSheetTemplates[] = {
  {LS::IDD, kSheetPageStyle, 0, 0, 0, 260, 184, "Setup", "Arial", 8, kSheetSetupItems, std::size(kSheetSetupItems), kSheetSetupInit,
   std::size(kSheetSetupInit)},
  {LM::IDD, kSheetPageStyle, 0, 0, 0, 260, 184, "Margins", "Arial", 8, kSheetMarginsItems, std::size(kSheetMarginsItems),
   kSheetMarginsInit, std::size(kSheetMarginsInit)},
  {LP::IDD, kSheetPageStyle, 0, 0, 0, 260, 184, "Spacing", "Arial", 8, kSheetSpacingItems, std::size(kSheetSpacingItems), nullptr,
   0},
  {LO::IDD, kSheetPageStyle, 0, 0, 0, 260, 184, "Options", "Arial", 8, kSheetOptionsItems, std::size(kSheetOptionsItems),
   kSheetOptionsInit, std::size(kSheetOptionsInit)},
};

// Numbers here are looked up from code, so they must stay in step with it. CLayoutPgSetup shows
// 13710 when its staff list has nothing checked. The part name is used as a printf format with one
// int, the number of layouts, so its text has to keep a single %d.
const PfStringEntry kSheetStrings[] = {
  {13335, "The currently selected printer does not support font clipping.  The printed page may not appear as it "
          "does on the screen."},
  {13336, "Printer Driver Warning"},
  {13700, "Setup"},
  {13710, "Layouts must have at least one visible track."},
  {13720, "Margins"},
  {13750, "Spacing"},
  {13780, "Options"},
  {CLayoutDlg::IDS_NEW_LAYOUT, "New Layout"},
  {CLayoutDlg::IDS_PART_NAME, "Part extraction %d"},
};
// clang-format on
#undef LS
#undef LM
#undef LP
#undef LO

// Ties the tables to the life of the module: the one static object below registers them during
// static initialization and withdraws them at exit. The order between source files is not fixed by
// the language, so other static constructors cannot count on these entries.
struct LayoutSheetResources {
  LayoutSheetResources() {
    RegisterDialogTable("grafton-layout-sheet", kSheetTemplates, std::size(kSheetTemplates));
    RegisterStringTable("grafton-layout-sheet", kSheetStrings, std::size(kSheetStrings));
  }
  // Tables are withdrawn by name, so both names must match those used in the constructor.
  ~LayoutSheetResources() {
    UnregisterDialogTable("grafton-layout-sheet");
    UnregisterStringTable("grafton-layout-sheet");
  }
} s_layoutSheetResources;

}  // namespace
