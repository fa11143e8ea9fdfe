// The container item over a picture: creation from bytes, files and data
// objects, drawing, and its archive form with the bytes in sub-storages.
#include "platform/oleitem.h"

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

// Holds a picture both decoded, for drawing, and as its encoded bytes, so that saving writes back
// the bytes that came in. The creation calls bound the size and meet in Adopt, which replaces the
// held picture only when the new one decodes. Serialize puts the bytes into the archive itself, or
// into numbered sub-storages when a PfItemStorageScope is registered for that archive on the same
// thread. The scope therefore has to span the serializing of the items. Loading uses ReadPicture
// instead of Adopt, so bytes that do not decode survive a load and a save.
IMPLEMENT_SERIAL(COleClientItem, CObject, 1)

namespace {

// Part of the file format, like the prefix below: ReadSubStorage finds saved pictures by these
// names, so changing either makes existing files unreadable.
const char kPictureStream[] = "Picture";
const char kEmbeddingPrefix[] = "Embedding ";

// With a null storage the items write their bytes inline. Counting starts at 1 because number 0 in
// the archive marks inline bytes.
struct ScopeState {
  LPSTORAGE storage = nullptr;
  DWORD next = 1;
};

// The archives running inside a PfItemStorageScope on this thread.
thread_local std::map<const CArchive*, ScopeState> t_scopes;

std::u16string Wide(const std::string& s) { return PfUtf8ToUtf16(s); }

std::string EmbeddingName(DWORD number) { return kEmbeddingPrefix + std::to_string(number); }

void ThrowArchive(CArchive& ar, int cause) { AfxThrowArchiveException(cause, ar.m_strFileName); }

// Reads a whole file object, at most PfPicture::kMaxBytes; FALSE (with the
// status) when it is larger.
BOOL ReadAll(CFile& file, std::vector<BYTE>& out, PfPicture::Status* status) {
  const ULONGLONG length = file.GetLength();
  if (length > PfPicture::kMaxBytes) {
    *status = PfPicture::kTooLarge;
    return FALSE;
  }
  out.resize((size_t)length);
  size_t got = 0;
  // Read may deliver less than asked, so the loop runs until the buffer is full or a read returns
  // 0. A file that ends early gives a shorter buffer and still TRUE.
  while (got < out.size()) {
    const UINT n = file.Read(out.data() + got, (UINT)(out.size() - got));
    if (n == 0) break;
    got += n;
  }
  out.resize(got);
  return TRUE;
}

struct Releaser {
  void operator()(IUnknown* p) const {
    if (p) p->Release();
  }
};
template <class T>
using ComPtr = std::unique_ptr<T, Releaser>;

// Failures here throw OLE exceptions carrying the HRESULT, while ReadSubStorage reports its own as
// archive exceptions. Only the sub-storage is committed; the root is left to its owner.
void WriteSubStorage(CArchive& ar, LPSTORAGE root, DWORD number, const std::vector<BYTE>& data) {
  const std::u16string name = Wide(EmbeddingName(number)), stream = Wide(kPictureStream);
  IStorage* sub = nullptr;
  HRESULT hr = root->CreateStorage(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &sub);
  if (FAILED(hr) || !sub) AfxThrowOleException(FAILED(hr) ? hr : E_UNEXPECTED);
  ComPtr<IStorage> subHolder(sub);
  IStream* out = nullptr;
  hr = sub->CreateStream(stream.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &out);
  if (FAILED(hr) || !out) AfxThrowOleException(FAILED(hr) ? hr : E_UNEXPECTED);
  ComPtr<IStream> outHolder(out);
  ULONG written = 0;
  hr = out->Write(data.data(), (ULONG)data.size(), &written);
  if (FAILED(hr) || written != data.size()) AfxThrowOleException(FAILED(hr) ? hr : STG_E_WRITEFAULT);
  // The stream is released first so that it is no longer open when its storage is committed.
  outHolder.reset();
  hr = sub->Commit(STGC_DEFAULT);
  if (FAILED(hr)) AfxThrowOleException(hr);
  (void)ar;
}

std::vector<BYTE> ReadSubStorage(CArchive& ar, LPSTORAGE root, DWORD number) {
  const std::u16string name = Wide(EmbeddingName(number)), stream = Wide(kPictureStream);
  IStorage* sub = nullptr;
  HRESULT hr = root->OpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub);
  if (FAILED(hr) || !sub) ThrowArchive(ar, CArchiveException::badIndex);
  ComPtr<IStorage> subHolder(sub);
  IStream* in = nullptr;
  hr = sub->OpenStream(stream.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &in);
  if (FAILED(hr) || !in) ThrowArchive(ar, CArchiveException::badIndex);
  ComPtr<IStream> inHolder(in);
  STATSTG stat{};
  hr = in->Stat(&stat, STATFLAG_NONAME);
  // The size comes from the file, so it is bounded before it is used for an allocation.
  if (FAILED(hr) || stat.cbSize.QuadPart > PfPicture::kMaxBytes) ThrowArchive(ar, CArchiveException::badIndex);
  std::vector<BYTE> data((size_t)stat.cbSize.QuadPart);
  ULONG got = 0;
  hr = in->Read(data.data(), (ULONG)data.size(), &got);
  if (FAILED(hr) || got != data.size()) ThrowArchive(ar, CArchiveException::endOfFile);
  return data;
}

