// A mordent's display data: one glyph (0: 77, 1: 151, 2: 109, 3: 181, other
// none) one and a half staff spaces beyond the stem end of its note or
// chord, centred on the notehead.
#pragma once

#include "grafton/DCsvBase.h"

class DCsvMordent : public DCsvBase {
  DECLARE_SERIAL(DCsvMordent)
 public:
  DCsvMordent();
  DCsvMordent(const DCsvMordent& other);
  ~DCsvMordent() override;

  // 1 placed relative to the carrier; 0 without a carrier note or chord
  // with display data.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  UINT GetFontFromType() override;
  int AdjustForFont(int height) override { return AdjustForSmallFont(height); }
};

// A turn's display data: glyph 84 placed as a mordent, with an accidental
// one staff space above (types 1: 105, 3: 73) or below (2: 105, 4: 73).
class DCsvTurn : public DCsvBase {
  DECLARE_SERIAL(DCsvTurn)
 public:
  DCsvTurn();
  DCsvTurn(const DCsvTurn& other);
  ~DCsvTurn() override;

  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // As the mordent, after positioning the carrier's notes when dirty.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  UINT GetFontFromType() override { return 84; }
  int AdjustForFont(int height) override { return AdjustForSmallFont(height); }
};
