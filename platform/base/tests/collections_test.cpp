/*
 * Checks the list, array and map collections for order, growth, lookup, refused arguments and the
 * exact bytes they archive. Expected bytes are built by hand from small helpers; Store turns a
 * collection into bytes through an in-memory file, and Load feeds bytes back and checks that
 * nothing is left over. The archive tests run both directions against the same literal bytes, so a
 * matching mistake in writing and reading still shows up. The collections hold plain pointers to
 * their elements, so a test that loads objects has to delete them itself, once per distinct
 * object.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/collections.h"

namespace collections_test {

namespace {

using Bytes = std::vector<BYTE>;

// Takes the left side by value, so a chain such as W(1) + W(2) + W(3) extends a temporary and
// leaves the named operands alone.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Low byte first, as the archive writes it: W(0x1234) gives 34 12.
Bytes W(WORD w) { return {(BYTE)w, (BYTE)(w >> 8)}; }
// The record that precedes the first object of a class: the tag 0xFFFF, the schema number, the
// name length as a word, then the name without a terminator. Later objects of that class use a
// short reference instead.
Bytes NewClass(WORD schema, const char* name) {
  return W(0xFFFF) + W(schema) + W((WORD)std::strlen(name)) + Bytes(name, name + std::strlen(name));
}

Bytes Store(CObject& collection) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  collection.Serialize(ar);
  // The archive buffers its output, so it must be closed before the file's length and content are
  // read.
  ar.Close();
  Bytes out((size_t)file.GetLength());
  file.SeekToBegin();
  file.Read(out.data(), (UINT)out.size());
  return out;
}

// The bytes come in by value because CMemFile wants a writable block and works on it in place; the
// parameter outlives both the file and the archive.
void Load(Bytes bytes, CObject& collection) {
  CMemFile file(bytes.data(), (UINT)bytes.size());
  CArchive ar(&file, CArchive::load);
  collection.Serialize(ar);
  BYTE extra;
  // One more byte must not be available. This catches a Serialize that stops early, which a check
  // of the loaded content alone could miss.
  EXPECT_EQ(ar.Read(&extra, 1), 0u) << "not all of the data was read";
}

// Turns a throw into a bool. The exception is caught by pointer and so must be released with
// Delete; an exception of another type passes through and fails the test in gtest.
template <class F>
bool ThrowsInvalidArg(F f) {
  try {
    f();
  } catch (CInvalidArgException* e) {
    e->Delete();
    return true;
  }
  return false;
}

std::vector<std::string> Items(const CStringList& list) {
  std::vector<std::string> out;
  // GetNext returns the element at pos and moves pos on, to null after the tail, which ends the
  // loop.
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos).str());
  return out;
}

// Follows the backward links but inserts each string at the front, so the result is in
// head-to-tail order and can be compared directly with Items. The two differ if an insertion or
// removal repairs only one link direction.
std::vector<std::string> ItemsBackward(const CStringList& list) {
  std::vector<std::string> out;
  for (POSITION pos = list.GetTailPosition(); pos;) out.insert(out.begin(), list.GetPrev(pos).str());
  return out;
}

}  // namespace

// The smallest serializable object: one word of payload. Its class name and schema 1 appear in the
// expected bytes, so renaming it or changing the schema means changing those too. The default
// constructor is needed because loading creates the object first and then calls Serialize.
class CTestElement : public CObject {
  DECLARE_SERIAL(CTestElement)
 public:
  CTestElement() = default;
  explicit CTestElement(WORD value) : m_value(value) {}
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring())
      ar << m_value;
    else
      ar >> m_value;
  }
  WORD m_value = 0;
};
IMPLEMENT_SERIAL(CTestElement, CObject, 1)

// A list class of the suite's kind: derived from CObList, used through CTypedPtrList.
class CTestElementList : public CObList {
 public:
  explicit CTestElementList(INT_PTR nBlockSize = 10) : CObList(nBlockSize) {}
};

TEST(List, OrderAndInsertionNextToPositions) {
  CStringList list;
  list.AddTail("a");
  POSITION b = list.AddTail("b");
  list.AddTail("c");
  list.AddHead("z");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"z", "a", "b", "c"}));

  POSITION x = list.InsertBefore(b, "x");
  POSITION y = list.InsertAfter(b, "y");
  EXPECT_STREQ(list.GetAt(x), "x");
  EXPECT_STREQ(list.GetAt(y), "y");
  list.InsertBefore(nullptr, "head");  // null: at the head
  list.InsertAfter(nullptr, "tail");   // null: at the tail
  EXPECT_EQ(Items(list), (std::vector<std::string>{"head", "z", "a", "x", "b", "y", "c", "tail"}));
  EXPECT_EQ(ItemsBackward(list), Items(list));
  EXPECT_EQ(list.GetCount(), 8);
  EXPECT_STREQ(list.GetHead(), "head");
  EXPECT_STREQ(list.GetTail(), "tail");

  // Position b still names its element after all the insertions around it.
  list.SetAt(b, "B");
  EXPECT_STREQ(list.RemoveHead(), "head");
  EXPECT_STREQ(list.RemoveTail(), "tail");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"z", "a", "x", "B", "y", "c"}));

  // Whole lists, in order, at either end; a list may be added to itself.
  CStringList other;
  other.AddTail("1");
  other.AddTail("2");
  // The added block keeps its own order at the head: 1, 2 and not 2, 1, as adding the strings one
  // at a time with AddHead would give.
  list.AddHead(&other);
  list.AddTail(&other);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"1", "2", "z", "a", "x", "B", "y", "c", "1", "2"}));
  // Adding a list to itself has to stop at the original tail; a loop that ran until the end of the
  // growing list would not finish.
  other.AddTail(&other);
  EXPECT_EQ(Items(other), (std::vector<std::string>{"1", "2", "1", "2"}));
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
}

TEST(List, RemovingDuringAWalkFindAndFindIndex) {
  CPtrList list;
  // Only the addresses are used, so the values stay unset.
  int values[8];
  for (int& v : values) list.AddTail(&v);

  // Remove every other element through a saved position while walking.
  int seen = 0;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    // The position is saved and GetNext moves pos past it before the removal, so pos never refers
    // to a removed node. All eight elements are visited, and those with indexes 0, 2, 4 and 6
    // remain.
    POSITION current = pos;
    int* p = (int*)list.GetNext(pos);
    if ((p - values) % 2 == 1) list.RemoveAt(current);
    seen++;
  }
  EXPECT_EQ(seen, 8);
  ASSERT_EQ(list.GetCount(), 4);
  EXPECT_EQ(list.GetAt(list.FindIndex(3)), &values[6]);
  EXPECT_EQ(list.FindIndex(4), nullptr);
  EXPECT_EQ(list.FindIndex(-1), nullptr);

  list.AddTail(&values[0]);
  POSITION first = list.Find(&values[0]);
  EXPECT_EQ(first, list.GetHeadPosition());
  // The search starts after the given position, not at it. The list is now 0, 2, 4, 6, 0 by index,
  // so searching on from the first match finds the tail, and from the tail finds nothing.
  POSITION second = list.Find(&values[0], first);
  EXPECT_EQ(second, list.GetTailPosition());
  EXPECT_EQ(list.Find(&values[0], second), nullptr);
  EXPECT_EQ(list.Find(&values[1]), nullptr);

  // Removing the rest the same way, backwards, empties the list.
  for (POSITION pos = list.GetTailPosition(); pos;) {
    POSITION current = pos;
    list.GetPrev(pos);
    list.RemoveAt(current);
  }
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_TRUE(ThrowsInvalidArg([&] { list.GetHead(); }));
  EXPECT_TRUE(ThrowsInvalidArg([&] { list.RemoveTail(); }));
  EXPECT_TRUE(ThrowsInvalidArg([&] {
    POSITION none = nullptr;
    list.GetNext(none);
  }));
}

// The typed wrapper supplies the casts: GetNext and RemoveTail return CTestElement*, so m_value is
// reachable without one, while the base list stores object pointers. Copying the list copies the
// pointers, hence the same &a at the head.
TEST(List, TypedPointerListOverADerivedObjectList) {
  CTypedPtrList<CTestElementList, CTestElement*> list;
  CTestElement a(1), b(2), c(3);
  list.AddTail(&b);
  list.AddHead(&a);
  list.InsertAfter(list.GetTailPosition(), &c);
  std::vector<WORD> values;
  for (POSITION pos = list.GetHeadPosition(); pos;) values.push_back(list.GetNext(pos)->m_value);
  EXPECT_EQ(values, (std::vector<WORD>{1, 2, 3}));
  EXPECT_EQ(list.Find(&b), list.FindIndex(1));
  CTypedPtrList<CTestElementList, CTestElement*> copy;
  copy.AddTail(&list);
  EXPECT_EQ(copy.GetCount(), 3);
  EXPECT_EQ(copy.RemoveTail()->m_value, 3);
  EXPECT_EQ(copy.GetHead(), &a);
}

TEST(List, ObjectListArchiveForm) {
  CTestElement a(0x0A0A), b(0x0B0B);
  CObList list;
  list.AddTail(&a);
  list.AddTail(&b);
  list.AddTail(&a);
  // The cast picks the overload that adds one object; a bare nullptr would also fit the one that
  // adds a whole list.
  list.AddTail((CObject*)nullptr);
  // Classes and objects share one numbering that starts at 1. The class gets 1 and a gets 2; b is
  // written as 0x8001, the class flag plus index 1, and gets 3. The second a is then only its
  // index, 0x0002, and a null pointer is 0x0000.
  Bytes expected = W(4) + NewClass(1, "CTestElement") + W(0x0A0A) + W(0x8001) + W(0x0B0B) + W(0x0002) + W(0x0000);
  EXPECT_EQ(Store(list), expected);

  CObList loaded;
  Load(expected, loaded);
  ASSERT_EQ(loaded.GetCount(), 4);
  auto* la = (CTestElement*)loaded.GetAt(loaded.FindIndex(0));
  auto* lb = (CTestElement*)loaded.GetAt(loaded.FindIndex(1));
  // Two owners for four entries: the third entry is the first object again and the fourth is null,
  // so owning each entry separately would delete an object twice.
  std::unique_ptr<CTestElement> ownA(la), ownB(lb);
  EXPECT_EQ(la->m_value, 0x0A0A);
  EXPECT_EQ(lb->m_value, 0x0B0B);
  EXPECT_EQ(loaded.GetAt(loaded.FindIndex(2)), la);
  EXPECT_EQ(loaded.GetTail(), nullptr);

  // Stored as an object, the list is created by name.
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    ar << &list;
    // Everything must reach the file before it is rewound and read by the second archive.
    ar.Close();
  }
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  CObList* made;
  ar >> made;
  std::unique_ptr<CObList> ownList(made);
  ASSERT_EQ(made->GetCount(), 4);
  std::unique_ptr<CObject> ownMadeA(made->GetHead()), ownMadeB(made->GetAt(made->FindIndex(1)));
}

TEST(Array, GrowthZeroingAndTheGrowByStep) {
  CArray<int, int> a;
  a.SetSize(3);
  EXPECT_EQ(a.GetSize(), 3);
  EXPECT_EQ(a[0] + a[1] + a[2], 0);
  a.SetAt(1, 5);
  a.SetSize(1);
  // Shrinking to 1 drops the 5, and growing again must clear the slot instead of showing the old
  // value.
  a.SetSize(3);
  EXPECT_EQ(a[1], 0);  // elements come back zeroed

  // The default step is an eighth of the size, at least 4: storage moves at
  // the first, second and sixth Add (sizes 1, 5, 9).
  CArray<int, int> grow;
  std::vector<int> moves;
  const int* last = nullptr;
  for (int i = 1; i <= 9; i++) {
    grow.Add(i);
    // A changed data pointer marks a reallocation. The capacity goes 1, 5, 9, so nine elements fit
    // and the loop ends just before the next move.
    if (grow.GetData() != last) moves.push_back(i);
    last = grow.GetData();
  }
  EXPECT_EQ(moves, (std::vector<int>{1, 2, 6}));

  // An explicit step keeps the storage in place until it is used up.
  CArray<int, int> stepped;
  // Size 0 with a step of 32: the first Add reserves 32 slots, elements 0 to 31 fill them, and the
  // 33rd forces the move.
  stepped.SetSize(0, 32);
  stepped.Add(0);
  const int* data = stepped.GetData();
  for (int i = 1; i < 32; i++) stepped.Add(i);
  EXPECT_EQ(stepped.GetData(), data);
  stepped.Add(32);
  EXPECT_NE(stepped.GetData(), data);
  stepped.FreeExtra();
  EXPECT_EQ(stepped.GetSize(), 33);
  EXPECT_EQ(stepped[32], 32);
  EXPECT_EQ(stepped.GetUpperBound(), 32);
}

TEST(Array, InsertRemoveCopyAndOutOfRange) {
  CStringArray a;
  a.Add("a");
  a.Add("d");
  a.InsertAt(1, "b");
  // The third argument is a repeat count, so "c" goes in twice and the size becomes 5. The next
  // insertion, at 7, then leaves slots 5 and 6 to be filled.
  a.InsertAt(2, CString("c"), 2);
  a.InsertAt(7, "h");  // beyond the end: the gap is filled with empty strings
  std::vector<std::string> got;
  for (INT_PTR i = 0; i < a.GetSize(); i++) got.push_back(a[i].str());
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "c", "d", "", "", "h"}));

  // Removes the two empty strings first, then one of the two "c" entries, leaving a, b, c, d, h.
  a.RemoveAt(5, 2);
  a.RemoveAt(2);
  CStringArray other;
  other.Add("x");
  other.Add("y");
  a.InsertAt(1, &other);
  got.clear();
  for (INT_PTR i = 0; i < a.GetSize(); i++) got.push_back(a[i].str());
  EXPECT_EQ(got, (std::vector<std::string>{"a", "x", "y", "b", "c", "d", "h"}));

  // Adding an array's own element, while the array moves, adds the right value.
  CStringArray self;
  self.Add("first, longer than a short string buffer");
  // self[0] refers into the storage that Add may have to move, so the value must survive the
  // reallocation. The InsertAt loop below does the same with the last element, which also shifts.
  for (int i = 0; i < 50; i++) self.Add(self[0]);
  for (int i = 0; i < 10; i++) self.InsertAt(0, self[self.GetUpperBound()]);
  for (INT_PTR i = 0; i < self.GetSize(); i++) EXPECT_STREQ(self[i], "first, longer than a short string buffer");

  CStringArray copy;
  copy.Copy(a);
  // Append returns the index of the first element it added, here the old size 7.
  EXPECT_EQ(copy.Append(copy), 7);
  EXPECT_EQ(copy.GetSize(), 14);
  EXPECT_STREQ(copy[13], "h");
  copy.InsertAt(0, &copy);
  EXPECT_EQ(copy.GetSize(), 28);
  copy.RemoveAll();
  EXPECT_TRUE(copy.IsEmpty());

  EXPECT_TRUE(ThrowsInvalidArg([&] { a.GetAt(-1); }));
  EXPECT_TRUE(ThrowsInvalidArg([&] { a[7]; }));
  EXPECT_TRUE(ThrowsInvalidArg([&] { a.SetAt(7, "x"); }));
  EXPECT_TRUE(ThrowsInvalidArg([&] { a.ElementAt(100); }));
  // The start 5 is valid, but 5 + 3 reaches past the size of 7; the range is refused as a whole,
  // and the size check below confirms nothing was removed.
  EXPECT_TRUE(ThrowsInvalidArg([&] { a.RemoveAt(5, 3); }));
  EXPECT_TRUE(ThrowsInvalidArg([&] { a.SetSize(-1); }));
  EXPECT_TRUE(ThrowsInvalidArg([&] { copy[0]; }));
  EXPECT_EQ(a.GetSize(), 7);

  CTypedPtrArray<CObArray, CTestElement*> typed;
  CTestElement e1(1), e2(2);
  typed.Add(&e1);
  // Writing at index 2 of a one-element array grows it to 3 and leaves a null at index 1.
  typed.SetAtGrow(2, &e2);
  EXPECT_EQ(typed[1], nullptr);
  typed[1] = &e2;
  EXPECT_EQ(typed.GetAt(1)->m_value, 2);
  EXPECT_EQ(typed.GetSize(), 3);
}

// Each case pairs a filled collection with its exact bytes. The filled one must store to them, and
// an empty one loaded from them must store to them again, which compares content without a
// separate check per type. Counts are words and strings are a length byte plus characters. The map
// has a single entry, so the expected bytes don't depend on hash order.
TEST(Collections, ArchiveFormsOfArraysListsAndMaps) {
  struct Case {
    const char* what;
    std::function<CObject*()> make;  // filled
    std::function<CObject*()> empty;
    Bytes bytes;
  };
  auto bytes = [] {
    auto* a = new CByteArray;
    for (BYTE b : {1, 2, 3}) a->Add(b);
    return a;
  };
  auto words = [] {
    auto* a = new CWordArray;
    a->Add(0x1234);
    a->Add(0xABCD);
    return a;
  };
  auto dwords = [] {
    auto* a = new CDWordArray;
    a->Add(0x01020304);
    return a;
  };
  auto strings = [] {
    auto* a = new CStringArray;
    a->Add("a");
    a->Add("bc");
    return a;
  };
  auto stringList = [] {
    auto* l = new CStringList;
    l->AddTail("a");
    l->AddTail("bc");
    return l;
  };
  auto stringMap = [] {
    auto* m = new CMapStringToString;
    m->SetAt("k", "v");
    return m;
  };
  Case cases[] = {
      {"CByteArray", bytes, [] { return new CByteArray; }, W(3) + Bytes{1, 2, 3}},
      {"CWordArray", words, [] { return new CWordArray; }, W(2) + W(0x1234) + W(0xABCD)},
      {"CDWordArray", dwords, [] { return new CDWordArray; }, W(1) + Bytes{4, 3, 2, 1}},
      {"CStringArray", strings, [] { return new CStringArray; }, W(2) + Bytes{1, 'a', 2, 'b', 'c'}},
      {"CStringList", stringList, [] { return new CStringList; }, W(2) + Bytes{1, 'a', 2, 'b', 'c'}},
      {"CMapStringToString", stringMap, [] { return new CMapStringToString; }, W(1) + Bytes{1, 'k', 1, 'v'}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CObject> filled(c.make()), loaded(c.empty());
    EXPECT_EQ(Store(*filled), c.bytes) << c.what;
    Load(c.bytes, *loaded);
    EXPECT_EQ(Store(*loaded), c.bytes) << c.what;
    EXPECT_TRUE(loaded->IsSerializable()) << c.what;
  }

  // Pointer collections are not archived.
  CPtrArray pointers;
  // The array holds a pointer, its own address, so the empty output is not just that of an empty
  // array.
  pointers.Add(&pointers);
  EXPECT_TRUE(Store(pointers).empty());
  EXPECT_FALSE(pointers.IsSerializable());

  CObArray objects;
  CTestElement e(5);
  objects.Add(&e);
  objects.Add(&e);
  Bytes objectBytes = W(2) + NewClass(1, "CTestElement") + W(5) + W(0x0002);
  EXPECT_EQ(Store(objects), objectBytes);
  CObArray loadedObjects;
  Load(objectBytes, loadedObjects);
  ASSERT_EQ(loadedObjects.GetSize(), 2);
  EXPECT_EQ(loadedObjects[0], loadedObjects[1]);
  // Both slots point to the one object that was loaded, so it is deleted once.
  delete loadedObjects[0];

  CMapStringToOb map;
  map.SetAt("e", &e);
  Bytes mapBytes = W(1) + Bytes{1, 'e'} + NewClass(1, "CTestElement") + W(5);
  EXPECT_EQ(Store(map), mapBytes);
  CTypedPtrMap<CMapStringToOb, CString, CTestElement*> loadedMap;
  Load(mapBytes, loadedMap);
  CTestElement* found = nullptr;
  ASSERT_TRUE(loadedMap.Lookup("e", found));
  EXPECT_EQ(found->m_value, 5);
  delete found;
}

TEST(Map, LookupRemovalIterationAndRehash) {
  CMapStringToPtr map;
  int values[100];
  for (int i = 0; i < 100; i++) map.SetAt(CString(std::to_string(i)), &values[i]);
  EXPECT_EQ(map.GetCount(), 100);
  void* p = nullptr;
  EXPECT_TRUE(map.Lookup("42", p));
  EXPECT_EQ(p, &values[42]);
  // operator[] on an existing key gives access to its value; the count stays at 100.
  map["42"] = &values[0];
  EXPECT_TRUE(map.Lookup("42", p));
  EXPECT_EQ(p, &values[0]);
  EXPECT_EQ(map.GetCount(), 100);

  CMapStringToPtr names;
  names.SetAt("Key", &values[1]);
  EXPECT_FALSE(names.Lookup("key", p));  // keys compare with case
  EXPECT_EQ(names["new"], nullptr);      // operator[] makes a null value
  EXPECT_EQ(names.GetCount(), 2);

  // A walk sees every entry once, even when it removes the entry just returned.
  std::set<std::string> seen;
  for (POSITION pos = map.GetStartPosition(); pos;) {
    CString key;
    void* value;
    map.GetNextAssoc(pos, key, value);
    seen.insert(key.str());
    // Two-digit keys are "10" to "99", 90 entries, so the ten keys "0" to "9" remain. GetNextAssoc
    // has already moved pos on, which makes removing the returned entry possible during the walk.
    if (key.GetLength() == 2) {
      EXPECT_TRUE(map.RemoveKey(key));
    }
  }
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(map.GetCount(), 10);
  EXPECT_FALSE(map.RemoveKey("42"));

  // Resizing the table of a filled map must keep its entries; the lookups below find all ten under
  // the new size.
  map.InitHashTable(101);
  EXPECT_EQ(map.GetHashTableSize(), 101u);
  for (int i = 0; i < 10; i++) {
    EXPECT_TRUE(map.Lookup(CString(std::to_string(i)), p));
    EXPECT_EQ(p, &values[i]);
  }
  map.RemoveAll();
  EXPECT_EQ(map.GetStartPosition(), nullptr);
  EXPECT_TRUE(ThrowsInvalidArg([&] {
    // Asking for the first entry of an empty map is refused, instead of leaving key and value
    // unset.
    POSITION pos = BEFORE_START_POSITION;
    CString key;
    void* value;
    map.GetNextAssoc(pos, key, value);
  }));

  CMapWordToPtr words;
  words[7] = &values[7];
  words.SetAt(0xFFFF, &values[8]);
  EXPECT_TRUE(words.Lookup(0xFFFF, p));
  EXPECT_EQ(p, &values[8]);
  EXPECT_FALSE(words.Lookup(8, p));

  CTypedPtrMap<CMapPtrToPtr, CRuntimeClass*, CTestElement*> byClass;
  CTestElement e(3);
  byClass.SetAt(RUNTIME_CLASS(CTestElement), &e);
  CTestElement* found = nullptr;
  EXPECT_TRUE(byClass.Lookup(RUNTIME_CLASS(CTestElement), found));
  EXPECT_EQ(found, &e);
  EXPECT_FALSE(byClass.Lookup(RUNTIME_CLASS(CObList), found));
  POSITION pos = byClass.GetStartPosition();
  CRuntimeClass* cls;
  byClass.GetNextAssoc(pos, cls, found);
  EXPECT_EQ(cls, RUNTIME_CLASS(CTestElement));
  // The only entry has been returned, so the position is null and a walk would end here.
  EXPECT_EQ(pos, nullptr);
  byClass[RUNTIME_CLASS(CObList)] = &e;
  EXPECT_EQ(byClass.GetCount(), 2);
  EXPECT_TRUE(byClass.RemoveKey(RUNTIME_CLASS(CObList)));
}

}  // namespace collections_test
