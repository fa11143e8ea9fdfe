// Printing of views (the print loop, CPrintInfo) and the print preview
// window over the main frame.
#include <cstring>

#include "platform/framework.h"
#include "platform/path.h"

namespace {
// Where the file of a print to file was last chosen.
const char kPrintSection[] = "Print to File";
}  // namespace

// The range 1 to 0xFFFF stands for an unknown page count: a view either narrows it or stops the
// loop by clearing m_bContinuePrinting. The dialog object belongs to this structure and is deleted
// with it.
CPrintInfo::CPrintInfo() : m_pPD(new CPrintDialog(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOSELECTION)) {
  SetMinPage(1);
  SetMaxPage(0xFFFF);
  m_pPD->m_pd.nFromPage = 1;
  m_pPD->m_pd.nToPage = 0xFFFF;
}

CPrintInfo::~CPrintInfo() {
  // A printer DC is still here only if nobody took it over. OnFilePrint and CPreviewWnd::Start set
  // the handle to null after attaching it, which keeps it from being deleted twice.
  if (m_pPD && m_pPD->m_pd.hDC) ::DeleteDC(m_pPD->m_pd.hDC);
  delete m_pPD;
}

// The dialog's numbers count only when the user chose a page range; otherwise the view's own
// limits apply.
UINT CPrintInfo::GetFromPage() const {
  return (m_pPD->m_pd.Flags & PD_PAGENUMS) ? m_pPD->m_pd.nFromPage : GetMinPage();
}
UINT CPrintInfo::GetToPage() const { return (m_pPD->m_pd.Flags & PD_PAGENUMS) ? m_pPD->m_pd.nToPage : GetMaxPage(); }

BOOL CView::OnPreparePrinting(CPrintInfo* pInfo) { return DoPreparePrinting(pInfo); }

// Fills in the dialog's printer DC, with or without asking the user. The page limits are copied
// first, so a view has to set them before it calls this. FALSE means that nothing may be printed,
// be it through cancelling or a missing printer.
BOOL CView::DoPreparePrinting(CPrintInfo* pInfo) {
  CWinApp* app = AfxGetApp();
  if (!app) return FALSE;
  CPrintDialog* pd = pInfo->m_pPD;
  pd->m_pd.nFromPage = (WORD)pInfo->GetMinPage();
  pd->m_pd.nToPage = (WORD)pInfo->GetMaxPage();
  if (pInfo->m_bPreview || pInfo->m_bDirect) {
    // The application's printer, without asking.
    PRINTDLG defaults{};
    if (!app->GetPrinterDeviceDefaults(&defaults)) return FALSE;
    pd->m_pd.hDevMode = defaults.hDevMode;
    pd->m_pd.hDevNames = defaults.hDevNames;
    if (!pd->CreatePrinterDC()) return FALSE;
  } else {
    // Without this flag the dialog would return no DC, and the check at the end would fail.
    pd->m_pd.Flags |= PD_RETURNDC;
    if (app->DoPrintDialog(pd) != IDOK) return FALSE;
  }
  // The dialog's memory stays the application's.
  return pd->m_pd.hDC != nullptr;
}

void CView::OnPrint(CDC* pDC, CPrintInfo*) { OnDraw(pDC); }

void CView::OnFilePrint() {
  CPrintInfo info;
  const MSG* m = GetCurrentMessage();
  if (m && m->message == WM_COMMAND && LOWORD(m->wParam) == ID_FILE_PRINT_DIRECT) info.m_bDirect = TRUE;
  // A direct print for the command line: a print-to writes the file its
  // port names, without asking.
  CWinApp* app = AfxGetApp();
  // Stays null for a print from the menu, so the command line's port name and result are touched
  // only by a direct print.
  CCommandLineInfo* command = info.m_bDirect && app ? app->m_pCmdInfo : nullptr;
  if (command && command->m_nShellCommand == CCommandLineInfo::FilePrintTo)
    info.m_strOutputFile = command->m_strPortName;
  // On cancel or failure, the destructor of info frees whatever was already set up.
  if (!OnPreparePrinting(&info)) return;
  CDC dc;
  dc.Attach(info.m_pPD->m_pd.hDC);
  dc.m_bPrinting = TRUE;  // the view's IsPrinting() tells the page from the screen
  info.m_pPD->m_pd.hDC = nullptr;
  const BOOL printed = PrintPages(&dc, &info);
  if (command) command->m_bPrinted = printed;
  ::DeleteDC(dc.Detach());
}

