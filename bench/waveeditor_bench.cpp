// The wave editor's wave window over a 10-minute 44.1 kHz stereo 16-bit wave
// made by sox (about 106 MB): from opening to the first painted window with
// its overview and peak cache; repainting the whole-wave view from the cache,
// beside the direct reader over the same columns in the same run; one strip
// step at scale 1; reading one playback block; Cut, Normalize and Paste
// Insert beside copying the file's bytes; building eight tracks beside
// writing the output's size. The load average of the
// machine is printed with every row (load1), as other engineers share it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "kelvane/kelvane.h"
#include "platform/debug.h"
#include "platform/ui_qt.h"
#include "sonmira/edit.h"
#include "sonmira/effects.h"
#include "sonmira/sonmira.h"
#include "sonmira/transport.h"
#include "sonmira/wac.h"
#include "sonmira/wave.h"

namespace {

double Load1() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

struct Setup {
  std::string folder, wave;
  Setup() {
    char pattern[] = "/tmp/waveeditorbenchXXXXXX";
    folder = mkdtemp(pattern);
    setenv("PF_PROFILE_DIR", (folder + "/profile").c_str(), 1);
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    std::string cmd = "mkdir -p '" + folder + "/profile'";
    if (system(cmd.c_str()) != 0) abort();
    wave = folder + "/long.wav";
    cmd = "sox -n -r 44100 -c 2 -b 16 '" + wave + "' synth 600 sine 440 sine 660 tremolo 3 vol 0.6";
    if (system(cmd.c_str()) != 0) abort();
    static int argc = 1;
    static char arg0[] = "waveeditor_bench";
    static char* argv[] = {arg0, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
    PfUiInitialize();
    PfSetMessageBoxHook([](HWND, const char*, const char*, UINT type) { return PfDefaultMessageBoxAnswer(type); });
    if (InitEditor((HINSTANCE)1, "", "/opt/bench/sonmira") != 1) abort();
    MoveWindow(Ed().frame, 0, 0, 1280, 800, TRUE);
    PfUiProcessPending();
  }
};
Setup& S() {
  static Setup s;
  return s;
}

HWND OpenLong() {
  OpenFiles({S().wave});
  HWND w = ActiveChild();
  ShowWindow(w, SW_SHOWMAXIMIZED);
  PfUiProcessPending();
  return w;
}

void Close(HWND w) {
  SendMessage(Ed().client, WM_MDIDESTROY, (WPARAM)w, 0);
  PfUiProcessPending();
}

void BM_OpenToFirstPaint(benchmark::State& state) {
  S();
  for (auto _ : state) {
    HWND w = OpenLong();  // the window painted, overview sent, cache built
    state.PauseTiming();
    {
      WaveLock data(w, true);
      if (!data || !data->cache) state.SkipWithError("no peak cache");
    }
    Close(w);
    state.ResumeTiming();
  }
  state.counters["load1"] = Load1();
}
BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole wave in view: a repaint from the cache, and the direct reader over
// the same columns as the reference of this run.
void BM_WholeViewRepaint(benchmark::State& state) {
  HWND w = OpenLong();
  WaveLock data(w, true);
  const long frames = (long)data->wave->format.dataLength / 2;
  RefreshWaveWindow(w, data.get(), (int)(frames / data->signalWidth + 1), false, false);
  data->viewStart = 0;
  const int columns = data->signalWidth;
  const int step = data->scale;
  std::vector<int16_t> buffer(4096 * 2);
  double direct = 0;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    ReadPeaks16(data->wave, step, 0, columns, buffer.data(), kSignReal);
    direct += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  direct /= 3;
  HWND pane = data->signal;
  for (auto _ : state) {
    InvalidateRect(pane, nullptr, TRUE);
    UpdateWindow(pane);
  }
  state.counters["direct_read_ms"] = direct;
  state.counters["columns"] = columns;
  state.counters["load1"] = Load1();
  Close(w);
}
BENCHMARK(BM_WholeViewRepaint)->Unit(benchmark::kMillisecond);

// Reading the same whole-view columns from the cache only, against the direct
// reader above.
void BM_WholeViewCacheRead(benchmark::State& state) {
  HWND w = OpenLong();
  WaveLock data(w, true);
  const long frames = (long)data->wave->format.dataLength / 2;
  const int columns = data->signalWidth;
  const int step = (int)(frames / columns + 1);
  std::vector<int16_t> buffer(4096 * 2);
  for (auto _ : state) benchmark::DoNotOptimize(ReadPeaks(data.get(), step, 0, columns, buffer.data(), false));
  state.counters["load1"] = Load1();
  Close(w);
}
BENCHMARK(BM_WholeViewCacheRead)->Unit(benchmark::kMillisecond);

void BM_WholeViewDirectRead(benchmark::State& state) {
  HWND w = OpenLong();
  WaveLock data(w, true);
  const long frames = (long)data->wave->format.dataLength / 2;
  const int columns = data->signalWidth;
  const int step = (int)(frames / columns + 1);
  std::vector<int16_t> buffer(4096 * 2);
  for (auto _ : state) benchmark::DoNotOptimize(ReadPeaks16(data->wave, step, 0, columns, buffer.data(), 325));
  state.counters["load1"] = Load1();
  Close(w);
}
BENCHMARK(BM_WholeViewDirectRead)->Unit(benchmark::kMillisecond);

// One step of the strip at scale 1: the view moves a pane width on and the
// pane is painted again.
void BM_StripStepScale1(benchmark::State& state) {
  HWND w = OpenLong();
  WaveLock data(w, true);
  RefreshWaveWindow(w, data.get(), 1, false, false);
  const long step = (long)data->signalWidth * 2;
  long at = 0;
  for (auto _ : state) {
    at = (at + step) % ((long)data->wave->format.dataLength - step);
    data->viewStart = (int32_t)at;
    InvalidateRect(data->signal, nullptr, TRUE);
    UpdateWindow(data->signal);
  }
  state.counters["load1"] = Load1();
  Close(w);
}
BENCHMARK(BM_StripStepScale1)->Unit(benchmark::kMillisecond);

// A returned playback buffer is refilled with the next block of the file.
void BM_PlaybackBlockRead(benchmark::State& state) {
  S();
  const int fd = open(S().wave.c_str(), O_RDONLY);
  std::vector<char> block(kPlayBlock + 32);
  off_t at = 44;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pread(fd, block.data(), kPlayBlock, at));
    at = at + kPlayBlock > 100000000 ? 44 : at + kPlayBlock;
  }
  close(fd);
  state.counters["load1"] = Load1();
}
BENCHMARK(BM_PlaybackBlockRead)->Unit(benchmark::kMicrosecond);

