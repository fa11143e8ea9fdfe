// The base of time-scaled views that show elements as bars in rows of one
// height: row r is the band from r x height down, time grows to the right
// from a left margin. It keeps the bars it shows, draws them through the bar
// actions, and converts between times, rows and view coordinates.
#pragma once

#include "interface/controls/MCScrollView.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"

class CDocument;
class ECPerformance;

class MCStripChartView : public MCScrollView {
  DECLARE_DYNCREATE(MCStripChartView)
 public:
  enum : BYTE { kResizing = 0x1, kNeedsRects = 0x2, kDragging = 0x4, kDropped = 0x8 };
  static constexpr float kMinScale = 0.00001f, kMaxScale = 1000.0f;

  MCStripChartView();
  ~MCStripChartView() override;

  virtual int GetRowCount() { return m_nRowCount; }
  virtual void SetRowCount(int count) { m_nRowCount = count; }
  virtual int GetRowHeight() { return m_nRowHeight; }
  virtual void SetRowHeight(int h);
  virtual int GetLeftMargin() { return m_nLeftMargin; }
  virtual int SetLeftMargin(int m);
  virtual int ROWtoVP(int row) { return row * m_nRowHeight; }
  virtual int VPtoROW(int y);
  virtual MCTime VPtoTIME(int x);
  virtual int TIMEtoVP(MCTime& time);
  virtual void SnapToGrid(CRect& r);
  virtual void SnapToGrid(CPoint& p);
  virtual void UpdateScaleParams();
  virtual float GetScale() { return m_fScale; }
  virtual int SetScale(float scale);
  virtual float GetRange() { return m_fRange; }
  virtual int SetRange(float range);
  virtual int GetSelection(CTypedPtrList<MCEventList, ECBase*>&) { return 0; }
  virtual void SetNeedsUpdate() { m_flags |= kNeedsRects; }
  virtual int UpdateEventRects(int force);
  virtual int GetVisibleRect(CRect& r, CDC* dc);
  virtual void DrawGrid(CDC* dc);
  virtual void DrawBars(CDC* dc);
  virtual void DrawBars(CDC* dc, CTypedPtrList<MCEventList, ECBase*>& list, DWORD color);
  // Drags the elements out as music data (with quick, at once and as a copy
  // only) and returns the drop effect.
  virtual DWORD DoDrag(CTypedPtrList<MCEventList, ECBase*>& list, CPoint& point, int quick);
  // A client point of the view in view coordinates.
  CPoint ClientToView(CPoint client);

  void OnDraw(CDC* dc) override;
  void OnMouseDragBegin(UINT flags, CPoint& pt) override;
  void OnMouseDragContinue(UINT flags, CPoint& pt) override;
  void OnMouseDragEnd(UINT flags, CPoint& pt) override;
  void UpdateCursor() override;

  float GetTicksPerPixel() const { return m_fTicksPerPixel; }
  float GetTickOrigin() const { return m_fTickOrigin; }
  BYTE GetFlags() const { return m_flags; }
  CTypedPtrList<MCEventList, ECBase*>& GetBars() { return m_bars; }
  const CRect& GetResizeRect() const { return m_rectResize; }
  // Rounds as the view does: v + 0.5 truncated towards zero.
  static int Round(double v) { return (int)(v + 0.5); }

  static COLORREF s_crBarNormal;
  static COLORREF s_crBarResize;

 protected:
  BYTE m_flags;
  int m_nLeftMargin;
  int m_nRowCount;
  int m_nRowHeight;
  float m_fScale;
  float m_fRange;
  float m_fTicksPerPixel;
  float m_fTickOrigin;
  CRect m_rectResize;
  CTypedPtrList<MCEventList, ECBase*> m_bars;
  HCURSOR m_hResizeCursor;
  CDocument* m_pDocument;
  ECPerformance* m_pPerformance;
};
