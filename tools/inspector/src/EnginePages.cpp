// The strings and dialog templates of the engine pages, registered when the
// library is loaded, beside the library's own.
#include <iterator>

#include "inspector/EnginePageIds.h"
#include "platform/dialogs.h"
#include "platform/framework.h"
#include "platform/ui.h"

namespace {

// Builds the constant tables behind a set of property pages (their texts, dialog layouts and two
// popup menus) and hands them to the platform layer under one module name. Item arrays come first,
// the template table points at them, and a static object placed after the tables triggers the
// registration while the library loads. A flag inside the registering function makes later calls
// return at once, so InitInspector can call it again. Two accessors also give direct access to the
// strings and templates, and a small lookup turns a note-length menu command into a number of
// quarter notes.
const char kEngineModule[] = "Inspector.engine";
// WS_VISIBLE is left out, so a page made with this style stays hidden until the code that creates
// it shows it. DS_CONTROL marks a dialog meant to sit inside another window and lets Tab move
// between its controls and those around it.
const DWORD kEnginePageStyle = WS_CHILD | DS_SETFONT | DS_CONTROL;
const char kEngineFont[] = "Liberation Sans";

// Control ids serve as string ids beside the IDS_ titles, so a control's description is found by
// the control's own number. A number must therefore stay unique across both groups.
const PfStringEntry kEngineStrings[] = {
    {IDS_CHANNEL_MODE_PROPERTIES, "Channel Mode Properties"},
    {IDS_PITCH_BEND_PROPERTIES, "Pitch Bend Properties"},
    {IDS_SYSEX_PROPERTIES, "SysEx Properties"},
    {IDS_DYNAMIC_PROPERTIES, "Dynamic Marking Properties"},
    {IDC_D2_START, "Time when the dynamic marking begins"},
    {IDC_D2_LENGTH, "Duration of the dynamic marking"},
    {IDC_D2_NOTE_VALUES, "Select common durations"},
    {IDC_D2_STOP, "Time when the dynamic marking ends"},
    {IDC_D2_FROM, "MIDI value in effect when the dynamic begins"},
    {IDC_D2_TO, "MIDI value in effect when the dynamic ends"},
    {IDS_FLOW_PROPERTIES, "Flow Control Properties"},
    {IDS_ENVELOPE_PROPERTIES, "Envelope Properties"},
    {IDS_TRACK_PROPERTIES, "Track Properties"},
    {IDC_SA_NAME, "Name for the track"},
    {IDC_SA_TYPE, "Select type of staff"},
    {IDC_TC_TIME, "Time the tempo change takes affect"},
    {IDC_TC_TEMPO, "Tempo rate in beats per minute"},
    {IDC_TG_START, "Time the tempo begins to change"},
    {IDC_TG_LENGTH, "Time span over which the tempo changes"},
    {IDC_TG_STOP, "Time the tempo stops changing"},
    {IDC_TG_FROM, "Percentage by which the tempo increases/decreases over the specified duration"},
    {IDC_WAVE_PLAY, "Play the wave file"},
};

// SS_NOPREFIX shows an ampersand as it is instead of turning it into an underline. The id -1,
// shared by texts and frames throughout these tables, cannot single out one control.
const PfDialogItem kChannelModeItems[] = {
    {"Static", "<< CHANNEL MODE >>", -1, WS_VISIBLE | SS_CENTER | SS_NOPREFIX, 0, 7, 40, 176, 12},
};

// Labels sit two units below the top of their edit box (9 against 7) so that the text lines up
// inside the 13-unit box. The controller field is disabled and has no WS_TABSTOP, so Tab goes from
// the time straight to the value. The last box ends at 47 + 13 = 60, and a margin of 7 gives the
// template height of 67; a further row needs a taller template.
const PfDialogItem kControlChangeItems[] = {
    {"Static", "Time", -1, WS_VISIBLE, 0, 7, 9, 60, 10},
    {"Edit", "", IDC_CC_TIME, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 70, 7, 70, 13},
    {"Static", "Controller Type:", -1, WS_VISIBLE, 0, 7, 29, 60, 10},
    {"Edit", "", IDC_CC_CONTROLLER, WS_VISIBLE | WS_BORDER | WS_DISABLED | ES_READONLY, 0, 70, 27, 113, 13},
    {"Static", "Value", -1, WS_VISIBLE, 0, 7, 49, 60, 10},
    {"Edit", "", IDC_CC_VALUE, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 70, 47, 40, 13},
};

// The value box has no ES_NUMBER, unlike the one for control changes, so a minus sign can be typed
// into it.
const PfDialogItem kPitchBendItems[] = {
    {"Static", "Time", -1, WS_VISIBLE, 0, 7, 9, 60, 10},
    {"Edit", "", IDC_PB_TIME, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 70, 7, 70, 13},
    {"Static", "Value", -1, WS_VISIBLE, 0, 7, 29, 60, 10},
    {"Edit", "", IDC_PB_VALUE, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 70, 27, 50, 13},
};

// ES_WANTRETURN makes Enter start a new line in the data box instead of pressing the dialog's
// default button. ES_AUTOHSCROLL lets the name grow longer than its box.
const PfDialogItem kSysExItems[] = {
    {"Static", "Name", -1, WS_VISIBLE, 0, 7, 9, 40, 10},
    {"Edit", "", IDC_SX_NAME, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 50, 7, 133, 13},
    {"Static", "Time", -1, WS_VISIBLE, 0, 7, 29, 40, 10},
    {"Edit", "", IDC_SX_TIME, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 50, 27, 70, 13},
    {"Edit", "", IDC_SX_DATA, WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN, 0, 7, 47,
     176, 90},
};

// The one item is an invisible area as large as the page, 190 by 145. The three tempo forms have
// the same size, so any of them covers it exactly; change the sizes together.
const PfDialogItem kTempoItems[] = {
    {"Static", "", IDC_TEMPO_FORM, 0, 0, 0, 0, 190, 145},
};

// Shared by the small buttons beside edit boxes. BS_OWNERDRAW leaves the painting to the parent
// window, which is why these buttons carry no text.
const DWORD kMenuButton = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;

// The group box is just a frame: the fields in it are its siblings, placed by page coordinates, so
// moving the frame does not move them. It spans 7 to 67 vertically and the last row ends at 55.
const PfDialogItem kTempoConstantItems[] = {
    {"Button", "Set a constant tempo of", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 7, 176, 60},
    {"Static", "Time", -1, WS_VISIBLE, 0, 16, 22, 60, 10},
    {"Edit", "", IDC_TC_TIME, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 90, 20, 70, 13},
    {"Static", "Beats per minute", -1, WS_VISIBLE, 0, 16, 44, 70, 10},
    {"Edit", "", IDC_TC_TEMPO, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 90, 42, 40, 13},
    {"Button", "", IDC_TC_MARKINGS, kMenuButton, 0, 140, 42, 14, 13},
};

// Both percentages take digits only, while the three time fields accept free text. Menu buttons
// follow the width of their box: the duration ends at 80 + 70 = 150 with its button at 156, the
// percentages end at 120 with theirs at 130.
const PfDialogItem kTempoGradualItems[] = {
    {"Button", "Set a changing tempo", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 7, 176, 120},
    {"Static", "Start", -1, WS_VISIBLE, 0, 16, 22, 60, 10},
    {"Edit", "", IDC_TG_START, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 80, 20, 70, 13},
    {"Static", "Duration", -1, WS_VISIBLE, 0, 16, 42, 60, 10},
    {"Edit", "", IDC_TG_LENGTH, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 80, 40, 70, 13},
    {"Button", "", IDC_TG_NOTE_VALUES, kMenuButton, 0, 156, 40, 14, 13},
    {"Static", "Stop", -1, WS_VISIBLE, 0, 16, 62, 60, 10},
    {"Edit", "", IDC_TG_STOP, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 80, 60, 70, 13},
    {"Static", "From:", -1, WS_VISIBLE, 0, 16, 84, 60, 10},
    {"Edit", "", IDC_TG_FROM, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 80, 82, 40, 13},
    {"Button", "", IDC_TG_FROM_MARKINGS, kMenuButton, 0, 130, 82, 14, 13},
    {"Static", "To:", -1, WS_VISIBLE, 0, 16, 104, 60, 10},
    {"Edit", "", IDC_TG_TO, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 80, 102, 40, 13},
    {"Button", "", IDC_TG_TO_MARKINGS, kMenuButton, 0, 130, 102, 14, 13},
};

// The slider gets no range or tick style here, so its limits must come from code or from the class
// defaults. SS_RIGHT pushes "Longer" to 124 + 50 = 174, close under the slider's right end at 14 +
// 162 = 176.
const PfDialogItem kTempoPauseItems[] = {
    {"Static", "Start Time", -1, WS_VISIBLE, 0, 7, 9, 60, 10},
    {"Edit", "", IDC_TP_TIME, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 70, 7, 70, 13},
    {"Button", "Pause duration", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 28, 176, 62},
    {"msctls_trackbar32", "", IDC_TP_SLIDER, WS_VISIBLE | WS_TABSTOP, 0, 14, 42, 162, 16},
    {"Static", "Shorter", -1, WS_VISIBLE, 0, 16, 60, 50, 10},
    {"Static", "Longer", -1, WS_VISIBLE | SS_RIGHT, 0, 124, 60, 50, 10},
    {"Edit", "", IDC_TP_PERCENT, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 70, 72, 40, 13},
};

// Works like the tempo page: an invisible area of the size shared by the constant and the changing
// form.
const PfDialogItem kDynamicItems[] = {
    {"Static", "", IDC_DYNAMIC_FORM, 0, 0, 0, 0, 190, 145},
};

// The value row lies inside the frame, which runs from 28 to 64; the row ends at 43 + 13 = 56.
const PfDialogItem kDynamicConstantItems[] = {
    {"Static", "Time", -1, WS_VISIBLE, 0, 7, 9, 60, 10},
    {"Edit", "", IDC_D1_TIME, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 70, 7, 70, 13},
    {"Button", "Set a constant dynamic of", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 28, 176, 36},
    {"Static", "MIDI value", -1, WS_VISIBLE, 0, 16, 45, 50, 10},
    {"Edit", "", IDC_D1_VALUE, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 70, 43, 40, 13},
    {"Button", "", IDC_D1_LEVELS, kMenuButton, 0, 116, 43, 14, 13},
};

// Time fields come first and stay outside the frame, which encloses just the two level rows (68 to
// 124, last row ending at 115). Tab order follows the order of the items, so a new field belongs
// where it should be reached by keyboard.
const PfDialogItem kDynamicChangingItems[] = {
    {"Static", "Start", -1, WS_VISIBLE, 0, 7, 9, 60, 10},
    {"Edit", "", IDC_D2_START, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 70, 7, 70, 13},
    {"Static", "Duration", -1, WS_VISIBLE, 0, 7, 29, 60, 10},
    {"Edit", "", IDC_D2_LENGTH, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 70, 27, 70, 13},
    {"Button", "", IDC_D2_NOTE_VALUES, kMenuButton, 0, 146, 27, 14, 13},
    {"Static", "Stop", -1, WS_VISIBLE, 0, 7, 49, 60, 10},
    {"Edit", "", IDC_D2_STOP, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 70, 47, 70, 13},
    {"Button", "Set a changing dynamic", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 68, 176, 56},
    {"Static", "From", -1, WS_VISIBLE, 0, 16, 84, 50, 10},
    {"Edit", "", IDC_D2_FROM, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 70, 82, 40, 13},
    {"Button", "", IDC_D2_FROM_LEVELS, kMenuButton, 0, 116, 82, 14, 13},
    {"Static", "To", -1, WS_VISIBLE, 0, 16, 104, 50, 10},
    {"Edit", "", IDC_D2_TO, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 70, 102, 40, 13},
    {"Button", "", IDC_D2_TO_LEVELS, kMenuButton, 0, 116, 102, 14, 13},
};

// Another invisible area, here matching the default and the repeat form.
const PfDialogItem kFlowItems[] = {
    {"Static", "", IDC_FLOW_FORM, 0, 0, 0, 0, 190, 145},
};

// BS_AUTO3STATE adds an indeterminate state to checked and unchecked, and the box moves through
// all three by itself on clicks. Code that reads it has to handle three values, not a yes or no.
const PfDialogItem kFlowDefaultItems[] = {
    {"Static", "Time", -1, WS_VISIBLE, 0, 7, 9, 60, 10},
    {"Edit", "", IDC_FL_TIME, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 70, 7, 70, 13},
    {"Button", "Ignore for performance", IDC_FL_IGNORE, WS_VISIBLE | WS_TABSTOP | BS_AUTO3STATE, 0, 7, 28, 120, 12},
};

// The first three items repeat kFlowDefaultItems with the same ids and positions, so code that
// looks up the time or the ignore box works with either form. Keep both lists alike when changing
// them.
const PfDialogItem kFlowRepeatItems[] = {
    {"Static", "Time", -1, WS_VISIBLE, 0, 7, 9, 60, 10},
    {"Edit", "", IDC_FL_TIME, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 70, 7, 70, 13},
    {"Button", "Ignore for performance", IDC_FL_IGNORE, WS_VISIBLE | WS_TABSTOP | BS_AUTO3STATE, 0, 7, 28, 120, 12},
    {"Static", "Repeat", -1, WS_VISIBLE, 0, 7, 50, 30, 10},
    {"Edit", "", IDC_FL_REPETITIONS, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 40, 48, 40, 13},
    {"Static", "times", -1, WS_VISIBLE, 0, 86, 50, 30, 10},
};

// The time resolution and its label are hidden and disabled: nothing shows them.
const PfDialogItem kEnvelopeItems[] = {
    {"Static", "Name", -1, WS_VISIBLE, 0, 7, 9, 40, 10},
    {"Edit", "", IDC_ENV_NAME, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 50, 7, 133, 13},
    {"Static", "Comments", -1, WS_VISIBLE, 0, 7, 27, 60, 10},
    {"Edit", "", IDC_ENV_COMMENT, WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN, 0, 7,
     39, 176, 80},
    {"Static", "Time Resolution", -1, WS_DISABLED, 0, 7, 126, 60, 10},
    {"Edit", "", IDC_ENV_RESOLUTION, WS_DISABLED | WS_BORDER, 0, 70, 124, 70, 13},
};

// For a drop-down list the height of 80 includes the opened list. That is why the combo box seems
// to end at 59 + 80 = 139, far below its frame, which ends at 78.
const PfDialogItem kStaffAppearanceItems[] = {
    {"Button", "Staff Name", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 7, 176, 32},
    {"Edit", "", IDC_SA_NAME, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 16, 20, 158, 13},
    {"Button", "Staff Type", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 46, 176, 32},
    {"ComboBox", "", IDC_SA_TYPE, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 16, 59, 120, 80},
};

// Duration and path are read-only and have no tab stop, so of the edit boxes just start and stop
// are reached by Tab. SS_NOPREFIX keeps an ampersand in the format text visible. The frame is one
// unit wider than on the other pages, and the template grows with it: 7 + 177 + 7 = 191 wide and
// 64 + 75 + 7 = 146 high.
const PfDialogItem kWaveItems[] = {
    {"Static", "Start", -1, WS_VISIBLE, 0, 7, 9, 40, 10},
    {"Edit", "", IDC_WAVE_START, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 50, 7, 70, 13},
    {"Static", "Duration", -1, WS_VISIBLE, 0, 7, 27, 40, 10},
    {"Edit", "", IDC_WAVE_LENGTH, WS_VISIBLE | WS_BORDER | ES_READONLY, 0, 50, 25, 70, 13},
    {"Static", "Stop", -1, WS_VISIBLE, 0, 7, 45, 40, 10},
    {"Edit", "", IDC_WAVE_STOP, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 50, 43, 70, 13},
    {"Button", "Wave Info", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 64, 177, 75},
    {"Static", "Path", -1, WS_VISIBLE, 0, 14, 77, 40, 10},
    {"Edit", "", IDC_WAVE_PATH, WS_VISIBLE | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL, 0, 14, 88, 126, 13},
    {"Static", "Format:", -1, WS_VISIBLE, 0, 14, 110, 30, 10},
    {"Static", "", IDC_WAVE_FORMAT, WS_VISIBLE | SS_NOPREFIX | SS_LEFTNOWORDWRAP, 0, 44, 110, 96, 10},
    {"Button", "PLAY", IDC_WAVE_PLAY, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 152, 80, 24, 24},
    {"Static", "Play", -1, WS_VISIBLE | SS_CENTER, 0, 148, 106, 32, 10},
};

// Equal to kEnginePageStyle in value, but used for the forms that fill a page's invisible area.
// The separate name lets the style of the forms change without touching the pages.
const DWORD kEngineFormStyle = WS_CHILD | DS_SETFONT | DS_CONTROL;

// Pages carry a title with a keyboard mnemonic, forms an empty one. The entries point to the item
// arrays without owning them, and std::size keeps each count in step when an item is added. Array
// and count are named separately, so a new entry must use the same array in both places.
const PfDialogTemplate kEngineTemplates[] = {
    {IDD_CHANNEL_MODE_PAGE, kEnginePageStyle, 0, 0, 0, 190, 93, "&Performance", kEngineFont, 8, kChannelModeItems,
     std::size(kChannelModeItems), nullptr, 0},
    {IDD_CONTROL_CHANGE_PAGE, kEnginePageStyle, 0, 0, 0, 190, 67, "&Performance", kEngineFont, 8, kControlChangeItems,
     std::size(kControlChangeItems), nullptr, 0},
    {IDD_PITCH_BEND_PAGE, kEnginePageStyle, 0, 0, 0, 190, 47, "&Performance", kEngineFont, 8, kPitchBendItems,
     std::size(kPitchBendItems), nullptr, 0},
    {IDD_SYSEX_PAGE, kEnginePageStyle, 0, 0, 0, 190, 145, "&Performance", kEngineFont, 8, kSysExItems,
     std::size(kSysExItems), nullptr, 0},
    {IDD_DYNAMIC_PAGE, kEnginePageStyle, 0, 0, 0, 190, 145, "&Performance", kEngineFont, 8, kDynamicItems,
     std::size(kDynamicItems), nullptr, 0},
    {IDD_DYNAMIC_CONSTANT, kEngineFormStyle, 0, 0, 0, 190, 145, "", kEngineFont, 8, kDynamicConstantItems,
     std::size(kDynamicConstantItems), nullptr, 0},
    {IDD_DYNAMIC_CHANGING, kEngineFormStyle, 0, 0, 0, 190, 145, "", kEngineFont, 8, kDynamicChangingItems,
     std::size(kDynamicChangingItems), nullptr, 0},
    {IDD_FLOW_PAGE, kEnginePageStyle, 0, 0, 0, 190, 145, "&Performance", kEngineFont, 8, kFlowItems,
     std::size(kFlowItems), nullptr, 0},
    {IDD_FLOW_DEFAULT, kEngineFormStyle, 0, 0, 0, 190, 145, "", kEngineFont, 8, kFlowDefaultItems,
     std::size(kFlowDefaultItems), nullptr, 0},
    {IDD_FLOW_REPEAT, kEngineFormStyle, 0, 0, 0, 190, 145, "", kEngineFont, 8, kFlowRepeatItems,
     std::size(kFlowRepeatItems), nullptr, 0},
    {IDD_ENVELOPE_PAGE, kEnginePageStyle, 0, 0, 0, 190, 145, "&Performance", kEngineFont, 8, kEnvelopeItems,
     std::size(kEnvelopeItems), nullptr, 0},
    {IDD_STAFF_APPEARANCE_PAGE, kEnginePageStyle, 0, 0, 0, 190, 145, "&Appearance", kEngineFont, 8,
     kStaffAppearanceItems, std::size(kStaffAppearanceItems), nullptr, 0},
    {IDD_WAVE_PAGE, kEnginePageStyle, 0, 0, 0, 191, 146, "&Performance", kEngineFont, 8, kWaveItems,
     std::size(kWaveItems), nullptr, 0},
    {IDD_TEMPO_PAGE, kEnginePageStyle, 0, 0, 0, 190, 145, "&Performance", kEngineFont, 8, kTempoItems,
     std::size(kTempoItems), nullptr, 0},
    {IDD_TEMPO_CONSTANT, kEngineFormStyle, 0, 0, 0, 190, 145, "", kEngineFont, 8, kTempoConstantItems,
     std::size(kTempoConstantItems), nullptr, 0},
    {IDD_TEMPO_GRADUAL, kEngineFormStyle, 0, 0, 0, 190, 145, "", kEngineFont, 8, kTempoGradualItems,
     std::size(kTempoGradualItems), nullptr, 0},
    {IDD_TEMPO_PAUSE, kEngineFormStyle, 0, 0, 0, 190, 145, "", kEngineFont, 8, kTempoPauseItems,
     std::size(kTempoPauseItems), nullptr, 0},
};

// The dynamic levels, loudest first; command 36880 + k is level k.
const PfMenuEntry kDynamicLevels[] = {
    {MF_POPUP | MF_END, 0, "Dynamics"},
    {0, ID_DYNAMIC_LEVEL_FIRST + 9, "ffff"},
    {0, ID_DYNAMIC_LEVEL_FIRST + 8, "fff"},
    {0, ID_DYNAMIC_LEVEL_FIRST + 7, "ff"},
    {0, ID_DYNAMIC_LEVEL_FIRST + 6, "f"},
    {0, ID_DYNAMIC_LEVEL_FIRST + 5, "mf"},
    {0, ID_DYNAMIC_LEVEL_FIRST + 4, "mp"},
    {0, ID_DYNAMIC_LEVEL_FIRST + 3, "p"},
    {0, ID_DYNAMIC_LEVEL_FIRST + 2, "pp"},
    {0, ID_DYNAMIC_LEVEL_FIRST + 1, "ppp"},
    {MF_STRING | MF_END, ID_DYNAMIC_LEVEL_FIRST, "pppp"},
};

// The tempo markings, fastest first; command 36900 + k is marking type k + 2.
const PfMenuEntry kTempoMarkings[] = {
    {MF_POPUP | MF_END, 0, "Tempo"},
    {0, ID_TEMPO_MARKING_FIRST + 18, "Prestissimo (Fastest)"},
    {0, ID_TEMPO_MARKING_FIRST + 17, "Vivacissimo"},
    {0, ID_TEMPO_MARKING_FIRST + 16, "Allegrissimo"},
    {0, ID_TEMPO_MARKING_FIRST + 15, "Presto"},
    {0, ID_TEMPO_MARKING_FIRST + 14, "Vivo"},
    {0, ID_TEMPO_MARKING_FIRST + 13, "Vivace"},
    {MF_SEPARATOR, 0, nullptr},
    {0, ID_TEMPO_MARKING_FIRST + 12, "Allegro"},
    {0, ID_TEMPO_MARKING_FIRST + 11, "Allegretto"},
    {0, ID_TEMPO_MARKING_FIRST + 10, "Moderato"},
    {0, ID_TEMPO_MARKING_FIRST + 9, "Andantino"},
    {0, ID_TEMPO_MARKING_FIRST + 8, "Andante"},
    {0, ID_TEMPO_MARKING_FIRST + 7, "Adagietto"},
    {MF_SEPARATOR, 0, nullptr},
    {0, ID_TEMPO_MARKING_FIRST + 6, "Larghetto"},
    {0, ID_TEMPO_MARKING_FIRST + 5, "Lento"},
    {0, ID_TEMPO_MARKING_FIRST + 4, "Adagio"},
    {0, ID_TEMPO_MARKING_FIRST + 3, "Largo"},
    {0, ID_TEMPO_MARKING_FIRST + 2, "Lentissimo"},
    {0, ID_TEMPO_MARKING_FIRST + 1, "Adagissimo"},
    {MF_STRING | MF_END, ID_TEMPO_MARKING_FIRST, "Larghissimo (Slowest)"},
};

// Its single object runs the registration during static initialization, before any call from
// outside is needed. It is declared after the tables because objects in one source file are
// initialized from top to bottom. The order relative to other source files is not fixed, so
// nothing it calls may count on another file's globals being constructed.
struct EngineRegistration {
  EngineRegistration() { InspectorRegisterEngineResources(); }
} s_engineRegistration;

}  // namespace

