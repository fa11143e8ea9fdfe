/*
 * Turns a numeric notification code and its two arguments into a line of trace output. Notify
 * first gets the system's text for the error value, then looks up the message of the code, and
 * last passes on the arguments that this message's placeholders call for. The code's range decides
 * both which system function explains the error and what the arguments mean, so the table, FormOf
 * and SystemText have to agree on the ranges. No state is kept between calls.
 */
#include "portlane/CMDNotify.h"

#include <cstdio>
#include <cstring>

#include "platform/debug.h"
#include "platform/midi.h"
#include "platform/soundbuffer.h"
#include "platform/wave.h"

namespace {

// One row of the message table; the text is a printf format whose placeholders are filled as
// FormOf says for its code.
struct CodeText {
  DWORD code;
  const char* text;
};

// How the arguments fill a text's placeholders.
enum ArgForm {
  kNone,        // no placeholder
  kTag,         // %d: a
  kDeviceText,  // %d: b (the device), %s: the system text
  kErrorFile,   // %d: a (the error), %s: b (the file name)
  kFile,        // %s: b (the file name)
  kDevice,      // %d: b (the device)
};

// The placeholders must match, in type and order, the form that FormOf gives to the code. In the
// texts from 100 to 599 the device comes first and the system text second; from 600 to 614 the
// error number comes first and the file name second. A text that breaks this makes the trace call
// read an argument of the wrong type, and the compiler does not warn, because the format warnings
// are switched off around the calls.
const CodeText kTexts[] = {
    {1, "Polled performance %d done\n"},
    {2, "Polled performance %d stopped\n"},
    {3, "Midi recording %d stopped\n"},
    {4, "Wave recording %d stopped\n"},
    {100, "Error creating DS object %d: %s\n"},
    {101, "Error setting coop level for DS object %d: %s\n"},
    {102, "Error creating buffer for DS object %d: %s\n"},
    {103, "Error starting DS object %d: %s\n"},
    {104, "Error stopping DS object %d: %s\n"},
    {105, "Error setting format for DS object %d: %s\n"},
    {106, "Error getting format for DS object %d: %s\n"},
    {107, "Error compacting on DS object %d: %s\n"},
    {108, "Error duplicating DS object %d: %s\n"},
    {109, "Error getting caps for DS object %d: %s\n"},
    {110, "Error getting speaker config for DS object %d: %s\n"},
    {111, "Error setting speaker config for DS object %d: %s\n"},
    {112, "Error getting frequency for DS object %d: %s\n"},
    {113, "Error setting frequency for DS object %d: %s\n"},
    {114, "Error getting pan for DS object %d: %s\n"},
    {115, "Error setting pan for DS object %d: %s\n"},
    {116, "Error getting volume for DS object %d: %s\n"},
    {117, "Error setting volume for DS object %d: %s\n"},
    {118, "Error getting position for DS object %d: %s\n"},
    {119, "Error setting position for DS object %d: %s\n"},
    {120, "Error getting status for DS object %d: %s\n"},
    {121, "Error locking buffer for DS object %d: %s\n"},
    {122, "Error unlocking buffer for DS object %d: %s\n"},
    {200, "Error opening MIDI in device %d: %s\n"},
    {201, "Error starting MIDI in device %d: %s\n"},
    {202, "Error stopping MIDI in device %d: %s\n"},
    {203, "Error closing MIDI in device %d: %s\n"},
    {204, "Error getting MIDI in caps for device %d: %s\n"},
    {300, "Error opening MIDI stream device %d: %s\n"},
    {301, "Error starting MIDI stream device %d: %s\n"},
    {302, "Error pausing MIDI stream device %d: %s\n"},
    {303, "Error stopping MIDI stream device %d: %s\n"},
    {304, "Error closing MIDI stream device %d: %s\n"},
    {305, "Error preparing MIDI stream buffer on device %d: %s\n"},
    {306, "Error sending MIDI stream buffer on device %d: %s\n"},
    {307, "Error unpreparing MIDI stream buffer on device %d: %s\n"},
    {308, "Error setting MIDI stream timing on device %d: %s\n"},
    {309, "Error getting MIDI out caps for device %d: %s\n"},
    {310, "Error sending MIDI short message on device %d: %s\n"},
    {400, "Error opening WAVE in device %d: %s\n"},
    {401, "Error starting WAVE in device %d: %s\n"},
    {402, "Error stopping WAVE in device %d: %s\n"},
    {403, "Error closing WAVE in device %d: %s\n"},
    {404, "Error preparing buffer on WAVE in device %d: %s\n"},
    {405, "Error adding buffer on WAVE in device %d: %s\n"},
    {406, "Error unpreparing buffer on WAVE in device %d: %s\n"},
    {407, "Error resetting WAVE in device %d: %s\n"},
    {500, "Error opening WAVE out device %d: %s\n"},
    {501, "Error starting WAVE out device %d: %s\n"},
    {502, "Error stopping WAVE out device %d: %s\n"},
    {503, "Error closing WAVE out device %d: %s\n"},
    {600, "Error (%d) opening file %s for reading\n"},
    {601, "Error (%d) closing file %s\n"},
    {602, "Seek error (%d) in file %s\n"},
    {603, "Descend error (%d) in file %s\n"},
    {604, "Ascend error (%d) in file %s\n"},
    {605, "Read error (%d) in file %s\n"},
    {606, "Setbuffer error (%d) in file %s\n"},
    {607, "Advance error (%d) in file %s\n"},
    {608, "Create chunk error (%d) in file %s\n"},
    {609, "Flush error (%d) in file %s\n"},
    {610, "Getinfo error (%d) in file %s\n"},
    {611, "Setinfo error (%d) in file %s\n"},
    {612, "Rename error (%d) in file %s\n"},
    {613, "Write error (%d) in file %s\n"},
    {614, "Error (%d) opening file %s for writing\n"},
    {800, "Error creating media event timer\n"},
    {801, "File %s does not exist\n"},
    {802, "Out of memory in file %s\n"},
    {803, "Error allocating virtual memory on WAVE in device %d\n"},
    {804, "Error locking virtual memory on WAVE in device %d\n"},
};

// A plain search from the top, which gives null for a code without a row, such as 5 or 700; Notify
// then prints the bare numbers.
const char* FindText(DWORD code) {
  for (const CodeText& t : kTexts)
    if (t.code == code) return t.text;
  return nullptr;
}

// Works by range, without looking at the text, so a new code inside a range takes on that range's
// form. Code 800 falls through to kNone because its text has no placeholder, and so does a code
// outside the ranges.
ArgForm FormOf(DWORD code) {
  if (code >= 1 && code <= 4) return kTag;
  if (code >= 100 && code < 600) return kDeviceText;
  if (code >= 600 && code <= 614) return kErrorFile;
  if (code == 801 || code == 802) return kFile;
  if (code == 803 || code == 804) return kDevice;
  return kNone;
}

// The system's text for the error value a, chosen by the code's family.
void SystemText(DWORD code, DWORD_PTR a, char* buffer, UINT size) {
  // Leaves a valid empty string for the codes below 100 or above 799, which no branch handles, and
  // when a system function fails without writing.
  buffer[0] = '\0';
  MMRESULT error = (MMRESULT)a;
  // DirectSound results are HRESULTs, which the multimedia text functions do not know, so they go
  // to the class's own list.
  if (code >= 100 && code <= 199)
    CMDNotify::GetDSErrorText((int)(LONG)a, buffer, (int)size);
  else if (code >= 200 && code <= 299)
    midiInGetErrorText(error, buffer, size);
  else if (code >= 300 && code <= 399)
    midiOutGetErrorText(error, buffer, size);
  else if (code >= 400 && code <= 499)
    waveInGetErrorText(error, buffer, size);
  else if (code >= 500 && code <= 799)
    waveOutGetErrorText(error, buffer, size);
}

// Passing a null pointer for %s is undefined, so a missing name prints as nothing.
const char* FileName(DWORD_PTR b) {
  const char* name = reinterpret_cast<const char*>(b);
  return name ? name : "";
}

}  // namespace

