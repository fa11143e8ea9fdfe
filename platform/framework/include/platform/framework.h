// The class framework over the window layer: the application and its run
// loop with the idle pass, command targets with message maps, command
// routing and update-UI, CWnd over a window handle, frames (plain and MDI),
// documents, views and templates, dialogs with data exchange, control bars
// with docking, splitters, property sheets, printing and print preview.
#pragma once

#include "platform/archive.h"
#include "platform/cdc.h"
#include "platform/collections.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/ui.h"

#include <vector>

#ifndef HELP_CONTEXT
#define HELP_CONTEXT 0x0001
#define HELP_CONTENTS 0x0003
#define HELP_FINDER 0x000B
#endif

// These declarations let the classes name each other in pointers and signatures ahead of their
// definitions: CCmdUI holds CMenu and CWnd pointers although both classes come later.
class CCmdTarget;
class CCmdUI;
class CWnd;
class CFrameWnd;
class CMDIFrameWnd;
class CMDIChildWnd;
class CDocument;
class CView;
class CDocTemplate;
class CDocManager;
class CWinApp;
class CPrintDialog;
class CControlBar;
class CDockBar;
class CPrintInfo;
class CMenu;
class CDataExchange;
class CSplitterWnd;
class CRecentFileList;

// ---------------------------------------------------------------------------
// Framework messages and identifiers.
#define WM_SIZEPARENT 0x0361
#define WM_SETMESSAGESTRING 0x0362
#define WM_IDLEUPDATECMDUI 0x0363
#define WM_INITIALUPDATE 0x0364
#define WM_COMMANDHELP 0x0365
#define WM_HELPHITTEST 0x0366
// Added to a message number when a notification is handed back to the control that sent it.
// WM_NOTIFY, 0x004E, becomes 0xBC4E, so a reflected entry cannot match the ordinary notification,
// and a class may map both.
#define WM_REFLECT_BASE 0xBC00
#define WM_KICKIDLE 0x036A

// Has the same value as BN_CLICKED, so ON_COMMAND and ON_BN_CLICKED build entries with the same
// message and code: a click on a button reaches an ON_COMMAND entry for its id.
#define CN_COMMAND 0
// All bits set, 0xFFFFFFFF. Control and notification codes are cut to 16 bits in the entry macros,
// at most 0xFFFF, so an update entry cannot be mistaken for one of them.
#define CN_UPDATE_COMMAND_UI ((UINT)(-1))

// The 256 ids up to 0xE9FF hold a grid of 16 by 16 panes; see CSplitterWnd::IdFromRowCol. The
// first is also the default id of a frame's single view.
#define AFX_IDW_PANE_FIRST 0xE900
#define AFX_IDW_PANE_LAST 0xE9FF
#define AFX_IDW_STATUS_BAR 0xE801
// The order is top, left, right, bottom, while the CBRS_ALIGN bits run left, top, right, bottom.
// Code that turns one into the other needs a table and cannot count along.
#define AFX_IDW_DOCKBAR_TOP 0xE81B
#define AFX_IDW_DOCKBAR_LEFT 0xE81C
#define AFX_IDW_DOCKBAR_RIGHT 0xE81D
#define AFX_IDW_DOCKBAR_BOTTOM 0xE81E
#define AFX_IDW_DOCKBAR_FLOAT 0xE81F
// The horizontal and vertical ranges start 16 apart, which leaves room for one scroll bar per
// splitter column and row before the first range would run into the second.
#define AFX_IDW_HSCROLL_FIRST 0xEA00
#define AFX_IDW_VSCROLL_FIRST 0xEA10
#define AFX_IDW_PREVIEW_BAR 0xE805
#define AFX_IDM_FIRST_MDICHILD 0xFF00

#define ID_FILE_NEW 57600
#define ID_FILE_OPEN 57601
#define ID_FILE_CLOSE 57602
#define ID_FILE_SAVE 57603
#define ID_FILE_SAVE_AS 57604
#define ID_FILE_PRINT_SETUP 57606
#define ID_FILE_PRINT 57607
#define ID_FILE_PRINT_DIRECT 57608
#define ID_FILE_PRINT_PREVIEW 57609
#define ID_FILE_SEND_MAIL 57612
// The recent-file ids are consecutive, 57616 to 57631, so an id minus the first gives a place from
// 0 to 15. Other commands must stay out of this range.
#define ID_FILE_MRU_FILE1 57616
#define ID_FILE_MRU_FILE16 57631
#define ID_EDIT_COPY 57634
#define ID_EDIT_CUT 57635
#define ID_EDIT_PASTE 57637
#define ID_EDIT_PASTE_SPECIAL 57639
#define ID_EDIT_SELECT_ALL 57642
#define ID_EDIT_UNDO 57643
#define ID_EDIT_REDO 57644
#define ID_WINDOW_NEW 57648
#define ID_WINDOW_ARRANGE 57649
#define ID_WINDOW_CASCADE 57650
#define ID_WINDOW_TILE_HORZ 57651
#define ID_WINDOW_TILE_VERT 57652
#define ID_WINDOW_SPLIT 57653
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665
#define ID_HELP_FINDER 57667
#define ID_CONTEXT_HELP 57669
#define ID_HELP 57670
#define ID_DEFAULT_HELP 57671
#define ID_NEXT_PANE 57680
#define ID_PREV_PANE 57681
// 59393 is 0xE801, the same number as AFX_IDW_STATUS_BAR. The command that shows or hides the bar
// thus carries the bar's own window id, which is what lets one handler taking an id serve for a
// bar.
#define ID_VIEW_STATUS_BAR 59393
#define ID_SEPARATOR 0
#define ID_INDICATOR_CAPS 59137
#define ID_INDICATOR_NUM 59138

#define AFX_IDS_APP_TITLE 0xE000
#define AFX_IDS_IDLEMESSAGE 0xE001
#define AFX_IDS_OPENFILE 61440
#define AFX_IDS_SAVEFILE 61441
#define AFX_IDS_SAVEFILECOPY 61444
#define AFX_IDS_UNTITLED 0xF00F
#define AFX_IDP_ASK_TO_SAVE 0xF10A
#define AFX_IDP_FAILED_TO_OPEN_DOC 0xF101
#define AFX_IDP_FAILED_TO_SAVE_DOC 0xF102
#define AFX_IDP_FAILED_TO_CREATE_DOC 0xF104
#define AFX_IDP_COMMAND_FAILURE 0xF109
#define AFX_IDP_PARSE_INT_RANGE 0xF113
#define AFX_IDP_PARSE_REAL_RANGE 0xF114
#define AFX_IDP_PARSE_INT 0xF110
#define AFX_IDP_PARSE_REAL 0xF111
#define HID_BASE_RESOURCE 0x20000

// The two title flags travel in the low half of the window style passed to LoadFrame. They mean
// something to the framework alone, and the frame remembers them in m_dwTitleStyle.
#define FWS_ADDTOTITLE 0x00008000L
#define FWS_PREFIXTITLE 0x00004000L
#define AFX_WS_DEFAULT_VIEW (WS_CHILD | WS_VISIBLE | WS_BORDER)

// Control-bar styles.
#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
// The union of the four sides: 0x1000, 0x2000, 0x4000 and 0x8000 give 0xF000. It serves both as a
// mask to pick the side out of a bar style and as a docking style that permits any side.
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_BORDER_LEFT 0x0100L
#define CBRS_BORDER_TOP 0x0200L
#define CBRS_BORDER_RIGHT 0x0400L
#define CBRS_BORDER_BOTTOM 0x0800L
#define CBRS_BORDER_ANY 0x0F00L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_FLOAT_MULTI 0x0040L
#define CBRS_BORDER_3D 0x0080L
#define CBRS_HIDE_INPLACE 0x0008L
#define CBRS_SIZE_DYNAMIC 0x0004L
#define CBRS_SIZE_FIXED 0x0002L
#define CBRS_FLOATING 0x0001L
// The four ready styles pair a side with a border on the opposite edge, the one that faces the
// client area. CBRS_TOP is 0x2000 | 0x0800, or 0x2800.
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)
#define CBRS_LEFT (CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT)
#define CBRS_RIGHT (CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT)
#define CBRS_NOALIGN 0x00000000L
// Mode bits for the nMode argument of CalcDynamicLayout. They are separate bits and can be
// combined.
#define LM_STRETCH 0x01
#define LM_HORZ 0x02
#define LM_MRUWIDTH 0x04
#define LM_HORZDOCK 0x08
#define LM_VERTDOCK 0x10
#define LM_LENGTHY 0x20
#define LM_COMMIT 0x40

// Status-bar pane styles.
#define SBPS_NORMAL 0x0000
// Pane styles are bits kept in AFX_STATUSPANE::nStyle. SetPaneStyle takes a whole style, so to
// change one bit, start from GetPaneStyle and pass the rest along.
#define SBPS_NOBORDERS 0x0100
#define SBPS_POPOUT 0x0200
#define SBPS_OWNERDRAW 0x1000
#define SBPS_DISABLED 0x04000000
#define SBPS_STRETCH 0x08000000

// Property-sheet buttons.
#define ID_APPLY_NOW 0x3021
#define AFX_IDC_TAB_CONTROL 0x3020
#ifndef IDHELP
#define IDHELP 9
#endif
// These are button numbers for PressButton, counted from 0. They are not control ids: OK is 3
// here, while the id IDOK is 1.
#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6
// The sheet messages are offsets from WM_USER, a range private to a window class, so they have
// meaning only when sent to a property sheet.
#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_PRESSBUTTON (WM_USER + 113)
#define PSM_ISDIALOGMESSAGE (WM_USER + 117)
#define PSM_GETTABCONTROL (WM_USER + 116)
#define PSM_CHANGED (WM_USER + 104)
#define PSH_HASHELP 0x00000200

// ---------------------------------------------------------------------------
// Message maps. An entry binds a message (and for commands and notifications
// a code and an id range) to a handler thunk that unpacks the parameters and
// calls the member with the framework's signature.
struct AFX_MSGARGS {
  // Everything a thunk may need for one dispatch. Window messages use wParam and lParam; commands
  // use nID and nCode. pExtra is a CCmdUI for updates and an NMHDR for notifications. A thunk for
  // a void handler leaves result as it found it, so the dispatcher must give it a value
  // beforehand.
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  UINT nID;
  UINT nCode;
  void* pExtra;
  // When set, most command and notification thunks return TRUE without calling the handler, so a
  // caller can learn whether a command has a handler and not carry it out.
  void* pHandlerInfo;
  LRESULT result;
};
// TRUE means the message has been dealt with. Most thunks return it unconditionally; the EX,
// update and colour thunks pass on what the handler decided, so FALSE lets the search go on
// elsewhere.
typedef BOOL (*AFX_PTHUNK)(CCmdTarget* target, AFX_MSGARGS& args);
// nID and nLastID are an inclusive range, equal for a single id, and both are 0 for window
// messages. An entry of zeros with a null pfn ends the table, so message 0 cannot be mapped.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;
  UINT nID;
  UINT nLastID;
  AFX_PTHUNK pfn;
};
struct AFX_MSGMAP {
  // A function and not a pointer to the map, because maps are statics inside functions, set up on
  // first use. Linking classes from different source files therefore does not depend on the order
  // in which their statics are initialized.
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget;
};

#define afx_msg

// clang-format off
#define DECLARE_MESSAGE_MAP()                     \
 protected:                                       \
  static const AFX_MSGMAP* GetThisMessageMap();   \
  const AFX_MSGMAP* GetMessageMap() const override; \
                                                  \
 public:

// Opens GetThisMessageMap and leaves its entry array unfinished, so only entry macros may stand
// between this and END_MESSAGE_MAP. The local names ThisClass and TheBaseClass are what the entry
// macros and the closing macro refer to.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }   \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                   \
    typedef theClass ThisClass;                                                       \
    typedef baseClass TheBaseClass;                                                   \
    (void)sizeof(ThisClass);                                                          \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// Adds the terminating entry, links the map to the base and closes the function. If the base
// declares no map of its own, as CDockBar does not, name lookup finds the nearest one above it and
// the chain still holds.
#define END_MESSAGE_MAP()                                                              \
  {0, 0, 0, 0, nullptr}};                                                              \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                  \
  }

// An unchecked cast. It is right because a class's map is searched for objects of that class or of
// classes derived from it, provided BEGIN_MESSAGE_MAP names the class that owns the map.
#define PF_T static_cast<ThisClass*>(t)
// The plus sign turns a lambda without captures into a plain function pointer, which the table
// needs. The body may return early; otherwise the thunk answers TRUE. Commas in the body must be
// inside parentheses, or the preprocessor would see more than one argument.
#define PF_THUNK(body) +[](CCmdTarget* t, AFX_MSGARGS& a) -> BOOL { (void)t; (void)a; body; return TRUE; }

