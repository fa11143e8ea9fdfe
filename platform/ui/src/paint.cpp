// Update regions, WM_PAINT and the device contexts of windows. Every window
// paints into a backing image of its client area that its widget shows; a
// client DC draws into the same image, so drawing outside WM_PAINT shows too.
#include <QAbstractScrollArea>
#include <QBackingStore>
#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/gdi.h"
#include "platform/graphics_qt.h"
#include "widgets.h"

namespace pfui {

namespace {

// The update region a paint DC was begun with, for EndPaint.
std::map<HDC, QRegion>& PaintRegions() {
  static auto* m = new std::map<HDC, QRegion>;
  return *m;
}

// The DCs of windows that are out (GetDC, GetWindowDC, BeginPaint), so that
// they follow the window's images when a resize replaces them. Each window's
// DCs are used on its own thread, but windows of several threads (the device
// threads' message windows) share the table: it is taken under its lock.
std::multimap<HWND, HDC>& LiveDCs() {
  static auto* m = new std::multimap<HWND, HDC>;
  return *m;
}

std::recursive_mutex& LiveDCsLock() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

HDC Track(HWND hwnd, HDC hdc) {
  std::lock_guard<std::recursive_mutex> lock(LiveDCsLock());
  if (hdc) LiveDCs().emplace(hwnd, hdc);
  return hdc;
}

void Untrack(HWND hwnd, HDC hdc) {
  std::lock_guard<std::recursive_mutex> lock(LiveDCsLock());
  auto [from, to] = LiveDCs().equal_range(hwnd);
  for (auto it = from; it != to; ++it) {
    if (it->second == hdc) {
      LiveDCs().erase(it);
      return;
    }
  }
}

void EnsureBacking(Win* w) {
  RECT c = ClientRectOf(w);
  QSize size(std::max(1L, (long)c.right), std::max(1L, (long)c.bottom));
  if (UnitSize(w->backing) == size && w->backing.devicePixelRatio() == PixelRatio(w)) return;
  if (w->client) {
    ResizeBacking(w);
    return;
  }
  ReplaceImage(w, &w->backing, NewWindowImage(size, PixelRatio(w), Qt::white));
}

void Show(Win* w, const QRegion& region) {
  if (!w->client) return;
  w->client->update(region);
  // The MDI area over a client shows the client's pixels; it is opaque, so
  // Qt leaves it as it was unless it hears of the change itself (a grown or
  // newly shown workspace stayed white under a window manager).
  if (w->mdiClient)
    for (auto* area : w->client->findChildren<QAbstractScrollArea*>(Qt::FindDirectChildrenOnly)) {
      QWidget* view = area->viewport();
      view->update(region.translated(-view->mapTo(w->client, QPoint(0, 0))));
    }
}

// Counts the events that may move, resize, show, hide, restack or reparent
// a widget, or give a window another screen or native window: an
// application filter sees the events of every object of the thread.
class LayoutWatch : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::ZOrderChange:
      case QEvent::ParentChange:
      case QEvent::ChildAdded:
      case QEvent::ChildRemoved:
      case QEvent::WindowStateChange:
      case QEvent::ScreenChangeInternal:
      case QEvent::WinIdChange:
      case QEvent::PlatformSurface: ++generation; break;
      default: break;
    }
    return false;
  }
  unsigned generation = 1;
};

// Client DCs show their window's pixels at the next turn of the loop, all
// windows drawn on since in one go: copied from the backing images straight
// into the top-level window's backing store, which is then flushed once.
// Qt's paint of each widget would cost a painter and a region walk per
// window (a meter bridge redraws dozens of small windows 30 times a second).
// A window that this copy cannot show as Qt would is shown through Qt's
// paint: anything of the same top-level window over it (its own child
// windows too), a caret in it, a mask, an effect or a native window on the
// way up, a top-level window not exposed or its store not yet resized, a
// backing image not of the widget's size.
std::vector<HWND>& DrawnWindows() {
  static auto* v = new std::vector<HWND>;
  return *v;
}
bool g_drawnPosted = false;

enum class Reach { kUnseen, kByPaint, kDirect };

