// The mixer's level timer over a document of 64 staves, full layout, the
// window wide enough to show every strip, the level mailbox fed for every
// track before each cycle: one cycle (levels taken, 65 meters' ballistics,
// band repaints flushed to the screen) in thread CPU time, the median and
// the mean of 300 cycles. Goal: at most 333 us a cycle, so that 30 cycles a
// second take at most 1% of a core. Also: a cycle with nothing to repaint.
// Beside it in the same run: the same cycle with whole-meter repaints (the
// ratio is reported), and the load average before and after.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "interface/document/MCOpusDoc.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "mixer/CMixerWnd.h"
#include "platform/media_testing.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"
#include "portlane/CPortlane.h"
#include "sequencer/CHighlightMgr.h"
#include "sequencer/CSequence.h"
#include "sequencer/Sequencer.h"

namespace {

enum : UINT { IDR_MAIN = 128 };
const PfMenuEntry kMenu[] = {
    {MF_POPUP | MF_END, 0, "&File"},
    {MF_STRING | MF_END, ID_APP_EXIT, "E&xit"},
};
const int kStaves = 64;

class BenchApp : public CWinApp {
 public:
  BenchApp() : CWinApp("MixerWindowBench") {}
};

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

struct Setup {
  Setup() {
    char pattern[] = "/tmp/mixer-bench-XXXXXX";
    const std::string dir = mkdtemp(pattern) ? pattern : "/tmp";
    setenv("PF_PROFILE_DIR", (dir + "/profile").c_str(), 1);
    // A screen wide enough for 64 strips beside the master.
    const std::string screen = dir + "/screen.json";
    if (FILE* f = std::fopen(screen.c_str(), "w")) {
      std::fputs(
          "{\"screens\": [{\"name\": \"wide\", \"x\": 0, \"y\": 0, \"width\": 5200, \"height\": 900, "
          "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}",
          f);
      std::fclose(f);
    }
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    static int argc = 1;
    static char arg0[] = "mixer_window_bench";
    static char* argv[] = {arg0, nullptr};
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str());
    new QApplication(argc, argv);
    PfProfileTestReset();
    PfMediaTestReset();
    PfUiInitialize();
    AfxRegisterFrameworkStrings();
    RegisterMenuTable("mixer-bench", IDR_MAIN, kMenu, std::size(kMenu));
    if (CPortlane* portlane = CPortlane::InitPortlane()) portlane->Initialize(MD_INIT_MIDI);
    InitSequencer();
    app = new BenchApp;
    frame = new CMDIFrameWnd;
    frame->LoadFrame(IDR_MAIN);
    frame->EnableDocking(CBRS_ALIGN_ANY);
    app->m_pMainWnd = frame;
    frame->MoveWindow(0, 0, 5000, 700);
    frame->ShowWindow(SW_SHOWNORMAL);
    doc = new MCOpusDoc;
    doc->OnNewDocument();
    ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
    for (int i = 1; i <= kStaves; ++i) conductor->GetTrack(1, i, 1);
    auto* tempo = new ECTempo;
    tempo->SetValue(120.0f);
    MCTime zero(0.0f);
    tempo->SetTime(&zero);
    conductor->GetConductorStaff()->GetTempoEnv()->AddChild(tempo, 1);
    MCOpusDoc::SetActiveDoc(doc);
    SaveIntPreference("Components\\Mixer", "Layout", 2);
    mixer = new CMixerWnd(frame, CWnd::FromHandle(frame->m_hWndMDIClient));
    mixer->StopTrackTimer();  // the cycles are driven here
    PfUiProcessPending();
    levels = doc->GetSequence()->GetMeterLevelMgr();
    levels->UpdateTrackCount();
  }
  // Every track gets a level that moves from cycle to cycle.
  void Feed(int cycle) {
    for (int t = 1; t <= kStaves; ++t)
      levels->SetMeterLevel((unsigned)t, (unsigned)(64 + 63 * std::sin(cycle * 0.7 + t)), 0);
  }
  // One timer cycle, flushed to the screen; its thread CPU time in us.
  double Cycle(int cycle) {
    Feed(cycle);
    const double start = ThreadCpuUs();
    mixer->OnTrackTimer();
    const double mid = ThreadCpuUs();
    PfUiProcessPending();
    const double end = ThreadCpuUs();
    timerUs += mid - start;
    flushUs += end - mid;
    return end - start;
  }
  BenchApp* app = nullptr;
  CMDIFrameWnd* frame = nullptr;
  MCOpusDoc* doc = nullptr;
  CMixerWnd* mixer = nullptr;
  CMeterLevelMgr* levels = nullptr;
  // Thread CPU time spent in the timer's work and in the flush to the screen.
  double timerUs = 0, flushUs = 0;
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

void BM_MixerTimerCycle(benchmark::State& state) {
  Setup& s = TheSetup();
  const int strips = s.mixer->GetStripArea().GetTrackCount();
  CRect area;
  s.mixer->GetStripArea().GetClientRect(&area);
  const double loadBefore = LoadAverage();
  int cycle = 0;
  std::vector<double> band, whole;
  for (auto _ : state) {
    // Alternate the two kinds of repaint so that both see the same load.
    CMeter::s_bWholeRepaint = 0;
    band.push_back(s.Cycle(cycle++));
    CMeter::s_bWholeRepaint = 1;
    whole.push_back(s.Cycle(cycle++));
  }
  CMeter::s_bWholeRepaint = 0;
  {
    // Cycles with nothing to repaint (no input, the meters at rest): what
    // the timer costs apart from painting.
    std::vector<double> idle;
    for (int i = 0; i < 200; ++i) {
      const double a = ThreadCpuUs();
      s.mixer->OnTrackTimer();
      PfUiProcessPending();
      if (i > 100) idle.push_back(ThreadCpuUs() - a);
    }
    std::sort(idle.begin(), idle.end());
    state.counters["idle_median_us"] = idle[idle.size() / 2];
  }
  // The median cycle: a shared machine's other work shows in single cycles.
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  auto mean = [](const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0.0 : sum / (double)v.size();
  };
  const double bandUs = median(band), wholeUs = median(whole);
  const size_t bandCycles = band.size(), wholeCycles = whole.size();
  state.counters["band_mean_us"] = mean(band);
  state.counters["whole_mean_us"] = mean(whole);
  state.counters["strips"] = strips;
  state.counters["timer_part_mean_us"] = s.timerUs / (double)(bandCycles + wholeCycles);
  state.counters["flush_part_mean_us"] = s.flushUs / (double)(bandCycles + wholeCycles);
  state.counters["strip_area_px"] = area.Width();
  state.counters["all_strips_shown"] = area.Width() >= strips * CMixerWnd::s_sizeStrip.cx ? 1 : 0;
  state.counters["band_median_us"] = bandUs;
  state.counters["whole_median_us"] = wholeUs;
  state.counters["whole_over_band"] = bandUs > 0 ? wholeUs / bandUs : 0;
  state.counters["goal_us"] = 333;
  state.counters["goal_met"] = bandUs <= 333 ? 1 : 0;
  state.counters["load_before"] = loadBefore;
  state.counters["load_after"] = LoadAverage();
}
BENCHMARK(BM_MixerTimerCycle)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace
