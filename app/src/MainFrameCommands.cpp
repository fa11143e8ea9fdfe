// The main frame's commands: what each menu item, accelerator, hot key and
// bar button does when no view handles it first, and when it is enabled.
// Commands whose dialogs or tool windows are not built yet are disabled by
// their update handlers, never hidden.
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/AppResource.h"
#include "app/AppSeams.h"
#include "app/CMainFrame.h"
#include "app/CMusicApp.h"
#include "app/DocResources.h"
#include "app/MCDocManager.h"
#include "app/TemplateDialogs.h"
#include "app/ToolWindows.h"
#include "interface/dialogs/MCSharedDialogs.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/document/SCInterface.h"
#include "interface/registry/MCPluginIds.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "platform/profile.h"
#include "portlane/CPortlane.h"
#include "sequencer/CSequence.h"
#include "sequencer/SCSequence.h"

// The ranges below are those the plug-in registries give their menu items.
static_assert((UINT)ID_VIEW_FIRST == (UINT)ID_VIEW_PLUGIN_FIRST && (UINT)ID_VIEW_LAST == (UINT)ID_VIEW_PLUGIN_LAST);
// OnPreferences subtracts ID_PREFS_FIRST from the command id to get the page it opens, so a range
// that drifted from the registry's would open the wrong page. The build stops here instead.
static_assert((UINT)ID_PREFS_FIRST == (UINT)ID_PREFS_PLUGIN_FIRST && (UINT)ID_PREFS_LAST == (UINT)ID_PREFS_PLUGIN_LAST);
// OnEffect hands the menu id itself to SCEffect, so the ids have to mean the same on both sides.
static_assert((UINT)ID_EFFECT_FIRST == (UINT)ID_EFFECT_PLUGIN_FIRST &&
              (UINT)ID_EFFECT_LAST == (UINT)ID_EFFECT_PLUGIN_LAST);
// OnPalettePage and its update handler turn the id into a page number by subtraction, so the first
// ids must match.
static_assert((UINT)ID_PALETTE_FIRST == (UINT)ID_MUSIC_PLUGIN_FIRST &&
              (UINT)ID_PALETTE_LAST == (UINT)ID_MUSIC_PLUGIN_LAST);

