// The three control classes: PRTTBUTTON, SGNLSCROLL and EVNTSCROLL. Each
// keeps its state in a heap object whose address is the window's user data.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sonmira/controls.h"

namespace {

// Paints and runs three child window classes: a picture button, and two kinds of overview strip
// that share one window procedure. The parent changes their state with WM_COMMAND codes, which
// store a value and invalidate the window, and WM_PAINT redraws from that state. Input travels the
// other way: a button click becomes a WM_COMMAND with the control id, and strip input becomes
// WM_USER + 1 with a code and a position. A strip does not move its own box after a drag; it waits
// for the parent to send a new first and end. ctl_Initialize has to run before such windows are
// created.
const char kButton[] = "PRTTBUTTON";
const char kSignal[] = "SGNLSCROLL";
const char kEvents[] = "EVNTSCROLL";
bool g_registered = false;

// ---------------------------------------------------------------------------
// Button.

ButtonState* Button(HWND hwnd) { return (ButtonState*)GetWindowLongPtr(hwnd, GWLP_USERDATA); }

// --- button pictures ---------------------------------------------------------
// Each face code has a picture drawn in code on a 22 x 16 grid: a glyph
// gives the colour of a grid point (0 none).
enum { kNone, kInk, kRed, kWhite, kGrey, kDark, kBlue, kAmber };
using FaceGlyph = int (*)(int x, int y);
constexpr int kGlyphWidth = 22, kGlyphHeight = 16;

// Both edges belong to the box, unlike a RECT: In(x, y, 5, 1, 6, 11) covers two columns and eleven
// rows.
bool In(int x, int y, int l, int t, int r, int b) { return x >= l && x <= r && y >= t && y <= b; }
bool Frame(int x, int y, int l, int t, int r, int b) {
  return In(x, y, l, t, r, b) && !In(x, y, l + 1, t + 1, r - 1, b - 1);
}
// Left squared so that glyphs can compare whole numbers: 16 to 30 is a ring from radius 4 to about
// 5.5.
int Distance2(int x, int y, int cx, int cy) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); }
// Within w of the segment (x0, y0)-(x1, y1).
bool Segment(int x, int y, double x0, double y0, double x1, double y1, double w = 0.75) {
  // t is where the point falls along the segment, 0 at the first end and 1 at the second. A
  // segment of no length takes t = 0, which avoids a division by zero.
  const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / length2 : 0;
  // Points beyond an end are measured to that end, so the stroke does not run on along its line.
  t = std::clamp(t, 0.0, 1.0);
  const double ex = x0 + t * dx - x, ey = y0 + t * dy - y;
  return ex * ex + ey * ey <= w * w;
}
// A triangle from left to right around row cy, half its height at the base.
bool Triangle(int x, int y, int left, int right, int cy, int half, bool pointsRight) {
  // along is 0 at the tip and right - left at the base, and the slope test is multiplied out to
  // stay in whole numbers. For PlayFace (7 to 16, half 6) column 7 gives |y - 8| * 9 <= 54, so six
  // rows either side, and column 16 leaves the centre row alone.
  if (x < left || x > right) return false;
  const int along = pointsRight ? right - x : x - left;
  return std::abs(y - cy) * (right - left) <= along * half;
}
bool Magnifier(int x, int y) {
  const int d = Distance2(x, y, 9, 7);
  return (d >= 16 && d <= 30) || Segment(x, y, 12.5, 10.5, 18, 15, 1.2);
}

