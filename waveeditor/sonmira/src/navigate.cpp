// Moving about a wave window and marking part of it: zoom, the mouse in the
// waveform pane and the time ruler, the keys that drive the pointer and the
// drags, and the scroll strip's notices.
#include <algorithm>
#include <cstdlib>

#include "sonmira/bars.h"
#include "sonmira/controls.h"
#include "sonmira/effects.h"
#include "sonmira/navigate.h"
#include "sonmira/sonmira.h"
#include "sonmira/wave.h"

namespace {

// Program-wide: the key drag (0 none, 1 cursor, 2 selection, 3 Shift held
// elsewhere) and the arrow steps since the last key went up.
int g_keyDrag = 0;
int g_keyRepeat = 0;

// Never below 1, even without a wave or with a channel count of 0, because the result is used as a
// divisor.
long Channels(const WaveWindowData* d) { return d->wave ? std::max(1, (int)d->wave->format.channels) : 1; }
long Length(const WaveWindowData* d) { return d->wave ? (long)d->wave->format.dataLength : 0; }
// Positions count the samples of all channels in one run, so a pane column covers scale frames
// times the channels: stereo at scale 10 gives 20 positions. The result is at least 1.
long Per(const WaveWindowData* d) { return Channels(d) * std::max(1, d->scale); }
// A negative end means no selection and two equal ends an empty one. The order of the ends is not
// tested, since during a drag the moving end may lie before the anchor.
bool HasSelection(const WaveWindowData* d) { return d->selStart >= 0 && d->selEnd >= 0 && d->selStart != d->selEnd; }

// The position of a pane column, limited to 0 .. length.
long PositionOf(const WaveWindowData* d, int x) { return std::clamp(d->viewStart + (long)x * Per(d), 0L, Length(d)); }

void Repaint(HWND pane) {
  if (!pane) return;
  InvalidateRect(pane, nullptr, FALSE);
  // Paints at once instead of when the message queue runs dry, so that a drag is seen to follow
  // the pointer.
  UpdateWindow(pane);
}

void PointerToColumn(HWND pane, int x, int y) {
  POINT p{x, y};
  ClientToScreen(pane, &p);
  SetCursorPos(p.x, p.y);
}

// Captures the mouse and confines and hides the pointer while a drag runs.
void StartDrag(HWND pane, WaveWindowData* d, int x, int y, const RECT* confine) {
  d->lastX = x;
  d->lastY = y;
  SetCapture(pane);
  RECT r;
  GetWindowRect(pane, &r);
  // Without a rectangle from the caller the pointer is held inside the pane itself.
  if (confine) r = *confine;
  d->dragRect = r;
  ClipCursor(&r);
  // ShowCursor keeps a count, not a flag, so each hide here needs the one show in EndDrag. The
  // button-down handlers refuse a second drag and so keep the two paired.
  ShowCursor(FALSE);
}

void EndDrag() {
  ReleaseCapture();
  ClipCursor(nullptr);
  ShowCursor(TRUE);
}

void SendStrip(HWND strip, UINT code, LPARAM value) {
  if (strip) SendMessage(strip, WM_COMMAND, code, value);
}

// The strip works in columns counted from the start of the data, not of the view. Both ends are
// rounded up: with 20 positions a column, position 41 becomes (41 + 19) / 20 = 3.
void SelectionToStrip(WaveWindowData* d) {
  const long per = Per(d);
  SendStrip(d->strip, STRIP_SEL_START, (d->selStart + per - 1) / per);
  SendStrip(d->strip, STRIP_SEL_END, (d->selEnd + per - 1) / per);
  SendStrip(d->strip, STRIP_REPAINT, 0);
}

// The left button starts a new selection at x. The right one works on an existing selection: near
// an end it drags that end, between the ends it moves the whole. Mode 1 moves selEnd against the
// anchor selStart, mode 2 moves both.
void SignalButtonDown(HWND pane, WaveWindowData* d, bool right, int x, int y) {
  // A press during a running drag is ignored, or the pointer would be hidden twice and shown once.
  if (d->dragMode != 0 || Length(d) <= 0) return;
  if (!right) {
    d->selStart = d->selEnd = (int32_t)PositionOf(d, x);
    d->dragMode = 1;
    Repaint(pane);
    StartDrag(pane, d, x, y, nullptr);
    return;
  }
  if (!HasSelection(d)) return;
  const int s = ScreenColumn(d, d->selStart), e = ScreenColumn(d, d->selEnd);
  // The start is tested before the end, so where both lie within 11 pixels of the pointer the
  // start is taken.
  if (std::abs(x - s) <= 11) {
    // An end scrolled out of the pane cannot be taken, as the pointer would have to jump outside
    // the pane.
    if (s < 0 || s > d->signalWidth) return;
    std::swap(d->selStart, d->selEnd);  // the old end is the anchor now
    d->dragMode = 1;
    // StartDrag stores x as the last place, so it has to be the column the pointer is put on, not
    // the one that was clicked.
    x = s;
    PointerToColumn(pane, x, y);
  } else if (std::abs(x - e) <= 11) {
    if (e < 0 || e > d->signalWidth) return;
    d->dragMode = 1;
    x = e;
    PointerToColumn(pane, x, y);
  } else if (s < x && x < e) {
    d->dragMode = 2;
  } else {
    return;
  }
  StartDrag(pane, d, x, y, nullptr);
}

void SignalMove(HWND pane, WaveWindowData* d, int x, int y) {
  if (Length(d) <= 0) return;
  const long length = Length(d), per = Per(d);
  switch (d->dragMode) {
    case 0:
      d->lastX = x;
      d->lastY = y;
      ShowWavePosition(nullptr, d, x);
      return;
    case 1: {
      // Not limited yet, unlike PositionOf: the test below needs to see that the pointer is past
      // the data, so that the column shown can be pulled back with the position.
      long pos = d->viewStart + (long)x * per;
      if (pos > length) {
        x = ScreenColumn(d, length);
        pos = length;
      }
      d->selEnd = (int32_t)std::max(0L, pos);
      Repaint(pane);
      ShowWaveSelection(nullptr, d);
      ShowWavePosition(nullptr, d, x);
      return;
    }
    case 2: {
      if (!HasSelection(d)) return;
      long dx = x - d->lastX;
      const long low = std::min(d->selStart, d->selEnd), high = std::max(d->selStart, d->selEnd);
      // The selection stops at both ends of the data; the pointer is held back.
      if (dx > 0 && high + dx * per > length) dx = (length - high) / per;
      // Cutting the step, not the ends, keeps the selection's length. With 20 positions a column
      // and low at 50, a move of -5 columns would reach -50, so dx becomes -(50 / 20) = -2 and low
      // ends at 10.
      if (dx < 0 && low + dx * per < 0) dx = -(low / per);
      if (dx != x - d->lastX) PointerToColumn(pane, d->lastX + (int)dx, y);
      d->selStart = (int32_t)std::clamp(d->selStart + dx * per, 0L, length);
      d->selEnd = (int32_t)std::clamp(d->selEnd + dx * per, 0L, length);
      if (d->selStart == d->selEnd) d->selStart = d->selEnd = -1;
      // Advances by the step really taken, which is also where the pointer was put back to. The
      // mouse move caused by that then gives dx 0.
      d->lastX += (int)dx;
      d->lastY = y;
      Repaint(pane);
      ShowWaveSelection(nullptr, d);
      return;
    }
    default: return;
  }
}

void SignalButtonUp(HWND pane, WaveWindowData* d) {
  // Mode 4 belongs to the ruler and is ended by RulerButtonUp.
  if (d->dragMode != 1 && d->dragMode != 2) return;
  d->dragMode = 0;
  EndDrag();
  const long per = Per(d), length = Length(d);
  // Ends in the same column count as a plain click and drop the selection: with 20 positions a
  // column, 41 and 55 both fall in column 2.
  if (d->selStart < 0 || d->selEnd < 0 || d->selStart / per == d->selEnd / per) {
    ClearSelection(GetParent(pane), d);
    SendStrip(d->strip, STRIP_REPAINT, 0);
    return;
  }
  // Once the drag is over the lower end is in selStart; the reversed order lasts only while the
  // button is down.
  if (d->selStart > d->selEnd) std::swap(d->selStart, d->selEnd);
  d->selStart = (int32_t)std::clamp<long>(d->selStart, 0, length);
  d->selEnd = (int32_t)std::clamp<long>(d->selEnd, 0, length);
  Repaint(pane);
  ShowWaveSelection(nullptr, d);
  SelectionToStrip(d);
}

void RulerButtonDown(HWND pane, WaveWindowData* d, int x, int y) {
  if (d->dragMode != 0 || !d->wave) return;
  d->dragMode = 4;
  // PaintSignal draws the cursor line only in mode 4, so the mode is set first and this repaint
  // makes the line appear.
  Repaint(d->signal);
  RECT r;
  GetWindowRect(pane, &r);
  // Opens the confinement to the sides and keeps the pane's height. RulerMove uses the distance
  // moved, so the pointer may run on beyond the pane.
  r.left = -32000;
  r.right = 32000;
  StartDrag(pane, d, x, y, &r);
}

void RulerMove(WaveWindowData* d, int x) {
  if (d->dragMode != 4) return;
  // The cursor stops at the pane's right edge or at the end of the data, whichever comes first.
  const int last = std::min(d->signalWidth, ScreenColumn(d, Length(d)));
  const int column = std::clamp(d->cursor + (x - d->lastX), 0, std::max(0, last));
  // Updated even when the column was held at a limit, so turning back moves the cursor at once
  // instead of first using up the overshoot.
  d->lastX = x;
  if (column == d->cursor) return;
  // Stores the new column in d->cursor, which the repaints after it read.
  MoveCursorMark(d, nullptr, column);
  Repaint(d->signal);
  if (d->gauge) Repaint(d->gauge);
  ShowWavePosition(nullptr, d, column);
}

void RulerButtonUp(WaveWindowData* d) {
  if (d->dragMode != 4) return;
  d->dragMode = 0;
  Repaint(d->signal);
  EndDrag();
}

bool Inside(HWND pane, POINT p) {
  if (!pane || !IsWindowVisible(pane)) return false;
  RECT r;
  GetWindowRect(pane, &r);
  return r.right > r.left && r.bottom > r.top && PtInRect(&r, p);
}

LPARAM ClientPoint(HWND pane, POINT p) {
  ScreenToClient(pane, &p);
  // The coordinates are cut to 16 bits each; GET_X_LPARAM and GET_Y_LPARAM restore the sign, so a
  // point left of or above the pane survives the trip.
  return MAKELPARAM((WORD)(short)p.x, (WORD)(short)p.y);
}

// A Shift-up ends a key drag as the matching button-up would.
void EndKeyDrag(HWND hwnd) {
  const int drag = g_keyDrag;
  // The state is cleared before anything can return, so a later Shift press can start a new drag
  // even if the window has no data now.
  g_keyDrag = 0;
  WaveLock data(hwnd, false);
  if (!data) return;
  if (drag == 1) SendMessage(data->paste, WM_LBUTTONUP, 0, 0);
  if (drag == 2) SendMessage(data->signal, WM_LBUTTONUP, 0, 0);
}

}  // namespace

