// The chord symbol tool: a click on a measure runs the "Insert Chord"
// dialog and inserts its symbol at the clicked place in one "Add %s" step;
// a click where there is no target returns to the selection tool.
#pragma once

#include "grafton/CInsertCursor.h"

class CChordCursor : public CInsertCursor {
 public:
  CChordCursor(CGrafton* view, CArray<int, int>* parents);
  ~CChordCursor() override;
  // Chord symbols (id 13) while there is a target; -2 as the base.
  int CanAccept(int type) override;
  int OnMouseDown(UINT flags, CPoint* point) override;
};
