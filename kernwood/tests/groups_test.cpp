// Note groups: the kinds and their group types, how a group reacts when it
// loses parents or children, copies, archive records, and a whole tree with
// groups, chords and tuplets taken apart.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/registry/EventRegistry.h"
#include "support.h"

namespace groups_test {

namespace {

template <class T>
T* Held(T* e) {
  e->Ref();
  return e;
}

std::vector<ECBase*> Items(CTypedPtrList<MCEventList, ECBase*>* list) {
  std::vector<ECBase*> v;
  if (list)
    for (POSITION pos = list->GetHeadPosition(); pos;) v.push_back(list->GetNext(pos));
  return v;
}

struct Kind {
  const char* className;
  int id;
  int parent;
  BYTE type;        // set by the default constructor
  BYTE copiedType;  // of a copy of a group of type 0xFF
  bool fromId;      // made by CreateEvent
  std::function<ECGroup*()> make;
  std::function<ECGroup*(ECGroup*)> copy;
};

template <class T>
Kind Row(const char* name, int id, int parent, BYTE type, BYTE copiedType, bool fromId) {
  return {name,
          id,
          parent,
          type,
          copiedType,
          fromId,
          [] { return static_cast<ECGroup*>(new T); },
          [](ECGroup* g) { return static_cast<ECGroup*>(new T(*dynamic_cast<T*>(g))); }};
}

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      Row<ECGroup>("ECGroup", 28, 55, 0, 0xFF, true),
      Row<ECBeam>("ECBeam", 7, 32, 2, 0xFF, true),
      Row<ECSlur>("ECSlur", 54, 55, 6, 6, true),
      Row<ECTie>("ECTie", 60, 55, 2, 2, true),
      Row<ECGlissando>("ECGlissando", 26, 55, 6, 6, false),
  };
  return kinds;
}

// A staff with a measure of notes at times 0, 1, 2, ... and a group in the
// staff joining them all.
struct Staff {
  explicit Staff(ECGroup* g, int notes = 3) : staff(Held(new TestKind(55, 0.0f))), group(Held(g)) {
    TestKind* measure = new TestKind(32, 0.0f);
    staff->AddChild(measure, 0);
    staff->AddChild(group, 0);
    for (int i = 0; i < notes; ++i) {
      ECNote* n = Held(new ECNote(MCTime((float)i), MCTime(1.0f)));
      measure->AddChild(n, 1);
      group->AddChild(n, 0);
      this->notes.push_back(n);
    }
    this->measure = measure;
  }
  ~Staff() {
    for (ECNote* n : notes) n->Unref(1);
    group->RemoveGroupType(ECGroup::kChildrenLocked);
    group->RemoveChildren(1);
    group->Unref(1);
    staff->RemoveChildren(1);
    staff->Unref(1);
  }
  bool InStaff() { return staff->GetChildren()->Find(group) != nullptr; }
  std::vector<ECBase*> Members() { return Items(group->GetChildren()); }

  TestKind* staff;
  ECGroup* group;
  ECBase* measure = nullptr;
  std::vector<ECNote*> notes;
};

}  // namespace

TEST(Groups, EveryKind) {
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.className);
    ECBase* made = CreateEvent(k.id);
    EXPECT_EQ(made != nullptr, k.fromId);
    delete made;
    ECGroup* g = k.make();
    EXPECT_EQ(g->GetEventId(), k.id);
    EXPECT_STREQ(g->GetRuntimeClass()->m_lpszClassName, k.className);
    EXPECT_EQ(g->GetGroupType(), k.type);
    CArray<int, int> parents;
    EXPECT_EQ(g->GetParentTypes(parents), 1);
    ASSERT_EQ(parents.GetSize(), 1);
    EXPECT_EQ(parents[0], k.parent);

    // Slurs, ties and glissandi start their copies afresh; the others keep
    // the source's bits. Copies take the time and the voice/track word.
    g->SetGroupType(0xFF);
    MCTime at(3.0f);
    g->SetTime(&at);
    g->SetVoiceTrack(1, 2);
    ECGroup* c = k.copy(g);
    EXPECT_EQ(c->GetGroupType(), k.copiedType);
    EXPECT_TRUE(*c->GetTime() == at);
    EXPECT_EQ(c->GetTrack(), 2);
    delete c;
    delete g;
  }
  ECGroup plain(0x35);
  EXPECT_EQ(plain.GetGroupType(), 0x35);
  EXPECT_EQ(plain.HasType(0x02), 0);
  EXPECT_EQ(plain.HasType(0x06), 1);
  EXPECT_EQ(plain.AddGroupType(0x0A), 0x3F);
  EXPECT_EQ(plain.RemoveGroupType(0x31), 0x0E);
  EXPECT_TRUE(plain == ECGroup(0x0E));
  EXPECT_TRUE(plain != ECGroup(0x0F));
}

