/*
 * Implements three small score events whose type and options are packed into bits 8 to 15 of
 * m_dwFlags and stored in the archive as one byte. ECBarline fits in that byte completely. The
 * group id of ECBrac and the text of ECFlowControl do not go into the stream here: their setters
 * hand them to DCKeptValues, and Serialize looks them up again through m_data after the base part
 * has been read.
 */
#include "kernwood/kinds/ECBarline.h"

#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/DCKeptValues.h"
#include "kernwood/spine/ECPerformance.h"
#include "kinds/KindLinks.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(ECBarline, ECBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECBrac, ECBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECFlowControl, ECWithTimeChild, VERSIONABLE_SCHEMA | 2)

namespace {

BYTE ReadByte(CArchive& ar) {
  BYTE value;
  ar >> value;
  return value;
}

}  // namespace

// An event that is no flow control gives 0, which is also the type a default ECFlowControl has, so
// 0 alone does not tell the two apart.
BYTE ReadFlowType(ECBase* event) {
  ECFlowControl* flow = dynamic_cast<ECFlowControl*>(event);
  return flow ? flow->GetFlowControlType() : 0;
}

// ---------------------------------------------------------------------------
// ECBarline

ECBarline::ECBarline() { m_dwFlags = WithKindByte(m_dwFlags, 0); }

ECBarline::ECBarline(const ECBarline& other) : ECBase(other) { *this = other; }

ECBarline::~ECBarline() = default;

// Copies the type and position only and does not call the ECBase assignment. The const_cast is
// needed because the getters are not const.
ECBarline& ECBarline::operator=(const ECBarline& other) {
  ECBarline& source = const_cast<ECBarline&>(other);
  SetBarlineType(source.GetBarlineType());
  SetBarlinePos(source.GetBarlinePos());
  return *this;
}

void ECBarline::Serialize(CArchive& ar) {
  ECBase::Serialize(ar);
  if (ar.IsStoring()) {
    // Type and position share this byte: type 5 at position 2 is written as 5 + (2 << 6) = 133.
    ar << (BYTE)(m_dwFlags >> 8);
    return;
  }
  if (ECPerformance::GetActiveVersion() < 3) {
    // Documents before version 3 hold type and position as two bytes, in this order. Separate
    // statements keep the reads in sequence.
    const BYTE type = ReadByte(ar);
    const BYTE pos = ReadByte(ar);
    SetBarlineType(type);
    SetBarlinePos(pos);
    return;
  }
  m_dwFlags = WithKindByte(m_dwFlags, ReadByte(ar));
}

ECBase* ECBarline::Copy(CObject* source) {
  if (ECBarline* other = dynamic_cast<ECBarline*>(source)) *this = *other;
  return this;
}

int ECBarline::GetEventId() const { return 5; }

int ECBarline::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(5, types); }

BYTE ECBarline::GetBarlineType() { return (BYTE)((m_dwFlags >> 8) & 0x3F); }

// Only six bits are kept, so that a large type cannot spill into the position bits above: 70 is
// stored as 6.
void ECBarline::SetBarlineType(BYTE type) { m_dwFlags = (m_dwFlags & ~(DWORD)0x3F00) | ((DWORD)(type & 0x3F) << 8); }

BYTE ECBarline::GetBarlinePos() { return (BYTE)((m_dwFlags >> 14) & 0x3); }

void ECBarline::SetBarlinePos(BYTE pos) { m_dwFlags = (m_dwFlags & ~(DWORD)0xC000) | ((DWORD)(pos & 0x3) << 14); }

int ECBarline::operator==(const ECBarline& other) const {
  ECBarline& self = const_cast<ECBarline&>(*this);
  ECBarline& source = const_cast<ECBarline&>(other);
  return self.GetBarlineType() == source.GetBarlineType() && self.GetBarlinePos() == source.GetBarlinePos();
}

// ---------------------------------------------------------------------------
// ECBrac

ECBrac::ECBrac() : m_nGroupID(0) { m_dwFlags = WithKindByte(m_dwFlags, 0); }

ECBrac::ECBrac(BYTE type) : m_nGroupID(0) {
  m_dwFlags = WithKindByte(m_dwFlags, 0);
  SetBracType(type);
}

ECBrac::ECBrac(const ECBrac& other) : ECBase(other), m_nGroupID(0) { *this = other; }

ECBrac::~ECBrac() = default;

ECBrac& ECBrac::operator=(const ECBrac& other) {
  ECBrac& source = const_cast<ECBrac&>(other);
  SetBracType(source.GetBracType());
  // Using the setter instead of copying the field also passes the id to DCKeptValues under this
  // object's own m_data.
  SetGroupID((BYTE)source.GetGroupID(), source.GetPrimary());
  return *this;
}

