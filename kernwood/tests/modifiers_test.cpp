// Note modifiers: the nine kinds, their type codes, copies, comparisons and
// archive records.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/registry/EventRegistry.h"
#include "support.h"

namespace modifiers_test {

namespace {

// Runs one set of checks over a table of note modifier kinds, then tests flags, copies and
// comparisons on single classes. A table row holds the expected name, id, parent types and base of
// a kind, with three functions that hide its concrete class, so EveryKind can make, read, change
// and archive an element through ECBase pointers. The bytes it expects come from BaseRecord plus
// the type. The later tests use the classes directly, since they need the raw flags word or calls
// that the table does not offer.
struct Kind {
  const char* className;
  int id;
  std::vector<int> parents;
  CRuntimeClass* base;
  std::function<ECBase*(BYTE)> make;
  std::function<BYTE(ECBase*)> getType;
  std::function<void(ECBase*, BYTE)> setType;
};

// T is named by the caller, and the getter and setter are passed as member pointers because each
// class has its own names for them. The element given to the resulting functions must be a T,
// since the cast result is used at once.
template <class T>
Kind Row(const char* name, int id, std::vector<int> parents, CRuntimeClass* base, BYTE (T::*get)() const,
         void (T::*set)(BYTE)) {
  // The lambdas capture get and set by value, as they outlive this call.
  return {name,
          id,
          std::move(parents),
          base,
          [](BYTE type) { return static_cast<ECBase*>(new T(type)); },
          [get](ECBase* e) { return (dynamic_cast<T*>(e)->*get)(); },
          [set](ECBase* e, BYTE type) { (dynamic_cast<T*>(e)->*set)(type); }};
}

const std::vector<Kind>& Kinds() {
  // Built on the first call and kept, so the returned reference stays valid. The order inside each
  // parent list matters, because EveryKind compares it element by element.
  static const std::vector<Kind> kinds = {
      Row<ECAccent>("ECAccent", 0, {37, 12, 27}, RUNTIME_CLASS(ECBase), &ECAccent::GetAccentType,
                    &ECAccent::SetAccentType),
      Row<ECAccidental>("ECAccidental", 1, {37, 27}, RUNTIME_CLASS(ECBase), &ECAccidental::GetAccidentalType,
                        &ECAccidental::SetAccidentalType),
      Row<ECDot>("ECDot", 20, {37, 12, 51}, RUNTIME_CLASS(ECBase), &ECDot::GetDotType, &ECDot::SetDotType),
      Row<ECArpeggio>("ECArpeggio", 2, {12}, RUNTIME_CLASS(ECWithChild), &ECArpeggio::GetArpeggioType,
                      &ECArpeggio::SetArpeggioType),
      Row<ECMordent>("ECMordent", 36, {37, 12}, RUNTIME_CLASS(ECWithChild), &ECMordent::GetMordentType,
                     &ECMordent::SetMordentType),
      Row<ECOrnament>("ECOrnament", 40, {37}, RUNTIME_CLASS(ECWithChild), &ECOrnament::GetOrnamentType,
                      &ECOrnament::SetOrnamentType),
      Row<ECTurn>("ECTurn", 67, {37, 12}, RUNTIME_CLASS(ECWithChild), &ECTurn::GetTurnType, &ECTurn::SetTurnType),
      Row<ECTremolo>("ECTremolo", 64, {37, 12}, RUNTIME_CLASS(ECWithTimeChild), &ECTremolo::GetTremoloType,
                     &ECTremolo::SetTremoloType),
      Row<ECTrill>("ECTrill", 65, {37, 12}, RUNTIME_CLASS(ECWithTimeChild), &ECTrill::GetTrillType,
                   &ECTrill::SetTrillType),
  };
  return kinds;
}

// The record of the base class for an element fresh from its constructor.
Bytes BaseRecord(CRuntimeClass* base) {
  ByteWriter w;
  w.u8(0);
  // Kinds with a time add seven bytes to the single zero byte: a zero byte, the null time as a
  // float and 0x7FFF, the voice/track word of an element that was never given one.
  if (base == RUNTIME_CLASS(ECWithTimeChild)) w.u8(0).f32(MCTime::TimeNull().GetSeconds()).u16(0x7FFF);
  return w.get();
}

// Lets a test see the whole flags word.
class FlaggedAccent : public ECAccent {
 public:
  // Returned by reference, so the test can set and clear bits as well as read them.
  DWORD& Flags() { return m_dwFlags; }
};

}  // namespace

TEST(NoteModifiers, EveryKind) {
  ActiveVersion version(4);
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.className);
    ECBase* made = CreateEvent(k.id);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetRuntimeClass()->m_lpszClassName, k.className);
    EXPECT_EQ(made->GetEventId(), k.id);
    // An element made from its id alone has type 0, which is why the archive checks below use 3: a
    // type lost on the way would show.
    EXPECT_EQ(k.getType(made), 0);
    EXPECT_TRUE(made->GetRuntimeClass()->GetBaseClass() == k.base);
    CArray<int, int> types;
    EXPECT_EQ(made->GetParentTypes(types), 1);
    EXPECT_EQ(std::vector<int>(types.GetData(), types.GetData() + types.GetSize()), k.parents);
    delete made;

    // The record is the base's record and one byte more, the type.
    ECBase* e = k.make(3);
    EXPECT_EQ(k.getType(e), 3);
    const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << e; });
    // For an accent the class is followed by the bytes 0 and 3; for a trill, eight base bytes come
    // before the 3.
    EXPECT_EQ(bytes, ByteWriter().cls(k.className).bytes(BaseRecord(k.base)).u8(3).get());
    ECBase* back = nullptr;
    EXPECT_EQ(
        LoadBytes(bytes, [&](CArchive& ar) { back = static_cast<ECBase*>(ar.ReadObject(RUNTIME_CLASS(ECBase))); }), 0u);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(k.getType(back), 3);
    // Older documents have the same record.
    for (int v : {1, 3}) {
      ActiveVersion old(v);
      ECBase* older = nullptr;
      EXPECT_EQ(
          LoadBytes(bytes, [&](CArchive& ar) { older = static_cast<ECBase*>(ar.ReadObject(RUNTIME_CLASS(ECBase))); }),
          0u);
      ASSERT_NE(older, nullptr);
      EXPECT_EQ(k.getType(older), 3);
      delete older;
    }
    // A record cut before its type is refused.
    Bytes cut(bytes.begin(), bytes.end() - 1);
    // The type is the last byte written, so dropping one byte removes just that, and reading has
    // to end in an end-of-file exception.
    EXPECT_EQ(
        ArchiveFailure([&] { LoadBytes(cut, [&](CArchive& ar) { delete ar.ReadObject(RUNTIME_CLASS(ECBase)); }); }),
        CArchiveException::endOfFile);

    // Copies take the type and nothing of the tree; comparison is the type's.
    ECBase* other = k.make(9);
    other->Copy(e);
    // The target was made with type 9, so a 3 can only have come from the copy.
    EXPECT_EQ(k.getType(other), 3);
    // 200 has the top bit set, so the full byte must be kept.
    k.setType(other, 200);
    EXPECT_EQ(k.getType(other), 200);
    delete other;
    delete back;
    delete e;
  }
}

