// The application object, its run loop with the idle pass, the recent file
// list, the command line and the printer settings of the application.
#include <cstring>

#include "platform/framework.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"

// Runs the application around one global object: the CWinApp constructor registers itself in
// g_app, and AfxWinMain finds it there, calls InitInstance and hands over to Run. RunLoop then
// alternates idle passes with PumpMessage until the quit message, after which ExitInstance saves
// the recent files and returns the exit code. File commands go to the document manager, which
// exists once a template has been added. The recent file list keeps a fixed number of slots,
// filled from the top. The printer selection is a pair of global memory blocks that the
// application owns and lends to print dialogs.
IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

namespace {
CWinApp* g_app = nullptr;
HINSTANCE g_resource = nullptr;

BOOL PreTranslateHook(MSG* msg) {
  CWinApp* t = AfxGetThread();
  return t && t->PreTranslateMessage(msg);
}

const PfStringEntry kStrings[] = {
    {AFX_IDS_IDLEMESSAGE, "Ready"},
    {AFX_IDS_UNTITLED, "Untitled"},
    {AFX_IDS_OPENFILE, "Open"},
    {AFX_IDS_SAVEFILE, "Save As"},
    {AFX_IDS_SAVEFILECOPY, "Save As"},
    {AFX_IDP_ASK_TO_SAVE, "Save changes to %1?"},
    {AFX_IDP_FAILED_TO_OPEN_DOC, "Failed to open document."},
    {AFX_IDP_FAILED_TO_SAVE_DOC, "Failed to save document."},
    {AFX_IDP_FAILED_TO_CREATE_DOC, "Failed to create empty document."},
    {AFX_IDP_COMMAND_FAILURE, "Command failed."},
    {AFX_IDP_PARSE_INT, "Please enter an integer."},
    {AFX_IDP_PARSE_REAL, "Please enter a number."},
    {AFX_IDP_PARSE_INT_RANGE, "Please enter an integer between %1 and %2."},
    {AFX_IDP_PARSE_REAL_RANGE, "Please enter a number between %1 and %2."},
};
}  // namespace

void AfxRegisterFrameworkStrings() {
  static bool done = [] {
    RegisterStringTable("framework", kStrings, sizeof kStrings / sizeof kStrings[0]);
    return true;
  }();
  (void)done;
}

CWinApp* AfxGetApp() { return g_app; }
CWinApp* AfxGetThread() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->GetMainWnd() : nullptr; }
HINSTANCE AfxGetInstanceHandle() { return g_app ? g_app->m_hInstance : nullptr; }
HINSTANCE AfxGetResourceHandle() { return g_resource; }
void AfxSetResourceHandle(HINSTANCE h) { g_resource = h; }
BOOL AfxOleInit() { return TRUE; }

// ---------------------------------------------------------------------------

BOOL CWinApp::PreTranslateMessage(MSG* pMsg) {
  HWND main = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  if (CWnd::WalkPreTranslateTree(main, pMsg)) return TRUE;
  // Messages of windows outside the main window (floating bars, dialogs
  // without a framework object) still reach the main frame's accelerators.
  if (main && pMsg->hwnd && ::GetAncestor(pMsg->hwnd, GA_ROOT) != main && m_pMainWnd->PreTranslateMessage(pMsg))
    return TRUE;
  return FALSE;
}

BOOL CWinApp::PumpMessage() {
  // GetMessage returns 0 for WM_QUIT, which stays in m_msgCur, where ExitInstance takes the exit
  // code from its wParam.
  if (!::GetMessage(&m_msgCur, nullptr, 0, 0)) return FALSE;
  // WM_KICKIDLE is neither translated nor dispatched: it wakes the loop, and IsIdleMessage then
  // lets RunLoop start the idle pass again.
  if (m_msgCur.message != WM_KICKIDLE && !PreTranslateMessage(&m_msgCur)) {
    ::TranslateMessage(&m_msgCur);
    ::DispatchMessage(&m_msgCur);
  }
  return TRUE;
}

BOOL CWinApp::IsIdleMessage(MSG* pMsg) {
  // Mouse moves that do not move and the paint and blink timers do not
  // restart the idle pass.
  static POINT last{-1, -1};
  static UINT lastMsg = 0;
  if (pMsg->message == WM_MOUSEMOVE) {
    // lastMsg changes with mouse moves alone, so a move to the same point is still ignored after a
    // key press in between. The first move finds lastMsg 0 and so counts even at (-1, -1).
    if (pMsg->pt.x == last.x && pMsg->pt.y == last.y && pMsg->message == lastMsg) return FALSE;
    last = pMsg->pt;
    lastMsg = pMsg->message;
    return TRUE;
  }
  return pMsg->message != WM_PAINT && pMsg->message != 0x0118;
}

