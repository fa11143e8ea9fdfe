// Dialogs of the framework over the dialog manager, data exchange and
// validation, the framework's common-dialog classes, image lists and tips.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/framework.h"

// Binds C++ dialog objects to windows built from templates, moves values between controls and
// members, and wraps the system's file, font, colour and print dialogs. A creating call parks the
// object in a thread-local pointer; the dialog procedure picks it up at the first message,
// subclasses the window and later runs OnInitDialog. The DDX and DDV functions share one
// CDataExchange that remembers the last control, so a check belongs directly after the transfer of
// its field. A failed check throws, and OnOK closes the dialog only if UpdateData succeeds. The
// common dialogs prepare a system structure in the constructor and add the owner in DoModal.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

namespace {
// The object waiting for its window. It is per thread because window creation delivers its first
// messages synchronously on the calling thread, so two threads can open dialogs without mixing up
// their objects.
thread_local CWnd* t_dlgInit = nullptr;
}
// Gives CFormView::Create in doc.cpp access to the pointer hidden in the unnamed namespace. Set it
// right before the creating call and reset it to null right after.
void PfSetDlgInit(CWnd* wnd) { t_dlgInit = wnd; }

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(nIDTemplate ? MAKEINTRESOURCE(nIDTemplate) : nullptr),
      m_nIDHelp(nIDTemplate),
      m_pParentWnd(pParentWnd) {}
CDialog::CDialog(LPCTSTR name, CWnd* pParentWnd) : m_lpszTemplateName(name), m_pParentWnd(pParentWnd) {}
CDialog::~CDialog() {
  if (m_hWnd) DestroyWindow();
}

// Also serves CFormView, which is neither a CDialog nor a CPropertySheet and so gets no
// OnInitDialog call. FALSE for the other messages leaves them to default handling; the object's
// own handlers are reached through the subclassed window.
INT_PTR CALLBACK CDialog::AfxDlgProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  if (!wnd && t_dlgInit) {
    // The dialog's first message: its object takes over the window.
    wnd = t_dlgInit;
    // Cleared before anything else runs, so that a second dialog opened during start-up cannot be
    // bound to the same object.
    t_dlgInit = nullptr;
    wnd->SubclassWindow(hwnd);
  }
  if (message == WM_INITDIALOG && wnd) {
    // Whole rectangles are compared later, so a resize counts as well as a move: growing from 200
    // to 260 pixels in width also suppresses the centring.
    RECT before;
    ::GetWindowRect(hwnd, &before);
    BOOL r = TRUE;
    if (wnd->IsKindOf(RUNTIME_CLASS(CDialog)))
      r = ((CDialog*)wnd)->OnInitDialog();
    else if (wnd->IsKindOf(RUNTIME_CLASS(CPropertySheet)))
      r = ((CPropertySheet*)wnd)->OnInitDialog();
    // A dialog that did not place itself while it started is centred on its
    // owner (on the screen without one); children stay where they are.
    RECT after;
    // OnInitDialog may have destroyed the window, hence the IsWindow test before the handle is
    // used again.
    if (::IsWindow(hwnd) && !(::GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) && ::GetWindowRect(hwnd, &after) &&
        ::EqualRect(&before, &after))
      wnd->CenterWindow();
    return r;
  }
  return FALSE;
}

static HWND ParentOf(CWnd* parent) {
  if (parent) return AfxHwnd(parent);
  CWnd* main = AfxGetMainWnd();
  return main ? AfxHwnd(main) : nullptr;
}

