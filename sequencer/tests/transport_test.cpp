// The engine as the device layer plays it: the test drives the layer's polls
// (one window of 100 ms each) and its clock, and every device event is taken
// with its time by capturing outputs. Repeats and jumps, the loop region, a
// tempo change, count-in, speeds, pause and continue, a start in the middle,
// the metronome and step play; the external clock and step recording come
// through the in-process loop device in real time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/states/MCStateMgr.h"
#include "platform/media_testing.h"
#include "play_fixture.h"
#include "seq_fixtures.h"
#include "sequencer/DCsqFlowControl.h"
#include "sequencer/MCFlowControl.h"
#include "sequencer/SCSequence.h"

namespace transport_test {

using namespace playtest;

namespace {

struct Heard {
  DWORD ms;
  int device;
  DWORD msg;
  bool operator==(const Heard& o) const { return ms == o.ms && device == o.device && msg == o.msg; }
};
[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const Heard& h) {
  return os << "{" << h.ms << "ms dev" << h.device << " " << std::hex << h.msg << std::dec << "}";
}

std::mutex g_heardMutex;
std::vector<Heard> g_heard;

// An output that keeps every event the layer writes to it, with its time.
class Capture : public CMDDevice {
 public:
  explicit Capture(int index) : CMDDevice(index), m_index(index) {}
  int PlayData(MD_EventList* list, DWORD, DWORD end) override {
    while (!list->IsEmpty() && list->GetHead()->m_dwTimeStamp < end) {
      CMDEventData* e = list->RemoveHead();
      if (e->m_nType == CMDEventData::TypeMidi) {
        std::lock_guard<std::mutex> hold(g_heardMutex);
        g_heard.push_back(Heard{e->m_dwTimeStamp, m_index, (DWORD)e->m_dwData});
      } else if (e->m_nType == CMDEventData::TypeSysEx) {
        std::lock_guard<std::mutex> hold(g_heardMutex);
        g_heard.push_back(Heard{e->m_dwTimeStamp, m_index, 0xF0u | ((DWORD)e->m_dwExtra << 8)});
      }
      delete e;
    }
    return 1;
  }
  int PlayMidi(DWORD msg) override {
    std::lock_guard<std::mutex> hold(g_heardMutex);
    g_heard.push_back(Heard{0xFFFFFFFFu, m_index, msg});  // sent at once
    return 1;
  }

 private:
  int m_index;
};

// A note-off, or a note-on of velocity 0.
bool IsOff(const Heard& h) { return (h.msg & 0xF0) == 0x80 || ((h.msg & 0xF0) == 0x90 && !((h.msg >> 16) & 0x7F)); }

std::atomic<DWORD> g_now{0};
DWORD FakeClock() { return g_now.load(); }

void Pump() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

// Waits (pumping this thread's messages) until the condition holds.
template <class F>
bool WaitFor(F condition, int timeoutMs = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    Pump();
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

class Transport : public Score {
 protected:
  // The preferences the engine reads and writes stay in a folder of the test.
  seqtest::ProfileFolder profile;
  void SetUp() override {
    Score::SetUp();
    {
      std::lock_guard<std::mutex> hold(g_heardMutex);
      g_heard.clear();
    }
    // The states are handled on this thread, as the document does.
    perf->AddStateHandler(&Transport::OnState, this);
    ECPerformance::SetActivePerformance(perf);
    seq.EnableAutoRewind(0);
  }
  void TearDown() override {
    if (m) {
      seq.Stop(0);
      m->StopPerformance(-1);
    }
    Pump();
    // A state the engine posted while it went away may still wait in the
    // queue; it must not reach this fixture once the test has ended.
    perf->GetStateMgr().RemoveStateHandlers();
    ECPerformance::SetActivePerformance(nullptr);
    Score::TearDown();
    if (m) {
      CPortlane::ExitPortlane();
      CPortlane::SetDeviceFactory(nullptr);
      CPortlane::SetClock(nullptr);
    }
  }
  // A device layer whose outputs capture; the test polls it.
  void Capturing() {
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    PfMediaTestReset();
    CPortlane::SetDeviceFactory([](int, int, int index) -> CMDDevice* { return new Capture(index); });
    CPortlane::SetClock(&FakeClock);
    g_now = 0;
    m = CPortlane::InitPortlane();
    ASSERT_NE(m, nullptr);
    m->Initialize(MD_INIT_MIDI);
  }
  // Polls until the engine's performance ended (or at most max windows);
  // the layer's buffer time runs on, one window a poll.
  int PollToEnd(int max = 400) {
    int polls = 0;
    while (polls < max) {
      m->_PollPerformances();
      ++polls;
      g_now = m->GetBufferTime();
      if (seq.TestState(CSequence::kStopped | CSequence::kPaused) && seq.GetPerformTag() == 0) break;
    }
    return polls;
  }
  void Poll(int windows) {
    for (int i = 0; i < windows; ++i) {
      m->_PollPerformances();
      g_now = m->GetBufferTime();
    }
  }
  // The note messages of a device, in time order.
  static std::vector<Heard> Notes(int device, int channel) {
    std::lock_guard<std::mutex> hold(g_heardMutex);
    std::vector<Heard> out;
    for (const Heard& h : g_heard)
      if (h.device == device && ((h.msg & 0xE0) == 0x80) && (int)(h.msg & 0x0F) == channel && h.ms != 0xFFFFFFFFu)
        out.push_back(h);
    std::stable_sort(out.begin(), out.end(), [](const Heard& a, const Heard& b) { return a.ms < b.ms; });
    return out;
  }
  static std::vector<std::pair<DWORD, int>> NoteOns(int device, int channel) {
    std::vector<std::pair<DWORD, int>> out;
    for (const Heard& h : Notes(device, channel))
      if ((h.msg & 0xF0) == 0x90 && ((h.msg >> 16) & 0x7F)) out.push_back({h.ms, (int)((h.msg >> 8) & 0x7F)});
    return out;
  }
  ECFlowControl* Mark(int type, float time) {
    auto* mark = new ECFlowControl((BYTE)type);
    MCTime t(time);
    mark->SetTime(&t);
    conductor->GetConductorStaff()->AddChild(mark, 1);
    mark->GetData(0, 1);
    return mark;
  }
  ECMeter* Meter(float time, int numerator, int denominator) {
    auto* meter = new ECMeter;
    meter->SetMeter((unsigned char)numerator, (unsigned char)denominator, 0xFF);
    MCTime t(time);
    meter->SetTime(&t);
    conductor->GetConductorStaff()->GetMeterEnv()->AddChild(meter, 1);
    return meter;
  }
  void Prepare() {
    Ready();
    MCFlowControl flow;
    flow.Coordinate(&seq);
  }
  std::vector<int> Codes() {
    std::vector<int> out;
    for (auto& s : seen) out.push_back(s.first);
    return out;
  }

  static int OnState(ECBase*, int, void* data, void* user) {
    auto* self = static_cast<Transport*>(user);
    auto* state = static_cast<SCBase*>(data);
    float value = 0.0f;
    if (auto* time = dynamic_cast<SCTime*>(state))
      value = state->GetCode() == 1902 ? (float)time->GetLeadInMeasure() : time->GetTime().GetSeconds();
    if (auto* perform = dynamic_cast<SCPerform*>(state)) value = perform->GetTime().GetSeconds();
    self->seen.push_back({state->GetCode(), value});
    self->seq.OnUpdate(state->GetCode(), state);
    return 0;
  }

  CPortlane* m = nullptr;
  std::vector<std::pair<int, float>> seen;
};

// A piece at 120 quarter notes a minute (500 ms each) with a repeat whose
// first ending is skipped on the second pass, a D.S. al Coda and a slower
// last note: every note at its time, the jumps announced.
TEST_F(Transport, RepeatsEndingsDalSegnoAlCodaAndATempoChangeAtTheirTimes) {
  Capturing();
  Tempo(0.0f, 120.0f);
  Tempo(7.0f, 60.0f);
  Note(0.0f, 0.5f, 60, 100);  // A
  Mark(DCsqFlowControl::kSegno, 1.0f);
  Note(1.0f, 0.5f, 62, 100);  // B
  Mark(DCsqFlowControl::kLeftRepeat, 2.0f);
  Note(2.0f, 0.5f, 64, 100);  // C
  Mark(DCsqFlowControl::kEnding, 3.0f);
  Note(3.0f, 0.5f, 65, 100);  // D: first ending
  Mark(DCsqFlowControl::kRightRepeat, 4.0f);
  Note(4.0f, 0.5f, 67, 100);  // E: second ending
  Mark(DCsqFlowControl::kCoda, 5.0f);
  Note(5.0f, 0.5f, 69, 100);  // F
  Mark(DCsqFlowControl::kDalSegnoAlCoda, 6.0f);
  Mark(DCsqFlowControl::kCoda, 7.0f);
  Note(7.0f, 0.5f, 71, 100);  // G, at 60 a minute
  Prepare();
  seq.Play();
  ASSERT_EQ(seq.GetState() & CSequence::kPlaying, CSequence::kPlaying);
  PollToEnd();
  EXPECT_TRUE(seq.TestState(CSequence::kStopped));
  const std::vector<std::pair<DWORD, int>> want = {{0, 60},    {500, 62},  {1000, 64}, {1500, 65},
                                                   {2000, 64}, {2500, 67}, {3000, 69}, {3500, 62},
                                                   {4000, 64}, {4500, 67}, {5000, 71}};
  EXPECT_EQ(NoteOns(1, 2), want);
  // Each note ends after half a quarter: 250 ms, the last 500 ms at the slower tempo.
  std::vector<Heard> notes = Notes(1, 2);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.back().ms, 5500u);
  EXPECT_TRUE(IsOff(notes.back()));
  int ends = 0;
  for (const Heard& h : notes)
    if (IsOff(h)) ++ends;
  EXPECT_EQ(ends, 11);
  Pump();
  const std::vector<int> codes = Codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 1910), 5);  // the jumps taken
  // The engine stopped by itself: stop, then at rest.
  auto stop = std::find(codes.begin(), codes.end(), 3300);
  ASSERT_NE(stop, codes.end());
  EXPECT_NE(std::find(stop, codes.end(), 3309), codes.end());
}

