// Shared state of the window layer. Window records are made by the creation
// hook (or on first use for windows made before the interface started) and
// dropped after WM_NCDESTROY. They are read and changed on the window's own
// thread; the table itself is guarded. Widgets exist only for windows of the
// user-interface thread.
#pragma once

#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/ui_qt.h"

class QMdiArea;
class QPainter;
class QMdiSubWindow;
class QMenuBar;
class QScrollBar;

namespace pfui {

class FrameWidget;
class ClientWidget;

struct ScrollBarState {
  int nMin = 0;
  int nMax = 100;
  UINT nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
  bool shown = false;
  bool enabled = true;
  bool tracking = false;
};

struct MdiClientState;

struct Win {
  HWND hwnd = nullptr;
  DWORD thread = 0;
  HWND parent = nullptr;  // WS_CHILD windows: the parent; others null
  HWND owner = nullptr;   // top-level windows: the owner
  std::string text;
  RECT rect{};                 // in the parent's client coordinates (top level: screen)
  RECT clientInWindow{};       // the client area relative to the window's origin
  std::vector<HWND> children;  // z-order, topmost first
  QRegion update;
  bool erase = false;
  bool internalPaint = false;
  bool framePending = false;  // the non-client area waits for WM_NCPAINT
  bool redraw = true;
  bool drawn = false;  // a client DC drew on it; shown at the next turn of the loop
  // Where the client widget shows in its top-level window, as last found
  // (paint.cpp), and the window's Qt window; both hold while the layout
  // generation they were found in lasts.
  struct Place {
    unsigned generation = 0;
    int reach = 0;
    QRect area;
    QPoint origin;
    QPointer<QWidget> top;
  } place;
  unsigned handleGeneration = 0;
  QPointer<QWindow> handle;
  int showState = SW_SHOWNORMAL;  // SW_SHOWNORMAL, SW_SHOWMINIMIZED or SW_SHOWMAXIMIZED
  RECT normalRect{};
  HMENU menu = nullptr;
  HMENU sysMenu = nullptr;
  HICON icons[2] = {nullptr, nullptr};  // WM_SETICON: small, big
  ScrollBarState bars[2];
  IDropTarget* dropTarget = nullptr;
  HWND lastActivePopup = nullptr;
  bool mdiChild = false;
  bool messageOnly = false;             // never seen
  QMargins mdiMargins;                  // the Qt sub-window's frame around an MDI child
  MdiClientState* mdiClient = nullptr;  // set for "mdiclient" windows
  FrameWidget* frame = nullptr;
  ClientWidget* client = nullptr;
  QMdiSubWindow* sub = nullptr;
  QMenuBar* menuBar = nullptr;
  QScrollBar* qbars[2] = {nullptr, nullptr};
  QImage backing;
  QImage ncImage;         // the non-client parts, in window coordinates
  bool applying = false;  // the layer is moving the widgets itself
  // Invalidation from other threads, under Lock(), taken in by the window's
  // own thread when it next looks at its update region.
  std::atomic<bool> foreignPending{false};
  QRegion foreignUpdate;
  bool foreignAll = false;  // the whole client area
  bool foreignErase = false;
};

std::recursive_mutex& Lock();
// The record of a window (made on first use for a live window); null when the
// handle is no window.
Win* W(HWND hwnd);
Win* WNoCreate(HWND hwnd);
void Drop(HWND hwnd);
// Top-level windows, oldest first.
std::vector<HWND> TopLevels();

// A call that only the window's own thread may make, on a window of another
// thread: TRUE after setting ERROR_ACCESS_DENIED and tracing the refusal.
bool Foreign(HWND hwnd, const char* call);
// Takes in what other threads invalidated (the window's own thread).
void TakeForeignUpdates(HWND hwnd, Win* w);

// Thread and loop.
bool UiRunning();
bool OnUiThread();
bool OnUiThread(const Win* w);
// A modal loop of the layer runs: Qt's loop drains the queue inside it even
// when it began inside a program's own GetMessage wait.
struct ModalScope {
  ModalScope();
  ~ModalScope();
  bool saved;
};
void RequestDrain();
// Widgets were handed to deleteLater: the program's own loop deletes them
// when it next looks at the queue outside every Qt event.
void WidgetsDeleted();

// Styles (kept by platform/messages).
DWORD Style(HWND hwnd);
DWORD ExStyle(HWND hwnd);
void SetStyleBits(HWND hwnd, DWORD set, DWORD clear);
UINT ClassStyle(HWND hwnd);

// Geometry helpers.
QRect ToQ(const RECT& r);
RECT FromQ(const QRect& r);
// Offset of the window's client origin in screen coordinates.
POINT ClientOrigin(HWND hwnd);
RECT ClientRectOf(Win* w);  // 0,0,width,height
// The default non-client insets of a window (borders, bars, menu bar).
QMargins DefaultInsets(HWND hwnd, Win* w);
void RecalcClient(HWND hwnd, Win* w, bool sendMessage);
// Applies the record's geometry to the widgets.
void SyncWidgets(Win* w);
bool IsTopLevel(Win* w);
HWND TopLevelOf(HWND hwnd);
// A shown top-level window that stays on top (a splash), other than except.
bool TopmostWindowShown(HWND except);
bool IsVisibleChain(HWND hwnd);

// Widgets.
// A number that changes whenever a widget or Qt window of the thread may have
// moved, been resized, shown, hidden, restacked, reparented or moved to
// another screen; places found under one number hold while it lasts.
unsigned LayoutGeneration();
void MakeWidgets(HWND hwnd, Win* w);
void DestroyWidgets(Win* w);
void ResizeBacking(Win* w);
// The window has DCs out (GetDC, GetWindowDC, BeginPaint).
bool HasLiveDCs(HWND hwnd);
// Marks the frames of the window's shown children (and theirs) for WM_NCPAINT.
void InvalidateChildFrames(HWND hwnd, Win* w);
// Backing and frame images hold the screen's pixels per unit (1, 1.5, 2 ...):
// DCs draw on them in units, and the widgets show them pixel for pixel.
qreal PixelRatio(Win* w);
QImage NewWindowImage(QSize units, qreal ratio, const QColor& fill);
QSize UnitSize(const QImage& image);
// Draws the part of a window image at source (units) onto target (units).
void DrawWindowImage(QPainter& p, const QRect& target, const QImage& image, QPoint source);
// Puts a new image in the place of the window's backing or frame image; the
// window's DCs that draw on it follow.
void ReplaceImage(Win* w, QImage* slot, const QImage& image);
void ForgetDCs(HWND hwnd);
void UpdateScrollWidgets(HWND hwnd, Win* w);
void SyncMenuBar(HWND hwnd, Win* w);
// Opens the menu of the menu bar whose mnemonic is ch; FALSE when none has it.
bool OpenMenuBarByMnemonic(Win* w, UINT ch);
void UpdateCaretWidget();

// Painting.
enum { kNoChildren, kChildrenByStyle, kAllChildren };
void InvalidateInternal(HWND hwnd, Win* w, const QRegion& region, bool erase, int children);
void ValidateInternal(HWND hwnd, Win* w, const QRegion* region);
void InstallPaintHooks();
BOOL DefaultPaint(HWND hwnd);
void DefaultNcPaint(HWND hwnd);
void DrawDefaultFrame(HWND hwnd, QPainter& p, QRect all);
void EnsureFrameImage(Win* w);
bool HasNonClientArea(Win* w);
LRESULT DefaultErase(HWND hwnd, HDC hdc);

// Activation and focus.
void ActivateInternal(HWND hwnd, int how);
// Qt says a top-level window became active.
void OnQtActivated(HWND hwnd);
void OnWindowDestroying(HWND hwnd);
void ClearHandleRefs(HWND hwnd);

// Input.
void OnMouse(ClientWidget* widget, QEvent* event);
void OnKey(ClientWidget* widget, QEvent* event);
void OnInputMethod(ClientWidget* widget, QEvent* event);
void OnWheel(ClientWidget* widget, QEvent* event);
BOOL TranslateHook(const MSG* msg);
void InputTaken(const MSG* msg);
void SetKeyDown(int vk, bool down);
bool DragRunning();
void OnDragInput();
HCURSOR ClassCursor(HWND hwnd);
void ApplyCursor();

// Menus.
void ShowMenuBarPopup(HWND hwnd, HMENU popup, int index);
bool MenuCommandEnabled(HMENU menu, UINT id, bool* found);
void DestroyMenuWidgets(HMENU menu);

// MDI.
void RegisterMdiClientClass();
void PlaceMdiChild(HWND client, HWND child, Win* cw, CREATESTRUCT* cs);
void MdiChildDestroyed(HWND client, HWND child);
void MdiSubActivated(HWND client, QMdiSubWindow* sub);
bool MdiClientDefault(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// Clipboard, drag and drop, message boxes.
void InstallClipboardStore();
void RemoveClipboardStore();
void InstallDragInput();
void RemoveDragInput();
void InstallMessageBox();
void InstallFormatChooser();
// The application style's standard icons, made when first wanted.
void InstallDeferredIcons();
IDropTarget* DropTargetOf(HWND hwnd);

}  // namespace pfui
