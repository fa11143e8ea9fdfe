// Settings of the wave devices, and hooks for tests and benchmarks.
//
// The device lists are built at the first wave call (or at PfWaveTestReset)
// from these environment variables:
//
//   PF_MEDIA_WAVE_OUT_FILE=path  The output list begins with "WAV File Out",
//       which writes what it plays to a PCM WAV file at path. The file is
//       created when the device starts (its first open, or the first Play of
//       a sound buffer on it) in the format of that first client, and its
//       sizes are completed when the device stops (its last handle closed and
//       its last sound-buffer object released).
//   PF_MEDIA_WAVE_IN_FILE=path   The input list begins with "WAV File In",
//       which records from the PCM WAV file at path, converted to the format
//       it is opened with: from the beginning of the file at each open,
//       advancing only while input is started, and silence after its end.
//   PF_MEDIA_WAVE_FILE_SPEED=n   The two file devices run n times faster
//       than real time (1 to 100; default 1).
//   PF_MEDIA_TEST_DEVICES=1      (shared with the MIDI devices) The sound
//       card is left out of the lists, so tests make no sound.
//
// When no sound card output is listed, the output list ends with
// "Silent Wave Out", which consumes what it plays at the real rate and
// discards it, so that playback and its notifications run on any machine.
#pragma once

#include <cstdint>

#include "platform/types.h"

// Re-reads the settings and rebuilds the wave device lists. Returns false,
// changing nothing, while any wave device is open or running.
bool PfWaveTestReset();

// The software mixer on its own, for benchmarks: `voices` looping buffers of
// 16-bit stereo at `sourceRate` samples per second, each played at
// `frequency`, mixed into 16-bit stereo at `outputRate` with the given volume
// and pan. Each voice starts at a different place in its buffer.
class PfMixerProbe {
 public:
  PfMixerProbe(int voices, int sourceRate, int frequency, int outputRate, LONG volume = -600, LONG pan = 0);
  ~PfMixerProbe();
  PfMixerProbe(const PfMixerProbe&) = delete;
  PfMixerProbe& operator=(const PfMixerProbe&) = delete;
  // Mixes `frames` frames (at most 4096) of every voice and converts the sum
  // to 16-bit samples, as a device does for each buffer it plays.
  void MixBlock(int16_t* out, int frames);

 private:
  struct Impl;
  Impl* m_impl;
};