// Two passes make up one idle period: count 0 updates the user interface and returns TRUE to ask
// for more, count 1 drops the temporary wrapper maps and returns FALSE. Pointers to temporary
// objects must therefore not be kept across messages.
BOOL CWinApp::OnIdle(LONG lCount) {
  if (lCount <= 0) {
    // Update-UI of the main window and of its bars, floating ones included.
    if (CWnd* main = m_pMainWnd; main && main->m_hWnd && ::IsWindowVisible(main->m_hWnd)) {
      ::SendMessage(main->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
      main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
    }
  } else if (lCount == 1) {
    CWnd::DeleteTempMap();
    PfDeleteTempGdiMaps();
  }
  return lCount < 1;
}

// With an empty queue OnIdle(0) returns TRUE and OnIdle(1) returns FALSE, so idle goes off and
// GetMessage in PumpMessage blocks until the next message. An idle message then resets the count
// for a new period. PM_NOREMOVE leaves the message in the queue for PumpMessage to take.
int CWinApp::RunLoop() {
  BOOL idle = TRUE;
  LONG idleCount = 0;
  MSG peek;
  for (;;) {
    while (idle && !::PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(idleCount++)) idle = FALSE;
    }
    do {
      if (!PumpMessage()) return ExitInstance();
      if (IsIdleMessage(&m_msgCur)) {
        idle = TRUE;
        idleCount = 0;
      }
    } while (::PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE));
  }
}

LRESULT CWinApp::ProcessWndProcException(CException* e, const MSG* pMsg) {
  // A failing WM_CREATE fails the creation; a failing paint validates the
  // window so it does not come again; a failing menu command is reported and
  // counts as handled.
  if (pMsg->message == WM_CREATE) return -1;
  if (pMsg->message == WM_PAINT) {
    ::ValidateRect(pMsg->hwnd, nullptr);
    return 0;
  }
  if (!e->IsKindOf(RUNTIME_CLASS(CUserException))) {
    // A zero lParam marks a command from a menu or accelerator; a control's notification carries
    // its window handle there and gets the exception's own report below. A CUserException passes
    // silently.
    if (pMsg->message == WM_COMMAND && pMsg->lParam == 0) {
      AfxMessageBox(AFX_IDP_COMMAND_FAILURE, MB_ICONEXCLAMATION);
      return 1;
    }
    e->ReportError(MB_ICONEXCLAMATION, AFX_IDP_COMMAND_FAILURE);
  }
  return 0;
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
ON_COMMAND_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnOpenRecentFile)
ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName) {
  m_pszAppName = lpszAppName;
  g_app = this;
  AfxRegisterFrameworkStrings();
}

CWinApp::~CWinApp() {
  delete m_pDocManager;
  m_pDocManager = nullptr;
  delete m_pRecentFileList;
  if (m_hDevMode) GlobalFree(m_hDevMode);
  if (m_hDevNames) GlobalFree(m_hDevNames);
  if (g_app == this) g_app = nullptr;
  PfSetPreTranslateHook(nullptr);
}

int CWinApp::Run() {
  PfSetPreTranslateHook(PreTranslateHook);
  // Without a main window no close would end the loop, so a quit message is queued first and
  // RunLoop leaves through ExitInstance at its first pump.
  if (!m_pMainWnd) ::PostQuitMessage(0);
  return RunLoop();
}

void AfxReleaseThreadToolTips();  // wnd.cpp

// Also runs when InitInstance fails, so the recent file list may still be null. The list is
// written before the flush so that its entries are part of what goes out.
int CWinApp::ExitInstance() {
  AfxReleaseThreadToolTips();
  if (m_pRecentFileList) m_pRecentFileList->WriteList();
  PfProfileFlush();
  return (int)m_msgCur.wParam;
}