// The range entries rely on consecutive ids. Several handlers use the distance from the first id
// as an index, or shift a bar button's id to the menu id at the same distance. Reordering or
// inserting ids within a range therefore changes what those handlers do, although everything still
// compiles.
BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_WM_SIZE()
ON_MESSAGE(WM_ACTIVATEAPP, OnActivateApp)
ON_MESSAGE(WM_MCSTATE, OnStateMessage)
ON_MESSAGE(WM_MC_HANDOVER, OnHandOver)
ON_MESSAGE(WM_COPYDATA, OnCopyData)
ON_MESSAGE(WM_INITMENU, OnInitMenu)
ON_COMMAND(ID_SAVE_AS_TEMPLATE, OnSaveAsTemplate)
ON_UPDATE_COMMAND_UI(ID_SAVE_AS_TEMPLATE, OnUpdateDialogCommand)
ON_COMMAND_RANGE(ID_SELECT_MODE, ID_ENABLE_HOTKEYS, OnModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_SELECT_MODE, ID_ENABLE_HOTKEYS, OnUpdateModeCommand)
ON_COMMAND_RANGE(ID_EDIT_HISTORY, ID_EDIT_HISTORY, OnDialogCommand)
ON_UPDATE_COMMAND_UI(ID_EDIT_HISTORY, OnUpdateDialogCommand)
ON_COMMAND(ID_EDIT_PROPERTIES, OnEditProperties)
ON_UPDATE_COMMAND_UI(ID_EDIT_PROPERTIES, OnUpdateToolWindowCommand)
ON_COMMAND(ID_SELECT_NONE, OnSelectNone)
ON_UPDATE_COMMAND_UI(ID_SELECT_NONE, OnUpdateNeedsDocument)
ON_COMMAND_RANGE(ID_SELECT_EVENTS, ID_SELECT_DRAG, OnDialogCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_SELECT_EVENTS, ID_SELECT_DRAG, OnUpdateDialogCommand)
ON_COMMAND_RANGE(ID_TOOL_PALETTE, ID_TOOL_INSPECTOR, OnToolWindow)
ON_UPDATE_COMMAND_UI_RANGE(ID_TOOL_PALETTE, ID_TOOL_INSPECTOR, OnUpdateToolWindow)
ON_COMMAND_RANGE(ID_TOOLBAR_FILE, ID_TOOLBAR_TIME, OnToolBar)
ON_UPDATE_COMMAND_UI_RANGE(ID_TOOLBAR_FILE, ID_TOOLBAR_TIME, OnUpdateToolBar)
ON_COMMAND(ID_TOOLBAR_HIDE_ALL, OnHideAllBars)
ON_UPDATE_COMMAND_UI(ID_TOOLBAR_HIDE_ALL, OnUpdateHideAllBars)
ON_COMMAND_RANGE(ID_PREFS_FIRST, ID_PREFS_LAST, OnPreferences)
ON_UPDATE_COMMAND_UI_RANGE(ID_PREFS_FIRST, ID_PREFS_LAST, OnUpdateToolWindowCommand)
ON_COMMAND_RANGE(ID_VIEW_FIRST, ID_VIEW_LAST, OnViewCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_VIEW_FIRST, ID_VIEW_LAST, OnUpdateViewCommand)
ON_COMMAND_RANGE(ID_ADD_STAFF, ID_REMOVE_MEASURES, OnDialogCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_ADD_STAFF, ID_REMOVE_MEASURES, OnUpdateDialogCommand)
ON_COMMAND_RANGE(ID_PALETTE_FIRST, ID_PALETTE_LAST, OnPalettePage)
ON_UPDATE_COMMAND_UI_RANGE(ID_PALETTE_FIRST, ID_PALETTE_LAST, OnUpdatePalettePage)
ON_COMMAND_RANGE(ID_EFFECT_FIRST, ID_EFFECT_LAST, OnEffect)
ON_UPDATE_COMMAND_UI_RANGE(ID_EFFECT_FIRST, ID_EFFECT_LAST, OnUpdateEffect)
ON_COMMAND_RANGE(ID_CHANNEL_MODE, ID_CHANNEL_MODE, OnDialogCommand)
ON_UPDATE_COMMAND_UI(ID_CHANNEL_MODE, OnUpdateDialogCommand)
ON_COMMAND_RANGE(ID_SYSEX, ID_SYSEX, OnDialogCommand)
ON_UPDATE_COMMAND_UI(ID_SYSEX, OnUpdateDialogCommand)
ON_COMMAND_RANGE(ID_GOTO, ID_GOTO, OnDialogCommand)
ON_UPDATE_COMMAND_UI(ID_GOTO, OnUpdateDialogCommand)
ON_COMMAND(ID_WINDOW_CLOSE, OnCloseWindow)
ON_UPDATE_COMMAND_UI(ID_WINDOW_CLOSE, OnUpdateChildWindow)
ON_COMMAND(ID_WINDOW_CLOSE_ALL, OnCloseAllWindows)
ON_UPDATE_COMMAND_UI(ID_WINDOW_CLOSE_ALL, OnUpdateChildWindow)
ON_COMMAND(ID_HELP_FINDER, OnHelpFinder)
ON_COMMAND(ID_DEFAULT_HELP, OnHelpFinder)
ON_COMMAND(ID_HELP, OnHelpTopic)
ON_COMMAND(ID_CONTEXT_HELP, OnContextHelp)
ON_UPDATE_COMMAND_UI(ID_HELP_FINDER, OnUpdateHelp)
ON_UPDATE_COMMAND_UI(ID_DEFAULT_HELP, OnUpdateHelp)
ON_UPDATE_COMMAND_UI(ID_HELP, OnUpdateHelp)
ON_UPDATE_COMMAND_UI(ID_CONTEXT_HELP, OnUpdateHelp)
ON_COMMAND_RANGE(ID_TIP_OF_THE_DAY, ID_TIP_OF_THE_DAY, OnDialogCommand)
ON_UPDATE_COMMAND_UI(ID_TIP_OF_THE_DAY, OnUpdateDialogCommand)
ON_COMMAND(ID_DEVICE_WIZARD, OnDeviceWizard)
ON_UPDATE_COMMAND_UI(ID_DEVICE_WIZARD, OnUpdateToolWindowCommand)
ON_COMMAND(ID_MIDI_RESET, OnMidiReset)
ON_COMMAND_RANGE(ID_WEB_HOME, ID_WEB_FREE, OnWebLink)
ON_COMMAND_RANGE(ID_BAR_SELECT_MODE, ID_BAR_HOTKEYS, OnEditBarMode)
ON_UPDATE_COMMAND_UI_RANGE(ID_BAR_SELECT_MODE, ID_BAR_HOTKEYS, OnUpdateNeedsDocument)
ON_COMMAND_RANGE(ID_BAR_PALETTE, ID_BAR_INSPECTOR, OnEditBarTool)
ON_UPDATE_COMMAND_UI_RANGE(ID_BAR_PALETTE, ID_BAR_INSPECTOR, OnUpdateEditBarTool)
ON_COMMAND_RANGE(ID_PERFORM_OPTIONS, ID_PERFORM_FORWARD, OnTransport)
ON_UPDATE_COMMAND_UI_RANGE(ID_PERFORM_OPTIONS, ID_PERFORM_FORWARD, OnUpdateTransport)
ON_UPDATE_COMMAND_UI(ID_OLE_INSERT_NEW, OnUpdateNotBuilt)
ON_UPDATE_COMMAND_UI(ID_OLE_EDIT_LINKS, OnUpdateNotBuilt)
ON_COMMAND(ID_FILE_SEND_MAIL, OnFileSend)
ON_UPDATE_COMMAND_UI(ID_FILE_SEND_MAIL, OnUpdateFileSend)
END_MESSAGE_MAP()

