// ECRepeat: a repeat-pattern sign in a measure, with one type code in the
// kind byte.
#pragma once

#include "kernwood/spine/ECBase.h"

class ECRepeat : public ECWithTimeChild {
  DECLARE_SERIAL(ECRepeat)
 public:
  ECRepeat() { SetRepeatType(0); }
  explicit ECRepeat(BYTE type) { SetRepeatType(type); }
  // The word, the time and the type.
  ECRepeat(const ECRepeat& other);
  ~ECRepeat() override;
  // The word and the type.
  ECRepeat& operator=(const ECRepeat& other);

  // The element record, then one byte, the type.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;

  BYTE GetRepeatType() const { return KindByteOf(m_dwFlags); }
  void SetRepeatType(BYTE type) { m_dwFlags = WithKindByte(m_dwFlags, type); }

  // The types alone.
  int operator==(const ECRepeat& other) const { return GetRepeatType() == other.GetRepeatType(); }
  int operator!=(const ECRepeat& other) const { return !(*this == other); }
};
