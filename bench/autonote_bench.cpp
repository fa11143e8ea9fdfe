// The automatic notation of a loaded file: the 900-bar anchor file
// (make_anchor_midi.py, written into a temporary folder when the benchmark
// runs), read with the interface's MIDI reader and notated whole by
// ProcessFileLoad; goal under 0.1 s. Then one note added in measure 450 of
// the notated score, through the command pipeline (phases 0 and 1 and
// Finish, no pagination); goal under 5 ms. Reference in the same process:
// reading the file alone. Each figure is printed with the machine's load.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "font_bench_main.h"
#include "grafton/CAutoNote.h"
#include "grafton/CNotationHost.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/FCValues.h"

#ifndef SUITE_SOURCE_DIR
#define SUITE_SOURCE_DIR "."
#endif

namespace {

double Load() {
  double load[1] = {0.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// The anchor file, written once per run.
const std::string& AnchorFile() {
  static std::string path;
  if (path.empty()) {
    char folder[] = "/tmp/autonote-bench-XXXXXX";
    if (!::mkdtemp(folder)) return path;
    const std::string out = std::string(folder) + "/anchor.mid";
    const std::string command =
        std::string("/usr/bin/python3 ") + SUITE_SOURCE_DIR + "/bench/make_anchor_midi.py " + out + " >/dev/null";
    if (std::system(command.c_str()) == 0) path = out;
  }
  return path;
}

void BM_ReadAnchorFile(benchmark::State& state) {
  if (AnchorFile().empty()) return state.SkipWithError("python3-mido could not write the anchor file");
  for (auto _ : state) {
    auto host = std::make_unique<CNotationHost>();
    if (!host->OpenMidiFile(AnchorFile().c_str())) return state.SkipWithError("the anchor file was not read");
    // Closing is no part of the reading (see below).
    state.PauseTiming();
    host.reset();
    MCOpusDoc::WaitThreadsFinished(FALSE);
    state.ResumeTiming();
  }
  state.counters["load"] = Load();
}
BENCHMARK(BM_ReadAnchorFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NotateAnchorFile(benchmark::State& state) {
  if (AnchorFile().empty()) return state.SkipWithError("python3-mido could not write the anchor file");
  for (auto _ : state) {
    state.PauseTiming();
    auto host = std::make_unique<CNotationHost>();
    if (!host->OpenMidiFile(AnchorFile().c_str())) return state.SkipWithError("the anchor file was not read");
    state.ResumeTiming();
    host->Notate();
    // Closing the document is no part of the notation; its tree is taken
    // apart on a thread of its own, which must not run into the next round.
    state.PauseTiming();
    host.reset();
    MCOpusDoc::WaitThreadsFinished(FALSE);
    state.ResumeTiming();
  }
  state.counters["load"] = Load();
}
BENCHMARK(BM_NotateAnchorFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// The anchor read and notated in the host: its performance, or null with
// the benchmark skipped.
ECPerformance* NotatedAnchor(CNotationHost& host, benchmark::State& state) {
  if (AnchorFile().empty()) {
    state.SkipWithError("python3-mido could not write the anchor file");
    return nullptr;
  }
  if (!host.OpenMidiFile(AnchorFile().c_str())) {
    state.SkipWithError("the anchor file was not read");
    return nullptr;
  }
  host.Notate();
  return host.GetPerformance();
}

// A quarter on the first beat of the measure, added without undo.
CCAdd* QuarterAtStartOf(ECMeasure* measure) {
  auto* note = new ECNote(*measure->GetTime(), MCTime(1.0f));
  note->SetVoiceTrack(0, 1);
  auto* add = new CCAdd(note, measure, FCMidi::MidiNull());
  add->SetSynchronous(1);
  add->SetCanUndo(0);
  return add;
}

// One note added to measure 450 of staff 1 of the notated score: the
// controller's preparation records the span, the passes notate it.
void BM_AddNoteInMeasure450(benchmark::State& state) {
  CNotationHost host;
  ECPerformance* perf = NotatedAnchor(host, state);
  if (!perf) return;
  ECMeasure* measure = perf->GetConductor()->GetMeasure(1, 450);
  if (!measure) return state.SkipWithError("no measure 450");
  // Printed apart: the first edit after the notation (first_ms), the one
  // that finds the engine's list positioned at the end of the file; and the
  // means of the batch's two phases (apply_ms) and of what the state ending
  // it runs (end_ms: Finish, and the other handlers of that state).
  typedef std::chrono::steady_clock Clock;
  auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  double first = -1.0, apply = 0.0, end = 0.0;
  for (auto _ : state) {
    const auto begin = Clock::now();
    CCAdd* add = QuarterAtStartOf(measure);
    MCCommandMgr::BeginNotify(perf);
    add->Apply(perf);
    const auto applied = Clock::now();
    MCCommandMgr::EndNotify(perf);
    const auto ended = Clock::now();
    if (first < 0.0) first = ms(begin, ended);
    apply += ms(begin, applied);
    end += ms(applied, ended);
  }
  const double n = (double)std::max<benchmark::IterationCount>(1, state.iterations());
  state.counters["first_ms"] = first;
  state.counters["apply_ms"] = apply / n;
  state.counters["end_ms"] = end / n;
  state.counters["load"] = Load();
}
BENCHMARK(BM_AddNoteInMeasure450)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same edit repeated for a profile: one note in each of measures 400 to
// 499 of staff 1 in turn, so that no measure grows a chord of many notes.
void BM_AddNoteAroundMeasure450(benchmark::State& state) {
  CNotationHost host;
  ECPerformance* perf = NotatedAnchor(host, state);
  if (!perf) return;
  ECConductor* conductor = perf->GetConductor();
  int number = 400;
  for (auto _ : state) {
    ECMeasure* measure = conductor->GetMeasure(1, number);
    if (!measure) return state.SkipWithError("no measure around 450");
    number = number == 499 ? 400 : number + 1;
    CCAdd* add = QuarterAtStartOf(measure);
    MCCommandMgr::BeginNotify(perf);
    add->Apply(perf);
    MCCommandMgr::EndNotify(perf);
  }
  state.counters["load"] = Load();
}
BENCHMARK(BM_AddNoteAroundMeasure450)->Unit(benchmark::kMillisecond)->Iterations(400);

}  // namespace

FONT_BENCH_MAIN()
