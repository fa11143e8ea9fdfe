// Display data of a barline (ECBarline, event id 5, a child of a conductor
// measure): placed in its measure column, drawn as one stroke pattern
// through the staves of its system, staff by staff, through whole staff
// groups, or (the system barline) through every visible staff.
//
// Types: 0 single, 1 double, 2 dotted (a column of glyph 107), 3 final
// (thin and thick), 4 system barline at the column's start. Positions: 1 at
// the column's barline, 0 at its start, any other inside it at the tick
// start. Strokes grow to the left of x, so the right edge is the x.
#pragma once

#include "grafton/DCsvBase.h"

class ECConductorStaff;
class MCSystem;

class DCsvBarline : public DCsvBase {
  DECLARE_SERIAL(DCsvBarline)
 public:
  enum { kNoTickStart = 0xFFFF };

  DCsvBarline();
  DCsvBarline(const DCsvBarline& other);
  ~DCsvBarline() override;
  DCsvBarline& operator=(const DCsvBarline& other);

  // The tick start as a 16-bit word; documents before version 3 have none.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  int DrawInRect(CDC* dc, CRect* rect) override;
  // 128 hidden, 64 without its column, staff, layout, page or system, else 1.
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // x in the column; the frame's height from the column's staves. 0 without
  // conductor staff or measure, or (but for type 4) the column's ruler.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  // Width and width offset by type while the frame is dirty.
  void UpdateFrame(CDC* dc, BYTE layout) override;
  // Widened by the barline width (option set) or a quarter space.
  void GetFrame(BYTE layout, CRect* out, int option, int point, int piece) override;
  // The record's point plus the column's place; (0, 0) when the column, its
  // staff, layout, page, system or first visible staff measure is missing.
  CPoint GetVirtualPosition(BYTE layout, int withOffset, int point, int piece) override;
  // Printing: window text; else grey, selection, own colour, staff colour.
  COLORREF GetColor(CDC* dc) override;

  void SetTickStart(unsigned short t) { m_tickStart = t; }
  unsigned short GetTickStart() const { return m_tickStart; }
  void SetHeight(int height) {
    m_frame.SetHeight(height);
    SetFrameDirty(1);
  }
  BYTE GetType();
  BYTE GetBarlinePos();
  ECBase* FindMeasureParent();
  ECBase* FindStaffParent();
  // The stroke pattern of the type from (x, top) down over height.
  void DrawBarline(CDC* dc, int x, int top, int height, int lineWidth, int space, COLORREF color);

 protected:
  unsigned short m_tickStart;
};
