// The manager with MIDI streams and input of the media layer, in real time.

#include <algorithm>

#include "portlane_fixture.h"

namespace realtime_test {

namespace {

const int64_t kMs = 1000000;
// How late a message may arrive on a busy machine; early is never allowed.
const int64_t kLateTolerance = 150 * kMs;

struct Recorded {
  static int Proc(DWORD_PTR user, int, CMDEventData* event) {
    auto* self = reinterpret_cast<Recorded*>(user);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->messages.push_back((DWORD)event->m_dwData);
    return 1;
  }
  std::mutex mutex;
  std::vector<DWORD> messages;
};

class RealTime : public ManagerTest {
 protected:
  // What the manager calls back lives until the manager has gone.
  PerfLog log;
  Recorded recorded;
};

BYTE NoteAt(DWORD t) { return (BYTE)(40 + (t / 50) % 40); }

// Emits a note-on on the recording output at every multiple of 50 ms.
void EmitNotes(PerfLog*, int code, DWORD from, DWORD to) {
  if (code <= 0) return;
  MD_EventList list;
  for (DWORD t = (from + 49) / 50 * 50; t < to; t += 50) {
    auto* e = new CMDEventData;
    e->SetMidiData(0x90 | ((DWORD)NoteAt(t) << 8) | (100 << 16));
    e->SetDevice(kRecorderOut);
    e->SetTimeStamp(t);
    list.AddTail(e);
  }
  CPortlane::GetPortlane()->PlayBuffer(list);
}

TEST_F(RealTime, EventsReachTheRecordingDeviceOnTime) {
  Begin(MakeMediaDevice);
  KeepOnly({kRecorderOut}, {});
  PfMediaClearRecorded();
  log.onCall = EmitNotes;
  m->StartPerformance(PerfLog::Proc, reinterpret_cast<DWORD_PTR>(&log), 1, 0);
  ASSERT_EQ(m->OpenDevices(), 1);
  ASSERT_EQ(m->StartDevices(), 1);
  auto* out = static_cast<TestMidiOut*>(m->GetDevice(0, 1, kRecorderOut));
  ASSERT_EQ(m->GetTimingDevice(), out);
  EXPECT_TRUE(WaitUntil([&] { return out->priority == THREAD_PRIORITY_HIGHEST; }));
  int64_t playStartNs = (int64_t)m->GetPlayStartTime() * kMs;

  // Three seconds of notes: 120 ms buffers would have put the last ones
  // more than half a second late.
  const size_t kCount = 60;
  ASSERT_TRUE(PfMediaWaitRecorded(kCount, 20000));
  EXPECT_EQ(m->StopDevices(), 1);
  EXPECT_TRUE(WaitUntil([&] { return out->priority == THREAD_PRIORITY_NORMAL; }));

  auto rec = PfMediaRecorded();
  ASSERT_GE(rec.size(), kCount);
  // The performance was first asked for the window after the two written ahead.
  DWORD first = 200;
  int64_t streamZero = rec[0].dueNs - (int64_t)first * kMs;
  EXPECT_GE(streamZero, playStartNs - 1 * kMs);
  EXPECT_LT(streamZero, playStartNs + 100 * kMs);
  for (size_t i = 0; i < kCount; i++) {
    SCOPED_TRACE(i);
    DWORD t = first + 50 * (DWORD)i;
    EXPECT_EQ(rec[i].bytes, (std::vector<BYTE>{0x90, NoteAt(t), 100}));
    // Exactly on the performance clock, buffer after buffer.
    EXPECT_EQ(rec[i].dueNs - streamZero, (int64_t)t * kMs);
    EXPECT_GE(rec[i].deliveredNs, rec[i].dueNs);
    EXPECT_LE(rec[i].deliveredNs, rec[i].dueNs + kLateTolerance);
  }
  // Every window came from a finished buffer of the timing device, one each.
  EXPECT_EQ((size_t)out->polls.load(), log.Windows().size());
  auto w = log.Windows();
  for (size_t i = 0; i < w.size(); i++) EXPECT_EQ(w[i].from, first + 100 * i);
}

TEST_F(RealTime, StartStopAndPanic) {
  Begin(MakeMediaDevice);
  KeepOnly({kRecorderOut}, {});
  m->StartPerformance(PerfLog::Proc, reinterpret_cast<DWORD_PTR>(&log), 1, 0);
  ASSERT_EQ(m->OpenDevices(), 1);
  ASSERT_EQ(m->StartDevices(), 1);
  const UINT started = CMDDevice::StateOpen | CMDDevice::StateStarted;
  EXPECT_EQ(m->GetDeviceState(0, 1, kRecorderOut), started);
  EXPECT_EQ(m->GetDeviceState(0, 1, kLoopOut), CMDDevice::StateClosed | CMDDevice::StateDisabled);
  ASSERT_TRUE(WaitUntil([&] { return log.Windows().size() >= 3; }));
  EXPECT_EQ(m->IsActive(), 1);

  EXPECT_EQ(m->StopDevices(), 1);
  EXPECT_EQ(m->GetDeviceState(0, 1, kRecorderOut), CMDDevice::StateOpen | CMDDevice::StateStopped);
  EXPECT_EQ(m->GetTimingDevice(), nullptr);
  EXPECT_EQ(m->GetBufferTime(), 0u);
  EXPECT_EQ(m->GetPlayStartTime(), 0u);
  size_t windows = log.Windows().size();

  // Starting again runs the clock again from the new start.
  ASSERT_EQ(m->StartDevices(), 1);
  ASSERT_TRUE(WaitUntil([&] { return log.Windows().size() >= windows + 2; }));
  EXPECT_EQ(m->PauseDevices(), 1);
  EXPECT_EQ(m->GetDeviceState(0, 1, kRecorderOut), CMDDevice::StateOpen | CMDDevice::StatePaused);
  EXPECT_EQ(m->CloseDevices(), 1);
  EXPECT_EQ(m->GetDeviceState(0, 1, kRecorderOut), CMDDevice::StateClosed);

  // Panic goes out at once, also on a closed clock.
  ASSERT_EQ(m->OpenDevice(0, 1, kRecorderOut), 1);
  PfMediaClearRecorded();
  m->OnPanicButton();
  ASSERT_TRUE(PfMediaWaitRecorded(2081, 10000));
  auto rec = PfMediaRecorded();
  ASSERT_EQ(rec.size(), 2081u);
  size_t k = 0;
  for (BYTE channel = 0; channel < 16; channel++) {
    for (BYTE note = 0; note < 128; note++, k++)
      ASSERT_EQ(rec[k].bytes, (std::vector<BYTE>{(BYTE)(0x90 | channel), note, 0})) << k;
    EXPECT_EQ(rec[k++].bytes, (std::vector<BYTE>{(BYTE)(0xB0 | channel), 121, 0}));
    EXPECT_EQ(rec[k++].bytes, (std::vector<BYTE>{(BYTE)(0xB0 | channel), 123, 0}));
  }
  EXPECT_EQ(rec[k].bytes, std::vector<BYTE>{0xFF});
}

void NoteStartState(PerfLog* log, int code, DWORD, DWORD) {
  if (code == MD_SYNC_START)
    log->context = CPortlane::GetPortlane()->GetDeviceState(MD_KIND_MIDI, MD_DIR_OUTPUT, kLoopOut);
}

TEST_F(RealTime, SyncFromAMidiClockThroughTheLoop) {
  Begin(MakeMediaDevice);
  KeepOnly({kLoopOut}, {kLoopIn});
  m->SetSyncMode(2);
  log.onCall = NoteStartState;
  m->StartPerformance(PerfLog::Proc, reinterpret_cast<DWORD_PTR>(&log), 1, 0);
  m->StartRecording(Recorded::Proc, reinterpret_cast<DWORD_PTR>(&recorded), 0);
  ASSERT_EQ(m->OpenDevices(), 1);
  EXPECT_EQ(m->GetBufferTime(), 0u);  // nothing written ahead in slave mode
  ASSERT_EQ(m->StartDevice(MD_KIND_MIDI, MD_DIR_INPUT, kLoopIn), 1);
  m->QueueSlavedPerformance();  // primes the streams
  EXPECT_EQ(log.Windows().size(), 2u);
  EXPECT_EQ(m->GetBufferTime(), 200u);

  auto syncCalls = [&] {
    std::vector<PerfLog::Call> out;
    for (const auto& c : log.Calls())
      if (c.code < 0) out.push_back(c);
    return out;
  };
  m->SendMidiMsg(kLoopOut, 0xFA, 0);  // start: armed until the next clock
  m->SendMidiMsg(kLoopOut, 0x403C90, 0);
  for (int i = 0; i < 3; i++) m->SendMidiMsg(kLoopOut, 0xF8, 0);
  ASSERT_TRUE(WaitUntil([&] { return syncCalls().size() >= 4; }));
  // The stream now runs on its own and polls the performance.
  size_t windows = log.Windows().size();
  ASSERT_TRUE(WaitUntil([&] { return log.Windows().size() >= windows + 2; }));
  m->SendMidiMsg(kLoopOut, 0xFC, 0);
  ASSERT_TRUE(WaitUntil([&] { return syncCalls().size() >= 5; }));

  auto sync = syncCalls();
  ASSERT_EQ(sync.size(), 5u);
  EXPECT_EQ(sync[0].code, MD_SYNC_START);
  EXPECT_EQ(log.context & CMDDevice::StateStarted, CMDDevice::StateStarted);  // started before the notice
  for (int i = 1; i <= 3; i++) {
    EXPECT_EQ(sync[i].code, MD_SYNC_CLOCK);
    EXPECT_EQ(sync[i].from, 0u);
    EXPECT_GE(sync[i].to, sync[i - 1].code == MD_SYNC_CLOCK ? sync[i - 1].to : 0u);
  }
  EXPECT_EQ(sync[4].code, MD_SYNC_STOP);
  // The external stop ends every performance and puts the clock back to 0.
  EXPECT_EQ(m->IsActive(), 0);
  EXPECT_EQ(m->GetBufferTime(), 0u);
  EXPECT_EQ(m->GetDeviceState(0, 1, kLoopOut), CMDDevice::StateOpen);
  // The channel message was recorded; start, clock and stop never are.
  // (The streams closing on the loop send their notes-off, which come back.)
  std::lock_guard<std::mutex> lock(recorded.mutex);
  EXPECT_EQ(std::count(recorded.messages.begin(), recorded.messages.end(), 0x403C90u), 1);
  for (DWORD msg : recorded.messages) EXPECT_LT(msg & 0xFF, 0xF0u) << std::hex << msg;
}

TEST_F(RealTime, AnExternalStartAfterALocateRunsTheReprimedStreams) {
  Begin(MakeMediaDevice);
  KeepOnly({kRecorderOut}, {kLoopIn});
  m->SetSyncMode(2);
  // The engine locates and primes again when an external start arrives.
  log.onCall = [](PerfLog*, int code, DWORD, DWORD) {
    if (code == MD_SYNC_START) CPortlane::GetPortlane()->QueueSlavedPerformance();
  };
  m->StartPerformance(PerfLog::Proc, reinterpret_cast<DWORD_PTR>(&log), 1, 0);
  ASSERT_EQ(m->OpenDevices(), 1);
  m->QueueSlavedPerformance();
  SendMessage(m->GetHWnd(), WM_MD_SYNCSTART, 0, 0);
  EXPECT_EQ(m->GetDeviceState(0, 1, kRecorderOut), CMDDevice::StateOpen | CMDDevice::StateStarted);
  // The windows go on from the new start.
  ASSERT_TRUE(WaitUntil([&] { return log.Windows().size() >= 6; }));
  auto w = log.Windows();
  EXPECT_EQ(w[2].from, 0u);
  EXPECT_EQ(w[4].from, 200u);
  EXPECT_EQ(w[5].from, 300u);
}

}  // namespace

}  // namespace realtime_test
