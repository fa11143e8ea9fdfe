/*
 * Moves scalars, strings and graphs of objects between memory and a CFile through one buffer, in
 * either direction. Raw transfers end in Write or in Read and FillBuffer, and counts and strings
 * are built on top with length prefixes that widen as needed. Classes and objects share one
 * sequence of index numbers: the storing side keeps them in a map from pointer to index, the
 * loading side in an array from index to pointer. Nothing in the file states these numbers for new
 * entries, so both sides must enter classes and objects in exactly the same order. Failures are
 * reported by exceptions.
 */
#include "platform/archive.h"

#include <algorithm>
#include <climits>
#include <string>

#include "platform/debug.h"

namespace {

constexpr WORD kNullTag = 0x0000;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
constexpr WORD kBigObjectTag = 0x7FFF;
constexpr DWORD kBigClassTag = 0x80000000u;
constexpr size_t kMaxClassName = 64;  // the longest name a reader accepts is 63 bytes
constexpr size_t kChunk = 1u << 30;   // raw transfers go in pieces that fit a UINT

void WriteBig(CArchive& ar, const void* p, size_t n) {
  const char* s = (const char*)p;
  while (n > 0) {
    UINT k = (UINT)std::min(n, kChunk);
    ar.Write(s, k);
    s += k;
    n -= k;
  }
}

void ReadBig(CArchive& ar, void* p, size_t n) {
  char* d = (char*)p;
  while (n > 0) {
    UINT k = (UINT)std::min(n, kChunk);
    if (ar.Read(d, k) != k) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    d += k;
    n -= k;
  }
}

}  // namespace

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize) : m_pFile(pFile), m_nMode(nMode) {
  // Large enough for any scalar and for a class name read in one piece.
  m_nBufSize = (size_t)std::max(nBufSize, 128);
  m_buffer.reset(new BYTE[m_nBufSize]);
  m_lpBufCur = m_buffer.get();
  // The two pointers mean different things by direction. Loading, they enclose the unread bytes,
  // none at first; storing, they enclose the free room, the whole buffer at first.
  m_lpBufMax = IsLoading() ? m_buffer.get() : m_buffer.get() + m_nBufSize;
  if (pFile) m_strFileName = pFile->GetFilePath();
  if (IsLoading()) m_loadArray.push_back({nullptr, false, 0});  // index 0: the null tag
}

CArchive::~CArchive() {
  if (m_pFile && !(m_nMode & bNoFlushOnDelete)) {
    // An exception must not leave a destructor, so a failed flush is only traced here. A caller
    // that has to know whether the data reached the file calls Close itself.
    try {
      Close();
    } catch (CException* e) {
      char text[256];
      e->GetErrorMessage(text, sizeof text);
      TRACE("CArchive: flushing on destruction failed: %s\n", text);
      e->Delete();
    }
  }
}

void CArchive::Throw(int cause) const { AfxThrowArchiveException(cause, m_strFileName); }

void CArchive::CheckStoring() const {
  if (IsLoading()) Throw(CArchiveException::readOnly);
}

void CArchive::CheckLoading() const {
  if (IsStoring()) Throw(CArchiveException::writeOnly);
}

void CArchive::Flush() {
  if (!m_pFile) return;
  BYTE* start = m_buffer.get();
  if (IsLoading()) {
    // The file has been read ahead of what the archive handed out. Seeking back by the unread
    // bytes leaves it where the archive stopped: with 4096 bytes buffered and 100 used, it moves
    // back 3996.
    size_t unread = (size_t)(m_lpBufMax - m_lpBufCur);
    m_lpBufCur = m_lpBufMax = start;
    if (unread) m_pFile->Seek(-(LONGLONG)unread, CFile::current);
  } else {
    size_t n = (size_t)(m_lpBufCur - start);
    m_lpBufCur = start;  // emptied first, so a failed write is not repeated on destruction
    if (n) m_pFile->Write(start, (UINT)n);
  }
}

void CArchive::Close() {
  Flush();
  Abort();
}

// Detached, the buffer takes nothing more: later transfers reach Write or
// Read, which find no file and fail instead of losing data.
void CArchive::Abort() {
  m_pFile = nullptr;
  m_lpBufCur = m_lpBufMax = m_buffer.get();
}

// ---------------------------------------------------------------------------
// Raw bytes

