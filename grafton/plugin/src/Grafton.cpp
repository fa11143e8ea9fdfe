// The notation plug-in's entry points, its view record and its resources:
// strings, the view's menu, the context menus and the page buttons'
// pictures.
#include <stdint.h>
#include <string.h>

#include <iterator>
#include <string>
#include <vector>

#include "grafton/ACDraw.h"
#include "grafton/ACPosition.h"
#include "grafton/ANFragment.h"
#include "grafton/CGrafton.h"
#include "grafton/CScoreWnd.h"
#include "grafton/DCsvBase.h"
#include "grafton/DirtyRect.h"
#include "grafton/DrawMusicButton.h"
#include "grafton/GraftonPlugin.h"
#include "interface/controls/MCBitmap.h"
#include "interface/controls/MCMusicButton.h"
#include "interface/registry/MCPlugins.h"
#include "kernwood/kinds/ECNote.h"
#include "platform/cstring.h"
#include "platform/ui.h"

// The preference pages' records, from the library when it holds them.
int AddNotationPrefsPages() __attribute__((weak));

namespace {

// Strings and menus are registered under this one name, so a lookup has to use the same spelling.
const char kModule[] = "PlugIns/Grafton";

// clang-format off
const PfStringEntry kStrings[] = {
  {13312, "Music Score"},
  {13314, "Failed to create object.  Make sure the object is entered in the system registry."},
  {13322, "Corvale cannot display a Print Preview while you are playing a file.\nPlease stop playback and select the option again.\n"},
  {13323, "Unable to print from Track View.\nPlease select a Page Layout from Page View for printing.\n"},
  {13330, "The tuplet spans more beats than are in the measure"},
  {13335, "The currently selected printer does not support font clipping.  The printed page may not appear as it does on the screen."},
  {13336, "Printer Driver Warning"},
  {13338, "No percussion map was found.  Make sure that the PercussionMap file is in your Instruments directory."},
  {13340, "This meter is the same as that already in the music.  Are you sure you want to add this redundant meter?"},
  {13341, "Add Redundant Meter"},
  {13355, "Display &Guidelines"},
  {13375, "Track"},
  {13385, "Layout"},
  {13386, "Full Score"},
  {13387, "Remove Layout"},
  {13388, "You cannot undo this action.  Are you sure you want to remove this layout?"},
  {14096, "Notating file..."},
  {14098, "Cut %s"},
  {14099, "Paste %s"},
  {14100, "Delete %s"},
  {14102, "Drag %s"},
  {14103, "Insert Frame"},
  {14104, "Change Stem Direction"},
  {14105, "Change Enharmonic"},
  {14106, "Consolidate Ties"},
  {14107, "Add Beam"},
  {14108, "Remove Beam"},
  {14110, "Nudge %s"},
  {14111, "New Layout"},
  {14112, "Edit Layout"},
  {14113, "Add Clef"},
  {14114, "Part extraction %d"},
  {14115, "Add Lyric"},
  {14116, "Add %s"},
  {14117, "Add Dynamic"},
  {14118, "Add Frame"},
  {14119, "Add Key"},
  {14120, "Add Meter"},
  {14121, "Add Accidental"},
  {14122, "Add Pedal Marking"},
  {14123, "Add Slur"},
  {14124, "Add Tempo"},
  {14125, "Add Tie"},
  {14126, "Add Transposition"},
  {14127, "Add Tuplet"},
  {14128, "Add Glissando"},
  {14129, "Make Cue Size"},
  {14130, "Make Normal Size"},
  {14131, "Add Verse Number"},
};
// clang-format on

const PfMenuEntry kViewMenu[] = {
    {MF_POPUP | MF_END, 0, "&View"},
    {MF_STRING, 38620, "&Zoom In\tNum +"},
    {MF_STRING, 38621, "Zoom &Out\tNum -"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 13352, "&Page View"},
    {MF_STRING, 13351, "&Track View"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 13355, "Display &Guidelines"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 41984, "&Create New Layout..."},
    {MF_STRING, 41985, "&Edit Layout..."},
    {MF_STRING | MF_END, 41986, "Remove Layout"},
};

// The context menus by the kind of the selection.
const PfMenuEntry kMenu14000[] = {
    {MF_POPUP | MF_END, 0, "Score"},
    {MF_STRING | MF_END, 38611, "&Inspector..."},
};
// The rows are flat: the first opens the popup and carries MF_END because nothing follows it at
// the top level, and the later MF_END closes the popup's own items. An item appended at the end
// must take that flag over from the row before it.
const PfMenuEntry kMenu14001[] = {
    {MF_POPUP | MF_END, 0, "Symbol"},
    {MF_STRING, 42102, "Make &Cue Size"},
    {MF_STRING, 42103, "Make &Normal Size"},
    {MF_STRING | MF_END, 38611, "&Inspector..."},
};
// The letters after the ampersands are distinct within this menu, which is why some sit inside the
// word, as k in Break and m in Beam. The cue size, normal size and inspector commands have the
// same ids as in the symbol menu, so a changed id must change in each menu that lists it.
const PfMenuEntry kMenu14002[] = {
    {MF_POPUP | MF_END, 0, "Note"},
    {MF_STRING, 42121, "&Tie Notes"},
    {MF_STRING, 42122, "&Slur Notes"},
    {MF_STRING, 42123, "Stems &Up"},
    {MF_STRING, 42124, "Stems &Down"},
    {MF_STRING, 42128, "&Enharmonic Equivalent"},
    {MF_STRING, 42129, "C&onsolidate Ties"},
    {MF_STRING, 42130, "Brea&k Beam"},
    {MF_STRING, 42131, "Bea&m Notes"},
    {MF_STRING, 42132, "Add &Glissando"},
    {MF_STRING, 42102, "Make &Cue Size"},
    {MF_STRING, 42103, "Make &Normal Size"},
    {MF_STRING | MF_END, 38611, "&Inspector..."},
};
const PfMenuEntry kMenu14003[] = {
    {MF_POPUP | MF_END, 0, "Frame"},
    {MF_STRING, 42140, "&Size to Fit"},
    {MF_STRING | MF_END, 38611, "&Inspector..."},
};
// Two entries share a source line here, but the order in the menu is still that of the array: left
// to right, then down.
const PfMenuEntry kMenu14004[] = {
    {MF_POPUP | MF_END, 0, "Accidental"},         {MF_STRING, 42150, "&Above Note"},
    {MF_STRING, 42151, "&Before Note"},           {MF_STRING, 42152, "&Parentheses"},
    {MF_STRING, 42102, "Make &Cue Size"},         {MF_STRING, 42103, "Make &Normal Size"},
    {MF_STRING | MF_END, 38611, "&Inspector..."},
};
const PfMenuEntry kMenu14005[] = {
    {MF_POPUP | MF_END, 0, "Accent"},        {MF_STRING, 42160, "&Above Note"},
    {MF_STRING, 42161, "&Below Note"},       {MF_STRING, 42102, "Make &Cue Size"},
    {MF_STRING, 42103, "Make &Normal Size"}, {MF_STRING | MF_END, 38611, "&Inspector..."},
};
// Italic is reached by t because the inspector already takes i in this menu.
const PfMenuEntry kMenu14006[] = {
    {MF_POPUP | MF_END, 0, "Text"},   {MF_STRING, 42170, "&Bold"},  {MF_STRING, 42171, "I&talic"},
    {MF_STRING, 42172, "&Underline"}, {MF_STRING, 42173, "&Frame"}, {MF_STRING, 42174, "&Left"},
    {MF_STRING, 42175, "&Center"},    {MF_STRING, 42176, "&Right"}, {MF_STRING | MF_END, 38611, "&Inspector..."},
};
// Bold, italic and underline have ids of their own here, 42180 to 42182, apart from 42170 to 42172
// in the text menu, so a command tells which kind of selection it came from.
const PfMenuEntry kMenu14007[] = {
    {MF_POPUP | MF_END, 0, "Lyric"},
    {MF_STRING, 42180, "&Bold"},
    {MF_STRING, 42181, "I&talic"},
    {MF_STRING, 42182, "&Underline"},
    {MF_STRING, 42183, "Display &Verse Number"},
    {MF_STRING | MF_END, 38611, "&Inspector..."},
};
const PfMenuEntry kMenu14008[] = {
    {MF_POPUP | MF_END, 0, "Measure"},
    {MF_STRING, 42191, "Extend Selection to &Page"},
    {MF_STRING, 42192, "Extend Selection to &End"},
    {MF_STRING, 42193, "Select &Staff (Track)"},
    {MF_STRING | MF_END, 38611, "&Inspector..."},
};

// Ties a menu id to its rows. The arrays differ in length and decay to pointers here, so the
// length has to travel along.
struct Menu {
  UINT id;
  const PfMenuEntry* entries;
  size_t count;
};
// The pointer and the std::size in a row must name the same array. Id 13312 is also the id of the
// "Music Score" string and the one given to the view record below; strings and menus are
// registered separately, so the number can serve both.
const Menu kMenus[] = {
    {13312, kViewMenu, std::size(kViewMenu)},   {14000, kMenu14000, std::size(kMenu14000)},
    {14001, kMenu14001, std::size(kMenu14001)}, {14002, kMenu14002, std::size(kMenu14002)},
    {14003, kMenu14003, std::size(kMenu14003)}, {14004, kMenu14004, std::size(kMenu14004)},
    {14005, kMenu14005, std::size(kMenu14005)}, {14006, kMenu14006, std::size(kMenu14006)},
    {14007, kMenu14007, std::size(kMenu14007)}, {14008, kMenu14008, std::size(kMenu14008)},
};

// Colour indices of the pictures: 0 black, 1 blue (transparent), 2 face
// grey, 3 white, 4 dark grey.
const RGBQUAD kTable[5] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {192, 192, 192, 0}, {255, 255, 255, 0}, {128, 128, 128, 0}};

