// The mixer: a bar docked at the bottom of the main frame with a strip per
// track of the active document (name, volume fader, level meter, knobs and
// the mute, solo and play/record buttons), the master strip (volume, speed,
// tempo, MIDI thru and the MIDI-in lamp) and three layouts. Controls send
// SCTrack and SCMaster states to the performance; the engine's levels reach
// the meters on a 100 ms timer. The library's tables and pictures register
// when it is loaded.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <vector>

#include "interface/controls/MCButton.h"
#include "interface/controls/MCDial.h"
#include "interface/controls/MCDialogBar.h"
#include "interface/controls/MCSpinEdit.h"
#include "platform/framework.h"

class SCBase;
class SCTrack;
class SCMaster;
class MCOpusDoc;
class CSequence;
class ECConductor;
class ECBase;
class ECPerformance;
class CMeterLevelMgr;
class CCAdd;
class CCEdit;
class CMDEventData;

// Resource and control ids of the mixer.
enum MixerIds : UINT {
  IDD_MIXER_BAR = 5120,
  IDR_MIXER_TRACK_MENU = 5121,
  IDR_MIXER_MENU = 5122,
  IDS_MIXER_TRACK = 5125,
  IDS_MIXER_CLEAR_TRACK = 5126,
  IDD_MIXER_TRACK_MINI = 5140,  // + layout mode
  IDC_MIXER_NAME = 5150,
  IDC_MIXER_STATE = 5151,
  IDC_MIXER_MUTE = 5152,
  IDC_MIXER_SOLO = 5153,
  IDC_MIXER_MODE = 5154,
  IDC_MIXER_VOLUME = 5155,
  IDC_MIXER_METER = 5156,
  IDC_MIXER_PAN = 5157,
  IDC_MIXER_CHORUS = 5158,
  IDC_MIXER_REVERB = 5159,
  IDC_MIXER_EXPR = 5160,
  IDB_MIXER_KNOB_PAN = 5165,     // to 5168
  IDD_MIXER_MASTER_MINI = 5170,  // + layout mode
  IDC_MIXER_SPEED = 5180,
  IDC_MIXER_TEMPO = 5181,
  IDC_MIXER_QUARTER = 5185,  // to 5189
  IDC_MIXER_LAMP = 5190,
  IDC_MIXER_THRU = 5191,
  IDB_MIXER_FADER = 5200,
  IDB_MIXER_FADER_THUMB = 5201,
  IDB_MIXER_MASTER_FADER = 5202,
  IDB_MIXER_MASTER_THUMB = 5203,
  IDB_MIXER_SPEED = 5204,
  IDB_MIXER_SPEED_THUMB = 5205,
  IDB_MIXER_MINI_THUMB = 5206,
  IDB_MIXER_MINI_FADER = 5207,
  ID_MIXER_MUTE = 37120,
  ID_MIXER_SOLO = 37121,
  ID_MIXER_CLEAR = 37122,
  ID_MIXER_SELECT_ALL = 37125,
  ID_MIXER_RESET_ALL = 37126,
  ID_MIXER_MINI = 37130,
  ID_MIXER_NORMAL = 37131,
  ID_MIXER_FULL = 37132,
  ID_MIXER_ADD_STAFF = 38662,
  ID_MIXER_REMOVE_STAFF = 38663,
  ID_MIXER_ADD_MEASURE = 38665,
  ID_MIXER_REMOVE_MEASURE = 38666,
  ID_MIXER_INSPECTOR = 38611,
};

// Registers the library's strings, menus, templates and pictures (done when
// the library loads; again is harmless).
void MixerRegisterResources();

// The speed scale: fader position 0..100 against speed 0.25..4, 50 normal.
// The speed is clamped first; a speed that is not a number reads as 1.
int MixerSpeedToPosition(double speed);
double MixerPositionToSpeed(int position);
// The speed for a typed tempo (bpm) against the tempo in force (bpm): FALSE,
// and nothing to send, when the text is not a positive finite number or the
// tempo in force is missing (0, negative, not finite).
BOOL MixerTypedSpeed(const char* text, double tempoInForce, double* speed);

