// The "&Actions" page.
#include "morphel/PCEffects.h"

#include <cstring>

#include "interface/document/MCOpusDoc.h"
#include "interface/document/SCInterface.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/spine/ECPerformance.h"
#include "morphel/MorphelIds.h"

// Lets the page be created from the runtime class that the page records carry.
IMPLEMENT_DYNCREATE(PCEffects, MCInspectorPage)

BEGIN_MESSAGE_MAP(PCEffects, MCInspectorPage)
ON_CBN_SELCHANGE(IDC_EFFECT_LIST, OnSelectEffect)
ON_WM_DESTROY()
ON_MESSAGE(WM_NEXTDLGCTL, OnNextTab)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelpMsg)
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTestMsg)
END_MESSAGE_MAP()

PCEffects::PCEffects() : MCInspectorPage(IDD_EFFECTS) {}

// The page owns every form it has created, shown or not. A window is destroyed before its object
// is deleted.
PCEffects::~PCEffects() {
  for (auto& entry : m_forms) {
    MCInspectorForm* form = entry.second;
    if (form->m_hWnd) form->DestroyWindow();
    delete form;
  }
  m_forms.clear();
}

// Null means that no form of the class has been created yet; DisplayForm then makes one.
MCInspectorForm* PCEffects::FindForm(CRuntimeClass* formClass) const {
  auto it = m_forms.find(formClass);
  return it == m_forms.end() ? nullptr : it->second;
}

// Hidden forms are told as well, since DisplayForm does not pass the document again to a cached
// form that has a window.
void PCEffects::SetDocument(MCOpusDoc* document) {
  MCInspectorPage::SetDocument(document);
  m_pPerformance = document ? document->GetBaseEvent() : nullptr;
  for (auto& entry : m_forms) entry.second->SetDocument(document);
}

void PCEffects::SetEventList(MCInspectorEvents* events) {
  MCInspectorPage::SetEventList(events);
  for (auto& entry : m_forms) entry.second->SetEventList(events);
  // The form stays in the cache.
  if (!events) m_pForm = nullptr;
}

// Runs before any form window is made: DisplayForm creates forms in the rectangle measured here.
BOOL PCEffects::InitPage() {
  m_wndList.SubclassDlgItem(IDC_EFFECT_LIST, this);
  if (HWND placeholder = ::GetDlgItem(m_hWnd, IDC_EFFECT_FORM)) {
    ::GetWindowRect(placeholder, &m_rectForm);
    // The rectangle comes in screen coordinates, while a child window is placed in those of its
    // parent.
    ScreenToClient(&m_rectForm);
    ::ShowWindow(placeholder, SW_HIDE);
  }
  return TRUE;
}

// On loading, the list is refreshed first, as that may switch the current form; the exchange then
// goes on to the form. The form needs an exchange object of its own because its controls are
// children of its window, not of the page.
void PCEffects::DoDataExchange(CDataExchange* pDX) {
  MCInspectorPage::DoDataExchange(pDX);
  if (!pDX->m_bSaveAndValidate) UpdateEffectsList();
  if (m_pForm && m_pForm->m_hWnd) {
    // A failed validation in the form fails the page's exchange.
    CDataExchange dx(m_pForm, pDX->m_bSaveAndValidate);
    m_pForm->DoDataExchange(&dx);
  }
}

void PCEffects::UpdatePage() {
  if (m_pForm) m_pForm->UpdateForm();
}

