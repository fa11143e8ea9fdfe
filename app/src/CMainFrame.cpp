/*
 * Runs the program's main window: its bars and tool windows, timers, media devices, hot keys and
 * reactions to state changes. Start-up has two stages: OnCreate makes what a hidden frame needs,
 * and the first ActivateFrame adds the bars and tool windows and restores saved settings. State
 * changes arrive through a global handler or a message and meet in OnStateChange, which passes
 * them to the bars and tool windows before acting on their code. Auto-save gives way to active
 * devices through a flag in m_nFlags, which DeviceCheck picks up once they are idle.
 */
#include "app/CMainFrame.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "app/AppResource.h"
#include "app/AppSeams.h"
#include "app/CMusicApp.h"
#include "app/CSplashWnd.h"
#include "app/ToolWindows.h"
#include "interface/controls/MCBitmap.h"
#include "interface/document/MCHotKey.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/document/SCInterface.h"
#include "interface/registry/MCPlugins.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/MCStateMgr.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "platform/debug.h"
#include "portlane/CMDDevice.h"
#include "portlane/CPortlane.h"
#include "sequencer/CSequence.h"
#include "sequencer/CWaveMgrs.h"
#include "sequencer/SCSequence.h"

namespace {

// When set, replaces the test for the active window in IsProgramActive. It is shared by the whole
// program, so a caller of SetActiveQuery should put back the previous query it was given.
CMainFrame::ActiveQuery g_activeQuery = nullptr;

// One hot key: the key, whether holding it down repeats the action, and the command it gives.
struct HotKeyRow {
  UINT key;
  BOOL repeat;
  UINT command;
};
// PreTranslateMessage stops at the first key that matches, so a key should appear once. Rows with
// command 0 name no command; the space bar gets its action from code 5002 in OnStateChange.
const HotKeyRow kHotKeys[] = {
    {'O', FALSE, ID_PERFORM_OPTIONS},
    {'P', FALSE, ID_PERFORM_PLAY},
    {'R', FALSE, ID_PERFORM_RECORD},
    {'S', FALSE, ID_PERFORM_STOP},
    {'W', FALSE, ID_PERFORM_REWIND},
    {'F', FALSE, ID_PERFORM_FORWARD},
    {'G', FALSE, ID_GOTO},
    {'X', FALSE, ID_SYSEX},
    {VK_SPACE, FALSE, 0},
    {'T', TRUE, ID_PERFORM_STEP},
    {VK_LEFT, TRUE, 0},
    {VK_RIGHT, TRUE, 0},
    {VK_UP, TRUE, 0},
    {VK_DOWN, TRUE, 0},
};

// The preference holds a format number, which FillFormat expands into the structure. defaultNumber
// is used when nothing is saved.
void ReadFormat(const char* key, int defaultNumber, MD_DevFormat& format) {
  const int number = LoadIntPreference("Sequencer\\WaveAudio", key, defaultNumber);
  CMDDevice::FillFormat(&format, number);
}

}  // namespace

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

CMainFrame::CMainFrame() {
  // The frame owns these objects and deletes them in its destructor.
  for (const HotKeyRow& row : kHotKeys) {
    auto* key = new MCHotKey;
    key->SetInput(row.key, 0, 0, 0);
    key->SetOutput(row.command);
    key->SetAllowRepeat(row.repeat);
    m_hotKeys.push_back(key);
  }
}

CMainFrame::~CMainFrame() {
  for (MCHotKey* key : m_hotKeys) delete key;
  m_hotKeys.clear();
  if (m_pOwnPalette) {
    // The shared pointer is cleared before the palette is deleted, and only if it still points to
    // this one, so a palette installed by someone else stays.
    if (MCPalette::GetSharedPalette() == m_pOwnPalette) MCPalette::SetSharedPalette(nullptr);
    delete static_cast<MCPalette*>(m_pOwnPalette);
  }
  // Stand-in tool windows have no window to delete them.
  for (CControlBar* window : {(CControlBar*)m_pMusicWnd, (CControlBar*)m_pMixerWnd, (CControlBar*)m_pPropertiesWnd})
    if (window && !window->m_hWnd) delete window;
}

