// Window handles, window classes and procedures, one message queue per thread,
// sent and posted messages, window timers and the waits that join a queue.
//
// Everything lives inside the process. A window belongs to the thread that
// created it; its messages are handled on that thread. A handle that is not
// (or no longer) a window makes every call fail with
// ERROR_INVALID_WINDOW_HANDLE; handle values are never reused within a run.
#pragma once

#include "platform/sync.h"
#include "platform/types.h"

#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef WINAPI
#define WINAPI
#endif

typedef WORD ATOM;
typedef DWORD_PTR* PDWORD_PTR;
// Handles that graphics and the user interface give meaning to; here they are
// only stored in window classes.
struct HICON__;
typedef HICON__* HICON;
struct HCURSOR__;
typedef HCURSOR__* HCURSOR;
struct HBRUSH__;
typedef HBRUSH__* HBRUSH;

#ifndef ERROR_TLW_WITH_WSCHILD
#define ERROR_TLW_WITH_WSCHILD 1406L
#endif
#ifndef ERROR_CANNOT_FIND_WND_CLASS
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#endif
#ifndef ERROR_INVALID_INDEX
#define ERROR_INVALID_INDEX 1413L
#endif
#ifndef ERROR_NOT_ENOUGH_QUOTA
#define ERROR_NOT_ENOUGH_QUOTA 1816L
#endif

#define MAKEINTATOM(i) ((LPCTSTR)((ULONG_PTR)((WORD)(i))))

// ---------------------------------------------------------------------------
// Message numbers.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_CHILDACTIVATE 0x0022
#define WM_GETMINMAXINFO 0x0024
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_COPYDATA 0x004A
#define WM_NOTIFY 0x004E
#define WM_CONTEXTMENU 0x007B
#define WM_SETICON 0x0080
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCPAINT 0x0085
#define WM_GETDLGCODE 0x0087
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_KEYLAST 0x0109
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_PARENTNOTIFY 0x0210
#define WM_MDICREATE 0x0220
#define WM_MDIDESTROY 0x0221
#define WM_MDIACTIVATE 0x0222
#define WM_MDIRESTORE 0x0223
#define WM_MDINEXT 0x0224
#define WM_MDIMAXIMIZE 0x0225
#define WM_MDITILE 0x0226
#define WM_MDICASCADE 0x0227
#define WM_MDIICONARRANGE 0x0228
#define WM_MDIGETACTIVE 0x0229
#define WM_MDISETMENU 0x0230
#define WM_DROPFILES 0x0233
#define WM_QUERYNEWPALETTE 0x030F
#define WM_PALETTECHANGED 0x0311
#define WM_USER 0x0400
#define WM_APP 0x8000

// ---------------------------------------------------------------------------
// Window classes and windows.
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

struct WNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCTSTR lpszMenuName;
  LPCTSTR lpszClassName;
};
typedef WNDCLASS* LPWNDCLASS;

struct WNDCLASSEX {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCTSTR lpszMenuName;
  LPCTSTR lpszClassName;
  HICON hIconSm;
};
typedef WNDCLASSEX* LPWNDCLASSEX;

struct CREATESTRUCT {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCTSTR lpszName;
  LPCTSTR lpszClass;
  DWORD dwExStyle;
};
typedef CREATESTRUCT* LPCREATESTRUCT;

// The payload of WM_COPYDATA.
struct COPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  LPVOID lpData;
};
typedef COPYDATASTRUCT* PCOPYDATASTRUCT;

// Class styles are stored and reported; none changes behaviour here.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L

#define CW_USEDEFAULT ((int)0x80000000)
// Parent of a message-only window.
#define HWND_MESSAGE ((HWND)(LONG_PTR)-3)

// GetWindowLongPtr/SetWindowLongPtr indices (non-negative indices are byte
// offsets into the window's extra bytes).
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define GWL_ID GWLP_ID
#define GWL_USERDATA GWLP_USERDATA

// GetClassLongPtr/SetClassLongPtr indices (non-negative: class extra bytes).
#define GCLP_MENUNAME (-8)
#define GCLP_HBRBACKGROUND (-10)
#define GCLP_HCURSOR (-12)
#define GCLP_HICON (-14)
#define GCLP_HMODULE (-16)
#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCLP_WNDPROC (-24)
#define GCL_STYLE (-26)
#define GCW_ATOM (-32)
#define GCLP_HICONSM (-34)

