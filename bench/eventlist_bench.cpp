// The event list over a performance of 100,000 notes on 16 staves, the whole
// performance chosen and the large-selection question switched off by its
// "DontWarn" preference: the fill on its worker thread, with the longest time
// the interface thread was busy (the largest gap between 10 ms timer
// messages, counter "max_gap_ms"), beside a synchronous fill of the same rows
// in the same run (counter "max_gap_cpu_ms": the interface thread's own time
// within that gap); sorting the rows by Start; scrolling the list by a page.
// Goals: the fill within 3 s with no gap above 50 ms; the sort under 500 ms;
// a page scroll under 16 ms.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <iterator>

#include "interface/document/MCOpusDoc.h"
#include "interface/document/MCOpusTemplate.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "platform/ui_qt.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "sequencer/Sequencer.h"
#include "tabulon/CTabulonCtrl.h"
#include "tabulon/CTabulonView.h"
#include "tabulon/CTabulonWnd.h"
#include "view_bench_host.h"

namespace {

using namespace viewbench;

constexpr int kStaves = 16;
constexpr int kMeasures = 391;  // 16 notes a measure: 6,256 a staff, 100,096 in all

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
  for (int s = 1; s <= kStaves; ++s) static_cast<ECStaff*>(conductor->GetTrack(1, s, 1))->SetStaffEmpty(0);
  conductor->GetMeasure(0, MCTime(kMeasures * 4.0f - 0.001f), 1, 1);
  for (int s = 1; s <= kStaves; ++s)
    for (int m = 1; m <= kMeasures; ++m) {
      ECMeasure* measure = conductor->GetMeasure(s, m);
      if (!measure) continue;
      for (int c = 0; c < 16; ++c) {
        MCTime at((m - 1) * 4.0f + c * 0.25f);
        auto* note = new ECNote(at, MCTime(0.25f));
        note->SetTime(&at);
        note->SetVoiceTrack(0, s);
        measure->AddChild(note, 1);
        if (auto* data = dynamic_cast<DCsqNote*>(note->GetData(0, 1))) {
          FCMidi on(0x90u | ((DWORD)(40 + (c * 7 + m) % 48) << 8) | ((DWORD)100 << 16));
          data->SetNoteOnData(on);
        }
      }
    }
}

struct Setup {
  Setup() {
    StartHost("eventlist-bench", CSize(1280, 900));
    SaveIntPreference("Settings\\Interface\\Warnings\\17421", "DontWarn", 1);
    doc = OpenDocument(&Fill, &frame);
    frame->ActivateFrame(SW_SHOWNORMAL);
    frame->MoveWindow(0, 0, 1200, 800);
    PfUiProcessPending();
    list = &frame->GetListView()->GetTabulonCtrl();
    list->SetAutoSort(0);
    whole.AddTail(doc->GetBaseEvent());
  }
  MCOpusDoc* doc = nullptr;
  CTabulonWnd* frame = nullptr;
  CTabulonCtrl* list = nullptr;
  CTypedPtrList<MCEventList, ECBase*> whole;
};

Setup& The() {
  static Setup setup;
  return setup;
}

// The fill on its worker, with a 10 ms timer on the interface thread.
void BM_FillOnWorker(benchmark::State& state) {
  Setup& s = The();
  double maxGap = 0, maxGapCpu = 0;
  for (auto _ : state) {
    s.list->StartAddThread(&s.whole);
    s.list->StartFill();
    QElapsedTimer last;
    last.start();
    QTimer timer;
    auto cpu = [] {
      rusage u{};
      getrusage(RUSAGE_THREAD, &u);
      return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    };
    double lastCpu = cpu();
    QObject::connect(&timer, &QTimer::timeout, [&] {
      const double gap = (double)last.nsecsElapsed() / 1e6;
      const double c = cpu();
      if (gap > maxGap) {
        maxGap = gap;
        maxGapCpu = c - lastCpu;
      }
      lastCpu = c;
      last.restart();
    });
    timer.start(10);
    while (s.list->IsFilling()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    timer.stop();
  }
  state.counters["rows"] = s.list->GetItemCount();
  state.counters["max_gap_ms"] = maxGap;
  // The interface thread's own time within that gap: the rest is the
  // machine's other work.
  state.counters["max_gap_cpu_ms"] = maxGapCpu;
}

// The same rows added on the interface thread in one go: the reference.
void BM_FillSynchronous(benchmark::State& state) {
  Setup& s = The();
  for (auto _ : state) {
    s.list->DeleteAllRows();
    ACFindMidiEvents find;
    find.BypassNone();
    find.Apply(s.doc->GetBaseEvent());
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) s.list->AddEvent(find.GetEvents().GetNext(pos), -1);
  }
  state.counters["rows"] = s.list->GetItemCount();
}

void BM_SortByStart(benchmark::State& state) {
  Setup& s = The();
  bool byStart = false;
  for (auto _ : state) {
    // Alternate with Data1, so that each sort has work to do.
    s.list->SortByColumn(byStart ? 2 : 5);
    byStart = !byStart;
  }
  state.counters["rows"] = s.list->GetItemCount();
}

void BM_PageScroll(benchmark::State& state) {
  Setup& s = The();
  bool down = true;
  for (auto _ : state) {
    s.list->SendMessage(WM_VSCROLL, down ? SB_PAGEDOWN : SB_PAGEUP);
    s.list->UpdateWindow();
    down = !down;
  }
  state.counters["rows"] = s.list->GetItemCount();
}

BENCHMARK(BM_FillSynchronous)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FillOnWorker)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SortByStart)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_PageScroll)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
