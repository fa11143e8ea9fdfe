/*
 * Turns MIDI note numbers into text and typed text back into note numbers. Formatting gives a
 * plain number, a flat or sharp name with its octave, or a drum name. Reading takes a number or a
 * letter name, whatever the display format, and its result stays within 0 to 127. Both directions
 * count octaves so that note 60 is C4.
 */
#include "interface/MCNoteEdit.h"

#include <ctype.h>
#include <stdlib.h>

#include "platform/profile.h"

namespace {

// Entry 0 belongs to note 27 and the 61 names run without a gap to note 87, so note 35 gives entry
// 8, "Acoustic Bass Drum". DrumName tests the same two bounds; they must change with the table.
const char* const kDrumNames[] = {
    "High Q", "Slap", "Scratch Push", "Scratch Pull", "Sticks", "Square Click", "Metronome Click",
    "Metronome Bell", "Acoustic Bass Drum", "Bass Drum 1", "Side Stick", "Snare Drum 1", "Hand Clap",
    "Snare Drum 2", "Low Floor Tom", "Closed Hi-Hat", "High Floor Tom", "Pedal Hi-Hat", "Low Tom",
    "Open Hi-Hat", "Low-Mid Tom", "Hi-Mid Tom", "Crash Cymbal 1", "High Tom", "Ride Cymbal 1",
    "Chinese Cymbal", "Ride Bell", "Tambourine", "Splash Cymbal", "Cowbell", "Crash Cymbal 2",
    "Vibraslap", "Ride Cymbal 2", "Hi Bongo", "Low Bongo", "Mute Hi Conga", "Open Hi Conga",
    "Low Conga", "High Timbale", "Low Timbale", "High Agogo", "Low Agogo", "Cabasa", "Maracas",
    "Short Whistle", "Long Whistle", "Short Guiro", "Long Guiro", "Claves", "Hi Wood Block",
    "Low Wood Block", "Mute Cuica", "Open Cuica", "Mute Triangle", "Open Triangle", "Shaker",
    "Jingle Bell", "Bell Tree", "Castanets", "Mute Surdo", "Open Surdo"};

bool IsBlackKey(int pitchClass) {
  return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

}  // namespace

const char* MCNoteEdit::DrumName(int note) {
  if (note < 27 || note > 87) return nullptr;
  return kDrumNames[note - 27];
}

// A format of -1 takes the stored setting. An unknown format returns FALSE and leaves the text
// empty.
BOOL MCNoteEdit::FormatNoteString(CString& text, int note, int format) {
  if (format == -1) format = (int)PfGetProfileInt("Settings\\Interface\\NoteEdit", "Format", 2);
  text.Empty();
  const int octave = note / 12 - 1;
  // The second modulo keeps the table index within 0 to 11 for a negative note too.
  const int pc = ((note % 12) + 12) % 12;
  switch (format) {
    case kNumber: text.Format("%d", note); return TRUE;
    // Note 61 has pitch class 1, which gives "Db4" here and "C#4" with sharps.
    case kFlats:
      if (IsBlackKey(pc))
        text.Format("%cb%d", "CDDEEFGGAABB"[pc], octave);
      else
        text.Format("%c%d", "CDDEEFGGAABB"[pc], octave);
      return TRUE;
    case kSharps:
      if (IsBlackKey(pc))
        text.Format("%c#%d", "CCDDEFFGGAAB"[pc], octave);
      else
        text.Format("%c%d", "CCDDEFFGGAAB"[pc], octave);
      return TRUE;
    case kDrums:
      if (const char* name = DrumName(note))
        text = name;
      else
        text.Format("Drum:  %d", note);
      return TRUE;
    default: return FALSE;
  }
}

int MCNoteEdit::GetNoteFromString(CString text) {
  text.Trim();
  text.MakeUpper();
  if (text.IsEmpty()) return 0;
  const char* s = text.c_str();
  auto limit = [](long v, long lo, long hi) { return (int)(v < lo ? lo : v > hi ? hi : v); };
  if (isdigit((unsigned char)s[0])) return limit(strtol(s, nullptr, 10), 0, 127);
  if (text.GetLength() < 2 || s[0] < 'A' || s[0] > 'G') return 0;
  static const int kPitch[] = {9, 11, 0, 2, 4, 5, 7};
  int pc = kPitch[s[0] - 'A'];
  int i = 1;
  // The text is in upper case by now, so a flat sign arrives as 'B': "Bb3" is read as B (11),
  // lowered to 10, and gives 10 + 12 * 4 = 58.
  if (s[i] == '#') {
    ++pc;
    ++i;
  } else if (s[i] == 'B') {
    --pc;
    ++i;
  }
  const long octave = strtol(s + i, nullptr, 10);
  // The outer limit catches an accidental that leaves the range, such as "Cb-1", which comes to -1
  // and gives 0.
  return limit(pc + 12 * (limit(octave, -1, 8) + 1), 0, 127);
}
