// The wave view: its frame (CWaveWnd) with the wave bar, the track panel of
// per-track forms and the wave area in which the clips of the performance's
// wave tracks are drawn against seconds or measures, selected, dragged,
// inserted and deleted.
#pragma once

#include <vector>

#include "interface/controls/MCButton.h"
#include "interface/controls/MCDial.h"
#include "interface/controls/MCDialogBar.h"
#include "interface/controls/MCScrollView.h"
#include "interface/controls/MCTimeEdit.h"
#include "interface/dialogs/MCSharedDialogs.h"
#include "interface/document/MCOpusWnd.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"

class CSequence;
class CWavePanelView;
class CWaveScrollView;
class CWaveTrack;
class CWaveWnd;
class ECBase;
class ECConductor;
class ECPerformance;
class ECWave;
class ECWaveTrack;
class MCCommandList;
class SCBase;
class SCTrack;
class SCWaveInfo;

// The box of one clip in the wave area.
class CSonoscope : public CObject {
  DECLARE_DYNCREATE(CSonoscope)
 public:
  CSonoscope() = default;
  explicit CSonoscope(CWaveScrollView* parent) : m_pParent(parent) {}

  virtual CWaveScrollView* GetParent() { return m_pParent; }
  virtual void SetParent(CWaveScrollView* parent) { m_pParent = parent; }
  virtual ECWave* GetWave() { return m_pWave; }
  virtual void SetWave(ECWave* wave) { m_pWave = wave; }
  virtual CRect GetWaveRect() { return m_rect; }
  virtual void SetWaveRect(CRect& rect) { m_rect = rect; }
  // A tentative place while dragging (clock times); the union of old and new.
  virtual CRect UpdateWaveRect(MCTime start, MCTime end, int track);
  // Places the box where its element is and invalidates both places.
  virtual void UpdateWaveRect(int update);
  virtual void OnDraw(CDC* dc, CRect& drawRect);
  int IsSelected() const { return m_bSelected; }
  void SetSelected(int selected) { m_bSelected = selected; }

 protected:
  int m_bSelected = 0;
  CWaveScrollView* m_pParent = nullptr;
  ECWave* m_pWave = nullptr;
  CRect m_rect{0, 0, 0, 0};
};

// The mute, solo and play/record buttons of a form.
class CWaveTrackState : public CWnd {
  DECLARE_DYNAMIC(CWaveTrackState)
  DECLARE_MESSAGE_MAP()
 public:
  BOOL SubclassTrackState(UINT id, CWnd* parent);
  virtual void InitWindow();
  int GetMuteState() { return m_btnMute.GetButtonState(); }
  int GetSoloState() { return m_btnSolo.GetButtonState(); }
  int GetActiveState() const { return m_bActive; }
  int GetRecordMode() const { return m_bRecordMode; }
  void SetMuted(int on);
  void SetSoloed(int on);
  void SetActive(int active);
  void SetRecordMode(int mode);
  void LightModeButton(int on);
  MCButton& MuteButton() { return m_btnMute; }
  MCButton& SoloButton() { return m_btnSolo; }
  MCButton& ModeButton() { return m_btnMode; }
  // Tips of the buttons from the string table.
  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }

  BYTE m_bRecordMode = 0;
  BYTE m_bActive = 1;
  MCButton m_btnMute;
  MCButton m_btnSolo;
  MCButton m_btnMode;
};

// The form of one row: name, state strip, volume, pan and frequency dials;
// the owner of its row's clips. A row beyond the performance's wave tracks
// has a form without a track until an action needs one (EnsureTrack).
class CWaveTrack : public CFormView {
  DECLARE_DYNAMIC(CWaveTrack)
  DECLARE_MESSAGE_MAP()
 public:
  static const CSize s_szTrackSize;

  CWaveTrack(CWnd* parent, const CRect& rect, CWaveScrollView* area, ECWaveTrack* track, int number);
  ~CWaveTrack() override;

