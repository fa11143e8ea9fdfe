// Display data of a staff (event id 55) and of the performance root (44).
//
// DCsvStaff keeps the number of staff lines (low nibble, 5 at first) and of
// lyric verses (high nibble, 0) in one stored byte, keeps the staff hidden,
// and hands selection down to its measures; the measures draw the lines.
// Neither kind paints: Draw only tells the drawing walk whether to descend
// (128 no, 64 yes).
#pragma once

#include "grafton/DCsvBase.h"
#include "platform/types.h"

class DCsvStaff : public DCsvBase {
  DECLARE_SERIAL(DCsvStaff)
  DCSV_KIND_TAG(DCsvStaff, kStaff, kStaff)
 public:
  DCsvStaff() = default;
  DCsvStaff(const DCsvStaff& other);
  ~DCsvStaff() override;
  DCsvStaff& operator=(const DCsvStaff& other);

  // One byte, written always; read from documents of version 4 on (older
  // ones give 5 lines, no verses). Loading shows the staff.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  // Documents of version 3 and older: the verses from the highest verse of
  // the staff's lyrics.
  void PostSerialize(CArchive& ar) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // Never a hit: 128 hidden (and not shown hidden), else 2.
  int HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int option) override;
  int HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int option) override;
  // A change of state is handed to every measure with display data.
  void SetSelected(int on) override;
  // A hidden staff stays hidden when hidden items are shown.
  void SetShowHidden(int) override {}

  // Values of 16 and more are ignored.
  void SetNumberOfStaffLines(BYTE lines);
  void SetNumberOfVerses(BYTE verses);
  int GetNumberOfStaffLines() const { return m_linesAndVerses & 0x0F; }
  int GetNumberOfVerses() const { return m_linesAndVerses >> 4; }

  // Colour of staff lines, ruler ticks and staff items without a colour of
  // their own; set by the view from the layout.
  static COLORREF s_staffColor;

 private:
  BYTE m_linesAndVerses = 5;
};

class DCsvPerformance : public DCsvBase {
  DECLARE_SERIAL(DCsvPerformance)
 public:
  DCsvPerformance() = default;
  DCsvPerformance(const DCsvPerformance& other) : DCsvBase(other) {}
  ~DCsvPerformance() override;
  DCsvPerformance& operator=(const DCsvPerformance& other) {
    DCsvBase::operator=(other);
    return *this;
  }

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  // 128 hidden and not shown hidden, else 64.
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
};
