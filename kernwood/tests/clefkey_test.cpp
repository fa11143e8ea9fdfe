// Clefs, keys, mirrors and repeat signs: their fields and archive records
// (old ones from byte fixtures), re-filing in the staff when they move, the
// mirror lists and the second archive pass, and the release of mirrors by
// commands.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kernwood/commands/CCBase.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/kinds/ECRepeat.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/registry/EventRegistry.h"
#include "support.h"

namespace clefkey_test {

namespace {

std::vector<ECBase*> Items(CTypedPtrList<MCEventList, ECBase*>& list) {
  std::vector<ECBase*> items;
  for (POSITION pos = list.GetHeadPosition(); pos;) items.push_back(list.GetNext(pos));
  return items;
}

// The bytes an element writes after the record of its base part.
template <class Base>
Bytes OwnRecord(ECBase& e) {
  Base base;
  const Bytes all = StoreBytes([&](CArchive& ar) { e.Serialize(ar); });
  const Bytes head = StoreBytes([&](CArchive& ar) { base.Serialize(ar); });
  return Bytes(all.begin() + (long)head.size(), all.end());
}

// The record of a fresh ECWithTime as a document of that version holds it.
ByteWriter TimedBase(int version) {
  ByteWriter w;
  w.u8(0);
  if (version >= 1) w.u8(0);
  w.f32(2.0f).u16(0x7FFF);
  return w;
}

template <class T>
T* RoundTrip(T* e) {
  const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << e; });
  T* back = nullptr;
  EXPECT_EQ(LoadBytes(bytes, [&](CArchive& ar) { ar >> back; }), 0u);
  return back;
}

}  // namespace

TEST(ECClef, FieldsKindsAndParents) {
  ECClef plain;
  EXPECT_EQ(plain.GetClefType(), 0);
  EXPECT_EQ(plain.GetHand(), 0);
  ECClef clef(0xC5);  // the top bit is not part of the type
  EXPECT_EQ(clef.GetClefType(), 0x45);
  EXPECT_EQ(clef.GetHand(), 0);
  clef.SetHand(3);
  EXPECT_EQ(clef.GetHand(), 1);
  clef.SetClefType(0xFF);
  EXPECT_EQ(clef.GetClefType(), 0x7F);
  EXPECT_EQ(clef.GetHand(), 1);

  ECKey key(9, 10, 3);  // low 3, 3 and 1 bits
  EXPECT_EQ(key.GetNumSharps(), 1);
  EXPECT_EQ(key.GetNumFlats(), 2);
  EXPECT_EQ(key.GetMode(), 1);
  EXPECT_EQ(key.GetHand(), 0);
  key.SetNumFlats(9);
  EXPECT_EQ(key.GetNumFlats(), 1);
  EXPECT_EQ(key.GetNumSharps(), 1);
  key.SetHand(1);
  key.SetMode(0);
  EXPECT_EQ(key.GetHand(), 1);
  EXPECT_EQ(key.GetMode(), 0);

  struct {
    ECBase* e;
    int id;
  } kinds[] = {{&clef, 14}, {&key, 29}};
  ECMirror mirror;
  ECRepeat repeat;
  for (auto& k : kinds) EXPECT_EQ(k.e->GetEventId(), k.id);
  EXPECT_EQ(mirror.GetEventId(), 35);
  EXPECT_EQ(repeat.GetEventId(), 50);
  for (ECBase* e : {static_cast<ECBase*>(&clef), static_cast<ECBase*>(&key), static_cast<ECBase*>(&mirror),
                    static_cast<ECBase*>(&repeat)}) {
    CArray<int, int> types;
    EXPECT_EQ(e->GetParentTypes(types), 1);
    ASSERT_EQ(types.GetSize(), 1);
    EXPECT_EQ(types[0], 32);
  }
  EXPECT_EQ(GetEventString(&clef), "Clef");
  EXPECT_EQ(GetEventString(&repeat), "Repeat");
}

