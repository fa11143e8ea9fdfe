// The walk of a default element search (ACFindEvents) without making one:
// depth first from the element, the element first, not entering beams,
// slurs, ties and glissandi, passing through the envelope kinds without
// acting on them or counting them as a level. The visits come in the
// search's order; a maximum depth of -1 has no limit. For the searches the
// passes make for every measure or note, where making the search object
// costs more than the walk.
#pragma once

#include "kernwood/spine/ECBase.h"

namespace autonote {

inline bool WalkClips(int id) { return id == 7 || id == 54 || id == 60 || id == 26; }

inline bool WalkBypasses(int id) {
  switch (id) {
    case 11:
    case 19:
    case 22:
    case 34:
    case 38:
    case 42:
    case 46:
    case 48:
    case 52:
    case 58:
    case 63:
    case 69: return true;
    default: return false;
  }
}

// visit(element, event id) for every element the search would test.
template <class Visit>
void Walk(ECBase* e, int maxDepth, Visit& visit, int depth = 0) {
  const int id = e->GetEventId();
  const bool bypassed = WalkBypasses(id);
  if (!bypassed) {
    visit(e, id);
    if (WalkClips(id)) return;
  }
  // The depth first: the deepest level of a walk (every note of a staff)
  // need not be asked for children.
  const int next = bypassed ? depth : depth + 1;
  if (maxDepth >= 0 && next > maxDepth) return;
  CTypedPtrList<MCEventList, ECBase*>* kids = e->GetChildren();
  if (!kids || kids->IsEmpty()) return;
  for (POSITION pos = kids->GetHeadPosition(); pos;) Walk(kids->GetNext(pos), maxDepth, visit, next);
}

// As Walk, visit(element, event id, level) with the element's level below
// the start (0); a kind passed through counts no level.
template <class Visit>
void WalkLevels(ECBase* e, int maxDepth, Visit& visit, int depth = 0) {
  const int id = e->GetEventId();
  const bool bypassed = WalkBypasses(id);
  if (!bypassed) {
    visit(e, id, depth);
    if (WalkClips(id)) return;
  }
  // The depth first: the deepest level of a walk (every note of a staff)
  // need not be asked for children.
  const int next = bypassed ? depth : depth + 1;
  if (maxDepth >= 0 && next > maxDepth) return;
  CTypedPtrList<MCEventList, ECBase*>* kids = e->GetChildren();
  if (!kids || kids->IsEmpty()) return;
  for (POSITION pos = kids->GetHeadPosition(); pos;) WalkLevels(kids->GetNext(pos), maxDepth, visit, next);
}

}  // namespace autonote
