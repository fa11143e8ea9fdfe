// The time from the start of the program's process to its main frame shown
// with a document of 1,000 measures open, headless. Each iteration starts
// this benchmark's own file again as a new process that runs the program's
// start-up (the same classes the program runs) and reports through a pipe
// when the frame is up; the time is taken by the parent, from just before
// the process is started to the report.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFontDatabase>
#include <chrono>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CMusicApp.h"
#include "app/MCHeap.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "platform/debug.h"
#include "platform/graphics_qt.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"
#include "program_start.h"
#include "sequencer/Sequencer.h"

extern char** environ;

namespace {

constexpr int kStaves = 2, kMeasures = 1000, kNotesPerMeasure = 4;

// The started process: the program's start-up with the document, then a
// byte on the pipe once the frame shows the document.
[[noreturn]] void RunChild(const char* document, int pipe) {
  static char arg0[] = "corvale";
  static std::string path = document;
  static char* argv[] = {arg0, path.data(), nullptr};
  int argc = 2;
  PrepareHeap();
  QApplication qt(argc, argv);
  PrepareProgramStart();
  // The profile as a copy that ended abnormally left it: still "Running".
  if (getenv("CORVALE_BENCH_STALE")) SaveIntPreference("Settings", "Running", 1);
  PfProfileFlush();
  auto* app = new CMusicApp;
  app->argc = 2;
  app->argv = argv;
  bool shown = app->InitInstance();
  PfUiProcessPending();
  auto* frame = dynamic_cast<CMainFrame*>(app->m_pMainWnd);
  shown = shown && frame && frame->IsWindowVisible() && MCOpusDoc::GetActiveDoc() &&
          MCOpusDoc::GetActiveDoc()->GetPathName() == path.c_str();
  const char answer = shown ? '1' : '0';
  if (write(pipe, &answer, 1) != 1) _exit(3);
  _exit(0);
}

// Runs before main in a started process.
const bool g_child = [] {
  const char* document = getenv("CORVALE_BENCH_DOCUMENT");
  const char* pipe = getenv("CORVALE_BENCH_PIPE");
  if (document && pipe) RunChild(document, atoi(pipe));
  return false;
}();

std::string Folder() {
  static std::string folder;
  if (folder.empty()) {
    char pattern[] = "/tmp/startbench-XXXXXX";
    folder = mkdtemp(pattern);
  }
  return folder;
}

// The document: staves of measures with notes, written once.
std::string Document() {
  static std::string path;
  if (!path.empty()) return path;
  path = Folder() + "/Thousand Measures.qzm";
  setenv("PF_PROFILE_DIR", (Folder() + "/writer-profile").c_str(), 1);
  PfSetMessageBoxHook(&BenchQuietMessageBox);
  InitSequencer();
  auto* doc = new MCOpusDoc;
  doc->OnNewDocument();
  ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
  for (int s = 1; s <= kStaves; ++s) conductor->GetTrack(1, s, 1);
  ECConductorStaff* cs = conductor->GetConductorStaff();
  MCTime zero(0.0f);
  auto* meter = new ECMeter(4, 4, ECMeter::kComputeType);
  meter->SetTime(&zero);
  cs->GetMeterEnv()->AddChild(meter, 1);
  auto* tempo = new ECTempo;
  tempo->SetValue(120.0f);
  tempo->SetTime(&zero);
  cs->GetTempoEnv()->AddChild(tempo, 1);
  conductor->GetMeasure(0, MCTime(kMeasures * 4.0f - 0.001f), 1, 1);
  for (int s = 1; s <= kStaves; ++s)
    for (int m = 1; m <= kMeasures; ++m) {
      ECMeasure* measure = conductor->GetMeasure(s, m);
      if (!measure) continue;
      for (int n = 0; n < kNotesPerMeasure; ++n) {
        auto* note = new ECNote(MCTime((m - 1) * 4.0f + n), MCTime(1.0f));
        note->SetVoiceTrack(0, (unsigned)s);
        measure->AddChild(note, 1);
      }
    }
  doc->GetHeader()->SetFormat(0);
  if (!doc->DoSave(path.c_str())) path.clear();
  doc->OnCloseDocument();
  MCOpusDoc::WaitThreadsFinished(TRUE);
  return path;
}

// The load of the machine over the last minute, printed beside the figures.
double Load() {
  double load = -1;
  if (FILE* f = fopen("/proc/loadavg", "r")) {
    if (fscanf(f, "%lf", &load) != 1) load = -1;
    fclose(f);
  }
  return load;
}

// stale: the profile says a copy is running, as one that ended abnormally
// leaves it (no copy listens).
void StartToMainFrame(benchmark::State& state, bool stale) {
  const std::string document = Document();
  if (document.empty()) {
    state.SkipWithError("the document could not be written");
    return;
  }
  int run = 0;
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    // Each start has a profile of its own, so that no copy looks running.
    const std::string folder = Folder() + "/run" + std::to_string(run++);
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                    "CORVALE_BENCH_DOCUMENT=" + document,
                                    "CORVALE_BENCH_PIPE=" + std::to_string(fds[1]),
                                    "PF_PROFILE_DIR=" + folder + "/profile",
                                    "XDG_RUNTIME_DIR=" + folder,
                                    "PF_MEDIA_TEST_DEVICES=1"};
    if (stale) env.push_back("CORVALE_BENCH_STALE=1");
    mkdir(folder.c_str(), 0700);
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("QT_QPA_PLATFORM=", 0) && entry.rfind("PF_PROFILE_DIR=", 0) &&
          entry.rfind("XDG_RUNTIME_DIR=", 0) && entry.rfind("CORVALE_BENCH_STALE=", 0))
        env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, envp.data()) != 0) {
      state.SkipWithError("the process could not be started");
      return;
    }
    close(fds[1]);
    char answer = 0;
    const ssize_t n = read(fds[0], &answer, 1);
    const auto end = std::chrono::steady_clock::now();
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (n != 1 || answer != '1') {
      state.SkipWithError("the frame did not show the document");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["load1"] = Load();
}

// The reference: a start after a clean end.
void BM_StartToMainFrameWithDocument(benchmark::State& state) { StartToMainFrame(state, false); }
// After a copy ended abnormally: no slower than the reference (a stale flag
// once cost a second of waiting for an answer).
void BM_StartAfterAnAbnormalEnd(benchmark::State& state) { StartToMainFrame(state, true); }
BENCHMARK(BM_StartToMainFrameWithDocument)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartAfterAnAbnormalEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
