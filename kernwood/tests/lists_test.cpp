#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "kernwood/kinds/ECMirror.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCLists.h"
#include "support.h"

namespace lists_test {

namespace {

typedef CTypedPtrList<MCEventList, ECBase*> ElementList;

std::vector<ECBase*> Items(ElementList& list) {
  std::vector<ECBase*> v;
  for (POSITION pos = list.GetHeadPosition(); pos;) v.push_back(list.GetNext(pos));
  return v;
}

std::vector<int> Ids(const std::vector<void*>& v) {
  std::vector<int> ids;
  for (void* p : v) ids.push_back((int)(INT_PTR)p);
  return ids;
}

std::vector<void*> Items(MCPtrList& list) {
  std::vector<void*> v;
  for (POSITION pos = list.GetHeadPosition(); pos;) v.push_back(list.GetNext(pos));
  return v;
}

void* P(int i) { return (void*)(INT_PTR)i; }

// A fresh element held by the test.
template <class T>
T* Held(T* e) {
  e->Ref();
  return e;
}

}  // namespace

TEST(MCPtrList, InsertFindAndRemove) {
  MCPtrList a, b;
  a.AddTail(P(2));
  a.AddHead(P(1));
  b.AddTail(P(8));
  b.AddTail(P(9));
  a.AddTail(&b);
  a.AddHead(&b);
  EXPECT_EQ(Ids(Items(a)), (std::vector<int>{8, 9, 1, 2, 8, 9}));
  POSITION two = a.Find(P(2));
  a.InsertBefore(two, P(5));
  a.InsertAfter(two, &b);
  EXPECT_EQ(Ids(Items(a)), (std::vector<int>{8, 9, 1, 5, 2, 8, 9, 8, 9}));
  a.InsertAfter(a.GetHeadPosition(), &a);  // a list inserted into itself, as it was
  EXPECT_EQ(a.GetCount(), 18);
  a.RemoveAll();

  for (int i = 0; i < 5; ++i) a.AddTail(P(i));
  EXPECT_EQ(a.Find(P(3), a.FindIndex(3)), nullptr);
  EXPECT_EQ(a.Find(P(3), a.FindIndex(2)), a.FindIndex(3));
  EXPECT_EQ(a.FindIndex(5), nullptr);
  EXPECT_EQ(a.FindIndex(-1), nullptr);
  EXPECT_EQ(a.RemoveAt(a.FindIndex(1)), P(1));
  EXPECT_EQ(a.RemoveHead(), P(0));
  EXPECT_EQ(a.RemoveTail(), P(4));
  EXPECT_EQ(Ids(Items(a)), (std::vector<int>{2, 3}));
  a.InsertBefore(nullptr, P(7));
  a.InsertAfter(nullptr, P(6));
  EXPECT_EQ(Ids(Items(a)), (std::vector<int>{7, 2, 3, 6}));
  POSITION pos = a.GetTailPosition();
  EXPECT_EQ(a.GetPrev(pos), P(6));
  EXPECT_EQ(a.GetAt(pos), P(3));

  // The head of an empty list is an error, not a crash.
  MCPtrList empty;
  EXPECT_THROW(
      {
        try {
          empty.GetHead();
        } catch (CException* e) {
          e->Delete();
          throw 1;
        }
      },
      int);
}

TEST(MCObList, ClassFilterAndArchive) {
  MCObList list;
  ECBase* e = Held(new ECBase);
  ECWithTime* t = Held(new ECWithTime);
  list.AddTail(e);
  list.AddTail(t);
  list.AddTail((CObject*)nullptr);
  POSITION pos = list.GetHeadPosition();
  EXPECT_EQ(list.GetNext(pos, RUNTIME_CLASS(ECWithTime)), t);
  EXPECT_EQ(list.GetNext(pos, RUNTIME_CLASS(ECWithTime)), nullptr);
  pos = list.GetTailPosition();
  EXPECT_EQ(list.GetPrev(pos, RUNTIME_CLASS(ECBase)), t);

  const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << &list; });
  MCObList* back = nullptr;
  EXPECT_EQ(LoadBytes(bytes, [&](CArchive& ar) { ar >> back; }), 0u);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->GetCount(), 3);
  EXPECT_TRUE(back->GetHead()->IsKindOf(RUNTIME_CLASS(ECBase)));
  EXPECT_EQ(back->GetTail(), nullptr);
  // MCObList does not own what it points to.
  for (POSITION p = back->GetHeadPosition(); p;) delete back->GetNext(p);
  delete back;
  list.RemoveAll();
  e->Unref(1);
  t->Unref(1);
}

