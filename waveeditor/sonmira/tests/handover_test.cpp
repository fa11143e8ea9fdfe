// Second starts and the command line: a second process hands its files to
// the running copy over the user's socket; switches and files as a table;
// the exit program started without a shell.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "lorvane/lorvane.h"
#include "sonmira/composer.h"
#include "support.h"

// Checks start-up from both sides: an editor run inside the test process receives paths from real
// child processes and from direct HandOver calls, and ParseCommandLine gets plain strings whose
// results are read back from Ed(). An EditorRun has to exist before anything is handed over, and
// Pump comes between an action and the windows or waves counted after it. RunChild blocks the
// test's thread until the child exits, so the running copy must answer the child without that
// thread pumping messages.
extern char** environ;

namespace {

// The first argument must be a path to the program, since posix_spawn does not search PATH. A
// failed spawn and a child killed by a signal both give -1, which no exit code can equal.
int RunChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  // The loop takes references because argv points into the strings of copy, which must stay
  // unchanged until the spawn.
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MenuText(HMENU menu, UINT id) {
  char text[128] = {};
  GetMenuString(menu, id, text, sizeof text, MF_BYCOMMAND);
  return text;
}

}  // namespace

TEST(SecondStart, AChildProcessHandsItsTwoFilesOverAndTheFirstCopyOpensBoth) {
  const std::string dir = FreshFolder("handover");
  WriteWave(dir + "/one.wav");
  WriteWave(dir + "/Two Words.wav");
  // RunChild passes environ on, so the child inherits this setting and needs no display.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EditorRun run;
  ASSERT_EQ(run.started, 1);
  EXPECT_EQ(RunChild({SONMIRA_PROGRAM, dir + "/one.wav", dir + "/Two Words.wav"}), 0);
  Pump();
  EXPECT_EQ(obj_GetWaveCount(), 2);
  EXPECT_EQ(WindowCount(), 2);
  // Handed over again in other case: found open, nothing new.
  std::string upper = dir + "/ONE.WAV";
  EXPECT_EQ(PfInstanceLink::HandOver(FrameTitle().c_str(), HandOverLine({upper})), 1);
  Pump();
  EXPECT_EQ(WindowCount(), 2);
  EXPECT_EQ(RunChild({SONMIRA_PROGRAM}), 0) << "without files it only raises the running copy";
}

// A composition named on the command line, or handed over by a second start,
// opens in a composition window with its tracks, without a message.
TEST(SecondStart, CompositionsOnTheCommandLineAndHandedOverOpenAsCompositions) {
  const std::string dir = FreshFolder("wacline");
  ASSERT_EQ(system(("sox -n -r 11025 -c 1 -b 16 '" + dir + "/Take One.wav' synth 0.5 sine 440").c_str()), 0);
  // The first names its wave upper-cased, as compositions were once saved.
  std::string upper = dir + "/Take One.wav";
  // The folders are upper-cased along with the file name, so the path matches on disk only when
  // case is ignored throughout. The cast keeps negative char values out of toupper.
  for (char& ch : upper) ch = (char)toupper((unsigned char)ch);
  for (const char* name : {"/Song.wac", "/Other.wac"}) {
    FILE* f = fopen((dir + name).c_str(), "wb");
    ASSERT_TRUE(f);
    fprintf(f, "Wave Composition File: %s%s\r\n\r\nBuildSize=180000\r\nWaveTrack=1500 0 %s\r\n", dir.c_str(), name,
            name[1] == 'S' ? upper.c_str() : (dir + "/Take One.wav").c_str());
    fclose(f);
  }
  Boxes().clear();
  EditorRun run(("\"" + dir + "/Song.wac\"").c_str());
  ASSERT_EQ(run.started, 1);
  Pump();
  EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
  // EXPECT rather than ASSERT, because ASSERT returns without a value. On failure the zeroed
  // record comes back and trackCount reads 0.
  auto composition = [](HWND w) {
    ComposerData d{};
    EXPECT_TRUE(IsComposerWindow(w) && ComposerSnapshot(w, &d));
    return d;
  };
  HWND first = ActiveChild();
  ComposerData d = composition(first);
  EXPECT_EQ(d.trackCount, 1);
  EXPECT_EQ(d.tracks[0].start, 1500);
  EXPECT_TRUE(IsWindowVisible(first));
  EXPECT_EQ(RunChild({SONMIRA_PROGRAM, dir + "/Other.wac"}), 0);
  Pump();
  EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
  HWND second = ActiveChild();
  EXPECT_NE(second, first);
  d = composition(second);
  EXPECT_EQ(d.trackCount, 1);
  EXPECT_EQ(obj_GetWaveCount(), 1) << "the wave both use is opened once";
}

