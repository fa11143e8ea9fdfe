/*
 * Shows text that looks like a label until it is clicked, then lets it be edited in place.
 * SetEditing switches between the two states, and m_bEditing then decides the frame, colours and
 * cursor. Enter and Escape do not end the editing themselves: they give the focus to the parent,
 * and OnKillFocus calls SetEditing(FALSE). The parent hears kBegan at the start and kEnded only if
 * the text was modified.
 */
#include "interface/controls/MCGdiObj.h"
#include "interface/controls/MCSpinEdit.h"
#include "kernwood/states/SCBase.h"

BEGIN_MESSAGE_MAP(MCStaticEdit, CEdit)
ON_WM_LBUTTONDOWN()
ON_WM_CHAR()
ON_WM_KILLFOCUS()
ON_WM_SETCURSOR()
ON_WM_SIZE()
ON_WM_NCCALCSIZE()
ON_WM_NCPAINT()
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

MCStaticEdit::MCStaticEdit() : m_crText(::GetSysColor(COLOR_BTNTEXT)), m_crBkgnd(::GetSysColor(COLOR_BTNFACE)) {}

BOOL MCStaticEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!CEdit::Create(style, rect, parent, id)) return FALSE;
  // The font must be set before InitWindow, which measures it to choose the height.
  SendMessage(WM_SETFONT, (WPARAM)::GetStockObject(DEFAULT_GUI_FONT), FALSE);
  InitWindow();
  return TRUE;
}

BOOL MCStaticEdit::SubclassStaticEdit(UINT id, CWnd* parent) {
  if (!SubclassDlgItem(id, parent)) return FALSE;
  InitWindow();
  return TRUE;
}

void MCStaticEdit::InitWindow() {
  // One line of the control's font high, as wide as it is.
  TEXTMETRIC tm{};
  {
    CClientDC dc(m_hWnd);
    HFONT font = (HFONT)SendMessage(WM_GETFONT);
    HGDIOBJ old = font ? ::SelectObject(dc.GetSafeHdc(), font) : nullptr;
    dc.GetTextMetrics(&tm);
    if (old) ::SelectObject(dc.GetSafeHdc(), old);
  }
  CRect client;
  GetClientRect(&client);
  // A font 13 pixels high gives a height of 17. With the frame on, OnNcCalcSize and OnSize each
  // take one pixel from top and bottom, which uses up the added 4.
  SetWindowPos(nullptr, 0, 0, client.Width(), tm.tmHeight + 4,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  SetEditing(FALSE);
}

void MCStaticEdit::NotifyParent(UINT code) {
  HWND parent = ::GetParent(m_hWnd);
  if (parent) ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), (LPARAM)m_hWnd);
}

void MCStaticEdit::SetEditing(BOOL editing) {
  if (!m_bEditEnabled) return;
  m_bEditing = editing ? 1 : 0;
  if (!m_hWnd) return;
  if (editing) {
    // Saved before kBegan goes out, as the text that Escape brings back.
    GetWindowText(m_strSaved);
    SetSel(0, -1);
    NotifyParent(kBegan);
  } else {
    HideCaret();
    int end = GetWindowTextLength();
    SetSel(end, end);
    // The flag is cleared before the parent is told, so a nested call caused by its handler does
    // not report the same edit twice.
    if (GetModify()) {
      SetModify(FALSE);
      NotifyParent(kEnded);
    }
  }
  // The frame and the background change with the state.
  SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  Invalidate();
}

void MCStaticEdit::OnLButtonDown(UINT, CPoint) {
  // The default handling places the caret, so it must come before SetEditing selects the whole
  // text.
  Default();
  if (!m_bEditing) SetEditing(TRUE);
}

void MCStaticEdit::OnChar(UINT ch, UINT, UINT) {
  Default();
  if (ch == VK_ESCAPE) {
    SetWindowText(m_strSaved);
    // With the flag cleared, the loss of focus that follows sends no kEnded.
    SetModify(FALSE);
    ::SetFocus(::GetParent(m_hWnd));
  } else if (ch == VK_RETURN) {
    ::SetFocus(::GetParent(m_hWnd));
  }
}

