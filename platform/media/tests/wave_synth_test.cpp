#include <atomic>

#include "../src/wave_internal.h"
#include "platform/media_testing.h"
#include "platform/midi.h"
#include "wave_fixture.h"

using namespace wavetest;

namespace {

// Outside the test devices the synthesizer plays through wave output 0, here
// the file device, so its notes end up in the file.
TEST(WaveOutput, SynthesizerPlaysThroughWaveOutputZero) {
  const std::string path = TempPath("synth.wav");
  UseDevices(path);
  setenv("PF_MEDIA_TEST_DEVICES", "0", 1);
  ASSERT_TRUE(PfWaveTestReset());
  ASSERT_TRUE(PfMediaTestReset());
  struct Restore {
    ~Restore() {
      setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
      PfMediaTestReset();
      PfWaveTestReset();
    }
  } restore;

  UINT synth = (UINT)-1;
  for (UINT i = 0; i < midiOutGetNumDevs(); ++i) {
    MIDIOUTCAPS caps;
    if (midiOutGetDevCaps(i, &caps, sizeof caps) == MMSYSERR_NOERROR && caps.wTechnology == MOD_SWSYNTH) synth = i;
  }
  ASSERT_NE(synth, (UINT)-1);
  HMIDIOUT out;
  ASSERT_EQ(midiOutOpen(&out, synth, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  ASSERT_EQ(midiOutShortMsg(out, 0x00000C0), MMSYSERR_NOERROR);   // piano
  ASSERT_EQ(midiOutShortMsg(out, 0x007F3C90), MMSYSERR_NOERROR);  // middle C, loud
  int64_t deadline = NowMs() + 10000;
  while (PfMediaSynthPeak() < 0.01f && NowMs() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(midiOutShortMsg(out, 0x00003C80), MMSYSERR_NOERROR);
  ASSERT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
  EXPECT_EQ(PfMediaSynthPeak(), 0.0f);  // once closed

  Wav wav;
  ASSERT_TRUE(ReadWav(path, &wav));
  EXPECT_EQ(wav.format.nSamplesPerSec, 44100u);
  EXPECT_EQ(wav.format.nChannels, 2);
  int loudest = 0;
  for (int16_t v : Samples16(wav.data)) loudest = std::max(loudest, std::abs((int)v));
  EXPECT_GE(loudest, (int)(0.01 * 32768));  // the note is in the file
}

// A source taken off the output while frames it rendered still wait to be
// mixed: they reach the file all the same, and nothing after them.
TEST(WaveOutput, ASourceClosedMidBlockKeepsWhatItRendered) {
  UseDevices("");
  for (int round = 0; round < 4; round++) {
    SCOPED_TRACE(round);
    const std::string path = TempPath("rendered_" + std::to_string(round) + ".wav");
    UseDevices(path, "", 8);
    std::atomic<long> rendered{0};
    MMRESULT result = MMSYSERR_ERROR;
    std::unique_ptr<pfmedia::RenderClient> client = pfmedia::AttachRenderer(
        0, 44100,
        [&](float* left, float* right, int frames) {
          for (int i = 0; i < frames; i++) left[i] = right[i] = 0.25f;
          rendered += frames;
        },
        &result);
    ASSERT_EQ(result, MMSYSERR_NOERROR);
    ASSERT_NE(client, nullptr);
    // Some blocks in, at a different point each round.
    const long enough = 4000 + 1000 * round;
    int64_t deadline = NowMs() + 10000;
    while (rendered < enough && NowMs() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    client.reset();  // the file is complete once the last source is gone

    Wav wav;
    ASSERT_TRUE(ReadWav(path, &wav));
    ASSERT_EQ(wav.format.nChannels, 2);
    long loud = 0;
    for (int16_t v : Samples16(wav.data)) loud += std::abs(v - 8192) <= 1;
    EXPECT_EQ(loud, 2 * rendered.load());  // both channels of every frame rendered
  }
  UseDevices("");
}

}  // namespace
