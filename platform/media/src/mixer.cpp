// The software mixer: PCM formats and sample conversion, channel gains, the
// voice mixer of the sound buffers (linear interpolation for their frequency
// control), and the probe that benchmarks it.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/wave_testing.h"
#include "wave_internal.h"

namespace pfmedia {

// Samples are copied with memcpy straight into int16_t with no byte swapping, so a big-endian
// build has to fail here.
static_assert(std::endian::native == std::endian::little, "PCM samples are read in place as little-endian");

// The derived fields must agree with the basic ones: 16-bit stereo at 44100 needs a block align of
// 4 and 176400 bytes per second. A null pointer is refused like a bad format.
bool ValidWaveFormat(const WAVEFORMATEX* f) {
  if (!f || f->wFormatTag != WAVE_FORMAT_PCM) return false;
  if (f->nChannels < 1 || f->nChannels > 2) return false;
  if (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) return false;
  if (f->nSamplesPerSec < (DWORD)kMinRate || f->nSamplesPerSec > (DWORD)kMaxRate) return false;
  if (f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8) return false;
  return f->nAvgBytesPerSec == f->nSamplesPerSec * f->nBlockAlign;
}

PcmFormat ToPcm(const WAVEFORMATEX& f) { return PcmFormat{(int)f.nSamplesPerSec, f.nChannels, f.wBitsPerSample}; }

WAVEFORMATEX ToWaveFormat(const PcmFormat& p) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = (WORD)p.channels;
  f.nSamplesPerSec = (DWORD)p.rate;
  f.nBlockAlign = (WORD)p.BlockAlign();
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  f.wBitsPerSample = (WORD)p.bits;
  return f;
}

void DecodeFrame(const BYTE* data, const PcmFormat& format, float* lr) {
  if (format.bits == 16) {
    // Copying avoids an unaligned read. For mono only s[0] is filled, so s[1] must not be read.
    int16_t s[2];
    memcpy(s, data, (size_t)format.channels * 2);
    lr[0] = s[0] * (1.0f / 32768);
    lr[1] = format.channels == 2 ? s[1] * (1.0f / 32768) : lr[0];
  } else {
    // 8-bit samples are unsigned with silence at 128, so 0 becomes -1.0 and 255 becomes 127/128.
    lr[0] = (data[0] - 128) * (1.0f / 128);
    lr[1] = format.channels == 2 ? (data[1] - 128) * (1.0f / 128) : lr[0];
  }
}

namespace {

// Rounds half away from zero, after limiting to the sample's range.
inline int RoundClamped(float v, float low, float high) {
  // Limiting has to come before the cast, since converting a float outside the int range is
  // undefined.
  v = v < low ? low : (v > high ? high : v);
  return (int)(v + (v >= 0 ? 0.5f : -0.5f));
}

template <int Bits, int Channels>
void Encode(const float* stereo, int frames, BYTE* out) {
  // The top is one below the scale: 1.0 times 32768 would wrap to -32768 in an int16_t, so it is
  // held at 32767.
  const float scale = Bits == 16 ? 32768.0f : 128.0f, high = Bits == 16 ? 32767.0f : 127.0f;
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < Channels; ++c) {
      float x = Channels == 2 ? stereo[2 * i + c] : (stereo[2 * i] + stereo[2 * i + 1]) * 0.5f;
      int v = RoundClamped(x * scale, -scale, high);
      if constexpr (Bits == 16) {
        int16_t s = (int16_t)v;
        memcpy(out + 2 * (Channels * i + c), &s, 2);
      } else {
        out[Channels * i + c] = (BYTE)(v + 128);
      }
    }
  }
}

}  // namespace

void EncodeFrames(const float* stereo, int frames, const PcmFormat& format, BYTE* out) {
  if (format.bits == 16)
    format.channels == 2 ? Encode<16, 2>(stereo, frames, out) : Encode<16, 1>(stereo, frames, out);
  else
    format.channels == 2 ? Encode<8, 2>(stereo, frames, out) : Encode<8, 1>(stereo, frames, out);
}