  ECWaveTrack* GetTrack() const { return m_pTrack; }
  void SetTrack(ECWaveTrack* track);
  int GetTrackNum() const { return m_nTrack; }
  int GetWaveCount() const { return (int)m_waves.GetCount(); }
  CPtrList& GetWaveList() { return m_waves; }
  int IsSelected() const { return m_bSelected; }
  void SetSelected(int selected);

  double GetVolume() const { return m_volume.GetValue(); }
  void SetVolume(double v) { m_volume.SetValue(v); }
  double GetPan() const { return m_pan.GetValue(); }
  void SetPan(double v) { m_pan.SetValue(v); }
  double GetFrequency() const { return m_frequency.GetValue(); }
  void SetFrequency(double v) { m_frequency.SetValue(v); }
  int IsMuted() { return m_state.GetMuteState(); }
  void SetMuted(int on) { m_state.SetMuted(on); }
  int IsSoloed() { return m_state.GetSoloState(); }
  void SetSoloed(int on) { m_state.SetSoloed(on); }
  int IsActive() const { return m_state.GetActiveState(); }
  void SetActive(int active) { m_state.SetActive(active); }
  int GetRecordMode() const { return m_bRecordMode; }
  void SetRecordMode(int mode);
  CWaveTrackState& StateStrip() { return m_state; }
  MCDial& VolumeDial() { return m_volume; }
  MCDial& PanDial() { return m_pan; }
  MCDial& FrequencyDial() { return m_frequency; }

  // Takes the settings of the track's engine data, when it has some.
  void UpdateTrack(ECWaveTrack* track);
  // Inserts a wave file at a time; with ownStep an undo step "Add Wave" of its
  // own, else the commands join the step the caller opened. 1 when inserted.
  int AddWave(const char* path, MCTime time, int ownStep = 1);
  // The clip of an element, made and placed.
  CSonoscope* AddWave(ECWave* wave);
  void RemoveWave(CSonoscope* clip);
  void RemoveWaves();
  POSITION FindInsertPosition(ECWave* wave);
  CSonoscope* FindWave(ECWave* wave);
  // The form's wave track, made (with any missing tracks below it) through
  // the command pipeline when the row has none yet; null when it cannot be.
  ECWaveTrack* EnsureTrack();
  void SendNotification(int code, int value);
  // Tips of the name and the dials from the string table.
  virtual BOOL OnToolTipNotify(UINT id, NMHDR* header, LRESULT* result);
  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 protected:
  BOOL Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override {}
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg int OnMouseActivate(CWnd*, UINT, UINT) { return MA_NOACTIVATE; }
  afx_msg BOOL OnEraseBkgnd(CDC* dc);

  int m_nTrack = 0;
  BYTE m_bSelected = 0;
  BYTE m_bRecordMode = 0;
  CWaveScrollView* m_pArea = nullptr;
  ECWaveTrack* m_pTrack = nullptr;
  CStatic m_name;
  CWaveTrackState m_state;
  MCDial m_volume;
  MCDial m_pan;
  MCDial m_frequency;
  CPtrList m_waves;  // CSonoscope*, owned, by start time
};

// The wave bar: zoom buttons, measures or seconds, the start and stop fields.
class CWaveBar : public MCDialogBar {
  DECLARE_DYNAMIC(CWaveBar)
  DECLARE_MESSAGE_MAP()
 public:
  virtual BOOL Create(CWnd* parent);
  using MCDialogBar::Create;
  void InitBar() override;
  void DoDataExchange(CDataExchange* dx) override;
  void DoPaint(CDC*) override {}

