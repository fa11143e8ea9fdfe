#include "app/CMusicApp.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include <QGuiApplication>

#include "app/AppResource.h"
#include "app/AppSeams.h"
#include "app/CMainFrame.h"
#include "app/CSplashWnd.h"
#include "app/MCCommandLine.h"
#include "app/MCDocManager.h"
#include "app/MCExceptionReport.h"
#include "app/ToolWindows.h"
#include "interface/dialogs/MCSharedDialogs.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/midifile/MCMidiFile.h"
#include "interface/registry/MCPlugins.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/registry/CPlugin.h"
#include "kernwood/states/Preferences.h"
#include "platform/debug.h"
#include "platform/graphics_qt.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"
#include "portlane/CPortlane.h"
#include "sequencer/Sequencer.h"

namespace {

CMusicApp::FailureReporter g_failureReporter = nullptr;

// A print-to start runs unattended: without a screen its messages go to
// standard error and are answered as the box's default answer would be.
int BoxOnStandardError(HWND, const char* text, const char*, UINT type) {
  fprintf(stderr, "corvale: %s\n", text ? text : "");
  return PfDefaultMessageBoxAnswer(type);
}

bool Headless() {
  const QString platform = QGuiApplication::platformName();
  return platform == "offscreen" || platform == "minimal";
}

// The message goes to standard error, and into a message box where someone
// can see and answer it (not on a platform without a screen, where the box
// would wait for ever).
void DefaultFailureReporter(const char* text) {
  fprintf(stderr, "corvale: %s\n", text);
  if (PfUiRunning() && !Headless()) AfxMessageBox(text, MB_OK | MB_ICONSTOP);
}

// The command line's words handed to the framework's parser; false when a
// quote is not closed.
bool ParseCommandLineText(const std::string& line, CCommandLineInfo& info) {
  std::vector<std::string> words;
  if (!MCSplitCommandLine(line.c_str(), words)) return false;
  for (size_t i = 0; i < words.size(); ++i) {
    std::string flag;
    const bool isFlag = MCIsCommandLineFlag(words[i], &flag);
    info.ParseParam(isFlag ? flag.c_str() : words[i].c_str(), isFlag, i + 1 == words.size());
  }
  return true;
}

std::string CurrentFolder() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

}  // namespace