void CArchive::Write(const void* lpBuf, UINT nMax) {
  CheckStoring();
  if (nMax == 0) return;
  if (!m_pFile) Throw(CArchiveException::genericException);  // closed
  const BYTE* src = (const BYTE*)lpBuf;
  // Tops up the buffer, flushes it and then deals with the rest. With a buffer of 128 bytes and 28
  // free, a write of 200 copies 28, flushes 128 and sends the other 172 straight to the file, as
  // they would not fit the emptied buffer.
  size_t room = (size_t)(m_lpBufMax - m_lpBufCur);
  if (nMax <= room) {
    std::memcpy(m_lpBufCur, src, nMax);
    m_lpBufCur += nMax;
    return;
  }
  std::memcpy(m_lpBufCur, src, room);
  m_lpBufCur += room;
  src += room;
  nMax -= (UINT)room;
  Flush();
  if (nMax >= m_nBufSize) {
    m_pFile->Write(src, nMax);
  } else {
    std::memcpy(m_lpBufCur, src, nMax);
    m_lpBufCur += nMax;
  }
}

void CArchive::WriteSlow(const void* p, UINT n) { Write(p, n); }

// Tries to have nNeeded unread bytes in one piece at m_lpBufCur and returns how many there are.
// That is fewer at the end of the file, or when nNeeded exceeds the buffer, so callers must check
// the result. Unread bytes move to the front, which invalidates earlier pointers into the buffer.
size_t CArchive::FillBuffer(size_t nNeeded) {
  size_t have = (size_t)(m_lpBufMax - m_lpBufCur);
  if (have >= nNeeded || !m_pFile) return have;
  BYTE* start = m_buffer.get();
  if (have && m_lpBufCur != start) std::memmove(start, m_lpBufCur, have);
  m_lpBufCur = start;
  m_lpBufMax = start + have;
  while ((size_t)(m_lpBufMax - m_lpBufCur) < nNeeded) {
    size_t room = (size_t)(start + m_nBufSize - m_lpBufMax);
    if (room == 0) break;
    UINT n = m_pFile->Read(m_lpBufMax, (UINT)room);
    if (n == 0) break;
    m_lpBufMax += n;
  }
  return (size_t)(m_lpBufMax - m_lpBufCur);
}

UINT CArchive::Read(void* lpBuf, UINT nMax) {
  CheckLoading();
  BYTE* dst = (BYTE*)lpBuf;
  size_t done = 0;
  while (done < nMax) {
    size_t have = (size_t)(m_lpBufMax - m_lpBufCur);
    if (have == 0) {
      if (!m_pFile) break;
      size_t left = nMax - done;
      // The buffer is empty at this point, so the file's position is also the archive's and
      // reading past the buffer skips nothing.
      if (left >= m_nBufSize) {  // large reads go straight to the caller
        UINT n = m_pFile->Read(dst + done, (UINT)left);
        if (n == 0) break;
        done += n;
        continue;
      }
      if (FillBuffer(1) == 0) break;
      continue;
    }
    size_t k = std::min(have, (size_t)nMax - done);
    std::memcpy(dst + done, m_lpBufCur, k);
    m_lpBufCur += k;
    done += k;
  }
  return (UINT)done;
}

void CArchive::ReadExact(void* p, UINT n) {
  if (Read(p, n) != n) Throw(CArchiveException::endOfFile);
}

// Writes the bare characters, with neither length nor terminator. For ReadString to find the end
// of the line, the caller writes the newline itself.
void CArchive::WriteString(LPCTSTR lpsz) {
  if (lpsz) Write(lpsz, (UINT)std::strlen(lpsz));
}

BOOL CArchive::ReadString(CString& rString) {
  CheckLoading();
  std::string line;
  bool any = false, newline = false;
  while (!newline) {
    size_t have = FillBuffer(1);
    if (have == 0) break;
    any = true;
    BYTE* nl = (BYTE*)std::memchr(m_lpBufCur, '\n', have);
    BYTE* stop = nl ? nl : m_lpBufMax;
    line.append((const char*)m_lpBufCur, (size_t)(stop - m_lpBufCur));
    m_lpBufCur = nl ? nl + 1 : m_lpBufMax;
    newline = nl != nullptr;
  }
  // Done once the line is whole, since the carriage return may have ended one buffer filling and
  // the newline begun the next. An empty line still returns true; only a read that finds no byte
  // at all returns false.
  if (newline && !line.empty() && line.back() == '\r') line.pop_back();
  rString = CString(std::move(line));
  return any;
}

