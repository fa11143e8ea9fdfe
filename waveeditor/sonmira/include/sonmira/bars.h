// The three tool bars, the LED-style numbers, the level meter and the
// display timer that keeps the bottom bar current during a transport.
#pragma once

#include <vector>

#include "platform/gdi.h"
#include "platform/ui.h"
#include "sonmira/wave.h"

// Where the audio driver is: filled by the driver, shown by the bottom bar.
struct PositionRecord {
  long ms = 0;
  long position = 0;  // in samples of all channels
  long rate = 0;
  int channels = 0;
  long fullScale = 0;
  long left = 0, right = 0;  // levels
};

// Time formats (the menu ids).
enum { kTimeSamples = 340, kTimeClock = 341, kTimeBeats = 342, kTimeSmpte = 343 };

// One glyph of a time field: x and glyph (0-9 digits, 10 the narrow
// separator, 11 the wide one).
struct LedGlyph {
  int x;
  int glyph;
};
// The glyphs of a time field at x in the current time format; for samples,
// *blackFrom..x + 72 is the field's unused left part (else *blackFrom = x).
std::vector<LedGlyph> LedLayout(long rate, long value, int x, int* blackFrom);
void DrawLedDigits(HDC dc, long rate, long value, int x, int y, int lit);
// A plain number: size 0 small, 1 medium, 2 large.
void DrawNumberDigits(HDC dc, int size, long value, int digits, int x, int y, int lit, bool lead1, bool lead2,
                      bool leftAligned, bool zeroFilled);
// The segments lit in one row of the level meter (0..13).
int LitSegments(long level, long fullScale);
void DrawLevelMeter(HDC dc, const PositionRecord* record);
void DrawRecordLamp(HDC dc, bool on);
void DrawCounter(HDC dc, const PositionRecord* record);

// Display updates; a null dc takes the bar's own. Nothing while the bar is gone.
// which: the pane column whose position is shown.
void ShowWavePosition(HDC dc, const WaveWindowData* data, int which);
void ShowWaveSelection(HDC dc, const WaveWindowData* data);
void ShowWaveLength(HDC dc, const WaveWindowData* data);
void ShowWaveFormat(HDC dc, const WaveWindowData* data);
void ShowSpeed(HDC dc, long rate, int state, unsigned long speed);
void RefreshWaveDisplays(const WaveWindowData* data);
void RefreshActiveDisplays();
// What the bars show of a composition window, in milliseconds.
struct CompositionDisplay {
  long position = 0;       // the time under the pointer in the work area
  long span = 0;           // the view's span
  long moveStart = 0;      // while tracks are dragged: the earliest start
  long moveLength = 0;     // and the time to the latest end of those tracks
  long buildLength = 0;    // the tracks' span
  WaveDataBlock format{};  // the build's format
  int state = 0;           // the tracks' common transport state, or 0
};
// The values of a composition window; false for other windows.
bool CompositionDisplayOf(HWND window, CompositionDisplay* out);
void ShowCompositionPosition(HDC dc, const CompositionDisplay* c);
void ShowCompositionSelection(HDC dc, const CompositionDisplay* c);
void ShowCompositionLength(HDC dc, const CompositionDisplay* c);
void ShowCompositionFormat(HDC dc, const CompositionDisplay* c);
// Every display of a composition window (none: empty), and the Undo item.
void RefreshCompositionDisplays(HWND window);
void UpdateWaveUndoItem(const WaveWindowData* data);

void StartDisplayTimer();
void StopDisplayTimer();
int DisplayTimerCount();
// The driver's position for the display timer (the transport sets it); false
// when there is none.
extern bool (*g_positionSource)(PositionRecord* record);
extern long g_lastPlayPosition;

LRESULT CALLBACK TopBarWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MiddleBarWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK BottomBarWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
