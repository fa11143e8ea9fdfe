// Peak readers, the peak cache and the drawing of a wave window's panes.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/path.h"
#include "sonmira/bars.h"
#include "sonmira/controls.h"
#include "sonmira/navigate.h"
#include "sonmira/sonmira.h"
#include "sonmira/wave.h"

namespace {

// Reads up to n samples from position pos into values (8-bit less the zero
// level); the samples read.
long ReadSamples(int fd, const WaveObject* wave, long pos, long n, std::vector<int16_t>& values,
                 std::vector<unsigned char>& raw) {
  const int bytes = wave->format.bitsPerSample == 8 ? 1 : 2;
  values.resize((size_t)std::max(0L, n));
  if (n <= 0) return 0;
  raw.resize((size_t)n * bytes);
  const off_t at = (off_t)wave->format.dataOffset + (off_t)pos * bytes;
  size_t got = 0;
  while (got < raw.size()) {
    // pread may return fewer bytes than asked, hence the loop. It takes its own offset, so the
    // file position plays no part. End of file or an error ends the loop with what has arrived.
    const ssize_t r = pread(fd, raw.data() + got, raw.size() - got, at + (off_t)got);
    if (r <= 0) break;
    got += (size_t)r;
  }
  // Rounds down, so half of a 16-bit sample at the end is dropped.
  const long samples = (long)(got / bytes);
  // 8-bit samples are unsigned with silence at 128; 16-bit ones are put together low byte first,
  // so bytes 0x34 0x12 give 0x1234.
  for (long i = 0; i < samples; ++i)
    values[i] = bytes == 1 ? (int16_t)(raw[i] - 128) : (int16_t)(raw[2 * i] | (raw[2 * i + 1] << 8));
  values.resize((size_t)samples);
  return samples;
}

// In absolute mode the value becomes its negative magnitude, and since y grows downwards it is
// drawn above the baseline. The limit turns -32768 into -32767.
int16_t Signed(int16_t v, int sign) {
  if (sign != kSignAbsolute) return v;
  return (int16_t)-std::min(32767, std::abs((int)v));
}

// The peak of each channel among up to 16 frames spread over the frames
// given (n frames, interleaved).
void ReduceColumn(const int16_t* v, long frames, int channels, int sign, int16_t* out) {
  // 100 frames give a stride of 6, so frames 0, 6 and so on up to 90 are examined, 16 in all. The
  // cost of a column stays the same however long it is.
  const long stride = frames > 16 ? frames / 16 : 1;
  for (int c = 0; c < channels; ++c) {
    int best = 0;
    int examined = 0;
    for (long f = 0; f < frames && examined < 16; f += stride, ++examined) {
      const int s = v[f * channels + c];
      // The value keeps its sign; of equal magnitudes the first wins. Working in int lets the
      // magnitude of -32768 fit.
      if (std::abs(s) > std::abs(best)) best = s;
    }
    out[c] = Signed((int16_t)best, sign);
  }
}

// The peak of a group of cache entries for one channel.
int16_t CacheColumn(const int16_t* cache, long first, long entries, int channel, int channels, int sign) {
  int best = 0;
  for (long e = 0; e < entries; ++e) {
    const int s = cache[(first + e) * channels + channel];
    if (std::abs(s) > std::abs(best)) best = s;
  }
  return Signed((int16_t)best, sign);
}

// The cache of a wave of length positions: frames per entry, entries per
// channel and the block's size; false when the wave gets none.
bool CacheShape(long length, int channels, int* step, long* columns, SIZE_T* bytes) {
  // Above the threshold the step aims at about 32768 entries in all. A stereo length of 1000000
  // gives step 30, (500000 + 29) / 30 = 16667 columns and a block of 33333 * 2 * 2 + 32 = 133364
  // bytes.
  if (length <= kCacheThreshold) return false;
  *step = (int)(length / 32768);
  *columns = (length / channels + *step - 1) / *step;
  *bytes = (SIZE_T)(length / *step) * channels * 2 + 32;
  // Makes sure that the entries fit the block. In mono the column count is rounded up and the size
  // down, and the 32 spare bytes take the extra entry.
  return (SIZE_T)*columns * channels * 2 <= *bytes;
}

// Reads the whole wave's peaks from its work file. The old cache goes first, so after any early
// return the window simply has none and ReadPeaks uses the file.
void BuildCache(WaveWindowData* data) {
  FreePeakCache(data);
  const WaveObject* w = data->wave;
  const int channels = std::max(1, (int)w->format.channels);
  int step;
  long columns;
  SIZE_T bytes;
  if (!CacheShape((long)w->format.dataLength, channels, &step, &columns, &bytes)) return;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (!block) return;
  auto* p = (int16_t*)GlobalLock(block);
  // Signed peaks are stored whatever the current display mode; CacheColumn applies the sign when
  // reading, so a change of mode needs no rebuild.
  const int got = w->format.bitsPerSample == 8 ? ReadPeaks8(w, step, 0, (int)columns, p, kSignReal)
                                               : ReadPeaks16(w, step, 0, (int)columns, p, kSignReal);
  GlobalUnlock(block);
  data->cache = block;
  data->cacheStep = step;
  // Counts the values of all channels, and only the columns really read, so a short file leaves no
  // zero entries in use.
  data->cacheEntries = got * channels;
}

}  // namespace

