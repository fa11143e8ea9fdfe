// Horizontal spacing of a score: 1,000 measure columns of 8 staves (quarters,
// eighths, chords with accidentals, a triplet per measure, a key or meter
// change every 50 measures), each column mediated from its 8 staff rulers and
// spaced at all seven compression levels. Goal: under 250 ms, a quarter of
// the second that spacing and paginating 1,000 measures of 8 staves may take.
// Reference in the same process: copying the 8,000 staff rulers once, the
// cost of touching the data. Each figure is printed with the machine's load.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <memory>
#include <vector>

#include "font_bench_main.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTuplet.h"
#include "platform/graphics_qt.h"

namespace {

constexpr int kColumns = 1000, kStaves = 8;

double Load() {
  double load[1] = {0.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

struct Score {
  std::vector<std::unique_ptr<MCRuler>> staves;  // column-major
  Score() {
    ECMeter* common = new ECMeter;
    common->Ref();
    ECMeter* threeFour = new ECMeter;
    threeFour->Ref();
    threeFour->SetMeter(3, 4, ECMeter::kComputeType);
    ECTuplet* triplet = new ECTuplet;
    triplet->Ref();
    triplet->SetTuplet(3, 2, 3);
    for (int c = 0; c < kColumns; ++c) {
      ECMeter* meter = (c / 50) % 2 ? threeFour : common;
      const int divs = (c / 50) % 2 ? 12 : 16;
      for (int s = 0; s < kStaves; ++s) {
        auto r = std::make_unique<MCRuler>();
        r->CreateDivMarks(meter, 64);
        if (c % 50 == 0) {
          r->SetPrologWidth(0, 400);
          r->SetPrologWidth(c % 100 ? 2 : 1, 300);
        }
        switch (s % 4) {
          case 0:  // quarters
            for (int d = 0; d < divs; d += 4) r->SetDivOccupied2(d, 1, 0, 180, 256, 0);
            break;
          case 1:  // eighths
            for (int d = 0; d < divs; d += 2) r->SetDivOccupied2(d, 1, 0, 150, 128, 0);
            break;
          case 2:  // chords with accidentals
            for (int d = 0; d < divs; d += 4) r->SetDivOccupied2(d, 1, 160, 200, 256, 0);
            break;
          default:  // a triplet on the first beat, then quarters
            r->AddBorrowedDivMarks2(meter, triplet);
            for (int d = 0; d < 6; d += 2) r->SetDivOccupied2(d, 1, 0, 150, 128, 1);
            for (int d = 4; d < divs; d += 4) r->SetDivOccupied2(d, 1, 0, 180, 256, 0);
        }
        staves.push_back(std::move(r));
      }
    }
    triplet->Unref(1);
    threeFour->Unref(1);
    common->Unref(1);
  }
};

Score& TheScore() {
  static Score score;
  return score;
}

void BM_MediateAndSpaceAllLevels(benchmark::State& state) {
  Score& score = TheScore();
  std::vector<MCRulerRuler> columns(kColumns);
  long long width = 0;
  for (auto _ : state) {
    for (int c = 0; c < kColumns; ++c) {
      MCRulerRuler& col = columns[c];
      col.ResetRuler(nullptr);
      col = *score.staves[c * kStaves];
      for (int s = 0; s < kStaves; ++s) col.MediateRulers(*score.staves[c * kStaves + s]);
      col.MediateCommonDivs();
      for (int level = 0; level <= 6; ++level) {
        col.SetOptimumWidth(level);
        width += col.GetWidth();
      }
    }
  }
  benchmark::DoNotOptimize(width);
  state.counters["columns"] = kColumns;
  state.counters["goal_ms"] = 250;
  state.counters["load"] = Load();
}
BENCHMARK(BM_MediateAndSpaceAllLevels)->Unit(benchmark::kMillisecond);

void BM_ReferenceCopyStaffRulers(benchmark::State& state) {
  Score& score = TheScore();
  std::vector<MCRuler> copies(score.staves.size());
  for (auto _ : state) {
    for (size_t i = 0; i < copies.size(); ++i) copies[i] = *score.staves[i];
    benchmark::DoNotOptimize(copies.back().GetWidth());
  }
  state.counters["rulers"] = (double)copies.size();
  state.counters["load"] = Load();
}
BENCHMARK(BM_ReferenceCopyStaffRulers)->Unit(benchmark::kMillisecond);

}  // namespace

FONT_BENCH_MAIN()
