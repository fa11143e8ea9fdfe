// Visible windows: geometry, showing, z-order, activation and focus; painting
// and invalidation; keyboard and mouse input as messages; capture, cursors
// and carets; window scroll bars; menus and accelerators; the
// multiple-document client window; drops of files from other programs.
//
// Windows are the handles of platform/messages. Once the user interface runs
// (PfUiInitialize, ui_qt.h), a window with a visible style gets a Qt widget
// on the user-interface thread; the calls here work on every window, with or
// without a widget (a window without one is simply never seen).
#pragma once

#include "platform/clipboard.h"
#include "platform/geometry.h"
#include "platform/messages.h"
#include "platform/sysmetrics.h"

struct HRGN__;
typedef HRGN__* HRGN;
struct HDC__;
typedef HDC__* HDC;
typedef INT* LPINT;
struct HACCEL__ {
  int unused;
};
typedef HACCEL__* HACCEL;
struct HDROP__ {
  int unused;
};
typedef HDROP__* HDROP;
struct HDWP__ {
  int unused;
};
typedef HDWP__* HDWP;

// ---------------------------------------------------------------------------
// Messages beyond those of platform/messages.
#define WM_CANCELMODE 0x001F
#define WM_NCHITTEST 0x0084
#define WM_NCACTIVATE 0x0086
#define WM_SYSCHAR 0x0106
#define WM_GETICON 0x007F
#define ICON_SMALL 0
#define ICON_BIG 1
#define WM_MENUSELECT 0x011F
#define WM_ENTERIDLE 0x0121
#define WM_CAPTURECHANGED 0x0215
#define WM_MDIREFRESHMENU 0x0234

// Window styles.
#define WS_MINIMIZE 0x20000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_MDICHILD 0x00000040L

// ---------------------------------------------------------------------------
// Window text and class.
BOOL SetWindowText(HWND hwnd, LPCTSTR text);
// Copies at most maxCount - 1 bytes and a terminator; the length copied.
int GetWindowText(HWND hwnd, LPTSTR text, int maxCount);
int GetWindowTextLength(HWND hwnd);
// Windows of this thread and the others, top-level ones only, by class and
// title (either may be null); in-process.
HWND FindWindow(LPCTSTR className, LPCTSTR windowName);

// ---------------------------------------------------------------------------
// Geometry. Window rectangles are in screen coordinates; a child's position is
// kept relative to its parent's client area. The client area lies inside the
// window's non-client parts: borders (WS_BORDER 1 pixel, WS_EX_CLIENTEDGE 2),
// window scroll bars and the menu bar of a top-level window.
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL ClientToScreen(HWND hwnd, LPPOINT point);
BOOL ScreenToClient(HWND hwnd, LPPOINT point);
// From the client coordinates of one window to another's (null: the screen).
// The low word of the answer is the horizontal shift, the high word the vertical.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);

#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)(LONG_PTR)-1)
#define HWND_NOTOPMOST ((HWND)(LONG_PTR)-2)

struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};
typedef WINDOWPOS* LPWINDOWPOS;

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};
typedef MINMAXINFO* LPMINMAXINFO;

struct NCCALCSIZE_PARAMS {
  RECT rgrc[3];
  WINDOWPOS* lppos;
};

// WM_SIZE
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// Moves and sizes in the parent's client coordinates (top-level windows: the
// screen). WM_WINDOWPOSCHANGING comes first and may change the WINDOWPOS (a
// handler pins a window with SWP_NOSIZE | SWP_NOMOVE); a size is kept within
// the WM_GETMINMAXINFO track sizes of top-level and resizable windows; then
// WM_WINDOWPOSCHANGED, whose default handling sends WM_MOVE and WM_SIZE.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// Batches of SetWindowPos, carried out in order by EndDeferWindowPos.
HDWP BeginDeferWindowPos(int count);
HDWP DeferWindowPos(HDWP batch, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL EndDeferWindowPos(HDWP batch);

// Showing.
BOOL ShowWindow(HWND hwnd, int cmd);
// Visible: the window and all its parents have WS_VISIBLE.
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);

// Z-order and activation. Activation belongs to top-level windows: the
// window losing it gets WM_ACTIVATE (WA_INACTIVE) and the new one WM_ACTIVATE
// (WA_ACTIVE, or WA_CLICKACTIVE when a click activated it), then the focus.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4
BOOL BringWindowToTop(HWND hwnd);
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);
// The most recently active pop-up window owned by the window, or the window.
HWND GetLastActivePopup(HWND hwnd);

BOOL EnableWindow(HWND hwnd, BOOL enable);  // TRUE when it was disabled before
BOOL IsWindowEnabled(HWND hwnd);

