// Display data of a pedal mark (event id 43, a controller point with a
// duration): below the staff from the pedal's start to its end, as the
// pedal sign (161) and a release sign ("*" for style 0, 222 for style 1), or
// (style 2) as a line between two ticks. Cut per system; two points a piece.
// No flags of its own. Documents of version 2 or older kept one offset for
// the whole mark: loading copies it to the end.
#pragma once

#include "grafton/DCsvSplit.h"

class ECConductor;

class DCsvPedal : public DCsvSplit {
  DECLARE_SERIAL(DCsvPedal)
 public:
  DCsvPedal();
  DCsvPedal(const DCsvPedal& other);
  ~DCsvPedal() override;
  DCsvPedal& operator=(const DCsvPedal& other);

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  int DrawInRect(CDC* dc, CRect* rect) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // 0, pieces kept, without a conductor root or a staff.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  void UpdateFrame(CDC* dc, BYTE layout) override;
  int HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int allPieces) override;
  int HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int allPieces) override;
  // 161 for styles 0 to 2, else 0.
  UINT GetFontFromType() override;
  int AdjustForFont(int height) override { return AdjustForSmallFont(height); }

  BYTE GetType();

 protected:
  void DrawSymbol(CDC* dc, CPoint origin, BYTE layout, CRect* clip);
  void DrawGraphic(CDC* dc, CPoint origin, BYTE layout, CRect* clip);
  // Below the staff at a time; after the last measure, at its barline.
  // (0, 0) when a measure or its data is missing.
  CPoint GetPedalPosition(ECConductor* conductor, ECStaff* staff, int track, MCTime& time);
  // Minus the system's room below the staff and the measure's height.
  int GetPedalYAdjust(ECConductor* conductor, ECStaff* staff, ECMeasure* measure);

 private:
  int HitGlyph(BYTE layout, CPoint origin, const CPoint* point, CRect* rect);
};
