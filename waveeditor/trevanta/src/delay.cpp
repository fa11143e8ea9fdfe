// Effects with memory of earlier samples or more than one pass: the delay
// line, the FIR band filters, pop removal and silence removal. Delays,
// filters and silences work on whole frames, so stereo channels never mix.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "io.h"

using namespace trevanta;

namespace {

// Runs the delay line: out(buf, i) gives the output for the sample at L + i,
// buf[0..L) holding the L samples before it.
int DelayLine(WaveDataBlock* block, int input, int output, int32_t n, int32_t ms,
              const std::function<int(const Pcm&, const int*, long, long)>& out) {
  if (!Valid(block) || n <= 0) return 0;
  Pcm p(block);
  long L = units_MS_TO_SAMPLES(block, ms);
  L -= L % p.channels;  // whole frames, so an echo stays in its channel
  if (L <= 0 || n < L) return 0;
  long B = std::max<long>(3 * L, kBlock);
  B -= B % p.channels;
  std::vector<int> buf((size_t)B, 0), res((size_t)(B - L));
  long done = 0;
  while (done < n) {
    long k = ReadBlock(input, p, buf.data() + L, std::min<long>(n - done, B - L));
    if (k <= 0) return 0;
    for (long i = 0; i < k; ++i) res[(size_t)i] = out(p, buf.data(), L, i);
    if (!WriteBlock(output, p, res.data(), k)) return 0;
    done += k;
    std::memmove(buf.data(), buf.data() + k, (size_t)L * sizeof(int));
  }
  return 1;
}

}  // namespace

int eff_Echo(WaveDataBlock* block, int input, int output, int32_t n) {
  long e = 100 - eff_Settings()->echoDecay;
  return DelayLine(block, input, output, n, eff_Settings()->echoDelay,
                   [=](const Pcm& p, const int* b, long L, long i) { return p.Clamp(b[L + i] + e * b[i] / 100); });
}

int eff_PreEcho(WaveDataBlock* block, int input, int output, int32_t n) {
  long e = 100 - eff_Settings()->echoDecay;
  return DelayLine(block, input, output, n, eff_Settings()->echoDelay,
                   [=](const Pcm& p, const int* b, long L, long i) { return p.Clamp(b[i] + e * b[L + i] / 100); });
}

int eff_MultiEcho(WaveDataBlock* block, int input, int output, int32_t n) {
  const EffectSettings& s = *eff_Settings();
  int count = std::clamp(s.echoCount, 1, 9);
  long w[9];
  w[0] = 100 - s.echoDecay;
  for (int j = 1; j < count; ++j) w[j] = w[j - 1] - w[j - 1] / 7;
  return DelayLine(block, input, output, n, s.echoDelay, [=](const Pcm& p, const int* b, long L, long i) {
    long g = L / count;
    g -= g % p.channels;
    long y = b[L + i];
    for (int j = 0; j < count; ++j) y += w[j] * b[i + j * g] / 100;
    return p.Clamp(y);
  });
}

int eff_Chorus(WaveDataBlock* block, int input, int output, int32_t n) {
  return DelayLine(block, input, output, n, eff_Settings()->chorusDelay,
                   [](const Pcm& p, const int* b, long L, long i) { return p.Clamp((long)b[L + i] + b[i]); });
}

int eff_Flange(WaveDataBlock* block, int input, int output, int32_t n) {
  const EffectSettings& s = *eff_Settings();
  long period = s.flangeDelay > 0 ? s.flangeRate / s.flangeDelay : 0;
  long D = -1, counter = 0;
  bool down = true;
  return DelayLine(block, input, output, n, s.flangeDelay, [&](const Pcm& p, const int* b, long L, long i) {
    if (D < 0) D = L;
    int y = p.Clamp((long)b[D + i] + b[i]);
    // The sweep moves by whole frames, once every `period` frames.
    if (period > 0 && (i + 1) % p.channels == 0 && ++counter == period) {
      counter = 0;
      if (down) {
        if (D > 0)
          D -= p.channels;
        else
          down = false;
      } else {
        if (D < L)
          D += p.channels;
        else
          down = true;
      }
    }
    return y;
  });
}

