// The multiple-document client window ("mdiclient") of programs written
// with window procedures: its children shown as Qt MDI sub-windows, their
// activation, tiling, cascading and icon arrangement, the window menu, and
// the default frame and child procedures.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/gdi.h"
#include "widgets.h"

namespace pfui {

// Keeps a list of child windows and one active child for each client window, and mirrors them in a
// Qt area laid over that window. Requests reach the client procedure as WM_MDI messages, and
// changes of the active child go through Activate, which updates the state, tells both children,
// raises the new one in Qt and rebuilds the window menu. Clicks in Qt come back through
// MdiSubActivated as WM_CHILDACTIVATE, so the child's own procedure sees them first. The state
// exists from the client's WM_CREATE until its WM_NCDESTROY, and helpers that look it up outside
// that span get null.
struct MdiClientState {
  HWND hwnd = nullptr;
  HMENU windowMenu = nullptr;
  // Command id of the first child in the window menu; the child shown as number k (from zero) has
  // idFirst + k.
  UINT idFirst = 0;
  std::vector<HWND> children;  // creation order
  HWND active = nullptr;
  // Stays null when the client window has no widget at creation, so users of it test it first.
  QMdiArea* area = nullptr;
  // Counts children placed at a default position; PlaceMdiChild turns it into a diagonal offset.
  int cascade = 0;
  // True while Activate itself drives the Qt area, so that the resulting Qt signal is not taken
  // for a user's click.
  bool changing = false;
};

namespace {

// The Qt area over the client window. Its background is the window's own
// pixels (what its WM_ERASEBKGND and WM_PAINT drew, by default the class
// brush: the application-workspace colour), so a program that subclasses
// the client to draw a picture behind the children sees it.
class MdiArea : public QMdiArea {
 public:
  MdiArea(HWND hwnd, QWidget* parent) : QMdiArea(parent), m_hwnd(hwnd) {}

 protected:
  // Copies the part of the window image that lies under each dirty rectangle and fills whatever
  // the image does not reach with the workspace colour. With no window, client widget or image,
  // the whole dirty area gets that colour.
  void paintEvent(QPaintEvent* event) override {
    Win* w = WNoCreate(m_hwnd);
    if (w) ResizeBacking(w);  // sized late when the window was out of view
    QPainter p(viewport());
    const COLORREF c = GetSysColor(COLOR_APPWORKSPACE);
    const QColor workspace(GetRValue(c), GetGValue(c), GetBValue(c));
    if (!w || !w->client || w->backing.isNull()) {
      p.fillRect(event->rect(), workspace);
      return;
    }
    // The viewport sits inside the client widget; the backing is in the
    // client's coordinates.
    const QPoint origin = viewport()->mapTo(w->client, QPoint(0, 0));
    // The image's rectangle moved into viewport coordinates. The copy below adds origin back,
    // because the source point is counted in the image's own coordinates.
    const QRect image = QRect(QPoint(), UnitSize(w->backing)).translated(-origin);
    for (const QRect& r : event->region()) {
      const QRect inside = r & image;
      if (!inside.isEmpty()) DrawWindowImage(p, inside, w->backing, inside.topLeft() + origin);
      for (const QRect& rest : QRegion(r) - QRegion(inside)) p.fillRect(rest, workspace);
    }
  }

