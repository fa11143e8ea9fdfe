// The notation pages of the inspector: the General page shared by the
// notated kinds, and the appearance pages of accents (with their three
// forms), accidentals, dots, glissandi, beams, barlines and brackets.
//
// Every page reads the selection into its fields by the rules of
// PFieldStates, shows a mixed field in its control's indeterminate form and
// writes only changed fields on Apply, as one undo step: element fields on
// copies in the edit command (21), notation-data fields with the override
// flag on copies in the data-edit command (23).
#pragma once

#include <vector>

#include "interface/controls/MCButton.h"
#include "interface/controls/MCColorButton.h"
#include "interface/controls/MCMusicButton.h"
#include "interface/controls/MCSpinEdit.h"
#include "interface/pages/MCInspectorPage.h"
#include "penwork/PenworkFields.h"
#include "platform/framework.h"

class CCEditData;
class DCBase;
class DCsvBase;
class ECBase;
class ECConductorStaff;
class ECPerformance;

namespace penwork {

// The notation data of an element (view 2), never created; null without.
DCsvBase* NotationData(ECBase* element);
// The copy of an element in the list's edit command (21), made on first use.
ECBase* EditedElement(MCInspectorCommands& commands, ECBase* element);
// The copy of notation data in the list's data-edit command (23).
DCBase* EditedData(MCInspectorCommands& commands, DCBase* data);
// The performance's conductor staff (event id 17), or null.
ECConductorStaff* ConductorStaffOf(ECPerformance* performance);
// The conductor staff above an element (its ancestor of event id 17).
ECConductorStaff* ConductorStaffAbove(ECBase* element);
// The layout selected in the score: held by the conductor staff's notation
// data; 0 when it has none.
BYTE SelectedLayout(ECPerformance* performance);
// The notehead height h of the music font at size 3 in layout units, at
// least 1 (a font that gives none would make every offset divide by 0).
int NoteheadHeight();
// Display units (tenths of h) from layout units and back, rounded half away
// from zero both ways, so that every value that fits the 16-bit offset reads
// back as written.
int ToDisplay(int layoutUnits, int h);
int ToLayout(int displayUnits, int h);
// An offset coordinate clamped to the 16-bit range the data keeps.
int ClampOffset(int value);

}  // namespace penwork

// The base of the pages without forms: the field states and the change
// handlers by field index.
class PCsvPage : public MCInspectorPage {
  DECLARE_DYNAMIC(PCsvPage)
 public:
  PCsvPage(UINT templateId, int fields) : MCInspectorPage(templateId), m_states(fields) {}
  PFieldStates& GetStates() { return m_states; }
  // Nothing changed (a check box clicked back to its third state) opens no
  // undo step.
  void UpdateEvents() override;
  // The user touched field `field`: it becomes changed and Apply is enabled.
  void OnFieldChanged(int field);

 protected:
  afx_msg void OnChangeField0() { OnFieldChanged(0); }
  afx_msg void OnChangeField1() { OnFieldChanged(1); }
  afx_msg void OnChangeField2() { OnFieldChanged(2); }
  afx_msg void OnChangeField3() { OnFieldChanged(3); }
  // A three-state check box's exchange: loading shows 2 as the third state,
  // saving a third state leaves the field mixed.
  void ExchangeCheck(CDataExchange* pDX, MCCheckBox& box, int id, int field, int& value);
  // A radio group's exchange through a value table.
  void ExchangeRadio(CDataExchange* pDX, int firstId, int field, int& value, const PValueTable* table);

  PFieldStates m_states;
  // Set while the page writes its own controls: their change notices are
  // not the user's.
  BOOL m_bLoading = FALSE;
};

class PCsvGeneral : public PCsvPage {
  DECLARE_DYNCREATE(PCsvGeneral)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kX = 0, kY = 1, kColor = 2, kHidden = 3 };
  PCsvGeneral();

  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;

  int m_nX = 0, m_nY = 0, m_nHidden = 0;
  COLORREF m_color = 0;

 protected:
  afx_msg void OnChangeX();
  afx_msg void OnChangeY();
  afx_msg void OnMove(UINT id);
  afx_msg void OnReset();
  afx_msg LRESULT OnColorChanged(WPARAM, LPARAM);

  MCSpinEdit m_wndX, m_wndY;
  MCFeedbackButton m_wndMove[4];
  MCButton m_wndReset;
  MCCheckBox m_wndHidden;
  MCColorButton m_wndColor;
  BYTE m_nLayout = 0;
  int m_nHeight = 1;
};

