// The drawing pieces: tables of brushes, pens and fonts made once, seven-
// segment digits, lamps, tiles, the smooth frame, shadow boxes and the palette.
#include <algorithm>
#include <cstring>

#include "sonmira/controls.h"

namespace {

// clang-format off
// Brushes 800..824: greys, the displays' greens, reds, ambers and blues.
const COLORREF kBrushColours[25] = {
  RGB(0, 0, 0),       RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
  RGB(0, 255, 0),     RGB(0, 128, 0),     RGB(0, 64, 0),      RGB(255, 0, 0),     RGB(128, 0, 0),
  RGB(255, 192, 0),   RGB(128, 96, 0),    RGB(0, 0, 255),     RGB(0, 0, 128),     RGB(0, 255, 255),
  RGB(0, 128, 128),   RGB(255, 0, 255),   RGB(128, 0, 128),   RGB(255, 255, 0),   RGB(128, 128, 0),
  RGB(224, 224, 224), RGB(32, 32, 32),    RGB(0, 192, 96),    RGB(96, 160, 255),  RGB(240, 240, 200),
};
// Pens 832..846: one-pixel pens of the first fifteen brush colours, except
// the wave window's: 832 zero line, 834 waveform, 846 amplitude scale lines,
// which must show on the waveform pane's black.
const COLORREF kPenColours[15] = {
  RGB(0, 160, 0),     RGB(255, 255, 255), RGB(0, 255, 0),     RGB(128, 128, 128), RGB(64, 64, 64),
  RGB(0, 255, 0),     RGB(0, 128, 0),     RGB(0, 64, 0),      RGB(255, 0, 0),     RGB(128, 0, 0),
  RGB(255, 192, 0),   RGB(128, 96, 0),    RGB(0, 0, 255),     RGB(0, 0, 128),     RGB(0, 96, 128),
};
// Digit sets 770..777: height, lit colour and the faint one of unlit
// segments (under a tenth, so that a digit never reads as an 8); odd sets are
// the large ones.
struct DigitSet { int width, height; COLORREF lit, dim; };
// Indexed by set - 770, so set 773 is the large red one, 13 by 23 pixels.
const DigitSet kDigitSets[8] = {
  {9, 15, RGB(0, 255, 0), RGB(0, 22, 0)},    {13, 23, RGB(0, 255, 0), RGB(0, 22, 0)},
  {9, 15, RGB(255, 0, 0), RGB(22, 0, 0)},    {13, 23, RGB(255, 0, 0), RGB(22, 0, 0)},
  {9, 15, RGB(255, 192, 0), RGB(22, 16, 0)}, {13, 23, RGB(255, 192, 0), RGB(22, 16, 0)},
  {9, 15, RGB(0, 255, 255), RGB(0, 22, 22)}, {13, 23, RGB(0, 255, 255), RGB(0, 22, 22)},
};
// Segments a..g of the digits 0..9, blank, minus and colon (colon drawn apart).
const unsigned char kSegments[13] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F, 0x00, 0x40, 0x00};
// clang-format on

HBRUSH g_brushes[25] = {};
// These handles belong to this module from grp_Initialize to grp_Terminate. Null means not made
// yet.
HPEN g_pens[15] = {};
HFONT g_fonts[2] = {};
HPALETTE g_palette = nullptr;

// The negative height asks for the height of the characters rather than of the whole cell. The
// zeroed LOGFONT leaves the other settings at their defaults.
HFONT MakeFont(int height, int weight) {
  LOGFONT lf{};
  lf.lfHeight = -height;
  lf.lfWeight = weight;
  std::strcpy(lf.lfFaceName, "Arial");
  return CreateFontIndirect(&lf);
}

// Makes its own brush for each call, so it works before grp_Initialize. FillRect leaves out the
// right and bottom edges, so rectangles that share an edge value meet without overlapping.
void FillColour(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

}  // namespace

// Makes only what is still missing, so a second call leaks nothing and fills in handles that
// failed before.
int grp_Initialize() {
  for (int i = 0; i < 25; ++i)
    if (!g_brushes[i]) g_brushes[i] = CreateSolidBrush(kBrushColours[i]);
  for (int i = 0; i < 15; ++i)
    if (!g_pens[i]) g_pens[i] = CreatePen(PS_SOLID, 1, kPenColours[i]);
  if (!g_fonts[0]) g_fonts[0] = MakeFont(11, FW_BOLD);
  if (!g_fonts[1]) g_fonts[1] = MakeFont(9, FW_NORMAL);
  if (!g_palette) {
    // A logical palette of the brush colours, for nearest-colour look-ups.
    struct {
      WORD version, count;
      PALETTEENTRY entries[25];
    } lp{0x300, 25, {}};
    for (int i = 0; i < 25; ++i)
      lp.entries[i] = {GetRValue(kBrushColours[i]), GetGValue(kBrushColours[i]), GetBValue(kBrushColours[i]), 0};
    g_palette = CreatePalette((LOGPALETTE*)&lp);
  }
  return 1;
}