void ECBrac::Serialize(CArchive& ar) {
  ECBase::Serialize(ar);
  if (ar.IsStoring()) {
    ar << (BYTE)(m_dwFlags >> 8);
    return;
  }
  // The byte restores the type and the primary bit. The group id comes from the kept values, or is
  // 0 when none are found.
  m_dwFlags = WithKindByte(m_dwFlags, ReadByte(ar));
  const DCKeptValues* kept = DCKeptValues::Find(m_data);
  m_nGroupID = kept ? (BYTE)kept->GetValue() : 0;
}

ECBase* ECBrac::Copy(CObject* source) {
  if (ECBrac* other = dynamic_cast<ECBrac*>(source)) *this = *other;
  return this;
}

int ECBrac::GetEventId() const { return 8; }

int ECBrac::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(8, types); }

BYTE ECBrac::GetBracType() { return (BYTE)((m_dwFlags >> 8) & 0x7F); }

void ECBrac::SetBracType(BYTE type) { m_dwFlags = (m_dwFlags & ~(DWORD)0x7F00) | ((DWORD)(type & 0x7F) << 8); }

int ECBrac::GetGroupID() { return m_nGroupID; }

int ECBrac::GetPrimary() { return (int)((m_dwFlags >> 15) & 0x1); }

// Only the lowest bit of primary counts, so 1 sets the flag and 2 clears it. The flag is written
// before Keep, which is given m_dwFlags.
void ECBrac::SetGroupID(BYTE id, int primary) {
  m_nGroupID = id;
  m_dwFlags = (m_dwFlags & ~(DWORD)0x8000) | ((DWORD)(primary & 0x1) << 15);
  DCKeptValues::Keep(m_data, m_dwFlags, this, id, CString());
}

int ECBrac::operator==(const ECBrac& other) const {
  ECBrac& self = const_cast<ECBrac&>(*this);
  ECBrac& source = const_cast<ECBrac&>(other);
  return self.GetBracType() == source.GetBracType() && self.GetGroupID() == source.GetGroupID() &&
         self.GetPrimary() == source.GetPrimary();
}

// ---------------------------------------------------------------------------
// ECFlowControl

void ECFlowControl::InitECFlowControl() {
  SetFlowControlType(0);
  m_nEndingNumber = 1;
  m_nSequenceNumber = 0;
  m_strText.Empty();
}

ECFlowControl::ECFlowControl() { InitECFlowControl(); }

ECFlowControl::ECFlowControl(BYTE type) {
  InitECFlowControl();
  SetFlowControlType(type);
}

ECFlowControl::ECFlowControl(const ECFlowControl& other) : ECWithTimeChild(other) {
  InitECFlowControl();
  *this = other;
}

ECFlowControl::~ECFlowControl() = default;

ECFlowControl& ECFlowControl::operator=(const ECFlowControl& other) {
  ECWithTimeChild::operator=(other);
  SetFlowControlType(other.GetFlowControlType());
  m_nEndingNumber = other.m_nEndingNumber;
  m_nSequenceNumber = other.m_nSequenceNumber;
  SetText(other.m_strText);
  return *this;
}

void ECFlowControl::Serialize(CArchive& ar) {
  ECWithTimeChild::Serialize(ar);
  if (ar.IsStoring()) {
    const BYTE type = GetFlowControlType();
    ar << type;
    // Only types 2 and 14 are followed by a number. The reading branch tests the same types, and
    // the two must change together or later reads start at the wrong byte.
    if (type == 2) ar << m_nEndingNumber;
    if (type == 14) ar << m_nSequenceNumber;
    return;
  }
  const BYTE type = ReadByte(ar);
  SetFlowControlType(type);
  if (type == 2) {
    // Before version 1 the ending number took a single byte; later documents use the full width of
    // the field.
    if (ECPerformance::GetActiveVersion() < 1)
      m_nEndingNumber = ReadByte(ar);
    else
      ar >> m_nEndingNumber;
  }
  if (type == 14) ar >> m_nSequenceNumber;
  const DCKeptValues* kept = DCKeptValues::Find(m_data);
  m_strText = kept ? kept->GetText() : CString();
}

ECBase* ECFlowControl::Copy(CObject* source) {
  if (ECFlowControl* other = dynamic_cast<ECFlowControl*>(source)) *this = *other;
  return this;
}

int ECFlowControl::GetEventId() const { return 24; }

int ECFlowControl::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(24, types); }

// Falls back to the standard string for the type without storing it. Since operator== compares
// m_strText, an event with no text differs from one that was given the same string explicitly.
CString ECFlowControl::GetText() { return m_strText.IsEmpty() ? GetFlowString(GetFlowControlType()) : m_strText; }

void ECFlowControl::SetText(const CString& text) {
  m_strText = text;
  DCKeptValues::Keep(m_data, m_dwFlags, this, 0, text);
}

int ECFlowControl::operator==(const ECFlowControl& other) const {
  return GetFlowControlType() == other.GetFlowControlType() && m_nEndingNumber == other.m_nEndingNumber &&
         m_nSequenceNumber == other.m_nSequenceNumber && m_strText == other.m_strText;
}