// The tree. Children are kept in z-order, the topmost first.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);
// The parent of a child window; the owner of a top-level one.
HWND GetParent(HWND hwnd);
// Moves a child window (with its widget) under another parent, keeping its
// position relative to the parent's client area; the old parent, or null.
HWND SetParent(HWND hwnd, HWND parent);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetTopWindow(HWND hwnd);
// Every descendant, depth first in z-order.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
BOOL IsChild(HWND parent, HWND hwnd);
int GetDlgCtrlID(HWND hwnd);
int SetDlgCtrlID(HWND hwnd, int id);
HWND GetDlgItem(HWND parent, int id);
// The visible, enabled-or-not window at a screen point (deepest child).
HWND WindowFromPoint(POINT point);
#define CWP_ALL 0x0000
#define CWP_SKIPINVISIBLE 0x0001
#define CWP_SKIPDISABLED 0x0002
#define CWP_SKIPTRANSPARENT 0x0004
// The child at a point in the parent's client coordinates, the parent when
// no child holds it, null outside the parent.
HWND ChildWindowFromPoint(HWND parent, POINT point);
HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags);

// ---------------------------------------------------------------------------
// Painting. A window keeps an update region; WM_PAINT comes for it when the
// queue holds no posted message. BeginPaint (platform/graphics) validates it
// and sends WM_ERASEBKGND when the invalidation asked for erasing.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL ValidateRgn(HWND hwnd, HRGN region);
// Sends WM_PAINT at once when the update region is not empty.
BOOL UpdateWindow(HWND hwnd);
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
// The bounding box of the update region (client coordinates); FALSE when empty.
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
// Region kinds as graphics reports them.
int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL LockWindowUpdate(HWND hwnd);

// Moves client pixels (clipped to clip, when given) and invalidates what the
// move uncovered; SW_SCROLLCHILDREN moves the children too.
#define SW_SCROLLCHILDREN 0x0001
#define SW_INVALIDATE 0x0002
#define SW_ERASE 0x0004
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN updateRegion, LPRECT update,
                   UINT flags);

// ---------------------------------------------------------------------------
// Focus, capture, cursors, carets.
HWND SetFocus(HWND hwnd);  // the window that had it
HWND GetFocus();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTBORDER 18

#define MAKEINTRESOURCE(i) ((LPCTSTR)((ULONG_PTR)((WORD)(i))))
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)
#define IDC_HELP MAKEINTRESOURCE(32651)

// A library's cursor: an image file (PNG, XPM, BMP or a cursor file that Qt
// reads) with its hot spot. Looked up by id in registration order.
struct PfCursorEntry {
  UINT id;
  const char* file;  // relative to the library's resource folder
  int hotX;
  int hotY;
};
void RegisterCursorTable(const char* module, const char* folder, const PfCursorEntry* entries, size_t count);
void UnregisterCursorTable(const char* module);
// Standard cursors (IDC_ values, instance ignored) and the libraries' own;
// null when neither has the id (or the file cannot be read).
HCURSOR LoadCursor(HINSTANCE instance, LPCTSTR name);
// A library's icon: an image file (relative to the library's resource
// folder) that Qt reads. Looked up by id in registration order.
struct PfIconEntry {
  UINT id;
  const char* file;
};
void RegisterIconTable(const char* module, const char* folder, const PfIconEntry* entries, size_t count);
void UnregisterIconTable(const char* module);
// The libraries' icons (instance ignored); null when none has the id or its
// file cannot be read. The icon is shared and stays: it is not destroyed.
HICON LoadIcon(HINSTANCE instance, LPCTSTR name);
HCURSOR SetCursor(HCURSOR cursor);  // the cursor before
HCURSOR GetCursor();
// The display counter: the cursor shows while it is 0 or more.
int ShowCursor(BOOL show);
BOOL GetCursorPos(LPPOINT point);
// Where the display forbids moving the pointer, the layer keeps the position
// it was given and reports it until the mouse moves.
BOOL SetCursorPos(int x, int y);
// Confines the reported pointer to a screen rectangle (null: free).
BOOL ClipCursor(const RECT* rect);
BOOL GetClipCursor(LPRECT rect);

// One caret per thread, shown in the focus window's client area.
struct HBITMAP__;
typedef HBITMAP__* HBITMAP;
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(LPPOINT point);
UINT GetCaretBlinkTime();

// ---------------------------------------------------------------------------
// Keys. Virtual-key codes of the platform.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_NUMPAD0 0x60
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE

