// ECClef: a clef sign in a measure. The kind byte holds the clef type (bits
// 8-14, 0 to 127, whose meaning belongs to the notation) and the hand (bit
// 15). A clef keeps the list of the mirrors that show it in other measures.
//
// The staff a clef or key lives in files its signs by time and hand; moving
// a sign in time re-files it there (SetTime).
#pragma once

#include "kernwood/spine/ECBase.h"

class ECMirror;

// How the staff (event id 55) files a clef or key under its time and hand:
// the staff kind installs its cache and uncache functions when its library
// part loads. Until then signs move without being re-filed. Returns the
// functions replaced through the two out arguments when they are given.
typedef int (*PFNSTAFFSIGNCACHE)(ECBase* staff, ECBase* sign, BYTE hand);
void SetStaffSignCache(PFNSTAFFSIGNCACHE cache, PFNSTAFFSIGNCACHE uncache, PFNSTAFFSIGNCACHE* previousCache = nullptr,
                       PFNSTAFFSIGNCACHE* previousUncache = nullptr);

class ECClef : public ECWithTime {
  DECLARE_SERIAL(ECClef)
 public:
  // Type 0, hand 0.
  ECClef();
  // The low 7 bits of type, hand 0.
  explicit ECClef(BYTE type);
  // The word, the time, the type and the hand; no mirrors.
  ECClef(const ECClef& other);
  // Empties every mirror first.
  ~ECClef() override;
  // The word, the type and the hand; not the time or the mirrors.
  ECClef& operator=(const ECClef& other);

  // One byte: the type in bits 0-6, the hand in bit 7. Documents before
  // version 3 hold two bytes, the type and the hand.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
  // Re-files the clef in its staff under the new time.
  void SetTime(MCTime* time) override;

  virtual BYTE GetClefType();
  // Keeps the low 7 bits.
  virtual void SetClefType(BYTE type);
  virtual BYTE GetHand();
  // Keeps the low bit.
  virtual void SetHand(BYTE hand);

  // The mirror joins the list in time order and is pointed at this clef.
  void AddMirror(ECMirror* mirror);
  // The mirror is emptied and leaves the list.
  void RemoveMirror(ECMirror* mirror);
  void RemoveMirrors();
  CTypedPtrList<MCEventList, ECBase*>& GetMirrors() { return m_mirrors; }

  // Type and hand.
  int operator==(const ECClef& other) const;
  int operator!=(const ECClef& other) const { return !(*this == other); }

 protected:
  CTypedPtrList<MCEventList, ECBase*> m_mirrors;
};
