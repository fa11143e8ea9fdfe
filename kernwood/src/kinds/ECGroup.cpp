/*
 * Lets a group element decide when its members may be taken out and when the group itself leaves
 * its parents. The decision rests on bits in the kind byte of m_dwFlags: gaining or losing a
 * parent switches kChildrenLocked, and the removal methods test that bit before they touch a
 * child. The derived kinds differ in the bits their constructors set and in what RemoveChild does
 * after taking one member out. A removal that leaves too little runs on through RemoveChildren
 * into RemoveFromParents, so one call can detach the whole group.
 */
#include "kernwood/kinds/ECGroup.h"

#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"
#include "spine/ElementHold.h"

// The class name and schema go into the archive along with the stored objects, so renaming a class
// here would stop documents that hold it from loading.
IMPLEMENT_SERIAL(ECGroup, ECWithTimeChild, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECBeam, ECGroup, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECSlur, ECGroup, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECTie, ECGroup, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECGlissando, ECGroup, VERSIONABLE_SCHEMA | 2)

namespace {

enum { kNoteId = 37 };

const BYTE kBeamType = ECGroup::kRemoveWhenEmpty;
// Slur and glissando carry kHoldWhileDetached, so their members are locked in once the last parent
// is gone. Beam and tie lack the bit, and their members can still be taken out then.
const BYTE kSlurType = ECGroup::kRemoveWhenEmpty | ECGroup::kHoldWhileDetached;
const BYTE kTieType = ECGroup::kRemoveWhenEmpty;
const BYTE kGlissandoType = ECGroup::kRemoveWhenEmpty | ECGroup::kHoldWhileDetached;

}  // namespace

// ---------------------------------------------------------------------------
// ECGroup

ECGroup::ECGroup(BYTE type) { SetGroupType(type); }

// The copy takes the whole byte, lock included. The slur, tie and glissando copy constructors then
// set their own type again, which clears the lock.
ECGroup::ECGroup(const ECGroup& other) : ECWithTimeChild(other) {
  m_dwFlags = WithKindByte(m_dwFlags, KindByteOf(other.m_dwFlags));
}

ECGroup::~ECGroup() = default;

// The target keeps its own lock, because the lock reflects this group's parents and not those of
// the source: assigning a locked slur to an unlocked one leaves the target unlocked.
ECGroup& ECGroup::operator=(const ECGroup& other) {
  ECWithTimeChild::operator=(other);
  const BYTE lock = KindByteOf(m_dwFlags) & kChildrenLocked;
  m_dwFlags = WithKindByte(m_dwFlags, (BYTE)((KindByteOf(other.m_dwFlags) & ~kChildrenLocked) | lock));
  return *this;
}

void ECGroup::Serialize(CArchive& ar) {
  ECWithTimeChild::Serialize(ar);
  if (ar.IsStoring()) {
    ar << KindByteOf(m_dwFlags);
  } else if (ECPerformance::GetActiveVersion() >= 3) {
    // Whether the children are locked follows this group's own parents, not
    // the record: a lock read from a document would keep a group that has
    // parents from ever letting go of its members.
    BYTE type;
    // Records from before version 3 hold no type byte, so nothing is read for them and the type
    // set by the constructor stays. Reading a byte anyway would shift everything that follows in
    // the archive.
    ar >> type;
    const BYTE lock = KindByteOf(m_dwFlags) & kChildrenLocked;
    m_dwFlags = WithKindByte(m_dwFlags, (BYTE)((type & ~kChildrenLocked) | lock));
  }
}

// A null source, or one of another class, leaves the group as it was. The return value is the same
// either way, so a caller cannot tell from it whether anything was copied.
ECBase* ECGroup::Copy(CObject* source) {
  if (ECGroup* other = dynamic_cast<ECGroup*>(source)) *this = *other;
  return this;
}

int ECGroup::GetEventId() const { return 28; }

// The number has to match the one GetEventId returns. A derived kind must override both methods,
// since the literal here does not follow an overridden id.
int ECGroup::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(28, types); }

int ECGroup::AddParent(ECBase* parent) {
  if (!ECBase::AddParent(parent)) return 0;
  if (HasType(kHoldWhileDetached)) RemoveGroupType(kChildrenLocked);
  return 1;
}

// Losing the last parent locks a holding group, while losing one of two leaves it unlocked. The
// holding test comes first, so kReleaseOnDetach takes effect only on a group without
// kHoldWhileDetached.
int ECGroup::RemoveParent(ECBase* parent) {
  if (!ECBase::RemoveParent(parent)) return 0;
  if (HasType(kHoldWhileDetached)) {
    if (m_parents.IsEmpty())
      AddGroupType(kChildrenLocked);
    else
      RemoveGroupType(kChildrenLocked);
  } else if (HasType(kReleaseOnDetach) && m_parents.IsEmpty()) {
    RemoveChildren(0);
  }
  return 1;
}

// The lock goes on before the base class detaches, so a member removal set off by the detaching is
// already refused.
int ECGroup::RemoveFromParents() {
  if (HasType(kHoldWhileDetached)) AddGroupType(kChildrenLocked);
  return ECBase::RemoveFromParents();
}

int ECGroup::RemoveChild(ECBase* child, int recurse) {
  if (HasType(kChildrenLocked)) return 0;
  return ECWithChild::RemoveChild(child, recurse);
}

