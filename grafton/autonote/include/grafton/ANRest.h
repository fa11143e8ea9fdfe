// ANRest: the rest pass. For each voice of a measure's voice table it walks
// the notes, chords, tuplets and user rests in order and fills every gap
// with a rest (inside a tuplet in the tuplet's ticks), an empty voice with a
// whole-measure rest, values each new rest by the note-value rules (which
// may cut it at metric boundaries) and finally merges the rests that several
// voices have at the same place into one. Rests the pass made before are
// not content: only their look-ups while the user edits (an update
// rectangle) reuse them.
//
// Ticks are notation ticks at 256 to the quarter from the measure's start.
// Every rest added or removed is changed under the performance's lock and
// reported to the update rectangle.
#pragma once

#include "grafton/ANNote.h"
#include "platform/collections.h"

class DCsvRest;

class ANRest : public ANNote {
 public:
  ANRest();
  ANRest(const ANRest& other);
  ANRest& operator=(const ANRest& other);
  ~ANRest() override;

  void DoMeasure(ECStaff* staff, ECMeasure* measure, ECMeter* meter) override;

 protected:
  // Fills the gap from position to the element's start; the element's end.
  int DoRest(int position, ECBase* element, ECBase* parent, ECMeter* meter, int voice);
  // Fills the gaps inside a tuplet; the position after it.
  int DoTupletRest(int position, ECTuplet* tuplet, ECMeasure* measure, ECMeter* meter, int voice);
  void DoEndRest(int start, int end, ECBase* parent, ECMeter* meter, int voice, int borrowedBase, int normalBase);
  void FillWithRest(int end, int start, ECBase* parent, ECMeter* meter, int voice, int borrowedBase, int normalBase);
  void FillWithWholeRest(ECBase* parent, ECMeter* meter, int voice);
  void ConsolidateRests(ECStaff* staff, ECMeasure* measure);
  void AddToChordList(ECBase* rest, DCsvRest* data, ECBase* measure);
  void ChordList(ECBase* measure);

 private:
  // The rests of one place (normal tick start and duration) met so far.
  struct RestChord {
    unsigned short start = 0;
    unsigned short duration = 0;
    CArray<ECBase*, ECBase*> rests;
    int count = 0;
  };
  RestChord m_chord;
};