// A level meter: a bar of segments lit from the bottom, smoothed by the
// attack and decay factors, painted from two bitmaps per colour.
class CMeter : public CWnd {
 public:
  enum { kUseCache = 1 };
  CMeter();
  ~CMeter() override;

  BOOL SubclassMeter(UINT id, CWnd* parent);
  // One tick of the ballistics (see the .cpp); with redraw only the band
  // between the old and the new lit height is repainted, at once.
  void SetLevel(float input, int redraw);
  void ResetLevel(int redraw);
  void SetColor(COLORREF color);
  COLORREF GetColor() const { return m_crColor; }
  float GetLevel() const { return m_fLevel; }
  int GetLitHeight() const { return m_nLitHeight; }
  CRect GetBarRect() const { return m_rectBar; }
  void SetFlags(int flags) { m_nFlags = flags; }
  int GetFlags() const { return m_nFlags; }
  float GetAttack() const { return m_fAttack; }
  float GetDecay() const { return m_fDecay; }
  void SetFactors(float attack, float decay) {
    m_fAttack = attack;
    m_fDecay = decay;
  }
  // The lit and unlit pictures (null before the first paint).
  CBitmap* GetLitBitmap() const { return m_pLit; }
  CBitmap* GetUnlitBitmap() const { return m_pUnlit; }
  // Rows painted since the meter was made (a measure of repaint cost).
  long GetPaintedRows() const { return m_nPaintedRows; }
  // Whole-meter repaints in place of bands (a comparison for the benchmark).
  static int s_bWholeRepaint;
  // The shared pictures alive (by colour and size) and the meters alive.
  static size_t SharedBitmapCount();
  static int LiveMeters();

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  void UpdateBarRect();
  void RepaintBand(int from, int to);
  void PaintArea(HDC dc, const CRect& area);
  void EnsureBitmaps(CDC* dc);
  void DropBitmaps();
  CBitmap* MakeBitmap(CDC* dc, COLORREF color, CSize size);

  int m_nFlags = kUseCache;
  float m_fLevel = 0;
  float m_fAttack = 0.75f;
  float m_fDecay = 0.75f;
  COLORREF m_crColor = RGB(0, 255, 0);
  COLORREF m_crBack = RGB(0, 0, 0);
  CRect m_rectBar;
  int m_nLitHeight = 0;
  long m_nPaintedRows = 0;
  CBitmap* m_pUnlit = nullptr;
  CBitmap* m_pLit = nullptr;
  BOOL m_bOwnBitmaps = FALSE;
};

// The mute, solo and play/record buttons of a strip; usable by other windows.
class CTrackState : public CWnd {
 public:
  enum { kModeMask = 3, kActiveBit = 4 };
  CTrackState() = default;
  BOOL SubclassTrackState(UINT id, CWnd* parent);
  void InitWindow();
  void TileButtons();
  int IsActive() const { return (m_state & kActiveBit) ? 1 : 0; }
  void SetActive(int active);
  int IsMute() const;
  void SetMute(int mute);
  int IsSolo() const;
  void SetSolo(int solo);
  int GetMode() const { return m_state & kModeMask; }
  void SetMode(int mode);
  void EnableModeButton(int enable);
  MCButton2& MuteButton() { return m_mute; }
  MCButton2& SoloButton() { return m_solo; }
  MCButton2& ModeButton() { return m_mode; }

 protected:
  afx_msg void OnMute();
  afx_msg void OnSolo();
  afx_msg void OnMode();
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
  afx_msg BOOL OnToolTipNotify(UINT id, NMHDR* pNMHDR, LRESULT* pResult);
  DECLARE_MESSAGE_MAP()

 private:
  MCButton2 m_mute, m_solo, m_mode;
  BYTE m_state = kActiveBit;
};

class CMixerWnd;

