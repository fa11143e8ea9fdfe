// The rules the library's pages share: field states, change handlers by
// field index, engine data and derived times.
#include "inspector/InspectorPages.h"
#include "kernwood/spine/ECBase.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqBase.h"

void MCFieldStates::Set(int field, int state) {
  BYTE& byte = m_bytes[(size_t)field / 4];
  const int shift = 2 * (field % 4);
  byte = (BYTE)((byte & ~(3 << shift)) | ((state & 3) << shift));
}

BOOL MCFieldStates::AllMixed() const {
  for (int field = 0; field < m_nFields; ++field)
    if (Get(field) != kMixed) return FALSE;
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
  MCTime from(start), span(length);
  if (sequence) {
    sequence->NormalizeTime(from);
    sequence->NormalizeTime(span);
  }
  return from + span;
}
