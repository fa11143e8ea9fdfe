// Display data of a glissando (event id 26, a child of a staff whose
// children are the two notes it joins): a slanted line from just right of
// the first notehead to just left of the second, straight or as a wave of
// the music font's "~" turned to the line's angle. Over system breaks the
// pieces keep the overall slope. Two points a piece.
//
// Flags: 20 split (the base's), 21 straight line (clear: wave).
#pragma once

#include "grafton/DCsvSplit.h"

class DCsvNote;

class DCsvGlissando : public DCsvSplit {
  DECLARE_SERIAL(DCsvGlissando)
 public:
  DCsvGlissando();
  DCsvGlissando(const DCsvGlissando& other);
  ~DCsvGlissando() override;
  // The split part and flag 21.
  DCsvGlissando& operator=(const DCsvGlissando& other);

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  int DrawInRect(CDC* dc, CRect* rect) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // 1 and nothing changed with fewer than two notes; 0 without a conductor
  // root, a staff, the notes' or measures' data.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  void UpdateFrame(CDC* dc, BYTE layout) override;
  // A hit of a single piece counts only on its line (H thick).
  int HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int allPieces) override;
  int HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int allPieces) override;

  int GetGlissandoType() const { return Bit(21); }
  void SetGlissandoType(int straight) { SetBit(21, straight); }

  // Tenths of a degree, as a font escapement: minus the line's angle,
  // rounded half away from zero; a vertical piece gives -900 rising, +900
  // falling.
  int CalculateAngle(BYTE layout, BYTE piece);
  int CalculateLength(BYTE layout, BYTE piece);

 protected:
  void PositionGlissandoEnds(BYTE layout, CPoint start, CPoint end, DCsvNote* first, DCsvNote* last);
};
