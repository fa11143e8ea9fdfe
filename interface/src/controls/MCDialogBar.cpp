// Dialog bars and floating tool windows, and the tool tips of their controls.
#include "interface/controls/MCDialogBar.h"

#include <cstring>

#include "kernwood/states/Preferences.h"

// MCDialogBar can be recognised at run time, while MCToolWnd can also be made from its runtime
// class, which is why it needs a constructor without arguments. Both name CDialogBar as their
// base, so IsKindOf does not report a tool window as an MCDialogBar.
IMPLEMENT_DYNAMIC(MCDialogBar, CDialogBar)
IMPLEMENT_DYNCREATE(MCToolWnd, CDialogBar)

namespace {

const UINT kBarStyle =
    CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP | CBRS_BORDER_BOTTOM | CBRS_TOOLTIPS | CBRS_FLYBY;

}  // namespace

// ---------------------------------------------------------------------------
// Tool tips.

INT_PTR MCToolTipHitTest(const CWnd* wnd, CPoint point, TOOLINFO* pTI) {
  // The result is the id of the visible child under the point, or -1 when there is none, as
  // OnToolHitTest must return.
  if (!wnd || !wnd->m_hWnd) return -1;
  POINT screen = point;
  ::ClientToScreen(wnd->m_hWnd, &screen);
  for (HWND child = ::GetWindow(wnd->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // The id is compared as 16 bits, so both -1 and 65535 count as the id of a plain label and get
    // no tip.
    if ((WORD)::GetDlgCtrlID(child) == (WORD)-1 || !::IsWindowVisible(child)) continue;
    RECT r;
    ::GetWindowRect(child, &r);
    if (!::PtInRect(&r, screen)) continue;
    if (pTI) {
      pTI->hwnd = wnd->m_hWnd;
      // The tool is named by its window handle, not by its id, and its text is asked for later.
      // MCToolTipNeedText answers that request and relies on TTF_IDISHWND being set here.
      pTI->uId = (UINT_PTR)child;
      pTI->uFlags |= TTF_IDISHWND;
      pTI->lpszText = LPSTR_TEXTCALLBACK;
      if (!(::SendMessage(child, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON)) pTI->uFlags |= TTF_PF_NOTBUTTON | TTF_CENTERTIP;
    }
    return ::GetDlgCtrlID(child);
  }
  return -1;
}

// A string resource holds the status line text, a newline and then the tip: "Open a file\nOpen"
// gives "Open". A string without a newline is used whole. On failure the caller's text is left
// empty.
BOOL MCToolTipText(UINT id, CString& text) {
  text.Empty();
  if (id == 0) return FALSE;
  CString s;
  if (!s.LoadString(id)) return FALSE;
  int newline = s.Find('\n');
  if (newline >= 0) s = s.Mid(newline + 1);
  // The tip must fit the 80 characters of the notification's buffer with its closing zero. A
  // longer one is refused, not cut.
  if (s.GetLength() > 79) return FALSE;
  text = s;
  return TRUE;
}

BOOL MCToolTipNeedText(NMHDR* pNMHDR, LRESULT* pResult) {
  if (!pNMHDR || pNMHDR->code != TTN_NEEDTEXT) return FALSE;
  auto* ttt = (TOOLTIPTEXT*)pNMHDR;
  if (!(ttt->uFlags & TTF_IDISHWND)) return FALSE;
  // With TTF_IDISHWND, idFrom is the control's window handle. The control's id then doubles as the
  // id of its string resource.
  UINT id = (UINT)::GetDlgCtrlID((HWND)pNMHDR->idFrom);
  CString text;
  if (!MCToolTipText(id, text)) return FALSE;
  static_assert(sizeof ttt->szText == 80, "the notification's own buffer");
  memcpy(ttt->szText, text.c_str(), (size_t)text.GetLength() + 1);
  // The text is copied into the notification itself because the local string is gone on return. A
  // null hinst makes the tool tip take lpszText as text and not as a resource.
  ttt->lpszText = ttt->szText;
  ttt->hinst = nullptr;
  if (pResult) *pResult = 0;
  return TRUE;
}

// ---------------------------------------------------------------------------
// MCDialogBar.

BEGIN_MESSAGE_MAP(MCDialogBar, CDialogBar)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelpMsg)
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTestMsg)
END_MESSAGE_MAP()

