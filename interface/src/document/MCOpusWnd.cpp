/*
 * Child window that shows one document through one view plugin. InitFrame binds document and view
 * after the window has been created, and the first ActivateFrame sends the initial update and
 * loads the saved settings. Activation then exchanges the View menu and makes the frame's document
 * the active one, which ActivateDocument announces to the performance and the output devices.
 * Closing hides the frame while another frame of the same document is visible, and otherwise
 * closes the document.
 */
#include "interface/document/MCOpusWnd.h"

#include "interface/document/MCOpusDoc.h"
#include "interface/registry/MCPluginIds.h"
#include "interface/registry/MCPlugins.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "portlane/CPortlane.h"
#include "sequencer/CSeqPlay.h"

IMPLEMENT_DYNCREATE(MCOpusWnd, CMDIChildWnd)

BEGIN_MESSAGE_MAP(MCOpusWnd, CMDIChildWnd)
ON_WM_MDIACTIVATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTest)
END_MESSAGE_MAP()

HMENU MCOpusWnd::s_hViewMenu = nullptr;
// The menu handles are static, shared by all frames, and each is filled on the first activation
// that finds it null.
HMENU MCOpusWnd::s_hPrefsMenu = nullptr;
HMENU MCOpusWnd::s_hPaletteMenu = nullptr;

MCOpusWnd::MCOpusWnd()
    : m_nViewID(0),
      m_pDocument(nullptr),
      m_pPerformance(nullptr),
      m_bInitialized(0),
      m_bActivated(0),
      m_hSmallIcon(nullptr) {}

MCOpusWnd::~MCOpusWnd() {
  if (m_hSmallIcon) ::DestroyIcon(m_hSmallIcon);
}

void MCOpusWnd::SetDocument(MCOpusDoc* document) {
  m_pDocument = document;
  SetPerformance(document ? document->GetBaseEvent() : nullptr);
}

void MCOpusWnd::SetSmallIcon(HICON icon) {
  if (!icon) return;
  // The new icon is set before the old one is destroyed, so the window is not left pointing at a
  // dead handle. The frame owns the handle from here on, so pass one that it does not already
  // hold.
  SetIcon(icon, FALSE);
  if (m_hSmallIcon) ::DestroyIcon(m_hSmallIcon);
  m_hSmallIcon = icon;
}

void MCOpusWnd::InitFrame(MCOpusDoc* document, UINT viewID) {
  SetDocument(document);
  SetViewID(viewID);
  if (!GetActiveView()) {
    // Without an active view the first pane takes that role, provided it is a view. FALSE leaves
    // out the activation notice to the view.
    CWnd* pane = CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST));
    if (pane && pane->IsKindOf(RUNTIME_CLASS(CView))) SetActiveView(static_cast<CView*>(pane), FALSE);
  }
  m_bInitialized = 1;
}

WINDOWPLACEMENT MCOpusWnd::GetDefaultPlacement(LPCTSTR section) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  // With no saved placement the normal rectangle becomes the size of a maximized window at the
  // origin.
  if (!LoadWindowPrefs(section, placement))
    placement.rcNormalPosition = CRect(0, 0, ::GetSystemMetrics(SM_CXMAXIMIZED), ::GetSystemMetrics(SM_CYMAXIMIZED));
  return placement;
}

void MCOpusWnd::ActivateFrame(int nCmdShow) {
  // The flag limits this to the first call. The views get their initial update before the settings
  // are loaded, and both happen before the base class shows the frame.
  if (!m_bActivated) {
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    LoadPrefs();
    m_bActivated = 1;
  }
  CMDIChildWnd::ActivateFrame(nCmdShow);
  // The client activates a child as it is created, before the frame is
  // bound to its document and view: what that activation could not do is
  // done when the frame is first shown active.
  CMDIFrameWnd* main = GetMDIFrame();
  if (main && main->MDIGetActive() == this) {
    OnUpdateFrameMenu(TRUE, this, nullptr);
    // The current active document is passed as the earlier one, so nothing is announced twice if
    // the activation message has already done the work.
    ActivateDocument(MCOpusDoc::GetActiveDoc());
  }
}

void MCOpusWnd::OnDestroy() {
  // A frame that was never activated has not loaded its settings, so saving them now would
  // overwrite the stored ones with unloaded values.
  if (m_bActivated) SavePrefs();
  CFrameWnd::OnDestroy();
}

void MCOpusWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
  CMDIFrameWnd* main = GetMDIFrame();
  CPluginView* plugin = CPluginView::FindPlugin(m_nViewID);
  if (!m_pDocument || !main || !plugin) {
    CMDIChildWnd::OnUpdateFrameTitle(bAddToTitle);
    return;
  }
  main->OnUpdateFrameTitle(TRUE);
  CString view, caption;
  plugin->LoadTitleString(view);
  // A document titled "Song" in a view titled "Score" gives "Song - Score". The text is set only
  // when it differs from the present caption.
  caption.Format("%s - %s", (const char*)m_pDocument->GetTitle(), (const char*)view);
  CString old;
  GetWindowText(old);
  if (old != caption) SetWindowText(caption);
}

