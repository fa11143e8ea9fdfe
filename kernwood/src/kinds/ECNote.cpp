/*
 * Implements notes, grace notes, chords and rests as timed elements that can have children. A
 * chord and its measure work closely together: a chord that loses its notes leaves its parents,
 * and a chord that leaves its parents first hands its notes to the measure. Those steps call one
 * another, so they use the base class versions where the chord's own would start the cycle again.
 * Notes store a duration, while a rest stores just a type in its flags, from which its length is
 * looked up.
 */
#include "kernwood/kinds/ECNote.h"

#include <iterator>

#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"
#include "spine/ElementHold.h"
#include "spine/ElementShared.h"

IMPLEMENT_SERIAL(ECNote, ECWithTimeChild, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECGraceNote, ECNote, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECChord, ECWithTimeChild, VERSIONABLE_SCHEMA | 2)
// A rest is an element with time and children: its class record says so, so
// that IsKindOf agrees with what the object is.
IMPLEMENT_SERIAL(ECRest, ECWithTimeChild, VERSIONABLE_SCHEMA | 2)

namespace {

// These must match what GetEventId returns. A grace note is an ECNote by class but answers 27, so
// tests against kNoteId pass it by.
enum { kMeasureId = 32, kNoteId = 37 };

// The version a reader follows; writers always write the newest form.
// Length in quarter notes of rest types 1 to 22.
const float kRestLengths[] = {8.0f,   4.0f,    6.0f,     7.0f,    2.0f,     3.0f,    3.5f,   1.0f,
                              1.5f,   1.75f,   0.5f,     0.75f,   0.875f,   0.25f,   0.375f, 0.4375f,
                              0.125f, 0.1875f, 0.21875f, 0.0625f, 0.09375f, 0.03125f};

// Bits 3 to 7 of the flags byte, which carry a rest's type in the archive.
const DWORD kArchivedRestType = 0xF8;

}  // namespace

// ---------------------------------------------------------------------------
// ECNote

ECNote::PFNDURATION ECNote::s_pDurFunc = nullptr;
ECNote::PFNDURATION ECNote::s_pDurFuncInverse = nullptr;
void* ECNote::s_pDurFuncData = nullptr;

ECNote::ECNote() : m_duration(1.0f) { m_time = MCTime(0.0f); }

ECNote::ECNote(const ECNote& other) : ECWithTimeChild(other), m_duration(other.m_duration) {}

ECNote::ECNote(const MCTime& time, const MCTime& duration) : m_duration(duration) { m_time = time; }

ECNote::~ECNote() = default;

ECNote& ECNote::operator=(const ECNote& other) {
  ECWithTimeChild::operator=(other);
  return *this;
}

void ECNote::Serialize(CArchive& ar) {
  ECWithTimeChild::Serialize(ar);
  m_duration.Serialize(ar, ReadVersion(ar));
}

ECBase* ECNote::Copy(CObject* source) {
  if (ECNote* other = dynamic_cast<ECNote*>(source)) *this = *other;
  return this;
}

int ECNote::GetEventId() const { return kNoteId; }

int ECNote::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(kNoteId, types); }

MCTime* ECNote::GetDuration() { return &m_duration; }

void ECNote::SetDuration(MCTime* duration) {
  if (duration) m_duration = *duration;
}

// Children are not compared, so notes that differ only in what is attached to them are equal.
int ECNote::operator==(const ECNote& other) const { return m_time == other.m_time && m_duration == other.m_duration; }

// Applies to all notes at once. The data pointer is kept as given and handed to both functions, so
// it must stay valid while they are installed.
void ECNote::SetDurationFuncs(PFNDURATION f, PFNDURATION inverse, void* data) {
  s_pDurFunc = f;
  s_pDurFuncInverse = inverse;
  s_pDurFuncData = data;
}

