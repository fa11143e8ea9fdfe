#include "grafton/CMusicCursor.h"

#include <algorithm>
#include <cstdlib>

#include "grafton/ACHitTest.h"
#include "grafton/CGrafton.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCPage.h"
#include "grafton/ToolCursors.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "platform/ui.h"

namespace {

DCsvBase* ToolDisplay(ECBase* e, int create = 0) {
  return e ? dynamic_cast<DCsvBase*>(e->GetData(2, create)) : nullptr;
}

// The standard cursors, loaded once for every tool of the process.
struct SharedCursors {
  HCURSOR arrow = ::LoadCursor(nullptr, IDC_ARROW);
  HCURSOR ibeam = ::LoadCursor(nullptr, IDC_IBEAM);
  HCURSOR no = ::LoadCursor(nullptr, IDC_NO);
  HCURSOR cross = ::LoadCursor(nullptr, IDC_CROSS);
};

const SharedCursors& Cursors() {
  static const SharedCursors cursors;
  return cursors;
}

}  // namespace

std::vector<CRect> CMusicCursor::MergedSpans(std::vector<CRect> areas, int alongX) {
  if (areas.size() < 2) return areas;
  // Sorted by their start on the axis, areas that overlap or abut become
  // one span from the first start to the furthest end.
  auto start = [alongX](const CRect& r) { return alongX ? r.left : r.top; };
  auto end = [alongX](const CRect& r) { return alongX ? r.right : r.bottom; };
  std::sort(areas.begin(), areas.end(), [&](const CRect& a, const CRect& b) { return start(a) < start(b); });
  std::vector<CRect> spans;
  for (const CRect& r : areas) {
    if (!spans.empty() && start(r) <= end(spans.back())) {
      CRect& last = spans.back();
      last.UnionRect(&last, &r);
    } else {
      spans.push_back(r);
    }
  }
  return spans;
}

HCURSOR CMusicCursor::ArrowCursor() { return Cursors().arrow; }
HCURSOR CMusicCursor::IBeamCursor() { return Cursors().ibeam; }
HCURSOR CMusicCursor::NoEntryCursor() { return Cursors().no; }
HCURSOR CMusicCursor::CrossCursor() { return Cursors().cross; }

void CMusicCursor::ReturnToSelectionTool() {
  auto* mode = new SCMode(1500);
  mode->SetSynchronous(1);
  mode->Apply(nullptr);
}

int CMusicCursor::ApplyPaletteElement(MCCommandList* list) {
  ECBase* prototype = SCMode::GetEvent();
  if (!prototype) return 0;
  prototype->Ref();
  Apply(prototype, list);
  prototype->Unref(1);
  return 1;
}

CMusicCursor::CMusicCursor(CGrafton* view)
    : m_flags(kVisible | (3 << 5)),
      m_point(0, 0),
      m_time(MCTime::TimeNull()),
      m_pTarget(nullptr),
      m_hCursor(ArrowCursor()),
      m_pView(view),
      m_pPerformance(view ? view->GetBaseEvent() : nullptr),
      m_pConductorStaff(nullptr),
      m_pConductorStaffData(nullptr),
      m_pLayoutMgr(nullptr),
      m_pMeasure(nullptr),
      m_pDrawnMeasure(nullptr),
      m_pMeasureColumn(nullptr),
      m_pMeasureColumnData(nullptr),
      m_moveDrawing(0),
      m_feedbackDrawn(0),
      m_ringMeasure(nullptr) {
  RegisterToolCursors();
  if (m_pPerformance) m_pConductorStaff = dynamic_cast<ECConductorStaff*>(m_pPerformance->GetDescendant(17, -1));
  if (m_pConductorStaff) m_pConductorStaffData = dynamic_cast<DCsvConductorStaff*>(m_pConductorStaff->GetData(2, 0));
  if (m_pConductorStaffData) m_pLayoutMgr = m_pConductorStaffData->GetLayoutMgr();
}

CMusicCursor::~CMusicCursor() = default;

