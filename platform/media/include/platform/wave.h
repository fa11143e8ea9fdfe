// Wave output and input devices: PCM formats, buffer headers, and the calls
// that open a device, queue buffers on it and get them back.
//
// Devices are numbered from 0 in lists that are fixed for the run (see
// platform/wave_testing.h for the settings that add file devices). Every open
// output mixes into its device's output together with the sound buffers of
// platform/soundbuffer.h, so one device can be opened many times at once.
// Callbacks of the function form run on a thread of this layer, one per open
// handle.
#pragma once

#include "platform/media_types.h"

PF_DECLARE_HANDLE(HWAVE);
PF_DECLARE_HANDLE(HWAVEIN);
PF_DECLARE_HANDLE(HWAVEOUT);
typedef HWAVEIN* LPHWAVEIN;
typedef HWAVEOUT* LPHWAVEOUT;
typedef LPDRVCALLBACK LPWAVECALLBACK;
typedef void(WAVECALLBACK)(HDRVR, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

#define WAVE_MAPPER ((UINT)-1)

// Flags of the open calls besides the callback form.
#define WAVE_FORMAT_QUERY 0x0001u
#define WAVE_ALLOWSYNC 0x0002u
#define WAVE_MAPPED 0x0004u
#define WAVE_FORMAT_DIRECT 0x0008u

#define WAVERR_BASE 32
#define WAVERR_BADFORMAT (WAVERR_BASE + 0)
#define WAVERR_STILLPLAYING (WAVERR_BASE + 1)
#define WAVERR_UNPREPARED (WAVERR_BASE + 2)
#define WAVERR_SYNC (WAVERR_BASE + 3)
#define WAVERR_LASTERROR (WAVERR_BASE + 3)

// Messages to the owner of a device. WOM_DONE and WIM_DATA carry the header
// as their first parameter (lParam in the window and thread forms).
#define MM_WOM_OPEN 0x3BB
#define MM_WOM_CLOSE 0x3BC
#define MM_WOM_DONE 0x3BD
#define MM_WIM_OPEN 0x3BE
#define MM_WIM_CLOSE 0x3BF
#define MM_WIM_DATA 0x3C0
#define WOM_OPEN MM_WOM_OPEN
#define WOM_CLOSE MM_WOM_CLOSE
#define WOM_DONE MM_WOM_DONE
#define WIM_OPEN MM_WIM_OPEN
#define WIM_CLOSE MM_WIM_CLOSE
#define WIM_DATA MM_WIM_DATA

// ---------------------------------------------------------------------------
// Formats. The record keeps its stored layout: 18 bytes, little-endian, no
// gaps (files and other programs read it byte for byte).

#define WAVE_FORMAT_PCM 1

#pragma pack(push, 1)
typedef struct tWAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
} WAVEFORMATEX, *PWAVEFORMATEX, *LPWAVEFORMATEX;
#pragma pack(pop)
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;
static_assert(sizeof(WAVEFORMATEX) == 18 && offsetof(WAVEFORMATEX, nSamplesPerSec) == 4 &&
                  offsetof(WAVEFORMATEX, nBlockAlign) == 12 && offsetof(WAVEFORMATEX, cbSize) == 16,
              "the wave format keeps its 18-byte layout");

// ---------------------------------------------------------------------------
// Buffers. The published 32-bit layout is 32 bytes; here the pointer and user
// fields are pointer-wide, as on a 64-bit build, so the record is larger.

#define WHDR_DONE 0x00000001u
#define WHDR_PREPARED 0x00000002u
#define WHDR_BEGINLOOP 0x00000004u
#define WHDR_ENDLOOP 0x00000008u
#define WHDR_INQUEUE 0x00000010u

typedef struct wavehdr_tag {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  struct wavehdr_tag* lpNext;
  DWORD_PTR reserved;
} WAVEHDR, *PWAVEHDR, *LPWAVEHDR;
static_assert(offsetof(WAVEHDR, dwUser) == 2 * sizeof(void*) && sizeof(WAVEHDR::dwUser) == sizeof(void*) &&
                  sizeof(WAVEHDR::reserved) == sizeof(void*),
              "pointer fields of the wave header are pointer-wide");
static_assert(sizeof(void*) != 4 || sizeof(WAVEHDR) == 32, "the 32-bit layout is 32 bytes");

// ---------------------------------------------------------------------------
// Capabilities. The records keep their published sizes (52 and 48 bytes).

