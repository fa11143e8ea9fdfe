// Recording and playback through the layer's file devices: fixtures made by
// sox, results read back with sox and soxi and compared sample by sample.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/profile.h"
#include "platform/wave.h"
#include "platform/wave_testing.h"
#include "sonmira/transport.h"
#include "support.h"

namespace {

std::string Shell(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

long Soxi(const std::string& flag, const std::string& path) {
  const std::string out = Shell("soxi " + flag + " '" + path + "' 2>/dev/null");
  return out.empty() ? -1 : atol(out.c_str());
}

// The 16-bit samples of a wave file, as sox reads them.
std::vector<int16_t> SoxSamples(const std::string& path) {
  const std::string raw = path + ".s16";
  Shell("sox '" + path + "' -t raw -e signed -b 16 '" + raw + "'");
  std::vector<int16_t> v;
  if (FILE* f = fopen(raw.c_str(), "rb")) {
    int16_t s;
    while (fread(&s, 2, 1, f) == 1) v.push_back(s);
    fclose(f);
  }
  return v;
}

std::string Bytes(const std::string& path) {
  std::string s;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
  }
  return s;
}

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    Pump();
    if (done()) return true;
    usleep(2000);
  }
  return done();
}

void Settle(int ms) {
  WaitFor([] { return false; }, ms);
}

struct Transport : ::testing::Test {
  std::string dir;
  EditorRun* run = nullptr;
  void Devices(const std::string& in, const std::string& out, int speed) {
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    auto set = [](const char* name, const std::string& v) {
      if (v.empty())
        unsetenv(name);
      else
        setenv(name, v.c_str(), 1);
    };
    set("PF_MEDIA_WAVE_IN_FILE", in);
    set("PF_MEDIA_WAVE_OUT_FILE", out);
    set("PF_MEDIA_WAVE_FILE_SPEED", speed > 1 ? std::to_string(speed) : "");
    ASSERT_TRUE(PfWaveTestReset());
  }
  void Start() {
    run = new EditorRun();
    ASSERT_EQ(run->started, 1);
    MoveWindow(Ed().frame, 0, 0, 800, 560, TRUE);
    Pump();
  }
  void SetUp() override { dir = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
  void TearDown() override {
    BoxAnswer() = 0;
    g_diskLimit = GetDiskLimit;
    for (int i = 0; i < obj_GetWaveCount(); ++i) obj_GetWave(0, i)->modified = 0;
    delete run;
    run = nullptr;
    Devices("", "", 1);
  }
  std::string Sox(const std::string& name, const std::string& args) {
    const std::string path = dir + "/" + name;
    EXPECT_EQ(system(("sox -n " + args.substr(0, args.find('|')) + " '" + path + "' " + args.substr(args.find('|') + 1))
                         .c_str()),
              0);
    return path;
  }
  HWND Open(const std::string& path) {
    OpenFiles({path});
    Pump();
    HWND w = ActiveChild();
    EXPECT_TRUE(IsWaveWindow(w));
    return w;
  }
  WaveObject* Wave(HWND w) { return obj_GetWave(0, WaveOfWindow(w)); }
  void Command(UINT id) {
    SendMessage(Ed().frame, WM_COMMAND, id, 0);
    Pump();
  }
  // Starts a play that may be over in a few milliseconds (the file device runs
  // twenty times faster): its state is looked at before a pump can take the
  // device's end notice, which a loaded machine delivers within one pump.
  void Play(UINT id) { SendMessage(Ed().frame, WM_COMMAND, id, 0); }
};

// Where the run of samples `part` first appears in `whole`, or -1.
long Find(const std::vector<int16_t>& whole, const std::vector<int16_t>& part, size_t n) {
  n = std::min(n, part.size());
  for (size_t at = 0; at + n <= whole.size(); ++at)
    if (std::equal(part.begin(), part.begin() + (long)n, whole.begin() + (long)at)) return (long)at;
  return -1;
}

}  // namespace