// ---- FIR band filters ----

namespace {

double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 200; ++k) {
    term *= (x / 2) / k;
    if (k > 1 && term <= 0.0000001) break;
    sum += term * term;
  }
  return sum;
}

double KaiserBeta(double a) {
  a = std::fabs(a);
  if (a > 50) return 0.1102 * (a - 8.7);
  if (a >= 21) return 0.5842 * std::pow(a - 21, 0.4) + 0.07886 * (a - 21);
  return 0;
}

void DesignKaiserFir(double* h, int N, double f1, double f2, double A, bool halfOnly) {
  double M = N / 2.0;
  int half = N / 2;
  double beta = KaiserBeta(A);
  double i0b = BesselI0(beta);
  if (N % 2) h[half] = 2 * (f1 - f2);
  for (int i = 1; i <= half; ++i) {
    double t = N % 2 ? i : i - 0.5;
    double r = t / M;
    double w = BesselI0(beta * std::sqrt(std::max(0.0, 1 - r * r)));
    h[half - i] = (std::sin(2 * M_PI * f1 * t) - std::sin(2 * M_PI * f2 * t)) / t * w / (M_PI * i0b);
  }
  if (!halfOnly)
    for (int j = 0; j < half; ++j) h[N - 1 - j] = h[j];
}

// The filters' length at 22,050 Hz and below; at higher rates the length
// grows with the rate, so that the filter spans the same time and its
// response in hertz stays that of the 11 taps at 22,050 Hz (44.1 kHz: 21
// taps, 48 kHz: 23).
constexpr int kTaps = 11;

int TapsFor(double rate) {
  const long half = std::max<long>(kTaps / 2, std::lround((kTaps / 2) * rate / 22050.0));
  return (int)std::min<long>(2 * half + 1, 1001);
}

// band[i] = sum of h[j] x in[i + j] for j < taps. The filter is symmetric, so
// pairs of samples share a coefficient; single precision holds 16-bit
// samples times coefficients below 1 to far under one step. Eight outputs
// are summed at once in a vector of the compiler's (plain SSE on x86-64).
typedef float Floats8 __attribute__((vector_size(32)));

void Convolve(const double* hd, int taps, const float* in, float* band, long out) {
  const int half = taps / 2;
  float h[1001];
  for (int j = 0; j <= half; ++j) h[j] = (float)hd[j];
  long i = 0;
  for (; i + 8 <= out; i += 8) {
    Floats8 sum, a, b;
    std::memcpy(&sum, in + i + half, sizeof sum);
    sum *= h[half];
    for (int j = 0; j < half; ++j) {
      std::memcpy(&a, in + i + j, sizeof a);
      std::memcpy(&b, in + i + taps - 1 - j, sizeof b);
      sum += (a + b) * h[j];
    }
    std::memcpy(band + i, &sum, sizeof sum);
  }
  for (; i < out; ++i) {
    float sum = h[half] * in[i + half];
    for (int j = 0; j < half; ++j) sum += h[j] * (in[i + j] + in[i + taps - 1 - j]);
    band[i] = sum;
  }
}

// Pop pass: a lone sample far from two close neighbours of its own channel
// takes the earlier neighbour's value.
void Pops(const Pcm& p, int* x, long k) {
  long t1 = (long)p.full * 6 / 100, t2 = (long)p.full * 60 / 100;
  auto fix = [&](long i, long a, long b) {
    if (std::labs((long)x[a] - x[b]) < t1 && std::labs((long)x[i] - x[a]) > t2) x[i] = x[a];
  };
  if (p.channels == 1) {
    for (long i = 1; i + 1 < k; ++i) fix(i, i - 1, i + 1);
  } else {
    for (long i = 2; i + 3 < k; i += 2) {
      fix(i, i - 2, i + 2);
      fix(i + 1, i - 1, i + 3);
    }
  }
}

