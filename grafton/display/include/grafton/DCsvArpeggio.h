// Two vertical-span kinds: the arpeggio sign left of a chord (ECArpeggio,
// event id 2) and the staff-group sign at the left of a system (ECBrac,
// event id 8): a brace, a bracket with hooks or a plain thick line over the
// staves of one group.
#pragma once

#include "grafton/DCsvBase.h"

// Types: 0 plain (glyph 103 segments), 1 arrow up (134 on top), 2 arrow
// down (133 at the bottom); others draw as 0. The frame height carries the
// span from the top note to the bottom note plus two spaces.
class DCsvArpeggio : public DCsvBase {
  DECLARE_SERIAL(DCsvArpeggio)
 public:
  DCsvArpeggio();
  DCsvArpeggio(const DCsvArpeggio& other);
  ~DCsvArpeggio() override;
  DCsvArpeggio& operator=(const DCsvArpeggio& other);

  DCBase* Copy(CObject* other) override;
  int DrawInRect(CDC* dc, CRect* rect) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // Left of the chord's top note by the chord's left reach and three
  // quarters of a notehead; 0 without chord, its data or its outer notes.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  void UpdateFrame(CDC* dc, BYTE layout) override;
  UINT GetFontFromType() override;
  int AdjustForFont(int height) override { return AdjustForSmallFont(height); }

  void SetPoints(CPoint top, CPoint bottom);
  BYTE GetType();
};

// Types: 0 brace, 1 bracket, 2 plain thick line. Flag 21 is a location flag
// that nothing draws by.
class DCsvBrac : public DCsvBase {
  DECLARE_SERIAL(DCsvBrac)
 public:
  DCsvBrac();
  DCsvBrac(const DCsvBrac& other);
  ~DCsvBrac() override;
  DCsvBrac& operator=(const DCsvBrac& other);

  DCBase* Copy(CObject* other) override;
  int DrawInRect(CDC* dc, CRect* rect) override;
  // Spans the group's staves in the system being drawn. 128 hidden, 64
  // when its column, staff, layout, page, system or last staff's measure
  // is missing, 1 (drawing nothing) when an outer staff is hidden.
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  int Position(ECBase*, ECStaff*, ECMeasure*, ECBase*, BYTE) override { return 1; }
  void UpdateFrame(CDC* dc, BYTE layout) override;
  COLORREF GetColor(CDC* dc) override;

  // Held to signed 16 bits.
  void SetHeight(int height);
  int GetHeight() override { return m_height; }
  void SetLocation(int on) { SetBit(21, on); }
  int GetLocation() const { return Bit(21); }
  BYTE GetType();
  void DrawBrace(CDC* dc, CPoint origin, BYTE layout, CRect* clip);
  void DrawBracket(CDC* dc, CPoint origin, BYTE layout, CRect* clip);
  void DrawBracket1(CDC* dc, CPoint origin, BYTE layout, CRect* clip);

 protected:
  // The thick stroke from p down over the height, inside 16 bits.
  void DrawStroke(CDC* dc, CPoint p, COLORREF color);

  short m_height = 0;
};
