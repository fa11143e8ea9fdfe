// The control change performance page: the time and value of control
// changes and pedals, with their controller shown.
#include "inspector/PCsqControlChange.h"

#include "inspector/EnginePageIds.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/registry/EventRegistry.h"

// Edits the time and value of the selected control events and shows their controller as text.
// UpdatePage merges the three fields over the selection, DoDataExchange fills the boxes or reads
// back the changed ones, and UpdateEvent turns changed fields into commands for one event.
// IsControlEvent guards both the merge and the edit, so other events in the selection are passed
// over. A second page, with a dialog of its own, stands at the end.
IMPLEMENT_DYNCREATE(PCsqControlChange, PCsqPage)

BEGIN_MESSAGE_MAP(PCsqControlChange, PCsqPage)
ON_CONTROL(MCTimeEdit::kChanged, IDC_CC_TIME, OnChangeField0)
ON_CONTROL(MCSpinEdit::kChanged, IDC_CC_VALUE, OnChangeField1)
END_MESSAGE_MAP()

namespace {
// The first two indices match OnChangeField0 and OnChangeField1 in the message map. The controller
// has no handler, as it is shown but not edited; it is merged to find out whether the selection
// agrees on it.
enum { kCcTime = 0, kCcValue = 1, kCcController = 2 };
}  // namespace

PCsqControlChange::PCsqControlChange() : PCsqPage(IDD_CONTROL_CHANGE_PAGE, 3) {}

// The type check after the id check is what makes the static_cast in UpdatePage valid.
BOOL PCsqControlChange::IsControlEvent(ECBase* event) {
  if (!event) return FALSE;
  const int id = event->GetEventId();
  return (id == 18 || id == 43) && dynamic_cast<ECControlChange*>(event) != nullptr;
}

BOOL PCsqControlChange::InitPage() {
  BOOL result = PCsqPage::InitPage();
  if (!result) return result;
  m_wndTime.SubclassTimeEdit(IDC_CC_TIME, this, 1, MCSpinEdit::kShowSpin);
  m_wndValue.SubclassSpinEdit(IDC_CC_VALUE, this, 0);
  m_wndValue.SetRange(0, 127);
  return result;
}

void PCsqControlChange::UpdatePage() {
  PCsqPage::UpdatePage();
  m_states.Reset();
  m_time = MCTime::TimeZero();
  // -1 stands for "no value", since 0 is a real value and a real controller number.
  m_nValue = m_nController = -1;
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* event = events->GetNext(pos);
    if (!IsControlEvent(event)) continue;
    auto* control = static_cast<ECControlChange*>(event);
    MCTime* time = control->GetTime();
    m_states.Merge(kCcTime, m_time, time ? *time : MCTime::TimeZero());
    m_states.Merge(kCcValue, m_nValue, (int)control->GetValue());
    // A controller that differs within the selection goes back to -1, which DoDataExchange shows
    // as empty text.
    if (m_states.Merge(kCcController, m_nController, (int)control->GetControllerNum())) m_nController = -1;
  }
}

void PCsqControlChange::DoDataExchange(CDataExchange* pDX) {
  PCsqPage::DoDataExchange(pDX);
  if (!m_wndTime.m_hWnd || !m_wndValue.m_hWnd) return;
  if (pDX->m_bSaveAndValidate) {
    if (m_states.Get(kCcTime) == MCFieldStates::kChanged) DDX_MCTimeEdit(pDX, IDC_CC_TIME, m_time);
    if (m_states.Get(kCcValue) == MCFieldStates::kChanged) DDX_MCSpinEdit(pDX, IDC_CC_VALUE, m_nValue);
    return;
  }
  m_wndTime.SetIndeterminate(FALSE);
  m_wndValue.SetIndeterminate(FALSE);
  DDX_MCTimeEdit(pDX, IDC_CC_TIME, m_time);
  // The box starts at 0, so -1 is shown as 0; m_nValue itself stays -1.
  int value = m_nValue < 0 ? 0 : m_nValue;
  DDX_MCSpinEdit(pDX, IDC_CC_VALUE, value);
  // Mixed fields are marked after the values are written, so the boxes end up indeterminate.
  if (m_states.Get(kCcTime) == MCFieldStates::kMixed) m_wndTime.SetIndeterminate(TRUE);
  if (m_states.Get(kCcValue) == MCFieldStates::kMixed) m_wndValue.SetIndeterminate(TRUE);
  const CString controller = m_nController < 0 ? CString() : GetControllerString((BYTE)m_nController, 2);
  SetDlgItemText(IDC_CC_CONTROLLER, controller);
}

void PCsqControlChange::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  if (!IsControlEvent(event)) return;
  PCsqPage::UpdateEvent(event, commands);
  if (m_states.Get(kCcTime) == MCFieldStates::kChanged) {
    auto* command = static_cast<CCEditTime*>(commands.GetCommand(29, RUNTIME_CLASS(CCEditTime)));
    // EditTime takes a pointer, so it gets a local copy and m_time stays the same for the next
    // event.
    MCTime time = m_time;
    if (command) command->EditTime(event, &time);
  }
  if (m_states.Get(kCcValue) == MCFieldStates::kChanged) {
    auto* command = static_cast<CCEdit*>(commands.GetCommand(21, RUNTIME_CLASS(CCEdit)));
    CCEditItem* item = command ? command->EditEvent(event) : nullptr;
    if (auto* copy = item ? dynamic_cast<ECControlChange*>(item->GetNewEvent()) : nullptr)
      copy->SetValue((float)m_nValue);
  }
}

IMPLEMENT_DYNCREATE(PCsqChannelMode, MCInspectorPage)

PCsqChannelMode::PCsqChannelMode() : MCInspectorPage(IDD_CHANNEL_MODE_PAGE) {}