// In the loop region the marks inside it play straight on and the loop end
// goes back without end; a stop drains the sounding note.
TEST_F(Transport, TheLoopRegionRepeatsAndPlaysOtherMarksStraightOn) {
  Capturing();
  Tempo(0.0f, 120.0f);
  Note(0.0f, 0.5f, 60, 100);
  Mark(DCsqFlowControl::kDalSegno, 1.5f);  // would jump; plays straight on in the loop
  Note(1.0f, 0.5f, 62, 100);
  Note(2.0f, 0.5f, 64, 100);  // outside the loop: never heard
  Prepare();
  MCTime start(0.0f), end(2.0f);
  seq.SetLoopRegion(start, end);
  seq.EnableLoopRegion(1);
  seq.Play();
  ASSERT_NE(seq.GetLoopStart(), nullptr);
  ASSERT_NE(seq.GetLoopEnd(), nullptr);
  Poll(45);  // 4.5 s: four passes and a half
  seq.Stop(0);
  EXPECT_TRUE(seq.TestState(CSequence::kStopping));
  PollToEnd();
  std::vector<std::pair<DWORD, int>> want;
  for (DWORD pass = 0; pass < 5; ++pass) {
    want.push_back({pass * 1000, 60});
    if (pass < 4) want.push_back({pass * 1000 + 500, 62});
  }
  EXPECT_EQ(NoteOns(1, 2), want);
  const std::vector<Heard> notes = Notes(1, 2);
  EXPECT_TRUE(IsOff(notes.back()));  // the last note ended
  // Disabled, the loop's marks leave the conductor staff with the next start.
  seq.EnableLoopRegion(0);
  seq.Play();
  EXPECT_EQ(seq.GetLoopStart(), nullptr);
  EXPECT_EQ(seq.GetLoopEnd(), nullptr);
}

