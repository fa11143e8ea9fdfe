// Hooks for tests and benchmarks: the in-process MIDI devices and what they
// saw.
//
// With PF_MEDIA_TEST_DEVICES=1 in the environment at the first media call (or
// at PfMediaTestReset), the device lists begin with in-process devices:
//   output 0  "Loop MIDI Out"       everything sent reaches input 0
//   output 1  "Recording MIDI Out"  keeps every message with its times
//   input 0   "Loop MIDI In"
// followed, as always, by the software synthesizer (outputs) and the ports
// of the ALSA sequencer. In this mode the synthesizer renders into its silent
// sink even where a sound card exists, so tests make no sound.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"

// Times are nanoseconds of std::chrono::steady_clock.
struct PfRecordedMidi {
  std::vector<BYTE> bytes;  // one complete message
  int64_t dueNs;            // when it was due: its stream time, or the call for direct sends
  int64_t deliveredNs;      // when the device received it
};

// Re-reads PF_MEDIA_TEST_DEVICES and rebuilds the device lists. Returns false,
// changing nothing, while any MIDI device is open.
bool PfMediaTestReset();

// The recording output.
std::vector<PfRecordedMidi> PfMediaRecorded();
void PfMediaClearRecorded();
// Waits until at least count messages are recorded; false after the timeout.
bool PfMediaWaitRecorded(size_t count, DWORD timeoutMs);

// Makes an in-process device behave as one that was unplugged (true) or
// plugged in again (false): opening fails and an open handle's sends fail.
void PfMediaTestUnplug(bool input, UINT device, bool unplugged);

// Largest absolute sample (0 to 1) the synthesizer rendered since it was
// opened; 0 when it is not open.
float PfMediaSynthPeak();

// The sound libraries' module is loaded at the first use of the synthesizer,
// a sequencer port or a sound card. Before that, a test may name another file
// to load in its place (false once the module was tried); and whether it is
// loaded.
bool PfMediaTestSetSoundModule(const char* path);
bool PfMediaSoundModuleLoaded();
