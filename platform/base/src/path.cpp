/*
 * Maps paths written with backslashes and in any letter case onto a case-sensitive file system,
 * and builds folder, file and search calls on that. Paths first get forward slashes, then, for
 * things that should already exist, a walk that matches each part against the folder's real
 * entries. A search reads the whole folder into a sorted list at once, and the find object then
 * only steps an index through that snapshot. Failures that set an error code store it per thread
 * through SetLastError.
 */
#include "platform/path.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; }

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// An unreadable folder gives an empty list, the same as one with no entries. Sorting by bytes
// makes the outcome independent of the order in which the file system returns names.
std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Ignores case for ASCII letters only. A star tries each remaining start in the name by recursion:
// for "*.tx?" and "a.txt" the rest ".tx?" fails at "a.txt" and fits at ".txt", where the question
// mark takes the last "t".
bool MatchFrom(const char* p, const char* n) {
  for (; *p; ++p) {
    if (*p == '*') {
      while (p[1] == '*') ++p;
      if (!p[1]) return true;
      for (const char* s = n; *s; ++s)
        if (MatchFrom(p + 1, s)) return true;
      return MatchFrom(p + 1, n + std::strlen(n));
    }
    if (!*n) return false;
    if (*p != '?' && LowerAscii(*p) != LowerAscii(*n)) return false;
    ++n;
  }
  return *n == '\0';
}

int CompareNoCase(const std::string& a, const std::string& b) { return CString(a.c_str()).CompareNoCase(b.c_str()); }

}  // namespace

std::string PfNativePath(const char* path) {
  std::string p(path ? path : "");
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// An exact match wins, so the folder walk is paid for only when the path as given does not exist.
// Otherwise each part is replaced by the first entry equal to it without regard to case:
// "Data/a.TXT" becomes "data/a.txt" if those are the names on disk.
std::string PfResolvePath(const char* path) {
  std::string native = PfNativePath(path);
  if (native.empty() || PathExists(native)) return native;
  std::string resolved = native[0] == '/' ? "/" : "";
  size_t pos = native[0] == '/' ? 1 : 0;
  while (pos <= native.size()) {
    size_t slash = native.find('/', pos);
    std::string part = native.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    pos = slash == std::string::npos ? native.size() + 1 : slash + 1;
    // Doubled and trailing slashes yield empty parts, which are skipped.
    if (part.empty()) continue;
    std::string candidate = resolved + part;
    if (!PathExists(candidate) && part != "." && part != "..") {
      // Where several names differ only in case, the sorted list makes the choice repeatable:
      // "README" comes before "readme".
      for (const std::string& name : ListFolder(resolved.empty() ? "." : resolved)) {
        if (CompareNoCase(name, part) == 0) {
          candidate = resolved + name;
          break;
        }
      }
    }
    // One part without a match gives up the whole walk and returns the path as the caller spelled
    // it, not a half-corrected one.
    if (!PathExists(candidate)) return native;
    // The position is beyond the size only after the last part, so a slash is added between parts
    // and a trailing one in the input is kept.
    resolved = candidate + (pos <= native.size() ? "/" : "");
  }
  return resolved;
}

bool PfMatchWildcard(const char* pattern, const char* name) {
  if (!pattern || !name) return false;
  // This pattern also has to match names without a dot, which the general matcher would refuse.
  if (std::strcmp(pattern, "*.*") == 0) return true;
  return MatchFrom(pattern, name);
}

// When the program's path cannot be read the length is 0, no slash is found and the result is the
// current folder, ".".
CString PfProgramDir() {
  char buffer[4096];
  DWORD n = GetModuleFileName(nullptr, buffer, sizeof buffer);
  std::string p(buffer, n);
  size_t slash = p.rfind('/');
  return CString(slash == std::string::npos ? std::string(".") : p.substr(0, slash));
}

namespace {

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty HOME counts as unset; the user database is asked next, and the root folder is the last
// resort.
std::string HomeDir() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The value of XDG_DOCUMENTS_DIR in a user-dirs.dirs file: a quoted path,
// absolute or starting with $HOME; empty when there is none.
std::string DocumentsEntry(const std::string& file, const std::string& home) {
  FILE* f = std::fopen(file.c_str(), "r");
  if (!f) return {};
  std::string found;
  char line[4096];
  while (std::fgets(line, sizeof line, f)) {
    std::string text(line);
    const size_t start = text.find_first_not_of(" \t");
    // Comment lines and other keys fail this comparison. The loop reads on after a hit, so the
    // last usable entry in the file wins.
    if (start == std::string::npos || text.compare(start, 18, "XDG_DOCUMENTS_DIR=") != 0) continue;
    std::string value = text.substr(start + 18);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    if (value.size() < 2 || value.front() != '"') continue;
    const size_t close = value.find('"', 1);
    if (close == std::string::npos) continue;
    value = value.substr(1, close - 1);
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
      // A backslash is dropped and the character after it kept, whatever it is; a lone one at the
      // end stays.
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      unescaped.push_back(value[i]);
    }
    // $HOME must be the whole value or be followed by a slash, so "$HOME/Docs" is expanded but
    // "$HOMER/Docs" is not and, being relative, is ignored.
    if (unescaped.compare(0, 5, "$HOME") == 0 && (unescaped.size() == 5 || unescaped[5] == '/'))
      found = home + unescaped.substr(5);
    else if (!unescaped.empty() && unescaped[0] == '/')
      found = unescaped;
  }
  std::fclose(f);
  return found;
}

}  // namespace

