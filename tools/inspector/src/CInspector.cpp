// The inspector's sheet: which pages a selection shows, the per-kind memory
// of the active page, the sheet's size following the active page, and the
// keys and help of the pages.
#include "inspector/CInspector.h"

#include "inspector/CPropertiesWnd.h"
#include "inspector/InspectorIds.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/registry/EventRegistry.h"

IMPLEMENT_DYNCREATE(CPropsEmpty, MCInspectorPage)

CPropsEmpty::CPropsEmpty() : MCInspectorPage(IDD_PROPS_EMPTY) {}

LRESULT CPropsEmpty::OnCommandHelp(WPARAM, LPARAM) {
  if (CWinApp* app = AfxGetApp()) app->WinHelp(0, HELP_CONTEXT);
  return TRUE;
}

IMPLEMENT_DYNAMIC(CInspector, CPropertySheet)

BEGIN_MESSAGE_MAP(CInspector, CPropertySheet)
ON_MESSAGE(WM_MCINSPECTOR_PAGE, OnSelectPage)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelpMsg)
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTestMsg)
END_MESSAGE_MAP()

namespace {
// The help context of the window and of a sheet without pages.
const LRESULT kWindowHelp = MC_HELP_CONTEXT_BASE + IDD_INSPECTOR;

MCInspectorPage* InspectorPage(CPropertyPage* page) { return static_cast<MCInspectorPage*>(page); }

BOOL InList(CPropertyPage* page, MCPageList& list) {
  for (POSITION pos = list.GetHeadPosition(); pos;)
    if (list.GetNext(pos) == page) return TRUE;
  return FALSE;
}

// Only pages in a sheet ask for tool tips. The registry keeps its pages for
// the whole process: a page left asking would keep the shared tip control
// past the last window, to the end of the process.
void QuietCandidates(MCInspectorEvents& events, MCPageList& keep) {
  CArray<int, int> ids;
  for (POSITION pos = events.GetHeadPosition(); pos;) {
    ECBase* element = events.GetNext(pos);
    if (!element) continue;
    const int id = element->GetEventId();
    BOOL seen = FALSE;
    for (INT_PTR i = 0; i < ids.GetSize() && !seen; ++i) seen = ids[i] == id;
    if (!seen) ids.Add(id);
  }
  ids.Add(44);
  MCPageList pages;
  for (INT_PTR i = 0; i < ids.GetSize(); ++i)
    if (CPluginInspector::GetInspectors(ids[i], pages))
      for (POSITION pos = pages.GetHeadPosition(); pos;) {
        CPropertyPage* page = pages.GetNext(pos);
        if (!InList(page, keep)) page->EnableToolTips(FALSE);
      }
}
}  // namespace

CInspector::CInspector(CWnd* parent) : CPropertySheet(AFX_IDS_APP_TITLE, parent, 0) {
  EnableStackedTabs(FALSE);
  AddPage(&m_pageEmpty);
}

CInspector::~CInspector() {
  // The pages are the registry's: take them out before the sheet goes.
  for (int i = GetPageCount() - 1; i >= 0; --i) {
    CPropertyPage* page = GetPage(i);
    InspectorPage(page)->SetDocument(nullptr);
    InspectorPage(page)->SetEventList(nullptr);
    RemovePage(i);
    page->EnableToolTips(FALSE);
  }
}

void CInspector::PostNcDestroy() {
  CPropertySheet::PostNcDestroy();
  delete this;
}

BOOL CInspector::OnInitDialog() {
  CPropertySheet::OnInitDialog();
  ModifyStyleEx(0, WS_EX_CONTROLPARENT);
  SizeToPage(nullptr);
  return FALSE;
}

CPropertiesWnd* CInspector::ToolWindow() const {
  CWnd* parent = m_hWnd ? GetParent() : m_pParentWnd;
  return parent && parent->IsKindOf(RUNTIME_CLASS(CPropertiesWnd)) ? static_cast<CPropertiesWnd*>(parent) : nullptr;
}