void CWinApp::SetRegistryKey(LPCTSTR key) {
  m_pszRegistryKey = key;
  PfProfileSetRegistryKey(key);
  if (m_pszAppName) PfProfileSetAppName(m_pszAppName);
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU) {
  // A second call keeps the list already made, and a maximum of 0 leaves the application without
  // one. Entries are named File1, File2 and so on, since ReadList and WriteList number from 1.
  if (nMaxMRU > 0 && !m_pRecentFileList) {
    m_pRecentFileList = new CRecentFileList(0, "Recent File List", "File%d", (int)nMaxMRU);
    m_pRecentFileList->ReadList();
  }
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
  if (!m_pDocManager) m_pDocManager = new CDocManager;
  m_pDocManager->AddDocTemplate(pTemplate);
}
POSITION CWinApp::GetFirstDocTemplatePosition() const {
  return m_pDocManager ? m_pDocManager->GetFirstDocTemplatePosition() : nullptr;
}
CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const { return m_pDocManager->GetNextDocTemplate(pos); }
CDocument* CWinApp::OpenDocumentFile(LPCTSTR name) {
  return m_pDocManager ? m_pDocManager->OpenDocumentFile(name) : nullptr;
}
void CWinApp::AddToRecentFileList(LPCTSTR path) {
  if (m_pRecentFileList) m_pRecentFileList->Add(path);
}
void CWinApp::WinHelp(DWORD_PTR dwData, UINT nCmd) {
  ::WinHelp(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, "", nCmd, dwData);
}
BOOL CWinApp::SaveAllModified() { return m_pDocManager ? m_pDocManager->SaveAllModified() : TRUE; }
void CWinApp::CloseAllDocuments(BOOL bEndSession) {
  if (m_pDocManager) m_pDocManager->CloseAllDocuments(bEndSession);
}
int CWinApp::GetOpenDocumentCount() { return m_pDocManager ? m_pDocManager->GetOpenDocumentCount() : 0; }

void CWinApp::OnFileNew() {
  if (m_pDocManager) m_pDocManager->OnFileNew();
}
void CWinApp::OnFileOpen() {
  if (m_pDocManager) m_pDocManager->OnFileOpen();
}
void CWinApp::OnAppExit() {
  if (m_pMainWnd) m_pMainWnd->SendMessage(WM_CLOSE);
}

BOOL CWinApp::OnOpenRecentFile(UINT nID) {
  if (!m_pRecentFileList) return FALSE;
  int index = (int)(nID - ID_FILE_MRU_FILE1);
  if (index < 0 || index >= m_pRecentFileList->GetSize()) return FALSE;
  CString name = (*m_pRecentFileList)[index];
  if (!OpenDocumentFile(name)) m_pRecentFileList->Remove(index);
  return TRUE;
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI) {
  if (m_pRecentFileList)
    m_pRecentFileList->UpdateMenu(pCmdUI);
  else
    pCmdUI->Enable(FALSE);
}

UINT CWinApp::GetProfileInt(LPCTSTR s, LPCTSTR e, int d) { return PfGetProfileInt(s, e, d); }
BOOL CWinApp::WriteProfileInt(LPCTSTR s, LPCTSTR e, int v) { return PfWriteProfileInt(s, e, v); }
CString CWinApp::GetProfileString(LPCTSTR s, LPCTSTR e, LPCTSTR d) { return PfGetProfileString(s, e, d); }
BOOL CWinApp::WriteProfileString(LPCTSTR s, LPCTSTR e, LPCTSTR v) { return PfWriteProfileString(s, e, v); }

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
  for (int i = 1; i < argc; ++i) {
    const char* p = argv[i];
    // A lone "-" or "/" is a plain parameter, not a flag. Example: "/pt" arrives in ParseParam as
    // "pt" with bFlag TRUE.
    BOOL flag = (p[0] == '-' || p[0] == '/') && p[1];
    info.ParseParam(flag ? p + 1 : p, flag, i == argc - 1);
  }
}

