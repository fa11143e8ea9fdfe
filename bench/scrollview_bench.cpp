// The scrolling view's paints: a one-axis scroll moves the cached image and
// draws only the uncovered strip, against a view drawn whole on every paint.
// The view draws 4000 small cells over 800 x 600 pixels.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "interface/controls/MCScrollView.h"
#include "platform/ui_qt.h"

namespace {

class Cells : public MCScrollView {
 public:
  void OnDraw(CDC* dc) override {
    CRect r = m_rectDraw;
    r.NormalizeRect();
    for (int y = r.top / 8 * 8; y < r.bottom; y += 8)
      for (int x = r.left / 12 * 12; x < r.right; x += 12) {
        CRect cell(x, y, x + 10, y + 6);
        VPtoLP(&cell);
        dc->FillSolidRect(&cell, RGB((x * 7) & 255, (y * 5) & 255, 90));
      }
  }
};

struct Ui {
  Ui() {
    static int argc = 1;
    static char arg0[] = "scrollview_bench";
    static char* argv[] = {arg0, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
    PfUiInitialize();
    host = new CWnd;
    host->CreateEx(0, AfxRegisterWndClass(0), "Bench", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 840, 640, nullptr, 0);
  }
  CWnd* host;
};

Ui& TheUi() {
  static Ui ui;
  return ui;
}

void Run(benchmark::State& state, bool whole) {
  Ui& ui = TheUi();
  auto* view = new Cells;
  view->SetViewSize(CSize(800, 1000000));
  view->Create(nullptr, "view", WS_VISIBLE, CRect(0, 0, 800, 600), ui.host, 1);
  PfUiProcessPending();
  for (auto _ : state) {
    if (whole) {
      // What a view without the cache would do: draw everything every time.
      view->SetNeedsDraw(TRUE);
      view->Invalidate(FALSE);
      view->UpdateWindow();
    } else {
      view->ScrollBy(CPoint(0, 10), TRUE);
    }
  }
  view->DestroyWindow();
}

void BM_ScrollCachedImage(benchmark::State& state) { Run(state, false); }
void BM_ScrollRedrawWhole(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_ScrollCachedImage);
BENCHMARK(BM_ScrollRedrawWhole);

}  // namespace

BENCHMARK_MAIN();