extern char** environ;

namespace {

MCOpusDoc* ActiveDoc() { return MCOpusDoc::GetActiveDoc(); }

// Applies a state to every document, synchronously.
void ApplyGlobal(SCBase* state) {
  // Set before Apply, because Apply is what carries the state out. The callers do not touch the
  // state again after handing it over.
  state->SetSynchronous(1);
  state->Apply(nullptr);
}

}  // namespace

void CMainFrame::OnUpdateNeedsDocument(CCmdUI* pCmdUI) { pCmdUI->Enable(ActiveDoc() != nullptr); }

// Serves the OLE commands, which have update entries in the map but no command entries.
void CMainFrame::OnUpdateNotBuilt(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }

// ---------------------------------------------------------------------------
// Dialogs of the shell.

void CMainFrame::OnSaveAsTemplate() {
  MCOpusDoc* doc = ActiveDoc();
  if (!doc) return;
  MCTemplateDlg dialog(this);
  // MCTemplateDlg ends with IDOK only after finding no file of that name, so this command does not
  // replace an existing template. SaveAsTemplate makes no such check itself, and a direct caller
  // can name an existing file.
  if (dialog.DoModal() != IDOK) return;
  SaveAsTemplate(doc, dialog.GetTemplatePath());
}

BOOL CMainFrame::SaveAsTemplate(MCOpusDoc* doc, const CString& path) {
  if (!doc || path.IsEmpty()) return FALSE;
  struct stat st;
  // A template kept read-only is replaced all the same, and stays read-only.
  if (::stat(path, &st) == 0) ::chmod(path, st.st_mode | S_IWUSR);
  // A copy: the document keeps its own file, path and storage, and stays as
  // modified as it was (its own file was not written).
  const CString previous = doc->GetPathName();
  // Read before DoSave, because a successful save normally clears the flag. It is put back after
  // the path has been restored.
  const BOOL modified = doc->IsModified();
  const BOOL saved = doc->DoSave(path, FALSE);
  // DoSave's FALSE already asks for the document's path to be left alone; this puts it back if it
  // changed anyway. SetPathName's FALSE keeps the restored path from being added to the recent
  // file list.
  if (!previous.IsEmpty() && doc->GetPathName() != previous) doc->SetPathName(previous, FALSE);
  doc->SetModifiedFlag(modified);
  // Asks for the mode afresh, since the save may have created the file. All three write bits are
  // cleared, so a new template ends read-only too: 0644 becomes 0444.
  if (::stat(path, &st) == 0) ::chmod(path, st.st_mode & ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH));
  return saved;
}

void CMainFrame::OnDialogCommand(UINT id) {
  MCOpusDoc* doc = ActiveDoc();
  // The tip of the day is the one dialog here that runs without a document. OnUpdateDialogCommand
  // makes the same exception, and the two must stay in step.
  if (!doc && id != ID_TIP_OF_THE_DAY) return;
  MCRunCommandDialog(id, this, doc);
}

void CMainFrame::OnUpdateDialogCommand(CCmdUI* pCmdUI) {
  const BOOL needsDoc = pCmdUI->m_nID != ID_TIP_OF_THE_DAY;
  pCmdUI->Enable(MCCommandDialogAvailable(pCmdUI->m_nID) && (!needsDoc || ActiveDoc() != nullptr));
}

// ---------------------------------------------------------------------------
// Modes and hot keys.

void CMainFrame::OnModeCommand(UINT id) {
  if (id == ID_SELECT_MODE || id == ID_EDIT_MODE) {
    ApplyGlobal(new SCMode(id == ID_SELECT_MODE ? 1500 : 1502));
  } else {
    // Takes every id of the range that is not one of the two modes. The code follows the present
    // m_bHotKeys, 5001 when set and 5000 when clear. The flag is not changed here, so the check
    // mark in OnUpdateModeCommand moves only once the flag has been updated elsewhere.
    ApplyGlobal(new SCHotKey(m_bHotKeys ? 5001 : 5000));
  }
}

void CMainFrame::OnUpdateModeCommand(CCmdUI* pCmdUI) {
  pCmdUI->Enable(ActiveDoc() != nullptr);
  if (pCmdUI->m_nID == ID_SELECT_MODE)
    pCmdUI->SetRadio(SCMode::GetMode() == 1500);
  else if (pCmdUI->m_nID == ID_EDIT_MODE)
    pCmdUI->SetRadio(SCMode::GetMode() == 1502);
  else
    pCmdUI->SetCheck(m_bHotKeys ? 1 : 0);
}

