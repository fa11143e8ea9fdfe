// Audio of the engine: players prepared ahead of the clips through repeats,
// recordings of armed wave tracks from the file input with the count-in
// dropped, a recording whose file fails part way, and the engine data of new
// clips and wave tracks.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeter.h"
#include "platform/media_testing.h"
#include "platform/media_timer.h"
#include "platform/sanitizer.h"
#include "platform/wave_file_testing.h"
#include "platform/wave_testing.h"
#include "play_fixture.h"
#include "portlane/CPortlane.h"
#include "portlane/CWaveFile.h"
#include "portlane/CWavePlay.h"
#include "seq_fixtures.h"
#include "sequencer/CWaveMgrs.h"
#include "sequencer/DCsqFlowControl.h"
#include "sequencer/MCFlowControl.h"
#include "sequencer/SCSequence.h"

namespace wave_test {

using namespace playtest;

namespace {

std::string TempFolder() {
  static std::string dir = [] {
    const char* base = getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/seq_wave_XXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    return std::string(mkdtemp(buf.data()) ? buf.data() : "/tmp");
  }();
  return dir;
}

// Delivers the states that were posted to this thread.
void Pump() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

template <class F>
bool WaitFor(F condition, int timeoutMs = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A prefetch whose players are made without a device: it notes the clips it
// was asked for, and a clip whose file is named "missing" does not prepare.
class NotingPrefetch : public CWavePrefetchMgr {
 public:
  std::vector<std::string> asked;

 protected:
  CWavePlay* _PreparePlayer(MD_WaveParams& params, int, int) override {
    asked.push_back(params.file);
    if (std::string(params.file) == "missing") return nullptr;
    return new CWavePlay;
  }
};

// A recorder whose file fails once it holds a number of bytes, as a disk
// that fills up would.
class FillingRecorder : public CWaveRecorder {
 public:
  long room = 0;

 protected:
  long _WriteData(Entry& entry, wavehdr_tag* header) override {
    if (entry.writer->GetDataSize() + (long)header->dwBytesRecorded > room) return -1;
    return CWaveRecorder::_WriteData(entry, header);
  }
};

}  // namespace

class Waves : public Score {
 protected:
  void SetUp() override {
    Score::SetUp();
    perf->AddStateHandler(&Waves::OnState, this);
    Tempo(0.0f, 60.0f);  // a quarter note a second
  }
  void TearDown() override {
    seq.GetWaveRecorder()->Detach();
    Score::TearDown();
    if (portlane) {
      CPortlane::ExitPortlane();
      unsetenv("PF_MEDIA_WAVE_IN_FILE");
      unsetenv("PF_MEDIA_WAVE_OUT_FILE");
      unsetenv("PF_MEDIA_WAVE_FILE_SPEED");
      PfWaveTestReset();
    }
  }
  ECWave* Clip(int track, float time, const std::string& file) {
    CString name(file.c_str());
    MCTime t(time);
    auto* wave = new ECWave(t, name);
    wave->SetVoiceTrack(0, (unsigned)track);
    conductor->GetTrack(DCsqTrack::kWaveTrack, track, 1)->AddChild(wave, 1);
    wave->GetData(0, 1);
    return wave;
  }
  DCsqWaveTrack* WaveTrack(int number) {
    ECTrack* track = conductor->GetTrack(DCsqTrack::kWaveTrack, number, 1);
    auto* data = dynamic_cast<DCsqWaveTrack*>(track->GetData(0, 1));
    data->SetSequence(&seq);
    return data;
  }
  DCsqFlowControl* Mark(int type, float time) {
    auto* mark = new ECFlowControl((BYTE)type);
    MCTime t(time);
    mark->SetTime(&t);
    conductor->GetConductorStaff()->AddChild(mark, 1);
    return dynamic_cast<DCsqFlowControl*>(mark->GetData(0, 1));
  }
  static std::vector<std::string> Names(CWavePrefetchMgr& prefetch) {
    std::vector<std::string> out;
    for (ECBase* clip : prefetch.GetPreparedClips()) out.push_back(dynamic_cast<ECWave*>(clip)->GetFileName().c_str());
    std::sort(out.begin(), out.end());
    return out;
  }
  // A device layer with the media layer's wave file devices: the input
  // records from inFile, speed times faster than real time.
  void WaveDevices(const std::string& inFile, int speed) {
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    setenv("PF_MEDIA_WAVE_IN_FILE", inFile.c_str(), 1);
    unsetenv("PF_MEDIA_WAVE_OUT_FILE");
    setenv("PF_MEDIA_WAVE_FILE_SPEED", std::to_string(speed).c_str(), 1);
    PfMediaTestReset();
    ASSERT_TRUE(PfWaveTestReset());
    CPortlane::SetDeviceFactory(nullptr);
    portlane = CPortlane::InitPortlane();
    ASSERT_NE(portlane, nullptr);
    portlane->Initialize(MD_INIT_WAVE);
    ASSERT_GE(portlane->GetDeviceCount(MD_KIND_WAVE, MD_DIR_INPUT), 1);
  }
  void Arm(int track, int on) {
    SCTrack state(SCTrack::kRecordEnable);
    state.SetTrackType(DCsqTrack::kWaveTrack);
    state.SetTrack(track);
    state.SetValue(on);
    seq.OnUpdate(SCTrack::kRecordEnable, &state);
    Pump();
  }
  // Records from the file input into recorder for at least bytes.
  void RecordFor(CWaveRecorder* recorder, long bytes) {
    struct Feed {
      static int Proc(DWORD_PTR user, int, CMDEventData* event) {
        auto* self = reinterpret_cast<Feed*>(user);
        if (event->m_nType == CMDEventData::TypeWaveBuffer) {
          self->recorder->RecordWaveData(event->m_nDevice, event);
          self->seen += (long)reinterpret_cast<WAVEHDR*>(event->m_dwData)->dwBytesRecorded;
        }
        return 1;
      }
      CWaveRecorder* recorder;
      std::atomic<long> seen{0};
    } feed{recorder};
    const int tag = portlane->StartRecording(&Feed::Proc, reinterpret_cast<DWORD_PTR>(&feed), 1);
    recorder->PrepareToRecord();
    EXPECT_TRUE(WaitFor([&] { return feed.seen >= bytes; }));
    portlane->StopDevice(MD_KIND_WAVE, MD_DIR_INPUT, 0);
    portlane->StopRecording(tag);
    recorder->Stop();
    Pump();
  }
  static int OnState(ECBase*, int, void* data, void* user) {
    auto* self = static_cast<Waves*>(user);
    auto* state = static_cast<SCBase*>(data);
    if (auto* info = dynamic_cast<SCWaveInfo*>(state))
      self->recorded.push_back({info->GetFilename().c_str(), info->GetTrack(), info->GetTime().GetSeconds()});
    if (auto* track = dynamic_cast<SCTrack*>(state); track && track->GetCode() == SCTrack::kRecordConfig) {
      std::vector<int> on;
      for (POSITION pos = track->GetOnList().GetHeadPosition(); pos;) on.push_back(track->GetOnList().GetNext(pos));
      self->armed.push_back(on);
    }
    if (state->GetCode() == 1306) self->modified++;
    return 0;
  }
  struct Recorded {
    std::string file;
    DCsqWaveTrack* track;
    float time;
  };
  std::vector<Recorded> recorded;
  std::vector<std::vector<int>> armed;
  int modified = 0;
  CPortlane* portlane = nullptr;
};

TEST_F(Waves, PlayersArePreparedForTheClipsOfTheNextTwoSecondsOnly) {
  ECWave* a = Clip(1, 1.5f, "a");
  ECWave* b = Clip(1, 2.5f, "b");
  Clip(2, 0.5f, "c");
  Clip(2, 0.7f, "missing");
  NotingPrefetch prefetch;
  prefetch.Attach(&seq);
  prefetch.DoPrefetch(MCTime(0.0f), 0);
  EXPECT_EQ(Names(prefetch), (std::vector<std::string>{"a", "c"}));
  // A player that does not prepare is dropped and tried again at the next call.
  prefetch.DoPrefetch(MCTime(0.0f), 0);
  EXPECT_EQ(std::count(prefetch.asked.begin(), prefetch.asked.end(), "missing"), 2);
  EXPECT_EQ(std::count(prefetch.asked.begin(), prefetch.asked.end(), "a"), 1);  // prepared once
  // Half a second on, the clip at 2.5 s is 2 s ahead: not yet; at 1 s it is.
  prefetch.DoPrefetch(MCTime(0.5f), 0);
  EXPECT_EQ(Names(prefetch).size(), 2u);
  prefetch.DoPrefetch(MCTime(1.0f), 0);
  EXPECT_EQ(Names(prefetch), (std::vector<std::string>{"a", "b", "c"}));

  // A player is taken once: it is the taker's then.
  CWavePlay* player = prefetch.GetWavePlayObj(a, 0);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(prefetch.GetWavePlayObj(a, 1), player);
  EXPECT_EQ(prefetch.GetWavePlayObj(a, 1), nullptr);
  delete player;
  // A relocation lets go of the players of clips before it.
  prefetch.Reset(MCTime(1.0f));
  EXPECT_EQ(Names(prefetch), std::vector<std::string>{"b"});
  // A clip taken off its track loses its player when the tracks are read again.
  b->Ref();
  conductor->GetTrack(DCsqTrack::kWaveTrack, 1, 0)->RemoveChild(b, 0);
  prefetch.UpdateWaveTrack();
  EXPECT_TRUE(prefetch.GetPreparedClips().empty());
  b->Unref(1);
  prefetch.SetPrefetchTime(0.0f);
  EXPECT_FLOAT_EQ(prefetch.GetPrefetchTime(), 2.0f);
  prefetch.Detach();
  EXPECT_TRUE(prefetch.GetPreparedClips().empty());
}

// A right repeat ahead sends the look-ahead back to its left repeat: the
// clips after the left repeat are prepared for as much of the two seconds as
// is left at the jump; once the repeat has been played, it looks straight on.
TEST_F(Waves, TheLookAheadFollowsARepeatBackAndThenGoesStraightOn) {
  Mark(DCsqFlowControl::kLeftRepeat, 4.0f);
  DCsqFlowControl* right = Mark(DCsqFlowControl::kRightRepeat, 6.0f);
  // A mark that does not jump does not end the look-ahead before the repeat.
  Mark(DCsqFlowControl::kCoda, 5.6f);
  MCFlowControl flow;
  flow.Coordinate(&seq);
  Clip(1, 3.5f, "before");
  Clip(1, 4.2f, "r1");
  Clip(1, 4.5f, "r2");
  Clip(1, 5.2f, "r3");
  Clip(1, 5.8f, "near");
  Clip(2, 6.5f, "after");
  struct Case {
    float from;
    bool passed;
    std::vector<std::string> want;
  } cases[] = {
      // One second ahead: the rest of the pass, then one second of the repeat.
      {5.0f, false, {"near", "r1", "r2", "r3"}},
      // Half a second ahead: one and a half seconds of the repeat (r3 at
      // 1.2 s into it included), not what was left at the bar (0.5 s).
      {5.5f, false, {"near", "r1", "r2", "r3"}},
      // The repeat has been played: on past the bar.
      {5.5f, true, {"after", "near"}},
  };
  for (const Case& c : cases) {
    right->Reset();
    if (c.passed) {
      int jumped = 0;
      right->GetNextTarget(jumped);
      ASSERT_EQ(jumped, 1);
    }
    NotingPrefetch prefetch;
    prefetch.Attach(&seq);
    prefetch.DoPrefetch(MCTime(c.from), 0);
    EXPECT_EQ(Names(prefetch), c.want) << c.from << (c.passed ? " after the repeat" : "");
    // Looking ahead changes no pass counter.
    EXPECT_EQ(right->GetCount(), c.passed ? 1 : 0);
  }
}

TEST_F(Waves, NewClipsAndWaveTracksGetTheirEngineData) {
  ECWave* clip = Clip(1, 2.0f, "x");
  CWaveScoreMgr* score = seq.GetWaveScoreMgr();
  DCsqBase* data = score->AddEventData(clip);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetClassType(), DataWave);
  EXPECT_EQ(seq.CheckPlayList(), 1);
  ECTrack* track = conductor->GetTrack(DCsqTrack::kWaveTrack, 1, 0);
  auto* trackData = dynamic_cast<DCsqWaveTrack*>(score->AddEventData(track));
  ASSERT_NE(trackData, nullptr);
  EXPECT_EQ(trackData->GetSequence(), &seq);
  EXPECT_EQ(score->AddEventData(conductor->GetConductorStaff()), nullptr);
}

// Recording from the file input: the file holds the input from the end of
// the count-in (and one window of the device layer) on, cut at a whole
// sample frame, and is announced with the track and the start.
TEST_F(Waves, ARecordingDropsTheCountInAndKeepsTheRestOfTheInput) {
  const std::string source = TempFolder() + "/input.wav";
  WAVEFORMATEX format{};
  CMDDevice::FillFormat(&format, 9);  // 22.05 kHz, 16-bit stereo
  std::vector<BYTE> input(format.nAvgBytesPerSec * 2);
  for (size_t i = 0; i < input.size(); ++i) input[i] = (BYTE)(i * 7 + i / 251);
  ASSERT_TRUE(PfWriteTestWav(source, format, input));
  WaveDevices(source, 8);
  portlane->SetDeviceFormat(MD_KIND_WAVE, MD_DIR_INPUT, 0, &format);
  DCsqWaveTrack* one = WaveTrack(1);
  DCsqWaveTrack* two = WaveTrack(2);
  CWaveRecorder* recorder = seq.GetWaveRecorder();

  Arm(1, 1);
  ASSERT_EQ(recorder->GetEntryCount(), 1);
  // The second track on the same input takes the recording over.
  Arm(2, 1);
  EXPECT_EQ(recorder->GetEntryCount(), 1);
  ASSERT_EQ(armed.size(), 2u);
  EXPECT_EQ(armed[0], std::vector<int>{1});
  EXPECT_EQ(armed[1], std::vector<int>{2});
  // A stop while nothing records leaves the armed track as it is.
  recorder->Stop();
  EXPECT_EQ(recorder->GetEntryCount(), 1);

  seq.GetLocation() = MCTime(3.0f);
  seq.SetLeadInLength(0.73f);  // 0.73 s, then 0.1 s of the device layer
  RecordFor(recorder, (long)input.size() + 4096);
  const long lead = (long)(0.83 * format.nAvgBytesPerSec) / format.nBlockAlign * format.nBlockAlign;
  EXPECT_EQ(recorder->GetLeadInBytes(), lead);
  EXPECT_EQ(lead % format.nBlockAlign, 0);

  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].track, two);
  EXPECT_FLOAT_EQ(recorded[0].time, 3.0f);
  EXPECT_EQ(modified, 1);
  EXPECT_EQ(recorder->GetEntryCount(), 0);
  PfTestWav wav;
  ASSERT_TRUE(PfReadTestWav(recorded[0].file, &wav));
  EXPECT_EQ(memcmp(&wav.format, &format, 16), 0);
  ASSERT_GE(wav.data.size(), input.size() - (size_t)lead);
  EXPECT_TRUE(std::equal(input.begin() + lead, input.end(), wav.data.begin()))
      << "the recording does not begin exactly after the count-in";
  (void)one;
  remove(recorded[0].file.c_str());
}

