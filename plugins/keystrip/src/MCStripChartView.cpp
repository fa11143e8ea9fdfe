/*
 * Shows events as bars on a grid of rows and lets the mouse select, drag and resize them. Scale,
 * range and left margin feed UpdateScaleParams, which sets the view size and the linear mapping
 * behind VPtoTIME and TIMEtoVP. A new row height, scale or range also marks the bar rectangles
 * stale until UpdateEventRects rebuilds them. A mouse gesture runs through begin, continue and
 * end: m_flags tells a resize from a rubber band, and m_rectResize carries the last preview to the
 * end, where the durations are edited in one undo step.
 */
#include "keystrip/MCStripChartView.h"

#include <algorithm>
#include <cmath>

#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "kernwood/transfer/CCCopy.h"
#include "keystrip/DCprData.h"
#include "keystrip/KeystripIds.h"

IMPLEMENT_DYNCREATE(MCStripChartView, MCScrollView)

COLORREF MCStripChartView::s_crBarNormal = 0;
COLORREF MCStripChartView::s_crBarResize = 0;

// The tick mapping starts at 0 and stays so until UpdateScaleParams runs; until then TIMEtoVP
// answers 0 for any time.
MCStripChartView::MCStripChartView()
    : m_flags(kNeedsRects),
      m_nLeftMargin(10),
      m_nRowCount(0),
      m_nRowHeight(0),
      m_fScale(10.0f),
      m_fRange(10.0f),
      m_fTicksPerPixel(0.0f),
      m_fTickOrigin(0.0f),
      m_bars(10),
      m_pDocument(nullptr),
      m_pPerformance(nullptr) {
  // Zero marks a shared colour as not loaded yet, so a system colour that is really black is
  // simply read again by the next view.
  if (!s_crBarNormal) s_crBarNormal = ::GetSysColor(COLOR_BTNSHADOW);
  if (!s_crBarResize) s_crBarResize = ::GetSysColor(COLOR_HIGHLIGHT);
  m_hResizeCursor = ::LoadCursor(nullptr, IDC_SIZEWE);
}

MCStripChartView::~MCStripChartView() = default;

void MCStripChartView::SetRowHeight(int h) {
  if (h == m_nRowHeight) return;
  m_nRowHeight = h;
  CSize line = GetLineScroll(), page = GetPageScroll();
  SetLineScroll(CSize(line.cx, h));
  // A page is twelve rows: a row height of 8 scrolls 96 pixels. The horizontal steps stay as they
  // were.
  SetPageScroll(CSize(page.cx, 12 * h));
  m_flags |= kNeedsRects;
}

int MCStripChartView::SetLeftMargin(int m) {
  if (m == m_nLeftMargin) return 0;
  m_nLeftMargin = m;
  UpdateScaleParams();
  return 1;
}

int MCStripChartView::VPtoROW(int y) {
  if (m_nRowHeight <= 0) return 0;
  // Points above or below the rows give the first or last row. With height 8 and 128 rows, y = 20
  // gives row 2 and y = 5000 gives 127; with no rows the answer is 0.
  return std::clamp(y / m_nRowHeight, 0, std::max(0, m_nRowCount - 1));
}

// The position is first held between the left margin and the right end of the extent, then mapped
// and rounded to the nearest tick. At 10 ticks a pixel, margin 10 and an extent starting at 0, x =
// 58 gives 580 - 100 = 480, and x = 3 counts as 10 and gives 0.
MCTime MCStripChartView::VPtoTIME(int x) {
  const CRect& extent = GetExtent();
  x = std::max(x, (int)extent.left + m_nLeftMargin);
  x = std::min(x, (int)extent.right);
  const double ticks = std::floor((double)x * m_fTicksPerPixel + m_fTickOrigin + 0.5);
  MCTime time;
  time.SetTicks((LONG)ticks, MCTime::GlobalPPQ);
  return time;
}

int MCStripChartView::TIMEtoVP(MCTime& time) {
  if (m_fTicksPerPixel == 0.0f) return 0;
  const double x = ((double)time.GetTicks(MCTime::GlobalPPQ) - m_fTickOrigin) / m_fTicksPerPixel;
  // The bounds lie just inside the range of a 32-bit int, so a far time at a fine scale still fits
  // the result.
  return Round(std::clamp(x, -2147483000.0, 2147483000.0));
}

void MCStripChartView::SnapToGrid(CPoint& p) { p.y = ROWtoVP(VPtoROW(p.y)); }

