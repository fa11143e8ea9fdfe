// Drag and drop in the notation view: the selection dragged out through the
// drag command, and the view as a drop target for the two music formats
// and for pictures.
// A drop is read whole before anything changes; data of any other kind, a
// transfer the reader refuses and side information of the wrong size are
// refused, so that hostile or damaged drops leave the score as it was.
// Pictures the frame's item takes (picture data, or the name of a PNG, JPEG
// or SVG file) become a frame. Nothing a drop carries is ever opened or
// started: a named picture file is only read, if it is a regular file of a
// picture's size.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <cctype>
#include <memory>
#include <string>

#include "grafton/CAutoNote.h"
#include "grafton/CFrameCursor.h"
#include "grafton/CFrameTracker.h"
#include "grafton/CGrafton.h"
#include "grafton/CMusicCursor.h"
#include "grafton/CNoteCursor.h"
#include "grafton/CScoreCntrItem.h"
#include "grafton/CTupletCursor.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/MCLoadScope.h"
#include "kernwood/states/SCBase.h"
#include "kernwood/transfer/CCCopy.h"
#include "kernwood/transfer/MCClipFormat.h"
#include "kernwood/transfer/MCTransfer.h"

namespace {

enum : int { kDropFrameId = 25, kDropNoteId = 37, kDropTupletId = 66 };
// The information item the view adds to a copy or a drag.
enum : int { kViewInfo = 2 };

CString DropLabel(UINT id, int eventType) {
  CString format, label;
  format.LoadString(id);
  label.Format(format, (const char*)GetEventString(eventType));
  return label;
}

int32_t LittleEndian32(const BYTE* p) {
  return (int32_t)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24));
}

// A tree read from a transfer that did not go into the score is taken apart
// without the rules of the kinds (it may be any shape the bytes made), and
// goes with the last list that holds it.
void Dismantle(ECBase* element) {
  element->Ref();
  if (element->GetParents().IsEmpty()) DismantleTree(element);
  element->Unref(1);
}

// The selected originals of a drag: what the filter let through as itself,
// and the notes of tuplets, which travel as copies under a tuplet copy.
void DraggedOriginals(MCEventList& selection, MCEventList& dragged, MCEventList& originals) {
  for (POSITION pos = selection.GetHeadPosition(); pos;) {
    auto* event = static_cast<ECBase*>(selection.GetNext(pos));
    if (!event) continue;
    int kept = 0;
    for (POSITION d = dragged.GetHeadPosition(); d && !kept;) kept = dragged.GetNext(d) == event;
    if (kept || (event->GetEventId() == kDropNoteId && event->GetAncestor(kDropTupletId, 2))) originals.AddTail(event);
  }
}

// What a drop of pictures carries: picture data the frame's item reads
// itself, or the name of a picture file.
enum : int { kNoPicture = 0, kPictureData = 1, kPictureFile = 2 };
enum : UINT { kCreateFailed = 13314, kInsertFrame = 14103 };
// A dropped name longer than a path can be is not a file name.
const ULONGLONG kMaxDroppedName = 4096;

