// The appearance pages of chord symbols, clefs, keys, dynamics (three
// forms), flow-control marks (three forms), notes and grace notes. They keep
// the rules of the other notation pages (PenworkPages.h): fields merged over
// the selection, mixed fields shown indeterminate, only changed fields
// written on Apply, as one undo step.
#pragma once

#include <vector>

#include "interface/controls/MCButton.h"
#include "interface/controls/MCChoiceLists.h"
#include "interface/controls/MCMusicButton.h"
#include "interface/controls/MCSpinEdit.h"
#include "interface/controls/MCTimeEdit.h"
#include "interface/pages/MCInspectorPage.h"
#include "penwork/PenworkIdsII.h"
#include "penwork/PenworkPages.h"
#include "platform/cstring.h"

// A form with field states: the user's touch makes a field changed and
// enables Apply.
class PCsvStateForm : public MCInspectorForm {
  DECLARE_DYNAMIC(PCsvStateForm)
 public:
  PCsvStateForm(MCInspectorPage* page, UINT templateId, int fields)
      : MCInspectorForm(page, templateId), m_states(fields) {}
  PFieldStates& GetStates() { return m_states; }
  void OnFieldChanged(int field);

 protected:
  PFieldStates m_states;
  BOOL m_bLoading = FALSE;
};

// A page with forms whose Apply opens no step when the shown form has no
// changed field (or no form is shown).
class PCsvStateFormPage : public MCInspectorFormPage {
  DECLARE_DYNAMIC(PCsvStateFormPage)
 public:
  PCsvStateFormPage(UINT templateId, UINT frameId) : MCInspectorFormPage(templateId, 0, frameId) {}
  PCsvStateForm* GetShownForm() { return dynamic_cast<PCsvStateForm*>(GetForm(GetCurrentForm())); }
  void UpdateEvents() override;
  void DoDataExchange(CDataExchange* pDX) override { MCInspectorFormPage::DoDataExchange(pDX); }
};

// ---------------------------------------------------------------------------
// Chord symbols (event id 13).

class PCsvChordSymbol : public PCsvPage {
  DECLARE_DYNCREATE(PCsvChordSymbol)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kRoot = 0, kBass = 1, kType = 2, kStyle = 3, kSlash = 4, kSuffix = 5 };
  // Root and bass codes by letter row (none, A .. G) and accidental column
  // (sharp, natural, flat).
  static const int kCodes[8][3];
  // The first cell holding a code: its row and column; -1, -1 when none.
  static void FindCode(int code, int& row, int& column);
  // The code of a row and column; the natural column for a column outside
  // 0..2, 0 for a row outside 0..7.
  static int CodeAt(int row, int column);
  // The chord type of a typed suffix: the first type 0..28 whose standard
  // suffix is the text, when the chord list holds an entry of that type;
  // else 28.
  static int TypeOfSuffix(const CString& suffix, const CListBox& list);

  PCsvChordSymbol();
  ~PCsvChordSymbol() override;
  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  // Whether the chord can show a chart (also when type or bass is mixed).
  BOOL HasChart() const;
  MCChordList& GetChordList() { return m_wndList; }
  MCMenuButton& GetMenuButton() { return m_wndMenu; }

  int m_nRoot = 0, m_nBass = 0, m_nType = 0, m_nStyle = 0, m_nSlash = 0;
  CString m_strSuffix;

 protected:
  // Saves the controls, marks the fields changed, loads them again.
  void Changed(std::initializer_list<int> fields);
  afx_msg void OnRoot() { Changed({kRoot}); }
  afx_msg void OnBassLetter() { Changed({kBass, kStyle}); }
  afx_msg void OnBassAccidental() { Changed({kBass}); }
  afx_msg void OnStyle() { Changed({kStyle}); }
  afx_msg void OnSlash() { Changed({kSlash}); }
  afx_msg void OnList();
  afx_msg void OnSuffix();
  afx_msg void OnSuffixCode(UINT id);

  MCChordList m_wndList;
  MCMenuButton m_wndMenu;
  CMenu m_menu;
};