int CInspector::ShowPages(MCInspectorEvents& events) {
  SetDefaultPage(m_nCurrentKind, GetActivePage());
  MCPageList pages;
  if (CPluginInspector::GetInspectors(events, pages)) {
    m_nCurrentKind = events.GetEventType();
  } else if (CPluginInspector::GetInspectors(44, pages)) {
    m_nCurrentKind = 44;
  } else {
    // The pages stay in the sheet; the tool window hides it.
    m_nCurrentKind = -1;
    m_listPages.RemoveAll();
    return 0;
  }
  if (CPluginInspector::ListsEqual(pages, m_listPages)) return 1;
  QuietCandidates(events, pages);

  m_listPages.RemoveAll();
  m_listPages.AddTail(&pages);
  if (m_hWnd) SendMessage(WM_SETREDRAW, FALSE, 0);
  m_bRebuilding = TRUE;
  for (int i = GetPageCount() - 1; i >= 0; --i) {
    InspectorPage(GetPage(i))->SetDocument(nullptr);
    InspectorPage(GetPage(i))->SetEventList(nullptr);
    CPropertyPage* page = GetPage(i);
    RemovePage(i);
    if (!InList(page, m_listPages)) page->EnableToolTips(FALSE);
  }
  for (POSITION pos = m_listPages.GetHeadPosition(); pos;) {
    MCInspectorPage* page = InspectorPage(m_listPages.GetNext(pos));
    page->EnableToolTips(TRUE);
    AddPage(page);
    page->SetDocument(MCOpusDoc::GetActiveDoc());
    page->SetEventList(&events);
    page->UpdatePage();
  }
  if (m_hWnd) SendMessage(WM_SETREDRAW, TRUE, 0);
  m_bRebuilding = FALSE;
  // The page last used for this kind, when it is among the new pages.
  CPropertyPage* remembered = GetDefaultPage(m_nCurrentKind);
  const int index = remembered ? GetPageIndex(remembered) : -1;
  if (index >= 0) {
    SetActivePage(index);
  } else {
    SetActivePage(0);
    // The first page's activation came while the sheet was rebuilt.
    if (m_hWnd) SizeToPage(nullptr);
  }
  return 2;
}

int CInspector::ShowProperties(MCInspectorEvents& events) {
  const int shown = ShowPages(events);
  if (shown == 0) {
    CString title;
    title.LoadString(IDS_INSPECTOR);
    SetTitle(title);
    return 0;
  }
  if (shown == 1) {
    for (int i = 0; i < GetPageCount(); ++i) {
      MCInspectorPage* page = InspectorPage(GetPage(i));
      page->SetDocument(MCOpusDoc::GetActiveDoc());
      page->SetEventList(&events);
      page->UpdatePage();
    }
  } else if (m_hWnd) {
    Invalidate(FALSE);
  }
  // Several kinds have no display name: the title is then " Properties".
  CString format, title;
  format.LoadString(IDS_PROPERTIES_TITLE);
  title.Format(format, m_nCurrentKind >= 0 ? (LPCTSTR)GetEventString(m_nCurrentKind) : "");
  SetTitle(title);
  if (m_hWnd) {
    CPropertyPage* active = GetActivePage();
    if (active && active->m_hWnd) active->UpdateData(FALSE);
    ShowWindow(SW_SHOWNA);
    UpdateWindow();
  }
  return 1;
}

void CInspector::HidePages() {
  // Hidden pages hold no document and no elements, whether or not they
  // were shown.
  for (int i = 0; i < GetPageCount(); ++i) {
    InspectorPage(GetPage(i))->SetDocument(nullptr);
    InspectorPage(GetPage(i))->SetEventList(nullptr);
  }
  if (!m_hWnd) return;
  const BOOL wasVisible = (GetStyle() & WS_VISIBLE) != 0;
  ShowWindow(SW_HIDE);
  if (!wasVisible) return;
  SizeToRect(CRect(CPoint(0, 0), m_pageEmpty.GetSize()));
  CString title;
  title.LoadString(IDS_INSPECTOR);
  SetTitle(title);
  m_listPages.RemoveAll();
}

