// The margin pane at the left edge of the notation view in track view: for
// every staff of the document its name and the clef, key and meter in force
// at the left edge of the visible music, at the heights of the view's
// staves, on a button-face background with a raised edge on the right.
//
// It draws a private miniature score with the ordinary display data: a group
// (type 2) holding a conductor staff with one conductor measure and a copy
// of the document's meter, then one staff per document staff, each with one
// measure holding copies of the staff's clef, key and meter (two of each on
// a two-hand staff; the lower meter has its display y at -1) and the staff's
// name. The tree is never part of the document.
//
// The view creates the window, places it, and drives it: SetDocument,
// Rebuild after a batch of commands, SetScrollOffset and UpdateAtTime on a
// horizontal scroll, the extents and RefreshAfterZoom on a zoom. A press
// goes to the parent as WM_PARENTNOTIFY, so that the view can size the pane.
#pragma once

#include "kernwood/spine/MCEventList.h"
#include "platform/framework.h"

class ECBase;
class ECClef;
class ECConductor;
class ECConductorMeasure;
class ECConductorStaff;
class ECGroup;
class ECKey;
class ECMeasure;
class ECMeter;
class ECStaff;
class MCOpusDoc;
class MCTime;

class CMarginView : public CWnd {
  DECLARE_DYNCREATE(CMarginView)
  DECLARE_MESSAGE_MAP()
 public:
  // Pixels from the right edge that size the pane.
  static constexpr int kSizerWidth = 5;

  CMarginView();
  ~CMarginView() override;
  CMarginView(const CMarginView&) = delete;
  CMarginView& operator=(const CMarginView&) = delete;

  void SetDocument(MCOpusDoc* doc) { m_pDocument = doc; }
  void SetRebuildPending(int on);
  int IsRebuildPending() const { return (m_flags >> 3) & 1; }
  void SetViewMode(int mode);
  // Stores y as the vertical offset. Returns 1 when x differs from the x
  // the view gave last (0 at start), so that a return to the score's start
  // refreshes the signatures too.
  int SetScrollOffset(int x, int y);
  void SetWindowExtent(int extent) { m_windowExtent = extent; }
  void SetViewportExtent(int extent) { m_viewportExtent = extent; }
  // Builds the miniature score, or brings it in step with the document.
  void Rebuild();
  // Shows the clefs, keys and meter in force at a time.
  void UpdateAtTime(ECConductor* conductor, MCTime& time);
  void RefreshAfterZoom();
  // Twips; 0 without a miniature score.
  int GetPrologWidth();

  virtual int IsOnSizer(CPoint point);
  virtual void Draw(CDC* dc, CRect client);
  virtual void PrepareDC(CDC* dc);

  // Tests and the view: the miniature score's root (null before Rebuild).
  ECGroup* GetMiniRoot() const { return m_pRoot; }
  int GetYOffset() const { return m_yOffset; }

 protected:
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);

  ECStaff* CopyStaff(ECGroup* root, ECStaff* documentStaff);
  ECMeasure* AddMeasure(ECStaff* staff, ECMeter* meter);
  void SyncClefs(ECStaff* documentStaff, ECStaff* staff, ECMeasure* measure, int forced);
  void SyncKeys(ECStaff* documentStaff, ECStaff* staff, ECMeasure* measure, int forced);
  void SyncClef(ECMeasure* measure, ECClef* clef, ECClef* documentClef, int forced);
  void SyncKey(ECMeasure* measure, ECKey* key, ECKey* documentKey, int forced);
  int CopyClefIfChanged(ECClef* clef, ECClef* documentClef, int forced);
  int CopyKeyIfChanged(ECKey* key, ECKey* documentKey, int forced);
  void SyncMeters(ECStaff* documentStaff, ECMeasure* measure, ECMeter* meter, int forced);
  void SyncMeter(ECMeasure* measure, ECMeter* meter, ECMeter* documentMeter);
  int CopyMeter(ECMeter* meter, ECMeter* documentMeter);
  void SyncName(ECStaff* documentStaff, ECStaff* staff);
  void CalculateFrames();
  void UpdateRulers();
  void PositionItems();

 private:
  void BuildFirst(ECConductor* conductor);
  void BringInStep(ECConductor* conductor);
  void Relayout();
  void Collect(int eventId, CTypedPtrList<MCEventList, ECBase*>& out);
  // The y in layout 0 of the document's first measure on a track, 0 when
  // there is none.
  int DocumentMeasureY(int track);
  ECConductor* DocumentConductor();
  void DeleteTree();

  BYTE m_flags = 1;
  CRect m_sizer;
  CBitmap* m_pBuffer = nullptr;
  int m_viewportExtent = 96;
  int m_windowExtent = 1440;
  int m_xOffset = 0;
  int m_yOffset = 0;
  // The horizontal offset the view gave last.
  int m_lastX = 0;
  MCOpusDoc* m_pDocument = nullptr;
  ECGroup* m_pRoot = nullptr;
  ECConductorStaff* m_pConductorStaff = nullptr;
  ECConductorMeasure* m_pConductorMeasure = nullptr;
  ECMeter* m_pMeter = nullptr;
};