// Recording with a count-in of one bar of 3/4: three clicks, then the notes;
// the metronome's notices count the bar down; a faster speed halves what follows.
TEST_F(Transport, CountInAndSpeedChanges) {
  Capturing();
  Tempo(0.0f, 120.0f);
  Meter(0.0f, 3, 4);
  for (int i = 0; i < 6; ++i) Note((float)i, 0.5f, 60 + i, 100);
  Prepare();
  seq.GetMetronome()->SetMetronomeDevice(1);
  seq.GetMetronome()->EnableMetroRecord(1);
  seq.EnableRecordLeadIn(1);
  seq.SetNumLeadInMeasures(1);
  seq.Record();
  ASSERT_TRUE(seq.TestState(CSequence::kRecordLeadInState));
  EXPECT_FLOAT_EQ(seq.GetLeadInTime().GetSeconds(), 3.0f);
  // The first count-in beat's notice: bar one of one, as -(bars left + 1).
  Poll(1);
  EXPECT_TRUE(WaitFor([&] {
    for (auto& s : seen)
      if (s.first == 1902) return true;
    return false;
  }));
  for (auto& s : seen) {
    if (s.first == 1902) {
      EXPECT_EQ(s.second, -2.0f);
    }
  }
  Poll(22);  // 2.3 s: the count-in and the notes at 0 and 1
  EXPECT_TRUE(seq.TestState(CSequence::kRecording));
  seq.SetUserSpeed(2.0f);  // from the buffer time (2300 ms + the lead) on, twice as fast
  const DWORD at = m->GetBufferTime();
  Poll(20);
  seq.Stop(0);
  PollToEnd();
  std::vector<std::pair<DWORD, int>> notes = NoteOns(1, 2);
  ASSERT_EQ(notes.size(), 6u);
  EXPECT_EQ(notes[0], (std::pair<DWORD, int>{1500, 60}));
  EXPECT_EQ(notes[1], (std::pair<DWORD, int>{2000, 61}));
  // Score position at the change: (at - 1500) / 500 quarters; later notes run at 250 ms a quarter.
  const double position = ((double)at - 1500.0) / 500.0;
  for (size_t i = 2; i < notes.size(); ++i)
    EXPECT_NEAR((double)notes[i].first, (double)at + ((double)i - position) * 250.0, 1.0) << i;
  // The clicks of the count-in: primary, secondary, secondary, 500 ms apart.
  std::vector<std::pair<DWORD, int>> clicks = NoteOns(1, 0);
  ASSERT_GE(clicks.size(), 3u);
  EXPECT_EQ(clicks[0], (std::pair<DWORD, int>{0, 64}));
  EXPECT_EQ(clicks[1], (std::pair<DWORD, int>{500, 50}));
  EXPECT_EQ(clicks[2], (std::pair<DWORD, int>{1000, 50}));
}

// Pause, a gap, continue: nothing is lost or played twice; the notes after
// the pause move on by the gap.
TEST_F(Transport, PauseAndContinue) {
  Capturing();
  Tempo(0.0f, 120.0f);
  for (int i = 0; i < 6; ++i) Note((float)i, 0.5f, 60 + i, 100);
  Prepare();
  seq.Play();
  Poll(12);
  seq.Pause();
  EXPECT_TRUE(seq.TestState(CSequence::kPausing));
  PollToEnd();
  EXPECT_TRUE(seq.TestState(CSequence::kPaused));
  Poll(7);      // the gap
  seq.Pause();  // continues
  EXPECT_TRUE(seq.TestState(CSequence::kPlaying));
  PollToEnd();
  std::vector<std::pair<DWORD, int>> notes = NoteOns(1, 2);
  ASSERT_EQ(notes.size(), 6u);
  int gaps = 0;
  for (size_t i = 0; i < notes.size(); ++i) {
    EXPECT_EQ(notes[i].second, 60 + (int)i);
    if (i && notes[i].first - notes[i - 1].first != 500) {
      ++gaps;
      EXPECT_GT(notes[i].first - notes[i - 1].first, 500u);
    }
  }
  EXPECT_EQ(gaps, 1);
  // Every note that began also ended.
  int offs = 0;
  for (const Heard& h : Notes(1, 2))
    if (IsOff(h)) ++offs;
  EXPECT_EQ(offs, 6);
}

// A start in the middle of a beat: the first note and the first click come
// at the next beat.
TEST_F(Transport, AStartInTheMiddle) {
  Capturing();
  Tempo(0.0f, 120.0f);
  Meter(0.0f, 4, 4);
  Note(2.0f, 1.0f, 62, 100);  // sounds across the start: not started
  Note(3.0f, 0.5f, 64, 100);
  Note(4.0f, 0.5f, 65, 100);
  Prepare();
  seq.GetMetronome()->SetMetronomeDevice(1);
  seq.GetMetronome()->EnableMetroPlay(1);
  MCTime at(2.5f);
  seq.SetLocation(at);
  seq.Play();
  PollToEnd();
  EXPECT_EQ(NoteOns(1, 2), (std::vector<std::pair<DWORD, int>>{{250, 64}, {750, 65}}));
  std::vector<std::pair<DWORD, int>> clicks = NoteOns(1, 0);
  ASSERT_GE(clicks.size(), 2u);
  EXPECT_EQ(clicks[0], (std::pair<DWORD, int>{250, 50}));  // beat 4 of bar 1
  EXPECT_EQ(clicks[1], (std::pair<DWORD, int>{750, 64}));  // the next downbeat
}

// The clicks of 3/4 and 6/8: an accent on each first beat, each click's end 250 ms after it.
TEST_F(Transport, MetronomeClicksOnTheBeatsWithAccents) {
  Capturing();
  Tempo(0.0f, 120.0f);
  Meter(0.0f, 3, 4);
  Meter(6.0f, 6, 8);  // two bars of 3/4, then 6/8: a click every eighth (250 ms)
  Note(8.9f, 0.1f, 60, 100);
  Prepare();
  seq.GetMetronome()->SetMetronomeDevice(1);
  seq.GetMetronome()->EnableMetroPlay(1);
  seq.Play();
  Poll(3);
  // The beat notices reach the views from the metronome's thread while it
  // plays (the first beats are due now and in 200 ms).
  EXPECT_TRUE(WaitFor([&] {
    int beats = 0;
    for (auto& s : seen)
      if (s.first == 1900 && (s.second == 0.0f || s.second == 1.0f)) ++beats;
    return beats >= 2;
  }));
  PollToEnd();
  std::vector<std::pair<DWORD, int>> clicks = NoteOns(1, 0);
  std::vector<std::pair<DWORD, int>> want = {{0, 64}, {500, 50}, {1000, 50}, {1500, 64}, {2000, 50}, {2500, 50}};
  for (int i = 0; i < 6; ++i) want.push_back({3000 + 250 * (DWORD)i, i == 0 ? 64 : 50});
  ASSERT_GE(clicks.size(), want.size());
  clicks.resize(want.size());
  EXPECT_EQ(clicks, want);
  for (const Heard& h : Notes(1, 0))
    if (IsOff(h)) {
      EXPECT_EQ((h.ms - 250) % 250, 0u);
    }
}

