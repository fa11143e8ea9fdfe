// Wave input: recording from the file input device through the manager's
// recordings, the ring of buffers, and stopping and starting again.

#include <atomic>

#include "portlane/CWaveFile.h"
#include "wave_test_fixture.h"

namespace wavein_test {

using namespace wavetest;
// A batch mate has a ramp of its own.
using wavetest::Ramp;

namespace {

const DWORD kBuffer8 = 22050;  // half a second of format 8

// A recording that writes every wave buffer it gets into a file and keeps
// what it saw.
struct WaveCapture {
  static int Proc(DWORD_PTR user, int, CMDEventData* event) {
    auto* self = reinterpret_cast<WaveCapture*>(user);
    if (event->m_nType != CMDEventData::TypeWaveBuffer) return 1;
    auto* header = reinterpret_cast<WAVEHDR*>(event->m_dwData);
    if (self->writer && self->writer->Write(header) != (long)header->dwBytesRecorded) self->writeErrors++;
    if (event->m_nDevice != 0) self->wrongDevice++;
    self->bytes += header->dwBytesRecorded;
    self->events++;
    return 1;
  }
  CWaveFileWrite* writer = nullptr;
  std::atomic<long> bytes{0};
  std::atomic<int> events{0};
  std::atomic<int> writeErrors{0};
  std::atomic<int> wrongDevice{0};
};

class WaveInTest : public WaveTest {};

}  // namespace

TEST_F(WaveInTest, RecordsTheFileIntoAWaveFileUpToTheStop) {
  const std::string source = TempPath("in_source.wav");
  const std::string recorded = TempPath("in_recorded.wav");
  const std::vector<BYTE> data = Ramp(22050 * 13 / 10);  // 1.3 s
  WriteWav(source, Format(8), data);
  BeginWave("", source, 8);
  ASSERT_GE(m->GetDeviceCount(MD_KIND_WAVE, MD_DIR_INPUT), 1);

  CWaveFileWrite writer;
  writer.SetFilename(recorded.c_str());
  MD_DevFormat format = Format(8);
  writer.SetFormat(&format);
  ASSERT_EQ(writer.Open(0), 1);
  WaveCapture file, meter;
  file.writer = &writer;
  int tag1 = m->StartRecording(WaveCapture::Proc, reinterpret_cast<DWORD_PTR>(&file), 1);
  int tag2 = m->StartRecording(WaveCapture::Proc, reinterpret_cast<DWORD_PTR>(&meter), 0);

  ASSERT_EQ(m->OpenDevice(MD_KIND_WAVE, MD_DIR_INPUT, 0), 1);
  ASSERT_EQ(m->StartDevice(MD_KIND_WAVE, MD_DIR_INPUT, 0), 1);
  ASSERT_TRUE(WaitUntil([&] { return file.bytes >= (long)(2 * kBuffer8); }));
  ASSERT_EQ(m->StopDevice(MD_KIND_WAVE, MD_DIR_INPUT, 0), 1);
  m->StopRecording(tag1);
  m->StopRecording(tag2);
  ASSERT_EQ(writer.Close(), 1);

  // The input delivers whole periods of 64 frames, never a whole number of
  // buffers: what follows the last full buffer came with the stop.
  long total = file.bytes;
  EXPECT_GT(total, (long)(2 * kBuffer8));
  EXPECT_NE(total % (long)kBuffer8, 0) << "the last, partly filled buffer was not handed on";
  EXPECT_EQ(meter.bytes, total);
  EXPECT_EQ(meter.events, file.events);
  EXPECT_EQ(file.writeErrors, 0);
  EXPECT_EQ(file.wrongDevice, 0);

  Wav wav;
  ASSERT_TRUE(ReadWav(recorded, &wav));
  EXPECT_EQ(memcmp(&wav.format, &format, 16), 0);
  ASSERT_EQ((long)wav.data.size(), total);
  // The file as it was, then the silence after its end.
  for (size_t i = 0; i < wav.data.size(); i++) ASSERT_EQ(wav.data[i], i < data.size() ? data[i] : 0) << "byte " << i;
}

TEST_F(WaveInTest, RingFollowsTheFormatAndEveryStopDrainsIt) {
  const std::string source = TempPath("in_ring.wav");
  WriteWav(source, Format(9), Ramp(88200));
  BeginWave("", source, 8);
  ProbeWaveIn* in = In(0);
  WaveCapture capture;
  int tag = m->StartRecording(WaveCapture::Proc, reinterpret_cast<DWORD_PTR>(&capture), 1);

  // Format 9 (88200 bytes a second): half-second buffers of 44100 bytes,
  // each with its header; three of them with the system.
  MD_DevFormat f9 = Format(9);
  ASSERT_EQ(m->SetDeviceFormat(MD_KIND_WAVE, MD_DIR_INPUT, 0, &f9), 1);
  ASSERT_EQ(m->OpenDevice(MD_KIND_WAVE, MD_DIR_INPUT, 0), 1);
  EXPECT_EQ(in->m_dwBufferSize, 44100u);
  EXPECT_EQ(in->m_dwBlockSize, 4 * (44100 + sizeof(WAVEHDR)));
  EXPECT_EQ(in->m_nBuffersQueued, 3);
  EXPECT_EQ(in->m_nNextBuffer, 3);
  for (int i = 0; i < 4; i++) {
    WAVEHDR* header = in->m_pBuffers[i];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(header) % alignof(WAVEHDR), 0u) << i;
    EXPECT_EQ(header->dwBufferLength, 44100u) << i;
    EXPECT_EQ(reinterpret_cast<BYTE*>(header->lpData), in->m_pBlock + 4 * sizeof(WAVEHDR) + i * 44100) << i;
  }

