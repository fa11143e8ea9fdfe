// Where the window layer meets Qt: starting the user interface on the
// thread of the QApplication, the widget of a window, screenshots.
#pragma once

#include <QImage>
#include <QWidget>

#include "platform/ui.h"

// Starts the user interface on the calling thread, which must be the thread
// of the QApplication: windows of this thread get widgets, Qt's event loop
// drains the thread's message queue, message boxes become dialogs, the
// clipboard becomes the system clipboard and drags follow the real mouse.
// The system metrics of the layer are set from Qt's style and screen.
void PfUiInitialize();
// Undoes PfUiInitialize (the windows must be gone).
void PfUiShutdown();
BOOL PfUiRunning();

// The widget of a window (its whole window rectangle), and of its client area;
// null when the window has none.
QWidget* PfWindowWidget(HWND hwnd);
QWidget* PfClientWidget(HWND hwnd);
// The window a widget belongs to (a window's widget or any widget inside it).
HWND PfWindowFromWidget(const QWidget* widget);

// Handles what waits: Qt events, then the queue's messages and paints, until
// both are idle. For tests and for code that needs the screen up to date.
void PfUiProcessPending();
// The window as it is on screen (pending paints done first), with its children.
QImage PfGrabWindow(HWND hwnd);
// Saves PfGrabWindow as a PNG file; FALSE when it could not be written.
BOOL PfSaveWindowPng(HWND hwnd, const char* path);

// A modal loop for dialogs and the like: Qt's events and the queue's
// messages (sent ones, timers, paints) are handled until *ended turns TRUE.
// WM_QUIT ends it too and is posted again for the loop outside; FALSE then.
BOOL PfRunModalLoop(const BOOL* ended);

// A library's cursor drawn in code, found by LoadCursor under its id as the
// cursors of the library's table are (in registration order);
// UnregisterCursorTable(module) takes it away with them.
void PfRegisterCursorImage(const char* module, UINT id, const QImage& image, int hotX, int hotY);

// Where ShellExecute hands what it opens (a URL); by default the desktop's
// opener. Tests put their own in place. Returns the previous one.
typedef BOOL (*PfShellOpenHook)(const char* url);
PfShellOpenHook PfSetShellOpenHook(PfShellOpenHook hook);

// A drag of the suite that leaves its windows goes on as the desktop's drag
// (QDrag) carrying the data as MIME types (the suite's formats as types of
// their own, text as text); its answer is the effect of the drag. The hook
// runs that drag; tests put their own in place. Returns the previous one.
class QMimeData;
typedef Qt::DropAction (*PfDesktopDragHook)(QMimeData* data, Qt::DropActions allowed);
PfDesktopDragHook PfSetDesktopDragHook(PfDesktopDragHook hook);

// Messages the framework looks at before they are dispatched by Qt's loop
// (accelerators, dialog keys): TRUE when the message was taken.
typedef BOOL (*PfPreTranslateHook)(MSG* msg);
void PfSetPreTranslateHook(PfPreTranslateHook hook);

// Called with each mouse and key message a loop takes from the queue, of
// whatever loop (the framework's, a modal dialog's, the program's own), before
// it is dispatched: the framework's tool tips watch the mouse through it.
typedef void (*PfInputSeenHook)(const MSG* msg);
void PfSetInputSeenHook(PfInputSeenHook hook);

// Called for each window the calling thread creates, once it exists and
// before its first message (WM_NCCREATE): the framework takes the controls
// its objects create over here, so they see their own creation. Per thread;
// returns the previous one.
typedef void (*PfCreateWindowHook)(HWND hwnd, const CREATESTRUCT* cs);
PfCreateWindowHook PfSetCreateWindowHook(PfCreateWindowHook hook);
