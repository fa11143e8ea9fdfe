// The flow-control page: the expression form (the repeat expression and
// its placement), the ending form (number and closed end) and the blank
// form of the marks with nothing to edit.
#include "grafton/DCsvFlowControl.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/states/Preferences.h"
#include "penwork/PenworkIdsII.h"
#include "penwork/PenworkPagesII.h"
#include "platform/cdc.h"

using namespace penwork;

namespace {
// Returns null both for a null element and for one whose event id is not 24, so the loops below
// can skip foreign symbols with one test. The id is compared first and the cast then confirms the
// class.
ECFlowControl* FlowOf(ECBase* element) {
  return element && element->GetEventId() == 24 ? dynamic_cast<ECFlowControl*>(element) : nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------
// Expression form.

const int PCsvFlowExpression::kTypes[10] = {4, 6, 9, 7, 8, 10, 12, 11, 5, 3};

// The form edits two objects per mark: the placement lives in the notation data, the expression
// type in the element itself. UpdateForm merges both over the selection, DoDataExchange moves them
// to and from the controls, and UpdateEvent writes the fields marked as changed.
IMPLEMENT_DYNAMIC(PCsvFlowExpression, PCsvStateForm)

BEGIN_MESSAGE_MAP(PCsvFlowExpression, PCsvStateForm)
ON_BN_CLICKED(IDC_FLOW_ABOVE, OnPlace)
ON_BN_CLICKED(IDC_FLOW_BELOW, OnPlace)
ON_CBN_SELCHANGE(IDC_FLOW_EXPRESSION, OnExpression)
END_MESSAGE_MAP()

PCsvFlowExpression::PCsvFlowExpression(MCInspectorPage* page) : PCsvStateForm(page, IDD_PCSV_FLOW_EXPRESSION, 2) {}

// Merges the selected marks into the two fields and stops early once both are mixed, since further
// marks could not alter the result. m_nExpression starts at -1 so that an empty selection leaves
// no entry chosen in the list.
void PCsvFlowExpression::UpdateForm() {
  PCsvStateForm::UpdateForm();
  m_states.Reset();
  m_nExpression = -1;
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  const PValueTable table(kTypes);
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECFlowControl* flow = FlowOf(events->GetNext(pos));
    auto* data = flow ? dynamic_cast<DCsvFlowControl*>(NotationData(flow)) : nullptr;
    if (!data) continue;
    m_states.Merge(kPlace, m_nPlace, data->GetLocation() ? 1 : 0, -1);
    // The combo box holds an index into kTypes, not the type: type 9 is shown as entry 2, type 3
    // as entry 9. The order of kTypes therefore has to match the order of the list's entries.
    m_states.Merge(kExpression, m_nExpression, table.IndexOf(flow->GetFlowControlType()), -1);
  }
}

void PCsvFlowExpression::DoDataExchange(CDataExchange* pDX) {
  PCsvStateForm::DoDataExchange(pDX);
  m_bLoading = TRUE;
  // DDX_Radio works on a local because it yields -1 when neither button is checked. A save with
  // mixed placement then leaves m_nPlace as it was.
  int place = m_nPlace;
  DDX_Radio(pDX, IDC_FLOW_ABOVE, place);
  if (pDX->m_bSaveAndValidate && place >= 0) m_nPlace = place;
  DDX_CBIndex(pDX, IDC_FLOW_EXPRESSION, m_nExpression);
  m_bLoading = FALSE;
}

// Writes into copies obtained through the commands, not into the selected mark. Fields the user
// has not touched are skipped, so a mixed selection keeps its differing values.
void PCsvFlowExpression::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  ECFlowControl* flow = FlowOf(event);
  if (!flow) return;
  PCsvStateForm::UpdateEvent(event, commands);
  if (m_states.IsChanged(kPlace) && m_nPlace >= 0)
    if (DCsvBase* data = NotationData(flow))
      if (auto* copy = dynamic_cast<DCsvFlowControl*>(EditedData(commands, data)))
        copy->SetLocation(m_nPlace == 1 ? 1 : 0, 1);
  // The bounds test guards the lookup in kTypes: the combo box gives -1 when nothing is selected,
  // and the table ends at index 9.
  if (m_states.IsChanged(kExpression) && m_nExpression >= 0 && m_nExpression < 10)
    if (auto* copy = dynamic_cast<ECFlowControl*>(EditedElement(commands, flow)))
      copy->SetFlowControlType((BYTE)kTypes[m_nExpression]);
}

// ---------------------------------------------------------------------------
// Ending form.

IMPLEMENT_DYNAMIC(PCsvFlowSymbol, PCsvStateForm)

