// The rectangle tracker: a rectangle with optional outline, hatching and
// eight resize handles that the user moves or resizes in a modal drag.
// Coordinates are the client pixels (MM_TEXT) of the window it is tracked in.
#pragma once

#include "platform/framework.h"

class CRectTracker {
 public:
  enum StyleFlags {
    solidLine = 1,
    dottedLine = 2,
    hatchedBorder = 4,
    resizeInside = 8,
    resizeOutside = 16,
    hatchInside = 32,
  };
  enum TrackerHit {
    hitNothing = -1,
    hitTopLeft = 0,
    hitTopRight = 1,
    hitBottomRight = 2,
    hitBottomLeft = 3,
    hitTop = 4,
    hitRight = 5,
    hitBottom = 6,
    hitLeft = 7,
    hitMiddle = 8,
  };

  CRectTracker();
  CRectTracker(LPCRECT rect, UINT style);
  virtual ~CRectTracker() = default;

  CRect m_rect;
  UINT m_nStyle = 0;
  int m_nHandleSize = 4;
  // The smallest width and height a resize may leave; twice the handle size.
  CSize m_sizeMin{8, 8};

  virtual void Draw(CDC* pDC) const;
  // The rectangle with what is drawn outside it: outer handles and hatching.
  void GetTrueRect(LPRECT lpTrueRect) const;
  // Sets the sizing cursor for the part under the mouse; FALSE (cursor left
  // to the window) outside the tracker or outside the client area.
  BOOL SetCursor(CWnd* pWnd, UINT nHitTest) const;
  int HitTest(CPoint point) const;
  // The handle that a hit on an inverted rectangle stands for.
  int NormalizeHit(int nHandle) const;
  // Runs the modal drag from a press at `point`: TRUE when the left button was
  // released with the rectangle changed (m_rect then holds it); FALSE after
  // Escape, the right button, a lost capture, a quit or a press off the
  // tracker (m_rect unchanged).
  BOOL Track(CWnd* pWnd, CPoint point, BOOL bAllowInvert = FALSE, CWnd* pWndClipTo = nullptr);

  // Called with each rectangle the drag proposes; may change it (keep it in
  // bounds). The default keeps m_sizeMin when a handle resizes.
  virtual void AdjustRect(int nHandle, LPRECT lpRect);
  virtual void OnChangedRect(const CRect& rectOld);
  virtual UINT GetHandleMask() const;
  virtual void DrawTrackerRect(LPCRECT lpRect, CWnd* pWndClipTo, CDC* pDC, CWnd* pWnd);

  void GetHandleRect(int nHandle, CRect* pHandleRect) const;

 protected:
  virtual int GetHandleSize(LPCRECT lpRect = nullptr) const;

 private:
  bool m_bAllowInvert = false;
};
