// The flow control performance page: when a repeat, ending or jump takes
// effect, whether playback ignores it and how often a repeat repeats.
#pragma once

#include "inspector/PCsqForm.h"
#include "interface/controls/MCButton.h"
#include "interface/controls/MCTimeEdit.h"

class DCsqFlowControl;

class PCsqFlow : public PCsqFormPage {
  DECLARE_DYNCREATE(PCsqFlow)
 public:
  enum { kDefault = 0, kRepeat = 1 };
  PCsqFlow();

  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;

  // Flow controls (24) only.
  static BOOL IsFlow(ECBase* event);
  static DCsqFlowControl* FlowData(ECBase* event);
};

// The default form (time and ignore flag); the repeat form adds the count.
class PCsqFlowDefault : public PCsqForm {
  DECLARE_MESSAGE_MAP()
 public:
  explicit PCsqFlowDefault(MCInspectorPage* page, UINT templateId = 0, int fields = 2);
  BOOL InitForm() override;
  void UpdateForm() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;

  MCTime m_time = MCTime::TimeZero();
  int m_nIgnore = 0;  // 0, 1, or 2 for elements that differ
  int m_nRepetitions = 0;

 protected:
  virtual BOOL IsRepeatForm() const { return FALSE; }
  MCTimeEdit m_wndTime;
  MCCheckBox m_wndIgnore;
  MCSpinEdit m_wndRepetitions;
};

class PCsqFlowRepeat : public PCsqFlowDefault {
  DECLARE_MESSAGE_MAP()
 public:
  explicit PCsqFlowRepeat(MCInspectorPage* page);

 protected:
  BOOL IsRepeatForm() const override { return TRUE; }
};