TEST(ECClef, CopiesAndComparisons) {
  ECClef a(5);
  a.SetHand(1);
  a.SetVoiceTrack(2, 7);
  MCTime t(3.0f);
  a.SetTime(&t);
  ECMirror* mirror = new ECMirror;
  mirror->Ref();
  a.AddMirror(mirror);

  ECClef b;
  b.Copy(&a);
  EXPECT_TRUE(b == a);
  EXPECT_EQ(b.GetVoiceTrack()->GetValue(), a.GetVoiceTrack()->GetValue());
  EXPECT_EQ(*b.GetTime(), MCTime::TimeNull());  // not the time
  EXPECT_TRUE(b.GetMirrors().IsEmpty());        // nor the mirrors
  ECClef c(a);
  EXPECT_EQ(*c.GetTime(), t);
  EXPECT_TRUE(c.GetMirrors().IsEmpty());
  b.SetHand(0);
  EXPECT_TRUE(b != a);

  ECKey k1(3, 0, 1), k2;
  k2.SetTime(&t);
  k2 = k1;
  EXPECT_TRUE(k2 == k1);
  k2.SetHand(1);
  EXPECT_TRUE(k2 != k1);

  ECRepeat r1(7), r2;
  r2.Copy(&r1);
  EXPECT_EQ(r2.GetRepeatType(), 7);
  EXPECT_TRUE(r2 == r1);
  a.RemoveMirrors();
  mirror->Unref(1);
}

TEST(ECClef, RecordsAndRoundTrips) {
  ActiveVersion version(4);
  ECKey key(3, 0, 0);
  key.SetHand(1);
  EXPECT_EQ(OwnRecord<ECWithTime>(key), Bytes{0x83});
  ECClef clef(5);
  clef.SetHand(1);
  EXPECT_EQ(OwnRecord<ECWithTime>(clef), Bytes{0x85});
  ECRepeat repeat(0x9A);
  EXPECT_EQ(OwnRecord<ECWithTimeChild>(repeat), Bytes{0x9A});

  ECKey* k = RoundTrip(&key);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(*k == key);
  delete k;
  ECClef* c = RoundTrip(&clef);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(*c == clef);
  delete c;
  ECRepeat* r = RoundTrip(&repeat);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(*r == repeat);
  delete r;
  MCTime t(1.5f);
  ECMirror mirror;
  mirror.SetTime(&t);
  ECMirror* m = RoundTrip(&mirror);  // no record of its own
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(*m->GetTime(), t);
  delete m;
}

TEST(ECClef, OldRecords) {
  struct {
    int version;
    Bytes fields;
    int type, hand;
  } clefs[] = {{0, {5, 1}, 5, 1}, {1, {0xFF, 0xFE}, 0x7F, 0}, {3, {0x85}, 5, 1}};
  for (auto& c : clefs) {
    SCOPED_TRACE(c.version);
    ActiveVersion version(c.version);
    ECClef clef;
    EXPECT_EQ(LoadBytes(TimedBase(c.version).bytes(c.fields).get(), [&](CArchive& ar) { clef.Serialize(ar); }), 0u);
    EXPECT_EQ(clef.GetClefType(), c.type);
    EXPECT_EQ(clef.GetHand(), c.hand);
    EXPECT_EQ(*clef.GetTime(), MCTime(2.0f));
  }

  struct {
    int version;
    Bytes fields;
    int sharps, flats;
  } keys[] = {
      {1, {0xFC, 0xFF, 9, 9}, 0, 4},  // -4: four flats; the two bytes after it are skipped
      {0, {0x05, 0x00, 0, 0}, 5, 0},  // five sharps
      {1, {0x00, 0x00, 1, 2}, 0, 0},  // neither
      {1, {0xF7, 0xFF, 0, 0}, 0, 1},  // -9 keeps its low 3 bits
      {4, {0x1A}, 2, 3},
  };
  for (auto& k : keys) {
    SCOPED_TRACE(k.version);
    ActiveVersion version(k.version);
    ECKey key;
    EXPECT_EQ(LoadBytes(TimedBase(k.version).bytes(k.fields).get(), [&](CArchive& ar) { key.Serialize(ar); }), 0u);
    EXPECT_EQ(key.GetNumSharps(), k.sharps);
    EXPECT_EQ(key.GetNumFlats(), k.flats);
    EXPECT_EQ(key.GetMode(), 0);
    EXPECT_EQ(key.GetHand(), 0);
  }

  // A record cut short is an archive error, not a read past the data.
  ActiveVersion version(1);
  ECKey key;
  EXPECT_EQ(ArchiveFailure(
                [&] { LoadBytes(TimedBase(1).u16(0xFFFC).u8(0).get(), [&](CArchive& ar) { key.Serialize(ar); }); }),
            CArchiveException::endOfFile);
}

