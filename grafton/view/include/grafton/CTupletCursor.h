// The tuplet tool: a note tool that inserts the palette's tuplet, with the
// notes or rests it holds, into the staff measure under the mouse ("Add
// Tuplet"). The measure column under the mouse shows the tuplet's division
// marks in its ruler, and the time snaps to them and to the end of a note
// of the tool's voice. A tuplet that would run past its measure's end (or
// whose span cannot be worked out) is refused with message 13330.
#pragma once

#include "grafton/CNoteCursor.h"

class ECConductorMeasure;

class CTupletCursor : public CNoteCursor {
 public:
  CTupletCursor(CGrafton* view, CArray<int, int>* parents);
  ~CTupletCursor() override;

  // The tuplet's counts, unit code and the length of the note or rest it
  // holds.
  void SetTuplet(int irregular, int normal, int unit, const MCTime& duration);

  // Tuplets (66) while there is a target.
  int CanAccept(int type) override;
  // Also takes the tuplet's marks off the highlighted column's ruler.
  void Reset() override;
  int Apply(ECBase* element, MCCommandList* list) override;
  void UpdateTime(CDC* dc, CPoint* point) override;
  void UpdatePoint(CDC* dc, CPoint* point) override;
  // The time moved to the end of the voice's note under it, on the
  // tuplet's grid; nothing moves at a note's start.
  int SnapToNote() override;
  // The column's ruler shows the tuplet's division marks (on) or its plain
  // ones; the view is repainted.
  virtual void HighlightMeasure(CDC* dc, ECConductorMeasure* measure, int on);

  int GetIrregular() const { return m_nIrregular; }
  int GetNormal() const { return m_nNormal; }
  int GetUnit() const { return m_nUnit; }
  ECConductorMeasure* GetHighlighted() const { return m_pHighlighted; }

 protected:
  unsigned char m_nIrregular;
  unsigned char m_nNormal;
  unsigned char m_nUnit;
  MCTime m_noteDuration;
  ECConductorMeasure* m_pHighlighted;
};
