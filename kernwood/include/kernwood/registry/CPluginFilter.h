// CPluginFilter: the registry of MIDI filter classes (LCBase subclasses) by
// key text and by code. The first registration of a key stays.
#pragma once

#include "kernwood/registry/CPlugin.h"
#include "kernwood/spine/MCLists.h"
#include "platform/object.h"

class LCBase;

class CPluginFilter : public CPlugin {
 public:
  enum { kMaxKeyLength = 51 };

  // Code 0, no class, empty key.
  CPluginFilter();
  CPluginFilter(CRuntimeClass* filterClass, const char* key);
  CPluginFilter(const CPluginFilter& other);
  CPluginFilter& operator=(const CPluginFilter& other);
  ~CPluginFilter() override = default;

  UINT GetFilterCode() const { return m_nFilterCode; }
  void SetFilterCode(UINT code) { m_nFilterCode = code; }
  CRuntimeClass* GetFilterClass() const { return m_pFilterClass; }
  void SetFilterClass(CRuntimeClass* filterClass) { m_pFilterClass = filterClass; }
  const char* GetFilterClassKey() const { return m_szKey; }
  // Longer text is cut to 51 characters.
  void SetFilterClassKey(const char* key);

  // The records by key.
  static MCMapStringToPtr& GetPlugins();
  // Adds the record under its key unless the key is registered already.
  static void AddPlugin(CPluginFilter* plugin);
  // Records stay registered.
  static void RemovePlugin(CPluginFilter* plugin);
  // The record of a key, or null.
  static CPluginFilter* FindPlugin(const char* key);
  // The first record met whose class (or code) matches, or null.
  static CPluginFilter* FindPlugin(CRuntimeClass* filterClass);
  static CPluginFilter* FindPlugin(UINT code);
  // A new filter of the found record's class, or null.
  static LCBase* CreateFilter(const char* key);
  static LCBase* CreateFilter(UINT code);

 private:
  UINT m_nFilterCode;
  CRuntimeClass* m_pFilterClass;
  char m_szKey[kMaxKeyLength + 1];
};
