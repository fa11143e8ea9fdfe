/*
 * Carries edits between the selected events of a document and the inspector's property pages, some
 * of which swap child forms in and out. A page loads its members from the selection and exchanges
 * them with its controls; applying it validates, then turns the edits into commands run as one
 * undo step. A page with forms hands this work to its current form, and the form in turn reads the
 * document, the event list and the modified state from its page. Window setup hangs on the first
 * data exchange, so it is repeated whenever a page's window is made anew.
 */
#include "interface/pages/MCInspectorPage.h"

#include "interface/controls/MCDialogBar.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"

// ---------------------------------------------------------------------------
// MCInspectorPage

IMPLEMENT_SERIAL(MCInspectorPage, CPropertyPage, VERSIONABLE_SCHEMA | 1)

BEGIN_MESSAGE_MAP(MCInspectorPage, CPropertyPage)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXT, 0, 0xFFFF, OnToolTipNotify)
END_MESSAGE_MAP()

MCInspectorPage::MCInspectorPage() : CPropertyPage(0) { EnableToolTips(TRUE); }

MCInspectorPage::MCInspectorPage(UINT templateId, UINT captionId) : CPropertyPage(templateId, captionId) {
  EnableToolTips(TRUE);
}

MCInspectorPage::~MCInspectorPage() = default;

INT_PTR MCInspectorPage::OnToolHitTest(CPoint point, TOOLINFO* pTI) const { return MCToolTipHitTest(this, point, pTI); }

BOOL MCInspectorPage::OnToolTipNotify(UINT, NMHDR* hdr, LRESULT* result) { return MCToolTipNeedText(hdr, result); }

// The framework's OnInitDialog makes the first exchange, so InitPage runs once the controls exist.
// Its result becomes the flag: a page that returns FALSE is asked again at the next exchange.
void MCInspectorPage::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  // Once for each window the page gets.
  if (!m_bInitialized) m_bInitialized = InitPage();
}

// Clearing the flag lets InitPage run again if the page object gets another window.
void MCInspectorPage::PostNcDestroy() {
  m_bInitialized = FALSE;
  CPropertyPage::PostNcDestroy();
}

BOOL MCInspectorPage::OnInitDialog() {
  m_bPageModified = FALSE;
  return CPropertyPage::OnInitDialog();
}

// The controls are read into the members first, since UpdateEvents works from those. The modified
// mark is cleared even if there is no document or event list to write to.
BOOL MCInspectorPage::OnApply() {
  // A validation that fails leaves the edits pending.
  if (!UpdateData(TRUE)) return FALSE;
  if (IsModified()) {
    if (m_pDocument && m_pEventList) UpdateEvents();
    SetModifiedFlag(FALSE);
  }
  return TRUE;
}

// Tells the sheet which page is now active, passing the page itself in lParam.
BOOL MCInspectorPage::OnSetActive() {
  if (!CPropertyPage::OnSetActive()) return FALSE;
  if (m_hWnd) {
    if (HWND sheet = ::GetParent(m_hWnd)) ::SendMessage(sheet, WM_MCINSPECTOR_PAGE, 0, (LPARAM)this);
  }
  return TRUE;
}

BOOL MCInspectorPage::OnKillActive() { return CPropertyPage::OnKillActive(); }

BOOL MCInspectorPage::OnQueryCancel() {
  // Cancel never closes the inspector: it puts the selection's values back.
  UpdatePage();
  // UpdatePage has refreshed the members, and this writes them to the controls. The modified mark
  // is cleared last because filling controls can set it again through their change notices.
  UpdateData(FALSE);
  SetModifiedFlag(FALSE);
  return FALSE;
}

// The template is measured once and kept; 0 by 0 means it has not been measured yet.
CSize MCInspectorPage::GetSize() {
  if (m_sizeTemplate.cx == 0 && m_sizeTemplate.cy == 0) m_sizeTemplate = GetTemplateSize();
  return m_sizeTemplate;
}

