// A frame's display data: the rectangle on the page that holds an embedded
// object. Its size is the object's extent, its place the user's, stored with
// the document (the position record stores its position).
#pragma once

#include "grafton/DCsvBase.h"

class ECFrame;

// Draws a frame's picture item: the picture rectangle and the frame's, both
// in the DC's logical units; nonzero when drawn. The view's picture item
// installs it (the display data cannot reach the view's classes).
typedef int (*DCsvFrameItemDrawer)(ECFrame* frame, CDC* dc, CRect& itemRect, CRect& frameRect);

class DCsvFrame : public DCsvBase {
  DECLARE_SERIAL(DCsvFrame)
 public:
  DCsvFrame();
  DCsvFrame(const DCsvFrame& other);
  ~DCsvFrame() override;

  // The base part and the four frame metrics, the frame clean: a copy keeps
  // its size without an object.
  DCBase* Copy(CObject* other) override;
  // 128 hidden; 64 without a picture item (or a drawer) or when the picture
  // could not be drawn; 1 when the item drew it into the frame's rectangle.
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // A frame stays where the user put it: 1, nothing changed.
  int Position(ECBase*, ECStaff*, ECMeasure*, ECBase*, BYTE) override { return 1; }
  // The object's extent comes with the view's picture item; without one
  // nothing changes.
  void UpdateFrame(CDC*, BYTE) override {}
  // Width and height in logical units, the dirty marks untouched.
  void SetSizeLP(CSize& size);

  // Returns the drawer replaced.
  static DCsvFrameItemDrawer SetItemDrawer(DCsvFrameItemDrawer drawer);

 private:
  static DCsvFrameItemDrawer s_drawItem;
};
