// The tip of the day: a modal dialog that shows one tip of a tips file at a
// time, with a Next Tip button and a check box that says whether it shows at
// start-up. The tips file is plain text, one tip a line; empty lines and
// lines that begin with ';' are left out. Tips are numbered from 1.
#pragma once

#include <string>
#include <vector>

#include "platform/framework.h"

enum : UINT {
  IDD_TIP_OF_THE_DAY = 1470,
  IDC_TIP_HEADING = 1471,
  IDC_TIP_TEXT = 1472,
  IDC_TIP_STARTUP = 1473,
  IDC_TIP_NEXT = 1474,
  IDS_TIP_UNREADABLE = 1475,
};

class CTipOfTheDay : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  // The tips file, the number of the tip to show first and the state of the
  // show-at-start-up box.
  CTipOfTheDay(const char* tipsFile, int tipNumber, BOOL showAtStartup, CWnd* owner = nullptr);

  // Reads a tips file: its tips in order; empty when it can't be read.
  static std::vector<std::string> ReadTips(const char* path);

  // After the dialog ran: the tip shown last and the box's state.
  int GetTipNumber() const { return m_nTip; }
  BOOL GetShowAtStartup() const { return m_bShowAtStartup; }
  const std::vector<std::string>& GetTips() const { return m_tips; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  afx_msg void OnNextTip();

  void ShowTip();
  void ReadBox();

  CString m_file;
  std::vector<std::string> m_tips;
  int m_nTip;
  BOOL m_bShowAtStartup;
};

// The dialog's template and strings, registered once.
void AppTipResources();
