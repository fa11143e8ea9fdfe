#include <gtest/gtest.h>

#include <vector>

#include "kernwood/kinds/ECMirror.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "support.h"

namespace element_test {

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

}  // namespace

TEST(ECBase, FreshElements) {
  ECWithTime* t = Held(new ECWithTime);
  EXPECT_TRUE(*t->GetTime() == MCTime::TimeNull());
  EXPECT_EQ(t->GetVoice(), 15);
  EXPECT_EQ(t->GetTrack(), 2047);
  ECBase* b = Held(new ECBase);
  EXPECT_EQ(b->GetVoice(), 15);
  EXPECT_EQ(b->GetTrack(), 2047);
  EXPECT_EQ(b->GetTime(), nullptr);
  EXPECT_EQ(b->GetChildren(), nullptr);
  EXPECT_EQ(b->GetData().GetSize(), 2);
  CArray<int, int> parents;
  EXPECT_EQ(b->GetParentTypes(parents), 0);
  EXPECT_EQ(parents.GetSize(), 0);
  ECWithTimeChild* tc = Held(new ECWithTimeChild);
  EXPECT_EQ(tc->GetVoiceTrack()->GetValue(), 0x7FFF);
  EXPECT_TRUE(*tc->GetTime() == MCTime::TimeNull());
  ECWithChild* c = Held(new ECWithChild);
  ECPerformance* p = Held(new ECPerformance);
  EXPECT_TRUE(*p->GetTime() == MCTime(0.0f));
  EXPECT_EQ(p->GetVersion(), 0);
  struct {
    ECBase* e;
    int id;
  } ids[] = {{b, 6}, {c, 72}, {t, 73}, {tc, 74}, {p, 44}};
  for (auto& i : ids) EXPECT_EQ(i.e->GetEventId(), i.id);
  for (ECBase* e :
       {static_cast<ECBase*>(t), b, static_cast<ECBase*>(tc), static_cast<ECBase*>(c), static_cast<ECBase*>(p)})
    e->Unref(1);
}

TEST(ECBase, VoiceTrackAndSelection) {
  ECWithTime* t = Held(new ECWithTime);
  t->SetVoiceTrack(3, 100);
  EXPECT_EQ(t->GetVoice(), 3);
  EXPECT_EQ(t->GetTrack(), 100);
  t->GetVoiceTrack()->SetChannel(9);  // device/channel form
  EXPECT_EQ(t->GetVoice(), 15);
  EXPECT_EQ(t->GetTrack(), 2047);
  const WORD before = t->GetVoiceTrack()->GetValue();
  t->SetVoice(3);
  EXPECT_EQ(t->GetVoiceTrack()->GetValue(), (WORD)((before & 0x7FF0) | 3));
  t->SetTrack(2046);
  EXPECT_EQ(t->GetTrack(), 2046);
  EXPECT_EQ(t->GetVoice(), 3);
  MCVoiceTrack w(1, 2);
  t->SetVoiceTrack(&w);
  EXPECT_EQ(t->GetVoiceTrack()->GetValue(), w.GetValue());

  t->SetSelected(3);  // bit 0 of the argument
  EXPECT_EQ(t->IsSelected(), 1);
  t->SetSelected(2);
  EXPECT_EQ(t->IsSelected(), 0);
  t->Unref(1);
}

TEST(ECBase, CopyAndCompare) {
  ECWithTime a, b;
  a.SetVoiceTrack(2, 7);
  MCTime one(1.0f);
  a.SetTime(&one);
  b = a;  // the word, not the time
  EXPECT_EQ(b.GetVoiceTrack()->GetValue(), a.GetVoiceTrack()->GetValue());
  EXPECT_TRUE(*b.GetTime() == MCTime::TimeNull());
  EXPECT_TRUE(b != a);
  ECWithTime c(a);  // the copy constructor takes both
  EXPECT_TRUE(c == a);
  EXPECT_EQ(c.GetRefCount(), 0);

  ECWithTimeChild d;
  ECWithTime e;
  EXPECT_EQ(d.Copy(&a), &d);  // another class: nothing copied
  EXPECT_EQ(d.GetVoiceTrack()->GetValue(), 0x7FFF);
  e.Copy(&a);
  EXPECT_EQ(e.GetVoiceTrack()->GetValue(), a.GetVoiceTrack()->GetValue());

  ECWithChild x, y;
  EXPECT_TRUE(x == y);
  ECBase& bx = x;
  ECBase& by = y;
  EXPECT_TRUE(bx != by);  // the base compares identity
}