CMainFrame::ActiveQuery CMainFrame::SetActiveQuery(ActiveQuery query) {
  ActiveQuery previous = g_activeQuery;
  g_activeQuery = query;
  return previous;
}

BOOL CMainFrame::IsProgramActive() {
  if (g_activeQuery) return g_activeQuery();
  // GetActiveWindow gives null when no window of this thread is active, and IsWindow then answers
  // FALSE.
  return ::IsWindow(::GetActiveWindow());
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
  if (!CMDIFrameWnd::PreCreateWindow(cs)) return FALSE;
  // Set after the base call, so that this class name stands whatever the base chose.
  cs.lpszClass = CMusicApp::GetAppTitle();
  return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs) {
  // The base call creates the MDI client window that is subclassed next. Returning -1 from here
  // makes the creation of the frame fail.
  if (CMDIFrameWnd::OnCreate(lpcs) == -1) return -1;
  if (!m_wndClient.SubclassWindow(m_hWndMDIClient)) {
    TRACE("Failed to subclass MDI client window\n");
    return -1;
  }
  CreateSharedPalette();
  CSplashWnd::TheSplash().ShowSplash();
  CSplashWnd::TheSplash().SetStatusMessage(IDS_LOADING_RESOURCES);
  // The frame passes itself as the user pointer, which OnGlobalState casts back. OnDestroy must
  // remove the handler before the frame goes away.
  MCStateMgr::SetGlobalHandler(&CMainFrame::OnGlobalState, this);
  MCHotKey::SetMainWindow(m_hWnd);
  ResetAutoSaveTimer(TRUE);
  MCRegisterFrameBarResources();
  if (!m_wndStatusBar.CreateBar(this)) return -1;

  // Prepares the dock bars at the frame's edges. It has to come before MakeToolBars, which docks
  // into the top one.
  EnableDocking(CBRS_ALIGN_ANY);
  // On a frame that is not shown yet the tool bars wait for its first
  // showing (a print-to start never shows it).
  if (::IsWindowVisible(m_hWnd) && !MakeToolBars()) return -1;
  CSplashWnd::TheSplash().SetStatusMessage(IDS_LOADING_APPLICATION);
  return 0;
}

BOOL CMainFrame::MakeToolBars() {
  // The file bar's pointer marks the work as done, so OnCreate and FirstActivation can both call
  // this and the bars are made once.
  if (m_pBars[kFileBar]) return TRUE;
  if (!MCCreateFrameBars(this, m_pBars)) return FALSE;
  for (CControlBar* bar : m_pBars) bar->EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
  // The file bar opens the top row; each other bar goes just right of the one before.
  DockControlBar(m_pBars[kFileBar], AFX_IDW_DOCKBAR_TOP);
  for (int i = 1; i < 4; ++i) {
    // The layout must be brought up to date first, or GetWindowRect would give the previous bar's
    // place from before it was docked. That rectangle moved right by one pixel, say from 0-200 to
    // 1-201, puts the next bar after it in the same row.
    RecalcLayout(TRUE);
    CRect rect;
    m_pBars[i - 1]->GetWindowRect(&rect);
    rect.OffsetRect(1, 0);
    DockControlBar(m_pBars[i], AFX_IDW_DOCKBAR_TOP, &rect);
  }
  return TRUE;
}

// Returns the shared palette, making it on first use. One that already exists is returned without
// taking ownership; one made here is kept in m_pOwnPalette for the destructor to delete. Null
// means that the program has no usable bitmap 200.
void* CMainFrame::CreateSharedPalette() {
  if (MCPalette* shared = MCPalette::GetSharedPalette()) return shared;
  // The palette comes from the program's bitmap 200 when it has one; the
  // display is not palette-based, so there is nothing to realise.
  const BYTE* dib = MCBitmapResources::Find(MAKEINTRESOURCE(200));
  if (!dib) return nullptr;
  MCBitmap bitmap;
  if (!bitmap.Create(MAKEINTRESOURCE(200))) return nullptr;
  auto* palette = new MCPalette(&bitmap);
  MCPalette::SetSharedPalette(palette);
  MCImageMgr::GetImageMgr().SetPalette(palette);
  m_pOwnPalette = palette;
  return palette;
}

