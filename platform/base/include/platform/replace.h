// Replacing a file whole: the new content is written into a hidden file
// beside it, which is then renamed over it, so that a reader sees either the
// old file or the whole new one. The replaced file keeps its permissions and
// owner, and a symbolic link is written through: the file it points to is
// replaced and the link stays a link.
#pragma once

#include <string>

// The file a path names once symbolic links are followed (relative links read
// from the folder that holds them); the path itself when it is no link, also
// when nothing exists there yet. 0, or the error (ELOOP after 40 links).
int PfFollowLinks(const char* path, std::string* target);

// Creates a new empty file ".<name>.XXXXXX" beside target, open for reading
// and writing, mode 0600 until PfAdoptMode. Returns the descriptor and sets
// temp, or -1 with errno set.
int PfCreateBeside(const std::string& target, std::string* temp);

// Gives the file open as fd the owner and permissions (07777) of target, or
// those of a new file (0666 less the umask) when target does not exist. An
// owner this process may not give is left as it is. 0, or the error.
int PfAdoptMode(int fd, const std::string& target);

// Renames temp over target and flushes the folder's entry to the disk. The
// caller has flushed temp itself. 0, or the error (temp is then left alone).
int PfReplaceWith(const std::string& temp, const std::string& target);

// The three steps together for a writer that holds its own descriptor:
//   PfSideFile out(path);            // links followed; out.fd() < 0: out.error()
//   write(out.fd(), ...);
//   if (out.Commit() != 0) ...       // flushed, mode adopted, renamed
// Unless committed, the destructor removes the hidden file.
class PfSideFile {
 public:
  explicit PfSideFile(const char* path);
  ~PfSideFile();
  PfSideFile(const PfSideFile&) = delete;
  PfSideFile& operator=(const PfSideFile&) = delete;

  int fd() const { return fd_; }
  int error() const { return error_; }
  const std::string& target() const { return target_; }
  // 0 when the target now holds what was written, else the error.
  int Commit();

 private:
  std::string target_, temp_;
  int fd_ = -1;
  int error_ = 0;
  bool done_ = false;
};
