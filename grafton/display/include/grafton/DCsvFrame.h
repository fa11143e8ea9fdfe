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
// The picture item's extent in the DC's logical units (0 x 0 when unknown).
typedef void (*DCsvFrameItemExtent)(ECFrame* frame, CDC* dc, CSize& size);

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
  // The base's test with the target taken either way up: the view's
  // highlighting passes its area with y upward, as it draws.
  int HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int option) override;
  using DCsvBase::HitTest;
  // A frame stays where the user put it: 1, nothing changed.
  int Position(ECBase*, ECStaff*, ECMeasure*, ECBase*, BYTE) override { return 1; }
  // Clears the frame mark. A frame without a size (as read from a document)
  // takes its picture item's extent first; while that is not known (no DC,
  // no view) the mark stays.
  void UpdateFrame(CDC* dc, BYTE layout) override;
  // Width and height in logical units, the dirty marks untouched.
  void SetSizeLP(CSize& size);

  // Returns the drawer replaced.
  static DCsvFrameItemDrawer SetItemDrawer(DCsvFrameItemDrawer drawer);
  static DCsvFrameItemExtent SetItemExtent(DCsvFrameItemExtent extent);

 private:
  static DCsvFrameItemDrawer s_drawItem;
  static DCsvFrameItemExtent s_itemExtent;
};
