// The layout pages of measures ("&Staff" and "&System"), and the appearance
// pages of meters, lyrics, lyric blocks, tempo marks (with three forms),
// texts, slurs, ties and tuplets. They follow the field states of the other
// notation pages; the layout pages write through the layout command (3004),
// one item per page and per system, and the notation view lays the score
// out again when it is applied.
#pragma once

#include <vector>

#include "interface/controls/MCButton.h"
#include "interface/controls/MCMusicButton.h"
#include "interface/controls/MCSpinEdit.h"
#include "interface/pages/MCInspectorPage.h"
#include "penwork/PenworkPages.h"
#include "platform/framework.h"

class ECMeter;
class ECPerformance;
class MCLayout;
class MCLayoutMgr;
class MCPage;
class MCSystem;

namespace penwork {

// Where a measure stands in the selected layout: null members when the score
// has no conductor staff data, no selected layout, or no page or system at
// the measure's time.
struct LayoutPlace {
  MCLayoutMgr* mgr = nullptr;
  MCLayout* layout = nullptr;
  MCPage* page = nullptr;
  int pageIndex = -1;
  MCSystem* system = nullptr;
  int systemIndex = -1;
};
// The selected layout (mgr and layout) of a performance; FALSE without.
BOOL FindLayout(ECPerformance* performance, LayoutPlace& place);
// The layout, page and system of a measure; FALSE when any is missing.
BOOL FindMeasurePlace(ECPerformance* performance, ECBase* measure, LayoutPlace& place);
// The lyric-block system that holds a lyric block: the blocks of the score
// in tree order fill the lyric-block systems, each as many as its count.
BOOL FindLyricBlockPlace(ECPerformance* performance, ECBase* block, LayoutPlace& place);
// The performance of a page's or form's document, or null.
ECPerformance* DocumentPerformance(CWnd* pageOrForm);
// The nearest ancestor of an event id (the element itself included), or null.
ECBase* AncestorOf(ECBase* element, int eventId);
// Reads a whole number typed into an edit: FALSE for an empty text, text
// that is not a number, or a number outside lo..hi.
BOOL ParseWhole(const CString& text, int lo, int hi, int& value);
// The parts of a typed meter, split at space, ",", "+", ":" and ";"; FALSE
// when a part is not a number or lies outside 1..255 (a byte would wrap
// it) or when there is no part.
BOOL ParseMeterList(const CString& text, CByteArray& out);
// The parts joined with "+".
CString FormatMeterList(const CByteArray& parts);

}  // namespace penwork

// A spin edit's value checked against its range when the page saves: a
// number typed outside it (which the spin's 16 bits and the stored 6-, 7-
// and 8-bit fields would wrap) fails the exchange with the range message,
// and nothing is written.
void PExchangeSpin(CDataExchange* pDX, MCSpinEdit& edit, int id, BOOL check, int lo, int hi, int& value);

// "&System": measures per system, systems per page and the vertical
// alignment of the systems on the page, for the measures' systems and pages.
class PCsvSystemPage : public PCsvPage {
  DECLARE_DYNCREATE(PCsvSystemPage)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kMeasures = 0, kSystems = 1, kAlign = 2 };
  // The alignment codes of the button's four states.
  static const int kAlignCodes[4];
  PCsvSystemPage();
  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  int m_nMeasures = 0, m_nSystems = 0, m_nAlign = 0;
  MCSpinEdit& GetMeasuresEdit() { return m_wndMeasures; }
  MCSpinEdit& GetSystemsEdit() { return m_wndSystems; }
  MCButton& GetAlignButton() { return m_wndAlign; }

 protected:
  afx_msg void OnMeasures();
  afx_msg void OnSystems();
  afx_msg void OnAlign();
  MCSpinEdit m_wndMeasures, m_wndSystems;
  MCButton m_wndAlign;
};

// "&Staff": the spacing of the measure's staff within its system.
class PCsvSpacing : public PCsvPage {
  DECLARE_DYNCREATE(PCsvSpacing)
  DECLARE_MESSAGE_MAP()
 public:
  enum {
    kAbove = 0,
    kBelow = 1,
    kBetween = 2,
    kStaffKind = 3,
    kSymbolsAbove = 4,
    kSymbolsBelow = 5,
    kLyricsBelow = 6,
    kLyricsAbove = 7
  };
  PCsvSpacing();
  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  // The control and range of a field (none for the staff kind).
  static int ControlOf(int field);
  static int UpperOf(int field);
  int m_values[8] = {};

 protected:
  afx_msg void OnChange(UINT id);
  MCSpinEdit m_wndEdits[8];
};

