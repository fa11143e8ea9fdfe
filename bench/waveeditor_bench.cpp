// The wave editor's wave window over a 10-minute 44.1 kHz stereo 16-bit wave
// made by sox (about 106 MB): from opening to the first painted window with
// its overview and peak cache; repainting the whole-wave view from the cache,
// beside the direct reader over the same columns in the same run; one strip
// step at scale 1; reading one playback block. The load average of the
// machine is printed with every row (load1), as other engineers share it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "kelvane/kelvane.h"
#include "platform/debug.h"
#include "platform/ui_qt.h"
#include "sonmira/sonmira.h"
#include "sonmira/transport.h"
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
    ReadPeaksDirect(data->wave, step, 0, columns, buffer.data(), kSignReal);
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
  for (auto _ : state) benchmark::DoNotOptimize(ReadPeaksDirect(data->wave, step, 0, columns, buffer.data(), 325));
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

}  // namespace

BENCHMARK_MAIN();