// Commands and notifications.
#define ON_COMMAND(id, fn) \
  {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(id), PF_THUNK(if (a.pHandlerInfo) return TRUE; PF_T->fn())},
// Passes the id on, so one member can serve a run of commands. The check of pHandlerInfo has to
// come before the call, as otherwise merely asking about a command would carry it out.
#define ON_COMMAND_RANGE(id, idLast, fn) \
  {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(idLast), PF_THUNK(if (a.pHandlerInfo) return TRUE; PF_T->fn(a.nID))},
// The handler returns BOOL, and FALSE means that it does not want the command after all, so
// routing continues. A plain ON_COMMAND handler cannot decline.
#define ON_COMMAND_EX(id, fn) \
  {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(id), \
   +[](CCmdTarget* t, AFX_MSGARGS& a) -> BOOL { if (a.pHandlerInfo) return TRUE; return PF_T->fn(a.nID); }},
// The flag is cleared before the call, so the thunk reports the update as done unless the handler
// calls ContinueRouting. Without the clearing, a flag left by an earlier handler would let this
// answer go unheard.
#define ON_UPDATE_COMMAND_UI(id, fn)                                                                       \
  {WM_COMMAND, CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(id),                                              \
   +[](CCmdTarget* t, AFX_MSGARGS& a) -> BOOL {                                                            \
     CCmdUI* ui = (CCmdUI*)a.pExtra;                                                                       \
     ui->m_bContinueRouting = FALSE;                                                                       \
     PF_T->fn(ui);                                                                                         \
     return !ui->m_bContinueRouting;                                                                       \
   }},
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, fn)                                                         \
  {WM_COMMAND, CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(idLast),                                          \
   +[](CCmdTarget* t, AFX_MSGARGS& a) -> BOOL {                                                            \
     CCmdUI* ui = (CCmdUI*)a.pExtra;                                                                       \
     ui->m_bContinueRouting = FALSE;                                                                       \
     PF_T->fn(ui);                                                                                         \
     return !ui->m_bContinueRouting;                                                                       \
   }},
#define ON_CONTROL(code, id, fn) \
  {WM_COMMAND, (UINT)(WORD)(code), (UINT)(id), (UINT)(id), PF_THUNK(if (a.pHandlerInfo) return TRUE; PF_T->fn())},
#define ON_CONTROL_RANGE(code, id, idLast, fn)             \
  {WM_COMMAND, (UINT)(WORD)(code), (UINT)(id), (UINT)(idLast), \
   PF_THUNK(if (a.pHandlerInfo) return TRUE; PF_T->fn(a.nID))},
// The named forms below fix the code of ON_CONTROL and add nothing else, so a code without a short
// form can be mapped through ON_CONTROL directly.
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_SELENDOK(id, fn) ON_CONTROL(CBN_SELENDOK, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
// Notification codes are often negative. Cast to WORD, -2 is stored as 0xFFFE, the same 16 bits
// that MAKELONG(code, WM_NOTIFY) keeps when the notification goes through OnCmdMsg. The lookup
// must compare the cut value, not the signed one.
#define ON_NOTIFY(code, id, fn)                                                       \
  {WM_NOTIFY, (UINT)(WORD)(code), (UINT)(id), (UINT)(id), PF_THUNK(if (a.pHandlerInfo) return TRUE; \
                                                                 PF_T->fn((NMHDR*)a.pExtra, &a.result))},
// Also gives the handler the id and returns its BOOL, so a handler can look at a notification and
// still leave it to others.
#define ON_NOTIFY_EX(code, id, fn)                                                            \
  {WM_NOTIFY, (UINT)(WORD)(code), (UINT)(id), (UINT)(id),                                    \
   +[](CCmdTarget* t, AFX_MSGARGS& a) -> BOOL {                                               \
     if (a.pHandlerInfo) return TRUE;                                                         \
     return PF_T->fn(a.nID, (NMHDR*)a.pExtra, &a.result);                                     \
   }},
#define ON_NOTIFY_EX_RANGE(code, id, idLast, fn)                                              \
  {WM_NOTIFY, (UINT)(WORD)(code), (UINT)(id), (UINT)(idLast),                                \
   +[](CCmdTarget* t, AFX_MSGARGS& a) -> BOOL {                                               \
     if (a.pHandlerInfo) return TRUE;                                                         \
     return PF_T->fn(a.nID, (NMHDR*)a.pExtra, &a.result);                                     \
   }},
// Reflected to the control itself (its own map sees them before its parent).
#define ON_NOTIFY_REFLECT(code, fn)                                                    \
  {WM_NOTIFY + WM_REFLECT_BASE, (UINT)(WORD)(code), 0, 0,                              \
   PF_THUNK(PF_T->fn((NMHDR*)a.lParam, &a.result))},
#define ON_CONTROL_REFLECT(code, fn) \
  {WM_COMMAND + WM_REFLECT_BASE, (UINT)(WORD)(code), 0, 0, PF_THUNK(PF_T->fn())},
// Reflected colour requests are entered under WM_CTLCOLOREDIT whatever the kind of control; the
// kind arrives in nCode. A null brush makes the thunk return FALSE, which leaves the colours to
// the parent.
#define ON_WM_CTLCOLOR_REFLECT()                                                                     \
  {WM_CTLCOLOREDIT + WM_REFLECT_BASE, 0, 0, 0,                                                       \
   +[](CCmdTarget* t, AFX_MSGARGS& a) -> BOOL {                                                      \
     HBRUSH b = PF_T->CtlColor(CDC::FromHandle((HDC)a.wParam), (UINT)a.nCode);                        \
     a.result = (LRESULT)b;                                                                          \
     return b != nullptr;                                                                            \
   }},
// For messages without a macro of their own: the handler gets both parameters raw and its LRESULT
// becomes the answer to the sender.
#define ON_MESSAGE(msg, fn) {(UINT)(msg), 0, 0, 0, PF_THUNK(a.result = PF_T->fn(a.wParam, a.lParam))},

// Window messages with the framework's handler signatures.
#define ON_WM_CREATE() {WM_CREATE, 0, 0, 0, PF_THUNK(a.result = PF_T->OnCreate((LPCREATESTRUCT)a.lParam))},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, 0, PF_THUNK(PF_T->OnDestroy())},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, PF_THUNK(PF_T->OnClose())},
// The width and height are read as signed 16-bit halves of lParam, so sizes above 32767 do not
// come through.
#define ON_WM_SIZE() \
  {WM_SIZE, 0, 0, 0, PF_THUNK(PF_T->OnSize((UINT)a.wParam, (short)LOWORD(a.lParam), (short)HIWORD(a.lParam)))},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, PF_THUNK(PF_T->OnPaint())},
#define ON_WM_ERASEBKGND() \
  {WM_ERASEBKGND, 0, 0, 0, PF_THUNK(a.result = PF_T->OnEraseBkgnd(CDC::FromHandle((HDC)a.wParam)))},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, 0, PF_THUNK(PF_T->OnTimer((UINT_PTR)a.wParam))},
// Splits lParam of a key message: the low half is the repeat count, the high half holds the scan
// code and the state flags.
#define PF_KEYTHUNK(m, fn) \
  {m, 0, 0, 0, PF_THUNK(PF_T->fn((UINT)a.wParam, LOWORD(a.lParam), HIWORD(a.lParam)))},
#define ON_WM_KEYDOWN() PF_KEYTHUNK(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() PF_KEYTHUNK(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() PF_KEYTHUNK(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() PF_KEYTHUNK(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SYSKEYUP() PF_KEYTHUNK(WM_SYSKEYUP, OnSysKeyUp)
// The GET_ macros read the halves as signed. This matters while the mouse is captured: 5 pixels
// left of the client area arrives as 0xFFFB and must become -5, where LOWORD would give 65531.
#define PF_MOUSETHUNK(m, fn) \
  {m, 0, 0, 0, PF_THUNK(PF_T->fn((UINT)a.wParam, CPoint(GET_X_LPARAM(a.lParam), GET_Y_LPARAM(a.lParam))))},
#define ON_WM_LBUTTONDOWN() PF_MOUSETHUNK(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() PF_MOUSETHUNK(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() PF_MOUSETHUNK(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() PF_MOUSETHUNK(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() PF_MOUSETHUNK(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MOUSEMOVE() PF_MOUSETHUNK(WM_MOUSEMOVE, OnMouseMove)
// The wheel distance is signed: one notch towards the user arrives as 0xFF88 and is passed as
// -120. The point is in screen coordinates, unlike that of the other mouse messages.
#define ON_WM_MOUSEWHEEL()                                                                                \
  {WM_MOUSEWHEEL, 0, 0, 0,                                                                                \
   PF_THUNK(a.result = PF_T->OnMouseWheel(LOWORD(a.wParam), (short)HIWORD(a.wParam),                      \
                                          CPoint(GET_X_LPARAM(a.lParam), GET_Y_LPARAM(a.lParam))))},
#define ON_WM_SETCURSOR()                                                                         \
  {WM_SETCURSOR, 0, 0, 0,                                                                         \
   PF_THUNK(a.result = PF_T->OnSetCursor(CWnd::FromHandle((HWND)a.wParam), LOWORD(a.lParam), HIWORD(a.lParam)))},
#define ON_WM_MOUSEACTIVATE()                                                                       \
  {WM_MOUSEACTIVATE, 0, 0, 0,                                                                       \
   PF_THUNK(a.result = PF_T->OnMouseActivate(CWnd::FromHandle((HWND)a.wParam), LOWORD(a.lParam), \
                                             HIWORD(a.lParam)))},
// The point is in screen coordinates. When the menu is asked for from the keyboard it is (-1, -1),
// which the signed macros preserve, so a handler can tell and choose a place of its own.
#define ON_WM_CONTEXTMENU()                                    \
  {WM_CONTEXTMENU, 0, 0, 0,                                    \
   PF_THUNK(PF_T->OnContextMenu(CWnd::FromHandle((HWND)a.wParam), \
                                CPoint(GET_X_LPARAM(a.lParam), GET_Y_LPARAM(a.lParam))))},
#define ON_WM_PARENTNOTIFY() {WM_PARENTNOTIFY, 0, 0, 0, PF_THUNK(PF_T->OnParentNotify((UINT)a.wParam, a.lParam))},
#define ON_WM_INITMENU() {WM_INITMENU, 0, 0, 0, PF_THUNK(PF_T->OnInitMenu(CMenu::FromHandle((HMENU)a.wParam)))},
#define ON_WM_INITMENUPOPUP()                                                                           \
  {WM_INITMENUPOPUP, 0, 0, 0,                                                                           \
   PF_THUNK(PF_T->OnInitMenuPopup(CMenu::FromHandle((HMENU)a.wParam), LOWORD(a.lParam), HIWORD(a.lParam)))},
#define ON_WM_ACTIVATEAPP() \
  {WM_ACTIVATEAPP, 0, 0, 0, PF_THUNK(PF_T->OnActivateApp((BOOL)a.wParam, (DWORD)a.lParam))},
// wParam names the window being deactivated and lParam the one being activated. The first argument
// is worked out by comparing this window with the latter, and the activated window is handed over
// before the deactivated one, the reverse of the message's order.
#define ON_WM_MDIACTIVATE()                                                                            \
  {WM_MDIACTIVATE, 0, 0, 0,                                                                            \
   PF_THUNK(PF_T->OnMDIActivate(PF_T->m_hWnd == (HWND)a.lParam, CWnd::FromHandle((HWND)a.lParam),      \
                                CWnd::FromHandle((HWND)a.wParam)))},
#define ON_WM_SETFOCUS() {WM_SETFOCUS, 0, 0, 0, PF_THUNK(PF_T->OnSetFocus(CWnd::FromHandle((HWND)a.wParam)))},
#define ON_WM_KILLFOCUS() {WM_KILLFOCUS, 0, 0, 0, PF_THUNK(PF_T->OnKillFocus(CWnd::FromHandle((HWND)a.wParam)))},
// The position is the signed 16-bit half of wParam, so long ranges need GetScrollInfo for the full
// value. lParam is null for a window's own bars. The cast to CScrollBar is not checked, as
// FromHandle knows only CWnd.
#define ON_WM_HSCROLL()                                                                                \
  {WM_HSCROLL, 0, 0, 0,                                                                                \
   PF_THUNK(PF_T->OnHScroll(LOWORD(a.wParam), (short)HIWORD(a.wParam), (CScrollBar*)CWnd::FromHandle((HWND)a.lParam)))},
