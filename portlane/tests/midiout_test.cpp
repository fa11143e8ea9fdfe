// MIDI output: the stream buffer format, the stream device through the
// in-process recording output, direct sends and timed notes.

#include <cstring>

#include "midi_fixture.h"

namespace {

const int64_t kMs = 1000000;
// How late a message may arrive on a busy machine; early is never allowed.
const int64_t kLateTolerance = 150 * kMs;

CMDEventData* Midi(DWORD time, DWORD msg, int device = kRecorderOut) {
  auto* e = new CMDEventData;
  e->SetMidiData(msg);
  e->SetTimeStamp(time);
  e->SetDevice(device);
  return e;
}

std::vector<DWORD> Words(CMidiStreamBuffer& buffer) {
  MIDIHDR* h = buffer.GetStreamHeader();
  const DWORD* p = reinterpret_cast<const DWORD*>(h->lpData);
  return std::vector<DWORD>(p, p + h->dwBytesRecorded / 4);
}

// ---------------------------------------------------------------------------
// Stream buffers.

TEST(MidiStreamBuffer, ConvertsAWindowIntoStreamEvents) {
  CMidiStreamBuffer buffer(1000, 1100);
  buffer.AddStreamData(Midi(1000, 0x403C90));
  buffer.AddStreamData(Midi(1010, 0x403E90));
  buffer.AddStreamData(Midi(1010, 0x404090));  // same time: delta 0
  buffer.AddStreamData(Midi(990, 0x003C80));   // late: sounds with the one before
  auto* sysex = new CMDEventData;
  const BYTE bytes[5] = {0xF0, 0x43, 0x10, 0x4C, 0xF7};
  sysex->SetSysExData(bytes, 5);
  sysex->SetTimeStamp(1050);
  buffer.AddStreamData(sysex);
  auto* start = new CMDEventData;
  MD_WaveParams params{};
  params.player = reinterpret_cast<CWavePlay*>((uintptr_t)0x1122334455667788ull);
  start->SetWaveStart(&params);
  start->SetTimeStamp(1060);
  buffer.AddStreamData(start);
  auto* meta = new CMDEventData;  // never meant for a device: a no-op
  meta->SetFileMeta(7);
  meta->SetTimeStamp(1070);
  buffer.AddStreamData(meta);
  ASSERT_EQ(buffer.GetCount(), 7);

  ASSERT_EQ(buffer.CapStreamBuffer(), 1);
  EXPECT_EQ(buffer.GetCount(), 0);
  std::vector<DWORD> expected = {
      0,  0, 0x00403C90,                          //
      10, 0, 0x00403E90,                          //
      0,  0, 0x00404090,                          //
      0,  0, 0x00003C80,                          //
      40, 0, 0x80000005, 0x4C1043F0, 0x000000F7,  // 5 bytes of system exclusive: 3 + 2 words
  };
  const DWORD waveStart = (DWORD)(4 + sizeof(void*));
  expected.insert(expected.end(), {10, 0, 0xC2000000 | waveStart, 1});
  if (sizeof(void*) == 8)
    expected.insert(expected.end(), {0x55667788, 0x11223344});
  else
    expected.push_back((DWORD)(uintptr_t)params.player);
  expected.insert(expected.end(), {10, 0, 0x02000000,    // the file meta event
                                   30, 0, 0x02000000});  // closing no-op at the end time
  EXPECT_EQ(Words(buffer), expected);
  MIDIHDR* h = buffer.GetStreamHeader();
  EXPECT_EQ(h->dwBufferLength, expected.size() * 4);
  EXPECT_EQ(h->dwFlags, 0u);
  EXPECT_EQ(CMidiStreamBuffer::GetBufferFromHeader(h), &buffer);
  EXPECT_EQ(CMidiStreamBuffer::GetBufferFromHeader(nullptr), nullptr);
}

TEST(MidiStreamBuffer, AnEmptyWindowStillLastsItsLength) {
  CMidiStreamBuffer buffer(200, 300);
  ASSERT_EQ(buffer.CapStreamBuffer(), 1);
  EXPECT_EQ(Words(buffer), (std::vector<DWORD>{100, 0, 0x02000000}));
  // Events that run past the end make the closing delta 0.
  CMidiStreamBuffer late(200, 300);
  late.AddStreamData(Midi(300, 0x90));
  ASSERT_EQ(late.CapStreamBuffer(), 1);
  EXPECT_EQ(Words(late), (std::vector<DWORD>{100, 0, 0x90, 0, 0, 0x02000000}));
}

// ---------------------------------------------------------------------------
// The stream device.

class MidiOutTest : public MidiTest {
 protected:
  PerfLog log;  // lives until the manager has gone
};

BYTE NoteAt(DWORD t) { return (BYTE)(40 + (t / 50) % 40); }

// A note-on at every multiple of 50 ms, and a system exclusive message at 500.
void EmitNotes(PerfLog*, int code, DWORD from, DWORD to) {
  if (code <= 0) return;
  MD_EventList list;
  for (DWORD t = (from + 49) / 50 * 50; t < to; t += 50) {
    list.AddTail(Midi(t, 0x90 | ((DWORD)NoteAt(t) << 8) | (100 << 16)));
    if (t == 500) {
      const BYTE bytes[6] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
      auto* sysex = new CMDEventData;
      sysex->SetSysExData(bytes, 6);
      sysex->SetTimeStamp(t);
      sysex->SetDevice(kRecorderOut);
      list.AddTail(sysex);
    }
  }
  CPortlane::GetPortlane()->PlayBuffer(list);
}

TEST_F(MidiOutTest, EventsPlayOnTimeAndEveryBufferPolls) {
  Begin(MakeMidiDevice);
  KeepOnly({kRecorderOut}, {});
  PfMediaClearRecorded();
  log.onCall = EmitNotes;
  m->StartPerformance(PerfLog::Proc, reinterpret_cast<DWORD_PTR>(&log), 1, 0);
  ASSERT_EQ(m->OpenDevices(), 1);
  ASSERT_EQ(m->StartDevices(), 1);
  ProbeMidiOut* out = Out(kRecorderOut);
  ASSERT_EQ(m->GetTimingDevice(), out);
  EXPECT_TRUE(WaitUntil([&] { return out->Priority() == THREAD_PRIORITY_HIGHEST; }));
  int64_t playStartNs = (int64_t)m->GetPlayStartTime() * kMs;

  const size_t kNotes = 40;  // two seconds
  ASSERT_TRUE(PfMediaWaitRecorded(kNotes + 1, 20000));
  EXPECT_EQ(m->StopDevices(), 1);
  EXPECT_TRUE(WaitUntil([&] { return out->Priority() == THREAD_PRIORITY_NORMAL; }));

  auto rec = PfMediaRecorded();
  ASSERT_GE(rec.size(), kNotes + 1);
  // The first window asked for is the one after the two written ahead.
  DWORD first = 200;
  int64_t streamZero = rec[0].dueNs - (int64_t)first * kMs;
  EXPECT_GE(streamZero, playStartNs - 1 * kMs);
  EXPECT_LT(streamZero, playStartNs + 100 * kMs);
  size_t k = 0;
  for (DWORD t = first; k <= kNotes; t += 50) {
    SCOPED_TRACE(t);
    EXPECT_EQ(rec[k].bytes, (std::vector<BYTE>{0x90, NoteAt(t), 100}));
    EXPECT_EQ(rec[k].dueNs - streamZero, (int64_t)t * kMs);
    EXPECT_GE(rec[k].deliveredNs, rec[k].dueNs);
    EXPECT_LE(rec[k].deliveredNs, rec[k].dueNs + kLateTolerance);
    k++;
    if (t == 500) {
      EXPECT_EQ(rec[k].bytes, (std::vector<BYTE>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
      EXPECT_EQ(rec[k].dueNs - streamZero, 500 * kMs);
      k++;
    }
  }
  // Windows follow each other, one per finished buffer.
  auto w = log.Windows();
  for (size_t i = 0; i < w.size(); i++) EXPECT_EQ(w[i].from, first + 100 * i);
}

TEST_F(MidiOutTest, BuffersAreTakenOnlyWhileTheStreamIsOpenOrRunning) {
  Begin(MakeMidiDevice);
  KeepOnly({kRecorderOut}, {});
  ProbeMidiOut* out = Out(kRecorderOut);
  MD_EventList list;
  list.AddTail(Midi(0, 0x403C90));
  EXPECT_EQ(out->PlayData(&list, 0, 100), 0);  // closed
  EXPECT_EQ(list.GetCount(), 1);

  ASSERT_EQ(m->OpenDevice(0, 1, kRecorderOut), 1);
  PfMediaClearRecorded();
  list.AddTail(Midi(99, 0x403E90));
  list.AddTail(Midi(100, 0x404090));           // the window end: waits for the next window
  EXPECT_EQ(out->PlayData(&list, 0, 100), 1);  // open: taken before the start
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetHead()->m_dwTimeStamp, 100u);
  ASSERT_EQ(m->StartDevice(0, 1, kRecorderOut), 1);
  // A wave start whose player is gone is passed over.
  auto* start = new CMDEventData;
  MD_WaveParams params{};
  params.player = reinterpret_cast<CWavePlay*>(&params);
  start->SetWaveStart(&params);
  start->SetTimeStamp(150);
  list.AddTail(start);
  list.AddTail(Midi(160, 0x404290));
  EXPECT_EQ(out->PlayData(&list, 100, 200), 1);
  EXPECT_TRUE(list.IsEmpty());
  ASSERT_TRUE(PfMediaWaitRecorded(4, 5000));
  auto rec = PfMediaRecorded();
  EXPECT_EQ(rec[1].dueNs - rec[0].dueNs, 99 * kMs);
  EXPECT_EQ(rec[2].dueNs - rec[0].dueNs, 100 * kMs);
  EXPECT_EQ(rec[3].dueNs - rec[0].dueNs, 160 * kMs);

  list.AddTail(Midi(200, 0x90));
  ASSERT_EQ(m->PauseDevice(0, 1, kRecorderOut), 1);
  EXPECT_EQ(out->PlayData(&list, 200, 300), 0);
  ASSERT_EQ(m->StopDevice(0, 1, kRecorderOut), 1);
  EXPECT_EQ(out->PlayData(&list, 200, 300), 0);
  EXPECT_EQ(list.GetCount(), 1);

  // Following an external clock, a stopped stream takes buffers too; they
  // play when it starts again.
  m->SetSyncMode(2);
  PfMediaClearRecorded();
  EXPECT_EQ(out->PlayData(&list, 200, 300), 1);
  EXPECT_TRUE(list.IsEmpty());
  ASSERT_EQ(m->StartDevice(0, 1, kRecorderOut), 1);
  ASSERT_TRUE(PfMediaWaitRecorded(1, 5000));
  EXPECT_EQ(PfMediaRecorded()[0].bytes, (std::vector<BYTE>{0x90, 0, 0}));
}

TEST_F(MidiOutTest, ClosingWithQueuedBuffersAndOpeningAgain) {
  Begin(MakeMidiDevice);
  KeepOnly({kRecorderOut}, {});
  ProbeMidiOut* out = Out(kRecorderOut);
  TraceCapture trace;
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    ASSERT_EQ(m->OpenDevice(0, 1, kRecorderOut), 1);
    // Buffers queued on a stream that never starts come back when it closes.
    for (DWORD t = 0; t < 500; t += 100) {
      MD_EventList list;
      list.AddTail(Midi(t, 0x403C90));
      ASSERT_EQ(out->PlayData(&list, t, t + 100), 1);
    }
    ASSERT_EQ(m->CloseDevice(0, 1, kRecorderOut), 1);
  }
  // The stream of the last open plays as usual, and stops without waiting.
  PfMediaClearRecorded();
  ASSERT_EQ(m->OpenDevice(0, 1, kRecorderOut), 1);
  MD_EventList list;
  list.AddTail(Midi(10, 0x403C90));
  ASSERT_EQ(out->PlayData(&list, 0, 100), 1);
  ASSERT_EQ(m->StartDevice(0, 1, kRecorderOut), 1);
  ASSERT_TRUE(PfMediaWaitRecorded(1, 5000));
  list.AddTail(Midi(5000, 0x403C90));  // queued far ahead
  ASSERT_EQ(out->PlayData(&list, 100, 10000), 1);
  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(m->StopDevice(0, 1, kRecorderOut), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4));
  EXPECT_EQ(m->CloseDevice(0, 1, kRecorderOut), 1);
  // Only the first note played (the stop then turned it off).
  size_t notes = 0;
  for (const PfRecordedMidi& r : PfMediaRecorded()) notes += r.bytes == std::vector<BYTE>{0x90, 0x3C, 0x40};
  EXPECT_EQ(notes, 1u);
  for (const std::string& line : trace.All()) EXPECT_EQ(line.find("MIDI stream"), std::string::npos) << line;
}

