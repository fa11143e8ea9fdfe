/*
 * Checks the trace text that CMDNotify makes from a code and two values, and how that text is cut
 * to fit a buffer. Notify is driven directly on a local notifier and once through the manager,
 * while a TraceCapture collects the lines in a list shared by all captures. GetDSErrorText is
 * called on plain buffers and needs neither.
 */
#include <cstring>

#include "platform/soundbuffer.h"
#include "portlane_fixture.h"

namespace {

TEST(Notify, TextsByFamily) {
  const char* file = "song.wav";
  struct Case {
    DWORD code;
    // Its role follows the code: the error value for device failures, but the performance number
    // for code 1.
    DWORD_PTR a;
    // A device number in the device cases, a pointer to the file name in 602, 614 and 801.
    DWORD_PTR b;
    const char* text;
  } cases[] = {
      {1, 7, 0, "Polled performance 7 done\n"},
      {103, (DWORD_PTR)(LONG)DSERR_BUFFERLOST, 1,
       "Error starting DS object 1: DSERR_BUFFERLOST The buffer memory has been lost and must be restored.\n"},
      {200, MMSYSERR_BADDEVICEID, 3, "Error opening MIDI in device 3: The device number is out of range.\n"},
      {306, MIDIERR_STILLPLAYING, 0,
       "Error sending MIDI stream buffer on device 0: The device is still playing or holding buffers.\n"},
      {602, 5, reinterpret_cast<DWORD_PTR>(file), "Seek error (5) in file song.wav\n"},
      {614, 0, reinterpret_cast<DWORD_PTR>(file), "Error (0) opening file song.wav for writing\n"},
      {800, 0, 0, "Error creating media event timer\n"},
      {801, 0, reinterpret_cast<DWORD_PTR>(file), "File song.wav does not exist\n"},
      {804, 0, 2, "Error locking virtual memory on WAVE in device 2\n"},
      {999, 1, 2, "ERROR 999 (1 2)\n"},
      {123, 4, 5, "ERROR 123 (4 5)\n"},  // reported codes without a text of their own
      {408, 6, 0, "ERROR 408 (6 0)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Made anew for each case, since its constructor empties the shared list; the count of one
    // below covers this case alone.
    TraceCapture trace;
    CMDNotify notifier;
    notifier.Notify(c.code, c.a, c.b);
    auto lines = trace.All();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.text);
  }
}

TEST(Notify, WaveFamiliesUseTheWaveTexts) {
  for (DWORD code : {400u, 500u}) {
    TraceCapture trace;
    CMDNotify().Notify(code, MMSYSERR_NOMEM, 1);
    char expected[MAXERRORLENGTH];
    if (code == 400)
      waveInGetErrorText(MMSYSERR_NOMEM, expected, sizeof expected);
    else
      waveOutGetErrorText(MMSYSERR_NOMEM, expected, sizeof expected);
    // An empty text would reduce the search below to ": \n", which proves nothing about the
    // wording.
    ASSERT_GT(strlen(expected), 0u);
    auto lines = trace.All();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(std::string(": ") + expected + "\n"), std::string::npos) << lines[0];
  }
}

TEST(Notify, ManagerForwardsToItsNotifier) {
  UseTestDevices();
  CPortlane* m = CPortlane::InitPortlane();
  ASSERT_NE(m, nullptr);
  TraceCapture trace;
  m->Notify(310, MMSYSERR_INVALHANDLE, 1);
  EXPECT_TRUE(trace.Has("Error sending MIDI short message on device 1: The device handle is not valid.\n"));
  CPortlane::ExitPortlane();
}

TEST(Notify, DSErrorTextIsCutToTheBuffer) {
  char buffer[10];
  // Filled with non-zero bytes so that a missing terminator shows: ten bytes hold the nine
  // characters "DSERR_NOD" and the zero.
  memset(buffer, 'x', sizeof buffer);
  CMDNotify::GetDSErrorText(DSERR_NODRIVER, buffer, 10);
  EXPECT_STREQ(buffer, "DSERR_NOD");

  char full[256];
  CMDNotify::GetDSErrorText(0x12345, full, sizeof full);
  EXPECT_STREQ(full, "DSERROR!! Unrecognized error in Direct Sound.");
  CMDNotify::GetDSErrorText(DSERR_INVALIDPARAM, full, sizeof full);
  EXPECT_STREQ(full, "DSERR_INVALIDPARAM An invalid parameter was passed to the returning function.");

  // With room for one byte, only the terminator fits.
  char one = 'x';
  CMDNotify::GetDSErrorText(DSERR_GENERIC, &one, 1);
  EXPECT_EQ(one, '\0');
  CMDNotify::GetDSErrorText(DSERR_GENERIC, &one, 0);  // no room: nothing written
  // A null buffer with a non-zero size; the call only has to return.
  CMDNotify::GetDSErrorText(DSERR_GENERIC, nullptr, 10);
}

}  // namespace
