/*
 * Checks the bytes that CArchive writes, what it accepts when reading, and how it fails on damaged
 * data, along with runtime classes and the exception types. Expected bytes are put together by
 * hand from small builders and compared with what Store returns. Load runs a reader over given
 * bytes, and LoadCause wraps it to turn an archive exception into a number, so that damaged inputs
 * can be listed in tables. The small classes after the helpers have bodies of known size, which
 * keeps the expected bytes short.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/collections.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Low byte first whatever the machine's own order is: W(0x3456) gives 56 34. D does the same for
// four bytes.
Bytes W(WORD w) { return {(BYTE)w, (BYTE)(w >> 8)}; }
Bytes D(DWORD d) { return {(BYTE)d, (BYTE)(d >> 8), (BYTE)(d >> 16), (BYTE)(d >> 24)}; }
// The terminating zero is left out, because names and strings in the archive carry a length
// instead.
Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }
// A new-class record: tag, schema, name length, name.
Bytes NewClass(WORD schema, const char* name) {
  return W(0xFFFF) + W(schema) + W((WORD)std::strlen(name)) + Text(name);
}

Bytes Store(const std::function<void(CArchive&)>& write) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  write(ar);
  // Close comes before the length is taken, since the archive buffers its output and the last
  // bytes may not have reached the file until then.
  ar.Close();
  Bytes out((size_t)file.GetLength());
  file.SeekToBegin();
  file.Read(out.data(), (UINT)out.size());
  return out;
}

// When read throws, the objects the archive made that no owner claimed are
// deleted before the exception goes on, as a reader of damaged data does.
void Load(const Bytes& bytes, const std::function<void(CArchive&)>& read) {
  // The cast is needed because the file takes a writable pointer. A loading archive only reads
  // from it, so the caller's vector is not changed.
  CMemFile file(const_cast<BYTE*>(bytes.data()), (UINT)bytes.size());
  CArchive ar(&file, CArchive::load);
  try {
    read(ar);
  } catch (...) {
    // A claimed object belongs to someone else, so deleting it here as well would free it twice.
    for (CObject* made : ar.GetCreatedObjects())
      if (!ar.IsClaimed(made)) delete made;
    throw;
  }
}

// The cause of the archive exception that loading throws, or -1 when none.
int LoadCause(const Bytes& bytes, const std::function<void(CArchive&)>& read) {
  try {
    Load(bytes, read);
  } catch (CArchiveException* e) {
    // The cause is copied first, because Delete may free the exception. Exceptions of other types
    // are not caught here and go on to the test.
    int cause = e->m_cause;
    e->Delete();
    return cause;
  }
  return -1;
}

}  // namespace

// Archives as exactly two bytes, so in the expected data the body of an item is a single W after
// its tag.
class CTestItem : public CObject {
  DECLARE_SERIAL(CTestItem)
 public:
  CTestItem() = default;
  explicit CTestItem(WORD value) : m_value(value) {}
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring())
      ar << m_value;
    else
      ar >> m_value;
  }
  WORD m_value = 0;
};
// The schema has no versionable bit, so a record stored with schema 2 is refused with badSchema
// before Serialize could misread it.
IMPLEMENT_SERIAL(CTestItem, CObject, 1)

class CTestDerivedItem : public CTestItem {
  DECLARE_SERIAL(CTestDerivedItem)
};
// Adds no data and inherits Serialize, so its records differ from those of the base only in the
// class name.
IMPLEMENT_SERIAL(CTestDerivedItem, CTestItem, 1)

class CTestOther : public CObject {
  DECLARE_SERIAL(CTestOther)
 public:
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring())
      ar << m_byte;
    else
      ar >> m_byte;
  }
  BYTE m_byte = 0;
};
IMPLEMENT_SERIAL(CTestOther, CObject, 1)

class CTestVersioned : public CObject {
  DECLARE_SERIAL(CTestVersioned)
 public:
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << m_value;
    } else {
      // The first call uses the schema up, and the second then gets (UINT)-1. Both results are
      // kept so that the test can compare them after the load.
      m_schema = ar.GetObjectSchema();
      m_schemaAgain = ar.GetObjectSchema();
      ar >> m_value;
    }
  }
  BYTE m_value = 0;
  UINT m_schema = 0;
  UINT m_schemaAgain = 0;
};
// The versionable bit lets records with other schemas through to Serialize. The runtime class
// holds 0x80000003, while the archive holds just 3.
IMPLEMENT_SERIAL(CTestVersioned, CObject, VERSIONABLE_SCHEMA | 3)

// Holds two objects: nested objects and back-references.
class CTestPair : public CObject {
  DECLARE_SERIAL(CTestPair)
 public:
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring())
      ar << m_first << m_second;
    else
      ar >> m_first >> m_second;
  }
  // Neither member is owned: there is no destructor, so whoever loads a pair frees the members
  // too, and only once when both point to the same object.
  CObject* m_first = nullptr;
  CObject* m_second = nullptr;
};
IMPLEMENT_SERIAL(CTestPair, CObject, 1)

class CTestDynamicOnly : public CObject {
  DECLARE_DYNAMIC(CTestDynamicOnly)
};
// Gives type information but no way to create an instance: CreateObject returns null, the schema
// is 0xFFFF, and the archive refuses the class both when storing and when loading.
IMPLEMENT_DYNAMIC(CTestDynamicOnly, CObject)

TEST(RuntimeClass, NamesSchemasDerivationAndCreation) {
  EXPECT_EQ(CRuntimeClass::FromName("CTestItem"), RUNTIME_CLASS(CTestItem));
  EXPECT_EQ(CRuntimeClass::FromName("CObList"), RUNTIME_CLASS(CObList));
  EXPECT_EQ(CRuntimeClass::FromName("ctestitem"), nullptr);
  EXPECT_EQ(CRuntimeClass::FromName("NoSuchClass"), nullptr);

  EXPECT_TRUE(RUNTIME_CLASS(CTestDerivedItem)->IsDerivedFrom(RUNTIME_CLASS(CTestItem)));
  EXPECT_TRUE(RUNTIME_CLASS(CTestDerivedItem)->IsDerivedFrom(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(RUNTIME_CLASS(CTestItem)->IsDerivedFrom(RUNTIME_CLASS(CTestDerivedItem)));
  EXPECT_EQ(RUNTIME_CLASS(CTestVersioned)->m_wSchema, 0x80000003u);
  EXPECT_EQ(RUNTIME_CLASS(CTestDynamicOnly)->m_wSchema, 0xFFFFu);

  std::unique_ptr<CObject> made(RUNTIME_CLASS(CTestDerivedItem)->CreateObject());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetRuntimeClass(), RUNTIME_CLASS(CTestDerivedItem));
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CTestItem)));
  EXPECT_FALSE(made->IsKindOf(RUNTIME_CLASS(CTestOther)));
  EXPECT_TRUE(made->IsSerializable());
  EXPECT_EQ(RUNTIME_CLASS(CTestDynamicOnly)->CreateObject(), nullptr);
  CTestDynamicOnly dynamicOnly;
  EXPECT_FALSE(dynamicOnly.IsSerializable());
}

TEST(Archive, ScalarsAreLittleEndian) {
  Bytes bytes = Store([](CArchive& ar) {
    ar << (BYTE)0x12 << (WORD)0x3456 << (short)-2 << (int)-3 << (LONG)0x01020304 << (DWORD)0xA0B0C0D0u << 'A' << true
       << 1.0f << -2.0 << (LONGLONG)-5 << (ULONGLONG)0x0102030405060708ull;
  });
  // Negative integers appear in two's complement, so the short -2 is FFFE and the int -3 is
  // FFFFFFFD. The char and the bool take one byte each. The double -2.0 is C000000000000000 in
  // hex, so only its last stored byte is not zero. The 64-bit values are written here as two
  // halves, the low one first.
  Bytes expected = Bytes{0x12} + W(0x3456) + W(0xFFFE) + D(0xFFFFFFFD) + D(0x01020304) + D(0xA0B0C0D0) + Bytes{'A', 1} +
                   D(0x3F800000) + Bytes{0, 0, 0, 0, 0, 0, 0, 0xC0} + D(0xFFFFFFFB) + D(0xFFFFFFFF) + D(0x05060708) +
                   D(0x01020304);
  EXPECT_EQ(bytes, expected);

  Load(bytes, [](CArchive& ar) {
    BYTE b;
    WORD w;
    short s;
    int i;
    LONG l;
    DWORD d;
    char c;
    bool f;
    float fl;
    double db;
    LONGLONG ll;
    ULONGLONG ull;
    ar >> b >> w >> s >> i >> l >> d >> c >> f >> fl >> db >> ll >> ull;
    EXPECT_EQ(b, 0x12);
    EXPECT_EQ(w, 0x3456);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(i, -3);
    EXPECT_EQ(l, 0x01020304);
    EXPECT_EQ(d, 0xA0B0C0D0u);
    EXPECT_EQ(c, 'A');
    EXPECT_TRUE(f);
    EXPECT_EQ(fl, 1.0f);
    EXPECT_EQ(db, -2.0);
    EXPECT_EQ(ll, -5);
    EXPECT_EQ(ull, 0x0102030405060708ull);
  });
}

TEST(Archive, ClassThenClassReferenceObjectThenObjectReferenceAndNull) {
  CTestItem a(0x1111), b(0x2222);
  // Classes and objects draw their numbers from one counter that starts at 1, and null is stored
  // as 0 without taking a number. A class reference has the high bit set, so 0x8001 means class 1,
  // while 0x0002 means object 2. The cast on the null selects the operator for object pointers.
  Bytes bytes = Store([&](CArchive& ar) { ar << &a << &b << &a << (CObject*)nullptr; });
  // Class 1, a 2, b 3: the second object refers to the class, the third to object 2.
  Bytes expected = NewClass(1, "CTestItem") + W(0x1111) + W(0x8001) + W(0x2222) + W(0x0002) + W(0x0000);
  EXPECT_EQ(bytes, expected);

  Load(bytes, [](CArchive& ar) {
    CTestItem *a1, *b1, *a2, *none;
    ar >> a1 >> b1 >> a2 >> none;
    // Only two objects were made. The third pointer equals the first, so giving it an owner too
    // would delete that object twice.
    std::unique_ptr<CTestItem> ownA(a1), ownB(b1);
    ASSERT_NE(a1, nullptr);
    ASSERT_NE(b1, nullptr);
    EXPECT_EQ(a1->m_value, 0x1111);
    EXPECT_EQ(b1->m_value, 0x2222);
    EXPECT_EQ(a2, a1);
    EXPECT_EQ(none, nullptr);
  });
}

TEST(Archive, NestedObjectsShareTheIndexCounter) {
  CTestItem item(7);
  CTestPair pair;
  pair.m_first = &item;
  pair.m_second = &item;
  // The item gets its body inside the pair, as the first member. The second member and the item
  // written after the pair are then both just the tag 4. The pair takes its own number before its
  // members are written, which is why the item's class is 3.
  Bytes bytes = Store([&](CArchive& ar) { ar << &pair << &item; });
  // Pair class 1, pair 2, item class 3, item 4.
  Bytes expected = NewClass(1, "CTestPair") + NewClass(1, "CTestItem") + W(7) + W(0x0004) + W(0x0004);
  EXPECT_EQ(bytes, expected);
  Load(bytes, [](CArchive& ar) {
    CTestPair* p;
    CTestItem* i;
    ar >> p >> i;
    // The pair does not delete its members, so the shared item needs an owner of its own. One is
    // enough, since both members and i are the same pointer.
    std::unique_ptr<CTestPair> ownP(p);
    std::unique_ptr<CTestItem> ownI(i);
    EXPECT_EQ(p->m_first, i);
    EXPECT_EQ(p->m_second, i);
    EXPECT_EQ(i->m_value, 7);
  });
}

TEST(Archive, VersionableSchemaIsGivenToTheObjectOnce) {
  CTestVersioned v;
  v.m_value = 9;
  // The versionable bit is not stored.
  EXPECT_EQ(Store([&](CArchive& ar) { ar << &v; }), NewClass(3, "CTestVersioned") + Bytes{9});

  // One schema below the current 3, the current one and one above it: a versionable class must
  // accept all three. The second object in the data is only a class reference, 0x8001, and carries
  // no schema itself.
  for (WORD stored : {2, 3, 4}) {
    Bytes older = NewClass(stored, "CTestVersioned") + Bytes{5} + W(0x8001) + Bytes{6};
    Load(older, [&](CArchive& ar) {
      CTestVersioned *first, *second;
      ar >> first >> second;
      std::unique_ptr<CTestVersioned> own1(first), own2(second);
      EXPECT_EQ(first->m_schema, stored);
      EXPECT_EQ(first->m_schemaAgain, (UINT)-1);
      EXPECT_EQ(first->m_value, 5);
      EXPECT_EQ(second->m_schema, stored);  // a class reference keeps the schema read with the class
      EXPECT_EQ(second->m_value, 6);
    });
  }
}

TEST(Archive, SerializeClassStoresAndReadsAClassRecord) {
  Bytes bytes = Store([](CArchive& ar) {
    ar.SerializeClass(RUNTIME_CLASS(CTestVersioned));
    ar.SerializeClass(RUNTIME_CLASS(CTestVersioned));
  });
  EXPECT_EQ(bytes, NewClass(3, "CTestVersioned") + W(0x8001));
  Load(NewClass(2, "CTestVersioned") + W(0x8001), [](CArchive& ar) {
    ar.SerializeClass(RUNTIME_CLASS(CTestVersioned));
    EXPECT_EQ(ar.GetObjectSchema(), 2u);
    EXPECT_EQ(ar.GetObjectSchema(), (UINT)-1);
    // The stored reference names CTestVersioned, but a request for its base CObject accepts it.
    // Reading the reference also makes schema 2 available again after the calls above had used it
    // up.
    ar.SerializeClass(RUNTIME_CLASS(CObject));
    EXPECT_EQ(ar.GetObjectSchema(), 2u);
  });
}

TEST(Archive, MappedObjectsAreBackReferences) {
  CTestItem header(1), item(2);
  Bytes bytes = Store([&](CArchive& ar) {
    // Mapping gives the header number 1 without writing anything, so storing it afterwards yields
    // just the tag 0x0001. The loading side has to map its own object at the same point, or the
    // later numbers would shift and references would find the wrong objects.
    ar.MapObject(&header);
    ar << &header << &item;
  });
  EXPECT_EQ(bytes, W(0x0001) + NewClass(1, "CTestItem") + W(2));
  Load(bytes, [&](CArchive& ar) {
    CTestItem loadedHeader;
    ar.MapObject(&loadedHeader);
    CTestItem *h, *i;
    ar >> h >> i;
    // The header is a local variable that the archive only refers to, so just the item gets an
    // owner.
    std::unique_ptr<CTestItem> own(i);
    EXPECT_EQ(h, &loadedHeader);
    EXPECT_EQ(i->m_value, 2);
  });
}

// A failed load leaves what it made to the caller: the archive lists the
// objects it created (not those mapped), and which of them an owner claimed.
TEST(Archive, CreatedObjectsAndClaims) {
  CTestItem header(1), shared(2);
  CTestPair pair;
  pair.m_first = &shared;
  pair.m_second = &shared;
  Bytes bytes = Store([&](CArchive& ar) {
    ar.MapObject(&header);
    ar << &header << &pair;
  });
  // The reference is the tag 0x0005, two bytes long, so with one byte gone the load fails after
  // both the pair and its first item have been made.
  bytes.resize(bytes.size() - 1);  // the second reference cut short
  EXPECT_EQ(LoadCause(bytes,
                      [&](CArchive& ar) {
                        CTestItem loadedHeader;
                        ar.MapObject(&loadedHeader);
                        CTestItem* h;
                        ar >> h;
                        // Load deletes unclaimed entries of this list after a failure, so a mapped
                        // local object must not appear in it.
                        EXPECT_TRUE(ar.GetCreatedObjects().empty());
                        try {
                          CTestPair* p;
                          ar >> p;
                        } catch (CArchiveException*) {
                          const std::vector<CObject*> made = ar.GetCreatedObjects();
                          ASSERT_EQ(made.size(), 2u);  // the pair, then its first item
                          CTestPair* p = dynamic_cast<CTestPair*>(made[0]);
                          ASSERT_NE(p, nullptr);
                          EXPECT_EQ(p->m_first, made[1]);
                          // The claim makes Load pass over this item, so the delete below is the
                          // only one. The pair stays unclaimed and Load deletes it after the
                          // rethrow. By then its m_first points to a deleted item, but the pair
                          // has no destructor that would follow it.
                          EXPECT_TRUE(ar.ClaimObject(made[1]));
                          EXPECT_FALSE(ar.ClaimObject(made[1]));  // one owner only
                          EXPECT_TRUE(ar.IsClaimed(made[1]));
                          EXPECT_FALSE(ar.IsClaimed(made[0]));
                          EXPECT_TRUE(ar.ClaimObject(nullptr));
                          delete made[1];  // claimed: this test's; the pair goes with the failed load
                          throw;
                        }
                      }),
            CArchiveException::endOfFile);
}

TEST(Archive, WideIndexForms) {
  // Class 1 and the items 2, 3, ... fill the short indexes; then a second class
  // and two objects of it. Indexes of 0x7FFF and above take the wide forms.
  struct Case {
    // Item n has the number n + 2, so 0x7FFD items end at 0x7FFE and one more ends at 0x7FFF. The
    // 16-bit tag 0x7FFF announces a 32-bit tag, in which the class bit is 0x80000000. A reference
    // to class 0x7FFF is therefore 7FFF then 80007FFF, and one to object 0x8000 is 7FFF then
    // 00008000. The number 0x7FFF itself cannot be short, because that value is the marker.
    int items;
    Bytes tail;  // from the second class on
  } cases[] = {
      // The second class is 0x7FFF, b0 0x8000; the last item 0x7FFE stays short.
      {0x7FFD, NewClass(1, "CTestOther") + Bytes{0xB0} + W(0x7FFF) + D(0x80007FFF) + Bytes{0xB1} + W(0x7FFE) +
                   W(0x7FFE) + W(0x7FFF) + D(0x00008000)},
      // The last item is 0x7FFF, the second class 0x8000, b0 0x8001.
      {0x7FFE, NewClass(1, "CTestOther") + Bytes{0xB0} + W(0x7FFF) + D(0x80008000) + Bytes{0xB1} + W(0x7FFE) +
                   W(0x7FFF) + D(0x00007FFF) + W(0x7FFF) + D(0x00008001)},
  };
  for (const Case& c : cases) {
    // The items all stay alive while storing, because the archive knows an object by its address.
    // If one were freed and another made in the same place, the new one would be stored as a
    // reference to the old.
    std::vector<std::unique_ptr<CTestItem>> items;
    for (int i = 0; i < c.items; i++) items.push_back(std::make_unique<CTestItem>((WORD)i));
    CTestOther b0, b1;
    b0.m_byte = 0xB0;
    b1.m_byte = 0xB1;
    Bytes bytes = Store([&](CArchive& ar) {
      for (auto& item : items) ar << item.get();
      // Item 0x7FFC has the number 0x7FFE, the highest that fits a short tag. In the first case it
      // is also the last item, so the same tag comes twice.
      ar << &b0 << &b1 << items[0x7FFC].get() << items.back().get() << &b0;
    });
    // The first item takes the class record and 2 bytes of value. Each later item takes a 2-byte
    // class reference and 2 bytes of value, which makes 4.
    ASSERT_EQ(bytes.size(), NewClass(1, "CTestItem").size() + 2 + (c.items - 1) * 4u + c.tail.size());
    EXPECT_EQ(Bytes(bytes.end() - (long)c.tail.size(), bytes.end()), c.tail) << c.items;

    Load(bytes, [&](CArchive& ar) {
      std::vector<std::unique_ptr<CTestItem>> loaded;
      for (int i = 0; i < c.items; i++) {
        CTestItem* p;
        ar >> p;
        loaded.emplace_back(p);
      }
      CTestOther *c0, *c1, *c0again;
      CTestItem *item7FFC, *lastAgain;
      ar >> c0 >> c1 >> item7FFC >> lastAgain >> c0again;
      std::unique_ptr<CTestOther> own0(c0), own1(c1);
      EXPECT_EQ(loaded.back()->m_value, c.items - 1);
      EXPECT_EQ(c0->m_byte, 0xB0);
      EXPECT_EQ(c1->m_byte, 0xB1);
      EXPECT_EQ(item7FFC, loaded[0x7FFC].get());
      EXPECT_EQ(lastAgain, loaded.back().get());
      EXPECT_EQ(c0again, c0);
    });
  }
}

TEST(Archive, CountForms) {
  struct Case {
    // Counts up to 0xFFFE take two bytes. The value 0xFFFF announces a 32-bit count, so a count of
    // exactly 0xFFFF already needs the long form.
    DWORD_PTR count;
    Bytes bytes;
  } cases[] = {
      {0, W(0)},
      {0xFFFE, W(0xFFFE)},
      {0xFFFF, W(0xFFFF) + D(0xFFFF)},
      {0x10000, W(0xFFFF) + D(0x10000)},
  };
  for (const Case& c : cases) {
    Bytes bytes = Store([&](CArchive& ar) { ar.WriteCount(c.count); });
    EXPECT_EQ(bytes, c.bytes) << c.count;
    Load(bytes, [&](CArchive& ar) { EXPECT_EQ(ar.ReadCount(), c.count); });
  }
}

TEST(Archive, StringForms) {
  struct Case {
    std::string text;
    // One byte holds lengths up to 0xFE, and 0xFF announces a 16-bit length, in which 0xFFFF
    // announces a 32-bit one. There 0xFFFE marks wide text, so a narrow string of 0xFFFE bytes
    // must take the 32-bit form although its length would fit in 16 bits.
    Bytes header;  // the length prefix
    // Counted in stored bytes, not in those of the UTF-8 source. The euro sign is three bytes in
    // the source and one in the archive, while the letter a with an omega is two UTF-16 units and
    // so four bytes.
    size_t bodySize;
  } cases[] = {
      {"", Bytes{0}, 0},
      {"abc", Bytes{3}, 3},
      {"\xC3\xA9", Bytes{1}, 1},      // é: one windows-1252 byte
      {"\xE2\x82\xAC", Bytes{1}, 1},  // €: 0x80 in windows-1252
      {std::string(254, 'x'), Bytes{0xFE}, 254},
      {std::string(255, 'x'), Bytes{0xFF} + W(0x00FF), 255},
      {std::string(0xFFFD, 'x'), Bytes{0xFF} + W(0xFFFD), 0xFFFD},
      {std::string(0xFFFE, 'x'), Bytes{0xFF} + W(0xFFFF) + D(0xFFFE), 0xFFFE},
      {std::string(0x10000, 'x'), Bytes{0xFF} + W(0xFFFF) + D(0x10000), 0x10000},
      // Outside windows-1252: the wide form, lengths in UTF-16 units.
      {"a\xCE\xA9", Bytes{0xFF} + W(0xFFFE) + Bytes{2}, 4},
      {"\xF0\x9D\x84\x9E", Bytes{0xFF} + W(0xFFFE) + Bytes{2}, 4},  // a surrogate pair
  };
  for (const Case& c : cases) {
    Bytes bytes = Store([&](CArchive& ar) { ar << CString(c.text); });
    ASSERT_EQ(bytes.size(), c.header.size() + c.bodySize) << c.text.size();
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + (long)c.header.size()), c.header) << c.text.size();
    Load(bytes, [&](CArchive& ar) {
      CString s;
      ar >> s;
      EXPECT_EQ(s.str(), c.text);
    });
  }
  // The parentheses around the expected bytes keep the macro from splitting the list at its
  // commas.
  EXPECT_EQ(Store([](CArchive& ar) { ar << CString("\xC3\xA9\xE2\x82\xAC"); }), (Bytes{2, 0xE9, 0x80}));
  EXPECT_EQ(Store([](CArchive& ar) { ar << CString("a\xCE\xA9"); }),
            Bytes{0xFF} + W(0xFFFE) + Bytes{2} + W('a') + W(0x03A9));
  // A C string is stored as a string, not as a pointer.
  EXPECT_EQ(Store([](CArchive& ar) { ar << "ab"; }), (Bytes{2, 'a', 'b'}));
}

TEST(Archive, ReadsEveryStringForm) {
  struct Case {
    // Some of these give a short length in a longer form than the writer would pick, such as 2 as
    // a 32-bit number, and the reader must take them all. After the wide marker the length starts
    // over with a one-byte form and the same steps up. A surrogate without its partner is read as
    // U+FFFD.
    Bytes bytes;
    const char* text;
  } cases[] = {
      {Bytes{2, 0xE9, 0x80}, "\xC3\xA9\xE2\x82\xAC"},
      {Bytes{0xFF} + W(2) + Text("hi"), "hi"},
      {Bytes{0xFF} + W(0xFFFF) + D(2) + Text("hi"), "hi"},
      {Bytes{0xFF} + W(0xFFFE) + Bytes{2} + W(0xE9) + W(0x03A9), "\xC3\xA9\xCE\xA9"},
      {Bytes{0xFF} + W(0xFFFE) + Bytes{0xFF} + W(1) + W('z'), "z"},
      {Bytes{0xFF} + W(0xFFFE) + Bytes{0xFF} + W(0xFFFF) + D(1) + W('z'), "z"},
      {Bytes{0xFF} + W(0xFFFE) + Bytes{1} + W(0xD800), "\xEF\xBF\xBD"},  // a lone surrogate
  };
  for (const Case& c : cases) {
    Load(c.bytes, [&](CArchive& ar) {
      CString s;
      ar >> s;
      EXPECT_STREQ(s, c.text);
      BYTE extra;
      EXPECT_EQ(ar.Read(&extra, 1), 0u);  // exactly the string was read
    });
  }
}

TEST(Archive, DamagedArchivesThrow) {
  auto readItem = [](CArchive& ar) {
    CTestItem* p;
    ar >> p;
    delete p;
  };
  // When the second read throws, the deletes are not reached. The first item is then freed by
  // Load, which finds it among the created objects.
  auto readTwoItems = [](CArchive& ar) {
    CTestItem *p, *q;
    ar >> p >> q;
    delete p;
    delete q;
  };
  // The class in this record gets the number 1 and the object 2. Appending 0x0001 asks for an
  // object where the class is, and 0x8002 asks for a class where the object is. Both numbers
  // exist, so the reader has to check the kind as well as the range.
  Bytes item = NewClass(1, "CTestItem") + W(0x1111);
  struct Case {
    const char* what;
    Bytes bytes;
    std::function<void(CArchive&)> read;
    int cause;
  } cases[] = {
      {"unknown class", NewClass(1, "CNoSuchClass") + W(1), readItem, CArchiveException::badClass},
      {"class name of 64 bytes", NewClass(1, std::string(64, 'C').c_str()), readItem, CArchiveException::badClass},
      {"class that is not archivable", NewClass(0xFFFF, "CTestDynamicOnly"), readItem, CArchiveException::badClass},
      {"other schema, not versionable", NewClass(2, "CTestItem") + W(1), readItem, CArchiveException::badSchema},
      {"object of another class", NewClass(1, "CTestOther") + Bytes{1}, readItem, CArchiveException::badClass},
      {"class reference 0", W(0x8000), readItem, CArchiveException::badIndex},
      {"class reference not yet read", W(0x8005), readItem, CArchiveException::badIndex},
      {"object reference not yet read", W(0x0005), readItem, CArchiveException::badIndex},
      {"wide class reference not yet read", W(0x7FFF) + D(0x80000009), readItem, CArchiveException::badIndex},
      {"wide object reference not yet read", W(0x7FFF) + D(0x00012345), readItem, CArchiveException::badIndex},
      {"object reference to a class", item + W(0x0001), readTwoItems, CArchiveException::badIndex},
      {"class reference to an object", item + W(0x8002) + W(0), readTwoItems, CArchiveException::badIndex},
      {"empty archive", Bytes{}, readItem, CArchiveException::endOfFile},
      {"object tag where a class is expected", W(0x0001), [](CArchive& ar) { ar.ReadClass(); },
       CArchiveException::badIndex},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadCause(c.bytes, c.read), c.cause) << c.what;

  // An object of a derived class is accepted where its base is asked for.
  Load(NewClass(1, "CTestDerivedItem") + W(3), [](CArchive& ar) {
    CTestItem* p;
    ar >> p;
    std::unique_ptr<CTestItem> own(p);
    EXPECT_EQ(p->GetRuntimeClass(), RUNTIME_CLASS(CTestDerivedItem));
  });
}

TEST(Archive, EveryTruncationEndsInAnException) {
  CTestItem a(1);
  CTestPair pair;
  pair.m_first = &a;
  pair.m_second = &a;
  Bytes full = Store([&](CArchive& ar) { ar << &pair << CString("name") << (WORD)7; });
  // Frees nothing, because it is used only on cut data, where it throws and Load cleans up. The
  // complete data is read below by a function that deletes its objects.
  auto read = [](CArchive& ar) {
    CTestPair* p;
    CString s;
    WORD w;
    ar >> p >> s >> w;
  };
  // Tries each length from 0 up to one byte less than the whole, so the cut falls inside tags,
  // lengths, the class names, values and the string in turn.
  for (size_t n = 0; n < full.size(); n++)
    EXPECT_EQ(LoadCause(Bytes(full.begin(), full.begin() + (long)n), read), CArchiveException::endOfFile) << n;
  // The string and the number after the pair are left unread, and that is no error.
  EXPECT_EQ(LoadCause(full,
                      [](CArchive& ar) {
                        CTestPair* p;
                        ar >> p;
                        std::unique_ptr<CTestPair> own(p);
                        EXPECT_EQ(p->m_first, p->m_second);
                        // Both members are the same item, so it is deleted once. The pair itself
                        // goes afterwards, when its owner leaves scope.
                        delete p->m_first;
                      }),
            -1);
}

TEST(Archive, CountsAndLengthsBeyondTheDataThrowBeforeAllocating) {
  auto cause = [](const Bytes& bytes, const std::function<void(CArchive&)>& read) { return LoadCause(bytes, read); };
  auto readString = [](CArchive& ar) {
    CString s;
    ar >> s;
  };
  EXPECT_EQ(cause(Bytes{0xFF} + W(0xFFFF) + D(0x7FFFFFFF) + Text("abc"), readString), CArchiveException::endOfFile);
  // The length counts two-byte units, so 0x40000000 of them would need 0x80000000 bytes, and
  // nothing follows.
  EXPECT_EQ(cause(Bytes{0xFF} + W(0xFFFE) + Bytes{0xFF} + W(0xFFFF) + D(0x40000000), readString),
            CArchiveException::endOfFile);
  EXPECT_EQ(cause(Bytes{5} + Text("abcd"), readString), CArchiveException::endOfFile);
  EXPECT_EQ(cause(W(0xFFFF) + D(0xFFFFFFFE),
                  [](CArchive& ar) {
                    CByteArray a;
                    a.Serialize(ar);
                  }),
            CArchiveException::endOfFile);
  // Eight bytes follow the count, enough for two elements of four bytes.
  EXPECT_EQ(cause(W(0xFFFF) + D(0xFFFFFFFF) + D(0xFFFFFFFF) + D(0xFFFFFFFF),
                  [](CArchive& ar) {
                    CDWordArray a;
                    a.Serialize(ar);
                  }),
            CArchiveException::endOfFile);
  // The two bytes after the count would make one null object, where 0x1000 are announced.
  EXPECT_EQ(cause(W(0x1000) + W(0),
                  [](CArchive& ar) {
                    CObList l;
                    l.Serialize(ar);
                  }),
            CArchiveException::endOfFile);
  // 0xFFFE is the largest count in the short form. The two zero bytes would be two empty strings.
  EXPECT_EQ(cause(W(0xFFFE) + Bytes{0, 0},
                  [](CArchive& ar) {
                    CStringArray a;
                    a.Serialize(ar);
                  }),
            CArchiveException::endOfFile);
  // The two zero bytes would be an empty key and an empty value, one entry out of 0x8000.
  EXPECT_EQ(cause(W(0x8000) + Bytes{0, 0},
                  [](CArchive& ar) {
                    CMapStringToString m;
                    m.Serialize(ar);
                  }),
            CArchiveException::endOfFile);

  // The check itself: 3 bytes left hold 3 one-byte items, not 4 one-byte or 2 two-byte ones.
  Bytes three{1, 2, 3};
  Load(three, [](CArchive& ar) {
    EXPECT_EQ(ar.GetBytesRemaining(), 3u);
    // Each of these calls needs all 3 bytes, so the second one passing also shows that a check
    // reads nothing.
    ar.CheckCount(3, 1);
    ar.CheckCount(1, 3);
  });
  EXPECT_EQ(cause(three, [](CArchive& ar) { ar.CheckCount(4, 1); }), CArchiveException::endOfFile);
  EXPECT_EQ(cause(three, [](CArchive& ar) { ar.CheckCount(2, 2); }), CArchiveException::endOfFile);
  // The count times 4 does not fit in 64 bits, and it must be refused all the same.
  EXPECT_EQ(cause(three, [](CArchive& ar) { ar.CheckCount(~0ull, 4); }), CArchiveException::endOfFile);
}

TEST(Archive, WrongDirectionAndRefusedClasses) {
  EXPECT_EQ(LoadCause(Bytes{1, 2}, [](CArchive& ar) { ar << (WORD)1; }), CArchiveException::readOnly);
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  try {
    WORD w;
    ar >> w;
    ADD_FAILURE() << "no exception";
  } catch (CArchiveException* e) {
    EXPECT_EQ(e->m_cause, CArchiveException::writeOnly);
    e->Delete();
  }
  // The refused read above leaves the archive open, so the same one serves for the refused object.
  CTestDynamicOnly notArchivable;
  try {
    ar.WriteObject(&notArchivable);
    ADD_FAILURE() << "no exception";
  } catch (CNotSupportedException* e) {
    e->Delete();
  }
  // A closed archive takes nothing more, not even a byte.
  ar.Close();
  try {
    ar << (BYTE)1;
    ADD_FAILURE() << "no exception";
  } catch (CArchiveException* e) {
    e->Delete();
  }
}

TEST(Archive, RawBytesTextLinesAndFlushingBackToTheFile) {
  Load(Text("one\r\ntwo\n\nthree"), [](CArchive& ar) {
    // This form drops the line end, whether CR LF or a lone LF. An empty line still counts as a
    // line, and the last one is returned although no line end follows it.
    CString line;
    std::vector<std::string> lines;
    while (ar.ReadString(line)) lines.push_back(line.str());
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three"}));
  });
  Load(Text("ab\r\ncd"), [](CArchive& ar) {
    // This form keeps the line end, as a single \n even where the data has CR LF. The size
    // includes the terminating zero, so a size of 2 leaves room for one character, and the rest of
    // the line comes with the next call. At the end of the data the result is null.
    char buf[8];
    ASSERT_NE(ar.ReadString(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "ab\n");
    ASSERT_NE(ar.ReadString(buf, 2), nullptr);
    EXPECT_STREQ(buf, "c");
    ASSERT_NE(ar.ReadString(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "d");
    EXPECT_EQ(ar.ReadString(buf, sizeof buf), nullptr);
  });

  // Raw reads stop at the end without throwing; typed reads throw.
  EXPECT_EQ(LoadCause(Bytes{1, 2, 3},
                      [](CArchive& ar) {
                        BYTE buf[8];
                        EXPECT_EQ(ar.Read(buf, 8), 3u);
                        EXPECT_EQ(ar.Read(buf, 8), 0u);
                        BYTE b;
                        ar >> b;
                      }),
            CArchiveException::endOfFile);

  // Large raw transfers bypass the buffer and still keep the order.
  Bytes big(100000);
  // Multiplying by 7 makes the pattern repeat only every 256 bytes, so lost or shifted bytes show
  // up in the comparison.
  for (size_t i = 0; i < big.size(); i++) big[i] = (BYTE)(i * 7);
  Bytes stored = Store([&](CArchive& ar) {
    // This byte is still in the archive's buffer when the large block arrives, so it has to go out
    // to the file ahead of the block.
    ar << (BYTE)1;
    ar.Write(big.data(), (UINT)big.size());
    ar << (BYTE)2;
  });
  EXPECT_EQ(stored, Bytes{1} + big + Bytes{2});

  // After Flush a loading archive leaves the file where the archive stands,
  // so the file can be read directly from there.
  Bytes data{1, 0, 2, 3, 4};
  CMemFile file(data.data(), (UINT)data.size());
  CArchive ar(&file, CArchive::load);
  WORD w;
  ar >> w;
  // The archive reads ahead into its buffer, so the file can stand further on than the two bytes
  // taken so far. Flush moves it back to position 2, where the next byte is 2.
  ar.Flush();
  EXPECT_EQ(file.GetPosition(), 2u);
  BYTE b;
  EXPECT_EQ(file.Read(&b, 1), 1u);
  EXPECT_EQ(b, 2);
}

TEST(Exceptions, MessagesCausesAndReporting) {
  char text[200];
  CArchiveException archive(CArchiveException::badClass, "song.qzm");
  EXPECT_TRUE(archive.GetErrorMessage(text, sizeof text));
  EXPECT_NE(std::strstr(text, "song.qzm"), nullptr);
  // Room for four characters and the zero: the message is cut to fit, and the call still succeeds.
  // The help value starts at 99 so that the 0 found afterwards must come from the call.
  char tiny[5];
  UINT help = 99;
  EXPECT_TRUE(archive.GetErrorMessage(tiny, sizeof tiny, &help));
  EXPECT_EQ(std::strlen(tiny), 4u);
  EXPECT_EQ(help, 0u);

  EXPECT_EQ(CFileException::OsErrorToException(ENOENT), CFileException::fileNotFound);
  EXPECT_EQ(CFileException::OsErrorToException(EACCES), CFileException::accessDenied);
  EXPECT_EQ(CFileException::OsErrorToException(ENOSPC), CFileException::diskFull);
  EXPECT_EQ(CFileException::OsErrorToException(ENOTDIR), CFileException::badPath);

  // Static, so that the hook can reach it without capturing anything. The hook stands in for the
  // message box, and the IDOK it returns comes back as the result of ReportError.
  static std::string shown;
  PfMessageBoxHook old = PfSetMessageBoxHook([](HWND, const char* t, const char*, UINT) {
    shown = t;
    return IDOK;
  });
  CFileException file(CFileException::fileNotFound, ENOENT, "missing.ini");
  EXPECT_EQ(file.ReportError(), IDOK);
  EXPECT_NE(shown.find("missing.ini"), std::string::npos);
  // Puts the earlier hook back, so that later tests do not report into this one.
  PfSetMessageBoxHook(old);

  // The memory exception is shared and survives Delete.
  try {
    AfxThrowMemoryException();
  } catch (CException* e) {
    EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CMemoryException)));
    e->Delete();
  }
  try {
    AfxThrowMemoryException();
  } catch (CMemoryException* e) {
    e->Delete();
  }
}
