// The engine's state notifications.
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/spine/ECPerformance.h"
#include "sequencer/SCSequence.h"
#include "support.h"

namespace states_test {

// The three setters share one stored value, so each call overwrites what the others left.
// GetVolume drops the fraction towards zero: 1.5 reads as 1 and -2.7 as -2. The code stays that of
// kVolume, given at construction.
TEST(EngineStates, MasterValueServesVolumeSpeedAndTempo) {
  SCMaster master(SCMaster::kVolume);
  master.SetVolume(73);
  EXPECT_EQ(master.GetVolume(), 73);
  master.SetSpeed(1.5f);
  EXPECT_EQ(master.GetVolume(), 1);
  EXPECT_FLOAT_EQ(master.GetSpeed(), 1.5f);
  EXPECT_FLOAT_EQ(master.GetBPM(), 1.5f);
  master.SetBPM(-2.7f);
  EXPECT_EQ(master.GetVolume(), -2);
  EXPECT_EQ(master.GetCode(), 3500);
}

TEST(EngineStates, MasterObjectsAliveAreCounted) {
  const int before = SCMaster::s_iMessageCount;
  {
    SCMaster a(3502), b(3502);
    SCMaster c(a);
    SCMaster* d = new SCMaster;
    // The copy and the heap object count as well: a, b, c and the object at d make four above the
    // starting value. Only the difference is checked, because the counter is shared by the whole
    // program.
    EXPECT_EQ(SCMaster::s_iMessageCount, before + 4);
    delete d;
    EXPECT_EQ(SCMaster::s_iMessageCount, before + 3);
  }
  EXPECT_EQ(SCMaster::s_iMessageCount, before);
}

TEST(EngineStates, TrackStateDefaultsAndLists) {
  SCTrack state(SCTrack::kRecordConfig);
  EXPECT_EQ(state.GetTrackType(), 1);
  EXPECT_EQ(state.GetTrack(), 0);
  EXPECT_EQ(state.GetValue(), 0);
  EXPECT_EQ(state.IsAutoDelete(), 1);
  state.AddOnTrack(2);
  state.AddOnTrack(5);
  state.AddOffTrack(1);
  state.AddMuteTrack(4);
  EXPECT_EQ(state.GetOnList().GetCount(), 2);
  // Tracks are appended in call order: after 2 and 5 the tail is 5.
  EXPECT_EQ(state.GetOnList().GetTail(), 5);
  EXPECT_EQ(state.GetOffList().GetHead(), 1);
  EXPECT_EQ(state.GetMuteList().GetHead(), 4);
}

TEST(EngineStates, PerformVoiceAndWaveInfoCarryTheirPayload) {
  SCPerform play(SCPerform::kPlay, MCTime(4.0f));
  EXPECT_EQ(play.GetCode(), 3302);
  EXPECT_FLOAT_EQ(play.GetTime().GetSeconds(), 4.0f);
  SCPerform copy(play);
  EXPECT_FLOAT_EQ(copy.GetTime().GetSeconds(), 4.0f);
  SCVoice voice(SCVoice::kVoice);
  voice.SetVoice(7);
  EXPECT_EQ(voice.GetVoice(), 7);
  SCWaveInfo info(SCWaveInfo::kWaveRecorded);
  info.SetFilename("/tmp/WAV1.tmp");
  info.SetTime(MCTime(2.0f));
  EXPECT_EQ(std::string(info.GetFilename().c_str()), "/tmp/WAV1.tmp");
  EXPECT_EQ(info.GetTrack(), nullptr);
  EXPECT_EQ(info.GetCode(), 3700);
}

namespace {

// Exposes the protected effect of a state for the test.
class OpenPerform : public SCPerform {
 public:
  using SCPerform::DoState;
  using SCPerform::SCPerform;
};

}  // namespace

TEST(EngineStates, StopEndsTheCommandBatchingOfItsPerformanceOnly) {
  ECPerformance* perf = new ECPerformance;
  // The test's own reference keeps the performance alive until the Unref at the end.
  perf->Ref();
  perf->SetCommandRate(100);
  EXPECT_NE(perf->GetCommandMgr().GetTimer(), nullptr);
  OpenPerform play(SCPerform::kPlay);
  play.SetTarget(perf);
  play.DoState();
  EXPECT_NE(perf->GetCommandMgr().GetTimer(), nullptr);
  OpenPerform stop(SCPerform::kStop);
  stop.DoState();  // no performance: nothing to stop
  EXPECT_NE(perf->GetCommandMgr().GetTimer(), nullptr);
  stop.SetTarget(perf);
  // It takes both kStop and a target to end the batching. This call removes the timer that
  // SetCommandRate(100) made, while kPlay on the same performance and kStop without a target both
  // left it there.
  stop.DoState();
  EXPECT_EQ(perf->GetCommandMgr().GetTimer(), nullptr);
  perf->Unref(1);
}

}  // namespace states_test
