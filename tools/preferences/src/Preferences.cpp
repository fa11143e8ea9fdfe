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
#include "preferences/SequencerPages.h"

namespace {

// The string, dialog and menu tables are all registered under this one name.
const char kModule[] = "Preferences";

// Maps ids to texts. Entries with an IDC_ id describe the control of that id; where a text
// contains \n, the long description stands before it and a short one after it. The titles are
// numbered from IDS_PREFS_TITLE_FIRST by category, and the page records below use the same
// numbers: 0 for general and 1 for sequencer pages.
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
    {IDC_PREFS_TEST, "Click to play a test MIDI note on the selected device."},
    {IDS_PREFS_CHANGE_DEVICE, "Change Device"},
    {IDS_PREFS_QUANT_ENABLED, "Currently Enabled"},
    {IDS_WIZARD_NO_FORMS, "The device wizard has no steps to show."},
    {IDC_WIZARD_MIDI_DEVICE, "List of available midi playback devices"},
    {IDC_WIZARD_MIDI_TEST, "Press to send a test tone to the selected device"},
    {IDC_WIZARD_MIDI_PROPS, "Press to display properties for the selected device"},
    {IDC_WIZARD_THRU_TEST, "Press to send a test tone to the selected device"},
    {IDC_WIZARD_THRU_DEVICE, "List of available MIDI devices to use for MIDI Thru"},
    {IDC_WIZARD_THRU_CHANNEL, "The channel used for MIDI thru; \"No change\" keeps the channel of the incoming data"},
    {IDC_WIZARD_WAVE_TEST, "Press to play a test sound through the selected device"},
    {IDC_WIZARD_WAVE_DEVICE, "List of available digital audio playback devices"},
    {IDC_WIZARD_WAVE_FORMAT, "Format to use for playing digital audio files"},
    {IDS_PREFS_WAVE_OUT_REFUSED, "Unable to set requested WAV output format."},
    {IDS_PREFS_WAVE_IN_REFUSED, "Unable to set requested WAV input format."},
    {IDS_PREFS_WAVE_RELOAD,
     "You will have to reload any documents you have open before your new WAV track count takes effect."},
    {IDS_PREFS_QUANT_DISABLED, "Currently Disabled"},
    {IDS_PREFS_CHANGE_DEVICE_TEXT,
     "You will have to reload any documents you have open before your new device setting takes effect."},
    {IDS_PREFS_RESET_WARNINGS,
     "This action reactivates display of all warning dialogs and cannot be undone.  Are you sure you want to do "
     "this?"},
};

// Pages are child windows placed inside another one, hence WS_CHILD and no caption or frame.
// DS_CONTROL lets the Tab key move through a page's controls as if they belonged to the parent
// dialog, and DS_SETFONT announces that the template names a font.
const DWORD kPageStyle = WS_CHILD | DS_SETFONT | DS_CONTROL;
// An automatic check box changes its own mark before the click is reported, so a handler can read
// the new state directly, as OnAutoSetRecord does.
const DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
// Used by every template in this file. Positions and sizes are in dialog units, which are derived
// from the font, so another font or size would rescale all the layouts together.
const char kFont[] = "Liberation Sans";

// The last four numbers of each item are x, y, width and height in dialog units; the first group
// box ends at 7 + 236 = 243 on a page 250 wide. Items that no code looks up have the id -1. The
// order of items is also the Tab order. A combo box's height includes its dropped list, which is
// why 80 is given for a one-line control.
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

// The & in a label's text makes a shortcut that moves the focus to the next control that can take
// it, so "&Selection" and "&Highlight" must stay directly before their colour buttons. The last
// button ends at 156 + 14 = 170, which is why this page's template is 176 high and not 155 like
// the others.
const PfDialogItem kWorkspaceItems[] = {
    {"Button", "Background", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 7, 236, 78},
    {"ListBox", "", IDC_PREFS_IMAGES, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_SORT, 0, 15,
     19, 110, 60},
    {"Static", "", IDC_PREFS_PREVIEW, WS_VISIBLE, 0, 135, 19, 100, 60},
    {"Static", "&Selection", -1, WS_VISIBLE, 0, 7, 93, 40, 9},
    {"Button", "", IDC_PREFS_SELECTION_COLOR, WS_VISIBLE | WS_TABSTOP, 0, 48, 91, 30, 13},
    {"Static", "&Highlight", -1, WS_VISIBLE, 0, 100, 93, 40, 9},
    {"Button", "", IDC_PREFS_HIGHLIGHT_COLOR, WS_VISIBLE | WS_TABSTOP, 0, 140, 91, 30, 13},
    {"Button", "Shrink Music Palette when mouse is moved away", IDC_PREFS_SHRINK_PALETTE, kCheck, 0, 7, 112, 236, 10},
    {"Button", "Shrink Inspector when mouse is moved away", IDC_PREFS_SHRINK_INSPECTOR, kCheck, 0, 7, 126, 236, 10},
    {"Button", "Hide Inspector in Insert Mode", IDC_PREFS_HIDE_INSPECTOR, kCheck, 0, 7, 140, 236, 10},
    {"Button", "Reset Warnings", IDC_PREFS_RESET_WARNINGS, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 7, 156, 70, 14},
};

