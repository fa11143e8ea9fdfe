// Display data of a slur (event id 54, a child of a staff whose children are
// the slurred notes, chords and grace notes): the side it lies on, where each
// end attaches (notehead or stem end), the lift that clears the notes in
// between, its arc, and one four-point Bezier piece per system it crosses
// (0 start, 1 and 2 control points, 3 end). Drawn as a filled crescent or a
// dotted curve, hit-tested on the curve itself.
//
// Flags: 20 split (the base's), 21 dashed, 22 below, 23 side chosen by the
// user, 24 left end at the notehead, 25 its choice by the user, 26 right end
// at the notehead, 27 its choice by the user. The arc is stored (documents of
// version 3 on) in tenths of a staff space, 15 by default.
#pragma once

#include "grafton/DCsvSplit.h"
#include "grafton/DrawLine.h"

class DCsvNotate;
class DCsvNote;
class ECConductor;

// Arcs, drawing and hit tests of the curve pieces that slurs and ties share.
class MCSplitCurve {
 public:
  // Points 1 and 2 of every piece from its base ends: an arc of arc, or
  // arc x length / (10 H) (rounded) for a piece shorter than 10 H; the
  // other side when below.
  static void UpdateArcs(DCsvSplit& item, int arc, int below);
  // Each piece with the origin; with a clip rectangle and a split item, piece
  // 0 is cut at its end x and the later ones left of clipX. The device's
  // clipping is put back after each piece.
  static void Draw(DCsvSplit& item, CDC* dc, CPoint origin, BYTE layout, CRect* clip, int clipX, int dashed);
  // 1 when the point or rectangle meets the curve of any piece, else 2.
  static int HitTest(DCsvSplit& item, CDC* dc, BYTE layout, const CPoint* point, CRect* rect, CPoint origin);
};

class DCsvSlur : public DCsvSplit {
  DECLARE_SERIAL(DCsvSlur)
 public:
  DCsvSlur();
  DCsvSlur(const DCsvSlur& other);
  ~DCsvSlur() override;
  // The split part, flags 21 to 27 and the arc; not the clip x.
  DCsvSlur& operator=(const DCsvSlur& other);

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  int DrawInRect(CDC* dc, CRect* rect) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // 0 without a conductor root, a staff, two children, their data or a
  // measure; the pieces are then kept.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  void UpdateFrame(CDC* dc, BYTE layout) override;
  int HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int allPieces) override;
  int HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int allPieces) override;

  // The user rule: an automatic call (user not 1) is ignored once the user
  // chose; a user call always stores and marks the choice.
  void SetSlurType(int dashed, int = 0) { SetBit(21, dashed); }
  int GetSlurType() const { return Bit(21); }
  void SetSlurDirection(int below, int user) { SetChoice(22, below, user); }
  int GetSlurDirection() const { return Bit(22); }
  int IsSlurDirectionUser() const { return Bit(23); }
  // Puts a direction and its user mark back as they were (an undo), past
  // the user rule.
  void RestoreSlurDirection(int below, int user) {
    SetBit(22, below != 0);
    SetBit(23, user != 0);
  }
  void SetLeftEndAtNotehead(int on, int user) { SetChoice(24, on, user); }
  int IsLeftEndAtNotehead() const { return Bit(24); }
  void SetRightEndAtNotehead(int on, int user) { SetChoice(26, on, user); }
  int IsRightEndAtNotehead() const { return Bit(26); }
  void SetSlurArc(int arc) { m_arc = (short)arc; }
  int GetSlurArc() const { return m_arc; }
  int GetClipX() const { return m_clipX; }

 protected:
  void SetChoice(int bit, int value, int user);
  void FindSlurChildren(CTypedPtrList<MCEventList, ECBase*>& out);
  void FindSlurChildrenInSystem(CTypedPtrList<MCEventList, ECBase*>& out, CTypedPtrList<MCEventList, ECBase*>& system,
                                CTypedPtrList<MCEventList, ECBase*>& children);
  ECBase* FindFirstSlurChild(CTypedPtrList<MCEventList, ECBase*>& list);
  ECBase* FindLastSlurChild(CTypedPtrList<MCEventList, ECBase*>& list);
  ECBase* GetNoteFromChord(ECBase* chord, int left);
  void CalculateSlurDirection(CTypedPtrList<MCEventList, ECBase*>& children, ECStaff* staff,
                              CTypedPtrList<MCEventList, ECBase*>& measures);
  void CalculateNoteheadAttend(CTypedPtrList<MCEventList, ECBase*>& list, int pair, int graceAtEnd);
  int GetYAdjust(CTypedPtrList<MCEventList, ECBase*>& list, BYTE layout);
  // start and end come in as the measures' origins and go out as the ends;
  // continuation bit 0: continued from the system before, bit 1: continues.
  void PositionSlurEnds(BYTE layout, CPoint& start, CPoint& end, DCsvNotate* first, DCsvNotate* last, short lift,
                        BYTE continuation);
  int PositionGrace(ECConductor* conductor, ECStaff* staff, ECMeasure* measure,
                    CTypedPtrList<MCEventList, ECBase*>& list, BYTE layout);
  void SetClipX(int x) { m_clipX = x; }

  int m_clipX = 0;
  short m_arc = 15;
};
