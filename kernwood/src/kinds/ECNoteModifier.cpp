/*
 * Implements nine note-modifier events whose own state is a single type byte kept inside the
 * base's flag word. One macro generates the members of each class, and all of them reach the byte
 * through KindByteOf and WithKindByte, so the other flag bits stay under the base's control.
 * Saving and loading run the base's record first and then SerializeType, which handles the byte in
 * both directions. Copying follows the same order: the base's assignment, then the byte.
 */
#include "kernwood/kinds/ECNoteModifier.h"

#include "kernwood/registry/EventRegistry.h"
#include "platform/archive.h"

namespace {

// The type byte after the base's record.
void SerializeType(CArchive& ar, DWORD& flags) {
  // Both directions must move exactly one byte here. A wider value would shift everything read
  // after it in the archive.
  if (ar.IsStoring()) {
    ar << KindByteOf(flags);
  } else {
    BYTE type;
    ar >> type;
    // Merges the byte into the flags instead of replacing them, because the base's Serialize has
    // already run by now and the remaining bits must survive.
    flags = WithKindByte(flags, type);
  }
}

}  // namespace

// The nine kinds differ only in their names, bases, ids and accessor names.
#define KW_NOTE_MODIFIER(Class, Base, id, GetType, SetType)                                     \
  IMPLEMENT_SERIAL(Class, Base, VERSIONABLE_SCHEMA | 2)                                         \
  Class::Class(BYTE type) { m_dwFlags = WithKindByte(m_dwFlags, type); }                        \
  Class::Class(const Class& other) : Base(other) { *this = other; }                             \
  Class::~Class() = default;                                                                    \
  Class& Class::operator=(const Class& other) {                                                 \
    Base::operator=(other);                                                                     \
    m_dwFlags = WithKindByte(m_dwFlags, KindByteOf(other.m_dwFlags));                           \
    return *this;                                                                               \
  }                                                                                             \
  void Class::Serialize(CArchive& ar) {                                                         \
    Base::Serialize(ar);                                                                        \
    SerializeType(ar, m_dwFlags);                                                               \
  }                                                                                             \
  ECBase* Class::Copy(CObject* source) {                                                        \
    if (Class* other = dynamic_cast<Class*>(source)) *this = *other;                            \
    return this;                                                                                \
  }                                                                                             \
  int Class::GetEventId() const { return id; }                                                  \
  int Class::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(id, types); } \
  BYTE Class::GetType() const { return KindByteOf(m_dwFlags); }                                 \
  void Class::SetType(BYTE type) { m_dwFlags = WithKindByte(m_dwFlags, type); }                 \
  int Class::operator==(const Class& other) const { return KindByteOf(m_dwFlags) == KindByteOf(other.m_dwFlags); }

// The third argument is both the event id and the key for the GetEventParentTypes lookup, so the
// two cannot drift apart. The base argument decides which record precedes the type byte in the
// archive; changing it changes the stored form. For each kind, Copy leaves the object as it was
// when the source is of another class, and operator== compares type bytes alone.
KW_NOTE_MODIFIER(ECAccent, ECBase, 0, GetAccentType, SetAccentType)
KW_NOTE_MODIFIER(ECAccidental, ECBase, 1, GetAccidentalType, SetAccidentalType)
KW_NOTE_MODIFIER(ECDot, ECBase, 20, GetDotType, SetDotType)
KW_NOTE_MODIFIER(ECArpeggio, ECWithChild, 2, GetArpeggioType, SetArpeggioType)
KW_NOTE_MODIFIER(ECMordent, ECWithChild, 36, GetMordentType, SetMordentType)
KW_NOTE_MODIFIER(ECOrnament, ECWithChild, 40, GetOrnamentType, SetOrnamentType)
KW_NOTE_MODIFIER(ECTurn, ECWithChild, 67, GetTurnType, SetTurnType)
KW_NOTE_MODIFIER(ECTremolo, ECWithTimeChild, 64, GetTremoloType, SetTremoloType)
KW_NOTE_MODIFIER(ECTrill, ECWithTimeChild, 65, GetTrillType, SetTrillType)

#undef KW_NOTE_MODIFIER
