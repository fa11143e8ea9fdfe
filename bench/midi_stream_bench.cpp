// Timing of MIDI stream delivery: short messages 1 ms apart, streamed to the
// in-process recording device. Each message's lateness is the time it reached
// the device minus the time it was due (the moment just before the stream was
// restarted, plus its place in the stream). Reports the median, the 99th
// percentile and the worst lateness in microseconds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/media.h"
#include "platform/media_testing.h"

namespace {

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

UINT RecorderDevice() {
  for (UINT i = 0; i < midiOutGetNumDevs(); ++i) {
    MIDIOUTCAPS caps;
    if (midiOutGetDevCaps(i, &caps, sizeof caps) == MMSYSERR_NOERROR &&
        std::string(caps.szPname) == "Recording MIDI Out")
      return i;
  }
  return (UINT)-1;
}

void BM_StreamDeliveryLateness(benchmark::State& state) {
  setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
  PfMediaTestReset();
  UINT device = RecorderDevice();
  if (device == (UINT)-1) {
    state.SkipWithError("no recording device");
    return;
  }
  const int kBuffers = 5, kPerBuffer = 100, kMessages = kBuffers * kPerBuffer;
  std::vector<std::vector<DWORD>> blocks(kBuffers);
  for (int b = 0; b < kBuffers; ++b)
    for (int i = 0; i < kPerBuffer; ++i) {
      int n = b * kPerBuffer + i;
      blocks[b].insert(blocks[b].end(), {n == 0 ? 0u : 1u, 0u, (DWORD)(0x90 | ((n % 128) << 8) | (100 << 16))});
    }
  std::vector<double> lateness;
  for (auto _ : state) {
    HMIDISTRM stream;
    if (midiStreamOpen(&stream, &device, 1, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
      state.SkipWithError("cannot open the stream");
      return;
    }
    MIDIPROPTIMEDIV div{sizeof div, 0xFFFFE728};  // 1 ms a tick
    midiStreamProperty(stream, reinterpret_cast<LPBYTE>(&div), MIDIPROP_SET | MIDIPROP_TIMEDIV);
    std::vector<MIDIHDR> headers(kBuffers);
    for (int b = 0; b < kBuffers; ++b) {
      headers[b] = MIDIHDR{};
      headers[b].lpData = reinterpret_cast<LPSTR>(blocks[b].data());
      headers[b].dwBufferLength = headers[b].dwBytesRecorded = (DWORD)(blocks[b].size() * 4);
      midiOutPrepareHeader(reinterpret_cast<HMIDIOUT>(stream), &headers[b], sizeof(MIDIHDR));
      midiStreamOut(stream, &headers[b], sizeof(MIDIHDR));
    }
    PfMediaClearRecorded();
    int64_t start = NowNs();
    midiStreamRestart(stream);
    if (!PfMediaWaitRecorded(kMessages, 10000)) {
      state.SkipWithError("messages missing");
      midiStreamClose(stream);
      return;
    }
    std::vector<PfRecordedMidi> rec = PfMediaRecorded();
    for (int i = 0; i < kMessages; ++i)
      lateness.push_back((double)(rec[i].deliveredNs - (start + (int64_t)i * 1000000)) / 1000.0);
    midiStreamClose(stream);
  }
  std::sort(lateness.begin(), lateness.end());
  auto at = [&](double q) { return lateness[std::min(lateness.size() - 1, (size_t)(q * (double)lateness.size()))]; };
  state.counters["median_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = lateness.back();
  state.counters["messages"] = (double)lateness.size();
}

BENCHMARK(BM_StreamDeliveryLateness)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