// Output sample i = clamp(direct x x_i - band_i), where band_i, the band the
// filter passes, is centred on sample i (truncated toward zero); each channel
// on its own. Around the selection the filter reads the wave's own samples
// before and after it, as far as the data reaches; beyond the data it reads
// silence. The input ends after the n samples, as with every effect.
int FirFilter(WaveDataBlock* block, int input, int output, int32_t n, double f1, double f2, double A, int direct,
              bool pops) {
  if (!Valid(block) || n <= 0) return 0;
  Pcm p(block);
  const int ch = p.channels;
  const long bytes = p.Bytes();
  const double rate = block->samplesPerSec;
  const int taps = TapsFor(rate), half = taps / 2;
  std::vector<double> h((size_t)taps);
  DesignKaiserFir(h.data(), taps, std::min(f1 / rate, 0.5), std::min(f2 / rate, 0.5), A, false);
  const off_t start = lseek(input, 0, SEEK_CUR);
  if (start < 0) return 0;
  // Frames of the wave before and after the selection that the filter reads.
  const off_t dataStart = block->dataOffset, dataEnd = dataStart + (off_t)block->dataLength * bytes;
  const off_t end = start + (off_t)n * bytes;
  long before = 0, after = 0;
  if (start >= dataStart && (start - dataStart) % (bytes * ch) == 0)
    before = std::min<long>(half, (long)((start - dataStart) / (bytes * ch)));
  if (dataEnd > end) after = std::min<long>(half, (long)((dataEnd - end) / (bytes * ch)));
  const long frames = n / ch, tail = n - frames * ch;
  const long blockFrames = kBlock / ch;
  // x holds 2 x half frames of context, then the block's new frames.
  std::vector<int> x((size_t)((blockFrames + 2 * half) * ch), 0), y((size_t)(blockFrames * ch));
  std::vector<float> lane((size_t)(blockFrames + 2 * half)), band((size_t)blockFrames);
  if (before > 0 && lseek(input, start - (off_t)before * ch * bytes, SEEK_SET) < 0) return 0;
  if (before > 0 && ReadBlock(input, p, x.data() + (half - before) * ch, before * ch) != before * ch) return 0;
  // x[0] is the frame `half` before output frame `done`; `filled` frames are there.
  long filled = half;
  long readFrames = 0;  // frames read of the selection and after it
  long toRead = frames + after;
  long done = 0;
  while (done < frames) {
    const long need = std::min(blockFrames, frames - done) + 2 * half;
    const long want = std::min(need - filled, toRead - readFrames);
    if (want > 0) {
      long got = ReadBlock(input, p, x.data() + filled * ch, want * ch);
      if (got < 0) return 0;
      got /= ch;
      if (readFrames + got < frames && got < want) return 0;  // the selection is cut short
      if (got < want) toRead = readFrames + got;              // the data after it is
      if (pops) {
        const long from = std::max<long>(filled - 2, 0);
        Pops(p, x.data() + from * ch, (filled + got - from) * ch);
      }
      readFrames += got;
      filled += got;
    }
    if (readFrames >= toRead && filled < need) {  // silence after the data
      std::fill(x.begin() + filled * ch, x.begin() + need * ch, 0);
      filled = need;
    }
    const long out = std::min(filled - 2 * half, frames - done);
    if (out <= 0) return 0;
    for (int c = 0; c < ch; ++c) {
      for (long i = 0; i < out + 2 * half; ++i) lane[(size_t)i] = (float)x[(size_t)(i * ch + c)];
      Convolve(h.data(), taps, lane.data(), band.data(), out);
      for (long i = 0; i < out; ++i) {
        const long b = (long)band[(size_t)i];  // truncated toward zero
        y[(size_t)(i * ch + c)] = p.Clamp((long)direct * x[(size_t)((i + half) * ch + c)] - b);
      }
    }
    if (!WriteBlock(output, p, y.data(), out * ch)) return 0;
    done += out;
    // The last 2 x half frames are the next block's context.
    std::copy(x.begin() + out * ch, x.begin() + (out + 2 * half) * ch, x.begin());
    filled -= out;
  }
  // A partial frame at the end passes unchanged.
  if (lseek(input, end - (off_t)tail * bytes, SEEK_SET) < 0) return 0;
  if (tail > 0) {
    std::vector<int> t((size_t)tail);
    if (ReadBlock(input, p, t.data(), tail) != tail || !WriteBlock(output, p, t.data(), tail)) return 0;
  }
  return 1;
}

}  // namespace