// The bar's buttons must be numbered in the order of the menu items: ID_BAR_SELECT_MODE + 1
// becomes ID_SELECT_MODE + 1.
void CMainFrame::OnEditBarMode(UINT id) { OnModeCommand(ID_SELECT_MODE + (id - ID_BAR_SELECT_MODE)); }

// ---------------------------------------------------------------------------
// Selection.

void CMainFrame::OnSelectNone() {
  ECPerformance* performance = ECPerformance::GetActivePerformance();
  // With no active performance, the active document's base event is used. With neither, there is
  // nothing to deselect and the command does nothing.
  if (!performance) {
    if (MCOpusDoc* doc = ActiveDoc()) performance = doc->GetBaseEvent();
  }
  if (!performance) return;
  auto* state = new SCSelection(1700);
  state->SetFocusWnd(m_hWnd);
  // Applied to this one performance, not through ApplyGlobal, so that the selections of other
  // documents are not addressed.
  state->Apply(performance);
}

// ---------------------------------------------------------------------------
// Tool windows and bars.

CControlBar* CMainFrame::ToolWindowOf(UINT id) const {
  // A menu id and its bar button id lead to the same window. The result is null for an unknown id
  // or a window that does not exist, and ToolWindowVisible and ShowToolWindow both accept null.
  switch (id) {
    case ID_TOOL_PALETTE:
    case ID_BAR_PALETTE: return (CControlBar*)m_pMusicWnd;
    case ID_TOOL_MIXER:
    case ID_BAR_MIXER: return (CControlBar*)m_pMixerWnd;
    case ID_TOOL_INSPECTOR:
    case ID_BAR_INSPECTOR: return (CControlBar*)m_pPropertiesWnd;
    default: return nullptr;
  }
}

BOOL CMainFrame::ToolWindowVisible(CControlBar* window) const { return window && window->IsVisible(); }

void CMainFrame::ShowToolWindow(CControlBar* window, BOOL show) {
  if (!window || !window->m_hWnd) return;
  // The last argument FALSE means no delay: the bar is shown at once, so the focus set next goes
  // to a window that is already visible.
  ShowControlBar(window, show, FALSE);
  if (show) window->SetFocus();
}

void CMainFrame::OnToolWindow(UINT id) {
  CControlBar* window = ToolWindowOf(id);
  ShowToolWindow(window, !ToolWindowVisible(window));
}

void CMainFrame::OnUpdateToolWindow(CCmdUI* pCmdUI) {
  CControlBar* window = ToolWindowOf(pCmdUI->m_nID);
  pCmdUI->Enable(window && window->m_hWnd);
  pCmdUI->SetCheck(ToolWindowVisible(window) ? 1 : 0);
}

void CMainFrame::OnUpdateToolWindowCommand(CCmdUI* pCmdUI) {
  UINT id = pCmdUI->m_nID;
  // Inspector is the fallback, and among the commands mapped to this handler it stands for
  // ID_EDIT_PROPERTIES. A new command mapped here needs its own case unless it depends on the
  // inspector as well.
  ToolKind kind = id == ID_DEVICE_WIZARD                        ? ToolKind::Wizard
                  : id >= ID_PREFS_FIRST && id <= ID_PREFS_LAST ? ToolKind::Preferences
                                                                : ToolKind::Inspector;
  pCmdUI->Enable(ToolWindowAvailable(kind));
}

void CMainFrame::OnEditProperties() {
  // Shows the window and gives it the focus, but does not hide it when it is already visible,
  // unlike the toggle in OnToolWindow.
  if (m_pPropertiesWnd) ShowToolWindow(m_pPropertiesWnd, TRUE);
}

void CMainFrame::OnEditBarTool(UINT id) {
  CControlBar* window = ToolWindowOf(id);
  // The button's own state decides first: at 0 the window is hidden. Otherwise the click becomes
  // the menu command's toggle, with the id shifted by its distance from ID_BAR_PALETTE, so the bar
  // and menu ids must keep the same order.
  if (MCEditBarButtonState(m_pBars[kEditBar], id) == 0)
    ShowToolWindow(window, FALSE);
  else
    OnToolWindow(ID_TOOL_PALETTE + (id - ID_BAR_PALETTE));
}

void CMainFrame::OnUpdateEditBarTool(CCmdUI* pCmdUI) {
  CControlBar* window = ToolWindowOf(pCmdUI->m_nID);
  // Carries the window's real visibility back to the button, so the button also follows when the
  // window was shown or hidden by another route.
  MCSetEditBarButtonState(m_pBars[kEditBar], pCmdUI->m_nID, ToolWindowVisible(window));
  pCmdUI->Enable(window && window->m_hWnd);
}

