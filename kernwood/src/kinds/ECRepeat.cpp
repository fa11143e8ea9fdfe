/*
 * Implements the repeat event, a timed parent of other events that adds one repeat type to its
 * base's state.
 */
#include "kernwood/kinds/ECRepeat.h"

#include "kernwood/registry/EventRegistry.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(ECRepeat, ECWithTimeChild, VERSIONABLE_SCHEMA | 2)

ECRepeat::ECRepeat(const ECRepeat& other) : ECWithTimeChild(other) { SetRepeatType(other.GetRepeatType()); }

ECRepeat::~ECRepeat() = default;

ECRepeat& ECRepeat::operator=(const ECRepeat& other) {
  ECWithTimeChild::operator=(other);
  SetRepeatType(other.GetRepeatType());
  return *this;
}

void ECRepeat::Serialize(CArchive& ar) {
  // The base's record comes first in both directions, with the type byte straight after it.
  ECWithTimeChild::Serialize(ar);
  if (ar.IsStoring()) {
    ar << GetRepeatType();
    return;
  }
  BYTE type;
  ar >> type;
  SetRepeatType(type);
}

ECBase* ECRepeat::Copy(CObject* source) {
  // A null source or one of another class leaves this repeat unchanged.
  if (ECRepeat* other = dynamic_cast<ECRepeat*>(source)) *this = *other;
  return this;
}

int ECRepeat::GetEventId() const { return 50; }

int ECRepeat::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(50, types); }
