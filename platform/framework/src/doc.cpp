// Documents, templates, the document manager and the views.
#include <cstring>

#include "platform/framework.h"

// Connects documents, templates, views and frames, and carries opening, saving, closing, commands
// and scrolling between them. The manager lets its templates rate a path; the best one creates a
// document, then a frame whose view joins the document, then loads the data and starts the first
// update. The manager deletes its templates, a multi-document template deletes its remaining
// documents, and a view deletes itself once its window is gone. Removing the last view can delete
// the document too, so code that destroys frames must hold back m_bAutoDelete or stop using the
// document afterwards.
IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)
IMPLEMENT_DYNAMIC(CDocManager, CObject)
IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CScrollView, CView)
IMPLEMENT_DYNAMIC(CFormView, CView)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
ON_COMMAND(ID_FILE_SEND_MAIL, OnFileSendMail)
ON_UPDATE_COMMAND_UI(ID_FILE_SEND_MAIL, OnUpdateFileSendMail)
END_MESSAGE_MAP()

CDocument::~CDocument() {
  // Takes the document off the template's list, so no entry points to a deleted object.
  // ~CMultiDocTemplate clears the pointer beforehand to skip this step.
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR title) {
  m_strTitle = title;
  POSITION pos = GetFirstViewPosition();
  while (pos) {
    CView* v = GetNextView(pos);
    if (CFrameWnd* f = v->GetParentFrame()) f->OnUpdateFrameTitle(TRUE);
  }
}

void CDocument::SetPathName(LPCTSTR path, BOOL bAddToMRU) {
  m_strPathName = path;
  CString title = path;
  // ReverseFind gives -1 if nothing is found, so the larger result is the last separator of either
  // kind. In "/docs/a.txt" it is at 5 and the title becomes a.txt.
  int slash = std::max(title.ReverseFind('/'), title.ReverseFind('\\'));
  if (slash >= 0) title = title.Mid(slash + 1);
  SetTitle(title);
  if (bAddToMRU)
    if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(path);
}

void CDocument::AddView(CView* pView) {
  m_viewList.AddTail(pView);
  pView->m_pDocument = this;
  OnChangedViewList();
}

void CDocument::RemoveView(CView* pView) {
  POSITION pos = m_viewList.Find(pView);
  if (pos) m_viewList.RemoveAt(pos);
  // Cleared before OnChangedViewList, because that call can delete this document. Nothing here may
  // touch the document after it.
  pView->m_pDocument = nullptr;
  OnChangedViewList();
}

void CDocument::OnChangedViewList() {
  // OnCloseDocument switches m_bAutoDelete off during its own loop, so the view removals there do
  // not enter it a second time.
  if (m_bAutoDelete && m_viewList.IsEmpty()) OnCloseDocument();
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
  POSITION pos = GetFirstViewPosition();
  while (pos) {
    CView* v = GetNextView(pos);
    // The sender is expected to show its own change already; a null sender reaches all views.
    if (v != pSender) v->OnUpdate(pSender, lHint, pHint);
  }
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.Empty();
  SetModifiedFlag(FALSE);
  return TRUE;
}

// The caller owns the returned file and gives it back through ReleaseFile. Null means that Open
// failed, with the reason in pError.
CFile* CDocument::GetFile(LPCTSTR name, UINT flags, CFileException* pError) {
  CFile* f = new CFile;
  if (!f->Open(name, flags, pError)) {
    delete f;
    return nullptr;
  }
  return f;
}

void CDocument::ReleaseFile(CFile* pFile, BOOL bAbort) {
  // Abort closes the file without throwing, which matters while another error is being handled;
  // Close can throw.
  if (bAbort)
    pFile->Abort();
  else
    pFile->Close();
  delete pFile;
}

