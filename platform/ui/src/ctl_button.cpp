// "Button" and "Static": push, default push, check, three-state, radio,
// group and owner-drawn buttons; text, icon and rectangle statics.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "ctl_internal.h"
#include "platform/ui_qt.h"

namespace pfctl {
namespace {

// Buttons and statics are drawn afresh from a small state record whenever they are painted. For
// buttons, mouse, keyboard and BM_ messages all end in SetPushed, SetCheck or Click, which change
// the record, ask for a repaint and notify the parent. Paint then hands owner-drawn buttons to the
// parent, draws group boxes with GDI, and sets up a Qt widget for the other kinds. The widget is a
// picture only: it is made on first paint and dropped when BM_SETSTYLE changes the style. Statics
// follow the same pattern with no pressed or checked state.
struct Button : Ctl {
  // Holds BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE. SetCheck is the one place that changes
  // it, and it lets the last value in for three-state kinds only.
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool focus = false;
  // True from a mouse press until release or loss of capture. It differs from pushed, which goes
  // off and on again as the pointer leaves and re-enters the button.
  bool tracking = false;
  // ODA_ flags gathered since the last paint. They tell the parent of an owner-drawn button what
  // has changed.
  UINT pendingAction = ODA_DRAWENTIRE;
};

UINT Kind(HWND hwnd) { return (UINT)GetWindowLongPtr(hwnd, GWL_STYLE) & BS_TYPEMASK; }

bool IsRadio(UINT k) { return k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON; }
bool IsCheck(UINT k) { return k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_3STATE || k == BS_AUTO3STATE; }
bool IsPush(UINT k) { return k == BS_PUSHBUTTON || k == BS_DEFPUSHBUTTON; }

QString Text(HWND hwnd) {
  char buf[512];
  GetWindowText(hwnd, buf, sizeof buf);
  return QString::fromUtf8(buf);
}

// Adds to the pending actions and does not replace them, because several changes can fall into one
// paint: a press and a focus change arrive together as ODA_SELECT | ODA_FOCUS.
void Redraw(HWND hwnd, UINT action) {
  if (Button* b = Get<Button>(hwnd)) b->pendingAction |= action;
  InvalidateRect(hwnd, nullptr, FALSE);
}

// Kinds that cannot be checked ignore the call, and an unchanged value returns early with no
// redraw and no change of tab stop.
void SetCheck(HWND hwnd, UINT value) {
  Button* b = Get<Button>(hwnd);
  if (!b) return;
  UINT k = Kind(hwnd);
  if (!IsCheck(k) && !IsRadio(k)) return;
  // A two-state button has no third look, so it takes this value as checked.
  if (value == BST_INDETERMINATE && k != BS_3STATE && k != BS_AUTO3STATE) value = BST_CHECKED;
  if (b->check == value) return;
  b->check = value;
  if (IsRadio(k)) {
    // A checked radio button is the one its group tabs to.
    DWORD style = (DWORD)GetWindowLongPtr(hwnd, GWL_STYLE);
    if (value == BST_CHECKED)
      style |= WS_TABSTOP;
    else
      style &= ~(DWORD)WS_TABSTOP;
    SetWindowLongPtr(hwnd, GWL_STYLE, (LONG_PTR)style);
  }
  Redraw(hwnd, ODA_DRAWENTIRE);
}

// An automatic radio button unchecks the others of its group (up to the next
// WS_GROUP among its siblings).
void CheckInGroup(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  if (parent) {
    HWND start = hwnd;
    for (HWND h = hwnd; h; h = GetWindow(h, GW_HWNDPREV)) {
      start = h;
      if (GetWindowLongPtr(h, GWL_STYLE) & WS_GROUP) break;
    }
    for (HWND h = start; h; h = GetWindow(h, GW_HWNDNEXT)) {
      // The first window of the group normally carries WS_GROUP itself, so it must not end the
      // walk.
      if (h != start && (GetWindowLongPtr(h, GWL_STYLE) & WS_GROUP)) break;
      if (h == hwnd) continue;
      // Asking for the dialog code finds radio buttons by behaviour and leaves other controls
      // between them alone.
      if (SendMessage(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessage(h, BM_SETCHECK, BST_UNCHECKED, 0);
    }
  }
  // The clicked button is set last, after the others have been cleared. With no parent this is the
  // only step.
  SendMessage(hwnd, BM_SETCHECK, BST_CHECKED, 0);
}

// The automatic kinds change their state before BN_CLICKED goes out, so the parent reads the new
// value in its handler. The other kinds only notify and leave the state to the parent. The parent
// may destroy the button in answer, so nothing may use the record after the notification.
void Click(HWND hwnd) {
  UINT k = Kind(hwnd);
  Button* b = Get<Button>(hwnd);
  if (!b) return;
  if (k == BS_AUTOCHECKBOX) SendMessage(hwnd, BM_SETCHECK, b->check ? BST_UNCHECKED : BST_CHECKED, 0);
  // Steps through unchecked, checked and indeterminate, and back to unchecked: 0, 1, 2, 0.
  if (k == BS_AUTO3STATE) SendMessage(hwnd, BM_SETCHECK, (b->check + 1) % 3, 0);
  if (k == BS_AUTORADIOBUTTON) CheckInGroup(hwnd);
  Command(hwnd, BN_CLICKED);
}

// Does nothing if the state is the same, so moving the pointer about inside a held button causes
// no redraws.
void SetPushed(HWND hwnd, bool pushed) {
  Button* b = Get<Button>(hwnd);
  if (!b || b->pushed == pushed) return;
  b->pushed = pushed;
  Redraw(hwnd, ODA_SELECT);
}

// Returns null for owner-drawn buttons and when there is no QApplication, so Paint has to check
// the result.
QWidget* MakeWidget(UINT k) {
  if (!qApp) return nullptr;
  if (IsCheck(k)) return new QCheckBox;
  if (IsRadio(k)) {
    // The group is the window's business: an auto-exclusive Qt button
    // refuses to be unchecked, which would leave it drawn as checked.
    auto* r = new QRadioButton;
    r->setAutoExclusive(false);
    return r;
  }
  if (k == BS_OWNERDRAW) return nullptr;
  auto* p = new QPushButton;
  // The default look comes only from setDefault in Paint, which follows the button style.
  p->setAutoDefault(false);
  return p;
}

void Paint(HWND hwnd, Button* b) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  UINT k = Kind(hwnd);
  DWORD style = (DWORD)GetWindowLongPtr(hwnd, GWL_STYLE);
  bool enabled = IsWindowEnabled(hwnd);
  if (k == BS_OWNERDRAW) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = (UINT)GetDlgCtrlID(hwnd);
    // A paint nobody asked for through Redraw, such as after being uncovered, has no pending
    // action and counts as a full draw. A full draw also swallows the finer flags.
    dis.itemAction = b->pendingAction ? b->pendingAction : ODA_DRAWENTIRE;
    if (dis.itemAction & ODA_DRAWENTIRE) dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = (b->pushed ? ODS_SELECTED : 0) | (b->focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
    dis.hwndItem = hwnd;
    dis.hDC = hdc;
    dis.rcItem = rc;
    // Cleared before the parent draws, so a change made during WM_DRAWITEM is kept for the next
    // paint.
    b->pendingAction = 0;
    SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, (LPARAM)&dis);
    EndPaint(hwnd, &ps);
    return;
  }
  b->pendingAction = 0;
  HBRUSH brush = CtlColor(hwnd, hdc, IsPush(k) ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
  if (k == BS_GROUPBOX) {
    // An etched frame whose top line runs through the middle of the title.
    if (QWidget* f = PfWindowWidget(hwnd)) f->lower();
    FillRect(hdc, &rc, brush);
    HGDIOBJ old = SelectObject(hdc, FontOf(b));
    char text[256];
    GetWindowText(hwnd, text, sizeof text);
    SIZE size{};
    GetTextExtentPoint32(hdc, text, (int)strlen(text), &size);
    int h = LineHeight(FontOf(b));
    RECT frame = rc;
    // The title is as high as one text line, so the frame starts half a line down: with a line
    // height of 16 the top edge lies 8 pixels below the window's top.
    frame.top += h / 2;
    DrawEdge(hdc, &frame, EDGE_ETCHED, BF_RECT);
    if (text[0]) {
      // Wipes a gap in the top line and writes the title into it. For a title 50 pixels wide the
      // gap runs from 6 to 60 and the text from 8 to 58, which leaves 2 pixels on either side.
      RECT t{rc.left + 6, rc.top, rc.left + 10 + size.cx, rc.top + h};
      FillRect(hdc, &t, brush);
      t.left += 2;
      SetBkMode(hdc, TRANSPARENT);
      if (!enabled) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
      DrawText(hdc, text, -1, &t, DT_SINGLELINE | DT_LEFT | DT_TOP);
    }
    SelectObject(hdc, old);
    EndPaint(hwnd, &ps);
    return;
  }
  if (!b->widget) b->widget.reset(MakeWidget(k));
  QWidget* w = b->widget.get();
  if (w) {
    w->setFont(QFontOf(FontOf(b)));
    w->setEnabled(enabled);
    // Has to come before the palette change below, which adjusts the palette as this call left it.
    ApplyColours(w, brush, GetTextColor(hdc));
    if (!IsPush(k)) {
      // The box and the circle are window-coloured inside while enabled;
      // grey inside is how a disabled one looks.
      QPalette pal = w->palette();
      pal.setColor(QPalette::Active, QPalette::Base, ToQColor(GetSysColor(COLOR_WINDOW)));
      pal.setColor(QPalette::Inactive, QPalette::Base, ToQColor(GetSysColor(COLOR_WINDOW)));
      w->setPalette(pal);
    }
    QString text = Text(hwnd);
    if (auto* p = dynamic_cast<QPushButton*>(w)) {
      p->setText(text);
      p->setDown(b->pushed);
      p->setDefault(k == BS_DEFPUSHBUTTON);
    } else if (auto* c = dynamic_cast<QCheckBox*>(w)) {
      c->setText(text);
      c->setTristate(k == BS_3STATE || k == BS_AUTO3STATE);
      c->setCheckState(b->check == BST_INDETERMINATE ? Qt::PartiallyChecked : b->check ? Qt::Checked : Qt::Unchecked);
      c->setDown(b->pushed);
      // Right-to-left layout is how Qt puts the box on the right of its text.
      c->setLayoutDirection(style & BS_LEFTTEXT ? Qt::RightToLeft : Qt::LeftToRight);
    } else if (auto* r = dynamic_cast<QRadioButton*>(w)) {
      r->setText(text);
      r->setChecked(b->check == BST_CHECKED);
      r->setDown(b->pushed);
    }
    FillRect(hdc, &rc, brush);
    Render(w, hdc, rc);
    if (b->focus && !IsPush(k) && k != BS_GROUPBOX) {
      RECT f = rc;
      InflateRect(&f, -1, -1);
      DrawFocusRect(hdc, &f);
    }
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Button* b = Get<Button>(hwnd);
  switch (message) {
    case WM_NCCREATE: Attach(hwnd, new Button); break;
    case WM_NCDESTROY: Detach(hwnd); return DefWindowProc(hwnd, message, wParam, lParam);
    // The default handling runs first, so the group box is lowered after the window has been
    // placed or shown.
    case WM_WINDOWPOSCHANGED:
    case WM_SHOWWINDOW: {
      LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      // A group box lies under the controls it frames: it is drawn first and
      // lets clicks through to them.
      if (Kind(hwnd) == BS_GROUPBOX)
        if (QWidget* w = PfWindowWidget(hwnd)) w->lower();
      return r;
    }
    case WM_NCHITTEST:
      if (Kind(hwnd) == BS_GROUPBOX) return HTTRANSPARENT;
      break;
    // Dialogs use these codes to find the default button and to move among radio buttons.
    // CheckInGroup also relies on DLGC_RADIOBUTTON to recognise the members of a group.
    case WM_GETDLGCODE: {
      UINT k = Kind(hwnd);
      if (k == BS_GROUPBOX) return DLGC_STATIC;
      if (IsRadio(k)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (k == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (k == BS_PUSHBUTTON || k == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      return DLGC_BUTTON;
    }
    case WM_SETFONT:
      if (b) b->font = (HFONT)wParam;
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return b ? (LRESULT)b->font : 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
      if (b) Paint(hwnd, b);
      return 0;
    case BM_GETCHECK: return b ? b->check : 0;
    case BM_SETCHECK: SetCheck(hwnd, (UINT)wParam); return 0;
    case BM_GETSTATE: return b ? (b->check | (b->pushed ? BST_PUSHED : 0) | (b->focus ? BST_FOCUS : 0)) : 0;
    case BM_SETSTATE: SetPushed(hwnd, wParam != 0); return 0;
    case BM_SETSTYLE: {
      DWORD style = (DWORD)GetWindowLongPtr(hwnd, GWL_STYLE);
      // The low 16 bits hold the button's own style and the high ones the general window style,
      // such as WS_VISIBLE, which must survive.
      style = (style & 0xFFFF0000u) | (DWORD)(wParam & 0xFFFF);
      SetWindowLongPtr(hwnd, GWL_STYLE, (LONG_PTR)style);
      // The old widget may be of the wrong class for the new kind. Paint makes a fitting one.
      if (b) b->widget.reset();
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case BM_CLICK:
      SetPushed(hwnd, true);
      SetPushed(hwnd, false);
      Click(hwnd);
      return 0;
    case WM_SETFOCUS:
      if (b) b->focus = true;
      Redraw(hwnd, ODA_FOCUS);
      if (GetWindowLongPtr(hwnd, GWL_STYLE) & BS_NOTIFY) Command(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (b) {
        b->focus = false;
        if (b->tracking) {
          // The flag goes down before the capture is released, because ReleaseCapture brings
          // WM_CAPTURECHANGED back into this procedure, where a set flag would mean that the press
          // was interrupted.
          b->tracking = false;
          ReleaseCapture();
        }
        SetPushed(hwnd, false);
      }
      Redraw(hwnd, ODA_FOCUS);
      if (GetWindowLongPtr(hwnd, GWL_STYLE) & BS_NOTIFY) Command(hwnd, BN_KILLFOCUS);
      return 0;
    // A fast second click arrives as a double click and must press the button like the first.
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONDOWN:
      if (!b || Kind(hwnd) == BS_GROUPBOX) return 0;
      SetFocus(hwnd);
      SetCapture(hwnd);
      b->tracking = true;
      SetPushed(hwnd, true);
      return 0;
    case WM_MOUSEMOVE:
      if (b && b->tracking) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        SetPushed(hwnd, PtInRect(&rc, pt));
      }
      return 0;
    case WM_LBUTTONUP:
      if (b && b->tracking) {
        b->tracking = false;
        // Remembered before SetPushed clears it. It is false if the pointer was outside at
        // release, and then there is no click.
        bool was = b->pushed;
        ReleaseCapture();
        SetPushed(hwnd, false);
        if (was) Click(hwnd);
      }
      return 0;
    // Another window took the capture, so the press is dropped without a click.
    case WM_CAPTURECHANGED:
      if (b && b->tracking) {
        b->tracking = false;
        SetPushed(hwnd, false);
      }
      return 0;
    case WM_KEYDOWN:
      // Bit 30 is set when the key was already down, so auto-repeat does not press again.
      if (wParam == VK_SPACE && b && !(lParam & (1 << 30))) SetPushed(hwnd, true);
      return 0;
    case WM_KEYUP:
      // The click needs a press that is still standing: losing the focus while the space bar is
      // held clears pushed and cancels it.
      if (wParam == VK_SPACE && b && b->pushed) {
        SetPushed(hwnd, false);
        Click(hwnd);
      }
      return 0;
    case WM_CHAR: return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// ---------------------------------------------------------------------------

struct Static : Ctl {
  // Nothing here destroys the icon. STM_SETICON hands the previous handle back to the sender, who
  // can then free it.
  HICON icon = nullptr;
};

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Static* s = Get<Static>(hwnd);
  switch (message) {
    case WM_NCCREATE: Attach(hwnd, new Static); break;
    case WM_NCDESTROY: Detach(hwnd); return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_SETFONT:
      if (s) s->font = (HFONT)wParam;
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return s ? (LRESULT)s->font : 0;
    // The default procedure stores the text, which painting reads back through GetWindowText, so
    // it has to run before the repaint is requested.
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case STM_SETICON: {
      HICON old = s ? s->icon : nullptr;
      if (s) s->icon = (HICON)wParam;
      InvalidateRect(hwnd, nullptr, TRUE);
      return (LRESULT)old;
    }
    case STM_GETICON: return s ? (LRESULT)s->icon : 0;
    case WM_LBUTTONDOWN:
      // A static tells its parent about clicks only if it was created with SS_NOTIFY.
      if (GetWindowLongPtr(hwnd, GWL_STYLE) & SS_NOTIFY) Command(hwnd, STN_CLICKED);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (!hdc || !s) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      DWORD style = (DWORD)GetWindowLongPtr(hwnd, GWL_STYLE);
      UINT type = style & SS_TYPEMASK;
      switch (type) {
        case SS_BLACKRECT: FillRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
        case SS_GRAYRECT: FillRect(hdc, &rc, GetSysColorBrush(COLOR_BTNSHADOW)); break;
        case SS_WHITERECT: FillRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOW)); break;
        case SS_BLACKFRAME: FrameRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
        case SS_OWNERDRAW: {
          DRAWITEMSTRUCT dis{};
          dis.CtlType = ODT_STATIC;
          dis.CtlID = (UINT)GetDlgCtrlID(hwnd);
          // A static has no pressed or focused state to report, so the parent is asked for a full
          // draw each time.
          dis.itemAction = ODA_DRAWENTIRE;
          dis.hwndItem = hwnd;
          dis.hDC = hdc;
          dis.rcItem = rc;
          SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, (LPARAM)&dis);
          break;
        }
        default: {
          HBRUSH brush = CtlColor(hwnd, hdc, WM_CTLCOLORSTATIC);
          FillRect(hdc, &rc, brush);
          if (type == SS_ICON) {
            if (s->icon) DrawIcon(hdc, 0, 0, s->icon);
            break;
          }
          char buf[1024];
          GetWindowText(hwnd, buf, sizeof buf);
          HGDIOBJ old = SelectObject(hdc, FontOf(s));
          SetBkMode(hdc, TRANSPARENT);
          // Set after CtlColor, so that grey wins over a text colour the parent chose while the
          // control is disabled.
          if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
          UINT fmt = DT_WORDBREAK | DT_EXPANDTABS;
          if (type == SS_CENTER) fmt |= DT_CENTER;
          if (type == SS_RIGHT) fmt |= DT_RIGHT;
          // Replaces the flags built so far, because these two types keep to one line and do not
          // wrap.
          if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) fmt = DT_SINGLELINE | DT_EXPANDTABS;
          if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
          // DrawText centres vertically only in single-line mode, so word wrap has to go.
          // SS_CENTER and SS_RIGHT keep their horizontal alignment.
          if (style & SS_CENTERIMAGE) fmt = (fmt & ~(UINT)DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
          DrawText(hdc, buf, -1, &rc, fmt);
          SelectObject(hdc, old);
        }
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

// Must run before the first window of either class is created.
void RegisterButtonClasses() {
  RegisterControlClass(WC_BUTTON, ButtonProc);
  RegisterControlClass(WC_STATIC, StaticProc, 0);
}

}  // namespace pfctl
