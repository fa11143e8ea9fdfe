// The dynamic performance page and its forms: a constant dynamic sets one
// MIDI value at its time; a changing one moves from a value to another over
// its length, through the anchor points of its envelope.
#include "inspector/PCsqDynamic.h"

#include "inspector/EnginePageIds.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/registry/EventRegistry.h"
#include "sequencer/CSequence.h"

namespace {
// These indices have to agree with the numbered handlers in the message maps (kD1Value is
// OnChangeField1, kD2From is OnChangeField3) and with the field counts 2 and 5 that the form
// constructors pass on.
enum { kD1Time = 0, kD1Value = 1 };
enum { kD2Start = 0, kD2Length = 1, kD2Stop = 2, kD2From = 3, kD2To = 4 };
}  // namespace

// ---------------------------------------------------------------------------
// The page

IMPLEMENT_DYNCREATE(PCsqDynamic, MCInspectorFormPage)

PCsqDynamic::PCsqDynamic() : PCsqFormPage(IDD_DYNAMIC_PAGE, IDC_DYNAMIC_FORM) {
  SetForm(kConstant, new PCsqDynamic1(this));
  SetForm(kChanging, new PCsqDynamic2(this));
}

// Both forms use this test too, so the page and its forms agree on which events count as dynamics.
ECDynamic* PCsqDynamic::DynamicOf(ECBase* event) {
  return event && event->GetEventId() == 21 ? dynamic_cast<ECDynamic*>(event) : nullptr;
}

// Picks the form from the lengths in the selection: a dynamic with no length or a zero one is
// constant, a longer one is changing. Two of length zero choose kConstant; if a third has a
// positive length, the result is -1 and neither form is chosen. Events that are not dynamics have
// no say.
void PCsqDynamic::UpdatePage() {
  int chosen = -1;
  if (MCInspectorEvents* events = GetEventList())
    for (POSITION pos = events->GetHeadPosition(); pos;) {
      ECDynamic* dynamic = DynamicOf(events->GetNext(pos));
      if (!dynamic) continue;
      MCTime* length = dynamic->GetDuration();
      const int form = length && *length > MCTime::TimeZero() ? kChanging : kConstant;
      if (chosen == -1) {
        chosen = form;
      } else if (form != chosen) {
        chosen = -1;
        // Here -1 means that the forms differ, but at the top of the loop it means that none was
        // chosen yet. Without the break the next dynamic would choose a form again.
        break;
      }
    }
  SetCurrentForm(chosen);
  MCInspectorFormPage::UpdatePage();
}

// Other events stop here, before the base class sees them; PCsqDynamic1::UpdateEvent makes no such
// check of its own.
void PCsqDynamic::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  if (!DynamicOf(event)) return;
  MCInspectorFormPage::UpdateEvent(event, commands);
}

// ---------------------------------------------------------------------------
// Constant dynamic

BEGIN_MESSAGE_MAP(PCsqDynamic1, MCInspectorForm)
ON_CONTROL(MCTimeEdit::kChanged, IDC_D1_TIME, OnChangeField0)
ON_CONTROL(MCSpinEdit::kChanged, IDC_D1_VALUE, OnChangeField1)
ON_COMMAND_RANGE(ID_DYNAMIC_LEVEL_FIRST, ID_DYNAMIC_LEVEL_LAST, OnLevel)
END_MESSAGE_MAP()

PCsqDynamic1::PCsqDynamic1(MCInspectorPage* page) : PCsqForm(page, IDD_DYNAMIC_CONSTANT, 2) {}

BOOL PCsqDynamic1::InitForm() {
  MCInspectorForm::InitForm();
  m_wndTime.SubclassTimeEdit(IDC_D1_TIME, this, 1, MCSpinEdit::kShowSpin);
  m_wndValue.SubclassSpinEdit(IDC_D1_VALUE, this, 0);
  m_wndValue.SetRange(0, 127);
  m_wndLevels.SubclassDlgItem(IDC_D1_LEVELS, this);
  // The popup's items arrive as the ID_DYNAMIC_LEVEL commands that OnLevel handles.
  enginepage::AttachPopup(m_wndLevels, m_menu, IDR_DYNAMIC_LEVELS);
  return TRUE;
}

