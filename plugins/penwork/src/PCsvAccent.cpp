// The accent page: one of three forms by the family of the selected accents'
// types (symbols, string and wind accents), each choosing the type from a
// row of music buttons and the side of the note.
#include "grafton/DCsvAccent.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "penwork/PenworkIds.h"
#include "penwork/PenworkPages.h"

using namespace penwork;

// Shows and edits the type and side of the selected accents. Button i of a form stands for entry i
// of its table, so the fourth symbol button is type 7. The page's UpdatePage picks the form, and
// the form's UpdateForm merges the accents' values into two fields, with a state kept for each.
// The click handlers mark a field as changed, and UpdateEvent writes just the marked fields, so
// mixed values left alone stay as they are.
const int PCsvAccentSymbol::kTypes[16] = {0, 4, 2, 7, 5, 10, 3, 11, 1, 8, 6, 9, 15, 12, 13, 14};
const int PCsvAccentString::kTypes[5] = {30, 31, 32, 33, 35};
const int PCsvAccentWind::kTypes[2] = {50, 51};

IMPLEMENT_DYNAMIC(PCsvAccentForm, MCInspectorForm)

BEGIN_MESSAGE_MAP(PCsvAccentForm, MCInspectorForm)
ON_CONTROL_RANGE(BN_CLICKED, IDC_ACCENT_SYMBOL_FIRST, IDC_ACCENT_SYMBOL_FIRST + 15, OnType)
ON_CONTROL_RANGE(BN_CLICKED, IDC_ACCENT_STRING_FIRST, IDC_ACCENT_STRING_FIRST + 4, OnType)
ON_CONTROL_RANGE(BN_CLICKED, IDC_ACCENT_WIND_FIRST, IDC_ACCENT_WIND_FIRST + 1, OnType)
ON_BN_CLICKED(IDC_ACCENT_ABOVE, OnLocation)
ON_BN_CLICKED(IDC_ACCENT_BELOW, OnLocation)
END_MESSAGE_MAP()

PCsvAccentForm::PCsvAccentForm(MCInspectorPage* page, UINT templateId, UINT firstButton, const int* types, int count)
    : MCInspectorForm(page, templateId), m_table(types, count), m_nFirst(firstButton) {}

// The form owns the buttons made with new in InitForm.
PCsvAccentForm::~PCsvAccentForm() {
  for (MCMusicButton* button : m_buttons) delete button;
}

BOOL PCsvAccentForm::InitForm() {
  if (!MCInspectorForm::InitForm()) return FALSE;
  // A form window made again gets new buttons; the old ones lost theirs.
  if (!m_buttons.empty() && m_buttons.front()->m_hWnd) return TRUE;
  for (MCMusicButton* button : m_buttons) delete button;
  m_buttons.clear();
  for (int i = 0; i < m_table.GetCount(); ++i) {
    auto* accent = new ECAccent((BYTE)m_table.ValueAt(i));
    accent->GetData(2, 1);
    auto* button = new MCMusicButton;
    if (!button->SubclassMusicButton(m_nFirst + (UINT)i, this, accent)) {
      // The button never took the prototype.
      delete button;
      // A count above zero means something else still holds the accent, and deleting it here would
      // leave that holder a dangling pointer.
      if (accent->GetRefCount() == 0) delete accent;
      continue;
    }
    // A failed button leaves a gap in the ids but shifts nothing: the handlers work from the
    // control id, not from the place in m_buttons.
    m_buttons.push_back(button);
  }
  return TRUE;
}

void PCsvAccentForm::UpdateForm() {
  MCInspectorForm::UpdateForm();
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* element = events->GetNext(pos);
    // The static_cast below relies on this test of the event id.
    if (element->GetEventId() != 0) continue;
    auto* data = dynamic_cast<DCsvAccent*>(NotationData(element));
    if (!data) continue;
    m_states.Merge(kType, m_nType, (int)static_cast<ECAccent*>(element)->GetAccentType(), -1);
    m_states.Merge(kLocation, m_nLocation, data->GetLocation(), -1);
  }
}

void PCsvAccentForm::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  int location = m_nLocation;
  if (pDX->m_bSaveAndValidate) {
    location = -1;
    DDX_Radio(pDX, IDC_ACCENT_ABOVE, location);
    // With no radio checked the index stays -1 and the field keeps its value, as the type does
    // below.
    if (location >= 0) m_nLocation = location;
    int index = -1;
    DDX_MCButtonRadio(pDX, (int)m_nFirst, index);
    if (index >= 0) m_nType = m_table.ValueAt(index);
  } else {
    if (m_states.Get(kLocation) == PFieldStates::kMixed) location = -1;
    DDX_Radio(pDX, IDC_ACCENT_ABOVE, location);
    int index = m_states.Get(kType) == PFieldStates::kMixed ? -1 : m_table.IndexOf(m_nType);
    DDX_MCButtonRadio(pDX, (int)m_nFirst, index);
  }
}

