// MIDI input through the in-process loop: recordings, MIDI thru, the external
// clock in slave sync mode, and the time stamps of recorded events.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "midi_fixture.h"

namespace midiin_test {

namespace {

class MidiInTest : public MidiTest {
 protected:
  // The loop output and the recording output open, the loop input started.
  void OpenLoop() {
    ASSERT_EQ(m->OpenDevice(0, 1, kLoopOut), 1);
    ASSERT_EQ(m->OpenDevice(0, 1, kRecorderOut), 1);
    ASSERT_EQ(m->StartDevice(0, 0, kLoopIn), 1);
  }
  void Send(DWORD msg) { m->SendMidiMsg(kLoopOut, msg, 0); }
  // What the manager calls back lives until the manager has gone.
  RecordLog engine, mixer, recorded;
  PerfLog log, again;

  std::vector<int> SyncCodes(PerfLog& perf) {
    std::vector<int> codes;
    for (const PerfLog::Call& c : perf.Calls())
      if (c.code < 0) codes.push_back(c.code);
    return codes;
  }
};

// The messages recorded, without the sustain pedal releases that a stream
// sends through the loop whenever it stops.
std::vector<DWORD> Messages(RecordLog& log) {
  std::vector<DWORD> out;
  for (const RecordLog::Entry& e : log.Entries())
    if ((e.msg & 0xFFF0) != 0x40B0) out.push_back(e.msg);
  return out;
}

TEST_F(MidiInTest, RecordingsAndThru) {
  Begin(MakeMidiDevice);
  KeepOnly({kLoopOut, kRecorderOut}, {kLoopIn});
  OpenLoop();
  int engineTag = m->StartRecording(RecordLog::Proc, reinterpret_cast<DWORD_PTR>(&engine), 1);
  int mixerTag = m->StartRecording(RecordLog::Proc, reinterpret_cast<DWORD_PTR>(&mixer), 0);
  PfMediaClearRecorded();

  // Thru to output 1 on channel 5: the echo changes channel, the recording does not.
  m->EnableMidiThru(1);
  m->ConnectMidiThru(kRecorderOut, 5);
  Send(0x643C90);
  ASSERT_TRUE(WaitUntil([&] { return mixer.Count() == 1; }));
  ASSERT_TRUE(PfMediaWaitRecorded(1, 5000));
  EXPECT_EQ(PfMediaRecorded()[0].bytes, (std::vector<BYTE>{0x95, 0x3C, 0x64}));
  auto e = engine.Entries();
  auto x = mixer.Entries();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].msg, 0x643C90u);
  EXPECT_EQ(e[0].device, kLoopIn);
  EXPECT_EQ(e[0].tag, engineTag);
  EXPECT_EQ(x[0].tag, mixerTag);
  EXPECT_EQ(x[0].event, e[0].event);  // one event, in the order the recordings started

  // Channel -1 keeps the incoming channel; without thru nothing is echoed.
  m->ConnectMidiThru(kRecorderOut, -1);
  Send(0x00403E82);
  ASSERT_TRUE(PfMediaWaitRecorded(2, 5000));
  EXPECT_EQ(PfMediaRecorded()[1].bytes, (std::vector<BYTE>{0x82, 0x3E, 0x40}));
  m->EnableMidiThru(0);
  // System messages outside slave mode are neither recorded nor echoed.
  for (DWORD msg : {0xF8u, 0xFAu, 0xFBu, 0xFCu, 0xFEu, 0x0103F2u}) Send(msg);
  Send(0x7F07B3);
  ASSERT_TRUE(WaitUntil([&] { return mixer.Count() == 3; }));
  EXPECT_EQ(Messages(engine), (std::vector<DWORD>{0x643C90, 0x403E82, 0x7F07B3}));
  EXPECT_EQ(PfMediaRecorded().size(), 2u);

  // Stopping an unknown recording changes nothing; a stopped one gets nothing more.
  m->StopRecording(12345);
  m->StopRecording(mixerTag);
  Send(0x0040C4);
  ASSERT_TRUE(WaitUntil([&] { return engine.Count() == 4; }));
  EXPECT_EQ(mixer.Count(), 3u);
  EXPECT_EQ(m->IsActive(), 1);
  m->StopRecording(engineTag);
  EXPECT_EQ(m->IsActive(), 0);
}