// ---------------------------------------------------------------------------
// Clefs (event id 14) and keys (event id 29).

class PCsvClef : public PCsvPage {
  DECLARE_DYNCREATE(PCsvClef)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kTime = 0, kType = 1 };
  // Clef types in button order: 6 and 7 swapped.
  static const int kTypes[9];
  PCsvClef();
  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  MCTimeEdit& GetTimeEdit() { return m_wndTime; }

  MCTime m_time;
  int m_nType = 0;
  BOOL m_bAtStart = FALSE;

 protected:
  afx_msg void OnTime();
  afx_msg void OnType(UINT id);
  MCTimeEdit m_wndTime;
  MCMusicButton m_wndButtons[9];
};

class PCsvKey : public PCsvPage {
  DECLARE_DYNCREATE(PCsvKey)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kAccidentals = 0, kMode = 1 };
  PCsvKey();
  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  MCMusicButton& GetPreview() { return m_wndPreview; }
  // Sharps positive, flats negative.
  int m_nAccidentals = 0, m_nMode = 0;

 protected:
  // Shows the fields in the preview and the four lists.
  void Refresh();
  void OnKeyName(int id, int mode);
  afx_msg void OnMajor() { OnKeyName(IDC_KEY_MAJOR, 0); }
  afx_msg void OnMinor() { OnKeyName(IDC_KEY_MINOR, 1); }
  afx_msg void OnSharps();
  afx_msg void OnFlats();
  MCMusicButton m_wndPreview;
};

// ---------------------------------------------------------------------------
// Dynamics (event id 21): constant, gradual and hairpin forms.

class PCsvDynamicConstant : public PCsvStateForm {
  DECLARE_DYNAMIC(PCsvDynamicConstant)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kType = 0, kPlace = 1 };
  // Dynamic types in button order.
  static const int kTypes[10];
  explicit PCsvDynamicConstant(MCInspectorPage* page);
  ~PCsvDynamicConstant() override;
  BOOL InitForm() override;
  void UpdateForm() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  int m_nType = 0, m_nPlace = 0;  // the placement as its radio index

 protected:
  afx_msg void OnType(UINT id);
  afx_msg void OnPlace() { OnFieldChanged(kPlace); }
  std::vector<MCMusicButton*> m_buttons;
};

class PCsvDynamicGradual : public PCsvStateForm {
  DECLARE_DYNAMIC(PCsvDynamicGradual)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kPlace = 0, kDashed = 1 };
  explicit PCsvDynamicGradual(MCInspectorPage* page);
  BOOL InitForm() override;
  void UpdateForm() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  int m_nPlace = 0, m_nDashed = 0;  // the placement as its stored location

 protected:
  afx_msg void OnPlace() { OnFieldChanged(kPlace); }
  afx_msg void OnDashed() { OnFieldChanged(kDashed); }
  MCCheckBox m_wndDashed;
};

class PCsvDynamicHairpin : public PCsvStateForm {
  DECLARE_DYNAMIC(PCsvDynamicHairpin)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kPlace = 0, kWidth = 1, kAngle = 2 };
  // Typed angles are taken within this many degrees of level.
  enum { kMaxAngle = 89 };
  explicit PCsvDynamicHairpin(MCInspectorPage* page);
  void UpdateForm() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  // The form's unit: a tenth of the notehead height h, at least 1.
  static int Unit(int h);
  // The angle in degrees of the line from p0 to p3, rounded.
  static int AngleOf(CPoint p0, CPoint p3);
  // The open end's vertical offset for an angle over dx, rounded and
  // clamped to the 16-bit offset.
  static int EndOffset(int angle, int dx);
  int m_nPlace = 0, m_nWidth = 0, m_nAngle = 0;

 protected:
  afx_msg void OnPlace() { OnFieldChanged(kPlace); }
  afx_msg void OnWidth();
  afx_msg void OnAngle();
};

