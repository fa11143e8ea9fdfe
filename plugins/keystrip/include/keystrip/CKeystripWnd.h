// The piano-roll window: its bar of controls, its splitter of six panes in
// three rows and two columns with a strip of envelope controls and the one
// horizontal scroll bar along the bottom, and the state all panes share (the
// track and voice shown, grid, zoom, note names, regions, measures, markers).
#pragma once

#include "interface/controls/MCButton.h"
#include "interface/controls/MCDialogBar.h"
#include "interface/controls/MCScrollView.h"
#include "interface/controls/MCTrackBox.h"
#include "interface/document/MCOpusWnd.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"
#include "keystrip/CEnvelopeBox.h"

class CKeystripView;
class CPianoKeyView;
class CRulerView;
class CKeystripWnd;
class CSequence;
class ECBase;
class ECConductor;
class ECPerformance;

// A pane whose own content comes with a later part of the window: it has its
// place in the splitter, follows the frame's updates and scrolls with it.
class CKeystripPane : public MCScrollView {
  DECLARE_DYNCREATE(CKeystripPane)
 public:
  BOOL Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  virtual void InitView(MCOpusDoc* doc, CKeystripWnd* frame);
  virtual void Update();
  void OnUpdate(CView*, LPARAM, CObject*) override {}
  CPoint ScrollBy(CPoint delta, BOOL doScroll) override;
  virtual int GetHScrollInfo(SCROLLINFO& info);
  virtual void SetRowHeight(int) {}
  void OnDraw(CDC* dc) override;

 protected:
  CKeystripWnd* m_pFrame = nullptr;
};

class CRulerCtrlView : public CKeystripPane {
  DECLARE_DYNCREATE(CRulerCtrlView)
};
// The envelope row (keystrip/CEnvelopeView.h).
class CEnvelopeCtrlView;
class CEnvelopeView;

// The bar above the panes: horizontal zoom, the grid and note-format menu,
// and the track and voice shown; it keeps the frame's track and voice in
// step with its boxes.
class CPianoBar : public MCDialogBar {
  DECLARE_DYNAMIC(CPianoBar)
  DECLARE_MESSAGE_MAP()
 public:
  enum : UINT {
    IDD = 16400,
    IDC_TRACK_BOX = 16406,
    IDC_VOICE_BOX = 16408,
  };
  CPianoBar() = default;
  ~CPianoBar() override;

  virtual BOOL Create(CWnd* parent);
  using MCDialogBar::Create;
  void InitBar() override;
  void DoDataExchange(CDataExchange* dx) override;
  void DoPaint(CDC*) override {}
  // Fills the track box from the document and shows the frame's track and
  // voice.
  void Update();

  int GetVoice() const { return m_nVoice; }
  void SetVoice(int voice) { m_nVoice = voice; }
  int GetTrack() const { return m_nTrackIndex; }
  void SetTrack(int index) { m_nTrackIndex = index; }
  BOOL NeedsUpdate() const { return m_bFlags & 1; }
  void SetNeedsUpdate(BOOL needs) { m_bFlags = (BYTE)(needs ? m_bFlags | 1 : m_bFlags & ~1); }
  MCTrackBox& TrackBox() { return m_trackBox; }
  CComboBox& VoiceBox() { return m_voiceBox; }
  MCButton& GridButton() { return m_btnGrid; }
  // The grid items with the current grid marked, a separator, then the
  // note-format items with the current format and the number check (a popup
  // the caller destroys); null when a menu resource is missing.
  HMENU MakeGridMenu();

  afx_msg void OnTrack();
  afx_msg void OnVoice();
  afx_msg void OnGrid();
  afx_msg void OnLButtonDown(UINT, CPoint) {}
  afx_msg void OnLButtonDblClk(UINT, CPoint) {}
  afx_msg BOOL OnEraseBkgnd(CDC* dc);

