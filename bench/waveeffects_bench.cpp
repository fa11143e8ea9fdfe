// The wave editor's effects and format converter over 60 s of 16-bit stereo
// at 44.1 kHz, file to file. Time per run against 60 s of real time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kelvane/convert.h"
#include "trevanta/trevanta.h"

namespace {

constexpr int kRate = 44100;
constexpr int32_t kSamples = kRate * 60 * 2;

struct Files {
  std::string folder, in, out;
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
  state.counters["realtime_x"] =
      benchmark::Counter(60.0 * (double)state.iterations(), benchmark::Counter::kIsRate);
}

#define EFFECT(name) \
  void BM_##name(benchmark::State& s) { RunEffect(s, eff_##name); } \
  BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond)

EFFECT(Gain);
EFFECT(Compression);
EFFECT(Distortion);
EFFECT(DCOffset);
EFFECT(Flip);
EFFECT(Mute);
EFFECT(Normalize);
EFFECT(FadeIn);
EFFECT(FadeOut);
EFFECT(Reverse);
EFFECT(Echo);
EFFECT(MultiEcho);
EFFECT(PreEcho);
EFFECT(Chorus);
EFFECT(Flange);
EFFECT(Equalize);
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
  state.counters["realtime_x"] =
      benchmark::Counter(60.0 * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Convert)
    ->Args({44100, 2, 16})
    ->Args({22050, 2, 16})
    ->Args({48000, 2, 16})
    ->Args({44100, 1, 8})
    ->Args({11025, 1, 8})
    ->Unit(benchmark::kMillisecond);

}  // namespace