void CMainFrame::OnToolBar(UINT id) {
  // The id's distance from ID_TOOLBAR_FILE is the index into m_pBars, so the menu ids must follow
  // the order of the array and not run past it. An empty slot is skipped.
  CControlBar* bar = m_pBars[id - ID_TOOLBAR_FILE];
  if (bar) ShowControlBar(bar, !bar->IsVisible(), FALSE);
}

void CMainFrame::OnUpdateToolBar(CCmdUI* pCmdUI) {
  CControlBar* bar = m_pBars[pCmdUI->m_nID - ID_TOOLBAR_FILE];
  pCmdUI->SetCheck(bar && bar->IsVisible() ? 1 : 0);
}

void CMainFrame::OnHideAllBars() {
  // One visible bar is enough to hide them all; only when none is visible are all shown. With two
  // of three bars visible, the first call hides both and the next shows all three, because the
  // earlier arrangement is not remembered.
  BOOL anyVisible = FALSE;
  for (CControlBar* bar : m_pBars) anyVisible |= bar && bar->IsVisible();
  for (CControlBar* bar : m_pBars)
    if (bar) ShowControlBar(bar, !anyVisible, FALSE);
  // Sent after the bars have changed, since that changes the room left for the child windows,
  // whose minimised icons this command arranges.
  SendMessage(WM_COMMAND, ID_WINDOW_ARRANGE, 0);
}

void CMainFrame::OnUpdateHideAllBars(CCmdUI* pCmdUI) {
  BOOL anyVisible = FALSE;
  // The same test as in OnHideAllBars, so the menu text names what the next click will do.
  for (CControlBar* bar : m_pBars) anyVisible |= bar && bar->IsVisible();
  CString text;
  text.LoadString(anyVisible ? IDS_HIDE_ALL : IDS_SHOW_ALL);
  pCmdUI->SetText(text);
}

void CMainFrame::OnPreferences(UINT id) {
  CPrefsWnd sheet(id - ID_PREFS_FIRST);
  sheet.DoModal();
}

void CMainFrame::OnDeviceWizard() {
  MCDeviceWizard wizard(this);
  wizard.DoWizard(-1, -1);
}

void CMainFrame::OnPalettePage(UINT id) {
  if (!m_pMusicWnd) return;
  ShowToolWindow(m_pMusicWnd, TRUE);
  // The page is chosen after the window is shown. The number is the id's distance from
  // ID_PALETTE_FIRST, which OnUpdatePalettePage compares with the active page.
  m_pMusicWnd->SelectPage((int)(id - ID_PALETTE_FIRST));
}

void CMainFrame::OnUpdatePalettePage(CCmdUI* pCmdUI) {
  pCmdUI->Enable(ToolWindowAvailable(ToolKind::Palette));
  // The mark appears only while the palette is visible; a hidden palette still has an active page,
  // but no item is marked for it.
  pCmdUI->SetRadio(m_pMusicWnd && ToolWindowVisible(m_pMusicWnd) &&
                   m_pMusicWnd->GetActivePage() == (int)(pCmdUI->m_nID - ID_PALETTE_FIRST));
}

void CMainFrame::OnEffect(UINT id) {
  // ShowToolWindow also moves the focus, so it is called only when the inspector is hidden. An
  // inspector already on screen does not take the focus again.
  if (m_pPropertiesWnd && !ToolWindowVisible(m_pPropertiesWnd)) ShowToolWindow(m_pPropertiesWnd, TRUE);
  auto* state = new SCEffect(5100);
  // Every effect uses the same state code, and the command id tells them apart, so it must be set
  // before the state is applied.
  state->SetCommandID(id);
  ApplyGlobal(state);
}

void CMainFrame::OnUpdateEffect(CCmdUI* pCmdUI) { pCmdUI->Enable(ToolWindowAvailable(ToolKind::Inspector)); }

// ---------------------------------------------------------------------------
// Views.

void CMainFrame::OnViewCommand(UINT id) {
  MCOpusDoc* doc = ActiveDoc();
  if (!doc) return;
  CFrameWnd* frame = MCGetViewFrame(doc, id);
  if (!frame) return;
  // SW_SHOWNORMAL brings a minimised frame back to its normal size. SW_SHOW leaves the size alone,
  // so a maximised view stays maximised.
  frame->ActivateFrame(frame->IsIconic() ? SW_SHOWNORMAL : SW_SHOW);
  frame->SetFocus();
}

void CMainFrame::OnUpdateViewCommand(CCmdUI* pCmdUI) { pCmdUI->Enable(ActiveDoc() != nullptr); }

// ---------------------------------------------------------------------------
// Windows.

