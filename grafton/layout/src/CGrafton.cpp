/*
 * Shows the selected layout of a document in a scrolling view and carries out selection, highlight
 * and delete on its events. SetDocument supplies the base event; from the conductor, the display
 * data on its conductor staff leads to the layout manager and so to the selected layout, without
 * which drawing and searching do nothing. OnPrepareDC sets the zoomed mapping on which
 * highlighting also relies. Deleting turns the selection into commands, applied within one undo
 * step.
 */
#include "grafton/CGrafton.h"

#include <algorithm>

#include "grafton/ACDraw.h"
#include "grafton/ACHitTest.h"
#include "grafton/CAutoNote.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/states/SCBase.h"

// Percent of the last, full or partial, quarter that DurFunc lets sound.
int CGrafton::s_nDurFuncGate = 95;

namespace {

// Null when the event is null or its data in that slot is missing or of another type, so callers
// must test the result.
DCsvBase* DisplayOf(ECBase* event) { return event ? dynamic_cast<DCsvBase*>(event->GetData(2, 0)) : nullptr; }

}  // namespace

CGrafton::CGrafton() : m_pAutoNote(std::make_unique<CAutoNote>()) {}

// Defined here, where CAutoNote is a complete type, as the unique_ptr needs to delete it.
CGrafton::~CGrafton() = default;

void CGrafton::SetDocument(MCOpusDoc* document) {
  m_pDocument = document;
  m_pPerformance = document ? document->GetBaseEvent() : nullptr;
}

MCLayoutMgr* CGrafton::GetLayoutMgr() const {
  ECConductor* conductor = GetConductor();
  ECConductorStaff* staff = conductor ? conductor->GetConductorStaff() : nullptr;
  auto* data = staff ? dynamic_cast<DCsvConductorStaff*>(staff->GetData(2, 0)) : nullptr;
  return data ? data->GetLayoutMgr() : nullptr;
}

MCLayout* CGrafton::GetSelectedLayout() const {
  MCLayoutMgr* mgr = GetLayoutMgr();
  return mgr ? mgr->GetSelectedLayout() : nullptr;
}

// Also 0 when there is no layout manager, so 0 alone does not show that a layout exists.
int CGrafton::GetSelectedLayoutIndex() const {
  MCLayoutMgr* mgr = GetLayoutMgr();
  return mgr ? mgr->GetSelectedLayoutIndex() : 0;
}

void CGrafton::SetZoom(int percent) {
  m_nZoom = std::clamp(percent, 10, 800);
  SetNeedsDraw(TRUE);
  if (m_hWnd) Invalidate(FALSE);
}

// Takes magnitudes, since an extent may come negative: 12240 by -15840 gives 12240 by 15840.
void CGrafton::UpdateViewSize() {
  MCLayout* layout = GetSelectedLayout();
  if (!layout) return;
  CSize size = layout->GetBackgroundSize();
  SetViewSize(CSize(std::abs(size.cx), std::abs(size.cy)));
}

void CGrafton::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) {
  MCScrollView::OnPrepareDC(pDC, pInfo);
  if (pDC->IsPrinting()) return;
  const int ppi = pDC->GetDeviceCaps(LOGPIXELSX);
  pDC->SetMapMode(MM_ANISOTROPIC);
  pDC->SetWindowExt(1440, 1440);
  // 1440 logical units make one inch at 100 percent: at 96 pixels per inch and zoom 150 they cover
  // 144 pixels. The minus sign makes y grow upwards.
  pDC->SetViewportExt(MulDiv(ppi, m_nZoom, 100), -MulDiv(ppi, m_nZoom, 100));
}

void CGrafton::OnDraw(CDC* pDC) {
  ECConductor* conductor = GetConductor();
  MCLayout* layout = GetSelectedLayout();
  if (!conductor || !layout) return;
  ECConductorStaff* cs = conductor->GetConductorStaff();
  CRect area = m_rectDraw;  // view coordinates
  area.NormalizeRect();
  const int saved = pDC->SaveDC();
  // Drawn at view coordinates: the scroll offset becomes the window origin.
  pDC->SetWindowOrg(m_ptOffset);
  // Top and bottom are swapped back after normalizing, because the larger y is the upper edge in
  // this mapping.
  CRect clip(area.left, area.bottom, area.right, area.top);
  ACDraw draw;
  draw.SetDC(pDC);
  draw.SetClipRect(&clip);
  draw.SetConductor(conductor);
  draw.SetLayoutID((BYTE)GetSelectedLayoutIndex());
  for (int page = 0; page < layout->GetNumberOfVirtualPages(); ++page) {
    CRect paper = layout->GetPageRect(page, -1, -1);
    paper.NormalizeRect();
    CRect meet;
    if (!meet.IntersectRect(&paper, &area)) continue;
    MCTime from, to;
    if (!layout->GetTimeRangeForPage(page, page, from, to)) continue;
    for (int staff = 0; staff <= cs->GetMaxStaffNumber(); ++staff) {
      // Staff 0 is exempt from the hidden test.
      if (staff > 0 && DisplayOf(cs->GetStaff(staff, 0)) && DisplayOf(cs->GetStaff(staff, 0))->IsHidden()) continue;
      CTypedPtrList<MCEventList, ECBase*> measures;
      cs->GetMeasures(staff, from, to, measures);
      for (POSITION pos = measures.GetHeadPosition(); pos;) {
        ECBase* m = measures.GetNext(pos);
        // The page's end time is exclusive: a measure starting exactly there is not drawn with
        // this page.
        if (*m->GetTime() < to) draw.Apply(m);
      }
    }
  }
  pDC->RestoreDC(saved);
}

