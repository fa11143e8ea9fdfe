// The pages with forms: the shared form handling, the tempo page with its
// expression form and the repeats page with its coda expression form.
#include <iterator>

#include "glyphery/GlypheryIds.h"
#include "glyphery/GlypheryPages.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECRepeat.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/registry/EventRegistry.h"

namespace {

// The element keeps a given duration only for gradual changes: pauses and
// the expression get theirs here.
template <int kType, int kQuarters>
ECBase* NewTempo() {
  // kQuarters is a count of quarters turned into a time: NewTempo<24, 2> builds type 24 lasting
  // two quarters, and NewTempo<1, 0> builds type 1 with no length.
  MCTime duration((float)kQuarters);
  auto* tempo = new ECTempo((unsigned char)kType, duration);
  tempo->SetDuration(&duration);
  return tempo;
}
// The cast is unchecked, so each row of the table must pair this with a creator that returns an
// ECTempo.
ECBase* CopyTempo(ECBase* element) { return new ECTempo(*static_cast<ECTempo*>(element)); }

// Each row holds the symbol's id, the event id it publishes, and the functions that create and
// copy its element. The type and the length live in the template arguments, so a new symbol needs
// just a row.
const GlypherySymbol kTempos[] = {
    {18601, 57, &NewTempo<23, 1>, &CopyTempo}, {18602, 57, &NewTempo<27, 1>, &CopyTempo},
    {18603, 57, &NewTempo<21, 1>, &CopyTempo}, {18604, 57, &NewTempo<1, 0>, &CopyTempo},
    {18605, 57, &NewTempo<24, 2>, &CopyTempo}, {18606, 57, &NewTempo<25, 2>, &CopyTempo},
    {18607, 57, &NewTempo<26, 2>, &CopyTempo}, {18608, 57, &NewTempo<29, 1>, &CopyTempo},
    {18609, 57, &NewTempo<10, 1>, &CopyTempo},
};

// The table stores plain function pointers without arguments, so the repeat type has to be baked
// in as a template argument.
template <int kType>
ECBase* NewRepeat() {
  return new ECRepeat((BYTE)kType);
}
ECBase* CopyRepeat(ECBase* element) { return new ECRepeat(*static_cast<ECRepeat*>(element)); }
template <int kType>
ECBase* NewFlow() {
  return new ECFlowControl((BYTE)kType);
}
// Flow controls need their own copier: they share the event id 50 with the repeats but are another
// class, and CopyRepeat would cast them wrongly.
ECBase* CopyFlow(ECBase* element) { return new ECFlowControl(*static_cast<ECFlowControl*>(element)); }

// Every symbol of the page publishes the repeat's event id, also the flow
// controls: the notation view has one tool for both.
const GlypherySymbol kRepeats[] = {
    {18921, 50, &NewRepeat<0>, &CopyRepeat}, {18922, 50, &NewRepeat<1>, &CopyRepeat},
    {18923, 50, &NewRepeat<2>, &CopyRepeat}, {18924, 50, &NewRepeat<3>, &CopyRepeat},
    {18925, 50, &NewRepeat<4>, &CopyRepeat}, {18926, 50, &NewRepeat<5>, &CopyRepeat},
    {18930, 50, &NewFlow<0>, &CopyFlow},     {18931, 50, &NewFlow<1>, &CopyFlow},
    {18932, 50, &NewFlow<2>, &CopyFlow},     {18933, 50, &NewFlow<3>, &CopyFlow},
    {18934, 50, &NewFlow<4>, &CopyFlow},     {18935, 50, &NewFlow<19>, &CopyFlow},
    {18936, 50, &NewFlow<20>, &CopyFlow},    {18938, 50, &NewFlow<7>, &CopyFlow},
};

}  // namespace

// ---------------------------------------------------------------------------
// CFormPage

IMPLEMENT_DYNAMIC(CFormPage, CSymbolPage)

BOOL CFormPage::IsActivePage() const {
  // Without a window the page cannot be active. A parent that is not a property sheet has no
  // notion of an active page, so the page then counts as active.
  if (!m_hWnd) return FALSE;
  auto* sheet = dynamic_cast<CPropertySheet*>(GetParent());
  return !sheet || sheet->GetActivePage() == this;
}