// A loop pass while recording is posted: the polling thread goes on, and the
// pass starts when this (the interface) thread takes its messages.
TEST_F(Transport, ALoopPassWhileRecordingIsPostedNotRunOnThePollingThread) {
  Capturing();
  Tempo(0.0f, 120.0f);
  Note(0.0f, 0.5f, 60, 100);
  Prepare();
  seq.EnableRecordLeadIn(0);
  MCTime start(0.0f), end(1.0f);
  seq.SetLoopRegion(start, end);
  seq.EnableLoopRegion(1);
  seq.Record();
  ASSERT_TRUE(seq.TestState(CSequence::kRecording));
  seen.clear();
  std::thread poller([&] { Poll(6); });  // the layer's thread: 600 ms, one jump
  poller.join();
  EXPECT_EQ(seq.GetRecordLoopCount(), 1);
  EXPECT_TRUE(Codes().empty());  // nothing delivered yet
  Pump();
  bool pass = false;
  for (auto& s : seen)
    if (s.first == 3304 && s.second == 1.0f) pass = true;
  EXPECT_TRUE(pass);
  EXPECT_TRUE(seq.TestState(CSequence::kRecording));
  seq.Stop(0);
  EXPECT_EQ(seq.GetRecordLoopCount(), 0);
}

// Step play: one chord a step; notes within the threshold of each other form it.
TEST_F(Transport, StepPlayPlaysAChordAStep) {
  Capturing();
  Note(4.0f, 1.0f, 60, 100);
  Note(4.05f, 1.0f, 64, 100);
  Note(4.12f, 1.0f, 67, 100);
  Note(5.0f, 1.0f, 72, 100);
  Note(5.15f, 1.0f, 74, 100);
  Prepare();
  MCTime zero(0.0f);
  seq.SetLocation(zero);
  seq.Step();
  ASSERT_EQ(seq.GetStepMode(), 1);
  auto onsNow = [] {
    std::vector<int> keys;
    std::lock_guard<std::mutex> hold(g_heardMutex);
    for (const Heard& h : g_heard)
      if ((h.msg & 0xF0) == 0x90 && ((h.msg >> 16) & 0x7F)) keys.push_back((int)((h.msg >> 8) & 0x7F));
    std::sort(keys.begin(), keys.end());
    return keys;
  };
  seq.Play();
  Poll(1);  // the chord leaves with the next buffer
  EXPECT_EQ(onsNow(), (std::vector<int>{60, 64, 67}));
  seq.Play();
  Poll(1);
  EXPECT_EQ(onsNow(), (std::vector<int>{60, 64, 67, 72}));
  seq.Play();
  Poll(1);
  EXPECT_EQ(onsNow(), (std::vector<int>{60, 64, 67, 72, 74}));
  seq.Step();  // while step playing: one more step (the end)
  seq.Stop(0);
  Poll(1);
  EXPECT_EQ(seq.GetStepMode(), 0);
  int offs = 0;
  {
    std::lock_guard<std::mutex> hold(g_heardMutex);
    for (const Heard& h : g_heard)
      if ((h.msg & 0xF0) == 0x80 || ((h.msg & 0xF0) == 0x90 && !((h.msg >> 16) & 0x7F))) ++offs;
  }
  EXPECT_EQ(offs, 5);  // every note ended by the last steps and the stop
}

// The step position: exact sums, snapped to a whole quarter note nearby.
TEST(StepRecord, ThePositionAdvancesExactlyAndSnaps) {
  seqtest::ProfileFolder profile;
  struct Row {
    float from, step, next;
  } rows[] = {{2.0f, 0.9992f, 3.0f}, {2.0f, 0.99f, 2.99f}, {0.3333f, 0.6666f, 1.0f}, {0.0f, 1.0f / 3.0f, 1.0f / 3.0f}};
  for (const Row& row : rows) {
    CSequence seq;
    MCTime at(row.from);
    seq.SetLocation(at);
    seq.Step();
    seq.Record();
    ASSERT_TRUE(seq.TestState(CSequence::kStepRecording));
    seq.SetStepRecordDuration(MCTime(row.step));
    EXPECT_NEAR(seq.GetStepRecordTime().GetSeconds(), row.from, 1e-5f);
    EXPECT_NEAR(seq.GetStepRecordTime().GetSeconds(), row.next, 1e-5f) << row.from << " + " << row.step;
    EXPECT_NEAR(seq.GetLocation().GetSeconds(), row.next + row.step, 2e-3f);
    seq.Stop(0);
  }
  CSequence seq;
  seq.SetStepPlayThreshold(MCTime(0.0f));
  EXPECT_FLOAT_EQ(seq.GetStepPlayThreshold().GetSeconds(), 0.001f);
}

// An external clock: a measurement of no time is dropped; eight intervals of
// 20 ms are 125 quarter notes a minute.
TEST(ExternalClock, AnIntervalOfNoTimeIsDroppedAndEightIntervalsGiveTheTempo) {
  CSequence seq;
  const float before = seq.GetUserSpeed();
  // The first clock starts the measurement; sixteen more of the same time
  // measure nothing, twice.
  for (int i = 0; i < 17; ++i) CSequence::PerformProc(reinterpret_cast<DWORD_PTR>(&seq), MD_SYNC_CLOCK, 0, 5000);
  EXPECT_FLOAT_EQ(seq.GetUserSpeed(), before);
  for (DWORD i = 1; i <= 8; ++i)
    CSequence::PerformProc(reinterpret_cast<DWORD_PTR>(&seq), MD_SYNC_CLOCK, 0, 5000 + 20 * i);
  EXPECT_NEAR(seq.GetUserSpeed() * seq.GetScoreSpeed() * 60.0f, 125.0f, 0.01f);
  // A clock that runs backwards measures no tempo either.
  const float speed = seq.GetUserSpeed();
  for (DWORD i = 1; i <= 8; ++i)
    CSequence::PerformProc(reinterpret_cast<DWORD_PTR>(&seq), MD_SYNC_CLOCK, 0, 5160 - 20 * i);
  EXPECT_FLOAT_EQ(seq.GetUserSpeed(), speed);
  // A clock at 0 ms starts a measurement like any other.
  CSequence fresh;
  for (DWORD i = 0; i <= 8; ++i) CSequence::PerformProc(reinterpret_cast<DWORD_PTR>(&fresh), MD_SYNC_CLOCK, 0, 40 * i);
  EXPECT_NEAR(fresh.GetUserSpeed() * fresh.GetScoreSpeed() * 60.0f, 62.5f, 0.01f);
}

// Through the in-process loop device, in real time: what goes out on output 0
// comes in on input 0.
class LoopDevice : public Transport {
 protected:
  void Open() {
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    PfMediaTestReset();
    m = CPortlane::InitPortlane();
    ASSERT_NE(m, nullptr);
    m->Initialize(MD_INIT_MIDI);
    ASSERT_EQ(m->OpenDevice(MD_KIND_MIDI, MD_DIR_INPUT, 0), 1);
    ASSERT_EQ(m->StartDevice(MD_KIND_MIDI, MD_DIR_INPUT, 0), 1);
    ASSERT_EQ(m->OpenDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, 0), 1);
  }
  void Send(DWORD msg) { m->SendMidiMsg(0, msg, 0); }
};