void MCOpusWnd::OnUpdateFrameMenu(BOOL bActivate, CWnd* pActivateWnd, HMENU hMenuAlt) {
  CMDIChildWnd::OnUpdateFrameMenu(bActivate, pActivateWnd, hMenuAlt);
  if (!bActivate) return;
  if (!s_hViewMenu) s_hViewMenu = CPluginView::UpdateMenu();
  if (!s_hPrefsMenu) s_hPrefsMenu = CPluginPrefs::UpdateMenu();
  if (!s_hPaletteMenu) s_hPaletteMenu = CPluginMusic::UpdateMenu();
  ReplaceViewMenu();
}

void MCOpusWnd::ReplaceViewMenu() {
  CWnd* main = AfxGetMainWnd();
  if (!main || !main->GetSafeHwnd()) return;
  HMENU bar = ::GetMenu(main->GetSafeHwnd());
  if (!bar) return;
  CMenu* menu = CMenu::FromHandle(bar);
  int position = MCGetMenuIndex(menu, IDS_MENU_VIEW);
  if (position >= 0)
    menu->RemoveMenu((UINT)position, MF_BYPOSITION);  // the popup stays its view's
  else
    position = MCGetMenuIndex(menu, IDS_MENU_EDIT) + 1;
  CPluginView* plugin = CPluginView::FindPlugin(m_nViewID);
  CMenu* view = plugin ? plugin->GetMenu() : nullptr;
  if (view) {
    CString title;
    title.LoadString(IDS_MENU_VIEW);
    menu->InsertMenu((UINT)position, MF_BYPOSITION | MF_POPUP, (UINT_PTR)view->GetSafeHmenu(), title);
  }
  main->DrawMenuBar();
}

void MCOpusWnd::OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd) {
  // Read before the default handling, so a change of active document during that handling still
  // counts as a change below.
  MCOpusDoc* before = MCOpusDoc::GetActiveDoc();
  // The framework's handling, with this frame's menus.
  Default();
  if (bActivate) {
    OnUpdateFrameMenu(TRUE, pActivateWnd, nullptr);
    // A null pActivateWnd means that no other child takes over; only then are the menus reset and
    // the active document cleared. When another child follows, its own activation message does the
    // work.
    if (CView* view = GetActiveView()) view->OnActivateView(TRUE, view, view);
  } else if (!pActivateWnd) {
    OnUpdateFrameMenu(FALSE, nullptr, nullptr);
  }
  // A hidden frame passed over in a switch between two children leaves the active document alone.
  if (!IsWindowVisible() && pActivateWnd && pDeactivateWnd) return;
  if (bActivate)
    ActivateDocument(before);
  else if (!pActivateWnd)
    MCOpusDoc::SetActiveDoc(nullptr);
}

void MCOpusWnd::ActivateDocument(MCOpusDoc* before) {
  // A closing document stays inactive (SetActiveDoc refuses it), so its
  // frames activated one after another as they go announce nothing.
  if (!m_pDocument) return;
  MCOpusDoc::SetActiveDoc(m_pDocument);
  // The active document is read back because SetActiveDoc may have refused. Nothing is announced
  // if it is the same as before or if there is none.
  MCOpusDoc* after = MCOpusDoc::GetActiveDoc();
  if (after == before || !after) return;
  ECPerformance* performance = after->GetBaseEvent();
  auto* selection = new SCSelection(1705);
  selection->SetSynchronous(1);
  selection->Apply(performance);
  CSequence* sequence = after->GetSequence();
  // One position serves both the time announcement and the device state below, so the two agree.
  MCTime position = sequence->GetLocation();
  auto* time = new SCTime(1900, position);
  time->SetSynchronous(1);
  time->Apply(performance);
  // The devices take the programs and controllers of the newly active
  // document while nothing plays.
  CPortlane* portlane = CPortlane::GetPortlane();
  if (portlane && !portlane->IsActive()) portlane->PlayBuffer(sequence->GetPlaySequencer()->GetOutputState(position));
}

void MCOpusWnd::OnClose() {
  if (!m_pDocument) return;
  // Another visible frame of the document: this one is only hidden.
  for (POSITION pos = m_pDocument->GetFirstViewPosition(); pos;) {
    CView* view = m_pDocument->GetNextView(pos);
    CFrameWnd* frame = view ? view->GetParentFrame() : nullptr;
    // Hidden frames do not count, so closing the last visible one closes the document even if
    // hidden frames remain. The next child is activated before this one is hidden.
    if (frame && frame != this && frame->IsWindowVisible()) {
      ::SendMessage(::GetParent(m_hWnd), WM_MDINEXT, 0, 0);
      ShowWindow(SW_HIDE);
      return;
    }
  }
  SendMessage(WM_COMMAND, ID_FILE_CLOSE, 0);
}

LRESULT MCOpusWnd::OnCommandHelp(WPARAM, LPARAM lParam) {
  CPluginView* plugin = CPluginView::FindPlugin(m_nViewID);
  if (!plugin) return 0;
  // A zero lParam names no topic, so the view's own is used. It is the same ID that OnHelpHitTest
  // returns.
  if (lParam == 0) lParam = (LPARAM)(plugin->GetResID() + HID_BASE_RESOURCE);
  if (CWinApp* app = AfxGetApp()) app->WinHelp((DWORD_PTR)lParam, HELP_CONTEXT);
  return 1;
}

LRESULT MCOpusWnd::OnHelpHitTest(WPARAM, LPARAM) {
  CPluginView* plugin = CPluginView::FindPlugin(m_nViewID);
  return plugin ? (LRESULT)(plugin->GetResID() + HID_BASE_RESOURCE) : 0;
}