// Runs the whole job on a DC that the caller owns and deletes. It returns FALSE when the user
// cancels the file dialog, when the job cannot start and when a page or the end of the document
// fails.
BOOL CView::PrintPages(CDC* pDC, CPrintInfo* pInfo) {
  // The printer writes files: the file comes from the caller or is asked for.
  CString output = pInfo->m_strOutputFile;
  if (output.IsEmpty()) {
    CFileDialog dlg(FALSE, "pdf", nullptr, OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, "PDF Files (*.pdf)|*.pdf||", this);
    // It starts where the user last printed to, the first time in the
    // documents folder.
    CWinApp* app = AfxGetApp();
    const CString folder = PfStartFolder(app ? app->GetProfileString(kPrintSection, "Directory") : CString());
    // The dialog only borrows the buffer of folder, which is destroyed before dlg is; the pointer
    // is therefore cleared again after DoModal.
    dlg.m_ofn.lpstrInitialDir = folder;
    const INT_PTR answer = dlg.DoModal();
    dlg.m_ofn.lpstrInitialDir = nullptr;
    if (answer != IDOK) return FALSE;
    output = dlg.GetPathName();
    const int slash = output.ReverseFind('/');
    // For "/docs/out/a.pdf" the last slash is at 9 and "/docs/out" is remembered. A file directly
    // under the root has its slash at 0 and leaves the setting as it was.
    if (app && slash > 0) app->WriteProfileString(kPrintSection, "Directory", output.Left(slash));
  }
  CString title = m_pDocument ? m_pDocument->GetTitle() : CString("Document");
  DOCINFO di{};
  di.cbSize = sizeof di;
  di.lpszDocName = title;
  di.lpszOutput = output;
  // From here on every way out calls OnEndPrinting, so a view can release there what it made in
  // OnBeginPrinting.
  OnBeginPrinting(pDC, pInfo);
  if (pDC->StartDoc(&di) <= 0) {
    OnEndPrinting(pDC, pInfo);
    AfxMessageBox("The pages could not be printed.", MB_ICONEXCLAMATION);
    return FALSE;
  }
  BOOL ok = TRUE;
  // Read after OnBeginPrinting, so a view may still set its last page there. Later changes to the
  // limit have no effect on this loop. A range of 2 to 4 prints pages 2, 3 and 4.
  UINT to = pInfo->GetToPage();
  for (pInfo->m_nCurPage = pInfo->GetFromPage(); pInfo->m_nCurPage <= to; pInfo->m_nCurPage++) {
    // Set anew for each page in device pixels, because the DPtoLP below overwrites it with logical
    // units.
    pInfo->m_rectDraw.SetRect(0, 0, pDC->GetDeviceCaps(HORZRES), pDC->GetDeviceCaps(VERTRES));
    if (pDC->StartPage() <= 0) {
      ok = FALSE;
      break;
    }
    // Saving and restoring around each page keeps the mapping and the objects a view selects from
    // leaking into the next one.
    int saved = pDC->SaveDC();
    OnPrepareDC(pDC, pInfo);
    // OnPrepareDC is where a view without a known page count says that it is done. This is no
    // failure: ok stays TRUE and the document is ended normally.
    if (!pInfo->m_bContinuePrinting) {
      pDC->RestoreDC(saved);
      pDC->EndPage();
      break;
    }
    // Has to follow OnPrepareDC, since the conversion uses the mapping the view has just chosen.
    pDC->DPtoLP(&pInfo->m_rectDraw);
    OnPrint(pDC, pInfo);
    pDC->RestoreDC(saved);
    if (pDC->EndPage() <= 0) {
      ok = FALSE;
      break;
    }
  }
  // The document is written whole only if its end is (a full disk fails there).
  if (ok)
    ok = pDC->EndDoc() > 0;
  else
    pDC->AbortDoc();
  OnEndPrinting(pDC, pInfo);
  if (!ok) AfxMessageBox("The pages could not be printed.", MB_ICONEXCLAMATION);
  return ok;
}

// ---------------------------------------------------------------------------
void CView::OnFilePrintPreview() {
  CFrameWnd* main = (CFrameWnd*)AfxGetMainWnd();
  // A frame shows one preview at a time; m_pPreview stays set for as long as it is open.
  if (!main || main->m_pPreview) return;
  // After a successful Start nobody here keeps the pointer: the object deletes itself in
  // PostNcDestroy.
  CPreviewWnd* preview = new CPreviewWnd(this, main);
  if (!preview->Start()) delete preview;
}

void CView::OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT, CPreviewWnd* pWnd) {
  OnEndPrinting(pDC, pInfo);
  pWnd->Close();
}

