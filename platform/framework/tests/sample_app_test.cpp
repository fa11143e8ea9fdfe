// A small MDI program written in the framework, driven headless: command
// routing, update-UI of menus and bars, docking and floating bars with their
// saved state, a splitter dragged by the mouse, a dialog with data exchange, a
// property sheet, printing to PDF and the print preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/framework.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"

namespace sample_app_test {

namespace {

enum : UINT {
  IDR_MAINFRAME = 128,
  IDR_SAMPLETYPE = 131,
  IDD_BAR_MAIN = 200,
  IDD_BAR_TOOLS = 201,
  IDD_FORM = 202,
  IDD_SETTINGS = 203,
  IDD_PAGE_ONE = 204,
  IDD_PAGE_TWO = 205,
  IDD_PAGE_KEYS = 206,
  ID_CMD_VIEW = 32771,   // view (and document: the view wins)
  ID_CMD_DOC = 32772,    // document only
  ID_CMD_CHILD = 32773,  // child frame
  ID_CMD_MAIN = 32774,   // main frame
  ID_CMD_APP = 32775,    // application
  ID_CMD_NONE = 32776,   // no handler anywhere
  ID_CMD_FAIL = 32777,   // throws
  ID_CMD_LOOP = 32778,   // check box on a bar, checked by update-UI
  IDC_VALUE = 1001,
  IDC_NAME = 1002,
  IDC_LOUD = 1003,
  IDC_PAGE_EDIT = 1010,
  IDC_PAGE_NOTES = 1011,
  IDC_PAGE_LIST = 1012,
  ID_INDICATOR_MODE = 59200,
};

std::vector<std::string> g_log;
// The print loop's steps and whether the DC each got was printing.
std::vector<std::pair<std::string, bool>> g_printing;
// The steps logged, as "begin prepare print ... end", and whether each DC was printing.
std::string PrintSteps(bool* allPrinting) {
  std::string steps;
  *allPrinting = true;
  for (const auto& [step, printing] : g_printing) {
    steps += (steps.empty() ? "" : " ") + step;
    *allPrinting = *allPrinting && printing;
  }
  return steps;
}
bool g_viewEnabled = true;
bool g_viewChecked = false;
int g_boxes = 0;
std::string g_lastBox;

const PfStringEntry kStrings[] = {
    {IDR_MAINFRAME, "Sample"},
    {IDR_SAMPLETYPE, "\nSketch\nSketch\nSketch Files (*.skt)\n.skt\nSample.Sketch\nSketch"},
    {ID_CMD_VIEW, "Draws\nDraw"},
    {ID_INDICATOR_MODE, "EDIT MODE"},
};

const PfMenuEntry kMainMenu[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING, ID_FILE_NEW, "&New"},
    {MF_STRING, ID_FILE_MRU_FILE1, "Recent File"},
    {MF_STRING | MF_END, ID_APP_EXIT, "E&xit"},
    {MF_POPUP | MF_END, 0, "&View"},
    {MF_STRING | MF_END, ID_VIEW_STATUS_BAR, "&Status Bar"},
};

const PfMenuEntry kDocMenu[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING, ID_FILE_NEW, "&New"},
    {MF_STRING, ID_FILE_CLOSE, "&Close"},
    {MF_STRING, ID_FILE_PRINT, "&Print..."},
    {MF_STRING, ID_FILE_PRINT_PREVIEW, "Print Pre&view"},
    {MF_STRING | MF_END, ID_FILE_SEND_MAIL, "Sen&d..."},
    {MF_POPUP, 0, "&Test"},
    {MF_STRING, ID_CMD_VIEW, "&View command"},
    {MF_STRING, ID_CMD_DOC, "&Document command"},
    {MF_STRING, ID_CMD_CHILD, "&Child command"},
    {MF_STRING, ID_CMD_MAIN, "&Main command"},
    {MF_STRING, ID_CMD_APP, "&Application command"},
    {MF_STRING | MF_END, ID_CMD_NONE, "&Nobody's command"},
    {MF_POPUP | MF_END, 0, "&Window"},
    {MF_STRING, ID_WINDOW_CASCADE, "&Cascade"},
    {MF_STRING | MF_END, ID_WINDOW_TILE_HORZ, "&Tile"},
};