// The automatic save setting is one sentence made of three controls: a check box, the edit field
// for the period and the word "minutes". The edit field starts 2 units higher than its neighbours
// so that the texts line up. The three "Obey" boxes have to stay between y 72 and 130 to lie
// inside the "MIDI files" frame.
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

// Automatic radio buttons clear the others of their group. The group is not part of this style:
// the first button of each set adds WS_GROUP, and the first control after the set should carry it
// too if more controls follow.
const DWORD kRadio = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
// Owner-drawn buttons show a picture in place of their caption. The caption is the base name of
// the pictures registered by PreferencesRegisterPictures: "TEST" stands for TEST0, TEST1 and
// TEST2. Changing a caption therefore means changing the picture names as well.
const DWORD kTestButton = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;

// The device list needs LBS_NOTIFY, without which a list box does not report selection changes and
// OnDeviceChange would not run. It has no LBS_SORT, so the devices keep the order in which they
// are added. The event list is in report view without a header, which gives a plain single column
// with room for check marks.
const PfDialogItem kMidiOutItems[] = {
    {"Static", "Play &only the following:", -1, WS_VISIBLE, 0, 7, 7, 110, 9},
    {WC_LISTVIEW, nullptr, IDC_PREFS_PLAY_EVENTS,
     WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL, 0, 7, 18, 110, 80},
    {"Button", "Thin &Controllers", IDC_PREFS_THIN_CONTROLLERS, kCheck, 0, 125, 18, 118, 10},
    {"Button", "Thin Pitch &Bend", IDC_PREFS_THIN_PITCHBEND, kCheck, 0, 125, 32, 118, 10},
    {"Button", "Thin &Aftertouch", IDC_PREFS_THIN_AFTERTOUCH, kCheck, 0, 125, 46, 118, 10},
    {"Button", "&Mute Tracks w/o Notes", IDC_PREFS_AUTOMUTE, kCheck, 0, 125, 60, 118, 10},
    {"Button", "Default Playback Device", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 102, 236, 50},
    {"ListBox", "", IDC_PREFS_PLAY_DEVICE, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 0, 13, 113,
     110, 34},
    {"Button", "TEST", IDC_PREFS_TEST, kTestButton, 0, 128, 113, 20, 16},
    {"Button", "&Properties...", IDC_PREFS_DEVICE_PROPS, WS_VISIBLE | WS_TABSTOP, 0, 154, 113, 62, 14},
    {"Button", "Always use &default device", IDC_PREFS_PLAY_DEFAULT, kCheck, 0, 128, 134, 112, 10},
};

// The channel box must not get CBS_SORT. The page uses the position of an entry as the channel
// number, and sorting by text would put "10" before "2". Its entries come from kThruInit. The list
// and the channel box are the controls that the page greys while either check box at the bottom is
// on.
const PfDialogItem kMidiThruItems[] = {
    {"Button", "MIDI Thru Device", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 7, 236, 66},
    {"ListBox", "", IDC_PREFS_THRU_DEVICE, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 0, 13, 19,
     150, 48},
    {"Button", "TEST", IDC_PREFS_TEST, kTestButton, 0, 170, 19, 20, 16},
    {"Static", "&Channel", -1, WS_VISIBLE, 0, 7, 82, 40, 9},
    {"ComboBox", nullptr, IDC_PREFS_THRU_CHANNEL, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 50, 80,
     60, 120},
    {"Button", "Set to device/channel of track being recorded.", IDC_PREFS_THRU_RECORD, kCheck, 0, 7, 102, 236, 10},
    {"Button", "Set to device/channel of selected track.", IDC_PREFS_THRU_SELECT, kCheck, 0, 7, 116, 236, 10},
};

// Fills the channel box in this order, and the position is the value stored: "No change" is 0 and
// channel 16 is 16. Inserting or moving an entry would change the meaning of stored settings and
// of the channel passed to ConnectMidiThru.
const PfDialogInit kThruInit[] = {
    {IDC_PREFS_THRU_CHANNEL, "No change"}, {IDC_PREFS_THRU_CHANNEL, "1"},  {IDC_PREFS_THRU_CHANNEL, "2"},
    {IDC_PREFS_THRU_CHANNEL, "3"},         {IDC_PREFS_THRU_CHANNEL, "4"},  {IDC_PREFS_THRU_CHANNEL, "5"},
    {IDC_PREFS_THRU_CHANNEL, "6"},         {IDC_PREFS_THRU_CHANNEL, "7"},  {IDC_PREFS_THRU_CHANNEL, "8"},
    {IDC_PREFS_THRU_CHANNEL, "9"},         {IDC_PREFS_THRU_CHANNEL, "10"}, {IDC_PREFS_THRU_CHANNEL, "11"},
    {IDC_PREFS_THRU_CHANNEL, "12"},        {IDC_PREFS_THRU_CHANNEL, "13"}, {IDC_PREFS_THRU_CHANNEL, "14"},
    {IDC_PREFS_THRU_CHANNEL, "15"},        {IDC_PREFS_THRU_CHANNEL, "16"},
};

