// The framework's profile calls: values of the application's registry key.
#include <cstring>
#include <string>

#include "fileio.h"
#include "platform/profile.h"
#include "store.h"

namespace {

// With the store's mutex held.
std::string AppKeyPathLocked(pfprofile::Store& s) {
  const std::string app = pfprofile::AppNameLocked(s);
  return s.company.empty() ? "Software\\" + app : "Software\\" + s.company + "\\" + app;
}

// Takes the store's mutex, which is not recursive, so code that already holds it must call
// AppKeyPathLocked instead.
std::string AppKeyPath() {
  pfprofile::Store& s = pfprofile::TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  return AppKeyPathLocked(s);
}

// Opens an existing section's key; nullptr when it is missing.
HKEY OpenSection(LPCTSTR section, REGSAM access) {
  if (!section) return nullptr;
  HKEY key = nullptr;
  std::string path = AppKeyPath() + "\\" + section;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, access, &key) != ERROR_SUCCESS) return nullptr;
  return key;
}

// Reads a value whole; false when it is missing. The key is looked up in the
// tree directly, under one hold of the store, as opening it and querying the
// value would find it, without a handle made for each read.
bool ReadValue(LPCTSTR section, LPCTSTR entry, DWORD& type, std::string& data) {
  if (!section || !entry) return false;
  pfprofile::Store& s = pfprofile::TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The writers below go through HKEY_CURRENT_USER, so this has to be that root's hive, or reads
  // would miss what they stored.
  pfprofile::Hive& h = s.hives[0];
  pfprofile::EnsureLoaded(s, h);
  // The names of AppKeyPathLocked's path, then the section's.
  const pfprofile::RegKey* key = pfprofile::FindPath(*h.tree, "Software");
  if (key && !s.company.empty()) key = pfprofile::FindPath(*key, s.company);
  if (key) key = pfprofile::FindPath(*key, s.app.empty() ? pfprofile::AppNameLocked(s) : s.app);
  if (key) key = pfprofile::FindPath(*key, section);
  const pfprofile::RegValue* value = key ? key->FindValue(entry) : nullptr;
  if (!value) return false;
  // Type and data are copied out while the mutex is held, since the pointer leads into the tree
  // and another thread's change could end its life.
  type = value->type;
  data = value->data;
  return true;
}

// A missing section is created on the way by PfGetSectionKey, so a first write needs no
// preparation; a null section fails there.
BOOL SetValue(LPCTSTR section, LPCTSTR entry, DWORD type, const BYTE* data, DWORD size) {
  if (!entry) return FALSE;
  HKEY key = PfGetSectionKey(section);
  if (!key) return FALSE;
  LONG r = RegSetValueEx(key, entry, 0, type, data, size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

}  // namespace

// The caller owns the handle and closes it with RegCloseKey; the key is created when it is
// missing.
HKEY PfGetAppRegistryKey() {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, AppKeyPath().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                     nullptr, &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

HKEY PfGetSectionKey(LPCTSTR section) {
  if (!section) return nullptr;
  HKEY app = PfGetAppRegistryKey();
  if (!app) return nullptr;
  HKEY key = nullptr;
  LONG r =
      RegCreateKeyEx(app, section, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
  // The application's key is closed on success and failure alike; only the section's handle passes
  // to the caller.
  RegCloseKey(app);
  return r == ERROR_SUCCESS ? key : nullptr;
}

UINT PfGetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) {
  DWORD type = 0;
  std::string data;
  if (!ReadValue(section, entry, type, data)) return (UINT)defaultValue;
  if (type == REG_DWORD && data.size() == 4) {
    UINT v;
    std::memcpy(&v, data.data(), 4);
    return v;
  }
  // Text is accepted too: "42" gives 42 and "abc" gives 0, as ParseProfileInt refuses nothing but
  // blank text, which gives the default.
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    UINT v;
    if (pfprofile::ParseProfileInt(std::string_view(data.c_str()), v)) return v;
  }
  return (UINT)defaultValue;
}

BOOL PfWriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) {
  DWORD v = (DWORD)value;
  return SetValue(section, entry, REG_DWORD, (const BYTE*)&v, sizeof v);
}

CString PfGetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue) {
  DWORD type = 0;
  std::string data;
  if (!ReadValue(section, entry, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return CString(defaultValue);
  return CString(data.c_str());  // up to the first zero
}

BOOL PfWriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
  if (!section) return FALSE;
  if (!entry) {
    HKEY app = PfGetAppRegistryKey();
    if (!app) return FALSE;
    // RegDeleteKey refuses a key that has sub-keys, so a section with keys below it stays and the
    // result is FALSE.
    LONG r = RegDeleteKey(app, section);
    RegCloseKey(app);
    return r == ERROR_SUCCESS;
  }
  if (!value) {
    // Opened rather than created, so removing an entry from a missing section returns FALSE and
    // leaves no empty key behind.
    HKEY key = OpenSection(section, KEY_READ | KEY_WRITE);
    if (!key) return FALSE;
    LONG r = RegDeleteValue(key, entry);
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
  }
  // The size counts the terminating zero, as REG_SZ data does: "abc" is stored as 4 bytes.
  return SetValue(section, entry, REG_SZ, (const BYTE*)value, (DWORD)std::strlen(value) + 1);
}

// On success the caller owns the array and frees it with delete[]; an empty value still gives a
// non-null array, with *bytes 0.
BOOL PfGetProfileBinary(LPCTSTR section, LPCTSTR entry, BYTE** data, UINT* bytes) {
  if (!data || !bytes) return FALSE;
  *data = nullptr;
  *bytes = 0;
  DWORD type = 0;
  std::string value;
  if (!ReadValue(section, entry, type, value) || type != REG_BINARY) return FALSE;
  *data = new BYTE[value.size() ? value.size() : 1];
  if (!value.empty()) std::memcpy(*data, value.data(), value.size());
  *bytes = (UINT)value.size();
  return TRUE;
}

BOOL PfWriteProfileBinary(LPCTSTR section, LPCTSTR entry, const BYTE* data, UINT bytes) {
  if (!data && bytes) return FALSE;
  return SetValue(section, entry, REG_BINARY, data, bytes);
}