// Collects the same peaks as BuildCache, but from bytes passing by during a copy, so the file need
// not be read again. Feed takes the bytes in order from the first sample, and Install hands over
// the finished cache.
PeakTap::PeakTap(const WaveDataBlock& format, long length)
    : channels_(std::max(1, (int)format.channels)),
      bytes_(format.bitsPerSample == 8 ? 1 : 2),
      length_(std::max(0L, length)) {
  SIZE_T size;
  if (!CacheShape(length_, channels_, &step_, &columns_, &size)) return;
  block_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  // The block stays locked until Install or the destructor. A null peaks_ means that there is
  // nothing to collect.
  if (block_) peaks_ = (int16_t*)GlobalLock(block_);
  NextColumn();
}

PeakTap::~PeakTap() {
  // After Install both members are null, so the block handed over is neither unlocked nor freed
  // here.
  if (peaks_) GlobalUnlock(block_);
  if (block_) GlobalFree(block_);
}

// As the direct reader takes a long column: its first samples, at most 96,
// in whole frames.
void PeakTap::NextColumn() {
  // Sets the byte range wanted next. Step 100 in 16-bit stereo: column 3 starts at position 600
  // and takes 96 samples, thus bytes 1200 to 1392. Past the data the range is empty, which stops
  // Feed.
  const long span = (long)step_ * channels_, pos = (long)done_ * span;
  const long take = pos < length_ ? std::min({span, 96L, length_ - pos}) / channels_ * channels_ : 0;
  from_ = (uint64_t)pos * bytes_;
  to_ = from_ + (uint64_t)take * bytes_;
}

// fed_ counts all bytes seen so far. Chunks may be cut anywhere, even inside a sample, since raw_
// keeps a partly filled column until the next call.
void PeakTap::Feed(const void* data, size_t n) {
  const auto* p = (const unsigned char*)data;
  while (n > 0 && peaks_ && done_ < columns_ && to_ > from_) {
    // Passes over the bytes between the last column's samples and the next column's.
    if (fed_ < from_) {
      const size_t skip = (size_t)std::min<uint64_t>(n, from_ - fed_);
      p += skip;
      n -= skip;
      fed_ += skip;
      continue;
    }
    const size_t k = (size_t)std::min<uint64_t>(n, to_ - fed_);
    std::memcpy(raw_ + (fed_ - from_), p, k);
    p += k;
    n -= k;
    fed_ += k;
    // The chunk ran out inside the column; the next call goes on at this place.
    if (fed_ < to_) break;
    const long samples = (long)((to_ - from_) / bytes_);
    int16_t values[96];
    for (long i = 0; i < samples; ++i)
      values[i] = bytes_ == 1 ? (int16_t)(raw_[i] - 128) : (int16_t)(raw_[2 * i] | (raw_[2 * i + 1] << 8));
    ReduceColumn(values, samples / channels_, channels_, kSignReal, peaks_ + (long)done_ * channels_);
    ++done_;
    // Must follow the increment, as the new range is worked out from done_.
    NextColumn();
  }
  // Once the columns are done the rest is merely counted; n is 0 if the loop used up the chunk.
  fed_ += n;
}