// A strip's name: a name wider than the field shows its beginning and its
// end with "..." between while it is not being edited.
class CTrackName : public MCStaticEdit {
 public:
  // The longest text of the name's first and last characters around "..."
  // whose width fits (whole UTF-8 characters; at least "...").
  static CString Shorten(const CString& name, const std::function<bool(const CString&)>& fits);

 protected:
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()
};

// One track's strip.
class CTrack : public CFormView {
  DECLARE_DYNAMIC(CTrack)
 public:
  explicit CTrack(CMixerWnd* mixer);
  // Makes the form of the current layout as a child of parent.
  BOOL CreateStrip(CWnd* parent);

  void SetTrack(ECBase* element);
  ECBase* GetTrackElement() const { return m_pElement; }
  ECPerformance* GetPerformance() const { return m_pPerformance; }
  int GetTrackNumber() const { return m_nTrack; }
  void SetTrackNumber(int track) { m_nTrack = track; }
  void SendTrackState(int code, int value);

  // Track values (see the mapping table in the .cpp).
  int GetVolume() const;
  void SetVolume(int volume);
  int GetPan() const;
  void SetPan(int pan);
  int GetChorus() const { return m_nKnobs[kChorus]; }
  void SetChorus(int value) { SetKnob(kChorus, value); }
  int GetReverb() const { return m_nKnobs[kReverb]; }
  void SetReverb(int value) { SetKnob(kReverb, value); }
  int GetExpression() const { return m_nKnobs[kExpr]; }
  void SetExpression(int value) { SetKnob(kExpr, value); }

  // The meter, when the layout has one.
  void SetLevel(float level) {
    if (m_meter.m_hWnd) m_meter.SetLevel(level, 1);
  }
  void ResetLevel() {
    if (m_meter.m_hWnd) m_meter.ResetLevel(1);
  }
  void SetSelected(int selected);
  int IsSelected() const { return m_bSelected; }
  void RenameTrack();
  void ClearTrack();
  void SetName(const CString& name);
  CString GetName() const;

  int IsActive() const { return m_state.IsActive(); }
  void SetActive(int active);
  int IsMute() const { return m_state.IsMute(); }
  void SetMute(int mute);
  int IsSolo() const { return m_state.IsSolo(); }
  void SetSolo(int solo) { m_state.SetSolo(solo); }
  int GetMode() const { return m_state.GetMode(); }
  void SetMode(int mode);
  void EnableModeButton(int enable) { m_state.EnableModeButton(enable); }

  CTrackState& GetTrackState() { return m_state; }
  MCSlider& GetVolumeFader() { return m_volume; }
  MCDial& GetPanKnob() { return m_pan; }
  MCDial& GetChorusKnob() { return m_chorus; }
  MCDial& GetReverbKnob() { return m_reverb; }
  MCDial& GetExprKnob() { return m_expr; }
  CMeter& GetMeter() { return m_meter; }
  MCStaticEdit& GetNameEdit() { return m_name; }
  // The meter colour of the current mode and activity.
  COLORREF MeterColor() const;

  // Called by the buttons of the track state.
  void OnMuteClicked();
  void OnSoloClicked();
  void OnModeClicked();
  // The selection a click makes (1701 plain, 1702/1703 with Ctrl).
  void SelectByClick(BOOL ctrl);

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg int OnMouseActivate(CWnd*, UINT, UINT) { return MA_NOACTIVATE; }
  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
  afx_msg BOOL OnToolTipNotify(UINT id, NMHDR* pNMHDR, LRESULT* pResult);
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()

 private:
  enum { kPan, kChorus, kReverb, kExpr };
  // The knob's value, kept as set or as last turned: the knob itself holds
  // only 300 steps.
  void SetKnob(int knob, int value);
  void TakeKnob(int knob);
  MCDial& Knob(int knob) {
    return knob == kPan ? m_pan : knob == kChorus ? m_chorus : knob == kReverb ? m_reverb : m_expr;
  }
  void InitControls();