const PfDialogItem kBarMainItems[] = {
    {"Button", "View", ID_CMD_VIEW, WS_VISIBLE | BS_PUSHBUTTON, 0, 2, 2, 30, 14},
    {"Button", "Doc", ID_CMD_DOC, WS_VISIBLE | BS_PUSHBUTTON, 0, 34, 2, 30, 14},
    {"Button", "None", ID_CMD_NONE, WS_VISIBLE | BS_PUSHBUTTON, 0, 66, 2, 30, 14},
    {"Button", "Loop", ID_CMD_LOOP, WS_VISIBLE | BS_CHECKBOX, 0, 100, 4, 36, 10},
};
const PfDialogItem kBarToolsItems[] = {
    {"Button", "App", ID_CMD_APP, WS_VISIBLE | BS_PUSHBUTTON, 0, 2, 2, 30, 14},
    {"Button", "Main", ID_CMD_MAIN, WS_VISIBLE | BS_PUSHBUTTON, 0, 34, 2, 30, 14},
};
const PfDialogItem kFormItems[] = {
    {"Static", "Name:", -1, WS_VISIBLE, 0, 4, 6, 30, 8},
    {"Edit", "", IDC_NAME, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 36, 4, 60, 12},
};
const PfDialogItem kSettingsItems[] = {
    {"Edit", "", IDC_VALUE, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 7, 7, 60, 12},
    {"Edit", "", IDC_NAME, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 7, 24, 100, 12},
    {"Button", "Loud", IDC_LOUD, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 7, 40, 60, 10},
    {"Button", "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 70, 60, 40, 14},
    {"Button", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 115, 60, 40, 14},
};
const PfDialogItem kPageItems[] = {
    {"Edit", "", IDC_PAGE_EDIT, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 7, 7, 80, 12},
};

// A page whose controls ask for Enter (a multi-line edit) and Escape (a
// combo box while its list is open).
const PfDialogItem kKeysPageItems[] = {
    {"Edit", "", IDC_PAGE_EDIT, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 7, 7, 80, 12},
    {"Edit", "", IDC_PAGE_NOTES, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN, 0, 7, 22, 80, 24},
    {"ComboBox", nullptr, IDC_PAGE_LIST, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 7, 50, 80, 60},
};
const PfDialogInit kKeysPageInit[] = {{IDC_PAGE_LIST, "Whole"}, {IDC_PAGE_LIST, "Half"}};
const PfDialogTemplate kTemplates[] = {
    {IDD_PAGE_KEYS, WS_CHILD | DS_SETFONT, 0, 0, 0, 150, 70, "&Keys", "Arial", 8, kKeysPageItems,
     std::size(kKeysPageItems), kKeysPageInit, std::size(kKeysPageInit)},
    {IDD_BAR_MAIN, WS_CHILD | DS_SETFONT, 0, 0, 0, 140, 18, "Main bar", "Arial", 8, kBarMainItems,
     std::size(kBarMainItems), nullptr, 0},
    {IDD_BAR_TOOLS, WS_CHILD | DS_SETFONT, 0, 0, 0, 68, 18, "Tools", "Arial", 8, kBarToolsItems,
     std::size(kBarToolsItems), nullptr, 0},
    {IDD_FORM, WS_CHILD | DS_SETFONT, 0, 0, 0, 100, 40, nullptr, "Arial", 8, kFormItems, std::size(kFormItems), nullptr,
     0},
    {IDD_SETTINGS, WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 160, 80, "Settings", "Arial", 8,
     kSettingsItems, std::size(kSettingsItems), nullptr, 0},
    {IDD_PAGE_ONE, WS_CHILD | DS_SETFONT, 0, 0, 0, 150, 60, "&General", "Arial", 8, kPageItems, std::size(kPageItems),
     nullptr, 0},
    {IDD_PAGE_TWO, WS_CHILD | DS_SETFONT, 0, 0, 0, 120, 90, "&Colours", "Arial", 8, kPageItems, std::size(kPageItems),
     nullptr, 0},
};

// ---------------------------------------------------------------------------
class CSketchDoc : public CDocument {
  DECLARE_DYNCREATE(CSketchDoc)
  DECLARE_MESSAGE_MAP()
 public:
  int m_value = 5;
  CString m_name = "first";
  int m_loud = 0;
  afx_msg void OnCmdView() { g_log.push_back("doc:view"); }
  afx_msg void OnCmdDoc() { g_log.push_back("doc"); }
};
IMPLEMENT_DYNCREATE(CSketchDoc, CDocument)
BEGIN_MESSAGE_MAP(CSketchDoc, CDocument)
ON_COMMAND(ID_CMD_VIEW, OnCmdView)
ON_COMMAND(ID_CMD_DOC, OnCmdDoc)
END_MESSAGE_MAP()

// The drawing view: a frame and a label in logical units, two printed pages.
class CSketchView : public CScrollView {
  DECLARE_DYNCREATE(CSketchView)
  DECLARE_MESSAGE_MAP()
 public:
  void OnInitialUpdate() override {
    SetScrollSizes(MM_TEXT, CSize(800, 600));
    CScrollView::OnInitialUpdate();
  }
  void OnDraw(CDC* pDC) override {
    CBrush green(RGB(0, 160, 0));
    CRect r(20, 20, 180, 120);
    pDC->FillRect(&r, &green);
    pDC->SetBkMode(TRANSPARENT);
    pDC->TextOut(24, 130, "Sketch", 6);
  }
  BOOL OnPreparePrinting(CPrintInfo* pInfo) override {
    pInfo->SetMaxPage(2);
    return DoPreparePrinting(pInfo);
  }
  // Whether each step of the print loop got a printing DC, in order.
  void OnBeginPrinting(CDC* pDC, CPrintInfo*) override { g_printing.push_back({"begin", pDC->IsPrinting()}); }
  void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) override {
    CScrollView::OnPrepareDC(pDC, pInfo);
    if (pInfo) g_printing.push_back({"prepare", pDC->IsPrinting()});
  }
  void OnEndPrinting(CDC* pDC, CPrintInfo*) override { g_printing.push_back({"end", pDC->IsPrinting()}); }
  void OnPrint(CDC* pDC, CPrintInfo* pInfo) override {
    g_printing.push_back({"print", pDC->IsPrinting()});
    // Page 1 a red square, page 2 a blue one, an inch from the corner, an inch wide.
    int dpi = pDC->GetDeviceCaps(LOGPIXELSX);
    CBrush brush(pInfo->m_nCurPage == 1 ? RGB(255, 0, 0) : RGB(0, 0, 255));
    CRect r(dpi, dpi, 2 * dpi, 2 * dpi);
    pDC->FillRect(&r, &brush);
  }
  afx_msg void OnCmdView() { g_log.push_back("view"); }
  afx_msg void OnUpdateCmdView(CCmdUI* pCmdUI) {
    pCmdUI->Enable(g_viewEnabled);
    pCmdUI->SetCheck(g_viewChecked);
  }
  afx_msg void OnCmdFail() { AfxThrowFileException(CFileException::genericException); }
};
IMPLEMENT_DYNCREATE(CSketchView, CScrollView)
BEGIN_MESSAGE_MAP(CSketchView, CScrollView)
ON_COMMAND(ID_CMD_VIEW, OnCmdView)
ON_UPDATE_COMMAND_UI(ID_CMD_VIEW, OnUpdateCmdView)
ON_COMMAND(ID_CMD_FAIL, OnCmdFail)
END_MESSAGE_MAP()

class CSketchForm : public CFormView {
  DECLARE_DYNCREATE(CSketchForm)
 public:
  CSketchForm() : CFormView(IDD_FORM) {}
  void DoDataExchange(CDataExchange* pDX) override {
    if (auto* doc = (CSketchDoc*)GetDocument()) DDX_Text(pDX, IDC_NAME, doc->m_name);
  }
};
IMPLEMENT_DYNCREATE(CSketchForm, CFormView)

class CChildFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CChildFrame)
  DECLARE_MESSAGE_MAP()
 public:
  CSplitterWnd m_split;
  BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) override {
    if (!m_split.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE | WS_HSCROLL)) return FALSE;
    if (!m_split.CreateView(0, 0, RUNTIME_CLASS(CSketchView), CSize(220, 100), pContext)) return FALSE;
    if (!m_split.CreateView(0, 1, RUNTIME_CLASS(CSketchForm), CSize(100, 100), pContext)) return FALSE;
    return TRUE;
  }
  afx_msg void OnCmdChild() { g_log.push_back("child"); }
};
IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)
BEGIN_MESSAGE_MAP(CChildFrame, CMDIChildWnd)
ON_COMMAND(ID_CMD_CHILD, OnCmdChild)
END_MESSAGE_MAP()

const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_MODE};

class CMainFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
  DECLARE_MESSAGE_MAP()
 public:
  CStatusBar m_status;
  CDialogBar m_barMain, m_barTools;
  afx_msg int OnCreate(LPCREATESTRUCT lpcs) {
    if (CMDIFrameWnd::OnCreate(lpcs) == -1) return -1;
    if (!m_status.Create(this) || !m_status.SetIndicators(kIndicators, 2)) return -1;
    if (!m_barMain.Create(this, IDD_BAR_MAIN, WS_VISIBLE | CBRS_TOP, 0xE820)) return -1;
    if (!m_barTools.Create(this, IDD_BAR_TOOLS, WS_VISIBLE | CBRS_TOP, 0xE821)) return -1;
    EnableDocking(CBRS_ALIGN_ANY);
    m_barMain.EnableDocking(CBRS_ALIGN_TOP);
    m_barTools.EnableDocking(CBRS_ALIGN_TOP);
    DockControlBar(&m_barMain, AFX_IDW_DOCKBAR_TOP);
    FloatControlBar(&m_barTools, CPoint(500, 400));
    return 0;
  }
  afx_msg void OnCmdMain() { g_log.push_back("main"); }
};
IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)
BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
ON_COMMAND(ID_CMD_MAIN, OnCmdMain)
END_MESSAGE_MAP()

class CSketchApp : public CWinApp {
  DECLARE_MESSAGE_MAP()
 public:
  CSketchApp() : CWinApp("Sketch") {}
  BOOL InitInstance() override {
    RegisterStringTable("sketch", kStrings, std::size(kStrings));
    RegisterMenuTable("sketch", IDR_MAINFRAME, kMainMenu, std::size(kMainMenu));
    RegisterMenuTable("sketch", IDR_SAMPLETYPE, kDocMenu, std::size(kDocMenu));
    RegisterDialogTable("sketch", kTemplates, std::size(kTemplates));
    SetRegistryKey("Sample");
    LoadStdProfileSettings(4);
    AddDocTemplate(new CMultiDocTemplate(IDR_SAMPLETYPE, RUNTIME_CLASS(CSketchDoc), RUNTIME_CLASS(CChildFrame),
                                         RUNTIME_CLASS(CSketchView)));
    CMainFrame* frame = (CMainFrame*)RUNTIME_CLASS(CMainFrame)->CreateObject();
    if (!frame->LoadFrame(IDR_MAINFRAME)) return FALSE;
    m_pMainWnd = frame;
    frame->MoveWindow(0, 0, 900, 600);
    frame->ShowWindow(SW_SHOWNORMAL);
    OnFileNew();
    return TRUE;
  }
  afx_msg void OnCmdApp() { g_log.push_back("app"); }
};
BEGIN_MESSAGE_MAP(CSketchApp, CWinApp)
ON_COMMAND(ID_CMD_APP, OnCmdApp)
END_MESSAGE_MAP()

// ---------------------------------------------------------------------------
CSketchApp* g_app = nullptr;
QTemporaryDir* g_dir = nullptr;

int CountBox(HWND, const char* text, const char*, UINT) {
  g_boxes++;
  g_lastBox = text ? text : "";
  return IDOK;
}

void Pump() {
  PfUiProcessPending();
  g_app->OnIdle(0);
  g_app->OnIdle(1);
  PfUiProcessPending();
}

std::string ArtifactDir() {
  const char* env = getenv("PF_TEST_ARTIFACTS");
  std::string dir = env ? env : QCoreApplication::applicationDirPath().toStdString() + "/screenshots";
  QDir().mkpath(QString::fromStdString(dir));
  return dir;
}

class SampleApp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char arg0[] = "pf_framework_tests";
    static char* argv[] = {arg0, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qApp) new QApplication(argc, argv);
    g_dir = new QTemporaryDir;
    setenv("PF_PROFILE_DIR", g_dir->path().toUtf8().constData(), 1);
    PfUiInitialize();
    PfRegisterFontFolder("/usr/share/fonts/truetype/liberation");
    PfSetMessageBoxHook(CountBox);
    g_app = new CSketchApp;
    ASSERT_TRUE(g_app->InitInstance());
    Pump();
  }
  static void TearDownTestSuite() {
    // The program ends as a real one does: its main window (and with it the
    // frames, views and bars that free themselves) goes before the application.
    if (g_app->m_pMainWnd) g_app->m_pMainWnd->DestroyWindow();
    Pump();
    delete g_app;
    g_app = nullptr;
    CWnd::DeleteTempMap();
    g_dir->remove();
    delete g_dir;
    g_dir = nullptr;
  }
  void SetUp() override {
    g_log.clear();
    g_viewEnabled = true;
    g_viewChecked = false;
    g_boxes = 0;
  }
  CMainFrame* Main() { return (CMainFrame*)g_app->m_pMainWnd; }
  CChildFrame* Child() { return (CChildFrame*)Main()->MDIGetActive(); }
  CSketchView* View() { return (CSketchView*)Child()->GetActiveView(); }
  void Command(UINT id) { Main()->SendMessage(WM_COMMAND, id, 0); }
};