static float Attenuation(LONG hundredthsOfDb) {
  // Cut to true silence; the formula would still give 0.00001 here.
  if (hundredthsOfDb <= -10000) return 0.0f;
  if (hundredthsOfDb >= 0) return 1.0f;
  // An amplitude ratio is 10^(dB/20), hence 2000 for hundredths: -600 gives about 0.5.
  return (float)std::pow(10.0, hundredthsOfDb / 2000.0);
}

// Pan only turns down the opposite side: a pan of 600 leaves right at the volume and about halves
// left.
void PanVolumeGains(LONG volume, LONG pan, float* left, float* right) {
  float v = Attenuation(volume);
  *left = v * (pan > 0 ? Attenuation(-pan) : 1.0f);
  *right = v * (pan < 0 ? Attenuation(pan) : 1.0f);
}

void RateConverter::Reset(int fromRate, int toRate) {
  *this = RateConverter();
  // Source frames per output frame in 32.32 fixed point: 22050 to 44100 gives 0.5, or 0x80000000.
  // The cast must precede the shift, or the rate's bits would be lost.
  m_step = ((uint64_t)fromRate << 32) / (uint64_t)toRate;
}

uint64_t StepFor(uint32_t frequency, int outputRate) { return ((uint64_t)frequency << 32) / (uint64_t)outputRate; }

namespace {

// Reads one frame as left and right in the sample's own scale.
template <int Bits, int Channels>
inline void Frame(const BYTE* d, uint32_t i, float& l, float& r) {
  if constexpr (Bits == 16) {
    int16_t s[Channels];
    memcpy(s, d + (size_t)i * 2 * Channels, sizeof s);
    l = s[0];
    // For mono this is the same sample as the left.
    r = s[Channels - 1];
  } else {
    l = (float)(d[(size_t)i * Channels] - 128);
    r = (float)(d[(size_t)i * Channels + Channels - 1] - 128);
  }
}

// Adds the voice to what out already holds and advances v.pos, a 32.32 position in source frames.
// Returns the output frames mixed, which is less than asked only when a voice that doesn't loop
// reaches its end.
template <int Bits, int Channels>
int MixKernel(VoiceMix& v, float* out, int frames) {
  const float scale = Bits == 16 ? 1.0f / 32768 : 1.0f / 128;
  const float gl = v.gainLeft * scale, gr = v.gainRight * scale;
  const BYTE* d = v.data;
  const uint64_t end = (uint64_t)v.frames << 32;
  const uint64_t last = end - (uint64_t(1) << 32);  // below it, frame i + 1 exists
  const uint64_t step = v.step;
  uint64_t pos = v.pos;
  int k = 0;
  while (k < frames) {
    if (pos < last) {
      // The number of steps that start below last, rounded up: with 2.5 frames left and a step of
      // 1, positions 0, 1 and 2 qualify, so 3. The inner loop then needs no bounds check.
      uint64_t room = (last - pos + step - 1) / step;
      // Compared in 64 bits, as room may not fit an int when the step is tiny.
      int run = room < (uint64_t)(frames - k) ? (int)room : frames - k;
      float* o = out + 2 * k;
      for (int j = 0; j < run; ++j) {
        uint32_t i = (uint32_t)(pos >> 32);
        float f = (float)(uint32_t)pos * (1.0f / 4294967296.0f);
        float l0, r0, l1, r1;
        Frame<Bits, Channels>(d, i, l0, r0);
        Frame<Bits, Channels>(d, i + 1, l1, r1);
        o[2 * j] += (l0 + (l1 - l0) * f) * gl;
        o[2 * j + 1] += (r0 + (r1 - r0) * f) * gr;
        pos += step;
      }
      k += run;
    } else if (pos < end) {
      // The last frame leads into the first when the voice loops.
      float f = (float)(uint32_t)pos * (1.0f / 4294967296.0f);
      float l0, r0, l1, r1;
      Frame<Bits, Channels>(d, v.frames - 1, l0, r0);
      if (v.looping) {
        Frame<Bits, Channels>(d, 0, l1, r1);
      } else {
        // With no next frame, the last one is held.
        l1 = l0;
        r1 = r0;
      }
      out[2 * k] += (l0 + (l1 - l0) * f) * gl;
      out[2 * k + 1] += (r0 + (r1 - r0) * f) * gr;
      ++k;
      pos += step;
    } else if (v.looping) {
      // The remainder keeps the overshoot, so the loop stays in pitch: in 100 frames, position
      // 100.25 becomes 0.25. It also covers a step longer than the whole sound.
      pos %= end;
    } else {
      // Parked exactly at the end, so later calls mix nothing.
      pos = end;
      break;
    }
  }
  v.pos = pos;
  return k;
}

}  // namespace