// Copies exactly count bytes from in to out at their current file positions and shows each block
// to the tap. False means a read or write failed or the input ended early; out then holds a
// partial copy.
bool CopyFeeding(int out, int in, uint32_t count, PeakTap& tap) {
  std::vector<char> buffer(std::min<uint32_t>(count, 1u << 20));
  for (uint32_t done = 0; done < count;) {
    const ssize_t got = read(in, buffer.data(), std::min<size_t>(buffer.size(), count - done));
    // A call interrupted by a signal is simply tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    tap.Feed(buffer.data(), (size_t)got);
    // write may take part of the buffer, so it is repeated until the block is out.
    for (ssize_t put = 0; put < got;) {
      const ssize_t w = write(out, buffer.data() + put, (size_t)(got - put));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      put += w;
    }
    done += (uint32_t)got;
  }
  return true;
}

void PeakTap::Install(WaveWindowData* data) {
  // The old cache goes even if the tap has nothing to give, since ReadPeaks then builds a new one
  // when needed.
  FreePeakCache(data);
  // An incomplete set of columns is not handed over; the block stays with the tap and its
  // destructor frees it.
  if (!peaks_ || done_ < columns_) return;
  GlobalUnlock(block_);
  peaks_ = nullptr;
  data->cache = block_;
  // The window's data owns the block from here on, and FreePeakCache releases it.
  block_ = nullptr;
  data->cacheStep = step_;
  data->cacheEntries = (int32_t)(columns_ * channels_);
}

// Clears the step and the entry count with the handle, so that they do not describe a block that
// is gone. Calling it without a cache does no harm.
void FreePeakCache(WaveWindowData* data) {
  if (data->cache) GlobalFree(data->cache);
  data->cache = nullptr;
  data->cacheEntries = 0;
  data->cacheStep = 0;
}

namespace {

// The direct reader of waves of bytes-per-sample bytes (1 or 2); nothing for a
// wave of the other width.
int ReadPeaksOfWidth(const WaveObject* wave, int bytes, int step, long start, int count, int16_t* out, int sign) {
  // A wave of the other sample width gives 0 columns instead of misread samples.
  if ((wave->format.bitsPerSample == 8 ? 1 : 2) != bytes) return 0;
  const int channels = std::max(1, (int)wave->format.channels);
  const long length = (long)wave->format.dataLength;
  if (count <= 0 || start >= length || start < 0) return 0;
  const int fd = open(kv_NativeName(wave->workName).c_str(), O_RDONLY);
  if (fd < 0) return 0;
  std::vector<int16_t> v;
  std::vector<unsigned char> raw;
  int done = 0;
  if (step <= 1) {
    // At one frame a column the samples are the peaks. The request is cut at the end of the data.
    const long n = ReadSamples(fd, wave, start, std::min((long)count * channels, length - start), v, raw);
    for (long i = 0; i < n; ++i) out[i] = Signed(v[i], sign);
    done = (int)(n / channels);
  } else if (channels == 1 && step <= 96) {
    // Whole columns in blocks of 8 KiB: short columns are cheaper read than
    // skipped.
    const int block = std::max(1, 8192 / bytes / step);
    long pos = start;
    while (done < count && pos < length) {
      // At 16 bits and step 50 a block is 8192 / 2 / 50 = 81 columns, that is 4050 samples in one
      // read.
      const int want = std::min(block, count - done);
      const long n = ReadSamples(fd, wave, pos, std::min((long)want * step, length - pos), v, raw);
      if (n <= 0) break;
      // The last column may be shorter than step and is reduced from the samples it has.
      for (long c = 0; c * step < n; ++c)
        ReduceColumn(v.data() + c * step, std::min((long)step, n - c * step), 1, sign, out + done++);
      pos += (long)want * step;
      if (n < (long)want * step) break;
    }
  } else {
    // Long columns: only the first 96 samples of each are read.
    const long span = (long)step * channels;
    long pos = start;
    for (; done < count && pos < length; pos += span) {
      // The same rule as in PeakTap::NextColumn; both must change together, or a cache from a copy
      // would differ from one read from the file. Stereo takes 48 frames, of which ReduceColumn
      // examines every third.
      const long take = std::min({span, 96L, length - pos}) / channels * channels;
      const long n = ReadSamples(fd, wave, pos, take, v, raw);
      // Less than one whole frame gives no column.
      if (n < channels) break;
      ReduceColumn(v.data(), n / channels, channels, sign, out + (long)done * channels);
      ++done;
    }
  }
  close(fd);
  return done;
}

}  // namespace

