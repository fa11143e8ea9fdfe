// Note groups: a group (ECGroup) holds the notes, rests and chords it joins
// as its children, which are also children of their measure, chord, beam or
// tuplet. Beams (ECBeam) live in a measure; slurs (ECSlur), ties (ECTie),
// glissandi (ECGlissando) and plain groups live in a staff.
//
// The group type (the kind byte) decides how a group reacts when it loses
// parents or children:
//   kReleaseOnDetach  losing its last parent lets go of all its children
//   kRemoveWhenEmpty  RemoveChildren leaving it empty takes it out of its parents
//   kHoldWhileDetached  leaving all parents locks its children, gaining a
//                       parent unlocks them
//   kChildrenLocked   RemoveChild and RemoveChildren refuse with 0
// Other bits are kept and compared but do nothing here. Ties and glissandi
// also go with their last note, slurs as soon as they join fewer than two
// elements.
#pragma once

#include "kernwood/spine/ECBase.h"

class ECGroup : public ECWithTimeChild {
  DECLARE_SERIAL(ECGroup)
 public:
  enum : BYTE {
    kReleaseOnDetach = 0x01,
    kRemoveWhenEmpty = 0x02,
    kHoldWhileDetached = 0x04,
    kChildrenLocked = 0x08,
  };

  ECGroup() = default;
  explicit ECGroup(BYTE type);
  // Copies the time, the voice/track word and the group type.
  ECGroup(const ECGroup& other);
  ~ECGroup() override;
  // Copies the voice/track word and the group type; whether this group's
  // children are locked stays as it is, since that follows this group's own
  // parents.
  ECGroup& operator=(const ECGroup& other);

  // The record ends with the group type, read from documents of version 3 on
  // (all but the children-locked bit, which stays as it is).
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
  int AddParent(ECBase* parent) override;
  int RemoveParent(ECBase* parent) override;
  int RemoveFromParents() override;
  int RemoveChild(ECBase* child, int recurse) override;
  int RemoveChildren(int recurse) override;

  virtual BYTE GetGroupType();
  virtual void SetGroupType(BYTE type);
  // 1 when any of the bits is set.
  virtual int HasType(BYTE bits);
  // Set or clear bits; return the new type.
  virtual BYTE AddGroupType(BYTE bits);
  virtual BYTE RemoveGroupType(BYTE bits);

  // Compare the group types alone.
  int operator==(const ECGroup& other) const;
  int operator!=(const ECGroup& other) const { return !(*this == other); }
};

// Type kRemoveWhenEmpty; a copy keeps the source's type.
class ECBeam : public ECGroup {
  DECLARE_SERIAL(ECBeam)
 public:
  ECBeam();
  ECBeam(const ECBeam& other) : ECGroup(other) {}
  ~ECBeam() override;
  ECBeam& operator=(const ECBeam& other);

  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
  int RemoveChild(ECBase* child, int recurse) override;
  int RemoveChildren(int recurse) override;
};

// Type kRemoveWhenEmpty | kHoldWhileDetached, also for copies.
class ECSlur : public ECGroup {
  DECLARE_SERIAL(ECSlur)
 public:
  ECSlur();
  ECSlur(const ECSlur& other);
  ~ECSlur() override;
  ECSlur& operator=(const ECSlur& other);

  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
  // Without a note, or with fewer than two children left, lets go of the rest.
  int RemoveChild(ECBase* child, int recurse) override;
  int RemoveChildren(int recurse) override;
};

// Type kRemoveWhenEmpty, also for copies.
class ECTie : public ECGroup {
  DECLARE_SERIAL(ECTie)
 public:
  ECTie();
  ECTie(const ECTie& other);
  ~ECTie() override;
  ECTie& operator=(const ECTie& other);

  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
  // Without a note left, lets go of the rest.
  int RemoveChild(ECBase* child, int recurse) override;
  int RemoveChildren(int recurse) override;
};

// Type kRemoveWhenEmpty | kHoldWhileDetached, also for copies.
class ECGlissando : public ECGroup {
  DECLARE_SERIAL(ECGlissando)
 public:
  ECGlissando();
  ECGlissando(const ECGlissando& other);
  ~ECGlissando() override;
  ECGlissando& operator=(const ECGlissando& other);

  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
  // Without a note left, lets go of the rest.
  int RemoveChild(ECBase* child, int recurse) override;
  int RemoveChildren(int recurse) override;
};
