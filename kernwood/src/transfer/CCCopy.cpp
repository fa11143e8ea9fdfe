/*
 * Carries elements and a keyed description through OLE data transfer, for copying, dragging,
 * pasting and dropping. The copying side gathers elements in m_events and blocks of data in
 * m_info, and Process renders both into m_pDataOut, so content has to be added before Process
 * runs. The pasting side attaches a reader to the clipboard or to a dropped object, reads the
 * formats wanted and detaches again. DoCopyEvents joins the two ends in memory, without the
 * clipboard, to clone elements.
 */
#include "kernwood/transfer/CCCopy.h"

#include <new>

#include "kernwood/spine/ECBase.h"
#include "kernwood/transfer/MCClipFormat.h"
#include "platform/debug.h"

// ---------------------------------------------------------------------------
// CCCopy

CCCopy::CCCopy() : m_pDataOut(nullptr) { SetCanUndo(0); }

CCCopy::~CCCopy() {
  // Null once Process has handed the object to the clipboard, so only one still held here is
  // released.
  if (m_pDataOut) m_pDataOut->Release();
  m_pDataOut = nullptr;
}

int CCCopy::MakeDataOut() {
  if (!m_pDataOut) m_pDataOut = new (std::nothrow) MCOleDataOut;
  return m_pDataOut ? 1 : 0;
}

int CCCopy::Prepare() {
  if (!CCBase::Prepare()) return 0;
  m_events.CollapseToAncestors();
  m_events.Sort();
  // Read after the list is collapsed and sorted, so the type describes the list that will be
  // written.
  m_info.SetEventType(m_events.GetEventType());
  return MakeDataOut();
}

int CCCopy::Process() {
  if (!CCBase::Process() || !m_pDataOut) return 0;
  // A copy without elements fails here, because CacheEvents refuses an empty list, and the
  // clipboard keeps what it had.
  if (!m_pDataOut->CacheInfo(&m_info) || !m_pDataOut->CacheEvents(m_events)) return 0;
  if (!m_pDataOut->SetClipboard()) {
    TRACE("CCCopy::Process -- the clipboard did not take the copy\n");
    return 0;
  }
  m_pDataOut = nullptr;  // the clipboard's now
  return 1;
}

void CCCopy::CopyEvent(ECBase* event) { m_events.AddEvent(event, 0); }

void CCCopy::CopyEvents(MCEventList* events) { m_events.AddEvents(events, 0); }

// The first block given for a type stays: m_info refuses a type it already holds, and that refusal
// is not reported.
void CCCopy::CopyInfo(int type, void* data, int size) { m_info.SetInfo(type, data, size); }

// The pointer leads into m_info's own storage. Null means either an unknown type or a block of
// size 0.
void* CCCopy::GetInfo(int type) {
  void* data = nullptr;
  int size = 0;
  return m_info.GetInfo(type, data, size) ? data : nullptr;
}

void CCCopy::SetDocument(CDocument* document) {
  if (MakeDataOut()) m_pDataOut->SetDocument(document);
}

CDocument* CCCopy::GetDocument() { return m_pDataOut ? m_pDataOut->GetDocument() : nullptr; }

// Clones by writing the elements to memory and reading them back. An empty input leaves out
// untouched; a failed write or read leaves it empty. Both return 0.
int CCCopy::DoCopyEvents(MCEventList& out, MCEventList& in, CDocument* document) {
  if (in.IsEmpty()) return 0;
  MCOleDataOut source(document);
  source.CacheEvents(in);
  MCOleDataIn reader(document);
  reader.GetDataObject()->Attach(static_cast<IDataObject*>(source.GetInterface(&IID_IDataObject)), FALSE);
  CTypedPtrList<MCEventList, ECBase*>& read = reader.GetEvents();
  out.RemoveAll();
  // Has to happen before reader goes out of scope, since its destructor empties the list the
  // elements were read into.
  out.AddEvents(&read, 0);
  reader.GetDataObject()->Detach();
  return out.IsEmpty() ? 0 : 1;
}

// Returns null for a null element or a failed copy. The hold taken on the copy is dropped before
// returning, so the caller gets none of its own.
ECBase* CCCopy::DoCopyEvent(ECBase* event, CDocument* document) {
  if (!event) return nullptr;
  event->Ref();  // the list below must not be the one to free a loose element
  ECBase* copy = nullptr;
  {
    MCEventList in, out;
    in.AddTail(event);
    if (DoCopyEvents(out, in, document)) {
      copy = static_cast<ECBase*>(out.GetHead());
      copy->Ref();
    }
  }
  event->Unref(0);
  if (copy) copy->Unref(0);  // back to the references of its own tree
  return copy;
}

// ---------------------------------------------------------------------------
// CCDrag

CCDrag::CCDrag()
    : m_dwDropEffect(DROPEFFECT_COPY | DROPEFFECT_MOVE),
      m_nQuickDrag(0),
      m_nDragDelay(COleDropSource::nDragDelay),
      m_nDragMinDist(COleDropSource::nDragMinDist) {}

CCDrag::~CCDrag() = default;

int CCDrag::Process() {
  if (!CCBase::Process() || !m_pDataOut) return 0;
  // Stops at rendering: the object does not go to the clipboard and stays in m_pDataOut for
  // DoDragDrop.
  return m_pDataOut->CacheInfo(&m_info) && m_pDataOut->CacheEvents(m_events) ? 1 : 0;
}

