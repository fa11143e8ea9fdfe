// The tempo page: a form for a constant tempo, a gradual change or a pause,
// chosen by the kind of the selected tempo marks.
#pragma once

#include "inspector/PCsqForm.h"
#include "interface/controls/MCButton.h"
#include "interface/controls/MCTimeEdit.h"

class ECTempo;

class PCsqTempo : public PCsqFormPage {
  DECLARE_DYNCREATE(PCsqTempo)
 public:
  enum { kConstant = 0, kGradual = 1, kPause = 2 };
  PCsqTempo();

  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;

  // The form of a tempo type: 21-23 gradual, 24-26 and 29 a pause, any
  // other constant.
  static int FormOfType(int type);
  static ECTempo* TempoOf(ECBase* event);
};

class PCsqTempoConstant : public PCsqForm {
  DECLARE_MESSAGE_MAP()
 public:
  explicit PCsqTempoConstant(MCInspectorPage* page);
  BOOL InitForm() override;
  void UpdateForm() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;

  MCTime m_time = MCTime::TimeZero();
  int m_nTempo = 0;
  float m_fBeat = 1.0f;  // of the first mark read; the tempo is written in it

 protected:
  afx_msg void OnMarking(UINT id);
  MCTimeEdit m_wndTime;
  MCSpinEdit m_wndTempo;
  MCMenuButton m_wndMarkings;
  CMenu m_menu;
};

class PCsqTempoGradual : public PCsqForm {
  DECLARE_MESSAGE_MAP()
 public:
  explicit PCsqTempoGradual(MCInspectorPage* page);
  BOOL InitForm() override;
  void UpdateForm() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;

  MCTime m_start = MCTime::TimeZero();
  MCTime m_length = MCTime::TimeZero();
  MCTime m_stop = MCTime::TimeZero();
  int m_nFrom = -1;
  int m_nTo = -1;

 protected:
  afx_msg void OnChangeStart();
  afx_msg void OnChangeLength();
  afx_msg void OnChangeStop();
  afx_msg void OnNoteValue(UINT id);
  afx_msg void OnMarking(UINT id);
  void ShowStop();
  CSequence* Sequence();

  MCTimeEdit m_wndStart, m_wndLength, m_wndStop;
  MCSpinEdit m_wndFrom, m_wndTo;
  MCMenuButton m_wndNoteValues, m_wndFromMarkings, m_wndToMarkings;
  CMenu m_noteMenu, m_fromMenu, m_toMenu;
  BOOL m_bDeriving = FALSE;  // a derived time is being shown
};

class PCsqTempoPause : public PCsqForm {
  DECLARE_MESSAGE_MAP()
 public:
  explicit PCsqTempoPause(MCInspectorPage* page);
  BOOL InitForm() override;
  void UpdateForm() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;

  MCTime m_time = MCTime::TimeZero();
  int m_nPercent = 0;

 protected:
  afx_msg LRESULT OnHScrollMsg(WPARAM wParam, LPARAM lParam);
  afx_msg void OnChangePercent();
  MCTimeEdit m_wndTime;
  MCSpinEdit m_wndPercent;
  CSliderCtrl m_wndSlider;
  BOOL m_bMoving = FALSE;
};