// ---------------------------------------------------------------------------
// Activation.

void CMainFrame::ActivateFrame(int nCmdShow) {
  // Later activations take the normal path; the first one also builds the visible parts and
  // chooses the show state itself.
  if (m_nFlags & kFirstActivated) {
    CMDIFrameWnd::ActivateFrame(nCmdShow);
    return;
  }
  FirstActivation(nCmdShow);
}

void CMainFrame::FirstActivation(int& nCmdShow) {
  // The tool bars, made now that someone sees them, before their saved state
  // is loaded.
  if (!MakeToolBars()) TRACE("CMainFrame::FirstActivation -- the tool bars were not made\n");
  // The status bar's panes and buttons, made now that someone sees them.
  if (!m_wndStatusBar.MakePanes()) TRACE("CMainFrame::FirstActivation -- the status bar's panes were not made\n");
  // Placement: a frame with nothing saved, or saved hidden or minimised,
  // comes up maximised with a normal rectangle 30 pixels inside.
  WINDOWPLACEMENT placement{};
  // Windows requires the length to be set before the structure is used.
  placement.length = sizeof placement;
  const int saved = LoadWindowPrefs("Main", placement);
  const UINT show = placement.showCmd;
  if (!saved || show == SW_HIDE || show == SW_SHOWMINIMIZED || show == SW_MINIMIZE || show == SW_SHOWMINNOACTIVE ||
      show == SW_SHOWDEFAULT) {
    // Shrinks the normal rectangle on each side: 0, 0, 800, 600 becomes 30, 30, 770, 570. This is
    // the size the frame takes when it is later restored from maximised.
    placement.rcNormalPosition.left += 30;
    placement.rcNormalPosition.top += 30;
    placement.rcNormalPosition.right -= 30;
    placement.rcNormalPosition.bottom -= 30;
    placement.showCmd = SW_SHOWMAXIMIZED;
  }
  // The real show state is kept for ActivateFrame below and the placement is applied hidden. The
  // frame thus gets its rectangle now but appears after its tool windows and bars are in place.
  nCmdShow = (int)placement.showCmd;
  placement.showCmd = SW_HIDE;
  ::SetWindowPlacement(m_hWnd, &placement);

  CWnd* workspace = CWnd::FromHandle(m_hWndMDIClient);
  m_pMusicWnd = new CMusicWnd(this, workspace);
  m_pMixerWnd = new CMixerWnd(this, workspace);
  m_pPropertiesWnd = new CPropertiesWnd(this, workspace);

  OnModeCommand(ID_SELECT_MODE);
  // Holds the opposite of the saved value until the command on the next line has run: a saved 1
  // makes it FALSE here. Keep the two lines together and in this order.
  m_bHotKeys = !LoadIntPreference("Main", "Hotkeys", 0);
  OnModeCommand(ID_ENABLE_HOTKEYS);
  // The bars must exist by now. The section name must match the one used in OnClose.
  LoadBarState("Main\\Toolbars\\v2");

  CMDIFrameWnd::ActivateFrame(nCmdShow);
  RecalcLayout(TRUE);
  UpdateWindow();

  // The first run is over only once the device wizard has been offered.
  if (LoadIntPreference("Settings", "FirstRun", 1) && ToolWindowAvailable(ToolKind::Wizard)) {
    // If the wizard is not available, FirstRun stays set and the offer is made at a later start.
    OnDeviceWizard();
    SaveIntPreference("Settings", "FirstRun", 0);
  }
  if (LoadIntPreference("Settings\\Tips", "ShowStartUp", 1) && MCCommandDialogAvailable(ID_TIP_OF_THE_DAY))
    OnDialogCommand(ID_TIP_OF_THE_DAY);
  // The short timer leaves the new document to the message loop, after this activation has
  // finished. A document opened in the meantime makes AutoNewDocument do nothing.
  if (LoadIntPreference("Settings\\New", "AutoNew", 1)) m_nAutoNewTimer = SetTimer(kTimerAutoNew, 10, nullptr);
  // Set last: until then OnActivateApp leaves the devices and the auto-save timer alone.
  m_nFlags |= kFirstActivated;
}

