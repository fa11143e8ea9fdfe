// Saving through the File menu: the files the user opened or saved are never
// deleted, a save that cannot be written says so and keeps the changes, and
// new files are made with the names typed.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/profile.h"
#include "sonmira/wave.h"
#include "support.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::string all;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return all;
  char b[4096];
  size_t n;
  while ((n = fread(b, 1, sizeof b, f)) > 0) all.append(b, n);
  fclose(f);
  return all;
}

// FNV-1a of a file's bytes; 0 when it is missing.
uint64_t Checksum(const std::string& path) {
  if (access(path.c_str(), F_OK) != 0) return 0;
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : ReadAll(path)) h = (h ^ c) * 1099511628211ull;
  return h;
}

// 16-bit mono samples of a file written by WriteSignal or saved by the editor.
std::vector<int16_t> Samples(const std::string& path) {
  const std::string all = ReadAll(path);
  std::vector<int16_t> s;
  const size_t at = all.find("data");
  if (at == std::string::npos || at + 8 > all.size()) return s;
  uint32_t n;
  std::memcpy(&n, all.data() + at + 4, 4);
  n = std::min<uint32_t>(n, (uint32_t)(all.size() - at - 8));
  s.resize(n / 2);
  std::memcpy(s.data(), all.data() + at + 8, s.size() * 2);
  return s;
}

// A 16-bit mono wave of a rising ramp, so that every edit shows.
std::string WriteSignal(const std::string& path, int frames = 4000) {
  WriteWave(path, 8000, 1, frames);
  std::string all = ReadAll(path);
  for (int i = 0; i < frames; ++i) {
    const int16_t v = (int16_t)(i * 7 - 9000);
    std::memcpy(&all[44 + 2 * i], &v, 2);
  }
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(all.data(), 1, all.size(), f);
  fclose(f);
  return path;
}

// The file chosen in the next open or save dialog.
std::string& Chosen() {
  static std::string path;
  return path;
}
// The name the last save dialog offered.
std::string& Offered() {
  static std::string path;
  return path;
}

// The folder the last save dialog started in.
std::string& StartedIn() {
  static std::string path;
  return path;
}

BOOL Choose(const char* kind, void* record) {
  auto* ofn = (OPENFILENAME*)record;
  if (!std::strcmp(kind, "save")) {
    Offered() = ofn->lpstrFile;
    StartedIn() = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
  }
  if (Chosen().empty()) return FALSE;
  std::snprintf(ofn->lpstrFile, ofn->nMaxFile, "%s", Chosen().c_str());
  return TRUE;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct SaveFiles : ::testing::Test {
  std::string dir;
  EditorRun* run = nullptr;
  PfCommonDialogHook oldHook = nullptr;
  void SetUp() override {
    dir = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    mkdir((dir + "/work").c_str(), 0755);
    WritePrivateProfileString("Setup", "TempDir", (dir + "/work").c_str(), LV_PROFILE);
    run = new EditorRun();
    ASSERT_EQ(run->started, 1);
    MoveWindow(Ed().frame, 0, 0, 900, 600, TRUE);
    oldHook = PfSetCommonDialogHook(Choose);
    Boxes().clear();
    Pump();
  }
  void TearDown() override {
    PfSetCommonDialogHook(oldHook);
    Chosen().clear();
    BoxAnswer() = 0;
    for (int i = 0; i < obj_GetWaveCount(); ++i) obj_GetWave(0, i)->modified = 0;
    delete run;
  }
  // Through File, Open... with the dialog answered.
  HWND Open(const std::string& path) {
    Chosen() = path;
    EXPECT_TRUE(ClickMenu("&File", "&Open..."));
    Chosen().clear();
    HWND w = ActiveChild();
    EXPECT_TRUE(IsWaveWindow(w));
    return w;
  }
  void SaveAs(const std::string& path) {
    Chosen() = path;
    EXPECT_TRUE(ClickMenu("&File", "S&ave As..."));
    Chosen().clear();
  }
  bool UndoEnabled() {
    QAction* a = MenuAction("&Edit", "&Undo*");
    return a && a->isEnabled();
  }
};

std::vector<int16_t> Negated(std::vector<int16_t> s) {
  for (int16_t& v : s) v = (int16_t)(v == -32768 ? 32767 : -v);
  return s;
}

// Open, one edit, Save As: the opened file stays as it was; so does a file
// saved earlier the same way when the next edit is saved under a third name.
TEST_F(SaveFiles, SaveAsKeepsTheOpenedAndTheEarlierSavedFiles) {
  const std::string a = WriteSignal(dir + "/a.wav"), b = dir + "/b.wav", c = dir + "/c.wav";
  const uint64_t sumA = Checksum(a);
  const std::vector<int16_t> original = Samples(a);
  ASSERT_EQ(original.size(), 4000u);
  Open(a);
  ASSERT_TRUE(ClickMenu("Effec&ts", "F&lip"));
  SaveAs(b);
  EXPECT_EQ(Checksum(a), sumA) << "the opened file";
  EXPECT_EQ(Samples(b), Negated(original));
  const uint64_t sumB = Checksum(b);
  EXPECT_FALSE(UndoEnabled());

  ASSERT_TRUE(ClickMenu("Effec&ts", "&Reverse"));
  SaveAs(c);
  EXPECT_EQ(Checksum(a), sumA) << "the opened file";
  EXPECT_EQ(Checksum(b), sumB) << "the file saved first";
  std::vector<int16_t> reversed = Negated(original);
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(Samples(c), reversed);
  // The editor's own working files are gone; the user's three are all there.
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"a.wav", "b.wav", "c.wav", "profile", "work"}));
  EXPECT_EQ(FilesIn(dir + "/work"), std::vector<std::string>{});
  // Closing the wave deletes nothing of the user's either.
  ASSERT_TRUE(ClickMenu("&File", "&Close"));
  EXPECT_EQ(Checksum(a), sumA);
  EXPECT_EQ(Checksum(b), sumB);
  EXPECT_NE(Checksum(c), 0u);
}