// Following an external clock: start, clocks, continue, stop. The clocks are
// sent as fast as possible: most intervals measure no time, and such a
// measurement is dropped (whatever the machine's load, the speed stays a
// finite positive number); the exact measurements are ExternalClock's test.
TEST_F(LoopDevice, FollowingAnExternalClock) {
  Open();
  m->SetSyncMode(2);
  Tempo(0.0f, 120.0f);
  Note(0.0f, 0.5f, 60, 100);
  // Following a clock there is no auto stop: the measures end the piece.
  MCCommandMgr::BeginNotify(perf);
  conductor->GetMeasure(0, MCTime(63.9f), 1, 1);
  MCCommandMgr::EndNotify(perf);
  Prepare();
  seq.Play();
  ASSERT_TRUE(seq.TestState(CSequence::kPlaying));
  Send(0xFA);
  for (int i = 0; i < 17; ++i) Send(0xF8);
  // The start came with the first clock.
  ASSERT_TRUE(WaitFor([&] { return (seq.GetOptions() & CSequence::kExternalStart) != 0; }));
  EXPECT_EQ(seq.AutoRewindEnabled(), 0);  // started from outside
  Send(0xFB);
  Send(0xF8);
  // Every clock is counted: the first starts the count, then two
  // measurements of eight, then the clock that brought the continue.
  ASSERT_TRUE(WaitFor([&] { return (seq.GetOptions() & CSequence::kExternalContinue) != 0; }));
  EXPECT_TRUE(WaitFor([&] { return seq.GetSyncCount() == 1; }));
  const float speed = seq.GetUserSpeed();
  EXPECT_TRUE(std::isfinite(speed) && speed > 0.0f) << speed;
  Send(0xFC);
  ASSERT_TRUE(WaitFor([&] { return seq.TestState(CSequence::kStopped) != 0; }));
  const std::vector<int> codes = Codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), 3300), codes.end());
  m->SetSyncMode(0);
}

// Step recording of a chord from the input: every key held together takes
// one step position; the next chord the next.
TEST_F(LoopDevice, StepRecordingTakesAChordAtOneStep) {
  Open();
  MCTime at(4.0f);
  seq.SetLocation(at);
  seq.Step();
  seq.Record();
  ASSERT_TRUE(seq.TestState(CSequence::kStepRecording));
  ASSERT_NE(seq.GetRecordTag(), 0);
  for (DWORD key : {60u, 64u, 67u}) Send(0x90 | (key << 8) | (100u << 16));
  for (DWORD key : {60u, 64u, 67u}) Send(0x80 | (key << 8));
  Send(0x90 | (62u << 8) | (90u << 16));
  Send(0x80 | (62u << 8));
  std::vector<CSequence::StepEntry> entries;
  ASSERT_TRUE(WaitFor([&] {
    for (const CSequence::StepEntry& e : seq.TakeStepEntries()) entries.push_back(e);
    return entries.size() >= 4;
  }));
  ASSERT_EQ(entries.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(entries[(size_t)i].time.GetSeconds(), 4.0f) << i;
  EXPECT_FLOAT_EQ(entries[3].time.GetSeconds(), 5.0f);
  EXPECT_EQ((entries[3].message >> 8) & 0x7F, 62u);
  seq.Stop(0);
  EXPECT_EQ(seq.GetRecordTag(), 0);
  EXPECT_FALSE(seq.TestState(CSequence::kStepRecording));
}

// A beat notice is posted by the metronome's thread, which never waits for
// this thread: the engine (and its metronome) can go while notices wait to
// be taken, and they are taken safely afterwards.
TEST_F(Transport, TheMetronomeGoesWhileItsNoticesWaitForTheInterfaceThread) {
  auto* engine = new PlaySequence;
  engine->Attach(perf);
  engine->_ClearState(CSequence::kPlayGroup);
  engine->_AddState(CSequence::kPlaying);
  CSeqMetronome* metronome = engine->GetMetronome();
  ASSERT_TRUE(metronome->IsRunning());
  const int before = SCTime::s_actionCount.load();
  PostMessage(metronome->GetHWnd(), CSeqMetronome::WM_METRO_BEAT, 1, 2500);
  // Handled on the metronome's thread: a notice is made and posted.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (SCTime::s_actionCount.load() == before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GT(SCTime::s_actionCount.load(), before);
  seen.clear();
  const auto start = std::chrono::steady_clock::now();
  engine->_ClearState(CSequence::kPlayGroup);
  engine->_AddState(CSequence::kStopped);
  delete engine;  // ends the metronome's thread with the notice still waiting
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  Pump();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, 1900);
  EXPECT_FLOAT_EQ(seen[0].second, 2.5f);
}

// Without MIDI clicks, each beat notice sounds the beep while the metronome
// is active, and the window has no clicks.
TEST_F(Transport, WithoutMidiClicksTheBeatBeeps) {
  static std::atomic<int> beeps{0};
  CSeqMetronome::BeepProc previous = CSeqMetronome::SetBeepProc([] { ++beeps; });
  seq.GetMetronome()->SetMetronomeMidi(0);
  seq.GetMetronome()->EnableMetroPlay(1);
  seq.Start(0.0f);
  seq.GetMetronome()->PrepareToPlay();
  seq.Window(0, 100);
  int drained = 0;
  MCTime end(10.0f);
  end.SetMode(MCTime::kAbsolute);
  EXPECT_TRUE(Take(seq.GetMetronome()->GetOutputEvents(end, 0, drained)).empty());
  PostMessage(seq.GetMetronome()->GetHWnd(), CSeqMetronome::WM_METRO_BEAT, 0, 0);
  EXPECT_TRUE(WaitFor([] { return beeps.load() >= 1; }));
  CSeqMetronome::SetBeepProc(previous);
}

