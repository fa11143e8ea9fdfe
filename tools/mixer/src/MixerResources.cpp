// The mixer library's strings, menus, form templates and pictures. They are
// registered when the library is loaded: the library has no initialiser.
#include <stdint.h>
#include <string.h>

#include <iterator>
#include <string>
#include <vector>

#include "interface/controls/MCBitmap.h"
#include "mixer/CMixerWnd.h"
#include "platform/dialogs.h"

namespace {

// Registers the mixer's resources with the platform layer and draws its pictures in code. A static
// object's constructor calls MixerRegisterResources, which hands over the string, menu and form
// tables and then runs the picture functions, with a flag making later calls do nothing. Each
// picture function supplies a rule that turns a pixel position into a colour index, and
// RegisterPicture runs that rule over the whole picture to build a bitmap in memory. The tables
// and pictures are tied by name and size: button captions in the forms match picture name stems,
// and picture sizes follow the control sizes.
const char kModule[] = "Mixer";

// Where an entry has a newline, the longer prompt comes before it and the short tip after it, as
// in MFC command strings. "Track %d" is a format that takes the track number.
const PfStringEntry kStrings[] = {
    {IDD_MIXER_BAR, "Mixer"},
    {IDS_MIXER_TRACK, "Track %d"},
    {IDS_MIXER_CLEAR_TRACK, "Clear Track"},
    {IDC_MIXER_MUTE, "Mute this track\nMute"},
    {IDC_MIXER_SOLO, "Solo this track\nSolo"},
    {IDC_MIXER_MODE, "Toggle play/record mode\nToggle play/record"},
    {IDC_MIXER_VOLUME, "Change volume\nVolume"},
    {IDC_MIXER_SPEED, "Change tempo of the performance\nTempo"},
    {IDC_MIXER_TEMPO, "Click to enter a new tempo\nTempo"},
    {IDC_MIXER_QUARTER, "Change tempo to quarter speed\nQuarter speed"},
    {IDC_MIXER_QUARTER + 1, "Change tempo to half speed\nHalf speed"},
    {IDC_MIXER_QUARTER + 2, "Reset tempo to normal speed\nNormal speed"},
    {IDC_MIXER_QUARTER + 3, "Change tempo to double speed\nDouble speed"},
    {IDC_MIXER_QUARTER + 4, "Change tempo to 4x normal speed\nQuad speed"},
    {IDC_MIXER_LAMP, "Indicates whether MIDI signal is being received\nMidi IN"},
    {IDC_MIXER_THRU, "Toggle state of MIDI thru\nMidi Thru"},
    {ID_MIXER_SOLO, "Set track to solo mode\nSolo track"},
    {ID_MIXER_SELECT_ALL, "Select All Tracks\nSelect All Tracks"},
    {ID_MIXER_RESET_ALL, "Reset all tracks to the non-muted/non-solo state\nReset All Tracks"},
    {ID_MIXER_MINI, "Mini Layout\nMini Layout"},
    {ID_MIXER_NORMAL, "Normal Layout\nNormal Layout"},
    {ID_MIXER_FULL, "Full Layout\nFull Layout"},
};

// The first entry opens the single popup and MF_END on the last item closes it, so an item added
// at the end must take that flag over. The letters after & differ from each other within this
// menu; keep them so, or the keyboard choice becomes ambiguous.
const PfMenuEntry kTrackMenu[] = {
    {MF_POPUP | MF_END, 0, "Track"},
    {MF_STRING, ID_MIXER_SOLO, "S&olo"},
    {MF_STRING, ID_MIXER_MUTE, "Mut&e"},
    {MF_STRING, ID_MIXER_CLEAR, "&Clear"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_MIXER_SELECT_ALL, "Select &All"},
    {MF_STRING, ID_MIXER_RESET_ALL, "&Reset All"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_MIXER_ADD_STAFF, "Add &Staff..."},
    {MF_STRING, ID_MIXER_REMOVE_STAFF, "Remove S&taff..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_MIXER_ADD_MEASURE, "Add &Measures..."},
    {MF_STRING, ID_MIXER_REMOVE_MEASURE, "Remove Meas&ures..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_MIXER_INSPECTOR, "&Inspector..."},
};

// The seven items repeat the tail of kTrackMenu with the same ids, so a change to one menu usually
// belongs in the other too.
const PfMenuEntry kMixerMenu[] = {
    {MF_POPUP | MF_END, 0, "Mixer"},
    {MF_STRING, ID_MIXER_ADD_STAFF, "Add &Staff..."},
    {MF_STRING, ID_MIXER_REMOVE_STAFF, "Remove S&taff..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_MIXER_ADD_MEASURE, "Add &Measures..."},
    {MF_STRING, ID_MIXER_REMOVE_MEASURE, "Remove Meas&ures..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_MIXER_INSPECTOR, "&Inspector..."},
};

const DWORD kVis = WS_CHILD | WS_VISIBLE;
// Owner-drawn buttons do not paint their own face; the parent is asked to. Their captions are the
// stems that RegisterButtons registers, so "THRU" goes with the pictures THRU0 and THRU1.
const DWORD kOwner = kVis | BS_OWNERDRAW;

// The bar: only the layout buttons are template items; the strip area and
// the master strip are made in code.
const PfDialogItem kBarItems[] = {
    {"Button", "SZFULL", (int)ID_MIXER_FULL, kOwner, 0, 3, 3, 11, 9},
    {"Button", "SZNORMAL", (int)ID_MIXER_NORMAL, kOwner, 0, 3, 13, 11, 9},
    {"Button", "SZMINI", (int)ID_MIXER_MINI, kOwner, 0, 3, 23, 11, 9},
};

// Strips, 66 pixels wide in the dialog units of the font (1.5 x 1.625 pixels).
const PfDialogItem kStripMini[] = {
    {"Edit", "", (int)IDC_MIXER_NAME, kVis | ES_AUTOHSCROLL, 0, 2, 2, 40, 10},
    {"Static", "", (int)IDC_MIXER_STATE, kVis, 0, 2, 14, 40, 11},
};
// Rows are stacked by hand: the fader ends at 14 + 44 = 58, the state row starts at 60 and ends at
// 71, and the template height of 73 leaves a margin of 2.
const PfDialogItem kStripNormal[] = {
    {"Edit", "", (int)IDC_MIXER_NAME, kVis | ES_AUTOHSCROLL, 0, 2, 2, 40, 10},
    {"Static", "SLIDER", (int)IDC_MIXER_VOLUME, kVis, 0, 4, 14, 13, 44},
    {"Static", "", (int)IDC_MIXER_METER, kVis, 0, 24, 14, 13, 44},
    {"Static", "", (int)IDC_MIXER_STATE, kVis, 0, 2, 60, 40, 11},
};
// Two knob rows of 18 units push everything below them down by 36 against kStripNormal: the fader
// from 14 to 50, the state row from 60 to 96, the template height from 73 to 109.
const PfDialogItem kStripFull[] = {
    {"Edit", "", (int)IDC_MIXER_NAME, kVis | ES_AUTOHSCROLL, 0, 2, 2, 40, 10},
    {"Static", "KNOBPAN", (int)IDC_MIXER_PAN, kVis, 0, 3, 14, 17, 16},
    {"Static", "KNOBCHORUS", (int)IDC_MIXER_CHORUS, kVis, 0, 23, 14, 17, 16},
    {"Static", "KNOBREVERB", (int)IDC_MIXER_REVERB, kVis, 0, 3, 32, 17, 16},
    {"Static", "KNOBMISC", (int)IDC_MIXER_EXPR, kVis, 0, 23, 32, 17, 16},
    {"Static", "SLIDER", (int)IDC_MIXER_VOLUME, kVis, 0, 4, 50, 13, 44},
    {"Static", "", (int)IDC_MIXER_METER, kVis, 0, 24, 50, 13, 44},
    {"Static", "", (int)IDC_MIXER_STATE, kVis, 0, 2, 96, 40, 11},
};

// This form has no meter, speed presets, thru button or lamp, so code that looks those ids up must
// expect to find nothing here. The volume control lies flat, 40 x 10 units, and matches the 60 x
// 16 pixel groove.
const PfDialogItem kMasterMini[] = {
    {"Static", "", (int)IDC_MIXER_VOLUME, kVis, 0, 3, 2, 40, 10},
    {"Static", "", (int)IDC_MIXER_SPEED, kVis, 0, 3, 14, 53, 12},
    {"Static", "Tempo (bpm)", -1, kVis, 0, 60, 2, 46, 8},
    {"Edit", "", (int)IDC_MIXER_TEMPO, kVis | ES_AUTOHSCROLL, 0, 60, 12, 34, 10},
};
// The five preset buttons are 11 units wide and 11 apart, so they touch. Their ids count up from
// IDC_MIXER_QUARTER in the same order as the prompts in kStrings. Labels have the id -1.
const PfDialogItem kMasterNormal[] = {
    {"Static", "Master Vol", -1, kVis, 0, 1, 1, 38, 8},
    {"Static", "", (int)IDC_MIXER_VOLUME, kVis, 0, 3, 10, 13, 44},
    {"Static", "", (int)IDC_MIXER_METER, kVis, 0, 20, 10, 10, 44},
    {"Static", "", (int)IDC_MIXER_SPEED, kVis, 0, 41, 2, 53, 12},
    {"Button", "QUARTER", (int)IDC_MIXER_QUARTER, kOwner, 0, 41, 16, 11, 9},
    {"Button", "HALF", (int)IDC_MIXER_QUARTER + 1, kOwner, 0, 52, 16, 11, 9},
    {"Button", "ONE", (int)IDC_MIXER_QUARTER + 2, kOwner, 0, 63, 16, 11, 9},
    {"Button", "DOUBLE", (int)IDC_MIXER_QUARTER + 3, kOwner, 0, 74, 16, 11, 9},
    {"Button", "QUAD", (int)IDC_MIXER_QUARTER + 4, kOwner, 0, 85, 16, 11, 9},
    {"Static", "Tempo (bpm)", -1, kVis, 0, 41, 28, 48, 8},
    {"Edit", "", (int)IDC_MIXER_TEMPO, kVis | ES_AUTOHSCROLL, 0, 41, 37, 34, 10},
    {"Button", "THRU", (int)IDC_MIXER_THRU, kOwner, 0, 41, 50, 11, 9},
    {"Static", "Thru", -1, kVis, 0, 54, 51, 18, 8},
    {"Button", "LIGHT", (int)IDC_MIXER_LAMP, kOwner, 0, 73, 50, 11, 9},
    {"Static", "IN", -1, kVis, 0, 86, 51, 12, 8},
};

// Each group of ids counts up from its mini form: +0 mini, +1 normal, +2 full. The master strip
// uses the same items for normal and full. The font sets the size of a dialog unit, so another
// face or size would make the controls stop fitting the pictures, which are fixed in pixels.
const PfDialogTemplate kTemplates[] = {
    {IDD_MIXER_BAR, WS_CHILD | DS_SETFONT, 0, 0, 0, 400, 60, nullptr, "Liberation Sans", 8, kBarItems,
     std::size(kBarItems), nullptr, 0},
    {IDD_MIXER_TRACK_MINI, WS_CHILD | DS_SETFONT, 0, 0, 0, 44, 27, nullptr, "Liberation Sans", 8, kStripMini,
     std::size(kStripMini), nullptr, 0},
    {IDD_MIXER_TRACK_MINI + 1, WS_CHILD | DS_SETFONT, 0, 0, 0, 44, 73, nullptr, "Liberation Sans", 8, kStripNormal,
     std::size(kStripNormal), nullptr, 0},
    {IDD_MIXER_TRACK_MINI + 2, WS_CHILD | DS_SETFONT, 0, 0, 0, 44, 109, nullptr, "Liberation Sans", 8, kStripFull,
     std::size(kStripFull), nullptr, 0},
    {IDD_MIXER_MASTER_MINI, WS_CHILD | DS_SETFONT, 0, 0, 0, 108, 27, nullptr, "Liberation Sans", 8, kMasterMini,
     std::size(kMasterMini), nullptr, 0},
    {IDD_MIXER_MASTER_MINI + 1, WS_CHILD | DS_SETFONT, 0, 0, 0, 100, 62, nullptr, "Liberation Sans", 8, kMasterNormal,
     std::size(kMasterNormal), nullptr, 0},
    {IDD_MIXER_MASTER_MINI + 2, WS_CHILD | DS_SETFONT, 0, 0, 0, 100, 62, nullptr, "Liberation Sans", 8, kMasterNormal,
     std::size(kMasterNormal), nullptr, 0},
};

// Colour indices of the pictures: 0 black, 1 blue (the button face key and
// the transparent colour), 2 green (highlight key), 3 red (shadow key),
// 4 dark grey, 5 light grey, 6 white, 7 bright red, 8 bright green,
// 9 yellow, 10 dark red, 11 dark green, 12 mid grey.
const RGBQUAD kTable[13] = {{0, 0, 0, 0},      {255, 0, 0, 0},     {0, 255, 0, 0},     {0, 0, 255, 0},
                            {64, 64, 64, 0},   {192, 192, 192, 0}, {255, 255, 255, 0}, {40, 40, 240, 0},
                            {40, 230, 40, 0},  {0, 230, 255, 0},   {0, 0, 110, 0},     {0, 100, 0, 0},
                            {128, 128, 128, 0}};
// Names for the positions in kTable, so both must keep the same order. RGBQUAD stores blue first,
// which makes {255, 0, 0, 0} blue. Entries 1 to 3 must equal the colour keys in MixerCommon.h; the
// bright red and green are slightly off the pure colours so that they do not equal a key.
enum { kBlack, kFace, kLight, kShadow, kDark, kPale, kWhite, kRed, kGreen, kYellow, kDarkRed, kDarkGreen, kGrey };

// Packs a number into a name pointer in the manner of MAKEINTRESOURCE. The result must not be read
// as text, and only the low 16 bits of the id survive.
const char* IdName(UINT id) { return (const char*)(uintptr_t)(WORD)id; }

// Builds a packed 8-bit bitmap: a 40-byte header, the 13 colours, then the pixel rows. f gets x
// and y counted from the top left and must return an index from 0 to 12, because the result is cut
// to a byte without a check.
template <class F>
void RegisterPicture(const char* name, int w, int h, F f) {
  // The first picture registered under a name stays; a second one is not even drawn.
  if (MCBitmapResources::Find(name)) return;
  // Bitmap rows fill whole groups of four bytes, so an 18 pixel row takes 20. Pixels are therefore
  // addressed by row, not by w.
  const long row = MCBitmap::CalcScanWidth(w);
  std::vector<BYTE> d(40 + sizeof kTable + (size_t)(row * h));
  // A positive height means the rows are stored bottom up. The colour count of 13 tells a reader
  // that the pixels start after 13 entries instead of the full 256.
  BITMAPINFOHEADER hd{40, w, h, 1, 8, BI_RGB, 0, 0, 0, (DWORD)std::size(kTable), 0};
  memcpy(d.data(), &hd, 40);
  memcpy(d.data() + 40, kTable, sizeof kTable);
  BYTE* px = d.data() + 40 + sizeof kTable;
  // Turns the picture over for the bottom-up order: with h = 14, y = 0 is written to row 13 and y
  // = 13 to row 0.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[(h - 1 - y) * row + x] = (BYTE)f(x, y);
  MCBitmapResources::Register(name, d.data(), d.size());
}

// 3 x 5 glyphs for the button faces, rows top down, bit 2 the left column.
int GlyphBit(char c, int x, int y) {
  static const struct {
    char c;
    BYTE rows[5];
  } kGlyphs[] = {
      {'1', {2, 6, 2, 2, 7}}, {'2', {6, 1, 2, 4, 7}}, {'4', {5, 5, 7, 1, 1}}, {'/', {1, 1, 2, 4, 4}},
      {'x', {0, 5, 2, 5, 0}}, {'M', {5, 7, 7, 5, 5}}, {'S', {3, 4, 2, 1, 6}},
  };
  // TextInk passes y without a check of its own, so this test keeps the index into rows within
  // range.
  if (x < 0 || x > 2 || y < 0 || y > 4) return 0;
  for (const auto& g : kGlyphs)
    if (g.c == c) return (g.rows[y] >> (2 - x)) & 1;
  // A character without a glyph draws nothing, though TextInk still gives it its width.
  return 0;
}

// Whether text (3 x 5 glyphs a pixel apart) has ink at (x, y), centred in w x h.
bool TextInk(const char* text, int w, int h, int x, int y) {
  // Each glyph takes three columns and a gap, less the gap after the last: "1/4" is 11 wide, and
  // in a 15 x 13 area it starts at x = 2, y = 4.
  const int n = (int)strlen(text), tw = n * 4 - 1;
  const int left = (w - tw) / 2, top = (h - 5) / 2;
  const int cx = x - left, cy = y - top;
  // Keeps cx / 4 inside the string; an empty text has a width of -1 and so has no ink.
  if (cx < 0 || cx >= tw) return false;
  return cx % 4 < 3 && GlyphBit(text[cx / 4], cx % 4, cy);
}

// A 16 x 14 raised button face (state 1 pressed in); ink gives the colour of
// the picture drawn on it, or -1.
template <class Ink>
void RegisterFace(const char* stem, int state, Ink ink) {
  const std::string name = std::string(stem) + char('0' + state);
  RegisterPicture(name.c_str(), 16, 14, [=](int x, int y) -> int {
    const bool pressed = state == 1;
    // The edge tests run from the outside in and the first match wins, so the top right and bottom
    // left corners take the colour of the upper left edge. Pressed swaps light and dark.
    if (x == 0 || y == 0) return pressed ? kDark : kWhite;
    if (x == 15 || y == 13) return pressed ? kWhite : kDark;
    if (x == 14 || y == 12) return pressed ? kPale : kGrey;
    // Moves the drawing one pixel right and down on a pressed face, so ink works in the same
    // coordinates for both states.
    const int s = pressed ? 1 : 0;
    const int c = ink(x - s, y - s);
    // Black is index 0, so the test must be >= 0 and not a plain truth test.
    return c >= 0 ? c : kPale;
  });
}

void RegisterButtons() {
  // Layout buttons: one, two or three bars of strips.
  const struct {
    const char* stem;
    int bars;
  } layouts[] = {{"SZMINI", 1}, {"SZNORMAL", 2}, {"SZFULL", 3}};
  for (const auto& l : layouts)
    for (int state = 0; state < 2; ++state)
      RegisterFace(l.stem, state, [=](int x, int y) -> int {
        const int top = 10 - 3 * l.bars;
        return x >= 3 && x <= 11 && y >= top && y <= 10 && (y - top) % 3 != 2 ? kBlack : -1;
      });
  // Speed presets.
  const struct {
    const char* stem;
    const char* text;
  } presets[] = {{"QUARTER", "1/4"}, {"HALF", "1/2"}, {"ONE", "1"}, {"DOUBLE", "2x"}, {"QUAD", "4x"}};
  // The 15 x 13 area leaves room for the pressed shift: "1/4" covers x 2 to 12, or 3 to 13 when
  // pressed, just inside the inner edge at 14.
  for (const auto& p : presets)
    for (int state = 0; state < 2; ++state)
      RegisterFace(p.stem, state, [=](int x, int y) -> int { return TextInk(p.text, 15, 13, x, y) ? kBlack : -1; });
  // Mute (yellow when on) and solo (green when on).
  for (int state = 0; state < 2; ++state) {
    RegisterFace("MUTE", state, [=](int x, int y) -> int {
      // The letter is tested before the fill, or the yellow would cover it.
      if (TextInk("M", 15, 13, x, y)) return kBlack;
      return state == 1 && x >= 2 && x <= 12 && y >= 2 && y <= 10 ? kYellow : -1;
    });
    RegisterFace("SOLO", state, [=](int x, int y) -> int {
      if (TextInk("S", 15, 13, x, y)) return kBlack;
      return state == 1 && x >= 2 && x <= 12 && y >= 2 && y <= 10 ? kGreen : -1;
    });
  }
  // Play/record: a triangle in play (0), a dot in record (1); grey when the
  // track is not active.
  for (int active = 0; active < 2; ++active)
    for (int state = 0; state < 2; ++state)
      RegisterFace(active ? "ACTIVE" : "INACTIVE", state, [=](int x, int y) -> int {
        if (state == 0) {
          const int dx = x - 5, dy = y - 6;
          // Integer division steps the edges: for dx from 0 to 5 the half height is 3, 2, 2, 1, 1,
          // 0, which gives a triangle pointing right.
          if (dx >= 0 && dx <= 5 && dy >= -dx / 2 - 3 + dx && dy <= 3 + dx / 2 - dx) {
            return active ? kDarkGreen : kGrey;
          }
          return -1;
        }
        const int dx = x - 7, dy = y - 6;
        // Compares squared distances: (3, 1) gives 10 and is inside, (3, 2) gives 13 and is
        // outside, so the dot is 7 pixels across.
        return dx * dx + dy * dy <= 10 ? (active ? kRed : kGrey) : -1;
      });
  // Thru: a switch, green when on; the lamp: a round light, bright when on.
  for (int state = 0; state < 2; ++state) {
    RegisterFace("THRU", state, [=](int x, int y) -> int {
      if (x >= 3 && x <= 11 && y >= 4 && y <= 8) {
        // The knob takes four of the nine columns, 8 to 11 when on and 3 to 6 when off; the other
        // five show the track colour.
        const bool knob = state ? x >= 8 : x <= 6;
        return knob ? kDark : (state ? kGreen : kWhite);
      }
      return -1;
    });
    // The lamp has no raised edge, so it skips RegisterFace and must build the same name with the
    // state digit itself. Pixels outside its rim get the face key and count as background.
    const std::string lamp = std::string("LIGHT") + char('0' + state);
    RegisterPicture(lamp.c_str(), 16, 14, [=](int x, int y) -> int {
      const int dx = x - 7, dy = y - 6, r = dx * dx + dy * dy;
      if (r <= 16) return state ? (r <= 4 ? kYellow : kGreen) : kDarkGreen;
      if (r <= 25) return kDark;
      return kFace;
    });
  }
}

// A knob, 26 x 26: a dark rim, a face shaded from the upper left.
void RegisterKnob(UINT id) {
  RegisterPicture(IdName(id), 26, 26, [](int x, int y) -> int {
    // The centre lies between pixels 12 and 13, which keeps the 26 pixel circle symmetrical.
    const double dx = x - 12.5, dy = y - 12.5, r = dx * dx + dy * dy;
    if (r > 12.5 * 12.5) return kFace;
    if (r > 11.0 * 11.0) return kBlack;
    // The ring between radius 10 and 11 is white where dx + dy is negative, the upper left half,
    // and dark on the rest.
    if (r > 10.0 * 10.0) return dx + dy < 0 ? kWhite : kDark;
    return kGrey;
  });
}

// A vertical fader groove with scale marks, w x h.
void RegisterVerticalGroove(UINT id, int w, int h) {
  RegisterPicture(IdName(id), w, h, [=](int x, int y) -> int {
    const int mid = w / 2;
    if (x >= mid - 1 && x <= mid && y >= 4 && y <= h - 5) return kBlack;
    // Marks three pixels long stand at both sides every 8 rows; for h = 72 they fall at y = 4, 12
    // and so on to 60.
    if ((x <= 2 || x >= w - 3) && y >= 4 && y <= h - 5 && (y - 4) % 8 == 0) return kDark;
    return kFace;
  });
}

// The same drawing with the axes swapped: an 80 x 18 groove has its slot in rows 8 and 9, from x =
// 4 to 75.
void RegisterHorizontalGroove(UINT id, int w, int h) {
  RegisterPicture(IdName(id), w, h, [=](int x, int y) -> int {
    const int mid = h / 2;
    if (y >= mid - 1 && y <= mid && x >= 4 && x <= w - 5) return kBlack;
    if ((y <= 2 || y >= h - 3) && x >= 4 && x <= w - 5 && (x - 4) % 8 == 0) return kDark;
    return kFace;
  });
}

// A raised thumb with a line across it.
void RegisterThumb(UINT id, int w, int h, bool vertical) {
  RegisterPicture(IdName(id), w, h, [=](int x, int y) -> int {
    if (x == 0 || y == 0) return kWhite;
    if (x == w - 1 || y == h - 1) return kBlack;
    if (x == w - 2 || y == h - 2) return kDark;
    // vertical is the direction of travel, so the line runs across it: row 4 of an 18 x 9 thumb,
    // column 4 of a 9 x 16 one.
    if (vertical ? y == h / 2 : x == w / 2) return kBlack;
    return kPale;
  });
}

void RegisterPictures() {
  RegisterButtons();
  // Four ids in a row get the same knob picture, so they must stay consecutive.
  for (UINT id = IDB_MIXER_KNOB_PAN; id <= IDB_MIXER_KNOB_PAN + 3; ++id) RegisterKnob(id);
  // Sizes follow the forms at 1.5 x 1.625 pixels a unit: the 13 x 44 fader is 19.5 x 71.5 pixels,
  // drawn as 20 x 72.
  RegisterVerticalGroove(IDB_MIXER_FADER, 20, 72);
  RegisterThumb(IDB_MIXER_FADER_THUMB, 18, 9, true);
  RegisterVerticalGroove(IDB_MIXER_MASTER_FADER, 20, 72);
  RegisterThumb(IDB_MIXER_MASTER_THUMB, 18, 9, true);
  RegisterHorizontalGroove(IDB_MIXER_SPEED, 80, 18);
  RegisterThumb(IDB_MIXER_SPEED_THUMB, 9, 16, false);
  RegisterHorizontalGroove(IDB_MIXER_MINI_FADER, 60, 16);
  RegisterThumb(IDB_MIXER_MINI_THUMB, 9, 14, false);
}

// Registration when the library is loaded.
struct LoadTimeRegistration {
  LoadTimeRegistration() { MixerRegisterResources(); }
} s_registration;

}  // namespace

void MixerRegisterResources() {
  // The flag has a constant initial value, so it is valid even if another static initialiser calls
  // here before s_registration is built.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStringTable(kModule, kStrings, std::size(kStrings));
  RegisterMenuTable(kModule, IDR_MIXER_TRACK_MENU, kTrackMenu, std::size(kTrackMenu));
  RegisterMenuTable(kModule, IDR_MIXER_MENU, kMixerMenu, std::size(kMixerMenu));
  RegisterDialogTable(kModule, kTemplates, std::size(kTemplates));
  RegisterPictures();
}
