// CPlugin: the base of the records that libraries register (per-view data
// classes, filters, and the views, effects and pages of the document
// library), and the plug-in loader.
//
// Plug-ins are shared objects ("*.so") in the "PlugIns" folder beside the
// program, each exporting with C linkage
//   int GetPluginVersion();  // 0: do not initialise this library
//   int InitPlugins();       // registers the library's records, returns their count
// They are loaded by absolute path; the process's current directory is never
// changed, so a plug-in that links another plug-in finds it through its run
// path ($ORIGIN). Nothing unloads plug-ins before the process ends.
#pragma once

#include "platform/types.h"

class CPlugin {
 public:
  CPlugin() = default;
  // Records copy nothing of the base.
  CPlugin(const CPlugin&) {}
  CPlugin& operator=(const CPlugin&) { return *this; }
  virtual ~CPlugin() = default;

  // Loads and initialises every plug-in of the program's PlugIns folder; 1
  // when the folder held at least one, else 0 (after telling the user).
  static int Initialize();
  // Frees one load of every plug-in of the folder; 1 or 0 as above.
  static int UnInitialize();
  // Loads one library and calls its entry points; 1 when it was initialised.
  static int InitPlugin(char* path);
  // Frees one load of the library when it is loaded; returns 1.
  static int FreePlugin(char* path);

  typedef int (*PFNPLUGINPROC)(char* path);
  // Calls fn with the absolute path of every "*.so" in the folder
  // "<programFolder>/PlugIns", in name order. 0, after the "No plugins were
  // found!" message, when there is none; else 1.
  static int ForEachPlugin(const char* programFolder, PFNPLUGINPROC fn);
};