TEST_F(SampleApp, CommandsReachTheirHandlersInRoutingOrder) {
  ASSERT_NE(Child(), nullptr);
  ASSERT_NE(View(), nullptr);
  EXPECT_TRUE(View()->IsKindOf(RUNTIME_CLASS(CSketchView)));
  // View before document, then child frame, main frame, application; a
  // command nobody handles goes nowhere.
  for (UINT id : {ID_CMD_VIEW, ID_CMD_DOC, ID_CMD_CHILD, ID_CMD_MAIN, ID_CMD_APP, ID_CMD_NONE}) Command(id);
  EXPECT_EQ(g_log, (std::vector<std::string>{"view", "doc", "child", "main", "app"}));
  // A menu command whose update handler disables it is not carried out.
  g_log.clear();
  g_viewEnabled = false;
  Command(ID_CMD_VIEW);
  EXPECT_TRUE(g_log.empty());
  // Commands of a floating bar's buttons reach the same handlers through its owner.
  g_log.clear();
  HWND appButton = ::GetDlgItem(Main()->m_barTools.m_hWnd, ID_CMD_APP);
  ::SendMessage(appButton, BM_CLICK, 0, 0);
  HWND docButton = ::GetDlgItem(Main()->m_barMain.m_hWnd, ID_CMD_DOC);
  ::SendMessage(docButton, BM_CLICK, 0, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"app", "doc"}));
}

TEST_F(SampleApp, AFailingMenuCommandIsReportedAndCountsAsHandled) {
  LRESULT r = Main()->SendMessage(WM_COMMAND, ID_CMD_FAIL, 0);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g_boxes, 1);
  EXPECT_EQ(g_lastBox, "Command failed.");
}

TEST_F(SampleApp, UpdateUiEnablesAndChecksMenuItemsAndBarButtons) {
  HMENU bar = ::GetMenu(Main()->m_hWnd);
  HMENU test = nullptr;
  for (int i = 0; i < ::GetMenuItemCount(bar); ++i) {
    char text[64];
    ::GetMenuString(bar, i, text, sizeof text, MF_BYPOSITION);
    if (std::string(text) == "&Test") test = ::GetSubMenu(bar, i);
  }
  ASSERT_NE(test, nullptr) << "the document's menu replaces the frame's";
  g_viewChecked = true;
  Main()->SendMessage(WM_INITMENUPOPUP, (WPARAM)test, 1);
  auto state = [&](UINT id) { return ::GetMenuState(test, id, MF_BYCOMMAND); };
  EXPECT_FALSE(state(ID_CMD_VIEW) & MF_GRAYED);
  EXPECT_TRUE(state(ID_CMD_VIEW) & MF_CHECKED);
  EXPECT_FALSE(state(ID_CMD_APP) & MF_GRAYED);
  EXPECT_TRUE(state(ID_CMD_NONE) & MF_GRAYED) << "no handler: disabled";
  g_viewEnabled = false;
  g_viewChecked = false;
  Main()->SendMessage(WM_INITMENUPOPUP, (WPARAM)test, 1);
  EXPECT_TRUE(state(ID_CMD_VIEW) & MF_GRAYED);
  EXPECT_FALSE(state(ID_CMD_VIEW) & MF_CHECKED);

  // The idle pass runs the same handlers for the bars' buttons, floating ones too.
  g_viewEnabled = true;
  Pump();
  HWND barMain = Main()->m_barMain.m_hWnd;
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(barMain, ID_CMD_VIEW)));
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(barMain, ID_CMD_DOC)));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(barMain, ID_CMD_NONE)));
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(Main()->m_barTools.m_hWnd, ID_CMD_MAIN)));
  g_viewEnabled = false;
  Pump();
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(barMain, ID_CMD_VIEW)));
  g_viewEnabled = true;
  Pump();

  // The frame's own handler: the status bar item is checked while it shows.
  HMENU frameView = nullptr;
  for (int i = 0; i < ::GetMenuItemCount(bar); ++i)
    if (::GetMenuState(::GetSubMenu(bar, i) ? ::GetSubMenu(bar, i) : bar, ID_FILE_SEND_MAIL, MF_BYCOMMAND) != (UINT)-1)
      frameView = ::GetSubMenu(bar, i);
  ASSERT_NE(frameView, nullptr);
  Main()->SendMessage(WM_INITMENUPOPUP, (WPARAM)frameView, 0);
  EXPECT_TRUE(::GetMenuState(frameView, ID_FILE_SEND_MAIL, MF_BYCOMMAND) & MF_GRAYED) << "no mail system";
  EXPECT_FALSE(::GetMenuState(frameView, ID_FILE_PRINT, MF_BYCOMMAND) & MF_GRAYED);
}