// One showing of the drawn windows. What a window's ancestors and their
// siblings make of it is kept in its record for as long as the layout
// generation lasts; what may change without a layout event (the caret, the
// window's size against its image, updates switched off, exposure) is
// looked at each time. Masks and effects, which the layer never sets, are
// taken as they were. Parents with many children (a strip area) are looked
// at once a showing: their shown children in stacking order, bottom first,
// so that each window drawn in them is checked against a short array rather
// than a walk over every sibling object.
class DirectShow {
 public:
  DirectShow() : generation_(LayoutGeneration()) {}

  // Where the window shows in its top-level window (clipped by its
  // ancestors), and whether a direct copy shows it right.
  Reach ReachOf(Win* w, QRect* area, QPoint* origin, QWidget** top) {
    ClientWidget* c = w->client;
    if (!c->isVisible()) return Reach::kUnseen;
    if (c->caretOn || !c->updatesEnabled() || UnitSize(w->backing) != c->size()) return Reach::kByPaint;
    // Child windows are drawn over the backing image.
    for (const QObject* o : c->children())
      if (o->isWidgetType() && static_cast<const QWidget*>(o)->isVisible()) return Reach::kByPaint;
    Win::Place& place = w->place;
    if (place.generation != generation_ || (place.reach == (int)Reach::kDirect && !place.top)) {
      place.generation = generation_;
      QWidget* found = nullptr;
      place.reach = (int)Find(c, &place.area, &place.origin, &found);
      place.top = found;
    }
    if (place.reach != (int)Reach::kDirect) return (Reach)place.reach;
    QWidget* x = place.top;
    QWindow* handle = x->windowHandle();
    // A store not yet of the window's size is to be painted whole by Qt.
    if (!handle || !handle->isExposed() || !x->backingStore() || x->backingStore()->size() != x->size())
      return Reach::kByPaint;
    *area = place.area;
    *origin = place.origin;
    *top = x;
    return Reach::kDirect;
  }

 private:
  Reach Find(QWidget* c, QRect* area, QPoint* origin, QWidget** top) {
    QRect r = c->rect();
    QPoint at(0, 0);
    QWidget* x = c;
    while (!x->isWindow()) {
      if (x->graphicsEffect() || x->testAttribute(Qt::WA_NativeWindow) || !x->mask().isEmpty()) return Reach::kByPaint;
      QWidget* p = x->parentWidget();
      if (!p) return Reach::kByPaint;
      r.translate(x->pos());
      at += x->pos();
      r &= p->rect();
      if (r.isEmpty()) return Reach::kUnseen;
      if (Covered(p, x, r)) return Reach::kByPaint;
      x = p;
    }
    if (x->graphicsEffect()) return Reach::kByPaint;
    *area = r;
    *origin = at;
    *top = x;
    return Reach::kDirect;
  }

  struct Shown {
    const QWidget* widget;
    QRect rect;
  };
  struct Family {
    const QWidget* parent;
    std::vector<Shown> shown;
  };
  static const qsizetype kManyChildren = 16;

  static bool Above(const QWidget* s, const QRect& r) {
    return !s->isWindow() && s->isVisible() && s->geometry().intersects(r);
  }

  // A shown sibling above x (later in the list) meets r.
  bool Covered(const QWidget* p, const QWidget* x, const QRect& r) {
    const QObjectList& kids = p->children();
    if (kids.size() < kManyChildren) {
      for (qsizetype i = kids.size() - 1; i >= 0 && kids[i] != x; --i)
        if (kids[i]->isWidgetType() && Above(static_cast<const QWidget*>(kids[i]), r)) return true;
      return false;
    }
    const std::vector<Shown>& shown = FamilyOf(p, kids);
    size_t i = shown.size();
    while (i > 0 && shown[i - 1].widget != x)
      if (shown[--i].rect.intersects(r)) return true;
    return false;
  }

  const std::vector<Shown>& FamilyOf(const QWidget* p, const QObjectList& kids) {
    for (const Family& f : families_)
      if (f.parent == p) return f.shown;
    families_.push_back(Family{p, {}});
    std::vector<Shown>& shown = families_.back().shown;
    shown.reserve(kids.size());
    for (const QObject* o : kids) {
      if (!o->isWidgetType()) continue;
      auto* s = static_cast<const QWidget*>(o);
      if (!s->isWindow() && s->isVisible()) shown.push_back(Shown{s, s->geometry()});
    }
    return shown;
  }