// The list holds every effect registered for at least one of the selected
// element types, each form class once: first those every type offers, then
// the rest of the union. Nothing selected stands for the whole performance.
void PCEffects::UpdateEffectsList() {
  if (!m_pEventList || !m_wndList.m_hWnd) return;
  const int type = m_pEventList->IsEmpty() ? 44 : m_pEventList->GetEventType();
  // The same type as last time needs no new list. A negative type is exempt, so the list is
  // rebuilt on each call for it.
  if (type >= 0 && type == m_nSelectionType) return;
  m_nSelectionType = type;
  CArray<int, int> types;
  if (m_pEventList->IsEmpty())
    types.Add(44);
  else
    m_pEventList->GetEventTypes(types);
  MCPluginList common, all;
  for (INT_PTR i = 0; i < types.GetSize(); ++i) {
    MCPluginList* records = CPluginEffects::FindPlugins((WORD)types[i], TRUE);
    if (!records) continue;
    // The first type fills both lists; each later one narrows the common list and widens the full
    // one.
    if (i == 0) {
      common.AddTail(records);
      all.AddTail(records);
      continue;
    }
    CPluginEffects::CombineLists(&common, records, CPluginEffects::kCombineIntersect);
    CPluginEffects::CombineLists(&all, records, CPluginEffects::kCombineUnion);
  }
  // The full list less the common one leaves the effects that not every type offers.
  MCPluginList others;
  others.AddTail(&all);
  CPluginEffects::CombineLists(&others, &common, CPluginEffects::kCombineDifference);
  m_wndList.ResetContent();
  for (MCPluginList* list : {&common, &others})
    for (POSITION pos = list->GetHeadPosition(); pos;) {
      auto* record = static_cast<CPluginEffects*>(list->GetNext(pos));
      // The combo box sorts, so the returned index is where the entry landed, and the record must
      // be attached there. OnSelectEffect gets it back from the item.
      const int index = m_wndList.AddString(record->GetName());
      if (index >= 0) m_wndList.SetItemDataPtr(index, record);
    }
  LoadEffectChoice();
}

// Selects the effect last used for this selection type, or the first entry if there is none or it
// is not in the list.
void PCEffects::LoadEffectChoice() {
  int index = 0;
  auto it = m_choices.find(m_nSelectionType);
  if (it != m_choices.end()) {
    const CString& name = it->second;
    for (int i = 0; i < m_wndList.GetCount(); ++i) {
      CString text;
      m_wndList.GetLBText(i, text);
      // Compares just the length of the saved name, ignoring case. A saved "Transpose" also fits
      // "Transpose By Instrument", but the sorted list has the shorter name first, so that one is
      // found.
      if (text.GetLength() >= name.GetLength() && strncasecmp(text, name, name.GetLength()) == 0) {
        index = i;
        break;
      }
    }
  }
  // Setting the selection from code sends no change message, so the handler is called directly to
  // show the form.
  m_wndList.SetCurSel(index);
  OnSelectEffect();
}

void PCEffects::SaveEffectChoice(const CString& name) { m_choices[m_nSelectionType] = name; }

void PCEffects::OnSelectEffect() {
  if (!m_wndList.m_hWnd) return;
  const int index = m_wndList.GetCurSel();
  if (index < 0) return;
  DisplayForm(static_cast<CPluginEffects*>(m_wndList.GetItemDataPtr(index)));
  CString text;
  m_wndList.GetLBText(index, text);
  if (!text.IsEmpty()) SaveEffectChoice(text);
}

// Makes the record's form the current one, creating the object on first use and its window once
// the page has one. A record without a form class, or a class that is no inspector form, leaves
// the current form in place.
void PCEffects::DisplayForm(CPluginEffects* record) {
  CRuntimeClass* formClass = record ? record->GetFormClass() : nullptr;
  if (!formClass) return;
  // Taken before m_pForm changes, so the previous form can be hidden after the new one is ready.
  CWnd* old = m_pForm && m_pForm->m_hWnd ? m_pForm : nullptr;
  MCInspectorForm* form = FindForm(formClass);
  if (!form) {
    CObject* made = formClass->CreateObject();
    form = dynamic_cast<MCInspectorForm*>(made);
    if (!form) {
      delete made;
      return;
    }
    form->SetPage(this);
    form->SetDocument(m_pDocument);
    form->SetEventList(m_pEventList);
    m_forms[formClass] = form;
  }
  // Also reached by a cached form whose window has gone, for instance after the page's window was
  // destroyed, or whose creation failed before. Document and events are set again now that
  // controls exist, ahead of InitForm, UpdateForm and the first loading of the fields.
  if (!form->m_hWnd && m_hWnd) {
    // The form's template id names its class: unique per class.
    if (form->Create(WS_CHILD, m_rectForm, this, form->GetTemplateID() ? form->GetTemplateID() : 0x7F00)) {
      form->SetDocument(m_pDocument);
      form->SetEventList(m_pEventList);
      form->InitForm();
      form->UpdateForm();
      form->UpdateData(FALSE);
    }
  } else if (!form->m_hWnd) {
    form->UpdateForm();
  }
  if (old && old != form) old->ShowWindow(SW_HIDE);
  if (form->m_hWnd) form->ShowWindow(SW_SHOWNA);
  // Stored even when the form is unchanged: records of different types can share one form class,
  // and UpdateEvents names the undo step after the record.
  m_pEffect = record;
  m_pForm = form;
}

