// Window records, creation and destruction, geometry, showing, z-order,
// the window tree and window text.
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "widgets.h"

namespace pfui {

namespace {

// The table owns the records, and the map itself is never deleted, so lookups made while static
// objects are torn down at exit still find it. Records sit behind unique_ptr, so a raw Win* stays
// good when the map rehashes and ends only when its entry is erased.
std::unordered_map<HWND, std::unique_ptr<Win>>& WindowTable() {
  static auto* t = new std::unordered_map<HWND, std::unique_ptr<Win>>;
  return *t;
}

int g_nextDefault = 0;  // cascade of top-level windows at the default position

}  // namespace

// Guards the table, not the fields of the records in it. It is recursive so that code already
// holding it may call WNoCreate or W. The loops over the table collect handles under it and let it
// go before they send messages or call into windows.
std::recursive_mutex& Lock() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

// Finds a record without ever making one. The destruction hooks use it so that a window on its way
// out does not get a fresh record. The pointer outlives the lock taken here and is good until
// Drop.
Win* WNoCreate(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  auto it = WindowTable().find(hwnd);
  return it == WindowTable().end() ? nullptr : it->second.get();
}

// Returns the record, making one on demand for a live window that has none. Such a record gets
// only the handle, the thread and, for a child, the parent; the window is not added to the
// parent's children list. Null or dead handles give null, which callers treat as a bad window.
Win* W(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (Win* w = WNoCreate(hwnd)) return w;
  if (!IsWindow(hwnd)) return nullptr;
  // A window made before the interface started: a hidden record.
  auto w = std::make_unique<Win>();
  w->hwnd = hwnd;
  w->thread = GetWindowThreadProcessId(hwnd, nullptr);
  HWND parent = (HWND)GetWindowLongPtr(hwnd, GWLP_HWNDPARENT);
  if (Style(hwnd) & WS_CHILD) w->parent = parent;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Win* raw = w.get();
  WindowTable()[hwnd] = std::move(w);
  return raw;
}

// Frees the record, so every Win* for this window dangles afterwards. OnDestroyed therefore calls
// it as its last step.
void Drop(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  WindowTable().erase(hwnd);
}

std::vector<HWND> TopLevels() {
  std::vector<HWND> tops;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    for (auto& [h, w] : WindowTable())
      if (!w->parent) tops.push_back(h);
  }
  // The map has no defined order; sorting by handle value gives the same list for the same set of
  // windows.
  std::sort(tops.begin(), tops.end());
  return tops;
}

// True means the call was refused and the last error is set, so the caller just returns its
// failure value. A null or unknown window has owner 0 and gives false, which leaves the bad handle
// for the caller's own check to report.
bool Foreign(HWND hwnd, const char* call) {
  DWORD owner = hwnd ? GetWindowThreadProcessId(hwnd, nullptr) : 0;
  if (owner == 0 || owner == GetCurrentThreadId()) return false;
  PfTrace("%s: window %p belongs to thread %lu, refused on thread %lu\n", call, (void*)hwnd, (unsigned long)owner,
          (unsigned long)GetCurrentThreadId());
  SetLastError(ERROR_ACCESS_DENIED);
  return true;
}

DWORD Style(HWND hwnd) { return (DWORD)GetWindowLong(hwnd, GWL_STYLE); }
DWORD ExStyle(HWND hwnd) { return (DWORD)GetWindowLong(hwnd, GWL_EXSTYLE); }
// Bits are cleared before they are set, so a bit named in both masks ends up set.
void SetStyleBits(HWND hwnd, DWORD set, DWORD clear) {
  SetWindowLong(hwnd, GWL_STYLE, (LONG)((Style(hwnd) & ~clear) | set));
}
UINT ClassStyle(HWND hwnd) { return (UINT)GetClassLongPtr(hwnd, GCL_STYLE); }