// Holds two separate radio groups, each starting at a button with WS_GROUP. The WS_GROUP on the
// PPQ label closes the first one after Slave. Without these marks the buffering buttons would
// clear the sync buttons, and DDX_Radio would count on past the third button. The order of the
// buttons gives the values 0, 1, 2 and 0, 1 used by CPrefsPgSync.
const PfDialogItem kSyncItems[] = {
    {"Button", "MIDI Sync", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 7, 236, 56},
    {"Button", "None", IDC_PREFS_SYNC_NONE, kRadio | WS_GROUP, 0, 15, 19, 220, 10},
    {"Button", "Master (transmit system realtime messages)", IDC_PREFS_SYNC_MASTER, kRadio, 0, 15, 33, 220, 10},
    {"Button", "Slave (respond to system realtime messages)", IDC_PREFS_SYNC_SLAVE, kRadio, 0, 15, 47, 220, 10},
    {"Static", "&Pulses Per Quarter Note (PPQ) :", -1, WS_VISIBLE | WS_GROUP, 0, 7, 72, 120, 9},
    {"Edit", "", IDC_PREFS_PPQ, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 130, 70, 40, 13},
    {"Button", "Buffering", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 92, 236, 42},
    {"Button", "Short response time", IDC_PREFS_BUFFER_SHORT, kRadio | WS_GROUP, 0, 15, 104, 220, 10},
    {"Button", "Longer response time (additional performance stability)", IDC_PREFS_BUFFER_LONG, kRadio, 0, 15, 118,
     224, 10},
};

// The text beside the quantization button starts empty because CPrefsPgMidiRecord::DoDataExchange
// fills it with the enabled or disabled string. The device list needs LBS_NOTIFY here as well, so
// that a new selection marks the page as modified.
const PfDialogItem kMidiInItems[] = {
    {"Static", "Record &only the following:", -1, WS_VISIBLE, 0, 7, 7, 110, 9},
    {WC_LISTVIEW, nullptr, IDC_PREFS_RECORD_EVENTS,
     WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL, 0, 7, 18, 110, 80},
    {"Button", "Input Quantization", -1, WS_VISIBLE | BS_GROUPBOX, 0, 125, 7, 118, 44},
    {"Button", "&Quantization...", IDC_PREFS_QUANTIZATION, WS_VISIBLE | WS_TABSTOP, 0, 132, 19, 64, 14},
    {"Static", "", IDC_PREFS_QUANT_STATE, WS_VISIBLE, 0, 132, 37, 106, 9},
    {"Button", "Input Routing", -1, WS_VISIBLE | BS_GROUPBOX, 0, 125, 56, 118, 32},
    {"Button", "&Routing...", IDC_PREFS_ROUTING, WS_VISIBLE | WS_TABSTOP, 0, 132, 68, 64, 14},
    {"Button", "Default Recording Device", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 102, 236, 50},
    {"ListBox", "", IDC_PREFS_RECORD_DEVICE, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 0, 13, 113,
     224, 34},
};

