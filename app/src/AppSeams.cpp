// The stand-ins behind AppSeams.h: the framework's document manager, a
// template with a plain child frame and a plain view, dialog bars with the
// bars' commands as buttons, and no splash, background, crash report or
// shell dialogs yet.
#include "app/AppSeams.h"

#include <limits.h>
#include <unistd.h>

#include "app/AppResource.h"
#include "interface/MCOpusDoc.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"

namespace {

// A view that shows the document's title until the score views are in place.
class MCPlainView : public CView {
  DECLARE_DYNCREATE(MCPlainView)
 public:
  void OnDraw(CDC* pDC) override {
    CRect r;
    GetClientRect(&r);
    CBrush white(RGB(255, 255, 255));
    pDC->FillRect(&r, &white);
    if (CDocument* doc = GetDocument()) {
      pDC->SetBkMode(TRANSPARENT);
      const CString title = doc->GetTitle();
      pDC->TextOut(8, 8, title, title.GetLength());
    }
  }
  void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override {
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    if (bActivate) MCOpusDoc::SetActiveDoc(dynamic_cast<MCOpusDoc*>(GetDocument()));
  }
  void OnInitialUpdate() override {
    CView::OnInitialUpdate();
    MCOpusDoc::SetActiveDoc(dynamic_cast<MCOpusDoc*>(GetDocument()));
  }
};
IMPLEMENT_DYNCREATE(MCPlainView, CView)

// The template until the suite's own is in place: after a document is
// opened or made, the engine and the views learn of it (file opened or new)
// and the selection starts empty, as the document manager does it.
class MCPlainTemplate : public CMultiDocTemplate {
 public:
  MCPlainTemplate()
      : CMultiDocTemplate(IDR_MUSICTYPE, RUNTIME_CLASS(MCOpusDoc), RUNTIME_CLASS(CMDIChildWnd),
                          RUNTIME_CLASS(MCPlainView)) {}
  CDocument* OpenDocumentFile(LPCTSTR path, BOOL visible = TRUE) override {
    CDocument* doc = CMultiDocTemplate::OpenDocumentFile(path, visible);
    auto* opus = dynamic_cast<MCOpusDoc*>(doc);
    if (ECPerformance* performance = opus ? opus->GetBaseEvent() : nullptr) {
      (new SCFile(path && *path ? 1301 : 1300))->Apply(performance);
      auto* selection = new SCSelection(1700);
      selection->SetSynchronous(1);
      selection->Apply(performance);
    }
    return doc;
  }
};

}  // namespace

CDocManager* MCCreateDocManager() { return new CDocManager; }

CDocTemplate* MCCreateDocTemplate() { return new MCPlainTemplate; }

CDocument* MCOpenTemplateFile(LPCTSTR path) {
  CDocument* doc = AfxGetApp()->OpenDocumentFile(path);
  if (!doc) return nullptr;
  // A template opens as a new document: no file of its own, named as new.
  doc->SetPathName("", FALSE);
  doc->m_strPathName.Empty();
  CString full, untitled;
  full.LoadString(IDR_MUSICTYPE);
  AfxExtractSubString(untitled, full, 1);
  untitled.TrimRight();
  doc->SetTitle(untitled + "1");
  doc->SetModifiedFlag(FALSE);
  return doc;
}

BOOL MCCreateFrameBars(CFrameWnd* frame, CControlBar* bars[4]) {
  static const UINT kTemplates[4] = {IDD_FILE_BAR, IDD_EDIT_BAR, IDD_TRANSPORT_BAR, IDD_TIME_BAR};
  static const UINT kIds[4] = {IDW_FILE_BAR, IDW_EDIT_BAR, IDW_TRANSPORT_BAR, IDW_TIME_BAR};
  for (int i = 0; i < 4; ++i) {
    auto* bar = new CDialogBar;
    bar->m_bAutoDelete = TRUE;
    if (!bar->Create(frame, kTemplates[i], WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY, kIds[i])) {
      delete bar;
      bars[i] = nullptr;
      return FALSE;
    }
    bars[i] = bar;
  }
  return TRUE;
}

void MCBarOnStateChange(CControlBar*, long, SCBase*) {}
int MCEditBarButtonState(CControlBar*, UINT) { return 0; }
void MCSetEditBarButtonState(CControlBar*, UINT, BOOL) {}
CString MCTimeBarText(CControlBar*) { return CString(); }

BOOL MCSubclassWorkspace(CMDIFrameWnd*) { return TRUE; }
void MCReloadWorkspaceBackground() {}
void MCSplashShow(UINT) {}
void MCSplashHide() {}
void MCShowAbout() {}
void MCInstallCrashReport() {}

BOOL MCCommandDialogAvailable(UINT) { return FALSE; }
BOOL MCRunCommandDialog(UINT, CWnd*, MCOpusDoc*) { return FALSE; }
BOOL MCQuantizationDialogAvailable() { return FALSE; }
void MCRunQuantizationDialog(CWnd*) {}

namespace {
CString& FolderOverride() {
  static CString folder;
  return folder;
}
}  // namespace

void MCSetProgramFolder(LPCTSTR folder) { FolderOverride() = folder ? folder : ""; }

CString MCProgramFolder(LPCTSTR name) {
  if (!FolderOverride().IsEmpty()) {
    CString folder = FolderOverride();
    if (name && *name) folder += CString("/") + name;
    return folder;
  }
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  CString folder;
  if (n > 0) {
    path[n] = 0;
    folder = path;
    const int slash = folder.ReverseFind('/');
    folder = slash >= 0 ? folder.Left(slash) : CString(".");
  } else {
    folder = ".";
  }
  if (name && *name) folder += CString("/") + name;
  return folder;
}
