// Effects that work sample by sample or on whole stretches.
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "io.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using namespace trevanta;

EffectSettings* eff_Settings() {
  static EffectSettings settings;
  return &settings;
}

namespace {

// Reads n samples in blocks, lets f change each block in place (given its
// first sample's index), and writes it.
template <typename F>
int EachBlock(WaveDataBlock* block, int input, int output, int32_t n, F f) {
  if (!Valid(block) || n <= 0) return 0;
  Pcm p(block);
  std::vector<int> x(kBlock);
  long done = 0;
  while (done < n) {
    long k = ReadBlock(input, p, x.data(), std::min<long>(n - done, kBlock));
    if (k <= 0) return 0;
    f(p, x.data(), k, done);
    if (!WriteBlock(output, p, x.data(), k)) return 0;
    done += k;
  }
  return 1;
}

// Gain by percent on the chosen channels, then an optional ceiling. |x| is at
// most 32768 and the percent at most 1000, so the product fits 32 bits.
int GainCeiling(WaveDataBlock* block, int input, int output, int32_t n, int percent, int ceiling) {
  return EachBlock(block, input, output, n, [=](const Pcm& p, int* x, long k, long) {
    const Choice choice(p);
    const int low = p.Low(), high = p.High();
    if (ceiling > 0) {
      const int c = p.full * ceiling / 100;
      choice.Each(x, k, [=](int v) { return std::clamp(std::clamp(v + v * percent / 100, -c, c), low, high); });
    } else {
      choice.Each(x, k, [=](int v) { return std::clamp(v + v * percent / 100, low, high); });
    }
  });
}

long FadeStep(long n) { return n <= 100 ? 1 : n / 100; }

// The factor f (percent) moves by one every `step` samples; runs of one
// factor are scaled together. |f x| / 100 never exceeds |x|.
int Fade(WaveDataBlock* block, int input, int output, int32_t n, bool in) {
  long step = FadeStep(n), count = 0;
  int f = in ? 0 : 100;
  return EachBlock(block, input, output, n, [&](const Pcm&, int* x, long k, long) {
    for (long i = 0; i < k;) {
      const long run = std::min(k - i, step - count);
      const int g = f;
      for (long j = i; j < i + run; ++j) x[j] = g * x[j] / 100;
      i += run;
      count += run;
      if (count == step) {
        count = 0;
        f = in ? std::min(f + 1, 100) : std::max(f - 1, 0);
      }
    }
  });
}

// Frames of two samples with a percentage c rising from 0 to 100 over the n
// samples: the step counts frames, as c moves once a frame.
int Ramp(WaveDataBlock* block, int input, int output, int32_t n, int32_t m, int kind) {
  if (!Valid(block) || m < 0) return 0;
  long step = FadeStep(n / 2), count = 0;
  long c = 0;
  int64_t total = (int64_t)n + m;
  if (total > INT32_MAX) return 0;
  return EachBlock(block, input, output, (int32_t)total, [&](const Pcm& p, int* x, long k, long) {
    for (long i = 0; i + 1 < k; i += 2) {
      long L = x[i], R = x[i + 1];
      if (kind == 0) {
        x[i] = p.Clamp(L * (100 - c) / 100 + R * c / 100);
        x[i + 1] = p.Clamp(R * (100 - c) / 100 + L * c / 100);
      } else if (kind == 1) {
        x[i] = p.Clamp(L + c * R / 100);
        x[i + 1] = p.Clamp((100 - c) * R / 100);
      } else {
        x[i] = p.Clamp((100 - c) * L / 100);
        x[i + 1] = p.Clamp(R + c * L / 100);
      }
      if (++count == step) {
        count = 0;
        c = std::min<long>(c + 1, 100);
      }
    }
  });
}

}  // namespace

int eff_Gain(WaveDataBlock* block, int input, int output, int32_t n) {
  return GainCeiling(block, input, output, n, eff_Settings()->adjustPercent, 0);
}

int eff_Compression(WaveDataBlock* block, int input, int output, int32_t n) {
  const EffectSettings& s = *eff_Settings();
  return GainCeiling(block, input, output, n, s.compressionGain, s.compressionCeiling);
}

int eff_Distortion(WaveDataBlock* block, int input, int output, int32_t n) {
  return GainCeiling(block, input, output, n, 10 * eff_Settings()->distortionLevel, 70);
}

int eff_DCOffset(WaveDataBlock* block, int input, int output, int32_t n) {
  int offset = eff_Settings()->dcOffset;
  return EachBlock(block, input, output, n, [=](const Pcm& p, int* x, long k, long) {
    long d = (long)p.full * offset / 100;
    for (long i = 0; i < k; ++i) x[i] = p.Clamp(x[i] + d);
  });
}

