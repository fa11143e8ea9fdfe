// ECKey: a key signature in a measure. The kind byte holds the number of
// sharps (bits 8-10), of flats (bits 11-13), the mode (bit 14) and the hand
// (bit 15). Like a clef, a key keeps the list of its mirrors and is re-filed
// in its staff when it moves in time.
#pragma once

#include "kernwood/kinds/ECClef.h"

class ECKey : public ECWithTime {
  DECLARE_SERIAL(ECKey)
 public:
  // No sharps or flats, mode 0, hand 0.
  ECKey();
  // The low 3, 3 and 1 bits of the arguments; hand 0.
  ECKey(BYTE sharps, BYTE flats, BYTE mode);
  // The word, the time and the four fields; no mirrors.
  ECKey(const ECKey& other);
  // Empties every mirror first.
  ~ECKey() override;
  // The word and the four fields; not the time or the mirrors.
  ECKey& operator=(const ECKey& other);

  // One byte: sharps in bits 0-2, flats 3-5, mode 6, hand 7. Documents before
  // version 3 hold a signed 16-bit count (negative for flats) and two unused
  // bytes.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
  // Re-files the key in its staff under the new time.
  void SetTime(MCTime* time) override;

  // Each setter keeps the low bits that fit its field.
  BYTE GetNumSharps() const { return (BYTE)((m_dwFlags >> 8) & 0x7); }
  void SetNumSharps(BYTE sharps);
  BYTE GetNumFlats() const { return (BYTE)((m_dwFlags >> 11) & 0x7); }
  void SetNumFlats(BYTE flats);
  int GetMode() const { return (int)((m_dwFlags >> 14) & 0x1); }
  void SetMode(int mode);
  BYTE GetHand() const { return (BYTE)((m_dwFlags >> 15) & 0x1); }
  void SetHand(BYTE hand);

  void AddMirror(ECMirror* mirror);
  void RemoveMirror(ECMirror* mirror);
  void RemoveMirrors();
  CTypedPtrList<MCEventList, ECBase*>& GetMirrors() { return m_mirrors; }

  // Sharps, flats, mode and hand.
  int operator==(const ECKey& other) const;
  int operator!=(const ECKey& other) const { return !(*this == other); }

 protected:
  CTypedPtrList<MCEventList, ECBase*> m_mirrors;
};
