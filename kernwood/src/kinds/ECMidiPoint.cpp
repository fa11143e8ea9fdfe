/*
 * Copies, compares and archives the points that MIDI envelopes hold, such as controller changes,
 * pedals, transposes and program changes, and also system messages. A Serialize method that adds
 * fields runs its base class first and then its own fields, so the chain of calls fixes the byte
 * order of a record, and moving a call changes the archive format. Version tests matter when
 * loading, where they tell which bytes an older record lacks. Copy takes an untyped source, checks
 * its class and hands over to the class's assignment. Several classes keep their type in a byte of
 * m_dwFlags, so copying and archiving handle that byte separately.
 */
#include "kernwood/kinds/ECMidiPoint.h"

#include <cmath>

#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kinds/KindLinks.h"
#include "platform/archive.h"
#include "spine/ElementShared.h"

// The macro ties the class name to a factory, which the archive uses to create the object before
// its Serialize runs. It therefore needs a default constructor, and renaming a class here would
// stop existing archives from finding it.
IMPLEMENT_SERIAL(ECControlChange, ECEnvPoint, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECBankMSB, ECControlChange, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECBankLSB, ECControlChange, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECChannelMode, ECControlChange, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECDynamic, ECControlChange, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECPan, ECControlChange, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECPedal, ECControlChange, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECTranspose, ECEnvPoint, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECChannelPressure, ECEnvPoint, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECPitchBend, ECEnvPoint, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECPolyPressure, ECEnvPoint, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECProgramChange, ECEnvPoint, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECNRPNPoint, ECEnvPoint, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECRPNPoint, ECEnvPoint, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECSystemMessage, ECWithTime, VERSIONABLE_SCHEMA | 2)

namespace {

// Serves both directions, so a field is written and read at the same place in the record. Loading
// overwrites the value passed in, which is why callers whose byte sits inside other data pass a
// local and store it back afterwards.
void SerializeByte(CArchive& ar, BYTE& value) {
  if (ar.IsStoring())
    ar << value;
  else
    ar >> value;
}

// Copies that keep the kind byte.

}  // namespace

// Gives 0 for null and for an event that is not an ECDynamic. A caller cannot tell this from a
// dynamic whose type is 0.
BYTE ReadDynamicType(ECBase* event) {
  ECDynamic* dynamic = dynamic_cast<ECDynamic*>(event);
  return dynamic ? dynamic->GetDynamicType() : 0;
}

// ---------------------------------------------------------------------------
// ECControlChange and the kinds that share its record

ECControlChange::ECControlChange() : m_nController(0) {}
ECControlChange::ECControlChange(BYTE controller) : m_nController(controller) {}
ECControlChange::ECControlChange(const ECControlChange& other)
    : ECEnvPoint(other), m_nController(other.m_nController) {}
ECControlChange::~ECControlChange() = default;

ECControlChange& ECControlChange::operator=(const ECControlChange& other) {
  ECEnvPoint::operator=(other);
  m_nController = other.m_nController;
  return *this;
}

// A null source or one of another class leaves this object unchanged. The return value is this
// object either way, so it does not tell whether anything was copied. A source of a derived class
// is accepted, but only its ECControlChange part comes across.
ECBase* ECControlChange::Copy(CObject* source) {
  if (ECControlChange* other = dynamic_cast<ECControlChange*>(source)) *this = *other;
  return this;
}

// Derived kinds override this with a number of their own, such as 4 for ECBankMSB and 41 for
// ECPan. Code elsewhere switches on the id before it casts, so two classes must not share one.
int ECControlChange::GetEventId() const { return 18; }

void ECControlChange::Serialize(CArchive& ar) {
  ECEnvPoint::Serialize(ar);
  // Records older than version 3 have no controller byte. Loading one leaves m_nController as it
  // was, which is 0 after default construction, and reading it anyway would eat the first byte of
  // whatever follows.
  if (ar.IsStoring() || ReadVersion(ar) >= 3) SerializeByte(ar, m_nController);
}

ECBankMSB::~ECBankMSB() = default;
int ECBankMSB::GetEventId() const { return 4; }

ECBankLSB::~ECBankLSB() = default;
int ECBankLSB::GetEventId() const { return 3; }