// QRect::right() is the last pixel inside, one less than RECT's right, so both conversions go
// through the width and height. A RECT from 10 to 30 becomes x 10, width 20, whose right() is 29;
// FromQ adds 10 + 20 and gets 30 back.
QRect ToQ(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
RECT FromQ(const QRect& r) { return RECT{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }

bool IsTopLevel(Win* w) { return !w->parent; }

// Climbs parents, not owners: an owned dialog is its own top level. Gives null when the window or
// a parent on the way has no record.
HWND TopLevelOf(HWND hwnd) {
  for (Win* w = W(hwnd); w; w = W(w->parent)) {
    if (!w->parent) return w->hwnd;
  }
  return nullptr;
}

// The window and each of its parents must carry WS_VISIBLE; owners do not count. A null handle
// skips the loop, which is why the last line tests it.
bool IsVisibleChain(HWND hwnd) {
  for (HWND h = hwnd; h;) {
    if (!(Style(h) & WS_VISIBLE)) return false;
    Win* w = W(h);
    if (!w) return false;
    h = w->parent;
  }
  return hwnd != nullptr;
}

// Screen position of the client area's top-left corner. A child's rect is relative to its parent's
// client area and a top-level rect to the screen, so the offsets add up along the chain. With a
// top-level window at (100,100) whose client starts at (1,21), and a child at (10,5) whose client
// starts at (1,1), the child's origin is (112,127).
POINT ClientOrigin(HWND hwnd) {
  POINT p{0, 0};
  for (Win* w = W(hwnd); w; w = W(w->parent)) {
    p.x += w->rect.left + w->clientInWindow.left;
    p.y += w->rect.top + w->clientInWindow.top;
    if (!w->parent) break;
  }
  return p;
}

RECT ClientRectOf(Win* w) {
  return RECT{0, 0, std::max<LONG>(0, w->clientInWindow.right - w->clientInWindow.left),
              std::max<LONG>(0, w->clientInWindow.bottom - w->clientInWindow.top)};
}

// Space between the window rectangle and the client area when the window is not asked. A child
// with WS_BORDER and WS_EX_CLIENTEDGE gets 1 + 2 = 3 pixels on each side, and a vertical scroll
// bar adds its width on the right. WS_CAPTION contains the WS_BORDER bit, so the caption test must
// compare the whole mask.
QMargins DefaultInsets(HWND hwnd, Win* w) {
  DWORD style = Style(hwnd), ex = ExStyle(hwnd);
  int edge = 0;
  // A top-level window with a caption gets its frame from the desktop,
  // outside its rectangle.
  if ((style & WS_BORDER) && (w->parent || (style & WS_CAPTION) != WS_CAPTION)) edge += 1;
  if (ex & WS_EX_CLIENTEDGE) edge += 2;
  QMargins m(edge, edge, edge, edge);
  if (w->mdiChild) m += w->mdiMargins;
  if (w->menu && !w->parent) m.setTop(m.top() + GetSystemMetrics(SM_CYMENU));
  if ((style & WS_VSCROLL) || w->bars[SB_VERT].shown) m.setRight(m.right() + GetSystemMetrics(SM_CXVSCROLL));
  if ((style & WS_HSCROLL) || w->bars[SB_HORZ].shown) m.setBottom(m.bottom() + GetSystemMetrics(SM_CYHSCROLL));
  return m;
}

// With sendMessage the window procedure decides the client area through WM_NCCALCSIZE; without it
// DefaultInsets is applied directly, as OnCreated does while the window is still being made.
// Either way the rectangle starts as the window's own, in the parent's client or screen
// coordinates.
void RecalcClient(HWND hwnd, Win* w, bool sendMessage) {
  NCCALCSIZE_PARAMS params{};
  params.rgrc[0] = w->rect;
  if (sendMessage) {
    SendMessage(hwnd, WM_NCCALCSIZE, FALSE, (LPARAM)&params.rgrc[0]);
  } else {
    QMargins m = DefaultInsets(hwnd, w);
    params.rgrc[0].left += m.left();
    params.rgrc[0].top += m.top();
    params.rgrc[0].right -= m.right();
    params.rgrc[0].bottom -= m.bottom();
  }
  RECT& c = params.rgrc[0];
  // Insets larger than the window would turn the rectangle inside out. A window 4 wide with 3 on
  // each side gives left 3 and right 1; right is pulled up to 3, so the client is empty rather
  // than negative.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  // Stored relative to the window's own corner, so a plain move leaves it unchanged and
  // SetWindowPos can compare old and new client sizes.
  w->clientInWindow = RECT{c.left - w->rect.left, c.top - w->rect.top, c.right - w->rect.left, c.bottom - w->rect.top};
}

namespace {

// Where a window goes when created at the default position or size.
void DefaultPlacement(Win* w, CREATESTRUCT* cs) {
  if (w->mdiChild) return;  // the client places its children
  if (w->parent) {
    // Only x and cx are tested for CW_USEDEFAULT; each decides for its partner too, so a y or cy
    // given beside it is overwritten. Children go to 0,0 with no size.
    if (cs->x == CW_USEDEFAULT) cs->x = cs->y = 0;
    if (cs->cx == CW_USEDEFAULT) cs->cx = cs->cy = 0;
    return;
  }
  RECT work;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  if (cs->x == CW_USEDEFAULT) {
    // Eight steps of 26 pixels, then round again: the first window sits 40 from the work area's
    // corner, the second 66, the eighth 222 and the ninth 40 again.
    int step = (g_nextDefault++ % 8) * 26;
    cs->x = work.left + 40 + step;
    cs->y = work.top + 40 + step;
  }
  if (cs->cx == CW_USEDEFAULT) {
    cs->cx = (work.right - work.left) * 3 / 4;
    cs->cy = (work.bottom - work.top) * 3 / 4;
  }
}

// Takes the parent as given at creation so that HWND_MESSAGE can still be recognised. A child
// needs a parent that already has a client widget. A top-level window needs one of the listed
// styles; one that has none can still get its widgets later, in ShowWindow.
bool WantsWidget(HWND parent, DWORD style) {
  if (!UiRunning() || !OnUiThread() || parent == HWND_MESSAGE) return false;
  if (style & WS_CHILD) {
    Win* p = W(parent);
    return p && p->client;
  }
  return (style & (WS_VISIBLE | WS_POPUP | WS_CAPTION | WS_THICKFRAME)) != 0;
}

// One hook for each thread, so it sees just the windows created on the thread that set it.
thread_local PfCreateWindowHook t_createHook = nullptr;

// The order matters here. The record enters the table first, so that the hook and the
// WM_GETMINMAXINFO handler find it through W. Default positions are then resolved, the size limits
// applied and the rectangle stored; the client area is worked out from that rectangle, and the
// widgets are made last, from a complete record.
void OnCreated(HWND hwnd, CREATESTRUCT* cs) {
  auto rec = std::make_unique<Win>();
  Win* w = rec.get();
  w->hwnd = hwnd;
  w->thread = GetCurrentThreadId();
  w->messageOnly = cs->hwndParent == HWND_MESSAGE;
  HWND parent = w->messageOnly ? nullptr : cs->hwndParent;
  // For a child, hMenu carries the control id, so it is kept as a menu only for other windows. An
  // owner given as a child window is replaced by that child's top-level window.
  if (cs->style & WS_CHILD) {
    w->parent = parent;
  } else {
    w->owner = parent ? TopLevelOf(parent) : nullptr;
    w->menu = cs->hMenu;
  }
  // A name whose value fits in 16 bits is a resource number, not a string pointer, and must not be
  // read. A value of 100 shifted right by 16 is 0, so the text stays empty, as it does for null.
  w->text = cs->lpszName && !((ULONG_PTR)cs->lpszName >> 16 == 0) ? cs->lpszName : "";
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    WindowTable()[hwnd] = std::move(rec);
  }
  if (w->parent) {
    if (Win* p = W(w->parent)) p->children.push_back(hwnd);  // new children go to the bottom
  }
  if (cs->dwExStyle & WS_EX_MDICHILD) w->mdiChild = true;
  if (t_createHook) t_createHook(hwnd, cs);
  DefaultPlacement(w, cs);
  // The window shows itself after WM_CREATE, through ShowWindow.
  if (cs->style & WS_VISIBLE) SetStyleBits(hwnd, 0, WS_VISIBLE);
  bool resizable = !w->parent || (cs->style & WS_THICKFRAME);
  if (resizable && !w->mdiChild && (cs->style & (WS_CAPTION | WS_THICKFRAME))) {
    MINMAXINFO mmi{};
    RECT work;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    mmi.ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
    mmi.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXSCREEN) + 12, GetSystemMetrics(SM_CYSCREEN) + 12};
    mmi.ptMinTrackSize = POINT{112, 27};
    SendMessage(hwnd, WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
    // std::clamp needs its lower bound not above its upper one, and the window may have answered
    // with a maximum below its minimum. The inner max lets the minimum win: with minimum 300 and
    // maximum 200, a width of 250 becomes 300.
    cs->cx = std::clamp<int>(cs->cx, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
    cs->cy = std::clamp<int>(cs->cy, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
  }
  if (w->mdiChild && w->parent) {
    PlaceMdiChild(w->parent, hwnd, w, cs);
  } else {
    w->rect = RECT{cs->x, cs->y, cs->x + cs->cx, cs->y + cs->cy};
  }
  w->normalRect = w->rect;
  RecalcClient(hwnd, w, false);
  if (WantsWidget(cs->hwndParent, cs->style)) MakeWidgets(hwnd, w);
}

// Sends the first size and move, tells the parents, then shows the window. A handler may destroy
// the window in any of these messages, which frees the record, so IsWindow is asked again before w
// is next used.
void OnAfterCreate(HWND hwnd, const CREATESTRUCT* cs) {
  Win* w = W(hwnd);
  if (!w) return;
  RECT c = ClientRectOf(w);
  SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
  if (!IsWindow(hwnd)) return;
  SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left + w->clientInWindow.left, w->rect.top + w->clientInWindow.top));
  if (!IsWindow(hwnd)) return;
  if (w->parent && !(cs->dwExStyle & 0x4L /* WS_EX_NOPARENTNOTIFY */)) {
    // Climbs from the parent upwards. A parent that itself has the no-notify bit still gets the
    // message, but nothing above it does. The record is looked up afresh after each send because
    // the handler may have destroyed that parent.
    for (HWND p = w->parent; p; p = W(p) ? W(p)->parent : nullptr) {
      SendMessage(p, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, (WORD)(LONG_PTR)cs->hMenu), (LPARAM)hwnd);
      if (ExStyle(p) & 0x4L) break;
    }
  }
  if (!IsWindow(hwnd)) return;
  // cs still holds the requested WS_VISIBLE, though OnCreated cleared it from the window itself.
  // ShowWindow therefore sees a hidden window and goes through the full showing path. If both size
  // styles are given, maximised wins.
  if (cs->style & WS_VISIBLE) {
    int cmd = (cs->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (cs->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW;
    ShowWindow(hwnd, cmd);
  }
}

void OnDestroying(HWND hwnd) {
  Win* w = WNoCreate(hwnd);
  if (!w) return;
  OnWindowDestroying(hwnd);
  if (Style(hwnd) & WS_VISIBLE) {
    SetStyleBits(hwnd, 0, WS_VISIBLE);
    if (w->frame) {
      // An MDI child's frame lives inside a QMdiSubWindow, so hiding, showing and stacking must
      // act on the sub-window. SetWindowPos and Restack make the same choice.
      QWidget* outer = w->sub ? (QWidget*)w->sub : (QWidget*)w->frame;
      outer->hide();
    }
  }
}

// Unlinks the window from its parent and drops what refers to it before the widgets go, and frees
// the record last, since every step reads it. The menu bar's menu is destroyed only for a
// top-level window and only if it still exists, as the program may have destroyed it already.
void OnDestroyed(HWND hwnd) {
  Win* w = WNoCreate(hwnd);
  if (!w) return;
  if (w->parent) {
    if (Win* p = WNoCreate(w->parent)) std::erase(p->children, hwnd);
    if (w->mdiChild) MdiChildDestroyed(w->parent, hwnd);
  }
  ClearHandleRefs(hwnd);
  ForgetDCs(hwnd);
  DestroyWidgets(w);
  if (w->dropTarget) w->dropTarget->Release();
  if (w->menu && IsMenu(w->menu) && !w->parent) DestroyMenu(w->menu);
  if (w->sysMenu) DestroyMenu(w->sysMenu);
  Drop(hwnd);
}

}  // namespace

// Installed by the loop module.
void InstallWindowHookFns(PfWindowHooks& hooks);
void InstallWindowHookFns(PfWindowHooks& hooks) {
  hooks.created = OnCreated;
  hooks.afterCreate = OnAfterCreate;
  hooks.destroying = OnDestroying;
  hooks.destroyed = OnDestroyed;
}

// Moves the widgets to the record's geometry.
void SyncWidgets(Win* w) {
  if (!w->frame) return;
  w->applying = true;
  QRect r = ToQ(w->rect);
  if (w->sub) {
    w->sub->setGeometry(r);
  } else {
    w->frame->setGeometry(r);
  }
  // The client rectangle is relative to the whole window. For an MDI child it is shifted by where
  // the frame sits in the sub-window: a client at (8,30) with the frame at (4,26) is placed at
  // (4,4) in the frame.
  QRect c = ToQ(w->clientInWindow);
  if (w->sub) {
    // The frame fills the sub-window's content; the client sits inside it.
    QPoint off = w->frame->mapTo(w->sub, QPoint(0, 0));
    c.translate(-off);
  }
  w->client->setGeometry(c);
  w->applying = false;
  UpdateScrollWidgets(w->hwnd, w);
  // The menu bar takes the strip right above the client, of the same height that DefaultInsets
  // reserved for it.
  if (w->menuBar)
    w->menuBar->setGeometry(
        QRect(c.left(), c.top() - GetSystemMetrics(SM_CYMENU), c.width(), GetSystemMetrics(SM_CYMENU)));
  // A window out of view takes its new backing size when it is next drawn
  // (a DC, a paint, the widget's own paint): a frame laid out several times
  // before it first shows would otherwise make and fill an image each time.
  // A DC that is out keeps following the window at once.
  if (IsVisibleChain(w->hwnd) || HasLiveDCs(w->hwnd)) ResizeBacking(w);
}

}  // namespace pfui

