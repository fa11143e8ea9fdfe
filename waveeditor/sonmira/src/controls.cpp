// The three control classes: PRTTBUTTON, SGNLSCROLL and EVNTSCROLL. Each
// keeps its state in a heap object whose address is the window's user data.
#include <algorithm>
#include <cstring>

#include "sonmira/controls.h"

namespace {

const char kButton[] = "PRTTBUTTON";
const char kSignal[] = "SGNLSCROLL";
const char kEvents[] = "EVNTSCROLL";
bool g_registered = false;

// ---------------------------------------------------------------------------
// Button.

ButtonState* Button(HWND hwnd) { return (ButtonState*)GetWindowLongPtr(hwnd, GWLP_USERDATA); }

void PaintButton(HWND hwnd, HDC dc) {
  const ButtonState* b = Button(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  const bool down = b->state == 2 || b->pressed;
  const UINT face = b->highlight ? 810 : b->face == 62 ? 802 : 820;
  grp_ShadowBox(dc, rc, !down, face);
  char text[8] = {};
  GetWindowText(hwnd, text, sizeof text);
  // The face code: "+" or "-" and a letter; the letter is drawn, "-" dimmed.
  const char letter[2] = {text[0] ? text[1] : '\0', 0};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, !b->enabled || text[0] == '-' ? RGB(128, 128, 128) : b->paused ? RGB(192, 0, 0) : RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, grp_Font(1024));
  RECT inner = rc;
  if (down) OffsetRect(&inner, 1, 1);
  DrawText(dc, letter, -1, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);
  if (b->state == 2) {
    RECT lamp{rc.right - 9, rc.top + 3, rc.right - 3, rc.top + 9};
    grp_DrawLamp(dc, lamp, b->paused ? 304 : 298);
  }
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ButtonState* b = Button(hwnd);
  switch (message) {
    case WM_NCCREATE: SetWindowLongPtr(hwnd, GWLP_USERDATA, (LONG_PTR) new ButtonState); break;
    case WM_NCDESTROY:
      delete b;
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      break;
    case WM_COMMAND:
      if (!b) return 0;
      switch ((UINT)wParam) {
        case BTN_STATE:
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
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (PtInRect(&rc, pt)) SendMessage(GetParent(hwnd), WM_COMMAND, (WPARAM)GetDlgCtrlID(hwnd), (LPARAM)hwnd);
      }
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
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

void Notify(HWND hwnd, UINT code, long position) { SendMessage(GetParent(hwnd), WM_USER + 1, code, (LPARAM)position); }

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
    const int laneHeight = (rc.bottom - 2) / lanes;
    for (int x = 1; x < width - 1; ++x) {
      const long column = (long)(x - 1) * s.peakCount / std::max(1, width - 2);
      for (int lane = 0; lane < lanes; ++lane) {
        const size_t i = (size_t)(column * lanes + lane);
        if (i >= s.peaks.size()) continue;
        const int mid = 1 + lane * laneHeight + laneHeight / 2;
        // Peaks come in pixels of half the strip's height.
        const int amp = std::min(laneHeight / 2, std::abs((int)s.peaks[i]) * laneHeight / std::max(1, (int)rc.bottom));
        MoveToEx(dc, x, mid - amp, nullptr);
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
  const int left = StripColumn(s, s.first, rc.right), right = StripColumn(s, s.end, rc.right);
  switch (message) {
    case WM_LBUTTONDOWN:
      if (s.length <= 0) return;
      if (std::abs(x - left) <= 2) {
        s.drag = 2;
      } else if (std::abs(x - right) <= 2) {
        s.drag = 3;
      } else if (x > left && x < right) {
        s.drag = 1;
        s.dragOffset = x - left;
      } else {
        // A click beside the box pages towards it.
        Notify(hwnd, x < left ? SCROLL_PAGE_BACK : SCROLL_PAGE_ON, x < left ? s.first : s.end);
        return;
      }
      SetCapture(hwnd);
      return;
    case WM_MOUSEMOVE:
      if (s.drag == 1 && s.events) Notify(hwnd, SCROLL_BOX_MOVING, StripUnit(s, x - s.dragOffset, rc.right));
      return;
    case WM_LBUTTONUP: {
      if (!s.drag) return;
      ReleaseCapture();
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

LRESULT StripCommand(HWND hwnd, StripState& s, WPARAM wParam, LPARAM lParam) {
  const UINT code = LOWORD(wParam);
  switch (code) {
    case STRIP_RESET: {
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
            s.stereo = count > 0 && (SIZE_T)count * 2 <= size && size >= (SIZE_T)count * 2;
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
    case STRIP_FIRST: s.first = (long)lParam; break;
    case STRIP_END: s.end = (long)lParam; break;
    case STRIP_SEL_START: s.selStart = (long)lParam; break;
    case STRIP_SEL_END: s.selEnd = (long)lParam; break;
    case STRIP_ADD_MARK: s.marks.push_back((long)lParam); break;
    case STRIP_REMOVE_MARK:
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
  InvalidateRect(hwnd, nullptr, TRUE);
  return 0;
}

LRESULT CALLBACK StripProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  StripState* s = Strip(hwnd);
  switch (message) {
    case WM_NCCREATE: {
      auto* state = new StripState;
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

int StripColumn(const StripState& s, long unit, int width) {
  if (s.length <= 0 || width <= 2) return 1;
  unit = std::clamp(unit, 0L, s.length);
  return 1 + (int)((long long)unit * (width - 3) / s.length);
}

long StripUnit(const StripState& s, int column, int width) {
  if (s.length <= 0 || width <= 3) return 0;
  const long long unit = (long long)(column - 1) * s.length / (width - 3);
  return (long)std::clamp<long long>(unit, 0, s.length);
}

const StripState* StripOf(HWND strip) {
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

int ctl_Terminate() {
  if (!g_registered) return 1;
  UnregisterClass(kButton, nullptr);
  UnregisterClass(kSignal, nullptr);
  UnregisterClass(kEvents, nullptr);
  g_registered = false;
  return 1;
}