// The state of a key as of the message being handled: bit 15 down, bit 0
// toggled (Caps Lock and the like).
SHORT GetKeyState(int vk);
// The state now: bit 15 down.
SHORT GetAsyncKeyState(int vk);
BOOL GetKeyboardState(BYTE* keys);  // 256 bytes

// Mouse messages: wParam holds MK_ bits (platform/clipboard), lParam the
// client point (x low, y high, signed 16 bits).
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
#define GET_WHEEL_DELTA_WPARAM(wp) ((short)HIWORD(wp))
#define WHEEL_DELTA 120

// ---------------------------------------------------------------------------
// Window scroll bars (WS_HSCROLL, WS_VSCROLL).
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)
#define ESB_ENABLE_BOTH 0x0000
#define ESB_DISABLE_BOTH 0x0003
#define ESB_DISABLE_LTUP 0x0001
#define ESB_DISABLE_RTDN 0x0002

struct SCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
};
typedef SCROLLINFO* LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;

// The position is kept within nMin .. nMax - max(nPage - 1, 0). A bar with
// nothing to scroll is hidden, or disabled with SIF_DISABLENOSCROLL. The
// answer is the new position.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);  // the position before
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

// ---------------------------------------------------------------------------
// Menus.
#define MF_INSERT 0x0000
#define MF_CHANGE 0x0080
#define MF_APPEND 0x0100
#define MF_DELETE 0x0200
#define MF_REMOVE 0x1000
#define MF_BYCOMMAND 0x0000
#define MF_BYPOSITION 0x0400
#define MF_SEPARATOR 0x0800
#define MF_ENABLED 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_UNCHECKED 0x0000
#define MF_CHECKED 0x0008
#define MF_USECHECKBITMAPS 0x0200
#define MF_STRING 0x0000
#define MF_BITMAP 0x0004
#define MF_OWNERDRAW 0x0100
#define MF_POPUP 0x0010
#define MF_MENUBARBREAK 0x0020
#define MF_MENUBREAK 0x0040
#define MF_UNHILITE 0x0000
#define MF_HILITE 0x0080
#define MF_DEFAULT 0x1000
#define MF_RIGHTJUSTIFY 0x4000
#define MFT_RADIOCHECK 0x0200
#define MF_END 0x0080  // in menu tables: the last item of its level

#define TPM_LEFTBUTTON 0x0000
#define TPM_RIGHTBUTTON 0x0002
#define TPM_LEFTALIGN 0x0000
#define TPM_CENTERALIGN 0x0004
#define TPM_RIGHTALIGN 0x0008
#define TPM_TOPALIGN 0x0000
#define TPM_VCENTERALIGN 0x0010
#define TPM_BOTTOMALIGN 0x0020
#define TPM_NONOTIFY 0x0080
#define TPM_RETURNCMD 0x0100

// A library's menu: items in order; MF_POPUP opens a level that the item
// marked MF_END closes (the last item of each level carries MF_END).
struct PfMenuEntry {
  UINT flags;  // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED, MF_END, ...
  UINT id;
  const char* text;  // "&File", "&Open...\tCtrl+O"
};
void RegisterMenuTable(const char* module, UINT menuId, const PfMenuEntry* entries, size_t count);
void UnregisterMenuTable(const char* module);
// The ids of the menu tables the library registered, in order: as many as
// fit are written to ids; returns how many there are.
size_t EnumMenuTables(const char* module, UINT* ids, size_t capacity);

HMENU CreateMenu();
HMENU CreatePopupMenu();
// A new menu built from the first library table with the id; null when none.
HMENU LoadMenu(HINSTANCE instance, LPCTSTR name);
// Destroys the menu and its pop-ups.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
HMENU GetSubMenu(HMENU menu, int pos);
int GetMenuItemCount(HMENU menu);  // -1 for a bad menu
// The item's command id; -1 for a pop-up or a bad position.
UINT GetMenuItemID(HMENU menu, int pos);
int GetMenuString(HMENU menu, UINT item, LPTSTR text, int maxCount, UINT flags);
// The item's state flags (MF_CHECKED, MF_GRAYED, MF_POPUP with the count in
// the high byte, ...), or (UINT)-1 when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// newItem is a command id, or with MF_POPUP the pop-up's HMENU.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR newItem, LPCTSTR text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR newItem, LPCTSTR text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR newItem, LPCTSTR text);
// RemoveMenu leaves a pop-up alive; DeleteMenu destroys it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
// The previous check state (MF_CHECKED or MF_UNCHECKED), or (DWORD)-1.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
// The previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED), or -1.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
// Menu bar of a top-level window (null removes it).
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);
// Shows the pop-up at a screen point and runs it modally: WM_INITMENUPOPUP
// to the owner first, WM_MENUSELECT while items are highlighted, then the
// chosen command as WM_COMMAND (or, with TPM_RETURNCMD, as the answer).
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
// The window menu of a top-level window; bRevert restores the default.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);

