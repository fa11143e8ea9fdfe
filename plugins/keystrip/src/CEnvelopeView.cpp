// The envelope area: geometry, drawing, hit tests and editing of one
// envelope's points.
#include "keystrip/CEnvelopeView.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "interface/controls/MCGdiObj.h"
#include "interface/controls/MCTimeEdit.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/FCValues.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "keystrip/DCprData.h"
#include "keystrip/KeystripIds.h"

// Shows one envelope as a curve over time and lets the user select, add, drag, restyle and delete
// its points. Points merges the envelope's children with up to three private points, for the
// start, the end and a point being added, in time order. Drawing and hit tests place them through
// CalcDrawPoint, which shifts selected points by the drag delta. A drag runs from OnMouseDragBegin
// over CalcDragConstraints to EditDragPoints, where Materialize adds the private points to the
// document. Changes return through OnUpdate, which marks the point list as stale.
IMPLEMENT_DYNCREATE(CEnvelopeView, CKeystripPane)

BEGIN_MESSAGE_MAP(CEnvelopeView, CKeystripPane)
ON_COMMAND(ID_ENV_DELETE, OnEditDelete)
ON_UPDATE_COMMAND_UI(ID_ENV_DELETE, OnUpdateEditDelete)
ON_COMMAND(ID_EDIT_SELECT_ALL, OnEditSelectAll)
ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, OnUpdateEditSelectAll)
ON_COMMAND_RANGE(ID_PT_CONSTANT, ID_PT_DYNAMIC, OnEnvPtStyle)
ON_WM_KEYDOWN()
ON_WM_CONTEXTMENU()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDBLCLK()
ON_WM_SIZE()
ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

// Limits the value first, because converting a double outside the int range is undefined. It cuts
// towards zero, so callers add 0.5 to round: 12.6 becomes 13.
int Trunc(double v) { return (int)std::clamp(v, (double)INT_MIN, (double)INT_MAX); }

// A null event or one without a time counts as tick 0.
LONG TicksOf(ECBase* e) { return e && e->GetTime() ? e->GetTime()->GetTicks(MCTime::GlobalPPQ) : 0; }

MCTime AtTicks(LONG ticks) {
  MCTime t;
  t.SetTicks(ticks, MCTime::GlobalPPQ);
  return t;
}

}  // namespace

CEnvelopeView::CEnvelopeView() {
  EnableQuickScroll(FALSE);
  EnableImageRing(TRUE);
  m_hPointCursor = ::LoadCursor(nullptr, IDC_HAND);
  m_hAddCursor = ::LoadCursor(nullptr, IDC_CROSS);
}

// The value scale may be gone already: only the area's own state is dropped.
CEnvelopeView::~CEnvelopeView() {
  m_pInfo = nullptr;
  m_pEnvelope = nullptr;
  ClearPrivate();
}

BOOL CEnvelopeView::Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                           CCreateContext* context) {
  return CKeystripPane::Create(cls, name, style, rect, parent, id, context);
}

// The pane's scroll bars are hidden (the splitter scrolls it): the view is the
// whole client area, so that points at the bottom edge can be reached.
void CEnvelopeView::CalcRects(CRect&) {}

void CEnvelopeView::InitView(MCOpusDoc* doc, CKeystripWnd* frame) { CKeystripPane::InitView(doc, frame); }

// Drops the view's references to its private points. m_points holds plain pointers to the same
// objects, so it has to be emptied with them.
void CEnvelopeView::ClearPrivate() {
  for (int i = 0; i < 3; ++i) {
    if (m_private[i]) m_private[i]->Unref(1);
    m_private[i] = nullptr;
    m_privateSelected[i] = FALSE;
  }
  m_points.clear();
  m_bPointsKnown = FALSE;
}

void CEnvelopeView::SetEnvelopeInfo(EnvelopeInfo* info) {
  // The drag list may point to private points, so it is emptied before they are released. The
  // former envelope is not touched, since the envelope box may already have let it go.
  m_dragList.clear();
  ClearPrivate();
  m_pInfo = info;
  m_pEnvelope = info ? info->envelope : nullptr;
  // The value scale is told even when info is null, so that it clears its labels and disables its
  // buttons.
  if (m_pFrame)
    if (CEnvelopeCtrlView* scale = m_pFrame->GetEnvelopeCtrlView()) scale->SetEnvelopeInfo(info);
  if (!info) {
    Redraw();
    return;
  }
  UpdateScaleParams();
  Redraw();
}

void CEnvelopeView::Redraw() {
  SetNeedsDraw(1);
  if (m_hWnd) Invalidate(FALSE);
}

// Recomputes the scales on each call, but repaints and informs the value scale only if OnSize or
// an edit has set kRefresh since the last time.
void CEnvelopeView::Update() {
  if (!m_pFrame) return;
  m_bPointsKnown = FALSE;
  UpdateScaleParams();
  if (m_flags & kRefresh) {
    Redraw();
    if (CEnvelopeCtrlView* scale = m_pFrame->GetEnvelopeCtrlView()) scale->SetEnvelopeInfo(m_pInfo);
    m_flags &= (BYTE)~kRefresh;
  }
}

void CEnvelopeView::UpdateScaleParams() { UpdateScales(TRUE); }

