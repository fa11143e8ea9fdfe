// The tools that put one palette symbol into the score: a clef, a key, a
// meter, a dynamic, a pedal mark, a flow-control mark and a fermata. Each
// adds to its base which elements it takes, where the element goes (a staff
// measure, a controller envelope of the staff, the tempo envelope), the
// redundancy check and its undo label. Apply answers 1 when the element was
// added or queued in the caller's list, 0 otherwise; a redundant clef, key
// or refused meter is released, anything else refused is left to the caller.
#pragma once

#include "grafton/CInsertCursor.h"

class ECStaff;

// The clef and flow tools take the prototype's parent types as the view
// passes them, as their insert base does.
class CClefCursor : public CInsertCursor {
 public:
  CClefCursor(CGrafton* view, CArray<int, int>* parents);
  ~CClefCursor() override;
  // Clefs (id 14) while there is a target; -2 as the base.
  int CanAccept(int type) override;
  // A clef at a measure's start goes at the end of the measure before; the
  // left-hand voices (index 4 and up) of a two-hand staff set hand 1.
  int Apply(ECBase* element, MCCommandList* list) override;
};

class CKeyCursor : public CHighlightCursor {
 public:
  explicit CKeyCursor(CGrafton* view);
  ~CKeyCursor() override;
  int CanAccept(int type) override;
  int Apply(ECBase* element, MCCommandList* list) override;
};

class CMeterCursor : public CHighlightCursor {
 public:
  explicit CMeterCursor(CGrafton* view);
  ~CMeterCursor() override;
  int CanAccept(int type) override;
  // A meter equal to the one in force asks first ("Add Redundant Meter");
  // a confirmed one is an "Add Meter" undo step like any other.
  int Apply(ECBase* element, MCCommandList* list) override;
};

// Dynamics and pedal marks go into a controller envelope of the staff
// (created when missing) of the tool's voice, 14 and 15 taken as voice 0.
class CDynamicCursor : public CInsertRangeCursor {
 public:
  CDynamicCursor(CGrafton* view, ECBase* prototype);
  ~CDynamicCursor() override;
  int Apply(ECBase* element, MCCommandList* list) override;
};

class CPedalCursor : public CInsertRangeCursor {
 public:
  CPedalCursor(CGrafton* view, ECBase* prototype);
  ~CPedalCursor() override;
  // Sustain (types 0 and 2) into controller 64, soft (type 1) into 67;
  // any other type is refused.
  int Apply(ECBase* element, MCCommandList* list) override;
  int GetPedalType() const { return m_nPedalType; }

 protected:
  unsigned char m_nPedalType;
};

class CFlowCursor : public CInsertCursor {
 public:
  CFlowCursor(CGrafton* view, CArray<int, int>* parents);
  ~CFlowCursor() override;
  int CanAccept(int type) override;
  // At a measure's end the time is the next measure's start; after the
  // last measure, the score's end for every type but 0 and 19.
  void UpdateTime(CDC* dc, CPoint* point) override;
};

// A fermata is a tempo mark on the conductor's tempo envelope, at a note's
// time and as long as the note.
class CFermataCursor : public CHighlightCursor {
 public:
  explicit CFermataCursor(CGrafton* view);
  ~CFermataCursor() override;
  int Move(CursorOffset*) override { return 0; }
  int Apply(ECBase* element, MCCommandList* list) override;
  HCURSOR GetCursor() override;
  int OnMouseDown(UINT flags, CPoint* point) override;
  void UpdateTime(CDC* dc, CPoint* point) override;
  const MCTime& GetFermataDuration() const { return m_fermataDuration; }

 protected:
  MCTime m_fermataDuration;
};