BOOL CDocument::OnOpenDocument(LPCTSTR path) {
  CFileException fe;
  CFile* file = GetFile(path, CFile::modeRead | CFile::shareDenyWrite, &fe);
  if (!file) {
    ReportSaveLoadException(path, &fe, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
    return FALSE;
  }
  // The old contents go after the file has been opened, so a wrong path leaves the document as it
  // was.
  DeleteContents();
  SetModifiedFlag(TRUE);
  try {
    // bNoFlushOnDelete keeps the archive's destructor from touching the file when an exception
    // unwinds this block. The normal path closes the archive itself, and before the file is
    // released.
    CArchive ar(file, CArchive::load | CArchive::bNoFlushOnDelete);
    ar.m_pDocument = this;
    Serialize(ar);
    ar.Close();
    ReleaseFile(file, FALSE);
  } catch (CException* e) {
    ReleaseFile(file, TRUE);
    // Empties a document that was read in part, so no half-loaded data remains behind the error
    // message.
    DeleteContents();
    ReportSaveLoadException(path, e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
    e->Delete();
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR path) {
  CFileException fe;
  CFile* file = GetFile(path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &fe);
  if (!file) {
    ReportSaveLoadException(path, &fe, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
    return FALSE;
  }
  try {
    CArchive ar(file, CArchive::store | CArchive::bNoFlushOnDelete);
    ar.m_pDocument = this;
    Serialize(ar);
    ar.Close();
    ReleaseFile(file, FALSE);
  } catch (CException* e) {
    ReleaseFile(file, TRUE);
    ReportSaveLoadException(path, e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
    e->Delete();
    return FALSE;
  }
  // Reached after a complete save; a failed one returns earlier and leaves the document modified,
  // so SaveModified will ask again.
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::ReportSaveLoadException(LPCTSTR, CException* e, BOOL, UINT nIDPDefault) {
  // A CUserException means the user has already been told, as after CDataExchange::Fail, so no
  // second message appears. Otherwise the exception's own text is preferred, and nIDPDefault
  // serves when it has none.
  if (e && e->IsKindOf(RUNTIME_CLASS(CUserException))) return;
  char text[512] = "";
  if (e && e->GetErrorMessage(text, sizeof text) && text[0])
    AfxMessageBox(text, MB_ICONEXCLAMATION);
  else
    AfxMessageBox(nIDPDefault, MB_ICONEXCLAMATION);
}

void CDocument::OnCloseDocument() {
  // Destroys the frames of the views, then the contents; an auto-delete
  // document goes with its last view.
  BOOL autoDelete = m_bAutoDelete;
  // Held off while the frames go: removing the last view would otherwise enter OnCloseDocument
  // again through OnChangedViewList and delete the document inside this loop.
  m_bAutoDelete = FALSE;
  // Destroying a frame destroys its views, whose PostNcDestroy calls RemoveView. The head is read
  // anew in each pass because one frame can take several views with it.
  while (!m_viewList.IsEmpty()) {
    CView* v = (CView*)m_viewList.GetHead();
    CFrameWnd* f = v->GetParentFrame();
    if (f) {
      PreCloseFrame(f);
      f->DestroyWindow();
    } else {
      v->DestroyWindow();
    }
    // A view that did not go away is let go here.
    if (!m_viewList.IsEmpty() && m_viewList.GetHead() == v) RemoveView(v);
  }
  m_bAutoDelete = autoDelete;
  DeleteContents();
  // The object may be gone from here on, so callers must not use the document after
  // OnCloseDocument.
  if (m_bAutoDelete) delete this;
}

// Asks about saving when pFrame is the last frame; while another frame shows the document, closing
// this one loses no data.
BOOL CDocument::CanCloseFrame(CFrameWnd* pFrame) {
  POSITION pos = GetFirstViewPosition();
  while (pos) {
    CView* v = GetNextView(pos);
    CFrameWnd* f = v->GetParentFrame();
    if (f && f != pFrame) return TRUE;  // another frame stays
  }
  return SaveModified();
}

// TRUE means the caller may go on: nothing to save, saved, or the user chose No. FALSE means
// Cancel, or a save that failed or was itself cancelled.
BOOL CDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
  CString prompt;
  AfxFormatString1(prompt, AFX_IDP_ASK_TO_SAVE, name);
  switch (AfxMessageBox(prompt, MB_YESNOCANCEL, AFX_IDP_ASK_TO_SAVE)) {
    case IDCANCEL: return FALSE;
    case IDYES: return DoFileSave();
    default: return TRUE;
  }
}

BOOL CDocument::DoFileSave() {
  if (m_strPathName.IsEmpty()) return DoSave(nullptr);
  return DoSave(m_strPathName);
}

// A null or empty path asks the user for a name. With bReplace the document takes over the new
// path after saving; without it a copy is written and the old path stays.
BOOL CDocument::DoSave(LPCTSTR path, BOOL bReplace) {
  CString name = path ? path : "";
  if (name.IsEmpty()) {
    name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
    CString ext;
    // The extension is added to a suggestion without any dot: "Report" with ".txt" becomes
    // "Report.txt", while "Report.v2" stays as it is.
    if (m_pDocTemplate && m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty() &&
        name.Find('.') < 0)
      name += ext;
    CWinApp* app = AfxGetApp();
    if (!app || !app->DoPromptFileName(name, bReplace ? AFX_IDS_SAVEFILE : AFX_IDS_SAVEFILECOPY,
                                       OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, FALSE, m_pDocTemplate))
      return FALSE;
  }
  if (!OnSaveDocument(name)) return FALSE;
  if (bReplace) SetPathName(name);
  return TRUE;
}

void CDocument::OnFileClose() {
  if (!SaveModified()) return;
  OnCloseDocument();
}

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // The document's own handlers come first, then those of the template. CView::OnCmdMsg leads here
  // for commands the view does not handle.
  if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---------------------------------------------------------------------------
CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass) {
  m_strDocStrings.LoadString(nIDResource);
}

void CDocTemplate::LoadTemplate() {
  // Each resource is loaded if it is not there yet, so a repeated call does no extra work. That
  // happens in practice: the constructor of CMultiDocTemplate calls this, and AddDocTemplate calls
  // it again.
  if (m_strDocStrings.IsEmpty()) m_strDocStrings.LoadString(m_nIDResource);
  if (!m_hMenuShared) m_hMenuShared = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nIDResource));
  if (!m_hAccelTable) m_hAccelTable = ::LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nIDResource));
}

BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const {
  return AfxExtractSubString(rString, m_strDocStrings, (int)index);
}

void CDocTemplate::AddDocument(CDocument* pDoc) { pDoc->m_pDocTemplate = this; }
void CDocTemplate::RemoveDocument(CDocument* pDoc) { pDoc->m_pDocTemplate = nullptr; }

CDocument* CDocTemplate::CreateNewDocument() {
  if (!m_pDocClass) return nullptr;
  CObject* obj = m_pDocClass->CreateObject();
  if (!obj) return nullptr;
  // Unchecked cast: the run-time class given to the template has to describe a class derived from
  // CDocument.
  CDocument* doc = (CDocument*)obj;
  AddDocument(doc);
  return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther) {
  // Travels through LoadFrame into window creation, where CView::OnCreate reads m_pCurrentDoc and
  // joins the document. It lives on the stack, so its address is not valid once this method
  // returns.
  CCreateContext context;
  context.m_pCurrentFrame = pOther;
  context.m_pCurrentDoc = pDoc;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pNewDocTemplate = this;
  if (!m_pFrameClass) return nullptr;
  CFrameWnd* frame = (CFrameWnd*)m_pFrameClass->CreateObject();
  if (!frame) return nullptr;
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) return nullptr;
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible) {
  pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

// Rates a path: a document already open under it, ignoring case, then a matching extension, and
// otherwise still foreign rather than a refusal. A file with an unknown extension therefore finds
// a template too.
CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCTSTR path, CDocument*& rpDocMatch) {
  rpDocMatch = nullptr;
  POSITION pos = GetFirstDocPosition();
  while (pos) {
    CDocument* d = GetNextDoc(pos);
    if (d->GetPathName().CompareNoCase(path) == 0) {
      rpDocMatch = d;
      return yesAlreadyOpen;
    }
  }
  CString ext;
  if (GetDocString(ext, filterExt) && !ext.IsEmpty()) {
    size_t n = strlen(path), e = (size_t)ext.GetLength();
    // Compares the tail: for "/a/NOTES.TXT" and ".txt", n is 12 and e is 4, so the comparison
    // starts at index 8. The length test keeps that start inside the path.
    if (n >= e && strcasecmp(path + n - e, ext) == 0) return yesAttemptNative;
  }
  return yesAttemptForeign;
}

