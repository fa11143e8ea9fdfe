// The Velocity (scale) and Quantize effects over 100,000 notes (two staves
// of 3,125 measures, sixteen notes a measure, a little off the grid): the
// command list built from the two staves selected, goal under 200 ms each;
// and applying the Velocity list against applying the same engine-data
// edits built directly (the reference, in the same process), goal within
// 1.5 times the reference. Transpose of the 100,000 notes as one applied
// step, goal under 1 s, beside setting every pitch byte directly (the
// reference); "Separate all pitches into new tracks" on a staff of 20,000
// notes of sixteen pitches, goal under 2 s. Each figure is printed with the
// machine's load.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>

#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/spine/ECPerformance.h"
#include "morphel/XCForms.h"
#include "morphel/XCStaffForms.h"
#include "sequencer/DCsqData.h"
#include "sequencer/Sequencer.h"

namespace {

constexpr int kMeasures = 3125, kStaves = 2, kNotes = 16;

double Load() {
  double load[1] = {0.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

struct Score {
  ECPerformance* perf;
  ECConductor* conductor;
  MCInspectorEvents staves;
  std::vector<ECBase*> notes;

  explicit Score(int kMeasures = ::kMeasures, int kStaves = ::kStaves) {
    InitSequencer();
    perf = new ECPerformance;
    perf->Ref();
    conductor = new ECConductor;
    perf->AddChild(conductor, 1);
    for (int s = 1; s <= kStaves; ++s) conductor->GetTrack(1, s, 1);
    conductor->GetMeasure(0, MCTime(4.0f * kMeasures - 0.001f), 1, 1);
    for (int s = 1; s <= kStaves; ++s) {
      ECBase* staff = conductor->GetTrack(1, s, 0);
      staves.AddTail(staff);
      for (int m = 1; m <= kMeasures; ++m) {
        ECMeasure* measure = conductor->GetMeasure(s, m);
        const float start = measure->GetTime()->GetSeconds();
        for (int n = 0; n < kNotes; ++n) {
          ECNote* note = new ECNote(MCTime(start + 0.25f * n + 0.02f), MCTime(0.23f));
          note->SetVoiceTrack(0, staff->GetTrack());
          measure->AddChild(note, 1);
          auto* data = dynamic_cast<DCsqNote*>(note->GetData(0, 1));
          FCMidi on((DWORD)(0x90 | (60 + n) << 8 | (40 + n) << 16)), off((DWORD)(0x80 | (60 + n) << 8));
          data->SetNoteOnData(on);
          data->SetNoteOffData(off);
          notes.push_back(note);
        }
      }
    }
  }
  ~Score() {
    staves.RemoveAll();
    perf->ClearUndo();
    MCCommandMgr::OnIdle();
    perf->RemoveChildren(1);
    perf->Unref(1);
  }
};

Score& TheScore() {
  static Score score;
  return score;
}

void Apply(Score& score, MCInspectorCommands& commands) {
  commands.SetSynchronous(1);
  MCCommandMgr::BeginUndo(score.perf, "Velocity");
  commands.Apply(score.perf);
  MCCommandMgr::EndUndo(score.perf);
}

void Forget(Score& score, MCInspectorCommands& commands) {
  commands.RemoveAll();
  score.perf->ClearUndo();
  MCCommandMgr::OnIdle();
}

void BM_VelocityBuild(benchmark::State& state) {
  Score& score = TheScore();
  XCVelocity form;
  form.m_fPercent = 80;
  form.SetEventList(&score.staves);
  for (auto _ : state) {
    MCInspectorCommands commands;
    form.UpdateEvent(score.perf, commands);
    benchmark::DoNotOptimize(commands.GetCount());
    state.PauseTiming();
    commands.RemoveAll();
    state.ResumeTiming();
  }
  state.counters["notes"] = (double)score.notes.size();
  state.counters["goal_ms"] = 200;
  state.counters["load"] = Load();
}
BENCHMARK(BM_VelocityBuild)->Unit(benchmark::kMillisecond);

void BM_QuantizeBuild(benchmark::State& state) {
  Score& score = TheScore();
  XCQuantize form;
  form.m_bStarts = form.m_bDurations = TRUE;
  form.SetEventList(&score.staves);
  for (auto _ : state) {
    MCInspectorCommands commands;
    form.UpdateEvent(score.perf, commands);
    benchmark::DoNotOptimize(commands.GetCount());
    state.PauseTiming();
    commands.RemoveAll();
    state.ResumeTiming();
  }
  state.counters["notes"] = (double)score.notes.size();
  state.counters["goal_ms"] = 200;
  state.counters["load"] = Load();
}
BENCHMARK(BM_QuantizeBuild)->Unit(benchmark::kMillisecond);

// Scaling by 100 % gives every note an edit and leaves the velocities as
// they were, so each round applies the same work.
void BM_VelocityApply(benchmark::State& state) {
  Score& score = TheScore();
  XCVelocity form;
  form.m_fPercent = 100;
  form.SetEventList(&score.staves);
  for (auto _ : state) {
    state.PauseTiming();
    MCInspectorCommands commands;
    form.UpdateEvent(score.perf, commands);
    state.ResumeTiming();
    Apply(score, commands);
    state.PauseTiming();
    Forget(score, commands);
    state.ResumeTiming();
  }
  state.counters["notes"] = (double)score.notes.size();
  state.counters["goal_x_reference"] = 1.5;
  state.counters["load"] = Load();
}
BENCHMARK(BM_VelocityApply)->Unit(benchmark::kMillisecond);

void BM_ReferenceApplyDirect(benchmark::State& state) {
  Score& score = TheScore();
  for (auto _ : state) {
    state.PauseTiming();
    MCInspectorCommands commands;
    auto* edit = static_cast<CCEditData*>(commands.GetCommand(23, RUNTIME_CLASS(CCEditData)));
    for (ECBase* note : score.notes) {
      auto* data = dynamic_cast<DCsqNote*>(note->GetData(0, 0));
      // Each note once: the item goes straight into the command.
      auto* item = new CCEditDataItem(data, 0);
      edit->GetEditList().AddTail(item);
      auto* copy = static_cast<DCsqNote*>(item->GetNewData());
      copy->GetNoteOnData().SetDataByte2(data->GetNoteOnData().GetDataByte2());
    }
    state.ResumeTiming();
    Apply(score, commands);
    state.PauseTiming();
    Forget(score, commands);
    state.ResumeTiming();
  }
  state.counters["notes"] = (double)score.notes.size();
  state.counters["load"] = Load();
}
BENCHMARK(BM_ReferenceApplyDirect)->Unit(benchmark::kMillisecond);

// Up a half step and back down by turns, so every round does the same work.
void BM_TransposeApply(benchmark::State& state) {
  Score& score = TheScore();
  XCTranspose form;
  form.SetEventList(&score.staves);
  form.m_nAmount = 1;
  auto pitch = [&] {
    return static_cast<DCsqNote*>(score.notes.back()->GetData(0, 0))->GetNoteOnData().GetDataByte1();
  };
  for (auto _ : state) {
    state.PauseTiming();
    const int before = pitch();
    state.ResumeTiming();
    MCInspectorCommands commands;
    form.UpdateEvent(score.perf, commands);
    Apply(score, commands);
    state.PauseTiming();
    // Shows that the notes moved: 1 half step each round.
    state.counters["moved"] = std::abs(pitch() - before);
    Forget(score, commands);
    form.m_nDirection = 1 - form.m_nDirection;
    state.ResumeTiming();
  }
  state.counters["notes"] = (double)score.notes.size();
  state.counters["goal_ms"] = 1000;
  state.counters["load"] = Load();
}
BENCHMARK(BM_TransposeApply)->Unit(benchmark::kMillisecond);

void BM_ReferencePitchesDirect(benchmark::State& state) {
  Score& score = TheScore();
  int step = 1;
  for (auto _ : state) {
    for (ECBase* note : score.notes) {
      auto* data = static_cast<DCsqNote*>(note->GetData(0, 0));
      data->GetNoteOnData().SetDataByte1((BYTE)(data->GetNoteOnData().GetDataByte1() + step));
      data->GetNoteOffData().SetDataByte1((BYTE)(data->GetNoteOffData().GetDataByte1() + step));
    }
    step = -step;
  }
  state.counters["notes"] = (double)score.notes.size();
  state.counters["load"] = Load();
}
BENCHMARK(BM_ReferencePitchesDirect)->Unit(benchmark::kMillisecond);

// Sixteen new staves of 1,250 notes each, the notes taken off the staff.
void BM_SplitAllPitches(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto* score = new Score(1250, 1);
    XCStaffSplit form;
    form.SetEventList(&score->staves);
    form.UpdateForm();
    form.m_nRule = XCStaffSplit::kAllPitches;
    MCInspectorCommands commands;
    state.ResumeTiming();
    form.UpdateEvent(score->perf, commands);
    state.PauseTiming();
    state.counters["staves"] = (double)score->conductor->GetMaxTrackNumber(1);
    form.SetEventList(nullptr);
    form.SetSplitStaff(nullptr);
    delete score;
    state.ResumeTiming();
  }
  state.counters["notes"] = 1250.0 * kNotes;
  state.counters["goal_ms"] = 2000;
  state.counters["load"] = Load();
}
BENCHMARK(BM_SplitAllPitches)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
