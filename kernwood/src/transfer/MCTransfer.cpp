/*
 * Packs elements and a keyed description into two clipboard formats and unpacks them again.
 * MCOleDataOut serialises each part into global memory and caches it under its format. MCOleDataIn
 * opens the same formats as files, reads them on first request and keeps the result. Each part is
 * read whole or not at all, and a failure sets m_bReadError, which tells a damaged part from an
 * absent one. MCOleDropSource gives a single drag its own start thresholds.
 */
#include "kernwood/transfer/MCTransfer.h"

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/MCLoadScope.h"
#include "kernwood/transfer/MCClipFormat.h"
#include "platform/archive.h"
#include "platform/debug.h"

IMPLEMENT_SERIAL(MCOleDataInfo, CObject, 1)

namespace {

const int kBufferSize = 4096;
const int kPerformanceId = 44;

// Makes the newest document form the one archives read for the scope: a
// transfer is always written in it, whichever document is active.
class NewestForm {
 public:
  NewestForm() : m_previous(ECPerformance::SetActivePerformance(nullptr)) {}
  ~NewestForm() { ECPerformance::SetActivePerformance(m_previous); }
  // A second copy would restore the previous performance twice, the first time too early.
  NewestForm(const NewestForm&) = delete;
  NewestForm& operator=(const NewestForm&) = delete;

 private:
  ECPerformance* m_previous;
};

// Whether the element is of one of the suite's element kinds: its class is
// the one the event registry names for its event id. A performance is a
// document's root and never travels.
bool IsSuiteKind(ECBase* e) {
  const int id = e->GetEventId();
  const char* name = GetEventClassName(id);
  // An id without a registered name fails, and so does a class that reports a known id but is not
  // the very class registered for it, even if derived from that class.
  return id != kPerformanceId && name && std::strcmp(name, e->GetRuntimeClass()->m_lpszClassName) == 0;
}

// Whether every element of the trees, and every element their per-view data
// names as its owner, is of the suite's kinds.
bool AreSuiteTrees(CTypedPtrList<MCEventList, ECBase*>& roots) {
  std::unordered_set<ECBase*> seen;
  // An explicit stack in place of recursion, so the depth of a tree read from outside cannot
  // exhaust the call stack.
  std::vector<ECBase*> todo;
  for (POSITION pos = roots.GetHeadPosition(); pos;) todo.push_back(roots.GetNext(pos));
  while (!todo.empty()) {
    ECBase* e = todo.back();
    todo.pop_back();
    // Elements can have several parents. The set makes each one count once and ends the walk even
    // if the links form a loop.
    if (!e || !seen.insert(e).second) continue;
    if (!IsSuiteKind(e)) {
      TRACE("MCOleDataIn -- a %s is not an element of the suite\n", e->GetRuntimeClass()->m_lpszClassName);
      return false;
    }
    MCDataArray& data = e->GetData();
    for (int i = 0; i < data.GetSize(); ++i) {
      DCBase* item = data.GetAt(i);
      ECBase* owner = item ? item->GetOwner() : nullptr;
      // An owner is tested for its kind only; its own children are not walked unless it is also in
      // the trees.
      if (owner && owner != e && !IsSuiteKind(owner)) {
        TRACE("MCOleDataIn -- data owned by a %s\n", owner->GetRuntimeClass()->m_lpszClassName);
        return false;
      }
    }
    if (CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren())
      for (POSITION pos = children->GetHeadPosition(); pos;) todo.push_back(children->GetNext(pos));
  }
  return true;
}

void TraceException(const char* where, CException* e) {
  char text[256];
  e->GetErrorMessage(text, sizeof text);
  TRACE("%s -- %s\n", where, text);
  // MFC exceptions caught by pointer are freed this way, so the caller must not touch e
  // afterwards.
  e->Delete();
}

}  // namespace

// ---------------------------------------------------------------------------
// MCOleInfoItem

MCOleInfoItem::MCOleInfoItem() : m_nSize(0), m_pData(nullptr) {}

