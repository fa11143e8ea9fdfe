// The registry's file: damage, crashes, other processes, and when it is written.
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <mutex>

#include "platform/debug.h"
#include "profile_fixture.h"

namespace {

std::mutex g_traceMutex;
std::vector<std::string> g_traces;
void CollectTrace(const char* text) {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  g_traces.emplace_back(text);
}
int DamageReports() {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  int n = 0;
  for (const std::string& t : g_traces) n += t.find("is damaged") != std::string::npos;
  return n;
}

DWORD ReadDword(const char* path, const char* name, DWORD fallback) {
  HKEY key;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return fallback;
  DWORD v = fallback, size = 4;
  if (RegQueryValueEx(key, name, nullptr, nullptr, (LPBYTE)&v, &size) != ERROR_SUCCESS) v = fallback;
  RegCloseKey(key);
  return v;
}

bool WriteDword(const char* path, const char* name, DWORD v) {
  HKEY key;
  if (RegCreateKey(HKEY_CURRENT_USER, path, &key) != ERROR_SUCCESS) return false;
  LONG r = RegSetValueEx(key, name, 0, REG_DWORD, (const BYTE*)&v, 4);
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

const char kGoodStart[] =
    "; hand-edited\n"
    "[HKEY_CURRENT_USER\\Software\\Talvoro\\Tests\\Settings]\n"
    "\"Kept\"=dword:00000005\n";

// Starts the second process (tests/helper/profile_writer.cpp) with this
// process's environment, so with the same profile folder.
pid_t StartWriter(std::vector<const char*> args) {
  args.insert(args.begin(), PF_PROFILE_WRITER);
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, PF_PROFILE_WRITER, nullptr, nullptr, const_cast<char* const*>(args.data()), environ) != 0)
    return -1;
  return pid;
}

// The exit status of a child, -1 when it did not exit normally.
int WaitForExit(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

class DamageTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    g_traces.clear();
    m_oldHook = PfSetTraceHook(CollectTrace);
  }
  void TearDown() override {
    PfSetTraceHook(m_oldHook);
    ProfileTest::TearDown();
  }
  PfTraceHook m_oldHook = nullptr;
};

