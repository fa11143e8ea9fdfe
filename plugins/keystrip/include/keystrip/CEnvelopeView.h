// The envelope row of the piano roll: the value scale on the left and the
// envelope area on the right, which shows one envelope of the performance as
// a curve with handles or as vertical lines and edits its points.
//
// While an envelope is only looked at, nothing is added to the document: an
// end point that the envelope lacks (at time 0 and at the end of the last
// measure) is a private point of the area, drawn and hit as if present, and
// an envelope that no staff holds yet stays the box's private object. The
// first edit adds what it needs (the envelope, its end points, the new
// point) inside its own undo step.
#pragma once

#include <vector>

#include "keystrip/CEnvelopeBox.h"
#include "keystrip/CKeystripWnd.h"

class ECEnvPoint;
class ECEnvelope;
class CEnvelopeView;

class CEnvelopeCtrlView : public CKeystripPane {
  DECLARE_DYNCREATE(CEnvelopeCtrlView)
  DECLARE_MESSAGE_MAP()
 public:
  enum : UINT { IDC_HANDLES = 16440, IDC_LINES = 16441 };

  BOOL Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  void InitView(MCOpusDoc* doc, CKeystripWnd* frame) override;
  void Update() override {}
  void SetEnvelopeInfo(EnvelopeInfo* info);
  EnvelopeInfo* GetEnvelopeInfo() const { return m_pInfo; }
  ECEnvelope* GetEnvelope() const { return m_pEnvelope; }
  // The label of a value: its position (right edge, centre) and its text.
  CPoint GetTextPoint(float value, CString& text);
  void CalcRects(CRect& client) override { m_rectExtentOwn = client; }
  void OnPreDraw(CDC* dc) override;
  void OnDraw(CDC* dc) override;
  MCButton& HandlesButton() { return m_btnHandles; }
  MCButton& LinesButton() { return m_btnLines; }

  afx_msg void OnStyleHandles();
  afx_msg void OnStyleLines();

 protected:
  float m_fLow = 0.0f, m_fHigh = 127.0f;
  float m_fScale = 0.0f, m_fOffset = 0.0f;
  MCButton m_btnHandles;
  MCButton m_btnLines;
  CEnvelopeView* m_pArea = nullptr;
  EnvelopeInfo* m_pInfo = nullptr;
  ECEnvelope* m_pEnvelope = nullptr;
  CRect m_rectExtentOwn;
};

class CEnvelopeView : public CKeystripPane {
  DECLARE_DYNCREATE(CEnvelopeView)
  DECLARE_MESSAGE_MAP()
 public:
  enum : BYTE { kDraggingPoints = 0x1, kRefresh = 0x2 };
  enum : UINT { ID_ENV_DELETE = 38610, ID_EDIT_PROPERTIES = 38611, ID_PT_CONSTANT = 46005, ID_PT_DYNAMIC = 46006 };
  enum : UINT { IDR_POINT_MENU = 16428 };

  CEnvelopeView();
  ~CEnvelopeView() override;

  BOOL Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  void InitView(MCOpusDoc* doc, CKeystripWnd* frame) override;
  void SetEnvelopeInfo(EnvelopeInfo* info);
  EnvelopeInfo* GetEnvelopeInfo() const { return m_pInfo; }
  ECEnvelope* GetEnvelope() const { return m_pEnvelope; }
  void Update() override;
  void UpdateScaleParams();
  int GetLeftMargin() const { return m_nLeftMargin; }
  void SetLeftMargin(int margin) { m_nLeftMargin = margin; }
  int GetDrawStyle() const { return m_nDrawStyle; }
  void SetDrawStyle(int style);

  MCTime VPtoTIME(int x);
  int TIMEtoVP(MCTime& t);
  float VPtoVALUE(int y);
  int VALUEtoVP(float v);

  // The points shown, in time order: the envelope's own and the private end
  // points it lacks (and a point being added by a press on the curve).
  const std::vector<ECEnvPoint*>& Points();
  // Whether the point is one the area holds privately.
  BOOL IsPrivate(ECEnvPoint* point) const;
  BOOL IsPointSelected(ECEnvPoint* point) const;
  BOOL IsEndPoint(ECEnvPoint* point);
  CPoint CalcDrawPoint(ECEnvPoint* point);
  CPoint CalcDrawPoint(MCTime& t);
  // 0 nothing, 1 a point (the first hit, put in list), 2 the curve.
  int HitTest(const CPoint& p, std::vector<ECEnvPoint*>& list);
  // Every point whose hit rectangle meets r; 1 when any.
  int HitTest(const CRect& r, std::vector<ECEnvPoint*>& list);
  ECEnvPoint* CreateEnvPoint(MCTime& t, float value);
  // The selected points of this envelope (and the envelope itself when it is
  // selected); 1 when any.
  int GetSelection(CTypedPtrList<MCEventList, ECBase*>& list);
  CString GetStatusString(CPoint p);
  CString GetStatusString(const std::vector<ECEnvPoint*>& list);
  void UpdateStatus(const CString& text);
  int GetHoverResult() const { return m_nHover; }
  CSize GetDragDelta() const { return CSize(m_dragDelta); }
  const CRect& GetDragLimits() const { return m_dragLimits; }