namespace {

struct CacheCall {
  bool cache;
  ECBase* staff;
  ECBase* sign;
  int hand;
  float time;
};
std::vector<CacheCall> s_calls;

int RecordCache(ECBase* staff, ECBase* sign, BYTE hand) {
  s_calls.push_back({true, staff, sign, hand, sign->GetTime()->GetSeconds()});
  return 1;
}
int RecordUncache(ECBase* staff, ECBase* sign, BYTE hand) {
  s_calls.push_back({false, staff, sign, hand, sign->GetTime()->GetSeconds()});
  return 1;
}

// Installs the recording filing functions for the scope.
class RecordStaffCache {
 public:
  RecordStaffCache() {
    s_calls.clear();
    SetStaffSignCache(RecordCache, RecordUncache, &m_cache, &m_uncache);
  }
  ~RecordStaffCache() { SetStaffSignCache(m_cache, m_uncache); }

 private:
  PFNSTAFFSIGNCACHE m_cache = nullptr;
  PFNSTAFFSIGNCACHE m_uncache = nullptr;
};

}  // namespace

TEST(ECClef, MovingRefilesInTheStaff) {
  RecordStaffCache record;
  TestKind* staff = new TestKind(55);
  staff->Ref();
  TestKind* measure = new TestKind(32);
  staff->AddChild(measure, 0);
  ECClef* clef = new ECClef(2);
  clef->SetHand(1);
  ECKey* key = new ECKey(1, 0, 0);
  measure->AddChild(clef, 0);
  measure->AddChild(key, 0);
  MCTime one(1.0f), four(4.0f);
  clef->SetTime(&one);
  key->SetTime(&four);
  ASSERT_EQ(s_calls.size(), 4u);
  // Taken out under the old time, filed again under the new one.
  EXPECT_FALSE(s_calls[0].cache);
  EXPECT_EQ(s_calls[0].staff, staff);
  EXPECT_EQ(s_calls[0].sign, clef);
  EXPECT_EQ(s_calls[0].hand, 1);
  EXPECT_EQ(s_calls[0].time, MCTime::TimeNull().GetSeconds());
  EXPECT_TRUE(s_calls[1].cache);
  EXPECT_EQ(s_calls[1].time, 1.0f);
  EXPECT_EQ(s_calls[3].sign, key);
  EXPECT_EQ(s_calls[3].hand, 0);
  EXPECT_EQ(s_calls[3].time, 4.0f);

  // Without a staff above it, only the time changes.
  s_calls.clear();
  ECClef loose;
  loose.SetTime(&four);
  EXPECT_EQ(*loose.GetTime(), four);
  EXPECT_TRUE(s_calls.empty());
  staff->RemoveChildren(1);
  staff->Unref(1);
}