// The meter page: six common meters and a typed one, the numbers shown in
// their place and the metric divisions.
class PCsvMeter : public PCsvPage {
  DECLARE_DYNCREATE(PCsvMeter)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kMeter = 0, kDisplay = 1, kDivisions = 2 };
  struct Prototype {
    int numerator, denominator, type;
  };
  static const Prototype kPrototypes[7];
  PCsvMeter();
  ~PCsvMeter() override;
  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  // A changed meter is one add per selected meter, in time order, in one
  // undo step; the display edits go with the adds or, without a meter
  // change, into one data edit.
  void UpdateEvents() override;
  void DoDataExchange(CDataExchange* pDX) override;
  // Rebuilds button 07 from the two typed texts; FALSE when they make no
  // valid meter (the button and the meter field are left as they were).
  BOOL RebuildTyped();
  MCMusicButton& GetButton(int i) { return m_wndButtons[i]; }

  int m_nIndex = -1;
  int m_nNumerator = 4, m_nDenominator = 4;
  CByteArray m_numerators, m_denominators;
  int m_nDisplay = 0, m_nDisplayNumerator = -1, m_nDisplayDenominator = -1;
  int m_nDivisions = 0;

 protected:
  afx_msg void OnButton(UINT id);
  afx_msg void OnTyped();
  afx_msg void OnDisplayNumber();
  afx_msg void OnDisplay();
  afx_msg void OnDivisions();
  void SelectButton(int index);
  // Applies the display and division fields to a meter's notation data.
  void ApplyDisplay(ECMeter* meter, class DCsvMeter* data);
  MCMusicButton m_wndButtons[7];
  MCCheckBox m_wndDivisions;
};

// What the lyric, lyric block and text pages share: the text edit in which
// Enter breaks the line, the style toggles, the alignment buttons and the
// preview font that shows the text in the edit.
class PCsvTextStyle : public PCsvPage {
  DECLARE_DYNAMIC(PCsvTextStyle)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kText = 0, kBold = 1, kItalic = 2, kUnderline = 3, kAlign = 4 };
  PCsvTextStyle(UINT templateId, int fields, const int (&alignValues)[3], int styleButtons);
  ~PCsvTextStyle() override;
  BOOL InitPage() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  // The preview font's description; height 0 before the first build.
  LOGFONT GetPreviewFont() const;
  int GetPreviewBuilds() const { return m_nBuilds; }

  CString m_strText;
  int m_nStyle[4] = {};  // bold, italic, underline, frame: 0, 1, or 2 mixed
  int m_nAlign = -1;

 protected:
  afx_msg void OnText();
  afx_msg void OnStyle(UINT id);
  afx_msg void OnAlignButton(UINT id);
  // The preview font of the fields, unless one of them is mixed.
  virtual BOOL PreviewMixed() const;
  virtual void FillPreviewFont(LOGFONT& font);
  void RebuildPreview();
  void ExchangeStyle(CDataExchange* pDX);
  void LoadStyleFields(int bold, int italic, int underline);
  void ResetStyleControls();
  // The field of a style slot (bold, italic, underline, frame).
  virtual int StyleField(int slot) const { return kBold + slot; }

  PValueTable m_alignTable;
  int m_nStyleButtons;
  CEdit m_wndText;
  MCButton m_wndStyle[4];
  MCButton m_wndAlign[3];
  CFont* m_pFont = nullptr;
  int m_nBuilds = 0;
};

class PCsvLyric : public PCsvTextStyle {
  DECLARE_DYNCREATE(PCsvLyric)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kLocation = 5, kSpacing = 6 };
  static const int kAlignValues[3];
  static const int kLocationValues[3];
  PCsvLyric();
  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  // The kind label's text for the kind and verse read.
  CString KindLabel() const;
  int m_nKind = -1, m_nVerse = -1, m_nLocation = -1, m_nSpacing = 0;

 protected:
  void FillPreviewFont(LOGFONT& font) override;
  afx_msg void OnLocation();
  MCCheckBox m_wndSpacing;
  PFieldStates m_kindStates{2};  // kind and verse, shown only
};

class PCsvLyricBlockPage : public PCsvTextStyle {
  DECLARE_DYNCREATE(PCsvLyricBlockPage)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kBlocks = 5 };
  static const int kAlignValues[3];
  PCsvLyricBlockPage();
  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  int m_nBlocks = 1;

 protected:
  void FillPreviewFont(LOGFONT& font) override;
  afx_msg void OnBlocks();
  MCSpinEdit m_wndBlocks;
};

class PCsvText : public PCsvTextStyle {
  DECLARE_DYNCREATE(PCsvText)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kLocation = 5, kFrame = 6, kSize = 7 };
  static const int kAlignValues[3];
  PCsvText();
  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  int m_nKind = -1, m_nLocation = -1, m_nSize = 12;

 protected:
  BOOL PreviewMixed() const override;
  void FillPreviewFont(LOGFONT& font) override;
  int StyleField(int slot) const override { return slot == 3 ? kFrame : kBold + slot; }
  afx_msg void OnLocation();
  afx_msg void OnSize();
  afx_msg void OnAlignText(UINT id);
  CStatic m_wndKind;
  MCSpinEdit m_wndSize;
};

// The tempo forms: a constant tempo (text and the beat of its metronome
// figure), a gradual change (text and a dashed line) and a pause (above or
// below the staff).
class PCsvTempoConstant : public MCInspectorForm {
  DECLARE_DYNAMIC(PCsvTempoConstant)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kText = 0, kBeat = 1 };
  static const float kBeats[5];
  explicit PCsvTempoConstant(MCInspectorPage* page);
  ~PCsvTempoConstant() override;
  BOOL InitForm() override;
  void UpdateForm() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  PFieldStates& GetStates() { return m_states; }
  CString m_strText;
  float m_fBeat = -1.0f;

 protected:
  afx_msg void OnText();
  afx_msg void OnBeat(UINT id);
  PFieldStates m_states{2};
  MCMusicButton m_wndButtons[6];
  BOOL m_bLoading = FALSE;
};

class PCsvTempoGradual : public MCInspectorForm {
  DECLARE_DYNAMIC(PCsvTempoGradual)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kText = 0, kDashed = 1 };
  explicit PCsvTempoGradual(MCInspectorPage* page);
  BOOL InitForm() override;
  void UpdateForm() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  PFieldStates& GetStates() { return m_states; }
  CString m_strText;
  int m_nDashed = 0;

 protected:
  afx_msg void OnText();
  afx_msg void OnDashed();
  PFieldStates m_states{2};
  MCCheckBox m_wndDashed;
  BOOL m_bLoading = FALSE;
};

class PCsvTempoPause : public MCInspectorForm {
  DECLARE_DYNAMIC(PCsvTempoPause)
  DECLARE_MESSAGE_MAP()
 public:
  explicit PCsvTempoPause(MCInspectorPage* page);
  void UpdateForm() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  PFieldStates& GetStates() { return m_states; }
  int m_nPlace = -1;

 protected:
  afx_msg void OnPlace();
  PFieldStates m_states{1};
};

class PCsvTempo : public MCInspectorFormPage {
  DECLARE_DYNCREATE(PCsvTempo)
 public:
  PCsvTempo();
  // 21..23 gradual (1), 24..26 and 29 pause (2), any other constant (0).
  static int FormOfKind(int kind);
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void UpdateEvents() override;
};

class PCsvSlur : public PCsvPage {
  DECLARE_DYNCREATE(PCsvSlur)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kPlace = 0, kStyle = 1, kLeft = 2, kRight = 3, kArc = 4 };
  PCsvSlur();
  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  int m_nPlace = -1, m_nStyle = -1, m_nLeft = 0, m_nRight = 0, m_nArc = -1;

 protected:
  afx_msg void OnArc();
  MCCheckBox m_wndLeft, m_wndRight;
  BOOL m_bArcLoading = FALSE;
};

class PCsvTie : public PCsvPage {
  DECLARE_DYNCREATE(PCsvTie)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kPlace = 0, kStyle = 1 };
  PCsvTie();
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  int m_nPlace = -1, m_nStyle = -1;
};

class PCsvTuple : public PCsvPage {
  DECLARE_DYNCREATE(PCsvTuple)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kPlace = 0, kRatio = 1, kBracket = 2, kFigure = 3 };
  PCsvTuple();
  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  void RebuildPreview();
  MCMusicButton& GetPreview() { return m_wndPreview; }
  int m_nPlace = -1, m_nIrregular = -1, m_nNormal = -1, m_nBracket = 0, m_nFigure = 0;

 protected:
  afx_msg void OnPlace();
  afx_msg void OnFigure();
  afx_msg void OnBracket();
  MCMusicButton m_wndPreview;
  MCCheckBox m_wndFigure, m_wndBracket;
};

// The third set of the plug-in's resources, registered with the rest.
void PenworkRegisterResourcesIII();
// Its string of an id, or null.
const char* PenworkStringIII(unsigned id);