class PCsvDynamic : public PCsvStateFormPage {
  DECLARE_DYNCREATE(PCsvDynamic)
 public:
  PCsvDynamic();
  // 11-13 the gradual form, 14-15 the hairpin form, any other the constant.
  static int FormOfType(int type);
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
};

// ---------------------------------------------------------------------------
// Flow-control marks (event id 24): expression, ending and blank forms.

class PCsvFlowExpression : public PCsvStateForm {
  DECLARE_DYNAMIC(PCsvFlowExpression)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kPlace = 0, kExpression = 1 };
  // Flow-control types in list order.
  static const int kTypes[10];
  explicit PCsvFlowExpression(MCInspectorPage* page);
  void UpdateForm() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  int m_nPlace = 0, m_nExpression = -1;

 protected:
  afx_msg void OnPlace() { OnFieldChanged(kPlace); }
  afx_msg void OnExpression() { OnFieldChanged(kExpression); }
};

class PCsvFlowSymbol : public PCsvStateForm {
  DECLARE_DYNAMIC(PCsvFlowSymbol)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kNumber = 0, kClosed = 1 };
  enum { kMinNumber = 1, kMaxNumber = 16 };
  explicit PCsvFlowSymbol(MCInspectorPage* page);
  BOOL InitForm() override;
  void UpdateForm() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  MCSpinEdit& GetNumberEdit() { return m_wndNumber; }
  int m_nNumber = 1, m_nClosed = 0;

 protected:
  afx_msg void OnNumber();
  afx_msg void OnClosed() { OnFieldChanged(kClosed); }
  MCSpinEdit m_wndNumber;
  MCCheckBox m_wndClosed;
};

class PCsvFlowBlank : public PCsvStateForm {
  DECLARE_DYNAMIC(PCsvFlowBlank)
 public:
  explicit PCsvFlowBlank(MCInspectorPage* page);
  ~PCsvFlowBlank() override;
  BOOL InitForm() override;
  CFont* GetLargeFont() { return m_pFont; }

 protected:
  CFont* m_pFont = nullptr;
};

class PCsvFlow : public PCsvStateFormPage {
  DECLARE_DYNCREATE(PCsvFlow)
 public:
  PCsvFlow();
  // 2 the ending form, 3-12 the expression form, any other the blank form.
  static int FormOfType(int type);
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
};

// ---------------------------------------------------------------------------
// Notes (event id 37) and grace notes (event id 27).

class PCsvNote : public PCsvPage {
  DECLARE_DYNCREATE(PCsvNote)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kVoice = 0, kHead = 1, kStemDirection = 2, kStemHeight = 3 };
  enum { kMaxStemHeight = 255 };
  // Notehead style codes in button order.
  static const int kHeads[12];
  PCsvNote();
  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  MCSpinEdit& GetHeightEdit() { return m_wndHeight; }
  int m_nVoice = 0, m_nHead = 0, m_nStemDirection = 0, m_nStemHeight = 0;

 protected:
  PCsvNote(UINT templateId, int fields);
  afx_msg void OnVoice() { OnFieldChanged(kVoice); }
  afx_msg void OnHead(UINT id);
  afx_msg void OnStem(UINT id);
  afx_msg void OnHeight();
  MCMusicButton m_wndHeads[12];
  MCMusicButton m_wndStems[2];
  MCSpinEdit m_wndHeight;
};

class PCsvGraceNote : public PCsvNote {
  DECLARE_DYNCREATE(PCsvGraceNote)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kSlash = 4, kSlur = 5 };
  PCsvGraceNote();
  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  int m_nSlash = 1, m_nSlur = 1;

 protected:
  afx_msg void OnSlash() { OnFieldChanged(kSlash); }
  afx_msg void OnSlur() { OnFieldChanged(kSlur); }
  MCCheckBox m_wndSlash, m_wndSlur;
};

// The strings, templates and menu of these pages; called by
// PenworkRegisterResources.
void PenworkRegisterResourcesII();