ECPan::~ECPan() = default;
int ECPan::GetEventId() const { return 41; }
void ECPan::Serialize(CArchive& ar) { ECControlChange::Serialize(ar); }

// ---------------------------------------------------------------------------
// ECChannelMode

ECChannelMode::ECChannelMode() : m_nType(kOmniOnPoly) {}

ECChannelMode::ECChannelMode(const ECChannelMode& other) : ECControlChange(other), m_nType(other.m_nType) {}

ECChannelMode::~ECChannelMode() = default;

ECChannelMode& ECChannelMode::operator=(const ECChannelMode& other) {
  ECControlChange::operator=(other);
  m_nType = other.m_nType;
  return *this;
}

ECBase* ECChannelMode::Copy(CObject* source) {
  if (ECChannelMode* other = dynamic_cast<ECChannelMode*>(source)) *this = *other;
  return this;
}

int ECChannelMode::GetEventId() const { return 9; }

// A type at or above kTypeCount is ignored without notice and the previous one stays.
void ECChannelMode::SetChannelModeType(BYTE type) {
  if (type < kTypeCount) m_nType = type;
}

void ECChannelMode::Serialize(CArchive& ar) {
  // Before version 4 the record held just the ECWithTime part. Returning here keeps the reader
  // from taking bytes that belong to the next object, and m_nType keeps the value it had,
  // kOmniOnPoly for a newly constructed object. Storing skips this branch and writes the full
  // form.
  if (ar.IsLoading() && ReadVersion(ar) < 4) {
    ECWithTime::Serialize(ar);
    return;
  }
  ECControlChange::Serialize(ar);
  SerializeByte(ar, m_nType);
}

// ---------------------------------------------------------------------------
// ECDynamic

ECDynamic::ECDynamic() : m_duration(0.0f) { SetKindByte(5); }

// The type goes into the kind byte of the flags; there is no separate member for it.
ECDynamic::ECDynamic(BYTE type, MCTime duration) : m_duration(duration) { SetKindByte(type); }

ECDynamic::ECDynamic(const ECDynamic& other)
    : ECControlChange(other), m_duration(other.m_duration), m_strText(other.m_strText) {
  // Takes the kind byte from the source explicitly, so the copy's type does not depend on how the
  // base class copies flags.
  m_dwFlags = WithKindByte(m_dwFlags, KindByteOf(other.m_dwFlags));
}

ECDynamic::~ECDynamic() = default;

ECDynamic& ECDynamic::operator=(const ECDynamic& other) {
  ECControlChange::operator=(other);
  // Has to come after the base assignment, so that the kind byte ends up as the source's whatever
  // the base did to the flags.
  m_dwFlags = WithKindByte(m_dwFlags, KindByteOf(other.m_dwFlags));
  m_strText = other.m_strText;
  return *this;
}

ECBase* ECDynamic::Copy(CObject* source) {
  if (ECDynamic* other = dynamic_cast<ECDynamic*>(source)) *this = *other;
  return this;
}

int ECDynamic::GetEventId() const { return 21; }

// Null is ignored and the old duration stays. The value is copied, so the caller keeps its own
// object.
void ECDynamic::SetDuration(MCTime* duration) {
  if (duration) m_duration = *duration;
}

void ECDynamic::PostSerialize(CArchive& ar) { ECControlChange::PostSerialize(ar); }

BYTE ECDynamic::GetDynamicType() { return GetKindByte(); }
void ECDynamic::SetDynamicType(BYTE type) { SetKindByte(type); }
// A text of its own wins over the standard string for the kind. Setting an empty text therefore
// brings the standard string back, and it then follows later changes of type.
CString ECDynamic::GetText() { return m_strText.IsEmpty() ? GetDynamicString(GetKindByte()) : m_strText; }
void ECDynamic::SetText(const CString& text) { m_strText = text; }

// Compares the stored text, not what GetText returns. A dynamic with no text differs from one
// whose text was set to the standard string, though both display the same. Time and controller
// play no part.
int ECDynamic::operator==(const ECDynamic& other) const {
  return GetKindByte() == other.GetKindByte() && m_duration == other.m_duration && m_strText == other.m_strText;
}

