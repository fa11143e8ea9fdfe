// ANStem: the last pass of a measure. For every note, chord, rest and grace
// note whose stem is out of date it sets the stem direction (by pitch
// against the clef's middle line when the note's hand of the staff holds one
// voice, by voice parity when several share it), the stem length (7 by
// pitch, 6 by voice and for grace notes, longer for notes far from the
// middle line), the tie direction, and shows the stem. A direction the user
// set is kept. The clef is the one in force for the element's hand (the
// lower hand only for voices above 3 of a grand staff).
#pragma once

#include "grafton/ANBase.h"

class DCsvMeasure;

class ANStem : public ANBase {
 public:
  ANStem();
  ANStem(const ANStem& other);
  ANStem& operator=(const ANStem& other);
  ~ANStem() override;

  // The stems of a stem-dirty measure; the meter is not used.
  void DoMeasure(ECStaff* staff, ECMeasure* measure, ECMeter* meter) override;
  // The stems of a selection, with the measure of its first element.
  void DoSelection(ECStaff* staff, EventList& list);
  // DoMeasure on every measure the selection touches: measures, the
  // measures of staves, and those of notes and grace notes by track.
  void StemSelection(EventList& list);
  // The stems of the given elements of one measure.
  void StemSelection(ECStaff* staff, ECMeasure* measure, EventList& list);

 protected:
  // Stops at the first note, rest, chord or grace note (or tuplet member)
  // without display data.
  void CalculateStems(int voices, ECStaff* staff, DCsvMeasure* measure, EventList& elements);

 private:
  // The stem of one element; 1 when it was stem-dirty and has a clef.
  int StemOne(ECStaff* staff, DCsvMeasure* measure, ECBase* element, int asGrace);
  // False when an element without display data ends the walk.
  bool StemGraces(int voices, ECStaff* staff, DCsvMeasure* measure, ECBase* element);

  // While DoMeasure's record of chords' outer notes stands on this thread
  // (the innermost one).
  bool m_keepingExtremes = false;
};
