// The lyric tool's Space: the typed syllable committed as one undo step and
// the edit reopened at the next onset, on a score of 1,000 measures of 8
// staves, paginated and shown in the view's window at 96 dpi. Goal: under
// 10 ms per syllable, so typing never lags. Beside it, in the same run, the
// edit's placement alone (reopening at the same onset, nothing committed)
// and the staff-measure lookup (FindMeasure) at the edit's point. Thread
// CPU time, so that the shared machine's load stretches neither; printed
// with the load. Typing runs on through every measure of staff 1.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <time.h>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <memory>
#include <vector>

#include "grafton/ACsvBase.h"
#include "grafton/CGrafton.h"
#include "grafton/CLyricCursor.h"
#include "grafton/CLyricEdit.h"
#include "grafton/CNotateInfo.h"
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
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "platform/cdc.h"
#include "platform/framework.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"
#include "shown_score.h"

namespace {

using shown_score::kMeasures;
using shown_score::kStaves;
using shown_score::Load;

double ThreadNs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

struct Score : shown_score::ShownScore {
  std::unique_ptr<CLyricCursor> tool;

  Score() {
    ECConductorStaff* cs = conductor->GetConductorStaff();
    // The palette's lyric (id 30): a new one each time the tool asks.
    SCMode::SetMode(1502);
    SCMode::SetEventType(30);
    SCMode::SetEventFunc([](void*) -> ECBase* { return new ECLyric; }, nullptr);
    tool = std::make_unique<CLyricCursor>(view);
    // A click at the first onset of staff 1, measure 1, at heights around
    // the staff until one opens the edit.
    auto* c = dynamic_cast<DCsvConductorMeasure*>(cs->GetMeasure(0, 1)->GetData(2, 0));
    auto* m = dynamic_cast<DCsvMeasure*>(cs->GetMeasure(1, 1)->GetData(2, 0));
    const int space = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    for (int x = c->GetX(0, 0, 0, 0) + 20; x < c->GetEndPosition().x && !tool->GetLyricEdit(); x += 20)
      for (int step : {4, 2, 0, -4, -8, -12, -14, -16}) {
        CPoint p(x, m->GetPosition(0, 1, 0, 0).y + step * space / 2 + space / 8);
        view->VPtoDP(&dc, &p, 1);
        tool->OnMouseMove(&p);
        tool->OnMouseDown(MK_LBUTTON, &p);
        PfUiProcessPending();
        if (tool->GetLyricEdit()) break;
      }
  }
};

// The lyrics now in staff 1.
int CountLyrics(Score& score) {
  int count = 0;
  ECConductorStaff* cs = score.conductor->GetConductorStaff();
  for (int n = 1; n <= kMeasures; ++n) {
    CTypedPtrList<MCEventList, ECBase*>* children = cs->GetMeasure(1, n)->GetChildren();
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;)
      count += dynamic_cast<ECLyric*>(children->GetNext(pos)) != nullptr;
  }
  return count;
}

Score& TheScore() {
  static Score* score = new Score;
  return *score;
}

// Per syllable: the text put in the edit as typing leaves it, then Space
// (commit and reopen at the next onset); beside it the placement alone at
// the new onset and FindMeasure at the edit's view point.
void BM_LyricSpaceBesidePlacement(benchmark::State& state) {
  Score& score = TheScore();
  CLyricCursor* tool = score.tool.get();
  if (!tool->GetLyricEdit()) {
    state.SkipWithError("no onset opened the lyric edit");
    return;
  }
  const int before = CountLyrics(score);
  double spaceNs = 0, placeNs = 0, findNs = 0;
  long syllables = 0, measures = 0;
  ECMeasure* last = nullptr;
  for (auto _ : state) {
    CLyricEdit* edit = tool->GetLyricEdit();
    edit->SetWindowText(syllables % 2 ? "la" : "lu");
    edit->SetModify(TRUE);
    const double a = ThreadNs();
    tool->EndLyricEdit(CLyricCursor::kNext);
    const double b = ThreadNs();
    tool->OpenLyricEdit();
    const double c = ThreadNs();
    CLyricRuler& ruler = tool->GetEditRuler();
    CPoint at = ruler.GetPoint(ruler.GetActiveLyricPoint());
    const double d = ThreadNs();
    benchmark::DoNotOptimize(tool->FindMeasure(&at));
    const double e = ThreadNs();
    spaceNs += b - a;
    placeNs += c - b;
    findNs += e - d;
    ++syllables;
    if (ruler.GetMeasure() != last) ++measures, last = ruler.GetMeasure();
  }
  // Paint and input the window had queued, as the event loop would.
  PfUiProcessPending();
  state.counters["space_us"] = spaceNs / syllables / 1000.0;
  state.counters["place_us"] = placeNs / syllables / 1000.0;
  state.counters["find_measure_us"] = findNs / syllables / 1000.0;
  state.counters["ratio"] = placeNs > 0 ? spaceNs / placeNs : 0;
  state.counters["measures"] = (double)measures;
  state.counters["lyrics_added"] = CountLyrics(score) - before;
  state.counters["goal_us"] = 10000;
  state.counters["load"] = Load();
}
BENCHMARK(BM_LyricSpaceBesidePlacement)->Unit(benchmark::kMicrosecond)->Iterations(800)->Repetitions(5);

// The same as the user's keys reach it: "l", "a" and Space posted to the
// edit and the event loop run until it is idle (the edit's own typing, the
// commit, the reopening and the repaint). Wall time per syllable, beside
// the event loop's round trip with the same two letters and no Space.
void BM_LyricTypedSpaceBesideTypingAlone(benchmark::State& state) {
  Score& score = TheScore();
  CLyricCursor* tool = score.tool.get();
  if (!tool->GetLyricEdit()) {
    state.SkipWithError("no onset opened the lyric edit");
    return;
  }
  PfSetPreTranslateHook([](MSG* m) -> BOOL { return CWnd::WalkPreTranslateTree(nullptr, m); });
  auto press = [](QWidget* w, Qt::Key key, const char* text) {
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text)));
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString::fromLatin1(text)));
  };
  auto wall = [] {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
  };
  const int before = CountLyrics(score);
  double spaceNs = 0, typingNs = 0;
  long syllables = 0;
  for (auto _ : state) {
    QWidget* w = PfWindowWidget(tool->GetLyricEdit()->m_hWnd);
    const double a = wall();
    press(w, Qt::Key_L, "l");
    press(w, Qt::Key_A, "a");
    PfUiProcessPending();
    const double b = wall();
    press(w, Qt::Key_Space, " ");
    PfUiProcessPending();
    const double c = wall();
    typingNs += b - a;
    spaceNs += c - b;
    ++syllables;
  }
  PfSetPreTranslateHook(nullptr);
  state.counters["space_us"] = spaceNs / syllables / 1000.0;
  state.counters["two_letters_us"] = typingNs / syllables / 1000.0;
  state.counters["lyrics_added"] = CountLyrics(score) - before;
  state.counters["goal_us"] = 10000;
  state.counters["load"] = Load();
}
BENCHMARK(BM_LyricTypedSpaceBesideTypingAlone)->Unit(benchmark::kMicrosecond)->Iterations(400)->Repetitions(5);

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