// Blocks until the dialog ends and returns the value given to EndDialog, or -1 if no template is
// found. A template set in m_lpDialogTemplate wins over the named one.
INT_PTR CDialog::DoModal() {
  LPCDLGTEMPLATE tmpl = m_lpDialogTemplate;
  if (!tmpl) tmpl = PfFindDialogTemplate(AfxGetResourceHandle(), m_lpszTemplateName);
  if (!tmpl) return -1;
  t_dlgInit = this;
  INT_PTR r = ::DialogBoxIndirectParam(AfxGetInstanceHandle(), tmpl, ParentOf(m_pParentWnd), AfxDlgProc, 0);
  // Needed when creation fails before the first message: AfxDlgProc has then not taken the
  // pointer, and the next dialog on this thread would be bound to this object.
  t_dlgInit = nullptr;
  // The modal call has destroyed the window by now; a handle still stored is dropped so that
  // ~CDialog does not try to destroy it again.
  if (m_hWnd) Detach();
  return r;
}

BOOL CDialog::Create(LPCTSTR name, CWnd* pParentWnd) {
  m_lpszTemplateName = name;
  m_pParentWnd = pParentWnd;
  return CreateIndirect(PfFindDialogTemplate(AfxGetResourceHandle(), name), pParentWnd);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE tmpl, CWnd* pParentWnd) {
  if (!tmpl) return FALSE;
  t_dlgInit = this;
  HWND h = ::CreateDialogIndirectParam(AfxGetInstanceHandle(), tmpl, ParentOf(pParentWnd), AfxDlgProc, 0);
  t_dlgInit = nullptr;
  // A window alone is not enough: m_hWnd equals h only if AfxDlgProc has attached this object to
  // it.
  return h && h == m_hWnd;
}

void CDialog::EndDialog(int nResult) {
  m_nModalResult = nResult;
  ::EndDialog(m_hWnd, nResult);
}

// An override should call this before it uses members bound by DDX_Control, since they have no
// window until this exchange has run.
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A failed exchange keeps the dialog open with the user's input in place. OnCancel skips the
  // exchange, so the members are not written.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
  // IsDialogMessage handles Tab, arrows, Return and Escape; a TRUE result tells the caller that
  // the message is already dealt with.
  if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) return ::IsDialogMessage(m_hWnd, pMsg);
  return FALSE;
}

// ---------------------------------------------------------------------------
HWND CDataExchange::PrepareCtrl(int nIDC) {
  HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
  // Recorded even when the control is absent: the null handle makes Fail and DDV_MaxChars skip it
  // instead of addressing the control before.
  m_hWndLastControl = h;
  m_idLastControl = nIDC;
  m_bEditLastControl = FALSE;
  return h;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
  HWND h = PrepareCtrl(nIDC);
  m_bEditLastControl = TRUE;
  return h;
}

// Leaves the exchange by throwing, so code after a call to Fail does not run. When saving, the
// focus first returns to the offending control, and an edit field gets its text selected for
// retyping. The exception lives on the heap, and whoever catches it has to release it with Delete.
void CDataExchange::Fail() {
  if (m_bSaveAndValidate && m_hWndLastControl) {
    ::SetFocus(m_hWndLastControl);
    if (m_bEditLastControl) ::SendMessage(m_hWndLastControl, EM_SETSEL, 0, -1);
  }
  throw new CUserException();
}

static CString TextOf(HWND h) {
  CWnd w(h);
  CString s;
  w.GetWindowText(s);
  // The wrapper just borrows the handle. Clearing it keeps the destructor of the temporary from
  // acting on a control that belongs to the dialog.
  w.m_hWnd = nullptr;
  return s;
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (!h) return;
  if (pDX->m_bSaveAndValidate)
    value = TextOf(h);
  else
    ::SetWindowText(h, value);
}