// Clears what an earlier save left. If that save wrote five items and this one writes two,
// "Embedding 3" to "Embedding 5" would otherwise stay in the file with nothing referring to them.
void RemoveOldEmbeddings(LPSTORAGE storage) {
  IEnumSTATSTG* elements = nullptr;
  if (FAILED(storage->EnumElements(0, nullptr, 0, &elements)) || !elements) return;
  // The names are gathered first and destroyed after the enumerator is released, so the storage
  // does not change while it is being walked.
  std::vector<std::u16string> stale;
  const std::u16string prefix = Wide(kEmbeddingPrefix);
  STATSTG stat{};
  ULONG fetched = 0;
  while (elements->Next(1, &stat, &fetched) == S_OK && fetched == 1) {
    if (stat.pwcsName) {
      const std::u16string name(stat.pwcsName);
      if (stat.type == STGTY_STORAGE && name.compare(0, prefix.size(), prefix) == 0) stale.push_back(name);
      CoTaskMemFree(stat.pwcsName);
    }
  }
  elements->Release();
  for (const std::u16string& name : stale) storage->DestroyElement(name.c_str());
}

}  // namespace

// ---------------------------------------------------------------------------
// PfItemStorageScope

PfItemStorageScope::PfItemStorageScope(CArchive& ar, LPSTORAGE storage) : m_ar(ar) {
  // This has to come before the first item is written, since it would remove new sub-storages just
  // like old ones.
  if (storage && ar.IsStoring()) RemoveOldEmbeddings(storage);
  t_scopes[&ar] = ScopeState{storage, 1};
}

// A later archive at the same address would otherwise find this storage pointer and use it.
PfItemStorageScope::~PfItemStorageScope() { t_scopes.erase(&m_ar); }

// ---------------------------------------------------------------------------
// COleClientItem

COleClientItem::COleClientItem(CDocument* pContainerDoc) : m_pDocument(pContainerDoc) {}

COleClientItem::~COleClientItem() = default;

// On failure m_format and m_data keep their old values too, and m_status tells the reason.
BOOL COleClientItem::Adopt(std::vector<BYTE> data) {
  // A failed load leaves the picture as it was.
  m_status = m_picture.Load(data.data(), data.size());
  if (m_status != PfPicture::kOk) return FALSE;
  m_format = (BYTE)m_picture.GetFormat();
  m_data = std::move(data);
  return TRUE;
}

BOOL COleClientItem::CreateFromBytes(const void* data, size_t size) {
  if (size > PfPicture::kMaxBytes) {
    m_status = PfPicture::kTooLarge;
    return FALSE;
  }
  const BYTE* p = static_cast<const BYTE*>(data);
  // A null pointer counts as empty input whatever the size says; Load then sets the status.
  return Adopt(p ? std::vector<BYTE>(p, p + size) : std::vector<BYTE>());
}

BOOL COleClientItem::CreateFromFile(LPCTSTR lpszFileName) {
  m_status = PfPicture::kUnknownFormat;
  struct stat st {};
  // Only regular files: a device or a pipe named by a drop is never read.
  if (!lpszFileName || ::stat(lpszFileName, &st) != 0 || !S_ISREG(st.st_mode)) return FALSE;
  // Spares opening a file that is too large. ReadAll checks the length again, as the file may have
  // changed since the stat.
  if ((unsigned long long)st.st_size > PfPicture::kMaxBytes) {
    m_status = PfPicture::kTooLarge;
    return FALSE;
  }
  std::vector<BYTE> data;
  try {
    CFile file(lpszFileName, CFile::modeRead | CFile::shareDenyWrite);
    if (!ReadAll(file, data, &m_status)) return FALSE;
  } catch (CException* e) {
    e->Delete();
    m_status = PfPicture::kUnknownFormat;
    return FALSE;
  }
  return Adopt(std::move(data));
}

CLIPFORMAT COleClientItem::GetPictureFormat(PfPicture::Format format) {
  switch (format) {
    case PfPicture::kPng: return (CLIPFORMAT)RegisterClipboardFormat("PNG");
    case PfPicture::kJpeg: return (CLIPFORMAT)RegisterClipboardFormat("JFIF");
    case PfPicture::kSvg: return (CLIPFORMAT)RegisterClipboardFormat("image/svg+xml");
    default: return 0;
  }
}

BOOL COleClientItem::CanCreateFromData(COleDataObject* pDataObject) {
  if (!pDataObject) return FALSE;
  for (PfPicture::Format f : {PfPicture::kPng, PfPicture::kJpeg, PfPicture::kSvg})
    if (pDataObject->IsDataAvailable(GetPictureFormat(f))) return TRUE;
  return FALSE;
}

