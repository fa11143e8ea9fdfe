// Loads the module of the sound libraries, found by absolute path beside this
// library, the first time a device needs it.

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <mutex>

#include "platform/debug.h"
#include "platform/media_testing.h"
#include "sound_module.h"

namespace pfmedia {
namespace {

// Finds the sound module's file, loads it once under a mutex and keeps the result, good or bad,
// for later callers. LoadSoundModule does the loading; the two functions at the end let a test
// choose the path beforehand and ask whether the module is there without loading it.
const char kModuleFile[] = "libpf_media_sound.so";

struct Loader {
  std::mutex mutex;
  bool tried = false;
  std::string path;  // set by a test, else beside this library
  SoundModule* module = nullptr;
};

Loader& TheLoader() {
  static Loader* l = new Loader;  // never destroyed: devices may close during exit
  return *l;
}

std::string ModulePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LoadSoundModule), &info) && info.dli_fname) {
    char real[PATH_MAX];
    // Symbolic links are resolved, so the module is looked for beside the real library file and
    // not beside a link to it.
    std::string self = realpath(info.dli_fname, real) ? real : info.dli_fname;
    size_t slash = self.rfind('/');
    if (slash != std::string::npos) return self.substr(0, slash + 1) + kModuleFile;
  }
  // Without a slash, dlopen searches its usual library directories.
  return kModuleFile;
}

}  // namespace

SoundModule* LoadSoundModule() {
  Loader& l = TheLoader();
  std::lock_guard<std::mutex> lock(l.mutex);
  if (l.tried) return l.module;
  // Set before the attempt, so a failure is final: later calls return null without trying again or
  // repeating the message.
  l.tried = true;
  if (l.path.empty()) l.path = ModulePath();
  // RTLD_NOW makes missing symbols fail here instead of at a later call; RTLD_LOCAL keeps the
  // module's symbols from resolving those of libraries loaded afterwards.
  void* handle = dlopen(l.path.c_str(), RTLD_NOW | RTLD_LOCAL);
  const char* why = nullptr;
  if (handle) {
    auto entry = reinterpret_cast<SoundModule* (*)()>(dlsym(handle, "PfMediaSoundModule"));
    if (entry) l.module = entry();
    if (!l.module) why = "it has no sound devices in it (PfMediaSoundModule)";
  } else {
    why = dlerror();
  }
  if (!l.module)
    fprintf(stderr,
            "The sound module %s cannot be loaded: %s. The software synthesizer, the MIDI ports and the sound "
            "cards cannot be used.\n",
            l.path.c_str(), why ? why : "unknown reason");
  return l.module;
}

}  // namespace pfmedia

bool PfMediaTestSetSoundModule(const char* path) {
  pfmedia::Loader& l = pfmedia::TheLoader();
  std::lock_guard<std::mutex> lock(l.mutex);
  // Once a load was tried, a new path would have no effect, so it is refused. Null or an empty
  // path restores the default.
  if (l.tried) return false;
  l.path = path ? path : "";
  return true;
}

bool PfMediaSoundModuleLoaded() {
  pfmedia::Loader& l = pfmedia::TheLoader();
  std::lock_guard<std::mutex> lock(l.mutex);
  return l.module != nullptr;
}