#define ON_WM_VSCROLL()                                                                                \
  {WM_VSCROLL, 0, 0, 0,                                                                                \
   PF_THUNK(PF_T->OnVScroll(LOWORD(a.wParam), (short)HIWORD(a.wParam), (CScrollBar*)CWnd::FromHandle((HWND)a.lParam)))},
#define ON_WM_SHOWWINDOW() \
  {WM_SHOWWINDOW, 0, 0, 0, PF_THUNK(PF_T->OnShowWindow((BOOL)a.wParam, (UINT)a.lParam))},
#define ON_WM_DROPFILES() {WM_DROPFILES, 0, 0, 0, PF_THUNK(PF_T->OnDropFiles((HDROP)a.wParam))},
#define ON_WM_PALETTECHANGED() \
  {WM_PALETTECHANGED, 0, 0, 0, PF_THUNK(PF_T->OnPaletteChanged(CWnd::FromHandle((HWND)a.wParam)))},
#define ON_WM_QUERYNEWPALETTE() {WM_QUERYNEWPALETTE, 0, 0, 0, PF_THUNK(a.result = PF_T->OnQueryNewPalette())},
#define ON_WM_SYSCOLORCHANGE() {WM_SYSCOLORCHANGE, 0, 0, 0, PF_THUNK(PF_T->OnSysColorChange())},
// wParam says how to read lParam: TRUE means a whole NCCALCSIZE_PARAMS, FALSE only a RECT. Both
// start with a rectangle, so the first one may be used in either case, but the rest requires the
// BOOL to be TRUE.
#define ON_WM_NCCALCSIZE() \
  {WM_NCCALCSIZE, 0, 0, 0, PF_THUNK(PF_T->OnNcCalcSize((BOOL)a.wParam, (NCCALCSIZE_PARAMS*)a.lParam))},
#define ON_WM_NCPAINT() {WM_NCPAINT, 0, 0, 0, PF_THUNK(PF_T->OnNcPaint())},
#define ON_WM_GETDLGCODE() {WM_GETDLGCODE, 0, 0, 0, PF_THUNK(a.result = PF_T->OnGetDlgCode())},
// lParam is the window gaining the capture, not the one losing it, which is the receiver of the
// message.
#define ON_WM_CAPTURECHANGED() \
  {WM_CAPTURECHANGED, 0, 0, 0, PF_THUNK(PF_T->OnCaptureChanged(CWnd::FromHandle((HWND)a.lParam)))},
#define ON_WM_ENABLE() {WM_ENABLE, 0, 0, 0, PF_THUNK(PF_T->OnEnable((BOOL)a.wParam))},
#define ON_WM_GETMINMAXINFO() {WM_GETMINMAXINFO, 0, 0, 0, PF_THUNK(PF_T->OnGetMinMaxInfo((MINMAXINFO*)a.lParam))},
// clang-format on

// ---------------------------------------------------------------------------
// Run-time classes of the framework's objects.
class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;
  // Looks for a handler of a command (nCode CN_COMMAND or a control's code),
  // a notification (MAKELONG(code, WM_NOTIFY)) or an update (CN_UPDATE_COMMAND_UI,
  // pExtra the CCmdUI) in this object's map; with pHandlerInfo only says whether
  // there is one. Targets that route further override it.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);
  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();

  // Written out by hand because DECLARE_MESSAGE_MAP marks GetMessageMap as an override, and this
  // class is the one that introduces it. It is where the chain of base maps ends.
  static const AFX_MSGMAP* GetThisMessageMap();
  // Being virtual, this gives the map of the object's real class, where the static function gives
  // that of the class it is named through. A search for a handler starts from this one.
  virtual const AFX_MSGMAP* GetMessageMap() const;
  // The first entry of the maps from this class up matching message, code and id.
  static const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id);
};

// Enables, checks and relabels one menu item or one bar control for a command.
class CCmdUI {
 public:
  // Identifies the command; the update handler is looked up by it. The item to change is then
  // either a place in a menu, given by m_nIndex in m_pMenu, or the control m_pOther.
  UINT m_nID = 0;
  UINT m_nIndex = 0;
  CMenu* m_pMenu = nullptr;
  CMenu* m_pSubMenu = nullptr;
  CWnd* m_pOther = nullptr;
  UINT m_nIndexMax = 0;
  BOOL m_bEnableChanged = FALSE;
  // Cleared by the update thunks before they call a handler and set by ContinueRouting. It is how
  // a void handler can say that someone else should answer.
  BOOL m_bContinueRouting = FALSE;
  CMenu* m_pParentMenu = nullptr;

  virtual ~CCmdUI() = default;
  // The four setters are virtual so that a derived class can apply them to something that is
  // neither a menu item nor a control window, while update handlers go on using the base type.
  virtual void Enable(BOOL bOn = TRUE);
  virtual void SetCheck(int nCheck = 1);
  virtual void SetRadio(BOOL bOn = TRUE);
  virtual void SetText(LPCTSTR lpszText);
  void ContinueRouting() { m_bContinueRouting = TRUE; }
  // Runs the update handler found through pTarget; without one, and when asked,
  // disables the item when no command handler exists either.
  BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);
};

// The menu of a handle, kept by the process (menu handles are shared).
class CMenu : public CObject {
  DECLARE_DYNAMIC(CMenu)
 public:
  HMENU m_hMenu = nullptr;
  CMenu() = default;
  ~CMenu() override;
  static CMenu* FromHandle(HMENU hMenu);
  // Attach and Detach tie an existing handle to this object or part them. Detach before the object
  // goes when the menu must outlive it.
  BOOL Attach(HMENU hMenu);
  HMENU Detach();
  HMENU GetSafeHmenu() const { return m_hMenu; }
  operator HMENU() const { return m_hMenu; }
  BOOL CreateMenu();
  BOOL CreatePopupMenu();
  BOOL LoadMenu(UINT nIDResource);
  BOOL LoadMenu(LPCTSTR name);
  BOOL DestroyMenu();
  CMenu* GetSubMenu(int nPos) const;
  // Win32 reports a bad handle as -1, which turns into 0xFFFFFFFF in this unsigned result, so a
  // loop up to the count needs a valid menu.
  UINT GetMenuItemCount() const { return (UINT)::GetMenuItemCount(m_hMenu); }
  // An item that opens a submenu has no command id and yields 0xFFFFFFFF; a separator normally
  // yields 0. Code walking a menu must look for both before it uses the value as a command.
  UINT GetMenuItemID(int nPos) const { return ::GetMenuItemID(m_hMenu, nPos); }
  // nFlags decides whether nID is a command or a position. An item that does not exist gives
  // 0xFFFFFFFF, in which any flag appears set, so compare with that first.
  UINT GetMenuState(UINT nID, UINT nFlags) const { return ::GetMenuState(m_hMenu, nID, nFlags); }
  int GetMenuString(UINT nID, CString& text, UINT nFlags) const;
  // With MF_POPUP in nFlags, nID is not a command but the handle of the submenu, which is why it
  // is pointer-sized. The submenu then belongs to this menu.
  BOOL AppendMenu(UINT nFlags, UINT_PTR nID = 0, LPCTSTR text = nullptr) {
    return ::AppendMenu(m_hMenu, nFlags, nID, text);
  }
  BOOL InsertMenu(UINT nPos, UINT nFlags, UINT_PTR nID = 0, LPCTSTR text = nullptr) {
    return ::InsertMenu(m_hMenu, nPos, nFlags, nID, text);
  }
  BOOL ModifyMenu(UINT nPos, UINT nFlags, UINT_PTR nID = 0, LPCTSTR text = nullptr) {
    return ::ModifyMenu(m_hMenu, nPos, nFlags, nID, text);
  }
  // Takes an item out but keeps its submenu alive, so the caller has to destroy or reuse it.
  // DeleteMenu destroys the submenu together with the item.
  BOOL RemoveMenu(UINT nPos, UINT nFlags) { return ::RemoveMenu(m_hMenu, nPos, nFlags); }
  BOOL DeleteMenu(UINT nPos, UINT nFlags) { return ::DeleteMenu(m_hMenu, nPos, nFlags); }
  UINT CheckMenuItem(UINT nID, UINT nCheck) { return ::CheckMenuItem(m_hMenu, nID, nCheck); }
  UINT EnableMenuItem(UINT nID, UINT nEnable) { return ::EnableMenuItem(m_hMenu, nID, nEnable); }
  BOOL CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags) {
    return ::CheckMenuRadioItem(m_hMenu, first, last, item, flags);
  }
  BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT = nullptr);
};

class CScrollBar;
class CImageList;

// The handle of a window or menu object that may be null.
inline HMENU AfxHmenu(const CMenu* m);
// Both helpers are declared ahead of CWnd because inline members such as SetParent and SetMenu
// call them; their bodies follow once the classes are complete.
inline HWND AfxHwnd(const CWnd* w);

// ---------------------------------------------------------------------------
struct CCreateContext {
  // The context lends pointers and frees none. They start as null, so whoever creates a frame or
  // view fills in what it knows, and the receiver must test before use.
  CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

// A window object over a handle. Objects made by the framework for handles it
// did not create are temporary and freed in the idle pass.
class CWnd : public CCmdTarget {
  // Adds creation through the run-time class, which requires a constructor without arguments.
  // Classes declared with DECLARE_DYNAMIC can be tested for their type but not made that way.
  DECLARE_DYNCREATE(CWnd)
  DECLARE_MESSAGE_MAP()
 public:
  // Null until a window is created or attached. The inline members hand it to the window layer
  // unchecked, so the caller makes sure that there is a window.
  HWND m_hWnd = nullptr;
  // Stand for the special places in the stacking order and are passed as pAfter to SetWindowPos.
  // They are not real windows, so no other call should be made on them.
  static const CWnd wndTop, wndBottom, wndTopMost, wndNoTopMost;
  static const RECT rectDefault;

  CWnd() = default;
  // Stores the handle and does nothing more. It does not go through Attach, so a lookup of the
  // handle is not affected by the new object.
  explicit CWnd(HWND h) : m_hWnd(h) {}
  ~CWnd() override;
  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }
  // May return a temporary object that the idle pass frees, so use the result at once and do not
  // keep it; keep the handle instead, or look up an object that lives on with FromHandlePermanent.
  static CWnd* FromHandle(HWND hWnd);
  static CWnd* FromHandlePermanent(HWND hWnd);
  static void DeleteTempMap();
  BOOL Attach(HWND hWnd);
  HWND Detach();
  // Replaces the window's procedure so that its messages reach this object first.
  BOOL SubclassWindow(HWND hWnd);
  // The same for a control of a dialog, found by its id in pParent, which must therefore already
  // have its window and controls.
  BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
  HWND UnsubclassWindow();

