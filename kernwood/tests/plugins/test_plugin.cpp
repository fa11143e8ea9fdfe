// A plug-in library for the loader's tests, built in several variants:
//   PLUGIN_VERSION    what GetPluginVersion returns; not exported when undefined
//   PLUGIN_EVENT      the event id whose piano-roll data InitPlugins registers;
//                     no InitPlugins when undefined
//   PLUGIN_BASE       exports a function that other test plug-ins link against
//   PLUGIN_USES_BASE  InitPlugins calls that function of the base plug-in
#include "kernwood/registry/CPluginData.h"
#include "kernwood/spine/DCBase.h"

#if defined(PLUGIN_BASE)
extern "C" int TestPluginBaseCalls() {
  static int calls = 0;
  return ++calls;
}
#elif defined(PLUGIN_USES_BASE)
extern "C" int TestPluginBaseCalls();
#endif

#ifdef PLUGIN_VERSION
extern "C" int GetPluginVersion() { return PLUGIN_VERSION; }
#endif

#ifdef PLUGIN_EVENT
extern "C" int InitPlugins() {
  static CPluginData record(RUNTIME_CLASS(DCBase), 5, PLUGIN_EVENT);
#ifdef PLUGIN_USES_BASE
  if (TestPluginBaseCalls() <= 0) return 0;
#endif
  CPluginData::AddPlugin(&record);
  return 1;
}
#endif