// Called by the static object above and again by InitInspector; whichever comes first does the
// work.
void InspectorRegisterEngineResources() {
  // Initialized with a constant, so it already holds false when the first call comes during load.
  // It is set before the tables are registered, so a nested call would return at once too.
  static bool done = false;
  if (done) return;
  done = true;
  // The tables are handed over as pointer and count and stay in static storage for the life of the
  // library.
  RegisterStringTable(kEngineModule, kEngineStrings, std::size(kEngineStrings));
  RegisterDialogTable(kEngineModule, kEngineTemplates, std::size(kEngineTemplates));
  // A menu is a flat list in which MF_END closes a level. The first row is the popup itself,
  // marked as the last entry of the top level; its items follow until the next MF_END. A new last
  // item must take over that flag. Rows run downwards in level: "ffff" is offset 9 and "pppp"
  // offset 0.
  RegisterMenuTable(kEngineModule, IDR_DYNAMIC_LEVELS, kDynamicLevels, std::size(kDynamicLevels));
  // Separators have id 0 and no text and use up no command, so the offsets run on across them:
  // "Vivace" is 13 and "Allegro", after the separator, is 12. Allegro therefore sends command
  // 36912 and means marking type 14.
  RegisterMenuTable(kEngineModule, IDR_TEMPO_MARKINGS, kTempoMarkings, std::size(kTempoMarkings));
}

// Turns a command from the note-length menu into a length in quarter notes, or 0 when the command
// is not one of them. Callers have to treat 0 as "no length chosen".
float InspectorNoteValue(unsigned command) {
  // Listed in command order, from a whole note (4) down to a sixty-fourth (0.0625), with dotted
  // lengths such as 3 and 1.5 between. The fourth command, ID_NOTE_VALUE_FIRST + 3, gives 1.5, a
  // dotted quarter.
  static const float kQuarters[] = {4.0f, 3.0f, 2.0f, 1.5f, 1.0f, 0.75f, 0.5f, 0.25f, 0.125f, 0.0625f};
  // This check must precede the subtraction: the values are unsigned, and a smaller command would
  // wrap round to a huge index. The ids from first to last must span no more than the ten entries.
  if (command < ID_NOTE_VALUE_FIRST || command > ID_NOTE_VALUE_LAST) return 0.0f;
  return kQuarters[command - ID_NOTE_VALUE_FIRST];
}

// Needs no earlier registration, as it reads the table directly. The count pointer is written
// without a check and must not be null.
const PfStringEntry* InspectorEngineStrings(size_t* count) {
  *count = std::size(kEngineStrings);
  // The caller gets the static table itself, not a copy, and must not free it.
  return kEngineStrings;
}

// Same contract as InspectorEngineStrings: a valid count pointer is required and the result stays
// owned by the library.
const PfDialogTemplate* InspectorEngineTemplates(size_t* count) {
  *count = std::size(kEngineTemplates);
  // The item arrays reached through these templates are static as well, so a caller may keep the
  // pointers while the library is loaded.
  return kEngineTemplates;
}