int NewFace(int x, int y) {
  // Tested before the outline, which would otherwise draw the square corner. Row 1 is blank from
  // column 13, row 2 from 14 and row 3 from 15.
  if (x >= 12 && y <= 4 && x - 12 > y - 1) return kNone;  // the folded corner
  if (Frame(x, y, 6, 1, 15, 14) || (x == 12 && y <= 4) || (y == 4 && x >= 12)) return kInk;
  return In(x, y, 7, 2, 14, 13) ? kWhite : kNone;
}
int OpenFace(int x, int y) {
  if (In(x, y, 3, 3, 8, 4) || Frame(x, y, 3, 5, 18, 13)) return kInk;
  return In(x, y, 4, 6, 17, 12) ? kAmber : kNone;
}
// The first test that matches wins, so the outline, the light label and the dark shutter lie on
// top of the blue body. The box is a parameter because SaveAsFace needs a narrower disk to leave
// room for its three dots.
int Disk(int x, int y, int l, int t, int r, int b) {
  if (Frame(x, y, l, t, r, b)) return kInk;
  if (In(x, y, l + 3, t + 1, r - 3, t + 4)) return kWhite;
  if (In(x, y, l + 3, b - 3, r - 3, b - 1)) return kDark;
  return In(x, y, l, t, r, b) ? kBlue : kNone;
}
int SaveFace(int x, int y) { return Disk(x, y, 4, 1, 17, 14); }
int SaveAsFace(int x, int y) {
  if (In(x, y, 15, 11, 15, 12) || In(x, y, 18, 11, 18, 12) || In(x, y, 21, 11, 21, 12)) return kInk;
  return Disk(x, y, 2, 1, 13, 12);
}
int UndoFace(int x, int y) {
  const int d = Distance2(x, y, 12, 10);
  if (d >= 16 && d <= 30 && y <= 10) return kInk;
  // The arrow head points down: three points either side of column 7 on row 10, narrowing to a
  // single one on row 13.
  return y >= 10 && y <= 13 && std::abs(x - 7) <= 13 - y ? kInk : kNone;
}
int CropFace(int x, int y) {
  return In(x, y, 5, 1, 6, 11) || In(x, y, 5, 10, 17, 11) || In(x, y, 3, 4, 14, 5) || In(x, y, 15, 4, 16, 14) ? kInk
                                                                                                              : kNone;
}
int CutFace(int x, int y) {
  const int a = Distance2(x, y, 7, 12), b = Distance2(x, y, 15, 12);
  if ((a >= 3 && a <= 7) || (b >= 3 && b <= 7)) return kInk;
  return Segment(x, y, 8, 10, 15, 1) || Segment(x, y, 14, 10, 7, 1) ? kDark : kNone;
}
int CopyFace(int x, int y) {
  // The front sheet is tested first and so hides the part of the rear sheet that it overlaps.
  if (Frame(x, y, 8, 5, 17, 14)) return kInk;
  if (In(x, y, 9, 6, 16, 13)) return kWhite;
  if (Frame(x, y, 3, 1, 12, 10)) return kInk;
  return In(x, y, 4, 2, 11, 9) ? kWhite : kNone;
}
int PasteFace(int x, int y) {
  if (In(x, y, 8, 1, 13, 3)) return kDark;
  if (Frame(x, y, 7, 6, 14, 13)) return kInk;
  if (In(x, y, 8, 7, 13, 12)) return kWhite;
  if (Frame(x, y, 4, 2, 17, 15)) return kInk;
  return In(x, y, 5, 3, 16, 14) ? kAmber : kNone;
}
int TrackBar(int x, int y) {
  if (Frame(x, y, 1, 6, 11, 10)) return kInk;
  return In(x, y, 2, 7, 10, 9) ? kBlue : kNone;
}
int InsertTrackFace(int x, int y) {
  if (In(x, y, 16, 4, 17, 12) || In(x, y, 13, 7, 20, 9)) return kInk;
  return TrackBar(x, y);
}
int RemoveTrackFace(int x, int y) { return In(x, y, 13, 7, 20, 9) ? kInk : TrackBar(x, y); }
int ComposeFace(int x, int y) {
  return In(x, y, 5, 1, 16, 2) || In(x, y, 5, 13, 16, 14) || Segment(x, y, 6, 2, 11, 7.5, 1) ||
                 Segment(x, y, 11, 7.5, 6, 13, 1)
             ? kInk
             : kNone;
}
int ChoppedFace(int x, int y) {
  static const int heights[11] = {2, 4, 6, 5, 7, 3, 6, 4, 5, 2, 3};
  // Bars stand on the odd columns, so x / 2 runs from 0 at column 1 to 10 at column 21. The range
  // test has to come before the lookup.
  if (x < 1 || x > 21 || x % 2 == 0) return kNone;
  const int h = heights[x / 2];
  return y >= 8 - h && y <= 8 + h ? kInk : kNone;
}
int LineFace(int x, int y) {
  static const int points[6][2] = {{1, 8}, {4, 2}, {8, 14}, {12, 4}, {16, 12}, {20, 8}};
  for (int i = 0; i + 1 < 6; ++i)
    if (Segment(x, y, points[i][0], points[i][1], points[i + 1][0], points[i + 1][1], 0.7)) return kInk;
  return kNone;
}
int EnvelopeFace(int x, int y) {
  if (x < 1 || x > 20) return kNone;
  // Half a sine wave across the picture, about 6.5 rows high in the middle. At columns 1 and 20 it
  // is less than one row high, so only the centre line remains there.
  const double h = 6.5 * std::sin(3.14159265 * (x - 0.5) / 20.5);
  if (std::abs(y - 8) > h) return kNone;
  return y == 8 ? kInk : kBlue;
}
int OffFace(int x, int y) { return In(x, y, 1, 8, 20, 8) ? kInk : kNone; }
int SnapBar(int x, int y, int l, int r) {
  if (Frame(x, y, l, 5, r, 10)) return kInk;
  return In(x, y, l, 5, r, 10) ? kBlue : kNone;
}
// The red line has no test on y and therefore crosses the full height of the grid, over the edge
// of the bar.
int SnapBeginningFace(int x, int y) { return x == 6 ? kRed : SnapBar(x, y, 6, 19); }
int SnapEndFace(int x, int y) { return x == 15 ? kRed : SnapBar(x, y, 2, 15); }
int SnapMarkersFace(int x, int y) {
  if (x == 11) return kRed;
  if ((x == 6 || x == 15) && In(x, y, x, 4, x, 11)) return kWhite;
  return SnapBar(x, y, 2, 19);
}
int SnapOffFace(int x, int y) {
  // Every third row stays blank, which makes the line dashed. Rows 5 to 10 are left to the bar.
  if (x == 11 && y % 3 != 2 && (y < 5 || y > 10)) return kGrey;
  return SnapBar(x, y, 3, 18);
}
int SpeedFace(int x, int y) {
  const int d = Distance2(x, y, 11, 12);
  if ((d >= 36 && d <= 56 && y <= 12) || Segment(x, y, 11, 12, 14, 6)) return kInk;
  return In(x, y, 3, 13, 19, 13) ? kInk : kNone;
}
int MarkerFace(int x, int y) {
  if (In(x, y, 7, 1, 7, 14) || In(x, y, 4, 14, 10, 14)) return kInk;
  return Triangle(x, y, 8, 15, 4, 3, true) ? kRed : kNone;
}
int ZoomInFace(int x, int y) { return Magnifier(x, y) || In(x, y, 9, 5, 9, 9) || In(x, y, 7, 7, 11, 7) ? kInk : kNone; }
int ZoomOutFace(int x, int y) { return Magnifier(x, y) || In(x, y, 7, 7, 11, 7) ? kInk : kNone; }
int RecordFace(int x, int y) { return Distance2(x, y, 11, 8) <= 25 ? kRed : kNone; }
int PlayFace(int x, int y) { return Triangle(x, y, 7, 16, 8, 6, true) ? kInk : kNone; }
int LoopFace(int x, int y) {
  if (Frame(x, y, 3, 4, 18, 12) && !In(x, y, 9, 4, 10, 4)) return kInk;
  return Triangle(x, y, 9, 12, 4, 3, true) ? kInk : kNone;
}
int PauseFace(int x, int y) { return In(x, y, 7, 2, 9, 13) || In(x, y, 12, 2, 14, 13) ? kInk : kNone; }
int StopFace(int x, int y) { return In(x, y, 6, 3, 15, 12) ? kInk : kNone; }

