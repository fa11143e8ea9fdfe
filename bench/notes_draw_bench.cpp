// Page 1 of the 1,000-measure score with real notes, rests and tuplets
// (notes_score.h) drawn into a 96 dpi image, as the view paints a page: the
// staff measures the page shows, walked by the drawing action with the
// page's clip. Goal: under 16 ms. Reference in the same process: the same
// measures walked without drawing. Each figure is printed with the
// machine's load. With NOTES_BENCH_PNG set, the page drawn is saved there.
#include <benchmark/benchmark.h>

#include <QImage>

#include "font_bench_main.h"
#include "notes_score.h"

namespace {

using namespace notes_score;

struct PageSurface {
  QImage image{816, 1056, QImage::Format_RGB32};
  HDC hdc = PfCreateSurfaceDC(&image);
  CDC dc;
  CRect clip;
  PageSurface() { dc.Attach(hdc); }
  ~PageSurface() {
    dc.Detach();
    DeleteDC(hdc);
  }
  // A white page with the paper's top left at the image's.
  void Reset(const CRect& paper) {
    image.fill(Qt::white);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1440, 1440);
    dc.SetViewportExt(96, -96);
    dc.SetWindowOrg(paper.left, std::max(paper.top, paper.bottom));
    // Glyphs over staff lines: the cells must not paint their background.
    dc.SetBkMode(TRANSPARENT);
    clip = CRect(paper.left, std::max(paper.top, paper.bottom), paper.right, std::min(paper.top, paper.bottom));
  }
};

void BM_DrawPage1WithNotesRestsAndTuplets(benchmark::State& state) {
  Score& score = TheScore();
  const CRect paper = score.paginator.GetCurrentLayout()->GetPageRect(0, -1, -1);
  const std::vector<ECBase*> page = score.Page1Measures();
  PageSurface surface;
  for (auto _ : state) {
    surface.Reset(paper);
    ACDraw draw;
    draw.SetDC(&surface.dc);
    draw.SetClipRect(&surface.clip);
    draw.SetConductor(score.conductor);
    for (ECBase* m : page) draw.Apply(m);
    PfFlushDC(surface.hdc);
  }
  if (const char* path = getenv("NOTES_BENCH_PNG")) {
    surface.image.save(path);
    // The first system's first staff at 300 dpi beside it, to look at.
    QImage detail(2400, 500, QImage::Format_RGB32);
    detail.fill(Qt::white);
    HDC hdc = PfCreateSurfaceDC(&detail);
    CDC dc;
    dc.Attach(hdc);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1440, 1440);
    dc.SetViewportExt(300, -300);
    dc.SetBkMode(TRANSPARENT);
    dc.SetWindowOrg(paper.left + 1400, std::max(paper.top, paper.bottom) - 2900);
    ACDraw draw;
    draw.SetDC(&dc);
    draw.SetClipRect(&surface.clip);
    draw.SetConductor(score.conductor);
    for (ECBase* m : page) draw.Apply(m);
    PfFlushDC(hdc);
    dc.Detach();
    DeleteDC(hdc);
    detail.save(QString(path) + ".detail.png");
  }
  state.counters["measures"] = (double)page.size();
  state.counters["goal_ms"] = 16;
  state.counters["load"] = Load();
}
BENCHMARK(BM_DrawPage1WithNotesRestsAndTuplets)->Unit(benchmark::kMillisecond);

void BM_ReferenceWalkOfPage1(benchmark::State& state) {
  Score& score = TheScore();
  const std::vector<ECBase*> page = score.Page1Measures();
  long found = 0;
  for (auto _ : state) {
    ACFindEvents walk(1);
    walk.AddEvtType(74);  // no element: the walk alone
    for (ECBase* m : page) walk.Apply(m);
    found += walk.GetEventCount();
  }
  benchmark::DoNotOptimize(found);
  state.counters["load"] = Load();
}
BENCHMARK(BM_ReferenceWalkOfPage1)->Unit(benchmark::kMillisecond);

}  // namespace

FONT_BENCH_MAIN()
