// The notation page of the notation preference sheet: the smallest note
// value that played or loaded MIDI is notated with, whether and which
// tuplets are looked for, the share of a note's value it is held for, and
// whether notes are drawn while recording. The values live in
// "Settings\Notation" ("Resolution" 64, "Tuplets" -1, "TupletUnit" 3,
// "Duration" 95) and "Settings" ("DrawNotes" 1).
//
// Resolution counts a quarter note as 256: 256, 128, 64, 32, 16 and 8 are
// slider positions 0 to 5 (quarter to 128th). Tuplets is -1 (none) or the
// index of the type list (0 duplets .. 9 groups of eleven); the tuplet unit
// indexes the note list (0 whole .. 6 64th).
#pragma once

#include "interface/controls/MCMusicButton.h"
#include "interface/pages/MCMusicPage.h"
#include "platform/framework.h"

class ECNote;

// Adds the sheet's two page records, category 3 (notation) with order 120:
// this page, then the percussion page. Only the first call adds them (a
// record added twice would show its page twice). Returns 2.
int AddNotationPrefsPages();

class CPrefsPgNotation : public MCPrefsPage {
  DECLARE_DYNCREATE(CPrefsPgNotation)
  DECLARE_MESSAGE_MAP()

 public:
  enum {
    IDD = 13440,
    IDC_RESOLUTION = 13441,
    IDC_PREVIEW = 13442,
    IDC_RESOLUTION_LABEL = 13443,
    IDC_TUPLETS = 13444,
    IDC_TUPLET_TYPE = 13445,
    IDC_TUPLET_NOTE = 13446,
    IDC_DURATION_BAR = 13447,
    IDC_DURATION = 13448,
    IDC_DRAW_NOTES = 13449,
    IDS_RESOLUTION_FIRST = 13450,  // "Quarter Note" .. 13455 "128th Note"
  };

  CPrefsPgNotation();
  ~CPrefsPgNotation() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void LoadPrefs() override;
  void SavePrefs() override;

  // Slider position 0-5 of a resolution; -1 for any other value.
  static int PositionOfResolution(int resolution);

  int GetResolution() const { return m_nResolution; }
  int GetTuplets() const { return m_nTuplets; }
  int GetTupletUnit() const { return m_nTupletUnit; }
  int GetDuration() const { return m_nDuration; }
  ECNote* GetPreviewNote() const { return m_pPreview; }

 protected:
  afx_msg LRESULT OnHScrollMessage(WPARAM wParam, LPARAM lParam);
  void OnHScroll(UINT code, UINT pos, HWND from);
  afx_msg void OnTupletsClicked();
  afx_msg void OnTupletType();
  afx_msg void OnTupletNote();
  afx_msg void OnDurationKillFocus();
  afx_msg void OnDrawNotes();

  // Slider, label and preview of a resolution; nothing for one that is not
  // a slider position.
  void ShowResolution();
  // Check, combo selections and their enabled state.
  void ShowTuplets();
  // Scroll position and the edit's number.
  void ShowDuration();
  // The edit's number, clamped to 1-100.
  int ReadDurationEdit() const;

  int m_nResolution = 256;
  int m_nTuplets = -1;
  int m_nTupletUnit = 3;
  int m_nDuration = 95;
  int m_bDrawNotes = 0;
  BOOL m_bInitialized = FALSE;

  CSliderCtrl m_slider;
  MCMusicButton m_preview;
  CStatic m_label;
  CButton m_tuplets;
  CComboBox m_tupletType;
  CComboBox m_tupletNote;
  CScrollBar m_durationBar;
  CEdit m_durationEdit;
  ECNote* m_pPreview = nullptr;
};