DROPEFFECT CCDrag::DoDragDrop() {
  if (!m_pDataOut) return m_dwDropEffect = DROPEFFECT_NONE;
  MCOleDropSource source;
  source.SetQuickDrag(m_nQuickDrag);
  source.SetDragDelay(m_nDragDelay);
  source.SetDragMinDist(m_nDragMinDist);
  // The member goes in as the effects allowed and comes back as the one performed: copy or move
  // before, for example copy alone after.
  m_dwDropEffect = m_pDataOut->DoDragDrop(m_dwDropEffect, nullptr, &source);
  return m_dwDropEffect;
}

int CCDrag::DragDetect(HWND window) {
  PfDragInput* input = PfGetDragInput();
  if (!input) return 0;
  PfDragState state;
  input->GetState(state);
  return ::DragDetect(window, state.pt) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// CCPaste

CCPaste::CCPaste() : m_wFormat(0), m_pInfo(nullptr), m_pDataIn(nullptr) { SetCanUndo(0); }

CCPaste::~CCPaste() {
  m_pInfo = nullptr;
  delete m_pDataIn;
  m_pDataIn = nullptr;
}

int CCPaste::MakeDataIn() {
  if (!m_pDataIn) m_pDataIn = new (std::nothrow) MCOleDataIn;
  return m_pDataIn ? 1 : 0;
}

int CCPaste::Prepare() {
  if (!CCBase::Prepare()) return 0;
  return MakeDataIn();
}

// A format of 0 reads both parts, a given one only its own. A part that is absent is no error:
// m_pInfo is then null or m_events empty, and the result is still 1.
int CCPaste::Process() {
  if (!CCBase::Process() || !m_pDataIn) return 0;
  Attach();
  const CLIPFORMAT infoFormat = MCClipFormat(MC_MUSIC_INFO_FORMAT);
  const CLIPFORMAT dataFormat = MCClipFormat(MC_MUSIC_DATA_FORMAT);
  if (m_wFormat == 0 || m_wFormat == infoFormat) m_pInfo = m_pDataIn->GetInfo();
  // After a description that could not be read, the elements are not read
  // either: the transfer is refused whole.
  if ((m_wFormat == 0 || m_wFormat == dataFormat) && !m_pDataIn->HasReadError()) {
    m_events.RemoveAll();
    m_events.AddEvents(static_cast<MCEventList*>(&m_pDataIn->GetEvents()), 0);
  }
  Detach();
  if (m_pDataIn->HasReadError()) {
    TRACE("CCPaste::Process -- the transfer could not be read\n");
    // The reader may hold a good description although the elements failed, so the pointer to it is
    // dropped as well.
    m_pInfo = nullptr;
    return 0;
  }
  return 1;
}

void CCPaste::SetFormat(WORD format) { m_wFormat = format; }

int CCPaste::HasFormat(WORD format, int flag) {
  if (!m_pDataIn) return 0;
  Attach();
  const int has = m_pDataIn->HasFormat(format, flag);
  Detach();
  return has;
}

void CCPaste::Attach() {
  if (m_pDataIn) m_pDataIn->GetDataObject()->AttachClipboard();
}

void CCPaste::Detach() {
  if (m_pDataIn) m_pDataIn->GetDataObject()->Release();
}

void* CCPaste::GetInfo(int type) {
  void* data = nullptr;
  int size = 0;
  return m_pInfo && m_pInfo->GetInfo(type, data, size) ? data : nullptr;
}

void CCPaste::SetDocument(CDocument* document) {
  if (MakeDataIn()) m_pDataIn->SetDocument(document);
}

CDocument* CCPaste::GetDocument() { return m_pDataIn ? m_pDataIn->GetDocument() : nullptr; }

int CCPaste::ClipboardHasFormat(WORD format, int flag) {
  MCOleDataIn reader;
  // Needs no matching Detach, as the reader's destructor releases the object.
  reader.GetDataObject()->AttachClipboard();
  return reader.HasFormat(format, flag);
}

int CCPaste::ClipboardHasValidData() {
  MCOleDataIn reader;
  reader.GetDataObject()->AttachClipboard();
  return reader.HasValidData();
}

// ---------------------------------------------------------------------------
// CCDrop

CCDrop::CCDrop() : m_pDataObject(nullptr), m_lpDataObject(nullptr), m_bAutoRelease(TRUE) {}

CCDrop::~CCDrop() = default;

void CCDrop::SetDataObject(COleDataObject* dataObject) { m_pDataObject = dataObject; }

void CCDrop::Attach() {
  if (!m_pDataObject) {
    CCPaste::Attach();
    return;
  }
  // Checked before the interface is taken, so that m_pDataObject never loses it without a reader
  // to receive it.
  if (!m_pDataIn) return;
  // Kept so that Detach can give the interface back with the same release rule.
  m_bAutoRelease = m_pDataObject->IsAutoRelease();
  m_lpDataObject = m_pDataObject->Detach();
  m_pDataIn->GetDataObject()->Attach(m_lpDataObject, FALSE);  // borrowed
}

void CCDrop::Detach() {
  if (!m_pDataObject) {
    CCPaste::Detach();
    return;
  }
  if (!m_pDataIn) return;
  m_pDataIn->GetDataObject()->Detach();
  if (m_lpDataObject) m_pDataObject->Attach(m_lpDataObject, m_bAutoRelease);
  m_lpDataObject = nullptr;
}
