/*
 * Scroll panes that keep their own bars hidden and hand scroll requests to the frame stored by
 * InitView. Until a frame is set, ScrollBy falls back to the pane's own scrolling.
 */
#include "keystrip/CKeystripWnd.h"

IMPLEMENT_DYNCREATE(CKeystripPane, MCScrollView)
IMPLEMENT_DYNCREATE(CRulerCtrlView, CKeystripPane)

BOOL CKeystripPane::Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                           CCreateContext* context) {
  if (!MCScrollView::Create(cls, name, style, rect, parent, id, context)) return FALSE;
  // The panes scroll through their frame: the splitter has the one bar.
  HorzBar().ShowWindow(SW_HIDE);
  VertBar().ShowWindow(SW_HIDE);
  SizeBox().ShowWindow(SW_HIDE);
  TileViews(TRUE);
  return TRUE;
}

void CKeystripPane::InitView(MCOpusDoc*, CKeystripWnd* frame) { m_pFrame = frame; }

void CKeystripPane::Update() {
  SetNeedsDraw(1);
  Invalidate(FALSE);
}

CPoint CKeystripPane::ScrollBy(CPoint delta, BOOL doScroll) {
  if (m_pFrame) return m_pFrame->ScrollBy(this, delta, doScroll);
  return MCScrollView::ScrollBy(delta, doScroll);
}

int CKeystripPane::GetHScrollInfo(SCROLLINFO& info) {
  info.cbSize = sizeof info;
  if (!HorzBar().m_hWnd || !HorzBar().GetScrollInfo(&info, SIF_ALL)) return 0;
  // The mask is replaced only after the query has succeeded. SIF_DISABLENOSCROLL makes a bar set
  // from this info grey out instead of vanishing when there is nothing to scroll.
  info.fMask = 15 | SIF_DISABLENOSCROLL;
  return 1;
}

void CKeystripPane::OnDraw(CDC* dc) {
  CRect r = m_rectDraw;
  dc->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
}