void MCInspectorPage::SetModifiedFlag(BOOL modified) {
  m_bPageModified = modified ? TRUE : FALSE;
  SetModified(m_bPageModified);
}

// Gathers the commands for all selected events and applies them together between BeginUndo and
// EndUndo, so one undo takes back the whole edit. Each early return comes before BeginUndo, which
// keeps the pair matched.
void MCInspectorPage::UpdateEvents() {
  if (!m_pDocument || !m_pEventList) return;
  ECPerformance* performance = m_pDocument->GetBaseEvent();
  if (!performance) return;
  // The selection may change while the commands are made.
  MCInspectorEvents events;
  for (POSITION pos = m_pEventList->GetHeadPosition(); pos;) events.AddTail(m_pEventList->GetNext(pos));
  CString label;
  label.Format("Edit %s", (const char*)GetEventString(events.GetEventType()));
  MCCommandMgr::BeginUndo(performance, label);
  MCInspectorCommands commands;
  for (POSITION pos = events.GetHeadPosition(); pos;) UpdateEvent(events.GetNext(pos), commands);
  if (!commands.IsEmpty()) commands.Apply(performance);
  MCCommandMgr::EndUndo(performance);
  m_pDocument->SetModifiedFlag(TRUE);
}

// Returning TRUE keeps the enumeration going to the next window.
BOOL CALLBACK MCInspectorPage::DoEnableChild(HWND child, LPARAM enable) {
  ::EnableWindow(child, enable ? TRUE : FALSE);
  ::RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  return TRUE;
}

// EnumChildWindows also visits children of children, so the controls inside a page's forms are
// switched too.
void MCInspectorPage::EnableChildWindows(BOOL enable) {
  if (m_hWnd) ::EnumChildWindows(m_hWnd, &DoEnableChild, enable);
}

// ---------------------------------------------------------------------------
// MCInspectorFormPage

IMPLEMENT_DYNCREATE(MCInspectorFormPage, MCInspectorPage)

BEGIN_MESSAGE_MAP(MCInspectorFormPage, MCInspectorPage)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelpMsg)
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTestMsg)
END_MESSAGE_MAP()

MCInspectorFormPage::MCInspectorFormPage(UINT templateId, UINT captionId, UINT placeholderId)
    : MCInspectorPage(templateId, captionId), m_nPlaceholderID(placeholderId) {}

MCInspectorFormPage::~MCInspectorFormPage() { RemoveAllForms(); }

// An index out of range gives null, so -1 can stand for no form throughout this class.
MCInspectorForm* MCInspectorFormPage::GetForm(int index) {
  if (index < 0 || index >= (int)m_arrayForms.GetSize()) return nullptr;
  return static_cast<MCInspectorForm*>(m_arrayForms[index]);
}

// The array grows as needed and fills the gap with nulls: storing index 3 in an empty array leaves
// 0 to 2 null. That is why the loops over the forms test each entry.
void MCInspectorFormPage::SetForm(int index, MCInspectorForm* form) {
  if (index < 0) return;
  m_arrayForms.SetAtGrow(index, form);
}

// Hides the old form only when the index changes; a negative index just hides it. CreateForms
// comes before the lookup because the wanted form may not have a window yet.
void MCInspectorFormPage::DisplayForm(int index) {
  if (index != m_nDisplayedForm) {
    MCInspectorForm* shown = GetForm(m_nDisplayedForm);
    if (shown && shown->m_hWnd) shown->ShowWindow(SW_HIDE);
  }
  m_nDisplayedForm = index;
  if (index < 0) return;
  CreateForms();
  MCInspectorForm* form = GetForm(index);
  if (form && form->m_hWnd) form->ShowWindow(SW_SHOWNA);
}

// Safe to call repeatedly, since forms that have a window are passed over. It needs m_rectForm,
// which InitPage sets. The child ids follow the index, so form 2 gets 1002, and InitForm runs only
// after a successful Create.
void MCInspectorFormPage::CreateForms() {
  if (!m_hWnd) return;
  for (int i = 0; i < GetFormCount(); ++i) {
    MCInspectorForm* form = GetForm(i);
    if (!form || form->m_hWnd) continue;
    if (form->Create(WS_CHILD, m_rectForm, this, 1000 + i)) form->InitForm();
  }
}

