#include <sys/resource.h>

#include <atomic>

#include "media_fixture.h"

namespace {

const int64_t kMs = 1000000;
// How late a message may come on a busy test machine; early is never allowed.
const int64_t kLateTolerance = 150 * kMs;

class MidiStream : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestDevices();
    PfMediaClearRecorded();
    stream = OpenMsStream(kRecorderOut, log);
  }
  void TearDown() override {
    if (stream) {
      EXPECT_EQ(midiStreamClose(stream), MMSYSERR_NOERROR);
    }
  }
  DWORD Ticks() {
    MMTIME t{TIME_TICKS, {}};
    EXPECT_EQ(midiStreamPosition(stream, &t, sizeof t), MMSYSERR_NOERROR);
    EXPECT_EQ(t.wType, (UINT)TIME_TICKS);
    return t.u.ticks;
  }
  CallbackLog log;
  HMIDISTRM stream = nullptr;
};

TEST_F(MidiStream, EventsArriveInOrderAtTheirTimes) {
  StreamBuffer b;
  const int kCount = 20;
  for (int i = 0; i < kCount; ++i) b.Short(i == 0 ? 0 : 5, Msg(0x90, (BYTE)(40 + i), 100));
  ASSERT_EQ(midiStreamOut(stream, b.Prepared(stream), sizeof(MIDIHDR)), MMSYSERR_NOERROR);
  EXPECT_TRUE(PfMediaRecorded().empty());  // a new stream is paused

  int64_t start = NowNs();
  ASSERT_EQ(midiStreamRestart(stream), MMSYSERR_NOERROR);
  ASSERT_TRUE(PfMediaWaitRecorded(kCount, 5000));
  auto rec = PfMediaRecorded();
  ASSERT_EQ(rec.size(), (size_t)kCount);
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rec[i].bytes, Bytes({0x90, (BYTE)(40 + i), 100}));
    int64_t due = start + i * 5 * kMs;
    EXPECT_GE(rec[i].deliveredNs, due);
    EXPECT_LE(rec[i].deliveredNs, due + kLateTolerance);
    EXPECT_GE(rec[i].deliveredNs, rec[i].dueNs);
    if (i > 0) {
      EXPECT_EQ(rec[i].dueNs - rec[i - 1].dueNs, 5 * kMs);  // exact spacing on the layer's clock
    }
  }
  ASSERT_TRUE(log.WaitFor(MOM_DONE, 1));
}

