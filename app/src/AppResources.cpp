// The main program's strings, menus and accelerator tables, and the bar
// templates used until the bar classes of their own are in place.
#include "app/AppResource.h"

namespace {

// A newline inside a text separates fields. For a command, the part before it is the prompt for
// the status bar and the part after it the tool tip. The IDR_MUSICTYPE text follows MFC's order
// for a document template: window title, document name, name in the New list, filter name, filter
// extension, registry type id and registry type name. Fields are found by position, so one that is
// dropped or added shifts all those after it. Texts with %s are format strings and must keep that
// placeholder.
const PfStringEntry kStrings[] = {
    {IDS_APP_TITLE, "Vantrel Corvale"},
    {IDR_MAINFRAME, "Vantrel Corvale"},
    {IDR_MUSICTYPE,
     "Corvale\nUntitled Music \nVantrel Music Document\nVantrelMusic Documents (*.qzm)\n.qzm\n"
     "Vantrel.MusicDocument\nVantrel Music Document\n"},
    {IDS_OLE_INIT_FAILED, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {IDS_CRASH_NOTICE,
     "Vantrel Corvale has generated an exception and will be closed. Please report this to technical "
     "support.\n\nA report named \"%s\"describing the problem has been placed in the main application "
     "directory.  If possible, please email this report to technical support."},
    {IDS_URL_FILE_MISSING,
     "A file is missing which contains required URL addresses.  Please contact Vantrel technical support to "
     "replace this file."},
    {IDS_LOADING_RESOURCES, "Loading Resources..."},
    {IDS_LOADING_APPLICATION, "Loading Application..."},
    {IDS_LOADING_COMPONENTS, "Loading Components..."},
    {IDS_LOADING_PLUGINS, "Loading Plugins..."},
    {IDS_ONE_MOMENT, "One moment please..."},
    {IDS_CREDITS, "Vantrel Corvale\nMusic notation and sequencing"},
    {IDS_SELECT_MODE, "Select Mode"},
    {IDS_INSERT_MODE, "Insert %s"},
    {IDS_SHOW_ALL, "Show All\tCtrl+K"},
    {IDS_HIDE_ALL, "Hide All\tCtrl+K"},
    {IDS_AUTOSAVING, "Autosaving Modified Documents..."},
    {IDC_STATUS_STATE, "Displays performance state of the active document"},
    {IDC_STATUS_MODE, "Current entry mode"},
    {IDC_STATUS_MESSAGE, "Cursor Location"},
    {IDC_STATUS_QUANTIZE, "Input Quantization..."},
    {IDC_STATUS_METRONOME, "Toggle Metronome On/Off"},
    {ID_PERFORM_OPTIONS, "Performance options\nPerformance Options"},
    {ID_PERFORM_STEP, "Step through the current file\nStep"},
    {ID_PERFORM_RECORD, "Record into the current file\nRecord"},
    {ID_PERFORM_PAUSE, "Pause the performance\nPause"},
    {ID_PERFORM_STOP, "Stop the performance\nStop"},
    {ID_PERFORM_PLAY, "Play Current File\nPlay"},
    {ID_PERFORM_REWIND, "Rewind\nRewind"},
    {ID_PERFORM_FORWARD, "Fast forward\nForward"},
    {ID_SELECT_MODE, "Select mode\nSelect Mode"},
    {ID_EDIT_MODE, "Edit mode\nEdit Mode"},
    {ID_ENABLE_HOTKEYS, "Enable or disable hot keys\nHot Keys"},
    {ID_TOOL_PALETTE, "Show or hide the music palette\nMusic Palette"},
    {ID_TOOL_MIXER, "Show or hide the mixer\nMixer"},
    {ID_TOOL_INSPECTOR, "Show or hide the inspector\nInspector"},
};

// The menus are flat lists in which nesting follows from the order and from MF_END. POP opens a
// popup, and the entries after it belong to that popup until one with MF_END closes it. In the
// Edit menu, "&Select" takes the four entries up to "&Mouse Drag Options...", and the separator
// after that is Edit's again. The id is 0 because a popup sends no command.
#define POP(text) \
  { MF_POPUP, 0, text }
// A popup that is the last one of its own level. Its MF_END speaks for the level that holds it,
// not for its contents, which still follow and need an end of their own. Help is such a popup in
// both menus: a new popup placed after it in the menu bar would have to use POPEND, and Help would
// have to become POP.
#define POPEND(text) \
  { MF_POPUP | MF_END, 0, text }
// An ordinary command that is followed by more entries of its level. The text after the tab is
// only shown beside the command; the key itself works through the accelerator tables below, so
// both have to be changed together.
#define ITEM(id, text) \
  { MF_STRING, (UINT)(id), text }
// The command that closes its level, so each popup needs exactly one closing entry. Two can stand
// in a row: in kMainMenu the one for ID_PREFS_FIRST closes Preferences and the one for
// ID_DEVICE_WIZARD closes Tools, which puts "&Window" back in the menu bar. In kMusicMenu the
// wizard is an ITEM instead, because a separator and the view entry still follow it in Tools.
// Without the closing entry, the next popup would land inside the open one.
#define LAST(id, text) \
  { MF_STRING | MF_END, (UINT)(id), text }

// The document's menu (shown while a document window is active).
const PfMenuEntry kMusicMenu[] = {
    POP("&File"),
    ITEM(ID_FILE_NEW, "&New...\tCtrl+N"),
    ITEM(ID_FILE_OPEN, "&Open...\tCtrl+O"),
    ITEM(ID_FILE_CLOSE, "&Close\tCtrl+W"),
    ITEM(ID_FILE_SAVE, "&Save\tCtrl+S"),
    ITEM(ID_FILE_SAVE_AS, "Save &As...\tCtrl+Shift+S"),
    ITEM(ID_SAVE_AS_TEMPLATE, "Save As &Template..."),
    {MF_SEPARATOR, 0, nullptr},
    ITEM(ID_FILE_PRINT, "&Print...\tCtrl+P"),
    ITEM(ID_FILE_PRINT_PREVIEW, "Print Pre&view"),
    ITEM(ID_FILE_PRINT_SETUP, "P&rint Setup..."),
    {MF_SEPARATOR, 0, nullptr},
    ITEM(ID_FILE_MRU_FILE1, "Recent File"),
    {MF_SEPARATOR, 0, nullptr},
    ITEM(ID_FILE_SEND_MAIL, "Sen&d..."),
    {MF_SEPARATOR, 0, nullptr},
    LAST(ID_APP_EXIT, "E&xit"),
    POP("&Edit"),
    ITEM(ID_EDIT_UNDO, "Undo\tCtrl+Z"),
    ITEM(ID_EDIT_REDO, "Redo\tCtrl+Y"),
    ITEM(ID_EDIT_HISTORY, "&History..."),
    {MF_SEPARATOR, 0, nullptr},
    ITEM(ID_EDIT_CUT, "Cu&t\tCtrl+X"),
    ITEM(ID_EDIT_COPY, "&Copy\tCtrl+C"),
    ITEM(ID_EDIT_PASTE, "&Paste\tCtrl+V"),
    ITEM(ID_EDIT_PASTE_SPECIAL, "Paste Spec&ial..."),
    ITEM(ID_EDIT_DELETE, "&Delete\tDel"),
    {MF_SEPARATOR, 0, nullptr},
    POP("&Select"),
    ITEM(ID_EDIT_SELECT_ALL, "&All\tCtrl+A"),
    ITEM(ID_SELECT_NONE, "&None\tCtrl+D"),
    ITEM(ID_SELECT_EVENTS, "&Events...\tCtrl+E"),
    LAST(ID_SELECT_DRAG, "&Mouse Drag Options...\tCtrl+M"),
    {MF_SEPARATOR, 0, nullptr},
    ITEM(ID_SELECT_MODE, "Select &Mode\tCtrl+1"),
    ITEM(ID_EDIT_MODE, "&Edit Mode\tCtrl+2"),
    ITEM(ID_ENABLE_HOTKEYS, "Enable Hot&Keys\tCtrl+3"),
    {MF_SEPARATOR, 0, nullptr},
    ITEM(ID_OLE_INSERT_NEW, "Insert &Picture..."),
    // Picture items have no verbs: no verb placeholder follows.
    LAST(ID_OLE_EDIT_LINKS, "&Links..."),
    POP("&View"),
    ITEM(ID_ZOOM_IN, "&Zoom In\tNum +"),
    LAST(ID_ZOOM_OUT, "Zoom &Out\tNum -"),
    POP("&Music"),
    ITEM(ID_ADD_STAFF, "Add &Staff..."),
    ITEM(ID_REMOVE_STAFF, "Remove S&taff..."),
    ITEM(ID_ADD_MEASURES, "Add &Measures..."),
    ITEM(ID_REMOVE_MEASURES, "Remove Meas&ures..."),
    {MF_SEPARATOR, 0, nullptr},
    POP("&Palette"),
    LAST(ID_PALETTE_FIRST, "Plugin Page"),
    POP("Per&form"),
    ITEM(ID_PERFORM_PLAY, "&Play"),
    ITEM(ID_PERFORM_RECORD, "&Record"),
    ITEM(ID_PERFORM_PAUSE, "P&ause"),
    ITEM(ID_PERFORM_STOP, "&Stop"),
    ITEM(ID_PERFORM_STEP, "St&ep"),
    ITEM(ID_PERFORM_REWIND, "Re&wind"),
    ITEM(ID_PERFORM_FORWARD, "&Forward"),
    {MF_SEPARATOR, 0, nullptr},
    LAST(ID_PERFORM_OPTIONS, "Performance &Options..."),
    {MF_SEPARATOR, 0, nullptr},
    ITEM(ID_CHANNEL_MODE, "&Channel Mode...\tCtrl+Shift+O"),
    ITEM(ID_SYSEX, "SysE&x...\tCtrl+Shift+X"),
    LAST(ID_GOTO, "&Goto...\tCtrl+G"),
    POP("&Tools"),
    ITEM(ID_TOOL_PALETTE, "&Music Palette\tAlt+1"),
    ITEM(ID_TOOL_MIXER, "Mi&xer\tAlt+2"),
    ITEM(ID_TOOL_INSPECTOR, "&Inspector\tAlt+3"),
    {MF_SEPARATOR, 0, nullptr},
    POP("&Toolbars"),
    ITEM(ID_TOOLBAR_FILE, "&File"),
    ITEM(ID_TOOLBAR_EDIT, "&Edit"),
    ITEM(ID_TOOLBAR_PERFORM, "&Performance"),
    ITEM(ID_TOOLBAR_TIME, "Ti&me"),
    {MF_SEPARATOR, 0, nullptr},
    LAST(ID_TOOLBAR_HIDE_ALL, "Hide All\tCtrl+K"),
    ITEM(ID_VIEW_STATUS_BAR, "&Status Bar"),
    {MF_SEPARATOR, 0, nullptr},
    POP("&Preferences"),
    LAST(ID_PREFS_FIRST, "Plugin Prefs"),
    ITEM(ID_DEVICE_WIZARD, "&Device Wizard..."),
    {MF_SEPARATOR, 0, nullptr},
    LAST(ID_VIEW_FIRST, "Plugin View"),
    POP("&Window"),
    ITEM(ID_WINDOW_CLOSE, "&Close"),
    ITEM(ID_WINDOW_CLOSE_ALL, "Close Al&l"),
    {MF_SEPARATOR, 0, nullptr},
    ITEM(ID_WINDOW_CASCADE, "Casca&de"),
    ITEM(ID_WINDOW_TILE_HORZ, "Tile &Horizontally"),
    LAST(ID_WINDOW_TILE_VERT, "Tile &Vertically"),
    POPEND("&Help"),
    ITEM(ID_HELP_FINDER, "Vantrel Corvale &Help\tF1"),
    ITEM(ID_TIP_OF_THE_DAY, "&Tip of the Day..."),
    {MF_SEPARATOR, 0, nullptr},
    POP("Vantrel on the &Web"),
    LAST(ID_WEB_HOME, "Vantrel &Home Page"),
    {MF_SEPARATOR, 0, nullptr},
    ITEM(ID_MIDI_RESET, "Midi &Reset\tCtrl+F1"),
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_APP_ABOUT, "&About Vantrel Corvale..."},
};

// The frame's own menu (shown while no document window is open).
const PfMenuEntry kMainMenu[] = {
    POP("&File"),
    ITEM(ID_FILE_NEW, "&New...\tCtrl+N"),
    ITEM(ID_FILE_OPEN, "&Open...\tCtrl+O"),
    {MF_SEPARATOR, 0, nullptr},
    ITEM(ID_FILE_MRU_FILE1, "Recent File"),
    {MF_SEPARATOR, 0, nullptr},
    LAST(ID_APP_EXIT, "E&xit"),
    POP("&Edit"),
    ITEM(ID_EDIT_CUT, "Cu&t\tCtrl+X"),
    ITEM(ID_EDIT_COPY, "&Copy\tCtrl+C"),
    ITEM(ID_EDIT_PASTE, "&Paste\tCtrl+V"),
    ITEM(ID_EDIT_DELETE, "&Delete\tDel"),
    LAST(ID_EDIT_SELECT_ALL, "Select &All\tCtrl+A"),
    POP("&Tools"),
    ITEM(ID_TOOL_PALETTE, "&Music Palette\tAlt+1"),
    ITEM(ID_TOOL_MIXER, "Mi&xer\tAlt+2"),
    ITEM(ID_TOOL_INSPECTOR, "&Inspector\tAlt+3"),
    {MF_SEPARATOR, 0, nullptr},
    POP("&Toolbars"),
    ITEM(ID_TOOLBAR_FILE, "&File"),
    ITEM(ID_TOOLBAR_EDIT, "&Edit"),
    ITEM(ID_TOOLBAR_PERFORM, "&Performance"),
    ITEM(ID_TOOLBAR_TIME, "Ti&me"),
    {MF_SEPARATOR, 0, nullptr},
    LAST(ID_TOOLBAR_HIDE_ALL, "Hide All\tCtrl+K"),
    ITEM(ID_VIEW_STATUS_BAR, "&Status Bar"),
    {MF_SEPARATOR, 0, nullptr},
    POP("&Preferences"),
    LAST(ID_PREFS_FIRST, "Plugin Prefs"),
    LAST(ID_DEVICE_WIZARD, "&Device Wizard..."),
    POP("&Window"),
    ITEM(ID_WINDOW_CLOSE, "&Close"),
    ITEM(ID_WINDOW_CLOSE_ALL, "Close Al&l"),
    {MF_SEPARATOR, 0, nullptr},
    ITEM(ID_WINDOW_CASCADE, "Casca&de"),
    ITEM(ID_WINDOW_TILE_HORZ, "Tile &Horizontally"),
    LAST(ID_WINDOW_TILE_VERT, "Tile &Vertically"),
    POPEND("&Help"),
    ITEM(ID_HELP_FINDER, "Vantrel Corvale &Help\tF1"),
    ITEM(ID_TIP_OF_THE_DAY, "&Tip of the Day..."),
    {MF_SEPARATOR, 0, nullptr},
    POP("Vantrel on the &Web"),
    LAST(ID_WEB_HOME, "Vantrel &Home Page"),
    {MF_SEPARATOR, 0, nullptr},
    ITEM(ID_MIDI_RESET, "Midi &Reset\tCtrl+F1"),
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_APP_ABOUT, "&About Vantrel Corvale..."},
};

