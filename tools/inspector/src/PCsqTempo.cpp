// The tempo page and its forms: a constant tempo (time and beats per
// minute), a gradual change (start, length, stop, tempo from and to) and a
// pause (time and length in percent).
#include "inspector/PCsqTempo.h"

#include "inspector/EnginePageIds.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/registry/EventRegistry.h"
#include "sequencer/CSequence.h"

namespace {

// Picks one of three forms to suit the selected tempo events, and lets that form show and edit
// them. PCsqTempo::UpdatePage chooses the form from the tempo types, with none for a mixed
// selection. A form's UpdateForm merges the events into its members and m_states, DoDataExchange
// moves those to and from the controls, and UpdateEvent writes the changed fields to each event
// through commands. Controls that depend on one another, such as length and stop or percent and
// slider, are kept in step by the change handlers, with a flag that stops them from answering
// their own updates.
enum { kTcTime = 0, kTcTempo = 1 };
// Stop is derived from start and length: it has a state of its own, but UpdateEvent uses that as a
// sign to write the other two and does not write the stop itself.
enum { kTgStart = 0, kTgLength = 1, kTgStop = 2, kTgFrom = 3, kTgTo = 4 };
enum { kTpTime = 0, kTpPercent = 1 };

using enginepage::EditedCopy;
using enginepage::TimeOf;

}  // namespace

// ---------------------------------------------------------------------------
// The page

IMPLEMENT_DYNCREATE(PCsqTempo, MCInspectorFormPage)

PCsqTempo::PCsqTempo() : PCsqFormPage(IDD_TEMPO_PAGE, IDC_TEMPO_FORM) {
  // The forms are registered under the values FormOfType returns, so UpdatePage can hand its
  // result straight to SetCurrentForm.
  SetForm(kConstant, new PCsqTempoConstant(this));
  SetForm(kGradual, new PCsqTempoGradual(this));
  SetForm(kPause, new PCsqTempoPause(this));
}

// Sorts by inclusive ranges, so it depends on the order of the ECTempo type values: a type added
// between two ends joins that form. Type 29 goes to the pause form as well, and whatever matches
// neither test is treated as a constant tempo.
int PCsqTempo::FormOfType(int type) {
  if (type >= ECTempo::kAccelerando && type <= ECTempo::kRitardando) return kGradual;
  if ((type >= ECTempo::kPause && type <= ECTempo::kLongPause) || type == 29) return kPause;
  return kConstant;
}

// Null for a null event or one that is not a tempo. The page and its forms use this test to pass
// over other events in a selection.
ECTempo* PCsqTempo::TempoOf(ECBase* event) {
  return event && event->GetEventId() == 57 ? dynamic_cast<ECTempo*>(event) : nullptr;
}

void PCsqTempo::UpdatePage() {
  int chosen = -1;
  if (MCInspectorEvents* events = GetEventList())
    for (POSITION pos = events->GetHeadPosition(); pos;) {
      ECTempo* tempo = TempoOf(events->GetNext(pos));
      if (!tempo) continue;
      const int form = FormOfType(tempo->GetTempoType());
      if (chosen == -1) {
        chosen = form;
      } else if (form != chosen) {
        // The loop has to end here. With constant, pause, constant, going on after the reset to -1
        // would let the third event choose the constant form for a mixed selection.
        chosen = -1;
        break;
      }
    }
  // Comes before the base update, so that the update runs with the form that fits this selection.
  SetCurrentForm(chosen);
  MCInspectorFormPage::UpdatePage();
}

void PCsqTempo::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  if (!TempoOf(event)) return;
  MCInspectorFormPage::UpdateEvent(event, commands);
}

// ---------------------------------------------------------------------------
// Constant tempo

BEGIN_MESSAGE_MAP(PCsqTempoConstant, MCInspectorForm)
ON_CONTROL(MCTimeEdit::kChanged, IDC_TC_TIME, OnChangeField0)
ON_CONTROL(MCSpinEdit::kChanged, IDC_TC_TEMPO, OnChangeField1)
ON_COMMAND_RANGE(ID_TEMPO_MARKING_FIRST, ID_TEMPO_MARKING_LAST, OnMarking)
END_MESSAGE_MAP()

