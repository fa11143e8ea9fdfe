// The base of every scrolling drawing area of the views: its own scroll bars
// as child controls, view coordinates over the device context's logical
// ones, a persistent off-screen image that is redrawn only when stale or
// uncovered by a scroll, scrolling by moving that image, keyboard, wheel and
// hand scrolling, and a rubber band with automatic scrolling.
//
// Coordinates: DP are pixels of the client area; LP those of a context
// prepared by OnPrepareDC (whose viewport origin is the view area's top-left
// corner); VP = LP + the scroll offset, independent of scrolling; HM are
// hundredths of a millimetre (2540 to the inch through the viewport extent).
#pragma once

#include <functional>

#include "platform/framework.h"

// A scroll-bar child with the rectangle it was given and its position range.
class MCScrollBarCtl : public CScrollBar {
 public:
  CRect m_rect;
  int m_nMin = 0;
  int m_nMax = 32767;
};

class MCScrollView : public CView {
  DECLARE_DYNCREATE(MCScrollView)
  DECLARE_MESSAGE_MAP()

 public:
  MCScrollView();
  ~MCScrollView() override;

  static constexpr int kHorzBarId = 1, kVertBarId = 2, kSizeBoxId = 3, kScrollTimerId = 100, kScrollRange = 32767;

  virtual CSize GetViewSize();
  virtual void SetViewSize(CSize size);
  virtual CSize GetLineScroll() { return m_sizeLine; }
  virtual void SetLineScroll(CSize size) { m_sizeLine = size; }
  virtual CSize GetPageScroll() { return m_sizePage; }
  virtual void SetPageScroll(CSize size) { m_sizePage = size; }
  virtual void EnableQuickScroll(BOOL enable);
  virtual void SetQuickScrollKey(UINT vk) { m_nQuickScrollKey = vk; }
  virtual void SetQuickScrollCursors(HICON armed, HICON dragging);
  virtual void EnableDragSelect(BOOL enable) { m_bDragSelect = enable ? 1 : 0; }
  virtual void SetDragSelect(int style, BOOL clearWhenDone);
  virtual void SetDragSelectCursor(HICON cursor) { m_hDragSelectCursor = (HCURSOR)cursor; }
  virtual BOOL GetStealFocus() { return m_bStealFocus; }
  virtual void SetStealFocus(BOOL steal) { m_bStealFocus = steal ? 1 : 0; }
  // Copies rect (view coordinates) from the image to pDC; before the first
  // paint there is no image and the area is invalidated for that paint.
  virtual void Refresh(CDC* pDC, CRect& rect);
  virtual void SetNeedsDraw(BOOL needs) { m_bNeedsDraw = needs ? 1 : 0; }
  // Keeps the image as a ring in x: a horizontal scroll moves the image
  // column where the view's left edge lies (the origin) instead of the
  // picture, draws only the columns it uncovers, and the paint copies the
  // image out in two parts. View column x sits in image column
  // (x + origin) mod width. For views in plain pixel mapping; what draws
  // into the image outside OnDraw goes through DrawOnImage.
  void EnableImageRing(BOOL enable);
  BOOL IsImageRing() const { return m_bImageRing; }
  int GetImageOrigin() const { return m_nImageOrigin; }
  // Draws into the cached image over area (view coordinates): draw is
  // called with a memory context mapped as OnDraw's, once for each part of
  // the area that lies in one piece of the image, clipped to it, with
  // m_rectDraw that part. False, drawing nothing, without an image.
  BOOL DrawOnImage(const CRect& area, const std::function<void(CDC*)>& draw);
  // While drawing: the part being drawn (m_rectDraw) widened by margin on
  // each side, so that what a drawer decides at the part's edges (which
  // lines to draw, where a run begins) falls outside what shows: the
  // picture is the same wherever the part begins. Empty outside a drawing.
  CRect GetDrawArea(int margin) const;

