// Moving about a wave window: zoom, the mouse in its panes, its keys and the
// scroll strip's notices.
#pragma once

#include "platform/ui.h"

// Zoom In (350) or Zoom Out (351); nothing while the wave's transport runs.
void ZoomWave(HWND hwnd, UINT id);
// The waveform pane's and the time ruler's mouse messages.
LRESULT SignalMouse(HWND pane, UINT message, LPARAM lParam);
LRESULT RulerMouse(HWND pane, UINT message, LPARAM lParam);
// A wave window's keys: true when handled.
bool WaveKeyDown(HWND hwnd, WPARAM key);
bool WaveKeyUp(HWND hwnd, WPARAM key);
// The strip's notices (WM_USER+1): code and the strip's position in columns.
void OnWavePosition(HWND hwnd, UINT code, long position);
// The pointer's step for the n-th arrow step since the last key went up:
// 1, 2 from 8, 5 from 11, 12 from 14, 19 from 17.
int ArrowStep(int n);
// Program-wide key state: the key drag (0 none, 1 cursor, 2 selection, 3
// Shift elsewhere) and the arrow steps since the last key went up.
int& KeyDragState();
int& KeyRepeatCount();