int& KeyDragState() { return g_keyDrag; }
int& KeyRepeatCount() { return g_keyRepeat; }

// n is the number of steps already made while the key is held. The pointer speeds up: steps 0 to 7
// move 1 pixel, 8 to 10 move 2, 11 to 13 move 5, 14 to 16 move 12, so the first 17 steps cover 65
// pixels.
int ArrowStep(int n) {
  if (n < 8) return 1;
  if (n <= 10) return 2;
  if (n <= 13) return 5;
  if (n <= 16) return 12;
  return 19;
}

// Id 350 zooms in, on the selection if there is one, otherwise on the middle of the view; any
// other id shows the whole wave. Nothing happens unless transport is 0.
void ZoomWave(HWND hwnd, UINT id) {
  WaveLock data(hwnd, true);
  if (!data || data->wave->transport != 0) return;
  WaveWindowData* d = data.get();
  const long w = std::max(1, d->signalWidth), channels = Channels(d), length = Length(d);
  long scale;
  if (id == 350) {
    if (d->scale <= 1) return;
    if (!HasSelection(d)) {
      // Skips a quarter of the view while the scale is halved, so the middle half stays. Mono, 800
      // columns at scale 10: the start moves 200 * 10 = 2000 positions and scale 5 shows the next
      // 4000 of the former 8000.
      d->viewStart = (int32_t)std::min(length, d->viewStart + (w / 4) * d->scale * channels);
      scale = ((long)d->scale * w * channels / 2) / (w * channels);
    } else {
      const long low = std::min(d->selStart, d->selEnd), high = std::max(d->selStart, d->selEnd);
      d->viewStart = (int32_t)std::min(length, low);
      scale = (high - low) / (w * channels);
      ClearSelection(hwnd, d);
    }
  } else {
    d->viewStart = 0;
    // Rounded up so that the end of the data fits in: 100001 mono positions in 1000 columns need
    // scale 101, as 100 would leave one out.
    scale = (length + w * channels - 1) / (w * channels);
  }
  RefreshWaveWindow(hwnd, d, (int)std::max(1L, scale), false, false);
}

