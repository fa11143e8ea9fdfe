/*
 * Wraps registry access in two handles, a root that Connect chooses and a current key that Open or
 * Create fills, and keeps the last error code for the caller to read after a failure. A root must
 * be connected before a key can be opened, and opening or creating a key first closes the one held
 * before. MCRegistry adds an application key path shared by all its objects and works on sub-keys
 * below it. Deletion walks depth first with a fresh object at each level, since a key is removed
 * only after its sub-keys are gone.
 */
#include "interface/registry/MCRegistry.h"

#include "platform/debug.h"
#include "platform/profile.h"

// ---------------------------------------------------------------------------
// SECRegistry.

SECRegistry::SECRegistry() : m_hRoot(nullptr), m_hKey(nullptr), m_lastError(ERROR_SUCCESS) {}

SECRegistry::~SECRegistry() { Close(); }

// A refused root still closes the open key but leaves an earlier m_hRoot in place. Predefined
// roots need no closing, so Close releases m_hKey alone.
BOOL SECRegistry::Connect(HKEY root) {
  Close();
  if (root != HKEY_CURRENT_USER && root != HKEY_LOCAL_MACHINE) {
    m_lastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  m_hRoot = root;
  return TRUE;
}

BOOL SECRegistry::Open(LPCTSTR subKey, REGSAM access) {
  Close();
  if (!m_hRoot) {
    m_lastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  // Received in a local first, so m_hKey is non-null only for a key that was really opened.
  HKEY key = nullptr;
  m_lastError = RegOpenKeyEx(m_hRoot, subKey, 0, access, &key);
  if (m_lastError != ERROR_SUCCESS) return FALSE;
  m_hKey = key;
  return TRUE;
}

BOOL SECRegistry::Create(LPCTSTR subKey, REGSAM access) {
  Close();
  if (!m_hRoot) {
    m_lastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  HKEY key = nullptr;
  // An existing key is opened rather than refused, and the call does not report which of the two
  // happened.
  m_lastError = RegCreateKeyEx(m_hRoot, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr);
  if (m_lastError != ERROR_SUCCESS) return FALSE;
  m_hKey = key;
  return TRUE;
}

// Clearing the handle makes a second Close harmless. The root stays connected, so another Open may
// follow.
void SECRegistry::Close() {
  if (m_hKey) RegCloseKey(m_hKey);
  m_hKey = nullptr;
}

BOOL SECRegistry::GetSubKeyCount(DWORD& count) {
  count = 0;
  if (!m_hKey) {
    m_lastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  m_lastError = RegQueryInfoKey(m_hKey, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr);
  return m_lastError == ERROR_SUCCESS;
}

BOOL SECRegistry::EnumerateKey(DWORD index, CString& name) {
  name.Empty();
  if (!m_hKey) {
    m_lastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  char buffer[PF_REG_MAX_KEY_NAME + 1] = {};
  // The size passed in includes room for the terminator. An index past the last sub-key fails with
  // ERROR_NO_MORE_ITEMS.
  DWORD length = sizeof buffer;
  m_lastError = RegEnumKeyEx(m_hKey, index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
  if (m_lastError != ERROR_SUCCESS) return FALSE;
  name = buffer;
  return TRUE;
}

// The path counts from the root, not from the open key.
BOOL SECRegistry::DeleteKey(LPCTSTR subKey) {
  if (!m_hRoot || !subKey || !*subKey) {
    m_lastError = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  m_lastError = RegDeleteKey(m_hRoot, subKey);
  return m_lastError == ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------
// MCRegistry.

CString MCRegistry::s_strAppKey;

MCRegistry::MCRegistry(BOOL connect) {
  // Built by the first object and kept for the whole process. Company C and application P give
  // Software\C\P; without a company it is Software\P.
  if (s_strAppKey.IsEmpty()) {
    const CString company = PfProfileGetRegistryKey();
    if (company.IsEmpty())
      s_strAppKey.Format("Software\\%s", (const char*)PfProfileGetAppName());
    else
      s_strAppKey.Format("Software\\%s\\%s", (const char*)company, (const char*)PfProfileGetAppName());
  }
  if (connect) Connect(HKEY_CURRENT_USER);
}

MCRegistry::~MCRegistry() = default;

CString MCRegistry::GetAppKey() { return s_strAppKey; }

CString MCRegistry::GetFullKey(LPCTSTR subKey) {
  CString full;
  full.Format("%s\\%s", (const char*)s_strAppKey, subKey ? subKey : "");
  return full;
}

int MCRegistry::OpenAppKey(LPCTSTR subKey, BOOL create) {
  const CString full = GetFullKey(subKey);
  if (Open(full, KEY_ALL_ACCESS)) return 1;
  if (create && Create(full, KEY_ALL_ACCESS)) return Open(full, KEY_ALL_ACCESS) ? 1 : 0;
  return 0;
}

int MCRegistry::CreateAppKey(LPCTSTR subKey) {
  const CString full = GetFullKey(subKey);
  if (Open(full, KEY_ALL_ACCESS)) return 1;
  return Create(full, KEY_ALL_ACCESS) ? 1 : 0;
}

// Returns 1 also when the key cannot be opened, which covers a key that does not exist. The handle
// serves only as a probe and is closed before the walk.
int MCRegistry::DeleteAppKey(LPCTSTR subKey) {
  const CString full = GetFullKey(subKey);
  if (!Open(full, KEY_ALL_ACCESS)) return 1;
  Close();
  return DoDeleteKey(full);
}

int MCRegistry::DoDeleteKey(LPCTSTR fullKey) {
  MCRegistry key(TRUE);
  if (!key.Open(fullKey, KEY_ALL_ACCESS)) return 1;
  // Each pass deletes the first sub-key with everything below it; a sub-key
  // that stays (it or something below it cannot be deleted) ends the walk.
  DWORD count = 0;
  if (!key.GetSubKeyCount(count)) {
    TRACE("MCRegistry::DoDeleteKey -- cannot count the sub-keys of %s (%ld)\n", fullKey, (long)key.GetLastError());
    return 0;
  }
  // Index 0 is read on each pass because the remaining sub-keys move down after a deletion. With
  // two sub-keys the count goes 2, 1, 0; a count that does not fall ends the loop instead of
  // repeating it forever.
  while (count > 0) {
    CString name;
    if (!key.EnumerateKey(0, name)) {
      TRACE("MCRegistry::DoDeleteKey -- cannot read a sub-key of %s (%ld)\n", fullKey, (long)key.GetLastError());
      return 0;
    }
    CString child;
    child.Format("%s\\%s", fullKey, (const char*)name);
    if (!DoDeleteKey(child)) return 0;
    DWORD left = 0;
    if (!key.GetSubKeyCount(left) || left >= count) {
      TRACE("MCRegistry::DoDeleteKey -- %s stays\n", (const char*)child);
      return 0;
    }
    count = left;
  }
  // This level's own handle is given up before the key is removed.
  key.Close();
  if (!RemoveKey(fullKey)) {
    TRACE("MCRegistry::DoDeleteKey -- %s cannot be deleted\n", fullKey);
    return 0;
  }
  return 1;
}

BOOL MCRegistry::RemoveKey(LPCTSTR fullKey) {
  SECRegistry root;
  return root.Connect(HKEY_CURRENT_USER) && root.DeleteKey(fullKey);
}