// The file a drop names under "FileName" (text up to its first NUL), when
// its name is that of a picture the frame's item takes (.png, .jpg, .jpeg,
// .svg, any case). Nothing is opened here: the file is read only when the
// drop lands, and only if it is a regular file of a picture's size.
int ReadDroppedPictureName(COleDataObject* offered, CString& path) {
  std::unique_ptr<CFile> file(offered->GetFileData((CLIPFORMAT)RegisterClipboardFormat("FileName")));
  if (!file || file->GetLength() == 0 || file->GetLength() > kMaxDroppedName) return 0;
  std::string name((size_t)file->GetLength(), '\0');
  if (file->Read(name.data(), (UINT)name.size()) != name.size()) return 0;
  name.resize(strnlen(name.c_str(), name.size()));
  const size_t dot = name.find_last_of("./");
  if (name.empty() || name[0] != '/' || dot == std::string::npos || name[dot] != '.') return 0;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = (char)tolower((unsigned char)c);
  if (extension != "png" && extension != "jpg" && extension != "jpeg" && extension != "svg") return 0;
  path = name.c_str();
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// The drop target: the layer's drag loop calls it with screen points; it
// hands client points to the view and keeps what the drag carries from its
// entry to its drop or exit.

class CGraftonDropTarget final : public IDropTarget {
 public:
  explicit CGraftonDropTarget(CGrafton* view) : m_pView(view) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown || iid == IID_IDropTarget)) return E_NOINTERFACE;
    *object = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_nRefs; }
  ULONG Release() override {
    const ULONG left = --m_nRefs;
    if (!left) delete this;
    return left;
  }

  HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
    if (!effect) return E_INVALIDARG;
    m_pData = data;
    m_dwEffect = m_pView ? m_pView->OnDragEnter(data, keys, Client(pt)) & *effect : DROPEFFECT_NONE;
    *effect = m_dwEffect;
    return S_OK;
  }
  HRESULT DragOver(DWORD keys, POINTL pt, DWORD* effect) override {
    if (!effect) return E_INVALIDARG;
    m_dwEffect = m_pView ? m_pView->OnDragOver(m_pData, keys, Client(pt)) & *effect : DROPEFFECT_NONE;
    *effect = m_dwEffect;
    return S_OK;
  }
  HRESULT DragLeave() override {
    if (m_pView) m_pView->OnDragLeave();
    m_pData = nullptr;
    m_dwEffect = DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
    if (!effect) return E_INVALIDARG;
    DWORD taken = DROPEFFECT_NONE;
    if (m_pView) {
      // The release may come at a point the last move did not report.
      taken = m_pView->OnDragOver(data, keys, Client(pt)) & *effect;
      taken = taken == DROPEFFECT_NONE ? DROPEFFECT_NONE : m_pView->OnDrop(data, taken, Client(pt));
    }
    *effect = taken;
    m_pData = nullptr;
    m_dwEffect = DROPEFFECT_NONE;
    return S_OK;
  }

  // The view goes: a drag still holding the target finds nothing to call.
  void Detach() {
    Clear();
    m_pView = nullptr;
  }
  void Clear() {
    for (POSITION pos = m_elements.GetHeadPosition(); pos;) Dismantle(m_elements.GetNext(pos));
    m_elements.RemoveAll();
    m_nKind = -1;
    m_nPicture = kNoPicture;
    m_path.Empty();
  }

  // What the drag carries: the kind of its elements (-1: refused) and the
  // elements read, held until the drag leaves or drops.
  int m_nKind = -1;
  CTypedPtrList<MCEventList, ECBase*> m_elements;
  // A drop of a picture (then m_nKind is a frame's and there are no
  // elements): what carries it, and the file it names.
  int m_nPicture = kNoPicture;
  CString m_path;

 private:
  CPoint Client(POINTL pt) {
    CPoint p(pt.x, pt.y);
    if (m_pView && m_pView->m_hWnd) m_pView->ScreenToClient(&p);
    return p;
  }

  CGrafton* m_pView;
  ULONG m_nRefs = 1;  // the view's
  IDataObject* m_pData = nullptr;
  DWORD m_dwEffect = DROPEFFECT_NONE;
};

void CGrafton::RegisterDropTarget() {
  if (!m_hWnd || m_pDropTarget) return;
  m_pDropTarget = new CGraftonDropTarget(this);
  if (::RegisterDragDrop(m_hWnd, m_pDropTarget) != S_OK) {
    m_pDropTarget->Detach();
    m_pDropTarget->Release();
    m_pDropTarget = nullptr;
  }
}

void CGrafton::RevokeDropTarget() {
  if (!m_pDropTarget) return;
  if (m_hWnd) ::RevokeDragDrop(m_hWnd);
  m_pDropTarget->Detach();
  m_pDropTarget->Release();
  m_pDropTarget = nullptr;
}

IDropTarget* CGrafton::GetDropTarget() const { return m_pDropTarget; }

// ---------------------------------------------------------------------------
// Side information.

int CGrafton::ReadTupletInfo(const void* data, int size, int& irregular, int& normal, int& unit) {
  if (!data || size != 12) return 0;
  const auto* p = static_cast<const BYTE*>(data);
  const int32_t i = LittleEndian32(p), n = LittleEndian32(p + 4), u = LittleEndian32(p + 8);
  if (i < 1 || i > 255 || n < 1 || n > 255 || u < 0 || u > 9) return 0;
  irregular = i;
  normal = n;
  unit = u;
  return 1;
}

