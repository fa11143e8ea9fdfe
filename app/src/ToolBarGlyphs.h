// The tool bars' button pictures as glyphs: each pixel of a picture is a
// colour index asked of its glyph. The program reads the pixels drawn from
// them once at build time (corvale_make_toolbar_pictures writes
// kToolBarPixels); the drawing stays here, where both find it.
#pragma once

#include <math.h>
#include <stddef.h>

namespace toolbar_glyphs {

// Indices of the pictures' colour table.
enum { kFace, kLight, kShadow, kInk, kGrey, kWhite, kRed, kDark, kColours };
const int kWidth = 24, kHeight = 22;

// Glyphs on a 24 x 22 face: 0 nothing, else a colour index. A glyph is
// asked at points of the face in units, the middle of the unit pixel (x, y)
// being (x, y); on a dense screen it is asked at the middle of every screen
// pixel, so slants and curves are drawn at the screen's pixels while edges
// along the unit grid stay where they are.
typedef int (*Glyph)(double x, double y);

inline int Triangle(double x, double y, int left, int right, int cy, int half, bool pointsRight) {
  if (x < left - 0.5 || x > right + 0.5) return 0;
  const double along = pointsRight ? right - x : x - left;
  return fabs(y - cy) * (right - left) <= along * half ? kInk : 0;
}
inline bool Box(double x, double y, int l, int t, int r, int b) {
  return x > l - 0.5 && x < r + 0.5 && y > t - 0.5 && y < b + 0.5;
}
inline bool Ring(double x, double y, int l, int t, int r, int b) {
  return Box(x, y, l, t, r, b) && !Box(x, y, l + 1, t + 1, r - 1, b - 1);
}
// The unit pixel a point lies in.
inline int Unit(double v) { return (int)floor(v + 0.5); }

inline int PlayGlyph(double x, double y) { return Triangle(x, y, 9, 16, 10, 5, true); }
inline int StopGlyph(double x, double y) { return Box(x, y, 8, 6, 15, 13) ? kInk : 0; }
inline int PauseGlyph(double x, double y) { return Box(x, y, 8, 5, 10, 14) || Box(x, y, 13, 5, 15, 14) ? kInk : 0; }
inline int RecordGlyph(double x, double y) {
  const double dx = x - 11.5, dy = y - 9.5;
  return dx * dx + dy * dy <= 22 ? kRed : 0;
}
inline int PreviousGlyph(double x, double y) {
  if (Box(x, y, 6, 5, 7, 14)) return kInk;
  return Triangle(x, y, 8, 12, 10, 5, false) ? kInk : Triangle(x, y, 13, 17, 10, 5, false);
}
inline int NextGlyph(double x, double y) {
  if (Box(x, y, 16, 5, 17, 14)) return kInk;
  return Triangle(x, y, 6, 10, 10, 5, true) ? kInk : Triangle(x, y, 11, 15, 10, 5, true);
}
inline int RewindGlyph(double x, double y) {
  return Triangle(x, y, 5, 11, 10, 5, false) ? kInk : Triangle(x, y, 12, 18, 10, 5, false);
}
inline int ForwardGlyph(double x, double y) {
  return Triangle(x, y, 5, 11, 10, 5, true) ? kInk : Triangle(x, y, 12, 18, 10, 5, true);
}
inline int LoopGlyph(double x, double y) {
  // A closed path with an arrowhead on its top side.
  if (Ring(x, y, 5, 6, 18, 14) && !Box(x, y, 11, 6, 12, 6)) return kInk;
  return Triangle(x, y, 11, 14, 6, 3, true);
}
inline int StepGlyph(double x, double y) {
  return Box(x, y, 5, 12, 9, 13) || Box(x, y, 9, 8, 13, 13) || Box(x, y, 13, 4, 18, 13) ? kInk : 0;
}
inline int NewGlyph(double x, double y) {
  if (x - 14 > y - 3 && x > 13.5 && y < 7.5) return 0;  // the folded corner
  if (Ring(x, y, 7, 3, 17, 17) || Box(x, y, 14, 3, 14, 7) || Box(x, y, 14, 7, 99, 7)) return kInk;
  return Box(x, y, 8, 4, 16, 16) ? kWhite : 0;
}
inline int OpenGlyph(double x, double y) {
  if (Box(x, y, 4, 6, 9, 7)) return kInk;
  if (Ring(x, y, 4, 8, 17, 16)) return kInk;
  return Box(x, y, 5, 9, 16, 15) ? kGrey : 0;
}
inline int SaveGlyph(double x, double y) {
  if (Ring(x, y, 5, 3, 18, 17)) return kInk;
  if (Box(x, y, 8, 4, 15, 8)) return kWhite;
  return Box(x, y, 8, 12, 15, 16) ? kDark : 0;
}
inline int PrintGlyph(double x, double y) {
  if (Box(x, y, 8, 3, 15, 8)) return Ring(x, y, 8, 3, 15, 8) ? kInk : kWhite;
  if (Box(x, y, 4, 9, 19, 15)) return Ring(x, y, 4, 9, 19, 15) ? kInk : kGrey;
  return Box(x, y, 7, 16, 16, 17) ? kInk : 0;
}
inline int SelectGlyph(double x, double y) {
  // An arrow pointer: its slanted side, then its tail.
  if (y > 2.5 && y < 14.5 && x > 7.5 && x - 8 <= (y - 3) * 2 / 3) return kInk;
  const int ux = Unit(x), uy = Unit(y);
  return (ux - 11 >= 0 && ux - 11 <= 2 && uy - 13 >= 0 && uy - 13 <= 4 && abs((ux - 11) - (uy - 13) / 2) <= 1) ? kInk
                                                                                                               : 0;
}
inline int EditGlyph(double x, double y) {
  // A quarter note: head, stem.
  const double dx = (x - 10.0) / 3.2, dy = (y - 14.0) / 2.3;
  if (dx * dx + dy * dy <= 1) return kInk;
  return Box(x, y, 12, 3, 13, 13) ? kInk : 0;
}
inline int HotKeyGlyph(double x, double y) {
  // A key: a ring and a shaft with teeth.
  const double dx = x - 8.5, dy = y - 10.5;
  const double r = dx * dx + dy * dy;
  if (r <= 12 && r >= 4) return kInk;
  return Box(x, y, 11, 10, 19, 11) || Box(x, y, 16, 12, 17, 14) || Box(x, y, 19, 12, 19, 13) ? kInk : 0;
}
inline int MusicGlyph(double x, double y) {
  // Two beamed eighths.
  auto head = [](double x0, double y0, int x1, int y1) {
    const double dx = (x1 - x0) / 2.8, dy = (y1 - y0) / 2.0;
    return dx * dx + dy * dy <= 1;
  };
  if (head(x, y, 7, 15) || head(x, y, 15, 13)) return kInk;
  if (Box(x, y, 9, 4, 9, 14) || Box(x, y, 17, 3, 17, 12)) return kInk;
  return Box(x, y, 9, 3, 17, 5) && Unit(y) - 3 <= 2 - (Unit(x) - 9) / 8 ? kInk : 0;
}
inline int MixerGlyph(double x, double y) {
  for (int i = 0; i < 3; ++i) {
    const int cx = 7 + i * 5, knob = 6 + i * 3;
    if (Box(x, y, cx - 2, knob, cx + 2, knob + 2)) return kInk;
    if (Box(x, y, cx, 3, cx, 17)) return kDark;
  }
  return 0;
}
inline int PropertiesGlyph(double x, double y) {
  if (Ring(x, y, 5, 3, 18, 17)) return kInk;
  for (int row = 6; row <= 14; row += 4) {
    if (Box(x, y, 7, row, 8, row + 1)) return kInk;
    if (Box(x, y, 10, row, 16, row)) return kDark;
  }
  return Box(x, y, 6, 4, 17, 16) ? kWhite : 0;
}

struct Picture {
  const char* name;
  Glyph glyph;
  int count;  // 3: up, down, disabled; 4 adds disabled down
};
const Picture kPictures[] = {
    {"NEW", NewGlyph, 3},           {"OPEN", OpenGlyph, 3},
    {"SAVE", SaveGlyph, 3},         {"PRINT", PrintGlyph, 3},
    {"MODESELECT", SelectGlyph, 3}, {"MODEEDIT", EditGlyph, 3},
    {"MODEHOTKEY", HotKeyGlyph, 3}, {"TOOLMUSIC", MusicGlyph, 3},
    {"TOOLMIXER", MixerGlyph, 3},   {"TOOLPROPERTIES", PropertiesGlyph, 3},
    {"LOOP", LoopGlyph, 4},         {"STEP", StepGlyph, 3},
    {"RECORD", RecordGlyph, 3},     {"PAUSE", PauseGlyph, 3},
    {"STOP", StopGlyph, 3},         {"PLAY", PlayGlyph, 3},
    {"PREVIOUS", PreviousGlyph, 3}, {"NEXT", NextGlyph, 3},
    {"REWIND", RewindGlyph, 3},     {"FORWARD", ForwardGlyph, 3},
};

// One picture of a button: 0 up, 1 down (sunken, glyph moved by a pixel),
// 2 disabled (grey glyph), 3 disabled and down; at the point (x, y) in units.
inline int PixelOf(Glyph glyph, int state, double x, double y) {
  const bool down = state == 1 || state == 3;
  const bool grey = state >= 2;
  const int r = kWidth - 1, b = kHeight - 1;
  if (x < 0.5 || y < 0.5) return down ? kShadow : kLight;
  if (x > r - 0.5 || y > b - 0.5) return down ? kLight : kShadow;
  const int g = glyph(down ? x - 1 : x, down ? y - 1 : y);
  if (!g) return kFace;
  if (!grey) return g;
  return g == kWhite ? kFace : kGrey;
}

// A picture's pixels across units at quarters / 4 pixels a unit, rounded up.
inline int PixelsAcross(int units, int quarters) { return (int)ceil(units * (quarters / 4.0)); }

// The pixels of every picture drawn at build time: for each density from 4
// to the most quarters, each picture of kPictures, each of its states, the
// rows of its colour indices top down (PixelsAcross(kWidth) by
// PixelsAcross(kHeight) bytes).
extern const unsigned char kToolBarPixels[];
extern const size_t kToolBarPixelsSize;

}  // namespace toolbar_glyphs
