// The flow control performance page and its two forms. The playback flags
// live in the element's engine data.
#include "inspector/PCsqFlow.h"

#include "inspector/EnginePageIds.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/kinds/ECBarline.h"
#include "sequencer/DCsqFlowControl.h"

namespace {
// Edits the time, the ignore flag and the repeat count of flow control elements. The page picks
// one of two forms from the types in the selection, and the form does the work: UpdateForm merges
// the elements into its members, DoDataExchange trades these with the controls, and UpdateEvent
// turns the changed fields into commands. The repeat form reuses the default form's code, which
// asks IsRepeatForm wherever the count is concerned. Time belongs to the element itself, while
// flag and count are edited on a copy of its engine data.
enum { kFlTime = 0, kFlIgnore = 1, kFlRepetitions = 2 };
}  // namespace

IMPLEMENT_DYNCREATE(PCsqFlow, MCInspectorFormPage)

PCsqFlow::PCsqFlow() : PCsqFormPage(IDD_FLOW_PAGE, IDC_FLOW_FORM) {
  SetForm(kDefault, new PCsqFlowDefault(this));
  SetForm(kRepeat, new PCsqFlowRepeat(this));
}

BOOL PCsqFlow::IsFlow(ECBase* event) {
  // Both the id and the class must agree; UpdatePage relies on this for its static_cast.
  return event && event->GetEventId() == 24 && dynamic_cast<ECFlowControl*>(event) != nullptr;
}

DCsqFlowControl* PCsqFlow::FlowData(ECBase* event) {
  return IsFlow(event) ? dynamic_cast<DCsqFlowControl*>(PCsqPage::EngineData(event)) : nullptr;
}

void PCsqFlow::UpdatePage() {
  // Here -1 means both "no form yet" and "no common form": types 1 and 1 give kRepeat, types 1 and
  // 2 give -1. The break below is needed, because after the reset the next element would pass for
  // the first one and choose a form again.
  int chosen = -1;
  if (MCInspectorEvents* events = GetEventList())
    for (POSITION pos = events->GetHeadPosition(); pos;) {
      ECBase* event = events->GetNext(pos);
      if (!IsFlow(event)) continue;
      const int form = static_cast<ECFlowControl*>(event)->GetFlowControlType() == 1 ? kRepeat : kDefault;
      if (chosen == -1) {
        chosen = form;
      } else if (form != chosen) {
        chosen = -1;
        break;
      }
    }
  SetCurrentForm(chosen);
  MCInspectorFormPage::UpdatePage();
}

void PCsqFlow::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  if (!IsFlow(event)) return;
  MCInspectorFormPage::UpdateEvent(event, commands);
}

BEGIN_MESSAGE_MAP(PCsqFlowDefault, MCInspectorForm)
ON_CONTROL(MCTimeEdit::kChanged, IDC_FL_TIME, OnChangeField0)
ON_BN_CLICKED(IDC_FL_IGNORE, OnChangeField1)
END_MESSAGE_MAP()

PCsqFlowDefault::PCsqFlowDefault(MCInspectorPage* page, UINT templateId, int fields)
    : PCsqForm(page, templateId ? templateId : (UINT)IDD_FLOW_DEFAULT, fields) {}

BOOL PCsqFlowDefault::InitForm() {
  MCInspectorForm::InitForm();
  m_wndTime.SubclassTimeEdit(IDC_FL_TIME, this, 1, MCSpinEdit::kShowSpin);
  m_wndIgnore.SubclassCheckBox(IDC_FL_IGNORE, this);
  if (IsRepeatForm()) {
    m_wndRepetitions.SubclassSpinEdit(IDC_FL_REPETITIONS, this, 0);
    m_wndRepetitions.SetRange(0, 10000);
  }
  return TRUE;
}

void PCsqFlowDefault::UpdateForm() {
  MCInspectorForm::UpdateForm();
  m_states.Reset();
  m_time = MCTime::TimeZero();
  m_nIgnore = m_nRepetitions = 0;
  if (!m_pEventList) return;
  for (POSITION pos = m_pEventList->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* event = m_pEventList->GetNext(pos);
    if (!PCsqFlow::IsFlow(event)) continue;
    // The time is merged before the engine data is looked up, so an element without such data
    // still counts for the time field.
    m_states.Merge(kFlTime, m_time, enginepage::TimeOf(event));
    DCsqFlowControl* data = PCsqFlow::FlowData(event);
    if (!data) continue;
    // The box shows the opposite of the stored flag: enabled gives 0, disabled gives 1. The value
    // 2 marks a selection that disagrees and is shown as the third state.
    if (m_states.Merge(kFlIgnore, m_nIgnore, data->IsEnabled() ? 0 : 1)) m_nIgnore = 2;
    if (IsRepeatForm()) m_states.Merge(kFlRepetitions, m_nRepetitions, (int)data->GetNumRepetitions());
  }
}