int eff_Flip(WaveDataBlock* block, int input, int output, int32_t n) {
  return EachBlock(block, input, output, n, [](const Pcm& p, int* x, long k, long) {
    for (long i = 0; i < k; ++i) {
      if (p.bits == 8)
        x[i] = x[i] == -128 ? -128 : -x[i];  // stored 0 stays 0
      else
        x[i] = x[i] == -32768 ? -32768 : -x[i];
    }
  });
}

int eff_Mute(WaveDataBlock* block, int input, int output, int32_t n) {
  if (!Valid(block) || n <= 0) return 0;
  Pcm p(block);
  const EffectSettings& s = *eff_Settings();
  if (p.channels == 1 || (s.left && s.right)) {
    if (!WriteZero(output, p, n)) return 0;
    return Skip(input, p, n) ? 1 : 0;
  }
  return EachBlock(block, input, output, n,
                   [](const Pcm& q, int* x, long k, long) { Choice(q).Each(x, k, [](int) { return 0; }); });
}

namespace {

// Samples of a raw block in Normalize's passes: 128 KB of 16-bit data, so a
// block read stays in the cache while it is scanned and scaled. The loops run
// in runs of kRun samples that the compiler turns into vector code.
constexpr long kRawBlock = 1 << 16;
constexpr long kRun = 64;

// The largest |x| of k samples, x being the stored sample less zero.
template <typename T, int Zero>
int Peak(const T* x, long k) {
  T low = (T)Zero, high = (T)Zero;
  for (long i = 0; i < k; ++i) {
    low = std::min(low, x[i]);
    high = std::max(high, x[i]);
  }
  return std::max((int)high - Zero, Zero - (int)low);
}

// y + gain x y / 100 (the quotient truncated) held at the range. Every |y| is
// at most the peak the gain was made for, so |gain x y| <= 100 x full scale
// < 2^22: the product is exact in single precision, and the correctly rounded
// quotient never reaches the next integer (its fraction is a multiple of 0.01,
// the rounding error below 0.002), so truncating it gives the integer result.
inline int Scaled(int y, float gain, int low, int high) {
  const int q = (int)((float)y * gain / 100.0f);
  return std::clamp(y + q, low, high);
}

// Eight 16-bit samples at a time, the same float steps as Scaled: widen,
// multiply, divide, truncate, add; the sum held at the 16-bit range by the
// saturating pack (the range of 16-bit samples is the clamp's range).
long Scale16Vector(int16_t* x, long k, float gain, const int16_t* from) {
  long i = 0;
#if defined(__SSE2__)
  const __m128 g = _mm_set1_ps(gain), hundred = _mm_set1_ps(100.0f);
  for (; i + 8 <= k; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
    const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
    const __m128i qlo = _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(lo), g), hundred));
    const __m128i qhi = _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(hi), g), hundred));
    const __m128i sum = _mm_packs_epi32(_mm_add_epi32(lo, qlo), _mm_add_epi32(hi, qhi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(x + i), sum);
  }
#else
  (void)x, (void)gain, (void)from;
#endif
  return i;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same steps sixteen samples at a time, where the processor has AVX2.
__attribute__((target("avx2"))) long Scale16Wide(int16_t* x, long k, float gain, const int16_t* from) {
  long i = 0;
  const __m256 g = _mm256_set1_ps(gain), hundred = _mm256_set1_ps(100.0f);
  for (; i + 16 <= k; i += 16) {
    const __m256i lo = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    const __m256i hi = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 8)));
    const __m256i qlo = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(lo), g), hundred));
    const __m256i qhi = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(hi), g), hundred));
    // The pack works within each 128-bit half: the permute puts the eight
    // sums of each source back in order.
    const __m256i sum = _mm256_packs_epi32(_mm256_add_epi32(lo, qlo), _mm256_add_epi32(hi, qhi));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + i), _mm256_permute4x64_epi64(sum, 0xD8));
  }
  return i;
}
#endif

long Scale16Fast(int16_t* x, long k, float gain, const int16_t* from) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) {
    const long i = Scale16Wide(x, k, gain, from);
    return i + Scale16Vector(x + i, k - i, gain, from + i);
  }
#endif
  return Scale16Vector(x, k, gain, from);
}