int CGrafton::ReadFrameInfo(const void* data, int size, CSize& extent, CPoint& offset) {
  if (!data || size != 16) return 0;
  const auto* p = static_cast<const BYTE*>(data);
  const int32_t w = LittleEndian32(p), h = LittleEndian32(p + 4), x = LittleEndian32(p + 8), y = LittleEndian32(p + 12);
  if (w < 0 || w > 32767 || h < 0 || h > 32767 || x < -32768 || x > 32767 || y < -32768 || y > 32767) return 0;
  extent = CSize(w, h);
  offset = CPoint(x, y);
  return 1;
}

// ---------------------------------------------------------------------------
// The source side.

int CGrafton::DoResizeFrame(CPoint point) {
  MCOpusDoc* document = GetDocument();
  if (!document || !IsSingleSelect()) return 0;
  auto* frame = dynamic_cast<ECFrame*>(document->GetSelection().GetHead());
  if (!frame) return 0;
  CFrameTracker tracker;
  tracker.SetFrame(frame, this);
  return tracker.TrackHandles(point);
}

int CGrafton::DoDrag(CPoint point) {
  if (!m_hWnd || !CCDrag::DragDetect(m_hWnd)) return 0;
  if (DoResizeFrame(point)) return 1;
  MCOpusDoc* document = GetDocument();
  if (!document || !m_pPerformance) return 1;
  MCEventList dragged;
  if (!CopyDraggedEvents(&document->GetSelection(), &dragged)) return 1;
  // A move that lands elsewhere deletes the originals, tuplet notes too:
  // the list dragged holds those only as copies.
  CTypedPtrList<MCEventList, ECBase*> originals;
  DraggedOriginals(document->GetSelection(), dragged, originals);
  // The filter's own copies are what has no parent now; a moved original
  // loses its parents during the drop and keeps its children for undo.
  MCEventList copies;
  for (POSITION pos = dragged.GetHeadPosition(); pos;)
    if (ECBase* e = static_cast<ECBase*>(dragged.GetNext(pos)); e && e->GetParents().IsEmpty()) copies.AddTail(e);
  MCCommandMgr::BeginUndo(m_pPerformance, DropLabel(14102, dragged.GetEventType()));
  m_wFlags = (WORD)((m_wFlags | kFlagDragSource) & ~kFlagDropped);
  auto* drag = new CCDrag;
  drag->Ref();
  drag->SetSynchronous(1);
  drag->SetDocument(document);
  drag->CopyEvents(&dragged);
  drag->Apply(m_pPerformance);
  const DROPEFFECT effect = drag->DoDragDrop();
  if (effect == DROPEFFECT_NONE) {
    HideCursor(1);
    UpdateMusicCursor();
    ShowCursor();
  } else if (effect == DROPEFFECT_MOVE && !(m_wFlags & kFlagDropped)) {
    RemoveEvents(&originals);
  }
  RemoveOrphanParents(&copies);
  drag->Unref(1);
  m_wFlags &= (WORD) ~(kFlagDragSource | kFlagDropped);
  MCCommandMgr::EndUndo(m_pPerformance);
  if (effect != DROPEFFECT_NONE) document->SetModifiedFlag(TRUE);
  return 1;
}

// ---------------------------------------------------------------------------
// The view as a drop target.

