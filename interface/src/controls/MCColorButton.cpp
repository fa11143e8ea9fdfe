/*
 * Paints a push button with a colour swatch and lets the user change that colour. OnPaint reads
 * m_color and the arrow and text flags, so a new colour shows only after SetColor has invalidated
 * the window. A click runs the colour dialog, passes the pick to SetColor and then sends
 * WM_MCCOLORCHANGED to the parent.
 */
#include "interface/controls/MCColorButton.h"

#include "platform/cdc.h"

BEGIN_MESSAGE_MAP(MCColorButton, CButton)
ON_WM_PAINT()
ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

BOOL MCColorButton::Attach(UINT id, CWnd* parent) { return SubclassDlgItem(id, parent); }

void MCColorButton::SetColor(COLORREF color) {
  m_color = color;
  if (m_hWnd) Invalidate();
}

void MCColorButton::OnPaint() {
  CPaintDC dc(this);
  CRect area;
  GetClientRect(&area);
  dc.DrawEdge(&area, (GetState() & BST_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
  CRect swatch = area;
  swatch.DeflateRect(4, 4);
  if (m_bShowArrow) swatch.right -= 10;
  // With text the swatch shrinks to a square: a client area 22 high leaves 14 after deflating, so
  // the swatch is 14 wide.
  if (m_bShowText) swatch.right = swatch.left + swatch.Height();
  const BOOL enabled = IsWindowEnabled();
  dc.FillSolidRect(&swatch, enabled ? m_color : ::GetSysColor(COLOR_BTNFACE));
  dc.FrameRect(&swatch, CBrush::FromHandle((HBRUSH)::GetStockObject(enabled ? BLACK_BRUSH : GRAY_BRUSH)));
  if (m_bShowText) {
    CString text;
    GetWindowText(text);
    CRect label(swatch.right + 4, area.top, area.right - (m_bShowArrow ? 12 : 2), area.bottom);
    dc.SetBkMode(TRANSPARENT);
    dc.SelectObject(GetFont());
    dc.DrawText(text, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  if (m_bShowArrow) {
    const int x = area.right - 12, y = area.CenterPoint().y - 1;
    for (int i = 0; i < 3; ++i) dc.FillSolidRect(x + i, y + i, 7 - 2 * i, 1, ::GetSysColor(COLOR_BTNTEXT));
  }
}

void MCColorButton::OnClicked() {
  CColorDialog dialog(m_color, CC_FULLOPEN, GetParent());
  // Picking the current colour again counts as no change, and the parent hears nothing.
  if (dialog.DoModal() != IDOK || dialog.GetColor() == m_color) return;
  SetColor(dialog.GetColor());
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_MCCOLORCHANGED, (WPARAM)GetDlgCtrlID(), (LPARAM)m_color);
}