PCsqTempoConstant::PCsqTempoConstant(MCInspectorPage* page) : PCsqForm(page, IDD_TEMPO_CONSTANT, 2) {}

BOOL PCsqTempoConstant::InitForm() {
  MCInspectorForm::InitForm();
  m_wndTime.SubclassTimeEdit(IDC_TC_TIME, this, 1, MCSpinEdit::kShowSpin);
  m_wndTempo.SubclassSpinEdit(IDC_TC_TEMPO, this, MCSpinEdit::kShowSpin);
  // The gradual form sets the same limits for its two tempos.
  m_wndTempo.SetRange(20, 400);
  m_wndMarkings.SubclassDlgItem(IDC_TC_MARKINGS, this);
  enginepage::AttachPopup(m_wndMarkings, m_menu, IDR_TEMPO_MARKINGS);
  return TRUE;
}

void PCsqTempoConstant::UpdateForm() {
  MCInspectorForm::UpdateForm();
  m_states.Reset();
  m_time = MCTime::TimeZero();
  m_nTempo = 0;
  m_fBeat = 1.0f;
  if (!m_pEventList) return;
  BOOL first = TRUE;
  for (POSITION pos = m_pEventList->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* event = m_pEventList->GetNext(pos);
    ECTempo* tempo = PCsqTempo::TempoOf(event);
    if (!tempo) continue;
    // The beat of the first tempo event is kept for UpdateEvent, which passes it to SetTempo
    // together with the edited number for each event.
    if (first) m_fBeat = tempo->GetBeat();
    first = FALSE;
    m_states.Merge(kTcTime, m_time, TimeOf(event));
    // Each tempo is read in its own beat and loses its fraction, so 92.6 and 92.1 both merge as 92
    // and count as equal.
    m_states.Merge(kTcTempo, m_nTempo, (int)tempo->GetTempo(tempo->GetBeat()));
  }
}

void PCsqTempoConstant::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  if (!m_wndTime.m_hWnd || !m_wndTempo.m_hWnd) return;
  if (pDX->m_bSaveAndValidate) {
    // A field that was not edited keeps its member value; a mixed one is thus not read back from
    // an indeterminate box.
    if (m_states.Get(kTcTime) == MCFieldStates::kChanged) DDX_MCTimeEdit(pDX, IDC_TC_TIME, m_time);
    if (m_states.Get(kTcTempo) == MCFieldStates::kChanged) DDX_MCSpinEdit(pDX, IDC_TC_TEMPO, m_nTempo);
    return;
  }
  // Cleared first, because the same control may still be marked from an earlier selection with
  // differing values.
  m_wndTime.SetIndeterminate(FALSE);
  m_wndTempo.SetIndeterminate(FALSE);
  DDX_MCTimeEdit(pDX, IDC_TC_TIME, m_time);
  DDX_MCSpinEdit(pDX, IDC_TC_TEMPO, m_nTempo);
  if (m_states.Get(kTcTime) == MCFieldStates::kMixed) m_wndTime.SetIndeterminate(TRUE);
  if (m_states.Get(kTcTempo) == MCFieldStates::kMixed) m_wndTempo.SetIndeterminate(TRUE);
}

void PCsqTempoConstant::OnMarking(UINT id) {
  m_wndTempo.SetIndeterminate(FALSE);
  // Menu ids are turned into marking numbers that start at 2: the first item asks for
  // GetTempoValue(2), the fourth for GetTempoValue(5).
  m_wndTempo.SetValue(GetTempoValue((int)(id - ID_TEMPO_MARKING_FIRST) + 2));
  // Called so that a pick from the menu counts as an edit of the tempo box.
  m_wndTempo.OnChange();
}

void PCsqTempoConstant::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  MCInspectorForm::UpdateEvent(event, commands);
  if (m_states.Get(kTcTime) == MCFieldStates::kChanged) enginepage::EditTime(event, m_time, commands);
  // The tempo goes into the copy that EditedCopy returns; if there is none, this event's tempo is
  // left alone.
  if (m_states.Get(kTcTempo) == MCFieldStates::kChanged)
    if (auto* copy = EditedCopy<ECTempo>(event, commands)) copy->SetTempo((float)m_nTempo, m_fBeat);
}

