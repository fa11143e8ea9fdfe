// The inspector's engine pages over large selections: 10,000 volume
// controller points on the control change page, and 10,000 system messages
// of 64 bytes each on the system-exclusive page, each shown in a sheet that
// already shows its page (ShowProperties loads every element), beside a bare
// loop reading the same values (and turning the same bytes into text).
// Goal: each show under 100 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <vector>

#include "inspector/CInspector.h"
#include "inspector/CPropertiesWnd.h"
#include "inspector/PCsqControlChange.h"
#include "inspector/PCsqSysEx.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/registry/MCSysExData.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/ui_qt.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/Sequencer.h"

namespace {

// Times how long the inspector sheet takes to show a large selection, and how long a plain loop
// takes to read the same elements. One shared setup builds the application, a frame, a document
// and the sheet on first use, then fills two event lists that the four benchmarks only read. Each
// element sits in the document and in its list, so the loops and the sheet work on the same
// objects. Each benchmark fetches the setup before its timed loop, which keeps construction out of
// the figures.
constexpr int kCount = 10000;
constexpr int kBytes = 64;

class Frame : public CFrameWnd {
 public:
  // The stock frame window deletes itself at this point; the empty body leaves the object alive,
  // so the pointer held by Setup does not dangle once the window is destroyed.
  void PostNcDestroy() override {}
};

struct Setup {
  Setup() {
    // QApplication keeps references to argc and argv, so they are static and outlive this
    // constructor.
    static int argc = 1;
    static char arg0[] = "inspector_engine_bench";
    static char* argv[] = {arg0, nullptr};
    // Must precede the QApplication, which picks its platform plugin while it is being
    // constructed.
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
    ECBase* staff = conductor->GetTrack(1, 1, 1);
    auto* track = dynamic_cast<DCsqStaff*>(staff->GetData(0, 1));
    ECControllerEnv* volume = track->GetMidiEnvelopeMgr(0, 1)->GetControllerEnv(7, 1);
    // One buffer serves all the messages: the first and last bytes frame it, and only the second
    // byte changes from message to message.
    std::vector<BYTE> bytes(kBytes, 0x11);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    for (int i = 0; i < kCount; ++i) {
      auto* point = new ECControlChange(7);
      // Quarter steps are exact in a float, so the times run from 0 to 2499.75 with no two alike.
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
        // Stays within 0 to 99, below 0x80 as a data byte inside a system-exclusive message must;
        // message 100 carries 0 again, like message 0.
        bytes[1] = (BYTE)(i % 100);  // every message differs from the first
        FCMidiSysEx sysEx(bytes.data(), (unsigned int)bytes.size());
        data->SetSysExData(sysEx);
      }
      messages.AddTail(message);
    }
    MCOpusDoc::SetActiveDoc(doc);
    sheet = new CInspector(frame);
    sheet->Create(frame, WS_CHILD | WS_GROUP | WS_TABSTOP, 0);
    // Drains what creating the windows queued, so that it does not land in the first timed show.
    PfUiProcessPending();
  }
  Frame* frame = nullptr;
  MCOpusDoc* doc = nullptr;
  CInspector* sheet = nullptr;
  MCInspectorEvents controllers, messages;
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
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
  Setup& s = TheSetup();
  // An untimed show first: the sheet may still hold the other kind of event, and the change of
  // page must not count in the timed loop.
  s.sheet->ShowProperties(s.controllers);
  for (auto _ : state) benchmark::DoNotOptimize(s.sheet->ShowProperties(s.controllers));
}

void BM_ReadMessagesLoop(benchmark::State& state) {
  Setup& s = TheSetup();
  for (auto _ : state) {
    size_t sum = 0;
    for (POSITION pos = s.messages.GetHeadPosition(); pos;) {
      ECBase* message = s.messages.GetNext(pos);
      DCsqSysMsg* data = PCsqSysEx::MessageData(message);
      // A message without data adds nothing to the sum.
      if (!data) continue;
      FCMidiSysEx& sysEx = data->GetSysExData();
      sum += (size_t)MCSysExToText(sysEx.GetSysExBuf(), sysEx.GetSysExBufLength()).GetLength();
    }
    // Using the sum stops the compiler from dropping the loop that computes it.
    benchmark::DoNotOptimize(sum);
  }
}

void BM_ShowMessages(benchmark::State& state) {
  Setup& s = TheSetup();
  s.sheet->ShowProperties(s.messages);
  for (auto _ : state) benchmark::DoNotOptimize(s.sheet->ShowProperties(s.messages));
}

}  // namespace

BENCHMARK(BM_ReadControllersLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowControllers)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ReadMessagesLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowMessages)->Unit(benchmark::kMillisecond)->Iterations(20);

// The stock main is enough, since the QApplication is made by the first benchmark that asks for
// the setup.
BENCHMARK_MAIN();