int ReadPeaks8(const WaveObject* wave, int step, long start, int count, int16_t* out, int sign) {
  return ReadPeaksOfWidth(wave, 1, step, start, count, out, sign);
}

int ReadPeaks16(const WaveObject* wave, int step, long start, int count, int16_t* out, int sign) {
  return ReadPeaksOfWidth(wave, 2, step, start, count, out, sign);
}

// Chooses between the cache and the file for count columns of step frames from position start, and
// writes one value per channel for each. out needs room for count * channels values.
int ReadPeaks(WaveWindowData* data, int step, long start, int count, int16_t* out, bool rebuild) {
  const WaveObject* w = data->wave;
  if (!w) return 0;
  const int channels = std::max(1, (int)w->format.channels);
  const long length = (long)w->format.dataLength;
  if (start >= length || Ed().drawMode == kDrawOff) {
    std::fill(out, out + (long)std::max(0, count) * channels, (int16_t)0);
    return start >= length ? 0 : count * channels;
  }
  const int sign = Ed().zeroCrossing;
  // For a wave too short for a cache this is tried on each call, but BuildCache returns before it
  // reads anything.
  if (rebuild || !data->cache) BuildCache(data);
  const int s = data->cacheStep;
  const bool eightBit = w->format.bitsPerSample == 8;
  // A cache entry cannot be split, so columns finer than the cache step come from the file, which
  // keeps the detail when zoomed in.
  if (!data->cache || step < s || (eightBit && step == s))
    return eightBit ? ReadPeaks8(w, step, start, count, out, sign) : ReadPeaks16(w, step, start, count, out, sign);
  const auto* cache = (const int16_t*)GlobalLock(data->cache);
  const long entries = data->cacheEntries / channels;  // per channel
  // When step is not a multiple of s the remainder is carried along: step 100 over entries of 30
  // gives groups of 3, 3 and 4 entries, so three columns cover exactly 300 frames and the picture
  // does not drift.
  const long r = step / s, rest = step % s;
  // Turns the position into a frame and then into an entry, rounded down to the entry that holds
  // it.
  long first = start / channels / s, carry = 0;
  int done = 0;
  for (; done < count && first < entries; ++done) {
    long group = r;
    carry += rest;
    if (carry >= s) {
      ++group;
      carry -= s;
    }
    // Near the end the group is cut to the entries left, so the last column may cover less than
    // the others.
    group = std::max(1L, std::min(group, entries - first));
    for (int c = 0; c < channels; ++c)
      out[(long)done * channels + c] = CacheColumn(cache, first, group, c, channels, sign);
    first += group;
  }
  GlobalUnlock(data->cache);
  return done;
}

