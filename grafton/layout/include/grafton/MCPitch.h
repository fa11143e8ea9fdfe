// MCPitch: a spelled pitch, the letter (degree), octave and accidental a MIDI
// pitch is written with, so that the same key can be written C sharp or
// D flat. On drum staves the same class maps MIDI pitches to staff positions,
// noteheads and voices through the percussion map.
//
// Octaves count so that MIDI pitch 60 lies in octave 5. A request that has no
// spelling is written with the valid spelling nearest to it.
#pragma once

#include "platform/types.h"

class MCPitch {
 public:
  // One entry per MIDI pitch: bits 0-3 notehead, bits 4-10 staff position
  // (the staff degree plus 8), bits 11-13 voice.
  struct PercussionMap {
    WORD m_word;

    BYTE GetNotehead() const { return (BYTE)(m_word & 0x0F); }
    BYTE GetPosition() const { return (BYTE)((m_word >> 4) & 0x7F); }
    BYTE GetVoice() const { return (BYTE)((m_word >> 11) & 0x07); }
    void SetNotehead(int v) { m_word = (WORD)((m_word & ~0x000F) | (v & 0x0F)); }
    void SetPosition(int v) { m_word = (WORD)((m_word & ~0x07F0) | ((v & 0x7F) << 4)); }
    void SetVoice(int v) { m_word = (WORD)((m_word & ~0x3800) | ((v & 0x07) << 11)); }
  };

  // The map in force: built in, replaced entry by entry by LoadPercussionMap.
  static PercussionMap s_percussionMap[128];

  // Dirty, showing its accidental, not user spelled: C natural in octave 0.
  MCPitch();
  // Spells the MIDI pitch with the wanted accidental (-2 to +2), showing it.
  MCPitch(BYTE midiPitch, char accidental);
  // Copies everything but the user-spelled bit, which the target keeps.
  MCPitch(const MCPitch& other);
  MCPitch& operator=(const MCPitch& other);
  virtual ~MCPitch() = default;

  // Spells a MIDI pitch with a wanted accidental (-2 to +2).
  void SetPitch(BYTE midiPitch, char accidental, int showAccidental);
  // Spells a MIDI pitch on a wanted letter (0-6, C to B), taking the next
  // letter up or down while that one would need more than two accidentals.
  void SetPitchByDegree(BYTE midiPitch, BYTE degree);
  // A staff position as octave (d / 7) and degree (d mod 7).
  void SetDegree(BYTE d);
  // The next enharmonic spelling of the same MIDI pitch; repeated calls
  // cycle through all of them.
  void ToggleEnharmonic();
  // The MIDI pitch the spelling stands for.
  void UpdateMidiPitch();

  BYTE GetMidiPitch() const { return m_midiPitch; }
  BYTE GetDegree() const { return (BYTE)((m_flags >> 4) & 0x07); }
  BYTE GetOctave() const { return (BYTE)((m_flags >> 10) & 0x0F); }
  void SetOctave(BYTE octave) { m_flags = (WORD)((m_flags & ~0x3C00) | ((octave & 0x0F) << 10)); }
  char GetAccidental() const { return (char)(((m_flags >> 7) & 0x07) - 2); }
  void SetAccidental(char accidental) { m_flags = (WORD)((m_flags & ~0x0380) | (((accidental + 2) & 0x07) << 7)); }
  void SetDirty(int on) { SetBit(0, on); }
  int IsDirty() const { return m_flags & 1; }
  void SetUserSpelled(int on) { SetBit(1, on); }
  int IsUserSpelled() const { return (m_flags >> 1) & 1; }
  void SetShowAccidental(int on) { SetBit(3, on); }
  int ShowAccidental() const { return (m_flags >> 3) & 1; }
  int IsPercussion() const { return (m_flags >> 2) & 1; }
  // The spelling word as archives store it, and its restoration.
  WORD GetWord() const { return m_flags; }
  void SetWord(WORD flags, BYTE midiPitch) {
    m_flags = flags;
    m_midiPitch = midiPitch;
  }

  // Percussion pitches order by octave, then degree (the staff position);
  // others by MIDI pitch, then degree. The left operand decides which.
  int operator==(const MCPitch& other) const { return Compare(other) == 0; }
  int operator!=(const MCPitch& other) const { return Compare(other) != 0; }
  int operator<(const MCPitch& other) const { return Compare(other) < 0; }
  int operator<=(const MCPitch& other) const { return Compare(other) <= 0; }
  int operator>(const MCPitch& other) const { return Compare(other) > 0; }
  int operator>=(const MCPitch& other) const { return Compare(other) >= 0; }

  // Sets the percussion bit; turning it on also places the pitch at its map
  // entry's staff position.
  void SetPercussion(int on);
  // The map entry's voice (0-7) and notehead; 0 for pitches beyond the map.
  BYTE GetVoiceFromPercussionPitch() const;
  BYTE GetNoteheadFromPercussionPitch() const;
  // The first MIDI pitch mapped to this staff position and notehead; else the
  // one with this notehead whose position is nearest (the lowest pitch on a
  // tie); 255 when no entry has the notehead.
  static BYTE StaffDegreeToMidiPitch(int position, int notehead);

  // Reads "PercussionMap.INI" over the map: the user's copy in the profile
  // folder when there is one, else the one of the "Instruments" folder beside
  // the program; 1 when a file was found, 0 (map unchanged) otherwise.
  static int LoadPercussionMap();
  // The map is written by the preference pages, not here.
  static void SavePercussionMap() {}

  // Natural semitones of the degrees C to B.
  static const BYTE s_naturalPitch[7];

 protected:
  void SetMidiPitch(BYTE midiPitch) { m_midiPitch = midiPitch; }
  // 0, 2, 4, 5, 7, 9, 11 for degrees 0-6; 0 for anything else.
  static BYTE DegreeToPitch(BYTE degree);
  // The degree of the white key at or below a pitch class; 0 for anything
  // beyond 11.
  static BYTE PitchToDegree(BYTE pitchClass);
  // Stores position = staffDegree + 8, the notehead and the voice of a MIDI
  // pitch below 128.
  static void SetPercussionMapEntry(BYTE midiPitch, BYTE staffDegree, BYTE notehead, int voice);
  // LoadPercussionMap over a given folder.
  static int LoadPercussionMapFrom(const char* folder);
  // Reads keys "0" to "127" of section "PercussionMap" of one file: each
  // value's first numbers are the notehead, staff position and voice.
  static void LoadPercussionNote(const char* path);

 private:
  void SetBit(int bit, int on) { m_flags = (WORD)(on ? (m_flags | (1u << bit)) : (m_flags & ~(1u << bit))); }
  void SetDegreeBits(int degree) { m_flags = (WORD)((m_flags & ~0x0070) | ((degree & 0x07) << 4)); }
  // Stores a spelling; false when the accidental has none for the MIDI pitch.
  bool Spell(BYTE midiPitch, int accidental);
  int Compare(const MCPitch& other) const;

  WORD m_flags;  // bit 0 dirty, 1 user spelled, 2 percussion, 3 show accidental,
                 // 4-6 degree, 7-9 accidental + 2, 10-13 octave
  BYTE m_midiPitch;
};
