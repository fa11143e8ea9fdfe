// ANSpell: the pitch-spelling pass. For every note, grace note and note of a
// chord whose spelling is out of date it chooses the letter, alteration and
// octave of the MIDI pitch it plays: from the key in force, from the interval
// to the previous note of its voice (horizontal) or to the lower notes of its
// chord (vertical), from an accidental the user attached, from the head of
// its tie chain, or on a drum staff from the percussion map. Then it decides
// which notes show an accidental, by a history of the alteration in force for
// every letter and octave, and adds, hides or removes accidental elements.
//
// It also moves spellings and chord symbols by a transposition interval, so
// that a written interval is kept (a major third up turns C into E, never
// F flat), and places the accidental of a spelling the user changed.
//
// Interval vectors are seven signed bytes, one per letter C to B, holding the
// pitch class of that letter in a key (-1 or 12 for C flat and B sharp).
// Elements are added and removed under the performance's lock.
#pragma once

#include <vector>

#include "grafton/ANBase.h"
#include "grafton/MCPitch.h"
#include "grafton/MCPitchUtils.h"

class DCsvKey;
class DCsvNote;
class ECAccidental;
class ECChordSymbol;
class ECKey;
class ECNote;

class ANSpell : public ANBase {
 public:
  // The alteration in force for one letter and octave and the voice that set
  // it (15: the key signature or nobody).
  struct ACCIDENTAL_HISTORY {
    signed char alteration;
    unsigned char voice;
  };
  enum { kLetters = 7, kOctaves = 11 };

  // No transposition, no previous pitch.
  ANSpell();
  ANSpell(const ANSpell& other);
  ANSpell& operator=(const ANSpell& other);
  ~ANSpell() override;

  // Spells the measure's dirty notes and sets its accidentals.
  void DoMeasure(ECStaff* staff, ECMeasure* measure, ECMeter* meter) override;
  // Nothing unless the measure is spelling-dirty; spell 0 only sets the
  // accidentals of what is spelled already.
  void AddAccidentalsToMeasure(ECStaff* staff, ECMeasure* measure, int spell);
  // The line ends another pass kept for the staves, in place of those kept
  // here (a pass that spelled those staves at the same time).
  void TakeLineEnds(const ANSpell& other, const std::vector<const ECBase*>& staves);

  // The spelling of a pitch entered in a key: with the key's alteration
  // (hidden) when the key alters its letter, else the plain spelling shown.
  void GetSpellingFromKey(unsigned char midi, MCPitch& out, ECKey* key);
  // Plain spellings for notes just recorded (percussion on a drum staff).
  void QuickSpellSelection(ECStaff* staff, EventList& list);
  // Places the accidental element of a spelling the user chose.
  void DoEnharmonic(ECBase* note, MCPitch& pitch);

  // Transposition: the interval, then a selection, a staff, a measure.
  void SetTransposeInterval(MCPitchUtils::INTERVAL& interval);
  MCPitchUtils::INTERVAL& GetTransposeInterval() { return m_transpose; }
  void TransposeSelection(EventList& list);
  void TransposeStaff(ECStaff* staff);
  void TransposeMeasure(ECStaff* staff, ECMeasure* measure);
  void TransposeNote(ECBase* note, MCPitchUtils& utils);
  void TransposeChordSymbol(ECChordSymbol* symbol, MCPitchUtils& utils);
  // Chord-symbol pitch codes 1 (C) to 21 (C flat); any other code gives
  // MIDI 0, natural.
  static void ChordSymbolToPitch(unsigned char code, MCPitch& pitch);
  // A flat, natural or sharp gives its code; a double alteration leaves the
  // code as it is.
  static void PitchToChordSymbol(MCPitch& pitch, unsigned char& code);

  // Interval vectors of a key: the key's own pitch classes (degree: the
  // key's tonic letter) and the second set of likely altered ones (degree:
  // the tonic plus five letters). A key without accidentals or one that
  // cancels the previous key leaves the plain values.
  static void CreateIntervalVector(char* vector, DCsvKey* key, int& degree);
  static void CreateMinorIntervalVector(char* vector, DCsvKey* key, int& degree);
  // 1 and the alteration of the first letter holding the pitch's class.
  static int IsMidiPitchInIntervalVector(char* vector, int midi, int& alteration);
  // Up the chain of thirds from the degree: the first letter that the pitch
  // raises or lowers gives the alteration (a double one counts as none; E
  // raised to F and F lowered to E count as none). None found: unchanged.
  static void GetAlteredPitchFromExtension(char* keyVector, int midi, int degree, int& alteration);

  // The spelling of midi as an interval from a pitch, chosen by its size in
  // semitones and its direction (vertical: within a chord).
  MCPitch SetLikelyPitch(MCPitch& from, unsigned char midi, int vertical);
  // The spelling of a note of a line against the key: a note of the key
  // (in minor also its raised seventh) takes its name there; another takes
  // a natural, else the one accidental nearest the key (B#, E#, Cb and Fb
  // only where the key holds them or the line steps through their letter,
  // a whole step from the note before and a half step to the next; no
  // double one); a semitone step from the previous note takes a sharp going
  // up and a flat going down, unless the next note (-1: none) steps back (a
  // neighbour note leans to its return).
  static void SpellAgainstKey(unsigned char midi, DCsvKey* key, int minor, const MCPitch& previous, int next,
                              MCPitch& spelling);
  // Respells by SetLikelyPitch when the interval from a pitch is one that
  // music does not write (a major unison, a perfect third, ...).
  void CorrectBadInterval(MCPitch& from, MCPitch& spelling, int vertical);

