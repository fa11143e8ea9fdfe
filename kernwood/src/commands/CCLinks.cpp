#include "commands/CCLinks.h"

#include <algorithm>
#include <vector>

#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/MCEventList.h"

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

void Reorder(CTypedPtrList<MCEventList, ECBase*>* list, MCEventList& order) {
  if (!list) return;
  std::vector<ECBase*> wanted;
  for (POSITION pos = order.GetHeadPosition(); pos;) {
    ECBase* e = static_cast<ECBase*>(order.GetNext(pos));
    if (e && std::find(wanted.begin(), wanted.end(), e) == wanted.end() && list->Find(e)) wanted.push_back(e);
  }
  if (wanted.size() < 2) return;
  std::vector<POSITION> places;
  std::vector<ECBase*> seen;
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    POSITION at = pos;
    ECBase* e = list->GetNext(pos);
    if (std::find(wanted.begin(), wanted.end(), e) == wanted.end()) continue;
    if (std::find(seen.begin(), seen.end(), e) != seen.end()) continue;
    seen.push_back(e);
    places.push_back(at);
  }
  // The entries are held while they change places.
  for (ECBase* e : wanted) e->Ref();
  for (size_t i = 0; i < wanted.size(); ++i) list->SetAt(places[i], wanted[i]);
  for (ECBase* e : wanted) e->Unref(1);
}

int IndexInTime(ECBase* parent, ECBase* child, int index) {
  MCTime* time = child ? child->GetTime() : nullptr;
  CTypedPtrList<MCEventList, ECBase*>* list = parent ? parent->GetChildren() : nullptr;
  if (index < 0 || !time || !list || !dynamic_cast<ECMeasure*>(parent)) return index;
  // Among the others: after the last one earlier than the child, before the
  // first one later.
  int low = 0, high = -1, at = 0;
  const MCTime* last = nullptr;
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    ECBase* other = list->GetNext(pos);
    if (other == child) continue;
    MCTime* t = other->GetTime();
    ++at;
    if (!t) continue;
    if (last && *t < *last) return index;  // not in time order
    last = t;
    if (*t < *time) low = at;
    if (*t > *time && high < 0) high = at - 1;
  }
  if (high < 0) high = at;
  return std::clamp(index, low, high);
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
