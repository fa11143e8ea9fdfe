// The archive form of display data: byte fixtures of the document versions,
// round trips, refused records and reading with no performance active.
#include <gtest/gtest.h>

#include <memory>

#include "archive_support.h"
#include "grafton/MCSplitPosition.h"
#include "test_kinds.h"

namespace {

const int kCue = 1 << 17, kGrace = 1 << 18, kSelected = 1 << 15, kOverride = 1 << 19, kOwn = 1 << 20;
// Bits that reading always sets: 0 and the dirty kinds Frame to Assemble.
const int kReadDirty = 1 | (0xF << 9);

std::unique_ptr<DCsvTestKind> Read(const Bytes& bytes, ULONGLONG* left = nullptr) {
  DCsvTestKind* d = nullptr;
  const ULONGLONG remaining = LoadBytes(bytes, [&](CArchive& ar) { ar >> d; });
  if (left) *left = remaining;
  return std::unique_ptr<DCsvTestKind>(d);
}

// The fixture of an old document (versions 0 to 2): twelve bytes of the
// per-view data part, the owner, eight unused bytes and a 16-bit offset.
Bytes OldForm(int value, int x, int y) {
  return ByteWriter()
      .cls("DCsvTestKind")
      .u32(0xDEADBEEF)
      .u32(1)
      .u32((DWORD)value)
      .null()
      .u32(0x11111111)
      .u32(0x22222222)
      .i16(x)
      .i16(y)
      .get();
}

}  // namespace

TEST(DCsvBaseArchive, OldVersionsKeepTheirOffsetInLayoutZero) {
  struct Case {
    int version;
    int stored;
    int read;
  };
  const int stored = kCue | kGrace | kSelected | kOwn | (1 << 2);
  const Case cases[] = {
      {0, stored, kReadDirty | kOwn | (1 << 2)},  // Cue and Grace lost below 2
      {1, stored, kReadDirty | kOwn | (1 << 2)},
      {2, stored, kReadDirty | kOwn | (1 << 2) | kCue | kGrace},
  };
  for (const Case& c : cases) {
    ActiveVersion version(c.version);
    ULONGLONG left = 99;
    auto d = Read(OldForm(c.stored, -300, 45), &left);
    ASSERT_TRUE(d) << c.version;
    EXPECT_EQ(0u, left) << c.version;
    EXPECT_EQ(c.read, d->GetFlagsValue()) << std::hex << c.version;
    ASSERT_NE(nullptr, d->GetPositionRecord());
    EXPECT_EQ(1, d->GetPositionRecord()->GetPositionID()) << "upgraded for the offset";
    EXPECT_EQ(CPoint(-300, 45), d->GetOffset(0, 0, 0));
    EXPECT_EQ(CPoint(0, 0), d->GetOffset(1, 0, 0));
  }
  // A zero offset keeps the plain record.
  ActiveVersion version(2);
  auto d = Read(OldForm(0, 0, 0));
  ASSERT_TRUE(d);
  EXPECT_EQ(0, d->GetPositionRecord()->GetPositionID());
}

TEST(DCsvBaseArchive, CurrentFormRecordAndColour) {
  ActiveVersion version(4);
  // The record as an object of its class, then the colour when overridden.
  auto form = [](int value, bool colour) {
    ByteWriter w;
    w.cls("DCsvTestKind").base(value).cls("MCPosition", 0).u8(1).i32(1200).i32(-640);
    if (colour) w.u32(RGB(10, 20, 30));
    return w.get();
  };
  ULONGLONG left = 99;
  auto coloured = Read(form(kOverride | kSelected | kCue, true), &left);
  ASSERT_TRUE(coloured);
  EXPECT_EQ(0u, left);
  EXPECT_EQ(kReadDirty | kOverride | kCue, coloured->GetFlagsValue());
  EXPECT_EQ(RGB(10, 20, 30), coloured->GetPermanentColor());
  EXPECT_EQ(CPoint(1200, -640), coloured->GetPosition(0, 1, 0, 0));
  EXPECT_EQ(1, coloured->GetPositionRecord()->IsSerializePosition());

  auto plain = Read(form(kGrace, false), &left);
  ASSERT_TRUE(plain);
  EXPECT_EQ(0u, left) << "no colour without ColorOverride";
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), plain->GetPermanentColor());
  EXPECT_EQ(kReadDirty | kGrace, plain->GetFlagsValue());

  // The writer writes that form.
  DCsvTestKind d;
  d.SetPosition(1200, -640, 0, 0);
  d.GetPositionRecord()->SetSerializePosition(1);
  for (int bit = 1; bit <= 12; ++bit) d.SetBitForTest(bit, 0);
  d.SetCue(1);
  d.SetSelected(1);
  d.SetColor(RGB(10, 20, 30));
  EXPECT_EQ(form(kOverride | kSelected | kCue | 1, true), StoreBytes([&](CArchive& ar) { ar << &d; }));
}

