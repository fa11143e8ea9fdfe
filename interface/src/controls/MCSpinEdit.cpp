/*
 * Couples an edit box with an up-down control so that a number can be typed or stepped. The spin
 * holds the value as a 16-bit position. An arrow click moves that position and sends kSpinChanged
 * to the edit, which rewrites its text, reads it back and sends kChanged to the parent. Typing
 * joins the same path at OnChange, once the character is in the text. The data exchange functions
 * at the end find the edit in a dialog and copy its value in either direction.
 */
#include "interface/controls/MCSpinEdit.h"

#include <ctype.h>
#include <stdlib.h>

#include <algorithm>

// ---------------------------------------------------------------------------
// The spin.

BEGIN_MESSAGE_MAP(MCSpin, CSpinButtonCtrl)
ON_NOTIFY_REFLECT(UDN_DELTAPOS, OnDeltaPos)
END_MESSAGE_MAP()

void MCSpin::OnDeltaPos(NMHDR* hdr, LRESULT* result) {
  *result = 0;
  HWND buddy = (HWND)SendMessage(UDM_GETBUDDY);
  if (!buddy || !hdr) return;  // without a buddy the control steps itself
  *result = 1;
  // The nonzero result refuses the control's own step, so the position moves only by the
  // UDM_SETPOS below.
  const auto* nm = (const NMUPDOWN*)hdr;
  int lower = 0, upper = 0;
  GetRange(lower, upper);
  if (lower > upper) std::swap(lower, upper);
  int next = nm->iPos + nm->iDelta;
  // A step past the end is dropped, or with wrap-around lands on the opposite end without carrying
  // the remainder. With 0 to 127, a step of 5 from 125 gives 130: it stays at 125, or wraps to 0
  // and not to 2.
  if (next < lower || next > upper) {
    if (!m_bWrapAround) return;
    next = next < lower ? upper : lower;
  }
  SendMessage(UDM_SETPOS, 0, MAKELPARAM((WORD)next, 0));
  ::SendMessage(buddy, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), kSpinChanged), (LPARAM)m_hWnd);
}

// ---------------------------------------------------------------------------
// The spin edit.

BEGIN_MESSAGE_MAP(MCSpinEdit, CEdit)
ON_WM_CHAR()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

MCSpinEdit::~MCSpinEdit() {
  // The edit must let go of the font before it is deleted, since WM_SETFONT hands over only a
  // handle.
  if (m_pFont) {
    if (m_hWnd && ::IsWindow(m_hWnd)) SendMessage(WM_SETFONT, 0, FALSE);
    delete m_pFont;
    m_pFont = nullptr;
  }
  // The spin (a member) goes next, then the edit with the base object.
}

BOOL MCSpinEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, int options) {
  if (!CEdit::Create(style, rect, parent, id)) return FALSE;
  InitWindow(options);
  return TRUE;
}

BOOL MCSpinEdit::SubclassSpinEdit(UINT id, CWnd* parent, int options) {
  if (!SubclassDlgItem(id, parent)) return FALSE;
  InitWindow(options);
  return TRUE;
}

// Needs an existing window. It can run again: the spin is created once, and the previous large
// font is released first.
void MCSpinEdit::InitWindow(int options) {
  CWnd* parent = GetParent();
  if (!m_wndSpin.m_hWnd) {
    DWORD style = WS_CHILD | UDS_ARROWKEYS | UDS_WRAP;
    if (options & kShowSpin) style |= WS_VISIBLE | UDS_ALIGNRIGHT;
    m_wndSpin.Create(style, CRect(0, 0, 0, 0), parent, GetDlgCtrlID());
  }
  if (m_wndSpin.m_hWnd) {
    m_wndSpin.SetBuddy(this);
    // Pairs of seconds held and step: an arrow held for 2 seconds steps by 5, after 3 by 10, after
    // 5 by 50.
    UDACCEL accel[4] = {{0, 1}, {2, 5}, {3, 10}, {5, 50}};
    m_wndSpin.SetAccel(4, accel);
    m_wndSpin.SetWrapAround((options & kWrapAround) != 0);
    m_wndSpin.EnableWindow(!m_bIndeterminate);
  }
  if (m_pFont) {
    SendMessage(WM_SETFONT, 0, FALSE);
    delete m_pFont;
    m_pFont = nullptr;
  }
  CRect window;
  GetWindowRect(&window);
  if (!(options & kLargeFont)) {
    SendMessage(WM_SETFONT, (WPARAM)::GetStockObject(DEFAULT_GUI_FONT), TRUE);
    int w = window.Width() - 3 - 2, h = window.Height() - 3 - 3;
    CRect format(2, 2, w + 2, h + 2);
    SetRect(&format);
  } else {
    int w = window.Width() - 4, h = window.Height() - 4;
    CRect format(3, 3, w + 3, h + 3);
    SetRect(&format);
    CClientDC dc(m_hWnd);
    // CreatePointFont takes tenths of a point, so points * 8 is 80 percent of the height. At 96
    // dpi, 20 pixels are 15 points, and 120 tenths make a 12 point font.
    int points = MulDiv(h, 72, dc.GetDeviceCaps(LOGPIXELSY));
    m_pFont = new CFont;
    if (m_pFont->CreatePointFont(points * 8, "Arial", &dc)) {
      SendMessage(WM_SETFONT, (WPARAM)m_pFont->GetSafeHandle(), TRUE);
    } else {
      delete m_pFont;
      m_pFont = nullptr;
    }
  }
}

