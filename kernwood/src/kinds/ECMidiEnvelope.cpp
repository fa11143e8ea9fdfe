/*
 * Gives each kind of MIDI control envelope its value range, default value, identity and record on
 * top of the shared ECEnvelope behaviour. Several of them keep a small setting, such as a
 * controller number, a key or a 14-bit switch, in the kind byte of m_dwFlags, which is copied and
 * saved separately from the base data. Patch values pack three 7-bit numbers into one float. The
 * NRPN and RPN envelopes do not save their parameter number but take it from their points, so the
 * base must load the points first.
 */
#include "kernwood/kinds/ECMidiEnvelope.h"

#include <cmath>

#include "kernwood/kinds/ECMidiPoint.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(ECControllerEnv, ECEnvelope, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECChanPressureEnv, ECEnvelope, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECPatchEnv, ECEnvelope, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECPitchBendEnv, ECEnvelope, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECPolyPressureEnv, ECEnvelope, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECNRPNEnv, ECEnvelope, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECRPNEnv, ECEnvelope, VERSIONABLE_SCHEMA | 2)

namespace {

// Only the kind byte goes into the record. On loading it is merged into the flags, so the other
// bits keep the values they have at that moment.
void SerializeKind(CArchive& ar, DWORD& flags) {
  if (ar.IsStoring()) {
    ar << KindByteOf(flags);
    return;
  }
  BYTE kind;
  ar >> kind;
  flags = WithKindByte(flags, kind);
}

// A packed value truncated to a whole number; below 0 and NaN count as 0.
DWORD PatchNumber(float value) {
  // Written as a negated comparison so that NaN, which fails every ordered comparison, is caught
  // together with the negatives. The upper test keeps the cast within the DWORD range.
  if (!(value >= 0.0f)) return 0;
  if (value >= 4294967295.0f) return 0xFFFFFFFFu;
  return (DWORD)value;
}

bool IsDataByte(int v) { return v >= 0 && v <= 127; }

// The parameter number of a loaded parameter envelope: its record does not
// hold one, but each of its points does.
bool FirstPointNumber(CTypedPtrList<MCEventList, ECBase*>& points, BYTE& first, BYTE& second) {
  // Takes the number from the first NRPN or RPN point and skips children of other classes. An
  // empty list returns false and leaves both outputs unset, so the caller must test the result.
  for (POSITION pos = points.GetHeadPosition(); pos;) {
    ECBase* point = points.GetNext(pos);
    if (ECNRPNPoint* nrpn = dynamic_cast<ECNRPNPoint*>(point)) {
      nrpn->GetNRPNValue(first, second);
      return true;
    }
    if (ECRPNPoint* rpn = dynamic_cast<ECRPNPoint*>(point)) {
      rpn->GetRPNValue(first, second);
      return true;
    }
  }
  return false;
}

// The parameter number of an NRPN or RPN envelope: stored only when both
// bytes are data bytes.
void SetParameterNumber(int first, int second, BYTE& storedFirst, BYTE& storedSecond) {
  // The arguments are ints so that a value such as 200 is seen before it is narrowed to a byte. If
  // either one is out of range, the stored pair stays whole and unchanged.
  if (!IsDataByte(first) || !IsDataByte(second)) return;
  storedFirst = (BYTE)first;
  storedSecond = (BYTE)second;
}

// After loading an NRPN or RPN envelope: the number its first point holds.
void LoadParameterNumber(CTypedPtrList<MCEventList, ECBase*>& points, BYTE& storedFirst, BYTE& storedSecond) {
  // Zeroed first, so an envelope loaded without usable points gets 0, 0 and not the number this
  // object had before.
  storedFirst = storedSecond = 0;
  BYTE first, second;
  if (FirstPointNumber(points, first, second)) SetParameterNumber(first, second, storedFirst, storedSecond);
}

}  // namespace

// ---------------------------------------------------------------------------
// ECControllerEnv

ECControllerEnv::ECControllerEnv() { SetLimits(0.0f, 127.0f); }

ECControllerEnv::ECControllerEnv(const ECControllerEnv& other) : ECEnvelope(other) { *this = other; }

ECControllerEnv::~ECControllerEnv() = default;

ECControllerEnv& ECControllerEnv::operator=(const ECControllerEnv& other) {
  ECEnvelope::operator=(other);
  m_dwFlags = WithKindByte(m_dwFlags, KindByteOf(other.m_dwFlags));
  return *this;
}

ECBase* ECControllerEnv::Copy(CObject* source) {
  if (ECControllerEnv* other = dynamic_cast<ECControllerEnv*>(source)) *this = *other;
  return this;
}

int ECControllerEnv::GetEventId() const { return 19; }

void ECControllerEnv::SetControllerType(int type) {
  // The low seven bits of the kind byte hold the controller number and the top bit the 14-bit
  // switch, which is kept here: controller 7 with the switch on is 0x87. Numbers from 120 up are
  // channel mode messages in MIDI and are not stored.
  if (type >= 0 && type <= 119) m_dwFlags = WithKindByte(m_dwFlags, (BYTE)((KindByteOf(m_dwFlags) & 0x80) | type));
  float value = 0.0f;
  // Volume (7) and expression (11) default to full, balance (8) and pan (10) to the centre, and
  // other types to 0.
  if (type == 7 || type == 11)
    value = 127.0f;
  else if (type == 8 || type == 10)
    value = 64.0f;
  SetDefaultValue(value);
}

