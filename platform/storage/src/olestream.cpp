// COleStreamFile (a CFile over a stream) and the OLE exception.
#include <cstdio>

#include "platform/storage.h"

// Lets a stream of a compound file be used as a CFile, and turns storage result codes into
// exceptions and readable text. A COleStreamFile owns one stream reference, which it gets from its
// constructor, Attach, OpenStream or CreateStream and gives up through Detach or Abort. Its
// transfer and position methods forward to that stream and send a failed code through ThrowResult,
// which maps it to a file-exception cause and passes the code itself along. OpenStream and
// CreateStream instead return FALSE and fill in the caller's exception object.
IMPLEMENT_DYNAMIC(COleException, CException)
IMPLEMENT_DYNAMIC(COleStreamFile, CFile)

namespace {

// Returns null for a code that has no text here, so that GetErrorMessage can print the number
// instead.
const char* ResultText(SCODE sc) {
  switch (sc) {
    case STG_E_FILENOTFOUND: return "The file could not be found.";
    case STG_E_PATHNOTFOUND: return "The path could not be found.";
    case STG_E_ACCESSDENIED: return "Access to the file was denied.";
    case STG_E_SHAREVIOLATION:
    case STG_E_LOCKVIOLATION: return "The file is in use.";
    case STG_E_FILEALREADYEXISTS: return "The file already exists or is not a compound file.";
    case STG_E_INVALIDHEADER:
    case STG_E_DOCFILECORRUPT: return "The file is damaged.";
    case STG_E_MEDIUMFULL: return "There is not enough space on the disk.";
    case STG_E_INSUFFICIENTMEMORY:
    case E_OUTOFMEMORY: return "There is not enough memory.";
    case STG_E_INVALIDNAME: return "The name is not valid.";
    case STG_E_REVERTED: return "The object is no longer valid.";
    default: return nullptr;
  }
}

}  // namespace

BOOL COleException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  const char* text = ResultText(m_sc);
  // Declared outside the if, because text may point into it until the return.
  char buf[96];
  if (!text) {
    std::snprintf(buf, sizeof buf, "An OLE error 0x%08X occurred.", unsigned(m_sc));
    text = buf;
  }
  return PfCopyMessage(CString(text), lpszError, nMaxError, pnHelpContext);
}

// Folds an exception into one result code: a COleException gives the code it carries, while null
// and classes not tested here give E_UNEXPECTED.
SCODE COleException::Process(const CException* e) {
  if (!e) return E_UNEXPECTED;
  if (e->IsKindOf(RUNTIME_CLASS(COleException))) return static_cast<const COleException*>(e)->m_sc;
  if (e->IsKindOf(RUNTIME_CLASS(CMemoryException))) return E_OUTOFMEMORY;
  if (e->IsKindOf(RUNTIME_CLASS(CNotSupportedException))) return E_NOTIMPL;
  return E_UNEXPECTED;
}

void AfxThrowOleException(SCODE sc) { throw new COleException(sc); }

// Several codes share a cause, for example STG_E_INVALIDNAME and STG_E_PATHNOTFOUND both give
// badPath, so callers keep the SCODE beside the cause. Codes not listed, success codes other than
// S_OK included, become genericException.
int PfStorageErrorToFileCause(SCODE sc) {
  switch (sc) {
    case S_OK: return CFileException::none;
    case STG_E_FILENOTFOUND: return CFileException::fileNotFound;
    case STG_E_PATHNOTFOUND:
    case STG_E_INVALIDNAME: return CFileException::badPath;
    case STG_E_TOOMANYOPENFILES: return CFileException::tooManyOpenFiles;
    case STG_E_ACCESSDENIED:
    case STG_E_FILEALREADYEXISTS:
    case STG_E_DISKISWRITEPROTECTED: return CFileException::accessDenied;
    case STG_E_INVALIDHEADER:
    case STG_E_DOCFILECORRUPT: return CFileException::invalidFile;
    case STG_E_NOMOREFILES: return CFileException::directoryFull;
    case STG_E_SEEKERROR:
    case STG_E_INVALIDFUNCTION: return CFileException::badSeek;
    case STG_E_WRITEFAULT:
    case STG_E_READFAULT: return CFileException::hardIO;
    case STG_E_SHAREVIOLATION: return CFileException::sharingViolation;
    case STG_E_LOCKVIOLATION: return CFileException::lockViolation;
    case STG_E_MEDIUMFULL: return CFileException::diskFull;
    default: return CFileException::genericException;
  }
}