int eff_Equalize(WaveDataBlock* block, int input, int output, int32_t n) {
  return FirFilter(block, input, output, n, 3800, 600, 36, 2, false);
}

int eff_Filter(WaveDataBlock* block, int input, int output, int32_t n, int pops, int hiss) {
  if (!pops || hiss) return FirFilter(block, input, output, n, 2700, 900, 27, 1, pops != 0);
  if (!Valid(block) || n <= 0) return 0;
  Pcm p(block);
  std::vector<int> x(kBlock);
  long done = 0;
  while (done < n) {
    long k = ReadBlock(input, p, x.data(), std::min<long>(n - done, kBlock));
    if (k <= 0) return 0;
    Pops(p, x.data(), k);
    if (!WriteBlock(output, p, x.data(), k)) return 0;
    done += k;
  }
  return 1;
}

// ---- silence removal ----

namespace {
std::vector<std::pair<int32_t, int32_t>> g_removed;
}

const std::vector<std::pair<int32_t, int32_t>>& eff_RemovedRuns() { return g_removed; }

int eff_RemoveSilence(WaveDataBlock* block, int input, int output, int32_t n) {
  g_removed.clear();
  if (!Valid(block) || n <= 0) return 0;
  Pcm p(block);
  const int ch = p.channels;
  off_t start = lseek(input, 0, SEEK_CUR);
  if (start < 0) return 0;
  const EffectSettings& s = *eff_Settings();
  long q = (long)p.full * 5 / 100;
  long minF = units_MS_TO_SAMPLES(block, s.silenceMinimum) / ch;
  long maxF = units_MS_TO_SAMPLES(block, s.silenceMaximum) / ch;
  long frames = n / ch;
  // First pass: quiet runs of whole frames (every channel quiet).
  struct Run {
    long start, length;
  };
  std::vector<Run> silences;
  std::vector<int> x(kBlock);
  bool inRun = true;
  long runStart = 0, runLength = 0, pos = 0;
  const long blockFrames = kBlock / ch;
  while (pos < frames) {
    long kf = std::min(frames - pos, blockFrames);
    if (ReadBlock(input, p, x.data(), kf * ch) != kf * ch) return 0;
    for (long f = 0; f < kf; ++f, ++pos) {
      bool quiet = true;
      for (int c = 0; c < ch; ++c) quiet = quiet && std::labs(x[(size_t)(f * ch + c)]) <= q;
      if (quiet) {
        if (inRun)
          ++runLength;
        else {
          inRun = true;
          runStart = pos;
          runLength = 1;
        }
      } else if (inRun) {
        if (runLength >= minF && runLength > 0) silences.push_back({runStart, std::min(runLength, maxF)});
        inRun = false;
      }
    }
  }
  if (silences.empty()) return 0;
  // Second pass: copy the stretches between silences.
  long kept = 0, from = 0;
  auto copy = [&](long a, long b) {  // frames [a, b)
    if (b <= a) return true;
    if (lseek(input, start + (off_t)a * ch * p.Bytes(), SEEK_SET) < 0) return false;
    for (long at = a; at < b;) {
      long kf = std::min(b - at, blockFrames);
      if (ReadBlock(input, p, x.data(), kf * ch) != kf * ch) return false;
      if (!WriteBlock(output, p, x.data(), kf * ch)) return false;
      at += kf;
    }
    kept += (b - a) * ch;
    return true;
  };
  for (const Run& r : silences) {
    if (!copy(from, r.start)) return 0;
    from = r.start + r.length;
  }
  if (!copy(from, frames)) return 0;
  // A partial frame at the end is kept as it is.
  long tail = n - frames * ch;
  if (lseek(input, start + (off_t)frames * ch * p.Bytes(), SEEK_SET) < 0) return 0;
  if (tail > 0) {
    if (ReadBlock(input, p, x.data(), tail) != tail || !WriteBlock(output, p, x.data(), tail)) return 0;
    kept += tail;
  }
  block->dataLength = (uint32_t)((int64_t)block->dataLength + kept - n);
  for (const Run& r : silences) g_removed.emplace_back((int32_t)(r.start * ch), (int32_t)(r.length * ch));
  return 1;
}