DROPEFFECT CGrafton::OnDragEnter(IDataObject* data, DWORD keys, CPoint point) {
  if (!m_pDropTarget) return DROPEFFECT_NONE;
  m_pDropTarget->Clear();
  MCOpusDoc* document = GetDocument();
  if (!data || !document || !m_pPerformance) return DROPEFFECT_NONE;
  // The description and the elements are read once, whole; the side
  // information of frames and tuplets must have its exact size.
  int kind = -1;
  int irregular = 0, normal = 0, unit = 0;
  CSize extent(0, 0);
  CPoint offset(0, 0);
  {
    MCOleDataIn reader(document);
    reader.GetDataObject()->Attach(data, FALSE);
    MCOleDataInfo* info = reader.GetInfo();
    CTypedPtrList<MCEventList, ECBase*>& events = reader.GetEvents();
    // The description must name the kind of the elements it came with.
    if (info && !events.IsEmpty() && info->GetEventType() == events.GetEventType()) {
      kind = info->GetEventType();
      void* bytes = nullptr;
      int size = 0;
      const int has = info->GetInfo(kViewInfo, bytes, size);
      if (kind == kDropTupletId && !(has && ReadTupletInfo(bytes, size, irregular, normal, unit))) kind = -1;
      if (kind == kDropFrameId && !(has && ReadFrameInfo(bytes, size, extent, offset))) kind = -1;
      // A mixed list is placed by the tool of its earliest element that is
      // not a tuplet (whose tool needs the counts a mixed list does not
      // carry).
      for (POSITION pos = events.GetHeadPosition(); pos && kind == -2;) {
        const int id = events.GetNext(pos)->GetEventId();
        if (id != kDropTupletId) kind = id;
      }
      if (kind >= 0) m_pDropTarget->m_elements.AddTail(&events);
    }
    // What was read and refused goes, trees taken apart (the reader only
    // lets go of them).
    if (kind < 0)
      for (POSITION pos = events.GetHeadPosition(); pos;) Dismantle(events.GetNext(pos));
    reader.GetDataObject()->Detach();
  }
  // Otherwise a picture the frame's item takes, as data or as a file name;
  // anything else is refused.
  if (kind < 0) {
    COleDataObject offered;
    offered.Attach(data, FALSE);
    CString path;
    if (COleClientItem::CanCreateFromData(&offered)) {
      m_pDropTarget->m_nPicture = kPictureData;
    } else if (ReadDroppedPictureName(&offered, path)) {
      m_pDropTarget->m_nPicture = kPictureFile;
      m_pDropTarget->m_path = path;
    }
    offered.Detach();
    if (m_pDropTarget->m_nPicture != kNoPicture) kind = kDropFrameId;
  }
  if (kind < 0) return DROPEFFECT_NONE;
  m_pDropTarget->m_nKind = kind;
  HideCursor(1);
  SetMusicCursor(CreateMusicCursor(1502, kind));
  if (auto* frame = dynamic_cast<CFrameCursor*>(m_pCursor)) {
    // Device pixels become twips; the hot spot counts y upward.
    CClientDC dc(this);
    OnPrepareDC(&dc, nullptr);
    CSize pointer(offset.x, offset.y);
    DPtoLP(&dc, &extent);
    DPtoLP(&dc, &pointer);
    // A picture's frame is placed by its top-left corner, in its own size.
    if (m_pDropTarget->m_nPicture != kNoPicture) extent = pointer = CSize(0, 0);
    frame->SetSize(CSize(std::abs(extent.cx), std::abs(extent.cy)));
    frame->SetHotSpot(CPoint(std::abs(pointer.cx), -std::abs(pointer.cy)));
  } else if (auto* tuplet = dynamic_cast<CTupletCursor*>(m_pCursor)) {
    tuplet->SetTuplet(irregular, normal, unit, ECTuplet::GetUnitsAsTime(unit));
    tuplet->SetFollow(0);
  } else if (auto* note = dynamic_cast<CNoteCursor*>(m_pCursor)) {
    note->SetFollow(0);
  }
  return OnDragOver(data, keys, point);
}

DROPEFFECT CGrafton::OnDragOver(IDataObject*, DWORD keys, CPoint point) {
  if (!m_pDropTarget || m_pDropTarget->m_nKind < 0) return DROPEFFECT_NONE;
  DROPEFFECT effect = DROPEFFECT_MOVE;
  if ((keys & MK_CONTROL) && (keys & MK_SHIFT))
    effect = DROPEFFECT_LINK;
  else if (keys & MK_CONTROL)
    effect = DROPEFFECT_COPY;
  // The insertion tool shows where the drop would land; without a place
  // for the kind under the pointer nothing is offered.
  OnMouseMove(0, point);
  if (!m_pCursor || !m_pCursor->CanAccept(m_pDropTarget->m_nKind)) return DROPEFFECT_NONE;
  // A picture is always copied in: a sender told of a move could delete
  // its file.
  if (m_pDropTarget->m_nPicture != kNoPicture) return DROPEFFECT_COPY;
  return effect;
}

void CGrafton::OnDragLeave() {
  const int taken = m_pDropTarget && m_pDropTarget->m_nKind >= 0;
  if (m_pDropTarget) m_pDropTarget->Clear();
  if (!taken) return;
  HideCursor(1);
  UpdateMusicCursor();
  ShowCursor();
}

