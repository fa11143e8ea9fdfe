// The engine pages' forms: field states and change handlers.
#include "inspector/PCsqForm.h"

#include "interface/controls/MCButton.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/spine/ECBase.h"

// Gives the engine pages' forms their change tracking, and the helpers that read and edit element
// times. OnFieldChanged marks a field and flags the form as modified; UpdateEvents then lets the
// base page run only if the chosen form has a marked field.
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

namespace enginepage {

MCTime TimeOf(ECBase* event) {
  MCTime* time = event ? event->GetTime() : nullptr;
  return time ? *time : MCTime::TimeZero();
}

void AttachPopup(MCMenuButton& button, CMenu& menu, UINT id) {
  // Both steps are skipped when already done, so repeated calls are harmless. The popup belongs to
  // the menu, which must therefore outlive the button's use of it.
  if (!menu.m_hMenu) menu.Attach(::LoadMenu(nullptr, MAKEINTRESOURCE(id)));
  if (menu.m_hMenu && !button.GetMenuHandle())
    if (HMENU popup = ::GetSubMenu(menu.m_hMenu, 0)) button.AttachMenu(popup);
}

void EditTime(ECBase* event, const MCTime& value, MCInspectorCommands& commands) {
  auto* command = static_cast<CCEditTime*>(commands.GetCommand(29, RUNTIME_CLASS(CCEditTime)));
  MCTime time = value;
  if (command) command->EditTime(event, &time);
}

void EditDuration(ECBase* event, const MCTime& value, MCInspectorCommands& commands) {
  auto* command = static_cast<CCEditDuration*>(commands.GetCommand(24, RUNTIME_CLASS(CCEditDuration)));
  MCTime length = value;
  if (command) command->EditDuration(event, &length);
}

}  // namespace enginepage
