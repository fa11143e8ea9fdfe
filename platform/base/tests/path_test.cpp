#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/path.h"

namespace {
struct TempFolder {
  std::string path;
  TempFolder() {
    char tmpl[] = "/tmp/pfpathXXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
  void Touch(const std::string& name) { std::ofstream(path + "/" + name) << "x"; }
};
}  // namespace

TEST(Path, WildcardsMatchWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {{"*.INI", "gm.ini", true},
               {"*.ini", "GM.INI", true},
               {"*.ini", "gm.inix", false},
               {"*.*", "noext", true},
               {"g?.ini", "GM.ini", true},
               {"g?.ini", "gmm.ini", false},
               {"*", "", true},
               {"a*b*c", "aXXbYc", true},
               {"a*b*c", "aXXbY", false},
               {"Piece*.QZT", "piece 1.qzt", true}};
  for (const Case& c : cases) EXPECT_EQ(PfMatchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Path, ResolveAcceptsBothSeparatorsAndAnyCase) {
  TempFolder t;
  std::system(("mkdir -p '" + t.path + "/Instruments'").c_str());
  t.Touch("Instruments/General.ini");
  EXPECT_EQ(PfResolvePath((t.path + "\\instruments\\GENERAL.INI").c_str()), t.path + "/Instruments/General.ini");
  EXPECT_TRUE(PathFileExists((t.path + "\\INSTRUMENTS\\general.ini").c_str()));
  EXPECT_FALSE(PathFileExists((t.path + "/Instruments/missing.ini").c_str()));
  EXPECT_EQ(PfResolvePath("a\\b/c"), "a/b/c");  // missing paths come back as written
}

TEST(Path, FileFindWalksMatchesInNameOrder) {
  TempFolder t;
  t.Touch("b.INI");
  t.Touch("a.ini");
  t.Touch("C.Ini");
  t.Touch("readme.txt");
  CFileFind find;
  std::vector<std::string> names;
  BOOL more = find.FindFile((t.path + "\\*.INI").c_str());
  EXPECT_TRUE(more);
  while (more) {
    more = find.FindNextFile();
    names.push_back(find.GetFileName().c_str());
    EXPECT_FALSE(find.IsDirectory());
    EXPECT_FALSE(find.IsDots());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a.ini", "b.INI", "C.Ini"}));
  EXPECT_STREQ(find.GetFileTitle(), "C");
  EXPECT_EQ(std::string(find.GetFilePath()), t.path + "/C.Ini");
  EXPECT_FALSE(find.FindFile((t.path + "/*.qzt").c_str()));
  EXPECT_FALSE(find.FindFile("/no/such/folder/*.*"));
}

TEST(Path, ProgramDirAndModuleName) {
  char buffer[1024];
  DWORD n = GetModuleFileName(nullptr, buffer, sizeof buffer);
  ASSERT_GT(n, 0u);
  std::string exe(buffer, n);
  EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "pf_base_tests");
  EXPECT_EQ(std::string(PfProgramDir()), exe.substr(0, exe.rfind('/')));
  EXPECT_EQ(GetModuleFileName(nullptr, buffer, 4), 3u);  // truncated and terminated
  EXPECT_EQ(std::strlen(buffer), 3u);
}

TEST(DateTime, FieldsAndFormat) {
  CTime t(2024, 2, 29, 13, 5, 9);
  EXPECT_EQ(t.GetYear(), 2024);
  EXPECT_EQ(t.GetMonth(), 2);
  EXPECT_EQ(t.GetDay(), 29);
  EXPECT_EQ(t.GetHour(), 13);
  EXPECT_EQ(t.GetDayOfWeek(), 5);  // a Thursday
  EXPECT_STREQ(t.Format("%Y-%m-%d %H:%M:%S"), "2024-02-29 13:05:09");
  CTime later = t + CTimeSpan(1, 2, 3, 4);
  EXPECT_EQ((later - t).GetTotalSeconds(), 86400 + 7200 + 180 + 4);
  EXPECT_EQ((later - t).GetHours(), 2);
  EXPECT_LT(t, later);
}
