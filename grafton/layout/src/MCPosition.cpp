/*
 * Stores where an engraved item stands and how far single layouts shift it. The base class holds
 * one point and answers the offset and override calls with nothing or zero. Two derived classes
 * add an array of entries, one searched for a layout's offset and the other for its width, while
 * the beam classes add a right end and a vertical offset for each end. GetPosition joins the
 * stored point with the offset when asked to, and setters clamp offsets and widths to their 16-bit
 * fields so that large values don't wrap.
 */
#include "grafton/MCPosition.h"

#include <algorithm>

#include "platform/archive.h"

IMPLEMENT_SERIAL(MCPosition, CObject, 0)
IMPLEMENT_SERIAL(MCPositionAndOffsets, MCPosition, 0)
IMPLEMENT_SERIAL(MCMeasurePositionAndWidth, MCPosition, 0)
IMPLEMENT_SERIAL(MCPositionBeam, MCPosition, 0)
IMPLEMENT_SERIAL(MCPositionBeamAndOffsets, MCPositionBeam, 0)

// ---------------------------------------------------------------------------
// MCPosition

short MCPosition::SaturateShort(int v) { return (short)std::clamp(v, -32768, 32767); }

WORD MCPosition::SaturateWord(int v) { return (WORD)std::clamp(v, 0, 65535); }

// Bit 0 of the flags decides whether coordinates follow in the stream, so writing and reading must
// test the same bit or whatever is read next is misplaced. Loading drops the other flag bits.
void MCPosition::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_flags;
    if (m_flags & 1) ar << m_x << m_y;
  } else {
    BYTE flags;
    ar >> flags;
    m_flags = flags & 1;
    if (m_flags) {
      ar >> m_x >> m_y;
    } else {
      // Positioned again once the display data is laid out.
      m_x = 0;
      m_y = 0;
    }
  }
}

CPoint MCPosition::GetPosition(BYTE, int, int, int) const { return CPoint(m_x, m_y); }

void MCPosition::SetPosition(int x, int y, int, int) {
  m_x = x;
  m_y = y;
}

void MCPosition::SetPosition(CPoint p, int point, int piece) { SetPosition(p.x, p.y, point, piece); }

void MCPosition::SetOffset(int, int, BYTE, int, int) {}

void MCPosition::SetOffset(CPoint p, BYTE layout, int point, int piece) { SetOffset(p.x, p.y, layout, point, piece); }

CPoint MCPosition::GetOffset(BYTE, int, int) const { return CPoint(0, 0); }

void MCPosition::RemoveOffset(BYTE) {}

void MCPosition::SetSplitSize(int) {}

void MCPosition::SetOverride(BYTE, int) {}

int MCPosition::IsOverride(BYTE) const { return 0; }

// ---------------------------------------------------------------------------
// MCPositionAndOffsets

int MCPositionAndOffsets::Find(BYTE layout) const {
  // A linear search in which the first match wins. SetOffset and SetOverride add an entry only
  // after this has failed, so they don't create a second one for a layout.
  for (int i = 0; i < m_offsets.GetSize(); ++i)
    if (m_offsets[i].GetLayout() == layout) return i;
  return -1;
}

void MCPositionAndOffsets::Serialize(CArchive& ar) {
  MCPosition::Serialize(ar);
  m_offsets.Serialize(ar);
  // Only the layout and the override flag are kept of the entries' words.
  if (ar.IsLoading())
    for (int i = 0; i < m_offsets.GetSize(); ++i) m_offsets[i].word &= 0x1FF;
}

CPoint MCPositionAndOffsets::GetPosition(BYTE layout, int withOffset, int, int) const {
  CPoint p(m_x, m_y);
  // Only the value 1 adds the offset; another nonzero value gives the bare point.
  if (withOffset == 1) p += GetOffset(layout, 0, 0);
  return p;
}

// An existing entry keeps its override flag, and a new one starts without it. An x of 40000 is
// kept as 32767.
void MCPositionAndOffsets::SetOffset(int x, int y, BYTE layout, int, int) {
  const int i = Find(layout);
  if (i >= 0) {
    m_offsets[i].x = SaturateShort(x);
    m_offsets[i].y = SaturateShort(y);
  } else {
    m_offsets.Add(OFFSET_POINT{SaturateShort(x), SaturateShort(y), layout});
  }
}

CPoint MCPositionAndOffsets::GetOffset(BYTE layout, int, int) const {
  const int i = Find(layout);
  return i >= 0 ? CPoint(m_offsets[i].x, m_offsets[i].y) : CPoint(0, 0);
}

void MCPositionAndOffsets::RemoveOffset(BYTE layout) {
  // The override flag lives in the same entry, so it goes with the offset and IsOverride then
  // answers 0.
  const int i = Find(layout);
  if (i >= 0) m_offsets.RemoveAt(i);
}