  MCOpusDoc* GetDocument() const { return m_pDoc; }
  void SetDocument(MCOpusDoc* doc) { m_pDoc = doc; }
  void SetWavePanelView(CWavePanelView* v) { m_pPanel = v; }
  void SetWaveScrollView(CWaveScrollView* v) { m_pArea = v; }
  CWaveScrollView* GetWaveScrollView() const { return m_pArea; }
  MCTime GetDuration() const { return m_duration; }
  void SetDuration(const MCTime& d) { m_duration = d; }
  int GetDisplayMode() const { return m_nDisplayMode; }
  BOOL IsTimeEnabled() { return m_start.m_hWnd && !m_start.GetIndeterminate(); }
  void SetTimeEnabled(BOOL enabled);
  MCTime GetStartTime() const { return m_start.GetTimeValue(); }
  MCTime GetStopTime() const { return m_stop.GetTimeValue(); }
  void SetStartTime(MCTime time, BOOL redraw);
  void SetStopTime(MCTime time, BOOL redraw);
  MCTimeEdit& StartField() { return m_start; }
  MCTimeEdit& StopField() { return m_stop; }

  afx_msg void OnDisplayMode();
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnLButtonDown(UINT, CPoint) {}
  afx_msg void OnLButtonDblClk(UINT, CPoint) {}

 protected:
  MCOpusDoc* m_pDoc = nullptr;
  CWavePanelView* m_pPanel = nullptr;
  CWaveScrollView* m_pArea = nullptr;
  MCButton m_btnZoomOut;
  MCButton m_btnZoomIn;
  MCTimeEdit m_start;
  MCTimeEdit m_stop;
  MCTime m_duration{0.0f};
  int m_nDisplayMode = 1;
  int m_bInitialized = 0;
};

// The two-column splitter whose divider snaps to the split points.
class CWaveSplitterWnd : public CSplitterWnd {
  DECLARE_DYNAMIC(CWaveSplitterWnd)
  DECLARE_MESSAGE_MAP()
 public:
  CWaveSplitterWnd();
  void AddSplitPoint(unsigned x);
  int FindClosestSplitPoint(int x) const;
  const std::vector<unsigned>& SplitPoints() const { return m_points; }
  afx_msg void OnMouseMove(UINT flags, CPoint pt);

 protected:
  std::vector<unsigned> m_points;
};

// The track panel: one form per row, level with the wave area's rows; the
// view's link to the performance (command handler, states, recordings).
class CWavePanelView : public CView {
  DECLARE_DYNCREATE(CWavePanelView)
  DECLARE_MESSAGE_MAP()
 public:
  CWavePanelView() = default;
  ~CWavePanelView() override;

  void InitView(MCOpusDoc* doc, CWaveWnd* frame);
  void SetWaveBar(CWaveBar* bar) { m_pBar = bar; }
  CWaveBar* GetWaveBar() const { return m_pBar; }
  CWaveScrollView* GetWaveScrollView() const { return m_pArea; }
  void SetWaveScrollView(CWaveScrollView* area) { m_pArea = area; }
  int GetTrackCount() const { return m_nTrackCount; }
  MCOpusDoc* GetDoc() const { return m_pDoc; }
  ECPerformance* GetPerformance() const { return m_pPerf; }

  CWaveTrack* GetTrack(int n);
  CWaveTrack* FindTrack(ECWave* wave);
  CSonoscope* FindView(ECWave* wave);
  // Rows to show: the larger of the preference (below 1: the recommended
  // count, at least 1) and the highest wave track. Changes nothing.
  int GetMinTracks(int n);
  void SetTrackCount(int n);
  virtual void UpdateDocument();
  void ClearAllTracks();
  virtual int ScrollTracks(int delta);
  int GetScrollY() const { return m_nScrollY; }

  // Keeps a recording: asks for its name, moves it there (never deleting
  // it before the target holds it) and inserts it as a clip.
  void OnUpdateWaveInfo(SCWaveInfo* info);

 protected:
  void OnDraw(CDC*) override {}
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, LPARAM hint, CObject* object) override;
  void PostNcDestroy() override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg int OnMouseActivate(CWnd*, UINT, UINT) { return MA_NOACTIVATE; }
  afx_msg void OnDestroy();

  static int _OnCommand(ECBase* owner, int phase, void* commands, void* user);
  int ProcessCommands(MCCommandList* commands);
  void OnUpdateTrackState(int code, SCTrack* state);
  void PlaceForms();

  MCOpusDoc* m_pDoc = nullptr;
  ECPerformance* m_pPerf = nullptr;
  ECConductor* m_pConductor = nullptr;
  CWaveWnd* m_pFrame = nullptr;
  CWaveBar* m_pBar = nullptr;
  CWaveScrollView* m_pArea = nullptr;
  std::vector<CWaveTrack*> m_forms;
  int m_nTrackCount = 0;
  int m_nScrollY = 0;
  CWavePanelView** m_pSlot = nullptr;  // emptied when the panel goes
};

