// A repeat sign's display data: one music-font glyph, or two or three side
// by side a staff space apart, at its time or in the middle of the measure.
// Positioning suppresses the rests of its measure, which the sign replaces.
//
// Types: 0 one slash (213), 1 two, 2 three, 3 199, 4 212 and 5 '"' in the
// middle of the measure, 6 and above nothing.
#pragma once

#include "grafton/DCsvBase.h"

class DCsvRepeat : public DCsvBase {
  DECLARE_SERIAL(DCsvRepeat)
 public:
  DCsvRepeat();
  DCsvRepeat(const DCsvRepeat& other);
  ~DCsvRepeat() override;

  DCBase* Copy(CObject* other) override;
  int DrawInRect(CDC* dc, CRect* rect) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // 1 when placed; 0 without a root, a measure or its display data.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  // Types 1 and 2: one glyph widened by one or two staff spaces.
  void UpdateFrame(CDC* dc, BYTE layout) override;
  UINT GetFontFromType() override;
  int AdjustForFont(int height) override { return AdjustForSmallFont(height); }

  static UINT RepeatGlyph(int type);

 private:
  int GetType();
  // Glyphs side by side: 2 for type 1, 3 for type 2, else 1.
  int Copies();
};