TEST(SecondStart, RefusesPeersOfAnotherUserAndLinesThatAreNotFilesToOpen) {
  const std::string dir = FreshFolder("refuse");
  WriteWave(dir + "/one.wav");
  EditorRun run;
  ASSERT_EQ(run.started, 1);
  const std::string title = FrameTitle();
  PfInstanceLink::PeerCheck previous = PfInstanceLink::SetPeerCheck([](int) { return false; });
  EXPECT_EQ(PfInstanceLink::HandOver(title.c_str(), HandOverLine({dir + "/one.wav"})), -1);
  // Restored before the bad lines are tried, otherwise the peer check would refuse them and their
  // content would go untested.
  PfInstanceLink::SetPeerCheck(previous);
  for (const char* line : {"relative.wav", "\"/unclosed.wav", "/a.wav\n/b.wav"})
    EXPECT_EQ(PfInstanceLink::HandOver(title.c_str(), line), -1) << line;
  Pump();
  EXPECT_EQ(obj_GetWaveCount(), 0);
  // Only the refused peer counts here; the three bad lines return -1 without adding to it.
  EXPECT_EQ(EditorLink().GetRefusedCount(), 1);
}

TEST(CommandLine, SwitchesAndFilesAsATable) {
  struct Row {
    const char* line;
    int activate;
    bool several;
    const char* label;
    std::vector<std::string> files;
  };
  // An unclosed label swallows the rest of its line, so a.wav is not opened there. The unknown -Q
  // is dropped, while /Fx, having no number, is kept as a file.
  const Row rows[] = {
      {"/F2", 2, false, "", {}},
      {"-F:2", 2, false, "", {}},
      {"-m", -1, true, "", {}},
      {"/N\"Stop Here\" a.wav \"b c.wav\"", -1, false, "Stop Here", {"a.wav", "b c.wav"}},
      {"/N\"Stop Here a.wav", -1, false, "", {}},
      {"/N\"\" a.wav", -1, false, "", {"a.wav"}},
      {"-Q a.wav /m b.wav", -1, true, "", {"a.wav", "b.wav"}},
      {"/tmp/x.wav /Fx", -1, false, "", {"/tmp/x.wav", "/Fx"}},
  };
  for (const Row& r : rows) {
    Ed() = EditorState();
    ParseCommandLine(r.line);
    EXPECT_EQ(Ed().activateIndex, r.activate) << r.line;
    EXPECT_EQ(Ed().severalInstances, r.several) << r.line;
    EXPECT_EQ(Ed().exitLabel, r.label) << r.line;
    EXPECT_EQ(Ed().fileList, r.files) << r.line;
  }
  // A 10 KB line: the long name is refused whole, the short ones still open.
  Ed() = EditorState();
  std::string line = "a.wav " + std::string(10 * 1024, 'x') + " b.wav";
  ParseCommandLine(line.c_str());
  EXPECT_EQ(Ed().fileList, (std::vector<std::string>{"a.wav", "b.wav"}));
  std::string names;
  // f0.wav to f999.wav with their spaces make 8890 characters, so a shorter limit on the whole
  // line would lose names.
  for (int i = 0; i < 1000; ++i) names += "f" + std::to_string(i) + ".wav ";
  Ed() = EditorState();
  ParseCommandLine(names.c_str());
  EXPECT_EQ(Ed().fileList.size(), 1000u);
}

TEST(CommandLine, ExitLabelRelabelsExitAndCloseAndFilesAfterItStillOpen) {
  const std::string dir = FreshFolder("label");
  WriteWave(dir + "/after.wav");
  const std::string line = "/N\"Stop Here\" \"" + dir + "/after.wav\" -m";
  EditorRun run(line.c_str());
  ASSERT_EQ(run.started, 1);
  Pump();
  EXPECT_EQ(obj_GetWaveCount(), 1);
  EXPECT_EQ(MenuText(Ed().menu, ID_EXIT), "Stop Here");
  EXPECT_EQ(MenuText(GetSystemMenu(Ed().frame, FALSE), SC_CLOSE), "Stop Here");
}

TEST(CommandLine, TheExitProgramRunsWithItsArgumentsAndNoShell) {
  const std::string dir = FreshFolder("exitprogram");
  // Split at spaces this gives touch, DIR/one;touch and DIR/two. A shell would create DIR/two as
  // well, so only the other two names tell the cases apart.
  const std::string line = "-m /R\"touch " + dir + "/one;touch " + dir + "/two\"";
  EditorRun run(line.c_str());
  ASSERT_EQ(run.started, 1);
  run.End();
  // Checked before waitpid, which given 0 or -1 would wait for some other child.
  ASSERT_GT(Ed().exitProgramPid, 0);
  int status = 0;
  waitpid((pid_t)Ed().exitProgramPid, &status, 0);
  struct stat st;
  EXPECT_EQ(stat((dir + "/one;touch").c_str(), &st), 0) << "the semicolon is part of an argument";
  EXPECT_EQ(stat((dir + "/two").c_str(), &st), 0);
  EXPECT_NE(stat((dir + "/one").c_str(), &st), 0) << "no shell ran a second command";
}
