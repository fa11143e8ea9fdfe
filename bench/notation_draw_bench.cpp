// The display data's drawing against the graphics layer's own text output:
// 2,000 music-font glyphs drawn one by one through DCsvBase::Draw (which
// selects the font at the data's size, refreshes the frame from the tables
// and snaps the point to a pixel for each glyph) beside the same glyphs
// through TextOut with the font selected once; the goal is within 1.5 times.
// Also 100,000 frame refreshes from the character tables (goal: under 5 ms).
// Each figure is printed with the machine's load.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <QImage>
#include <memory>
#include <vector>

#include "font_bench_main.h"
#include "grafton/DCsvBase.h"
#include "platform/graphics_qt.h"

namespace {

constexpr int kW = 1920, kH = 1080, kGlyphs = 2000, kFrames = 100000;
const UINT kCodes[] = {207, 38, 35, 206, 52, 98, 207, 207};

class GlyphData : public DCsvBase {
 public:
  explicit GlyphData(UINT glyph) : m_glyph(glyph) { m_pPosition = new MCPosition; }
  UINT GetFontFromType() override { return m_glyph; }

 private:
  UINT m_glyph;
};

double Load() {
  double load[1] = {0.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// An image in twips at 96 dpi, y upward from the top left, with the music
// font's tables built for it.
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
    dc.SetViewportExt(96, -96);
    dc.SetBkMode(TRANSPARENT);
    MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
    MCMusicFont::GetMusicFont()->UpdateFontMetrics(&dc);
  }
  ~Page() {
    dc.Detach();
    DeleteDC(hdc);
  }
};

CPoint Place(int i) { return CPoint(200 + (i % 50) * 560, -(400 + (i / 50) * 400)); }

void BM_GlyphsThroughDisplayData(benchmark::State& state) {
  Page page;
  std::vector<std::unique_ptr<GlyphData>> data;
  for (int i = 0; i < kGlyphs; ++i) {
    data.push_back(std::make_unique<GlyphData>(kCodes[i & 7]));
    data.back()->SetPosition(Place(i), 0, 0);
    data.back()->SetPositionDirty(0);
  }
  for (auto _ : state) {
    for (auto& d : data) d->Draw(&page.dc, CPoint(0, 0), 0, nullptr);
    PfFlushDC(page.hdc);
  }
  state.counters["glyphs"] = kGlyphs;
  state.counters["load"] = Load();
}
BENCHMARK(BM_GlyphsThroughDisplayData)->Unit(benchmark::kMillisecond);

// The reference: the same glyphs at the same points, the font selected once.
void BM_GlyphsThroughTextOut(benchmark::State& state) {
  Page page;
  LOGFONT lf;
  MCMusicFont::GetMusicFont()->SaveLogFont(&lf);
  CFont font;
  font.CreateFontIndirect(&lf);
  CFont* old = page.dc.SelectObject(&font);
  page.dc.SetTextAlign(TA_BASELINE);
  for (auto _ : state) {
    for (int i = 0; i < kGlyphs; ++i) {
      const char c = (char)kCodes[i & 7];
      const CPoint p = Place(i);
      page.dc.TextOut(p.x, p.y, &c, 1);
    }
    PfFlushDC(page.hdc);
  }
  page.dc.SelectObject(old);
  state.counters["glyphs"] = kGlyphs;
  state.counters["load"] = Load();
}
BENCHMARK(BM_GlyphsThroughTextOut)->Unit(benchmark::kMillisecond);

void BM_UpdateFrameFromTables(benchmark::State& state) {
  Page page;
  std::vector<std::unique_ptr<GlyphData>> data;
  for (int i = 0; i < 1000; ++i) data.push_back(std::make_unique<GlyphData>(kCodes[i & 7]));
  for (int i = 0; i < 1000; i += 3) data[i]->SetCue(1);
  for (auto _ : state) {
    for (int round = 0; round < kFrames / 1000; ++round)
      for (auto& d : data) {
        d->SetFrameDirty(1);
        d->UpdateFrame(nullptr, 0);
      }
    benchmark::DoNotOptimize(data.front()->GetWidth());
  }
  state.counters["calls"] = kFrames;
  state.counters["load"] = Load();
}
BENCHMARK(BM_UpdateFrameFromTables)->Unit(benchmark::kMillisecond);

}  // namespace

FONT_BENCH_MAIN()