void CMusicCursor::Reset() {
  m_point = CPoint(0, 0);
  m_time = MCTime::TimeNull();
  m_pTarget = nullptr;
  m_pMeasure = m_pDrawnMeasure = nullptr;
  m_pMeasureColumn = nullptr;
  m_pMeasureColumnData = nullptr;
  m_feedbackDrawn = 0;
  m_ringMeasure = nullptr;
}

void CMusicCursor::Prepare(CDC* dc) { m_pView->OnPrepareDC(dc, nullptr); }

CSize CMusicCursor::OnePixel(CDC* dc) {
  CSize one(1, 1);
  m_pView->DPtoLP(dc, &one);
  one.cx = std::max(1, std::abs((int)one.cx));
  one.cy = std::max(1, std::abs((int)one.cy));
  return one;
}

MCLayout* CMusicCursor::Layout() { return m_pLayoutMgr ? m_pLayoutMgr->GetSelectedLayout() : nullptr; }

int CMusicCursor::LayoutIndex() { return m_pLayoutMgr ? m_pLayoutMgr->GetSelectedLayoutIndex() : 0; }

HCURSOR CMusicCursor::GetCursor() { return m_pTarget ? m_hCursor : NoEntryCursor(); }

CSize CMusicCursor::PixelBox(CDC* dc, int n) {
  // What is drawn is rounded to the device's pixels, the frames are not, so
  // a point reaches a pixel's width around.
  CPoint box[2] = {CPoint(0, 0), CPoint(n, n)};
  m_pView->DPtoVP(dc, box, 2);
  return CSize(std::max(2, std::abs((int)(box[1].x - box[0].x))), std::max(2, std::abs((int)(box[1].y - box[0].y))));
}

ECConductorMeasure* CMusicCursor::FindMeasureColumn(CPoint* point) {
  if (!m_pConductorStaffData || !point) return nullptr;
  return dynamic_cast<ECConductorMeasure*>(m_pConductorStaffData->FindRulerMeasureAtPoint(*point));
}

ECMeasure* CMusicCursor::FindMeasure(CPoint* point) {
  if (!point || !m_pView->GetSafeHwnd()) return nullptr;
  CClientDC dc(m_pView);
  Prepare(&dc);
  return FindMeasure(&dc, point);
}

ECMeasure* CMusicCursor::FindMeasure(CDC* prepared, CPoint* point) {
  MCLayout* layout = Layout();
  if (!layout || !point || !m_pConductorStaff || !prepared) return nullptr;
  CDC& dc = *prepared;
  int index = -1;
  MCPage* page = layout->GetPage(*point, &index);
  MCPage* next = page ? layout->GetPage(index + 1, 0) : nullptr;
  const MCTime from = page ? *page->GetTime() : MCTime::TimeZero();
  const MCTime to = next ? *next->GetTime() : MCTime::TimeMax();
  for (int n = 1; n <= m_pConductorStaff->GetMaxStaffNumber(); ++n) {
    DCsvBase* staff = ToolDisplay(m_pConductorStaff->GetStaff(n, 0));
    if (!staff || staff->IsHidden()) continue;
    CTypedPtrList<MCEventList, ECBase*> measures;
    m_pConductorStaff->GetMeasures(n, from, to, measures);
    ACHitTest hit;
    hit.SetLayout(layout, LayoutIndex());
    hit.AddEvtType(32);
    hit.SetWholeFrame(1);  // the frame with the ledger-line room above and below
    hit.SetPoint(*point, CSize(2, 2));
    hit.SetMaxEventCount(1);
    hit.SetDepth(0);
    hit.SetDC(&dc);
    for (POSITION pos = measures.GetHeadPosition(); pos;) {
      hit.Apply(measures.GetNext(pos));
      if (!hit.GetEvents().IsEmpty()) return dynamic_cast<ECMeasure*>(hit.GetEvents().GetHead());
    }
  }
  return nullptr;
}