// Moves the rectangle so that its top meets a row; its left side, width and height are kept.
void MCStripChartView::SnapToGrid(CRect& r) {
  CPoint corner = r.TopLeft();
  const int w = r.Width(), h = r.Height();
  SnapToGrid(corner);
  r.SetRect(corner.x, corner.y, corner.x + w, corner.y + h);
}

void MCStripChartView::UpdateScaleParams() {
  if (m_fScale == 0.0f) return;
  // The width is rounded to whole pixels and the ticks per pixel are then taken from that width,
  // not from the scale. Range 7685 at scale 10 gives 769 pixels and about 9.99 ticks a pixel. The
  // 64-bit sum lets the margin be added before the cap.
  const int64_t width = (int64_t)(m_fRange / m_fScale + 0.5);
  const int64_t cx = std::min<int64_t>(width + m_nLeftMargin, INT32_MAX);
  SetViewSize(CSize((int)cx, m_nRowCount * m_nRowHeight));
  // Time 0 at the left margin, the range's end at width + margin.
  m_fTicksPerPixel = width > 0 ? (float)(m_fRange / (double)width) : m_fScale;
  m_fTickOrigin = -(m_nLeftMargin * m_fTicksPerPixel);
}

int MCStripChartView::SetScale(float scale) {
  // Clamping comes before the comparison, so asking for more than the limit while already at it
  // returns 0 and leaves the rectangles valid.
  scale = std::clamp(scale, kMinScale, kMaxScale);
  if (scale == m_fScale) return 0;
  m_fScale = scale;
  UpdateScaleParams();
  m_flags |= kNeedsRects;
  return 1;
}

int MCStripChartView::SetRange(float range) {
  if (range == m_fRange) return 0;
  m_fRange = range;
  UpdateScaleParams();
  m_flags |= kNeedsRects;
  return 1;
}

// The setters only raise kNeedsRects, so several changes in a row cost one rebuild here. Returns 1
// if the rectangles were rebuilt; force rebuilds them even when the flag is clear.
int MCStripChartView::UpdateEventRects(int force) {
  if (!force && !(m_flags & kNeedsRects)) return 0;
  ACUpdateRects rects;
  rects.SetView(this);
  rects.Apply(&m_bars, 1);
  m_flags &= (BYTE)~kNeedsRects;
  return 1;
}

int MCStripChartView::GetVisibleRect(CRect& r, CDC* dc) {
  GetClientRect(&r);
  if (dc) {
    DPtoVP(dc, &r);
  } else {
    CClientDC client(this);
    // A DC made here has to be prepared first, or the conversion would not take the view's scroll
    // position into account.
    OnPrepareDC(&client);
    DPtoVP(&client, &r);
  }
  r.NormalizeRect();
  return 1;
}

void MCStripChartView::OnDraw(CDC* dc) {
  MCScrollView::OnDraw(dc);
  DrawGrid(dc);
  DrawBars(dc);
}

void MCStripChartView::DrawGrid(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  for (int r = 0; r < m_nRowCount; ++r) {
    CPoint p[2] = {{0, r * m_nRowHeight}, {client.Width(), r * m_nRowHeight}};
    VPtoLP(p, 2);
    dc->MoveTo(p[0]);
    dc->LineTo(p[1]);
  }
}

void MCStripChartView::DrawBars(CDC* dc) {
  ACFindBars find;
  find.SetMode(1);
  find.SetVoice(0);
  find.SetTrack(1);
  find.Apply(&m_bars, 1);
  DrawBars(dc, find.GetEvents(), s_crBarNormal);
  CTypedPtrList<MCEventList, ECBase*> selection;
  // The selected bars are painted a second time, over their normal colour, so this pass has to
  // come last.
  if (GetSelection(selection)) DrawBars(dc, selection, SCSelection::GetColor());
}

void MCStripChartView::DrawBars(CDC* dc, CTypedPtrList<MCEventList, ECBase*>& list, DWORD color) {
  ACDrawBars draw;
  draw.SetDC(dc);
  draw.SetView(this);
  draw.SetColor(color);
  draw.Apply(&list, 1);
}

namespace {

// Without events the state is built from the code alone. Callers pass dynamic as 1 while a rubber
// band starts and moves, and 0 for a press on a bar and for the state that closes a band.
void ApplySelection(ECPerformance* perf, int code, MCEventList* events, int dynamic) {
  if (!perf) return;
  auto* state = events ? new SCSelection(code, events) : new SCSelection(code);
  state->SetDynamic(dynamic);
  state->SetSynchronous(1);
  state->Apply(perf);
}

}  // namespace

