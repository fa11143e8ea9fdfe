/*
 * Turns a mouse drag over notes into a slur or into ties. Press and each drag step apply a
 * selection state to the performance, built from the notes found under the point or inside the
 * band. Release ends that selection and, when two or more events are selected, passes the current
 * mode's element to the tool's own Apply. Both versions of Apply read the document's selection
 * rather than the hit target, so the selection states must have been applied before them.
 */
#include "grafton/CSlurCursor.h"

#include "grafton/CCsvCommands.h"
#include "grafton/CGrafton.h"
#include "interface/controls/MCTimeEdit.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"

namespace {

enum : UINT { IDS_SLUR_STEP = 14123, IDS_TIE_STEP = 14125 };

void SetupNoteSelect(CMusicCursor* tool, CArray<int, int>& targets, CArray<int, int>& inRect) {
  tool->SetSnap(1);
  targets.RemoveAll();
  targets.Add(37);
  inRect.RemoveAll();
  inRect.Add(37);
}

void SelectNotes(CGrafton* view, ECPerformance* performance, int code, MCEventPtrList* elements, int dynamic) {
  if (!performance) return;
  auto* state = elements ? new SCSelection(code, elements) : new SCSelection(code);
  state->SetDynamic(dynamic);
  state->SetSynchronous(1);
  if (view->GetSafeHwnd()) state->SetFocusWnd(view->m_hWnd);
  state->Apply(performance);
}

void ShowToolTime(CMusicCursor* tool, ECBase* target, const MCTime& time) {
  CString text;
  if (target) {
    MCTime t = time;
    MCTimeEdit::FormatTimeString(text, t, 1, 0, 0);
  }
  tool->ShowStatus(text);
}

// The release: the selection is ended; two or more notes take the palette's
// element, which goes when the tool refuses it.
void EndNoteSelect(CMusicCursor* tool, CGrafton* view, ECPerformance* performance) {
  SelectNotes(view, performance, 1702, nullptr, 0);
  MCOpusDoc* doc = view->GetDocument();
  if (!doc || doc->GetSelection().GetCount() < 2) return;
  ECBase* prototype = SCMode::GetEvent();
  if (!prototype) return;
  // A nonzero result means Apply has dealt with the element: the slur is in an add command, and
  // the tie tool has released its element itself. Releasing here after success would drop it a
  // second time.
  if (!tool->Apply(prototype, nullptr)) {
    prototype->Ref();
    prototype->Unref(1);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// CNoteBandCursor

CNoteBandCursor::CNoteBandCursor(CGrafton* view, int trackPoint) : CMusicCursor(view), m_bTrackPoint(trackPoint) {
  SetupNoteSelect(this, m_targetTypes, m_selectionTypes);
  SetFlag(kVisible, 0);
  m_hCursor = CrossCursor();
}

CNoteBandCursor::~CNoteBandCursor() = default;

int CNoteBandCursor::OnMouseMove(CPoint* point) {
  CMusicCursor::OnMouseMove(point);
  if (!point || !m_pView->GetSafeHwnd()) return 0;
  CClientDC dc(m_pView);
  Prepare(&dc);
  // A copy is converted, so this step leaves the caller's point in device coordinates, in which
  // OnMouseDrag passes it on to UpdateDragRect.
  CPoint p = *point;
  m_pView->DPtoVP(&dc, &p, 1);
  HitTest(&dc, &p);
  UpdateTime(&dc, &p);
  if (m_bTrackPoint) UpdatePoint(&dc, &p);
  if (m_flags & kChanged) {
    UpdateStatus();
    m_flags &= (unsigned char)~kChanged;
  }
  return m_pTarget ? 1 : 0;
}

void CNoteBandCursor::UpdateStatus() { ShowToolTime(this, m_pTarget, m_time); }

int CNoteBandCursor::OnMouseDown(UINT, CPoint* point) {
  MCEventPtrList found;
  if (point && FindEventsAtPoint(point, found, &m_targetTypes))
    SelectNotes(m_pView, m_pPerformance, 1701, &found, 1);
  else
    SelectNotes(m_pView, m_pPerformance, 1700, nullptr, 1);
  return 0;  // the view starts its band
}

int CNoteBandCursor::OnMouseDrag(UINT, CPoint* point) {
  if (!point) return 1;
  OnMouseMove(point);
  // The band has to take in the new point before it is read back. The notes are then searched
  // afresh for the whole band, so each step sends the full list and a note the band has left is
  // not in it.
  m_pView->UpdateDragRect(*point, TRUE);
  CRect band = m_pView->GetDragRect();
  MCEventPtrList found;
  if (FindEventsInRect(&band, found, &m_selectionTypes))
    SelectNotes(m_pView, m_pPerformance, 1701, &found, 1);
  else
    SelectNotes(m_pView, m_pPerformance, 1700, nullptr, 1);
  return 1;
}

int CNoteBandCursor::OnMouseUp(UINT, CPoint*) {
  EndNoteSelect(this, m_pView, m_pPerformance);
  return 0;
}

// ---------------------------------------------------------------------------
// CSlurCursor

CSlurCursor::CSlurCursor(CGrafton* view) : CNoteBandCursor(view, 1) {}

int CSlurCursor::Apply(ECBase* slur, MCCommandList* list) {
  if (!slur || !m_pPerformance) return 0;
  MCOpusDoc* doc = m_pView->GetDocument();
  if (!doc || doc->GetSelection().GetCount() < 2) return 0;
  CTypedPtrList<MCEventList, ECBase*>& selection = doc->GetSelection();
  ECBase* first = selection.GetHead();
  ECBase* staff = first ? first->GetAncestor(55, -1) : nullptr;
  // The refusals up to here leave the slur untouched. Time, track and voice come from the first
  // selected event, whatever the others have.
  if (!staff) return 0;
  if (MCTime* at = first->GetTime()) slur->SetTime(at);
  ACSetVoiceTrack voiceTrack(first->GetTrack(), first->GetVoice());
  voiceTrack.Apply(slur);
  // The slur's links to the notes are items of the add, placed in
  // selection order: undo removes them with the slur and redo makes them
  // again.
  auto fill = [&](CCAdd* add) {
    // Three selected notes give items with places 0, 1 and 2, and the slur itself follows as a
    // fourth item under the first note's staff.
    int index = 0;
    for (POSITION pos = selection.GetHeadPosition(); pos; ++index)
      add->Add(selection.GetNext(pos), slur, FCMidi::MidiNull())->SetPlace(index, -1);
    add->Add(slur, staff, FCMidi::MidiNull());
  };
  if (list) {
    auto* add = dynamic_cast<CCAdd*>(list->GetCommand(0, RUNTIME_CLASS(CCAdd)));
    if (!add) return 0;
    fill(add);
    return 1;
  }
  CString label;
  label.LoadString(IDS_SLUR_STEP);
  MCCommandMgr::BeginUndo(m_pPerformance, label);
  auto* add = new CCAdd;
  fill(add);
  add->SetSynchronous(1);
  add->Apply(m_pPerformance);
  MCCommandMgr::EndUndo(m_pPerformance);
  doc->SetModifiedFlag(1);
  return 1;
}

// ---------------------------------------------------------------------------
// CTieCursor

CTieCursor::CTieCursor(CGrafton* view) : CNoteBandCursor(view, 0) {}

// The element passed in is not inserted. The ties come from the runs parsed out of the selection,
// one command for each run, and are applied together so that a single undo step covers them.
int CTieCursor::Apply(ECBase* tie, MCCommandList*) {
  if (!tie) return 0;
  MCOpusDoc* doc = m_pView->GetDocument();
  if (!doc || !m_pPerformance) return 0;
  CsvEventList ordered, run;
  CollectByVoiceAndTrack(doc->GetSelection(), ordered);
  MCCommandList list;
  POSITION pos = ordered.GetHeadPosition();
  // An empty run yields no command but does not end the walk; only ParseSelection's return value
  // does.
  while (CCsvAddTie::ParseSelection(ordered, pos, run))
    if (!run.IsEmpty()) list.AddTail(new CCsvAddTie(run));
  CString label;
  label.LoadString(IDS_TIE_STEP);
  MCCommandMgr::BeginUndo(m_pPerformance, label);
  list.SetSynchronous(1);
  list.Apply(m_pPerformance);
  MCCommandMgr::EndUndo(m_pPerformance);
  doc->SetModifiedFlag(1);
  // The result is 1, so EndNoteSelect will not release the element; that has to happen here.
  tie->Ref();
  tie->Unref(1);
  return 1;
}