// Builds an 8-bit bitmap in memory: a 40-byte header, the colour table and then the pixel rows.
// f(x, y) gives the colour index of a pixel, with y counted from the top, and must stay within 0
// to 4. With 16-byte rows a 16 by 16 picture takes 40 + 20 + 256 = 316 bytes.
template <class F>
void RegisterPicture(const std::string& name, int w, int h, F f) {
  // A picture already registered under the name is kept, and nothing is drawn.
  if (MCBitmapResources::Find(name.c_str())) return;
  const long row = MCBitmap::CalcScanWidth(w);
  // The vector starts zeroed, so padding bytes at the end of a row have a defined value.
  std::vector<BYTE> d(40 + sizeof kTable + (size_t)(row * h));
  // The positive height marks the rows as stored bottom up. The colour count of 5 matters: with 0
  // an 8-bit bitmap would be taken to have 256 table entries, and the pixels would be looked for
  // too far on.
  BITMAPINFOHEADER hd{40, w, h, 1, 8, BI_RGB, 0, 0, 0, (DWORD)std::size(kTable), 0};
  memcpy(d.data(), &hd, 40);
  memcpy(d.data() + 40, kTable, sizeof kTable);
  BYTE* px = d.data() + 40 + sizeof kTable;
  // Turns the picture over for the bottom-up order: with h = 16, y = 0 is written to row 15 and y
  // = 15 to row 0.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[(h - 1 - y) * row + x] = (BYTE)f(x, y);
  MCBitmapResources::Register(name.c_str(), d.data(), d.size());
}

