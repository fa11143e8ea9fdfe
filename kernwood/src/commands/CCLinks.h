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
// Puts the entries of the list that the order names into the order's
// sequence, in the places those entries hold now; other entries stay where
// they are. Only the first entry of an element counts.
void Reorder(CTypedPtrList<MCEventList, ECBase*>* list, MCEventList& order);
// The index a link put back by an undone removal takes among the parent's
// other children: the recorded index, kept within the run of the child's
// time when the parent is a measure (a measure keeps its children in time
// order; the notation adds and removes rests and beams outside any command,
// so the recorded index may point elsewhere by then). Untimed children and a
// list out of order leave the index as recorded.
int IndexInTime(ECBase* parent, ECBase* child, int index);
// An element that a command took out of every performance and that nobody
// will put back: its children are released (those of glissandi, slurs and
// ties only unlinked, as they belong to measures too), so that the element
// and its subtree go with their last outside holder.
void DismantleDetached(ECBase* event);

}  // namespace cclinks