int CMusicCursor::FindEventsAtPoint(CPoint* point, MCEventPtrList& found, CArray<int, int>* types) {
  found.RemoveAll();
  MCLayout* layout = Layout();
  if (!layout || !point || !m_pView->GetSafeHwnd()) return 0;
  CClientDC dc(m_pView);
  Prepare(&dc);
  CPoint p = *point;
  m_pView->DPtoVP(&dc, &p, 1);
  MCEventPtrList visible;
  m_pView->GetVisibleEvents(visible, &dc);
  CArray<int, int>& wanted = types ? *types : m_targetTypes;
  int kinds = 0;
  for (INT_PTR i = 0; i < wanted.GetSize(); ++i) kinds += wanted[i] != 32;
  // The frames at the point first; a pixel's width around only when none
  // holds it, so that a click on ink at a frame's edge is not lost.
  for (const CSize box : {CSize(2, 2), PixelBox(&dc, 1)}) {
    if (!kinds || !found.IsEmpty()) break;
    ACHitTest first;
    for (INT_PTR i = 0; i < wanted.GetSize(); ++i)
      if (wanted[i] != 32) first.AddEvtType(wanted[i]);
    first.SetLayout(layout, LayoutIndex());
    first.SetPoint(p, box);
    first.SetMaxEventCount(1);
    first.SetDC(&dc);
    first.SetVoice(m_pView->GetVoice());
    first.Apply(&visible, 0);
    found.AddTail(&first.GetEvents());
  }
  // Nothing drawn there was hit: a note's stem or flag, which its head's
  // test leaves out, before the measure.
  if (found.IsEmpty()) {
    ACHitTest stems;
    int notes = 0;
    for (INT_PTR i = 0; i < wanted.GetSize(); ++i)
      if (wanted[i] == 37 || wanted[i] == 27) {
        stems.AddEvtType(wanted[i]);
        ++notes;
      }
    if (notes) {
      // A stem is a pixel wide at most zooms and drawn rounded to pixels:
      // two pixels either side of the point.
      stems.SetLayout(layout, LayoutIndex());
      stems.SetPoint(p, PixelBox(&dc, 4));
      stems.SetMaxEventCount(1);
      stems.SetDC(&dc);
      stems.SetVoice(m_pView->GetVoice());
      stems.SetStemsOnly(1);
      stems.Apply(&visible, 0);
      found.AddTail(&stems.GetEvents());
    }
  }
  if (found.IsEmpty()) {
    ACHitTest measure;
    measure.AddEvtType(32);
    measure.SetLayout(layout, LayoutIndex());
    measure.SetPoint(p, CSize(2, 2));
    measure.SetMaxEventCount(1);
    measure.SetDepth(0);
    measure.SetDC(&dc);
    for (POSITION pos = visible.GetHeadPosition(); pos && measure.GetEvents().IsEmpty();)
      measure.Apply(visible.GetNext(pos));
    found.AddTail(&measure.GetEvents());
  }
  return found.IsEmpty() ? 0 : 1;
}

int CMusicCursor::FindEventsInRect(CRect* rect, MCEventPtrList& found, CArray<int, int>* types) {
  found.RemoveAll();
  MCLayout* layout = Layout();
  CArray<int, int>& wanted = types ? *types : m_selectionTypes;
  // An empty filter would match every kind: nothing is wanted.
  if (!layout || !rect || !m_pPerformance || wanted.GetSize() == 0 || !m_pView->GetSafeHwnd()) return 0;
  CClientDC dc(m_pView);
  Prepare(&dc);
  ACHitTest hit;
  hit.SetLayout(layout, LayoutIndex());
  hit.AddEvtTypes(wanted);
  hit.SetRect(rect);
  hit.SetDC(&dc);
  hit.Apply(m_pPerformance);
  MCEventPtrList hits;
  hits.AddTail(&hit.GetEvents());
  m_pView->FilterSelection(hits);
  found.AddTail(&hits);
  return found.IsEmpty() ? 0 : 1;
}