using namespace pfui;

// ---------------------------------------------------------------------------
// Text and class.

BOOL SetWindowText(HWND hwnd, LPCTSTR text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return (BOOL)SendMessage(hwnd, WM_SETTEXT, 0, (LPARAM)(text ? text : ""));
}

int GetWindowText(HWND hwnd, LPTSTR text, int maxCount) {
  if (!text || maxCount <= 0) return 0;
  // Terminated before the message goes out, so a window that does not answer WM_GETTEXT leaves an
  // empty string and not old buffer contents.
  text[0] = 0;
  return (int)SendMessage(hwnd, WM_GETTEXT, (WPARAM)maxCount, (LPARAM)text);
}

int GetWindowTextLength(HWND hwnd) { return (int)SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0); }

// Handles are gathered under the lock and examined after it is released, so each is checked with
// IsWindow first. Owned windows and tooltips do not count, even when they are topmost and visible.
bool pfui::TopmostWindowShown(HWND except) {
  std::vector<HWND> tops;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    for (auto& [h, w] : WindowTable())
      if (!w->parent && !w->owner && h != except) tops.push_back(h);
  }
  for (HWND h : tops) {
    char cls[64];
    if (!IsWindow(h) || !IsWindowVisible(h) || !(ExStyle(h) & WS_EX_TOPMOST)) continue;
    if (GetClassName(h, cls, sizeof cls) && strcasecmp(cls, "tooltips_class32") == 0) continue;
    return true;
  }
  return false;
}