void ECDynamic::Serialize(CArchive& ar) {
  ECControlChange::Serialize(ar);
  // The kind byte sits inside the flags, so it travels through a local. When storing, the same
  // value is simply put back.
  BYTE type = GetKindByte();
  SerializeByte(ar, type);
  SetKindByte(type);
  // The duration is in the record only for types that have one, so the type must be read first.
  // For other types a load leaves m_duration untouched. Changing what HasDuration answers for a
  // type changes the layout of its records.
  if (HasDuration(type)) m_duration.Serialize(ar, ReadVersion(ar));
  if (ar.IsStoring())
    ar << m_strText;
  else
    ar >> m_strText;
}

// ---------------------------------------------------------------------------
// ECPedal

ECPedal::ECPedal() : m_duration(4.0f) {}

ECPedal::ECPedal(BYTE type, MCTime duration) : m_duration(duration) { SetPedalType(type); }

ECPedal::ECPedal(const ECPedal& other) : ECControlChange(other), m_duration(other.m_duration) {
  // As in ECDynamic, the pedal's type lives in the flags and is carried over on its own.
  m_dwFlags = WithKindByte(m_dwFlags, KindByteOf(other.m_dwFlags));
}

ECPedal::~ECPedal() = default;

ECPedal& ECPedal::operator=(const ECPedal& other) {
  ECControlChange::operator=(other);
  m_dwFlags = WithKindByte(m_dwFlags, KindByteOf(other.m_dwFlags));
  return *this;
}

ECBase* ECPedal::Copy(CObject* source) {
  if (ECPedal* other = dynamic_cast<ECPedal*>(source)) *this = *other;
  return this;
}

int ECPedal::GetEventId() const { return 43; }

void ECPedal::SetDuration(MCTime* duration) {
  if (duration) m_duration = *duration;
}

// Two pedals at different times or with different controllers still compare equal when type and
// duration agree.
int ECPedal::operator==(const ECPedal& other) const {
  return GetPedalType() == other.GetPedalType() && m_duration == other.m_duration;
}

void ECPedal::Serialize(CArchive& ar) {
  ECControlChange::Serialize(ar);
  // Archives the whole kind byte rather than the result of GetPedalType. The duration follows for
  // every type, unlike in ECDynamic, where it depends on the type.
  BYTE kind = GetKindByte();
  SerializeByte(ar, kind);
  SetKindByte(kind);
  m_duration.Serialize(ar, ReadVersion(ar));
}

// ---------------------------------------------------------------------------
// ECTranspose

ECTranspose::ECTranspose() : m_duration(4.0f) {}

// The type is set in the body, after the base class has been built, because it is stored through a
// setter and not in a member of its own.
ECTranspose::ECTranspose(BYTE type, MCTime duration) : m_duration(duration) { SetTransposeType(type); }

ECTranspose::ECTranspose(const ECTranspose& other) : ECEnvPoint(other), m_duration(other.m_duration) {
  m_dwFlags = WithKindByte(m_dwFlags, KindByteOf(other.m_dwFlags));
}

ECTranspose::~ECTranspose() = default;

ECTranspose& ECTranspose::operator=(const ECTranspose& other) {
  ECEnvPoint::operator=(other);
  // Runs after the base assignment for the same reason as in ECDynamic: the last write to the kind
  // byte must be the source's.
  m_dwFlags = WithKindByte(m_dwFlags, KindByteOf(other.m_dwFlags));
  return *this;
}

ECBase* ECTranspose::Copy(CObject* source) {
  if (ECTranspose* other = dynamic_cast<ECTranspose*>(source)) *this = *other;
  return this;
}

int ECTranspose::GetEventId() const { return 62; }

void ECTranspose::SetDuration(MCTime* duration) {
  if (duration) m_duration = *duration;
}

int ECTranspose::operator==(const ECTranspose& other) const {
  return GetTransposeType() == other.GetTransposeType() && m_duration == other.m_duration;
}

// The base is ECEnvPoint, so there is no controller byte between the point's fields and the type,
// as there is in a pedal record.
void ECTranspose::Serialize(CArchive& ar) {
  ECEnvPoint::Serialize(ar);
  BYTE type = GetTransposeType();
  SerializeByte(ar, type);
  SetTransposeType(type);
  m_duration.Serialize(ar, ReadVersion(ar));
}