TEST(MCEventList, ReferencesFollowEntries) {
  const int live = TestKind::s_live;
  {
    ElementList list;
    TestKind* a = new TestKind(37);
    list.AddTail(a);
    list.AddTail(a);
    EXPECT_EQ(a->GetRefCount(), 2);
    TestKind* b = new TestKind(37);
    list.SetAt(list.GetTailPosition(), b);  // takes b, releases one of a
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
    list.SetAt(list.GetTailPosition(), b);  // the same element again
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(TestKind::s_live, live + 2);
    EXPECT_EQ(list.RemoveEvent(a), 1);  // the last reference: a goes
    EXPECT_EQ(TestKind::s_live, live + 1);
    EXPECT_EQ(list.RemoveEvent(a), 0);
  }
  EXPECT_EQ(TestKind::s_live, live);  // the list released b when it went
}

// A borrowing list leaves the counts alone through every way in and out, so
// it neither keeps an element alive nor frees one; an owning list filled from
// it holds its own references. Only an empty owning list starts to borrow.
TEST(MCEventList, BorrowingListsLeaveReferencesAlone) {
  const int live = TestKind::s_live;
  TestKind* a = Held(new TestKind(37));
  TestKind* b = Held(new TestKind(38));
  {
    MCBorrowedList borrowed;
    EXPECT_TRUE(borrowed.IsBorrowing());
    borrowed.AddTail(a);
    borrowed.AddHead(b);
    borrowed.InsertAfter(borrowed.GetHeadPosition(), a);
    borrowed.AddEvent(b, 0);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
    borrowed.SetAt(borrowed.GetHeadPosition(), a);
    EXPECT_EQ(Items(borrowed), (std::vector<ECBase*>{a, a, a, b}));
    EXPECT_EQ(b->GetRefCount(), 1);  // the entry replaced released nothing
    {
      ElementList owning;
      owning.AddTail(&borrowed);
      EXPECT_FALSE(owning.IsBorrowing());
      EXPECT_EQ(a->GetRefCount(), 4);
      EXPECT_EQ(b->GetRefCount(), 2);
      EXPECT_FALSE(owning.Borrow());  // it holds entries
      EXPECT_EQ(owning.GetCount(), 4);
    }
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
    borrowed.RemoveDuplicates();
    borrowed.RemoveEvent(b);
    borrowed.RemoveHead();
    EXPECT_EQ(Items(borrowed), std::vector<ECBase*>{});
    borrowed.AddTail(a);
    borrowed.AddTail(b);
  }  // the list goes holding both
  EXPECT_EQ(a->GetRefCount(), 1);
  EXPECT_EQ(b->GetRefCount(), 1);
  EXPECT_EQ(TestKind::s_live, live + 2);
  a->Unref(1);
  b->Unref(1);
  EXPECT_EQ(TestKind::s_live, live);
}

