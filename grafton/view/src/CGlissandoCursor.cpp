/*
 * Turns a press, drag and release in the score view into glissando commands for the selected
 * notes. The press and each drag step send the events found as a selection state, and the release
 * sends the closing state and then reads the document's selection, so that order matters. With
 * more than one event selected, Apply splits the selection into runs and adds one command for each
 * under a single undo label.
 */
#include "grafton/CGlissandoCursor.h"

#include "grafton/CCsvCommands.h"
#include "grafton/CGrafton.h"
#include "interface/controls/MCTimeEdit.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"

CGlissandoCursor::CGlissandoCursor(CGrafton* view) : CMusicCursor(view) {
  SetSnap(1);
  SetFlag(kVisible, 0);
  m_targetTypes.RemoveAll();
  m_targetTypes.Add(37);
  m_selectionTypes.RemoveAll();
  m_selectionTypes.Add(37);
  m_hCursor = CrossCursor();
}

CGlissandoCursor::~CGlissandoCursor() = default;

int CGlissandoCursor::OnMouseMove(CPoint* point) {
  CMusicCursor::OnMouseMove(point);
  if (!point || !m_pView->GetSafeHwnd()) return 0;
  CClientDC dc(m_pView);
  Prepare(&dc);
  CPoint p = *point;
  m_pView->DPtoVP(&dc, &p, 1);
  HitTest(&dc, &p);
  UpdateTime(&dc, &p);
  if (m_flags & kChanged) {
    UpdateStatus();
    m_flags &= (unsigned char)~kChanged;
  }
  return m_pTarget ? 1 : 0;
}

void CGlissandoCursor::UpdateStatus() {
  CString text;
  if (m_pTarget) {
    MCTime t = m_time;
    MCTimeEdit::FormatTimeString(text, t, 1, 0, 0);
  }
  ShowStatus(text);
}

void CGlissandoCursor::Select(int code, MCEventPtrList* elements, int dynamic) {
  if (!m_pPerformance) return;
  auto* state = elements ? new SCSelection(code, elements) : new SCSelection(code);
  state->SetDynamic(dynamic);
  state->SetSynchronous(1);
  // OnMouseUp reads the document's selection as soon as Select returns, which is why the state is
  // applied synchronously.
  if (m_pView->GetSafeHwnd()) state->SetFocusWnd(m_pView->m_hWnd);
  state->Apply(m_pPerformance);
}

int CGlissandoCursor::OnMouseDown(UINT, CPoint* point) {
  MCEventPtrList found;
  // A press that meets no target still sends state 1700, without events, so it is not simply
  // ignored.
  if (point && FindEventsAtPoint(point, found, &m_targetTypes))
    Select(1701, &found, 1);
  else
    Select(1700, nullptr, 1);
  return 0;  // the view starts its band
}

int CGlissandoCursor::OnMouseDrag(UINT, CPoint* point) {
  if (!point) return 1;
  OnMouseMove(point);
  m_pView->UpdateDragRect(*point, TRUE);
  CRect band = m_pView->GetDragRect();
  MCEventPtrList found;
  if (FindEventsInRect(&band, found, &m_selectionTypes))
    Select(1701, &found, 1);
  else
    Select(1700, nullptr, 1);
  return 1;
}

int CGlissandoCursor::OnMouseUp(UINT, CPoint*) {
  Select(1702, nullptr, 0);
  MCOpusDoc* doc = m_pView->GetDocument();
  if (!doc || doc->GetSelection().GetCount() <= 1) return 0;
  ECBase* prototype = SCMode::GetEvent();
  if (!prototype) return 1;
  // Apply lets go of the prototype itself when it returns 1. Only a 0 leaves that to the caller,
  // so the Ref and Unref pair runs once on either path.
  if (!Apply(prototype, nullptr)) {
    prototype->Ref();
    prototype->Unref(1);
  }
  return 0;
}

int CGlissandoCursor::Apply(ECBase* element, MCCommandList*) {
  if (!element) return 0;
  MCOpusDoc* doc = m_pView->GetDocument();
  if (!doc || !m_pPerformance) return 0;
  CsvEventList ordered, run;
  CollectByVoiceAndTrack(doc->GetSelection(), ordered);
  MCCommandList list;
  POSITION pos = ordered.GetHeadPosition();
  // ParseSelection moves pos on and refills run at each call. An empty run does not end the loop;
  // it only adds no command.
  while (CCsvAddGlissando::ParseSelection(ordered, pos, run))
    if (!run.IsEmpty()) list.AddTail(new CCsvAddGlissando(run));
  // Nothing to add: no empty step in the undo list.
  if (!list.IsEmpty()) {
    CString label;
    label.LoadString(14128);
    MCCommandMgr::BeginUndo(m_pPerformance, label);
    list.SetSynchronous(1);
    list.Apply(m_pPerformance);
    MCCommandMgr::EndUndo(m_pPerformance);
    doc->SetModifiedFlag(1);
  }
  element->Ref();
  element->Unref(1);
  return 1;
}