// Each direction falls back by itself: with no function set for it, the duration comes back
// unscaled. A null duration gives the null time.
MCTime ECNote::ScaleDuration(MCTime* duration, int inverse) {
  if (!duration) return MCTime::TimeNull();
  PFNDURATION f = inverse ? s_pDurFuncInverse : s_pDurFunc;
  if (f) return f(duration, s_pDurFuncData);
  return *duration;
}

// ---------------------------------------------------------------------------
// ECGraceNote

ECGraceNote::~ECGraceNote() = default;

ECGraceNote& ECGraceNote::operator=(const ECGraceNote& other) {
  ECNote::operator=(other);
  return *this;
}

void ECGraceNote::Serialize(CArchive& ar) {
  ECNote::Serialize(ar);
  if (ar.IsStoring()) return;
  const int version = ECPerformance::GetActiveVersion();
  // Records before version 3 carry a second duration after the note's own. It replaces the first,
  // and leaving it unread would shift everything read after it.
  if (version < 3) m_duration.Serialize(ar, version);
}

// Accepts any ECNote, so a plain note can also be the source.
ECBase* ECGraceNote::Copy(CObject* source) { return ECNote::Copy(source); }

int ECGraceNote::GetEventId() const { return 27; }

int ECGraceNote::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(27, types); }

// ---------------------------------------------------------------------------
// ECChord

ECChord::~ECChord() = default;

ECChord& ECChord::operator=(const ECChord& other) {
  ECWithTimeChild::operator=(other);
  return *this;
}

ECBase* ECChord::Copy(CObject* source) {
  if (ECChord* other = dynamic_cast<ECChord*>(source)) *this = *other;
  return this;
}

int ECChord::GetEventId() const { return 12; }

int ECChord::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(12, types); }

int ECChord::RemoveFromParents() {
  // Leaving a list can drop the last reference to the chord; the hold keeps it alive until the
  // method is done.
  ElementHold hold(this);
  if (ECBase* measure = GetAncestor(kMeasureId, -1)) {
    CTypedPtrList<MCEventList, ECBase*>* inMeasure = measure->GetChildren();
    for (POSITION pos = m_children.GetHeadPosition(); pos;) {
      ECBase* child = m_children.GetNext(pos);
      // Only plain notes go back, and one the measure already lists is not added twice.
      if (child->GetEventId() != kNoteId || (inMeasure && inMeasure->Find(child))) continue;
      if (!measure->AddChild(child, 1) || !inMeasure) continue;
      // A note of the chord's time goes back where the chord stands, which
      // is where the notation took it from: a chord made and dissolved
      // leaves the measure's order as it was.
      POSITION chordAt = inMeasure->Find(this);
      MCTime* noteTime = child->GetTime();
      // With a measure of A, chord, B and chord notes C and D at the chord's time, C and then D
      // are put before the chord. That gives A, C, D, chord, B, and A, C, D, B once the chord has
      // left. Notes at another time stay where AddChild put them.
      if (!chordAt || !noteTime || *noteTime != *GetTime()) continue;
      if (POSITION at = inMeasure->Find(child)) {
        child->Ref();  // the entry moves; the note is not released meanwhile
        inMeasure->RemoveAt(at);
        inMeasure->InsertBefore(chordAt, child);
        child->Unref(1);
      }
    }
    // The chord's own RemoveChildren would call back into this method, so the base version is
    // used. It runs after the loop, when the measure already holds the notes.
    ECWithChild::RemoveChildren(0);
  }
  return ECBase::RemoveFromParents();
}

int ECChord::RemoveChild(ECBase* child, int recurse) {
  ElementHold hold(this);
  if (!ECWithChild::RemoveChild(child, recurse)) return 0;
  // A chord without notes cannot stay: whatever else it still has is dropped too, and the next
  // line then takes it out of its parents.
  if (!m_children.ContainsEventType(kNoteId)) ECWithChild::RemoveChildren(0);
  if (!(m_dwFlags & kHasChildren)) RemoveFromParents();
  return 1;
}

