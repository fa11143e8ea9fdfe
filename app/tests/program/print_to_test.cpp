// The program started to print a file to a port ("-pt FILE PDF PDF OUT"):
// each test starts the built program as its own process, headless, with a
// profile and a link folder of its own (a first run, no running copy), and
// waits for it to end by itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/CMusicApp.h"

extern char** environ;

namespace {

struct PrintToRun {
  int code = -1;  // the exit code; -2 when it had to be stopped, -3 when it did not exit
  std::string errors;
};

std::string PrintToProgramFolder() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  std::string path(buffer, (size_t)n);
  return path.substr(0, path.rfind('/'));
}

class PrintTo : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvale-print-to-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    mkdir((m_dir + "/runtime").c_str(), 0700);
  }
  void TearDown() override { (void)system(("rm -rf '" + m_dir + "'").c_str()); }

  // The program started in the test's folder with the arguments; it must end
  // by itself within a minute.
  PrintToRun Start(const std::vector<std::string>& args) {
    std::vector<std::string> all = {PrintToProgramFolder() + "/corvale"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"PF_PROFILE_DIR=" + m_dir + "/profile", "XDG_RUNTIME_DIR=" + m_dir + "/runtime"};
    const char* platform = getenv("QT_QPA_PLATFORM");
    env.push_back(std::string("QT_QPA_PLATFORM=") +
                  (platform && strncmp(platform, "offscreen", 9) == 0 ? platform : "offscreen"));
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string key = entry.substr(0, entry.find('='));
      if (key != "PF_PROFILE_DIR" && key != "XDG_RUNTIME_DIR" && key != "QT_QPA_PLATFORM") env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string errorFile = m_dir + "/errors.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, m_dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    PrintToRun run;
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return run;
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) != pid) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        run.code = -2;
        return run;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    std::ifstream in(errorFile);
    run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
  }

  // A MIDI file written by python3-mido: a bar of four quarter notes per
  // staff, on the staves given.
  void WriteSong(const std::string& name, int staves) {
    const std::string script = m_dir + "/song.py";
    std::ofstream(script)
        << "import mido, sys\n"
           "f = mido.MidiFile(type=1, ticks_per_beat=480)\n"
           "for s in range(int(sys.argv[2])):\n"
           "    t = mido.MidiTrack(); f.tracks.append(t)\n"
           "    for k in (60, 62, 64, 65):\n"
           "        t.append(mido.Message('note_on', channel=s, note=k - 12 * s, velocity=80, time=0))\n"
           "        t.append(mido.Message('note_off', channel=s, note=k - 12 * s, velocity=0, "
           "time=480))\n"
           "f.save(sys.argv[1])\n";
    ASSERT_EQ(
        system(("/usr/bin/python3 '" + script + "' '" + m_dir + "/" + name + "' " + std::to_string(staves)).c_str()),
        0);
  }

  // The pages pdfinfo reads in the file; -1 when it reads none.
  int PdfPages(const std::string& pdf) {
    FILE* info = popen(("pdfinfo '" + pdf + "' 2>/dev/null").c_str(), "r");
    if (!info) return -1;
    char line[512];
    int pages = -1;
    while (fgets(line, sizeof line, info))
      if (strncmp(line, "Pages:", 6) == 0) pages = atoi(line + 6);
    pclose(info);
    return pages;
  }

  bool Exists(const std::string& name) { return access((m_dir + "/" + name).c_str(), F_OK) == 0; }

  std::string m_dir;
};

// Started on a first run (whose device wizard and tips would wait for an
// answer), the program prints the MIDI file, named relative to the folder it
// starts in, into the file the port names there, and ends with 0; pdftoppm
// reads the page and finds the notes drawn on it.
TEST_F(PrintTo, APrintToStartPrintsTheFileIntoThePortsFileAndEnds) {
  WriteSong("song.mid", 2);
  const PrintToRun run = Start({"-pt", "song.mid", "PDF", "PDF", "song.pdf"});
  ASSERT_EQ(run.code, 0) << run.errors;
  ASSERT_TRUE(Exists("song.pdf")) << run.errors;
  EXPECT_EQ(PdfPages(m_dir + "/song.pdf"), 1);
  ASSERT_EQ(system(("pdftoppm -r 30 -gray -singlefile '" + m_dir + "/song.pdf' '" + m_dir + "/page'").c_str()), 0);
  std::ifstream page(m_dir + "/page.pgm", std::ios::binary);
  std::string format;
  int width = 0, height = 0, maxValue = 0;
  page >> format >> width >> height >> maxValue;
  page.get();
  ASSERT_EQ(format, "P5");
  std::vector<unsigned char> pixels((size_t)width * height);
  page.read((char*)pixels.data(), (std::streamsize)pixels.size());
  size_t dark = 0;
  for (unsigned char p : pixels) dark += p < 128;
  EXPECT_GT(dark, 100u) << "the page is blank";
  // The document was closed at the end: its mark beside the file is gone.
  EXPECT_FALSE(Exists("~song.mid"));
  // The run is not left marked as running: the next start does not look
  // for a copy.
  std::ifstream profile(m_dir + "/profile/" + std::string((const char*)CMusicApp::GetAppTitle()) + ".reg");
  const std::string text((std::istreambuf_iterator<char>(profile)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"Running\"=dword:00000000"), std::string::npos) << text;
}

// A print-to that cannot be done says why on standard error, writes no PDF
// and ends by itself with an exit code that is not 0.
TEST_F(PrintTo, AFailedPrintToSaysWhyAndEndsWithAnError) {
  WriteSong("song.mid", 1);
  {
    std::ofstream damaged(m_dir + "/damaged.mid", std::ios::binary);
    damaged << "MThd" << std::string("\0\0\0\6\0\1\0\2\1\xE0", 10) << "MTrk" << std::string("\0\0\xFF\xFF", 4)
            << "\x90\x3C";
  }
  mkdir((m_dir + "/folder.pdf").c_str(), 0700);
  struct Case {
    std::vector<std::string> args;
    const char* said;  // found in what it wrote to standard error
  };
  const Case cases[] = {
      {{"-pt", "missing.mid", "PDF", "PDF", "out.pdf"}, "missing.mid"},
      {{"-pt", "damaged.mid", "PDF", "PDF", "out.pdf"}, "not printed"},
      {{"-pt", "song.mid", "Laser", "PDF", "out.pdf"}, "no printer named \"Laser\""},
      {{"-pt", "song.mid", "PDF", "PDF"}, "needs a file, a printer, a driver and a port"},
      {{"-pt", "song.mid", "PDF", "PDF", "no-such-folder/out.pdf"}, "could not be printed"},
      {{"-pt", "song.mid", "PDF", "PDF", "folder.pdf"}, "could not be printed"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    const PrintToRun run = Start(c.args);
    EXPECT_EQ(run.code, (int)CMusicApp::kExitPrintFailed) << line << "\n" << run.errors;
    EXPECT_NE(run.errors.find(c.said), std::string::npos) << line << "\n" << run.errors;
    EXPECT_FALSE(Exists("out.pdf")) << line;
    EXPECT_FALSE(Exists("no-such-folder")) << line;
  }
}

}  // namespace