TEST(RecordBuffers, SizeFollowsTheRateAndLimitsAreSixtyFourBit) {
  EXPECT_EQ(RecordBufferSize(176400), 22048u);  // 44100 Hz stereo 16 bits
  EXPECT_EQ(RecordBufferSize(8000), 1024u);
  EXPECT_EQ(RecordBufferSize(11025), 1376u);
  struct Case {
    uint64_t free;
    uint32_t limit;
  };
  const Case cases[] = {{2500000, 500000},
                        {1999999, 0},
                        {2000000, 0},
                        {5ull << 30, 0x7FFF0000u},
                        // Past 4 GB: a 32-bit count would see one megabyte.
                        {(4ull << 30) + 3000000, 0x7FFF0000u}};
  for (const Case& c : cases) {
    g_diskLimit = [](const char*) -> uint64_t { return 0; };
    static uint64_t value;
    value = c.free;
    g_diskLimit = [](const char*) { return value; };
    EXPECT_EQ(RecordLimit("/tmp/x.wav"), c.limit) << c.free;
  }
  g_diskLimit = GetDiskLimit;
}

TEST_F(Transport, RecordingStartsPausedWritesWhenReleasedAndStopLeavesTheWave) {
  // The input device runs from the start, paused or not, and gives silence
  // once its file ends: the file lasts ten seconds at twice the real rate, far
  // past the pause of a slow run (over a second under ThreadSanitizer at high
  // load), and twice the real rate leaves the editor over a quarter of a
  // second to hand back its five buffers before the device has none to fill.
  const std::string in = Sox("in.wav", "-r 22050 -c 1 -b 16|synth 20 sine 440 vol 0.5");
  const std::string target = Sox("take.wav", "-r 22050 -c 1 -b 16|trim 0 0.2");
  Devices(in, "", 2);
  Start();
  const std::string before = Bytes(target);
  HWND w = Open(target);
  ASSERT_TRUE(w);
  BoxAnswer() = IDYES;  // record over the wave that has sound
  Command(150);
  // Until the recording ends complete, the wave's file is left as it was.
  EXPECT_EQ(Bytes(target), before);
  WaveObject* wave = Wave(w);
  ASSERT_TRUE(wave);
  EXPECT_EQ(wave->transport, 2);
  EXPECT_TRUE(TransportPaused());
  EXPECT_EQ(TransportWindow(), w);
  EXPECT_EQ(RecordingBufferSize(), RecordBufferSize(44100));
  EXPECT_FALSE(IsWindowEnabled(Ed().client));
  EXPECT_EQ(DisplayTimerCount(), 1);
  PositionRecord pos;
  Settle(150);
  ASSERT_EQ(UpdateTimePosition(wave->id, &pos), 0);
  EXPECT_EQ(pos.position, 0) << "nothing is written while paused";
  Command(153);
  EXPECT_FALSE(TransportPaused());
  ASSERT_TRUE(WaitFor([&] { return UpdateTimePosition(wave->id, &pos) == 0 && pos.position > 11025; }));
  Command(154);
  wave = Wave(w);
  ASSERT_TRUE(wave);
  EXPECT_EQ(wave->transport, 0);
  EXPECT_EQ(DisplayTimerCount(), 0);
  EXPECT_TRUE(IsWindowEnabled(Ed().client));
  // soxi reads the file; its samples are a stretch of the input.
  const long samples = Soxi("-s", target);
  EXPECT_GT(samples, 5512);
  EXPECT_EQ(samples, (long)wave->format.dataLength);
  EXPECT_EQ(Soxi("-r", target), 22050);
  const std::vector<int16_t> got = SoxSamples(target), source = SoxSamples(in);
  ASSERT_EQ((long)got.size(), samples);
  const long at = Find(source, got, 200);
  ASSERT_GE(at, 0);
  for (long i = 0; i < samples && at + i < (long)source.size(); ++i) ASSERT_EQ(got[i], source[at + i]) << i;
  // Nothing is left of the file written during the recording.
  EXPECT_EQ(Shell("ls '" + dir + "' | grep -c rec"), "0\n");
}