BEGIN_MESSAGE_MAP(PCsvFlowSymbol, PCsvStateForm)
ON_CONTROL(MCSpinEdit::kChanged, IDC_FLOW_NUMBER, OnNumber)
ON_BN_CLICKED(IDC_FLOW_CLOSED, OnClosed)
END_MESSAGE_MAP()

PCsvFlowSymbol::PCsvFlowSymbol(MCInspectorPage* page) : PCsvStateForm(page, IDD_PCSV_FLOW_ENDING, 2) {}

// The window tests let InitForm run again without subclassing a control twice.
BOOL PCsvFlowSymbol::InitForm() {
  if (!PCsvStateForm::InitForm()) return FALSE;
  if (!m_wndNumber.m_hWnd) {
    m_wndNumber.SubclassSpinEdit(IDC_FLOW_NUMBER, this, MCSpinEdit::kShowSpin);
    m_wndNumber.SetRange(kMinNumber, kMaxNumber);
  }
  if (!m_wndClosed.m_hWnd) m_wndClosed.SubclassCheckBox(IDC_FLOW_CLOSED, this);
  return TRUE;
}

// Clears the mixed look of both controls before merging, otherwise it would linger from the
// previous selection. For numbers 1 and 2, m_nNumber keeps the 1 and the spin is set
// indeterminate.
void PCsvFlowSymbol::UpdateForm() {
  PCsvStateForm::UpdateForm();
  if (m_wndNumber.m_hWnd) m_wndNumber.SetIndeterminate(FALSE);
  if (m_wndClosed.m_hWnd) m_wndClosed.SetIndeterminate(0);
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECFlowControl* flow = FlowOf(events->GetNext(pos));
    auto* data = flow ? dynamic_cast<DCsvFlowControl*>(NotationData(flow)) : nullptr;
    if (!data) continue;
    // Only type 2 carries a number and a closed end. Another type contributes -1 and 2 instead, so
    // mixing it with an ending makes the fields differ.
    const BOOL ending = flow->GetFlowControlType() == 2;
    if (m_states.MergeKeep(kNumber, m_nNumber, ending ? flow->GetEndingNumber() : -1) && m_wndNumber.m_hWnd)
      m_wndNumber.SetIndeterminate(TRUE);
    // The data stores whether the end is open, while the box asks whether it is closed, hence the
    // inversion: open gives 0, closed gives 1.
    if (m_states.Merge(kClosed, m_nClosed, ending ? (data->GetEndOpen() ? 0 : 1) : 2, 2) && m_wndClosed.m_hWnd)
      m_wndClosed.SetIndeterminate(1);
  }
}

void PCsvFlowSymbol::DoDataExchange(CDataExchange* pDX) {
  PCsvStateForm::DoDataExchange(pDX);
  if (!m_wndNumber.m_hWnd) return;
  if (!pDX->m_bSaveAndValidate) {
    m_bLoading = TRUE;
    // The mixed state is applied after the value so that it is what remains on the control.
    // m_bLoading stays set throughout, which makes OnNumber ignore changes caused by this code.
    const BOOL mixed = m_states.Get(kNumber) == PFieldStates::kMixed;
    m_wndNumber.SetIndeterminate(FALSE);
    m_wndNumber.SetValue(m_nNumber);
    if (mixed) m_wndNumber.SetIndeterminate(TRUE);
    // A uniform 2 also counts as mixed here: it arises when the merged marks are not endings, and
    // the box then has neither answer to show.
    const BOOL closedMixed = m_states.Get(kClosed) == PFieldStates::kMixed || m_nClosed == 2;
    m_wndClosed.SetIndeterminate(closedMixed ? 1 : 0);
    m_wndClosed.SetCheck(closedMixed ? 2 : (m_nClosed ? 1 : 0));
    m_bLoading = FALSE;
    return;
  }
  // The spin keeps 16 bits and the mark an int: a number typed outside
  // 1..16 is refused before it is stored wrapped.
  if (m_states.IsChanged(kNumber) && !m_wndNumber.GetIndeterminate()) {
    // Both DDX_Text and DDV_MinMaxInt leave by an exception on bad input. Typing 17 fails in the
    // range check, and m_nNumber keeps its earlier value.
    int number = 0;
    DDX_Text(pDX, IDC_FLOW_NUMBER, number);
    DDV_MinMaxInt(pDX, number, kMinNumber, kMaxNumber);
    m_nNumber = number;
  }
  // The third check state, 2, means no decision. It is passed on to the field state, but m_nClosed
  // changes only for a real 0 or 1.
  const int shown = (int)m_wndClosed.GetCheck();
  m_states.Set(kClosed, PStateAfterSave(PControl::kCheck3, m_states.Get(kClosed), shown));
  if (shown != 2) m_nClosed = shown;
}

