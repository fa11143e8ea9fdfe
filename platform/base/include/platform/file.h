// CFile (a file of the file system, over POSIX calls) and CMemFile (a file in
// memory). File names may use '\\' or '/' as separators; a name that does not
// exist as written is matched component by component without regard to case.
#pragma once

#include "platform/cstring.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/object.h"

struct CFileStatus {
  CTime m_ctime;  // creation (birth time where the file system keeps it, else last change)
  CTime m_mtime;  // last modification
  CTime m_atime;  // last access
  ULONGLONG m_size = 0;
  BYTE m_attribute = 0;              // CFile::Attribute bits
  char m_szFullName[MAX_PATH] = {};  // absolute path (cut to MAX_PATH - 1 bytes)
};

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  enum OpenFlags {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum Attribute {
    normal = 0x00,
    readOnly = 0x01,
    hidden = 0x02,
    system = 0x04,
    volume = 0x08,
    directory = 0x10,
    archive = 0x20,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  // Opens the file or throws a CFileException*.
  CFile(LPCTSTR lpszFileName, UINT nOpenFlags);
  ~CFile() override;

  // Opens the file; on failure returns FALSE and fills *pError when given.
  // Sharing flags are accepted but not enforced (POSIX has no share modes);
  // text and binary mode are the same here.
  virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);

  // Reads up to nCount bytes and returns how many were read (0 at the end).
  virtual UINT Read(void* lpBuf, UINT nCount);
  // Writes all bytes or throws a CFileException* (diskFull, ...).
  virtual void Write(const void* lpBuf, UINT nCount);
  // Moves the position and returns it; a position before the start throws badSeek.
  virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetLength() const;
  virtual void SetLength(ULONGLONG dwNewLen);
  virtual ULONGLONG GetPosition() const;
  // Writes the file's data to the device.
  virtual void Flush();
  // Closes the file; an error while closing throws.
  virtual void Close();
  // Closes the file, ignoring errors.
  virtual void Abort();

  // "C:/dir/name.ext": the name "name.ext", the title "name", the path as opened (absolute).
  virtual CString GetFileName() const;
  virtual CString GetFileTitle() const;
  virtual CString GetFilePath() const;
  virtual void SetFilePath(LPCTSTR lpszNewName);

  BOOL GetStatus(CFileStatus& rStatus) const;
  static BOOL GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus);
  // Both throw a CFileException* on failure.
  static void Remove(LPCTSTR lpszFileName);
  static void Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName);

 protected:
  CString m_strFileName;  // the full path

 private:
  void ThrowErrno(int err) const;
  int m_fd = -1;
};

// A file in memory. Made empty (growing by nGrowBytes steps) or attached to a
// caller's block: with nGrowBytes 0 the block is the file's content and is read
// and written in place, without a copy; it cannot grow (writing past its end
// throws a CMemoryException*) and stays the caller's. With nGrowBytes above 0
// the block is only the first storage (the file starts empty) and grows with
// realloc, so it must come from malloc.
class CMemFile : public CFile {
  DECLARE_DYNAMIC(CMemFile)
 public:
  explicit CMemFile(UINT nGrowBytes = 1024);
  CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
  ~CMemFile() override;

  void Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
  // Hands the block to the caller (free it with free()) and closes the file.
  // Read GetLength() first to know how much of it is the file.
  BYTE* Detach();

  UINT Read(void* lpBuf, UINT nCount) override;
  void Write(const void* lpBuf, UINT nCount) override;
  ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
  ULONGLONG GetLength() const override { return m_nFileSize; }
  void SetLength(ULONGLONG dwNewLen) override;
  ULONGLONG GetPosition() const override { return m_nPosition; }
  void Flush() override {}
  void Close() override;
  void Abort() override { Close(); }

 private:
  void GrowFile(size_t newLen);
  void Free();

  UINT m_nGrowBytes = 1024;
  size_t m_nPosition = 0;
  size_t m_nBufferSize = 0;
  size_t m_nFileSize = 0;
  BYTE* m_lpBuffer = nullptr;
  bool m_bAutoDelete = true;  // the block is ours to free
};
