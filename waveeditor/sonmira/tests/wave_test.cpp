// The wave window: its view model, title and close question, the peak
// readers and cache, and the drawing of the waveform pane. Fixtures are made
// by sox from known samples.
#include <sys/stat.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sonmira/controls.h"
#include "sonmira/wave.h"
#include "support.h"

namespace {

// A wave file made by sox from raw samples (interleaved; 8-bit as unsigned).
std::string SoxWave(const std::string& path, const std::vector<int16_t>& samples, int rate, int channels,
                    int bits = 16) {
  const std::string raw = path + ".raw";
  FILE* f = fopen(raw.c_str(), "wb");
  if (!f) return path;
  for (int16_t s : samples) {
    if (bits == 8) {
      const unsigned char b = (unsigned char)(s + 128);
      fwrite(&b, 1, 1, f);
    } else {
      fwrite(&s, 2, 1, f);
    }
  }
  fclose(f);
  const std::string cmd = "sox -t raw -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -e " +
                          (bits == 8 ? "unsigned" : "signed") + " -b " + std::to_string(bits) + " '" + raw + "' '" +
                          path + "'";
  EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
  return path;
}

// Opens a file in the running editor; its wave window sized w x h.
HWND OpenSized(const std::string& path, int w = 640, int h = 300) {
  OpenFiles({path});
  Pump();
  HWND wave = ActiveChild();
  EXPECT_TRUE(IsWaveWindow(wave));
  if (!IsWaveWindow(wave)) return nullptr;
  ShowWindow(wave, SW_SHOWNORMAL);
  MoveWindow(wave, 0, 0, w, h, TRUE);
  Pump();
  return wave;
}

struct Fixture : ::testing::Test {
  std::string dir;
  EditorRun* run = nullptr;
  void SetUp() override {
    dir = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    run = new EditorRun();
    ASSERT_EQ(run->started, 1);
    MoveWindow(Ed().frame, 0, 0, 900, 600, TRUE);
    Pump();
  }
  void TearDown() override {
    BoxAnswer() = 0;
    for (int i = 0; i < obj_GetWaveCount(); ++i) obj_GetWave(0, i)->modified = 0;
    delete run;
  }
};

using WaveWindow = Fixture;
using Peaks = Fixture;
using SignalPane = Fixture;

// A square wave of period 2 x half, amplitude a.
std::vector<int16_t> Square(int n, int half, int16_t a) {
  std::vector<int16_t> v((size_t)n);
  for (int i = 0; i < n; ++i) v[(size_t)i] = (i / half) % 2 ? (int16_t)-a : a;
  return v;
}

}  // namespace

TEST_F(WaveWindow, ScaleFollowsTheRulesOfLengthPaneAndResize) {
  // Length 0: scale 1, view start 0, an empty strip.
  SendMessage(Ed().frame, WM_COMMAND, 100, 0);
  Pump();
  HWND empty = ActiveChild();
  ASSERT_TRUE(IsWaveWindow(empty));
  {
    WaveLock data(empty, true);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->scale, 1);
    EXPECT_EQ(data->viewStart, 0);
    EXPECT_EQ(StripOf(data->strip)->length, 0);
    EXPECT_EQ(StripOf(data->strip)->peakCount, 0);
  }
  // A long wave spans four pane widths.
  HWND wave = OpenSized(SoxWave(dir + "/long.wav", Square(441000, 50, 8000), 44100, 1));
  ASSERT_TRUE(wave);
  int scale, width;
  {
    WaveLock data(wave, true);
    ASSERT_TRUE(data);
    // The layout: the waveform pane under the time ruler, 20 pixels in.
    EXPECT_EQ(data->signalWidth, data->clientWidth - 40);
    EXPECT_EQ(data->signalHeight, data->clientHeight - 97);
    EXPECT_EQ(data->gaugeWidth, data->clientWidth - 16);
    SendMessage(wave, WM_SYSCOMMAND, OBJ_NOTIFY_RELOADED, 0);
  }
  {
    WaveLock data(wave, true);
    EXPECT_EQ(data->scale, 441000 / 4 / data->signalWidth);
    EXPECT_EQ(data->columns, (441000 + data->scale - 1) / data->scale);
    EXPECT_EQ(StripOf(data->strip)->length, data->columns);
    EXPECT_GT(StripOf(data->strip)->peakCount, 0);
    scale = data->scale;
    width = data->clientWidth;
  }
  // A resize keeps about the same span.
  MoveWindow(wave, 0, 0, 1240, 300, TRUE);
  Pump();
  {
    WaveLock data(wave, true);
    EXPECT_EQ(data->scale, width * scale / data->clientWidth);
    EXPECT_NEAR((double)data->scale * data->clientWidth, (double)scale * width, scale * 2.0);
  }
  // A pane under 32 columns computes for 256.
  MoveWindow(wave, 0, 0, 60, 300, TRUE);
  Pump();
  SendMessage(wave, WM_SYSCOMMAND, OBJ_NOTIFY_RELOADED, 0);
  {
    WaveLock data(wave, true);
    EXPECT_LT(data->signalWidth, 32);
    EXPECT_EQ(data->scale, 441000 / 4 / 256);
  }
  // A wave shorter than half the pane is shown at scale 1.
  HWND small = OpenSized(SoxWave(dir + "/short.wav", Square(100, 5, 8000), 8000, 1));
  ASSERT_TRUE(small);
  WaveLock data(small, true);
  EXPECT_EQ(data->scale, 1);
}

