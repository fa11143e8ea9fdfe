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