  unsigned generation_;
  std::vector<Family> families_;
};

void ShowDrawnWindows() {
  g_drawnPosted = false;
  std::vector<HWND> windows;
  windows.swap(DrawnWindows());
  struct Piece {
    QWidget* top;
    QRect area;  // in the top-level window
    const QImage* image;
    QPoint source;
  };
  std::vector<Piece> pieces;
  pieces.reserve(windows.size());
  DirectShow show;
  for (HWND hwnd : windows) {
    Win* w = WNoCreate(hwnd);
    if (!w || !w->drawn) continue;
    w->drawn = false;
    if (!w->client) continue;
    Piece piece{};
    QPoint origin;
    switch (show.ReachOf(w, &piece.area, &origin, &piece.top)) {
      case Reach::kUnseen: break;
      case Reach::kByPaint: Show(w, QRegion(QRect(QPoint(), UnitSize(w->backing)))); break;
      case Reach::kDirect:
        piece.image = &w->backing;
        piece.source = piece.area.topLeft() - origin;
        pieces.push_back(piece);
        break;
    }
  }
  // By window, then top to bottom and left to right: each area then joins
  // the region at its end.
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
    if (a.top != b.top) return a.top < b.top;
    if (a.area.top() != b.area.top()) return a.area.top() < b.area.top();
    return a.area.left() < b.area.left();
  });
  for (size_t from = 0; from < pieces.size();) {
    QWidget* top = pieces[from].top;
    size_t to = from;
    QRegion region;
    while (to < pieces.size() && pieces[to].top == top) region += pieces[to++].area;
    QBackingStore* store = top->backingStore();
    store->beginPaint(region);
    {
      QPainter p(store->paintDevice());
      p.setCompositionMode(QPainter::CompositionMode_Source);
      for (size_t i = from; i < to; ++i) DrawWindowImage(p, pieces[i].area, *pieces[i].image, pieces[i].source);
    }
    store->endPaint();
    store->flush(region, top->windowHandle());
    from = to;
  }
}

void ShowDrawn(HWND hwnd, Win* w) {
  if (!w->client) return;
  if (w->mdiClient || !OnUiThread(w)) {
    Show(w, QRegion(QRect(QPoint(), UnitSize(w->backing))));
    return;
  }
  if (!w->drawn) {
    w->drawn = true;
    DrawnWindows().push_back(hwnd);
  }
  if (g_drawnPosted) return;
  g_drawnPosted = true;
  QMetaObject::invokeMethod(QCoreApplication::instance(), &ShowDrawnWindows, Qt::QueuedConnection);
}

// A window DC draws the non-client parts (the client area is the client
// DC's); a client DC draws the client area.
HDC HookGetDC(HWND hwnd, BOOL whole) {
  // A window of this thread with a record is asked for often (meters redraw
  // dozens of windows a tick): the record says whose it is.
  Win* w = WNoCreate(hwnd);
  if (!w || w->thread != GetCurrentThreadId()) {
    if (Foreign(hwnd, "GetDC")) return nullptr;
    w = W(hwnd);
  }
  if (!w) return nullptr;
  if (whole && !w->sub) {
    EnsureFrameImage(w);
    HDC hdc = PfCreateSurfaceDC(&w->ncImage, QPoint(), hwnd);
    QRegion nc = QRegion(QRect(QPoint(), UnitSize(w->ncImage))) - QRegion(ToQ(w->clientInWindow));
    if (hdc) PfSetDCSystemRegion(hdc, &nc);
    return Track(hwnd, hdc);
  }
  EnsureBacking(w);
  return Track(hwnd, PfCreateSurfaceDC(&w->backing, QPoint(), hwnd));
}

int HookReleaseDC(HWND hwnd, HDC hdc) {
  Win* w = W(hwnd);
  bool frame = w && PfDCImage(hdc) == &w->ncImage;
  Untrack(hwnd, hdc);
  PfFlushDC(hdc);
  DeleteDC(hdc);
  if (w && frame && w->frame) w->frame->update();
  if (w && !frame) ShowDrawn(hwnd, w);
  return 1;
}

