// The tool bars: their buttons, painting, LED-style numbers, the format
// display, the level meter, the record lamp and the display timer.
#include "sonmira/bars.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kelvane/kelvane.h"
#include "lorvane/lorvane.h"
#include "sonmira/controls.h"
#include "sonmira/sonmira.h"
#include "sonmira/transport.h"

// Draws the tool bars' LED numbers, lamps and level meter, and runs the window procedures of the
// three bars. The display functions take an optional device context: paint handlers pass theirs,
// other callers pass null and BarDc fetches the bar's own, so one function serves both repaint and
// live update. Values come from the active child, either a locked wave record or a copied set of
// composition values, chosen by Ed().kind. While the display timer runs, TimerTick asks
// g_positionSource for the play position and moves counter, meter and gauge. Starts and stops of
// that timer are counted and must pair up.
bool (*g_positionSource)(PositionRecord* record) = nullptr;
long g_lastPlayPosition = 0;

namespace {

// Glyph sizes: small, medium, large (width, height, pitch).
struct GlyphSize {
  // The pitch is the step from one cell to the next: the glyph width plus a gap of 2 pixels.
  int w, h, pitch;
};
const GlyphSize kSizes[3] = {{5, 9, 7}, {7, 13, 9}, {10, 19, 12}};
// Indexed by digit; bit s lights rectangle seg[s] in DrawGlyph, so the order of bits and the order
// of rectangles must change together.
const unsigned char kSeg[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
const COLORREF kLit = RGB(0, 255, 0), kUnlit = RGB(0, 72, 0);

// The last state given to DrawRecordLamp, kept so that a repaint of the bottom bar can restore it.
bool g_recordLamp = false;
// Starts not yet matched by a stop; the timer exists while this is above zero.
int g_timerCount = 0;
UINT_PTR g_timer = 0;

// FillRect leaves out the right and bottom edges, so a rectangle from x to x + w covers exactly w
// pixels. Without a brush nothing is drawn.
void Fill(HDC dc, RECT r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  if (!b) return;
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// One glyph: a digit in seven segments on black, or a separator (10 narrow
// colon, 11 wide point).
void DrawGlyph(HDC dc, int size, int lit, int glyph, int x, int y) {
  const GlyphSize& g = kSizes[size];
  const COLORREF on = lit ? kLit : kUnlit;
  if (glyph == 10 || glyph == 11) {
    const int w = glyph == 10 ? 1 : 2;
    Fill(dc, RECT{x, y, x + w, y + g.h}, RGB(0, 0, 0));
    // The colon's dots sit at one third and two thirds of the height: in the medium size, 13 high,
    // at rows 4 and 8.
    if (glyph == 10) {
      Fill(dc, RECT{x, y + g.h / 3, x + 1, y + g.h / 3 + 1}, on);
      Fill(dc, RECT{x, y + 2 * g.h / 3, x + 1, y + 2 * g.h / 3 + 1}, on);
    } else {
      Fill(dc, RECT{x, y + g.h - 2, x + 2, y + g.h}, on);
    }
    return;
  }
  Fill(dc, RECT{x, y, x + g.w, y + g.h}, RGB(0, 0, 0));
  // Any other glyph number leaves the cell black; DrawNumberDigits passes -1 for a minus sign to
  // get this.
  if (glyph < 0 || glyph > 9) return;
  // t is the stroke thickness and mid the top of the middle bar: for the medium size t is 1 and
  // mid is y + 6, for the large one 2 and y + 8.
  const int t = size == 2 ? 2 : 1, w = g.w, h = g.h, mid = y + (h - t) / 2;
  const RECT seg[7] = {
      {x + t, y, x + w - t, y + t},         {x + w - t, y + t, x + w, mid}, {x + w - t, mid + t, x + w, y + h - t},
      {x + t, y + h - t, x + w - t, y + h}, {x, mid + t, x + t, y + h - t}, {x, y + t, x + t, mid},
      {x + t, mid, x + w - t, mid + t},
  };
  // Unlit segments only hint at the cells: a tenth of the lit green, so that
  // the digit shown reads at a glance and never as an 8.
  const COLORREF off = lit ? RGB(0, 22, 0) : RGB(0, 10, 0);
  for (int s = 0; s < 7; ++s) Fill(dc, seg[s], (kSeg[glyph] >> s) & 1 ? on : off);
}

// Adds exactly count digits, highest first, 9 pixels apart (the medium pitch), with leading zeros.
// Higher digits drop out: 1234 with count 3 starts at div 100 and gives 2, 3, 4.
void Digits(std::vector<LedGlyph>& out, int x, long value, int count) {
  long div = 1;
  for (int i = 1; i < count; ++i) div *= 10;
  for (int i = 0; i < count; ++i, div /= 10) out.push_back({x + 9 * i, (int)((value / div) % 10)});
}

HWND Bar(int which) { return Ed().bars[which]; }

// The bar's own device context when none is given; released by the holder.
struct BarDc {
  HWND bar;
  HDC dc;
  bool own;
  BarDc(int which, HDC given) : bar(Bar(which)), dc(given), own(false) {
    // Only a context fetched here is marked as own. One passed in belongs to the caller's
    // BeginPaint and must not be released by the destructor.
    if (!dc && bar) {
      dc = GetDC(bar);
      own = true;
    }
  }
  ~BarDc() {
    if (own && dc) ReleaseDC(bar, dc);
  }
  // False while the bar does not exist, even if a context was given; the display functions then
  // return without drawing.
  explicit operator bool() const { return bar && dc; }
};

// Positions per second rather than frames, since positions count single samples: 44100 Hz stereo
// gives 88200. Without a wave it is 0, which LedLayout turns into zero time.
long WaveRate(const WaveObject* w) {
  return w ? (long)w->format.samplesPerSec * std::max(1, (int)w->format.channels) : 0;
}

struct ButtonRow {
  const char* face;
  int id, x, y, w, h;
  // W buttons show for waves, C buttons for compositions, 0 in both cases.
  char kind;  // 'W', 'C' or 0
};
const ButtonRow kTop[] = {
    {"-A", 100, 8, 8, 34, 24, 0},     {"-B", 103, 48, 8, 34, 24, 0},    {"-C", 110, 88, 8, 34, 24, 0},
    {"-D", 111, 128, 8, 34, 24, 0},   {"-E", 200, 298, 8, 34, 24, 0},   {"-F", 210, 338, 8, 34, 24, 'W'},
    {"-G", 201, 378, 8, 34, 24, 'W'}, {"-H", 202, 418, 8, 34, 24, 'W'}, {"-I", 203, 458, 8, 34, 24, 'W'},
    {"-M", 230, 338, 8, 34, 24, 'C'}, {"-N", 231, 378, 8, 34, 24, 'C'}, {"-O", 232, 422, 8, 42, 24, 'C'},
};
const ButtonRow kMiddle[] = {
    {"-Q", 320, 8, 8, 32, 20, 'W'},   {"-R", 321, 42, 8, 32, 20, 'W'},  {"-S", 322, 76, 8, 32, 20, 'W'},
    {"-T", 323, 110, 8, 32, 20, 'W'}, {"-U", 761, 8, 8, 32, 20, 'C'},   {"-W", 763, 42, 8, 32, 20, 'C'},
    {"-V", 762, 76, 8, 32, 20, 'C'},  {"-X", 764, 110, 8, 32, 20, 'C'}, {"-P", 791, 464, 8, 32, 20, 0},
};
const ButtonRow kBottom[] = {
    {"+B", 150, 8, 8, 34, 24, 0},   {"+C", 151, 42, 8, 34, 24, 0},  {"+D", 152, 82, 8, 34, 24, 0},
    {"+E", 153, 122, 8, 34, 24, 0}, {"+F", 154, 162, 8, 34, 24, 0}, {"-L", 361, 396, 8, 32, 24, 0},
    {"-J", 350, 430, 8, 32, 24, 0}, {"-K", 351, 464, 8, 32, 24, 0},
};

// Buttons with a kind are created without WS_VISIBLE; they appear when CMD_REFRESH runs ShowKind.
template <size_t N>
void MakeButtons(HWND bar, const ButtonRow (&rows)[N]) {
  for (const ButtonRow& r : rows)
    CreateWindow("PRTTBUTTON", r.face, WS_CHILD | WS_CLIPSIBLINGS | (r.kind ? 0 : WS_VISIBLE), r.x, r.y, r.w, r.h, bar,
                 (HMENU)(UINT_PTR)r.id, Ed().instance, nullptr);
}

// The two sets share places on the bar (210 and 230 both stand at x 338), so one set must be
// hidden whenever the other shows. Every kind except 2 counts as wave.
template <size_t N>
void ShowKind(HWND bar, const ButtonRow (&rows)[N]) {
  const char kind = Ed().kind == 2 ? 'C' : 'W';
  for (const ButtonRow& r : rows)
    if (r.kind) ShowWindow(GetDlgItem(bar, r.id), r.kind == kind ? SW_SHOW : SW_HIDE);
}

void Enable(HWND bar, int id, bool on) { SendDlgItemMessage(bar, id, WM_COMMAND, BTN_ENABLE, on ? 1 : 0); }

// Looks at the loaded waves only and stops at the first in state 1 or 2, the two states
// StopActiveTransport can end.
bool TransportRunning() {
  for (int i = 0; i < obj_GetWaveCount(); ++i)
    if (WaveObject* w = obj_GetWave(0, i); w && (w->transport == 1 || w->transport == 2)) return true;
  return false;
}

// The previous font goes back into the context at the end, so that the caller's context is not
// left holding this one.
void Label(HDC dc, UINT id, int x, int y) {
  char text[64];
  GetString(id, text, sizeof text);
  HGDIOBJ old = SelectObject(dc, grp_Font(1026));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  TextOut(dc, x, y, text, (int)std::strlen(text));
  SelectObject(dc, old);
}

void Box(HDC dc, int x, int y, int w, int h) { MakeShadowBox(dc, RECT{x, y, x + w, y + h}, false, 802); }

// The active wave window's record, locked for the caller's scope.
struct ActiveWave {
  HWND window = nullptr;
  WaveLock* lock = nullptr;
  // The lock is made on the heap because it is needed only for a wave window and WaveLock can be
  // neither empty nor copied. A window without a wave gives a null record, as require is set.
  ActiveWave() {
    HWND child = ActiveChild();
    if (Ed().kind == 1 && IsWaveWindow(child)) {
      window = child;
      lock = new WaveLock(child, true);
    }
  }
  ~ActiveWave() { delete lock; }
  const WaveWindowData* get() const { return lock ? lock->get() : nullptr; }
};

// The active composition window's display values, when it is one.
struct ActiveComposition {
  CompositionDisplay values;
  bool valid = false;
  // The values are copied into this object, so the pointer from get() is good only while the
  // object lives.
  ActiveComposition() { valid = Ed().kind == 2 && CompositionDisplayOf(ActiveChild(), &values); }
  const CompositionDisplay* get() const { return valid ? &values : nullptr; }
};

// Without a source, or when the source has nothing to report, the displays keep what they last
// showed.
void TimerTick(HWND, UINT, UINT_PTR, DWORD) {
  PositionRecord record;
  if (!g_positionSource || !g_positionSource(&record)) return;
  g_lastPlayPosition = record.position;
  DrawCounter(nullptr, &record);
  // The record is locked just for this one drawing; the gauge stands still while the transport is
  // paused.
  if (HWND window = TransportWindow(); window && !TransportPaused()) {
    WaveLock data(window, true);
    if (data) DrawGauge(data.get(), nullptr, record.position);
  }
}

}  // namespace

// Works out which glyph goes where without drawing. The value is in positions and rate in
// positions per second; rate -1 means the value is already milliseconds, and 0 gives zero time.
// The samples format prints the value as it is and ignores the rate.
std::vector<LedGlyph> LedLayout(long rate, long value, int x, int* blackFrom) {
  const EditorState& e = Ed();
  std::vector<LedGlyph> out;
  if (blackFrom) *blackFrom = x;
  if (e.timeFormat == kTimeSamples) {
    char text[24];
    std::snprintf(text, sizeof text, "%ld", value);
    const int n = std::min(8, (int)std::strlen(text));
    // Right-aligned in eight cells of 9 pixels: 1234 at x 56 starts at 56 + 72 - 36 = 92.
    const int start = x + 72 - 9 * n;
    if (blackFrom) *blackFrom = x;
    for (int i = 0; i < n; ++i) out.push_back({start + 9 * i, text[i] == '-' ? 10 : text[i] - '0'});
    return out;
  }
  // For example, 44100 positions at 88200 per second are 500 ms.
  long ms = rate == -1 ? value : rate == 0 ? 0 : (long)(value / (rate * 0.001));
  if (ms < 0) ms = 0;
  if (e.timeFormat == kTimeBeats) {
    // Guard the divisions: a tempo of 0 or one so fast that a beat is under
    // a millisecond shows zeros.
    const int tempo = e.tempo, perMeasure = e.beats;
    const double msPerBeat = tempo > 0 ? 60000.0 / tempo : 0;
    const long wholeMs = (long)msPerBeat;
    long measure = 0, beat = 0, tics = 0;
    if (wholeMs > 0 && perMeasure > 0) {
      // At tempo 120 a beat lasts 500 ms. With 4 beats to the measure, 3250 ms make 6 beats, so
      // measure 1, beat 2 and a rest of 250 ms; 24 tics per beat turn that into 12. Measures and
      // beats count from zero.
      const long beats = (uint16_t)(long)(ms / msPerBeat);
      measure = beats / perMeasure;
      beat = beats % perMeasure;
      const long rest = ms - (long)(msPerBeat * beats);
      tics = rest > 0 ? rest * e.tics / wholeMs : 0;
    }
    Digits(out, x, measure, 3);
    out.push_back({x + 27, 10});
    Digits(out, x + 30, beat, 2);
    out.push_back({x + 48, 11});
    Digits(out, x + 51, tics, 2);
    return out;
  }
  // For example, 83456 ms give 1 minute, 23 seconds and a rest of 456, shown as 01:23.456. Digits
  // keeps the last two digits of the minutes, so 100 minutes show as 00.
  const long minutes = (uint16_t)(ms / 60000), seconds = (uint16_t)(ms % 60000 / 1000), rest = ms % 1000;
  Digits(out, x, minutes, 2);
  out.push_back({x + 18, 10});
  Digits(out, x + 21, seconds, 2);
  out.push_back({x + 39, 11});
  if (e.timeFormat == kTimeSmpte) {
    const long fps = std::max(0, e.smpteFrames);
    // Frames times 1000, to keep the fraction in whole numbers: a rest of 500 ms at 25 frames
    // gives 12500, so frame 12 and tenth 5.
    const long f = rest * fps;
    Digits(out, x + 42, f / 1000, 2);
    out.push_back({x + 60, 11});
    out.push_back({x + 63, (int)((f % 1000) / 100)});
  } else {
    Digits(out, x + 42, rest, 3);
  }
  return out;
}

void DrawLedDigits(HDC dc, long rate, long value, int x, int y, int lit) {
  int blackFrom = x;
  const std::vector<LedGlyph> glyphs = LedLayout(rate, value, x, &blackFrom);
  if (Ed().timeFormat == kTimeSamples) {
    const int first = glyphs.empty() ? x + 72 : glyphs.front().x;
    // Glyphs blacken only their own cells. A number shorter than the one before would leave old
    // digits to its left, so that stretch is cleared first.
    if (first > x) Fill(dc, RECT{x, y, first, y + 13}, RGB(0, 0, 0));
  }
  for (const LedGlyph& g : glyphs) DrawGlyph(dc, 1, lit, g.glyph, g.x, y);
}

// Draws the value in a field of fixed width. lead1 and lead2 put a colon or a point in front and
// move the field right; unused cells become zeros or black, so that nothing of an earlier, longer
// value stays.
void DrawNumberDigits(HDC dc, int size, long value, int digits, int x, int y, int lit, bool lead1, bool lead2,
                      bool leftAligned, bool zeroFilled) {
  // Keeps the index into kSizes in range whatever the caller passes.
  size = std::clamp(size, 0, 2);
  const GlyphSize& g = kSizes[size];
  char text[24];
  std::snprintf(text, sizeof text, "%ld", value);
  int n = (int)std::strlen(text);
  if (n > digits) n = digits;  // the leading digits that fit
  if (lead1) {
    DrawGlyph(dc, size, lit, 10, x, y);
    x += size == 2 ? 4 : 3;
  }
  if (lead2) {
    DrawGlyph(dc, size, lit, 11, x, y);
    x += size == 2 ? 4 : 3;
  }
  // Cannot be negative, since n was cut to the field width above.
  const int pad = digits - n;
  auto padCell = [&](int cx) {
    if (zeroFilled)
      DrawGlyph(dc, size, lit, 0, cx, y);
    else
      Fill(dc, RECT{cx, y, cx + g.pitch, y + g.h}, RGB(0, 0, 0));
  };
  int cx = x;
  if (!leftAligned)
    for (int i = 0; i < pad; ++i, cx += g.pitch) padCell(cx);
  for (int i = 0; i < n; ++i, cx += g.pitch) DrawGlyph(dc, size, lit, text[i] == '-' ? -1 : text[i] - '0', cx, y);
  if (leftAligned)
    for (int i = 0; i < pad; ++i, cx += g.pitch) padCell(cx);
}

// Segment i lights when i / 13 of full scale lies below the level, so any level above zero lights
// at least one. Level 8192 of 32768 lights 4: segment 3 needs more than 7561, segment 4 more than
// 10082. The products are 64 bits wide so that they cannot overflow a 32-bit long.
int LitSegments(long level, long fullScale) {
  if (fullScale <= 0 || level <= 0) return 0;
  int lit = 0;
  for (int i = 0; i < 13; ++i)
    if ((int64_t)i * fullScale < (int64_t)level * 13) lit = i + 1;
  return lit;
}

// Draws each of the 13 segments every time, lit or unlit, so a falling level clears itself. A null
// record draws both rows unlit.
void DrawLevelMeter(HDC dc, const PositionRecord* record) {
  BarDc bar(2, dc);
  if (!bar) return;
  const long levels[2] = {record ? record->left : 0, record ? record->right : 0};
  for (int row = 0; row < 2; ++row) {
    const int lit = record ? LitSegments(levels[row], record->fullScale) : 0;
    for (int i = 0; i < 13; ++i) {
      // Three zones of 6, 4 and 3 segments, each with its own pair of brushes.
      const int zone = i <= 5 ? 0 : i <= 9 ? 1 : 2;
      const UINT unlit[3] = {806, 810, 802}, on[3] = {804, 808, 800};
      RECT r = {145 + 4 * i, 50 + 8 * row, 145 + 4 * i + 2, 55 + 8 * row};
      FillRect(bar.dc, &r, grp_Brush(i < lit ? on[zone] : unlit[zone]));
    }
  }
}

void DrawRecordLamp(HDC dc, bool on) {
  // Stored before the bar is looked up, so that the state is kept even while the bar does not
  // exist.
  g_recordLamp = on;
  BarDc bar(2, dc);
  if (!bar) return;
  grp_DrawLamp(bar.dc, RECT{18, 53, 18 + 29, 53 + 7}, on ? 288 : 290);
}

void DrawCounter(HDC dc, const PositionRecord* record) {
  BarDc bar(2, dc);
  if (!bar) return;
  // Hands on the context already held, so that the meter does not fetch another one.
  DrawLevelMeter(bar.dc, record);
  // The position counts single samples, so the rate must be multiplied by the channels too. A null
  // record shows zero.
  const long rate = record ? record->rate * std::max(1, record->channels) : 0;
  const bool lit = Ed().kind == 2 || obj_GetWaveCount() > 0;
  DrawLedDigits(bar.dc, rate, record ? record->position : 0, 56, 50, lit);
}

void ShowWavePosition(HDC dc, const WaveWindowData* data, int which) {
  BarDc bar(2, dc);
  if (!bar) return;
  const WaveObject* w = data ? data->wave : nullptr;
  long value = 0;
  if (w) {
    const long channels = std::max(1, (int)w->format.channels);
    // Turns a pane column into a position: view start 1000, column 50, scale 10 and stereo give
    // 1000 + 50 * 10 * 2 = 2000. The cap keeps columns to the right of the wave's end from showing
    // more than its length.
    value = std::min((long)w->format.dataLength, data->viewStart + (long)which * data->scale * channels);
  }
  DrawLedDigits(bar.dc, WaveRate(w), value, 311, 14, w != nullptr);
}

void ShowWaveSelection(HDC dc, const WaveWindowData* data) {
  BarDc bar(2, dc);
  if (!bar) return;
  const WaveObject* w = data ? data->wave : nullptr;
  // Both ends are -1 without a selection; the three fields then show zeros, still lit as long as
  // there is a wave.
  const bool selected = w && data->selStart >= 0 && data->selEnd >= 0;
  const long start = selected ? data->selStart : 0, end = selected ? data->selEnd : 0;
  DrawLedDigits(bar.dc, WaveRate(w), end - start, 219, 14, w != nullptr);
  DrawLedDigits(bar.dc, WaveRate(w), start, 219, 50, w != nullptr);
  DrawLedDigits(bar.dc, WaveRate(w), end, 311, 50, w != nullptr);
}

void ShowWaveLength(HDC dc, const WaveWindowData* data) {
  BarDc bar(2, dc);
  if (!bar) return;
  const WaveObject* w = data ? data->wave : nullptr;
  DrawLedDigits(bar.dc, WaveRate(w), w ? (long)w->format.dataLength : 0, 410, 50, w != nullptr);
}

void ShowWaveFormat(HDC dc, const WaveWindowData* data) {
  BarDc bar(0, dc);
  if (!bar) return;
  const WaveObject* w = data ? data->wave : nullptr;
  // Without a wave the bar shows an unlit 11025 and a separate set of lamp pictures instead of
  // empty fields.
  DrawNumberDigits(bar.dc, 0, w ? (long)w->format.samplesPerSec : 11025, 6, 229, 16, w != nullptr, false, false, false,
                   false);
  const UINT bits = !w ? 326 : w->format.bitsPerSample <= 8 ? 324 : 328;
  const UINT chans = !w ? 342 : w->format.channels == 1 ? 340 : 336;
  grp_DrawLamp(bar.dc, RECT{181, 14, 181 + 20, 14 + 12}, bits);
  grp_DrawLamp(bar.dc, RECT{205, 14, 205 + 28, 14 + 12}, chans);
  grp_DrawLamp(bar.dc, RECT{272, 14, 272 + 12, 14 + 12}, w ? 344 : 346);
}

// Composition fields hold milliseconds (rate -1).
void ShowCompositionPosition(HDC dc, const CompositionDisplay* c) {
  BarDc bar(2, dc);
  if (bar) DrawLedDigits(bar.dc, -1, c ? c->position : 0, 311, 14, c != nullptr);
}

// Uses the same three places as the wave selection, here for span, start of the move and its
// length.
void ShowCompositionSelection(HDC dc, const CompositionDisplay* c) {
  BarDc bar(2, dc);
  if (!bar) return;
  DrawLedDigits(bar.dc, -1, c ? c->span : 0, 219, 14, c != nullptr);
  DrawLedDigits(bar.dc, -1, c ? c->moveStart : 0, 219, 50, c != nullptr);
  DrawLedDigits(bar.dc, -1, c ? c->moveLength : 0, 311, 50, c != nullptr);
}

void ShowCompositionLength(HDC dc, const CompositionDisplay* c) {
  BarDc bar(2, dc);
  if (bar) DrawLedDigits(bar.dc, -1, c ? c->buildLength : 0, 410, 50, c != nullptr);
}

// Draws at the same coordinates as ShowWaveFormat; a change of layout has to be made in both.
void ShowCompositionFormat(HDC dc, const CompositionDisplay* c) {
  BarDc bar(0, dc);
  if (!bar) return;
  const WaveDataBlock* f = c ? &c->format : nullptr;
  DrawNumberDigits(bar.dc, 0, f ? (long)f->samplesPerSec : 11025, 6, 229, 16, f != nullptr, false, false, false, false);
  const UINT bits = !f ? 326 : f->bitsPerSample <= 8 ? 324 : 328;
  const UINT chans = !f ? 342 : f->channels == 1 ? 340 : 336;
  grp_DrawLamp(bar.dc, RECT{181, 14, 181 + 20, 14 + 12}, bits);
  grp_DrawLamp(bar.dc, RECT{205, 14, 205 + 28, 14 + 12}, chans);
  grp_DrawLamp(bar.dc, RECT{272, 14, 272 + 12, 14 + 12}, f ? 344 : 346);
}

// speed is fixed point with 16 bits of fraction, 0x10000 being normal speed. 0x18000 at 11025 Hz
// gives whole 1 and fraction 32768, so the fields show 16537 and 1.50. A rate of zero or less
// shows an unlit 11025 at normal speed.
void ShowSpeed(HDC dc, long rate, int state, unsigned long speed) {
  BarDc bar(1, dc);
  if (!bar) return;
  bool lit = state == 1;
  if (rate <= 0) {
    rate = 11025;
    speed = 0x10000;
    lit = false;
  }
  const unsigned long whole = speed >> 16, fraction = speed & 0xFFFF;
  const long effective = (long)((int64_t)rate * fraction / 65535 + (int64_t)rate * whole);
  DrawNumberDigits(bar.dc, 0, effective, 6, 397, 14, lit, false, false, false, false);
  DrawNumberDigits(bar.dc, 0, (long)whole, 1, 370, 14, lit, false, false, false, false);
  // Filled with zeros, so that a fraction of 5 hundredths reads .05 and not as a 5 after a gap.
  DrawNumberDigits(bar.dc, 0, (long)(fraction * 100 / 65536), 2, 377, 14, lit, false, true, false, true);
  grp_DrawLamp(bar.dc, RECT{440, 12, 452, 24}, lit ? 344 : 346);
}

void UpdateWaveUndoItem(const WaveWindowData* data) {
  HMENU menu = Ed().menu;
  if (!menu) return;
  char text[64], what[32] = {};
  GetString(1791, text, 31);
  // "&Undo" and what it undoes.
  if (data && data->undo && data->undoText && GetString((UINT)data->undoText, what, sizeof what) && what[0]) {
    // The room given to strncat is what is left in the buffer less one for the terminator it adds.
    std::strncat(text, " ", sizeof text - std::strlen(text) - 1);
    std::strncat(text, what, sizeof text - std::strlen(text) - 1);
  }
  ModifyMenu(menu, 200, MF_BYCOMMAND | MF_STRING, 200, text);
  // Has to follow ModifyMenu, whose flags without MF_GRAYED leave the item enabled.
  EnableMenuItem(menu, 200, MF_BYCOMMAND | (data && data->undo ? MF_ENABLED : MF_GRAYED));
}

// Null data is allowed and shows the fields unlit, but then the undo item stays as it was. Lamp
// and counter go back to rest in either case.
void RefreshWaveDisplays(const WaveWindowData* data) {
  ShowWaveSelection(nullptr, data);
  ShowWaveLength(nullptr, data);
  ShowWavePosition(nullptr, data, data ? data->cursor : 0);
  DrawRecordLamp(nullptr, false);
  DrawCounter(nullptr, nullptr);
  ShowWaveFormat(nullptr, data);
  const WaveObject* w = data ? data->wave : nullptr;
  ShowSpeed(nullptr, w ? (long)w->format.samplesPerSec : 0, w ? w->transport : 0, 0x10000);
  if (data) UpdateWaveUndoItem(data);
}

void RefreshCompositionDisplays(HWND window) {
  CompositionDisplay values;
  // When the window gives no composition values, c is null and its fields are drawn unlit.
  const CompositionDisplay* c = CompositionDisplayOf(window, &values) ? &values : nullptr;
  ShowCompositionSelection(nullptr, c);
  ShowCompositionLength(nullptr, c);
  ShowCompositionPosition(nullptr, c);
  DrawRecordLamp(nullptr, false);
  DrawCounter(nullptr, nullptr);
  ShowCompositionFormat(nullptr, c);
  ShowSpeed(nullptr, c ? (long)c->format.samplesPerSec : 0, c ? c->state : 0, 0x10000);
}

void RefreshActiveDisplays() {
  if (Ed().kind == 2) {
    RefreshCompositionDisplays(ActiveChild());
    return;
  }
  // Holds the record locked until the refresh below is done.
  ActiveWave active;
  RefreshWaveDisplays(active.get());
}

// Only the first start makes a timer, at 100 ms. It belongs to no window, so the id returned by
// SetTimer is the only way to kill it.
void StartDisplayTimer() {
  if (g_timerCount++ == 0) g_timer = SetTimer(nullptr, 0, 100, TimerTick);
}

void StopDisplayTimer() {
  // A stop without a start is ignored, so the count never goes below zero.
  if (g_timerCount == 0) return;
  if (--g_timerCount == 0 && g_timer) {
    KillTimer(nullptr, g_timer);
    g_timer = 0;
  }
}

int DisplayTimerCount() { return g_timerCount; }

// ---------------------------------------------------------------------------
// The bar windows.

namespace {

LRESULT CommonBar(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    // Posted, not sent, so the button's message is finished before the frame starts on the
    // command.
    case WM_COMMAND: PostMessage(GetParent(hwnd), WM_COMMAND, wParam, lParam); return 0;
    // PaintFrame tiles the entire client area, so erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// Covers the whole bar and therefore has to come first in each paint, before boxes, labels and
// numbers.
void PaintFrame(HWND hwnd, HDC dc) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  grp_DrawTile(dc, rc, 531);
  PaintSmoothFrame(dc, rc);
}

}  // namespace

LRESULT CALLBACK TopBarWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: MakeButtons(hwnd, kTop); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      PaintFrame(hwnd, dc);
      Box(dc, 174, 8, 116, 25);
      if (Ed().kind == 2) {
        ActiveComposition active;
        ShowCompositionFormat(dc, active.get());
      } else {
        ActiveWave active;
        ShowWaveFormat(dc, active.get());
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_COMMAND:
      // Shows the button set of the current kind and repaints; other commands go through CommonBar
      // up to the frame.
      if (LOWORD(wParam) == CMD_REFRESH && !lParam) {
        ShowKind(hwnd, kTop);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
      }
      break;
    default: break;
  }
  return CommonBar(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK MiddleBarWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: MakeButtons(hwnd, kMiddle); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      PaintFrame(hwnd, dc);
      Box(dc, 362, 8, 95, 21);
      // The captions below the fields appear only when verbosity is set.
      if (Ed().verbosity) {
        Label(dc, 1610, 372, 30);
        Label(dc, 1611, 420, 30);
      }
      if (Ed().kind == 2) {
        ActiveComposition active;
        const CompositionDisplay* c = active.get();
        ShowSpeed(dc, c ? (long)c->format.samplesPerSec : 0, c ? c->state : 0, 0x10000);
      } else {
        ActiveWave active;
        const WaveObject* w = active.get() ? active.get()->wave : nullptr;
        ShowSpeed(dc, w ? (long)w->format.samplesPerSec : 0, w ? w->transport : 0, 0x10000);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == CMD_REFRESH && !lParam) {
        ShowKind(hwnd, kMiddle);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
      }
      // Normal speed: the devices take no other rate, so nothing changes.
      if (LOWORD(wParam) == 791) return 0;
      break;
    default: break;
  }
  return CommonBar(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK BottomBarWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      MakeButtons(hwnd, kBottom);
      // These two stay disabled until a refresh finds a transport running.
      Enable(hwnd, 153, false);
      Enable(hwnd, 154, false);
      if (Ed().kind == 2) {
        Enable(hwnd, 151, false);
        SendDlgItemMessage(hwnd, 361, WM_COMMAND, BTN_FACE, 63);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      PaintFrame(hwnd, dc);
      const int boxes[7][4] = {{8, 44, 126, 25}, {138, 44, 64, 25}, {208, 8, 89, 25},  {208, 44, 89, 25},
                               {300, 8, 89, 25}, {300, 44, 89, 25}, {396, 44, 100, 25}};
      for (const auto& b : boxes) Box(dc, b[0], b[1], b[2], b[3]);
      const bool composition = Ed().kind == 2;
      if (Ed().verbosity) {
        const int waveLabels[6][3] = {{1636, 56, 70},  {1637, 412, 70}, {1638, 217, 34},
                                      {1639, 308, 34}, {1640, 220, 70}, {1641, 314, 70}};
        const int compositionLabels[7][3] = {{1636, 56, 70},  {1642, 408, 70}, {1643, 217, 34}, {1639, 308, 34},
                                             {1644, 224, 70}, {1645, 318, 70}, {1604, 400, 34}};
        if (composition)
          for (const auto& l : compositionLabels) Label(dc, (UINT)l[0], l[1], l[2]);
        else
          for (const auto& l : waveLabels) Label(dc, (UINT)l[0], l[1], l[2]);
      }
      if (composition) {
        ActiveComposition active;
        ShowCompositionSelection(dc, active.get());
        ShowCompositionLength(dc, active.get());
        ShowCompositionPosition(dc, active.get());
      } else {
        ActiveWave active;
        const WaveWindowData* data = active.get();
        ShowWaveSelection(dc, data);
        ShowWaveLength(dc, data);
        ShowWavePosition(dc, data, data ? data->cursor : 0);
      }
      // A repaint draws the counter at zero; during a play the next TimerTick puts the position
      // back.
      DrawCounter(dc, nullptr);
      DrawRecordLamp(dc, g_recordLamp);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == CMD_REFRESH && !lParam) {
        const bool wave = Ed().kind != 2;
        // Button 361 changes its face with the kind, and 150 and 152 work for waves only.
        SendDlgItemMessage(hwnd, 361, WM_COMMAND, BTN_FACE, wave ? 62 : 63);
        Enable(hwnd, 150, wave);
        Enable(hwnd, 152, wave);
        Enable(hwnd, 151, true);
        Enable(hwnd, 153, TransportRunning());
        Enable(hwnd, 154, TransportRunning());
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
      }
      break;
    default: break;
  }
  return CommonBar(hwnd, message, wParam, lParam);
}
