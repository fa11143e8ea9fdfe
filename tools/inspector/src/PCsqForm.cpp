// The engine pages' forms: field states and change handlers.
#include "inspector/PCsqForm.h"

BOOL PCsqForm::AnyChanged() const {
  for (int field = 0; field < m_states.GetCount(); ++field)
    if (m_states.Get(field) == MCFieldStates::kChanged) return TRUE;
  return FALSE;
}

void PCsqForm::OnFieldChanged(int field) {
  if (field < 0 || field >= m_states.GetCount()) return;
  m_states.Set(field, MCFieldStates::kChanged);
  SetModifiedFlag(TRUE);
}

void PCsqFormPage::UpdateEvents() {
  PCsqForm* form = GetChosenForm();
  if (form && form->AnyChanged()) MCInspectorFormPage::UpdateEvents();
}
