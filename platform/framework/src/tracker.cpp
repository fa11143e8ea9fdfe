/*
 * Draws a selection rectangle with its border, hatching and handles, finds the handle under a
 * point and lets the user drag the rectangle. HitTest picks a handle, and Track runs its own
 * message loop, moving the edges that kEdges lists for that handle and passing each step through
 * AdjustRect for the minimum size. All methods share m_rect, which may be inverted: drawing works
 * on a normalized copy, while NormalizeHit translates between a handle as drawn and the edges of
 * m_rect it stands for. Track shows the drag with focus rectangles that erase themselves when
 * drawn twice.
 */
#include "platform/tracker.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Which edges a handle moves: left, top, right, bottom.
struct Edges {
  bool l, t, r, b;
};
// Indexed by the hit code, so the order must follow the codes: four corners clockwise from top
// left, then top, right, bottom, left, and last the middle, which moves all edges.
const Edges kEdges[9] = {
    {true, true, false, false},  {false, true, true, false},  {false, false, true, true},
    {true, false, false, true},  {false, true, false, false}, {false, false, true, false},
    {false, false, false, true}, {true, false, false, false}, {true, true, true, true},
};

HCURSOR CursorFor(int hit) {
  switch (hit) {
    case CRectTracker::hitTopLeft:
    case CRectTracker::hitBottomRight: return ::LoadCursor(nullptr, IDC_SIZENWSE);
    case CRectTracker::hitTopRight:
    case CRectTracker::hitBottomLeft: return ::LoadCursor(nullptr, IDC_SIZENESW);
    case CRectTracker::hitTop:
    case CRectTracker::hitBottom: return ::LoadCursor(nullptr, IDC_SIZENS);
    case CRectTracker::hitLeft:
    case CRectTracker::hitRight: return ::LoadCursor(nullptr, IDC_SIZEWE);
    default: return ::LoadCursor(nullptr, IDC_SIZEALL);
  }
}

}  // namespace

CRectTracker::CRectTracker() = default;

CRectTracker::CRectTracker(LPCRECT rect, UINT style) : m_rect(*rect), m_nStyle(style) {}

// Inside handles may take at most half of each side: a handle of 5 in a rectangle 6 wide and 40
// high shrinks to 3. An empty rectangle gives 0. Outside handles keep their full size.
int CRectTracker::GetHandleSize(LPCRECT lpRect) const {
  const CRect r = lpRect ? CRect(*lpRect) : m_rect;
  int size = std::max(m_nHandleSize, 1);
  // Inside handles of a small rectangle shrink so that two still fit.
  if (!(m_nStyle & resizeOutside)) size = std::min({size, std::abs(r.Width()) / 2, std::abs(r.Height()) / 2});
  return std::max(size, 0);
}

UINT CRectTracker::GetHandleMask() const {
  // Corners always; the middle of a side only when the side can hold three handles.
  UINT mask = 0x0F;
  // Bit h stands for handle h: 0x0F is the corners, 0x50 top and bottom, 0xA0 right and left. With
  // a handle size of 5 the middle handles of a horizontal side appear from a width of 20, as 20 -
  // 15 is more than 4.
  const int size = m_nHandleSize * 3;
  if (std::abs(m_rect.Width()) - size > 4) mask |= 0x50;
  if (std::abs(m_rect.Height()) - size > 4) mask |= 0xA0;
  return mask;
}