TEST(ECBase, ReferenceCounts) {
  const int live = TestKind::s_live;
  TestKind* e = new TestKind(37);
  EXPECT_EQ(e->Unref(0), 0);  // at 0 with no delete: no change
  EXPECT_EQ(e->Ref(), 1);
  EXPECT_EQ(e->Ref(), 2);
  EXPECT_EQ(e->Unref(1), 1);
  EXPECT_EQ(TestKind::s_live, live + 1);
  EXPECT_EQ(e->Unref(1), 0);
  EXPECT_EQ(TestKind::s_live, live);

  TestKind* never = new TestKind(37);
  never->Unref(1);  // at 0 with delete: destroyed
  EXPECT_EQ(TestKind::s_live, live);

  // More holders than 16 bits count (a tempo map of 100,000 marks is held by
  // each of them): the count reads 65535, "at least that many", and never
  // 0 while a holder is left.
  ECBase many;
  for (int i = 0; i < 65535; ++i) many.Ref();
  EXPECT_EQ(many.GetRefCount(), 65535);
  EXPECT_EQ(many.Ref(), 65535);
  EXPECT_EQ(many.Ref(), 65535);
  EXPECT_EQ(many.Unref(0), 65535);
  EXPECT_EQ(many.Unref(0), 65535);
  EXPECT_EQ(many.Unref(0), 65534);
}

// A performance tree built, searched and dismantled, with the counts checked
// at each step.
TEST(ECBase, TreeLifecycle) {
  const int live = TestKind::s_live;
  ECPerformance* perf = Held(new ECPerformance);  // the document's reference
  TestKind* staff = new TestKind(55);
  TestKind* measure = new TestKind(32, 0.0f);
  TestKind* beam = new TestKind(7);
  TestKind* beamed = new TestKind(37, 0.5f);
  TestKind* note = new TestKind(37, 1.0f);
  TestKind* accent = new TestKind(0);

  EXPECT_EQ(perf->AddChild(staff, 0), 1);
  EXPECT_EQ(staff->GetRefCount(), 1);
  EXPECT_EQ(perf->GetRefCount(), 2);
  EXPECT_EQ(perf->AddChild(staff, 0), 0);  // already a child
  EXPECT_EQ(staff->GetRefCount(), 1);
  staff->AddChild(measure, 1);
  measure->AddChild(note, 1);
  measure->AddChild(beam, 1);  // no time: the head
  beam->AddChild(beamed, 1);
  note->AddChild(accent, 0);
  EXPECT_EQ(Items(measure->GetChildren()), (std::vector<ECBase*>{beam, note}));
  EXPECT_EQ(measure->GetRefCount(), 1 + 2);  // one parent, two children
  EXPECT_EQ(note->GetRefCount(), 1 + 1);
  EXPECT_EQ(beamed->GetRefCount(), 1);
  EXPECT_EQ(TestKind::s_live, live + 6);

  // Searches: down, not through the beam; up through every kind; depth limits.
  EXPECT_EQ(measure->GetDescendant(37, -1), note);
  EXPECT_EQ(measure->GetDescendant(7, -1), beam);
  EXPECT_EQ(perf->GetDescendant(0, -1), accent);
  EXPECT_EQ(perf->GetDescendant(0, 3), nullptr);  // the accent is 4 levels down
  EXPECT_EQ(perf->GetDescendant(0, 4), accent);
  EXPECT_EQ(perf->GetDescendant(0, 255), accent);
  EXPECT_EQ(beam->GetDescendant(37, -1), nullptr);  // a beam is not entered, even from itself
  EXPECT_EQ(beamed->GetAncestor(44, -1), perf);
  EXPECT_EQ(beamed->GetAncestor(44, 3), nullptr);
  EXPECT_EQ(beamed->GetAncestor(44, 4), perf);
  EXPECT_EQ(beamed->GetAncestor(37, 0), beamed);
  EXPECT_EQ(beamed->GetAncestor(32, 0), nullptr);
  EXPECT_EQ(beamed->GetAncestor(32, 256), nullptr);  // modulo 256: depth 0
  EXPECT_EQ(staff->GetDescendant(99, -1), nullptr);

  // A note that belongs to the beam and to the measure leaves both.
  measure->AddChild(beamed, 1);
  EXPECT_EQ(beamed->GetRefCount(), 2);
  EXPECT_EQ(Items(&beamed->GetParents()), (std::vector<ECBase*>{beam, measure}));
  EXPECT_EQ(beam->GetRefCount(), 2);
  EXPECT_EQ(beamed->RemoveFromParents(), 1);
  EXPECT_EQ(TestKind::s_live, live + 5);  // nothing held it any more
  EXPECT_EQ(beam->GetRefCount(), 1);
  EXPECT_EQ(measure->GetRefCount(), 1 + 2);

  // Removing a child that another holder keeps.
  note->Ref();
  EXPECT_EQ(measure->RemoveChild(note, 0), 1);
  EXPECT_EQ(note->GetRefCount(), 1 + 1);  // the test's and the accent's
  EXPECT_EQ(measure->GetRefCount(), 1 + 1);
  EXPECT_EQ(measure->RemoveChild(note, 0), 0);
  EXPECT_TRUE(note->GetParents().IsEmpty());
  EXPECT_EQ(Items(note->GetChildren()), (std::vector<ECBase*>{accent}));
  measure->AddChild(note, 1);
  note->Unref(1);
  EXPECT_EQ(note->GetRefCount(), 1 + 1);

  // Dismantling: children go from the last to the first, then the root.
  EXPECT_EQ(perf->RemoveChildren(1), 1);
  EXPECT_EQ(TestKind::s_live, live);
  EXPECT_EQ(perf->GetRefCount(), 1);
  EXPECT_TRUE(perf->GetChildren()->IsEmpty());
  EXPECT_EQ(perf->Unref(1), 0);
}

