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

// All three resource tables are registered under this module name.
const char kModule[] = "PlugIns/Tabulon";

// In a command's string the part before the line break is the prompt and the part after it the
// tip. 17500 to 17507 are the titles in the order of the list's columns. The last printf formats
// write the value 12 as 12, 0x0c and 0xc.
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

// MF_END closes a level: on the popup it ends the top level, on the Hex item it ends the popup. A
// new item therefore goes before Hex, or moves the flag to itself. The ids are the commands that
// CTabulonWnd handles, so menu and bar buttons share one path.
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

// The list bar: the kind toggles, the sort box and the format buttons. A
// button's text names its pictures (the text and the state: "NOTE0" up,
// "NOTE1" down).
#define LIST_BUTTON(text, id, x) \
  { "Button", text, (int)(id), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, x, 4, 15, 15 }
// Buttons are 15 units wide and stand 16 apart within a group, which leaves a gap of one unit. The
// labels have id -1 because no code needs to address them.
const PfDialogItem kBarItems[] = {
    {"Static", "Show Events:", -1, WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, 4, 7, 45, 8},
    LIST_BUTTON("CONTROLCHANGE", 17471, 53),
    LIST_BUTTON("DYNAMIC", 17472, 69),
    LIST_BUTTON("NOTE", 17473, 85),
    LIST_BUTTON("PITCHBEND", 17474, 101),
    LIST_BUTTON("PROGRAMCHANGE", 17475, 117),
    LIST_BUTTON("SYSEX", 17476, 133),
    LIST_BUTTON("TEMPO", 17477, 149),
    {"Button", "Sort", (int)ID_AUTO_SORT, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 171, 6, 29, 10},
    {"Static", "Data Format:", -1, WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, 215, 7, 42, 8},
    LIST_BUTTON("FORMATINT", ID_FORMAT_INT, 259),
    LIST_BUTTON("FORMATHEX", ID_FORMAT_HEX, 275),
};
#undef LIST_BUTTON

// Positions and sizes are dialog units and scale with the font named here. The Hex button ends at
// 275 + 15 = 290, so the width of 298 leaves 8 units to its right; a further button needs a wider
// template.
const PfDialogTemplate kTemplates[] = {
    {IDD_LIST_BAR, WS_CHILD | DS_SETFONT, 0, 0, 0, 298, 22, nullptr, "Liberation Sans", 8, kBarItems,
     std::size(kBarItems), nullptr, 0},
};

// Colour indices: 0 black, 1 magenta (transparent), 2 face grey, 3 white,
// 4 dark grey, 5 dark blue.
const RGBQUAD kTable[6] = {{0, 0, 0, 0},       {255, 0, 255, 0},   {192, 192, 192, 0},
                           {255, 255, 255, 0}, {128, 128, 128, 0}, {128, 0, 0, 0}};

// Builds an 8-bit bitmap in memory, header, colour table and pixels in one block, and registers it
// under the name. f gets x and y counted from the top left and returns an index into kTable.
template <class F>
void RegisterPicture(const char* name, int w, int h, F f) {
  // A picture already registered under the name stays and is not drawn again.
  if (MCBitmapResources::Find(name)) return;
  // Bitmap rows are padded to four bytes, so 22 pixels take 24 bytes. A 22 by 22 picture then
  // needs 40 + 24 + 24 * 22 = 592 bytes.
  const long row = MCBitmap::CalcScanWidth(w);
  std::vector<BYTE> d(40 + sizeof kTable + (size_t)(row * h));
  // The colour count must be given: with 0, an 8-bit bitmap is taken to have 256 table entries,
  // and pixels would be read from the wrong place.
  BITMAPINFOHEADER hd{40, w, h, 1, 8, BI_RGB, 0, 0, 0, (DWORD)std::size(kTable), 0};
  memcpy(d.data(), &hd, 40);
  memcpy(d.data() + 40, kTable, sizeof kTable);
  BYTE* px = d.data() + 40 + sizeof kTable;
  // A positive height means the rows are stored bottom up, so row 0 of the drawing goes to the
  // last row in memory.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[(h - 1 - y) * row + x] = (BYTE)f(x, y);
  MCBitmapResources::Register(name, d.data(), d.size());
}