void CRectTracker::GetHandleRect(int nHandle, CRect* pHandleRect) const {
  if (!pHandleRect) return;
  if (nHandle < hitTopLeft || nHandle > hitLeft) {
    pHandleRect->SetRectEmpty();
    return;
  }
  CRect r = m_rect;
  r.NormalizeRect();
  const int size = GetHandleSize();
  const int offset = (m_nStyle & resizeOutside) ? -size : 0;  // where a handle starts from its edge
  // For a rectangle from 10 to 110 and size 5, outside handles start at 5 and 110, inside ones at
  // 10 and 105, and the middle one at 57 in both cases.
  const int xl = r.left + offset, xr = r.right - size - offset, xm = r.left + (r.Width() - size) / 2;
  const int yt = r.top + offset, yb = r.bottom - size - offset, ym = r.top + (r.Height() - size) / 2;
  int x = 0, y = 0;
  switch (nHandle) {  // where handle nHandle is drawn, whatever the orientation
    case hitTopLeft: x = xl, y = yt; break;
    case hitTopRight: x = xr, y = yt; break;
    case hitBottomRight: x = xr, y = yb; break;
    case hitBottomLeft: x = xl, y = yb; break;
    case hitTop: x = xm, y = yt; break;
    case hitRight: x = xr, y = ym; break;
    case hitBottom: x = xm, y = yb; break;
    case hitLeft: x = xl, y = ym; break;
  }
  pHandleRect->SetRect(x, y, x + size, y + size);
}

// The rectangle with all that is drawn around it. Outside handles and a hatched border both reach
// one handle size beyond the edges, so one growth covers either or both.
void CRectTracker::GetTrueRect(LPRECT lpTrueRect) const {
  if (!lpTrueRect) return;
  CRect r = m_rect;
  r.NormalizeRect();
  int grow = 0;
  if (m_nStyle & (resizeOutside | hatchedBorder)) grow = GetHandleSize();
  r.InflateRect(grow, grow);
  *lpTrueRect = r;
}

int CRectTracker::NormalizeHit(int nHandle) const {
  // These two codes have no mirror image and would fall outside the tables of eight.
  if (nHandle == hitMiddle || nHandle == hitNothing) return nHandle;
  // Left and right handles trade places when the rectangle is inverted across x, top and bottom across y.
  static const int kSwapX[8] = {hitTopRight, hitTopLeft, hitBottomLeft, hitBottomRight,
                                hitTop,      hitLeft,    hitBottom,     hitRight};
  static const int kSwapY[8] = {hitBottomLeft, hitBottomRight, hitTopRight, hitTopLeft,
                                hitBottom,     hitRight,       hitTop,      hitLeft};
  // Both swaps apply when both axes are inverted, so top left becomes bottom right. Each swap
  // undoes itself, so a second call gives back the drawn handle.
  if (m_rect.Width() < 0) nHandle = kSwapX[nHandle];
  if (m_rect.Height() < 0) nHandle = kSwapY[nHandle];
  return nHandle;
}

int CRectTracker::HitTest(CPoint point) const {
  CRect outer;
  GetTrueRect(&outer);
  if (!outer.PtInRect(point)) return hitNothing;
  if (m_nStyle & (resizeInside | resizeOutside)) {
    const UINT mask = GetHandleMask();
    // Corners come first in the code order and therefore win where small handles overlap.
    for (int h = hitTopLeft; h <= hitLeft; ++h) {
      if (!(mask & (1u << h))) continue;
      CRect hr;
      GetHandleRect(h, &hr);
      // A handle drawn here moves the edges of m_rect it stands for when m_rect is inverted.
      if (hr.PtInRect(point)) return NormalizeHit(h);
    }
  }
  return hitMiddle;
}

BOOL CRectTracker::SetCursor(CWnd* pWnd, UINT nHitTest) const {
  if (nHitTest != HTCLIENT || !pWnd) return FALSE;
  CPoint pt;
  ::GetCursorPos(&pt);
  pWnd->ScreenToClient(&pt);
  const int hit = HitTest(pt);
  if (hit == hitNothing) return FALSE;
  ::SetCursor(CursorFor(NormalizeHit(hit)));
  return TRUE;
}