// A staff holding one measure, let go at the end of the test.
struct OneMeasureStaff {
  ECStaff* staff = new ECStaff;
  ECMeasure* measure = new ECMeasure;
  OneMeasureStaff() {
    staff->Ref();
    staff->AddChild(measure, 0);
  }
  ~OneMeasureStaff() {
    staff->RemoveChildren(1);
    staff->Unref(1);
  }
};

// A clef or key taken out of its measure leaves the staff's cache; another
// child leaves the cache as it was; what the measure no longer holds is
// refused.
TEST(ECMeasure, RemovingASignUncachesItAndOnlyChildrenGo) {
  OneMeasureStaff one;
  ECStaff* staff = one.staff;
  ECMeasure* measure = one.measure;
  MCTime zero(0.0f), two(2.0f);
  ECClef* clef = new ECClef(2);
  clef->SetTime(&zero);
  ECKey* key = new ECKey(1, 0, 0);
  key->SetTime(&zero);
  ECText* text = new ECText;
  for (ECBase* child : std::vector<ECBase*>{clef, key, text}) {
    measure->AddChild(child, 0);
    child->Ref();
  }
  ASSERT_EQ(staff->GetClefAtTime(two, 0), clef);
  ASSERT_EQ(staff->GetKeyAtTime(two, 0), key);
  EXPECT_EQ(measure->RemoveChild(text, 0), 1);
  EXPECT_EQ(staff->GetClefAtTime(two, 0), clef);
  EXPECT_EQ(measure->RemoveChild(clef, 0), 1);
  EXPECT_EQ(staff->GetClefAtTime(two, 0), nullptr);
  EXPECT_EQ(staff->GetKeyAtTime(two, 0), key);
  EXPECT_EQ(measure->RemoveChild(key, 0), 1);
  EXPECT_EQ(staff->GetKeyAtTime(two, 0), nullptr);
  for (ECBase* gone : std::vector<ECBase*>{clef, key, text, nullptr}) EXPECT_EQ(measure->RemoveChild(gone, 0), 0);
  EXPECT_TRUE(measure->GetChildren()->IsEmpty());
  for (ECBase* child : std::vector<ECBase*>{clef, key, text}) child->Unref(1);
}

// A child placed before a given one, and one taken off at its place: the
// list, the child's parents, the list's hold on it and the staff's cache
// follow as with AddChild and RemoveChild; with recursion the child's own
// children go too.
TEST(ECMeasure, ChildrenPlacedAndRemovedAtAPosition) {
  OneMeasureStaff one;
  ECStaff* staff = one.staff;
  ECMeasure* measure = one.measure;
  MCTime zero(0.0f), two(2.0f);
  ECText* first = new ECText;
  ECText* last = new ECText;
  ECClef* clef = new ECClef(2);
  clef->SetTime(&zero);
  ECWithChild* group = new ECWithChild;
  ECText* inner = new ECText;
  for (ECBase* e : std::vector<ECBase*>{first, last, clef, group, inner}) e->Ref();
  group->AddChild(inner, 0);
  measure->AddChild(first, 0);
  measure->AddChild(last, 0);
  CTypedPtrList<MCEventList, ECBase*>& children = *measure->GetChildren();
  const WORD held = clef->GetRefCount();

  EXPECT_EQ(measure->InsertNewChildBefore(clef, children.Find(last)), 1);
  EXPECT_EQ(Items(children), (std::vector<ECBase*>{first, clef, last}));
  EXPECT_EQ(Items(clef->GetParents()), std::vector<ECBase*>{measure});
  EXPECT_EQ(clef->GetRefCount(), held + 1);
  EXPECT_EQ(staff->GetClefAtTime(two, 0), clef);
  EXPECT_EQ(measure->InsertNewChildBefore(group, children.GetHeadPosition()), 1);
  EXPECT_EQ(Items(children), (std::vector<ECBase*>{group, first, clef, last}));

  EXPECT_EQ(measure->RemoveChildAt(children.Find(clef), 0), 1);
  EXPECT_EQ(Items(children), (std::vector<ECBase*>{group, first, last}));
  EXPECT_TRUE(clef->GetParents().IsEmpty());
  EXPECT_EQ(clef->GetRefCount(), held);
  EXPECT_EQ(staff->GetClefAtTime(two, 0), nullptr);
  EXPECT_EQ(measure->RemoveChildAt(children.Find(group), 1), 1);
  EXPECT_EQ(Items(children), (std::vector<ECBase*>{first, last}));
  EXPECT_TRUE(group->GetChildren()->IsEmpty());
  EXPECT_TRUE(inner->GetParents().IsEmpty());

  EXPECT_EQ(measure->RemoveChildAt(nullptr, 0), 0);
  EXPECT_EQ(measure->InsertNewChildBefore(clef, nullptr), 0);
  EXPECT_EQ(measure->InsertNewChildBefore(nullptr, children.GetHeadPosition()), 0);
  EXPECT_EQ(measure->InsertNewChildBefore(measure, children.GetHeadPosition()), 0);
  EXPECT_EQ(Items(children), (std::vector<ECBase*>{first, last}));
  for (ECBase* e : std::vector<ECBase*>{first, last, clef, group, inner}) e->Unref(1);
}

