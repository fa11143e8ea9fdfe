// ANGuessKey: makes sure that a key signature is in force for each hand at
// the first measure of a staff and that its display data show its own
// signature. It does not infer a key from the notes: a new key is C major.
// On a grand staff the lower key is hand 1 with voice 4. Changes to the tree
// are made under the performance's lock.
#pragma once

#include "grafton/ANBase.h"

class ECKey;
class ECMeasure;
class ECStaff;

class ANGuessKey : public ANBase {
 public:
  ANGuessKey();
  ~ANGuessKey() override;

  void GuessKey(ECStaff* staff);
  void GuessKey(ECMeasure* measure);

 protected:
  void _GuessKey(ECStaff* staff, ECMeasure* measure);
  void AddNormalKey(ECStaff* staff, ECMeasure* measure, EventList& notes);
  void AddGrandKey(ECStaff* staff, ECMeasure* measure, EventList& notes);
  void AddDrumKey(ECStaff* staff, ECMeasure* measure);

 private:
  // The key of the hand in force at the measure, its display data set to
  // its signature and its word to the voice; a new C major key when none.
  ECKey* PlaceKey(ECStaff* staff, ECMeasure* measure, unsigned char hand, int voice, int setHand);
};