// Scales k samples of from into x (from may be x); with step 2 only every
// second sample from first on changes, so from must then be x.
template <typename T, int Zero>
void Scale(T* x, long k, long first, long step, float gain, int low, int high, const T* from) {
  long i = first;
  if constexpr (sizeof(T) == 2)
    if (step == 1 && low == -32768 && high == 32767) i = Scale16Fast(x, k, gain, from);
  if (step == 1) {
    for (; i + kRun <= k; i += kRun)
      for (long j = 0; j < kRun; ++j) x[i + j] = (T)(Scaled((int)from[i + j] - Zero, gain, low, high) + Zero);
  }
  for (; i < k; i += step) x[i] = (T)(Scaled((int)from[i] - Zero, gain, low, high) + Zero);
}

// The input's samples mapped into memory, when it is a regular file that
// holds all of them: both passes then read the page cache without copying it
// through read(). Unmapped when it goes.
class InputMap {
 public:
  InputMap(int fd, off_t start, size_t bytes) {
    struct stat st;
    if (bytes == 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < start + (off_t)bytes) return;
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return;
    const off_t base = start - start % page;
    length_ = bytes + (size_t)(start - base);
    void* p = mmap(nullptr, length_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, base);
    if (p == MAP_FAILED) return;
    base_ = p;
    data_ = static_cast<const uint8_t*>(p) + (start - base);
  }
  ~InputMap() {
    if (base_) munmap(base_, length_);
  }
  InputMap(const InputMap&) = delete;
  InputMap& operator=(const InputMap&) = delete;
  const uint8_t* data() const { return data_; }

 private:
  void* base_ = nullptr;
  size_t length_ = 0;
  const uint8_t* data_ = nullptr;
};

int PeakOf(const uint8_t* bytes, long k, int bits) {
  if (bits == 8) return Peak<uint8_t, 128>(bytes, k);
  int peak = 0;
  int16_t x[kRawBlock];
  for (long done = 0; done < k;) {
    const long m = std::min(k - done, kRawBlock);
    std::memcpy(x, bytes + 2 * done, (size_t)m * 2);  // little-endian samples on a little-endian host
    peak = std::max(peak, Peak<int16_t, 0>(x, m));
    done += m;
  }
  return peak;
}

}  // namespace

// The peak pass reads the stored samples only; the second pass scales them in
// place and writes them, each block read once per pass. Blocks stay in the
// cache between reading and scaling.
int eff_Normalize(WaveDataBlock* block, int input, int output, int32_t n) {
  if (!Valid(block) || n <= 0) return 0;
  Pcm p(block);
  off_t start = lseek(input, 0, SEEK_CUR);
  if (start < 0) return 0;
  const size_t total = (size_t)n * (size_t)p.Bytes();
  const InputMap map(input, start, total);
  std::vector<int16_t> raw((size_t)kRawBlock);
  auto* bytes = reinterpret_cast<uint8_t*>(raw.data());
  int peak = 0;
  long done = 0;
  if (map.data()) {
    peak = PeakOf(map.data(), n, p.bits);
  } else {
    while (done < n) {
      long k = ReadRaw(input, p, bytes, std::min<long>(n - done, kRawBlock));
      if (k <= 0) return 0;
      peak = std::max(peak, PeakOf(bytes, k, p.bits));
      done += k;
    }
    if (lseek(input, start, SEEK_SET) < 0) return 0;
  }
  const long gain = peak == 0 ? (long)p.full * 100 : ((long)p.full - peak) * 100 / peak;
  const Choice choice(p);
  const long first = choice.All() || choice.left ? 0 : 1, step = choice.All() ? 1 : 2;
  const bool scale = gain != 0 && (choice.left || choice.right);
  done = 0;
  while (done < n) {
    long k = std::min<long>(n - done, kRawBlock);
    // Every sample scaled from the mapped input straight into the block:
    // the block is written once and never copied first.
    const uint8_t* from = bytes;
    if (map.data() && scale && step == 1)
      from = map.data() + (size_t)done * (size_t)p.Bytes();
    else if (map.data())
      std::memcpy(bytes, map.data() + (size_t)done * (size_t)p.Bytes(), (size_t)k * (size_t)p.Bytes());
    else
      k = ReadRaw(input, p, bytes, k);
    if (k <= 0) return 0;
    if (scale && p.bits == 8) Scale<uint8_t, 128>(bytes, k, first, step, (float)gain, p.Low(), p.High(), from);
    if (scale && p.bits == 16) {
      // The mapped samples may lie at an odd address: copied into an aligned
      // run first when they do.
      if (from != bytes && (reinterpret_cast<uintptr_t>(from) & 1)) {
        std::memcpy(bytes, from, (size_t)k * 2);
        from = bytes;
      }
      Scale<int16_t, 0>(raw.data(), k, first, step, (float)gain, p.Low(), p.High(),
                        reinterpret_cast<const int16_t*>(from));
    }
    if (!WriteRaw(output, bytes, (size_t)k * (size_t)p.Bytes())) return 0;
    done += k;
  }
  // The input stands after the samples, as after reading them.
  if (map.data() && lseek(input, start + (off_t)total, SEEK_SET) < 0) return 0;
  return 1;
}

