/*
 * Checks the position records of a layout: a plain point, points with offsets or widths per
 * layout, split points with two or four ends, and beams. The first tests set points, offsets and
 * override flags and read them back through the shared MCPosition interface, including values too
 * large for their 16-bit fields. The later ones compare the archived bytes with forms built by
 * hand, read them back under several document versions, and feed in damaged bytes to see which
 * archive exception results. The helpers below store and load a record through its pointer, so the
 * class header is part of those bytes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "grafton/MCPosition.h"
#include "grafton/MCSplitPosition.h"
#include "kernwood/spine/ECPerformance.h"
#include "support.h"

namespace position_test {

namespace {

// Lists the layout numbers in the order the entries are stored, so a comparison also catches
// entries that change places.
std::vector<int> Layouts(const MCPositionAndOffsets& r) {
  std::vector<int> layouts;
  for (int i = 0; i < r.GetOffsets().GetSize(); ++i) layouts.push_back(r.GetOffsets()[i].GetLayout());
  return layouts;
}

// Reads one record object from the bytes; the archive keeps objects whose
// reading failed, so a failing read is left to it.
std::unique_ptr<MCPosition> ReadRecord(const Bytes& bytes) {
  // The extraction operator creates the object and sets this pointer; the unique_ptr below then
  // takes ownership. It starts as null so that a load that yields nothing gives an empty result,
  // which callers have to test.
  MCPosition* record = nullptr;
  EXPECT_EQ(0u, LoadBytes(bytes, [&](CArchive& ar) { ar >> record; }));
  return std::unique_ptr<MCPosition>(record);
}

Bytes WriteRecord(const MCPosition& record) {
  // Storing the address rather than calling Serialize writes the class name and schema ahead of
  // the fields, which is what the cls() part of the expected forms matches.
  return StoreBytes([&](CArchive& ar) { ar << &record; });
}

}  // namespace

// Every call goes through the base class, so this checks what each class overrides. Kind 1 is
// shared by MCPositionAndOffsets and MCMeasurePositionAndWidth; only the runtime class name tells
// those two apart.
TEST(MCPosition, KindsAndSizes) {
  struct Case {
    std::shared_ptr<MCPosition> record;
    int kind;
    int control;
    const char* name;
  };
  const Case cases[] = {
      {std::make_shared<MCPosition>(), 0, 1, "MCPosition"},
      {std::make_shared<MCPositionAndOffsets>(), 1, 1, "MCPositionAndOffsets"},
      {std::make_shared<MCMeasurePositionAndWidth>(), 1, 1, "MCMeasurePositionAndWidth"},
      {std::make_shared<MCSplitPosition2>(), 2, 2, "MCSplitPosition2"},
      {std::make_shared<MCSplitPositionAndOffsets2>(), 3, 2, "MCSplitPositionAndOffsets2"},
      {std::make_shared<MCSplitPosition4>(), 4, 4, "MCSplitPosition4"},
      {std::make_shared<MCSplitPositionAndOffsets4>(), 5, 4, "MCSplitPositionAndOffsets4"},
      {std::make_shared<MCPositionBeam>(), 6, 2, "MCPositionBeam"},
      {std::make_shared<MCPositionBeamAndOffsets>(), 7, 2, "MCPositionBeamAndOffsets"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.kind, c.record->GetPositionID()) << c.name;
    EXPECT_EQ(c.control, c.record->GetControlSize()) << c.name;
    EXPECT_STREQ(c.name, c.record->GetRuntimeClass()->m_lpszClassName);
    // The expected archive forms further down rely on this schema number, since each passes 0 to
    // cls().
    EXPECT_EQ(0u, c.record->GetRuntimeClass()->m_wSchema) << c.name;
    EXPECT_EQ(CPoint(0, 0), c.record->GetPosition(0, 1, 0, 0)) << c.name;
  }
}

TEST(MCPositionAndOffsets, OffsetsPerLayout) {
  MCPosition plain;
  plain.SetPosition(100, -50, 0, 0);
  plain.SetSerializePosition(1);
  // Building from a plain record takes over both its point and its serialize flag. Layout 3 has no
  // entry yet, so asking for the offset leaves the point unshifted.
  MCPositionAndOffsets r(plain);
  EXPECT_EQ(CPoint(100, -50), r.GetPosition(3, 1, 0, 0));
  EXPECT_EQ(1, r.IsSerializePosition());

  // An override for a layout without an entry makes one with a zero offset.
  r.SetOverride(4, 1);
  EXPECT_EQ(CPoint(0, 0), r.GetOffset(4, 0, 0));
  EXPECT_EQ(1, r.IsOverride(4));
  // A new offset for it keeps the flag.
  r.SetOffset(7, -9, 4, 0, 0);
  EXPECT_EQ(1, r.IsOverride(4));
  EXPECT_EQ(CPoint(107, -59), r.GetPosition(4, 1, 0, 0));
  // Only "with offset" 1 adds the offset.
  EXPECT_EQ(CPoint(100, -50), r.GetPosition(4, 0, 0, 0));
  EXPECT_EQ(CPoint(100, -50), r.GetPosition(4, 2, 0, 0));
  // Layouts without an entry read as none.
  EXPECT_EQ(CPoint(0, 0), r.GetOffset(5, 0, 0));
  EXPECT_EQ(0, r.IsOverride(5));

  MCPositionAndOffsets list;
  for (BYTE layout : {1, 2, 3}) list.SetOffset(CPoint(layout, layout), layout, 0, 0);
  // Removing layout 2 must close the gap without reordering the others, and removing 9, which has
  // no entry, must change nothing.
  list.RemoveOffset(2);
  list.RemoveOffset(9);
  EXPECT_EQ((std::vector<int>{1, 3}), Layouts(list));
}

TEST(MCMeasurePositionAndWidth, WidthsPerLayout) {
  MCMeasurePositionAndWidth empty;
  // Layout 255 addresses the entries that already exist and makes none itself, so an empty record
  // stays empty. Further down the same call flags both layout 0 and layout 101.
  empty.SetOverride(255, 1);
  EXPECT_EQ(0, empty.GetWidths().GetSize());

  MCMeasurePositionAndWidth r;
  r.SetPosition(10, 20, 0, 0);
  // Only the horizontal part is kept, as a width: 10 + 1500 gives x 1510, while y stays 20 and the
  // 99 is dropped.
  r.SetOffset(1500, 99, 0, 0, 0);
  r.SetOffset(40000, 0, 101, 0, 0);  // read back unsigned
  EXPECT_EQ(CPoint(1510, 20), r.GetPosition(0, 1, 0, 0));
  EXPECT_EQ(CPoint(40000, 0), r.GetOffset(101, 0, 0));
  r.SetOverride(255, 1);
  EXPECT_EQ(2, r.GetWidths().GetSize());
  EXPECT_EQ(1, r.IsOverride(0));
  EXPECT_EQ(1, r.IsOverride(101));
  r.SetOverride(0, 0);
  EXPECT_EQ(0, r.IsOverride(0));
  r.SetOffset(1200, 0, 0, 0, 0);
  EXPECT_EQ(CPoint(1200, 0), r.GetOffset(0, 0, 0));
}

TEST(MCPositionBeam, EndsOffsetsAndLevelTable) {
  MCPositionBeam beam;
  beam.SetPosition(10, 20, 0, 0);
  // The argument after the point picks the end: 0 is the left one, and the reads below show that 1
  // and 2 both give the right one.
  beam.SetPosition(CPoint(300, 40), 1, 0);
  EXPECT_EQ(CPoint(10, 20), beam.GetPosition(0, 1, 0, 0));
  EXPECT_EQ(CPoint(300, 40), beam.GetPosition(0, 1, 1, 0));
  EXPECT_EQ(CPoint(300, 40), beam.GetPosition(0, 1, 2, 0));
  beam.GetLevelTable().SetSize(2);
  beam.GetLevelTable()[0].Add(77);

  MCPositionBeamAndOffsets moved(beam);
  EXPECT_EQ(77, moved.GetLevelTable()[0][0]);
  beam.GetLevelTable()[0][0] = 78;  // the copy is deep
  EXPECT_EQ(77, moved.GetLevelTable()[0][0]);
  // Beam offsets are vertical and belong to an end, not to a layout. The 999 is dropped and the
  // left end becomes 20 - 15 = 5; the right end becomes 40 + 25 = 65, although the offsets were
  // set under layouts 3 and 8 and are read under 42.
  moved.SetOffset(999, -15, 3, 0, 0);
  moved.SetOffset(CPoint(0, 25), 8, 1, 0);
  EXPECT_EQ(CPoint(10, 5), moved.GetPosition(42, 1, 0, 0));  // the same in every layout
  EXPECT_EQ(CPoint(300, 65), moved.GetPosition(42, 1, 5, 0));
  EXPECT_EQ(CPoint(300, 40), moved.GetPosition(42, 0, 1, 0));
}

// Offsets and widths beyond their 16-bit fields keep the nearest value the
// field holds instead of wrapping round.
TEST(MCPosition, OffsetsAndWidthsSaturate) {
  struct Case {
    int value;
    int offset;  // as a signed 16-bit offset
    int width;   // as an unsigned 16-bit width
  };
  const Case cases[] = {
      {40000, 32767, 40000}, {-40000, -32768, 0},   {70000, 32767, 65535},
      {-5, -5, 0},           {32767, 32767, 32767}, {65536, 32767, 65535},
  };
  for (const Case& c : cases) {
    MCPositionAndOffsets offsets;
    offsets.SetOffset(c.value, -c.value, 1, 0, 0);
    // The negated value goes into y so that one row tries both limits: for 40000, x stops at 32767
    // and y at -32768. This first call makes the entry, and the next one takes the path that
    // updates it.
    EXPECT_EQ(CPoint(c.offset, MCPosition::SaturateShort(-c.value)), offsets.GetOffset(1, 0, 0)) << c.value;
    offsets.SetOffset(c.value, c.value, 1, 0, 0);  // the existing entry
    EXPECT_EQ(CPoint(c.offset, c.offset), offsets.GetOffset(1, 0, 0)) << c.value;

    MCMeasurePositionAndWidth widths;
    widths.SetOffset(c.value, 0, 1, 0, 0);
    EXPECT_EQ(c.width, widths.GetOffset(1, 0, 0).x) << c.value;

    MCPositionBeamAndOffsets beam;
    beam.SetOffset(0, c.value, 1, 1, 0);
    EXPECT_EQ(c.offset, beam.GetOffset(1, 1, 0).y) << c.value;

    MCSplitPositionAndOffsets4 split;
    split.SetOffset(c.value, c.value, 1, 3, 0);
    EXPECT_EQ(CPoint(c.offset, c.offset), split.GetOffset(1, 3, 0)) << c.value;
  }
}

// A form holds a flag byte, then the point as two 32-bit numbers only if the flag is set, then the
// offsets. Lists start with a 16-bit count, and each entry ends in a word with the layout in the
// low byte and the override flag in bit 0x100: 0x104 is layout 4 with override, 0x165 layout 101
// with override. A beam has no list, just the two vertical offsets.
TEST(MCPosition, ArchiveForms) {
  MCPosition plain;
  plain.SetPosition(100, -200, 0, 0);
  plain.SetSerializePosition(1);

  MCPositionAndOffsets offsets(plain);
  offsets.SetOffset(5, -3, 4, 0, 0);
  offsets.SetOverride(4, 1);
  offsets.SetOffset(-1, 2, 7, 0, 0);

  MCMeasurePositionAndWidth widths;  // position not saved
  widths.SetPosition(11, 12, 0, 0);
  widths.SetOffset(40000, 0, 2, 0, 0);
  // Layout 101 has no entry, so this makes one of width 0, which is the second entry in the
  // expected bytes.
  widths.SetOverride(101, 1);

  MCPositionBeamAndOffsets beam;
  beam.SetSerializePosition(1);
  beam.SetPosition(1, 2, 0, 0);
  beam.SetPosition(3, 4, 1, 0);  // the right end is not saved
  beam.SetOffset(0, -7, 0, 0, 0);
  beam.SetOffset(0, 9, 0, 1, 0);

  struct Case {
    const MCPosition* record;
    Bytes form;
  };
  const Case cases[] = {
      {&plain, ByteWriter().cls("MCPosition", 0).u8(1).i32(100).i32(-200).get()},
      {&offsets, ByteWriter()
                     .cls("MCPositionAndOffsets", 0)
                     .u8(1)
                     .i32(100)
                     .i32(-200)
                     .u16(2)
                     .i16(5)
                     .i16(-3)
                     .u16(0x104)
                     .i16(-1)
                     .i16(2)
                     .u16(7)
                     .get()},
      {&widths,
       ByteWriter().cls("MCMeasurePositionAndWidth", 0).u8(0).u16(2).u16(40000).u16(2).u16(0).u16(0x165).get()},
      {&beam, ByteWriter().cls("MCPositionBeamAndOffsets", 0).u8(1).i32(1).i32(2).i16(-7).i16(9).get()},
  };
  for (const Case& c : cases) {
    const char* name = c.record->GetRuntimeClass()->m_lpszClassName;
    EXPECT_EQ(c.form, WriteRecord(*c.record)) << name;
    // The same form in documents of every version.
    for (int version : {0, 1, 3, 4}) {
      ActiveVersion active(version);
      std::unique_ptr<MCPosition> read = ReadRecord(c.form);
      // This has to stop the test, because the lines after it dereference the record.
      ASSERT_TRUE(read) << name;
      EXPECT_STREQ(name, read->GetRuntimeClass()->m_lpszClassName);
      EXPECT_EQ(c.form, WriteRecord(*read)) << name << " " << version;
    }
  }

  // The reads from here on pick forms by index (1 offsets, 2 widths, 3 beam), so a row added to
  // the table ahead of them shifts these numbers.
  std::unique_ptr<MCPosition> read = ReadRecord(cases[1].form);
  EXPECT_EQ(CPoint(105, -203), read->GetPosition(4, 1, 0, 0));
  EXPECT_EQ(1, read->IsOverride(4));
  EXPECT_EQ(CPoint(-1, 2), read->GetOffset(7, 0, 0));
  EXPECT_EQ(0, read->IsOverride(7));

  // Without the saved position the point reads as (0, 0), the flag clear.
  read = ReadRecord(cases[2].form);
  EXPECT_EQ(0, read->IsSerializePosition());
  // The point (11, 12) was never written, so only the width of layout 2 remains: 0 + 40000.
  EXPECT_EQ(CPoint(40000, 0), read->GetPosition(2, 1, 0, 0));
  EXPECT_EQ(1, read->IsOverride(101));

  read = ReadRecord(cases[3].form);
  EXPECT_EQ(CPoint(1, -5), read->GetPosition(0, 1, 0, 0));
  EXPECT_EQ(CPoint(0, 9), read->GetPosition(0, 1, 1, 0));  // right end not saved, its offset is

  // Unused bits of a damaged record are dropped.
  read = ReadRecord(ByteWriter().cls("MCPosition", 0).u8(0xFE).get());
  // Bit 0 of 0xFE is clear, so the flag reads as 0 and no point is expected after it.
  EXPECT_EQ(0, read->IsSerializePosition());
  // In 0xFE04 the low byte gives layout 4 and bit 0x100 is clear, so there is no override. The
  // higher bits must not survive, hence the plain 4 when the record is written again.
  read = ReadRecord(ByteWriter().cls("MCPositionAndOffsets", 0).u8(0).u16(1).i16(3).i16(3).u16(0xFE04).get());
  EXPECT_EQ(CPoint(3, 3), read->GetOffset(4, 0, 0));
  EXPECT_EQ(0, read->IsOverride(4));
  EXPECT_EQ(ByteWriter().cls("MCPositionAndOffsets", 0).u8(0).u16(1).i16(3).i16(3).u16(4).get(), WriteRecord(*read));
}

TEST(MCPosition, DamagedRecordsFailTheLoad) {
  struct Case {
    const char* what;
    Bytes bytes;
    int cause;
  };
  const Case classes[] = {
      {"another schema", ByteWriter().cls("MCPosition", 1).u8(0).get(), CArchiveException::badSchema},
      {"an unknown class", ByteWriter().cls("MCPositionX", 0).u8(0).get(), CArchiveException::badClass},
      {"a class that is no record", ByteWriter().cls("CObject", 0).get(), CArchiveException::badClass},
  };
  for (const Case& c : classes)
    EXPECT_EQ(c.cause, ArchiveFailure([&] {
                MCPosition* record = nullptr;
                LoadBytes(c.bytes, [&](CArchive& ar) { ar >> record; });
              }))
        << c.what;

  // A record of a class that is not the one asked for.
  const Bytes offsets = WriteRecord(MCPositionAndOffsets());
  EXPECT_EQ(CArchiveException::badClass, ArchiveFailure([&] {
              MCPositionBeam* beam = nullptr;
              LoadBytes(offsets, [&](CArchive& ar) { ar >> beam; });
            }));

  // The fields alone; the record stays whole after the failure.
  Bytes beyondLimit = ByteWriter().u8(0).u16(1024).get();
  beyondLimit.resize(beyondLimit.size() + 1024 * 6, 0);
  // The cause tells the two kinds of failure apart: a count that is refused gives
  // genericException, while an acceptable count or a set flag with too few bytes behind it gives
  // endOfFile. In MFC archives a 16-bit count of 0xFFFF announces a 32-bit one, which the second
  // row supplies.
  const Case fields[] = {
      {"offsets beyond the limit", beyondLimit, CArchiveException::genericException},
      {"a large count", ByteWriter().u8(0).u16(0xFFFF).u32(0xFFFFFFF0u).get(), CArchiveException::genericException},
      {"offsets beyond the data", ByteWriter().u8(0).u16(3).u16(1).get(), CArchiveException::endOfFile},
      {"a cut position", ByteWriter().u8(1).i32(5).get(), CArchiveException::endOfFile},
  };
  for (const Case& c : fields) {
    MCPositionAndOffsets record;
    // The record holds an entry before the failing load, so the offset set afterwards shows that a
    // record already in use can still take entries.
    record.SetOffset(1, 2, 3, 0, 0);
    // Serialize is called directly, so these bytes begin at the flag byte without a class header.
    EXPECT_EQ(c.cause, ArchiveFailure([&] { LoadBytes(c.bytes, [&](CArchive& ar) { record.Serialize(ar); }); }))
        << c.what;
    record.SetOffset(4, 5, 6, 0, 0);
    EXPECT_EQ(CPoint(4, 5), record.GetOffset(6, 0, 0)) << c.what;
  }
}

}  // namespace position_test
