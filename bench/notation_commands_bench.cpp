// Tying 2,000 runs of a 1,000-measure staff selected at once (four quarters
// a measure, two runs of a repeated pitch each): the selection parsed into
// one command list applied as one undo step, then its undo and its redo.
// Goal: each under 100 ms. Reference in the same run: a plain edit of the
// same 2,000 head notes through the same pipeline, and its undo. Thread CPU
// time, printed with the load.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <vector>

#include "grafton/ACsvBase.h"
#include "grafton/CCsvCommands.h"
#include "grafton/DCsvNotate.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/framework.h"
#include "platform/ui_qt.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/Sequencer.h"

namespace {

// Four quarters a measure make 4,000 notes, and the pitches 60, 60, 64, 64 make two runs a
// measure, so 2,000 runs and 2,000 heads.
constexpr int kMeasures = 1000;

// Gives -1 when the system yields no sample, so a failed reading can't pass for an idle machine.
double Load() {
  double load[1] = {0.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// Nanoseconds of this thread's CPU time: waiting and the work of other threads don't count.
double Now() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

// The document is made by its member initializer, so it exists before the constructor body runs
// InitSequencer.
struct Score {
  MCOpusDoc* doc = new MCOpusDoc;
  ECPerformance* perf = nullptr;
  std::vector<ECBase*> notes;
  std::vector<ECBase*> heads;

  Score() {
    InitSequencer();
    RegisterDisplayData();
    MCOpusDoc::SetActiveDoc(doc);
    perf = doc->CreatePerformance(TRUE);
    ECConductor* conductor = perf->GetConductor();
    conductor->GetTrack(1, 1, 1);
    auto* meter = new ECMeter(4, 4, 255);
    MCTime zero(0.0f);
    meter->SetTime(&zero);
    conductor->GetConductorStaff()->GetMeterEnv()->AddChild(meter, 1);
    // The time is 3999.999, just short of 4000, where a measure 1,001 would begin.
    conductor->GetMeasure(0, MCTime(4.0f * kMeasures - 0.001f), 1, 1);
    ACCreateData create;
    create.CreateAll(1);
    create.Apply(conductor);
    doc->GetSequence()->Attach(perf);
    ECBase* staff = conductor->GetTrack(1, 1, 0);
    if (auto* track = dynamic_cast<DCsqTrack*>(staff->GetData(0, 1))) track->SetSequence(doc->GetSequence());
    const int pitches[4] = {60, 60, 64, 64};
    for (int n = 1; n <= kMeasures; ++n) {
      ECMeasure* m = conductor->GetConductorStaff()->GetMeasure(1, n);
      for (int q = 0; q < 4; ++q) {
        MCTime at(m->GetTime()->GetSeconds() + q), length(1.0f);
        auto* note = new ECNote(at, length);
        note->SetVoiceTrack(0, 1);
        m->AddChild(note, 1);
        auto* data = dynamic_cast<DCsvNote*>(note->GetData(2, 1));
        // A quarter is 256 ticks, so the fourth note of a measure starts at tick 768.
        data->SetTickStart((unsigned short)(q * 256));
        data->SetTickDuration(256);
        MCPitch spelled((BYTE)pitches[q], 0);
        data->SetPitch(spelled);
        // A packed note-on: status in the low byte, then pitch, then velocity 100. Pitch 60 gives
        // 0x643C90.
        FCMidi on((DWORD)(0x90 | (pitches[q] << 8) | (100 << 16)));
        doc->GetSequence()->GetMidiScoreMgr()->AddEventData(note, on);
        notes.push_back(note);
        if (q % 2 == 0) heads.push_back(note);
      }
    }
  }
};

// Built on the first call, before the timed loop, and never deleted, so no destructor runs at exit
// after the QApplication is gone.
Score& TheScore() {
  static Score* score = new Score;
  return *score;
}

// The whole list is applied between one BeginUndo and EndUndo, so a single Undo(1) by the caller
// takes all of it back.
void Step(ECPerformance* perf, MCCommandList& list) {
  MCCommandMgr::BeginUndo(perf, "step");
  list.SetSynchronous(1);
  list.Apply(perf);
  MCCommandMgr::EndUndo(perf);
}

void BM_TieTwoThousandRunsBesidePlainEdits(benchmark::State& state) {
  Score& s = TheScore();
  double tieNs = 0, undoNs = 0, redoNs = 0, editNs = 0, editUndoNs = 0;
  long runs = 0, rounds = 0;
  for (auto _ : state) {
    double a = Now();
    // Collecting and parsing the selection fall inside the tie figure, not only applying the
    // commands.
    CsvEventList selection, ordered, run;
    for (ECBase* e : s.notes) selection.AddTail(e);
    CollectByVoiceAndTrack(selection, ordered);
    MCCommandList list;
    POSITION pos = ordered.GetHeadPosition();
    // pos carries the place in the ordered list from one call to the next; a run that comes back
    // empty adds no command.
    while (CCsvAddTie::ParseSelection(ordered, pos, run))
      if (!run.IsEmpty()) list.AddTail(new CCsvAddTie(run));
    runs = list.GetCount();
    Step(s.perf, list);
    double b = Now();
    s.perf->Undo(1);
    double c = Now();
    s.perf->Redo(1);
    double d = Now();
    // Takes the redone ties off again so that the reference edit and the next round start from
    // untied notes. It runs between two readings and enters no figure.
    s.perf->Undo(1);
    tieNs += b - a, undoNs += c - b, redoNs += d - c;
    // The reference: a plain edit of the same heads, and its undo.
    double e = Now();
    MCCommandList edits;
    // One command holds all 2,000 heads here, where the ties take a command for each run.
    auto* edit = new CCEdit;
    for (ECBase* head : s.heads) edit->EditEvent(head);
    edits.AddTail(edit);
    Step(s.perf, edits);
    double f = Now();
    s.perf->Undo(1);
    double g = Now();
    editNs += f - e, editUndoNs += g - f;
    // Drops the round's steps so that the undo history doesn't grow from round to round.
    s.perf->ClearUndo();
    MCCommandMgr::OnIdle();
    ++rounds;
  }
  state.counters["runs"] = (double)runs;
  // Summed nanoseconds to mean milliseconds a round: 240,000,000 over 3 rounds gives 80. The
  // benchmark's own time covers the whole loop body, so these counters are the figures to compare
  // with the goal.
  state.counters["tie_ms"] = tieNs / rounds / 1e6;
  state.counters["undo_ms"] = undoNs / rounds / 1e6;
  state.counters["redo_ms"] = redoNs / rounds / 1e6;
  state.counters["ref_edit_ms"] = editNs / rounds / 1e6;
  state.counters["ref_edit_undo_ms"] = editUndoNs / rounds / 1e6;
  state.counters["goal_ms"] = 100;
  state.counters["load"] = Load();
}
BENCHMARK(BM_TieTwoThousandRunsBesidePlainEdits)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the QApplication, which picks its platform plugin when constructed. A
  // platform already set in the environment is kept.
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  PfUiInitialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