LRESULT CMainFrame::OnActivateApp(WPARAM wParam, LPARAM lParam) {
  Default();
  (void)lParam;
  // Leaving the program stops the auto-save timer and closes idle devices; coming back starts a
  // full new period and opens them again. Devices in use are left running, because
  // EnableMediaDevices returns early for them.
  if (m_nFlags & kFirstActivated) {
    ResetAutoSaveTimer(wParam != 0);
    EnableMediaDevices(wParam != 0);
  }
  return 0;
}

LRESULT CMainFrame::OnInitMenu(WPARAM, LPARAM) {
  Default();
  // The preference categories are listed again; the views and palette menus
  // are built once, when the first view frame is activated (rebuilding them
  // here would list their records again at every opening).
  CPluginPrefs::UpdateMenu();
  return 0;
}

void CMainFrame::OnSize(UINT type, int cx, int cy) {
  CMDIFrameWnd::OnSize(type, cx, cy);
  // A minimised frame has no client area to lay out, so that case is left out.
  if (type == SIZE_RESTORED || type == SIZE_MAXIMIZED) RecalcLayout(TRUE);
}

// ---------------------------------------------------------------------------
// Documents.

std::vector<MCOpusDoc*> CMainFrame::OpenDocuments() const {
  // Gathers the MCOpusDoc documents of every template into a list of its own, so callers can loop
  // over it without holding a position in the templates' lists. The documents are not owned by the
  // result. Without an application object the list is empty.
  std::vector<MCOpusDoc*> docs;
  CWinApp* app = AfxGetApp();
  if (!app) return docs;
  for (POSITION pos = app->GetFirstDocTemplatePosition(); pos;) {
    CDocTemplate* tmpl = app->GetNextDocTemplate(pos);
    for (POSITION dp = tmpl->GetFirstDocPosition(); dp;)
      if (auto* doc = dynamic_cast<MCOpusDoc*>(tmpl->GetNextDoc(dp))) docs.push_back(doc);
  }
  return docs;
}

void CMainFrame::AutoNewDocument() {
  // An open score, for example one named on the command line, takes the place of the automatic new
  // one.
  if (!OpenDocuments().empty()) return;
  const CString name = LoadStringPreference("Settings\\New", "AutoTemplate", "Single Staff");
  // The name is a file name in the templates folder, nothing more.
  if (name.IsEmpty() || name.Find('/') >= 0 || name == "." || name == "..") return;
  // The name "Single Staff" leads to "Single Staff.qzt" in the Templates folder. If that is not a
  // regular file, the program starts without a document and without a message.
  const CString path = MCProgramFolder("Templates") + "/" + name + ".qzt";
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return;
  MCOpenTemplateFile(path);
}

// ---------------------------------------------------------------------------
// Devices.

BOOL CMainFrame::EnableMediaDevices(BOOL enable) {
  CPortlane* portlane = CPortlane::GetPortlane();
  if (!portlane) return FALSE;
  // Devices in use are neither set up again nor closed. The result is TRUE just in this case and
  // FALSE after both enabling and disabling, so it must not be read as a sign of success.
  if (portlane->IsActive()) return TRUE;
  if (enable) {
    // The order matters: the devices are enabled and given their formats before they are opened,
    // and opened before they are started.
    portlane->Initialize(0xFFFF);
    portlane->EnableDevice(MD_KIND_MIDI, MD_DIR_INPUT, 0x7FFFFFFF, 1);
    portlane->EnableDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, 0x7FFFFFFF, 1);
    portlane->EnableDevice(MD_KIND_WAVE, MD_DIR_INPUT, 0x7FFFFFFF, 0);
    portlane->EnableDevice(MD_KIND_WAVE, MD_DIR_OUTPUT, 0x7FFFFFFF, 1);
    MD_DevFormat input{}, output{};
    ReadFormat("Default Input Format", 8, input);
    ReadFormat("Default Output Format", 9, output);
    portlane->SetDeviceFormat(MD_KIND_WAVE, MD_DIR_INPUT, 0x7FFFFFFF, &input);
    portlane->SetDeviceFormat(MD_KIND_WAVE, MD_DIR_OUTPUT, 0x7FFFFFFF, &output);
    portlane->OpenDevices();
    // In sync mode 2 just MIDI input is started here; in the other modes everything is started
    // together.
    if (portlane->GetSyncMode() == 2)
      portlane->StartDevice(MD_KIND_MIDI, MD_DIR_INPUT, 0);
    else
      portlane->StartDevices();
    // Has every open document fetch its wave data from its current location, so that playing can
    // begin there.
    for (MCOpusDoc* doc : OpenDocuments())
      doc->GetSequence()->GetWavePrefetchMgr()->DoPrefetch(doc->GetSequence()->GetLocation(), 1);
  } else {
    // The prefetch managers are reset while the devices are still open, and the devices are closed
    // after that.
    for (MCOpusDoc* doc : OpenDocuments()) doc->GetSequence()->GetWavePrefetchMgr()->Reset(MCTime::TimeNull());
    portlane->CloseDevices();
  }
  return FALSE;
}