CPoint MCStripChartView::ClientToView(CPoint client) {
  if (!m_hWnd) return client;
  CClientDC dc(this);
  OnPrepareDC(&dc);
  DPtoVP(&dc, &client, 1);
  return client;
}

DWORD MCStripChartView::DoDrag(CTypedPtrList<MCEventList, ECBase*>& list, CPoint&, int quick) {
  if (!m_pPerformance) return DROPEFFECT_NONE;
  m_flags = (BYTE)((m_flags | kDragging) & ~kDropped);
  auto* drag = new CCDrag;
  // This reference keeps the command alive after Apply, because DoDragDrop is still to be called
  // on it; the Unref below gives it back.
  drag->Ref();
  if (quick) {
    drag->SetQuickDrag(1);
    drag->SetDropEffect(DROPEFFECT_COPY);
  }
  drag->SetSynchronous(1);
  drag->SetDocument(m_pDocument);
  MCEventList events;
  for (POSITION pos = list.GetHeadPosition(); pos;) events.AddTail(list.GetNext(pos));
  drag->CopyEvents(&events);
  drag->Apply(m_pPerformance);
  const DWORD effect = drag->DoDragDrop();
  drag->Unref(1);
  m_flags &= (BYTE) ~(kDragging | kDropped);
  return effect;
}

