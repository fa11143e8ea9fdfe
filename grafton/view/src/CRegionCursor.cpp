/*
 * Lets the user mark a span of time across a range of staves, shown by inverting rectangles in the
 * view. A mouse move runs HitTest, UpdateTime and UpdatePoint in that order, turning the point
 * into staves, times and finally rectangles, which Draw puts on screen. A press fixes the anchor
 * time, a drag moves the other end and scrolls the view, and a release that leaves an empty region
 * on one staff starts a blinking caret. While the caret's timer runs, Draw leaves the region
 * alone, so a press stops the caret first.
 */
#include "grafton/CRegionCursor.h"

#include <utility>

#include "grafton/CGrafton.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "interface/controls/MCTimeEdit.h"
#include "kernwood/kinds/ECMeasure.h"
#include "platform/ui.h"

CRegionCursor::CRegionCursor(CGrafton* view)
    : CMusicCursor(view),
      m_regionFlags(0),
      m_nFirstStaff(0),
      m_nLastStaff(0),
      m_anchorTime(MCTime::TimeZero()),
      m_regionStart(MCTime::TimeZero()),
      m_regionEnd(MCTime::TimeZero()),
      m_nCaretTimer(0) {
  m_flags |= kSnap | kVisible;
  m_hCursor = IBeamCursor();
}

// A running caret is stopped through m_pView, so the view must still exist at this point.
CRegionCursor::~CRegionCursor() { StopCaret(); }

HCURSOR CRegionCursor::GetCursor() {
  // The tool never has a target: the I-beam wherever a region can start.
  return m_pMeasureColumnData ? m_hCursor : NoEntryCursor();
}

void CRegionCursor::Show() {
  if (m_flags & kVisible) return;
  // Set before drawing, because Draw returns at once while the flag is clear.
  m_flags |= kVisible;
  if (!m_pView->GetSafeHwnd()) return;
  CClientDC dc(m_pView);
  Prepare(&dc);
  Draw(&dc);
}