struct FacePicture {
  char letter;
  FaceGlyph glyph;
};
const FacePicture kFaces[] = {
    {'A', NewFace},           {'B', OpenFace},    {'C', SaveFace},        {'D', SaveAsFace},      {'E', UndoFace},
    {'F', CropFace},          {'G', CutFace},     {'H', CopyFace},        {'I', PasteFace},       {'J', ZoomInFace},
    {'K', ZoomOutFace},       {'L', MarkerFace},  {'M', InsertTrackFace}, {'N', RemoveTrackFace}, {'O', ComposeFace},
    {'P', SpeedFace},         {'Q', ChoppedFace}, {'R', LineFace},        {'S', EnvelopeFace},    {'T', OffFace},
    {'U', SnapBeginningFace}, {'V', SnapEndFace}, {'W', SnapMarkersFace}, {'X', SnapOffFace},
};
// The transport's faces ("+" codes) share letters with others.
const FacePicture kTransportFaces[] = {
    {'B', RecordFace}, {'C', PlayFace}, {'D', LoopFace}, {'E', PauseFace}, {'F', StopFace},
};

// The code is the button's window text and its second character picks the picture. "+B" gives
// RecordFace, while B after another first character gives OpenFace. Null, meaning a short code or
// an unknown letter, makes PaintButton draw text instead.
FaceGlyph GlyphOf(const char* code) {
  if (!code || !code[0] || !code[1]) return nullptr;
  if (code[0] == '+')
    for (const FacePicture& f : kTransportFaces)
      if (f.letter == code[1]) return f.glyph;
  // A "+" code whose letter is not in the transport table ends up here too, so "+G" shows CutFace.
  for (const FacePicture& f : kFaces)
    if (f.letter == code[1]) return f.glyph;
  return nullptr;
}