TEST_F(MidiOutTest, DirectSendsAndTimedNotes) {
  Begin(MakeMidiDevice);
  KeepOnly({kRecorderOut}, {});
  ProbeMidiOut* out = Out(kRecorderOut);
  TraceCapture trace;
  // Closed: nothing goes out and nothing is reported.
  EXPECT_EQ(out->PlayMidi(0x403C90), 0);
  EXPECT_EQ(out->PlayNote(0x403C90, 100), 0);
  EXPECT_TRUE(trace.All().empty());

  ASSERT_EQ(m->OpenDevice(0, 1, kRecorderOut), 1);
  PfMediaClearRecorded();
  BYTE sysex[3] = {0xF0, 0x01, 0xF7};
  EXPECT_EQ(out->PlaySysEx(sysex, 3), 0);
  // A second note within the first one's duration ends with it.
  EXPECT_EQ(out->PlayNote(0x643C90, 300), 1);
  EXPECT_EQ(out->PlayNote(0x644091, 2000), 1);
  ASSERT_TRUE(PfMediaWaitRecorded(4, 5000));
  auto rec = PfMediaRecorded();
  ASSERT_EQ(rec.size(), 4u);
  EXPECT_EQ(rec[0].bytes, (std::vector<BYTE>{0x90, 0x3C, 0x64}));
  EXPECT_EQ(rec[1].bytes, (std::vector<BYTE>{0x91, 0x40, 0x64}));
  EXPECT_EQ(rec[2].bytes, (std::vector<BYTE>{0x90, 0x3C, 0}));
  EXPECT_EQ(rec[3].bytes, (std::vector<BYTE>{0x91, 0x40, 0}));
  EXPECT_GE(rec[2].dueNs - rec[0].dueNs, 300 * kMs - 2 * kMs);
  EXPECT_LT(rec[3].dueNs - rec[0].dueNs, 1500 * kMs);
  // A note whose turn-off cannot be timed is turned off at once.
  PfMediaClearRecorded();
  EXPECT_EQ(out->PlayNote(0x643C90, 0), 0);
  ASSERT_TRUE(PfMediaWaitRecorded(2, 5000));
  EXPECT_EQ(PfMediaRecorded()[1].bytes, (std::vector<BYTE>{0x90, 0x3C, 0}));

  // A device that goes away refuses sends, and cannot be opened again.
  PfMediaTestUnplug(false, kRecorderOut, true);
  EXPECT_EQ(out->PlayMidi(0x403C90), 0);
  EXPECT_TRUE(trace.Has("Error sending MIDI short message on device 1"));
  EXPECT_EQ(m->CloseDevice(0, 1, kRecorderOut), 1);
  EXPECT_EQ(m->OpenDevice(0, 1, kRecorderOut), 0);
  EXPECT_TRUE(trace.Has("Error opening MIDI stream device 1"));
  PfMediaTestUnplug(false, kRecorderOut, false);
  EXPECT_EQ(m->OpenDevice(0, 1, kRecorderOut), 1);
}

TEST_F(MidiOutTest, DeviceCaps) {
  UseTestDevices();
  MD_DevCaps caps{};
  ASSERT_EQ(CMidiOut::GetDeviceCaps(kRecorderOut, &caps), 1);
  EXPECT_STREQ(caps.szPname, "Recording MIDI Out");
  TraceCapture trace;
  EXPECT_EQ(CMidiOut::GetDeviceCaps(999, &caps), 0);
  EXPECT_EQ(CMidiOut::GetDeviceCaps(0, nullptr), 0);
  EXPECT_TRUE(trace.Has("Error getting MIDI out caps for device 999"));
}

}  // namespace