void MCStripChartView::OnMouseDragBegin(UINT flags, CPoint& pt) {
  const bool ctrl = ::GetAsyncKeyState(VK_CONTROL) < 0;
  MCScrollView::OnMouseDragBegin(flags, pt);
  // The press comes in client coordinates; the bars are in view coordinates.
  CPoint at = ClientToView(pt);
  ACprHitTest hit;
  hit.SetPoint(at);
  hit.SetFlags(ACprHitTest::kBody | ACprHitTest::kRightEdge);
  hit.SetMaxEventCount(1);
  hit.Apply(&m_bars, 0);
  SetDragSelect(0, 1);
  // A press starts a resize with no rectangle of its own yet: only a move
  // builds one, so a release without moving changes nothing.
  m_rectResize.SetRectEmpty();
  if (hit.GetEvents().IsEmpty()) {
    // With Ctrl held, a press on empty space leaves the selection as it is.
    if (!ctrl) ApplySelection(m_pPerformance, 1700, nullptr, 1);
    return;
  }
  ECBase* element = hit.GetEvents().GetHead();
  if (hit.GetHitPart() == ACprHitTest::kRightEdge) {
    m_flags |= kResizing;
    SetDragSelect(3, 1);
    // A selected note keeps the selection, so that every selected note takes
    // the new duration; another becomes the only selected one.
    if (!element->IsSelected()) {
      MCEventList one;
      one.AddTail(element);
      ApplySelection(m_pPerformance, 1701, &one, 0);
    }
    return;
  }
  if (!element->IsSelected()) {
    MCEventList one;
    one.AddTail(element);
    ApplySelection(m_pPerformance, ctrl ? 1702 : 1701, &one, 0);
  }
  // The selection goes out as a drag; a drop here is part of this step.
  CTypedPtrList<MCEventList, ECBase*> selection;
  if (!GetSelection(selection) || !m_pPerformance) return;
  CString format, label;
  if (!format.LoadString(IDS_COPY_EVENTS) || format.IsEmpty()) format = "Copy %s";
  label.Format(format, (const char*)GetEventString(selection.GetEventType()));
  MCCommandMgr::BeginUndo(m_pPerformance, label);
  const DWORD effect = DoDrag(selection, at, 0);
  MCCommandMgr::EndUndo(m_pPerformance);
  // A press that never became a drag changed nothing.
  if (effect != DROPEFFECT_NONE && m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
  // The drag loop has already run until the button was released, so the gesture is closed here.
  // kResizing is not set on this path, so the end only applies the closing selection state.
  OnMouseDragEnd(flags, pt);
}

void MCStripChartView::OnMouseDragContinue(UINT flags, CPoint& pt) {
  if (!(m_flags & kResizing)) {
    MCScrollView::OnMouseDragContinue(flags, pt);
    const CRect& band = GetDragRect();
    // A band without both width and height selects nothing yet.
    if (band.IsRectEmpty()) return;
    ACprHitTest hit;
    hit.SetRect(band);
    hit.SetFlags(ACprHitTest::kBody);
    hit.Apply(&m_bars, 1);
    const bool ctrl = ::GetAsyncKeyState(VK_CONTROL) < 0;
    ApplySelection(m_pPerformance, ctrl ? 1702 : 1701, &hit.GetEvents(), 1);
    return;
  }
  CTypedPtrList<MCEventList, ECBase*> selection;
  GetSelection(selection);
  DCprRect* data = nullptr;
  // Only the first selected event that has a rectangle in this view is previewed, though the
  // release gives the new duration to all selected events shown here.
  for (POSITION pos = selection.GetHeadPosition(); pos && !data;)
    data = dynamic_cast<DCprRect*>(selection.GetNext(pos)->GetData(kKeystripViewCode, 0));
  if (!data) return;
  CRect bar, drag;
  data->GetRect(bar);
  drag = bar;
  // The bar keeps at least one pixel: with its left side at 100, a pointer at 60 still gives a
  // right side of 101.
  drag.right = std::max((int)ClientToView(pt).x, (int)bar.left + 1);
  if (drag == m_rectResize) return;
  CClientDC dc(this);
  OnPrepareDC(&dc);
  if (!m_rectResize.IsRectEmpty()) {
    CRect both;
    // The area covers the old preview as well as the new one, so a bar that shrinks from 180 to
    // 150 leaves nothing behind. The first move has no preview to wipe out.
    both.UnionRect(&m_rectResize, &drag);
    Refresh(&dc, both);
  }
  m_rectResize = drag;
  // The preview rectangle is lent to the event's data just for this drawing. The real one goes
  // back below, since the next move measures from it and the hit tests must still find the bar
  // where it was.
  data->SetRect(drag);
  CTypedPtrList<MCEventList, ECBase*> one;
  one.AddTail(data->GetOwner());
  DrawBars(&dc, one, s_crBarResize);
  data->SetRect(bar);
}

void MCStripChartView::OnMouseDragEnd(UINT flags, CPoint& pt) {
  if (m_flags & kResizing) {
    m_flags &= (BYTE)~kResizing;
    // Without a move there is no new rectangle: the durations stay.
    if (!m_rectResize.IsRectEmpty() && m_pPerformance) {
      // The length comes from the previewed bar's two ends as times. At 10 ticks a pixel and
      // margin 10, a bar from 58 to 82 runs from 480 to 720, so each edited event gets 240 ticks.
      MCTime duration = VPtoTIME(m_rectResize.right) - VPtoTIME(m_rectResize.left);
      CTypedPtrList<MCEventList, ECBase*> selection;
      GetSelection(selection);
      auto* command = new CCEditDuration;
      command->Ref();
      int given = 0;
      for (POSITION pos = selection.GetHeadPosition(); pos;) {
        ECBase* element = selection.GetNext(pos);
        if (!element->GetData(kKeystripViewCode, 0)) continue;
        command->EditDuration(element, &duration);
        ++given;
      }
      // If no selected event has data in this view, no undo step is opened and the document is not
      // marked as modified; the command is still released.
      if (given) {
        command->SetSynchronous(1);
        MCCommandMgr::BeginUndo(m_pPerformance, "Edit duration");
        command->Apply(m_pPerformance);
        MCCommandMgr::EndUndo(m_pPerformance);
        if (m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
      }
      command->Unref(1);
    }
    m_rectResize.SetRectEmpty();
  } else {
    ApplySelection(m_pPerformance, 1702, nullptr, 0);
  }
  MCScrollView::OnMouseDragEnd(flags, pt);
}

void MCStripChartView::UpdateCursor() {
  if (m_bCursorInView) {
    CPoint pt;
    ::GetCursorPos(&pt);
    ScreenToClient(&pt);
    CClientDC dc(this);
    OnPrepareDC(&dc);
    DPtoVP(&dc, &pt, 1);
    ACprHitTest hit;
    hit.SetPoint(pt);
    hit.SetFlags(ACprHitTest::kRightEdge);
    hit.SetMaxEventCount(1);
    hit.Apply(&m_bars, 0);
    if (hit.GetHitPart() == ACprHitTest::kRightEdge) {
      ::SetCursor(m_hResizeCursor);
      // Returning here keeps the base class from replacing the resize cursor.
      return;
    }
  }
  MCScrollView::UpdateCursor();
}