// A null class or title matches anything. Classes compare without case, titles exactly and against
// the record's text, with no message sent. If several windows match, the lowest handle wins.
HWND FindWindow(LPCTSTR className, LPCTSTR windowName) {
  std::vector<HWND> tops;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    for (auto& [h, w] : WindowTable())
      if (!w->parent) tops.push_back(h);
  }
  std::sort(tops.begin(), tops.end());
  for (HWND h : tops) {
    if (!IsWindow(h)) continue;
    char buf[256];
    if (className) {
      if (!GetClassName(h, buf, sizeof buf) || strcasecmp(buf, className) != 0) continue;
    }
    if (windowName) {
      Win* w = W(h);
      if (!w || w->text != windowName) continue;
    }
    return h;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Rectangles and points.

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Win* w = W(hwnd);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = ClientRectOf(w);
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Win* w = W(hwnd);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A child's rect is relative to the parent's client area, so the parent's origin is added: a
  // left of 10 under an origin of 101 gives 111. The window's own client origin would wrongly add
  // its borders.
  POINT o = w->parent ? ClientOrigin(w->parent) : POINT{0, 0};
  *rect = RECT{w->rect.left + o.x, w->rect.top + o.y, w->rect.right + o.x, w->rect.bottom + o.y};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  if (!W(hwnd) || !point) return FALSE;
  POINT o = ClientOrigin(hwnd);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  if (!W(hwnd) || !point) return FALSE;
  POINT o = ClientOrigin(hwnd);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  if ((from && !W(from)) || (to && !W(to))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  POINT a = from ? ClientOrigin(from) : POINT{0, 0};
  POINT b = to ? ClientOrigin(to) : POINT{0, 0};
  // Null stands for the screen, at origin 0,0. From origin (112,127) to origin (101,121) the shift
  // is (11,6), so point (5,5) becomes (16,11). The return value packs the shift, dx in the low
  // word and dy in the high word, each cut to 16 bits.
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // Two windows with the same origin return 0, just as a failure does; the cleared error lets the
  // caller tell them apart.
  SetLastError(0);
  return MAKELONG((WORD)(SHORT)dx, (WORD)(SHORT)dy);
}

// ---------------------------------------------------------------------------
// Moving, sizing, z-order.

namespace {

// Keeps two orders in step: the parent's children list, whose front is the top, and the stacking
// of the Qt widgets. To go after a sibling means right below it: in A, B, C, moving C after A
// gives A, C, B. An unknown sibling sends the window to the end of the list.
void Restack(Win* w, HWND hwnd, HWND after) {
  Win* p = w->parent ? W(w->parent) : nullptr;
  if (p) {
    auto& v = p->children;
    std::erase(v, hwnd);
    if (after == HWND_BOTTOM) {
      v.push_back(hwnd);
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
      v.insert(v.begin(), hwnd);
    } else {
      auto it = std::find(v.begin(), v.end(), after);
      v.insert(it == v.end() ? v.end() : it + 1, hwnd);
    }
  }
  if (!w->frame) return;
  QWidget* outer = w->sub ? (QWidget*)w->sub : (QWidget*)w->frame;
  if (after == HWND_BOTTOM) {
    outer->lower();
  } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    if (!w->parent && after != HWND_TOP) {
      bool top = after == HWND_TOPMOST;
      SetWindowLong(hwnd, GWL_EXSTYLE, (LONG)(top ? ExStyle(hwnd) | WS_EX_TOPMOST : ExStyle(hwnd) & ~WS_EX_TOPMOST));
      // Qt hides a widget when its window flags change, so one that was on screen has to be shown
      // again.
      bool shown = outer->isVisible();
      outer->setWindowFlag(Qt::WindowStaysOnTopHint, top);
      if (shown) outer->show();
    }
    outer->raise();
  } else if (Win* a = W(after); a && a->frame) {
    outer->stackUnder(a->sub ? (QWidget*)a->sub : (QWidget*)a->frame);
  }
}

}  // namespace