// Turns a glyph colour into a number for grp_Brush. Ink takes the default; kNone does not get this
// far because PaintButton skips it.
UINT BrushOfColour(int colour) {
  switch (colour) {
    case kRed: return 808;
    case kWhite: return 801;
    case kGrey: return 803;
    case kDark: return 804;
    case kBlue: return 823;
    case kAmber: return 810;
    default: return 800;
  }
}

// Needs the state to exist, which ButtonProc checks before calling. The code text is read again at
// each paint, so a changed window text shows at the next one.
void PaintButton(HWND hwnd, HDC dc) {
  const ButtonState* b = Button(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  // A button looks pushed in while the mouse holds it and also for as long as its state is 2.
  const bool down = b->state == 2 || b->pressed;
  // Highlight takes precedence over the face number; without it 62 selects brush 802 and 63
  // selects 820.
  const UINT face = b->highlight ? 810 : b->face == 62 ? 802 : 820;
  MakeShadowBox(dc, rc, !down, face);
  char text[8] = {};
  GetWindowText(hwnd, text, sizeof text);
  if (const FaceGlyph glyph = GlyphOf(text)) {
    // Centres the grid and moves it one pixel right and down when pushed. In a client area 30
    // wide, ox is 4, or 5 when down.
    const int ox = (rc.right - kGlyphWidth) / 2 + (down ? 1 : 0), oy = (rc.bottom - kGlyphHeight) / 2 + (down ? 1 : 0);
    for (int y = 0; y < kGlyphHeight; ++y)
      for (int x = 0; x < kGlyphWidth; ++x) {
        int colour = glyph(x, y);
        if (colour == kNone) continue;
        // Disabled: the picture in grey, its white parts gone; paused: red ink.
        if (!b->enabled && colour == kWhite) continue;
        if (!b->enabled) colour = kGrey;
        // Ink of a disabled button has already become grey here, so disabled wins over paused.
        if (b->paused && colour == kInk) colour = kRed;
        // FillRect leaves out the right and bottom edges, so this rectangle is exactly one pixel.
        RECT dot{ox + x, oy + y, ox + x + 1, oy + y + 1};
        FillRect(dc, &dot, grp_Brush(BrushOfColour(colour)));
      }
  } else {
    // A code without a picture shows its letter.
    const char letter[2] = {text[0] ? text[1] : (char)0, 0};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, !b->enabled ? RGB(128, 128, 128) : b->paused ? RGB(192, 0, 0) : RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, grp_Font(1024));
    RECT inner = rc;
    if (down) OffsetRect(&inner, 1, 1);
    DrawText(dc, letter, -1, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old);
  }
  // The lamp follows the state and not the mouse: a button that is merely held down shows none.
  if (b->state == 2) {
    RECT lamp{rc.right - 9, rc.top + 3, rc.right - 3, rc.top + 9};
    grp_DrawLamp(dc, lamp, b->paused ? 304 : 298);
  }
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ButtonState* b = Button(hwnd);
  switch (message) {
    // Leaves by break because DefWindowProc has to answer WM_NCCREATE with TRUE, or the window is
    // not created.
    case WM_NCCREATE: SetWindowLongPtr(hwnd, GWLP_USERDATA, (LONG_PTR) new ButtonState); break;
    case WM_NCDESTROY:
      delete b;
      // Clearing the pointer makes Button return null for later messages, which the null tests
      // below then catch.
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      break;
    case WM_COMMAND:
      if (!b) return 0;
      switch ((UINT)wParam) {
        case BTN_STATE:
          // The low word carries the state and the high word the pause: MAKELONG(2, 0x99) gives
          // state 2 with red ink. Low words other than 2 count as 1.
          b->state = LOWORD(lParam) == 2 ? 2 : 1;
          b->paused = HIWORD(lParam) == 0x99;
          break;
        case BTN_FACE: b->face = lParam == 62 ? 62 : 63; break;
        case BTN_ENABLE: b->enabled = lParam != 0; break;
        case BTN_HILITE_ON: b->highlight = true; break;
        case BTN_HILITE_OFF: b->highlight = false; break;
        default: return 0;
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
      if (b && b->enabled) {
        b->pressed = true;
        // With the capture the button-up arrives even when the pointer has left the window;
        // without it pressed could stay set.
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case WM_LBUTTONUP:
      if (b && b->pressed) {
        b->pressed = false;
        ReleaseCapture();
        InvalidateRect(hwnd, nullptr, TRUE);
        RECT rc;
        GetClientRect(hwnd, &rc);
        // The signed macros matter: under capture the pointer can be left of or above the window,
        // and LOWORD would turn -5 into 65531.
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Releasing outside the button cancels the click. SendMessage runs the parent's handler at
        // once, and b is not used after it, so the handler may destroy the button.
        if (PtInRect(&rc, pt)) SendMessage(GetParent(hwnd), WM_COMMAND, (WPARAM)GetDlgCtrlID(hwnd), (LPARAM)hwnd);
      }
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      // BeginPaint and EndPaint run even without a state, since the update region would otherwise
      // stay invalid and WM_PAINT would keep coming.
      if (b) PaintButton(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default: break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Strips.

StripState* Strip(HWND hwnd) { return (StripState*)GetWindowLongPtr(hwnd, GWLP_USERDATA); }

// Synchronous: the parent may send commands that change this same strip before the call returns.
void Notify(HWND hwnd, UINT code, long position) { SendMessage(GetParent(hwnd), WM_USER + 1, code, (LPARAM)position); }

// Paints from back to front: tile, peaks or bars, selection, marks, and the visible box on top.
// Colours 0 to 4 are for data, selection, box outline, marks and box edges.
void PaintStrip(HWND hwnd, HDC dc) {
  const StripState& s = *Strip(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  const int width = rc.right;
  grp_DrawTile(dc, rc, 533);
  HBRUSH brush;
  // Overview: peaks as columns around the middle, stereo as two halves.
  if (!s.events && s.peakCount > 0) {
    HPEN pen = CreatePen(PS_SOLID, 1, s.colours[0]);
    HGDIOBJ old = SelectObject(dc, pen);
    const int lanes = s.stereo ? 2 : 1;
    // One pixel is kept free at top and bottom. A stereo strip 42 high has lanes of 20, with their
    // middles at rows 11 and 31.
    const int laneHeight = (rc.bottom - 2) / lanes;
    for (int x = 1; x < width - 1; ++x) {
      // Spreads the peak columns over the inner width: with 100 columns in a strip 202 wide, x = 1
      // reads column 0 and x = 200 reads column 99. Stereo peaks are interleaved, hence column *
      // lanes + lane below.
      const long column = (long)(x - 1) * s.peakCount / std::max(1, width - 2);
      for (int lane = 0; lane < lanes; ++lane) {
        const size_t i = (size_t)(column * lanes + lane);
        if (i >= s.peaks.size()) continue;
        // The scaling below fits peaks to a lane: at height 42 in stereo a peak of 21 becomes 21 *
        // 20 / 42 = 10, half a lane.
        const int mid = 1 + lane * laneHeight + laneHeight / 2;
        // Peaks come in pixels of half the strip's height.
        const int amp = std::min(laneHeight / 2, std::abs((int)s.peaks[i]) * laneHeight / std::max(1, (int)rc.bottom));
        MoveToEx(dc, x, mid - amp, nullptr);
        // LineTo leaves out its end point; the extra 1 makes the column symmetrical and lets a
        // silent one show as a dot.
        LineTo(dc, x, mid + amp + 1);
      }
    }
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  // Event bars of a composition.
  for (const auto& [start, length] : s.bars) {
    RECT bar{StripColumn(s, start, width), rc.bottom / 3, StripColumn(s, start + length, width) + 1, 2 * rc.bottom / 3};
    brush = CreateSolidBrush(s.colours[0]);
    FillRect(dc, &bar, brush);
    DeleteObject(brush);
  }
  // Selection.
  if (s.selStart || s.selEnd) {
    // Start and end both 0 mean no selection. The extra pixel on the right keeps a very short one
    // visible.
    RECT sel{StripColumn(s, s.selStart, width), 1, StripColumn(s, s.selEnd, width) + 1, 4};
    brush = CreateSolidBrush(s.colours[1]);
    FillRect(dc, &sel, brush);
    DeleteObject(brush);
  }
  // Marks.
  brush = CreateSolidBrush(s.colours[3]);
  for (long m : s.marks) {
    const int x = StripColumn(s, m, width);
    RECT mark{x, rc.bottom - 5, x + 1, rc.bottom - 1};
    FillRect(dc, &mark, brush);
  }
  DeleteObject(brush);
  // The visible box.
  if (s.length > 0) {
    RECT box{StripColumn(s, s.first, width), 0, StripColumn(s, s.end, width) + 1, rc.bottom};
    brush = CreateSolidBrush(s.colours[2]);
    FrameRect(dc, &box, brush);
    DeleteObject(brush);
    // The two-pixel edges mark where OnStripMouse lets the user grab the box to resize it.
    RECT edge{box.left, 0, box.left + 2, rc.bottom};
    brush = CreateSolidBrush(s.colours[4]);
    FillRect(dc, &edge, brush);
    edge = RECT{box.right - 2, 0, box.right, rc.bottom};
    FillRect(dc, &edge, brush);
    DeleteObject(brush);
  }
}

void OnStripMouse(HWND hwnd, UINT message, LPARAM lParam) {
  StripState& s = *Strip(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  const int x = GET_X_LPARAM(lParam);
  // Worked out with the same function that painting uses, so the hit test matches the box on
  // screen.
  const int left = StripColumn(s, s.first, rc.right), right = StripColumn(s, s.end, rc.right);
  switch (message) {
    case WM_LBUTTONDOWN:
      if (s.length <= 0) return;
      // Edges are tested before the inside, or a narrow box could not be resized. With edges at 50
      // and 53, a press at 51 takes the left one, as it is tested first.
      if (std::abs(x - left) <= 2) {
        s.drag = 2;
      } else if (std::abs(x - right) <= 2) {
        s.drag = 3;
      } else if (x > left && x < right) {
        s.drag = 1;
        // Remembers where the box was gripped so that its left edge does not jump to the pointer:
        // gripped at 50 with left at 40, a release at 70 reports column 60.
        s.dragOffset = x - left;
      } else {
        // A click beside the box pages towards it.
        Notify(hwnd, x < left ? SCROLL_PAGE_BACK : SCROLL_PAGE_ON, x < left ? s.first : s.end);
        // No drag has begun and no capture is held, so the button-up that follows is ignored.
        return;
      }
      SetCapture(hwnd);
      return;
    case WM_MOUSEMOVE:
      // Only the event strip reports while its box is moving; the signal strip, and both kinds for
      // edge drags, report at the release.
      if (s.drag == 1 && s.events) Notify(hwnd, SCROLL_BOX_MOVING, StripUnit(s, x - s.dragOffset, rc.right));
      return;
    case WM_LBUTTONUP: {
      if (!s.drag) return;
      ReleaseCapture();
      // The drag is finished before the parent is told, because its handler may send commands back
      // to this strip.
      const int drag = s.drag;
      s.drag = 0;
      if (drag == 1) Notify(hwnd, SCROLL_BOX_MOVED, StripUnit(s, x - s.dragOffset, rc.right));
      if (drag == 2) Notify(hwnd, s.events ? SCROLL_EVENT_LEFT : SCROLL_LEFT_EDGE, StripUnit(s, x, rc.right));
      if (drag == 3) Notify(hwnd, s.events ? SCROLL_EVENT_RIGHT : SCROLL_RIGHT_EDGE, StripUnit(s, x, rc.right));
      return;
    }
    default: return;
  }
}

// Only the low word is the code, since STRIP_DATA carries its column count in the high word.
// Commands that change something break to the repaint at the end; queries and unknown codes return
// directly.
LRESULT StripCommand(HWND hwnd, StripState& s, WPARAM wParam, LPARAM lParam) {
  const UINT code = LOWORD(wParam);
  switch (code) {
    case STRIP_RESET: {
      // The kind was fixed by the window class at creation and must survive; colours, marks, bars
      // and any drag go back to their defaults.
      const bool events = s.events;
      s = StripState();
      s.events = events;
      break;
    }
    case 510: s.colours[0] = (COLORREF)lParam; break;
    case 511: s.colours[1] = (COLORREF)lParam; break;
    case 520: s.colours[2] = (COLORREF)lParam; break;
    case 530: s.colours[3] = (COLORREF)lParam; break;
    case 531: s.colours[4] = (COLORREF)lParam; break;
    case STRIP_LENGTH: s.length = std::max(0L, (long)lParam); break;
    case STRIP_DATA:
      if (s.events) {
        // The values are copied as start and length, and the caller's array is not freed, unlike
        // the block in the other branch.
        const int32_t* v = (const int32_t*)lParam;
        if (v) s.bars.emplace_back(v[1], v[2]);
      } else {
        // The strip owns the block: it frees it whether it keeps the data or not.
        HGLOBAL block = (HGLOBAL)lParam;
        const int count = (int)HIWORD(wParam);
        s.peaks.clear();
        s.peakCount = 0;
        if (block) {
          const SIZE_T size = GlobalSize(block);
          if (const signed char* p = (const signed char*)GlobalLock(block)) {
            // Stereo is inferred from the block size. For 500 columns, 1000 bytes mean stereo with
            // 1000 values, 500 bytes mean mono, and 300 bytes give mono with 300 columns.
            s.stereo = count > 0 && (SIZE_T)count * 2 <= size && size >= (SIZE_T)count * 2;
            // Limited by the block's real size, so a count that is too large cannot read past its
            // end.
            const SIZE_T take = std::min<SIZE_T>(size, (SIZE_T)count * (s.stereo ? 2 : 1));
            s.peaks.assign(p, p + take);
            s.peakCount = (int)(take / (s.stereo ? 2 : 1));
            GlobalUnlock(block);
          }
          GlobalFree(block);
        }
      }
      break;
    case STRIP_CLEAR_EVENTS: s.bars.clear(); break;
    // Stored as sent; StripColumn limits the values when they are drawn, so first, end and length
    // may arrive in any order.
    case STRIP_FIRST: s.first = (long)lParam; break;
    case STRIP_END: s.end = (long)lParam; break;
    case STRIP_SEL_START: s.selStart = (long)lParam; break;
    case STRIP_SEL_END: s.selEnd = (long)lParam; break;
    case STRIP_ADD_MARK: s.marks.push_back((long)lParam); break;
    case STRIP_REMOVE_MARK:
      // -1 removes the whole list. Otherwise each mark equal to the value goes, as STRIP_ADD_MARK
      // does not filter duplicates.
      if ((long)lParam == -1)
        s.marks.clear();
      else
        s.marks.erase(std::remove(s.marks.begin(), s.marks.end(), (long)lParam), s.marks.end());
      break;
    case STRIP_GET_END: return s.end;
    case STRIP_REPAINT:
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    default: return 0;
  }
  // Windows merges pending invalidations, so a burst of commands normally costs one paint.
  InvalidateRect(hwnd, nullptr, TRUE);
  return 0;
}

LRESULT CALLBACK StripProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  StripState* s = Strip(hwnd);
  switch (message) {
    case WM_NCCREATE: {
      auto* state = new StripState;
      // Both strip classes use this procedure, and the class name is what tells them apart.
      char cls[32] = {};
      GetClassName(hwnd, cls, sizeof cls);
      state->events = std::strcmp(cls, kEvents) == 0;
      SetWindowLongPtr(hwnd, GWLP_USERDATA, (LONG_PTR)state);
      break;
    }
    case WM_NCDESTROY:
      delete s;
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      break;
    case WM_COMMAND: return s ? StripCommand(hwnd, *s, wParam, lParam) : 0;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      if (s) OnStripMouse(hwnd, message, lParam);
      return 0;
    case WM_KEYDOWN:
      if (!s) return 0;
      // Keys report the current first unit; how far a step or a page goes is for the parent to
      // decide.
      if (wParam == VK_LEFT) Notify(hwnd, SCROLL_STEP_BACK, s->first);
      if (wParam == VK_RIGHT) Notify(hwnd, SCROLL_STEP_ON, s->first);
      if (wParam == VK_PRIOR) Notify(hwnd, SCROLL_PAGE_BACK, s->first);
      if (wParam == VK_NEXT) Notify(hwnd, SCROLL_PAGE_ON, s->first);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (s) PaintStrip(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default: break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

// Maps 0 to length onto columns 1 to width - 2. With width 103 and length 1000, unit 500 is column
// 51 and unit 1000 is column 101. The product is made in long long because it can exceed 32 bits.
int StripColumn(const StripState& s, long unit, int width) {
  if (s.length <= 0 || width <= 2) return 1;
  unit = std::clamp(unit, 0L, s.length);
  return 1 + (int)((long long)unit * (width - 3) / s.length);
}

// The inverse of StripColumn, limited to 0 to length so that a drag outside the window gives an
// end value. Both round down, so a round trip can lose a little: unit 505 goes to column 51 at
// width 103 and length 1000, and comes back as 500.
long StripUnit(const StripState& s, int column, int width) {
  if (s.length <= 0 || width <= 3) return 0;
  const long long unit = (long long)(column - 1) * s.length / (width - 3);
  return (long)std::clamp<long long>(unit, 0, s.length);
}

const StripState* StripOf(HWND strip) {
  // The class is checked first because another window's user data would be no StripState. If
  // GetClassName fails, the name stays empty and the result is null.
  char cls[32] = {};
  GetClassName(strip, cls, sizeof cls);
  if (std::strcmp(cls, kSignal) != 0 && std::strcmp(cls, kEvents) != 0) return nullptr;
  return Strip(strip);
}

const ButtonState* ButtonOf(HWND button) {
  char cls[32] = {};
  GetClassName(button, cls, sizeof cls);
  return std::strcmp(cls, kButton) == 0 ? Button(button) : nullptr;
}

int ctl_Initialize() {
  if (g_registered) return 1;
  // The style stays 0, without CS_DBLCLKS, so the second click of a fast pair arrives as an
  // ordinary WM_LBUTTONDOWN.
  WNDCLASS wc{};
  wc.lpfnWndProc = ButtonProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kButton;
  RegisterClass(&wc);
  wc.lpfnWndProc = StripProc;
  wc.lpszClassName = kSignal;
  RegisterClass(&wc);
  wc.lpszClassName = kEvents;
  RegisterClass(&wc);
  g_registered = true;
  return 1;
}

// Windows refuses to unregister a class that still has windows, so these must be destroyed before
// the call.
int ctl_Terminate() {
  if (!g_registered) return 1;
  UnregisterClass(kButton, nullptr);
  UnregisterClass(kSignal, nullptr);
  UnregisterClass(kEvents, nullptr);
  g_registered = false;
  return 1;
}