// FVIRTKEY makes the key field a virtual-key code instead of a character. Codes of letters and
// digits equal their upper-case ASCII values, so letters have to be written in capitals: 'a' is
// 0x61, the code of keypad 1.
#define V FVIRTKEY
// Keys for the document's windows, registered under the same id as kMusicMenu. The modifiers have
// to match exactly, so Ctrl+O opens a file while Ctrl+Shift+O reaches ID_CHANNEL_MODE; the pairs
// on S and X work the same way. VK_ADD and VK_SUBTRACT are the keypad's keys, as the "Num +" and
// "Num -" in the View menu say, and the plus and minus of the main keyboard have other codes.
const ACCEL kMusicAccel[] = {
    {V | FCONTROL, '1', ID_SELECT_MODE},
    {V | FCONTROL, '2', ID_EDIT_MODE},
    {V | FCONTROL, '3', ID_ENABLE_HOTKEYS},
    {V | FALT, '1', ID_TOOL_PALETTE},
    {V | FALT, '2', ID_TOOL_MIXER},
    {V | FALT, '3', ID_TOOL_INSPECTOR},
    {V | FCONTROL, 'A', ID_EDIT_SELECT_ALL},
    {V | FCONTROL, 'C', ID_EDIT_COPY},
    {V | FCONTROL, 'X', ID_EDIT_CUT},
    {V | FCONTROL, 'V', ID_EDIT_PASTE},
    {V | FCONTROL, 'D', ID_SELECT_NONE},
    {V | FCONTROL, 'E', ID_SELECT_EVENTS},
    {V | FCONTROL, 'M', ID_SELECT_DRAG},
    {V | FCONTROL, 'G', ID_GOTO},
    {V | FCONTROL, 'K', ID_TOOLBAR_HIDE_ALL},
    {V | FCONTROL, 'N', ID_FILE_NEW},
    {V | FCONTROL, 'O', ID_FILE_OPEN},
    {V | FCONTROL, 'W', ID_FILE_CLOSE},
    {V | FCONTROL | FSHIFT, 'O', ID_CHANNEL_MODE},
    {V | FCONTROL | FSHIFT, 'X', ID_SYSEX},
    {V | FCONTROL, 'P', ID_FILE_PRINT},
    {V | FCONTROL, 'S', ID_FILE_SAVE},
    {V | FCONTROL | FSHIFT, 'S', ID_FILE_SAVE_AS},
    {V | FCONTROL, 'Y', ID_EDIT_REDO},
    {V | FCONTROL, 'Z', ID_EDIT_UNDO},
    {V, VK_ADD, ID_ZOOM_IN},
    {V, VK_SUBTRACT, ID_ZOOM_OUT},
    {V, VK_F1, ID_HELP},
    {V | FSHIFT, VK_F1, ID_CONTEXT_HELP},
    {V | FCONTROL, VK_F1, ID_MIDI_RESET},
    {V | FSHIFT, VK_F10, ID_CONTEXT_MENU},
    {V | FALT, VK_RETURN, ID_EDIT_PROPERTIES},
};
// Keys for the frame without a document, registered under the same id as kMainMenu. Each entry
// here also stands in kMusicAccel with the same command, so a key meant to work in both states has
// to be added or changed in both tables. Keys such as Ctrl+1 to Ctrl+3 and the two zoom keys are
// in the document's table only.
const ACCEL kMainAccel[] = {
    {V | FALT, '1', ID_TOOL_PALETTE},
    {V | FALT, '2', ID_TOOL_MIXER},
    {V | FALT, '3', ID_TOOL_INSPECTOR},
    {V | FCONTROL, 'C', ID_EDIT_COPY},
    {V | FCONTROL, 'X', ID_EDIT_CUT},
    {V | FCONTROL, 'V', ID_EDIT_PASTE},
    {V | FCONTROL, 'K', ID_TOOLBAR_HIDE_ALL},
    {V | FCONTROL, 'N', ID_FILE_NEW},
    {V | FCONTROL, 'O', ID_FILE_OPEN},
    {V | FCONTROL, 'W', ID_FILE_CLOSE},
    {V | FCONTROL, 'P', ID_FILE_PRINT},
    {V | FCONTROL, 'Z', ID_EDIT_UNDO},
    {V, VK_F1, ID_HELP},
    {V | FSHIFT, VK_F1, ID_CONTEXT_HELP},
    {V | FCONTROL, VK_F1, ID_MIDI_RESET},
    {V | FSHIFT, VK_F10, ID_CONTEXT_MENU},
    {V | FALT, VK_RETURN, ID_EDIT_PROPERTIES},
};
#undef V

