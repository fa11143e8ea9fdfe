// The registry of per-view data classes: which DCBase class an element of a
// given kind gets for a given view code.
#pragma once

#include "kernwood/registry/CPlugin.h"
#include "platform/object.h"

class DCBase;
class ECBase;

class CPluginData : public CPlugin {
 public:
  enum { kViewCodes = 6, kEventIds = 75 };

  CPluginData(CRuntimeClass* dataClass, int viewCode, int eventType);
  CPluginData(const CPluginData& other);
  CPluginData& operator=(const CPluginData& other);
  ~CPluginData() override = default;

  CRuntimeClass* GetDataClass() const { return m_pDataClass; }
  void SetDataClass(CRuntimeClass* dataClass) { m_pDataClass = dataClass; }
  int GetViewCode() const { return m_nViewCode; }
  void SetViewCode(int viewCode) { m_nViewCode = viewCode; }
  int GetEventType() const { return m_nEventType; }
  void SetEventType(int eventType) { m_nEventType = eventType; }

  // Registers the record's class for its view code and event id (a later
  // registration of the same cell replaces the earlier); out-of-range cells are ignored.
  static void AddPlugin(CPluginData* plugin);
  static void RemovePlugin(CPluginData* plugin);
  // The cell of a view code (0-5) and an event id (0-74).
  static CRuntimeClass*& GetDataClass(int viewCode, int eventType);
  // A new object of the registered class, or null.
  static DCBase* CreateData(int viewCode, int eventType);
  // As above for the element's kind; the element becomes the owner.
  static DCBase* CreateData(int viewCode, ECBase* element);

  static CRuntimeClass* s_plugins[kViewCodes * kEventIds];
  static int s_bInitialized;

 private:
  static int CellIndex(int viewCode, int eventType);

  CRuntimeClass* m_pDataClass;
  int m_nViewCode;
  int m_nEventType;
};
