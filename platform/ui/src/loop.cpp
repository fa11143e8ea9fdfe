// One loop for Qt and the platform's queue: Qt's event loop drains the queue
// of the user-interface thread whenever something arrives there, and a
// program's own GetMessage or PeekMessage lets pending Qt events reach the
// queue first. Also the default handling of window messages.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstring>

#include "platform/graphics_qt.h"
#include "widgets.h"

namespace pfui {

void InstallWindowHookFns(PfWindowHooks& hooks);

namespace {

const QEvent::Type kDrainEvent = (QEvent::Type)(QEvent::User + 731);

// Gates the hooks: Pump, Wait and OnUiThread do nothing or answer false while it is unset.
// PfUiInitialize sets it once g_uiThread and g_drainer are in place.
std::atomic<bool> g_running{false};
DWORD g_uiThread = 0;
// True while a drain event is on its way, so a burst of wakes leaves one event in Qt's queue.
std::atomic<bool> g_drainPosted{false};
PfPreTranslateHook g_preTranslate = nullptr;

// The thread is inside a program's own loop (GetMessage wait, PeekMessage):
// that loop takes the messages, so Qt's loop leaves them alone.
thread_local bool t_rawLoop = false;
// Records a drain refused because t_rawLoop was set; the outermost RawScope makes up for it when
// it ends.
thread_local bool t_needDrain = false;
// Set around Drain's own PeekMessage, so that Pump returns at once instead of running Qt's events
// from inside the drain.
thread_local bool t_noPump = false;
thread_local int t_drainDepth = 0;
// Number of PfRunModalLoop calls nested on this thread. Drain reads it to decide whether a WM_QUIT
// ends Qt's loop or is held back.
thread_local int t_modalDepth = 0;
thread_local bool t_quitPending = false;
thread_local bool t_widgetsToDelete = false;
thread_local int t_quitCode = 0;
// The window that was active when the user left the application; the state handler in
// PfUiInitialize activates it again on return.
HWND g_activeBeforeLeaving = nullptr;

// Receives the drain events. Qt delivers a posted event on the thread its receiver lives in, so
// messages are dispatched on the thread that ran PfUiInitialize, whichever thread posted the
// request.
class Drainer : public QObject {
 public:
  Drainer() {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [] { RequestDrain(); });
  }
  bool event(QEvent* e) override {
    if (e->type() != kDrainEvent) return QObject::event(e);
    // Cleared before draining: a request made while Drain runs then posts a new event. Cleared
    // afterwards, a wake arriving just after the last empty PeekMessage would be lost.
    g_drainPosted = false;
    Drain();
    return true;
  }
  void Drain();
  QTimer timer;
};

Drainer* g_drainer = nullptr;

// Drains at once when something waits, or when the next timer falls due.
void ScheduleDrain();

// Marks a stretch run on behalf of the program's own loop. The old value is saved because scopes
// nest: with a ModalScope between two of them the flag goes true, false, true and back.
struct RawScope {
  RawScope() : saved(t_rawLoop) { t_rawLoop = true; }
  ~RawScope() {
    t_rawLoop = saved;
    // Drains that came while the program's own loop ran are due only when
    // that loop leaves something behind (asking again now would wake its
    // next wait at once, for ever).
    if (!t_rawLoop && t_needDrain) {
      t_needDrain = false;
      ScheduleDrain();
    }
  }
  bool saved;
};

// Moves messages from the platform's queue to their windows, at most 200 a turn so that Qt's own
// events are not starved. With 450 waiting and none added, three turns take 200, 200 and 50, each
// asking for the next through ScheduleDrain.
void Drainer::Drain() {
  if (t_rawLoop) {
    t_needDrain = true;
    return;
  }
  t_drainDepth++;
  for (int i = 0; i < 200; ++i) {
    MSG msg;
    t_noPump = true;
    BOOL got = PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
    t_noPump = false;
    if (!got) break;
    if (msg.message == WM_QUIT) {
      if (t_modalDepth > 0) {
        // A modal loop ends first; the quit goes on to the loop outside it.
        t_quitPending = true;
        t_quitCode = (int)msg.wParam;
      } else {
        QCoreApplication::exit((int)msg.wParam);
      }
      break;
    }
    // A nonzero answer from the hook means it has dealt with the message, which is then neither
    // translated nor dispatched.
    if (g_preTranslate && g_preTranslate(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    if (t_rawLoop) break;
  }
  t_drainDepth--;
  ScheduleDrain();
}

// A delay of 0 asks for a drain now, and a finite one starts the timer. INFINITE does neither: the
// next arrival calls WakeHook.
void ScheduleDrain() {
  if (!g_drainer) return;
  DWORD delay = PfGetQueueWakeDelay();
  if (delay == 0) {
    RequestDrain();
  } else if (delay != INFINITE) {
    // QTimer takes a signed int, so longer delays are cut to 0x7FFFFFFF ms. Firing early does no
    // harm, as the drain finds nothing due and schedules again.
    g_drainer->timer.start((int)std::min<DWORD>(delay, 0x7FFFFFFF));
  }
}

void WakeHook(void*) { RequestDrain(); }

// How deep Qt's event handling and event loops are nested on this thread, as
// Qt counts it for deferred deletes: 0 when no Qt event or loop is running.
int QtEventLevel() {
  QObject probe;
  // Posting makes Qt stamp the event with the current nesting level. The queue owns the event from
  // then on, so the level must be read before removePostedEvents deletes it.
  auto* event = new QDeferredDeleteEvent;
  QCoreApplication::postEvent(&probe, event);
  int level = event->loopLevel();
  QCoreApplication::removePostedEvents(&probe, QEvent::DeferredDelete);
  return level;
}

void Pump() {
  if (!g_running || GetCurrentThreadId() != g_uiThread || t_noPump) return;
  // Must come before any Qt event is sent: a drain event delivered below then only sets
  // t_needDrain, and does not take messages the program's loop is about to fetch.
  RawScope raw;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Widgets of windows destroyed by the program's own loop, outside every Qt
  // event, wait for a Qt loop that this program never runs; here nothing of
  // Qt's is on the stack, so they can go.
  if (t_widgetsToDelete && QtEventLevel() == 0) {
    // Cleared first, so that a WidgetsDeleted call made during the deletions is kept for the next
    // Pump.
    t_widgetsToDelete = false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// FALSE means the wait was not done here. TRUE says only that Qt ran one pass, not that a message
// arrived, so the caller has to look at its queue again.
BOOL Wait(DWORD milliseconds) {
  if (!g_running || GetCurrentThreadId() != g_uiThread) return FALSE;
  RawScope raw;
  if (milliseconds == 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return TRUE;
  }
  // Needs no slot: its expiry is itself an event that ends WaitForMoreEvents. For INFINITE it is
  // never started, and only other events end the wait.
  QTimer limit;
  limit.setSingleShot(true);
  if (milliseconds != INFINITE) limit.start((int)std::min<DWORD>(milliseconds, 0x7FFFFFFF));
  QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
  if (d) d->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  return TRUE;
}

// Default handling of the messages of visible windows.
BOOL DefHook(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  Win* w = W(hwnd);
  if (!w) return FALSE;
  if (w->mdiClient && MdiClientDefault(hwnd, message, wParam, lParam, result)) return TRUE;
  switch (message) {
    case WM_NCCREATE: {
      auto* cs = (CREATESTRUCT*)lParam;
      // A name with nothing above its low 16 bits is a number, not a pointer: 101 >> 16 is 0, so
      // it is never read as text.
      if (cs && cs->lpszName && ((ULONG_PTR)cs->lpszName >> 16) != 0) w->text = cs->lpszName;
      // The client area, as the window procedure wants it.
      RecalcClient(hwnd, w, true);
      SyncWidgets(w);
      *result = TRUE;
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      auto* r = (RECT*)lParam;
      if (r) {
        // Shrinks the window rectangle in place to the client area. Insets of 4, 23, 4, 4 turn (0,
        // 0, 200, 100) into (4, 23, 196, 96).
        QMargins m = DefaultInsets(hwnd, w);
        r->left += m.left();
        r->top += m.top();
        r->right -= m.right();
        r->bottom -= m.bottom();
      }
      *result = 0;
      return TRUE;
    }
    case WM_SETTEXT: {
      w->text = lParam ? (const char*)lParam : "";
      QString title = QString::fromUtf8(w->text.c_str());
      if (w->sub)
        w->sub->setWindowTitle(title);
      else if (w->frame && !w->parent)
        w->frame->setWindowTitle(title);
      *result = TRUE;
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buf = (char*)lParam;
      int max = (int)wParam;
      if (!buf || max <= 0) {
        *result = 0;
        return TRUE;
      }
      // The buffer size includes the terminator. "Hello" with max 4 gives n = min(5, 3) = 3, so
      // "Hel" and a zero are written and 3 is returned.
      size_t n = std::min(w->text.size(), (size_t)max - 1);
      std::memcpy(buf, w->text.data(), n);
      buf[n] = 0;
      *result = (LRESULT)n;
      return TRUE;
    }
    case WM_SETICON:
    case WM_GETICON: {
      // Both messages answer with the icon held so far, so the result is read before WM_SETICON
      // overwrites the slot.
      HICON* slot = &w->icons[wParam == ICON_BIG ? 1 : 0];
      *result = (LRESULT)*slot;
      if (message == WM_SETICON) *slot = (HICON)lParam;
      return TRUE;
    }
    case WM_GETTEXTLENGTH: *result = (LRESULT)w->text.size(); return TRUE;
    case WM_NCPAINT:
      DefaultNcPaint(hwnd);
      *result = 0;
      return TRUE;
    case WM_PAINT:
      DefaultPaint(hwnd);
      *result = 0;
      return TRUE;
    case WM_ERASEBKGND: *result = DefaultErase(hwnd, (HDC)wParam); return TRUE;
    case WM_SETCURSOR: {
      if (w->parent && SendMessage(w->parent, WM_SETCURSOR, wParam, lParam)) {
        *result = TRUE;
        return TRUE;
      }
      if (LOWORD(lParam) == HTCLIENT) {
        HCURSOR c = ClassCursor(hwnd);
        if (c) SetCursor(c);
        *result = c ? TRUE : FALSE;
      } else {
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        *result = FALSE;
      }
      return TRUE;
    }
    case WM_MOUSEACTIVATE: {
      if (w->parent) {
        // The parent is asked first and any nonzero answer stands, so an ancestor can refuse
        // activation for its children.
        LRESULT r = SendMessage(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) {
          *result = r;
          return TRUE;
        }
      }
      *result = MA_ACTIVATE;
      return TRUE;
    }
    case WM_RBUTTONUP: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // WM_RBUTTONUP carries client coordinates, WM_CONTEXTMENU screen coordinates.
      ClientToScreen(hwnd, &p);
      SendMessage(hwnd, WM_CONTEXTMENU, (WPARAM)hwnd, MAKELPARAM(p.x, p.y));
      *result = 0;
      return TRUE;
    }
    case WM_CONTEXTMENU:
    // Climbs from parent to parent until a window procedure handles it itself; a window without a
    // parent answers 0.
    case WM_MOUSEWHEEL: *result = w->parent ? SendMessage(w->parent, message, wParam, lParam) : 0; return TRUE;
    case WM_WINDOWPOSCHANGING: {
      auto* wp = (WINDOWPOS*)lParam;
      DWORD style = Style(hwnd);
      if (wp && !(wp->flags & SWP_NOSIZE) && !w->mdiChild && (!w->parent || (style & WS_THICKFRAME)) &&
          (style & (WS_CAPTION | WS_THICKFRAME)) && w->showState == SW_SHOWNORMAL) {
        MINMAXINFO mmi{};
        // The defaults are filled in before WM_GETMINMAXINFO is sent, so a handler needs to change
        // only the limits it cares about.
        mmi.ptMinTrackSize = POINT{112, 27};
        mmi.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXSCREEN) + 12, GetSystemMetrics(SM_CYSCREEN) + 12};
        RECT work;
        SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
        mmi.ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
        SendMessage(hwnd, WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
        // std::clamp requires low <= high, hence the inner max: a minimum of 500 with a maximum of
        // 300 gives the range 500 to 500, so the minimum wins.
        wp->cx = std::clamp<int>(wp->cx, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
        wp->cy = std::clamp<int>(wp->cy, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
      }
      *result = 0;
      return TRUE;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* wp = (WINDOWPOS*)lParam;
      if (wp && !(wp->flags & SWP_NOMOVE))
        SendMessage(hwnd, WM_MOVE, 0,
                    MAKELPARAM(w->rect.left + w->clientInWindow.left, w->rect.top + w->clientInWindow.top));
      // The WM_MOVE handler may have destroyed the window, so IsWindow is asked before w is used
      // again.
      if (wp && !(wp->flags & SWP_NOSIZE) && IsWindow(hwnd)) {
        RECT c = ClientRectOf(w);
        WPARAM kind = w->showState == SW_SHOWMAXIMIZED   ? SIZE_MAXIMIZED
                      : w->showState == SW_SHOWMINIMIZED ? SIZE_MINIMIZED
                                                         : SIZE_RESTORED;
        SendMessage(hwnd, WM_SIZE, kind, MAKELPARAM(c.right, c.bottom));
      }
      *result = 0;
      return TRUE;
    }
    case WM_ACTIVATE:
      // The high word is nonzero for a minimized window, which is activated without getting the
      // focus.
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(hwnd);
      *result = 0;
      return TRUE;
    case WM_SETREDRAW:
      w->redraw = wParam != 0;
      if (w->frame) w->client->setUpdatesEnabled(w->redraw);
      *result = 0;
      return TRUE;
    case WM_SYSCOMMAND:
      // The low four bits of wParam are reserved for the system and must be masked off before
      // comparing: 0xF063 becomes 0xF060, SC_CLOSE.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        case SC_KEYMENU:
          // Alt+letter: the menu of the menu bar with that mnemonic.
          if (!w->parent) OpenMenuBarByMnemonic(w, (UINT)lParam);
          break;
        default: break;
      }
      *result = 0;
      return TRUE;
    case WM_SYSCHAR:
      // A mnemonic no one took goes to the menu of the top-level window.
      if (wParam > ' ' && IsWindowEnabled(hwnd))
        if (HWND top = TopLevelOf(hwnd); top && IsWindowEnabled(top))
          SendMessage(top, WM_SYSCOMMAND, SC_KEYMENU, (LPARAM)wParam);
      *result = 0;
      return TRUE;
    case WM_SYSKEYDOWN:
      // Bit 29 of lParam says Alt is held. The command is posted, so closing starts only after
      // this key message has been dealt with.
      if (wParam == VK_F4 && (lParam & (1 << 29)) && !w->parent) PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      *result = 0;
      return TRUE;
    case WM_QUERYENDSESSION: *result = TRUE; return TRUE;
    case WM_NCHITTEST: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(hwnd, &p);
      RECT c = ClientRectOf(w);
      *result = PtInRect(&c, p) ? HTCLIENT : HTBORDER;
      return TRUE;
    }
    default: return FALSE;
  }
}

}  // namespace

struct ModalGuard;

// The opposite of RawScope: a modal loop started from inside the program's own loop must drain the
// queue itself, which Drain refuses while t_rawLoop is set.
ModalScope::ModalScope() : saved(t_rawLoop) { t_rawLoop = false; }
ModalScope::~ModalScope() { t_rawLoop = saved; }

bool UiRunning() { return g_running; }
bool OnUiThread() { return g_running && GetCurrentThreadId() == g_uiThread; }
bool OnUiThread(const Win* w) { return g_running && w->thread == g_uiThread && GetCurrentThreadId() == g_uiThread; }

void WidgetsDeleted() { t_widgetsToDelete = true; }

void RequestDrain() {
  if (!g_drainer) return;
  // The exchange lets exactly one of several simultaneous callers post; the others rely on that
  // event.
  if (g_drainPosted.exchange(true)) return;
  QCoreApplication::postEvent(g_drainer, new QEvent(kDrainEvent));
}

}  // namespace pfui

using namespace pfui;

// Needs an existing QApplication; without one it does nothing and may be called again later. The
// calling thread becomes the user-interface thread.
void PfUiInitialize() {
  if (g_running) return;
  if (!qApp) return;
  g_uiThread = GetCurrentThreadId();
  g_drainer = new Drainer;
  g_running = true;
  PfWindowHooks hooks{};
  InstallWindowHookFns(hooks);
  hooks.defWindowProc = DefHook;
  hooks.translate = TranslateHook;
  hooks.pump = Pump;
  hooks.wait = Wait;
  hooks.taken = InputTaken;
  PfSetWindowHooks(&hooks);
  PfSetQueueWakeHook(WakeHook, nullptr);
  InstallPaintHooks();
  RegisterMdiClientClass();
  InstallClipboardStore();
  InstallDragInput();
  InstallMessageBox();
  InstallFormatChooser();
  InstallDeferredIcons();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect g = screen->geometry();
    PfSetSystemMetric(SM_CXSCREEN, g.width());
    PfSetSystemMetric(SM_CYSCREEN, g.height());
    PfSetWorkArea(FromQ(screen->availableGeometry()));
  }
  if (QStyle* style = QApplication::style()) {
    int bar = style->pixelMetric(QStyle::PM_ScrollBarExtent);
    PfSetSystemMetric(SM_CXVSCROLL, bar);
    PfSetSystemMetric(SM_CYHSCROLL, bar);
    PfSetSystemMetric(SM_CYCAPTION, style->pixelMetric(QStyle::PM_TitleBarHeight));
  }
  // Leaving the application for another program deactivates its window
  // (WM_ACTIVATEAPP); coming back activates it again.
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, g_drainer, [](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) {
      HWND back = g_activeBeforeLeaving;
      g_activeBeforeLeaving = nullptr;
      // Reactivates only if no other window became active meanwhile and the remembered one still
      // exists and is visible.
      if (!GetActiveWindow() && back && IsWindow(back) && IsWindowVisible(back)) ActivateInternal(back, WA_ACTIVE);
    } else if (HWND active = GetActiveWindow()) {
      g_activeBeforeLeaving = active;
      ActivateInternal(nullptr, WA_INACTIVE);
    }
  });
  // Messages queued before the wake hook was set caused no request, so the first drain is asked
  // for here.
  RequestDrain();
}