// Time and value start from zero, so a form without an event list or without dynamics shows zeros
// and not the values of an earlier selection.
void PCsqDynamic1::UpdateForm() {
  MCInspectorForm::UpdateForm();
  m_states.Reset();
  m_time = MCTime::TimeZero();
  m_nValue = 0;
  if (!m_pEventList) return;
  for (POSITION pos = m_pEventList->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECDynamic* dynamic = PCsqDynamic::DynamicOf(m_pEventList->GetNext(pos));
    if (!dynamic) continue;
    m_states.Merge(kD1Time, m_time, enginepage::TimeOf(dynamic));
    m_states.Merge(kD1Value, m_nValue, (int)dynamic->GetValue());
  }
}

void PCsqDynamic1::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  if (!m_wndTime.m_hWnd || !m_wndValue.m_hWnd) return;
  // Only edited boxes are read. A mixed box that was left alone must not put one common value into
  // the member as if it had been entered.
  if (pDX->m_bSaveAndValidate) {
    if (m_states.Get(kD1Time) == MCFieldStates::kChanged) DDX_MCTimeEdit(pDX, IDC_D1_TIME, m_time);
    if (m_states.Get(kD1Value) == MCFieldStates::kChanged) DDX_MCSpinEdit(pDX, IDC_D1_VALUE, m_nValue);
    return;
  }
  m_wndTime.SetIndeterminate(FALSE);
  m_wndValue.SetIndeterminate(FALSE);
  DDX_MCTimeEdit(pDX, IDC_D1_TIME, m_time);
  DDX_MCSpinEdit(pDX, IDC_D1_VALUE, m_nValue);
  if (m_states.Get(kD1Time) == MCFieldStates::kMixed) m_wndTime.SetIndeterminate(TRUE);
  if (m_states.Get(kD1Value) == MCFieldStates::kMixed) m_wndValue.SetIndeterminate(TRUE);
}

// The distance from the first command id is the level number: ID_DYNAMIC_LEVEL_FIRST + 3 asks
// GetDynamicValue for level 3. SetIndeterminate(FALSE) comes first because the box may stand for a
// mixed selection, and OnChange is called so that the pick is handled as a change of the box.
void PCsqDynamic1::OnLevel(UINT id) {
  m_wndValue.SetIndeterminate(FALSE);
  m_wndValue.SetValue(GetDynamicValue((int)(id - ID_DYNAMIC_LEVEL_FIRST)));
  m_wndValue.OnChange();
}

// Time and value are edited separately, so changing one leaves the other as it is in each dynamic,
// even where the selection differs.
void PCsqDynamic1::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  MCInspectorForm::UpdateEvent(event, commands);
  if (m_states.Get(kD1Time) == MCFieldStates::kChanged) enginepage::EditTime(event, m_time, commands);
  if (m_states.Get(kD1Value) == MCFieldStates::kChanged)
    if (auto* copy = enginepage::EditedCopy<ECDynamic>(event, commands)) copy->SetValue((float)m_nValue);
}

// ---------------------------------------------------------------------------
// Changing dynamic

BEGIN_MESSAGE_MAP(PCsqDynamic2, MCInspectorForm)
ON_CONTROL(MCTimeEdit::kChanged, IDC_D2_START, OnChangeStart)
ON_CONTROL(MCTimeEdit::kChanged, IDC_D2_LENGTH, OnChangeLength)
ON_CONTROL(MCTimeEdit::kChanged, IDC_D2_STOP, OnChangeStop)
ON_CONTROL(MCSpinEdit::kChanged, IDC_D2_FROM, OnChangeField3)
ON_CONTROL(MCSpinEdit::kChanged, IDC_D2_TO, OnChangeField4)
ON_COMMAND_RANGE(ID_NOTE_VALUE_FIRST, ID_NOTE_VALUE_LAST, OnNoteValue)
ON_COMMAND_RANGE(ID_DYNAMIC_LEVEL_FIRST, ID_DYNAMIC_LEVEL_LAST, OnLevel)
END_MESSAGE_MAP()

PCsqDynamic2::PCsqDynamic2(MCInspectorPage* page) : PCsqForm(page, IDD_DYNAMIC_CHANGING, 5) {}

// Null when the form has no document; the helpers that relate start, length and stop are handed
// this result as it is.
CSequence* PCsqDynamic2::Sequence() { return m_pDocument ? m_pDocument->GetSequence() : nullptr; }

