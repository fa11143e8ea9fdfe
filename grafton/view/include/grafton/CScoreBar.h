// The bar along the top of a score's frame: page view and track view
// buttons, zoom (two step buttons and a combo of 13 factors), the track box
// (track view) or the layout combo with its operations menu (page view), the
// guides button and the voice chosen for editing. The bar decides nothing:
// its controls send their command ids to the frame, whose view reads the
// bar's state back through the operations below. Its template, menu,
// pictures and strings are registered by RegisterResources (idempotent;
// Create calls it).
#pragma once

#include "interface/controls/MCButton.h"
#include "interface/controls/MCDialogBar.h"
#include "interface/controls/MCTrackBox.h"
#include "platform/collections.h"

class MCLayoutMgr;
class MCOpusDoc;

enum : UINT {
  IDD_SCORE_BAR = 13350,
  IDC_SCOREBAR_TRACKVIEW = 13351,
  IDC_SCOREBAR_PAGEVIEW = 13352,
  IDC_SCOREBAR_GUIDES = 13355,
  IDC_SCOREBAR_ZOOM = 13360,
  IDC_SCOREBAR_TRACKS = 13371,
  IDS_SCOREBAR_TRACK = 13375,
  IDS_SCOREBAR_ALL_TRACKS = 13376,
  IDC_SCOREBAR_LABEL = 13380,
  IDC_SCOREBAR_LAYOUT = 13381,
  IDC_SCOREBAR_LAYOUT_MENU = 13382,
  IDR_SCOREBAR_LAYOUT_MENU = 13383,
  IDS_SCOREBAR_LAYOUT = 13385,
  IDS_SCOREBAR_FULL_SCORE = 13386,
  IDC_SCOREBAR_VOICE_LABEL = 13395,
  IDC_SCOREBAR_VOICE = 13396,
  ID_SCOREBAR_ZOOM_IN = 38620,
  ID_SCOREBAR_ZOOM_OUT = 38621,
  ID_SCOREBAR_LAYOUT_CREATE = 41984,
  ID_SCOREBAR_LAYOUT_EDIT = 41985,
  ID_SCOREBAR_LAYOUT_REMOVE = 41986,
};

class CScoreBar : public MCDialogBar {
  DECLARE_MESSAGE_MAP()

 public:
  // Zoom table: factors 0.5 to 5.0, then -1.0 "Fit Page" (index 12).
  enum { kZoomEntries = 13, kFitPage = 12, kDefaultZoom = 5 };
  // Bit of the flags: the track and layout lists must be refilled.
  enum : BYTE { kRefill = 0x01 };
  static const double s_zoomFactors[kZoomEntries];

  CScoreBar();
  ~CScoreBar() override;

  // The bar's template, menu, pictures and strings; once per process.
  static void RegisterResources();

  // Creates the bar from template 13350, hidden as every dialog bar is.
  virtual BOOL Create(CWnd* parent);
  using MCDialogBar::Create;
  void InitBar() override;

  // The layout manager is looked up through the document each time: the
  // conductor staff's display data may be made after the bar got it.
  void SetDocument(MCOpusDoc* doc) { m_pDoc = doc; }
  MCOpusDoc* GetDocument() const { return m_pDoc; }
  MCLayoutMgr* GetLayoutMgr() const;

  // 0 track view, 1 page view (-1 until first set). Nothing when unchanged
  // and not forced; returns the previous mode.
  int SetViewMode(int mode, int force = 0);
  int GetViewMode() const { return m_nViewMode; }
  // Refills the track box: "All Tracks" and the document's staves, the
  // selection kept.
  void FillTracks();
  // Refills the layout combo: the layouts' names, or "Full Score" without
  // any; the layout index selected.
  void FillLayouts();
  void SetGuides(int on);
  int GetGuides() const { return m_nGuides; }

  // Saves the controls; the factor of the zoom index (-1.0 for Fit Page,
  // 1.0 when no row is chosen).
  double GetZoom();
  // Selects the first table entry equal to the factor; no change otherwise.
  void SetZoom(double factor);
  int GetZoomIndex() const { return m_nZoom; }
  // Save the controls, step the zoom index (0 to 12), load the controls.
  void ZoomIn();
  void ZoomOut();
  // Saves the controls; the voice for editing: "All" 14, "1" to "8" 0 to 7,
  // "Hidden" 8 (no selection counts as "All").
  int GetVoice();
  // Saves the controls; tracks becomes the chosen track numbers. Whether
  // there is at least one.
  int GetTracks(CWordArray& tracks);
  // Saves the controls; the layout combo's selection.
  int GetLayoutIndex();
  // The field and, with the window, the combo's selection.
  void SetLayoutIndex(int index);

  BYTE GetFlags() const { return m_flags; }
  void SetRefill(int on) { m_flags = (BYTE)(on ? (m_flags | kRefill) : (m_flags & ~kRefill)); }
  int NeedsRefill() const { return (m_flags & kRefill) ? 1 : 0; }

  MCButton* GetButton(UINT id);
  MCTrackBox& GetTrackBox() { return m_trackBox; }
  CComboBox& GetLayoutCombo() { return m_layoutCombo; }
  // The popup the layout menu button drops, or null before InitBar.
  HMENU GetLayoutPopup() const;

  void DoDataExchange(CDataExchange* pDX) override;
  // The zoom step buttons and the layout menu button are updated by the
  // bar itself; every other control through the frame.
  void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

 protected:
  // Presses on the bar's background neither drag nor float it.
  afx_msg void OnLButtonDown(UINT, CPoint) {}
  afx_msg void OnLButtonDblClk(UINT, CPoint) {}
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
  // The track box's "typed list confirmed": on to the frame unchanged.
  afx_msg LRESULT OnTrackBoxValid(WPARAM wParam, LPARAM lParam);
  afx_msg void OnUpdateZoomIn(CCmdUI* pCmdUI);
  afx_msg void OnUpdateZoomOut(CCmdUI* pCmdUI);
  afx_msg void OnUpdateLayoutMenu(CCmdUI* pCmdUI);

 private:
  // Saves the controls when the window exists.
  void Save();
  void Load();

  BYTE m_flags = kRefill;
  int m_nGuides = 0;
  int m_nViewMode = -1;
  int m_nZoom = kDefaultZoom;
  int m_nLayout = 0;
  int m_nVoice = 0;
  CWordArray m_tracks;
  enum { kPageView, kTrackView, kGuides, kZoomOut, kZoomIn, kButtons };
  MCButton m_buttons[kButtons];
  MCTrackBox m_trackBox;
  CComboBox m_layoutCombo;
  CMenu m_layoutMenu;
  MCMenuButton m_layoutButton;
  MCOpusDoc* m_pDoc = nullptr;
  // The frame an update pass asks for what the bar does not answer itself.
  CFrameWnd* m_pUpdateTarget = nullptr;
};