TEST_F(MidiInTest, TheExternalClockInSlaveMode) {
  Begin(MakeMidiDevice);
  KeepOnly({kLoopOut}, {kLoopIn});
  ASSERT_EQ(m->OpenDevice(0, 1, kLoopOut), 1);
  ASSERT_EQ(m->StartDevice(0, 0, kLoopIn), 1);
  m->StartRecording(RecordLog::Proc, reinterpret_cast<DWORD_PTR>(&recorded), 0);
  m->StartPerformance(PerfLog::Proc, reinterpret_cast<DWORD_PTR>(&log), 1, 0);

  // Outside slave mode the clock messages do nothing.
  for (DWORD msg : {0xFAu, 0xF8u, 0xFCu, 0xFBu, 0xF8u}) Send(msg);
  Send(0x403C90);
  ASSERT_TRUE(WaitUntil([&] { return recorded.Count() == 1; }));
  EXPECT_TRUE(SyncCodes(log).empty());

  m->SetSyncMode(2);
  ASSERT_EQ(SyncCodes(log), std::vector<int>{MD_SYNC_STOP});
  ASSERT_EQ(m->StartDevice(0, 0, kLoopIn), 1);  // slave mode starts only the input
  // A start takes effect with the next clock.
  Send(0xFA);
  Send(0xF8);
  Send(0xF8);
  ASSERT_TRUE(WaitUntil([&] { return SyncCodes(log).size() == 4; }));
  EXPECT_EQ(SyncCodes(log), (std::vector<int>{MD_SYNC_STOP, MD_SYNC_START, MD_SYNC_CLOCK, MD_SYNC_CLOCK}));
  auto calls = log.Calls();
  std::vector<PerfLog::Call> clocks;
  for (const PerfLog::Call& c : calls)
    if (c.code == MD_SYNC_CLOCK) clocks.push_back(c);
  ASSERT_EQ(clocks.size(), 2u);
  EXPECT_EQ(clocks[0].from, 0u);
  EXPECT_LE(clocks[0].to, clocks[1].to);
  EXPECT_EQ(m->GetDeviceState(0, 1, kLoopOut) & CMDDevice::StateStarted, CMDDevice::StateStarted);

  // A stop at once; it ends every performance.
  Send(0xFC);
  ASSERT_TRUE(WaitUntil([&] { return SyncCodes(log).size() == 5; }));
  EXPECT_EQ(SyncCodes(log).back(), MD_SYNC_STOP);
  EXPECT_EQ(m->IsActive(), 0);

  // A continue, with the next clock.
  m->StartPerformance(PerfLog::Proc, reinterpret_cast<DWORD_PTR>(&again), 1, 0);
  Send(0xFB);
  Send(0x403E90);  // recorded; the continue still waits
  Send(0xF8);
  ASSERT_TRUE(WaitUntil([&] { return SyncCodes(again).size() == 2; }));
  EXPECT_EQ(SyncCodes(again), (std::vector<int>{MD_SYNC_CONTINUE, MD_SYNC_CLOCK}));
  ASSERT_TRUE(WaitUntil([&] { return Messages(recorded).size() >= 3; }));
  // The stop turned off the note that was still sounding.
  EXPECT_EQ(Messages(recorded), (std::vector<DWORD>{0x403C90, 0x3C80, 0x403E90}));
}

std::atomic<DWORD> g_now{10000};
DWORD TestClock() { return g_now; }

TEST_F(MidiInTest, SlaveTimeStampsCountFromThePlayStart) {
  Begin(MakeMidiDevice);
  KeepOnly({kLoopOut}, {kLoopIn});
  CPortlane::SetClock(TestClock);
  g_now = 10000;
  ASSERT_EQ(m->OpenDevices(), 1);
  ASSERT_EQ(m->StartDevices(), 1);
  ASSERT_EQ(m->PauseDevices(), 1);
  g_now = 11000;
  ASSERT_EQ(m->StartDevices(), 1);
  ASSERT_EQ(m->GetRecordStartTime(), 10000u);
  ASSERT_EQ(m->GetPlayStartTime(), 11000u);
  m->StartRecording(RecordLog::Proc, reinterpret_cast<DWORD_PTR>(&recorded), 1);
  HWND input = In(kLoopIn)->GetHWnd();

  SendMessage(input, MIM_DATA, 0x403C90, 600);
  SendMessage(input, MIM_DATA, 0x403C90, 1500);
  m->SetSyncMode(2);
  SendMessage(input, MIM_DATA, 0x403C90, 600);
  SendMessage(input, MIM_DATA, 0x403C90, 1500);
  std::vector<DWORD> times;
  for (const RecordLog::Entry& e : recorded.Entries())
    if (e.msg == 0x403C90) times.push_back(e.time);
  EXPECT_EQ(times, (std::vector<DWORD>{600, 1500, 0, 500}));
}

// Counts its calls, and the calls that came after it was stopped.
struct StoppedRecording {
  static int Proc(DWORD_PTR user, int, CMDEventData*) {
    auto* self = reinterpret_cast<StoppedRecording*>(user);
    if (self->stopped) self->late++;
    self->calls++;
    return 1;
  }
  std::atomic<bool> stopped{false};
  std::atomic<int> calls{0};
  std::atomic<int> late{0};
};

