// The Effects menu (commands 400-444) and single markers (361 insert, 362
// remove, and the key M).
#pragma once

#include "sonmira/wave.h"

// Runs an effect over the selection, or the whole wave; true when it changed.
bool ApplyEffect(HWND hwnd, UINT id);
bool InsertRemoveMarker(HWND hwnd, UINT id);
// 1 when the marker block changed: a duplicate or a 17th marker is refused.
int AddMarker(WaveWindowData* data, long position);
int RemoveMarker(WaveWindowData* data, int index);
// MARKER_DIALOG (command 360): its result 757 crops, 758 cuts, 759 copies
// what it selected in the active window.
INT_PTR CALLBACK MarkerDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam);
void DoMarkerCommand(HWND frame);
