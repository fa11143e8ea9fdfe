// The frame tracker: its rectangle and bounds from a frame in the view, the
// modal resize by the handles, and its drawing.
#include "grafton/CFrameTracker.h"

#include <algorithm>

#include "grafton/CGrafton.h"
#include "grafton/CScoreCntrItem.h"
#include "grafton/DCsvBase.h"
#include "grafton/MCLayout.h"
#include "kernwood/kinds/ECText.h"

namespace {

// An 8 x 8 diagonal hatch, one line in four; rows are words.
const WORD kHatch[8] = {0x1111, 0x2222, 0x4444, 0x8888, 0x1111, 0x2222, 0x4444, 0x8888};

}  // namespace

CFrameTracker::CFrameTracker() {
  m_nHandleSize = kHandleSize;
  m_rectBounds.SetRectEmpty();
  m_rectVirtual.SetRectEmpty();
}

void CFrameTracker::SetFrame(ECFrame* frame, CGrafton* view) {
  m_pFrame = frame;
  m_pView = view;
  // Emptied before the null check, so a tracker without a frame or view keeps no rectangle from
  // the frame before. A view without a window yet gets m_rectVirtual but leaves the two pixel
  // rectangles empty.
  m_rectVirtual.SetRectEmpty();
  m_rectBounds.SetRectEmpty();
  m_rect.SetRectEmpty();
  if (!frame || !view) return;
  const BYTE layoutIndex = (BYTE)view->GetSelectedLayoutIndex();
  if (auto* data = dynamic_cast<DCsvBase*>(frame->GetData(2, 0)))
    data->GetVirtualFrame(layoutIndex, &m_rectVirtual, 0, 0, 0);
  if (!view->GetSafeHwnd()) return;
  CClientDC dc(view);
  view->OnPrepareDC(&dc);
  m_rect = m_rectVirtual;
  view->VPtoDP(&dc, &m_rect);
  m_rect.NormalizeRect();
  MCLayout* layout = view->GetSelectedLayout();
  int index = -1;
  CPoint corner(m_rectVirtual.left, m_rectVirtual.bottom);
  // Without a page the bounds stay empty, which AdjustRect takes as no limit at all.
  if (!layout || !layout->GetPage(corner, &index) || index < 0) return;
  CRect page = layout->GetPageRect(index, -1, -1);
  view->VPtoDP(&dc, &page);
  page.NormalizeRect();
  m_rectBounds.IntersectRect(&page, &view->GetViewRect());
}

int CFrameTracker::TrackHandles(CPoint point) {
  // CRectTracker tests the handles only when a resize style is set, so this comes before HitTest.
  // The result is 0 when no handle was hit, leaving the press to the caller, and 1 once a handle
  // took it, even if the drag was cancelled or moved nothing.
  m_nStyle |= resizeInside;
  const int hit = HitTest(point);
  if (hit == hitNothing || hit == hitMiddle || !m_pView || !m_pView->GetSafeHwnd()) return 0;
  // The frame's picture item moves the frame to the new rectangle, in an
  // undo step of its own; a frame without one keeps its place.
  const CRect before = m_rect;
  if (!Track(m_pView, point, FALSE, nullptr)) return 1;
  CRect after = m_rect;
  after.NormalizeRect();
  auto* item = m_pFrame ? dynamic_cast<CScoreCntrItem*>(m_pFrame->GetClientItem()) : nullptr;
  if (!item || after == before || after.IsRectEmpty()) return 1;
  CClientDC dc(m_pView);
  m_pView->OnPrepareDC(&dc);
  item->MoveToRect(&dc, after, CScoreCntrItem::ResizeLabel());
  return 1;
}

void CFrameTracker::AdjustRect(int nHandle, LPRECT lpRect) {
  CRectTracker::AdjustRect(nHandle, lpRect);
  if (!lpRect || m_rectBounds.IsRectEmpty()) return;
  // Each edge is clamped alone, so a rectangle pushed past the page shrinks instead of sliding
  // back: with bounds ending at 600, 500 to 650 becomes 500 to 600.
  lpRect->left = std::max(lpRect->left, m_rectBounds.left);
  lpRect->top = std::max(lpRect->top, m_rectBounds.top);
  lpRect->right = std::min(lpRect->right, m_rectBounds.right);
  lpRect->bottom = std::min(lpRect->bottom, m_rectBounds.bottom);
}

void CFrameTracker::Draw(CDC* pDC) const {
  if (!pDC) return;
  const int saved = pDC->SaveDC();
  // m_rect is already in device pixels, so the view's scaling and origins are switched off until
  // RestoreDC.
  pDC->SetMapMode(MM_TEXT);
  pDC->SetViewportOrg(0, 0);
  pDC->SetWindowOrg(0, 0);
  CRect r = m_rect;
  r.NormalizeRect();
  CPen* oldPen = (CPen*)pDC->SelectStockObject(BLACK_PEN);
  CBrush* oldBrush = (CBrush*)pDC->SelectStockObject(NULL_BRUSH);
  if (m_nStyle & (solidLine | dottedLine)) {
    pDC->SetROP2(R2_NOT);
    pDC->Rectangle(r.left, r.top, r.right, r.bottom);
  }
  if (m_nStyle & hatchInside) {
    CBitmap pattern;
    CBrush hatch;
    if (pattern.CreateBitmap(8, 8, 1, 1, kHatch) && hatch.CreatePatternBrush(&pattern)) {
      pDC->SelectStockObject(NULL_PEN);
      pDC->SelectObject(&hatch);
      pDC->SetBkMode(TRANSPARENT);
      pDC->SetROP2(R2_MASKNOTPEN);
      // Without a pen Rectangle covers one pixel less to the right and below. For edges 10 and 50
      // the border lies on 10 and 49 and this fills 11 to 48, leaving the border alone.
      pDC->Rectangle(r.left + 1, r.top + 1, r.right, r.bottom);
      // Takes the hatch out of the context before its destructor runs at the end of this block; a
      // selected brush must not be deleted.
      pDC->SelectStockObject(NULL_BRUSH);
    }
  }
  if (m_nStyle & (resizeInside | resizeOutside)) {
    pDC->SelectStockObject(BLACK_PEN);
    pDC->SelectStockObject(BLACK_BRUSH);
    pDC->SetROP2(R2_NOT);
    // The handles of a rectangle 2 pixels smaller: inside the border.
    CRectTracker inner(*this);
    inner.m_rect = r;
    inner.m_rect.DeflateRect(2, 2);
    const UINT mask = inner.GetHandleMask();
    for (int h = hitTopLeft; h <= hitLeft; ++h) {
      // GetHandleMask has one bit for each handle number and drops side handles when the rectangle
      // is too small for them.
      if (!(mask & (1u << h))) continue;
      CRect handle;
      inner.GetHandleRect(h, &handle);
      pDC->Rectangle(&handle);
    }
  }
  pDC->SelectObject(oldBrush);
  pDC->SelectObject(oldPen);
  pDC->RestoreDC(saved);
}