void CCommandLineInfo::ParseParam(const char* p, BOOL bFlag, BOOL) {
  if (bFlag) {
    if (!strcasecmp(p, "p"))
      m_nShellCommand = FilePrint;
    else if (!strcasecmp(p, "pt"))
      m_nShellCommand = FilePrintTo;
    else if (!strcasecmp(p, "dde"))
      m_nShellCommand = FileDDE;
    return;
  }
  // Plain parameters fill the fields by position. Example: -pt a.doc P D O sets FilePrintTo, then
  // file name a.doc, printer P, driver D and port O. The command stays FilePrintTo, since a file
  // name changes just FileNew to FileOpen. Extra names outside a print-to are ignored, as are
  // unknown flags.
  if (m_strFileName.IsEmpty()) {
    m_strFileName = p;
    if (m_nShellCommand == FileNew) m_nShellCommand = FileOpen;
  } else if (m_nShellCommand == FilePrintTo) {
    if (m_strPrinterName.IsEmpty())
      m_strPrinterName = p;
    else if (m_strDriverName.IsEmpty())
      m_strDriverName = p;
    else if (m_strPortName.IsEmpty())
      m_strPortName = p;
  }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
  switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew: OnFileNew(); return TRUE;
    case CCommandLineInfo::FileOpen: return OpenDocumentFile(info.m_strFileName) != nullptr;
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo: {
      // Opens the document and prints it directly; the view's print reads
      // the command line (a print-to writes the file its port names).
      info.m_bPrinted = FALSE;
      CDocument* doc = OpenDocumentFile(info.m_strFileName);
      if (!doc) return FALSE;
      POSITION pos = doc->GetFirstViewPosition();
      if (CView* view = pos ? doc->GetNextView(pos) : nullptr) {
        // info belongs to the caller, so the pointer is set just for the synchronous SendMessage
        // and the earlier value is put back.
        CCommandLineInfo* const outer = m_pCmdInfo;
        m_pCmdInfo = &info;
        view->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT, 0);
        m_pCmdInfo = outer;
      }
      return TRUE;
    }
    default: return TRUE;
  }
}

// ---------------------------------------------------------------------------
// Printer settings: the application keeps DEVMODE and DEVNAMES.
void CWinApp::UpdatePrinterSelection(BOOL bForceDefaults) {
  if (m_hDevNames && !bForceDefaults) return;
  PRINTDLG pd{};
  pd.lStructSize = sizeof pd;
  // PD_RETURNDEFAULT fills in the default printer without showing a dialog and requires both
  // handles to be null, as pd{} leaves them. The dialog hook is off meanwhile and is put back
  // whatever the result.
  pd.Flags = PD_RETURNDEFAULT;
  PfCommonDialogHook saved = PfSetCommonDialogHook(nullptr);
  if (PrintDlg(&pd)) SelectPrinter(pd.hDevNames, pd.hDevMode, TRUE);
  PfSetCommonDialogHook(saved);
}

BOOL CWinApp::GetPrinterDeviceDefaults(PRINTDLG* pd) {
  UpdatePrinterSelection(FALSE);
  if (!m_hDevNames) return FALSE;
  pd->hDevMode = m_hDevMode;
  pd->hDevNames = m_hDevNames;
  return TRUE;
}

void CWinApp::SelectPrinter(HGLOBAL hDevNames, HGLOBAL hDevMode, BOOL bFreeOld) {
  if (bFreeOld) {
    // Both blocks pass into the application's ownership. A handle passed in again is not freed,
    // because it stays in use.
    if (m_hDevNames && m_hDevNames != hDevNames) GlobalFree(m_hDevNames);
    if (m_hDevMode && m_hDevMode != hDevMode) GlobalFree(m_hDevMode);
  }
  m_hDevNames = hDevNames;
  m_hDevMode = hDevMode;
}

BOOL CWinApp::CreatePrinterDC(CDC& dc) {
  UpdatePrinterSelection(FALSE);
  if (!m_hDevNames) return FALSE;
  auto* dn = (DEVNAMES*)GlobalLock(m_hDevNames);
  auto* dm = m_hDevMode ? (DEVMODE*)GlobalLock(m_hDevMode) : nullptr;
  const char* base = (const char*)dn;
  // DEVNAMES holds offsets from its own start to the driver and device names. The pointers are
  // valid while the block is locked, so CreateDC has to run before the unlock.
  HDC h = ::CreateDC(base + dn->wDriverOffset, base + dn->wDeviceOffset, nullptr, dm);
  GlobalUnlock(m_hDevNames);
  if (m_hDevMode) GlobalUnlock(m_hDevMode);
  return h && dc.Attach(h);
}

INT_PTR CWinApp::DoPrintDialog(CPrintDialog* pPD) {
  UpdatePrinterSelection(FALSE);
  pPD->m_pd.hDevMode = m_hDevMode;
  pPD->m_pd.hDevNames = m_hDevNames;
  INT_PTR r = pPD->DoModal();
  // The dialog may have replaced the blocks, so its handles are taken back even when it was
  // cancelled; the old ones must not be used afterwards.
  m_hDevMode = pPD->m_pd.hDevMode;
  m_hDevNames = pPD->m_pd.hDevNames;
  return r;
}

void CWinApp::OnFilePrintSetup() {
  CPrintDialog pd(TRUE);
  DoPrintDialog(&pd);
}

