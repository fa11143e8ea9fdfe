// The engine's output for a dense performance: 16 staves with 64 notes a
// beat between them (four sixteenths a staff) and a ramped controller
// envelope on every staff, at 120 quarter notes a minute, looped.
//
// BM_EngineWindow: the cost of one 100 ms window (the device layer's poll of
// the engine, with the buffers written to outputs that drop them), in
// microseconds, and as a share of one core at real time (window cost / 100 ms).
//
// BM_PlayLateness: the engine plays in real time through the device layer's
// MIDI output stream to the in-process recording output; each message's
// lateness is the time it reached the device after the time it was due.
// Beside it in the same run, the reference: a thread of the same scheduling
// class as the stream's (timer slack 1 ns, real-time priority 10 where
// allowed) that sleeps to absolute times 1 ms apart; its lateness is how long
// after each time it woke. Reports both medians and 99th percentiles, the
// engine's worst, the ratio of the medians and the load average (1 minute)
// before and after, in microseconds.
//
// BM_LayerLateness: the same measure without the engine: a performance that
// hands the layer, window by window, 16 note-ons every 125 ms and their
// note-offs 100 ms later (the piece's notes without its ramps), beside the
// same sleeper, and the ratio of the medians. What the engine adds is the
// difference to BM_PlayLateness.
//
// Both also count the stops inside a group: a message that reached the device
// more than 100 us after the one before it, both due at the same time (the
// sender stopped between them; a late wake-up delays a whole group instead).
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/media_testing.h"
#include "portlane/CPortlane.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCFlowControl.h"
#include "sequencer/Sequencer.h"

namespace {

const int kStaves = 16;
const int kBeats = 32;

long g_dropped = 0;

double LoadAverage() {
  double load = -1.0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1.0;
    std::fclose(f);
  }
  return load;
}

// The reference sleeper: wakes at absolute times 1 ms apart until told to
// stop, and notes how late each wake-up was (us).
class Sleeper {
 public:
  void Start() {
    m_quit = false;
    m_thread = std::thread([this] { Run(); });
  }
  void Stop() {
    m_quit = true;
    if (m_thread.joinable()) m_thread.join();
  }
  std::vector<double>& Lateness() { return m_lateness; }

 private:
  void Run() {
    // As the device layer's timing threads set themselves up.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    sched_param sp{};
    sp.sched_priority = 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!m_quit) {
      next.tv_nsec += 1000000;
      if (next.tv_nsec >= 1000000000) {
        next.tv_nsec -= 1000000000;
        ++next.tv_sec;
      }
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      const double late = (double)(now.tv_sec - next.tv_sec) * 1e6 + (double)(now.tv_nsec - next.tv_nsec) / 1e3;
      m_lateness.push_back(late);
    }
  }
  std::atomic<bool> m_quit{false};
  std::thread m_thread;
  std::vector<double> m_lateness;
};

// Adds the lateness of each recorded message (us) and counts the stops inside
// groups of messages due at one time.
void AddLateness(const std::vector<PfRecordedMidi>& recorded, std::vector<double>& lateness, long& stops) {
  for (size_t i = 0; i < recorded.size(); ++i) {
    const PfRecordedMidi& r = recorded[i];
    lateness.push_back((double)(r.deliveredNs - r.dueNs) / 1000.0);
    if (i > 0 && r.dueNs == recorded[i - 1].dueNs && r.deliveredNs - recorded[i - 1].deliveredNs > 100000) ++stops;
  }
}

double Quantile(std::vector<double>& sorted, double q) {
  return sorted[std::min(sorted.size() - 1, (size_t)(q * (double)sorted.size()))];
}

// An output that takes its buffers and drops them.
class Sink : public CMDDevice {
 public:
  explicit Sink(int index) : CMDDevice(index) {}
  int PlayData(MD_EventList* list, DWORD, DWORD end) override {
    while (!list->IsEmpty() && list->GetHead()->m_dwTimeStamp < end) {
      delete list->RemoveHead();
      ++g_dropped;
    }
    return 1;
  }
  int PlayMidi(DWORD) override { return 1; }
};

