// CGlissandoCursor: the glissando tool. A press selects the note under the
// mouse (or clears the selection), a drag selects the notes in the band,
// live; the release adds a glissando between each pair of successive
// selected notes of a track in one "Add Glissando" step. A selection without
// such a pair adds nothing and opens no step.
#pragma once

#include "grafton/CMusicCursor.h"

class CGlissandoCursor : public CMusicCursor {
 public:
  explicit CGlissandoCursor(CGrafton* view);
  ~CGlissandoCursor() override;

  int OnMouseMove(CPoint* point) override;
  // Glissandi over the document's selection; the element (the palette's
  // prototype) is released on success. 0 for a null element.
  int Apply(ECBase* element, MCCommandList* commands) override;
  HCURSOR GetCursor() override { return m_hCursor; }
  int OnMouseDown(UINT flags, CPoint* point) override;
  int OnMouseDrag(UINT flags, CPoint* point) override;
  int OnMouseUp(UINT flags, CPoint* point) override;
  void UpdateStatus() override;

 private:
  void Select(int code, MCEventPtrList* elements, int dynamic);
};
