// Dragging notes out of the note bars and dropping music data on them: the
// insertion press of the edit mode, the view's drag of its notes, and the
// view as a drop target with its feedback.
#include <algorithm>

#include "interface/document/MCOpusDoc.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "kernwood/transfer/CCCopy.h"
#include "kernwood/transfer/MCTransfer.h"
#include "keystrip/CKeystripView.h"
#include "keystrip/CKeystripWnd.h"
#include "keystrip/DCprData.h"
#include "keystrip/KeystripIds.h"
#include "platform/debug.h"
#include "platform/ui.h"
#include "sequencer/DCsqData.h"

// ---------------------------------------------------------------------------
// The drop target of a view: the layer's drag loop calls it with screen
// points; it hands client points to the view and scrolls the view while the
// pointer is near its edges.

class CKeystripDropTarget : public IDropTarget, public MCOleDropTarget {
 public:
  explicit CKeystripDropTarget(CKeystripView* view) : m_pView(view) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown || iid == IID_IDropTarget)) return E_NOINTERFACE;
    *object = static_cast<IDropTarget*>(this);
    return S_OK;
  }
  // The view owns it; the layer's counts only pair up.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
    m_pData = data;
    m_dwEffect = Answer(m_pView->OnDragEnter(data, keys, Client(pt)), *effect);
    *effect = m_dwEffect | Scroll(keys, pt);
    return S_OK;
  }
  HRESULT DragOver(DWORD keys, POINTL pt, DWORD* effect) override {
    m_dwEffect = Answer(m_pView->OnDragOver(m_pData, keys, Client(pt)), *effect);
    *effect = m_dwEffect | Scroll(keys, pt);
    return S_OK;
  }
  HRESULT DragLeave() override {
    m_pView->OnDragLeave();
    m_pData = nullptr;
    m_nScrollDir = kNoScroll;
    return S_OK;
  }
  HRESULT Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
    // The release may come at a point the last move did not report.
    DWORD taken = Answer(m_pView->OnDragOver(data, keys, Client(pt)), *effect);
    if (taken == DROPEFFECT_NONE) taken = m_dwEffect;
    *effect = taken == DROPEFFECT_NONE ? DROPEFFECT_NONE : m_pView->OnDrop(data, taken, Client(pt));
    m_pData = nullptr;
    m_dwEffect = DROPEFFECT_NONE;
    m_nScrollDir = kNoScroll;
    return S_OK;
  }

 private:
  CPoint Client(POINTL pt) {
    CPoint p(pt.x, pt.y);
    m_pView->ScreenToClient(&p);
    return p;
  }
  // The view's effect among the allowed ones: an insertion allows copying
  // only, so a move there becomes a copy.
  static DWORD Answer(DWORD wanted, DWORD allowed) {
    if (wanted == DROPEFFECT_MOVE && !(allowed & DROPEFFECT_MOVE) && (allowed & DROPEFFECT_COPY))
      return DROPEFFECT_COPY;
    return wanted & allowed;
  }
  DWORD Scroll(DWORD keys, POINTL pt) {
    if (m_dwEffect == DROPEFFECT_NONE) return 0;
    return OnDragScroll(m_pView, keys, Client(pt)) & DROPEFFECT_SCROLL;
  }

  CKeystripView* m_pView;
  IDataObject* m_pData = nullptr;
  DWORD m_dwEffect = DROPEFFECT_NONE;
};

void CKeystripView::RegisterDropTarget() {
  if (!m_hWnd || m_pDropTarget) return;
  m_pDropTarget = new CKeystripDropTarget(this);
  if (::RegisterDragDrop(m_hWnd, m_pDropTarget) != S_OK) {
    delete m_pDropTarget;
    m_pDropTarget = nullptr;
  }
}

void CKeystripView::RevokeDropTarget() {
  if (!m_pDropTarget) return;
  if (m_hWnd) ::RevokeDragDrop(m_hWnd);
  delete m_pDropTarget;
  m_pDropTarget = nullptr;
}