void CRectTracker::Draw(CDC* pDC) const {
  if (!pDC) return;
  // Mapping mode and origins are reset below because m_rect is in device pixels; RestoreDC at the
  // end gives the caller its own settings back.
  const int saved = pDC->SaveDC();
  pDC->SetMapMode(MM_TEXT);
  pDC->SetViewportOrg(0, 0);
  pDC->SetWindowOrg(0, 0);
  CRect r = m_rect;
  r.NormalizeRect();
  if (m_nStyle & (solidLine | dottedLine)) {
    CPen pen;
    pen.CreatePen((m_nStyle & dottedLine) ? PS_DOT : PS_SOLID, 0, RGB(0, 0, 0));
    CPen* oldPen = pDC->SelectObject(&pen);
    CBrush* oldBrush = (CBrush*)pDC->SelectStockObject(NULL_BRUSH);
    pDC->SetBkColor(RGB(255, 255, 255));
    pDC->SetBkMode(OPAQUE);
    pDC->Rectangle(r.left, r.top, r.right, r.bottom);
    // The old objects go back in before pen leaves its scope, as a GDI object should not be
    // deleted while selected.
    pDC->SelectObject(oldBrush);
    pDC->SelectObject(oldPen);
  }
  if (m_nStyle & (hatchInside | hatchedBorder)) {
    CBrush hatch;
    hatch.CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 0));
    pDC->SetBkMode(TRANSPARENT);
    if (m_nStyle & hatchInside) {
      CRect in = r;
      in.DeflateRect(1, 1);
      if (!in.IsRectEmpty()) pDC->FillRect(&in, &hatch);
    }
    if (m_nStyle & hatchedBorder) {
      const int s = GetHandleSize();
      // The top and bottom bands include the corners and the side bands run just between them, so
      // no area is hatched twice.
      const CRect bands[4] = {{r.left - s, r.top - s, r.right + s, r.top},
                              {r.left - s, r.bottom, r.right + s, r.bottom + s},
                              {r.left - s, r.top, r.left, r.bottom},
                              {r.right, r.top, r.right + s, r.bottom}};
      for (const CRect& b : bands)
        if (!b.IsRectEmpty()) pDC->FillRect(&b, &hatch);
    }
  }
  if (m_nStyle & (resizeInside | resizeOutside)) {
    const UINT mask = GetHandleMask();
    for (int h = hitTopLeft; h <= hitLeft; ++h) {
      if (!(mask & (1u << h))) continue;
      CRect hr;
      GetHandleRect(h, &hr);
      pDC->FillSolidRect(&hr, RGB(0, 0, 0));
    }
  }
  pDC->RestoreDC(saved);
}

// Widens a rectangle that has become too small, without moving the edge opposite the handle. With
// a minimum of 20, a right edge at 105 against a left edge at 100 goes to 120; if inverting is
// allowed, a right edge at 95 goes to 80. A side the handle does not move is left as it is.
void CRectTracker::AdjustRect(int nHandle, LPRECT lpRect) {
  if (nHandle == hitMiddle || !lpRect) return;
  const Edges& e = kEdges[nHandle];
  // Keep the minimum size by holding back the edge the handle moves; when the
  // rectangle may invert, a size crossing zero jumps past the minimum instead.
  auto keep = [&](LONG& lo, LONG& hi, bool movesLo, bool movesHi, int min) {
    const int w = hi - lo;
    if (std::abs(w) >= min) return;
    const int sign = (m_bAllowInvert && w < 0) ? -1 : 1;
    if (movesLo)
      lo = hi - sign * min;
    else if (movesHi)
      hi = lo + sign * min;
  };
  keep(lpRect->left, lpRect->right, e.l, e.r, m_sizeMin.cx);
  keep(lpRect->top, lpRect->bottom, e.t, e.b, m_sizeMin.cy);
}

// Hook for derived classes, called during Track after m_rect has changed; the argument is the
// previous rectangle.
void CRectTracker::OnChangedRect(const CRect&) {}

// DrawFocusRect works by XOR, so the same call again removes the frame. The clip rectangle goes
// through screen coordinates because the two windows have different origins.
void CRectTracker::DrawTrackerRect(LPCRECT lpRect, CWnd* pWndClipTo, CDC* pDC, CWnd* pWnd) {
  CRect r = *lpRect;
  r.NormalizeRect();
  if (pWndClipTo && pWndClipTo != pWnd) {
    CRect clip;
    pWndClipTo->GetClientRect(&clip);
    pWndClipTo->ClientToScreen(&clip);
    pWnd->ScreenToClient(&clip);
    pDC->IntersectClipRect(&clip);
  }
  pDC->DrawFocusRect(&r);
}