// With TRUE the view size is set again, with 2 only when it differs, and with FALSE it is left
// alone while the scales are still computed. Without a frame, a zoom or a window nothing changes.
void CEnvelopeView::UpdateScales(BOOL extent) {
  if (!m_pFrame || m_pFrame->m_fZoomHoriz == 0.0f || !m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  const float length = m_pFrame->m_fLength;
  // Ticks divided by ticks per pixel, plus the margin: a length of 9600 at zoom 10 with a margin
  // of 20 gives a width of 980.
  const int w = Trunc(length / m_pFrame->m_fZoomHoriz + 0.5) + m_nLeftMargin;
  const CSize size = GetViewSize();
  if (extent == TRUE || (extent == 2 && (std::abs((int)size.cx) != w || std::abs((int)size.cy) != client.Height())))
    SetViewSize(CSize(w, client.Height()));
  // The margin stands for tick 0 and the right edge for the length. In the example of 980 pixels
  // the scale is 10 and the offset -200, so x 20 gives 0 and x 980 gives 9600.
  SetScaleParams((float)m_nLeftMargin, (float)w, 0.0f, length, m_fTimeScale, m_fTimeOffset);
  // The lower value limit lies near the bottom and the upper near the top, each 4.5 pixels inside.
  // Without an envelope the scale becomes 0, which VALUEtoVP answers with 0.
  if (m_pEnvelope)
    SetScaleParams((float)client.Height() - 4.5f, 4.5f, m_pEnvelope->GetLowerLimit(), m_pEnvelope->GetUpperLimit(),
                   m_fValueScale, m_fValueOffset);
  else
    m_fValueScale = m_fValueOffset = 0.0f;
}

void CEnvelopeView::SetDrawStyle(int style) {
  m_nDrawStyle = style;
  Redraw();
}

// ---------------------------------------------------------------------------
// Mappings.

MCTime CEnvelopeView::VPtoTIME(int x) {
  const CSize size = GetViewSize();
  // Keeps the time between 0 and the end of the view, whatever the pointer does. The inner minimum
  // keeps the bounds in order when the view is narrower than the margin, as std::clamp requires.
  x = std::clamp(x, std::min(m_nLeftMargin, (int)size.cx), (int)size.cx);
  return AtTicks(Trunc(x * (double)m_fTimeScale + m_fTimeOffset + 0.5));
}

// The inverse of VPtoTIME but without its limits, so a time beyond the end gives an x beyond the
// view. With scale 10 and offset -200, tick 480 gives (480 + 200) / 10 = 68.
int CEnvelopeView::TIMEtoVP(MCTime& t) {
  if (m_fTimeScale == 0.0f) return 0;
  return Trunc((t.GetTicks(MCTime::GlobalPPQ) - (double)m_fTimeOffset) / m_fTimeScale + 0.5);
}

// Not limited to the envelope's range: callers clamp the result before they show or store it.
float CEnvelopeView::VPtoVALUE(int y) { return y * m_fValueScale + m_fValueOffset; }

int CEnvelopeView::VALUEtoVP(float v) {
  if (m_fValueScale == 0.0f) return 0;
  const CSize size = GetViewSize();
  // A value outside the limits stops at the edge of the view, so its point stays within reach.
  return std::clamp(Trunc((v - (double)m_fValueOffset) / m_fValueScale + 0.5), 0, std::max(0, (int)size.cy));
}

// ---------------------------------------------------------------------------
// The points shown.

CEnvelopeView::PointsKey CEnvelopeView::CurrentPointsKey() {
  // A cheap fingerprint of what m_points was built from. It does not notice a change to a point in
  // the middle, which is why OnUpdate also clears m_bPointsKnown after edits.
  PointsKey key;
  key.envelope = m_pEnvelope;
  auto* children = m_pEnvelope ? m_pEnvelope->GetChildren() : nullptr;
  if (children && !children->IsEmpty()) {
    key.count = (int)children->GetCount();
    key.head = children->GetHead();
    key.tail = children->GetTail();
  }
  key.end = m_pFrame && m_pFrame->m_pConductor
                ? m_pFrame->m_pConductor->GetMaxMeasureEndTime().GetTicks(MCTime::GlobalPPQ)
                : 0;
  for (int i = 0; i < 3; ++i) key.own[i] = m_private[i];
  return key;
}

// For painting, which can come in many strips: the list is reused while its fingerprint holds,
// whereas Points rebuilds it on each call.
const std::vector<ECEnvPoint*>& CEnvelopeView::ShownPoints() {
  if (m_bPointsKnown && m_pointsKey == CurrentPointsKey()) return m_points;
  return Points();
}

// The returned reference is to m_points itself, so a later call changes the list under a caller
// that still holds it. Without an envelope the list is empty.
const std::vector<ECEnvPoint*>& CEnvelopeView::Points() {
  m_points.clear();
  m_bPointsKnown = FALSE;
  if (!m_pEnvelope) return m_points;
  auto* children = m_pEnvelope->GetChildren();
  if (children) {
    m_points.reserve(children->GetCount() + 3);
    // An envelope holds points only (it refuses other children).
    for (POSITION pos = children->GetHeadPosition(); pos;)
      m_points.push_back(static_cast<ECEnvPoint*>(children->GetNext(pos)));
  }
  // The end points the envelope lacks, as private points at the default value.
  const LONG end = m_pFrame && m_pFrame->m_pConductor
                       ? m_pFrame->m_pConductor->GetMaxMeasureEndTime().GetTicks(MCTime::GlobalPPQ)
                       : 0;
  const LONG at[2] = {0, end};
  for (int i = 0; i < 2; ++i) {
    // The points are in time order: one look at each end.
    const bool present = !m_points.empty() && TicksOf(i == 0 ? m_points.front() : m_points.back()) == at[i];
    // The envelope has a point of its own at this end, so the private one is dropped, along with
    // its selection.
    if (present) {
      if (m_private[i]) m_private[i]->Unref(1);
      m_private[i] = nullptr;
      m_privateSelected[i] = FALSE;
      continue;
    }
    // An existing private point is kept over rebuilds, so that its selection and the pointers to
    // it in the drag list stay good.
    if (!m_private[i]) {
      MCTime t = AtTicks(at[i]);
      m_private[i] = CreateEnvPoint(t, m_pEnvelope->GetDefaultValue());
      if (!m_private[i]) continue;
      // Style 0 holds the value until the next point, so the curve starts level at the default
      // instead of sloping towards the first real point.
      if (i == 0) m_private[i]->SetStyle(0);
    }
  }
  for (int i = 0; i < 3; ++i) {
    ECEnvPoint* p = m_private[i];
    if (!p) continue;
    const LONG t = TicksOf(p);
    // Keeps the list in time order, which the binary searches in drawing and hit tests depend on.
    // A private point goes behind points of the same time.
    auto it =
        std::upper_bound(m_points.begin(), m_points.end(), t, [](LONG v, ECEnvPoint* q) { return v < TicksOf(q); });
    m_points.insert(it, p);
  }
  // Taken last, because the fingerprint includes the private points created above.
  m_pointsKey = CurrentPointsKey();
  m_bPointsKnown = TRUE;
  return m_points;
}

BOOL CEnvelopeView::IsPrivate(ECEnvPoint* point) const {
  return point && (point == m_private[0] || point == m_private[1] || point == m_private[2]);
}

// Private points are not in the document's selection, so the view keeps their state itself; for
// the rest the point is asked.
BOOL CEnvelopeView::IsPointSelected(ECEnvPoint* point) const {
  for (int i = 0; i < 3; ++i)
    if (point == m_private[i]) return m_privateSelected[i];
  return point && point->IsSelected();
}

BOOL CEnvelopeView::IsEndPoint(ECEnvPoint* point) {
  // Uses the list as it stands and builds it only when it is empty, so a caller that needs fresh
  // ends calls Points first, as OnEditDelete does.
  if (m_points.empty()) Points();
  return !m_points.empty() && (point == m_points.front() || point == m_points.back());
}

// Returns a point with one reference that belongs to the caller, or null when the record names no
// class or the class makes no point. The view keeps the result in m_private and drops it with
// Unref(1).
ECEnvPoint* CEnvelopeView::CreateEnvPoint(MCTime& t, float value) {
  if (!m_pInfo || !m_pInfo->pointClass || !m_pEnvelope) return nullptr;
  auto* point = dynamic_cast<ECEnvPoint*>(m_pInfo->pointClass->CreateObject());
  if (!point) return nullptr;
  point->Ref();
  point->SetStyle(1);
  point->SetTime(&t);
  point->SetValue(value);
  point->SetVoiceTrack(m_pEnvelope->GetVoiceTrack());
  switch (m_pInfo->kind) {
    case 19:
      if (auto* c = dynamic_cast<ECControllerEnv*>(m_pEnvelope)) {
        const int type = c->GetControllerType();
        if (auto* cc = dynamic_cast<ECControlChange*>(point)) cc->SetControllerNum((BYTE)type);
        // In MIDI the controllers 64 to 69 are on/off pedals: their points hold the value and do
        // not ramp.
        if (type >= 64 && type <= 69) point->SetStyle(0);
      }
      break;
    case 38:
      if (auto* n = dynamic_cast<ECNRPNEnv*>(m_pEnvelope)) {
        int msb = 0, lsb = 0;
        n->GetNRPNType(msb, lsb);
        // The point carries the parameter number itself, so it is copied from the envelope.
        if (auto* np = dynamic_cast<ECNRPNPoint*>(point)) np->SetNRPNValue((BYTE)msb, (BYTE)lsb);
      }
      break;
    case 52:
      if (auto* r = dynamic_cast<ECRPNEnv*>(m_pEnvelope)) {
        int msb = 0, lsb = 0;
        r->GetRPNType(msb, lsb);
        if (auto* rp = dynamic_cast<ECRPNPoint*>(point)) rp->SetRPNValue((BYTE)msb, (BYTE)lsb);
      }
      break;
    default: break;
  }
  return point;
}

CPoint CEnvelopeView::CalcDrawPoint(ECEnvPoint* point) {
  MCTime t = AtTicks(TicksOf(point));
  CPoint p(TIMEtoVP(t), VALUEtoVP(point->GetValue()));
  // This is the only place where a drag moves points on the screen; until the button is released
  // the stored times and values are unchanged. EditDragPoints reads the final positions from here
  // too.
  if (IsPointSelected(point)) p += m_dragDelta;
  return p;
}

CPoint CEnvelopeView::CalcDrawPoint(MCTime& t) {
  // Reads the list as it stands, so the caller must have built it, as HitTest does with Points.
  const auto& pts = m_points;
  if (pts.empty()) return CPoint(TIMEtoVP(t), VALUEtoVP(m_pEnvelope ? m_pEnvelope->GetDefaultValue() : 0.0f));
  const LONG ticks = t.GetTicks(MCTime::GlobalPPQ);
  // before: the last point at or before t; after: the first at or after t.
  auto up = std::upper_bound(pts.begin(), pts.end(), ticks, [](LONG v, ECEnvPoint* q) { return v < TicksOf(q); });
  // A time before the first or after the last point falls back to that end point.
  ECEnvPoint* before = up == pts.begin() ? pts.front() : *(up - 1);
  auto low = std::lower_bound(pts.begin(), pts.end(), ticks, [](ECEnvPoint* q, LONG v) { return TicksOf(q) < v; });
  ECEnvPoint* after = low == pts.end() ? pts.back() : *low;
  // Both searches meet at one point when the time lies exactly on it or outside the curve.
  if (before == after) return CalcDrawPoint(before);
  const int x = TIMEtoVP(t);
  const CPoint b = CalcDrawPoint(before), a = CalcDrawPoint(after);
  // A held value runs level from the earlier point. The second test avoids a division by zero when
  // both points share a pixel column.
  if (before->GetStyle() == 0 || a.x == b.x) return CPoint(x, b.y);
  const float slope = (float)(a.y - b.y) / (float)(a.x - b.x);
  // A straight line in pixels: from (100, 80) to (200, 30) the slope is -0.5, and x 150 gives -75
  // + 130 = 55.
  return CPoint(x, Trunc(slope * x + (a.y - a.x * slope) + 0.5));
}

// Interpolates stored values instead of pixels and ignores a running drag, so a point added here
// lies on the curve without pixel rounding.
float CEnvelopeView::CurveValue(MCTime& t) {
  const auto& pts = Points();
  if (pts.empty()) return m_pEnvelope ? m_pEnvelope->GetDefaultValue() : 0.0f;
  const LONG ticks = t.GetTicks(MCTime::GlobalPPQ);
  auto up = std::upper_bound(pts.begin(), pts.end(), ticks, [](LONG v, ECEnvPoint* q) { return v < TicksOf(q); });
  if (up == pts.begin()) return pts.front()->GetValue();
  ECEnvPoint* before = *(up - 1);
  if (up == pts.end() || before->GetStyle() == 0) return before->GetValue();
  ECEnvPoint* after = *up;
  const double t0 = TicksOf(before), t1 = TicksOf(after);
  if (t1 <= t0) return before->GetValue();
  // With 40 at tick 0 and 100 at tick 960, tick 240 gives 40 + 60 * 240 / 960 = 55.
  return (float)(before->GetValue() + (after->GetValue() - before->GetValue()) * (ticks - t0) / (t1 - t0));
}

// ---------------------------------------------------------------------------
// Hit tests.

CRect CEnvelopeView::HitRect(ECEnvPoint* point, int forRect) {
  const CPoint p = CalcDrawPoint(point);
  // The 9 by 9 square that DrawHandles paints; the right and bottom edges do not count as inside.
  if (m_nDrawStyle == 0) return CRect(p.x - 4, p.y - 4, p.x + 5, p.y + 5);
  // In the line style the whole stroke from the default value to the point reacts. The shifts keep
  // the box from having no height when the point lies on the default value.
  int base = VALUEtoVP(m_pEnvelope->GetDefaultValue());
  if (forRect)
    base = base < p.y ? base - 1 : base + 2;
  else if (base == p.y)
    base += 2;
  // A point at (50, 30) with the default at y 60 gives 49 to 50 by 30 to 60, widened by 2 to 47 to
  // 52 by 28 to 62. NormalizeRect is needed because the default may lie above the point.
  CRect r(p.x - 1, p.y, p.x, base);
  r.NormalizeRect();
  r.InflateRect(2, 2);
  return r;
}

// Returns 1 with a single point in the list, 2 when the place is on the curve between points, and
// 0 otherwise. If several points overlap, the earliest in time wins.
int CEnvelopeView::HitTest(const CPoint& p, std::vector<ECEnvPoint*>& list) {
  list.clear();
  if (!m_pEnvelope) return 0;
  const auto& pts = Points();
  // Only the points near the column can be hit: handles reach 4 pixels, lines 3.
  const MCTime from = VPtoTIME(p.x - 6), to = VPtoTIME(p.x + 6);
  const LONG lo = from.GetTicks(MCTime::GlobalPPQ), hi = to.GetTicks(MCTime::GlobalPPQ);
  auto first = std::lower_bound(pts.begin(), pts.end(), lo, [](ECEnvPoint* q, LONG v) { return TicksOf(q) < v; });
  // During a drag the selected points are drawn away from their times, so a search by time could
  // miss them and the whole list is walked.
  if (!m_dragList.empty() && (m_dragDelta.x || m_dragDelta.y)) first = pts.begin();
  for (auto it = first; it != pts.end(); ++it) {
    if (TicksOf(*it) > hi && !(m_dragDelta.x || m_dragDelta.y)) break;
    if (HitRect(*it, 0).PtInRect(p)) {
      list.push_back(*it);
      return 1;
    }
  }
  // The curve counts as hit within 4 pixels of its height in the pointer's column.
  MCTime t = VPtoTIME(p.x);
  const CPoint c = CalcDrawPoint(t);
  const CRect around(c.x - 4, c.y - 4, c.x + 5, c.y + 5);
  return around.PtInRect(p) ? 2 : 0;
}

int CEnvelopeView::HitTest(const CRect& r, std::vector<ECEnvPoint*>& list) {
  list.clear();
  if (!m_pEnvelope) return 0;
  CRect band = r;
  band.NormalizeRect();
  CRect hit;
  for (ECEnvPoint* p : Points()) {
    CRect h = HitRect(p, 1);
    // A band without area would intersect nothing, so it is tested as a single point. The result
    // comes in time order.
    if (band.IsRectEmpty() ? h.PtInRect(band.TopLeft()) : hit.IntersectRect(&h, &band)) list.push_back(p);
  }
  return list.empty() ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Selection and status.

int CEnvelopeView::GetSelection(CTypedPtrList<MCEventList, ECBase*>& list) {
  // Takes from the document's selection only this envelope and points that have it as a parent.
  // Private points do not appear, as the document does not know them.
  auto* doc = dynamic_cast<MCOpusDoc*>(GetDocument());
  if (!doc || !m_pEnvelope) return 0;
  auto& selection = doc->GetSelection();
  for (POSITION pos = selection.GetHeadPosition(); pos;) {
    ECBase* e = selection.GetNext(pos);
    if (e == m_pEnvelope) {
      list.AddTail(e);
      continue;
    }
    auto* p = dynamic_cast<ECEnvPoint*>(e);
    if (p && p->GetParents().Find(m_pEnvelope)) list.AddTail(e);
  }
  return list.IsEmpty() ? 0 : 1;
}

// Code 1700 clears the selection, 1701 replaces it, 1702 adds to it and 1703 takes away. The
// points are split: private ones change their flag here, and the rest go to the document through
// an SCSelection.
void CEnvelopeView::Select(int code, const std::vector<ECEnvPoint*>& points, int dynamic) {
  ECPerformance* perf = m_pFrame ? m_pFrame->m_pPerf : nullptr;
  MCEventList events;
  for (ECEnvPoint* p : points) {
    bool own = false;
    for (int i = 0; i < 3; ++i)
      if (p == m_private[i]) {
        own = true;
        if (code == 1701 || code == 1702) m_privateSelected[i] = TRUE;
        if (code == 1703) m_privateSelected[i] = FALSE;
      }
    if (!own) events.AddTail(p);
  }
  // The private points join the selection of the view only.
  if (code == 1700 || code == 1701)
    for (int i = 0; i < 3; ++i)
      if (std::find(points.begin(), points.end(), m_private[i]) == points.end()) m_privateSelected[i] = FALSE;
  if (perf) {
    // When a replacement names private points only, no event is left for the document, so its
    // selection is cleared with 1700 instead.
    auto* state = events.IsEmpty() && code != 1702 && code != 1703 ? new SCSelection(code == 1701 ? 1700 : code)
                                                                   : new SCSelection(code, &events);
    state->SetFocusWnd(m_hWnd);
    state->SetDynamic(dynamic);
    state->SetSynchronous(1);
    state->Apply(perf);
  }
  Redraw();
}

CString CEnvelopeView::GetStatusString(CPoint p) {
  MCTime t = VPtoTIME(p.x);
  float v = VPtoVALUE(p.y);
  // The pointer can be above or below the limits, where the scale still yields values.
  if (m_pEnvelope) v = std::clamp(v, m_pEnvelope->GetLowerLimit(), m_pEnvelope->GetUpperLimit());
  CString time, text;
  MCTimeEdit::FormatTimeString(time, t, m_pFrame ? m_pFrame->m_nTimeFormat : 1, 0, 0);
  text.Format("%s, %d", (const char*)time, (int)v);
  return text;
}

CString CEnvelopeView::GetStatusString(const std::vector<ECEnvPoint*>& list) {
  if (list.empty()) return CString();
  // Goes through the drawn position, so during a drag the text follows the place the point is
  // being moved to.
  if (list.size() == 1) return GetStatusString(CalcDrawPoint(list.front()));
  CString text;
  // Shows the first and last point only; both callers with a list pass it in time order.
  text.Format("(%s) --> (%s)", (const char*)GetStatusString(CalcDrawPoint(list.front())),
              (const char*)GetStatusString(CalcDrawPoint(list.back())));
  return text;
}

void CEnvelopeView::UpdateStatus(const CString& text) {
  ECPerformance* perf = m_pFrame ? m_pFrame->m_pPerf : nullptr;
  // The text is dropped without a performance or while SCStatus counts more than four actions.
  if (!perf || SCStatus::s_actionCount > 4) return;
  (new SCStatus(1800, text))->Apply(perf);
}

// ---------------------------------------------------------------------------
// Notifications.

void CEnvelopeView::OnUpdate(CView*, LPARAM hint, CObject* object) {
  switch ((long)hint) {
    case 500: {
      // Edits, undo and redo: the points are looked up again.
      m_bPointsKnown = FALSE;
      // With hint 500 the object is an SCCommand passed as a CObject pointer, so a sender of this
      // hint must pass that or null.
      auto* batch = reinterpret_cast<SCCommand*>(object);
      MCCommandList* commands = batch ? batch->GetCommands() : nullptr;
      for (POSITION pos = commands ? commands->GetHeadPosition() : nullptr; pos;) {
        auto* remove = dynamic_cast<CCRemove*>(commands->GetNextCommand(pos));
        if (!remove || !m_pFrame) continue;
        MCEventList removed;
        remove->GetRemoveEvents(removed);
        // Once the envelope or its staff is removed, the view must let go of it before the next
        // paint, and the frame takes the envelope away.
        if ((m_pEnvelope && removed.Find(m_pEnvelope)) ||
            (m_pFrame->m_pCurrentTrack && removed.Find(m_pFrame->m_pCurrentTrack))) {
          m_pEnvelope = nullptr;
          SetEnvelopeInfo(nullptr);
          m_pFrame->RemoveEnvelope();
          break;
        }
      }
      // Only marks the work: the next Update passes the record to the value scale again.
      m_flags |= kRefresh;
      Redraw();
      break;
    }
    case 1500:
    case 1502: Redraw(); break;
    case 1700:
    case 1701:
    case 1702:
    case 1703:
    case 1704:
      Redraw();
      // Paints at once, so the selection is seen to follow the mouse during a band drag.
      if (m_hWnd && IsWindowVisible()) UpdateWindow();
      break;
    default: break;
  }
}

void CEnvelopeView::OnSize(UINT type, int cx, int cy) {
  // The value scale depends on the client height, so the labels beside it are out of date as well;
  // the flag makes the next Update renew them.
  m_flags |= kRefresh;
  MCScrollView::OnSize(type, cx, cy);
  UpdateScaleParams();
}

// ---------------------------------------------------------------------------
// Drawing.

CRect CEnvelopeView::VisibleRect() {
  CRect r;
  GetClientRect(&r);
  // The client area moved by the scroll offset, which gives the part of the view now on screen.
  r.OffsetRect(GetScrollOffset());
  return r;
}

CRect CEnvelopeView::PaintArea(int margin) {
  CRect r = GetDrawArea(margin);
  // Without a draw area in progress the whole visible part is painted.
  return r.IsRectEmpty() ? VisibleRect() : r;
}

void CEnvelopeView::OnPreDraw(CDC* dc) {
  CRect r = PaintArea(0);
  VPtoLP(&r);
  dc->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
}

void CEnvelopeView::DrawEmpty(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  r.OffsetRect(GetScrollOffset());
  VPtoLP(&r);
  dc->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
  const int kind = m_pInfo ? m_pInfo->kind : -1;
  const char* text = kind == 19   ? "<< No controller envelopes defined >>"
                     : kind == 38 ? "<< No NRPN envelopes defined >>"
                     : kind == 52 ? "<< No RPN envelopes defined >>"
                                  : nullptr;
  // The other kinds have no text, as the envelope box gives them a phantom to show.
  if (!text) return;
  CFont* old = dc->SelectObject(CFont::FromHandle((HFONT)::GetStockObject(DEFAULT_GUI_FONT)));
  dc->SetTextColor(::GetSysColor(COLOR_GRAYTEXT));
  dc->SetBkMode(TRANSPARENT);
  CPoint at(5, 5);
  // The scroll offset is added so that the text stays in the corner of the window instead of
  // scrolling away.
  at += GetScrollOffset();
  VPtoLP(&at, 1);
  dc->TextOut(at.x, at.y, text);
  if (old) dc->SelectObject(old);
}

void CEnvelopeView::OnPaint() {
  // A new extent throws the picture away: it is settled before the picture
  // is drawn, never while it is being drawn into.
  UpdateScales(2);
  MCScrollView::OnPaint();
}

void CEnvelopeView::OnDraw(CDC* dc) {
  if (!m_pEnvelope) {
    DrawEmpty(dc);
    return;
  }
  // FALSE renews the scales but not the extent, which OnPaint has settled.
  UpdateScales(FALSE);
  // Must come before the drawing steps, which read m_points directly.
  ShownPoints();
  m_nPointsWalked = 0;
  // Only what the part being painted (a scroll's strip) can show; while
  // points are dragged they are drawn moved, and the whole view is walked.
  const CRect visible = m_dragList.empty() ? PaintArea(kEdgeMargin) : VisibleRect();
  // Each layer covers the one before: the grid, then the markers, then the curve, and the handles
  // on top.
  DrawGrid(dc, visible);
  DrawMarkers(dc, visible);
  if (m_nDrawStyle == 0) {
    DrawEnvelope(dc, visible);
    DrawHandles(dc, visible);
  } else {
    DrawLines(dc, visible);
  }
}

void CEnvelopeView::DrawGrid(CDC* dc, const CRect& visible) {
  auto line = [&](int x0, int y0, int x1, int y1) {
    CPoint p[2] = {{x0, y0}, {x1, y1}};
    VPtoLP(p, 2);
    dc->MoveTo(p[0]);
    dc->LineTo(p[1]);
  };
  auto& gdi = MCGdiObj::GetGdiObj();
  const float lower = m_pEnvelope->GetLowerLimit(), upper = m_pEnvelope->GetUpperLimit();
  // The step is rounded to a whole number: limits of 0 and 127 give 32 and lines at 0, 32, 64, 96
  // and 128.
  const int step = Trunc((upper - lower) / 4 + 0.5);
  MCTime end = AtTicks((LONG)m_pFrame->m_fLength);
  const int endX = TIMEtoVP(end);
  const int defaultY = VALUEtoVP(m_pEnvelope->GetDefaultValue());
  for (int i = 0; i <= 4; ++i) {
    const int y = VALUEtoVP(lower + (float)(i * step));
    // A grid line that falls on the default value is drawn darker.
    gdi.SelectPen(dc, PS_SOLID, 1, ::GetSysColor(y == defaultY ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW));
    line(std::max((int)visible.left, m_nLeftMargin), y, std::min((int)visible.right, endX), y);
    gdi.DeselectPen(dc);
  }
  auto& measures = m_pFrame->m_measures;
  if (measures.IsEmpty() || m_pFrame->m_fZoomHoriz <= 0.0f) return;
  int q = Trunc(MCTime::GlobalPPQ / m_pFrame->m_fZoomHoriz + 0.5);
  q = std::max(q, 1);
  // Thins out the measures as a quarter gets narrower. With 480 ticks per quarter and 80 ticks per
  // pixel q is 6, so every second measure is drawn.
  const int stride = q > 8 ? 1 : q > 4 ? 2 : q > 2 ? 4 : 8;
  MCTime t0 = VPtoTIME(visible.left), t1 = VPtoTIME(visible.right);
  // Finds the last measure that starts at or before the left edge, relying on the measures being
  // in time order, so that a measure cut by the edge is drawn too.
  POSITION start = measures.GetHeadPosition();
  for (POSITION pos = measures.GetHeadPosition(); pos;) {
    POSITION here = pos;
    ECBase* m = measures.GetNext(pos);
    if (m->GetTime() && *m->GetTime() <= t0)
      start = here;
    else
      break;
  }
  ECBase* first = measures.GetAt(start);
  MCTime firstTime = first->GetTime() ? *first->GetTime() : MCTime::TimeZero();
  // The stride counts from the true measure number, so the same measures are drawn wherever the
  // painted part begins.
  int number = m_pFrame->m_pConductor ? m_pFrame->m_pConductor->GetMeasureNumberAtTime(firstTime) : 1;
  bool pastLast = true;
  for (POSITION pos = start; pos; ++number) {
    ECBase* m = measures.GetNext(pos);
    // A measure beyond the right edge means that the end of the piece is not in sight, and the
    // closing line is left out.
    if (m->GetTime() && t1 < *m->GetTime()) {
      pastLast = false;
      break;
    }
    // At stride 1 the division marks may show as well; with skipped measures only the marks of
    // level 0 are drawn.
    if ((number - 1) % stride == 0) DrawMeasure(dc, m, stride == 1 ? -1 : 0, visible);
  }
  if (pastLast) {
    gdi.SelectPen(dc, PS_SOLID, 2, ::GetSysColor(COLOR_WINDOW));
    line(endX, visible.top, endX, visible.bottom);
    gdi.DeselectPen(dc);
  }
}

void CEnvelopeView::DrawMeasure(CDC* dc, ECBase* measure, int level, const CRect& visible) {
  if (!measure->GetTime() || !m_pFrame->m_pConductor) return;
  MCTime at = *measure->GetTime();
  ECMeter* meter = m_pFrame->m_pConductor->GetMeterAtTime(at);
  if (!meter) return;
  meter->Ref();
  if (DCprMeter* data = DCprMeter::Of(meter)) {
    // TIMEtoVP adds the margin for the measure and again for each mark, so one is taken off. With
    // margin 20 and scale 10, a measure at 1920 gives 192, and its mark at 480 lands on 68 + 192 =
    // 260.
    const int base = TIMEtoVP(at) - m_nLeftMargin;
    const float zoom = m_pFrame->m_fZoomHoriz;
    auto& marks = data->GetDivMarks();
    for (POSITION pos = marks.GetHeadPosition(); pos;) {
      MCDivMark* mark = marks.GetNext(pos);
      if (!pos) break;  // the last mark is the next measure's start
      if (level != -1 && mark->m_nLevel > level) continue;
      // Finer marks vanish as the zoom gets coarser: level 1 above 30 ticks per pixel and level 2
      // above 15.
      if (mark->m_nLevel == 1 && zoom > 30.0f) continue;
      if (mark->m_nLevel == 2 && zoom > 15.0f) continue;
      if (mark->m_nLevel > 2) continue;
      MCTime offset = AtTicks((LONG)mark->m_nTick);
      const int x = TIMEtoVP(offset) + base;
      MCGdiObj::GetGdiObj().SelectPen(dc, PS_SOLID, 1,
                                      ::GetSysColor(mark->m_nLevel == 0 ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW));
      CPoint p[2] = {{x, visible.top}, {x, visible.bottom}};
      VPtoLP(p, 2);
      dc->MoveTo(p[0]);
      dc->LineTo(p[1]);
      MCGdiObj::GetGdiObj().DeselectPen(dc);
    }
  }
  meter->Unref(1);
}

void CEnvelopeView::DrawMarkers(CDC* dc, const CRect& visible) {
  auto vline = [&](MCTime t, COLORREF colour) {
    // An unset time draws nothing.
    if (t == MCTime::TimeNull()) return;
    const int x = TIMEtoVP(t);
    MCGdiObj::GetGdiObj().SelectPen(dc, PS_SOLID, 3, colour);
    CPoint p[2] = {{x, visible.top}, {x, visible.bottom}};
    VPtoLP(p, 2);
    dc->MoveTo(p[0]);
    dc->LineTo(p[1]);
    MCGdiObj::GetGdiObj().DeselectPen(dc);
  };
  // Equal start and end stand for no range.
  if (m_pFrame->m_playStart != m_pFrame->m_playEnd) {
    vline(m_pFrame->m_playStart, RGB(0, 127, 0));
    vline(m_pFrame->m_playEnd, RGB(0, 127, 0));
  }
  if (m_pFrame->m_recordStart != m_pFrame->m_recordEnd) {
    vline(m_pFrame->m_recordStart, RGB(127, 0, 0));
    vline(m_pFrame->m_recordEnd, RGB(127, 0, 0));
  }
  for (POSITION pos = m_pFrame->m_markers.GetHeadPosition(); pos;) {
    ECBase* marker = m_pFrame->m_markers.GetNext(pos);
    if (!marker->GetTime()) continue;
    const int x = TIMEtoVP(*marker->GetTime());
    if (x >= visible.left && x <= visible.right) vline(*marker->GetTime(), RGB(0, 0, 255));
  }
}

namespace {

// The points whose drawing can touch [left, right]: one before and one after.
std::pair<size_t, size_t> VisibleRange(const std::vector<ECEnvPoint*>& pts, LONG left, LONG right) {
  // A segment can cross the area without having a point in it, so one neighbour is taken on each
  // side. With points at 0, 100, 200 and 300, the span 150 to 160 yields 100 and 200.
  auto lo = std::upper_bound(pts.begin(), pts.end(), left, [](LONG v, ECEnvPoint* q) { return v < TicksOf(q); });
  if (lo != pts.begin()) --lo;
  auto hi = std::lower_bound(pts.begin(), pts.end(), right, [](ECEnvPoint* q, LONG v) { return TicksOf(q) < v; });
  if (hi != pts.end()) ++hi;
  return {(size_t)(lo - pts.begin()), (size_t)(hi - pts.begin())};
}

}  // namespace

std::pair<size_t, size_t> CEnvelopeView::DrawRange(const CRect& visible, int margin) {
  // Dragged points are drawn moved by the delta: the range reaches as far.
  const int reach = margin + std::abs((int)m_dragDelta.x);
  MCTime t0 = VPtoTIME(visible.left - reach), t1 = VPtoTIME(visible.right + reach);
  return VisibleRange(m_points, t0.GetTicks(MCTime::GlobalPPQ), t1.GetTicks(MCTime::GlobalPPQ));
}

void CEnvelopeView::DrawEnvelope(CDC* dc, const CRect& visible) {
  const bool selected = m_pEnvelope->IsSelected();
  MCGdiObj::GetGdiObj().SelectPen(dc, PS_SOLID, 2,
                                  selected ? SCSelection::GetColor() : ::GetSysColor(COLOR_BTNHIGHLIGHT));
  // The line runs from the point before the area (and every point of its
  // pixel column) to the point after it, as the whole curve's line runs
  // there: what shows of it does not depend on where the area begins.
  auto [from, to] = DrawRange(visible, kEdgeMargin);
  m_nPointsWalked += (int)(to - from);
  if (from >= to) {
    MCGdiObj::GetGdiObj().DeselectPen(dc);
    return;
  }
  auto lp = [&](CPoint p) {
    VPtoLP(&p, 1);
    return p;
  };
  CPoint prev = CalcDrawPoint(m_points[from]);
  // The style belongs to the point where a segment starts, so the previous point's style is
  // carried along and replaced only after the segment is drawn.
  int style = m_points[from]->GetStyle();
  ++from;
  dc->MoveTo(lp(prev));
  // Segments within one pixel column are vertical: a column's run is drawn
  // as one line from its lowest to its highest y, which gives the same pixels.
  bool column = false;
  int colX = 0, colMin = 0, colMax = 0;
  auto flush = [&] {
    if (!column) return;
    dc->MoveTo(lp(CPoint(colX, colMin)));
    dc->LineTo(lp(CPoint(colX, colMax)));
    // Back to the run's last point, from which the next segment continues.
    dc->MoveTo(lp(prev));
    column = false;
  };
  auto to_ = [&](CPoint p) {
    if (p.x == prev.x) {
      if (!column) {
        column = true;
        colX = p.x;
        // The run begins with the point already drawn, so its y is part of the span.
        colMin = colMax = prev.y;
      }
      colMin = std::min(colMin, (int)p.y);
      colMax = std::max(colMax, (int)p.y);
      prev = p;
      return;
    }
    flush();
    // A held value goes level to the new column first, and the next line jumps to the new value.
    if (style == 0) dc->LineTo(lp(CPoint(p.x, prev.y)));
    dc->LineTo(lp(p));
    prev = p;
  };
  for (size_t i = from; i < to; ++i) {
    to_(CalcDrawPoint(m_points[i]));
    style = m_points[i]->GetStyle();
  }
  // A run in the last column has no later segment to trigger it and would be lost.
  flush();
  MCGdiObj::GetGdiObj().DeselectPen(dc);
}

void CEnvelopeView::DrawHandles(CDC* dc, const CRect& visible) {
  auto [from, to] = DrawRange(visible, 5);
  m_nPointsWalked += (int)(to - from);
  const COLORREF sel = SCSelection::GetColor(), dark = ::GetSysColor(COLOR_3DDKSHADOW),
                 light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  struct Handle {
    CPoint p;
    bool selected, anchor;
  };
  // Handles are drawn in point order, each over those before it. At coarse
  // zoom many points share a pixel column: a handle whose rows the later
  // handles of its column all cover is painted over entirely, and is skipped.
  std::vector<Handle> run;
  std::vector<char> covered, keep;
  auto draw = [&](const Handle& h) {
    CRect r(h.p.x - 4, h.p.y - 4, h.p.x + 5, h.p.y + 5);
    VPtoLP(&r);
    dc->FillSolidRect(&r, h.selected ? sel : dark);
    r.DeflateRect(1, 1);
    // An anchor is filled in the border colour, other points have a light centre.
    dc->FillSolidRect(&r, h.anchor ? (h.selected ? sel : dark) : light);
  };
  auto flush = [&] {
    if (run.size() == 1) draw(run[0]);
    if (run.size() <= 1) {
      run.clear();
      return;
    }
    int lo = INT_MAX, hi = INT_MIN;
    for (const Handle& h : run) {
      lo = std::min(lo, (int)h.p.y - 4);
      hi = std::max(hi, (int)h.p.y + 4);
    }
    keep.assign(run.size(), 1);
    // The row table needs one byte for each pixel of the span; for a very tall span the test is
    // skipped and all handles are drawn.
    if ((int64_t)hi - lo < (1 << 16)) {
      covered.assign((size_t)(hi - lo + 1), 0);
      // Goes from the topmost handle down, marking its 9 rows as covered. Two handles at y 50 both
      // take rows 46 to 54, so the earlier one finds no free row and is dropped.
      for (size_t k = run.size(); k-- > 0;) {
        bool shows = false;
        for (int y = run[k].p.y - 4 - lo, end = y + 9; y < end; ++y)
          if (!covered[(size_t)y]) {
            covered[(size_t)y] = 1;
            shows = true;
          }
        keep[k] = shows;
      }
    }
    for (size_t k = 0; k < run.size(); ++k)
      if (keep[k]) draw(run[k]);
    run.clear();
  };
  for (size_t i = from; i < to; ++i) {
    ECEnvPoint* point = m_points[i];
    const Handle h{CalcDrawPoint(point), IsPointSelected(point) != FALSE, point->IsAnchor() != 0};
    // A handle in a new column ends the run. Only neighbours in the list are grouped, which keeps
    // the drawing order.
    if (!run.empty() && run.back().p.x != h.p.x) flush();
    run.push_back(h);
  }
  flush();
}

void CEnvelopeView::DrawLines(CDC* dc, const CRect& visible) {
  auto [from, to] = DrawRange(visible, 2);
  m_nPointsWalked += (int)(to - from);
  const int base = VALUEtoVP(m_pEnvelope->GetDefaultValue());
  int lastX = INT_MIN;
  for (size_t i = from; i < to; ++i) {
    ECEnvPoint* point = m_points[i];
    const CPoint p = CalcDrawPoint(point);
    // One stroke per pixel column is drawn, for the first point found there.
    if (p.x == lastX) continue;
    lastX = p.x;
    // The stroke starts beside the default line instead of on it: with the default at y 60, a
    // point at y 90 starts at 62 and one at y 30 at 59.
    const int start = base < p.y ? base + 2 : base > p.y ? base - 1 : base;
    const COLORREF colour = IsPointSelected(point) ? SCSelection::GetColor()
                            : point->IsAnchor()    ? ::GetSysColor(COLOR_3DDKSHADOW)
                                                   : ::GetSysColor(COLOR_BTNHIGHLIGHT);
    MCGdiObj::GetGdiObj().SelectPen(dc, PS_SOLID, 2, colour);
    CPoint q[2] = {{p.x, start}, p};
    VPtoLP(q, 2);
    dc->MoveTo(q[0]);
    dc->LineTo(q[1]);
    MCGdiObj::GetGdiObj().DeselectPen(dc);
  }
}

// ---------------------------------------------------------------------------
// Editing.

CPoint CEnvelopeView::ToView(CPoint client) {
  // Mouse messages give client pixels, while hit tests and mappings work in view coordinates.
  // OnPrepareDC sets up the mapping that DPtoVP relies on.
  CClientDC dc(this);
  OnPrepareDC(&dc);
  DPtoVP(&dc, &client, 1);
  return client;
}

void CEnvelopeView::OnMouseDragBegin(UINT flags, CPoint& pt) {
  if (!m_pEnvelope) {
    SetDragSelect(0, 1);
    MCScrollView::OnMouseDragBegin(flags, pt);
    return;
  }
  const CPoint at = ToView(pt);
  const bool ctrl = (flags & MK_CONTROL) != 0;
  std::vector<ECEnvPoint*> hit;
  m_nHover = HitTest(at, hit);
  // A press on empty ground clears the selection and starts a selection band.
  if (m_nHover == 0) {
    Select(1700, {}, 0);
    SetDragSelect(0, 1);
    MCScrollView::OnMouseDragBegin(flags, pt);
    return;
  }
  if (m_nHover == 2) {
    // In mode 1500 a press on the curve selects the envelope as a whole and starts no drag; in
    // other modes it adds a point.
    if (SCMode::GetMode() == 1500) {
      // The envelope itself; a private one is not in the document yet.
      if (!m_pInfo->phantom && m_pFrame && m_pFrame->m_pPerf) {
        MCEventList one;
        one.AddTail(m_pEnvelope);
        auto* state = new SCSelection(ctrl ? 1702 : 1701, &one);
        state->SetFocusWnd(m_hWnd);
        state->SetSynchronous(1);
        state->Apply(m_pFrame->m_pPerf);
      }
      return;
    }
    // A new point on the curve, held by the view until the release adds it.
    MCTime t = VPtoTIME(at.x);
    if (m_private[2]) m_private[2]->Unref(1);
    m_private[2] = CreateEnvPoint(t, CurveValue(t));
    m_privateSelected[2] = FALSE;
    if (!m_private[2]) return;
    // Puts the new point into the list, so that the selection and the drag limits below treat it
    // like the others.
    Points();
    hit = {m_private[2]};
    Select(1700, {}, 0);
  }
  ECEnvPoint* grabbed = hit.front();
  // Ctrl on a selected point takes it out of the selection, and no drag starts.
  if (IsPointSelected(grabbed) && ctrl) {
    Select(1703, hit, 0);
    return;
  }
  // A point that is already selected leaves the selection as it is, so that the whole group can be
  // dragged by one of its points.
  if (!IsPointSelected(grabbed)) Select(ctrl ? 1702 : 1701, hit, 0);
  m_dragStart = at;
  MCTime t = AtTicks(TicksOf(grabbed));
  // The distance from the pointer to the point's centre, which keeps the limits tied to the point:
  // a press at (102, 51) on a point at (100, 50) gives (-2, -1).
  m_dragOffset = CPoint(TIMEtoVP(t), VALUEtoVP(grabbed->GetValue())) - at;
  SetDragSelect(3, 1);
  MCScrollView::OnMouseDragBegin(flags, pt);
  // Tells the later handlers that points are moving and not a selection band.
  m_flags |= kDraggingPoints;
  // Comes last, as it builds on the drag start and offset set above.
  CalcDragConstraints();
}

void CEnvelopeView::CalcDragConstraints() {
  m_dragLimits.SetRectEmpty();
  // Reset before the gaps are measured, since CalcDrawPoint would add an old delta to the selected
  // points.
  m_dragDelta = CPoint(0, 0);
  m_dragList.clear();
  if (!m_pEnvelope) return;
  const auto& pts = Points();
  // The smallest free space to the left and to the right over all the selected points, because the
  // group moves as one.
  int a = INT_MAX, b = INT_MAX;
  for (size_t i = 0; i < pts.size(); ++i) {
    ECEnvPoint* p = pts[i];
    if (!IsPointSelected(p)) continue;
    m_dragList.push_back(p);
    // The first and last points may change their value but not their time, so a group with one of
    // them moves only up and down.
    if (i == 0 || i + 1 == pts.size()) {
      a = b = 0;
      continue;
    }
    const int x = CalcDrawPoint(p).x;
    int before = 0, after = 0;
    // Selected neighbours move along, so the gap is measured to the nearest point that stays.
    for (size_t j = i; j-- > 0;)
      if (!IsPointSelected(pts[j])) {
        before = x - CalcDrawPoint(pts[j]).x;
        break;
      }
    for (size_t j = i + 1; j < pts.size(); ++j)
      if (!IsPointSelected(pts[j])) {
        after = CalcDrawPoint(pts[j]).x - x;
        break;
      }
    a = std::min(a, before);
    b = std::min(b, after);
  }
  if (a == INT_MAX) a = 0;
  if (b == INT_MAX) b = 0;
  const int X = m_dragStart.x + m_dragOffset.x;
  // One pixel is held back so that points do not meet or pass each other. A grabbed point at x 200
  // with gaps of 30 and 10 may go from 171 to 209.
  m_dragLimits.left = X - std::max(a - 1, 0);
  m_dragLimits.right = X + std::max(b - 1, 0);
  // The lower limit has the larger y, so top is below bottom on the screen; OnMouseDragContinue
  // sorts the two before it clamps.
  m_dragLimits.top = VALUEtoVP(m_pEnvelope->GetLowerLimit());
  m_dragLimits.bottom = VALUEtoVP(m_pEnvelope->GetUpperLimit());
}

void CEnvelopeView::OnMouseDragContinue(UINT flags, CPoint& pt) {
  if (!IsDragging()) return MCScrollView::OnMouseDragContinue(flags, pt);
  if (!(m_flags & kDraggingPoints)) {
    MCScrollView::OnMouseDragContinue(flags, pt);
    const bool ctrl = (flags & MK_CONTROL) != 0;
    std::vector<ECEnvPoint*> inside;
    // The band is tested afresh on each move. One that holds no point clears the selection.
    HitTest(GetDragRect(), inside);
    Select(inside.empty() ? 1700 : ctrl ? 1702 : 1701, inside, 1);
    return;
  }
  CPoint at = ToView(pt);
  // The limits are for the grabbed point, and taking off the offset turns them into limits for the
  // pointer: 171 to 209 with an offset of -2 becomes 173 to 211.
  at.x = std::clamp((int)at.x, (int)(m_dragLimits.left - m_dragOffset.x),
                    std::max((int)(m_dragLimits.left - m_dragOffset.x), (int)(m_dragLimits.right - m_dragOffset.x)));
  const int yLo = m_dragLimits.bottom - m_dragOffset.y, yHi = m_dragLimits.top - m_dragOffset.y;
  at.y = std::clamp((int)at.y, std::min(yLo, yHi), std::max(yLo, yHi));
  m_dragDelta = at - m_dragStart;
  Redraw();
  if (m_hWnd) UpdateWindow();
  UpdateStatus(GetStatusString(m_dragList));
}

void CEnvelopeView::OnMouseDragEnd(UINT flags, CPoint& pt) {
  if (!IsDragging()) return MCScrollView::OnMouseDragEnd(flags, pt);
  if (m_flags & kDraggingPoints) {
    // A press on the curve adds its point even without a move.
    if (m_dragDelta != CPoint(0, 0) || (m_private[2] && m_privateSelected[2])) EditDragPoints();
    // The edit above still needs the delta and the drag list, so the drag state is reset only now.
    m_flags &= (BYTE)~kDraggingPoints;
    m_dragStart = m_dragOffset = m_dragDelta = CPoint(0, 0);
    m_dragLimits.SetRectEmpty();
    m_dragList.clear();
    // A new point is still here only if it was not added to the envelope; then it is discarded.
    if (m_private[2]) {
      m_private[2]->Unref(1);
      m_private[2] = nullptr;
      m_privateSelected[2] = FALSE;
    }
    MCScrollView::OnMouseDragEnd(flags, pt);
    Redraw();
    if (m_hWnd) UpdateWindow();
    return;
  }
  MCScrollView::OnMouseDragEnd(flags, pt);
  ECPerformance* perf = m_pFrame ? m_pFrame->m_pPerf : nullptr;
  if (perf) {
    auto* state = new SCSelection(1702);
    state->SetFocusWnd(m_hWnd);
    state->SetSynchronous(1);
    state->Apply(perf);
  }
}

// Turns what only the view holds into document content, through commands that join the undo step
// opened by the caller. The missing end points are added too, not just the point being edited.
void CEnvelopeView::Materialize() {
  ECPerformance* perf = m_pFrame ? m_pFrame->m_pPerf : nullptr;
  if (!perf || !m_pInfo || !m_pEnvelope) return;
  // The envelope goes first, because the points need a parent that is on the staff.
  if (m_pInfo->phantom && m_pInfo->staff) {
    auto* add = new CCAdd(m_pEnvelope, m_pInfo->staff, FCMidi::MidiNull());
    add->Ref();
    add->SetSynchronous(1);
    add->Apply(perf);
    add->Unref(1);
    // From now on the envelope box treats it as a real envelope and no longer strips its points
    // when it lets go.
    m_pInfo->phantom = 0;
  }
  for (int i = 0; i < 3; ++i) {
    ECEnvPoint* p = m_private[i];
    if (!p) continue;
    auto* add = new CCAdd(p, m_pEnvelope, FCMidi::MidiNull());
    add->Ref();
    add->SetSynchronous(1);
    add->Apply(perf);
    add->Unref(1);
    // The point is the envelope's now; its selection follows the document's.
    const BOOL selected = m_privateSelected[i];
    p->Unref(1);
    m_private[i] = nullptr;
    m_privateSelected[i] = FALSE;
    if (selected) {
      // The view's own flag is gone, so a selected point is added to the document's selection in
      // its place.
      auto* state = new SCSelection(1702, p);
      state->SetFocusWnd(m_hWnd);
      state->SetSynchronous(1);
      state->Apply(perf);
    }
  }
}

// Carries out the finished drag in one undo step: it works out the targets, writes them into the
// private points, adds those, and changes the existing points by commands.
void CEnvelopeView::EditDragPoints() {
  ECPerformance* perf = m_pFrame ? m_pFrame->m_pPerf : nullptr;
  if (!perf || !m_pEnvelope || m_dragList.empty()) return;
  // Positions first: the private points take theirs before they are added.
  struct Target {
    ECEnvPoint* point;
    MCTime time;
    float value;
    bool added;  // a private point: the add gives it its place
  };
  std::vector<Target> targets;
  for (ECEnvPoint* p : m_dragList) {
    const CPoint at = CalcDrawPoint(p);
    // A coordinate that did not move keeps its exact time or value, which
    // a pixel would round.
    MCTime t = m_dragDelta.x ? VPtoTIME(at.x) : AtTicks(TicksOf(p));
    float v = m_dragDelta.y ? VPtoVALUE(at.y) : p->GetValue();
    if (m_pEnvelope) v = std::clamp(v, m_pEnvelope->GetLowerLimit(), m_pEnvelope->GetUpperLimit());
    // Noted now, because after Materialize the point no longer counts as private.
    targets.push_back({p, t, v, IsPrivate(p) != FALSE});
  }
  MCCommandMgr::BeginUndo(perf, "Edit Envelope");
  for (Target& target : targets)
    if (IsPrivate(target.point)) {
      // A private point is not in the document yet, so it is changed directly and the add takes it
      // up in its final place.
      target.point->SetTime(&target.time);
      target.point->SetValue(target.value);
    }
  const int hadPrivate = std::any_of(targets.begin(), targets.end(), [&](Target& x) { return IsPrivate(x.point); });
  Materialize();
  auto* list = new MCCommandList;
  for (Target& target : targets) {
    ECEnvPoint* p = target.point;
    if (target.added) continue;
    // Only what differs gets a command, so a purely vertical drag makes no time edits.
    if (TicksOf(p) != target.time.GetTicks(MCTime::GlobalPPQ))
      if (auto* move = dynamic_cast<CCEditTime*>(list->GetCommand(29, RUNTIME_CLASS(CCEditTime))))
        move->EditTime(p, &target.time);
    if (p->GetValue() != target.value)
      if (auto* edit = dynamic_cast<CCEdit*>(list->GetCommand(21, RUNTIME_CLASS(CCEdit))))
        if (CCEditItem* item = edit->EditEvent(p))
          if (auto* copy = dynamic_cast<ECEnvPoint*>(item->GetNewEvent())) copy->SetValue(target.value);
  }
  const bool any = !list->IsEmpty();
  list->SetSynchronous(1);
  if (any) list->Apply(perf);
  delete list;
  MCCommandMgr::EndUndo(perf);
  // A drag that ends where it began, with nothing added, leaves the document unmodified.
  if ((any || hadPrivate) && GetDocument()) GetDocument()->SetModifiedFlag(TRUE);
}

void CEnvelopeView::OnEditDelete() {
  if (!m_pEnvelope || !m_pFrame || !m_pFrame->m_pPerf) return;
  CTypedPtrList<MCEventList, ECBase*> selection;
  if (!GetSelection(selection)) return;
  // Refreshes the list, since IsEndPoint compares with its first and last entry.
  Points();
  MCEventList remove;
  for (POSITION pos = selection.GetHeadPosition(); pos;) {
    ECBase* e = selection.GetNext(pos);
    auto* p = dynamic_cast<ECEnvPoint*>(e);
    // The end points stay, so the curve still covers the whole length.
    if (p && IsEndPoint(p)) continue;
    remove.AddTail(e);
  }
  // Nothing left to remove opens no undo step.
  if (remove.IsEmpty()) return;
  ECPerformance* perf = m_pFrame->m_pPerf;
  const bool whole = remove.Find(m_pEnvelope) != nullptr;
  CString label;
  label.Format("Delete %s", whole ? "Envelope" : "Envelope Points");
  MCCommandList commands;
  ConfigureRemove(&remove, commands);
  commands.SetSynchronous(1);
  // The selection is cleared before the removal, so that it does not go on naming points that have
  // left the envelope.
  auto* clear = new SCSelection(1700);
  clear->SetFocusWnd(m_hWnd);
  clear->SetSynchronous(1);
  clear->Apply(perf);
  MCCommandMgr::BeginUndo(perf, label);
  commands.Apply(perf);
  MCCommandMgr::EndUndo(perf);
  if (GetDocument()) GetDocument()->SetModifiedFlag(TRUE);
  Redraw();
}

void CEnvelopeView::OnUpdateEditDelete(CCmdUI* ui) {
  CTypedPtrList<MCEventList, ECBase*> selection;
  bool point = false;
  if (GetSelection(selection))
    for (POSITION pos = selection.GetHeadPosition(); pos && !point;)
      point = dynamic_cast<ECEnvPoint*>(selection.GetNext(pos)) != nullptr;
  ui->Enable(point);
}

void CEnvelopeView::OnEditSelectAll() {
  if (!m_pEnvelope) return;
  // The list includes the private end points, which Select marks in the view only.
  Select(1701, Points(), 0);
}

void CEnvelopeView::OnUpdateEditSelectAll(CCmdUI* ui) { ui->Enable(m_pEnvelope != nullptr); }

void CEnvelopeView::OnEnvPtStyle(UINT id) {
  if (id != ID_PT_CONSTANT && id != ID_PT_DYNAMIC) return;
  ECPerformance* perf = m_pFrame ? m_pFrame->m_pPerf : nullptr;
  // Works on the points left in m_dragList by OnContextMenu, not on the selection.
  if (!perf || !m_pEnvelope || m_dragList.empty()) return;
  const int style = id == ID_PT_CONSTANT ? 0 : 1;
  // Only a change opens an undo step.
  const bool change =
      std::any_of(m_dragList.begin(), m_dragList.end(), [&](ECEnvPoint* p) { return p->GetStyle() != style; });
  if (!change) return;
  MCCommandMgr::BeginUndo(perf, "Edit Point Style");
  for (ECEnvPoint* p : m_dragList)
    if (IsPrivate(p)) p->SetStyle(style);
  // A copy, because updates that follow the commands may empty m_dragList.
  std::vector<ECEnvPoint*> targets = m_dragList;
  Materialize();
  MCCommandList list;
  for (ECEnvPoint* p : targets) {
    // Points that were private have the style already, and a point without this envelope as parent
    // is left alone.
    if (p->GetStyle() == style || !p->GetParents().Find(m_pEnvelope)) continue;
    if (auto* edit = dynamic_cast<CCEdit*>(list.GetCommand(21, RUNTIME_CLASS(CCEdit))))
      if (CCEditItem* item = edit->EditEvent(p))
        if (auto* copy = dynamic_cast<ECEnvPoint*>(item->GetNewEvent())) copy->SetStyle(style);
  }
  list.SetSynchronous(1);
  if (!list.IsEmpty()) list.Apply(perf);
  MCCommandMgr::EndUndo(perf);
  if (GetDocument()) GetDocument()->SetModifiedFlag(TRUE);
  m_dragList.clear();
  Redraw();
}

void CEnvelopeView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == VK_DELETE) {
    OnEditDelete();
    return;
  }
  MCScrollView::OnKeyDown(key, repeat, flags);
}