// Operations that release an element's last reference finish before the
// element goes.
TEST(ECBase, ReleasingTheLastReferenceMidway) {
  const int live = TestKind::s_live;
  // A parent held only by its child's parents list.
  TestKind* parent = new TestKind(32);
  TestKind* child = new TestKind(37);
  parent->AddChild(child, 0);
  EXPECT_EQ(parent->GetRefCount(), 1);
  EXPECT_EQ(parent->RemoveChild(child, 0), 1);
  EXPECT_EQ(TestKind::s_live, live);

  parent = new TestKind(32);
  for (int i = 0; i < 3; ++i) parent->AddChild(new TestKind(37), 0);
  EXPECT_EQ(parent->RemoveChildren(1), 1);
  EXPECT_EQ(TestKind::s_live, live);

  // A child held only by its parents' lists leaves them.
  TestKind* a = Held(new TestKind(32));
  TestKind* b = Held(new TestKind(7));
  child = new TestKind(37);
  a->AddChild(child, 0);
  b->AddChild(child, 0);
  EXPECT_EQ(child->RemoveFromParents(), 1);
  EXPECT_EQ(TestKind::s_live, live + 2);
  // An element that nobody holds is left alone by operations on it.
  TestKind* loose = new TestKind(37);
  loose->RemoveFromParents();
  loose->RemoveChildren(1);
  EXPECT_EQ(TestKind::s_live, live + 3);
  loose->Unref(1);
  a->Unref(1);
  b->Unref(1);
  EXPECT_EQ(TestKind::s_live, live);
}

TEST(ECBase, ArchiveFramingBytes) {
  ECBase plain;
  plain.SetSelected(1);
  const Bytes one = StoreBytes([&](CArchive& ar) { ar << &plain; });
  EXPECT_EQ(one, ByteWriter().cls("ECBase").u8(0x04).get());

  ECWithTime timed;
  MCTime t(1.5f);
  timed.SetTime(&t);
  timed.SetVoiceTrack(2, 3);
  const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << &timed; });
  EXPECT_EQ(bytes, ByteWriter().cls("ECWithTime").u8(0).u8(0).f32(1.5f).u16(0x32).get());

  ECWithChild parent;
  parent.Ref();
  ECWithTime* child = new ECWithTime;
  parent.AddChild(child, 0);
  const Bytes tree = StoreBytes([&](CArchive& ar) { ar << &parent; });
  EXPECT_EQ(tree, ByteWriter()
                      .cls("ECWithChild")
                      .u8(0x02)
                      .u16(1)
                      .cls("ECWithTime")
                      .u8(0)
                      .u8(0)
                      .f32(MCTime::TimeNull().GetSeconds())
                      .u16(0x7FFF)
                      .get());
  parent.RemoveChildren(1);
}