// Freed nodes are kept per thread for the next lists; lists are filled and
// emptied on any thread (a document is taken apart on a thread of its own).
// Counts, order and references stay right whichever thread made a node, and
// a thread that ends with freed nodes kept lets go of them.
TEST(MCEventList, NodesMadeAndFreedOnAnyThreadKeepCountsOrderAndReferences) {
  const int live = TestKind::s_live;
  std::vector<TestKind*> held;
  for (int i = 0; i < 5; ++i) held.push_back(Held(new TestKind(37 + i)));
  auto fill = [&held](ElementList& list, int rounds) {
    for (int r = 0; r < rounds; ++r)
      for (TestKind* e : held) list.AddTail(e);
  };
  auto expectRefs = [&held](int refs) {
    for (TestKind* e : held) EXPECT_EQ(e->GetRefCount(), refs);
  };
  {
    // Made here, freed on a thread that then ends.
    auto* list = new ElementList;
    fill(*list, 200);
    expectRefs(201);
    std::thread([list] { delete list; }).join();
    expectRefs(1);
  }
  {
    // Made on a thread that ends, reused here after every other one is freed.
    auto* list = new ElementList;
    std::thread([&] { fill(*list, 100); }).join();
    EXPECT_EQ(list->GetCount(), 500);
    int index = 0;
    for (POSITION pos = list->GetHeadPosition(); pos; ++index) {
      POSITION here = pos;
      list->GetNext(pos);
      if (index % 2) list->RemoveAt(here);
    }
    EXPECT_EQ(list->GetCount(), 250);
    for (int i = 0; i < 250; ++i) list->AddHead(held[i % 5]);
    EXPECT_EQ(list->GetCount(), 500);
    const std::vector<ECBase*> items = Items(*list);
    ASSERT_EQ(items.size(), 500u);
    EXPECT_EQ(items[0], held[249 % 5]);  // the last added heads the list
    EXPECT_EQ(items[250], held[0]);      // the first one kept
    EXPECT_EQ(items[251], held[2]);
    expectRefs(101);
    list->RemoveAll();
    EXPECT_EQ(list->GetCount(), 0);
    expectRefs(1);
    delete list;
  }
  for (TestKind* e : held) e->Unref(1);
  EXPECT_EQ(TestKind::s_live, live);
}

// Pointer lists take their nodes from the same per-thread cache as element
// lists: a node freed by one kind of list is made again by the other, on
// whichever thread, and a thread that ends lets go of what it kept.
TEST(MCPtrList, NodesSharedWithElementListsAcrossThreads) {
  const int live = TestKind::s_live;
  TestKind* e = Held(new TestKind(37));
  auto* pointers = new MCPtrList;
  std::thread([&] {
    for (int i = 0; i < 300; ++i) pointers->AddTail(P(i));
  }).join();
  {
    ElementList elements;
    for (int round = 0; round < 2; ++round) {
      // Freed here into this thread's cache, then made as element nodes.
      for (int i = 0; i < 150; ++i) pointers->RemoveHead();
      for (int i = 0; i < 150; ++i) elements.AddTail(e);
    }
    EXPECT_TRUE(pointers->IsEmpty());
    EXPECT_EQ(elements.GetCount(), 300);
    EXPECT_EQ(e->GetRefCount(), 301);
    // Element nodes given back, then made as pointer nodes on a thread that
    // ends holding them; the list outlives that thread.
    std::thread([&] {
      elements.RemoveAll();
      for (int i = 0; i < 300; ++i) pointers->AddHead(P(i));
    }).join();
    EXPECT_EQ(e->GetRefCount(), 1);
  }
  const std::vector<void*> items = Items(*pointers);
  ASSERT_EQ(items.size(), 300u);
  EXPECT_EQ(items.front(), P(299));
  EXPECT_EQ(items.back(), P(0));
  std::thread([pointers] { delete pointers; }).join();
  // Threads at work at once each keep their own nodes.
  auto churn = [e] {
    for (int round = 0; round < 50; ++round) {
      MCPtrList p;
      ElementList l;
      for (int i = 0; i < 20; ++i) p.AddTail(P(i));
      for (int i = 0; i < 20; ++i) l.AddTail(e);
      p.RemoveAll();
    }
  };
  std::thread a(churn), b(churn);
  a.join();
  b.join();
  EXPECT_EQ(e->GetRefCount(), 1);
  e->Unref(1);
  EXPECT_EQ(TestKind::s_live, live);
}