// An input in another format (44.1 kHz 16-bit stereo) recorded into a new
// take in the default record format (11,025 Hz 8-bit mono): the take holds the
// input's sound in the take's format, as sox reads it.
TEST_F(Transport, AnInputInAnotherFormatIsRecordedInTheTakesFormat) {
  const std::string in = Sox("in.wav", "-r 44100 -c 2 -b 16|synth 20 sine 440 vol 0.5");
  Devices(in, "", 2);
  Start();
  static std::string take;
  take = dir + "/take.wav";
  PfCommonDialogHook old = PfSetCommonDialogHook([](const char*, void* record) -> BOOL {
    auto* ofn = (OPENFILENAME*)record;
    std::snprintf(ofn->lpstrFile, ofn->nMaxFile, "%s", take.c_str());
    return TRUE;
  });
  Boxes().clear();
  Command(150);  // Record without a window: a new take, named first
  PfSetCommonDialogHook(old);
  WaveObject* wave = Wave(ActiveChild());
  ASSERT_TRUE(wave);
  ASSERT_EQ(wave->transport, 2);
  Command(153);
  PositionRecord pos;
  ASSERT_TRUE(WaitFor([&] { return UpdateTimePosition(wave->id, &pos) == 0 && pos.position > 5512; }));
  Command(154);
  EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
  EXPECT_EQ(Soxi("-r", take), 11025);
  EXPECT_EQ(Soxi("-c", take), 1);
  EXPECT_EQ(Soxi("-b", take), 8);
  const std::vector<int16_t> got = SoxSamples(take);
  ASSERT_GT(got.size(), 4000u);
  int peak = 0, crossings = 0;
  for (size_t i = 1; i < got.size(); ++i) {
    peak = std::max(peak, std::abs((int)got[i]));
    crossings += (got[i - 1] < 0) != (got[i] < 0);
  }
  EXPECT_GT(peak, 12000) << "the take holds the sine, not silence";
  EXPECT_NEAR(crossings / ((double)got.size() / 11025), 880, 40) << "440 Hz: 880 crossings a second";
}

// A take in a format the input device refuses: the user is told before
// anything is recorded, and the wave stays as it was.
TEST_F(Transport, AFormatTheInputRefusesIsToldBeforeRecording) {
  const std::string in = Sox("in.wav", "-r 44100 -c 2 -b 16|synth 2 sine 440");
  const std::string target = Sox("fast.wav", "-r 250000 -c 1 -b 16|synth 0.1 sine 440");
  WritePrivateProfileString("Wave", "SamplerMax", "300000", LV_PROFILE);
  Devices(in, "", 2);
  Start();
  const std::string before = Bytes(target);
  HWND w = Open(target);
  ASSERT_TRUE(w);
  Boxes().clear();
  BoxAnswer() = IDYES;  // record over the wave that has sound
  Command(150);
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_NE(Boxes()[1].find("cannot record in the format"), std::string::npos) << Boxes()[1];
  EXPECT_EQ(Wave(w)->transport, 0);
  EXPECT_EQ(TransportWindow(), nullptr);
  EXPECT_EQ(Bytes(target), before);
}

TEST_F(Transport, StopWhilePausedLeavesAValidEmptyWave) {
  const std::string in = Sox("in.wav", "-r 11025 -c 2 -b 16|synth 1 sine 300");
  const std::string target = Sox("empty.wav", "-r 11025 -c 2 -b 16|trim 0 0.1");
  Devices(in, "", 10);
  Start();
  HWND w = Open(target);
  BoxAnswer() = IDYES;
  Command(150);
  ASSERT_EQ(Wave(w)->transport, 2);
  Settle(100);
  Command(154);
  EXPECT_EQ(Soxi("-s", target), 0);
  EXPECT_EQ(Soxi("-c", target), 2);
  EXPECT_EQ(Wave(w)->format.dataLength, 0u);
}

