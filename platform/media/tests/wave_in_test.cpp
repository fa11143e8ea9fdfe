/*
 * Records from WAV files through the wave input calls and compares what lands in the buffers with
 * the samples written to the file. A test writes its file, points the input device at it with
 * UseDevices, opens the device, queues buffers and starts it; the callback log then tells when
 * buffers have come back and may be read. Besides plain recording, the tests cover format
 * conversion, stopping and resuming, and damaged files or wrong calls that must be refused.
 */
#include "wave_fixture.h"

using namespace wavetest;

namespace {

// Makes samples that show a gap, a repeat or a swap. Values run from 1 to 30000, so none can pass
// for silence and all fit 16 bits: sample 566 is 29999 and sample 567 wraps to 52. As 53 and 30000
// share no factor, no value comes twice within 30000 samples.
std::vector<int16_t> Ramp(size_t n) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = (int16_t)(1 + (i * 53) % 30000);
  return s;
}

// Owns the sample memory and the headers that point into it. Both vectors get their full size at
// construction and must not grow later: the device is handed the address of a header, and the
// tests compare that address with the one the callback reports.
struct Buffers {
  explicit Buffers(size_t count, size_t bytes) : data(count, std::vector<BYTE>(bytes)), headers(count) {
    for (size_t i = 0; i < count; ++i) {
      headers[i] = WAVEHDR{};
      headers[i].lpData = reinterpret_cast<LPSTR>(data[i].data());
      headers[i].dwBufferLength = (DWORD)bytes;
    }
  }
  // Prepares a header and queues it, in that order, because an unprepared buffer is refused. A
  // failed ASSERT leaves only this method, and the calling test runs on. A changed dwBufferLength
  // has to be set before this call.
  void Add(HWAVEIN in, size_t i) {
    ASSERT_EQ(waveInPrepareHeader(in, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(in, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  std::vector<std::vector<BYTE>> data;
  std::vector<WAVEHDR> headers;
};

TEST(WaveInput, FileArrivesInTheBuffersInOrder) {
  const std::string path = TempPath("in_ramp.wav");
  WAVEFORMATEX f = Format(22050, 1, 16);
  std::vector<int16_t> ramp = Ramp(6615);  // 0.3 s
  WriteWav(path, f, Bytes16(ramp));
  UseDevices("", path, 4);
  ASSERT_EQ(waveInGetNumDevs(), 1u);
  WAVEINCAPS caps;
  ASSERT_EQ(waveInGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "WAV File In");

  Log log;
  HWAVEIN in;
  ASSERT_EQ(waveInOpen(&in, 0, &f, log.Callback(), log.Instance(), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  // Each buffer holds 1000 frames of 2 bytes. The file's 6615 frames fill six of them and 615
  // frames of the seventh; the remaining 1385 frames must be zeros.
  Buffers b(8, 2000);  // 8000 frames: the file, then silence
  for (size_t i = 0; i < 8; ++i) b.Add(in, i);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  ASSERT_TRUE(log.WaitFor(WIM_DATA, 8));
  auto got = log.Of(WIM_DATA);
  std::vector<int16_t> recorded;
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(got[i].param1, reinterpret_cast<DWORD_PTR>(&b.headers[i])) << i;
    EXPECT_EQ(got[i].handle, reinterpret_cast<HDRVR>(in));
    EXPECT_EQ(b.headers[i].dwBytesRecorded, 2000u);
    // Comparing all the flags also proves that WHDR_INQUEUE is gone.
    EXPECT_EQ(b.headers[i].dwFlags, WHDR_PREPARED | WHDR_DONE);
    std::vector<int16_t> s = Samples16(b.data[i]);
    recorded.insert(recorded.end(), s.begin(), s.end());
  }
  std::vector<int16_t> expected = ramp;
  expected.resize(8000, 0);
  EXPECT_EQ(recorded, expected);
  ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  // The log is a local that the callback writes to, so the test waits for the last message before
  // leaving.
  ASSERT_TRUE(log.WaitFor(WIM_CLOSE, 1));
  EXPECT_EQ(log.Of(WIM_OPEN).size(), 1u);
}

TEST(WaveInput, ConvertsTheFileToTheFormatAskedFor) {
  const std::string path = TempPath("in_half.wav");
  // A constant level makes the conversion easy to check: 16384 / 256 + 128 = 192 in unsigned 8-bit
  // samples, where silence is 128. Going from 22050 to 11025 Hz halves the 2205 frames to about
  // 1102.
  WriteWav(path, Format(22050, 1, 16), Bytes16(std::vector<int16_t>(2205, 16384)));
  UseDevices("", path, 4);
  WAVEFORMATEX f = Format(11025, 2, 8);
  Log log;
  HWAVEIN in;
  ASSERT_EQ(waveInOpen(&in, 0, &f, log.Callback(), log.Instance(), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  Buffers b(1, 2 * 1500);  // 1500 frames: 1102 of the file at half its rate, then silence
  b.Add(in, 0);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  ASSERT_TRUE(log.WaitFor(WIM_DATA, 1));
  const std::vector<BYTE>& d = b.data[0];
  size_t frames = 0;
  // Counts the frames at full level; the mono file must appear alike in both channels.
  while (frames < 1500 && d[2 * frames] == 192) {
    EXPECT_EQ(d[2 * frames + 1], 192);
    ++frames;
  }
  EXPECT_NEAR((double)frames, 1102.0, 2.0);
  // Starts one frame after the first that differs, as that frame may hold a value between the
  // level and silence.
  for (size_t i = 2 * frames + 2; i < d.size(); ++i) ASSERT_EQ(d[i], 128) << i;  // silence after the end
  ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

TEST(WaveInput, StopReturnsThePartBufferAndInputResumesWhereItStopped) {
  const std::string path = TempPath("in_resume.wav");
  WAVEFORMATEX f = Format(22050, 1, 16);
  std::vector<int16_t> ramp = Ramp(22050);
  WriteWav(path, f, Bytes16(ramp));
  UseDevices("", path);

  Log log;
  HWAVEIN in;
  ASSERT_EQ(waveInOpen(&in, 0, &f, log.Callback(), log.Instance(), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  // The second buffer keeps this full size, a whole second of sound, so that the stop comes long
  // before it is full.
  Buffers b(4, 2 * 22050);
  // A short first buffer shows that recording runs. The device records in
  // periods of 64 frames, so the period that fills it also reaches the next.
  b.headers[0].dwBufferLength = 2 * 100;
  // By the example of 64-frame periods, two periods bring 128 frames: 100 fill the first buffer
  // and 28 go to the second. This third one should still be untouched at the stop.
  b.headers[2].dwBufferLength = 2 * 1000;
  for (size_t i = 0; i < 3; ++i) b.Add(in, i);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  ASSERT_TRUE(log.WaitFor(WIM_DATA, 1));
  ASSERT_EQ(waveInStop(in), MMSYSERR_NOERROR);
  ASSERT_TRUE(log.WaitFor(WIM_DATA, 2));  // the second, partly filled
  DWORD part = b.headers[1].dwBytesRecorded;
  EXPECT_GT(part, 0u);
  EXPECT_LT(part, b.headers[1].dwBufferLength);
  EXPECT_EQ(b.headers[2].dwFlags, WHDR_PREPARED | WHDR_INQUEUE);  // the empty one stays
  // The third buffer is still queued, so neither closing the device nor unpreparing that header is
  // allowed yet.
  EXPECT_EQ(waveInClose(in), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInUnprepareHeader(in, &b.headers[2], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);

  // Started again, input goes on from where it stopped.
  b.headers[3].dwBufferLength = 2 * 300;
  b.Add(in, 3);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  ASSERT_TRUE(log.WaitFor(WIM_DATA, 3));
  // Unlike the stop above, a reset also hands back buffers that hold nothing, which leaves the
  // queue empty for the close.
  ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);  // returns the fourth
  ASSERT_TRUE(log.WaitFor(WIM_DATA, 4));
  auto got = log.Of(WIM_DATA);
  EXPECT_EQ(got[2].param1, reinterpret_cast<DWORD_PTR>(&b.headers[2]));
  EXPECT_EQ(got[3].param1, reinterpret_cast<DWORD_PTR>(&b.headers[3]));
  std::vector<int16_t> recorded;
  // Joins only the recorded part of each buffer, with bytes halved to samples. A sample lost or
  // repeated across the stop would break the match with the ramp.
  for (size_t i = 0; i < 3; ++i) {
    std::vector<int16_t> s = Samples16(b.data[i]);
    recorded.insert(recorded.end(), s.begin(), s.begin() + b.headers[i].dwBytesRecorded / 2);
  }
  // Keeps std::equal from reading past the end of the ramp.
  ASSERT_LE(recorded.size(), ramp.size());
  EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), ramp.begin()));
  EXPECT_GT(b.headers[2].dwBytesRecorded, 0u);
  ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  ASSERT_TRUE(log.WaitFor(WIM_CLOSE, 1));
}

TEST(WaveInput, RefusesFilesAndCallsItCannotServe) {
  WAVEFORMATEX f = Format(22050, 1, 16);
  std::vector<BYTE> good(100, 1);
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
  };
  // Writes a WAV file and returns its raw bytes, which the cases below then damage. The 4096 bytes
  // are ample for these small files, and the resize cuts them to what was read.
  auto file = [&](const WAVEFORMATEX& format, const std::vector<BYTE>& data) {
    std::string p = TempPath("in_case.wav");
    WriteWav(p, format, data);
    FILE* fp = fopen(p.c_str(), "rb");
    std::vector<BYTE> all(4096);
    all.resize(fread(all.data(), 1, all.size(), fp));
    fclose(fp);
    return all;
  };
  std::vector<BYTE> valid = file(f, good);
  WAVEFORMATEX adpcm = f;
  adpcm.wFormatTag = 2;
  // The first 36 bytes are the RIFF header (12) and the format chunk (8 + 16), so the file ends
  // where the data chunk would begin.
  std::vector<BYTE> noData(valid.begin(), valid.begin() + 36);
  std::vector<BYTE> hugeFormat = valid;
  hugeFormat[16] = 0xFF;  // the format chunk claims more than the file
  hugeFormat[17] = 0xFF;
  std::vector<BYTE> notRiff = valid;
  notRiff[0] = 'X';
  const Case cases[] = {
      {"empty file", {}},
      {"not RIFF", notRiff},
      {"not PCM", file(adpcm, good)},
      {"no data chunk", noData},
      {"format chunk past the end", hugeFormat},
      {"cut inside the header", std::vector<BYTE>(valid.begin(), valid.begin() + 20)},
  };
  const std::string path = TempPath("in_bad.wav");
  for (const Case& c : cases) {
    FILE* fp = fopen(path.c_str(), "wb");
    if (!c.bytes.empty()) fwrite(c.bytes.data(), 1, c.bytes.size(), fp);
    fclose(fp);
    UseDevices("", path);
    // Starts as a non-null value, so that the null found afterwards shows that the failed open
    // cleared it.
    HWAVEIN in = reinterpret_cast<HWAVEIN>(1);
    EXPECT_EQ(waveInOpen(&in, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER) << c.what;
    EXPECT_EQ(in, nullptr) << c.what;
  }
  UseDevices("", TempPath("in_missing.wav"));
  HWAVEIN in;
  EXPECT_EQ(waveInOpen(&in, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);

  // A data chunk that claims more than the file holds keeps what is there.
  std::vector<BYTE> cut = valid;
  // Raises the low byte of the data chunk's size from 100 to 255, while only 100 bytes follow.
  cut[40] = 0xFF;
  {
    FILE* fp = fopen(path.c_str(), "wb");
    fwrite(cut.data(), 1, cut.size(), fp);
    fclose(fp);
  }
  UseDevices("", path);
  ASSERT_EQ(waveInOpen(&in, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::vector<BYTE> data(3);
  WAVEHDR h{};
  h.lpData = reinterpret_cast<LPSTR>(data.data());
  h.dwBufferLength = 1;  // not a whole frame
  // The length is wrong as well, but the missing preparation is what gets reported; the length
  // error shows only once the header is prepared.
  EXPECT_EQ(waveInAddBuffer(in, &h, sizeof h), WAVERR_UNPREPARED);
  ASSERT_EQ(waveInPrepareHeader(in, &h, sizeof h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInAddBuffer(in, &h, sizeof h), MMSYSERR_INVALPARAM);
  // A query only asks whether the format would do, so it needs no place for a handle.
  EXPECT_EQ(waveInOpen(nullptr, 0, &f, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
  WAVEFORMATEX bad = Format(22050, 4, 16);
  EXPECT_EQ(waveInOpen(nullptr, 0, &bad, 0, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
  ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInStart(in), MMSYSERR_INVALHANDLE);

  // Without the setting and without a sound card there is no input device.
  UseDevices("");
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
}

}  // namespace
