// The inspector over 10,000 notes, each with two accents, all of the first
// accents chosen: ShowProperties from an empty sheet (the accent page put
// in and loaded), and again for the second accents (the same pages, only
// reloaded), each beside a bare loop reading the same factors; Apply of a
// velocity factor to all 10,000 accents as one undo step (undone outside the
// timing). Goals: both shows under 100 ms; the Apply under 1 s.
// The note page over the same 10,000 notes: shown under 100 ms; a velocity
// applied note by note (each note's command list applied before the next)
// beside the same edits as one list, at most three times as long and under
// 2 s. The instrument page over 64 staves: shown under 100 ms.
// The engine pages: 10,000 volume controller points on the control change
// page and 10,000 system messages of 64 bytes on the system-exclusive page,
// each shown in a sheet that already shows its page, beside a bare loop
// reading the same values (and turning the same bytes into text); each show
// under 100 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <iterator>
#include <vector>

#include "inspector/CInspector.h"
#include "inspector/CPropertiesWnd.h"
#include "inspector/InspectorIds.h"
#include "inspector/InspectorPages.h"
#include "inspector/InspectorVoices.h"
#include "inspector/PCsqControlChange.h"
#include "inspector/PCsqSysEx.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/registry/MCSysExData.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/ui_qt.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/LCsqBase.h"
#include "sequencer/Sequencer.h"