struct Piece {
  Piece() {
    static const int registered = InitSequencer();
    (void)registered;
    perf = new ECPerformance;
    perf->Ref();
    conductor = new ECConductor;
    perf->AddChild(conductor, 1);
    seq = new CSequence;
    seq->Attach(perf);
    seq->EnableAutoRewind(0);
    ECTempoEnv* tempos = conductor->GetConductorStaff()->GetTempoEnv();
    auto* tempo = new ECTempo;
    MCTime zero(0.0f);
    tempo->SetTime(&zero);
    tempo->SetTempo(120.0f, 1.0f);
    tempos->AddChild(tempo, 1);
    tempos->RecalculateClockTimes();
    for (int n = 1; n <= kStaves; ++n) {
      auto* staff = static_cast<ECStaff*>(conductor->GetTrack(1, n, 1));
      auto* data = dynamic_cast<DCsqStaff*>(staff->GetData(0, 1));
      data->SetSequence(seq);
      for (unsigned v = 0; v < 8; ++v) {
        data->GetVoiceMap(v)->SetDevice(1);
        data->GetVoiceMap(v)->SetChannel((unsigned)(n - 1) & 15);
      }
      staff->SetStaffEmpty(0);
      CMidiEnvelopeMgr* manager = data->GetMidiEnvelopeMgr(0, 1);
      ECControllerEnv* envelope = manager->GetControllerEnv(74, 1);
      for (int beat = 0; beat <= kBeats; ++beat) {
        auto* point = new ECControlChange(74);
        MCTime t((float)beat);
        point->SetTime(&t);
        point->SetValue((float)((beat * 37 + n * 11) % 128));
        point->SetStyle(ECEnvPoint::kRamp);
        envelope->AddChild(point, 1);
      }
      for (int i = 0; i < kBeats * 4; ++i) {
        const float time = (float)i * 0.25f;
        auto* note = new ECNote(MCTime(time), MCTime(0.2f));
        MCTime t(time);
        note->SetTime(&t);
        note->SetVoiceTrack(0, (unsigned)n);
        perf->AddChild(note, 0);
        auto* noteData = dynamic_cast<DCsqNote*>(note->GetData(0, 1));
        const DWORD key = 36u + (DWORD)((i * 7 + n * 3) % 60);
        FCMidi on(0x90u | (key << 8) | (100u << 16));
        FCMidi off(0x80u | (key << 8));
        noteData->SetNoteOnData(on);
        noteData->SetNoteOffData(off);
      }
    }
    seq->CheckDataIntegrity();
    MCTime start(0.0f), end((float)kBeats);
    seq->SetLoopRegion(start, end);
    seq->EnableLoopRegion(1);
  }
  ~Piece() {
    seq->Stop(0);
    if (CPortlane* m = CPortlane::GetPortlane()) m->StopPerformance(-1);
    delete seq;
    perf->ClearUndo();
    perf->RemoveChildren(1);
    perf->Unref(1);
  }
  ECPerformance* perf = nullptr;
  ECConductor* conductor = nullptr;
  CSequence* seq = nullptr;
};

void BM_EngineWindow(benchmark::State& state) {
  setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
  PfMediaTestReset();
  CPortlane::SetDeviceFactory([](int, int, int index) -> CMDDevice* { return new Sink(index); });
  CPortlane* m = CPortlane::InitPortlane();
  m->Initialize(MD_INIT_MIDI);
  {
    Piece piece;
    piece.seq->Play();
    for (int i = 0; i < 20; ++i) m->_PollPerformances();  // warm up
    double total = 0.0;
    long windows = 0;
    g_dropped = 0;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      m->_PollPerformances();
      total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      ++windows;
    }
    const double window = total / (double)windows;
    state.counters["window_us"] = window;
    state.counters["core_pct"] = window / 100000.0 * 100.0;
    state.counters["events_per_window"] = (double)g_dropped / (double)windows;
  }
  CPortlane::ExitPortlane();
  CPortlane::SetDeviceFactory(nullptr);
}
BENCHMARK(BM_EngineWindow)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The output's lateness beside the sleeper's, medians and p99s, with the
// machine's load before and after the run.
void ReportLateness(benchmark::State& state, std::vector<double>& lateness, long stops, Sleeper& sleeper,
                    double loadBefore) {
  if (lateness.empty()) return;
  std::sort(lateness.begin(), lateness.end());
  std::vector<double>& slept = sleeper.Lateness();
  std::sort(slept.begin(), slept.end());
  state.counters["median_us"] = Quantile(lateness, 0.5);
  state.counters["p99_us"] = Quantile(lateness, 0.99);
  state.counters["max_us"] = lateness.back();
  state.counters["messages"] = (double)lateness.size();
  state.counters["group_stops"] = (double)stops;
  if (!slept.empty()) {
    state.counters["sleeper_median_us"] = Quantile(slept, 0.5);
    state.counters["sleeper_p99_us"] = Quantile(slept, 0.99);
    state.counters["median_ratio"] = Quantile(lateness, 0.5) / std::max(1.0, Quantile(slept, 0.5));
  }
  state.counters["load_before"] = loadBefore;
  state.counters["load_after"] = LoadAverage();
}