// The seven radio buttons take consecutive ids from IDC_ROUTING_OMNI on, so one ON_COMMAND_RANGE
// can cover them, and their order yields the configuration numbers 0 to 6 that CInputRouting
// tests. The explanations are separate labels, each one unit below the top of its button: button n
// starts at 19 + 13 * n, so the last is at 97 and its label at 98. The first label carries
// WS_GROUP to end the radio group.
const PfDialogItem kRoutingItems[] = {
    {"Button", "Recording Configuration", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 7, 346, 108},
    {"Button", "Omni Mode:   ", IDC_ROUTING_OMNI, kRadio | WS_GROUP, 0, 14, 19, 80, 10},
    {"Button", "Poly mode:   ", IDC_ROUTING_OMNI + 1, kRadio, 0, 14, 32, 80, 10},
    {"Button", "Pitch Split (A):  ", IDC_ROUTING_OMNI + 2, kRadio, 0, 14, 45, 80, 10},
    {"Button", "Pitch Split (B):  ", IDC_ROUTING_OMNI + 3, kRadio, 0, 14, 58, 80, 10},
    {"Button", "Guitar (A):", IDC_ROUTING_OMNI + 4, kRadio, 0, 14, 71, 80, 10},
    {"Button", "Guitar (B):  ", IDC_ROUTING_OMNI + 5, kRadio, 0, 14, 84, 80, 10},
    {"Button", "Guitar (C):  ", IDC_ROUTING_OMNI + 6, kRadio, 0, 14, 97, 80, 10},
    {"Static", "merge and route all input to one voice on one track", -1, WS_VISIBLE | WS_GROUP, 0, 96, 20, 250, 9},
    {"Static", "route input to separate tracks according to MIDI channel", -1, WS_VISIBLE, 0, 96, 33, 250, 9},
    {"Static", "route input to two separate tracks according to MIDI key", -1, WS_VISIBLE, 0, 96, 46, 250, 9},
    {"Static", "route input to separate voices on one track according to MIDI key", -1, WS_VISIBLE, 0, 96, 59, 250, 9},
    {"Static", "route input from each channel to a separate track", -1, WS_VISIBLE, 0, 96, 72, 250, 9},
    {"Static", "route input from each channel to separate voices on one track", -1, WS_VISIBLE, 0, 96, 85, 250, 9},
    {"Static", "merge and route all input to one voice on one track", -1, WS_VISIBLE, 0, 96, 98, 250, 9},
    {"Static", "Split pitch:", IDC_ROUTING_SPLIT_LABEL, WS_VISIBLE, 0, 7, 124, 44, 9},
    {"Edit", "", IDC_ROUTING_SPLIT, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 52, 122, 50, 13},
    {"Static", "Low channel:", IDC_ROUTING_LOW_LABEL, WS_VISIBLE, 0, 112, 124, 48, 9},
    {"ComboBox", nullptr, IDC_ROUTING_LOW, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 162, 122, 40,
     120},
    {"Button", "Route input from different devices to separate tracks", IDC_ROUTING_DEVICES, kCheck, 0, 7, 144, 230,
     10},
    {"Button", "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 246, 141, 50, 14},
    {"Button", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 0, 303, 141, 50, 14},
};

// There is no "No change" entry here, so channel 1 is at position 0 and channel 16 at position 15.
// That is why CInputRouting subtracts 1 when loading and adds 1 when saving, while the MIDI Thru
// page uses the position as it is.
const PfDialogInit kRoutingInit[] = {
    {IDC_ROUTING_LOW, "1"},  {IDC_ROUTING_LOW, "2"},  {IDC_ROUTING_LOW, "3"},  {IDC_ROUTING_LOW, "4"},
    {IDC_ROUTING_LOW, "5"},  {IDC_ROUTING_LOW, "6"},  {IDC_ROUTING_LOW, "7"},  {IDC_ROUTING_LOW, "8"},
    {IDC_ROUTING_LOW, "9"},  {IDC_ROUTING_LOW, "10"}, {IDC_ROUTING_LOW, "11"}, {IDC_ROUTING_LOW, "12"},
    {IDC_ROUTING_LOW, "13"}, {IDC_ROUTING_LOW, "14"}, {IDC_ROUTING_LOW, "15"}, {IDC_ROUTING_LOW, "16"},
};

// The button with the caption "TESTWAVE" shows the wave pictures and not the note. Of the two
// format boxes only the playback one gets its entries from kWaveInit; the table has none for the
// recording box.
const PfDialogItem kWaveItems[] = {
    {"Button", "Playback", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 4, 236, 56},
    {"ListBox", "", IDC_PREFS_WAVE_OUT_DEVICE, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 0, 13, 15,
     196, 24},
    {"Button", "TESTWAVE", IDC_PREFS_WAVE_TEST, kTestButton, 0, 215, 15, 20, 16},
    {"ComboBox", nullptr, IDC_PREFS_WAVE_OUT_FORMAT, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 13, 42,
     150, 120},
    {"Button", "Recording", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 63, 236, 68},
    {"ListBox", "", IDC_PREFS_WAVE_IN_DEVICE, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 0, 13, 74,
     222, 24},
    {"ComboBox", nullptr, IDC_PREFS_WAVE_IN_FORMAT, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 13, 101,
     150, 80},
    {"Button", "Match playback format", IDC_PREFS_WAVE_MATCH, kCheck, 0, 13, 117, 150, 10},
    {"Static", "&Number of Digital Audio Tracks :", -1, WS_VISIBLE, 0, 7, 138, 118, 9},
    {"Edit", "", IDC_PREFS_WAVE_TRACKS, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 126, 136, 36, 13},
    {"Button", "&Automatic", IDC_PREFS_WAVE_AUTO, kCheck, 0, 170, 138, 70, 10},
};

// Fourteen formats: two for 8,000 Hz, which comes in 8-bit only, and four for each of the three
// higher rates. Mono is at the even positions and stereo at the odd ones. The order matches
// kWizardWaveInit, so a position means the same format in both lists.
const PfDialogInit kWaveInit[] = {
    {IDC_PREFS_WAVE_OUT_FORMAT, "8,000 Hz, 8-bit, Mono"},   {IDC_PREFS_WAVE_OUT_FORMAT, "8,000 Hz, 8-bit, Stereo"},
    {IDC_PREFS_WAVE_OUT_FORMAT, "11,025 Hz, 8-bit, Mono"},  {IDC_PREFS_WAVE_OUT_FORMAT, "11,025 Hz, 8-bit, Stereo"},
    {IDC_PREFS_WAVE_OUT_FORMAT, "11,025 Hz, 16-bit, Mono"}, {IDC_PREFS_WAVE_OUT_FORMAT, "11,025 Hz, 16-bit, Stereo"},
    {IDC_PREFS_WAVE_OUT_FORMAT, "22,050 Hz, 8-bit, Mono"},  {IDC_PREFS_WAVE_OUT_FORMAT, "22,050 Hz, 8-bit, Stereo"},
    {IDC_PREFS_WAVE_OUT_FORMAT, "22,050 Hz, 16-bit, Mono"}, {IDC_PREFS_WAVE_OUT_FORMAT, "22,050 Hz, 16-bit, Stereo"},
    {IDC_PREFS_WAVE_OUT_FORMAT, "44,100 Hz, 8-bit, Mono"},  {IDC_PREFS_WAVE_OUT_FORMAT, "44,100 Hz, 8-bit, Stereo"},
    {IDC_PREFS_WAVE_OUT_FORMAT, "44,100 Hz, 16-bit, Mono"}, {IDC_PREFS_WAVE_OUT_FORMAT, "44,100 Hz, 16-bit, Stereo"},
};

// The labels of the MIDI note settings have ids counted up from IDC_PREFS_METRO_GROUP, not -1, so
// that code can address them along with their frame. The frame's WS_GROUP ends the radio group of
// the two sound sources. "PRIMARY" and "SECONDARY" are picture names, for the strong and the weak
// beat.
const PfDialogItem kMetronomeItems[] = {
    {"Button", "Sound metronome during", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 4, 114, 40},
    {"Button", "&Playback", IDC_PREFS_METRO_PLAY, kCheck, 0, 14, 16, 100, 10},
    {"Button", "&Recording", IDC_PREFS_METRO_RECORD, kCheck, 0, 14, 29, 100, 10},
    {"Button", "Use", -1, WS_VISIBLE | BS_GROUPBOX, 0, 129, 4, 114, 40},
    {"Button", "Computer Spea&ker", IDC_PREFS_METRO_SPEAKER, kRadio | WS_GROUP, 0, 136, 16, 100, 10},
    {"Button", "&MIDI Notes", IDC_PREFS_METRO_MIDI, kRadio, 0, 136, 29, 100, 10},
    {"Button", "MIDI Note Settings", IDC_PREFS_METRO_GROUP, WS_VISIBLE | BS_GROUPBOX | WS_GROUP, 0, 7, 50, 236, 98},
    {"Static", "Note", IDC_PREFS_METRO_GROUP + 1, WS_VISIBLE, 0, 60, 61, 50, 9},
    {"Static", "Velocity", IDC_PREFS_METRO_GROUP + 2, WS_VISIBLE, 0, 120, 61, 50, 9},
    {"Static", "Primary:", IDC_PREFS_METRO_GROUP + 3, WS_VISIBLE, 0, 14, 74, 44, 9},
    {"Edit", "", IDC_PREFS_METRO_PITCH1, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 60, 72, 54, 13},
    {"Edit", "", IDC_PREFS_METRO_VELOCITY1, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 120, 72, 36, 13},
    {"Button", "PRIMARY", IDC_PREFS_METRO_PRIMARY, kTestButton, 0, 166, 70, 20, 16},
    {"Static", "Secondary:", IDC_PREFS_METRO_GROUP + 4, WS_VISIBLE, 0, 14, 93, 44, 9},
    {"Edit", "", IDC_PREFS_METRO_PITCH2, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 60, 91, 54, 13},
    {"Edit", "", IDC_PREFS_METRO_VELOCITY2, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 120, 91, 36, 13},
    {"Button", "SECONDARY", IDC_PREFS_METRO_SECONDARY, kTestButton, 0, 166, 89, 20, 16},
    {"Static", "&Device", IDC_PREFS_METRO_GROUP + 5, WS_VISIBLE, 0, 14, 114, 44, 9},
    {"ComboBox", nullptr, IDC_PREFS_METRO_DEVICE, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 60, 112,
     130, 80},
    {"Static", "&Channel", IDC_PREFS_METRO_GROUP + 6, WS_VISIBLE, 0, 14, 131, 44, 9},
    {"Edit", "", IDC_PREFS_METRO_CHANNEL, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 60, 129, 36, 13},
};

// The frame around the wizard's steps. The item IDC_WIZARD_PLACE measures 240 x 120, exactly the
// size of the step templates in kTemplates, so both must be changed together. SS_NOPREFIX lets a
// title contain an & that is shown as such and not taken as a shortcut mark.
const PfDialogItem kWizardItems[] = {
    {"Static", "", IDC_WIZARD_PICTURE, WS_VISIBLE, 0, 7, 7, 75, 140},
    {"Static", "", IDC_WIZARD_TITLE, WS_VISIBLE | SS_NOPREFIX, 0, 92, 7, 240, 20},
    {"Static", "", IDC_WIZARD_PLACE, WS_VISIBLE, 0, 92, 30, 240, 120},
    {"Static", "", -1, WS_VISIBLE | SS_SUNKEN, 0, 7, 155, 326, 1},
    {"Button", "< Back", IDC_WIZARD_BACK, WS_VISIBLE | WS_TABSTOP, 0, 170, 162, 50, 14},
    {"Button", "Next >", IDC_WIZARD_NEXT, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 222, 162, 50, 14},
    {"Button", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 0, 283, 162, 50, 14},
};

// Plain text with no control to fill or read, hence -1 throughout. The steps start at 0, 0 without
// a margin of their own, since the wizard's frame already leaves space around them.
const PfDialogItem kWelcomeItems[] = {
    {"Static",
     "This wizard helps you choose the devices the program plays and records with: the MIDI playback device, how "
     "incoming MIDI is echoed, and the digital audio device and format.",
     -1, WS_VISIBLE, 0, 0, 0, 236, 36},
    {"Static", "Press Next to go on, Back to return to a step you have seen.", -1, WS_VISIBLE, 0, 0, 44, 236, 20},
    {"Static", "You can run the wizard again at any time from the Tools menu.", -1, WS_VISIBLE, 0, 0, 72, 236, 20},
};

// The same choice as on the MIDI Out page, but with ids of its own, under which kStrings holds
// separate descriptions. The test button still has the caption "TEST" and so shares the note
// pictures.
const PfDialogItem kWizardMidiItems[] = {
    {"Static", "Choose the device that plays MIDI:", -1, WS_VISIBLE, 0, 0, 0, 236, 9},
    {"ListBox", "", IDC_WIZARD_MIDI_DEVICE, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 0, 0, 12,
     200, 70},
    {"Button", "TEST", IDC_WIZARD_MIDI_TEST, kTestButton, 0, 206, 12, 20, 16},
    {"Button", "Device Properties...", IDC_WIZARD_MIDI_PROPS, WS_VISIBLE | WS_TABSTOP, 0, 0, 88, 80, 14},
};

// The three radio buttons come first, and the "Device:" label closes their group with WS_GROUP.
// Both labels have ids, unlike most labels in these tables, so they can be reached together with
// the list and the channel box they name.
const PfDialogItem kWizardThruItems[] = {
    {"Button", "None", IDC_WIZARD_THRU_NONE, kRadio | WS_GROUP, 0, 0, 0, 236, 10},
    {"Button", "Automatic (use settings of selected/record track)", IDC_WIZARD_THRU_AUTO, kRadio, 0, 0, 13, 236, 10},
    {"Button", "Manual:", IDC_WIZARD_THRU_MANUAL, kRadio, 0, 0, 26, 236, 10},
    {"Static", "Device:", IDC_WIZARD_THRU_LABEL1, WS_VISIBLE | WS_GROUP, 0, 12, 41, 40, 9},
    {"ListBox", "", IDC_WIZARD_THRU_DEVICE, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 0, 12, 52,
     180, 44},
    {"Button", "TEST", IDC_WIZARD_THRU_TEST, kTestButton, 0, 198, 52, 20, 16},
    {"Static", "Channel:", IDC_WIZARD_THRU_LABEL2, WS_VISIBLE, 0, 12, 104, 40, 9},
    {"ComboBox", nullptr, IDC_WIZARD_THRU_CHANNEL, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 56, 102,
     60, 120},
};

// The same seventeen entries in the same order as kThruInit. They are repeated because each row
// names the control it fills, and the wizard's channel box has a different id. Keep the two lists
// alike, so that position 0 stays "No change" in both.
const PfDialogInit kWizardThruInit[] = {
    {IDC_WIZARD_THRU_CHANNEL, "No change"}, {IDC_WIZARD_THRU_CHANNEL, "1"},  {IDC_WIZARD_THRU_CHANNEL, "2"},
    {IDC_WIZARD_THRU_CHANNEL, "3"},         {IDC_WIZARD_THRU_CHANNEL, "4"},  {IDC_WIZARD_THRU_CHANNEL, "5"},
    {IDC_WIZARD_THRU_CHANNEL, "6"},         {IDC_WIZARD_THRU_CHANNEL, "7"},  {IDC_WIZARD_THRU_CHANNEL, "8"},
    {IDC_WIZARD_THRU_CHANNEL, "9"},         {IDC_WIZARD_THRU_CHANNEL, "10"}, {IDC_WIZARD_THRU_CHANNEL, "11"},
    {IDC_WIZARD_THRU_CHANNEL, "12"},        {IDC_WIZARD_THRU_CHANNEL, "13"}, {IDC_WIZARD_THRU_CHANNEL, "14"},
    {IDC_WIZARD_THRU_CHANNEL, "15"},        {IDC_WIZARD_THRU_CHANNEL, "16"},
};

// A shorter form of the playback part of the WAV page: device list, test button and format, with
// nothing for recording. The format box is filled from kWizardWaveInit and is not sorted, so
// positions stay as listed there.
const PfDialogItem kWizardWaveItems[] = {
    {"Static", "Choose the device that plays digital audio:", -1, WS_VISIBLE, 0, 0, 0, 236, 9},
    {"ListBox", "", IDC_WIZARD_WAVE_DEVICE, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 0, 0, 12,
     200, 50},
    {"Button", "TESTWAVE", IDC_WIZARD_WAVE_TEST, kTestButton, 0, 206, 12, 20, 16},
    {"Static", "Format:", -1, WS_VISIBLE, 0, 0, 72, 40, 9},
    {"ComboBox", nullptr, IDC_WIZARD_WAVE_FORMAT, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 44, 70,
     140, 120},
};

// Same formats and order as kWaveInit, with the rates written in kHz: position 6 is 22.05 kHz,
// 8-bit, mono here and 22,050 Hz, 8-bit, mono there. A format added to one list has to go to the
// same place in the other.
const PfDialogInit kWizardWaveInit[] = {
    {IDC_WIZARD_WAVE_FORMAT, "8 kHz, 8-bit, Mono"},       {IDC_WIZARD_WAVE_FORMAT, "8 kHz, 8-bit, Stereo"},
    {IDC_WIZARD_WAVE_FORMAT, "11.025 kHz, 8-bit, Mono"},  {IDC_WIZARD_WAVE_FORMAT, "11.025 kHz, 8-bit, Stereo"},
    {IDC_WIZARD_WAVE_FORMAT, "11.025 kHz, 16-bit, Mono"}, {IDC_WIZARD_WAVE_FORMAT, "11.025 kHz, 16-bit, Stereo"},
    {IDC_WIZARD_WAVE_FORMAT, "22.05 kHz, 8-bit, Mono"},   {IDC_WIZARD_WAVE_FORMAT, "22.05 kHz, 8-bit, Stereo"},
    {IDC_WIZARD_WAVE_FORMAT, "22.05 kHz, 16-bit, Mono"},  {IDC_WIZARD_WAVE_FORMAT, "22.05 kHz, 16-bit, Stereo"},
    {IDC_WIZARD_WAVE_FORMAT, "44.1 kHz, 8-bit, Mono"},    {IDC_WIZARD_WAVE_FORMAT, "44.1 kHz, 8-bit, Stereo"},
    {IDC_WIZARD_WAVE_FORMAT, "44.1 kHz, 16-bit, Mono"},   {IDC_WIZARD_WAVE_FORMAT, "44.1 kHz, 16-bit, Stereo"},
};

// Wizard steps are children inside the wizard's window, so they need the same style bits as the
// preference pages.
const DWORD kFormStyle = WS_CHILD | DS_SETFONT | DS_CONTROL;

// Ties each dialog id to its style, size, caption, font, item table and the strings for its combo
// boxes; nullptr and 0 mean that there are no such strings. The counts come from std::size, so
// they follow when an item is added. The wizard and the input routing dialog are framed pop-ups
// with a caption, while the rest are child windows. The wizard's steps are all 240 x 120 to fit
// the place kept for them.
const PfDialogTemplate kTemplates[] = {
    {IDD_DEVICE_WIZARD, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 340, 183,
     "Device Wizard", kFont, 8, kWizardItems, std::size(kWizardItems), nullptr, 0},
    {IDD_WIZARD_WELCOME, kFormStyle, 0, 0, 0, 240, 120, "", kFont, 8, kWelcomeItems, std::size(kWelcomeItems), nullptr,
     0},
    {IDD_WIZARD_MIDI, kFormStyle, 0, 0, 0, 240, 120, "", kFont, 8, kWizardMidiItems, std::size(kWizardMidiItems),
     nullptr, 0},
    {IDD_WIZARD_THRU, kFormStyle, 0, 0, 0, 240, 120, "", kFont, 8, kWizardThruItems, std::size(kWizardThruItems),
     kWizardThruInit, std::size(kWizardThruInit)},
    {IDD_WIZARD_WAVE, kFormStyle, 0, 0, 0, 240, 120, "", kFont, 8, kWizardWaveItems, std::size(kWizardWaveItems),
     kWizardWaveInit, std::size(kWizardWaveInit)},
    {IDD_PREFS_WAVE, kPageStyle, 0, 0, 0, 250, 155, "WAV Audio", kFont, 8, kWaveItems, std::size(kWaveItems), kWaveInit,
     std::size(kWaveInit)},
    {IDD_PREFS_METRONOME, kPageStyle, 0, 0, 0, 250, 155, "Metronome", kFont, 8, kMetronomeItems,
     std::size(kMetronomeItems), nullptr, 0},
    {IDD_PREFS_MIDI_IN, kPageStyle, 0, 0, 0, 250, 155, "MIDI In", kFont, 8, kMidiInItems, std::size(kMidiInItems),
     nullptr, 0},
    {IDD_INPUT_ROUTING, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 360, 162,
     "Input Routing", kFont, 8, kRoutingItems, std::size(kRoutingItems), kRoutingInit, std::size(kRoutingInit)},
    {IDD_PREFS_MIDI_OUT, kPageStyle, 0, 0, 0, 250, 155, "MIDI Out", kFont, 8, kMidiOutItems, std::size(kMidiOutItems),
     nullptr, 0},
    {IDD_PREFS_MIDI_THRU, kPageStyle, 0, 0, 0, 250, 155, "MIDI Thru", kFont, 8, kMidiThruItems,
     std::size(kMidiThruItems), kThruInit, std::size(kThruInit)},
    {IDD_PREFS_SYNC, kPageStyle, 0, 0, 0, 290, 155, "Sync", kFont, 8, kSyncItems, std::size(kSyncItems), nullptr, 0},
    {IDD_PREFS_GENERAL, kPageStyle, 0, 0, 0, 250, 155, "General", kFont, 8, kGeneralItems, std::size(kGeneralItems),
     nullptr, 0},
    {IDD_PREFS_WORKSPACE, kPageStyle, 0, 0, 0, 250, 176, "Workspace", kFont, 8, kWorkspaceItems,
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
    CPluginPrefs(RUNTIME_CLASS(CPrefsPgGeneral), 0, 0),     CPluginPrefs(RUNTIME_CLASS(CPrefsPgWorkspace), 0, 10),
    CPluginPrefs(RUNTIME_CLASS(CPrefsPgSave), 0, 20),       CPluginPrefs(RUNTIME_CLASS(CPrefsPgMidiPlay), 1, 20),
    CPluginPrefs(RUNTIME_CLASS(CPrefsPgMidiRecord), 1, 30), CPluginPrefs(RUNTIME_CLASS(CPrefsPgMidiThru), 1, 40),
    CPluginPrefs(RUNTIME_CLASS(CPrefsPgMetronome), 1, 50),  CPluginPrefs(RUNTIME_CLASS(CPrefsPgWaveAudio), 1, 45),
    CPluginPrefs(RUNTIME_CLASS(CPrefsPgSync), 1, 55),
};

// The constructor of s_registration runs while the library is being loaded, which makes the
// strings, dialogs and menu available before anybody calls InitPrefs. It sits behind the tables
// and only calls a function, so nothing else depends on the object itself.
struct Registration {
  Registration() { PreferencesRegisterResources(); }
} s_registration;

}  // namespace

// Reached from the static object at load time and again from InitPrefs; the flag lets only the
// first call register. The tables passed on are static arrays, so their addresses stay valid as
// long as the library is loaded.
void PreferencesRegisterResources() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStringTable(kModule, kStrings, std::size(kStrings));
  RegisterDialogTable(kModule, kTemplates, std::size(kTemplates));
  RegisterMenuTable(kModule, IDR_PREFS_PAGE_MENU, kPageMenu, std::size(kPageMenu));
}

// May be called more than once: the resources and the page records are registered a single time,
// while the selection colour and the undo depth are read from the preferences again on each call.
int InitPrefs() {
  PreferencesRegisterResources();
  // Passes on only the picture names and the function that draws them, so no painting is asked for
  // at this point.
  PreferencesRegisterPicturesWhenWanted();
  // Registering a record twice would show its page twice.
  static bool registered = false;
  if (!registered) {
    registered = true;
    // The loop variable has to be a reference: AddPlugin is given the address of the static
    // record, and the address of a loop copy would be dead after each pass. The third constructor
    // argument is the order within a category, so the WAV page with 45 comes before the metronome
    // with 50 although it is listed after it.
    for (CPluginPrefs& record : s_records) CPluginPrefs::AddPlugin(&record);
  }
  // The default of 255 is pure red, because a COLORREF keeps red in its lowest byte.
  SCSelection::s_color = (COLORREF)LoadIntPreference("Settings\\Color", "Selection", 255);
  // Without a stored value, ten steps can be undone.
  MCCommandMgr::SetUndoLevels(LoadIntPreference("Settings", "UndoLevels", 10));
  // The number of records in the table, nine, and not the number added by this call: a repeated
  // call adds none and still returns nine.
  return (int)std::size(s_records);
}