// Open, one edit, Save, Undo: the file holds the edit, and Undo has nothing
// left to undo (the save dropped it) and touches no file.
TEST_F(SaveFiles, SaveThenUndoKeepsTheSavedFile) {
  const std::string a = WriteSignal(dir + "/a.wav");
  const std::vector<int16_t> original = Samples(a);
  Open(a);
  ASSERT_TRUE(ClickMenu("&Edit", "&Select All"));
  ASSERT_TRUE(ClickMenu("Effec&ts", "F&lip"));
  ASSERT_TRUE(UndoEnabled());
  ASSERT_TRUE(ClickMenu("&File", "&Save"));
  const uint64_t saved = Checksum(a);
  EXPECT_EQ(Samples(a), Negated(original));
  EXPECT_FALSE(UndoEnabled());
  SendMessage(Ed().frame, WM_COMMAND, 200, 0);  // as the Undo key would
  Pump();
  EXPECT_EQ(Checksum(a), saved);
  ASSERT_TRUE(ClickMenu("&File", "&Close"));
  EXPECT_EQ(Checksum(a), saved);
  EXPECT_EQ(FilesIn(dir + "/work"), std::vector<std::string>{});
}

// Undo after an edit switches back to the opened file and deletes only the
// working file; a second edit and Save As keep the opened file too.
TEST_F(SaveFiles, UndoAndEditsDeleteOnlyWorkingFiles) {
  const std::string a = WriteSignal(dir + "/a.wav"), b = dir + "/b.wav";
  const uint64_t sumA = Checksum(a);
  Open(a);
  ASSERT_TRUE(ClickMenu("Effec&ts", "F&lip"));
  ASSERT_TRUE(ClickMenu("&Edit", "&Undo*"));
  EXPECT_EQ(Checksum(a), sumA);
  ASSERT_TRUE(ClickMenu("Effec&ts", "F&lip"));
  ASSERT_TRUE(ClickMenu("Effec&ts", "&Reverse"));
  SaveAs(b);
  EXPECT_EQ(Checksum(a), sumA);
  EXPECT_NE(Checksum(b), 0u);
  EXPECT_EQ(FilesIn(dir + "/work"), std::vector<std::string>{});
}