void CRegionCursor::Hide() {
  if (!(m_flags & kVisible)) return;
  // Cleared before the immediate repaint, so that a Draw call during it adds no highlight.
  m_flags &= (unsigned char)~kVisible;
  if (m_pView->GetSafeHwnd()) m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CRegionCursor::Reset() {
  CMusicCursor::Reset();
  m_caretLine.Reset();
}

// Updates the state and the status text but does not draw; the press and drag handlers call Draw
// themselves afterwards. The caller's point is copied because the conversion to view coordinates
// changes it in place.
int CRegionCursor::OnMouseMove(CPoint* point) {
  if (!point || !m_pView->GetSafeHwnd()) return 1;
  CClientDC dc(m_pView);
  Prepare(&dc);
  CPoint p = *point;
  m_pView->DPtoVP(&dc, &p, 1);
  HitTest(&dc, &p);
  UpdateTime(&dc, &p);
  UpdatePoint(&dc, &p);
  UpdateStatus();
  return 1;
}

void CRegionCursor::HitTest(CDC*, CPoint* point) {
  m_pMeasure = FindMeasure(point);
  m_pMeasureColumn = FindMeasureColumn(point);
  m_pMeasureColumnData =
      m_pMeasureColumn ? dynamic_cast<DCsvConductorMeasure*>(m_pMeasureColumn->GetData(2, 0)) : nullptr;
  // Off any measure the staff range stays as it was. Otherwise the range is kept in ascending
  // order for CalcCursorRects.
  if (ECBase* staff = m_pMeasure ? m_pMeasure->GetAncestor(55, -1) : nullptr) {
    if (m_regionFlags & kSelecting)
      m_nLastStaff = staff->GetTrack();
    else
      m_nFirstStaff = staff->GetTrack();
    if (m_nFirstStaff > m_nLastStaff) std::swap(m_nFirstStaff, m_nLastStaff);
  }
}

void CRegionCursor::UpdateTime(CDC* dc, CPoint* point) {
  CMusicCursor::UpdateTime(dc, point);
  // A null time, where the base class found none, leaves the last region standing.
  if (!(m_regionFlags & kSelecting) || m_time == MCTime::TimeNull()) return;
  m_regionStart = m_anchorTime;
  m_regionEnd = m_time;
  // The anchor itself is not swapped, so a drag may cross it: with the anchor at 4, dragging to 2
  // gives the region 2 to 4.
  if (m_regionStart > m_regionEnd) std::swap(m_regionStart, m_regionEnd);
}

void CRegionCursor::UpdatePoint(CDC*, CPoint*) {
  if (!(m_regionFlags & kSelecting) || !m_pConductorStaffData) return;
  // The rectangles are kept in view coordinates, and kChanged tells Draw to compare them with
  // those last drawn.
  m_rects.RemoveAll();
  m_pConductorStaffData->CalcCursorRects(m_regionStart, m_regionEnd, m_nFirstStaff, m_nLastStaff, m_rects);
  m_flags |= kChanged;
}

// Converts to device pixels and keeps only what lies within the view area. Results are appended,
// so the caller passes an empty array.
int CRegionCursor::ClipRects(CDC* dc, CArray<CRect, CRect&>& from, CArray<CRect, CRect&>& to) {
  CRect area = m_pView->GetViewRect();
  area.NormalizeRect();
  for (INT_PTR i = 0; i < from.GetSize(); ++i) {
    CRect r = from[i];
    m_pView->VPtoDP(dc, &r);
    r.NormalizeRect();
    CRect cut;
    if (cut.IntersectRect(&r, &area)) to.Add(cut);
  }
  return (int)to.GetSize();
}

int CRegionCursor::CopyRects(CArray<CRect, CRect&>& from, CArray<CRect, CRect&>& to) {
  to.RemoveAll();
  for (INT_PTR i = 0; i < from.GetSize(); ++i) to.Add(from[i]);
  return (int)to.GetSize();
}

// Gives the part of r outside the first rectangle it meets. With equal top and bottom, 0 to 100
// against 0 to 60 leaves 60 to 100, and 0 to 60 against 0 to 100 leaves nothing. If none meets it,
// r is returned whole.
CRect CRegionCursor::RectDifference(CRect& r, CArray<CRect, CRect&>& others) {
  for (INT_PTR i = 0; i < others.GetSize(); ++i) {
    CRect meet;
    if (!meet.IntersectRect(&r, &others[i])) continue;
    CRect both, rest;
    both.UnionRect(&r, &others[i]);
    rest.SubtractRect(&both, &others[i]);
    return rest;
  }
  return r;
}

void CRegionCursor::Draw(CDC* dc) {
  if (!(m_flags & kVisible)) return;
  if (m_nCaretTimer) {
    // A repaint took the caret away; the next tick draws it again.
    m_regionFlags &= (unsigned char)~kCaretDrawn;
    return;
  }
  CArray<CRect, CRect&> before, now;
  // Both sets are converted with the current scroll position, so they can be compared even if the
  // view has scrolled since the last drawing.
  ClipRects(dc, m_drawnRects, before);
  ClipRects(dc, m_rects, now);
  CRect area = m_pView->GetViewRect();
  CRgn clip;
  clip.CreateRectRgnIndirect(&area);
  const int saved = dc->SaveDC();
  // The clipped rectangles are already device pixels, so mapping and origins are neutralised until
  // RestoreDC.
  dc->SetMapMode(MM_TEXT);
  dc->SetViewportOrg(0, 0);
  dc->SetWindowOrg(0, 0);
  dc->SelectClipRgn(&clip);
  if (m_flags & kChanged) {
    // Only what entered or left the region changes colour.
    for (INT_PTR i = 0; i < before.GetSize(); ++i) {
      CRect r = RectDifference(before[i], now);
      if (!r.IsRectEmpty()) dc->InvertRect(&r);
    }
    // Inverting twice restores a pixel, so the first loop removes what left the region and this
    // one adds what entered it.
    for (INT_PTR i = 0; i < now.GetSize(); ++i) {
      CRect r = RectDifference(now[i], before);
      if (!r.IsRectEmpty()) dc->InvertRect(&r);
    }
    // Must record what is now on screen, or the next comparison would invert the wrong parts.
    CopyRects(m_rects, m_drawnRects);
    m_flags &= (unsigned char)~kChanged;
  } else {
    // With no change pending, the highlight is taken to be missing from the window and is inverted
    // in full.
    for (INT_PTR i = 0; i < now.GetSize(); ++i) dc->InvertRect(&now[i]);
  }
  dc->RestoreDC(saved);
}

int CRegionCursor::OnMouseDown(UINT flags, CPoint* point) {
  StopCaret();
  m_regionFlags |= kSelecting;
  m_pView->SetDragging(TRUE);
  if (!(flags & MK_SHIFT)) {
    m_rects.RemoveAll();
    // m_time still holds the value from the last mouse move, since OnMouseMove runs further down.
    m_anchorTime = m_time;
    // A new region starts on the staff pressed, not on a range left from
    // hovering (the first press after construction would cover staff 0).
    if (ECBase* staff = m_pMeasure ? m_pMeasure->GetAncestor(55, -1) : nullptr)
      m_nFirstStaff = m_nLastStaff = staff->GetTrack();
  } else {
    // Shift moves the end nearer the press and anchors the other one. For a region from 2 to 6 the
    // middle is 4: a press at 3 anchors 6, and one at 5 anchors 2.
    MCTime middle = m_regionStart;
    middle += m_regionEnd;
    middle *= 0.5f;
    m_anchorTime = m_time < middle ? m_regionEnd : m_regionStart;
  }
  OnMouseMove(point);
  if (m_pView->GetSafeHwnd()) {
    CClientDC dc(m_pView);
    Prepare(&dc);
    Draw(&dc);
  }
  return 1;
}

int CRegionCursor::OnMouseDrag(UINT, CPoint* point) {
  if (!point || !m_pView->GetSafeHwnd()) return 1;
  {
    CClientDC dc(m_pView);
    Prepare(&dc);
    CPoint p = *point;
    m_pView->DPtoVP(&dc, &p, 1);
    // The timer repeats the sweep at this client point: after a scroll it
    // lies further on, so holding the mouse there keeps scrolling.
    m_pView->SetDragPoint(*point);
    m_pView->ScrollPointToVisible(p, 100);
  }
  // Runs after the scroll with a fresh device context, so the same client point is matched to the
  // music now beneath it.
  OnMouseMove(point);
  CClientDC dc(m_pView);
  Prepare(&dc);
  Draw(&dc);
  return 1;
}

int CRegionCursor::OnMouseUp(UINT, CPoint* point) {
  m_regionFlags &= (unsigned char)~kSelecting;
  m_pView->SetDragging(FALSE);
  if (m_regionStart == m_regionEnd && m_nFirstStaff == m_nLastStaff) StartCaret(point);
  return 1;
}

int CRegionCursor::OnTimer(UINT id) {
  // The scroll timer is stopped first, then the drag is replayed at the stored point. Returning 0
  // below means the timer is not one of this cursor's.
  if (id == MCScrollView::kScrollTimerId) {
    m_pView->KillDragScrollTimer();
    CPoint at = m_pView->GetDragPoint();
    OnMouseDrag(0, &at);
    return 1;
  }
  if (id == kCaretTimerId) {
    ToggleCaret();
    return 1;
  }
  return 0;
}

CRect CRegionCursor::CaretRect(CDC* dc) {
  CRect r(m_caretLine.Top(), m_caretLine.Bottom());
  r.NormalizeRect();
  // A vertical line has no width, and inverting an empty rectangle would show nothing, so it is
  // widened by one pixel.
  r.right += OnePixel(dc).cx;
  return r;
}

void CRegionCursor::StartCaret(CPoint* point) {
  if (m_nCaretTimer || !m_pMeasureColumnData || !point || !m_pView->GetSafeHwnd()) return;
  CClientDC dc(m_pView);
  Prepare(&dc);
  CPoint p = *point;
  m_pView->DPtoVP(&dc, &p, 1);
  m_pMeasureColumnData->CalcCursorPosition(p, &m_caretLine, (m_flags & kSnap) ? 1 : 0, nullptr, nullptr);
  m_nCaretTimer = m_pView->SetTimer(kCaretTimerId, ::GetCaretBlinkTime(), nullptr);
  // Draws the caret at once instead of waiting for the first tick.
  ToggleCaret();
}

// Each call inverts the same rectangle, so calls alternately show and remove the caret, and
// kCaretDrawn flips with them.
void CRegionCursor::ToggleCaret() {
  if (!m_pView->GetSafeHwnd()) return;
  CClientDC dc(m_pView);
  Prepare(&dc);
  CRect r = CaretRect(&dc);
  m_pView->VPtoLP(&r);
  dc.InvertRect(&r);
  m_regionFlags ^= kCaretDrawn;
}

void CRegionCursor::StopCaret() {
  if (!m_nCaretTimer) return;
  if (m_pView->GetSafeHwnd()) {
    m_pView->KillTimer(m_nCaretTimer);
    CClientDC dc(m_pView);
    Prepare(&dc);
    CRect r = CaretRect(&dc);
    // Repaints the caret's area instead of toggling, so it does not matter which blink phase was
    // showing.
    m_pView->Refresh(&dc, r);
  }
  m_nCaretTimer = 0;
  m_regionFlags &= (unsigned char)~kCaretDrawn;
}

void CRegionCursor::UpdateStatus() {
  CString text;
  MCTime t = m_time;
  MCTimeEdit::FormatTimeString(text, t, 1, 0, 0);
  ShowStatus(text);
}