// ---------------------------------------------------------------------------
// Auto-save.

void CMainFrame::ResetAutoSaveTimer(BOOL arm) {
  // Any running timer is stopped first, so a call with TRUE begins a full new period with the
  // current preferences and a call with FALSE just switches auto-save off.
  if (m_nAutoSaveTimer) {
    KillTimer(kTimerAutoSave);
    m_nAutoSaveTimer = 0;
  }
  if (!arm) return;
  const int on = LoadIntPreference("Settings\\Save", "AutoSave", 1);
  // In minutes: 10 becomes 600000 milliseconds, and 2000 is cut to 1440, which is 86400000 and
  // still fits a UINT. Zero or less sets no timer.
  const int period = LoadIntPreference("Settings\\Save", "AutoSavePeriod", 10);
  // Periods beyond a day are taken as a day.
  if (on && period > 0) m_nAutoSaveTimer = SetTimer(kTimerAutoSave, (UINT)std::min(period, 24 * 60) * 60000u, nullptr);
}

void CMainFrame::AutoSaveDocuments() {
  CPortlane* portlane = CPortlane::GetPortlane();
  // Nothing is saved while the devices are active. The timer is dropped and the flag asks
  // DeviceCheck to try again when they are idle.
  if (portlane && portlane->IsActive()) {
    if (m_nAutoSaveTimer) KillTimer(kTimerAutoSave);
    m_nAutoSaveTimer = 0;
    m_nFlags |= kAutoSavePending;
    return;
  }
  // The timer is off while saving, because a file dialog runs its own message loop and another
  // tick could start a second round inside this one.
  if (m_nAutoSaveTimer) KillTimer(kTimerAutoSave);
  m_nAutoSaveTimer = 0;
  const int saveNew = LoadIntPreference("Settings\\Save", "AutoSaveNew", 0);
  CWinApp* app = AfxGetApp();
  for (POSITION pos = app ? app->GetFirstDocTemplatePosition() : nullptr; pos;) {
    CDocTemplate* tmpl = app->GetNextDocTemplate(pos);
    // The documents are collected first: the progress display needs their number, and saving then
    // does not depend on a position in the template's list.
    std::vector<CDocument*> docs;
    for (POSITION dp = tmpl->GetFirstDocPosition(); dp;) docs.push_back(tmpl->GetNextDoc(dp));
    if (docs.empty()) continue;
    CString text;
    text.LoadString(IDS_AUTOSAVING);
    m_wndStatusBar.ProgressBegin(0, (int)docs.size(), 1, text);
    for (CDocument* doc : docs) {
      if (doc->IsModified()) {
        auto* opus = dynamic_cast<MCOpusDoc*>(doc);
        // A changed document with a path gets a backup file, and its own file is not written here.
        // One without a path would ask for a name, so it is saved only if AutoSaveNew is on.
        if (!doc->GetPathName().IsEmpty()) {
          if (opus) opus->SaveBackupFile();
        } else if (saveNew) {
          doc->DoFileSave();
        }
      }
      m_wndStatusBar.ProgressStep();
    }
    m_wndStatusBar.ProgressEnd();
  }
  // Reads the preferences again and begins the next period.
  ResetAutoSaveTimer(TRUE);
}