TEST_F(Transport, AFullDiskEndsTheRecordingWithACompleteFile) {
  const std::string in = Sox("in.wav", "-r 44100 -c 2 -b 16|synth 6 sine 500 vol 0.3");
  const std::string target = Sox("full.wav", "-r 44100 -c 2 -b 16|trim 0 0.1");
  Devices(in, "", 20);
  Start();
  g_diskLimit = [](const char*) -> uint64_t { return 2500000; };
  HWND w = Open(target);
  BoxAnswer() = IDYES;
  Command(150);
  ASSERT_EQ(Wave(w)->transport, 2);
  EXPECT_EQ(RecordingBufferSize(), 22048u);
  Boxes().clear();
  Command(153);
  ASSERT_TRUE(WaitFor([&] { return Wave(w) && Wave(w)->transport == 0; }, 8000));
  ASSERT_FALSE(Boxes().empty());
  EXPECT_NE(Boxes().back().find("disk is full"), std::string::npos) << Boxes().back();
  EXPECT_EQ(Soxi("-s", target), 500000 / 4);
  EXPECT_EQ((long)Wave(w)->format.dataLength, 500000 / 2);
}

TEST_F(Transport, WithoutAnInputDeviceTheEarlierWaveStaysAsItWas) {
  const std::string target = Sox("keep.wav", "-r 22050 -c 1 -b 16|synth 0.3 sine 200");
  const std::string before = Bytes(target);
  Devices("", dir + "/out.wav", 1);
  Start();
  HWND w = Open(target);
  BoxAnswer() = IDYES;
  Boxes().clear();
  Command(150);
  EXPECT_EQ(Wave(w)->transport, 0);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_NE(Boxes().back().find("input"), std::string::npos);
  EXPECT_EQ(Bytes(target), before);
  EXPECT_EQ(Wave(w)->format.dataLength, 22050u * 3 / 10);
}

TEST_F(Transport, NoticesForUnknownHeadersAreNotRead) {
  const std::string in = Sox("in.wav", "-r 11025 -c 1 -b 16|synth 1 sine 300");
  const std::string target = Sox("notice.wav", "-r 11025 -c 1 -b 16|trim 0 0.1");
  Devices(in, "", 1);
  Start();
  HWND driver = DriverWindow();
  ASSERT_TRUE(driver);
  // A recording runs, so that there are records to match against.
  HWND w = Open(target);
  BoxAnswer() = IDYES;
  Command(150);
  ASSERT_EQ(Wave(w)->transport, 2);
  // An address that is no header of a record is never read: a bad pointer
  // and a header of nobody both go to the default handling.
  WAVEHDR stray{};
  stray.dwUser = (DWORD_PTR)0x10;
  stray.dwFlags = WHDR_DONE;
  EXPECT_EQ(SendMessage(driver, MM_WIM_DATA, 0, (LPARAM)&stray), 0);
  EXPECT_EQ(SendMessage(driver, MM_WOM_DONE, 0, (LPARAM)&stray), 0);
  EXPECT_EQ(SendMessage(driver, MM_WIM_DATA, 0, (LPARAM)0x10), 0);
  EXPECT_EQ(SendMessage(driver, MM_WOM_DONE, 0, (LPARAM)0x18), 0);
  Command(154);
  EXPECT_EQ(Wave(w)->transport, 0);
}