// Each handle is set to null after deletion, so a second call does no harm and grp_Initialize can
// build everything again. None of them may still be selected into a device context.
int grp_Terminate() {
  for (HBRUSH& b : g_brushes) {
    if (b) DeleteObject(b);
    b = nullptr;
  }
  for (HPEN& p : g_pens) {
    if (p) DeleteObject(p);
    p = nullptr;
  }
  for (HFONT& f : g_fonts) {
    if (f) DeleteObject(f);
    f = nullptr;
  }
  if (g_palette) DeleteObject(g_palette);
  g_palette = nullptr;
  return 1;
}

// The handles are lent: callers must not delete them. An id out of range, or a call before
// grp_Initialize, gives null.
HBRUSH grp_Brush(UINT id) { return id >= 800 && id <= 824 ? g_brushes[id - 800] : nullptr; }
HPEN grp_Pen(UINT id) { return id >= 832 && id <= 846 ? g_pens[id - 832] : nullptr; }
HFONT grp_Font(UINT id) { return id == 1024 ? g_fonts[0] : id == 1026 ? g_fonts[1] : nullptr; }
// The two colour look-ups read the constant tables and need no initialization. An unknown id gives
// 0, which is black.
COLORREF grp_PenColour(UINT id) { return id >= 832 && id <= 846 ? kPenColours[id - 832] : 0; }
COLORREF grp_BrushColour(UINT id) { return id >= 800 && id <= 824 ? kBrushColours[id - 800] : 0; }
HPALETTE grp_Palette() { return g_palette; }

SIZE grp_DigitSize(UINT set) {
  if (set < 770 || set > 777) return SIZE{0, 0};
  const DigitSet& d = kDigitSets[set - 770];
  // The extra 2 pixels are the gap after a digit, the same advance that grp_DrawDigit returns. Set
  // 771 gives 15 by 23.
  return SIZE{d.width + 2, d.height};
}

// Takes 0 to 9, then 10 for blank, 11 for minus and 12 for colon. Returns how far to move right
// for the next digit, or 0 with nothing drawn if the set or digit is out of range.
int grp_DrawDigit(HDC dc, int x, int y, UINT set, int digit) {
  if (set < 770 || set > 777 || digit < 0 || digit > 12) return 0;
  const DigitSet& d = kDigitSets[set - 770];
  const int t = d.height >= 20 ? 3 : 2;  // segment thickness
  // The middle bar is centred on the height: 23 high with thickness 3 puts it 10 pixels down, 15
  // high with thickness 2 puts it 6 down.
  const int w = d.width, h = d.height, mid = y + (h - t) / 2;
  if (digit == 12) {
    // Two squares, one and two thirds of the way down. In a 9 by 15 set they start at 5 and 10 and
    // are 2 pixels wide.
    FillColour(dc, RECT{x + w / 2 - 1, y + h / 3, x + w / 2 + t - 1, y + h / 3 + t}, d.lit);
    FillColour(dc, RECT{x + w / 2 - 1, y + 2 * h / 3, x + w / 2 + t - 1, y + 2 * h / 3 + t}, d.lit);
    return w + 2;
  }
  const RECT seg[7] = {
      {x + t, y, x + w - t, y + t},            // a
      {x + w - t, y + t, x + w, mid},          // b
      {x + w - t, mid + t, x + w, y + h - t},  // c
      {x + t, y + h - t, x + w - t, y + h},    // d
      {x, mid + t, x + t, y + h - t},          // e
      {x, y + t, x + t, mid},                  // f
      {x + t, mid, x + w - t, mid + t},        // g
  };
  // All seven segments are painted each time, lit or dim, so a new digit replaces the old one
  // without erasing. Bit 0 is segment a: the digit 1 is 0x06, which lights b and c.
  for (int s = 0; s < 7; ++s) FillColour(dc, seg[s], (kSegments[digit] >> s) & 1 ? d.lit : d.dim);
  return w + 2;
}