// Copies the bytes. A size of 0 or less, or null data, gives an empty item of size 0.
MCOleInfoItem::MCOleInfoItem(int size, const void* data) : m_nSize(0), m_pData(nullptr) {
  if (size > 0 && data) {
    m_pData = new BYTE[size];
    std::memcpy(m_pData, data, (size_t)size);
    m_nSize = size;
  }
}

MCOleInfoItem::MCOleInfoItem(const MCOleInfoItem& other) : MCOleInfoItem(other.m_nSize, other.m_pData) {}

MCOleInfoItem::~MCOleInfoItem() { delete[] m_pData; }

MCOleInfoItem& MCOleInfoItem::operator=(const MCOleInfoItem& other) {
  if (this != &other) {
    // The copy is made before anything changes, so a failed allocation leaves this item as it was.
    // The old bytes are freed with the local copy.
    MCOleInfoItem copy(other);
    std::swap(m_nSize, copy.m_nSize);
    std::swap(m_pData, copy.m_pData);
  }
  return *this;
}

// Takes over the buffer, which must come from new BYTE[] because it is freed with delete[]. The
// size is not touched, so SetInfoSize has to follow.
void MCOleInfoItem::SetInfo(void* data) {
  if (data == m_pData) return;
  delete[] m_pData;
  m_pData = static_cast<BYTE*>(data);
}

// ---------------------------------------------------------------------------
// MCOleDataInfo

MCOleDataInfo::MCOleDataInfo() : m_nEventType(-1) {}

MCOleDataInfo::~MCOleDataInfo() { RemoveAll(); }

void MCOleDataInfo::RemoveAll() {
  POSITION pos = m_items.GetStartPosition();
  while (pos) {
    int key;
    MCOleInfoItem* item;
    m_items.GetNextAssoc(pos, key, item);
    delete item;
  }
  m_items.RemoveAll();
}

int MCOleDataInfo::SetInfo(int key, void*& data, int& size) {
  MCOleInfoItem* existing;
  // A key is never overwritten, and a positive size without data is refused. Size 0 is accepted
  // and stored as an empty item.
  if (m_items.Lookup(key, existing) || (size > 0 && !data)) return 0;
  m_items.SetAt(key, new MCOleInfoItem(size, data));
  return 1;
}

int MCOleDataInfo::GetInfo(int key, void*& data, int& size) {
  MCOleInfoItem* item;
  if (!m_items.Lookup(key, item)) return 0;
  // The pointer stays the item's property and is valid until the item is removed or its buffer
  // replaced.
  data = item->GetInfo();
  size = item->GetInfoSize();
  return 1;
}

// Ownership passes only when the result is 1; after a 0 the caller still has to free the item.
int MCOleDataInfo::SetInfo(int key, MCOleInfoItem* item) {
  MCOleInfoItem* existing;
  if (!item || m_items.Lookup(key, existing)) return 0;
  m_items.SetAt(key, item);
  return 1;
}

int MCOleDataInfo::GetInfo(int key, MCOleInfoItem*) {
  MCOleInfoItem* existing;
  return m_items.Lookup(key, existing) ? 1 : 0;
}

// The layout is the event type, the item count, then key, size and bytes per item: key 5 with
// three bytes is stored as 5, 3 and those bytes. Reading must follow the same order.
void MCOleDataInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_nEventType;
    ar.WriteCount((DWORD_PTR)m_items.GetCount());
    POSITION pos = m_items.GetStartPosition();
    while (pos) {
      int key;
      MCOleInfoItem* item;
      m_items.GetNextAssoc(pos, key, item);
      // Written as 0 when there is no buffer, so the stored size matches the bytes that follow.
      const int size = item->GetInfo() && item->GetInfoSize() > 0 ? item->GetInfoSize() : 0;
      ar << key << size;
      if (size > 0) ar.Write(item->GetInfo(), (UINT)size);
    }
    return;
  }

  int type;
  ar >> type;
  const DWORD_PTR count = ar.ReadCount();
  ar.CheckCount(count, 8);  // a key and a size at least
  // Items collect here first. If anything below throws, the map frees them and the object keeps
  // its old contents.
  std::map<int, std::unique_ptr<MCOleInfoItem>> read;
  for (DWORD_PTR i = 0; i < count; ++i) {
    int key, size;
    ar >> key >> size;
    // A negative size would turn into a huge unsigned one in the read below, and a repeated key
    // would replace an item already read.
    if (size < 0 || read.count(key)) {
      TRACE("MCOleDataInfo::Serialize -- item %d: %s\n", key, size < 0 ? "negative size" : "key given twice");
      AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    }
    // Stands before the allocation, whose size comes straight from the stream.
    ar.CheckCount((ULONGLONG)size, 1);
    auto item = std::make_unique<MCOleInfoItem>();
    if (size > 0) {
      std::unique_ptr<BYTE[]> bytes(new BYTE[size]);
      if (ar.Read(bytes.get(), (UINT)size) != (UINT)size)
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
      item->SetInfo(bytes.release());
      item->SetInfoSize(size);
    }
    read[key] = std::move(item);
  }
  // Read whole: only now does the description change.
  RemoveAll();
  m_nEventType = type;
  // The list holds plain pointers, so ownership is released to it; RemoveAll deletes them later.
  for (auto& entry : read) m_items.SetAt(entry.first, entry.second.release());
}