// Stopping a recording that got no audio leaves no file and no notice; a
// file that cannot be written any more keeps what it held and says so.
TEST_F(Waves, ARecordingWithoutAudioLeavesNothingAndAFullDiskKeepsWhatWasWritten) {
  const std::string source = TempFolder() + "/input2.wav";
  WAVEFORMATEX format{};
  CMDDevice::FillFormat(&format, 8);
  std::vector<BYTE> input(format.nAvgBytesPerSec * 2);
  for (size_t i = 0; i < input.size(); ++i) input[i] = (BYTE)(i * 13 + 1);
  ASSERT_TRUE(PfWriteTestWav(source, format, input));
  WaveDevices(source, 8);
  portlane->SetDeviceFormat(MD_KIND_WAVE, MD_DIR_INPUT, 0, &format);
  DCsqWaveTrack* track = WaveTrack(1);

  {
    FillingRecorder silent;
    silent.Attach(&seq);
    ASSERT_EQ(silent.AddTrack(track), 1);
    silent.PrepareToRecord();
    silent.Stop();
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(modified, 0);
    silent.Detach();
  }

  FillingRecorder full;
  full.room = (long)format.nAvgBytesPerSec / 2 + 1000;
  full.Attach(&seq);
  ASSERT_EQ(full.AddTrack(track), 1);
  seq.SetLeadInLength(0.0f);
  RecordFor(&full, (long)input.size());
  EXPECT_EQ(full.GetWriteErrors(), 1);
  ASSERT_EQ(recorded.size(), 1u);
  PfTestWav wav;
  ASSERT_TRUE(PfReadTestWav(recorded[0].file, &wav));
  const long lead = full.GetLeadInBytes();
  ASSERT_GT(wav.data.size(), 0u);
  EXPECT_LE((long)wav.data.size(), full.room);
  EXPECT_TRUE(std::equal(wav.data.begin(), wav.data.end(), input.begin() + lead));
  remove(recorded[0].file.c_str());
  full.Detach();
}