HDC HookBeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  if (Foreign(hwnd, "BeginPaint")) return nullptr;
  Win* w = W(hwnd);
  if (!w) return nullptr;
  if (w->framePending) {
    // A frame asked to be drawn again is drawn before the client area.
    w->framePending = false;
    SendMessage(hwnd, WM_NCPAINT, 1, 0);
    w = W(hwnd);
    if (!w) return nullptr;
  }
  TakeForeignUpdates(hwnd, w);
  EnsureBacking(w);
  QRegion region = w->update & QRegion(ToQ(ClientRectOf(w)));
  bool erase = w->erase;
  ValidateInternal(hwnd, w, nullptr);
  HDC hdc = PfCreateSurfaceDC(&w->backing, QPoint(), hwnd);
  if (!hdc) return nullptr;
  PfSetDCSystemRegion(hdc, &region);
  PaintRegions()[hdc] = region;
  Track(hwnd, hdc);
  *ps = PAINTSTRUCT{};
  ps->hdc = hdc;
  ps->rcPaint = FromQ(region.boundingRect());
  ps->fErase = erase ? (SendMessage(hwnd, WM_ERASEBKGND, (WPARAM)hdc, 0) == 0) : FALSE;
  return hdc;
}

BOOL HookEndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  HDC hdc = ps->hdc;
  auto it = PaintRegions().find(hdc);
  if (it == PaintRegions().end()) return FALSE;
  QRegion region = it->second;
  PaintRegions().erase(it);
  Untrack(hwnd, hdc);
  PfFlushDC(hdc);
  DeleteDC(hdc);
  if (Win* w = W(hwnd)) Show(w, region);
  return TRUE;
}

const PfWindowDCHooks kDCHooks{HookGetDC, HookReleaseDC, HookBeginPaint, HookEndPaint};

QRegion RegionOf(HRGN region) { return region ? PfRegionToQ(region) : QRegion(); }

bool OtherThread(HWND hwnd) {
  DWORD owner = GetWindowThreadProcessId(hwnd, nullptr);
  return owner != 0 && owner != GetCurrentThreadId();
}

// Another thread's window: the area waits in its record, and the window's
// thread is told that a paint may be due; it takes the area in when it looks
// at its update region (BeginPaint, UpdateWindow and the rest).
BOOL InvalidateForeign(HWND hwnd, const QRegion& region, bool all, BOOL erase) {
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Win* w = W(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    w->foreignUpdate += region;
    w->foreignAll = w->foreignAll || all;
    w->foreignErase = w->foreignErase || erase;
    w->foreignPending = true;
  }
  PfSetPaintPending(hwnd, TRUE);
  return TRUE;
}

}  // namespace

void TakeForeignUpdates(HWND hwnd, Win* w) {
  if (!w->foreignPending) return;
  QRegion region;
  bool all, erase;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    region.swap(w->foreignUpdate);
    all = w->foreignAll;
    erase = w->foreignErase;
    w->foreignAll = w->foreignErase = false;
    w->foreignPending = false;
  }
  if (all) region = QRegion(ToQ(ClientRectOf(w)));
  InvalidateInternal(hwnd, w, region, erase, kChildrenByStyle);
  // Nothing visible came of it: no paint is due.
  if (w->update.isEmpty() && !w->framePending && !w->internalPaint) PfSetPaintPending(hwnd, FALSE);
}

void InstallPaintHooks() { PfSetWindowDCHooks(&kDCHooks); }

unsigned LayoutGeneration() {
  // The watch sits on the application object; a program that makes its own
  // after another went gets a new watch, and a new number for a start.
  static LayoutWatch* watch = nullptr;
  static QPointer<QCoreApplication> watched;
  QCoreApplication* app = QCoreApplication::instance();
  if (app && watched != app) {
    const unsigned next = watch ? watch->generation + 1 : 1;
    if (watched) watched->removeEventFilter(watch);
    delete watch;
    watch = new LayoutWatch;
    watch->generation = next;
    app->installEventFilter(watch);
    watched = app;
  }
  return watch ? watch->generation : 0;
}

