// The library's entry: its strings, dialog templates and page menu,
// registered when the library is loaded, and its preference-page records,
// registered by InitPrefs.
#include "preferences/Preferences.h"

#include <iterator>

#include "interface/registry/MCPlugins.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "platform/dialogs.h"
#include "preferences/PreferencesIds.h"

namespace {

const char kModule[] = "Preferences";

const PfStringEntry kStrings[] = {
    {IDS_PREFERENCES, "Preferences"},
    {IDS_PREFS_TITLE_FIRST + 0, "General Preferences"},
    {IDS_PREFS_TITLE_FIRST + 1, "Sequencer Preferences"},
    {IDS_PREFS_TITLE_FIRST + 2, "Device Preferences"},
    {IDS_PREFS_TITLE_FIRST + 3, "Notation Preferences"},
    {IDC_PREFS_VIEWS, "Select views to display when a file is opened\nSelect Views"},
    {IDC_PREFS_SELECTION_COLOR, "Colour of selected elements\nSelection Color"},
    {IDC_PREFS_HIGHLIGHT_COLOR, "Colour of elements played back\nHighlight Color"},
    {IDS_PREFS_NO_IMAGE, "<None>"},
    {IDS_PREFS_RESET_WARNINGS,
     "This action reactivates display of all warning dialogs and cannot be undone.  Are you sure you want to do "
     "this?"},
};

const DWORD kPageStyle = WS_CHILD | DS_SETFONT | DS_CONTROL;
const DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
const char kFont[] = "Liberation Sans";

const PfDialogItem kGeneralItems[] = {
    {"Button", "Start-up", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 7, 236, 34},
    {"Button", "Load new file :", IDC_PREFS_AUTONEW, kCheck, 0, 15, 21, 70, 10},
    {"ComboBox", nullptr, IDC_PREFS_TEMPLATE, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT, 0, 90,
     19, 145, 80},
    {"Static", "Show the following views", -1, WS_VISIBLE, 0, 7, 48, 100, 9},
    {WC_LISTVIEW, nullptr, IDC_PREFS_VIEWS,
     WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL, 0, 7, 58, 100, 66},
    {"Button", "Playback", -1, WS_VISIBLE | BS_GROUPBOX, 0, 113, 48, 130, 76},
    {"Button", "&Follow music during playback", IDC_PREFS_FOLLOW, kCheck, 0, 119, 62, 122, 10},
    {"Button", "Play notes during cursor entry", IDC_PREFS_PLAYNOTES, kCheck, 0, 119, 78, 122, 10},
    {"Static", "Number of &undo levels", -1, WS_VISIBLE, 0, 7, 134, 90, 9},
    {"Edit", "", IDC_PREFS_UNDOLEVELS, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 100, 132, 36, 13},
};

const PfDialogItem kWorkspaceItems[] = {
    {"Button", "Background", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 7, 236, 78},
    {"ListBox", "", IDC_PREFS_IMAGES, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_SORT, 0, 15,
     19, 110, 60},
    {"Static", "", IDC_PREFS_PREVIEW, WS_VISIBLE, 0, 135, 19, 100, 60},
    {"Button", "Shrink Music Palette when mouse is moved away", IDC_PREFS_SHRINK_PALETTE, kCheck, 0, 7, 92, 236, 10},
    {"Button", "Shrink Inspector when mouse is moved away", IDC_PREFS_SHRINK_INSPECTOR, kCheck, 0, 7, 106, 236, 10},
    {"Button", "Hide Inspector in Insert Mode", IDC_PREFS_HIDE_INSPECTOR, kCheck, 0, 7, 120, 236, 10},
    {"Button", "Reset Warnings", IDC_PREFS_RESET_WARNINGS, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 7, 136, 70, 14},
};

const PfDialogItem kSaveItems[] = {
    {"Button", "Always create &backup copy", IDC_PREFS_BACKUP, kCheck, 0, 7, 9, 236, 10},
    {"Button", "Prompt to save as QZM file", IDC_PREFS_PROMPT_QZM, kCheck, 0, 7, 23, 236, 10},
    {"Button", "&Automatic save every", IDC_PREFS_AUTOSAVE, kCheck, 0, 7, 39, 96, 10},
    {"Edit", "", IDC_PREFS_AUTOSAVE_PERIOD, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 105, 37, 30, 13},
    {"Static", "minutes", -1, WS_VISIBLE, 0, 140, 39, 60, 9},
    {"Button", "Apply to &new documents", IDC_PREFS_AUTOSAVE_NEW, kCheck, 0, 19, 54, 200, 10},
    {"Button", "MIDI files", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 72, 236, 58},
    {"Button", "Obey &mute/solo for each track", IDC_PREFS_OBEY_TRACKSTATE, kCheck, 0, 15, 85, 220, 10},
    {"Button", "Obey &filters (accents, dynamics, etc.)", IDC_PREFS_OBEY_FILTERS, kCheck, 0, 15, 99, 220, 10},
    {"Button", "Obey &repeat signs", IDC_PREFS_OBEY_REPEATS, kCheck, 0, 15, 113, 220, 10},
};

const PfDialogTemplate kTemplates[] = {
    {IDD_PREFS_GENERAL, kPageStyle, 0, 0, 0, 250, 155, "General", kFont, 8, kGeneralItems, std::size(kGeneralItems),
     nullptr, 0},
    {IDD_PREFS_WORKSPACE, kPageStyle, 0, 0, 0, 250, 155, "Workspace", kFont, 8, kWorkspaceItems,
     std::size(kWorkspaceItems), nullptr, 0},
    {IDD_PREFS_SAVE, kPageStyle, 0, 0, 0, 250, 155, "Save", kFont, 8, kSaveItems, std::size(kSaveItems), nullptr, 0},
};

// The page menu: one pop-up with a placeholder that the sheet replaces by
// one item per page.
const PfMenuEntry kPageMenu[] = {
    {MF_POPUP, 0, "Pages"},
    {MF_STRING | MF_END, ID_PREFS_PAGE_PLACEHOLDER, "Page"},
};

// The library's records in registration order; the registry sorts them by
// order (ties keep this order).
CPluginPrefs s_records[] = {
    CPluginPrefs(RUNTIME_CLASS(CPrefsPgGeneral), 0, 0),
    CPluginPrefs(RUNTIME_CLASS(CPrefsPgWorkspace), 0, 10),
    CPluginPrefs(RUNTIME_CLASS(CPrefsPgSave), 0, 20),
};

struct Registration {
  Registration() { PreferencesRegisterResources(); }
} s_registration;

}  // namespace

void PreferencesRegisterResources() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStringTable(kModule, kStrings, std::size(kStrings));
  RegisterDialogTable(kModule, kTemplates, std::size(kTemplates));
  RegisterMenuTable(kModule, IDR_PREFS_PAGE_MENU, kPageMenu, std::size(kPageMenu));
}

int InitPrefs() {
  PreferencesRegisterResources();
  // Registering a record twice would show its page twice.
  static bool registered = false;
  if (!registered) {
    registered = true;
    for (CPluginPrefs& record : s_records) CPluginPrefs::AddPlugin(&record);
  }
  SCSelection::s_color = (COLORREF)LoadIntPreference("Settings\\Color", "Selection", 255);
  MCCommandMgr::SetUndoLevels(LoadIntPreference("Settings", "UndoLevels", 10));
  return (int)std::size(s_records);
}
