// Tie-chain queries of the notation view: a chain is the notes linked by tie
// elements (ECTie, event id 60), each tie holding its earlier note first and
// its later note last. Stateless but for the list GetTiePartners fills; made
// on the stack where needed.
//
// Stand-in of the view's tie walker until the automatic notation brings its
// own, which keeps these signatures. Every walk stops at a note it has met
// already, so a cycle of ties in a damaged score ends.
#pragma once

#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"
#include "platform/collections.h"

class ECBase;
class ECNote;
class ECTie;

class CTie {
 public:
  CTie();
  ~CTie();
  CTie(const CTie&) = delete;
  CTie& operator=(const CTie&) = delete;

  // The tie starting at the note (end 0) or ending at it (1); null when none.
  ECTie* FindTieParent(ECNote* note, int end);
  // The tie's later note (0) or earlier note (1); null when it has none.
  ECNote* FindNoteChild(ECTie* tie, int earlier);
  // The next (0) or previous (1) note of the chain; null at its end.
  ECNote* GetNext(ECNote* note, int backward);
  // The first and the last note of the chain; the note itself when untied.
  ECNote* GetHeadOfTie(ECNote* note);
  ECNote* GetTailOfTie(ECNote* note);
  // The notes of the chain after its head, without duplicates, with the
  // ties too when withTies is 1. The list is this object's and is refilled
  // by each call.
  CTypedPtrList<MCEventList, ECBase*>* GetTiePartners(ECNote* note, int withTies);
  // The head's time and the tail's time plus its duration.
  void GetTieRange(ECNote* note, MCTime& start, MCTime& end);

 private:
  // The chain's last note reached from note in a direction.
  ECNote* Walk(ECNote* note, int backward);

  CTypedPtrList<MCEventList, ECBase*> m_partners;
};