void CFormPage::UpdatePage() {
  CSymbolPage::UpdatePage();
  // This comes after the base class update, so ChosenForm is asked about the page's updated state.
  UpdateForm(1);
}

void CFormPage::UpdateForm(int show) {
  // A page in the background leaves the shown form alone: it belongs to
  // the active page.
  if (show && !IsActivePage()) return;
  // Null goes to SetMusicForm in two cases: the page is being left, or ChosenForm has no form for
  // the current symbol.
  MCMusicForm::SetMusicForm(show ? ChosenForm() : nullptr);
}

// The base class runs first, and its result is passed on unchanged as the answer to the property
// sheet.
BOOL CFormPage::OnSetActive() {
  const BOOL result = CSymbolPage::OnSetActive();
  UpdateForm(1);
  return result;
}

BOOL CFormPage::OnKillActive() {
  const BOOL result = CPropertyPage::OnKillActive();
  // Zero skips the test for the active page in UpdateForm. The sheet may still name this page as
  // active here, and the form has to go either way.
  UpdateForm(0);
  return result;
}

// ---------------------------------------------------------------------------
// CAuxExpression

IMPLEMENT_DYNAMIC(CAuxExpression, MCMusicForm)

CAuxExpression::CAuxExpression(UINT templateId, UINT textId, UINT buttonId, UINT menuId, UINT firstCommand,
                               UINT lastCommand, int typeOffset, int type)
    : MCMusicForm(templateId),
      m_nType(type),
      m_nTextId(textId),
      m_nButtonId(buttonId),
      m_nFirst(firstCommand),
      m_nLast(lastCommand),
      m_nOffset(typeOffset) {
  // The form keeps the menu for its whole life, because the button is given just a popup from
  // inside it. If loading fails the handle stays null, which InitForm checks.
  m_menu.Attach(::LoadMenu(nullptr, MAKEINTRESOURCE(menuId)));
}

void CAuxExpression::InitForm() {
  // The first submenu is the popup to drop down, as the loaded menu itself is a menu bar. If the
  // button or the menu is missing, the form still works as a text field.
  if (m_btnMenu.SubclassDlgItem(m_nButtonId, this) && m_menu.m_hMenu)
    if (HMENU popup = ::GetSubMenu(m_menu.m_hMenu, 0)) m_btnMenu.AttachMenu(popup);
  Show();
}

void CAuxExpression::Show() {
  // Putting the text in the field is no typing.
  if (!m_hWnd) return;
  // Filling an edit field can send EN_UPDATE back to OnCommand before UpdateData returns. The flag
  // makes OnCommand ignore it; otherwise showing a menu expression in the tempo form would reset
  // its type to 0.
  m_bShowing = TRUE;
  UpdateData(FALSE);
  m_bShowing = FALSE;
}

void CAuxExpression::DoDataExchange(CDataExchange* pDX) {
  MCMusicForm::DoDataExchange(pDX);
  DDX_Text(pDX, (int)m_nTextId, m_strText);
}

// The menu commands are numbered in step with the types, so subtracting the offset gives the type.
// With the tempo offset 47105, command 47115 yields type 10. Type and text must both be set before
// Report, which hands them to the page.
void CAuxExpression::OnChangeExpression(UINT id) {
  m_nType = (int)id - m_nOffset;
  m_strText = TypeText(m_nType);
  Show();
  Report();
}

BOOL CAuxExpression::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // Menu commands arrive with lParam 0, while controls send their window handle. The test keeps a
  // control whose id falls in the command range from being taken for an expression.
  if (lParam == 0 && id >= m_nFirst && id <= m_nLast) {
    OnChangeExpression(id);
    return TRUE;
  }
  // The notification counts as handled even while Show fills the field; just the reaction to it is
  // left out.
  if (id == m_nTextId && HIWORD(wParam) == EN_UPDATE) {
    if (!m_bShowing) OnEditExpression();
    return TRUE;
  }
  return MCMusicForm::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------
// CAuxTempo and CPageTempo

IMPLEMENT_DYNAMIC(CAuxTempo, CAuxExpression)

CAuxTempo::CAuxTempo()
    : CAuxExpression(IDD_AUX_TEMPO, IDC_AUX_TEMPO_TEXT, IDC_AUX_TEMPO_MENU, IDR_TEMPO_EXPRESSIONS,
                     ID_TEMPO_EXPRESSION_FIRST, ID_TEMPO_EXPRESSION_LAST, 47105, 10) {
  // The first text is set here because TypeText of this class cannot be reached while the base
  // constructor runs. The base has already stored type 10 by now.
  m_strText = GetTempoString((BYTE)m_nType);
}