// The middle of three runs of a reference: one run alone swings with the
// machine's other writers.
template <typename F>
double MedianOfThree(F run) {
  double t[3] = {run(), run(), run()};
  std::sort(t, t + 3);
  return t[1];
}

// The reference of the edits: copying the wave file's bytes to a new file.
double CopyFileOnceMs(const std::string& from) {
  const auto t0 = std::chrono::steady_clock::now();
  const int in = open(from.c_str(), O_RDONLY);
  const std::string to = S().folder + "/copy.raw";
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char> buffer(1 << 20);
  ssize_t n;
  while ((n = read(in, buffer.data(), buffer.size())) > 0)
    if (write(out, buffer.data(), (size_t)n) != n) break;
  close(in);
  close(out);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  unlink(to.c_str());
  return ms;
}
double CopyFileMs(const std::string& from) {
  return MedianOfThree([&] { return CopyFileOnceMs(from); });
}

// Cut of one minute (201), Normalize of the whole wave (411) and Paste Insert
// of one minute (203), each undone between runs; the copy of the file's
// bytes in the same run is the reference (goal: within 2 times it).
void BM_Edit(benchmark::State& state) {
  const UINT id = (UINT)state.range(0);
  HWND w = OpenLong();
  obj_LoadAsClipboard(0, (S().folder + "/clip.wav").c_str());
  const long minute = 44100L * 2 * 60;
  {
    WaveLock data(w, true);
    data->selStart = (int32_t)minute;
    data->selEnd = (int32_t)(2 * minute);
  }
  SendMessage(w, WM_COMMAND, 202, 0);  // the clipboard holds one minute
  const double copy = CopyFileMs(S().wave);
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      WaveLock data(w, true);
      data->selStart = id == 201 ? (int32_t)minute : -1;
      data->selEnd = id == 201 ? (int32_t)(2 * minute) : -1;
      data->viewStart = (int32_t)minute;
      data->cursor = 0;
    }
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    SendMessage(w, WM_COMMAND, id, 0);
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    SendMessage(w, WM_COMMAND, 200, 0);
    state.ResumeTiming();
  }
  const double each = total / std::max<double>(1, (double)state.iterations());
  state.counters["copy_file_ms"] = copy;
  state.counters["ratio_to_copy"] = copy > 0 ? each / copy : 0;
  state.counters["load1"] = Load1();
  Close(w);
}
BENCHMARK(BM_Edit)->Arg(201)->Arg(411)->Arg(203)->Unit(benchmark::kMillisecond)->Iterations(3);

