/*
 * Supplies the shared behaviour of palette pages, music forms and preference pages: tool tips,
 * help ids, and the showing, clearing and enabling of child controls. A page runs InitPage at its
 * first data exchange and greys or enables its controls according to whether a document is active.
 * Pages and forms announce themselves by synchronous messages, the page to its parent sheet and
 * the form to the palette window. The symbol list and the page that last set an event type are
 * statics, so the pages share them.
 */
#include "interface/pages/MCMusicPage.h"

#include "interface/controls/MCDialogBar.h"
#include "interface/controls/MCMusicButton.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/states/SCBase.h"

// ---------------------------------------------------------------------------
// MCMusicPage

IMPLEMENT_SERIAL(MCMusicPage, CPropertyPage, VERSIONABLE_SCHEMA | 1)

BEGIN_MESSAGE_MAP(MCMusicPage, CPropertyPage)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXT, 0, 0xFFFF, OnToolTipNotify)
END_MESSAGE_MAP()

CWnd* MCMusicPage::s_pMusicWnd = nullptr;
// The page that last called SetEventType. The destructor clears it when that page goes, so it does
// not point to a dead object.
MCMusicPage* MCMusicPage::s_pPage = nullptr;
CUIntArray MCMusicPage::s_arraySymbols;

// Without this the framework would not ask OnToolHitTest about the controls under the mouse.
MCMusicPage::MCMusicPage() : CPropertyPage(0) { EnableToolTips(TRUE); }

MCMusicPage::MCMusicPage(UINT templateId, UINT captionId) : CPropertyPage(templateId, captionId) {
  EnableToolTips(TRUE);
}

MCMusicPage::~MCMusicPage() {
  if (s_pPage == this) s_pPage = nullptr;
}

INT_PTR MCMusicPage::OnToolHitTest(CPoint point, TOOLINFO* pTI) const { return MCToolTipHitTest(this, point, pTI); }

BOOL MCMusicPage::OnToolTipNotify(UINT, NMHDR* hdr, LRESULT* result) { return MCToolTipNeedText(hdr, result); }

void MCMusicPage::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  // A FALSE from InitPage leaves the flag clear, so the next exchange tries again.
  if (!m_bInitialized) m_bInitialized = InitPage();
  if (!pDX->m_bSaveAndValidate) UpdatePage();
}

void MCMusicPage::PostNcDestroy() {
  // The page object can outlive its window. With the flag cleared, a window created later runs
  // InitPage for its new controls.
  m_bInitialized = FALSE;
  CPropertyPage::PostNcDestroy();
}

BOOL MCMusicPage::OnSetActive() {
  if (!CPropertyPage::OnSetActive()) return FALSE;
  // SendMessage returns only when the sheet has handled the change, so UpdatePage below runs after
  // it.
  if (HWND sheet = m_hWnd ? ::GetParent(m_hWnd) : nullptr) ::SendMessage(sheet, WM_MCMUSIC_PAGE, 0, (LPARAM)this);
  UpdatePage();
  return TRUE;
}

CString MCMusicPage::GetTitle() {
  CString title;
  // A zero id, a missing string and an empty string all end in the fixed title.
  if (!m_nIDHelp || !title.LoadString(m_nIDHelp) || title.IsEmpty()) title = "Music";
  return title;
}

CSize MCMusicPage::GetSize() {
  // A size of 0 by 0 means not yet measured; later calls reuse the stored value.
  if (m_sizeTemplate.cx == 0 && m_sizeTemplate.cy == 0) m_sizeTemplate = GetTemplateSize();
  return m_sizeTemplate;
}

void MCMusicPage::ClearPage() {
  ClearChildButtons();
  UpdatePage();
}

void MCMusicPage::UpdatePage() { EnableChildWindows(MCOpusDoc::GetActiveDoc() != nullptr); }

void MCMusicPage::SetEventType(int eventId) {
  // Both statics are set before Apply, so whatever it runs already sees the new page and event
  // type.
  s_pPage = this;
  SCMode::s_eventType = eventId;
  SCMode* mode = new SCMode(1502);
  mode->SetSynchronous(1);
  mode->Apply(nullptr);
}

BOOL MCMusicPage::FindSymbol(UINT id) {
  for (INT_PTR i = 0; i < s_arraySymbols.GetSize(); ++i)
    if (s_arraySymbols[i] == id) return TRUE;
  return FALSE;
}

void MCMusicPage::AddSymbol(UINT id) {
  // Zero is refused, but duplicates are kept.
  if (id != 0) s_arraySymbols.Add(id);
}

// Takes out the first match only. After AddSymbol(5) twice, one RemoveSymbol(5) leaves a 5 behind
// and FindSymbol(5) is still TRUE.
void MCMusicPage::RemoveSymbol(UINT id) {
  for (INT_PTR i = 0; i < s_arraySymbols.GetSize(); ++i) {
    if (s_arraySymbols[i] == id) {
      s_arraySymbols.RemoveAt(i);
      return;
    }
  }
}

void MCMusicPage::RemoveSymbols() { s_arraySymbols.RemoveAll(); }

BOOL CALLBACK MCMusicPage::DoShowChild(HWND child, LPARAM) {
  ::ShowWindow(child, SW_SHOWNA);
  return TRUE;
}