// Stops at the first Cancel or failed save; documents saved before that stay saved.
BOOL CDocTemplate::SaveAllModified() {
  POSITION pos = GetFirstDocPosition();
  while (pos)
    if (!GetNextDoc(pos)->SaveModified()) return FALSE;
  return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL) {
  // Starts from the head each time, since closing a document can delete it together with its list
  // entry and make a kept position invalid.
  while (POSITION pos = GetFirstDocPosition()) {
    CDocument* d = GetNextDoc(pos);
    d->OnCloseDocument();
    // A document that stays (not auto-deleted) is taken off the list.
    POSITION again = GetFirstDocPosition();
    if (again && GetNextDoc(again) == d) RemoveDocument(d);
  }
}

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                     CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {
  LoadTemplate();
}

CMultiDocTemplate::~CMultiDocTemplate() {
  while (!m_docList.IsEmpty()) {
    CDocument* d = (CDocument*)m_docList.RemoveHead();
    // Cleared so that ~CDocument does not call back into a template that is being destroyed.
    d->m_pDocTemplate = nullptr;
    delete d;
  }
  if (m_hMenuShared) ::DestroyMenu(m_hMenuShared);
}

void CMultiDocTemplate::AddDocument(CDocument* pDoc) {
  CDocTemplate::AddDocument(pDoc);
  m_docList.AddTail(pDoc);
}

void CMultiDocTemplate::RemoveDocument(CDocument* pDoc) {
  CDocTemplate::RemoveDocument(pDoc);
  POSITION pos = m_docList.Find(pDoc);
  if (pos) m_docList.RemoveAt(pos);
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* pDocument) {
  CString name;
  if (!GetDocString(name, docName) || name.IsEmpty()) name.LoadString(AFX_IDS_UNTITLED);
  CString title;
  // OpenDocumentFile raises the count once the new document has succeeded, so a failed attempt
  // leaves its number for the next. With a count of 2 and the name Doc the title is Doc3.
  title.Format("%s%u", (const char*)name, m_nUntitledCount + 1);
  pDocument->SetTitle(title);
}

// A null path makes a new document. Document and frame are created first, then the data is filled
// in, and the initial update comes last so that the views show finished contents. A failure on the
// way returns null.
CDocument* CMultiDocTemplate::OpenDocumentFile(LPCTSTR path, BOOL bMakeVisible) {
  CDocument* doc = CreateNewDocument();
  if (!doc) {
    AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
    return nullptr;
  }
  BOOL autoDelete = doc->m_bAutoDelete;
  doc->m_bAutoDelete = FALSE;  // the frame failing must not take the document
  CFrameWnd* frame = CreateNewFrame(doc, nullptr);
  doc->m_bAutoDelete = autoDelete;
  if (!frame) {
    AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
    delete doc;
    return nullptr;
  }
  if (!path) {
    SetDefaultTitle(doc);
    if (!bMakeVisible) doc->m_bEmbedded = TRUE;
    if (!doc->OnNewDocument()) {
      // Destroying the frame destroys its view, and losing the last view deletes an auto-delete
      // document; doc must not be used after this.
      frame->DestroyWindow();
      return nullptr;
    }
    m_nUntitledCount++;
  } else {
    if (!doc->OnOpenDocument(path)) {
      frame->DestroyWindow();
      return nullptr;
    }
    // Set after a successful load, so a file that failed to open does not become the document's
    // path and title.
    doc->SetPathName(path);
  }
  InitialUpdateFrame(frame, doc, bMakeVisible);
  return doc;
}

// ---------------------------------------------------------------------------
CDocManager::~CDocManager() {
  while (!m_templateList.IsEmpty()) delete (CDocTemplate*)m_templateList.RemoveHead();
}

void CDocManager::AddDocTemplate(CDocTemplate* pTemplate) {
  pTemplate->LoadTemplate();
  m_templateList.AddTail(pTemplate);
}

void CDocManager::OnFileNew() {
  // The template registered first serves new documents.
  if (m_templateList.IsEmpty()) return;
  ((CDocTemplate*)m_templateList.GetHead())->OpenDocumentFile(nullptr);
}

