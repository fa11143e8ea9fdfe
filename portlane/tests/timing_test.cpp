#include "portlane_fixture.h"

namespace timing_test {

namespace {

class Timing : public ManagerTest {
 protected:
  // Fake MIDI outputs that cannot open, so that no MIDI output becomes the
  // clock: the periodic timer drives the windows.
  void BeginOnTimer() {
    Begin(MakeFakeDevice);
    for (int i = 0; i < MidiOuts(); i++) Fake(0, 1, i)->openResult = 0;
    for (int i = 0; i < m->GetDeviceCount(0, 0); i++) Fake(0, 0, i)->openResult = 0;
  }
  CMDEventData* Midi(DWORD time, int device, DWORD msg) {
    auto* e = new CMDEventData;
    e->SetMidiData(msg);
    e->SetDevice(device);
    e->SetTimeStamp(time);
    return e;
  }
};

TEST_F(Timing, PlayBufferRoutesAndOrdersEvents) {
  Begin(MakeFakeDevice);
  BYTE sysex[] = {0xF0, 0x42, 0xF7};
  MD_EventList list;
  list.AddTail(Midi(50, 0, 0x0007B0));       // control change
  list.AddTail(Midi(50, 0, 0x003C80));       // note-off at the same time: goes first
  list.AddTail(Midi(50, 0, 0x0A07B0));       // a second control change keeps its place
  list.AddTail(Midi(10, 1, 0x403C91));       // only to output 1
  list.AddTail(Midi(20, 0, 0x003C90));       // note-on with velocity 0 is a note-off
  list.AddTail(Midi(20, MidiOuts(), 0x90));  // no such output: destroyed
  auto* s = new CMDEventData;
  s->SetSysExData(sysex, 3);
  s->SetDevice(1);
  s->SetTimeStamp(30);
  list.AddTail(s);
  auto* meta = new CMDEventData;
  meta->SetFileMeta(5);
  list.AddTail(meta);  // never reaches a device
  auto* wave = new CMDEventData;
  wave->SetWaveData(new MD_WaveParams{1, 1, 0, 0, 0, nullptr, nullptr});
  list.AddTail(wave);  // no wave output: destroyed
  m->PlayBuffer(list);
  EXPECT_TRUE(list.IsEmpty());
  m->_PollPerformances();

  auto out0 = Fake(0, 1, 0)->Windows();
  ASSERT_EQ(out0.size(), 1u);
  EXPECT_EQ(out0[0].stamps, (std::vector<DWORD>{20, 30, 50, 50, 50}));
  EXPECT_EQ(out0[0].data[0], 0x003C90u);
  EXPECT_EQ(out0[0].types[1], CMDEventData::TypeSysEx);
  EXPECT_EQ(out0[0].data[1], 0x42u);
  EXPECT_EQ(out0[0].data[2], 0x003C80u);
  EXPECT_EQ(out0[0].data[3], 0x0007B0u);
  EXPECT_EQ(out0[0].data[4], 0x0A07B0u);
  auto out1 = Fake(0, 1, 1)->Windows();
  ASSERT_EQ(out1.size(), 1u);
  EXPECT_EQ(out1[0].stamps, (std::vector<DWORD>{10, 30}));
  // System exclusive data reaches every MIDI output once.
  for (int i = 2; i < MidiOuts(); i++) {
    auto w = Fake(0, 1, i)->Windows();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].types, std::vector<int>{CMDEventData::TypeSysEx});
  }
}