// Common body of the int, UINT and long overloads. A missing control leaves value untouched, and
// so does rejected text, because Fail throws before the assignment.
template <typename T>
static void DdxInteger(CDataExchange* pDX, int nIDC, T& value, bool isSigned) {
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (!h) return;
  if (pDX->m_bSaveAndValidate) {
    CString s = TextOf(h);
    s.Trim();
    const char* p = s;
    char* end = nullptr;
    long long v = strtoll(p, &end, 10);
    // *p is zero for empty text, and *end is non-zero if strtoll stopped early. So " 42 " is
    // trimmed and gives 42, "12a" stops at the a and is refused, and "-5" is refused for an
    // unsigned field.
    if (!*p || *end || (!isSigned && v < 0)) {
      AfxMessageBox(AFX_IDP_PARSE_INT, MB_ICONEXCLAMATION);
      pDX->Fail();
    }
    value = (T)v;
  } else {
    char buf[32];
    if (isSigned)
      snprintf(buf, sizeof buf, "%lld", (long long)value);
    else
      snprintf(buf, sizeof buf, "%llu", (unsigned long long)value);
    ::SetWindowText(h, buf);
  }
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) { DdxInteger(pDX, nIDC, value, true); }
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) { DdxInteger(pDX, nIDC, value, false); }
void DDX_Text(CDataExchange* pDX, int nIDC, long& value) { DdxInteger(pDX, nIDC, value, true); }

void DDX_Text(CDataExchange* pDX, int nIDC, double& value) {
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (!h) return;
  if (pDX->m_bSaveAndValidate) {
    CString s = TextOf(h);
    s.Trim();
    const char* p = s;
    char* end = nullptr;
    double v = strtod(p, &end);
    // strtod must consume the whole trimmed text: "1.5e3" gives 1500, "1.5 m" is refused.
    if (!*p || *end) {
      AfxMessageBox(AFX_IDP_PARSE_REAL, MB_ICONEXCLAMATION);
      pDX->Fail();
    }
    value = v;
  } else {
    char buf[64];
    // Fifteen significant digits show 0.1 as 0.1, where seventeen would show 0.10000000000000001.
    snprintf(buf, sizeof buf, "%.*g", 15, value);
    ::SetWindowText(h, buf);
  }
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (!h) return;
  if (pDX->m_bSaveAndValidate)
    value = (int)::SendMessage(h, BM_GETCHECK, 0, 0);
  else
    ::SendMessage(h, BM_SETCHECK, (WPARAM)value, 0);
}

// Maps a group of radio buttons to a zero-based index, or to -1 if none is checked. Other controls
// are passed over without being counted: with button, label, button, button and the last one
// checked, value becomes 2.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
  // The group begins at nIDC and ends before the next control with WS_GROUP.
  HWND h = pDX->PrepareCtrl(nIDC);
  if (!h) return;
  if (pDX->m_bSaveAndValidate) value = -1;
  int index = 0;
  HWND c = h;
  // The style test comes at the end because the first control normally carries WS_GROUP itself and
  // would stop the walk at once.
  do {
    if (::SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
      if (pDX->m_bSaveAndValidate) {
        if (::SendMessage(c, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
      } else {
        ::SendMessage(c, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
      }
      index++;
    }
    c = ::GetWindow(c, GW_HWNDNEXT);
  } while (c && !(::GetWindowLong(c, GWL_STYLE) & WS_GROUP));
}

// No selection reads as -1 (CB_ERR), and writing -1 clears the selection, so that state survives a
// round trip.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (!h) return;
  if (pDX->m_bSaveAndValidate)
    index = (int)::SendMessage(h, CB_GETCURSEL, 0, 0);
  else
    ::SendMessage(h, CB_SETCURSEL, (WPARAM)index, 0);
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (!h) return;
  if (pDX->m_bSaveAndValidate)
    index = (int)::SendMessage(h, LB_GETCURSEL, 0, 0);
  else
    ::SendMessage(h, LB_SETCURSEL, (WPARAM)index, 0);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  // The exchange runs again with each UpdateData, but the control needs subclassing once; an
  // object that already has its window is left alone.
  if (rControl.m_hWnd) return;
  HWND h = pDX->PrepareCtrl(nIDC);
  if (h) rControl.SubclassWindow(h);
}

// Both limits are allowed values: with 1 and 10, 10 passes and 11 is refused. DDX_Text has stored
// the number before this check, so the member holds the refused value when Fail throws.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
  if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  char lo[32], hi[32];
  snprintf(lo, sizeof lo, "%d", minVal);
  snprintf(hi, sizeof hi, "%d", maxVal);
  CString prompt;
  AfxFormatString2(prompt, AFX_IDP_PARSE_INT_RANGE, lo, hi);
  AfxMessageBox(prompt, MB_ICONEXCLAMATION, AFX_IDP_PARSE_INT_RANGE);
  pDX->Fail();
}