  // A place to change the class, style or size before the window exists. Overrides receive the
  // structure by reference, and a FALSE result stops the creation.
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                      UINT nID, CCreateContext* pContext = nullptr);
  BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y, int nWidth,
                int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam = nullptr);
  BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
  virtual BOOL DestroyWindow();
  // The last call for a window, after its handle has gone. Frames, views, bars and the preview
  // override it. As the object may be deleted there, a caller must not touch it after destroying
  // its window.
  virtual void PostNcDestroy();
  // First stop for a message in the object. From here it goes to OnWndMsg, which looks for a
  // handler, and to DefWindowProc if there is none, so an override here sees messages before the
  // maps do.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Takes no arguments: it works from the message being handled now. A handler that has changed
  // its own parameters thus does not alter the default handling, and the call makes sense only
  // while a message is being handled.
  LRESULT Default();
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  static BOOL ReflectLastMsg(HWND hWndChild, LRESULT* pResult = nullptr);
  // Called for a queued message before it is dispatched. TRUE means it has been used up and must
  // not go on to the window.
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  virtual INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const;
  BOOL EnableToolTips(BOOL bEnable = TRUE);
  void FilterToolTipMessage(MSG* pMsg);
  virtual void CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType = 0);
  virtual void OnFinalRelease() {}
  // Walks the window and its parents for PreTranslateMessage.
  static BOOL WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);
  // The update-UI pass over the window's children that are bar controls.
  void UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
  }
  // The object form forwards to the children of this window; the static form works from a bare
  // handle and calls itself well with windows that have no object. bOnlyPerm limits the pass to
  // windows with a permanent one.
  void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE,
                                BOOL bOnlyPerm = FALSE);
  static void SendMessageToDescendants(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep,
                                       BOOL bOnlyPerm);

  // Geometry and state.
  void GetClientRect(LPRECT r) const { ::GetClientRect(m_hWnd, r); }
  void GetWindowRect(LPRECT r) const { ::GetWindowRect(m_hWnd, r); }
  void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
  void ClientToScreen(LPRECT r) const;
  void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
  void ScreenToClient(LPRECT r) const;
  void MoveWindow(int x, int y, int w, int h, BOOL bRepaint = TRUE) { ::MoveWindow(m_hWnd, x, y, w, h, bRepaint); }
  // Turns edges into position and size: (10, 20, 110, 70) becomes x 10, y 20, width 100, height
  // 50.
  void MoveWindow(LPCRECT r, BOOL bRepaint = TRUE) {
    ::MoveWindow(m_hWnd, r->left, r->top, r->right - r->left, r->bottom - r->top, bRepaint);
  }
  BOOL SetWindowPos(const CWnd* pAfter, int x, int y, int cx, int cy, UINT nFlags);
  // The result says whether the window was visible before, not whether the call worked.
  BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  // The result is TRUE if the window was disabled before the call, which lets a caller restore the
  // earlier state.
  BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
  DWORD GetStyle() const { return (DWORD)::GetWindowLong(m_hWnd, GWL_STYLE); }
  DWORD GetExStyle() const { return (DWORD)::GetWindowLong(m_hWnd, GWL_EXSTYLE); }
  BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  // For a popup window Win32 gives the owner here and not a parent, so the result need not contain
  // this window.
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  CWnd* SetParent(CWnd* pNew) { return FromHandle(::SetParent(m_hWnd, AfxHwnd(pNew))); }
  CFrameWnd* GetParentFrame() const;
  CFrameWnd* GetTopLevelFrame() const;
  CWnd* GetTopLevelParent() const;
  CWnd* GetOwner() const;
  // Records a handle in this object and leaves the window's real owner alone. Setting null returns
  // GetOwner to its default answer.
  void SetOwner(CWnd* pOwner) { m_hWndOwner = AfxHwnd(pOwner); }
  CWnd* GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  int SetDlgCtrlID(int nID) { return ::SetDlgCtrlID(m_hWnd, nID); }
  // The caller must set the structure's length field first, as Win32 refuses the call otherwise
  // and this wrapper does not fill it in.
  BOOL GetWindowPlacement(WINDOWPLACEMENT* p) const { return ::GetWindowPlacement(m_hWnd, p); }
  BOOL SetWindowPlacement(const WINDOWPLACEMENT* p) { return ::SetWindowPlacement(m_hWnd, p); }
  void CenterWindow(CWnd* pAlternateOwner = nullptr);
  void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
  CWnd* GetWindow(UINT nCmd) const { return FromHandle(::GetWindow(m_hWnd, nCmd)); }
  CWnd* GetTopWindow() const { return FromHandle(::GetTopWindow(m_hWnd)); }
  BOOL IsChild(const CWnd* p) const { return ::IsChild(m_hWnd, AfxHwnd(p)); }

  // Drawing.
  void Invalidate(BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
  void InvalidateRect(LPCRECT r, BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, r, bErase); }
  void ValidateRect(LPCRECT r) { ::ValidateRect(m_hWnd, r); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  // With the default flags the window is erased and painted before the call returns, while
  // Invalidate waits for the next paint message.
  BOOL RedrawWindow(LPCRECT r = nullptr, CRgn* rgn = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  // Turning drawing back on does not repaint what changed in the meantime, so follow
  // SetRedraw(TRUE) with Invalidate.
  void SetRedraw(BOOL bRedraw = TRUE) { SendMessage(WM_SETREDRAW, bRedraw, 0); }
  // One window at a time can be locked. Unlocking passes null, so it ends whichever lock is in
  // force and not just that of this window.
  BOOL LockWindowUpdate() { return ::LockWindowUpdate(m_hWnd); }
  void UnlockWindowUpdate() { ::LockWindowUpdate(nullptr); }
  // Pair with ReleaseDC on the same window once drawing is done.
  CDC* GetDC();
  int ReleaseDC(CDC* pDC);
  void ScrollWindow(int dx, int dy, LPCRECT scroll = nullptr, LPCRECT clip = nullptr) {
    ::ScrollWindow(m_hWnd, dx, dy, scroll, clip);
  }
  BOOL GetUpdateRect(LPRECT r, BOOL bErase = FALSE) { return ::GetUpdateRect(m_hWnd, r, bErase); }

  // Input.
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
  CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
  static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
  // Hiding adds up: after two calls the caret needs two of ShowCaret to appear again.
  void HideCaret() { ::HideCaret(m_hWnd); }
  void ShowCaret() { ::ShowCaret(m_hWnd); }
  // Without a procedure the timer arrives as WM_TIMER and so at OnTimer. Using an id again for the
  // same window replaces that timer and does not add another.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, elapse, proc); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  void DragAcceptFiles(BOOL bAccept = TRUE) { ::DragAcceptFiles(m_hWnd, bAccept); }
  static CWnd* GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
  CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }

  // Text and menus.
  void SetWindowText(LPCTSTR text) { ::SetWindowText(m_hWnd, text); }
  int GetWindowText(LPTSTR buf, int n) const { return ::GetWindowText(m_hWnd, buf, n); }
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
  // pFont must not be null. The window keeps only the handle, so the font object has to live as
  // long as the window uses it.
  void SetFont(CFont* pFont, BOOL bRedraw = TRUE) { SendMessage(WM_SETFONT, (WPARAM)pFont->GetSafeHandle(), bRedraw); }
  CFont* GetFont() const;
  // Returns the icon that was set before. The window owns neither of the two, so freeing them
  // remains with the caller.
  HICON SetIcon(HICON hIcon, BOOL bBig) { return (HICON)SendMessage(WM_SETICON, bBig, (LPARAM)hIcon); }
  CMenu* GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
  // The menu that was there before is detached and not destroyed, so someone else has to hold on
  // to it or free it.
  BOOL SetMenu(CMenu* pMenu) { return ::SetMenu(m_hWnd, AfxHmenu(pMenu)); }
  void DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
  CMenu* GetSystemMenu(BOOL bRevert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert)); }
  int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);

  // Dialog helpers.
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
  // One function for both directions: pDX->m_bSaveAndValidate tells the exchange calls whether to
  // fill the controls or read them. A dialog overrides this and lists its fields once.
  virtual void DoDataExchange(CDataExchange* pDX);
  void CheckDlgButton(int nID, UINT nCheck) { ::CheckDlgButton(m_hWnd, nID, nCheck); }
  UINT IsDlgButtonChecked(int nID) const { return ::IsDlgButtonChecked(m_hWnd, nID); }
  void CheckRadioButton(int first, int last, int check) { ::CheckRadioButton(m_hWnd, first, last, check); }
  int GetCheckedRadioButton(int first, int last);
  void SetDlgItemText(int nID, LPCTSTR text) { ::SetDlgItemText(m_hWnd, nID, text); }
  int GetDlgItemText(int nID, CString& text) const;
  void SetDlgItemInt(int nID, UINT value, BOOL bSigned = TRUE) { ::SetDlgItemInt(m_hWnd, nID, value, bSigned); }
  // A result of 0 can be a real zero or text that is no number; pass ok to tell which.
  UINT GetDlgItemInt(int nID, BOOL* ok = nullptr, BOOL bSigned = TRUE) const {
    return ::GetDlgItemInt(m_hWnd, nID, ok, bSigned);
  }
  LRESULT SendDlgItemMessage(int nID, UINT m, WPARAM w = 0, LPARAM l = 0) const {
    return ::SendDlgItemMessage(m_hWnd, nID, m, w, l);
  }
  void GotoDlgCtrl(CWnd* pCtrl);

  // The handlers the maps bind, each doing the default handling.
  afx_msg int OnCreate(LPCREATESTRUCT) { return (int)Default(); }
  // These handlers are not virtual. The thunk calls the one visible in the class whose map holds
  // the entry, so a derived class that merely declares OnSize, without an entry in its own map, is
  // not called for the message.
  afx_msg void OnDestroy() { Default(); }
  afx_msg void OnClose() { Default(); }
  afx_msg void OnSize(UINT, int, int) { Default(); }
  afx_msg void OnPaint() { Default(); }
  afx_msg BOOL OnEraseBkgnd(CDC*) { return (BOOL)Default(); }
  afx_msg void OnTimer(UINT_PTR) { Default(); }
  afx_msg void OnKeyDown(UINT, UINT, UINT) { Default(); }
  afx_msg void OnKeyUp(UINT, UINT, UINT) { Default(); }
  afx_msg void OnChar(UINT, UINT, UINT) { Default(); }
  afx_msg void OnSysKeyDown(UINT, UINT, UINT) { Default(); }
  afx_msg void OnSysKeyUp(UINT, UINT, UINT) { Default(); }
  afx_msg void OnLButtonDown(UINT, CPoint) { Default(); }
  afx_msg void OnLButtonUp(UINT, CPoint) { Default(); }
  afx_msg void OnLButtonDblClk(UINT, CPoint) { Default(); }
  afx_msg void OnRButtonDown(UINT, CPoint) { Default(); }
  afx_msg void OnRButtonUp(UINT, CPoint) { Default(); }
  afx_msg void OnMouseMove(UINT, CPoint) { Default(); }
  afx_msg BOOL OnMouseWheel(UINT, short, CPoint) { return (BOOL)Default(); }
  afx_msg BOOL OnSetCursor(CWnd*, UINT, UINT) { return (BOOL)Default(); }
  afx_msg int OnMouseActivate(CWnd*, UINT, UINT) { return (int)Default(); }
  afx_msg void OnContextMenu(CWnd*, CPoint) { Default(); }
  afx_msg void OnParentNotify(UINT, LPARAM) { Default(); }
  afx_msg void OnInitMenu(CMenu*) { Default(); }
  afx_msg void OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
  afx_msg void OnActivateApp(BOOL, DWORD) { Default(); }
  afx_msg void OnSetFocus(CWnd*) { Default(); }
  afx_msg void OnKillFocus(CWnd*) { Default(); }
  afx_msg void OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
  afx_msg void OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
  afx_msg void OnShowWindow(BOOL, UINT) { Default(); }
  afx_msg void OnDropFiles(HDROP) { Default(); }
  afx_msg void OnPaletteChanged(CWnd*) { Default(); }
  afx_msg BOOL OnQueryNewPalette() { return (BOOL)Default(); }
  afx_msg void OnSysColorChange() { Default(); }
  afx_msg void OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) { Default(); }
  afx_msg void OnNcPaint() { Default(); }
  afx_msg UINT OnGetDlgCode() { return (UINT)Default(); }
  afx_msg void OnCaptureChanged(CWnd*) { Default(); }
  afx_msg void OnEnable(BOOL) { Default(); }
  afx_msg void OnGetMinMaxInfo(MINMAXINFO*) { Default(); }

  // The procedure of every window the framework creates or subclasses.
  static LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
  // The procedure the window had before it was subclassed.
  WNDPROC m_pfnSuper = nullptr;
  // A handle and not a pointer, so nothing is left hanging when the object that named the owner
  // was a temporary one.
  HWND m_hWndOwner = nullptr;
  // Marks an object made for a handle the framework did not create. Such objects go in the idle
  // pass without their window being destroyed.
  BOOL m_bTemporary = FALSE;

 protected:
  // The message being handled now (for Default).
  static const MSG* GetCurrentMessage();
};

inline HWND AfxHwnd(const CWnd* w) { return w ? w->m_hWnd : nullptr; }
inline HMENU AfxHmenu(const CMenu* m) { return m ? m->m_hMenu : nullptr; }

class CScrollBar : public CWnd {
 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParent, UINT nID);
  // SB_CTL says that the window itself is the scroll bar; a window's own bars would be named by
  // SB_HORZ or SB_VERT instead.
  int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
  int SetScrollPos(int n, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, n, redraw); }
  BOOL SetScrollInfo(LPSCROLLINFO si, BOOL redraw = TRUE) { return ::SetScrollInfo(m_hWnd, SB_CTL, si, redraw); }
  // Writes the mask into the caller's structure but not its size field, so cbSize must be set
  // before the call.
  BOOL GetScrollInfo(LPSCROLLINFO si, UINT mask = SIF_ALL) {
    si->fMask = mask;
    return ::GetScrollInfo(m_hWnd, SB_CTL, si);
  }
};

// ---------------------------------------------------------------------------
// Threads and the application.

