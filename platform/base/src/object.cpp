#include "platform/object.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/archive.h"

namespace {

// Classes by name, in registration order for each name (the first one wins a
// look-up). Made once and never destroyed, so libraries unloaded during exit
// can still take their classes out.
// Found by a name as it stands, without a string made for each look-up.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
struct ClassRegistry {
  std::mutex mutex;
  std::unordered_map<std::string, std::vector<CRuntimeClass*>, NameHash, std::equal_to<>> byName;
};

ClassRegistry& Registry() {
  static ClassRegistry* registry = new ClassRegistry;
  return *registry;
}

}  // namespace

PfClassInit::PfClassInit(CRuntimeClass* pClass) : m_pClass(pClass) {
  ClassRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.byName[pClass->m_lpszClassName].push_back(pClass);
}

PfClassInit::~PfClassInit() {
  ClassRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.byName.find(m_pClass->m_lpszClassName);
  if (it == r.byName.end()) return;
  std::vector<CRuntimeClass*>& v = it->second;
  for (auto c = v.begin(); c != v.end(); ++c) {
    if (*c == m_pClass) {
      v.erase(c);
      break;
    }
  }
  if (v.empty()) r.byName.erase(it);
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
  if (!pBaseClass) return FALSE;
  for (const CRuntimeClass* c = this; c; c = c->GetBaseClass())
    if (c == pBaseClass) return TRUE;
  return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName) {
  if (!lpszClassName) return nullptr;
  ClassRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.byName.find(lpszClassName);
  return it == r.byName.end() || it->second.empty() ? nullptr : it->second.front();
}

void CRuntimeClass::Store(CArchive& ar) const {
  WORD nLen = (WORD)std::strlen(m_lpszClassName);
  ar << (WORD)m_wSchema << nLen;
  ar.Write(m_lpszClassName, nLen);
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* pwSchemaNum) {
  constexpr WORD kMaxName = 64;  // names of 64 bytes or more are not class names
  WORD wSchema = 0, nLen = 0;
  ar >> wSchema >> nLen;
  if (pwSchemaNum) *pwSchemaNum = wSchema;
  if (nLen >= kMaxName) return nullptr;
  char name[kMaxName];
  if (ar.Read(name, nLen) != nLen) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
  name[nLen] = '\0';
  if (std::strlen(name) != nLen) return nullptr;  // a zero byte inside the name
  return FromName(name);
}

CRuntimeClass CObject::classCObject = {"CObject", (int)sizeof(CObject), PF_SCHEMA_NONE, nullptr, nullptr};
static const PfClassInit pf_class_init_CObject(&CObject::classCObject);

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }
void CObject::Serialize(CArchive&) {}
void CObject::AssertValid() const {}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }
