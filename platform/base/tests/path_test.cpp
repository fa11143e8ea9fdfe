/*
 * Checks wildcard matching, path lookup without regard to case, file searches, the program and
 * documents folders, and date arithmetic. The tests that need real files build them in a temporary
 * folder whose destructor removes it. The documents test also redirects environment variables,
 * which the whole process shares, and puts them back at its end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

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
    // mkdtemp replaces the X characters in place, so the template must be a writable array and not
    // a string literal.
    char tmpl[] = "/tmp/pfpathXXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
  // The temporary stream closes at the end of the statement, so the one-byte file is complete
  // before the next line runs. A folder in the name must exist already.
  void Touch(const std::string& name) { std::ofstream(path + "/" + name) << "x"; }
};
}  // namespace

TEST(Path, WildcardsMatchWithoutRegardToCase) {
  // The table holds the edge cases: "*.*" also matches a name without a dot, "*" matches an empty
  // name, and "?" stands for exactly one character. In "a*b*c" the stars take "XX" and "Y" of
  // "aXXbYc"; without the final c there is no match.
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
  // The result carries the spelling found on disk, not the one asked for.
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
  // FindFile only reports that a match exists. FindNextFile makes the next match current and tells
  // whether another follows, so with three matches it returns true, true, false, and the name must
  // be read after the call, even when it returned false.
  BOOL more = find.FindFile((t.path + "\\*.INI").c_str());
  EXPECT_TRUE(more);
  while (more) {
    more = find.FindNextFile();
    names.push_back(find.GetFileName().c_str());
    EXPECT_FALSE(find.IsDirectory());
    EXPECT_FALSE(find.IsDots());
  }
  // The order ignores case; by byte values "C.Ini" would come first.
  EXPECT_EQ(names, (std::vector<std::string>{"a.ini", "b.INI", "C.Ini"}));
  // The finder still stands on the last match once the loop has ended.
  EXPECT_STREQ(find.GetFileTitle(), "C");
  EXPECT_EQ(std::string(find.GetFilePath()), t.path + "/C.Ini");
  EXPECT_FALSE(find.FindFile((t.path + "/*.qzt").c_str()));
  EXPECT_FALSE(find.FindFile("/no/such/folder/*.*"));
}

TEST(Path, ProgramDirAndModuleName) {
  char buffer[1024];
  DWORD n = GetModuleFileName(nullptr, buffer, sizeof buffer);
  ASSERT_GT(n, 0u);
  // The returned length leaves out the terminator, so it serves directly as the string's length.
  std::string exe(buffer, n);
  EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "pf_base_tests");
  EXPECT_EQ(std::string(PfProgramDir()), exe.substr(0, exe.rfind('/')));
  // Four bytes hold three characters and the terminator.
  EXPECT_EQ(GetModuleFileName(nullptr, buffer, 4), 3u);  // truncated and terminated
  EXPECT_EQ(std::strlen(buffer), 3u);
}

// The documents folder as the desktop names it in user-dirs.dirs, else home.
TEST(Path, DocumentsFolderComesFromTheUsersDirsFileElseHome) {
  TempFolder home;
  mkdir((home.path + "/cfg").c_str(), 0700);
  mkdir((home.path + "/Eigene Dateien").c_str(), 0700);
  mkdir((home.path + "/abs").c_str(), 0700);
  // Copies are kept because setenv may invalidate the pointers from getenv. An empty string stands
  // for a variable that was not set.
  const std::string saved[2] = {getenv("HOME") ? getenv("HOME") : "",
                                getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : ""};
  setenv("HOME", home.path.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.path + "/cfg").c_str(), 1);
  // Each row is one state of the file. The closing slash is dropped from the answer, and "$HOMEX"
  // must not be read as "$HOME" followed by an X. A missing folder or a malformed line falls back
  // to home.
  struct Case {
    std::string file;  // user-dirs.dirs; "-": none
    std::string expected;
  } cases[] = {
      {"-", home.path},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Eigene Dateien/\"\n",
       home.path + "/Eigene Dateien"},
      {"XDG_DOCUMENTS_DIR=\"" + home.path + "/abs\"\n", home.path + "/abs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Missing\"\n", home.path},  // a folder that is not there
      {"XDG_DOCUMENTS_DIR=\"$HOMEX/abs\"\n", home.path},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Eigene Dateien\n", home.path},  // unclosed quote
      {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", home.path},
  };
  for (const Case& c : cases) {
    // The previous row's file goes first, so the "-" row really runs without one. The rows also
    // require the file to be read afresh at every call.
    std::remove((home.path + "/cfg/user-dirs.dirs").c_str());
    if (c.file != "-") std::ofstream(home.path + "/cfg/user-dirs.dirs") << c.file;
    EXPECT_EQ(std::string(PfDocumentsDir()), c.expected) << c.file;
  }
  // A kept folder wins while it exists.
  EXPECT_EQ(std::string(PfStartFolder(CString((home.path + "/abs").c_str()))), home.path + "/abs");
  // Neither a folder that does not exist nor an empty string is kept; both lead to the documents
  // folder.
  EXPECT_EQ(std::string(PfStartFolder(CString((home.path + "/gone").c_str()))), std::string(PfDocumentsDir()));
  EXPECT_EQ(std::string(PfStartFolder(CString())), std::string(PfDocumentsDir()));
  for (int i = 0; i < 2; ++i) {
    const char* name = i == 0 ? "HOME" : "XDG_CONFIG_HOME";
    if (saved[i].empty())
      unsetenv(name);
    else
      setenv(name, saved[i].c_str(), 1);
  }
}

TEST(DateTime, FieldsAndFormat) {
  CTime t(2024, 2, 29, 13, 5, 9);
  EXPECT_EQ(t.GetYear(), 2024);
  EXPECT_EQ(t.GetMonth(), 2);
  EXPECT_EQ(t.GetDay(), 29);
  EXPECT_EQ(t.GetHour(), 13);
  EXPECT_EQ(t.GetDayOfWeek(), 5);  // a Thursday
  EXPECT_STREQ(t.Format("%Y-%m-%d %H:%M:%S"), "2024-02-29 13:05:09");
  // Adds 1 day, 2 hours, 3 minutes and 4 seconds, which crosses from the leap day into 1 March.
  CTime later = t + CTimeSpan(1, 2, 3, 4);
  EXPECT_EQ((later - t).GetTotalSeconds(), 86400 + 7200 + 180 + 4);
  // GetHours gives the hours left after whole days: 2, not the 26 of the full span.
  EXPECT_EQ((later - t).GetHours(), 2);
  EXPECT_LT(t, later);
}
