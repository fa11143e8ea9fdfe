/*
 * Keeps one map for the whole process from a text key to a filter record, and makes filter objects
 * from the runtime class that a record names. AddPlugin files a record, the FindPlugin overloads
 * look it up by key, class or code, and CreateFilter hands the result to NewFilter, which builds
 * the object and checks its class. The map stores the record pointers themselves, so a registered
 * record must stay alive for as long as lookups can reach it.
 */
#include "kernwood/registry/CPluginFilter.h"

#include <cstring>

#include "kernwood/registry/LCBase.h"
#include "platform/debug.h"

namespace {

// A null record, a record without a class and a class that makes no object all end in null, so
// CreateFilter may pass on a failed lookup without testing it.
LCBase* NewFilter(CPluginFilter* plugin) {
  if (!plugin || !plugin->GetFilterClass()) return nullptr;
  CObject* object = plugin->GetFilterClass()->CreateObject();
  if (object && !object->IsKindOf(RUNTIME_CLASS(LCBase))) {
    TRACE("CPluginFilter::CreateFilter -- registered class %s is not a filter\n",
          plugin->GetFilterClass()->m_lpszClassName);
    delete object;
    return nullptr;
  }
  return static_cast<LCBase*>(object);
}

}  // namespace

CPluginFilter::CPluginFilter() : m_nFilterCode(0), m_pFilterClass(nullptr) { m_szKey[0] = '\0'; }

CPluginFilter::CPluginFilter(CRuntimeClass* filterClass, const char* key) : CPluginFilter() {
  m_pFilterClass = filterClass;
  SetFilterClassKey(key);
}

CPluginFilter::CPluginFilter(const CPluginFilter& other)
    : CPlugin(), m_nFilterCode(other.m_nFilterCode), m_pFilterClass(other.m_pFilterClass) {
  std::memcpy(m_szKey, other.m_szKey, sizeof m_szKey);
}

CPluginFilter& CPluginFilter::operator=(const CPluginFilter& other) {
  m_nFilterCode = other.m_nFilterCode;
  m_pFilterClass = other.m_pFilterClass;
  std::memmove(m_szKey, other.m_szKey, sizeof m_szKey);
  return *this;
}

// Cuts a key longer than kMaxKeyLength without notice, so two long keys with the same beginning
// become one key in the map. Null gives the empty key. Set the key before AddPlugin, which files
// the record under the key it has at that moment.
void CPluginFilter::SetFilterClassKey(const char* key) {
  const size_t length = key ? std::strlen(key) : 0;
  const size_t kept = length < (size_t)kMaxKeyLength ? length : (size_t)kMaxKeyLength;
  if (kept) std::memmove(m_szKey, key, kept);
  m_szKey[kept] = '\0';
}

MCMapStringToPtr& CPluginFilter::GetPlugins() {
  // Made on first use, so that records may register during any library's
  // static initialisation.
  static MCMapStringToPtr* plugins = new MCMapStringToPtr;
  return *plugins;
}

// The first record under a key stays; a later one with the same key is dropped silently.
void CPluginFilter::AddPlugin(CPluginFilter* plugin) {
  if (!plugin) return;
  void* existing = nullptr;
  if (GetPlugins().Lookup(plugin->m_szKey, existing)) return;
  GetPlugins().SetAt(plugin->m_szKey, plugin);
}

void CPluginFilter::RemovePlugin(CPluginFilter*) {}

CPluginFilter* CPluginFilter::FindPlugin(const char* key) {
  void* plugin = nullptr;
  if (!key || !GetPlugins().Lookup(key, plugin)) return nullptr;
  return static_cast<CPluginFilter*>(plugin);
}

CPluginFilter* CPluginFilter::FindPlugin(CRuntimeClass* filterClass) {
  MCMapStringToPtr& plugins = GetPlugins();
  for (POSITION pos = plugins.GetStartPosition(); pos;) {
    char* key = nullptr;
    void* value = nullptr;
    plugins.GetNextAssoc(pos, key, value);
    CPluginFilter* plugin = static_cast<CPluginFilter*>(value);
    if (plugin && plugin->m_pFilterClass == filterClass) return plugin;
  }
  return nullptr;
}

// The constructors set code 0, so asking for 0 finds some record whose code was not set since.
CPluginFilter* CPluginFilter::FindPlugin(UINT code) {
  MCMapStringToPtr& plugins = GetPlugins();
  for (POSITION pos = plugins.GetStartPosition(); pos;) {
    char* key = nullptr;
    void* value = nullptr;
    plugins.GetNextAssoc(pos, key, value);
    CPluginFilter* plugin = static_cast<CPluginFilter*>(value);
    if (plugin && plugin->m_nFilterCode == code) return plugin;
  }
  return nullptr;
}

LCBase* CPluginFilter::CreateFilter(const char* key) { return NewFilter(FindPlugin(key)); }

LCBase* CPluginFilter::CreateFilter(UINT code) { return NewFilter(FindPlugin(code)); }