TEST(DCsvBaseArchive, RoundTrips) {
  struct Case {
    const char* what;
    MCPosition* (*record)();
    int flags;
    COLORREF colour;
  };
  const Case cases[] = {
      {"plain", []() -> MCPosition* { return new MCPosition; }, kCue, GetSysColor(COLOR_WINDOWTEXT)},
      {"offsets",
       []() -> MCPosition* {
         auto* r = new MCPositionAndOffsets;
         r->SetOffset(5, -6, 3, 0, 0);
         r->SetOffset(7, 8, 101, 0, 0);
         return r;
       },
       kGrace | kOwn, RGB(200, 0, 0)},
      {"split",
       []() -> MCPosition* {
         auto* r = new MCSplitPositionAndOffsets2;
         r->SetOffset(9, 9, 2, 1, 0);
         return r;
       },
       0, RGB(0, 0, 200)},
  };
  for (int version : {4, 3}) {
    for (const Case& c : cases) {
      ActiveVersion active(version);
      DCsvTestKind d;
      d.SetRecord(c.record());
      d.SetPosition(300, -400, 0, 0);
      d.GetPositionRecord()->SetSerializePosition(1);
      for (int bit = 17; bit < 32; ++bit) d.SetBitForTest(bit, (c.flags >> bit) & 1);
      d.SetColor(c.colour);
      const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << &d << 77; });
      DCsvTestKind* back = nullptr;
      int after = 0;
      EXPECT_EQ(0u, LoadBytes(bytes, [&](CArchive& ar) { ar >> back >> after; })) << c.what;
      std::unique_ptr<DCsvTestKind> owned(back);
      ASSERT_TRUE(back) << c.what;
      EXPECT_EQ(77, after) << c.what;
      EXPECT_EQ(d.GetFlagsValue() | kReadDirty, back->GetFlagsValue()) << c.what;
      EXPECT_EQ(c.colour, back->GetPermanentColor()) << c.what;
      EXPECT_EQ(d.GetPositionRecord()->GetRuntimeClass(), back->GetPositionRecord()->GetRuntimeClass()) << c.what;
      for (BYTE layout : {0, 2, 3, 101})
        EXPECT_EQ(d.GetPosition(layout, 1, 1, 0), back->GetPosition(layout, 1, 1, 0)) << c.what << " " << int(layout);
    }
  }
}

// A record is any class derived from MCPosition with schema 0, owned by one
// display data; anything else fails the read with the archive's error, and
// what was made is let go once (a record read before the failure too).
TEST(DCsvBaseArchive, ForeignRecordsAreRefused) {
  ActiveVersion version(4);
  const Bytes otherClass = ByteWriter().cls("DCsvTestKind").base(0).cls("DCsvConductor").base(0).get();
  EXPECT_EQ(CArchiveException::badClass, ArchiveFailure([&] { Read(otherClass); }));
  const Bytes otherSchema = ByteWriter().cls("DCsvTestKind").base(0).cls("MCPosition", 1).u8(0).get();
  EXPECT_EQ(CArchiveException::badSchema, ArchiveFailure([&] { Read(otherSchema); }));
  const Bytes cut = ByteWriter().cls("DCsvTestKind").base(kOverride).cls("MCPosition", 0).u8(0).u16(7).get();
  EXPECT_NE(-1, ArchiveFailure([&] { Read(cut); })) << "a colour cut short";
  // A record named again by a second display data: it has one owner only.
  const Bytes shared =
      ByteWriter().cls("DCsvTestKind").base(0).cls("MCPosition", 0).u8(0).classRef(1).base(0).ref(4).get();
  EXPECT_EQ(CArchiveException::badIndex, ArchiveFailure([&] {
              DCsvTestKind *a = nullptr, *b = nullptr;
              LoadBytes(shared, [&](CArchive& ar) { ar >> a >> b; });
            }));
  const Bytes oldCut = ByteWriter().cls("DCsvTestKind").u32(0).u32(1).u32(0).null().u32(0).get();
  ActiveVersion old(1);
  EXPECT_NE(-1, ArchiveFailure([&] { Read(oldCut); })) << "an old form cut short";
}

// With no performance active there is no document version: the reader takes
// the current form, which is what the writer wrote, and stays in step.
TEST(DCsvBaseArchive, ReadingWithNoActivePerformance) {
  ASSERT_EQ(nullptr, ECPerformance::GetActivePerformance());
  DCsvTestKind d;
  d.SetPosition(10, 20, 0, 0);
  d.GetPositionRecord()->SetSerializePosition(1);
  d.SetOffset(3, 4, 5, 0, 0);
  d.SetColor(RGB(1, 2, 3));
  DCsvConductor conductor;
  conductor.SetColor(RGB(4, 5, 6));
  const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << &d << &conductor << 1234; });
  DCsvTestKind* back = nullptr;
  DCsvConductor* backConductor = nullptr;
  int after = 0;
  EXPECT_EQ(0u, LoadBytes(bytes, [&](CArchive& ar) { ar >> back >> backConductor >> after; }));
  std::unique_ptr<DCsvTestKind> owned(back);
  std::unique_ptr<DCsvConductor> ownedConductor(backConductor);
  ASSERT_TRUE(back);
  ASSERT_TRUE(backConductor);
  EXPECT_EQ(1234, after);
  EXPECT_EQ(RGB(1, 2, 3), back->GetPermanentColor());
  EXPECT_EQ(CPoint(13, 24), back->GetPosition(5, 1, 0, 0));
  EXPECT_EQ(RGB(4, 5, 6), backConductor->GetPermanentColor());
  EXPECT_EQ(nullptr, backConductor->GetPositionRecord());
}