// fileName is the suggestion on entry and the chosen path on return; a cancel leaves it unchanged.
// Without pTemplate the filters of all registered templates are offered.
BOOL CDocManager::DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                   CDocTemplate* pTemplate) {
  CString filter, name, ext;
  std::vector<CDocTemplate*> templates;
  if (pTemplate)
    templates.push_back(pTemplate);
  else
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;) templates.push_back(GetNextDocTemplate(pos));
  CString defExt;
  for (CDocTemplate* t : templates) {
    if (t->GetDocString(name, CDocTemplate::filterName) && !name.IsEmpty() &&
        t->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty()) {
      // The name "Text Files (*.txt)" with the extension ".txt" adds "Text Files (*.txt)|*.txt|".
      // The first extension found, without its dot, becomes the default one.
      filter += name + "|*" + ext + "|";
      if (defExt.IsEmpty()) defExt = ext.Mid(1);
    }
  }
  filter += "All Files (*.*)|*.*||";
  CFileDialog dlg(bOpenFileDialog, defExt.IsEmpty() ? nullptr : (LPCTSTR)defExt, fileName,
                  lFlags | (bOpenFileDialog ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT), filter, AfxGetMainWnd());
  CString title;
  title.LoadString(nIDSTitle);
  // The structure keeps the bare pointer, so title has to live until DoModal returns.
  dlg.m_ofn.lpstrTitle = title;
  if (dlg.DoModal() != IDOK) return FALSE;
  fileName = dlg.GetPathName();
  return TRUE;
}

void CDocManager::OnFileOpen() {
  CString name;
  if (!DoPromptFileName(name, AFX_IDS_OPENFILE, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE, nullptr)) return;
  if (CWinApp* app = AfxGetApp()) app->OpenDocumentFile(name);
}

CDocument* CDocManager::OpenDocumentFile(LPCTSTR name) {
  if (!name) return nullptr;
  CDocTemplate* best = nullptr;
  CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
  CDocument* open = nullptr;
  for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
    CDocTemplate* t = GetNextDocTemplate(pos);
    CDocument* match = nullptr;
    CDocTemplate::Confidence c = t->MatchDocType(name, match);
    // The strict comparison lets the earlier template win a tie, so the order of AddDocTemplate
    // calls matters.
    if (c > bestMatch) {
      bestMatch = c;
      best = t;
      open = match;
    }
    if (c == CDocTemplate::yesAlreadyOpen) break;
  }
  if (open) {
    // Already open: its first frame comes to the front.
    POSITION pos = open->GetFirstViewPosition();
    if (pos) {
      CView* v = open->GetNextView(pos);
      if (CFrameWnd* f = v->GetParentFrame()) f->ActivateFrame();
    }
    return open;
  }
  return best ? best->OpenDocumentFile(name) : nullptr;
}

BOOL CDocManager::SaveAllModified() {
  for (POSITION pos = GetFirstDocTemplatePosition(); pos;)
    if (!GetNextDocTemplate(pos)->SaveAllModified()) return FALSE;
  return TRUE;
}

void CDocManager::CloseAllDocuments(BOOL bEndSession) {
  for (POSITION pos = GetFirstDocTemplatePosition(); pos;) GetNextDocTemplate(pos)->CloseAllDocuments(bEndSession);
}

int CDocManager::GetOpenDocumentCount() {
  int n = 0;
  for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
    CDocTemplate* t = GetNextDocTemplate(pos);
    for (POSITION d = t->GetFirstDocPosition(); d; t->GetNextDoc(d)) n++;
  }
  return n;
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_MOUSEACTIVATE()
ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMsg)
ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
END_MESSAGE_MAP()

BOOL CView::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass)
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), (HBRUSH)(COLOR_WINDOW + 1));
  return TRUE;
}

int CView::OnCreate(LPCREATESTRUCT lpcs) {
  if (CWnd::OnCreate(lpcs) == -1) return -1;
  // Carries the CCreateContext from CreateNewFrame. It is null for a view created without one,
  // which then belongs to no document.
  CCreateContext* ctx = (CCreateContext*)lpcs->lpCreateParams;
  if (ctx && ctx->m_pCurrentDoc) ctx->m_pCurrentDoc->AddView(this);
  return 0;
}

void CView::OnDestroy() {
  CFrameWnd* frame = GetParentFrame();
  // The frame must not keep a pointer to this view, because the object is deleted in PostNcDestroy
  // shortly after.
  if (frame && frame->GetActiveView() == this) frame->SetActiveView(nullptr, FALSE);
  CWnd::OnDestroy();
}