void CMainFrame::OnCloseWindow() {
  // WM_CLOSE is sent, rather than the window destroyed, so that the child goes through its own
  // closing steps, including the question about unsaved changes.
  if (CMDIChildWnd* child = MDIGetActive()) child->SendMessage(WM_CLOSE, 0, 0);
}

void CMainFrame::OnCloseAllWindows() {
  // Closes the active window as long as one is active; a window that stays
  // (its document's question was cancelled) ends the run.
  for (CMDIChildWnd* child = MDIGetActive(); child; child = MDIGetActive()) {
    // The handle is kept because the child object may be gone once WM_CLOSE returns, and its
    // pointer must not be read then.
    HWND before = child->m_hWnd;
    child->SendMessage(WM_CLOSE, 0, 0);
    CMDIChildWnd* now = MDIGetActive();
    // Without this test a cancelled close would leave the same window active and the loop would
    // ask the same question without end.
    if (now && now->m_hWnd == before && ::IsWindow(before)) break;
  }
}

void CMainFrame::OnUpdateChildWindow(CCmdUI* pCmdUI) { pCmdUI->Enable(MDIGetActive() != nullptr); }

// ---------------------------------------------------------------------------
// Help: there is no help system yet.

// Help contents and help open the help file (OpenHelp, with File Send); there
// is no context help mode.
void CMainFrame::OnHelpFinder() { OpenHelp(); }
void CMainFrame::OnHelpTopic() { OpenHelp(); }
void CMainFrame::OnContextHelp() {}
// The two help commands stay enabled even when the help file is missing, because OpenHelp then
// tells the user so.
void CMainFrame::OnUpdateHelp(CCmdUI* pCmdUI) { pCmdUI->Enable(pCmdUI->m_nID != ID_CONTEXT_HELP); }

// ---------------------------------------------------------------------------
// Devices.

void CMainFrame::OnMidiReset() {
  if (CPortlane* portlane = CPortlane::GetPortlane()) portlane->OnPanicButton();
}

// ---------------------------------------------------------------------------
// Web links.

BOOL CMainFrame::OpenWebLink(UINT id) {
  const char* key = id == ID_WEB_HOME      ? "Home"
                    : id == ID_WEB_NEWS    ? "News"
                    : id == ID_WEB_SUPPORT ? "Support"
                    : id == ID_WEB_FREE    ? "Free"
                                           : nullptr;
  // An id with no key is refused without a message; the messages below concern the address file.
  if (!key) return FALSE;
  const CString file = MCProgramFolder("addr.sys");
  char value[512] = {};
  // The empty default makes a missing file, a missing key and a blank value all end in the same
  // test below. A value longer than 511 characters is cut to fit the buffer.
  GetPrivateProfileString("URL", key, "", value, sizeof value, file);
  CString address = value;
  address.TrimLeft();
  address.TrimRight();
  if (address.IsEmpty()) {
    AfxMessageBox(IDS_URL_FILE_MISSING, MB_ICONEXCLAMATION);
    return FALSE;
  }
  // Only web addresses are opened: a value that names a file, a program or
  // any other scheme is not handed to the desktop.
  const bool web = strncasecmp(address, "http://", 7) == 0 || strncasecmp(address, "https://", 8) == 0;
  // The ends were trimmed above, so a blank found here lies inside the address. Quotes and angle
  // brackets are refused too, with the same message as a missing address.
  if (!web || address.FindOneOf(" \t\r\n\"'<>") >= 0) {
    AfxMessageBox(IDS_URL_FILE_MISSING, MB_ICONEXCLAMATION);
    return FALSE;
  }
  // ShellExecute returns a number above 32 on success and an error code up to 32 on failure,
  // although its type is a handle.
  return (INT_PTR)::ShellExecute(m_hWnd, "open", address, nullptr, nullptr, SW_SHOWNORMAL) > 32;
}

void CMainFrame::OnWebLink(UINT id) { OpenWebLink(id); }

// ---------------------------------------------------------------------------
// Transport.

void CMainFrame::OnTransport(UINT id) {
  MCOpusDoc* doc = ActiveDoc();
  if (!doc || !doc->GetBaseEvent()) return;
  // The options command opens a dialog and has no entry in kCodes. It must return before the
  // subtraction of ID_PERFORM_STEP below.
  if (id == ID_PERFORM_OPTIONS) {
    MCRunCommandDialog(id, this, doc);
    return;
  }
  // In the order of the command ids from ID_PERFORM_STEP on: ID_PERFORM_STEP + 2 picks kPause. A
  // new transport command needs its entry at the matching place.
  static const int kCodes[] = {SCPerform::kStep,       SCPerform::kRecord, SCPerform::kPause,
                               SCPerform::kStop,       SCPerform::kPlay,   SCPerform::kPreviousMarker,
                               SCPerform::kNextMarker, SCPerform::kRewind, SCPerform::kForward};
  (new SCPerform(kCodes[id - ID_PERFORM_STEP]))->Apply(doc->GetBaseEvent());
}