void DDV_MinMaxDouble(CDataExchange* pDX, double const& value, double minVal, double maxVal) {
  // A NaN fails both comparisons and is therefore refused as well.
  if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  char lo[32], hi[32];
  snprintf(lo, sizeof lo, "%g", minVal);
  snprintf(hi, sizeof hi, "%g", maxVal);
  CString prompt;
  AfxFormatString2(prompt, AFX_IDP_PARSE_REAL_RANGE, lo, hi);
  AfxMessageBox(prompt, MB_ICONEXCLAMATION, AFX_IDP_PARSE_REAL_RANGE);
  pDX->Fail();
}

// Saving refuses a text longer than nChars; loading sends the limit to the edit control so that
// typing stops there. The limit goes to the last prepared control, which must be the field's own.
void DDV_MaxChars(CDataExchange* pDX, CString const& value, int nChars) {
  if (pDX->m_bSaveAndValidate && value.GetLength() > nChars) {
    AfxMessageBox("Too many characters.", MB_ICONEXCLAMATION);
    pDX->Fail();
  } else if (!pDX->m_bSaveAndValidate && pDX->m_hWndLastControl && pDX->m_bEditLastControl) {
    ::SendMessage(pDX->m_hWndLastControl, EM_LIMITTEXT, (WPARAM)nChars, 0);
  }
}

// ---------------------------------------------------------------------------
// Common dialogs. Filters are given as "desc|pattern|...|" and turned into
// the pairs of null-terminated strings the dialogs read.
CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_bOpenFileDialog(bOpenFileDialog) {
  m_file.assign(49096, 0);
  // The buffer is zero-filled and the copy stops one byte short, so the name stays terminated even
  // when strncpy cuts it.
  if (lpszFileName) strncpy(m_file.data(), lpszFileName, m_file.size() - 1);
  if (lpszFilter) {
    m_strFilter = lpszFilter;
    // The pointer steps past a replaced bar before the next test, so the new nulls do not end the
    // loop: "Text|*.txt||" becomes Text, *.txt and an empty string that closes the list.
    for (char* p = m_strFilter.GetBuffer(); *p; ++p)
      if (*p == '|') *p = '\0';
  }
  m_strDefExt = lpszDefExt ? lpszDefExt : "";
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.Flags = dwFlags | OFN_EXPLORER;
  m_ofn.lpstrFile = m_file.data();
  m_ofn.nMaxFile = (DWORD)m_file.size();
  m_ofn.nFilterIndex = 1;
}

