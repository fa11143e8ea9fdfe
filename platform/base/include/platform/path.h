// Paths and files the way the suite's code uses them: both separators are
// accepted, names compare without regard to case, and wildcard searches match
// case-insensitively.
#pragma once

#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/datetime.h"

// Backslashes become slashes.
std::string PfNativePath(const char* path);
// The native path; when it does not exist as written, each component that has
// no exact match is matched without regard to case (the first match in name
// order wins). A path that still does not exist is returned as written.
std::string PfResolvePath(const char* path);
// Case-insensitive wildcard match of a file name ('*' and '?'); "*.*" matches every name.
bool PfMatchWildcard(const char* pattern, const char* name);
// The folder of the running program, without a trailing separator.
CString PfProgramDir();
// The user's documents folder: XDG_DOCUMENTS_DIR of the user-dirs.dirs file in
// $XDG_CONFIG_HOME (else ~/.config) when that folder exists, else the home
// folder. Without a trailing separator.
CString PfDocumentsDir();
// The folder a file dialog starts in: the folder kept from the last use when
// it still exists, else the user's documents folder.
CString PfStartFolder(const CString& kept);

// The file name of a module (nullptr: the program itself; or a handle from the
// plug-in loader). Returns the length copied, 0 on failure.
DWORD GetModuleFileName(HMODULE module, LPTSTR buffer, DWORD size);
// The temporary folder with a trailing separator.
DWORD GetTempPath(DWORD size, LPTSTR buffer);
BOOL CreateDirectory(LPCTSTR path, void* securityAttributes);
BOOL RemoveDirectory(LPCTSTR path);
BOOL DeleteFile(LPCTSTR path);
BOOL PathFileExists(LPCTSTR path);

// Searching a folder with a wildcard pattern, in name order. The walk goes
//   BOOL more = find.FindFile("dir\\*.INI");
//   while (more) { more = find.FindNextFile(); use(find.GetFilePath()); }
// "." and ".." are not listed.
class CFileFind {
 public:
  CFileFind() = default;
  ~CFileFind() { Close(); }
  CFileFind(const CFileFind&) = delete;
  CFileFind& operator=(const CFileFind&) = delete;

  BOOL FindFile(LPCTSTR pattern = nullptr, DWORD flags = 0);
  BOOL FindNextFile();
  void Close();

  CString GetFileName() const;
  CString GetFilePath() const;
  CString GetFileTitle() const;  // the name without its extension
  CString GetRoot() const;       // the folder searched, with a trailing separator
  ULONGLONG GetLength() const;
  BOOL GetLastWriteTime(CTime& time) const;
  BOOL IsDirectory() const;
  BOOL IsDots() const;
  BOOL IsReadOnly() const;
  BOOL IsHidden() const;

 private:
  struct Entry {
    std::string name;
    bool directory;
    bool readOnly;
    ULONGLONG length;
    time_t modified;
  };
  const Entry* Current() const;
  std::string m_root;
  std::vector<Entry> m_entries;
  int m_index = -1;
};