TEST_F(DamageTest, ADamagedFileIsKeptAsideAndTheProgramGoesOn) {
  struct Case {
    const char* what;
    std::string tail;
  };
  const Case cases[] = {
      {"a line of garbage", "this is not a value\n"},
      {"a text not closed", "\"Name\"=\"open\n"},
      {"bad hexadecimal", "\"Blob\"=hex:01,zz\n"},
      {"a bad escape", "\"Name\"=\"a\\qb\"\n"},
      {"bytes that are not UTF-8", "\"Name\"=\"\xFF\xFE\"\n"},
      {"zero bytes", std::string("\"Name\"=\"a\0b\"\n", 13)},
      {"a key of another root", "[HKEY_LOCAL_MACHINE\\Software]\n\"x\"=dword:1\n"},
      {"cut off in the middle", "\"Blob\"=hex:01,02,\\\n  0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PfProfileTestReset();
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    g_traces.clear();
    std::string original = std::string(kGoodStart) + c.tail + "\"After\"=\"still read\"\n";
    WriteText(RegFile(), original);

    // What could be read is there; the rest reads as the defaults.
    EXPECT_EQ(ReadDword("Software\\Talvoro\\Tests\\Settings", "Kept", 0), 5u);
    EXPECT_EQ(ReadDword("Software\\Talvoro\\Tests\\Settings", "Missing", 77), 77u);
    EXPECT_EQ(DamageReports(), 1);

    // The damaged file is kept whole under a new name.
    std::vector<std::string> aside = FilesStartingWith("Tests.reg.damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadText(Path(aside[0])), original);

    // The file is whole again and loads without a new report.
    PfProfileTestReset();
    EXPECT_EQ(ReadDword("Software\\Talvoro\\Tests\\Settings", "Kept", 0), 5u);
    EXPECT_EQ(DamageReports(), 1);
    EXPECT_EQ(FilesStartingWith("Tests.reg.damaged-").size(), 1u);
  }
}

TEST_F(DamageTest, AFileThatCannotBeReadIsMovedAside) {
  std::filesystem::create_directories(RegFile());  // a folder where the file should be
  EXPECT_EQ(ReadDword("Software\\X", "v", 3), 3u);
  EXPECT_EQ(DamageReports(), 1);
  EXPECT_TRUE(WriteDword("Software\\X", "v", 4));
  ASSERT_TRUE(PfProfileFlush());
  EXPECT_TRUE(std::filesystem::is_regular_file(RegFile()));
  EXPECT_EQ(FilesStartingWith("Tests.reg.damaged-").size(), 1u);
}

TEST_F(ProfileTest, ACrashBeforeTheRenameLeavesTheOldFileWhole) {
  ASSERT_TRUE(WriteDword("Software\\Crash", "v", 1));
  ASSERT_TRUE(PfProfileFlush());
  std::string before = ReadText(RegFile());

  PfProfileTestFailBeforeRename(TRUE);
  ASSERT_TRUE(WriteDword("Software\\Crash", "v", 2));
  EXPECT_FALSE(PfProfileFlush());
  EXPECT_EQ(ReadText(RegFile()), before);
  EXPECT_EQ(FilesStartingWith("Tests.reg.tmp-").size(), 1u);  // what a crash leaves

  // The next start reads the old file whole.
  PfProfileTestReset();
  PfProfileTestFailBeforeRename(FALSE);
  EXPECT_EQ(ReadDword("Software\\Crash", "v", 0), 1u);
  EXPECT_TRUE(FilesStartingWith("Tests.reg.damaged").empty());

  // The next write clears the leftover.
  ASSERT_TRUE(WriteDword("Software\\Crash", "v", 3));
  ASSERT_TRUE(PfProfileFlush());
  EXPECT_TRUE(FilesStartingWith("Tests.reg.tmp-").empty());
  PfProfileTestReset();
  EXPECT_EQ(ReadDword("Software\\Crash", "v", 0), 3u);
}

TEST_F(ProfileTest, TwoProcessesWriteTheSameFile) {
  constexpr int kRounds = 40;
  ASSERT_TRUE(WriteDword("Software\\Shared", "start", 1));
  ASSERT_TRUE(PfProfileFlush());
  std::string rounds = std::to_string(kRounds);
  pid_t child = StartWriter({"rounds", rounds.c_str()});
  ASSERT_GT(child, 0);
  bool ok = true;
  for (int i = 0; i < kRounds; ++i) {
    ok = ok && WriteDword("Software\\Shared\\Parent", ("p" + std::to_string(i)).c_str(), (DWORD)i);
    ok = ok && PfProfileFlush();
  }
  EXPECT_EQ(WaitForExit(child), 0);
  EXPECT_TRUE(ok);

  // One more write merges whatever the child wrote last.
  ASSERT_TRUE(WriteDword("Software\\Shared", "end", 1));
  ASSERT_TRUE(PfProfileFlush());
  PfProfileTestReset();
  for (int i = 0; i < kRounds; ++i) {
    EXPECT_EQ(ReadDword("Software\\Shared\\Child", ("c" + std::to_string(i)).c_str(), 999), (DWORD)i);
    EXPECT_EQ(ReadDword("Software\\Shared\\Parent", ("p" + std::to_string(i)).c_str(), 999), (DWORD)i);
  }
  EXPECT_TRUE(FilesStartingWith("Tests.reg.damaged").empty());
}

TEST_F(ProfileTest, ChangesReachTheFileWithoutAFlush) {
  // Soon after the change, by the writer.
  ASSERT_TRUE(WriteDword("Software\\Later", "soon", 6));
  EXPECT_TRUE(WaitFor([&] { return ReadText(RegFile()).find("\"soon\"=dword:00000006") != std::string::npos; }));

  // At a normal exit, however soon it comes.
  pid_t child = StartWriter({"atexit"});
  ASSERT_GT(child, 0);
  EXPECT_EQ(WaitForExit(child), 0);
  PfProfileTestReset();
  EXPECT_EQ(ReadDword("Software\\Later", "atexit", 0), 7u);
  EXPECT_EQ(ReadDword("Software\\Later", "soon", 0), 6u);
}

// A test writing the file as another program would leaves no change of
// this process waiting to be written over what it wrote.
TEST_F(ProfileTest, AFileWrittenForATestIsNotOverwrittenByEarlierChanges) {
  ASSERT_TRUE(WriteDword("Software\\Later", "earlier", 1));
  const std::string text = "[HKEY_CURRENT_USER\\Software\\Later]\n\"written\"=dword:00000002\n";
  ASSERT_TRUE(PfProfileTestWriteFile(RegFile().c_str(), text.c_str()));
  ASSERT_TRUE(PfProfileFlush());
  EXPECT_EQ(ReadText(RegFile()), text);
  EXPECT_EQ(ReadDword("Software\\Later", "written", 0), 2u);
  EXPECT_EQ(ReadDword("Software\\Later", "earlier", 0), 0u);
  EXPECT_FALSE(PfProfileTestWriteFile((m_dir + "/no such folder/Tests.reg").c_str(), text.c_str()));
}

// ThreadSanitizer cannot follow a child forked from a process whose threads
// run (it takes the child's new threads for old ones), so this test is left
// to the other builds.
#ifndef __SANITIZE_THREAD__
TEST_F(ProfileTest, AChildForkedWhileTheWriterRunsWritesAtExit) {
  ASSERT_TRUE(WriteDword("Software\\Later", "parent", 1));  // the writer thread runs
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    WriteDword("Software\\Later", "forked", 8);
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_TRUE(PfProfileFlush());
  PfProfileTestReset();
  EXPECT_EQ(ReadDword("Software\\Later", "forked", 0), 8u);
  EXPECT_EQ(ReadDword("Software\\Later", "parent", 0), 1u);
}
#endif

TEST_F(ProfileTest, TheApplicationProfileCalls) {
  EXPECT_EQ(PfGetProfileInt("Settings", "UndoLevels", 10), 10u);
  EXPECT_STREQ(PfGetProfileString("Settings\\Font", "Text", "Arial"), "Arial");
  EXPECT_STREQ(PfGetProfileString("Settings\\Font", "Text"), "");

  EXPECT_TRUE(PfWriteProfileInt("Settings", "UndoLevels", -3));
  EXPECT_TRUE(PfWriteProfileString("Settings\\Font", "Text", "Times, -12, 1, 0, 0, 0"));
  EXPECT_TRUE(PfWriteProfileString("Settings", "Number Text", " 42abc"));
  EXPECT_TRUE(PfWriteProfileString("Settings", "Letters", "abc"));
  EXPECT_TRUE(PfWriteProfileString("Settings", "Empty", ""));
  EXPECT_TRUE(PfWriteProfileInt("Größe", "Ärger", 7));
  const BYTE blob[] = {1, 0, 255, 7};
  EXPECT_TRUE(PfWriteProfileBinary("\\PlugIns\\Views\\Piano Roll", "State", blob, sizeof blob));
  EXPECT_TRUE(PfWriteProfileBinary("\\PlugIns\\Views\\Piano Roll", "Nothing", nullptr, 0));
  ASSERT_TRUE(PfProfileFlush());
  PfProfileTestReset();

  // Stored under the application's key.
  EXPECT_EQ(ReadDword("Software\\Talvoro\\Tests\\Settings", "UndoLevels", 0), (DWORD)-3);
  EXPECT_EQ((int)PfGetProfileInt("settings", "undolevels", 10), -3);
  EXPECT_EQ(PfGetProfileInt("GRÖßE", "ärger", 0), 7u);  // names out of ASCII too
  EXPECT_STREQ(PfGetProfileString("Settings\\Font", "Text", "Arial"), "Times, -12, 1, 0, 0, 0");
  // Text read as a number: its leading number, 0 without one, the default when empty.
  EXPECT_EQ(PfGetProfileInt("Settings", "Number Text", 5), 42u);
  EXPECT_EQ(PfGetProfileInt("Settings", "Letters", 5), 0u);
  EXPECT_EQ(PfGetProfileInt("Settings", "Empty", 5), 5u);
  // A number read as text gives the default.
  EXPECT_STREQ(PfGetProfileString("Settings", "UndoLevels", "d"), "d");

  BYTE* data = nullptr;
  UINT bytes = 0;
  ASSERT_TRUE(PfGetProfileBinary("PlugIns\\Views\\Piano Roll", "State", &data, &bytes));
  ASSERT_EQ(bytes, 4u);
  EXPECT_EQ(std::memcmp(data, blob, 4), 0);
  delete[] data;
  ASSERT_TRUE(PfGetProfileBinary("PlugIns\\Views\\Piano Roll", "Nothing", &data, &bytes));
  EXPECT_EQ(bytes, 0u);
  delete[] data;
  EXPECT_FALSE(PfGetProfileBinary("Settings", "Letters", &data, &bytes));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(bytes, 0u);

  // A null value deletes the entry; a null entry deletes the section, but not
  // one that has sub-sections.
  EXPECT_TRUE(PfWriteProfileString("Settings", "Letters", nullptr));
  EXPECT_FALSE(PfWriteProfileString("Settings", "Letters", nullptr));
  EXPECT_STREQ(PfGetProfileString("Settings", "Letters", "gone"), "gone");
  EXPECT_FALSE(PfWriteProfileString("Settings", nullptr, nullptr));
  EXPECT_TRUE(PfWriteProfileString("Settings\\Font", nullptr, nullptr));
  EXPECT_TRUE(PfWriteProfileString("Settings", nullptr, nullptr));
  EXPECT_EQ(PfGetProfileInt("Settings", "UndoLevels", 10), 10u);

  // Reading never creates keys.
  HKEY key;
  EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Talvoro\\Tests\\Settings", &key), ERROR_FILE_NOT_FOUND);

  // Another application name is another file.
  PfProfileSetAppName("Other");
  EXPECT_EQ(PfGetProfileInt("Settings", "UndoLevels", 11), 11u);
  EXPECT_TRUE(PfWriteProfileInt("Settings", "UndoLevels", 12));
  ASSERT_TRUE(PfProfileFlush());
  EXPECT_TRUE(std::filesystem::exists(Path("Other.reg")));
  PfProfileSetAppName("Tests");
  EXPECT_EQ(PfGetProfileInt("Settings", "UndoLevels", 10), 10u);
}

TEST(ProfileFolder, FollowsTheEnvironment) {
  const char* saved = getenv("PF_PROFILE_DIR");
  std::string keep = saved ? saved : "";
  unsetenv("PF_PROFILE_DIR");
  std::string xdg = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
  setenv("XDG_CONFIG_HOME", "/nowhere/config", 1);
  PfProfileSetRegistryKey("Talvoro");
  EXPECT_STREQ(PfProfileFolder(), "/nowhere/config/Talvoro");
  PfProfileSetRegistryKey("../x/y");
  EXPECT_STREQ(PfProfileFolder(), "/nowhere/config/.._x_y");
  setenv("PF_PROFILE_DIR", "/tmp/elsewhere", 1);
  EXPECT_STREQ(PfProfileFolder(), "/tmp/elsewhere");
  if (xdg.empty())
    unsetenv("XDG_CONFIG_HOME");
  else
    setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  if (keep.empty())
    unsetenv("PF_PROFILE_DIR");
  else
    setenv("PF_PROFILE_DIR", keep.c_str(), 1);
  PfProfileSetRegistryKey("Talvoro");
}