// The transport's announcements and states: a stop by the user and the end
// of the piece, a locate while playing, fast forward, markers, regions and
// the loop's marks (made without an undo step).
TEST_F(Transport, StatesOfTheTransport) {
  Capturing();
  Tempo(0.0f, 120.0f);
  for (int i = 0; i < 8; ++i) Note((float)i, 0.5f, 60 + i, 100);
  Prepare();

  // Stop(0) while playing returns at once; the next window ends the performance.
  seq.EnableAutoRewind(1);
  seq.Play();
  Poll(3);
  seen.clear();
  seq.Stop(0);
  EXPECT_TRUE(seq.TestState(CSequence::kStopping));
  PollToEnd();
  EXPECT_TRUE(seq.TestState(CSequence::kStopped));
  Pump();
  std::vector<int> codes = Codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 3300), 0);  // a stop by the user is not announced again
  EXPECT_NE(std::find(codes.begin(), codes.end(), 3308), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), 3309), codes.end());
  EXPECT_FLOAT_EQ(seq.GetLocation().GetSeconds(), 0.0f);  // rewound to the last start

  // Stop while stopped only leaves step mode.
  seq.Step();
  ASSERT_EQ(seq.GetStepMode(), 1);
  seq.Stop(0);
  EXPECT_EQ(seq.GetStepMode(), 0);
  EXPECT_TRUE(seq.TestState(CSequence::kStopped));

  // A locate while playing stops, locates and plays on from there.
  seq.EnableAutoRewind(0);
  seq.Play();
  Poll(2);
  seen.clear();
  MCTime there(5.0f);
  // The stop drains in the device layer's windows while the locate waits.
  std::atomic<bool> located{false};
  std::thread layer([&] {
    while (!located) {
      Poll(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  seq.SetLocation(there);
  located = true;
  layer.join();
  EXPECT_FALSE(seq.TestState(CSequence::kPlaying));
  Pump();  // the play state brings the engine back
  EXPECT_TRUE(seq.TestState(CSequence::kPlaying));
  codes = Codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), 3302), codes.end());
  EXPECT_FLOAT_EQ(seq.GetPlayStart().GetSeconds(), 5.0f);
  // Fast forward: four quarter notes a second of device time.
  seq.Forward();
  EXPECT_TRUE(seq.TestState(CSequence::kFastForward));
  EXPECT_FLOAT_EQ(seq.GetActualSpeed(), 4.0f);
  seq.Forward();
  EXPECT_FALSE(seq.TestState(CSequence::kFastForward));
  EXPECT_FLOAT_EQ(seq.GetActualSpeed(), 2.0f);
  seq.Stop(0);
  PollToEnd();
  Pump();

  // A locate beyond the last measure goes to its end; before 0 to 0.
  MCCommandMgr::BeginNotify(perf);
  conductor->GetMeasure(0, MCTime(11.9f), 1, 1);  // three bars of 4.0
  MCCommandMgr::EndNotify(perf);
  MCTime far(100.0f);
  seq.SetLocation(far);
  EXPECT_FLOAT_EQ(far.GetSeconds(), 12.0f);
  MCTime before(-3.0f);
  seq.SetLocation(before);
  EXPECT_FLOAT_EQ(before.GetSeconds(), 0.0f);

  // Markers: a cue text and a mark; the end of the last measure past them.
  auto* cue = new ECText(6, "cue");
  MCTime cueAt(3.0f);
  cue->SetTime(&cueAt);
  conductor->GetConductorStaff()->AddChild(cue, 1);
  auto* plain = new ECText(1, "not a marker");
  MCTime plainAt(2.0f);
  plain->SetTime(&plainAt);
  conductor->GetConductorStaff()->AddChild(plain, 1);
  Mark(DCsqFlowControl::kSegno, 6.0f);
  seen.clear();
  seq.OnUpdate(3305, nullptr);  // next
  Pump();
  EXPECT_FLOAT_EQ(seq.GetLocation().GetSeconds(), 3.0f);
  seq.OnUpdate(3305, nullptr);
  Pump();
  EXPECT_FLOAT_EQ(seq.GetLocation().GetSeconds(), 6.0f);
  seq.OnUpdate(3305, nullptr);
  Pump();
  EXPECT_FLOAT_EQ(seq.GetLocation().GetSeconds(), 12.0f);
  // Previous twice from beyond the last locate: first the last locate, then the marker before it.
  MCTime seven(7.0f);
  seq.SetLocation(seven);
  MCTime nine(9.0f);
  seq.GetPlayStart() = seven;
  seq.GetLocation() = nine;
  seq.OnUpdate(3306, nullptr);
  Pump();
  EXPECT_FLOAT_EQ(seq.GetLocation().GetSeconds(), 7.0f);
  seq.OnUpdate(3306, nullptr);
  Pump();
  EXPECT_FLOAT_EQ(seq.GetLocation().GetSeconds(), 6.0f);

  // Regions are announced when shown; the loop's marks come without an undo step.
  seen.clear();
  MCTime a(1.0f), b(3.0f);
  seq.SetPlayRegion(a, b);
  EXPECT_TRUE(Codes().empty());  // hidden
  seq.EnablePlayRegion(1);
  Pump();
  EXPECT_EQ(Codes(), (std::vector<int>{1905, 1906}));
  EXPECT_EQ(seen[0].second, 1.0f);
  EXPECT_EQ(seen[1].second, 3.0f);
  seq.EnablePlayRegion(0);
  const int undo = perf->GetUndoCount();
  seq.EnableLoopRegion(1);
  seq.Play();  // from the region's start
  Pump();
  EXPECT_FLOAT_EQ(seq.GetLocation().GetSeconds(), 1.0f);
  ASSERT_NE(seq.GetLoopStart(), nullptr);
  auto* loopStart = dynamic_cast<ECFlowControl*>(seq.GetLoopStart()->GetOwner());
  auto* loopEnd = dynamic_cast<ECFlowControl*>(seq.GetLoopEnd()->GetOwner());
  ASSERT_TRUE(loopStart && loopEnd);
  EXPECT_EQ(loopStart->GetFlowControlType(), 17);
  EXPECT_EQ(loopEnd->GetFlowControlType(), 18);
  EXPECT_FLOAT_EQ(loopEnd->GetTime()->GetSeconds(), 3.0f);
  EXPECT_EQ(perf->GetUndoCount(), undo);
  seq.Stop(0);
  PollToEnd();
}

// As clock master a count-in of at least one bar; prestart messages 300 ms apart, before play.
TEST_F(Transport, ClockMasterCountInAndPrestart) {
  Capturing();
  Tempo(0.0f, 120.0f);
  Meter(0.0f, 3, 4);
  Note(0.0f, 0.5f, 60, 100);
  Prepare();
  m->SetSyncMode(1);
  seq.EnableRecordLeadIn(0);
  seq.Play();
  EXPECT_TRUE(seq.TestState(CSequence::kWaitingForClock));
  EXPECT_EQ(seq.RecordLeadInEnabled(), 1);
  EXPECT_EQ(seq.GetNumLeadInMeasures(), 1);
  EXPECT_FLOAT_EQ(seq.GetLeadInTime().GetSeconds(), 3.0f);
  PollToEnd();
  EXPECT_EQ(NoteOns(1, 2), (std::vector<std::pair<DWORD, int>>{{1500, 60}}));
  m->SetSyncMode(0);
}

