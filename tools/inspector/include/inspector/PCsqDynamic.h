// The dynamic performance page: a form for a constant dynamic (time and MIDI
// value) and one for a changing dynamic (start, length, stop, from and to).
#pragma once

#include "inspector/PCsqForm.h"
#include "interface/controls/MCButton.h"
#include "interface/controls/MCTimeEdit.h"

// Edits dynamics through one page that holds two forms, one for each kind. The forms keep a state
// per field in their PCsqForm base, and on Apply the page base makes an undo step only if the
// chosen form has a changed field. A selection whose kinds need different forms has no chosen
// form, so GetChosenForm then returns null.
class ECDynamic;

class PCsqDynamic : public PCsqFormPage {
  DECLARE_DYNCREATE(PCsqDynamic)
 public:
  enum { kConstant = 0, kChanging = 1 };
  PCsqDynamic();

  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;

  // Static and public, so the forms can use it although their page pointer is only an
  // MCInspectorPage.
  static ECDynamic* DynamicOf(ECBase* event);
};

class PCsqDynamic1 : public PCsqForm {
  DECLARE_MESSAGE_MAP()
 public:
  explicit PCsqDynamic1(MCInspectorPage* page);
  BOOL InitForm() override;
  void UpdateForm() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;

  MCTime m_time = MCTime::TimeZero();
  int m_nValue = 0;

 protected:
  afx_msg void OnLevel(UINT id);
  MCTimeEdit m_wndTime;
  MCSpinEdit m_wndValue;
  MCMenuButton m_wndLevels;
  // AttachPopup loads a pop-up into the menu and only lends it to the button, so the menu has to
  // live as long as the button.
  CMenu m_menu;
};

class PCsqDynamic2 : public PCsqForm {
  DECLARE_MESSAGE_MAP()
 public:
  explicit PCsqDynamic2(MCInspectorPage* page);
  BOOL InitForm() override;
  void UpdateForm() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;

  MCTime m_start = MCTime::TimeZero();
  MCTime m_length = MCTime::TimeZero();
  MCTime m_stop = MCTime::TimeZero();
  int m_nFrom = 0;
  int m_nTo = 0;

 protected:
  afx_msg void OnChangeStart();
  afx_msg void OnChangeLength();
  afx_msg void OnChangeStop();
  afx_msg void OnNoteValue(UINT id);
  afx_msg void OnLevel(UINT id);
  void ShowStop();
  CSequence* Sequence();

  MCTimeEdit m_wndStart, m_wndLength, m_wndStop;
  MCSpinEdit m_wndFrom, m_wndTo;
  MCMenuButton m_wndNoteValues, m_wndFromLevels, m_wndToLevels;
  CMenu m_noteMenu, m_fromMenu, m_toMenu;
  // Showing a derived time in an edit raises that edit's change notice too; this flag tells it
  // from the user's typing.
  BOOL m_bDeriving = FALSE;
};
