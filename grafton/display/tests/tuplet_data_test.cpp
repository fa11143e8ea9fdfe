// Tuplet display data: written and real ticks, the multiplier, borrowed
// meters, the number text, flags and copies, the stored form, and damaged
// values (starts past the range, zero counts, divisors that never divide).
#include <gtest/gtest.h>

#include <memory>

#include "archive_support.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCGeometry.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/registry/CPluginData.h"

namespace {

// A tuplet in a measure at tick 0, starting at `offset` quarters-ticks.
struct TupletScene {
  ECMeasure* measure = new ECMeasure;
  ECTuplet* tuplet = new ECTuplet;
  DCsvTuplet* data = nullptr;
  TupletScene(int irregular, int normal, int units, int offset = 0) {
    RegisterDisplayData();
    measure->Ref();
    measure->GetTime()->SetTicks(0, 256);
    tuplet->SetTuplet((BYTE)irregular, (BYTE)normal, (BYTE)units);
    tuplet->GetTime()->SetTicks(offset, 256);
    measure->AddChild(tuplet, 1);
    data = dynamic_cast<DCsvTuplet*>(tuplet->GetData(2, 1));
  }
  ~TupletScene() {
    measure->RemoveChildren(1);
    measure->Unref(1);
  }
};

std::vector<int> Numerators(ECMeter& m) {
  std::vector<int> v;
  for (int i = 0; i < m.GetCompoundNumerator().GetSize(); ++i) v.push_back(m.GetCompoundNumerator()[i]);
  return v;
}

}  // namespace

TEST(TupletData, NormalizedStartsStayInRange) {
  TupletScene s(3, 2, 3, 512);
  ASSERT_TRUE(s.data);
  s.data->SetBase(384, 256);
  s.data->SetTickStart(600);
  struct Case {
    unsigned short ticks;
    unsigned short expected;
  } cases[] = {
      {600, 512},
      {984, (984 - 600) * 256 / 384 + 512},
      {100, 512 - 500 * 256 / 384},  // before the tuplet's start: still real ticks
      {0, 112},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, s.data->NormalizeTickStart(c.ticks)) << c.ticks;
  // Far past the range: held at the ends, not wrapped.
  s.data->SetBase(256, 65535);
  EXPECT_EQ(65535, s.data->NormalizeTickStart(60000));
  s.data->SetBase(1, 65535);
  s.data->SetTickStart(60000);
  EXPECT_EQ(0, s.data->NormalizeTickStart(0));
  s.data->SetBase(0, 256);
  EXPECT_EQ(0, s.data->NormalizeTickStart(700)) << "borrowed base 0";
}

TEST(TupletData, Multiplier) {
  struct Case {
    int irregular, normal;
    unsigned short in, out;
  } cases[] = {
      {3, 2, 256, 256}, {5, 4, 256, 256}, {5, 2, 256, 128}, {9, 2, 256, 64}, {2, 3, 256, 256}, {2, 5, 256, 512},
  };
  for (const Case& c : cases) {
    TupletScene s(c.irregular, c.normal, 3);
    unsigned short v = c.in;
    DCsvTuplet::TupletMultiplier(s.tuplet, v);
    EXPECT_EQ(c.out, v) << c.irregular << ":" << c.normal;
  }
}

TEST(TupletData, BorrowedMeters) {
  // Three quarters in the time of two: 2/4 counts as 3/4, 6/8 as 6/4.
  TupletScene s(3, 2, 2);
  s.data->SetBase(256, 256);
  EXPECT_EQ(512, s.data->GetTickDuration(0));
  ECMeter simple(2, 4, ECMeter::kComputeType), compound(6, 8, ECMeter::kComputeType), result;
  ASSERT_NE(3, simple.GetMeterType());
  ASSERT_EQ(3, compound.GetMeterType());
  s.data->GetBorrowedMeter(&simple, &result);
  EXPECT_EQ(std::vector<int>({3}), Numerators(result));
  EXPECT_EQ(4, result.GetCompoundDenominator()[0]);
  ECMeter result2;
  s.data->GetBorrowedMeter(&compound, &result2);
  EXPECT_EQ(std::vector<int>({3, 3}), Numerators(result2));

  // The static form: b doubled until c divides it (two quarters: 2+2/4;
  // 384 by 256: doubled once, 3+3/8); a divisor that never divides it ends
  // the doubling and leaves the result alone.
  struct Case {
    int b, c;
    std::vector<int> numerators;
    int denominator;
  } cases[] = {{512, 256, {2, 2}, 4}, {384, 256, {3, 3}, 8}, {1, 3, {}, 0}, {5, 768, {}, 0}};
  for (const Case& c : cases) {
    ECMeter out(7, 8, ECMeter::kComputeType);
    DCsvTuplet::GetBorrowedMeter(&compound, &out, 256, c.b, c.c, -1);
    if (c.numerators.empty()) {
      EXPECT_EQ(7, out.GetNumerator()) << c.b << "/" << c.c;
      EXPECT_LE(Numerators(out).size(), 1u) << c.b << "/" << c.c;
    } else {
      EXPECT_EQ(c.numerators, Numerators(out)) << c.b << "/" << c.c;
      EXPECT_EQ(c.denominator, out.GetCompoundDenominator()[0]) << c.b << "/" << c.c;
    }
  }
}

