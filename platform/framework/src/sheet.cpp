// Property sheets and pages: a row of tabs over the active page, pages made
// when first shown and kept by their owner, the OK, Cancel, Apply and Help
// buttons (which the program may move, relabel or hide), modal and modeless
// (also child) sheets. A child sheet has the buttons too; it is laid out once
// when it is made and afterwards its owner places the tab control and the
// buttons (a new size only moves the active page into the tab's display area).
#include <algorithm>

#include "platform/framework.h"
#include "platform/ui_qt.h"

// Runs a tabbed set of dialog pages inside one sheet window. DoModal and Create both go through
// BuildWindow, which makes the tab control and the buttons and then shows the first page by
// SetActivePage. That method is the one place where page windows are made, and m_nActive, the
// index it maintains, is what the other methods go by; -1 means that no page is active. OK and
// Apply pass through ApplyAll, and OK or Cancel then ends the sheet in EndDialog. The sheet keeps
// plain pointers to its pages, so they have to outlive it or be removed first.
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

extern void PfSetDlgInit(CWnd*);

BEGIN_MESSAGE_MAP(CPropertyPage, CDialog)
END_MESSAGE_MAP()

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) : CDialog(nIDTemplate) {
  if (nIDCaption) m_strCaption.LoadString(nIDCaption);
  // Without a caption string the tab takes the caption of the dialog template; if that is missing
  // too, the text stays empty.
  if (m_strCaption.IsEmpty()) {
    LPCDLGTEMPLATE t = PfFindDialogTemplate(AfxGetResourceHandle(), MAKEINTRESOURCE(nIDTemplate));
    if (t && t->caption) m_strCaption = t->caption;
  }
}

// A modified page is not refreshed, because UpdateData(FALSE) would overwrite what the user has
// typed with the old member values.
BOOL CPropertyPage::OnSetActive() {
  if (!m_bModified) UpdateData(FALSE);
  return TRUE;
}
// Moves the controls into the members. When validation fails, the FALSE keeps the user on this
// page and also stops OK and Apply.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
BOOL CPropertyPage::OnApply() {
  OnOK();
  m_bModified = FALSE;
  return TRUE;
}
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() { OnReset(); }

// Apply is enabled while at least one page is modified. If two pages are modified and one reports
// FALSE, the button therefore stays enabled.
void CPropertyPage::SetModified(BOOL bChanged) {
  m_bModified = bChanged;
  if (m_pSheet && m_pSheet->m_hWnd) {
    HWND apply = ::GetDlgItem(m_pSheet->m_hWnd, ID_APPLY_NOW);
    if (apply) {
      BOOL any = FALSE;
      for (int i = 0; i < m_pSheet->GetPageCount(); ++i) any |= m_pSheet->GetPage(i)->m_bModified;
      ::EnableWindow(apply, any);
    }
  }
}

// Hands keys to the sheet, which deals with page switching, Enter and Escape and then passes the
// rest back to the active page's dialog handling.
BOOL CPropertyPage::PreTranslateMessage(MSG* pMsg) {
  return m_pSheet ? m_pSheet->PreTranslateMessage(pMsg) : CDialog::PreTranslateMessage(pMsg);
}

// Works before the page has a window, as BuildWindow needs the sizes of all pages first. A missing
// template counts as 0 by 0.
CSize CPropertyPage::GetTemplateSize() const {
  LPCDLGTEMPLATE t =
      m_lpDialogTemplate ? m_lpDialogTemplate : PfFindDialogTemplate(AfxGetResourceHandle(), m_lpszTemplateName);
  SIZE s{0, 0};
  if (t) PfDialogTemplateSize(t, &s);
  return s;
}

namespace {
// In pixels. BuildWindow computes the sheet's size from these and Layout divides it up again, so
// both must use the same sums.
constexpr int kButtonWidth = 75, kButtonHeight = 23, kMargin = 7;
}  // namespace

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
ON_WM_SIZE()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
    : m_pParentWnd(pParentWnd), m_nActive((int)iSelectPage) {
  // The page number passed in is only remembered here; BuildWindow brings it into range.
  m_strCaption.LoadString(nIDCaption);
}
CPropertySheet::CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : m_strCaption(pszCaption ? pszCaption : ""), m_pParentWnd(pParentWnd), m_nActive((int)iSelectPage) {}

CPropertySheet::~CPropertySheet() {
  if (m_hWnd) DestroyWindow();
}