// An element freed as its list ends or empties sees that list whole, with
// its own entry and every later one gone: entries go from the tail to the
// head, each unlinked and uncounted before its reference is released.
class Watcher : public TestKind {
 public:
  // Read as an MCEventList: that is what the list is while it ends.
  Watcher(int id, MCEventList* watched) : TestKind(id), m_watched(watched) {}
  ~Watcher() override {
    std::vector<int> seen{GetEventId(), m_watched->GetCount()};
    for (POSITION pos = m_watched->GetHeadPosition(); pos;)
      seen.push_back(static_cast<ECBase*>(m_watched->GetNext(pos))->GetEventId());
    s_seen.push_back(seen);
  }
  static std::vector<std::vector<int>> s_seen;

 private:
  MCEventList* m_watched;
};
std::vector<std::vector<int>> Watcher::s_seen;

TEST(MCEventList, ElementsFreedAsTheListGoesSeeItWhole) {
  const int live = TestKind::s_live;
  const std::vector<std::vector<int>> expected{{3, 2, 1, 2}, {2, 1, 1}, {1, 0}};
  for (bool destroy : {true, false}) {
    SCOPED_TRACE(destroy ? "destroyed" : "emptied");
    Watcher::s_seen.clear();
    auto* list = new ElementList;
    for (int id = 1; id <= 3; ++id) list->AddTail(new Watcher(id, list));
    if (destroy) {
      delete list;  // the list's members are still in place while it ends
      EXPECT_EQ(Watcher::s_seen, expected);
    } else {
      list->RemoveAll();
      EXPECT_EQ(Watcher::s_seen, expected);
      EXPECT_TRUE(list->IsEmpty());
      list->AddTail(new TestKind(9));  // the emptied list takes entries again
      EXPECT_EQ(Items(*list).size(), 1u);
      EXPECT_EQ(list->GetCount(), 1);
      delete list;
    }
  }
  EXPECT_EQ(TestKind::s_live, live);
}

// A removal may free the element it removes, so it hands back no pointer.
template <class List>
constexpr bool kRemovalsReturnNothing = std::is_void_v<decltype(std::declval<List&>().RemoveHead())>&& std::is_void_v<
    decltype(std::declval<List&>().RemoveTail())>&& std::is_void_v<decltype(std::declval<List&>().RemoveAt(nullptr))>;
static_assert(kRemovalsReturnNothing<MCEventList>);
static_assert(kRemovalsReturnNothing<CTypedPtrList<MCEventList, ECBase*>>);

TEST(MCEventList, RemovingTheLastReferenceFreesTheElement) {
  const int live = TestKind::s_live;
  CTypedPtrList<MCEventList, ECBase*> list;
  for (int i = 0; i < 3; ++i) list.AddTail(new TestKind(37));
  list.RemoveHead();
  list.RemoveTail();
  list.RemoveAt(list.GetHeadPosition());
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(TestKind::s_live, live);
}