 protected:
  int SpellHorizontal(ECBase* element, ECKey* key);
  int SpellVertical(ECBase* element, ECKey* key);
  int _SpellByKey(unsigned char midi, MCPitch& spelling, MCPitch& reference, DCsvKey* key);
  int SpellByUser(ECBase* note, ECKey* key);
  int SpellByAccidentalChild(DCsvNote* note, ECAccidental* accidental, ECKey* key);
  int SpellByTiePartner(ECBase* element);
  int _SpellByTiePartner(ECBase* head, ECBase* note);
  int SpellPercussion(EventList& list);
  int _SpellPercussion(ECBase* note);

  void FixUpAccidentals(EventList& list, ECKey* key);
  void _FixUpAccidentals(ECNote* note, ACCIDENTAL_HISTORY (*history)[kOctaves]);
  void SetAccidentalsToKey(ACCIDENTAL_HISTORY (*history)[kOctaves], ECKey* key);
  void AddAccidental(ECBase* note, MCPitch& spelling);

  // The notes and chords of in, those directly under its tuplets and the
  // grace notes up to three levels below them, in time order.
  void FlattenList(EventList& in, EventList& out, unsigned unused);

  // The element's time lies in the pass's range.
  int InRange(ECBase* element);

  MCPitchUtils::INTERVAL m_transpose;
  MCPitch m_previous;  // dirty: no previous pitch in the voice
  int m_next = -1;     // the MIDI key of the voice's next note; -1 none
  // The last spelled pitch of a voice in a measure, for the line going on
  // in the next measure.
  struct LineEnd {
    const ECBase* staff;
    unsigned voice;
    const ECBase* measure;
    MCPitch pitch;
  };
  std::vector<LineEnd> m_lineEnds;
  // The spelling a pitch class outside the key was last given on a staff,
  // where no line moved chromatically through it: it keeps it there.
  struct Kept {
    const ECBase* staff;
    int pitchClass;
    char alteration;
  };
  std::vector<Kept> m_kept;
  const ECBase* m_staff = nullptr;  // the staff being spelled
  // A note outside the key takes the spelling its pitch class keeps on the
  // staff, or leaves its own to be kept.
  void KeepSpelling(unsigned char midi, MCPitch& spelling, bool follow);
  // Notes sounding together are spelled from their chord's root, as its
  // thirds, fifths and sevenths are.
  void SpellFromRoot(std::vector<ECBase*>& notes);
  // A chord's root: its pitch class, the letter it is spelled with and the
  // pitch classes above it that the chord holds; false when none is found.
  struct Root {
    int pitchClass = 0;
    int letter = 0;
    bool present[12] = {};
    float time = 0.0f;
  };
  bool FindRoot(const std::vector<int>& midis, Root& root);
  // The alteration of a pitch spelled as the interval it makes above a root.
  static bool AlterationAbove(const Root& root, int midi, int& alteration, int& letter);
  std::vector<Root> m_chords;  // the chords of the measure being spelled
  // Room kept from chord to chord: a loaded file spells thousands of them.
  std::vector<int> m_chordMidis;        // a chord's keys for its root
  std::vector<ECBase*> m_freeNotes;     // a chord's notes left to the notation
  std::vector<ECBase*> m_spelledNotes;  // those of them with a key and data
  char m_inBar[12] = {};                // a voice's spellings in its measure (+3: none)

 private:
  // A key's interval vectors, worked out once for a voice of a measure
  // while its notes are spelled (key set only then).
  struct KeyVectors {
    const DCsvKey* key = nullptr;
    char major[7] = {};
    int degree = 0;
    char second[7] = {};
    int secondDegree = 0;
  };
  KeyVectors m_keyVectors;
  // The last roots found: FindRoot's answer for the same keys in the same
  // order, under the same major vector and with the same spelling kept on
  // the staff for the root's pitch class, is that answer again. A loaded
  // file plays the same chords over and over, and each chord is asked for
  // its root twice.
  struct RootMemo {
    int midis[6] = {};
    int count = 0;
    char major[7] = {};
    bool named = false;  // past the roots that read alike (then root is set)
    bool keptFound = false;
    char keptAlteration = 0;
    bool found = false;
    Root root;
  };
  RootMemo m_rootMemos[8];
  int m_rootMemoCount = 0;
  int m_rootMemoNext = 0;
  // The spelling the staff being spelled keeps for a pitch class, or null.
  const Kept* KeptFor(int pitchClass) const;
  // SpellAgainstKey with the key's own interval vector given.
  static void SpellAgainstVector(unsigned char midi, const char* vector, int minor, const MCPitch& previous, int next,
                                 MCPitch& spelling);
  // The accidental type of an alteration (-2 to +2): 3, 1, 4, 0, 2.
  static unsigned char AccidentalType(int alteration);
  // The note gives up the room it claims on its bar's ruler and is queued
  // to be fed again as it now is (needs m_pUpdateRect).
  void GiveBackRoom(ECBase* note);
  // The ruler refresh and report of an accidental whose display data changed.
  void ReportAccidental(ECBase* note, ECBase* accidental);
  void RemoveAccidental(ECBase* note, ECBase* accidental);
  // Sets the accidentals of a selection's measures once per track and
  // measure (a track without a staff is passed over).
  void AccidentalsOfRun(int track, ECMeasure* measure);
};
