// The tools that mark notes: articulations, arpeggios, ornaments, tremolos,
// trills and turns (CNoteModifierCursor), accidentals and augmentation
// dots. The note, chord or rest under the mouse is highlighted and a click
// marks it; a press on empty paper sweeps a rubber band that selects live,
// and the release marks every selected note in one undo step.
#pragma once

#include "grafton/CInsertCursor.h"

class CNoteModifierCursor : public CHighlightCursor {
 public:
  enum : unsigned char { kSweeping = 0x01 };
  // parents: the prototype's permitted parents (notes, chords, grace notes,
  // rests), the target and selection types.
  CNoteModifierCursor(CGrafton* view, CArray<int, int>* parents);
  ~CNoteModifierCursor() override;

  // Pasted or dropped modifiers are not added through a tool.
  int Move(CursorOffset*) override { return 0; }
  int Apply(ECBase* element, MCCommandList* list) override;
  HCURSOR GetCursor() override;
  // 0 on empty paper: the view draws its rubber band.
  int OnMouseDown(UINT flags, CPoint* point) override;
  int OnMouseDrag(UINT flags, CPoint* point) override;
  int OnMouseUp(UINT flags, CPoint* point) override;
  void UpdateTime(CDC* dc, CPoint* point) override;

  int IsSweeping() const { return (m_modifierFlags & kSweeping) ? 1 : 0; }

 protected:
  void Select(int code, MCEventPtrList* elements, int dynamic);
  unsigned char m_modifierFlags;
};

// Accidentals go on notes and grace notes only.
class CAccidentalCursor : public CNoteModifierCursor {
 public:
  CAccidentalCursor(CGrafton* view, CArray<int, int>* parents);
  ~CAccidentalCursor() override;
  int CanAccept(int type) override;
  int Apply(ECBase* element, MCCommandList* list) override;
};

// A dot adds no element: it lengthens the note, each note of a chord, or
// the rest by its factor (1.5, 1.75 or 1.875 for types 1 to 3), a click's
// changes being one "Add Dot" undo step.
class CDotCursor : public CNoteModifierCursor {
 public:
  CDotCursor(CGrafton* view, CArray<int, int>* parents);
  ~CDotCursor() override;
  int CanAccept(int type) override;
  int Apply(ECBase* element, MCCommandList* list) override;
  // The element's new duration recorded in the list.
  void AddDot(ECBase* dot, ECBase* element, MCCommandList* list);
};