IDropTarget* CKeystripView::GetDropTarget() const { return m_pDropTarget; }

// ---------------------------------------------------------------------------
// Pressing and dragging out.

namespace {

// A loose tree lets go of its children, so that it and they can go.
void Dismantle(ECBase* element) {
  element->Ref();
  if (element->GetParents().IsEmpty()) element->RemoveChildren(1);
  element->Unref(1);
}

}  // namespace

void CKeystripView::OnMouseDragBegin(UINT flags, CPoint& pt) {
  // A press while something is dragged over the view does nothing.
  if (!m_dragList.IsEmpty()) return;
  if (SCMode::GetMode() != 1502 || SCMode::GetEventType() != 37) {
    MCStripChartView::OnMouseDragBegin(flags, pt);
    return;
  }
  ECBase* note = SCMode::GetEvent();
  if (!note || !m_pPerformance || !m_pFrame) return;
  note->Ref();
  CPoint at = pt;
  {
    CClientDC dc(this);
    OnPrepareDC(&dc);
    DPtoVP(&dc, &at, 1);
  }
  MCTime time = VPtoTIME(at.x);
  note->SetTime(&time);
  if (MCTime* duration = note->GetDuration()) {
    MCTime scaled = ECNote::ScaleDuration(duration, 0);
    note->SetDuration(&scaled);
  }
  note->SetVoiceTrack(m_pFrame->m_nVoice == 14 ? 0 : m_pFrame->m_nVoice, m_pFrame->m_nTrack);
  ACUpdateRects rects;
  rects.SetView(this);
  rects.SetTime(time);
  rects.SetPitch(VPtoNOTE(at.y));
  rects.Apply(note);
  CTypedPtrList<MCEventList, ECBase*> list;
  list.AddTail(note);
  MCCommandMgr::BeginUndo(m_pPerformance, "Insert Notes");
  m_options |= kInserting;
  const DWORD effect = DoDrag(list, at, 1);
  m_options &= (BYTE)~kInserting;
  MCCommandMgr::EndUndo(m_pPerformance);
  if (effect != DROPEFFECT_NONE && m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
  list.RemoveAll();
  Dismantle(note);
  note->Unref(1);
  OnMouseDragEnd(flags, pt);
}

DWORD CKeystripView::DoDrag(CTypedPtrList<MCEventList, ECBase*>& list, CPoint& point, int insert) {
  if (!m_pPerformance) return DROPEFFECT_NONE;
  m_flags = (BYTE)((m_flags | kDragging) & ~kDropped);
  CRect all;
  GetEventsRect(list, all);
  m_ptGrabOffset = point - all.TopLeft();
  auto* drag = new CCDrag;
  drag->Ref();
  if (insert) {
    // The element follows the pointer from the press on.
    drag->SetDragDelay(0);
    drag->SetDragMinDist(0);
    drag->SetQuickDrag(1);
    drag->SetDropEffect(DROPEFFECT_COPY | DROPEFFECT_SCROLL);
  }
  drag->SetSynchronous(1);
  drag->SetDocument(m_pDocument);
  MCEventList events;
  for (POSITION pos = list.GetHeadPosition(); pos;) events.AddTail(list.GetNext(pos));
  drag->CopyEvents(&events);
  drag->Apply(m_pPerformance);  // the command handler attaches the drag record
  const DWORD effect = drag->DoDragDrop();
  // A move that landed elsewhere takes the notes from here; one that landed
  // here was done by the drop.
  if (effect == DROPEFFECT_MOVE && !(m_flags & kDropped)) RemoveEvents(list);
  drag->Unref(1);
  m_flags &= (BYTE) ~(kDragging | kDropped);
  ClearDragList();
  m_ptGrabOffset = CPoint(0, 0);
  return effect;
}

// ---------------------------------------------------------------------------
// The view as a drop target.

void CKeystripView::ClearDragList() {
  m_dragList.RemoveAll();
  for (POSITION pos = m_dropElements.GetHeadPosition(); pos;) Dismantle(m_dropElements.GetNext(pos));
  m_dropElements.RemoveAll();
  m_dropOffsets.clear();
  m_bDragRecord = 0;
}

int CKeystripView::ReadDragRecord(KeystripDragRecord& record) {
  if (!m_bDragRecord) return 0;
  record = m_dragRecord;
  return 1;
}

int CKeystripView::BuildDragList(CTypedPtrList<MCEventList, ECBase*>& elements) {
  m_dragList.RemoveAll();
  for (POSITION pos = elements.GetHeadPosition(); pos;) {
    ECBase* element = elements.GetNext(pos);
    if (element->GetEventId() == 37) m_dragList.AddTail(element);
  }
  if (m_dragList.IsEmpty()) return 0;
  m_dropOffsets.clear();
  if (!(m_flags & kDragging) && m_pFrame) {
    // From elsewhere: placed from the pointer, not from the old time and
    // pitch. The notes keep their distances in time from the earliest and in
    // pitch from the highest, so that a chord or a run arrives as it was.
    LONG earliest = 0;
    int highest = 0;
    bool any = false;
    for (POSITION pos = m_dragList.GetHeadPosition(); pos;) {
      ECBase* note = m_dragList.GetNext(pos);
      auto* engine = dynamic_cast<DCsqNote*>(note->GetData(0, 0));
      if (!engine || !note->GetTime()) continue;
      const LONG ticks = note->GetTime()->GetTicks(MCTime::GlobalPPQ);
      const int pitch = engine->GetNoteOnData().GetDataByte1();
      earliest = any ? std::min(earliest, ticks) : ticks;
      highest = any ? std::max(highest, pitch) : pitch;
      any = true;
    }
    for (POSITION pos = m_dragList.GetHeadPosition(); pos;) {
      ECBase* note = m_dragList.GetNext(pos);
      auto* engine = dynamic_cast<DCsqNote*>(note->GetData(0, 0));
      if (engine && note->GetTime())
        m_dropOffsets.push_back({note, note->GetTime()->GetTicks(MCTime::GlobalPPQ) - earliest,
                                 highest - (int)engine->GetNoteOnData().GetDataByte1()});
      note->SetVoiceTrack(m_pFrame->m_nVoice == 14 ? 0 : m_pFrame->m_nVoice, m_pFrame->m_nTrack);
      note->RemoveData(0);
    }
  }
  return 1;
}

CPoint CKeystripView::DragPoint(CPoint client) {
  CClientDC dc(this);
  OnPrepareDC(&dc);
  DPtoVP(&dc, &client, 1);
  CPoint p = client - m_ptGrabOffset;
  SnapToGrid(p);
  return p;
}

void CKeystripView::PlaceDragList(const KeystripDragRecord& record, BOOL invalidate, BOOL displace) {
  if (invalidate && m_hWnd) {
    // The places the bars leave repaint from the image.
    for (POSITION pos = m_dragList.GetHeadPosition(); pos;) {
      auto* data = dynamic_cast<DCprRect*>(m_dragList.GetNext(pos)->GetData(kKeystripViewCode, 0));
      if (!data) continue;
      CRect r;
      data->GetRect(r);
      VPtoLP(&r);
      r.InflateRect(10, 10);
      InvalidateRect(&r, FALSE);
    }
  }
  ACUpdateRects rects;
  rects.SetView(this);
  rects.SetTime(VPtoTIME(m_ptDrag.x));
  rects.SetPitch(VPtoNOTE(m_ptDrag.y));
  rects.Apply(&m_dragList, 1);
  if (!(m_flags & kDragging)) {
    // Notes from elsewhere, each at its distance from the pointer's place.
    MCTime base = VPtoTIME(m_ptDrag.x);
    const int x0 = MCStripChartView::TIMEtoVP(base);
    for (const DropOffset& o : m_dropOffsets) {
      auto* data = dynamic_cast<DCprRect*>(o.note->GetData(kKeystripViewCode, 0));
      if (!data || (!o.ticks && !o.rows)) continue;
      MCTime at;
      at.SetTicks(base.GetTicks(MCTime::GlobalPPQ) + o.ticks, MCTime::GlobalPPQ);
      o.note->SetTime(&at);
      CRect r;
      data->GetRect(r);
      r.OffsetRect(MCStripChartView::TIMEtoVP(at) - x0, o.rows * m_nRowHeight);
      data->SetRect(r);
    }
    return;
  }
  if (!displace || record.inserting) return;
  // Notes of this view keep their shape, shifted with the pointer.
  const CPoint d = m_ptDrag - record.rect.TopLeft();
  for (POSITION pos = m_dragList.GetHeadPosition(); pos;) {
    auto* data = dynamic_cast<DCprRect*>(m_dragList.GetNext(pos)->GetData(kKeystripViewCode, 0));
    if (!data) continue;
    CRect r;
    data->GetRect(r);
    r.OffsetRect(d);
    SnapToGrid(r);
    data->SetRect(r);
  }
}

void CKeystripView::DrawDragFeedback(CDC* dc, int sound) {
  UpdateWindow();
  MCStripChartView::DrawBars(dc, m_dragList, s_crBarResize);
  if (sound && (m_options & kPlayNotes)) {
    ACPlayBars play;
    play.SetDocument(dynamic_cast<MCOpusDoc*>(m_pDocument));
    play.SetView(this);
    play.Apply(&m_dragList, 1);
  }
  if (m_pPerformance) (new SCStatus(1800, StatusText(m_ptDrag)))->Apply(m_pPerformance);
}

DWORD CKeystripView::OnDragEnter(IDataObject* data, DWORD keys, CPoint point) {
  if (auto* doc = dynamic_cast<MCOpusDoc*>(m_pDocument)) MCOpusDoc::SetActiveDoc(doc);
  ClearDragList();
  if (!data || !m_pFrame) return DROPEFFECT_NONE;
  {
    // The record and the elements are read once; the elements stay with the
    // view until the drag leaves or drops.
    MCOleDataIn reader(m_pDocument);
    reader.GetDataObject()->Attach(data, FALSE);
    m_bDragRecord = m_dragRecord.Read(reader.GetInfo()) ? 1 : 0;
    if (m_bDragRecord) m_dropElements.AddTail(&reader.GetEvents());
    reader.GetDataObject()->Detach();
  }
  KeystripDragRecord record;
  if (!ReadDragRecord(record) || !BuildDragList(m_dropElements)) {
    TRACE("InitDragInformation -- empty drag list\n");
    ClearDragList();
    return DROPEFFECT_NONE;
  }
  m_ptDrag = DragPoint(point);
  PlaceDragList(record, FALSE, TRUE);
  CClientDC dc(this);
  OnPrepareDC(&dc);
  DrawDragFeedback(&dc, 1);
  return DragEffect(record, keys);
}

DWORD CKeystripView::DragEffect(const KeystripDragRecord& record, DWORD keys) {
  return record.viewId != m_nViewId || (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

DWORD CKeystripView::OnDragOver(IDataObject*, DWORD keys, CPoint point) {
  KeystripDragRecord record;
  if (m_dragList.IsEmpty() || !ReadDragRecord(record)) return DROPEFFECT_NONE;
  const DWORD effect = DragEffect(record, keys);
  const CPoint p = DragPoint(point);
  if (p == m_ptDrag) return effect;
  const bool rowChanged = p.y != m_ptDrag.y;
  m_ptDrag = p;
  PlaceDragList(record, TRUE, TRUE);
  CClientDC dc(this);
  OnPrepareDC(&dc);
  DrawDragFeedback(&dc, rowChanged ? 1 : 0);
  return effect;
}

void CKeystripView::OnDragLeave() {
  ClearDragList();
  if (m_hWnd) {
    Invalidate(FALSE);
    UpdateWindow();
  }
}

int CKeystripView::CountInsertable(CTypedPtrList<MCEventList, ECBase*>& list, CPoint& point) {
  if (!m_pFrame || !m_pFrame->m_pConductor) return 0;
  CRect all;
  if (!GetEventsRect(list, all)) return 0;
  const CPoint d = point - all.TopLeft();
  int count = 0;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* element = list.GetNext(pos);
    auto* data = dynamic_cast<DCprRect*>(element->GetData(kKeystripViewCode, 0));
    if (!data || element->GetEventId() != 37) continue;
    if (element->GetDuration() && *element->GetDuration() == MCTime::TimeZero()) continue;
    CRect r;
    data->GetRect(r);
    r.OffsetRect(d);
    MCTime time = element->GetTime() ? *element->GetTime() : MCTime::TimeZero();
    if (d.x != 0) time = VPtoTIME(r.left);
    if (m_pFrame->m_pConductor->GetMeasure(m_pFrame->m_nTrack, time, 1, 1)) ++count;
  }
  return count;
}

DWORD CKeystripView::OnDrop(IDataObject*, DWORD effect, CPoint) {
  if (m_dragList.IsEmpty() || !m_pPerformance) {
    ClearDragList();
    return DROPEFFECT_NONE;
  }
  if (auto* doc = dynamic_cast<MCOpusDoc*>(m_pDocument)) MCOpusDoc::SetActiveDoc(doc);
  m_flags |= kDropped;
  KeystripDragRecord record;
  ReadDragRecord(record);
  // The bars at their own places (notes of this view) or at the pointer
  // (others); the insertion moves them to the drag position.
  PlaceDragList(record, FALSE, FALSE);
  CPoint at = m_ptDrag;
  CTypedPtrList<MCEventList, ECBase*> notes;
  for (POSITION pos = m_dragList.GetHeadPosition(); pos;) notes.AddTail(m_dragList.GetNext(pos));
  const int insertable = CountInsertable(notes, at);
  // A note with no measure at its new time is left out. A move goes whole
  // or not at all, so that the notes it leaves behind are never lost.
  const bool move = effect == DROPEFFECT_MOVE && (m_flags & kDragging);
  // A drop from a view of another performance is a step of this document's
  // own: the drag's step belongs to the other one.
  CKeystripView* source = FindLiveView(record.viewId);
  const bool ownStep = !source || source->m_pPerformance != m_pPerformance;
  int added = 0;
  if (insertable > 0 && (!move || insertable == (int)notes.GetCount())) {
    if (ownStep) {
      CString format, label;
      if (!format.LoadString(IDS_COPY_EVENTS) || format.IsEmpty()) format = "Copy %s";
      label.Format(format, (const char*)GetEventString(notes.GetEventType()));
      MCCommandMgr::BeginUndo(m_pPerformance, label);
    }
    if (move) {
      CTypedPtrList<MCEventList, ECBase*> selection;
      GetSelection(selection);
      RemoveEvents(selection);
    }
    added = InsertEvents(notes, at);
    if (ownStep) MCCommandMgr::EndUndo(m_pPerformance);
    // The document that took the notes has changed, whoever dragged them.
    if (added && m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
  }
  if (added) {
    MCEventList dropped;
    for (POSITION pos = notes.GetHeadPosition(); pos;) {
      ECBase* note = notes.GetNext(pos);
      if (!note->GetParents().IsEmpty()) dropped.AddTail(note);
    }
    auto* select = new SCSelection(1701, &dropped);
    select->SetFocusWnd(m_hWnd);
    select->SetSynchronous(1);
    select->Apply(m_pPerformance);
  } else {
    m_flags &= (BYTE)~kDropped;
  }
  ClearDragList();
  if (m_hWnd) {
    Invalidate(FALSE);
    UpdateWindow();
  }
  return added ? effect : DROPEFFECT_NONE;
}
