/*
 * Turns mouse input on a score view into selection states: a click picks elements, a drag collects
 * them in a rubber band, and a release that leaves nothing selected starts a blinking caret.
 * Select applies the states to the performance, and the handlers read the outcome back from the
 * document's selection. A press stops the caret before it looks for hits, drag steps select as the
 * band grows, and the release closes the selection. CEraseCursor keeps this path with its own
 * target list and issues a delete on release.
 */
#include "grafton/CSelectCursor.h"

#include "grafton/ACHitTest.h"
#include "grafton/CGrafton.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/ToolCursors.h"
#include "interface/controls/MCTimeEdit.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "platform/ui.h"

namespace {

// What a click looks for, the note first; frames, beams, barlines,
// measures and staves last.
const int kPointTypes[] = {37, 0,  1,  2,  8,  13, 14, 20, 21, 24, 26, 27, 29, 30, 31, 33, 35, 36,
                           40, 43, 50, 51, 54, 57, 59, 60, 62, 64, 65, 66, 67, 25, 7,  5,  32, 55};
// The kinds a rubber band may collect, each switched by a preference.
const int kBandTypes[] = {0,  1,  2,  5,  7,  13, 14, 20, 21, 26, 27, 29, 30, 33, 36,
                          37, 40, 43, 50, 51, 54, 57, 59, 60, 62, 64, 65, 66, 67};
// The eraser's targets: the point kinds without 7, 20, 26, 27 and 31.
const int kErasable[] = {0,  1,  2,  8,  13, 14, 21, 24, 25, 29, 30, 33, 35, 36, 37, 40,
                         43, 50, 51, 54, 57, 59, 60, 62, 64, 65, 66, 67, 5,  32, 55};

}  // namespace

CSelectCursor::CSelectCursor(CGrafton* view) : CMusicCursor(view), m_bCaretOn(0), m_nCaretTimer(0) {
  m_flags |= kSnap;
  SetFeedbackMode(0);
  for (int id : kPointTypes) m_targetTypes.Add(id);
  for (int id : kBandTypes) {
    // Until a preference says otherwise, a band collects just kinds 37 and 27.
    const int byDefault = id == 37 || id == 27 ? 1 : 0;
    if (LoadIntPreference("Settings\\Select\\Drag", GetEventString(id), byDefault)) m_selectionTypes.Add(id);
  }
}

CSelectCursor::~CSelectCursor() { StopCaret(); }

void CSelectCursor::Show() {
  if (m_flags & kVisible) return;
  m_flags |= kVisible;
  if (!m_pView->GetSafeHwnd()) return;
  CClientDC dc(m_pView);
  Prepare(&dc);
  Draw(&dc);
}

void CSelectCursor::Hide() {
  if (!(m_flags & kVisible)) return;
  m_flags &= (unsigned char)~kVisible;
  const int state = GetFeedbackMode();
  if (state >= 1 && state <= 3 && m_pView->GetSafeHwnd()) {
    CClientDC dc(m_pView);
    Prepare(&dc);
    InvalidateTarget(&dc, m_pTarget);
  }
}

void CSelectCursor::Draw(CDC* dc) { DrawFeedback(dc); }

int CSelectCursor::OnMouseMove(CPoint* point) {
  if (!point || !m_pView->GetSafeHwnd()) return 1;
  CClientDC dc(m_pView);
  Prepare(&dc);
  CPoint p = *point;
  m_pView->DPtoVP(&dc, &p, 1);
  const CPoint kept = m_point;
  HitTest(&dc, &p);
  UpdateTime(&dc, &p);
  UpdatePoint(&dc, &p);
  if (m_flags & kChanged) {
    if (!m_pMeasure) {
      Hide();
      Reset();
      Show();
    } else {
      Draw(&dc);
    }
    m_flags &= (unsigned char)~kChanged;
  }
  UpdateStatus();
  // Moving does not move where a paste goes: the last click does.
  m_point = kept;
  return 1;
}

void CSelectCursor::Select(int code, MCEventPtrList* elements, int dynamic) {
  if (!m_pPerformance) return;
  auto* state = elements ? new SCSelection(code, elements) : new SCSelection(code);
  state->SetDynamic(dynamic);
  state->SetSynchronous(1);
  if (m_pView->GetSafeHwnd()) state->SetFocusWnd(m_pView->m_hWnd);
  state->Apply(m_pPerformance);
}

