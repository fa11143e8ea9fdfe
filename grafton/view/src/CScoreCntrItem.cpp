// The picture item of a frame: binding, archive form, the extent's
// conversions, moving and sizing its frame, and drawing with its tracker.
// Also installs the item class of frames and the frames' item drawer when
// the library loads, so that documents read and draw their pictures whether
// or not a score view is open.
#include "grafton/CScoreCntrItem.h"

#include <cstdlib>
#include <iterator>

#include "grafton/CFrameTracker.h"
#include "grafton/CGrafton.h"
#include "grafton/DCsvFrame.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/cstring.h"

// Archives carry schema 0; a change to the fields Serialize reads and writes calls for a new
// number.
IMPLEMENT_SERIAL(CScoreCntrItem, COleClientItem, 0)

namespace {

enum : UINT { IDS_SIZE_TO_FIT = 14132, IDS_RESIZE_FRAME = 14133 };

const PfStringEntry kItemStrings[] = {
    {IDS_SIZE_TO_FIT, "Size to Fit"},
    {IDS_RESIZE_FRAME, "Resize Frame"},
};

// View flags of a drag out of the view and a drop into it: the item's
// changes then belong to the drag's own step.
const WORD kDragOrDrop = 0x0060;

DCsvFrame* FrameData(ECFrame* frame) { return frame ? dynamic_cast<DCsvFrame*>(frame->GetData(2, 0)) : nullptr; }

CObject* ToObject(COleClientItem* item) { return item; }
COleClientItem* FromObject(CObject* object) { return dynamic_cast<COleClientItem*>(object); }
void DeleteItem(COleClientItem* item) {
  if (item) item->Delete(TRUE);
}

const ECFrameItemClass kItemClass = {RUNTIME_CLASS(COleClientItem), &ToObject, &FromObject, &DeleteItem};

// The frame that holds an item is its frame, whatever a document named.
CScoreCntrItem* ItemOf(ECFrame* frame) {
  auto* item = frame ? dynamic_cast<CScoreCntrItem*>(frame->GetClientItem()) : nullptr;
  if (item && item->GetFrame() != frame) item->Bind(frame);
  return item;
}

int DrawItem(ECFrame* frame, CDC* dc, CRect& itemRect, CRect& frameRect) {
  CScoreCntrItem* item = ItemOf(frame);
  return item ? item->DrawInFrame(dc, itemRect, frameRect, DVASPECT_CONTENT) : 0;
}

void ItemExtent(ECFrame* frame, CDC* dc, CSize& size) {
  size = CSize(0, 0);
  if (CScoreCntrItem* item = ItemOf(frame)) item->GetLogicalExtent(dc, size);
}

// Its one static object does the work: the constructor runs when the library loads, the destructor
// when it unloads. The functions registered lie in this library, so they must be withdrawn before
// its code goes.
struct Installer {
  Installer() {
    RegisterStringTable("grafton-items", kItemStrings, std::size(kItemStrings));
    ECFrame::SetItemClass(&kItemClass);
    DCsvFrame::SetItemDrawer(&DrawItem);
    DCsvFrame::SetItemExtent(&ItemExtent);
  }
  ~Installer() {
    // The item class is withdrawn just when it is still this one, so a class installed later by
    // others is kept.
    if (ECFrame::GetItemClass() == &kItemClass) ECFrame::SetItemClass(nullptr);
    DCsvFrame::SetItemDrawer(nullptr);
    DCsvFrame::SetItemExtent(nullptr);
    UnregisterStringTable("grafton-items");
  }
} s_installer;

}  // namespace

CScoreCntrItem::CScoreCntrItem(CDocument* document, CGrafton* view) : COleClientItem(document), m_pView(view) {}

CScoreCntrItem::~CScoreCntrItem() {
  // The frame may have been bound to another item since; its pointer is cleared just if it still
  // leads here.
  if (m_pFrame && m_pFrame->GetClientItem() == this) m_pFrame->SetClientItem(nullptr);
}

CString CScoreCntrItem::SizeToFitLabel() {
  CString text;
  text.LoadString(IDS_SIZE_TO_FIT);
  return text;
}

CString CScoreCntrItem::ResizeLabel() {
  CString text;
  text.LoadString(IDS_RESIZE_FRAME);
  return text;
}