TEST(MCEventList, AddEventByTime) {
  ElementList list;
  TestKind* two = new TestKind(37, 2.0f);
  TestKind* first = new TestKind(37, 1.0f);
  TestKind* second = new TestKind(37, 1.0f);
  ECBase* untimed = new ECBase;
  for (ECBase* e : {static_cast<ECBase*>(two), static_cast<ECBase*>(first), static_cast<ECBase*>(second)})
    list.AddEvent(e, 1);
  EXPECT_EQ(Items(list), (std::vector<ECBase*>{first, second, two}));
  list.AddEvent(untimed, 1);
  EXPECT_EQ(list.GetHead(), untimed);
  TestKind* zero = new TestKind(37, 0.0f);
  list.AddEvent(zero, 1);  // no timed entry at or before it: the head
  EXPECT_EQ(list.GetHead(), zero);
  TestKind* late = new TestKind(37, 0.5f);
  list.AddEvent(late, 0);  // unsorted: appended
  EXPECT_EQ(list.GetTail(), late);
  EXPECT_EQ(list.AddEvent(nullptr, 1), nullptr);

  EXPECT_EQ(list.GetAt(list.FindTime(MCTime(1.0f))), two);
  EXPECT_EQ(list.GetAt(list.FindTimeReverse(MCTime(1.0f))), late);  // from the tail: 0.5
  EXPECT_EQ(list.GetAt(list.FindTimeReverse(MCTime(1.0f), list.GetTailPosition())), second);
  EXPECT_EQ(list.FindTime(MCTime(5.0f)), nullptr);

  // The exchange sort: untimed first, then by time; equal times may swap.
  list.Sort();
  EXPECT_EQ(Items(list), (std::vector<ECBase*>{untimed, zero, late, second, first, two}));
  // Sorted again, an ordered list keeps its order, equal times included.
  list.Sort();
  EXPECT_EQ(Items(list), (std::vector<ECBase*>{untimed, zero, late, second, first, two}));
  EXPECT_EQ(untimed->GetRefCount(), 1);
}

TEST(MCEventList, KindsAndDuplicates) {
  ElementList list;
  EXPECT_EQ(list.GetEventType(), -1);
  TestKind* n1 = new TestKind(37);
  TestKind* n2 = new TestKind(37);
  list.AddTail(n1);
  list.AddTail(n2);
  EXPECT_EQ(list.GetEventType(), 37);
  TestKind* rest = new TestKind(51);
  list.AddTail(rest);
  EXPECT_EQ(list.GetEventType(), -2);
  CArray<int, int> ids;
  ids.Add(51);
  EXPECT_EQ(list.GetEventTypes(ids), 2);
  EXPECT_EQ(ids[1], 37);
  EXPECT_EQ(list.ContainsEventType(51), 1);
  EXPECT_EQ(list.ContainsEventType(7), 0);
  EXPECT_EQ(list.GetAt(list.FindEvent(37, list.GetHeadPosition())), n2);
  EXPECT_EQ(list.GetAt(list.FindEventReverse(37)), n2);
  EXPECT_EQ(list.FindEvent(51, list.GetTailPosition()), nullptr);

  list.RemoveAll();
  TestKind* a = Held(new TestKind(1));
  TestKind* b = Held(new TestKind(2));
  list.AddTail(a);
  list.AddTail(b);
  list.AddTail(a);
  list.RemoveDuplicates();
  EXPECT_EQ(Items(list), (std::vector<ECBase*>{b, a}));
  EXPECT_EQ(a->GetRefCount(), 2);

  ElementList other;
  other.AddTail(a);
  list.AddEvents(&other, 0);
  list.RemoveEvents(&other);  // the first entry of a
  EXPECT_EQ(Items(list), (std::vector<ECBase*>{b, a}));
  list.RemoveEvents(&list);
  EXPECT_TRUE(list.IsEmpty());
  other.RemoveAll();
  EXPECT_EQ(a->GetRefCount(), 1);
  a->Unref(1);
  b->Unref(1);
}