INT_PTR CFileDialog::DoModal() {
  m_ofn.hwndOwner = ParentOf(m_pParentWnd);
  if (!m_strFilter.IsEmpty()) m_ofn.lpstrFilter = (LPCTSTR)m_strFilter;
  if (!m_strDefExt.IsEmpty()) m_ofn.lpstrDefExt = m_strDefExt;
  // A caller may have put its own buffer into m_ofn. nMaxFile bytes are copied from it, so that
  // count has to match the buffer; the result is then read through m_ofn.lpstrFile, which points
  // to m_file.
  if (m_ofn.lpstrFile != m_file.data()) m_file.assign(m_ofn.lpstrFile, m_ofn.lpstrFile + m_ofn.nMaxFile);
  m_ofn.lpstrFile = m_file.data();
  m_ofn.nMaxFile = (DWORD)m_file.size();
  BOOL ok = m_bOpenFileDialog ? ::GetOpenFileName(&m_ofn) : ::GetSaveFileName(&m_ofn);
  return ok ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const {
  // After a multiple selection the buffer holds the folder, a null and the names. For "/docs" and
  // "a.txt" the offset is 6 and byte 5 is the null; a single "/docs/a.txt" has a slash there and
  // is returned whole.
  if ((m_ofn.Flags & OFN_ALLOWMULTISELECT) && m_ofn.nFileOffset && m_ofn.lpstrFile[m_ofn.nFileOffset - 1] == '\0') {
    POSITION pos = GetStartPosition();
    return GetNextPathName(pos);
  }
  return CString(m_ofn.lpstrFile);
}

CString CFileDialog::GetFileName() const {
  CString path = GetPathName();
  int slash = path.ReverseFind('/');
  return slash >= 0 ? path.Mid(slash + 1) : path;
}

CString CFileDialog::GetFileExt() const {
  CString name = GetFileName();
  // The last dot counts: "a.tar.gz" gives gz here and a.tar in GetFileTitle.
  int dot = name.ReverseFind('.');
  return dot >= 0 ? name.Mid(dot + 1) : CString();
}

CString CFileDialog::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot >= 0 ? name.Left(dot) : name;
}

// pos goes in as the current entry and comes out as the next one, or as null after the last, which
// ends the caller's loop.
CString CFileDialog::GetNextPathName(POSITION& pos) const {
  const char* p = (const char*)pos;
  if (!p) return CString();
  const char* buf = m_ofn.lpstrFile;
  size_t firstLen = strlen(buf);
  // A second string directly after the first means a folder followed by names; two nulls in a row
  // mean one complete path.
  bool multi = buf[firstLen + 1] != '\0' && (m_ofn.Flags & OFN_ALLOWMULTISELECT);
  if (!multi) {
    pos = nullptr;
    return CString(buf);
  }
  if (p == buf) p = buf + firstLen + 1;  // past the folder
  CString name = p;
  const char* next = p + strlen(p) + 1;
  pos = *next ? (POSITION)next : nullptr;
  CString folder = buf;
  if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != '/') folder += "/";
  return folder + name;
}

CFontDialog::CFontDialog(LPLOGFONT lplf, DWORD dwFlags, CDC*, CWnd* pParentWnd) : CCommonDialog(pParentWnd) {
  // The dialog works on this copy, so the caller's LOGFONT is not changed and the chosen font is
  // found in m_lf.
  if (lplf) m_lf = *lplf;
  m_cf.lStructSize = sizeof m_cf;
  m_cf.lpLogFont = &m_lf;
  m_cf.Flags = dwFlags | (lplf ? CF_INITTOLOGFONTSTRUCT : 0);
}

INT_PTR CFontDialog::DoModal() {
  m_cf.hwndOwner = ParentOf(m_pParentWnd);
  return ::ChooseFont(&m_cf) ? IDOK : IDCANCEL;
}

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd) : CCommonDialog(pParentWnd) {
  m_cc.lStructSize = sizeof m_cc;
  m_cc.rgbResult = clrInit;
  m_cc.Flags = dwFlags | (clrInit ? CC_RGBINIT : 0);
  m_cc.lpCustColors = m_custom;
}

INT_PTR CColorDialog::DoModal() {
  m_cc.hwndOwner = ParentOf(m_pParentWnd);
  return ::ChooseColor(&m_cc) ? IDOK : IDCANCEL;
}

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd) : CCommonDialog(pParentWnd) {
  m_pd.lStructSize = sizeof m_pd;
  m_pd.Flags = dwFlags | (bPrintSetupOnly ? PD_PRINTSETUP : PD_RETURNDC);
  m_pd.nFromPage = m_pd.nMinPage = 1;
  m_pd.nToPage = m_pd.nMaxPage = 0xFFFF;
  m_pd.nCopies = 1;
}

INT_PTR CPrintDialog::DoModal() {
  m_pd.hwndOwner = ParentOf(m_pParentWnd);
  return ::PrintDlg(&m_pd) ? IDOK : IDCANCEL;
}