// Class names are one process-wide set, compared without regard to case; the
// instance handle is stored but does not take part in look-ups. A class needs
// a name and a window procedure; extra bytes are 0 to 40000 of each kind.
ATOM RegisterClass(const WNDCLASS* wc);
ATOM RegisterClassEx(const WNDCLASSEX* wc);
// Fails with ERROR_CLASS_HAS_WINDOWS while windows of the class exist.
BOOL UnregisterClass(LPCTSTR className, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, LPCTSTR className, LPWNDCLASS wc);
// The class name of a window (cut to maxCount - 1 bytes); its length, 0 on failure.
int GetClassName(HWND hwnd, LPTSTR name, int maxCount);
BOOL GetClassInfoEx(HINSTANCE instance, LPCTSTR className, LPWNDCLASSEX wc);
ULONG_PTR GetClassLongPtr(HWND hwnd, int index);
ULONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value);

// Creates a window owned by the calling thread. The window procedure receives
// WM_NCCREATE (FALSE fails the creation, followed by WM_NCDESTROY) and then
// WM_CREATE (-1 fails the creation: the window is destroyed with WM_DESTROY
// and WM_NCDESTROY), both with a CREATESTRUCT whose lpCreateParams is param.
// The parent may be HWND_MESSAGE (a message-only window), null, or a window;
// WS_CHILD needs a window as parent. Windows here are never shown: a visible
// window is the user-interface layer's.
HWND CreateWindowEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
inline HWND CreateWindow(LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width, int height,
                         HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}
// Only the owner thread may destroy a window (others get ERROR_ACCESS_DENIED).
// The window gets WM_DESTROY, its child windows of the same thread are
// destroyed (children of other threads only lose their parent), then it gets
// WM_NCDESTROY; its posted messages, timers and properties go with it, and a
// thread that was sending to it gets 0. When a thread ends, its remaining
// windows are removed without messages (no window procedure runs on a thread
// that has ended) and its queue is freed.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
// The owner thread's id (GetCurrentThreadId of that thread), or 0.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);

LONG GetWindowLong(HWND hwnd, int index);
LONG SetWindowLong(HWND hwnd, int index, LONG value);
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);

// Properties: named by a string (without regard to case) or an integer atom.
BOOL SetProp(HWND hwnd, LPCTSTR name, HANDLE data);
HANDLE GetProp(HWND hwnd, LPCTSTR name);
HANDLE RemoveProp(HWND hwnd, LPCTSTR name);

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------
// Message queues.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
#define QS_ALLPOSTMESSAGE 0x0100
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)

#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008
#define SMTO_ERRORONEXIT 0x0020

// Shortest and longest timer periods; other periods are brought into range.
#define USER_TIMER_MINIMUM 0x0000000A
#define USER_TIMER_MAXIMUM 0x7FFFFFFF

// A thread gets its queue when it first creates a window or calls one of the
// functions below. A null window posts to the calling thread. A queue holds
// at most 10000 posted messages; beyond that posting fails with
// ERROR_NOT_ENOUGH_QUOTA.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Fails with ERROR_INVALID_THREAD_ID when the thread has no queue.
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// To a window of the calling thread: a direct call of its procedure. To
// another thread's window: waits until that thread has handled it, and in the
// meantime handles the messages that other threads send to the caller. 0 when
// the window does not exist or goes away (or its thread ends) before handling.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// As SendMessage, waiting at most timeout ms for another thread; returns 0 and
// ERROR_TIMEOUT when the time ran out (the message is still handled later).
// SMTO_BLOCK: handle no sent messages while waiting; SMTO_ABORTIFHUNG: fail at
// once when the owner has not looked at its queue for five seconds;
// SMTO_NOTIMEOUTIFNOTHUNG: no time-out while the owner is not hung. A send to
// a thread that ends always fails at once, so SMTO_ERRORONEXIT changes nothing.
LRESULT SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                           PDWORD_PTR result);
// As SendMessage, without waiting for another thread.
BOOL SendNotifyMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// TRUE while the calling thread handles a message sent by another thread.
BOOL InSendMessage();

