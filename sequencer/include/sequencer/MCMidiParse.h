// MCMidiParse: one MIDI message, or one timed message of a track, as a line
// of text for diagnostic listings: the bytes in hexadecimal, the kind of
// message and its decoded fields.
#pragma once

#include "kernwood/spine/FCValues.h"
#include "kernwood/spine/MCTime.h"
#include "platform/cstring.h"

class CSequence;

class MCMidiParse {
 public:
  MCMidiParse();
  explicit MCMidiParse(CSequence* sequence);
  MCMidiParse(const MCMidiParse& other) = default;
  MCMidiParse& operator=(const MCMidiParse& other) = default;

  // The message text.
  CString& ParseMidi(FCMidi& midi);
  // "time trk track(voice) -- number: message text".
  CString& ParseMidi(MCTime& time, MCVoiceTrack& word, unsigned number, FCMidi& midi);

 protected:
  // The controller's name, padded to 20 characters.
  CString ParseController(FCMidi& midi);
  // The heading of the system-exclusive kind, then up to 20 bytes.
  CString ParseSysEx(FCMidiSysEx& sysEx);

  CString m_strMessage;
  CSequence* m_pSequence;
  CString m_strLine;
};
