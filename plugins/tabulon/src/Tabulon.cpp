// The plug-in's entry points, its record and its resources: strings, the
// view menu, the bar's template and the bar's pictures.
#include <stdint.h>
#include <string.h>

#include <iterator>
#include <string>
#include <vector>

#include "interface/controls/MCBitmap.h"
#include "interface/registry/MCPlugins.h"
#include "platform/dialogs.h"
#include "tabulon/CTabulonView.h"
#include "tabulon/CTabulonWnd.h"
#include "tabulon/TabulonIds.h"

namespace {

const char kModule[] = "PlugIns/Tabulon";

const PfStringEntry kStrings[] = {
    {IDR_TABULON, "Event List"},
    {ID_VIEW_TABULON, "Display Event List\nEvent List"},
    {IDS_LARGE_TITLE, "Display Large Selection"},
    {IDS_LARGE_TEXT,
     "This selection may take a long time to display.  Press OK to continue or Cancel to skip the display."},
    {17471, "Toggle display of control changes\nControl Change"},
    {17472, "Toggle display of dynamic markings\nDynamic Marking"},
    {17473, "Toggle display of notes\nNote"},
    {17474, "Toggle display of pitch bends\nPitch Bend"},
    {17475, "Toggle display of program changes\nProgram Change"},
    {17476, "Toggle display of system messages (SysEx, SysCommon, SysRealtime)\nSystem Message"},
    {17477, "Toggle display of tempo events\nTempo"},
    {17490, "Display midi data as integer values\nInteger"},
    {17491, "Display midi data as hex values\nHex"},
    {17500, "Description"},
    {17501, "Chan"},
    {17502, "Start"},
    {17503, "Duration"},
    {17504, "Pitch"},
    {17505, "Data1"},
    {17506, "Data2"},
    {17507, "Info"},
    {17522, "Data1 = controller type, Data2 = value (0-127)"},
    {17523, "Data1 = controller type, Data2 = LSB value (0-127)"},
    {17524, "Data1 = controller type, Data2 = volume (0-127)"},
    {17525, "Data1 = note value, Data2 = note velocity"},
    {17526, "Data1 = pitch bend value (-8192 - 8191)"},
    {17527, "Data1 = program change (0-127), Data2 = bank number (MSB:LSB)"},
    {17528, " "},
    {17529, "Data1 = beats per minute of the quarter note"},
    {17540, "%d"},
    {17541, "0x%02x"},
    {17542, "0x%0x"},
    {IDS_LOADING, "Loading events..."},
};

const PfMenuEntry kViewMenu[] = {
    {MF_POPUP | MF_END, 0, "&View"},
    {MF_STRING, 17471, "&1  Control Changes"},
    {MF_STRING, 17472, "&2  Dynamic Markings"},
    {MF_STRING, 17473, "&3  Notes"},
    {MF_STRING, 17474, "&4  Pitch Bends"},
    {MF_STRING, 17475, "&5  Program Changes"},
    {MF_STRING, 17476, "&6  System Messages"},
    {MF_STRING, 17477, "&7  Tempo Events"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_FORMAT_INT, "&Integer data values"},
    {MF_STRING | MF_END, ID_FORMAT_HEX, "&Hex data values"},
};

// The list bar's template; its buttons come with the bar's own part.
const PfDialogTemplate kTemplates[] = {
    {IDD_LIST_BAR, WS_CHILD | DS_SETFONT, 0, 0, 0, 300, 14, nullptr, "Liberation Sans", 8, nullptr, 0, nullptr, 0},
};

// Colour indices: 0 black, 1 blue (transparent), 2 face grey, 3 white, 4 dark
// grey.
const RGBQUAD kTable[5] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {192, 192, 192, 0}, {255, 255, 255, 0}, {128, 128, 128, 0}};

template <class F>
void RegisterPicture(const char* name, int w, int h, F f) {
  if (MCBitmapResources::Find(name)) return;
  const long row = MCBitmap::CalcScanWidth(w);
  std::vector<BYTE> d(40 + sizeof kTable + (size_t)(row * h));
  BITMAPINFOHEADER hd{40, w, h, 1, 8, BI_RGB, 0, 0, 0, 5, 0};
  memcpy(d.data(), &hd, 40);
  memcpy(d.data() + 40, kTable, sizeof kTable);
  BYTE* px = d.data() + 40 + sizeof kTable;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[(h - 1 - y) * row + x] = (BYTE)f(x, y);
  MCBitmapResources::Register(name, d.data(), d.size());
}

// The nine two-state buttons of the bar: a digit-like mark per kind (one to
// seven bars) and "I"/"H" for the formats; state 1 is pressed (sunken grey).
void RegisterPictures() {
  const char* names[9] = {"CTRLCHG", "DYNAMIC", "NOTE", "PITCHBND", "PROGCHG", "SYSMSG", "TEMPO", "INTDATA", "HEXDATA"};
  for (int i = 0; i < 9; ++i)
    for (int state = 0; state < 2; ++state)
      RegisterPicture((std::string(names[i]) + char('0' + state)).c_str(), 16, 16, [=](int x, int y) {
        const int face = state ? 4 : 2;
        if (x == 0 || y == 0) return state ? 0 : 3;
        if (x == 15 || y == 15) return state ? 3 : 0;
        if (i < 7) return (y >= 4 && y <= 11 && x >= 2 && x < 2 + 2 * (i + 1) && x % 2 == 0) ? 0 : face;
        const bool stem = x == 5 && y >= 4 && y <= 11;
        const bool stem2 = i == 8 && x == 10 && y >= 4 && y <= 11;
        const bool bar = i == 8 && y == 7 && x >= 5 && x <= 10;
        return stem || stem2 || bar ? 0 : face;
      });
  // The view's small icon: three list rows.
  const char* icon = (const char*)(uintptr_t)(WORD)IDR_TABULON;
  RegisterPicture(icon, 16, 16, [](int x, int y) {
    if (y % 5 == 2 && x >= 1 && x <= 3) return 0;
    if (y % 5 == 2 && x >= 5 && x <= 14) return 4;
    return 3;
  });
}

CPluginView s_view(RUNTIME_CLASS(CTabulonView), RUNTIME_CLASS(CTabulonWnd), nullptr, kTabulonViewCode, IDR_TABULON,
                   kTabulonOrder);

}  // namespace

void TabulonRegisterResources() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStringTable(kModule, kStrings, std::size(kStrings));
  RegisterMenuTable(kModule, IDR_TABULON, kViewMenu, std::size(kViewMenu));
  RegisterDialogTable(kModule, kTemplates, std::size(kTemplates));
  RegisterPictures();
}

extern "C" int GetPluginVersion() { return 1; }

extern "C" int InitPlugins() {
  TabulonRegisterResources();
  CPluginView::AddPlugin(&s_view);
  return 1;
}