// Finds the zero lines. Absolute peaks rise from the bottom of their part, real ones swing about
// its middle, and stereo leaves 6 rows between the parts. For h 206 in stereo the lines are at 50
// and 156, or at 100 and 205 in absolute mode.
void Baselines(int channels, int sign, int h, int* left, int* right) {
  if (channels < 2) {
    *left = sign == kSignAbsolute ? h - 1 : h / 2;
    *right = 0;
  } else if (sign == kSignAbsolute) {
    *left = (h - 6) / 2;
    *right = h - 1;
  } else {
    *left = (h - 6) / 4;
    *right = h - (h - 6) / 4;
  }
}

// Rounds up on both sides of the view's start: with 20 positions a column, 41 positions after it
// give column 3 and 41 before it give -2. A position that starts a column gives that same column.
int ScreenColumn(const WaveWindowData* data, long position) {
  const int channels = data->wave ? std::max(1, (int)data->wave->format.channels) : 1;
  const long per = (long)channels * std::max(1, data->scale);
  const long d = position - data->viewStart;
  return (int)(d >= 0 ? (d + per - 1) / per : -((-d) / per));
}

// ---------------------------------------------------------------------------
// Drawing.

void PaintSignal(HWND pane) {
  HWND window = GetParent(pane);
  PAINTSTRUCT ps;
  // Called before the early returns, each of which ends the paint, because a WM_PAINT left
  // unanswered would keep coming back.
  HDC dc = BeginPaint(pane, &ps);
  WaveLock data(window, false);
  if (!data || IsIconic(window)) {
    EndPaint(pane, &ps);
    return;
  }
  RECT rc;
  GetClientRect(pane, &rc);
  const WaveObject* w = data->wave;
  const long length = w ? (long)w->format.dataLength : 0;
  // Without data the whole pane is blackened, otherwise just the part that needs painting.
  RECT update = length > 0 ? ps.rcPaint : rc;
  FillRect(dc, &update, (HBRUSH)GetStockObject(BLACK_BRUSH));
  if (length <= 0) {
    EndPaint(pane, &ps);
    return;
  }
  const EditorState& e = Ed();
  const int channels = std::max(1, (int)w->format.channels);
  const int h = rc.bottom;
  int left, right;
  Baselines(channels, e.zeroCrossing, h, &left, &right);
  const int maxValue = std::max(1, (int)w->format.maxSample);
  const int zoom = std::max(1, e.ampZoom);
  const int reach = left * zoom;  // both channels use the left distance
  // MulDiv multiplies in 64 bits and rounds, so a large zoom does not overflow the product.
  auto drawn = [&](int v) { return MulDiv(v, reach, maxValue); };

  int x0 = std::max(0, (int)update.left);
  const int x1 = update.right;
  int n = 0;
  // Holds kPeakColumns columns of two channels, which is why count is limited to that number
  // below.
  static int16_t peaks[kPeakColumns * 2];
  const long scalePositions = (long)std::max(1, data->scale) * channels;
  if (data->viewStart + (long)x0 * scalePositions < length) {
    // Starts one column early so that the line segment running into the painted part is drawn; the
    // extra column in count does the same on the right.
    if (e.drawMode == kDrawLine && x0 > 0) --x0;
    const int count = std::min(x1 - x0 + 1, (int)kPeakColumns);
    n = ReadPeaks(data.get(), data->scale, data->viewStart + (long)x0 * scalePositions, count, peaks, false);
    // Off gives zeros for every column asked: the line stops at the data's end.
    const long start = data->viewStart + (long)x0 * scalePositions;
    // Rounded up, so a last column that is partly filled still counts.
    if (e.drawMode == kDrawOff) n = (int)std::min<long>(count, (length - start + scalePositions - 1) / scalePositions);
  }
  HGDIOBJ oldPen = SelectObject(dc, grp_Pen(834));
  const int bases[2] = {left, right};
  if (e.drawMode == kDrawLine || e.drawMode == kDrawOff) {
    for (int c = 0; c < channels; ++c) {
      for (int i = 1; i < n; ++i) {
        MoveToEx(dc, x0 + i - 1, bases[c] + drawn(peaks[(i - 1) * channels + c]), nullptr);
        LineTo(dc, x0 + i, bases[c] + drawn(peaks[i * channels + c]));
      }
      // A single column has no segment to draw, so it shows as a dot.
      if (n == 1) SetPixel(dc, x0, bases[c] + drawn(peaks[c]), grp_BrushColour(805));
    }
  } else {
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) {
        const int v = drawn(peaks[i * channels + c]);
        const int base = bases[c];
        // Absolute and chopped columns run from the baseline to the peak; the others are mirrored
        // about it.
        if (e.zeroCrossing == kSignAbsolute || e.drawMode == kDrawChopped) {
          MoveToEx(dc, x0 + i, base, nullptr);
          // LineTo leaves out its end point, so the line goes one pixel further. A peak of 0 thus
          // still shows one pixel.
          LineTo(dc, x0 + i, base + v + (v < 0 ? -1 : 1));
        } else {
          MoveToEx(dc, x0 + i, base + v, nullptr);
          LineTo(dc, x0 + i, base - v + (v > 0 ? -1 : 1));
        }
      }
  }
  // Zero lines, and past the data's end in a second colour.
  SelectObject(dc, grp_Pen(832));
  for (int c = 0; c < channels; ++c) {
    MoveToEx(dc, x0, bases[c], nullptr);
    LineTo(dc, x0 + n, bases[c]);
  }
  if (x0 + n < x1) {
    SelectObject(dc, grp_Pen(835));
    for (int c = 0; c < channels; ++c) {
      MoveToEx(dc, x0 + n, bases[c], nullptr);
      LineTo(dc, x1, bases[c]);
    }
  }
  // Amplitude scale lines (Metric view only).
  if (e.ampView == kAmpMetric && left > 0) {
    const int y = left;
    // Picks 10, 5 or 2 divisions by the height available. With left at 50, zoom 1 gives 5
    // divisions 10 pixels apart; zoom 2 gives 10, drawn 10 pixels apart as well, of which the 5
    // lowest fit.
    const int k = y > 79 / zoom ? 10 : y > 39 / zoom ? 5 : y > 19 / zoom ? 2 : 0;
    if (k) {
      SelectObject(dc, grp_Pen(846));
      const int d = (y / k) * zoom;
      const int lines = k / zoom;
      for (int c = 0; c < channels && d > 0; ++c)
        for (int j = 1; j <= lines; ++j)
          for (int dir : {-1, 1}) {
            // Absolute peaks do not go below the baseline, so no lines are drawn there.
            if (dir > 0 && e.zeroCrossing == kSignAbsolute) continue;
            MoveToEx(dc, x0, bases[c] + dir * j * d, nullptr);
            LineTo(dc, x0 + n, bases[c] + dir * j * d);
          }
    }
  }
  // Puts back the pen the DC came with before the paint ends.
  SelectObject(dc, oldPen);
  // Markers.
  const int middle = h / 2;
  for (int m = 0; m < std::min<int>(w->markers.count, KV_MAX_MARKERS); ++m) {
    const int g = ScreenColumn(data.get(), w->markers.position[m]);
    // The margins let a marker whose column is just outside still draw the part that reaches in.
    if (g < x0 - 6 || g > x1 + 3) continue;
    RECT block = {g - 2, middle - 24, g + 2, middle + 24};
    FillRect(dc, &block, (HBRUSH)GetStockObject(BLACK_BRUSH));
    RECT bar = {g - 1, middle - 22, g + 1, middle + 22};
    FillRect(dc, &bar, grp_Brush(816));
  }
  // Selection, inverted.
  if (data->selStart >= 0 && data->selEnd >= 0) {
    // During a drag the moving end may lie before the anchor.
    const long low = std::min(data->selStart, data->selEnd), high = std::max(data->selStart, data->selEnd);
    // The paint DC is clipped to the update region, so columns that are not being redrawn are not
    // inverted a second time.
    const int a = std::max(x0, ScreenColumn(data.get(), low));
    const int b = std::min(x1, ScreenColumn(data.get(), high));
    if (b > a) {
      RECT sel = {a, 1, b, h - 1};
      InvertRect(dc, &sel);
    }
  }
  // The cursor line exists only during a ruler drag, which is why RulerButtonDown and
  // RulerButtonUp repaint this pane.
  if (data->dragMode == 4) {
    RECT cur = {data->cursor, 1, data->cursor + 1, h - 1};
    InvertRect(dc, &cur);
  }
  EndPaint(pane, &ps);
}