void CScoreCntrItem::Serialize(CArchive& ar) {
  COleClientItem::Serialize(ar);
  if (ar.IsStoring()) {
    // Brings the extent up to date with the frame's present size before it is written.
    SyncExtent();
    ar.WriteObject(m_pFrame);
    ar << (LONG)m_sizeExtent.cx << (LONG)m_sizeExtent.cy;
    return;
  }
  ECFrame* frame = nullptr;
  // Reading must follow the storing order: frame, width, height. This restores the item's side of
  // the link; the frame's own pointer is not set here.
  ar >> frame;
  LONG cx = 0, cy = 0;
  ar >> cx >> cy;
  m_pFrame = frame;
  m_sizeExtent = CSize(cx, cy);
}

void CScoreCntrItem::SyncExtent() {
  CGrafton* view = FindView();
  DCsvFrame* data = FrameData(m_pFrame);
  if (!view || !view->GetSafeHwnd() || !data || (data->GetWidth() == 0 && data->GetHeight() == 0)) return;
  CClientDC dc(view);
  // Sets the view's mapping; without it LPtoDP would take logical units for pixels.
  view->OnPrepareDC(&dc);
  CSize size(data->GetWidth(), data->GetHeight());
  view->LPtoDP(&dc, &size);
  view->DPtoHM(&dc, &size);
  // A mapping with y pointing up turns heights negative, hence the absolute values.
  m_sizeExtent = CSize(std::abs((int)size.cx), std::abs((int)size.cy));
}

void CScoreCntrItem::Bind(ECFrame* frame) {
  m_pFrame = frame;
  // Links both ways. A null frame drops this side and leaves the old frame's pointer alone.
  if (frame) frame->SetClientItem(this);
}

CGrafton* CScoreCntrItem::FindView() {
  // The view is looked up in the document's list each time: a view closed
  // since is never reached through a stale pointer.
  CDocument* document = GetDocument();
  if (!document) return nullptr;
  CGrafton* first = nullptr;
  for (POSITION pos = document->GetFirstViewPosition(); pos;) {
    auto* view = dynamic_cast<CGrafton*>(document->GetNextView(pos));
    if (!view) continue;
    // The remembered pointer is compared and not followed, so it may be out of date; if it is gone
    // from the list, the first CGrafton found takes its place, or null if there is none.
    if (view == m_pView) return view;
    if (!first) first = view;
  }
  m_pView = first;
  return first;
}

// The reverse of SyncExtent: HIMETRIC to pixels to logical units. The caller must have prepared
// the dc, and without a dc or a view the size is 0 x 0.
void CScoreCntrItem::GetLogicalExtent(CDC* dc, CSize& size) {
  size = CSize(0, 0);
  CGrafton* view = FindView();
  if (!dc || !view) return;
  CSize s = m_sizeExtent;
  view->HMtoDP(dc, &s);
  view->DPtoLP(dc, &s);
  size = CSize(std::abs((int)s.cx), std::abs((int)s.cy));
}

void CScoreCntrItem::OnChange(OLE_NOTIFICATION nCode, DWORD dwParam) {
  COleClientItem::OnChange(nCode, dwParam);
  CGrafton* view = FindView();
  ECPerformance* performance = view ? view->GetBaseEvent() : nullptr;
  // A batch of its own unless a drag or drop of the view (or another batch)
  // already holds the change.
  const bool batch = performance && !(view->GetFlags() & kDragOrDrop) && !performance->GetCommandMgr().GetNotifyMode();
  if (batch) MCCommandMgr::BeginNotify(performance);
  // A size already known is kept; just an item still at 0 x 0 takes the extent from the OLE cache.
  if ((nCode == OLE_CHANGED || nCode == OLE_CHANGED_ASPECT) && m_sizeExtent == CSize(0, 0)) {
    SIZE cached{0, 0};
    if (GetCachedExtent(&cached)) m_sizeExtent = cached;
  }
  UpdateFrameSize();
  if (batch) MCCommandMgr::EndNotify(performance);
}