 protected:
  BYTE m_bFlags = 1;
  int m_nTrackIndex = -1;
  int m_nVoice = 14;
  MCButton m_btnZoomOut;
  MCButton m_btnZoomIn;
  MCButton m_btnGrid;
  MCTrackBox m_trackBox;
  CComboBox m_voiceBox;
  CMenu m_menu;
  CKeystripWnd* m_pFrame = nullptr;
};

class CPianoSplitter : public CSplitterWnd {
  DECLARE_DYNAMIC(CPianoSplitter)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kTypeBoxWidth = 98, kEnvBoxWidth = 200, kHScrollId = AFX_IDW_HSCROLL_FIRST + 1 };

  CPianoSplitter();
  ~CPianoSplitter() override = default;

  void Update();
  int GetEnvelopeType();
  void SetEnvelopeType(int eventId);
  void RefreshEnvelope() { m_envelopeBox.OnSelChange(); }
  void RemoveEnvelope() { m_envelopeBox.Reset(); }
  int GetEnvelopeHeight() const { return m_nEnvelopeHeight; }
  void SetEnvelopeHeight(int h) { m_nEnvelopeHeight = h; }
  void LayoutRows(int cy);
  void LayoutCols(int cx);
  virtual void UpdateScrollBar(SCROLLINFO& info);
  void AddTypeString(UINT id, int eventId);
  int TypeToIndex(int eventId);
  int IndexToType(int index);
  // The mouse position rewritten for the divider being dragged (hit codes
  // 101, 201, 301, 316).
  CPoint SnapDivider(int hit, CPoint pt) const;
  // The tip of a tool's text: the part after the first line break; FALSE for
  // none or for 80 characters or more.
  static BOOL TipText(UINT id, CString& tip);

  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;
  // The text of a tool named by its window: TipText of its control id.
  virtual BOOL OnToolTipNotify(UINT id, NMHDR* header, LRESULT* result);
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  void RecalcLayout() override;
  BOOL CreateScrollBarCtrl(DWORD style, UINT id) override;
  void GetInsideRect(CRect& rect) const override;
  void TrackRowSize(int y, int row) override;
  void DrawAllSplitBars(CDC* dc, int cxInside, int cyInside) override;

  CComboBox& TypeBox() { return m_typeBox; }
  CEnvelopeBox& EnvelopeBox() { return m_envelopeBox; }
  MCButton& AddButton() { return m_btnAdd; }
  MCButton& RemoveButton() { return m_btnRemove; }
  int GetStripHeight() const;

  afx_msg void OnSelectType();
  afx_msg void OnAddEnvelope();
  afx_msg void OnUpdateAddEnvelope(CCmdUI* ui);
  afx_msg void OnRemoveEnvelope();
  afx_msg void OnUpdateRemoveEnvelope(CCmdUI* ui);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnMouseMove(UINT flags, CPoint pt);

 protected:
  BYTE m_bScrollBarsSettled = 0;
  int m_nEnvelopeHeight = 137;
  CComboBox m_typeBox;
  CEnvelopeBox m_envelopeBox;
  MCButton m_btnAdd;
  MCButton m_btnRemove;
  CKeystripWnd* m_pFrame = nullptr;
};

class CKeystripWnd : public MCOpusWnd {
  DECLARE_DYNCREATE(CKeystripWnd)
  DECLARE_MESSAGE_MAP()
 public:
  CKeystripWnd();
  ~CKeystripWnd() override;

  void InitFrame(MCOpusDoc* document, UINT viewID) override;
  void UpdateViews(int force);
  void UpdateMeasureList();
  void UpdateMarkerList();
  int GetGridDiv() const;
  MCScrollView* GetMasterView();
  CPoint ScrollBy(CWnd* source, CPoint delta, int flag);
  void UpdateScrollBars();
  void ScrollHoriz(UINT code, UINT pos, CScrollBar* bar);
  void ActivateFrame(int nCmdShow = -1) override;
  void RefreshEnvelope() { m_splitter.RefreshEnvelope(); }
  void RemoveEnvelope() { m_splitter.RemoveEnvelope(); }
  void RemoveTrack();
  void OnZoomVert(UINT id);

