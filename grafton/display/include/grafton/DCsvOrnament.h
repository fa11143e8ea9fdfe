// An ornament's display data (bend, fall, doit, slide, shake, spill, rip):
// one glyph placed by the tie chain of its note, cut into one piece per
// system the chain crosses. The glyph stands at the chain's start (bend,
// slide, rip), at its end (fall, doit, spill) or repeats along it (shake).
//
// The pieces hold score points; the frame is given from the chain's head
// note, the origin the drawing walk hands to the note's children.
#pragma once

#include "grafton/DCsvSplit.h"
#include "kernwood/spine/MCTime.h"

class ECConductor;

class DCsvOrnament : public DCsvSplit {
  DECLARE_SERIAL(DCsvOrnament)
 public:
  // A two-point split record.
  DCsvOrnament();
  DCsvOrnament(const DCsvOrnament& other);
  ~DCsvOrnament() override;
  DCsvOrnament& operator=(const DCsvOrnament& other);

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  // The glyph centred in the rectangle; a shake runs across it.
  int DrawInRect(CDC* dc, CRect* rect) override;
  // 128: hidden, or drawn (its children are not drawn).
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // 1 placed from the chain's head to its tail; 0 without a conductor root,
  // a note, a chain, a measure, a staff or the head's display data.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  // From the head note's place, as the hit walk offsets it.
  void GetFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) override;
  // The frame in score coordinates: the one a click and a repaint use.
  void GetVirtualFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) override;
  // 0 bend 127, 1 fall 100, 2 doit 128, 3 slide 128, 4 shake 216, 5 spill
  // 135, 6 rip 230, other none.
  UINT GetFontFromType() override;

  // 1 the glyph at the end (fall, doit, spill), 2 repeated along the span
  // (shake), 0 at the start.
  int GetSplitType();
  // The head note's place when last positioned: the origin of the frame.
  CPoint GetBasePosition() const { return m_basePosition; }

 protected:
  // The score point of a time on a track: the column's x plus the ruler's x
  // of the ticks since the column's start, the staff measure's y; (0, 0)
  // without a column, a staff measure or their display data.
  CPoint GetOrnamentPosition(ECConductor* conductor, ECStaff* staff, int track, MCTime& time);

 private:
  int GetType();

  CPoint m_basePosition = CPoint(0, 0);
};