BOOL PCsqDynamic2::InitForm() {
  MCInspectorForm::InitForm();
  m_wndStart.SubclassTimeEdit(IDC_D2_START, this, 1, MCSpinEdit::kShowSpin);
  m_wndLength.SubclassTimeEdit(IDC_D2_LENGTH, this, 5, MCSpinEdit::kShowSpin);
  m_wndLength.SetShowDuration(TRUE);
  m_wndStop.SubclassTimeEdit(IDC_D2_STOP, this, 1, MCSpinEdit::kShowSpin);
  m_wndFrom.SubclassSpinEdit(IDC_D2_FROM, this, 0);
  m_wndFrom.SetRange(0, 127);
  m_wndTo.SubclassSpinEdit(IDC_D2_TO, this, 0);
  m_wndTo.SetRange(0, 127);
  m_wndNoteValues.SubclassDlgItem(IDC_D2_NOTE_VALUES, this);
  m_wndFromLevels.SubclassDlgItem(IDC_D2_FROM_LEVELS, this);
  m_wndToLevels.SubclassDlgItem(IDC_D2_TO_LEVELS, this);
  enginepage::AttachPopup(m_wndNoteValues, m_noteMenu, IDR_NOTE_VALUES);
  enginepage::AttachPopup(m_wndFromLevels, m_fromMenu, IDR_DYNAMIC_LEVELS);
  enginepage::AttachPopup(m_wndToLevels, m_toMenu, IDR_DYNAMIC_LEVELS);
  return TRUE;
}

// Start and length come from the dynamic itself and the stop is worked out from them, while the
// two values come from the ends of its envelope.
void PCsqDynamic2::UpdateForm() {
  MCInspectorForm::UpdateForm();
  m_states.Reset();
  m_start = m_length = m_stop = MCTime::TimeZero();
  m_nFrom = m_nTo = 0;
  if (!m_pEventList) return;
  for (POSITION pos = m_pEventList->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECDynamic* dynamic = PCsqDynamic::DynamicOf(m_pEventList->GetNext(pos));
    if (!dynamic) continue;
    const MCTime start = enginepage::TimeOf(dynamic);
    MCTime* duration = dynamic->GetDuration();
    const MCTime length = duration ? *duration : MCTime::TimeZero();
    m_states.Merge(kD2Start, m_start, start);
    m_states.Merge(kD2Length, m_length, length);
    // Taken to musical time first: a bar/beat/tick sum would be 0.
    m_states.Merge(kD2Stop, m_stop, PCsqPage::StopTime(Sequence(), start, length));
    CTypedPtrList<MCEventList, ECBase*> anchors;
    // A dynamic without anchors still counts for start, length and stop, which are merged above,
    // but adds nothing to the two values.
    if (!dynamic->GetAnchorList(anchors)) continue;
    auto* head = dynamic_cast<ECEnvPoint*>(anchors.GetHead());
    auto* tail = dynamic_cast<ECEnvPoint*>(anchors.GetTail());
    // Only the first and last anchor points are shown; points between them do not affect the form.
    if (head) m_states.Merge(kD2From, m_nFrom, (int)head->GetValue());
    if (tail) m_states.Merge(kD2To, m_nTo, (int)tail->GetValue());
  }
}

void PCsqDynamic2::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  if (!m_wndStart.m_hWnd) return;
  struct Time {
    int id, field;
    MCTimeEdit& edit;
    MCTime& value;
  };
  struct Spin {
    int id, field;
    MCSpinEdit& edit;
    int& value;
  };
  // The rows hold references, so an exchange through a row writes straight into the form's
  // members.
  const Time times[] = {{IDC_D2_START, kD2Start, m_wndStart, m_start},
                        {IDC_D2_LENGTH, kD2Length, m_wndLength, m_length},
                        {IDC_D2_STOP, kD2Stop, m_wndStop, m_stop}};
  const Spin spins[] = {{IDC_D2_FROM, kD2From, m_wndFrom, m_nFrom}, {IDC_D2_TO, kD2To, m_wndTo, m_nTo}};
  if (pDX->m_bSaveAndValidate) {
    for (const Time& t : times)
      if (m_states.Get(t.field) == MCFieldStates::kChanged) DDX_MCTimeEdit(pDX, t.id, t.value);
    for (const Spin& s : spins)
      if (m_states.Get(s.field) == MCFieldStates::kChanged) DDX_MCSpinEdit(pDX, s.id, s.value);
    return;
  }
  // Filling the time boxes can raise the same notifications as typing. While this flag is set, the
  // start, length and stop handlers return at once, so loading a selection neither recomputes the
  // members nor marks them as edited.
  m_bDeriving = TRUE;
  for (const Time& t : times) {
    t.edit.SetIndeterminate(FALSE);
    DDX_MCTimeEdit(pDX, t.id, t.value);
    if (m_states.Get(t.field) == MCFieldStates::kMixed) t.edit.SetIndeterminate(TRUE);
  }
  for (const Spin& s : spins) {
    s.edit.SetIndeterminate(FALSE);
    DDX_MCSpinEdit(pDX, s.id, s.value);
    if (m_states.Get(s.field) == MCFieldStates::kMixed) s.edit.SetIndeterminate(TRUE);
  }
  m_bDeriving = FALSE;
}

