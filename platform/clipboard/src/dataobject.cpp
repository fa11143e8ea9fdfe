// Shared memory files, data sources and data objects.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "clipboard_internal.h"
#include "platform/clipboard.h"

// Carries data between memory files, data sources, the clipboard and readers, as blocks of global
// memory. COleDataSource owns one block per format and either puts copies on the clipboard or
// answers GetData itself. COleDataObject is the reading side: it forwards requests to an attached
// IDataObject, which may be a ClipboardDataObject reading the clipboard's current content. Blocks
// are copied at each handover, so a receiver can free its medium without disturbing the source.
IMPLEMENT_DYNAMIC(CSharedFile, CMemFile)
IMPLEMENT_DYNAMIC(COleDataSource, CObject)

namespace {

// No description at all counts as a plain request. tymed is a set of bits, so a caller that also
// accepts other media still passes as long as TYMED_HGLOBAL is among them.
bool AsksForGlobalMemory(LPFORMATETC fmt) {
  return !fmt || ((fmt->tymed & TYMED_HGLOBAL) && (fmt->dwAspect == 0 || fmt->dwAspect == DVASPECT_CONTENT));
}

FORMATETC GlobalFormat(CLIPFORMAT cf) { return FORMATETC{cf, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

// The clipboard as a data object: every request reads the clipboard's
// content as it stands then.
class ClipboardDataObject : public IDataObject {
 public:
  ClipboardDataObject() : m_dwRef(1) {}
  virtual ~ClipboardDataObject() = default;

  HRESULT QueryInterface(REFIID iid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (!(iid == IID_IUnknown || iid == IID_IDataObject)) return E_NOINTERFACE;
    *ppvObject = static_cast<IDataObject*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_dwRef; }
  ULONG Release() override {
    ULONG n = --m_dwRef;
    if (n == 0) delete this;
    return n;
  }
  // The medium is cleared before the checks that can refuse, so releasing it after a failure is
  // harmless. On success the receiver owns the new block.
  HRESULT GetData(LPFORMATETC pFormatEtcIn, LPSTGMEDIUM pMedium) override {
    if (!pFormatEtcIn || !pMedium) return E_INVALIDARG;
    *pMedium = STGMEDIUM{TYMED_NULL, nullptr, nullptr};
    if (!AsksForGlobalMemory(pFormatEtcIn)) return DV_E_TYMED;
    std::vector<BYTE> bytes;
    if (!pfclip::ReadClipboard(pFormatEtcIn->cfFormat, bytes)) return DV_E_FORMATETC;
    HGLOBAL h = pfclip::NewBlock(bytes.data(), bytes.size(), GMEM_MOVEABLE | GMEM_SHARE);
    if (!h) return E_OUTOFMEMORY;
    *pMedium = STGMEDIUM{TYMED_HGLOBAL, h, nullptr};
    return S_OK;
  }
  HRESULT QueryGetData(LPFORMATETC pFormatEtc) override {
    if (!pFormatEtc) return E_INVALIDARG;
    if (!AsksForGlobalMemory(pFormatEtc)) return DV_E_TYMED;
    return pfclip::ClipboardHas(pFormatEtc->cfFormat) ? S_OK : DV_E_FORMATETC;
  }

 private:
  std::atomic<ULONG> m_dwRef;
};

}  // namespace

// When pUnkForRelease is set, releasing it replaces freeing the handle, which is then not this
// function's to free. The medium is reset at the end, so a second call does nothing.
void ReleaseStgMedium(LPSTGMEDIUM pMedium) {
  if (!pMedium) return;
  if (pMedium->pUnkForRelease)
    pMedium->pUnkForRelease->Release();
  else if (pMedium->tymed == TYMED_HGLOBAL && pMedium->hGlobal)
    GlobalFree(pMedium->hGlobal);
  *pMedium = STGMEDIUM{TYMED_NULL, nullptr, nullptr};
}

// ---------------------------------------------------------------------------
// CSharedFile

CSharedFile::CSharedFile(UINT nAllocFlags, UINT nGrowBytes)
    : CMemFile(nGrowBytes ? nGrowBytes : 4096), m_nAllocFlags(nAllocFlags) {}

CSharedFile::~CSharedFile() = default;

HGLOBAL CSharedFile::Detach() {
  // The length is read before the base class gives up the buffer. The bytes are then copied into a
  // global block and the buffer freed, even when the result is null.
  const size_t size = (size_t)GetLength();
  BYTE* bytes = CMemFile::Detach();
  HGLOBAL h = pfclip::NewBlock(bytes, size, m_nAllocFlags);
  std::free(bytes);
  Close();
  return h;
}

// ---------------------------------------------------------------------------
// COleDataSource

COleDataSource::COleDataSource() : m_dwRef(1) {}

COleDataSource::~COleDataSource() { Empty(); }

// An accepted block belongs to the source, which frees it when it is replaced or emptied; a
// refused one stays with the caller. The entry is filed under cfFormat, whatever format
// lpFormatEtc names.
void COleDataSource::CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, LPFORMATETC lpFormatEtc) {
  if (!hGlobal || !AsksForGlobalMemory(lpFormatEtc)) return;
  auto it = m_cache.find(cfFormat);
  if (it != m_cache.end()) {
    if (it->second != hGlobal) GlobalFree(it->second);
    it->second = hGlobal;
    return;
  }
  m_cache[cfFormat] = hGlobal;
}

void COleDataSource::Empty() {
  for (auto& entry : m_cache) GlobalFree(entry.second);
  m_cache.clear();
}

BOOL COleDataSource::IsCached(CLIPFORMAT cfFormat) const { return m_cache.count(cfFormat) != 0; }

BOOL COleDataSource::SetClipboard() {
  if (!OpenClipboard(nullptr)) return FALSE;
  BOOL ok = EmptyClipboard();
  for (auto it = m_cache.begin(); ok && it != m_cache.end(); ++it) {
    std::vector<BYTE> bytes;
    HGLOBAL copy = pfclip::CopyBlock(it->second, bytes)
                       ? pfclip::NewBlock(bytes.data(), bytes.size(), GMEM_MOVEABLE | GMEM_SHARE)
                       : nullptr;
    if (!copy || !SetClipboardData(it->first, copy)) {
      if (copy) GlobalFree(copy);
      ok = FALSE;
    }
  }
  if (ok) {
    // A new source starts with one reference. This makes it 2, and the final Release brings it
    // back to 1, held by the clipboard. If the close fails, the clipboard drops its reference
    // instead and the caller still holds the 1.
    AddRef();  // the clipboard's reference, released when its content changes
    pfclip::SetClipboardOwner(this);
  } else {
    // With nothing pending, the close below stores empty content, so what was on the clipboard
    // before goes too.
    EmptyClipboard();  // nothing half put on it
  }
  if (!CloseClipboard()) ok = FALSE;  // the clipboard let go of its reference then
  if (ok) Release();                  // the maker's reference: the clipboard owns the source now
  return ok;
}

// The pointer is borrowed: no reference is added here, QueryInterface does that for its callers.
LPUNKNOWN COleDataSource::GetInterface(const void* pIID) {
  if (!pIID) return nullptr;
  const IID& iid = *static_cast<const IID*>(pIID);
  if (iid == IID_IUnknown || iid == IID_IDataObject) return static_cast<IDataObject*>(this);
  return nullptr;
}

HRESULT COleDataSource::QueryInterface(REFIID iid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = GetInterface(&iid);
  if (!*ppvObject) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG COleDataSource::AddRef() { return ++m_dwRef; }

ULONG COleDataSource::Release() {
  ULONG n = --m_dwRef;
  if (n == 0) delete this;
  return n;
}

HRESULT COleDataSource::GetData(LPFORMATETC pFormatEtcIn, LPSTGMEDIUM pMedium) {
  if (!pFormatEtcIn || !pMedium) return E_INVALIDARG;
  *pMedium = STGMEDIUM{TYMED_NULL, nullptr, nullptr};
  if (!AsksForGlobalMemory(pFormatEtcIn)) return DV_E_TYMED;
  auto it = m_cache.find(pFormatEtcIn->cfFormat);
  if (it == m_cache.end()) return DV_E_FORMATETC;
  std::vector<BYTE> bytes;
  if (!pfclip::CopyBlock(it->second, bytes)) return E_FAIL;
  HGLOBAL h = pfclip::NewBlock(bytes.data(), bytes.size(), GMEM_MOVEABLE | GMEM_SHARE);
  if (!h) return E_OUTOFMEMORY;
  *pMedium = STGMEDIUM{TYMED_HGLOBAL, h, nullptr};
  return S_OK;
}

HRESULT COleDataSource::QueryGetData(LPFORMATETC pFormatEtc) {
  if (!pFormatEtc) return E_INVALIDARG;
  if (!AsksForGlobalMemory(pFormatEtc)) return DV_E_TYMED;
  return m_cache.count(pFormatEtc->cfFormat) ? S_OK : DV_E_FORMATETC;
}

// ---------------------------------------------------------------------------
// COleDataObject

COleDataObject::COleDataObject() : m_lpDataObject(nullptr), m_bAutoRelease(TRUE) {}

COleDataObject::~COleDataObject() { Release(); }

// No reference is added: with bAutoRelease TRUE the object takes over the caller's. The old
// attachment goes first, while its own flag is still in place.
void COleDataObject::Attach(LPDATAOBJECT lpDataObject, BOOL bAutoRelease) {
  Release();
  m_lpDataObject = lpDataObject;
  m_bAutoRelease = bAutoRelease;
}

LPDATAOBJECT COleDataObject::Detach() {
  LPDATAOBJECT p = m_lpDataObject;
  m_lpDataObject = nullptr;
  return p;
}

void COleDataObject::Release() {
  LPDATAOBJECT p = m_lpDataObject;
  // Cleared before the call, so anything that release sets off finds no attachment left.
  m_lpDataObject = nullptr;
  if (p && m_bAutoRelease) p->Release();
}

// This is a live view, not a snapshot: later requests see whatever the clipboard holds by then.
BOOL COleDataObject::AttachClipboard() {
  ClipboardDataObject* clipboard = new (std::nothrow) ClipboardDataObject;
  if (!clipboard) return FALSE;
  Attach(clipboard, TRUE);
  return TRUE;
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
  if (!m_lpDataObject) return FALSE;
  FORMATETC fmt = lpFormatEtc ? *lpFormatEtc : GlobalFormat(cfFormat);
  fmt.cfFormat = cfFormat;
  return m_lpDataObject->QueryGetData(&fmt) == S_OK;
}

// The caller must delete the returned file, which is positioned at its start. An empty block gives
// an empty file, not null.
CFile* COleDataObject::GetFileData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
  if (!m_lpDataObject) return nullptr;
  FORMATETC fmt = lpFormatEtc ? *lpFormatEtc : GlobalFormat(cfFormat);
  fmt.cfFormat = cfFormat;
  fmt.tymed = TYMED_HGLOBAL;
  STGMEDIUM medium{TYMED_NULL, nullptr, nullptr};
  if (m_lpDataObject->GetData(&fmt, &medium) != S_OK) return nullptr;
  std::vector<BYTE> bytes;
  const BOOL copied = medium.tymed == TYMED_HGLOBAL && pfclip::CopyBlock(medium.hGlobal, bytes);
  ReleaseStgMedium(&medium);
  // Write takes a 32-bit count, so 0xFFFFFFFF bytes still pass and one more is refused. The medium
  // is already released by now, whichever way this goes.
  if (!copied || bytes.size() > 0xFFFFFFFFu) return nullptr;
  CMemFile* file = new (std::nothrow) CMemFile(4096);
  if (!file) return nullptr;
  try {
    if (!bytes.empty()) file->Write(bytes.data(), (UINT)bytes.size());
    file->SeekToBegin();
  } catch (CException* e) {
    e->Delete();
    delete file;
    return nullptr;
  }
  return file;
}

// TRUE as soon as one embedding or picture format is offered. Registering a known name returns its
// existing number, so repeated calls do not grow the table.
BOOL PfCanCreateFromData(COleDataObject* pDataObject) {
  if (!pDataObject) return FALSE;
  static const char* const kObjectFormats[] = {"Embedded Object", "Embed Source", "FileName"};
  for (const char* name : kObjectFormats)
    if (pDataObject->IsDataAvailable((CLIPFORMAT)RegisterClipboardFormat(name))) return TRUE;
  static const CLIPFORMAT kPictureFormats[] = {CF_METAFILEPICT, CF_ENHMETAFILE, CF_BITMAP, CF_DIB};
  for (CLIPFORMAT cf : kPictureFormats)
    if (pDataObject->IsDataAvailable(cf)) return TRUE;
  return FALSE;
}