  CMixerWnd* m_pMixer;
  CTrackName m_name;
  CTrackState m_state;
  MCSlider m_volume;
  CMeter m_meter;
  MCDial m_pan, m_chorus, m_reverb, m_expr;
  int m_nKnobs[4] = {0, 0, 0, 0};
  int m_bSelected = 0;
  int m_nTrack = 0;
  ECBase* m_pElement = nullptr;
  ECPerformance* m_pPerformance = nullptr;
};

// The scrolling area of the strips.
class CTrackScrollView : public CWnd {
 public:
  explicit CTrackScrollView(CMixerWnd* mixer) : m_pMixer(mixer) {}
  BOOL CreateArea(CWnd* parent, UINT id);
  // Keeps exactly count strips, side by side, scrolled back to 0.
  void SetTrackCount(int count);
  int GetTrackCount() const { return (int)m_tracks.size(); }
  CTrack* GetTrack(int index) const {
    return index >= 0 && index < (int)m_tracks.size() ? m_tracks[(size_t)index] : nullptr;
  }
  CTrack* FindTrack(int number) const;
  void RemoveAll();
  void LayoutScrollBar();
  void ScrollTo(int offset);
  int GetScrollOffset() const { return m_nOffset; }
  int GetTotalWidth() const { return m_nTotalWidth; }
  // State notifications for the strips (3400-3411, MIDI tracks only).
  void OnTrackState(long code, SCTrack* state);
  void MarkSelection(ECPerformance* performance);

 protected:
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg int OnMouseActivate(CWnd*, UINT, UINT) { return MA_NOACTIVATE; }
  afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  int MaxOffset() const;
  CMixerWnd* m_pMixer;
  std::vector<CTrack*> m_tracks;
  int m_nOffset = 0;
  int m_nTotalWidth = 0;
};

// The master strip.
class CMasterArea : public CFormView {
  DECLARE_DYNAMIC(CMasterArea)
 public:
  explicit CMasterArea(CMixerWnd* mixer);
  BOOL CreateArea(CWnd* parent);

  float GetMasterVolume() const;
  void SetMasterVolume(float volume);
  void SetSpeed(double speed);
  void SetTempo(double tempo);
  void SendMasterState(int code, int value);
  // The master meter, when the layout has one.
  void SetLevel(float level) {
    if (m_meter.m_hWnd) m_meter.SetLevel(level, 1);
  }
  void ResetLevel() {
    if (m_meter.m_hWnd) m_meter.ResetLevel(1);
  }
  void SetMidiInLamp(int on);
  void OnMasterState(long code, SCMaster* state);
  // The typed tempo (end of edit of the tempo field).
  void OnTempoEntered();

