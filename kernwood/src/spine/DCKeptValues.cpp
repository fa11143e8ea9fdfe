/*
 * Keeps one number and one text with an element, as a data object in the slot of kViewCode that
 * Keep writes and Find reads.
 */
#include "kernwood/spine/DCKeptValues.h"

#include "platform/archive.h"

IMPLEMENT_SERIAL(DCKeptValues, DCBase, VERSIONABLE_SCHEMA | 2)

DCKeptValues::~DCKeptValues() = default;

void DCKeptValues::Serialize(CArchive& ar) {
  DCBase::Serialize(ar);
  if (ar.IsStoring())
    ar << m_nValue << m_strText;
  else
    ar >> m_nValue >> m_strText;
}

DCKeptValues* DCKeptValues::Find(const MCDataArray& data) {
  return dynamic_cast<DCKeptValues*>(data.GetAt(MCDataArray::ViewCodeToIndex(kViewCode)));
}

void DCKeptValues::Keep(MCDataArray& data, DWORD& flags, ECBase* owner, int value, const CString& text) {
  const int slot = MCDataArray::ViewCodeToIndex(kViewCode);
  DCBase* held = data.GetAt(slot);
  DCKeptValues* kept = dynamic_cast<DCKeptValues*>(held);
  // The slot belongs to these values; anything else found there stays.
  if (held && !kept) return;
  // Zero with an empty text means there is nothing to keep, so the object goes instead of being
  // stored empty.
  if (value == 0 && text.IsEmpty()) {
    if (!kept) return;
    data.SetAt(slot, nullptr);
    delete kept;
    // The bit speaks for the whole array, so it is worked out again from the serializable objects
    // that remain.
    flags &= ~(DWORD)0x1;
    for (int i = 0; i < data.GetSize(); ++i) {
      DCBase* other = data.GetAt(i);
      if (other && other->IsSerializable()) flags |= 0x1;
    }
    return;
  }
  if (!kept) {
    kept = new DCKeptValues;
    kept->SetOwner(owner);
    data.SetAtGrow(slot, kept);
  }
  kept->SetDirty(0);
  kept->m_nValue = value;
  kept->m_strText = text;
  flags |= 0x1;
}