void CInspector::ResetPages() {
  for (int i = 0; i < GetPageCount(); ++i) {
    MCInspectorPage* page = InspectorPage(GetPage(i));
    page->UpdatePage();
    page->SetModifiedFlag(FALSE);
    if (page->m_hWnd) page->UpdateData(FALSE);
  }
}

LRESULT CInspector::OnSelectPage(WPARAM, LPARAM lParam) {
  if (!m_bRebuilding) SizeToPage(reinterpret_cast<CPropertyPage*>(lParam));
  return 0;
}

void CInspector::SizeToPage(CPropertyPage* page) {
  if (!page) page = GetActivePage();
  if (!page || !m_hWnd) return;
  const CSize size = InspectorPage(page)->GetSize();
  if (page->m_hWnd)
    page->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
  SizeToRect(CRect(CPoint(0, 0), size));
  // The page sits in the tab control's display area wherever that went.
  if (page->m_hWnd && page == GetActivePage()) {
    CRect area = PageRect();
    page->MoveWindow(&area, TRUE);
  }
}

void CInspector::SizeToPages() {
  CSize largest(0, 0);
  for (int i = 0; i < GetPageCount(); ++i) {
    const CSize size = InspectorPage(GetPage(i))->GetSize();
    largest.cx = std::max(largest.cx, size.cx);
    largest.cy = std::max(largest.cy, size.cy);
  }
  SizeToRect(CRect(CPoint(0, 0), largest));
}