void CEnvelopeView::OnContextMenu(CWnd*, CPoint screen) {
  CPoint client = screen;
  ScreenToClient(&client);
  std::vector<ECEnvPoint*> hit;
  const int result = m_pEnvelope ? HitTest(ToView(client), hit) : 0;
  if (result == 0) {
    // Empty ground leaves the message to the default handling, while a click on the curve between
    // points shows no menu.
    Default();
    return;
  }
  if (result != 1) return;
  // Set before the menu opens, which reads it for its mark. It is kept afterwards because the
  // chosen command reaches OnEnvPtStyle only later.
  m_dragList = hit;
  Select(1701, hit, 0);
  ShowPointMenu(screen);
}

void CEnvelopeView::ShowPointMenu(CPoint screen) {
  CMenu menu;
  if (!menu.LoadMenu(IDR_POINT_MENU)) return;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup || m_dragList.empty()) return;
  // The mark shows the style of the first point: 0 is constant, anything else dynamic.
  const UINT chosen = m_dragList.front()->GetStyle() == 0 ? ID_PT_CONSTANT : ID_PT_DYNAMIC;
  popup->CheckMenuRadioItem(ID_PT_CONSTANT, ID_PT_DYNAMIC, chosen, MF_BYCOMMAND);
  popup->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

void CEnvelopeView::OnMouseMove(UINT flags, CPoint pt) {
  if (m_pEnvelope && !IsDragging()) {
    const CPoint at = ToView(pt);
    std::vector<ECEnvPoint*> hit;
    // Remembered for UpdateCursor. During a drag it stays as it was at the press, so the cursor
    // does not flicker between shapes.
    m_nHover = HitTest(at, hit);
    UpdateStatus(m_nHover == 1 ? GetStatusString(hit) : GetStatusString(at));
    UpdateCursor();
  }
  MCScrollView::OnMouseMove(flags, pt);
}

void CEnvelopeView::UpdateCursor() {
  // In the edit mode: a hand over a point, the adding cursor over the curve.
  if (m_pEnvelope && SCMode::GetMode() == 1502 && (m_nHover == 1 || m_nHover == 2)) {
    ::SetCursor(m_nHover == 1 ? m_hPointCursor : m_hAddCursor);
    return;
  }
  MCScrollView::UpdateCursor();
}

void CEnvelopeView::OnLButtonDblClk(UINT, CPoint) {
  // The program's properties command, for the selection.
  if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, ID_EDIT_PROPERTIES);
}
