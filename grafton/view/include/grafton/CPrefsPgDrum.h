// The percussion page of the notation preference sheet: an editor of one
// entry at a time of the percussion map, how a MIDI drum note is notated
// (staff degree 0-24, notehead 0 normal .. 7 none, voice 0-7).
//
// Mode 0 starts from a drum (a MIDI pitch) and shows its notation; mode 1
// starts from a notation (degree and notehead) and finds the drum mapped to
// exactly that, leaving the pitch empty when none is.
//
// Saving writes the entry on display into the user's own copy of the map,
// "PercussionMap.INI" in the profile folder (made from the shipped map of
// the program's "Instruments" folder the first time), never into the shared
// shipped file, and reloads the map. "&Test" plays the pitch on the
// metronome's device and channel ("Sequencer\Midi\Metronome" "Device" 0,
// "Channel" 10); a channel outside 1-16 or a device that does not exist
// plays nothing.
#pragma once

#include "interface/controls/MCButton.h"
#include "interface/controls/MCMusicButton.h"
#include "interface/controls/MCNoteEdit.h"
#include "interface/controls/MCSpinEdit.h"
#include "interface/pages/MCMusicPage.h"
#include "platform/framework.h"

class ECMeasure;

class CPrefsPgDrum : public MCPrefsPage {
  DECLARE_DYNCREATE(CPrefsPgDrum)
  DECLARE_MESSAGE_MAP()

 public:
  enum {
    IDD = 13460,
    IDC_NAME_GROUP = 13461,
    IDC_PITCH = 13462,
    IDC_TEST = 13463,
    IDC_PREVIEW = 13464,
    IDC_MODE = 13465,
    IDC_NOTATION_GROUP = 13466,
    IDC_DEGREE = 13467,
    IDC_NOTEHEAD = 13468,
    IDC_VOICE = 13469,
    IDS_NAME_GROUP_FIRST = 13475,      // by mode: 13475, 13476
    IDS_NOTATION_GROUP_FIRST = 13477,  // by mode: 13477, 13478
    IDS_NO_MAP = 13338,
  };
  enum { kNoPitch = -1 };

  CPrefsPgDrum();
  ~CPrefsPgDrum() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void LoadPrefs() override;
  void SavePrefs() override;

  // The user's copy of the map: "PercussionMap.INI" in the profile folder.
  static CString UserMapPath();
  // The shipped map: "PercussionMap.INI" in the "Instruments" folder beside
  // the program, as the file system spells it; empty when there is none.
  static CString ShippedMapPath();
  // Plays a pitch on a device and channel (1-16) as the test note does;
  // FALSE (nothing sent) for a bad channel or pitch, a device that does not
  // exist or no media manager.
  static BOOL PlayTestNote(int device, int channel, int pitch);

  int GetPitch() const { return m_nPitch; }
  int GetDegree() const { return m_nDegree; }
  int GetNotehead() const { return m_nNotehead; }
  int GetVoice() const { return m_nVoice; }
  int GetMode() const { return m_nMode; }
  ECMeasure* GetPreviewMeasure() const { return m_pMeasure; }

 protected:
  afx_msg void OnPitchChanged();
  afx_msg void OnDegreeChanged();
  afx_msg void OnNoteheadChanged();
  afx_msg void OnVoiceChanged();
  afx_msg void OnMode();
  afx_msg void OnTest();

  // Clef and note of the preview measure, made once.
  void BuildPreview();
  // Degree, notehead and stem of the preview note from the page's values.
  void UpdatePreview();
  // Degree, notehead and voice of the pitch from the map.
  void ReadMapEntry();
  // The pitch and (or) degree and notehead; the voice always.
  void Show(BOOL pitch, BOOL notation);
  // The group captions of the mode.
  void ShowMode();
  // In mode 1: the drum mapped to exactly the degree and notehead, or none.
  void FindDrum();

  BOOL m_bInitialized = FALSE;
  BOOL m_bFilling = FALSE;
  int m_nPitch = 35;  // kNoPitch when no drum matches
  int m_nDegree = 1;
  int m_nNotehead = 0;
  int m_nVoice = 0;
  int m_nMode = 0;

  MCNoteEdit m_pitch;
  MCMusicButton m_preview;
  MCButton m_mode;
  MCSpinEdit m_degree;
  CComboBox m_notehead;
  CComboBox m_voice;
  ECMeasure* m_pMeasure = nullptr;
};