TEST(ECMirror, RegistrationFollowsTheMirroredElement) {
  ECKey* key = new ECKey(2, 0, 0);
  key->Ref();
  ECClef* clef = new ECClef(1);
  clef->Ref();
  ECMirror* late = new ECMirror;
  ECMirror* early = new ECMirror;
  late->Ref();
  early->Ref();
  MCTime t8(8.0f), t2(2.0f);
  late->SetTime(&t8);
  early->SetTime(&t2);

  late->SetMirrorEvent(key, 1);
  early->SetMirrorEvent(key, 1);
  EXPECT_EQ(Items(key->GetMirrors()), (std::vector<ECBase*>{early, late}));  // time order
  EXPECT_EQ(late->GetMirrorEvent(), key);

  // Moving to another element leaves the first one's list.
  late->SetMirrorEvent(clef, 1);
  EXPECT_EQ(Items(key->GetMirrors()), (std::vector<ECBase*>{early}));
  EXPECT_EQ(Items(clef->GetMirrors()), (std::vector<ECBase*>{late}));

  // An element that keeps no mirrors is only stored.
  ECText text;
  late->SetMirrorEvent(&text, 1);
  EXPECT_EQ(late->GetMirrorEvent(), &text);
  EXPECT_TRUE(clef->GetMirrors().IsEmpty());
  late->SetMirrorEvent(nullptr, 1);
  EXPECT_EQ(late->GetMirrorEvent(), nullptr);

  // Without reregistering, nothing but the pointer changes.
  late->SetMirrorEvent(clef, 0);
  EXPECT_TRUE(clef->GetMirrors().IsEmpty());
  late->SetMirrorEvent(nullptr, 0);
  // A mirror of another element is not taken off by RemoveMirror.
  clef->RemoveMirror(early);
  EXPECT_EQ(early->GetMirrorEvent(), key);

  // Adding twice lists once.
  key->AddMirror(early);
  EXPECT_EQ(key->GetMirrors().GetCount(), 1);

  // A mirror held only by the list survives its own unregistering until the
  // call is over, then goes with the list's reference.
  ECMirror* held = new ECMirror;
  held->SetMirrorEvent(clef, 1);
  EXPECT_EQ(held->GetRefCount(), 1);
  held->Ref();
  held->SetMirrorEvent(nullptr, 1);
  EXPECT_EQ(held->GetRefCount(), 1);
  held->Unref(1);

  // Destroying the key empties its mirrors.
  key->Unref(1);
  EXPECT_EQ(early->GetMirrorEvent(), nullptr);
  EXPECT_EQ(early->GetRefCount(), 1);
  clef->Unref(1);
  early->Unref(1);
  late->Unref(1);
}

