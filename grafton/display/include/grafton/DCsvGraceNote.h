// A grace note's display data: a note in the grace size, placed relative to
// its parent note (y) and by the parent's Group (x), with an optional slash
// through the stem and a slur flag for the slur to the main note.
//
// Own flags: 18 grace (always), 29 slash, 30 slash override. Slur byte: bit
// 0 slur, bit 1 slur override.
#pragma once

#include "grafton/DCsvNotate.h"

class DCsvGraceNote : public DCsvNote {
  DECLARE_SERIAL(DCsvGraceNote)
  DCSV_KIND_TAG(DCsvGraceNote, kGraceNote, kGraceNote)
 public:
  // Grace, slashed and slurred, no overrides.
  DCsvGraceNote();
  DCsvGraceNote(const DCsvGraceNote& other);
  ~DCsvGraceNote() override;
  DCsvGraceNote& operator=(const DCsvGraceNote& other);

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  // Drawn alone (no parent note): glyph 201, or 71 with the stem down,
  // centred in the rectangle.
  int DrawInRect(CDC* dc, CRect* rect) override;
  // The note, then the slash through the stem when set.
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // y relative to the parent note (0 on the same pitch); 0 without a parent
  // note, its data, a measure or the measure's data.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;

  // Each refused when override is not 1 and the stored override is set.
  void SetSlash(int slash, int override);
  int GetSlash() const { return Bit(29); }
  void SetSlur(int slur, int override);
  int GetSlur() const { return m_slur & 1; }

  // The two ends of the slash, before the origin is added.
  void GetSlashLine(BYTE layout, CPoint* from, CPoint* to);

 private:
  BYTE m_slur = 1;
};