TEST_F(MidiStream, TimeDivisionAndTempo) {
  UINT device = kRecorderOut;
  HMIDISTRM other;
  midiStreamClose(stream);
  ASSERT_EQ(midiStreamOpen(&other, &device, 1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  stream = other;
  MIDIPROPTIMEDIV div{sizeof div, 0};
  MIDIPROPTEMPO tempo{sizeof tempo, 0};
  ASSERT_EQ(midiStreamProperty(stream, reinterpret_cast<LPBYTE>(&div), MIDIPROP_GET | MIDIPROP_TIMEDIV),
            MMSYSERR_NOERROR);
  ASSERT_EQ(midiStreamProperty(stream, reinterpret_cast<LPBYTE>(&tempo), MIDIPROP_GET | MIDIPROP_TEMPO),
            MMSYSERR_NOERROR);
  EXPECT_EQ(div.dwTimeDiv, 96u);
  EXPECT_EQ(tempo.dwTempo, 500000u);

  struct Bad {
    DWORD flags;
    DWORD cb;
    DWORD value;
  } bad[] = {
      {MIDIPROP_SET | MIDIPROP_TIMEDIV, sizeof div, 0},            // no ticks per quarter note
      {MIDIPROP_SET | MIDIPROP_TIMEDIV, sizeof div, 0xE900 | 40},  // -23 frames per second
      {MIDIPROP_SET | MIDIPROP_TIMEDIV, sizeof div, 0xE700},       // no ticks per frame
      {MIDIPROP_SET | MIDIPROP_TEMPO, sizeof tempo, 0},
      {MIDIPROP_SET | MIDIPROP_GET | MIDIPROP_TEMPO, sizeof tempo, 1000},
      {MIDIPROP_TEMPO, sizeof tempo, 1000},
      {MIDIPROP_SET | 4, sizeof tempo, 1000},
      {MIDIPROP_SET | MIDIPROP_TEMPO, 4, 1000},  // record too small
  };
  for (const Bad& b : bad) {
    DWORD rec[2] = {b.cb, b.value};
    EXPECT_EQ(midiStreamProperty(stream, reinterpret_cast<LPBYTE>(rec), b.flags), MMSYSERR_INVALPARAM)
        << std::hex << b.flags << " " << b.value;
  }
  EXPECT_EQ(midiStreamProperty(stream, nullptr, MIDIPROP_GET | MIDIPROP_TEMPO), MMSYSERR_INVALPARAM);

  // 100 ticks per quarter note at 100000 us per quarter: 1 ms a tick. A tempo
  // event doubles the tick from its own time on.
  div.dwTimeDiv = 100;
  tempo.dwTempo = 100000;
  ASSERT_EQ(midiStreamProperty(stream, reinterpret_cast<LPBYTE>(&div), MIDIPROP_SET | MIDIPROP_TIMEDIV),
            MMSYSERR_NOERROR);
  ASSERT_EQ(midiStreamProperty(stream, reinterpret_cast<LPBYTE>(&tempo), MIDIPROP_SET | MIDIPROP_TEMPO),
            MMSYSERR_NOERROR);
  StreamBuffer b;
  b.Short(0, Msg(0xB0, 1, 1))
      .Short(10, Msg(0xB0, 1, 2))
      .Tempo(10, 200000)
      .Short(0, Msg(0xB0, 1, 3))
      .Short(10, Msg(0xB0, 1, 4));
  ASSERT_EQ(midiStreamOut(stream, b.Prepared(stream), sizeof(MIDIHDR)), MMSYSERR_NOERROR);
  int64_t start = NowNs();
  ASSERT_EQ(midiStreamRestart(stream), MMSYSERR_NOERROR);
  ASSERT_TRUE(PfMediaWaitRecorded(4, 5000));
  auto rec = PfMediaRecorded();
  int64_t expected[] = {0, 10, 20, 40};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rec[i].bytes[2], i + 1);
    EXPECT_EQ(rec[i].dueNs - rec[0].dueNs, expected[i] * kMs);
    EXPECT_GE(rec[i].deliveredNs, start + expected[i] * kMs);
  }
  ASSERT_EQ(midiStreamProperty(stream, reinterpret_cast<LPBYTE>(&tempo), MIDIPROP_GET | MIDIPROP_TEMPO),
            MMSYSERR_NOERROR);
  EXPECT_EQ(tempo.dwTempo, 200000u);
}