// Only an absolute XDG_CONFIG_HOME is honoured. A missing entry or a documents folder that does
// not exist falls back to the home folder.
CString PfDocumentsDir() {
  const std::string home = WithoutTrailingSlash(HomeDir());
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string folder = (config && *config == '/') ? std::string(config) : home + "/.config";
  const std::string documents = WithoutTrailingSlash(DocumentsEntry(folder + "/user-dirs.dirs", home));
  if (IsFolder(documents)) return CString(documents);
  return CString(home);
}

// The remembered folder is checked through the resolved path but returned in its own spelling, so
// later users have to resolve it again.
CString PfStartFolder(const CString& kept) {
  if (!kept.IsEmpty() && IsFolder(PfResolvePath(kept))) return kept;
  return PfDocumentsDir();
}

// Returns the number of characters copied without the terminator, or 0 on failure. A longer path
// is cut to size - 1 characters and still terminated.
DWORD GetModuleFileName(HMODULE module, LPTSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::string path;
  if (!module) {
    char tmp[4096];
    ssize_t n = ::readlink("/proc/self/exe", tmp, sizeof tmp - 1);
    if (n <= 0) return 0;
    // readlink adds no terminating zero, so the length has to come from its result.
    path.assign(tmp, (size_t)n);
  } else {
    link_map* map = nullptr;
    if (::dlinfo((void*)module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return 0;
    path = map->l_name;
  }
  DWORD copy = (DWORD)std::min<size_t>(path.size(), size - 1);
  std::memcpy(buffer, path.data(), copy);
  buffer[copy] = '\0';
  return copy;
}

// The result means two things: the length without the terminator when the path fits, otherwise the
// size needed with it. For "/tmp/" a buffer of 6 returns 5, while a buffer of 5 stays untouched
// and returns 6.
DWORD GetTempPath(DWORD size, LPTSTR buffer) {
  const char* dir = std::getenv("TMPDIR");
  std::string p = (dir && *dir) ? dir : "/tmp";
  if (p.back() != '/') p += '/';
  if (!buffer || size <= p.size()) return (DWORD)p.size() + 1;
  std::memcpy(buffer, p.c_str(), p.size() + 1);
  return (DWORD)p.size();
}

BOOL CreateDirectory(LPCTSTR path, void*) {
  if (::mkdir(PfNativePath(path).c_str(), 0777) == 0) return TRUE;
  SetLastError(errno == EEXIST ? 183 /* ERROR_ALREADY_EXISTS */ : ERROR_PATH_NOT_FOUND);
  return FALSE;
}

BOOL RemoveDirectory(LPCTSTR path) { return ::rmdir(PfResolvePath(path).c_str()) == 0; }

BOOL DeleteFile(LPCTSTR path) {
  if (::unlink(PfResolvePath(path).c_str()) == 0) return TRUE;
  SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
  return FALSE;
}

BOOL PathFileExists(LPCTSTR path) { return PathExists(PfResolvePath(path)); }

// Fills the snapshot but selects no entry: FindNextFile must be called once before the getters
// have anything to report. An empty pattern lists everything.
BOOL CFileFind::FindFile(LPCTSTR pattern, DWORD) {
  Close();
  std::string native = PfNativePath(pattern && *pattern ? pattern : "*.*");
  size_t slash = native.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
  std::string spec = slash == std::string::npos ? native : native.substr(slash + 1);
  if (!folder.empty()) {
    folder = PfResolvePath(folder.c_str());
    if (folder.back() != '/') folder += '/';
  }
  m_root = folder;
  for (const std::string& name : ListFolder(folder.empty() ? "." : folder)) {
    if (!PfMatchWildcard(spec.c_str(), name.c_str())) continue;
    struct stat st;
    // stat follows links, so a link shows the size and type of its target, and a dangling link is
    // left out.
    if (::stat((folder + name).c_str(), &st) != 0) continue;
    m_entries.push_back(Entry{name, S_ISDIR(st.st_mode), ::access((folder + name).c_str(), W_OK) != 0,
                              (ULONGLONG)st.st_size, st.st_mtime});
  }
  // Being stable, the sort keeps names that differ only in case in the byte order ListFolder gave
  // them.
  std::stable_sort(m_entries.begin(), m_entries.end(),
                   [](const Entry& a, const Entry& b) { return CompareNoCase(a.name, b.name) < 0; });
  if (m_entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

// The result tells whether another entry follows, not whether this step succeeded. With two
// entries the first call selects 0 and returns TRUE, the second selects 1 and returns FALSE, and
// that last entry still has to be handled.
BOOL CFileFind::FindNextFile() {
  if (m_index + 1 >= (int)m_entries.size()) return FALSE;
  ++m_index;
  return m_index + 1 < (int)m_entries.size();
}

void CFileFind::Close() {
  m_entries.clear();
  m_root.clear();
  m_index = -1;
}

// Null before the first FindNextFile and after Close, which is what makes the getters return
// empty, zero or FALSE then.
const CFileFind::Entry* CFileFind::Current() const {
  if (m_index < 0 || m_index >= (int)m_entries.size()) return nullptr;
  return &m_entries[m_index];
}

CString CFileFind::GetFileName() const { return Current() ? CString(Current()->name) : CString(); }
CString CFileFind::GetFilePath() const { return Current() ? CString(m_root + Current()->name) : CString(); }
CString CFileFind::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  // Only a dot after the first character starts an extension, so ".profile" keeps its full name
  // while "a.tar.gz" becomes "a.tar".
  return dot > 0 ? name.Left(dot) : name;
}
CString CFileFind::GetRoot() const { return CString(m_root); }
ULONGLONG CFileFind::GetLength() const { return Current() ? Current()->length : 0; }
BOOL CFileFind::GetLastWriteTime(CTime& time) const {
  if (!Current()) return FALSE;
  time = CTime(Current()->modified);
  return TRUE;
}
BOOL CFileFind::IsDirectory() const { return Current() && Current()->directory; }
BOOL CFileFind::IsDots() const { return Current() && (Current()->name == "." || Current()->name == ".."); }
BOOL CFileFind::IsReadOnly() const { return Current() && Current()->readOnly; }
BOOL CFileFind::IsHidden() const { return Current() && !Current()->name.empty() && Current()->name[0] == '.'; }
