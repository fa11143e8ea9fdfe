// The base of display data whose symbol runs from one point of the score to
// another and is cut into one piece per system (slurs, ties, trills, pedal
// marks, glissandi, lyrics, tempo and transposition ranges, dynamics): the
// pieces live in a split position record (two points a piece, or four for
// curves, with per-layout user offsets once one is set). It finds the
// systems an item crosses, stores its pieces, frames and hit-tests them and
// remembers the piece of the last single-piece hit.
//
// Flag 20: the last positioning found the item crossing a system break.
// A record keeps at most 1023 pieces.
#pragma once

#include "grafton/DCsvBase.h"
#include "kernwood/spine/MCEventList.h"

class DCsvSplit : public DCsvBase {
  DECLARE_SERIAL(DCsvSplit)
  DCSV_KIND_TAG(DCsvSplit, kSplit, kDynamic)
 public:
  static const int kMaxPieces = 1023;

  // No position record: each kind makes its own.
  DCsvSplit();
  // The base part and the selected piece; the split flag is cleared.
  DCsvSplit(const DCsvSplit& other);
  ~DCsvSplit() override;
  DCsvSplit& operator=(const DCsvSplit& other);

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  BYTE PositioningType() override { return 2; }
  // One piece, or every piece with allPieces; top >= bottom.
  void GetFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) override;
  void GetVirtualFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) override;
  // 2 while position-dirty; else the first hit of any point of any piece
  // (recording its piece unless allPieces), or the last miss.
  int HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int allPieces) override;
  int HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int allPieces) override;
  int GetSelectedSplit() override { return m_selected; }
  // The first offset turns a plain two- or four-point record into its kind
  // with offsets, keeping every piece's points.
  void SetOffset(int x, int y, BYTE layout, int point, int piece) override;
  void SetOffset(CPoint p, BYTE layout, int point, int piece) override;
  CPoint GetOffset(BYTE layout, int point, int piece) override;

  int GetControlSize() const;
  int GetSplitSize() const;
  void SetSplit(int on) { SetBit(20, on); }
  int GetSplit() const { return Bit(20); }

 protected:
  void ResetSplitOffset() { SetSplit(0); }
  // Point 0 and the last point of a piece; the record grows to hold it. 0
  // (nothing stored) for a piece outside 0 to 1022.
  int AddSplitOffset(CPoint start, CPoint end, int piece);
  // A sample of the symbol in a rectangle: piece 0 from start to end.
  void SetEndPoints(CPoint start, CPoint end);
  void GetEndPoints(CPoint& start, CPoint& end, int piece);
  // A measure's y apart from the first's by more than 20; a measure without
  // display data ends the test: not split.
  int IsSplit(CTypedPtrList<MCEventList, ECBase*>& measures);
  // Appends the run of measures from pos that share the y of the first;
  // leaves pos on the next measure (null after the last). Returns the run's
  // count; 0 for a null pos.
  int GetNextSystem(CTypedPtrList<MCEventList, ECBase*>& run, CTypedPtrList<MCEventList, ECBase*>& measures,
                    POSITION& pos);
  void GetSystemEndPoints(CTypedPtrList<MCEventList, ECBase*>& run, CPoint& start, CPoint& end);
  ECBase* FindStaffParent();
  ECBase* FindChordParent(ECBase* element);
  void PositionChildren(BYTE layout, CTypedPtrList<MCEventList, ECBase*>& elements, ECBase* conductor, ECStaff* staff,
                        ECMeasure* measure);
  // Steps of every kind's positioning: one piece per system the measures
  // cross (the first from start, the last to end), the split flag, and the
  // record cut to the pieces stored.
  void StorePieces(CTypedPtrList<MCEventList, ECBase*>& measures, CPoint start, CPoint end);

 private:
  // 16 bits: a record has up to 1023 pieces. Not stored.
  WORD m_selected = 0;
};