BOOL CPrintDialog::GetDefaults() {
  DWORD flags = m_pd.Flags;
  // PD_RETURNDEFAULT makes PrintDlg fill in the default printer without showing a dialog. The
  // flags are restored afterwards, else a later DoModal would show nothing either.
  m_pd.Flags |= PD_RETURNDEFAULT;
  BOOL ok = ::PrintDlg(&m_pd);
  m_pd.Flags = flags;
  return ok;
}

HDC CPrintDialog::CreatePrinterDC() {
  // hDevNames is filled by a successful DoModal or GetDefaults; without it no printer is known and
  // the result is null.
  if (!m_pd.hDevNames) return nullptr;
  auto* dn = (DEVNAMES*)GlobalLock(m_pd.hDevNames);
  auto* dm = m_pd.hDevMode ? (DEVMODE*)GlobalLock(m_pd.hDevMode) : nullptr;
  const char* base = (const char*)dn;
  // DEVNAMES stores offsets from its own start, so each string lies at base plus offset. Without a
  // DEVMODE the driver uses its default settings.
  m_pd.hDC = ::CreateDC(base + dn->wDriverOffset, base + dn->wDeviceOffset, nullptr, dm);
  GlobalUnlock(m_pd.hDevNames);
  if (m_pd.hDevMode) GlobalUnlock(m_pd.hDevMode);
  return m_pd.hDC;
}

CString CPrintDialog::GetDeviceName() const {
  if (!m_pd.hDevNames) return CString();
  auto* dn = (DEVNAMES*)GlobalLock(m_pd.hDevNames);
  // Copied while the block is locked, since the pointer is not valid for use after GlobalUnlock.
  CString s = (const char*)dn + dn->wDeviceOffset;
  GlobalUnlock(m_pd.hDevNames);
  return s;
}

CString CPrintDialog::GetPortName() const {
  if (!m_pd.hDevNames) return CString();
  auto* dn = (DEVNAMES*)GlobalLock(m_pd.hDevNames);
  CString s = (const char*)dn + dn->wOutputOffset;
  GlobalUnlock(m_pd.hDevNames);
  return s;
}

// ---------------------------------------------------------------------------
CImageList::~CImageList() { DeleteImageList(); }
BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
  // The object owns one list at a time, so the old one goes first; FALSE from this call just means
  // there was none.
  DeleteImageList();
  m_hImageList = ImageList_Create(cx, cy, nFlags, nInitial, nGrow);
  return m_hImageList != nullptr;
}
BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  ImageList_Destroy(m_hImageList);
  m_hImageList = nullptr;
  return TRUE;
}

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
  return CreateEx(0, TOOLTIPS_CLASS, nullptr, WS_POPUP | dwStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, AfxHwnd(pParentWnd), nullptr);
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR text, LPCRECT rect, UINT_PTR nIDTool) {
  TOOLINFO ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = AfxHwnd(pWnd);
  // Without an id the whole window is the tool and its handle serves as the id. With an id the
  // tool is the area rect in the client coordinates of pWnd.
  ti.uFlags = nIDTool ? 0 : TTF_IDISHWND;
  ti.uId = nIDTool ? nIDTool : (UINT_PTR)AfxHwnd(pWnd);
  if (rect) ti.rect = *rect;
  ti.lpszText = (LPTSTR)text;
  return (BOOL)SendMessage(TTM_ADDTOOL, 0, (LPARAM)&ti);
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool) {
  TOOLINFO ti{};
  // The control finds a tool by the pair hwnd and uId, so both are built as in AddTool; pass the
  // same window and id as there.
  ti.cbSize = sizeof ti;
  ti.hwnd = AfxHwnd(pWnd);
  ti.uFlags = nIDTool ? 0 : TTF_IDISHWND;
  ti.uId = nIDTool ? nIDTool : (UINT_PTR)AfxHwnd(pWnd);
  SendMessage(TTM_DELTOOL, 0, (LPARAM)&ti);
}