// The view leaves its document, which may delete itself in turn, and then frees its own memory. A
// view must therefore be allocated with new and not be used once its window is destroyed.
void CView::PostNcDestroy() {
  if (m_pDocument) m_pDocument->RemoveView(this);
  delete this;
}

void CView::OnPaint() {
  CPaintDC dc(this);
  // Comes before OnDraw so that drawing already uses the mapping mode and scroll offset that
  // CScrollView sets here.
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

void CView::OnPrepareDC(CDC*, CPrintInfo*) {}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView* pSender, LPARAM, CObject*) {
  if (pSender != this) Invalidate(TRUE);
}

LRESULT CView::OnInitialUpdateMsg(WPARAM, LPARAM) {
  OnInitialUpdate();
  return 0;
}

void CView::OnActivateView(BOOL bActivate, CView* pActivateView, CView*) {
  // Takes the focus if it lies outside the view; a child control that has it keeps it.
  if (bActivate && pActivateView == this && ::GetFocus() != m_hWnd && !::IsChild(m_hWnd, ::GetFocus()))
    ::SetFocus(m_hWnd);
}

int CView::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) {
  int r = CWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
  // If activation is refused, the frame's active view stays as it is.
  if (r == MA_NOACTIVATE || r == MA_NOACTIVATEANDEAT) return r;
  CFrameWnd* frame = GetParentFrame();
  if (frame) frame->SetActiveView(this);
  return r;
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Null means that the view scrolls with the bars of its own window, which is how BarOf reads it.
CScrollBar* CView::GetScrollBarCtrl(int nBar) const {
  CWnd* parent = GetParent();
  if (parent && parent->IsKindOf(RUNTIME_CLASS(CSplitterWnd)))
    return ((CSplitterWnd*)parent)->GetScrollBarCtrl((CWnd*)this, nBar);
  return nullptr;
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CScrollView, CView)
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

void CScrollView::SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage, const SIZE& sizeLine) {
  m_nMapMode = nMapMode;
  m_totalLog = sizeTotal;
  // Device sizes from the mapping of a screen DC.
  CWindowDC dc(nullptr);
  dc.SetMapMode(nMapMode);
  CSize total = sizeTotal, page = sizePage, line = sizeLine;
  dc.LPtoDP(&total);
  dc.LPtoDP(&page);
  dc.LPtoDP(&line);
  // Mapping modes with y pointing up turn a positive height into a negative device size, so the
  // sign is dropped.
  m_totalDev = CSize(std::abs(total.cx), std::abs(total.cy));
  m_pageDev = CSize(std::abs(page.cx), std::abs(page.cy));
  m_lineDev = CSize(std::abs(line.cx), std::abs(line.cy));
  // Fills in sizes given as zero: a total of 2000 pixels gives a page of 200 and a line of 20.
  if (m_pageDev.cx == 0) m_pageDev.cx = m_totalDev.cx / 10;
  if (m_pageDev.cy == 0) m_pageDev.cy = m_totalDev.cy / 10;
  if (m_lineDev.cx == 0) m_lineDev.cx = m_pageDev.cx / 10;
  if (m_lineDev.cy == 0) m_lineDev.cy = m_pageDev.cy / 10;
  // Before the window exists the sizes are just stored; OnSize brings them to the bars later.
  if (m_hWnd) {
    UpdateBars();
    Invalidate(TRUE);
  }
}

// A view in a splitter scrolls by the splitter's bar of its column or row
// and shows none of its own there.
static HWND BarOf(const CView* view, int nBar, int* code) {
  // A shared bar is a window of its own and is addressed with SB_CTL; the view's own bar is part
  // of the view's window and keeps nBar as its code.
  CScrollBar* shared = view->GetScrollBarCtrl(nBar);
  *code = shared ? SB_CTL : nBar;
  return shared ? shared->m_hWnd : view->m_hWnd;
}

static int ScrollPos(const CView* view, int nBar) {
  int code;
  HWND h = BarOf(view, nBar, &code);
  return ::GetScrollPos(h, code);
}

static void SetPos(CView* view, int nBar, int pos) {
  int code;
  HWND h = BarOf(view, nBar, &code);
  ::SetScrollPos(h, code, pos, TRUE);
}

