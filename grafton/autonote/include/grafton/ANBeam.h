// ANBeam: the beam pass. For one beam-dirty measure it puts the notes and
// chords shorter than a quarter under beams, voice by voice and stress by
// stress of the meter: in a simple meter whose beat is a quarter or longer a
// stress of contiguous eighths is beamed whole, else the stress is divided
// by the meter's subdivisions until each part can be beamed or is as short
// as an eighth; in other meters each stress is beamed in runs of short
// elements. Tuplets are beamed by the stresses of their borrowed meter and
// the grace notes of each note together. Rests inside a group go under its
// beam when the group lies within one beat; a group of several beats with a
// rest inside is beamed beat by beat. Rests at a beam's ends never go under
// it. A beam the user made is never changed.
//
// Ticks are notation ticks at 256 to the quarter, as stored (kind 1);
// "short" is a stored duration below 256. Beams are changed under the
// performance's lock.
#pragma once

#include "grafton/ANBase.h"
#include "platform/collections.h"

class ECBeam;

class ANBeam : public ANBase {
 public:
  ANBeam();
  ANBeam(const ANBeam& other);
  ANBeam& operator=(const ANBeam& other);
  ~ANBeam() override;

  void DoMeasure(ECStaff* staff, ECMeasure* measure, ECMeter* meter) override;

 protected:
  void DoBeam(EventList& list, CArray<BYTE, BYTE>& voices, ECMeter* meter, ECMeasure* measure, int kind);
  void _DoBeam(int from, int to, int end, int level, EventList& elements, ECMeasure* measure, ECMeter* meter, int kind);
  // 1 when the part was beamed as contiguous eighths.
  int SimplePerfectBeam(int from, int to, EventList& elements, ECMeasure* measure, int kind);
  // 1 when the part is done (beamed, or nothing to beam); 0 when it holds a
  // quarter or longer.
  int Beam(int from, int to, EventList& elements, ECMeasure* measure, int kind);
  void BeamNonSimpleRange(int from, int to, EventList& elements, ECMeasure* measure, int kind);
  void DoBeamTuplets(ECMeasure* measure, ECMeter* meter);
  void AddChildrenToBeam(EventList& list, ECBase* parent, int from, int to, int kind);
  // Drops the rests before the first and after the last note or chord; the
  // first element's start goes to position when one is asked for.
  void TrimChildren(EventList& list, unsigned short* position, int kind);
  ECBeam* FindBeamParent(EventList& list);
  // A trimmed group of more than one beat holding a rest, beamed beat by
  // beat; false (nothing done) for any other group.
  bool BeamBeatsAroundRests(EventList& group, int from, int to, ECMeasure* measure, int kind);

  int m_nBeatTicks = 0;  // the beat the pass splits at; 0 none (beats are the stresses)
};
