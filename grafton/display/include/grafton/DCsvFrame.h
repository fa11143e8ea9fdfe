// A frame's display data: the rectangle on the page that holds an embedded
// object. Its size is the object's extent, its place the user's, stored with
// the document (the position record stores its position).
#pragma once

#include "grafton/DCsvBase.h"

class DCsvFrame : public DCsvBase {
  DECLARE_SERIAL(DCsvFrame)
 public:
  DCsvFrame();
  DCsvFrame(const DCsvFrame& other);
  ~DCsvFrame() override;

  // The base part and the four frame metrics, the frame clean: a copy keeps
  // its size without an object.
  DCBase* Copy(CObject* other) override;
  // 128 hidden; 64 without an embedded object. The object's drawing comes
  // with the view's picture item; until then nothing is drawn (64).
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // A frame stays where the user put it: 1, nothing changed.
  int Position(ECBase*, ECStaff*, ECMeasure*, ECBase*, BYTE) override { return 1; }
  // The object's extent comes with the view's picture item; without one
  // nothing changes.
  void UpdateFrame(CDC*, BYTE) override {}
  // Width and height in logical units, the dirty marks untouched.
  void SetSizeLP(CSize& size);
};
