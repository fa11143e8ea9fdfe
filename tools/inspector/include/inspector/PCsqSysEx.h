// The performance page of system messages: name, time and the bytes of the
// system-exclusive message as hexadecimal text.
#pragma once

#include <vector>
#include "inspector/InspectorPages.h"

#include "interface/controls/MCTimeEdit.h"

class DCsqSysMsg;

class PCsqSysEx : public PCsqPage {
  DECLARE_DYNCREATE(PCsqSysEx)
  DECLARE_MESSAGE_MAP()
 public:
  PCsqSysEx();
  ~PCsqSysEx() override;

  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  // Saving refuses a data text that is not complete messages: the reason is
  // told, nothing is written and the page keeps its text and stays modified.
  void DoDataExchange(CDataExchange* pDX) override;

  // The engine data of a system message, or null.
  static DCsqSysMsg* MessageData(ECBase* event);

  CString m_strName;
  MCTime m_time = MCTime::TimeZero();
  CString m_strData;

 protected:
  afx_msg void OnChangeName() { OnChange(0); }
  afx_msg void OnChangeTime() { OnChange(1); }
  afx_msg void OnChangeData() { OnChange(2); }
  void OnChange(int field);

  BOOL m_bLoading = FALSE;

  MCTimeEdit m_wndTime;
  CEdit m_wndData;
  CFont* m_pFont = nullptr;
  std::vector<BYTE> m_bytes;  // the checked bytes of a changed text, written by Apply
};