// The wave area: time left to right under a ruler, one row per wave track.
class CWaveScrollView : public MCScrollView {
  DECLARE_DYNCREATE(CWaveScrollView)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kHighlightTimer = 38634, kFollowTimer = 38635 };
  CWaveScrollView();
  ~CWaveScrollView() override;

  void InitView(MCOpusDoc* doc, CWaveWnd* frame);
  void SetWaveBar(CWaveBar* bar) { m_pBar = bar; }
  CWaveBar* GetWaveBar() const { return m_pBar; }
  void SetPanelView(CWavePanelView* panel) { m_pPanel = panel; }
  CWavePanelView* GetPanelView() const { return m_pPanel; }
  CWaveWnd* GetFrame() const { return m_pFrame; }
  MCOpusDoc* GetDoc() const { return m_pDoc; }
  ECPerformance* GetPerformance() const { return m_pPerf; }
  ECConductor* GetConductor() const { return m_pConductor; }
  CSequence* GetSequence() const { return m_pSequence; }

  virtual void UpdateScaleParams();
  virtual float GetScale() const { return m_fScale; }
  virtual void SetScale(float scale);
  virtual float GetRange() const { return m_fRange; }
  virtual void SetRange();
  virtual float GetVisibleRange();
  virtual int GetRulerHeight() const { return m_nRulerHeight; }
  virtual void SetRulerHeight(int h) { m_nRulerHeight = h; }
  virtual int GetInsertMode() const { return (m_bFlags & 4) ? 1 : 0; }
  virtual void SetInsertMode(int on);
  virtual int TIMEtoVP(MCTime& t);
  // Time conversions through the tempo map, under the performance's lock
  // (the engine's thread walks the map and moves its look-up cache while it
  // plays); nothing without a sequence.
  void ToClock(MCTime& t);
  void ToNormal(MCTime& t);
  virtual MCTime VPtoTIME(int x);
  virtual int TRACKtoVP(int n);
  virtual int VPtoTRACK(int y);
  int GetTrackHeight() const { return m_nTrackHeight; }
  int GetTrackCount() const { return m_nTrackCount; }
  void SetTrackCount(int n);
  float GetSecondsPerPixel() const { return m_fSecondsPerPixel; }
  CWaveTrack* GetTrack(int n);
  int GetWaveCount(int n);
  void ClearAllTracks();
  void ModeFormat(MCTime& t);
  int GetCursorX() const { return m_nCursorX; }
  COLORREF GetHighlightColor() const { return m_crHighlight; }
  UINT_PTR GetHighlightTimer() const { return m_nHighlightTimer; }
  CPoint GetLastPoint() const { return m_ptLast; }

  // The ruler's grid lines and labels over a span of x (view coordinates),
  // as drawn; for the mapping's tests and the drawing itself.
  struct RulerMark {
    int x;
    CString label;  // empty: a line without a label
  };
  std::vector<RulerMark> RulerMarks(int left, int right);

  void StartHighlighting();
  void StopHighlighting();
  void DrawHighlightCursor(MCTime t);
  void StartFollowing();
  void StopFollowing();
  void FollowScore();
  void ScrollTimeToVisible(MCTime t, int toLeft);

  // Selection and editing.
  CSonoscope* GetSingleSelectedWave();
  CSonoscope* FindWave(CPoint pt, int* track);
  POSITION FindInsertPosition(ECWave* wave, CPtrList& list);
  void SelectWave(CSonoscope* clip, int select, int exclusive, int notify);
  void UpdateStartStop();
  void UpdateStartStop(MCTime start, MCTime stop);
  void UpdateSelection();
  void NotifyStatus(const CString& text);
  CPtrList& GetSelection() { return m_selection; }
  void UpdateCursor() override;
  CPoint ScrollBy(CPoint delta, BOOL doScroll) override;
  void OnMouseDragBegin(UINT flags, CPoint& pt) override;
  void OnMouseDragContinue(UINT flags, CPoint& pt) override;
  void OnMouseDragEnd(UINT flags, CPoint& pt) override;
  void OnEditDelete();
  void OnEditSelectAll();

 protected:
  BOOL Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, LPARAM hint, CObject* object) override;
  void OnDraw(CDC* dc) override;
  void DrawGrid(CDC* dc);
  void DrawInsertMarker(CPoint pt, int erase);
  afx_msg void OnLButtonDown(UINT flags, CPoint pt);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint pt);
  afx_msg void OnMouseMove(UINT flags, CPoint pt);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnUpdateEditDelete(CCmdUI* ui);
  afx_msg void OnUpdateEditSelectAll(CCmdUI* ui);

  BYTE m_bFlags = 3;
  int m_nRulerHeight = 15;
  int m_nTrackHeight = 45;
  int m_nTrackCount = 0;
  float m_fSecondsPerPixel = 0.0f;
  float m_fTimeOffset = 0.0f;
  float m_fScale = 0.02f;
  float m_fRange = 10.0f;
  CPtrList m_selection;  // CSonoscope*, not owned, by start time
  HCURSOR m_hInsertCursor = nullptr;
  CFont m_rulerFont;
  CWaveWnd* m_pFrame = nullptr;
  CWaveBar* m_pBar = nullptr;
  CWavePanelView* m_pPanel = nullptr;
  UINT_PTR m_nHighlightTimer = 0;
  int m_nCursorX = 0;
  MCTime m_highlightTime;
  COLORREF m_crHighlight = RGB(255, 255, 0);
  MCTime m_followTime;
  UINT_PTR m_nFollowTimer = 0;
  MCOpusDoc* m_pDoc = nullptr;
  ECPerformance* m_pPerf = nullptr;
  ECConductor* m_pConductor = nullptr;
  CSequence* m_pSequence = nullptr;
  CPoint m_ptLast{-1, -1};
  CPoint m_ptPress{0, 0};
  BYTE m_bCancelDrag = 0;
};

