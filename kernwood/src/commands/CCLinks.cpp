#include "commands/CCLinks.h"

#include "kernwood/kinds/ECGroup.h"

namespace cclinks {

int IndexOf(CTypedPtrList<MCEventList, ECBase*>* list, ECBase* event, bool fromTail) {
  if (!list) return -1;
  int found = -1;
  int index = 0;
  for (POSITION pos = list->GetHeadPosition(); pos; ++index) {
    if (list->GetNext(pos) == event) {
      found = index;
      if (!fromTail) break;
    }
  }
  return found;
}

void MoveTo(CTypedPtrList<MCEventList, ECBase*>* list, ECBase* event, int index, bool fromTail) {
  const int current = IndexOf(list, event, fromTail);
  if (current < 0 || index < 0 || current == index) return;
  POSITION at = list->FindIndex(current);
  event->Ref();  // the list entry moves; the element is not released meanwhile
  list->RemoveAt(at);
  if (POSITION before = list->FindIndex(index))
    list->InsertBefore(before, event);
  else
    list->AddTail(event);
  event->Unref(1);
}

void DismantleDetached(ECBase* event) {
  if (!event || event->GetAncestor(44, -1)) return;
  // A detached slur or glissando locks its children; out of the tree for
  // good, it has nothing to hold them for.
  if (ECGroup* group = dynamic_cast<ECGroup*>(event))
    group->RemoveGroupType(ECGroup::kHoldWhileDetached | ECGroup::kChildrenLocked);
  const int id = event->GetEventId();
  event->RemoveChildren(id == 26 || id == 54 || id == 60 ? 0 : 1);
}

}  // namespace cclinks
