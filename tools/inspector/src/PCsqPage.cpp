// The rules the library's pages share: field states, change handlers by
// field index, engine data and derived times.
#include "inspector/EnginePageIds.h"
#include "inspector/InspectorPages.h"
#include "kernwood/spine/ECBase.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqBase.h"

// Keeps a two-bit state for each field of an inspector page and derives stop times and lengths for
// pages that edit spans. Change handlers mark a field through OnFieldChanged, and UpdateEvents
// goes on to the base class only if some field carries that mark. The span helpers work on
// normalized copies of the times and write the result into the matching control.
void MCFieldStates::Set(int field, int state) {
  BYTE& byte = m_bytes[(size_t)field / 4];
  const int shift = 2 * (field % 4);
  // Four fields share a byte, two bits each. Field 5 lies in byte 1 at shift 2, so the mask clears
  // bits 2 and 3 and the other three fields keep their states.
  byte = (BYTE)((byte & ~(3 << shift)) | ((state & 3) << shift));
}

BOOL MCFieldStates::AllMixed() const {
  for (int field = 0; field < m_nFields; ++field)
    if (Get(field) != kMixed) return FALSE;
  // A page with no fields falls through the loop, and must not count as mixed.
  return m_nFields > 0;
}

IMPLEMENT_DYNAMIC(PCsqPage, MCInspectorPage)

void PCsqPage::OnFieldChanged(int field) {
  if (field < 0 || field >= m_states.GetCount()) return;
  m_states.Set(field, MCFieldStates::kChanged);
  SetModifiedFlag(TRUE);
}

BOOL PCsqPage::AnyChanged() const {
  for (int field = 0; field < m_states.GetCount(); ++field)
    if (m_states.Get(field) == MCFieldStates::kChanged) return TRUE;
  return FALSE;
}

void PCsqPage::UpdateEvents() {
  if (AnyChanged()) MCInspectorPage::UpdateEvents();
}

DCsqBase* PCsqPage::EngineData(ECBase* event) {
  return event ? dynamic_cast<DCsqBase*>(event->GetData(0, 0)) : nullptr;
}

MCTime PCsqPage::StopTime(CSequence* sequence, const MCTime& start, const MCTime& length) {
  // Normalizing changes its argument, so it works on copies and the caller's start and length stay
  // as they were.
  MCTime from(start), span(length);
  if (sequence) {
    sequence->NormalizeTime(from);
    sequence->NormalizeTime(span);
  }
  return from + span;
}

void PCsqPage::ShowSpanStop(CSequence* sequence, const MCTime& start, const MCTime& length, MCTime& stop,
                            MCTimeEdit& stopEdit, BOOL& deriving) {
  deriving = TRUE;
  stopEdit.SetIndeterminate(FALSE);
  stop = StopTime(sequence, start, length);
  stopEdit.SetTimeValue(stop, TRUE);
  deriving = FALSE;
}

void PCsqPage::SpanLengthFromStop(CSequence* sequence, const MCTime& start, MCTimeEdit& stopEdit, MCTime& stop,
                                  MCTime& length, MCTimeEdit& lengthEdit, BOOL& deriving) {
  // Both ends taken to musical time: a stop before the start gives no length.
  MCTime from(start), to(stopEdit.GetTimeValue());
  if (sequence) {
    sequence->NormalizeTime(from);
    sequence->NormalizeTime(to);
  }
  stop = to;
  // With start 4 and stop 6 the length is 2; with stop 3 it is 0 rather than -1.
  length = to > from ? to - from : MCTime(0.0f);
  // The flag is up only while the control is written, so that a change handler run by that write
  // can tell it from the user's typing.
  deriving = TRUE;
  lengthEdit.SetIndeterminate(FALSE);
  lengthEdit.SetTimeValue(length, TRUE);
  deriving = FALSE;
}

BOOL PCsqPage::SpanLengthFromNoteValue(UINT id, MCTimeEdit& lengthEdit, MCTime& length) {
  const float quarters = InspectorNoteValue(id);
  // An id without a note value leaves both the control and the length untouched.
  if (quarters <= 0.0f) return FALSE;
  lengthEdit.SetIndeterminate(FALSE);
  length = MCTime(quarters);
  lengthEdit.SetTimeValue(length, TRUE);
  return TRUE;
}