// Building eight tracks of three minutes (44.1 kHz stereo 16 bits, a minute
// apart) beside writing the output's size of bytes in the same run (goal:
// within 3 times it).
void BM_BuildEightTracks(benchmark::State& state) {
  S();
  const std::string track = S().folder + "/three.wav";
  const std::string cmd = "sox -n -r 44100 -c 2 -b 16 '" + track + "' synth 180 sine 440 vol 0.3";
  if (system(cmd.c_str()) != 0) state.SkipWithError("sox");
  char name[KV_NAME_SIZE];
  std::snprintf(name, sizeof name, "%s", track.c_str());
  const int index = obj_LoadWave(nullptr, name);
  const WaveObject* w = index >= 0 ? obj_GetWave(0, index) : nullptr;
  if (!w) {
    state.SkipWithError("no wave");
    return;
  }
  std::vector<CompositionTrack> tracks;
  for (int i = 0; i < 8; ++i) tracks.push_back({w->id, 60000L * i, 0});
  const std::string out = S().folder + "/build.wav";
  WaveDataBlock block{};
  obj_FillWaveDataBlock(&block, 44100, 2, 16);
  // The reference: writing as many bytes as the build's output to a new file.
  const long bytes = 44100L * 2 * 2 * 600;
  const double write_ms = MedianOfThree([&] {
    unlink(out.c_str());
    const auto t0 = std::chrono::steady_clock::now();
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> zero(1 << 20);
    for (long done = 0; done < bytes; done += (long)zero.size())
      if (write(fd, zero.data(), (size_t)std::min<long>((long)zero.size(), bytes - done)) < 0) break;
    close(fd);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  });
  double total = 0;
  for (auto _ : state) {
    // The build writes a new file, as the user's build does (the name is new).
    state.PauseTiming();
    unlink(out.c_str());
    state.ResumeTiming();
    const auto t1 = std::chrono::steady_clock::now();
    if (!BuildCompositionFile(nullptr, tracks.data(), 8, &block, out)) state.SkipWithError("build failed");
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count();
  }
  unlink(out.c_str());
  state.counters["write_output_ms"] = write_ms;
  state.counters["ratio_to_write"] =
      write_ms > 0 ? total / std::max<double>(1, (double)state.iterations()) / write_ms : 0;
  state.counters["load1"] = Load1();
}
BENCHMARK(BM_BuildEightTracks)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