DROPEFFECT CGrafton::OnDrop(IDataObject* data, DROPEFFECT effect, CPoint point) {
  MCOpusDoc* document = GetDocument();
  if (!m_pDropTarget || m_pDropTarget->m_nKind < 0 || !document || !m_pPerformance ||
      (effect != DROPEFFECT_COPY && effect != DROPEFFECT_MOVE)) {
    OnDragLeave();
    return DROPEFFECT_NONE;
  }
  MCOpusDoc::SetActiveDoc(document);
  m_wFlags |= kFlagDropped;
  CPoint at(0, 0);
  if (m_pCursor) {
    CPoint p = point;
    m_pCursor->OnMouseMove(&p);
    at = m_pCursor->GetPoint();
  }
  // A picture dropped becomes a frame at the tool's point, in one step
  // "Insert Frame". A picture the item cannot take (damaged, too large, not
  // what its name or format says) gets message 13314 and changes nothing.
  if (m_pDropTarget->m_nPicture != kNoPicture) {
    m_wFlags &= (WORD)~kFlagDropped;
    auto* item = new CScoreCntrItem(document, this);
    BOOL made = FALSE;
    if (m_pDropTarget->m_nPicture == kPictureFile) {
      made = item->CreateFromFile(m_pDropTarget->m_path);
    } else if (data) {
      COleDataObject offered;
      offered.Attach(data, FALSE);
      made = item->CreateFromData(&offered);
      offered.Detach();
    }
    // The edit mode's tool comes back before any message.
    OnDragLeave();
    if (!made) {
      item->Delete(TRUE);
      AfxMessageBox(kCreateFailed, MB_OK | MB_ICONEXCLAMATION);
      return DROPEFFECT_NONE;
    }
    // The tool's point is a client point; the frame is placed in the
    // score's own units.
    CPoint place = at;
    if (m_hWnd) {
      CClientDC dc(this);
      OnPrepareDC(&dc);
      DPtoVP(&dc, &place, 1);
    }
    CString label;
    label.LoadString(kInsertFrame);
    MCCommandMgr::BeginUndo(m_pPerformance, label);
    const int inserted = InsertFrame(item, place);
    MCCommandMgr::EndUndo(m_pPerformance);
    if (!inserted) return DROPEFFECT_NONE;
    document->SetModifiedFlag(TRUE);
    return DROPEFFECT_COPY;
  }
  CTypedPtrList<MCEventList, ECBase*> elements;
  elements.AddEvents(&m_pDropTarget->m_elements, 0);
  const int count = (int)elements.GetCount();
  const int source = (m_wFlags & kFlagDragSource) ? 1 : 0;
  // Within the source's step; another performance's drop is a step of its
  // own there.
  const int ownStep = m_pPerformance->GetCommandMgr().GetUndoMode() ? 0 : 1;
  if (ownStep) MCCommandMgr::BeginUndo(m_pPerformance, DropLabel(14102, elements.GetEventType()));
  // A copy in the source view: only the copies end up selected.
  if (source && effect == DROPEFFECT_COPY) {
    auto* clear = new SCSelection(1700);
    clear->SetFocusWnd(m_hWnd);
    clear->Apply(m_pPerformance);
  }
  // The originals of a move in the source view are taken out when every
  // copy went in, and kept (as a copy) otherwise, so nothing is lost.
  CTypedPtrList<MCEventList, ECBase*> originals;
  if (source && effect == DROPEFFECT_MOVE) originals.AddEvents(&document->GetSelection(), 0);
  InsertEvents(&elements, at);
  const int whole = !elements.IsEmpty() && (int)elements.GetCount() == count;
  if (!originals.IsEmpty() && whole) RemoveEvents(&originals);
  if (!elements.IsEmpty()) {
    auto* select = new SCSelection(1701, &elements);
    select->SetFocusWnd(m_hWnd);
    select->SetSynchronous(1);
    select->Apply(m_pPerformance);
  }
  if (ownStep) MCCommandMgr::EndUndo(m_pPerformance);
  if (!elements.IsEmpty()) document->SetModifiedFlag(TRUE);
  // Only the source keeps its flag until its drag ends.
  if (!source) m_wFlags &= (WORD)~kFlagDropped;
  // The edit mode's tool comes back.
  OnDragLeave();
  if (elements.IsEmpty()) return DROPEFFECT_NONE;
  // A partial move elsewhere is told as a copy: the source keeps its notes.
  return effect == DROPEFFECT_MOVE && !whole ? DROPEFFECT_COPY : effect;
}
