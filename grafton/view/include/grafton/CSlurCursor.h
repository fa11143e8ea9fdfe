// The slur and tie tools. A press selects the note under the mouse (or
// clears the selection), a drag selects the notes in the band, live; the
// release over two or more selected notes slurs them ("Add Slur") or ties
// each run of them ("Add Tie") in one undo step. The cross cursor shows
// everywhere.
#pragma once

#include "grafton/CMusicCursor.h"

// The two tools' shared selection: press, band and release.
class CNoteBandCursor : public CMusicCursor {
 public:
  // trackPoint: the tool also follows the point under the mouse (the slur).
  CNoteBandCursor(CGrafton* view, int trackPoint);
  ~CNoteBandCursor() override;

  int OnMouseMove(CPoint* point) override;
  HCURSOR GetCursor() override { return m_hCursor; }
  int OnMouseDown(UINT flags, CPoint* point) override;
  int OnMouseDrag(UINT flags, CPoint* point) override;
  int OnMouseUp(UINT flags, CPoint* point) override;
  void UpdateStatus() override;

 private:
  int m_bTrackPoint;
};

class CSlurCursor : public CNoteBandCursor {
 public:
  explicit CSlurCursor(CGrafton* view);
  // The slur takes the first selected note's time, track and voice and holds
  // the selected elements in selection order; the links to them are made by
  // the add itself, so that undo takes them back. With a list, the list's
  // add takes it. 0 (nothing done) without an element, with fewer than two
  // selected elements or without the first one's staff.
  int Apply(ECBase* element, MCCommandList* list) override;
};

class CTieCursor : public CNoteBandCursor {
 public:
  explicit CTieCursor(CGrafton* view);
  // One tie command per run the selection (ordered by staff and voice)
  // holds, in one "Add Tie" step, also when there is none; the element
  // itself is released (the commands make their own ties).
  int Apply(ECBase* element, MCCommandList* list) override;
};