// Play from 0 sends the prestart messages to every output, 300 ms apart, before the performance starts.
TEST_F(Transport, PrestartMessagesGoFirst) {
  Capturing();
  Tempo(0.0f, 120.0f);
  Note(0.0f, 0.5f, 60, 100);
  for (BYTE id : {1, 2}) {
    auto* message = new ECSystemMessage;
    MCTime before(-1.0f);  // a prestart message, before the score
    message->SetTime(&before);
    conductor->GetConductorStaff()->AddChild(message, 1);
    auto* data = dynamic_cast<DCsqSysMsg*>(message->GetData(0, 1));
    ASSERT_NE(data, nullptr);
    BYTE bytes[] = {0xF0, 0x7E, id, 0xF7};
    data->GetSysExData().SetSysExBuf(bytes, 4, 1);
  }
  Prepare();
  seq.EnableAutoSendPrestart(1);
  const auto start = std::chrono::steady_clock::now();
  seq.Play();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
  Poll(1);
  std::vector<int> perOutput(m->GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT), 0);
  {
    std::lock_guard<std::mutex> hold(g_heardMutex);
    for (const Heard& h : g_heard)
      if ((h.msg & 0xFF) == 0xF0) {
        EXPECT_EQ(h.ms, 0u);
        ++perOutput[(size_t)h.device];
      }
  }
  for (int count : perOutput) EXPECT_EQ(count, 2);
}

// Recording while following a clock with tempo recording on: the measured
// tempo becomes the score's tempo at 0 (by a posted edit) and the speed 1.
TEST_F(Transport, AMeasuredTempoIsRecordedIntoTheScore) {
  Capturing();
  Tempo(0.0f, 100.0f);
  Prepare();
  m->EnableSlaveTempoRecording(1);
  seq._ClearState(CSequence::kRecordGroup);
  seq._AddState(CSequence::kRecording);
  seq.SetUserSpeed(1.5f);
  for (DWORD i = 0; i <= 8; ++i)
    CSequence::PerformProc(reinterpret_cast<DWORD_PTR>(&seq), MD_SYNC_CLOCK, 0, 7000 + 20 * i);
  EXPECT_FLOAT_EQ(seq.GetUserSpeed(), 1.0f);
  Pump();
  MCTime zero(0.0f);
  ECTempo* first = conductor->GetTempoAtTime(zero);
  ASSERT_NE(first, nullptr);
  EXPECT_NEAR(first->GetValue(), 125.0f, 0.01f);
  seq._ClearState(CSequence::kRecordGroup);
  seq._AddState(CSequence::kRecordIdle);
}

// While recording a repeat sign plays straight through; a song position from
// the external clock locates (in sixteenths).
TEST_F(Transport, RecordingPlaysRepeatsStraightThrough) {
  Capturing();
  Tempo(0.0f, 120.0f);
  Note(0.0f, 0.5f, 60, 100);
  Mark(DCsqFlowControl::kRightRepeat, 1.0f);
  Note(1.0f, 0.5f, 62, 100);
  Prepare();
  seq.EnableRecordLeadIn(0);
  seq.Record();
  Poll(15);
  seq.Stop(0);
  PollToEnd();
  EXPECT_EQ(NoteOns(1, 2), (std::vector<std::pair<DWORD, int>>{{0, 60}, {500, 62}}));
  Pump();
  m->SetSyncMode(2);
  SendMessage(m->GetHWnd(), WM_MD_SONGPOSITION, 10, 0);  // kept by the layer
  CSequence::PerformProc(reinterpret_cast<DWORD_PTR>(&seq), MD_SYNC_SONGPOSITION, 0, 0);
  EXPECT_FLOAT_EQ(seq.GetLocation().GetSeconds(), 2.5f);
  m->SetSyncMode(0);
}

// ---------------------------------------------------------------------------
// Times at tempo points, jumps and speed changes

// A note that crosses a tempo point ends where the new tempo puts its end:
// 120 to 60 at quarter 2, a quarter from 1.5 sounds from 750 to 1500 ms.
TEST_F(Transport, ANoteAcrossATempoPointEndsAtTheNewTempo) {
  Capturing();
  Tempo(0.0f, 120.0f);
  Tempo(2.0f, 60.0f);
  Note(1.5f, 1.0f, 64, 100);
  Note(3.0f, 0.5f, 67, 100);
  Prepare();
  seq.Play();
  PollToEnd();
  const std::vector<Heard> notes = Notes(1, 2);
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[0], (Heard{750, 1, Msg(0x92, 64, 100)}));
  EXPECT_EQ(notes[1], (Heard{1500, 1, Msg(0x92, 64, 0)}));
  EXPECT_EQ(notes[2], (Heard{2000, 1, Msg(0x92, 67, 100)}));
  EXPECT_EQ(notes[3], (Heard{2500, 1, Msg(0x92, 67, 0)}));
}

// Clicks keep their beats at a tempo point just after a beat (quarter 2 at
// 1000 ms, not early) and at a loop end just after one (quarter 3 clicks
// before play goes back to 0).
TEST_F(Transport, MetronomeClicksAroundATempoPointAndALoopEnd) {
  Capturing();
  Tempo(0.0f, 120.0f);
  Tempo(2.1f, 60.0f);
  Meter(0.0f, 4, 4);
  Note(4.5f, 0.5f, 60, 100);
  Prepare();
  seq.GetMetronome()->SetMetronomeDevice(1);
  seq.GetMetronome()->EnableMetroPlay(1);
  seq.Play();
  PollToEnd();
  std::vector<std::pair<DWORD, int>> clicks = NoteOns(1, 0);
  // Quarter 3 comes 0.9 of a quarter at 60 after the point (1050 ms).
  const std::vector<std::pair<DWORD, int>> want = {{0, 64}, {500, 50}, {1000, 50}, {1950, 50}, {2950, 64}};
  ASSERT_GE(clicks.size(), want.size());
  clicks.resize(want.size());
  EXPECT_EQ(clicks, want);

  {
    std::lock_guard<std::mutex> hold(g_heardMutex);
    g_heard.clear();
  }
  MCTime zero(0.0f);
  seq.SetLocation(zero);
  MCTime start(0.0f), end(3.1f);
  seq.SetLoopRegion(start, end);
  seq.EnableLoopRegion(1);
  seq.Play();
  Poll(25);
  seq.Stop(0);
  PollToEnd();
  clicks = NoteOns(1, 0);
  // The first pass ends at 3.1 (2050 ms): quarter 3 clicks at 1950 ms, then
  // the downbeat again (times from the first click: the layer's clock ran on).
  const std::vector<std::pair<DWORD, int>> loop = {{0, 64}, {500, 50}, {1000, 50}, {1950, 50}, {2050, 64}};
  ASSERT_GE(clicks.size(), loop.size());
  clicks.resize(loop.size());
  const DWORD first = clicks[0].first;
  for (auto& click : clicks) click.first -= first;
  EXPECT_EQ(clicks, loop);
  seq.EnableLoopRegion(0);
}

