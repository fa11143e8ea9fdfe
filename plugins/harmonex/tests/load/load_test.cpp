// The chord plug-in as the program's loader meets it, in a program that
// links neither it nor the effects plug-in it needs: it loads through its
// run path whichever of the two comes first, registers its four effects and
// the "&Actions" page for measures, and the effects plug-in's own records
// are there as well.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "interface/registry/MCPlugins.h"

namespace {

// Loads a plug-in as the loader does and runs its own entry; its answer,
// -1 when it did not load.
int Load(const char* path) {
  void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    fprintf(stderr, "%s\n", ::dlerror());
    return -1;
  }
  // dlsym on the handle finds the library's own entry before those of the
  // libraries it links.
  auto init = reinterpret_cast<int (*)()>(::dlsym(handle, "InitPlugins"));
  return init ? init() : -1;
}

std::vector<std::string> Effects(int type) {
  std::vector<std::string> names;
  if (MCPluginList* list = CPluginEffects::FindPlugins((WORD)type, FALSE))
    for (POSITION pos = list->GetHeadPosition(); pos;)
      names.push_back((const char*)static_cast<CPluginEffects*>(list->GetNext(pos))->GetName());
  return names;
}

bool Has(const std::vector<std::string>& names, const char* name) {
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

// The page classes registered for a type, by name.
std::vector<std::string> Pages(int type) {
  std::vector<std::string> names;
  if (MCPluginList* list = CPluginInspector::GetPlugins((WORD)type, FALSE))
    for (POSITION pos = list->GetHeadPosition(); pos;)
      names.push_back(static_cast<CPluginInspector*>(list->GetNext(pos))->GetPageClass()->m_lpszClassName);
  return names;
}

// Runs in a child process: each load order needs a process of its own.
void LoadInOrder(bool harmonexFirst) {
  int harmonex = 0, morphel = 0;
  if (harmonexFirst) {
    harmonex = Load(HARMONEX_PLUGIN);
    morphel = Load(MORPHEL_PLUGIN);
  } else {
    morphel = Load(MORPHEL_PLUGIN);
    harmonex = Load(HARMONEX_PLUGIN);
  }
  bool ok = harmonex == 5 && morphel > 0;
  ok &= Has(Effects(37), "Identify Chord") && Has(Effects(37), "Velocity");
  for (int type : {32, 44, 55}) ok &= Has(Effects(type), "Identify Chords");
  ok &= Effects(32).size() == 1;
  ok &= Pages(32) == std::vector<std::string>{"PCEffects"};
  // The page's own template is there whichever plug-in registered it.
  CString caption;
  caption.LoadString(19456);
  ok &= caption == "&Actions";
  if (!ok)
    fprintf(stderr, "harmonex %d morphel %d measures' effects %zu pages %zu\n", harmonex, morphel, Effects(32).size(),
            Pages(32).size());
  std::exit(ok ? 0 : 1);
}

}  // namespace

TEST(HarmonexLoad, LoadsBeforeTheEffectsPlugInItLinks) {
  EXPECT_EXIT(LoadInOrder(true), ::testing::ExitedWithCode(0), "");
}

TEST(HarmonexLoad, LoadsAfterTheEffectsPlugIn) { EXPECT_EXIT(LoadInOrder(false), ::testing::ExitedWithCode(0), ""); }
