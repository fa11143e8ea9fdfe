/*
 * Implements the exception classes: turning a cause into readable text, showing it, and throwing.
 * Exceptions are thrown as pointers, so a catcher ends their life with Delete, which knows whether
 * the object may be freed. The GetErrorMessage overrides choose a text and hand it to
 * PfCopyMessage, which does the work on the caller's buffer. ReportError calls GetErrorMessage and
 * shows the result in a message box. System error numbers are reduced to the causes of
 * CFileException by OsErrorToException.
 */
#include "platform/exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/debug.h"

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CArchiveException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)

namespace {

// Replaces %1 in a message by the file name (or a general word without one).
CString WithName(const char* text, const CString& name) {
  CString s(text);
  // Texts without the marker pass through unchanged.
  s.Replace("%1", name.IsEmpty() ? "the file" : name.c_str());
  return s;
}

}  // namespace

BOOL CException::PfCopyMessage(const CString& text, LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) {
  // The help context is set to 0 even when no text can be copied, so the caller never reads an
  // unset value.
  if (pnHelpContext) *pnHelpContext = 0;
  if (!lpszError || nMaxError == 0) return FALSE;
  // One place is kept for the terminator. With nMaxError 5, "Out of memory." becomes "Out " and a
  // NUL, and the result is still TRUE, so truncation is not reported.
  size_t n = std::min<size_t>((size_t)text.GetLength(), nMaxError - 1);
  std::memcpy(lpszError, text.c_str(), n);
  lpszError[n] = '\0';
  return !text.IsEmpty();
}

BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  // Copying an empty text still terminates the caller's buffer, so it can be read in spite of the
  // FALSE result.
  PfCopyMessage(CString(), lpszError, nMaxError, pnHelpContext);
  return FALSE;
}

int CException::ReportError(UINT nType, UINT nMessageID) {
  char text[512];
  // The exception's own text comes first, then the caller's message id, then a general sentence.
  // The base class returns FALSE from GetErrorMessage, so a class without an override goes to the
  // second or third choice.
  if (GetErrorMessage(text, sizeof text)) return AfxMessageBox(text, nType);
  if (nMessageID != 0) return AfxMessageBox(nMessageID, nType);
  return AfxMessageBox("No error message is available.", nType);
}

void CException::Delete() {
  // Objects made without auto-delete, such as the shared one in AfxThrowMemoryException, must
  // stay. After this call the pointer must not be used.
  if (m_bAutoDelete > 0) delete this;
}

BOOL CArchiveException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  const char* text;
  switch (m_cause) {
    case none: text = "No error occurred."; break;
    case readOnly: text = "Tried to write to %1 while it was being read."; break;
    case endOfFile: text = "Unexpected end of %1: the data is incomplete or damaged."; break;
    case writeOnly: text = "Tried to read from %1 while it was being written."; break;
    case badIndex: text = "Unexpected file format: %1 is damaged."; break;
    case badClass: text = "Unexpected object in %1: the file is damaged or from another program."; break;
    case badSchema: text = "%1 holds an object of an unsupported version."; break;
    // Also covers any cause value that has no case of its own, so text is set on every path.
    default: text = "An unexpected error occurred while reading or writing %1."; break;
  }
  return PfCopyMessage(WithName(text, m_strFileName), lpszError, nMaxError, pnHelpContext);
}

BOOL CFileException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  const char* text;
  switch (m_cause) {
    case none: text = "No error occurred."; break;
    case fileNotFound: text = "%1 was not found."; break;
    case badPath: text = "All or part of the path %1 is not valid."; break;
    case tooManyOpenFiles: text = "%1 could not be opened: too many files are open."; break;
    case accessDenied: text = "Access to %1 was denied."; break;
    case invalidFile: text = "An invalid file handle was used with %1."; break;
    case removeCurrentDir: text = "The current folder cannot be removed."; break;
    case directoryFull: text = "%1 could not be made: the folder is full."; break;
    case badSeek: text = "Error while moving the position in %1."; break;
    case hardIO: text = "A hardware error occurred while accessing %1."; break;
    case sharingViolation: text = "Sharing violation while accessing %1."; break;
    case lockViolation: text = "Lock violation while accessing %1."; break;
    case diskFull: text = "The disk is full: %1 could not be written."; break;
    case endOfFile: text = "Tried to read past the end of %1."; break;
    default: text = "An unexpected error occurred while accessing %1."; break;
  }
  return PfCopyMessage(WithName(text, m_strFileName), lpszError, nMaxError, pnHelpContext);
}

// Several errno values share one cause, so the cause alone does not tell them apart: EEXIST and
// EACCES both become accessDenied. Callers that need the exact reason must keep the errno beside
// it, as AfxThrowFileException does through lOsError. A number without a case, such as EINVAL,
// becomes genericException.
int CFileException::OsErrorToException(LONG lOsError) {
  switch (lOsError) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EXDEV: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY: return accessDenied;
    case EBADF: return invalidFile;
    case EMLINK: return directoryFull;
    case ESPIPE: return badSeek;
    case EIO:
    case ENXIO:
    case ENODEV: return hardIO;
    case EBUSY:
    case ETXTBSY: return sharingViolation;
    case EDEADLK:
    case ENOLCK: return lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull;
    default: return genericException;
  }
}

BOOL CMemoryException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  return PfCopyMessage("Out of memory.", lpszError, nMaxError, pnHelpContext);
}

BOOL CNotSupportedException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  return PfCopyMessage("The operation is not supported.", lpszError, nMaxError, pnHelpContext);
}

BOOL CInvalidArgException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  return PfCopyMessage("An invalid argument was given.", lpszError, nMaxError, pnHelpContext);
}

void AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName) {
  throw new CArchiveException(cause, lpszArchiveName);
}

void AfxThrowFileException(int cause, LONG lOsError, LPCTSTR lpszFileName) {
  throw new CFileException(cause, lOsError, lpszFileName);
}

void AfxThrowMemoryException() {
  // A single static object, so reporting a lack of memory does not itself need an allocation with
  // new. All throws share it, so a catcher must use Delete and not the delete operator.
  static CMemoryException shared(FALSE);
  throw &shared;
}

void AfxThrowNotSupportedException() { throw new CNotSupportedException; }
void AfxThrowInvalidArgException() { throw new CInvalidArgException; }
void AfxThrowUserException() { throw new CUserException; }