TEST_F(Transport, PlaybackOfASelectionStartsOnAFourSampleBoundary) {
  const std::string wavePath = Sox("play.wav", "-r 22050 -c 1 -b 16|synth 1 sine 330 vol 0.7");
  const std::string out = dir + "/out.wav";
  Devices("", out, 20);
  Start();
  HWND w = Open(wavePath);
  {
    WaveLock data(w, true);
    data->selStart = 1003;
    data->selEnd = 6003;
  }
  Play(151);
  WaveObject* wave = Wave(w);
  ASSERT_EQ(wave->transport, 1);
  EXPECT_EQ(LastPlaybackStart(), 1000);
  EXPECT_FALSE(IsWindowEnabled(Ed().client));
  EXPECT_EQ(DisplayTimerCount(), 1);
  ASSERT_TRUE(WaitFor([&] { return Wave(w)->transport == 0; }));
  EXPECT_EQ(DisplayTimerCount(), 0);
  EXPECT_TRUE(IsWindowEnabled(Ed().client));
  // The output holds samples 1000 .. 6000 of the wave, in order.
  Devices("", "", 1);  // closes the output file
  const std::vector<int16_t> source = SoxSamples(wavePath), played = SoxSamples(out);
  std::vector<int16_t> expected(source.begin() + 1000, source.begin() + 6000);
  const long at = Find(played, expected, 64);
  ASSERT_GE(at, 0) << played.size();
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(played[(size_t)at + i], expected[i]) << i;
}

TEST_F(Transport, LoopPlayRepeatsAndPauseKeepsThePosition) {
  const std::string wavePath = Sox("loop.wav", "-r 22050 -c 1 -b 16|synth 2 sine 550 vol 0.6");
  const std::string out = dir + "/loop_out.wav";
  Devices("", out, 1);
  Start();
  SendMessage(Ed().frame, WM_COMMAND, 371, 0);  // the middle bar too
  HWND w = Open(wavePath);
  {
    WaveLock data(w, true);
    // Shorter than a buffer, long enough that five of them cover a busy machine.
    data->selStart = 2000;
    data->selEnd = 6000;
  }
  Command(152);
  ASSERT_EQ(Wave(w)->transport, 1);
  Settle(700);
  // The bars while it plays: the counter runs.
  EXPECT_GT(g_lastPlayPosition, 0);
  EXPECT_TRUE(PfGrabWindow(Ed().frame).save(QString::fromStdString(PicturePath("sonmira_bars_playing.png"))));
  Command(153);
  ASSERT_TRUE(TransportPaused());
  PositionRecord a, b;
  ASSERT_EQ(UpdateTimePosition(Wave(w)->id, &a), 0);
  Settle(120);
  ASSERT_EQ(UpdateTimePosition(Wave(w)->id, &b), 0);
  EXPECT_EQ(a.position, b.position);
  EXPECT_EQ(a.ms, b.ms);
  Command(153);
  Settle(50);
  Command(154);
  EXPECT_EQ(Wave(w)->transport, 0);
  Devices("", "", 1);
  const std::vector<int16_t> source = SoxSamples(wavePath), played = SoxSamples(out);
  std::vector<int16_t> pass(source.begin() + 2000, source.begin() + 6000);
  const long at = Find(played, pass, 400);
  ASSERT_GE(at, 0);
  // At least three whole passes follow one another.
  ASSERT_GE((long)played.size(), at + 3 * 4000);
  for (int k = 1; k < 3; ++k)
    ASSERT_TRUE(std::equal(pass.begin(), pass.end(), played.begin() + at + k * 4000)) << "pass " << k;
}

TEST_F(Transport, SpatialProcessingTakesStereoBlocksOnly) {
  const std::string stereo = Sox("st.wav", "-r 22050 -c 2 -b 16|synth 0.3 sine 300 sine 500 vol 0.4");
  const std::string mono = Sox("mo.wav", "-r 22050 -c 1 -b 16|synth 0.3 sine 300 vol 0.4");
  Devices("", dir + "/sp_out.wav", 20);
  Start();
  for (bool on : {false, true}) {
    WritePrivateProfileString("Wave", "Spatial", on ? "Yes" : nullptr, "SMPROFIL.INI");
    for (const std::string& path : {mono, stereo}) {
      HWND w = Open(path);
      const long before = SpxProcessedBlocks();
      Play(151);
      ASSERT_EQ(Wave(w)->transport, 1);
      ASSERT_TRUE(WaitFor([&] { return Wave(w)->transport == 0; }));
      const bool expected = on && path == stereo;
      EXPECT_EQ(SpxProcessedBlocks() > before, expected) << path << " spatial " << on;
    }
  }
  WritePrivateProfileString("Wave", "Spatial", nullptr, "SMPROFIL.INI");
}