void CMainFrame::OnTimer(UINT_PTR id) {
  if (id == kTimerAutoNew) {
    // This timer is meant to fire once, so it is stopped before the document is opened; opening
    // may run messages and bring another tick.
    KillTimer(kTimerAutoNew);
    m_nAutoNewTimer = 0;
    AutoNewDocument();
  } else if (id == kTimerAutoSave) {
    AutoSaveDocuments();
  } else if (id == kTimerMailSend) {
    CheckMailSends();
  } else if (id == kTimerHelpOpen) {
    CheckHelpOpens();
  } else {
    Default();
  }
}

// ---------------------------------------------------------------------------
// States.

int CMainFrame::OnGlobalState(ECBase*, int phase, void* state, void* user) {
  // A static callback, so the frame comes in through user, as registered in OnCreate. Only phase 0
  // is passed on.
  auto* frame = static_cast<CMainFrame*>(user);
  auto* s = static_cast<SCBase*>(state);
  if (phase == 0 && frame && s) frame->OnStateChange(s->GetCode(), s);
  return 0;
}

LRESULT CMainFrame::OnStateMessage(WPARAM, LPARAM lParam) {
  // A state without a performance: every open document sees it, then the
  // frame reacts once.
  auto* state = reinterpret_cast<SCBase*>(lParam);
  if (!state) return 0;
  const int wasSynchronous = state->IsSynchronous();
  const int wasAutoDelete = state->IsAutoDelete();
  // One state object serves all documents in turn. It has to act at once and must not delete
  // itself after the first Apply, since it is used again below.
  state->SetSynchronous(1);
  state->SetAutoDelete(0);
  // Each Apply can reach OnStateChange through the global handler. The flag silences those calls,
  // so the frame reacts once at the end instead of once per document.
  m_nFlags |= kDistributing;
  for (MCOpusDoc* doc : OpenDocuments())
    if (ECPerformance* performance = doc->GetBaseEvent()) state->Apply(performance);
  m_nFlags &= ~(UINT)kDistributing;
  // The caller's settings go back before the frame reacts. The target is cleared too, as the state
  // belongs to no single performance.
  state->SetAutoDelete(wasAutoDelete);
  state->SetSynchronous(wasSynchronous);
  state->SetTarget(nullptr);
  OnStateChange(state->GetCode(), state);
  return 0;
}

void CMainFrame::OnStateChange(long code, SCBase* state) {
  // Ignores states while one is being handed to the documents, and those that come when the frame
  // has no window.
  if ((m_nFlags & kDistributing) || !m_hWnd) return;
  MCBarOnStateChange(m_pBars[kEditBar], code, state);
  MCBarOnStateChange(m_pBars[kTransportBar], code, state);
  MCBarOnStateChange(m_pBars[kTimeBar], code, state);
  m_wndStatusBar.OnStateChange(code, state);
  if (m_pMusicWnd) m_pMusicWnd->OnUpdate(code, state);
  if (m_pMixerWnd) m_pMixerWnd->OnUpdate(code, state);
  if (m_pPropertiesWnd) m_pPropertiesWnd->OnUpdate(code, state);

  MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
  switch (code) {
    case 1303: CPluginEffects::UpdateMenu(); break;
    case 1502:
      // Brings up the music window and, unless the AutoHide preference is off, hides a visible
      // properties window.
      if (m_pMusicWnd) {
        ShowToolWindow(m_pMusicWnd, TRUE);
        if (m_pPropertiesWnd && ToolWindowVisible(m_pPropertiesWnd) &&
            LoadIntPreference("Components\\Inspector", "AutoHide", 1))
          ShowToolWindow(m_pPropertiesWnd, FALSE);
      }
      break;
    case 1600:
      // Both calls read their preferences again, so changed settings take effect without a
      // restart.
      m_wndClient.LoadBackground();
      ResetAutoSaveTimer(TRUE);
      break;
    case 1700:
    case 1701:
    case 1702:
    case 1703:
    case 1705: {
      auto* selection = dynamic_cast<SCSelection*>(state);
      // The menu is not rebuilt for a selection that calls itself dynamic. A state that is no
      // SCSelection does rebuild it.
      if (!selection || !selection->IsDynamic()) CPluginEffects::UpdateMenu();
      break;
    }
    case 3304:
      // Step recording needs the music window, so it is shown before the device check that this
      // code shares with its neighbours.
      if (doc && (doc->GetSequence()->GetState() & CSequence::kStepRecording) && m_pMusicWnd)
        ShowToolWindow(m_pMusicWnd, TRUE);
      DeviceCheck();
      break;
    case 3300:
    case 3301:
    case 3302:
    case 3303:
    case 3305:
    case 3306:
    case 3307:
    case 3308:
    case 3309:
    case 3310:
    case 3311:
    case 3312: DeviceCheck(); break;
    // These two codes switch the flag that PreTranslateMessage tests before it looks at any hot
    // key.
    case 5000: m_bHotKeys = TRUE; break;
    case 5001: m_bHotKeys = FALSE; break;
    case 5002: {
      auto* hot = dynamic_cast<SCHotKey*>(state);
      MCHotKey* key = hot ? hot->GetHotKey() : nullptr;
      // Only the space bar is handled here, and it needs an active document with a performance.
      if (!key || key->GetKey() != VK_SPACE || !doc || !doc->GetBaseEvent()) break;
      const unsigned s = doc->GetSequence()->GetState();
      // Step recording is tested first and wins if the playing bit is set too. Space then means a
      // step while step recording, stop while playing, and play otherwise.
      const int perform = (s & CSequence::kStepRecording) ? SCPerform::kStep
                          : (s & CSequence::kPlaying)     ? SCPerform::kStop
                                                          : SCPerform::kPlay;
      auto* apply = new SCPerform(perform);
      apply->SetSynchronous(1);
      apply->Apply(doc->GetBaseEvent());
      break;
    }
    default: break;
  }
}

