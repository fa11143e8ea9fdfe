// File helpers shared by the registry store and the private profile files:
// whole-file reads, atomic replacement, advisory locks, damaged files kept
// aside, and small text helpers.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace pfprofile {

// Files larger than this are not read (they count as unreadable).
constexpr size_t kMaxFileBytes = 64u << 20;

// What identifies one version of a file on disk.
struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtimeSec = 0;
  long long mtimeNsec = 0;
  bool operator==(const FileStamp& o) const {
    return exists == o.exists && (!exists || (dev == o.dev && ino == o.ino && size == o.size &&
                                              mtimeSec == o.mtimeSec && mtimeNsec == o.mtimeNsec));
  }
};
FileStamp StampOf(const std::string& path);

// Reads a whole file; 0 or an errno value (ENOENT when it is missing, EFBIG
// when it is larger than kMaxFileBytes).
int ReadWholeFile(const std::string& path, std::string& out);

// Creates a folder and its parents (mode 0700 for new ones); 0 or errno.
int MakeFolders(const std::string& folder);

// Replaces the file with the content: a temporary file in the same folder is
// written, synced and renamed over it, and the folder is synced. A file that
// exists keeps its permissions; a new one gets newMode. Temporary files that
// an earlier writer left behind (a crash) are removed first; call it with
// the file's lock held. 0 or errno; on success *written (when given) is the
// stamp of the file as written.
int WriteFileAtomic(const std::string& path, const std::string& content, mode_t newMode, FileStamp* written = nullptr);

// Drops every private profile file kept in memory (tests).
void ForgetPrivateProfileFiles();

// Set by the test hook: WriteFileAtomic stops before the rename and fails.
extern std::atomic<bool> g_failBeforeRename;

// An exclusive advisory lock on <path>.lock, held while the object lives.
// When the lock file cannot be made (a read-only folder) nothing is locked;
// whatever is done next fails on its own.
class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int m_fd = -1;
};

// Renames a damaged file to <path>.damaged-<date>-<time> (with a number added
// when that exists). Returns the new name, or "" when it could not be moved.
std::string KeepAside(const std::string& path);

// The platform's error code for an errno value.
DWORD ErrorFromErrno(int err);

std::string FolderOf(const std::string& path);

bool IsValidUtf8(std::string_view text);
bool IsBlank(char c);
std::string_view TrimBlanks(std::string_view text);
// Reads a leading decimal number with an optional sign, after blanks. Returns
// false when the text is empty; otherwise true with the number (0 when there
// is none; larger numbers wrap around 32 bits).
bool ParseProfileInt(std::string_view text, UINT& value);

}  // namespace pfprofile