// ---------------------------------------------------------------------------
// MCOleDataOut

MCOleDataOut::MCOleDataOut() : m_pDocument(nullptr) {}

MCOleDataOut::MCOleDataOut(CDocument* document) : m_pDocument(document) {}

MCOleDataOut::~MCOleDataOut() = default;

// The part shared by both formats. The writer is a plain function pointer, so its lambda cannot
// capture and receives its object through what.
int MCOleDataOut::CacheArchive(CLIPFORMAT format, void (*write)(CArchive& ar, void* what), void* what) {
  CSharedFile file(GMEM_MOVEABLE | GMEM_SHARE, kBufferSize);
  try {
    CArchive ar(&file, CArchive::store, kBufferSize);
    ar.m_pDocument = m_pDocument;
    write(ar, what);
    // Closing flushes the last buffered bytes. Done inside the try, a failure there is still
    // caught before the memory is handed on.
    ar.Close();
  } catch (CException* e) {
    TraceException("MCOleDataOut", e);
    file.Abort();
    return 0;
  } catch (const std::exception& e) {
    TRACE("MCOleDataOut -- %s\n", e.what());
    file.Abort();
    return 0;
  }
  HGLOBAL h = file.Detach();
  if (!h) return 0;
  // From here the data object owns the memory; the file gave it up in Detach.
  CacheGlobalData(format, h);
  return 1;
}

int MCOleDataOut::CacheInfo(MCOleDataInfo* info) {
  if (!info) return 0;
  return CacheArchive(
      MCClipFormat(MC_MUSIC_INFO_FORMAT),
      [](CArchive& ar, void* what) { static_cast<MCOleDataInfo*>(what)->Serialize(ar); }, info);
}

int MCOleDataOut::CacheEvents(MCEventList& events) {
  // Ensures that the data format, where present, was written from at least one element.
  if (events.IsEmpty()) return 0;
  return CacheArchive(
      MCClipFormat(MC_MUSIC_DATA_FORMAT),
      [](CArchive& ar, void* what) { static_cast<MCEventList*>(what)->Serialize(ar); }, &events);
}

// ---------------------------------------------------------------------------
// MCOleDataIn

MCOleDataIn::MCOleDataIn() : m_pDocument(nullptr), m_pInfo(nullptr), m_bReadError(0) {}

MCOleDataIn::MCOleDataIn(CDocument* document) : m_pDocument(document), m_pInfo(nullptr), m_bReadError(0) {}

MCOleDataIn::~MCOleDataIn() {
  // Pointers handed out by GetInfo end here, so users must drop them before the reader goes.
  delete m_pInfo;
  m_events.RemoveAll();
  m_dataObject.Release();
}

CFile* MCOleDataIn::GetFormatFile(CLIPFORMAT format) { return m_dataObject.GetFileData(format); }

