// The "Insert Chord" dialog: root and optional bass from letter and
// accidental lists, the chord type from the chord list or a suffix typed
// by hand, name and chart styles, the bass placement and a live preview.
// The choices are kept in "\PlugIns\Views\Music Score\Chord" whichever
// button closes the dialog.
#pragma once

#include "interface/controls/MCButton.h"
#include "interface/controls/MCChoiceLists.h"
#include "interface/controls/MCMusicButton.h"
#include "platform/framework.h"

class ECChordSymbol;

class CChordDialog : public CDialog {
 public:
  enum {
    IDD = 13630,
    IDC_ROOT_LETTER = 13631,
    IDC_ROOT_ACCIDENTAL = 13632,
    IDC_BASS_LETTER = 13633,
    IDC_BASS_ACCIDENTAL = 13634,
    IDC_CHART = 13635,
    IDC_NAME = 13636,
    IDC_AFTER_ROOT = 13637,
    IDC_BELOW_ROOT = 13638,
    IDC_CHORD_LIST = 13639,
    IDC_SUFFIX = 13640,
    IDC_SYMBOL_MENU = 13641,
    IDC_PREVIEW = 13642,
    IDM_SYMBOLS = 13641,
    ID_SYMBOL_FIRST = 42000,
    ID_SYMBOL_LAST = 42007,
  };

  explicit CChordDialog(CWnd* parent = nullptr);
  ~CChordDialog() override;

  // Runs the dialog; on "&Insert" a copy of the preview's symbol with its
  // display data (the caller owns it), otherwise null.
  ECChordSymbol* RunChordDialog();

  BOOL OnInitDialog() override;
  // Tips of the controls: the string of the control's id.
  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;

  int GetRoot() const { return m_nRoot; }
  int GetBass() const { return m_nBass; }
  int GetFlavor() const { return m_nFlavor; }
  int GetStyle() const { return m_nStyle; }
  int GetOrientation() const { return m_nOrientation; }
  const CString& GetSuffix() const { return m_strSuffix; }
  MCMusicButton& GetPreview() { return m_preview; }

  // The key code of a letter row (0 none, 1-7 "A" to "G") and an accidental
  // column (0 sharp, 1 natural, 2 flat); 0 outside the table.
  static int KeyCode(int row, int column);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdatePreview();
  void SavePreferences();

  void OnTakeValues();
  void OnRefresh();
  void OnTypeChosen();
  void OnSuffixEdited();
  void OnSymbol(UINT id);
  void OnDestroy();
  BOOL OnToolTipNotify(UINT id, NMHDR* hdr, LRESULT* result);
  DECLARE_MESSAGE_MAP()

  unsigned m_bInitialised : 1;
  unsigned m_bLoading : 1;
  int m_nRoot;
  int m_nBass;
  int m_nFlavor;
  int m_nStyle;
  int m_nOrientation;
  CString m_strSuffix;
  MCChordList m_chordList;
  MCMusicButton m_preview;
  CMenu m_symbolMenu;
  MCMenuButton m_symbolButton;
};
