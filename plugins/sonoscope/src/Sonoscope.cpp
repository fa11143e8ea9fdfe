// The plug-in's entry points, its record and its resources: strings, the view
// menu, the bar's and the track form's templates, the insert cursor and the
// pictures.
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "interface/controls/MCBitmap.h"
#include "interface/registry/MCPlugins.h"
#include "interface/registry/MCUtilities.h"
#include "platform/dialogs.h"
#include "sonoscope/CWaveWnd.h"
#include "sonoscope/SonoscopeIds.h"

namespace {

// Supplies what the plug-in brings to the program and hands it over when the loader calls
// InitPlugins. Strings, menu, dialog templates and cursor are tables registered under one module
// key, while the pictures are drawn pixel by pixel into bitmaps in memory at that moment. Only
// then is the view's record added, so its resources can already be found. A static flag lets the
// resources be registered once, however often they are asked for.
const char kModule[] = "PlugIns/Sonoscope";

// Where a text has two parts, the one after the newline is the short tip: for IDC_TRACK_VOLUME the
// tests read Wave Volume. Changing the number of %s in a message means changing the code that
// fills it in.
const PfStringEntry kStrings[] = {
    {IDR_SONOSCOPE, "Wave View"},
    {ID_VIEW_SONOSCOPE, "Display Wave Audio View\nWave View"},
    {IDS_WAVE_NOT_INSERTED, "The selected wave could not be inserted.  The file is probably not a WAV file."},
    {IDS_WAVE_NOT_FOUND, "The wave file, %s, cannot be found."},
    {IDS_WAVE_INSERT_MODE, "Toggle wave insert mode\nInsert waves"},
    {IDC_WAVE_START, "Start time of the selected wave\nWave Start Time"},
    {IDC_WAVE_STOP, "Stop time of the selected wave\nWave Stop Time"},
    {IDS_INSERT_WAVE_TITLE, "Insert Wave Files"},
    {IDC_TRACK_NAME, "Name for the wave track"},
    {IDC_TRACK_VOLUME, "Change wave volume\nWave Volume"},
    {IDC_TRACK_PAN, "Change wave pan\nWave Pan"},
    {IDC_TRACK_FREQUENCY, "Change wave playback frequency\nWave Frequency"},
    {IDC_TRACK_MUTE, "Mute this track\nMute"},
    {IDC_TRACK_SOLO, "Solo this track\nSolo"},
    {IDC_TRACK_MODE, "Toggle play/record mode\nToggle play/record"},
    {IDS_WAVE_OPEN_ERROR, "Error opening file %s."},
    {IDS_WAVE_NOT_PCM, "Wave files must be in standard PCM format."},
    {IDS_WAVE_KEEP_FAILED, "The recording could not be saved as %s (%s). It is kept in %s."},
    {IDS_WAVE_OPEN_REFUSED, "The wave file %s could not be opened."},
    {ID_WAVE_ZOOM_IN, "Zoom in\nZoom In"},
    {ID_WAVE_ZOOM_OUT, "Zoom out\nZoom Out"},
};

// MF_END closes a level: the popup is the last entry of the menu bar and Zoom Out the last of the
// popup.
const PfMenuEntry kViewMenu[] = {
    {MF_POPUP | MF_END, 0, "&View"},
    {MF_STRING, ID_WAVE_ZOOM_IN, "Zoom &In"},
    {MF_STRING | MF_END, ID_WAVE_ZOOM_OUT, "Zoom &Out"},
};

// The wave bar, 484 x 20 dialog units.
const PfDialogItem kBarItems[] = {
    {"Static", "&Zoom", -1, WS_CHILD | WS_VISIBLE, 0, 6, 6, 20, 8},
    {"Button", "ZOOMOUT", (int)ID_WAVE_ZOOM_OUT, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 28, 3, 14, 14},
    {"Button", "ZOOMIN", (int)ID_WAVE_ZOOM_IN, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 44, 3, 14, 14},
    {"Button", "Measures", (int)IDC_WAVE_MEASURES, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON,
     0, 68, 5, 54, 10},
    {"Button", "Seconds", (int)IDC_WAVE_SECONDS, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 126, 5, 46, 10},
    {"Static", "Start", -1, WS_CHILD | WS_VISIBLE | WS_GROUP, 0, 178, 6, 18, 8},
    {"Edit", nullptr, (int)IDC_WAVE_START, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 198, 4, 62, 12},
    {"Static", "Stop", -1, WS_CHILD | WS_VISIBLE, 0, 266, 6, 16, 8},
    {"Edit", nullptr, (int)IDC_WAVE_STOP, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 284, 4, 62, 12},
};

// The track form, 106 x 26 dialog units (158 x 45 pixels).
const PfDialogItem kFormItems[] = {
    {"Static", "Track 1", (int)IDC_TRACK_NAME, WS_CHILD | WS_VISIBLE, 0, 3, 2, 34, 8},
    {"Static", nullptr, (int)IDC_TRACK_STATE, WS_CHILD | WS_VISIBLE, 0, 3, 13, 31, 9},
    {"Button", "VOL", (int)IDC_TRACK_VOLUME, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 40, 2, 19, 22},
    {"Button", "PAN", (int)IDC_TRACK_PAN, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 62, 2, 19, 22},
    {"Button", "FREQ", (int)IDC_TRACK_FREQUENCY, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 84, 2, 19, 22},
};

// The form's 45 pixels of height match the 45 pixel rows of the clip area, so a change here puts
// forms and clips out of line.
const PfDialogTemplate kTemplates[] = {
    {IDD_WAVE_BAR, WS_CHILD | DS_SETFONT, 0, 0, 0, 484, 20, nullptr, "Liberation Sans", 8, kBarItems,
     std::size(kBarItems), nullptr, 0},
    {IDD_WAVE_TRACK, WS_CHILD | DS_SETFONT, 0, 0, 0, 106, 26, nullptr, "Liberation Sans", 8, kFormItems,
     std::size(kFormItems), nullptr, 0},
};

const PfCursorEntry kCursors[] = {
    {IDC_WAVE_INSERT, "insertwave.xpm", 1, 1},
};

// Colour indices of the pictures: 0 black, 1 blue (transparent, or the face
// for dials), 2 face grey, 3 white, 4 dark grey, 5 red, 6 green, 7 yellow,
// 8 light grey.
const RGBQUAD kTable[9] = {{0, 0, 0, 0},   {255, 0, 0, 0}, {192, 192, 192, 0}, {255, 255, 255, 0}, {128, 128, 128, 0},
                           {0, 0, 255, 0}, {0, 160, 0, 0}, {0, 255, 255, 0},   {224, 224, 224, 0}};

// The library's resource folder as the picture look-up names it: while the
// library is the resource module its pictures come before the program's of
// the same name (the transport's "PLAY" and "RECORD").
std::string g_folderKey;

// Builds an 8-bit bitmap whose pixels are the colour indices f returns, and registers it under up
// to two names. The key with the library's folder is registered whenever there is one; the plain
// name just when it is free, so a picture the program already has keeps its place.
template <class F>
void RegisterPicture(const char* name, int w, int h, F f) {
  // A name may really be a numeric id cast to a pointer, as the dials and the icon use. Its upper
  // bits are then zero and it must not be read as text.
  const bool named = ((uintptr_t)name >> 16) != 0;
  const std::string own = named && !g_folderKey.empty() ? g_folderKey + "|" + name : std::string();
  if (own.empty() && MCBitmapResources::Find(name)) return;
  // Bitmap rows are padded to four bytes: 21 pixels take 24, and a 21 by 21 picture needs 40 + 36
  // + 504 = 580 bytes.
  const long row = MCBitmap::CalcScanWidth(w);
  std::vector<BYTE> d(40 + sizeof kTable + (size_t)(row * h));
  BITMAPINFOHEADER hd{40, w, h, 1, 8, BI_RGB, 0, 0, 0, (DWORD)std::size(kTable), 0};
  memcpy(d.data(), &hd, 40);
  memcpy(d.data() + 40, kTable, sizeof kTable);
  BYTE* px = d.data() + 40 + sizeof kTable;
  // A positive height means the rows are stored bottom up, so y = 0 goes into the last one.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[(h - 1 - y) * row + x] = (BYTE)f(x, y);
  if (!own.empty()) MCBitmapResources::Register(own.c_str(), d.data(), d.size());
  if (!MCBitmapResources::Find(name)) MCBitmapResources::Register(name, d.data(), d.size());
}

// Three states of a small button: 0 off, 1 lit (pressed), 2 disabled.
template <class F>
void RegisterStates(const char* name, int w, int h, F f) {
  // The state digit becomes part of the name, ZOOMIN giving ZOOMIN0, ZOOMIN1 and ZOOMIN2.
  for (int state = 0; state < 3; ++state)
    RegisterPicture((std::string(name) + char('0' + state)).c_str(), w, h,
                    [&](int x, int y) { return f(x, y, state); });
}

void RegisterPictures() {
  // The folder key has to exist before the first picture is registered. Without it, pictures whose
  // names the program already holds would be skipped.
  SetResourceModule("PlugIns\\Sonoscope.DLL");
  g_folderKey = MCGetResourceFolder(AfxGetResourceHandle()).str();
  ResetResourceModule();
  // Zoom buttons, 21 x 21: a magnifier with a plus or a minus.
  for (bool plus : {true, false})
    RegisterStates(plus ? "ZOOMIN" : "ZOOMOUT", 21, 21, [plus](int x, int y, int state) {
      // The lit state shifts the drawing one pixel right and down, which looks pressed; the
      // disabled one swaps black for dark grey.
      const int s = state == 1 ? 1 : 0, ink = state == 2 ? 4 : 0;
      x -= s;
      y -= s;
      const int dx = x - 8, dy = y - 8, r2 = dx * dx + dy * dy;
      if (x >= 12 && y >= 12 && x <= 18 && y <= 18 && std::abs(x - y) <= 1) return ink;
      // The ring lies between squared distances 25 and 40 from (8, 8): (14, 8) gives 36 and is
      // ink, (10, 10) gives 8 and is white.
      if (r2 >= 25 && r2 <= 40) return ink;
      if (y == 8 && x >= 5 && x <= 11) return ink;
      if (plus && x == 8 && y >= 5 && y <= 11) return ink;
      return r2 < 25 ? 3 : 1;
    });
  // The strip's buttons, 15 x 15: letters lit in colour when on.
  auto letter = [](const char* rows[7], int colour) {
    return [rows, colour](int x, int y, int state) {
      const int on = state == 1 ? colour : state == 2 ? 4 : 8;
      // The range tests come first so that the 5 by 7 letter is not indexed outside its rows.
      if (x >= 1 && x <= 5 && y >= 4 && y <= 10 && rows[y - 4][x - 1] == '#') return on;
      return 0;
    };
  };
  static const char* kM[7] = {"#...#", "##.##", "#.#.#", "#...#", "#...#", "#...#", "#...#"};
  static const char* kS[7] = {".####", "#....", "#....", ".###.", "....#", "....#", "####."};
  static const char* kP[7] = {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."};
  static const char* kR[7] = {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"};
  RegisterStates("MUTE", 15, 15, letter(kM, 5));
  RegisterStates("SOLO", 15, 15, letter(kS, 7));
  RegisterStates("PLAY", 15, 15, letter(kP, 6));
  RegisterStates("RECORD", 15, 15, letter(kR, 5));
  // Dials, 28 x 37: a knob in a 24 x 24 area at (1, 1) on the face colour
  // (blue, replaced by the system's face colour), a scale mark below.
  for (UINT id : {(UINT)IDB_DIAL_VOLUME, (UINT)IDB_DIAL_PAN, (UINT)IDB_DIAL_FREQUENCY}) {
    const char* name = (const char*)(uintptr_t)(WORD)id;
    // Pan and frequency get a red middle mark at x = 12 on their scale; volume does not.
    const bool centred = id != IDB_DIAL_VOLUME;
    RegisterPicture(name, 28, 37, [centred](int x, int y) {
      const double dx = x - 12.5, dy = y - 12.5, r = std::sqrt(dx * dx + dy * dy);
      // The sign of dx + dy splits the knob along a diagonal, lighter towards the upper left.
      if (r <= 10.5) return r >= 9.5 ? 0 : (dx + dy < 0 ? 8 : 2);
      if (r <= 11.5) return dx + dy < 0 ? 3 : 4;
      if (y >= 28 && y <= 30 && x >= 3 && x <= 22) return (centred && x == 12) ? 5 : 4;
      return 1;
    });
  }
  // The view's small icon: two clips on two rows.
  const char* icon = (const char*)(uintptr_t)(WORD)IDR_SONOSCOPE;
  RegisterPicture(icon, 16, 16, [](int x, int y) {
    if ((y >= 2 && y <= 6 && x >= 1 && x <= 9) || (y >= 9 && y <= 13 && x >= 6 && x <= 14)) return 6;
    return 3;
  });
}

// The folder of this library's resources: "Sonoscope" beside the library.
std::string ResourceFolder() {
  // dladdr looks up the shared library that contains this very function, which gives its path
  // wherever it was loaded from. A library at lib/PlugIns/x.so yields lib/PlugIns/Sonoscope.
  Dl_info info;
  if (!::dladdr((void*)&ResourceFolder, &info) || !info.dli_fname) return "PlugIns/Sonoscope";
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/Sonoscope";
}

// AddPlugin receives the address of this record, so it has static storage and lasts as long as the
// library.
CPluginView s_view(RUNTIME_CLASS(CWaveScrollView), RUNTIME_CLASS(CWaveWnd), nullptr, kSonoscopeViewCode, IDR_SONOSCOPE,
                   kSonoscopeOrder);

}  // namespace

void SonoscopeRegisterResources() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStringTable(kModule, kStrings, std::size(kStrings));
  RegisterMenuTable(kModule, IDR_SONOSCOPE, kViewMenu, std::size(kViewMenu));
  RegisterDialogTable(kModule, kTemplates, std::size(kTemplates));
  // Static, so that the pointer handed to RegisterCursorTable stays valid after this function
  // returns.
  static const std::string folder = ResourceFolder();
  RegisterCursorTable(kModule, folder.c_str(), kCursors, std::size(kCursors));
  RegisterPictures();
}

extern "C" int GetPluginVersion() { return 1; }

extern "C" int InitPlugins() {
  SonoscopeRegisterResources();
  CPluginView::AddPlugin(&s_view);
  return 1;
}
