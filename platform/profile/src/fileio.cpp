/*
 * Reads settings files whole, replaces them without a half-written state showing, and tells one
 * version of a file from the next. A writer holds a FileLock, reads the current content and calls
 * WriteFileAtomic, which fills a temporary file and renames it over the old one; the FileStamp it
 * hands back is what StampOf then reports until the file changes. The read, write and folder calls
 * give errno values, which ErrorFromErrno turns into platform codes. The text helpers work on
 * bytes and take no account of the locale.
 */
#include "fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace pfprofile {

std::atomic<bool> g_failBeforeRename{false};

// Any failed stat, not just a missing file, gives the default stamp with exists false, and two
// such stamps compare equal.
FileStamp StampOf(const std::string& path) {
  FileStamp s;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtimeSec = st.st_mtim.tv_sec;
  s.mtimeNsec = st.st_mtim.tv_nsec;
  return s;
}

int ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return err;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      out.clear();
      return err;
    }
    if (n == 0) break;
    // Checked against the bytes read, not st_size, because the file can grow meanwhile; exactly
    // kMaxFileBytes still passes.
    if (out.size() + (size_t)n > kMaxFileBytes) {
      ::close(fd);
      out.clear();
      return EFBIG;
    }
    out.append(buffer, (size_t)n);
  }
  ::close(fd);
  return 0;
}

int MakeFolders(const std::string& folder) {
  if (folder.empty()) return 0;
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  std::string parent = FolderOf(folder);
  // FolderOf gives "/" for "/" and "." for ".", so this comparison keeps the recursion from
  // looping at the top when stat fails there.
  if (!parent.empty() && parent != folder) {
    int err = MakeFolders(parent);
    if (err) return err;
  }
  // Another process may have made the folder since the stat, so EEXIST counts as success.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

namespace {

std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A write may take fewer bytes than asked, so the loop goes on from where it stopped; on false,
// errno still holds the cause.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= (size_t)n;
  }
  return true;
}

// Temporary files are named <name>.tmp-XXXXXX; with the lock held, any that
// exists was left by a writer that did not finish.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
  std::string prefix = name + ".tmp-";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(dir)) {
    // Exactly six characters must follow the prefix, the length mkostemp fills in, so
    // "a.ini.tmp-old" is left alone.
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0 && std::strlen(e->d_name) == prefix.size() + 6)
      stale.emplace_back(e->d_name);
  }
  ::closedir(dir);
  for (const std::string& s : stale) ::unlink((folder + "/" + s).c_str());
}

void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

int WriteFileAtomic(const std::string& givenPath, const std::string& content, mode_t newMode, FileStamp* written) {
  // Write through a symbolic link to the file it names.
  std::string path = givenPath;
  struct stat lst;
  // A rename onto the link itself would replace the link with a plain file.
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real) {
      path = real;
      std::free(real);
    }
  }
  std::string folder = FolderOf(path);
  std::string name = NameOf(path);
  RemoveStaleTemporaries(folder, name);

  mode_t mode = newMode;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;

  std::string temp = folder + "/" + name + ".tmp-XXXXXX";
  std::vector<char> templ(temp.begin(), temp.end());
  templ.push_back('\0');
  int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  temp = templ.data();
  int err = 0;
  if (!WriteAll(fd, content.data(), content.size())) err = errno;
  // mkostemp makes the file with mode 0600, and fchmod, unlike open, is not narrowed by the umask.
  if (!err && ::fchmod(fd, mode) != 0) err = errno;
  // The data must be on disk before the rename, or a crash could leave the name pointing at an
  // incomplete file.
  if (!err && ::fsync(fd) != 0) err = errno;
  // The rename keeps the inode and its times: this is the stamp the file will have.
  struct stat done;
  FileStamp stamp;
  if (!err && ::fstat(fd, &done) == 0) {
    stamp.exists = true;
    stamp.dev = done.st_dev;
    stamp.ino = done.st_ino;
    stamp.size = done.st_size;
    stamp.mtimeSec = done.st_mtim.tv_sec;
    stamp.mtimeNsec = done.st_mtim.tv_nsec;
  }
  // Closing can report a delayed write error, so it counts too, but an earlier error is kept.
  if (::close(fd) != 0 && !err) err = errno;
  if (err) {
    ::unlink(temp.c_str());
    return err;
  }
  if (g_failBeforeRename.load()) return EIO;  // as a crash here would: the temporary file stays
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    err = errno;
    ::unlink(temp.c_str());
    return err;
  }
  SyncFolder(folder);
  if (written) *written = stamp;
  return 0;
}

// The lock sits on a separate file since WriteFileAtomic puts a new inode at the path, and a lock
// on the old one would no longer keep others out.
FileLock::FileLock(const std::string& path) {
  m_fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (m_fd < 0) return;
  while (::flock(m_fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(m_fd);
      m_fd = -1;
      return;
    }
  }
}

FileLock::~FileLock() {
  if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
}

std::string KeepAside(const std::string& path) {
  time_t now = ::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string base = path + ".damaged-" + stamp;
  std::string target = base;
  struct stat st;
  for (int n = 2; ::lstat(target.c_str(), &st) == 0; ++n) target = base + "-" + std::to_string(n);
  if (::rename(path.c_str(), target.c_str()) != 0) return std::string();
  SyncFolder(FolderOf(path));
  return target;
}

DWORD ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT:
    case EIO: return ERROR_WRITE_FAULT;
    default: return ERROR_CANTWRITE;
  }
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0, n = text.size();
  while (i < n) {
    unsigned char c = (unsigned char)text[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    char32_t cp;
    // Lead bytes C0 and C1 could only start overlong forms, so the range begins at C2.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= n) return false;
      unsigned char d = (unsigned char)text[i + k];
      if ((d & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC, the euro sign.
      cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses overlong forms such as E0 80 80, surrogates such as ED A0 80 (0xD800) and values
    // past 0x10FFFF.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += (size_t)extra + 1;
  }
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The result is a view into the caller's bytes, valid only while they live.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool ParseProfileInt(std::string_view text, UINT& value) {
  text = TrimBlanks(text);
  if (text.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  UINT v = 0;
  // Stops at the first non-digit: "12abc" gives 12, "abc" and "-" give 0, and "4294967297" wraps
  // to 1.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10u + (UINT)(text[i] - '0');
  value = negative ? (UINT)(0u - v) : v;
  return true;
}

}  // namespace pfprofile
