// The scroll bars of windows (WS_HSCROLL, WS_VSCROLL): their ranges and
// positions, and the WM_HSCROLL / WM_VSCROLL messages they send. A bar moves
// only when the program sets its position; while the thumb is dragged it
// follows the mouse and the program hears SB_THUMBTRACK.
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QSignalBlocker>

#include "platform/controls.h"
#include "widgets.h"

namespace pfui {

namespace {

// Turns user actions on Qt scroll bars into window messages, and keeps the widgets in step with
// the numbers the program sets. The state in w->bars is the master copy: SetScrollPos and
// SetScrollRange go through SetScrollInfo, which clamps it, switches the style bit and has
// UpdateScrollWidgets copy it to the widgets. In the other direction the lambdas in MakeBar send
// messages, and ResetBar puts a widget back where the program has not moved it. Calls with SB_CTL
// bypass this state and go to the control's own window.
DWORD BarStyle(int bar) { return bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL; }

void Send(HWND hwnd, int bar, int code, int pos) {
  // Only the low 16 bits of the position fit in the message: 70000 arrives as 4464. While tracking
  // is set, GetScrollInfo with SIF_TRACKPOS gives the full value.
  SendMessage(hwnd, bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(code, (WORD)(SHORT)pos), 0);
}

void ResetBar(HWND hwnd, int bar) {
  Win* w = WNoCreate(hwnd);
  if (!w || !w->qbars[bar]) return;
  // Without the blocker, setValue would emit valueChanged, whose handler calls this function
  // again.
  QSignalBlocker block(w->qbars[bar]);
  w->qbars[bar]->setValue(w->bars[bar].nPos);
}

QScrollBar* MakeBar(HWND hwnd, Win* w, int bar) {
  auto* q = new QScrollBar(bar == SB_HORZ ? Qt::Horizontal : Qt::Vertical, w->frame);
  q->setFocusPolicy(Qt::NoFocus);
  // The lambdas capture the handle and look the Win up on each call, because a message handler may
  // destroy the window between two signals. Qt emits actionTriggered before it applies the new
  // value; if the program leaves nPos alone, the valueChanged that follows takes the widget back.
  QObject::connect(q, &QScrollBar::actionTriggered, q, [hwnd, bar](int action) {
    Win* w = WNoCreate(hwnd);
    if (!w) return;
    int code = -1;
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
      case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
      case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
      case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
      case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
      case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
      case QAbstractSlider::SliderMove: {
        int pos = w->qbars[bar]->sliderPosition();
        w->bars[bar].nTrackPos = pos;
        Send(hwnd, bar, SB_THUMBTRACK, pos);
        return;
      }
      default: return;
    }
    Send(hwnd, bar, code, 0);
    // The handler of the first message may have destroyed the window.
    if (IsWindow(hwnd)) Send(hwnd, bar, SB_ENDSCROLL, 0);
  });
  QObject::connect(q, &QScrollBar::sliderPressed, q, [hwnd, bar] {
    if (Win* w = WNoCreate(hwnd)) {
      w->bars[bar].tracking = true;
      // Seeds the track position, so a press and release without movement reports the current
      // position and not one left from an earlier drag.
      w->bars[bar].nTrackPos = w->bars[bar].nPos;
    }
  });
  QObject::connect(q, &QScrollBar::sliderReleased, q, [hwnd, bar] {
    Win* w = WNoCreate(hwnd);
    if (!w) return;
    // Cleared before the message goes out: UpdateScrollWidgets leaves the thumb alone while
    // tracking is set, so a position set by the SB_THUMBPOSITION handler would not reach the
    // widget.
    w->bars[bar].tracking = false;
    int pos = w->bars[bar].nTrackPos;
    Send(hwnd, bar, SB_THUMBPOSITION, pos);
    if (IsWindow(hwnd)) Send(hwnd, bar, SB_ENDSCROLL, 0);
    // If the program ignored the message, the thumb jumps back to nPos here.
    ResetBar(hwnd, bar);
  });
  QObject::connect(q, &QScrollBar::valueChanged, q, [hwnd, bar](int) {
    Win* w = WNoCreate(hwnd);
    if (w && !w->bars[bar].tracking) ResetBar(hwnd, bar);
  });
  return q;
}

void FrameChanged(HWND hwnd) {
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void SetShown(HWND hwnd, int bar, bool show) {
  DWORD style = Style(hwnd);
  bool now = style & BarStyle(bar);
  if (now == show) return;
  SetStyleBits(hwnd, show ? BarStyle(bar) : 0, show ? 0 : BarStyle(bar));
  FrameChanged(hwnd);
}

// The highest position is the one that shows the last page. With range 0 to 99 and page 10, top is
// 99 - 9 = 90, so 95 becomes 90. A page of 0 or 1 lets the position reach nMax, and an inverted
// range yields nMin.
int ClampPos(const ScrollBarState& s, int pos) {
  int top = s.nMax - std::max<int>((int)s.nPage - 1, 0);
  return std::max(s.nMin, std::min(pos, std::max(s.nMin, top)));
}

}  // namespace

void UpdateScrollWidgets(HWND hwnd, Win* w) {
  if (!w->frame) return;
  DWORD style = Style(hwnd);
  QRect c = ToQ(w->clientInWindow);
  // The bars are children of the frame, so for an MDI subwindow the rectangle is shifted by the
  // frame's offset inside it.
  if (w->sub) c.translate(-w->frame->mapTo(w->sub, QPoint(0, 0)));
  for (int bar = 0; bar < 2; ++bar) {
    bool show = style & BarStyle(bar);
    if (!show) {
      if (w->qbars[bar]) w->qbars[bar]->hide();
      continue;
    }
    // Widgets are created on first show and afterwards only hidden, so a bar that comes back keeps
    // its connections.
    if (!w->qbars[bar]) w->qbars[bar] = MakeBar(hwnd, w, bar);
    QScrollBar* q = w->qbars[bar];
    const ScrollBarState& s = w->bars[bar];
    QSignalBlocker block(q);
    int page = std::max<int>((int)s.nPage, 1);
    // Qt's maximum is the last reachable position, not the end of the content, so this must agree
    // with ClampPos: 0 to 99 with page 10 gives 0 to 90.
    q->setRange(s.nMin, std::max(s.nMin, s.nMax - std::max<int>((int)s.nPage - 1, 0)));
    q->setPageStep(page);
    q->setSingleStep(1);
    // During a drag the thumb belongs to the mouse; setting the value would pull it away.
    if (!s.tracking) q->setValue(s.nPos);
    q->setEnabled(s.enabled);
    if (bar == SB_VERT) {
      // QRect::right() is the last column inside, so the bar starts one further: a client area 200
      // wide from 0 ends at 199 and the bar sits at 200.
      q->setGeometry(c.right() + 1, c.top(), GetSystemMetrics(SM_CXVSCROLL), c.height());
    } else {
      q->setGeometry(c.left(), c.bottom() + 1, c.width(), GetSystemMetrics(SM_CYHSCROLL));
    }
    q->show();
  }
}

}  // namespace pfui