// The message map sends the clicks of all three button ranges here, so ids outside this form's own
// table are turned away. In the symbol form the button at offset 5 sets type 10.
void PCsvAccentForm::OnType(UINT id) {
  if (id < m_nFirst || id >= m_nFirst + (UINT)m_table.GetCount()) return;
  CheckMCButtonRadioItem(this, m_nFirst, m_nFirst + (UINT)m_table.GetCount() - 1, id);
  m_nType = m_table.ValueAt((int)(id - m_nFirst));
  m_states.Set(kType, PFieldStates::kChanged);
  SetModifiedFlag(TRUE);
}

// Marks the side without reading it; m_nLocation gets its new value from the radios when the form
// saves.
void PCsvAccentForm::OnLocation() {
  m_states.Set(kLocation, PFieldStates::kChanged);
  SetModifiedFlag(TRUE);
}

void PCsvAccentForm::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  if (!event || event->GetEventId() != 0) return;
  MCInspectorForm::UpdateEvent(event, commands);
  DCsvBase* data = NotationData(event);
  if (!data) return;
  // The type belongs to the accent itself and the side to its notation data, so each has its own
  // edit, opened only when its field changed.
  if (m_states.IsChanged(kType))
    if (auto* copy = dynamic_cast<ECAccent*>(EditedElement(commands, event))) copy->SetAccentType((BYTE)m_nType);
  if (m_states.IsChanged(kLocation))
    if (auto* copy = dynamic_cast<DCsvAccent*>(EditedData(commands, data)))
      copy->SetLocation(m_nLocation == 1 ? 1 : 0, 1);
}

PCsvAccentSymbol::PCsvAccentSymbol(MCInspectorPage* page)
    : PCsvAccentForm(page, IDD_PCSV_ACCENT_SYMBOL, IDC_ACCENT_SYMBOL_FIRST, kTypes, 16) {}
PCsvAccentString::PCsvAccentString(MCInspectorPage* page)
    : PCsvAccentForm(page, IDD_PCSV_ACCENT_STRING, IDC_ACCENT_STRING_FIRST, kTypes, 5) {}
PCsvAccentWind::PCsvAccentWind(MCInspectorPage* page)
    : PCsvAccentForm(page, IDD_PCSV_ACCENT_WIND, IDC_ACCENT_WIND_FIRST, kTypes, 2) {}

IMPLEMENT_DYNCREATE(PCsvAccent, MCInspectorFormPage)

PCsvAccent::PCsvAccent() : MCInspectorFormPage(IDD_PCSV_ACCENT, 0, IDC_ACCENT_FRAME) {
  // These slots must agree with the numbers FormOfType returns.
  SetForm(0, new PCsvAccentSymbol(this));
  SetForm(1, new PCsvAccentString(this));
  SetForm(2, new PCsvAccentWind(this));
}

// Types 0 to 29 give form 0, 30 to 49 form 1 and 50 to 69 form 2; for example 33 gives 1. Anything
// else gives -1, no form.
int PCsvAccent::FormOfType(int type) {
  if (type < 0) return -1;
  return type < 30 ? 0 : type < 50 ? 1 : type < 70 ? 2 : -1;
}

void PCsvAccent::UpdatePage() {
  PFormChoice choice;
  if (MCInspectorEvents* events = GetEventList())
    for (POSITION pos = events->GetHeadPosition(); pos;) {
      ECBase* element = events->GetNext(pos);
      if (element->GetEventId() != 0) continue;
      if (!choice.Add(FormOfType(static_cast<ECAccent*>(element)->GetAccentType()))) break;
    }
  SetCurrentForm(choice.Get());
  MCInspectorFormPage::UpdatePage();
}

void PCsvAccent::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  if (!event || event->GetEventId() != 0) return;
  MCInspectorFormPage::UpdateEvent(event, commands);
}

void PCsvAccent::DoDataExchange(CDataExchange* pDX) { MCInspectorFormPage::DoDataExchange(pDX); }

void PCsvAccent::UpdateEvents() {
  // No form, or a form whose fields were all left as read, opens no step.
  auto* form = dynamic_cast<PCsvAccentForm*>(GetForm(GetCurrentForm()));
  if (form && form->GetStates().AnyChanged()) MCInspectorFormPage::UpdateEvents();
}