TEST_F(SampleApp, BarsDockFloatAndComeBackFromTheirSavedState) {
  CMainFrame* f = Main();
  EXPECT_FALSE(f->m_barMain.IsFloating());
  EXPECT_TRUE(f->m_barTools.IsFloating());
  // The docked bar sits at the top of the client area at its template's size;
  // the MDI client starts below it and ends above the status bar.
  CRect bar, client, status, frameClient;
  f->m_barMain.GetWindowRect(&bar);
  f->ScreenToClient(&bar);
  ::GetWindowRect(f->m_hWndMDIClient, &client);
  f->ScreenToClient(&client);
  f->m_status.GetWindowRect(&status);
  f->ScreenToClient(&status);
  f->GetClientRect(&frameClient);
  EXPECT_EQ(bar.top, 0);
  EXPECT_EQ(bar.Size(), f->m_barMain.m_sizeDefault);
  EXPECT_EQ(client.top, bar.bottom);
  EXPECT_EQ(client.bottom, status.top);
  EXPECT_EQ(status.bottom, frameClient.bottom);
  // The floating bar's frame is a tool window where it was put.
  HWND mini = ::GetAncestor(f->m_barTools.m_hWnd, GA_ROOT);
  EXPECT_NE(mini, f->m_hWnd);
  EXPECT_TRUE(::GetWindowLong(mini, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);

  f->SaveBarState("Main\\Toolbars\\v2");
  // Move things about: dock the tools right of the main bar, hide the main bar.
  CRect right = bar;
  f->ClientToScreen(&right);
  right.OffsetRect(right.Width(), 0);
  f->DockControlBar(&f->m_barTools, AFX_IDW_DOCKBAR_TOP, &right);
  EXPECT_FALSE(f->m_barTools.IsFloating());
  CDockBar* top = f->GetDockBar(AFX_IDW_DOCKBAR_TOP);
  ASSERT_EQ(top->m_rows.size(), 1u) << "docked into the same row";
  EXPECT_EQ(top->m_rows[0][1], &f->m_barTools);
  f->ShowControlBar(&f->m_barMain, FALSE, FALSE);
  ::GetWindowRect(f->m_hWndMDIClient, &client);
  f->ScreenToClient(&client);
  EXPECT_EQ(client.top, f->m_barTools.m_sizeDefault.cy);

  f->LoadBarState("Main\\Toolbars\\v2");
  EXPECT_TRUE(f->m_barMain.IsWindowVisible());
  EXPECT_FALSE(f->m_barMain.IsFloating());
  EXPECT_TRUE(f->m_barTools.IsFloating());
  CRect mr;
  ::GetWindowRect(::GetAncestor(f->m_barTools.m_hWnd, GA_ROOT), &mr);
  EXPECT_EQ(mr.TopLeft(), CPoint(500, 400));
  Pump();
}

TEST_F(SampleApp, TheSplitterLaysOutItsPanesAndFollowsADraggedBar) {
  CSplitterWnd& s = Child()->m_split;
  int cur, min;
  s.GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, 220);
  CWnd* left = s.GetPane(0, 0);
  CWnd* right = s.GetPane(0, 1);
  ASSERT_TRUE(left && right);
  EXPECT_EQ(::GetDlgCtrlID(right->m_hWnd), 0xE901);
  EXPECT_TRUE(right->IsKindOf(RUNTIME_CLASS(CSketchForm)));
  CRect lr;
  left->GetWindowRect(&lr);
  EXPECT_EQ(lr.Width(), 220 - 2 * s.m_cxBorder);
  // Scroll bars under the columns, by id.
  EXPECT_NE(::GetDlgItem(s.m_hWnd, AFX_IDW_HSCROLL_FIRST), nullptr);
  EXPECT_NE(::GetDlgItem(s.m_hWnd, AFX_IDW_HSCROLL_FIRST + 1), nullptr);
  EXPECT_EQ(left->GetParent(), &s);
  // The shared bar is handed out as a scroll-bar object, not a plain window.
  ASSERT_NE(View()->GetScrollBarCtrl(SB_HORZ), nullptr);
  EXPECT_EQ((void*)View()->GetScrollBarCtrl(SB_HORZ),
            (void*)CWnd::FromHandle(::GetDlgItem(s.m_hWnd, AFX_IDW_HSCROLL_FIRST)));
  // Hit codes: the bar right of column 0; nothing over a pane.
  CRect inside;
  s.GetInsideRect(inside);
  int barX = inside.left + 220 + 2;
  EXPECT_EQ(s.HitTest(CPoint(barX, 30)), CSplitterWnd::hSplitterBar1);
  EXPECT_EQ(s.HitTest(CPoint(50, 30)), CSplitterWnd::noHit);
  // Drag the bar 60 pixels right with the mouse.
  s.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(barX, 30));
  EXPECT_TRUE(s.m_bTracking);
  EXPECT_EQ(::GetCapture(), s.m_hWnd);
  s.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(barX + 30, 30));
  s.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(barX + 60, 30));
  s.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(barX + 60, 30));
  EXPECT_FALSE(s.m_bTracking);
  s.GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, 280);
  left->GetWindowRect(&lr);
  EXPECT_EQ(lr.Width(), 280 - 2 * s.m_cxBorder);
  CRect rr;
  right->GetWindowRect(&rr);
  s.ScreenToClient(&rr);
  EXPECT_EQ(rr.left, inside.left + 280 + s.m_cxSplitterGap + s.m_cxBorder);
  // Dragged below the column's minimum, the column is not shown.
  s.SetColumnInfo(0, 5, 10);
  s.RecalcLayout();
  s.GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, 0);
  EXPECT_FALSE(left->IsWindowVisible());
  s.SetColumnInfo(0, 220, 10);
  s.RecalcLayout();
  EXPECT_TRUE(left->IsWindowVisible());
  // The column's bar scrolls the view, which shows no horizontal bar of its own.
  HWND hbar = ::GetDlgItem(s.m_hWnd, AFX_IDW_HSCROLL_FIRST);
  EXPECT_EQ(View()->GetScrollPosition().x, 0);
  s.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), (LPARAM)hbar);
  EXPECT_GT(View()->GetScrollPosition().x, 0);
  EXPECT_EQ(::GetScrollPos(hbar, SB_CTL), View()->GetScrollPosition().x);
  View()->ScrollToPosition(CPoint(0, 0));
}

class CSettingsDlg : public CDialog {
 public:
  CSettingsDlg() : CDialog(IDD_SETTINGS) {}
  int m_value = 12;
  CString m_name = "Tempo";
  int m_loud = 1;
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, IDC_VALUE, m_value);
    DDV_MinMaxInt(pDX, m_value, 1, 100);
    DDX_Text(pDX, IDC_NAME, m_name);
    DDX_Check(pDX, IDC_LOUD, m_loud);
  }
};

TEST_F(SampleApp, AModalDialogExchangesAndValidatesItsData) {
  CSettingsDlg dlg;
  std::vector<std::string> seen;
  int step = 0;
  // Acts as the user once the dialog runs: reads what it shows, types a value
  // out of range (refused, the dialog stays), then a good one, then OK.
  std::function<void()> act = [&] {
    HWND h = dlg.m_hWnd;
    if (!h) {
      QTimer::singleShot(10, act);
      return;
    }
    char text[64];
    if (step == 0) {
      ::GetDlgItemText(h, IDC_VALUE, text, sizeof text);
      seen.push_back(text);
      ::GetDlgItemText(h, IDC_NAME, text, sizeof text);
      seen.push_back(text);
      seen.push_back(std::to_string(::IsDlgButtonChecked(h, IDC_LOUD)));
      ::SetDlgItemText(h, IDC_VALUE, "500");
      ::SendMessage(h, WM_COMMAND, IDOK, 0);
      step = 1;
      QTimer::singleShot(10, act);
    } else {
      seen.push_back(std::to_string(::GetFocus() == ::GetDlgItem(h, IDC_VALUE)));
      ::SetDlgItemText(h, IDC_VALUE, "42");
      ::SetDlgItemText(h, IDC_NAME, "Swing");
      ::CheckDlgButton(h, IDC_LOUD, BST_UNCHECKED);
      ::SendMessage(h, WM_COMMAND, IDOK, 0);
    }
  };
  QTimer::singleShot(0, act);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(seen, (std::vector<std::string>{"12", "Tempo", "1", "1"}));
  EXPECT_EQ(g_boxes, 1) << "the range message";
  EXPECT_EQ(dlg.m_value, 42);
  EXPECT_EQ(dlg.m_name, "Swing");
  EXPECT_EQ(dlg.m_loud, 0);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

class CCountingPage : public CPropertyPage {
 public:
  explicit CCountingPage(UINT id) : CPropertyPage(id) {}
  int applied = 0, cancelled = 0, activated = 0;
  CString text;
  BOOL keepOpen = FALSE;
  void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_PAGE_EDIT, text); }
  BOOL OnApply() override {
    applied++;
    return CPropertyPage::OnApply();
  }
  BOOL OnSetActive() override {
    activated++;
    return CPropertyPage::OnSetActive();
  }
  void OnCancel() override { cancelled++; }
  BOOL OnQueryCancel() override { return !keepOpen; }
};

