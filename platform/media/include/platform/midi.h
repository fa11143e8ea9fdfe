// MIDI output and input devices and MIDI output streams.
//
// Devices are numbered from 0 in lists that are built at the first call and
// then kept for the run: outputs are the in-process test devices when they
// are enabled (see media_testing.h), the software synthesizer, then the ports
// of the ALSA sequencer; inputs are the in-process loop input when enabled,
// then the sequencer's ports. A device that goes away keeps its number and
// fails to open (MMSYSERR_NODRIVER). A stream handle is also an output handle:
// the output calls accept it (short and long messages, headers, reset).
// Callbacks of the function form run on a thread of this layer, one per open
// handle; they must return promptly, as a stream's timing waits for them.
#pragma once

#include "platform/media_types.h"

PF_DECLARE_HANDLE(HMIDI);
PF_DECLARE_HANDLE(HMIDIIN);
PF_DECLARE_HANDLE(HMIDIOUT);
PF_DECLARE_HANDLE(HMIDISTRM);
typedef HMIDIIN* LPHMIDIIN;
typedef HMIDIOUT* LPHMIDIOUT;
typedef HMIDISTRM* LPHMIDISTRM;
typedef UINT* LPUINT;

typedef LPDRVCALLBACK LPMIDICALLBACK;
typedef void(MIDICALLBACK)(HDRVR, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

#define MIDI_MAPPER ((UINT)-1)
#define MIDI_IO_STATUS 0x00000020u

// Messages to the owner of a device.
#define MM_MIM_OPEN 0x3C1
#define MM_MIM_CLOSE 0x3C2
#define MM_MIM_DATA 0x3C3
#define MM_MIM_LONGDATA 0x3C4
#define MM_MIM_ERROR 0x3C5
#define MM_MIM_LONGERROR 0x3C6
#define MM_MOM_OPEN 0x3C7
#define MM_MOM_CLOSE 0x3C8
#define MM_MOM_DONE 0x3C9
#define MM_MOM_POSITIONCB 0x3CA
#define MM_MIM_MOREDATA 0x3CC
#define MIM_OPEN MM_MIM_OPEN
#define MIM_CLOSE MM_MIM_CLOSE
#define MIM_DATA MM_MIM_DATA
#define MIM_LONGDATA MM_MIM_LONGDATA
#define MIM_ERROR MM_MIM_ERROR
#define MIM_LONGERROR MM_MIM_LONGERROR
#define MIM_MOREDATA MM_MIM_MOREDATA
#define MOM_OPEN MM_MOM_OPEN
#define MOM_CLOSE MM_MOM_CLOSE
#define MOM_DONE MM_MOM_DONE
#define MOM_POSITIONCB MM_MOM_POSITIONCB

// Device capabilities.
#define MOD_MIDIPORT 1
#define MOD_SYNTH 2
#define MOD_SQSYNTH 3
#define MOD_FMSYNTH 4
#define MOD_MAPPER 5
#define MOD_WAVETABLE 6
#define MOD_SWSYNTH 7

#define MIDICAPS_VOLUME 0x0001u
#define MIDICAPS_LRVOLUME 0x0002u
#define MIDICAPS_CACHE 0x0004u
#define MIDICAPS_STREAM 0x0008u

// The capability records keep their published sizes (52 and 44 bytes) with
// the device name at byte 8.
struct tagMIDIOUTCAPSA {
  WORD wMid;
  WORD wPid;
  MMVERSION vDriverVersion;
  CHAR szPname[MAXPNAMELEN];
  WORD wTechnology;
  WORD wVoices;
  WORD wNotes;
  WORD wChannelMask;
  DWORD dwSupport;
};
typedef tagMIDIOUTCAPSA MIDIOUTCAPSA;
typedef MIDIOUTCAPSA MIDIOUTCAPS;
typedef MIDIOUTCAPS* PMIDIOUTCAPS;
typedef MIDIOUTCAPS* LPMIDIOUTCAPS;

struct tagMIDIINCAPSA {
  WORD wMid;
  WORD wPid;
  MMVERSION vDriverVersion;
  CHAR szPname[MAXPNAMELEN];
  DWORD dwSupport;
};
typedef tagMIDIINCAPSA MIDIINCAPSA;
typedef MIDIINCAPSA MIDIINCAPS;
typedef MIDIINCAPS* PMIDIINCAPS;
typedef MIDIINCAPS* LPMIDIINCAPS;

static_assert(sizeof(MIDIOUTCAPS) == 52 && offsetof(MIDIOUTCAPS, szPname) == 8 &&
                  offsetof(MIDIOUTCAPS, wTechnology) == 40 && offsetof(MIDIOUTCAPS, dwSupport) == 48,
              "MIDI output capabilities keep their 52-byte layout");
static_assert(sizeof(MIDIINCAPS) == 44 && offsetof(MIDIINCAPS, szPname) == 8 && offsetof(MIDIINCAPS, dwSupport) == 40,
              "MIDI input capabilities keep their 44-byte layout");

// A buffer of long-message data or of stream events. The fields in the
// published 32-bit layout make 64 bytes; here the pointer and user fields are
// pointer-wide, as on a 64-bit build, so the record is larger.
#define MHDR_DONE 0x00000001u
#define MHDR_PREPARED 0x00000002u
#define MHDR_INQUEUE 0x00000004u
#define MHDR_ISSTRM 0x00000008u

struct midihdr_tag {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  midihdr_tag* lpNext;
  DWORD_PTR reserved;
  DWORD dwOffset;
  DWORD_PTR dwReserved[8];
};
typedef midihdr_tag MIDIHDR;
typedef MIDIHDR* PMIDIHDR;
typedef MIDIHDR* LPMIDIHDR;
static_assert(offsetof(MIDIHDR, dwUser) == 2 * sizeof(void*) && sizeof(MIDIHDR::dwUser) == sizeof(void*) &&
                  sizeof(MIDIHDR::reserved) == sizeof(void*) && sizeof(MIDIHDR::dwReserved) == 8 * sizeof(void*),
              "pointer fields of the MIDI header are pointer-wide");
static_assert(sizeof(void*) != 4 || sizeof(MIDIHDR) == 64, "the 32-bit layout is 64 bytes");

// Stream events: delta time in ticks, stream id (0), the event word, and for
// long events their parameters padded to whole words.
struct midievent_tag {
  DWORD dwDeltaTime;
  DWORD dwStreamID;
  DWORD dwEvent;
  DWORD dwParms[1];
};
typedef midievent_tag MIDIEVENT;
typedef MIDIEVENT* LPMIDIEVENT;

#define MEVT_F_SHORT 0x00000000u
#define MEVT_F_LONG 0x80000000u
#define MEVT_F_CALLBACK 0x40000000u
#define MEVT_EVENTTYPE(x) ((BYTE)(((x) >> 24) & 0xFF))
#define MEVT_EVENTPARM(x) ((DWORD)((x)&0x00FFFFFFu))
#define MEVT_SHORTMSG ((BYTE)0x00)
#define MEVT_TEMPO ((BYTE)0x01)
#define MEVT_NOP ((BYTE)0x02)
#define MEVT_LONGMSG ((BYTE)0x80)
#define MEVT_COMMENT ((BYTE)0x82)
#define MEVT_VERSION ((BYTE)0x84)

// Stream properties.
#define MIDIPROP_SET 0x80000000u
#define MIDIPROP_GET 0x40000000u
#define MIDIPROP_TIMEDIV 0x00000001u
#define MIDIPROP_TEMPO 0x00000002u

struct midiproptimediv_tag {
  DWORD cbStruct;
  DWORD dwTimeDiv;
};
typedef midiproptimediv_tag MIDIPROPTIMEDIV;
typedef MIDIPROPTIMEDIV* LPMIDIPROPTIMEDIV;

struct midiproptempo_tag {
  DWORD cbStruct;
  DWORD dwTempo;
};
typedef midiproptempo_tag MIDIPROPTEMPO;
typedef MIDIPROPTEMPO* LPMIDIPROPTEMPO;

// Output.
UINT midiOutGetNumDevs();
// device is a device number or an open output handle.
MMRESULT midiOutGetDevCaps(UINT_PTR device, LPMIDIOUTCAPS caps, UINT size);
MMRESULT midiOutGetErrorText(MMRESULT error, LPSTR text, UINT size);
MMRESULT midiOutOpen(LPHMIDIOUT handle, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT midiOutClose(HMIDIOUT handle);
MMRESULT midiOutShortMsg(HMIDIOUT handle, DWORD message);
MMRESULT midiOutLongMsg(HMIDIOUT handle, LPMIDIHDR header, UINT size);
MMRESULT midiOutPrepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT size);
MMRESULT midiOutUnprepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT size);
MMRESULT midiOutReset(HMIDIOUT handle);