// Brings the stop in line with m_start and m_length, so callers have to update those members
// first. The flag goes along because the stop box has a change handler of its own.
void PCsqDynamic2::ShowStop() { PCsqPage::ShowSpanStop(Sequence(), m_start, m_length, m_stop, m_wndStop, m_bDeriving); }

// Moving the start keeps the length and shifts the stop. Only the start is reported, so lengths
// that differ across the selection stay mixed and UpdateEvent leaves them alone.
void PCsqDynamic2::OnChangeStart() {
  if (m_bDeriving) return;
  m_start = m_wndStart.GetTimeValue();
  ShowStop();
  OnFieldChanged(kD2Start);
}

// The start stays and the stop follows, so both length and stop are reported as changed.
void PCsqDynamic2::OnChangeLength() {
  if (m_bDeriving) return;
  m_length = m_wndLength.GetTimeValue();
  ShowStop();
  OnFieldChanged(kD2Length);
  OnFieldChanged(kD2Stop);
}

// Works the other way round from the two handlers above: the stop is the input and the length is
// derived from it, with the start held. The length has to be reported as well, since UpdateEvent
// stores a length and not a stop.
void PCsqDynamic2::OnChangeStop() {
  if (m_bDeriving) return;
  PCsqPage::SpanLengthFromStop(Sequence(), m_start, m_wndStop, m_stop, m_length, m_wndLength, m_bDeriving);
  OnFieldChanged(kD2Length);
  OnFieldChanged(kD2Stop);
}

void PCsqDynamic2::OnNoteValue(UINT id) {
  // If the helper returns false, nothing is recomputed or reported.
  if (!PCsqPage::SpanLengthFromNoteValue(id, m_wndLength, m_length)) return;
  ShowStop();
  OnFieldChanged(kD2Length);
  OnFieldChanged(kD2Stop);
}

// Both level menus send the same command ids, so the id cannot tell which value is meant. The pick
// goes to the "to" box unless the "from" button is the one with its menu open.
void PCsqDynamic2::OnLevel(UINT id) {
  // The button whose menu is open reports a non-zero state.
  MCSpinEdit& edit = m_wndFromLevels.m_hWnd && m_wndFromLevels.GetState() ? m_wndFrom : m_wndTo;
  edit.SetIndeterminate(FALSE);
  edit.SetValue(GetDynamicValue((int)(id - ID_DYNAMIC_LEVEL_FIRST)));
  edit.OnChange();
}

void PCsqDynamic2::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  MCInspectorForm::UpdateEvent(event, commands);
  ECDynamic* dynamic = PCsqDynamic::DynamicOf(event);
  if (!dynamic) return;
  // An edit of the start, length or stop writes both the start and the length,
  // except a field that differs across the selection and was not edited: it
  // shows only the first element's value.
  const int start = m_states.Get(kD2Start), length = m_states.Get(kD2Length);
  if (start == MCFieldStates::kChanged || length == MCFieldStates::kChanged ||
      m_states.Get(kD2Stop) == MCFieldStates::kChanged) {
    if (start != MCFieldStates::kMixed) enginepage::EditTime(event, m_start, commands);
    // If two dynamics differ in length and only the start is edited, the length state is kMixed:
    // both get the new start and keep their own lengths. An edit of the stop has marked the length
    // as changed, so it is written here.
    if (length != MCFieldStates::kMixed) enginepage::EditDuration(event, m_length, commands);
  }
  const BOOL from = m_states.Get(kD2From) == MCFieldStates::kChanged;
  const BOOL to = m_states.Get(kD2To) == MCFieldStates::kChanged;
  if (!from && !to) return;
  CTypedPtrList<MCEventList, ECBase*> anchors;
  if (!dynamic->GetAnchorList(anchors)) return;
  // The values belong to the anchor points, so the edit is made on a copy of the first or last
  // point and not on the dynamic. Points between them keep their values.
  if (from)
    if (auto* copy = enginepage::EditedCopy<ECEnvPoint>(anchors.GetHead(), commands)) copy->SetValue((float)m_nFrom);
  if (to)
    if (auto* copy = enginepage::EditedCopy<ECEnvPoint>(anchors.GetTail(), commands)) copy->SetValue((float)m_nTo);
}