TEST(MCEventList, MirrorsAndAncestors) {
  TestKind* meter = Held(new TestKind(33));
  ElementList list;
  ECMirror* mirror = new ECMirror(meter);
  ECMirror* orphan = new ECMirror();
  list.AddTail(mirror);
  list.AddTail(meter);
  list.AddTail(orphan);
  list.ReplaceMirrors(0);
  EXPECT_EQ(Items(list), (std::vector<ECBase*>{meter, meter, orphan}));  // the mirror went
  list.ReplaceMirrors(1);
  EXPECT_EQ(Items(list), (std::vector<ECBase*>{meter, orphan}));
  list.RemoveAll();

  // A measure with a note below it, an envelope with a point below it, and a
  // note reached through a beam.
  TestKind* measure = Held(new TestKind(32));
  TestKind* note = new TestKind(37);
  TestKind* beam = new TestKind(7);
  TestKind* beamed = new TestKind(37);
  TestKind* envelope = new TestKind(22);
  TestKind* point = new TestKind(23);
  measure->AddChild(note, 0);
  measure->AddChild(beam, 0);
  beam->AddChild(beamed, 0);
  envelope->AddChild(point, 0);
  TestKind* staff = Held(new TestKind(55));
  staff->AddChild(envelope, 0);

  list.AddTail(note);
  list.AddTail(measure);
  list.AddTail(beamed);
  list.AddTail(point);
  list.AddTail(staff);
  list.AddTail(envelope);
  list.CollapseToAncestors();
  // The envelope is walked through but not collected, so it stays.
  EXPECT_EQ(Items(list), (std::vector<ECBase*>{measure, staff, envelope}));
  list.RemoveAll();

  for (TestKind* root : {measure, staff, meter}) {
    root->RemoveChildren(1);
    root->Unref(1);
  }
}

TEST(MCEventList, ArchiveReadsElementsOnly) {
  ElementList list;
  list.AddTail(new TestKind(37, 1.0f));
  list.AddTail(new TestKind(51, 2.0f));
  const Bytes bytes = StoreBytes([&](CArchive& ar) { list.Serialize(ar); });
  ElementList back;
  EXPECT_EQ(LoadBytes(bytes, [&](CArchive& ar) { back.Serialize(ar); }), 0u);
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(back.GetHead()->GetEventId(), 37);
  EXPECT_EQ(back.GetHead()->GetRefCount(), 1);
  EXPECT_FLOAT_EQ(back.GetTail()->GetTime()->GetSeconds(), 2.0f);

  // An object of another class in an element list is refused.
  MCObList objects;
  MCObList* inner = new MCObList;
  objects.AddTail(static_cast<CObject*>(inner));
  const Bytes wrong = StoreBytes([&](CArchive& ar) { objects.Serialize(ar); });
  delete inner;
  ElementList refused;
  EXPECT_EQ(ArchiveFailure([&] { LoadBytes(wrong, [&](CArchive& ar) { refused.Serialize(ar); }); }),
            CArchiveException::badClass);
  EXPECT_TRUE(refused.IsEmpty());
}

// Counts read from an archive are checked against the data left before
// anything is read for them.
TEST(MCEventList, CountsBeyondTheDataThrow) {
  struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"16-bit count", ByteWriter().u16(0xFFFE).null().get()},
      {"32-bit count", ByteWriter().u16(0xFFFF).u32(0x7FFFFFFF).null().get()},
      {"64-bit count", ByteWriter().u16(0xFFFF).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(0x0FFFFFFF).get()},
      {"one short", ByteWriter().u16(3).null().null().get()},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    MCObList objects;
    EXPECT_EQ(ArchiveFailure([&] { LoadBytes(c.bytes, [&](CArchive& ar) { objects.Serialize(ar); }); }),
              CArchiveException::endOfFile);
    ElementList elements;
    EXPECT_EQ(ArchiveFailure([&] { LoadBytes(c.bytes, [&](CArchive& ar) { elements.Serialize(ar); }); }),
              CArchiveException::endOfFile);
    TestKind* parent = Held(new TestKind(32));
    EXPECT_EQ(ArchiveFailure([&] {
                LoadBytes(c.bytes, [&](CArchive& ar) { parent->GetChildren()->SerializeFromParent(ar, parent); });
              }),
              CArchiveException::endOfFile);
    parent->Unref(1);
  }
}

