// The plug-in's entry points, its records and its resources: strings, menus,
// the bar's template, cursors and pictures.
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

#include <iterator>
#include <string>
#include <vector>

#include "interface/controls/MCBitmap.h"
#include "interface/registry/MCPlugins.h"
#include "kernwood/registry/CPluginData.h"
#include "keystrip/CEnvelopeDialogs.h"
#include "keystrip/CEnvelopeView.h"
#include "keystrip/CKeystripView.h"
#include "keystrip/CKeystripWnd.h"
#include "keystrip/DCprData.h"
#include "keystrip/KeystripIds.h"
#include "platform/dialogs.h"

namespace {

const char kModule[] = "PlugIns/Keystrip";

const PfStringEntry kStrings[] = {
    {IDR_KEYSTRIP, "Piano Roll"},
    {ID_VIEW_KEYSTRIP, "Display Piano Roll View\nPiano Roll"},
    {ID_ZOOM_IN_BAR, "Increase bar height\nIncrease bar height"},
    {ID_ZOOM_OUT_BAR, "Decrease bar height\nDecrease bar height"},
    {IDC_ENV_TYPE, "List of envelope types\nSelect Envelope Type"},
    {IDC_ENV_ADD, "Add a new envelope\nAdd Envelope"},
    {IDC_ENV_REMOVE, "Remove current envelope\nRemove Envelope"},
    {16431, "Controller"},
    {16432, "Pitch Bend"},
    {16433, "Chan Pressure"},
    {16434, "Poly Pressure"},
    {16435, "RPN"},
    {16436, "NRPN"},
    {16437, "Tempo"},
    {IDS_COPY_EVENTS, "Copy %s"},
    {IDS_DELETE_EVENTS, "Delete %s"},
    {IDS_DRAG_EVENTS, "Drag %s"},
};

const PfMenuEntry kViewMenu[] = {
    {MF_POPUP | MF_END, 0, "&View"},
    {MF_STRING, ID_ZOOM_IN, "&Zoom In\tNum +"},
    {MF_STRING, ID_ZOOM_OUT, "Zoom &Out\tNum -"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP, 0, "&Grid"},
    {MF_STRING, ID_GRID_FIRST, "No Snap"},
    {MF_STRING, ID_GRID_FIRST + 1, "Sixteenth"},
    {MF_STRING, ID_GRID_FIRST + 2, "Eighth"},
    {MF_STRING | MF_END, ID_GRID_FIRST + 3, "Quarter"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_ADD_ENVELOPE, "&Add Envelope..."},
    {MF_STRING, ID_REMOVE_ENVELOPE, "&Remove Envelope"},
    {MF_STRING | MF_END, IDR_KEYSTRIP, ""},
};

const PfMenuEntry kGridMenu[] = {
    {MF_POPUP | MF_END, 0, "Grid"},
    {MF_STRING, ID_GRID_FIRST, "No Snapping"},
    {MF_STRING, ID_GRID_FIRST + 1, "Sixteenth"},
    {MF_STRING, ID_GRID_FIRST + 2, "Eighth"},
    {MF_STRING | MF_END, ID_GRID_FIRST + 3, "Quarter"},
};

const PfMenuEntry kNoteMenu[] = {
    {MF_POPUP | MF_END, 0, "Notes"},
    {MF_STRING, ID_NOTE_FORMAT_FIRST, "&Note Numbers"},
    {MF_STRING, ID_NOTE_FORMAT_FIRST + 1, "Note Names (&Flats)"},
    {MF_STRING, ID_NOTE_FORMAT_FIRST + 2, "Note Names (&Sharps)"},
    {MF_STRING, ID_NOTE_FORMAT_FIRST + 3, "&Drum Names"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_SHOW_NOTE_NUMBER, "Show Note Nu&mber"},
};

// The piano bar: zoom buttons, the grid button, the track and voice boxes.
const PfDialogItem kBarItems[] = {
    {"Static", "&Zoom", -1, WS_CHILD | WS_VISIBLE, 0, 6, 5, 19, 8},
    {"Button", "ZOOMOUT", (int)ID_ZOOM_OUT, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 28, 3, 13, 13},
    {"Button", "ZOOMIN", (int)ID_ZOOM_IN, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 44, 3, 13, 13},
    {"Static", "&Voice", 16407, WS_CHILD | WS_VISIBLE, 0, 255, 5, 22, 8},
    {"ComboBox", nullptr, (int)CPianoBar::IDC_VOICE_BOX,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 277, 3, 52, 100},
    {"Static", "&Tracks", 16405, WS_CHILD | WS_VISIBLE, 0, 120, 5, 22, 8},
    {"ComboBox", nullptr, (int)CPianoBar::IDC_TRACK_BOX,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 146, 3, 100, 126},
    {"Button", "Ruler", (int)ID_PIANO_RULER, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 70, 3, 37, 13},
};
const PfDialogInit kBarInit[] = {
    {CPianoBar::IDC_VOICE_BOX, "All"},
    {CPianoBar::IDC_VOICE_BOX, "1"},
    {CPianoBar::IDC_VOICE_BOX, "2"},
    {CPianoBar::IDC_VOICE_BOX, "3"},
    {CPianoBar::IDC_VOICE_BOX, "4"},
    {CPianoBar::IDC_VOICE_BOX, "5  -  1 L.H."},
    {CPianoBar::IDC_VOICE_BOX, "6  -  2 L.H."},
    {CPianoBar::IDC_VOICE_BOX, "7  -  3 L.H."},
    {CPianoBar::IDC_VOICE_BOX, "8  -  4 L.H."},
    {CPianoBar::IDC_TRACK_BOX, "All Tracks"},
};

// The envelope point's pop-up menu.
const PfMenuEntry kPointMenu[] = {
    {MF_POPUP | MF_END, 0, "Point"},
    {MF_STRING, 46005, "Constant"},
    {MF_STRING | MF_END, 46006, "&Dynamic"},
};

const PfDialogTemplate kTemplates[] = {
    {CPianoBar::IDD, WS_CHILD | DS_SETFONT, 0, 0, 0, 335, 19, nullptr, "Liberation Sans", 8, kBarItems,
     std::size(kBarItems), kBarInit, std::size(kBarInit)},
};

// Cursors: files in the library's resource folder ("PlugIns/Keystrip").
const PfCursorEntry kCursors[] = {
    {IDC_INSERT_NOTE, "insertnote.xpm", 1, 1},
    {IDC_INSERT_NOTE_DRAG, "insertnotedrag.xpm", 1, 1},
};

// Colour indices of the pictures: 0 black, 1 blue (transparent for the
// buttons), 2 face grey, 3 white, 4 dark grey, 5 red, 6 green, 7 magenta
// (transparent for the region markers).
const RGBQUAD kTable[8] = {{0, 0, 0, 0},       {255, 0, 0, 0}, {192, 192, 192, 0}, {255, 255, 255, 0},
                           {128, 128, 128, 0}, {0, 0, 255, 0}, {0, 160, 0, 0},     {255, 0, 255, 0}};

template <class F>
void RegisterPicture(const std::string& name, int w, int h, F f) {
  if (MCBitmapResources::Find(name.c_str())) return;
  const long row = MCBitmap::CalcScanWidth(w);
  std::vector<BYTE> d(40 + sizeof kTable + (size_t)(row * h));
  BITMAPINFOHEADER hd{40, w, h, 1, 8, BI_RGB, 0, 0, 0, (DWORD)std::size(kTable), 0};
  memcpy(d.data(), &hd, 40);
  memcpy(d.data() + 40, kTable, sizeof kTable);
  BYTE* px = d.data() + 40 + sizeof kTable;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[(h - 1 - y) * row + x] = (BYTE)f(x, y);
  MCBitmapResources::Register(name.c_str(), d.data(), d.size());
}

// A 16-pixel button face with a sign: state 1 is pressed (shifted), state 2
// disabled (grey sign).
void RegisterButton(const char* name, bool plus, int signColour) {
  for (int state = 0; state < 3; ++state) {
    const int shift = state == 1 ? 1 : 0;
    const int colour = state == 2 ? 4 : signColour;
    RegisterPicture(std::string(name) + char('0' + state), 16, 16, [=](int x, int y) {
      x -= shift;
      y -= shift;
      const bool bar = y >= 7 && y <= 8 && x >= 3 && x <= 12;
      const bool stem = plus && x >= 7 && x <= 8 && y >= 3 && y <= 12;
      return bar || stem ? colour : 1;
    });
  }
}

// The envelope styles' buttons, 24 pixels: a curve with square handles, and
// vertical lines; state 1 pressed (shifted), state 2 disabled (grey).
void RegisterStyleButtons() {
  for (int state = 0; state < 3; ++state) {
    const int shift = state == 1 ? 1 : 0;
    const int ink = state == 2 ? 4 : 0;
    RegisterPicture(std::string("HANDLES") + char('0' + state), 24, 24, [=](int x, int y) {
      x -= shift;
      y -= shift;
      // Handles at (5, 16), (12, 7), (19, 12); a ramp between them.
      const int hx[3] = {5, 12, 19}, hy[3] = {16, 7, 12};
      for (int i = 0; i < 3; ++i)
        if (x >= hx[i] - 2 && x <= hx[i] + 2 && y >= hy[i] - 2 && y <= hy[i] + 2) return ink;
      for (int i = 0; i < 2; ++i)
        if (x > hx[i] && x < hx[i + 1]) {
          const int cy = hy[i] + (hy[i + 1] - hy[i]) * (x - hx[i]) / (hx[i + 1] - hx[i]);
          if (y == cy) return ink;
        }
      return 1;
    });
    RegisterPicture(std::string("LINES") + char('0' + state), 24, 24, [=](int x, int y) {
      x -= shift;
      y -= shift;
      const int tops[5] = {14, 8, 11, 5, 16};
      for (int i = 0; i < 5; ++i)
        if (x == 4 + 4 * i && y >= tops[i] && y <= 20) return ink;
      return 1;
    });
  }
}

void RegisterPictures() {
  RegisterButton("ZOOMIN", true, 0);
  RegisterButton("ZOOMOUT", false, 0);
  // The grid button: a ruler, 48 x 16, blue transparent around it.
  for (const char* name : {"Ruler", "RULER"})
    for (int state = 0; state < 3; ++state) {
      const int shift = state == 1 ? 1 : 0;
      const int ink = state == 2 ? 4 : 0;
      RegisterPicture(std::string(name) + char('0' + state), 48, 16, [=](int x, int y) {
        x -= shift;
        y -= shift;
        if (x < 3 || x > 44 || y < 4 || y > 11) return 1;
        if (y == 4 || y == 11 || x == 3 || x == 44) return ink;
        if (x % 5 == 3 && y <= (x % 10 == 8 ? 9 : 7)) return ink;
        return 3;
      });
    }
  RegisterStyleButtons();
  RegisterButton("ZOOMINV", true, 0);
  RegisterButton("ZOOMOUTV", false, 0);
  RegisterButton("ENV_ADD", true, 6);
  RegisterButton("ENV_REMOVE", false, 5);
  // The region markers, 9 x 10 each: play start and end green, record
  // start and end red; a start is a flag pointing at its time on its right,
  // an end one pointing at its time on its left.
  RegisterPicture("MARKERS", 36, 10, [](int x, int y) {
    const int type = x / 9, col = x % 9;
    const int colour = type < 2 ? 6 : 5;
    const bool start = type % 2 == 0;
    const int reach = start ? col : 8 - col;  // 0 far from the time, 8 at it
    if (y >= 9 - reach || reach == 8) return colour;
    return 7;
  });
  // One octave of keys, 7 pixels a row: B in the top row, C in the bottom
  // one; the black keys reach 60 of the 96 pixels, the white keys' borders
  // split the twelve rows into seven.
  RegisterPicture("PIANOKEYS", 96, 84, [](int x, int y) {
    const int semitone = 11 - y / 7;
    const bool black = semitone == 1 || semitone == 3 || semitone == 6 || semitone == 8 || semitone == 10;
    if (black && x < 60) return 0;
    if (x == 95) return 4;
    for (int k = 0; k < 7; ++k)
      if (y == 84 - k * 12 - 1) return k == 0 ? 0 : 4;
    return 3;
  });
  // The view's small icon: a key strip beside three bars.
  const char* icon = (const char*)(uintptr_t)(WORD)IDR_KEYSTRIP;
  if (!MCBitmapResources::Find(icon)) {
    const long row = MCBitmap::CalcScanWidth(16);
    std::vector<BYTE> d(40 + sizeof kTable + (size_t)(row * 16));
    BITMAPINFOHEADER hd{40, 16, 16, 1, 8, BI_RGB, 0, 0, 0, (DWORD)std::size(kTable), 0};
    memcpy(d.data(), &hd, 40);
    memcpy(d.data() + 40, kTable, sizeof kTable);
    BYTE* px = d.data() + 40 + sizeof kTable;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        int c = 3;
        if (x < 4)
          c = (y % 4 == 3) ? 0 : (y % 4 == 1 ? 0 : 3);
        else if ((y == 3 && x >= 6 && x <= 10) || (y == 8 && x >= 9 && x <= 14) || (y == 12 && x >= 5 && x <= 9))
          c = 4;
        px[(15 - y) * row + x] = (BYTE)c;
      }
    MCBitmapResources::Register(icon, d.data(), d.size());
  }
}