// The first format that yields a file decides, PNG before JPEG before SVG. If its bytes are
// refused, the later formats are not tried.
BOOL COleClientItem::CreateFromData(COleDataObject* pDataObject) {
  m_status = PfPicture::kUnknownFormat;
  if (!pDataObject) return FALSE;
  for (PfPicture::Format f : {PfPicture::kPng, PfPicture::kJpeg, PfPicture::kSvg}) {
    std::unique_ptr<CFile> file(pDataObject->GetFileData(GetPictureFormat(f)));
    if (!file) continue;
    std::vector<BYTE> data;
    if (!ReadAll(*file, data, &m_status)) return FALSE;
    // The bytes must be what the format says: a sender's PNG that is an
    // SVG (or anything else) is refused.
    if (PfPicture::Sniff(data.data(), data.size()) != f) {
      // A JPEG offered as PNG is kDamaged; bytes that Sniff does not recognise at all are
      // kUnknownFormat.
      m_status = PfPicture::Sniff(data.data(), data.size()) == PfPicture::kNone ? PfPicture::kUnknownFormat
                                                                                : PfPicture::kDamaged;
      return FALSE;
    }
    return Adopt(std::move(data));
  }
  return FALSE;
}

// Goes by the stored format, not the decoded picture, so an item whose bytes failed to decode on
// loading is still OT_STATIC.
UINT COleClientItem::GetType() const { return m_format ? OT_STATIC : OT_UNKNOWN; }

BOOL COleClientItem::GetExtent(LPSIZE lpSize, DVASPECT) {
  if (!lpSize) return FALSE;
  *lpSize = m_picture.GetSizeHimetric();
  return m_picture.IsEmpty() ? FALSE : TRUE;
}

BOOL COleClientItem::Draw(CDC* pDC, LPCRECT lpBounds, DVASPECT) {
  if (!pDC || !lpBounds) return FALSE;
  return m_picture.Draw(pDC, *lpBounds);
}

void COleClientItem::OnChange(OLE_NOTIFICATION nCode, DWORD) {
  if (nCode == OLE_CHANGED && m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
}

// With bAutoDelete the item must have come from new, and the caller must not touch it afterwards.
void COleClientItem::Delete(BOOL bAutoDelete) {
  m_picture.Clear();
  m_data.clear();
  m_format = 0;
  if (bAutoDelete) delete this;
}

void COleClientItem::ReadPicture(BYTE format, std::vector<BYTE> data) {
  // Load leaves the old picture in place when it fails, so without this an item could show one
  // picture and hold the bytes of another.
  m_picture.Clear();
  m_status = m_picture.Load(data.data(), data.size());
  // Bytes that no longer decode (or decode as another format) stay as read.
  if (m_status == PfPicture::kOk && (BYTE)m_picture.GetFormat() != format) {
    m_picture.Clear();
    m_status = PfPicture::kDamaged;
  }
  m_format = format;
  m_data = std::move(data);
}

// The layout is a format byte, a DWORD number and, when the number is 0, a DWORD size and the
// bytes. Ten inline bytes thus take 1 + 4 + 4 + 10 = 19 bytes here; in a sub-storage the archive
// part is 5.
void COleClientItem::Serialize(CArchive& ar) {
  CObject::Serialize(ar);
  auto scope = t_scopes.find(&ar);
  const LPSTORAGE storage = scope == t_scopes.end() ? nullptr : scope->second.storage;
  if (ar.IsStoring()) {
    ar << m_format;
    if (storage && m_format) {
      const DWORD number = scope->second.next++;
      ar << number;
      WriteSubStorage(ar, storage, number, m_data);
      return;
    }
    ar << (DWORD)0 << (DWORD)m_data.size();
    if (!m_data.empty()) ar.Write(m_data.data(), (UINT)m_data.size());
    return;
  }
  if (!m_pDocument) m_pDocument = ar.m_pDocument;
  BYTE format = 0;
  DWORD number = 0;
  ar >> format >> number;
  if (format > PfPicture::kSvg) ThrowArchive(ar, CArchiveException::badSchema);
  std::vector<BYTE> data;
  if (number) {
    // A number needs both a storage to look in and a format; an empty item is written with number
    // 0.
    if (!storage || !format) ThrowArchive(ar, CArchiveException::badIndex);
    data = ReadSubStorage(ar, storage, number);
  } else {
    DWORD size = 0;
    ar >> size;
    if (size > PfPicture::kMaxBytes || (!format && size)) ThrowArchive(ar, CArchiveException::badIndex);
    data.resize(size);
    if (size && ar.Read(data.data(), size) != size) ThrowArchive(ar, CArchiveException::endOfFile);
  }
  if (!format) {
    // FALSE because the object being read into has to stay alive; an empty item is a valid result,
    // hence kOk.
    Delete(FALSE);
    m_status = PfPicture::kOk;
    return;
  }
  ReadPicture(format, std::move(data));
}