using namespace pfui;

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (bar != SB_CTL && Foreign(hwnd, "SetScrollInfo")) return 0;
  if (bar == SB_CTL)
    return (int)SendMessage(hwnd, SBM_SETSCROLLINFO, (WPARAM)redraw, (LPARAM)info);  // a scroll-bar control
  Win* w = W(hwnd);
  if (!w || !info || (bar != SB_HORZ && bar != SB_VERT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ScrollBarState& s = w->bars[bar];
  if (info->fMask & SIF_RANGE) {
    s.nMin = info->nMin;
    s.nMax = info->nMax;
  }
  if (info->fMask & SIF_PAGE) s.nPage = info->nPage;
  if (info->fMask & SIF_POS) s.nPos = info->nPos;
  // A page can't exceed the number of positions, 100 for a range of 0 to 99. This must precede
  // ClampPos, which reads nPage.
  s.nPage = std::min<UINT>(s.nPage, (UINT)std::max(0, s.nMax - s.nMin + 1));
  s.nPos = ClampPos(s, s.nPos);
  // A call that sets only the position never shows, hides or enables a bar.
  if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
    // With range 0 to 99, a page of 100 shows everything and leaves nothing to scroll, while a
    // page of 99 still leaves positions 0 and 1.
    bool scrollable = s.nMax > s.nMin && s.nPage <= (UINT)(s.nMax - s.nMin);
    if (scrollable) {
      s.enabled = true;
      SetShown(hwnd, bar, true);
    } else if (info->fMask & SIF_DISABLENOSCROLL) {
      s.enabled = false;
      SetShown(hwnd, bar, true);
    } else {
      SetShown(hwnd, bar, false);
    }
  }
  // Needed even when SetShown returned early because the style bit was already right, since the
  // numbers may have changed.
  UpdateScrollWidgets(hwnd, w);
  return s.nPos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (bar == SB_CTL) return (BOOL)SendMessage(hwnd, SBM_GETSCROLLINFO, 0, (LPARAM)info);
  Win* w = W(hwnd);
  if (!w || !info || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
  const ScrollBarState& s = w->bars[bar];
  if (info->fMask & SIF_RANGE) {
    info->nMin = s.nMin;
    info->nMax = s.nMax;
  }
  if (info->fMask & SIF_PAGE) info->nPage = s.nPage;
  if (info->fMask & SIF_POS) info->nPos = s.nPos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s.tracking ? s.nTrackPos : s.nPos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  if (bar != SB_CTL && Foreign(hwnd, "SetScrollPos")) return 0;
  if (bar == SB_CTL) return (int)SendMessage(hwnd, SBM_SETPOS, (WPARAM)pos, redraw);
  Win* w = W(hwnd);
  if (!w || (bar != SB_HORZ && bar != SB_VERT)) return 0;
  int old = w->bars[bar].nPos;
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  if (bar == SB_CTL) return (int)SendMessage(hwnd, SBM_GETPOS, 0, 0);
  Win* w = W(hwnd);
  return w && (bar == SB_HORZ || bar == SB_VERT) ? w->bars[bar].nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  if (bar == SB_CTL) return SendMessage(hwnd, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, (WPARAM)minPos, maxPos), TRUE;
  SCROLLINFO si{sizeof si, SIF_RANGE, minPos, maxPos, 0, 0, 0};
  // Checked here because SetScrollInfo returns a position, from which failure can't be told.
  if (!W(hwnd) || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
  SetScrollInfo(hwnd, bar, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos) {
  if (bar == SB_CTL) return SendMessage(hwnd, SBM_GETRANGE, (WPARAM)minPos, (LPARAM)maxPos), TRUE;
  Win* w = W(hwnd);
  if (!w || (bar != SB_HORZ && bar != SB_VERT) || !minPos || !maxPos) return FALSE;
  *minPos = w->bars[bar].nMin;
  *maxPos = w->bars[bar].nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (bar != SB_CTL && Foreign(hwnd, "ShowScrollBar")) return FALSE;
  if (bar == SB_CTL) return ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE), TRUE;
  Win* w = W(hwnd);
  if (!w) return FALSE;
  if (bar == SB_HORZ || bar == SB_BOTH) SetShown(hwnd, SB_HORZ, show);
  if (bar == SB_VERT || bar == SB_BOTH) SetShown(hwnd, SB_VERT, show);
  UpdateScrollWidgets(hwnd, w);
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  if (bar != SB_CTL && Foreign(hwnd, "EnableScrollBar")) return FALSE;
  if (bar == SB_CTL) return (BOOL)SendMessage(hwnd, SBM_ENABLE_ARROWS, arrows, 0);
  Win* w = W(hwnd);
  if (!w) return FALSE;
  // The enabled state is kept per bar, not per arrow. A later SetScrollInfo with SIF_RANGE or
  // SIF_PAGE enables the bar again if there is something to scroll.
  bool enable = arrows != ESB_DISABLE_BOTH;
  if (bar == SB_HORZ || bar == SB_BOTH) w->bars[SB_HORZ].enabled = enable;
  if (bar == SB_VERT || bar == SB_BOTH) w->bars[SB_VERT].enabled = enable;
  UpdateScrollWidgets(hwnd, w);
  return TRUE;
}