void CMusicCursor::HitTest(CDC* dc, CPoint* point) {
  m_pMeasureColumn = FindMeasureColumn(point);
  m_pMeasureColumnData =
      m_pMeasureColumn ? dynamic_cast<DCsvConductorMeasure*>(m_pMeasureColumn->GetData(2, 0)) : nullptr;
  // The move's own DC, prepared by the view: no second one for the lookup.
  m_pMeasure = dc ? FindMeasure(dc, point) : FindMeasure(point);
  if (m_pMeasure != m_pDrawnMeasure) m_flags |= kChanged | kMeasureChanged;
  ECBase* target = nullptr;
  const int first = m_targetTypes.GetSize() ? m_targetTypes[0] : -1;
  switch (first) {
    case 17: target = m_pConductorStaff; break;
    case 32: target = m_pMeasure; break;
    case 55: target = m_pMeasure ? m_pMeasure->GetAncestor(55, -1) : nullptr; break;
    default:
      if (m_pMeasure && first >= 0) {
        // The measure's own position is the origin of what it holds.
        DCsvBase* data = ToolDisplay(m_pMeasure);
        const CPoint at = data ? CPoint(data->GetVirtualPosition((BYTE)LayoutIndex(), 1, 0, 0) -
                                        data->GetPosition((BYTE)LayoutIndex(), 1, 0, 0))
                               : CPoint(0, 0);
        // At the point first, a pixel around only when nothing is there.
        for (const CSize box : {CSize(2, 2), dc ? PixelBox(dc, 1) : CSize()}) {
          if (box.cx == 0) break;  // no device: the point alone
          ACHitTest hit;
          hit.SetLayout(Layout(), LayoutIndex());
          hit.AddEvtTypes(m_targetTypes);
          hit.SetPoint(*point, box);
          hit.SetMaxEventCount(1);
          hit.SetDC(dc);
          hit.SetOrigin(at);
          hit.Apply(m_pMeasure);
          if (!hit.GetEvents().IsEmpty()) {
            target = hit.GetEvents().GetHead();
            break;
          }
        }
      }
      break;
  }
  if (target != m_pTarget) {
    m_pTarget = target;
    m_flags |= kChanged;
  }
}

void CMusicCursor::UpdateTime(CDC*, CPoint* point) {
  if (!m_pMeasureColumnData) {
    m_time = MCTime::TimeNull();
    return;
  }
  const MCTime t = m_pMeasureColumnData->GetTimeForXPosition(point->x, (m_flags & kSnap) ? 1 : 0);
  if (t != m_time) {
    m_time = t;
    m_flags |= kChanged;
  }
}

void CMusicCursor::UpdatePoint(CDC*, CPoint* point) {
  if (!m_pMeasureColumnData) {
    m_point = CPoint(0, 0);
    return;
  }
  if (*point != m_point) {
    m_point = *point;
    m_flags |= kChanged;
  }
}

void CMusicCursor::DrawFeedback(CDC* dc) {
  const int mode = GetFeedbackMode();
  if (mode != 0) {
    if (m_pMeasure != m_pDrawnMeasure) {
      if (m_moveDrawing && m_feedbackDrawn && m_pDrawnMeasure)
        TakeFeedbackAway(dc);
      else
        InvalidateTarget(dc, m_pDrawnMeasure);
    }
    const int ring = mode == 2 || mode == 3, ruler = mode == 1 || mode == 3;
    if (m_moveDrawing && m_feedbackDrawn && m_pMeasure && m_pMeasure == m_pDrawnMeasure) {
      // The same measure as drawn last: only what this move's drawing
      // covered needs the ring and ruler again.
      if (ring) PaintRing(dc, &m_touched);
      if (ruler) {
        // The marks depend on x alone: overlapping areas are painted as one
        // span, each mark once. The band is the one found when the measure's
        // feedback was drawn whole, as the ring's frame is.
        const CRect band = RulerBand(dc, m_drawnRulerBand);
        std::vector<CRect> spans;
        for (const CRect& area : m_touched) {
          CRect common;
          if (common.IntersectRect(&band, &area)) spans.push_back(area);
        }
        for (const CRect& span : MergedSpans(spans, 1)) PaintRuler(dc, &span);
      }
    } else {
      if (ring) DrawRegion(dc);
      if (ruler) DrawRuler(dc);
      m_feedbackDrawn = m_pMeasure ? 1 : 0;
      m_drawnRing = ring && m_pMeasure ? m_ringFrame : CRect();
      m_drawnRulerBand = ruler ? RulerFrame() : CRect();
    }
  }
  m_pDrawnMeasure = m_pMeasure;
  m_flags &= (unsigned char)~kMeasureChanged;
}