// The wave view's frame.
class CWaveWnd : public MCOpusWnd {
  DECLARE_DYNCREATE(CWaveWnd)
  DECLARE_MESSAGE_MAP()
 public:
  CWaveWnd() = default;
  ~CWaveWnd() override = default;

  CWavePanelView* GetPanelView() const { return m_pPanel; }
  CWaveScrollView* GetScrollView() const { return m_pArea; }
  CWaveBar& GetWaveBar() { return m_waveBar; }
  CWaveSplitterWnd& GetSplitter() { return m_splitter; }
  MCWaveOpenDlg& GetOpenDialog() { return m_openDlg; }

  void InitFrame(MCOpusDoc* document, UINT viewID) override;
  void LoadPrefs() override;
  void SavePrefs() override;
  // Scrolls the wave area; a vertical part scrolls the track panel too.
  CPoint ScrollBy(CPoint delta, int update);
  // The insert dialog at a track and time, then the chosen files in one undo
  // step "Add Wave", each where the one before ends.
  void InsertWave(int track, MCTime time);
  // Inserts paths at track and time (clock or normalised) in one step; the
  // number inserted.
  int InsertWaves(int track, MCTime time, const std::vector<CString>& paths);
  void UpdateStartStop(int fromStart);
  afx_msg void OnZoom(UINT id);

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  CWaveBar m_waveBar;
  CWaveSplitterWnd m_splitter;
  MCWaveOpenDlg m_openDlg;
  CWavePanelView* m_pPanel = nullptr;
  CWaveScrollView* m_pArea = nullptr;
};

// Registers the plug-in's strings, menus, templates, cursor and pictures.
void SonoscopeRegisterResources();