namespace {

// A second performance of the layer, polled right after the engine's window
// and before the buffers are written: the speed changes there, every call.
struct SpeedFlipper {
  static int Proc(DWORD_PTR user, int, DWORD, DWORD) {
    auto* self = reinterpret_cast<SpeedFlipper*>(user);
    self->seq->SetUserSpeed((++self->calls % 2) ? 2.0f : 1.0f);
    return 1;
  }
  CSequence* seq;
  int calls = 0;
};

}  // namespace

// A speed change that falls between a window and its buffer write loses no
// note: the next window goes on where the last one ended.
TEST_F(Transport, ASpeedChangeBetweenAWindowAndItsBufferLosesNoNote) {
  Capturing();
  Tempo(0.0f, 120.0f);
  for (int i = 0; i < 32; ++i) Note(0.25f * (float)i, 0.125f, 40 + i, 100);
  Prepare();
  seq.Play();
  SpeedFlipper flipper{&seq};
  const int tag = m->StartPerformance(&SpeedFlipper::Proc, reinterpret_cast<DWORD_PTR>(&flipper), 1, 0);
  ASSERT_NE(tag, 0);
  PollToEnd();
  m->StopPerformance(tag);
  std::vector<int> keys;
  for (const auto& on : NoteOns(1, 2)) keys.push_back(on.second);
  std::sort(keys.begin(), keys.end());
  std::vector<int> want;
  for (int i = 0; i < 32; ++i) want.push_back(40 + i);
  EXPECT_EQ(keys, want);
  EXPECT_GT(flipper.calls, 4);
  seq.SetUserSpeed(1.0f);
}

// A slider moved on another thread all through play: every note is heard
// once, the engine's own window on the polling thread.
TEST_F(Transport, ASliderMovedDuringPlayLosesNoNote) {
  Capturing();
  Tempo(0.0f, 120.0f);
  for (int i = 0; i < 400; ++i) Note(0.25f * (float)i, 0.125f, 20 + (i % 100), 100);
  Prepare();
  seq.Play();
  std::atomic<bool> done{false};
  std::atomic<int> moves{0};
  std::thread slider([&] {
    while (!done) {
      seq.SetUserSpeed(moves % 3 == 0 ? 1.5f : (moves % 3 == 1 ? 0.75f : 1.0f));
      ++moves;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  // The layer's polls, a little apart so that the slider moves between them.
  for (int polls = 0; polls < 3000; ++polls) {
    m->_PollPerformances();
    g_now = m->GetBufferTime();
    if (seq.TestState(CSequence::kStopped) && seq.GetPerformTag() == 0) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  done = true;
  slider.join();
  EXPECT_TRUE(seq.TestState(CSequence::kStopped));
  EXPECT_EQ(NoteOns(1, 2).size(), 400u);
  EXPECT_GT(moves.load(), 10);
  seq.SetUserSpeed(1.0f);
}

// An engine destroyed right after a stop that did not wait still releases
// its sounding note at once: the destructor sends the stop's note-off itself,
// with the layer's timer polling on as in the program and with no timer.
TEST_F(Transport, AnEngineDestroyedRightAfterAStopReleasesItsNote) {
  Capturing();
  for (const bool polling : {true, false}) {
    SCOPED_TRACE(polling ? "timer polling" : "no timer");
    {
      std::lock_guard<std::mutex> hold(g_heardMutex);
      g_heard.clear();
    }
    auto* other = new ECPerformance;
    other->Ref();
    auto* otherConductor = new ECConductor;
    other->AddChild(otherConductor, 1);
    auto* otherStaff = static_cast<ECStaff*>(otherConductor->GetTrack(1, 1, 1));
    auto* engine = new CSequence;
    engine->Attach(other);
    auto* data = dynamic_cast<DCsqStaff*>(otherStaff->GetData(0, 1));
    ASSERT_NE(data, nullptr);
    data->SetSequence(engine);
    for (unsigned v = 0; v < 8; ++v) {
      data->GetVoiceMap(v)->SetDevice(1);
      data->GetVoiceMap(v)->SetChannel(3);
    }
    auto* note = new ECNote(MCTime(0.0f), MCTime(8.0f));
    MCTime t(0.0f);
    note->SetTime(&t);
    note->SetVoiceTrack(0, 1);
    other->AddChild(note, 0);
    auto* noteData = dynamic_cast<DCsqNote*>(note->GetData(0, 1));
    FCMidi on(Msg(0x90, 50, 100));
    FCMidi off(Msg(0x80, 50, 0));
    noteData->SetNoteOnData(on);
    noteData->SetNoteOffData(off);
    otherStaff->SetStaffEmpty(0);
    engine->CheckDataIntegrity();
    engine->EnableAutoRewind(0);
    engine->Play();
    Poll(3);
    ASSERT_EQ(NoteOns(1, 3).size(), 1u);
    engine->Stop(0);
    std::atomic<bool> done{false};
    std::thread poller([&] {
      if (!polling) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      while (!done) {
        m->_PollPerformances();
        g_now = m->GetBufferTime();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    const auto before = std::chrono::steady_clock::now();
    delete engine;
    const auto waited = std::chrono::steady_clock::now() - before;
    done = true;
    poller.join();
    // Queued through a poll or sent at once.
    int releases = 0;
    {
      std::lock_guard<std::mutex> hold(g_heardMutex);
      for (const Heard& h : g_heard)
        if (h.device == 1 && (h.msg & 0x0F) == 3 && IsOff(h)) ++releases;
    }
    EXPECT_EQ(releases, 1);
    // Not a figure of speed: the stop's own wait was 5 s.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 2000);
    other->ClearUndo();
    other->RemoveChildren(1);
    other->Unref(1);
  }
}

}  // namespace transport_test
