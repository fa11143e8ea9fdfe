// The transport: Record, Play, Loop Play, Pause and Stop, and the audio
// driver behind them on the layer's wave devices. The devices report to a
// hidden driver window (CALLBACK_WINDOW), so everything runs on the
// interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "kelvane/kelvane.h"
#include "platform/ui.h"
#include "sonmira/bars.h"

enum { kDriverNotStarted = 16, kDriverBuffers = 5, kPlayBlock = 16384 };

// --- frame side --------------------------------------------------------------
void DoTransportCommand(UINT id);
void RecordCommand(HWND window);
// Play (151) of a wave window's selection or a composition window's tracks;
// with loop, the wave's selection again and again (Loop Play, 152).
void PlayCommand(HWND window, bool loop = false);
void LoopPlayCommand(HWND window);
void PauseCommand();
void StopCommand(HWND window);
void TransportEnded();
HWND TransportWindow();
bool TransportPaused();
// 1 when the path's disk has bytes + 2 000 000 free, else message 565 and 0.
int CheckDiskSpace(HWND owner, const char* path, uint64_t bytes);

// --- driver ------------------------------------------------------------------
void InitSampler(HINSTANCE instance);
void DestroyDriverWindow();
HWND DriverWindow();
int DeviceAvailable(UINT device, int kind);  // kind 32 input, 48 output
int DeviceSupportsFormat(int kind, UINT device, const WaveObject* wave);
void ChooseRecordFormat(UINT device, WaveObject* wave);
// Free bytes less 2 000 000, at most 0x7FFF0000; 0 below 2 000 000 free.
uint32_t RecordLimit(const char* path);
// Bytes a recording buffer holds for that many bytes a second.
uint32_t RecordBufferSize(uint32_t bytesPerSecond);
int StartRecording(HWND owner, UINT device, WaveObject* wave, UINT endCommand, bool paused);
int StartWavePlayback(HWND owner, UINT device, WaveObject* wave, long start, long length, int loops, UINT endCommand);
// A track of a composition: its wave object's id and start in milliseconds.
struct CompositionTrack {
  int32_t objectId;
  long startMs;
  long flag;
};
// Plays the tracks mixed, from the earliest start on; key names the
// composition. 0, or 16 on failure.
int StartCompositionPlayback(HWND owner, UINT device, long key, const CompositionTrack* tracks, int count,
                             UINT endCommand);
int PauseTransport(long key, bool pause);
int StopTransport(long key);
int UpdateTimePosition(long key, PositionRecord* out);
int SetPlaybackRate(long key, unsigned long rate);
// The first sample the last wave playback started at (for tests and displays).
long LastPlaybackStart();

// The buffers a recording uses, and whether one runs (for tests).
uint32_t RecordingBufferSize();

// The free space of a disk, replaceable by tests (a seam for a full disk).
extern uint64_t (*g_diskLimit)(const char* path);

// --- composition mixing -------------------------------------------------------
// A track as the mixer sees it: its samples (all channels), its start in
// milliseconds, and whether it still sounds.
struct MixTrack {
  const WaveObject* wave;
  int fd;  // its working file, positioned at the track's next sample
  long startMs;
  bool active;
};
// Mixes the block that begins at sample c (all channels counted) of n samples
// into out; the samples produced.
long MixBlock(MixTrack* tracks, int count, const WaveObject* format, long c, long n, void* out, void* scratch);

// --- three-dimensional sound --------------------------------------------------
void spx_SetFormat(const WaveDataBlock* format);
// Bit 0: processing is on ([Wave] "Spatial" of the profile, default off).
int spx_Status();
// Processes frames of 16- or 8-bit stereo from source into destination.
void spx_Process(const void* source, void* destination, long frames);
long SpxProcessedBlocks();