LRESULT SignalMouse(HWND pane, UINT message, LPARAM lParam) {
  WaveLock data(GetParent(pane), true);
  if (!data) return 0;
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  switch (message) {
    case WM_LBUTTONDOWN: SignalButtonDown(pane, data.get(), false, x, y); break;
    case WM_RBUTTONDOWN: SignalButtonDown(pane, data.get(), true, x, y); break;
    case WM_MOUSEMOVE:
    // A double-click is handled as a move and so starts no drag.
    case WM_LBUTTONDBLCLK: SignalMove(pane, data.get(), x, y); break;
    case WM_LBUTTONUP:
    // Either button's release ends the drag. EndKeyDrag relies on this, as it sends a left release
    // even for a drag begun with the right button.
    case WM_RBUTTONUP: SignalButtonUp(pane, data.get()); break;
    default: break;
  }
  return 0;
}

LRESULT RulerMouse(HWND pane, UINT message, LPARAM lParam) {
  WaveLock data(GetParent(pane), true);
  if (!data) return 0;
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  switch (message) {
    case WM_LBUTTONDOWN: RulerButtonDown(pane, data.get(), x, y); break;
    case WM_MOUSEMOVE: RulerMove(data.get(), x); break;
    case WM_LBUTTONUP: RulerButtonUp(data.get()); break;
    default: break;
  }
  return 0;
}

