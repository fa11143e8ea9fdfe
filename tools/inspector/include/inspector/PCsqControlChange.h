// The performance page of controller events (control changes and pedals),
// and the channel-mode placeholder page that no record shows.
#pragma once

#include "inspector/InspectorPages.h"
#include "interface/controls/MCTimeEdit.h"

class PCsqControlChange : public PCsqPage {
  DECLARE_DYNCREATE(PCsqControlChange)
  DECLARE_MESSAGE_MAP()
 public:
  PCsqControlChange();

  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;

  // Control changes (18) and pedals (43).
  static BOOL IsControlEvent(ECBase* event);

  MCTime m_time = MCTime::TimeZero();
  int m_nValue = -1;
  int m_nController = -1;  // -1 when the controllers differ

 protected:
  MCTimeEdit m_wndTime;
  MCSpinEdit m_wndValue;
};

class PCsqChannelMode : public MCInspectorPage {
  DECLARE_DYNCREATE(PCsqChannelMode)
 public:
  PCsqChannelMode();
};