  CRulerCtrlView* GetRulerCtrlView() const { return m_pRulerCtrl; }
  CRulerView* GetRulerView() const { return m_pRuler; }
  CPianoKeyView* GetPianoKeyView() const { return m_pKeys; }
  CKeystripView* GetKeystripView() const { return m_pBars; }
  CEnvelopeView* GetEnvelopeView() const { return m_pEnvelope; }
  CEnvelopeCtrlView* GetEnvelopeCtrlView() const { return m_pEnvelopeCtrl; }
  CPianoSplitter& GetSplitter() { return m_splitter; }
  CPianoBar& GetPianoBar() { return m_pianoBar; }

  // The shared state; the panes and the bar read it directly.
  int m_bShowNoteNumber;
  int m_nTimeFormat;
  int m_nNoteFormat;
  int m_bMeasuresDirty;
  int m_bMarkersDirty;
  int m_nVoice;
  int m_nTrack;
  int m_nGridMode;
  float m_fZoomHoriz;
  float m_fLength;
  MCTime m_playStart, m_playEnd;
  MCTime m_recordStart, m_recordEnd;
  ECPerformance* m_pPerf;
  ECConductor* m_pConductor;
  ECBase* m_pConductorStaff;
  ECBase* m_pCurrentTrack;
  CSequence* m_pSequence;
  // Both lists hold a reference on each element, so that an element taken
  // out of the performance stays valid until the next rebuild.
  CTypedPtrList<MCEventList, ECBase*> m_measures;
  CTypedPtrList<MCEventList, ECBase*> m_markers;

  // Grid divisions of a quarter note by grid mode; mode 0 is the PPQ.
  static int s_gridDivs[4];

  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnZoomHoriz(UINT id);
  afx_msg void OnGrid(UINT id);
  afx_msg void OnUpdateGrid(CCmdUI* ui);
  afx_msg void OnRuler() {}
  afx_msg void OnUpdateRuler(CCmdUI* ui) { ui->Enable(TRUE); }
  afx_msg void OnNoteFormat(UINT id);
  afx_msg void OnAddEnvelope() { m_splitter.OnAddEnvelope(); }
  afx_msg void OnUpdateAddEnvelope(CCmdUI* ui) { m_splitter.OnUpdateAddEnvelope(ui); }
  afx_msg void OnRemoveEnvelope() { m_splitter.OnRemoveEnvelope(); }
  afx_msg void OnUpdateRemoveEnvelope(CCmdUI* ui) { m_splitter.OnUpdateRemoveEnvelope(ui); }

 protected:
  BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
  void LoadPrefs() override;
  // Scrolls the notes that start within the first screen to its middle rows.
  void CentreOnFirstNotes();
  // Set while a first showing is to centre the notes again at its own size.
  BYTE m_bCentreNotes = 0;
  void SavePrefs() override;
  // Zoom In stops where the view would be wider than 32-bit coordinates
  // reach (computed in 64 bits): FALSE when zoom z is too fine for the length.
  BOOL ZoomFits(float zoom) const;

  CPianoBar m_pianoBar;
  CPianoSplitter m_splitter;
  CRulerCtrlView* m_pRulerCtrl = nullptr;
  CRulerView* m_pRuler = nullptr;
  CPianoKeyView* m_pKeys = nullptr;
  CKeystripView* m_pBars = nullptr;
  CEnvelopeCtrlView* m_pEnvelopeCtrl = nullptr;
  CEnvelopeView* m_pEnvelope = nullptr;
};

extern "C" int GetPluginVersion();
extern "C" int InitPlugins();
// The library's strings, menus, cursors and pictures (once; InitPlugins does it).
void KeystripRegisterResources();

// The panes with content of their own.
#include "keystrip/CPianoKeyView.h"
#include "keystrip/CRulerView.h"