void PaintWaveFrame(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  grp_DrawTile(dc, rc, 531);
  PaintSmoothFrame(dc, rc);
  const bool ruler = Ed().ruler;
  const int w = rc.right, h = rc.bottom;
  // With the ruler the box starts 26 pixels lower and is 26 less high, so its lower edge stays at
  // h - 51 either way.
  RECT top = {7, ruler ? 32 : 6, 7 + (w - 14), (ruler ? 32 : 6) + (h - (ruler ? 83 : 57))};
  MakeShadowBox(dc, top, false, 802);
  RECT bottom = {5, h - 47, 5 + (w - 10), h - 47 + 42};
  MakeShadowBox(dc, bottom, false, 802);
  WaveLock data(hwnd, false);
  if (data) DrawAmplitudeLabels(hwnd, dc, data.get());
  EndPaint(hwnd, &ps);
}

// Repeats PaintSignal's choice of divisions and spacing, so that each label sits beside its line;
// a change to one needs the same change to the other. With a null dc it borrows the window's own
// and releases it at the end.
void DrawAmplitudeLabels(HWND hwnd, HDC dc, const WaveWindowData* data) {
  const EditorState& e = Ed();
  const WaveObject* w = data->wave;
  if (e.ampView != kAmpMetric || !w || data->signalHeight <= 0) return;
  const int channels = std::max(1, (int)w->format.channels);
  int left, right;
  Baselines(channels, e.zeroCrossing, data->signalHeight, &left, &right);
  const int zoom = std::max(1, e.ampZoom), y = left;
  const int k = y > 79 / zoom ? 10 : y > 39 / zoom ? 5 : y > 19 / zoom ? 2 : 0;
  if (!k) return;
  const int d = (y / k) * zoom, lines = k / zoom;
  if (d <= 0) return;
  HDC own = dc ? dc : GetDC(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  // The signal pane's rows are turned into rows of the frame window by adding top, which depends
  // on whether the ruler is shown.
  const int top = e.ruler ? 35 : 9, bottom = top + data->signalHeight + 4;
  const int bases[2] = {left, right};
  for (int c = 0; c < channels; ++c)
    for (int j = 1; j <= lines; ++j)
      for (int dir : {-1, 1}) {
        if (dir > 0 && e.zeroCrossing == kSignAbsolute) continue;
        // Each label is the tenth of full scale its line stands for (0 = full).
        const int row = top + bases[c] + dir * j * d;
        // A label that would not fit whole between top and bottom is left out.
        if (row - 4 < top || row + 5 > bottom) continue;
        const int digit = (j * 10 / k) % 10;
        for (int x : {10, (int)rc.right - 19})
          DrawNumberDigits(own, 0, digit, 1, x + 2, row - 4, 1, false, false, false, false);
      }
  if (!dc) ReleaseDC(hwnd, own);
}

// Wipes the old mark, stores the column and draws the new mark. The column is stored even if the
// ruler is off or has no pane, as the gauge and the position display use it too.
void MoveCursorMark(WaveWindowData* data, HDC dc, int column) {
  HDC own = dc ? dc : (data->paste ? GetDC(data->paste) : nullptr);
  if (own && Ed().ruler) {
    // Has to come before data->cursor changes, since the old place is worked out from it.
    RECT old = {data->cursor + 6, 7, data->cursor + 6 + 9, 7 + 17};
    grp_DrawTile(own, old, 533);
  }
  data->cursor = column;
  if (own && Ed().ruler) {
    RECT mark = {column + 6, 7, column + 6 + 9, 7 + 17};
    grp_DrawTile(own, mark, 532);
  }
  if (own && !dc) ReleaseDC(data->paste, own);
}

void PaintPastePane(HWND pane) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(pane, &ps);
  WaveLock data(GetParent(pane), false);
  if (data && Ed().ruler) {
    RECT rc;
    GetClientRect(pane, &rc);
    RECT top = {0, 0, rc.right, 7};
    grp_DrawTile(dc, top, 531);
    RECT band = {0, 7, rc.right, 24};
    grp_DrawTile(dc, band, 533);
    // The same rectangle as in MoveCursorMark, which must be able to cover this mark exactly when
    // it wipes it.
    RECT mark = {data->cursor + 6, 7, data->cursor + 6 + 9, 24};
    grp_DrawTile(dc, mark, 532);
  }
  EndPaint(pane, &ps);
}