void BM_PlayLateness(benchmark::State& state) {
  setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
  PfMediaTestReset();
  CPortlane* m = CPortlane::InitPortlane();
  m->Initialize(MD_INIT_MIDI);
  for (int i = 0; i < m->GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT); i++)
    m->EnableDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, i, i == 1);
  for (int i = 0; i < m->GetDeviceCount(MD_KIND_MIDI, MD_DIR_INPUT); i++)
    m->EnableDevice(MD_KIND_MIDI, MD_DIR_INPUT, i, 0);
  std::vector<double> lateness;
  long stops = 0;
  Sleeper sleeper;
  const double loadBefore = LoadAverage();
  // Two seconds of the piece: 512 notes, each a note-on and a note-off, and the ramps.
  const size_t kMessages = 2048;
  for (auto _ : state) {
    Piece piece;
    PfMediaClearRecorded();
    piece.seq->Play();
    m->OpenDevices();
    sleeper.Start();
    m->StartDevices();
    const bool heard = PfMediaWaitRecorded(kMessages, 20000);
    sleeper.Stop();
    m->StopDevices();
    m->StopPerformance(-1);
    m->CloseDevices();
    if (!heard) {
      state.SkipWithError("the recording output did not hear the piece");
      break;
    }
    AddLateness(PfMediaRecorded(), lateness, stops);
  }
  CPortlane::ExitPortlane();
  ReportLateness(state, lateness, stops, sleeper, loadBefore);
}
BENCHMARK(BM_PlayLateness)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The notes of the piece made straight as device events, window by window.
int NotesOnlyProc(DWORD_PTR, int, DWORD from, DWORD to) {
  MD_EventList list;
  const DWORD start = CPortlane::GetPortlane()->GetPerformanceLatency();
  for (DWORD t = from; t < to; ++t) {
    if (t < start) continue;
    const DWORD at = t - start;
    const bool on = at % 125 == 0;
    const bool off = at % 125 == 100;
    if (!on && !off) continue;
    for (int channel = 0; channel < kStaves; ++channel) {
      auto* event = new CMDEventData;
      const DWORD key = 36u + (DWORD)(((at / 125) * 7 + (DWORD)channel * 3) % 60);
      event->SetMidiData((on ? 0x90u : 0x80u) | (DWORD)channel | (key << 8) | (on ? 100u << 16 : 0u));
      event->SetDevice(1);
      event->SetTimeStamp(t);
      list.AddTail(event);
    }
  }
  CPortlane::GetPortlane()->PlayBuffer(list);
  while (!list.IsEmpty()) delete list.RemoveHead();
  return 1;
}

void BM_LayerLateness(benchmark::State& state) {
  setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
  PfMediaTestReset();
  CPortlane* m = CPortlane::InitPortlane();
  m->Initialize(MD_INIT_MIDI);
  for (int i = 0; i < m->GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT); i++)
    m->EnableDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, i, i == 1);
  for (int i = 0; i < m->GetDeviceCount(MD_KIND_MIDI, MD_DIR_INPUT); i++)
    m->EnableDevice(MD_KIND_MIDI, MD_DIR_INPUT, i, 0);
  std::vector<double> lateness;
  long stops = 0;
  Sleeper sleeper;
  const double loadBefore = LoadAverage();
  // Two seconds: 16 times of note-ons and 16 of note-offs, 16 messages each.
  const size_t kMessages = 1024;
  for (auto _ : state) {
    PfMediaClearRecorded();
    m->StartPerformance(&NotesOnlyProc, 0, 1, 0);
    m->OpenDevices();
    sleeper.Start();
    m->StartDevices();
    const bool heard = PfMediaWaitRecorded(kMessages, 20000);
    sleeper.Stop();
    m->StopDevices();
    m->StopPerformance(-1);
    m->CloseDevices();
    if (!heard) {
      state.SkipWithError("the recording output did not hear the notes");
      break;
    }
    AddLateness(PfMediaRecorded(), lateness, stops);
  }
  CPortlane::ExitPortlane();
  ReportLateness(state, lateness, stops, sleeper, loadBefore);
}
BENCHMARK(BM_LayerLateness)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