// The current form puts its edits into one set of commands, which is then applied between
// BeginUndo and EndUndo, so the whole effect is a single undo step.
void PCEffects::UpdateEvents() {
  ECPerformance* performance = m_pDocument ? m_pDocument->GetBaseEvent() : nullptr;
  if (!performance) return;
  MCInspectorCommands commands;
  if (m_pForm) m_pForm->UpdateEvent(performance, commands);
  // A form that found nothing to do leaves no undo step and no change.
  if (commands.IsEmpty()) return;
  commands.SetSynchronous(1);
  MCCommandMgr::BeginUndo(performance, m_pEffect ? m_pEffect->GetName() : CString());
  commands.Apply(performance);
  MCCommandMgr::EndUndo(performance);
  m_pDocument->SetModifiedFlag(TRUE);
}

// A visible page counts as modified whether or not a setting was touched, because an effect can be
// applied again with the same settings.
BOOL PCEffects::IsModified() { return m_hWnd && IsWindowVisible() ? TRUE : FALSE; }

// The flag is raised after the base class has run and lowered again in OnKillActive, so it follows
// the active page.
BOOL PCEffects::OnSetActive() {
  const BOOL active = MCInspectorPage::OnSetActive();
  SetModifiedFlag(TRUE);
  return active;
}

BOOL PCEffects::OnKillActive() {
  const BOOL killed = MCInspectorPage::OnKillActive();
  SetModifiedFlag(FALSE);
  return killed;
}

BOOL PCEffects::OnQueryCancel() {
  // The settings stay: there is nothing to cancel.
  SetModifiedFlag(TRUE);
  return FALSE;
}

// Shows the effect carried by a notification with hint 5100; other hints are ignored. The state is
// passed as a CObject pointer but holds an SCBase, hence the reinterpret_cast before the checked
// cast.
void PCEffects::OnUpdate(LPARAM hint, CObject* state) {
  if (hint != 5100 || !state) return;
  auto* effect = dynamic_cast<SCEffect*>(reinterpret_cast<SCBase*>(state));
  if (!effect) return;
  auto* record = static_cast<CPluginEffects*>(effect->GetPlugin());
  // An effect without a record of its own is looked up by its command id.
  if (!record) record = CPluginEffects::FindPlugin(effect->GetCommandID());
  if (!record) return;
  m_pEffect = record;
  // Set before the form is shown, so that the choice is saved under the record's type.
  m_nSelectionType = record->GetEventType();
  // Without a list window the form is prepared directly; it gets its own window when it is
  // displayed after the page has one.
  if (!m_wndList.m_hWnd) {
    DisplayForm(record);
    return;
  }
  const CString name = record->GetName();
  for (int i = 0; i < m_wndList.GetCount(); ++i) {
    CString text;
    m_wndList.GetLBText(i, text);
    if (text.CompareNoCase(name) == 0) {
      m_wndList.SetCurSel(i);
      break;
    }
  }
  OnSelectEffect();
}

// Forgetting the type makes the next UpdateEffectsList fill the new, empty list instead of
// returning early. The form objects stay in m_forms with their settings, and DisplayForm gives
// them new windows.
void PCEffects::OnDestroy() {
  m_pForm = nullptr;
  m_nSelectionType = -1;
  MCInspectorPage::OnDestroy();
}

// Help requests go on to the current form; 0 says that nobody handled them.
LRESULT PCEffects::OnCommandHelp(WPARAM wParam, LPARAM lParam) {
  return m_pForm && m_pForm->m_hWnd ? m_pForm->SendMessage(WM_COMMANDHELP, wParam, lParam) : 0;
}

LRESULT PCEffects::OnHelpHitTest(WPARAM wParam, LPARAM lParam) {
  return m_pForm && m_pForm->m_hWnd ? m_pForm->SendMessage(WM_HELPHITTEST, wParam, lParam) : 0;
}