int grp_DrawDigits(HDC dc, int x, int y, UINT set, const char* text) {
  int width = 0;
  for (const char* p = text ? text : ""; *p; ++p) {
    // Any other character becomes a blank, which still takes a full digit's width. A null text
    // draws nothing and gives 0.
    const int digit = *p >= '0' && *p <= '9' ? *p - '0' : *p == '-' ? 11 : *p == ':' ? 12 : 10;
    width += grp_DrawDigit(dc, x + width, y, set, digit);
  }
  return width;
}

void grp_DrawLamp(HDC dc, const RECT& rect, UINT id) {
  if (id < 288 || id > 346) return;
  // Ids go in pairs, even for lit and odd for unlit, and the colours start over after 25 pairs.
  // 304 is lit red (index 8) and 305 the same at a quarter, RGB(63, 0, 0). Index 0 would be black,
  // so green stands in for it.
  const int colour = (int)((id - 288) / 2) % 25;
  const bool lit = (id % 2) == 0;
  COLORREF c = kBrushColours[colour == 0 ? 5 : colour];
  if (!lit) c = RGB(GetRValue(c) / 4, GetGValue(c) / 4, GetBValue(c) / 4);
  const int size = std::min(rect.right - rect.left, rect.bottom - rect.top) - 2;
  const int cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
  HBRUSH brush = CreateSolidBrush(c);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, g_pens[4] ? (HGDIOBJ)g_pens[4] : GetStockObject(BLACK_PEN));
  // The 1 added makes up for the excluded right and bottom edges. A 16 by 16 rectangle gives size
  // 14 and centre 8, so the circle covers pixels 1 to 15, even on both sides.
  Ellipse(dc, cx - size / 2, cy - size / 2, cx + size / 2 + 1, cy + size / 2 + 1);
  // The old objects go back first, because a brush still selected into a device context cannot be
  // deleted.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
  if (lit && size >= 6)
    FillColour(dc, RECT{cx - size / 4, cy - size / 4, cx - size / 4 + 2, cy - size / 4 + 2}, RGB(255, 255, 255));
}

void grp_DrawTile(HDC dc, const RECT& rect, UINT id) {
  if (id < 531 || id > 533) return;
  // 531 brushed grey, 532 dark panel, 533 display black; lines every 4 pixels.
  const COLORREF base[3] = {RGB(192, 192, 192), RGB(64, 64, 64), RGB(0, 0, 0)};
  const COLORREF line[3] = {RGB(176, 176, 176), RGB(72, 72, 72), RGB(0, 40, 0)};
  const int i = (int)id - 531;
  FillColour(dc, rect, base[i]);
  // Lines are counted from the top of the rectangle: one 10 pixels high gets them in rows 2 and 6.
  for (int y = rect.top + 2; y < rect.bottom; y += 4) FillColour(dc, RECT{rect.left, y, rect.right, y + 1}, line[i]);
}

// Draws a grey rounded outline and a white one a pixel inside it. The null brush leaves the
// interior as it was, and stock pens step in if the tables are not made yet.
void PaintSmoothFrame(HDC dc, const RECT& rect) {
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, g_pens[3] ? (HGDIOBJ)g_pens[3] : GetStockObject(BLACK_PEN));
  RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, 6, 6);
  // The pen returned here is the grey one and is dropped on purpose; oldPen already holds the one
  // to restore.
  SelectObject(dc, g_pens[1] ? (HGDIOBJ)g_pens[1] : GetStockObject(WHITE_PEN));
  RoundRect(dc, rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1, 6, 6);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
}

void MakeShadowBox(HDC dc, const RECT& rect, bool raised, UINT brushId) {
  FillColour(dc, rect, grp_BrushColour(brushId));
  const COLORREF light = RGB(255, 255, 255), dark = RGB(64, 64, 64);
  const COLORREF tl = raised ? light : dark, br = raised ? dark : light;
  FillColour(dc, RECT{rect.left, rect.top, rect.right, rect.top + 2}, tl);
  FillColour(dc, RECT{rect.left, rect.top, rect.left + 2, rect.bottom}, tl);
  // The bottom and right strips start 2 pixels in, so the top-right and bottom-left corners keep
  // the colour of the top and left edges.
  FillColour(dc, RECT{rect.left + 2, rect.bottom - 2, rect.right, rect.bottom}, br);
  FillColour(dc, RECT{rect.right - 2, rect.top + 2, rect.right, rect.bottom}, br);
}

int DoRealizePalette(HWND, int) { return 0; }