void CScrollView::UpdateBars() {
  CRect client;
  GetClientRect(&client);
  for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    // The position is not part of the update, so it survives a resize unless the new range cuts
    // it.
    si.fMask = SIF_PAGE | SIF_RANGE;
    si.nMin = 0;
    // The range includes its end, hence the -1. With the client size as page, the bar stops at
    // total minus client: 1000 pixels in a window of 300 allow positions 0 to 700.
    si.nMax = (bar == SB_HORZ ? m_totalDev.cx : m_totalDev.cy) - 1;
    si.nPage = (UINT)(bar == SB_HORZ ? client.Width() : client.Height());
    int code;
    HWND h = BarOf(this, bar, &code);
    if (code == SB_CTL) ::ShowScrollBar(m_hWnd, bar, FALSE);
    ::SetScrollInfo(h, code, &si, TRUE);
  }
}

CPoint CScrollView::GetDeviceScrollPosition() const {
  return CPoint(ScrollPos(this, SB_HORZ), ScrollPos(this, SB_VERT));
}

// The result is in logical units; in modes with y pointing up, a view scrolled down reports a
// negative y.
CPoint CScrollView::GetScrollPosition() const {
  CPoint pt = GetDeviceScrollPosition();
  if (m_nMapMode != MM_TEXT) {
    CWindowDC dc(nullptr);
    dc.SetMapMode(m_nMapMode);
    dc.DPtoLP(&pt);
  }
  return pt;
}

void CScrollView::ScrollToPosition(POINT pt) {
  CPoint dev = pt;
  if (m_nMapMode != MM_TEXT) {
    CWindowDC dc(nullptr);
    dc.SetMapMode(m_nMapMode);
    dc.LPtoDP(&dev);
    // Bar positions count downwards from 0. The absolute value lets a y-up mode accept a distance
    // of either sign.
    dev.y = std::abs(dev.y);
  }
  CPoint old = GetDeviceScrollPosition();
  SetPos(this, SB_HORZ, dev.x);
  SetPos(this, SB_VERT, dev.y);
  // The bar limits a position to its range, so the real one is read back. Moving the picture by
  // the requested distance would put it out of step with the bar.
  CPoint now = GetDeviceScrollPosition();
  if (now != old) ScrollWindow(old.x - now.x, old.y - now.y);
}

void CScrollView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) {
  pDC->SetMapMode(m_nMapMode);
  // On screen the origin moves by the scroll position: at 150, pixel 150 of the document lands on
  // the top edge. With a CPrintInfo the origin is left alone.
  if (!pInfo) {
    CPoint pt = GetDeviceScrollPosition();
    pDC->SetViewportOrg(-pt.x, -pt.y);
  }
}

void CScrollView::OnSize(UINT, int, int) { UpdateBars(); }

// With bDoScroll FALSE nothing moves and the result is TRUE. Otherwise FALSE means the position
// did not change, as when the bar is already at its limit.
BOOL CScrollView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll) {
  CPoint old = GetDeviceScrollPosition();
  CPoint target = old + sizeScroll;
  if (bDoScroll) {
    SetPos(this, SB_HORZ, target.x);
    SetPos(this, SB_VERT, target.y);
    CPoint now = GetDeviceScrollPosition();
    if (now == old) return FALSE;
    ScrollWindow(old.x - now.x, old.y - now.y);
    // Repaints the uncovered strip at once, so the picture keeps up while the thumb is dragged.
    UpdateWindow();
  }
  return TRUE;
}

BOOL CScrollView::OnScroll(int nBar, UINT nSBCode, UINT nPos) {
  int pos = ScrollPos(this, nBar);
  int page = nBar == SB_HORZ ? m_pageDev.cx : m_pageDev.cy;
  int line = nBar == SB_HORZ ? m_lineDev.cx : m_lineDev.cy;
  int next = pos;
  switch (nSBCode) {
    case SB_LINEUP: next -= line; break;
    case SB_LINEDOWN: next += line; break;
    case SB_PAGEUP: next -= page; break;
    case SB_PAGEDOWN: next += page; break;
    case SB_TOP: next = 0; break;
    // A target far beyond the range, which the bar cuts to its last position. Half of INT_MAX
    // leaves room for the additions on the way.
    case SB_BOTTOM: next = INT_MAX / 2; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: next = (int)nPos; break;
    default: return FALSE;
  }
  CSize by = nBar == SB_HORZ ? CSize(next - pos, 0) : CSize(0, next - pos);
  return OnScrollBy(by, TRUE);
}

