// A tremolo's display data: one glyph on the stem of its note or chord
// (0: 33, 1: 64, 2: 190, other none). On a chord it shows on the anchor
// note only; elsewhere it is suppressed, a state recomputed at every
// positioning and never stored, so the user's hidden flag stays the user's.
#pragma once

#include "grafton/DCsvBase.h"

class DCsvTremolo : public DCsvBase {
  DECLARE_SERIAL(DCsvTremolo)
 public:
  DCsvTremolo();
  DCsvTremolo(const DCsvTremolo& other);
  ~DCsvTremolo() override;

  // 128 hidden or suppressed.
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  int HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int option) override;
  int HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int option) override;
  // 1 placed or suppressed; 0 without a carrier note or chord with data.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  UINT GetFontFromType() override;
  int AdjustForFont(int height) override { return AdjustForSmallFont(height); }

  int IsSuppressed() const { return m_suppressed; }

 private:
  int IsSuppressedNow() const { return m_suppressed && !IsShowHidden(); }
  BYTE m_suppressed = 0;
};
