// The pages of the sequencer category: MIDI output, input, thru, wave audio,
// metronome and sync, and the input-routing dialog of the MIDI In page.
#pragma once

#include "interface/controls/MCButton.h"
#include "interface/controls/MCDeviceBox.h"
#include "interface/controls/MCTrackBox.h"
#include "interface/pages/MCMusicPage.h"
#include "platform/framework.h"

// A test note (pitch 69, velocity 127, channel 1) on the MIDI output, for
// the duration; the switch that sends all output to the default device is
// off for the call, so that the note reaches that device.
void PrefsTestNote(int device, DWORD durationMs);

class CPrefsPgMidiPlay : public MCPrefsPage {
  DECLARE_DYNCREATE(CPrefsPgMidiPlay)
  DECLARE_MESSAGE_MAP()
 public:
  CPrefsPgMidiPlay();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void LoadPrefs() override;
  void SavePrefs() override;

  int m_bThinControllers = 0;
  int m_bThinPitchBend = 0;
  int m_bThinAftertouch = 0;
  int m_bAutoMute = 1;
  int m_bPlayDefault = 0;
  int m_nDevice = 0;

 protected:
  afx_msg void OnEventsChanged(NMHDR* hdr, LRESULT* result);
  afx_msg void OnChange();
  afx_msg void OnTest();
  afx_msg void OnDeviceProps();
  afx_msg void OnDeviceChange();
  BOOL m_bLoaded = FALSE;
  MCCheckList m_events;
  MCDeviceList m_devices;
  MCButton m_test;
};

class CPrefsPgMidiThru : public MCPrefsPage {
  DECLARE_DYNCREATE(CPrefsPgMidiThru)
  DECLARE_MESSAGE_MAP()
 public:
  CPrefsPgMidiThru();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void LoadPrefs() override;
  void SavePrefs() override;

  int m_nDevice = 0;
  int m_nChannel = 0;  // 0 keeps the incoming channel, n is channel n
  int m_bAutoSetRecord = 1;
  int m_bAutoSetSelect = 1;

 protected:
  afx_msg void OnAutoSetRecord();
  afx_msg void OnAutoSetSelect();
  afx_msg void OnChange();
  afx_msg void OnTest();
  BOOL m_bSetUp = FALSE;
  MCButton m_test;
  MCDeviceList m_devices;
};

class CPrefsPgSync : public MCPrefsPage {
  DECLARE_DYNCREATE(CPrefsPgSync)
  DECLARE_MESSAGE_MAP()
 public:
  CPrefsPgSync();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void LoadPrefs() override;
  void SavePrefs() override;
  // Recalculates the bar, beat and tick times of every open document's
  // meters for the global resolution; the number of meter envelopes done.
  static int RecalculateOpenDocuments();

  int m_nSyncMode = 0;
  int m_nBufferMode = 0;
  int m_nPPQ = 0;

 protected:
  afx_msg void OnChange();
  afx_msg void OnChangePPQ();
};

class CPrefsPgMidiRecord : public MCPrefsPage {
  DECLARE_DYNCREATE(CPrefsPgMidiRecord)
  DECLARE_MESSAGE_MAP()
 public:
  CPrefsPgMidiRecord();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void LoadPrefs() override;
  void SavePrefs() override;

  int m_bQuantization = 0;

 protected:
  afx_msg void OnEventsChanged(NMHDR* hdr, LRESULT* result);
  afx_msg void OnChange();
  afx_msg void OnQuantSettings();
  afx_msg void OnRecordConfig();
  BOOL m_bInitialized = FALSE;
  BOOL m_bLoaded = FALSE;
  MCCheckList m_events;
  MCDeviceList m_devices;
};

class MCNoteEdit;
class MCSpinEdit;