int ECGroup::RemoveChildren(int recurse) {
  if (HasType(kChildrenLocked)) return 0;
  // Letting go of the members or leaving the parents can drop references to this group, and its
  // flags and child list are still read after the base call.
  ElementHold hold(this);
  if (!ECWithChild::RemoveChildren(recurse)) return 0;
  if (HasType(kRemoveWhenEmpty) && m_children.IsEmpty()) RemoveFromParents();
  return 1;
}

BYTE ECGroup::GetGroupType() { return KindByteOf(m_dwFlags); }

void ECGroup::SetGroupType(BYTE type) { m_dwFlags = WithKindByte(m_dwFlags, type); }

// One matching bit is enough when several are passed.
int ECGroup::HasType(BYTE bits) { return (KindByteOf(m_dwFlags) & bits) ? 1 : 0; }

BYTE ECGroup::AddGroupType(BYTE bits) {
  SetGroupType((BYTE)(GetGroupType() | bits));
  return GetGroupType();
}

BYTE ECGroup::RemoveGroupType(BYTE bits) {
  SetGroupType((BYTE)(GetGroupType() & ~bits));
  return GetGroupType();
}

// The lock bit takes part, so a slur locked after losing its parents differs from an attached one.
// Members and time are not compared.
int ECGroup::operator==(const ECGroup& other) const { return KindByteOf(m_dwFlags) == KindByteOf(other.m_dwFlags); }

// ---------------------------------------------------------------------------
// The kinds

namespace {

// A tie's or glissando's removal of one child: without a note left (or, for a
// slur, with fewer than two children left) the rest are let go too, which
// empties the group and so takes it out of its parents.
int RemoveMember(ECGroup* group, ECBase* child, int recurse, bool keepsPairsOnly) {
  ElementHold hold(group);
  // The qualified call skips the derived overrides; a virtual call would come straight back here
  // without end.
  if (!group->ECGroup::RemoveChild(child, recurse)) return 0;
  CTypedPtrList<MCEventList, ECBase*>* children = group->GetChildren();
  // Taking one of two notes from a tie leaves it standing with the other. A slur in the same case
  // is down to one child, which is below two, so that one is let go as well.
  if (!(children && children->ContainsEventType(kNoteId)) || (keepsPairsOnly && children->GetCount() < 2))
    group->RemoveChildren(0);
  return 1;
}

}  // namespace

ECBeam::ECBeam() { SetGroupType(kBeamType); }
ECBeam::~ECBeam() = default;

ECBeam& ECBeam::operator=(const ECBeam& other) {
  ECGroup::operator=(other);
  return *this;
}

ECBase* ECBeam::Copy(CObject* source) {
  if (ECBeam* other = dynamic_cast<ECBeam*>(source)) *this = *other;
  return this;
}

int ECBeam::GetEventId() const { return 7; }
int ECBeam::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(7, types); }
// A beam does not look at what is left after the removal, unlike the kinds that go through
// RemoveMember.
int ECBeam::RemoveChild(ECBase* child, int recurse) { return ECGroup::RemoveChild(child, recurse) ? 1 : 0; }
int ECBeam::RemoveChildren(int recurse) { return ECGroup::RemoveChildren(recurse); }

ECSlur::ECSlur() { SetGroupType(kSlurType); }
ECSlur::ECSlur(const ECSlur& other) : ECGroup(other) { SetGroupType(kSlurType); }
ECSlur::~ECSlur() = default;

ECSlur& ECSlur::operator=(const ECSlur& other) {
  ECGroup::operator=(other);
  return *this;
}

ECBase* ECSlur::Copy(CObject* source) {
  if (ECSlur* other = dynamic_cast<ECSlur*>(source)) *this = *other;
  return this;
}

int ECSlur::GetEventId() const { return 54; }
int ECSlur::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(54, types); }
int ECSlur::RemoveChild(ECBase* child, int recurse) { return RemoveMember(this, child, recurse, true); }
int ECSlur::RemoveChildren(int recurse) { return ECGroup::RemoveChildren(recurse); }

ECTie::ECTie() { SetGroupType(kTieType); }
ECTie::ECTie(const ECTie& other) : ECGroup(other) { SetGroupType(kTieType); }
ECTie::~ECTie() = default;

ECTie& ECTie::operator=(const ECTie& other) {
  ECGroup::operator=(other);
  return *this;
}

ECBase* ECTie::Copy(CObject* source) {
  if (ECTie* other = dynamic_cast<ECTie*>(source)) *this = *other;
  return this;
}

int ECTie::GetEventId() const { return 60; }
int ECTie::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(60, types); }
int ECTie::RemoveChild(ECBase* child, int recurse) { return RemoveMember(this, child, recurse, false); }
int ECTie::RemoveChildren(int recurse) { return ECGroup::RemoveChildren(recurse); }

// The lock is not set here although there is no parent yet, so a new glissando can still give up
// members until it has been attached and detached once.
ECGlissando::ECGlissando() { SetGroupType(kGlissandoType); }
ECGlissando::ECGlissando(const ECGlissando& other) : ECGroup(other) { SetGroupType(kGlissandoType); }
ECGlissando::~ECGlissando() = default;

ECGlissando& ECGlissando::operator=(const ECGlissando& other) {
  ECGroup::operator=(other);
  return *this;
}

ECBase* ECGlissando::Copy(CObject* source) {
  if (ECGlissando* other = dynamic_cast<ECGlissando*>(source)) *this = *other;
  return this;
}

int ECGlissando::GetEventId() const { return 26; }
int ECGlissando::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(26, types); }
int ECGlissando::RemoveChild(ECBase* child, int recurse) { return RemoveMember(this, child, recurse, false); }
int ECGlissando::RemoveChildren(int recurse) { return ECGroup::RemoveChildren(recurse); }