// Tests the visible events for kind 25 alone and returns the last hit; null without a layout, a
// point, a window or a hit.
ECBase* CSelectCursor::LastFrameAt(CPoint* point) {
  MCLayout* layout = Layout();
  if (!layout || !point || !m_pView->GetSafeHwnd()) return nullptr;
  CClientDC dc(m_pView);
  Prepare(&dc);
  CPoint p = *point;
  m_pView->DPtoVP(&dc, &p, 1);
  MCEventPtrList visible;
  m_pView->GetVisibleEvents(visible, &dc);
  ACHitTest frames;
  frames.AddEvtType(25);
  frames.SetLayout(layout, LayoutIndex());
  frames.SetPoint(p, CSize(2, 2));
  frames.SetDC(&dc);
  frames.SetVoice(m_pView->GetVoice());
  frames.Apply(&visible, 0);
  return frames.GetEvents().IsEmpty() ? nullptr : frames.GetEvents().GetTail();
}

int CSelectCursor::OnMouseDown(UINT flags, CPoint* point) {
  EndEdit();
  // The caret's inverted line has to go before the selection changes what is drawn.
  StopCaret();
  const int ctrl = (flags & MK_CONTROL) ? 1 : 0;
  MCEventPtrList hits;
  if (!FindEventsAtPoint(point, hits, nullptr)) {
    // With Ctrl held, a click on nothing sends no state, so the selection stands and a band drawn
    // next can build on it.
    if (!ctrl) Select(1700, nullptr, 1);
    return 0;
  }
  // The hit test keeps the first element it meets, which may be a frame
  // over the element clicked: look again without frames.
  if (hits.GetCount() == 1 && hits.GetHead()->GetEventId() == 25) {
    CArray<int, int> others;
    for (INT_PTR i = 0; i < m_targetTypes.GetSize(); ++i)
      if (m_targetTypes[i] != 25) others.Add(m_targetTypes[i]);
    MCEventPtrList under;
    // With a frame over a note this gives both frame and note; the loops below then drop the
    // frame.
    if (FindEventsAtPoint(point, under, &others)) hits.AddTail(&under);
  }
  // Frames alone: the last one; otherwise frames give way to the rest.
  bool allFrames = true;
  for (POSITION pos = hits.GetHeadPosition(); pos;)
    if (hits.GetNext(pos)->GetEventId() != 25) allFrames = false;
  if (allFrames) {
    // The hit test stops at the first frame it meets: among every frame
    // under the point the last one (drawn on top) is taken.
    ECBase* last = LastFrameAt(point);
    if (!last) last = hits.GetTail();
    hits.RemoveAll();
    hits.AddTail(last);
  } else {
    for (POSITION pos = hits.GetHeadPosition(); pos;) {
      // GetNext moves pos on before the node is removed, so the walk goes on from a valid place.
      POSITION here = pos;
      if (hits.GetNext(pos)->GetEventId() == 25) hits.RemoveAt(here);
    }
  }
  // A measure stands for its staff's measures of the system.
  MCLayout* layout = Layout();
  // Gathered apart and added after the loop, so the loop does not walk over measures it has added
  // itself; the two Find calls keep out duplicates.
  MCEventPtrList measures;
  for (POSITION pos = hits.GetHeadPosition(); pos;) {
    ECBase* hit = hits.GetNext(pos);
    if (hit->GetEventId() != 32 || !layout) continue;
    MCEventPtrList system;
    layout->GetMeasures(m_pConductorStaff, static_cast<ECMeasure*>(hit), system, 0);
    for (POSITION s = system.GetHeadPosition(); s;) {
      ECBase* m = system.GetNext(s);
      if (!hits.Find(m) && !measures.Find(m)) measures.AddTail(m);
    }
  }
  hits.AddTail(&measures);
  MCOpusDoc* doc = m_pView->GetDocument();
  bool anySelected = false;
  for (POSITION pos = hits.GetHeadPosition(); pos && doc;)
    if (doc->GetSelection().Find(hits.GetNext(pos))) anySelected = true;
  if (anySelected && ctrl) {
    Select(1703, &hits, 0);
    return 1;
  }
  if (!anySelected) {
    Select(ctrl ? 1704 : 1701, &hits, 0);
    if (BeginEdit(hits.GetHead(), 0)) return 1;
  }
  // Reached also by a plain click on an element already selected: no new selection is sent, so the
  // whole selection can be dragged. BeginEdit returns 0 in this class, so a newly selected element
  // goes on to the drag too.
  m_pView->DoDrag(*point);
  return 1;
}

int CSelectCursor::OnMouseDrag(UINT flags, CPoint* point) {
  // Marks left by earlier moves are taken off once, on the first step; with mode 0 set, later
  // steps skip this.
  if (GetFeedbackMode()) {
    if (m_pView->GetSafeHwnd()) {
      CClientDC dc(m_pView);
      Prepare(&dc);
      InvalidateTarget(&dc, m_pTarget);
    }
    SetFeedbackMode(0);
  }
  OnMouseMove(point);
  m_pView->UpdateDragRect(*point, TRUE);
  CRect band = m_pView->GetDragRect();
  MCEventPtrList found;
  const int ctrl = (flags & MK_CONTROL) ? 1 : 0;
  if (FindEventsInRect(&band, found, nullptr))
    Select(ctrl ? 1702 : 1701, &found, 1);
  else if (!ctrl)
    Select(1700, nullptr, 1);
  return 1;
}

