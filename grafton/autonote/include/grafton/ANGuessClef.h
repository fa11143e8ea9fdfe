// ANGuessClef: puts a clef at the first measure of a staff before it is
// notated. An ordinary staff gets treble, bass or bass an octave lower from
// the range of its first notes; a grand staff treble above (voice 0) and
// bass below (voice 4); a drum staff the percussion clef. A clef already in
// force at the measure is kept; it only gets its display data when missing.
// Changes to the tree are made under the performance's lock.
#pragma once

#include "grafton/ANBase.h"

class ECMeasure;
class ECStaff;

class ANGuessClef : public ANBase {
 public:
  // Clef types the guess gives.
  enum : unsigned char { kTreble = 0, kBass = 3, kBassOctaveLower = 5, kPercussion = 8 };

  ANGuessClef();
  ~ANGuessClef() override;

  // The staff's first measure from its first ten notes; nothing without a
  // measure.
  void GuessClef(ECStaff* staff);
  // A measure of a conductor's staff from the notes of that measure.
  void GuessClef(ECMeasure* measure);
  // Treble, bass or bass an octave lower: the highest pitch picks the clef
  // (61 and up treble, 44 to 60 bass, below 44 the lower bass); notes
  // without engine data do not count, and without any the clef is treble.
  unsigned char GuessClefType(EventList& notes);

 protected:
  void _GuessClef(ECStaff* staff, ECMeasure* measure);
  void AddNormalClef(ECStaff* staff, ECMeasure* measure, EventList& notes);
  void AddGrandClef(ECStaff* staff, ECMeasure* measure, EventList& notes);
  void AddDrumClef(ECStaff* staff, ECMeasure* measure);
};
