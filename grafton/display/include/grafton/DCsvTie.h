// Display data of a tie (event id 60, a child of a staff whose children are
// the two tied notes): its side, its ends beside the noteheads with the gap
// of the "Tie" setting, and one four-point Bezier piece per system it
// crosses (two halves over a break), drawn and hit-tested as a slur's.
//
// Flags: 20 split (the base's), 21 dashed, 22 below, 23 side chosen by the
// user. Nothing stored beyond the base's.
#pragma once

#include "grafton/DCsvSplit.h"

class DCsvNote;

class DCsvTie : public DCsvSplit {
  DECLARE_SERIAL(DCsvTie)
 public:
  DCsvTie();
  DCsvTie(const DCsvTie& other);
  ~DCsvTie() override;
  // The split part and flags 21 to 23; not the clip x.
  DCsvTie& operator=(const DCsvTie& other);

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  int DrawInRect(CDC* dc, CRect* rect) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // 0 without a conductor root, a staff, children, their data or a measure
  // for a note at its measure's start; the pieces are then kept.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  void UpdateFrame(CDC* dc, BYTE layout) override;
  int HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int allPieces) override;
  int HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int allPieces) override;

  void SetTieType(int dashed) { SetBit(21, dashed); }
  int GetTieType() const { return Bit(21); }
  // Ignored while the user's side stands, unless user is 1.
  void SetTieDirection(int below, int user);
  int GetTieDirection() const { return Bit(22); }
  int IsTieDirectionUser() const { return Bit(23); }
  int GetClipX() const { return m_clipX; }

 protected:
  // Voices first (odd below, even above in a measure of several); then the
  // notes' own wish when they agree; else the first note's side of the
  // clef's middle line: on or above it, above; below it, below.
  void CalculateTieDirection(CTypedPtrList<MCEventList, ECBase*>& notes, ECStaff* staff,
                             CTypedPtrList<MCEventList, ECBase*>& measures);
  // start and end come in as the notes' page positions and go out as the
  // ends, beside the noteheads.
  void PositionTieEnds(BYTE layout, CPoint start, CPoint end, DCsvNote* first, DCsvNote* last);
  void SetClipX(int x) { m_clipX = x; }

  int m_clipX = 0;
};
