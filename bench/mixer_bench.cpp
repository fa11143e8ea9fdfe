// Cost of the software mixer: N sound buffers of 16-bit stereo at 44.1 kHz,
// each played a little faster than its rate (so every frame is resampled),
// with volume and pan, mixed into a 44.1 kHz 16-bit stereo output in buffers
// of 256 frames. Reports the buffers mixed per second of CPU time and the
// share of one core that real-time playback takes (172 buffers a second).

#include <benchmark/benchmark.h>
#include <time.h>

#include <vector>

#include "platform/wave_testing.h"

namespace {

double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

void BM_MixStreams(benchmark::State& state) {
  const int voices = (int)state.range(0);
  const int kFrames = 256, kRate = 44100;
  PfMixerProbe probe(voices, kRate, 44850, kRate, -600, 1500);
  std::vector<int16_t> out(2 * kFrames);
  double start = ThreadCpuSeconds();
  for (auto _ : state) {
    probe.MixBlock(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  double cpu = ThreadCpuSeconds() - start;
  if (cpu <= 0) return;
  double perCpuSecond = (double)state.iterations() / cpu;
  double realTime = (double)kRate / kFrames;
  state.counters["buffers_per_cpu_s"] = perCpuSecond;
  state.counters["core_pct"] = 100.0 * realTime / perCpuSecond;
  state.SetItemsProcessed(state.iterations() * (int64_t)voices * kFrames);  // voice frames
}
BENCHMARK(BM_MixStreams)->Arg(1)->Arg(8)->Arg(64)->Arg(128);

}  // namespace
