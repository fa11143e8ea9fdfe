// The plug-in's entry: the "&Actions" page for every element type that has
// effects, the effect records, and the resources (strings, the note-value
// menu, the page's and the forms' templates).
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "interface/controls/MCBitmap.h"

#include "interface/registry/MCPlugins.h"
#include "kernwood/registry/LCBase.h"
#include "morphel/MorphelIds.h"
#include "morphel/PCEffects.h"
#include "morphel/XCForms.h"
#include "morphel/XCStaffForms.h"
#include "platform/dialogs.h"
#include "platform/ui.h"

namespace {

// The strings, the menu and the dialog templates are all registered under this one name.
const char kModule[] = "PlugIns/Morphel";
const char kFont[] = "Liberation Sans";
// WS_VISIBLE is left out on purpose of the style, so a new form stays hidden until
// PCEffects::DisplayForm shows it. DS_SETFONT makes the template's font and size count, and
// DS_CONTROL lets the Tab key move into the controls of a nested form.
const DWORD kFormStyle = WS_CHILD | DS_SETFONT | DS_CONTROL;

// The ids of forms double as string ids: an effect record is given its IDD_ id as its name, and
// that text appears in the page's list and as the name of the undo step. The IDC_ entries are
// texts for single controls.
const PfStringEntry kStrings[] = {
    {IDD_EFFECTS, "&Actions"},
    {IDC_EFFECT_LIST, "Select action (applies to current selection)"},
    {IDD_MOVE, "Move"},
    {IDD_DURATION, "Duration"},
    {IDD_QUANTIZE, "Quantize"},
    {IDD_VELOCITY, "Velocity"},
    {IDD_VOICE, "Voice"},
    {IDD_RETROGRADE, "Retrograde"},
    {IDD_INVERSION, "Inversion"},
    {IDD_TRANSPOSE, "Transpose"},
    {IDC_TRANSPOSE_DIRECTION, "Transpose direction (click to change)"},
    {IDC_TRANSPOSE_PERFORMANCE, "Transposition changes the way the music sounds"},
    {IDC_TRANSPOSE_NOTATION, "Transposition changes the way the music looks"},
    {IDD_TRANSPOSE_INSTRUMENT, "Transpose By Instrument"},
    {IDC_INSTRUMENT_FROM, "Select instrument to transpose from"},
    {IDC_INSTRUMENT_TO, "Select instrument to transpose to"},
    {IDC_INSTRUMENT_SWAP, "Swap instrument selections"},
    {IDD_STAFF_MERGE, "Merge Staves"},
    {IDS_MERGE_WARN_TITLE, "Cannot Undo Merge"},
    {IDS_MERGE_WARN_TEXT, "You cannot undo merging of staves.  Are you sure you want to continue?"},
    {IDD_STAFF_SPLIT, "Split Staff"},
    {IDC_SPLIT_RULE, "These rules are used for splitting the selected staff"},
    {IDD_STAFF_ORDER, "Order Staves"},
    {IDC_ORDER_UP, "Move selection up"},
    {IDC_ORDER_DOWN, "Move selection down"},
    {IDD_STAFF_COPY, "Copy Staff"},
    {IDD_STAFF_GROUP, "Group Staves"},
    {IDD_LYRIC_MOVE, "Move Lyrics"},
};

// The ids must stay consecutive and in the order of the table in NoteValue, which finds a length
// by subtracting the first id. Both tables have ten entries, from 4 quarter notes down to 0.0625.
// MF_END closes a level, so it stands on the popup, the sole entry of the top level, and again on
// the last entry inside it.
const PfMenuEntry kNoteValues[] = {
    {MF_POPUP | MF_END, 0, "Note Values"},     {MF_STRING, 48128, "Whole Note"},
    {MF_STRING, 48129, "Dotted Half Note"},    {MF_STRING, 48130, "Half Note"},
    {MF_STRING, 48131, "Dotted Quarter Note"}, {MF_STRING, 48132, "Quarter Note"},
    {MF_STRING, 48133, "Dotted 8th Note"},     {MF_STRING, 48134, "8th Note"},
    {MF_STRING, 48135, "16th Note"},           {MF_STRING, 48136, "32nd Note"},
    {MF_STRING | MF_END, 48137, "64th Note"},
};

// Automatic radio buttons clear the others of their group by themselves. A group runs from one
// control with WS_GROUP up to the next one that has it, so the order of the rows in the tables
// below decides which buttons exclude each other.
const DWORD kRadio = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
const DWORD kFirstRadio = kRadio | WS_GROUP;
const DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
// Accepts any text. Rows add ES_NUMBER where digits alone will do; it must stay off where a minus
// sign, a decimal point or letters have to be typed.
const DWORD kEdit = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
const DWORD kLabel = WS_VISIBLE;
// Owner-drawn: the button paints nothing itself, and the form's window is asked to draw it.
const DWORD kMenuButton = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
const DWORD kGroupBox = WS_VISIBLE | BS_GROUPBOX;
const DWORD kEtched = WS_VISIBLE | SS_GRAYRECT;  // a line one unit high

// The last four numbers of a row are x, y, width and height in dialog units. The height of a combo
// box includes its dropped list, hence 120. The IDC_EFFECT_FORM frame is a placeholder:
// PCEffects::InitPage takes its rectangle for the forms and hides it, so its 176 by 110 must match
// the size in the form templates.
const PfDialogItem kPageItems[] = {
    {"ComboBox", "", IDC_EFFECT_LIST, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT, 0, 7, 7, 176,
     120},
    {"Static", "", -1, kEtched, 0, 7, 23, 176, 1},
    {"Static", "", IDC_EFFECT_FORM, WS_VISIBLE | SS_BLACKFRAME, 0, 7, 28, 176, 110},
};

// WS_GROUP on the "Move Amount" box ends the first pair of radio buttons, and on the amount field
// it ends the second pair. Without the group that starts at "Forward", choosing a direction would
// clear the choice of which events to move.
const PfDialogItem kMoveItems[] = {
    {"Button", "Move Events", -1, kGroupBox, 0, 0, 0, 176, 40},
    {"Button", "Selected events only", IDC_MOVE_SELECTED, kFirstRadio, 0, 8, 11, 160, 10},
    {"Button", "Selected events and all remaining events", IDC_MOVE_REMAINING, kRadio, 0, 8, 24, 165, 10},
    {"Button", "Move Amount", -1, kGroupBox | WS_GROUP, 0, 0, 46, 176, 60},
    {"Button", "Forward", IDC_MOVE_FORWARD, kFirstRadio, 0, 8, 58, 60, 10},
    {"Button", "Back", IDC_MOVE_BACK, kRadio, 0, 8, 71, 60, 10},
    {"Edit", "", IDC_MOVE_AMOUNT, kEdit | WS_GROUP, 0, 8, 86, 80, 13},
    {"Button", "", IDC_MOVE_VALUES, kMenuButton, 0, 104, 86, 14, 13},
};

// The edit fields between the three radio buttons carry no WS_GROUP, so the buttons still form one
// group and exclude each other. The percentage takes digits alone, while the two length fields
// take other text too.
const PfDialogItem kDurationItems[] = {
    {"Button", "Scale duration to", IDC_DURATION_SCALE, kFirstRadio, 0, 0, 2, 90, 10},
    {"Edit", "", IDC_DURATION_PERCENT, kEdit | ES_NUMBER, 0, 12, 16, 50, 13},
    {"Static", "% of original value", -1, kLabel, 0, 80, 18, 90, 10},
    {"Button", "Set note duration:", IDC_DURATION_SET, kRadio, 0, 0, 38, 90, 10},
    {"Edit", "", IDC_DURATION_VALUE, kEdit, 0, 12, 52, 80, 13},
    {"Button", "", IDC_DURATION_VALUES, kMenuButton, 0, 108, 52, 14, 13},
    {"Button", "Stretch notes to fit:", IDC_DURATION_STRETCH, kRadio, 0, 0, 74, 90, 10},
    {"Edit", "", IDC_DURATION_LENGTH, kEdit, 0, 12, 88, 80, 13},
    {"Button", "", IDC_DURATION_LENGTHS, kMenuButton, 0, 108, 88, 14, 13},
};

// Neither combo box has CBS_SORT, so their entries keep the order of kQuantizeLists and an index
// in the list has a fixed meaning.
const PfDialogItem kQuantizeItems[] = {
    {"Button", "Quantization", -1, kGroupBox, 0, 0, 0, 84, 50},
    {"Button", "Note starting times", IDC_QUANTIZE_STARTS, kCheck, 0, 6, 11, 76, 10},
    {"Button", "Note durations", IDC_QUANTIZE_DURATIONS, kCheck, 0, 6, 24, 76, 10},
    {"Button", "Non-note events", IDC_QUANTIZE_OTHERS, kCheck, 0, 6, 37, 76, 10},
    {"Button", "Amount", -1, kGroupBox, 0, 90, 0, 86, 50},
    {"msctls_trackbar32", "", IDC_QUANTIZE_AMOUNT, WS_VISIBLE | WS_TABSTOP | TBS_AUTOTICKS, 0, 94, 12, 78, 18},
    {"Static", "None", -1, kLabel, 0, 96, 34, 30, 10},
    {"Static", "100%", -1, kLabel | SS_RIGHT, 0, 140, 34, 30, 10},
    {"Static", "", -1, kEtched, 0, 0, 56, 176, 1},
    {"Static", "Quarter Note Division", -1, kLabel, 0, 0, 62, 120, 10},
    {"Static", "Primary", -1, kLabel, 0, 0, 78, 50, 10},
    {"ComboBox", "", IDC_QUANTIZE_PRIMARY, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 56, 76, 120,
     120},
    {"Static", "Secondary", -1, kLabel, 0, 0, 96, 50, 10},
    {"ComboBox", "", IDC_QUANTIZE_SECONDARY, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 56, 94, 120,
     120},
    {"Static", "", -1, kEtched, 0, 0, 109, 176, 1},
};

// Eight list rows for one combo box, written once so that both boxes offer the same divisions in
// the same order.
#define DIVISIONS(id)                                                                                                \
  {id, "Quarter Note"}, {id, "8th Note"}, {id, "8th Note Triplet"}, {id, "16th Note"}, {id, "16th Note Quintuplet"}, \
      {id, "16th Note Sextuplet"}, {id, "16th Note Septuplet"}, {                                                    \
    id, "32nd Note"                                                                                                  \
  }
// Just the secondary list begins with "None", which shifts its indexes by one: "8th Note" is index
// 1 in the primary list and 2 in the secondary.
const PfDialogInit kQuantizeLists[] = {
    DIVISIONS(IDC_QUANTIZE_PRIMARY),
    {IDC_QUANTIZE_SECONDARY, "None"},
    DIVISIONS(IDC_QUANTIZE_SECONDARY),
};
#undef DIVISIONS

// One group of four radio buttons with their fields in between. The addend leaves out ES_NUMBER,
// since that style refuses a minus sign and the value may have to go down; the fields of the ramp
// and of the limits take digits alone.
const PfDialogItem kVelocityItems[] = {
    {"Button", "Scale values to", IDC_VELOCITY_SCALE, kFirstRadio, 0, 0, 2, 150, 10},
    {"Edit", "", IDC_VELOCITY_PERCENT, kEdit, 0, 12, 15, 40, 13},
    {"Static", "% of original value", -1, kLabel, 0, 56, 17, 100, 10},
    {"Button", "Gradually scale values from", IDC_VELOCITY_RAMP, kRadio, 0, 0, 32, 150, 10},
    {"Edit", "", IDC_VELOCITY_FROM, kEdit | ES_NUMBER, 0, 12, 45, 30, 13},
    {"Static", "to", -1, kLabel, 0, 48, 47, 12, 10},
    {"Edit", "", IDC_VELOCITY_TO, kEdit | ES_NUMBER, 0, 62, 45, 30, 13},
    {"Button", "Add ", IDC_VELOCITY_ADD, kRadio, 0, 0, 62, 150, 10},
    {"Edit", "", IDC_VELOCITY_ADDEND, kEdit, 0, 12, 75, 30, 13},
    {"Static", "to current value", -1, kLabel, 0, 48, 77, 100, 10},
    {"Button", "Constrain values between", IDC_VELOCITY_CONSTRAIN, kRadio, 0, 0, 92, 110, 10},
    {"Edit", "", IDC_VELOCITY_LOWER, kEdit | ES_NUMBER, 0, 110, 91, 26, 13},
    {"Static", "and", -1, kLabel, 0, 138, 93, 14, 10},
    {"Edit", "", IDC_VELOCITY_UPPER, kEdit | ES_NUMBER, 0, 152, 91, 24, 13},
};

// Three alternatives in one group. The voice fields accept digits alone, so a sign cannot be
// typed.
const PfDialogItem kVoiceItems[] = {
    {"Button", "Change all voices to voice", IDC_VOICE_ALL, kFirstRadio, 0, 0, 2, 120, 10},
    {"Edit", "", IDC_VOICE_TARGET, kEdit | ES_NUMBER, 0, 124, 0, 36, 13},
    {"Button", "Change voice", IDC_VOICE_CHANGE, kRadio, 0, 0, 28, 60, 10},
    {"Edit", "", IDC_VOICE_FROM, kEdit | ES_NUMBER, 0, 12, 42, 36, 13},
    {"Static", "to voice", -1, kLabel, 0, 56, 44, 34, 10},
    {"Edit", "", IDC_VOICE_TO, kEdit | ES_NUMBER, 0, 92, 42, 36, 13},
    {"Button", "Swap voices for left/right hands (Grand Staff)", IDC_VOICE_SWAP, kRadio, 0, 0, 68, 176, 10},
};

// A single label with id -1: the form has no control to read or write.
const PfDialogItem kRetrogradeItems[] = {
    {"Static", "This action effectively reverses the selected notes.  There are no user settings.", -1, kLabel, 0, 0, 4,
     176, 30},
};

// The pivot field is without ES_NUMBER, so letters can be typed as well as digits.
const PfDialogItem kInversionItems[] = {
    {"Static", "Pivot Point", -1, kLabel, 0, 0, 6, 50, 10},
    {"Edit", "", IDC_INVERSION_PIVOT, kEdit, 0, 56, 4, 60, 13},
};

// A drop-down list that keeps the order in which entries are added. Rows add CBS_SORT where the
// order is to be alphabetical; there an index no longer tells the order of adding.
const DWORD kList = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
const DWORD kPicture = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;

// The text "DIRECTION" is the stem of the picture names DIRECTION0 and DIRECTION1 made by
// RegisterPictures, so the two must be changed together. The octave and half step fields take
// digits alone; up or down is chosen with the button rather than by a sign.
const PfDialogItem kTransposeItems[] = {
    {"Button", "Interval", -1, kGroupBox, 0, 0, 0, 176, 58},
    {"Button", "DIRECTION", IDC_TRANSPOSE_DIRECTION, kPicture, 0, 6, 12, 20, 20},
    {"ComboBox", "", IDC_TRANSPOSE_INTERVAL, kList, 0, 32, 14, 138, 120},
    {"Static", "Octaves", -1, kLabel, 0, 6, 40, 30, 10},
    {"Edit", "", IDC_TRANSPOSE_OCTAVES, kEdit | ES_NUMBER, 0, 38, 38, 36, 13},
    {"Static", "Half Steps", -1, kLabel, 0, 90, 40, 40, 10},
    {"Edit", "", IDC_TRANSPOSE_HALFSTEPS, kEdit | ES_NUMBER, 0, 132, 38, 36, 13},
    {"Button", "Transposition Affects", -1, kGroupBox, 0, 0, 64, 176, 44},
    {"Button", "Performance", IDC_TRANSPOSE_PERFORMANCE, kCheck, 0, 6, 76, 70, 10},
    {"Button", "Notation", IDC_TRANSPOSE_NOTATION, kCheck, 0, 6, 91, 70, 10},
    {"Button", "Change Key", IDC_TRANSPOSE_CHANGE_KEY, kCheck, 0, 90, 76, 80, 10},
};

// Uses the same three IDC_TRANSPOSE_ check box ids as the transpose form. They do not clash,
// because each form is a window of its own and ids are looked up within it. Both instrument lists
// are sorted, so an index follows the alphabet and not the order of filling.
const PfDialogItem kInstrumentItems[] = {
    {"Button", "Instruments", -1, kGroupBox, 0, 0, 0, 176, 64},
    {"Static", "From", -1, kLabel, 0, 6, 13, 22, 10},
    {"ComboBox", "", IDC_INSTRUMENT_FROM, kList | CBS_SORT, 0, 30, 11, 118, 120},
    {"Static", "To", -1, kLabel, 0, 6, 31, 22, 10},
    {"ComboBox", "", IDC_INSTRUMENT_TO, kList | CBS_SORT, 0, 30, 29, 118, 120},
    {"Button", "SWAP", IDC_INSTRUMENT_SWAP, kPicture, 0, 152, 17, 18, 18},
    {"Edit", "", IDC_INSTRUMENT_DESCRIPTION, kEdit | ES_READONLY, 0, 6, 47, 164, 13},
    {"Button", "Transposition Affects", -1, kGroupBox, 0, 0, 68, 176, 40},
    {"Button", "Performance", IDC_TRANSPOSE_PERFORMANCE, kCheck, 0, 6, 80, 70, 10},
    {"Button", "Notation", IDC_TRANSPOSE_NOTATION, kCheck, 0, 6, 94, 70, 10},
    {"Button", "Change Key", IDC_TRANSPOSE_CHANGE_KEY, kCheck, 0, 90, 80, 80, 10},
};

// Shares the radio button ids of the move form but has an amount field of its own, a whole count
// of notes rather than a length. WS_GROUP divides the rows as it does there.
const PfDialogItem kLyricMoveItems[] = {
    {"Button", "Move Lyrics", -1, kGroupBox, 0, 0, 0, 176, 40},
    {"Button", "Selected lyrics only", IDC_MOVE_SELECTED, kFirstRadio, 0, 8, 11, 160, 10},
    {"Button", "Selected lyrics and all remaining lyrics", IDC_MOVE_REMAINING, kRadio, 0, 8, 24, 165, 10},
    {"Button", "Move Amount", -1, kGroupBox | WS_GROUP, 0, 0, 46, 176, 60},
    {"Button", "Forward", IDC_MOVE_FORWARD, kFirstRadio, 0, 8, 58, 60, 10},
    {"Button", "Back", IDC_MOVE_BACK, kRadio, 0, 8, 71, 60, 10},
    {"Edit", "", IDC_LYRIC_AMOUNT, kEdit | ES_NUMBER | WS_GROUP, 0, 8, 86, 40, 13},
    {"Static", "notes", -1, kLabel, 0, 54, 88, 40, 10},
};

// The list view is in report mode without a header, which still needs a column inserted before any
// row can show.
const PfDialogItem kMergeItems[] = {
    {"Static", "Merge the following staves:", -1, kLabel, 0, 0, 0, 176, 10},
    {"SysListView32", "", IDC_MERGE_STAVES, WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER, 0, 0,
     11, 176, 46},
    {"Static", "Into a new staff of type", -1, kLabel, 0, 0, 62, 90, 10},
    {"ComboBox", "", IDC_MERGE_PART, kList | CBS_SORT, 0, 92, 60, 84, 100},
    {"Button", "Keep original tracks", IDC_MERGE_KEEP, kCheck, 0, 0, 80, 120, 10},
    {"Button", "Preserve Voices", IDC_MERGE_VOICES, kCheck, 0, 0, 94, 120, 10},
};

// The From and To fields accept any text, not just digits. The rules box is unsorted, so its
// indexes follow kSplitRules.
const PfDialogItem kSplitItems[] = {
    {"Static", "Split this staff", -1, kLabel, 0, 0, 2, 60, 10},
    {"ComboBox", "", IDC_SPLIT_STAFF, kList, 0, 62, 0, 114, 120},
    {"Button", "Rules", -1, kGroupBox, 0, 0, 18, 176, 66},
    {"ComboBox", "", IDC_SPLIT_RULE, kList, 0, 6, 30, 164, 80},
    {"Static", "From", -1, kLabel, 0, 6, 52, 24, 10},
    {"Edit", "", IDC_SPLIT_FROM, kEdit, 0, 32, 50, 50, 13},
    {"Static", "To", -1, kLabel, 0, 92, 52, 14, 10},
    {"Edit", "", IDC_SPLIT_TO, kEdit, 0, 110, 50, 50, 13},
    {"Button", "Remove from staff", IDC_SPLIT_REMOVE, kCheck, 0, 0, 92, 120, 10},
};
// The position of a row is its index in the rules box; reordering the rows changes what a selected
// index stands for.
const PfDialogInit kSplitRules[] = {
    {IDC_SPLIT_RULE, "Extract notes by Pitch"},
    {IDC_SPLIT_RULE, "Extract notes by Voice"},
    {IDC_SPLIT_RULE, "Separate all pitches into new tracks"},
    {IDC_SPLIT_RULE, "Separate all voices into new tracks"},
};

// LBS_NOTIFY makes the list box report a changed selection to the form. The texts of the two
// buttons are the stems of the MOVEUP and MOVEDOWN pictures.
const PfDialogItem kOrderItems[] = {
    {"Static", "Select desired order of staves", -1, kLabel, 0, 0, 0, 150, 10},
    {"ListBox", "", IDC_ORDER_LIST, WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY, 0, 0, 12, 150, 96},
    {"Button", "MOVEUP", IDC_ORDER_UP, kPicture, 0, 156, 30, 18, 18},
    {"Button", "MOVEDOWN", IDC_ORDER_DOWN, kPicture, 0, 156, 54, 18, 18},
};

// WS_GROUP on the target list ends the group of the three location buttons.
const PfDialogItem kCopyItems[] = {
    {"Static", "Copy this staff", -1, kLabel, 0, 0, 2, 60, 10},
    {"ComboBox", "", IDC_COPY_SOURCE, kList, 0, 62, 0, 114, 120},
    {"Button", "To Location", -1, kGroupBox, 0, 0, 20, 176, 86},
    {"Button", "Before Staff", IDC_COPY_BEFORE, kFirstRadio, 0, 8, 33, 100, 10},
    {"Button", "After Staff", IDC_COPY_AFTER, kRadio, 0, 8, 47, 100, 10},
    {"Button", "After Last Staff", IDC_COPY_LAST, kRadio, 0, 8, 61, 100, 10},
    {"ComboBox", "", IDC_COPY_TARGET, kList | WS_GROUP, 0, 8, 80, 160, 120},
};

const PfDialogItem kGroupItems[] = {
    {"Static", "Group the following staves:", -1, kLabel, 0, 0, 0, 176, 10},
    {"SysListView32", "", IDC_GROUP_STAVES, WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER, 0, 0,
     11, 176, 70},
    {"Static", "Group style", -1, kLabel, 0, 0, 90, 50, 10},
    {"ComboBox", "", IDC_GROUP_STYLE, kList, 0, 56, 88, 120, 60},
};
// The style box is unsorted too, so "Bracket" is index 0, "Thick Line" 1 and "Brace" 2.
const PfDialogInit kGroupStyles[] = {
    {IDC_GROUP_STYLE, "Bracket"},
    {IDC_GROUP_STYLE, "Thick Line"},
    {IDC_GROUP_STYLE, "Brace"},
};

// A form template of the standard size, without a caption and without list rows. Forms that fill a
// combo box from a table are written out in full below, because their last two fields differ.
#define FORM(id, items) \
  { id, kFormStyle, 0, 0, 0, 176, 110, nullptr, kFont, 8, items, std::size(items), nullptr, 0 }
// The page is 190 by 145 units: the form area starts at 7, 28 and is 176 by 110, so it ends at
// 183, 138 and leaves a margin of 7 on the right and at the bottom. Each template id here is also
// the name id of an effect, apart from the page's own.
const PfDialogTemplate kTemplates[] = {
    {IDD_EFFECTS, kFormStyle, 0, 0, 0, 190, 145, "&Actions", kFont, 8, kPageItems, std::size(kPageItems), nullptr, 0},
    FORM(IDD_MOVE, kMoveItems),
    FORM(IDD_DURATION, kDurationItems),
    {IDD_QUANTIZE, kFormStyle, 0, 0, 0, 176, 110, nullptr, kFont, 8, kQuantizeItems, std::size(kQuantizeItems),
     kQuantizeLists, std::size(kQuantizeLists)},
    FORM(IDD_VELOCITY, kVelocityItems),
    FORM(IDD_VOICE, kVoiceItems),
    FORM(IDD_RETROGRADE, kRetrogradeItems),
    FORM(IDD_INVERSION, kInversionItems),
    FORM(IDD_TRANSPOSE, kTransposeItems),
    FORM(IDD_TRANSPOSE_INSTRUMENT, kInstrumentItems),
    FORM(IDD_LYRIC_MOVE, kLyricMoveItems),
    FORM(IDD_STAFF_MERGE, kMergeItems),
    {IDD_STAFF_SPLIT, kFormStyle, 0, 0, 0, 176, 110, nullptr, kFont, 8, kSplitItems, std::size(kSplitItems),
     kSplitRules, std::size(kSplitRules)},
    FORM(IDD_STAFF_ORDER, kOrderItems),
    FORM(IDD_STAFF_COPY, kCopyItems),
    {IDD_STAFF_GROUP, kFormStyle, 0, 0, 0, 176, 110, nullptr, kFont, 8, kGroupItems, std::size(kGroupItems),
     kGroupStyles, std::size(kGroupStyles)},
};
#undef FORM

// The records are made when the library loads, in this order, and the
// registry hands out command ids in it.
#define PAGE(id) CPluginInspector(id, RUNTIME_CLASS(PCEffects), 1000)
// One record per element type, all creating the same page class. The 17 types are exactly those
// that appear in s_effects; an effect for a further type needs a page here as well, or there is no
// page to show it on.
CPluginInspector s_pages[] = {PAGE(37), PAGE(55), PAGE(44), PAGE(13), PAGE(18), PAGE(21), PAGE(30), PAGE(39), PAGE(41),
                              PAGE(43), PAGE(45), PAGE(50), PAGE(53), PAGE(57), PAGE(59), PAGE(62), PAGE(70)};
#undef PAGE

// The name is a string id from kStrings. The form is given as a runtime class, from which
// PCEffects::DisplayForm creates the object the first time it is needed.
#define EFFECT(type, name, form) CPluginEffects(type, name, RUNTIME_CLASS(LCBase), RUNTIME_CLASS(form))
// Because ids follow the order of the table, a record inserted in the middle shifts the ids of
// those after it; adding at the end leaves the existing ones alone. The same form class may stand
// under several types: a page keeps one form object per class and shares it between them.
CPluginEffects s_effects[] = {
    // Move, for every timed element type but lyrics.
    EFFECT(13, IDD_MOVE, XCMove),
    EFFECT(18, IDD_MOVE, XCMove),
    EFFECT(21, IDD_MOVE, XCMove),
    EFFECT(37, IDD_MOVE, XCMove),
    EFFECT(39, IDD_MOVE, XCMove),
    EFFECT(41, IDD_MOVE, XCMove),
    EFFECT(43, IDD_MOVE, XCMove),
    EFFECT(45, IDD_MOVE, XCMove),
    EFFECT(50, IDD_MOVE, XCMove),
    EFFECT(53, IDD_MOVE, XCMove),
    EFFECT(57, IDD_MOVE, XCMove),
    EFFECT(59, IDD_MOVE, XCMove),
    EFFECT(62, IDD_MOVE, XCMove),
    EFFECT(70, IDD_MOVE, XCMove),
    // Notes.
    EFFECT(37, IDD_DURATION, XCDuration),
    EFFECT(37, IDD_INVERSION, XCInversion),
    EFFECT(37, IDD_QUANTIZE, XCQuantize),
    EFFECT(37, IDD_RETROGRADE, XCRetrograde),
    EFFECT(37, IDD_TRANSPOSE, XCTranspose),
    EFFECT(37, IDD_VELOCITY, XCVelocity),
    EFFECT(37, IDD_VOICE, XCVoice),
    EFFECT(13, IDD_TRANSPOSE, XCTranspose),
    EFFECT(30, IDD_LYRIC_MOVE, XCLyricMove),
    // Staves.
    EFFECT(55, IDD_DURATION, XCDuration),
    EFFECT(55, IDD_INVERSION, XCInversion),
    EFFECT(55, IDD_QUANTIZE, XCQuantize),
    EFFECT(55, IDD_RETROGRADE, XCRetrograde),
    EFFECT(55, IDD_STAFF_COPY, XCStaffCopy),
    EFFECT(55, IDD_STAFF_MERGE, XCStaffMerge),
    EFFECT(55, IDD_STAFF_ORDER, XCStaffOrder),
    EFFECT(55, IDD_STAFF_SPLIT, XCStaffSplit),
    EFFECT(55, IDD_STAFF_GROUP, XCStaffGroup),
    EFFECT(55, IDD_TRANSPOSE, XCTranspose),
    EFFECT(55, IDD_TRANSPOSE_INSTRUMENT, XCTransposeInstrument),
    EFFECT(55, IDD_VELOCITY, XCVelocity),
    EFFECT(55, IDD_VOICE, XCVoice),
    // The whole performance (no inversion).
    EFFECT(44, IDD_DURATION, XCDuration),
    EFFECT(44, IDD_QUANTIZE, XCQuantize),
    EFFECT(44, IDD_RETROGRADE, XCRetrograde),
    EFFECT(44, IDD_STAFF_COPY, XCStaffCopy),
    EFFECT(44, IDD_STAFF_MERGE, XCStaffMerge),
    EFFECT(44, IDD_STAFF_ORDER, XCStaffOrder),
    EFFECT(44, IDD_STAFF_SPLIT, XCStaffSplit),
    EFFECT(44, IDD_STAFF_GROUP, XCStaffGroup),
    EFFECT(44, IDD_TRANSPOSE, XCTranspose),
    EFFECT(44, IDD_TRANSPOSE_INSTRUMENT, XCTransposeInstrument),
    EFFECT(44, IDD_VELOCITY, XCVelocity),
    EFFECT(44, IDD_VOICE, XCVoice),
};
#undef EFFECT

// Colour indices of the button pictures: 0 pure blue (transparent), 1 black,
// 2 dark blue, 3 grey.
const RGBQUAD kPalette[4] = {{255, 0, 0, 0}, {0, 0, 0, 0}, {128, 0, 0, 0}, {128, 128, 128, 0}};

// Builds an 8-bit bitmap in memory, laid out as header, palette and pixel rows, and registers it
// under a name. The function f is given x and y counted from the top left and must return a
// palette index from 0 to 3.
template <class F>
void RegisterPicture(const std::string& name, int w, int h, F f) {
  // A picture already registered under the name is kept, and nothing is drawn.
  if (MCBitmapResources::Find(name.c_str())) return;
  // Rows of a bitmap are padded to a multiple of four bytes, so the row length may exceed the
  // width. At 16 pixels of one byte each there is no padding.
  const long row = MCBitmap::CalcScanWidth(w);
  // For 16 by 16 pixels: 40 bytes of header, 16 of palette and 256 of pixels, 312 in all. Padding
  // bytes start as zero.
  std::vector<BYTE> d(40 + sizeof kPalette + (size_t)(row * h));
  // The colour count must be given: with 0 a reader would expect 256 palette entries at 8 bits and
  // look for the pixels too far on.
  BITMAPINFOHEADER hd{40, w, h, 1, 8, BI_RGB, 0, 0, 0, (DWORD)std::size(kPalette), 0};
  memcpy(d.data(), &hd, 40);
  memcpy(d.data() + 40, kPalette, sizeof kPalette);
  BYTE* px = d.data() + 40 + sizeof kPalette;
  // A positive height means that rows are stored bottom up, so y 0 goes to the last row, 15 of 16.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[(h - 1 - y) * row + x] = (BYTE)f(x, y);
  MCBitmapResources::Register(name.c_str(), d.data(), d.size());
}

// An arrow in a 16 by 16 cell pointing up (or down): a head of rows 2..8
// and a shaft of three columns to row 13.
bool Arrow(int x, int y, bool down) {
  // Down is the same arrow mirrored: its head covers rows 7 to 13 and its shaft rows 2 to 6.
  if (down) y = 15 - y;
  // The head widens by one pixel on each side per row: row 2 is just x 8, row 5 is 5 to 11 and row
  // 8 is 2 to 14.
  if (y >= 2 && y <= 8) return std::abs(x - 8) <= y - 2 + 0 && x >= 2 && x <= 14;
  // Coordinates outside the cell give false, so callers may shift x and y below zero without
  // checking.
  return y > 8 && y <= 13 && x >= 7 && x <= 9;
}

// DIRECTION0/1 the up and down arrows of the transpose direction; SWAP0/1
// two opposed arrows; MOVEUP0/1 and MOVEDOWN0/1 the order list's arrows, the
// second picture pressed (dark blue, one pixel lower and to the right).
void RegisterPictures() {
  RegisterPicture("DIRECTION0", 16, 16, [](int x, int y) { return Arrow(x, y, false) ? 1 : 0; });
  RegisterPicture("DIRECTION1", 16, 16, [](int x, int y) { return Arrow(x, y, true) ? 1 : 0; });
  // The state gives the digit of the name, the ink and the offset at once: 0 is black and unmoved,
  // 1 is dark blue and moved by one pixel.
  for (int state = 0; state < 2; ++state) {
    const std::string digit(1, char('0' + state));
    const int ink = state ? 2 : 1;
    // Subtracting the state moves the picture right and down: in the pressed one, pixel 9, 3 reads
    // the arrow's tip at 8, 2.
    RegisterPicture("MOVEUP" + digit, 16, 16,
                    [=](int x, int y) { return Arrow(x - state, y - state, false) ? ink : 0; });
    RegisterPicture("MOVEDOWN" + digit, 16, 16,
                    [=](int x, int y) { return Arrow(x - state, y - state, true) ? ink : 0; });
    // Two half-width arrows side by side: up on the left, down on the right.
    RegisterPicture("SWAP" + digit, 16, 16, [=](int x, int y) {
      // From here x and y are in the unshifted picture; the row and column the shift leaves open
      // stay transparent.
      x -= state;
      y -= state;
      if (x < 0 || y < 0) return 0;
      // Doubling x reads every second column, which squeezes an arrow into eight: the widest row,
      // 2 to 14, becomes 1 to 7, and the three-column shaft shrinks to the single column 4.
      if (x < 8) return Arrow(x * 2, y, false) ? ink : 0;
      return Arrow((x - 8) * 2, y, true) ? ink : 0;
    });
  }
}

}  // namespace

// May be called more than once; the flag lets the tables be registered a single time. It is set
// before the work starts, so a nested call returns at once.
void MorphelRegisterResources() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStringTable(kModule, kStrings, std::size(kStrings));
  RegisterMenuTable(kModule, IDR_NOTE_VALUES, kNoteValues, std::size(kNoteValues));
  RegisterDialogTable(kModule, kTemplates, std::size(kTemplates));
  RegisterPictures();
}

// C linkage keeps the names of both entry points unmangled, so they can be looked up by name in
// the loaded library.
extern "C" int GetPluginVersion() { return 1; }

// Registers the resources first, so the names and templates that the records refer to by id are
// there before the records are. Pages go in ahead of effects. The registry gets the addresses of
// the records, which is why they live in static arrays. Returns the number of records, 17 pages
// and 48 effects.
extern "C" int InitPlugins() {
  MorphelRegisterResources();
  for (CPluginInspector& page : s_pages) CPluginInspector::AddPlugin(&page);
  for (CPluginEffects& effect : s_effects) CPluginEffects::AddPlugin(&effect);
  return (int)(std::size(s_pages) + std::size(s_effects));
}