// The hooks go first, so the platform stops calling in before the drainer is deleted. Deleting it
// also removes its timer and any drain event still posted to it.
void PfUiShutdown() {
  if (!g_running) return;
  PfSetQueueWakeHook(nullptr, nullptr);
  PfSetWindowHooks(nullptr);
  RemoveClipboardStore();
  RemoveDragInput();
  PfSetMessageBoxHook(nullptr);
  PfSetWindowDCHooks(nullptr);
  g_running = false;
  delete g_drainer;
  g_drainer = nullptr;
}

BOOL PfUiRunning() { return g_running ? TRUE : FALSE; }

void PfSetPreTranslateHook(PfPreTranslateHook hook) { g_preTranslate = hook; }

// Runs until *ended becomes nonzero, normally set by a handler the loop dispatches. FALSE means a
// null pointer or that the loop was cut short, as by a quit.
BOOL PfRunModalLoop(const BOOL* ended) {
  if (!ended) return FALSE;
  if (!OnUiThread()) {
    // Without the interface: the queue alone.
    MSG msg;
    while (!*ended) {
      BOOL r = GetMessage(&msg, nullptr, 0, 0);
      if (r <= 0) {
        // GetMessage has taken the WM_QUIT out of the queue; it is posted again so that the loop
        // outside ends too. An error (-1) is not passed on.
        if (r == 0) PostQuitMessage((int)msg.wParam);
        return FALSE;
      }
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    return TRUE;
  }
  ModalScope modal;
  t_modalDepth++;
  // Messages may already be waiting with no drain event posted; without this request the first
  // wait could block on them.
  RequestDrain();
  while (!*ended && !t_quitPending) {
    QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
    if (!d) break;
    d->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  t_modalDepth--;
  // Only the outermost loop posts the quit again. With two nested loops and code 3, the inner one
  // leaves at depth 1 with t_quitPending still set, which ends the outer one; that reaches depth 0
  // and posts 3.
  if (t_quitPending && t_modalDepth == 0) {
    t_quitPending = false;
    PostQuitMessage(t_quitCode);
    return FALSE;
  }
  return *ended ? TRUE : FALSE;
}

// Alternates Qt's events and the queue until neither has work. The limit of 100 rounds stops
// handlers that keep producing messages, and also ends the loop when Drain refuses inside a
// program's own loop.
void PfUiProcessPending() {
  if (!OnUiThread()) return;
  for (int round = 0; round < 100; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (PfGetQueueWakeDelay() != 0) {
      // Qt gets a second pass before the queue counts as settled, since its events may have
      // produced further messages.
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      if (PfGetQueueWakeDelay() != 0) return;
    }
    if (g_drainer) g_drainer->Drain();
  }
}

// An MDI child is represented by its subwindow, other windows by their frame; the result is null
// for an unknown handle.
QWidget* PfWindowWidget(HWND hwnd) {
  Win* w = W(hwnd);
  return w ? (w->sub ? (QWidget*)w->sub : (QWidget*)w->frame) : nullptr;
}

QWidget* PfClientWidget(HWND hwnd) {
  Win* w = W(hwnd);
  return w ? w->client : nullptr;
}

// Starts at the widget itself and climbs its parents, so a plain Qt widget nested in a window
// finds the nearest enclosing one.
HWND PfWindowFromWidget(const QWidget* widget) {
  for (const QWidget* q = widget; q; q = q->parentWidget()) {
    if (auto* c = dynamic_cast<const ClientWidget*>(q)) return c->hwnd;
    if (auto* f = dynamic_cast<const FrameWidget*>(q)) return f->hwnd;
  }
  return nullptr;
}

QImage PfGrabWindow(HWND hwnd) {
  PfUiProcessPending();
  Win* w = W(hwnd);
  if (!w || !w->frame) return QImage();
  // Inside a program's own loop the queue is that loop's to take, so paint
  // messages still waiting for the window and its children are handled here:
  // the picture shows the window as it is once painted.
  RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  // Looked up again because paint handlers run by RedrawWindow may have destroyed the window and
  // its frame.
  w = W(hwnd);
  if (!w || !w->frame) return QImage();
  return w->frame->grab().toImage();
}

BOOL PfSaveWindowPng(HWND hwnd, const char* path) {
  QImage image = PfGrabWindow(hwnd);
  if (image.isNull() || !path) return FALSE;
  return image.save(QString::fromUtf8(path), "PNG") ? TRUE : FALSE;
}