// ---------------------------------------------------------------------------
// Gradual change

BEGIN_MESSAGE_MAP(PCsqTempoGradual, MCInspectorForm)
ON_CONTROL(MCTimeEdit::kChanged, IDC_TG_START, OnChangeStart)
ON_CONTROL(MCTimeEdit::kChanged, IDC_TG_LENGTH, OnChangeLength)
ON_CONTROL(MCTimeEdit::kChanged, IDC_TG_STOP, OnChangeStop)
ON_CONTROL(MCSpinEdit::kChanged, IDC_TG_FROM, OnChangeField3)
ON_CONTROL(MCSpinEdit::kChanged, IDC_TG_TO, OnChangeField4)
ON_COMMAND_RANGE(ID_NOTE_VALUE_FIRST, ID_NOTE_VALUE_LAST, OnNoteValue)
ON_COMMAND_RANGE(ID_TEMPO_MARKING_FIRST, ID_TEMPO_MARKING_LAST, OnMarking)
END_MESSAGE_MAP()

PCsqTempoGradual::PCsqTempoGradual(MCInspectorPage* page) : PCsqForm(page, IDD_TEMPO_GRADUAL, 5) {}

// Null while the form has no document; the span helpers are then called with a null sequence.
CSequence* PCsqTempoGradual::Sequence() { return m_pDocument ? m_pDocument->GetSequence() : nullptr; }

BOOL PCsqTempoGradual::InitForm() {
  MCInspectorForm::InitForm();
  m_wndStart.SubclassTimeEdit(IDC_TG_START, this, 1, MCSpinEdit::kShowSpin);
  m_wndLength.SubclassTimeEdit(IDC_TG_LENGTH, this, 5, MCSpinEdit::kShowSpin);
  m_wndLength.SetShowDuration(TRUE);
  m_wndStop.SubclassTimeEdit(IDC_TG_STOP, this, 1, MCSpinEdit::kShowSpin);
  for (MCSpinEdit* edit : {&m_wndFrom, &m_wndTo}) {
    edit->SubclassSpinEdit(edit == &m_wndFrom ? IDC_TG_FROM : IDC_TG_TO, this, MCSpinEdit::kShowSpin);
    edit->SetRange(20, 400);
  }
  m_wndNoteValues.SubclassDlgItem(IDC_TG_NOTE_VALUES, this);
  m_wndFromMarkings.SubclassDlgItem(IDC_TG_FROM_MARKINGS, this);
  m_wndToMarkings.SubclassDlgItem(IDC_TG_TO_MARKINGS, this);
  enginepage::AttachPopup(m_wndNoteValues, m_noteMenu, IDR_NOTE_VALUES);
  // Both buttons carry the same menu and so send the same command ids, which is why OnMarking has
  // to find out which button was used.
  enginepage::AttachPopup(m_wndFromMarkings, m_fromMenu, IDR_TEMPO_MARKINGS);
  enginepage::AttachPopup(m_wndToMarkings, m_toMenu, IDR_TEMPO_MARKINGS);
  return TRUE;
}

void PCsqTempoGradual::UpdateForm() {
  MCInspectorForm::UpdateForm();
  m_states.Reset();
  m_start = m_length = m_stop = MCTime::TimeZero();
  // -1 means there is no single tempo to show, either because no anchors were found or because the
  // values differ.
  m_nFrom = m_nTo = -1;
  if (!m_pEventList) return;
  for (POSITION pos = m_pEventList->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* event = m_pEventList->GetNext(pos);
    ECTempo* tempo = PCsqTempo::TempoOf(event);
    if (!tempo) continue;
    const MCTime start = TimeOf(event);
    MCTime* duration = tempo->GetDuration();
    const MCTime length = duration ? *duration : MCTime::TimeZero();
    m_states.Merge(kTgStart, m_start, start);
    m_states.Merge(kTgLength, m_length, length);
    // The stop is worked out for each event from its own start and length, so two events can share
    // a stop though their starts differ.
    m_states.Merge(kTgStop, m_stop, PCsqPage::StopTime(Sequence(), start, length));
    CTypedPtrList<MCEventList, ECBase*> anchors;
    // Without anchors the event still counts for start, length and stop, but adds nothing to the
    // two tempos.
    if (!tempo->GetAnchorList(anchors)) continue;
    // The tempos at the two ends are the values of the first and last anchor points. GetHead and
    // GetTail need a list that is not empty, so the test above has to come first.
    auto* head = dynamic_cast<ECEnvPoint*>(anchors.GetHead());
    auto* tail = dynamic_cast<ECEnvPoint*>(anchors.GetTail());
    if (head && m_states.Merge(kTgFrom, m_nFrom, (int)head->GetValue())) m_nFrom = -1;
    if (tail && m_states.Merge(kTgTo, m_nTo, (int)tail->GetValue())) m_nTo = -1;
  }
}