TEST_F(Timing, PendingEventsWaitForTheirWindowAndRefusedListsAreDropped) {
  Begin(MakeFakeDevice);
  MD_EventList list;
  list.AddTail(Midi(100, 0, 0x90));  // at the window end: the next window's
  list.AddTail(Midi(150, 1, 0x91));
  m->PlayBuffer(list);
  Fake(0, 1, 1)->playResult = 0;  // refuses: its list is dropped
  m->_PollPerformances();
  Fake(0, 1, 1)->playResult = 1;
  m->_PollPerformances();
  auto out0 = Fake(0, 1, 0)->Windows();
  ASSERT_EQ(out0.size(), 2u);
  EXPECT_TRUE(out0[0].stamps.empty());
  EXPECT_EQ(out0[1].stamps, std::vector<DWORD>{100});
  auto out1 = Fake(0, 1, 1)->Windows();
  ASSERT_EQ(out1.size(), 1u);
  EXPECT_TRUE(out1[0].stamps.empty());

  // A disabled output loses what is queued for it.
  list.AddTail(Midi(250, 2, 0x92));
  m->PlayBuffer(list);
  m->EnableDevice(0, 1, 2, 0);
  m->_PollPerformances();
  m->EnableDevice(0, 1, 2, 1);
  m->_PollPerformances();
  for (const auto& w : Fake(0, 1, 2)->Windows()) EXPECT_TRUE(w.stamps.empty());
}

TEST_F(Timing, PerformancesEndStopAndStopThemselvesSafely) {
  Begin(MakeFakeDevice);
  PerfLog &engine = NewLog(), &view = NewLog(), &stopper = NewLog();
  int e = m->StartPerformance(PerfLog::Proc, reinterpret_cast<DWORD_PTR>(&engine), 1, 0);
  m->StartPerformance(PerfLog::Proc, reinterpret_cast<DWORD_PTR>(&view), 0, 0);
  m->_PollPerformances();
  m->_PollPerformances();
  auto w = engine.Windows();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].code, e);
  EXPECT_EQ(w[0].from, 0u);
  EXPECT_EQ(w[0].to, 100u);
  EXPECT_EQ(w[1].from, 100u);
  EXPECT_EQ(m->GetBufferTime(), 200u);

  // 0 ends the performance in that poll.
  engine.result = 0;
  m->_PollPerformances();
  m->_PollPerformances();
  EXPECT_EQ(engine.Windows().size(), 3u);
  EXPECT_EQ(view.Windows().size(), 4u);
  EXPECT_EQ(m->IsActive(), 0);

  // A performance that stops every performance from inside its window.
  stopper.onCall = [](PerfLog*, int code, DWORD, DWORD) {
    if (code > 0) CPortlane::GetPortlane()->StopPerformance(-1);
  };
  m->StartPerformance(PerfLog::Proc, reinterpret_cast<DWORD_PTR>(&stopper), 1, 0);
  PerfLog& after = NewLog();
  m->StartPerformance(PerfLog::Proc, reinterpret_cast<DWORD_PTR>(&after), 1, 0);
  m->_PollPerformances();
  EXPECT_EQ(view.Windows().size(), 5u);
  EXPECT_EQ(stopper.Windows().size(), 1u);
  EXPECT_EQ(after.Windows().size(), 0u);  // stopped before its turn
  m->_PollPerformances();
  EXPECT_EQ(view.Windows().size(), 5u);
  EXPECT_EQ(m->IsActive(), 0);
}

TEST_F(Timing, WindowsComeInOrderWithTheLatencyAsLead) {
  BeginOnTimer();
  PerfLog& log = NewLog();
  m->StartPerformance(PerfLog::Proc, reinterpret_cast<DWORD_PTR>(&log), 1, 0);
  m->OpenDevices();
  EXPECT_EQ(m->GetBufferTime(), 200u);  // two windows written ahead
  EXPECT_EQ(m->StartDevices(), 0);      // no output could start, but the clock runs
  EXPECT_EQ(m->GetTimingDevice(), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return log.Windows().size() >= 12; }));
  m->StopDevices();
  auto w = log.Windows();
  DWORD latency = m->GetPerformanceLatency();
  ASSERT_EQ(latency, 200u);
  DWORD maxLead = 0;
  for (size_t i = 0; i < w.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(w[i].from, 200 + 100 * i);
    EXPECT_EQ(w[i].to, w[i].from + 100);
    // Asked for before its time, and never more than the latency ahead.
    LONG lead = (LONG)(w[i].from - w[i].elapsed);
    EXPECT_LT(lead, (LONG)latency);
    if (lead > (LONG)maxLead) maxLead = (DWORD)lead;
  }
  EXPECT_GE(maxLead, 50u);
}

// The clock of the next test, driven by the test.
std::atomic<DWORD> g_now{0};
DWORD FakeClock() { return g_now; }