  void OnUpdate(CView* sender, LPARAM hint, CObject* object) override;
  void CalcRects(CRect& client) override;
  void OnPreDraw(CDC* dc) override;
  void OnDraw(CDC* dc) override;
  void OnMouseDragBegin(UINT flags, CPoint& pt) override;
  void OnMouseDragContinue(UINT flags, CPoint& pt) override;
  void OnMouseDragEnd(UINT flags, CPoint& pt) override;

  afx_msg void OnEditDelete();
  afx_msg void OnUpdateEditDelete(CCmdUI* ui);
  afx_msg void OnEditSelectAll();
  afx_msg void OnUpdateEditSelectAll(CCmdUI* ui);
  afx_msg void OnEnvPtStyle(UINT id);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnContextMenu(CWnd* wnd, CPoint screen);
  afx_msg void OnMouseMove(UINT flags, CPoint pt);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint pt);
  void UpdateCursor() override;
  HCURSOR GetPointCursor() const { return m_hPointCursor; }
  HCURSOR GetAddCursor() const { return m_hAddCursor; }
  // The menu's choice of a point style; split out so that the choice can be
  // made without a menu shown.
  void ShowPointMenu(CPoint screen);
  const std::vector<ECEnvPoint*>& GetDragList() const { return m_dragList; }
  // How many points the last drawing walked (curve, handles or lines).
  int GetPointsWalked() const { return m_nPointsWalked; }

 protected:
  void DrawEmpty(CDC* dc);
  void DrawGrid(CDC* dc, const CRect& visible);
  void DrawMeasure(CDC* dc, ECBase* measure, int level, const CRect& visible);
  void DrawMarkers(CDC* dc, const CRect& visible);
  void DrawEnvelope(CDC* dc, const CRect& visible);
  void DrawHandles(CDC* dc, const CRect& visible);
  void DrawLines(CDC* dc, const CRect& visible);
  CRect HitRect(ECEnvPoint* point, int forRect);
  // The indexes of the points that can show in the visible rectangle (one
  // beyond each side), widened by a margin and the drag delta.
  std::pair<size_t, size_t> DrawRange(const CRect& visible, int margin);
  CRect VisibleRect();
  // The part being painted, widened by margin (the visible part outside a
  // paint).
  CRect PaintArea(int margin);
  // How far past the painted part decisions are made, in pixels: wider
  // than any line, so that what is decided at the part's edge is not seen.
  static constexpr int kEdgeMargin = 3;
  CPoint ToView(CPoint client);
  void Redraw();
  // The scales; the extent too with TRUE, and with 2 only when it changed.
  void UpdateScales(BOOL extent);
  afx_msg void OnPaint();
  void ClearPrivate();
  void Select(int code, const std::vector<ECEnvPoint*>& points, int dynamic);
  void CalcDragConstraints();
  // Applies the drag as one undo step; the envelope and the private points
  // join the performance in the same step.
  void EditDragPoints();
  // Adds the phantom envelope and the private end points to the
  // performance (inside the caller's undo group); the private points are
  // handed over with the values they have.
  void Materialize();
  float CurveValue(MCTime& t);

  BYTE m_flags = kRefresh;
  float m_fTimeScale = 0, m_fTimeOffset = 0;
  float m_fValueScale = 0, m_fValueOffset = 0;
  int m_nLeftMargin = 10;
  int m_nDrawStyle = 0;
  int m_nHover = 0;
  std::vector<ECEnvPoint*> m_dragList;
  CPoint m_dragStart, m_dragOffset, m_dragDelta;
  CRect m_dragLimits;
  EnvelopeInfo* m_pInfo = nullptr;
  ECEnvelope* m_pEnvelope = nullptr;
  HCURSOR m_hPointCursor = nullptr;
  HCURSOR m_hAddCursor = nullptr;
  std::vector<ECEnvPoint*> m_points;
  // What m_points was made from: while it all stays, drawing uses the list
  // again; every batch of commands (edits, undo, redo) makes it look again.
  struct PointsKey {
    ECEnvelope* envelope = nullptr;
    int count = 0;
    ECBase* head = nullptr;
    ECBase* tail = nullptr;
    LONG end = 0;
    ECEnvPoint* own[3] = {nullptr, nullptr, nullptr};
    bool operator==(const PointsKey& o) const {
      return envelope == o.envelope && count == o.count && head == o.head && tail == o.tail && end == o.end &&
             own[0] == o.own[0] && own[1] == o.own[1] && own[2] == o.own[2];
    }
  };
  PointsKey CurrentPointsKey();
  // Points(), or the list made last while nothing it was made from changed.
  const std::vector<ECEnvPoint*>& ShownPoints();
  PointsKey m_pointsKey;
  BOOL m_bPointsKnown = FALSE;
  int m_nPointsWalked = 0;
  // Private points: the two end points and a point being added; each
  // referenced while held, with its selected flag.
  ECEnvPoint* m_private[3] = {nullptr, nullptr, nullptr};
  BOOL m_privateSelected[3] = {FALSE, FALSE, FALSE};
};
