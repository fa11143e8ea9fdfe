/*
 * Packs a key signature into bits 8 to 15 of m_dwFlags, so that copying, storing and comparing it
 * handle a single byte. Moving the key in time and keeping its mirrors are passed on to helpers
 * shared with other signs. The destructor removes the mirrors, and copying a key does not take
 * them over.
 */
#include "kernwood/kinds/ECKey.h"

#include "kernwood/registry/EventRegistry.h"
#include "kinds/SignMirrors.h"
#include "kinds/SignShared.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(ECKey, ECWithTime, VERSIONABLE_SCHEMA | 2)

ECKey::ECKey() { m_dwFlags &= ~(DWORD)0xFF00; }

ECKey::ECKey(BYTE sharps, BYTE flats, BYTE mode) {
  // Cleared first because the setters change just their own bits: 3 sharps, no flats and mode 1
  // then give 0x0300 | 0x4000 = 0x4300.
  m_dwFlags &= ~(DWORD)0xFF00;
  SetNumSharps(sharps);
  SetNumFlats(flats);
  SetMode(mode);
}

ECKey::ECKey(const ECKey& other) : ECWithTime(other) {
  m_dwFlags = WithKindByte(m_dwFlags, KindByteOf(other.m_dwFlags));
}

ECKey::~ECKey() { RemoveMirrors(); }

ECKey& ECKey::operator=(const ECKey& other) {
  ECWithTime::operator=(other);
  m_dwFlags = WithKindByte(m_dwFlags, KindByteOf(other.m_dwFlags));
  return *this;
}

void ECKey::Serialize(CArchive& ar) {
  ECWithTime::Serialize(ar);
  if (ar.IsStoring()) {
    ar << (BYTE)(m_dwFlags >> 8);
    return;
  }
  if (IsOldSignRecord()) {
    short count;
    BYTE unused1, unused2;
    ar >> count >> unused1 >> unused2;
    // The sign of the count picks the accidental: -3 gives magnitude 3 and sets 3 << 11 = 0x1800.
    // Mode and hand end up zero for these records.
    const int magnitude = count < 0 ? -(int)count : (int)count;
    m_dwFlags &= ~(DWORD)0xFF00;
    if (count > 0) SetNumSharps((BYTE)magnitude);
    if (count < 0) SetNumFlats((BYTE)magnitude);
    return;
  }
  BYTE kind;
  ar >> kind;
  m_dwFlags = WithKindByte(m_dwFlags, kind);
}

ECBase* ECKey::Copy(CObject* source) {
  if (ECKey* other = dynamic_cast<ECKey*>(source)) *this = *other;
  return this;
}

int ECKey::GetEventId() const { return 29; }

int ECKey::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(29, types); }

void ECKey::SetTime(MCTime* time) { MoveSignInStaff(this, time, GetHand()); }

// The value is cut to three bits, so 9 is kept as 1. The flats are left as they are.
void ECKey::SetNumSharps(BYTE sharps) { m_dwFlags = (m_dwFlags & ~(DWORD)0x0700) | ((DWORD)(sharps & 0x7) << 8); }

void ECKey::SetNumFlats(BYTE flats) { m_dwFlags = (m_dwFlags & ~(DWORD)0x3800) | ((DWORD)(flats & 0x7) << 11); }

void ECKey::SetMode(int mode) { m_dwFlags = (m_dwFlags & ~(DWORD)0x4000) | ((DWORD)(mode & 0x1) << 14); }

void ECKey::SetHand(BYTE hand) { m_dwFlags = (m_dwFlags & ~(DWORD)0x8000) | ((DWORD)(hand & 0x1) << 15); }

void ECKey::AddMirror(ECMirror* mirror) { AddSignMirror(m_mirrors, mirror, this); }

void ECKey::RemoveMirror(ECMirror* mirror) { RemoveSignMirror(m_mirrors, mirror); }

void ECKey::RemoveMirrors() { RemoveSignMirrors(m_mirrors); }

// The hand bit takes part, so the same signature on different hands compares unequal.
int ECKey::operator==(const ECKey& other) const { return ((m_dwFlags ^ other.m_dwFlags) & 0xFF00) == 0; }
