/*
 * Checks the common services against real files, a real child process and a message box hook that
 * stands in for the user. Tests that need the disk or the profile make their own folder under
 * /tmp, and the profile tests name it in PF_PROFILE_DIR before they write or read a key. The last
 * message box is kept in one shared record, which the texts test reads after its call.
 */
#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "lorvane/lorvane.h"
#include "platform/profile.h"

namespace {

struct Box {
  std::string text, caption;
  UINT type = 0;
};
Box g_box;
// Records the box and answers IDRETRY, so the test can tell that the pressed button comes back
// through SpfMsgBox.
int Hook(HWND, const char* text, const char* caption, UINT type) {
  g_box = {text, caption, type};
  return IDRETRY;
}

std::string TempFolder() {
  // mkdtemp overwrites the X characters in place, so the pattern must be a writable array and not
  // a pointer to a literal.
  char pattern[] = "/tmp/lorvaneXXXXXX";
  return mkdtemp(pattern);
}

TEST(Texts, StringsAreCutToTheBufferAndBoxesInsertTheirText) {
  // Five bytes hold four characters and the ending null, hence "UNTI".
  char small[5];
  EXPECT_STREQ(GetString(320, small, sizeof small), "UNTI");
  char big[200];
  EXPECT_STREQ(GetString(299, big, sizeof big), "Wave Files (*.wav)|*.wav|All Files (*.*)|*.*|");
  EXPECT_STREQ(GetString(9999, big, sizeof big), "");
  PfMessageBoxHook old = PfSetMessageBoxHook(Hook);
  EXPECT_EQ(SpfMsgBox(nullptr, 1302, "A.WAV", 276, MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(g_box.text, "The file A.WAV is read-only.");
  EXPECT_EQ(g_box.caption, "Save Wave File");
  EXPECT_EQ(g_box.type, MB_RETRYCANCEL);
  // The hook is global to the program; without this, later tests would still run with it.
  PfSetMessageBoxHook(old);
}

TEST(Numbers, LeadingDecimalNumbers) {
  struct Case {
    const char* text;
    int asInt;
    uint16_t asWord;
  } cases[] = {{"42abc", 42, 42}, {"  -7", -7, 65529}, {"x1", 0, 0}, {"", 0, 0}, {"70000", 70000, 4464}};
  // The word results are the numbers modulo 65536: 70000 - 65536 is 4464, and -7 becomes 65529.
  for (const Case& c : cases) {
    EXPECT_EQ(Asci2Int(c.text), c.asInt) << c.text;
    EXPECT_EQ(Asci2Long(c.text), c.asInt) << c.text;
    EXPECT_EQ(Asci2Word(c.text), c.asWord) << c.text;
  }
  EXPECT_EQ(Asci2Long("99999999999999999999"), Asci2Long("99999999999999999999"));  // no overflow trap
}

TEST(Profile, NumbersAreClampedOnReading) {
  std::string folder = TempFolder();
  setenv("PF_PROFILE_DIR", folder.c_str(), 1);
  WritePrivateProfileString("Test", "Big", "999999999999", LV_PROFILE);
  WritePrivateProfileString("Test", "Low", "-5", LV_PROFILE);
  WritePrivateProfileString("Test", "Text", "abc", LV_PROFILE);
  WritePrivateProfileString("Test", "Fine", "12", LV_PROFILE);
  EXPECT_EQ(LvGetProfileNumber("Test", "Big", 1, 0, 100), 100);
  EXPECT_EQ(LvGetProfileNumber("Test", "Low", 1, 0, 100), 0);
  EXPECT_EQ(LvGetProfileNumber("Test", "Text", 7, 0, 100), 7);
  EXPECT_EQ(LvGetProfileNumber("Test", "Missing", 8, 0, 100), 8);
  EXPECT_EQ(LvGetProfileNumber("Test", "Fine", 8, 0, 100), 12);
}

TEST(FileNames, PartsOfAPath) {
  char d[300];
  EXPECT_STREQ(GetFilenameExt(d, "C:\\WAVES\\SONG.WAV"), "WAV");
  EXPECT_STREQ(GetFilenameExt(d, "/a.b/noext"), "");
  EXPECT_STREQ(GetFilenameName(d, "/tmp/x/SONG.WAV"), "SONG.WAV");
  EXPECT_STREQ(GetFilenamePath(d, "/tmp/x/SONG.WAV"), "/tmp/x");
  EXPECT_STREQ(GetFilenamePath(d, "C:\\SONG.WAV"), "C:");
  EXPECT_STREQ(GetFilenamePath(d, "SONG.WAV"), "");
}

TEST(Tokens, NameListsAndBlankSeparatedTokens) {
  char d[300];
  const char* list = "\"ONE.WAV\" \"TWO WORDS.WAV\"";
  EXPECT_EQ(GetLongStringVector(0, list, d), 7);
  EXPECT_STREQ(d, "ONE.WAV");
  EXPECT_EQ(GetLongStringVector(1, list, d), 13);
  EXPECT_STREQ(d, "TWO WORDS.WAV");
  EXPECT_EQ(GetLongStringVector(2, list, d), 0);
  EXPECT_EQ(GetLongStringVector(0, "SINGLE NAME.WAV", d), 15);
  EXPECT_EQ(GetLongStringVector(1, "SINGLE NAME.WAV", d), 0);
  EXPECT_EQ(GetStringVector(1, "  a   bc d", d), 2);
  EXPECT_STREQ(d, "bc");
  EXPECT_EQ(GetStringIndex(2, "  a   bc d"), 9);
  EXPECT_EQ(GetStringVector(3, "  a   bc d", d), 0);
}

TEST(Files, CopyReadLinesReadOnlyAndDiskSpace) {
  std::string folder = TempFolder();
  std::string a = folder + "/a.txt", b = folder + "/b.txt";
  int fa = open(a.c_str(), O_CREAT | O_RDWR, 0644);
  ASSERT_GE(fa, 0);
  // The visible text has 23 characters; the 24th byte is the literal's ending null. From offset 5
  // this leaves the 19 bytes expected of the copy below, which asks for 100.
  ASSERT_EQ(write(fa, "line one\r\nline two\nlast", 24), 24);
  lseek(fa, 5, SEEK_SET);
  int fb = open(b.c_str(), O_CREAT | O_RDWR, 0644);
  EXPECT_EQ(SMCopyFile(fb, fa, 100), 19u);  // only what is there
  lseek(fa, 0, SEEK_SET);
  // Six bytes keep "line " and drop the rest of that line, so the next read must start at "line
  // two".
  char line[6];
  EXPECT_EQ(ReadLineFromFile(fa, line, sizeof line), 1);
  EXPECT_STREQ(line, "line ");
  char full[64];
  EXPECT_EQ(ReadLineFromFile(fa, full, sizeof full), 1);
  EXPECT_STREQ(full, "line two");
  EXPECT_EQ(ReadLineFromFile(fa, full, sizeof full), 1);
  EXPECT_STREQ(full, "last");
  EXPECT_EQ(ReadLineFromFile(fa, full, sizeof full), 0);
  close(fa);
  close(fb);
  EXPECT_EQ(IsFileReadOnly(a.c_str()), 0);
  // Mode 0444 has no write bit at all, so the answer is the same when the tests run as root, whom
  // access would let write.
  chmod(a.c_str(), 0444);
  EXPECT_NE(IsFileReadOnly(a.c_str()), 0);
  EXPECT_EQ(IsFileReadOnly((folder + "/missing").c_str()), 0);
  // 64 bits: the answer is the disk's, not cut at 4 GB.
  uint64_t free = GetDiskLimit(folder.c_str());
  EXPECT_GT(free, 0u);
  struct statvfs st;
  ASSERT_EQ(statvfs(folder.c_str(), &st), 0);
  uint64_t expected = (uint64_t)st.f_bavail * st.f_frsize;
  if (expected > (1ull << 32)) {
    EXPECT_GT(free, 1ull << 32);
  }
  // The larger value comes first because an unsigned difference would otherwise wrap to a huge
  // number. Up to 64 MiB of change between the two measurements is accepted.
  EXPECT_LE(free > expected ? free - expected : expected - free, 64ull << 20);  // other writers meanwhile
  EXPECT_EQ(GetDiskLimit("/no/such/folder"), 0u);
}

TEST(Programs, RunWithAnArgumentVectorAndNoShell) {
  std::string folder = TempFolder();
  setenv("PF_PROFILE_DIR", folder.c_str(), 1);
  // A shell would replace $(echo) with nothing and create "x" instead; the check for that file
  // below depends on this name.
  std::string literal = folder + "/$(echo)x";
  std::string quoted = folder + "/two words";
  std::string line = "/usr/bin/touch " + literal + " \"" + quoted + "\"";
  WritePrivateProfileString("Setup", "RunStereo", line.c_str(), LV_PROFILE);
  long pid = RunProgram("RunStereo", 0, 1);
  ASSERT_GT(pid, 0);
  int status = 0;
  // Waiting makes sure touch has finished before its files are looked for. The next RunProgram
  // call then finds this child already waited for and drops it from its list.
  waitpid((pid_t)pid, &status, 0);
  EXPECT_EQ(access(literal.c_str(), F_OK), 0);          // taken as it stands
  EXPECT_EQ(access(quoted.c_str(), F_OK), 0);           // one argument, as quoted
  EXPECT_NE(access((folder + "/x").c_str(), F_OK), 0);  // never through a shell
  EXPECT_EQ(RunProgram("RunPlayer", 0, 1), 0);          // nothing named
}

}  // namespace