// Bars used until the bar classes of their own are in place: the commands
// of each bar as plain buttons.
const PfDialogItem kFileBarItems[] = {
    {"Button", "New", ID_FILE_NEW, WS_VISIBLE | BS_PUSHBUTTON, 0, 2, 2, 26, 14},
    {"Button", "Open", ID_FILE_OPEN, WS_VISIBLE | BS_PUSHBUTTON, 0, 30, 2, 26, 14},
    {"Button", "Save", ID_FILE_SAVE, WS_VISIBLE | BS_PUSHBUTTON, 0, 58, 2, 26, 14},
    {"Button", "Print", ID_FILE_PRINT, WS_VISIBLE | BS_PUSHBUTTON, 0, 86, 2, 26, 14},
};
// These buttons send ids of their own, ID_BAR_SELECT_MODE and its neighbours, and not the menu's
// ID_SELECT_MODE, ID_EDIT_MODE and ID_ENABLE_HOTKEYS. A handler for the menu command alone does
// not hear them. The buttons are 28 wide and start every 30 units, which leaves gaps of 2.
const PfDialogItem kEditBarItems[] = {
    {"Button", "Select", ID_BAR_SELECT_MODE, WS_VISIBLE | BS_PUSHBUTTON, 0, 2, 2, 28, 14},
    {"Button", "Edit", ID_BAR_EDIT_MODE, WS_VISIBLE | BS_PUSHBUTTON, 0, 32, 2, 28, 14},
    {"Button", "Keys", ID_BAR_HOTKEYS, WS_VISIBLE | BS_PUSHBUTTON, 0, 62, 2, 28, 14},
};
// The buttons send the same commands as the Perform menu, so one handler serves both. "Loop" sends
// ID_PERFORM_OPTIONS, the command of the options dialog. The positions are worked out by hand:
// each x is the one before plus its width plus 2, as in 22 + 24 + 2 = 48 for "Rec". A changed
// width moves every button to its right and the width of the bar in kBarTemplates.
const PfDialogItem kTransportBarItems[] = {
    {"Button", "<<", ID_PERFORM_REWIND, WS_VISIBLE | BS_PUSHBUTTON, 0, 2, 2, 18, 14},
    {"Button", "Play", ID_PERFORM_PLAY, WS_VISIBLE | BS_PUSHBUTTON, 0, 22, 2, 24, 14},
    {"Button", "Rec", ID_PERFORM_RECORD, WS_VISIBLE | BS_PUSHBUTTON, 0, 48, 2, 24, 14},
    {"Button", "Pause", ID_PERFORM_PAUSE, WS_VISIBLE | BS_PUSHBUTTON, 0, 74, 2, 26, 14},
    {"Button", "Stop", ID_PERFORM_STOP, WS_VISIBLE | BS_PUSHBUTTON, 0, 102, 2, 24, 14},
    {"Button", "Step", ID_PERFORM_STEP, WS_VISIBLE | BS_PUSHBUTTON, 0, 128, 2, 24, 14},
    {"Button", ">>", ID_PERFORM_FORWARD, WS_VISIBLE | BS_PUSHBUTTON, 0, 154, 2, 18, 14},
    {"Button", "Loop", ID_PERFORM_OPTIONS, WS_VISIBLE | BS_PUSHBUTTON, 0, 174, 2, 24, 14},
};
// The time is plain text that sends no command. Its id of -1 is the usual one for a static control
// that nobody looks up, so code that wants to change this text needs a real id here.
const PfDialogItem kTimeBarItems[] = {
    {"Static", "1:1:000", -1, WS_VISIBLE, 0, 4, 5, 60, 10},
};
// Ties each bar's id to its size, caption, font and controls. Sizes are in dialog units, which
// scale with the font that DS_SETFONT brings in, here Arial 8. Each width is the right edge of the
// last control plus the left margin: 86 + 26 + 2 = 114 for the file bar and 4 + 60 + 4 = 68 for
// the time bar. WS_CHILD is there because a bar lives inside another window. The counts come from
// std::size, so adding a control to an array needs no change here beyond the width.
const PfDialogTemplate kBarTemplates[] = {
    {IDD_FILE_BAR, WS_CHILD | DS_SETFONT, 0, 0, 0, 114, 18, "File", "Arial", 8, kFileBarItems, std::size(kFileBarItems),
     nullptr, 0},
    {IDD_EDIT_BAR, WS_CHILD | DS_SETFONT, 0, 0, 0, 92, 18, "Edit", "Arial", 8, kEditBarItems, std::size(kEditBarItems),
     nullptr, 0},
    {IDD_TRANSPORT_BAR, WS_CHILD | DS_SETFONT, 0, 0, 0, 200, 18, "Performance", "Arial", 8, kTransportBarItems,
     std::size(kTransportBarItems), nullptr, 0},
    {IDD_TIME_BAR, WS_CHILD | DS_SETFONT, 0, 0, 0, 68, 18, "Time", "Arial", 8, kTimeBarItems, std::size(kTimeBarItems),
     nullptr, 0},
};

}  // namespace

// Hands the tables to the platform layer under the ids that the rest of the program loads them by.
// It has to run before the first string, menu, key table or bar template is looked up. Further
// calls return at once.
void RegisterAppResources() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStringTable("corvale", kStrings, std::size(kStrings));
  // A single id names a string, a menu and a key table, which do not clash since each kind is
  // registered by a call of its own. MFC relies on this: a frame loads its title, menu and keys by
  // one id. MCCreateDocTemplate passes IDR_MUSICTYPE, so the document's three resources must stay
  // under that id.
  RegisterMenuTable("corvale", IDR_MUSICTYPE, kMusicMenu, std::size(kMusicMenu));
  RegisterMenuTable("corvale", IDR_MAINFRAME, kMainMenu, std::size(kMainMenu));
  RegisterAcceleratorTable("corvale", IDR_MUSICTYPE, kMusicAccel, std::size(kMusicAccel));
  RegisterAcceleratorTable("corvale", IDR_MAINFRAME, kMainAccel, std::size(kMainAccel));
  RegisterDialogTable("corvale-bars", kBarTemplates, std::size(kBarTemplates));
}