// Before the window exists the page is just recorded, and BuildWindow makes its tab later. On an
// open sheet the tab is added at once, and a first page is also shown.
void CPropertySheet::AddPage(CPropertyPage* pPage) {
  m_pages.Add(pPage);
  pPage->m_pSheet = this;
  if (m_hWnd && m_hWndTab) InsertTab(GetPageCount() - 1);
  if (m_hWnd && GetPageCount() == 1) SetActivePage(0);
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage) {
  for (int i = 0; i < GetPageCount(); ++i)
    if (GetPage(i) == pPage) return i;
  // RemovePage and SetActivePage both refuse -1, so an unknown page does no harm there.
  return -1;
}

void CPropertySheet::RemovePage(CPropertyPage* pPage) { RemovePage(GetPageIndex(pPage)); }

void CPropertySheet::RemovePage(int nPage) {
  if (nPage < 0 || nPage >= GetPageCount()) return;
  CPropertyPage* page = GetPage(nPage);
  // The page's window goes; the page object stays its owner's.
  if (page->m_hWnd) page->DestroyWindow();
  page->m_pSheet = nullptr;
  m_pages.RemoveAt(nPage);
  if (m_hWndTab) ::SendMessage(m_hWndTab, TCM_DELETEITEM, (WPARAM)nPage, 0);
  // The count is already the new one. With four pages and page 3 active, removing page 1 gives 2,
  // which is the same page as before; with page 2 active, removing page 0 gives 1. Removing the
  // active page itself makes the next one active, or the last.
  if (m_nActive >= GetPageCount())
    m_nActive = std::max(0, GetPageCount() - 1);
  else if (nPage < m_nActive)
    m_nActive--;
  if (m_hWnd && GetPageCount() > 0) {
    int active = m_nActive;
    // With no active page, SetActivePage has no old page to ask or hide and just shows the new
    // one.
    m_nActive = -1;
    SetActivePage(active);
  }
}

void CPropertySheet::InsertTab(int index) {
  CString text = GetPage(index)->m_strCaption;
  TCITEM item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = text.GetBuffer();
  item.lParam = (LPARAM)GetPage(index);
  ::SendMessage(m_hWndTab, TCM_INSERTITEM, (WPARAM)index, (LPARAM)&item);
}

CPropertyPage* CPropertySheet::GetActivePage() const {
  return m_nActive >= 0 && m_nActive < GetPageCount() ? GetPage(m_nActive) : nullptr;
}

// TCM_ADJUSTRECT with FALSE turns the control's window rectangle into the area below the tabs;
// BuildWindow uses TRUE for the opposite direction.
CRect CPropertySheet::PageRect() const {
  // The tab control's page area, in the sheet's coordinates.
  if (!m_hWndTab) return CRect();
  CRect r;
  ::GetWindowRect(m_hWndTab, &r);
  ScreenToClient(&r);
  ::SendMessage(m_hWndTab, TCM_ADJUSTRECT, FALSE, (LPARAM)&r);
  return r;
}

