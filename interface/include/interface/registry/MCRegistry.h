// Registry access: SECRegistry, a small handle on one key of the registry
// (connect to a root, open or create a key with rights, count and name its
// sub-keys, delete, close), and MCRegistry, which creates and deletes
// sub-keys of the application's own key "Software\<company>\<application>".
#pragma once

#include "platform/cstring.h"
#include "platform/registry.h"

class SECRegistry {
 public:
  SECRegistry();
  virtual ~SECRegistry();
  SECRegistry(const SECRegistry&) = delete;
  SECRegistry& operator=(const SECRegistry&) = delete;

  // Chooses the root key (HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE); closes an open key.
  virtual BOOL Connect(HKEY root);
  HKEY GetRoot() const { return m_hRoot; }
  // Opens a key below the root; the key opened before is closed first.
  virtual BOOL Open(LPCTSTR subKey, REGSAM access = KEY_ALL_ACCESS);
  // Creates the key when missing and opens it.
  virtual BOOL Create(LPCTSTR subKey, REGSAM access = KEY_ALL_ACCESS);
  virtual void Close();
  BOOL IsOpen() const { return m_hKey != nullptr; }
  HKEY GetKey() const { return m_hKey; }
  // The number of sub-keys of the open key.
  virtual BOOL GetSubKeyCount(DWORD& count);
  // The name of the open key's sub-key at the index (in name order).
  virtual BOOL EnumerateKey(DWORD index, CString& name);
  // Deletes a key below the root that has no sub-keys.
  virtual BOOL DeleteKey(LPCTSTR subKey);
  // The error code of the last call that failed.
  LONG GetLastError() const { return m_lastError; }

 protected:
  HKEY m_hRoot;
  HKEY m_hKey;
  LONG m_lastError;
};

class MCRegistry : public SECRegistry {
 public:
  // With connect, the object is connected to HKEY_CURRENT_USER.
  explicit MCRegistry(BOOL connect = TRUE);
  ~MCRegistry() override;

  // "Software\<company>\<application>", set by the first MCRegistry.
  static CString GetAppKey();
  // The application key and the sub-key name joined by "\".
  static CString GetFullKey(LPCTSTR subKey);

  // Opens the sub-key of the application key with all rights, creating it
  // when asked; whether it is open.
  virtual int OpenAppKey(LPCTSTR subKey, BOOL create);
  virtual int CreateAppKey(LPCTSTR subKey);
  // Deletes the sub-key with everything below it: 1 when it is gone (or
  // was not there), 0 when a key in it could not be deleted: the deletion
  // ends there, what was deleted before stays deleted and the rest stays.
  virtual int DeleteAppKey(LPCTSTR subKey);

  static CString s_strAppKey;

 protected:
  virtual int DoDeleteKey(LPCTSTR fullKey);
  // Deletes one key that has no sub-keys left.
  virtual BOOL RemoveKey(LPCTSTR fullKey);
};
