// Tuplets: a tuplet (ECTuplet) lives in a measure and holds the notes, rests
// and chords that it squeezes into the time of fewer notes: irregular notes
// played in the time of normal notes of its unit (three eighths in the time
// of two by default). It answers the timing questions of such a span: how
// long its members sound, which meter its span borrows from the measure's
// meter, where it starts and ends in its measure, and whether it fits there.
//
// Both counts are at least 1: a tuplet refuses a zero count when it is set
// and an archive record that holds one.
#pragma once

#include "kernwood/spine/ECBase.h"
#include "platform/collections.h"

class ECMeter;

class ECTuplet : public ECWithTimeChild {
  DECLARE_SERIAL(ECTuplet)
 public:
  // Unit codes: the note value of the normal notes.
  enum : BYTE {
    kWhole = 0,
    kHalf = 1,
    kQuarter = 2,
    kEighth = 3,
    kSixteenth = 4,
    kThirtySecond = 5,
    kSixtyFourth = 6,
    kHundredTwentyEighth = 7,
  };
  // The result of CalcIrregularUnits when the normalised unit has no code.
  enum { kNoUnits = 255 };

  // Three eighths in the time of two.
  ECTuplet();
  // A zero count leaves the default three in the time of two.
  ECTuplet(BYTE irregular, BYTE normal, BYTE units);
  // Copies the time, the voice/track word and the three numbers.
  ECTuplet(const ECTuplet& other);
  ~ECTuplet() override;
  // Copies the voice/track word and the three numbers.
  ECTuplet& operator=(const ECTuplet& other);

  // The record ends with irregular, normal and (from schema 2 on) the units.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
  // Every member not yet in the nearest measure above is added to it (by
  // time); then the members are let go and the tuplet leaves its parents.
  int RemoveFromParents() override;
  // An emptied tuplet leaves its parents.
  int RemoveChild(ECBase* child, int recurse) override;
  int RemoveChildren(int recurse) override;

  // Returns 0 and changes nothing when either count is 0.
  int SetTuplet(BYTE irregular, BYTE normal, BYTE units);
  BYTE GetIrregular() const { return m_nIrregular; }
  BYTE GetNormal() const { return m_nNormal; }
  BYTE GetUnits() const;

  // The length of a unit code in quarter notes; 0.0 for an unknown code.
  static MCTime GetUnitsAsTime(int units);
  // The same ratio with irregular between normal and twice normal (less one):
  // the smaller count is doubled, or the unit halved, as needed. Returns 0,
  // with the counts copied and kNoUnits, when a count is below 1.
  static int GetEquivalentTuplet(int irregular, int normal, BYTE units, int& outIrregular, int& outNormal,
                                 BYTE& outUnits);
  // The unit code of the equivalent tuplet, 0 to 6, or kNoUnits.
  static int CalcIrregularUnits(int irregular, int normal, BYTE units);
  int GetIrregularUnits() const;

  // The played length of a member of the given notated length.
  MCTime ScaleDuration(MCTime* notated);
  // Fills borrowed with the meter that the tuplet's span borrows from meter;
  // 0 when no subdivision of the meter fits the span.
  int SetupBorrowedMeter(ECMeter* meter, ECMeter* borrowed);
  // The tuplet's range as offsets from its measure's start, in real time
  // (notated 0) or in the borrowed meter's notated time (notated 1); 0 when
  // it cannot be worked out. A tuplet without a time takes its members' time.
  // measure is the tuplet's measure; only its time is used.
  int GetTupletRange(ECBase* measure, ECMeter* meter, MCTime& start, MCTime& end, int notated);
  // 0 when the tuplet fits its measure, 1 when it ends after the measure's
  // end, 2 when it cannot be placed.
  int IsValid(ECBase* measure, ECMeter* meter);

  // Equal when all three numbers are.
  int operator==(const ECTuplet& other) const;
  int operator!=(const ECTuplet& other) const { return !(*this == other); }

 protected:
  // The denominator of the borrowed meter's groups.
  int GetAdjustedDenominator() const;
  // Looks for a subdivision level of meter that fits length: mode 0 a level
  // made only of spans of that length, 1 a level holding one, 2 (from the
  // finest level up) a level holding a longer span.
  int FindFit(ECMeter* meter, float length, int& level, int& index, BYTE mode);
  // Fills span with tuplet groups, and the rest with plain pulses, into the
  // numerators and denominators from index on (inserting with insert 1,
  // setting otherwise). 0 when the span cannot be filled.
  int FitInside(ECMeter* meter, CByteArray& numerators, CByteArray& denominators, float unit, float span, int& index,
                int insert);

  BYTE m_nIrregular;
  BYTE m_nNormal;
};
