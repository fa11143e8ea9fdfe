// Position records: where the layout put one notated element, and what the
// user moved of it per layout (layout index 0-100 a page layout, 101 the
// track layout). A record starts as the cheapest class its kind needs and is
// replaced by a richer one at the first offset. Records are archived as
// objects of their class, so the class names are part of the document format.
//
// Offsets and widths are stored in 16 bits; values beyond that range are kept
// at the nearest value the field can hold.
#pragma once

#include <cstddef>

#include "grafton/DataPool.h"
#include "grafton/MCByteSizedArray.h"
#include "platform/geometry.h"
#include "platform/object.h"
#include "platform/types.h"

class CArchive;

// A single point. Kind 0.
class MCPosition : public CObject {
  DECLARE_SERIAL(MCPosition)
 public:
  MCPosition() : m_x(0), m_y(0), m_flags(0) {}
  MCPosition(const MCPosition& other) : CObject(), m_x(other.m_x), m_y(other.m_y), m_flags(other.m_flags) {}
  MCPosition& operator=(const MCPosition& other) {
    m_x = other.m_x;
    m_y = other.m_y;
    m_flags = other.m_flags;
    return *this;
  }
  ~MCPosition() override = default;
  // Records come from the display data pool (DataPool.h); the destructor
  // being virtual, delete hands over the size of the record's own class.
  static void* operator new(std::size_t size) { return dataPool::Allocate(size); }
  static void operator delete(void* memory, std::size_t size) { dataPool::Release(memory, size); }
  // In storage the caller holds (a display record's own).
  static void* operator new(std::size_t, void* at) noexcept { return at; }
  static void operator delete(void*, void*) noexcept {}

  // The flags byte; then x and y when the position-saved flag is set.
  void Serialize(CArchive& ar) override;

  // The point chosen by point and piece, plus the layout's offset when
  // withOffset is 1.
  virtual CPoint GetPosition(BYTE layout, int withOffset, int point, int piece) const;
  virtual void SetPosition(int x, int y, int point, int piece);
  virtual void SetPosition(CPoint p, int point, int piece);
  virtual void SetOffset(int x, int y, BYTE layout, int point, int piece);
  virtual void SetOffset(CPoint p, BYTE layout, int point, int piece);
  virtual CPoint GetOffset(BYTE layout, int point, int piece) const;
  virtual void RemoveOffset(BYTE layout);
  virtual BYTE GetPositionID() const { return 0; }
  virtual int GetControlSize() const { return 1; }
  virtual int GetSplitSize() const { return 1; }
  virtual void SetSplitSize(int pieces);
  virtual void SetOverride(BYTE layout, int on);
  virtual int IsOverride(BYTE layout) const;
  // Whether the point itself is written with the record.
  virtual void SetSerializePosition(int on) { m_flags = (BYTE)(on & 1); }

  int IsSerializePosition() const { return m_flags & 1; }

  // The nearest value a signed or unsigned 16-bit field holds.
  static short SaturateShort(int v);
  static WORD SaturateWord(int v);

 protected:
  int m_x;
  int m_y;
  BYTE m_flags;  // bit 0: position saved
};

// A point with per-layout offsets, each with an override flag. Kind 1.
class MCPositionAndOffsets : public MCPosition {
  DECLARE_SERIAL(MCPositionAndOffsets)
 public:
  // Six bytes in the archive: x offset, y offset, then bits 0-7 the layout
  // index and bit 8 the override flag.
  struct OFFSET_POINT {
    short x;
    short y;
    WORD word;

    BYTE GetLayout() const { return (BYTE)(word & 0xFF); }
    int IsOverride() const { return (word >> 8) & 1; }
    void SetOverride(int on) { word = (WORD)((word & 0xFF) | ((on & 1) << 8)); }
  };
  static_assert(sizeof(OFFSET_POINT) == 6);

  MCPositionAndOffsets() = default;
  MCPositionAndOffsets(const MCPositionAndOffsets& other) = default;
  // The point and the position-saved flag of a plain record, no offsets.
  explicit MCPositionAndOffsets(const MCPosition& position) : MCPosition(position) {}
  MCPositionAndOffsets& operator=(const MCPositionAndOffsets& other) = default;

  void Serialize(CArchive& ar) override;
  CPoint GetPosition(BYTE layout, int withOffset, int point, int piece) const override;
  using MCPosition::SetOffset;
  void SetOffset(int x, int y, BYTE layout, int point, int piece) override;
  CPoint GetOffset(BYTE layout, int point, int piece) const override;
  void RemoveOffset(BYTE layout) override;
  BYTE GetPositionID() const override { return 1; }
  void SetOverride(BYTE layout, int on) override;
  int IsOverride(BYTE layout) const override;