BEGIN_MESSAGE_MAP(CMusicApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(ID_CONTEXT_MENU, OnContextMenuKey)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
END_MESSAGE_MAP()

CMusicApp* MCGetMusicApp() { return dynamic_cast<CMusicApp*>(AfxGetApp()); }

const CString& CMusicApp::GetAppTitle() {
  static CString title;
  if (title.IsEmpty()) {
    RegisterAppResources();
    title.LoadString(IDS_APP_TITLE);
  }
  return title;
}

CMusicApp::FailureReporter CMusicApp::SetFailureReporter(FailureReporter reporter) {
  FailureReporter previous = g_failureReporter;
  g_failureReporter = reporter;
  return previous;
}

CMusicApp::CMusicApp() : CWinApp("Vantrel Corvale") {}

CMusicApp::~CMusicApp() { m_link.Stop(); }

BOOL CMusicApp::FailStart(LPCTSTR text, int exitCode) {
  m_strInitFailure = text;
  m_nInitExitCode = exitCode;
  (g_failureReporter ? g_failureReporter : DefaultFailureReporter)(text);
  return FALSE;
}

// ---------------------------------------------------------------------------
// Start-up.

BOOL CMusicApp::InitInstance() {
  RegisterAppResources();
  InstallCrashReport();
  m_commandLine = MCCommandLineFromArgs(argc, argv, CurrentFolder());
  m_pszAppName = GetAppTitle();
  // Message boxes are titled with the program's name.
  PfSetAppTitle(GetAppTitle());
  // Asked for its usage, the program prints it and ends, running copy or
  // not: nothing is handed over and no window opens.
  for (int i = 1; i < argc; ++i) {
    if (argv[i] && (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0)) {
      fputs(MCCommandLineUsage(), stdout);
      fflush(stdout);
      m_nInitExitCode = kExitOk;
      return FALSE;
    }
  }
  // A print to a port ("-pt FILE PRINTER DRIVER PORT") prints into the file
  // the port names on the one printer there is, then ends.
  CCommandLineInfo printTo;
  const bool printing =
      ParseCommandLineText(m_commandLine, printTo) && printTo.m_nShellCommand == CCommandLineInfo::FilePrintTo;
  m_bPrintingTo = printing;
  SetRegistryKey("Talvoro");

  if (!ActivatePreviousInstance()) return FALSE;
  // A running copy refuses a print to a port (above); this copy checks the
  // printer and the port before anything is loaded.
  if (printing) {
    if (printTo.m_strFileName.IsEmpty() || printTo.m_strPortName.IsEmpty())
      return FailStart("Printing to a port needs a file, a printer, a driver and a port: -pt FILE PDF PDF OUT.pdf.",
                       kExitPrintFailed);
    if (printTo.m_strPrinterName.CompareNoCase("PDF") != 0) {
      const std::string text = std::string("There is no printer named \"") + (const char*)printTo.m_strPrinterName +
                               "\": the one printer is \"PDF\".";
      return FailStart(text.c_str(), kExitPrintFailed);
    }
    if (Headless()) PfSetMessageBoxHook(&BoxOnStandardError);
    CSplashWnd::TheSplash().KeepHidden(TRUE);
  }
  // From here on this is the running copy: second starts hand their command
  // lines over, kept until the main frame exists to carry them out.
  if (!m_link.Listen(GetAppTitle(), nullptr, WM_MC_HANDOVER))
    TRACE("CMusicApp::InitInstance -- no link for second starts\n");
  if (!RegisterMainWndClass()) return FailStart("The main window class could not be registered.", kExitInitFailed);
  // The music and chord-chart fonts shipped beside the program, so that the
  // views' faces ("Talvoro Classic", "Fretwell") resolve by name.
  if (PfRegisterSuiteFonts() == 0) TRACE("CMusicApp::InitInstance -- the suite's fonts were not found\n");
  if (!AfxOleInit()) {
    CString text;
    text.LoadString(IDS_OLE_INIT_FAILED);
    return FailStart(text, kExitInitFailed);
  }
  Enable3dControls();
  LoadStdProfileSettings(7);

  auto* frame = new CMainFrame;
  m_pMainWnd = frame;
  if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
    m_pMainWnd = nullptr;
    // A frame whose window was never made is not deleted by the framework.
    if (!frame->m_hWnd) delete frame;
    return FailStart("The main window could not be created.", kExitInitFailed);
  }
  PfSetMainWindow(frame->m_hWnd);

  if (!CPortlane::InitPortlane()) return FailStart("The device layer could not be started.", kExitInitFailed);
  if (!StartDeviceManager())
    return FailStart("The device manager could not be started, so no MIDI or audio device can be used.",
                     kExitInitFailed);
  frame->DragAcceptFiles(TRUE);
  EnableShellOpen();

  if (!InitComponents()) return FailStart("The program's components could not be started.", kExitInitFailed);
  if (auto* manager = dynamic_cast<MCDocManager*>(m_pDocManager); manager && printing) manager->SetPrintOnly(TRUE);
  CSplashWnd::TheSplash().HideSplash();

  // A print-to start stays hidden: no window, no devices, and no first-run
  // wizard or tips waiting for an answer.
  if (!printing) {
    frame->ActivateFrame(m_nCmdShow);
    frame->UpdateWindow();
    // The devices open once the frame is on screen: opening them (the
    // synthesizer loads its sound font) is the longest step of a start, and
    // the user sees the program meanwhile. Documents are opened after it.
    frame->EnableMediaDevices(TRUE);
  }

  // The command lines handed over so far, and from now on, go to the frame.
  m_link.SetTarget(frame->m_hWnd);
  if (printing) {
    // The program ends once the pages are written (or could not be).
    CarryOut(printTo);
    if (!printTo.m_bPrinted) return FailStart("The file was not printed.", kExitPrintFailed);
    m_nInitExitCode = kExitOk;
    return FALSE;
  }
  ProcessCommandLine(nullptr);
  return TRUE;
}

