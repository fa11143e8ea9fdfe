// The time ruler above the note bars: measure numbers and division ticks on
// a dark band, the end of the music, and the engine's play and record region
// markers; the time under the pointer goes to the status bar and the right
// button offers the snap grid.
#pragma once

#include "keystrip/CKeystripWnd.h"

class CRulerView;

// One marker on the ruler.
class CMarker : public CObject {
 public:
  explicit CMarker(CRulerView* ruler) : m_pRuler(ruler) {}
  virtual BOOL HitTest(CPoint pt) { return m_rectHit.PtInRect(pt); }
  // FALSE: the marker does not claim the click.
  virtual BOOL OnContextMenu(CWnd*, CPoint) { return FALSE; }
  // Draws nothing; TRUE when the time is unset.
  virtual BOOL Draw(CDC*) { return m_time == MCTime::TimeNull(); }

  CRulerView* m_pRuler;
  CRect m_rectHit;
  int m_nType = 0;
  MCTime m_time = MCTime::TimeNull();
  BOOL m_bVisible = TRUE;
};

// A start or end of the engine's regions: type 0 play start, 1 play end,
// 2 record start, 3 record end. Starts stand left of their time, ends right.
class CSeqMarker : public CMarker {
 public:
  CSeqMarker(CRulerView* ruler, int type) : CMarker(ruler) { m_nType = type; }
  ~CSeqMarker() override = default;
  BOOL HitTest(CPoint pt) override;
  BOOL Draw(CDC* dc) override;
  // The four pictures, 9 pixels wide, magenta transparent; made at the
  // first draw and kept until the library unloads.
  static CImageList& Images(CDC* dc);
};

class CRulerView : public CKeystripPane {
  DECLARE_DYNCREATE(CRulerView)
  DECLARE_MESSAGE_MAP()
 public:
  // kLabelReach: how far a measure number reaches beside its tick.
  enum { kLeftMargin = 10, kHeight = 20, kLabelReach = 24 };
  CRulerView();
  ~CRulerView() override;

  BOOL Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;
  void CalcRects(CRect& client) override;
  void OnPreDraw(CDC* dc) override;
  void Update() override;
  virtual void DrawMeasures(CDC* dc);

  // A zoom of 0 changes nothing.
  void RecalcScale();
  // x is clamped into the extent, past the left margin.
  MCTime PixelToTime(int x);
  int TimeToPixel(MCTime time) const;
  void DrawMeasure(CDC* dc, MCTime start, int number, int levelLimit);
  CString TimeStatus(int x);
  void ShowTimeStatus(int x);
  // The grid menu as the context menu shows it (a popup the caller
  // destroys); null when the menu resource is missing.
  HMENU MakeGridMenu() const;

  float GetScale() const { return m_fScale; }
  float GetOffset() const { return m_fOffset; }
  CMarker* GetMarker(int i) const { return i >= 0 && i < 4 ? m_markers[i] : nullptr; }

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnMouseMove(UINT flags, CPoint pt);
  afx_msg void OnContextMenu(CWnd* wnd, CPoint pt);

  float m_fScale = 1.0f;
  float m_fOffset = 1.0f;
  int m_nLeftMargin = kLeftMargin;
  CMarker* m_markers[4] = {};
  CFont* m_pFont = nullptr;
};
