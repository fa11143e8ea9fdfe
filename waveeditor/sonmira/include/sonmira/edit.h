// Wave edits: the working-file model (every edit writes a new temporary
// file), one level of undo, cut, copy, the three pastes, crop and select
// all, and the markers' shift when data is removed or inserted.
#pragma once

#include "sonmira/wave.h"

// Undo texts.
enum { kUndoCut = 1792, kUndoInsert, kUndoReplace, kUndoMix, kUndoCrop };

// The Edit menu's commands 200-210 on a wave window; true when the wave changed.
bool DoEditCommand(HWND hwnd, UINT id);
// Records the state before an edit; newWork, when given, becomes the working
// file and the old one the undo file.
void PushUndo(HWND hwnd, WaveWindowData* data, int textId, const char* newWork);
// Forgets the undo entry, deleting its file unless it is the display file.
void DropUndo(HWND hwnd, WaveWindowData* data);
bool UndoWave(HWND hwnd, WaveWindowData* data);
// Writes count bytes of the working file's data from offset as a wave file in
// the wave's format; 1 on success. An odd count gets a pad byte that the
// data chunk's length leaves out.
int WriteSelectionFile(HWND hwnd, WaveWindowData* data, const char* target, long offset, long count);
// Markers after an insertion (direction > 0) or removal (< 0) of count
// positions at position: inserted past it move on, one exactly at it stays;
// removed between position and position + count inclusive go, later ones move back.
void ShiftMarkers(WaveWindowData* data, long position, long count, int direction);
void SelectAllWave(HWND hwnd);
