// The wave editor's effects and format converter over 60 s of 16-bit stereo
// at 44.1 kHz, file to file. Time per run against 60 s of real time.
//
// Beside each effect that sox also has, the sox column runs sox on the same
// file from this process (BM_sox_*): its time is the run's wall time less
// sox's start-up (the same command on a file of one frame, measured once), so
// both columns count the work on the samples. The load average of the
// machine is printed with every row (load1), as other engineers share it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "kelvane/convert.h"
#include "trevanta/trevanta.h"

namespace {

constexpr int kRate = 44100;
constexpr int32_t kSamples = kRate * 60 * 2;

double Load1() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

struct Files {
  std::string folder, in, out, tiny;
  Files() {
    char pattern[] = "/tmp/wavebenchXXXXXX";
    folder = mkdtemp(pattern);
    in = folder + "/in.raw";
    out = folder + "/out.raw";
    std::vector<int16_t> x((size_t)kSamples);
    for (int32_t i = 0; i < kSamples; i += 2) {
      double t = (double)(i / 2) / kRate;
      // A tone with quiet gaps, so silence removal has work.
      double env = std::fmod(t, 1.0) < 0.7 ? 1.0 : 0.01;
      x[(size_t)i] = (int16_t)(12000 * env * std::sin(2 * M_PI * 440 * t));
      x[(size_t)i + 1] = (int16_t)(12000 * env * std::sin(2 * M_PI * 660 * t));
    }
    FILE* f = std::fopen(in.c_str(), "wb");
    std::fwrite(x.data(), 2, x.size(), f);
    std::fclose(f);
    tiny = folder + "/tiny.raw";
    f = std::fopen(tiny.c_str(), "wb");
    std::fwrite(x.data(), 2, 2, f);
    std::fclose(f);
  }
  ~Files() {
    std::string cmd = "rm -rf '" + folder + "'";
    (void)std::system(cmd.c_str());
  }
};

Files& Shared() {
  static Files files;
  return files;
}

WaveDataBlock Block() {
  WaveDataBlock b{};
  b.formatTag = 1;
  b.channels = 2;
  b.samplesPerSec = kRate;
  b.bitsPerSample = 16;
  b.blockAlign = 4;
  b.avgBytesPerSec = kRate * 4;
  b.maxSample = 32767;
  b.dataLength = (uint32_t)kSamples;
  return b;
}

template <typename F>
void RunEffect(benchmark::State& state, F effect) {
  Files& f = Shared();
  for (auto _ : state) {
    int in = open(f.in.c_str(), O_RDONLY);
    int out = open(f.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    WaveDataBlock b = Block();
    int r = effect(&b, in, out, kSamples);
    benchmark::DoNotOptimize(r);
    close(in);
    close(out);
  }
  state.counters["realtime_x"] = benchmark::Counter(60.0 * (double)state.iterations(), benchmark::Counter::kIsRate);
  state.counters["load1"] = Load1();
}

// Runs sox on one file into another; the wall time in seconds, or -1.
double RunSox(const std::string& in, const std::string& out, const std::vector<std::string>& effect) {
  std::vector<std::string> args = {"sox",   "-D", "-t",     "raw", "-r", "44100", "-e",  "signed",
                                   "-b",    "16", "-c",     "2",   in,   "-t",    "raw", "-r",
                                   "44100", "-e", "signed", "-b",  "16", "-c",    "2",   out};
  args.insert(args.end(), effect.begin(), effect.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "sox", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// sox's start-up with this effect: the best of five runs on one frame.
double SoxStartup(const std::vector<std::string>& effect) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) best = std::min(best, RunSox(Shared().tiny, Shared().out, effect));
  return best;
}

void RunSoxColumn(benchmark::State& state, const std::vector<std::string>& effect) {
  Files& f = Shared();
  const double startup = SoxStartup(effect);
  if (startup < 0) {
    state.SkipWithError("sox is not installed");
    return;
  }
  for (auto _ : state) {
    double t = RunSox(f.in, f.out, effect);
    if (t < 0) {
      state.SkipWithError("sox failed");
      return;
    }
    state.SetIterationTime(std::max(t - startup, 1e-6));
  }
  state.counters["realtime_x"] = benchmark::Counter(60.0 * (double)state.iterations(), benchmark::Counter::kIsRate);
  state.counters["startup_ms"] = startup * 1000;
  state.counters["load1"] = Load1();
}

#define SOX(name, ...)                                                        \
  void BM_sox_##name(benchmark::State& s) { RunSoxColumn(s, {__VA_ARGS__}); } \
  BENCHMARK(BM_sox_##name)->UseManualTime()->Unit(benchmark::kMillisecond)

#define EFFECT(name)                                                \
  void BM_##name(benchmark::State& s) { RunEffect(s, eff_##name); } \
  BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond)

// Each effect that sox also has, then sox's: gain +10 %, the peak raised to
// full scale, linear fades over the whole 60 s, and 600-3800 Hz and
// 900-2700 Hz FIR band-reject filters of the same length as ours at 44.1 kHz.
EFFECT(Gain);
SOX(Gain, "vol", "1.1");
EFFECT(Normalize);
SOX(Normalize, "norm");
EFFECT(FadeIn);
SOX(FadeIn, "fade", "t", "60");
EFFECT(FadeOut);
SOX(FadeOut, "fade", "t", "0", "60", "60");
EFFECT(Equalize);
SOX(Equalize, "sinc", "-n", "21", "3800-600");
void BM_FilterHiss(benchmark::State& s) {
  RunEffect(s, [](WaveDataBlock* b, int i, int o, int32_t n) { return eff_Filter(b, i, o, n, 0, 0); });
}
BENCHMARK(BM_FilterHiss)->Unit(benchmark::kMillisecond);
SOX(FilterHiss, "sinc", "-n", "21", "2700-900");
EFFECT(Reverse);
SOX(Reverse, "reverse");
EFFECT(Echo);
SOX(Echo, "echo", "1", "1", "120", "0.45");

EFFECT(Compression);
EFFECT(Distortion);
EFFECT(DCOffset);
EFFECT(Flip);
EFFECT(Mute);
EFFECT(MultiEcho);
EFFECT(PreEcho);
EFFECT(Chorus);
EFFECT(Flange);
EFFECT(RemoveSilence);

void BM_CrossFade(benchmark::State& s) {
  RunEffect(s, [](WaveDataBlock* b, int i, int o, int32_t n) { return eff_CrossFade(b, i, o, n, 0); });
}
BENCHMARK(BM_CrossFade)->Unit(benchmark::kMillisecond);
void BM_PanLeft(benchmark::State& s) {
  RunEffect(s, [](WaveDataBlock* b, int i, int o, int32_t n) { return eff_PanLeft(b, i, o, n, 0); });
}
BENCHMARK(BM_PanLeft)->Unit(benchmark::kMillisecond);
void BM_FilterPopsAndHiss(benchmark::State& s) {
  RunEffect(s, [](WaveDataBlock* b, int i, int o, int32_t n) { return eff_Filter(b, i, o, n, 1, 1); });
}
BENCHMARK(BM_FilterPopsAndHiss)->Unit(benchmark::kMillisecond);
void BM_Replicate(benchmark::State& s) {
  eff_Settings()->replicateCount = 2;
  RunEffect(s, eff_Replicate);
}
BENCHMARK(BM_Replicate)->Unit(benchmark::kMillisecond);
void BM_Split(benchmark::State& s) {
  std::string right = Shared().folder + "/right.raw";
  RunEffect(s, [&](WaveDataBlock* b, int i, int o, int32_t n) {
    int r = open(right.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int res = eff_Split(b, i, o, r, n);
    close(r);
    return res;
  });
}
BENCHMARK(BM_Split)->Unit(benchmark::kMillisecond);

// The converter: 44.1 kHz 16-bit stereo into each other format, read in the
// editor's blocks of 32767 samples.
void BM_Convert(benchmark::State& state) {
  Files& f = Shared();
  int rate = (int)state.range(0), channels = (int)state.range(1), bits = (int)state.range(2);
  WaveObject src{};
  std::snprintf(src.workName, sizeof src.workName, "%s", f.in.c_str());
  src.format = Block();
  std::vector<char> buf(32767 * 2);
  for (auto _ : state) {
    max_OpenMatrix(nullptr, rate, channels, bits);
    max_OpenSource(&src, 32767);
    int64_t total = 0;
    for (int32_t got; (got = max_ReadSource(32767, buf.data())) > 0;) total += got;
    benchmark::DoNotOptimize(total);
    max_CloseSource();
    max_CloseMatrix();
  }
  state.counters["realtime_x"] = benchmark::Counter(60.0 * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Convert)
    ->Args({44100, 2, 16})
    ->Args({22050, 2, 16})
    ->Args({48000, 2, 16})
    ->Args({44100, 1, 8})
    ->Args({11025, 1, 8})
    ->Unit(benchmark::kMillisecond);

}  // namespace
