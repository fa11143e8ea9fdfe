// A hot-key step on the notes page of the music palette: the Right arrow
// chooses the next shorter value, the page updates and publishes its kind,
// and the nine value buttons are redrawn by the notation view's drawing and
// flushed to the screen. Goal: under 16 ms a step (one frame at 60 Hz).
// Beside it in the same rounds, as reference: the same step's page work
// alone (no repaint flushed) and a flush with nothing to repaint; the load
// average before and after. Each figure is the median step of a round,
// reported as the median round with the lowest and highest beside it.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <algorithm>
#include <string>
#include <vector>

#include "glyphery/GlypheryIds.h"
#include "glyphery/GlypheryPages.h"
#include "grafton/DCsvBase.h"
#include "grafton/DrawMusicButton.h"
#include "grafton/MCMusicFont.h"
#include "interface/CMusicWnd.h"
#include "interface/document/MCHotKey.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/document/SCInterface.h"
#include "kernwood/states/SCBase.h"
#include "platform/graphics_qt.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"
#include "sequencer/Sequencer.h"

extern "C" int InitPlugins();

namespace {

double LoadAverage() {
  double load = -1.0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1.0;
    std::fclose(f);
  }
  return load;
}

double ThreadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Setup {
  Setup() {
    char pattern[] = "/tmp/palette-bench-XXXXXX";
    const std::string dir = mkdtemp(pattern) ? pattern : "/tmp";
    setenv("PF_PROFILE_DIR", (dir + "/profile").c_str(), 1);
    static int argc = 1;
    static char arg0[] = "palette_bench";
    static char* argv[] = {arg0, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
    PfProfileTestReset();
    PfUiInitialize();
    PfRegisterFontFolder("/usr/share/fonts/truetype/liberation");
    PfRegisterSuiteFonts();
    AfxRegisterFrameworkStrings();
    InitSequencer();
    InitPlugins();
    RegisterDisplayData();
    MCMusicFont::RebuildForTest();
    MCMusicButton::SetDrawItemFunc(&DrawMusicButton);
    frame = new CFrameWnd;
    frame->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(20, 20, 900, 700));
    client = new CWnd;
    client->CreateEx(0, AfxRegisterWndClass(0), "client", WS_CHILD | WS_VISIBLE, CRect(0, 40, 860, 640), frame, 0xE900);
    doc = new MCOpusDoc;
    doc->OnNewDocument();
    MCOpusDoc::SetActiveDoc(doc);
    palette = new CMusicWnd(frame, client);
    frame->ShowControlBar(palette, TRUE, FALSE);
    palette->SelectPage(0);
    notes = dynamic_cast<CPageNotes*>(palette->GetPage(0));
    SCMode(1502).DoState();
    key.SetInput(VK_RIGHT, FALSE, FALSE, FALSE);
    PfUiProcessPending();
  }
  void Step() {
    SCHotKey state(5002);
    state.SetHotKey(&key);
    palette->OnUpdate(5002, &state);
    // Every value button is drawn again, not only the two that changed.
    for (UINT id = IDC_NOTE_FIRST; id <= IDC_NOTE_LAST; ++id)
      if (MCMusicButton* button = notes->GetButton(id)) button->Invalidate(FALSE);
  }
  CFrameWnd* frame = nullptr;
  CWnd* client = nullptr;
  MCOpusDoc* doc = nullptr;
  CMusicWnd* palette = nullptr;
  CPageNotes* notes = nullptr;
  MCHotKey key;
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

const int kRounds = 7;
const int kStepsPerRound = 60;

void BM_PaletteHotKeyStep(benchmark::State& state) {
  Setup& s = TheSetup();
  if (!s.notes) {
    state.SkipWithError("the notes page is missing");
    return;
  }
  const double loadBefore = LoadAverage();
  std::vector<double> steps, pageOnly, idle;
  for (auto _ : state)
    for (int r = 0; r < kRounds; ++r) {
      std::vector<double> step, page, none;
      for (int i = 0; i < kStepsPerRound; ++i) {
        // The whole step: choice, page update, buttons redrawn and flushed.
        double a = ThreadCpuUs();
        s.Step();
        PfUiProcessPending();
        step.push_back(ThreadCpuUs() - a);
        // Reference: the page's work without the flush, then the flush of it.
        a = ThreadCpuUs();
        s.Step();
        page.push_back(ThreadCpuUs() - a);
        PfUiProcessPending();
        a = ThreadCpuUs();
        PfUiProcessPending();
        none.push_back(ThreadCpuUs() - a);
      }
      steps.push_back(Median(step));
      pageOnly.push_back(Median(page));
      idle.push_back(Median(none));
    }
  const double stepUs = Median(steps);
  state.counters["step_median_ms"] = stepUs / 1000.0;
  state.counters["step_min_ms"] = *std::min_element(steps.begin(), steps.end()) / 1000.0;
  state.counters["step_max_ms"] = *std::max_element(steps.begin(), steps.end()) / 1000.0;
  state.counters["page_only_median_ms"] = Median(pageOnly) / 1000.0;
  state.counters["idle_flush_median_ms"] = Median(idle) / 1000.0;
  state.counters["goal_ms"] = 16;
  state.counters["goal_met"] = stepUs <= 16000 ? 1 : 0;
  state.counters["load_before"] = loadBefore;
  state.counters["load_after"] = LoadAverage();
}
BENCHMARK(BM_PaletteHotKeyStep)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
