// "Edit Track Layout": the track view's layout dialog. It edits the
// selected track layout's staff, symbol and lyric spacing, its measure
// numbers and width and its six fonts; OK writes them into a copy of the
// layout through one layout edit, one undo step "Edit Layout". Cancel
// changes nothing.
#pragma once

#include "grafton/CLayoutDlg.h"
#include "interface/controls/MCSpinEdit.h"
#include "platform/framework.h"

class ECConductor;
class ECPerformance;
class MCLayout;
class MCLayoutMgr;
class MCOpusDoc;

class CTrackLayoutDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  enum : UINT {
    IDD = 13800,
    IDC_LEDGER_ABOVE = 13753,  // to 13759: ledger above, below, between,
                               // symbols above, below, lyrics above, below
    IDC_FONTS = 13781,
    IDC_SAMPLE = 13782,
    IDC_CHANGE_FONT = 13784,
    IDC_MEASURE_NUMBERS = 13789,
    IDC_NUMBER_POSITION = 13790,
    IDC_MEASURE_WIDTH = 13801,
  };
  enum { kSpacings = 7 };

  explicit CTrackLayoutDlg(CWnd* parent = nullptr);
  ~CTrackLayoutDlg() override;

  // Runs the dialog on the layout; IDCANCEL (2) at once, showing nothing,
  // without a document, its performance or its conductor.
  int EditLayout(MCOpusDoc* document, MCLayout* layout);
  // The six fonts of the layout, or of the preferences without one.
  void LoadFonts(MCLayout* layout);
  void DeleteFonts();
  // The controls into the members, then the members into the layout; the
  // measure count becomes 1.
  void ApplyToLayout(MCLayout* layout);
  void ShowFontSample(int index);
  // "Face, N-point Style " at the dialog's pixels per inch; empty without a
  // font.
  void FormatFontName(CFont* font, CString& out);

  BYTE GetSpacing(int i) const { return i >= 0 && i < kSpacings ? m_bySpacing[i] : 0; }
  int GetFontCount() const { return (int)m_aFonts.GetSize(); }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnMeasureNumbers();
  afx_msg void OnFontSelected();
  afx_msg void OnChangeFont();

  BYTE m_bReady = 0;
  BYTE m_bySpacing[kSpacings] = {};
  int m_bDisplayMeasureNum = 0;
  int m_nMeasureNumPos = -1;
  int m_nMeasureWidth = -1;
  CArray<FONTINFO, FONTINFO&> m_aFonts;
  CListBox m_wndFonts;
  MCSpinEdit m_wndSpin[kSpacings + 1];
  CFont m_sampleFont;
  MCOpusDoc* m_pDoc = nullptr;
  MCLayoutMgr* m_pMgr = nullptr;
  MCLayout* m_pLayout = nullptr;
  ECPerformance* m_pPerf = nullptr;
  ECConductor* m_pConductor = nullptr;
};
