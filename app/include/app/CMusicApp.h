// The application object of the main program: makes sure one copy runs per
// user (a second start hands its command line to the running copy), starts
// the libraries and plug-ins in a fixed order, carries out the command line,
// runs the idle work and shuts the program down in order.
#pragma once

#include <string>

#include "app/MCInstanceLink.h"
#include "platform/framework.h"

class CMusicApp : public CWinApp {
  DECLARE_MESSAGE_MAP()
 public:
  // Exit codes of a start that ends early.
  enum {
    kExitOk = 0,
    kExitHandedOver = 0,
    kExitHandOverRefused = 3,
    kExitInitFailed = 2,
    // A print-to start ("-pt") whose pages were not written.
    kExitPrintFailed = 4,
  };

  CMusicApp();
  ~CMusicApp() override;

  BOOL InitInstance() override;
  BOOL OnIdle(LONG lCount) override;
  int ExitInstance() override;
  LRESULT ProcessWndProcException(CException* e, const MSG* pMsg) override;
  void AddToRecentFileList(LPCTSTR lpszPathName) override;
  void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT) override;

  virtual BOOL InitComponents();
  virtual BOOL ActivatePreviousInstance();
  virtual BOOL RegisterMainWndClass();
  // Starts the device manager (its thread and window, and its devices);
  // FALSE when it cannot run, which ends start-up.
  virtual BOOL StartDeviceManager();
  // Carries out a command line (null: the program's own). 0 when the
  // framework's processing of it failed.
  virtual BOOL ProcessCommandLine(LPCTSTR text);
  // A command line handed over by a second start: only opening and printing
  // of files are carried out; anything else is refused (FALSE).
  BOOL ProcessHandedOverCommandLine(LPCTSTR text);

  // The program's title (string 57344): the main window class's name and
  // the profile's key.
  static const CString& GetAppTitle();
  // The program's own command line as text (its arguments, quoted).
  const std::string& GetCommandLineText() const { return m_commandLine; }
  // Why start-up ended (empty when it did not), and the exit code it gives.
  const CString& GetInitFailure() const { return m_strInitFailure; }
  int GetInitExitCode() const { return m_nInitExitCode; }
  MCInstanceLink& GetInstanceLink() { return m_link; }

  // A seam for tests: the message shown when start-up fails (by default a
  // line on standard error and, when the user interface runs, a message box).
  typedef void (*FailureReporter)(const char* text);
  static FailureReporter SetFailureReporter(FailureReporter reporter);

 protected:
  // Ends start-up with the message and the exit code.
  BOOL FailStart(LPCTSTR text, int exitCode);
  // Carries out a parsed command line: open, print or print to.
  BOOL CarryOut(CCommandLineInfo& info);
  afx_msg void OnAppAbout();
  afx_msg void OnContextMenuKey();

  std::string m_commandLine;
  BOOL m_bMainWndClass = FALSE;
  BOOL m_bComponents = FALSE;
  CString m_strInitFailure;
  int m_nInitExitCode = kExitOk;
  MCInstanceLink m_link;
};

// The running application object, or null.
CMusicApp* MCGetMusicApp();