#define WAVE_INVALIDFORMAT 0x00000000u
#define WAVE_FORMAT_1M08 0x00000001u  // 11.025 kHz, mono, 8-bit
#define WAVE_FORMAT_1S08 0x00000002u
#define WAVE_FORMAT_1M16 0x00000004u
#define WAVE_FORMAT_1S16 0x00000008u
#define WAVE_FORMAT_2M08 0x00000010u  // 22.05 kHz
#define WAVE_FORMAT_2S08 0x00000020u
#define WAVE_FORMAT_2M16 0x00000040u
#define WAVE_FORMAT_2S16 0x00000080u
#define WAVE_FORMAT_4M08 0x00000100u  // 44.1 kHz
#define WAVE_FORMAT_4S08 0x00000200u
#define WAVE_FORMAT_4M16 0x00000400u
#define WAVE_FORMAT_4S16 0x00000800u

#define WAVECAPS_PITCH 0x0001u
#define WAVECAPS_PLAYBACKRATE 0x0002u
#define WAVECAPS_VOLUME 0x0004u
#define WAVECAPS_LRVOLUME 0x0008u
#define WAVECAPS_SYNC 0x0010u
#define WAVECAPS_SAMPLEACCURATE 0x0020u

typedef struct tagWAVEOUTCAPSA {
  WORD wMid;
  WORD wPid;
  MMVERSION vDriverVersion;
  CHAR szPname[MAXPNAMELEN];
  DWORD dwFormats;
  WORD wChannels;
  WORD wReserved1;
  DWORD dwSupport;
} WAVEOUTCAPSA, WAVEOUTCAPS, *PWAVEOUTCAPS, *LPWAVEOUTCAPS;

typedef struct tagWAVEINCAPSA {
  WORD wMid;
  WORD wPid;
  MMVERSION vDriverVersion;
  CHAR szPname[MAXPNAMELEN];
  DWORD dwFormats;
  WORD wChannels;
  WORD wReserved1;
} WAVEINCAPSA, WAVEINCAPS, *PWAVEINCAPS, *LPWAVEINCAPS;

static_assert(sizeof(WAVEOUTCAPS) == 52 && offsetof(WAVEOUTCAPS, dwFormats) == 40 &&
                  offsetof(WAVEOUTCAPS, dwSupport) == 48,
              "wave output capabilities keep their 52-byte layout");
static_assert(sizeof(WAVEINCAPS) == 48 && offsetof(WAVEINCAPS, wChannels) == 44,
              "wave input capabilities keep their 48-byte layout");

// ---------------------------------------------------------------------------
// Output. Formats are PCM with 1 or 2 channels of 8 or 16 bits at 100 to
// 200000 samples per second, with consistent block alignment and byte rate;
// the device converts them to its own rate. Loop flags of headers are not
// supported (the write is refused).

UINT waveOutGetNumDevs();
// device is a device number or an open output handle.
MMRESULT waveOutGetDevCaps(UINT_PTR device, LPWAVEOUTCAPS caps, UINT size);
MMRESULT waveOutGetErrorText(MMRESULT error, LPSTR text, UINT size);
MMRESULT waveOutOpen(LPHWAVEOUT handle, UINT device, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags);
MMRESULT waveOutClose(HWAVEOUT handle);
MMRESULT waveOutPrepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT handle, LPWAVEHDR header, UINT size);
MMRESULT waveOutPause(HWAVEOUT handle);
MMRESULT waveOutRestart(HWAVEOUT handle);
MMRESULT waveOutReset(HWAVEOUT handle);
// Bytes, samples or milliseconds played since the open or the last reset;
// other time formats are answered in bytes.
MMRESULT waveOutGetPosition(HWAVEOUT handle, LPMMTIME time, UINT size);

// Input.
UINT waveInGetNumDevs();
MMRESULT waveInGetDevCaps(UINT_PTR device, LPWAVEINCAPS caps, UINT size);
MMRESULT waveInGetErrorText(MMRESULT error, LPSTR text, UINT size);
MMRESULT waveInOpen(LPHWAVEIN handle, UINT device, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR instance,
                    DWORD flags);
MMRESULT waveInClose(HWAVEIN handle);
MMRESULT waveInPrepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size);
MMRESULT waveInUnprepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size);
MMRESULT waveInAddBuffer(HWAVEIN handle, LPWAVEHDR header, UINT size);
MMRESULT waveInStart(HWAVEIN handle);
MMRESULT waveInStop(HWAVEIN handle);
MMRESULT waveInReset(HWAVEIN handle);
