#include <algorithm>
#include <string>

#include "play_fixture.h"

namespace window_test {

using namespace playtest;

namespace {

// Every event of the windows [0, 100), [100, 200) ... up to end ms.
std::vector<Out> Play(PlaySequence& seq, DWORD from, DWORD end) {
  std::vector<Out> all;
  for (DWORD t = from; t < end; t += 100) {
    std::vector<Out> w = seq.Window(t, t + 100);
    for (const Out& o : w) {
      EXPECT_GE(o.ms, t) << o;        // nothing late
      EXPECT_LT(o.ms, t + 100) << o;  // nothing early
    }
    all.insert(all.end(), w.begin(), w.end());
  }
  return all;
}

// Events of one time may come in any order; the device layer orders them.
std::vector<Out> Sorted(std::vector<Out> v) {
  std::sort(v.begin(), v.end(),
            [](const Out& a, const Out& b) { return std::tie(a.ms, a.msg) < std::tie(b.ms, b.msg); });
  return v;
}

}  // namespace

class OutputWindow : public Score {
 protected:
  // 120 quarter notes a minute, 60 from quarter 4.1 on; a note, a chord,
  // two notes around the tempo change; volume 100 then 50 at quarter 2;
  // program 5 of bank 1/2.
  void Build() {
    Tempo(0.0f, 120.0f);
    Tempo(4.1f, 60.0f);
    Note(0.0f, 1.0f, 60, 100);  // released by a note-on of velocity 0
    Note(1.0f, 0.5f, 64, 90);   // a chord
    Note(1.0f, 0.5f, 67, 91);
    Note(4.0f, 0.5f, 70, 70);      // before the tempo change
    Note(4.5f, 1.0f, 72, 80, 64);  // after it; a note-off of velocity 64
    ECControllerEnv* volume = manager->GetControllerEnv(7, 1);
    ASSERT_NE(volume, nullptr);
    Point(volume, new ECControlChange(7), 0.0f, 100.0f);
    Point(volume, new ECControlChange(7), 2.0f, 50.0f);
    ECPatchEnv* patch = manager->GetPatchEnv(1);
    ASSERT_NE(patch, nullptr);
    Point(patch, new ECProgramChange, 0.0f, ECPatchEnv::MakePatchValue(1, 2, 5));
    Ready();
  }
};

TEST_F(OutputWindow, ConsecutiveWindowsGiveTheScoresEventsAtTheirDeviceTimes) {
  Build();
  seq.Start(0.0f);
  const std::vector<Out> all = Play(seq, 0, 4000);
  // At 0 the envelopes' values (volume, bank and program), the first note;
  // the chord at quarter 1 (500 ms) and its release at 1.5 (750 ms).
  // Quarter 4 (2000 ms) plays at the old tempo; the cut at 4.1 (2050 ms)
  // makes quarter 4.5 sound at 2450 ms and its end (5.5) at 3450 ms. The
  // note from 4 crosses the tempo point: its end (4.5) is at 2450 ms too.
  const std::vector<Out> expected = {
      {0, 1, Msg(0xB2, 7, 100)},   {0, 1, Msg(0xB2, 0, 1)},      {0, 1, Msg(0xB2, 32, 2)},
      {0, 1, Msg(0xC2, 5)},        {0, 1, Msg(0x92, 60, 100)},   {500, 1, Msg(0x92, 60, 0)},
      {500, 1, Msg(0x92, 64, 90)}, {500, 1, Msg(0x92, 67, 91)},  {750, 1, Msg(0x92, 64, 0)},
      {750, 1, Msg(0x92, 67, 0)},  {1000, 1, Msg(0xB2, 7, 50)},  {2000, 1, Msg(0x92, 70, 70)},
      {2450, 1, Msg(0x92, 70, 0)}, {2450, 1, Msg(0x92, 72, 80)}, {3450, 1, Msg(0x82, 72, 64)},
  };
  EXPECT_EQ(Sorted(all), Sorted(expected));
  EXPECT_FLOAT_EQ(seq.ActualSpeed(), 1.0f);
}

TEST_F(OutputWindow, AStopSendsTheReleasesOfSoundingNotesAtOnceAndDrains) {
  Build();
  ECControllerEnv* pedal = manager->GetControllerEnv(64, 1);
  Point(pedal, new ECControlChange(64), 0.0f, 127.0f);
  seq.Start(0.0f);
  Play(seq, 0, 600);  // the chord sounds from 500 ms; its release is due at 750
  EXPECT_GT(seq.GetPlaySequencer()->GetPendingCount(), 0);
  seq._AddState(CSequence::kStopping);
  seq.GetPlaySequencer()->PrepareToStop();
  std::vector<Out> drain = seq.Window(600, 700, 1);
  EXPECT_EQ(seq.lastDrained, 1);
  // The pedal is released first, then the notes that sound; at once (0).
  const std::vector<Out> expected = {{0, 1, Msg(0xB2, 64, 0)}, {0, 1, Msg(0x92, 64, 0)}, {0, 1, Msg(0x92, 67, 0)}};
  EXPECT_EQ(drain[0], expected[0]);
  EXPECT_EQ(Sorted(drain), Sorted(expected));
  // Nothing more: the later notes neither start nor end.
  EXPECT_TRUE(seq.Window(700, 800, 1).empty());
  EXPECT_EQ(seq.GetPlaySequencer()->GetPendingCount(), 0);
}

TEST_F(OutputWindow, AStopBeforeANoteStartedSendsNothingOfIt) {
  Build();
  seq.Start(0.0f);
  Play(seq, 0, 400);  // the first note has ended (500 ms is its release, still pending)
  seq._AddState(CSequence::kStopping);
  seq.GetPlaySequencer()->PrepareToStop();
  // The first note's release goes out; the chord (500 ms) never started.
  EXPECT_EQ(seq.Window(400, 500, 1), (std::vector<Out>{{0, 1, Msg(0x92, 60, 0)}}));
  EXPECT_EQ(seq.lastDrained, 1);
}

TEST_F(OutputWindow, AStartInsideAHeldNoteAndARampChasesTheStateButNotTheNote) {
  Build();
  // Volume ramps from 100 (quarter 0) to 50 (quarter 2).
  ECControllerEnv* volume = manager->GetControllerEnv(7, 0);
  ECEnvPoint* first = volume->GetPointAtIndex(0);
  first->SetStyle(ECEnvPoint::kRamp);
  MCTime at(1.2f);  // inside the chord (1.0 to 1.5)
  std::vector<Out> state = Take(seq.GetPlaySequencer()->GetOutputState(at));
  const std::vector<Out> expected = {
      {0, 1, Msg(0xB2, 7, 70)}, {0, 1, Msg(0xB2, 0, 1)}, {0, 1, Msg(0xB2, 32, 2)}, {0, 1, Msg(0xC2, 5)}};
  EXPECT_EQ(Sorted(state), Sorted(expected));

  seq.Start(1.2f);
  std::vector<Out> played = Sorted(Play(seq, 0, 1000));  // quarters 1.2 to 3.2
  int lastVolume = 71;
  for (const Out& o : played) {
    // The chord started before the start: neither it nor its release plays.
    EXPECT_NE(o.msg & 0xF0, 0x90u) << o;
    if ((o.msg & 0xFFFF) == 0x07B2) {
      const int value = (int)(o.msg >> 16);
      EXPECT_LE(value, lastVolume) << o;  // the ramp goes down
      EXPECT_GE(value, 50) << o;
      lastVolume = value;
    }
  }
  EXPECT_EQ(lastVolume, 50);
}

// A muted note is never split into its note-on and note-off, so it reaches
// the views as a whole note: metered, not highlighted.
TEST_F(OutputWindow, AMutedTracksNotesAreMeteredButNotSent) {
  Build();
  staff->SetActive(0);
  CHighlightMgr* highlights = seq.GetHighlightMgr();
  highlights->EnableHighlighting(1);
  seq.GetMeterLevelMgr()->UpdateTrackCount();
  seq.Start(0.0f);
  std::vector<Out> played = Play(seq, 0, 1000);
  for (const Out& o : played) EXPECT_NE(o.msg & 0xF0, 0x90u) << o;
  SeqClockProc previous = CHighlightMgr::SetClock([]() -> DWORD { return 100000; });
  EXPECT_EQ(highlights->GetHighlightOnList().GetCount(), 0);
  EXPECT_EQ(highlights->GetHighlightOffList(1).GetCount(), 0);
  CArray<float, float&>& levels = seq.GetMeterLevelMgr()->GetCurrentLevels();
  ASSERT_EQ(levels.GetSize(), 2);
  EXPECT_FLOAT_EQ(levels[1], 100.0f / 128.0f);
  CHighlightMgr::SetClock(previous);
  highlights->EnableHighlighting(0);
}

TEST_F(OutputWindow, AWalkStopsOnAPlayListThatRunsInACircle) {
  Build();
  DCsqBase* head = seq.GetHead();
  ASSERT_NE(head, nullptr);
  DCsqBase* second = head->GetNext();
  ASSERT_NE(second, nullptr);
  second->SetNext(head);  // a damaged list: head, second, head, ...
  seq.Start(0.0f);
  std::vector<Out> played = seq.Window(0, 100);
  EXPECT_FALSE(played.empty());
  second->SetNext(nullptr);
}

TEST_F(OutputWindow, SoundingNotesAreHighlightedAndMeteredWhenTheyFallDue) {
  Build();
  CHighlightMgr* highlights = seq.GetHighlightMgr();
  highlights->EnableHighlighting(1);
  seq.GetMeterLevelMgr()->UpdateTrackCount();
  seq.Start(0.0f);
  Play(seq, 0, 1000);
  static DWORD now;
  SeqClockProc previous = CHighlightMgr::SetClock([]() -> DWORD { return now; });
  now = 0;  // the first note
  ASSERT_EQ(highlights->GetHighlightOnList().GetCount(), 1);
  EXPECT_EQ(highlights->GetHighlightOnList().GetCount(), 0);
  now = 600;  // the chord has started; the first note has ended
  EXPECT_EQ(highlights->GetHighlightOnList().GetCount(), 2);
  EXPECT_EQ(highlights->GetHighlightOffList(0).GetCount(), 1);
  EXPECT_EQ(highlights->GetHighlightOffList(1).GetCount(), 2);  // the chord's, due or not
  CArray<float, float&>& levels = seq.GetMeterLevelMgr()->GetCurrentLevels();
  EXPECT_FLOAT_EQ(levels[1], 100.0f / 128.0f);  // the loudest of 100, 90 and 91
  CHighlightMgr::SetClock(previous);
  highlights->EnableHighlighting(0);
}

namespace {

// A filter that notes the kind of every event it sees, under its own name.
std::vector<std::string> g_seen;

class Probe : public LCsqBase {
 public:
  explicit Probe(const char* name) : m_name(name) {}
  void ProcessEvent(CSeqEvent* event, CSeqEventList&) override {
    g_seen.push_back(m_name + ":" + std::to_string(event->GetDataType()));
  }

