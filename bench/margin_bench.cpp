// The margin pane on every horizontal scroll: 32 staves, the scroll crossing
// a key change on all of them (so every key of the miniature score changes
// and its prolog is laid out again), then the pane repainted. Goal: the
// update and the repaint together under 5 ms. Reference in the same
// process: the repaint alone, with nothing changed. Each figure is printed
// with the machine's load.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>

#include <QApplication>

#include "grafton/CMarginView.h"
#include "grafton/DCsvBase.h"
#include "grafton/MCMusicFont.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"

namespace {

// Measures the margin pane's update and repaint as the scroll position jumps back and forth over a
// key change. A scene built once holds a two-measure score, a host window and the pane as its
// child, and has already been rebuilt and painted before timing starts. The first benchmark
// alternates between two scroll positions and updates the pane at the matching time. The second
// repaints the same pane without touching it, so the difference between the two is the cost of the
// update.
constexpr int kStaves = 32;
constexpr int kStaffStep = 1800;

double Load() {
  double load[1] = {0.0};
  // getloadavg returns how many samples it filled in; -1 in the output means that the load was not
  // available.
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

class Host : public CWnd {
 public:
  Host() { CreateEx(0, AfxRegisterWndClass(0), "Score", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 3000, nullptr, 0); }
  ~Host() override { DestroyWindow(); }
};

// Places a sign at the very start of its measure and on the measure's own track; time and track
// are set before the measure takes it as a child.
template <class E>
void AddSign(ECMeasure* measure, E* sign) {
  MCTime at = *measure->GetTime();
  sign->SetTime(&at);
  sign->SetVoiceTrack(0, measure->GetTrack());
  measure->AddChild(sign, 0);
}

// The document, the host and the pane, made once.
struct Scene {
  MCOpusDoc* doc = nullptr;
  ECConductor* conductor = nullptr;
  Host* host = nullptr;
  CMarginView* margin = nullptr;

  Scene() {
    RegisterDisplayData();
    doc = new MCOpusDoc;
    ECPerformance* perf = doc->CreatePerformance(TRUE);
    ECPerformance::SetActivePerformance(perf);
    conductor = dynamic_cast<ECConductor*>(perf->GetChildren()->GetHead());
    for (int i = 1; i <= kStaves; ++i) conductor->GetTrack(1, i, 1);
    auto* meter = new ECMeter(4, 4, ECMeter::kCommonTime);
    MCTime zero(0.0f);
    meter->SetTime(&zero);
    conductor->GetConductorStaff()->GetMeterEnv()->AddChild(meter, 1);
    // In 4/4 from time 0, measure 2 covers 4 to 8, so 7.999 falls just inside it; the second key
    // goes there.
    conductor->GetMeasure(0, MCTime(7.999f), 1, 1);
    for (int i = 1; i <= kStaves; ++i) {
      ECMeasure* first = conductor->GetMeasure(i, 1);
      AddSign(first, new ECClef(i % 2 ? 0 : 3));
      AddSign(first, new ECKey(1, 0, 0));
      // Differs from the key in measure 1 on each staff, so crossing the barline changes all 32.
      AddSign(conductor->GetMeasure(i, 2), new ECKey(0, 4, 0));
      conductor->GetTrack(1, i, 0)->AddChild(new ECText(3, CString("Staff")), 1);
      if (auto* data = dynamic_cast<DCsvBase*>(first->GetData(2, 1)))
        data->SetPosition(0, -600 - (i - 1) * kStaffStep, 0, 0);
    }
    // Called for its effect, as the result is dropped; it starts at 0 and so takes in the
    // conductor's staff too.
    for (int i = 0; i <= kStaves; ++i) conductor->GetTrack(1, i, 0)->GetData(2, 1);
    host = new Host;
    {
      // The music font measured as the view's first paint does.
      CClientDC dc(host);
      // The mode comes first, because the fixed mapping modes ignore the extents. 1440 units then
      // span 96 pixels with y pointing up, so a staff step of 1800 is 120 pixels.
      dc.SetMapMode(MM_ANISOTROPIC);
      dc.SetWindowExt(1440, 1440);
      dc.SetViewportExt(96, -96);
      MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
      MCMusicFont::GetMusicFont()->UpdateFontMetrics(&dc);
    }
    margin = new CMarginView;
    margin->Create(AfxRegisterWndClass(0), "margin", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 2900), host, 42);
    margin->SetDocument(doc);
    margin->SetViewportExtent(96);
    margin->SetRebuildPending(1);
    margin->Rebuild();
    margin->SetRebuildPending(0);
    margin->Invalidate(FALSE);
    margin->UpdateWindow();
  }
};

// The scene is never deleted: static destructors would run after main has already destroyed its
// QApplication.
Scene& TheScene() {
  static Scene* scene = new Scene;
  return *scene;
}

void Repaint(CMarginView* margin) {
  margin->Invalidate(FALSE);
  // Paints at once instead of leaving it to the event loop, so the cost falls inside the caller's
  // timing.
  margin->UpdateWindow();
  PfUiProcessPending();
}

void BM_MarginScrollPastAKeyChange(benchmark::State& state) {
  Scene& s = TheScene();
  // Times and offsets go in pairs: the first pass scrolls to 3000 at time 4, where measure 2
  // brings the new key, the next returns to 0 at time 0. Each pass thus crosses the change.
  MCTime times[2] = {MCTime(4.0f), MCTime(0.0f)};
  int x[2] = {3000, 0};
  int i = 0;
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The update depends on the offset being reported as changed; with the same x twice running,
    // the pass could time a bare repaint.
    if (s.margin->SetScrollOffset(x[i], 0)) s.margin->UpdateAtTime(s.conductor, times[i]);
    Repaint(s.margin);
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    i ^= 1;
  }
  state.counters["update_and_repaint_ms"] = total / (double)state.iterations();
  state.counters["staves"] = kStaves;
  state.counters["goal_ms"] = 5;
  state.counters["load"] = Load();
}
BENCHMARK(BM_MarginScrollPastAKeyChange)->Unit(benchmark::kMillisecond);

// The reference: the same repaint, nothing changed.
void BM_ReferenceRepaintOnly(benchmark::State& state) {
  // Shares the scene with the scroll benchmark and repaints it at whichever offset that one left.
  Scene& s = TheScene();
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Repaint(s.margin);
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["repaint_ms"] = total / (double)state.iterations();
  state.counters["load"] = Load();
}
BENCHMARK(BM_ReferenceRepaintOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A platform chosen in the environment wins; offscreen is the fallback. It must be set before
  // the QApplication is made.
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  PfUiInitialize();
  PfRegisterSuiteFonts();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