void PCsqTempoGradual::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  if (!m_wndStart.m_hWnd) return;
  // The rows refer to the form's own controls and members, so an exchange through a row changes
  // the member itself. One loop can then treat the fields alike.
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
  const Time times[] = {{IDC_TG_START, kTgStart, m_wndStart, m_start},
                        {IDC_TG_LENGTH, kTgLength, m_wndLength, m_length},
                        {IDC_TG_STOP, kTgStop, m_wndStop, m_stop}};
  const Spin spins[] = {{IDC_TG_FROM, kTgFrom, m_wndFrom, m_nFrom}, {IDC_TG_TO, kTgTo, m_wndTo, m_nTo}};
  if (pDX->m_bSaveAndValidate) {
    // Just edited fields are read back; the others keep what UpdateForm or the span handlers put
    // in their members.
    for (const Time& t : times)
      if (m_states.Get(t.field) == MCFieldStates::kChanged) DDX_MCTimeEdit(pDX, t.id, t.value);
    for (const Spin& s : spins)
      if (m_states.Get(s.field) == MCFieldStates::kChanged) DDX_MCSpinEdit(pDX, s.id, s.value);
    return;
  }
  // Filling the time boxes can raise their change notifications. Without the flag, OnChangeStart,
  // OnChangeLength and OnChangeStop would take the display for an edit and derive new values from
  // it.
  m_bDeriving = TRUE;
  for (const Time& t : times) {
    t.edit.SetIndeterminate(FALSE);
    DDX_MCTimeEdit(pDX, t.id, t.value);
    if (m_states.Get(t.field) == MCFieldStates::kMixed) t.edit.SetIndeterminate(TRUE);
  }
  for (const Spin& s : spins) {
    s.edit.SetIndeterminate(FALSE);
    int value = s.value < 20 ? 20 : s.value;
    DDX_MCSpinEdit(pDX, s.id, value);
    if (m_states.Get(s.field) == MCFieldStates::kMixed || s.value < 0) s.edit.SetIndeterminate(TRUE);
  }
  m_bDeriving = FALSE;
}

// Works out m_stop from the current start and length and shows it. The start, length and note
// value handlers call it after updating their member, since it reads the members and not the
// boxes.
void PCsqTempoGradual::ShowStop() {
  PCsqPage::ShowSpanStop(Sequence(), m_start, m_length, m_stop, m_wndStop, m_bDeriving);
}

// Moving the start keeps the length, so the stop moves along. Just the start is reported, which is
// enough for UpdateEvent to write the length as well.
void PCsqTempoGradual::OnChangeStart() {
  if (m_bDeriving) return;
  m_start = m_wndStart.GetTimeValue();
  ShowStop();
  OnFieldChanged(kTgStart);
}

void PCsqTempoGradual::OnChangeLength() {
  if (m_bDeriving) return;
  m_length = m_wndLength.GetTimeValue();
  ShowStop();
  // Length and stop are reported together because a change of one changes the other while the
  // start stays put.
  OnFieldChanged(kTgLength);
  OnFieldChanged(kTgStop);
}

// Works the other way round from ShowStop: the start is held and the length follows from the new
// stop.
void PCsqTempoGradual::OnChangeStop() {
  if (m_bDeriving) return;
  PCsqPage::SpanLengthFromStop(Sequence(), m_start, m_wndStop, m_stop, m_length, m_wndLength, m_bDeriving);
  OnFieldChanged(kTgLength);
  OnFieldChanged(kTgStop);
}