TEST_F(MidiInTest, RecordingsStopSafelyInSlaveMode) {
  Begin(MakeMidiDevice);
  KeepOnly({kLoopOut}, {kLoopIn});
  m->SetSyncMode(2);
  ASSERT_EQ(m->OpenDevice(0, 1, kLoopOut), 1);
  ASSERT_EQ(m->StartDevice(0, 0, kLoopIn), 1);
  std::atomic<bool> sending{true};
  std::thread sender([&] {
    while (sending) {
      Send(0x403C90);
      std::this_thread::yield();
    }
  });
  std::vector<std::unique_ptr<StoppedRecording>> records;
  for (int i = 0; i < 40; i++) {
    records.push_back(std::make_unique<StoppedRecording>());
    StoppedRecording* r = records.back().get();
    int tag = m->StartRecording(StoppedRecording::Proc, reinterpret_cast<DWORD_PTR>(r), 1);
    ASSERT_TRUE(WaitUntil([&] { return r->calls > 0; }));
    m->StopRecording(tag);
    r->stopped = true;
  }
  sending = false;
  sender.join();
  for (auto& r : records) EXPECT_EQ(r->late, 0);
  EXPECT_EQ(m->IsActive(), 0);
}

TEST_F(MidiInTest, PauseFailuresAndCaps) {
  Begin(MakeMidiDevice);
  KeepOnly({kLoopOut}, {kLoopIn});
  ASSERT_EQ(m->OpenDevice(0, 1, kLoopOut), 1);
  ASSERT_EQ(m->StartDevice(0, 0, kLoopIn), 1);
  m->StartRecording(RecordLog::Proc, reinterpret_cast<DWORD_PTR>(&recorded), 1);
  // A paused input hears nothing until it starts again.
  ASSERT_EQ(m->PauseDevice(0, 0, kLoopIn), 1);
  EXPECT_EQ(m->GetDeviceState(0, 0, kLoopIn), CMDDevice::StateOpen | CMDDevice::StatePaused);
  Send(0x403C90);
  ASSERT_EQ(m->StartDevice(0, 0, kLoopIn), 1);
  Send(0x403E90);
  ASSERT_TRUE(WaitUntil([&] { return recorded.Count() == 1; }));
  EXPECT_EQ(Messages(recorded), std::vector<DWORD>{0x403E90});

  MD_DevCaps caps{};
  ASSERT_EQ(CMidiIn::GetDeviceCaps(kLoopIn, &caps), 1);
  EXPECT_STREQ(caps.szPname, "Loop MIDI In");
  TraceCapture trace;
  EXPECT_EQ(CMidiIn::GetDeviceCaps(999, &caps), 0);
  EXPECT_TRUE(trace.Has("Error getting MIDI in caps for device 999"));

  // A device that went away cannot be opened.
  ASSERT_EQ(m->CloseDevice(0, 0, kLoopIn), 1);
  PfMediaTestUnplug(true, kLoopIn, true);
  EXPECT_EQ(m->OpenDevice(0, 0, kLoopIn), 0);
  EXPECT_TRUE(trace.Has("Error opening MIDI in device 0"));
  PfMediaTestUnplug(true, kLoopIn, false);
  EXPECT_EQ(m->OpenDevice(0, 0, kLoopIn), 1);
}

// Holds the device thread in its first call until released.
struct HeldRecording {
  static int Proc(DWORD_PTR user, int, CMDEventData* event) {
    auto* self = reinterpret_cast<HeldRecording*>(user);
    std::unique_lock<std::mutex> lock(self->mutex);
    self->messages.push_back((DWORD)event->m_dwData);
    self->entered.notify_all();
    self->released.wait(lock, [&] { return self->open; });
    return 1;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return messages.size();
  }
  std::mutex mutex;
  std::condition_variable entered, released;
  bool open = false;
  std::vector<DWORD> messages;
};

// Input far faster than the device thread forwards it: more messages than
// its queue holds posted messages wait, none is lost and the order stays.
TEST_F(MidiInTest, AFloodWhileTheDeviceThreadIsBusyLosesNothing) {
  Begin(MakeMidiDevice);
  KeepOnly({kLoopOut}, {kLoopIn});
  ASSERT_EQ(m->StartDevice(0, 0, kLoopIn), 1);
  HeldRecording held;
  const int tag = m->StartRecording(HeldRecording::Proc, reinterpret_cast<DWORD_PTR>(&held), 1);
  ProbeMidiIn* input = In(kLoopIn);
  input->Receive(0x7F0090, 0);
  {
    std::unique_lock<std::mutex> lock(held.mutex);
    ASSERT_TRUE(held.entered.wait_for(lock, std::chrono::seconds(10), [&] { return !held.messages.empty(); }));
  }
  const int kFlood = 12000;  // more than a thread's queue holds
  for (int i = 1; i <= kFlood; ++i) input->Receive(0x90u | ((DWORD)(i % 128) << 8) | ((DWORD)(i / 128) << 16), 0);
  {
    std::lock_guard<std::mutex> lock(held.mutex);
    held.open = true;
  }
  held.released.notify_all();
  EXPECT_TRUE(WaitUntil([&] { return held.Count() >= (size_t)kFlood + 1; }));
  m->StopRecording(tag);
  std::lock_guard<std::mutex> lock(held.mutex);
  ASSERT_EQ(held.messages.size(), (size_t)kFlood + 1);
  for (int i = 1; i <= kFlood; ++i)
    ASSERT_EQ(held.messages[(size_t)i], 0x90u | ((DWORD)(i % 128) << 8) | ((DWORD)(i / 128) << 16)) << i;
}

}  // namespace

}  // namespace midiin_test
