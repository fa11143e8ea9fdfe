// The strings and dialog templates of the document manager and of the go-to,
// performance options and undo history dialogs.
#include "app/DocResources.h"

#include <iterator>
#include <string>
#include <vector>

#include "app/AppPictures.h"
#include "interface/controls/MCBitmap.h"
#include "platform/dialogs.h"
#include "platform/framework.h"

namespace {

// A tip uses the ID of its control as its string ID, so both kinds of ID share one number range
// here and a new IDS_ value must not equal one of the IDC_PO_ values. The file filters are pairs
// of label and pattern list, each part ended by "\n", with ";" between patterns: "*.mid;*.rmi" is
// one choice that matches both endings. In IDS_WAVE_RELINK the %s must stay before the %d, because
// printf-style arguments are matched by position.
const PfStringEntry kStrings[] = {
    {IDS_WAVE_RELINK,
     "The wave file, %s, located on track %d cannot be found.  Would you like to specify a new path for the wave "
     "file?"},
    {IDS_ADVANCED_TIP, "Toggle advanced settings"},
    {IDS_ADVANCED_SHOW, "&Advanced >>"},
    {IDS_ADVANCED_HIDE, "&Advanced <<"},
    {IDS_FILTER_MUSIC, "All Music Files (*.qzm; *.mid; *.rmi)\n*.qzm;*.mid;*.rmi\n"},
    {IDS_FILTER_NATIVE, "Corvale Music Files (*.qzm)\n*.qzm\n"},
    {IDS_FILTER_MIDI, "Midi Files (*.mid; *.rmi)\n*.mid;*.rmi\n"},
    {IDS_FILTER_ALL, "All Files (*.*)\n*.*\n"},
    {IDS_OPEN_NAMES_TOO_LONG,
     "The names of the selected files are too long to open them at once.  Please select fewer files."},
    {IDS_TEMPLATE_EXISTS, "A template named \"%s\" already exists.  Please select a different name."},
    {IDS_TEMPLATE_NAME_EMPTY, "Please enter a name for the template."},
    {IDS_TEMPLATE_NAME_FOLDER,
     "\"%s\" cannot be the name of a template: a name may not contain \"/\" or \"\\\" or be \".\" or \"..\"."},
    {IDS_TEMPLATE_NAME_TILDE,
     "\"%s\" cannot be the name of a template: names beginning with \"~\" are kept for backup files and are not "
     "listed.  Please select a different name."},
    {IDS_GOTO_PAST_END, "The location you specified is past the end of this file.  Relocating to the end."},
    {IDS_BAD_PLAY_REGION,
     "You have specified an invalid play region.  Be sure the start and stop times are not the same or there will "
     "be no playback."},
    {IDS_BAD_RECORD_REGION,
     "You have specified an invalid record region.  Be sure the start and stop times are not the same or there "
     "will be no recording."},
    {IDS_WAVE_OPEN_ERROR, "Error opening file %s."},
    {IDS_WAVE_MUST_BE_PCM, "Wave files must be in standard PCM format."},
    {IDS_WAVE_NOT_PCM, "Wave file %s is not in standard PCM format."},
    // Tips of the performance options' controls.
    {IDC_PO_AUTO_REWIND, "Rewind to the last start location after performance stops"},
    {IDC_PO_TAKE_SAME, "Each loop take is recorded to the same track"},
    {IDC_PO_TAKE_MONITOR, "Each take is recorded to a new track, previous takes are performed as well"},
    {IDC_PO_TAKE_MUTE, "Each take is recorded to a new track, previous takes are muted"},
    {IDC_PO_LEAD_IN, "Perform lead-in measures before recording starts"},
    {IDC_PO_LEAD_IN_COUNT, "Number of lead-in measures before recording starts"},
    {IDC_PO_LEAD_IN_LOOP, "If loop recording use lead-in measures for each take"},
    {IDC_PO_REPLACE, "New data replaces existing data"},
    {IDC_PO_MERGE, "New data is merged with any existing data"},
    {IDC_PO_RECORD_REGION,
     "Select region for recording.  If unselected recording happens until the Stop button is pressed."},
    {IDC_PO_PLAY_REGION, "Select region for playback.  If unselected the entire document is played."},
    {IDC_PO_REC_BEGIN, "Set record region to start at the beginning of the document"},
    {IDC_PO_REC_END, "Set record region to stop at the end of the document"},
    {IDC_PO_REC_START, "Specify location where recording starts (Punch In)"},
    {IDC_PO_REC_STOP, "Specify location where recording stops (Punch Out)"},
    {IDC_PO_PLAY_BEGIN, "Set play region to start at the beginning of the document"},
    {IDC_PO_PLAY_END, "Set play region to stop at the end of the document"},
    {IDC_PO_PLAY_START, "Specify location where playback starts"},
    {IDC_PO_PLAY_STOP, "Specify location where playback stops"},
    {IDC_PO_RESET, "Reset performance variables"},
    {IDS_UNDO_START, "< Start >"},
    {IDS_UNDO_CLEAR_TITLE, "Clear Undo History"},
    {IDS_UNDO_CLEAR_TEXT, "This operation clears the undo stack and cannot be undone.  Do you want to proceed?"},
    {IDS_NO_MAIL_HANDLER,
     "No mail program is installed on this desktop, so %s cannot be sent.  Install the desktop's mail handler "
     "(xdg-email) and a mail program, or attach the file to a message yourself."},
    {IDS_MAIL_FAILED, "%s could not be handed to the mail program."},
    {IDS_SEND_SAVE_TITLE, "Save File Before Send"},
    {IDS_SEND_SAVE_TEXT,
     "Before this file can be sent through the mail you must save your changes.  Would you like to save the file "
     "now?"},
};

// Each item style here carries WS_VISIBLE, since a control without it starts hidden. WS_TABSTOP is
// left off for texts, frames and radio buttons, where the Tab key is not to stop at each one.
const DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// The system paints no caption on an owner-drawn button. The captions used with this style match
// the stems of picture names: "GOTOBEGIN" goes with GOTOBEGIN0 to GOTOBEGIN2 from
// RegisterGotoFaces, so the two spellings must agree.
const DWORD kFace = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
// The default button answers the Enter key. In these tables it is the item with the ID IDOK, one
// to a dialog.
const DWORD kDefPush = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
const DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
// The first radio button of a set adds WS_GROUP and WS_TABSTOP at its own entry. Tab then enters
// the set once, the arrow keys move within it, and choosing one button clears the others up to the
// next item with WS_GROUP.
const DWORD kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
// ES_AUTOHSCROLL lets the text run on past the width of the box; without it, typing would stop at
// the right edge.
const DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
const DWORD kText = WS_VISIBLE | SS_LEFT;
const DWORD kGroup = WS_VISIBLE | BS_GROUPBOX;
// DS_SETFONT makes the font name and size in the template count. Dialog units are measured from
// that font, so changing either one rescales the whole layout.
const DWORD kModal = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// The last four numbers of an item are left, top, width and height in dialog units. Cancel ends at
// 157 + 50 = 207 and 116 + 14 = 130; a margin of 7 makes that the 214 by 137 given in kTemplates,
// so the two tables change together. LVS_SORTASCENDING places rows by their text, so the index of
// a row need not follow the order of insertion.
const PfDialogItem kNewItems[] = {
    {"Static", "Select the type of music document you would like to create:", -1, kText, 0, 7, 7, 200, 10},
    {WC_LISTVIEW, "", IDC_NEW_LIST,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_LIST | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SORTASCENDING |
         LVS_AUTOARRANGE,
     0, 7, 20, 200, 90},
    {"Button", "Create", IDOK, kDefPush, 0, 100, 116, 50, 14},
    {"Button", "Cancel", IDCANCEL, kPush, 0, 157, 116, 50, 14},
};

// Several items share the ID -1, so none of them can be looked up by it; an item that code must
// reach needs an ID of its own. The order of the table is also the Tab order: list, name, Save,
// Cancel.
const PfDialogItem kSaveTemplateItems[] = {
    {"Static", "Current Templates", -1, kText, 0, 7, 7, 120, 10},
    {WC_LISTVIEW, "", IDC_TEMPLATE_LIST,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_LIST | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SORTASCENDING |
         LVS_AUTOARRANGE,
     0, 7, 19, 200, 70},
    {"Static",
     "Please enter a name for the new template.  This name will appear in the list of available templates when "
     "you create a new file.",
     -1, kText, 0, 7, 94, 200, 26},
    {"Static", "Template Name", -1, kText, 0, 7, 124, 60, 10},
    {"Edit", "", IDC_TEMPLATE_NAME, kEdit, 0, 70, 122, 137, 12},
    {"Button", "Save", IDOK, kDefPush, 0, 100, 142, 50, 14},
    {"Button", "Cancel", IDCANCEL, kPush, 0, 157, 142, 50, 14},
};

// A static text cannot take the focus, so its "&" key hands it to the next item: "Enter &time:"
// must stay directly before the time box and "Select &marker to jump to:" directly before the
// list. The layout is the opened one, which is why the button starts with the caption of
// IDS_ADVANCED_HIDE: the list ends at 74 + 70 = 144, and a margin of 7 gives the height of 151.
// The items from 62 down form the advanced part.
const PfDialogItem kGotoItems[] = {
    {"Static", "Enter &time:", -1, kText, 0, 7, 9, 50, 10},
    {"Edit", "", IDC_GOTO_TIME, kEdit, 0, 60, 7, 80, 12},
    {"Button", "GOTOBEGIN", IDC_GOTO_BEGIN, kFace, 0, 7, 24, 16, 14},
    {TRACKBAR_CLASS, "", IDC_GOTO_SLIDER, WS_VISIBLE | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS, 0, 25, 24, 114, 14},
    {"Button", "GOTOEND", IDC_GOTO_END, kFace, 0, 141, 24, 16, 14},
    {"Button", "OK", IDOK, kDefPush, 0, 175, 7, 57, 14},
    {"Button", "Cancel", IDCANCEL, kPush, 0, 175, 24, 57, 14},
    {"Button", "&Advanced <<", IDC_ADVANCED, kPush, 0, 175, 41, 57, 14},
    {"Static", "Select &marker to jump to:", -1, kText, 0, 7, 62, 140, 10},
    {"ListBox", "", IDC_GOTO_LIST, WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0, 7, 74, 140, 70},
    {"Button", "Show Events", -1, kGroup, 0, 152, 62, 80, 82},
    {"Button", "Mar&kers", IDC_GOTO_MARKERS, kCheck, 0, 157, 74, 72, 10},
    {"Button", "Rehearsal &Letters", IDC_GOTO_REHEARSAL, kCheck, 0, 157, 90, 72, 10},
    {"Button", "Te&xt", IDC_GOTO_TEXT, kCheck, 0, 157, 106, 72, 10},
    {"Button", "C&ue Points", IDC_GOTO_CUES, kCheck, 0, 157, 122, 72, 10},
};

// WS_GROUP bounds the two radio sets. The first runs from "Add a new track and mute old tracks" to
// the "Record Options" frame, the second from "Merge with existing" to "Record Region :". Without
// the mark on the item after a set, the set would run on into the controls that follow. The
// picture buttons are 14 high and the edit boxes 12, so a button starts one unit higher, 74
// against 75, to share the same middle line.
const PfDialogItem kPerfItems[] = {
    {"Button", "Transport Options", -1, kGroup, 0, 7, 4, 162, 66},
    {"Button", "Automatic Rewind to Last Start Position", IDC_PO_AUTO_REWIND, kCheck, 0, 12, 16, 152, 10},
    {"Button", "Automatic Stop after Last Note", IDC_PO_AUTO_STOP, kCheck, 0, 12, 30, 152, 10},
    {"Button", "Enable Loop Mode", IDC_PO_LOOP, kCheck, 0, 12, 44, 152, 10},
    {"Button", "Loop Settings", -1, kGroup, 0, 7, 74, 162, 60},
    {"Button", "Add a new track and mute old tracks", IDC_PO_TAKE_MUTE, kRadio | WS_GROUP | WS_TABSTOP, 0, 12, 86, 140,
     10},
    {"Button", "Add a new track and monitor all tracks", IDC_PO_TAKE_MONITOR, kRadio, 0, 12, 100, 152, 10},
    {"Button", "Use the same track", IDC_PO_TAKE_SAME, kRadio, 0, 12, 114, 152, 10},
    {"Button", "Record Options", -1, kGroup | WS_GROUP, 0, 174, 4, 160, 130},
    {"Button", "Lead-In Measures:", IDC_PO_LEAD_IN, kCheck | WS_GROUP, 0, 179, 16, 80, 10},
    {"Edit", "", IDC_PO_LEAD_IN_COUNT, kEdit | ES_NUMBER, 0, 262, 14, 40, 12},
    {"Button", "For each loop", IDC_PO_LEAD_IN_LOOP, kCheck, 0, 189, 30, 100, 10},
    {"Button", "Merge with existing", IDC_PO_MERGE, kRadio | WS_GROUP | WS_TABSTOP, 0, 179, 44, 80, 10},
    {"Button", "Replace existing", IDC_PO_REPLACE, kRadio, 0, 262, 44, 70, 10},
    {"Button", "Record Region :", IDC_PO_RECORD_REGION, kCheck | WS_GROUP, 0, 179, 60, 80, 10},
    {"Button", "GOTOBEGIN", IDC_PO_REC_BEGIN, kFace, 0, 179, 74, 16, 14},
    {"Edit", "", IDC_PO_REC_START, kEdit, 0, 197, 75, 55, 12},
    {"Edit", "", IDC_PO_REC_STOP, kEdit, 0, 255, 75, 55, 12},
    {"Button", "GOTOEND", IDC_PO_REC_END, kFace, 0, 313, 74, 16, 14},
    {"Button", "Play Region :", IDC_PO_PLAY_REGION, kCheck, 0, 179, 94, 80, 10},
    {"Button", "GOTOBEGIN", IDC_PO_PLAY_BEGIN, kFace, 0, 179, 108, 16, 14},
    {"Edit", "", IDC_PO_PLAY_START, kEdit, 0, 197, 109, 55, 12},
    {"Edit", "", IDC_PO_PLAY_STOP, kEdit, 0, 255, 109, 55, 12},
    {"Button", "GOTOEND", IDC_PO_PLAY_END, kFace, 0, 313, 108, 16, 14},
    {"Button", "OK", IDOK, kDefPush, 0, 174, 140, 50, 14},
    {"Button", "Cancel", IDCANCEL, kPush, 0, 229, 140, 50, 14},
    {"Button", "Reset", IDC_PO_RESET, kPush, 0, 284, 140, 50, 14},
};

// The list box has no LBS_SORT, so entries keep the order in which they are added, as a history
// needs. LBS_NOTIFY reports clicks and double clicks to the dialog.
const PfDialogItem kUndoItems[] = {
    {"ListBox", "", IDC_UNDO_LIST, WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0, 7, 7, 140, 100},
    {"Button", "OK", IDOK, kDefPush, 0, 154, 7, 50, 14},
    {"Button", "Cancel", IDCANCEL, kPush, 0, 154, 24, 50, 14},
    {"Button", "&Clear", IDC_UNDO_CLEAR, kPush, 0, 154, 41, 50, 14},
};

// The item counts come from std::size, so a new item is counted without a second edit. IDD_OPEN
// has no items and passes nullptr with 0, as std::size needs a real array. The last pair of each
// entry is for initial list contents, which none of these dialogs has.
const PfDialogTemplate kTemplates[] = {
    {IDD_NEW, kModal, 0, 0, 0, 214, 137, "New Music Document", "Arial", 8, kNewItems, std::size(kNewItems), nullptr, 0},
    // The open dialog's own part only places the standard controls.
    {IDD_OPEN, WS_CHILD | DS_CONTROL | DS_SETFONT, 0, 0, 0, 218, 99, nullptr, "Arial", 8, nullptr, 0, nullptr, 0},
    {IDD_SAVE_TEMPLATE, kModal, 0, 0, 0, 214, 163, "Save As Template", "Arial", 8, kSaveTemplateItems,
     std::size(kSaveTemplateItems), nullptr, 0},
    {IDD_GOTO, kModal, 0, 0, 0, 239, 151, "Go To", "Arial", 8, kGotoItems, std::size(kGotoItems), nullptr, 0},
    {IDD_PERF_OPTIONS, kModal, 0, 0, 0, 341, 161, "Performance Options", "Arial", 8, kPerfItems, std::size(kPerfItems),
     nullptr, 0},
    {IDD_UNDO_HISTORY, kModal, 0, 0, 0, 211, 114, "Undo History", "Arial", 8, kUndoItems, std::size(kUndoItems),
     nullptr, 0},
};

// The faces of the buttons that go to the start and to the end: a bar and a
// triangle on the transparent colour (blue), normal, pressed (moved down
// and right by a pixel) and disabled (grey).
std::vector<BYTE> GotoFace(bool toEnd, int state) {
  const int w = 15, shift = state == 1 ? 1 : 0;
  // The function passed here answers for one pixel whether it belongs to the figure. With 13 rows,
  // numbered 0 to 12, row 6 is the exact middle.
  return FaceDib(w, 13, state == 2, [&](int x, int y) {
    const int gx = (toEnd ? w - 1 - x : x) - shift, gy = y - shift;
    // The figure is described once, as the begin button shows it, and the end button reaches the
    // same tests with its columns counted from the right. Unpressed, the bar fills columns 3 and 4
    // of rows 2 to 10.
    const bool bar = gx >= 3 && gx <= 4 && gy >= 2 && gy <= 10;
    // Distance from the middle row: 0 in row 6, 4 in rows 2 and 10.
    const int dy = gy < 6 ? 6 - gy : gy - 6;
    // Each row away from the middle starts one column later. Row 6 fills columns 5 to 11, rows 2
    // and 10 only 9 to 11, so the point touches the bar.
    const bool triangle = gx >= 5 + dy && gx <= 11 && gy >= 2 && gy <= 10;
    return bar || triangle;
  });
}

// Two directions in three states make six pictures.
void RegisterGotoFaces() {
  for (int end = 0; end < 2; ++end)
    for (int state = 0; state < 3; ++state) {
      // The digit is the state as GotoFace counts it, so "GOTOEND2" is the disabled end button.
      const std::string name = std::string(end ? "GOTOEND" : "GOTOBEGIN") + std::to_string(state);
      // Faces the program registered already are kept.
      if (MCBitmapResources::Find(name.c_str())) continue;
      // Drawn only after the lookup has failed, so a picture that is kept costs no drawing.
      const std::vector<BYTE> face = GotoFace(end != 0, state);
      MCBitmapResources::Register(name.c_str(), face.data(), face.size());
    }
}

}  // namespace

// The initializer of a function-level static runs once, even when threads race to it, so later
// calls register nothing again. Call this before the first use of the strings, dialogs or pictures
// above.
void AppDocResources() {
  static const bool registered = [] {
    // AppEditResources makes this call too, so neither function relies on the other having run
    // first.
    AfxRegisterFrameworkStrings();
    RegisterStringTable("corvale-documents", kStrings, std::size(kStrings));
    RegisterDialogTable("corvale-documents", kTemplates, std::size(kTemplates));
    RegisterGotoFaces();
    return true;
  }();
  (void)registered;
}
