// Format changes of a wave window's wave: each writes a new working file (but
// Falsify) with one level of undo. Markers count the samples of all channels
// and are rescaled with the data.
#pragma once

#include "platform/ui.h"

// Rate 1000-199999, channels 1-2, bits 8 or 16.
bool ValidFormat(long rate, int channels, int bits);
// Modify: converts the samples; the same format does nothing.
bool ConvertWaveFormat(HWND hwnd, long rate, int channels, int bits);
// Falsify: the same bytes declared in another format.
bool FalsifyWave(HWND hwnd, long rate, int channels, int bits);
// Split: the wave keeps the left channel; the right one goes to rightName and
// is opened as a new wave.
bool SplitWave(HWND hwnd, const char* rightName);
// Merge: the other mono wave (by id) as the left (side 773) or right (774)
// channel, padded with silence or cut to this wave's length.
bool MergeWaves(HWND hwnd, int otherId, int side);

// The dialogs: FORMAT_DIALOG and FALSIFY_DIALOG (one procedure) keep their
// choice in LastFormatChoice; MERGE_DIALOG keeps the side (773 left, 774
// right, 774 at start) and the other wave's name.
struct FormatChoice {
  long rate;
  int channels, bits;
};
FormatChoice LastFormatChoice();
int MergeSide();
const char* MergeOther();
INT_PTR CALLBACK WaveFormatDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK MergeDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FalsifyDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam);
// Modify (214), Falsify (216) and Merge (218) with their dialogs.
void DoFormatCommand(HWND hwnd, UINT id);