BEGIN_MESSAGE_MAP(CPreviewWnd, CWnd)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CPreviewWnd::CPreviewWnd(CView* pView, CFrameWnd* pFrame) : m_pView(pView), m_pFrame(pFrame) {
  // Makes DoPreparePrinting take the application's printer without showing the dialog.
  m_info.m_bPreview = TRUE;
}

CPreviewWnd::~CPreviewWnd() {
  // Compared with this so that another preview's registration is never cleared.
  if (m_pFrame && m_pFrame->m_pPreview == this) m_pFrame->m_pPreview = nullptr;
  if (m_dcPrinter.GetSafeHdc()) ::DeleteDC(m_dcPrinter.Detach());
}

// The printer DC comes first, because OnBeginPrinting and the page drawing both need it. It is
// moved out of the print dialog and kept until the destructor.
BOOL CPreviewWnd::Start() {
  if (!m_pView->OnPreparePrinting(&m_info)) return FALSE;
  m_dcPrinter.Attach(m_info.m_pPD->m_pd.hDC);
  m_dcPrinter.m_bPrinting = TRUE;
  m_info.m_pPD->m_pd.hDC = nullptr;
  m_pView->OnBeginPrinting(&m_dcPrinter, &m_info);
  CRect client;
  m_pFrame->GetClientRect(&client);
  LPCTSTR cls = AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW));
  if (!CreateEx(0, cls, "Preview", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, client, m_pFrame, AFX_IDW_PREVIEW_BAR))
    return FALSE;
  // The order is fixed: button i gets the command idPrint + i, so the ids have to follow each
  // other as print, next, previous, zoom, close. SetPage and OnCommand also use the indexes 1, 2
  // and 3. The buttons start at x = 4, 88, 172, 256 and 340.
  static const char* labels[5] = {"&Print...", "&Next Page", "Pre&v Page", "&Zoom In", "&Close"};
  for (int i = 0; i < 5; ++i)
    m_hButtons[i] = ::CreateWindowEx(0, "Button", labels[i], WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 4 + i * 84, 3, 80,
                                     m_cyBar - 6, m_hWnd, (HMENU)(UINT_PTR)(idPrint + i), nullptr, nullptr);
  m_pFrame->m_pPreview = this;
  // The preview covers the frame's client area; everything else is hidden.
  ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetPage(m_info.GetMinPage());
  return TRUE;
}

// Out-of-range pages are clamped, so the callers simply pass m_nPage plus or minus one. With pages
// 1 to 3, asking for 4 shows 3 and asking for 0 shows 1.
void CPreviewWnd::SetPage(UINT nPage) {
  if (nPage < m_info.GetMinPage()) nPage = m_info.GetMinPage();
  if (nPage > m_info.GetMaxPage()) nPage = m_info.GetMaxPage();
  m_nPage = nPage;
  ::EnableWindow(m_hButtons[1], m_nPage < m_info.GetMaxPage());
  ::EnableWindow(m_hButtons[2], m_nPage > m_info.GetMinPage());
  Invalidate();
}

