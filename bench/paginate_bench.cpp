// Pagination of a score of 1,000 measures of 8 staves (per staff measure a
// two-note chord, a quarter and a triplet of eighths; the meter changes
// between 4/4 and 3/4 every 50 measures, the key every 50 measures between
// them). Goals: a full pagination with frames and
// positions under 1 s; a repagination after one note added in measure 500
// under 20 ms; page 1 drawn into a 96 dpi image under 16 ms. Reference in the
// same process: a bare walk of the same tree. Each figure is printed with the
// machine's load. Measuring is done on a 96 dpi image context; drawing is
// limited to the measures page 1 shows, as the view limits a paint.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <QImage>
#include <vector>

#include "font_bench_main.h"
#include "grafton/ACDraw.h"
#include "grafton/ACHitTest.h"
#include "grafton/ACsvBase.h"
#include "grafton/CGrafton.h"
#include "grafton/CNotateInfo.h"
#include "grafton/CPaginate.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvKey.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DirtyRect.h"
#include "grafton/MCLayout.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/spine/ECPerformance.h"
#include "paginated_score.h"
#include "platform/cdc.h"
#include "platform/graphics_qt.h"

namespace {

using paginated_score::kMeasures;
using paginated_score::kStaves;
using paginated_score::Load;

ECNote* AddNote(ECBase* measure, float time, float duration, int tick, int ticks, int track) {
  ECNote* note = new ECNote(MCTime(time), MCTime(duration));
  note->SetVoiceTrack(0, track);
  measure->AddChild(note, 1);
  auto* data = dynamic_cast<DCsvNotate*>(note->GetData(2, 1));
  if (data) {  // what the notation gives a note
    data->SetTickStart((unsigned short)tick);
    data->SetTickDuration((unsigned short)ticks);
    data->SetTotalWidths(120, 240);
  }
  return note;
}

struct Score : paginated_score::Frame {
  Score() : Frame(Fill) {}
  // Per staff measure: a two-note chord, a quarter, an eighth triplet, and
  // every 50 measures between the meter changes a key change.
  static void Fill(ECBase* m, int s, int n, float start, bool) {
    AddNote(m, start, 1.0f, 0, 256, s);  // a two-note chord
    AddNote(m, start, 1.0f, 0, 256, s);
    AddNote(m, start + 1.0f, 1.0f, 256, 256, s);
    ECTuplet* triplet = new ECTuplet(3, 2, 3);  // three eighths in the time of two
    MCTime at(start + 2.0f);
    triplet->SetTime(&at);
    MCVoiceTrack word(0, s);
    triplet->SetVoiceTrack(&word);
    m->AddChild(triplet, 1);
    for (int e = 0; e < 3; ++e) AddNote(triplet, start + 2.0f + e / 3.0f, 1 / 3.0f, 512 + e * 128, 128, s);
    if (n % 50 == 25) {  // D major, then back to C
      ECKey* key = new ECKey((n / 50) % 2 ? 0 : 2, 0, 0);
      key->SetTime(m->GetTime());
      key->SetVoiceTrack(&word);
      m->AddChild(key, 1);
      if (auto* data = dynamic_cast<DCsvKey*>(key->GetData(2, 1))) data->SetKey((n / 50) % 2 ? 0 : 2, 0);
    }
  }
};

Score& TheScore() {
  static Score* score = new Score;
  return *score;
}

void BM_FullPagination(benchmark::State& state) {
  Score& score = TheScore();
  for (auto _ : state) score.Full();
  state.counters["measures"] = kMeasures;
  state.counters["goal_ms"] = 1000;
  state.counters["load"] = Load();
}
BENCHMARK(BM_FullPagination)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RepaginationAfterANoteInMeasure500(benchmark::State& state) {
  Score& score = TheScore();
  ECConductorStaff* cs = score.conductor->GetConductorStaff();
  ECBase* m = cs->GetMeasure(1, 500);
  ECBase* after = cs->GetMeasure(1, 501);
  for (auto _ : state) {
    state.PauseTiming();
    ECNote* note = AddNote(m, m->GetTime()->GetSeconds() + 0.5f, 0.5f, 128, 128, 1);
    score.dirty.AddEvent(note);
    score.info.SetMeasureStart(*m->GetTime());
    score.info.SetMeasureEnd(*after->GetTime());
    score.info.SetPaginateStyle(0x0001 | 0x0010 | 0x0020);  // an edit's refit, braces and pages
    score.info.SetPaginateRange(15);
    score.info.SetRange(0x10);
    state.ResumeTiming();
    {
      ECPerformanceLock lock(score.perf);
      score.paginator.Prepare(&score.screen);
      score.paginator.BeginPaginate(1);
    }
    state.PauseTiming();
    m->RemoveChild(note, 1);
    state.ResumeTiming();
  }
  state.counters["goal_ms"] = 20;
  state.counters["load"] = Load();
}
BENCHMARK(BM_RepaginationAfterANoteInMeasure500)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DrawPage1At96Dpi(benchmark::State& state) {
  Score& score = TheScore();
  MCLayout* layout = score.paginator.GetCurrentLayout();
  const CRect paper = layout->GetPageRect(0, -1, -1);
  MCTime from, to;  // the view draws the times its rectangle shows
  layout->GetTimeRangeForPage(0, 0, from, to);
  std::vector<ECBase*> page;  // the staff measures of page 1, with their contents
  ECConductorStaff* cs = score.conductor->GetConductorStaff();
  for (int s = 0; s <= kStaves; ++s)
    for (int n = 1; n <= kMeasures; ++n) {
      ECBase* m = cs->GetMeasure(s, n);
      if (m && !(*m->GetTime() < from) && *m->GetTime() < to) page.push_back(m);
    }
  QImage image(816, 1056, QImage::Format_RGB32);
  HDC hdc = PfCreateSurfaceDC(&image);
  CDC dc;
  dc.Attach(hdc);
  for (auto _ : state) {
    image.fill(Qt::white);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1440, 1440);
    dc.SetViewportExt(96, -96);
    dc.SetWindowOrg(paper.left, std::max(paper.top, paper.bottom));
    CRect clip(paper.left, std::max(paper.top, paper.bottom), paper.right, std::min(paper.top, paper.bottom));
    ACDraw draw;
    draw.SetDC(&dc);
    draw.SetClipRect(&clip);
    draw.SetConductor(score.conductor);
    for (ECBase* m : page) draw.Apply(m);
    PfFlushDC(hdc);
  }
  dc.Detach();
  DeleteDC(hdc);
  state.counters["goal_ms"] = 16;
  state.counters["load"] = Load();
}
BENCHMARK(BM_DrawPage1At96Dpi)->Unit(benchmark::kMillisecond);

void BM_ReferenceBareWalk(benchmark::State& state) {
  Score& score = TheScore();
  long found = 0;
  for (auto _ : state) {
    ACFindEvents walk(1);
    walk.AddEvtType(74);  // no element: the walk alone
    walk.Apply(score.conductor);
    found += walk.GetEventCount();
  }
  benchmark::DoNotOptimize(found);
  state.counters["load"] = Load();
}
BENCHMARK(BM_ReferenceBareWalk)->Unit(benchmark::kMillisecond);

}  // namespace

FONT_BENCH_MAIN()