// Null has two meanings: the format is absent, or it could not be read, and only then is
// m_bReadError set. A description once read is returned again without asking the data object.
MCOleDataInfo* MCOleDataIn::GetInfo() {
  if (m_pInfo) return m_pInfo;
  std::unique_ptr<CFile> file(GetFormatFile(MCClipFormat(MC_MUSIC_INFO_FORMAT)));
  if (!file) return nullptr;
  std::unique_ptr<MCOleDataInfo> info(new MCOleDataInfo);
  try {
    CArchive ar(file.get(), CArchive::load, kBufferSize);
    ar.m_pDocument = m_pDocument;
    info->Serialize(ar);
    ar.Close();
  } catch (CException* e) {
    TraceException("MCOleDataIn::GetInfo", e);
    m_bReadError = 1;
    return nullptr;
  } catch (const std::exception& e) {
    TRACE("MCOleDataIn::GetInfo -- %s\n", e.what());
    m_bReadError = 1;
    return nullptr;
  }
  m_pInfo = info.release();
  return m_pInfo;
}

CTypedPtrList<MCEventList, ECBase*>& MCOleDataIn::GetEvents() {
  if (!m_events.IsEmpty()) return m_events;
  std::unique_ptr<CFile> file(GetFormatFile(MCClipFormat(MC_MUSIC_DATA_FORMAT)));
  if (!file) return m_events;
  CTypedPtrList<MCEventList, ECBase*> read;
  // Has to be in place before the elements are read, and is undone on both ways out of the
  // function.
  NewestForm newest;
  CArchive ar(file.get(), CArchive::load, kBufferSize);
  ar.m_pDocument = m_pDocument;
  MCLoadScope scope(ar);
  bool ok = false;
  try {
    read.Serialize(ar);
    ar.Close();
    scope.CheckNothingLoose(nullptr, &read);
    // Reached only if reading and the check for loose elements did not throw, so ok stays false
    // after an exception.
    ok = AreSuiteTrees(read);
  } catch (CException* e) {
    TraceException("MCOleDataIn::GetEvents", e);
  } catch (const std::exception& e) {
    TRACE("MCOleDataIn::GetEvents -- %s\n", e.what());
  }
  if (!ok) {
    // Refused whole: nothing of it is kept, and nothing of it stays behind.
    m_bReadError = 1;
    scope.ReleaseAll(nullptr, &read);
    return m_events;
  }
  // The member list is filled only after every check has passed, so the shortcut at the top
  // returns elements that were already accepted.
  m_events.AddTail(&read);
  return m_events;
}

int MCOleDataIn::HasFormat(unsigned short format, int check) {
  if (!m_dataObject.IsDataAvailable(format)) return 0;
  // Groups as (!check || HasValidData()) ? 1 : 0, so with check at 0 the presence of the format is
  // enough.
  return !check || HasValidData() ? 1 : 0;
}

int MCOleDataIn::HasValidData() { return PfCanCreateFromData(&m_dataObject) ? 1 : 0; }

// ---------------------------------------------------------------------------
// MCOleDropSource

MCOleDropSource::MCOleDropSource()
    : m_nQuickDrag(0), m_nDragDelay(COleDropSource::nDragDelay), m_nDragMinDist(COleDropSource::nDragMinDist) {}

MCOleDropSource::~MCOleDropSource() = default;

BOOL MCOleDropSource::OnBeginDrag(HWND hWnd) {
  // A quick drag begins at once, without waiting for time or distance. The base method is not
  // called, so the buttons and m_bDragStarted are set here; without an input source the key state
  // counts as 0.
  if (m_nQuickDrag) {
    PfDragState state{{0, 0}, 0, FALSE};
    if (PfDragInput* input = PfGetDragInput()) input->GetState(state);
    ChooseButtons(state.grfKeyState);
    m_bDragStarted = TRUE;
    return TRUE;
  }
  // The thresholds are static members shared by every COleDropSource. They are swapped just for
  // the base call and put back, so other drags keep their own.
  const UINT delay = COleDropSource::nDragDelay;
  const UINT distance = COleDropSource::nDragMinDist;
  COleDropSource::nDragDelay = m_nDragDelay;
  COleDropSource::nDragMinDist = m_nDragMinDist;
  const BOOL begun = COleDropSource::OnBeginDrag(hWnd);
  COleDropSource::nDragDelay = delay;
  COleDropSource::nDragMinDist = distance;
  return begun;
}
