// Split position records: items that may cross system breaks (slurs, ties,
// hairpins, pedal and trill lines, ...) are drawn as one piece per system and
// keep two or four control points per piece; the variants with offsets keep the
// user's per-layout moves of every control point of every piece.
//
// Piece indexes given to the setters must lie from 0 to 1022 and point indexes
// below the control size; others are ignored. Offsets are stored in 16 bits;
// values beyond that range are kept at the nearest value the field can hold.
#pragma once

#include "grafton/MCByteSizedArray.h"
#include "grafton/MCPosition.h"

// One per-layout offset of one control point; six bytes in the archive: x
// offset, y offset, layout index and a pad byte.
struct MCSplitOffsetPoint {
  short x;
  short y;
  BYTE layout;
  BYTE pad;
};
static_assert(sizeof(MCSplitOffsetPoint) == 6);

// Two points per piece. Kind 2. Piece -1 reads the last piece.
class MCSplitPosition2 : public MCPosition {
  DECLARE_SERIAL(MCSplitPosition2)
 public:
  typedef Buffer<CPoint, 2> Piece;

  MCSplitPosition2() = default;
  MCSplitPosition2(const MCSplitPosition2& other) = default;
  MCSplitPosition2& operator=(const MCSplitPosition2& other) = default;

  // The flags byte (and the point when saved), the number of pieces, then
  // 16 bytes per piece.
  void Serialize(CArchive& ar) override;
  CPoint GetPosition(BYTE layout, int withOffset, int point, int piece) const override;
  using MCPosition::SetPosition;
  // Grows the pieces to piece + 1 when needed.
  void SetPosition(int x, int y, int point, int piece) override;
  BYTE GetPositionID() const override { return 2; }
  int GetControlSize() const override { return 2; }
  int GetSplitSize() const override { return m_pieces.GetSize(); }
  void SetSplitSize(int pieces) override;

  const MCByteSizedArray<Piece>& GetPieces() const { return m_pieces; }

 protected:
  MCByteSizedArray<Piece> m_pieces;
};

// Four points per piece (the ends and the two control points of a curve).
// Kind 4. Piece -1 is not special: it reads (0, 0).
class MCSplitPosition4 : public MCPosition {
  DECLARE_SERIAL(MCSplitPosition4)
 public:
  typedef Buffer<CPoint, 4> Piece;

  MCSplitPosition4() = default;
  MCSplitPosition4(const MCSplitPosition4& other) = default;
  MCSplitPosition4& operator=(const MCSplitPosition4& other) = default;

  // As the two-point form with 32 bytes per piece.
  void Serialize(CArchive& ar) override;
  CPoint GetPosition(BYTE layout, int withOffset, int point, int piece) const override;
  using MCPosition::SetPosition;
  void SetPosition(int x, int y, int point, int piece) override;
  BYTE GetPositionID() const override { return 4; }
  int GetControlSize() const override { return 4; }
  int GetSplitSize() const override { return m_pieces.GetSize(); }
  void SetSplitSize(int pieces) override;

  const MCByteSizedArray<Piece>& GetPieces() const { return m_pieces; }

 protected:
  MCByteSizedArray<Piece> m_pieces;
};

// Two points per piece with per-layout offsets of each. Kind 3.
class MCSplitPositionAndOffsets2 : public MCSplitPosition2 {
  DECLARE_SERIAL(MCSplitPositionAndOffsets2)
 public:
  typedef MCSplitOffsetPoint OFFSET_POINT;
  typedef MCByteSizedArray<OFFSET_POINT> OffsetList;
  typedef Buffer<OffsetList, 2> PieceOffsets;

  MCSplitPositionAndOffsets2() = default;
  MCSplitPositionAndOffsets2(const MCSplitPositionAndOffsets2& other) = default;
  // The pieces of a plain record, with one empty offset list per point.
  explicit MCSplitPositionAndOffsets2(const MCSplitPosition2& plain);
  MCSplitPositionAndOffsets2& operator=(const MCSplitPositionAndOffsets2& other) = default;

  // The plain form, the number of pieces of the offsets, then per piece and
  // point the number of entries and the entries.
  void Serialize(CArchive& ar) override;
  CPoint GetPosition(BYTE layout, int withOffset, int point, int piece) const override;
  using MCPosition::SetOffset;
  // Grows the offsets (not the points) to piece + 1 pieces when needed.
  void SetOffset(int x, int y, BYTE layout, int point, int piece) override;
  CPoint GetOffset(BYTE layout, int point, int piece) const override;
  void RemoveOffset(BYTE layout) override;
  BYTE GetPositionID() const override { return 3; }
  void SetSplitSize(int pieces) override;

  const MCByteSizedArray<PieceOffsets>& GetPieceOffsets() const { return m_offsets; }

 protected:
  MCByteSizedArray<PieceOffsets> m_offsets;
};

// Four points per piece with per-layout offsets of each. Kind 5.
class MCSplitPositionAndOffsets4 : public MCSplitPosition4 {
  DECLARE_SERIAL(MCSplitPositionAndOffsets4)
 public:
  typedef MCSplitOffsetPoint OFFSET_POINT;
  typedef MCByteSizedArray<OFFSET_POINT> OffsetList;
  typedef Buffer<OffsetList, 4> PieceOffsets;

  MCSplitPositionAndOffsets4() = default;
  MCSplitPositionAndOffsets4(const MCSplitPositionAndOffsets4& other) = default;
  explicit MCSplitPositionAndOffsets4(const MCSplitPosition4& plain);
  MCSplitPositionAndOffsets4& operator=(const MCSplitPositionAndOffsets4& other) = default;

  void Serialize(CArchive& ar) override;
  CPoint GetPosition(BYTE layout, int withOffset, int point, int piece) const override;
  using MCPosition::SetOffset;
  void SetOffset(int x, int y, BYTE layout, int point, int piece) override;
  CPoint GetOffset(BYTE layout, int point, int piece) const override;
  void RemoveOffset(BYTE layout) override;
  BYTE GetPositionID() const override { return 5; }
  void SetSplitSize(int pieces) override;

  const MCByteSizedArray<PieceOffsets>& GetPieceOffsets() const { return m_offsets; }

 protected:
  MCByteSizedArray<PieceOffsets> m_offsets;
};