// The engine plays clips through the media layer's WAV-file output while the
// device layer runs in real time: a repeat with a first ending and a D.S. al
// Coda. Each played slot of 250 ms that holds a clip sounds that clip's level
// for its 150 ms, at its place in the path.
class WavePlayback : public Waves {
 protected:
  seqtest::ProfileFolder profile;
  void SetUp() override {
    Waves::SetUp();
    perf->AddStateHandler(&WavePlayback::Forward, this);
    ECPerformance::SetActivePerformance(perf);
    seq.EnableAutoRewind(0);
  }
  void TearDown() override {
    if (portlane) {
      seq.Stop(0);
      portlane->StopPerformance(-1);
    }
    Pump();
    ECPerformance::SetActivePerformance(nullptr);
    Waves::TearDown();
  }
  static int Forward(ECBase*, int, void* data, void* user) {
    auto* state = static_cast<SCBase*>(data);
    static_cast<WavePlayback*>(user)->seq.OnUpdate(state->GetCode(), state);
    return 0;
  }
};

TEST_F(WavePlayback, ClipsSoundAtTheirPlacesThroughARepeatAndAJump) {
  const std::string folder = TempFolder();
  const std::string out = folder + "/mix.wav";
  WAVEFORMATEX mono{};
  CMDDevice::FillFormat(&mono, 8);  // 22.05 kHz, 16-bit mono
  const int rate = (int)mono.nSamplesPerSec;
  // Under a sanitizer every length grows alike, and with it the room a clip
  // has to start early or late: the players start from the manager's
  // thread, which a slow poll holds up.
  const int scale = kPfSanitizerTimeScale;
  auto level = [&](const std::string& name, int16_t value) {
    std::vector<BYTE> data((size_t)rate * 3 * scale / 20 * 2);  // 150 ms
    for (size_t i = 0; i < data.size(); i += 2) memcpy(&data[i], &value, 2);
    EXPECT_TRUE(PfWriteTestWav(folder + "/" + name, mono, data));
    return folder + "/" + name;
  };
  // Slots of a quarter of a quarter note (250 ms at 60 a minute).
  const float q = 0.25f * (float)scale;
  Mark(DCsqFlowControl::kSegno, 1 * q);
  Mark(DCsqFlowControl::kLeftRepeat, 2 * q);
  Mark(DCsqFlowControl::kEnding, 3 * q);
  Mark(DCsqFlowControl::kRightRepeat, 4 * q);
  Mark(DCsqFlowControl::kCoda, 5 * q);
  Mark(DCsqFlowControl::kDalSegnoAlCoda, 6 * q);
  Mark(DCsqFlowControl::kCoda, 7 * q);
  const int16_t levels[8] = {0, 1000, 2000, 3000, 4000, 0, 0, 7000};
  for (int slot = 1; slot < 8; ++slot)
    if (levels[slot]) Clip(1 + slot % 2, slot * q, level("clip" + std::to_string(slot) + ".wav", levels[slot]));
  for (int number : {1, 2}) {
    WaveTrack(number)->SetTrackGain(1.0f);
  }

  setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
  setenv("PF_MEDIA_WAVE_OUT_FILE", out.c_str(), 1);
  unsetenv("PF_MEDIA_WAVE_IN_FILE");
  unsetenv("PF_MEDIA_WAVE_FILE_SPEED");
  PfMediaTestReset();
  ASSERT_TRUE(PfWaveTestReset());
  CPortlane::SetDeviceFactory(nullptr);
  portlane = CPortlane::InitPortlane();
  ASSERT_NE(portlane, nullptr);
  portlane->Initialize(MD_INIT_MIDI | MD_INIT_WAVE);
  ASSERT_GE(portlane->GetDeviceCount(MD_KIND_WAVE, MD_DIR_OUTPUT), 1);
  portlane->OpenDevices();
  portlane->StartDevices();

  Ready();
  MCFlowControl flow;
  flow.Coordinate(&seq);
  seq.GetWavePrefetchMgr()->UpdateFlowControl();
  seq.GetWavePrefetchMgr()->UpdateWaveTrack();
  seq.Play();
  ASSERT_TRUE(seq.TestState(CSequence::kPlaying));
  EXPECT_TRUE(WaitFor([&] { return seq.TestState(CSequence::kStopped) && seq.GetPerformTag() == 0; }, 20000));
  // The last clip has had its time.
  const DWORD since = timeGetTime();
  WaitFor([&] { return timeGetTime() - since >= 400u * scale; });
  portlane->StopDevices();
  portlane->CloseDevices();

  PfTestWav wav;
  ASSERT_TRUE(PfReadTestWav(out, &wav));
  ASSERT_EQ(wav.format.wBitsPerSample, 16);
  const int channels = wav.format.nChannels;
  const int outRate = (int)wav.format.nSamplesPerSec;
  std::vector<int16_t> left;
  for (size_t i = 0; i + 1 < wav.data.size(); i += 2 * (size_t)channels) {
    int16_t v;
    memcpy(&v, &wav.data[i], 2);
    left.push_back(v);
  }
  // The path: 0 1 2 3 | 2 4 5 D.S. 1 2 4 Coda 7.
  const int path[] = {0, 1, 2, 3, 2, 4, 5, 1, 2, 4, 7};
  size_t first = 0;
  while (first < left.size() && left[first] == 0) ++first;
  ASSERT_LT(first, left.size()) << "nothing was heard";
  ASSERT_EQ(left[first + (size_t)(outRate * scale / 20)], levels[1])
      << "the first clip heard is not the first of the path";
  // Times from the first clip (slot 1 of the path).
  for (int k = 1; k < (int)(sizeof path / sizeof *path); ++k) {
    const long base = (long)first + (long)(k - 1) * outRate * scale / 4;
    // 75 ms and 200 ms in: a clip may start up to 50 ms early or late.
    const long middle = base + outRate * 3 * scale / 40, gap = base + outRate * scale / 5;
    ASSERT_LT((size_t)gap, left.size());
    EXPECT_EQ(left[(size_t)middle], levels[path[k]]) << "slot " << k << " of the path (quarter " << path[k] << ")";
    EXPECT_EQ(left[(size_t)gap], 0) << "slot " << k << " sounds past its clip";
  }
}