  // A new format on the open device rebuilds the ring; the device stays open.
  MD_DevFormat f8 = Format(8);
  ASSERT_EQ(m->SetDeviceFormat(MD_KIND_WAVE, MD_DIR_INPUT, 0, &f8), 1);
  EXPECT_TRUE(in->TestState(CMDDevice::StateOpen));
  EXPECT_EQ(in->m_dwBufferSize, kBuffer8);
  EXPECT_EQ(in->m_nBuffersQueued, 3);

  // A stop before any start brings the three empty buffers back and hands
  // nothing on.
  ASSERT_EQ(m->StopDevice(MD_KIND_WAVE, MD_DIR_INPUT, 0), 1);
  EXPECT_EQ(in->m_nBuffersQueued, 0);
  EXPECT_EQ(in->TestState(CMDDevice::StateStopping), 0u);
  EXPECT_EQ(capture.events, 0);

  // Started again after a stop, the device records: the ring is queued anew.
  for (int round = 1; round <= 2; round++) {
    SCOPED_TRACE(round);
    long before = capture.bytes;
    ASSERT_EQ(m->StartDevice(MD_KIND_WAVE, MD_DIR_INPUT, 0), 1);
    ASSERT_TRUE(WaitUntil([&] { return capture.bytes >= before + (long)kBuffer8; }));
    ASSERT_EQ(m->StopDevice(MD_KIND_WAVE, MD_DIR_INPUT, 0), 1);
    EXPECT_EQ(in->m_nBuffersQueued, 0);
  }
  m->StopRecording(tag);
  ASSERT_EQ(m->CloseDevice(MD_KIND_WAVE, MD_DIR_INPUT, 0), 1);
  EXPECT_EQ(in->m_pBlock, nullptr);
}

TEST_F(WaveInTest, AnInputThatCannotOpenIsReported) {
  // The file input records from a file that is not there.
  BeginWave("", TempPath("in_missing.wav"), 1);
  ASSERT_GE(m->GetDeviceCount(MD_KIND_WAVE, MD_DIR_INPUT), 1);
  MD_DevCaps caps{};
  EXPECT_EQ(m->GetDeviceCaps(MD_KIND_WAVE, MD_DIR_INPUT, 0, &caps), 1);
  EXPECT_STREQ(caps.szPname, "WAV File In");
  TraceCapture trace;
  EXPECT_EQ(m->OpenDevice(MD_KIND_WAVE, MD_DIR_INPUT, 0), 0);
  EXPECT_TRUE(trace.Has("Error opening WAVE in device 0"));
  EXPECT_TRUE(In(0)->TestState(CMDDevice::StateClosed));
  EXPECT_EQ(In(0)->m_pBlock, nullptr);
}

}  // namespace wavein_test