LPTSTR CArchive::ReadString(LPTSTR lpsz, UINT nMax) {
  CheckLoading();
  if (!lpsz || nMax == 0) return nullptr;
  UINT n = 0;
  bool any = false;
  // One place is kept for the terminator. Unlike the CString form, this one keeps the newline:
  // "ab\r\n" read into 10 bytes gives "ab\n".
  while (n + 1 < nMax) {
    if (FillBuffer(1) == 0) break;
    any = true;
    char c = (char)*m_lpBufCur++;
    if (c == '\n') {
      if (n > 0 && lpsz[n - 1] == '\r') --n;
      lpsz[n++] = '\n';
      break;
    }
    lpsz[n++] = c;
  }
  lpsz[n] = '\0';
  return any ? lpsz : nullptr;
}

// Goes through CString and so writes a length first, unlike WriteString. The leading :: is needed
// because the member operators hide the free one.
CArchive& CArchive::operator<<(const char* lpsz) { return ::operator<<(*this, CString(lpsz)); }

// ---------------------------------------------------------------------------
// Counts and lengths

ULONGLONG CArchive::GetBytesRemaining() const {
  // The file's position already lies beyond the bytes held in the buffer, so these are added to
  // what the file has left.
  ULONGLONG buffered = IsLoading() ? (ULONGLONG)(m_lpBufMax - m_lpBufCur) : 0;
  if (!m_pFile) return buffered;
  ULONGLONG len = m_pFile->GetLength();
  ULONGLONG pos = m_pFile->GetPosition();
  return buffered + (len > pos ? len - pos : 0);
}

void CArchive::CheckCount(ULONGLONG nCount, UINT nMinBytesEach) {
  if (IsStoring() || nCount == 0) return;
  ULONGLONG each = nMinBytesEach ? nMinBytesEach : 1;
  // Tested by division because the product itself could wrap and pass as small. Callers check a
  // count here before allocating for it: 0xFFFFFFFF items of 2 bytes need 8589934590 bytes, and a
  // shorter file is refused at once.
  if (nCount > ULLONG_MAX / each) Throw(CArchiveException::endOfFile);
  ULONGLONG need = nCount * each;
  if (need <= (ULONGLONG)(m_lpBufMax - m_lpBufCur)) return;
  if (need > GetBytesRemaining()) Throw(CArchiveException::endOfFile);
}

void CArchive::WriteCount(DWORD_PTR dwCount) {
  // A value equal to a marker must take the next wider form, hence the strict comparisons: 65534
  // takes one WORD, while 65535 is written as the marker 0xFFFF followed by a DWORD.
  if (dwCount < 0xFFFF) {
    *this << (WORD)dwCount;
  } else if (dwCount < 0xFFFFFFFFu) {
    *this << (WORD)0xFFFF << (DWORD)dwCount;
  } else {
    *this << (WORD)0xFFFF << (DWORD)0xFFFFFFFFu << (ULONGLONG)dwCount;
  }
}

DWORD_PTR CArchive::ReadCount() {
  WORD w;
  *this >> w;
  if (w != 0xFFFF) return w;
  DWORD d;
  *this >> d;
  if (d != 0xFFFFFFFFu) return d;
  ULONGLONG q;
  *this >> q;
  return (DWORD_PTR)q;
}

// The length counts bytes for code page 1252 text and 16-bit units for Unicode. A length of 300 is
// written as 0xFF and the WORD 0x012C; 5 units of Unicode as 0xFF, 0xFFFE and the byte 5. The WORD
// form stops below 0xFFFE because the reader takes that value for the Unicode mark.
void CArchive::WriteStringLength(ULONGLONG nLength, bool bUnicode) {
  if (bUnicode) *this << (BYTE)0xFF << (WORD)0xFFFE;
  if (nLength < 0xFF) {
    *this << (BYTE)nLength;
  } else if (nLength < 0xFFFE) {
    *this << (BYTE)0xFF << (WORD)nLength;
  } else if (nLength < 0xFFFFFFFFu) {
    *this << (BYTE)0xFF << (WORD)0xFFFF << (DWORD)nLength;
  } else {
    *this << (BYTE)0xFF << (WORD)0xFFFF << (DWORD)0xFFFFFFFFu << nLength;
  }
}

ULONGLONG CArchive::ReadStringLength(bool& bUnicode) {
  bUnicode = false;
  BYTE b;
  *this >> b;
  if (b < 0xFF) return b;
  WORD w;
  *this >> w;
  if (w == 0xFFFE) {
    bUnicode = true;
    *this >> b;
    if (b < 0xFF) return b;
    *this >> w;
  }
  if (w < 0xFFFF) return w;
  DWORD d;
  *this >> d;
  if (d < 0xFFFFFFFFu) return d;
  ULONGLONG q;
  *this >> q;
  return q;
}