// The folder of this library's resources: "Keystrip" beside the library.
std::string ResourceFolder() {
  Dl_info info;
  if (!::dladdr((void*)&ResourceFolder, &info) || !info.dli_fname) return "PlugIns/Keystrip";
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/Keystrip";
}

CPluginView s_view(RUNTIME_CLASS(CKeystripView), RUNTIME_CLASS(CKeystripWnd), nullptr, kKeystripViewCode, IDR_KEYSTRIP,
                   kKeystripOrder);
CPluginData s_meterData(RUNTIME_CLASS(DCprMeter), kKeystripViewCode, 33);
CPluginData s_noteData(RUNTIME_CLASS(DCprRect), kKeystripViewCode, 37);
CPluginData s_tupletData(RUNTIME_CLASS(DCprRect), kKeystripViewCode, 66);
// Grace notes are drawn, hit and sounded as notes are, so they carry a
// rectangle too.
CPluginData s_graceData(RUNTIME_CLASS(DCprRect), kKeystripViewCode, 27);

}  // namespace

void KeystripRegisterResources() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStringTable(kModule, kStrings, std::size(kStrings));
  RegisterMenuTable(kModule, IDR_KEYSTRIP, kViewMenu, std::size(kViewMenu));
  RegisterMenuTable(kModule, IDR_GRID_MENU, kGridMenu, std::size(kGridMenu));
  RegisterMenuTable(kModule, IDR_NOTE_MENU, kNoteMenu, std::size(kNoteMenu));
  RegisterMenuTable(kModule, CEnvelopeView::IDR_POINT_MENU, kPointMenu, std::size(kPointMenu));
  RegisterDialogTable(kModule, kTemplates, std::size(kTemplates));
  KeystripRegisterEnvelopeDialogs(kModule);
  static const std::string folder = ResourceFolder();
  RegisterCursorTable(kModule, folder.c_str(), kCursors, std::size(kCursors));
  RegisterPictures();
  // Mode 0 of the grid still rounds to whole ticks.
  CKeystripWnd::s_gridDivs[0] = (int)MCTime::GlobalPPQ;
}

extern "C" int GetPluginVersion() { return 1; }

extern "C" int InitPlugins() {
  KeystripRegisterResources();
  CPluginView::AddPlugin(&s_view);
  CPluginData::AddPlugin(&s_meterData);
  CPluginData::AddPlugin(&s_noteData);
  CPluginData::AddPlugin(&s_tupletData);
  CPluginData::AddPlugin(&s_graceData);
  return 5;
}