BOOL CPropertySheet::SetActivePage(int nPage) {
  if (nPage < 0 || nPage >= GetPageCount()) return FALSE;
  // Without a window the index is merely stored, and BuildWindow starts with that page.
  if (!m_hWnd) {
    m_nActive = nPage;
    return TRUE;
  }
  CPropertyPage* old = GetActivePage();
  if (old && old->m_hWnd && nPage != m_nActive) {
    // OnKillActive may refuse, for example on invalid input; the old page then stays visible and
    // active.
    if (!old->OnKillActive()) return FALSE;
    old->ShowWindow(SW_HIDE);
  }
  CPropertyPage* page = GetPage(nPage);
  if (!page->m_hWnd) {
    // A page's window is made when it is first shown.
    LPCDLGTEMPLATE t = page->m_lpDialogTemplate;
    if (!t) t = PfFindDialogTemplate(AfxGetResourceHandle(), page->m_lpszTemplateName);
    if (!t) return FALSE;
    // The style is changed in a copy, since the template itself may be used again.
    PfDialogTemplate child = *t;
    // A page designed as a popup dialog has to become a borderless child. It starts hidden and is
    // shown only after it has been placed and OnSetActive has filled its controls.
    child.style = (child.style & ~(DWORD)(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE)) | WS_CHILD |
                  DS_CONTROL;
    if (!page->CreateIndirect(&child, this)) return FALSE;
  }
  m_nActive = nPage;
  CRect r = PageRect();
  page->MoveWindow(&r, TRUE);
  page->OnSetActive();
  ::SetWindowPos(page->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  page->ShowWindow(SW_SHOWNA);
  // Keeps the tab in step when the change came from a key or from the program instead of a click
  // on the tab.
  if (m_hWndTab && ::SendMessage(m_hWndTab, TCM_GETCURSEL, 0, 0) != nPage)
    ::SendMessage(m_hWndTab, TCM_SETCURSEL, (WPARAM)nPage, 0);
  return TRUE;
}

BOOL CPropertySheet::BuildWindow(CWnd* pParent, DWORD style, DWORD exStyle) {
  // Sized to hold the largest page's template.
  CSize page(0, 0);
  for (int i = 0; i < GetPageCount(); ++i) {
    CSize s = GetPage(i)->GetTemplateSize();
    page.cx = std::max(page.cx, s.cx);
    page.cy = std::max(page.cy, s.cy);
  }
  bool child = style & WS_CHILD;
  LPCTSTR cls = AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW), (HBRUSH)(COLOR_BTNFACE + 1));
  HWND parent = AfxHwnd(pParent);
  // A popup sheet without a parent is owned by the main window, so it stays above it.
  if (!child && !parent && AfxGetMainWnd()) parent = AfxGetMainWnd()->m_hWnd;
  if (!CWnd::CreateEx(exStyle | (child ? WS_EX_CONTROLPARENT : WS_EX_DLGMODALFRAME), cls, m_strCaption, style, 0, 0,
                      100, 100, parent, nullptr))
    return FALSE;
  m_hWndTab = ::CreateWindowEx(0, WC_TABCONTROL, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TCS_SINGLELINE, 0,
                               0, 100, 100, m_hWnd, (HMENU)(INT_PTR)AFX_IDC_TAB_CONTROL, nullptr, nullptr);
  if (!m_hWndTab) return FALSE;
  ::SendMessage(m_hWndTab, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), FALSE);
  for (int i = 0; i < GetPageCount(); ++i) InsertTab(i);
  // The tab control is as large as the largest page needs; the sheet holds it
  // and its buttons below.
  CRect tab(0, 0, page.cx, page.cy);
  ::SendMessage(m_hWndTab, TCM_ADJUSTRECT, TRUE, (LPARAM)&tab);
  // With a tab control of 300 by 200 the client area becomes 314 by 200 + 21 + 23 = 244, and
  // Layout gets the 300 by 200 back by subtracting the same margins.
  int cx = tab.Width() + 2 * kMargin;
  int cy = tab.Height() + 3 * kMargin + kButtonHeight;
  CRect client, w;
  GetClientRect(&client);
  GetWindowRect(&w);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, w.Width() - client.Width() + cx, w.Height() - client.Height() + cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  {
    static const struct {
      int id;
      const char* text;
    } buttons[] = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}, {ID_APPLY_NOW, "&Apply"}, {IDHELP, "Help"}};
    // All four buttons are always made, so GetDlgItem finds them and the program can show, move or
    // relabel them; Help merely stays hidden without PSH_HASHELP.
    for (const auto& b : buttons) {
      HWND h = ::CreateWindowEx(0, "Button", b.text,
                                WS_CHILD | WS_TABSTOP | (b.id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0, 0,
                                kButtonWidth, kButtonHeight, m_hWnd, (HMENU)(INT_PTR)b.id, nullptr, nullptr);
      ::SendMessage(h, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), FALSE);
      bool show = b.id != IDHELP || (m_psh.dwFlags & PSH_HASHELP);
      if (show) ::ShowWindow(h, SW_SHOWNA);
    }
    ::EnableWindow(::GetDlgItem(m_hWnd, ID_APPLY_NOW), FALSE);
  }
  // The order matters: OnInitDialog finds tabs and buttons in place and can move them or choose a
  // page, and the starting page is shown after it.
  Layout();
  OnInitDialog();
  // A starting page of 5 in a sheet of three pages becomes 2.
  int active = std::clamp(m_nActive, 0, std::max(0, GetPageCount() - 1));
  m_nActive = -1;
  SetActivePage(active);
  return TRUE;
}

void CPropertySheet::Layout() {
  CRect client;
  GetClientRect(&client);
  if (m_hWndTab)
    ::MoveWindow(m_hWndTab, kMargin, kMargin, client.Width() - 2 * kMargin,
                 client.Height() - (3 * kMargin + kButtonHeight), TRUE);
  {
    // The buttons right-aligned along the bottom, in the order OK Cancel Apply Help.
    int x = client.right - kMargin;
    int y = client.bottom - kMargin - kButtonHeight;
    // Goes from right to left, and hidden buttons take no room. In a client area 314 wide without
    // Help, Apply lands at x = 232, Cancel at 151 and OK at 70.
    for (int id : {IDHELP, ID_APPLY_NOW, IDCANCEL, IDOK}) {
      HWND h = ::GetDlgItem(m_hWnd, id);
      if (!h || !(::GetWindowLong(h, GWL_STYLE) & WS_VISIBLE)) continue;
      x -= kButtonWidth;
      ::MoveWindow(h, x, y, kButtonWidth, kButtonHeight, TRUE);
      x -= 6;
    }
  }
  if (CPropertyPage* page = GetActivePage(); page && page->m_hWnd) {
    CRect r = PageRect();
    page->MoveWindow(&r, TRUE);
  }
}