void MCInspectorFormPage::DestroyForms() {
  for (int i = 0; i < GetFormCount(); ++i) {
    MCInspectorForm* form = GetForm(i);
    if (form && form->m_hWnd) form->DestroyWindow();
  }
  m_nDisplayedForm = -1;
}

void MCInspectorFormPage::RemoveAllForms() {
  for (int i = 0; i < GetFormCount(); ++i) {
    MCInspectorForm* form = GetForm(i);
    if (!form) continue;
    if (form->m_hWnd) form->DestroyWindow();
    delete form;
  }
  m_arrayForms.RemoveAll();
  m_nDisplayedForm = -1;
}

// The forms keep their own copy of the pointer, so each must be told when it changes.
void MCInspectorFormPage::SetDocument(MCOpusDoc* document) {
  MCInspectorPage::SetDocument(document);
  for (int i = 0; i < GetFormCount(); ++i)
    if (MCInspectorForm* form = GetForm(i)) form->SetDocument(document);
}

void MCInspectorFormPage::SetEventList(MCInspectorEvents* events) {
  MCInspectorPage::SetEventList(events);
  for (int i = 0; i < GetFormCount(); ++i)
    if (MCInspectorForm* form = GetForm(i)) form->SetEventList(events);
}

// Forms take the place of a hidden placeholder control, whose screen rectangle is converted to
// page coordinates. Without one they fill the whole client area.
BOOL MCInspectorFormPage::InitPage() {
  HWND placeholder = m_nPlaceholderID ? ::GetDlgItem(m_hWnd, (int)m_nPlaceholderID) : nullptr;
  if (placeholder) {
    ::GetWindowRect(placeholder, &m_rectForm);
    ScreenToClient(&m_rectForm);
    ::ShowWindow(placeholder, SW_HIDE);
  } else {
    GetClientRect(&m_rectForm);
  }
  CreateForms();
  return TRUE;
}

// Data goes through m_nCurrentForm, while m_nDisplayedForm records which form is visible; the two
// are brought together when the page next loads its controls.
void MCInspectorFormPage::UpdatePage() {
  if (MCInspectorForm* form = GetForm(m_nCurrentForm)) form->UpdateForm();
}

void MCInspectorFormPage::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  if (MCInspectorForm* form = GetForm(m_nCurrentForm)) form->UpdateEvent(event, commands);
}

// The base exchange goes first because it may run InitPage, which creates the forms. Only loading
// switches the visible form; saving just reads the current one. The form needs its own
// CDataExchange, as control ids are looked up in the window given to it.
void MCInspectorFormPage::DoDataExchange(CDataExchange* pDX) {
  MCInspectorPage::DoDataExchange(pDX);
  if (!pDX->m_bSaveAndValidate) DisplayForm(m_nCurrentForm);
  MCInspectorForm* form = GetForm(m_nCurrentForm);
  if (form && form->m_hWnd) {
    // A failed validation in the form fails the page's exchange.
    CDataExchange dx(form, pDX->m_bSaveAndValidate);
    form->DoDataExchange(&dx);
  }
}

// Both indexes are reset with the window, so a current form must be chosen again before a new
// window can show one.
void MCInspectorFormPage::PostNcDestroy() {
  m_nDisplayedForm = -1;
  m_nCurrentForm = -1;
  MCInspectorPage::PostNcDestroy();
}

// Passes 0 as lParam so that the form falls back to the help id of its own template.
LRESULT MCInspectorFormPage::OnCommandHelp(WPARAM wParam, LPARAM) {
  MCInspectorForm* form = GetForm(m_nDisplayedForm);
  if (form && form->m_hWnd) return form->SendMessage(WM_COMMANDHELP, wParam, 0);
  return 0;
}

