// Wave output devices: the list of sound-buffer devices, opening with the
// primary buffer's format, the registry of performances and tracks.

#include "wave_test_fixture.h"

using namespace wavetest;

namespace {

class WaveOutTest : public WaveTest {
 protected:
  // A type 3 event for wave output 0.
  static CMDEventData* WaveEvent(const MD_WaveParams& params, DWORD time) {
    auto* event = new CMDEventData;
    event->SetWaveData(new MD_WaveParams(params));
    event->SetDevice(0);
    event->SetTimeStamp(time);
    return event;
  }
};

}  // namespace

TEST_F(WaveOutTest, DeviceListFollowsTheSystemsDevices) {
  BeginWave(TempPath("out_list.wav"), "", 1);
  // The file output and the silent one; the primary sound driver is not listed.
  ASSERT_EQ(CWaveOut::DSNumDrivers(), 2);
  EXPECT_EQ(m->GetDeviceCount(MD_KIND_WAVE, MD_DIR_OUTPUT), 2);
  EXPECT_STREQ(CWaveOut::DSGetDescription(0), "WAV File Out");
  EXPECT_STREQ(CWaveOut::DSGetDescription(1), "Silent Wave Out");
  EXPECT_STREQ(CWaveOut::DSGetModule(0), "wavfile");
  EXPECT_EQ(CWaveOut::DSGetDescription(2), nullptr);
  EXPECT_EQ(CWaveOut::DSGetDescription(-1), nullptr);
  EXPECT_EQ(CWaveOut::DSGetDevice(2), nullptr);
  EXPECT_NE(CWaveOut::DSGetDevice(1), nullptr);
  MD_DevCaps caps{};
  EXPECT_EQ(m->GetDeviceCaps(MD_KIND_WAVE, MD_DIR_OUTPUT, 0, &caps), 0);

  // Opening takes the default format (22050 samples per second, stereo, 16
  // bits) for the primary buffer; a format set later reaches the buffer too.
  ASSERT_EQ(m->OpenDevice(MD_KIND_WAVE, MD_DIR_OUTPUT, 1), 1);
  MD_DevFormat* format = m->GetDeviceFormat(MD_KIND_WAVE, MD_DIR_OUTPUT, 1);
  ASSERT_NE(format, nullptr);
  MD_DevFormat f9 = Format(9);
  EXPECT_EQ(memcmp(format, &f9, sizeof f9), 0);
  DSDevice* record = Out(1)->GetDSDevice();
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->pPrimary, nullptr);
  MD_DevFormat f13 = Format(13);
  ASSERT_EQ(m->SetDeviceFormat(MD_KIND_WAVE, MD_DIR_OUTPUT, 1, &f13), 1);
  WAVEFORMATEX primary{};
  ASSERT_EQ(record->pPrimary->GetFormat(&primary, sizeof primary, nullptr), DS_OK);
  EXPECT_EQ(primary.nSamplesPerSec, 44100u);
  // A format that the primary buffer refuses is reported.
  MD_DevFormat bad = f13;
  bad.nBlockAlign = 3;
  TraceCapture trace;
  EXPECT_EQ(m->SetDeviceFormat(MD_KIND_WAVE, MD_DIR_OUTPUT, 1, &bad), 0);
  EXPECT_TRUE(trace.Has("Error setting format for DS object 1"));
  ASSERT_EQ(m->CloseDevice(MD_KIND_WAVE, MD_DIR_OUTPUT, 1), 1);
  EXPECT_EQ(record->pPrimary, nullptr);

  // The list goes with DSExit and comes back with the next DSInit.
  ASSERT_EQ(CWaveOut::DSExit(), 1);
  EXPECT_EQ(CWaveOut::DSNumDrivers(), 0);
  EXPECT_EQ(CWaveOut::DSInit(), 1);
  EXPECT_STREQ(CWaveOut::DSGetDescription(1), "Silent Wave Out");
}

TEST_F(WaveOutTest, RegistryKeepsPerformancesAndTracks) {
  BeginWave("", "", 1);  // output 0 is the silent device
  CWaveOut* out = Out(0);
  EXPECT_EQ(out->IsActive(), 0);

  // A parameter change for a track without a player makes the records and
  // changes nothing else.
  MD_WaveParams change{7, 3, -500, -100, 0, nullptr, nullptr};
  EXPECT_EQ(m->SetWaveParams(&change), 1);
  EXPECT_EQ(out->IsActive(), 1);
  DSPerformance* performance = out->GetPerformance(7);
  DSTrack* track = out->GetTrack(performance, 3);
  EXPECT_EQ(track->player, nullptr);
  EXPECT_EQ(track->volume, 0);
  EXPECT_EQ(out->GetTrack(performance, 3), track);
  EXPECT_EQ(out->GetTrack(nullptr, 3), nullptr);
  EXPECT_EQ(out->GetPerformance(7), performance);
  out->GetPerformance(8);

  // A device that is not started takes nothing: the manager drops the list.
  const std::string clip = TempPath("out_registry.wav");
  WriteWav(clip, Format(8), Level(2205, 1000));
  MD_EventList list;
  list.AddTail(WaveEvent(MD_WaveParams{7, 4, 0, 0, 0, clip.c_str(), nullptr}, 0));
  EXPECT_EQ(out->PlayData(&list, 0, 100), 0);
  EXPECT_EQ(list.GetCount(), 1);
  while (!list.IsEmpty()) delete list.RemoveHead();

  // Tag -1 takes every performance.
  out->DeletePerformance(8, 1);
  EXPECT_EQ(out->IsActive(), 1);
  out->DeletePerformance(-1, 1);
  EXPECT_EQ(out->IsActive(), 0);
}

TEST(WaveOutDevice, RecommendedTrackCountByProcessor) {
  struct Case {
    int architecture, level, tracks;
  };
  const Case cases[] = {{0, 3, 2}, {0, 4, 4}, {0, 5, 8}, {0, 6, 12}, {3, 0, 12}, {9, 0, 16}, {12, 0, 16}};
  for (const Case& c : cases)
    EXPECT_EQ(ProbeWaveOut::_TrackCountFor(c.architecture, c.level), c.tracks) << c.architecture << "/" << c.level;
#if defined(__x86_64__) || defined(__aarch64__)
  EXPECT_EQ(CWaveOut::GetRecommendedTrackCount(), 16);
#endif
}