// Takes over the caller's reference without an AddRef; Abort releases it later.
COleStreamFile::COleStreamFile(LPSTREAM lpStream) : m_lpStream(lpStream) {}

COleStreamFile::~COleStreamFile() { Abort(); }

void COleStreamFile::Attach(LPSTREAM lpStream) {
  Abort();
  m_lpStream = lpStream;
}

// The reference passes to the caller, hence no Release.
LPSTREAM COleStreamFile::Detach() {
  LPSTREAM s = m_lpStream;
  m_lpStream = nullptr;
  m_strFileName.Empty();
  return s;
}

BOOL COleStreamFile::OpenStream(LPSTORAGE lpStorage, LPCTSTR lpszStreamName, DWORD nOpenFlags, CFileException* pError) {
  // The stream held so far is given up even when the open below fails.
  Abort();
  std::u16string name = PfUtf8ToUtf16(lpszStreamName ? lpszStreamName : "");
  // Only the access and share bits go through. modeCreate is cut off because
  // StorageObj::OpenStream refuses STGM_CREATE with STG_E_INVALIDFLAG.
  SCODE sc = lpStorage ? lpStorage->OpenStream(name.c_str(), nullptr, nOpenFlags & (3 | 0x70), 0, &m_lpStream)
                       : STG_E_INVALIDPOINTER;
  if (FAILED(sc)) {
    m_lpStream = nullptr;
    if (pError) {
      pError->m_cause = PfStorageErrorToFileCause(sc);
      pError->m_lOsError = sc;
      pError->m_strFileName = lpszStreamName;
    }
    return FALSE;
  }
  m_strFileName = lpszStreamName;
  return TRUE;
}

BOOL COleStreamFile::CreateStream(LPSTORAGE lpStorage, LPCTSTR lpszStreamName, DWORD nOpenFlags,
                                  CFileException* pError) {
  Abort();
  std::u16string name = PfUtf8ToUtf16(lpszStreamName ? lpszStreamName : "");
  // modeCreate is kept here: with it StorageObj replaces an existing stream that is not open,
  // without it the call fails with STG_E_FILEALREADYEXISTS, reported as accessDenied.
  DWORD mode = nOpenFlags & (3 | 0x70 | modeCreate);  // the file flags have the storage flags' values
  SCODE sc = lpStorage ? lpStorage->CreateStream(name.c_str(), mode, 0, 0, &m_lpStream) : STG_E_INVALIDPOINTER;
  if (FAILED(sc)) {
    m_lpStream = nullptr;
    if (pError) {
      pError->m_cause = PfStorageErrorToFileCause(sc);
      pError->m_lOsError = sc;
      pError->m_strFileName = lpszStreamName;
    }
    return FALSE;
  }
  m_strFileName = lpszStreamName;
  return TRUE;
}

void COleStreamFile::ThrowResult(SCODE sc) const {
  AfxThrowFileException(PfStorageErrorToFileCause(sc), sc, m_strFileName);
}

UINT COleStreamFile::Read(void* lpBuf, UINT nCount) {
  if (!m_lpStream) ThrowResult(STG_E_INVALIDHANDLE);
  ULONG got = 0;
  SCODE sc = m_lpStream->Read(lpBuf, nCount, &got);
  if (FAILED(sc)) ThrowResult(sc);
  // Fewer bytes than asked for, down to 0, mean the end of the stream and are not an error.
  return got;
}

