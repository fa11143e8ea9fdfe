// What stands behind AppSeams.h.
#include "app/AppSeams.h"

#include <limits.h>
#include <unistd.h>

#include "app/AppResource.h"
#include "app/CChanModeDialogs.h"
#include "app/CGotoDialog.h"
#include "app/CMainFrame.h"
#include "app/CMeasureDialogs.h"
#include "app/CPerformanceOptions.h"
#include "app/CSelectDialogs.h"
#include "app/CStaffDialogs.h"
#include "app/CSysExDialogs.h"
#include "app/CTipOfTheDay.h"
#include "app/CUndoHistory.h"
#include "app/MCDocManager.h"
#include "app/TemplateDialogs.h"
#include "app/ToolBars.h"
#include "interface/dialogs/MCSharedDialogs.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/document/MCOpusTemplate.h"
#include "interface/document/MCOpusWnd.h"
#include "interface/registry/MCPlugins.h"
#include "kernwood/states/Preferences.h"

namespace {

// IDR_PLAIN_VIEW names both the view's string and its menu, and it is the resource id given to the
// plug-in in MCRegisterPlainView.
enum : UINT { IDR_PLAIN_VIEW = 21190, kPlainViewCode = 19, kPlainViewOrder = 1000 };

const PfStringEntry kViewStrings[] = {
    {IDR_PLAIN_VIEW, "&Document"},
};

// The view's menu: the frame puts its first popup in the menu bar as "&View".
const PfMenuEntry kViewMenu[] = {
    {MF_POPUP | MF_END, 0, "&View"},
    {MF_STRING, ID_ZOOM_IN, "&Zoom In\tNum +"},
    {MF_STRING | MF_END, ID_ZOOM_OUT, "Zoom &Out\tNum -"},
};

// A view that shows the document's title and its staves and measures, until
// the suite's score views are built.
class MCPlainView : public CView {
  DECLARE_DYNCREATE(MCPlainView)
 public:
  // Paints the whole client area white and writes the document's title near the top left corner.
  // The cast yields null for a missing document or one of another class, and then the area just
  // stays white.
  void OnDraw(CDC* pDC) override {
    CRect r;
    GetClientRect(&r);
    CBrush white(RGB(255, 255, 255));
    pDC->FillRect(&r, &white);
    auto* doc = dynamic_cast<MCOpusDoc*>(GetDocument());
    if (!doc) return;
    pDC->SetBkMode(TRANSPARENT);
    const CString title = doc->GetTitle();
    pDC->TextOut(8, 8, title, title.GetLength());
  }
};
IMPLEMENT_DYNCREATE(MCPlainView, CView)

class MCPlainFrame : public MCOpusWnd {
  // Adds nothing to MCOpusWnd but a runtime class, which the plug-in needs to name the frame to be
  // created.
  DECLARE_DYNCREATE(MCPlainFrame)
};
IMPLEMENT_DYNCREATE(MCPlainFrame, MCOpusWnd)

CString& FolderOverride() {
  // A local static is built at first use, so the folder can be set or read at any point of
  // start-up. It is returned by reference because MCSetProgramFolder writes through it.
  static CString folder;
  return folder;
}

}  // namespace

CDocManager* MCCreateDocManager() { return new MCDocManager; }

CDocTemplate* MCCreateDocTemplate() { return new MCOpusTemplate(IDR_MUSICTYPE, nullptr, nullptr); }

CDocument* MCOpenTemplateFile(LPCTSTR path) {
  // Casting a null pointer gives null, so no application, no manager or a manager of another class
  // all end in a null result.
  auto* manager = dynamic_cast<MCDocManager*>(AfxGetApp() ? AfxGetApp()->m_pDocManager : nullptr);
  return manager ? manager->OpenTemplateFile(path) : nullptr;
}

void MCRegisterPlainView() {
  // Static, because AddPlugin is given its address and the object must outlive this call.
  static CPluginView view(RUNTIME_CLASS(MCPlainView), RUNTIME_CLASS(MCPlainFrame), nullptr, kPlainViewCode,
                          IDR_PLAIN_VIEW, kPlainViewOrder);
  static bool done = false;
  if (done) return;
  done = true;
  // The string and the menu are registered first, so they can be found by the time the plug-in is
  // added.
  RegisterStringTable("corvale-views", kViewStrings, std::size(kViewStrings));
  RegisterMenuTable("corvale-views", IDR_PLAIN_VIEW, kViewMenu, std::size(kViewMenu));
  CPluginView::AddPlugin(&view);
}

