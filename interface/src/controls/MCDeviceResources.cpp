/*
 * Supplies the texts, the format menu, the properties dialog and the icons that the device
 * controls use, all built from code. The tables are handed to the Register functions by a static
 * object while the program's statics are constructed, before a control can ask for them. Icons are
 * drawn later, on demand: MCDeviceIcon calls MakeIcon the first time an id is wanted and returns
 * the kept handle from then on.
 */
#include <vector>

#include "MCDeviceResources.h"

namespace {

// Texts with percent signs are formats, and their conversions must match the arguments passed to
// Format: the device item takes a character, then a string. The drum names must stay in sequence
// without gaps, because the number encodes the note: 38508 is note 27 + 8 = 35.
const PfStringEntry kDeviceResourceStrings[] = {
    {IDS_MC_DEVICE_UNAVAILABLE, "Device Unavailable"},
    {IDS_MC_DEVICE_ITEM, "%c)  %s"},
    {IDS_MC_PROGRAM_PREFIX, "%02d) "},
    {IDS_MC_BANK_PREFIX, "B%02d: "},
    {IDS_MC_DRUM_OTHER, "Drum:  %d"},
    {IDS_MC_DRIVER_VERSION, "Driver Version %d.%d"},
    {IDS_MC_TECH_FM, "FM Synthesizer"},
    {IDS_MC_TECH_MAPPER, "MIDI Mapper"},
    {IDS_MC_TECH_PORT, "MIDI Port"},
    {IDS_MC_TECH_SQUARE, "Square Wave Synthesizer"},
    {IDS_MC_TECH_SYNTH, "Internal Synthesizer"},
    {IDD_MC_DEVICE_PROPERTIES, "Device Properties"},
    {38500, "High Q"},
    {38501, "Slap"},
    {38502, "Scratch Push"},
    {38503, "Scratch Pull"},
    {38504, "Sticks"},
    {38505, "Square Click"},
    {38506, "Metronome Click"},
    {38507, "Metronome Bell"},
    {38508, "Kick 2"},
    {38509, "Kick 1"},
    {38510, "Side Stick"},
    {38511, "Snare Drum 1"},
    {38512, "Hand Clap"},
    {38513, "Snare Drum 2"},
    {38514, "Low Tom 2"},
    {38515, "Closed Hi-Hat"},
    {38516, "Low Tom 1"},
    {38517, "Pedal Hi-Hat"},
    {38518, "Mid Tom 2"},
    {38519, "Open Hi-Hat"},
    {38520, "Mid Tom 1"},
    {38521, "High Tom 2"},
    {38522, "Crash Cymbal 1"},
    {38523, "High Tom 1"},
    {38524, "Ride Cymbal"},
    {38525, "Chinese Cymbal"},
    {38526, "Ride Bell"},
    {38527, "Tambourine"},
    {38528, "Splash Cymbal"},
    {38529, "Cowbell"},
    {38530, "Crash Cymbal 2"},
    {38531, "Vibra-slap"},
    {38532, "Ride Cymbal 2"},
    {38533, "High Bongo"},
    {38534, "Low Bongo"},
    {38535, "Mute High Conga"},
    {38536, "Open High Conga"},
    {38537, "Low Conga"},
    {38538, "High Tambale"},
    {38539, "Low Tambale"},
    {38540, "High Agogo"},
    {38541, "Low Agogo"},
    {38542, "Cabasa"},
    {38543, "Maracas"},
    {38544, "Short Hi Whistle"},
    {38545, "Long Low Whistle"},
    {38546, "Short Guiro"},
    {38547, "Long Guiro"},
    {38548, "Claves"},
    {38549, "High Wood Block"},
    {38550, "Low Wood Block"},
    {38551, "Mute Cuica"},
    {38552, "Open Cuica"},
    {38553, "Mute Triangle"},
    {38554, "Open Triangle"},
    {38555, "Shaker"},
    {38556, "Jingle Bell"},
    {38557, "Bell Tree"},
    {38558, "Castanets"},
    {38559, "Mute Surdo"},
    {38560, "Open Surdo"},
};

// MF_END marks the last entry of its level: the popup is alone on the top level, and the device
// names entry closes the popup itself.
const PfMenuEntry kFormatMenu[] = {
    {MF_POPUP | MF_END, 0, "Device"},
    {MF_STRING, ID_MC_INSTRUMENT_NAMES, "Display &Instrument Names"},
    {MF_STRING | MF_END, ID_MC_DEVICE_NAMES, "Display &Device Names"},
};

// The last four numbers of a row are x, y, width and height in dialog units; a group box at 7 and
// 241 wide leaves 7 units free in the 255 wide dialog. Order matters too: a label with an
// ampersand must come right before its list box, since its shortcut moves the focus to the next
// control.
const PfDialogItem kPropertiesItems[] = {
    {"Button", "Information", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 7, 241, 62},
    {"Static", "", IDI_MC_DEVICE_INFO, WS_VISIBLE | SS_ICON, 0, 16, 20, 20, 20},
    {"Static", "", IDC_MC_DEVICE_NAME, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 44, 20, 196, 10},
    {"Static", "", IDC_MC_DEVICE_DRIVER, WS_VISIBLE | SS_LEFT, 0, 44, 34, 196, 10},
    {"Static", "", IDC_MC_DEVICE_TYPE, WS_VISIBLE | SS_LEFT, 0, 44, 48, 196, 10},
    {"Button", "Instrument Patch Map", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 74, 241, 120},
    {"Static", "", IDI_MC_PATCH_MAP, WS_VISIBLE | SS_ICON, 0, 16, 87, 20, 20},
    {"Static",
     "Instrument patch maps translate MIDI values into familiar instrument names for each device.  Select a map to "
     "be used for melodic and percussive sounds.",
     -1, WS_VISIBLE | SS_LEFT, 0, 44, 87, 196, 34},
    {"Static", "&Melodic:", -1, WS_VISIBLE | SS_LEFT, 0, 16, 124, 110, 10},
    {"ListBox", "", IDC_MC_MELODIC, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_SORT, 0, 16,
     135, 110, 52},
    {"Static", "&Percussion:", -1, WS_VISIBLE | SS_LEFT, 0, 131, 124, 110, 10},
    {"ListBox", "", IDC_MC_PERCUSSION, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_SORT, 0, 131,
     135, 110, 52},
    {"Button", "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 142, 202, 50, 14},
    {"Button", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 198, 202, 50, 14},
};

const PfDialogTemplate kDialogs[] = {
    {IDD_MC_DEVICE_PROPERTIES, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 255, 223,
     "Device Properties", "Liberation Sans", 8, kPropertiesItems, std::size(kPropertiesItems), nullptr, 0},
};

struct DeviceStringsRegistration {
  DeviceStringsRegistration() {
    RegisterStringTable("interface-devices", kDeviceResourceStrings, std::size(kDeviceResourceStrings));
    RegisterMenuTable("interface-devices", IDM_MC_DEVICE_FORMAT, kFormatMenu, std::size(kFormatMenu));
    RegisterDialogTable("interface-devices", kDialogs, std::size(kDialogs));
  }
};
// Defined below the tables because statics in one source file are initialised in the order of
// their definition.
const DeviceStringsRegistration registration;

// A 16 by 16 picture: the shape's pixels in its colour, the rest clear.
HICON MakeIcon(UINT id) {
  std::vector<DWORD> pixels(16 * 16, 0);
  std::vector<BYTE> mask(16 * 2, 0xFF);  // 1 bit per pixel, rows of 2 bytes: all clear
  auto set = [&](int x, int y, DWORD colour) {
    // Points outside the square are dropped, so a shape may overrun the edge without writing past
    // the vectors.
    if (x < 0 || x >= 16 || y < 0 || y >= 16) return;
    pixels[y * 16 + x] = colour;
    // A cleared mask bit makes the pixel opaque. The leftmost pixel is the highest bit of its
    // byte: x = 10 clears 0x20 in the second byte of the row.
    mask[y * 2 + x / 8] &= (BYTE) ~(0x80 >> (x % 8));
  };
  if (id == IDI_MC_DEVICE_INFO) {
    // A device: a dark case with a lit display and a row of keys.
    for (int y = 2; y < 14; ++y)
      for (int x = 0; x < 16; ++x) set(x, y, (y == 2 || y == 13 || x == 0 || x == 15) ? 0x101418 : 0x404850);
    for (int x = 2; x < 9; ++x)
      for (int y = 4; y < 6; ++y) set(x, y, 0x40D060);
    for (int x = 11; x < 14; ++x) set(x, 4, 0xD04030);
    // Columns 3, 6, 9 and 12 stay dark and split the strip into white keys two pixels wide.
    for (int x = 1; x < 15; ++x)
      for (int y = 8; y < 13; ++y) set(x, y, x % 3 == 0 ? 0x101418 : 0xF8F8F8);
    // The short dark keys have to follow the white ones, as a later set overwrites an earlier one.
    for (int x = 2; x < 14; x += 3)
      for (int y = 8; y < 11; ++y) set(x, y, 0x101418);
  } else if (id == IDI_MC_GROUP || id == IDI_MC_PATCH_MAP) {
    // A folder.
    for (int y = 4; y < 14; ++y)
      for (int x = 1; x < 15; ++x) set(x, y, (y == 4 || y == 13 || x == 1 || x == 14) ? 0x806000 : 0xF0C040);
    for (int x = 1; x < 7; ++x) set(x, 3, 0x806000);
  } else {
    // A note: a head and a stem.
    const DWORD colour = id == IDI_MC_VOICE_SELECTED ? 0x2050D0 : 0x202020;
    // The head is an ellipse around (6, 12): (3, 12) gives 36 and is set, while (4, 14) gives 16 +
    // 36 = 52 and is left clear. The loop stops at column 8, where the stem runs.
    for (int y = 10; y < 15; ++y)
      for (int x = 3; x < 9; ++x)
        if ((x - 6) * (x - 6) * 4 + (y - 12) * (y - 12) * 9 <= 36) set(x, y, colour);
    for (int y = 2; y < 12; ++y) set(8, y, colour);
    for (int x = 9; x < 12; ++x) set(x, 2 + (x - 9), colour);
  }
  HBITMAP colour = ::CreateBitmap(16, 16, 1, 32, pixels.data());
  HBITMAP maskBits = ::CreateBitmap(16, 16, 1, 1, mask.data());
  ICONINFO info{TRUE, 0, 0, maskBits, colour};
  // CreateIconIndirect copies both bitmaps, so they can be deleted right after it while the icon
  // lives on.
  HICON icon = ::CreateIconIndirect(&info);
  ::DeleteObject(colour);
  ::DeleteObject(maskBits);
  return icon;
}

}  // namespace

// Both arrays share one index, so a new id needs a place in each. The handle belongs to this cache
// and callers must not destroy it. An id outside the list gives null, and an icon that could not
// be made is tried again on the next call.
HICON MCDeviceIcon(UINT id) {
  static HICON icons[5] = {};
  static const UINT ids[5] = {IDI_MC_GROUP, IDI_MC_VOICE, IDI_MC_VOICE_SELECTED, IDI_MC_DEVICE_INFO, IDI_MC_PATCH_MAP};
  for (int i = 0; i < 5; ++i)
    if (ids[i] == id) {
      if (!icons[i]) icons[i] = MakeIcon(id);
      return icons[i];
    }
  return nullptr;
}