void PCsqTempoGradual::OnNoteValue(UINT id) {
  // If the helper gives no length for this id, nothing is shown or marked as changed.
  if (!PCsqPage::SpanLengthFromNoteValue(id, m_wndLength, m_length)) return;
  ShowStop();
  OnFieldChanged(kTgLength);
  OnFieldChanged(kTgStop);
}

void PCsqTempoGradual::OnMarking(UINT id) {
  // The button whose menu is open reports a pushed or focused state.
  MCSpinEdit& edit = m_wndFromMarkings.m_hWnd && m_wndFromMarkings.GetState() ? m_wndFrom : m_wndTo;
  edit.SetIndeterminate(FALSE);
  // Same numbering as in the constant form: the third menu item asks for GetTempoValue(4).
  edit.SetValue(GetTempoValue((int)(id - ID_TEMPO_MARKING_FIRST) + 2));
  edit.OnChange();
}

void PCsqTempoGradual::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  MCInspectorForm::UpdateEvent(event, commands);
  ECTempo* tempo = PCsqTempo::TempoOf(event);
  if (!tempo) return;
  // A new start alone would keep an anchored change's end point (the edit of
  // its time keeps the span's end), while the form shows the stop moving
  // with it: an edit of the start, length or stop writes both the start and
  // the length, except a field that differs across the selection and was
  // not edited (it shows only the first element's value).
  const int start = m_states.Get(kTgStart), length = m_states.Get(kTgLength);
  if (start == MCFieldStates::kChanged || length == MCFieldStates::kChanged ||
      m_states.Get(kTgStop) == MCFieldStates::kChanged) {
    // If three changes with different lengths get a new start, the start is changed and the length
    // mixed: each takes the new start and no length is written. If just the length is edited while
    // the starts differ, each keeps its own start.
    if (start != MCFieldStates::kMixed) enginepage::EditTime(event, m_start, commands);
    if (length != MCFieldStates::kMixed) enginepage::EditDuration(event, m_length, commands);
  }
  const BOOL from = m_states.Get(kTgFrom) == MCFieldStates::kChanged;
  const BOOL to = m_states.Get(kTgTo) == MCFieldStates::kChanged;
  if (!from && !to) return;
  // The two tempos belong to the anchor points and not to the tempo event, so they are edited
  // through copies of those points. The list is fetched afresh for each event.
  CTypedPtrList<MCEventList, ECBase*> anchors;
  if (!tempo->GetAnchorList(anchors)) return;
  // The ends are written separately: editing the first tempo leaves the last one as it is on each
  // event, even where those differ.
  if (from)
    if (auto* copy = EditedCopy<ECEnvPoint>(anchors.GetHead(), commands)) copy->SetValue((float)m_nFrom);
  if (to)
    if (auto* copy = EditedCopy<ECEnvPoint>(anchors.GetTail(), commands)) copy->SetValue((float)m_nTo);
}

// ---------------------------------------------------------------------------
// Pause

BEGIN_MESSAGE_MAP(PCsqTempoPause, MCInspectorForm)
ON_CONTROL(MCTimeEdit::kChanged, IDC_TP_TIME, OnChangeField0)
ON_CONTROL(MCSpinEdit::kChanged, IDC_TP_PERCENT, OnChangePercent)
ON_MESSAGE(WM_HSCROLL, OnHScrollMsg)
END_MESSAGE_MAP()

PCsqTempoPause::PCsqTempoPause(MCInspectorPage* page) : PCsqForm(page, IDD_TEMPO_PAUSE, 2) {}

BOOL PCsqTempoPause::InitForm() {
  MCInspectorForm::InitForm();
  m_wndTime.SubclassTimeEdit(IDC_TP_TIME, this, 1, MCSpinEdit::kShowSpin);
  m_wndPercent.SubclassSpinEdit(IDC_TP_PERCENT, this, MCSpinEdit::kShowSpin);
  m_wndPercent.SetRange(0, 400);
  m_wndSlider.SubclassDlgItem(IDC_TP_SLIDER, this);
  m_wndSlider.SetRangeMin(0);
  // Same range as the percent box, so slider positions and percent values can be exchanged without
  // scaling.
  m_wndSlider.SetRangeMax(400, TRUE);
  return TRUE;
}