void ReplaceImage(Win* w, QImage* slot, const QImage& image) {
  // A DC's painter must end before its image goes; the DC then draws on the
  // new image with its state, clip and selected objects unchanged.
  std::vector<HDC> moved;
  {
    std::lock_guard<std::recursive_mutex> lock(LiveDCsLock());
    auto [from, to] = LiveDCs().equal_range(w->hwnd);
    for (auto it = from; it != to; ++it) {
      if (PfDCImage(it->second) != slot) continue;
      PfFlushDC(it->second);
      moved.push_back(it->second);
    }
  }
  *slot = image;
  for (HDC hdc : moved) PfSetDCSurface(hdc, slot, QPoint());
}

void ForgetDCs(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(LiveDCsLock());
  LiveDCs().erase(hwnd);
}

bool HasLiveDCs(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(LiveDCsLock());
  return LiveDCs().count(hwnd) != 0;
}

void InvalidateInternal(HWND hwnd, Win* w, const QRegion& region, bool erase, int children) {
  QRegion r = region & QRegion(ToQ(ClientRectOf(w)));
  if (!r.isEmpty() && IsVisibleChain(hwnd)) {
    w->update += r;
    if (erase) w->erase = true;
    PfSetPaintPending(hwnd, TRUE);
  }
  // Children share the area unless the window clips them out.
  if (children == kNoChildren || (children == kChildrenByStyle && (Style(hwnd) & WS_CLIPCHILDREN))) return;
  for (HWND c : std::vector<HWND>(w->children)) {
    Win* cw = W(c);
    if (!cw || !(Style(c) & WS_VISIBLE)) continue;
    QRegion part = region & QRegion(ToQ(cw->rect));
    if (part.isEmpty()) continue;
    part.translate(-(cw->rect.left + cw->clientInWindow.left), -(cw->rect.top + cw->clientInWindow.top));
    InvalidateInternal(c, cw, part, erase, children);
  }
}

// Marks the frames that the region (client coordinates) reaches as waiting
// for WM_NCPAINT, the window's own and, when asked, those of its children.
void InvalidateFrames(HWND hwnd, Win* w, const QRegion& region, bool children) {
  if (w->frame && !w->sub && HasNonClientArea(w) && IsVisibleChain(hwnd)) {
    const RECT& c = w->clientInWindow;
    QRect whole(-c.left, -c.top, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
    QRegion frame = QRegion(whole) - QRegion(ToQ(ClientRectOf(w)));
    if (region.intersects(frame)) {
      w->framePending = true;
      PfSetPaintPending(hwnd, TRUE);
    }
  }
  if (!children) return;
  for (HWND ch : std::vector<HWND>(w->children)) {
    Win* cw = W(ch);
    if (!cw || !(Style(ch) & WS_VISIBLE)) continue;
    QRegion part = region & QRegion(ToQ(cw->rect));
    if (part.isEmpty()) continue;
    part.translate(-(cw->rect.left + cw->clientInWindow.left), -(cw->rect.top + cw->clientInWindow.top));
    InvalidateFrames(ch, cw, part, true);
  }
}

void InvalidateChildFrames(HWND hwnd, Win* w) {
  (void)hwnd;
  for (HWND ch : std::vector<HWND>(w->children)) {
    Win* cw = W(ch);
    if (!cw || !(Style(ch) & WS_VISIBLE)) continue;
    const RECT& c = cw->clientInWindow;
    InvalidateFrames(ch, cw, QRegion(-c.left, -c.top, cw->rect.right - cw->rect.left, cw->rect.bottom - cw->rect.top),
                     true);
  }
}

void ValidateInternal(HWND hwnd, Win* w, const QRegion* region) {
  if (region) {
    w->update -= *region;
  } else {
    w->update = QRegion();
    w->framePending = false;
  }
  if (w->update.isEmpty() && !w->framePending) {
    w->erase = false;
    w->internalPaint = false;
    PfSetPaintPending(hwnd, FALSE);
  }
}

BOOL DefaultPaint(HWND hwnd) {
  PAINTSTRUCT ps;
  if (!BeginPaint(hwnd, &ps)) {
    if (Win* w = W(hwnd)) ValidateInternal(hwnd, w, nullptr);
    return FALSE;
  }
  EndPaint(hwnd, &ps);
  return TRUE;
}

LRESULT DefaultErase(HWND hwnd, HDC hdc) {
  HBRUSH brush = (HBRUSH)GetClassLongPtr(hwnd, GCLP_HBRBACKGROUND);
  Win* w = W(hwnd);
  if (!brush || !w || !hdc) return 0;
  RECT c = ClientRectOf(w);
  FillRect(hdc, &c, brush);
  return 1;
}

}  // namespace pfui

