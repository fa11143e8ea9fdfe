// The notation view's walks over a score of 1,000 measures of 8 staves (per
// staff measure: eight sixteenths, two three-note chords, a slur and a tie;
// about 170,000 elements), notated: a clef opens each staff and every note
// is spelt before it is positioned. Goals: making the display data, feeding the
// rulers, marking, positioning and framing everything within 4 times a bare
// ACFindEvents walk of the same tree and under 300 ms; a hit test at a point
// over a page's measures under 0.5 ms; a rectangle search of a page under
// 2 ms. Reference in the same process: the bare walk. Each figure is printed
// with the machine's load.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>

#include "font_bench_main.h"
#include "grafton/ACDraw.h"
#include "grafton/ACHitTest.h"
#include "grafton/ACPosition.h"
#include "grafton/ACUpdateRuler.h"
#include "grafton/ACsvBase.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DisplayDump.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCPosition.h"
#include "grafton/MCSystem.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/cdc.h"
#include "platform/graphics_qt.h"

namespace {

constexpr int kMeasures = 1000, kStaves = 8;
constexpr int kPerSystem = 4, kSystemsPerPage = 4;
constexpr int kColumnWidth = 2500, kStaffGap = 1500, kSystemHeight = kStaves * kStaffGap + 1000;

// Laid-out display data with a frame of its own, for the searches: what
// the display kinds answer once they are placed.
class BenchKind : public DCsvBase {
 public:
  BenchKind(int width, int height) {
    m_pPosition = new MCPosition;
    m_frame.SetWidth(width);
    m_frame.SetHeight(height);
    m_frame.SetHeightOffset(height / 2);
    SetPositionDirty(0);
    SetFrameDirty(0);
  }
};

void Attach(ECBase* e, int width, int height, CPoint at) {
  e->RemoveData(2);
  auto* data = new BenchKind(width, height);
  e->GetData().SetAtGrow(MCDataArray::ViewCodeToIndex(2), data);
  data->SetOwner(e);
  data->SetPosition(at.x, at.y, 0, 0);
}

double Load() {
  double load[1] = {0.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

ECNote* AddNote(ECBase* parent, float time, float duration, int track) {
  ECNote* note = new ECNote(MCTime(time), MCTime(duration));
  note->SetVoiceTrack(0, track);
  parent->AddChild(note, 1);
  return note;
}

template <class G>
void Link(ECBase* measure, ECNote* a, ECNote* b) {
  G* group = new G;
  group->SetTime(a->GetTime());
  measure->AddChild(group, 1);
  group->AddChild(a, 1);
  group->AddChild(b, 1);
}

struct Score {
  ECPerformance* perf;
  ECConductor* conductor;
  MCLayout layout;
  long elements = 0;

  Score() {
    RegisterDisplayData();
    perf = new ECPerformance;
    perf->Ref();
    conductor = new ECConductor;
    perf->AddChild(conductor, 1);
    for (int s = 1; s <= kStaves; ++s) conductor->GetTrack(1, s, 1);
    ECMeter* meter = new ECMeter(4, 4, ECMeter::kComputeType);
    MCTime zero(0.0f);
    meter->SetTime(&zero);
    conductor->GetConductorStaff()->GetMeterEnv()->AddChild(meter, 1);
    conductor->GetMeasure(0, MCTime(kMeasures * 4.0f - 0.001f), 1, 1);
    for (int m = 1; m <= kMeasures; ++m)
      for (int s = 1; s <= kStaves; ++s) {
        ECMeasure* measure = conductor->GetMeasure(s, m);
        const float t0 = (m - 1) * 4.0f;
        if (m == 1) {  // a treble clef opens each staff, as the notation writes it
          ECClef* clef = new ECClef((BYTE)0);
          clef->SetTime(measure->GetTime());
          clef->SetVoiceTrack(0, s);
          measure->AddChild(clef, 1);
        }
        std::vector<ECNote*> notes;
        for (int i = 0; i < 8; ++i) notes.push_back(AddNote(measure, t0 + i * 0.25f, 0.25f, s));
        for (int c = 0; c < 2; ++c) {
          ECChord* chord = new ECChord;
          MCTime at(t0 + 2.0f + c);
          chord->SetTime(&at);
          chord->SetVoiceTrack(0, s);
          measure->AddChild(chord, 1);
          for (int k = 0; k < 3; ++k) AddNote(chord, t0 + 2.0f + c, 1.0f, s);
        }
        Link<ECSlur>(measure, notes[0], notes[3]);
        Link<ECTie>(measure, notes[6], notes[7]);
      }
    BuildLayout();
  }
  // Pages of four systems of four measures, staves 1,500 twips apart.
  void BuildLayout() {
    MCLayoutMgr::SetPageOffset(CSize(0, 0));
    MCLayoutMgr::SetPageSize(CSize(12240, -15840 * 4));
    const int systems = kMeasures / kPerSystem;
    const int pages = systems / kSystemsPerPage;
    layout.AddPage(pages, kSystemsPerPage, 0, 0);
    CArray<int, int&> visible;
    for (int i = 0; i < kStaves; ++i) {
      int one = 1;
      visible.Add(one);
    }
    for (int p = 0; p < pages; ++p) {
      MCPage* page = layout.GetPage(p, 0);
      MCTime pageTime((float)(p * kSystemsPerPage * kPerSystem * 4));
      page->SetTime(&pageTime);
      for (int y = 0; y < kSystemsPerPage; ++y) {
        MCSystem* system = page->GetSystem(y, 1);
        system->SetVisibleTracks(visible);
        MCTime t((float)((p * kSystemsPerPage + y) * kPerSystem * 4));
        system->SetTime(t);
      }
    }
  }
  // Staves, measures and their items laid out with frames: measures in
  // their systems (pages one under another), items across them.
  void Place() {
    for (int s = 1; s <= kStaves; ++s) Attach(conductor->GetTrack(1, s, 0), 0, 0, CPoint(0, 0));
    for (int m = 1; m <= kMeasures; ++m) {
      const int system = (m - 1) / kPerSystem, column = (m - 1) % kPerSystem;
      for (int s = 1; s <= kStaves; ++s) {
        ECMeasure* measure = conductor->GetMeasure(s, m);
        Attach(measure, kColumnWidth, 1000,
               CPoint(1000 + column * kColumnWidth, -1000 - system * kSystemHeight - (s - 1) * kStaffGap));
        int i = 0;
        CTypedPtrList<MCEventList, ECBase*>* children = measure->GetChildren();
        for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos; ++i) {
          ECBase* child = children->GetNext(pos);
          Attach(child, 180, 120, CPoint(200 + i * 180, -300));
          if (child->GetEventId() == 12)
            for (POSITION c = child->GetChildren()->GetHeadPosition(); c;)
              Attach(child->GetChildren()->GetNext(c), 180, 120, CPoint(0, 0));
        }
      }
    }
  }
  void Strip() {
    struct Strip : ACBase {
      int DoAction(ECBase* e) override {
        e->RemoveData(2);
        return 0;
      }
    } strip;
    strip.ClipNone();
    strip.Apply(conductor);
  }
};

Score& TheScore() {
  static Score score;
  return score;
}

struct Surface {
  QImage image{64, 64, QImage::Format_RGB32};
  HDC hdc;
  CDC dc;
  Surface() {
    hdc = PfCreateSurfaceDC(&image);
    dc.Attach(hdc);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1440, 1440);
    dc.SetViewportExt(96, -96);
  }
  ~Surface() {
    dc.Detach();
    DeleteDC(hdc);
  }
};

// Spells every note of a measure as the notation would before the view
// positions it: C major naturals up and down the staff, the same for the
// measure whenever it is spelt (a note without a spelling has no place and
// is only tried again later).
void Spell(ECBase* measure) {
  struct Speller : ACBase {
    int n = 0;
    int DoAction(ECBase* e) override {
      if (!dynamic_cast<ECNote*>(e)) return 0;
      static const BYTE kNaturals[] = {60, 62, 64, 65, 67, 69, 71, 72};
      const int k = n++;
      if (auto* note = dynamic_cast<DCsvNote*>(e->GetData(2, 0))) note->GetSpelling().SetPitch(kNaturals[k % 8], 0, 0);
      return 0;
    }
  } speller;
  speller.n = measure->GetTrack();
  speller.ClipNone();
  speller.Apply(measure);
}

void SpellAll(const std::vector<ECBase*>& measures) {
  for (ECBase* m : measures) Spell(m);
}

void SpellWhole(Score& score) {
  for (int m = 1; m <= kMeasures; ++m)
    for (int s = 1; s <= kStaves; ++s) Spell(score.conductor->GetMeasure(s, m));
}

// The thread's processor time in ms: on a shared machine the wall clock
// also counts the time the thread waited for a processor.
double CpuNow() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The bare walk the goal is measured against.
long BareWalk(ECBase* root) {
  ACFindEvents walk(1);
  walk.AddEvtType(74);  // no element: the walk alone
  walk.Apply(root);
  return walk.GetEventCount();
}

// The passes over a whole score measure column by measure column
// (ACColumnPasses, as the view's pagination frames and places its
// measures), the spelling of each column's notes between its display data
// and its rulers, not timed. Checked once first: the column run leaves every
// element's display data, place and frame as the passes walking the whole
// score one after another do.
struct Passes {
  ACCreateData create;
  ACUpdateRuler rulers;
  ACPosition position;  // new data is dirty in every kind
  ACCalculateFrame frames;
  explicit Passes(CDC* dc) {
    position.SetDC(dc);
    frames.SetDC(dc);
  }
};

// The same passes, each walking the whole score in turn.
void WholePasses(Score& score, CDC* dc) {
  Passes p(dc);
  p.create.Apply(score.conductor);
  SpellWhole(score);
  p.rulers.Apply(score.conductor);
  p.position.Apply(score.conductor);
  p.position.DoLast();
  p.frames.Apply(score.conductor);
}

bool ColumnsLeaveWhatWholePassesLeave(Score& score, CDC* dc) {
  score.Strip();
  WholePasses(score, dc);
  const std::string whole = DumpDisplayData(score.conductor, 0);
  score.Strip();
  Passes p(dc);
  ACColumnPasses columns;
  columns.m_pCreate = &p.create;
  columns.m_afterCreate = SpellAll;
  columns.m_pRulers = &p.rulers;
  columns.m_pPosition = &p.position;
  columns.m_pFrames = &p.frames;
  columns.Run(score.conductor);
  const bool same = DumpDisplayData(score.conductor, 0) == whole;
  score.Strip();
  return same;
}

// Each iteration also times, outside the measured time, one bare walk of
// the same tree under the same load ("bare_ms"; "ratio" is the passes' time
// over it). Met between runs of the passes, that walk is about 1.5 to 2
// times slower than the reference's back-to-back walks below, so "ratio"
// reads lower than the ratio to the reference, by which the goal (at most
// 4) is judged. "cpu_ratio" is the same ratio in the thread's processor
// time, which a loaded machine disturbs less. The time reported is the
// passes' without the spelling. Five runs: their median and spread are
// reported.
struct PassFigures {
  using Clock = std::chrono::steady_clock;
  double passes = 0, spell = 0, bare = 0, passesCpu = 0, bareCpu = 0;
  long found = 0;
  // The current iteration's start and its untimed spelling.
  Clock::time_point start;
  double startCpu = 0, spellMs = 0, spellCpu = 0;

