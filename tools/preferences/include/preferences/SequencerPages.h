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