// Recording while the engine plays, with a count-in of one 2/4 bar at 60 a
// minute: the file input starts with the count-in, and the recorded clip
// holds the input from the end of the count-in and one device window on,
// and starts at the location where the recording began.
TEST_F(WavePlayback, ARecordingDuringPlayStartsAtTheLocationWithoutTheCountIn) {
  const std::string source = TempFolder() + "/played_input.wav";
  WAVEFORMATEX format{};
  CMDDevice::FillFormat(&format, 9);  // 22.05 kHz, 16-bit stereo
  std::vector<BYTE> input(format.nAvgBytesPerSec * 3);
  for (size_t i = 0; i < input.size(); ++i) input[i] = (BYTE)(i * 5 + i / 509 + 1);
  ASSERT_TRUE(PfWriteTestWav(source, format, input));
  auto* meter = new ECMeter;
  meter->SetMeter(2, 4, 0xFF);
  MCTime zero(0.0f);
  meter->SetTime(&zero);
  conductor->GetConductorStaff()->GetMeterEnv()->AddChild(meter, 1);
  Note(20.0f, 0.5f, 60, 100);  // the performance goes on while the test records

  setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
  unsetenv("PF_MEDIA_WAVE_OUT_FILE");
  setenv("PF_MEDIA_WAVE_IN_FILE", source.c_str(), 1);
  setenv("PF_MEDIA_WAVE_FILE_SPEED", "4", 1);
  PfMediaTestReset();
  ASSERT_TRUE(PfWaveTestReset());
  CPortlane::SetDeviceFactory(nullptr);
  portlane = CPortlane::InitPortlane();
  ASSERT_NE(portlane, nullptr);
  portlane->Initialize(MD_INIT_MIDI | MD_INIT_WAVE);
  ASSERT_GE(portlane->GetDeviceCount(MD_KIND_WAVE, MD_DIR_INPUT), 1);
  portlane->SetDeviceFormat(MD_KIND_WAVE, MD_DIR_INPUT, 0, &format);
  portlane->OpenDevices();
  portlane->StartDevices();
  Ready();
  DCsqWaveTrack* track = WaveTrack(1);
  Arm(1, 1);
  ASSERT_EQ(seq.GetWaveRecorder()->GetEntryCount(), 1);

  MCTime at(2.0f);
  seq.SetLocation(at);
  seq.EnableRecordLeadIn(1);
  seq.SetNumLeadInMeasures(1);
  seq.Record();
  ASSERT_TRUE(seq.TestState(CSequence::kRecordLeadInState));
  EXPECT_FLOAT_EQ(seq.GetLeadInTime().GetSeconds(), 2.0f);
  ASSERT_TRUE(WaitFor([&] { return seq.TestState(CSequence::kRecording) != 0; }, 20000));
  const DWORD since = timeGetTime();
  WaitFor([&] { return timeGetTime() - since >= 500; });
  seq.Stop(0);
  ASSERT_TRUE(WaitFor([&] { return !recorded.empty(); }));

  const long lead = (long)(2.1 * format.nAvgBytesPerSec) / format.nBlockAlign * format.nBlockAlign;
  EXPECT_EQ(seq.GetWaveRecorder()->GetLeadInBytes(), lead);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].track, track);
  EXPECT_FLOAT_EQ(recorded[0].time, 2.0f);
  PfTestWav wav;
  ASSERT_TRUE(PfReadTestWav(recorded[0].file, &wav));
  // What the input held after the count-in, then its silence.
  ASSERT_GT(wav.data.size(), input.size() - (size_t)lead);
  EXPECT_TRUE(std::equal(input.begin() + lead, input.end(), wav.data.begin()));
  EXPECT_TRUE(std::all_of(wav.data.begin() + (long)(input.size() - (size_t)lead), wav.data.end(),
                          [](BYTE b) { return b == 0; }));
  // The input's last, partly filled buffer (of half a second) was kept.
  EXPECT_NE((wav.data.size() + (size_t)lead) % (format.nAvgBytesPerSec / 2), 0u);
  remove(recorded[0].file.c_str());
}

}  // namespace wave_test