  const MCByteSizedArray<OFFSET_POINT>& GetOffsets() const { return m_offsets; }

 protected:
  int Find(BYTE layout) const;

  MCByteSizedArray<OFFSET_POINT> m_offsets;
};

// A conductor measure's point with per-layout widths, each with an override
// flag (the user fixed the width). Reports kind 1.
class MCMeasurePositionAndWidth : public MCPosition {
  DECLARE_SERIAL(MCMeasurePositionAndWidth)
 public:
  // Four bytes in the archive: the width, then bits 0-7 the layout index and
  // bit 8 the override flag.
  struct OFFSET_POINT {
    WORD width;
    WORD word;

    BYTE GetLayout() const { return (BYTE)(word & 0xFF); }
    int IsOverride() const { return (word >> 8) & 1; }
    void SetOverride(int on) { word = (WORD)((word & 0xFF) | ((on & 1) << 8)); }
  };
  static_assert(sizeof(OFFSET_POINT) == 4);

  MCMeasurePositionAndWidth() = default;
  MCMeasurePositionAndWidth(const MCMeasurePositionAndWidth& other) = default;
  explicit MCMeasurePositionAndWidth(const MCPosition& position) : MCPosition(position) {}
  MCMeasurePositionAndWidth& operator=(const MCMeasurePositionAndWidth& other) = default;

  void Serialize(CArchive& ar) override;
  // With offset: the point plus (width, 0).
  CPoint GetPosition(BYTE layout, int withOffset, int point, int piece) const override;
  // x is the width (0 to 65535); y is not used.
  using MCPosition::SetOffset;
  void SetOffset(int x, int y, BYTE layout, int point, int piece) override;
  // (width, 0).
  CPoint GetOffset(BYTE layout, int point, int piece) const override;
  void RemoveOffset(BYTE layout) override;
  BYTE GetPositionID() const override { return 1; }
  // Layout 255 sets the flag of every existing entry and adds none.
  void SetOverride(BYTE layout, int on) override;
  int IsOverride(BYTE layout) const override;

  const MCByteSizedArray<OFFSET_POINT>& GetWidths() const { return m_widths; }

 protected:
  int Find(BYTE layout) const;

  MCByteSizedArray<OFFSET_POINT> m_widths;
};

// A beam's two ends: point 0 the left end (the inherited point), any other
// point the right end. Kind 6. The level table belongs to the beam's display
// data: element 0 the stem x of every beamed member, element k the segment
// words of the k-th secondary beam; it is copied with the record, never saved.
class MCPositionBeam : public MCPosition {
  DECLARE_SERIAL(MCPositionBeam)
 public:
  typedef MCByteSizedArray<MCByteSizedArray<WORD>> LevelTable;

  MCPositionBeam() : m_rightX(0), m_rightY(0) {}
  MCPositionBeam(const MCPositionBeam& other) = default;
  MCPositionBeam& operator=(const MCPositionBeam& other) = default;

  CPoint GetPosition(BYTE layout, int withOffset, int point, int piece) const override;
  using MCPosition::SetPosition;
  void SetPosition(int x, int y, int point, int piece) override;
  CPoint GetOffset(BYTE layout, int point, int piece) const override;
  BYTE GetPositionID() const override { return 6; }
  int GetControlSize() const override { return 2; }

  LevelTable& GetLevelTable() { return m_levels; }
  const LevelTable& GetLevelTable() const { return m_levels; }

 protected:
  int m_rightX;
  int m_rightY;
  LevelTable m_levels;
};

// A beam with the user's vertical moves of its two ends, the same in every
// layout. Kind 7.
class MCPositionBeamAndOffsets : public MCPositionBeam {
  DECLARE_SERIAL(MCPositionBeamAndOffsets)
 public:
  MCPositionBeamAndOffsets() : m_leftOffset(0), m_rightOffset(0) {}
  MCPositionBeamAndOffsets(const MCPositionBeamAndOffsets& other) = default;
  // The ends and the level table of a plain beam record, both offsets 0.
  explicit MCPositionBeamAndOffsets(const MCPositionBeam& beam)
      : MCPositionBeam(beam), m_leftOffset(0), m_rightOffset(0) {}
  MCPositionBeamAndOffsets& operator=(const MCPositionBeamAndOffsets& other) = default;

  void Serialize(CArchive& ar) override;
  CPoint GetPosition(BYTE layout, int withOffset, int point, int piece) const override;
  // Only y is used: the right end's offset for a point other than 0.
  using MCPosition::SetOffset;
  void SetOffset(int x, int y, BYTE layout, int point, int piece) override;
  CPoint GetOffset(BYTE layout, int point, int piece) const override;
  BYTE GetPositionID() const override { return 7; }

 protected:
  short m_leftOffset;
  short m_rightOffset;
};