TEST(ECMirror, MetersAndTempoMarksKeepTheirMirrorsToo) {
  ECMeter* meter = new ECMeter;
  meter->Ref();
  ECTempo* tempo = new ECTempo;
  tempo->Ref();
  ECMirror* mirror = new ECMirror;
  mirror->Ref();
  mirror->SetMirrorEvent(meter, 1);
  EXPECT_EQ(Items(meter->GetMirrors()), (std::vector<ECBase*>{mirror}));
  EXPECT_EQ(mirror->GetMirrorEvent(), meter);
  mirror->SetMirrorEvent(tempo, 1);
  EXPECT_TRUE(meter->GetMirrors().IsEmpty());
  EXPECT_EQ(Items(tempo->GetMirrors()), (std::vector<ECBase*>{mirror}));
  tempo->Unref(1);
  EXPECT_EQ(mirror->GetMirrorEvent(), nullptr);
  meter->Unref(1);
  mirror->Unref(1);
}

TEST(ECMirror, EveryMirroredKindListsAMirrorOnce) {
  struct Sign {
    ECBase* sign;
    std::function<void(ECMirror*)> add;
    std::function<CTypedPtrList<MCEventList, ECBase*>&()> mirrors;
  };
  ECClef* clef = new ECClef;
  ECKey* key = new ECKey;
  ECMeter* meter = new ECMeter;
  ECTempo* tempo = new ECTempo;
  using Mirrors = CTypedPtrList<MCEventList, ECBase*>;
  const std::vector<Sign> signs = {
      {clef, [&](ECMirror* m) { clef->AddMirror(m); }, [&]() -> Mirrors& { return clef->GetMirrors(); }},
      {key, [&](ECMirror* m) { key->AddMirror(m); }, [&]() -> Mirrors& { return key->GetMirrors(); }},
      {meter, [&](ECMirror* m) { meter->AddMirror(m); }, [&]() -> Mirrors& { return meter->GetMirrors(); }},
      {tempo, [&](ECMirror* m) { tempo->AddMirror(m); }, [&]() -> Mirrors& { return tempo->GetMirrors(); }},
  };
  for (const Sign& s : signs) {
    SCOPED_TRACE(s.sign->GetEventId());
    s.sign->Ref();
    ECMirror* mirror = new ECMirror;
    mirror->Ref();
    s.add(mirror);
    s.add(mirror);
    mirror->SetMirrorEvent(s.sign, 1);
    EXPECT_EQ(Items(s.mirrors()), (std::vector<ECBase*>{mirror}));
    EXPECT_EQ(2, mirror->GetRefCount());
    s.sign->Unref(1);
    EXPECT_EQ(nullptr, mirror->GetMirrorEvent());
    EXPECT_EQ(1, mirror->GetRefCount());
    mirror->Unref(1);
  }
}

