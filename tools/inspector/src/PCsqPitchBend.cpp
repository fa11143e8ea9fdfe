// The pitch-bend performance page: time and value of pitch-bend points.
#include "inspector/PCsqPitchBend.h"

#include "inspector/EnginePageIds.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/kinds/ECMidiPoint.h"

// Shows the time and value of the selected pitch-bend points and writes edits back through
// commands. UpdatePage merges the points into one value and one state per field, and
// DoDataExchange carries these to the controls. On the way back only fields marked as changed are
// read, and UpdateEvent issues commands for those alone, so an untouched or mixed field leaves
// each point as it is.
IMPLEMENT_DYNCREATE(PCsqPitchBend, PCsqPage)

BEGIN_MESSAGE_MAP(PCsqPitchBend, PCsqPage)
ON_CONTROL(MCTimeEdit::kChanged, IDC_PB_TIME, OnChangeField0)
ON_CONTROL(MCSpinEdit::kChanged, IDC_PB_VALUE, OnChangeField1)
END_MESSAGE_MAP()

namespace {
enum { kPbTime = 0, kPbValue = 1 };
ECPitchBend* PitchBendOf(ECBase* event) {
  // Both the event id and the class must fit; other events give null, which the callers use to
  // skip them.
  return event && event->GetEventId() == 45 ? dynamic_cast<ECPitchBend*>(event) : nullptr;
}
}  // namespace

PCsqPitchBend::PCsqPitchBend() : PCsqPage(IDD_PITCH_BEND_PAGE, 2) {}

BOOL PCsqPitchBend::InitPage() {
  BOOL result = PCsqPage::InitPage();
  if (!result) return result;
  m_wndTime.SubclassTimeEdit(IDC_PB_TIME, this, 1, MCSpinEdit::kShowSpin);
  m_wndValue.SubclassSpinEdit(IDC_PB_VALUE, this, MCSpinEdit::kShowSpin);
  // This is the signed 14-bit range of MIDI pitch bend, with 0 as the centre.
  m_wndValue.SetRange(-8192, 8191);
  return result;
}

void PCsqPitchBend::UpdatePage() {
  PCsqPage::UpdatePage();
  m_states.Reset();
  m_time = MCTime::TimeZero();
  m_nValue = -1;
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  // Once both fields are mixed no further point can alter what is shown, so the walk stops early.
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECPitchBend* point = PitchBendOf(events->GetNext(pos));
    if (!point) continue;
    MCTime* time = point->GetTime();
    m_states.Merge(kPbTime, m_time, time ? *time : MCTime::TimeZero());
    m_states.Merge(kPbValue, m_nValue, (int)point->GetValue());
  }
}

void PCsqPitchBend::DoDataExchange(CDataExchange* pDX) {
  PCsqPage::DoDataExchange(pDX);
  if (!m_wndTime.m_hWnd || !m_wndValue.m_hWnd) return;
  if (pDX->m_bSaveAndValidate) {
    // Reading a mixed field would take its blank control for a value, so only fields the user
    // changed are read.
    if (m_states.Get(kPbTime) == MCFieldStates::kChanged) DDX_MCTimeEdit(pDX, IDC_PB_TIME, m_time);
    if (m_states.Get(kPbValue) == MCFieldStates::kChanged) DDX_MCSpinEdit(pDX, IDC_PB_VALUE, m_nValue);
    return;
  }
  // The indeterminate look is cleared before the values are written and set again afterwards for
  // mixed fields, so a mark from an earlier selection does not linger.
  m_wndTime.SetIndeterminate(FALSE);
  m_wndValue.SetIndeterminate(FALSE);
  DDX_MCTimeEdit(pDX, IDC_PB_TIME, m_time);
  DDX_MCSpinEdit(pDX, IDC_PB_VALUE, m_nValue);
  if (m_states.Get(kPbTime) == MCFieldStates::kMixed) m_wndTime.SetIndeterminate(TRUE);
  if (m_states.Get(kPbValue) == MCFieldStates::kMixed) m_wndValue.SetIndeterminate(TRUE);
}

void PCsqPitchBend::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  if (!PitchBendOf(event)) return;
  PCsqPage::UpdateEvent(event, commands);
  if (m_states.Get(kPbTime) == MCFieldStates::kChanged) {
    auto* command = static_cast<CCEditTime*>(commands.GetCommand(29, RUNTIME_CLASS(CCEditTime)));
    MCTime time = m_time;
    if (command) command->EditTime(event, &time);
  }
  if (m_states.Get(kPbValue) == MCFieldStates::kChanged) {
    auto* command = static_cast<CCEdit*>(commands.GetCommand(21, RUNTIME_CLASS(CCEdit)));
    CCEditItem* item = command ? command->EditEvent(event) : nullptr;
    // The value is set on the command's new copy of the point, not on the event itself, which
    // leaves the change to be made by the command.
    if (auto* copy = item ? dynamic_cast<ECPitchBend*>(item->GetNewEvent()) : nullptr) copy->SetValue((float)m_nValue);
  }
}
