// The strings, page and form templates and the suffix menu of the chord
// symbol, clef, key, dynamic, flow-control, note and grace-note pages.
#include <stdio.h>

#include <iterator>

#include "penwork/PenworkIdsII.h"
#include "penwork/PenworkPagesII.h"
#include "platform/dialogs.h"

namespace penwork_resources_ii {

// Has to equal kModule in Penwork.cpp for the library's tables to be filed under one name.
const char kModule[] = "PlugIns/Penwork";

// The offsets tie tool tips to owner-drawn buttons: IDC_CLEF_FIRST + 6 is the Alto clef and
// caption 07 in kClefItems, IDC_NOTE_HEAD_FIRST + 6 is the Pie head and caption 07 in NOTE_ITEMS.
// Giving a symbol another offset means changing both places. PenworkString does not search this
// table.
const PfStringEntry kStrings[] = {
    {IDD_PCSV_CLEF, "Clef Properties"},
    {IDC_CLEF_TIME, "Time location of the clef"},
    {IDC_CLEF_FIRST, "Treble Clef"},
    {IDC_CLEF_FIRST + 1, "Treble Clef (+1 octave)"},
    {IDC_CLEF_FIRST + 2, "Treble Clef (-1 octave)"},
    {IDC_CLEF_FIRST + 3, "Bass Clef"},
    {IDC_CLEF_FIRST + 4, "Bass Clef (+1 octave)"},
    {IDC_CLEF_FIRST + 5, "Bass Clef (-1 octave)"},
    {IDC_CLEF_FIRST + 6, "Alto (Viola) Clef"},
    {IDC_CLEF_FIRST + 7, "Tenor Clef"},
    {IDC_CLEF_FIRST + 8, "Drum Clef"},
    {IDD_PCSV_KEY, "Key Properties"},
    {IDC_KEY_PREVIEW, "This is how the key looks in the Music Score"},
    {IDC_KEY_MAJOR, "Select a major key"},
    {IDC_KEY_MINOR, "Select a minor key"},
    {IDC_KEY_SHARPS, "Select a key signature according to the number of sharps"},
    {IDC_KEY_FLATS, "Select a key signature according to the number of flats"},
    {IDD_PCSV_DYNAMIC, "Dynamic Marking Properties"},
    {IDC_DYNAMIC_ABOVE, "Dynamic marking floats above the staff"},
    {IDC_DYNAMIC_BETWEEN, "Dynamic marking floats between 2 or more staves"},
    {IDC_DYNAMIC_BELOW, "Dynamic marking floats below the staff"},
    {IDC_DYNAMIC_WIDTH, "Size of open end of hairpin"},
    {IDC_DYNAMIC_ANGLE, "Position of hairpin end"},
    {IDD_PCSV_FLOW, "Flow Control Properties"},
    {IDC_FLOW_EXPRESSION, "Select the type of repeat expression"},
    {IDC_FLOW_NUMBER, "Enter number for the ending"},
    {IDD_PCSV_NOTE, "Note Properties"},
    {IDS_PCSV_NOTE_VALUE, "Note value"},
    {IDC_NOTE_VOICE, "Voice number for tracks containing multiple voices"},
    {IDC_NOTE_HEAD_FIRST, "Triangle (Do)"},
    {IDC_NOTE_HEAD_FIRST + 1, "Half Circle (Re)"},
    {IDC_NOTE_HEAD_FIRST + 2, "Diamond (Mi)"},
    {IDC_NOTE_HEAD_FIRST + 3, "Triangle 1 (Fa)"},
    {IDC_NOTE_HEAD_FIRST + 4, "Normal (Sol)"},
    {IDC_NOTE_HEAD_FIRST + 5, "Rectangle (La)"},
    {IDC_NOTE_HEAD_FIRST + 6, "Pie (Ti)"},
    {IDC_NOTE_HEAD_FIRST + 7, "X"},
    {IDC_NOTE_HEAD_FIRST + 8, "Square"},
    {IDC_NOTE_HEAD_FIRST + 9, "Slash"},
    {IDC_NOTE_HEAD_FIRST + 10, "Cross"},
    {IDC_NOTE_HEAD_FIRST + 11, "None"},
    {IDC_NOTE_STEM_UP, "Stem Up"},
    {IDC_NOTE_STEM_DOWN, "Stem Down"},
    {IDC_NOTE_HEIGHT, "Height of the stems on notes or groups of notes"},
};

// Used for pages and forms alike. DS_CONTROL lets the Tab key move into the controls of a page
// that sits inside another dialog, and DS_SETFONT announces the font name and size that PAGE and
// FORM supply.
const DWORD kPageStyle = WS_CHILD | DS_SETFONT | DS_CONTROL;
const char kFont[] = "Liberation Sans";
const DWORD kRadio = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
const DWORD kGroupBox = WS_VISIBLE | WS_GROUP | BS_GROUPBOX;
const DWORD kCheck = WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX;
// BS_OWNERDRAW is a button type of its own and cannot be joined with another such as
// BS_AUTORADIOBUTTON. Windows neither paints the caption nor keeps a checked state for it, so
// showing the selected button is left to the owner.
const DWORD kOwnerDraw = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
// CBS_DROPDOWNLIST allows no free typing. Without CBS_SORT the lines keep the order of the init
// tables, on which index rules such as the one for the key names depend. The template height of
// 100 or 120 includes the dropped list.
const DWORD kDropList = WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST;
// ES_AUTOHSCROLL lets the text grow wider than the box. ES_NUMBER is added control by control,
// where typing is limited to digits.
const DWORD kEdit = WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL;
// With WS_GROUP a plain label also ends the radio or button group before it.
const DWORD kLabel = WS_VISIBLE | WS_GROUP;
// Ends a radio or button group that the template does not end otherwise.
#define GROUP_END \
  { "Static", "", -1, WS_GROUP, 0, 0, 0, 0, 0 }

// ---------------------------------------------------------------------------
// Chord symbol page.

const PfDialogItem kChordItems[] = {
    {"Static", "Root", -1, kLabel, 0, 7, 7, 60, 9},
    {"ComboBox", "", IDC_CHORD_ROOT, kDropList, 0, 7, 17, 38, 100},
    {"ComboBox", "", IDC_CHORD_ROOT_ACC, kDropList, 0, 48, 17, 46, 100},
    {"Static", "Bass", -1, kLabel, 0, 100, 7, 60, 9},
    {"ComboBox", "", IDC_CHORD_BASS, kDropList, 0, 100, 17, 36, 100},
    {"ComboBox", "", IDC_CHORD_BASS_ACC, kDropList, 0, 139, 17, 46, 100},
    {"Button", "Show after root", IDC_CHORD_AFTER, kRadio | WS_GROUP, 0, 100, 35, 88, 10},
    {"Button", "Show below root", IDC_CHORD_BELOW, kRadio, 0, 100, 47, 88, 10},
    {"Button", "&Chart", IDC_CHORD_CHART, kCheck, 0, 7, 35, 40, 10},
    {"Button", "&Name", IDC_CHORD_NAME, kCheck, 0, 50, 35, 40, 10},
    {"Static", "Chord Type", -1, kLabel, 0, 7, 62, 80, 9},
    {"ListBox", "", IDC_CHORD_LIST, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_GROUP | LBS_NOTIFY, 0, 7, 72,
     88, 68},
    {"Static", "Chord Suffix", -1, kLabel, 0, 100, 62, 80, 9},
    {"Edit", "", IDC_CHORD_SUFFIX, kEdit, 0, 100, 72, 68, 13},
    {"Button", "", IDC_CHORD_MENU, kOwnerDraw | WS_GROUP, 0, 170, 72, 14, 13},
};
// Each row adds one line to the list it names, in this order. The bass list has an extra row ahead
// of its letters, so the note lists do not share indices: A is 0 for the root and 1 for the bass,
// G is 6 and 7. In both accidental lists Sharp is 0, Natural 1 and Flat 2.
const PfDialogInit kChordInit[] = {
    {IDC_CHORD_ROOT, "A"},
    {IDC_CHORD_ROOT, "B"},
    {IDC_CHORD_ROOT, "C"},
    {IDC_CHORD_ROOT, "D"},
    {IDC_CHORD_ROOT, "E"},
    {IDC_CHORD_ROOT, "F"},
    {IDC_CHORD_ROOT, "G"},
    {IDC_CHORD_ROOT_ACC, "Sharp"},
    {IDC_CHORD_ROOT_ACC, "Natural"},
    {IDC_CHORD_ROOT_ACC, "Flat"},
    {IDC_CHORD_BASS, ""},
    {IDC_CHORD_BASS, "A"},
    {IDC_CHORD_BASS, "B"},
    {IDC_CHORD_BASS, "C"},
    {IDC_CHORD_BASS, "D"},
    {IDC_CHORD_BASS, "E"},
    {IDC_CHORD_BASS, "F"},
    {IDC_CHORD_BASS, "G"},
    {IDC_CHORD_BASS_ACC, "Sharp"},
    {IDC_CHORD_BASS_ACC, "Natural"},
    {IDC_CHORD_BASS_ACC, "Flat"},
};

// The suffix codes, in menu order.
const PfMenuEntry kSuffixMenu[] = {
    {MF_POPUP | MF_END, 0, "Suffix"},
    {0, ID_CHORD_MAJOR, "major"},
    {0, ID_CHORD_MINOR, "minor"},
    {0, ID_CHORD_DIMINISHED, "diminished"},
    {0, ID_CHORD_AUGMENTED, "augmented"},
    {0, ID_CHORD_HALF_DIMINISHED, "half diminished"},
    {0, ID_CHORD_MINOR_MAJOR, "minor-major"},
    {0, ID_CHORD_SHARP, "sharp"},
    {MF_STRING | MF_END, ID_CHORD_FLAT, "flat"},
};

// ---------------------------------------------------------------------------
// Clef and key pages.

const PfDialogItem kClefItems[] = {
    {"Static", "Time", -1, kLabel, 0, 7, 9, 30, 9},
    {"Edit", "", IDC_CLEF_TIME, kEdit, 0, 40, 7, 80, 13},
    {"Button", "Clef Type", -1, kGroupBox, 0, 7, 26, 176, 80},
    {"Button", "01", IDC_CLEF_FIRST, kOwnerDraw | WS_GROUP, 0, 14, 38, 28, 28},
    {"Button", "02", IDC_CLEF_FIRST + 1, kOwnerDraw, 0, 47, 38, 28, 28},
    {"Button", "03", IDC_CLEF_FIRST + 2, kOwnerDraw, 0, 80, 38, 28, 28},
    {"Button", "04", IDC_CLEF_FIRST + 3, kOwnerDraw, 0, 113, 38, 28, 28},
    {"Button", "05", IDC_CLEF_FIRST + 4, kOwnerDraw, 0, 146, 38, 28, 28},
    {"Button", "06", IDC_CLEF_FIRST + 5, kOwnerDraw, 0, 14, 72, 28, 28},
    {"Button", "07", IDC_CLEF_FIRST + 6, kOwnerDraw, 0, 47, 72, 28, 28},
    {"Button", "08", IDC_CLEF_FIRST + 7, kOwnerDraw, 0, 80, 72, 28, 28},
    {"Button", "09", IDC_CLEF_FIRST + 8, kOwnerDraw, 0, 113, 72, 28, 28},
    GROUP_END,
};

// Four lists describe one key signature. Index 2 in the name lists is D major or b minor, with 2
// sharps; index 10 is E-Flat major or c minor, with 10 - 7 = 3 flats. The sharps and flats lists
// both start at 0, so there the index is the number of accidentals.
const PfDialogItem kKeyItems[] = {
    {"Button", "PREVIEW", IDC_KEY_PREVIEW, kOwnerDraw | WS_GROUP, 0, 7, 7, 84, 58},
    {"Static", "Major Keys", -1, kLabel, 0, 100, 7, 80, 9},
    {"ComboBox", "", IDC_KEY_MAJOR, kDropList, 0, 100, 17, 83, 120},
    {"Static", "Minor Keys", -1, kLabel, 0, 100, 37, 80, 9},
    {"ComboBox", "", IDC_KEY_MINOR, kDropList, 0, 100, 47, 83, 120},
    {"Static", "Sharps", -1, kLabel, 0, 7, 75, 80, 9},
    {"ComboBox", "", IDC_KEY_SHARPS, kDropList, 0, 7, 85, 84, 100},
    {"Static", "Flats", -1, kLabel, 0, 100, 75, 80, 9},
    {"ComboBox", "", IDC_KEY_FLATS, kDropList, 0, 100, 85, 83, 100},
};
// In both name lists index 0 is the key without accidentals, 1-7 the keys of
// 1-7 sharps and 8-14 the keys of 1-7 flats. (Constant data: the tables are
// registered while the library loads.)
const PfDialogInit kKeyInit[] = {
    {IDC_KEY_MAJOR, "C"},       {IDC_KEY_MAJOR, "G"},       {IDC_KEY_MAJOR, "D"},       {IDC_KEY_MAJOR, "A"},
    {IDC_KEY_MAJOR, "E"},       {IDC_KEY_MAJOR, "B"},       {IDC_KEY_MAJOR, "F-Sharp"}, {IDC_KEY_MAJOR, "C-Sharp"},
    {IDC_KEY_MAJOR, "F"},       {IDC_KEY_MAJOR, "B-Flat"},  {IDC_KEY_MAJOR, "E-Flat"},  {IDC_KEY_MAJOR, "A-Flat"},
    {IDC_KEY_MAJOR, "D-Flat"},  {IDC_KEY_MAJOR, "G-Flat"},  {IDC_KEY_MAJOR, "C-Flat"},  {IDC_KEY_MINOR, "a"},
    {IDC_KEY_MINOR, "e"},       {IDC_KEY_MINOR, "b"},       {IDC_KEY_MINOR, "f-sharp"}, {IDC_KEY_MINOR, "c-sharp"},
    {IDC_KEY_MINOR, "g-sharp"}, {IDC_KEY_MINOR, "d-sharp"}, {IDC_KEY_MINOR, "a-sharp"}, {IDC_KEY_MINOR, "d"},
    {IDC_KEY_MINOR, "g"},       {IDC_KEY_MINOR, "c"},       {IDC_KEY_MINOR, "f"},       {IDC_KEY_MINOR, "b-flat"},
    {IDC_KEY_MINOR, "e-flat"},  {IDC_KEY_MINOR, "a-flat"},  {IDC_KEY_SHARPS, "0"},      {IDC_KEY_SHARPS, "1"},
    {IDC_KEY_SHARPS, "2"},      {IDC_KEY_SHARPS, "3"},      {IDC_KEY_SHARPS, "4"},      {IDC_KEY_SHARPS, "5"},
    {IDC_KEY_SHARPS, "6"},      {IDC_KEY_SHARPS, "7"},      {IDC_KEY_FLATS, "0"},       {IDC_KEY_FLATS, "1"},
    {IDC_KEY_FLATS, "2"},       {IDC_KEY_FLATS, "3"},       {IDC_KEY_FLATS, "4"},       {IDC_KEY_FLATS, "5"},
    {IDC_KEY_FLATS, "6"},       {IDC_KEY_FLATS, "7"},
};

// ---------------------------------------------------------------------------
// Dynamic page and its forms.

const PfDialogItem kDynamicItems[] = {
    {"Static", "", IDC_DYNAMIC_FRAME, WS_VISIBLE | SS_BLACKFRAME, 0, 0, 0, 190, 144},
};

// Expands to five rows, the last one closing the radio group; y is the top of the box. For y = 74
// the buttons sit at 87, 101 and 115 and the box ends at 132, inside the form's 144. The three
// dynamic forms thus share the same button ids, and one set of tool tips serves them.
#define PLACEMENT(title, y)                                                                             \
  {"Button", title, -1, kGroupBox, 0, 7, y, 176, 58},                                                   \
      {"Button", "Above staff", IDC_DYNAMIC_ABOVE, kRadio | WS_GROUP, 0, 16, (short)(y + 13), 150, 10}, \
      {"Button", "Between staves", IDC_DYNAMIC_BETWEEN, kRadio, 0, 16, (short)(y + 27), 150, 10},       \
      {"Button", "Below staff", IDC_DYNAMIC_BELOW, kRadio, 0, 16, (short)(y + 41), 150, 10}, GROUP_END

// Ten buttons in rows of five, 33 units apart. The number in a caption is one more than the id
// offset: D07 is IDC_DYNAMIC_SYMBOL_FIRST + 6, second in the lower row at x = 47, y = 42.
const PfDialogItem kConstantItems[] = {
    {"Button", "Symbol", -1, kGroupBox, 0, 7, 7, 176, 60},
    {"Button", "D01", IDC_DYNAMIC_SYMBOL_FIRST, kOwnerDraw | WS_GROUP, 0, 14, 19, 30, 20},
    {"Button", "D02", IDC_DYNAMIC_SYMBOL_FIRST + 1, kOwnerDraw, 0, 47, 19, 30, 20},
    {"Button", "D03", IDC_DYNAMIC_SYMBOL_FIRST + 2, kOwnerDraw, 0, 80, 19, 30, 20},
    {"Button", "D04", IDC_DYNAMIC_SYMBOL_FIRST + 3, kOwnerDraw, 0, 113, 19, 30, 20},
    {"Button", "D05", IDC_DYNAMIC_SYMBOL_FIRST + 4, kOwnerDraw, 0, 146, 19, 30, 20},
    {"Button", "D06", IDC_DYNAMIC_SYMBOL_FIRST + 5, kOwnerDraw, 0, 14, 42, 30, 20},
    {"Button", "D07", IDC_DYNAMIC_SYMBOL_FIRST + 6, kOwnerDraw, 0, 47, 42, 30, 20},
    {"Button", "D08", IDC_DYNAMIC_SYMBOL_FIRST + 7, kOwnerDraw, 0, 80, 42, 30, 20},
    {"Button", "D09", IDC_DYNAMIC_SYMBOL_FIRST + 8, kOwnerDraw, 0, 113, 42, 30, 20},
    {"Button", "D10", IDC_DYNAMIC_SYMBOL_FIRST + 9, kOwnerDraw, 0, 146, 42, 30, 20},
    PLACEMENT("Place Dynamic", 74),
};

// With y = 7 the placement box ends at 65, 7 units above the Options box. The 72 is a fixed number
// here and in kHairpinItems, so a taller PLACEMENT means moving the lower boxes of both forms.
const PfDialogItem kGradualItems[] = {
    PLACEMENT("Place Dynamic", 7),
    {"Button", "Options", -1, kGroupBox, 0, 7, 72, 176, 30},
    {"Button", "Show dashed line", IDC_DYNAMIC_DASHED, kCheck, 0, 16, 85, 150, 10},
};

// The width field has ES_NUMBER and refuses typed characters other than digits. The angle field
// lacks it, so a minus sign can be typed, but so can text that is no number, and the code reading
// it has to expect both.
const PfDialogItem kHairpinItems[] = {
    PLACEMENT("Place Hairpin", 7),
    {"Button", "Hairpin Shape", -1, kGroupBox, 0, 7, 72, 176, 50},
    {"Static", "End Width", -1, kLabel, 0, 16, 87, 50, 9},
    {"Edit", "", IDC_DYNAMIC_WIDTH, kEdit | ES_NUMBER, 0, 70, 85, 40, 13},
    {"Static", "Angle", -1, kLabel, 0, 16, 105, 50, 9},
    {"Edit", "", IDC_DYNAMIC_ANGLE, kEdit, 0, 70, 103, 40, 13},
};
#undef PLACEMENT

// ---------------------------------------------------------------------------
// Flow-control page and its forms.

const PfDialogItem kFlowItems[] = {
    {"Static", "", IDC_FLOW_FRAME, WS_VISIBLE | SS_BLACKFRAME, 0, 0, 0, 190, 144},
};

// The list gets its ten lines from kExpressionInit, where DS, for example, is index 5. A line
// inserted there shifts the index of those after it, so the page's mapping to types has to change
// with it.
const PfDialogItem kExpressionItems[] = {
    {"Button", "Expression Type", -1, kGroupBox, 0, 7, 7, 176, 34},
    {"ComboBox", "", IDC_FLOW_EXPRESSION, kDropList, 0, 16, 20, 150, 120},
    {"Button", "Place Expression", -1, kGroupBox, 0, 7, 48, 176, 44},
    {"Button", "Above system", IDC_FLOW_ABOVE, kRadio | WS_GROUP, 0, 16, 61, 150, 10},
    {"Button", "Below system", IDC_FLOW_BELOW, kRadio, 0, 16, 75, 150, 10},
    GROUP_END,
};
// List order: the index is the entry, the page maps it to the type.
const PfDialogInit kExpressionInit[] = {
    {IDC_FLOW_EXPRESSION, "Coda"},       {IDC_FLOW_EXPRESSION, "DC"},          {IDC_FLOW_EXPRESSION, "DC al Coda"},
    {IDC_FLOW_EXPRESSION, "DC al Fine"}, {IDC_FLOW_EXPRESSION, "DC al Segno"}, {IDC_FLOW_EXPRESSION, "DS"},
    {IDC_FLOW_EXPRESSION, "DS al Coda"}, {IDC_FLOW_EXPRESSION, "DS al Fine"},  {IDC_FLOW_EXPRESSION, "Fine"},
    {IDC_FLOW_EXPRESSION, "Segno"},
};

// ES_NUMBER keeps typed signs and letters out of the ending number, but the field can still be
// left empty or hold 0.
const PfDialogItem kEndingItems[] = {
    {"Button", "Ending Number", -1, kGroupBox, 0, 7, 7, 176, 34},
    {"Static", "Value", -1, kLabel, 0, 16, 22, 30, 9},
    {"Edit", "", IDC_FLOW_NUMBER, kEdit | ES_NUMBER, 0, 50, 20, 40, 13},
    {"Button", "2nd, 3rd Ending Style", -1, kGroupBox, 0, 7, 48, 176, 30},
    {"Button", "Closed Ending", IDC_FLOW_CLOSED, kCheck, 0, 16, 61, 150, 10},
};

// WS_DISABLED makes Windows draw the text greyed. No control here takes input, so the form has
// nothing to load or save.
const PfDialogItem kBlankItems[] = {
    {"Static", "No Editable Appearance Data", IDC_FLOW_BLANK_TEXT, WS_VISIBLE | WS_DISABLED | SS_CENTER, 0, 7, 40, 176,
     64},
};

// ---------------------------------------------------------------------------
// Note and grace-note pages: the same controls, the grace-note page with
// its voice list disabled and the "Misc" group.

#define NOTE_ITEMS(voiceStyle)                                                         \
  {"Static", "Voice", -1, kLabel, 0, 7, 9, 30, 9},                                     \
      {"ComboBox", "", IDC_NOTE_VOICE, kDropList | (voiceStyle), 0, 40, 7, 40, 120},   \
      {"Button", "Head", -1, kGroupBox, 0, 7, 24, 176, 58},                            \
      {"Button", "01", IDC_NOTE_HEAD_FIRST, kOwnerDraw | WS_GROUP, 0, 14, 36, 24, 20}, \
      {"Button", "02", IDC_NOTE_HEAD_FIRST + 1, kOwnerDraw, 0, 42, 36, 24, 20},        \
      {"Button", "03", IDC_NOTE_HEAD_FIRST + 2, kOwnerDraw, 0, 70, 36, 24, 20},        \
      {"Button", "04", IDC_NOTE_HEAD_FIRST + 3, kOwnerDraw, 0, 98, 36, 24, 20},        \
      {"Button", "05", IDC_NOTE_HEAD_FIRST + 4, kOwnerDraw, 0, 126, 36, 24, 20},       \
      {"Button", "06", IDC_NOTE_HEAD_FIRST + 5, kOwnerDraw, 0, 154, 36, 24, 20},       \
      {"Button", "07", IDC_NOTE_HEAD_FIRST + 6, kOwnerDraw, 0, 14, 58, 24, 20},        \
      {"Button", "08", IDC_NOTE_HEAD_FIRST + 7, kOwnerDraw, 0, 42, 58, 24, 20},        \
      {"Button", "09", IDC_NOTE_HEAD_FIRST + 8, kOwnerDraw, 0, 70, 58, 24, 20},        \
      {"Button", "10", IDC_NOTE_HEAD_FIRST + 9, kOwnerDraw, 0, 98, 58, 24, 20},        \
      {"Button", "11", IDC_NOTE_HEAD_FIRST + 10, kOwnerDraw, 0, 126, 58, 24, 20},      \
      {"Button", "12", IDC_NOTE_HEAD_FIRST + 11, kOwnerDraw, 0, 154, 58, 24, 20},      \
      {"Button", "Stem", -1, kGroupBox, 0, 7, 86, 176, 34},                            \
      {"Button", "U", IDC_NOTE_STEM_UP, kOwnerDraw | WS_GROUP, 0, 14, 97, 20, 20},     \
      {"Button", "D", IDC_NOTE_STEM_DOWN, kOwnerDraw, 0, 38, 97, 20, 20},              \
      {"Static", "Height", -1, kLabel, 0, 80, 104, 30, 9}, {                           \
    "Edit", "", IDC_NOTE_HEIGHT, kEdit | ES_NUMBER, 0, 112, 102, 40, 13                \
  }

// The macro gives 20 rows. Heads stand six to a row, 28 units apart: caption 08 is
// IDC_NOTE_HEAD_FIRST + 7, the X head, at x = 42, y = 58. The argument is joined to the voice
// list's style, so 0 leaves that list enabled.
const PfDialogItem kNoteItems[] = {NOTE_ITEMS(0)};
// The first 20 rows match kNoteItems in id and place, so code for the note controls can serve both
// pages. The Misc box starts 2 units below the Stem box and ends at 144 of the page's 145, which
// leaves no room for another group underneath.
const PfDialogItem kGraceItems[] = {
    NOTE_ITEMS(WS_DISABLED),
    {"Button", "Misc", -1, kGroupBox, 0, 7, 122, 176, 22},
    {"Button", "Slash", IDC_GRACE_SLASH, kCheck, 0, 16, 132, 60, 10},
    {"Button", "Slur", IDC_GRACE_SLUR, kCheck, 0, 90, 132, 60, 10},
};
#undef NOTE_ITEMS
// Index n is voice n + 1. The note and the grace-note templates can share this table because their
// voice lists have the same id.
const PfDialogInit kVoiceInit[] = {
    {IDC_NOTE_VOICE, "1"}, {IDC_NOTE_VOICE, "2"}, {IDC_NOTE_VOICE, "3"}, {IDC_NOTE_VOICE, "4"},
    {IDC_NOTE_VOICE, "5"}, {IDC_NOTE_VOICE, "6"}, {IDC_NOTE_VOICE, "7"}, {IDC_NOTE_VOICE, "8"},
};

// The count is an argument of its own because a page without lists passes nullptr, which std::size
// does not accept. Where a table is given, the count must be taken from that same table.
#define PAGE(id, items, init, count) \
  { id, kPageStyle, 0, 0, 0, 190, 145, "&Appearance", kFont, 8, items, std::size(items), init, count }
// Differs from PAGE in the empty caption and in the height of 144, which equals that of
// IDC_DYNAMIC_FRAME and IDC_FLOW_FRAME. Change frame and form size together.
#define FORM(id, items, init, count) \
  { id, kPageStyle, 0, 0, 0, 190, 144, "", kFont, 8, items, std::size(items), init, count }
// The dynamic and flow-control pages are bare frames, each with three forms that hold the real
// controls; the other pages are complete in themselves. A new form needs its row here as well as
// its item table.
const PfDialogTemplate kTemplates[] = {
    PAGE(IDD_PCSV_CHORD, kChordItems, kChordInit, std::size(kChordInit)),
    PAGE(IDD_PCSV_CLEF, kClefItems, nullptr, 0),
    PAGE(IDD_PCSV_KEY, kKeyItems, kKeyInit, std::size(kKeyInit)),
    PAGE(IDD_PCSV_DYNAMIC, kDynamicItems, nullptr, 0),
    FORM(IDD_PCSV_DYNAMIC_CONSTANT, kConstantItems, nullptr, 0),
    FORM(IDD_PCSV_DYNAMIC_GRADUAL, kGradualItems, nullptr, 0),
    FORM(IDD_PCSV_DYNAMIC_HAIRPIN, kHairpinItems, nullptr, 0),
    PAGE(IDD_PCSV_FLOW, kFlowItems, nullptr, 0),
    FORM(IDD_PCSV_FLOW_EXPRESSION, kExpressionItems, kExpressionInit, std::size(kExpressionInit)),
    FORM(IDD_PCSV_FLOW_ENDING, kEndingItems, nullptr, 0),
    FORM(IDD_PCSV_FLOW_BLANK, kBlankItems, nullptr, 0),
    PAGE(IDD_PCSV_NOTE, kNoteItems, kVoiceInit, std::size(kVoiceInit)),
    PAGE(IDD_PCSV_GRACE, kGraceItems, kVoiceInit, std::size(kVoiceInit)),
};
#undef PAGE
#undef FORM
#undef GROUP_END

}  // namespace penwork_resources_ii

// Called from PenworkRegisterResources, and so already while the library loads, when dynamic
// initialisers of this file may not have run yet. That works because the tables are constant data.
// One filled by a constructor, as AccentForm does in Penwork.cpp, could still be blank at this
// point.
void PenworkRegisterResourcesII() {
  namespace r = penwork_resources_ii;
  // A flag of its own, so that a direct call and the one from PenworkRegisterResources together
  // register the tables once.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStringTable(r::kModule, r::kStrings, std::size(r::kStrings));
  RegisterDialogTable(r::kModule, r::kTemplates, std::size(r::kTemplates));
  // The flags give the flat rows their tree: MF_POPUP opens the Suffix submenu, and MF_END marks
  // the last item of a level. The Suffix row has it as the only top-level item, the last row
  // because it closes the submenu; a suffix added at the end has to take MF_END over.
  RegisterMenuTable(r::kModule, IDR_CHORD_SUFFIX, r::kSuffixMenu, std::size(r::kSuffixMenu));
}
