#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "platform/media_testing.h"
#include "play_fixture.h"
#include "portlane/CPortlane.h"
#include "sequencer/SCSequence.h"

namespace engine_test {

using namespace playtest;

namespace {

// A device manager with the in-process devices for the scope.
class Devices {
 public:
  Devices() {
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    PfMediaTestReset();
    m = CPortlane::InitPortlane();
    if (m) m->Initialize(MD_INIT_MIDI);
  }
  ~Devices() { CPortlane::ExitPortlane(); }
  CPortlane* m = nullptr;
};

// An output filter that asks, from another thread, whether the engine's
// lock is free while it runs.
class LockProbe : public LCsqBase {
 public:
  explicit LockProbe(CSequence* sequence) : m_sequence(sequence) {}
  void ProcessEvent(CSeqEvent*, CSeqEventList&) override {
    std::thread other([this] {
      if (m_sequence->GetLock().TryLock()) {
        m_sequence->GetLock().Unlock();
        ++freeSeen;
      } else {
        ++heldSeen;
      }
    });
    other.join();
  }
  std::atomic<int> freeSeen{0};
  std::atomic<int> heldSeen{0};

 private:
  CSequence* m_sequence;
};

}  // namespace

class Engine : public Score {};

TEST_F(Engine, OptionsFollowTheSyncMode) {
  Devices devices;
  ASSERT_NE(devices.m, nullptr);
  EXPECT_EQ(seq.GetState(), 0x1001u);
  for (int (CSequence::*reader)() const :
       {&CSequence::AutoRewindEnabled, &CSequence::AutoStopEnabled, &CSequence::AutoSendPrestart,
        &CSequence::RecordLeadInEnabled, &CSequence::AutoMuteEnabled})
    EXPECT_EQ((seq.*reader)(), 1);
  seq.EnableAutoRewind(0);
  seq.EnablePlayRegion(1);
  EXPECT_EQ(seq.AutoRewindEnabled(), 0);
  devices.m->SetSyncMode(2);
  EXPECT_EQ(seq.AutoRewindEnabled(), 1);  // following an external clock
  EXPECT_EQ(seq.PlayRegionEnabled(), 0);
  EXPECT_EQ(seq.AutoStopEnabled(), 0);
  EXPECT_EQ(seq.AutoSendPrestart(), 0);
  EXPECT_EQ(seq.RecordLeadInEnabled(), 0);
  EXPECT_EQ(seq.AutoMuteEnabled(), 1);
  devices.m->SetSyncMode(0);
  EXPECT_EQ(seq.PlayRegionEnabled(), 1);
}

TEST_F(Engine, TrackAndMasterStatesReachTheTrackData) {
  struct Row {
    int code;
    int value;
    float (DCsqTrack::*reader)() const;
    float expected;
  };
  const Row rows[] = {
      {3406, 50, &DCsqTrack::GetTrackGain, 0.5f},        {3407, -32, &DCsqTrack::GetTrackPan, -0.5f},
      {3409, 127, &DCsqTrack::GetTrackChorus, 1.0f},     {3410, 0, &DCsqTrack::GetTrackReverb, 0.0f},
      {3411, 127, &DCsqTrack::GetTrackModulation, 1.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    SCTrack state(row.code);
    state.SetTrack(1);
    state.SetValue(row.value);
    seq.OnUpdate(row.code, &state);
    EXPECT_FLOAT_EQ((staff->*row.reader)(), row.expected);
  }
  SCTrack missing(3406);  // a track without data: nothing happens
  missing.SetTrack(9);
  missing.SetValue(10);
  seq.OnUpdate(3406, &missing);
  SCTrack mute(3405);
  mute.AddMuteTrack(1);
  seq.OnUpdate(3405, &mute);
  EXPECT_EQ(staff->IsMuted(), 1);

  SCMaster gain(3500);
  gain.SetVolume(250);
  seq.OnUpdate(3500, &gain);
  EXPECT_FLOAT_EQ(seq.GetMasterGain(), 2.5f);
  EXPECT_FLOAT_EQ(staff->GetTrackGainFactor(), 1.25f);  // master x track gain 0.5
  SCMaster speed(3501);
  speed.SetSpeed(1.5f);
  seq.OnUpdate(3501, &speed);
  EXPECT_FLOAT_EQ(seq.GetUserSpeed(), 1.5f);
  speed.SetSpeed(-1.0f);
  seq.OnUpdate(3501, &speed);
  EXPECT_FLOAT_EQ(seq.GetUserSpeed(), 0.1f);
}

TEST_F(Engine, TheAutoStopTimeIsTheEndOfTheLastSoundingElement) {
  Note(0.0f, 1.0f, 60, 100);
  Note(2.0f, 3.5f, 62, 100);
  Note(4.0f, 0.5f, 64, 100);
  Ready();
  EXPECT_NEAR(seq.GetAutoStopTime().GetSeconds(), 5.501f, 1e-5f);
}

// The state at a position is made under the engine's lock, also when the
// caller (the engine's reaction to an edit) does not hold it.
TEST_F(Engine, TheStateAtAPositionIsMadeUnderTheEnginesLock) {
  Point(manager->GetPatchEnv(1), new ECProgramChange, 0.0f, 3.0f);
  Ready();
  LockProbe probe(&seq);
  seq.AddOutputFilter(&probe);
  MCTime at(0.0f);
  std::vector<Out> state = Take(seq.GetPlaySequencer()->GetOutputState(at));
  seq.RemoveOutputFilter(&probe);
  EXPECT_FALSE(state.empty());
  EXPECT_GT(probe.heldSeen.load(), 0);
  EXPECT_EQ(probe.freeSeen.load(), 0);
}

// Sending the state at the location waits for rest: while a stop drains, the
// queued note-offs must not be dropped by it.
TEST_F(Engine, TheStateIsSentOnlyAtRestSoNoNoteOffIsLost) {
  Devices devices;
  ASSERT_NE(devices.m, nullptr);
  Point(manager->GetPatchEnv(1), new ECProgramChange, 0.0f, 3.0f);
  Note(0.0f, 1.0f, 60, 100);
  Ready();
  seq.Start(0.0f);
  seq.Window(0, 100);  // the note sounds; its note-off waits for 500 ms
  ASSERT_EQ(seq.GetPlaySequencer()->GetPendingCount(), 1);
  EXPECT_EQ(seq.SendOutputState(), 0);  // playing
  seq._AddState(CSequence::kStopping);
  seq.GetPlaySequencer()->PrepareToStop();
  ASSERT_EQ(seq.GetPlaySequencer()->GetPendingCount(), 1);
  EXPECT_EQ(seq.SendOutputState(), 0);  // draining
  EXPECT_EQ(seq.GetPlaySequencer()->GetPendingCount(), 1);
  // Asked for directly while the stop drains, the state keeps the note-off too.
  MCTime at(0.0f);
  Take(seq.GetPlaySequencer()->GetOutputState(at));
  EXPECT_EQ(seq.GetPlaySequencer()->GetPendingCount(), 1);
  EXPECT_EQ(seq.Window(100, 200, 1), (std::vector<Out>{{0, 1, Msg(0x92, 60, 0)}}));
  EXPECT_EQ(seq.lastDrained, 1);
  seq._ClearState(CSequence::kPlayGroup);
  seq._AddState(CSequence::kStopped);
  EXPECT_EQ(seq.SendOutputState(), 1);  // at rest
}

TEST_F(Engine, ATimingMessageGoesToEveryMidiOutputFromTheHighest) {
  Devices devices;
  ASSERT_NE(devices.m, nullptr);
  const int outputs = devices.m->GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT);
  ASSERT_GE(outputs, 2);
  CSeqEvent clock;
  FCMidi message(0xF8u);
  MCTime at(0.25f);
  at.SetMode(MCTime::kAbsolute);
  clock.SetTimingEvent(message, at);
  MD_EventList list;
  clock.ConvertData(list, 0);
  std::vector<Out> out = Take(list);
  ASSERT_EQ((int)out.size(), outputs);
  for (int i = 0; i < outputs; ++i) EXPECT_EQ(out[(size_t)i], (Out{250, outputs - 1 - i, 0xF8u}));
}

// The engine as a performance of the device layer: its events reach the
// in-process recording output through a MIDI output stream, at their times.
TEST_F(Engine, PlaysThroughTheDeviceLayerToTheRecordingOutput) {
  Devices devices;
  ASSERT_NE(devices.m, nullptr);
  CPortlane* m = devices.m;
  for (int i = 0; i < m->GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT); i++)
    m->EnableDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, i, i == 1);
  for (int i = 0; i < m->GetDeviceCount(MD_KIND_MIDI, MD_DIR_INPUT); i++)
    m->EnableDevice(MD_KIND_MIDI, MD_DIR_INPUT, i, 0);
  Tempo(0.0f, 120.0f);
  Note(0.0f, 0.5f, 60, 100);
  Note(1.0f, 0.5f, 64, 90);
  Note(1.0f, 0.5f, 67, 91);
  Note(2.0f, 1.0f, 72, 80, 64);
  Ready();
  PfMediaClearRecorded();
  // The engine's own start: it registers its performance procedure, which
  // the layer's timer then asks window by window.
  seq.EnableAutoRewind(0);
  seq.EnableAutoSendPrestart(0);
  seq.Play();
  ASSERT_TRUE(seq.TestState(CSequence::kPlaying));
  ASSERT_NE(seq.GetPerformTag(), 0);
  ASSERT_EQ(m->OpenDevices(), 1);
  ASSERT_EQ(m->StartDevices(), 1);
  // The mixer settings of the staff go out at once as the play starts (five
  // controllers), then the notes in their stream.
  const size_t kMessages = 8;
  ASSERT_TRUE(PfMediaWaitRecorded(kMessages + 5, 20000));
  // The score's end stops the engine by itself.
  for (int i = 0; i < 500 && !seq.TestState(CSequence::kStopped); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(seq.TestState(CSequence::kStopped));
  m->StopDevices();
  m->StopPerformance(-1);
  m->CloseDevices();
  std::vector<PfRecordedMidi> rec;
  for (const PfRecordedMidi& r : PfMediaRecorded())
    if ((r.bytes[0] & 0xE0) == 0x80) rec.push_back(r);
  ASSERT_GE(rec.size(), kMessages);
  // Each message at its time from the first (ms, within 1 ms); messages of
  // one time in any order.
  typedef std::pair<int, std::vector<BYTE>> Timed;
  std::vector<Timed> got,
      want = {{0, {0x92, 60, 100}}, {250, {0x92, 60, 0}}, {500, {0x92, 64, 90}},  {500, {0x92, 67, 91}},
              {750, {0x92, 64, 0}}, {750, {0x92, 67, 0}}, {1000, {0x92, 72, 80}}, {1500, {0x82, 72, 64}}};
  for (size_t i = 0; i < kMessages; ++i) {
    const double ms = (double)(rec[i].dueNs - rec[0].dueNs) / 1e6;
    EXPECT_NEAR(ms, (double)(int)(ms + 0.5), 1.0) << i;
    got.push_back(Timed((int)(ms + 0.5), rec[i].bytes));
  }
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

// The mono-on channel count at the recording output: the editor stores the
// chosen count less one and "ALL" as 255; what the user chose goes out.
TEST_F(Engine, TheMonoOnChannelCountReachesTheDeviceAsChosen) {
  Devices devices;
  ASSERT_NE(devices.m, nullptr);
  CPortlane* m = devices.m;
  for (int i = 0; i < m->GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT); i++)
    m->EnableDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, i, i == 1);
  for (int i = 0; i < m->GetDeviceCount(MD_KIND_MIDI, MD_DIR_INPUT); i++)
    m->EnableDevice(MD_KIND_MIDI, MD_DIR_INPUT, i, 0);
  Tempo(0.0f, 480.0f);
  // The choices "ALL", "1" ... "16" as stored, one on each basic channel.
  struct Choice {
    BYTE stored;
    BYTE sent;
  };
  std::vector<Choice> choices = {{255, 0}};
  for (BYTE count = 1; count <= 16; ++count) choices.push_back({(BYTE)(count - 1), count});
  for (size_t i = 0; i < choices.size(); ++i) {
    auto* mode = new ECChannelMode;
    MCTime t(0.25f * (float)i);
    mode->SetTime(&t);
    mode->SetChannelModeType(ECChannelMode::kOmniOffMono);
    perf->AddChild(mode, 0);
    auto* data = dynamic_cast<DCsqChannelMode*>(mode->GetData(0, 1));
    ASSERT_NE(data, nullptr);
    data->SetBasicChannel((unsigned char)(i % 16));
    data->SetMode4Channels(choices[i].stored);
    data->SetDevice(1);
  }
  Note(4.5f, 0.25f, 60, 100);
  Ready();
  PfMediaClearRecorded();
  seq.EnableAutoRewind(0);
  seq.EnableAutoSendPrestart(0);
  seq.Play();
  ASSERT_EQ(m->OpenDevices(), 1);
  ASSERT_EQ(m->StartDevices(), 1);
  std::vector<PfRecordedMidi> rec;
  for (int i = 0; i < 500; ++i) {
    rec = PfMediaRecorded();
    if (std::any_of(rec.begin(), rec.end(), [](const PfRecordedMidi& r) { return r.bytes[0] == 0x92; })) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  seq.Stop(1);
  m->StopDevices();
  m->StopPerformance(-1);
  m->CloseDevices();
  std::vector<std::vector<BYTE>> monoOn;
  for (const PfRecordedMidi& r : rec)
    if (r.bytes.size() == 3 && (r.bytes[0] & 0xF0) == 0xB0 && r.bytes[1] == 0x7E) monoOn.push_back(r.bytes);
  ASSERT_EQ(monoOn.size(), choices.size());
  for (size_t i = 0; i < choices.size(); ++i)
    EXPECT_EQ(monoOn[i], (std::vector<BYTE>{(BYTE)(0xB0 | (i % 16)), 0x7E, choices[i].sent})) << i;
}

