// The frame tool: places a new frame (an embedded object's rectangle on the
// page) where an object dragged over the score is dropped. The view gives it
// the object's size (twips) and the point at which it is held, measured from
// the outline's top-left corner in view coordinates (y upward, so a point
// below the top has a negative y); the tool follows the mouse with a
// one-pixel halftone outline of that size, inverted on the window, and on
// the drop places the frame at the outline and adds it to the performance.
//
// Size and hot spot come from another program's drag data: the size is kept
// within the selected layout's page (0 to the page's width and height, its
// sign dropped) and the hot spot within the outline (x 0 to cx, y -cy to 0).
#pragma once

#include "grafton/CMusicCursor.h"

class CRgn;

class CFrameCursor : public CMusicCursor {
 public:
  enum { kFrameId = 25, kPerformanceId = 44 };

  explicit CFrameCursor(CGrafton* view);

  // 1 only for a frame while the tool has a target (after a mouse move).
  int CanAccept(int id) override;
  // Draws the outline when the tool was hidden.
  void Show() override;
  // Repaints the drawn outline's area at once when the tool was shown.
  void Hide() override;
  // The base's, and size, hot spot, outline and drawn outline empty.
  void Reset() override;
  // point: client pixels. The outline follows; drawn only when it changed
  // and the tool is shown. 1.
  int OnMouseMove(CPoint* point) override;
  // Shifts the stored client point by the offset's display difference. 1.
  int Move(CursorOffset* offset) override;
  // dc prepared by the view. Inverts the new border, or, when the outline
  // moved while its old border is on the window, the old and new borders
  // together (the old one goes, the new one comes), within the view's area.
  void Draw(CDC* dc) override;
  // Places the frame at the drawn outline's top-left corner; with a list
  // into its add command, otherwise in an undo step "Add Frame" of its own.
  // 0 without an element.
  int Apply(ECBase* element, MCCommandList* list) override;
  // Hide, Reset, Show: nothing is drawn until the view gives a new size.
  // 0: the view handles the press.
  int OnMouseDown(UINT flags, CPoint* point) override;

  void SetSize(CSize size);
  void SetHotSpot(CPoint hotSpot);
  CSize GetSize() const { return m_size; }
  CPoint GetHotSpot() const { return m_hotSpot; }
  // View coordinates, top the larger y.
  CRect GetOutline() const { return m_outline; }
  CRect GetDrawnOutline() const { return m_drawnOutline; }

 private:
  // The one-pixel border of a device rectangle (all of it when it has no
  // inside; nothing when empty).
  static void Border(const CRect& r, CRgn& out);
  // The selected layout's page size in twips, positive; 0 by 0 without.
  CSize PageSize();

  CSize m_size;
  CPoint m_hotSpot;
  CRect m_outline;
  CRect m_drawnOutline;
  // The drawn outline's border is on the window (not yet repainted away).
  int m_onScreen;
};
