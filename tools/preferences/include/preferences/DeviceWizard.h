// The device wizard: the MIDI playback device, the MIDI thru options and
// the wave playback device and format, one form at a time, with a picture
// on the left. The main program offers it at the first start.
#pragma once

#include <vector>

#include "interface/controls/MCButton.h"
#include "interface/controls/MCDeviceBox.h"
#include "platform/framework.h"
#include "preferences/Preferences.h"

// One step of the wizard: a child dialog made from its template.
class MCWizardForm : public CDialog {
  DECLARE_DYNAMIC(MCWizardForm)
 public:
  explicit MCWizardForm(UINT templateId);
  // Makes the window (hidden) and reads the profile; FALSE when the window
  // cannot be made.
  virtual BOOL CreateForm(CWnd* parent);
  virtual CString GetTitle() const { return CString(); }
  virtual void InitForm() {}
  virtual void SaveForm() {}
  void PostNcDestroy() override {}
  void OnOK() override {}
  void OnCancel() override {}
  UINT GetTemplateId() const { return m_nTemplate; }

 protected:
  UINT m_nTemplate;
};

class MCDeviceWizard : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit MCDeviceWizard(CWnd* parent = nullptr);
  ~MCDeviceWizard() override;
  void AddForm(CRuntimeClass* formClass);
  // Runs the wizard: IDOK after Finish, IDCANCEL after Cancel. Arguments
  // of -1 keep the caption and the second value.
  int DoWizard(int captionId, int second);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void DisplayForm(MCWizardForm* form);
  void UpdateButtons();
  void OnFinish();
  void OnCancel() override;
  int FormCount() const { return (int)m_forms.size(); }
  MCWizardForm* GetForm(int index) const { return m_forms[(size_t)index]; }
  MCWizardForm* GetCurrentForm() const { return m_pCurrent; }
  BOOL IsFirstRun() const { return m_bFirstRun; }

 protected:
  afx_msg void OnPrevious();
  afx_msg void OnNext();
  int IndexOf(MCWizardForm* form) const;

  BOOL m_bInitialized = FALSE;
  BOOL m_bFirstRun = FALSE;
  BOOL m_bOnLast = FALSE;
  int m_nCaption = 0;
  int m_nSecond = 0;
  CRect m_formRect;
  CMiniImage m_picture;
  CFont* m_pTitleFont = nullptr;
  MCWizardForm* m_pCurrent = nullptr;
  std::vector<CRuntimeClass*> m_classes;
  std::vector<MCWizardForm*> m_forms;
};

class CWizardPgWelcome : public MCWizardForm {
  DECLARE_DYNCREATE(CWizardPgWelcome)
 public:
  CWizardPgWelcome();
  CString GetTitle() const override { return "Welcome!"; }
};

class CWizardPgMidiPlay : public MCWizardForm {
  DECLARE_DYNCREATE(CWizardPgMidiPlay)
  DECLARE_MESSAGE_MAP()
 public:
  CWizardPgMidiPlay();
  CString GetTitle() const override { return "Midi Playback Device"; }
  void InitForm() override;
  void SaveForm() override;
  void DoDataExchange(CDataExchange* pDX) override;
  int m_nDevice = 0;

 protected:
  afx_msg void OnTest();
  afx_msg void OnProperties();
  MCDeviceList m_devices;
  MCButton m_test;
};

class CWizardPgThru : public MCWizardForm {
  DECLARE_DYNCREATE(CWizardPgThru)
  DECLARE_MESSAGE_MAP()
 public:
  CWizardPgThru();
  CString GetTitle() const override { return "Midi Thru Options"; }
  void InitForm() override;
  void SaveForm() override;
  void DoDataExchange(CDataExchange* pDX) override;
  int m_nMode = 1;  // 0 none, 1 automatic, 2 manual
  int m_nDevice = 0;
  int m_nChannel = 0;

 protected:
  afx_msg void OnModeRange(UINT id);
  afx_msg void OnTest();
  MCDeviceList m_devices;
  MCButton m_test;
};

class CWizardPgWave : public MCWizardForm {
  DECLARE_DYNCREATE(CWizardPgWave)
  DECLARE_MESSAGE_MAP()
 public:
  CWizardPgWave();
  CString GetTitle() const override { return "Digital Audio Options"; }
  void InitForm() override;
  void SaveForm() override;
  void DoDataExchange(CDataExchange* pDX) override;
  // Sets the output format of every wave output; FALSE, with a message,
  // when refused.
  BOOL ApplyFormat(int code);
  // Puts back the format read when the form was set up (Cancel after a test).
  void RestoreFormat();
  int m_nDevice = 0;
  int m_nFormat = 0;
  int m_nFormatAtStart = 0;
  BOOL m_bTested = FALSE;

 protected:
  afx_msg void OnTest();
  MCDeviceList m_devices;
  MCButton m_test;
};