// The indeterminate flag has to be cleared before the change is reported, because both the save
// and UpdateEvent skip the number while it is set.
void PCsvFlowSymbol::OnNumber() {
  if (m_bLoading) return;
  // Typing replaces the empty text of mixed numbers.
  if (m_wndNumber.GetIndeterminate() && m_wndNumber.GetWindowTextLength() > 0) m_wndNumber.SetIndeterminate(FALSE);
  OnFieldChanged(kNumber);
}

void PCsvFlowSymbol::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  ECFlowControl* flow = FlowOf(event);
  if (!flow) return;
  PCsvStateForm::UpdateEvent(event, commands);
  if (m_states.IsChanged(kNumber) && !m_wndNumber.GetIndeterminate())
    if (auto* copy = dynamic_cast<ECFlowControl*>(EditedElement(commands, flow))) copy->SetEndingNumber(m_nNumber);
  // The number goes to the element's copy, the end to the copy of its notation data. A closed end
  // of 1 is written as open 0, the reverse of the reading in UpdateForm.
  if (m_states.IsChanged(kClosed) && m_nClosed != 2)
    if (DCsvBase* data = NotationData(flow))
      if (auto* copy = dynamic_cast<DCsvFlowControl*>(EditedData(commands, data)))
        copy->SetEndOpen(m_nClosed ? 0 : 1, 1);
}

// ---------------------------------------------------------------------------
// Blank form: the notice in the user's large font.

IMPLEMENT_DYNAMIC(PCsvFlowBlank, PCsvStateForm)

PCsvFlowBlank::PCsvFlowBlank(MCInspectorPage* page) : PCsvStateForm(page, IDD_PCSV_FLOW_BLANK, 0) {}

// SetFont does not hand the font over to the control, so the form keeps the CFont for its own
// lifetime and frees it here.
PCsvFlowBlank::~PCsvFlowBlank() { delete m_pFont; }

BOOL PCsvFlowBlank::InitForm() {
  if (!PCsvStateForm::InitForm()) return FALSE;
  delete m_pFont;
  m_pFont = nullptr;
  LOGFONT lf{};
  LoadFontPreference("Settings\\Font", "Large Font", "Arial", -24, 0, 0, 0, 1, lf);
  m_pFont = new CFont;
  // A font that cannot be created is not an error for the form: the notice simply stays in the
  // template's font and InitForm still succeeds.
  if (!m_pFont->CreateFontIndirect(&lf)) {
    delete m_pFont;
    m_pFont = nullptr;
    return TRUE;
  }
  if (CWnd* text = GetDlgItem(IDC_FLOW_BLANK_TEXT)) text->SetFont(m_pFont);
  return TRUE;
}

// ---------------------------------------------------------------------------
// The page.

IMPLEMENT_DYNCREATE(PCsvFlow, PCsvStateFormPage)

PCsvFlow::PCsvFlow() : PCsvStateFormPage(IDD_PCSV_FLOW, IDC_FLOW_FRAME) {
  // The slot numbers are the values returned by FormOfType; changing the order here means changing
  // them there too.
  SetForm(0, new PCsvFlowExpression(this));
  SetForm(1, new PCsvFlowSymbol(this));
  SetForm(2, new PCsvFlowBlank(this));
}

// Type 2 gives the ending form, 3 to 12 the expression form, and anything else, such as 1 or 13,
// the blank one. The range 3 to 12 is exactly the set of values in kTypes, so a new expression
// type needs both places.
int PCsvFlow::FormOfType(int type) { return type == 2 ? 1 : type >= 3 && type <= 12 ? 0 : 2; }

// Feeds each flow mark's form into the choice until it reports that more marks cannot matter. The
// form is made current before the base update runs, so that the update meets the form fitting this
// selection.
void PCsvFlow::UpdatePage() {
  PFormChoice choice;
  if (MCInspectorEvents* events = GetEventList())
    for (POSITION pos = events->GetHeadPosition(); pos;) {
      ECFlowControl* flow = FlowOf(events->GetNext(pos));
      if (flow && !choice.Add(FormOfType(flow->GetFlowControlType()))) break;
    }
  SetCurrentForm(choice.Get());
  MCInspectorFormPage::UpdatePage();
}

// Elements that are not flow marks stop here, before any form can request a copy of them.
void PCsvFlow::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  if (!FlowOf(event)) return;
  MCInspectorFormPage::UpdateEvent(event, commands);
}
