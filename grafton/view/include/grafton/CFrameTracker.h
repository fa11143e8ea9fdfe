// The tracker of a frame on the score: shows a frame's border, hatching and
// resize handles (6 pixels) and lets the user resize the selected frame by
// its handles without leaving its page or the visible part of the view.
// m_rect is in the view's client pixels; the frame's rectangle is kept in
// view coordinates too (y upward). The new rectangle of a resize is left in
// m_rect; the frame's picture item takes it over (MoveToRect, one undo
// step).
#pragma once

#include "platform/tracker.h"

class CGrafton;
class ECFrame;

class CFrameTracker : public CRectTracker {
 public:
  enum { kHandleSize = 6 };

  CFrameTracker();

  // The frame's rectangle in the view's selected layout becomes the
  // tracker's (client pixels); the bounds are the client rectangle of the
  // page holding its bottom-left corner, within the view's area (empty
  // without a page).
  void SetFrame(ECFrame* frame, CGrafton* view);
  // A press on a handle runs the modal resize: 1 (the rectangle changed or
  // not; a changed one moves a frame with a picture item); 0 when the point
  // is off the handles, in the middle or outside.
  int TrackHandles(CPoint point);
  // The base's adjustment, then the rectangle cut to the bounds.
  void AdjustRect(int nHandle, LPRECT lpRect) override;
  // Border (inverted), diagonal hatch and inverted handles, by style.
  void Draw(CDC* pDC) const override;

  ECFrame* GetFrame() const { return m_pFrame; }
  CGrafton* GetView() const { return m_pView; }
  const CRect& GetVirtualRect() const { return m_rectVirtual; }
  const CRect& GetBounds() const { return m_rectBounds; }

 private:
  ECFrame* m_pFrame = nullptr;
  CGrafton* m_pView = nullptr;
  CRect m_rectVirtual;
  CRect m_rectBounds;
};