// Runs the drag to its end before it returns. The result is TRUE only if the button was released
// with the rectangle in a new place; on any cancel m_rect is back at its starting value.
BOOL CRectTracker::Track(CWnd* pWnd, CPoint point, BOOL bAllowInvert, CWnd* pWndClipTo) {
  if (!pWnd || !::IsWindow(pWnd->m_hWnd)) return FALSE;
  const int hit = HitTest(point);
  if (hit == hitNothing) return FALSE;
  const int handle = hit;
  m_bAllowInvert = bAllowInvert != FALSE;
  const CRect start = m_rect;
  const Edges& e = kEdges[handle];

  // Pending painting is done first, since a repaint under the XOR frame would leave remains when
  // the frame is erased.
  pWnd->UpdateWindow();
  pWnd->SetCapture();
  CRect shown;  // the feedback on screen, empty when none
  bool accepted = false, moved = false;
  auto feedback = [&](const CRect* next) {
    CClientDC dc(pWnd);
    if (!shown.IsRectNull()) DrawTrackerRect(&shown, pWndClipTo, &dc, pWnd);
    shown = next ? *next : CRect();
    if (next) DrawTrackerRect(next, pWndClipTo, &dc, pWnd);
  };

  MSG msg;
  for (;;) {
    if (::GetCapture() != pWnd->m_hWnd) break;  // someone took the mouse: cancel
    const BOOL got = ::GetMessage(&msg, nullptr, 0, 0);
    if (got == 0) {
      ::PostQuitMessage((int)msg.wParam);  // the outer loop still has to see the quit
      break;
    }
    if (got < 0) break;
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
      CPoint pt(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
      if (msg.hwnd != pWnd->m_hWnd) {
        ::ClientToScreen(msg.hwnd, &pt);
        pWnd->ScreenToClient(&pt);
      }
      const int dx = pt.x - point.x, dy = pt.y - point.y;
      // Each step starts again from the original rectangle and the total distance, so corrections
      // by AdjustRect do not add up over the drag.
      CRect next = start;
      if (e.l) next.left += dx;
      if (e.r) next.right += dx;
      if (e.t) next.top += dy;
      if (e.b) next.bottom += dy;
      AdjustRect(handle, &next);
      // AdjustRect looks at the absolute size, so a width of -30 passes a minimum of 20 there and
      // is brought back to 20 here.
      if (!m_bAllowInvert) {
        // An edge dragged across the opposite one stops at the minimum size.
        if (next.right - next.left < 0) {
          if (e.l)
            next.left = next.right - m_sizeMin.cx;
          else
            next.right = next.left + m_sizeMin.cx;
        }
        if (next.bottom - next.top < 0) {
          if (e.t)
            next.top = next.bottom - m_sizeMin.cy;
          else
            next.bottom = next.top + m_sizeMin.cy;
        }
      }
      if (next != m_rect) {
        const CRect old = m_rect;
        m_rect = next;
        moved = next != start;
        feedback(&m_rect);
        OnChangedRect(old);
      }
      // The release is handled after its position has been applied, so the final point counts even
      // without a move before it.
      if (msg.message == WM_LBUTTONUP) {
        accepted = true;
        break;
      }
      continue;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) break;
    if (msg.message == WM_RBUTTONDOWN) break;
    if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR ||
        msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONDBLCLK)
      continue;  // input is the drag's while it runs
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
  feedback(nullptr);
  if (::GetCapture() == pWnd->m_hWnd) ::ReleaseCapture();
  // Dragging back to the start also counts as no change. OnChangedRect is told of the restored
  // rectangle if it differed.
  if (!accepted || !moved) {
    const CRect old = m_rect;
    m_rect = start;
    if (old != start) OnChangedRect(old);
    return FALSE;
  }
  if (!m_bAllowInvert) m_rect.NormalizeRect();
  return TRUE;
}
