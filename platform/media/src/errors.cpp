// Texts of the multimedia result codes.

#include <cstdio>

#include "platform/midi.h"

namespace {

// Turns multimedia result codes into English sentences for the MIDI output and input calls. Two
// tables hold the texts, one for the general codes and one for the MIDI codes, and the code itself
// selects the entry, so the order of their lines is part of the logic. One lookup picks the table
// by the range the code falls in and copies the text into the caller's buffer. Compile-time checks
// tie the table sizes to the code ranges.
const char* const kSystemTexts[] = {
    "No error.",                                      // MMSYSERR_NOERROR
    "An unspecified error occurred.",                 // MMSYSERR_ERROR
    "The device number is out of range.",             // MMSYSERR_BADDEVICEID
    "The driver could not be enabled.",               // MMSYSERR_NOTENABLED
    "The device is already in use.",                  // MMSYSERR_ALLOCATED
    "The device handle is not valid.",                // MMSYSERR_INVALHANDLE
    "No driver is present for the device.",           // MMSYSERR_NODRIVER
    "Not enough memory is available.",                // MMSYSERR_NOMEM
    "The function is not supported.",                 // MMSYSERR_NOTSUPPORTED
    "The error number is not known.",                 // MMSYSERR_BADERRNUM
    "A flag is not valid.",                           // MMSYSERR_INVALFLAG
    "A parameter is not valid.",                      // MMSYSERR_INVALPARAM
    "The handle is in use by another thread.",        // MMSYSERR_HANDLEBUSY
    "The alias is not known.",                        // MMSYSERR_INVALIDALIAS
    "The configuration database is damaged.",         // MMSYSERR_BADDB
    "The configuration key was not found.",           // MMSYSERR_KEYNOTFOUND
    "The configuration could not be read.",           // MMSYSERR_READERROR
    "The configuration could not be written.",        // MMSYSERR_WRITEERROR
    "The configuration entry could not be deleted.",  // MMSYSERR_DELETEERROR
    "The configuration value was not found.",         // MMSYSERR_VALNOTFOUND
    "The driver does not call back.",                 // MMSYSERR_NODRIVERCB
    "More data is available.",                        // MMSYSERR_MOREDATA
};

// Indexed by the code minus MIDIERR_BASE, so MIDIERR_UNPREPARED is entry 0 and MIDIERR_NOMAP entry
// 2. A line inserted out of place shifts every text after it.
const char* const kMidiTexts[] = {
    "The buffer header has not been prepared.",                       // MIDIERR_UNPREPARED
    "The device is still playing or holding buffers.",                // MIDIERR_STILLPLAYING
    "No MIDI map is defined.",                                        // MIDIERR_NOMAP
    "The port is busy; try again later.",                             // MIDIERR_NOTREADY
    "The port of the device cannot be found.",                        // MIDIERR_NODEVICE
    "The MIDI setup is not valid.",                                   // MIDIERR_INVALIDSETUP
    "The call is not allowed in the mode the device was opened in.",  // MIDIERR_BADOPENMODE
    "The message was not passed on.",                                 // MIDIERR_DONT_CONTINUE
};

MMRESULT ErrorText(MMRESULT error, LPSTR text, UINT size) {
  if (!text || size == 0) return MMSYSERR_INVALPARAM;
  const char* s = nullptr;
  // The general codes start at 0 and need no offset: MMSYSERR_NOMEM is 7 and picks the eighth
  // line.
  if (error <= MMSYSERR_LASTERROR)
    s = kSystemTexts[error];
  else if (error >= MIDIERR_BASE && error <= MIDIERR_LASTERROR)
    s = kMidiTexts[error - MIDIERR_BASE];
  // Codes between the two ranges or past the last MIDI code end here. The caller gets an empty
  // string, not the old contents of the buffer.
  if (!s) {
    text[0] = '\0';
    return MMSYSERR_BADERRNUM;
  }
  // A text that does not fit is cut and still terminated, and the call still succeeds: with size
  // 4, "No error." becomes "No ".
  snprintf(text, size, "%s", s);
  return MMSYSERR_NOERROR;
}

// These compare only the number of entries; a swapped pair of lines still compiles.
static_assert(sizeof kSystemTexts / sizeof kSystemTexts[0] == MMSYSERR_LASTERROR + 1, "a text for every code");
static_assert(sizeof kMidiTexts / sizeof kMidiTexts[0] == MIDIERR_LASTERROR - MIDIERR_BASE + 1,
              "a text for every code");

}  // namespace

MMRESULT midiOutGetErrorText(MMRESULT error, LPSTR text, UINT size) { return ErrorText(error, text, size); }
MMRESULT midiInGetErrorText(MMRESULT error, LPSTR text, UINT size) { return ErrorText(error, text, size); }