TEST_F(WaveWindow, TitleAndTheCloseQuestion) {
  const std::string path = SoxWave(dir + "/title.wav", Square(4000, 20, 8000), 8000, 1);
  HWND wave = OpenSized(path);
  ASSERT_TRUE(wave);
  WaveObject* w = obj_GetWave(0, WaveOfWindow(wave));
  ASSERT_TRUE(w);
  char title[400];
  GetWindowText(wave, title, sizeof title);
  EXPECT_EQ(std::string(title), std::string("Wave ") + std::to_string(WindowNumber(wave)) + ":" + w->displayName);
  std::snprintf(w->alias, KV_ALIAS_SIZE, "%s", "drums");
  SendMessage(wave, WM_COMMAND, CMD_CAPTION, 0);
  GetWindowText(wave, title, sizeof title);
  EXPECT_EQ(std::string(title),
            std::string("Wave ") + std::to_string(WindowNumber(wave)) + ":" + w->displayName + " [drums]");

  // Save writes the wave through the library; sox reads the file.
  w->modified = 1;
  SendMessage(wave, WM_COMMAND, 110, 0);
  EXPECT_EQ(w->modified, 0);
  EXPECT_EQ(system(("soxi '" + path + "' > /dev/null").c_str()), 0);

  // Cancel keeps the window.
  w->modified = 1;
  Boxes().clear();
  BoxAnswer() = IDCANCEL;
  SendMessage(wave, WM_CLOSE, 0, 0);
  Pump();
  ASSERT_TRUE(IsWindow(wave));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("Save them"), std::string::npos) << Boxes()[0];
  // Yes with a save that fails (the file is read-only) keeps it too.
  chmod(path.c_str(), 0444);
  BoxAnswer() = IDYES;
  SendMessage(wave, WM_CLOSE, 0, 0);
  Pump();
  EXPECT_TRUE(IsWindow(wave));
  EXPECT_GE(WaveOfWindow(wave), 0);
  chmod(path.c_str(), 0644);
  // No lets the wave go with its window.
  BoxAnswer() = IDNO;
  const int waves = obj_GetWaveCount();
  SendMessage(wave, WM_CLOSE, 0, 0);
  Pump();
  EXPECT_FALSE(IsWindow(wave));
  EXPECT_EQ(obj_GetWaveCount(), waves - 1);
}