void CMainFrame::OnUpdateTransport(CCmdUI* pCmdUI) {
  MCOpusDoc* doc = ActiveDoc();
  if (!doc) {
    pCmdUI->Enable(FALSE);
    // The look of the whole bar is refreshed when the options command is updated, so it is done
    // once for that command and not again for every button.
    if (pCmdUI->m_nID == ID_PERFORM_OPTIONS) MCSetTransportLook(m_pBars[kTransportBar], FALSE, FALSE);
    return;
  }
  CSequence* seq = doc->GetSequence();
  const unsigned s = seq->GetState();
  if (pCmdUI->m_nID == ID_PERFORM_OPTIONS)
    MCSetTransportLook(m_pBars[kTransportBar], seq->LoopRegionEnabled(), seq->GetStepMode());
  // Step and stop have no case below, so they stay enabled as long as a document is active.
  BOOL enable = TRUE;
  switch (pCmdUI->m_nID) {
    case ID_PERFORM_OPTIONS: enable = !(s & 0x103015A) && MCCommandDialogAvailable(ID_PERFORM_OPTIONS); break;
    // The first mask blocks the command and the second overrules it. A state of 0x2 disables
    // record, but 0x4002 enables it, because 0x4000 is in the second mask. The previous and next
    // marker case works the same way.
    case ID_PERFORM_RECORD: enable = !(s & 0x100015E) || (s & 0x74000); break;
    // The bit 0x10000 blocks pause only while the loop region is enabled: a state of exactly
    // 0x10000 leaves pause enabled without the region and disables it with one.
    case ID_PERFORM_PAUSE: enable = !(s & (0x60101u | (seq->LoopRegionEnabled() ? 0x10000u : 0u))); break;
    case ID_PERFORM_PLAY: enable = !(s & 0x1074000); break;
    case ID_PERFORM_PREVIOUS:
    case ID_PERFORM_NEXT: enable = !(s & 0x101405A) || (s & 0x20000); break;
    case ID_PERFORM_REWIND:
    case ID_PERFORM_FORWARD: enable = !(s & 0x1074101); break;
    default: break;
  }
  pCmdUI->Enable(enable);
}

// ---------------------------------------------------------------------------
// File Send: the saved document goes to the desktop's mail handler, which
// opens a new message of the user's mail program with the file attached.

namespace {

constexpr const char* kMailHandler = "xdg-email";
// xdg-email's exit code when no mail program is set up.
constexpr int kNoMailProgram = 3;
// The timer period for looking after started programs; OpenHelp uses it as well.
constexpr UINT kMailCheckMs = 250;

// The program's path on PATH, or "" when it is not there.
std::string FindOnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  // Each round takes the text up to the next colon. For "/usr/bin:/bin" the rounds start at 0 and
  // 9, and the next start, 14, is past the length of 13 and ends the loop. An unset PATH gives one
  // empty entry, which is skipped.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;  // the current folder is not searched
    std::string candidate = dir + "/" + program;
    struct stat st;
    // The regular file test is needed because a folder can also pass the execute test.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::string();
}