// The list is emptied first, so an early return leaves it empty rather than stale.
void CGrafton::GetVisibleEvents(CTypedPtrList<MCEventList, ECBase*>& list, CDC* pDC) {
  list.RemoveAll();
  MCLayout* layout = GetSelectedLayout();
  if (!m_pPerformance || !layout || !pDC) return;
  CRect visible = m_rectView;
  DPtoVP(pDC, &visible);
  visible.NormalizeRect();
  ACInRect find;
  find.SetRect(&visible);
  find.SetLayout(layout, (unsigned char)GetSelectedLayoutIndex());
  find.m_pDC = pDC;
  find.m_pConductor = GetConductor();
  find.Apply(m_pPerformance);
  list.AddTail(&find.GetEvents());
}

void CGrafton::HighlightEvent(ECBase* event, CDC* pDC, int state) {
  if (!event) return;
  CTypedPtrList<MCEventList, ECBase*> one;
  one.AddTail(event);
  HighlightEvents(one, pDC, state);
}

// The caller's context is ignored; a client context of this view is prepared instead, and that
// must happen before the clip is converted to logical units.
void CGrafton::HighlightEvents(CTypedPtrList<MCEventList, ECBase*>& list, CDC*, int state) {
  if (list.IsEmpty() || !m_hWnd || !GetImage()) return;
  CClientDC dc(this);
  OnPrepareDC(&dc);
  CRect clip = m_rectView;
  DPtoLP(&dc, &clip);
  ACDisplayState show(state);
  show.SetView(this);
  show.SetBitmap(GetImage());
  show.SetConductor(GetConductor());
  show.SetLayoutID((BYTE)GetSelectedLayoutIndex());
  show.SetClipRect(&clip);
  show.SetOrigin(-m_ptOffset.x, -m_ptOffset.y);
  for (POSITION pos = list.GetHeadPosition(); pos;) show.Apply(list.GetNext(pos));
}

// Voice settings 8 and 14 let all voices through; otherwise events of voice 14 or 15 stay beside
// those of the chosen voice. With m_nVoice 1, an event of voice 2 goes and one of voice 15 stays.
// Events on hidden staves go in either case.
void CGrafton::FilterSelection(CTypedPtrList<MCEventList, ECBase*>& list) {
  ECConductor* conductor = GetConductor();
  const bool everyVoice = m_nVoice == 8 || m_nVoice == 14;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    // Kept because GetNext has already moved pos on, which lets RemoveAt drop this node without
    // breaking the walk.
    POSITION here = pos;
    ECBase* e = list.GetNext(pos);
    const int voice = e->GetVoice();
    bool drop = !everyVoice && voice != 14 && voice != 15 && voice != m_nVoice;
    if (!drop && conductor && e->GetTrack() > 0) {
      DCsvBase* staff = DisplayOf(conductor->GetTrack(1, e->GetTrack(), 0));
      drop = staff && staff->IsHidden();
    }
    if (drop) list.RemoveAt(here);
  }
}

void CGrafton::OnEditDelete() {
  if (!m_pDocument || !m_pPerformance) return;
  CTypedPtrList<MCEventList, ECBase*> selection;
  selection.AddTail(&m_pDocument->GetSelection());
  if (selection.IsEmpty()) return;
  MCCommandList commands;
  // The commands are built before the selection is cleared, and an empty set returns before an
  // undo step is opened.
  if (!ConfigureRemove(&selection, commands) || commands.IsEmpty()) return;
  CString format, label;
  format.LoadString(14100);
  label.Format(format, (const char*)GetEventString(selection.GetEventType()));
  MCCommandMgr::BeginUndo(m_pPerformance, label);
  auto* clear = new SCSelection(1700);
  if (m_hWnd) clear->SetFocusWnd(m_hWnd);
  clear->Apply(m_pPerformance);
  commands.SetSynchronous(1);
  commands.Apply(m_pPerformance);
  MCCommandMgr::EndUndo(m_pPerformance);
  m_pDocument->SetModifiedFlag(TRUE);
}

int CGrafton::DoDrag(CPoint) { return 0; }

// The id is reset even without a window, so a repeated call does nothing.
void CGrafton::KillDragScrollTimer() {
  if (m_nScrollTimer && m_hWnd) KillTimer(m_nScrollTimer);
  m_nScrollTimer = 0;
}

MCTime CGrafton::DurFunc(MCTime* duration, void*) {
  MCTime out(0.0f);
  const long q = MCTime::GlobalPPQ;
  if (!duration || q <= 0) return out;
  const unsigned t = (unsigned short)duration->GetTicks(q);
  // Nothing written plays for nothing (the rule below would wrap around).
  if (t == 0) return out;
  const unsigned r = t % q, b = t / q * q;
  // Only the last quarter is shortened. With 480 ticks a quarter, 720 gives 480 + 240 * 95 / 100 =
  // 708, and an exact 960 gives 480 + 456 = 936.
  const unsigned ticks = r ? b + r * s_nDurFuncGate / 100 : t - q + q * s_nDurFuncGate / 100;
  out.SetTicks((unsigned short)ticks, q);
  return out;
}