// The system text is fetched before the code is looked up, and for each code, even if its message
// has no place for it. With code 200, error a and device 3 in b, the output is "Error opening MIDI
// in device 3: " followed by the text that midiInGetErrorText gives for a.
void CMDNotify::Notify(DWORD code, DWORD_PTR a, DWORD_PTR b) {
  char system[MAXERRORLENGTH];
  SystemText(code, a, system, sizeof system);
  const char* text = FindText(code);
  if (!text) {
    // The casts through LONG keep the low 32 bits and their sign: a device number of -1, widened
    // to a DWORD_PTR by the caller, prints as -1 again.
    TRACE("ERROR %d (%d %d)\n", (int)code, (int)(LONG)a, (int)(LONG)b);
    return;
  }
  // The texts are constants of this file; the -Wformat-nonliteral warning does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  switch (FormOf(code)) {
    case kTag: PfTrace(text, (int)(LONG)a); break;
    case kDeviceText: PfTrace(text, (int)(LONG)b, system); break;
    case kErrorFile: PfTrace(text, (int)(LONG)a, FileName(b)); break;
    case kFile: PfTrace(text, FileName(b)); break;
    case kDevice: PfTrace(text, (int)(LONG)b); break;
    // The text goes in as an argument here, so a percent sign in it would be printed and not read
    // as a placeholder.
    case kNone: PfTrace("%s", text); break;
  }
