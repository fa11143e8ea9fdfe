/*
 * Replaces a file in one step, so that readers see either the old content or the new. Links are
 * followed to the real file, a hidden temporary file is made in the same folder for the caller to
 * fill, and Commit flushes it, gives it the old file's mode and renames it over the target.
 * Without a successful Commit the destructor removes the temporary file. Functions returning int
 * give 0 or an errno value, except PfCreateBeside, which gives a descriptor.
 */
#include "platform/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t NewFileMode() {
  // The mask can be read only by setting it, hence the second call to put it back. A mask of 022
  // gives mode 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// A path that does not exist ends the chain with success, so a new file can be created there. The
// hop limit turns a circular chain into ELOOP.
int PfFollowLinks(const char* path, std::string* target) {
  *target = path ? path : "";
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(target->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(target->c_str(), link.data(), link.size());
    if (n < 0) return errno;
    // A full buffer may mean a truncated link, so it is refused.
    if ((size_t)n >= link.size()) return ENAMETOOLONG;
    link.resize((size_t)n);
    // A relative link counts from the folder holding it: "/etc/a" pointing to "b/c" leads to
    // "/etc/b/c".
    if (link.empty() || link[0] != '/') {
      const size_t slash = target->rfind('/');
      link = (slash == std::string::npos ? std::string() : target->substr(0, slash + 1)) + link;
    }
    *target = link;
  }
  return ELOOP;
}

// The same folder keeps the later rename within one file system. mkostemp writes the chosen name
// back into temp; on failure the result is -1 with errno set.
int PfCreateBeside(const std::string& target, std::string* temp) {
  const size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // The name is cut so that the hidden one stays within a name's 255 bytes.
  std::string folder = FolderOf(target);
  if (folder != "/") folder += '/';
  *temp = folder + "." + name.substr(0, 200) + ".XXXXXX";
  return ::mkostemp(temp->data(), O_CLOEXEC);
}

int PfAdoptMode(int fd, const std::string& target) {
  struct stat st;
  // A target that does not exist yet gets the usual mode for new files, as mkostemp creates with
  // owner access only.
  if (::stat(target.c_str(), &st) != 0) return ::fchmod(fd, NewFileMode()) == 0 ? 0 : errno;
  struct stat own;
  if (::fstat(fd, &own) == 0 && (own.st_uid != st.st_uid || own.st_gid != st.st_gid)) {
    // Only a privileged process may give a file away; the group alone is
    // allowed to a member of it.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)::fchown(fd, (uid_t)-1, st.st_gid);
  }
  // After the owner: a change of owner clears the set-id bits.
  return ::fchmod(fd, st.st_mode & 07777) == 0 ? 0 : errno;
}

int PfReplaceWith(const std::string& temp, const std::string& target) {
  if (::rename(temp.c_str(), target.c_str()) != 0) return errno;
  // Flushing the folder makes the rename itself last through a crash. Its failure is not reported
  // because the replacement has already happened.
  const int dir = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return 0;
}

PfSideFile::PfSideFile(const char* path) {
  error_ = PfFollowLinks(path, &target_);
  if (error_) return;
  fd_ = PfCreateBeside(target_, &temp_);
  if (fd_ < 0) error_ = errno;
}

PfSideFile::~PfSideFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!done_ && !temp_.empty()) ::unlink(temp_.c_str());
}

// The data is flushed before the rename so that the target's name does not come to point at
// unwritten content after a crash. A failure at an earlier step skips the rename and leaves the
// old file as it was.
int PfSideFile::Commit() {
  if (fd_ < 0) return error_ ? error_ : EBADF;
  int code = 0;
  if (::fsync(fd_) != 0) code = errno;
  if (!code) code = PfAdoptMode(fd_, target_);
  if (::close(fd_) != 0 && !code) code = errno;
  // Cleared even when close failed, so the destructor cannot close a descriptor number that may
  // since belong to another file.
  fd_ = -1;
  if (!code) code = PfReplaceWith(temp_, target_);
  if (code) {
    error_ = code;
    return code;
  }
  done_ = true;
  return 0;
}