MCDialogBar::MCDialogBar() { EnableToolTips(TRUE); }

// The one id serves as dialog template, window id and caption string, so the resources must share
// it.
BOOL MCDialogBar::Create(CWnd* parent, UINT id) {
  if (!CDialogBar::Create(parent, id, kBarStyle | CBRS_FLOAT_MULTI | CBRS_BORDER_3D, id)) {
    // Creation can fail after the window was made, and a half-made one must not stay behind.
    if (m_hWnd) DestroyWindow();
    return FALSE;
  }
  InitBar();
  CString caption;
  caption.LoadString(id);
  SetWindowText(caption);
  return TRUE;
}

BOOL MCDialogBar::OnToolTipNotify(UINT, NMHDR* pNMHDR, LRESULT* pResult) { return MCToolTipNeedText(pNMHDR, pResult); }

BOOL MCDialogBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* hdr = (NMHDR*)lParam;
  // A request that finds no text here goes on to the base class, which may still answer it.
  if (hdr && hdr->code == TTN_NEEDTEXT && OnToolTipNotify(0, hdr, pResult)) return TRUE;
  return CDialogBar::OnNotify(wParam, lParam, pResult);
}

INT_PTR MCDialogBar::OnToolHitTest(CPoint point, TOOLINFO* pTI) const { return MCToolTipHitTest(this, point, pTI); }

// Both layout calls give the same size, so docking, stretching or floating does not reshape the
// bar.
CSize MCDialogBar::CalcFixedLayout(BOOL, BOOL) { return m_sizeDefault; }
CSize MCDialogBar::CalcDynamicLayout(int, DWORD) { return m_sizeDefault; }

void MCDialogBar::DoPaint(CDC* pDC) { CDialogBar::DoPaint(pDC); }
void MCDialogBar::DrawBorders(CDC* pDC, CRect& rect) { CDialogBar::DrawBorders(pDC, rect); }

LRESULT MCDialogBar::OnCommandHelp(WPARAM, LPARAM lParam) {
  // A zero lParam carries no context, so one is derived from the bar's own id: bar 200 gives
  // MC_HELP_CONTEXT_BASE + 200. OnHelpHitTest uses the same sum, and the two must stay in step.
  if (lParam == 0) lParam = MC_HELP_CONTEXT_BASE + GetDlgCtrlID();
  if (CWinApp* app = AfxGetApp()) app->WinHelp((DWORD_PTR)lParam, HELP_CONTEXT);
  return TRUE;
}

LRESULT MCDialogBar::OnHelpHitTest(WPARAM, LPARAM) { return MC_HELP_CONTEXT_BASE + GetDlgCtrlID(); }

BOOL CALLBACK MCDialogBar::ShowChildProc(HWND child, LPARAM) {
  ::ShowWindow(child, SW_SHOWNA);
  // TRUE keeps the enumeration going to the next child.
  return TRUE;
}

void MCDialogBar::ShowChildren(BOOL) {
  if (m_hWnd) ::EnumChildWindows(m_hWnd, &MCDialogBar::ShowChildProc, 0);
}

// ---------------------------------------------------------------------------
// MCToolWnd.

MCToolWnd::MCToolWnd() { m_sizeDefault = CSize(100, 100); }

MCToolWnd::MCToolWnd(CWnd* owner) : m_pOwnerWnd(owner) { m_sizeDefault = CSize(100, 100); }

BOOL MCToolWnd::PreCreateWindow(CREATESTRUCT& cs) {
  cs.dwExStyle |= WS_EX_CONTEXTHELP;
  return CDialogBar::PreCreateWindow(cs);
}

BOOL MCToolWnd::InitToolLayout(CWnd* parent, UINT id) {
  if (!CDialogBar::Create(parent, id, kBarStyle, id)) {
    if (m_hWnd) {
      // The object outlives a failed creation: its owner still holds it.
      m_bDeleteOnDestroy = FALSE;
      // PostNcDestroy copies the cleared flag into m_bAutoDelete, so the window goes but the
      // object stays valid for the next line.
      DestroyWindow();
      m_bDeleteOnDestroy = TRUE;
    }
    return FALSE;
  }
  // Dialog bars are made from their template, not through PreCreateWindow:
  // the extended style it adds is given here.
  CREATESTRUCT cs{};
  cs.dwExStyle = GetExStyle();
  // Starting from the present extended style, the call adds its bits. Only dwExStyle is carried
  // back to the window, so a change to another field of cs has no effect here.
  PreCreateWindow(cs);
  ModifyStyleEx(0, cs.dwExStyle);
  CString caption;
  caption.LoadString(id);
  SetWindowText(caption);
  // The caption's small icon, when the libraries have an icon of the id.
  if (HICON icon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(id))) SetIcon(icon, FALSE);
  // No side is allowed for docking, so the window can only float.
  EnableDocking(0);
  return TRUE;
}