TEST(Groups, LosingTheLastParent) {
  struct {
    BYTE type;
    bool keepsChildren;
    bool locks;
  } cases[] = {{0, true, false}, {1, false, false}, {4, true, true}, {5, true, true}};
  for (auto& c : cases) {
    SCOPED_TRACE((int)c.type);
    Staff s(new ECGroup(c.type), 2);
    EXPECT_EQ(s.staff->RemoveChild(s.group, 0), 1);
    EXPECT_EQ(s.Members().size(), c.keepsChildren ? 2u : 0u);
    EXPECT_EQ(s.group->HasType(ECGroup::kChildrenLocked), c.locks ? 1 : 0);
    EXPECT_EQ(s.notes[0]->GetParents().GetCount(), c.keepsChildren ? 2 : 1);
    if (!c.locks) continue;
    // Locked: nothing can be taken out.
    EXPECT_EQ(s.group->RemoveChild(s.notes[0], 0), 0);
    EXPECT_EQ(s.group->RemoveChildren(1), 0);
    EXPECT_EQ(s.notes[0]->RemoveFromParents(), 1);  // the measure lets go, the group does not
    EXPECT_EQ(Items(&s.notes[0]->GetParents()), std::vector<ECBase*>{s.group});
    EXPECT_EQ(s.Members().size(), 2u);
    // Attached again, the children are free.
    s.staff->AddChild(s.group, 0);
    EXPECT_EQ(s.group->HasType(ECGroup::kChildrenLocked), 0);
    EXPECT_EQ(s.group->RemoveChild(s.notes[0], 0), 1);
  }
  // With two parents, only leaving the last one locks.
  Staff s(new ECSlur, 2);
  TestKind* other = Held(new TestKind(55));
  other->AddChild(s.group, 0);
  other->RemoveChild(s.group, 0);
  EXPECT_EQ(s.group->HasType(ECGroup::kChildrenLocked), 0);
  other->AddChild(s.group, 0);
  EXPECT_EQ(s.group->RemoveFromParents(), 1);
  EXPECT_EQ(s.group->HasType(ECGroup::kChildrenLocked), 1);
  EXPECT_FALSE(s.InStaff());
  other->Unref(1);
}

TEST(Groups, SlursTiesAndGlissandiGoWithTheirNotes) {
  {
    // A slur of three keeps two; with one left it lets go and leaves, locked.
    Staff s(new ECSlur, 3);
    EXPECT_EQ(s.group->RemoveChild(s.notes[0], 0), 1);
    EXPECT_TRUE(s.InStaff());
    EXPECT_EQ(s.Members(), (std::vector<ECBase*>{s.notes[1], s.notes[2]}));
    EXPECT_EQ(s.notes[1]->RemoveFromParents(), 1);  // through the note: both parents let go
    EXPECT_FALSE(s.InStaff());
    EXPECT_TRUE(s.Members().empty());
    EXPECT_EQ(Items(&s.notes[2]->GetParents()), std::vector<ECBase*>{s.measure});
    EXPECT_EQ(s.group->HasType(ECGroup::kChildrenLocked), 1);
  }
  {
    // A slur without a note (only other elements) lets go at once.
    Staff s(new ECSlur, 1);
    ECRest* a = new ECRest;
    ECRest* b = new ECRest;
    s.group->AddChild(a, 0);
    s.group->AddChild(b, 0);
    EXPECT_EQ(s.group->RemoveChild(s.notes[0], 0), 1);
    EXPECT_TRUE(s.Members().empty());
    EXPECT_FALSE(s.InStaff());
  }
  for (bool glissando : {false, true}) {
    SCOPED_TRACE(glissando ? "glissando" : "tie");
    Staff s(glissando ? static_cast<ECGroup*>(new ECGlissando) : new ECTie, 2);
    ECAccent* other = new ECAccent;  // not a note: does not keep the group
    s.group->AddChild(other, 0);
    EXPECT_EQ(s.group->RemoveChild(s.notes[0], 0), 1);
    EXPECT_TRUE(s.InStaff());
    EXPECT_EQ(s.group->RemoveChild(s.notes[1], 0), 1);
    EXPECT_TRUE(s.Members().empty());
    EXPECT_FALSE(s.InStaff());
    EXPECT_EQ(s.group->HasType(ECGroup::kChildrenLocked), glissando ? 1 : 0);
    EXPECT_EQ(s.group->GetRefCount(), 1);  // only this test holds it
  }
  {
    // A beam goes when emptied all at once; taking its notes one by one
    // leaves it standing.
    Staff s(new ECBeam, 2);
    EXPECT_EQ(s.group->RemoveChild(s.notes[0], 0), 1);
    EXPECT_EQ(s.group->RemoveChild(s.notes[1], 0), 1);
    EXPECT_EQ(s.group->RemoveChild(s.notes[1], 0), 0);
    EXPECT_TRUE(s.InStaff());
    EXPECT_EQ(s.group->RemoveChildren(0), 1);
    EXPECT_FALSE(s.InStaff());
  }
}