BOOL CMusicApp::InitComponents() {
  CDocManager* manager = MCCreateDocManager();
  if (!manager) return FALSE;
  delete m_pDocManager;
  m_pDocManager = manager;
  CSplashWnd::TheSplash().SetStatusMessage(IDS_LOADING_COMPONENTS);
  InitSequencer();
  // The document's MIDI-file readers and writer, and its save dialog and
  // password prompt.
  MCInstallMidiFiles();
  MCInstallSharedDialogs();
  InitInspector();
  InitBrightmoor();
  InitPrefs();
  CSplashWnd::TheSplash().SetStatusMessage(IDS_LOADING_PLUGINS);
  CPlugin::Initialize();
  // The stand-in view only when no plug-in brought a view of its own.
  if (CPluginView::GetPlugins().IsEmpty()) MCRegisterPlainView();
  CSplashWnd::TheSplash().SetStatusMessage(IDS_ONE_MOMENT);
  CDocTemplate* tmpl = MCCreateDocTemplate();
  if (!tmpl) return FALSE;
  AddDocTemplate(tmpl);
  m_bComponents = TRUE;
  return TRUE;
}

BOOL CMusicApp::ActivatePreviousInstance() {
  const CString& title = GetAppTitle();
  // A running copy listens before it marks itself "Running" (Listen comes
  // before RegisterMainWndClass), so one attempt finds any copy there is.
  // When nobody listens, a set flag was left by a copy that ended abnormally:
  // waiting for it would only delay this start by a second.
  const int result = MCInstanceLink::HandOver(title, m_commandLine);
  if (result == 0) {
    if (LoadIntPreference("Settings", "Running", 0))
      TRACE("CMusicApp::ActivatePreviousInstance -- no copy answers: the last one ended abnormally\n");
    return TRUE;
  }
  if (result > 0) {
    m_nInitExitCode = kExitHandedOver;
    return FALSE;
  }
  // Why, when this copy can tell (the running copy answers only yes or no).
  std::string reason;
  std::string text = "The running copy of the program refused this command line";
  if (MCCheckHandedOverLine(m_commandLine.c_str(), nullptr, &reason) == MCHandOverRequest::Refused)
    text += ": " + reason + ". Only opening or printing (-p) a file is passed to a running copy";
  text += ".";
  return FailStart(text.c_str(), kExitHandOverRefused);
}

BOOL CMusicApp::StartDeviceManager() {
  CPortlane* portlane = CPortlane::GetPortlane();
  // A print-to start opens no device: the manager runs without them, and no
  // device thread waits beside the print.
  return portlane && portlane->Initialize(m_bPrintingTo ? 0 : 0xFFFF) != 0;
}

BOOL CMusicApp::RegisterMainWndClass() {
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = CWnd::AfxWndProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = GetAppTitle();
  SaveIntPreference("Settings", "Running", 1);
  m_bMainWndClass = ::RegisterClass(&wc) != 0;
  return m_bMainWndClass;
}

// ---------------------------------------------------------------------------
// Command lines.

BOOL CMusicApp::ProcessCommandLine(LPCTSTR text) {
  CCommandLineInfo info;
  if (!ParseCommandLineText(text ? std::string(text) : m_commandLine, info)) {
    TRACE("CMusicApp::ProcessCommandLine -- a quote is not closed\n");
    return 0;
  }
  return CarryOut(info);
}

BOOL CMusicApp::CarryOut(CCommandLineInfo& info) {
  switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileOpen:
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo: return ProcessShellCommand(info);
    default: return 1;
  }
}