BOOL CPropertySheet::OnInitDialog() { return TRUE; }

void CPropertySheet::OnSize(UINT, int, int) {
  // Size messages already arrive while the window is being created, before there is a tab control.
  if (!m_hWndTab) return;
  if (GetStyle() & WS_CHILD) {
    // The owner places the tab control and the buttons of a child sheet.
    if (CPropertyPage* page = GetActivePage(); page && page->m_hWnd) {
      CRect r = PageRect();
      page->MoveWindow(&r, TRUE);
    }
    return;
  }
  Layout();
}

INT_PTR CPropertySheet::DoModal() {
  m_bModeless = FALSE;
  m_bEnded = FALSE;
  // The result if the loop ends without EndDialog having been called.
  m_nResult = IDCANCEL;
  CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  if (!BuildWindow(owner, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, 0)) return -1;
  CenterWindow(owner);
  HWND ownerRoot = owner ? ::GetAncestor(owner->m_hWnd, GA_ROOT) : nullptr;
  // An owner that was already disabled, say by another modal window, must not be enabled when this
  // sheet closes.
  bool wasEnabled = ownerRoot && ::IsWindowEnabled(ownerRoot);
  if (wasEnabled) ::EnableWindow(ownerRoot, FALSE);
  ShowWindow(SW_SHOWNORMAL);
  // OnInitDialog may already have ended the sheet, in which case the loop is not entered.
  if (!m_bEnded) PfRunModalLoop(&m_bEnded);
  // The owner is enabled before the sheet's window goes, so that it can take the activation back.
  if (wasEnabled) ::EnableWindow(ownerRoot, TRUE);
  // The pages' windows go with the sheet; the page objects stay.
  if (m_hWnd) DestroyWindow();
  return m_nResult;
}

BOOL CPropertySheet::Create(CWnd* pParentWnd, DWORD dwStyle, DWORD dwExStyle) {
  m_bModeless = TRUE;
  m_bEnded = FALSE;
  if (dwStyle == (DWORD)-1) dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  // Built hidden and shown when complete, so the window does not appear at its provisional size.
  if (!BuildWindow(pParentWnd, dwStyle & ~(DWORD)WS_VISIBLE, dwExStyle)) return FALSE;
  if (dwStyle & WS_VISIBLE) ShowWindow(SW_SHOWNA);
  return TRUE;
}

// The active page is validated first, then each page that was ever shown applies in order. A page
// that refuses is brought to the front; those before it have already applied and are not rolled
// back.
BOOL CPropertySheet::ApplyAll() {
  CPropertyPage* active = GetActivePage();
  if (active && active->m_hWnd && !active->OnKillActive()) return FALSE;
  // Every page that has a window applies.
  for (int i = 0; i < GetPageCount(); ++i) {
    CPropertyPage* p = GetPage(i);
    if (p->m_hWnd && !p->OnApply()) {
      SetActivePage(i);
      return FALSE;
    }
  }
  if (HWND apply = ::GetDlgItem(m_hWnd, ID_APPLY_NOW)) ::EnableWindow(apply, FALSE);
  return TRUE;
}

// Sends the same commands as the buttons, so a press from the program goes through the same checks
// as a click.
void CPropertySheet::PressButton(int nButton) {
  switch (nButton) {
    case PSBTN_OK: SendMessage(WM_COMMAND, IDOK, 0); break;
    case PSBTN_CANCEL: SendMessage(WM_COMMAND, IDCANCEL, 0); break;
    case PSBTN_APPLYNOW: SendMessage(WM_COMMAND, ID_APPLY_NOW, 0); break;
    case PSBTN_HELP: SendMessage(WM_COMMAND, IDHELP, 0); break;
  }
}

