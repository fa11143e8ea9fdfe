// "ScrollBar" controls, track bars, progress bars, up-down controls and
// status bars. Each keeps its values itself and renders a Qt widget of its
// kind; scroll and track bars report to the parent as WM_HSCROLL/WM_VSCROLL
// with their handle in lParam.
#include <QApplication>
#include <QProgressBar>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include "ctl_internal.h"

namespace pfctl {
namespace {

// Scroll, track and progress bars share one state record, Bar, which their window procedures
// create on WM_NCCREATE and drop on WM_NCDESTROY. Messages change the numbers in it, and the Qt
// widget is only brought up to date from them when the bar is painted or pressed. ScrollProc and
// TrackProc answer their own messages first and pass the rest to BarCommon, which paints and
// follows the mouse. A track bar moves its own position before it reports, while a scroll bar only
// reports and keeps its position until a message sets a new one. ProgressProc paints for itself
// and takes no input.
DWORD StyleOf(HWND hwnd) { return (DWORD)GetWindowLongPtr(hwnd, GWL_STYLE); }

// One record serves three kinds of bar, so some fields matter to one kind only. The numbers here
// are the truth, and the widget held by the base is a picture of them that can be built again at
// need.
struct Bar : Ctl {
  int nMin = 0, nMax = 100, pos = 0, page = 0;
  // Distance one arrow key moves a track bar.
  int line = 1;
  int tic = 1;
  // Distance PBM_STEPIT advances a progress bar.
  int step = 10;
  bool tracking = false;
  // Code chosen at the last button press. It outlives the tracking flag, because the button-up
  // handler clears that flag first and then still has to know whether a thumb was dragged.
  int trackCode = -1;
  // Where the drag began, in client coordinates. Together with pressPos it lets each mouse move be
  // worked out from the start of the drag.
  QPoint pressAt;
  int pressPos = 0;
  // Thumb position during a drag. It is kept apart from pos because a scroll bar's pos must not
  // change until the parent sets it.
  int trackPos = 0;
  bool track = false;  // a track bar: its page does not shorten the range
};

bool Vertical(HWND hwnd, bool track) {
  DWORD s = StyleOf(hwnd);
  return track ? (s & TBS_VERT) : (s & SBS_VERT);
}

// The highest position the thumb can reach. With a range of 0 to 100 and a page of 20 a scroll bar
// stops at 100 - 19 = 81, where the last page ends exactly at 100. A page of 0 or 1 takes nothing
// off. The result is never below nMin, even for a reversed range, and the std::clamp calls that
// use it as upper bound depend on that.
int MaxPos(const Bar* b) {
  return b->track ? std::max(b->nMin, b->nMax) : std::max(b->nMin, b->nMax - std::max(b->page - 1, 0));
}

// The position shares wParam with the code and so keeps only its low 16 bits. A parent with a
// longer range has to ask for the full value, for example through SBM_GETSCROLLINFO.
void Report(HWND hwnd, bool vertical, int code, int pos) {
  SendMessage(GetParent(hwnd), vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, (WORD)pos), (LPARAM)hwnd);
}

// Fills in by hand what the style needs to lay out the slider, since Qt keeps its own
// initStyleOption for these widgets protected. The hit test and the drag arithmetic both measure
// with it, so the widget must have been through Sync first.
QStyleOptionSlider Option(QAbstractSlider* s) {
  QStyleOptionSlider opt;
  opt.initFrom(s);
  opt.orientation = s->orientation();
  opt.minimum = s->minimum();
  opt.maximum = s->maximum();
  opt.sliderPosition = s->sliderPosition();
  opt.sliderValue = s->value();
  opt.singleStep = s->singleStep();
  opt.pageStep = s->pageStep();
  opt.upsideDown = false;
  if (opt.orientation == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
  return opt;
}

// Copies size, direction, range and position into the widget, creating it on first use. Without a
// QApplication no widget can exist, so callers must be ready for a null one afterwards.
void Sync(HWND hwnd, Bar* b, bool track) {
  if (!b->widget && qApp) {
    if (track)
      b->widget.reset(new QSlider);
    else
      b->widget.reset(new QScrollBar);
  }
  auto* s = static_cast<QAbstractSlider*>(b->widget.get());
  if (!s) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  s->resize(std::max(1, (int)rc.right), std::max(1, (int)rc.bottom));
  s->setOrientation(Vertical(hwnd, track) ? Qt::Vertical : Qt::Horizontal);
  // Qt's maximum is the last position the slider can take, not the end of the content, so it gets
  // MaxPos and not nMax.
  s->setRange(b->nMin, MaxPos(b));
  s->setPageStep(std::max(1, b->page));
  // While a thumb is dragged the widget shows the drag position. Otherwise it shows pos, so a
  // scroll bar whose parent ignored the drag falls back to the old place on release.
  s->setSliderPosition(b->tracking && b->trackCode == SB_THUMBTRACK ? b->trackPos : b->pos);
  s->setEnabled(IsWindowEnabled(hwnd) && (track || b->nMax > b->nMin));
  if (auto* sl = dynamic_cast<QSlider*>(s)) {
    sl->setTickPosition(StyleOf(hwnd) & TBS_NOTICKS ? QSlider::NoTicks : QSlider::TicksBelow);
    sl->setTickInterval(std::max(1, b->tic));
  }
}

// Clamps and stores the position, and returns the previous one because SBM_SETPOS has to answer
// with it. Callers that change the range run the current position through here again to bring it
// back inside.
int SetPos(HWND hwnd, Bar* b, int pos, bool redraw) {
  int old = b->pos;
  b->pos = std::clamp(pos, b->nMin, MaxPos(b));
  if (redraw && old != b->pos) InvalidateRect(hwnd, nullptr, FALSE);
  return old;
}

// Clears *handled for messages it does not know, so that the caller can tell a result of 0 from a
// message that still needs DefWindowProc.
LRESULT BarCommon(HWND hwnd, Bar* b, UINT message, WPARAM, LPARAM lParam, bool track, bool* handled) {
  *handled = true;
  bool vertical = Vertical(hwnd, track);
  switch (message) {
    // Painting fills the whole client area itself, so a separate erase would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (!hdc) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      HBRUSH brush = CtlColor(hwnd, hdc, track ? WM_CTLCOLORSTATIC : WM_CTLCOLORSCROLLBAR);
      FillRect(hdc, &rc, brush);
      if (!track && (StyleOf(hwnd) & SBS_SIZEGRIP)) {
        if (!b->widget && qApp) b->widget.reset(new QSizeGrip(nullptr));
        Render(b->widget.get(), hdc, rc);
      } else {
        Sync(hwnd, b, track);
        ApplyColours(b->widget.get(), brush, GetTextColor(hdc));
        Render(b->widget.get(), hdc, rc);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!track && (StyleOf(hwnd) & SBS_SIZEGRIP)) return 0;
      Sync(hwnd, b, track);
      auto* s = static_cast<QAbstractSlider*>(b->widget.get());
      if (!s) return 0;
      if (track) SetFocus(hwnd);
      QStyleOptionSlider opt = Option(s);
      QPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      QStyle::ComplexControl cc = track ? QStyle::CC_Slider : QStyle::CC_ScrollBar;
      QStyle::SubControl sc = s->style()->hitTestComplexControl(cc, &opt, pt, s);
      int code = -1;
      if (sc == QStyle::SC_ScrollBarSubLine)
        code = SB_LINEUP;
      else if (sc == QStyle::SC_ScrollBarAddLine)
        code = SB_LINEDOWN;
      else if (sc == QStyle::SC_ScrollBarSubPage)
        code = SB_PAGEUP;
      else if (sc == QStyle::SC_ScrollBarAddPage)
        code = SB_PAGEDOWN;
      else if (sc == QStyle::SC_ScrollBarSlider || sc == QStyle::SC_SliderHandle)
        code = SB_THUMBTRACK;
      else if (track) {
        QRect handle = s->style()->subControlRect(cc, &opt, QStyle::SC_SliderHandle, s);
        bool before = vertical ? pt.y() < handle.top() : pt.x() < handle.left();
        code = before ? TB_PAGEUP : TB_PAGEDOWN;
      }
      if (code < 0) return 0;
      // The capture keeps moves and the button release coming here when the pointer leaves the
      // bar.
      SetCapture(hwnd);
      b->tracking = true;
      b->trackCode = code;
      b->pressAt = pt;
      b->pressPos = b->pos;
      b->trackPos = b->pos;
      if (track && code != SB_THUMBTRACK) {
        int delta = code == TB_PAGEUP ? -std::max(1, b->page) : std::max(1, b->page);
        SetPos(hwnd, b, b->pos + delta, true);
        Report(hwnd, vertical, code, 0);
      } else if (code != SB_THUMBTRACK) {
        Report(hwnd, vertical, code, 0);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!b->tracking || b->trackCode != SB_THUMBTRACK) return 0;
      auto* s = static_cast<QAbstractSlider*>(b->widget.get());
      if (!s) return 0;
      QStyleOptionSlider opt = Option(s);
      QStyle::ComplexControl cc = track ? QStyle::CC_Slider : QStyle::CC_ScrollBar;
      QRect groove =
          s->style()->subControlRect(cc, &opt, track ? QStyle::SC_SliderGroove : QStyle::SC_ScrollBarGroove, s);
      QRect handle =
          s->style()->subControlRect(cc, &opt, track ? QStyle::SC_SliderHandle : QStyle::SC_ScrollBarSlider, s);
      // The thumb can travel the groove less its own length, and that distance stands for the
      // whole range of positions. With 162 pixels of travel and 81 positions, a move of 20 pixels
      // from position 10 gives 10 + 20 * 81 / 162 = 20. Measuring from the press keeps rounding
      // errors from adding up. If there is no room to travel, the position stays where it was.
      int span = vertical ? groove.height() - handle.height() : groove.width() - handle.width();
      int moved = vertical ? GET_Y_LPARAM(lParam) - b->pressAt.y() : GET_X_LPARAM(lParam) - b->pressAt.x();
      int range = MaxPos(b) - b->nMin;
      int pos = b->pressPos + (span > 0 ? (int)std::lround((double)moved * range / span) : 0);
      pos = std::clamp(pos, b->nMin, MaxPos(b));
      // Several pixels can map to one position, and the parent hears of each position only once in
      // a row.
      if (pos == b->trackPos) return 0;
      b->trackPos = pos;
      if (track) SetPos(hwnd, b, pos, true);
      InvalidateRect(hwnd, nullptr, FALSE);
      Report(hwnd, vertical, SB_THUMBTRACK, pos);
      return 0;
    }
    case WM_LBUTTONUP:
      if (!b->tracking) return 0;
      b->tracking = false;
      ReleaseCapture();
      // The final position goes out before SB_ENDSCROLL, which closes the sequence for line and
      // page presses too.
      if (b->trackCode == SB_THUMBTRACK) Report(hwnd, vertical, SB_THUMBPOSITION, b->trackPos);
      Report(hwnd, vertical, SB_ENDSCROLL, 0);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_CAPTURECHANGED: b->tracking = false; return 0;
  }
  *handled = false;
  return 0;
}

LRESULT CALLBACK ScrollProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Bar* b = Get<Bar>(hwnd);
  if (message == WM_NCCREATE) {
    Attach(hwnd, new Bar);
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    Detach(hwnd);
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  // Messages can arrive before the record is attached or after it is detached, and everything
  // below needs it.
  if (!b) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case SBM_SETPOS: return SetPos(hwnd, b, (int)wParam, lParam != 0);
    case SBM_GETPOS: return b->pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
      b->nMin = (int)wParam;
      b->nMax = (int)lParam;
      SetPos(hwnd, b, b->pos, false);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case SBM_GETRANGE:
      if (wParam) *(int*)wParam = b->nMin;
      if (lParam) *(int*)lParam = b->nMax;
      return 0;
    // Range, page and position are stored first and clamped once at the end, so a position sent
    // along with a new range is judged by the new limits. With 0 to 100 and a page of 20, a
    // position of 95 becomes 81, and that is the value returned.
    case SBM_SETSCROLLINFO: {
      auto* si = (const SCROLLINFO*)lParam;
      if (!si) return b->pos;
      if (si->fMask & SIF_RANGE) {
        b->nMin = si->nMin;
        b->nMax = si->nMax;
      }
      if (si->fMask & SIF_PAGE) b->page = (int)si->nPage;
      if (si->fMask & SIF_POS) b->pos = si->nPos;
      SetPos(hwnd, b, b->pos, false);
      // Nothing is left to scroll when one page covers the range: 0 to 9 holds ten units, so a
      // page of 10 counts and a page of 9 does not.
      bool none = b->nMax <= b->nMin || (b->page > 0 && b->page > b->nMax - b->nMin);
      if (si->fMask & SIF_DISABLENOSCROLL) EnableWindow(hwnd, !none);
      if (wParam) InvalidateRect(hwnd, nullptr, FALSE);
      return b->pos;
    }
    case SBM_GETSCROLLINFO: {
      auto* si = (SCROLLINFO*)lParam;
      if (!si) return FALSE;
      if (si->fMask & SIF_RANGE) {
        si->nMin = b->nMin;
        si->nMax = b->nMax;
      }
      if (si->fMask & SIF_PAGE) si->nPage = (UINT)b->page;
      if (si->fMask & SIF_POS) si->nPos = b->pos;
      // During a drag this gives the position in full width, without the 16-bit limit of the
      // scroll message.
      if (si->fMask & SIF_TRACKPOS) si->nTrackPos = b->tracking ? b->trackPos : b->pos;
      return TRUE;
    }
    case SBM_ENABLE_ARROWS: EnableWindow(hwnd, wParam != ESB_DISABLE_BOTH); return TRUE;
  }
  bool handled;
  LRESULT r = BarCommon(hwnd, b, message, wParam, lParam, false, &handled);
  return handled ? r : DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK TrackProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Bar* b = Get<Bar>(hwnd);
  if (message == WM_NCCREATE) {
    auto* nb = new Bar;
    nb->page = 20;
    nb->track = true;
    Attach(hwnd, nb);
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    Detach(hwnd);
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  if (!b) return DefWindowProc(hwnd, message, wParam, lParam);
  bool vertical = Vertical(hwnd, true);
  switch (message) {
    // Without this a dialog would take the arrow keys to move the focus.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case TBM_GETPOS: return b->pos;
    case TBM_SETPOS: SetPos(hwnd, b, (int)lParam, wParam != 0); return 0;
    case TBM_GETRANGEMIN: return b->nMin;
    case TBM_GETRANGEMAX: return b->nMax;
    case TBM_SETRANGE:
      // The cast to short keeps negative limits: a low word of 0xFFF6 means -10, not 65526.
      b->nMin = (short)LOWORD(lParam);
      b->nMax = (short)HIWORD(lParam);
      SetPos(hwnd, b, b->pos, false);
      if (wParam) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    // The limits may arrive one at a time. If the new minimum is above the old maximum, the
    // position rests at the minimum until the maximum follows.
    case TBM_SETRANGEMIN:
      b->nMin = (int)lParam;
      SetPos(hwnd, b, b->pos, false);
      if (wParam) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case TBM_SETRANGEMAX:
      b->nMax = (int)lParam;
      SetPos(hwnd, b, b->pos, false);
      if (wParam) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case TBM_SETTICFREQ:
      b->tic = std::max(1, (int)wParam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case TBM_SETPAGESIZE: {
      int old = b->page;
      b->page = (int)lParam;
      return old;
    }
    case TBM_SETLINESIZE: {
      int old = b->line;
      b->line = (int)lParam;
      return old;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case WM_KEYDOWN: {
      // The new position may overshoot here, as SetPos clamps it: Page Up from 5 with a page of 20
      // gives -15 and ends at 0. The parent is told even if nothing moved.
      int code = -1, pos = b->pos;
      switch (wParam) {
        case VK_LEFT:
        case VK_UP:
          code = TB_LINEUP;
          pos -= b->line;
          break;
        case VK_RIGHT:
        case VK_DOWN:
          code = TB_LINEDOWN;
          pos += b->line;
          break;
        case VK_PRIOR:
          code = TB_PAGEUP;
          pos -= b->page;
          break;
        case VK_NEXT:
          code = TB_PAGEDOWN;
          pos += b->page;
          break;
        case VK_HOME:
          code = TB_TOP;
          pos = b->nMin;
          break;
        case VK_END:
          code = TB_BOTTOM;
          pos = b->nMax;
          break;
        default: return 0;
      }
      SetPos(hwnd, b, pos, true);
      Report(hwnd, vertical, code, 0);
      return 0;
    }
    case WM_KEYUP:
      // The codes from VK_PRIOR to VK_DOWN are contiguous and are exactly the eight keys handled
      // in WM_KEYDOWN.
      if (wParam >= VK_PRIOR && wParam <= VK_DOWN) Report(hwnd, vertical, TB_ENDTRACK, 0);
      return 0;
  }
  bool handled;
  LRESULT r = BarCommon(hwnd, b, message, wParam, lParam, true, &handled);
  return handled ? r : DefWindowProc(hwnd, message, wParam, lParam);
}

// ---------------------------------------------------------------------------

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Bar* b = Get<Bar>(hwnd);
  if (message == WM_NCCREATE) {
    Attach(hwnd, new Bar);
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    Detach(hwnd);
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  if (!b) return DefWindowProc(hwnd, message, wParam, lParam);
  // Returns the old position, which is the answer PBM_SETPOS and PBM_DELTAPOS owe their sender.
  auto set = [&](int pos) {
    int old = b->pos;
    b->pos = std::clamp(pos, b->nMin, b->nMax);
    if (old != b->pos) InvalidateRect(hwnd, nullptr, FALSE);
    return old;
  };
  switch (message) {
    case PBM_SETRANGE: {
      // The old range is packed into two 16-bit halves, so limits set through PBM_SETRANGE32 may
      // not fit in the answer.
      LRESULT old = MAKELRESULT(b->nMin, b->nMax);
      b->nMin = LOWORD(lParam);
      b->nMax = HIWORD(lParam);
      set(b->pos);
      return old;
    }
    case PBM_SETRANGE32: {
      LRESULT old = MAKELRESULT(b->nMin, b->nMax);
      b->nMin = (int)wParam;
      b->nMax = (int)lParam;
      set(b->pos);
      return old;
    }
    case PBM_GETRANGE: return wParam ? b->nMin : b->nMax;
    case PBM_SETPOS: return set((int)wParam);
    case PBM_GETPOS: return b->pos;
    case PBM_DELTAPOS: return set(b->pos + (int)wParam);
    case PBM_SETSTEP: {
      int old = b->step;
      b->step = (int)wParam;
      return old;
    }
    case PBM_STEPIT: {
      // Stepping past the end starts again from the beginning.
      int old = b->pos, next = b->pos + b->step;
      // From 95 with a step of 10 the sum is 105, so the bar restarts at 5. Landing exactly on 100
      // stays there until the next step. The clamp below catches steps longer than the range and
      // negative ones.
      if (next > b->nMax) next = b->nMin + (next - b->nMax);
      b->pos = std::clamp(next, b->nMin, b->nMax);
      InvalidateRect(hwnd, nullptr, FALSE);
      return old;
    }
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (!hdc) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(hdc, &rc, GetSysColorBrush(COLOR_BTNFACE));
      if (!b->widget && qApp) b->widget.reset(new QProgressBar);
      if (auto* p = static_cast<QProgressBar*>(b->widget.get())) {
        p->setTextVisible(false);
        p->setRange(b->nMin, b->nMax);
        p->setValue(b->pos);
        Render(p, hdc, rc);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

void RegisterScrollBarClass() {
  RegisterControlClass(WC_SCROLLBAR, ScrollProc);
  RegisterControlClass(TRACKBAR_CLASS, TrackProc);
  RegisterControlClass(PROGRESS_CLASS, ProgressProc);
}

}  // namespace pfctl