// The page buttons, 16 pixels square: a raised face with a page and a
// triangle pointing up or down; state 1 pressed (shifted), 2 disabled.
void RegisterPageButtons() {
  // Gives six pictures, PAGEDOWN0 to PAGEDOWN2 and PAGEUP0 to PAGEUP2; the digit is the state.
  for (int up = 0; up < 2; ++up)
    for (int state = 0; state < 3; ++state) {
      const int shift = state == 1 ? 1 : 0;
      // The disabled state draws outline and triangle in dark grey instead of black.
      const int ink = state == 2 ? 4 : 0;
      RegisterPicture(std::string(up ? "PAGEUP" : "PAGEDOWN") + char('0' + state), 16, 16, [=](int x, int y) {
        // The order of the tests settles the corners: right and bottom come first, so (15, 0) and
        // (0, 15) are dark, not white.
        if (state != 1 && (x == 15 || y == 15)) return 4;
        if (state != 1 && (x == 0 || y == 0)) return 3;
        // Pressed, the light edge is gone and the dark one moves to the top and left, which makes
        // the face look sunken.
        if (state == 1 && (x == 0 || y == 0)) return 4;
        // Subtracting the shift moves the drawing right and down: the page's left edge at px 3
        // lands on x 4 when pressed.
        const int px = x - shift, py = y - shift;
        // The page: a white sheet with a dark outline.
        if (px >= 3 && px <= 8 && py >= 2 && py <= 13) return (px == 3 || px == 8 || py == 2 || py == 13) ? ink : 3;
        // The triangle beside it, rows 5 to 10.
        const int row = up ? py - 5 : 10 - py;
        // Each row is one pixel wider on both sides than the last, starting from the tip at px 12:
        // row 2 covers 10 to 14. Rows 3 and 4 are cut at 14, which leaves column 15 to the edge,
        // or to the shifted drawing when pressed. Upwards the tip is at py 5, downwards at py 10.
        if (row >= 0 && row <= 4 && px >= 12 - row && px <= 12 + row && px <= 14) return ink;
        return 2;
      });
    }
}