TEST_F(Peaks, KnownPeaksSignsAndEightBit) {
  // A click of +20000 at sample 1000 and -12000 at 3001 in silence.
  std::vector<int16_t> click(8000, 0);
  click[1000] = 20000;
  click[3001] = -12000;
  HWND wave = OpenSized(SoxWave(dir + "/click.wav", click, 8000, 1));
  ASSERT_TRUE(wave);
  WaveLock data(wave, true);
  ASSERT_TRUE(data);
  int16_t out[2048 * 2];
  // Scale 1 gives every sample.
  ASSERT_EQ(ReadPeaks16(data->wave, 1, 999, 3, out, kSignReal), 3);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 20000);
  EXPECT_EQ(out[2], 0);
  // A column of 16 frames examines each of them: the click is found.
  ASSERT_EQ(ReadPeaks16(data->wave, 16, 992, 2, out, kSignReal), 2);
  EXPECT_EQ(out[0], 20000);
  ASSERT_EQ(ReadPeaks16(data->wave, 16, 2992, 2, out, kSignReal), 2);
  EXPECT_EQ(out[0], -12000);
  EXPECT_EQ(out[1], 0);
  // Absolute stores minus the magnitude.
  ASSERT_EQ(ReadPeaks16(data->wave, 1, 1000, 1, out, kSignAbsolute), 1);
  EXPECT_EQ(out[0], -20000);
  // At the data's end nothing is read; the last column may be partial.
  EXPECT_EQ(ReadPeaks16(data->wave, 10, 8000, 4, out, kSignReal), 0);
  EXPECT_EQ(ReadPeaks16(data->wave, 10, 7990, 4, out, kSignReal), 1);
  EXPECT_EQ(ReadPeaks16(data->wave, 1, 7998, 4, out, kSignReal), 2);

  // Stereo with different channels: left a square of 9000, right of 3000.
  std::vector<int16_t> stereo;
  for (int i = 0; i < 4000; ++i) {
    stereo.push_back((i / 10) % 2 ? -9000 : 9000);
    stereo.push_back((i / 7) % 2 ? -3000 : 3000);
  }
  HWND st = OpenSized(SoxWave(dir + "/stereo.wav", stereo, 8000, 2));
  WaveLock sd(st, true);
  ASSERT_TRUE(sd);
  ASSERT_EQ(ReadPeaks16(sd->wave, 200, 0, 10, out, kSignAbsolute), 10);
  for (int c = 0; c < 10; ++c) {
    EXPECT_EQ(out[2 * c], -9000) << c;
    EXPECT_EQ(out[2 * c + 1], -3000) << c;
  }
  // 8-bit samples less the zero level.
  std::vector<int16_t> bytes(1000, 0);
  bytes[500] = -100;
  HWND eight = OpenSized(SoxWave(dir + "/eight.wav", bytes, 8000, 1, 8));
  WaveLock ed(eight, true);
  ASSERT_TRUE(ed);
  ASSERT_EQ(ReadPeaks8(ed->wave, 1, 499, 3, out, kSignReal), 3);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], -100);
}

namespace {

// The samples of a wave as sox reads them (8-bit less the zero level).
std::vector<int16_t> SamplesBySox(const std::string& path, int bits) {
  std::vector<int16_t> out;
  const std::string cmd = "sox '" + path + "' -t raw -e " + (bits == 8 ? "unsigned" : "signed") + " -b " +
                          std::to_string(bits) + " - 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  unsigned char b[2];
  while (fread(b, (size_t)bits / 8, 1, p) == 1)
    out.push_back(bits == 8 ? (int16_t)(b[0] - 128) : (int16_t)(b[0] | b[1] << 8));
  pclose(p);
  return out;
}

// The peaks the readers give, worked out from the samples: each column's
// first samples (all of a mono column up to 96 frames, else at most 96), of
// them up to 16 spread evenly, the largest magnitude kept per channel.
std::vector<int16_t> PeaksOf(const std::vector<int16_t>& v, int channels, int step, long start, int count) {
  std::vector<int16_t> out;
  const long length = (long)v.size();
  if (step <= 1) {
    for (long i = start; i < std::min(length, start + (long)count * channels); ++i) out.push_back(v[(size_t)i]);
    out.resize(out.size() / channels * channels);
    return out;
  }
  const long span = (long)step * channels;
  for (long pos = start; (long)out.size() < (long)count * channels && pos < length; pos += span) {
    long take = std::min(span, length - pos);
    if (channels > 1 || step > 96) take = std::min(take, 96L) / channels * channels;
    if (take < channels) break;
    const long frames = take / channels, stride = frames > 16 ? frames / 16 : 1;
    for (int c = 0; c < channels; ++c) {
      int best = 0, examined = 0;
      for (long f = 0; f < frames && examined < 16; f += stride, ++examined)
        if (std::abs((int)v[(size_t)(pos + f * channels + c)]) > std::abs(best))
          best = v[(size_t)(pos + f * channels + c)];
      out.push_back((int16_t)best);
    }
  }
  return out;
}

}  // namespace