void CPreviewWnd::DrawPage(HDC hdc, const CRect& rectPage) {
  // Drawing goes to the screen image, metrics come from the printer: the
  // page's logical units are the printer's, scaled onto the page rectangle.
  CDC dc;
  // The handle is borrowed from OnPaint: Detach at the end hands it back undeleted, after
  // RestoreDC has dropped the clipping and the mapping.
  dc.Attach(hdc);
  dc.SetAttribDC(m_dcPrinter.GetSafeHdc());
  dc.m_bPrinting = TRUE;  // drawn as the printed page, not as the screen
  int pw = m_dcPrinter.GetDeviceCaps(HORZRES), ph = m_dcPrinter.GetDeviceCaps(VERTRES);
  int saved = dc.SaveDC();
  ::IntersectClipRect(hdc, rectPage.left, rectPage.top, rectPage.right, rectPage.bottom);
  m_info.m_nCurPage = m_nPage;
  m_info.m_rectDraw.SetRect(0, 0, pw, ph);
  m_pView->OnPrepareDC(&dc, &m_info);
  // Whatever mapping the view chose is put onto the page rectangle.
  int mode = ::GetMapMode(hdc);
  SIZE wext, vext;
  POINT worg;
  if (mode == MM_TEXT) {
    // A printer page of 4800 by 6600 pixels on a rectangle of 480 by 660 gives ten logical units
    // per screen pixel.
    wext = {pw, ph};
    vext = {rectPage.Width(), rectPage.Height()};
    worg = {0, 0};
  } else {
    // Logical extents per printer pixel from the printer's own mapping.
    ::SetMapMode(m_dcPrinter.GetSafeHdc(), mode);
    RECT pr{0, 0, pw, ph};
    ::DPtoLP(m_dcPrinter.GetSafeHdc(), (POINT*)&pr, 2);
    ::SetMapMode(m_dcPrinter.GetSafeHdc(), MM_TEXT);
    // The signs are kept. In MM_LOMETRIC a page 2400 by 3000 pixels at 300 dpi becomes about 2032
    // by -2540 units, and the negative height keeps the y axis pointing up.
    wext = {pr.right - pr.left, pr.bottom - pr.top};
    vext = {rectPage.Width(), rectPage.Height()};
    worg = {pr.left, pr.top};
  }
  ::SetMapMode(hdc, MM_ANISOTROPIC);
  ::SetWindowExtEx(hdc, wext.cx, wext.cy, nullptr);
  ::SetViewportExtEx(hdc, vext.cx, vext.cy, nullptr);
  ::SetWindowOrgEx(hdc, worg.x, worg.y, nullptr);
  ::SetViewportOrgEx(hdc, rectPage.left, rectPage.top, nullptr);
  dc.DPtoLP(&m_info.m_rectDraw);
  m_pView->OnPrint(&dc, &m_info);
  dc.RestoreDC(saved);
  dc.Detach();
}

void CPreviewWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(client.left, client.top, client.Width(), m_cyBar, ::GetSysColor(COLOR_BTNFACE));
  CRect area(client.left, client.top + m_cyBar, client.right, client.bottom);
  dc.FillSolidRect(&area, ::GetSysColor(COLOR_APPWORKSPACE));
  int pw = m_dcPrinter.GetDeviceCaps(HORZRES), ph = m_dcPrinter.GetDeviceCaps(VERTRES);
  // Without a page size the scale below would divide by zero.
  if (pw <= 0 || ph <= 0) return;
  CRect inner = area;
  inner.DeflateRect(16, 16);
  // The tighter direction decides, so the page keeps its proportions. A 4000 by 8000 page in an
  // inner area of 1000 by 1000 gets min(0.25, 0.125) = 0.125 and is drawn 500 by 1000; zoomed it
  // is 1000 by 2000 and runs off the bottom.
  double scale = std::min((double)inner.Width() / pw, (double)inner.Height() / ph) * (m_nZoom ? 2.0 : 1.0);
  int w = (int)(pw * scale), h = (int)(ph * scale);
  CRect page(area.left + (area.Width() - w) / 2, area.top + 16, 0, 0);
  if (m_nZoom) page.top = area.top + 16;
  page.right = page.left + w;
  page.bottom = page.top + h;
  // The shadow is drawn before the page, which covers all of it but a three-pixel edge at the
  // right and the bottom.
  dc.FillSolidRect(page.left + 3, page.top + 3, w, h, RGB(0, 0, 0));
  dc.FillSolidRect(&page, RGB(255, 255, 255));
  DrawPage(dc.GetSafeHdc(), page);
}

// Repainting is enough, as OnPaint works out scale and position from the client area each time.
void CPreviewWnd::OnSize(UINT, int, int) { Invalidate(); }

BOOL CPreviewWnd::OnCommand(WPARAM wParam, LPARAM) {
  switch (LOWORD(wParam)) {
    case idNext: SetPage(m_nPage + 1); return TRUE;
    case idPrev: SetPage(m_nPage - 1); return TRUE;
    case idZoom:
      m_nZoom = !m_nZoom;
      ::SetWindowText(m_hButtons[3], m_nZoom ? "Zoom &Out" : "&Zoom In");
      Invalidate();
      return TRUE;
    case idPrint: {
      // Close leads to the deletion of this object, so the view is copied out first and no member
      // may be used after the call.
      CView* view = m_pView;
      Close();
      view->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
      return TRUE;
    }
    case idClose: Close(); return TRUE;
  }
  return FALSE;
}

// The order matters: the view ends printing while the printer DC still exists, the frame forgets
// the preview, and DestroyWindow comes last because PostNcDestroy deletes the object.
void CPreviewWnd::Close() {
  m_pView->OnEndPrinting(&m_dcPrinter, &m_info);
  m_pFrame->m_pPreview = nullptr;
  DestroyWindow();
}

// Requires that the object was made with new, as OnFilePrintPreview does.
void CPreviewWnd::PostNcDestroy() { delete this; }
