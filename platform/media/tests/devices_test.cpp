/*
 * Checks the MIDI device lists and the output, stream and input calls against in-process devices:
 * what is listed, refused, reported and sent. SetUp selects those devices and empties the
 * recording, so a test that reads PfMediaRecorded sees only bytes sent since then. The environment
 * setting and the unplugged marks outlive a test, so the tests that change them put them back.
 * Handles are closed again for the same reason: an open one keeps its device taken and the lists
 * from being rebuilt.
 */
#include "media_fixture.h"

class MidiDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestDevices();
    PfMediaClearRecorded();
  }
};

TEST_F(MidiDevices, ListStartsWithTheInProcessDevicesThenTheSynthesizer) {
  // Lower bounds only, because the machine may add sequencer ports of its own.
  ASSERT_GE(midiOutGetNumDevs(), 3u);
  ASSERT_GE(midiInGetNumDevs(), 1u);
  struct Expected {
    UINT device;
    const char* name;
    WORD technology;
  } outs[] = {{kLoopOut, "Loop MIDI Out", MOD_MIDIPORT},
              {kRecorderOut, "Recording MIDI Out", MOD_MIDIPORT},
              {kSynthOut, "Software Synthesizer", MOD_SWSYNTH}};
  for (const Expected& e : outs) {
    MIDIOUTCAPS caps;
    // Filled with a pattern that is not zero, so a field left unwritten or a name without its
    // terminator shows up.
    memset(&caps, 0xCC, sizeof caps);
    ASSERT_EQ(midiOutGetDevCaps(e.device, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, e.name);
    // Two 16-bit ids and a 32-bit version come before the name; this pins the structure's binary
    // layout.
    EXPECT_STREQ(reinterpret_cast<const char*>(&caps) + 8, e.name);  // the name at byte 8
    EXPECT_EQ(caps.wTechnology, e.technology);
    EXPECT_EQ(caps.wChannelMask, 0xFFFF);
    EXPECT_TRUE(caps.dwSupport & MIDICAPS_STREAM);
  }
  MIDIINCAPS in;
  ASSERT_EQ(midiInGetDevCaps(kLoopIn, &in, sizeof in), MMSYSERR_NOERROR);
  EXPECT_STREQ(in.szPname, "Loop MIDI In");

  // Every further device is a sequencer port with a terminated name; the list
  // and its order stay the same.
  UINT outCount = midiOutGetNumDevs();
  std::vector<std::string> names;
  for (UINT i = 0; i < outCount; ++i) {
    MIDIOUTCAPS caps;
    ASSERT_EQ(midiOutGetDevCaps(i, &caps, sizeof caps), MMSYSERR_NOERROR);
    // The terminator must lie inside the array before the name is read as a string.
    ASSERT_NE(memchr(caps.szPname, 0, sizeof caps.szPname), nullptr);
    names.push_back(caps.szPname);
  }
  EXPECT_EQ(midiOutGetNumDevs(), outCount);
  // A second pass over the same indexes must give the same names, since callers keep device
  // numbers between calls.
  for (UINT i = 0; i < outCount; ++i) {
    MIDIOUTCAPS caps;
    midiOutGetDevCaps(i, &caps, sizeof caps);
    EXPECT_EQ(names[i], caps.szPname);
  }
}

TEST_F(MidiDevices, WithoutTheSettingTheSynthesizerComesFirst) {
  UINT withTest = midiOutGetNumDevs();
  UINT inWithTest = midiInGetNumDevs();
  unsetenv("PF_MEDIA_TEST_DEVICES");
  // The changed setting is followed by a reset, which makes the lists anew.
  ASSERT_TRUE(PfMediaTestReset());
  // The loop and recording outputs go, and one loop input, so the synthesizer moves from kSynthOut
  // to index 0.
  EXPECT_EQ(midiOutGetNumDevs(), withTest - 2);
  EXPECT_EQ(midiInGetNumDevs(), inWithTest - 1);
  MIDIOUTCAPS caps;
  ASSERT_EQ(midiOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "Software Synthesizer");
  // Set again for the tests that follow in the same process.
  setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
  ASSERT_TRUE(PfMediaTestReset());
  EXPECT_EQ(midiOutGetNumDevs(), withTest);

  // The lists are not rebuilt while a device is open.
  HMIDIOUT out;
  ASSERT_EQ(midiOutOpen(&out, kLoopOut, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  // A rebuild could give the open handle's device number to another device, so the reset reports
  // failure.
  EXPECT_FALSE(PfMediaTestReset());
  midiOutClose(out);
}

TEST_F(MidiDevices, CapabilitiesCopyOnlyWhatFitsAndRefuseBadDevices) {
  MIDIOUTCAPS caps;
  memset(&caps, 0, sizeof caps);
  // Eight bytes end just before the name: wMid is filled in, while szPname keeps the zero from
  // memset.
  ASSERT_EQ(midiOutGetDevCaps(kRecorderOut, &caps, 8), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.wMid, MM_UNMAPPED);
  EXPECT_EQ(caps.szPname[0], 0);  // beyond the 8 bytes asked for
  // The count itself is the first index past the end.
  EXPECT_EQ(midiOutGetDevCaps(midiOutGetNumDevs(), &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  // The MIDI mapper is not taken as a name for the first device.
  EXPECT_EQ(midiOutGetDevCaps(MIDI_MAPPER, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(midiOutGetDevCaps(0, nullptr, sizeof caps), MMSYSERR_INVALPARAM);
  MIDIINCAPS in;
  EXPECT_EQ(midiInGetDevCaps(midiInGetNumDevs(), &in, sizeof in), MMSYSERR_BADDEVICEID);

  // An open handle stands for its device.
  HMIDIOUT out;
  ASSERT_EQ(midiOutOpen(&out, kRecorderOut, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  // The device parameter is pointer-sized, so it can carry either an index or an open handle.
  ASSERT_EQ(midiOutGetDevCaps(reinterpret_cast<UINT_PTR>(out), &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "Recording MIDI Out");
  midiOutClose(out);
}

TEST_F(MidiDevices, ErrorTexts) {
  char text[MAXERRORLENGTH];
  // Takes codes from both ends of the general and the MIDI ranges; output and input must give the
  // same text for each.
  for (MMRESULT code :
       std::vector<MMRESULT>{MMSYSERR_NOERROR, MMSYSERR_INVALHANDLE, MMSYSERR_NODRIVER, MMSYSERR_LASTERROR,
                             MIDIERR_UNPREPARED, MIDIERR_STILLPLAYING, MIDIERR_LASTERROR}) {
    SCOPED_TRACE(code);
    ASSERT_EQ(midiOutGetErrorText(code, text, sizeof text), MMSYSERR_NOERROR);
    EXPECT_GT(strlen(text), 5u);
    char in[MAXERRORLENGTH];
    ASSERT_EQ(midiInGetErrorText(code, in, sizeof in), MMSYSERR_NOERROR);
    EXPECT_STREQ(in, text);
  }
  midiOutGetErrorText(MMSYSERR_INVALHANDLE, text, sizeof text);
  EXPECT_STREQ(text, "The device handle is not valid.");
  // Values just outside the two ranges, and one far from them.
  for (MMRESULT code : std::vector<MMRESULT>{MMSYSERR_LASTERROR + 1, MIDIERR_BASE - 1, MIDIERR_LASTERROR + 1, 1000}) {
    // Prefilled, so the empty string afterwards proves that the failing call wrote to the buffer.
    strcpy(text, "x");
    EXPECT_EQ(midiOutGetErrorText(code, text, sizeof text), MMSYSERR_BADERRNUM) << code;
    EXPECT_STREQ(text, "");
  }
  // Eight bytes hold seven characters and the terminator; a text that is cut short still counts as
  // success.
  char small[8];
  ASSERT_EQ(midiOutGetErrorText(MMSYSERR_INVALHANDLE, small, sizeof small), MMSYSERR_NOERROR);
  EXPECT_STREQ(small, "The dev");
  EXPECT_EQ(midiOutGetErrorText(MMSYSERR_ERROR, nullptr, 10), MMSYSERR_INVALPARAM);
  EXPECT_EQ(midiOutGetErrorText(MMSYSERR_ERROR, text, 0), MMSYSERR_INVALPARAM);
}

TEST_F(MidiDevices, BadHandlesAreRefused) {
  HMIDIOUT closed;
  ASSERT_EQ(midiOutOpen(&closed, kRecorderOut, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  ASSERT_EQ(midiOutClose(closed), MMSYSERR_NOERROR);
  HMIDIIN input;
  ASSERT_EQ(midiInOpen(&input, kLoopIn, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  HMIDIOUT plain;  // an output that is not a stream
  ASSERT_EQ(midiOutOpen(&plain, kLoopOut, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);

  char data[4] = {};
  MIDIHDR h{};
  h.lpData = data;
  h.dwBufferLength = sizeof data;
  MIDIPROPTEMPO tempo{sizeof tempo, 0};
  MMTIME time{TIME_MS, {}};
  HMIDIOUT invented = reinterpret_cast<HMIDIOUT>(0x1234);
  HMIDIOUT inputAsOutput = reinterpret_cast<HMIDIOUT>(input);
  // A closed handle, an invented one, an input passed as an output, and null. The header is
  // unprepared, yet the answer must be MMSYSERR_INVALHANDLE, so the handle has to be checked
  // before the header's state.
  for (HMIDIOUT bad : {closed, invented, inputAsOutput, static_cast<HMIDIOUT>(nullptr)}) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(bad));
    HMIDISTRM stream = reinterpret_cast<HMIDISTRM>(bad);
    EXPECT_EQ(midiOutShortMsg(bad, 0x403C90), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutLongMsg(bad, &h, sizeof h), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutPrepareHeader(bad, &h, sizeof h), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutUnprepareHeader(bad, &h, sizeof h), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutReset(bad), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutClose(bad), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiStreamOut(stream, &h, sizeof h), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiStreamRestart(stream), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiStreamPause(stream), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiStreamStop(stream), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiStreamClose(stream), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiStreamProperty(stream, reinterpret_cast<LPBYTE>(&tempo), MIDIPROP_GET | MIDIPROP_TEMPO),
              MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiStreamPosition(stream, &time, sizeof time), MMSYSERR_INVALHANDLE);
  }
  // Stream calls on an output that is not a stream.
  HMIDISTRM notStream = reinterpret_cast<HMIDISTRM>(plain);
  // This handle is open and valid for plain output calls; only its kind makes the stream calls
  // fail.
  EXPECT_EQ(midiStreamRestart(notStream), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(midiStreamPosition(notStream, &time, sizeof time), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(midiStreamClose(notStream), MMSYSERR_INVALHANDLE);
  // Input calls with an output handle, a closed one or an invented one.
  HMIDIIN closedIn = input;
  // Closed only now, because the loop above needed a live input handle; closedIn keeps the old
  // value for the next loop.
  ASSERT_EQ(midiInClose(input), MMSYSERR_NOERROR);
  for (HMIDIIN bad : {closedIn, reinterpret_cast<HMIDIIN>(plain), reinterpret_cast<HMIDIIN>(0x99)}) {
    EXPECT_EQ(midiInStart(bad), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInStop(bad), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInReset(bad), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInAddBuffer(bad, &h, sizeof h), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInPrepareHeader(bad, &h, sizeof h), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInUnprepareHeader(bad, &h, sizeof h), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInClose(bad), MMSYSERR_INVALHANDLE);
  }
  // Succeeds only if the refused midiStreamClose and midiInClose left the output open.
  EXPECT_EQ(midiOutClose(plain), MMSYSERR_NOERROR);
}

TEST_F(MidiDevices, OpenChecksItsArguments) {
  // Starts as a non-null value, so the null below shows that a failed open clears it.
  HMIDIOUT out = reinterpret_cast<HMIDIOUT>(1);
  EXPECT_EQ(midiOutOpen(&out, midiOutGetNumDevs(), 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(midiOutOpen(nullptr, kLoopOut, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
  EXPECT_EQ(midiOutOpen(&out, kLoopOut, 0, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM);  // no function
  // Flag bits that are not accepted give MMSYSERR_INVALFLAG, while a known callback form with an
  // unusable target gives MMSYSERR_INVALPARAM.
  EXPECT_EQ(midiOutOpen(&out, kLoopOut, 0, 0, 0x00040000), MMSYSERR_INVALFLAG);
  EXPECT_EQ(midiOutOpen(&out, kLoopOut, 0, 0, CALLBACK_NULL | 0x1), MMSYSERR_INVALFLAG);
  EXPECT_EQ(midiOutOpen(&out, kLoopOut, 0x4242, 0, CALLBACK_EVENT), MMSYSERR_INVALPARAM);  // not an event
  UINT device = kLoopOut;
  HMIDISTRM stream;
  // A stream is opened on exactly one device, and the device pointer is required.
  EXPECT_EQ(midiStreamOpen(&stream, &device, 2, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
  EXPECT_EQ(midiStreamOpen(&stream, nullptr, 1, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
  HMIDIIN in;
  // Inputs do not take the event form, which outputs accept, so here the flag is at fault and not
  // the missing event.
  EXPECT_EQ(midiInOpen(&in, kLoopIn, 0, 0, CALLBACK_EVENT), MMSYSERR_INVALFLAG);

  // One owner at a time; the device is free again after the close.
  ASSERT_EQ(midiOutOpen(&out, kLoopOut, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  HMIDIOUT second;
  EXPECT_EQ(midiOutOpen(&second, kLoopOut, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
  // Plain outputs and streams compete for the same device, so either one blocks the other.
  EXPECT_EQ(midiStreamOpen(&stream, &device, 1, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
  ASSERT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
  ASSERT_EQ(midiStreamOpen(&stream, &device, 1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(midiStreamClose(stream), MMSYSERR_NOERROR);
}

TEST_F(MidiDevices, OpenAndCloseAreReportedThroughEachCallbackForm) {
  CallbackLog log;
  HMIDIOUT out;
  ASSERT_EQ(midiOutOpen(&out, kRecorderOut, log.Callback(), log.Instance(), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  // The open notice comes from another thread, so it is awaited before the close.
  ASSERT_TRUE(log.WaitFor(MOM_OPEN, 1));
  ASSERT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
  auto all = log.All();  // the close waits for its own message
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].message, (UINT)MOM_CLOSE);
  EXPECT_EQ(all[0].handle, reinterpret_cast<HDRVR>(out));

  // An auto-reset event: the first wait uses up the open signal, so the second can only be met by
  // the close.
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  ASSERT_EQ(midiOutOpen(&out, kRecorderOut, reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
  EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);  // open
  midiOutClose(out);
  EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);  // close
  CloseHandle(event);
}

TEST_F(MidiDevices, ShortMessagesWithRunningStatusAndBadBytes) {
  HMIDIOUT out;
  ASSERT_EQ(midiOutOpen(&out, kRecorderOut, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  // 0x3C is below 0x80 and so a data byte, and a fresh handle has no earlier status to apply to
  // it.
  EXPECT_EQ(midiOutShortMsg(out, 0x3C), MMSYSERR_INVALPARAM);  // data without any status
  EXPECT_EQ(midiOutShortMsg(out, Msg(0x91, 60, 100)), MMSYSERR_NOERROR);
  EXPECT_EQ(midiOutShortMsg(out, Msg(64, 90)), MMSYSERR_NOERROR);  // running status 0x91
  EXPECT_EQ(midiOutShortMsg(out, Msg(0xF8)), MMSYSERR_NOERROR);    // real time keeps it
  EXPECT_EQ(midiOutShortMsg(out, Msg(67, 80)), MMSYSERR_NOERROR);
  // Program change takes one data byte, so the 99 is dropped.
  EXPECT_EQ(midiOutShortMsg(out, Msg(0xC2, 5, 99)), MMSYSERR_NOERROR);  // one data byte
  // 0x80 has the top bit set and cannot be a data byte.
  EXPECT_EQ(midiOutShortMsg(out, Msg(0x90, 0x80, 1)), MMSYSERR_INVALPARAM);
  // System exclusive has no fixed length and belongs in midiOutLongMsg.
  EXPECT_EQ(midiOutShortMsg(out, Msg(0xF0)), MMSYSERR_INVALPARAM);
  EXPECT_EQ(midiOutShortMsg(out, Msg(0xF6)), MMSYSERR_NOERROR);
  EXPECT_EQ(midiOutShortMsg(out, Msg(1, 2)), MMSYSERR_INVALPARAM);  // system common ended running status
  midiOutClose(out);

  auto rec = PfMediaRecorded();
  // Six of the ten calls succeed. The refused ones leave no bytes, and running status is written
  // out in full: 64, 90 is recorded as 0x91, 64, 90.
  std::vector<std::vector<BYTE>> expected = {{0x91, 60, 100}, {0x91, 64, 90}, {0xF8},
                                             {0x91, 67, 80},  {0xC2, 5},      {0xF6}};
  ASSERT_EQ(rec.size(), expected.size());
  for (size_t i = 0; i < rec.size(); ++i) EXPECT_EQ(rec[i].bytes, expected[i]) << i;
}

TEST_F(MidiDevices, LongMessagesAreSplitIntoMessagesAndReturned) {
  CallbackLog log;
  HMIDIOUT out;
  ASSERT_EQ(midiOutOpen(&out, kRecorderOut, log.Callback(), log.Instance(), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  // Thirteen bytes: a 6-byte system exclusive, a controller message of 3, another of 2 that relies
  // on running status, and 2 bytes of an exclusive that does not end.
  BYTE data[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0xB0, 7, 100, 10, 64, 0xF0, 0x43};
  MIDIHDR h{};
  h.lpData = reinterpret_cast<LPSTR>(data);
  h.dwBufferLength = sizeof data;
  EXPECT_EQ(midiOutLongMsg(out, &h, sizeof h), MIDIERR_UNPREPARED);
  // One byte less than the structure is too small, and the header stays unprepared.
  EXPECT_EQ(midiOutPrepareHeader(out, &h, sizeof h - 1), MMSYSERR_INVALPARAM);
  ASSERT_EQ(midiOutPrepareHeader(out, &h, sizeof h), MMSYSERR_NOERROR);
  EXPECT_TRUE(h.dwFlags & MHDR_PREPARED);
  ASSERT_EQ(midiOutLongMsg(out, &h, sizeof h), MMSYSERR_NOERROR);
  // The header belongs to the device until MOM_DONE, so its flags are read only after this wait.
  ASSERT_TRUE(log.WaitFor(MOM_DONE, 1));
  EXPECT_EQ(log.Of(MOM_DONE)[0].param1, reinterpret_cast<DWORD_PTR>(&h));
  // Masks both bits, so done must be set and in-queue cleared.
  EXPECT_EQ(h.dwFlags & (MHDR_DONE | MHDR_INQUEUE), MHDR_DONE);
  EXPECT_EQ(midiOutUnprepareHeader(out, &h, sizeof h), MMSYSERR_NOERROR);
  EXPECT_FALSE(h.dwFlags & MHDR_PREPARED);
  EXPECT_EQ(midiOutUnprepareHeader(out, &h, sizeof h), MMSYSERR_NOERROR);  // not prepared: nothing to do

  // A header without data cannot be prepared.
  MIDIHDR noData{};
  EXPECT_EQ(midiOutPrepareHeader(out, &noData, sizeof noData), MMSYSERR_INVALPARAM);
  EXPECT_EQ(midiOutPrepareHeader(out, nullptr, sizeof noData), MMSYSERR_INVALPARAM);
  midiOutClose(out);

  auto rec = PfMediaRecorded();
  ASSERT_EQ(rec.size(), 4u);
  EXPECT_EQ(rec[0].bytes, Bytes({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
  EXPECT_EQ(rec[1].bytes, Bytes({0xB0, 7, 100}));
  EXPECT_EQ(rec[2].bytes, Bytes({0xB0, 10, 64}));  // running status within the data
  EXPECT_EQ(rec[3].bytes, Bytes({0xF0, 0x43}));    // cut short by the end of the buffer
}

TEST_F(MidiDevices, ResetTurnsOffTheSoundingNotes) {
  HMIDIOUT out;
  ASSERT_EQ(midiOutOpen(&out, kRecorderOut, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  midiOutShortMsg(out, Msg(0x90, 60, 100));
  midiOutShortMsg(out, Msg(0x93, 64, 100));
  midiOutShortMsg(out, Msg(0x90, 67, 100));
  // A note-on with velocity 0 counts as a note-off, so the reset must not send another for 67.
  midiOutShortMsg(out, Msg(0x90, 67, 0));  // already off
  // Drops the notes themselves, leaving only what the reset sends.
  PfMediaClearRecorded();
  ASSERT_EQ(midiOutReset(out), MMSYSERR_NOERROR);
  auto rec = PfMediaRecorded();
  // Two note-offs for the notes still sounding, then controller 64 set to 0 on the 16 channels.
  ASSERT_EQ(rec.size(), 2u + 16u);
  EXPECT_EQ(rec[0].bytes, Bytes({0x80, 60, 0}));
  EXPECT_EQ(rec[1].bytes, Bytes({0x83, 64, 0}));
  for (int channel = 0; channel < 16; ++channel)
    EXPECT_EQ(rec[2 + channel].bytes, Bytes({(BYTE)(0xB0 | channel), 64, 0}));  // sustain pedals up
  PfMediaClearRecorded();
  ASSERT_EQ(midiOutReset(out), MMSYSERR_NOERROR);
  // The first reset forgot its notes, but the pedal messages are sent again.
  EXPECT_EQ(PfMediaRecorded().size(), 16u);  // no notes left
  midiOutClose(out);
}

TEST_F(MidiDevices, AVanishedDeviceFailsWithoutCrashing) {
  HMIDIOUT out;
  ASSERT_EQ(midiOutOpen(&out, kRecorderOut, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  UINT device = kRecorderOut;
  CallbackLog log;
  // The first argument picks the input or the output list, the last marks the device as gone or
  // back.
  PfMediaTestUnplug(false, kRecorderOut, true);
  EXPECT_EQ(midiOutShortMsg(out, Msg(0x90, 60, 1)), MMSYSERR_NODRIVER);
  BYTE sysex[] = {0xF0, 1, 0xF7};
  MIDIHDR h{};
  h.lpData = reinterpret_cast<LPSTR>(sysex);
  h.dwBufferLength = sizeof sysex;
  midiOutPrepareHeader(out, &h, sizeof h);
  EXPECT_EQ(midiOutLongMsg(out, &h, sizeof h), MMSYSERR_NODRIVER);
  // A failed send must not keep the header, since no MOM_DONE would come to release it.
  EXPECT_FALSE(h.dwFlags & MHDR_INQUEUE);
  // Closing works without the device; otherwise the handle could not be given up.
  EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
  HMIDISTRM stream;
  EXPECT_EQ(midiStreamOpen(&stream, &device, 1, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
  HMIDIIN in;
  PfMediaTestUnplug(true, kLoopIn, true);
  EXPECT_EQ(midiInOpen(&in, kLoopIn, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
  // Both devices return before the test ends, and the stream open below shows that the output
  // works again.
  PfMediaTestUnplug(true, kLoopIn, false);
  PfMediaTestUnplug(false, kRecorderOut, false);
  ASSERT_EQ(midiStreamOpen(&stream, &device, 1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  midiStreamClose(stream);
  // Neither the failed sends nor the opening and closing of an idle stream may leave bytes in the
  // recording.
  EXPECT_TRUE(PfMediaRecorded().empty());
}
