// Cost of the critical section that guards the device layer's play and record
// passes: a lock and unlock without contention (plain, and with a time limit,
// as a poll of the timing device takes it), and with threads contending for
// it (Google Benchmark runs the same loop on each thread).

#include <benchmark/benchmark.h>

#include "platform/sync.h"

namespace {

CCriticalSection g_section;
long g_guarded = 0;

void BM_LockUnlock(benchmark::State& state) {
  for (auto _ : state) {
    g_section.Lock();
    benchmark::DoNotOptimize(++g_guarded);
    g_section.Unlock();
  }
}
BENCHMARK(BM_LockUnlock);
BENCHMARK(BM_LockUnlock)->Threads(2)->Threads(4);

void BM_TimedLockUnlock(benchmark::State& state) {
  for (auto _ : state) {
    if (g_section.Lock(10)) {
      benchmark::DoNotOptimize(++g_guarded);
      g_section.Unlock();
    }
  }
}
BENCHMARK(BM_TimedLockUnlock);
BENCHMARK(BM_TimedLockUnlock)->Threads(2)->Threads(4);

}  // namespace