TEST_F(MidiStream, DoneAndPositionCallbacks) {
  StreamBuffer a, b;
  a.Short(0, Msg(0x90, 60, 1));
  DWORD marked = a.Offset();
  a.Short(5, Msg(0x90, 61, 1), MEVT_F_CALLBACK).Nop(5);
  b.Long(0, Bytes({0xF0, 0x41, 0x10, 0xF7}));
  DWORD cue = b.Offset();
  // A long no-op with the callback flag, carrying two words for its owner.
  b.Long(5, Bytes({1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}), (DWORD)MEVT_NOP << 24 | MEVT_F_CALLBACK);
  MIDIHDR* ha = a.Prepared(stream);
  MIDIHDR* hb = b.Prepared(stream);
  ha->dwUser = reinterpret_cast<DWORD_PTR>(&a);  // pointer-wide user field
  ASSERT_EQ(midiStreamOut(stream, ha, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(midiStreamOut(stream, hb, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(ha->dwFlags & (MHDR_INQUEUE | MHDR_ISSTRM | MHDR_DONE), MHDR_INQUEUE | MHDR_ISSTRM);
  EXPECT_EQ(midiStreamOut(stream, ha, sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);
  EXPECT_EQ(midiOutUnprepareHeader(reinterpret_cast<HMIDIOUT>(stream), ha, sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);
  ASSERT_EQ(midiStreamRestart(stream), MMSYSERR_NOERROR);
  ASSERT_TRUE(log.WaitFor(MOM_DONE, 2));

  std::vector<CallbackLog::Entry> seq;
  for (const auto& e : log.All())
    if (e.message != MOM_OPEN) seq.push_back(e);
  ASSERT_EQ(seq.size(), 4u);
  EXPECT_EQ(seq[0].message, (UINT)MOM_POSITIONCB);
  EXPECT_EQ(seq[0].param1, reinterpret_cast<DWORD_PTR>(ha));
  EXPECT_EQ(seq[1].message, (UINT)MOM_DONE);
  EXPECT_EQ(seq[1].param1, reinterpret_cast<DWORD_PTR>(ha));
  EXPECT_EQ(seq[2].message, (UINT)MOM_POSITIONCB);
  EXPECT_EQ(seq[2].param1, reinterpret_cast<DWORD_PTR>(hb));
  EXPECT_EQ(seq[3].message, (UINT)MOM_DONE);
  EXPECT_EQ(hb->dwOffset, cue);  // the event that called back
  EXPECT_EQ(ha->dwOffset, marked);
  EXPECT_EQ(reinterpret_cast<StreamBuffer*>(ha->dwUser), &a);
  for (MIDIHDR* h : {ha, hb}) {
    EXPECT_EQ(h->dwFlags & (MHDR_INQUEUE | MHDR_DONE), MHDR_DONE);
    EXPECT_EQ(midiOutUnprepareHeader(reinterpret_cast<HMIDIOUT>(stream), h, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
  }
  // The owner reads its words at the offset given with the callback.
  const DWORD* words = reinterpret_cast<const DWORD*>(hb->lpData + hb->dwOffset);
  EXPECT_EQ(words[2], 0xC2000008u);
  EXPECT_EQ(words[4], 0x12345678u);

  auto rec = PfMediaRecorded();
  ASSERT_EQ(rec.size(), 3u);
  EXPECT_EQ(rec[2].bytes, Bytes({0xF0, 0x41, 0x10, 0xF7}));
}

TEST_F(MidiStream, MarkedOffsetIsTheShortEventThatCalledBack) {
  StreamBuffer a;
  a.Short(0, Msg(0x90, 60, 1));
  DWORD marked = a.Offset();
  a.Short(2, Msg(0x80, 60, 0), MEVT_F_CALLBACK);
  MIDIHDR* h = a.Prepared(stream);
  ASSERT_EQ(midiStreamOut(stream, h, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
  midiStreamRestart(stream);
  ASSERT_TRUE(log.WaitFor(MOM_DONE, 1));
  EXPECT_EQ(log.Of(MOM_POSITIONCB).size(), 1u);
  EXPECT_EQ(h->dwOffset, marked);
}

TEST_F(MidiStream, PauseAndRestartKeepThePosition) {
  StreamBuffer b;
  for (int i = 0; i < 8; ++i) b.Short(i == 0 ? 0 : 20, Msg(0x90, (BYTE)(50 + i), 1));
  ASSERT_EQ(midiStreamOut(stream, b.Prepared(stream), sizeof(MIDIHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(midiStreamRestart(stream), MMSYSERR_NOERROR);
  EXPECT_EQ(midiStreamRestart(stream), MMSYSERR_NOERROR);  // running already
  ASSERT_TRUE(PfMediaWaitRecorded(3, 5000));
  ASSERT_EQ(midiStreamPause(stream), MMSYSERR_NOERROR);
  EXPECT_EQ(midiStreamPause(stream), MMSYSERR_NOERROR);
  size_t played = PfMediaRecorded().size();
  DWORD paused = Ticks();
  EXPECT_GE(paused, 20u * (played - 1));
  EXPECT_LT(paused, 20u * played + kLateTolerance / kMs);  // the next may have been due, not yet sent
  MMTIME ms{TIME_SMPTE, {}};                               // not kept: the position comes in milliseconds
  ASSERT_EQ(midiStreamPosition(stream, &ms, sizeof ms), MMSYSERR_NOERROR);
  EXPECT_EQ(ms.wType, (UINT)TIME_MS);
  EXPECT_NEAR((double)ms.u.ms, (double)paused, 2.0);
  EXPECT_EQ(midiStreamPosition(stream, &ms, sizeof ms - 1), MMSYSERR_INVALPARAM);

  // Nothing plays while paused, and the position holds.
  EXPECT_FALSE(PfMediaWaitRecorded(played + 1, 100));
  EXPECT_EQ(Ticks(), paused);

  int64_t restart = NowNs();
  ASSERT_EQ(midiStreamRestart(stream), MMSYSERR_NOERROR);
  ASSERT_TRUE(PfMediaWaitRecorded(8, 5000));
  auto rec = PfMediaRecorded();
  for (size_t i = 0; i < rec.size(); ++i) EXPECT_EQ(rec[i].bytes[1], 50 + i);
  // The next event keeps its distance from the paused position.
  int64_t remaining = ((int64_t)(20 * played) - (int64_t)paused) * kMs;
  EXPECT_GE(rec[played].deliveredNs, restart + remaining - kMs);
  EXPECT_LE(rec[played].deliveredNs, restart + remaining + kLateTolerance);
  EXPECT_GE(Ticks(), 140u);
}

TEST_F(MidiStream, StopAndResetReturnBuffersAndSilenceTheNotes) {
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "stop" : "reset");
    PfMediaClearRecorded();
    StreamBuffer b;
    b.Short(0, Msg(0x92, 70, 90)).Short(60000, Msg(0x82, 70, 0));
    MIDIHDR* h = b.Prepared(stream);
    size_t doneBefore = log.Of(MOM_DONE).size();
    ASSERT_EQ(midiStreamOut(stream, h, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(midiStreamRestart(stream), MMSYSERR_NOERROR);
    ASSERT_TRUE(PfMediaWaitRecorded(1, 5000));
    if (pass == 0)
      ASSERT_EQ(midiStreamStop(stream), MMSYSERR_NOERROR);
    else
      ASSERT_EQ(midiOutReset(reinterpret_cast<HMIDIOUT>(stream)), MMSYSERR_NOERROR);
    ASSERT_TRUE(log.WaitFor(MOM_DONE, doneBefore + 1));
    EXPECT_EQ(h->dwFlags & (MHDR_INQUEUE | MHDR_DONE), MHDR_DONE);
    auto rec = PfMediaRecorded();
    ASSERT_EQ(rec.size(), 1u + 1u + 16u);
    EXPECT_EQ(rec[1].bytes, Bytes({0x82, 70, 0}));
    EXPECT_EQ(Ticks(), 0u);  // back to the start, and stopped
    EXPECT_FALSE(PfMediaWaitRecorded(rec.size() + 1, 50));
  }
}

// The recording output wakes a waiter once its own count has come, whatever
// the others wait for: a waiter for one message returns with the first, not
// with the last of a waiter for more.
TEST_F(MidiStream, RecorderWakesEachWaiterAtItsCount) {
  StreamBuffer b;
  b.Short(0, Msg(0x90, 1, 1)).Short(300, Msg(0x90, 2, 1)).Short(300, Msg(0x90, 3, 1));
  ASSERT_EQ(midiStreamOut(stream, b.Prepared(stream), sizeof(MIDIHDR)), MMSYSERR_NOERROR);
  int64_t woke[2] = {0, 0};  // when each waiter returned
  bool heard[2] = {false, false};
  std::vector<std::thread> waiters;
  for (size_t i = 0; i < 2; ++i)
    waiters.emplace_back([&, i] {
      const size_t count = i == 0 ? 3 : 1;  // the larger count waits first
      if (i == 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      heard[i] = PfMediaWaitRecorded(count, 5000);
      woke[i] = NowNs();
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(midiStreamRestart(stream), MMSYSERR_NOERROR);
  for (std::thread& t : waiters) t.join();
  EXPECT_TRUE(heard[0]);
  EXPECT_TRUE(heard[1]);
  auto rec = PfMediaRecorded();
  ASSERT_EQ(rec.size(), 3u);
  EXPECT_GE(woke[1], rec[0].deliveredNs);
  EXPECT_LT(woke[1], rec[1].deliveredNs);
  EXPECT_GE(woke[0], rec[2].deliveredNs);
  EXPECT_FALSE(PfMediaWaitRecorded(4, 20));  // a count not reached times out
}

// The owner's callback runs on the stream's thread. When a buffer ends at
// the time the next one begins with, the events of that time go out first and
// the owner hears of the finished buffer after them, however long it takes
// over it (the engine fills its next buffer there).
TEST_F(MidiStream, EventsOfATimeGoOutBeforeTheOwnerHearsOfTheBufferEndingThen) {
  struct SlowOwner {
    CallbackLog log;
    MIDIHDR* slow = nullptr;
    std::atomic<int64_t> slowFrom{0};
    static void Proc(HDRVR handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2) {
      auto* self = reinterpret_cast<SlowOwner*>(instance);
      if (message == MOM_DONE && param1 == reinterpret_cast<DWORD_PTR>(self->slow)) {
        self->slowFrom = NowNs();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
      }
      CallbackLog::Proc(handle, message, self->log.Instance(), param1, param2);
    }
  } owner;
  midiStreamClose(stream);
  stream = nullptr;
  struct Closer {  // before the owner goes
    HMIDISTRM& stream;
    ~Closer() {
      if (stream) midiStreamClose(stream);
      stream = nullptr;
    }
  } closer{stream};
  UINT device = kRecorderOut;
  ASSERT_EQ(midiStreamOpen(&stream, &device, 1, reinterpret_cast<DWORD_PTR>(&SlowOwner::Proc),
                           reinterpret_cast<DWORD_PTR>(&owner), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  MIDIPROPTIMEDIV div{sizeof(MIDIPROPTIMEDIV), 0xFFFFE728};  // 1 ms ticks
  ASSERT_EQ(midiStreamProperty(stream, reinterpret_cast<LPBYTE>(&div), MIDIPROP_SET | MIDIPROP_TIMEDIV),
            MMSYSERR_NOERROR);

  const int kGroup = 16;
  StreamBuffer a, b;
  a.Short(0, Msg(0x90, 30, 1)).Nop(20);                                         // ends at 20 ms
  for (int i = 0; i < kGroup; ++i) b.Short(0, Msg(0x90, (BYTE)(40 + i), 100));  // all at 20 ms
  b.Short(10, Msg(0x80, 40, 0));
  owner.slow = a.Prepared(stream);
  ASSERT_EQ(midiStreamOut(stream, owner.slow, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(midiStreamOut(stream, b.Prepared(stream), sizeof(MIDIHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(midiStreamRestart(stream), MMSYSERR_NOERROR);
  ASSERT_TRUE(owner.log.WaitFor(MOM_DONE, 2));

  auto rec = PfMediaRecorded();
  ASSERT_EQ(rec.size(), (size_t)kGroup + 2);
  for (int i = 0; i < kGroup; ++i) {
    SCOPED_TRACE(i);
    const PfRecordedMidi& r = rec[1 + i];
    EXPECT_EQ(r.bytes, Bytes({0x90, (BYTE)(40 + i), 100}));  // in their order
    EXPECT_EQ(r.dueNs - rec[0].dueNs, 20 * kMs);
    EXPECT_LE(r.deliveredNs, r.dueNs + kLateTolerance);
    EXPECT_LT(r.deliveredNs, owner.slowFrom.load());  // not held up by the owner
  }
  // The next time's event waits for the owner's callback, on its thread.
  EXPECT_GE(rec.back().deliveredNs, owner.slowFrom.load());
  std::vector<UINT> heard;
  for (const auto& e : owner.log.All())
    if (e.message != MOM_OPEN) heard.push_back(e.message);
  EXPECT_EQ(heard, (std::vector<UINT>{MOM_DONE, MOM_DONE}));
}

// Recording a message takes no new memory: a page touched for the first time
// can stop the sender for a fraction of a millisecond on a busy machine, and
// that would count as the lateness of the messages measured with it.
TEST_F(MidiStream, RecorderTakesNoNewMemoryForAMessage) {
  HMIDIOUT out = reinterpret_cast<HMIDIOUT>(stream);
  auto minorFaults = [] {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
  };
  const int kCount = 20000;  // more than any test here records otherwise
  ASSERT_EQ(midiOutShortMsg(out, Msg(0x90, 1, 1)), MMSYSERR_NOERROR);
  PfMediaClearRecorded();
  const long before = minorFaults();
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(midiOutShortMsg(out, Msg(0x90, (BYTE)(i & 0x7F), 1)), MMSYSERR_NOERROR);
  const long faults = minorFaults() - before;
  auto rec = PfMediaRecorded();
  ASSERT_EQ(rec.size(), (size_t)kCount);
  EXPECT_EQ(rec[kCount - 1].bytes, Bytes({0x90, (BYTE)((kCount - 1) & 0x7F), 1}));
  EXPECT_LT(faults, 8) << "pages first touched while " << kCount << " messages were recorded";
}

TEST_F(MidiStream, BuffersAreCheckedBeforeTheyAreQueued) {
  StreamBuffer b;
  b.Short(0, Msg(0x90, 1, 1)).Long(0, Bytes({0xF0, 1, 2, 3, 0xF7}));
  MIDIHDR* h = b.Header();
  EXPECT_EQ(midiStreamOut(stream, h, sizeof(MIDIHDR)), MIDIERR_UNPREPARED);
  h = b.Prepared(stream);
  EXPECT_EQ(midiStreamOut(stream, h, sizeof(MIDIHDR) - 1), MMSYSERR_INVALPARAM);
  EXPECT_EQ(midiStreamOut(stream, nullptr, sizeof(MIDIHDR)), MMSYSERR_INVALPARAM);
  DWORD full = h->dwBytesRecorded;
  for (DWORD cut : {full - 4, (DWORD)13, (DWORD)11}) {  // a long event or a header cut short
    h->dwBytesRecorded = cut;
    EXPECT_EQ(midiStreamOut(stream, h, sizeof(MIDIHDR)), MMSYSERR_INVALPARAM) << cut;
    EXPECT_FALSE(h->dwFlags & MHDR_INQUEUE);
  }
  h->dwBytesRecorded = full + 4;  // more than the buffer holds
  EXPECT_EQ(midiStreamOut(stream, h, sizeof(MIDIHDR)), MMSYSERR_INVALPARAM);
  h->dwBytesRecorded = 0;  // an empty buffer comes straight back
  ASSERT_EQ(midiStreamOut(stream, h, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
  midiStreamRestart(stream);
  ASSERT_TRUE(log.WaitFor(MOM_DONE, 1));
  EXPECT_TRUE(PfMediaRecorded().empty());
}

TEST_F(MidiStream, CloseReturnsQueuedBuffersBeforeClosing) {
  StreamBuffer b;
  b.Short(0, Msg(0x90, 1, 1));
  MIDIHDR* h = b.Prepared(stream);
  ASSERT_EQ(midiStreamOut(stream, h, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(midiStreamClose(stream), MMSYSERR_NOERROR);
  stream = nullptr;
  auto all = log.All();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].message, (UINT)MOM_DONE);
  EXPECT_EQ(all[2].message, (UINT)MOM_CLOSE);
  EXPECT_EQ(h->dwFlags & (MHDR_INQUEUE | MHDR_DONE), MHDR_DONE);
  EXPECT_TRUE(PfMediaRecorded().empty());
}

TEST_F(MidiStream, KeepsTimeWhenItsDeviceVanishes) {
  StreamBuffer b;
  b.Short(0, Msg(0x90, 1, 1)).Short(10, Msg(0x90, 2, 1)).Short(10, Msg(0x90, 3, 1));
  ASSERT_EQ(midiStreamOut(stream, b.Prepared(stream), sizeof(MIDIHDR)), MMSYSERR_NOERROR);
  PfMediaTestUnplug(false, kRecorderOut, true);
  midiStreamRestart(stream);
  EXPECT_TRUE(log.WaitFor(MOM_DONE, 1));
  PfMediaTestUnplug(false, kRecorderOut, false);
  EXPECT_TRUE(PfMediaRecorded().empty());
}

// Short messages sent directly go out at once, between the stream's events.
TEST_F(MidiStream, DirectMessagesOnAStreamHandle) {
  ASSERT_EQ(midiOutShortMsg(reinterpret_cast<HMIDIOUT>(stream), Msg(0xB5, 7, 127)), MMSYSERR_NOERROR);
  auto rec = PfMediaRecorded();
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].bytes, Bytes({0xB5, 7, 127}));
}

}  // namespace