using namespace pfui;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (!hwnd) {
    // Every top-level window.
    for (HWND top : TopLevels()) InvalidateRect(top, nullptr, erase);
    return TRUE;
  }
  if (OtherThread(hwnd)) return InvalidateForeign(hwnd, rect ? QRegion(ToQ(*rect)) : QRegion(), !rect, erase);
  Win* w = W(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  QRegion r(rect ? ToQ(*rect) : ToQ(ClientRectOf(w)));
  InvalidateInternal(hwnd, w, r, erase != FALSE, kChildrenByStyle);
  return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
  if (OtherThread(hwnd)) return InvalidateForeign(hwnd, RegionOf(region), !region, erase);
  Win* w = W(hwnd);
  if (!w) return FALSE;
  QRegion r = region ? RegionOf(region) : QRegion(ToQ(ClientRectOf(w)));
  InvalidateInternal(hwnd, w, r, erase != FALSE, kChildrenByStyle);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  if (Foreign(hwnd, "ValidateRect")) return FALSE;
  Win* w = W(hwnd);
  if (!w) return FALSE;
  TakeForeignUpdates(hwnd, w);
  if (rect) {
    QRegion r(ToQ(*rect));
    ValidateInternal(hwnd, w, &r);
  } else {
    ValidateInternal(hwnd, w, nullptr);
  }
  return TRUE;
}

