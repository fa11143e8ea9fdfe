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