void CMusicCursor::BeginMoveDrawing() {
  m_moveDrawing = 1;
  m_touched.clear();
}

void CMusicCursor::EndMoveDrawing() {
  m_moveDrawing = 0;
  m_touched.clear();
}

std::vector<CRect> CMusicCursor::TouchedWithin(CDC* dc, CRect viewRect) {
  m_pView->VPtoDP(dc, &viewRect);
  viewRect.NormalizeRect();
  viewRect.InflateRect(1, 1);  // the line's ends are rounded twice
  std::vector<CRect> parts;
  CRect common;
  for (const CRect& area : m_touched)
    if (common.IntersectRect(&viewRect, &area)) parts.push_back(common);
  return parts;
}

void CMusicCursor::Touched(CDC* dc, CRect viewRect) {
  if (!m_moveDrawing || viewRect.IsRectNull()) return;
  m_pView->VPtoDP(dc, &viewRect);
  viewRect.NormalizeRect();
  viewRect.InflateRect(2, 2);  // pens and rounding reach a pixel past the area
  // An area inside one already noted adds nothing to repaint.
  CRect common;
  for (const CRect& area : m_touched)
    if (common.IntersectRect(&area, &viewRect) && common == viewRect) return;
  m_touched.push_back(viewRect);
}

void CMusicCursor::TouchedPixels(CRect deviceRect) {
  if (m_moveDrawing && !deviceRect.IsRectEmpty()) m_touched.push_back(deviceRect);
}

void CMusicCursor::DrawRuler(CDC* dc) { PaintRuler(dc, nullptr); }

namespace {

// The staff (track) whose ruler a staff measure shows; 2047 for none.
int RulerTrack(ECMeasure* measure) {
  MCVoiceTrack* word = measure->GetVoiceTrack();
  const unsigned value = word ? word->GetValue() : 0x8000;
  return (value & 0x8000) ? 2047 : (int)(value >> 4);
}

}  // namespace

void CMusicCursor::PaintRuler(CDC* dc, const CRect* within) {
  if (!m_pMeasureColumnData || !m_pMeasure) return;
  CPoint origin(0, 0);
  m_pView->VPtoLP(&origin, 1);
  CRect clip;
  if (within) {
    clip = *within;
    dc->DPtoLP(&clip);
    clip.NormalizeRect();
  }
  m_pMeasureColumnData->DrawRuler(dc, origin, RulerTrack(m_pMeasure), within ? &clip : nullptr);
}

CRect CMusicCursor::RulerFrame() {
  CRect band;
  if (!m_pMeasureColumnData || !m_pMeasure) return band;
  m_pMeasureColumnData->GetRulerFrame(&band, RulerTrack(m_pMeasure));
  band.NormalizeRect();
  // Half a notehead around: the marks' lengths are rounded to pixels.
  const int h = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  band.InflateRect(h / 2, h / 2);
  return band;
}

CRect CMusicCursor::RulerBand(CDC* dc, CRect band) {
  if (band.IsRectNull()) return band;
  m_pView->VPtoDP(dc, &band);
  band.NormalizeRect();
  band.InflateRect(2, 2);
  return band;
}

CRect CMusicCursor::MeasureArea(CDC* dc, ECBase* measure, int pixels) {
  DCsvBase* data = ToolDisplay(measure, 1);
  if (!data) return CRect();
  CRect r;
  data->GetVirtualFrame((BYTE)LayoutIndex(), &r, 1, 0, 0);
  r.NormalizeRect();
  r.InflateRect(0, pixels * OnePixel(dc).cy);
  return r;
}

void CMusicCursor::DrawRegion(CDC* dc) { PaintRing(dc, nullptr); }

