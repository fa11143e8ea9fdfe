// The composition window: open waves placed as tracks on a time line with
// snap lines, its commands and twelve levels of undo, the mouse and keys of
// its work area, and its file and build commands.
//
// Times are milliseconds; columns are pixel columns of the work area; rows
// are 14 pixels high.
#pragma once

#include <cstdint>
#include <string>

#include "kelvane/kelvane.h"
#include "platform/ui.h"

enum { kCompTracks = 64, kCompSnapLines = 16, kCompUndoLevels = 12, kCompRow = 14 };
// Track states.
enum { kTrackNormal = 0, kTrackDragged = 16, kTrackSelected = 32, kTrackRemoved = 64 };
// Drag modes.
enum { kDragNone = 0, kDragTracks = 1, kDragCtrl = 2, kDragSnapLine = 4, kDragRight = 8 };

struct CompTrack {
  int32_t objectId;
  int32_t start;  // ms
  int32_t state;
};

struct ComposerUndoEntry {
  int32_t text;  // 2048..2054
  int32_t snapCount;
  int32_t snapLines[kCompSnapLines];
  WaveDataBlock format;
  int32_t formatValid;
  int32_t trackCount;
  CompTrack tracks[kCompTracks];
};

// The record of a composition window, a movable block in "SWVCMPRP". The
// window number comes first: the frame reads it without this header.
struct ComposerData {
  int32_t number;
  char name[260];  // upper-cased path, or the untitled name
  int32_t modified;
  int32_t uniform;  // 1: every track has the composition's format
  int32_t trackCount;
  CompTrack tracks[kCompTracks];
  int32_t buildSize, maxOffset, viewSize, viewOffset, rowOffset;
  int32_t dragMode, dragIndex, ctrlMode;
  HWND work, strip, rowBar, sizeBar;
  int32_t clientWidth, clientHeight, workWidth, workHeight;
  int32_t lastX, lastY;
  int32_t pointerX;  // the pointer's last column in the work area
  int32_t snapCount;
  int32_t snapLines[kCompSnapLines];  // ascending
  int32_t selectedSnap;               // -1: none
  WaveDataBlock format;
  int32_t formatValid;
  int32_t undoCount;
  ComposerUndoEntry undo[kCompUndoLevels];
};

LRESULT CALLBACK CompWorkWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The name of a composition window's composition (empty for other windows).
std::string CompositionName(HWND hwnd);
// A copy of a composition window's record; false for other windows.
bool ComposerSnapshot(HWND hwnd, ComposerData* out);

// The work-area column of a time, and the time of a column.
int CompColumn(const ComposerData* d, double ms);
long CompTime(const ComposerData* d, int x);
// The length of a track's wave in ms (0 when the wave is gone).
long TrackLength(const CompTrack& t);
// Whether every track's wave has the composition's format (true without tracks).
bool SharesFormat(const ComposerData* d);
// Snapping of track index by the snap mode (761 beginning, 762 end, 763
// markers, 764 off): true when a snap line lies within 5 columns; the new
// start goes to the track, or with difference set only the change to it.
bool SnapTrack(ComposerData* d, int index, int mode, long* difference);

// The transport state of a composition: the state of its first track's wave
// (0 when that wave is gone) when every other existing track's wave has the
// same, else 0.
int CommonTrackState(HWND composition);
// Sets the transport state of every track's wave.
void SetTrackStates(HWND composition, uint16_t state);
// 1 when any track's wave has a transport state other than 0.
int AnyTrackBusy(HWND composition);

// A wave window that is asked to close while a composition has a track on
// its wave: true when the window should only minimise. The wave then closes
// with the last composition that uses it.
bool KeepWaveForCompositions(HWND waveWindow, int32_t id);