  MCSlider& GetVolumeFader() { return m_volume; }
  MCSlider& GetSpeedFader() { return m_speed; }
  MCStaticEdit& GetTempoEdit() { return m_tempo; }
  CMeter& GetMeter() { return m_meter; }
  MCButton2& GetLamp() { return m_lamp; }
  MCButton2& GetThru() { return m_thru; }
  MCButton& GetPreset(int index) { return m_presets[index]; }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg int OnMouseActivate(CWnd*, UINT, UINT) { return MA_NOACTIVATE; }
  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
  afx_msg BOOL OnToolTipNotify(UINT id, NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg LRESULT OnHelpHitTest(WPARAM, LPARAM);
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()

 private:
  CMixerWnd* m_pMixer;
  MCSlider m_volume, m_speed;
  MCStaticEdit m_tempo;
  CMeter m_meter;
  MCButton m_presets[5];
  MCButton2 m_thru, m_lamp;
  double m_dTempo = 0;
};

// The mixer tool window.
class CMixerWnd : public MCToolWnd {
 public:
  enum { kTimerId = 6144, kTimerPeriod = 100 };
  CMixerWnd(CWnd* frame, CWnd* client);
  ~CMixerWnd() override;

  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  CSize CalcDynamicLayout(int nLength, DWORD nMode) override;
  BOOL InitToolLayout(CWnd* parent, UINT id) override;
  void LoadPrefs(LPCSTR section) override;
  void SavePrefs(LPCSTR section) override;
  virtual CSize SizeToMdi();
  virtual void OnUpdate(long code, SCBase* state);
  virtual void OnInitialUpdate();
  virtual LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);
  CSequence* GetSequence() const { return m_pSequence; }
  int GetState() const { return 1; }
  static int GetMixerMode() { return s_nMixerMode; }
  static void SetMixerMode(int mode) { s_nMixerMode = mode; }
  void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}

  MCOpusDoc* GetDocument() const { return m_pDocument; }
  ECConductor* GetConductor() const { return m_pConductor; }
  CTrackScrollView& GetStripArea() { return m_tracks; }
  CMasterArea* GetMasterArea() const { return m_pMaster; }
  MCButton& GetLayoutButton(int mode) { return m_layoutButtons[mode]; }
  CSize GetFloatingSize() const { return m_sizeFloating; }
  CSize GetDockedSize() const { return m_sizeDocked; }
  int GetFloatWidth() const { return m_sizeFloating.cx; }
  int GetMidiInHandle() const { return m_nMidiIn; }
  UINT_PTR GetTimer() const { return m_nTimer; }
  // One level-timer tick (what WM_TIMER of the mixer's timer runs).
  void OnTrackTimer();
  // Counts of rebuilds, for tests: whole rebuilds and single strips.
  int GetRebuildCount() const { return m_nRebuilds; }
  int GetStripUpdateCount() const { return m_nStripUpdates; }
  // The layout a profile value names (outside 0..2: normal) and the meter
  // factor it gives (not finite or outside 0..1: 0.75).
  static int CheckedLayout(int mode);
  static float CheckedFactor(float factor);

  // The static sizes of the last strip and master area made.
  static CSize s_sizeStrip;
  static CSize s_sizeMaster;

  // Protected in spirit; public for the strips and tests.
  void UpdateLayout(int redraw);
  void UpdateDocument(MCOpusDoc* doc, int update);
  void ClearTracks();
  void UpdateTracks();
  void UpdateTrack(int track);
  // The tempo in force at the play position, the user speed applied.
  double TempoAtPlayPosition() const;
  void EnableModeButtons(int enable);
  void StartTrackTimer();
  void StopTrackTimer();
  void ResetMeters();
  void OnLayout(UINT id);
  static int MidiInputProc(DWORD_PTR user, int device, CMDEventData* data);
  void OnMidiInput();
  int IsLampLit() const;
  // The floating width for a length, by whole strips and the master.
  int FloatWidthFor(int length) const;

 protected:
  void OnAdd(CCAdd* command, std::map<int, int>& tracks);
  void OnEdit(CCEdit* command, std::map<int, int>& tracks);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg LRESULT OnCommandHelpMsg(WPARAM wParam, LPARAM lParam) { return OnCommandHelp(wParam, lParam); }
  afx_msg LRESULT OnHelpHitTestMsg(WPARAM wParam, LPARAM lParam) { return OnHelpHitTest(wParam, lParam); }
  DECLARE_MESSAGE_MAP()

 private:
  void LayoutChildren();
  void ClampFloatWidth();

  CWnd* m_pFrame;
  CWnd* m_pClient;
  MCButton m_layoutButtons[3];
  CTrackScrollView m_tracks;
  CMasterArea* m_pMaster = nullptr;
  MCOpusDoc* m_pDocument = nullptr;
  CSequence* m_pSequence = nullptr;
  ECConductor* m_pConductor = nullptr;
  CMeterLevelMgr* m_pLevels = nullptr;
  UINT_PTR m_nTimer = 0;
  int m_nLampCount = 0;
  int m_nMidiIn = 0;
  // Set by the MIDI-in callback on the device thread, taken by the timer.
  std::atomic<int> m_bMidiInput{0};
  CSize m_sizeDocked{600, 150};
  CSize m_sizeFloating{400, 150};
  int m_nRebuilds = 0;
  int m_nStripUpdates = 0;
  static int s_nMixerMode;
};
