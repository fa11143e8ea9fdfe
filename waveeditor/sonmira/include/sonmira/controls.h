// The wave editor's own controls and drawing pieces.
//
// Controls: PRTTBUTTON (tool-bar button), SGNLSCROLL (scroll strip with a
// wave's overview, units = pixel columns of the wave window) and EVNTSCROLL
// (scroll strip of a composition, units = milliseconds). Commands reach a
// control as WM_COMMAND with the code in wParam and the value in lParam; a
// strip tells its parent of the user's scrolling with WM_USER+1 (wParam the
// code, lParam a position).
//
// Drawing (grp_): digits 770-777, lamps 288-346, brushes 800-824, pens
// 832-846, tiles 531-533, fonts 1024 and 1026, the smooth frame, shadow boxes
// and the palette. Objects are made once by grp_Initialize and kept until
// grp_Terminate; callers never delete them.
#pragma once

#include <utility>
#include <vector>

#include "platform/gdi.h"
#include "platform/ui.h"

// --- controls ----------------------------------------------------------------
int ctl_Initialize();
int ctl_Terminate();

// Button commands.
enum : UINT {
  BTN_STATE = 0x4000,      // low word 1 up, 2 down (lit); 0x99 in the high word: paused look
  BTN_FACE = 16644,        // 62 or 63
  BTN_ENABLE = 16645,      // 1 or 0
  BTN_HILITE_ON = 16646,   // 0x990000
  BTN_HILITE_OFF = 16647,  // 0x990000
};
// Strip commands.
enum : UINT {
  STRIP_RESET = 500,
  STRIP_COLOUR_FIRST = 510,  // 510, 511, 520, 530, 531
  STRIP_LENGTH = 200,
  STRIP_DATA = 210,  // peaks (SGNLSCROLL) or one event bar (EVNTSCROLL)
  STRIP_CLEAR_EVENTS = 212,
  STRIP_FIRST = 230,
  STRIP_END = 240,
  STRIP_SEL_START = 241,
  STRIP_SEL_END = 242,
  STRIP_ADD_MARK = 243,
  STRIP_REMOVE_MARK = 244,
  STRIP_GET_END = 330,
  STRIP_REPAINT = 400,
};
// Scroll notices (wParam of WM_USER+1).
enum : UINT {
  SCROLL_STEP_BACK = 110,
  SCROLL_PAGE_BACK = 111,
  SCROLL_STEP_ON = 115,
  SCROLL_PAGE_ON = 116,
  SCROLL_LEFT_EDGE = 120,
  SCROLL_BOX_MOVING = 130,
  SCROLL_BOX_MOVED = 134,
  SCROLL_RIGHT_EDGE = 140,
  SCROLL_EVENT_LEFT = 160,
  SCROLL_EVENT_RIGHT = 162,
};

// What a strip holds, for its painting and for tests.
struct StripState {
  bool events = false;  // EVNTSCROLL
  long length = 0, first = 0, end = 0, selStart = 0, selEnd = 0;
  COLORREF colours[5] = {0x00FF00, 0xCC00CC, 0x0000FF, 0x00FFFF, 0xFF0000};
  std::vector<signed char> peaks;  // one a column, two interleaved for stereo
  int peakCount = 0;
  bool stereo = false;
  std::vector<long> marks;
  std::vector<std::pair<long, long>> bars;  // start, length
  // Dragging: 0 none, 1 box, 2 left edge, 3 right edge.
  int drag = 0;
  int dragOffset = 0;
};
// The state of a strip window (null for other windows).
const StripState* StripOf(HWND strip);
// What a button shows: state (1 up, 2 down), face (62/63), enabled, highlight.
struct ButtonState {
  int state = 1;
  bool paused = false;
  int face = 63;
  bool enabled = true;
  bool highlight = false;
  bool pressed = false;
};
const ButtonState* ButtonOf(HWND button);
// The strip's pixel column of a unit, and the unit of a column, for a strip
// of that width (1 pixel border each side).
int StripColumn(const StripState& s, long unit, int width);
long StripUnit(const StripState& s, int column, int width);

// --- drawing pieces ----------------------------------------------------------
int grp_Initialize();
int grp_Terminate();
HBRUSH grp_Brush(UINT id);  // 800..824, else null
HPEN grp_Pen(UINT id);      // 832..846, else null
HFONT grp_Font(UINT id);    // 1024 (labels) or 1026 (small labels), else null
COLORREF grp_BrushColour(UINT id);
COLORREF grp_PenColour(UINT id);
// One digit (0-9; 10 a blank, 11 a minus, 12 a colon) of set 770..777 with its
// top left at x, y; returns its advance width. Sets differ in size and colour.
int grp_DrawDigit(HDC dc, int x, int y, UINT set, int digit);
// A text of digits, blanks, minus signs and colons; the width drawn.
int grp_DrawDigits(HDC dc, int x, int y, UINT set, const char* text);
SIZE grp_DigitSize(UINT set);
// A lamp 288..346 centred in rect: the id picks its colour (by (id - 288) / 2
// among 30 colours) and whether it is lit (even ids lit).
void grp_DrawLamp(HDC dc, const RECT& rect, UINT id);
// A tiled background 531..533 over rect.
void grp_DrawTile(HDC dc, const RECT& rect, UINT id);
// A rounded two-pixel frame inside rect.
void PaintSmoothFrame(HDC dc, const RECT& rect);
// A box with a shadow: raised or sunken, the face filled with the brush id.
void MakeShadowBox(HDC dc, const RECT& rect, bool raised, UINT brushId);
// The palette's realisation: whether it changed anything (never here: the
// display is true colour).
int DoRealizePalette(HWND window, int force);
HPALETTE grp_Palette();