// Called after transport states to settle what had to wait. Idle devices are closed when the
// program is not active. If an auto-save was put off and the devices are now idle, it is tried
// again in one second. While the devices are busy neither happens, and in the background the
// pending flag stays set for a later check.
void CMainFrame::DeviceCheck() {
  CPortlane* portlane = CPortlane::GetPortlane();
  const BOOL active = IsProgramActive();
  const BOOL busy = portlane && portlane->IsActive();
  if (!active && !busy) {
    EnableMediaDevices(FALSE);
  } else if ((m_nFlags & kAutoSavePending) && !busy) {
    m_nFlags &= ~(UINT)kAutoSavePending;
    if (active) m_nAutoSaveTimer = SetTimer(kTimerAutoSave, 1000, nullptr);
  }
}

// ---------------------------------------------------------------------------
// Hot keys.

BOOL CMainFrame::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN) {
    bool typing = false;
    if (HWND focus = ::GetFocus()) {
      char cls[64] = {};
      ::GetClassName(focus, cls, sizeof cls);
      const std::string name = cls;
      // Plain letters are hot keys, so they must go through untouched while the focus is in a
      // control that takes typing. The comparison is by exact window class name, so another text
      // control would need its own entry here.
      typing = name == "Edit" || name == "ComboBox" || name == "ListBox" || name == "SysTreeView32";
    }
    if (!typing && m_bHotKeys) {
      const BOOL control = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
      const BOOL shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
      const BOOL alt = (pMsg->lParam & (1 << 29)) != 0;
      for (MCHotKey* key : m_hotKeys) {
        if (!key->CompareInput((UINT)pMsg->wParam, control, alt, shift)) continue;
        // Bit 30 of lParam says that the key was already down. Holding P therefore starts playing
        // once, while holding T steps again with each message. The message is swallowed in both
        // cases, so a held hot key does not reach the views.
        const bool repeat = (pMsg->lParam & (1 << 30)) != 0;
        if (!repeat || key->GetAllowRepeat()) key->Apply();
        return TRUE;
      }
    }
  }
  return CMDIFrameWnd::PreTranslateMessage(pMsg);
}

// ---------------------------------------------------------------------------
// Hand-over of a second start's command line.

