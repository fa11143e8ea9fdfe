// The base of the engine pages' forms: field states as the pages keep them,
// one change handler per field index, and the page's modified flag.
#pragma once

#include "inspector/InspectorPages.h"
#include "kernwood/commands/CCEdit.h"

class CMenu;
class MCMenuButton;

class PCsqForm : public MCInspectorForm {
 public:
  PCsqForm(MCInspectorPage* page, UINT templateId, int fields) : MCInspectorForm(page, templateId), m_states(fields) {}

  MCFieldStates& GetStates() { return m_states; }
  BOOL AnyChanged() const;
  // The user edited field `field`: it becomes changed and Apply is enabled.
  void OnFieldChanged(int field);

 protected:
  afx_msg void OnChangeField0() { OnFieldChanged(0); }
  afx_msg void OnChangeField1() { OnFieldChanged(1); }
  afx_msg void OnChangeField2() { OnFieldChanged(2); }
  afx_msg void OnChangeField3() { OnFieldChanged(3); }
  afx_msg void OnChangeField4() { OnFieldChanged(4); }

  MCFieldStates m_states;
};

// A page of forms whose Apply makes an undo step only when the chosen form
// has a changed field.
class PCsqFormPage : public MCInspectorFormPage {
 public:
  PCsqFormPage(UINT templateId, UINT placeholderId) : MCInspectorFormPage(templateId, 0, placeholderId) {}
  void UpdateEvents() override;
  // The form shown, or null when the selection's kinds need different forms.
  PCsqForm* GetChosenForm() { return dynamic_cast<PCsqForm*>(GetForm(GetCurrentForm())); }
};

// Helpers of the engine pages' forms.
namespace enginepage {

// The element's time, time zero when it has none.
MCTime TimeOf(ECBase* event);
// The first pop-up of a menu of the library, loaded into `menu` and lent to
// the button; nothing when the menu is not registered.
void AttachPopup(MCMenuButton& button, CMenu& menu, UINT id);
// Moves the element to the time with the Apply's edit-time command.
void EditTime(ECBase* event, const MCTime& value, MCInspectorCommands& commands);
// Sets the element's length with the Apply's edit-duration command.
void EditDuration(ECBase* event, const MCTime& value, MCInspectorCommands& commands);

// The copy of the element that the Apply's edit command writes, or null.
template <class T>
T* EditedCopy(ECBase* event, MCInspectorCommands& commands) {
  auto* command = static_cast<CCEdit*>(commands.GetCommand(21, RUNTIME_CLASS(CCEdit)));
  CCEditItem* item = command && event ? command->EditEvent(event) : nullptr;
  return item ? dynamic_cast<T*>(item->GetNewEvent()) : nullptr;
}

}  // namespace enginepage