CArchive& operator<<(CArchive& ar, const CString& s) {
  std::string bytes;
  // The narrow form is used only when the whole string fits code page 1252; a single character
  // outside it turns the entire string into UTF-16.
  if (PfUtf8ToCp1252(s.str(), bytes)) {
    ar.WriteStringLength(bytes.size(), false);
    WriteBig(ar, bytes.data(), bytes.size());
  } else {
    std::u16string units = PfUtf8ToUtf16(s.str());
    ar.WriteStringLength(units.size(), true);
    WriteBig(ar, units.data(), units.size() * 2);  // UTF-16LE on this little-endian machine
  }
  return ar;
}

CArchive& operator>>(CArchive& ar, CString& s) {
  bool unicode;
  ULONGLONG n = ar.ReadStringLength(unicode);
  // Must come before the strings below are sized, as n is whatever the file says.
  ar.CheckCount(n, unicode ? 2 : 1);
  if (unicode) {
    std::u16string units((size_t)n, u'\0');
    ReadBig(ar, units.data(), (size_t)n * 2);
    s = CString(PfUtf16ToUtf8(units));
  } else {
    std::string bytes((size_t)n, '\0');
    ReadBig(ar, bytes.data(), (size_t)n);
    s = CString(PfCp1252ToUtf8(bytes));
  }
  return ar;
}

// ---------------------------------------------------------------------------
// Objects and classes

DWORD CArchive::NextMapIndex() {
  // Checked before counting, so the number handed out stays below the limit that the loading side
  // applies to its array.
  if (m_nMapCount >= nMaxMapCount) Throw(CArchiveException::badIndex);
  return m_nMapCount++;
}

void CArchive::WriteClass(const CRuntimeClass* pClassRef) {
  CheckStoring();
  if (!pClassRef) AfxThrowInvalidArgException();
  auto it = m_storeMap.find(pClassRef);
  if (it != m_storeMap.end()) {
    DWORD index = it->second;
    // Index 5 is written as 0x8005. Index 0x7FFF already needs the long form, since with the class
    // bit it would read as the new-class tag 0xFFFF. Index 40000 becomes 0x7FFF followed by
    // 0x80009C40.
    if (index < kBigObjectTag)
      *this << (WORD)(kClassTag | index);
    else
      *this << kBigObjectTag << (DWORD)(kBigClassTag | index);
    return;
  }
  // A class that is not archivable, or whose name no reader would accept,
  // is refused rather than written into a file that cannot be read back.
  if (pClassRef->m_wSchema == PF_SCHEMA_NONE || std::strlen(pClassRef->m_lpszClassName) >= kMaxClassName)
    AfxThrowNotSupportedException();
  // Taken only after the refusals above, so a refused class uses up no number.
  DWORD index = NextMapIndex();
  m_storeMap[pClassRef] = index;
  *this << kNewClassTag;
  pClassRef->Store(*this);
}

void CArchive::WriteObject(const CObject* pOb) {
  CheckStoring();
  if (!pOb) {
    *this << kNullTag;
    return;
  }
  // Objects are recognised by address. They must therefore stay alive while the archive is
  // storing, or a new object at a reused address would be written as a reference to the old one.
  auto it = m_storeMap.find(pOb);
  if (it != m_storeMap.end()) {
    DWORD index = it->second;
    if (index < kBigObjectTag)
      *this << (WORD)index;
    else
      *this << kBigObjectTag << index;
    return;
  }
  // The class takes its number before the object, as on loading. The object is entered before its
  // fields are written, so a cycle leading back to it writes just its index instead of recursing
  // without end.
  WriteClass(pOb->GetRuntimeClass());
  m_storeMap[pOb] = NextMapIndex();
  const_cast<CObject*>(pOb)->Serialize(*this);
}

CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema, DWORD* pObTag) {
  CheckLoading();
  WORD wTag;
  *this >> wTag;
  DWORD obTag;
  if (wTag == kBigObjectTag)
    *this >> obTag;
  else
    obTag = ((DWORD)(wTag & kClassTag) << 16) | (wTag & ~kClassTag);

  CRuntimeClass* pClassRef;
  UINT nSchema;
  // Tested on the raw tag and first: widened, 0xFFFF would carry the class bit too and pass for a
  // reference to class 0x7FFF.
  if (wTag == kNewClassTag) {
    pClassRef = CRuntimeClass::Load(*this, &nSchema);
    if (!pClassRef || pClassRef->m_wSchema == PF_SCHEMA_NONE) Throw(CArchiveException::badClass);
    // The versionable flag is stripped before comparing. A class of schema 3 without the flag
    // refuses data of schema 2; with it, the class accepts any schema and its Serialize has to
    // tell them apart.
    UINT own = pClassRef->m_wSchema & ~VERSIONABLE_SCHEMA & 0xFFFF;
    if (own != nSchema && !(pClassRef->m_wSchema & VERSIONABLE_SCHEMA)) Throw(CArchiveException::badSchema);
    if (m_loadArray.size() >= nMaxMapCount) Throw(CArchiveException::badIndex);
    m_loadArray.push_back({pClassRef, true, nSchema});
  } else if (obTag & kBigClassTag) {
    DWORD index = obTag & ~kBigClassTag;
    if (index == 0 || index >= m_loadArray.size() || !m_loadArray[index].isClass) Throw(CArchiveException::badIndex);
    pClassRef = (CRuntimeClass*)m_loadArray[index].ptr;
    nSchema = m_loadArray[index].schema;
  } else {
    // An object tag (or the null tag) where a class was expected.
    if (!pObTag) Throw(CArchiveException::badIndex);
    *pObTag = obTag;
    return nullptr;
  }
  if (pClassRefRequested && !pClassRef->IsDerivedFrom(pClassRefRequested)) Throw(CArchiveException::badClass);
  if (pSchema)
    *pSchema = nSchema;
  else
    m_nObjectSchema = nSchema;
  return pClassRef;
}

void CArchive::SerializeClass(const CRuntimeClass* pClassRef) {
  if (IsStoring())
    WriteClass(pClassRef);
  else
    ReadClass(pClassRef);
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested) {
  CheckLoading();
  UINT nSchema = 0;
  DWORD obTag = 0;
  CRuntimeClass* pClassRef = ReadClass(pClassRefRequested, &nSchema, &obTag);
  if (!pClassRef) {
    // Also covers the null tag: index 0 holds a null pointer that is no class, so a stored null
    // comes back as nullptr. The class check keeps a class entry from being cast to an object.
    if (obTag >= m_loadArray.size() || m_loadArray[obTag].isClass) Throw(CArchiveException::badIndex);
    CObject* pOb = (CObject*)m_loadArray[obTag].ptr;
    if (pOb && pClassRefRequested && !pOb->IsKindOf(pClassRefRequested)) Throw(CArchiveException::badClass);
    return pOb;
  }
  // Checked before the object is made, so that none is created which the array could not hold.
  if (m_loadArray.size() >= nMaxMapCount) Throw(CArchiveException::badIndex);
  CObject* pOb = pClassRef->CreateObject();
  if (!pOb) Throw(CArchiveException::badClass);
  // Entered before its fields are read, so they may refer back to it. When
  // reading its fields throws, the object is left to the archive's map and not
  // destroyed: other objects read by then may already point to it. The caller
  // releases what a failed load made (GetCreatedObjects).
  m_loadArray.push_back({pOb, false, 0, true});
  // Objects read inside Serialize set the schema for themselves; restoring it gives the outer
  // object its own state back.
  UINT nSchemaSave = m_nObjectSchema;
  m_nObjectSchema = nSchema;
  pOb->Serialize(*this);
  m_nObjectSchema = nSchemaSave;
  return pOb;
}

// The value can be fetched once: a second call returns (UINT)-1. Serialize should keep the result
// in a variable.
UINT CArchive::GetObjectSchema() {
  UINT n = m_nObjectSchema;
  m_nObjectSchema = (UINT)-1;
  return n;
}

// True the first time an object is claimed and false afterwards, so that of several references to
// one loaded object just one becomes its owner. Null can be claimed any number of times.
bool CArchive::ClaimObject(const CObject* pOb) {
  CheckLoading();
  return !pOb || m_claimed.insert(pOb).second;
}

std::vector<CObject*> CArchive::GetCreatedObjects() const {
  std::vector<CObject*> created;
  // Objects entered through MapObject lack the created mark and are left out, since the archive
  // did not make them.
  for (const LoadEntry& entry : m_loadArray)
    if (entry.created) created.push_back(static_cast<CObject*>(entry.ptr));
  return created;
}

// Has to be called at the same point when storing and when loading. A null object still takes up a
// number on both sides, which keeps the later indices in step.
void CArchive::MapObject(const CObject* pOb) {
  if (IsStoring()) {
    DWORD index = NextMapIndex();
    if (pOb) m_storeMap[pOb] = index;
  } else {
    if (m_loadArray.size() >= nMaxMapCount) Throw(CArchiveException::badIndex);
    m_loadArray.push_back({const_cast<CObject*>(pOb), false, 0});
  }
}
