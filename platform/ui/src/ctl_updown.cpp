// Up-down controls and status bars.
#include <map>

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include "ctl_internal.h"

namespace pfctl {
namespace {

// Implements two window classes, the up-down control and the status bar, each a window procedure
// over its own state object. A press, a timer tick or a hooked arrow key in the buddy window all
// lead to one stepping routine, which reads the buddy's text, asks the parent, moves the position,
// writes the text back and sends a scroll message. Buddy hooks live in a map shared by the
// controls and keyed by buddy window, so they must be released before a control's state goes away.
// The status bar keeps three parallel lists describing its parts and paints from them.
DWORD UpDownStyleOf(HWND hwnd) { return (DWORD)GetWindowLongPtr(hwnd, GWL_STYLE); }

struct UpDown : Ctl {
  int lower = 100, upper = 0;  // the control's default range runs downwards
  int pos = 0;
  HWND buddy = nullptr;
  // Pairs of seconds held and increment, in ascending order of time: 1 at once, 5 after two
  // seconds, 10 after three, 50 after five.
  std::vector<UDACCEL> accel{{0, 1}, {2, 5}, {3, 10}, {5, 50}};
  int pressed = 0;  // +1 up, -1 down
  // Tick count at the start of the press or key hold, from which Step works out the increment.
  DWORD pressTime = 0;
};

void ShowBuddy(HWND hwnd, UpDown* u) {
  if (!u->buddy || !(UpDownStyleOf(hwnd) & UDS_SETBUDDYINT)) return;
  // The longest int, -2147483648, takes 12 bytes with its terminator, so 16 are enough.
  char buf[16];
  snprintf(buf, sizeof buf, "%d", u->pos);
  SetWindowText(u->buddy, buf);
}

// The buddy's text is the position only when the control writes it there.
void ReadBuddy(HWND hwnd, UpDown* u) {
  if (!u->buddy || !(UpDownStyleOf(hwnd) & UDS_SETBUDDYINT)) return;
  char buf[32];
  GetWindowText(u->buddy, buf, sizeof buf);
  char* end = nullptr;
  long v = strtol(buf, &end, 10);
  // Text with no leading number leaves the position as it was: "12abc" gives 12, while "abc" or an
  // empty field changes nothing. The value is not limited to the range here; Step does that after
  // adding its increment.
  if (end != buf) u->pos = (int)v;
}

// One step in a direction: UDN_DELTAPOS first (a nonzero answer stops it),
// then the position and the buddy, then WM_VSCROLL/WM_HSCROLL.
void Step(HWND hwnd, UpDown* u, int dir) {
  // Picks up a number typed into the buddy, so the step starts from what the user sees.
  ReadBuddy(hwnd, u);
  int inc = u->accel.empty() ? 1 : (int)u->accel[0].nInc;
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x00000100 is
  // 512 ms.
  DWORD held = GetTickCount() - u->pressTime;
  // The last entry whose time has passed wins, which is why the table must be in ascending order.
  // After 2500 ms the default table gives 5.
  for (const UDACCEL& a : u->accel)
    if (held >= a.nSec * 1000) inc = (int)a.nInc;
  if (u->lower > u->upper) dir = -dir;  // a reversed range counts the other way
  NMUPDOWN nm{};
  nm.iPos = u->pos;
  nm.iDelta = dir * inc;
  // The parent may also change iDelta here, so the new position is worked out from the structure
  // afterwards and not from inc.
  if (Notify(hwnd, &nm.hdr, UDN_DELTAPOS)) return;
  int lo = std::min(u->lower, u->upper), hi = std::max(u->lower, u->upper);
  int next = u->pos + nm.iDelta;
  // Passing an end stops there, or jumps to the opposite end with UDS_WRAP. In a range of 0 to
  // 100, 99 plus 5 gives 100, or 0 when wrapping; the excess is not carried over.
  if (next > hi) next = (UpDownStyleOf(hwnd) & UDS_WRAP) ? lo : hi;
  if (next < lo) next = (UpDownStyleOf(hwnd) & UDS_WRAP) ? hi : lo;
  u->pos = next;
  ShowBuddy(hwnd, u);
  bool horz = UpDownStyleOf(hwnd) & UDS_HORZ;
  // The buddy is updated before this message, so a handler that reads its text gets the new value.
  // The position travels in 16 bits, so -1 arrives as 0xFFFF.
  SendMessage(GetParent(hwnd), horz ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, (WORD)u->pos),
              (LPARAM)hwnd);
}

// With UDS_ARROWKEYS the buddy's Up and Down keys step the control: the
// buddy's procedure is replaced by one that takes those keys and hands
// everything else to the procedure it had.
struct BuddyHook {
  HWND upDown;  // null once the control has let go but could not restore the procedure
  WNDPROC old;
};
// BuddyProc gets nothing but a window handle, so this map is how it finds the control and the
// earlier procedure. One entry per buddy means one control at a time receives its keys.
std::map<HWND, BuddyHook>& BuddyHooks() {
  static std::map<HWND, BuddyHook> hooks;
  return hooks;
}

LRESULT CALLBACK BuddyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto it = BuddyHooks().find(hwnd);
  if (it == BuddyHooks().end()) return DefWindowProc(hwnd, message, wParam, lParam);
  // Works on a copy, because the entry is erased below on destruction and may also change while
  // Step sends messages to other windows.
  BuddyHook hook = it->second;
  if (message == WM_NCDESTROY) {
    // The entry goes while the window is being destroyed, so a later window given the same handle
    // does not inherit it. The copy still forwards this last message to the earlier procedure.
    BuddyHooks().erase(it);
    SetWindowLongPtr(hwnd, GWLP_WNDPROC, (LONG_PTR)hook.old);
  } else if (message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN) && hook.upDown &&
             IsWindowEnabled(hook.upDown)) {
    if (UpDown* u = Get<UpDown>(hook.upDown)) {
      // Bit 30 of lParam is set when the key was already down, so auto-repeat leaves the start
      // time alone and the held time keeps growing.
      if (!(lParam & 0x40000000)) u->pressTime = GetTickCount();  // a held key accelerates
      // A horizontal control leaves Up and Down to the buddy itself.
      bool horz = UpDownStyleOf(hook.upDown) & UDS_HORZ;
      if (!horz) {
        Step(hook.upDown, u, wParam == VK_UP ? 1 : -1);
        return 0;
      }
    }
  }
  return CallWindowProc(hook.old, hwnd, message, wParam, lParam);
}