void CPropertySheet::EndDialog(int nEndID) {
  m_nResult = nEndID;
  m_bEnded = TRUE;
  // A modeless sheet closes at once. A modal one is destroyed by DoModal, and the empty message
  // wakes its loop so that it notices m_bEnded.
  if (m_bModeless && m_hWnd)
    DestroyWindow();
  else if (m_hWnd)
    ::PostMessage(m_hWnd, WM_NULL, 0, 0);
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDOK:
      if (ApplyAll()) EndDialog(IDOK);
      return TRUE;
    case IDCANCEL: {
      CPropertyPage* active = GetActivePage();
      // The active page can veto the cancel; otherwise each page that has a window is told, so
      // that it can undo its changes.
      if (active && active->m_hWnd && !active->OnQueryCancel()) return TRUE;
      for (int i = 0; i < GetPageCount(); ++i)
        if (GetPage(i)->m_hWnd) GetPage(i)->OnCancel();
      EndDialog(IDCANCEL);
      return TRUE;
    }
    case ID_APPLY_NOW: ApplyAll(); return TRUE;
  }
  return CWnd::OnCommand(wParam, lParam);
}

BOOL CPropertySheet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  NMHDR* hdr = (NMHDR*)lParam;
  if (hdr && hdr->hwndFrom == m_hWndTab && m_hWndTab) {
    if (hdr->code == TCN_SELCHANGING) {
      // A page that does not let go keeps its tab.
      CPropertyPage* active = GetActivePage();
      *pResult = active && active->m_hWnd && !active->OnKillActive();
      return TRUE;
    }
    if (hdr->code == TCN_SELCHANGE) {
      // The control has already moved its selection and the old page agreed in TCN_SELCHANGING, so
      // OnKillActive is not called a second time. If the new page cannot be shown, the former one
      // is activated again, which also resets the tab.
      int sel = (int)::SendMessage(m_hWndTab, TCM_GETCURSEL, 0, 0);
      CPropertyPage* old = GetActivePage();
      if (old && old->m_hWnd) old->ShowWindow(SW_HIDE);
      int from = m_nActive;
      m_nActive = -1;  // already let go
      if (!SetActivePage(sel)) SetActivePage(from);
      *pResult = 0;
      return TRUE;
    }
  }
  return CWnd::OnNotify(wParam, lParam, pResult);
}

// Closing by the title bar is a cancel, including the page's chance to veto it.
void CPropertySheet::OnClose() { SendMessage(WM_COMMAND, IDCANCEL, 0); }

BOOL CPropertySheet::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN && (::GetKeyState(VK_CONTROL) & 0x8000)) {
    int n = GetPageCount();
    if (n > 0) {
      if (pMsg->wParam == VK_TAB || pMsg->wParam == VK_NEXT || pMsg->wParam == VK_PRIOR) {
        bool back = pMsg->wParam == VK_PRIOR || (pMsg->wParam == VK_TAB && (::GetKeyState(VK_SHIFT) & 0x8000));
        // Wraps around at both ends: with three pages, going back from 0 gives (0 + 2) % 3 = 2 and
        // going forward from 2 gives 0.
        SetActivePage((m_nActive + (back ? n - 1 : 1)) % n);
        return TRUE;
      }
    }
  }
  if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
    CPropertyPage* page = GetActivePage();
    // Escape and Enter are Cancel and OK unless the control that has them
    // asks for them (a multi-line edit, an open list).
    bool closing = pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_RETURN) &&
                   !(GetStyle() & WS_CHILD);
    if (closing && pMsg->hwnd &&
        (::SendMessage(pMsg->hwnd, WM_GETDLGCODE, pMsg->wParam, (LPARAM)pMsg) & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)))
      closing = false;
    if (closing) {
      SendMessage(WM_COMMAND, pMsg->wParam == VK_ESCAPE ? IDCANCEL : IDOK, 0);
      return TRUE;
    }
    // The active page gets the dialog keys, so Tab and the arrows move among its controls.
    if (page && page->m_hWnd && ::IsDialogMessage(page->m_hWnd, pMsg)) return TRUE;
  }
  return FALSE;
}

LRESULT CPropertySheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case PSM_PRESSBUTTON: PressButton((int)wParam); return 0;
    case PSM_ISDIALOGMESSAGE: return PreTranslateMessage((MSG*)lParam);
    case PSM_SETCURSEL:
      // A page window in lParam takes precedence over the index in wParam; a handle that belongs
      // to no page gives -1 and is refused.
      return SetActivePage(lParam ? GetPageIndex((CPropertyPage*)CWnd::FromHandlePermanent((HWND)lParam))
                                  : (int)wParam);
    case PSM_GETTABCONTROL: return (LRESULT)m_hWndTab;
    case PSM_CHANGED: ::EnableWindow(::GetDlgItem(m_hWnd, ID_APPLY_NOW), TRUE); return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}
