// The base of the engine pages' forms: field states as the pages keep them,
// one change handler per field index, and the page's modified flag.
#pragma once

#include "inspector/InspectorPages.h"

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