// How live MIDI input is spread over tracks and voices while recording.
// Its keys are written by the MIDI In page when the dialog ends with OK.
class CInputRouting : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CInputRouting(CWnd* parent = nullptr);
  ~CInputRouting() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  // Reads the four keys; values out of range read as their defaults.
  void LoadSettings();
  // Writes the four keys.
  void SaveSettings() const;

  int m_nConfig = 0;       // 0..6
  int m_nSplitPitch = 60;  // MIDI key
  int m_nLowChannel = 1;   // combo index: channel - 1
  int m_bIgnoreDevice = 1;

 protected:
  afx_msg void OnConfig(UINT id);
  void ApplyEnabling();
  BOOL m_bInitialized = FALSE;
  MCNoteEdit* m_pSplit = nullptr;
  CComboBox m_lowChannel;
};

// The wave format codes 0..13: 8,000, 11,025, 22,050 and 44,100 Hz.
// The rate group of a code (0..3), -1 outside the codes.
int PrefsWaveRateGroup(int code);

class CPrefsPgWaveAudio : public MCPrefsPage {
  DECLARE_DYNCREATE(CPrefsPgWaveAudio)
  DECLARE_MESSAGE_MAP()
 public:
  CPrefsPgWaveAudio();
  ~CPrefsPgWaveAudio() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void LoadPrefs() override;
  void SavePrefs() override;
  void OnCancel() override;
  // Sets the format on every wave output (input) device; -1 the member's.
  // FALSE, with a message, when the device layer refuses it.
  BOOL SetOutputFormat(int code);
  BOOL SetInputFormat(int code);
  void UpdateInputFormats();

  int m_nOutputDevice = 0;
  int m_nOutputFormat = 0;
  int m_nInputDevice = 0;
  int m_nInputFormat = 0;
  int m_nTrackCount = 0;
  int m_nOutputFormatAtLoad = 0;
  int m_nTrackCountAtLoad = 0;
  int m_bMatchFormats = 0;
  int m_bAutoTracks = 0;

 protected:
  afx_msg void OnChangeFormatOut();
  afx_msg void OnChange();
  afx_msg void OnTrackCountAuto();
  afx_msg void OnTest();
  BOOL m_bInitialized = FALSE;
  MCDeviceList m_outputs;
  MCDeviceList m_inputs;
  MCButton m_test;
  MCSpinEdit* m_pTracks = nullptr;
  CComboBox m_outFormats;
  CComboBox m_inFormats;
};

class CPrefsPgMetronome : public MCPrefsPage {
  DECLARE_DYNCREATE(CPrefsPgMetronome)
  DECLARE_MESSAGE_MAP()
 public:
  CPrefsPgMetronome();
  ~CPrefsPgMetronome() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void LoadPrefs() override;
  void SavePrefs() override;
  void CheckEnable();
  // The pitch fields: 1 primary, 2 secondary.
  MCNoteEdit* GetPitchEdit(int which) const { return which == 1 ? m_pPitch1 : m_pPitch2; }

  int m_bPlay = 0;
  int m_bRecord = 0;
  int m_nSource = -1;
  int m_nPitch1 = 0;
  int m_nPitch2 = 0;
  int m_nVelocity1 = 0;
  int m_nVelocity2 = 0;
  int m_nDevice = 0;
  int m_nChannel = 0;

 protected:
  afx_msg void OnChange();
  afx_msg void OnSource();
  afx_msg void OnChangeValue();
  afx_msg void OnChangeChannel();
  afx_msg void OnTestPrimary();
  afx_msg void OnTestSecondary();
  void SetNoteFormats();
  void TestNote(int pitch, int velocity);
  BOOL m_bInitialized = FALSE;
  BOOL m_bButtons = FALSE;
  // Set while the controls are filled: their change notices are not edits.
  BOOL m_bFilling = FALSE;
  MCDeviceBox m_device;
  MCNoteEdit* m_pPitch1 = nullptr;
  MCNoteEdit* m_pPitch2 = nullptr;
  MCSpinEdit* m_pVelocity1 = nullptr;
  MCSpinEdit* m_pVelocity2 = nullptr;
  MCSpinEdit* m_pChannel = nullptr;
  MCButton m_primary;
  MCButton m_secondary;
};