// Letters of three by five cells, a row a string.
bool GlyphCell(char c, int col, int row) {
  // The caller keeps col within 0 to 2 and row within 0 to 4; neither is checked here.
  static const struct {
    char c;
    const char* rows[5];
  } kGlyphs[] = {
      {'B', {"XX.", "X.X", "XX.", "X.X", "XX."}}, {'C', {".XX", "X..", "X..", "X..", ".XX"}},
      {'D', {"XX.", "X.X", "X.X", "X.X", "XX."}}, {'E', {"XXX", "X..", "XX.", "X..", "XXX"}},
      {'Y', {"X.X", "X.X", ".X.", ".X.", ".X."}}, {'N', {"XX.", "X.X", "X.X", "X.X", "X.X"}},
      {'P', {"XX.", "X.X", "XX.", "X..", "X.."}}, {'S', {".XX", "X..", ".X.", "..X", "XX."}},
      {'T', {"XXX", ".X.", ".X.", ".X.", ".X."}}, {'X', {"X.X", "X.X", ".X.", "X.X", "X.X"}},
      {'0', {".X.", "X.X", "X.X", "X.X", ".X."}}, {'1', {".X.", "XX.", ".X.", ".X.", "XXX"}},
      {'2', {"XX.", "..X", ".X.", "X..", "XXX"}}, {'F', {"XXX", "X..", "XX.", "X..", "X.."}},
  };
  for (const auto& g : kGlyphs)
    if (g.c == c) return g.rows[row][col] == 'X';
  // A character without an entry is drawn as background, so a button with new letters needs their
  // glyphs added to the table.
  return false;
}

// The nine two-state pictures of the bar, 22 by 22 on magenta: two letters
// naming the kind or the format, black when up (state 0), dark blue and one
// pixel lower and to the right when down (state 1).
void RegisterPictures() {
  const struct {
    const char* name;
    const char* letters;
  } buttons[] = {{"CONTROLCHANGE", "CC"}, {"DYNAMIC", "DY"},       {"NOTE", "NT"},
                 {"PITCHBEND", "PB"},     {"PROGRAMCHANGE", "PC"}, {"SYSEX", "SX"},
                 {"TEMPO", "TE"},         {"FORMATINT", "12"},     {"FORMATHEX", "0X"}};
  for (const auto& b : buttons)
    for (int state = 0; state < 2; ++state) {
      const std::string name = std::string(b.name) + char('0' + state);
      const char* letters = b.letters;
      RegisterPicture(name.c_str(), 22, 22, [=](int x, int y) {
        // Moves the origin to the top left of the first letter, which is one pixel further in both
        // directions when the button is down.
        x -= 2 + state;
        y -= 6 + state;
        // Beyond the ten pixel rows of the letters all is transparent. The test also keeps y / 2
        // within the five glyph rows.
        if (y < 0 || y >= 10) return 1;
        for (int i = 0; i < 2; ++i) {
          const int left = i * 10;
          // Each cell is two by two pixels, so a letter is 6 wide and the second one starts at 10,
          // after a gap of 4. In the up state pixel (13, 9) becomes (11, 3): second letter, column
          // 0, row 1.
          if (x >= left && x < left + 6 && GlyphCell(letters[i], (x - left) / 2, y / 2)) return state ? 5 : 0;
        }
        return 1;
      });
    }
  // The view's small icon: three list rows.
  const char* icon = (const char*)(uintptr_t)(WORD)IDR_TABULON;
  // The name is a resource id cast to a pointer, not text, and must not be read as a string. The
  // rows lie at y = 2, 7 and 12, each a short black mark followed by a longer dark grey line on
  // white.
  RegisterPicture(icon, 16, 16, [](int x, int y) {
    if (y % 5 == 2 && x >= 1 && x <= 3) return 0;
    if (y % 5 == 2 && x >= 5 && x <= 14) return 4;
    return 3;
  });
}

// Ties the view class to its frame class under one view code and resource id. AddPlugin receives
// its address, so it has static storage and outlives the call.
CPluginView s_view(RUNTIME_CLASS(CTabulonView), RUNTIME_CLASS(CTabulonWnd), nullptr, kTabulonViewCode, IDR_TABULON,
                   kTabulonOrder);

}  // namespace

// Repeated calls do nothing after the first, so the tables are registered once however often this
// is called.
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

// The resources come before the view, so that its title, menu and icon can be found as soon as it
// is in the list of plug-ins.
extern "C" int InitPlugins() {
  TabulonRegisterResources();
  CPluginView::AddPlugin(&s_view);
  return 1;
}
