/*
 * Implements the clef event, with its type in bits 8 to 14 of m_dwFlags and its hand in bit 15,
 * and the time change that keeps a staff's sign cache correct. MoveSignInStaff reaches the cache
 * through two installed function pointers, taking the sign out before the change and filing it
 * again after.
 */
#include "kernwood/kinds/ECClef.h"

#include "kernwood/kinds/ECKey.h"
#include "kernwood/registry/EventRegistry.h"
#include "kinds/KindLinks.h"
#include "kinds/SignMirrors.h"
#include "kinds/SignShared.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(ECClef, ECWithTime, VERSIONABLE_SCHEMA | 2)

namespace {

PFNSTAFFSIGNCACHE s_pfnCache = nullptr;
PFNSTAFFSIGNCACHE s_pfnUncache = nullptr;

}  // namespace

void StoreStaffSignCache(PFNSTAFFSIGNCACHE cache, PFNSTAFFSIGNCACHE uncache, PFNSTAFFSIGNCACHE* previousCache,
                         PFNSTAFFSIGNCACHE* previousUncache) {
  // The old pair is handed out before it is overwritten, so a caller can restore it later. Either
  // output may be null.
  if (previousCache) *previousCache = s_pfnCache;
  if (previousUncache) *previousUncache = s_pfnUncache;
  s_pfnCache = cache;
  s_pfnUncache = uncache;
}

void SetStaffSignCache(PFNSTAFFSIGNCACHE cache, PFNSTAFFSIGNCACHE uncache, PFNSTAFFSIGNCACHE* previousCache,
                       PFNSTAFFSIGNCACHE* previousUncache) {
  InitKernwood();
  StoreStaffSignCache(cache, uncache, previousCache, previousUncache);
}

unsigned char HandOf(ECBase* sign) {
  if (ECClef* clef = dynamic_cast<ECClef*>(sign)) return clef->GetHand();
  if (ECKey* key = dynamic_cast<ECKey*>(sign)) return key->GetHand();
  return 0;
}

void MoveSignInStaff(ECWithTime* sign, MCTime* time, BYTE hand) {
  if (!time) return;
  InitKernwood();
  ECBase* staff = sign->GetAncestor(55, -1);
  // The sign must leave the cache while it still has its old time. Without a staff above it, or
  // without installed functions, only the time changes.
  if (staff && s_pfnUncache) s_pfnUncache(staff, sign, hand);
  // The qualified call goes straight to the base version; ECClef::SetTime would lead back here.
  sign->ECWithTime::SetTime(time);
  if (staff && s_pfnCache) s_pfnCache(staff, sign, hand);
}

ECClef::ECClef() { SetClefType(0); }

ECClef::ECClef(BYTE type) { SetClefType(type); }

ECClef::ECClef(const ECClef& other) : ECWithTime(other) {
  m_dwFlags = WithKindByte(m_dwFlags, KindByteOf(other.m_dwFlags));
}

ECClef::~ECClef() { RemoveMirrors(); }

ECClef& ECClef::operator=(const ECClef& other) {
  ECWithTime::operator=(other);
  // Takes over the type and hand together. The list of mirrors stays with each object.
  m_dwFlags = WithKindByte(m_dwFlags, KindByteOf(other.m_dwFlags));
  return *this;
}

void ECClef::Serialize(CArchive& ar) {
  ECWithTime::Serialize(ar);
  if (ar.IsStoring()) {
    ar << (BYTE)(m_dwFlags >> 8);
    return;
  }
  if (IsOldSignRecord()) {
    // Old records hold type and hand as two bytes. Newer ones hold the packed byte, where type 3
    // with hand 1 is 3 + 128 = 131.
    BYTE type, hand;
    ar >> type >> hand;
    SetClefType(type);
    SetHand(hand);
    return;
  }
  BYTE kind;
  ar >> kind;
  m_dwFlags = WithKindByte(m_dwFlags, kind);
}

ECBase* ECClef::Copy(CObject* source) {
  if (ECClef* other = dynamic_cast<ECClef*>(source)) *this = *other;
  return this;
}

int ECClef::GetEventId() const { return 14; }

int ECClef::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(14, types); }

void ECClef::SetTime(MCTime* time) { MoveSignInStaff(this, time, GetHand()); }

BYTE ECClef::GetClefType() { return (BYTE)((m_dwFlags >> 8) & 0x7F); }

void ECClef::SetClefType(BYTE type) { m_dwFlags = (m_dwFlags & ~(DWORD)0x7F00) | ((DWORD)(type & 0x7F) << 8); }

BYTE ECClef::GetHand() { return (BYTE)((m_dwFlags >> 15) & 0x1); }

void ECClef::SetHand(BYTE hand) { m_dwFlags = (m_dwFlags & ~(DWORD)0x8000) | ((DWORD)(hand & 0x1) << 15); }

void ECClef::AddMirror(ECMirror* mirror) { AddSignMirror(m_mirrors, mirror, this); }

void ECClef::RemoveMirror(ECMirror* mirror) { RemoveSignMirror(m_mirrors, mirror); }

void ECClef::RemoveMirrors() { RemoveSignMirrors(m_mirrors); }

// The mask limits the comparison to type and hand, so clefs at different times can be equal.
int ECClef::operator==(const ECClef& other) const { return ((m_dwFlags ^ other.m_dwFlags) & 0xFF00) == 0; }