// Static, so the address handed to AddPlugin stays valid after InitPlugins returns.
CPluginView s_view(RUNTIME_CLASS(CGrafton), RUNTIME_CLASS(CScoreWnd), nullptr, 2, 13312, 10);

}  // namespace

void GraftonRegisterResources() {
  static bool done = false;
  if (done) return;
  // Set before the work, so a call arriving while the tables are being registered returns at once.
  done = true;
  RegisterStringTable(kModule, kStrings, std::size(kStrings));
  for (const Menu& m : kMenus) RegisterMenuTable(kModule, m.id, m.entries, m.count);
  RegisterPageButtons();
}

// C linkage keeps the name unmangled, as a lookup by name needs.
extern "C" int GetPluginVersion() { return 1; }

// Registers the resources first, so that the strings and menu behind id 13312 are there before the
// view record is added. The once-only flag covers the resources alone; the records and hooks are
// handed over again on each call. AddNotationPrefsPages is a weak symbol whose address is null
// when nothing defines it, and then 2 is counted without a call.
extern "C" int InitPlugins() {
  GraftonRegisterResources();
  CPluginView::AddPlugin(&s_view);
  // The 1 stands for the view record just added.
  int count = 1 + RegisterDisplayData();
  // The notation page, then the percussion page, on the notation sheet.
  count += AddNotationPrefsPages ? AddNotationPrefsPages() : 2;
  // This and the hooks below are function pointers held by other classes, which can then call into
  // the notation code without naming it.
  MCMusicButton::s_pfnDrawItemFunc = &DrawMusicButton;
  // A fragment drawn in a rectangle (a palette button's group) is notated
  // first; a note turned to cue size takes its beam along.
  ANFragment::Install();
  ACSetCue::s_pfnDirtyBeam = &DirtyRect::DirtyBeamOfNote;
  ECNote::SetDurationFuncs(&CGrafton::DurFunc, &CGrafton::DurFuncInverse, nullptr);
  return count;
}
