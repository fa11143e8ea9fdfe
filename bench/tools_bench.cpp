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

namespace {

constexpr int kMeasures = 1000, kStaves = 8;

double Load() {
  double load[1] = {0.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

void AddNote(ECBase* measure, float time, float duration, int tick, int ticks, int track, int pitch) {
  auto* note = new ECNote(MCTime(time), MCTime(duration));
  note->SetVoiceTrack(0, track);
  measure->AddChild(note, 1);
  if (auto* data = dynamic_cast<DCsvNote*>(note->GetData(2, 1))) {
    data->SetTickStart((unsigned short)tick);
    data->SetTickDuration((unsigned short)ticks);
    data->SetTotalWidths(120, 240);
    MCPitch spelled((BYTE)pitch, 0);
    data->SetPitch(spelled);
  }
}

class Host : public CWnd {
 public:
  Host() { CreateEx(0, AfxRegisterWndClass(0), "Score", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 1300, 950, nullptr, 0); }
};

// The score of the pagination benchmark (a chord, a quarter and four
// eighths per staff measure; 4/4 and 3/4 by turns every 50 measures), with
// a treble clef and C major on each staff, in the view's window.
struct Score {
  ECPerformance* perf;
  ECConductor* conductor;
  CGrafton* view = new CGrafton;
  CNotateInfo info;
  DirtyRect dirty;
  CPaginate paginator;
  std::unique_ptr<Host> host;
  std::unique_ptr<CNoteCursor> tool;
  std::vector<CPoint> points;  // client points over page 1's staves
  QImage pixels{8, 8, QImage::Format_RGB32};
  HDC hdc = PfCreateSurfaceDC(&pixels);
  CDC screen;

  Score() {
    screen.Attach(hdc);
    screen.SetMapMode(MM_ANISOTROPIC);
    screen.SetWindowExt(1440, 1440);
    screen.SetViewportExt(96, -96);
    RegisterDisplayData();
    MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
    MCMusicFont::GetMusicFont()->UpdateFontMetrics(&screen);
    perf = new ECPerformance;
    perf->Ref();
    conductor = new ECConductor;
    perf->AddChild(conductor, 1);
    ECConductorStaff* cs = conductor->GetConductorStaff();
    float t = 0;
    for (int m = 0; m < kMeasures; m += 50) {
      const int beats = (m / 50) % 2 ? 3 : 4;
      auto* meter = new ECMeter((unsigned char)beats, 4, 255);
      MCTime at(t);
      meter->SetTime(&at);
      cs->GetMeterEnv()->AddChild(meter, 1);
      t += 50.0f * beats;
    }
    for (int s = 1; s <= kStaves; ++s) conductor->GetTrack(1, s, 1);
    conductor->GetMeasure(0, MCTime(t - 0.001f), 1, 1);
    MCTime zero(0.0f);
    for (int s = 1; s <= kStaves; ++s) {
      auto* clef = new ECClef(0);
      clef->SetTime(&zero);
      cs->GetMeasure(s, 1)->AddChild(clef, 1);
      auto* key = new ECKey(0, 0, 0);
      key->SetTime(&zero);
      cs->GetMeasure(s, 1)->AddChild(key, 1);
      for (int n = 1; n <= kMeasures; ++n) {
        ECBase* m = cs->GetMeasure(s, n);
        const float start = m->GetTime()->GetSeconds();
        AddNote(m, start, 1.0f, 0, 256, s, 67);
        AddNote(m, start, 1.0f, 0, 256, s, 72);
        AddNote(m, start + 1.0f, 1.0f, 256, 256, s, 74);
        for (int e = 0; e < 2; ++e) AddNote(m, start + 2.0f + e * 0.5f, 0.5f, 512 + e * 128, 128, s, 76 - e);
      }
    }
    ACCreateData create;
    create.CreateAll(1);
    create.Apply(conductor);
    view->SetPerformance(perf);
    paginator.Attach(view);
    paginator.SetNotateInfo(&info, &dirty);
    {
      info.SetPaginateRange(0);
      ECPerformanceLock lock(perf);
      paginator.Prepare(&screen);
      paginator.BeginPaginate(1);
    }
    host = std::make_unique<Host>();
    view->Create(nullptr, "score", WS_VISIBLE | WS_CHILD, CRect(0, 0, 1280, 930), host.get(), 7);
    view->UpdateViewSize();
    view->SetNeedsDraw(TRUE);
    view->UpdateWindow();
    PfUiProcessPending();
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