void ReportMail(UINT id, const CString& path) {
  AppDocResources();
  CString format, text;
  format.LoadString(id);
  text.Format(format, (const char*)path);
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

BOOL CMainFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // The framework's document and frames answer File Send as unavailable (they
  // know no mail system); the program's send is the main frame's, so it
  // answers first.
  if (nID == ID_FILE_SEND_MAIL && CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  // CMDIFrameWnd offers a command to the active child first, while the CWnd call above looks only
  // at the main frame's own map. Both the command and its update pass through here, so the two
  // agree on who answers.
  return CMDIFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CMainFrame::OnUpdateFileSend(CCmdUI* pCmdUI) {
  MCOpusDoc* doc = ActiveDoc();
  // A document that has no path yet has no file to attach.
  pCmdUI->Enable(doc && !doc->GetPathName().IsEmpty());
}

void CMainFrame::OnFileSend() {
  MCOpusDoc* doc = ActiveDoc();
  if (!doc || doc->GetPathName().IsEmpty()) return;
  // What is sent is the file, so changes are saved first.
  if (doc->IsModified()) {
    AppDocResources();
    MCWarnDialog ask(IDS_SEND_SAVE_TITLE, IDS_SEND_SAVE_TEXT);
    if (ask.OkToProceed() != 1) return;
    doc->OnFileSave();
    if (doc->IsModified()) return;  // not saved (cancelled or failed, already reported)
  }
  // Read after the save, which may have given the document another path.
  const CString path = doc->GetPathName();
  const std::string handler = FindOnPath(kMailHandler);
  if (handler.empty()) {
    ReportMail(IDS_NO_MAIL_HANDLER, path);
    return;
  }
  // Started directly, without a shell, so the file's name is never parsed.
  std::string attach = "--attach", file = path.str();
  // The strings behind these pointers must live until posix_spawn returns; the child then has its
  // own copy. The handler's full path goes to posix_spawn separately, so PATH is not searched a
  // second time.
  char* argv[] = {const_cast<char*>(kMailHandler), attach.data(), file.data(), nullptr};
  pid_t child = 0;
  // posix_spawn returns the error number itself, so any value but 0 means that no child was
  // started.
  if (::posix_spawn(&child, handler.c_str(), nullptr, nullptr, argv, environ) != 0) {
    ReportMail(IDS_MAIL_FAILED, path);
    return;
  }
  m_mailSends.emplace_back((int)child, path);
  // Setting a timer that is already running restarts it, so several sends share this one.
  // CheckMailSends goes through all of them.
  SetTimer(kTimerMailSend, kMailCheckMs, nullptr);
}

void CMainFrame::CheckMailSends() {
  for (size_t i = 0; i < m_mailSends.size();) {
    int status = 0;
    // WNOHANG keeps the window from freezing while the mail program runs. The result is 0 for a
    // child still running, its process id once it has ended, and -1 on an error. Collecting the
    // ended child also keeps it from staying behind as a zombie.
    const pid_t done = ::waitpid((pid_t)m_mailSends[i].first, &status, WNOHANG);
    if (done == 0) {
      ++i;
      continue;
    }
    const CString path = m_mailSends[i].second;
    // The entry goes before the report, because the message box handles messages while it is open
    // and a timer tick could otherwise meet the ended child again. The index stays, since the next
    // entry has moved into this place.
    m_mailSends.erase(m_mailSends.begin() + (long)i);
    // An exit code of 0 passes silently, 3 reports that no mail program is set up, and any other
    // code, a signal or a failed wait reports a failed send.
    if (done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      ReportMail(done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == kNoMailProgram ? IDS_NO_MAIL_HANDLER
                                                                                        : IDS_MAIL_FAILED,
                 path);
  }
  if (m_mailSends.empty()) KillTimer(kTimerMailSend);
}

// ---------------------------------------------------------------------------
// Help: the help file in the desktop's browser.

namespace {

constexpr const char* kHelpOpener = "xdg-open";
constexpr int kOpenerFoundNone = 3;

void ReportHelp(UINT id, const CString& path) {
  CString format, text;
  format.LoadString(id);
  text.Format(format, (const char*)path);
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

BOOL CMainFrame::OpenHelp() {
  const CString path = MCProgramFolder(kHelpFile);
  struct stat st;
  // Checked before the opener is started, so that a missing file gets its own message.
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
    ReportHelp(IDS_HELP_MISSING, path);
    return FALSE;
  }
  const std::string opener = FindOnPath(kHelpOpener);
  if (opener.empty()) {
    ReportHelp(IDS_HELP_NO_BROWSER, path);
    return FALSE;
  }
  // Started directly, without a shell: the path is one argument as it stands.
  std::string file = path.str();
  char* argv[] = {const_cast<char*>(kHelpOpener), file.data(), nullptr};
  pid_t child = 0;
  if (::posix_spawn(&child, opener.c_str(), nullptr, nullptr, argv, environ) != 0) {
    ReportHelp(IDS_HELP_NO_BROWSER, path);
    return FALSE;
  }
  m_helpOpens.emplace_back((int)child, path);
  SetTimer(kTimerHelpOpen, kMailCheckMs, nullptr);
  // TRUE means that the opener was started, not that the help is on screen. A later failure is
  // reported by CheckHelpOpens.
  return TRUE;
}

void CMainFrame::CheckHelpOpens() {
  for (size_t i = 0; i < m_helpOpens.size();) {
    // A status of 0 reads as a successful exit, and a failed waitpid leaves it at 0. That is why
    // the tests below look at done as well.
    int status = 0;
    const pid_t done = ::waitpid((pid_t)m_helpOpens[i].first, &status, WNOHANG);
    if (done == 0) {
      ++i;
      continue;
    }
    const CString path = m_helpOpens[i].second;
    m_helpOpens.erase(m_helpOpens.begin() + (long)i);
    // The opener's exit status 3 says it found nothing to show the file
    // with; any other failure came after a browser was found.
    if (done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == kOpenerFoundNone)
      ReportHelp(IDS_HELP_NO_BROWSER, path);
    else if (done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      ReportHelp(IDS_HELP_NOT_SHOWN, path);
  }
  // With nothing left to wait for, the timer stops; the next OpenHelp starts it again.
  if (m_helpOpens.empty()) KillTimer(kTimerHelpOpen);
}