int eff_FadeIn(WaveDataBlock* block, int input, int output, int32_t n) { return Fade(block, input, output, n, true); }
int eff_FadeOut(WaveDataBlock* block, int input, int output, int32_t n) { return Fade(block, input, output, n, false); }

int eff_CrossFade(WaveDataBlock* block, int input, int output, int32_t n, int32_t m) {
  if (!Valid(block) || block->channels != 2) return 0;
  return Ramp(block, input, output, n, m, 0);
}
int eff_PanLeft(WaveDataBlock* block, int input, int output, int32_t n, int32_t m) {
  return Ramp(block, input, output, n, m, 1);
}
int eff_PanRight(WaveDataBlock* block, int input, int output, int32_t n, int32_t m) {
  return Ramp(block, input, output, n, m, 2);
}

// Reverses the order of frames; each frame keeps its left and right.
int eff_Reverse(WaveDataBlock* block, int input, int output, int32_t n) {
  if (!Valid(block) || n <= 0) return 0;
  Pcm p(block);
  off_t start = lseek(input, 0, SEEK_CUR);
  if (start < 0) return 0;
  const int ch = p.channels;
  long frames = n / ch;
  long tail = n - frames * ch;  // a partial frame at the end stays last
  std::vector<int> x(kBlock), y(kBlock);
  long end = frames;  // in frames, exclusive
  const long blockFrames = kBlock / ch;
  while (end > 0) {
    long kf = std::min(end, blockFrames);
    long from = end - kf;
    if (lseek(input, start + (off_t)from * ch * p.Bytes(), SEEK_SET) < 0) return 0;
    if (ReadBlock(input, p, x.data(), kf * ch) != kf * ch) return 0;
    for (long f = 0; f < kf; ++f)
      for (int c = 0; c < ch; ++c) y[(size_t)(f * ch + c)] = x[(size_t)((kf - 1 - f) * ch + c)];
    if (!WriteBlock(output, p, y.data(), kf * ch)) return 0;
    end = from;
  }
  if (lseek(input, start + (off_t)frames * ch * p.Bytes(), SEEK_SET) < 0) return 0;
  if (tail > 0) {
    if (ReadBlock(input, p, x.data(), tail) != tail || !WriteBlock(output, p, x.data(), tail)) return 0;
  }
  return 1;
}

int eff_Replicate(WaveDataBlock* block, int input, int output, int32_t n) {
  if (!Valid(block) || n <= 0) return 0;
  Pcm p(block);
  off_t start = lseek(input, 0, SEEK_CUR);
  if (start < 0) return 0;
  int count = eff_Settings()->replicateCount;
  std::vector<int> x(kBlock);
  for (int r = 0; r < count; ++r) {
    if (lseek(input, start, SEEK_SET) < 0) return 0;
    long done = 0;
    while (done < n) {
      long k = ReadBlock(input, p, x.data(), std::min<long>(n - done, kBlock));
      if (k <= 0 || !WriteBlock(output, p, x.data(), k)) return 0;
      done += k;
    }
    if (r > 0) block->dataLength += (uint32_t)n;
  }
  return 1;
}

int eff_Split(WaveDataBlock* block, int input, int left, int right, int32_t n) {
  if (!Valid(block) || n <= 0) return 0;
  Pcm p(block);
  std::vector<int> x(kBlock), l(kBlock / 2 + 1), r(kBlock / 2 + 1);
  long done = 0;
  while (done < n) {
    long k = ReadBlock(input, p, x.data(), std::min<long>(n - done, kBlock));
    if (k <= 0) return 0;
    long nl = 0, nr = 0;
    for (long i = 0; i < k; ++i) (i & 1 ? r[(size_t)nr++] : l[(size_t)nl++]) = x[(size_t)i];
    if (!WriteBlock(left, p, l.data(), nl) || !WriteBlock(right, p, r.data(), nr)) return 0;
    done += k;
  }
  return 1;
}

int eff_AddSilence(WaveDataBlock* block, int output) {
  if (!Valid(block)) return 0;
  Pcm p(block);
  int64_t frames = (int64_t)block->samplesPerSec * eff_Settings()->silenceAdd / 1000;
  int64_t s = frames * p.channels;
  if (s <= 0 || s > UINT32_MAX - block->dataLength) return 0;
  if (!WriteZero(output, p, (long)s)) return 0;
  block->dataLength += (uint32_t)s;
  return 1;
}

int eff_Integrate(WaveDataBlock*, int, int, int32_t) { return 0; }
