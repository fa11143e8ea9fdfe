/*
 * Stores the points of an object that is split into several pieces, with two or four points for
 * each piece. The plain classes hold only the points; the AndOffsets classes add, for every point,
 * a list of small displacements keyed by layout, which GetPosition adds on request. All four share
 * the templates below, where N is the number of points in a piece. Reads outside the stored range
 * give (0, 0), while writes to a valid piece index enlarge the array as needed.
 */
#include "grafton/MCSplitPosition.h"

#include <algorithm>

#include "platform/archive.h"

// MFC serialization identifies a stored object by its class name and schema number, so renaming a
// class or changing the 0 would stop existing archives from loading.
IMPLEMENT_SERIAL(MCSplitPosition2, MCPosition, 0)
IMPLEMENT_SERIAL(MCSplitPosition4, MCPosition, 0)
IMPLEMENT_SERIAL(MCSplitPositionAndOffsets2, MCSplitPosition2, 0)
IMPLEMENT_SERIAL(MCSplitPositionAndOffsets4, MCSplitPosition4, 0)

namespace {

// The largest piece index an array can hold.
constexpr int kLastPiece = MCByteSizedArray<int>::kMaxSize - 1;

// Checked before every write, because the setters grow the array to whatever index passes.
bool ValidPiece(int piece) { return piece >= 0 && piece <= kLastPiece; }

template <int N>
bool ValidPoint(int point) {
  return point >= 0 && point < N;
}

template <int N>
CPoint PointOf(const MCByteSizedArray<Buffer<CPoint, N>>& pieces, int point, int piece) {
  // The unsigned comparison rejects negative indices as well as those past the end. This also
  // covers the -1 that is left when the last piece of an empty array is asked for.
  if ((unsigned)piece >= (unsigned)pieces.GetSize() || !ValidPoint<N>(point)) return CPoint(0, 0);
  return pieces[piece][point];
}

template <int N>
void SetPointOf(MCByteSizedArray<Buffer<CPoint, N>>& pieces, int x, int y, int point, int piece) {
  // A piece of -1 does not mean the last piece here, as it does in some readers; the write is
  // dropped.
  if (!ValidPiece(piece) || !ValidPoint<N>(point)) return;
  if (piece >= pieces.GetSize()) pieces.SetSize(piece + 1);
  pieces[piece][point] = CPoint(x, y);
}

// Negative sizes become 0 and large ones the array's maximum, so a resize never asks for more than
// the array holds.
int ClampPieces(int pieces) { return std::clamp(pieces, 0, MCByteSizedArray<int>::kMaxSize); }

typedef MCByteSizedArray<MCSplitOffsetPoint> OffsetList;

// Finds the first entry for a layout. SetOffsetOf replaces an existing entry before it would add
// one, so it never creates a second for the same layout.
int FindLayout(const OffsetList& list, BYTE layout) {
  for (int i = 0; i < list.GetSize(); ++i)
    if (list[i].layout == layout) return i;
  return -1;
}

template <int N>
void SetOffsetOf(MCByteSizedArray<Buffer<OffsetList, N>>& offsets, int x, int y, BYTE layout, int point, int piece) {
  if (!ValidPiece(piece) || !ValidPoint<N>(point)) return;
  if (piece >= offsets.GetSize()) offsets.SetSize(piece + 1);
  OffsetList& list = offsets[piece][point];
  // Entries store shorts, so both values go through SaturateShort before they are narrowed.
  const short sx = MCPosition::SaturateShort(x);
  const short sy = MCPosition::SaturateShort(y);
  const int i = FindLayout(list, layout);
  if (i >= 0) {
    list[i].x = sx;
    list[i].y = sy;
  } else {
    list.Add(MCSplitOffsetPoint{sx, sy, layout, 0});
  }
}

template <int N>
CPoint OffsetOf(const MCByteSizedArray<Buffer<OffsetList, N>>& offsets, BYTE layout, int point, int piece) {
  // A missing entry and a stored offset of zero look the same to the caller.
  if ((unsigned)piece >= (unsigned)offsets.GetSize() || !ValidPoint<N>(point)) return CPoint(0, 0);
  const OffsetList& list = offsets[piece][point];
  const int i = FindLayout(list, layout);
  return i >= 0 ? CPoint(list[i].x, list[i].y) : CPoint(0, 0);
}

template <int N>
void RemoveOffsetOf(MCByteSizedArray<Buffer<OffsetList, N>>& offsets, BYTE layout) {
  // Only list entries go; the number of pieces stays as it is, so the array keeps its match with
  // the points.
  for (int piece = 0; piece < offsets.GetSize(); ++piece)
    for (int point = 0; point < N; ++point) {
      OffsetList& list = offsets[piece][point];
      const int i = FindLayout(list, layout);
      if (i >= 0) list.RemoveAt(i);
    }
}

// The number of pieces, then for each piece and point the list's count and
// entries.
template <int N>
void SerializeOffsets(CArchive& ar, MCByteSizedArray<Buffer<OffsetList, N>>& offsets) {
  if (ar.IsStoring()) {
    ar.WriteCount((DWORD_PTR)offsets.GetSize());
  } else {
    // Each piece holds at least the N counts of its lists.
    const int count = MCByteSizedArray<Buffer<OffsetList, N>>::ReadArrayCount(ar, 2 * N);
    offsets.SetSize(count);
  }
  // One loop serves both directions: when loading, SetSize has already created the pieces, so
  // every list is read back in the order in which it was written.
  for (int piece = 0; piece < offsets.GetSize(); ++piece)
    for (int point = 0; point < N; ++point) {
      OffsetList& list = offsets[piece][point];
      list.Serialize(ar);
      // The pad byte means nothing; it is written as 0 again.
      if (ar.IsLoading())
        for (int i = 0; i < list.GetSize(); ++i) list[i].pad = 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// MCSplitPosition2

void MCSplitPosition2::Serialize(CArchive& ar) {
  // The base data comes first in the archive; changing this order would make stored files
  // unreadable.
  MCPosition::Serialize(ar);
  m_pieces.Serialize(ar);
}

// Piece -1 means the last one: with three pieces it reads piece 2. Layout and offset flag have no
// effect, as this class has no offsets.
CPoint MCSplitPosition2::GetPosition(BYTE, int, int point, int piece) const {
  if (piece == -1) piece = m_pieces.GetSize() - 1;
  return PointOf<2>(m_pieces, point, piece);
}

void MCSplitPosition2::SetPosition(int x, int y, int point, int piece) { SetPointOf<2>(m_pieces, x, y, point, piece); }

// Shrinking discards the points of the pieces cut off.
void MCSplitPosition2::SetSplitSize(int pieces) { m_pieces.SetSize(ClampPieces(pieces)); }

// ---------------------------------------------------------------------------
// MCSplitPosition4

void MCSplitPosition4::Serialize(CArchive& ar) {
  MCPosition::Serialize(ar);
  m_pieces.Serialize(ar);
}

// Piece -1 has no special meaning here and gives (0, 0), unlike in the two-point class.
CPoint MCSplitPosition4::GetPosition(BYTE, int, int point, int piece) const {
  return PointOf<4>(m_pieces, point, piece);
}

void MCSplitPosition4::SetPosition(int x, int y, int point, int piece) { SetPointOf<4>(m_pieces, x, y, point, piece); }

void MCSplitPosition4::SetSplitSize(int pieces) { m_pieces.SetSize(ClampPieces(pieces)); }

// ---------------------------------------------------------------------------
// MCSplitPositionAndOffsets2

MCSplitPositionAndOffsets2::MCSplitPositionAndOffsets2(const MCSplitPosition2& plain) : MCSplitPosition2(plain) {
  // Gives every copied piece its offset lists, so that both arrays start with the same length.
  m_offsets.SetSize(m_pieces.GetSize());
}

void MCSplitPositionAndOffsets2::Serialize(CArchive& ar) {
  // The points precede the offsets, and each part carries its own count.
  MCSplitPosition2::Serialize(ar);
  SerializeOffsets<2>(ar, m_offsets);
}

CPoint MCSplitPositionAndOffsets2::GetPosition(BYTE layout, int withOffset, int point, int piece) const {
  // Resolved against m_pieces before the offset is looked up, since OffsetOf does not know -1 and
  // m_offsets may have a different length.
  if (piece == -1) piece = m_pieces.GetSize() - 1;
  if ((unsigned)piece >= (unsigned)m_pieces.GetSize()) return CPoint(0, 0);
  CPoint p = PointOf<2>(m_pieces, point, piece);
  if (withOffset) p += GetOffset(layout, point, piece);
  return p;
}

// Can enlarge m_offsets beyond m_pieces. GetPosition still answers (0, 0) for such a piece until
// it has points, while GetOffset already returns the value.
void MCSplitPositionAndOffsets2::SetOffset(int x, int y, BYTE layout, int point, int piece) {
  SetOffsetOf<2>(m_offsets, x, y, layout, point, piece);
}

CPoint MCSplitPositionAndOffsets2::GetOffset(BYTE layout, int point, int piece) const {
  return OffsetOf<2>(m_offsets, layout, point, piece);
}

void MCSplitPositionAndOffsets2::RemoveOffset(BYTE layout) { RemoveOffsetOf<2>(m_offsets, layout); }

void MCSplitPositionAndOffsets2::SetSplitSize(int pieces) {
  // Both arrays are resized with the same clamp, so a cut drops points and offsets together.
  MCSplitPosition2::SetSplitSize(pieces);
  m_offsets.SetSize(ClampPieces(pieces));
}

// ---------------------------------------------------------------------------
// MCSplitPositionAndOffsets4

MCSplitPositionAndOffsets4::MCSplitPositionAndOffsets4(const MCSplitPosition4& plain) : MCSplitPosition4(plain) {
  m_offsets.SetSize(m_pieces.GetSize());
}

void MCSplitPositionAndOffsets4::Serialize(CArchive& ar) {
  MCSplitPosition4::Serialize(ar);
  SerializeOffsets<4>(ar, m_offsets);
}

CPoint MCSplitPositionAndOffsets4::GetPosition(BYTE layout, int withOffset, int point, int piece) const {
  // The range is tested on the points, so an offset stored for a piece without points never shows
  // as a position.
  if ((unsigned)piece >= (unsigned)m_pieces.GetSize()) return CPoint(0, 0);
  CPoint p = PointOf<4>(m_pieces, point, piece);
  if (withOffset) p += GetOffset(layout, point, piece);
  return p;
}

void MCSplitPositionAndOffsets4::SetOffset(int x, int y, BYTE layout, int point, int piece) {
  SetOffsetOf<4>(m_offsets, x, y, layout, point, piece);
}

CPoint MCSplitPositionAndOffsets4::GetOffset(BYTE layout, int point, int piece) const {
  return OffsetOf<4>(m_offsets, layout, point, piece);
}

void MCSplitPositionAndOffsets4::RemoveOffset(BYTE layout) { RemoveOffsetOf<4>(m_offsets, layout); }

void MCSplitPositionAndOffsets4::SetSplitSize(int pieces) {
  // The base call resizes only the points; without the next line the offsets of removed pieces
  // would survive and return when the object grows again.
  MCSplitPosition4::SetSplitSize(pieces);
  m_offsets.SetSize(ClampPieces(pieces));
}
