// The wave view over 16 wave tracks holding 2,000 clips (125 a track, 2 s
// each, one every 3 s, on 200 measures at 120 quarters a minute), its wave
// area 1280 x 800 pixels: a full redraw at the default 0.02 and at 0.5
// seconds a pixel (every clip in sight), and one zoom step, which lays every
// clip out again and redraws; beside them, the scrolling view of
// scrollview_bench.cpp drawing its cells over the same size. Goals: a full
// redraw under 16 ms, a zoom step under 20 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <iterator>

#include "interface/controls/MCScrollView.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/document/MCOpusTemplate.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/ui_qt.h"
#include "sequencer/CSequence.h"
#include "sequencer/Sequencer.h"
#include "sonoscope/CWaveWnd.h"
#include "sonoscope/SonoscopeIds.h"
#include "view_bench_host.h"

namespace {

using namespace viewbench;

const int kWidth = 1280, kHeight = 800, kTracks = 16, kClips = 2000;

void Fill(MCOpusDoc* doc) {
  ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
  ECConductorStaff* cs = conductor->GetConductorStaff();
  MCTime zero(0.0f);
  auto* meter = new ECMeter(4, 4, ECMeter::kComputeType);
  meter->SetTime(&zero);
  cs->GetMeterEnv()->AddChild(meter, 1);
  auto* tempo = new ECTempo;
  tempo->SetValue(120.0f);
  tempo->SetTime(&zero);
  cs->GetTempoEnv()->AddChild(tempo, 1);
  conductor->GetMeasure(0, MCTime(200 * 4.0f - 0.001f), 1, 1);
  for (int k = 1; k <= kTracks; ++k) conductor->GetTrack(2, k, 1);
  for (int i = 0; i < kClips; ++i) {
    const int track = i % kTracks + 1;
    CString name;
    name.Format("/waves/take %d of track %d.wav", i / kTracks + 1, track);
    auto* wave = new ECWave(name);
    wave->SetVoiceTrack(0, track);
    MCTime at((i / kTracks) * 6.0f + (track % 3));  // quarters: 3 s apart, staggered
    wave->SetTime(&at);
    MCTime length;
    length.SetMode(MCTime::kClock);
    length.SetSeconds(2.0f);
    wave->SetDuration(&length);
    conductor->GetTrack(2, track, 0)->AddChild(wave, 1);
  }
}

struct Setup {
  Setup() {
    CMDIFrameWnd* main = StartHost("waveview-bench", CSize(kWidth + 500, kHeight + 500));
    doc = OpenDocument(&Fill, &frame);
    frame->ActivateFrame(SW_SHOWNORMAL);
    area = frame->GetScrollView();
    // The tracks were made after the view looked: it takes them now.
    frame->GetPanelView()->SetTrackCount(kTracks);
    frame->GetPanelView()->UpdateDocument();
    area->SetRange();
    frame->MoveWindow(0, 0, kWidth + 300, kHeight + 200);
    PfUiProcessPending();
    FitClient(frame, area, kWidth, kHeight);
    cells = MakeCells(main, kWidth, kHeight);
  }
  void Scale(float scale) {
    area->SetScale(scale);
    area->MCScrollView::ScrollTo(CPoint(0, 0));
    PfUiProcessPending();
  }
  MCOpusDoc* doc = nullptr;
  CWaveWnd* frame = nullptr;
  CWaveScrollView* area = nullptr;
  Cells* cells = nullptr;
};

Setup& The() {
  static Setup setup;
  return setup;
}

void Counters(benchmark::State& state) {
  CRect r;
  The().area->GetClientRect(&r);
  state.counters["width"] = r.Width();
  state.counters["height"] = r.Height();
  state.counters["clips"] = The().area->GetWaveCount(-1);
}

void BM_ReferenceCellsFullRedraw(benchmark::State& state) {
  Setup& s = The();
  for (auto _ : state) Redraw(s.cells);
}

// Argument: thousandths of a second a pixel.
void BM_FullRedraw(benchmark::State& state) {
  Setup& s = The();
  s.Scale((float)state.range(0) / 1000.0f);
  for (auto _ : state) Redraw(s.area);
  Counters(state);
}

void BM_ZoomStep(benchmark::State& state) {
  Setup& s = The();
  s.Scale(0.02f);
  bool in = true;
  for (auto _ : state) {
    s.frame->SendMessage(WM_COMMAND, in ? ID_WAVE_ZOOM_IN : ID_WAVE_ZOOM_OUT);
    PfUiProcessPending();
    in = !in;
  }
  Counters(state);
}

BENCHMARK(BM_ReferenceCellsFullRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedraw)->Arg(20)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