// A form of the accent page: a row of music buttons over accent types and
// the above/below group.
class PCsvAccentForm : public MCInspectorForm {
  DECLARE_DYNAMIC(PCsvAccentForm)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kType = 0, kLocation = 1 };
  PCsvAccentForm(MCInspectorPage* page, UINT templateId, UINT firstButton, const int* types, int count);
  ~PCsvAccentForm() override;

  BOOL InitForm() override;
  void UpdateForm() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;

  PFieldStates& GetStates() { return m_states; }
  const PValueTable& GetTable() const { return m_table; }
  UINT GetFirstButton() const { return m_nFirst; }
  int m_nType = 0, m_nLocation = 0;

 protected:
  afx_msg void OnType(UINT id);
  afx_msg void OnLocation();
  PFieldStates m_states{2};
  PValueTable m_table;
  UINT m_nFirst;
  std::vector<MCMusicButton*> m_buttons;
};

class PCsvAccentSymbol : public PCsvAccentForm {
 public:
  explicit PCsvAccentSymbol(MCInspectorPage* page);
  static const int kTypes[16];
};
class PCsvAccentString : public PCsvAccentForm {
 public:
  explicit PCsvAccentString(MCInspectorPage* page);
  static const int kTypes[5];
};
class PCsvAccentWind : public PCsvAccentForm {
 public:
  explicit PCsvAccentWind(MCInspectorPage* page);
  static const int kTypes[2];
};

class PCsvAccent : public MCInspectorFormPage {
  DECLARE_DYNCREATE(PCsvAccent)
 public:
  PCsvAccent();
  // Below 30 the symbol form, below 50 the string form, below 70 the wind
  // form; none (-1) above.
  static int FormOfType(int type);
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateEvents() override;
};

class PCsvAccidental : public PCsvPage {
  DECLARE_DYNCREATE(PCsvAccidental)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kParen = 0, kLocation = 1 };
  PCsvAccidental();
  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  int m_nParen = 0, m_nLocation = 0;

 protected:
  MCCheckBox m_wndParen;
};

class PCsvDot : public PCsvPage {
  DECLARE_DYNCREATE(PCsvDot)
  DECLARE_MESSAGE_MAP()
 public:
  PCsvDot();
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  int m_nLocation = 0;  // radio index: 0 above (stored 2), 1 below (stored 0)
};

class PCsvGlissando : public PCsvPage {
  DECLARE_DYNCREATE(PCsvGlissando)
  DECLARE_MESSAGE_MAP()
 public:
  PCsvGlissando();
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  int m_nStyle = 0;
};

class PCsvBeam : public PCsvPage {
  DECLARE_DYNCREATE(PCsvBeam)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kMidway = 0, kLocation = 1, kDirection = 2 };
  PCsvBeam();
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  int m_nMidway = 0, m_nLocation = 0, m_nDirection = 0;
};

class PCsvBarline : public PCsvPage {
  DECLARE_DYNCREATE(PCsvBarline)
  DECLARE_MESSAGE_MAP()
 public:
  PCsvBarline();
  ~PCsvBarline() override;
  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  int m_nType = 0;

 protected:
  afx_msg void OnType(UINT id);
  MCMusicButton m_wndButtons[4];
};

class PCsvBrac : public PCsvPage {
  DECLARE_DYNCREATE(PCsvBrac)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kStyle = 0, kBreak = 1 };
  PCsvBrac();
  // Bracket type 1 is index 0, type 2 index 1, type 0 index 2.
  static const int kTypes[3];
  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  int m_nStyle = 0, m_nBreak = 0;

 protected:
  MCCheckBox m_wndBreak;
};

// The plug-in's resources, registered once (at load and by InitPlugins).
void PenworkRegisterResources();
// The plug-in's string of an id, or null.
const char* PenworkString(unsigned id);