void DrawGauge(WaveWindowData* data, HDC dc, long position) {
  if (!data->gauge) return;
  HDC own = dc ? dc : GetDC(data->gauge);
  const int width = data->gaugeWidth;
  const long length = data->wave ? (long)data->wave->format.dataLength : 0;
  const COLORREF rows[3] = {grp_BrushColour(801), grp_BrushColour(802), grp_BrushColour(803)};
  // The product is taken in 64 bits. Length 1000, position 250 and width 216 give 250 * 200 / 1000
  // = 50 lit pixels. Without data the bar is fully lit.
  long lit = length > 0 ? (position <= 0 ? 0 : (long)((int64_t)position * (width - 16) / length)) : width - 16;
  lit = std::max(0L, lit);
  // Three rows, each one pixel high and in its own colour, are drawn over the full width; the
  // unlit part is blackened afterwards.
  for (int r = 0; r < 3; ++r) {
    HBRUSH b = CreateSolidBrush(rows[r]);
    RECT row = {0, r + 1, width, r + 2};
    FillRect(own, &row, b);
    DeleteObject(b);
  }
  // Leaves 8 pixels lit at each end: with 50 lit and width 216 the black runs from 58 to 208.
  if (lit + 16 < width) {
    RECT rest = {8 + (int)lit, 1, 8 + (int)lit + (width - (int)lit - 16), 4};
    FillRect(own, &rest, (HBRUSH)GetStockObject(BLACK_BRUSH));
  }
  if (!dc) ReleaseDC(data->gauge, own);
}