// The check after reading a document walks the saved links: a circle of two
// entries (neither links to itself) ends the walk and the list is rebuilt.
TEST_F(Engine, ThePlayListCheckStopsOnACircleAndRebuilds) {
  Note(0.0f, 1.0f, 60, 100);
  Note(1.0f, 1.0f, 62, 100);
  Note(2.0f, 1.0f, 64, 100);
  Ready();
  EXPECT_EQ(seq.VerifyPlayList(), 1);
  DCsqBase* head = seq.GetHead();
  DCsqBase* second = head->GetNext();
  second->SetNext(head);
  EXPECT_EQ(seq.VerifyPlayList(), 0);
  EXPECT_EQ(seq.GetPlayListCount(), 3);
  EXPECT_EQ(seq.VerifyPlayList(), 1);
  DCsqBase* tail = seq.GetTail();
  tail->SetNext(tail);  // a self link
  EXPECT_EQ(seq.VerifyPlayList(), 0);
  EXPECT_EQ(seq.GetTail()->GetNext(), nullptr);
}

// As the clock master (sync mode 1), through the layer's timer to the
// recording output: a count-in of clocks (one bar of 4/4, 96 clocks) ends
// with the start message before any note; from elsewhere than the beginning
// it ends with continue; a locate gives the song position.
TEST_F(Engine, AsClockMasterTheCountInClocksEndWithStartAndALocateGivesTheSongPosition) {
  Devices devices;
  ASSERT_NE(devices.m, nullptr);
  CPortlane* m = devices.m;
  for (int i = 0; i < m->GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT); i++)
    m->EnableDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, i, i == 1);
  for (int i = 0; i < m->GetDeviceCount(MD_KIND_MIDI, MD_DIR_INPUT); i++)
    m->EnableDevice(MD_KIND_MIDI, MD_DIR_INPUT, i, 0);
  m->SetSyncMode(1);
  Tempo(0.0f, 240.0f);
  auto* meter = new ECMeter;
  meter->SetMeter(4, 4, 0xFF);
  MCTime zero(0.0f);
  meter->SetTime(&zero);
  conductor->GetConductorStaff()->GetMeterEnv()->AddChild(meter, 1);
  Note(0.0f, 1.0f, 60, 100);
  Note(2.0f, 1.0f, 62, 100);
  Ready();
  seq.EnableAutoRewind(0);
  seq.EnableAutoSendPrestart(0);
  seq.SetNumLeadInMeasures(1);
  seq.EnableRecordLeadIn(1);
  // Plays until the start message and the first note have been heard.
  auto playUntil = [&](BYTE realTime, BYTE key) {
    PfMediaClearRecorded();
    seq.Play();
    EXPECT_TRUE(seq.TestState(CSequence::kWaitingForClock));
    EXPECT_EQ(m->OpenDevices(), 1);
    EXPECT_EQ(m->StartDevices(), 1);
    std::vector<PfRecordedMidi> rec;
    for (int i = 0; i < 600; ++i) {
      rec = PfMediaRecorded();
      if (std::any_of(rec.begin(), rec.end(),
                      [&](const PfRecordedMidi& r) { return r.bytes.size() == 3 && r.bytes[1] == key; }))
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    seq.Stop(1);
    m->StopDevices();
    m->CloseDevices();
    int clocks = 0, starts = 0, noteBeforeStart = 0, note = 0;
    for (const PfRecordedMidi& r : rec) {
      if (r.bytes.size() == 1 && r.bytes[0] == 0xF8 && !starts) ++clocks;
      if (r.bytes.size() == 1 && (r.bytes[0] == 0xFA || r.bytes[0] == 0xFB)) {
        EXPECT_EQ(r.bytes[0], realTime);
        ++starts;
      }
      if (r.bytes.size() == 3 && (r.bytes[0] & 0xF0) == 0x90 && r.bytes[2]) {
        ++note;
        if (!starts) ++noteBeforeStart;
      }
    }
    EXPECT_EQ(clocks, 96);
    EXPECT_EQ(starts, 1);
    EXPECT_GE(note, 1);
    EXPECT_EQ(noteBeforeStart, 0);
  };
  playUntil(0xFA, 60);
  MCTime two(2.0f);
  seq.SetLocation(two);
  playUntil(0xFB, 62);

  MCTime at(10.0f);
  std::vector<Out> state = Take(seq.GetPlaySequencer()->GetOutputState(at));
  int pointers = 0;
  for (const Out& o : state)
    if ((o.msg & 0xFF) == 0xF2) {
      EXPECT_EQ(o.msg, Msg(0xF2, 40, 0));
      ++pointers;
    }
  EXPECT_EQ(pointers, devices.m->GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT));
  devices.m->SetSyncMode(0);
}

}  // namespace engine_test