// ---------------------------------------------------------------------------
// Pressure and pitch bend

ECChannelPressure::~ECChannelPressure() = default;

// Another kind of point is refused here, even one with the same fields, because the cast looks at
// the class and not at the layout.
ECBase* ECChannelPressure::Copy(CObject* source) {
  if (ECChannelPressure* other = dynamic_cast<ECChannelPressure*>(source)) *this = *other;
  return this;
}

int ECChannelPressure::GetEventId() const { return 10; }

ECPitchBend::~ECPitchBend() = default;

ECBase* ECPitchBend::Copy(CObject* source) {
  if (ECPitchBend* other = dynamic_cast<ECPitchBend*>(source)) *this = *other;
  return this;
}

int ECPitchBend::GetEventId() const { return 45; }

// The key is fetched and stored through its accessors, here as in the assignment, so it arrives
// whether or not the base copy brings it along.
ECPolyPressure::ECPolyPressure(const ECPolyPressure& other) : ECEnvPoint(other) { SetKey(other.GetKey()); }

ECPolyPressure::~ECPolyPressure() = default;

ECPolyPressure& ECPolyPressure::operator=(const ECPolyPressure& other) {
  ECEnvPoint::operator=(other);
  SetKey(other.GetKey());
  return *this;
}

ECBase* ECPolyPressure::Copy(CObject* source) {
  if (ECPolyPressure* other = dynamic_cast<ECPolyPressure*>(source)) *this = *other;
  return this;
}

int ECPolyPressure::GetEventId() const { return 47; }

void ECPolyPressure::Serialize(CArchive& ar) {
  ECEnvPoint::Serialize(ar);
  // SerializeByte needs a variable it can write to, so the key goes out to a local and comes back
  // through SetKey.
  BYTE key = GetKey();
  SerializeByte(ar, key);
  SetKey(key);
}

// ---------------------------------------------------------------------------
// ECProgramChange

ECProgramChange::ECProgramChange() : m_nBankMSB(0), m_nBankLSB(0) {}

ECProgramChange::ECProgramChange(const ECProgramChange& other)
    : ECEnvPoint(other), m_nBankMSB(other.m_nBankMSB), m_nBankLSB(other.m_nBankLSB) {}

ECProgramChange::~ECProgramChange() = default;

ECProgramChange& ECProgramChange::operator=(const ECProgramChange& other) {
  ECEnvPoint::operator=(other);
  m_nBankMSB = other.m_nBankMSB;
  m_nBankLSB = other.m_nBankLSB;
  return *this;
}

ECBase* ECProgramChange::Copy(CObject* source) {
  if (ECProgramChange* other = dynamic_cast<ECProgramChange*>(source)) *this = *other;
  return this;
}

int ECProgramChange::GetEventId() const { return 49; }

int ECProgramChange::operator==(const ECProgramChange& other) const {
  return m_nBankMSB == other.m_nBankMSB && m_nBankLSB == other.m_nBankLSB;
}

// The record is the point's alone; the bank bytes come back from the patch
// that the value packs, when the value is one.
void ECProgramChange::Serialize(CArchive& ar) {
  // The value must be loaded before the bank bytes can be worked out from it below.
  ECEnvPoint::Serialize(ar);
  if (ar.IsStoring()) return;
  // Clears banks left from earlier use of the object, so a value outside the range gives 0 for
  // both.
  m_nBankMSB = m_nBankLSB = 0;
  // The limit is 2 to the 21st power: 2097151 is still unpacked, while 2097152 is not. A negative
  // value fails the first test and a NaN fails both, so neither reaches the casts to BYTE.
  if (m_fValue >= 0.0f && m_fValue < 2097152.0f) {
    m_nBankMSB = (BYTE)ECPatchEnv::GetBankMSB(m_fValue);
    m_nBankLSB = (BYTE)ECPatchEnv::GetBankLSB(m_fValue);
  }
}

// ---------------------------------------------------------------------------
// Parameter points