// Streams. A stream starts paused; its time division starts at 96 ticks per
// quarter note and its tempo at 500000 microseconds per quarter note.
MMRESULT midiStreamOpen(LPHMIDISTRM handle, LPUINT device, DWORD count, DWORD_PTR callback, DWORD_PTR instance,
                        DWORD flags);
MMRESULT midiStreamClose(HMIDISTRM handle);
MMRESULT midiStreamOut(HMIDISTRM handle, LPMIDIHDR header, UINT size);
MMRESULT midiStreamRestart(HMIDISTRM handle);
MMRESULT midiStreamPause(HMIDISTRM handle);
MMRESULT midiStreamStop(HMIDISTRM handle);
MMRESULT midiStreamProperty(HMIDISTRM handle, LPBYTE property, DWORD flags);
MMRESULT midiStreamPosition(HMIDISTRM handle, LPMMTIME time, UINT size);

// Input.
UINT midiInGetNumDevs();
MMRESULT midiInGetDevCaps(UINT_PTR device, LPMIDIINCAPS caps, UINT size);
MMRESULT midiInGetErrorText(MMRESULT error, LPSTR text, UINT size);
MMRESULT midiInOpen(LPHMIDIIN handle, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT midiInClose(HMIDIIN handle);
MMRESULT midiInStart(HMIDIIN handle);
MMRESULT midiInStop(HMIDIIN handle);
MMRESULT midiInReset(HMIDIIN handle);
MMRESULT midiInPrepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT size);
MMRESULT midiInUnprepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT size);
MMRESULT midiInAddBuffer(HMIDIIN handle, LPMIDIHDR header, UINT size);