// Filters: a null window takes every message of the thread, (HWND)-1 only the
// thread messages (null window), a window its messages and its children's.
// A message range of 0, 0 takes all; min above max takes the messages outside
// (max, min). WM_QUIT passes every range. Order: messages sent by other threads
// are handled first, then posted messages in order, then the quit request of
// PostQuitMessage, then WM_TIMER of a timer that is due.
// GetMessage returns 0 for WM_QUIT, -1 on an error (an invalid window filter).
BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Calls the window procedure of a window of the calling thread, or for
// WM_TIMER with a non-null lParam the timer procedure of that timer (only
// while the timer exists with that procedure).
LRESULT DispatchMessage(const MSG* msg);
// Character messages come from the user-interface layer's hook; without it none are made.
BOOL TranslateMessage(const MSG* msg);
void PostQuitMessage(int exitCode);
// Waits until new input arrives in the calling thread's queue (input that was
// there at the last GetMessage/PeekMessage does not count), handling the
// messages sent by other threads meanwhile.
BOOL WaitMessage();
// Waits for the objects or for new input of the kinds in wakeMask (as
// WaitMessage); WAIT_OBJECT_0 + count means input. Messages sent by other
// threads are handled during the wait (and end it when wakeMask has
// QS_SENDMESSAGE).
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask);

// ---------------------------------------------------------------------------
// Timers. Ids belong to a window (SetTimer with an existing id replaces that
// timer), whose thread receives the timer's messages; with a null window the
// id names a timer of the calling thread, and a new one gets an id of its own.
// A timer makes WM_TIMER (wParam the id, lParam the procedure) when it is due
// and the queue holds no posted message for the reader, one at a time; the
// period restarts when the message is taken.
// SetTimer returns the timer's id (1 for a window's timer 0), or 0.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// ---------------------------------------------------------------------------
// For the user-interface layer, which drains the queue of its thread from the
// Qt event loop. The hook is called, from any thread and with no lock of this
// layer held, whenever something arrives for the calling thread's queue (a
// posted or sent message, a quit request, a change of its timers). It must not
// call back into the message functions; it should only wake the loop. A null
// hook removes it; the call returns after any running call of the old hook.
typedef void (*PfQueueWakeHook)(void* context);
void PfSetQueueWakeHook(PfQueueWakeHook hook, void* context);
// Milliseconds until the calling thread's queue has something to take: 0 when
// a message or a due timer waits, the time to the next timer otherwise, or
// INFINITE.
DWORD PfGetQueueWakeDelay();

// Marks a window as needing a paint (or no longer). While it does, GetMessage
// and PeekMessage hand out WM_PAINT for it once no posted message waits (and
// before timers); taking that message does not clear the mark, only this call
// does, so a WM_PAINT taken without painting comes again.
BOOL PfSetPaintPending(HWND hwnd, BOOL pending);

// Hooks of the user-interface layer into windows and queues; every field may
// be null. Hooks are called without any lock of this layer held.
struct PfWindowHooks {
  // A window exists and has had no message yet; cs may be adjusted (position
  // and size) before WM_NCCREATE sees it.
  void (*created)(HWND hwnd, CREATESTRUCT* cs);
  // WM_CREATE succeeded.
  void (*afterCreate)(HWND hwnd, const CREATESTRUCT* cs);
  // The destruction of one window begins (before WM_DESTROY), and ends (after
  // WM_NCDESTROY, the handle still valid).
  void (*destroying)(HWND hwnd);
  void (*destroyed)(HWND hwnd);
  // The default handling of a message: TRUE with *result when it took it.
  BOOL (*defWindowProc)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // TranslateMessage.
  BOOL (*translate)(const MSG* msg);
  // Called by GetMessage and PeekMessage before they look at the queue, so
  // that input waiting elsewhere reaches it first.
  void (*pump)();
  // GetMessage waits through this when it answers TRUE: it returns once
  // something may have arrived or after milliseconds (INFINITE: no limit).
  // FALSE: the layer waits itself.
  BOOL (*wait)(DWORD milliseconds);
  // GetMessage or PeekMessage (with PM_REMOVE) took this message off the queue.
  void (*taken)(const MSG* msg);
};
// Gives a window of the calling thread another parent (null: none); refuses
// a parent of another thread and a parent inside the window's own tree.
BOOL PfSetWindowParent(HWND hwnd, HWND parent);
// Posts ahead of every posted message of the window's thread (the character
// messages that TranslateMessage makes come right after their key).
BOOL PfPostMessageFront(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Installs a copy of the hooks (null removes them); process-wide.
void PfSetWindowHooks(const PfWindowHooks* hooks);
const PfWindowHooks* PfGetWindowHooks();
