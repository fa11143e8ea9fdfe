#include "kernwood/registry/CPlugin.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernwood/registry/KernwoodStrings.h"
#include "platform/cstring.h"
#include "platform/debug.h"
#include "platform/path.h"

namespace {

const DWORD kErrorModNotFound = 126;   // the library, or one it needs, was not found
const DWORD kErrorProcNotFound = 127;  // a symbol it needs was not found
const DWORD kErrorBadExeFormat = 193;  // not a library that can be loaded

// The system error code of a failed load, from the dynamic loader's text.
DWORD LoadErrorCode(const char* text) {
  if (!text) return kErrorBadExeFormat;
  if (std::strstr(text, "No such file") || std::strstr(text, "cannot open shared object")) return kErrorModNotFound;
  if (std::strstr(text, "undefined symbol")) return kErrorProcNotFound;
  return kErrorBadExeFormat;
}

// A function that the library itself exports. The dynamic loader's look-up
// also searches the libraries it links, so a plug-in that links another one
// would otherwise answer with that one's entry points.
void* OwnExport(void* handle, const char* name) {
  void* symbol = ::dlsym(handle, name);
  if (!symbol) return nullptr;
  link_map* own = nullptr;
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 || !own) return nullptr;
  Dl_info info;
  link_map* where = nullptr;
  if (!::dladdr1(symbol, &info, reinterpret_cast<void**>(&where), RTLD_DL_LINKMAP) || where != own) return nullptr;
  return symbol;
}

CString LoadText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

}  // namespace

int CPlugin::ForEachPlugin(const char* programFolder, PFNPLUGINPROC fn) {
  if (!fn) return 0;
  CString folder;
  folder.Format("%s/PlugIns", programFolder ? programFolder : ".");
  std::vector<std::string> paths;
  CFileFind find;
  BOOL more = find.FindFile(folder + "/*.so");
  while (more) {
    more = find.FindNextFile();
    if (find.IsDirectory()) continue;
    paths.push_back((folder + "/" + find.GetFileName()).str());
  }
  find.Close();
  if (paths.empty()) {
    AfxMessageBox(LoadText(IDS_NO_PLUGINS), MB_OK | MB_ICONERROR);
    return 0;
  }
  for (std::string& path : paths) fn(path.data());
  return 1;
}

int CPlugin::Initialize() { return ForEachPlugin(PfProgramDir(), InitPlugin); }

int CPlugin::UnInitialize() { return ForEachPlugin(PfProgramDir(), FreePlugin); }

int CPlugin::InitPlugin(char* path) {
  if (!path) return 0;
  void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = ::dlerror();
    SetLastError(LoadErrorCode(error));
    TRACE("CPlugin::InitPlugin -- %s\n", error ? error : path);
    CString message;
    message.Format(LoadText(IDS_PLUGIN_LOAD_FAILED).c_str(), path, (int)GetLastError());
    AfxMessageBox(message, MB_OK | MB_ICONERROR);
    return 0;
  }
  // A library without a version, or with version 0, stays loaded but is not initialised.
  auto getVersion = reinterpret_cast<int (*)()>(OwnExport(handle, "GetPluginVersion"));
  if (!getVersion || getVersion() == 0) return 0;
  auto initPlugins = reinterpret_cast<int (*)()>(OwnExport(handle, "InitPlugins"));
  if (!initPlugins) {
    CString message;
    message.Format(LoadText(IDS_PLUGIN_INIT_FAILED).c_str(), path);
    AfxMessageBox(message, MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  initPlugins();
  return 1;
}

int CPlugin::FreePlugin(char* path) {
  if (!path) return 1;
  // Asking for a loaded library takes a load of its own, given back first.
  if (void* handle = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD)) {
    ::dlclose(handle);
    ::dlclose(handle);
  }
  return 1;
}
