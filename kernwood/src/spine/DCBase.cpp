#include "kernwood/spine/DCBase.h"

#include "kernwood/spine/DataSlots.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"
#include "platform/debug.h"

IMPLEMENT_SERIAL(DCBase, CObject, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(MCDataArray, CObject, 0)

DCBase::DCBase() : m_flags(1), m_pOwner(nullptr) {}

DCBase::DCBase(const DCBase&) : CObject(), m_flags(0), m_pOwner(nullptr) {}

DCBase::~DCBase() = default;

DCBase* DCBase::Copy(CObject* source) {
  if (DCBase* other = dynamic_cast<DCBase*>(source)) *this = *other;
  return this;
}

void DCBase::PostSerialize(CArchive&) {}

int DCBase::IsDirty() { return m_flags.GetBitValue(0); }

void DCBase::SetDirty(int dirty) { m_flags.SetBitValue(0, (unsigned char)(dirty & 0xFF)); }

void DCBase::SetOwner(ECBase* owner) { m_pOwner = owner; }

void DCBase::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << (UINT)m_flags.m_dwFlags << m_flags.GetValue();
    ar.WriteObject(m_pOwner);
    return;
  }
  UINT fieldFlags;
  int value;
  if (ECPerformance::GetActiveVersion() < 3) {
    UINT skipped;  // the old image began with a word of no meaning
    ar >> skipped;
  }
  ar >> fieldFlags >> value;
  m_flags.m_dwFlags = fieldFlags;
  m_flags.SetValue(value);
  m_pOwner = static_cast<ECBase*>(ar.ReadObject(RUNTIME_CLASS(ECBase)));
}

MCDataArray::MCDataArray() : m_pData(nullptr), m_nSize(0), m_inline{} {}

MCDataArray::~MCDataArray() { RemoveAll(); }

void MCDataArray::SetSize(int n) {
  if (n < 0) n = 0;
  if (n == m_nSize) return;
  if (n == 0) {
    RemoveAll();
    return;
  }
  DCBase** slots = n <= kInlineSlots ? m_inline : new DCBase*[n];
  if (slots == m_pData) {
    for (int i = m_nSize; i < n; ++i) slots[i] = nullptr;
  } else {
    for (int i = 0; i < n; ++i) slots[i] = i < m_nSize ? m_pData[i] : nullptr;
    if (OnHeap()) delete[] m_pData;
  }
  m_pData = slots;
  m_nSize = n;
}

DCBase*& MCDataArray::ElementAt(int index) {
  ASSERT(index >= 0 && index < m_nSize);
  if (index < 0 || index >= m_nSize) AfxThrowInvalidArgException();
  return m_pData[index];
}

void MCDataArray::SetAt(int index, DCBase* data) { ElementAt(index) = data; }

void MCDataArray::SetAtGrow(int index, DCBase* data) {
  if (index < 0) AfxThrowInvalidArgException();
  if (index >= m_nSize) SetSize(index + 1);
  m_pData[index] = data;
}

int MCDataArray::Add(DCBase* data) {
  const int index = m_nSize;
  SetAtGrow(index, data);
  return index;
}

void MCDataArray::RemoveAll() {
  if (OnHeap()) delete[] m_pData;
  m_pData = nullptr;
  m_nSize = 0;
}

unsigned char MCDataArray::ViewCodeToIndex(int viewCode) { return dataslots::ViewCodeToIndex(viewCode); }

unsigned char MCDataArray::IndexToViewCode(int index) {
  static const unsigned char kCode[6] = {0, 2, 5, 1, 3, 4};
  return index >= 0 && index < 6 ? kCode[index] : 0;
}

namespace {

// An object reference takes at least its two-byte tag.
const UINT kMinObjectBytes = 2;

// Puts a data object read from the archive into its slot. A slot is filled
// once, and an object belongs to one slot of one element: a second object for
// a slot, or an object that a slot holds already (named again through a
// back-reference), means the data is damaged.
void StoreRead(CArchive& ar, MCDataArray& array, int slot, CObject* object) {
  if (!object) return;
  if (array.GetAt(slot)) {
    TRACE("MCDataArray::Serialize -- two data objects for slot %d\n", slot);
    AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  }
  if (!ar.ClaimObject(object)) {
    TRACE("MCDataArray::Serialize -- a data object that belongs to another slot\n");
    AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  }
  array.SetAtGrow(slot, static_cast<DCBase*>(object));
}

}  // namespace

// Sizes the slots as the stream says, never dropping an object already held.
void MCDataArray::SizeForRead(int n) {
  for (int i = m_nSize - 1; i >= n; --i) {
    if (m_pData[i]) {
      n = i + 1;
      break;
    }
  }
  SetSize(n);
}

void MCDataArray::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    BYTE count = 0, last = 0;
    for (int i = 0; i < m_nSize; ++i) {
      if (m_pData[i] && m_pData[i]->IsSerializable()) {
        ++count;
        last = (BYTE)i;
      }
    }
    ar << count << last;
    for (int i = 0; i < m_nSize; ++i) {
      if (m_pData[i] && m_pData[i]->IsSerializable()) {
        ar << IndexToViewCode(i);
        ar.WriteObject(m_pData[i]);
      }
    }
    return;
  }

  if (ECPerformance::GetActiveVersion() >= 3) {
    BYTE count, last;
    ar >> count >> last;
    ar.CheckCount(count, 1 + kMinObjectBytes);
    SizeForRead(last + 1);
    for (int i = 0; i < count; ++i) {
      BYTE viewCode;
      ar >> viewCode;
      StoreRead(ar, *this, ViewCodeToIndex(viewCode), ar.ReadObject(RUNTIME_CLASS(DCBase)));
    }
    return;
  }

  // The older form: one object reference (or null) per view code from 0.
  const DWORD_PTR count = ar.ReadCount();
  ar.CheckCount(count, kMinObjectBytes);
  int highest = -1;
  for (DWORD_PTR code = 0; code < count && code < 6; ++code)
    if (ViewCodeToIndex((int)code) > highest) highest = ViewCodeToIndex((int)code);
  SizeForRead(highest + 1);
  for (DWORD_PTR code = 0; code < count; ++code) {
    // An object of another class is refused before it is made.
    CObject* object = ar.ReadObject(RUNTIME_CLASS(DCBase));
    if (object && code >= 6) {
      TRACE("MCDataArray::Serialize -- data for unknown view code %u\n", (unsigned)code);
      AfxThrowArchiveException(CArchiveException::badIndex);
    }
    StoreRead(ar, *this, ViewCodeToIndex((int)code), object);
  }
}
