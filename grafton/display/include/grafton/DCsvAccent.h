// Display data of an articulation mark (event id 0) on a note, chord or
// grace note, its carrier: the side of the carrier (above or below unless
// the user fixed it), the glyph for the mark and side, and a place in
// half-notehead steps clear of the stem end and the staff lines, over the
// notehead, over the stem, or (the breath comma) over the last division of
// the carrier's duration. Several marks on one carrier are not stacked.
//
// Flags: 20 below (clear: above), 21 the location was fixed by the user,
// 22 hidden because the carrier is not its chord's anchor note: such an
// accent shows again once the carrier becomes the anchor, while a hide by
// the user stays.
#pragma once

#include "grafton/DCsvBase.h"

class DCsvAccent : public DCsvBase {
  DECLARE_SERIAL(DCsvAccent)
 public:
  DCsvAccent();
  DCsvAccent(const DCsvAccent& other);
  ~DCsvAccent() override;
  // The base part and flags 20 to 22.
  DCsvAccent& operator=(const DCsvAccent& other);

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  // 0 without a carrier, the carrier's or its chord's display data, or the
  // clef's; 1 placed, or hidden on a note that is not the chord's anchor.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  UINT GetFontFromType() override;
  int AdjustForFont(int height) override { return AdjustForSmallFont(height); }

  int GetLocation() const { return Bit(20); }
  // Refused while the user's location stands, unless fixed is 1.
  void SetLocation(int location, int fixed);
  int IsLocationFixed() const { return Bit(21); }
  int IsHiddenByChord() const { return Bit(22); }
  // The element's accent type; 255 without an accent element.
  BYTE GetType();
  // The glyph of a type on a side; 0 for a type without one.
  static UINT GlyphFor(BYTE type, int below);
};
