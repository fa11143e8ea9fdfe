// The mixer's level timer over a document of 64 staves, full layout, the
// window wide enough to show every strip, the level mailbox fed for every
// track before each cycle: one cycle (levels taken, 65 meters' ballistics,
// band repaints flushed to the screen) in thread CPU time. Goal: at most
// 333 us a cycle, so that 30 cycles a second take at most 1% of a core.
// A shared machine's other work shows in single cycles and in whole runs:
// the figure is the median cycle of each of several rounds, reported as the
// median round with the lowest and highest beside it. Beside it in the same
// rounds: the same cycle with whole-meter repaints (the ratio is reported),
// a cycle with nothing to repaint, and the load average before and after.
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

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

const int kRounds = 9;
const int kCyclesPerRound = 300;

// Per round: the median cycle of each kind, and the mean over both kinds of
// the timer's work and of the flush.
struct Round {
  double band, whole, idle, timerPart, flushPart;
};

Round RunRound(Setup& s, int* cycle) {
  std::vector<double> band, whole, idle;
  s.timerUs = s.flushUs = 0;
  for (int i = 0; i < kCyclesPerRound; ++i) {
    // Alternate the two kinds of repaint so that both see the same load.
    CMeter::s_bWholeRepaint = 0;
    band.push_back(s.Cycle((*cycle)++));
    CMeter::s_bWholeRepaint = 1;
    whole.push_back(s.Cycle((*cycle)++));
  }
  CMeter::s_bWholeRepaint = 0;
  const double timerPart = s.timerUs / (2.0 * kCyclesPerRound), flushPart = s.flushUs / (2.0 * kCyclesPerRound);
  // Cycles with nothing to repaint (no input, the meters at rest): what the
  // timer costs apart from painting.
  for (int i = 0; i < 100; ++i) {
    const double a = ThreadCpuUs();
    s.mixer->OnTrackTimer();
    PfUiProcessPending();
    if (i >= 50) idle.push_back(ThreadCpuUs() - a);
  }
  return Round{Median(band), Median(whole), Median(idle), timerPart, flushPart};
}

void BM_MixerTimerCycle(benchmark::State& state) {
  Setup& s = TheSetup();
  const int strips = s.mixer->GetStripArea().GetTrackCount();
  CRect area;
  s.mixer->GetStripArea().GetClientRect(&area);
  const double loadBefore = LoadAverage();
  int cycle = 0;
  std::vector<Round> rounds;
  for (auto _ : state)
    for (int r = 0; r < kRounds; ++r) rounds.push_back(RunRound(s, &cycle));
  auto pick = [&](double Round::*field) {
    std::vector<double> v;
    for (const Round& r : rounds) v.push_back(r.*field);
    return v;
  };
  const std::vector<double> band = pick(&Round::band), whole = pick(&Round::whole);
  const double bandUs = Median(band), wholeUs = Median(whole);
  state.counters["band_median_us"] = bandUs;
  state.counters["band_min_us"] = *std::min_element(band.begin(), band.end());
  state.counters["band_max_us"] = *std::max_element(band.begin(), band.end());
  state.counters["whole_median_us"] = wholeUs;
  state.counters["whole_min_us"] = *std::min_element(whole.begin(), whole.end());
  state.counters["whole_max_us"] = *std::max_element(whole.begin(), whole.end());
  state.counters["whole_over_band"] = bandUs > 0 ? wholeUs / bandUs : 0;
  state.counters["idle_median_us"] = Median(pick(&Round::idle));
  state.counters["timer_part_us"] = Median(pick(&Round::timerPart));
  state.counters["flush_part_us"] = Median(pick(&Round::flushPart));
  state.counters["rounds"] = (double)rounds.size();
  state.counters["strips"] = strips;
  state.counters["strip_area_px"] = area.Width();
  state.counters["all_strips_shown"] = area.Width() >= strips * CMixerWnd::s_sizeStrip.cx ? 1 : 0;
  state.counters["goal_us"] = 333;
  state.counters["goal_met"] = bandUs <= 333 ? 1 : 0;
  state.counters["load_before"] = loadBefore;
  state.counters["load_after"] = LoadAverage();
}
BENCHMARK(BM_MixerTimerCycle)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