TEST(NoteModifiers, SettingTheTypeKeepsTheOtherFlags) {
  FlaggedAccent accent;
  accent.Flags() |= ECBase::kHasData | ECBase::kSelected | 0x00F00000u;
  accent.SetAccentType(0x7E);
  EXPECT_EQ(accent.GetAccentType(), 0x7E);
  // The type sits in bits 8 to 15: 0x7E becomes 0x7E00, and joined with the untouched 0x00F00000
  // it gives 0x00F07E00.
  EXPECT_EQ(accent.Flags(), ECBase::kHasData | ECBase::kSelected | 0x00F07E00u);
  accent.Flags() &= ~(DWORD)ECBase::kHasData;  // there is no data to destroy

  ECDot dot(1);
  ECBase* asBase = &dot;
  dynamic_cast<ECDot*>(asBase)->SetDotType(2);
  EXPECT_EQ(dot.GetDotType(), 2);
  EXPECT_EQ(dot.IsSelected(), 0);
}

TEST(NoteModifiers, CopiesAndComparisons) {
  EXPECT_TRUE(ECDot(1) != ECDot(2));
  EXPECT_TRUE(ECDot(2) == ECDot(2));

  ECTurn withChild(4);
  // Held because the object lives on the stack and must not be deleted through its reference
  // count.
  withChild.Ref();
  withChild.AddChild(new ECBase, 0);
  ECTurn plain(4);
  // Equal although only one of them has a child: the types alone, both 4, decide.
  EXPECT_TRUE(withChild == plain);
  plain = withChild;
  EXPECT_EQ(plain.GetChildren()->GetCount(), 0);  // children are never copied

  // A trill copies its voice/track word and type, never its time; its copy
  // constructor takes the time too.
  ECTrill source(5);
  MCTime at(2.0f);
  source.SetTime(&at);
  source.SetVoiceTrack(1, 6);
  source.SetSelected(1);
  ECTrill target(0);
  MCTime own(9.0f);
  target.SetTime(&own);
  target.Copy(&source);
  EXPECT_EQ(target.GetTrillType(), 5);
  EXPECT_EQ(target.GetVoiceTrack()->GetValue(), source.GetVoiceTrack()->GetValue());
  // The target keeps its own 9.0 and does not take the source's 2.0.
  EXPECT_TRUE(*target.GetTime() == own);
  EXPECT_EQ(target.IsSelected(), 0);
  ECTrill copied(source);
  EXPECT_TRUE(*copied.GetTime() == at);
  EXPECT_EQ(copied.GetTrillType(), 5);
  EXPECT_EQ(copied.GetTrack(), 6);
  // The selected bit set on the source is carried over neither by Copy nor by the copy
  // constructor.
  EXPECT_EQ(copied.IsSelected(), 0);

  // Assigning to itself changes nothing; another kind is not copied.
  ECTremolo tremolo(7);
  tremolo.SetVoiceTrack(2, 3);
  ECTremolo& same = tremolo;
  tremolo = same;
  EXPECT_EQ(tremolo.GetTremoloType(), 7);
  EXPECT_EQ(tremolo.GetTrack(), 3);
  tremolo.Copy(&source);
  // A trill and a tremolo share the base ECWithTimeChild, but that is not enough for a copy: the
  // type stays 7 and does not become the trill's 5.
  EXPECT_EQ(tremolo.GetTremoloType(), 7);

  // Detaches the child while its parent still exists, before the stack objects are destroyed.
  withChild.RemoveChildren(1);
}

}  // namespace modifiers_test