void MCStaticEdit::OnKillFocus(CWnd*) {
  Default();
  SetEditing(FALSE);
}

BOOL MCStaticEdit::OnSetCursor(CWnd*, UINT, UINT) {
  if (m_bEditing) return (BOOL)Default();
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  return TRUE;
}

void MCStaticEdit::OnSize(UINT, int, int) {
  Default();
  CRect rc;
  GetClientRect(&rc);
  rc.DeflateRect(1, 1);
  SetRect(&rc);
  // The limit applies to what the user enters, not to text set by the program.
  LimitText(100);
}

void MCStaticEdit::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* params) {
  Default();
  // The first rectangle is valid in both forms of the message. Shrinking it leaves a one-pixel
  // border for OnNcPaint.
  if (m_bHasFrame && params) ::InflateRect(&params->rgrc[0], -1, -1);
}

void MCStaticEdit::OnNcPaint() {
  Default();
  if (!m_bHasFrame) return;
  CWindowDC dc(m_hWnd);
  CRect rc;
  GetWindowRect(&rc);
  // A window DC starts at the window's own corner, so screen coordinates are shifted to begin at
  // 0, 0.
  rc.OffsetRect(-rc.left, -rc.top);
  COLORREF color = m_bEditing ? ::GetSysColor(COLOR_BTNSHADOW) : m_crBkgnd;
  dc.FillSolidRect(rc.left, rc.top, rc.Width(), 1, color);
  dc.FillSolidRect(rc.left, rc.bottom - 1, rc.Width(), 1, color);
  dc.FillSolidRect(rc.left, rc.top, 1, rc.Height(), color);
  dc.FillSolidRect(rc.right - 1, rc.top, 1, rc.Height(), color);
}

HBRUSH MCStaticEdit::CtlColor(CDC* dc, UINT) {
  COLORREF text = m_bEditing ? SCSelection::s_color : m_crText;
  COLORREF back = m_bEditing ? ::GetSysColor(COLOR_WINDOW) : m_crBkgnd;
  if (dc) {
    dc->SetTextColor(text);
    dc->SetBkColor(back);
  }
  // The brush fills the area around the characters and must match the colour set behind them. It
  // comes from the shared MCGdiObj and is not freed here.
  CBrush* brush = MCGdiObj::GetGdiObj().GetSolidBrush(back);
  return brush ? (HBRUSH)brush->GetSafeHandle() : nullptr;
}

BOOL MCStaticEdit::PreTranslateMessage(MSG* msg) {
  if (!msg || msg->hwnd != m_hWnd) return CEdit::PreTranslateMessage(msg);
  const UINT m = msg->message;
  HWND parent = ::GetParent(m_hWnd);
  if (!m_bEditEnabled) {
    // A field that cannot be edited is only a label: the parent gets its clicks.
    if ((m >= WM_ACTIVATE && m <= WM_KILLFOCUS) || (m >= WM_SETCURSOR && m <= WM_CHILDACTIVATE) || m == WM_NOTIFY ||
        (m >= WM_KEYDOWN && m <= WM_CHAR) || m == WM_COMMAND || m == WM_MOUSEMOVE)
      return TRUE;
    if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP) {
      // The point in lParam stays relative to this control, not to the parent.
      if (parent) ::SendMessage(parent, m, msg->wParam, msg->lParam);
      return TRUE;
    }
  }
  // This range holds the left double-click and the right button messages. A plain left press lies
  // below it and still reaches OnLButtonDown to start editing.
  if (!m_bEditing && m >= WM_LBUTTONDBLCLK && m <= WM_RBUTTONDBLCLK) {
    if (parent) ::SendMessage(parent, m, msg->wParam, msg->lParam);
    return TRUE;
  }
  return CEdit::PreTranslateMessage(msg);
}
