// The performance page of pitch-bend points: their time and value.
#pragma once

#include "inspector/InspectorPages.h"
#include "interface/controls/MCTimeEdit.h"

// Carries the time and value of pitch-bend points between the selection and two edit controls; on
// Apply, UpdateEvent adds the edits to the commands one event at a time.
class PCsqPitchBend : public PCsqPage {
  DECLARE_DYNCREATE(PCsqPitchBend)
  DECLARE_MESSAGE_MAP()
 public:
  PCsqPitchBend();

  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;

  MCTime m_time = MCTime::TimeZero();
  int m_nValue = -1;

 protected:
  MCTimeEdit m_wndTime;
  MCSpinEdit m_wndValue;
};