 private:
  std::string m_name;
};

}  // namespace

// The chain of one event: the voice's and the track's filters see the whole
// note, the engine's output filters see its note-on and the note-off the
// note-off maker added after them.
TEST_F(OutputWindow, EveryEventRunsThroughItsTracksChainThenTheEngines) {
  Note(0.0f, 0.5f, 60, 100);
  Ready();
  staff->AddVoiceFilter(new Probe("voice"), 0);
  staff->AddTrackFilter(new Probe("track"));
  Probe engine("engine");
  seq.AddOutputFilter(&engine);
  g_seen.clear();
  seq.Start(0.0f);
  seq.Window(0, 100);
  seq.RemoveOutputFilter(&engine);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"voice:3", "track:3", "engine:1", "engine:1"}));

  CTypedPtrList<CObList, LCBase*> chain;
  seq.GetFilterList(chain, 0x3C);
  ASSERT_EQ(chain.GetCount(), 2);  // no input or output filters left: the two preference filters
  EXPECT_EQ(chain.GetHead(), &CSequence::s_PrefsInFilter);
  EXPECT_EQ(chain.GetTail(), &CSequence::s_PrefsOutFilter);
}

// Input is timed by the map in force when it came: the window that meets a
// tempo point moves the map ahead of time, but input from before the point
// keeps the old tempo. 120 to 60 at quarter 1 (500 ms).
TEST_F(OutputWindow, InputBeforeATempoPointTheWindowsPassedKeepsTheOldTempo) {
  Tempo(0.0f, 120.0f);
  Tempo(1.0f, 60.0f);
  Note(0.0f, 0.25f, 60, 100);
  Ready();
  seq.Start(0.0f);
  Play(seq, 0, 700);  // the windows have passed the point
  auto input = [&](LONG ms) {
    MCTime t;
    t.SetMSec(ms);
    t.SetMode(MCTime::kAbsolute);
    CSingleLock hold(&seq.GetLock(), TRUE);
    EXPECT_EQ(seq.InputTime(t), 0);
    return t.GetSeconds();
  };
  EXPECT_NEAR(input(100), 0.2f, 1e-4);
  EXPECT_NEAR(input(450), 0.9f, 1e-4);
  EXPECT_NEAR(input(550), 1.05f, 1e-4);
  EXPECT_NEAR(input(650), 1.15f, 1e-4);
}

}  // namespace window_test
