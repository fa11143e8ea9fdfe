// Saving and opening a native document of 100,000 elements (notes in
// measures of ten staves), through the compound file; the peak resident
// memory of the process is reported with each.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "interface/document/MCOpusDoc.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/debug.h"
#include "sequencer/Sequencer.h"

namespace {

// Times DoSave and OnOpenDocument on a score built in memory by BigDocument. Each benchmark calls
// Folder first, because its first call also prepares the process that the document is built in.
// The two share that folder, and the open benchmark deletes it when it ends, so it has to stay the
// last one registered.
constexpr int kStaves = 10, kMeasures = 625, kNotesPerMeasure = 16;  // 100,000 notes

// Answers each message box from its type alone and prints nothing, so no dialog can hold up a
// timed round.
int Quiet(HWND, const char*, const char*, UINT type) { return PfDefaultMessageBoxAnswer(type); }

// The setup runs once, on the first call; later calls return the same path, even after the folder
// has been deleted.
std::string Folder() {
  static std::string folder;
  if (folder.empty()) {
    char pattern[] = "/tmp/docbench-XXXXXX";
    folder = mkdtemp(pattern);
    setenv("PF_PROFILE_DIR", (folder + "/profile").c_str(), 1);
    PfSetMessageBoxHook(&Quiet);
    InitSequencer();
  }
  return folder;
}

MCOpusDoc* BigDocument() {
  MCOpusDoc* doc = new MCOpusDoc;
  doc->OnNewDocument();
  doc->GetHeader()->SetFormat(0);
  ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
  for (int i = 1; i <= kStaves; ++i) conductor->GetTrack(1, i, 1);
  ECConductorStaff* cs = conductor->GetConductorStaff();
  MCTime zero(0.0f);
  ECMeter* meter = new ECMeter(4, 4, ECMeter::kComputeType);
  meter->SetTime(&zero);
  cs->GetMeterEnv()->AddChild(meter, 1);
  ECTempo* tempo = new ECTempo;
  tempo->SetValue(120.0f);
  tempo->SetTime(&zero);
  cs->GetTempoEnv()->AddChild(tempo, 1);
  // The time 625 * 4 - 0.001 = 2499.999 falls inside the last measure, so no measure 626 is asked
  // for.
  conductor->GetMeasure(0, MCTime(kMeasures * 4.0f - 0.001f), 1, 1);
  for (int s = 1; s <= kStaves; ++s)
    for (int m = 1; m <= kMeasures; ++m) {
      ECMeasure* measure = conductor->GetMeasure(s, m);
      for (int n = 0; n < kNotesPerMeasure; ++n) {
        // Sixteen quarter-beat notes fill the four beats: measure 3, n = 5 starts at 2 * 4 + 5 *
        // 0.25 = 9.25.
        ECNote* note = new ECNote(MCTime((m - 1) * 4.0f + n * 0.25f), MCTime(0.25f));
        note->SetVoiceTrack(0, s);
        measure->AddChild(note, 0);
      }
    }
  return doc;
}

// Linux gives ru_maxrss in kilobytes, so 204800 reads as 200 MB. The peak never falls during a
// process, so the figure for opening also covers whatever ran before it.
void PeakMemory(benchmark::State& state) {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = (double)usage.ru_maxrss / 1024.0;
}

void BM_SaveDocument(benchmark::State& state) {
  const std::string path = Folder() + "/save.qzm";
  MCOpusDoc* doc = BigDocument();
  for (auto _ : state)
    if (!doc->DoSave(path.c_str(), FALSE)) state.SkipWithError("the document was not saved");
  PeakMemory(state);
  struct stat st;
  if (stat(path.c_str(), &st) == 0) state.counters["file_MB"] = (double)st.st_size / 1048576.0;
  doc->OnCloseDocument();
  MCOpusDoc::WaitThreadsFinished(FALSE);
}
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond)->Iterations(5);

// The file is written and its document closed before timing starts, so the rounds measure opening
// only.
void BM_OpenDocument(benchmark::State& state) {
  const std::string path = Folder() + "/open.qzm";
  {
    MCOpusDoc* doc = BigDocument();
    doc->DoSave(path.c_str());
    doc->OnCloseDocument();
    MCOpusDoc::WaitThreadsFinished(FALSE);
  }
  for (auto _ : state) {
    MCOpusDoc* doc = new MCOpusDoc;
    if (!doc->OnOpenDocument(path.c_str())) state.SkipWithError("the document did not open");
    // Closing and the wait for its threads stay off the clock, and no leftover work runs into the
    // next round.
    state.PauseTiming();
    doc->OnCloseDocument();
    MCOpusDoc::WaitThreadsFinished(FALSE);
    state.ResumeTiming();
  }
  PeakMemory(state);
  const std::string command = "rm -rf '" + Folder() + "'";
  if (system(command.c_str()) != 0) state.SkipWithError("the folder stays");
}
BENCHMARK(BM_OpenDocument)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