// Zero frames would make the kernel's last wrap around to a huge position and read past the data,
// and a zero step would divide by zero; both return 0 here.
int MixVoice(VoiceMix& v, float* out, int frames) {
  if (!v.data || v.frames == 0 || v.step == 0) return 0;
  if (v.bits == 16) return v.channels == 2 ? MixKernel<16, 2>(v, out, frames) : MixKernel<16, 1>(v, out, frames);
  return v.channels == 2 ? MixKernel<8, 2>(v, out, frames) : MixKernel<8, 1>(v, out, frames);
}

}  // namespace pfmedia

// ---------------------------------------------------------------------------

using namespace pfmedia;

struct PfMixerProbe::Impl {
  std::vector<std::vector<BYTE>> buffers;
  std::vector<VoiceMix> voices;
  std::vector<float> mix;
  PcmFormat output;
};

PfMixerProbe::PfMixerProbe(int voices, int sourceRate, int frequency, int outputRate, LONG volume, LONG pan)
    : m_impl(new Impl) {
  const uint32_t frames = (uint32_t)std::max(1, sourceRate / 2);  // half a second of sound each
  m_impl->output = PcmFormat{outputRate, 2, 16};
  m_impl->mix.resize(4096 * 2);
  float gl, gr;
  PanVolumeGains(volume, pan, &gl, &gr);
  for (int n = 0; n < voices; ++n) {
    std::vector<BYTE> data(frames * 4);
    for (uint32_t i = 0; i < frames; ++i) {
      int16_t s[2] = {(int16_t)(8000 * std::sin(i * 0.01 * (n + 1))), (int16_t)(8000 * std::cos(i * 0.013 * (n + 1)))};
      memcpy(&data[i * 4], s, 4);
    }
    m_impl->buffers.push_back(std::move(data));
    VoiceMix v;
    // Stays valid as buffers grows: moving the inner vectors keeps their storage.
    v.data = m_impl->buffers.back().data();
    v.frames = frames;
    v.channels = 2;
    v.bits = 16;
    // Spreads the starting points: 4 voices over 22050 frames start at 0, 5512, 11025 and 16537.
    v.pos = (uint64_t)(frames * (uint64_t)n / (uint64_t)std::max(voices, 1)) << 32;
    v.step = StepFor((uint32_t)frequency, outputRate);
    v.gainLeft = gl;
    v.gainRight = gr;
    v.looping = true;
    m_impl->voices.push_back(v);
  }
}

PfMixerProbe::~PfMixerProbe() { delete m_impl; }

void PfMixerProbe::MixBlock(int16_t* out, int frames) {
  // The mix buffer holds 4096 stereo frames; a longer request fills only the first 4096 of out.
  frames = std::clamp(frames, 0, 4096);
  float* mix = m_impl->mix.data();
  std::fill(mix, mix + 2 * frames, 0.0f);
  for (VoiceMix& v : m_impl->voices) MixVoice(v, mix, frames);
  // Limiting waits until all voices are summed, so the float mix may pass 1.0 on the way.
  EncodeFrames(mix, frames, m_impl->output, reinterpret_cast<BYTE*>(out));
}
