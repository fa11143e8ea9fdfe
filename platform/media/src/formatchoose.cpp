// The audio format chooser: the list of PCM formats the default devices
// accept, shown through the hook of the user-interface layer.
#include "platform/formatchoose.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Builds the list of PCM formats that the default wave devices accept and lets an installed hook
// choose one of them. Candidates are made from a fixed set of rates, sample sizes and channel
// counts, and each is put to the devices as a query that opens nothing. The chooser call counts
// the accepted formats, fills a list, passes it to the hook and copies the chosen entry back to
// the caller. The hook is the only shared state; it is atomic, so it can be replaced while another
// thread is choosing.
std::atomic<PfFormatChooserHook> g_hook{nullptr};

const DWORD kRates[] = {8000, 11025, 22050, 44100, 48000};

// The block and byte rates follow from the arguments: 44100 Hz, 16 bits and 2 channels give 4
// bytes a block and 176400 bytes a second.
WAVEFORMATEX Pcm(DWORD rate, WORD bits, WORD channels) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = (WORD)(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

// "44,100 Hz, 16 Bit, Stereo"
void Name(const WAVEFORMATEX& f, char* out, size_t size) {
  unsigned rate = (unsigned)f.nSamplesPerSec;
  char hz[32];
  // The padding to three digits keeps zeros after the comma: 8000 becomes "8,000", and 11025
  // becomes "11,025".
  if (rate >= 1000)
    std::snprintf(hz, sizeof hz, "%u,%03u", rate / 1000, rate % 1000);
  else
    std::snprintf(hz, sizeof hz, "%u", rate);
  std::snprintf(out, size, "%s Hz, %u Bit, %s", hz, (unsigned)f.wBitsPerSample, f.nChannels == 2 ? "Stereo" : "Mono");
}

// With both direction flags set, a format must pass both devices; with neither, every format
// passes and the full 20 are listed.
bool Accepted(DWORD fdwEnum, const WAVEFORMATEX& f) {
  if ((fdwEnum & ACM_FORMATENUMF_INPUT) &&
      (waveInGetNumDevs() == 0 || waveInOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR))
    return false;
  if ((fdwEnum & ACM_FORMATENUMF_OUTPUT) &&
      (waveOutGetNumDevs() == 0 || waveOutOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR))
    return false;
  return true;
}

}  // namespace

DWORD PfAcmMaxFormatSize() { return sizeof(WAVEFORMATEX); }

// Returns the number of accepted formats even when it exceeds the capacity, so a call with a null
// list serves to size the buffer for a second one.
UINT PfEnumChooserFormats(DWORD fdwEnum, PfFormatChoice* out, UINT capacity) {
  UINT n = 0;
  for (DWORD rate : kRates)
    for (WORD bits : {(WORD)8, (WORD)16})
      for (WORD channels : {(WORD)1, (WORD)2}) {
        WAVEFORMATEX f = Pcm(rate, bits, channels);
        if (!Accepted(fdwEnum, f)) continue;
        if (out && n < capacity) {
          out[n].format = f;
          Name(f, out[n].name, sizeof out[n].name);
        }
        ++n;
      }
  return n;
}

PfFormatChooserHook PfSetFormatChooserHook(PfFormatChooserHook hook) { return g_hook.exchange(hook); }

MMRESULT acmFormatChoose(LPACMFORMATCHOOSE choose) {
  if (!choose || choose->cbStruct < sizeof(ACMFORMATCHOOSE) || !choose->pwfx || choose->cbwfx < sizeof(WAVEFORMATEX) ||
      (choose->pszName && choose->cchName == 0))
    return MMSYSERR_INVALPARAM;
  UINT count = PfEnumChooserFormats(choose->fdwEnum, nullptr, 0);
  if (count == 0) return ACMERR_NOTPOSSIBLE;
  std::vector<PfFormatChoice> list(count);
  PfEnumChooserFormats(choose->fdwEnum, list.data(), count);
  // -1 tells the hook that no format is preselected, either because no name was given or because
  // none matched exactly.
  int initial = -1;
  if (choose->pszName && choose->pszName[0]) {
    for (UINT i = 0; i < count; ++i)
      if (strncmp(list[i].name, choose->pszName, choose->cchName) == 0) {
        initial = (int)i;
        break;
      }
  }
  PfFormatChooserHook hook = g_hook.load();
  if (!hook) return ACMERR_CANCELED;
  int chosen =
      hook(choose->hwndOwner, choose->pszTitle ? choose->pszTitle : "Sound Selection", list.data(), count, initial);
  // The hook's answer is checked before it is used as an index; a negative or too large one counts
  // as cancelled.
  if (chosen < 0 || (UINT)chosen >= count) return ACMERR_CANCELED;
  // The caller's buffer may be larger than one WAVEFORMATEX, so all of it is cleared before the
  // format is written at its start.
  std::memset(choose->pwfx, 0, choose->cbwfx);
  *choose->pwfx = list[chosen].format;
  if (choose->pszName) {
    // strncpy adds no terminator when the name fills the space, hence the explicit one.
    std::strncpy(choose->pszName, list[chosen].name, choose->cchName - 1);
    choose->pszName[choose->cchName - 1] = '\0';
  }
  return MMSYSERR_NOERROR;
}