TEST_F(Timing, AnHourOfPlayStaysOnTheClock) {
  BeginOnTimer();
  for (int i = 0; i < MidiOuts(); i++) Fake(0, 1, i)->keepWindows = false;
  g_now = 5000000;
  CPortlane::SetClock(FakeClock);
  // One event per window, somewhere inside it, and one for the next window.
  PerfLog& log = NewLog();
  log.onCall = [](PerfLog* self, int code, DWORD from, DWORD to) {
    if (code <= 0) return;
    if (self->context != from) self->context = ~(DWORD_PTR)0;  // a gap or overlap
    self->context = to;
    MD_EventList list;
    for (DWORD t : {from + (from / 100) % 100, from + 150}) {
      auto* e = new CMDEventData;
      e->SetMidiData(0x403C90);
      e->SetTimeStamp(t);
      list.AddTail(e);
    }
    CPortlane::GetPortlane()->PlayBuffer(list);
  };
  log.keep = false;  // an hour of calls need not be kept
  log.context = 200;
  m->StartPerformance(PerfLog::Proc, reinterpret_cast<DWORD_PTR>(&log), 1, 0);
  m->OpenDevices();
  m->StartDevices();
  ASSERT_EQ(m->GetPlayStartTime(), 5000000u);

  // An hour in steps of 100 ms on average: late and early timer messages,
  // and now and then a thread blocked for a second.
  const DWORD kHour = 3600000;
  DWORD elapsed = 0;
  long badLeads = 0;
  for (int step = 0; elapsed < kHour; step++) {
    DWORD advance = 100;
    if (step % 50 == 10) advance = 0;
    if (step % 50 == 11) advance = 200;
    if (step % 997 == 500) advance = 1000;
    if (elapsed + advance > kHour) advance = kHour - elapsed;
    elapsed += advance;
    g_now = 5000000 + elapsed;
    SendMessage(m->GetHWnd(), WM_MD_POLL, 0, 0);
    LONG lead = (LONG)(m->GetBufferTime() - m->GetElapsedPlayTime());
    if (lead < 200 || lead >= 300) badLeads++;
  }
  EXPECT_EQ(badLeads, 0);
  EXPECT_EQ(m->GetElapsedPlayTime(), kHour);
  EXPECT_EQ(m->GetBufferTime(), kHour + 200);
  EXPECT_EQ(log.context, (DWORD_PTR)(kHour + 200));  // every window, in order, without a gap
  FakeDevice* out = Fake(0, 1, 0);
  std::lock_guard<std::mutex> lock(out->mutex);
  EXPECT_EQ(out->buffers, (long)(kHour + 200) / 100);
  EXPECT_EQ(out->streamGaps, 0);
  EXPECT_EQ(out->misplaced, 0);
  EXPECT_EQ(out->streamTime, m->GetBufferTime());  // buffers back to back end on the buffer time
  EXPECT_EQ(out->events, 2 * (long)(kHour / 100) - 1);
}

TEST_F(Timing, AStaleTimerMessageAfterStopPollsNothing) {
  BeginOnTimer();
  PerfLog& log = NewLog();
  m->StartPerformance(PerfLog::Proc, reinterpret_cast<DWORD_PTR>(&log), 1, 0);
  m->StartDevices();
  m->StopDevices();
  size_t before = log.Count();
  SendMessage(m->GetHWnd(), WM_MD_POLL, 0, 0);
  EXPECT_EQ(log.Count(), before);
  EXPECT_EQ(m->GetBufferTime(), 0u);
}

TEST_F(Timing, ARestartWhileTheTimerRunsKeepsThePlayStart) {
  BeginOnTimer();
  g_now = 1000;
  CPortlane::SetClock(FakeClock);
  m->StartDevices();
  EXPECT_EQ(m->GetPlayStartTime(), 1000u);
  EXPECT_EQ(m->GetRecordStartTime(), 1000u);
  g_now = 61000;
  m->StartDevices();
  EXPECT_EQ(m->GetPlayStartTime(), 1000u);
  EXPECT_EQ(m->GetElapsedPlayTime(), 60000u);
  m->StopDevices();
  EXPECT_EQ(m->GetPlayStartTime(), 0u);
  EXPECT_EQ(m->GetRecordStartTime(), 0u);
  g_now = 70000;
  m->StartDevices();
  EXPECT_EQ(m->GetPlayStartTime(), 70000u);
}

