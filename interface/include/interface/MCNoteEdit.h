// The suite's text form of a MIDI note: a number, a name with flats or
// sharps, or a percussion name.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class MCNoteEdit {
 public:
  enum { kNumber = 0, kFlats = 1, kSharps = 2, kDrums = 3 };

  // Text of a note (0..127) in a format (-1: the user's setting). FALSE for a
  // format outside 0..3.
  static BOOL FormatNoteString(CString& text, int note, int format);
  // The note typed: a number, or a name with an optional sign and octave.
  // Anything else reads as 0.
  static int GetNoteFromString(CString text);
  // The percussion name of notes 27..87, nullptr for others.
  static const char* DrumName(int note);
};