// A mirror joins a list without a search only while it was never listed:
// copies, assignments (as undo restores an element) and a mirror that left
// the list are still listed once, and the list ends empty.
TEST(ECMirror, CopiesAssignmentsAndReturnsAreListedOnce) {
  ECKey* key = new ECKey(1, 0, 0);
  key->Ref();
  ECClef* clef = new ECClef(1);
  clef->Ref();
  MCTime t4(4.0f);
  ECMirror* listed = new ECMirror;
  listed->Ref();
  listed->SetTime(&t4);
  listed->SetMirrorEvent(key, 1);
  ECMirror* copy = new ECMirror(*listed);  // points at the key, in no list
  copy->Ref();
  EXPECT_EQ(copy->GetMirrorEvent(), key);
  ECMirror* fresh = new ECMirror;  // never listed
  fresh->Ref();
  fresh->SetMirrorEvent(clef, 1);
  *listed = *fresh;  // the listed mirror now says the clef, still in the key's list
  EXPECT_EQ(listed->GetMirrorEvent(), clef);
  struct Step {
    const char* what;
    std::function<void()> run;
    std::vector<ECBase*> keyMirrors, clefMirrors;
  };
  const std::vector<Step> steps = {
      {"the copy joins", [&] { key->AddMirror(copy); }, {listed, copy}, {fresh}},
      {"the copy joins again", [&] { copy->SetMirrorEvent(key, 1); }, {listed, copy}, {fresh}},
      {"the assigned one is added again", [&] { key->AddMirror(listed); }, {listed, copy}, {fresh}},
      {"it moves to the clef", [&] { listed->SetMirrorEvent(clef, 1); }, {copy}, {fresh, listed}},
      {"it comes back to the key twice",
       [&] { key->AddMirror(listed), key->AddMirror(listed); },
       {copy, listed},
       {fresh, listed}},
      {"all leave the key", [&] { key->RemoveMirrors(); }, {}, {fresh, listed}},
      {"the copy comes back", [&] { copy->SetMirrorEvent(key, 1); }, {copy}, {fresh, listed}},
      {"the clef lets its mirrors go one by one",
       [&] { clef->RemoveMirror(fresh), clef->RemoveMirror(listed); },
       {copy},
       {}},
  };
  for (const Step& step : steps) {
    step.run();
    EXPECT_EQ(Items(key->GetMirrors()), step.keyMirrors) << step.what;
    EXPECT_EQ(Items(clef->GetMirrors()), step.clefMirrors) << step.what;
  }
  key->Unref(1);
  clef->Unref(1);
  EXPECT_EQ(copy->GetMirrorEvent(), nullptr);
  for (ECMirror* m : {listed, copy, fresh}) {
    EXPECT_EQ(m->GetRefCount(), 1);
    m->Unref(1);
  }
}

TEST(ECMirror, SecondArchivePassRegisters) {
  ActiveVersion version(4);
  TestKind* measure = new TestKind(32);
  measure->Ref();
  ECKey* key = new ECKey(0, 3, 1);
  ECMirror* mirror = new ECMirror;
  ECMirror* blank = new ECMirror;
  measure->AddChild(key, 0);
  measure->AddChild(mirror, 0);
  measure->AddChild(blank, 0);
  mirror->SetMirrorEvent(key, 1);

  const Bytes bytes = StoreBytes([&](CArchive& ar) {
    ar << measure;
    mirror->PostSerialize(ar);
    blank->PostSerialize(ar);
  });
  TestKind* back = nullptr;
  EXPECT_EQ(LoadBytes(bytes,
                      [&](CArchive& ar) {
                        ar >> back;
                        ASSERT_NE(back, nullptr);
                        for (ECBase* child : Items(*back->GetChildren())) child->PostSerialize(ar);
                      }),
            0u);
  ASSERT_NE(back, nullptr);
  back->Ref();
  auto children = Items(*back->GetChildren());
  ASSERT_EQ(children.size(), 3u);
  ECKey* key2 = dynamic_cast<ECKey*>(children[0]);
  ECMirror* mirror2 = dynamic_cast<ECMirror*>(children[1]);
  ECMirror* blank2 = dynamic_cast<ECMirror*>(children[2]);
  ASSERT_TRUE(key2 && mirror2 && blank2);
  EXPECT_TRUE(*key2 == *key);
  EXPECT_EQ(mirror2->GetMirrorEvent(), key2);
  EXPECT_EQ(Items(key2->GetMirrors()), (std::vector<ECBase*>{mirror2}));
  EXPECT_EQ(blank2->GetMirrorEvent(), nullptr);
  back->RemoveChildren(1);
  back->Unref(1);
  measure->RemoveChildren(1);
  measure->Unref(1);
}