BOOL CALLBACK MCMusicPage::DoClearChild(HWND child, LPARAM) {
  // Children without a permanent CWnd give null, and dynamic_cast passes over controls of other
  // classes, so only music buttons are reset.
  if (auto* button = dynamic_cast<MCMusicButton*>(CWnd::FromHandlePermanent(child))) button->SetButtonState(0);
  return TRUE;
}

BOOL CALLBACK MCMusicPage::DoEnableChild(HWND child, LPARAM enable) {
  ::EnableWindow(child, enable ? TRUE : FALSE);
  return TRUE;
}

void MCMusicPage::ShowChildWindows() {
  // The handle check matters here and in the two methods below: given a null parent,
  // EnumChildWindows would walk the top-level windows of the desktop instead.
  if (m_hWnd) ::EnumChildWindows(m_hWnd, &DoShowChild, 0);
}

void MCMusicPage::ClearChildButtons() {
  if (m_hWnd) ::EnumChildWindows(m_hWnd, &DoClearChild, 0);
}

void MCMusicPage::EnableChildWindows(BOOL enable) {
  if (m_hWnd) ::EnumChildWindows(m_hWnd, &DoEnableChild, enable);
}

// ---------------------------------------------------------------------------
// MCMusicForm

IMPLEMENT_DYNCREATE(MCMusicForm, CFormView)

BEGIN_MESSAGE_MAP(MCMusicForm, CFormView)
ON_WM_MOUSEACTIVATE()
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelpMsg)
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTestMsg)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXT, 0, 0xFFFF, OnToolTipNotify)
END_MESSAGE_MAP()

MCMusicForm* MCMusicForm::s_pMusicForm = nullptr;

MCMusicForm::MCMusicForm() : CFormView(0), m_nTemplateID(0) { EnableToolTips(TRUE); }

MCMusicForm::MCMusicForm(UINT templateId) : CFormView(templateId), m_nTemplateID(templateId) { EnableToolTips(TRUE); }

INT_PTR MCMusicForm::OnToolHitTest(CPoint point, TOOLINFO* pTI) const { return MCToolTipHitTest(this, point, pTI); }

BOOL MCMusicForm::OnToolTipNotify(UINT, NMHDR* hdr, LRESULT* result) { return MCToolTipNeedText(hdr, result); }

BOOL MCMusicForm::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  m_nTemplateID = m_nIDTemplate;
  if (!CFormView::Create(nullptr, nullptr, style, rect, parent, id, nullptr)) return FALSE;
  // The form keeps the size its template gives it.
  SetWindowPos(nullptr, 0, 0, m_sizeTemplate.cx, m_sizeTemplate.cy,
               SWP_NOMOVE | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOZORDER);
  // InitForm comes last, when the window exists and has its final size.
  InitForm();
  return TRUE;
}

LRESULT MCMusicForm::OnCommandHelp(WPARAM, LPARAM lParam) {
  // A request without a context falls back to the form's own template: with HID_BASE_RESOURCE at
  // 0x20000, template 130 (0x82) asks for 0x20082. Without a template id the answer is FALSE,
  // meaning not handled.
  if (lParam == 0 && m_nTemplateID) lParam = HID_BASE_RESOURCE + m_nTemplateID;
  if (lParam == 0) return FALSE;
  if (CWinApp* app = AfxGetApp()) app->WinHelp((DWORD_PTR)lParam);
  return TRUE;
}

LRESULT MCMusicForm::OnHelpHitTest(WPARAM, LPARAM) { return HID_BASE_RESOURCE + m_nTemplateID; }

void MCMusicForm::SetMusicForm(MCMusicForm* form) {
  // Clearing a form that is already clear sends nothing. The static is set before the message goes
  // out, so the palette can read it while handling the message.
  if (!form && !s_pMusicForm) return;
  s_pMusicForm = form;
  CWnd* palette = MCMusicPage::GetMusicWnd();
  if (palette && palette->m_hWnd) palette->SendMessage(WM_MCMUSIC_FORM, 0, (LPARAM)form);
}

// ---------------------------------------------------------------------------
// MCPrefsPage

IMPLEMENT_DYNCREATE(MCPrefsPage, CPropertyPage)

BEGIN_MESSAGE_MAP(MCPrefsPage, CPropertyPage)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXT, 0, 0xFFFF, OnToolTipNotify)
END_MESSAGE_MAP()

MCPrefsPage::MCPrefsPage() : CPropertyPage(0) { EnableToolTips(TRUE); }

MCPrefsPage::MCPrefsPage(UINT templateId, UINT captionId) : CPropertyPage(templateId, captionId) {
  EnableToolTips(TRUE);
}

INT_PTR MCPrefsPage::OnToolHitTest(CPoint point, TOOLINFO* pTI) const { return MCToolTipHitTest(this, point, pTI); }

BOOL MCPrefsPage::OnToolTipNotify(UINT, NMHDR* hdr, LRESULT* result) { return MCToolTipNeedText(hdr, result); }

void MCPrefsPage::OnOK() {
  // MFC moves the dialog data into the members in OnKillActive, ahead of OnOK, so SavePrefs can
  // work from the members.
  SavePrefs();
  CPropertyPage::OnOK();
}
