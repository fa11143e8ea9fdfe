// The event list filled through the program, headless: a standard MIDI file
// of 27,000 notes on 9 tracks opened as the command line opens it, the
// Tools menu's "Event List" command, and a click on the performance in the
// list's tree, while a 10 ms timer runs on the interface thread. Counters:
// "first_rows_ms" (from the click to the first rows listed; the fill starts
// 500 ms after the choice), "settled_ms" (to every row listed, none added
// for 300 ms after), "max_gap_ms" (the longest the window did not answer: the
// largest gap between timer messages), "max_gap_cpu_ms" (the interface
// thread's own time within that gap; the rest is the machine's other work),
// "max_gap_at_ms" and "max_gap_rows" (when it ended and the rows listed then)
// and "rows". Goal: no gap above 50 ms.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CMusicApp.h"
#include "app/MCHeap.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/states/Preferences.h"
#include "platform/graphics_qt.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"
#include "program_start.h"

namespace {

constexpr int kTracks = 9, kNotesPerTrack = 3000;

void VarLen(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t bytes[5];
  int n = 0;
  do {
    bytes[n++] = v & 0x7F;
    v >>= 7;
  } while (v);
  while (n--) out.push_back(bytes[n] | (n ? 0x80 : 0));
}

void Chunk(std::ofstream& f, const char* id, const std::vector<uint8_t>& data) {
  const uint32_t n = (uint32_t)data.size();
  f.write(id, 4);
  const char size[4] = {(char)(n >> 24), (char)(n >> 16), (char)(n >> 8), (char)n};
  f.write(size, 4);
  f.write((const char*)data.data(), (std::streamsize)data.size());
}

// Type 1, 480 ticks a quarter: a tempo track, then tracks of eighth notes.
void WriteMidi(const std::string& path) {
  std::ofstream f(path, std::ios::binary);
  Chunk(f, "MThd", {0, 1, 0, (uint8_t)(kTracks + 1), 0x01, 0xE0});
  Chunk(f, "MTrk", {0, 0xFF, 0x58, 4, 4, 2, 24, 8, 0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xFF, 0x2F, 0});
  for (int t = 0; t < kTracks; ++t) {
    std::vector<uint8_t> d;
    for (int i = 0; i < kNotesPerTrack; ++i) {
      const uint8_t key = (uint8_t)(48 + (i * 5 + t * 3) % 36);
      VarLen(d, 0);
      d.insert(d.end(), {(uint8_t)(0x90 | t), key, 90});
      VarLen(d, 240);
      d.insert(d.end(), {(uint8_t)(0x80 | t), key, 0});
    }
    d.insert(d.end(), {0, 0xFF, 0x2F, 0});
    Chunk(f, "MTrk", d);
  }
}

double ThreadCpuMs() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

CView* FindView(MCOpusDoc* doc, const char* cls) {
  for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
    CView* view = doc->GetNextView(pos);
    if (std::string(view->GetRuntimeClass()->m_lpszClassName) == cls) return view;
  }
  return nullptr;
}

void BM_EventListFillOfAMidiFileThroughTheProgram(benchmark::State& state) {
  char folder[] = "/tmp/eventlist-program-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string dir = folder, midi = dir + "/Many notes.mid";
  WriteMidi(midi);
  setenv("PF_PROFILE_DIR", (dir + "/profile").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
  static char arg0[] = "corvale";
  static std::string path = midi;
  static char* argv[] = {arg0, path.data(), nullptr};
  static int argc = 2;
  PrepareHeap();
  // The program stays up until the process ends: its shut-down is not measured.
  new QApplication(argc, argv);
  PrepareProgramStart();
  // The question before listing many events is answered once for all.
  SaveIntPreference("Settings\\Interface\\Warnings\\17421", "DontWarn", 1);
  PfProfileFlush();
  auto* app = new CMusicApp;
  app->argc = argc;
  app->argv = argv;
  if (!app->InitInstance()) {
    state.SkipWithError("the program did not start");
    return;
  }
  PfUiProcessPending();
  auto* frame = dynamic_cast<CMainFrame*>(app->m_pMainWnd);
  MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
  if (!frame || !doc) {
    state.SkipWithError("no document");
    return;
  }
  frame->SendMessage(WM_COMMAND, 38633);  // Tools > Event List
  PfUiProcessPending();
  CView* listView = FindView(doc, "CTabulonView");
  CView* treeView = FindView(doc, "CMidiTreeView");
  if (!listView || !treeView) {
    state.SkipWithError("the event list is not beside the program");
    return;
  }
  CFrameWnd* window = listView->GetParentFrame();
  frame->MDIActivate(window);
  frame->MDIMaximize(window);
  PfUiProcessPending();
  HWND list = ::GetWindow(listView->m_hWnd, GW_CHILD);
  HWND tree = ::GetWindow(treeView->m_hWnd, GW_CHILD);
  HTREEITEM root = (HTREEITEM)::SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
  RECT r{};
  memcpy(&r, &root, sizeof root);
  ::SendMessage(tree, TVM_GETITEMRECT, TRUE, (LPARAM)&r);
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  const LRESULT expected = kTracks * kNotesPerTrack;
  double maxGap = 0, maxGapCpu = 0, firstRows = -1, settled = -1, gapAt = -1, gapRows = -1;
  LRESULT rows = 0;
  for (auto _ : state) {
    QElapsedTimer clock, last;
    QTimer timer;
    double lastCpu = ThreadCpuMs();
    QObject::connect(&timer, &QTimer::timeout, [&] {
      const double gap = (double)last.nsecsElapsed() / 1e6;
      const double cpu = ThreadCpuMs();
      if (gap > maxGap) {
        maxGap = gap;
        maxGapCpu = cpu - lastCpu;
        gapAt = (double)clock.nsecsElapsed() / 1e6;
        gapRows = (double)::SendMessage(list, LVM_GETITEMCOUNT, 0, 0);
      }
      lastCpu = cpu;
      last.restart();
    });
    timer.start(10);
    clock.start();
    // The first gap is counted from the click.
    last.start();
    ::SendMessage(tree, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessage(tree, WM_LBUTTONUP, 0, at);
    // Settled: every row there and none added for 300 ms.
    double changed = 0;
    while (clock.elapsed() < 60000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      PfUiProcessPending();
      const LRESULT now = ::SendMessage(list, LVM_GETITEMCOUNT, 0, 0);
      const double ms = (double)clock.nsecsElapsed() / 1e6;
      if (now != rows) {
        rows = now;
        changed = ms;
      }
      if (rows > 0 && firstRows < 0) firstRows = ms;
      if (rows >= expected && ms - changed > 300) {
        settled = changed;
        break;
      }
    }
    timer.stop();
    state.SetIterationTime(settled > 0 ? settled / 1e3 : 60.0);
  }
  state.counters["rows"] = (double)rows;
  state.counters["first_rows_ms"] = firstRows;
  state.counters["settled_ms"] = settled;
  state.counters["max_gap_ms"] = maxGap;
  // The interface thread's own time within that gap (the rest is the
  // machine's other work), when the gap ended and the rows listed then.
  state.counters["max_gap_cpu_ms"] = maxGapCpu;
  state.counters["max_gap_at_ms"] = gapAt;
  state.counters["max_gap_rows"] = gapRows;
  PfSetMessageBoxHook(nullptr);
  // The program keeps running until the process ends; its files go now.
  if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) state.SkipWithError("the folder stayed");
}

BENCHMARK(BM_EventListFillOfAMidiFileThroughTheProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  fflush(stdout);
  _exit(0);
}