  virtual void LPtoDP(CDC* pDC, RECT* rect);
  virtual void LPtoDP(CDC* pDC, SIZE* size);
  virtual void LPtoDP(CDC* pDC, POINT* points, int count);
  virtual void DPtoLP(CDC* pDC, RECT* rect);
  virtual void DPtoLP(CDC* pDC, SIZE* size);
  virtual void DPtoLP(CDC* pDC, POINT* points, int count);
  // Each point to device units and back (LPtoDP then DPtoLP), reading the
  // mapping once: the placing walk snaps every element it places.
  void SnapToDevice(CDC* pDC, POINT* points, int count);
  virtual void LPtoVP(RECT* rect);
  virtual void LPtoVP(POINT* points, int count);
  virtual void VPtoLP(RECT* rect);
  virtual void VPtoLP(POINT* points, int count);
  virtual void DPtoVP(CDC* pDC, SIZE* size);
  virtual void DPtoVP(CDC* pDC, RECT* rect);
  virtual void DPtoVP(CDC* pDC, POINT* points, int count);
  virtual void VPtoDP(CDC* pDC, SIZE* size);
  virtual void VPtoDP(CDC* pDC, RECT* rect);
  virtual void VPtoDP(CDC* pDC, POINT* points, int count);
  virtual void HMtoDP(CDC* pDC, RECT* rect);
  virtual void HMtoDP(CDC* pDC, SIZE* size);
  virtual void HMtoDP(CDC* pDC, POINT* point);
  virtual void DPtoHM(CDC* pDC, RECT* rect);
  virtual void DPtoHM(CDC* pDC, SIZE* size);
  virtual void DPtoHM(CDC* pDC, POINT* point);

  virtual void UpdateScrollBars();
  // which: 0 both axes, 1 horizontal, 2 vertical.
  virtual void GetScrollBarPos(CPoint& pt, int which);
  virtual void SetScrollBarPos(CPoint& pt, int which);
  // Returns the offset the scroll will reach.
  virtual CPoint ScrollTo(CPoint pt);
  // Clamps to the extent; returns the accepted delta. The offset itself
  // changes when the paint carries the scroll out.
  virtual CPoint ScrollBy(CPoint delta, BOOL doScroll);
  virtual BOOL ScrollRectToVisible(CRect& rect, int margin);
  virtual BOOL ScrollPointToVisible(CPoint& pt, int margin);
  virtual BOOL IsFlipped(CDC* pDC);
  virtual void CalcRects(CRect& client);
  virtual void TileViews(BOOL unused);
  virtual void DrawDragRect(CDC* pDC, BOOL erasePrevious);
  virtual BOOL UpdateDragRect(CPoint& pt, BOOL draw);
  virtual void ClearDragRect();
  virtual void OnMouseDragBegin(UINT flags, CPoint& pt);
  virtual void OnMouseDragContinue(UINT flags, CPoint& pt);
  virtual void OnMouseDragEnd(UINT flags, CPoint& pt);
  virtual void PerformScroll(CPaintDC* pDC);
  virtual BOOL ScrollMouseWheel(UINT flags, short delta, CPoint pt);
  virtual void OnPreDraw(CDC* pDC);
  virtual void OnPostDraw(CDC*) {}
  virtual void OnPostPaint(CPaintDC* pDC);
  virtual void UpdateCursor();

  BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
              UINT nID, CCreateContext* pContext = nullptr) override;
  BOOL OnScrollBy(CSize size, BOOL doScroll = TRUE) override;
  void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
  void OnDraw(CDC*) override {}

  // State for derived views and tests.
  CPoint GetScrollOffset() const { return m_ptOffset; }
  const CRect& GetViewRect() const { return m_rectView; }
  const CRect& GetExtent() const { return m_rectExtent; }
  const CRect& GetDragRect() const { return m_rectDrag; }
  BOOL IsDragging() const { return m_bDragging; }
  // Tools that track a press themselves raise the flag so that moves arrive
  // as OnMouseDragContinue and the release (or Escape) as OnMouseDragEnd;
  // nothing is captured and no band is drawn.
  void SetDragging(BOOL dragging) { m_bDragging = dragging ? 1 : 0; }
  // The last client point of a drag: where the drag-scroll timer repeats it.
  CPoint GetDragPoint() const { return m_ptDragLast; }
  void SetDragPoint(CPoint pt) { m_ptDragLast = pt; }
  BOOL IsQuickScrollArmed() const { return m_bQuickScrollArmed; }
  BOOL IsQuickScrolling() const { return m_bQuickScrolling; }
  BOOL GetNeedsDraw() const { return m_bNeedsDraw; }
  BOOL HasImage() const { return m_pImage != nullptr; }
  // The off-screen image the view paints from (the back buffer that state
  // changes repaint into); null before the first paint and after a resize.
  CBitmap* GetImage() const { return m_pImage; }
  UINT GetQuickScrollKey() const { return m_nQuickScrollKey; }
  int GetDragSelectStyle() const { return m_nDragSelectStyle; }
  BOOL IsQuickScrollEnabled() const { return m_bQuickScroll; }
  BOOL IsDragSelectEnabled() const { return m_bDragSelect; }
  BOOL GetClearDragRect() const { return m_bClearDragRect; }
  UINT_PTR GetScrollTimer() const { return m_nScrollTimer; }
  MCScrollBarCtl& HorzBar() { return m_wndHorzBar; }
  MCScrollBarCtl& VertBar() { return m_wndVertBar; }
  MCScrollBarCtl& SizeBox() { return m_wndSizeBox; }

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
  afx_msg void OnSysKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnSysKeyUp(UINT key, UINT repeat, UINT flags);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  afx_msg void OnLButtonDown(UINT flags, CPoint pt);
  afx_msg void OnLButtonUp(UINT flags, CPoint pt);
  afx_msg void OnMouseMove(UINT flags, CPoint pt);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();

  // The scroll for one bar's code on one axis (0 x, 1 y), as the bar
  // messages and the keys use it.
  void ScrollAxis(int axis, UINT code, UINT pos);
  // Copies the part of the image at device rectangle r (client coordinates)
  // to the same place of the window; for the paint and Refresh.
  void EndQuickScroll();
  void PrepareClientDC(CClientDC& dc);
  // +1 when "down" grows y (the usual), -1 in a flipped view.
  int DownSign();
  // A run of view-area columns [left, right) that is one piece of the
  // image: image column = column + shift.
  struct ImageRun {
    int left, right, shift;
  };
  // The runs of the view-area columns [left, right) (clamped to the view
  // area), left to right; how many (0 to 2).
  int ImageRuns(int left, int right, ImageRun runs[2]) const;
  // Calls draw for each run of the device rectangle area (client
  // coordinates) with mem mapped onto that piece of the image and clipped to
  // it, and m_rectDraw that piece in view coordinates.
  void DrawImageParts(CDC* dc, CDC* mem, const CRect& area, const std::function<void()>& draw);
  // Whether a scroll may turn the ring with this paint context.
  BOOL RingApplies(CDC* dc);

  // One-bit flags.
  unsigned m_bCreated : 1;
  unsigned m_bNeedsDraw : 1;
  unsigned m_bCursorInView : 1;
  unsigned m_bQuickScroll : 1;
  unsigned m_bQuickScrollArmed : 1;
  unsigned m_bQuickScrolling : 1;
  unsigned m_bDragSelect : 1;
  unsigned m_bClearDragRect : 1;
  unsigned m_bDragging : 1;
  unsigned m_bStealFocus : 1;
  unsigned m_bImageRing : 1;

  CRect m_rectExtent{0, 0, 100, 100};
  CRect m_rectView;
  CRect m_rectDraw;
  CRect m_rectDirty;
  CSize m_sizeLine{5, 5};
  CSize m_sizePage{50, 50};
  CPoint m_ptOffset;
  CSize m_sizePending;
  HCURSOR m_hCursor = nullptr;
  UINT m_nQuickScrollKey = VK_SHIFT;
  CPoint m_ptGrab;
  HCURSOR m_hQuickScrollCursor = nullptr;
  HCURSOR m_hQuickScrollingCursor = nullptr;
  BYTE m_nDragSelectStyle = 0;
  CRect m_rectDrag;
  CRect m_rectDragLast;
  CPoint m_ptDragAnchor;
  CPoint m_ptDragLast;
  UINT_PTR m_nScrollTimer = 0;
  HCURSOR m_hDragSelectCursor = nullptr;
  CBitmap* m_pImage = nullptr;
  int m_nImageOrigin = 0;
  MCScrollBarCtl m_wndHorzBar;
  MCScrollBarCtl m_wndVertBar;
  MCScrollBarCtl m_wndSizeBox;
  static int s_bInitialized;
};
