/*
 * Checks the split position records, which hold a row of pieces with two or four points each, and
 * the variants that add an offset per layout. The first two tests set values and read them back
 * through growth, clamping, removal and copying. The last two go through an archive in memory:
 * ReadRecord and WriteRecord move whole objects with their class tag, while the failure test feeds
 * bare fields to Serialize. Position reads take the layout, a switch for its offset, the point and
 * the piece; writes take the coordinates first and the piece last.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "grafton/MCSplitPosition.h"
#include "support.h"

namespace split_test {

namespace {

// The archive creates the object from the class tag in the bytes, so one helper serves two-point
// and four-point records alike. The caller owns the result.
std::unique_ptr<MCPosition> ReadRecord(const Bytes& bytes) {
  MCPosition* record = nullptr;
  EXPECT_EQ(0u, LoadBytes(bytes, [&](CArchive& ar) { ar >> record; }));
  return std::unique_ptr<MCPosition>(record);
}

// Storing through a pointer puts the class tag ahead of the fields, which is why the expected
// bytes begin with cls().
Bytes WriteRecord(const MCPosition& record) {
  return StoreBytes([&](CArchive& ar) { ar << &record; });
}

}  // namespace

TEST(MCSplitPosition, PiecesGrowAndLastPiece) {
  MCSplitPosition2 two;
  EXPECT_EQ(CPoint(0, 0), two.GetPosition(0, 0, 0, -1));
  EXPECT_EQ(CPoint(0, 0), two.GetPosition(0, 0, 0, 0));

  // Writing piece 2 of an empty record grows it to three pieces; whatever was not written reads as
  // (0, 0).
  two.SetPosition(10, 20, 1, 2);
  ASSERT_EQ(3, two.GetSplitSize());
  for (int piece = 0; piece < 2; ++piece)
    for (int point = 0; point < 2; ++point) EXPECT_EQ(CPoint(0, 0), two.GetPosition(0, 0, point, piece));
  EXPECT_EQ(CPoint(0, 0), two.GetPosition(0, 0, 0, 2));
  EXPECT_EQ(CPoint(10, 20), two.GetPosition(0, 0, 1, 2));
  EXPECT_EQ(CPoint(10, 20), two.GetPosition(0, 0, 1, -1));  // the last piece
  EXPECT_EQ(CPoint(0, 0), two.GetPosition(0, 0, 1, 3));

  MCSplitPosition4 four;
  four.SetPosition(CPoint(5, 6), 3, 2);
  EXPECT_EQ(CPoint(5, 6), four.GetPosition(0, 0, 3, 2));
  EXPECT_EQ(CPoint(0, 0), four.GetPosition(0, 0, 3, -1));  // not special with four points

  // Pieces and points outside what a record can hold are ignored.
  two.SetPosition(1, 1, 0, 1023);
  // In a read -1 stands for the last piece, but a write to it does not grow the record. Index 1023
  // above is refused because it would need 1024 pieces, one more than the limit.
  two.SetPosition(1, 1, 0, -1);
  two.SetPosition(1, 1, 2, 0);
  EXPECT_EQ(3, two.GetSplitSize());
  two.SetSplitSize(5000);
  EXPECT_EQ(1023, two.GetSplitSize());
  two.SetSplitSize(-4);
  EXPECT_EQ(0, two.GetSplitSize());
}

TEST(MCSplitPositionAndOffsets, OffsetsPerPiecePointAndLayout) {
  MCSplitPosition2 plain;
  plain.SetPosition(1, 2, 0, 1);
  // The positions are taken over from the plain record, and each of its two pieces starts with an
  // empty offset list per point.
  MCSplitPositionAndOffsets2 r(plain);
  ASSERT_EQ(2, r.GetPieceOffsets().GetSize());
  for (int piece = 0; piece < 2; ++piece)
    for (int point = 0; point < 2; ++point) EXPECT_EQ(0, r.GetPieceOffsets()[piece][point].GetSize());

  // Offsets beyond the pieces grow only the offsets.
  r.SetOffset(5, -3, 7, 1, 4);
  EXPECT_EQ(5, r.GetPieceOffsets().GetSize());
  EXPECT_EQ(2, r.GetSplitSize());
  EXPECT_EQ(CPoint(5, -3), r.GetOffset(7, 1, 4));
  // Piece 4 has an offset but no position, so the offset is not handed out on its own.
  EXPECT_EQ(CPoint(0, 0), r.GetPosition(7, 1, 1, 4));

  r.SetOffset(CPoint(10, 10), 7, 0, 1);
  r.SetOffset(CPoint(20, 20), 8, 0, 1);
  r.SetOffset(CPoint(30, 30), 9, 0, 1);
  r.SetOffset(CPoint(11, 11), 7, 0, 1);  // the existing entry
  // 1 + 11 = 12 and 2 + 11 = 13: the second argument 1 adds the layout's offset, 0 leaves it out.
  EXPECT_EQ(CPoint(12, 13), r.GetPosition(7, 1, 0, 1));
  // The last piece is found from the 2 positions, not from the 5 offset pieces, so -1 reads piece
  // 1.
  EXPECT_EQ(CPoint(12, 13), r.GetPosition(7, 1, 0, -1));
  EXPECT_EQ(CPoint(1, 2), r.GetPosition(7, 0, 0, 1));
  EXPECT_EQ(CPoint(0, 0), r.GetOffset(7, 0, 9));

  // Removal goes by layout, across pieces and points; the entries left keep their order.
  r.RemoveOffset(7);
  EXPECT_EQ(CPoint(0, 0), r.GetOffset(7, 0, 1));
  EXPECT_EQ(CPoint(0, 0), r.GetOffset(7, 1, 4));
  const auto& list = r.GetPieceOffsets()[1][0];
  ASSERT_EQ(2, list.GetSize());
  EXPECT_EQ(8, list[0].layout);
  EXPECT_EQ(9, list[1].layout);

  MCSplitPositionAndOffsets4 four;
  four.SetPosition(1, 1, 3, 2);
  four.SetOffset(4, 4, 1, 3, 2);
  // Shrinking cuts the offsets along with the positions, so growing back gives empty lists, not
  // the old offset.
  four.SetSplitSize(1);
  EXPECT_EQ(1, four.GetSplitSize());
  EXPECT_EQ(1, four.GetPieceOffsets().GetSize());
  EXPECT_EQ(CPoint(0, 0), four.GetOffset(1, 3, 2));
  four.SetSplitSize(3);
  EXPECT_EQ(0, four.GetPieceOffsets()[2][3].GetSize());

  // A copy owns its own lists.
  MCSplitPositionAndOffsets2 copy(r);
  copy.SetOffset(CPoint(1, 1), 8, 0, 1);
  EXPECT_EQ(CPoint(20, 20), r.GetOffset(8, 0, 1));
}

TEST(MCSplitPosition, ArchiveForms) {
  MCSplitPosition2 two;
  two.SetPosition(1, -2, 0, 0);
  two.SetPosition(3, 4, 1, 0);

  MCSplitPositionAndOffsets4 four;
  four.SetSerializePosition(1);
  four.SetPosition(9, 8, 0, 0);
  four.SetPosition(7, 6, 2, 0);
  four.SetOffset(-5, 5, 3, 2, 0);
  four.SetOffset(1, 1, 101, 2, 0);

  Bytes twoForm = ByteWriter().cls("MCSplitPosition2", 0).u8(0).u16(1).i32(1).i32(-2).i32(3).i32(4).get();
  ByteWriter fourForm;
  // The inherited point is not used by split records; it is saved as (0, 0).
  fourForm.cls("MCSplitPositionAndOffsets4", 0).u8(1).i32(0).i32(0).u16(1);
  fourForm.i32(9).i32(8).i32(0).i32(0).i32(7).i32(6).i32(0).i32(0);
  // The offsets follow the positions: the number of offset pieces, then for each point a count and
  // its entries. An entry is x and y in 16 bits each, the layout in one byte and a pad byte. Here
  // point 2 has two entries and the other points have none.
  fourForm.u16(1).u16(0).u16(0).u16(2).i16(-5).i16(5).u8(3).u8(0).i16(1).i16(1).u8(101).u8(0).u16(0);

  EXPECT_EQ(twoForm, WriteRecord(two));
  EXPECT_EQ(fourForm.get(), WriteRecord(four));

  std::unique_ptr<MCPosition> read = ReadRecord(fourForm.get());
  ASSERT_EQ(5, read->GetPositionID());
  // 7 - 5 = 2 and 6 + 5 = 11 for layout 3.
  EXPECT_EQ(CPoint(2, 11), read->GetPosition(3, 1, 2, 0));
  EXPECT_EQ(CPoint(8, 7), read->GetPosition(101, 1, 2, 0));
  EXPECT_EQ(fourForm.get(), WriteRecord(*read));

  // The pad byte is ignored when read and written as 0.
  Bytes padded = ByteWriter()
                     .cls("MCSplitPositionAndOffsets2", 0)
                     .u8(0)
                     .u16(0)
                     .u16(1)
                     .u16(1)
                     .i16(4)
                     .i16(-4)
                     .u8(6)
                     .u8(0xAA)
                     .u16(0)
                     .get();
  read = ReadRecord(padded);
  EXPECT_EQ(CPoint(4, -4), read->GetOffset(6, 0, 0));
  // The pad byte stands just before the two-byte empty list of the second point, hence third from
  // the end.
  padded[padded.size() - 3] = 0;
  EXPECT_EQ(padded, WriteRecord(*read));
}

TEST(MCSplitPosition, HostileCountsFailTheLoad) {
  struct Case {
    const char* what;
    std::function<MCPosition*()> make;
    Bytes bytes;  // the record's fields
    int cause;
  };
  auto two = [] { return new MCSplitPosition2; };
  auto four = [] { return new MCSplitPosition4; };
  auto twoOffsets = [] { return new MCSplitPositionAndOffsets2; };
  auto fourOffsets = [] { return new MCSplitPositionAndOffsets4; };
  // Size limit and end of data are told apart by the cause: 900 offset pieces are within the 1023
  // allowed, so that load must run out of bytes, while 1024 is refused outright. In the first row
  // 0xFFFF announces a 32-bit count.
  const Case cases[] = {
      {"pieces beyond the limit", two, ByteWriter().u8(0).u16(0xFFFF).u32(70000).get(),
       CArchiveException::genericException},
      {"pieces beyond the data", four, ByteWriter().u8(0).u16(2).i32(1).get(), CArchiveException::endOfFile},
      {"offset pieces beyond the limit", twoOffsets, ByteWriter().u8(0).u16(0).u16(1024).get(),
       CArchiveException::genericException},
      {"offset pieces beyond the data", fourOffsets, ByteWriter().u8(0).u16(0).u16(900).u16(0).get(),
       CArchiveException::endOfFile},
      {"an offset list beyond the limit", twoOffsets, ByteWriter().u8(0).u16(0).u16(1).u16(0).u16(2000).get(),
       CArchiveException::genericException},
      {"an offset list beyond the data", fourOffsets,
       ByteWriter().u8(0).u16(0).u16(2).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(5).u16(0).get(),
       CArchiveException::endOfFile},
  };
  for (const Case& c : cases) {
    std::unique_ptr<MCPosition> record(c.make());
    // The record already holds four pieces and an offset, so the failing load meets old content.
    record->SetPosition(1, 1, 1, 3);
    record->SetOffset(2, 2, 7, 1, 3);
    EXPECT_EQ(c.cause, ArchiveFailure([&] { LoadBytes(c.bytes, [&](CArchive& ar) { record->Serialize(ar); }); }))
        << c.what;
    // What was read so far is a usable record.
    record->SetPosition(5, 6, 1, 1);
    EXPECT_EQ(CPoint(5, 6), record->GetPosition(0, 0, 1, 1)) << c.what;
  }
}

}  // namespace split_test