TEST_F(SampleApp, APropertySheetAppliesItsPagesAndKeepsSharedPages) {
  CCountingPage one(IDD_PAGE_ONE), two(IDD_PAGE_TWO);
  CPropertySheet sheet("Options");
  sheet.AddPage(&one);
  sheet.AddPage(&two);
  INT_PTR result = -1;
  bool applyWasEnabled = false, secondMadeLate = false;
  CString relabelled;
  QTimer::singleShot(0, [&] {
    ASSERT_NE(sheet.m_hWnd, nullptr);
    // The second page has no window until it is shown.
    secondMadeLate = two.m_hWnd == nullptr;
    // The program may relabel and move the sheet's buttons.
    HWND apply = ::GetDlgItem(sheet.m_hWnd, ID_APPLY_NOW);
    ::SetWindowText(apply, "Reset");
    char text[32];
    ::GetWindowText(apply, text, sizeof text);
    relabelled = text;
    ::SetDlgItemText(one.m_hWnd, IDC_PAGE_EDIT, "alpha");
    // Ctrl+PgDn is the next tab.
    sheet.SetActivePage(1);
    ::SetDlgItemText(two.m_hWnd, IDC_PAGE_EDIT, "beta");
    two.SetModified(TRUE);
    PfSaveWindowPng(sheet.m_hWnd, (ArtifactDir() + "/framework_sheet.png").c_str());
    applyWasEnabled = ::IsWindowEnabled(apply);
    sheet.PressButton(PSBTN_APPLYNOW);
    // Cancel refused by the active page keeps the sheet open.
    two.keepOpen = TRUE;
    sheet.SendMessage(PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    ASSERT_NE(sheet.m_hWnd, nullptr);
    two.keepOpen = FALSE;
    sheet.EndDialog(8);
  });
  result = sheet.DoModal();
  EXPECT_EQ(result, 8) << "the code given to EndDialog";
  EXPECT_TRUE(secondMadeLate);
  EXPECT_EQ(relabelled, "Reset");
  EXPECT_TRUE(applyWasEnabled);
  EXPECT_EQ(one.applied, 1);
  EXPECT_EQ(two.applied, 1);
  EXPECT_EQ(one.text, "alpha");
  EXPECT_EQ(two.text, "beta");
  EXPECT_EQ(one.m_hWnd, nullptr);
  // Shared pages: taken out and put into another sheet, a modeless child one.
  sheet.RemovePage(&two);
  EXPECT_EQ(sheet.GetPageCount(), 1);
  CPropertySheet child("Inspector");
  child.AddPage(&two);
  ASSERT_TRUE(child.Create(View()->GetParentFrame(), WS_CHILD | WS_VISIBLE, 0));
  EXPECT_NE(two.m_hWnd, nullptr);
  EXPECT_TRUE(child.GetExStyle() & WS_EX_CONTROLPARENT);
  char text[32];
  ::GetDlgItemText(two.m_hWnd, IDC_PAGE_EDIT, text, sizeof text);
  EXPECT_STREQ(text, "beta");
  child.DestroyWindow();
  EXPECT_EQ(two.m_hWnd, nullptr);
}

// A child sheet has the buttons OK, Cancel, Apply and Help too; after it is
// made its owner places them and the tab control, and a new size keeps them.
TEST_F(SampleApp, AChildSheetHasButtonsThatItsOwnerPlaces) {
  CCountingPage one(IDD_PAGE_ONE);
  CPropertySheet child("Inspector");
  child.AddPage(&one);
  ASSERT_TRUE(child.Create(View()->GetParentFrame(), WS_CHILD | WS_VISIBLE, 0));
  struct Button {
    int id;
    bool visible, enabled;
  };
  for (const Button& b : {Button{IDOK, true, true}, Button{IDCANCEL, true, true}, Button{ID_APPLY_NOW, true, false},
                          Button{IDHELP, false, true}}) {
    HWND h = ::GetDlgItem(child.m_hWnd, b.id);
    ASSERT_NE(h, nullptr) << b.id;
    EXPECT_EQ(::IsWindowVisible(h) != FALSE, b.visible) << b.id;
    EXPECT_EQ(::IsWindowEnabled(h) != FALSE, b.enabled) << b.id;
  }
  // The owner's layout: the tab control at (5, 5), Apply in the bottom-right
  // corner of a sheet of its own size; a new size moves nothing back.
  HWND tab = child.m_hWndTab, apply = ::GetDlgItem(child.m_hWnd, ID_APPLY_NOW);
  ::MoveWindow(tab, 5, 5, 300, 200, TRUE);
  ::MoveWindow(apply, 230, 215, 75, 23, TRUE);
  child.SetWindowPos(nullptr, 0, 0, 310, 243, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CRect tabRect, applyRect;
  ::GetWindowRect(tab, &tabRect);
  ::GetWindowRect(apply, &applyRect);
  child.ScreenToClient(&tabRect);
  child.ScreenToClient(&applyRect);
  EXPECT_EQ(tabRect, CRect(5, 5, 305, 205));
  EXPECT_EQ(applyRect.TopLeft(), CPoint(230, 215));
  // The page sits in the tab control's display area.
  CRect pageRect;
  one.GetWindowRect(&pageRect);
  child.ScreenToClient(&pageRect);
  EXPECT_EQ(pageRect, child.PageRect());
  // Apply works as on any sheet, and a page that keeps the sheet open on
  // Cancel keeps the child.
  one.SetModified(TRUE);
  EXPECT_TRUE(::IsWindowEnabled(apply));
  child.PressButton(PSBTN_APPLYNOW);
  EXPECT_EQ(one.applied, 1);
  EXPECT_FALSE(::IsWindowEnabled(apply));
  one.keepOpen = TRUE;
  child.PressButton(PSBTN_CANCEL);
  EXPECT_NE(child.m_hWnd, nullptr);
  child.DestroyWindow();
}

// Enter and Escape reach a page's control that asks for them; elsewhere they
// are OK and Cancel.
TEST_F(SampleApp, APropertySheetLeavesEnterAndEscapeToControlsThatAskForThem) {
  struct Case {
    int control;
    Qt::Key key;
    INT_PTR result;  // how the sheet ends
  };
  const Case cases[] = {
      {IDC_PAGE_NOTES, Qt::Key_Return, 5},  // a new line in the notes
      {IDC_PAGE_LIST, Qt::Key_Escape, 5},   // the open list closes
      {IDC_PAGE_EDIT, Qt::Key_Return, IDOK},
      {IDC_PAGE_EDIT, Qt::Key_Escape, IDCANCEL},
  };
  // Messages pass the application's pre-translation, as its loop has them do.
  PfSetPreTranslateHook([](MSG* m) -> BOOL { return AfxGetThread()->PreTranslateMessage(m); });
  for (const Case& c : cases) {
    CPropertyPage page(IDD_PAGE_KEYS);
    CPropertySheet sheet("Keys");
    sheet.AddPage(&page);
    bool listClosed = false;
    std::string notes;
    QTimer::singleShot(0, [&] {
      if (!page.m_hWnd) {
        ADD_FAILURE() << "no page";
        sheet.EndDialog(-2);
        return;
      }
      HWND ctl = ::GetDlgItem(page.m_hWnd, c.control);
      ::SetFocus(ctl);
      if (c.control == IDC_PAGE_LIST) ::SendMessage(ctl, CB_SHOWDROPDOWN, TRUE, 0);
      QTest::keyClick(PfClientWidget(::GetFocus()), c.key);
      // The key's messages are handled here; a sheet they did not end ends now.
      PfUiProcessPending();
      if (sheet.m_bEnded) return;
      listClosed = !::SendMessage(ctl, CB_GETDROPPEDSTATE, 0, 0);
      char text[64] = {};
      ::GetWindowText(ctl, text, sizeof text);
      notes = text;
      sheet.EndDialog(5);
    });
    EXPECT_EQ(sheet.DoModal(), c.result) << c.control << " " << c.key;
    if (c.control == IDC_PAGE_NOTES) {
      EXPECT_EQ(notes, "\r\n");
    } else if (c.control == IDC_PAGE_LIST) {
      EXPECT_TRUE(listClosed);
    }
  }
  PfSetPreTranslateHook(nullptr);
}

BOOL AnswerPrintAndSave(const char* kind, void* record) {
  if (!strcmp(kind, "print")) return TRUE;
  if (!strcmp(kind, "save")) {
    auto* ofn = (OPENFILENAME*)record;
    std::string path = g_dir->filePath("pages.pdf").toStdString();
    strncpy(ofn->lpstrFile, path.c_str(), ofn->nMaxFile - 1);
    return TRUE;
  }
  return FALSE;
}

QImage RenderPdfPage(const std::string& pdf, int page) {
  std::string out = g_dir->filePath("page").toStdString();
  std::string cmd =
      "pdftoppm -r 50 -png -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' '" + out + "'";
  if (system(cmd.c_str()) != 0) return QImage();
  for (const char* suffix : {"-1.png", "-01.png", "-2.png", "-02.png"}) {
    QImage img(QString::fromStdString(out + suffix));
    if (!img.isNull()) {
      QFile::remove(QString::fromStdString(out + suffix));
      return img;
    }
  }
  return QImage();
}

TEST_F(SampleApp, PrintingWritesTwoPagesWithTheDrawnContent) {
  PfCommonDialogHook old = PfSetCommonDialogHook(AnswerPrintAndSave);
  g_printing.clear();
  Command(ID_FILE_PRINT);
  PfSetCommonDialogHook(old);
  bool printing = false;
  EXPECT_EQ(PrintSteps(&printing), "begin prepare print prepare print end");
  EXPECT_TRUE(printing) << "every DC of the loop is marked printing";
  std::string pdf = g_dir->filePath("pages.pdf").toStdString();
  ASSERT_TRUE(QFile::exists(QString::fromStdString(pdf)));
  std::string info = g_dir->filePath("info.txt").toStdString();
  ASSERT_EQ(system(("pdfinfo '" + pdf + "' > '" + info + "'").c_str()), 0);
  QFile f(QString::fromStdString(info));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QRegularExpression("Pages:\\s+2\\n")));
  // At 50 dpi the square covers 50..100 on each axis.
  for (int page : {1, 2}) {
    QImage img = RenderPdfPage(pdf, page);
    ASSERT_FALSE(img.isNull());
    QColor inside = img.pixelColor(75, 75), outside = img.pixelColor(25, 25);
    EXPECT_EQ(inside, page == 1 ? QColor(255, 0, 0) : QColor(0, 0, 255)) << "page " << page;
    EXPECT_EQ(outside, QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(110, 75), QColor(255, 255, 255));
  }
}