void CScoreCntrItem::UpdateFrameSize() {
  CGrafton* view = FindView();
  DCsvFrame* data = FrameData(m_pFrame);
  ECPerformance* performance = view ? view->GetBaseEvent() : nullptr;
  if (!view || !view->GetSafeHwnd() || !data || !performance || GetItemState() == emptyState) return;
  CClientDC dc(view);
  view->OnPrepareDC(&dc);
  CSize size;
  GetLogicalExtent(&dc, size);
  // Equal sizes end here, so a notification that changes nothing issues no edit.
  if (size == CSize(data->GetWidth(), data->GetHeight())) return;
  auto* edit = new CCEditData;
  CCEditDataItem* item = edit->EditData(data, 2);
  // The size is set on the edit's new data, not on the frame's; Apply brings it in.
  if (auto* changed = item ? dynamic_cast<DCsvFrame*>(item->GetNewData()) : nullptr) changed->SetSizeLP(size);
  edit->SetSynchronous(1);
  edit->Apply(performance);
}

int CScoreCntrItem::MoveToRect(CDC* dc, const CRect& rect, const CString& label) {
  CGrafton* view = FindView();
  DCsvFrame* data = FrameData(m_pFrame);
  ECPerformance* performance = view ? view->GetBaseEvent() : nullptr;
  CRect r = rect;
  // A rectangle drawn from right to left or upwards would count as empty in the test below: (50,
  // 40)-(10, 20) becomes (10, 20)-(50, 40), 40 x 20.
  r.NormalizeRect();
  if (!dc || !view || !data || !performance || r.IsRectEmpty()) return 0;
  CSize himetric = r.Size();
  view->DPtoHM(dc, &himetric);
  m_sizeExtent = CSize(std::abs((int)himetric.cx), std::abs((int)himetric.cy));
  // The logical size from the pixels themselves: the frame covers exactly
  // the rectangle the user drew.
  CSize logical = r.Size();
  view->DPtoLP(dc, &logical);
  logical = CSize(std::abs((int)logical.cx), std::abs((int)logical.cy));
  CPoint corner = r.TopLeft();
  view->DPtoVP(dc, &corner, 1);
  // An empty label opens no undo step, so the caller can hold the move in a step of its own.
  // BeginUndo and EndUndo hang on the same test and must stay paired.
  if (!label.IsEmpty()) MCCommandMgr::BeginUndo(performance, label);
  auto* edit = new CCEditData;
  CCEditDataItem* item = edit->EditData(data, 2);
  if (auto* changed = item ? dynamic_cast<DCsvFrame*>(item->GetNewData()) : nullptr) {
    changed->SetPosition(corner, 0, 0);
    changed->SetSizeLP(logical);
  }
  edit->SetSynchronous(1);
  edit->Apply(performance);
  if (!label.IsEmpty()) MCCommandMgr::EndUndo(performance);
  if (CDocument* document = view->GetDocument()) document->SetModifiedFlag(TRUE);
  return 1;
}

int CScoreCntrItem::DrawInFrame(CDC* dc, CRect& itemRect, CRect& frameRect, DVASPECT aspect) {
  if (!dc) return 0;
  const int saved = dc->SaveDC();
  CRect clip = frameRect;
  clip.NormalizeRect();
  // Keeps a picture larger than its frame from painting over the music around it; RestoreDC lifts
  // the clip again.
  dc->IntersectClipRect(&clip);
  const BOOL drawn = Draw(dc, &itemRect, aspect);
  dc->RestoreDC(saved);
  if (!drawn) return 0;
  CGrafton* view = FindView();
  DCsvFrame* data = FrameData(m_pFrame);
  // Selection marks are for the screen; on a printer, or without a selected frame, drawing ends
  // here.
  if (dc->IsPrinting() || !view || !data || !data->IsSelected()) return 1;
  auto* document = dynamic_cast<MCOpusDoc*>(view->GetDocument());
  CRect device = itemRect;
  dc->LPtoDP(&device);
  device.NormalizeRect();
  if (document && document->GetSelection().GetCount() == 1) {
    CFrameTracker tracker;
    tracker.m_rect = device;
    tracker.m_nStyle = CRectTracker::resizeInside | CRectTracker::solidLine;
    tracker.Draw(dc);
  } else {
    const int state = dc->SaveDC();
    // The rectangle is in pixels, so mapping mode and origins are reset first; under the view's
    // mapping InvertRect would hit another place.
    dc->SetMapMode(MM_TEXT);
    dc->SetViewportOrg(0, 0);
    dc->SetWindowOrg(0, 0);
    dc->InvertRect(&device);
    dc->RestoreDC(state);
  }
  return 1;
}