void ECControllerEnv::Set14Bit(int on) {
  const BYTE kind = KindByteOf(m_dwFlags);
  // Only the lowest bit of on counts, so 2 switches it off. The controller number in the other
  // seven bits is kept, and the limits change along with the switch: 16383 is the largest 14-bit
  // value.
  m_dwFlags = WithKindByte(m_dwFlags, (BYTE)((on & 1) ? (kind | 0x80) : (kind & 0x7F)));
  SetLimits(0.0f, (on & 1) ? 16383.0f : 127.0f);
}

void ECControllerEnv::Serialize(CArchive& ar) {
  ECEnvelope::Serialize(ar);
  SerializeKind(ar, m_dwFlags);
}

// ---------------------------------------------------------------------------
// Channel pressure, patch, pitch bend

ECChanPressureEnv::ECChanPressureEnv() { SetLimits(0.0f, 127.0f); }
ECChanPressureEnv::~ECChanPressureEnv() = default;
void ECChanPressureEnv::Serialize(CArchive& ar) { ECEnvelope::Serialize(ar); }

ECBase* ECChanPressureEnv::Copy(CObject* source) {
  if (ECChanPressureEnv* other = dynamic_cast<ECChanPressureEnv*>(source)) *this = *other;
  return this;
}

int ECChanPressureEnv::GetEventId() const { return 11; }

ECPatchEnv::~ECPatchEnv() = default;
void ECPatchEnv::Serialize(CArchive& ar) { ECEnvelope::Serialize(ar); }

ECBase* ECPatchEnv::Copy(CObject* source) {
  if (ECPatchEnv* other = dynamic_cast<ECPatchEnv*>(source)) *this = *other;
  return this;
}

int ECPatchEnv::GetEventId() const { return 42; }

float ECPatchEnv::MakePatchValue(BYTE msb, BYTE lsb, BYTE program) {
  // Bank and program are laid out as 7 + 7 + 7 bits. Bank 1, 2 with program 5 gives 16384 + 256 +
  // 5 = 16645. The largest result, 2097151, needs 21 bits, so a float holds it exactly.
  return (float)((msb & 0x7F) * 16384 + (lsb & 0x7F) * 128 + (program & 0x7F));
}

// Undoes MakePatchValue by shift and mask: 16645 >> 14 is 1, (16645 >> 7) & 0x7F is 2 and 16645 &
// 0x7F is 5. A negative or NaN value reads as bank 0, 0 and program 0.
DWORD ECPatchEnv::GetBankMSB(float value) { return (PatchNumber(value) >> 14) & 0x7F; }
DWORD ECPatchEnv::GetBankLSB(float value) { return (PatchNumber(value) >> 7) & 0x7F; }
DWORD ECPatchEnv::GetProgram(float value) { return PatchNumber(value) & 0x7F; }

int ECPatchEnv::GetPatch(MCTime& time, DWORD& msb, DWORD& lsb, DWORD& program) {
  float value;
  // One envelope value carries the three numbers, so a single lookup keeps them consistent with
  // one another; its result is passed on to the caller.
  const int changed = GetValue(time, value, 0);
  msb = GetBankMSB(value);
  lsb = GetBankLSB(value);
  program = GetProgram(value);
  return changed;
}

void ECPatchEnv::SetPatch(MCTime&, DWORD&, DWORD&, DWORD&) {}

ECPitchBendEnv::ECPitchBendEnv() {
  SetLimits(0.0f, 16383.0f);
  // 8192 is the middle of the 14-bit range, which in MIDI means no bend.
  SetDefaultValue(8192.0f);
}

ECPitchBendEnv::~ECPitchBendEnv() = default;
void ECPitchBendEnv::Serialize(CArchive& ar) { ECEnvelope::Serialize(ar); }

ECBase* ECPitchBendEnv::Copy(CObject* source) {
  if (ECPitchBendEnv* other = dynamic_cast<ECPitchBendEnv*>(source)) *this = *other;
  return this;
}

int ECPitchBendEnv::GetEventId() const { return 46; }

// ---------------------------------------------------------------------------
// ECPolyPressureEnv

ECPolyPressureEnv::ECPolyPressureEnv() { SetLimits(0.0f, 127.0f); }

ECPolyPressureEnv::ECPolyPressureEnv(const ECPolyPressureEnv& other) : ECEnvelope(other) { *this = other; }

ECPolyPressureEnv::~ECPolyPressureEnv() = default;

ECPolyPressureEnv& ECPolyPressureEnv::operator=(const ECPolyPressureEnv& other) {
  ECEnvelope::operator=(other);
  // The kind byte holds the key of this envelope, so the copy stays bound to the same key.
  m_dwFlags = WithKindByte(m_dwFlags, KindByteOf(other.m_dwFlags));
  return *this;
}