// ---------------------------------------------------------------------------
// Bars.

void MCRegisterFrameBarResources() { RegisterToolBarResources(); }

// Creates the four bars and fills bars in the order file, edit, transport, time. It returns TRUE
// with all of them shown, or FALSE with all four entries null, so the caller never holds a
// half-made set.
BOOL MCCreateFrameBars(CFrameWnd* frame, CControlBar* bars[4]) {
  auto* file = new CFileBar;
  auto* edit = new CMusicBar;
  auto* transport = new CTransport;
  auto* time = new CTimeBar;
  bars[0] = file;
  bars[1] = edit;
  bars[2] = transport;
  bars[3] = time;
  // Each bar goes with its window.
  for (int i = 0; i < 4; ++i) bars[i]->m_bAutoDelete = TRUE;
  // The chain stops at the first failure, so the bars after it have no window.
  const BOOL made = file->Create(frame) && edit->Create(frame) && transport->Create(frame) && time->Create(frame);
  if (made) {
    for (int i = 0; i < 4; ++i) bars[i]->ShowWindow(SW_SHOWNA);
  } else {
    // A bar whose window exists deletes itself with it; the others go here.
    for (int i = 0; i < 4; ++i) {
      // If the transport fails to get a window, the file and edit bars are left to their windows
      // through m_bAutoDelete, while the transport and time bars are deleted here. Deleting a bar
      // that has a window would free it twice.
      if (!bars[i]->m_hWnd) delete bars[i];
      bars[i] = nullptr;
    }
  }
  return made;
}

// Passes a state change to the bar's own class. A null bar, one without a window and the file bar,
// which has no branch here, ignore it.
void MCBarOnStateChange(CControlBar* bar, long code, SCBase* state) {
  if (!bar || !bar->m_hWnd) return;
  if (auto* edit = dynamic_cast<CMusicBar*>(bar))
    edit->OnStateChange(code, state);
  else if (auto* transport = dynamic_cast<CTransport*>(bar))
    transport->OnStateChange(code, state);
  else if (auto* time = dynamic_cast<CTimeBar*>(bar))
    time->OnStateChange(code, state);
}

int MCEditBarButtonState(CControlBar* editBar, UINT id) {
  auto* edit = dynamic_cast<CMusicBar*>(editBar);
  // Tool buttons are numbered from ID_BAR_PALETTE, so that id is button 0. With another kind of
  // bar or no window the answer is 0.
  return edit && edit->m_hWnd ? edit->GetToolButton((int)(id - ID_BAR_PALETTE)) : 0;
}

void MCSetEditBarButtonState(CControlBar* editBar, UINT id, BOOL down) {
  auto* edit = dynamic_cast<CMusicBar*>(editBar);
  if (edit && edit->m_hWnd) edit->SetToolButton((int)(id - ID_BAR_PALETTE), down ? 1 : 0);
}

void MCSetTransportLook(CControlBar* transportBar, BOOL loop, BOOL step) {
  auto* transport = dynamic_cast<CTransport*>(transportBar);
  if (!transport || !transport->m_hWnd) return;
  transport->SetLoopButton(loop);
  transport->SetStepButton(step);
}

MCTime MCTimeBarTime(CControlBar* timeBar) {
  auto* time = dynamic_cast<CTimeBar*>(timeBar);
  // Without a live time bar the result is time zero, which is then what the Goto dialog starts
  // from.
  return time && time->m_hWnd ? time->GetDisplay()->GetTime() : MCTime(0.0f);
}

// ---------------------------------------------------------------------------
// Dialogs.

BOOL MCCommandDialogAvailable(UINT command) {
  // Has to be kept in step with MCRunCommandDialog: a command given a dialog there still counts as
  // unavailable until it is listed here.
  switch (command) {
    case ID_SAVE_AS_TEMPLATE:
    case ID_EDIT_HISTORY:
    case ID_GOTO:
    case ID_PERFORM_OPTIONS:
    case ID_SELECT_EVENTS:
    case ID_SELECT_DRAG:
    case ID_ADD_STAFF:
    case ID_REMOVE_STAFF:
    case ID_ADD_MEASURES:
    case ID_REMOVE_MEASURES:
    case ID_CHANNEL_MODE:
    case ID_SYSEX:
    case ID_TIP_OF_THE_DAY: return TRUE;
    default: return FALSE;
  }
}

