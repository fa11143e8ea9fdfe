// The General page over 20,000 symbols (all of a 1,000-measure score of two
// staves: 16,000 notes and 4,000 accents, each with notation data): filling
// the page (UpdatePage and the exchange into the controls) beside a bare
// loop reading the same offsets, colours and hidden flags; goal under 50 ms.
// Building the command list of an Apply that moves every symbol (the page's
// UpdateEvent per element), goal under 100 ms, beside the time the list's
// commands then take to run (undone outside the timing). Each run prints the
// load average.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>

#include "grafton/DCsvBase.h"
#include "inspector/CInspector.h"
#include "inspector/CPropertiesWnd.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "penwork/PenworkIds.h"
#include "penwork/PenworkPages.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"
#include "sequencer/Sequencer.h"

extern "C" int InitPlugins();

namespace {

constexpr int kMeasures = 1000, kStaves = 2, kNotes = 8;

double Load() {
  double load[1] = {0.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

class Frame : public CFrameWnd {
 public:
  void PostNcDestroy() override {}
};

struct Setup {
  Setup() {
    static int argc = 1;
    static char arg0[] = "penwork_bench";
    static char* argv[] = {arg0, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
    PfUiInitialize();
    PfRegisterSuiteFonts();
    AfxRegisterFrameworkStrings();
    InitSequencer();
    RegisterDisplayData();
    InitInspector();
    InitPlugins();
    frame = new Frame;
    frame->Create(nullptr, "Bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 800, 600));
    doc = new MCOpusDoc;
    doc->OnNewDocument();
    ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
    ECConductorStaff* cs = conductor->GetConductorStaff();
    MCTime zero(0.0f);
    auto* meter = new ECMeter(4, 4, ECMeter::kComputeType);
    meter->SetTime(&zero);
    cs->GetMeterEnv()->AddChild(meter, 1);
    auto* tempo = new ECTempo;
    tempo->SetValue(120.0f);
    tempo->SetTime(&zero);
    cs->GetTempoEnv()->AddChild(tempo, 1);
    for (int s = 1; s <= kStaves; ++s) conductor->GetTrack(1, s, 1);
    conductor->GetMeasure(0, MCTime(kMeasures * 4.0f - 0.001f), 1, 1);
    for (int s = 1; s <= kStaves; ++s)
      for (int m = 1; m <= kMeasures; ++m) {
        ECMeasure* measure = conductor->GetMeasure(s, m);
        for (int n = 0; n < kNotes; ++n) {
          auto* note = new ECNote(MCTime((m - 1) * 4.0f + n * 0.5f), MCTime(0.5f));
          note->SetVoiceTrack(0, s);
          measure->AddChild(note, 1);
          note->GetData(2, 1);
          all.AddTail(note);
          if (n % 4 == 0) {
            auto* accent = new ECAccent(4);
            note->AddChild(accent, 1);
            accent->GetData(2, 1);
            all.AddTail(accent);
          }
        }
      }
    sheet = new CInspector(frame);
    sheet->Create(frame, WS_CHILD | WS_GROUP | WS_TABSTOP, 0);
    sheet->ShowProperties(all);
    for (int i = 0; i < sheet->GetPageCount(); ++i)
      if ((page = dynamic_cast<PCsvGeneral*>(sheet->GetPage(i)))) {
        sheet->SetActivePage(i);
        break;
      }
    PfUiProcessPending();
  }
  Frame* frame = nullptr;
  MCOpusDoc* doc = nullptr;
  CInspector* sheet = nullptr;
  PCsvGeneral* page = nullptr;
  MCInspectorEvents all;
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

// The reference: every symbol's offset, colour and hidden flag read.
void BM_ReadGeneralFieldsLoop(benchmark::State& state) {
  Setup& s = TheSetup();
  for (auto _ : state) {
    long sum = 0;
    for (POSITION pos = s.all.GetHeadPosition(); pos;)
      if (DCsvBase* data = penwork::NotationData(s.all.GetNext(pos))) {
        const CPoint p = data->GetOffset(0, 0, 0);
        sum += p.x + p.y + (long)data->GetPermanentColor() + data->IsHidden();
      }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["symbols"] = (double)s.all.GetCount();
  state.counters["load"] = Load();
}

void BM_FillGeneralPage(benchmark::State& state) {
  Setup& s = TheSetup();
  if (!s.page) {
    state.SkipWithError("no General page");
    return;
  }
  for (auto _ : state) {
    s.page->UpdatePage();
    s.page->UpdateData(FALSE);
  }
  state.counters["symbols"] = (double)s.all.GetCount();
  state.counters["load"] = Load();
}

// The page's fields after a move to the right: every symbol changes.
void Touch(PCsvGeneral* page) {
  page->UpdatePage();
  page->UpdateData(FALSE);
  ::SendMessage(::GetDlgItem(page->m_hWnd, IDC_GENERAL_RIGHT), BM_CLICK, 0, 0);
  page->UpdateData(TRUE);
}

void BM_BuildApplyCommands(benchmark::State& state) {
  Setup& s = TheSetup();
  if (!s.page) {
    state.SkipWithError("no General page");
    return;
  }
  Touch(s.page);
  for (auto _ : state) {
    MCInspectorCommands commands;
    for (POSITION pos = s.all.GetHeadPosition(); pos;) s.page->UpdateEvent(s.all.GetNext(pos), commands);
    benchmark::DoNotOptimize(commands.GetCount());
    state.PauseTiming();
    commands.RemoveAll();
    state.ResumeTiming();
  }
  state.counters["load"] = Load();
}

// The time the built list then takes to run, as one undo step.
void BM_RunApplyCommands(benchmark::State& state) {
  Setup& s = TheSetup();
  if (!s.page) {
    state.SkipWithError("no General page");
    return;
  }
  ECPerformance* perf = s.doc->GetBaseEvent();
  Touch(s.page);
  for (auto _ : state) {
    state.PauseTiming();
    auto* commands = new MCInspectorCommands;
    for (POSITION pos = s.all.GetHeadPosition(); pos;) s.page->UpdateEvent(s.all.GetNext(pos), *commands);
    state.ResumeTiming();
    MCCommandMgr::BeginUndo(perf, "Edit Note");
    commands->Apply(perf);
    MCCommandMgr::EndUndo(perf);
    PfUiProcessPending();
    state.PauseTiming();
    delete commands;
    perf->Undo(1);
    PfUiProcessPending();
    state.ResumeTiming();
  }
  state.counters["load"] = Load();
}

}  // namespace

BENCHMARK(BM_ReadGeneralFieldsLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillGeneralPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildApplyCommands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunApplyCommands)->Unit(benchmark::kMillisecond);
