// The dialogs that add a controller, NRPN or RPN envelope to a staff.
#pragma once

#include "keystrip/CEnvelopeBox.h"

class MCOpusDoc;

enum : UINT {
  IDD_ENV_CONTROLLER = 16450,
  IDC_ENV_CTRL_LIST = 16451,
  IDC_ENV_CTRL_NAME = 16452,
  IDD_ENV_NRPN = 16460,
  IDC_ENV_NRPN_NAME = 16462,
  IDC_ENV_NRPN_LSB = 16463,
  IDC_ENV_NRPN_MSB = 16464,
  IDD_ENV_RPN = 16470,
  IDC_ENV_RPN_NAME = 16472,
  IDC_ENV_RPN_LSB = 16473,
  IDC_ENV_RPN_MSB = 16474,
};

// Registers the three templates (once).
void KeystripRegisterEnvelopeDialogs(const char* module);

class CEnvDlgController : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  CEnvDlgController() : CDialog(IDD_ENV_CONTROLLER) {}
  // Runs the dialog; on OK adds the envelope in one undo step and returns 1.
  int DoAddEnvelope(MCOpusDoc* doc, EnvelopeInfo* info);
  int GetController() const { return m_nController; }
  const CString& GetName() const { return m_strName; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  afx_msg void OnListChange();
  afx_msg void OnListDoubleClick();

 protected:
  void EnableOK();

  BOOL m_bInitialized = FALSE;
  int m_nController = 0;
  CString m_strName;
  MCOpusDoc* m_pDoc = nullptr;
  EnvelopeInfo* m_pInfo = nullptr;
  CListBox m_list;
};

// The NRPN and RPN dialogs: MSB and LSB of the parameter number, 0 to 127.
class CEnvDlgParameter : public CDialog {
 public:
  CEnvDlgParameter(UINT id, int kind) : CDialog(id), m_nKind(kind) {}
  int DoAddEnvelope(MCOpusDoc* doc, EnvelopeInfo* info);
  int GetParameterNumber() const { return m_nMSB * 128 + m_nLSB; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

 protected:
  int m_nKind;
  BOOL m_bInitialized = FALSE;
  int m_nMSB = 0, m_nLSB = 0;
  CString m_strName;
  MCOpusDoc* m_pDoc = nullptr;
  EnvelopeInfo* m_pInfo = nullptr;
};

class CEnvDlgNRPN : public CEnvDlgParameter {
 public:
  CEnvDlgNRPN() : CEnvDlgParameter(IDD_ENV_NRPN, 38) {}
};

class CEnvDlgRPN : public CEnvDlgParameter {
 public:
  CEnvDlgRPN() : CEnvDlgParameter(IDD_ENV_RPN, 52) {}
};