void HookBuddy(HWND hwnd, HWND buddy) {
  if (!buddy || !IsWindow(buddy) || !(UpDownStyleOf(hwnd) & UDS_ARROWKEYS)) return;
  auto it = BuddyHooks().find(buddy);
  if (it != BuddyHooks().end()) {
    // An already hooked buddy just changes its control. Saving its procedure again could store
    // BuddyProc as its own predecessor, and forwarding would then never end.
    it->second.upDown = hwnd;
    return;
  }
  WNDPROC old = (WNDPROC)GetWindowLongPtr(buddy, GWLP_WNDPROC);
  if (!old) return;
  // The entry must exist before the procedure is swapped, since BuddyProc sends a window without
  // one to the default procedure.
  BuddyHooks()[buddy] = BuddyHook{hwnd, old};
  SetWindowLongPtr(buddy, GWLP_WNDPROC, (LONG_PTR)BuddyProc);
}

void UnhookBuddy(HWND hwnd, HWND buddy) {
  auto it = BuddyHooks().find(buddy);
  // Does nothing when another control has since taken over this buddy, so that control keeps its
  // keys.
  if (it == BuddyHooks().end() || it->second.upDown != hwnd) return;
  // Restored only when nobody replaced the procedure after us; otherwise the
  // hook stays in the chain and passes everything on.
  if ((WNDPROC)GetWindowLongPtr(buddy, GWLP_WNDPROC) == BuddyProc) {
    SetWindowLongPtr(buddy, GWLP_WNDPROC, (LONG_PTR)it->second.old);
    BuddyHooks().erase(it);
  } else {
    it->second.upDown = nullptr;
  }
}

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  UpDown* u = Get<UpDown>(hwnd);
  switch (message) {
    case WM_NCCREATE: Attach(hwnd, new UpDown); break;
    case WM_NCDESTROY:
      // The hook holds this window's handle and the buddy may outlive it, so it is released while
      // the state that names the buddy still exists.
      if (u && u->buddy) UnhookBuddy(hwnd, u->buddy);
      Detach(hwnd);
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CREATE:
      if (u && (UpDownStyleOf(hwnd) & UDS_AUTOBUDDY)) {
        HWND prev = GetWindow(hwnd, GW_HWNDPREV);
        // The sibling just before this one becomes the buddy. Going through the message gives it
        // the same hooking, alignment and text as an explicit call.
        if (prev) SendMessage(hwnd, UDM_SETBUDDY, (WPARAM)prev, 0);
      }
      return 0;
    case UDM_SETRANGE:
      if (u) {
        // Both ends are signed 16-bit values, so 0xFFFF means -1. Upper may be below lower; the
        // other cases sort the two before limiting a position.
        u->upper = (short)LOWORD(lParam);
        u->lower = (short)HIWORD(lParam);
      }
      return 0;
    case UDM_GETRANGE: return u ? MAKELRESULT((WORD)u->upper, (WORD)u->lower) : 0;
    case UDM_SETPOS: {
      if (!u) return 0;
      int old = u->pos;
      int lo = std::min(u->lower, u->upper), hi = std::max(u->lower, u->upper);
      // An out-of-range request is limited, never wrapped: 150 in a range of 0 to 100 gives 100.
      u->pos = std::clamp((int)(short)LOWORD(lParam), lo, hi);
      ShowBuddy(hwnd, u);
      return old;
    }
    case UDM_GETPOS:
      if (!u) return 0;
      // Reads the buddy first, so a number the user typed is returned without a step having
      // happened.
      ReadBuddy(hwnd, u);
      return MAKELRESULT((WORD)u->pos, 0);
    case UDM_SETBUDDY: {
      if (!u) return 0;
      HWND old = u->buddy;
      // The old buddy gets its procedure back before the new one is hooked, which also holds when
      // both are the same window.
      if (old) UnhookBuddy(hwnd, old);
      u->buddy = (HWND)wParam;
      HookBuddy(hwnd, u->buddy);
      if (u->buddy && (UpDownStyleOf(hwnd) & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) {
        // The control sits inside the buddy's edge, which gives up the room.
        RECT br;
        GetWindowRect(u->buddy, &br);
        POINT tl{br.left, br.top};
        ScreenToClient(GetParent(hwnd), &tl);
        // For a buddy at x 10, 100 wide, and a 17-pixel control, right alignment leaves the buddy
        // 10 to 93 and puts the control at 93 to 110. Left alignment puts the control at 10 to 27
        // and the buddy at 27 to 110.
        int w = GetSystemMetrics(SM_CXVSCROLL), h = br.bottom - br.top, bw = br.right - br.left;
        if (UpDownStyleOf(hwnd) & UDS_ALIGNRIGHT) {
          MoveWindow(u->buddy, tl.x, tl.y, bw - w, h, TRUE);
          MoveWindow(hwnd, tl.x + bw - w, tl.y, w, h, TRUE);
        } else {
          MoveWindow(u->buddy, tl.x + w, tl.y, bw - w, h, TRUE);
          MoveWindow(hwnd, tl.x, tl.y, w, h, TRUE);
        }
      }
      ShowBuddy(hwnd, u);
      return (LRESULT)old;
    }
    case UDM_GETBUDDY: return u ? (LRESULT)u->buddy : 0;
    case UDM_SETACCEL:
      if (!u || !lParam || !wParam) return FALSE;
      // Copies the caller's array, which need not outlive the call. A count of zero was refused
      // above, so the table does not become empty here.
      u->accel.assign((const UDACCEL*)lParam, (const UDACCEL*)lParam + wParam);
      return TRUE;
    case UDM_GETACCEL: {
      if (!u) return 0;
      size_t n = std::min<size_t>(wParam, u->accel.size());
      if (lParam) std::copy(u->accel.begin(), u->accel.begin() + (ptrdiff_t)n, (UDACCEL*)lParam);
      // Returns the full table size, not the number copied: asking for 2 of 4 entries copies 2 and
      // returns 4.
      return (LRESULT)u->accel.size();
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!u) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      bool horz = UpDownStyleOf(hwnd) & UDS_HORZ;
      bool first = horz ? GET_X_LPARAM(lParam) < rc.right / 2 : GET_Y_LPARAM(lParam) < rc.bottom / 2;
      // The upper (or right) half counts up.
      u->pressed = horz ? (first ? -1 : 1) : (first ? 1 : -1);
      u->pressTime = GetTickCount();
      // Capture brings the button release here even when the pointer has left the control; without
      // it the repeat would go on.
      SetCapture(hwnd);
      Step(hwnd, u, u->pressed);
      // The first step is immediate, the next comes after 400 ms and later ones every 100 ms, so a
      // short click counts once.
      SetTimer(hwnd, 1, 400, nullptr);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case WM_TIMER:
      if (u && u->pressed && wParam == 1) {
        Step(hwnd, u, u->pressed);
        // Setting a timer with the same id replaces the old one, which shortens the interval
        // instead of adding a second timer.
        SetTimer(hwnd, 1, 100, nullptr);
      }
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (u && u->pressed) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back to this case. With
        // pressed already 0, that nested call does nothing and the parent gets a single
        // SB_ENDSCROLL.
        u->pressed = 0;
        KillTimer(hwnd, 1);
        if (message == WM_LBUTTONUP) ReleaseCapture();
        bool horz = UpDownStyleOf(hwnd) & UDS_HORZ;
        SendMessage(GetParent(hwnd), horz ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, (WORD)u->pos),
                    (LPARAM)hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (!hdc || !u) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(hdc, &rc, GetSysColorBrush(COLOR_BTNFACE));
      bool horz = UpDownStyleOf(hwnd) & UDS_HORZ;
      RECT a = rc, b = rc;
      if (horz)
        a.right = b.left = rc.right / 2;
      else
        a.bottom = b.top = rc.bottom / 2;
      // A press to the left is -1 and a press on the upper half is +1, so the sign that marks the
      // first half depends on the orientation.
      bool firstDown = u->pressed == (horz ? -1 : 1), secondDown = u->pressed == (horz ? 1 : -1);
      DrawEdge(hdc, &a, firstDown ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
      DrawEdge(hdc, &b, secondDown ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
      if (QPainter* p = PfDCPainter(hdc)) {
        p->save();
        p->setRenderHint(QPainter::Antialiasing, false);
        p->setPen(Qt::NoPen);
        p->setBrush(IsWindowEnabled(hwnd) ? Qt::black : Qt::gray);
        // Directions are 0 up, 1 down, 2 left and 3 right. The half-width is a fifth of the
        // shorter side but at least 2, so a half of 30 by 25 gives 5.
        auto arrow = [&](const RECT& r, int dir) {
          QPointF c((r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
          double s = std::max(2.0, std::min(r.right - r.left, r.bottom - r.top) / 5.0);
          QPolygonF poly;
          if (dir == 0)
            poly << QPointF(c.x() - s, c.y() + s / 2) << QPointF(c.x() + s, c.y() + s / 2)
                 << QPointF(c.x(), c.y() - s / 2);
          if (dir == 1)
            poly << QPointF(c.x() - s, c.y() - s / 2) << QPointF(c.x() + s, c.y() - s / 2)
                 << QPointF(c.x(), c.y() + s / 2);
          if (dir == 2)
            poly << QPointF(c.x() + s / 2, c.y() - s) << QPointF(c.x() + s / 2, c.y() + s)
                 << QPointF(c.x() - s / 2, c.y());
          if (dir == 3)
            poly << QPointF(c.x() - s / 2, c.y() - s) << QPointF(c.x() - s / 2, c.y() + s)
                 << QPointF(c.x() + s / 2, c.y());
          p->drawPolygon(poly);
        };
        arrow(a, horz ? 2 : 0);
        arrow(b, horz ? 3 : 1);
        p->restore();
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// ---------------------------------------------------------------------------

struct Status : Ctl {
  std::vector<int> parts{-1};
  std::vector<std::string> texts{""};
  std::vector<UINT> kinds{0};
  int minHeight = 0;
};

int StatusHeight(Status* s) { return std::max(s->minHeight, LineHeight(FontOf(s)) + 6); }

// With edges 100, 200 and -1 in a 300 by 20 bar with a size grip, the parts span 0 to 100, 102 to
// 200 and 202 to 280; the grip takes a square as wide as the bar is high. A right edge left of the
// start gives an empty part, not an inverted one.
RECT PartRect(HWND hwnd, Status* s, int i) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int left = i == 0 ? 0 : s->parts[(size_t)i - 1] + 2;
  int right = s->parts[(size_t)i] < 0 ? rc.right : s->parts[(size_t)i];
  if (s->parts[(size_t)i] < 0 && (UpDownStyleOf(hwnd) & SBARS_SIZEGRIP)) right = rc.right - rc.bottom;
  return RECT{left, 2, std::max(left, right), rc.bottom};
}

LRESULT CALLBACK StatusProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Status* s = Get<Status>(hwnd);
  switch (message) {
    case WM_NCCREATE: Attach(hwnd, new Status); break;
    case WM_NCDESTROY: Detach(hwnd); return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CREATE:
    case WM_SIZE:
      // Along the bottom of the parent's client area, whatever size it is given.
      if (s && GetParent(hwnd) && message == WM_CREATE) {
        RECT pr;
        GetClientRect(GetParent(hwnd), &pr);
        int h = StatusHeight(s);
        MoveWindow(hwnd, 0, pr.bottom - h, pr.right, h, FALSE);
      }
      return 0;
    case WM_SETFONT:
      if (s) s->font = (HFONT)wParam;
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return s ? (LRESULT)s->font : 0;
    case SB_SETPARTS: {
      // The limit of 256 matches SB_SETTEXT, which carries the part number in one byte.
      if (!s || wParam == 0 || wParam > 256 || !lParam) return FALSE;
      s->parts.assign((const int*)lParam, (const int*)lParam + wParam);
      // Remaining parts keep their text and kind, and added ones start empty with kind 0.
      s->texts.resize(wParam);
      s->kinds.resize(wParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case SB_GETPARTS: {
      if (!s) return 0;
      size_t n = std::min<size_t>(wParam, s->parts.size());
      if (lParam) std::copy(s->parts.begin(), s->parts.begin() + (ptrdiff_t)n, (int*)lParam);
      return (LRESULT)s->parts.size();
    }
    case SB_SETTEXT: {
      int i = (int)(wParam & 0xFF);
      if (!s || i >= (int)s->parts.size()) return FALSE;
      s->kinds[(size_t)i] = (UINT)(wParam & 0xFF00);
      // An owner-drawn part has no text, so the caller's value is kept as decimal digits, which
      // painting turns back into a number. The kind and the text must therefore change together,
      // or that conversion would meet ordinary text.
      s->texts[(size_t)i] = (s->kinds[(size_t)i] & SBT_OWNERDRAW) ? std::to_string((ULONG_PTR)lParam)
                            : lParam                              ? (const char*)lParam
                                                                  : "";
      RECT r = PartRect(hwnd, s, i);
      InvalidateRect(hwnd, &r, TRUE);
      return TRUE;
    }
    case SB_GETTEXT:
    case SB_GETTEXTLENGTH: {
      int i = (int)wParam;
      if (!s || i < 0 || i >= (int)s->parts.size()) return 0;
      const std::string& t = s->texts[(size_t)i];
      if (message == SB_GETTEXT && lParam) memcpy((char*)lParam, t.c_str(), t.size() + 1);
      // The low word is the length without the terminator and the high word is the part's drawing
      // kind.
      return MAKELRESULT((WORD)t.size(), (WORD)s->kinds[(size_t)i]);
    }
    case SB_GETRECT: {
      int i = (int)wParam;
      if (!s || i < 0 || i >= (int)s->parts.size() || !lParam) return FALSE;
      *(RECT*)lParam = PartRect(hwnd, s, i);
      return TRUE;
    }
    case SB_GETBORDERS:
      // These repeat the 2-pixel top and gap built into PartRect, so the two must change together.
      if (lParam) {
        ((int*)lParam)[0] = 0;
        ((int*)lParam)[1] = 2;
        ((int*)lParam)[2] = 2;
      }
      return TRUE;
    case SB_SETMINHEIGHT:
      if (s) s->minHeight = (int)wParam;
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (!hdc || !s) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(hdc, &rc, GetSysColorBrush(COLOR_BTNFACE));
      HGDIOBJ old = SelectObject(hdc, FontOf(s));
      SetBkMode(hdc, TRANSPARENT);
      SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
      for (int i = 0; i < (int)s->parts.size(); ++i) {
        RECT r = PartRect(hwnd, s, i);
        UINT kind = s->kinds[(size_t)i];
        if (!(kind & SBT_NOBORDERS)) DrawEdge(hdc, &r, kind & SBT_POPOUT ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
        if (kind & SBT_OWNERDRAW) {
          DRAWITEMSTRUCT dis{};
          dis.CtlID = (UINT)GetDlgCtrlID(hwnd);
          dis.itemID = (UINT)i;
          dis.hwndItem = hwnd;
          dis.hDC = hdc;
          dis.rcItem = r;
          dis.itemData = (ULONG_PTR)std::stoull(s->texts[(size_t)i]);
          // Sent rather than posted, because the structure is on the stack and the DC is valid
          // only during this paint.
          SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, (LPARAM)&dis);
          continue;
        }
        RECT t = r;
        InflateRect(&t, -3, -1);
        DrawText(hdc, s->texts[(size_t)i].c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS);
      }
      // The earlier font goes back before EndPaint gives up the DC.
      SelectObject(hdc, old);
      if (UpDownStyleOf(hwnd) & SBARS_SIZEGRIP) {
        if (QPainter* p = PfDCPainter(hdc)) {
          p->save();
          p->setPen(ToQColor(GetSysColor(COLOR_BTNSHADOW)));
          // Diagonals 4 pixels apart in the bottom right corner: a bar 20 high gets four, at 4, 8,
          // 12 and 16.
          for (int k = 4; k < rc.bottom; k += 4) p->drawLine(rc.right - k, rc.bottom - 1, rc.right - 1, rc.bottom - k);
          p->restore();
        }
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

void RegisterTreeListClasses();

// Must run before windows of these classes are created.
void RegisterCommonClasses() {
  RegisterControlClass(UPDOWN_CLASS, UpDownProc);
  RegisterControlClass(STATUSCLASSNAME, StatusProc, 0);
  RegisterTreeListClasses();
}

}  // namespace pfctl