TEST_F(Peaks, EachWidthHasItsReaderWithThePeaksOfTheSamplesSoxReads) {
  struct Case {
    int channels, step;
    long start;
    int count;
  };
  // Every sample; short mono columns over several of the reader's blocks;
  // long columns; stereo columns; a start near the end.
  const Case cases[] = {{1, 1, 17, 3000}, {1, 3, 5, 4000},    {1, 7, 0, 3000},   {1, 96, 40, 400},
                        {1, 97, 3, 300},  {1, 500, 0, 60},    {2, 1, 2, 2000},   {2, 5, 0, 3000},
                        {2, 300, 10, 50}, {1, 13, 29000, 40}, {2, 40, 59990, 9}, {1, 2, 29999, 5}};
  for (int bits : {8, 16}) {
    for (int channels : {1, 2}) {
      const std::string path = dir + "/w" + std::to_string(bits) + "_" + std::to_string(channels) + ".wav";
      // A chirp with a beat: the peaks move in every column.
      const std::string cmd = "sox -D -n -r 8000 -c " + std::to_string(channels) + " -b " + std::to_string(bits) +
                              " '" + path + "' synth 3.75 sine 50-3000 sine 90-1700 tremolo 7 vol 0.9";
      ASSERT_EQ(system(cmd.c_str()), 0);
      const std::vector<int16_t> samples = SamplesBySox(path, bits);
      ASSERT_EQ(samples.size(), 30000u * channels);
      HWND wave = OpenSized(path);
      ASSERT_TRUE(wave);
      WaveLock data(wave, true);
      ASSERT_TRUE(data);
      const WaveObject* w = data->wave;
      std::vector<int16_t> out(20000);
      for (const Case& c : cases) {
        if (c.channels != channels) continue;
        SCOPED_TRACE(testing::Message() << bits << " bits, " << channels << " channels, step " << c.step << ", start "
                                        << c.start);
        const std::vector<int16_t> want = PeaksOf(samples, channels, c.step, c.start, c.count);
        const int got = bits == 8 ? ReadPeaks8(w, c.step, c.start, c.count, out.data(), kSignReal)
                                  : ReadPeaks16(w, c.step, c.start, c.count, out.data(), kSignReal);
        ASSERT_EQ((size_t)got * channels, want.size());
        EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + (long)want.size()), want);
        // The reader of the other width reads nothing of this wave.
        EXPECT_EQ(bits == 8 ? ReadPeaks16(w, c.step, c.start, c.count, out.data(), kSignReal)
                            : ReadPeaks8(w, c.step, c.start, c.count, out.data(), kSignReal),
                  0);
        // The dispatcher (no cache for a short wave) gives the same.
        ASSERT_EQ(ReadPeaks(data.get(), c.step, c.start, c.count, out.data(), false), got);
        EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + (long)want.size()), want);
      }
    }
  }
}

TEST_F(Peaks, CacheFromLengthAboveThresholdAgreesWithTheDirectReader) {
  // 655360 positions make no cache; 655361 make one.
  for (int n : {655360, 655361}) {
    HWND wave = OpenSized(SoxWave(dir + "/edge" + std::to_string(n) + ".wav", Square(n, 300, 5000), 44100, 1));
    ASSERT_TRUE(wave);
    WaveLock data(wave, true);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->cache != nullptr, n > 655360) << n;
    if (n > 655360) {
      EXPECT_EQ(data->cacheStep, n / 32768);
    }
  }
  // Stereo, each channel with its own pattern of growing peaks.
  std::vector<int16_t> samples;
  const int frames = 700000;
  for (int i = 0; i < frames; ++i) {
    samples.push_back((int16_t)((i * 37) % 30001 - 15000));
    samples.push_back((int16_t)((i % 999) * ((i / 999) % 2 ? 30 : -30)));
  }
  HWND wave = OpenSized(SoxWave(dir + "/cache.wav", samples, 44100, 2));
  ASSERT_TRUE(wave);
  WaveLock data(wave, true);
  ASSERT_TRUE(data->cache);
  const int s = data->cacheStep;
  EXPECT_EQ(s, frames * 2 / 32768);
  EXPECT_EQ(data->cacheEntries, (frames + s - 1) / s * 2);
  std::vector<int16_t> cached(4096), direct(4096);
  for (int sign : {kSignReal, kSignAbsolute}) {
    Ed().zeroCrossing = sign;
    // At the cache's step each column is one entry: the same as reading directly.
    const long start = 2L * s * 123;
    const int got = ReadPeaks(data.get(), s, start, 500, cached.data(), false);
    ASSERT_EQ(got, 500);
    ASSERT_EQ(ReadPeaks16(data->wave, s, start, 500, direct.data(), sign), 500);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(cached[(size_t)i], direct[(size_t)i]) << i;
    // At three steps a column is the largest of three direct columns.
    ASSERT_EQ(ReadPeaks(data.get(), 3 * s, start, 100, cached.data(), false), 100);
    ASSERT_EQ(ReadPeaks16(data->wave, s, start, 300, direct.data(), sign), 300);
    for (int c = 0; c < 100; ++c)
      for (int ch = 0; ch < 2; ++ch) {
        int best = 0;
        for (int k = 0; k < 3; ++k) {
          const int v = direct[(size_t)((3 * c + k) * 2 + ch)];
          if (std::abs(v) > std::abs(best)) best = v;
        }
        ASSERT_EQ(cached[(size_t)(c * 2 + ch)], best) << c << " " << ch;
      }
  }
  Ed().zeroCrossing = kSignReal;
  // Draw mode Off reads nothing and gives zeros.
  Ed().drawMode = kDrawOff;
  cached.assign(cached.size(), 7);
  EXPECT_EQ(ReadPeaks(data.get(), 1, 0, 10, cached.data(), false), 20);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(cached[(size_t)i], 0);
  Ed().drawMode = kDrawEnvelope;
}

