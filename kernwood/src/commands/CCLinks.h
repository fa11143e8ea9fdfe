// Helpers of the add and remove commands for the two lists that hold a link:
// the parent's children and the child's parents.
#pragma once

#include "kernwood/spine/ECBase.h"

namespace cclinks {

// The index of the first entry of the element (from the tail when fromTail), or -1.
int IndexOf(CTypedPtrList<MCEventList, ECBase*>* list, ECBase* event, bool fromTail = false);
// Moves the entry of the element (the last one when fromTail) to the index
// (clamped to the end); the entry keeps its reference.
void MoveTo(CTypedPtrList<MCEventList, ECBase*>* list, ECBase* event, int index, bool fromTail);
// An element that a command took out of every performance and that nobody
// will put back: its children are released (those of glissandi, slurs and
// ties only unlinked, as they belong to measures too), so that the element
// and its subtree go with their last outside holder.
void DismantleDetached(ECBase* event);

}  // namespace cclinks