LRESULT MCInspectorFormPage::OnHelpHitTest(WPARAM wParam, LPARAM lParam) {
  MCInspectorForm* form = GetForm(m_nDisplayedForm);
  if (form && form->m_hWnd) return form->SendMessage(WM_HELPHITTEST, wParam, lParam);
  return 0;
}

// ---------------------------------------------------------------------------
// MCInspectorForm

IMPLEMENT_DYNCREATE(MCInspectorForm, CFormView)

BEGIN_MESSAGE_MAP(MCInspectorForm, CFormView)
ON_WM_MOUSEACTIVATE()
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelpMsg)
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTestMsg)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXT, 0, 0xFFFF, OnToolTipNotify)
END_MESSAGE_MAP()

MCInspectorForm::MCInspectorForm() : CFormView(0), m_nTemplateID(0) { EnableToolTips(TRUE); }

MCInspectorForm::MCInspectorForm(MCInspectorPage* page, UINT templateId)
    : CFormView(templateId), m_nTemplateID(templateId), m_pPage(page) {
  EnableToolTips(TRUE);
}

INT_PTR MCInspectorForm::OnToolHitTest(CPoint point, TOOLINFO* pTI) const { return MCToolTipHitTest(this, point, pTI); }

BOOL MCInspectorForm::OnToolTipNotify(UINT, NMHDR* hdr, LRESULT* result) { return MCToolTipNeedText(hdr, result); }

// The sheet sees the message first, so its keyboard handling also works while the focus is inside
// a form. FromHandlePermanent finds only windows that already have a C++ object, and makes no
// temporary one.
BOOL MCInspectorForm::PreTranslateMessage(MSG* pMsg) {
  if (m_pPage && m_pPage->m_hWnd) {
    CWnd* sheet = CWnd::FromHandlePermanent(::GetParent(m_pPage->m_hWnd));
    if (sheet && sheet->PreTranslateMessage(pMsg)) return TRUE;
  }
  return CFormView::PreTranslateMessage(pMsg);
}

BOOL MCInspectorForm::Create(DWORD style, const RECT& rect, MCInspectorPage* page, UINT id) {
  m_nTemplateID = m_nIDTemplate;
  m_pPage = page;
  return CFormView::Create(nullptr, nullptr, style, rect, page, id, nullptr);
}

// Takes the document and event list from the page, or null for both if the form has no page.
BOOL MCInspectorForm::InitForm() {
  m_pDocument = m_pPage ? m_pPage->GetDocument() : nullptr;
  m_pEventList = m_pPage ? m_pPage->GetEventList() : nullptr;
  return TRUE;
}

void MCInspectorForm::UpdateForm() {
  if (!m_pPage) return;
  m_pDocument = m_pPage->GetDocument();
  m_pEventList = m_pPage->GetEventList();
}

// The form keeps no modified state of its own; the page's flag serves for both.
BOOL MCInspectorForm::IsModified() { return m_pPage ? m_pPage->IsModified() : FALSE; }

void MCInspectorForm::SetModifiedFlag(BOOL modified) {
  if (m_pPage) m_pPage->SetModifiedFlag(modified);
}

// The click still reaches the control, but the view handling in CView that would make this the
// frame's active view is bypassed.
int MCInspectorForm::OnMouseActivate(CWnd*, UINT, UINT) { return MA_NOACTIVATE; }

// A given context wins; otherwise one is built from the template id. With neither, FALSE reports
// the request as not handled.
LRESULT MCInspectorForm::OnCommandHelp(WPARAM, LPARAM lParam) {
  if (lParam == 0 && m_nTemplateID) lParam = HID_BASE_RESOURCE + m_nTemplateID;
  if (lParam == 0) return FALSE;
  if (CWinApp* app = AfxGetApp()) app->WinHelp((DWORD_PTR)lParam);
  return TRUE;
}

LRESULT MCInspectorForm::OnHelpHitTest(WPARAM, LPARAM) { return HID_BASE_RESOURCE + m_nTemplateID; }