ECNRPNPoint::ECNRPNPoint() : m_nFirst(0), m_nSecond(0) {}
ECNRPNPoint::ECNRPNPoint(BYTE first, BYTE second) : m_nFirst(first), m_nSecond(second) {}
ECNRPNPoint::ECNRPNPoint(const ECNRPNPoint& other)
    : ECEnvPoint(other), m_nFirst(other.m_nFirst), m_nSecond(other.m_nSecond) {}
ECNRPNPoint::~ECNRPNPoint() = default;

ECNRPNPoint& ECNRPNPoint::operator=(const ECNRPNPoint& other) {
  ECEnvPoint::operator=(other);
  m_nFirst = other.m_nFirst;
  m_nSecond = other.m_nSecond;
  return *this;
}

// ECRPNPoint has the same two bytes but is a separate class, so passing one here changes nothing.
ECBase* ECNRPNPoint::Copy(CObject* source) {
  if (ECNRPNPoint* other = dynamic_cast<ECNRPNPoint*>(source)) *this = *other;
  return this;
}

int ECNRPNPoint::GetEventId() const { return 39; }

// Both bytes are present at every version, first before second. ECRPNPoint writes the same layout,
// and the class recorded in the archive tells them apart.
void ECNRPNPoint::Serialize(CArchive& ar) {
  ECEnvPoint::Serialize(ar);
  SerializeByte(ar, m_nFirst);
  SerializeByte(ar, m_nSecond);
}

ECRPNPoint::ECRPNPoint() : m_nFirst(0), m_nSecond(0) {}
ECRPNPoint::ECRPNPoint(BYTE first, BYTE second) : m_nFirst(first), m_nSecond(second) {}
ECRPNPoint::ECRPNPoint(const ECRPNPoint& other)
    : ECEnvPoint(other), m_nFirst(other.m_nFirst), m_nSecond(other.m_nSecond) {}
ECRPNPoint::~ECRPNPoint() = default;

ECRPNPoint& ECRPNPoint::operator=(const ECRPNPoint& other) {
  ECEnvPoint::operator=(other);
  m_nFirst = other.m_nFirst;
  m_nSecond = other.m_nSecond;
  return *this;
}

ECBase* ECRPNPoint::Copy(CObject* source) {
  if (ECRPNPoint* other = dynamic_cast<ECRPNPoint*>(source)) *this = *other;
  return this;
}

int ECRPNPoint::GetEventId() const { return 53; }

void ECRPNPoint::Serialize(CArchive& ar) {
  ECEnvPoint::Serialize(ar);
  SerializeByte(ar, m_nFirst);
  SerializeByte(ar, m_nSecond);
}

// ---------------------------------------------------------------------------
// ECSystemMessage

ECSystemMessage::ECSystemMessage() = default;

ECSystemMessage::ECSystemMessage(BYTE type) { SetMessageType(type); }

// A copy is a whole copy, its type included; only the assignment keeps the
// target's type.
ECSystemMessage::ECSystemMessage(const ECSystemMessage& other) : ECWithTime(other), m_strName(other.m_strName) {
  SetMessageType(other.GetMessageType());
}

ECSystemMessage::~ECSystemMessage() = default;

ECSystemMessage& ECSystemMessage::operator=(const ECSystemMessage& other) {
  ECWithTime::operator=(other);
  m_strName = other.m_strName;
  return *this;
}

// Goes through the assignment, so this message keeps its own type and takes the name. The copy
// constructor is the way to get the type as well.
ECBase* ECSystemMessage::Copy(CObject* source) {
  if (ECSystemMessage* other = dynamic_cast<ECSystemMessage*>(source)) *this = *other;
  return this;
}

int ECSystemMessage::GetEventId() const { return 56; }

// Looks the parents up by the object's own id, so a derived class that overrides GetEventId gets
// the parents listed for that id.
int ECSystemMessage::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(GetEventId(), types); }

void ECSystemMessage::Serialize(CArchive& ar) {
  ECWithTime::Serialize(ar);
  BYTE type = GetMessageType();
  SerializeByte(ar, type);
  SetMessageType(type);
  // The name is always written but read only from version 3 on. An older record ends after the
  // type byte, and the name then stays as it was.
  if (ar.IsStoring())
    ar << m_strName;
  else if (ReadVersion(ar) >= 3)
    ar >> m_strName;
}
