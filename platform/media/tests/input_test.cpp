/*
 * Sends MIDI messages into the loop output of the in-process devices and checks what the loop
 * input reports back through its callback. The fixture opens both ends before each test, and a
 * shared log collects the callbacks, so the tests wait on the log before they look at messages or
 * headers. System exclusive data needs a strict order: prepare a header, add it to the input's
 * queue, start the input, send, then wait for the buffer to come back. Short messages sent after
 * such data also serve as markers that the input has got past it.
 */
#include "media_fixture.h"

namespace {

class MidiInput : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestDevices();
    ASSERT_EQ(midiInOpen(&in, kLoopIn, log.Callback(), log.Instance(), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutOpen(&out, kLoopOut, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  }
  // The reset comes before the close because a buffer still in the queue makes midiInClose fail
  // with MIDIERR_STILLPLAYING. A test that closes the input itself sets in to null so that this
  // part is skipped.
  void TearDown() override {
    midiOutClose(out);
    if (in) {
      midiInReset(in);
      EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    }
  }
  // The open input holds a pointer to this log, so the input has to be closed before the fixture
  // is destroyed.
  CallbackLog log;
  HMIDIIN in = nullptr;
  HMIDIOUT out = nullptr;
};

TEST_F(MidiInput, LoopDeliversMessagesWithTimeStamps) {
  ASSERT_TRUE(log.WaitFor(MIM_OPEN, 1));
  EXPECT_EQ(log.All()[0].handle, reinterpret_cast<HDRVR>(in));
  ASSERT_EQ(midiOutShortMsg(out, Msg(0x90, 1, 1)), MMSYSERR_NOERROR);  // before the start: not received

  // A stream on the loop output spaces the messages 30 ms apart.
  midiOutClose(out);
  // If an assertion ends the test before the output is opened again, TearDown then passes null
  // rather than a handle already closed.
  out = nullptr;
  CallbackLog streamLog;
  HMIDISTRM stream = OpenMsStream(kLoopOut, streamLog);
  StreamBuffer b;
  // Each delta counts from the event before it, so the four messages are due at 0, 30, 60 and 90
  // ms.
  b.Short(0, Msg(0x91, 60, 100)).Short(30, Msg(0xC1, 5)).Short(30, Msg(0xF8)).Short(30, Msg(0x81, 60, 0));
  ASSERT_EQ(midiStreamOut(stream, b.Prepared(stream), sizeof(MIDIHDR)), MMSYSERR_NOERROR);

  // Taken before midiInStart, so the span from here to a callback is at least as long as the time
  // stamp, which counts from the start. Read any later, the upper bound below could fail.
  int64_t before = NowNs();
  ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
  ASSERT_EQ(midiStreamRestart(stream), MMSYSERR_NOERROR);
  ASSERT_TRUE(log.WaitFor(MIM_DATA, 4));
  auto data = log.Of(MIM_DATA);
  // Exactly four: the message sent before the start would have been a fifth.
  ASSERT_EQ(data.size(), 4u);
  DWORD expected[] = {Msg(0x91, 60, 100), Msg(0xC1, 5), Msg(0xF8), Msg(0x81, 60, 0)};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(data[i].param1, expected[i]);
    // Milliseconds since the start, taken when the message arrived: never
    // before its time in the stream, never after the callback.
    EXPECT_GE(data[i].param2, 30u * i);
    EXPECT_LE((double)data[i].param2, (double)(data[i].ns - before) / 1e6);
  }
  midiStreamClose(stream);

  // Stopped input receives nothing.
  ASSERT_EQ(midiInStop(in), MMSYSERR_NOERROR);
  ASSERT_EQ(midiOutOpen(&out, kLoopOut, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  midiOutShortMsg(out, Msg(0x90, 2, 2));
  ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
  // This message is the marker. Had the one sent while stopped got through, it would have been the
  // fifth entry and this one the sixth.
  midiOutShortMsg(out, Msg(0x90, 3, 3));
  ASSERT_TRUE(log.WaitFor(MIM_DATA, 5));
  EXPECT_EQ(log.Of(MIM_DATA).back().param1, Msg(0x90, 3, 3));
  EXPECT_EQ(log.Of(MIM_DATA).size(), 5u);
}

TEST_F(MidiInput, SystemExclusiveFillsTheAddedBuffers) {
  char data1[8], data2[8], data3[8];
  MIDIHDR h1{}, h2{}, h3{};
  h1.lpData = data1;
  h2.lpData = data2;
  h3.lpData = data3;
  // With 8 bytes each, the 12-byte message below takes all of the first buffer and 4 bytes of the
  // second, and leaves the third in the queue.
  h1.dwBufferLength = h2.dwBufferLength = h3.dwBufferLength = 8;
  EXPECT_EQ(midiInAddBuffer(in, &h1, sizeof h1), MIDIERR_UNPREPARED);
  for (MIDIHDR* h : {&h1, &h2, &h3}) ASSERT_EQ(midiInPrepareHeader(in, h, sizeof *h), MMSYSERR_NOERROR);
  ASSERT_EQ(midiInAddBuffer(in, &h1, sizeof h1), MMSYSERR_NOERROR);
  EXPECT_EQ(midiInAddBuffer(in, &h1, sizeof h1), MIDIERR_STILLPLAYING);
  EXPECT_EQ(midiInUnprepareHeader(in, &h1, sizeof h1), MIDIERR_STILLPLAYING);
  ASSERT_EQ(midiInAddBuffer(in, &h2, sizeof h2), MMSYSERR_NOERROR);
  ASSERT_EQ(midiInAddBuffer(in, &h3, sizeof h3), MMSYSERR_NOERROR);
  ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);

  // Twelve bytes: one full buffer, then the rest up to the end of the message.
  BYTE sysex[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0x01, 0x02, 0x03, 0xF7};
  MIDIHDR out1{};
  out1.lpData = reinterpret_cast<LPSTR>(sysex);
  out1.dwBufferLength = sizeof sysex;
  ASSERT_EQ(midiOutPrepareHeader(out, &out1, sizeof out1), MMSYSERR_NOERROR);
  ASSERT_EQ(midiOutLongMsg(out, &out1, sizeof out1), MMSYSERR_NOERROR);
  midiOutShortMsg(out, Msg(0xB0, 7, 1));
  ASSERT_TRUE(log.WaitFor(MIM_LONGDATA, 2));
  ASSERT_TRUE(log.WaitFor(MIM_DATA, 1));
  auto longs = log.Of(MIM_LONGDATA);
  EXPECT_EQ(longs[0].param1, reinterpret_cast<DWORD_PTR>(&h1));
  EXPECT_EQ(longs[1].param1, reinterpret_cast<DWORD_PTR>(&h2));
  EXPECT_EQ(h1.dwBytesRecorded, 8u);
  EXPECT_EQ(h2.dwBytesRecorded, 4u);
  EXPECT_EQ(memcmp(data1, sysex, 8), 0);
  EXPECT_EQ(memcmp(data2, sysex + 8, 4), 0);
  EXPECT_EQ(h1.dwFlags & (MHDR_DONE | MHDR_INQUEUE), MHDR_DONE);
  EXPECT_EQ(h3.dwFlags & (MHDR_DONE | MHDR_INQUEUE), MHDR_INQUEUE);

  // A buffer still queued keeps the device open until a reset returns it.
  EXPECT_EQ(midiInClose(in), MIDIERR_STILLPLAYING);
  ASSERT_EQ(midiInReset(in), MMSYSERR_NOERROR);
  ASSERT_TRUE(log.WaitFor(MIM_LONGDATA, 3));
  EXPECT_EQ(log.Of(MIM_LONGDATA)[2].param1, reinterpret_cast<DWORD_PTR>(&h3));
  EXPECT_EQ(h3.dwBytesRecorded, 0u);
  EXPECT_EQ(h3.dwFlags & (MHDR_DONE | MHDR_INQUEUE), MHDR_DONE);
  for (MIDIHDR* h : {&h1, &h2, &h3}) EXPECT_EQ(midiInUnprepareHeader(in, h, sizeof *h), MMSYSERR_NOERROR);

  // Without buffers, system exclusive data is lost and the rest goes on.
  ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
  ASSERT_EQ(midiOutLongMsg(out, &out1, sizeof out1), MMSYSERR_NOERROR);
  // Nothing is reported for the lost data, so there is nothing to wait for. Once this later
  // message has arrived, the count of long messages can be checked.
  midiOutShortMsg(out, Msg(0xB0, 7, 2));
  ASSERT_TRUE(log.WaitFor(MIM_DATA, 2));
  EXPECT_EQ(log.Of(MIM_LONGDATA).size(), 3u);

  // Closed here and not in TearDown so that the last callback can be checked.
  ASSERT_EQ(midiInClose(in), MMSYSERR_NOERROR);
  in = nullptr;
  EXPECT_EQ(log.All().back().message, (UINT)MIM_CLOSE);
}

TEST_F(MidiInput, IncompleteSystemExclusive) {
  char data1[16], data2[16];
  MIDIHDR h1{}, h2{};
  h1.lpData = data1;
  h2.lpData = data2;
  // Far more than the 3 bytes sent, so a buffer never comes back for being full, only because the
  // message was broken off or the input stopped.
  h1.dwBufferLength = h2.dwBufferLength = 16;
  for (MIDIHDR* h : {&h1, &h2}) {
    ASSERT_EQ(midiInPrepareHeader(in, h, sizeof *h), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInAddBuffer(in, h, sizeof *h), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
  BYTE cut[] = {0xF0, 0x43, 0x12};  // no end of exclusive
  MIDIHDR out1{};
  out1.lpData = reinterpret_cast<LPSTR>(cut);
  out1.dwBufferLength = sizeof cut;
  ASSERT_EQ(midiOutPrepareHeader(out, &out1, sizeof out1), MMSYSERR_NOERROR);

  // A status byte ends the message: its buffer comes back as an error.
  ASSERT_EQ(midiOutLongMsg(out, &out1, sizeof out1), MMSYSERR_NOERROR);
  midiOutShortMsg(out, Msg(0x90, 60, 1));
  ASSERT_TRUE(log.WaitFor(MIM_DATA, 1));
  // No separate wait is needed: the error is logged before the note message that caused it.
  auto errors = log.Of(MIM_LONGERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].param1, reinterpret_cast<DWORD_PTR>(&h1));
  EXPECT_EQ(h1.dwBytesRecorded, 3u);
  EXPECT_EQ(log.All().back().message, (UINT)MIM_DATA);  // after the error

  // Stopping returns a buffer that holds part of a message, and keeps the empty ones.
  ASSERT_EQ(midiOutLongMsg(out, &out1, sizeof out1), MMSYSERR_NOERROR);
  ASSERT_EQ(midiOutShortMsg(out, Msg(0xF8)), MMSYSERR_NOERROR);  // real time: the message goes on
  ASSERT_TRUE(log.WaitFor(MIM_DATA, 2));
  ASSERT_EQ(midiInStop(in), MMSYSERR_NOERROR);
  ASSERT_TRUE(log.WaitFor(MIM_LONGDATA, 1));
  EXPECT_EQ(log.Of(MIM_LONGDATA)[0].param1, reinterpret_cast<DWORD_PTR>(&h2));
  EXPECT_EQ(h2.dwBytesRecorded, 3u);
  EXPECT_EQ(memcmp(data2, cut, 3), 0);
  // Still the one error from before: the part cut off by the stop came back as MIM_LONGDATA.
  EXPECT_EQ(log.Of(MIM_LONGERROR).size(), 1u);
}

TEST_F(MidiInput, AddBufferChecksTheHeader) {
  char data[4];
  MIDIHDR h{};
  EXPECT_EQ(midiInPrepareHeader(in, &h, sizeof h), MMSYSERR_INVALPARAM);  // no data
  h.lpData = data;
  // The size argument has to cover the header structure; one that is too short is refused although
  // the header itself is now in order.
  EXPECT_EQ(midiInPrepareHeader(in, &h, sizeof h - 8), MMSYSERR_INVALPARAM);
  ASSERT_EQ(midiInPrepareHeader(in, &h, sizeof h), MMSYSERR_NOERROR);
  EXPECT_EQ(midiInAddBuffer(in, &h, sizeof h), MMSYSERR_INVALPARAM);  // no room
  EXPECT_EQ(midiInAddBuffer(in, nullptr, sizeof h), MMSYSERR_INVALPARAM);
  // With room in the buffer the header is valid, so only the size, one byte short, can cause the
  // next refusal.
  h.dwBufferLength = sizeof data;
  EXPECT_EQ(midiInAddBuffer(in, &h, sizeof h - 1), MMSYSERR_INVALPARAM);
}

}  // namespace