// A save whose writes fail (the disk is full) tells the user, leaves the file
// on disk as it was and the wave with its changes.
TEST_F(SaveFiles, AFailedWriteIsToldAndLosesNothing) {
  const std::string a = WriteSignal(dir + "/a.wav", 20000);
  const uint64_t sumA = Checksum(a);
  HWND w = Open(a);
  ASSERT_TRUE(ClickMenu("Effec&ts", "F&lip"));
  // Files may not grow past 8 KiB while the save runs: each write past it fails.
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 8192;
  void (*oldSignal)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Boxes().clear();
  const bool clicked = ClickMenu("&File", "&Save");
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);
  ASSERT_TRUE(clicked);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("could not be written"), std::string::npos) << Boxes()[0];
  EXPECT_EQ(Checksum(a), sumA);
  {
    WaveLock data(w, true);
    ASSERT_TRUE(data);
    EXPECT_EQ(obj_GetState(0, data->wave), 1) << "the wave stays modified";
  }
  EXPECT_TRUE(UndoEnabled());
  // Nothing half-written is left beside the file.
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"a.wav", "profile", "work"}));
  // With room again the same save goes through.
  Boxes().clear();
  ASSERT_TRUE(ClickMenu("&File", "&Save"));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_NE(Checksum(a), sumA);
}

// Save As offers the file's own path as it is on disk; a typed new name is
// made as typed, the stored name upper-cased.
TEST_F(SaveFiles, NewFilesKeepTheNamesTyped) {
  mkdir((dir + "/Mixed").c_str(), 0755);
  const std::string a = WriteSignal(dir + "/Mixed/s16_44k.wav");
  Open(a);
  ASSERT_TRUE(ClickMenu("Effec&ts", "F&lip"));
  Chosen().clear();  // Cancel: only the offer is looked at
  ASSERT_TRUE(ClickMenu("&File", "S&ave As..."));
  EXPECT_EQ(Offered(), a);
  // Accepting the offer saves over the file itself.
  Chosen() = Offered();
  ASSERT_TRUE(ClickMenu("&File", "S&ave As..."));
  Chosen().clear();
  for (const std::string& box : Boxes()) ADD_FAILURE() << box;
  EXPECT_EQ(FilesIn(dir + "/Mixed"), std::vector<std::string>{"s16_44k.wav"});
  SaveAs(dir + "/Mixed/built.wav");
  EXPECT_EQ(FilesIn(dir + "/Mixed"), (std::vector<std::string>{"built.wav", "s16_44k.wav"}));
  WaveLock data(ActiveChild(), true);
  ASSERT_TRUE(data);
  char upper[KV_NAME_SIZE];
  std::snprintf(upper, sizeof upper, "%s", (dir + "/Mixed/BUILT.WAV").c_str());
  for (char* p = upper; *p; ++p) *p = (char)toupper((unsigned char)*p);
  EXPECT_STREQ(data->wave->displayName, upper);
}

// The first Copy asks for the clipboard's file in the editor's working
// folder while the user's wave folder is gone, offering a name for it, and
// the file is made with the name typed.
TEST_F(SaveFiles, TheClipboardsFileIsAskedForInTheWorkingFolder) {
  delete run;
  WritePrivateProfileString("Setup", "WaveUserPath", (dir + "/gone").c_str(), LV_PROFILE);
  run = new EditorRun();
  ASSERT_EQ(run->started, 1);
  // Opened as from the command line: the wave folder stays the one that is gone.
  OpenFiles({WriteSignal(dir + "/a.wav")});
  Pump();
  ASSERT_TRUE(ClickMenu("&Edit", "&Select All"));
  Chosen() = dir + "/Clip.wav";
  ASSERT_TRUE(ClickMenu("&Edit", "C&opy"));
  Chosen().clear();
  EXPECT_EQ(StartedIn(), dir + "/work");
  EXPECT_EQ(Offered(), "clipboard.wav");
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"Clip.wav", "a.wav", "profile", "work"}));
  EXPECT_EQ(Samples(dir + "/Clip.wav"), Samples(dir + "/a.wav"));
}

}  // namespace