// Every element class written and read back through real archives.
TEST(ECBase, RoundTripOfATree) {
  ActiveVersion version(4);
  const int live = TestKind::s_live;
  ECPerformance* perf = Held(new ECPerformance);
  perf->SetVoiceTrack(1, 2);
  TestKind* staff = new TestKind(55, 0.0f);
  staff->SetVoiceTrack(14, 1);
  TestKind* measure = new TestKind(32, 4.0f);
  measure->SetSelected(1);
  ECWithTime* timed = new ECWithTime;
  MCTime bpt(3, 1, 240, 480);
  timed->SetTime(&bpt);
  ECWithChild* group = new ECWithChild;
  ECBase* plain = new ECBase;
  TestKind* meter = new TestKind(33, 0.0f);
  ECMirror* mirror = new ECMirror(meter);
  MCTime mt(4.0f);
  mirror->SetTime(&mt);
  perf->AddChild(staff, 0);
  staff->AddChild(measure, 0);
  staff->AddChild(meter, 0);
  measure->AddChild(timed, 0);
  measure->AddChild(group, 0);
  measure->AddChild(mirror, 0);
  group->AddChild(plain, 0);
  group->AddChild(timed, 0);  // shared: written once, referred to again

  const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << perf; });
  ECPerformance* back = nullptr;
  EXPECT_EQ(LoadBytes(bytes, [&](CArchive& ar) { ar >> back; }), 0u);
  ASSERT_NE(back, nullptr);
  back->Ref();

  EXPECT_EQ(back->GetVoiceTrack()->GetValue(), perf->GetVoiceTrack()->GetValue());
  auto staves = Items(back->GetChildren());
  ASSERT_EQ(staves.size(), 1u);
  ECBase* s = staves[0];
  EXPECT_EQ(s->GetEventId(), 55);
  EXPECT_EQ(s->GetVoice(), 14);
  EXPECT_EQ(Items(&s->GetParents()), (std::vector<ECBase*>{back}));
  auto inStaff = Items(s->GetChildren());
  ASSERT_EQ(inStaff.size(), 2u);
  ECBase* m = inStaff[0];
  EXPECT_EQ(m->IsSelected(), 0);  // never loaded selected
  EXPECT_TRUE(*m->GetTime() == MCTime(4.0f));
  auto inMeasure = Items(m->GetChildren());
  ASSERT_EQ(inMeasure.size(), 3u);
  EXPECT_TRUE(inMeasure[0]->IsKindOf(RUNTIME_CLASS(ECWithTime)));
  ASSERT_NE(inMeasure[0]->GetTime()->GetBarPulseTick(), nullptr);
  EXPECT_EQ(inMeasure[0]->GetTime()->GetBarPulseTick()->tick, 240);
  EXPECT_EQ(Items(&inMeasure[0]->GetParents()), (std::vector<ECBase*>{m, inMeasure[1]}));
  EXPECT_EQ(inMeasure[0]->GetRefCount(), 2);
  auto inGroup = Items(inMeasure[1]->GetChildren());
  ASSERT_EQ(inGroup.size(), 2u);
  EXPECT_EQ(inGroup[0]->GetEventId(), 6);
  EXPECT_EQ(inGroup[1], inMeasure[0]);
  EXPECT_EQ(inMeasure[2]->GetEventId(), 35);
  EXPECT_TRUE(*inMeasure[2]->GetTime() == MCTime(4.0f));
  EXPECT_EQ(back->GetRefCount(), 2);
  EXPECT_EQ(m->GetRefCount(), 1 + 3);
  EXPECT_EQ(TestKind::s_live, live + 6);

  for (ECPerformance* root : {perf, back}) {
    root->RemoveChildren(1);
    root->Unref(1);
  }
  EXPECT_EQ(TestKind::s_live, live);
}