LRESULT CALLBACK SignalPaneWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: {
      WaveLock data(GetParent(hwnd), false);
      if (data) {
        data->signalWidth = LOWORD(lParam);
        data->signalHeight = HIWORD(lParam);
        // Keeps the cursor within a pane that has become narrower.
        data->cursor = std::min(data->cursor, data->signalWidth);
      }
      return 0;
    }
    case WM_PAINT: PaintSignal(hwnd); return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: return SignalMouse(hwnd, message, lParam);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

LRESULT CALLBACK PastePaneWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: {
      WaveLock data(GetParent(hwnd), false);
      if (data) {
        data->pasteWidth = LOWORD(lParam);
        data->pasteHeight = HIWORD(lParam);
        // Limited by the signal pane's width, not this one's, because the cursor is a column of
        // the signal pane.
        data->cursor = std::min(data->cursor, data->signalWidth);
      }
      return 0;
    }
    case WM_PAINT: PaintPastePane(hwnd); return 0;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: return RulerMouse(hwnd, message, lParam);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

LRESULT CALLBACK GaugePaneWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: {
      WaveLock data(GetParent(hwnd), false);
      if (data) {
        data->gaugeWidth = LOWORD(lParam);
        data->gaugeHeight = HIWORD(lParam);
      }
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      WaveLock data(GetParent(hwnd), false);
      if (data) {
        const long channels = data->wave ? std::max(1, (int)data->wave->format.channels) : 1;
        // The cursor is a column of the view, so it is turned into a position in the data before
        // the gauge is drawn.
        DrawGauge(data.get(), dc, data->viewStart + (long)data->cursor * data->scale * channels);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}