// Settles the geometry with the window, updates the record, then the widgets, then asks for
// painting, and reports last. Most moving, sizing and showing in this module comes through here,
// so the record, the style bits and the widgets change together.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  if (Foreign(hwnd, "SetWindowPos")) return FALSE;
  Win* w = W(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
  // The window's present place and size are filled in for whatever is not to change, so the
  // WM_WINDOWPOSCHANGING handler sees real values and not the caller's ignored ones.
  if (flags & SWP_NOMOVE) {
    wp.x = w->rect.left;
    wp.y = w->rect.top;
  }
  if (flags & SWP_NOSIZE) {
    wp.cx = w->rect.right - w->rect.left;
    wp.cy = w->rect.bottom - w->rect.top;
  }
  if (!(flags & SWP_NOSENDCHANGING)) {
    SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, (LPARAM)&wp);
    if (!IsWindow(hwnd)) return FALSE;
  }
  // The handler may have edited the flags as well as the numbers, for instance added SWP_NOSIZE,
  // so from here on only its version counts.
  flags = wp.flags;
  RECT old = w->rect;
  RECT oldClient = w->clientInWindow;
  // The move comes before the size, because the new right and bottom are measured from the new
  // left and top.
  if (!(flags & SWP_NOMOVE)) OffsetRect(&w->rect, wp.x - w->rect.left, wp.y - w->rect.top);
  if (!(flags & SWP_NOSIZE)) {
    w->rect.right = w->rect.left + std::max(0, wp.cx);
    w->rect.bottom = w->rect.top + std::max(0, wp.cy);
  }
  bool moved = old.left != w->rect.left || old.top != w->rect.top;
  bool sized = (old.right - old.left) != (w->rect.right - w->rect.left) ||
               (old.bottom - old.top) != (w->rect.bottom - w->rect.top);
  if (sized || moved || (flags & SWP_FRAMECHANGED)) RecalcClient(hwnd, w, true);
  // Only the normal state updates the restore rectangle; otherwise maximising would overwrite the
  // place to return to.
  if (w->showState == SW_SHOWNORMAL) w->normalRect = w->rect;
  if (!(flags & SWP_NOZORDER)) Restack(w, hwnd, wp.hwndInsertAfter);
  bool wasVisible = Style(hwnd) & WS_VISIBLE;
  // The style bit changes before SyncWidgets, which reads it through IsVisibleChain to decide
  // whether the backing must be resized now.
  if ((flags & SWP_SHOWWINDOW) && !wasVisible) SetStyleBits(hwnd, WS_VISIBLE, 0);
  if ((flags & SWP_HIDEWINDOW) && wasVisible) SetStyleBits(hwnd, 0, WS_VISIBLE);
  SyncWidgets(w);
  bool visible = Style(hwnd) & WS_VISIBLE;
  if (w->frame && visible != wasVisible) {
    QWidget* outer = w->sub ? (QWidget*)w->sub : (QWidget*)w->frame;
    w->applying = true;
    if (visible) {
      // Set for this one show and cleared right after, so a later show activates as usual.
      if (!w->parent && (flags & SWP_NOACTIVATE)) outer->setAttribute(Qt::WA_ShowWithoutActivating, true);
      outer->show();
      outer->setAttribute(Qt::WA_ShowWithoutActivating, false);
    } else {
      outer->hide();
    }
    w->applying = false;
  }
  // The frame is drawn again when it changed or came into view. Frames out
  // of view (a parent hidden) are drawn when their window comes into view:
  // the children's frames are then marked for WM_NCPAINT.
  const bool inView = visible && IsVisibleChain(hwnd);
  if (!(flags & SWP_NOREDRAW) && inView && w->frame && !w->sub && HasNonClientArea(w) &&
      (!wasVisible || sized || (flags & SWP_FRAMECHANGED)))
    SendMessage(hwnd, WM_NCPAINT, 1, 0);
  if (!(flags & SWP_NOREDRAW) && inView && !wasVisible && IsWindow(hwnd)) InvalidateChildFrames(hwnd, w);
  // What changed size or came into view needs painting.
  if (!(flags & SWP_NOREDRAW) && visible) {
    RECT nc = w->clientInWindow;
    bool clientSized = (nc.right - nc.left) != (oldClient.right - oldClient.left) ||
                       (nc.bottom - nc.top) != (oldClient.bottom - oldClient.top);
    UINT cls = ClassStyle(hwnd);
    if (!wasVisible || (flags & SWP_FRAMECHANGED) || (clientSized && (cls & (CS_HREDRAW | CS_VREDRAW))))
      InvalidateInternal(hwnd, w, QRegion(ToQ(ClientRectOf(w))), true, !wasVisible ? kAllChildren : kChildrenByStyle);
    if (wasVisible && clientSized) {
      // Just the newly uncovered part: going from 100x50 to 120x50 leaves a strip 20 wide starting
      // at x 100. Shrinking leaves nothing.
      QRegion grown = QRegion(ToQ(ClientRectOf(w))) -
                      QRegion(QRect(0, 0, oldClient.right - oldClient.left, oldClient.bottom - oldClient.top));
      // Children reaching into the new area come into view there, whether
      // or not the window clips them out of its own painting.
      if (!grown.isEmpty()) InvalidateInternal(hwnd, w, grown, true, kAllChildren);
    }
  }
  if (wasVisible && !visible && w->parent) {
    if (Win* p = W(w->parent)) {
      // The rectangle is already in the parent's client coordinates; the old one is used because
      // that is where the child was last seen.
      QRect r = ToQ(old);
      InvalidateInternal(w->parent, p, QRegion(r), true, kChildrenByStyle);
    }
  }
  {
    RECT nc = w->clientInWindow;
    bool clientSized = (nc.right - nc.left) != (oldClient.right - oldClient.left) ||
                       (nc.bottom - nc.top) != (oldClient.bottom - oldClient.top);
    // The move and size flags are rebuilt from what really happened, so a call that asks for the
    // present position reports SWP_NOMOVE. A client area that changed inside an unchanged window
    // still counts as a size change.
    wp.flags &= ~(UINT)(SWP_NOMOVE | SWP_NOSIZE);
    if (!moved) wp.flags |= SWP_NOMOVE;
    if (!sized && !clientSized) wp.flags |= SWP_NOSIZE;
    wp.x = w->rect.left;
    wp.y = w->rect.top;
    wp.cx = w->rect.right - w->rect.left;
    wp.cy = w->rect.bottom - w->rect.top;
    SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, (LPARAM)&wp);
  }
  if ((flags & SWP_SHOWWINDOW) && !wasVisible && !w->parent && !(flags & SWP_NOACTIVATE))
    ActivateInternal(hwnd, WA_ACTIVE);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