bool WaveKeyDown(HWND hwnd, WPARAM key) {
  HWND signal, paste;
  int dragMode;
  bool idle, hasData, selected;
  {
    // The values are copied and the lock is let go before messages are sent, because the panes'
    // handlers take the lock themselves.
    WaveLock data(hwnd, true);
    if (!data) return false;
    signal = data->signal;
    paste = data->paste;
    dragMode = data->dragMode;
    idle = data->wave->transport == 0;
    hasData = Length(data.get()) > 0;
    selected = HasSelection(data.get());
  }
  POINT p;
  GetCursorPos(&p);
  switch (key) {
    case VK_SHIFT:
      // A held Shift repeats its key-down; a state other than 0 makes the repeats harmless.
      if (!idle || g_keyDrag != 0) return true;
      if (Inside(paste, p)) {
        g_keyDrag = 1;
        SendMessage(paste, WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(paste, p));
      } else if (Inside(signal, p)) {
        g_keyDrag = 2;
        // With a selection present the right button's meaning is used, which adjusts it; without
        // one the left button's starts a new one.
        SendMessage(signal, selected ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, 0, ClientPoint(signal, p));
      } else {
        // Remembers that Shift is down, so its repeats do not start a drag when the pointer later
        // enters a pane.
        g_keyDrag = 3;
      }
      return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
      if (!idle) return true;
      const int step = ArrowStep(g_keyRepeat++);
      if (key == VK_LEFT) p.x -= step;
      if (key == VK_RIGHT) p.x += step;
      // Up and down are left out during a drag, which follows the horizontal place alone.
      if (dragMode == 0 && key == VK_UP) p.y -= step;
      if (dragMode == 0 && key == VK_DOWN) p.y += step;
      RECT r;
      GetWindowRect(hwnd, &r);
      p.x = std::clamp<long>(p.x, r.left, r.right - 1);
      p.y = std::clamp<long>(p.y, r.top, r.bottom - 1);
      SetCursorPos(p.x, p.y);
      // Read back because the system may have held the pointer inside the drag's clip rectangle.
      GetCursorPos(&p);
      // The pointer's new place reaches the pane that holds the drag, or the
      // one under it, as a mouse move.
      HWND target = GetCapture();
      if (!target) target = Inside(paste, p) ? paste : Inside(signal, p) ? signal : nullptr;
      if (target) SendMessage(target, WM_MOUSEMOVE, 0, ClientPoint(target, p));
      return true;
    }
    case VK_DELETE:
      if (idle && g_keyDrag == 0 && ActiveChild() == hwnd) {
        WaveLock data(hwnd, true);
        if (data) ClearSelection(hwnd, data.get());
      }
      return true;
    case 'M':
      if (hasData) InsertRemoveMarker(hwnd, 361);
      return true;
    case 'Z':
      if (idle) ZoomWave(hwnd, 350);
      return true;
    case 'D':
    case 'U': return true;
    case VK_TAB: {
      if (!idle) return true;
      WaveLock data(hwnd, true);
      if (!data || data->wave->markers.count == 0) return true;
      if (g_keyDrag != 0) data->viewStart = 0;
      const int32_t before = data->viewStart;
      int32_t next = before;
      for (int m = 0; m < std::min<int>(data->wave->markers.count, KV_MAX_MARKERS); ++m)
        if (data->wave->markers.position[m] > before) next = data->wave->markers.position[m];
      if (next != before) {
        data->viewStart = next;
        RefreshWaveWindow(hwnd, data.get(), data->scale, false, false);
      }
      return true;
    }
    default: return false;
  }
}

