// The plug-in loader on the PlugIns folder beside this program, which holds
// the test plug-ins built with it, and on folders made by the tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kernwood/registry/CPlugin.h"
#include "kernwood/registry/CPluginData.h"
#include "kernwood/spine/DCBase.h"
#include "platform/debug.h"
#include "platform/path.h"

namespace {

struct Box {
  std::string text;
  UINT type;
};

std::vector<Box> g_boxes;

int RecordBox(HWND, const char* text, const char*, UINT type) {
  g_boxes.push_back({text ? text : "", type});
  return IDOK;
}

std::vector<std::string> g_visited;

int Visit(char* path) {
  g_visited.push_back(path);
  return 1;
}

std::string CurrentDirectory() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_boxes.clear();
    g_visited.clear();
    m_previous = PfSetMessageBoxHook(RecordBox);
  }
  void TearDown() override { PfSetMessageBoxHook(m_previous); }

  PfMessageBoxHook m_previous = nullptr;
};

// A temporary folder that goes with the test.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/loader-test-XXXXXX";
    m_path = ::mkdtemp(pattern) ? pattern : "";
  }
  ~TempFolder() { std::system(("rm -rf '" + m_path + "'").c_str()); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

TEST_F(LoaderTest, LoadsTheFolderBesideTheProgram) {
  const std::string cwd = CurrentDirectory();
  const std::string folder = std::string(PfProgramDir()) + "/PlugIns";

  ASSERT_EQ(1, CPlugin::Initialize());

  EXPECT_EQ(cwd, CurrentDirectory());
  // Loaded before the base plug-in it links, which its run path found.
  EXPECT_EQ(RUNTIME_CLASS(DCBase), CPluginData::GetDataClass(5, 51));
  EXPECT_EQ(RUNTIME_CLASS(DCBase), CPluginData::GetDataClass(5, 37));
  // No version of its own (its base's does not count) and version 0: loaded, not initialised.
  EXPECT_EQ(nullptr, CPluginData::GetDataClass(5, 12));
  EXPECT_EQ(nullptr, CPluginData::GetDataClass(5, 14));

  // A file that is not a library, and a library without InitPlugins; the
  // others are loaded all the same.
  ASSERT_EQ(2u, g_boxes.size());
  EXPECT_EQ("The plugin, " + folder + "/Broken.so, could not be loaded (err code 193).", g_boxes[0].text);
  EXPECT_EQ(MB_ICONERROR, g_boxes[0].type & MB_ICONMASK);
  EXPECT_EQ("Plugin, " + folder + "/NoInitPlugin.so, could not be initialized.", g_boxes[1].text);
  EXPECT_EQ(MB_ICONINFORMATION, g_boxes[1].type & MB_ICONMASK);
}

TEST_F(LoaderTest, InitPluginReportsEachOutcome) {
  const std::string folder = std::string(PfProgramDir()) + "/PlugIns/";
  std::string base = folder + "PluginBase.so";
  std::string noVersion = folder + "NoVersionPlugin.so";
  std::string off = folder + "OffPlugin.SO";
  std::string missing = folder + "Missing.so";
  EXPECT_EQ(1, CPlugin::InitPlugin(base.data()));
  EXPECT_EQ(0, CPlugin::InitPlugin(noVersion.data()));
  EXPECT_EQ(0, CPlugin::InitPlugin(off.data()));
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(0, CPlugin::InitPlugin(missing.data()));
  ASSERT_EQ(1u, g_boxes.size());
  EXPECT_EQ("The plugin, " + missing + ", could not be loaded (err code 126).", g_boxes[0].text);
  EXPECT_EQ(1, CPlugin::FreePlugin(missing.data()));
}

TEST_F(LoaderTest, EmptyOrMissingFolderFindsNothing) {
  TempFolder program;
  const std::string cwd = CurrentDirectory();
  EXPECT_EQ(0, CPlugin::ForEachPlugin(program.path().c_str(), Visit));  // no PlugIns folder
  ASSERT_EQ(0, ::mkdir((program.path() + "/PlugIns").c_str(), 0755));
  ASSERT_EQ(0, ::mkdir((program.path() + "/PlugIns/Folder.so").c_str(), 0755));
  EXPECT_EQ(0, CPlugin::ForEachPlugin(program.path().c_str(), Visit));  // only a folder
  EXPECT_TRUE(g_visited.empty());
  ASSERT_EQ(2u, g_boxes.size());
  for (const Box& box : g_boxes) {
    EXPECT_EQ("No plugins were found!", box.text);
    EXPECT_EQ(MB_ICONERROR, box.type & MB_ICONMASK);
  }
  EXPECT_EQ(cwd, CurrentDirectory());
  EXPECT_EQ(0, CPlugin::ForEachPlugin(program.path().c_str(), nullptr));
}

TEST_F(LoaderTest, WalkVisitsPluginFilesByAbsolutePathInNameOrder) {
  TempFolder program;
  const std::string folder = program.path() + "/PlugIns";
  ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
  for (const char* name : {"b.so", "A.SO", "notes.txt", "c.so.1"}) {
    FILE* f = std::fopen((folder + "/" + name).c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
  }
  EXPECT_EQ(1, CPlugin::ForEachPlugin(program.path().c_str(), Visit));
  EXPECT_EQ((std::vector<std::string>{folder + "/A.SO", folder + "/b.so"}), g_visited);
  EXPECT_TRUE(g_boxes.empty());
}

}  // namespace
