// The strings, dialog templates and menus of the editing dialogs.
#include "app/EditResources.h"

#include <iterator>

#include "platform/dialogs.h"
#include "platform/framework.h"

namespace {

// Here too a control's ID doubles as the ID of its tip. Where a tip holds "\n", the part before it
// is the long description and the part after it the short tip, as is usual in MFC. IDS_SX_FILTER
// separates label and patterns with "|" and ends with "||", unlike the "\n" filters of
// DocResources.cpp, so the two forms cannot be swapped between their callers.
const PfStringEntry kStrings[] = {
    {IDS_AM_ONLY_MEASURES,
     "There are only %d measures in this document.  Would you like to add the measures at the end of the "
     "document?"},
    {IDC_AM_COUNT, "Number of measures to add"},
    {IDC_RM_COUNT, "Number of measures to remove"},
    {IDS_RM_WARN_TITLE, "Cannot Undo Remove Measures"},
    {IDS_RM_WARN_TEXT, "You cannot undo removal of measures.  Are you sure you want to continue?"},
    {IDS_RM_ONE_MEASURE, "The document must have at least one measure."},
    {IDS_RS_WARN_TITLE, "Cannot Undo Remove Staff"},
    {IDS_RS_WARN_TEXT, "You cannot undo removal of staves.  Are you sure you want to continue?"},
    {IDS_AP_NO_LABEL, "You must provide a label for the part."},
    {IDS_SE_TYPES_SELECTED, "%d types selected"},
    {IDC_SX_SEND, "Send selected message to midi device(s)"},
    {IDC_SX_NORMAL, "List of System Exclusive messages in the current document\nSysEx messages in document"},
    {IDS_SX_WARN_TITLE, "Cannot Undo Remove SysEx"},
    {IDS_SX_WARN_TEXT,
     "You cannot undo removal of the selected system exclusive messages.  Are you sure you want to continue?"},
    {IDC_SXE_NAME, "Descriptive name for the message\nMsg Name"},
    {IDC_SXE_TIME, "Time where the message occurs\nMsg time"},
    {IDC_SXE_DATA, "Raw bytes of system exclusive data (hex format)\nMsg data"},
    {IDS_SX_FILTER, "SysEx binaries (*.syx)|*.syx|All Files (*.*)|*.*||"},
    {IDS_SX_READ_CAPTION, "Sysex File Read Error"},
    {IDS_SX_READ_ERROR, "There was an unexpected error while reading sysex binary.\nError code: %d"},
    {IDS_SX_WRITE_CAPTION, "Sysex File Write Error"},
    {IDS_SX_WRITE_ERROR, "There was an unexpected error while saving sysex binary.\nError code: %d"},
    {IDS_SX_BAD_DATA_CAPTION, "System Exclusive Data"},
};

// The style names repeat those of DocResources.cpp without a clash, because each file keeps its
// own in an unnamed namespace. A change made here does not reach the dialogs there.
const DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// The captions used with this style are picture names, not words to read. GOTOBEGIN and GOTOEND
// match the stems registered by RegisterGotoFaces in DocResources.cpp; AppEditResources registers
// no pictures itself, so those must be there before a dialog looks for them.
const DWORD kFace = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
const DWORD kDefPush = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
const DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
// WS_TABSTOP is missing on purpose of the set: the first button of each set adds it together with
// WS_GROUP, and the arrow keys reach the rest.
const DWORD kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
const DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
const DWORD kText = WS_VISIBLE | SS_LEFT;
const DWORD kGroup = WS_VISIBLE | BS_GROUPBOX;
// CBS_DROPDOWNLIST allows a choice from the list but no typing. The height in an item of this
// style covers the opened list, which is why it is 80 to 120 although the closed box takes a
// single line.
const DWORD kDropList = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
const DWORD kModal = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
// LVS_SHOWSELALWAYS keeps the chosen row marked after the focus has moved to a button such as Edit
// or Remove, so the user still sees which row the button will act on. LVS_SINGLESEL limits that
// choice to one row.
const DWORD kReport = WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;

// The three places form one radio set, closed by WS_GROUP on the measure box after them. That box
// serves both "Before" and "After" and stands midway between them: their middles are 38 + 5 = 43
// and 54 + 5 = 59, and its own is 45 + 6 = 51. ES_NUMBER limits typing to digits, but an empty box
// or a 0 is still possible.
const PfDialogItem kAddMeasureItems[] = {
    {"Static", "Number of measures to add:", -1, kText, 0, 7, 9, 100, 10},
    {"Edit", "", IDC_AM_COUNT, kEdit | ES_NUMBER, 0, 110, 7, 50, 12},
    {"Button", "Location", -1, kGroup, 0, 7, 26, 153, 62},
    {"Button", "&Before Measure", IDC_AM_BEFORE, kRadio | WS_GROUP | WS_TABSTOP, 0, 13, 38, 80, 10},
    {"Button", "&After Measure", IDC_AM_AFTER, kRadio, 0, 13, 54, 80, 10},
    {"Button", "At &End of Score", IDC_AM_END, kRadio, 0, 13, 70, 80, 10},
    {"Edit", "", IDC_AM_REFERENCE, kEdit | ES_NUMBER | WS_GROUP, 0, 100, 45, 50, 12},
    {"Button", "OK", IDOK, kDefPush, 0, 167, 7, 50, 14},
    {"Button", "Cancel", IDCANCEL, kPush, 0, 167, 24, 50, 14},
};

// From and To each have a picture button on the outer side, so the row reads begin button, first
// measure, last measure, end button. Table order gives the same Tab order. The row ends at 152 +
// 16 = 168, short of the buttons at 177.
const PfDialogItem kRemoveMeasureItems[] = {
    {"Static", "Number of measures to remove:", -1, kText, 0, 7, 9, 110, 10},
    {"Edit", "", IDC_RM_COUNT, kEdit | ES_NUMBER, 0, 120, 7, 45, 12},
    {"Static", "From", -1, kText, 0, 7, 30, 25, 10},
    {"Button", "GOTOBEGIN", IDC_RM_BEGIN, kFace, 0, 33, 28, 16, 14},
    {"Edit", "", IDC_RM_FROM, kEdit | ES_NUMBER, 0, 51, 29, 40, 12},
    {"Static", "To", -1, kText, 0, 97, 30, 12, 10},
    {"Edit", "", IDC_RM_TO, kEdit | ES_NUMBER, 0, 110, 29, 40, 12},
    {"Button", "GOTOEND", IDC_RM_END, kFace, 0, 152, 28, 16, 14},
    {"Button", "OK", IDOK, kDefPush, 0, 177, 7, 50, 14},
    {"Button", "Cancel", IDCANCEL, kPush, 0, 177, 24, 50, 14},
};

// Only the pre-start list has buttons to move a row up or down; it is sent as a sequence, so its
// order matters. There is no Cancel button, but Esc and the close box of the caption still send
// IDCANCEL in a standard dialog, so that ID has to be expected as well as IDOK.
const PfDialogItem kSysExItems[] = {
    {"Button", "Pre-Start Messages", -1, kGroup, 0, 7, 4, 230, 84},
    {WC_LISTVIEW, "", IDC_SX_PRESTART, kReport, 0, 13, 16, 180, 50},
    {"Button", "MOVEUP", IDC_SX_UP, kFace, 0, 198, 16, 16, 14},
    {"Button", "MOVEDOWN", IDC_SX_DOWN, kFace, 0, 216, 16, 16, 14},
    {"Button", "Send Pre-Start Sequence", IDC_SX_SEND_PRESTART, kPush, 0, 13, 70, 100, 14},
    {"Button", "Normal Messages", -1, kGroup, 0, 7, 92, 230, 90},
    {WC_LISTVIEW, "", IDC_SX_NORMAL, kReport, 0, 13, 104, 218, 56},
    {"Button", "&Send Now", IDC_SX_SEND, kPush, 0, 13, 164, 60, 14},
    {"Button", "New...", IDC_SX_NEW, kPush, 0, 244, 7, 50, 14},
    {"Button", "Edit...", IDC_SX_EDIT, kPush, 0, 244, 24, 50, 14},
    {"Button", "Remove", IDC_SX_REMOVE, kPush, 0, 244, 41, 50, 14},
    {"Button", "OK", IDOK, kDefPush, 0, 244, 168, 50, 14},
};

// The data box spells out its styles instead of using kEdit: without ES_AUTOHSCROLL long lines
// wrap at the edge. ES_WANTRETURN makes Enter start a new line there; otherwise Enter would press
// OK, the default button. Line breaks can therefore be part of the text that is read back.
const PfDialogItem kSysExEditItems[] = {
    {"Static", "Name", -1, kText, 0, 7, 9, 30, 10},
    {"Edit", "", IDC_SXE_NAME, kEdit, 0, 40, 7, 150, 12},
    {"Static", "Time", -1, kText, 0, 7, 27, 30, 10},
    {"Edit", "", IDC_SXE_TIME, kEdit, 0, 40, 25, 80, 12},
    {"Button", "Pre-Start Message", IDC_SXE_PRESTART, kCheck, 0, 125, 26, 80, 10},
    {"Static", "Data", -1, kText, 0, 7, 44, 30, 10},
    {"Edit", "", IDC_SXE_DATA,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 0, 7, 56, 200,
     80},
    {"Button", "OK", IDOK, kDefPush, 0, 214, 7, 50, 14},
    {"Button", "Cancel", IDCANCEL, kPush, 0, 214, 24, 50, 14},
    {"Button", "&Add", IDC_SXE_ADD, kPush, 0, 214, 56, 50, 14},
    {"Button", "&Import", IDC_SXE_IMPORT, kPush, 0, 214, 73, 50, 14},
    {"Button", "&Export", IDC_SXE_EXPORT, kPush, 0, 214, 90, 50, 14},
};

// The list is 300 dialog units wide, and how many pixels that makes depends on the template's
// font, so a change of font also changes the room left for the message column. OK ends level with
// the list, at 103 + 14 = 117 = 7 + 110.
const PfDialogItem kChanModeItems[] = {
    // Wide enough that the message column (the list's width less 280 pixels)
    // holds its title and the longest message name.
    {WC_LISTVIEW, "", IDC_CM_LIST, kReport, 0, 7, 7, 300, 110},
    {"Button", "New...", IDC_CM_NEW, kPush, 0, 314, 7, 50, 14},
    {"Button", "Edit...", IDC_CM_EDIT, kPush, 0, 314, 24, 50, 14},
    {"Button", "Remove", IDC_CM_REMOVE, kPush, 0, 314, 41, 50, 14},
    {"Button", "OK", IDOK, kDefPush, 0, 314, 103, 50, 14},
};

// The nine message types have consecutive IDs, so the ID less IDC_CME_TYPE_FIRST is the index of
// the type: 0 for "All Sounds OFF", 8 for "Mode 4 (Omni OFF, Mono)". No other control may take an
// ID in that range, and inserting a type shifts the ones after it. The set spans both columns and
// is closed by WS_GROUP on "Channels". That label has an ID of its own, unlike the other texts, so
// it can be reached together with its list.
const PfDialogItem kChanModeEditItems[] = {
    {"Static", "Time", -1, kText, 0, 7, 9, 30, 10},
    {"Edit", "", IDC_CME_TIME, kEdit, 0, 40, 7, 80, 12},
    {"Static", "Device", -1, kText, 0, 7, 26, 30, 10},
    {"ComboBox", "", IDC_CME_DEVICE, kDropList, 0, 40, 24, 120, 80},
    {"Static", "Chan", -1, kText, 0, 166, 26, 20, 10},
    {"ComboBox", "", IDC_CME_CHANNEL, kDropList, 0, 188, 24, 36, 120},
    {"Button", "Message Type", -1, kGroup, 0, 7, 42, 217, 104},
    {"Button", "All Sounds OFF", IDC_CME_TYPE_FIRST, kRadio | WS_GROUP | WS_TABSTOP, 0, 13, 54, 100, 10},
    {"Button", "Reset All Controllers", IDC_CME_TYPE_FIRST + 1, kRadio, 0, 13, 64, 100, 10},
    {"Button", "Local Control ON", IDC_CME_TYPE_FIRST + 2, kRadio, 0, 13, 74, 100, 10},
    {"Button", "Local Control OFF", IDC_CME_TYPE_FIRST + 3, kRadio, 0, 13, 84, 100, 10},
    {"Button", "All Notes OFF", IDC_CME_TYPE_FIRST + 4, kRadio, 0, 13, 94, 100, 10},
    {"Button", "Mode 1 (Omni ON, Poly)", IDC_CME_TYPE_FIRST + 5, kRadio, 0, 115, 54, 105, 10},
    {"Button", "Mode 2 (Omni ON, Mono)", IDC_CME_TYPE_FIRST + 6, kRadio, 0, 115, 64, 105, 10},
    {"Button", "Mode 3 (Omni OFF, Poly)", IDC_CME_TYPE_FIRST + 7, kRadio, 0, 115, 74, 105, 10},
    {"Button", "Mode 4 (Omni OFF, Mono)", IDC_CME_TYPE_FIRST + 8, kRadio, 0, 115, 84, 105, 10},
    {"Static", "Channels", IDC_CME_COUNT_LABEL, kText | WS_GROUP, 0, 125, 100, 40, 10},
    {"ComboBox", "", IDC_CME_COUNT, kDropList, 0, 168, 98, 45, 120},
    {"Button", "OK", IDOK, kDefPush, 0, 231, 7, 50, 14},
    {"Button", "Cancel", IDCANCEL, kPush, 0, 231, 24, 50, 14},
};

// Each pair adds one line to the list with that ID, in table order. In the channel list index 0 is
// "1", so the channel is the index plus one; in the count list "ALL" takes index 0, so index 5 is
// "5". Both lists lack CBS_SORT, which would put "10" before "2" and break these relations.
const PfDialogInit kChanModeEditInit[] = {
    {IDC_CME_CHANNEL, "1"},  {IDC_CME_CHANNEL, "2"},  {IDC_CME_CHANNEL, "3"},  {IDC_CME_CHANNEL, "4"},
    {IDC_CME_CHANNEL, "5"},  {IDC_CME_CHANNEL, "6"},  {IDC_CME_CHANNEL, "7"},  {IDC_CME_CHANNEL, "8"},
    {IDC_CME_CHANNEL, "9"},  {IDC_CME_CHANNEL, "10"}, {IDC_CME_CHANNEL, "11"}, {IDC_CME_CHANNEL, "12"},
    {IDC_CME_CHANNEL, "13"}, {IDC_CME_CHANNEL, "14"}, {IDC_CME_CHANNEL, "15"}, {IDC_CME_CHANNEL, "16"},
    {IDC_CME_COUNT, "ALL"},  {IDC_CME_COUNT, "1"},    {IDC_CME_COUNT, "2"},    {IDC_CME_COUNT, "3"},
    {IDC_CME_COUNT, "4"},    {IDC_CME_COUNT, "5"},    {IDC_CME_COUNT, "6"},    {IDC_CME_COUNT, "7"},
    {IDC_CME_COUNT, "8"},    {IDC_CME_COUNT, "9"},    {IDC_CME_COUNT, "10"},   {IDC_CME_COUNT, "11"},
    {IDC_CME_COUNT, "12"},   {IDC_CME_COUNT, "13"},   {IDC_CME_COUNT, "14"},   {IDC_CME_COUNT, "15"},
    {IDC_CME_COUNT, "16"},
};

// The "Before" and "After" choices share the track list beside them, whose WS_GROUP also closes
// the radio set. The part list has CBS_SORT, so a part's index follows its name and changes as
// parts are added; it must be found by text or attached data. "&Name" and "&Part" stand directly
// before their fields so that their access keys lead there. The ID of the "..." button is also the
// ID under which kPartMenu is registered.
const PfDialogItem kAddStaffItems[] = {
    {"Static", "Number of staves to add:", -1, kText, 0, 7, 9, 90, 10},
    {"Edit", "", IDC_AS_COUNT, kEdit | ES_NUMBER, 0, 100, 7, 45, 12},
    {"Button", "Location", -1, kGroup, 0, 7, 24, 210, 56},
    {"Button", "&Before Staff", IDC_AS_BEFORE, kRadio | WS_GROUP | WS_TABSTOP, 0, 13, 36, 70, 10},
    {"Button", "&After Staff", IDC_AS_AFTER, kRadio, 0, 13, 50, 70, 10},
    {"Button", "After &Last Staff", IDC_AS_LAST, kRadio, 0, 13, 64, 70, 10},
    {"ComboBox", "", IDC_AS_TRACK, kDropList | WS_GROUP, 0, 90, 42, 120, 100},
    {"Button", "Staff Attributes", -1, kGroup, 0, 7, 84, 210, 50},
    {"Static", "&Name", -1, kText, 0, 13, 98, 30, 10},
    {"Edit", "", IDC_AS_NAME, kEdit, 0, 45, 96, 160, 12},
    {"Static", "&Part", -1, kText, 0, 13, 116, 30, 10},
    {"ComboBox", "", IDC_AS_PART, kDropList | CBS_SORT, 0, 45, 114, 140, 100},
    {"Button", "...", IDC_AS_PART_MENU, kPush, 0, 189, 113, 16, 14},
    {"Button", "OK", IDOK, kDefPush, 0, 224, 7, 50, 14},
    {"Button", "Cancel", IDCANCEL, kPush, 0, 224, 24, 50, 14},
};

// Each label comes directly before its list, since its access key moves the focus to the next
// item. The instrument list is sorted and has no entries in kAddPartInit, so it is filled at run
// time; the other lists get their fixed lines from that table and must stay unsorted.
const PfDialogItem kAddPartItems[] = {
    {"Static", "&Label", -1, kText, 0, 7, 9, 40, 10},
    {"Edit", "", IDC_AP_LABEL, kEdit, 0, 60, 7, 130, 12},
    {"Static", "Staff T&ype", -1, kText, 0, 7, 27, 50, 10},
    {"ComboBox", "", IDC_AP_TYPE, kDropList, 0, 60, 25, 130, 80},
    {"Static", "&Instrument", -1, kText, 0, 7, 45, 50, 10},
    {"ComboBox", "", IDC_AP_INSTRUMENT, kDropList | CBS_SORT, 0, 60, 43, 130, 120},
    {"Static", "&Clef", -1, kText, 0, 7, 63, 50, 10},
    {"ComboBox", "", IDC_AP_CLEF, kDropList, 0, 60, 61, 130, 120},
    {"Static", "M&ajor Keys", -1, kText, 0, 7, 81, 50, 10},
    {"ComboBox", "", IDC_AP_MAJOR, kDropList, 0, 60, 79, 60, 120},
    {"Static", "Mi&nor Keys", -1, kText, 0, 125, 81, 40, 10},
    {"ComboBox", "", IDC_AP_MINOR, kDropList, 0, 165, 79, 60, 120},
    {"Static", "&Sharps", -1, kText, 0, 7, 99, 50, 10},
    {"ComboBox", "", IDC_AP_SHARPS, kDropList, 0, 60, 97, 60, 120},
    {"Static", "&Flats", -1, kText, 0, 125, 99, 40, 10},
    {"ComboBox", "", IDC_AP_FLATS, kDropList, 0, 165, 97, 60, 120},
    {"Button", "OK", IDOK, kDefPush, 0, 232, 7, 50, 14},
    {"Button", "Cancel", IDCANCEL, kPush, 0, 232, 24, 50, 14},
};

// Major and minor keys run in the same order: no accidentals, then one to seven sharps, then one
// to seven flats. An index from 0 to 7 is therefore the number of sharps, and from 8 to 14 the
// number of flats is the index less 7. Index 2 is D and b, with two sharps; index 10 is E-Flat and
// c, with three flats. In the last two lists the index is the number shown. Moving a line changes
// what its index stands for.
const PfDialogInit kAddPartInit[] = {
    {IDC_AP_TYPE, "Normal"},
    {IDC_AP_TYPE, "Grand Staff"},
    {IDC_AP_TYPE, "Drum"},
    {IDC_AP_TYPE, "Vocal"},
    {IDC_AP_CLEF, "Treble"},
    {IDC_AP_CLEF, "Treble (+1 octave)"},
    {IDC_AP_CLEF, "Treble (-1 octave)"},
    {IDC_AP_CLEF, "Alto (Viola)"},
    {IDC_AP_CLEF, "Tenor"},
    {IDC_AP_CLEF, "Bass"},
    {IDC_AP_CLEF, "Bass (+1 octave)"},
    {IDC_AP_CLEF, "Bass (-1 octave)"},
    {IDC_AP_CLEF, "Drum"},
    {IDC_AP_CLEF, "None"},
    {IDC_AP_MAJOR, "C"},
    {IDC_AP_MAJOR, "G"},
    {IDC_AP_MAJOR, "D"},
    {IDC_AP_MAJOR, "A"},
    {IDC_AP_MAJOR, "E"},
    {IDC_AP_MAJOR, "B"},
    {IDC_AP_MAJOR, "F-Sharp"},
    {IDC_AP_MAJOR, "C-Sharp"},
    {IDC_AP_MAJOR, "F"},
    {IDC_AP_MAJOR, "B-Flat"},
    {IDC_AP_MAJOR, "E-Flat"},
    {IDC_AP_MAJOR, "A-Flat"},
    {IDC_AP_MAJOR, "D-Flat"},
    {IDC_AP_MAJOR, "G-Flat"},
    {IDC_AP_MAJOR, "C-Flat"},
    {IDC_AP_MINOR, "a"},
    {IDC_AP_MINOR, "e"},
    {IDC_AP_MINOR, "b"},
    {IDC_AP_MINOR, "f-sharp"},
    {IDC_AP_MINOR, "c-sharp"},
    {IDC_AP_MINOR, "g-sharp"},
    {IDC_AP_MINOR, "d-sharp"},
    {IDC_AP_MINOR, "a-sharp"},
    {IDC_AP_MINOR, "d"},
    {IDC_AP_MINOR, "g"},
    {IDC_AP_MINOR, "c"},
    {IDC_AP_MINOR, "f"},
    {IDC_AP_MINOR, "b-flat"},
    {IDC_AP_MINOR, "e-flat"},
    {IDC_AP_MINOR, "a-flat"},
    {IDC_AP_SHARPS, "0"},
    {IDC_AP_SHARPS, "1"},
    {IDC_AP_SHARPS, "2"},
    {IDC_AP_SHARPS, "3"},
    {IDC_AP_SHARPS, "4"},
    {IDC_AP_SHARPS, "5"},
    {IDC_AP_SHARPS, "6"},
    {IDC_AP_SHARPS, "7"},
    {IDC_AP_FLATS, "0"},
    {IDC_AP_FLATS, "1"},
    {IDC_AP_FLATS, "2"},
    {IDC_AP_FLATS, "3"},
    {IDC_AP_FLATS, "4"},
    {IDC_AP_FLATS, "5"},
    {IDC_AP_FLATS, "6"},
    {IDC_AP_FLATS, "7"},
};

// The list leaves out LVS_SINGLESEL, so several staves can be marked at once. The report view
// without a header shows them as plain rows; it still needs a column to be added before any row
// text appears.
const PfDialogItem kRemoveStaffItems[] = {
    {"Static", "Remove the following staves:", -1, kText, 0, 7, 7, 150, 10},
    {WC_LISTVIEW, "", IDC_RS_LIST,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS, 0, 7, 19, 150, 100},
    {"Button", "OK", IDOK, kDefPush, 0, 164, 7, 50, 14},
    {"Button", "Cancel", IDCANCEL, kPush, 0, 164, 24, 50, 14},
    {"Button", "&All", IDC_RS_ALL, kPush, 0, 164, 48, 50, 14},
    {"Button", "&None", IDC_RS_NONE, kPush, 0, 164, 65, 50, 14},
};

// Rows are sorted by name, so a row's index says nothing about when its type was added.
// LVS_SINGLESEL lets only one row be highlighted, so the number of chosen types cannot be taken
// from the highlighted rows.
const DWORD kTypeList = WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL |
                        LVS_SHOWSELALWAYS | LVS_SORTASCENDING;

// The layout is the opened one, hence "<<" on the Advanced button. The upper part ends with the
// count line at 122 + 10 = 132 and the filters start at 140, so a height between the two hides the
// filters without cutting a control. The track list allows several rows, unlike the type list
// above it. The count line has no caption here but has an ID, so its text can be set while the
// dialog runs.
const PfDialogItem kSelectItems[] = {
    {"Static", "Select the following events:", -1, kText, 0, 7, 7, 120, 10},
    {WC_LISTVIEW, "", IDC_SE_TYPES, kTypeList, 0, 7, 19, 130, 100},
    {"Static", "", IDC_SE_COUNT, kText, 0, 7, 122, 100, 10},
    {"Button", "OK", IDOK, kDefPush, 0, 144, 7, 64, 14},
    {"Button", "Cancel", IDCANCEL, kPush, 0, 144, 24, 64, 14},
    {"Button", "&All", IDC_SE_ALL, kPush, 0, 144, 48, 64, 14},
    {"Button", "&None", IDC_SE_NONE, kPush, 0, 144, 65, 64, 14},
    {"Button", "&Advanced <<", IDC_SE_ADVANCED, kPush, 0, 144, 105, 64, 14},
    {"Button", "Filter by Track:", IDC_SE_BY_TRACK, kCheck, 0, 7, 140, 80, 10},
    {WC_LISTVIEW, "", IDC_SE_TRACKS,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS, 0, 7, 152, 130, 50},
    {"Button", "Filter by Time:", IDC_SE_BY_TIME, kCheck, 0, 7, 208, 80, 10},
    {"Button", "GOTOBEGIN", IDC_SE_BEGIN, kFace, 0, 7, 220, 16, 14},
    {"Edit", "", IDC_SE_FROM, kEdit, 0, 25, 221, 70, 12},
    {"Edit", "", IDC_SE_TO, kEdit, 0, 99, 221, 70, 12},
    {"Button", "GOTOEND", IDC_SE_END, kFace, 0, 173, 220, 16, 14},
    {"Button", "Filter by Voice:", IDC_SE_BY_VOICE, kCheck, 0, 7, 242, 80, 10},
    {"Edit", "", IDC_SE_VOICE_FIRST, kEdit | ES_NUMBER, 0, 25, 254, 40, 12},
    {"Edit", "", IDC_SE_VOICE_LAST, kEdit | ES_NUMBER, 0, 75, 254, 40, 12},
    {"Button", "Apply only to current &selection", IDC_SE_IN_SELECTION, kCheck, 0, 7, 274, 150, 10},
};

// The type list, count line, All and None have the same IDs as in kSelectItems, so the same
// handling can serve both dialogs. The filter controls do not exist here, so shared code has to
// allow for looking up IDC_SE_BY_TRACK and the like in vain.
const PfDialogItem kMouseFilterItems[] = {
    {"Static", "Select the following events when drag-selecting with the mouse :", -1, kText, 0, 7, 7, 200, 18},
    {WC_LISTVIEW, "", IDC_SE_TYPES, kTypeList, 0, 7, 27, 130, 100},
    {"Static", "", IDC_SE_COUNT, kText, 0, 7, 130, 100, 10},
    {"Button", "OK", IDOK, kDefPush, 0, 144, 27, 64, 14},
    {"Button", "Cancel", IDCANCEL, kPush, 0, 144, 44, 64, 14},
    {"Button", "&All", IDC_SE_ALL, kPush, 0, 144, 68, 64, 14},
    {"Button", "&None", IDC_SE_NONE, kPush, 0, 144, 85, 64, 14},
};

// Width and height must hold the items of the table named beside them: in "Add Measures" the
// buttons end at 167 + 50 = 217, and a margin of 7 gives 224. Only the channel mode editor and
// "Define Part" pass a table of initial list lines; the others end with nullptr and 0.
const PfDialogTemplate kTemplates[] = {
    {IDD_ADD_MEASURE, kModal, 0, 0, 0, 224, 95, "Add Measures", "Arial", 8, kAddMeasureItems,
     std::size(kAddMeasureItems), nullptr, 0},
    {IDD_REMOVE_MEASURE, kModal, 0, 0, 0, 234, 50, "Remove Measures", "Arial", 8, kRemoveMeasureItems,
     std::size(kRemoveMeasureItems), nullptr, 0},
    {IDD_SYSEX, kModal, 0, 0, 0, 301, 189, "System Exclusive Messages", "Arial", 8, kSysExItems, std::size(kSysExItems),
     nullptr, 0},
    {IDD_SYSEX_EDIT, kModal, 0, 0, 0, 271, 143, "System Exclusive Editor", "Arial", 8, kSysExEditItems,
     std::size(kSysExEditItems), nullptr, 0},
    {IDD_CHANMODE, kModal, 0, 0, 0, 371, 124, "Channel Mode Messages", "Arial", 8, kChanModeItems,
     std::size(kChanModeItems), nullptr, 0},
    {IDD_CHANMODE_EDIT, kModal, 0, 0, 0, 288, 153, "Channel Mode Editor", "Arial", 8, kChanModeEditItems,
     std::size(kChanModeEditItems), kChanModeEditInit, std::size(kChanModeEditInit)},
    {IDD_ADD_STAFF, kModal, 0, 0, 0, 281, 141, "Add Staff", "Arial", 8, kAddStaffItems, std::size(kAddStaffItems),
     nullptr, 0},
    {IDD_ADD_PART, kModal, 0, 0, 0, 289, 117, "Define Part", "Arial", 8, kAddPartItems, std::size(kAddPartItems),
     kAddPartInit, std::size(kAddPartInit)},
    {IDD_REMOVE_STAFF, kModal, 0, 0, 0, 221, 126, "Remove Staves", "Arial", 8, kRemoveStaffItems,
     std::size(kRemoveStaffItems), nullptr, 0},
    {IDD_SELECT_EVENTS, kModal, 0, 0, 0, 215, 290, "Select Events", "Arial", 8, kSelectItems, std::size(kSelectItems),
     nullptr, 0},
    {IDD_MOUSE_FILTER, kModal, 0, 0, 0, 215, 145, "Mouse Select Options", "Arial", 8, kMouseFilterItems,
     std::size(kMouseFilterItems), nullptr, 0},
};

// The menu is a flat list whose nesting comes from the flags. MF_POPUP opens "Add", and the lines
// after it belong to that popup until one has MF_END; the MF_END on "Add" itself says that no
// further top-level entry follows. A command added at the end must take over the MF_END of the XG
// line, or the popup would close before it.
const PfMenuEntry kSysExAddMenu[] = {
    {MF_POPUP | MF_END, 0, "Add"},
    {MF_STRING, ID_SYSEX_NEW, "New"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_SYSEX_GM_ON, "General Midi System On"},
    {MF_STRING, ID_SYSEX_GM_OFF, "General Midi System Off"},
    {MF_STRING, ID_SYSEX_GS_RESET, "GS System On (Reset)"},
    {MF_STRING | MF_END, ID_SYSEX_XG_ON, "XG System On"},
};

// The same form as kSysExAddMenu: one popup, "Part", whose commands end at the line with MF_END.
const PfMenuEntry kPartMenu[] = {
    {MF_POPUP | MF_END, 0, "Part"},
    {MF_STRING, ID_PART_NEW, "Define &New Part..."},
    {MF_STRING | MF_END, ID_PART_REMOVE, "&Remove Part Definition"},
};

}  // namespace

// Works like AppDocResources: the static's initializer runs on the first call only, and that call
// has to come before an editing dialog or menu is opened.
void AppEditResources() {
  static const bool registered = [] {
    AfxRegisterFrameworkStrings();
    RegisterStringTable("corvale-editing", kStrings, std::size(kStrings));
    // One call covers all the dialogs, because each entry of kTemplates carries its own ID. The
    // menus below have no ID in their tables and are registered one at a time.
    RegisterDialogTable("corvale-editing", kTemplates, std::size(kTemplates));
    RegisterMenuTable("corvale-editing", IDR_SYSEX_ADD, kSysExAddMenu, std::size(kSysExAddMenu));
    // The menu goes by the ID of the "..." button in kAddStaffItems, so renumbering that button
    // moves the menu with it.
    RegisterMenuTable("corvale-editing", IDC_AS_PART_MENU, kPartMenu, std::size(kPartMenu));
    return true;
  }();
  (void)registered;
}