namespace {

COLORREF At(const QImage& image, int paneWidth, int x, int y) {
  const double scale = image.width() / (double)paneWidth;
  const QRgb c = image.pixel((int)(x * scale + scale / 2), (int)(y * scale + scale / 2));
  return RGB(qRed(c), qGreen(c), qBlue(c));
}

// Rows of column x that show the waveform's pen.
std::vector<int> WaveRows(const QImage& image, int paneWidth, int h, int x) {
  std::vector<int> rows;
  for (int y = 0; y < h; ++y)
    if (At(image, paneWidth, x, y) == grp_PenColour(834)) rows.push_back(y);
  return rows;
}

}  // namespace

TEST_F(SignalPane, DrawModesBaselinesMarkersAndSelection) {
  // Full scale over the frames of column 50 at scale 20, a marker at 2000
  // (column 100); the data ends at column 400.
  std::vector<int16_t> samples(8000, 0);
  for (int i = 1000; i < 1020; ++i) samples[(size_t)i] = 32767;
  HWND wave = OpenSized(SoxWave(dir + "/modes.wav", samples, 8000, 1), 700, 320);
  ASSERT_TRUE(wave);
  int paneWidth, h;
  HWND pane;
  {
    WaveLock data(wave, true);
    data->wave->markers.count = 1;
    data->wave->markers.position[0] = 2000;
    data->viewStart = 0;
    RefreshWaveWindow(wave, data.get(), 20, true, false);
    ASSERT_EQ(data->scale, 20);
    ASSERT_GT(data->signalWidth, 520);
    paneWidth = data->signalWidth;
    h = data->signalHeight;
    pane = data->signal;
  }
  struct Case {
    UINT mode, sign;
    int from, to;  // rows of the peak column, inclusive
  };
  const Case cases[] = {
      {kDrawChopped, kSignReal, h / 2, h / 2 + (h / 2) - 1},
      {kDrawEnvelope, kSignReal, h / 2 - (h / 2) + 1, h / 2 + (h / 2) - 1},
      {kDrawChopped, kSignAbsolute, 0, h - 1},
      {kDrawEnvelope, kSignAbsolute, 0, h - 1},
  };
  for (const Case& c : cases) {
    SendMessage(Ed().frame, WM_COMMAND, c.mode, 0);
    SendMessage(Ed().frame, WM_COMMAND, c.sign, 0);
    Pump();
    const QImage image = PfGrabWindow(pane);
    const int base = c.sign == kSignAbsolute ? h - 1 : h / 2;
    // The baseline holds the zero line where nothing sounds.
    EXPECT_EQ(At(image, paneWidth, 30, base), grp_PenColour(832)) << c.mode << " " << c.sign;
    EXPECT_TRUE(WaveRows(image, paneWidth, h, 30).empty()) << c.mode;
    const std::vector<int> rows = WaveRows(image, paneWidth, h, 50);
    ASSERT_FALSE(rows.empty()) << c.mode << " " << c.sign;
    EXPECT_LE(rows.front(), c.from + 1) << c.mode << " " << c.sign;
    EXPECT_GE(rows.back(), c.to - 1) << c.mode << " " << c.sign;
    // One line, broken only where the amplitude scale lines cross it.
    EXPECT_GE((int)rows.size(), (rows.back() - rows.front() + 1) * 4 / 5) << c.mode;
  }
  // Line mode joins the columns: the column before the peak climbs to it.
  SendMessage(Ed().frame, WM_COMMAND, kSignReal, 0);
  SendMessage(Ed().frame, WM_COMMAND, kDrawLine, 0);
  Pump();
  {
    const QImage image = PfGrabWindow(pane);
    EXPECT_GT(WaveRows(image, paneWidth, h, 50).size() + WaveRows(image, paneWidth, h, 49).size(), (size_t)h / 3);
  }
  // Off draws the zero line only.
  SendMessage(Ed().frame, WM_COMMAND, kDrawOff, 0);
  Pump();
  {
    const QImage image = PfGrabWindow(pane);
    EXPECT_TRUE(WaveRows(image, paneWidth, h, 50).empty());
    EXPECT_EQ(At(image, paneWidth, 50, h / 2), grp_PenColour(832));
    // The marker bar at column 100 in its brush; the black block around it.
    EXPECT_EQ(At(image, paneWidth, 99, h / 2 - 10), grp_BrushColour(816));
    EXPECT_EQ(At(image, paneWidth, 101, h / 2 - 10), RGB(0, 0, 0));
    // Past the data's end the zero line goes on in the second colour.
    EXPECT_EQ(At(image, paneWidth, 500, h / 2), grp_PenColour(835));
  }
  // The selection is inverted: black turns white.
  {
    WaveLock data(wave, true);
    data->selStart = 3000;
    data->selEnd = 3500;
    InvalidateRect(data->signal, nullptr, TRUE);
  }
  Pump();
  const QImage image = PfGrabWindow(pane);
  EXPECT_EQ(At(image, paneWidth, 160, 5), RGB(255, 255, 255));
  EXPECT_EQ(At(image, paneWidth, 180, 5), RGB(0, 0, 0));
  EXPECT_EQ(At(image, paneWidth, 145, 5), RGB(0, 0, 0));
  EXPECT_EQ(At(image, paneWidth, 160, 0), RGB(0, 0, 0)) << "row 0 is left";
  SendMessage(Ed().frame, WM_COMMAND, kDrawEnvelope, 0);
}