TEST(Mixing, TracksSaturateAndStartOnWholeFrames) {
  const std::string dir = FreshFolder("mixing");
  auto raw = [&](const std::string& name, const std::vector<int16_t>& v) {
    const std::string path = dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(v.data(), 2, v.size(), f);
    fclose(f);
    return open(path.c_str(), O_RDONLY);
  };
  WaveObject a{}, b{};
  obj_FillWaveDataBlock(&a.format, 22050, 2, 16);
  obj_FillWaveDataBlock(&b.format, 22050, 2, 16);
  a.format.dataLength = b.format.dataLength = 4000;
  std::vector<int16_t> full(4000), lr(4000);
  for (size_t i = 0; i < full.size(); ++i) {
    full[i] = 32767;
    lr[i] = i % 2 ? -1000 : 1000;
  }
  // Two full-scale tracks saturate instead of wrapping.
  MixTrack tracks[2] = {{&a, raw("a.raw", full), 0, true}, {&b, raw("b.raw", full), 0, true}};
  std::vector<int16_t> out(2000), scratch(2000);
  EXPECT_EQ(MixBlock(tracks, 2, &a, 0, 2000, out.data(), scratch.data()), 2000);
  for (int16_t s : out) ASSERT_EQ(s, 32767);
  // A stereo track starting at 13 ms: 13 x 22050 x 2 / 1000 = 573.3 samples
  // would put its left channel on the right; it starts at frame 286.
  MixTrack late[1] = {{&b, raw("lr.raw", lr), 13, true}};
  std::fill(out.begin(), out.end(), 7);
  EXPECT_EQ(MixBlock(late, 1, &b, 0, 2000, out.data(), scratch.data()), 2000);
  EXPECT_EQ(out[571], 0);
  EXPECT_EQ(out[572], 1000);
  EXPECT_EQ(out[573], -1000);
  EXPECT_EQ(out[574], 1000);
  // 8-bit tracks at 255 give 255.
  WaveObject e{};
  obj_FillWaveDataBlock(&e.format, 11025, 1, 8);
  e.format.dataLength = 100;
  const std::string bytes(100, (char)255);
  const std::string p8 = dir + "/e.raw";
  FILE* f = fopen(p8.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  MixTrack eight[2] = {{&e, open(p8.c_str(), O_RDONLY), 0, true}, {&e, open(p8.c_str(), O_RDONLY), 0, true}};
  std::vector<unsigned char> o8(100);
  EXPECT_EQ(MixBlock(eight, 2, &e, 0, 100, o8.data(), scratch.data()), 100);
  for (unsigned char c : o8) ASSERT_EQ(c, 255);
}

TEST_F(Transport, ACompositionStartsWithItsEarliestTrackAndSaturates) {
  // Two full-scale tracks, the first at 5000 ms, the second 100 ms later.
  auto sox = [&](const std::string& name, const std::vector<int16_t>& v) {
    const std::string raw = dir + "/" + name + ".raw", path = dir + "/" + name;
    FILE* f = fopen(raw.c_str(), "wb");
    fwrite(v.data(), 2, v.size(), f);
    fclose(f);
    EXPECT_EQ(system(("sox -t raw -r 22050 -c 1 -e signed -b 16 '" + raw + "' '" + path + "'").c_str()), 0);
    return path;
  };
  std::vector<int16_t> ramp(8000), full(8000, 32767);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = (int16_t)(i % 1000 + 1);
  for (size_t i = 0; i < 4000; ++i) ramp[i] = (int16_t)(20000 + i);
  const std::string a = sox("a.wav", ramp), b = sox("b.wav", full);
  const std::string out = dir + "/mix_out.wav";
  Devices("", out, 20);
  Start();
  ASSERT_GE(obj_LoadWave(Ed().frame, a.c_str()), 0);
  ASSERT_GE(obj_LoadWave(Ed().frame, b.c_str()), 0);
  WaveObject* wa = nullptr;
  WaveObject* wb = nullptr;
  for (int i = 0; i < obj_GetWaveCount(); ++i) {
    WaveObject* w = obj_GetWave(0, i);
    if (std::string(w->displayName).find("A.WAV") != std::string::npos) wa = w;
    if (std::string(w->displayName).find("B.WAV") != std::string::npos) wb = w;
  }
  ASSERT_TRUE(wa && wb);
  const CompositionTrack tracks[2] = {{wa->id, 5000, 0}, {wb->id, 5100, 0}};
  const long key = 0x7777;
  ASSERT_EQ(StartCompositionPlayback(Ed().frame, WAVE_MAPPER, key, tracks, 2, 0), 0);
  PositionRecord pos;
  ASSERT_TRUE(WaitFor([&] { return UpdateTimePosition(key, &pos) != 0; }));
  Devices("", "", 1);
  const std::vector<int16_t> all = SoxSamples(out);
  // The device's own start may write some silence first (more on a slow
  // machine: the file device runs 20 times faster than real time); never the
  // five seconds (110,250 samples) before the earliest track.
  size_t s = 0;
  while (s < all.size() && all[s] == 0) ++s;
  ASSERT_LT(s, 22050u * 4);
  const std::vector<int16_t> played(all.begin() + (long)s, all.end());
  ASSERT_GE(played.size(), 8000u + 2205);
  EXPECT_EQ(played[0], 20000);
  EXPECT_EQ(played[1], 20001);
  // From 100 ms (2205 samples) on both sound: the sum saturates.
  EXPECT_EQ(played[2204], 20000 + 2204);
  for (size_t i = 2205; i < 4000; ++i) ASSERT_EQ(played[i], 32767) << i;
  // Past the first track's end the second goes on alone, to its end.
  EXPECT_EQ(played[8000 + 100], 32767);
  EXPECT_EQ(played[2205 + 8000 - 1], 32767);
}

TEST_F(Transport, RecordWithoutAWindowAsksANameAndCancelRemovesTheNewWindow) {
  const std::string in = Sox("in.wav", "-r 22050 -c 1 -b 16|synth 1 sine 300");
  Devices(in, "", 10);
  Start();
  static std::vector<std::string> asked;
  asked.clear();
  PfCommonDialogHook old = PfSetCommonDialogHook([](const char* kind, void*) -> BOOL {
    asked.push_back(kind);
    return FALSE;
  });
  const int windows = WindowCount();
  Command(150);
  PfSetCommonDialogHook(old);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "save");
  // The window made for the recording went again, with its wave.
  EXPECT_EQ(WindowCount(), windows);
  EXPECT_EQ(obj_GetWaveCount(), 0);
  EXPECT_EQ(TransportWindow(), nullptr);
}

// Without a wave output device Play from the menu says so, as Record says
// that there is no input; both boxes carry the program's caption.
TEST_F(Transport, PlayAndRecordWithoutDevicesSaySoUnderTheProgramsCaption) {
  const std::string target = Sox("quiet.wav", "-r 22050 -c 1 -b 16|synth 0.3 sine 200");
  Devices("", "", 1);
  Start();
  Open(target);
  Boxes().clear();
  ASSERT_TRUE(ClickMenu("&File", "&Play"));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "No wave output device is available.");
  EXPECT_EQ(Captions()[0], "Wave Editor");
  Boxes().clear();
  BoxAnswer() = IDYES;
  ASSERT_TRUE(ClickMenu("&File", "&Record..."));
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back(), "No wave input device is available.");
  EXPECT_EQ(Captions().back(), "Wave Editor");
}