bool WaveKeyUp(HWND hwnd, WPARAM key) {
  // Any key's release sets the arrows back to single-pixel steps.
  g_keyRepeat = 0;
  if (key != VK_SHIFT) return false;
  EndKeyDrag(hwnd);
  return true;
}

// a is the first column of the strip's box, v its end and b its width in columns. Steps and pages
// move the view at the same scale, the two edge notices change the scale so that the box fills the
// pane.
void OnWavePosition(HWND hwnd, UINT code, long a) {
  WaveLock data(hwnd, true);
  if (!data || Length(data.get()) <= 0) return;
  WaveWindowData* d = data.get();
  const long length = Length(d), channels = Channels(d), s = std::max(1, d->scale);
  const long per = s * channels, width = std::max(1, d->signalWidth);
  const long v = d->strip ? (long)SendMessage(d->strip, WM_COMMAND, STRIP_GET_END, 0) : a + width;
  const long b = std::max(1L, v - a);
  const long before = d->viewStart / per;
  bool tell = false;
  switch (code) {
    case SCROLL_STEP_BACK:
      if (d->viewStart <= 0) return;
      d->viewStart = (int32_t)std::max(0L, d->viewStart - 4 * per);
      a -= 4;
      tell = true;
      break;
    case SCROLL_STEP_ON:
      if (a >= d->columns) return;
      d->viewStart = (int32_t)std::min(length, d->viewStart + 4 * per);
      a += 4;
      tell = true;
      break;
    case SCROLL_PAGE_BACK:
    case SCROLL_PAGE_ON:
      if (code == SCROLL_PAGE_BACK) {
        if (a <= 0) return;
        a = std::max(0L, a - b / 2);
      } else {
        if (v >= d->columns) return;
        // Pages by half the box, but not past the last column: with 1000 columns, v at 980 and b
        // at 80, a grows by 20 instead of 40.
        a += std::min(d->columns - v, b / 2);
      }
      d->viewStart = (int32_t)std::min(length, a * per);
      tell = true;
      break;
    case SCROLL_BOX_MOVED:
      // Compared after limiting and in whole columns, so dragging the box within a column or past
      // an end causes no redraw.
      if (std::clamp(a * per, 0L, length) / per == before) return;
      d->viewStart = (int32_t)std::clamp(a * per, 0L, length);
      break;
    case SCROLL_LEFT_EDGE:
    case SCROLL_RIGHT_EDGE: {
      const long span = b * per;
      if (code == SCROLL_LEFT_EDGE) {
        // A box holding fewer frames than the pane has pixels is widened to the left until scale 1
        // fills the pane: at scale 10 and width 800 that is 80 columns, so v at 500 gives a at
        // 420.
        if (span < width * channels) a = v - (width + s - 1) / s;
        d->viewStart = (int32_t)std::clamp(a * per, 0L, length);
      }
      // Rounded up so that the whole box fits: 4010 mono positions over 800 pixels give scale 6.
      const long scale = std::max(1L, (span + width * channels - 1) / (width * channels));
      RefreshWaveWindow(hwnd, d, (int)scale, false, false);
      if (d->gauge) Repaint(d->gauge);
      return;
    }
    default: return;
  }
  // The pane moves by the columns the view moved: pixels that stay are
  // scrolled, the rest drawn again.
  const long moved = before - d->viewStart / per;
  if (d->signal) {
    if (moved != 0 && std::labs(moved) < width) {
      ScrollWindow(d->signal, (int)moved, 0, nullptr, nullptr);
      UpdateWindow(d->signal);
    } else {
      InvalidateRect(d->signal, nullptr, FALSE);
    }
  }
  // After a box move nothing is sent, since the place came from the strip itself.
  if (tell) {
    SendStrip(d->strip, STRIP_FIRST, a);
    SendStrip(d->strip, STRIP_END, a + b);
    SendStrip(d->strip, STRIP_REPAINT, 0);
  }
  if (d->gauge) Repaint(d->gauge);
}