TEST_F(SignalPane, StereoBaselinesAndPicturesOfEachMode) {
  std::vector<int16_t> samples;
  for (int i = 0; i < 44100; ++i) {
    samples.push_back((int16_t)(24000 * ((i / 2000) % 2 ? 1 : -1) * (i % 200) / 200));
    samples.push_back((int16_t)(12000 * ((i / 300) % 2 ? 1 : -1)));
  }
  const std::string stereo = SoxWave(dir + "/stereo.wav", samples, 44100, 2);
  std::vector<int16_t> mono(44100);
  for (int i = 0; i < 44100; ++i) mono[(size_t)i] = (int16_t)(30000 * ((i / 2000) % 2 ? 1 : -1) * (i % 500) / 500);
  const std::string monoPath = SoxWave(dir + "/mono.wav", mono, 44100, 1);
  const char* names[] = {"chopped", "line", "envelope", "off"};
  for (const std::string& path : {monoPath, stereo}) {
    HWND wave = OpenSized(path, 640, 300);
    ASSERT_TRUE(wave);
    const bool isStereo = path == stereo;
    for (UINT sign : {kSignReal, kSignAbsolute}) {
      SendMessage(Ed().frame, WM_COMMAND, sign, 0);
      for (UINT mode = kDrawChopped; mode <= kDrawOff; ++mode) {
        SendMessage(Ed().frame, WM_COMMAND, mode, 0);
        Pump();
        std::string name = std::string("sonmira_wave_") + (isStereo ? "stereo_" : "mono_") + names[mode - 320] +
                           (sign == kSignAbsolute ? "_absolute.png" : ".png");
        EXPECT_TRUE(PfGrabWindow(wave).save(QString::fromStdString(PicturePath(name.c_str()))));
      }
    }
    if (isStereo) {
      // Two bottom baselines in Absolute: the zero lines sit at (h - 6) / 2 and h - 1.
      WaveLock data(wave, true);
      const QImage image = PfGrabWindow(data->signal);
      const int h = data->signalHeight;
      int left, right;
      Baselines(2, kSignAbsolute, h, &left, &right);
      EXPECT_EQ(left, (h - 6) / 2);
      EXPECT_EQ(right, h - 1);
      // Draw mode Off (the last drawn): the zero lines only.
      EXPECT_EQ(At(image, data->signalWidth, 40, left), grp_PenColour(832));
      EXPECT_EQ(At(image, data->signalWidth, 40, right), grp_PenColour(832));
      Baselines(2, kSignReal, h, &left, &right);
      EXPECT_EQ(left, (h - 6) / 4);
      EXPECT_EQ(right, h - (h - 6) / 4);
    }
  }
  SendMessage(Ed().frame, WM_COMMAND, kSignReal, 0);
  SendMessage(Ed().frame, WM_COMMAND, kDrawEnvelope, 0);
}

