// Harmonex's string and dialog tables.
#include "harmonex/HarmonexResources.h"

#include <iterator>

#include "platform/controls.h"
#include "platform/cstring.h"
#include "platform/dialogs.h"
#include "platform/ui.h"

// Holds the plug-in's string and dialog tables as constant data and registers them with the
// platform under one module name. Each dialog template points at an item array and takes its count
// from std::size, so a new row needs no number changed elsewhere. A row is tied to the code that
// handles its control only by the control id.
const char kHarmonexModule[] = "PlugIns/Harmonex";

namespace {

// The same two ids also number the form templates below, so changing one moves an effect's name
// and its form together.
const PfStringEntry kStrings[] = {
    {IDS_HX_IDENTIFY_CHORDS, "Identify Chords"},
    {IDS_HX_IDENTIFY_CHORD, "Identify Chord"},
};

// DS_SETFONT goes with the font name and size given in the template; all three templates set it.
const DWORD kDialogStyle = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// BS_AUTOCHECKBOX lets the control toggle itself on a click, so the boxes need no click handler
// and are simply read when the dialog closes with OK.
const DWORD kCheck = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
// Has no tab stop, since a frame takes no input; the rows that use it carry id -1 because no code
// addresses them.
const DWORD kGroup = WS_CHILD | WS_VISIBLE | BS_GROUPBOX;
// The forms sit in the "&Actions" page's form area, 176 by 110 units.
const DWORD kFormStyle = WS_CHILD | DS_SETFONT | DS_CONTROL;
const DWORD kLabel = WS_CHILD | WS_VISIBLE;
// CBS_DROPDOWNLIST allows no typed text, so the choice can be read as a list index. The height of
// 120 in the rows includes the dropped-down list, not just the closed box.
const DWORD kStaffBox = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
const DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// LVS_NOCOLUMNHEADER has an effect only together with LVS_REPORT, so the two belong together.
const DWORD kCheckList = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL |
                         LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS;

// clang-format off
const PfDialogItem kSettingsItems[] = {
    {"Button", "General", -1, kGroup, 0, 7, 7, 170, 40},
    {"Button", "No &Duplicate Chords", IDC_HX_NO_DUPLICATES, kCheck | WS_GROUP, 0, 15, 18, 150, 10},
    {"Button", "Remove &Existing Chords", IDC_HX_REMOVE_EXISTING, kCheck, 0, 15, 31, 150, 10},
    {"Button", "Identify the following chord types", -1, kGroup, 0, 7, 52, 170, 79},
    {"Button", "&6th Chords", IDC_HX_SIXTH, kCheck | WS_GROUP, 0, 15, 63, 150, 10},
    {"Button", "&Flat-6th Chords", IDC_HX_FLAT_SIXTH, kCheck, 0, 15, 76, 150, 10},
    {"Button", "&Slash Chords", IDC_HX_SLASH, kCheck, 0, 15, 89, 150, 10},
    {"Button", "Display &Inversions", IDC_HX_INVERSIONS, kCheck, 0, 15, 102, 150, 10},
    {"Button", "Allow &Unaltered Extensions", IDC_HX_UNALTERED, kCheck, 0, 15, 115, 150, 10},
    {"Button", "Use shorthand notation", -1, kGroup, 0, 7, 136, 170, 53},
    {"Button", "&Alt", IDC_HX_ALT, kCheck | WS_GROUP, 0, 15, 147, 150, 10},
    {"Button", "Flat &Nine", IDC_HX_FLAT_NINE, kCheck, 0, 15, 160, 150, 10},
    {"Button", "&Half-Diminished", IDC_HX_HALF_DIM, kCheck, 0, 15, 173, 150, 10},
    {"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 184, 7, 50, 14},
    {"Button", "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 184, 24, 50, 14},
};

// The list covers 12 to 66 vertically, and the staff row starts at 73. The label sits two units
// below the top of the combo box (75 against 73) so that their texts line up.
const PfDialogItem kIdentifyChordsItems[] = {
    {"Static", "Analyze the following staves for chords:", -1, kLabel, 0, 0, 0, 176, 10},
    {"SysListView32", "", IDC_HX_STAVES, kCheckList, 0, 0, 12, 176, 54},
    {"Static", "Place chords above", -1, kLabel, 0, 0, 75, 70, 10},
    {"ComboBox", "", IDC_HX_TARGET_STAFF, kStaffBox, 0, 72, 73, 104, 120},
    {"Button", "Settings...", IDC_HX_SETTINGS, kButton, 0, 0, 92, 60, 14},
};

// Uses the same ids for the staff box and the button as the form above, which lets both forms
// share one base class.
const PfDialogItem kIdentifyChordItems[] = {
    {"Static", "Place chords above", -1, kLabel, 0, 0, 6, 70, 10},
    {"ComboBox", "", IDC_HX_TARGET_STAFF, kStaffBox, 0, 72, 4, 104, 120},
    {"Button", "Settings...", IDC_HX_SETTINGS, kButton, 0, 0, 24, 60, 14},
};
// clang-format on

const PfDialogTemplate kTemplates[] = {
    {IDD_HX_SETTINGS, kDialogStyle, 0, 0, 0, 241, 196, "Chord Analysis", "Liberation Sans", 8, kSettingsItems,
     std::size(kSettingsItems), nullptr, 0},
    {IDD_HX_IDENTIFY_CHORDS, kFormStyle, 0, 0, 0, 176, 110, nullptr, "Liberation Sans", 8, kIdentifyChordsItems,
     std::size(kIdentifyChordsItems), nullptr, 0},
    {IDD_HX_IDENTIFY_CHORD, kFormStyle, 0, 0, 0, 176, 110, nullptr, "Liberation Sans", 8, kIdentifyChordItems,
     std::size(kIdentifyChordItems), nullptr, 0},
};

}  // namespace

void HarmonexRegisterResources() {
  // Both the plug-in's start-up and the settings dialog's constructor call this, so the flag makes
  // the later calls do nothing.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStringTable(kHarmonexModule, kStrings, std::size(kStrings));
  RegisterDialogTable(kHarmonexModule, kTemplates, std::size(kTemplates));
}