TEST_F(Timing, StartDevicesReportsADeviceThatFailedAfterStartingTheRest) {
  Begin(MakeFakeDevice);
  m->EnableDevice(0, 0, MD_ALL_DEVICES, 0);
  ASSERT_EQ(m->OpenDevices(), 1);
  Fake(0, 1, 1)->startResult = 0;
  EXPECT_EQ(m->StartDevices(), 0);
  for (int i = 0; i < MidiOuts(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Fake(0, 1, i)->TestState(CMDDevice::StateStarted) != 0, i != 1);
  }
  // The first open MIDI output is the clock; no timer runs.
  EXPECT_EQ(m->GetTimingDevice(), m->GetDevice(0, 1, 0));
  EXPECT_EQ(m->GetTimingDeviceNum(), 0);
  Fake(0, 1, 1)->startResult = 1;
  EXPECT_EQ(m->StartDevices(), 1);
  // Disabled devices are not failures.
  m->EnableDevice(0, 1, 2, 0);
  EXPECT_EQ(m->StartDevices(), 1);

  Fake(0, 1, 0)->stopResult = 0;
  EXPECT_EQ(m->StopDevices(), 0);
  EXPECT_EQ(m->GetTimingDevice(), nullptr);
  EXPECT_TRUE(Fake(0, 1, 1)->TestState(CMDDevice::StateStopped));
  Fake(0, 1, 0)->stopResult = 1;
  EXPECT_EQ(m->CloseDevices(), 1);
}

TEST_F(Timing, ClosingOrDisablingTheClockDeviceClearsIt) {
  Begin(MakeFakeDevice);
  m->OpenDevices();
  m->StartDevices();
  ASSERT_EQ(m->GetTimingDevice(), m->GetDevice(0, 1, 0));
  m->EnableDevice(0, 1, 0, 0);
  EXPECT_EQ(m->GetTimingDevice(), nullptr);
  m->EnableDevice(0, 1, 0, 1);
  m->OpenDevices();
  m->StartDevices();
  ASSERT_EQ(m->GetTimingDevice(), m->GetDevice(0, 1, 0));
  m->CloseDevice(0, 1, 1);  // another device: the clock stays
  EXPECT_EQ(m->GetTimingDevice(), m->GetDevice(0, 1, 0));
  m->PauseDevice(0, 1, 0);
  EXPECT_EQ(m->GetTimingDevice(), nullptr);
}

TEST_F(Timing, DelayedStart) {
  Begin(MakeFakeDevice);
  EXPECT_EQ(m->DelayStart(0, 1, 1, 9), 0u);
  EXPECT_TRUE(Fake(0, 1, 1)->TestState(CMDDevice::StateStarted));
  UINT id = m->DelayStart(0, 1, 2, 10);
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(WaitUntil([&] { return Fake(0, 1, 2)->TestState(CMDDevice::StateStarted) != 0; }));
  // A stopped delay starts nothing: a later delay comes first.
  id = m->DelayStart(0, 1, 0, 200);
  ASSERT_NE(id, 0u);
  m->StopDelay(id);
  m->StopDevice(0, 1, 2);
  ASSERT_NE(m->DelayStart(0, 1, 2, 400), 0u);
  EXPECT_TRUE(WaitUntil([&] { return Fake(0, 1, 2)->TestState(CMDDevice::StateStarted) != 0; }));
  EXPECT_FALSE(Fake(0, 1, 0)->TestState(CMDDevice::StateStarted));

  // Of two pending delays, stopping the earlier one stops that one only.
  m->StopDevice(0, 1, 1);
  m->StopDevice(0, 1, 2);
  UINT first = m->DelayStart(0, 1, 1, 100);
  UINT second = m->DelayStart(0, 1, 2, 100);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  m->StopDelay(first);
  m->StopDelay(first);  // twice, or a delay that ran: nothing happens
  // The first timer was due first: its start would have come before this one.
  EXPECT_TRUE(WaitUntil([&] { return Fake(0, 1, 2)->TestState(CMDDevice::StateStarted) != 0; }));
  EXPECT_FALSE(Fake(0, 1, 1)->TestState(CMDDevice::StateStarted));
  m->StopDelay(second);
  // A delay pending when the manager goes costs nothing.
  ASSERT_NE(m->DelayStart(0, 1, 1, 5000), 0u);
}