void CScrollView::OnHScroll(UINT code, UINT pos, CScrollBar*) { OnScroll(SB_HORZ, code, pos); }
void CScrollView::OnVScroll(UINT code, UINT pos, CScrollBar*) { OnScroll(SB_VERT, code, pos); }
BOOL CScrollView::OnMouseWheel(UINT, short zDelta, CPoint) {
  // Three lines per wheel notch. Turning the wheel forward gives a positive zDelta and scrolls up:
  // 120 with a line of 20 yields -60. The minimum of 1 keeps the step from being zero when no line
  // size is set.
  return OnScrollBy(CSize(0, -zDelta / WHEEL_DELTA * 3 * std::max(1L, (long)m_lineDev.cy)), TRUE);
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CFormView, CView)
ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

BOOL CFormView::Create(LPCTSTR, LPCTSTR, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID,
                       CCreateContext* pContext) {
  LPCDLGTEMPLATE tmpl = PfFindDialogTemplate(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nIDTemplate));
  if (!tmpl) return FALSE;
  // The styles are changed on a copy, because the template found is read-only and may be used
  // again.
  PfDialogTemplate child = *tmpl;
  // The form has to be a child of pParentWnd without caption or frame. WS_VISIBLE is taken off so
  // that it appears after it has been placed below, and DS_CONTROL lets the keyboard move through
  // its controls as part of the parent.
  child.style =
      (child.style & ~(DWORD)(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME)) | WS_CHILD | DS_CONTROL;
  extern void PfSetDlgInit(CWnd*);
  PfSetDlgInit(this);
  HWND h = ::CreateDialogIndirectParam(AfxGetInstanceHandle(), &child, AfxHwnd(pParentWnd), CDialog::AfxDlgProc, 0);
  PfSetDlgInit(nullptr);
  // As in CDialog::CreateIndirect, equal handles prove that AfxDlgProc attached this object to the
  // new window.
  if (!h || m_hWnd != h) return FALSE;
  RECT wr;
  ::GetWindowRect(h, &wr);
  // Measured before MoveWindow, so it holds the size the template asks for and not that of the
  // space the frame provides.
  m_sizeTemplate = CSize(wr.right - wr.left, wr.bottom - wr.top);
  ::SetDlgCtrlID(h, (int)nID);
  // The context is not handed to the dialog call, whose last argument is 0, so the form joins its
  // document here instead of in CView::OnCreate.
  if (pContext && pContext->m_pCurrentDoc) pContext->m_pCurrentDoc->AddView(this);
  if (rect.right > rect.left)
    ::MoveWindow(h, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, FALSE);
  if (dwStyle & WS_VISIBLE) ::ShowWindow(h, SW_SHOWNA);
  return TRUE;
}

void CFormView::OnInitialUpdate() {
  // AfxDlgProc calls no OnInitDialog for a form, so the controls are filled here. This comes
  // before the base call, which leads to OnUpdate, so an override there finds its DDX_Control
  // members attached.
  UpdateData(FALSE);
  CView::OnInitialUpdate();
}

BOOL CFormView::PreTranslateMessage(MSG* pMsg) {
  // Return and Escape are held back because IsDialogMessage would turn them into IDOK and IDCANCEL
  // commands, which belong to a dialog that can be closed.
  if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && pMsg->wParam != VK_ESCAPE &&
      pMsg->wParam != VK_RETURN)
    return ::IsDialogMessage(m_hWnd, pMsg);
  return FALSE;
}

LRESULT CFormView::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CWnd::DefWindowProc(message, wParam, lParam);
}

int CFormView::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) {
  // A form in a tool window does not activate it.
  HWND root = ::GetAncestor(m_hWnd, GA_ROOT);
  // Returning here also skips CView::OnMouseActivate, so the frame's active view does not change.
  if (::GetWindowLong(root, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return MA_NOACTIVATE;
  return CView::OnMouseActivate(pDesktopWnd, nHitTest, message);
}
