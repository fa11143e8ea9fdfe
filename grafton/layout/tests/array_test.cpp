#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grafton/MCByteSizedArray.h"
#include "support.h"

namespace array_test {

namespace {

typedef MCByteSizedArray<int> IntArray;

std::vector<int> Contents(const IntArray& a) { return std::vector<int>(a.GetData(), a.GetData() + a.GetSize()); }

IntArray Make(std::initializer_list<int> values) {
  IntArray a;
  for (int v : values) a.Add(v);
  return a;
}

// Points at itself: a copy made by moving its bytes would point at the old
// storage.
struct SelfPointing {
  SelfPointing() : self(this), value(0) {}
  SelfPointing(const SelfPointing& o) : self(this), value(o.value) {}
  SelfPointing(SelfPointing&& o) noexcept : self(this), value(o.value) { o.value = -1; }
  SelfPointing& operator=(const SelfPointing& o) {
    value = o.value;
    return *this;
  }
  SelfPointing* self;
  int value;
};

}  // namespace

TEST(MCByteSizedArray, GrowthSteps) {
  struct Case {
    int from;      // size reached first, by SetSize on a new array
    int growBy;    // step given with the first SetSize (1023 keeps automatic)
    int to;        // then SetSize(to)
    int capacity;  // capacity after that
  };
  const Case cases[] = {
      {5, 1023, 6, 9},           // an eighth of 5 is 0, raised to 4
      {64, 1023, 65, 72},        // an eighth of 64
      {10, 16, 11, 26},          // a fixed step
      {10, 1023, 100, 100},      // a larger request than the step
      {1020, 1023, 1022, 1023},  // never beyond the limit
  };
  for (const Case& c : cases) {
    IntArray a;
    a.SetSize(c.from, c.growBy);
    EXPECT_EQ(c.from, a.GetCapacity()) << c.from;
    a.SetSize(c.to);
    EXPECT_EQ(c.to, a.GetSize()) << c.from;
    EXPECT_EQ(c.capacity, a.GetCapacity()) << c.from;
  }
}

TEST(MCByteSizedArray, StepIsKeptAndStorageFreedAtZero) {
  IntArray a;
  a.SetSize(3, 16);
  a.SetSize(2);
  EXPECT_EQ(16, a.GetGrowBy());
  a.SetSize(0);
  EXPECT_EQ(nullptr, a.GetData());
  EXPECT_EQ(0, a.GetCapacity());
  EXPECT_EQ(16, a.GetGrowBy());

  a.SetAtGrow(2, 7);
  EXPECT_EQ(3, a.GetCapacity());
  EXPECT_EQ((std::vector<int>{0, 0, 7}), Contents(a));
}

TEST(MCByteSizedArray, InsertAndRemove) {
  IntArray a = Make({1, 2, 3, 4});
  a.RemoveAt(1, 2);
  EXPECT_EQ((std::vector<int>{1, 4}), Contents(a));

  IntArray b = Make({1, 2});
  b.InsertAt(1, 9, 2);
  EXPECT_EQ((std::vector<int>{1, 9, 9, 2}), Contents(b));

  IntArray c = Make({1, 2});
  c.InsertAt(5, 9, 1);
  EXPECT_EQ((std::vector<int>{1, 2, 0, 0, 0, 9}), Contents(c));

  // An element of the array itself stays valid while the array grows.
  IntArray d = Make({5, 6, 7, 8});
  d.SetAtGrow(40, d[3]);
  EXPECT_EQ(8, d[40]);
  d.InsertAt(0, d[1], 3);
  EXPECT_EQ(6, d[0]);
  EXPECT_EQ(6, d[2]);
  EXPECT_EQ(5, d[3]);
}

TEST(MCByteSizedArray, RangesBeyondTheArrayAreRefused) {
  IntArray a = Make({1, 2, 3});
  EXPECT_TRUE(RefusedArgument([&] { a.SetSize(1024); }));
  EXPECT_TRUE(RefusedArgument([&] { a.SetSize(-1); }));
  EXPECT_TRUE(RefusedArgument([&] { a.SetAtGrow(1023, 5); }));
  EXPECT_TRUE(RefusedArgument([&] { a.InsertAt(1, 5, 1021); }));
  EXPECT_TRUE(RefusedArgument([&] { a.RemoveAt(2, 2); }));
  EXPECT_TRUE(RefusedArgument([&] { a.RemoveAt(-1, 1); }));
  EXPECT_EQ((std::vector<int>{1, 2, 3}), Contents(a));

  // The limit itself is usable.
  a.SetAtGrow(1022, 5);
  EXPECT_EQ(1023, a.GetSize());
  EXPECT_EQ(1023, a.GetCapacity());
  EXPECT_EQ(5, a[1022]);
}

TEST(MCByteSizedArray, ElementsThatOwnMemorySurviveGrowthAndShifts) {
  MCByteSizedArray<std::string> strings;
  for (int i = 0; i < 200; ++i) strings.Add(std::string(i % 3 ? 5 : 40, (char)('a' + i % 26)));
  strings.InsertAt(0, std::string("short"), 3);
  strings.RemoveAt(10, 50);
  ASSERT_EQ(153, strings.GetSize());
  EXPECT_EQ("short", strings[2]);
  EXPECT_EQ(std::string(40, 'a' + 57 % 26), strings[10]);  // the 58th string added moved down to 10
  EXPECT_EQ(std::string(5, 'a' + 199 % 26), strings[152]);

  MCByteSizedArray<SelfPointing> objects;
  for (int i = 0; i < 100; ++i) {
    SelfPointing s;
    s.value = i;
    objects.Add(s);
  }
  objects.InsertAt(1, SelfPointing(), 2);
  objects.RemoveAt(0, 1);
  for (int i = 0; i < objects.GetSize(); ++i) EXPECT_EQ(&objects[i], objects[i].self) << i;
  EXPECT_EQ(99, objects[objects.GetSize() - 1].value);

  // Nested arrays: copies are deep, moves keep the inner storage.
  MCByteSizedArray<MCByteSizedArray<WORD>> table;
  table.SetSize(2);
  table[1].Add(11);
  const WORD* inner = table[1].GetData();
  table.SetSize(300);
  EXPECT_EQ(inner, table[1].GetData());
  MCByteSizedArray<MCByteSizedArray<WORD>> copy(table);
  copy[1][0] = 12;
  EXPECT_EQ(11, table[1][0]);
  EXPECT_EQ(300, copy.GetSize());
}

TEST(MCByteSizedArray, ArchiveForm) {
  IntArray empty;
  EXPECT_EQ((Bytes{0, 0}), StoreBytes([&](CArchive& ar) { empty.Serialize(ar); }));

  IntArray a = Make({1, -2});
  const Bytes form = ByteWriter().u16(2).i32(1).i32(-2).get();
  EXPECT_EQ(form, StoreBytes([&](CArchive& ar) { a.Serialize(ar); }));

  IntArray read = Make({7, 7, 7, 7});
  EXPECT_EQ(0u, LoadBytes(form, [&](CArchive& ar) { read.Serialize(ar); }));
  EXPECT_EQ((std::vector<int>{1, -2}), Contents(read));
}

TEST(MCByteSizedArray, HostileCountsFailTheLoad) {
  struct Case {
    const char* what;
    Bytes bytes;
    int cause;
  };
  Bytes beyondLimit = ByteWriter().u16(1024).get();
  beyondLimit.resize(2 + 1024 * 4, 0);  // the data is there, the count is not allowed
  const Case cases[] = {
      {"a count beyond the limit", beyondLimit, CArchiveException::genericException},
      {"a large count", ByteWriter().u16(0xFFFF).u32(0x40000000).get(), CArchiveException::genericException},
      {"a count beyond the data", ByteWriter().u16(3).i32(1).get(), CArchiveException::endOfFile},
  };
  for (const Case& c : cases) {
    IntArray a = Make({4, 5});
    EXPECT_EQ(c.cause, ArchiveFailure([&] { LoadBytes(c.bytes, [&](CArchive& ar) { a.Serialize(ar); }); })) << c.what;
    EXPECT_EQ((std::vector<int>{4, 5}), Contents(a)) << c.what;
  }
}

}  // namespace array_test