TEST_F(Timing, Settings) {
  Begin(MakeFakeDevice);
  EXPECT_EQ(m->GetPerformanceGranularity(), 100u);
  struct Case {
    int count;
    int expectCount;
    DWORD latency;
  } cases[] = {{1, 2, 200}, {4, 4, 400}, {-5, 2, 200}, {3, 3, 300}};
  for (const Case& c : cases) {
    m->SetPrefetchBufferCount(c.count);
    EXPECT_EQ(m->GetPrefetchBufferCount(), c.expectCount);
    EXPECT_EQ(m->GetPerformanceLatency(), c.latency);
  }
}

TEST_F(Timing, SyncModes) {
  Begin(MakeFakeDevice);
  m->SetSyncMode(3);
  EXPECT_EQ(m->GetSyncMode(), 0u);
  m->SetSyncMode(1);  // between the internal modes: nothing opens
  EXPECT_EQ(m->GetSyncMode(), 1u);
  EXPECT_EQ(Fake(0, 1, 0)->opens, 0);
  m->SetSyncMode(0);

  PerfLog& log = NewLog();
  m->StartPerformance(PerfLog::Proc, reinterpret_cast<DWORD_PTR>(&log), 1, 0);
  m->OpenDevice(0, 1, 0);
  m->SetSyncMode(2);  // stops the performances and reopens the MIDI outputs
  auto calls = log.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, MD_SYNC_STOP);
  EXPECT_EQ(Fake(0, 1, 0)->closes, 1);
  EXPECT_EQ(Fake(0, 1, 0)->opens, 2);
  EXPECT_EQ(Fake(0, 1, 1)->opens, 0);
  // In slave mode nothing is written ahead.
  m->OpenDevices();
  EXPECT_EQ(m->GetBufferTime(), 0u);
  m->SetSyncMode(0);  // opens and starts every device
  EXPECT_TRUE(Fake(0, 1, 1)->TestState(CMDDevice::StateStarted));
  EXPECT_NE(m->GetTimingDevice(), nullptr);
}

TEST_F(Timing, NoticesCheckWhatComesFromOutside) {
  Begin(MakeFakeDevice);
  PerfLog& log = NewLog();
  m->SetSyncMode(2);
  m->StartPerformance(PerfLog::Proc, reinterpret_cast<DWORD_PTR>(&log), 1, 0);
  HWND hwnd = m->GetHWnd();
  SendMessage(hwnd, WM_MD_SYNCCLOCK, 0, 1234);
  SendMessage(hwnd, WM_MD_SYNCCLOCK, 0, -5);                     // no time
  SendMessage(hwnd, WM_MD_SYNCCLOCK, 0, (LPARAM)0x100000000LL);  // beyond the 32-bit clock
  SendMessage(hwnd, WM_MD_SONGPOSITION, 16383, 0);
  SendMessage(hwnd, WM_MD_SONGPOSITION, 16384, 0);  // beyond 14 bits
  auto calls = log.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].code, MD_SYNC_CLOCK);
  EXPECT_EQ(calls[0].from, 0u);
  EXPECT_EQ(calls[0].to, 1234u);
  EXPECT_EQ(calls[1].code, MD_SYNC_SONGPOSITION);
  EXPECT_EQ(m->GetSyncPosition(), 16383u);
  // Outside slave mode the notices are ignored.
  m->SetSyncMode(0);
  size_t before = log.Count();
  SendMessage(hwnd, WM_MD_SYNCCLOCK, 0, 2000);
  SendMessage(hwnd, WM_MD_SYNCSTOP, 0, 0);
  EXPECT_EQ(log.Count(), before);
}

}  // namespace

}  // namespace timing_test
