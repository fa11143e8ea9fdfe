// CTie: queries over chains of tied notes. A tie (ECTie, event id 60) is
// the child of a staff or measure with the notes it joins as children; its
// time is the time of the note where it starts. Seen from a note, a tie
// parent at the note's time leaves it (forward) and one before it arrives
// (backward); a chain runs from its head (nothing arrives) to its tail
// (nothing leaves). Of a tie's children and of a note's tie parents only the
// first and the last entry count. Direction 1 is backward, any other value
// forward.
//
// A CTie is made on the stack; it is itself the result list of the list
// queries (GetTiePartners refills it, GetTies and GetTiesOverBarline append
// to it), whose entries hold references. It changes nothing in the score. Every
// walk also stops at a note it has met already, so a damaged score whose
// ties lead back to a note still ends.
#pragma once

#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"
#include "platform/collections.h"

class ECBase;
class ECMeasure;
class ECMeter;
class ECNote;
class ECTie;

class CTie : public CTypedPtrList<MCEventList, ECBase*> {
 public:
  CTie();
  ~CTie() override;
  CTie(const CTie&) = delete;
  CTie& operator=(const CTie&) = delete;

  // The tie leaving the note (end 0) or arriving at it (1); null when none.
  ECTie* FindTieParent(ECNote* note, int end);
  // The tie's later note (0) or earlier note (1); null when its notes share
  // one time or it has a single note.
  ECNote* FindNoteChild(ECTie* tie, int earlier);
  // The next (0) or previous (1) note of the chain; null at its end.
  ECNote* GetNext(ECNote* note, int backward);
  // The first and the last note of the chain; the note itself when untied.
  ECNote* GetHeadOfTie(ECNote* note);
  ECNote* GetTailOfTie(ECNote* note);
  // The head of the chain a tie belongs to; null when the tie does not start
  // at its earlier note.
  ECNote* GetHeadOfTie(ECTie* tie);
  // Refills this list with the notes of the chain after its head (with the
  // ties between them when withTies is 1).
  CTypedPtrList<MCEventList, ECBase*>* GetTiePartners(ECNote* note, int withTies);
  // Appends the heads of the chains whose ties lie in the measure (both
  // barlines included); nothing when the measure is under no staff.
  CTypedPtrList<MCEventList, ECBase*>* GetTies(ECMeasure* measure, ECMeter* meter);
  // Appends the ties that cross the measure's closing barline.
  CTypedPtrList<MCEventList, ECBase*>* GetTiesOverBarline(ECMeasure* measure, ECMeter* meter);
  // The head's time, and the tail's time plus its written length (from its
  // notation data; without it, its duration as notated). The times stay as
  // they were for a null note.
  void GetTieRange(ECNote* note, MCTime& start, MCTime& end);

 protected:
  // The neighbour of from in the direction among the list's first and last.
  ECBase* FindOther(ECBase* from, CTypedPtrList<MCEventList, ECBase*>& list, int direction);

 private:
  // The ties of the measure's staff from the measure's start to its end.
  int FindMeasureTies(ECMeasure* measure, ECMeter* meter, CTypedPtrList<MCEventList, ECBase*>& ties, MCTime& end);
};