LRESULT CMainFrame::OnHandOver(WPARAM, LPARAM lParam) {
  // Takes over a string made with new by the sender, who must not delete it. It is freed on every
  // way out. The result is 1 when a command line came and 0 for a null pointer.
  std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lParam));
  if (!text) return 0;
  if (IsIconic()) ShowWindow(SW_RESTORE);
  // If a dialog is open over the frame, the dialog is brought to the front, since the frame itself
  // would not take input.
  HWND popup = ::GetLastActivePopup(m_hWnd);
  ::SetForegroundWindow(popup ? popup : m_hWnd);
  if (CMusicApp* app = MCGetMusicApp()) app->ProcessHandedOverCommandLine(text->c_str());
  return 1;
}

LRESULT CMainFrame::OnCopyData(WPARAM, LPARAM lParam) {
  // Within the process only: dwData 100 carries a command line.
  auto* data = reinterpret_cast<COPYDATASTRUCT*>(lParam);
  if (!data || data->dwData != 100) return Default();
  std::string text;
  // The text ends at the first zero byte or at cbData, whichever comes first, so data without a
  // terminator is not read past its end. The seven bytes "abc", zero, "xyz" give "abc". No data
  // gives an empty command line, which is still passed on.
  if (data->lpData && data->cbData) {
    const char* bytes = static_cast<const char*>(data->lpData);
    text.assign(bytes, strnlen(bytes, data->cbData));
  }
  if (CMusicApp* app = MCGetMusicApp()) app->ProcessHandedOverCommandLine(text.c_str());
  return 1;
}

// ---------------------------------------------------------------------------
// Closing.

void CMainFrame::OnClose() {
  // Playing is stopped in every open document before the base class asks about unsaved changes, so
  // it stays stopped even if the user then cancels.
  CPortlane* portlane = CPortlane::GetPortlane();
  if (portlane && portlane->IsActive()) {
    for (MCOpusDoc* doc : OpenDocuments()) {
      doc->GetSequence()->Stop(1);
      doc->GetSequence()->GetWavePrefetchMgr()->Reset(MCTime::TimeNull());
    }
    // The devices drain what they still hold before the questions come.
    const DWORD until = ::GetTickCount() + 1000;
    while (portlane->IsActive() && (long)(until - ::GetTickCount()) > 0) ::Sleep(10);
  }
  // Saved while the bars are still there; the base call may destroy the frame.
  SaveBarState("Main\\Toolbars\\v2");
  CMDIFrameWnd::OnClose();
}

void CMainFrame::OnDestroy() {
  // The placement can still be read because the window handle is valid until this handler has
  // finished. FirstActivation reads these values back at the next start.
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (::GetWindowPlacement(m_hWnd, &placement)) SaveWindowPrefs("Main", placement);
  SaveIntPreference("Main", "Mode", SCMode::GetMode());
  SaveIntPreference("Main", "Hotkeys", m_bHotKeys ? 1 : 0);
  // The handler holds a pointer to this frame, so it is removed before the tool windows are taken
  // down and no state can reach a frame that is going away.
  MCStateMgr::SetGlobalHandler(nullptr, nullptr);
  MCHotKey::SetMainWindow(nullptr);
  // The inspector and the palette go with their windows (saving their
  // places); the frame's pointers must not outlive them.
  if (m_pPropertiesWnd && m_pPropertiesWnd->m_hWnd) {
    // The member is cleared before the window is destroyed, so that nothing called during the
    // destruction finds it through the frame. A tool window without a handle is skipped here and
    // left to the destructor.
    CPropertiesWnd* inspector = m_pPropertiesWnd;
    m_pPropertiesWnd = nullptr;
    inspector->DestroyWindow();
  }
  if (m_pMusicWnd && m_pMusicWnd->m_hWnd) {
    CMusicWnd* palette = m_pMusicWnd;
    m_pMusicWnd = nullptr;
    palette->DestroyWindow();
  }
  CMDIFrameWnd::OnDestroy();
}

BOOL CMainFrame::DestroyWindow() {
  // The timers belong to the window handle, so they are stopped while it still exists. Clearing
  // the ids keeps later code from stopping them again.
  if (m_nAutoNewTimer) KillTimer(kTimerAutoNew);
  if (m_nAutoSaveTimer) KillTimer(kTimerAutoSave);
  m_nAutoNewTimer = m_nAutoSaveTimer = 0;
  return CMDIFrameWnd::DestroyWindow();
}