CSize MCToolWnd::CalcFixedLayout(BOOL, BOOL) { return m_sizeDefault; }
CSize MCToolWnd::CalcDynamicLayout(int, DWORD) { return m_sizeDefault; }

// The dock site comes first because the parent frame of a floating bar is its small floating
// frame, not the main one.
CFrameWnd* MCToolWnd::HomeFrame() const {
  if (m_pDockSite) return m_pDockSite;
  return GetParentFrame();
}

CWnd* MCToolWnd::FloatingFrame() const {
  if (!IsFloating() || !m_pDockBar || !m_pDockBar->m_hWnd) return nullptr;
  return CWnd::FromHandle(::GetParent(m_pDockBar->m_hWnd));
}

CPoint MCToolWnd::GetDefaultPosition(LPCSTR section) {
  int x = LoadIntPreference(section, "x", -1);
  int y = LoadIntPreference(section, "y", -1);
  // -1 stands for a missing preference, and both coordinates must be present for the saved place
  // to count.
  if (x != -1 && y != -1) return CPoint(x, y);
  if (!m_pOwnerWnd || !m_pOwnerWnd->m_hWnd) return CPoint(0, 0);
  CRect owner, own;
  m_pOwnerWnd->GetWindowRect(&owner);
  if (m_hWnd)
    GetWindowRect(&own);
  else
    own = CRect(CPoint(0, 0), m_sizeDefault);
  // The window goes inside the owner's top right corner. With the owner's right at 800 and top at
  // 50, a width of 100, a frame of 4 and edges of 2, the point is (694, 52).
  return CPoint(owner.right - ::GetSystemMetrics(SM_CXFRAME) - own.Width() - ::GetSystemMetrics(SM_CXEDGE),
                owner.top + ::GetSystemMetrics(SM_CYEDGE));
}

void MCToolWnd::LoadPrefs(LPCSTR section) {
  CFrameWnd* frame = HomeFrame();
  if (!frame || !m_hWnd) return;
  ShowWindow(SW_HIDE);
  frame->FloatControlBar(this, GetDefaultPosition(section), CBRS_ALIGN_TOP);
}

void MCToolWnd::SavePrefs(LPCSTR section) {
  CWnd* frame = FloatingFrame();
  // A bar that is not floating has no frame of its own, and the position saved earlier is kept.
  if (!frame) return;
  CRect r;
  frame->GetWindowRect(&r);
  SaveIntPreference(section, "x", r.left);
  SaveIntPreference(section, "y", r.top);
}

BOOL MCToolWnd::PreTranslateMessage(MSG* pMsg) {
  if (CFrameWnd* frame = GetParentFrame()) {
    HACCEL accel = frame->GetDefaultAccelerator();
    if (accel && ::TranslateAccelerator(frame->m_hWnd, accel, pMsg)) return TRUE;
  }
  // System keys typed here (menu mnemonics) belong to the owner's menus.
  if (pMsg->message == WM_SYSKEYDOWN && pMsg->wParam != VK_MENU && m_pOwnerWnd && m_pOwnerWnd->m_hWnd) {
    // The handle stays changed on return, so a key the owner does not take, such as Alt+F, is
    // still dispatched to the owner's window.
    pMsg->hwnd = m_pOwnerWnd->m_hWnd;
    BOOL taken = m_pOwnerWnd->PreTranslateMessage(pMsg);
    m_pOwnerWnd->SetFocus();
    return taken;
  }
  return CDialogBar::PreTranslateMessage(pMsg);
}

void MCToolWnd::PostNcDestroy() {
  // The tool window goes with its window.
  m_bAutoDelete = m_bDeleteOnDestroy;
  // The base class reads m_bAutoDelete here and may delete the object, so the flag is set before
  // and no member may be touched after.
  CDialogBar::PostNcDestroy();
}