TEST_F(WaveWindow, ClosingTheEditorAsksForEveryChangedWave) {
  HWND a = OpenSized(SoxWave(dir + "/a.wav", Square(400, 20, 8000), 8000, 1));
  HWND b = OpenSized(SoxWave(dir + "/b.wav", Square(400, 10, 8000), 8000, 1));
  HWND c = OpenSized(SoxWave(dir + "/c.wav", Square(400, 5, 8000), 8000, 1));
  ASSERT_TRUE(a && b && c);
  for (HWND w : {a, b, c}) obj_GetWave(0, WaveOfWindow(w))->modified = 1;
  Boxes().clear();
  BoxAnswer() = IDNO;
  EXPECT_TRUE(QueryCloseAll());
  // Each wave asked before it went: none was passed over.
  EXPECT_EQ(Boxes().size(), 3u);
  EXPECT_EQ(obj_GetWaveCount(), 0);
}

TEST_F(SignalPane, AmplitudeLabelsBesideThePaneInMetricViewOnly) {
  HWND wave = OpenSized(SoxWave(dir + "/labels.wav", Square(8000, 40, 8000), 8000, 1), 640, 360);
  ASSERT_TRUE(wave);
  int h, width;
  {
    WaveLock data(wave, true);
    h = data->signalHeight;
    width = data->clientWidth;
  }
  int left, right;
  Baselines(1, kSignReal, h, &left, &right);
  ASSERT_GT(left, 79);  // ten divisions
  const int d = left / 10;
  auto litNear = [&](const QImage& image, int x, int row) {
    for (int y = row - 4; y < row + 5; ++y)
      for (int dx = 0; dx < 10; ++dx)
        if (At(image, width, x + dx, y) == RGB(0, 255, 0)) return true;
    return false;
  };
  QImage image = PfGrabWindow(wave);
  EXPECT_TRUE(litNear(image, 10, 35 + left - d));
  EXPECT_TRUE(litNear(image, width - 19, 35 + left + 3 * d));
  EXPECT_FALSE(litNear(image, 10, 35 + left));  // none at the baseline
  SendMessage(Ed().frame, WM_COMMAND, 327, 0);  // Metric off
  Pump();
  image = PfGrabWindow(wave);
  EXPECT_FALSE(litNear(image, 10, 35 + left - d));
  SendMessage(Ed().frame, WM_COMMAND, 327, 0);
}

// A maximised wave window lays its panes out again at every size change of
// the frame, without Tile.
TEST_F(WaveWindow, MaximisedPanesFollowTheFramesSize) {
  HWND wave = OpenSized(SoxWave(dir + "/max.wav", Square(44100, 50, 8000), 44100, 1));
  ASSERT_TRUE(wave);
  ShowWindow(wave, SW_MAXIMIZE);
  Pump();
  for (int width : {700, 1000, 800}) {
    MoveWindow(Ed().frame, 0, 0, width, 560, TRUE);
    Pump();
    RECT rc;
    GetClientRect(wave, &rc);
    WaveLock data(wave, true);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->clientWidth, rc.right) << width;
    EXPECT_EQ(data->signalWidth, rc.right - 40) << width;
    RECT pane;
    GetClientRect(data->signal, &pane);
    EXPECT_EQ(pane.right, rc.right - 40) << width;
  }
}