// Turning the state off does not restore any text, so OnChar can call this after the first typed
// character and keep it.
void MCSpinEdit::SetIndeterminate(BOOL indeterminate) {
  m_bIndeterminate = indeterminate;
  if (!m_hWnd) return;
  if (indeterminate) {
    if (m_wndSpin.m_hWnd) m_wndSpin.EnableWindow(FALSE);
    SetWindowText("");
  } else if (m_wndSpin.m_hWnd) {
    m_wndSpin.EnableWindow(TRUE);
  }
}

// With a range of -64 to 63, -5 is read as 65531, which is above 63 and becomes -5 again. Without
// a spin the value is 0.
int MCSpinEdit::GetValue() const {
  if (!m_wndSpin.m_hWnd) return 0;
  int pos = m_wndSpin.GetPos();
  int lower = 0, upper = 0;
  GetRange(lower, upper);
  // Past the top of the range the 16 bits were a negative number. (The
  // control's own range runs downwards, 100 to 0, until one is set.)
  if (pos > std::max(lower, upper)) pos -= 65536;
  return pos;
}

void MCSpinEdit::SetValue(int value) {
  if (m_bIndeterminate) return;
  if (m_wndSpin.m_hWnd) m_wndSpin.SendMessage(UDM_SETPOS, 0, MAKELPARAM((WORD)value, 0));
  OnSpin(value);
}

void MCSpinEdit::GetRange(int& lower, int& upper) const {
  lower = upper = 0;
  if (m_wndSpin.m_hWnd) m_wndSpin.GetRange(lower, upper);
}

void MCSpinEdit::SetRange(int lower, int upper) {
  // UDM_SETRANGE wants the maximum in the low word, hence upper first.
  if (m_wndSpin.m_hWnd) m_wndSpin.SendMessage(UDM_SETRANGE, 0, MAKELPARAM((WORD)upper, (WORD)lower));
}

void MCSpinEdit::OnSpin(int value) {
  if (!m_hWnd) return;
  CString text;
  text.Format("%d", value);
  SetSel(0, -1);
  ReplaceSel(text);
  SetSel(0, -1);
}

// The position is set before the parent is told, so a handler that calls GetValue sees the new
// number. Text without a leading number counts as 0, and "12.7" as 12.
void MCSpinEdit::OnChange() {
  CString text;
  GetWindowText(text);
  int value = atoi(text);
  if (m_wndSpin.m_hWnd) m_wndSpin.SendMessage(UDM_SETPOS, 0, MAKELPARAM((WORD)value, 0));
  NotifyParent(kChanged);
}

void MCSpinEdit::NotifyParent(UINT code) {
  HWND parent = ::GetParent(m_hWnd);
  if (parent) ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), (LPARAM)m_hWnd);
}

BOOL MCSpinEdit::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == MCSpin::kSpinChanged) {
    OnSpin(GetValue());
    OnChange();
    return TRUE;
  }
  return CEdit::OnCommand(wParam, lParam);
}

void MCSpinEdit::OnChar(UINT ch, UINT, UINT) {
  int lower = 0, upper = 0;
  GetRange(lower, upper);
  if (ch == '\t') {
    Default();
    return;
  }
  bool accepted = ch == VK_BACK || ch == '.' || (ch < 0x80 && isdigit((int)ch)) || (ch == '-' && lower < 0);
  if (!accepted) return;
  // The edit must insert the character first, because OnChange reads the window text.
  Default();
  OnChange();
  if (m_bIndeterminate) {
    HideCaret();
    SetIndeterminate(FALSE);
  }
}

void MCSpinEdit::OnLButtonDown(UINT, CPoint) {
  if (::GetFocus() == m_hWnd) {
    ShowCaret();
    Default();
    return;
  }
  // The click that brings the focus skips Default, which would place the caret and undo the
  // selection of the whole text.
  SetFocus();
  SetSel(0, -1);
  if (m_bIndeterminate)
    ShowCaret();
  else
    HideCaret();
}

// ---------------------------------------------------------------------------
// Data exchange.

namespace {

MCSpinEdit* SpinEditOf(CDataExchange* pDX, int nIDC) {
  if (!pDX || !pDX->m_pDlgWnd) return nullptr;
  HWND h = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC);
  // The edit and its spin share the id: the edit is the one with the object.
  for (; h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    if (::GetDlgCtrlID(h) != nIDC) continue;
    if (auto* edit = dynamic_cast<MCSpinEdit*>(CWnd::FromHandlePermanent(h))) {
      // MFC uses these fields to return the focus to this control when validation fails.
      pDX->m_hWndLastControl = h;
      pDX->m_idLastControl = nIDC;
      pDX->m_bEditLastControl = TRUE;
      return edit;
    }
  }
  return nullptr;
}

}  // namespace

void DDX_MCSpinEdit(CDataExchange* pDX, int nIDC, int& value) {
  MCSpinEdit* edit = SpinEditOf(pDX, nIDC);
  if (!edit) return;
  if (pDX->m_bSaveAndValidate)
    value = edit->GetValue();
  else
    edit->SetValue(value);
}

void DDX_MCSpinEdit(CDataExchange* pDX, int nIDC, BYTE& value) {
  // Starting from the present value leaves it unchanged if no edit is found. Saving keeps the low
  // 8 bits, so 300 becomes 44.
  int v = value;
  DDX_MCSpinEdit(pDX, nIDC, v);
  if (pDX && pDX->m_bSaveAndValidate) value = (BYTE)v;
}