namespace {

constexpr int kMeasures = 2500;  // 4 notes a measure: 10,000 notes
constexpr int kEngineCount = 10000, kSysExBytes = 64;

class Frame : public CFrameWnd {
 public:
  void PostNcDestroy() override {}
};

struct Setup {
  Setup() {
    static int argc = 1;
    static char arg0[] = "inspector_bench";
    static char* argv[] = {arg0, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
    PfUiInitialize();
    AfxRegisterFrameworkStrings();
    InitSequencer();
    InitInspector();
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
    for (int staff = 1; staff <= 64; ++staff) {
      ECBase* track = conductor->GetTrack(1, staff, 1);
      track->GetData(0, 1);
      staves.AddTail(track);
    }
    conductor->GetMeasure(0, MCTime(kMeasures * 4.0f - 0.001f), 1, 1);
    for (int m = 1; m <= kMeasures; ++m) {
      ECMeasure* measure = conductor->GetMeasure(1, m);
      if (!measure) continue;
      for (int n = 0; n < 4; ++n) {
        auto* note = new ECNote(MCTime((m - 1) * 4.0f + n), MCTime(1.0f));
        note->SetVoiceTrack(0, 1);
        measure->AddChild(note, 1);
        if (auto* data = dynamic_cast<DCsqNote*>(note->GetData(0, 1))) {
          FCMidi on((DWORD)(0x90 | ((60 + n) << 8) | (90 << 16)));
          data->SetNoteOnData(on);
        }
        notes.AddTail(note);
        for (auto* list : {&first, &second}) {
          auto* accent = new ECAccent(2);
          note->AddChild(accent, 1);
          accent->GetData(0, 1);
          if (LCsqAccent* filter = PCsqAccent::AccentFilter(accent)) {
            filter->SetDurationChange(1.5f);
            filter->SetVelocityOnChange(1.2f);
          }
          list->AddTail(accent);
        }
      }
    }
    // The engine pages' elements: volume points on staff 1, system messages
    // on the conductor staff.
    ECBase* staff1 = conductor->GetTrack(1, 1, 1);
    auto* track = dynamic_cast<DCsqStaff*>(staff1->GetData(0, 1));
    ECControllerEnv* volume = track->GetMidiEnvelopeMgr(0, 1)->GetControllerEnv(7, 1);
    std::vector<BYTE> bytes(kSysExBytes, 0x11);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    for (int i = 0; i < kEngineCount; ++i) {
      auto* point = new ECControlChange(7);
      MCTime t(i * 0.25f);
      point->SetTime(&t);
      point->SetValue((float)(i % 128));
      volume->AddChild(point, 1);
      controllers.AddTail(point);
      auto* message = new ECSystemMessage(0);
      message->SetTime(&t);
      message->SetMessageName("Dump");
      message->SetVoiceTrack(0, 0);
      cs->AddChild(message, 1);
      if (auto* data = dynamic_cast<DCsqSysMsg*>(message->GetData(0, 1))) {
        bytes[1] = (BYTE)(i % 100);  // every message differs from the first
        FCMidiSysEx sysEx(bytes.data(), (unsigned int)bytes.size());
        data->SetSysExData(sysEx);
      }
      messages.AddTail(message);
    }
    MCOpusDoc::SetActiveDoc(doc);
  }
  // A sheet with nothing shown yet.
  CInspector* NewSheet() {
    auto* sheet = new CInspector(frame);
    sheet->Create(frame, WS_CHILD | WS_GROUP | WS_TABSTOP, 0);
    PfUiProcessPending();
    return sheet;
  }
  Frame* frame = nullptr;
  MCOpusDoc* doc = nullptr;
  MCInspectorEvents first, second, notes, staves, controllers, messages;
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

// The reference: reading both factors of every accent.
void BM_ReadFactorsLoop(benchmark::State& state) {
  Setup& s = TheSetup();
  for (auto _ : state) {
    float sum = 0.0f;
    for (POSITION pos = s.first.GetHeadPosition(); pos;)
      if (LCsqAccent* filter = PCsqAccent::AccentFilter(s.first.GetNext(pos)))
        sum += filter->GetDurationChange() + filter->GetVelocityOnChange();
    benchmark::DoNotOptimize(sum);
  }
}

void BM_ShowFromEmptySheet(benchmark::State& state) {
  Setup& s = TheSetup();
  for (auto _ : state) {
    state.PauseTiming();
    CInspector* sheet = s.NewSheet();
    state.ResumeTiming();
    benchmark::DoNotOptimize(sheet->ShowProperties(s.first));
    state.PauseTiming();
    sheet->DestroyWindow();
    state.ResumeTiming();
  }
}

void BM_ShowAgainSamePages(benchmark::State& state) {
  Setup& s = TheSetup();
  CInspector* sheet = s.NewSheet();
  sheet->ShowProperties(s.first);
  bool which = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sheet->ShowProperties(which ? s.first : s.second));
    which = !which;
  }
  sheet->DestroyWindow();
}

void BM_ApplyVelocityToAll(benchmark::State& state) {
  Setup& s = TheSetup();
  CInspector* sheet = s.NewSheet();
  ECPerformance* perf = s.doc->GetBaseEvent();
  for (auto _ : state) {
    state.PauseTiming();
    sheet->ShowProperties(s.first);
    auto* page = static_cast<PCsqAccent*>(sheet->GetActivePage());
    HWND edit = ::GetDlgItem(page->m_hWnd, IDC_ACCENT_VELOCITY);
    ::SetWindowText(edit, "80");
    static_cast<MCSpinEdit*>(CWnd::FromHandlePermanent(edit))->OnChange();
    state.ResumeTiming();
    sheet->PressButton(PSBTN_APPLYNOW);
    PfUiProcessPending();
    state.PauseTiming();
    perf->Undo(1);
    PfUiProcessPending();
    state.ResumeTiming();
  }
  sheet->DestroyWindow();
}

// A note's velocity: shows that an Apply took effect.
int Velocity(ECBase* note) {
  auto* data = dynamic_cast<DCsqNote*>(note->GetData(0, 0));
  return data ? data->GetNoteOnData().GetDataByte2() : -1;
}

// The page of the first kind shown, made active.
template <class T>
T* ShowPage(CInspector* sheet, MCInspectorEvents& list) {
  sheet->ShowProperties(list);
  for (int i = 0; i < sheet->GetPageCount(); ++i)
    if (auto* page = dynamic_cast<T*>(sheet->GetPage(i))) {
      sheet->SetActivePage(i);
      return page;
    }
  return nullptr;
}

void BM_ShowNotePage(benchmark::State& state) {
  Setup& s = TheSetup();
  for (auto _ : state) {
    state.PauseTiming();
    CInspector* sheet = s.NewSheet();
    state.ResumeTiming();
    benchmark::DoNotOptimize(ShowPage<PCsqNote>(sheet, s.notes));
    state.PauseTiming();
    sheet->DestroyWindow();
    state.ResumeTiming();
  }
}

// The page's Apply of a velocity: each note's list applied in turn.
void BM_ApplyNoteVelocityPerNote(benchmark::State& state) {
  Setup& s = TheSetup();
  CInspector* sheet = s.NewSheet();
  ECPerformance* perf = s.doc->GetBaseEvent();
  for (auto _ : state) {
    state.PauseTiming();
    auto* page = ShowPage<PCsqNote>(sheet, s.notes);
    HWND edit = ::GetDlgItem(page->m_hWnd, IDC_NOTE_VELOCITY);
    ::SetWindowText(edit, "80");
    static_cast<MCSpinEdit*>(CWnd::FromHandlePermanent(edit))->OnChange();
    state.ResumeTiming();
    sheet->PressButton(PSBTN_APPLYNOW);
    PfUiProcessPending();
    state.PauseTiming();
    state.counters["velocity"] = Velocity(s.notes.GetTail());
    perf->Undo(1);
    PfUiProcessPending();
    state.ResumeTiming();
  }
  sheet->DestroyWindow();
}

// The reference: the same edits as one list.
void BM_ApplyNoteVelocityOneList(benchmark::State& state) {
  Setup& s = TheSetup();
  ECPerformance* perf = s.doc->GetBaseEvent();
  for (auto _ : state) {
    MCCommandMgr::BeginUndo(perf, "Edit Note");
    MCInspectorCommands commands;
    auto* edit = static_cast<CCEditData*>(commands.GetCommand(23, RUNTIME_CLASS(CCEditData)));
    for (POSITION pos = s.notes.GetHeadPosition(); pos;)
      if (auto* data = dynamic_cast<DCsqNote*>(s.notes.GetNext(pos)->GetData(0, 0)))
        if (auto* copy = dynamic_cast<DCsqNote*>(edit->EditData(data, 0)->GetNewData()))
          copy->GetNoteOnData().SetDataByte2(80);
    commands.Apply(perf);
    MCCommandMgr::EndUndo(perf);
    PfUiProcessPending();
    state.PauseTiming();
    state.counters["velocity"] = Velocity(s.notes.GetTail());
    perf->Undo(1);
    PfUiProcessPending();
    state.ResumeTiming();
  }
}

void BM_ShowInstrumentPage64Staves(benchmark::State& state) {
  Setup& s = TheSetup();
  for (auto _ : state) {
    state.PauseTiming();
    CInspector* sheet = s.NewSheet();
    state.ResumeTiming();
    benchmark::DoNotOptimize(ShowPage<PCsqStaffInstrument>(sheet, s.staves));
    state.PauseTiming();
    sheet->DestroyWindow();
    state.ResumeTiming();
  }
}

// The references: reading every point's time and value; every message's
// name and bytes as text.
void BM_ReadControllersLoop(benchmark::State& state) {
  Setup& s = TheSetup();
  for (auto _ : state) {
    float sum = 0.0f;
    for (POSITION pos = s.controllers.GetHeadPosition(); pos;) {
      auto* point = static_cast<ECControlChange*>(s.controllers.GetNext(pos));
      sum += point->GetValue() + point->GetTime()->GetSeconds() + point->GetControllerNum();
    }
    benchmark::DoNotOptimize(sum);
  }
}

void BM_ShowControllers(benchmark::State& state) {
  static CInspector* sheet = TheSetup().NewSheet();
  sheet->ShowProperties(TheSetup().controllers);
  for (auto _ : state) benchmark::DoNotOptimize(sheet->ShowProperties(TheSetup().controllers));
}

void BM_ReadMessagesLoop(benchmark::State& state) {
  Setup& s = TheSetup();
  for (auto _ : state) {
    size_t sum = 0;
    for (POSITION pos = s.messages.GetHeadPosition(); pos;) {
      ECBase* message = s.messages.GetNext(pos);
      DCsqSysMsg* data = PCsqSysEx::MessageData(message);
      if (!data) continue;
      FCMidiSysEx& sysEx = data->GetSysExData();
      sum += (size_t)MCSysExToText(sysEx.GetSysExBuf(), sysEx.GetSysExBufLength()).GetLength();
    }
    benchmark::DoNotOptimize(sum);
  }
}

void BM_ShowMessages(benchmark::State& state) {
  static CInspector* sheet = TheSetup().NewSheet();
  sheet->ShowProperties(TheSetup().messages);
  for (auto _ : state) benchmark::DoNotOptimize(sheet->ShowProperties(TheSetup().messages));
}

}  // namespace

BENCHMARK(BM_ShowNotePage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ApplyNoteVelocityOneList)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ApplyNoteVelocityPerNote)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShowInstrumentPage64Staves)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadFactorsLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowFromEmptySheet)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ShowAgainSamePages)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ApplyVelocityToAll)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK(BM_ReadControllersLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowControllers)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ReadMessagesLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowMessages)->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
