// Audio effects of the wave editor. Each effect reads n samples (single
// channel samples, as a wave's data length counts them) from an open,
// positioned input file, changes them and writes the result to an open,
// positioned output file. Results: 1 done, 0 failed or nothing to do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "kelvane/kelvane.h"
#include "platform/dialogs.h"

// Process-wide settings of the effects, with their ranges.
struct EffectSettings {
  int dcOffset = 10;            // 1..100 %
  int adjustPercent = 10;       // -99..999 %
  int compressionGain = 30;     // 1..999 %
  int compressionCeiling = 70;  // 1..100 %
  int distortionLevel = 65;     // 1..100 %
  bool left = true;             // channel choice for stereo data
  bool right = true;
  int32_t silenceAdd = 500;        // 1..50000 ms
  int32_t silenceMinimum = 200;    // 1..5000 ms
  int32_t silenceMaximum = 20000;  // minimum..50000 ms
  int32_t echoDelay = 120;         // 1..1000 ms
  int echoDecay = 55;              // 1..100 %
  int echoCount = 2;               // 1..9
  int32_t chorusDelay = 65;        // 1..1000 ms
  int32_t flangeDelay = 65;        // 1..1000 ms
  int32_t flangeRate = 2500;       // 10..10000 ms
  int replicateCount = 4;          // 2..1000
};

// The settings the effects use; the setup dialog edits them.
EffectSettings* eff_Settings();

// The setup dialog of the settings: 1 OK, 2 Cancel.
#define TREVANTA_EFFECTS_DIALOG 2100
int eff_SetupDialog(HWND owner);
// The settings from [Effects] of the profile (each limited to its range; a
// missing key keeps the setting), and back into it; OK in the setup dialog
// writes them.
void eff_ReadProfile();
void eff_WriteProfile();
INT_PTR CALLBACK dlg_Effect(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

int eff_AddSilence(WaveDataBlock* block, int output);
int eff_Chorus(WaveDataBlock* block, int input, int output, int32_t n);
int eff_Compression(WaveDataBlock* block, int input, int output, int32_t n);
int eff_CrossFade(WaveDataBlock* block, int input, int output, int32_t n, int32_t m);
int eff_DCOffset(WaveDataBlock* block, int input, int output, int32_t n);
int eff_Distortion(WaveDataBlock* block, int input, int output, int32_t n);
int eff_Echo(WaveDataBlock* block, int input, int output, int32_t n);
int eff_Equalize(WaveDataBlock* block, int input, int output, int32_t n);
int eff_FadeIn(WaveDataBlock* block, int input, int output, int32_t n);
int eff_FadeOut(WaveDataBlock* block, int input, int output, int32_t n);
int eff_Filter(WaveDataBlock* block, int input, int output, int32_t n, int pops, int hiss);
int eff_Flange(WaveDataBlock* block, int input, int output, int32_t n);
int eff_Flip(WaveDataBlock* block, int input, int output, int32_t n);
int eff_Gain(WaveDataBlock* block, int input, int output, int32_t n);
int eff_Integrate(WaveDataBlock* block, int input, int output, int32_t n);
int eff_MultiEcho(WaveDataBlock* block, int input, int output, int32_t n);
int eff_Mute(WaveDataBlock* block, int input, int output, int32_t n);
int eff_Normalize(WaveDataBlock* block, int input, int output, int32_t n);
int eff_PanLeft(WaveDataBlock* block, int input, int output, int32_t n, int32_t m);
int eff_PanRight(WaveDataBlock* block, int input, int output, int32_t n, int32_t m);
int eff_PreEcho(WaveDataBlock* block, int input, int output, int32_t n);
int eff_RemoveSilence(WaveDataBlock* block, int input, int output, int32_t n);
// The stretches the last Remove Silence took out: start (counted from its
// first sample) and length in samples, ascending; empty after a failure.
const std::vector<std::pair<int32_t, int32_t>>& eff_RemovedRuns();
int eff_Replicate(WaveDataBlock* block, int input, int output, int32_t n);
int eff_Reverse(WaveDataBlock* block, int input, int output, int32_t n);
int eff_Split(WaveDataBlock* block, int input, int left, int right, int32_t n);
// Shows the watcher every byte the effects write to the given output file,
// in order, on this thread (the editor takes its peaks from them on the way);
// a null watcher ends it.
void eff_WatchOutput(int output, void (*watcher)(const void* data, size_t n, void* context), void* context);