void COleStreamFile::Write(const void* lpBuf, UINT nCount) {
  if (!m_lpStream) ThrowResult(STG_E_INVALIDHANDLE);
  ULONG put = 0;
  SCODE sc = m_lpStream->Write(lpBuf, nCount, &put);
  if (FAILED(sc)) ThrowResult(sc);
  // A short write that reports success still has to fail, since CFile::Write has no count to
  // return; it surfaces as diskFull.
  if (put < nCount) ThrowResult(STG_E_MEDIUMFULL);
}

ULONGLONG COleStreamFile::Seek(LONGLONG lOff, UINT nFrom) {
  if (!m_lpStream) ThrowResult(STG_E_INVALIDHANDLE);
  LARGE_INTEGER move;
  move.QuadPart = lOff;
  ULARGE_INTEGER pos;
  SCODE sc = m_lpStream->Seek(move, nFrom, &pos);
  if (FAILED(sc)) ThrowResult(sc);
  return pos.QuadPart;
}

ULONGLONG COleStreamFile::GetLength() const {
  if (!m_lpStream) ThrowResult(STG_E_INVALIDHANDLE);
  STATSTG st;
  // Without the name there is no allocated string in st that would have to be freed.
  SCODE sc = m_lpStream->Stat(&st, STATFLAG_NONAME);
  if (FAILED(sc)) ThrowResult(sc);
  return st.cbSize.QuadPart;
}

void COleStreamFile::SetLength(ULONGLONG dwNewLen) {
  if (!m_lpStream) ThrowResult(STG_E_INVALIDHANDLE);
  ULARGE_INTEGER size;
  size.QuadPart = dwNewLen;
  SCODE sc = m_lpStream->SetSize(size);
  if (FAILED(sc)) ThrowResult(sc);
}

ULONGLONG COleStreamFile::GetPosition() const {
  if (!m_lpStream) ThrowResult(STG_E_INVALIDHANDLE);
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  ULARGE_INTEGER pos;
  // Moving by 0 from the current position changes nothing and reports where the stream stands.
  SCODE sc = m_lpStream->Seek(zero, STREAM_SEEK_CUR, &pos);
  if (FAILED(sc)) ThrowResult(sc);
  return pos.QuadPart;
}

void COleStreamFile::Flush() {
  // Unlike the transfer methods, flushing without a stream is a quiet no-op.
  if (!m_lpStream) return;
  SCODE sc = m_lpStream->Commit(STGC_DEFAULT);
  if (FAILED(sc)) ThrowResult(sc);
}

void COleStreamFile::Close() { Abort(); }

// Close, Attach, the destructor and both open methods end up here. It does not call Commit, and it
// may be called repeatedly because the pointer is cleared.
void COleStreamFile::Abort() {
  if (m_lpStream) m_lpStream->Release();
  m_lpStream = nullptr;
  m_strFileName.Empty();
}

CString COleStreamFile::GetFileName() const { return m_strFileName; }
CString COleStreamFile::GetFileTitle() const { return m_strFileName; }
CString COleStreamFile::GetFilePath() const { return m_strFileName; }

BOOL COleStreamFile::GetStatus(CFileStatus& rStatus) const {
  if (!m_lpStream) return FALSE;
  STATSTG st;
  if (FAILED(m_lpStream->Stat(&st, STATFLAG_DEFAULT))) return FALSE;
  rStatus = CFileStatus();
  rStatus.m_size = st.cbSize.QuadPart;
  std::string name = st.pwcsName ? PfUtf16ToUtf8(st.pwcsName) : std::string();
  // The name was allocated for the caller by Stat, so it is freed once the UTF-8 copy exists.
  CoTaskMemFree(st.pwcsName);
  std::snprintf(rStatus.m_szFullName, sizeof rStatus.m_szFullName, "%s", name.c_str());
  return TRUE;
}
