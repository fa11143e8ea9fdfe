// The registry calls over the store.
#include <cstring>
#include <utility>

#include "fileio.h"
#include "platform/registry.h"
#include "store.h"

using namespace pfprofile;

namespace {

// Gives the index into the store's hives, so the two numbers must match the order of that array.
// Minus one means an ordinary handle, which Resolve then looks up in the store's handle table.
int RootIndex(HKEY key) {
  if (key == HKEY_CURRENT_USER) return 0;
  if (key == HKEY_LOCAL_MACHINE) return 1;
  return -1;
}

// What a handle stands for, resolved with the store's mutex held.
struct Target {
  // Points into the store's hives array; NewHandle relies on that to get the index back by
  // subtraction.
  Hive* hive = nullptr;
  // Points into the hive's tree, so use it only under the mutex. The calls below finish with it
  // before they hand a RegOp to Change.
  RegKey* key = nullptr;
  // Counted from the hive's root, not from the parent key; empty for a root handle.
  std::vector<std::string> path;
  REGSAM access = 0;
};

// Turns a handle into its hive, key, path and rights; almost every call here starts with it, and
// the caller must hold the store's mutex. A handle stores a path, not a pointer, so the key is
// found afresh each time. With need at 0 no right is checked, which suits callers that decide
// later which right applies.
LONG Resolve(Store& s, HKEY handle, REGSAM need, Target& t) {
  int root = RootIndex(handle);
  if (root >= 0) {
    t.hive = &s.hives[root];
    t.path.clear();
    t.access = KEY_ALL_ACCESS;
  } else {
    auto it = s.handles.find((uintptr_t)handle);
    if (it == s.handles.end()) return ERROR_INVALID_HANDLE;
    t.hive = &s.hives[it->second.hive];
    t.path = it->second.path;
    t.access = it->second.access;
  }
  // Must come before the tree is dereferenced on the next line.
  EnsureLoaded(s, *t.hive);
  t.key = FindPath(*t.hive->tree, t.path);
  // The handle is still in the table but its path no longer leads to a key. This is tested before
  // the rights, so a deleted key gives this error whatever the access.
  if (!t.key) return ERROR_KEY_DELETED;
  // Every bit of need must be present: a handle opened with KEY_QUERY_VALUE alone fails a need of
  // KEY_SET_VALUE.
  if ((t.access & need) != need) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

// Records the hive, full path and rights under a new id; Resolve reads them back on later calls.
// The mutex must be held, since the counter and the table both change.
HKEY NewHandle(Store& s, const Target& parent, std::vector<std::string> path, REGSAM access) {
  OpenKey open{(int)(parent.hive - s.hives), std::move(path), access};
  uintptr_t id = s.nextHandle;
  // Ids only step upwards, so closing a handle does not put its id back into use: after 100 comes
  // 104, even if 100 is closed.
  s.nextHandle += 4;
  s.handles.emplace(id, std::move(open));
  return (HKEY)id;
}

// The limit counts bytes, not characters, so a name with multi-byte UTF-8 reaches it sooner.
bool ValidKeyName(const std::string& name) {
  if (name.size() > PF_REG_MAX_KEY_NAME || !IsValidUtf8(name)) return false;
  // The cast matters where char is signed: the UTF-8 byte 0xC3 would be -61 and be refused as a
  // control character.
  for (char c : name)
    if ((unsigned char)c < 0x20 || c == 0x7F) return false;
  return true;
}

std::vector<std::string> Join(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::string> r;
  r.reserve(a.size() + b.size());
  r.insert(r.end(), a.begin(), a.end());
  r.insert(r.end(), b.begin(), b.end());
  return r;
}

const RegValue* ValueAt(const RegKey& key, DWORD index) {
  return index < key.values.size() ? &key.values[index] : nullptr;
}

// Steps through the container from its start, so the cost grows with index. An index is only a
// position at this moment; adding or deleting subkeys between two calls can shift it.
const RegKey* SubkeyAt(const RegKey& key, DWORD index) {
  if (index >= key.subkeys.size()) return nullptr;
  auto it = key.subkeys.begin();
  std::advance(it, index);
  return it->second.get();
}

// Splits the 64-bit time into halves: 0x0000000100000002 gives low 2 and high 1. Going through
// unsigned makes the shift fill with zeros.
void FillFileTime(PFILETIME ft, int64_t value) {
  if (!ft) return;
  ft->dwLowDateTime = (DWORD)((uint64_t)value & 0xFFFFFFFFu);
  ft->dwHighDateTime = (DWORD)((uint64_t)value >> 32);
}

// Copies a name with its zero into a buffer of *length characters.
LONG CopyName(const std::string& name, LPTSTR buffer, LPDWORD length) {
  if (!buffer || !length) return ERROR_INVALID_PARAMETER;
  // The length passed in counts the zero, the one passed back does not: "Run" needs a length of 4
  // and reports 3. A buffer that is too small is left untouched.
  if (name.size() + 1 > *length) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *length = (DWORD)name.size();
  return ERROR_SUCCESS;
}

// Copies value data; the size is always reported.
LONG CopyData(const RegValue& v, LPDWORD type, LPBYTE data, LPDWORD size) {
  // Written before any size check, so the type is reported even when the data does not fit.
  if (type) *type = v.type;
  if (data && !size) return ERROR_INVALID_PARAMETER;
  if (!size) return ERROR_SUCCESS;
  DWORD needed = (DWORD)v.data.size();
  // A null data pointer with a size is a question about the size and succeeds; callers can ask
  // first, allocate, then call again.
  if (data) {
    // Nothing is copied in part. With 10 bytes stored and room for 4, the caller gets 10 in size
    // and ERROR_MORE_DATA.
    if (*size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    if (needed) std::memcpy(data, v.data.data(), needed);
  }
  *size = needed;
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegCreateKeyEx(HKEY key, LPCTSTR subKey, DWORD reserved, LPTSTR keyClass, DWORD options, REGSAM desired,
                    void* securityAttributes, PHKEY result, LPDWORD disposition) {
  (void)reserved;
  (void)keyClass;
  (void)options;
  (void)securityAttributes;
  if (!result) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> parts = SplitPath(subKey);
  // Every part is checked before the store is touched, so a bad name late in the path leaves no
  // earlier keys behind.
  for (const std::string& part : parts)
    if (!ValidKeyName(part)) return ERROR_INVALID_PARAMETER;
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  Target t;
  // No right is asked for yet, because opening a key that already exists does not need
  // KEY_CREATE_SUB_KEY.
  LONG r = Resolve(s, key, 0, t);
  if (r != ERROR_SUCCESS) return r;
  std::vector<std::string> path = Join(t.path, parts);
  // The search starts at the resolved key and so takes parts, while the RegOp and the new handle
  // need the joined path from the hive's root.
  bool exists = FindPath(*t.key, parts) != nullptr;
  if (!exists) {
    if (!(t.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    RegOp op;
    op.kind = RegOp::kCreateKey;
    op.path = path;
    Change(s, *t.hive, std::move(op));
  }
  *result = NewHandle(s, t, std::move(path), desired);
  if (disposition) *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  return ERROR_SUCCESS;
}

LONG RegCreateKey(HKEY key, LPCTSTR subKey, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  // With no path the caller gets its own handle back, not a new one, so closing the result also
  // closes key unless it is a root. Resolve still runs, so that a closed handle or a deleted key
  // is refused.
  if (SplitPath(subKey).empty()) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    Target t;
    LONG r = Resolve(s, key, 0, t);
    if (r != ERROR_SUCCESS) return r;
    *result = key;
    return ERROR_SUCCESS;
  }
  // Reached with the mutex free, as it must be: RegCreateKeyEx locks it itself and std::mutex is
  // not recursive.
  return RegCreateKeyEx(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, result, nullptr);
}

LONG RegOpenKeyEx(HKEY key, LPCTSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
  (void)options;
  if (!result) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> parts = SplitPath(subKey);
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  Target t;
  LONG r = Resolve(s, key, 0, t);
  if (r != ERROR_SUCCESS) return r;
  // Names are not validated here as they are on creation; one that matches no key is simply not
  // found.
  if (!FindPath(*t.key, parts)) return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(s, t, Join(t.path, parts), desired);
  return ERROR_SUCCESS;
}

LONG RegOpenKey(HKEY key, LPCTSTR subKey, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  // As in RegCreateKey, an empty path returns the same handle after checking it, and the lock ends
  // with this block.
  if (SplitPath(subKey).empty()) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    Target t;
    LONG r = Resolve(s, key, 0, t);
    if (r != ERROR_SUCCESS) return r;
    *result = key;
    return ERROR_SUCCESS;
  }
  return RegOpenKeyEx(key, subKey, 0, KEY_ALL_ACCESS, result);
}

LONG RegCloseKey(HKEY key) {
  // Roots are not in the handle table, so closing one succeeds and changes nothing.
  if (RootIndex(key) >= 0) return ERROR_SUCCESS;
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Skips Resolve, so a handle whose key was deleted can still be closed. A second close finds
  // nothing to erase and fails.
  return s.handles.erase((uintptr_t)key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueEx(HKEY key, LPCTSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (reserved) return ERROR_INVALID_PARAMETER;
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  Target t;
  LONG r = Resolve(s, key, KEY_QUERY_VALUE, t);
  if (r != ERROR_SUCCESS) return r;
  // A null name means the value whose name is empty.
  const RegValue* v = t.key->FindValue(valueName ? valueName : "");
  if (!v) return ERROR_FILE_NOT_FOUND;
  return CopyData(*v, type, data, dataSize);
}

LONG RegSetValueEx(HKEY key, LPCTSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize) {
  (void)reserved;
  // Null data is accepted with a size of 0 and stores an empty value.
  if (!data && dataSize) return ERROR_INVALID_PARAMETER;
  std::string name = valueName ? valueName : "";
  if (name.size() > PF_REG_MAX_VALUE_NAME) return ERROR_INVALID_PARAMETER;
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  Target t;
  LONG r = Resolve(s, key, KEY_SET_VALUE, t);
  if (r != ERROR_SUCCESS) return r;
  RegOp op;
  op.kind = RegOp::kSetValue;
  op.path = t.path;
  op.name = name;
  op.type = type;
  // The bytes are kept exactly as given, zeros included; nothing is added or checked according to
  // type.
  if (dataSize) op.data.assign((const char*)data, dataSize);
  Change(s, *t.hive, std::move(op));
  return ERROR_SUCCESS;
}

LONG RegDeleteValue(HKEY key, LPCTSTR valueName) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  Target t;
  LONG r = Resolve(s, key, KEY_SET_VALUE, t);
  if (r != ERROR_SUCCESS) return r;
  std::string name = valueName ? valueName : "";
  // Checked first so that a missing value is reported and no change is made for it.
  if (!t.key->FindValue(name)) return ERROR_FILE_NOT_FOUND;
  RegOp op;
  op.kind = RegOp::kDeleteValue;
  op.path = t.path;
  op.name = name;
  Change(s, *t.hive, std::move(op));
  return ERROR_SUCCESS;
}

// Callers count index up from 0 until ERROR_NO_MORE_ITEMS.
LONG RegEnumKeyEx(HKEY key, DWORD index, LPTSTR name, LPDWORD nameLength, LPDWORD reserved, LPTSTR keyClass,
                  LPDWORD classLength, PFILETIME lastWriteTime) {
  if (reserved || !name || !nameLength) return ERROR_INVALID_PARAMETER;
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  Target t;
  LONG r = Resolve(s, key, KEY_ENUMERATE_SUB_KEYS, t);
  if (r != ERROR_SUCCESS) return r;
  const RegKey* sub = SubkeyAt(*t.key, index);
  if (!sub) return ERROR_NO_MORE_ITEMS;
  r = CopyName(sub->name, name, nameLength);
  if (r != ERROR_SUCCESS) return r;
  // The class given on creation is not kept, so an empty one is reported.
  if (keyClass && classLength && *classLength > 0) keyClass[0] = '\0';
  if (classLength) *classLength = 0;
  FillFileTime(lastWriteTime, sub->lastWrite);
  return ERROR_SUCCESS;
}

LONG RegEnumKey(HKEY key, DWORD index, LPTSTR name, DWORD nameSize) {
  // A local copy gives RegEnumKeyEx something to write the length to; the caller does not see it.
  DWORD length = nameSize;
  return RegEnumKeyEx(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValue(HKEY key, DWORD index, LPTSTR valueName, LPDWORD valueNameLength, LPDWORD reserved, LPDWORD type,
                  LPBYTE data, LPDWORD dataSize) {
  if (reserved || !valueName || !valueNameLength) return ERROR_INVALID_PARAMETER;
  // CopyData makes the same test, but only after the name would have been written.
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  Target t;
  LONG r = Resolve(s, key, KEY_QUERY_VALUE, t);
  if (r != ERROR_SUCCESS) return r;
  const RegValue* v = ValueAt(*t.key, index);
  if (!v) return ERROR_NO_MORE_ITEMS;
  // Both copies run even if the first fails, so a short name buffer still lets the caller learn
  // the type and data size. If both fail, the name's error is returned.
  LONG nameResult = CopyName(v->name, valueName, valueNameLength);
  LONG dataResult = CopyData(*v, type, data, dataSize);
  return nameResult != ERROR_SUCCESS ? nameResult : dataResult;
}

LONG RegDeleteKey(HKEY key, LPCTSTR subKey) {
  if (!subKey) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> parts = SplitPath(subKey);
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  Target t;
  LONG r = Resolve(s, key, 0, t);
  if (r != ERROR_SUCCESS) return r;
  std::vector<std::string> path = Join(t.path, parts);
  // Empty only for a root handle with no parts; an empty subKey on an opened handle means that
  // handle's own key.
  if (path.empty()) return ERROR_ACCESS_DENIED;  // a root
  RegKey* target = FindPath(*t.key, parts);
  if (!target) return ERROR_FILE_NOT_FOUND;
  // Only a key without subkeys goes this way; RegDeleteTree takes those that have some.
  if (!target->subkeys.empty()) return ERROR_ACCESS_DENIED;
  RegOp op;
  op.kind = RegOp::kDeleteTree;
  op.path = std::move(path);
  Change(s, *t.hive, std::move(op));
  return ERROR_SUCCESS;
}

LONG RegDeleteTree(HKEY key, LPCTSTR subKey) {
  std::vector<std::string> parts = SplitPath(subKey);
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  Target t;
  LONG r = Resolve(s, key, 0, t);
  if (r != ERROR_SUCCESS) return r;
  RegOp op;
  // Without a path the key itself is the target and gets kClearKey instead of kDeleteTree, which
  // is why a root is accepted here but not in RegDeleteKey.
  if (parts.empty()) {
    if (!(t.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    op.kind = RegOp::kClearKey;
    op.path = t.path;
  } else {
    if (!FindPath(*t.key, parts)) return ERROR_FILE_NOT_FOUND;
    op.kind = RegOp::kDeleteTree;
    op.path = Join(t.path, parts);
  }
  Change(s, *t.hive, std::move(op));
  return ERROR_SUCCESS;
}

LONG RegQueryInfoKey(HKEY key, LPTSTR keyClass, LPDWORD classLength, LPDWORD reserved, LPDWORD subKeys,
                     LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength,
                     LPDWORD maxValueLength, LPDWORD securityDescriptorSize, PFILETIME lastWriteTime) {
  if (reserved) return ERROR_INVALID_PARAMETER;
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  Target t;
  LONG r = Resolve(s, key, KEY_QUERY_VALUE, t);
  if (r != ERROR_SUCCESS) return r;
  if (keyClass && classLength && *classLength > 0) keyClass[0] = '\0';
  if (classLength) *classLength = 0;
  if (maxClassLength) *maxClassLength = 0;
  if (securityDescriptorSize) *securityDescriptorSize = 0;
  // Lengths are in bytes without the closing zero, and stay 0 for an empty key. For values named
  // "Path" and "Version" the longest is 7, so RegEnumValue needs a name buffer of 8.
  DWORD longestKey = 0, longestName = 0, longestData = 0;
  for (const auto& [folded, sub] : t.key->subkeys) longestKey = std::max(longestKey, (DWORD)sub->name.size());
  for (const RegValue& v : t.key->values) {
    longestName = std::max(longestName, (DWORD)v.name.size());
    longestData = std::max(longestData, (DWORD)v.data.size());
  }
  if (subKeys) *subKeys = (DWORD)t.key->subkeys.size();
  if (maxSubKeyLength) *maxSubKeyLength = longestKey;
  if (values) *values = (DWORD)t.key->values.size();
  if (maxValueNameLength) *maxValueNameLength = longestName;
  if (maxValueLength) *maxValueLength = longestData;
  FillFileTime(lastWriteTime, t.key->lastWrite);
  return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY key) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  Target t;
  LONG r = Resolve(s, key, 0, t);
  if (r != ERROR_SUCCESS) return r;
  // Saves the whole hive that holds the key, with the mutex held throughout, and passes the
  // outcome on to the caller.
  return SaveHive(s, *t.hive);
}