BOOL CWinApp::DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                               CDocTemplate* pTemplate) {
  return m_pDocManager && m_pDocManager->DoPromptFileName(fileName, nIDSTitle, lFlags, bOpenFileDialog, pTemplate);
}

int AfxWinMain(int argc, char** argv) {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  app->argc = argc;
  app->argv = argv;
  if (!app->InitInstance()) {
    if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
    return app->ExitInstance();
  }
  return app->Run();
}

// ---------------------------------------------------------------------------
CRecentFileList::CRecentFileList(UINT nStart, LPCTSTR section, LPCTSTR format, int nSize, int)
    : m_nStart(nStart), m_strSectionName(section), m_strEntryFormat(format) {
  m_arrNames.resize((size_t)nSize);
}

void CRecentFileList::Add(LPCTSTR path) {
  if (!path || !*path) return;
  // The same file (names compare without case, as the suite's paths do) moves to the top.
  int found = (int)m_arrNames.size() - 1;
  for (int i = 0; i < (int)m_arrNames.size(); ++i)
    if (m_arrNames[i].CompareNoCase(path) == 0) {
      found = i;
      break;
    }
  // Shifts the entries above the found one down by one; without a match, found is the last slot,
  // whose entry drops out. Example: A, B, C with C added again becomes C, A, B, and D then gives
  // D, C, A. The list needs at least one slot.
  for (int i = found; i > 0; --i) m_arrNames[i] = m_arrNames[i - 1];
  m_arrNames[0] = path;
}

void CRecentFileList::Remove(int nIndex) {
  if (nIndex < 0 || nIndex >= (int)m_arrNames.size()) return;
  m_arrNames.erase(m_arrNames.begin() + nIndex);
  // The empty entry at the end keeps the number of slots unchanged, and the erase leaves no gap
  // between names, at which UpdateMenu would stop.
  m_arrNames.push_back(CString());
}

void CRecentFileList::ReadList() {
  for (int i = 0; i < (int)m_arrNames.size(); ++i) {
    CString entry;
    entry.Format(m_strEntryFormat, i + 1);
    m_arrNames[i] = PfGetProfileString(m_strSectionName, entry, "");
  }
}

void CRecentFileList::WriteList() {
  for (int i = 0; i < (int)m_arrNames.size(); ++i) {
    CString entry;
    entry.Format(m_strEntryFormat, i + 1);
    if (m_arrNames[i].IsEmpty())
      PfWriteProfileString(m_strSectionName, entry, nullptr);
    else
      PfWriteProfileString(m_strSectionName, entry, m_arrNames[i]);
  }
}

void CRecentFileList::UpdateMenu(CCmdUI* pCmdUI) {
  CMenu* menu = pCmdUI->m_pMenu;
  if (!menu) return;
  // Kept from the first call, before the placeholder is deleted, so that an empty list can show it
  // again.
  if (m_strOriginal.IsEmpty()) menu->GetMenuString(pCmdUI->m_nIndex, m_strOriginal, MF_BYPOSITION);
  if (m_arrNames.empty() || m_arrNames[0].IsEmpty()) {
    if (!m_strOriginal.IsEmpty()) pCmdUI->SetText(m_strOriginal);
    pCmdUI->Enable(FALSE);
    return;
  }
  // The placeholder and the entries after it make way for the list.
  for (int i = 0; i < (int)m_arrNames.size(); ++i) menu->DeleteMenu(pCmdUI->m_nID + i, MF_BYCOMMAND);
  int n = 0;
  for (; n < (int)m_arrNames.size() && !m_arrNames[n].IsEmpty(); ++n) {
    CString name = m_arrNames[n];
    int slash = std::max(name.ReverseFind('/'), name.ReverseFind('\\'));
    CString shown = slash >= 0 ? name.Mid(slash + 1) : name;
    CString text;
    // The mnemonic is one digit: entry 1 gets &1, entry 10 gets &0 and entry 11 gets &1 again.
    text.Format("&%d %s", (n + 1) % 10, (const char*)shown);
    menu->InsertMenu(pCmdUI->m_nIndex + n, MF_STRING | MF_BYPOSITION, pCmdUI->m_nID + n, text);
  }
  // Leaves the index on the last inserted item, so that a caller stepping through the menu goes on
  // after the list. Example: three names inserted at index 5 fill 5 to 7, and the index becomes 7.
  // The item count has changed too, hence the new maximum.
  pCmdUI->m_nIndex += n - 1;
  pCmdUI->m_nIndexMax = menu->GetMenuItemCount();
  pCmdUI->m_bEnableChanged = TRUE;
}