BOOL CMusicApp::ProcessHandedOverCommandLine(LPCTSTR text) {
  // The same checks as the listener's, which has answered the second start.
  std::string file, reason;
  CCommandLineInfo info;
  switch (MCCheckHandedOverLine(text, &file, &reason)) {
    case MCHandOverRequest::Show:  // nothing given: the running copy only comes to the front
      return TRUE;
    case MCHandOverRequest::Open: info.m_nShellCommand = CCommandLineInfo::FileOpen; break;
    case MCHandOverRequest::Print: info.m_nShellCommand = CCommandLineInfo::FilePrint; break;
    default: TRACE("CMusicApp -- a handed-over command line was refused: %s\n", reason.c_str()); return FALSE;
  }
  info.m_strFileName = file.c_str();
  return ProcessShellCommand(info);
}

// ---------------------------------------------------------------------------
// Running and shutting down.

BOOL CMusicApp::OnIdle(LONG lCount) {
  MCCommandMgr::OnIdle();
  return CWinApp::OnIdle(lCount);
}

int CMusicApp::ExitInstance() {
  // No more second starts: the listener has ended before anything else goes.
  m_link.Stop();
  if (m_bMainWndClass) {
    MCOpusDoc::WaitThreadsFinished(1);
    CPortlane::ExitPortlane();
    SaveIntPreference("Settings", "Running", 0);
    ::UnregisterClass(GetAppTitle(), AfxGetInstanceHandle());
    m_bMainWndClass = FALSE;
  }
  PfSetMainWindow(nullptr);
  CSplashWnd::TheSplash().DestroySplash();
  const int code = CWinApp::ExitInstance();
  return m_nInitExitCode != kExitOk ? m_nInitExitCode : code;
}

LRESULT CMusicApp::ProcessWndProcException(CException* e, const MSG* pMsg) {
  if (pMsg->message == WM_CREATE || pMsg->message == WM_PAINT) return CWinApp::ProcessWndProcException(e, pMsg);
  const bool command = pMsg->message == WM_COMMAND && pMsg->lParam == 0;
  CString prompt;
  if (command) {
    prompt.LoadString(AFX_IDP_COMMAND_FAILURE);
  } else {
    // The notice without its sentence about a report: none is written on this path.
    prompt.LoadString(IDS_CRASH_NOTICE);
    const int cut = prompt.Find("\n\n");
    if (cut >= 0) prompt = prompt.Left(cut);
  }
  if (e->IsKindOf(RUNTIME_CLASS(CMemoryException))) {
    AfxMessageBox(prompt, MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
  } else if (!e->IsKindOf(RUNTIME_CLASS(CUserException))) {
    char text[512] = {};
    if (e->GetErrorMessage(text, sizeof text) && text[0])
      AfxMessageBox(text, MB_ICONSTOP);
    else
      AfxMessageBox(prompt, MB_ICONSTOP);
  }
  return command ? 1 : 0;
}

void CMusicApp::AddToRecentFileList(LPCTSTR path) {
  if (!path) return;
  const char* dot = strrchr(path, '.');
  const char* slash = strrchr(path, '/');
  const bool isTemplate = dot && (!slash || dot > slash) && strcmp(dot + 1, "qzt") == 0;
  if (!isTemplate) CWinApp::AddToRecentFileList(path);
}

void CMusicApp::WinHelp(DWORD_PTR dwData, UINT nCmd) { CWinApp::WinHelp(dwData, dwData == 0 ? HELP_CONTENTS : nCmd); }

void CMusicApp::OnAppAbout() { CSplashWnd::TheSplash().ShowAbout(IDS_CREDITS); }

void CMusicApp::OnContextMenuKey() {
  HWND focus = ::GetFocus();
  if (!focus) return;
  RECT r;
  ::GetWindowRect(focus, &r);
  ::SendMessage(focus, WM_CONTEXTMENU, (WPARAM)focus, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}