TEST(TupletData, NumberTextFlagsAndCopies) {
  CString three, ratio, expected;
  DCsvTuplet::ParseTupletNumber(3, 2, three, 0);
  NumberToMusicDigitString(3, expected);
  EXPECT_EQ(expected, three);
  DCsvTuplet::ParseTupletNumber(3, 2, ratio, 1);
  CString two;
  NumberToMusicDigitString(2, two);
  expected += (char)171;
  expected += two;
  EXPECT_EQ(expected, ratio);

  DCsvTuplet a;
  EXPECT_EQ(1, a.GetNumberLocation());
  EXPECT_EQ(0, a.GetTupletLocation());
  EXPECT_EQ(1, a.PositioningType());
  a.SetTupletLocation(1, 1);
  a.SetFigure(1);
  a.SetBracket(1, 0);
  a.SetBase(384, 256);
  a.SetTickStart(700);
  DCsvTuplet b;
  b.SetTickStart(5);
  b = a;
  EXPECT_EQ(1, b.GetTupletLocation());
  EXPECT_EQ(1, b.IsTupletLocationOverride());
  EXPECT_EQ(1, b.GetFigure());
  EXPECT_EQ(1, b.GetBracket());
  EXPECT_EQ(384, b.GetBase(1));
  EXPECT_EQ(256, b.GetBase(0));
  EXPECT_EQ(5, b.GetTickStart(1)) << "the start is not copied";
  EXPECT_EQ(TRUE, b.IsDirty());
}

TEST(TupletData, StoredFormOldAndNew) {
  DCsvTuplet t;
  t.SetBase(384, 256);
  t.SetTickStart(640);
  const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << &t << 77; });
  DCsvTuplet* back = nullptr;
  int after = 0;
  EXPECT_EQ(0u, LoadBytes(bytes, [&](CArchive& ar) { ar >> back >> after; }));
  std::unique_ptr<DCsvTuplet> owned(back);
  ASSERT_TRUE(back);
  EXPECT_EQ(77, after);
  EXPECT_EQ(640, back->GetTickStart(1));
  EXPECT_EQ(384, back->GetBase(1));

  // Version 2 and 0: a word and two bytes in place of the start, which comes
  // from the tuplet's time (512 real ticks, 3:2: 768 written); version 0
  // also keeps the location.
  for (int version : {2, 0}) {
    TupletScene s(3, 2, 3, 512);
    const Bytes old = ByteWriter()
                          .cls("DCsvTuplet")
                          .u32(0xFFFFFFFF)
                          .u32(1)
                          .u32(0)
                          .null()
                          .u32(0)
                          .u32(0)
                          .i16(0)
                          .i16(0)
                          .u16(256)
                          .u16(384)
                          .u16(0x1234)
                          .u8(1)
                          .u8(2)
                          .u32(0xABCD)
                          .get();
    ActiveVersion active(version);
    DCsvTuplet* loaded = nullptr;
    DWORD marker = 0;
    EXPECT_EQ(0u, LoadBytes(old, [&](CArchive& ar) {
                ar >> loaded >> marker;
                loaded->SetOwner(s.tuplet);
                loaded->PostSerialize(ar);
              }));
    std::unique_ptr<DCsvTuplet> ownedOld(loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(0xABCDu, marker) << version;
    EXPECT_EQ(768, loaded->GetTickStart(1)) << version;
    EXPECT_EQ(version == 0 ? 1 : 0, loaded->IsTupletLocationOverride()) << version;
  }
}
