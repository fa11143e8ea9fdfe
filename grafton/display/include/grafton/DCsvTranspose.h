// Display data of a transposition (octave) mark (event id 62, a point of a
// staff's transposition envelope): its glyph at the start of the passage
// (195 type 0 and 219 type 2 above the staff, 215 type 1 below) and a
// dotted line over the passage ending in a hook of 2 spaces toward the
// staff, cut per system. Two points a segment; no flags of its own.
#pragma once

#include "grafton/DCsvSplit.h"

class ECConductor;

class DCsvTranspose : public DCsvSplit {
  DECLARE_SERIAL(DCsvTranspose)
 public:
  DCsvTranspose();
  DCsvTranspose(const DCsvTranspose& other);
  ~DCsvTranspose() override;
  DCsvTranspose& operator=(const DCsvTranspose& other);

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  int DrawInRect(CDC* dc, CRect* rect) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // 0 without a conductor root or a staff.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  // Only for a known type; the frame stays dirty until there are segments.
  void UpdateFrame(CDC* dc, BYTE layout) override;
  UINT GetFontFromType() override;
  int AdjustForFont(int height) override { return AdjustForSmallFont(height); }

  BYTE GetType();

 protected:
  // A time at or after the score's end is the last measure's end. (0, 0)
  // when a measure or its data is missing.
  CPoint GetTransposePosition(ECConductor* conductor, ECStaff* staff, int track, MCTime& time);
  int GetTransposeYAdjust(ECStaff*, ECMeasure*) { return 0; }
  // The height the mark keeps from the notes, from the staff's top line:
  // the lowest stem end or note (type 1), or a space over the highest.
  int GetYAdjust(BYTE layout, CTypedPtrList<MCEventList, ECBase*>& items);
};