// Trees written by older versions of the program, read as each version wrote
// them: the time was a float alone before version 1.
TEST(ECBase, OldTimeForms) {
  for (int v : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(v);
    ByteWriter w;
    w.cls("ECWithTimeChild").u8(0x02 | 0x20).u16(1);  // children; bit 5 kept as it stands
    w.cls("ECWithTime").u8(0);
    if (v >= 1) w.u8(0);
    w.f32(2.0f).u16(0x0013);
    if (v >= 1) w.u8(3);  // the root's time in clock mode
    w.f32(1.0f).u16(0x7FFF);

    ActiveVersion version(v);
    ECWithTimeChild* root = nullptr;
    EXPECT_EQ(LoadBytes(w.get(), [&](CArchive& ar) { ar >> root; }), 0u);
    ASSERT_NE(root, nullptr);
    root->Ref();
    EXPECT_EQ(root->GetTime()->GetMode(), v >= 1 ? MCTime::kClock : MCTime::kNormalized);
    EXPECT_TRUE(*root->GetTime() == MCTime(1.0f));
    auto children = Items(root->GetChildren());
    ASSERT_EQ(children.size(), 1u);
    EXPECT_TRUE(*children[0]->GetTime() == MCTime(2.0f));
    EXPECT_EQ(children[0]->GetVoice(), 3);
    EXPECT_EQ(children[0]->GetTrack(), 1);

    // Written again, it takes the newest form, keeping bits 3-7 of the flags.
    const Bytes again = StoreBytes([&](CArchive& ar) { ar << root; });
    EXPECT_EQ(again[2 + 2 + 2 + 15], 0x22);
    root->RemoveChildren(1);
    root->Unref(1);
  }
}

TEST(ECBase, DamagedTreesAreRefused) {
  ActiveVersion version(4);
  struct {
    const char* what;
    Bytes bytes;
    int cause;
  } cases[] = {
      // An element listing itself as its child (a reference to object 2).
      {"own child", ByteWriter().cls("ECWithChild").u8(0x02).u16(1).ref(2).get(), CArchiveException::badIndex},
      // A grandchild listing its grandparent.
      {"cycle", ByteWriter().cls("ECWithChild").u8(0x02).u16(1).classRef(1).u8(0x02).u16(1).ref(2).get(),
       CArchiveException::badIndex},
      {"not an element", ByteWriter().cls("ECWithChild").u8(0x02).u16(1).cls("MCDataArray", 0).get(),
       CArchiveException::badClass},
      {"count beyond the data", ByteWriter().cls("ECWithChild").u8(0x02).u16(40).null().get(),
       CArchiveException::endOfFile},
      {"truncated time", ByteWriter().cls("ECWithTime").u8(0).u8(2).u32(1).get(), CArchiveException::endOfFile},
      {"unknown class", ByteWriter().cls("ECNoSuchKind").u8(0).get(), CArchiveException::badClass},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ArchiveFailure([&] {
                ECBase* e = nullptr;
                LoadBytes(c.bytes, [&](CArchive& ar) { ar >> e; });
              }),
              c.cause);
  }

  // A child listed twice is read once.
  const Bytes twice = ByteWriter().cls("ECWithChild").u8(0x02).u16(2).cls("ECBase").u8(0).ref(4).get();
  ECBase* e = nullptr;
  EXPECT_EQ(LoadBytes(twice, [&](CArchive& ar) { ar >> e; }), 0u);
  ASSERT_NE(e, nullptr);
  e->Ref();
  EXPECT_EQ(e->GetChildren()->GetCount(), 1);
  EXPECT_EQ(e->GetChildren()->GetHead()->GetRefCount(), 1);
  e->RemoveChildren(1);
  e->Unref(1);
}

TEST(ECPerformance, ActiveVersion) {
  ASSERT_EQ(ECPerformance::GetActivePerformance(), nullptr);
  EXPECT_EQ(ECPerformance::GetActiveVersion(), 0x7FFFFFFF);
  ECPerformance* p = Held(new ECPerformance);
  EXPECT_EQ(ECPerformance::SetActivePerformance(p), nullptr);
  EXPECT_EQ(ECPerformance::GetActiveVersion(), 0);
  p->SetVersion(3);
  EXPECT_EQ(ECPerformance::GetActiveVersion(), 3);
  EXPECT_EQ(ECPerformance::SetActivePerformance(nullptr), p);
  EXPECT_EQ(ECPerformance::GetActiveVersion(), 0x7FFFFFFF);
  ECPerformance::SetActivePerformance(p);
  p->Unref(1);  // an active performance that goes is no longer active
  EXPECT_EQ(ECPerformance::GetActivePerformance(), nullptr);
  EXPECT_EQ(ECPerformance::GetActiveVersion(), 0x7FFFFFFF);
}

}  // namespace element_test
