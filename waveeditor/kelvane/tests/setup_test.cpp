/*
 * Checks what the program takes from its profile at start-up and writes back at the end, together
 * with the temporary names, file kinds, new names and recording format that build on it. The
 * fixture has already initialised the program, so tests that need other settings call
 * obj_Terminate, edit the profile, and call obj_Initialize again. That order matters because
 * terminating writes settings back and could overwrite an edit made earlier. Key reads the profile
 * directly, and Env changes the environment for one scope.
 */
#include <sys/wait.h>

#include <algorithm>
#include <set>

#include "kv_fixture.h"
#include "platform/formatchoose.h"
#include "platform/wave_file_testing.h"
#include "platform/wave_testing.h"

namespace {

using StartUp = KvTest;

std::string Key(const char* section, const char* key) {
  char b[300];
  GetPrivateProfileString(section, key, "<none>", b, sizeof b, LV_PROFILE);
  return b;
}

// Sets an environment variable for a scope, or unsets it (null).
struct Env {
  std::string name, old;
  bool had;
  Env(const char* n, const char* value) : name(n), had(getenv(n) != nullptr) {
    // The value is copied before setenv runs, since the pointer from getenv may not outlast a
    // change to the environment.
    if (had) old = getenv(n);
    if (value)
      setenv(n, value, 1);
    else
      unsetenv(n);
  }
  ~Env() {
    if (had)
      setenv(name.c_str(), old.c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

TEST_F(StartUp, AProfileWithoutSetupGetsItsDefaultsWritten) {
  obj_Terminate();
  // A null key name removes the whole section, so start-up finds no settings at all.
  WritePrivateProfileString("Setup", nullptr, nullptr, LV_PROFILE);
  const std::string docs = folder + "/My Documents";
  mkdir(docs.c_str(), 0755);
  Env named("XDG_DOCUMENTS_DIR", docs.c_str());
  ASSERT_EQ(obj_Initialize(), 1);
  char dir[300];
  // The result is the length of the path; an unknown kind such as 7 gives 0.
  EXPECT_EQ(obj_GetUserDir(OBJ_KIND_WAVE, dir), (int)docs.size());
  EXPECT_EQ(std::string(dir), docs);
  EXPECT_EQ(obj_GetUserDir(7, dir), 0);
  EXPECT_EQ(Key("Setup", "WaveUserPath"), docs);
  EXPECT_EQ(Key("Setup", "MidiUserPath"), docs);
  EXPECT_EQ(Key("Setup", "CDUserPath"), docs);
  std::string temp = Key("Setup", "TempDir");
  EXPECT_FALSE(temp.empty());
  EXPECT_NE(temp[0], '?');
  EXPECT_NE(temp.back(), '/');
  EXPECT_EQ(std::string(kv_TempDir()), temp);
  WaveObject clip;
  EXPECT_EQ(obj_GetClipboard(nullptr, 0, &clip, 0), 0);
}

// Without XDG_DOCUMENTS_DIR the user's folder list names the documents
// folder, else the home folder is taken; the old default "c:\\" in a profile
// means the same as none.
TEST_F(StartUp, TheUserFoldersStartInTheDocumentsFolderOrHome) {
  const std::string home = folder + "/home", config = folder + "/config";
  mkdir(home.c_str(), 0755);
  mkdir((home + "/Docs").c_str(), 0755);
  mkdir(config.c_str(), 0755);
  Env h("HOME", home.c_str()), c("XDG_CONFIG_HOME", config.c_str()), d("XDG_DOCUMENTS_DIR", nullptr);
  // The rows cover no list, a list whose $HOME has to be expanded, a list naming a folder that
  // does not exist, the old default, and a stored path. The stored "/music" is kept as it stands,
  // without falling back to the home folder.
  struct Row {
    const char* list;    // the user's folder list, null for none
    const char* stored;  // WaveUserPath in the profile, null for none
    std::string want;
  };
  const Row rows[] = {
      {nullptr, nullptr, home},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", nullptr, home + "/Docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n", nullptr, home},
      {nullptr, "c:\\", home},
      {nullptr, "/music", "/music"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.list ? row.list : "-") + " " + (row.stored ? row.stored : "-"));
    obj_Terminate();
    // The list of the row before must not stay behind for a row that has none.
    unlink((config + "/user-dirs.dirs").c_str());
    if (row.list) {
      FILE* f = fopen((config + "/user-dirs.dirs").c_str(), "w");
      fputs(row.list, f);
      fclose(f);
    }
    // A null value deletes the key. That is needed because each start-up stores the folder it
    // chose, which the next row would otherwise find.
    WritePrivateProfileString("Setup", "WaveUserPath", row.stored, LV_PROFILE);
    ASSERT_EQ(obj_Initialize(), 1);
    char dir[300];
    obj_GetUserDir(OBJ_KIND_WAVE, dir);
    EXPECT_EQ(std::string(dir), row.want);
    EXPECT_EQ(Key("Setup", "WaveUserPath"), row.want);
  }
}

// obj_Initialize and obj_Terminate are counted. With the fixture's own call the count reaches two,
// so the first obj_Terminate returns 0 and writes nothing, the second returns 1 and writes the
// profile, and a third finds nothing to end and returns 0.
TEST_F(StartUp, ATempDirIsUsedAsItStandsAndCountsNeedPairs) {
  EXPECT_EQ(std::string(kv_TempDir()), folder + "/tmp");
  EXPECT_EQ(Key("Setup", "TempDir"), folder + "/tmp");
  EXPECT_EQ(obj_SetUserDir(OBJ_KIND_MIDI, "/music"), 6);
  EXPECT_EQ(obj_SetUserDir(3, "/x"), 0);
  EXPECT_EQ(obj_Initialize(), 1);
  EXPECT_EQ(obj_Terminate(), 0);
  EXPECT_NE(Key("Setup", "MidiUserPath"), "/music");  // not written yet
  EXPECT_EQ(obj_Terminate(), 1);
  EXPECT_EQ(Key("Setup", "MidiUserPath"), "/music");
  EXPECT_EQ(Key("Setup", "WaveClipboardFile"), "");
  EXPECT_EQ(obj_Terminate(), 0);
}

TEST_F(StartUp, ShortClipboardNamesMeanNone) {
  obj_Terminate();
  // Three characters are too short for a clipboard name, so the setting counts as none. The full
  // path further down is accepted, upper-cased, and stored in that form on terminating.
  WritePrivateProfileString("Setup", "WaveClipboardFile", "a.w", LV_PROFILE);
  obj_Initialize();
  WaveObject clip;
  EXPECT_EQ(obj_GetClipboard(nullptr, 0, &clip, 0), 0);
  obj_Terminate();
  std::string name = folder + "/clip.wav";
  WritePrivateProfileString("Setup", "WaveClipboardFile", name.c_str(), LV_PROFILE);
  obj_Initialize();
  EXPECT_EQ(obj_GetClipboard(nullptr, 0, &clip, 0), 1);
  EXPECT_STREQ(clip.displayName, Upper(name).c_str());
  obj_Terminate();
  EXPECT_EQ(Key("Setup", "WaveClipboardFile"), Upper(name));
}

// One counter serves every extension: two names with WAV use 0 and 1, so the name without an
// extension gets 2. The next call finds 3 in use and moves on to 4. A null and an empty extension
// both leave out the dot.
TEST_F(StartUp, TemporaryNamesAreNumberedAndCreated) {
  char a[300], b[300], c[300];
  ASSERT_EQ(obj_MakeTempname(a, "WAV", 0), 0);
  ASSERT_EQ(obj_MakeTempname(b, "WAV", 0), 0);
  EXPECT_EQ(std::string(a), folder + "/tmp/SM000000.WAV");
  EXPECT_EQ(std::string(b), folder + "/tmp/SM000001.WAV");
  EXPECT_EQ(access(a, F_OK), 0);
  // A name another program holds is passed over.
  WriteBytes(folder + "/tmp/SM000003", "");
  ASSERT_EQ(obj_MakeTempname(c, nullptr, 0), 0);
  EXPECT_EQ(std::string(c), folder + "/tmp/SM000002");
  ASSERT_EQ(obj_MakeTempname(c, "", 0), 0);
  EXPECT_EQ(std::string(c), folder + "/tmp/SM000004");
  // With 1 as the last argument the buffer is input as well as output: the base name is read from
  // it and the full path is put in its place.
  std::strcpy(c, "BASENAME");
  ASSERT_EQ(obj_MakeTempname(c, "PK", 1), 0);
  EXPECT_EQ(std::string(c), folder + "/tmp/BASENAME.PK");
  // A temporary folder that is not there gives no name.
  obj_Terminate();
  WritePrivateProfileString("Setup", "TempDir", (folder + "/missing").c_str(), LV_PROFILE);
  obj_Initialize();
  EXPECT_EQ(obj_MakeTempname(c, "WAV", 0), -1);
  // On failure the buffer is emptied, so the name from the call before cannot be used by mistake.
  EXPECT_STREQ(c, "");
}

// Both children are forked from the same state and so start on the same numbers; creating the file
// has to decide which of them gets a name. Each writes its 200 names to its own file for the
// parent to compare.
TEST_F(StartUp, TwoProcessesNeverGetTheSameTemporaryName) {
  const int kNames = 200;
  std::string out[2] = {folder + "/names0", folder + "/names1"};
  pid_t pids[2];
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  for (int p = 0; p < 2; ++p) {
    pids[p] = fork();
    ASSERT_GE(pids[p], 0);
    if (pids[p] == 0) {
      char c;
      // The child must close its copy of the writing end, or the read below would not see the end
      // of the pipe when the parent closes its own.
      close(go[1]);
      // Nothing is ever written to the pipe. The read returns 0 once both children exist and the
      // parent has closed its end, so just a negative result is an error.
      if (read(go[0], &c, 1) < 0) _exit(2);  // both start together
      FILE* f = std::fopen(out[p].c_str(), "w");
      for (int i = 0; i < kNames; ++i) {
        char name[300];
        if (obj_MakeTempname(name, "WAV", 0) != 0) _exit(1);
        std::fprintf(f, "%s\n", name);
      }
      std::fclose(f);
      // _exit ends the child without running the rest of the test program in it. It does not flush
      // streams either, so the fclose before it is needed.
      _exit(0);
    }
  }
  close(go[0]);
  close(go[1]);  // releases both
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> all;
  for (const std::string& o : out) {
    std::string text = ReadBytes(o);
    size_t at = 0, nl;
    while ((nl = text.find('\n', at)) != std::string::npos) {
      all.insert(text.substr(at, nl - at));
      at = nl + 1;
    }
  }
  // The set drops duplicates, so it reaches 2 * 200 = 400 only if no name was given out twice.
  EXPECT_EQ(all.size(), 2u * kNames);
}

// The extension must match as a whole and in any case, so .wave is unknown while B.RMI counts as
// 1. A dot in a folder's name does not count. 0xFFFF stands for no known kind.
TEST_F(StartUp, FileKindsByExtension) {
  EXPECT_EQ(obj_GetType("/a/b.wav"), 0);
  EXPECT_EQ(obj_GetType("/a/b.mid"), 1);
  EXPECT_EQ(obj_GetType("B.RMI"), 1);
  EXPECT_EQ(obj_GetType("/a/b.wave"), 0xFFFF);
  EXPECT_EQ(obj_GetType("/a.wav/b"), 0xFFFF);
}

TEST_F(StartUp, NewNamesAreCheckedAndReserved) {
  char name[300];
  // A kind that is neither wave nor MIDI is refused before any dialog opens.
  EXPECT_EQ(obj_MakeName(nullptr, 2, name), -1);
  EXPECT_TRUE(dialogTitles.empty());
  dialogAnswers.push_back({true, folder, "a.mid"});
  dialogAnswers.push_back({true, folder, "fresh.wav"});
  answers.push_back(IDRETRY);
  ASSERT_EQ(obj_MakeName(nullptr, OBJ_KIND_WAVE, name), 0);
  EXPECT_EQ(std::string(name), Upper(folder + "/fresh.wav"));
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Wave Editor");
  // The file is made with the name as typed; the stored name is upper-cased.
  EXPECT_EQ(access((folder + "/fresh.wav").c_str(), F_OK), 0);
  EXPECT_NE(access((folder + "/FRESH.WAV").c_str(), F_OK), 0);
  // An existing file asks; No gives no name.
  dialogAnswers.push_back({true, folder, "fresh.wav"});
  answers.push_back(IDNO);
  EXPECT_EQ(obj_MakeName(nullptr, OBJ_KIND_WAVE, name), -1);
  dialogAnswers.push_back({true, folder, "song.mid"});
  ASSERT_EQ(obj_MakeName(nullptr, OBJ_KIND_MIDI, name), 0);
  char dir[300];
  obj_GetUserDir(OBJ_KIND_MIDI, dir);
  // Making a name also moves the user folder of its kind to the folder chosen, upper-cased like
  // the name.
  EXPECT_EQ(std::string(dir), Upper(folder));
}

// These carry the answer into the chooser hook and bring out what it was shown; -1 stands for
// Cancel, and other values are indexes into the choices.
int g_formatAnswer = -1;
std::string g_formatTitle, g_formatFirst;
int AnswerFormat(HWND, const char* title, const PfFormatChoice* choices, UINT, int initial) {
  g_formatTitle = title;
  g_formatFirst = initial >= 0 ? choices[initial].name : "";
  return g_formatAnswer;
}

TEST_F(StartUp, TheRecordingFormatChosenIsKeptAndCancelKeepsThePrevious) {
  std::string in = folder + "/in.wav";
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = 11025;
  f.wBitsPerSample = 8;
  f.nBlockAlign = 1;
  f.nAvgBytesPerSec = 11025;
  ASSERT_TRUE(PfWriteTestWav(in, f, std::vector<BYTE>(32, 0x80)));
  setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
  setenv("PF_MEDIA_WAVE_IN_FILE", in.c_str(), 1);
  // The variables are set before the reset, and changed before the second reset below, so that the
  // devices match them each time.
  ASSERT_TRUE(PfWaveTestReset());
  PfFormatChooserHook previous = PfSetFormatChooserHook(AnswerFormat);
  WritePrivateProfileString("Wave", "UserFormat", "22,050 Hz, 16 Bit, Mono", LV_PROFILE);

  g_formatAnswer = -1;
  obj_RecordSetupDialog(nullptr);
  EXPECT_EQ(g_formatTitle, "Select a Recording Format");
  EXPECT_EQ(g_formatFirst, "22,050 Hz, 16 Bit, Mono");
  // The key is still absent after Cancel, so nothing was written, not even the format that was
  // preselected.
  EXPECT_EQ(Key("Wave", "Channels"), "<none>");
  EXPECT_EQ(Key("Wave", "UserFormat"), "22,050 Hz, 16 Bit, Mono");

  g_formatAnswer = 15;  // 44,100 Hz, 16 Bit, Stereo
  obj_RecordSetupDialog(nullptr);
  EXPECT_EQ(Key("Wave", "Channels"), "2");
  EXPECT_EQ(Key("Wave", "SamplesPerSec"), "44100");
  EXPECT_EQ(Key("Wave", "BitsPerSample"), "16");
  EXPECT_EQ(Key("Wave", "UserFormat"), "44,100 Hz, 16 Bit, Stereo");
  WaveDataBlock block{};
  obj_FillWaveDataBlock(&block, 0, 0, 0);  // new waves take the chosen format
  EXPECT_EQ(block.channels, 2);
  EXPECT_EQ(block.samplesPerSec, 44100u);
  EXPECT_EQ(block.bitsPerSample, 16);

  // No input device: nothing can be chosen and the profile stays.
  unsetenv("PF_MEDIA_WAVE_IN_FILE");
  ASSERT_TRUE(PfWaveTestReset());
  // The answer 0 would be a real choice. If the chooser opened after all, the title would be
  // filled and the stored rate could change, and the checks below would show it.
  g_formatAnswer = 0;
  g_formatTitle.clear();
  obj_RecordSetupDialog(nullptr);
  EXPECT_EQ(g_formatTitle, "");
  EXPECT_EQ(Key("Wave", "SamplesPerSec"), "44100");
  // The hook and the variable outlive this test in the process, so they are put back for the tests
  // that follow.
  PfSetFormatChooserHook(previous);
  unsetenv("PF_MEDIA_TEST_DEVICES");
}

}  // namespace