// System commands (WM_SYSCOMMAND).
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_NEXTWINDOW 0xF040
#define SC_PREVWINDOW 0xF050
#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120

// ---------------------------------------------------------------------------
// Accelerators.
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10
struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};
typedef ACCEL* LPACCEL;
void RegisterAcceleratorTable(const char* module, UINT tableId, const ACCEL* entries, size_t count);
void UnregisterAcceleratorTable(const char* module);
HACCEL LoadAccelerators(HINSTANCE instance, LPCTSTR name);
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
int CopyAcceleratorTable(HACCEL table, LPACCEL entries, int count);
// A key message matching an entry becomes WM_COMMAND (high word 1) sent to
// the window; TRUE when it did.
int TranslateAccelerator(HWND hwnd, HACCEL table, LPMSG msg);

// ---------------------------------------------------------------------------
// Multiple documents. The class "mdiclient" is registered by the layer.
struct CLIENTCREATESTRUCT {
  HMENU hWindowMenu;
  UINT idFirstChild;
};
typedef CLIENTCREATESTRUCT* LPCLIENTCREATESTRUCT;
struct MDICREATESTRUCT {
  LPCTSTR szClass;
  LPCTSTR szTitle;
  HANDLE hOwner;
  int x;
  int y;
  int cx;
  int cy;
  DWORD style;
  LPARAM lParam;
};
typedef MDICREATESTRUCT* LPMDICREATESTRUCT;
#define MDIS_ALLCHILDSTYLES 0x0001
#define MDITILE_VERTICAL 0x0000
#define MDITILE_HORIZONTAL 0x0001
#define MDITILE_SKIPDISABLED 0x0002

// An MDI child: a window of a registered class created in the client with
// WS_EX_MDICHILD (or through WM_MDICREATE); default position and size come
// from the client's cascade.
HWND CreateMDIWindow(LPCTSTR className, LPCTSTR title, DWORD style, int x, int y, int width, int height, HWND client,
                     HINSTANCE instance, LPARAM lParam);
LRESULT DefFrameProc(HWND frame, HWND client, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefMDIChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Ctrl+F4 (close) and Ctrl+F6 (next) for the active child; TRUE when taken.
BOOL TranslateMDISysAccel(HWND client, LPMSG msg);

// ---------------------------------------------------------------------------
// Drops of files from other programs (windows with WS_EX_ACCEPTFILES).
void DragAcceptFiles(HWND hwnd, BOOL accept);
// 0xFFFFFFFF as index: the number of files. Otherwise copies the name (cut
// to maxCount - 1 bytes) and returns its length; with a null buffer the
// length needed.
UINT DragQueryFile(HDROP drop, UINT index, LPTSTR file, UINT maxCount);
// The drop point in the client coordinates of the window; TRUE inside it.
BOOL DragQueryPoint(HDROP drop, LPPOINT point);
void DragFinish(HDROP drop);

// Drop targets of windows, for drags of the suite and from other programs.
HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target);
HRESULT RevokeDragDrop(HWND hwnd);
#define DRAGDROP_E_NOTREGISTERED ((HRESULT)0x80040100)
#define DRAGDROP_E_ALREADYREGISTERED ((HRESULT)0x80040101)
#define DRAGDROP_E_INVALIDHWND ((HRESULT)0x80040102)

// ---------------------------------------------------------------------------
// Message boxes and beeps. MessageBox and AfxMessageBox are platform/base's;
// the user interface shows them as dialogs.
BOOL MessageBeep(UINT type);

// ---------------------------------------------------------------------------
// Help and the shell. No help content exists: WinHelp fails
// (ERROR_FILE_NOT_FOUND) and nothing opens.
#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_CONTENTS 0x0003
#define HELP_FINDER 0x000B
BOOL WinHelp(HWND hwnd, LPCTSTR helpFile, UINT command, ULONG_PTR data);

// ShellExecute opens only web addresses (http, https) and existing wave files
// (".wav"), with the "open" verb (or none) and no parameters; it starts no
// program. The answer is above 32 on success, SE_ERR_ACCESSDENIED for what it
// refuses, SE_ERR_FNF for a wave file that is not there.
#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5
HINSTANCE ShellExecute(HWND hwnd, LPCTSTR verb, LPCTSTR file, LPCTSTR parameters, LPCTSTR directory, int showCmd);
// Starts no program: ERROR_ACCESS_DENIED (5).
UINT WinExec(LPCTSTR commandLine, UINT showCmd);
