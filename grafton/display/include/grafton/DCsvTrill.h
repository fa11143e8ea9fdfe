// Display data of a trill (event id 65, a child of a note or a chord): the
// trill sign above the note, an optional small accidental beside or above
// it, and while the note is tied on a wave of "~" to the last note of the
// tie chain, cut per system. Pieces are page positions; the record's plain
// point holds the anchor (the note's page position, or the measure's for a
// chord) and drawing and frames are relative to it.
//
// Flags: 20 split (the base's; set at construction), 21 accidental beside
// the sign (clear: above it), 22 the wave is shown (set by positioning).
#pragma once

#include "grafton/DCsvSplit.h"

class ECConductor;

class DCsvTrill : public DCsvSplit {
  DECLARE_SERIAL(DCsvTrill)
 public:
  DCsvTrill();
  DCsvTrill(const DCsvTrill& other);
  ~DCsvTrill() override;
  // The split part and flags 20 and 21.
  DCsvTrill& operator=(const DCsvTrill& other);

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  int DrawInRect(CDC* dc, CRect* rect) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // 0, pieces kept, without a conductor root, staff, measure, time, parent
  // note or chord, their data, a tie chain's ends or a spanned measure's data.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  void UpdateFrame(CDC* dc, BYTE layout) override;
  void GetFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) override;
  void GetVirtualFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) override;
  UINT GetFontFromType() override { return 217; }
  int AdjustForFont(int height) override { return AdjustForSmallFont(height); }

  void SetAccidentalBeside(int on) { SetBit(21, on); }
  int IsAccidentalBeside() const { return Bit(21); }
  int IsWaveShown() const { return Bit(22); }
  // The anchor the pieces are drawn relative to.
  CPoint GetAnchor(BYTE layout);

 protected:
  BYTE GetType();
  // 73, 233, 105 for types 1 to 3; 0 for none.
  UINT GetAccidentalFromType();
  ECBase* FindTrillParent();
  int IsWave(ECBase* parent);
  CPoint GetTrillPosition(ECConductor* conductor, ECStaff* staff, int track, MCTime& time);
};