void PCsqTempoPause::UpdateForm() {
  MCInspectorForm::UpdateForm();
  m_states.Reset();
  m_time = MCTime::TimeZero();
  m_nPercent = 0;
  if (!m_pEventList) return;
  for (POSITION pos = m_pEventList->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* event = m_pEventList->GetNext(pos);
    ECTempo* tempo = PCsqTempo::TempoOf(event);
    if (!tempo) continue;
    m_states.Merge(kTpTime, m_time, TimeOf(event));
    // A tempo whose type does not belong to the pause form counts as 0 percent instead of being
    // asked for a pause length.
    const int percent =
        PCsqTempo::FormOfType(tempo->GetTempoType()) == PCsqTempo::kPause ? (int)tempo->GetPausePercent() : 0;
    m_states.Merge(kTpPercent, m_nPercent, percent);
  }
}

void PCsqTempoPause::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  if (!m_wndTime.m_hWnd) return;
  if (pDX->m_bSaveAndValidate) {
    if (m_states.Get(kTpTime) == MCFieldStates::kChanged) DDX_MCTimeEdit(pDX, IDC_TP_TIME, m_time);
    if (m_states.Get(kTpPercent) == MCFieldStates::kChanged) DDX_MCSpinEdit(pDX, IDC_TP_PERCENT, m_nPercent);
    return;
  }
  // Keeps OnChangePercent from reporting an edit while the box is being filled.
  m_bMoving = TRUE;
  m_wndTime.SetIndeterminate(FALSE);
  m_wndPercent.SetIndeterminate(FALSE);
  DDX_MCTimeEdit(pDX, IDC_TP_TIME, m_time);
  DDX_MCSpinEdit(pDX, IDC_TP_PERCENT, m_nPercent);
  // The slider has no indeterminate look; with differing percents it stands at m_nPercent and the
  // box alone shows the difference.
  m_wndSlider.SetPos(m_nPercent);
  if (m_states.Get(kTpTime) == MCFieldStates::kMixed) m_wndTime.SetIndeterminate(TRUE);
  if (m_states.Get(kTpPercent) == MCFieldStates::kMixed) m_wndPercent.SetIndeterminate(TRUE);
  m_bMoving = FALSE;
}

// Taken as a message: the slider is no scroll bar, so it is compared by its
// handle and never cast to one.
LRESULT PCsqTempoPause::OnHScrollMsg(WPARAM, LPARAM lParam) {
  // Other scroll messages go on to the default handling. The test for a missing slider window
  // matters because lParam is null for a window's own scroll bar and would equal a null handle.
  if (!m_wndSlider.m_hWnd || (HWND)lParam != m_wndSlider.m_hWnd) return Default();
  // The flag stops OnChangePercent from moving the slider and reporting the field a second time;
  // the edit is reported once, after the flag is cleared.
  m_bMoving = TRUE;
  m_wndPercent.SetIndeterminate(FALSE);
  m_wndPercent.SetValue(m_wndSlider.GetPos());
  m_bMoving = FALSE;
  OnFieldChanged(kTpPercent);
  return 0;
}

void PCsqTempoPause::OnChangePercent() {
  if (m_bMoving) return;
  // Moving the slider from code sends no WM_HSCROLL, so this does not come back through
  // OnHScrollMsg.
  m_wndSlider.SetPos(m_wndPercent.GetValue());
  m_wndSlider.RedrawWindow();
  OnFieldChanged(kTpPercent);
}

void PCsqTempoPause::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  MCInspectorForm::UpdateEvent(event, commands);
  if (!PCsqTempo::TempoOf(event)) return;
  if (m_states.Get(kTpTime) == MCFieldStates::kChanged) enginepage::EditTime(event, m_time, commands);
  // Percent is stored on the event as a plain number: a slider at 150 is written as 150.0, with no
  // conversion to a factor.
  if (m_states.Get(kTpPercent) == MCFieldStates::kChanged)
    if (auto* copy = EditedCopy<ECTempo>(event, commands)) copy->SetPausePercent((float)m_nPercent);
}
