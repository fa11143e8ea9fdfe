// The plug-in as the loader meets it, in a program that does not link it:
// the version alone registers nothing, InitPlugins registers its records,
// and unloading takes them and the shared page out of the registry.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "grafton/DCsvBase.h"
#include "interface/registry/MCPlugins.h"

// The libraries the plug-in links are loaded with the program, as in the
// suite, so that unloading the plug-in unloads it alone.
TEST(PenworkLoad, UnloadingRemovesRecordsAndSharedPage) {
  RegisterDisplayData();
  void* library = dlopen(PENWORK_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto version = (int (*)())dlsym(library, "GetPluginVersion");
  auto init = (int (*)())dlsym(library, "InitPlugins");
  ASSERT_TRUE(version && init);
  EXPECT_EQ(version(), 1);
  EXPECT_EQ(CPluginInspector::GetPlugins(66, FALSE), nullptr);
  EXPECT_EQ(init(), 56);
  ASSERT_NE(CPluginInspector::GetPlugins(66, FALSE), nullptr);
  EXPECT_NE(CPluginInspector::GetPlugins(32, FALSE), nullptr);  // measures: "&Staff" and "&System"
  MCPageList pages;
  EXPECT_TRUE(CPluginInspector::GetInspectors(67, pages));  // makes the shared page
  EXPECT_EQ(pages.GetCount(), 1);
  EXPECT_EQ(CPluginInspector::s_inspectorClassMap.GetCount(), 1);
  EXPECT_EQ(dlclose(library), 0);
  ASSERT_EQ(dlopen(PENWORK_PLUGIN, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
  for (int kind : {0, 1, 5, 7, 8, 13, 14, 20, 21, 24, 26, 27, 29, 30, 31, 32, 33, 37, 54, 57, 59, 60, 66, 67})
    EXPECT_EQ(CPluginInspector::GetPlugins((WORD)kind, FALSE), nullptr);
  EXPECT_EQ(CPluginInspector::s_inspectorClassMap.GetCount(), 0);
}