void CInspector::SizeToRect(CRect rect) {
  if (!m_hWnd || !m_hWndTab) return;
  const int dx = ::GetSystemMetrics(SM_CXEDGE) + 3, dy = ::GetSystemMetrics(SM_CYEDGE) + 3;
  CRect tab(rect);
  ::SendMessage(m_hWndTab, TCM_ADJUSTRECT, TRUE, (LPARAM)&tab);
  CRect oldTab;
  ::GetClientRect(m_hWndTab, &oldTab);
  // The first layout always runs: the sheet's own initial layout put the
  // tab control and the buttons elsewhere, whatever size the tab has.
  if (m_bLaidOut && tab.Width() == oldTab.Width() && tab.Height() == oldTab.Height()) return;
  m_bLaidOut = TRUE;
  CRect oldWindow;
  ::GetWindowRect(m_hWndTab, &oldWindow);
  ScreenToClient(&oldWindow);
  ::SetWindowPos(m_hWndTab, nullptr, dx, dy, tab.Width(), tab.Height(), SWP_NOZORDER | SWP_NOACTIVATE);

  CRect button(0, 0, 75, 23);
  if (HWND ok = ::GetDlgItem(m_hWnd, IDOK)) ::GetWindowRect(ok, &button);
  SetWindowPos(nullptr, 0, 0, tab.Width() + 2 * dx, tab.Height() + 3 * dy + button.Height(),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CRect client;
  GetClientRect(&client);
  const int top = client.bottom - dy - button.Height();
  int left = client.right - dx - button.Width();
  if (HWND apply = ::GetDlgItem(m_hWnd, ID_APPLY_NOW)) {
    ::SetWindowPos(apply, nullptr, left, top, button.Width(), button.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowText(apply, "Apply");
  }
  left -= dx + button.Width();
  if (HWND reset = ::GetDlgItem(m_hWnd, IDCANCEL)) {
    ::SetWindowPos(reset, nullptr, left, top, button.Width(), button.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowText(reset, "Reset");
  }
  for (int hidden : {IDOK, IDHELP})
    if (HWND h = ::GetDlgItem(m_hWnd, hidden)) ::ShowWindow(h, SW_HIDE);

  CPropertiesWnd* window = ToolWindow();
  if (window && !(window->IsAutoCollapse() && window->IsCollapsed())) window->SizeToFit(TRUE);
  // The buttons moved with a new tab height: repaint below the tab controls.
  if (tab.Height() != oldWindow.Height()) {
    CRect below(client);
    below.top = std::min(oldWindow.bottom, (LONG)(dy + tab.Height()));
    InvalidateRect(&below, FALSE);
  }
}

void CInspector::OnUpdate(LPARAM code, CObject* state) {
  if (code == 5100) SetActivePageChoice("&Actions");
  for (int i = 0; i < GetPageCount(); ++i) InspectorPage(GetPage(i))->OnUpdate(code, state);
}

CPropertyPage* CInspector::GetDefaultPage(int kind) {
  CPropertyPage* page = nullptr;
  return m_mapDefaultPages.Lookup(kind, page) ? page : nullptr;
}

void CInspector::SetDefaultPage(int kind, CPropertyPage* page) { m_mapDefaultPages.SetAt(kind, page); }

void CInspector::GetActivePageChoice(CString& text) {
  CPropertyPage* page = GetActivePage();
  text = page ? page->m_strCaption : CString();
}

void CInspector::SetActivePageChoice(const CString& text) {
  for (int i = 0; i < GetPageCount(); ++i)
    if (GetPage(i)->m_strCaption.Left(260) == text) {
      SetActivePage(i);
      return;
    }
  SetActivePage(0);
}

BOOL CInspector::PreTranslateMessage(MSG* pMsg) {
  if (CWnd::PreTranslateMessage(pMsg)) return TRUE;
  const WPARAM key = pMsg->wParam;
  if (pMsg->message == WM_KEYDOWN && (::GetKeyState(VK_CONTROL) & 0x8000) &&
      (key == VK_TAB || key == VK_PRIOR || key == VK_NEXT)) {
    // The property sheet's own dialog-message handling (what PSM_ISDIALOGMESSAGE
    // runs; sent here it would come back to this override).
    if (CPropertySheet::PreTranslateMessage(pMsg)) return TRUE;
  }
  if (pMsg->message == WM_SYSKEYDOWN && key != VK_MENU) {
    // Mnemonics are matched against the key code: an upper-case letter or a
    // digit after '&' can be reached, a lower-case one cannot.
    for (int i = 0; i < GetPageCount(); ++i) {
      const CString& caption = GetPage(i)->m_strCaption;
      for (int at = caption.Find('&'); at >= 0 && at + 1 < caption.GetLength(); at = caption.Find('&', at + 1))
        if ((WPARAM)(BYTE)caption[at + 1] == key) {
          SetActivePage(i);
          return TRUE;
        }
    }
  }
  HWND apply = m_hWnd ? ::GetDlgItem(m_hWnd, ID_APPLY_NOW) : nullptr;
  const BOOL applyEnabled = apply && ::IsWindowEnabled(apply);
  if (pMsg->message == WM_KEYDOWN && key == VK_RETURN && applyEnabled) {
    SendMessage(PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
    return TRUE;
  }
  if (pMsg->message == WM_KEYDOWN && key == VK_ESCAPE) {
    if (applyEnabled) {
      ResetPages();
    } else if (CPropertiesWnd* window = ToolWindow()) {
      CFrameWnd* frame = window->GetTopLevelFrame();
      if (window->m_pDockSite) frame = window->m_pDockSite;
      if (frame) frame->ShowControlBar(window, FALSE, FALSE);
    }
    return TRUE;
  }
  if (CPropertiesWnd* window = ToolWindow(); window && window->PreTranslateMessage(pMsg)) return TRUE;
  return CPropertySheet::PreTranslateMessage(pMsg);
}

LRESULT CInspector::OnCommandHelp(WPARAM wParam, LPARAM lParam) {
  CPropertyPage* page = GetActivePage();
  // The inspector pages answer through their virtual handlers.
  if (page && page->m_hWnd) return InspectorPage(page)->OnCommandHelp(wParam, lParam);
  if (CWinApp* app = AfxGetApp()) app->WinHelp(kWindowHelp, HELP_CONTEXT);
  return TRUE;
}

LRESULT CInspector::OnHelpHitTest(WPARAM wParam, LPARAM lParam) {
  CPropertyPage* page = GetActivePage();
  if (page && page->m_hWnd) return InspectorPage(page)->OnHelpHitTest(wParam, lParam);
  return kWindowHelp;
}