// A layout without an entry gets one with a zero offset to carry the flag. The layout fills the
// low byte of the word and the flag bit 8, so layout 3 switched on is 0x103.
void MCPositionAndOffsets::SetOverride(BYTE layout, int on) {
  const int i = Find(layout);
  if (i >= 0)
    m_offsets[i].SetOverride(on);
  else
    m_offsets.Add(OFFSET_POINT{0, 0, (WORD)(layout | ((on & 1) << 8))});
}

int MCPositionAndOffsets::IsOverride(BYTE layout) const {
  const int i = Find(layout);
  return i >= 0 ? m_offsets[i].IsOverride() : 0;
}

// ---------------------------------------------------------------------------
// MCMeasurePositionAndWidth

int MCMeasurePositionAndWidth::Find(BYTE layout) const {
  for (int i = 0; i < m_widths.GetSize(); ++i)
    if (m_widths[i].GetLayout() == layout) return i;
  return -1;
}

void MCMeasurePositionAndWidth::Serialize(CArchive& ar) {
  MCPosition::Serialize(ar);
  m_widths.Serialize(ar);
  if (ar.IsLoading())
    for (int i = 0; i < m_widths.GetSize(); ++i) m_widths[i].word &= 0x1FF;
}

// The offset here is the layout's width, so withOffset 1 gives the right edge: an m_x of 100 and a
// width of 400 give 500, with y unchanged.
CPoint MCMeasurePositionAndWidth::GetPosition(BYTE layout, int withOffset, int, int) const {
  CPoint p(m_x, m_y);
  if (withOffset == 1) p += GetOffset(layout, 0, 0);
  return p;
}

// The y is ignored, and a negative width is stored as 0.
void MCMeasurePositionAndWidth::SetOffset(int x, int, BYTE layout, int, int) {
  const int i = Find(layout);
  if (i >= 0)
    m_widths[i].width = SaturateWord(x);
  else
    m_widths.Add(OFFSET_POINT{SaturateWord(x), layout});
}

CPoint MCMeasurePositionAndWidth::GetOffset(BYTE layout, int, int) const {
  const int i = Find(layout);
  return i >= 0 ? CPoint(m_widths[i].width, 0) : CPoint(0, 0);
}

void MCMeasurePositionAndWidth::RemoveOffset(BYTE layout) {
  const int i = Find(layout);
  if (i >= 0) m_widths.RemoveAt(i);
}

void MCMeasurePositionAndWidth::SetOverride(BYTE layout, int on) {
  // Layout 255 stands for the entries already present; none is added for it.
  if (layout == 255) {
    for (int i = 0; i < m_widths.GetSize(); ++i) m_widths[i].SetOverride(on);
    return;
  }
  const int i = Find(layout);
  if (i >= 0)
    m_widths[i].SetOverride(on);
  else
    m_widths.Add(OFFSET_POINT{0, (WORD)(layout | ((on & 1) << 8))});
}

int MCMeasurePositionAndWidth::IsOverride(BYTE layout) const {
  const int i = Find(layout);
  return i >= 0 ? m_widths[i].IsOverride() : 0;
}

// ---------------------------------------------------------------------------
// MCPositionBeam

CPoint MCPositionBeam::GetPosition(BYTE, int, int point, int) const {
  // A nonzero point selects the right end, here as in SetPosition.
  return point != 0 ? CPoint(m_rightX, m_rightY) : CPoint(m_x, m_y);
}

void MCPositionBeam::SetPosition(int x, int y, int point, int) {
  if (point != 0) {
    m_rightX = x;
    m_rightY = y;
  } else {
    m_x = x;
    m_y = y;
  }
}

CPoint MCPositionBeam::GetOffset(BYTE, int, int) const { return CPoint(0, 0); }

// ---------------------------------------------------------------------------
// MCPositionBeamAndOffsets

void MCPositionBeamAndOffsets::Serialize(CArchive& ar) {
  MCPositionBeam::Serialize(ar);
  if (ar.IsStoring())
    ar << m_leftOffset << m_rightOffset;
  else
    ar >> m_leftOffset >> m_rightOffset;
}

CPoint MCPositionBeamAndOffsets::GetPosition(BYTE layout, int withOffset, int point, int piece) const {
  CPoint p = MCPositionBeam::GetPosition(layout, withOffset, point, piece);
  if (withOffset == 1) p += GetOffset(layout, point, 0);
  return p;
}

// Beam offsets are vertical and shared by the layouts: x and layout are ignored, and each end
// keeps its own y.
void MCPositionBeamAndOffsets::SetOffset(int, int y, BYTE, int point, int) {
  if (point != 0)
    m_rightOffset = SaturateShort(y);
  else
    m_leftOffset = SaturateShort(y);
}

CPoint MCPositionBeamAndOffsets::GetOffset(BYTE, int point, int) const {
  return CPoint(0, point != 0 ? m_rightOffset : m_leftOffset);
}
