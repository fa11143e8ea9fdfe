// A quick test the passes make before asking for tie chains: a note that
// no tie holds is its own chain, and the tie queries (a search each) can be
// skipped.
#pragma once

#include "kernwood/spine/ECBase.h"

namespace autonote {

enum : int { kTieId = 60 };

inline bool HasTieParent(ECBase* note) {
  CTypedPtrList<MCEventList, ECBase*>& parents = note->GetParents();
  for (POSITION pos = parents.GetHeadPosition(); pos;)
    if (parents.GetNext(pos)->GetEventId() == kTieId) return true;
  return false;
}

}  // namespace autonote