// The print dialog answered, and the file to print to named by g_printTo.
std::string g_printTo;
BOOL AnswerPrintTo(const char* kind, void* record) {
  if (!strcmp(kind, "print")) return TRUE;
  if (!strcmp(kind, "save")) {
    auto* ofn = (OPENFILENAME*)record;
    strncpy(ofn->lpstrFile, g_printTo.c_str(), ofn->nMaxFile - 1);
    return TRUE;
  }
  return FALSE;
}

// A print whose file cannot be written, at its first page or only as it
// fills the disk, says so; one that is written says nothing.
TEST_F(SampleApp, PrintingThatCannotBeWrittenSaysSo) {
  struct Case {
    std::string to;
    int boxes;
    const char* steps;
  };
  const QString folder = g_dir->filePath("a folder.pdf");
  ASSERT_TRUE(QDir().mkpath(folder));
  std::vector<Case> cases = {
      {folder.toStdString(), 1, "begin prepare print end"},
      {g_dir->filePath("written.pdf").toStdString(), 0, "begin prepare print prepare print end"}};
  // A full disk, as a file named for PDF that links to the full device.
  const QString full = g_dir->filePath("full.pdf");
  if (QFileInfo::exists("/dev/full") && QFile::link("/dev/full", full))
    cases.push_back({full.toStdString(), 1, "begin prepare print prepare print end"});
  PfCommonDialogHook old = PfSetCommonDialogHook(AnswerPrintTo);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    g_printTo = c.to;
    g_boxes = 0;
    g_lastBox.clear();
    g_printing.clear();
    Command(ID_FILE_PRINT);
    EXPECT_EQ(g_boxes, c.boxes);
    if (c.boxes) EXPECT_EQ(g_lastBox, "The pages could not be printed.");
    bool printing = false;
    EXPECT_EQ(PrintSteps(&printing), c.steps);
  }
  PfSetCommonDialogHook(old);
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_GT(QFileInfo(g_dir->filePath("written.pdf")).size(), 0);
}