namespace {

// An editing dialog on the stack, run once for the document.
template <class Dialog>
BOOL RunForDocument(CWnd* parent, MCOpusDoc* doc) {
  Dialog dialog(parent);
  return dialog.DoModalForDocument(doc) == IDOK;
}

}  // namespace

// Runs the dialog of a command and returns TRUE only when it ends with IDOK. Cancelling, a dialog
// that could not run and an unknown command all give FALSE.
BOOL MCRunCommandDialog(UINT command, CWnd* frame, MCOpusDoc* doc) {
  switch (command) {
    case ID_EDIT_HISTORY: {
      CUndoHistory dialog(frame);
      return dialog.DoModalForDocument(doc) == IDOK;
    }
    case ID_GOTO: {
      // With a frame of another class main is null, and MCTimeBarTime turns the null bar into time
      // zero.
      auto* main = dynamic_cast<CMainFrame*>(frame);
      CGotoDialog dialog(frame, MCTimeBarTime(main ? main->GetBar(CMainFrame::kTimeBar) : nullptr));
      return dialog.DoModalForDocument(doc) == IDOK;
    }
    case ID_PERFORM_OPTIONS: {
      CPerformanceOptions dialog(frame);
      return dialog.DoModalForDocument(doc) == IDOK;
    }
    case ID_SELECT_EVENTS: return RunForDocument<CSelectEvents>(frame, doc);
    case ID_SELECT_DRAG: return RunForDocument<CMouseFilterDlg>(frame, doc);
    case ID_ADD_STAFF: return RunForDocument<CAddStaff>(frame, doc);
    case ID_REMOVE_STAFF: return RunForDocument<CRemoveStaff>(frame, doc);
    case ID_ADD_MEASURES: return RunForDocument<CAddMeasure>(frame, doc);
    case ID_REMOVE_MEASURES: return RunForDocument<CRemoveMeasure>(frame, doc);
    // The lists of channel-mode and system-exclusive messages have no parent.
    case ID_CHANNEL_MODE: return RunForDocument<CMidiChanMode>(nullptr, doc);
    case ID_SYSEX: return RunForDocument<CMidiSysEx>(nullptr, doc);
    case ID_TIP_OF_THE_DAY: {
      CTipOfTheDay dialog(MCProgramFolder("Music.tip"), LoadIntPreference("Settings\\Tips", "TipNumber", 1),
                          LoadIntPreference("Settings\\Tips", "ShowStartUp", 1));
      const INT_PTR result = dialog.DoModal();
      SaveIntPreference("Settings\\Tips", "ShowStartUp", dialog.GetShowAtStartup() ? 1 : 0);
      // Both settings are saved however the dialog was closed. The number stored is one past the
      // tip last shown: after tip 5 the next run starts from 6.
      SaveIntPreference("Settings\\Tips", "TipNumber", dialog.GetTipNumber() + 1);
      return result == IDOK;
    }
    default: return FALSE;
  }
}

BOOL MCQuantizationDialogAvailable() { return TRUE; }

void MCRunQuantizationDialog(CWnd* parent) {
  MCQuantizationDlg dialog(parent);
  dialog.DoModal();
}

// ---------------------------------------------------------------------------
// The program's folder.

void MCSetProgramFolder(LPCTSTR folder) { FolderOverride() = folder ? folder : ""; }

// Joins name to the folder that was set, or else to the folder of the running executable:
// /opt/demo/bin/prog and "Music.tip" give /opt/demo/bin/Music.tip. A null or empty name gives the
// folder without a slash added.
CString MCProgramFolder(LPCTSTR name) {
  CString folder = FolderOverride();
  if (folder.IsEmpty()) {
    char path[PATH_MAX];
    // readlink does not end the text with a zero, so one byte is held back for the one written
    // below. On failure the current folder "." is used.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
      path[n] = 0;
      folder = path;
      const int slash = folder.ReverseFind('/');
      folder = slash >= 0 ? folder.Left(slash) : CString(".");
    } else {
      folder = ".";
    }
  }
  if (name && *name) folder += CString("/") + name;
  return folder;
}