class CCommandLineInfo : public CObject {
 public:
  // FileNothing is -1, outside the counted values, so an application can ask for an empty start
  // without looking like FileNew, which is 0.
  enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing = -1 };
  // With no file or switch on the command line this value remains, so an application starts with a
  // new document unless it changes the command before ProcessShellCommand.
  int m_nShellCommand = FileNew;
  BOOL m_bShowSplash = TRUE;
  BOOL m_bRunEmbedded = FALSE;
  BOOL m_bRunAutomated = FALSE;
  CString m_strFileName, m_strPrinterName, m_strDriverName, m_strPortName;
  // Set by the print a print or print-to command carried out: whether its
  // pages were written whole.
  BOOL m_bPrinted = FALSE;
  // One token of the command line: a flag without its '/' or '-', or a parameter.
  virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);
};

// The application object is also the user-interface thread's object: its
// run loop, idle pass and message filter. (Worker threads are the base
// layer's CWinThread of AfxBeginThread.)
class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
  DECLARE_MESSAGE_MAP()
 public:
  explicit CWinApp(LPCTSTR lpszAppName = nullptr);
  ~CWinApp() override;
  CWnd* m_pMainWnd = nullptr;
  MSG m_msgCur{};

  // FALSE by default, and AfxWinMain then goes to ExitInstance instead of Run. An application
  // therefore has to override this and return TRUE to get a message loop.
  virtual BOOL InitInstance() { return FALSE; }
  // The message loop: an idle pass (OnIdle with a growing count until it says
  // it needs no more) whenever the queue empties, then messages until it does.
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  virtual BOOL PumpMessage();
  // Decides whether a message is worth another idle pass. Messages that change nothing on screen
  // would otherwise make the update handlers run over and over.
  virtual BOOL IsIdleMessage(MSG* pMsg);
  virtual CWnd* GetMainWnd() { return m_pMainWnd; }

  LPCTSTR m_pszAppName = nullptr;
  LPCTSTR m_pszRegistryKey = nullptr;
  LPCTSTR m_pszProfileName = nullptr;
  HINSTANCE m_hInstance = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;
  // Null until the application has document templates to keep, so code that goes through it
  // directly must test it.
  CDocManager* m_pDocManager = nullptr;
  // The command line whose print is being carried out (ProcessShellCommand).
  CCommandLineInfo* m_pCmdInfo = nullptr;
  CRecentFileList* m_pRecentFileList = nullptr;
  HGLOBAL m_hDevMode = nullptr;
  HGLOBAL m_hDevNames = nullptr;
  int argc = 0;
  char** argv = nullptr;

  virtual int Run();
  int RunLoop();
  // lCount grows by one with each call in the same quiet spell. Returning TRUE asks for another
  // call, so long work can be cut into steps; return FALSE when nothing is left, or the loop does
  // not come to rest.
  virtual BOOL OnIdle(LONG lCount);
  virtual int ExitInstance();
  virtual LRESULT ProcessWndProcException(CException* e, const MSG* pMsg);
  virtual BOOL SaveAllModified();
  void SetRegistryKey(LPCTSTR lpszRegistryKey);
  void LoadStdProfileSettings(UINT nMaxMRU = 4);
  void AddDocTemplate(CDocTemplate* pTemplate);
  // Walks the templates with a position: GetNextDocTemplate returns the current one and moves the
  // position on, and a null position means the end, so test it before calling.
  POSITION GetFirstDocTemplatePosition() const;
  CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
  virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
  virtual void AddToRecentFileList(LPCTSTR lpszPathName);
  virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT);
  void ParseCommandLine(CCommandLineInfo& rCmdInfo);
  BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);
  // This and RegisterShellFileTypes do nothing here, and Enable3dControls only answers TRUE, so an
  // application's usual start-up calls compile and succeed without effect.
  void EnableShellOpen() {}
  void RegisterShellFileTypes(BOOL = FALSE) {}
  BOOL Enable3dControls() { return TRUE; }
  BOOL GetPrinterDeviceDefaults(PRINTDLG* pPrintDlg);
  BOOL CreatePrinterDC(CDC& dc);
  // The two handles are passed to the application along with the choice whether the old ones are
  // freed. Pass FALSE when something else still uses them.
  void SelectPrinter(HGLOBAL hDevNames, HGLOBAL hDevMode, BOOL bFreeOld = TRUE);
  virtual INT_PTR DoPrintDialog(CPrintDialog* pPD);
  virtual BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                CDocTemplate* pTemplate);
  UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int nDefault);
  BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int nValue);
  CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR lpszDefault = nullptr);
  BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
  void CloseAllDocuments(BOOL bEndSession);
  // The number of documents open.
  int GetOpenDocumentCount();

  afx_msg void OnFileNew();
  afx_msg void OnFileOpen();
  afx_msg void OnFilePrintSetup();
  afx_msg void OnAppExit();
  // Takes the id and returns BOOL, the shape ON_COMMAND_EX calls, so an id with no file behind it
  // can be declined.
  afx_msg BOOL OnOpenRecentFile(UINT nID);
  afx_msg void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
  afx_msg void OnHelp() {}

 protected:
  void UpdatePrinterSelection(BOOL bForceDefaults);
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// Returns the application because it is also the object of the user-interface thread; there is no
// separate thread object to ask for.
CWinApp* AfxGetThread();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE h);
BOOL AfxOleInit();

// Starts the application object: InitInstance, then Run (or ExitInstance
// when InitInstance fails). What a program's main calls.
int AfxWinMain(int argc, char** argv);
// The framework's window classes, registered on first use.
LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr, HBRUSH hbrBackground = nullptr,
                            HICON hIcon = nullptr);
// Field n of a "\n"-separated string.
BOOL AfxExtractSubString(CString& rString, LPCTSTR lpszFullString, int iSubString, char chSep = '\n');

// ---------------------------------------------------------------------------
// Frames.
class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)
  DECLARE_MESSAGE_MAP()
 public:
  CFrameWnd();
  ~CFrameWnd() override;
  // The menu the frame goes back to when no document supplies another, which is why it is held
  // apart from the one now shown.
  HMENU m_hMenuDefault = nullptr;
  HACCEL m_hAccelTable = nullptr;
  UINT m_nIDHelp = 0;
  BOOL m_bAutoMenuEnable = TRUE;
  CString m_strTitle;
  CPtrList m_listControlBars;
  // Work put off until the idle pass, as a set of bits: title and layout together are 2 | 8, or
  // 10. Asking twice sets the same bit, so many requests lead to one update.
  int m_nIdleFlags = 0;
  enum { idleMenu = 1, idleTitle = 2, idleNotify = 4, idleLayout = 8 };
  // Guards against a layout started from within a layout: moving children sends size messages,
  // which may ask for the layout again.
  BOOL m_bInRecalcLayout = FALSE;
  CView* m_pViewActive = nullptr;
  CRect m_rectBorder;
  DWORD m_dwDockStyle = 0;
  // FWS_ADDTOTITLE and FWS_PREFIXTITLE as the frame was made with them.
  DWORD m_dwTitleStyle = 0;
  // The preview shown over this frame, if any.
  class CPreviewWnd* m_pPreview = nullptr;

  virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
  // Hides the virtual CWnd::Create, whose parameters differ, so creating a frame through a CWnd
  // pointer does not end up here.
  BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
              const RECT& rect = rectDefault, CWnd* pParentWnd = nullptr, LPCTSTR lpszMenuName = nullptr,
              DWORD dwExStyle = 0, CCreateContext* pContext = nullptr);
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
  // The default id is the one given to the pane that RepositionBars stretches over the space left
  // by the bars. A view with another id would not be sized with the frame.
  CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);
  virtual void ActivateFrame(int nCmdShow = -1);
  void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
  virtual void RecalcLayout(BOOL bNotify = TRUE);
  virtual CView* GetActiveView() const { return m_pViewActive; }
  void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
  virtual CDocument* GetActiveDocument();
  // A plain frame is its own active frame. CMDIFrameWnd overrides this to name the active child,
  // so callers need not know which kind they have.
  virtual CFrameWnd* GetActiveFrame() { return this; }
  virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
  virtual void OnUpdateFrameMenu(HMENU hMenuAlt);
  void UpdateFrameTitleForDocument(LPCTSTR lpszDocName);
  virtual HACCEL GetDefaultAccelerator();
  void SetMessageText(LPCTSTR text);
  void SetMessageText(UINT nID);
  virtual void GetMessageString(UINT nID, CString& rMessage) const;
  // Not virtual, so it answers for the type of the pointer it is called through. To find out what
  // a CWnd really is, use the run-time class.
  BOOL IsFrameWnd() const { return TRUE; }
  // Only sets a flag, so it is cheap to call on every change; the title is rebuilt once when the
  // application is idle.
  void DelayUpdateFrameTitle() { m_nIdleFlags |= idleTitle; }
  void DelayRecalcLayout(BOOL bNotify = TRUE);
  void OnIdleUpdateCmdUI();

  // Bars.
  void EnableDocking(DWORD dwDockStyle);
  void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
  void FloatControlBar(CControlBar* pBar, CPoint point, DWORD dwStyle = CBRS_ALIGN_TOP);
  void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
  CControlBar* GetControlBar(UINT nID);
  void SaveBarState(LPCTSTR lpszProfileName) const;
  void LoadBarState(LPCTSTR lpszProfileName);
  CDockBar* GetDockBar(UINT nID) const;
  void AddControlBar(CControlBar* pBar);
  void RemoveControlBar(CControlBar* pBar);
  // Lays out the children that answer WM_SIZEPARENT in the client area,
  // and the pane nIDLeftOver over what remains.
  void RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, LPRECT lpRectClient = nullptr);

  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;
  BOOL DestroyWindow() override;

  afx_msg int OnCreate(LPCREATESTRUCT lpcs);
  afx_msg void OnDestroy();
  afx_msg void OnClose();
  afx_msg void OnSize(UINT nType, int cx, int cy);
  // TRUE claims that the background has been erased. The bars and the view cover the client area,
  // so filling it first would only flicker.
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnSetFocus(CWnd* pOld);
  afx_msg void OnInitMenuPopup(CMenu* pMenu, UINT nIndex, BOOL bSysMenu);
  afx_msg LRESULT OnIdleUpdateCmdUIMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnMenuSelect(WPARAM wParam, LPARAM lParam);
  afx_msg void OnUpdateControlBarMenu(CCmdUI* pCmdUI);
  afx_msg BOOL OnBarCheck(UINT nID);
  // The item stays grey because sending mail is not offered.
  afx_msg void OnUpdateFileSendMail(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }
  afx_msg LRESULT OnActivateMsg(WPARAM, LPARAM);

 protected:
  // One for each side of the frame, null for a side on which docking has not been enabled.
  CDockBar* m_pDockBars[4] = {};
  BOOL m_bFirstActivate = TRUE;
  CString m_strMessage;
};

class CMDIFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIFrameWnd)
  DECLARE_MESSAGE_MAP()
 public:
  // The child windows sit in this client window and not in the frame. The MDI calls below are
  // messages to it, so they do something only once it has been created.
  HWND m_hWndMDIClient = nullptr;
  HMENU m_hWindowMenu = nullptr;

  BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
  BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
  virtual BOOL CreateClient(LPCREATESTRUCT lpCreateStruct, CMenu* pWindowMenu);
  // Win32 expects an MDI frame to pass messages it does not handle to DefFrameProc along with the
  // client window; the ordinary default procedure would break child activation and menus.
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  CFrameWnd* GetActiveFrame() override;
  void OnUpdateFrameTitle(BOOL bAddToTitle) override;
  void OnUpdateFrameMenu(HMENU hMenuAlt) override;
  HMENU GetWindowMenuPopup(HMENU hMenuBar);
  void RecalcLayout(BOOL bNotify = TRUE) override;

  void MDIActivate(CWnd* pWnd) { ::SendMessage(m_hWndMDIClient, WM_MDIACTIVATE, (WPARAM)AfxHwnd(pWnd), 0); }
  CMDIChildWnd* MDIGetActive(BOOL* pbMaximized = nullptr) const;
  void MDINext() { ::SendMessage(m_hWndMDIClient, WM_MDINEXT, 0, 0); }
  // The default 0 is MDITILE_VERTICAL, which puts the children side by side; MDITILE_HORIZONTAL is
  // 1 and stacks them.
  void MDITile(int nType = 0) { ::SendMessage(m_hWndMDIClient, WM_MDITILE, nType, 0); }
  void MDICascade() { ::SendMessage(m_hWndMDIClient, WM_MDICASCADE, 0, 0); }
  void MDIIconArrange() { ::SendMessage(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0); }
  void MDIMaximize(CWnd* p) { ::SendMessage(m_hWndMDIClient, WM_MDIMAXIMIZE, (WPARAM)AfxHwnd(p), 0); }
  afx_msg BOOL OnMDIWindowCmd(UINT nID);
  afx_msg void OnUpdateMDIWindowCmd(CCmdUI* pCmdUI);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnDropFiles(HDROP hDrop);
};

class CMDIChildWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIChildWnd)
  DECLARE_MESSAGE_MAP()
 public:
  // A menu shared by the children of one kind, so a child must not destroy it when it closes.
  HMENU m_hMenuShared = nullptr;
  BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
  BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CMDIFrameWnd* pParentWnd,
              CCreateContext* pContext);
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL DestroyWindow() override;
  void ActivateFrame(int nCmdShow = -1) override;
  CMDIFrameWnd* GetMDIFrame() const;
  // Needs a child that already sits inside an MDI frame, as the result of GetMDIFrame is used
  // without a test.
  void MDIActivate() { GetMDIFrame()->MDIActivate(this); }
  // Sends the request to the parent, which is the MDI client. The client has to remove the child
  // itself so that its list, the Window menu and the next active child stay right.
  void MDIDestroy() { ::SendMessage(::GetParent(m_hWnd), WM_MDIDESTROY, (WPARAM)m_hWnd, 0); }
  void OnUpdateFrameTitle(BOOL bAddToTitle) override;
  // Has other parameters than CFrameWnd::OnUpdateFrameMenu, so it hides that one and does not
  // override it. A call through a CFrameWnd pointer still reaches the frame's version.
  void OnUpdateFrameMenu(BOOL bActivate, CWnd* pActivateWnd, HMENU hMenuAlt);
  BOOL PreTranslateMessage(MSG* pMsg) override;
  afx_msg void OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd);
  afx_msg void OnClose();
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
};

// ---------------------------------------------------------------------------
// Documents, views and templates.
class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)
  DECLARE_MESSAGE_MAP()
 public:
  CDocument() = default;
  ~CDocument() override;
  CString m_strTitle, m_strPathName;
  CDocTemplate* m_pDocTemplate = nullptr;
  // Holds untyped pointers to views; GetNextView casts them back, so nothing but a CView may be
  // put in. AddView and RemoveView keep the list in step with the views' own m_pDocument.
  CPtrList m_viewList;
  BOOL m_bModified = FALSE;
  // TRUE lets the document go with its last view. Clear it to keep a document without views alive,
  // for instance while its views are being changed.
  BOOL m_bAutoDelete = TRUE;
  BOOL m_bEmbedded = FALSE;

  const CString& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(LPCTSTR lpszTitle);
  const CString& GetPathName() const { return m_strPathName; }
  virtual void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE);
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
  virtual BOOL IsModified() { return m_bModified; }
  virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }
  void AddView(CView* pView);
  void RemoveView(CView* pView);
  POSITION GetFirstViewPosition() const { return m_viewList.GetHeadPosition(); }
  // Returns the view at pos and moves pos on to the next, null after the last. Start from
  // GetFirstViewPosition and loop while pos is not null; calling with a null pos is not allowed.
  CView* GetNextView(POSITION& pos) const { return (CView*)m_viewList.GetNext(pos); }
  void UpdateAllViews(CView* pSender, LPARAM lHint = 0L, CObject* pHint = nullptr);
  virtual void OnChangedViewList();
  // Does nothing by default. A document that is used again for another file must override it to
  // drop the old data.
  virtual void DeleteContents() {}
  virtual BOOL OnNewDocument();
  virtual BOOL OnOpenDocument(LPCTSTR lpszPathName);
  virtual BOOL OnSaveDocument(LPCTSTR lpszPathName);
  virtual void OnCloseDocument();
  virtual void ReportSaveLoadException(LPCTSTR lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault);
  virtual CFile* GetFile(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError);
  virtual void ReleaseFile(CFile* pFile, BOOL bAbort);
  virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
  virtual BOOL SaveModified();
  virtual void PreCloseFrame(CFrameWnd*) {}
  virtual BOOL DoSave(LPCTSTR lpszPathName, BOOL bReplace = TRUE);
  virtual BOOL DoFileSave();
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  afx_msg void OnFileClose();
  afx_msg void OnFileSave() { DoFileSave(); }
  // Saves with no path given, which asks for a name, while OnFileSave goes through DoFileSave and
  // the path the document already has.
  afx_msg void OnFileSaveAs() { DoSave(nullptr); }
  afx_msg void OnFileSendMail() {}
  afx_msg void OnUpdateFileSendMail(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }
};

class CView : public CWnd {
  // Can be tested for its type but not created by class, since the pure OnDraw makes this class
  // abstract. A concrete view declares DECLARE_DYNCREATE so that a template can make it.
  DECLARE_DYNAMIC(CView)
  DECLARE_MESSAGE_MAP()
 public:
  // A borrowed pointer to the document, null until the view has been added to one, so drawing code
  // that may run earlier has to test it.
  CDocument* m_pDocument = nullptr;
  CDocument* GetDocument() const { return m_pDocument; }
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  virtual void OnInitialUpdate();
  virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
  // The same drawing serves the screen, the printer and the preview, so it must take its measures
  // from pDC and not from the window.
  virtual void OnDraw(CDC* pDC) = 0;
  virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);
  virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);
  virtual void OnActivateFrame(UINT, CFrameWnd*) {}
  // A plain view has nothing to scroll and says FALSE; CScrollView overrides it with the real
  // work.
  virtual BOOL OnScrollBy(CSize, BOOL = TRUE) { return FALSE; }
  virtual BOOL IsSelected(const CObject*) const { return FALSE; }
  virtual BOOL OnPreparePrinting(CPrintInfo* pInfo);
  BOOL DoPreparePrinting(CPrintInfo* pInfo);
  // This and OnEndPrinting are empty hooks around a print job. A view that makes printer fonts or
  // pens in the first should free them in the second.
  virtual void OnBeginPrinting(CDC*, CPrintInfo*) {}
  virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
  virtual void OnEndPrinting(CDC*, CPrintInfo*) {}
  virtual void OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT point, class CPreviewWnd* pView);
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  void PostNcDestroy() override;
  CScrollBar* GetScrollBarCtrl(int nBar) const;
  afx_msg int OnCreate(LPCREATESTRUCT lpcs);
  afx_msg void OnDestroy();
  afx_msg void OnPaint();
  afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
  afx_msg LRESULT OnInitialUpdateMsg(WPARAM, LPARAM);
  afx_msg void OnFilePrint();
  afx_msg void OnFilePrintPreview();
  // Prints pages to the printer DC of the application (or the DC given).
  BOOL PrintPages(CDC* pDC, CPrintInfo* pInfo);
};

class CScrollView : public CView {
  DECLARE_DYNAMIC(CScrollView)
  DECLARE_MESSAGE_MAP()
 public:
  // The unit of the sizes given to SetScrollSizes. In MM_TEXT a logical unit is one pixel, so
  // logical and device sizes are the same; in other modes the total has to be converted.
  int m_nMapMode = MM_TEXT;
  CSize m_totalLog, m_totalDev, m_pageDev, m_lineDev;
  void SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage = CSize(0, 0),
                      const SIZE& sizeLine = CSize(0, 0));
  CPoint GetScrollPosition() const;
  CPoint GetDeviceScrollPosition() const;
  void ScrollToPosition(POINT pt);
  CSize GetTotalSize() const { return m_totalLog; }
  void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
  // With bDoScroll FALSE the call should only tell whether scrolling is possible and leave the
  // position alone.
  BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE) override;
  void UpdateBars();
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);

 protected:
  BOOL OnScroll(int nBar, UINT nSBCode, UINT nPos);
};

// A view (or a child form) laid out from a dialog template.
class CFormView : public CView {
  DECLARE_DYNAMIC(CFormView)
  DECLARE_MESSAGE_MAP()
 public:
  explicit CFormView(UINT nIDTemplate) : m_nIDTemplate(nIDTemplate) {}
  UINT m_nIDTemplate;
  BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
              UINT nID, CCreateContext* pContext = nullptr) override;
  void OnInitialUpdate() override;
  // The controls of the template paint themselves, so there is nothing to draw; the empty body is
  // needed because OnDraw is pure in CView.
  void OnDraw(CDC*) override {}
  BOOL PreTranslateMessage(MSG* pMsg) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
  CSize m_sizeTemplate;
};

class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)
 public:
  // Field numbers in m_strDocStrings, whose parts are separated by "\n". In
  // "Win\nDoc\nNew\nText\n.txt" the number of filterExt is 4 and picks ".txt". The order is fixed
  // by the resource strings, so do not insert or rearrange values.
  enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
  // Ordered from weakest to strongest, so answers from several templates can be compared as
  // numbers: yesAttemptForeign, 3, beats maybeAttemptNative, 2, and a document already open beats
  // them all.
  enum Confidence {
    noAttempt,
    maybeAttemptForeign,
    maybeAttemptNative,
    yesAttemptForeign,
    yesAttemptNative,
    yesAlreadyOpen
  };
  CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass);
  UINT m_nIDResource;
  CRuntimeClass* m_pDocClass;
  CRuntimeClass* m_pFrameClass;
  CRuntimeClass* m_pViewClass;
  CString m_strDocStrings;
  HMENU m_hMenuShared = nullptr;
  HACCEL m_hAccelTable = nullptr;

  virtual void LoadTemplate();
  virtual BOOL GetDocString(CString& rString, enum DocStringIndex index) const;
  // Pure, since this class does not say how documents are stored. A template for one document and
  // one for many can keep them differently behind the same walk.
  virtual POSITION GetFirstDocPosition() const = 0;
  virtual CDocument* GetNextDoc(POSITION& rPos) const = 0;
  virtual void AddDocument(CDocument* pDoc);
  virtual void RemoveDocument(CDocument* pDoc);
  virtual CDocument* CreateNewDocument();
  virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
  virtual void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);
  virtual CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) = 0;
  virtual void SetDefaultTitle(CDocument* pDocument) = 0;
  virtual Confidence MatchDocType(LPCTSTR lpszPathName, CDocument*& rpDocMatch);
  virtual BOOL SaveAllModified();
  virtual void CloseAllDocuments(BOOL bEndSession);
};

class CMultiDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CMultiDocTemplate)
 public:
  CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass);
  ~CMultiDocTemplate() override;
  CPtrList m_docList;
  // Counts the untitled documents made so far, so that new ones can be given distinct names.
  UINT m_nUntitledCount = 0;
  POSITION GetFirstDocPosition() const override { return m_docList.GetHeadPosition(); }
  CDocument* GetNextDoc(POSITION& rPos) const override { return (CDocument*)m_docList.GetNext(rPos); }
  void AddDocument(CDocument* pDoc) override;
  void RemoveDocument(CDocument* pDoc) override;
  CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
  void SetDefaultTitle(CDocument* pDocument) override;
};

class CDocManager : public CObject {
  DECLARE_DYNAMIC(CDocManager)
 public:
  ~CDocManager() override;
  CPtrList m_templateList;
  virtual void AddDocTemplate(CDocTemplate* pTemplate);
  virtual POSITION GetFirstDocTemplatePosition() const { return m_templateList.GetHeadPosition(); }
  // Casts the untyped list element back, so the list may hold only templates. As in the other
  // walks, pos moves on and must not be null on entry.
  virtual CDocTemplate* GetNextDocTemplate(POSITION& pos) const { return (CDocTemplate*)m_templateList.GetNext(pos); }
  virtual void OnFileNew();
  virtual void OnFileOpen();
  virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
  virtual BOOL SaveAllModified();
  virtual void CloseAllDocuments(BOOL bEndSession);
  virtual int GetOpenDocumentCount();
  virtual BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                CDocTemplate* pTemplate);
};

// The most recently used files, kept in the profile ("Recent File List", "File1"...).
class CRecentFileList {
 public:
  CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize, int nMaxDispLen = 0);
  virtual ~CRecentFileList() = default;
  int GetSize() const { return (int)m_arrNames.size(); }
  // The index is not checked; keep it below GetSize. An entry may be empty when fewer files have
  // been used than there are places.
  CString& operator[](int n) { return m_arrNames[n]; }
  virtual void Add(LPCTSTR lpszPathName);
  virtual void Remove(int nIndex);
  virtual void ReadList();
  virtual void WriteList();
  virtual void UpdateMenu(CCmdUI* pCmdUI);
  UINT m_nStart;
  CString m_strSectionName, m_strEntryFormat, m_strOriginal;
  std::vector<CString> m_arrNames;
};

