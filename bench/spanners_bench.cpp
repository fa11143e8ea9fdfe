// The spanners of a full page: 8 staves with 200 slurs, 200 ties, 50 trills
// with waves and 50 pedal lines. Frames (with the curves' arcs) and drawing
// of the whole page, goal within half the 16 ms page budget (8 ms), beside a
// reference run of the same count of single glyphs through the graphics
// layer; and one curve hit test at a point over every spanner, goal under
// 1 ms, beside the frame tests alone. Each figure is printed with the
// machine's load.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QImage>
#include <memory>
#include <vector>

#include "font_bench_main.h"
#include "grafton/DCsvPedal.h"
#include "grafton/DCsvSlur.h"
#include "grafton/DCsvTie.h"
#include "grafton/DCsvTrill.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "platform/graphics_qt.h"

namespace {

constexpr int kW = 1275, kH = 1650, kStaves = 8, kSlurs = 200, kTies = 200, kTrills = 50, kPedals = 50;

double Load() {
  double load[1] = {0.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// A letter page at 150 dpi in twips, y upward from the top left.
struct Page {
  QImage image{kW, kH, QImage::Format_RGB32};
  HDC hdc;
  CDC dc;
  Page() {
    image.fill(Qt::white);
    hdc = PfCreateSurfaceDC(&image);
    dc.Attach(hdc);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1440, 1440);
    dc.SetViewportExt(150, -150);
    dc.SetBkMode(TRANSPARENT);
    MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
    MCMusicFont::GetMusicFont()->UpdateFontMetrics(&dc);
  }
  ~Page() {
    dc.Detach();
    DeleteDC(hdc);
  }
};

// The pieces of each kind, set as positioning would.
template <class D>
struct Placed : D {
  void Place(CPoint a, CPoint b) {
    this->SetEndPoints(a, b);
    this->SetPositionDirty(0);
    this->SetFrameDirty(1);
  }
};
struct WavyTrill : Placed<DCsvTrill> {
  void Wave() { SetBit(22, 1); }
};

struct Spanners {
  std::vector<std::unique_ptr<DCsvSplit>> all;
  std::vector<ECPedal*> pedals;
  Spanners() {
    const int staffGap = 10 * 1440 / kStaves;
    for (int i = 0; i < kSlurs + kTies + kTrills + kPedals; ++i) {
      const int staff = i % kStaves, slot = i / kStaves;
      const int y = -(900 + staff * staffGap), x = 800 + (slot % 25) * 420;
      const CPoint a(x, y - (slot % 5) * 40), b(x + 380, y - (slot % 3) * 60);
      if (i < kSlurs) {
        auto* s = new Placed<DCsvSlur>;
        s->SetSlurDirection(slot & 1, 1);
        s->Place(a, b);
        all.emplace_back(s);
      } else if (i < kSlurs + kTies) {
        auto* t = new Placed<DCsvTie>;
        t->SetTieDirection(slot & 1, 1);
        t->Place(a + CPoint(0, -300), CPoint(b.x, a.y - 300));
        all.emplace_back(t);
      } else if (i < kSlurs + kTies + kTrills) {
        auto* t = new WavyTrill;
        t->Wave();
        t->Place(a + CPoint(0, 400), CPoint(b.x + 800, a.y + 400));
        all.emplace_back(t);
      } else {
        auto* pedal = new ECPedal(2, MCTime(2.0f));
        pedal->Ref();
        pedals.push_back(pedal);
        auto* p = new Placed<DCsvPedal>;
        p->SetOwner(pedal);
        p->Place(a + CPoint(0, -900), CPoint(b.x + 800, a.y - 900));
        all.emplace_back(p);
      }
    }
  }
  ~Spanners() {
    for (auto& d : all) d->SetOwner(nullptr);
    for (ECPedal* p : pedals) p->Unref(1);
  }
};

void BM_SpannerPageFramesAndDrawing(benchmark::State& state) {
  Page page;
  Spanners spanners;
  for (auto _ : state) {
    for (auto& d : spanners.all) {
      d->SetFrameDirty(1);
      d->UpdateFrame(nullptr, 0);
      d->Draw(&page.dc, CPoint(0, 0), 0, nullptr);
    }
    PfFlushDC(page.hdc);
  }
  state.counters["spanners"] = (double)spanners.all.size();
  state.counters["goal_ms"] = 8;
  state.counters["load"] = Load();
}
BENCHMARK(BM_SpannerPageFramesAndDrawing)->Unit(benchmark::kMillisecond);

// Reference: as many single glyphs straight through the graphics layer.
void BM_ReferenceGlyphsThroughTextOut(benchmark::State& state) {
  Page page;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const int count = kSlurs + kTies + kTrills + kPedals;
  for (auto _ : state) {
    font->SelectFont(&page.dc, 0);
    for (int i = 0; i < count; ++i) {
      const char glyph = (char)207;
      page.dc.TextOut(800 + (i % 25) * 420, -(900 + (i / 25) * 700), &glyph, 1);
    }
    font->DeselectFont(&page.dc);
    PfFlushDC(page.hdc);
  }
  state.counters["glyphs"] = count;
  state.counters["load"] = Load();
}
BENCHMARK(BM_ReferenceGlyphsThroughTextOut)->Unit(benchmark::kMillisecond);

// One point tested against every spanner: frames, then the curve of those
// whose frame it meets.
template <int kCurve>
void HitAll(benchmark::State& state) {
  Page page;
  Spanners spanners;
  for (auto& d : spanners.all) d->UpdateFrame(nullptr, 0);
  // The middle of the first slur's curve: inside the frames of the slurs,
  // ties and trills that share its column.
  DCsvSplit* first = spanners.all.front().get();
  CPoint p[4];
  for (int i = 0; i < 4; ++i) p[i] = first->GetPosition(0, 1, i, 0);
  const CPoint point((p[0].x + 3 * p[1].x + 3 * p[2].x + p[3].x) / 8, (p[0].y + 3 * p[1].y + 3 * p[2].y + p[3].y) / 8);
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (auto& d : spanners.all)
      hits += (kCurve ? d->HitTest(&page.dc, 0, point, CPoint(0, 0), 0)
                      : d->DCsvSplit::HitTest(&page.dc, 0, point, CPoint(0, 0), 0)) == 1;
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
  state.counters["load"] = Load();
}
void BM_CurveHitTestOverThePage(benchmark::State& state) {
  HitAll<1>(state);
  state.counters["goal_ms"] = 1;
}
BENCHMARK(BM_CurveHitTestOverThePage)->Unit(benchmark::kMicrosecond);
void BM_ReferenceFrameHitTestsOnly(benchmark::State& state) { HitAll<0>(state); }
BENCHMARK(BM_ReferenceFrameHitTestsOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

FONT_BENCH_MAIN()
