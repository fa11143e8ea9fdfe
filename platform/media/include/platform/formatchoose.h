// The audio format chooser: lists the PCM formats that both the default wave
// input and the default wave output accept and lets the user pick one.
//
// The media layer only builds the list; showing it is the job of a hook that
// the user-interface layer installs. Without a hook the chooser answers
// ACMERR_CANCELED, as a user who closed it would.
#pragma once

#include "platform/media_types.h"
#include "platform/wave.h"

#define ACMERR_BASE 512
#define ACMERR_NOTPOSSIBLE (ACMERR_BASE + 0)
#define ACMERR_CANCELED (ACMERR_BASE + 3)

// Which formats the chooser lists.
#define ACM_FORMATENUMF_INPUT 0x00800000u   // formats the default input accepts
#define ACM_FORMATENUMF_OUTPUT 0x01000000u  // formats the default output accepts

#define ACMFORMATDETAILS_FORMAT_CHARS 128

typedef struct tACMFORMATCHOOSE {
  DWORD cbStruct;
  DWORD fdwStyle;
  HWND hwndOwner;
  LPWAVEFORMATEX pwfx;  // receives the chosen format
  DWORD cbwfx;          // size of pwfx, at least sizeof(WAVEFORMATEX)
  const char* pszTitle;
  char* pszName;  // in: the name of the format to show first; out: the chosen name
  DWORD cchName;  // size of pszName
  DWORD fdwEnum;  // ACM_FORMATENUMF_*
} ACMFORMATCHOOSE, *LPACMFORMATCHOOSE;

// The largest format record the chooser writes.
DWORD PfAcmMaxFormatSize();

// MMSYSERR_NOERROR with the chosen format and name; ACMERR_CANCELED;
// MMSYSERR_INVALPARAM for a bad record; ACMERR_NOTPOSSIBLE when no format fits
// (no input or no output device).
MMRESULT acmFormatChoose(LPACMFORMATCHOOSE choose);

// One entry of the list the chooser shows.
struct PfFormatChoice {
  WAVEFORMATEX format;
  char name[ACMFORMATDETAILS_FORMAT_CHARS];
};

// Fills at most `capacity` entries and returns how many formats fit `fdwEnum`.
UINT PfEnumChooserFormats(DWORD fdwEnum, PfFormatChoice* out, UINT capacity);

// Shows `count` choices with `title` for `owner`, `initial` being the index
// to select first (-1 for none). Returns the chosen index, or -1 for cancel.
typedef int (*PfFormatChooserHook)(HWND owner, const char* title, const PfFormatChoice* choices, UINT count,
                                   int initial);
PfFormatChooserHook PfSetFormatChooserHook(PfFormatChooserHook hook);