// ---------------------------------------------------------------------------
// Dialogs and data exchange.
class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
  DECLARE_MESSAGE_MAP()
 public:
  CDialog() = default;
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  explicit CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
  ~CDialog() override;
  // Either a real name or a number packed by MAKEINTRESOURCE, as the Create taking an id passes
  // it. It must not be read as text until it is known not to be a number.
  LPCTSTR m_lpszTemplateName = nullptr;
  UINT m_nIDHelp = 0;
  CWnd* m_pParentWnd = nullptr;
  LPCDLGTEMPLATE m_lpDialogTemplate = nullptr;
  virtual INT_PTR DoModal();
  virtual BOOL Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
  virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr) {
    return Create(MAKEINTRESOURCE(nIDTemplate), pParentWnd);
  }
  BOOL CreateIndirect(LPCDLGTEMPLATE tmpl, CWnd* pParentWnd = nullptr);
  void EndDialog(int nResult);
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  BOOL PreTranslateMessage(MSG* pMsg) override;
  // The first parameter is the direction when the second is 0: 0 moves the focus to the next
  // control in tab order and 1, in PrevDlgCtrl, to the one before.
  void NextDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
  void PrevDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
  static INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
  int m_nModalResult = -1;
};

class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
  // TRUE copies from the controls into the variables and checks them; FALSE shows the variables in
  // the controls.
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  // The control prepared last, which is where Fail puts the focus. A DDV check must therefore
  // directly follow the DDX call for its own control, or the user is sent to the wrong field.
  HWND m_hWndLastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;
  int m_idLastControl = 0;
  HWND PrepareCtrl(int nIDC);
  HWND PrepareEditCtrl(int nIDC);
  // Reports a failed validation: the control gets the focus (an edit its text
  // selected) and the exchange ends.
  [[noreturn]] void Fail();
};

// The value is taken by reference because it goes both ways: written when saving, only read when
// filling the control.
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIDC, long& value);
void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// nIDC names the first button of a group, and value is the position of the chosen one within the
// group, not its id.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// The checks take their value in a form they cannot alter, so they can only accept it or end the
// exchange through Fail. They are meant for the saving direction.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxDouble(CDataExchange* pDX, double const& value, double minVal, double maxVal);
void DDV_MaxChars(CDataExchange* pDX, CString const& value, int nChars);

// ---------------------------------------------------------------------------
// Control bars and docking.
struct AFX_SIZEPARENTPARAMS {
  // Passed from bar to bar in lParam of WM_SIZEPARENT. A bar cuts its strip off rect: from (0, 0,
  // 400, 300) a status bar 20 high leaves (0, 0, 400, 280) for the next. The order of the children
  // thus decides who gets the corners.
  HDWP hDWP;
  RECT rect;
  SIZE sizeTotal;
  BOOL bStretch;
};

class CControlBar : public CWnd {
  DECLARE_DYNAMIC(CControlBar)
  DECLARE_MESSAGE_MAP()
 public:
  CControlBar() = default;
  ~CControlBar() override;
  DWORD m_dwStyle = 0;
  // The sides this bar may dock on. The frame has a style of its own, and docking needs a side
  // that both permit.
  DWORD m_dwDockStyle = 0;
  CSize m_sizeDefault;
  // Frame and dock bar are borrowed pointers. m_pDockBar is null for a bar that sits directly in
  // the frame, so test it before asking about docking.
  CFrameWnd* m_pDockSite = nullptr;
  CDockBar* m_pDockBar = nullptr;
  // FALSE suits bars that are members of a frame, which must not be deleted with their window. Set
  // it for a bar made with new that nobody else frees.
  BOOL m_bAutoDelete = FALSE;
  // The margins between edge and content in pixels, left out of the space given to
  // CalcInsideRect's caller. The left one is wider than the rest.
  int m_cxLeftBorder = 6, m_cxRightBorder = 0, m_cyTopBorder = 2, m_cyBottomBorder = 2;

  void SetBarStyle(DWORD dwStyle);
  DWORD GetBarStyle() const { return m_dwStyle; }
  void EnableDocking(DWORD dwDockStyle);
  BOOL IsFloating() const;
  BOOL IsVisible() const;
  CFrameWnd* GetDockingFrame() const;
  virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);
  // nMode combines the LM_ bits and nLength is the length wished for. The base for bars that can
  // change shape; a bar of fixed shape needs only CalcFixedLayout.
  virtual CSize CalcDynamicLayout(int nLength, DWORD nMode);
  // Called in the idle pass to let pTarget enable and check the bar's items. It is pure, so even a
  // bar without commands has to say so with an empty body.
  virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) = 0;
  virtual void DoPaint(CDC* pDC);
  virtual void DrawBorders(CDC* pDC, CRect& rect);
  void CalcInsideRect(CRect& rect, BOOL bHorz) const;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;
  afx_msg LRESULT OnSizeParent(WPARAM, LPARAM lParam);
  afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM);
  afx_msg void OnPaint();
  // Erasing is skipped, so painting has to cover the whole bar, background included.
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnLButtonDown(UINT nFlags, CPoint pt);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint pt);
};

// A bar holding the controls of a dialog template.
class CDialogBar : public CControlBar {
  DECLARE_DYNAMIC(CDialogBar)
  DECLARE_MESSAGE_MAP()
 public:
  BOOL Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID);
  BOOL Create(CWnd* pParentWnd, LPCTSTR lpszTemplateName, UINT nStyle, UINT nID);
  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

struct AFX_STATUSPANE {
  UINT nID;
  UINT nStyle;
  int cxText;
  CString strText;
};

class CStatusBar : public CControlBar {
  DECLARE_DYNAMIC(CStatusBar)
  DECLARE_MESSAGE_MAP()
 public:
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT nID = AFX_IDW_STATUS_BAR);
  BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
  void SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth);
  void GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const;
  // The pane accessors do not check the index, which must lie between 0 and GetCount() - 1. Look
  // up a pane by command with CommandToIndex and test the result first.
  UINT GetPaneStyle(int nIndex) const { return m_panes[nIndex].nStyle; }
  void SetPaneStyle(int nIndex, UINT nStyle);
  BOOL SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate = TRUE);
  CString GetPaneText(int nIndex) const { return m_panes[nIndex].strText; }
  void GetItemRect(int nIndex, LPRECT lpRect) const;
  int CommandToIndex(UINT nIDFind) const;
  UINT GetItemID(int nIndex) const { return m_panes[nIndex].nID; }
  int GetCount() const { return (int)m_panes.size(); }
  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg LRESULT OnSetText(WPARAM, LPARAM lParam);
  std::vector<AFX_STATUSPANE> m_panes;
  HFONT m_hFont = nullptr;
  // Works the rectangles out anew into the caller's vector and stores nothing, so the result is
  // good only until the bar is resized or a pane's width or style changes.
  void Layout(std::vector<CRect>* rects) const;
};

// A row-wise container of docked bars along one side of a frame (or inside a
// floating mini frame).
class CDockBar : public CControlBar {
  DECLARE_DYNAMIC(CDockBar)
 public:
  explicit CDockBar(BOOL bFloating = FALSE) : m_bFloating(bFloating) {}
  BOOL m_bFloating;
  // Rows of bars; a bar's place in its row is its order.
  std::vector<std::vector<CControlBar*>> m_rows;
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID);
  // lpRect says where the bar was let go and so picks its row and place; without it the bar goes
  // to a default place.
  void DockControlBar(CControlBar* pBar, LPCRECT lpRect = nullptr);
  // The rows hold borrowed pointers, so a bar must be taken out before it is destroyed, or the
  // next layout would use it.
  BOOL RemoveControlBar(CControlBar* pBar);
  int GetDockedVisibleCount() const;
  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  // The container has no commands of its own; the bars inside it get their updates themselves.
  void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}
  void LayoutBars(const CRect& area);
  void FindBar(const CControlBar* pBar, int* row, int* col) const;
};

// The small frame of a floating bar.
class CMiniDockFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMiniDockFrameWnd)
  DECLARE_MESSAGE_MAP()
 public:
  // A member and not a pointer, so the dock bar lives just as long as its little frame. TRUE marks
  // it as floating.
  CDockBar m_wndDockBar{TRUE};
  BOOL Create(CWnd* pParent, DWORD dwBarStyle);
  void RecalcLayout(BOOL bNotify = TRUE) override;
  afx_msg void OnClose();
  // Clicking a floating bar must not take the activation from the main frame. The click itself is
  // still delivered, so buttons on the bar work.
  afx_msg int OnMouseActivate(CWnd*, UINT, UINT) { return MA_NOACTIVATE; }
};

// ---------------------------------------------------------------------------
// Property sheets.
class CPropertySheet;

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
  DECLARE_MESSAGE_MAP()
 public:
  explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
  CString m_strCaption;
  BOOL m_bModified = FALSE;
  // Null until the page is added to a sheet, so a page may not count on it in its constructor.
  CPropertySheet* m_pSheet = nullptr;
  // The page hooks return BOOL so that a page can object: FALSE from OnKillActive keeps the user
  // on the page, which is where its fields are checked.
  virtual BOOL OnSetActive();
  virtual BOOL OnKillActive();
  virtual BOOL OnApply();
  virtual void OnOK() override;
  virtual void OnCancel() override;
  virtual void OnReset() {}
  virtual BOOL OnQueryCancel() { return TRUE; }
  void SetModified(BOOL bChanged = TRUE);
  // Does nothing, so the Cancel button keeps its label.
  void CancelToClose() {}
  BOOL PreTranslateMessage(MSG* pMsg) override;
  // The page's size from its template.
  CSize GetTemplateSize() const;
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)
  DECLARE_MESSAGE_MAP()
 public:
  CPropertySheet() = default;
  explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
  explicit CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
  ~CPropertySheet() override;
  // Has just the one field of the Windows structure that is used here, so code that sets
  // PSH_HASHELP in m_psh.dwFlags keeps its usual form.
  struct {
    DWORD dwFlags = 0;
  } m_psh;
  CString m_strCaption;
  CWnd* m_pParentWnd = nullptr;
  // Untyped pointers to pages that belong to the caller, often members of the sheet's own derived
  // class. They must live at least as long as the sheet is shown.
  CPtrArray m_pages;
  int m_nActive = 0;
  BOOL m_bModeless = FALSE;
  BOOL m_bStacked = TRUE;

  void AddPage(CPropertyPage* pPage);
  void RemovePage(CPropertyPage* pPage);
  void RemovePage(int nPage);
  int GetPageCount() const { return (int)m_pages.GetSize(); }
  // The index is not checked here; it has to be below GetPageCount.
  CPropertyPage* GetPage(int nPage) const { return (CPropertyPage*)m_pages[nPage]; }
  int GetPageIndex(CPropertyPage* pPage);
  CPropertyPage* GetActivePage() const;
  int GetActiveIndex() const { return m_nActive; }
  BOOL SetActivePage(int nPage);
  BOOL SetActivePage(CPropertyPage* pPage) { return SetActivePage(GetPageIndex(pPage)); }
  CWnd* GetTabControl() const { return CWnd::FromHandle(m_hWndTab); }
  void EnableStackedTabs(BOOL bStacked) { m_bStacked = bStacked; }
  void SetTitle(LPCTSTR text) {
    // The text is kept first, so a title set before the window exists is not lost and can be used
    // when it is created.
    m_strCaption = text;
    if (m_hWnd) SetWindowText(text);
  }
  virtual INT_PTR DoModal();
  // A modeless sheet; as a child (WS_CHILD) its owner places its tabs and buttons.
  virtual BOOL Create(CWnd* pParentWnd = nullptr, DWORD dwStyle = (DWORD)-1, DWORD dwExStyle = 0);
  // Takes a PSBTN_ number, not a control id, and acts as if the user had clicked the button.
  void PressButton(int nButton);
  void EndDialog(int nEndID);
  virtual BOOL OnInitDialog();
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnSize(UINT, int, int);
  afx_msg void OnClose();

  HWND m_hWndTab = nullptr;
  // Tells the modal loop that the sheet is done. The result is kept apart in m_nResult, since any
  // number, 0 included, may be a valid answer.
  BOOL m_bEnded = FALSE;
  int m_nResult = 0;
  void Layout();
  void InsertTab(int index);
  CRect PageRect() const;
  BOOL BuildWindow(CWnd* pParent, DWORD style, DWORD exStyle);
  BOOL ApplyAll();
};