// Whether the children are locked follows the group's own parents, so an
// assignment leaves it as it is.
TEST(Groups, AssignmentKeepsTheTargetsLock) {
  Staff attached(new ECSlur, 2);
  ECSlur detached;
  detached.RemoveFromParents();
  ASSERT_EQ(detached.HasType(ECGroup::kChildrenLocked), 1);
  detached.SetVoiceTrack(3, 5);
  attached.group->Copy(&detached);
  EXPECT_EQ(attached.group->GetGroupType(), 6);
  EXPECT_EQ(attached.group->GetTrack(), 5);
  EXPECT_EQ(attached.group->RemoveChild(attached.notes[0], 0), 1);

  ECSlur other;
  other.SetGroupType(0x16);
  detached = other;
  EXPECT_EQ(detached.GetGroupType(), 0x1E);
  EXPECT_TRUE(detached != other);
}

// The group type ends the record; documents before version 3 do not have it.
TEST(Groups, ArchiveRecords) {
  const Bytes base = ByteWriter().u8(0).u8(0).f32(2.0f).u16(0x21).get();
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.className);
    ECGroup* g = k.make();
    g->SetGroupType(0x43);
    MCTime at(2.0f);
    g->SetTime(&at);
    g->SetVoiceTrack(1, 2);
    const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << g; });
    EXPECT_EQ(bytes, ByteWriter().cls(k.className).bytes(base).u8(0x43).get());
    struct {
      int version;
      Bytes bytes;
      BYTE type;
    } reads[] = {
        {4, bytes, 0x43},
        {3, bytes, 0x43},
        {1, ByteWriter().cls(k.className).bytes(base).get(), k.type},
        {0, ByteWriter().cls(k.className).u8(0).f32(2.0f).u16(0x21).get(), k.type},
    };
    // The lock is not taken from a record: it follows the group's parents.
    Bytes locked = bytes;
    locked.back() = 0x43 | ECGroup::kChildrenLocked;
    for (auto& r : reads) {
      ActiveVersion v(r.version);
      ECGroup* back = nullptr;
      EXPECT_EQ(LoadBytes(r.bytes,
                          [&](CArchive& ar) { back = static_cast<ECGroup*>(ar.ReadObject(RUNTIME_CLASS(ECGroup))); }),
                0u)
          << r.version;
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->GetGroupType(), r.type) << r.version;
      EXPECT_TRUE(*back->GetTime() == at);
      EXPECT_EQ(back->GetTrack(), 2);
      delete back;
    }
    ActiveVersion current(4);
    ECGroup* back = nullptr;
    LoadBytes(locked, [&](CArchive& ar) { back = static_cast<ECGroup*>(ar.ReadObject(RUNTIME_CLASS(ECGroup))); });
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetGroupType(), 0x43);
    delete back;
    delete g;
  }
}

// Notes shared between measures, chords, tuplets, beams, slurs and ties:
// taking the tree apart from its root leaves nothing holding anything.
TEST(Groups, DismantlingATreeReleasesEveryElement) {
  ECPerformance* root = Held(new ECPerformance);
  TestKind* staff = Held(new TestKind(55, 0.0f));
  TestKind* measure = Held(new TestKind(32, 0.0f));
  ECChord* chord = Held(new ECChord);
  ECTuplet* tuplet = Held(new ECTuplet);
  ECBeam* beam = Held(new ECBeam);
  ECSlur* slur = Held(new ECSlur);
  ECTie* tie = Held(new ECTie);
  std::vector<ECNote*> notes;
  for (int i = 0; i < 5; ++i) notes.push_back(Held(new ECNote(MCTime((float)i), MCTime(1.0f))));
  ECRest* rest = Held(new ECRest(11));
  ECAccent* accent = Held(new ECAccent);
  ECDot* dot = Held(new ECDot);

  root->AddChild(staff, 0);
  staff->AddChild(measure, 0);
  staff->AddChild(slur, 0);
  staff->AddChild(tie, 0);
  measure->AddChild(chord, 1);
  measure->AddChild(tuplet, 1);
  measure->AddChild(beam, 1);
  chord->AddChild(notes[0], 0);
  chord->AddChild(notes[1], 0);
  chord->AddChild(accent, 0);
  tuplet->AddChild(notes[2], 0);
  tuplet->AddChild(rest, 0);
  rest->AddChild(dot, 0);
  beam->AddChild(notes[3], 0);
  beam->AddChild(notes[4], 0);
  slur->AddChild(notes[1], 0);
  slur->AddChild(notes[2], 0);
  slur->AddChild(notes[3], 0);
  tie->AddChild(notes[3], 0);
  tie->AddChild(notes[4], 0);

  root->RemoveChildren(1);
  std::vector<ECBase*> all = {staff, measure, chord, tuplet, beam, slur, tie, rest, accent, dot};
  all.insert(all.end(), notes.begin(), notes.end());
  for (ECBase* e : all) {
    SCOPED_TRACE(e->GetRuntimeClass()->m_lpszClassName);
    EXPECT_TRUE(e->GetParents().IsEmpty());
    EXPECT_TRUE(Items(e->GetChildren()).empty());
    EXPECT_EQ(e->GetRefCount(), 1);
  }
  for (ECBase* e : all) e->Unref(1);
  root->Unref(1);
}

}  // namespace groups_test
