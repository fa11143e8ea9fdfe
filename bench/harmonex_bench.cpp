// "Identify Chords" over a score of 1,000 measures of four staves, sixteen
// chords a measure (a sixteenth note on each staff, the chords changing at
// every sixteenth): collecting each chord, naming it and building the command
// list that adds its symbol (and removes any symbol already there). Goal:
// under 1 s. Reference in the same process: finding the same 64,000 notes
// measure by measure, the cost of touching the data. Each figure is printed
// with the machine's load.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "grafton/DCsvBase.h"
#include "grafton/DCsvNotate.h"
#include "harmonex/MCChordLabeler.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/registry/CPluginData.h"
#include "kernwood/spine/ECPerformance.h"

namespace {

constexpr int kMeasures = 1000, kStaves = 4, kChords = 16;

double Load() {
  double load[1] = {0.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// Four chords, one note per staff each, lowest staff last.
const BYTE kPitches[4][kStaves] = {{70, 67, 64, 48}, {76, 72, 69, 53}, {77, 74, 71, 55}, {79, 76, 72, 57}};

struct Score {
  ECPerformance* perf;
  ECConductor* conductor;

  Score() {
    RegisterDisplayData();
    static CPluginData engineData(RUNTIME_CLASS(DCBase), 0, 37);
    CPluginData::AddPlugin(&engineData);
    perf = new ECPerformance;
    perf->Ref();
    conductor = new ECConductor;
    perf->AddChild(conductor, 1);
    for (int s = 1; s <= kStaves; ++s) conductor->GetTrack(1, s, 1);
    conductor->GetMeasure(0, MCTime(4.0f * kMeasures - 0.001f), 1, 1);
    for (int s = 1; s <= kStaves; ++s) {
      const int track = conductor->GetTrack(1, s, 0)->GetTrack();
      for (int m = 1; m <= kMeasures; ++m) {
        ECMeasure* measure = conductor->GetMeasure(s, m);
        const float start = measure->GetTime()->GetSeconds();
        for (int c = 0; c < kChords; ++c) {
          ECNote* note = new ECNote(MCTime(start + 0.25f * c), MCTime(0.25f));
          note->SetVoiceTrack(0, track);
          measure->AddChild(note, 1);
          auto* data = dynamic_cast<DCsvNotate*>(note->GetData(2, 1));
          data->GetSpelling().SetPitch(kPitches[c % 4][s - 1], 0, 1);
          data->SetTickStart((unsigned short)(64 * c));
          data->SetTickDuration(64);
          note->GetData(0, 1);
        }
      }
    }
  }
};

Score& TheScore() {
  static Score score;
  return score;
}

void BM_IdentifyChords(benchmark::State& state) {
  Score& score = TheScore();
  MCChordLabeler labeler;
  labeler.SetPerformance(score.perf);
  for (int s = 1; s <= kStaves; ++s) labeler.GetChosenStaves().AddTail(score.conductor->GetTrack(1, s, 0));
  size_t symbols = 0;
  for (auto _ : state) {
    MCCommandList commands;
    labeler.IdentifyChords(commands);
    auto* add = dynamic_cast<CCAdd*>(commands.GetCommand(0, nullptr));
    symbols = add ? (size_t)add->GetAddList().GetCount() : 0;
    benchmark::DoNotOptimize(symbols);
    state.PauseTiming();  // the list and its symbols go outside the figure
    commands.RemoveAll();
    state.ResumeTiming();
  }
  state.counters["measures"] = kMeasures;
  state.counters["symbols"] = (double)symbols;
  state.counters["goal_ms"] = 1000;
  state.counters["load"] = Load();
}
BENCHMARK(BM_IdentifyChords)->Unit(benchmark::kMillisecond);

void BM_ReferenceFindNotes(benchmark::State& state) {
  Score& score = TheScore();
  long long found = 0;
  for (auto _ : state) {
    for (int s = 1; s <= kStaves; ++s)
      for (int m = 1; m <= kMeasures; ++m) {
        ACFindEvents find;
        find.AddEvtType(37);
        find.Apply(score.conductor->GetMeasure(s, m));
        found += find.GetEventCount();
      }
  }
  benchmark::DoNotOptimize(found);
  state.counters["notes"] = kMeasures * kStaves * kChords;
  state.counters["load"] = Load();
}
BENCHMARK(BM_ReferenceFindNotes)->Unit(benchmark::kMillisecond);

}  // namespace