// ---------------------------------------------------------------------------
// Splitters.
class CSplitterWnd : public CWnd {
  DECLARE_DYNAMIC(CSplitterWnd)
  DECLARE_MESSAGE_MAP()
 public:
  // nIdealSize is what was asked for and nCurSize what the last layout gave. Keeping both lets a
  // pane that was squeezed grow back when the window gets larger.
  struct CRowColInfo {
    int nMinSize;
    int nIdealSize;
    int nCurSize;
  };
  // Up to 16 rows and columns leave 15 bars each way, hence 101 to 115 and 201 to 215, and 15
  // times 15 = 225 crossings, 301 to 525. The hundreds thus give the kind of hit, and the rest
  // which one.
  enum HitTestValue {
    noHit = 0,
    vSplitterBox = 1,
    hSplitterBox = 2,
    bothSplitterBox = 3,
    vSplitterBar1 = 101,
    vSplitterBar15 = 115,
    hSplitterBar1 = 201,
    hSplitterBar15 = 215,
    splitterIntersection1 = 301,
    splitterIntersection225 = 525
  };
  enum ESplitType { splitBox, splitBar, splitIntersection, splitBorder };

  CSplitterWnd();
  ~CSplitterWnd() override;
  int m_nMaxRows = 0, m_nMaxCols = 0;
  int m_nRows = 0, m_nCols = 0;
  BOOL m_bHasHScroll = FALSE, m_bHasVScroll = FALSE;
  // Arrays with one element per column and per row, null until the splitter has been created, so
  // row and column calls must wait until then.
  CRowColInfo* m_pColInfo = nullptr;
  CRowColInfo* m_pRowInfo = nullptr;
  // These sizes have no value here, so the constructor must set them before the first layout.
  int m_cxSplitter, m_cySplitter;
  int m_cxBorderShare, m_cyBorderShare;
  int m_cxSplitterGap, m_cySplitterGap;
  int m_cxBorder, m_cyBorder;
  BOOL m_bTracking = FALSE, m_bTracking2 = FALSE;
  int m_htTrack = noHit;
  CPoint m_ptTrackOffset;
  CRect m_rectLimit, m_rectTracker, m_rectTracker2;

  BOOL CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle = WS_CHILD | WS_VISIBLE,
                    UINT nID = AFX_IDW_PANE_FIRST);
  virtual BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext);
  int GetRowCount() const { return m_nRows; }
  int GetColumnCount() const { return m_nCols; }
  void GetRowInfo(int row, int& cyCur, int& cyMin) const;
  void SetRowInfo(int row, int cyIdeal, int cyMin);
  void GetColumnInfo(int col, int& cxCur, int& cxMin) const;
  void SetColumnInfo(int col, int cxIdeal, int cxMin);
  CWnd* GetPane(int row, int col) const;
  // Row times 16 plus column: row 2, column 3 gives 0xE923. A column of 16 would land on the next
  // row's first pane, so rows and columns must stay below 16.
  int IdFromRowCol(int row, int col) const { return AFX_IDW_PANE_FIRST + row * 16 + col; }
  BOOL IsChildPane(CWnd* pWnd, int* pRow, int* pCol);
  virtual void RecalcLayout();
  virtual BOOL CreateScrollBarCtrl(DWORD dwStyle, UINT nID);
  virtual void GetInsideRect(CRect& rect) const;
  virtual void TrackRowSize(int y, int row);
  virtual void TrackColumnSize(int x, int col);
  virtual void DrawAllSplitBars(CDC* pDC, int cxInside, int cyInside);
  virtual void OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect);
  virtual void OnInvertTracker(const CRect& rect);
  virtual int HitTest(CPoint pt) const;
  virtual void GetHitRect(int ht, CRect& rect);
  virtual void StartTracking(int ht);
  // bAccept tells whether the new position is applied. Losing the capture to another window has to
  // end the tracking too, or the tracker would stay on the screen.
  virtual void StopTracking(BOOL bAccept);
  CScrollBar* GetScrollBarCtrl(CWnd* pWnd, int nBar) const;
  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT nFlags, CPoint pt);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint pt);
  afx_msg void OnMouseMove(UINT nFlags, CPoint pt);
  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  afx_msg void OnCaptureChanged(CWnd*);
  afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
};

// ---------------------------------------------------------------------------
// Image lists and tool tips over the common controls.
class CImageList : public CObject {
 public:
  HIMAGELIST m_hImageList = nullptr;
  ~CImageList() override;
  operator HIMAGELIST() const { return m_hImageList; }
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
  BOOL DeleteImageList();
  // The list copies the picture, so the icon stays the caller's to destroy. The result is the new
  // index, or -1 on failure.
  int Add(HICON hIcon) { return ImageList_AddIcon(m_hImageList, hIcon); }
  // Pixels of colour crMask become transparent. The bitmap is copied into the list but may be
  // altered while the mask is made, so do not count on its content afterwards.
  int Add(CBitmap* pbmImage, COLORREF crMask) {
    return ImageList_AddMasked(m_hImageList, (HBITMAP)pbmImage->GetSafeHandle(), crMask);
  }
  int Add(CBitmap* pbmImage, CBitmap* pbmMask) {
    return ImageList_Add(m_hImageList, (HBITMAP)pbmImage->GetSafeHandle(), (HBITMAP)pbmMask->GetSafeHandle());
  }
  COLORREF SetBkColor(COLORREF cr) { return ImageList_SetBkColor(m_hImageList, cr); }
  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
  BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle) {
    return ImageList_Draw(m_hImageList, nImage, pDC->GetSafeHdc(), pt.x, pt.y, nStyle);
  }
};

class CToolTipCtrl : public CWnd {
 public:
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
  // With the default text the control asks for the tip by notification each time it is shown, so
  // the text can depend on the moment. A fixed string may be given instead.
  BOOL AddTool(CWnd* pWnd, LPCTSTR lpszText = LPSTR_TEXTCALLBACK, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
  void DelTool(CWnd* pWnd, UINT_PTR nIDTool = 0);
  // The tip learns of the mouse only through messages relayed to it, usually from
  // PreTranslateMessage, before the message goes to its window.
  void RelayEvent(LPMSG lpMsg) { SendMessage(TTM_RELAYEVENT, 0, (LPARAM)lpMsg); }
  void Activate(BOOL bActivate) { SendMessage(TTM_ACTIVATE, bActivate, 0); }
};

// ---------------------------------------------------------------------------
// The framework's common dialogs.
class CCommonDialog : public CDialog {
 public:
  // The cast is needed: a bare 0 would fit the template id and the template name alike and the
  // call would be ambiguous. No template is used, since the system's own dialog is shown.
  explicit CCommonDialog(CWnd* pParentWnd) : CDialog((UINT)0, pParentWnd) {}
};

class CFileDialog : public CCommonDialog {
 public:
  CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
              DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
              CWnd* pParentWnd = nullptr);
  OPENFILENAME m_ofn{};
  BOOL m_bOpenFileDialog;
  INT_PTR DoModal() override;
  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  // The position is simply an address in the file name buffer, null when there is no name. It is
  // good only as long as the buffer is, and GetNextPathName moves it along.
  POSITION GetStartPosition() const {
    return (POSITION)(m_ofn.lpstrFile && *m_ofn.lpstrFile ? m_ofn.lpstrFile : nullptr);
  }
  CString GetNextPathName(POSITION& pos) const;

 private:
  std::vector<char> m_file;
  CString m_strFilter, m_strDefExt, m_strTitle;
};

class CFontDialog : public CCommonDialog {
 public:
  explicit CFontDialog(LPLOGFONT lplfInitial = nullptr, DWORD dwFlags = CF_EFFECTS | CF_SCREENFONTS,
                       CDC* pdcPrinter = nullptr, CWnd* pParentWnd = nullptr);
  CHOOSEFONT m_cf{};
  LOGFONT m_lf{};
  INT_PTR DoModal() override;
  COLORREF GetColor() const { return m_cf.rgbColors; }
  // In tenths of a point, as the structure holds it: 120 stands for 12 points.
  int GetSize() const { return m_cf.iPointSize; }
  void GetCurrentFont(LPLOGFONT lplf) { *lplf = m_lf; }
};

class CColorDialog : public CCommonDialog {
 public:
  explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
  CHOOSECOLOR m_cc{};
  // The system dialog requires room for exactly 16 custom colours and writes the user's changes
  // back into it.
  COLORREF m_custom[16] = {};
  INT_PTR DoModal() override;
  COLORREF GetColor() const { return m_cc.rgbResult; }
};

class CPrintDialog : public CCommonDialog {
 public:
  explicit CPrintDialog(BOOL bPrintSetupOnly,
                        DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_NOSELECTION,
                        CWnd* pParentWnd = nullptr);
  PRINTDLG m_pd{};
  INT_PTR DoModal() override;
  HDC CreatePrinterDC();
  HDC GetPrinterDC() const { return m_pd.hDC; }
  BOOL GetDefaults();
  int GetFromPage() const { return m_pd.nFromPage; }
  int GetToPage() const { return m_pd.nToPage; }
  // True when neither a page range nor the selection was chosen, so the three choices exclude one
  // another. Read it after the dialog has been closed with OK.
  BOOL PrintAll() const { return !(m_pd.Flags & (PD_PAGENUMS | PD_SELECTION)); }
  BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
  CString GetDeviceName() const;
  CString GetPortName() const;
  // Locks the block on every call and does not unlock it, so a caller must match each call with a
  // GlobalUnlock on m_pd.hDevMode before the block is moved or freed.
  LPDEVMODE GetDevMode() const { return (LPDEVMODE)GlobalLock(m_pd.hDevMode); }
};

// ---------------------------------------------------------------------------
// Printing.
class CPrintInfo {
 public:
  CPrintInfo();
  ~CPrintInfo();
  // The page limits are kept in this dialog's structure and not in the print info, so the setters
  // and getters below need it to exist.
  CPrintDialog* m_pPD;
  BOOL m_bDirect = FALSE;
  BOOL m_bPreview = FALSE;
  // A view that learns the number of pages only while printing clears this in OnPrepareDC to end
  // the job.
  BOOL m_bContinuePrinting = TRUE;
  UINT m_nCurPage = 1;
  UINT m_nNumPreviewPages = 1;
  CString m_strPageDesc;
  LPVOID m_lpUserData = nullptr;
  CRect m_rectDraw;
  // Where the pages of a printer that writes files go; asked for when empty.
  CString m_strOutputFile;
  // The structure holds page numbers in 16 bits: 65535 is the largest that fits, and 65537 would
  // be stored as 1.
  void SetMinPage(UINT n) { m_pPD->m_pd.nMinPage = (WORD)n; }
  void SetMaxPage(UINT n) { m_pPD->m_pd.nMaxPage = (WORD)n; }
  UINT GetMinPage() const { return m_pPD->m_pd.nMinPage; }
  UINT GetMaxPage() const { return m_pPD->m_pd.nMaxPage; }
  UINT GetFromPage() const;
  UINT GetToPage() const;
};

// The preview of a view's pages over its main frame: a row of buttons (print,
// next, previous, zoom, close) and the page drawn at the printer's
// proportions, with metrics from the printer's DC.
class CPreviewWnd : public CWnd {
  DECLARE_MESSAGE_MAP()
 public:
  CPreviewWnd(CView* pView, CFrameWnd* pFrame);
  ~CPreviewWnd() override;
  CView* m_pView;
  CFrameWnd* m_pFrame;
  // Held by value, so the print state and its dialog live as long as the preview. The pages are
  // drawn by the view's own print functions with m_bPreview to tell them apart.
  CPrintInfo m_info;
  // Supplies the printer's measures while the drawing goes elsewhere, which is why line breaks in
  // the preview agree with those on paper.
  CDC m_dcPrinter;
  int m_nZoom = 0;  // 0: whole page, 1: twice as large
  UINT m_nPage = 1;
  BOOL Start();
  void Close();
  void SetPage(UINT nPage);
  // The current page drawn at the given size into an image DC.
  void DrawPage(HDC hdc, const CRect& rectPage);
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT, int, int);
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;
  // The ids run from 0xE960 to 0xE964 in the order of the five buttons, so id minus idPrint is the
  // place in m_hButtons. They fall inside the range of pane ids, so such commands should be
  // handled in this window.
  enum { idPrint = 0xE900 + 0x60, idNext, idPrev, idZoom, idClose };
  HWND m_hButtons[5] = {};
  int m_cyBar = 28;
};

// Message-box help text of the framework's failures, by prompt id.
void AfxRegisterFrameworkStrings();

#include "platform/framework_controls.h"
