// The framework's exceptions. They are thrown as heap pointers
//   throw new CArchiveException(CArchiveException::badClass, name);
// caught by pointer (catch (CArchiveException* e)) and released with e->Delete().
#pragma once

#include "platform/cstring.h"
#include "platform/debug.h"
#include "platform/object.h"

class CException : public CObject {
  DECLARE_DYNAMIC(CException)
 public:
  explicit CException(BOOL bAutoDelete = TRUE) : m_bAutoDelete(bAutoDelete) {}

  // Copies the text of the error (cut to nMaxError - 1 bytes and terminated)
  // and returns TRUE; FALSE and an empty text when there is none.
  virtual BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const;
  // Shows the error text in a message box (through AfxMessageBox); without a
  // text, the string nMessageID, or a general text when that is 0.
  virtual int ReportError(UINT nType = MB_OK, UINT nMessageID = 0);
  // Releases the exception (exceptions that are not heap objects stay).
  void Delete();

  BOOL m_bAutoDelete;

 protected:
  // Helper for the derived classes: copies text into the caller's buffer.
  static BOOL PfCopyMessage(const CString& text, LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext);
};

class CArchiveException : public CException {
  DECLARE_DYNAMIC(CArchiveException)
 public:
  enum {
    none = 0,
    genericException = 1,
    readOnly = 2,   // stored into an archive that is loading
    endOfFile = 3,  // the data ended (or a count goes beyond it)
    writeOnly = 4,  // loaded from an archive that is storing
    badIndex = 5,   // a reference to an object or class that was not read
    badClass = 6,   // an unknown class, or an object of an unexpected class
    badSchema = 7,  // a class stored with another schema
  };
  explicit CArchiveException(int cause = none, LPCTSTR lpszArchiveName = nullptr)
      : m_cause(cause), m_strFileName(lpszArchiveName) {}
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;

  int m_cause;
  CString m_strFileName;
};

class CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)
 public:
  enum {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14,
  };
  explicit CFileException(int cause = none, LONG lOsError = -1, LPCTSTR lpszFileName = nullptr)
      : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszFileName) {}
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;

  // The cause for an operating-system error (an errno value).
  static int OsErrorToException(LONG lOsError);

  int m_cause;
  LONG m_lOsError;  // the errno value, -1 when there is none
  CString m_strFileName;
};

class CMemoryException : public CException {
  DECLARE_DYNAMIC(CMemoryException)
 public:
  explicit CMemoryException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
};

class CNotSupportedException : public CException {
  DECLARE_DYNAMIC(CNotSupportedException)
 public:
  explicit CNotSupportedException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
};

// An index or a position outside the collection (GetAt, operator[], RemoveAt,
// the head of an empty list, ...).
class CInvalidArgException : public CException {
  DECLARE_DYNAMIC(CInvalidArgException)
 public:
  explicit CInvalidArgException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
};

// Ends an operation that the user has been told about already; it has no text.
class CUserException : public CException {
  DECLARE_DYNAMIC(CUserException)
 public:
  explicit CUserException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
};

[[noreturn]] void AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName = nullptr);
[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, LPCTSTR lpszFileName = nullptr);
// Throws one shared exception that is not a heap object, so that it can be
// thrown when memory has run out; Delete() leaves it.
[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowUserException();