#pragma GCC diagnostic pop
}

// Copies the description of a DirectSound result into the caller's buffer, cut to fit and
// terminated. A null buffer or a size below 1 is ignored.
void CMDNotify::GetDSErrorText(int result, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  const char* text;
  // The result comes in as an int and is compared as an HRESULT, the type of the DSERR constants.
  // A value that is not listed, DS_OK among them, gets the default text.
  switch ((HRESULT)result) {
    case DSERR_ALLOCATED:
      text =
          "DSERR_ALLOCATED The request failed because resources, such as a priority level, were already in use "
          "by another caller.";
      break;
    case DSERR_CONTROLUNAVAIL:
      text = "DSERR_CONTROLUNAVAIL The control (volume, pan, and so forth) requested by the caller is not available.";
      break;
    case DSERR_INVALIDPARAM:
      text = "DSERR_INVALIDPARAM An invalid parameter was passed to the returning function.";
      break;
    case DSERR_INVALIDCALL:
      text = "DSERR_INVALIDCALL This function is not valid for the current state of this object.";
      break;
    case DSERR_GENERIC: text = "DSERR_GENERIC An undetermined error occurred inside the DirectSound subsystem."; break;
    case DSERR_PRIOLEVELNEEDED:
      text =
          "DSERR_PRIOLEVELNEEDED The caller does not have the priority level required for the function to "
          "succeed.";
      break;
    case DSERR_OUTOFMEMORY:
      text =
          "DSERR_OUTOFMEMORY The DirectSound subsystem could not allocate sufficient memory to complete the "
          "caller's request.";
      break;
    case DSERR_BADFORMAT: text = "DSERR_BADFORMAT The specified wave format is not supported."; break;
    case DSERR_UNSUPPORTED: text = "DSERR_UNSUPPORTED The function called is not supported at this time."; break;
    case DSERR_NODRIVER: text = "DSERR_NODRIVER No sound driver is available for use."; break;
    case DSERR_ALREADYINITIALIZED: text = "DSERR_ALREADYINITIALIZED The object is already initialized."; break;
    case DSERR_NOAGGREGATION: text = "DSERR_NOAGGREGATION The object does not support aggregation."; break;
    case DSERR_BUFFERLOST: text = "DSERR_BUFFERLOST The buffer memory has been lost and must be restored."; break;
    case DSERR_OTHERAPPHASPRIO: text = "DSERR_OTHERAPPHASPRIO This value is obsolete and is not used."; break;
    case DSERR_UNINITIALIZED:
      text =
          "DSERR_UNINITIALIZED The IDirectSound::Initialize method has not been called or has not been called "
          "successfully before other methods were called.";
      break;
    default: text = "DSERROR!! Unrecognized error in Direct Sound."; break;
  }
  size_t n = strlen(text);
  // One byte is kept for the terminator: with a size of 10 at most 9 characters are copied, so
  // DSERR_ALLOCATED arrives as "DSERR_ALL".
  if (n > (size_t)size - 1) n = (size_t)size - 1;
  memcpy(buffer, text, n);
  buffer[n] = '\0';
}