ECBase* ECPolyPressureEnv::Copy(CObject* source) {
  if (ECPolyPressureEnv* other = dynamic_cast<ECPolyPressureEnv*>(source)) *this = *other;
  return this;
}

int ECPolyPressureEnv::GetEventId() const { return 48; }

void ECPolyPressureEnv::SetKey(int key) {
  // A key outside 0 to 127 is ignored and the old one stays.
  if (IsDataByte(key)) m_dwFlags = WithKindByte(m_dwFlags, (BYTE)key);
}

void ECPolyPressureEnv::Serialize(CArchive& ar) {
  ECEnvelope::Serialize(ar);
  SerializeKind(ar, m_dwFlags);
}

// ---------------------------------------------------------------------------
// ECNRPNEnv

ECNRPNEnv::ECNRPNEnv() : m_nFirst(0), m_nSecond(0) {
  // A kind byte of 1 means 14-bit values and must agree with the limit set below; Set14Bit changes
  // the two together.
  m_dwFlags = WithKindByte(m_dwFlags, 1);
  SetLimits(0.0f, 16383.0f);
}

ECNRPNEnv::ECNRPNEnv(const ECNRPNEnv& other) : ECEnvelope(other), m_nFirst(0), m_nSecond(0) { *this = other; }

ECNRPNEnv::~ECNRPNEnv() = default;

ECNRPNEnv& ECNRPNEnv::operator=(const ECNRPNEnv& other) {
  ECEnvelope::operator=(other);
  m_dwFlags = WithKindByte(m_dwFlags, KindByteOf(other.m_dwFlags));
  m_nFirst = other.m_nFirst;
  m_nSecond = other.m_nSecond;
  return *this;
}

ECBase* ECNRPNEnv::Copy(CObject* source) {
  if (ECNRPNEnv* other = dynamic_cast<ECNRPNEnv*>(source)) *this = *other;
  return this;
}

int ECNRPNEnv::GetEventId() const { return 38; }

void ECNRPNEnv::SetNRPNType(int first, int second) { SetParameterNumber(first, second, m_nFirst, m_nSecond); }

void ECNRPNEnv::Set14Bit(int on) {
  // Here the whole kind byte is the switch, unlike in the controller envelope, where it shares the
  // byte with a number. The low byte of on is stored as given, so 2 counts as on and 256 as off.
  m_dwFlags = WithKindByte(m_dwFlags, (BYTE)(on & 0xFF));
  SetLimits(0.0f, (on & 0xFF) ? 16383.0f : 127.0f);
}

void ECNRPNEnv::Serialize(CArchive& ar) {
  ECEnvelope::Serialize(ar);
  SerializeKind(ar, m_dwFlags);
  // This must follow the base call, which loads the points that the number is read from. An
  // envelope saved without points therefore comes back with the number 0, 0.
  if (ar.IsLoading()) LoadParameterNumber(m_children, m_nFirst, m_nSecond);
}

// ---------------------------------------------------------------------------
// ECRPNEnv

ECRPNEnv::ECRPNEnv() : m_nFirst(0), m_nSecond(0) {
  m_dwFlags = WithKindByte(m_dwFlags, 1);
  SetLimits(0.0f, 16383.0f);
}

// The number is set to 0, 0 and then replaced by the assignment, which also carries over the kind
// byte.
ECRPNEnv::ECRPNEnv(const ECRPNEnv& other) : ECEnvelope(other), m_nFirst(0), m_nSecond(0) { *this = other; }

ECRPNEnv::~ECRPNEnv() = default;

ECRPNEnv& ECRPNEnv::operator=(const ECRPNEnv& other) {
  ECEnvelope::operator=(other);
  m_dwFlags = WithKindByte(m_dwFlags, KindByteOf(other.m_dwFlags));
  m_nFirst = other.m_nFirst;
  m_nSecond = other.m_nSecond;
  return *this;
}

ECBase* ECRPNEnv::Copy(CObject* source) {
  if (ECRPNEnv* other = dynamic_cast<ECRPNEnv*>(source)) *this = *other;
  return this;
}

int ECRPNEnv::GetEventId() const { return 52; }

// A pair with a byte outside 0 to 127 is dropped without notice, and the earlier number stays.
void ECRPNEnv::SetRPNType(int first, int second) { SetParameterNumber(first, second, m_nFirst, m_nSecond); }

void ECRPNEnv::Set14Bit(int on) {
  m_dwFlags = WithKindByte(m_dwFlags, (BYTE)(on & 0xFF));
  // The limits follow the switch: 14 bits reach 16383, 7 bits reach 127.
  SetLimits(0.0f, (on & 0xFF) ? 16383.0f : 127.0f);
}

void ECRPNEnv::Serialize(CArchive& ar) {
  ECEnvelope::Serialize(ar);
  SerializeKind(ar, m_dwFlags);
  // As with NRPN, the number is not in the record itself and is recovered from the points once
  // they are loaded.
  if (ar.IsLoading()) LoadParameterNumber(m_children, m_nFirst, m_nSecond);
}
