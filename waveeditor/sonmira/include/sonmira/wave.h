// The wave window: its record, view model, panes, peak readers and peak
// cache, and the drawing of its panes.
//
// Units: a position counts single samples as stored (a stereo frame is two
// positions); a column is one pixel column of the waveform pane; the scale is
// frames per column.
#pragma once

#include <cstdint>

#include "kelvane/kelvane.h"
#include "platform/gdi.h"
#include "platform/ui.h"

// The record of a wave window, a movable block in the property "SWVDTPRP".
// The window number comes first: the frame reads it without this header.
struct WaveWindowData {
  int32_t number;
  int32_t viewStart;
  int32_t selStart, selEnd;  // -1, -1: no selection
  int32_t cursor;            // insert cursor column
  int32_t dragMode;          // 0 none, 1 an edge, 2 the selection, 4 the cursor
  int32_t scale;             // frames per column, at least 1
  int32_t columns;           // ceil(length / channels / scale)
  HWND signal, paste, gauge, strip;
  int32_t clientWidth, clientHeight;
  int32_t signalWidth, signalHeight, gaugeWidth, gaugeHeight, pasteWidth, pasteHeight;
  int32_t lastX, lastY;
  RECT dragRect;
  HGLOBAL cache;  // peak values, interleaved like the peak buffer; none while short
  int32_t cacheEntries;
  int32_t cacheStep;  // frames per entry
  int32_t hadObject;
  WaveObject* wave;  // looked up again at every lock
  int32_t undo, undoText;
  char undoName[KV_NAME_SIZE];  // empty when the edit kept the working file
  int32_t undoSaved;
  // The state before the last edit: selection, cursor, markers, alias, and
  // the data block with the valid flag after it.
  int32_t undoSelStart, undoSelEnd, undoCursor;
  MarkerBlock undoMarkers;
  char undoAlias[KV_ALIAS_SIZE];
  WaveDataBlock undoFormat;
  int32_t undoValid;
};

// Locks a window's record for one message; unlocks when it goes. With
// require set, a window without a wave object gives no record.
class WaveLock {
 public:
  WaveLock(HWND hwnd, bool require);
  ~WaveLock();
  WaveLock(const WaveLock&) = delete;
  WaveLock& operator=(const WaveLock&) = delete;
  WaveWindowData* operator->() const { return data_; }
  WaveWindowData* get() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  HGLOBAL memory_ = nullptr;
  WaveWindowData* data_ = nullptr;
};

// Waves longer than this many positions get a peak cache.
enum { kCacheThreshold = 655360, kPeakColumns = 2048 };
// Zero-crossing modes and draw modes (the menu ids).
enum { kDrawChopped = 320, kDrawLine = 321, kDrawEnvelope = 322, kDrawOff = 323 };
enum { kSignReal = 325, kSignAbsolute = 326, kAmpMetric = 327 };

// One peak per column and channel (left before right) from start on, count
// columns, step frames per column; the columns delivered. Uses and builds the
// record's cache (rebuild forces a new one).
int ReadPeaks(WaveWindowData* data, int step, long start, int count, int16_t* out, bool rebuild);
// The direct readers (no cache) of 8-bit and of 16-bit waves: sign is
// kSignReal or kSignAbsolute. Each reads nothing (0) from a wave of the other
// width.
int ReadPeaks8(const WaveObject* wave, int step, long start, int count, int16_t* out, int sign);
int ReadPeaks16(const WaveObject* wave, int step, long start, int count, int16_t* out, int sign);
void FreePeakCache(WaveWindowData* data);

// The peak cache of a wave file being written, taken from its samples as they
// go by, so that an edit need not read its result back: the same entries the
// direct reader gives. Fed the data chunk's bytes in order from its start.
class PeakTap {
 public:
  PeakTap(const WaveDataBlock& format, long length);  // length in positions
  ~PeakTap();
  PeakTap(const PeakTap&) = delete;
  PeakTap& operator=(const PeakTap&) = delete;
  void Feed(const void* data, size_t n);
  // Replaces the record's cache: with this one once every entry was fed,
  // else with none (the next read builds it from the file).
  void Install(WaveWindowData* data);

 private:
  void NextColumn();
  const int channels_, bytes_;
  const long length_;
  int step_ = 0;
  long columns_ = 0, done_ = 0;
  HGLOBAL block_ = nullptr;
  int16_t* peaks_ = nullptr;
  uint64_t fed_ = 0, from_ = 0, to_ = 0;  // bytes: fed so far, the column's samples
  unsigned char raw_[96 * 2];
};

// Copies count bytes on from in to out, feeding them to the tap; whether all went.
bool CopyFeeding(int out, int in, uint32_t count, PeakTap& tap);

// The view: scale request 0 = automatic; overview and rebuild as named.
void RefreshWaveWindow(HWND hwnd, WaveWindowData* data, int scale, bool overview, bool rebuild);
// The title a wave window shows.
void TitleWave(HWND hwnd, const WaveWindowData* data);
// The close question: TRUE when the window may close.
BOOL CloseQuestion(HWND hwnd);
void ClearSelection(HWND hwnd, WaveWindowData* data);

// Baselines of the waveform pane of height h: left, right (right 0 for mono).
void Baselines(int channels, int sign, int h, int* left, int* right);
// The screen column of a position, rounded up.
int ScreenColumn(const WaveWindowData* data, long position);

LRESULT CALLBACK SignalPaneWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PastePaneWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK GaugePaneWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PaintSignal(HWND pane);
void PaintWaveFrame(HWND hwnd);
void PaintPastePane(HWND pane);
void DrawGauge(WaveWindowData* data, HDC dc, long position);
void MoveCursorMark(WaveWindowData* data, HDC dc, int column);
// The amplitude scale's labels beside the waveform pane (Metric view only).
void DrawAmplitudeLabels(HWND hwnd, HDC dc, const WaveWindowData* data);