int CSelectCursor::OnMouseUp(UINT flags, CPoint* point) {
  if (point && m_pView->GetSafeHwnd()) {
    CClientDC dc(m_pView);
    Prepare(&dc);
    CPoint p = *point;
    m_pView->DPtoVP(&dc, &p, 1);
    // The release point is kept here as the place for a paste; OnMouseMove puts the old one back
    // after each move.
    m_point = p;
  }
  SetFeedbackMode(0);
  // The drag's states went out with dynamic 1; this one, without elements and with 0, ends the
  // series.
  Select(1702, nullptr, 0);
  MCOpusDoc* doc = m_pView->GetDocument();
  if (!doc || doc->GetSelection().IsEmpty()) {
    if ((flags & MK_CONTROL) && m_time != MCTime::TimeNull() && m_pPerformance) {
      auto* locate = new SCTime(1901, m_time);
      locate->SetSynchronous(1);
      locate->Apply(m_pPerformance);
    }
    StartCaret(point);
  }
  return 0;
}

int CSelectCursor::OnTimer(UINT id) {
  if (id != kCaretTimerId) return 0;
  ToggleCaret();
  return 1;
}

void CSelectCursor::UpdateStatus() {
  CString text;
  if (m_pMeasure) {
    MCTime t = m_time;
    MCTimeEdit::FormatTimeString(text, t, 1, 0, 0);
  }
  ShowStatus(text);
}

int CSelectCursor::BeginEdit(ECBase*, int flag) {
  if (flag) EndEdit();
  return 0;
}

int CSelectCursor::EndEdit() { return 1; }

void CSelectCursor::StartCaret(CPoint* point) {
  if (m_nCaretTimer || !m_pMeasureColumnData || !point || !m_pView->GetSafeHwnd()) return;
  {
    CClientDC dc(m_pView);
    Prepare(&dc);
    CPoint p = *point;
    m_pView->DPtoVP(&dc, &p, 1);
    m_pMeasureColumnData->CalcCursorPosition(p, &m_caretLine, 1, nullptr, nullptr);
  }
  SetFeedbackMode(1);
  OnMouseMove(point);
  m_nCaretTimer = m_pView->SetTimer(kCaretTimerId, ::GetCaretBlinkTime(), nullptr);
  // Shows the caret at once; the timer would first do so after a blink interval.
  ToggleCaret();
}

void CSelectCursor::ToggleCaret() {
  if (!m_pView->GetSafeHwnd()) return;
  CClientDC dc(m_pView);
  Prepare(&dc);
  CRect r(m_caretLine.Top(), m_caretLine.Bottom());
  r.NormalizeRect();
  // An upright line has the same x at top and bottom, so its rectangle is empty: x 100 to 100
  // becomes 100 to 101 with a pixel of one unit.
  r.right += OnePixel(&dc).cx;
  m_pView->VPtoLP(&r);
  // Inverting the same rectangle twice restores the screen, so m_caretLine must not change while
  // the caret is lit.
  dc.InvertRect(&r);
  m_bCaretOn = !m_bCaretOn;
}

void CSelectCursor::StopCaret() {
  if (!m_nCaretTimer) return;
  if (m_pView->GetSafeHwnd()) {
    m_pView->KillTimer(m_nCaretTimer);
    CClientDC dc(m_pView);
    Prepare(&dc);
    CRect r(m_caretLine.Top(), m_caretLine.Bottom());
    r.NormalizeRect();
    r.right += OnePixel(&dc).cx;
    // Redraws the strip rather than inverting it, which is right in either phase of the blink.
    m_pView->Refresh(&dc, r);
    InvalidateTarget(&dc, m_pTarget);
  }
  m_nCaretTimer = 0;
  m_bCaretOn = 0;
  SetFeedbackMode(0);
}

// ---------------------------------------------------------------------------
// CEraseCursor

CEraseCursor::CEraseCursor(CGrafton* view) : CSelectCursor(view) {
  m_flags |= kSnap;
  m_flags &= (unsigned char)~kVisible;
  // The base constructor has filled this list with the point kinds. The band's kinds are left as
  // they are, so an eraser's drag follows the Select preferences.
  m_targetTypes.RemoveAll();
  for (int id : kErasable) m_targetTypes.Add(id);
  m_hCursor = LoadToolCursor(IDC_TOOL_ERASE);
}

int CEraseCursor::OnMouseUp(UINT flags, CPoint* point) {
  CSelectCursor::OnMouseUp(flags, point);
  // Comes after the base has closed the selection, so that the delete meets its final state.
  m_pView->OnEditDelete();
  return 0;
}
