/*
 * Implements files on POSIX descriptors, and a memory file with the same interface over a growing
 * block. Names pass through path resolution first, so separators and letter case may differ from
 * those on disk. CFile keeps a descriptor, negative when closed, and the full path; failed
 * operations mostly throw a CFileException built from errno, while Open and GetStatus return
 * FALSE. CMemFile replaces the descriptor by a buffer with a size, a file length and a position,
 * and its writes and length changes go through GrowFile.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/debug.h"
#include "platform/path.h"

IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CMemFile, CFile)

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link with no target still counts as a name in use.
  return ::lstat(path.c_str(), &st) == 0;
}

// The path a name opens here: separators converted, each component matched
// without regard to case when the name does not exist as written; for a file
// still to be made, its folder is matched the same way.
std::string OpenPath(LPCTSTR lpszFileName, bool creating) {
  std::string native = PfNativePath(lpszFileName);
  std::string resolved = PfResolvePath(lpszFileName);
  // The resolved path serves when it differs from the name as written, meaning a match was found,
  // or when the file exists. Only a new file goes on: its folder is resolved alone and the last
  // part kept as typed, so "Songs/New.txt" can land in "songs" as "New.txt".
  if (!creating || resolved != native || Exists(native)) return resolved;
  size_t slash = native.rfind('/');
  if (slash == std::string::npos || slash == 0) return native;
  return PfResolvePath(native.substr(0, slash).c_str()) + native.substr(slash);
}

std::string FullPath(const std::string& path) {
  std::error_code ec;
  // An absolute path keeps the stored name valid if the current folder changes later. Normalising
  // works on the text alone and does not follow links.
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return path;
  return p.lexically_normal().string();
}

void FillStatus(const struct statx& st, const std::string& fullPath, CFileStatus& rStatus) {
  rStatus.m_mtime = CTime((time_t)st.stx_mtime.tv_sec);
  rStatus.m_atime = CTime((time_t)st.stx_atime.tv_sec);
  // Not every file system records a birth time; without one the time of the last status change is
  // used.
  rStatus.m_ctime = CTime((time_t)((st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : st.stx_ctime.tv_sec));
  rStatus.m_size = S_ISDIR(st.stx_mode) ? 0 : st.stx_size;
  BYTE attr = CFile::normal;
  if (S_ISDIR(st.stx_mode)) attr |= CFile::directory;
  // Read-only means that nobody has a write bit; it does not ask whether this process may write.
  if ((st.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attr |= CFile::readOnly;
  size_t slash = fullPath.rfind('/');
  std::string name = slash == std::string::npos ? fullPath : fullPath.substr(slash + 1);
  // A leading dot marks a hidden file, but "." and ".." are folder names and are left out.
  if (name.size() > 1 && name[0] == '.' && name != "..") attr |= CFile::hidden;
  rStatus.m_attribute = attr;
  std::snprintf(rStatus.m_szFullName, sizeof rStatus.m_szFullName, "%s", fullPath.c_str());
}

}  // namespace

// ---------------------------------------------------------------------------
// CFile

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) {
  CFileException e;
  // Open fills the local exception, and its values go into a new one on the heap, since the local
  // object ends with this constructor.
  if (!Open(lpszFileName, nOpenFlags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CFile::~CFile() {
  // A destructor must not throw, so a failed close is only traced. Call Close to have the error
  // reported.
  if (m_fd >= 0 && ::close(m_fd) != 0)
    TRACE("CFile: closing %s failed: %s\n", m_strFileName.c_str(), std::strerror(errno));
}

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  // A file still open is dropped first, even if the new open then fails.
  if (m_fd >= 0) Abort();
  int err = 0;
  int fd = -1;
  std::string path;
  UINT access = nOpenFlags & 3;
  if (!lpszFileName || !*lpszFileName) {
    err = ENOENT;
  } else if (access == 3) {
    err = EINVAL;
  } else {
    int oflags = O_CLOEXEC | (access == modeRead ? O_RDONLY : access == modeWrite ? O_WRONLY : O_RDWR);
    // Creating empties an existing file unless modeNoTruncate is given too.
    if (nOpenFlags & modeCreate) oflags |= O_CREAT | ((nOpenFlags & modeNoTruncate) ? 0 : O_TRUNC);
    path = OpenPath(lpszFileName, (nOpenFlags & modeCreate) != 0);
    do fd = ::open(path.c_str(), oflags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      err = errno;
    } else {
      struct stat st;
      // Opening a folder for reading succeeds on POSIX systems, so the kind is checked on the
      // descriptor, which is then closed again.
      if (::fstat(fd, &st) != 0)
        err = errno;
      else if (S_ISDIR(st.st_mode))  // a folder is not a file
        err = EISDIR;
      if (err != 0) {
        ::close(fd);
        fd = -1;
      }
    }
  }
  if (fd < 0) {
    if (pError) {
      pError->m_cause = CFileException::OsErrorToException(err);
      pError->m_lOsError = err;
      pError->m_strFileName = lpszFileName;
    }
    return FALSE;
  }
  // The members are set only after every check, so a failed Open leaves the object closed.
  m_fd = fd;
  m_strFileName = FullPath(path);
  return TRUE;
}

void CFile::ThrowErrno(int err) const {
  AfxThrowFileException(CFileException::OsErrorToException(err), err, m_strFileName);
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
  if (nCount == 0) return 0;
  if (m_fd < 0) ThrowErrno(EBADF);
  size_t done = 0;
  // One read may return less than asked, as from a pipe, or be interrupted by a signal. The loop
  // goes on, so a result below nCount means the end of the file.
  while (done < nCount) {
    ssize_t r = ::read(m_fd, (char*)lpBuf + done, nCount - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    if (r == 0) break;
    done += (size_t)r;
  }
  return (UINT)done;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return;
  if (m_fd < 0) ThrowErrno(EBADF);
  size_t done = 0;
  while (done < nCount) {
    ssize_t r = ::write(m_fd, (const char*)lpBuf + done, nCount - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    // No progress without an error would repeat for ever, so it is reported as a full disk.
    if (r == 0) ThrowErrno(ENOSPC);
    done += (size_t)r;
  }
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
  if (m_fd < 0) ThrowErrno(EBADF);
  // An unknown origin becomes -1 and fails with EINVAL. Every failure here has the cause badSeek,
  // whatever the errno.
  int whence = nFrom == begin ? SEEK_SET : nFrom == current ? SEEK_CUR : nFrom == end ? SEEK_END : -1;
  off_t r = whence < 0 ? (off_t)-1 : ::lseek(m_fd, (off_t)lOff, whence);
  if (r < 0) {
    int err = whence < 0 ? EINVAL : errno;
    AfxThrowFileException(CFileException::badSeek, err, m_strFileName);
  }
  return (ULONGLONG)r;
}

ULONGLONG CFile::GetLength() const {
  if (m_fd < 0) ThrowErrno(EBADF);
  struct stat st;
  if (::fstat(m_fd, &st) != 0) ThrowErrno(errno);
  return (ULONGLONG)st.st_size;
}

void CFile::SetLength(ULONGLONG dwNewLen) {
  if (m_fd < 0) ThrowErrno(EBADF);
  // Beyond this limit the cast to the signed off_t would turn negative.
  if (dwNewLen > (ULONGLONG)LLONG_MAX) ThrowErrno(EFBIG);
  int r;
  do r = ::ftruncate(m_fd, (off_t)dwNewLen);
  while (r != 0 && errno == EINTR);
  if (r != 0) ThrowErrno(errno);
}

ULONGLONG CFile::GetPosition() const {
  if (m_fd < 0) ThrowErrno(EBADF);
  off_t r = ::lseek(m_fd, 0, SEEK_CUR);
  if (r < 0) ThrowErrno(errno);
  return (ULONGLONG)r;
}

void CFile::Flush() {
  if (m_fd < 0) return;
  // EINVAL and EROFS come from descriptors that cannot be synced, such as pipes, and do not count
  // as failure.
  if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) ThrowErrno(errno);
}

void CFile::Close() {
  if (m_fd < 0) return;
  int fd = m_fd;
  // Marked closed before the call, so a throw below cannot lead the destructor to close the same
  // number twice. The name is copied first because the exception needs it. EINTR is passed over
  // because Linux has released the descriptor by then.
  m_fd = -1;
  CString name = m_strFileName;
  m_strFileName.Empty();
  if (::close(fd) != 0 && errno != EINTR) {
    int err = errno;
    AfxThrowFileException(CFileException::OsErrorToException(err), err, name);
  }
}

void CFile::Abort() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_strFileName.Empty();
}

CString CFile::GetFileName() const {
  std::string path = PfNativePath(m_strFileName);
  size_t slash = path.rfind('/');
  return CString(slash == std::string::npos ? path : path.substr(slash + 1));
}

CString CFile::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  // A dot at the very start is part of the name, so ".profile" stays whole, while "a.tar.gz" gives
  // "a.tar".
  return dot > 0 ? name.Left(dot) : name;
}

CString CFile::GetFilePath() const { return m_strFileName; }

void CFile::SetFilePath(LPCTSTR lpszNewName) { m_strFileName = lpszNewName; }

BOOL CFile::GetStatus(CFileStatus& rStatus) const {
  if (m_fd < 0) return FALSE;
  struct statx st;
  // The empty path with AT_EMPTY_PATH asks about the open descriptor, so the answer holds even if
  // the file was renamed meanwhile.
  if (::statx(m_fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return FALSE;
  FillStatus(st, m_strFileName.str(), rStatus);
  return TRUE;
}

BOOL CFile::GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus) {
  if (!lpszFileName || !*lpszFileName) return FALSE;
  std::string path = PfResolvePath(lpszFileName);
  struct statx st;
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return FALSE;
  FillStatus(st, FullPath(path), rStatus);
  return TRUE;
}

void CFile::Remove(LPCTSTR lpszFileName) {
  std::string path = PfResolvePath(lpszFileName);
  if (path.empty() || ::unlink(path.c_str()) != 0) {
    int err = path.empty() ? ENOENT : errno;
    AfxThrowFileException(CFileException::OsErrorToException(err), err, lpszFileName);
  }
}

void CFile::Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName) {
  std::string from = PfResolvePath(lpszOldName);
  std::string to = OpenPath(lpszNewName, true);
  int err = 0;
  if (from.empty() || to.empty()) {
    // The flag makes the test for an existing name and the rename a single step in the kernel.
    err = ENOENT;
  } else if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    err = errno;
    // File systems without the no-replace form: test, then rename.
    if (err == EINVAL || err == ENOSYS) {
      if (Exists(to))
        err = EEXIST;
      else
        err = ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
  }
  // As on the platform, an existing file of the new name is not replaced.
  if (err != 0) AfxThrowFileException(CFileException::OsErrorToException(err), err, lpszOldName);
}

// ---------------------------------------------------------------------------
// CMemFile

CMemFile::CMemFile(UINT nGrowBytes) : m_nGrowBytes(nGrowBytes) {}

CMemFile::CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) { Attach(lpBuffer, nBufferSize, nGrowBytes); }

CMemFile::~CMemFile() { Free(); }

void CMemFile::Free() {
  if (m_lpBuffer && m_bAutoDelete) std::free(m_lpBuffer);
  m_lpBuffer = nullptr;
  m_nBufferSize = m_nFileSize = m_nPosition = 0;
}

void CMemFile::Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) {
  Free();
  m_lpBuffer = lpBuffer;
  m_nBufferSize = lpBuffer ? nBufferSize : 0;
  // Without growth the block's contents are the file; with growth it is only room for writing, and
  // the file starts empty.
  m_nFileSize = nGrowBytes == 0 ? m_nBufferSize : 0;
  m_nGrowBytes = nGrowBytes;
  m_nPosition = 0;
  m_bAutoDelete = false;
}

// The caller takes over the block, and the object becomes an empty file that can grow again. The
// length is reset too, so ask for it before detaching.
BYTE* CMemFile::Detach() {
  BYTE* p = m_lpBuffer;
  m_lpBuffer = nullptr;
  m_nBufferSize = m_nFileSize = m_nPosition = 0;
  m_nGrowBytes = 1024;
  m_bAutoDelete = true;
  return p;
}

void CMemFile::GrowFile(size_t newLen) {
  if (newLen <= m_nBufferSize) return;
  if (m_nGrowBytes == 0) AfxThrowMemoryException();  // a fixed block cannot grow
  size_t step = m_nGrowBytes;
  if (newLen > SIZE_MAX - step) AfxThrowMemoryException();
  // Rounds up to a whole number of steps: 1500 bytes with a step of 1024 give 2 steps, or 2048.
  // The test above keeps the sum from wrapping.
  size_t newSize = (newLen + step - 1) / step * step;
  BYTE* p = (BYTE*)std::realloc(m_lpBuffer, newSize);
  // realloc leaves the old block intact when it fails, so m_lpBuffer is replaced only afterwards
  // and the file keeps its data.
  if (!p) AfxThrowMemoryException();
  m_lpBuffer = p;
  m_nBufferSize = newSize;
}

UINT CMemFile::Read(void* lpBuf, UINT nCount) {
  // Seek may leave the position past the end; this test keeps the subtraction below from wrapping.
  if (nCount == 0 || m_nPosition >= m_nFileSize) return 0;
  size_t n = std::min<size_t>(nCount, m_nFileSize - m_nPosition);
  std::memcpy(lpBuf, m_lpBuffer + m_nPosition, n);
  m_nPosition += n;
  return (UINT)n;
}

void CMemFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return;
  if (m_nPosition > SIZE_MAX - nCount) AfxThrowMemoryException();
  size_t end = m_nPosition + nCount;
  // May throw, so it comes before any change to the position or length.
  GrowFile(end);
  // A gap left by seeking past the end reads as zeros.
  if (m_nPosition > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
  std::memcpy(m_lpBuffer + m_nPosition, lpBuf, nCount);
  m_nPosition = end;
  if (end > m_nFileSize) m_nFileSize = end;
}

ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom) {
  LONGLONG base = nFrom == begin     ? 0
                  : nFrom == current ? (LONGLONG)m_nPosition
                  : nFrom == end     ? (LONGLONG)m_nFileSize
                                     : -1;
  // Tests the offset against the base before adding, so the sum cannot overflow. With 100 bytes,
  // -120 from the end is below -100 and throws. Positions past the end are allowed.
  if (base < 0 || (lOff < 0 && lOff < -base) || (lOff > 0 && lOff > LLONG_MAX - base))
    AfxThrowFileException(CFileException::badSeek, EINVAL, m_strFileName);
  m_nPosition = (size_t)(base + lOff);
  return m_nPosition;
}

void CMemFile::SetLength(ULONGLONG dwNewLen) {
  if (dwNewLen > SIZE_MAX) AfxThrowMemoryException();
  size_t n = (size_t)dwNewLen;
  GrowFile(n);
  // The added part is cleared because the buffer may still hold bytes from before an earlier
  // shortening.
  if (n > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, n - m_nFileSize);
  m_nFileSize = n;
  if (m_nPosition > n) m_nPosition = n;
}

void CMemFile::Close() {
  Free();
  m_nGrowBytes = 0;  // a closed memory file takes no more data
}