TEST(MCFuncList, CallsInOrder) {
  static std::string trace;
  trace.clear();
  MCFUNCPROC record = [](ECBase*, int code, void* data, void* user) {
    trace += std::to_string(code) + (const char*)user + (data ? "+" : "-");
    return -1;
  };
  MCFUNCPROC other = [](ECBase*, int, void*, void* user) {
    trace += std::string("o") + (const char*)user;
    return 0;
  };
  MCFuncList list;
  list.AddCallback(record, (void*)"a");
  list.AddCallback(other, (void*)"b");
  list.InsertCallback(record, (void*)"c", nullptr);
  list.InsertCallback(other, (void*)"d", list.FindIndex(2));
  EXPECT_EQ(list.CallCallbacks(nullptr, 5, nullptr), 0);
  EXPECT_EQ(trace, "5c-5a-odob");
  trace.clear();
  list.RemoveCallback(record);  // the first record of it
  list.CallCallbacks(nullptr, 1, &trace);
  EXPECT_EQ(trace, "1a+odob");
  list.RemoveCallbacks();
  EXPECT_TRUE(list.IsEmpty());
}

TEST(MCMapStringToPtr, KeysAndIteration) {
  MCMapStringToPtr map;
  EXPECT_EQ(map.GetStartPosition(), nullptr);
  EXPECT_EQ(map.HashKey("ab"), 97u * 33u + 98u);
  EXPECT_EQ(map.HashKey("\xC3"), (UINT)-61);  // characters are signed
  map.SetAt("Quantize", P(1));
  void* value = nullptr;
  EXPECT_EQ(map.Lookup("quantize", value), 0);
  EXPECT_EQ(map.Lookup("Quantize", value), 1);
  EXPECT_EQ(value, P(1));
  map["Velocity"] = P(2);
  map["Quantize"] = P(3);
  EXPECT_EQ(map.GetCount(), 2);
  const std::string longKey(80, 'k');
  map.SetAt(longKey.c_str(), P(4));
  EXPECT_EQ(map.Lookup(longKey.c_str(), value), 1);
  EXPECT_EQ(map.Lookup(longKey.substr(0, 51).c_str(), value), 0);

  int seen = 0;
  UINT lastBucket = 0;
  for (POSITION pos = map.GetStartPosition(); pos;) {
    char* key;
    map.GetNextAssoc(pos, key, value);
    const UINT bucket = map.HashKey(key) % MCMapStringToPtr::kBuckets;
    EXPECT_GE(bucket, lastBucket);  // bucket order
    lastBucket = bucket;
    ++seen;
  }
  EXPECT_EQ(seen, 3);

  map.SetAt("Owned", static_cast<CObject*>(new MCObList));
  EXPECT_EQ(map.RemoveKey("Owned", 1), 1);  // destroys the value
  EXPECT_EQ(map.RemoveKey("Owned", 1), 0);
  map.RemoveAll(0);
  EXPECT_TRUE(map.IsEmpty());
}

TEST(MCBitArray, Bits) {
  MCBitArray bits(20);
  EXPECT_EQ(bits.GetSize(), 20u);
  EXPECT_EQ(bits.GetAll(), 0);
  bits.Set(17);
  EXPECT_NE(bits.Get(17), 0);
  EXPECT_EQ(bits.Get(17), 1 << 1);
  EXPECT_EQ(bits.GetAll(), 1);
  bits.Set(20);  // beyond the size: ignored
  EXPECT_EQ(bits.Get(20), 0);
  MCBitArray copy;
  copy = bits;
  bits.Clear(17);
  EXPECT_NE(copy.Get(17), 0);
  EXPECT_EQ(bits.GetAll(), 0);
  copy.ClearAll();
  EXPECT_EQ(copy.GetAll(), 0);
  copy.SetSize(0);
  EXPECT_EQ(copy.Get(0), 0);
}

}  // namespace lists_test