namespace {
// An HDWP is a pointer to one of these. EndDeferWindowPos frees it, and so does a failed
// DeferWindowPos, after which the old handle must not be used again.
struct DeferBatch {
  std::vector<WINDOWPOS> items;
};
}  // namespace

HDWP BeginDeferWindowPos(int count) {
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* b = new DeferBatch;
  b->items.reserve((size_t)count);
  return (HDWP)b;
}

HDWP DeferWindowPos(HDWP batch, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  if (!batch) return nullptr;
  auto* b = (DeferBatch*)batch;
  if (!IsWindow(hwnd)) {
    // A bad window spoils the batch, as on the platform.
    delete b;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  b->items.push_back(WINDOWPOS{hwnd, insertAfter, x, y, cx, cy, flags});
  return batch;
}

BOOL EndDeferWindowPos(HDWP batch) {
  if (!batch) return FALSE;
  auto* b = (DeferBatch*)batch;
  BOOL ok = TRUE;
  // Applied one by one in the order they were added. One failure does not stop the rest; it only
  // turns the result to FALSE.
  for (const WINDOWPOS& wp : b->items)
    if (!SetWindowPos(wp.hwnd, wp.hwndInsertAfter, wp.x, wp.y, wp.cx, wp.cy, wp.flags)) ok = FALSE;
  delete b;
  return ok;
}

// ---------------------------------------------------------------------------
// Showing.

namespace {

RECT MaximizedRect(Win* w) {
  if (w->parent) {
    Win* p = W(w->parent);
    RECT c = p ? ClientRectOf(p) : RECT{0, 0, 0, 0};
    return c;
  }
  RECT work;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  // The window may ask for another maximised size and place.
  MINMAXINFO mmi{};
  mmi.ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
  mmi.ptMaxPosition = POINT{work.left, work.top};
  mmi.ptMinTrackSize = POINT{112, 27};
  mmi.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXSCREEN) + 12, GetSystemMetrics(SM_CYSCREEN) + 12};
  SendMessage(w->hwnd, WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
  // Only the maximised size and position are taken from the answer; the tracking sizes are sent
  // for the window to read.
  return RECT{mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
              mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
}

// Does nothing, and sends no WM_SIZE, when the state is already right. On leaving the normal state
// the present rectangle is saved, and showState changes before SetWindowPos so that the maximised
// or minimised rectangle is not saved over it. Going from minimised to maximised and back to
// normal thus still returns to the first place.
void SetShowState(HWND hwnd, Win* w, int state) {
  if (w->showState == state) return;
  if (w->showState == SW_SHOWNORMAL) w->normalRect = w->rect;
  w->showState = state;
  DWORD clear = WS_MINIMIZE | WS_MAXIMIZE;
  DWORD set = state == SW_SHOWMINIMIZED ? WS_MINIMIZE : state == SW_SHOWMAXIMIZED ? WS_MAXIMIZE : 0;
  SetStyleBits(hwnd, set, clear);
  RECT r = state == SW_SHOWMAXIMIZED ? MaximizedRect(w) : w->normalRect;
  if (state == SW_SHOWMINIMIZED) {
    // A minimised window keeps a small caption-sized rectangle.
    r = RECT{w->rect.left, w->rect.top, w->rect.left + 160, w->rect.top + GetSystemMetrics(SM_CYCAPTION)};
  }
  if (w->sub) {
    w->applying = true;
    if (state == SW_SHOWMAXIMIZED)
      w->sub->showMaximized();
    else if (state == SW_SHOWMINIMIZED)
      w->sub->showMinimized();
    else
      w->sub->showNormal();
    w->applying = false;
  }
  SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT c = ClientRectOf(w);
  SendMessage(hwnd, WM_SIZE,
              state == SW_SHOWMINIMIZED   ? SIZE_MINIMIZED
              : state == SW_SHOWMAXIMIZED ? SIZE_MAXIMIZED
                                          : SIZE_RESTORED,
              MAKELPARAM(c.right, c.bottom));
}

}  // namespace

// Returns whether the window's own WS_VISIBLE was set before the call, not whether it succeeded.
// Commands such as SW_SHOW and SW_SHOWNA keep the present state, so a maximised window that was
// hidden comes back maximised.
BOOL ShowWindow(HWND hwnd, int cmd) {
  if (Foreign(hwnd, "ShowWindow")) return FALSE;
  Win* w = W(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  BOOL wasVisible = (Style(hwnd) & WS_VISIBLE) ? TRUE : FALSE;
  if (!w->frame && cmd != SW_HIDE && !w->parent && !w->messageOnly && UiRunning() && OnUiThread(w))
    MakeWidgets(hwnd, w);
  if (cmd == SW_HIDE) {
    if (!wasVisible) return FALSE;
    SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Hiding the active window hands activation to its owner if that is visible; with no such
    // owner, none is chosen here.
    if (GetActiveWindow() == hwnd) {
      HWND next = w->owner && IsWindowVisible(w->owner) ? w->owner : nullptr;
      if (next) ActivateInternal(next, WA_ACTIVE);
    }
    return TRUE;
  }
  bool activate = cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE && cmd != SW_MINIMIZE;
  if (!wasVisible) SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
  if (!IsWindow(hwnd)) return wasVisible;
  int state = w->showState;
  switch (cmd) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: state = SW_SHOWMINIMIZED; break;
    case SW_SHOWMAXIMIZED: state = SW_SHOWMAXIMIZED; break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT: state = SW_SHOWNORMAL; break;
    default: break;
  }
  // A hidden top-level window takes its new size before it shows, so that it
  // is laid out and painted once, at the size it shows with (a maximised
  // main frame would otherwise show at its normal size first).
  const bool sizeFirst = !wasVisible && !w->parent && !w->sub;
  if (sizeFirst) SetShowState(hwnd, w, state);
  if (!wasVisible && IsWindow(hwnd))
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (!sizeFirst && IsWindow(hwnd)) SetShowState(hwnd, w, state);
  if (activate && !w->parent && IsWindow(hwnd)) ActivateInternal(hwnd, WA_ACTIVE);
  if (activate && w->mdiChild && IsWindow(hwnd)) SendMessage(w->parent, WM_MDIACTIVATE, (WPARAM)hwnd, 0);
  return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd) { return IsVisibleChain(hwnd) ? TRUE : FALSE; }
BOOL IsIconic(HWND hwnd) { return (Style(hwnd) & WS_MINIMIZE) ? TRUE : FALSE; }
BOOL IsZoomed(HWND hwnd) { return (Style(hwnd) & WS_MAXIMIZE) ? TRUE : FALSE; }

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  Win* w = W(hwnd);
  if (!w || !placement) return FALSE;
  placement->length = sizeof(WINDOWPLACEMENT);
  placement->flags = 0;
  bool visible = Style(hwnd) & WS_VISIBLE;
  // Only a hidden window in its normal state reports SW_HIDE; a hidden maximised one still reports
  // SW_SHOWMAXIMIZED.
  placement->showCmd = !visible && w->showState == SW_SHOWNORMAL ? SW_HIDE : (UINT)w->showState;
  if (!visible && w->showState != SW_SHOWNORMAL) placement->showCmd = (UINT)w->showState;
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  placement->rcNormalPosition = w->showState == SW_SHOWNORMAL ? w->rect : w->normalRect;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  if (Foreign(hwnd, "SetWindowPlacement")) return FALSE;
  Win* w = W(hwnd);
  if (!w || !placement) return FALSE;
  const RECT& r = placement->rcNormalPosition;
  // While the window is minimised or maximised this only changes where a later restore puts it. In
  // the normal state the move happens at once, before the show command is applied.
  w->normalRect = r;
  if (w->showState == SW_SHOWNORMAL)
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(hwnd, (int)placement->showCmd);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Z-order and the tree.

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  if (Foreign(hwnd, "EnableWindow")) return FALSE;
  Win* w = W(hwnd);
  if (!w) return FALSE;
  BOOL wasDisabled = (Style(hwnd) & WS_DISABLED) ? TRUE : FALSE;
  // Already as asked, so no WM_ENABLE is sent. The result tells the previous state: TRUE means it
  // was disabled.
  if (wasDisabled == !enable) return wasDisabled;
  SetStyleBits(hwnd, enable ? 0 : WS_DISABLED, enable ? WS_DISABLED : 0);
  if (w->frame) {
    // Qt keeps the children enabled state of their own; the platform's
    // disabled parent only stops its own input.
    w->client->setAttribute(Qt::WA_TransparentForMouseEvents, !enable);
  }
  if (!enable) {
    HWND focus = GetFocus();
    // Focus leaves if it is on the window or anywhere below it, whereas capture is released only
    // if the window itself holds it.
    if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(nullptr);
    if (GetCapture() == hwnd) ReleaseCapture();
  }
  SendMessage(hwnd, WM_ENABLE, enable, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) { return IsWindow(hwnd) && !(Style(hwnd) & WS_DISABLED); }

HWND GetParent(HWND hwnd) {
  Win* w = W(hwnd);
  if (!w) return nullptr;
  return w->parent ? w->parent : w->owner;
}

HWND SetParent(HWND hwnd, HWND parent) {
  if (Foreign(hwnd, "SetParent")) return nullptr;
  Win* w = W(hwnd);
  if (!w || (parent && !W(parent))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND old = w->parent;
  // The platform's own parent link changes first; if that fails, the lists and widgets are left as
  // they were. A former top-level window had no parent, so null is also returned on success.
  if (!PfSetWindowParent(hwnd, parent)) return nullptr;
  if (old) {
    if (Win* o = W(old)) std::erase(o->children, hwnd);
  }
  w->parent = parent;
  if (parent) W(parent)->children.insert(W(parent)->children.begin(), hwnd);
  if (w->frame && !w->sub) {
    Win* p = parent ? W(parent) : nullptr;
    bool shown = Style(hwnd) & WS_VISIBLE;
    w->applying = true;
    // Qt hides a widget that gets a new parent, hence the show further down when the style says
    // visible. Without a parent it needs the window flag again to stand alone.
    w->frame->setParent(p ? p->client : nullptr);
    if (!p) w->frame->setWindowFlags(Qt::Window);
    w->applying = false;
    SyncWidgets(w);
    if (shown) {
      w->frame->show();
      w->frame->raise();
    }
  }
  if (IsVisibleChain(hwnd)) InvalidateInternal(hwnd, w, QRegion(ToQ(ClientRectOf(w))), true, kAllChildren);
  return old;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  Win* w = W(hwnd);
  if (!w) return nullptr;
  if (flags == GA_PARENT) return w->parent;
  HWND top = TopLevelOf(hwnd);
  // Goes on from the top level through the owners: a dialog owned by a dialog of the main window
  // ends at the main window.
  if (flags == GA_ROOTOWNER) {
    while (Win* t = W(top)) {
      if (!t->owner) break;
      top = t->owner;
    }
  }
  return top;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  Win* w = W(hwnd);
  if (!w) return nullptr;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return w->parent ? nullptr : w->owner;
  // Children are listed in z-order, top first, so the next window is the one below. Top-level
  // windows are ordered by handle value, not by how they are stacked.
  std::vector<HWND> siblings;
  if (w->parent) {
    if (Win* p = W(w->parent)) siblings = p->children;
  } else {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    for (auto& [h, rec] : WindowTable())
      if (!rec->parent) siblings.push_back(h);
    std::sort(siblings.begin(), siblings.end());
  }
  auto it = std::find(siblings.begin(), siblings.end(), hwnd);
  switch (cmd) {
    case GW_HWNDFIRST: return siblings.empty() ? nullptr : siblings.front();
    case GW_HWNDLAST: return siblings.empty() ? nullptr : siblings.back();
    case GW_HWNDNEXT: return it == siblings.end() || it + 1 == siblings.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == siblings.end() || it == siblings.begin() ? nullptr : *(it - 1);
    default: return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) { return hwnd ? GetWindow(hwnd, GW_CHILD) : nullptr; }

namespace {
bool EnumTree(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  Win* w = W(parent);
  if (!w) return true;
  // Walks a copy, since the callback may create, destroy or reorder children. Those gone by their
  // turn are skipped. Each window is reported before its own children, and a false from the
  // callback ends the whole walk.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) {
    if (!IsWindow(c)) continue;
    if (!proc(c, lParam)) return false;
    if (!EnumTree(c, proc, lParam)) return false;
  }
  return true;
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  EnumTree(parent, proc, lParam);
  return TRUE;
}

// True at any depth. A window is not its own child, and owned windows are not children.
BOOL IsChild(HWND parent, HWND hwnd) {
  Win* w = W(hwnd);
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = W(w->parent);
  }
  return FALSE;
}

int GetDlgCtrlID(HWND hwnd) { return (int)GetWindowLongPtr(hwnd, GWLP_ID); }
int SetDlgCtrlID(HWND hwnd, int id) { return (int)SetWindowLongPtr(hwnd, GWLP_ID, id); }

HWND GetDlgItem(HWND parent, int id) {
  Win* w = W(parent);
  if (!w) return nullptr;
  // Looks at direct children only; if ids repeat, the one highest in z-order is returned.
  for (HWND c : w->children)
    if (GetDlgCtrlID(c) == id) return c;
  return nullptr;
}

// The point is in the parent's client coordinates, with right and bottom edges outside. Children
// are tried top first, so the upper of two overlapping ones is hit. Outside the client area the
// result is null; inside it but over no child it is the parent.
HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
  Win* w = W(parent);
  if (!w) return nullptr;
  RECT c = ClientRectOf(w);
  if (point.x < c.left || point.y < c.top || point.x >= c.right || point.y >= c.bottom) return nullptr;
  for (HWND h : w->children) {
    Win* cw = W(h);
    if (!cw) continue;
    DWORD style = Style(h);
    if ((flags & CWP_SKIPINVISIBLE) && !(style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (style & WS_DISABLED)) continue;
    const RECT& r = cw->rect;
    if (point.x >= r.left && point.y >= r.top && point.x < r.right && point.y < r.bottom) return h;
  }
  return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) { return ChildWindowFromPointEx(parent, point, CWP_ALL); }

HWND WindowFromPoint(POINT point) {
  // Top-level windows: the active one first, then the others newest first.
  std::vector<HWND> tops;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    for (auto& [h, rec] : WindowTable())
      if (!rec->parent && rec->frame) tops.push_back(h);
  }
  std::sort(tops.rbegin(), tops.rend());
  HWND active = GetActiveWindow();
  if (active) {
    std::erase(tops, active);
    tops.insert(tops.begin(), active);
  }
  for (HWND top : tops) {
    if (!IsWindowVisible(top)) continue;
    RECT r;
    GetWindowRect(top, &r);
    if (point.x < r.left || point.y < r.top || point.x >= r.right || point.y >= r.bottom) continue;
    HWND h = top;
    // Goes down one level at a time, converting the screen point afresh for each window. It stops
    // when no child is under the point, or when the point lies on the window's border and not in
    // its client area.
    for (;;) {
      POINT p = point;
      ScreenToClient(h, &p);
      HWND c = ChildWindowFromPointEx(h, p, CWP_SKIPINVISIBLE);
      if (!c || c == h) break;
      h = c;
    }
    return h;
  }
  return nullptr;
}

// Returns the previous hook of this thread so that the caller can put it back; null switches the
// hook off.
PfCreateWindowHook PfSetCreateWindowHook(PfCreateWindowHook hook) {
  PfCreateWindowHook old = pfui::t_createHook;
  pfui::t_createHook = hook;
  return old;
}
