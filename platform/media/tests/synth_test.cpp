/*
 * Plays a run of notes through the software synthesizer and judges the result by peak level alone.
 * The peak must be zero before the device opens, near zero before the first note, above 0.01 once
 * the notes have played, and zero again after the close.
 */
#include "media_fixture.h"

namespace synth_test {

// The synthesizer plays into its silent sink here: no sound card is needed.
TEST(Synthesizer, RendersAStreamOfNotes) {
  UseTestDevices();
  MIDIOUTCAPS caps;
  ASSERT_EQ(midiOutGetDevCaps(kSynthOut, &caps, sizeof caps), MMSYSERR_NOERROR);
  ASSERT_EQ(caps.wTechnology, MOD_SWSYNTH);
  EXPECT_EQ(PfMediaSynthPeak(), 0.0f);

  CallbackLog log;
  HMIDISTRM stream = OpenMsStream(kSynthOut, log);
  ASSERT_NE(stream, nullptr);
  HMIDIOUT second;
  EXPECT_EQ(midiOutOpen(&second, kSynthOut, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
  EXPECT_LT(PfMediaSynthPeak(), 0.001f);  // silence before the first note

  StreamBuffer b;
  b.Short(0, Msg(0xC0, 0)).Long(0, Bytes({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));  // General MIDI on
  // Notes 48 to 71 follow one another, each 5 ticks on with 5 ticks between them, so the buffer
  // lasts 23 * 5 + 24 * 5 = 235 ticks.
  for (int i = 0; i < 24; ++i)
    b.Short(i == 0 ? 0 : 5, Msg(0x90, (BYTE)(48 + i), 100)).Short(5, Msg(0x80, (BYTE)(48 + i), 0));
  ASSERT_EQ(midiStreamOut(stream, b.Prepared(stream), sizeof(MIDIHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(midiStreamRestart(stream), MMSYSERR_NOERROR);
  ASSERT_TRUE(log.WaitFor(MOM_DONE, 1));
  EXPECT_TRUE(WaitUntil([] { return PfMediaSynthPeak() > 0.01f; }));
  EXPECT_LE(PfMediaSynthPeak(), 1.0f);
  EXPECT_EQ(midiOutShortMsg(reinterpret_cast<HMIDIOUT>(stream), Msg(0xFF)), MMSYSERR_NOERROR);  // system reset
  ASSERT_EQ(midiStreamClose(stream), MMSYSERR_NOERROR);
  EXPECT_EQ(PfMediaSynthPeak(), 0.0f);
}

}  // namespace synth_test