  // The bare walk, then the clocks of the passes start.
  void Begin(Score& score) {
    const Clock::time_point b0 = Clock::now();
    const double c0 = CpuNow();
    found += BareWalk(score.conductor);
    bareCpu += CpuNow() - c0;
    bare += Ms(b0, Clock::now());
    score.Strip();
    spellMs = spellCpu = 0;
    startCpu = CpuNow();
    start = Clock::now();
  }
  // The notation's work, taken out of the passes' time.
  template <class Fn>
  void Untimed(Fn fn) {
    const Clock::time_point w = Clock::now();
    const double c = CpuNow();
    fn();
    spellCpu += CpuNow() - c;
    spellMs += Ms(w, Clock::now());
  }
  void End(benchmark::State& state) {
    const double ms = Ms(start, Clock::now()) - spellMs;
    passesCpu += CpuNow() - startCpu - spellCpu;
    passes += ms;
    spell += spellMs;
    state.SetIterationTime(ms / 1e3);
  }
  void Report(benchmark::State& state) const {
    benchmark::DoNotOptimize(found);
    const double n = (double)state.iterations();
    state.counters["passes_ms"] = passes / n;
    state.counters["spell_ms"] = spell / n;
    state.counters["bare_ms"] = bare / n;
    state.counters["ratio"] = bare > 0 ? passes / bare : 0;
    state.counters["cpu_ratio"] = bareCpu > 0 ? passesCpu / bareCpu : 0;
    state.counters["measures"] = kMeasures * kStaves;
    state.counters["goal_ms"] = 300;
    state.counters["load"] = Load();
  }
};

void BM_CreateRulePositionFrame(benchmark::State& state) {
  Score& score = TheScore();
  Surface surface;
  static const bool same = ColumnsLeaveWhatWholePassesLeave(score, &surface.dc);  // once, not at each repetition
  if (!same) {
    state.SkipWithError("the column run leaves other display data than the whole passes");
    return;
  }
  PassFigures figures;
  for (auto _ : state) {
    figures.Begin(score);
    Passes p(&surface.dc);
    ACColumnPasses columns;
    columns.m_pCreate = &p.create;
    columns.m_afterCreate = [&](const std::vector<ECBase*>& measures) { figures.Untimed([&] { SpellAll(measures); }); };
    columns.m_pRulers = &p.rulers;
    columns.m_pPosition = &p.position;
    columns.m_pFrames = &p.frames;
    columns.Run(score.conductor);
    figures.End(state);
  }
  figures.Report(state);
}
BENCHMARK(BM_CreateRulePositionFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same passes in the order the view runs them after opening a score:
// the display data made whole, the notation (spelling, not timed), the
// whole score framed, every ruler fed, everything marked for placing, then
// measure column by measure column each measure framed and placed with its
// deferred kinds (DoLast) after it. Same figures as above.
void BM_ProgramOrderPasses(benchmark::State& state) {
  Score& score = TheScore();
  Surface surface;
  PassFigures figures;
  for (auto _ : state) {
    figures.Begin(score);
    Passes p(&surface.dc);
    p.create.Apply(score.conductor);
    figures.Untimed([&] { SpellWhole(score); });
    p.frames.Apply(score.perf);
    p.rulers.Apply(score.conductor);
    ACDirty dirty(2);
    dirty.AddDirtyType(9);
    dirty.AddDirtyType(10);
    dirty.Apply(score.conductor);
    ACCalculateFrame framesFirst;
    framesFirst.SetDC(&surface.dc);
    ACColumnPasses columns;
    columns.m_pFramesFirst = &framesFirst;
    columns.m_pPosition = &p.position;
    columns.m_bDoLastEach = 1;
    columns.RunColumns(score.conductor);
    figures.End(state);
  }
  figures.Report(state);
}
BENCHMARK(BM_ProgramOrderPasses)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ReferenceBareWalk(benchmark::State& state) {
  Score& score = TheScore();
  long found = 0;
  for (auto _ : state) found += BareWalk(score.conductor);
  benchmark::DoNotOptimize(found);
  state.counters["load"] = Load();
}
BENCHMARK(BM_ReferenceBareWalk)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Where the time of the passes goes: the bare walk beside the same walk
// reading each element's display record (the flags word every pass tests
// first), with the records just made. No pass can be cheaper than this
// touch walk, so "touch_ratio" times the number of passes that visit every
// element bounds the goal's ratio from below.
void BM_WalkTouchingDisplayData(benchmark::State& state) {
  Score& score = TheScore();
  score.Strip();
  ACCreateData create;
  create.Apply(score.conductor);
  struct Touch : ACBase {
    long flags = 0;
    int DoAction(ECBase* e) override {
      if (DCBase* data = e->GetData(2, 0)) flags += static_cast<DCsvBase*>(data)->GetFlagsValue();
      return 0;
    }
  };
  double bare = 0, touch = 0;
  long found = 0;
  for (auto _ : state) {
    const double c0 = CpuNow();
    found += BareWalk(score.conductor);
    const double c1 = CpuNow();
    Touch walk;
    walk.Apply(score.conductor);
    touch += CpuNow() - c1;
    bare += c1 - c0;
    found += walk.flags;
  }
  benchmark::DoNotOptimize(found);
  const double n = (double)state.iterations();
  state.counters["bare_ms"] = bare / n;
  state.counters["touch_ms"] = touch / n;
  state.counters["touch_ratio"] = bare > 0 ? touch / bare : 0;
  state.counters["load"] = Load();
}
BENCHMARK(BM_WalkTouchingDisplayData)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The staff measures of the first page, as the view hands a page to a tool.
CTypedPtrList<MCEventList, ECBase*>& PageMeasures() {
  static CTypedPtrList<MCEventList, ECBase*> list;
  if (list.IsEmpty()) {
    Score& score = TheScore();
    score.Place();
    for (int m = 1; m <= kPerSystem * kSystemsPerPage; ++m)
      for (int s = 1; s <= kStaves; ++s) list.AddTail(score.conductor->GetMeasure(s, m));
  }
  return list;
}

void BM_HitTestAPointOverAPage(benchmark::State& state) {
  Score& score = TheScore();
  CTypedPtrList<MCEventList, ECBase*>& page = PageMeasures();
  long found = 0;
  for (auto _ : state) {
    ACHitTest hit;
    hit.SetLayout(&score.layout, 0);
    hit.SetPoint(CPoint(1000 + 2 * kColumnWidth + 560, -1000 - 3 * kSystemHeight - 7 * kStaffGap - 300),
                 CSize(100, 100));
    hit.Apply(&page, 1);
    found += hit.GetEventCount();
  }
  benchmark::DoNotOptimize(found);
  state.counters["found"] = (double)found / (double)state.iterations();
  state.counters["elements"] = page.GetCount() * 21.0;
  state.counters["goal_ms"] = 0.5;
  state.counters["load"] = Load();
}
BENCHMARK(BM_HitTestAPointOverAPage)->Unit(benchmark::kMicrosecond);

void BM_InRectOfAPage(benchmark::State& state) {
  Score& score = TheScore();
  PageMeasures();
  Surface surface;
  long found = 0;
  for (auto _ : state) {
    CRect r(0, 0, 12240, -kSystemsPerPage * kSystemHeight);
    ACInRect in;
    in.SetRect(&r);
    in.SetLayout(&score.layout, 0);
    in.m_pDC = &surface.dc;
    in.m_pConductor = score.conductor;
    in.Apply(score.perf);
    found += in.GetEventCount();
  }
  benchmark::DoNotOptimize(found);
  state.counters["found"] = (double)found / (double)state.iterations();
  state.counters["goal_ms"] = 2;
  state.counters["load"] = Load();
}
BENCHMARK(BM_InRectOfAPage)->Unit(benchmark::kMicrosecond);

}  // namespace

FONT_BENCH_MAIN()