// The children go first, so RemoveFromParents finds no notes to give back to the measure. Calling
// RemoveFromParents directly keeps the notes instead.
int ECChord::RemoveChildren(int recurse) {
  ElementHold hold(this);
  if (!ECWithChild::RemoveChildren(recurse)) return 0;
  RemoveFromParents();
  return 1;
}

// ---------------------------------------------------------------------------
// ECRest

ECRest::ECRest(BYTE type) { SetRestType(type); }

ECRest::ECRest(const ECRest& other) : ECWithTimeChild(other) {
  m_dwFlags = WithKindByte(m_dwFlags, KindByteOf(other.m_dwFlags));
}

ECRest::~ECRest() = default;

ECRest& ECRest::operator=(const ECRest& other) {
  ECWithTimeChild::operator=(other);
  m_dwFlags = WithKindByte(m_dwFlags, KindByteOf(other.m_dwFlags));
  return *this;
}

// The record is the ECWithTimeChild record; the type rides in bits 3 to 7 of
// its flags byte (types above 31 do not fit and are written as 0).
void ECRest::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // Restores the in-memory flags however the write ends.
    struct Restore {
      DWORD& flags;
      DWORD bits;
      // Puts back just the five borrowed bits, so changes to other flags during the write survive.
      // As a destructor it also runs when the write throws.
      ~Restore() { flags = (flags & ~kArchivedRestType) | bits; }
    } restore{m_dwFlags, m_dwFlags & kArchivedRestType};
    const BYTE type = GetRestType();
    // Type 14 becomes 14 << 3 = 0x70, and loading shifts it back to 14. The largest type that fits
    // is 31, which fills the mask 0xF8 exactly.
    const DWORD carried = type <= kMaxArchivedType ? (DWORD)type << 3 : 0;
    m_dwFlags = (m_dwFlags & ~kArchivedRestType) | carried;
    ECWithTimeChild::Serialize(ar);
    return;
  }
  ECWithTimeChild::Serialize(ar);
  SetRestType((BYTE)((m_dwFlags & kArchivedRestType) >> 3));
  // The type now sits in the kind byte. The borrowed bits are cleared so that they are not taken
  // for in-memory flags.
  m_dwFlags &= ~kArchivedRestType;
}

ECBase* ECRest::Copy(CObject* source) {
  if (ECRest* other = dynamic_cast<ECRest*>(source)) *this = *other;
  return this;
}

int ECRest::GetEventId() const { return 51; }

int ECRest::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(51, types); }

BYTE ECRest::GetRestType() { return KindByteOf(m_dwFlags); }

void ECRest::SetRestType(BYTE type) { m_dwFlags = WithKindByte(m_dwFlags, type); }

int ECRest::operator==(const ECRest& other) const { return KindByteOf(m_dwFlags) == KindByteOf(other.m_dwFlags); }

// Dotted forms follow their plain type: 8 gives 9 with one dot and 10 with two or more. Type 20
// has one dotted form, 21, for any number of dots. Types with no dotted form, and those already
// dotted, come back unchanged.
int ECRest::GetRestType(BYTE type, BYTE dots) {
  if (dots == 0) return type;
  const int d = dots == 1 ? 0 : 1;
  switch (type) {
    case 2: return 3 + d;
    case 5: return 6 + d;
    case 8: return 9 + d;
    case 11: return 12 + d;
    case 14: return 15 + d;
    case 17: return 18 + d;
    case 20: return 21;
    default: return type;
  }
}

MCTime ECRest::GetRestDuration(BYTE type, BYTE dots) {
  const int code = dots ? GetRestType(type, dots) : type;
  // Codes start at 1 and the table at 0. Type 5 with two dots gives code 7, entry 6, a length of
  // 3.5. Codes outside 1 to 22 give the null time.
  if (code < 1 || code > (int)std::size(kRestLengths)) return MCTime::TimeNull();
  return MCTime(kRestLengths[code - 1]);
}