int CountColour(const QImage& img, QColor c) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y) == c) n++;
  return n;
}

TEST_F(SampleApp, ThePreviewShowsThePagesAndTheMainWindowIsSaved) {
  Pump();
  std::string dir = ArtifactDir();
  PfSaveWindowPng(Main()->m_hWnd, (dir + "/framework_main.png").c_str());
  QImage main = PfGrabWindow(Main()->m_hWnd);
  EXPECT_GT(CountColour(main, QColor(0, 160, 0)), 1000) << "the view's drawing shows";

  g_printing.clear();
  Command(ID_FILE_PRINT_PREVIEW);
  ASSERT_NE(Main()->m_pPreview, nullptr);
  Pump();
  QImage first = PfGrabWindow(Main()->m_hWnd);
  PfSaveWindowPng(Main()->m_hWnd, (dir + "/framework_preview.png").c_str());
  EXPECT_GT(CountColour(first, QColor(255, 0, 0)), 100);
  EXPECT_EQ(CountColour(first, QColor(0, 0, 255)), 0);
  Main()->m_pPreview->SendMessage(WM_COMMAND, CPreviewWnd::idNext, 0);
  Pump();
  QImage second = PfGrabWindow(Main()->m_hWnd);
  EXPECT_GT(CountColour(second, QColor(0, 0, 255)), 100);
  Main()->m_pPreview->SendMessage(WM_COMMAND, CPreviewWnd::idClose, 0);
  Pump();
  EXPECT_EQ(Main()->m_pPreview, nullptr);
  // The printer's DC and the page drawn on the screen both print.
  bool printing = false;
  const std::string steps = PrintSteps(&printing);
  EXPECT_EQ(steps.rfind("begin prepare print", 0), 0u) << steps;
  EXPECT_NE(steps.find("end"), std::string::npos) << steps;
  EXPECT_TRUE(printing) << steps;
}

TEST_F(SampleApp, DocumentsOpenFromTheRecentListAndCloseWithTheirLastFrame) {
  // A saved document comes back through the recent file list.
  CSketchDoc* doc = (CSketchDoc*)View()->GetDocument();
  std::string path = g_dir->filePath("one.skt").toStdString();
  ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
  doc->SetPathName(path.c_str());
  EXPECT_EQ(doc->GetTitle(), "one.skt");
  CString caption;
  View()->GetParentFrame()->GetWindowText(caption);
  EXPECT_EQ(caption, "one.skt") << "the frame shows its document's title";
  ASSERT_NE(g_app->m_pRecentFileList, nullptr);
  EXPECT_EQ((*g_app->m_pRecentFileList)[0], path.c_str());
  int before = g_app->GetOpenDocumentCount();
  Command(ID_FILE_NEW);
  EXPECT_EQ(g_app->GetOpenDocumentCount(), before + 1);
  CDocument* second = Child()->GetActiveDocument();
  EXPECT_NE(second, doc);
  // Opening the open file activates it instead of opening it again.
  Command(ID_FILE_MRU_FILE1);
  EXPECT_EQ(g_app->GetOpenDocumentCount(), before + 1);
  EXPECT_EQ(Child()->GetActiveDocument(), doc);
  // Closing the new document's only frame closes it.
  Main()->MDIActivate(second->GetFirstViewPosition() ? ((CView*)second->m_viewList.GetHead())->GetParentFrame()
                                                     : nullptr);
  Command(ID_FILE_CLOSE);
  Pump();
  EXPECT_EQ(g_app->GetOpenDocumentCount(), before);
  EXPECT_EQ(Child()->GetActiveDocument(), doc);
}

// Temporary objects made on a thread that ends (one that never runs the idle
// pass) go with the thread rather than being lost.
TEST_F(SampleApp, TemporaryObjectsGoWithTheThreadThatMadeThem) {
  HWND window = CreateWindowEx(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND bar = CreateWindowEx(0, "SCROLLBAR", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HMENU menu = CreatePopupMenu();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(bar, nullptr);
  std::thread([&] {
    CWnd* w = CWnd::FromHandle(window);
    EXPECT_EQ(CWnd::FromHandle(window), w);
    EXPECT_NE(dynamic_cast<CScrollBar*>(CWnd::FromHandle(bar)), nullptr);
    CMenu* m = CMenu::FromHandle(menu);
    EXPECT_EQ(m->m_hMenu, menu);
  }).join();
  // The windows and the menu are untouched.
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(IsMenu(menu));
  DestroyMenu(menu);
  DestroyWindow(bar);
  DestroyWindow(window);
}

}  // namespace

}  // namespace sample_app_test
