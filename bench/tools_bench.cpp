// The note tool's mouse move (hit test, time, pitch, ledger lines and the
// feedback drawn on the window) over page 1 of a score of 1,000 measures of
// 8 staves, paginated and shown in the view's window at 96 dpi. Goal: under
// 1 ms per move, within 3x of the staff-measure lookup (FindMeasure) alone
// at the same points, measured in the same run (thread CPU time, so that
// the shared machine's load stretches neither). Printed with the load.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <time.h>
#include <QApplication>
#include <memory>
#include <vector>

#include "grafton/ACsvBase.h"
#include "grafton/CGrafton.h"
#include "grafton/CNotateInfo.h"
#include "grafton/CNoteCursor.h"
#include "grafton/CPaginate.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DirtyRect.h"
#include "grafton/MCLayout.h"
#include "grafton/MCMusicFont.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/cdc.h"
#include "platform/framework.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"
#include "shown_score.h"

namespace {

using shown_score::kMeasures;
using shown_score::kStaves;
using shown_score::Load;

struct Score : shown_score::ShownScore {
  std::unique_ptr<CNoteCursor> tool;
  std::vector<CPoint> points;  // client points over page 1's staves

  Score() {
    ECConductorStaff* cs = conductor->GetConductorStaff();
    static CArray<int, int> parents;
    for (int id : {32, 12, 7, 66}) parents.Add(id);
    tool = std::make_unique<CNoteCursor>(view, &parents);
    // Points on every staff of the measures page 1 shows, at quarter and
    // eighth places, on lines and spaces in and around the staff.
    MCLayout* layout = paginator.GetCurrentLayout();
    MCTime from, to;
    layout->GetTimeRangeForPage(0, 0, from, to);
    const int space = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    for (int n = 1; n <= kMeasures; ++n) {
      ECBase* column = cs->GetMeasure(0, n);
      if (!(*column->GetTime() < to)) break;
      auto* c = dynamic_cast<DCsvConductorMeasure*>(column->GetData(2, 0));
      for (int s = 1; s <= kStaves; ++s) {
        auto* m = dynamic_cast<DCsvMeasure*>(cs->GetMeasure(s, n)->GetData(2, 0));
        if (!c || !m) continue;
        for (int x = c->GetX(0, 0, 0, 0) + 40; x < c->GetEndPosition().x; x += 150)
          for (int step : {-12, -7, -3, 0, 3}) {
            CPoint p(x, m->GetPosition(0, 1, 0, 0).y + step * space / 2 + space / 8);
            view->VPtoDP(&dc, &p, 1);
            if (view->GetViewRect().PtInRect(p)) points.push_back(p);
          }
      }
    }
  }
};

Score& TheScore() {
  static Score* score = new Score;
  return *score;
}

// Per move of the note tool beside FindMeasure at the same view point.
void BM_NoteToolMoveBesideFindMeasure(benchmark::State& state) {
  Score& score = TheScore();
  const std::vector<CPoint>& points = score.points;
  CClientDC dc(score.view);
  score.view->OnPrepareDC(&dc);
  std::vector<CPoint> viewPoints = points;
  for (CPoint& p : viewPoints) score.view->DPtoVP(&dc, &p, 1);
  // Thread CPU time: the shared machine's load stretches wall time.
  auto now = [] {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
  };
  double moveNs = 0, findNs = 0;
  long moves = 0, targets = 0;
  size_t i = 0;
  for (auto _ : state) {
    CPoint p = points[i % points.size()];
    CPoint v = viewPoints[i % points.size()];
    ++i;
    const double a = now();
    targets += score.tool->OnMouseMove(&p);
    const double b = now();
    benchmark::DoNotOptimize(score.tool->FindMeasure(&v));
    const double c = now();
    moveNs += b - a;
    findNs += c - b;
    ++moves;
  }
  state.counters["points"] = (double)points.size();
  state.counters["move_us"] = moveNs / moves / 1000.0;
  state.counters["find_measure_us"] = findNs / moves / 1000.0;
  state.counters["ratio"] = findNs > 0 ? moveNs / findNs : 0;
  state.counters["with_target"] = (double)targets / moves;
  state.counters["goal_us"] = 1000;
  state.counters["load"] = Load();
}
BENCHMARK(BM_NoteToolMoveBesideFindMeasure)->Unit(benchmark::kMicrosecond)->Iterations(4000);

}  // namespace

int main(int argc, char** argv) {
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
