#include "kernwood/registry/CPluginData.h"

#include <atomic>

#include "kernwood/spine/DCBase.h"
#include "kernwood/spine/ECBase.h"
#include "platform/debug.h"

CRuntimeClass* CPluginData::s_plugins[CPluginData::kViewCodes * CPluginData::kEventIds];
int CPluginData::s_bInitialized = 0;

CPluginData::CPluginData(CRuntimeClass* dataClass, int viewCode, int eventType)
    : m_pDataClass(dataClass), m_nViewCode(viewCode), m_nEventType(eventType) {
  if (!s_bInitialized) {
    for (CRuntimeClass*& cell : s_plugins) cell = nullptr;
    s_bInitialized = 1;
  }
}

CPluginData::CPluginData(const CPluginData& other)
    : CPlugin(), m_pDataClass(other.m_pDataClass), m_nViewCode(other.m_nViewCode), m_nEventType(other.m_nEventType) {}

CPluginData& CPluginData::operator=(const CPluginData& other) {
  m_pDataClass = other.m_pDataClass;
  m_nViewCode = other.m_nViewCode;
  m_nEventType = other.m_nEventType;
  return *this;
}

int CPluginData::CellIndex(int viewCode, int eventType) {
  if (viewCode < 0 || viewCode >= kViewCodes || eventType < 0 || eventType >= kEventIds) return -1;
  return eventType + kEventIds * viewCode;
}

void CPluginData::AddPlugin(CPluginData* plugin) {
  if (!plugin) return;
  const int cell = CellIndex(plugin->m_nViewCode, plugin->m_nEventType);
  if (cell >= 0) s_plugins[cell] = plugin->m_pDataClass;
}

void CPluginData::RemovePlugin(CPluginData* plugin) {
  if (!plugin) return;
  const int cell = CellIndex(plugin->m_nViewCode, plugin->m_nEventType);
  if (cell >= 0) s_plugins[cell] = nullptr;
}

CRuntimeClass*& CPluginData::GetDataClass(int viewCode, int eventType) {
  const int cell = CellIndex(viewCode, eventType);
  ASSERT(cell >= 0);
  // A cell outside the table has no class; it answers with a null cell of its own.
  static thread_local CRuntimeClass* none;
  if (cell < 0) {
    none = nullptr;
    return none;
  }
  return s_plugins[cell];
}

namespace {

// Per cell, the last class of object found to be per-view data: a load
// makes a record for every element, and the class chain's walk for each
// would cost more than the record's making. Keyed by the made object's
// class, so that a cell given another class is checked again.
std::atomic<const CRuntimeClass*> s_checked[CPluginData::kViewCodes * CPluginData::kEventIds];

// The walk for a class not yet seen in the cell: the object if it is
// per-view data, else it is destroyed.
__attribute__((noinline)) DCBase* CheckMade(int cell, CObject* object, const CRuntimeClass* kind) {
  if (object->IsKindOf(RUNTIME_CLASS(DCBase))) {
    s_checked[cell].store(kind, std::memory_order_relaxed);
    return static_cast<DCBase*>(object);
  }
  TRACE("CPluginData::CreateData -- registered class %s is not per-view data\n",
        CPluginData::s_plugins[cell]->m_lpszClassName);
  delete object;
  return nullptr;
}

// A new object of the class registered in a valid cell, or null.
inline DCBase* MakeInCell(int cell) {
  CRuntimeClass* registered = CPluginData::s_plugins[cell];
  if (!registered) return nullptr;
  CObject* object = registered->CreateObject();
  if (!object) return nullptr;
  const CRuntimeClass* kind = object->GetRuntimeClass();
  if (kind && kind == s_checked[cell].load(std::memory_order_relaxed)) return static_cast<DCBase*>(object);
  return CheckMade(cell, object, kind);
}

}  // namespace

DCBase* CPluginData::CreateData(int viewCode, int eventType) {
  const int cell = CellIndex(viewCode, eventType);
  return cell < 0 ? nullptr : MakeInCell(cell);
}

DCBase* CPluginData::CreateData(int viewCode, ECBase* element) {
  if (!element) return nullptr;
  const int cell = CellIndex(viewCode, element->GetEventId());
  DCBase* data = cell < 0 ? nullptr : MakeInCell(cell);
  if (data) data->SetOwner(element);
  return data;
}