void PCsqFlowDefault::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  if (!m_wndTime.m_hWnd || !m_wndIgnore.m_hWnd) return;
  const BOOL repeat = IsRepeatForm() && m_wndRepetitions.m_hWnd;
  if (pDX->m_bSaveAndValidate) {
    if (m_states.Get(kFlTime) == MCFieldStates::kChanged) DDX_MCTimeEdit(pDX, IDC_FL_TIME, m_time);
    if (m_states.Get(kFlIgnore) == MCFieldStates::kChanged) {
      m_nIgnore = m_wndIgnore.GetCheck();
      // Left in its third state, the flag is not written.
      if (m_nIgnore == BST_INDETERMINATE)
        m_states.Set(kFlIgnore, IsRepeatForm() ? MCFieldStates::kMixed : MCFieldStates::kUnset);
    }
    if (repeat && m_states.Get(kFlRepetitions) == MCFieldStates::kChanged) {
      // Read into a local first: DDV_MinMaxInt throws when the count is out of range, and
      // m_nRepetitions then keeps its former value.
      int count = 0;
      DDX_Text(pDX, IDC_FL_REPETITIONS, count);
      DDV_MinMaxInt(pDX, count, 0, 10000);
      m_nRepetitions = count;
    }
    return;
  }
  // The mark is taken off, the value put in, and the mark set again just for a mixed field, so
  // none is left over from an earlier selection.
  m_wndTime.SetIndeterminate(FALSE);
  DDX_MCTimeEdit(pDX, IDC_FL_TIME, m_time);
  if (m_states.Get(kFlTime) == MCFieldStates::kMixed) m_wndTime.SetIndeterminate(TRUE);
  m_wndIgnore.SetIndeterminate(m_nIgnore == 2);
  m_wndIgnore.SetCheck(m_nIgnore == 2 ? BST_INDETERMINATE : m_nIgnore ? BST_CHECKED : BST_UNCHECKED);
  if (repeat) {
    m_wndRepetitions.SetIndeterminate(FALSE);
    DDX_MCSpinEdit(pDX, IDC_FL_REPETITIONS, m_nRepetitions);
    if (m_states.Get(kFlRepetitions) == MCFieldStates::kMixed) m_wndRepetitions.SetIndeterminate(TRUE);
  }
}

void PCsqFlowDefault::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  MCInspectorForm::UpdateEvent(event, commands);
  if (m_states.Get(kFlTime) == MCFieldStates::kChanged) enginepage::EditTime(event, m_time, commands);
  const BOOL ignore = m_states.Get(kFlIgnore) == MCFieldStates::kChanged;
  const BOOL count = IsRepeatForm() && m_states.Get(kFlRepetitions) == MCFieldStates::kChanged;
  DCsqFlowControl* data = PCsqFlow::FlowData(event);
  // The time is already dealt with here, so missing engine data holds back the flag and the count
  // only.
  if ((!ignore && !count) || !data) return;
  auto* command = static_cast<CCEditData*>(commands.GetCommand(23, RUNTIME_CLASS(CCEditData)));
  CCEditDataItem* item = command ? command->EditData(data, 0) : nullptr;
  auto* copy = item ? dynamic_cast<DCsqFlowControl*>(item->GetNewData()) : nullptr;
  if (!copy) return;
  // Turned back from ignore to enabled: a checked box (1) stores 0, an unchecked one (0) stores 1.
  if (ignore) copy->SetEnabled(m_nIgnore ? 0 : 1);
  // The limit of 10000 checked in DoDataExchange fits an unsigned short, so the cast loses
  // nothing.
  if (count) copy->SetNumRepetitions((unsigned short)m_nRepetitions);
}

BEGIN_MESSAGE_MAP(PCsqFlowRepeat, PCsqFlowDefault)
ON_CONTROL(MCSpinEdit::kChanged, IDC_FL_REPETITIONS, OnChangeField2)
END_MESSAGE_MAP()

PCsqFlowRepeat::PCsqFlowRepeat(MCInspectorPage* page) : PCsqFlowDefault(page, IDD_FLOW_REPEAT, 3) {}