TEST(ECMirror, SecondPassRefusesWhatCannotBeMirrored) {
  ActiveVersion version(4);
  // A mirror that a document points at a text is left empty: texts keep no
  // list of mirrors, so nothing would empty it when the text goes.
  TestKind* measure = new TestKind(32);
  measure->Ref();
  ECText* text = new ECText;
  ECMirror* mirror = new ECMirror(text);
  measure->AddChild(text, 0);
  measure->AddChild(mirror, 0);
  const Bytes bytes = StoreBytes([&](CArchive& ar) {
    ar << measure;
    mirror->PostSerialize(ar);
  });
  TestKind* back = nullptr;
  ECMirror* mirror2 = nullptr;
  LoadBytes(bytes, [&](CArchive& ar) {
    ar >> back;
    mirror2 = dynamic_cast<ECMirror*>(Items(*back->GetChildren())[1]);
    mirror2->PostSerialize(ar);
  });
  ASSERT_NE(mirror2, nullptr);
  EXPECT_EQ(mirror2->GetMirrorEvent(), nullptr);
  back->Ref();
  back->RemoveChildren(1);
  back->Unref(1);
  measure->RemoveChildren(1);
  measure->Unref(1);

  // A reference to an object that is no element is an archive error.
  CByteArray notElement;
  const Bytes wrong = StoreBytes([&](CArchive& ar) { ar.WriteObject(&notElement); });
  ECMirror loose;
  EXPECT_EQ(ArchiveFailure([&] { LoadBytes(wrong, [&](CArchive& ar) { loose.PostSerialize(ar); }); }),
            CArchiveException::badClass);
  EXPECT_EQ(loose.GetMirrorEvent(), nullptr);
}

TEST(CCBase, DiscardedMirrorsLeaveTheirSignAndMeasure) {
  TestKind* staff = new TestKind(55);
  staff->Ref();
  TestKind* first = new TestKind(32);
  TestKind* second = new TestKind(32);
  staff->AddChild(first, 0);
  staff->AddChild(second, 0);
  ECClef* clef = new ECClef(3);
  first->AddChild(clef, 0);
  ECMirror* m1 = new ECMirror;
  ECMirror* m2 = new ECMirror;
  second->AddChild(m1, 0);
  second->AddChild(m2, 0);
  m1->SetMirrorEvent(clef, 1);
  m2->SetMirrorEvent(clef, 1);
  m1->Ref();  // watch one of them

  CCBase* command = new CCBase;
  command->Ref();
  command->DiscardMirrors(clef);
  command->DiscardMirrors(nullptr);
  command->DiscardMirrors(first);  // no mirrors: nothing
  ASSERT_NE(command->GetDiscardList(), nullptr);
  EXPECT_EQ(command->GetDiscardList()->GetCount(), 2);
  EXPECT_EQ(command->Process(), 1);
  EXPECT_EQ(command->GetDiscardList(), nullptr);
  EXPECT_TRUE(clef->GetMirrors().IsEmpty());
  EXPECT_TRUE(second->GetChildren()->IsEmpty());
  EXPECT_EQ(m1->GetMirrorEvent(), nullptr);
  EXPECT_TRUE(m1->GetParents().IsEmpty());
  EXPECT_EQ(m1->GetRefCount(), 1);  // only the test holds it now
  m1->Unref(1);
  command->Unref(1);

  // Meters and tempo marks: their mirrors are discarded the same way.
  ECTempo* tempo = new ECTempo;
  tempo->Ref();
  ECMirror* m3 = new ECMirror;
  second->AddChild(m3, 0);
  m3->SetMirrorEvent(tempo, 1);
  CCBase* again = new CCBase;
  again->Ref();
  again->DiscardMirrors(tempo);
  again->Process();
  EXPECT_TRUE(tempo->GetMirrors().IsEmpty());
  EXPECT_TRUE(second->GetChildren()->IsEmpty());
  again->Unref(1);
  tempo->Unref(1);
  staff->RemoveChildren(1);
  staff->Unref(1);
}

}  // namespace clefkey_test