void CMusicCursor::PaintRing(CDC* dc, const std::vector<CRect>* within) {
  if (!m_pMeasure) return;
  // A whole draw finds the frame; the repaints of the same measure after it
  // take it from there.
  if (!within || m_ringMeasure != m_pMeasure) {
    m_ringFrame = MeasureArea(dc, m_pMeasure, 1);
    m_ringMeasure = m_pMeasure;
  }
  CRect r = m_ringFrame;
  if (r.IsRectEmpty()) return;
  m_pView->VPtoDP(dc, &r);
  r.NormalizeRect();
  // Four one-pixel sides (the whole rectangle when it has no inside): the
  // halftone is aligned to the window, so pieces match one fill.
  CRect sides[4] = {CRect(r.left, r.top, r.right, r.top + 1), CRect(r.left, r.bottom - 1, r.right, r.bottom),
                    CRect(r.left, r.top, r.left + 1, r.bottom), CRect(r.right - 1, r.top, r.right, r.bottom)};
  int count = 4;
  if (r.Width() <= 2 || r.Height() <= 2) {
    sides[0] = r;
    count = 1;
  }
  std::vector<CRect> pieces;
  for (int i = 0; i < count; ++i) {
    if (!within) {
      pieces.push_back(sides[i]);
      continue;
    }
    std::vector<CRect> side;
    for (const CRect& area : *within) {
      CRect box;
      if (box.IntersectRect(&sides[i], &area)) side.push_back(box);
    }
    // Pieces of a one-pixel side are spans along it: overlapping ones are
    // painted once (the whole-rectangle case keeps its pieces).
    if (count == 4) side = MergedSpans(std::move(side), i < 2 ? 1 : 0);
    pieces.insert(pieces.end(), side.begin(), side.end());
  }
  // Most moves touch only the ring's inside: the DC is left alone.
  if (pieces.empty()) return;
  const int saved = dc->SaveDC();
  dc->SetMapMode(MM_TEXT);
  dc->SetViewportOrg(0, 0);
  dc->SetWindowOrg(0, 0);
  CBrush* old = dc->SelectObject(CDC::GetHalftoneBrush());
  for (const CRect& box : pieces) dc->PatBlt(box.left, box.top, box.Width(), box.Height(), PATCOPY);
  dc->SelectObject(old);
  dc->RestoreDC(saved);
}

void CMusicCursor::TakeFeedbackAway(CDC* dc) {
  const CRect area = MeasureArea(dc, m_pDrawnMeasure, 2);
  m_feedbackDrawn = 0;
  if (area.IsRectEmpty()) return;
  // Two pixels around each side of the ring and around the ruler's band,
  // within the area a whole refresh of the measure would copy.
  const CSize one = OnePixel(dc);
  const int dx = 2 * one.cx, dy = 2 * one.cy;
  std::vector<CRect> pieces;
  if (!m_drawnRing.IsRectEmpty()) {
    const CRect& r = m_drawnRing;
    pieces = {CRect(r.left - dx, r.top - dy, r.right + dx, r.top + dy),
              CRect(r.left - dx, r.bottom - dy, r.right + dx, r.bottom + dy),
              CRect(r.left - dx, r.top - dy, r.left + dx, r.bottom + dy),
              CRect(r.right - dx, r.top - dy, r.right + dx, r.bottom + dy)};
  }
  if (!m_drawnRulerBand.IsRectNull()) {
    CRect band = m_drawnRulerBand;
    band.InflateRect(dx, dy);
    pieces.push_back(band);
  }
  for (const CRect& piece : pieces) {
    CRect inside;
    if (inside.IntersectRect(&piece, &area)) m_pView->Refresh(dc, inside);
  }
}

void CMusicCursor::InvalidateTarget(CDC* dc, ECBase* measure) {
  if (!measure) return;
  if (measure == m_pDrawnMeasure) m_feedbackDrawn = 0;
  CRect r = MeasureArea(dc, measure, 2);
  if (!r.IsRectEmpty()) m_pView->Refresh(dc, r);
}

void CMusicCursor::ShowStatus(CString& text) {
  if (SCStatus::s_actionCount.load() > 4 || !m_pPerformance) return;
  auto* status = new SCStatus(1800, text);
  status->Apply(m_pPerformance);
}