CString CAuxTempo::TypeText(int type) { return GetTempoString((BYTE)type); }

void CAuxTempo::Report() {
  if (m_pPage) m_pPage->UpdateExpression(m_nType, m_strText);
}

void CAuxTempo::OnEditExpression() {
  // Without a window the stored text is reported as it is. If the exchange with the field fails,
  // type and text are not reported.
  if (m_hWnd && !UpdateData(TRUE)) return;
  // Typed text no longer stands for an expression from the menu, so it travels as type 0 with its
  // own wording. CAuxFlow differs here and keeps the type.
  m_nType = 0;
  Report();
}

// The page holds the form as a member and gives it a pointer back to itself, which is how the
// form's Report reaches UpdateExpression.
IMPLEMENT_DYNCREATE(CPageTempo, CFormPage)

CPageTempo::CPageTempo() : CFormPage(IDD_PAGE_TEMPO, kTempos, std::size(kTempos)) { m_form.SetPage(this); }

MCMusicForm* CPageTempo::ChosenForm() { return FindSymbol(IDC_TEMPO_EXPRESSION) ? &m_form : nullptr; }

// Replaces the element on the expression button with a new one built from the form's state, then
// updates the page. Without that button nothing is created.
void CPageTempo::UpdateExpression(int type, CString& text) {
  MCMusicButton* button = GetButton(IDC_TEMPO_EXPRESSION);
  if (!button) return;
  MCTime zero = MCTime::TimeZero();
  auto* tempo = new ECTempo((unsigned char)type, zero);
  // The length is set explicitly here as well, since the constructor keeps a given duration for
  // gradual changes alone.
  tempo->SetDuration(&zero);
  tempo->SetText(text);
  GlypheryRefreshButton(*button, tempo);
  UpdatePage();
}

// ---------------------------------------------------------------------------
// CAuxFlow and CPageRepeats

IMPLEMENT_DYNAMIC(CAuxFlow, CAuxExpression)

CAuxFlow::CAuxFlow()
    : CAuxExpression(IDD_AUX_FLOW, IDC_AUX_FLOW_TEXT, IDC_AUX_FLOW_MENU, IDR_FLOW_EXPRESSIONS, ID_FLOW_EXPRESSION_FIRST,
                     ID_FLOW_EXPRESSION_LAST, 47135, 7) {
  // The form starts with type 7 and that type's own text. Offset 47135 means that command 47142
  // leads back to the same type.
  m_strText = GetFlowString((BYTE)m_nType);
}

CString CAuxFlow::TypeText(int type) { return GetFlowString((BYTE)type); }

void CAuxFlow::Report() {
  if (m_pPage) m_pPage->UpdateFlow(m_nType, m_strText);
}

void CAuxFlow::OnEditExpression() {
  // The typed text labels the chosen expression: type 0 would be the left
  // repeat bar, and the text would be lost.
  if (m_hWnd && !UpdateData(TRUE)) return;
  // m_nType is left as the menu last set it, so the page gets the new wording together with the
  // old type.
  Report();
}

IMPLEMENT_DYNCREATE(CPageRepeats, CFormPage)

CPageRepeats::CPageRepeats() : CFormPage(IDD_PAGE_REPEATS, kRepeats, std::size(kRepeats)) { m_form.SetPage(this); }

MCMusicForm* CPageRepeats::ChosenForm() { return FindSymbol(IDC_FLOW_EXPRESSION) ? &m_form : nullptr; }

// Counterpart of CPageTempo::UpdateExpression for flow controls. The text is set on the element
// only when it differs from the standard text of the type, so picking from the menu yields a mark
// without a text of its own.
void CPageRepeats::UpdateFlow(int type, CString& text) {
  MCMusicButton* button = GetButton(IDC_FLOW_EXPRESSION);
  if (!button) return;
  auto* flow = new ECFlowControl((BYTE)type);
  // An empty text, or the type's own, leaves the mark its type's text.
  if (!text.IsEmpty() && text != GetFlowString((BYTE)type)) flow->SetText(text);
  GlypheryRefreshButton(*button, flow);
  UpdatePage();
}