BOOL ValidateRgn(HWND hwnd, HRGN region) {
  if (Foreign(hwnd, "ValidateRgn")) return FALSE;
  Win* w = W(hwnd);
  if (!w) return FALSE;
  TakeForeignUpdates(hwnd, w);
  if (!region) {
    ValidateInternal(hwnd, w, nullptr);
  } else {
    QRegion r = RegionOf(region);
    ValidateInternal(hwnd, w, &r);
  }
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  if (Foreign(hwnd, "UpdateWindow")) return FALSE;
  Win* w = W(hwnd);
  if (!w) return FALSE;
  TakeForeignUpdates(hwnd, w);
  if (w->framePending && w->update.isEmpty() && !w->internalPaint) {
    // Only the frame waits.
    w->framePending = false;
    PfSetPaintPending(hwnd, FALSE);
    SendMessage(hwnd, WM_NCPAINT, 1, 0);
    return TRUE;
  }
  if (!w->update.isEmpty() || w->internalPaint) SendMessage(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

namespace {
void UpdateTree(HWND hwnd, bool children) {
  UpdateWindow(hwnd);
  if (!children) return;
  Win* w = W(hwnd);
  if (!w) return;
  for (HWND c : std::vector<HWND>(w->children))
    if (IsWindow(c)) UpdateTree(c, true);
}
}  // namespace

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
  if (Foreign(hwnd, "RedrawWindow")) return FALSE;
  Win* w = W(hwnd);
  if (!w) return FALSE;
  TakeForeignUpdates(hwnd, w);
  QRegion r = region ? RegionOf(region) : rect ? QRegion(ToQ(*rect)) : QRegion(ToQ(ClientRectOf(w)));
  int children = (flags & RDW_ALLCHILDREN) ? kAllChildren : (flags & RDW_NOCHILDREN) ? kNoChildren : kChildrenByStyle;
  if (flags & RDW_INVALIDATE) {
    InvalidateInternal(hwnd, w, r, (flags & RDW_ERASE) != 0, children);
    // The frame too: the whole window unless an area was given.
    if (flags & RDW_FRAME) {
      QRegion area = (region || rect) ? r
                                      : QRegion(QRect(-w->clientInWindow.left, -w->clientInWindow.top,
                                                      w->rect.right - w->rect.left, w->rect.bottom - w->rect.top));
      InvalidateFrames(hwnd, w, area, (flags & RDW_ALLCHILDREN) != 0);
    }
  }
  if (flags & RDW_INTERNALPAINT) {
    w->internalPaint = true;
    if (IsVisibleChain(hwnd)) PfSetPaintPending(hwnd, TRUE);
  }
  if (flags & RDW_VALIDATE) {
    if (flags & RDW_NOFRAME) w->framePending = false;
    ValidateInternal(hwnd, w, &r);
  }
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateTree(hwnd, (flags & RDW_ALLCHILDREN) != 0);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  if (Foreign(hwnd, "GetUpdateRect")) return FALSE;
  Win* w = W(hwnd);
  if (!w) return FALSE;
  TakeForeignUpdates(hwnd, w);
  QRect box = w->update.boundingRect();
  if (rect) *rect = box.isEmpty() ? RECT{0, 0, 0, 0} : FromQ(box);
  return box.isEmpty() ? FALSE : TRUE;
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL) {
  if (Foreign(hwnd, "GetUpdateRgn")) return ERROR;
  Win* w = W(hwnd);
  if (!w || !region) return ERROR;
  TakeForeignUpdates(hwnd, w);
  SetRectRgn(region, 0, 0, 0, 0);
  for (const QRect& r : w->update) {
    HRGN part = CreateRectRgn(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    CombineRgn(region, region, part, RGN_OR);
    DeleteObject(part);
  }
  if (w->update.isEmpty()) return NULLREGION;
  return w->update.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL LockWindowUpdate(HWND hwnd) {
  static HWND locked = nullptr;
  if (hwnd) {
    if (locked) return FALSE;
    locked = hwnd;
    if (Win* w = W(hwnd); w && w->client) w->client->setUpdatesEnabled(false);
    return TRUE;
  }
  if (Win* w = W(locked); w && w->client) w->client->setUpdatesEnabled(true);
  if (locked) InvalidateRect(locked, nullptr, TRUE);
  locked = nullptr;
  return TRUE;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN updateRegion, LPRECT update,
                   UINT flags) {
  if (Foreign(hwnd, "ScrollWindowEx")) return ERROR;
  Win* w = W(hwnd);
  if (!w) return ERROR;
  QRect client = ToQ(ClientRectOf(w));
  QRect area = scroll ? ToQ(*scroll) & client : client;
  QRect clipR = clip ? ToQ(*clip) & client : client;
  QRect source = area & clipR;
  QRect dest = source.translated(dx, dy) & area & clipR;
  EnsureBacking(w);
  if (!dest.isEmpty()) {
    qreal k = w->backing.devicePixelRatio();
    QRect from = dest.translated(-dx, -dy);
    QImage moved =
        w->backing.copy(k == 1.0 ? from : QRectF(QPointF(from.topLeft()) * k, QSizeF(from.size()) * k).toRect());
    moved.setDevicePixelRatio(k);
    QPainter p(&w->backing);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(dest.topLeft(), moved);
  }
  QRegion uncovered = QRegion(source) - QRegion(dest);
  // What was waiting to be painted moves with the pixels.
  QRegion inside = w->update & QRegion(source);
  if (!inside.isEmpty()) {
    w->update -= inside;
    w->update += inside.translated(dx, dy) & QRegion(clipR);
  }
  if (flags & SW_INVALIDATE) InvalidateInternal(hwnd, w, uncovered, (flags & SW_ERASE) != 0, kNoChildren);
  if (flags & SW_SCROLLCHILDREN) {
    for (HWND c : std::vector<HWND>(w->children)) {
      Win* cw = W(c);
      if (!cw) continue;
      QRect cr = ToQ(cw->rect);
      if (!scroll || cr.intersects(area))
        SetWindowPos(c, nullptr, cw->rect.left + dx, cw->rect.top + dy, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
  }
  Show(w, QRegion(source));
  if (update) *update = FromQ(uncovered.boundingRect());
  if (updateRegion) {
    SetRectRgn(updateRegion, 0, 0, 0, 0);
    for (const QRect& r : uncovered) {
      HRGN part = CreateRectRgn(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
      CombineRgn(updateRegion, updateRegion, part, RGN_OR);
      DeleteObject(part);
    }
  }
  if (uncovered.isEmpty()) return NULLREGION;
  return uncovered.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  UINT flags = SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN);
  return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, flags) != ERROR;
}