 private:
  HWND m_hwnd;
};

// Returns null for an unknown window and for one that has no MDI state, which includes the client
// itself during its WM_CREATE and after its WM_NCDESTROY.
MdiClientState* ClientStateOf(HWND client) {
  Win* w = W(client);
  return w ? w->mdiClient : nullptr;
}

void RefreshWindowMenu(MdiClientState* s) {
  if (!s->windowMenu || !IsMenu(s->windowMenu)) return;
  // Drop the list of earlier (and the separator before it), then list the children.
  for (int i = GetMenuItemCount(s->windowMenu) - 1; i >= 0; --i) {
    UINT id = GetMenuItemID(s->windowMenu, i);
    if (id != (UINT)-1 && id >= s->idFirst && id < s->idFirst + 0x1000)
      RemoveMenu(s->windowMenu, (UINT)i, MF_BYPOSITION);
  }
  int n = GetMenuItemCount(s->windowMenu);
  if (n > 0 && (GetMenuState(s->windowMenu, (UINT)(n - 1), MF_BYPOSITION) & MF_SEPARATOR))
    RemoveMenu(s->windowMenu, (UINT)(n - 1), MF_BYPOSITION);
  int shown = 0;
  // Numbers count visible children alone, and DefFrameProc counts the same way to map a command
  // back. With children A, hidden B and C, C becomes "&2" with id idFirst + 1; the frame then
  // skips B and finds C as the second visible child. Change both loops together.
  for (HWND c : s->children) {
    if (!IsWindowVisible(c)) continue;
    if (shown == 0) AppendMenu(s->windowMenu, MF_SEPARATOR, 0, nullptr);
    char title[256];
    GetWindowText(c, title, sizeof title);
    std::string text = "&" + std::to_string(shown + 1) + " " + title;
    AppendMenu(s->windowMenu, MF_STRING | (c == s->active ? MF_CHECKED : 0), s->idFirst + (UINT)shown, text.c_str());
    shown++;
  }
}

// Picks the visible children, in creation order, that are minimised or not minimised as asked.
// Working on a copy lets the callers move windows without holding on to the live list.
std::vector<HWND> Arrangeable(MdiClientState* s, bool skipDisabled, bool minimized) {
  std::vector<HWND> out;
  for (HWND c : s->children) {
    if (!IsWindowVisible(c) || (IsIconic(c) != (minimized ? TRUE : FALSE))) continue;
    if (skipDisabled && !IsWindowEnabled(c)) continue;
    out.push_back(c);
  }
  return out;
}

// Tiling and cascading leave this strip free at the bottom, the same strip ArrangeIcons uses; it
// is zero when no visible child is minimised.
int IconRowHeight(MdiClientState* s) {
  return Arrangeable(s, false, true).empty() ? 0 : GetSystemMetrics(SM_CYCAPTION);
}

// Makes child the active one, or leaves none active when child is null. A child that is already
// active or no longer a window changes nothing.
void Activate(MdiClientState* s, HWND child) {
  if (child == s->active || (child && !IsWindow(child))) return;
  HWND old = s->active;
  // Set before any message goes out: the focus change below can lead back here through
  // DefMDIChildProc, and the test at the top then ends that nested call at once.
  s->active = child;
  // The old child hears of the change before the new one, and both receive the same pair: the
  // window losing activation in wParam, the one gaining it in lParam.
  if (old && IsWindow(old)) {
    SendMessage(old, WM_NCACTIVATE, FALSE, 0);
    SendMessage(old, WM_MDIACTIVATE, (WPARAM)old, (LPARAM)child);
  }
  if (child) {
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Win* cw = W(child);
    if (cw && cw->sub && s->area) {
      // setActiveSubWindow raises subWindowActivated, which would arrive in MdiSubActivated; the
      // flag makes that call return.
      s->changing = true;
      s->area->setActiveSubWindow(cw->sub);
      s->changing = false;
    }
    SendMessage(child, WM_NCACTIVATE, TRUE, 0);
    SendMessage(child, WM_MDIACTIVATE, (WPARAM)old, (LPARAM)child);
    HWND top = TopLevelOf(s->hwnd);
    // Focus moves only when the frame is the active window, so activating a child in a background
    // program does not pull the keyboard away from another window.
    if (top && top == GetActiveWindow()) SetFocus(child);
  }
  RefreshWindowMenu(s);
}

void Place(HWND c, const QRect& r) {
  SetWindowPos(c, nullptr, r.x(), r.y(), r.width(), r.height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void Tile(MdiClientState* s, UINT how) {
  // Restores maximised children first, so that the rectangles given below apply to windows in
  // their normal state.
  for (HWND c : s->children)
    if (IsZoomed(c)) ShowWindow(c, SW_RESTORE);
  std::vector<HWND> list = Arrangeable(s, how & MDITILE_SKIPDISABLED, false);
  if (list.empty()) return;
  RECT cr;
  GetClientRect(s->hwnd, &cr);
  int width = cr.right, height = cr.bottom - IconRowHeight(s);
  int n = (int)list.size();
  bool horizontal = how & MDITILE_HORIZONTAL;
  // Up to three windows share one row (or column); more make a grid.
  int lines = n <= 3 ? n : (int)std::ceil(std::sqrt((double)n));
  int index = 0;
  for (int line = 0; line < lines; ++line) {
    // Spreads the windows over the lines and gives the remainder to the last ones. Five windows
    // make ceil(sqrt(5)) = 3 lines; 5 / 3 is 1 with remainder 2, so the lines hold 1, 2 and 2
    // windows.
    int inLine = n / lines + (line >= lines - n % lines ? 1 : 0);
    if (n <= 3) inLine = 1;
    for (int k = 0; k < inLine && index < n; ++k, ++index) {
      QRect r;
      if (horizontal) {
        // Each edge is computed from the full extent, so neighbours share it and rounding leaves
        // no gap: a height of 100 in three rows gives edges 0, 33, 66 and 100.
        int y0 = height * line / lines, y1 = height * (line + 1) / lines;
        int x0 = width * k / inLine, x1 = width * (k + 1) / inLine;
        r = QRect(x0, y0, x1 - x0, y1 - y0);
      } else {
        int x0 = width * line / lines, x1 = width * (line + 1) / lines;
        int y0 = height * k / inLine, y1 = height * (k + 1) / inLine;
        r = QRect(x0, y0, x1 - x0, y1 - y0);
      }
      Place(list[(size_t)index], r);
    }
  }
}

void Cascade(MdiClientState* s, UINT how) {
  for (HWND c : s->children)
    if (IsZoomed(c)) ShowWindow(c, SW_RESTORE);
  std::vector<HWND> list = Arrangeable(s, how & MDITILE_SKIPDISABLED, false);
  if (list.empty()) return;
  // The active window ends in front.
  if (s->active) {
    auto it = std::find(list.begin(), list.end(), s->active);
    if (it != list.end()) {
      // Moved to the end of the list because the loop below raises each window in turn, and the
      // last one raised stays on top.
      list.erase(it);
      list.push_back(s->active);
    }
  }
  RECT cr;
  GetClientRect(s->hwnd, &cr);
  int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  int n = (int)list.size();
  // Shrinks the windows so that the last still fits. With a client 800 wide, a step of 24 and four
  // windows, the width is 800 - 72 = 728, and the last window runs from 72 to 800. Many windows or
  // a small client stop at 100 by 60.
  int cx = std::max(100, (int)cr.right - step * (n - 1));
  int cy = std::max(60, (int)cr.bottom - IconRowHeight(s) - step * (n - 1));
  for (int i = 0; i < n; ++i) {
    Place(list[(size_t)i], QRect(i * step, i * step, cx, cy));
    SetWindowPos(list[(size_t)i], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

// Lines the minimised children up from the left along the bottom edge, advancing by each window's
// own width; their sizes stay as they are.
void ArrangeIcons(MdiClientState* s) {
  RECT cr;
  GetClientRect(s->hwnd, &cr);
  int x = 0, h = GetSystemMetrics(SM_CYCAPTION);
  for (HWND c : Arrangeable(s, false, true)) {
    Win* w = W(c);
    int cw = w ? w->rect.right - w->rect.left : 160;
    SetWindowPos(c, nullptr, x, cr.bottom - h, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    x += cw;
  }
}

// Steps through the visible children in creation order, wrapping at both ends; a null from means
// the active child. It returns null when none is visible, and with a single child it returns that
// child, which Activate ignores if it is already active.
HWND NextChild(MdiClientState* s, HWND from, bool previous) {
  std::vector<HWND> list;
  for (HWND c : s->children)
    if (IsWindowVisible(c)) list.push_back(c);
  if (list.empty()) return nullptr;
  auto it = std::find(list.begin(), list.end(), from ? from : s->active);
  long i = it == list.end() ? 0 : it - list.begin();
  long n = (long)list.size();
  // Adding n before the subtraction keeps the index from going negative: from 0 of 3, previous
  // gives (0 + 3 - 1) % 3 = 2.
  i = previous ? (i + n - 1) % n : (i + 1) % n;
  return list[(size_t)i];
}

// Works in two stages: the first switch handles messages that can arrive without state, such as
// WM_CREATE, which makes it. The second may use s freely, because the test between them sends
// stateless windows to DefWindowProc.
LRESULT CALLBACK MdiClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MdiClientState* s = ClientStateOf(hwnd);
  switch (message) {
    case WM_CREATE: {
      Win* w = W(hwnd);
      auto* cs = (CREATESTRUCT*)lParam;
      auto* state = new MdiClientState;
      state->hwnd = hwnd;
      if (cs && cs->lpCreateParams) {
        auto* ccs = (CLIENTCREATESTRUCT*)cs->lpCreateParams;
        state->windowMenu = ccs->hWindowMenu;
        state->idFirst = ccs->idFirstChild;
      }
      w->mdiClient = state;
      // The Qt area scrolls by itself: the client keeps no bars of its own.
      SetStyleBits(hwnd, 0, WS_HSCROLL | WS_VSCROLL);
      RecalcClient(hwnd, w, false);
      SyncWidgets(w);
      if (w->client) {
        state->area = new MdiArea(hwnd, w->client);
        state->area->setFrameShape(QFrame::NoFrame);
        state->area->setGeometry(w->client->rect());
        state->area->show();
        // The handler captures the window handle rather than the state, so a signal that comes
        // after the state is deleted finds null in MdiSubActivated and does nothing.
        QObject::connect(state->area, &QMdiArea::subWindowActivated, state->area,
                         [hwnd](QMdiSubWindow* sub) { MdiSubActivated(hwnd, sub); });
      }
      return 0;
    }
    case WM_NCDESTROY:
      if (Win* w = W(hwnd)) {
        delete w->mdiClient;
        // Cleared so that later lookups through ClientStateOf see no state instead of a deleted
        // one.
        w->mdiClient = nullptr;
      }
      return 0;
    case WM_SIZE:
      if (s && s->area) s->area->setGeometry(0, 0, LOWORD(lParam), HIWORD(lParam));
      // The loop runs over a copy, since resizing a child sends it messages whose handlers may
      // create or destroy children. Icons are arranged last because the bottom edge has moved.
      if (s) {
        // A maximised child takes the client's whole new size.
        for (HWND c : std::vector<HWND>(s->children))
          if (IsWindow(c) && IsZoomed(c))
            SetWindowPos(c, nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam), SWP_NOZORDER | SWP_NOACTIVATE);
        ArrangeIcons(s);
      }
      return 0;
    case WM_SETFOCUS:
      if (s && s->active) SetFocus(s->active);
      return 0;
    default: break;
  }
  if (!s) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_MDICREATE: {
      auto* mcs = (MDICREATESTRUCT*)lParam;
      if (!mcs) return 0;
      DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_CAPTION |
                    WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
      // With MDIS_ALLCHILDSTYLES the caller's style is taken as given, plus WS_CHILD. Otherwise
      // the child gets the standard frame, and only the minimise, maximise and scroll bar bits of
      // the request count.
      if (GetWindowLong(hwnd, GWL_STYLE) & MDIS_ALLCHILDSTYLES)
        style = mcs->style | WS_CHILD;
      else
        style |= mcs->style & (WS_MINIMIZE | WS_MAXIMIZE | WS_HSCROLL | WS_VSCROLL);
      // The whole MDICREATESTRUCT travels as the creation parameter, so the child finds its own
      // lParam inside it. The child enters the list in PlaceMdiChild, not here.
      HWND child = CreateWindowEx(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style, mcs->x, mcs->y, mcs->cx, mcs->cy,
                                  hwnd, nullptr, (HINSTANCE)mcs->hOwner, mcs);
      return (LRESULT)child;
    }
    case WM_MDIDESTROY:
      if (IsWindow((HWND)wParam)) DestroyWindow((HWND)wParam);
      return 0;
    case WM_MDIACTIVATE: Activate(s, (HWND)wParam); return 0;
    case WM_MDIGETACTIVE:
      // The caller may pass null when it does not need to know whether the active child is
      // maximised.
      if (lParam) *(BOOL*)lParam = s->active && IsZoomed(s->active);
      return (LRESULT)s->active;
    case WM_MDINEXT: Activate(s, NextChild(s, (HWND)wParam, lParam != 0)); return 0;
    case WM_MDIMAXIMIZE: ShowWindow((HWND)wParam, SW_MAXIMIZE); return 0;
    case WM_MDIRESTORE: ShowWindow((HWND)wParam, SW_RESTORE); return 0;
    case WM_MDITILE: Tile(s, (UINT)wParam); return TRUE;
    case WM_MDICASCADE: Cascade(s, (UINT)wParam); return TRUE;
    case WM_MDIICONARRANGE: ArrangeIcons(s); return 0;
    case WM_MDISETMENU: {
      HWND frame = GetParent(hwnd);
      // Read before SetMenu replaces it, since it is the return value. A null wParam or lParam
      // leaves the corresponding menu unchanged.
      HMENU old = GetMenu(frame);
      if (wParam) SetMenu(frame, (HMENU)wParam);
      if (lParam) s->windowMenu = (HMENU)lParam;
      RefreshWindowMenu(s);
      return (LRESULT)old;
    }
    case WM_MDIREFRESHMENU: RefreshWindowMenu(s); return (LRESULT)GetMenu(GetParent(hwnd));
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

void RegisterMdiClientClass() {
  WNDCLASS wc{};
  wc.lpfnWndProc = MdiClientProc;
  wc.lpszClassName = "mdiclient";
  wc.hbrBackground = (HBRUSH)(ULONG_PTR)(12 + 1);  // the application workspace colour
  RegisterClass(&wc);
}

// Resolves default position and size, writes them back into cs and the window's rectangle, and
// adds the child to the end of the list. Without client state the child still gets a rectangle but
// is not listed.
void PlaceMdiChild(HWND client, HWND child, Win* cw, CREATESTRUCT* cs) {
  MdiClientState* s = ClientStateOf(client);
  RECT cr{0, 0, 0, 0};
  GetClientRect(client, &cr);
  int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  if (cs->x == CW_USEDEFAULT) {
    int n = s ? s->cascade++ : 0;
    // The diagonal covers about a quarter of the shorter side and then starts over. For an 800 by
    // 600 client and a step of 24, 600 / 4 / 24 gives 6 places, so the seventh child is back at 0.
    // The lower limit of 1 keeps the remainder below from dividing by zero.
    int places = std::max(1, (int)std::min(cr.right, cr.bottom) / 4 / std::max(1, step));
    cs->x = cs->y = (n % places) * step;
  }
  if (cs->cx == CW_USEDEFAULT) {
    cs->cx = std::max(100, (int)cr.right * 3 / 4);
    cs->cy = std::max(60, (int)cr.bottom * 3 / 4);
  }
  cw->rect = RECT{cs->x, cs->y, cs->x + cs->cx, cs->y + cs->cy};
  if (s) s->children.push_back(child);
}

void MdiChildDestroyed(HWND client, HWND child) {
  MdiClientState* s = ClientStateOf(client);
  if (!s) return;
  // The child leaves the list before a successor is sought, so it cannot be chosen again.
  std::erase(s->children, child);
  if (s->active == child) {
    // With active cleared, Activate sees no old window and sends nothing to the one being
    // destroyed. The newest visible child takes over.
    s->active = nullptr;
    HWND next = nullptr;
    for (auto it = s->children.rbegin(); it != s->children.rend(); ++it)
      if (IsWindowVisible(*it)) {
        next = *it;
        break;
      }
    if (next) Activate(s, next);
  }
  RefreshWindowMenu(s);
}

void MdiSubActivated(HWND client, QMdiSubWindow* sub) {
  MdiClientState* s = ClientStateOf(client);
  // Ignores the echo of Activate's own call and Qt's signal with no sub-window.
  if (!s || s->changing || !sub) return;
  for (HWND c : s->children) {
    Win* w = W(c);
    if (w && w->sub == sub && c != s->active) {
      // Sent to the child instead of calling Activate directly, so a program's procedure can react
      // before DefMDIChildProc activates it. The loop ends here because the handler may change the
      // list.
      SendMessage(c, WM_CHILDACTIVATE, 0, 0);
      return;
    }
  }
}

bool MdiClientDefault(HWND, UINT, WPARAM, LPARAM, LRESULT*) { return false; }

}  // namespace pfui

using namespace pfui;

HWND CreateMDIWindow(LPCTSTR className, LPCTSTR title, DWORD style, int x, int y, int width, int height, HWND client,
                     HINSTANCE instance, LPARAM lParam) {
  MDICREATESTRUCT mcs{className, title, (HANDLE)instance, x, y, width, height, style, lParam};
  // SendMessage returns after the child is created, so the structure on the stack lives long
  // enough.
  return (HWND)SendMessage(client, WM_MDICREATE, 0, (LPARAM)&mcs);
}

LRESULT DefFrameProc(HWND frame, HWND client, UINT message, WPARAM wParam, LPARAM lParam) {
  MdiClientState* s = client ? ClientStateOf(client) : nullptr;
  switch (message) {
    case WM_COMMAND:
      // A zero lParam marks a menu or accelerator command; a control would pass its window handle.
      // An id beyond the listed children falls through to DefWindowProc.
      if (s && lParam == 0 && LOWORD(wParam) >= s->idFirst) {
        UINT n = LOWORD(wParam) - s->idFirst;
        UINT shown = 0;
        for (HWND c : s->children) {
          if (!IsWindowVisible(c)) continue;
          if (shown++ == n) {
            if (IsIconic(c)) ShowWindow(c, SW_RESTORE);
            Activate(s, c);
            return 0;
          }
        }
      }
      break;
    case WM_SIZE:
      if (client && IsWindow(client)) {
        RECT r;
        GetClientRect(frame, &r);
        MoveWindow(client, 0, 0, r.right, r.bottom, TRUE);
      }
      return 0;
    case WM_SETFOCUS:
      // Focus is handed on in two steps: the frame gives it to the client, and the client gives it
      // to its active child.
      if (client && IsWindow(client)) SetFocus(client);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a WM_SYSCOMMAND wParam are reserved for the system, so they are
      // masked off before comparing.
      if (s && (wParam & 0xFFF0) == SC_NEXTWINDOW) {
        Activate(s, NextChild(s, nullptr, false));
        return 0;
      }
      break;
    default: break;
  }
  return DefWindowProc(frame, message, wParam, lParam);
}

LRESULT DefMDIChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND client = GetParent(hwnd);
  MdiClientState* s = client ? ClientStateOf(client) : nullptr;
  switch (message) {
    case WM_CHILDACTIVATE:
      if (s) Activate(s, hwnd);
      return 0;
    case WM_SETFOCUS:
      if (s && s->active != hwnd) Activate(s, hwnd);
      return 0;
    case WM_CLOSE:
      // Closing goes through the client, whose WM_MDIDESTROY handler destroys the window.
      if (client) SendMessage(client, WM_MDIDESTROY, (WPARAM)hwnd, 0);
      return 0;
    case WM_SETTEXT: {
      // The default handling stores the new title first, because the menu refresh reads it back
      // from the window.
      LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      if (s) RefreshWindowMenu(s);
      return r;
    }
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_NEXTWINDOW:
          if (s) Activate(s, NextChild(s, hwnd, false));
          return 0;
        case SC_PREVWINDOW:
          if (s) Activate(s, NextChild(s, hwnd, true));
          return 0;
        default: break;
      }
      break;
    default: break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Handles Ctrl+F4 (close the active child) and Ctrl+F6 (next child, or previous with Shift). TRUE
// means the key is used up and the message loop should not dispatch it.
BOOL TranslateMDISysAccel(HWND client, LPMSG msg) {
  MdiClientState* s = client ? ClientStateOf(client) : nullptr;
  if (!s || !msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  // GetKeyState returns a negative value while the key is down.
  if (GetKeyState(VK_CONTROL) >= 0 || !s->active) return FALSE;
  if (msg->wParam == VK_F4) {
    SendMessage(s->active, WM_SYSCOMMAND, SC_CLOSE, 0);
    return TRUE;
  }
  if (msg->wParam == VK_F6) {
    Activate(s, NextChild(s, nullptr, GetKeyState(VK_SHIFT) < 0));
    return TRUE;
  }
  return FALSE;
}
