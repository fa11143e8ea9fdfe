// The field states, mixed values, value tables and form choice of the
// notation pages.
#include "penwork/PenworkFields.h"

void PFieldStates::Set(int field, int state) {
  if (!Valid(field)) return;
  const int shift = 2 * field;
  // Each field owns two bits of the word: setting field 2 to state 3 clears bits 4 and 5, then
  // puts 0x30 in.
  m_word = (WORD)((m_word & ~(3u << shift)) | ((unsigned)(state & 3) << shift));
}

BOOL PFieldStates::AnyChanged() const {
  for (int field = 0; field < m_nFields; ++field)
    if (Get(field) == kChanged) return TRUE;
  return FALSE;
}

BOOL PFieldStates::AllMixed() const {
  for (int field = 0; field < m_nFields; ++field)
    if (Get(field) != kMixed) return FALSE;
  // Without fields the loop finds no objection, so this test makes the answer FALSE.
  return m_nFields > 0;
}

int PMixedValue(PControl kind, int first) {
  switch (kind) {
    case PControl::kCheck3: return 2;
    case PControl::kSpinEdit: return first;
    case PControl::kText: return 0;
    default: return -1;
  }
}

BOOL PShowsIndeterminate(PControl kind, int state) {
  (void)kind;
  return state == PFieldStates::kMixed;
}

int PStateAfterSave(PControl kind, int state, int controlValue) {
  // A three-state box still showing 2 was not decided by the user, so the field stays mixed.
  if (kind == PControl::kCheck3 && controlValue == 2) return PFieldStates::kMixed;
  return state;
}

int PValueTable::IndexOf(int v) const {
  for (int i = 0; i < m_count; ++i)
    if (m_values[i] == v) return i;
  return -1;
}

int PValueTable::ValueAt(int index) const {
  if (m_count <= 0) return 0;
  // An index out of range falls back to the first value.
  return index >= 0 && index < m_count ? m_values[index] : m_values[0];
}

BOOL PFormChoice::Add(int index) {
  if (m_bStopped) return FALSE;
  if (!m_bStarted) {
    m_bStarted = TRUE;
    m_nForm = index;
    return TRUE;
  }
  // One differing index settles it: after 4, 4, 7 the form is -1 and later calls return FALSE,
  // even for 4.
  if (index != m_nForm) {
    m_nForm = -1;
    m_bStopped = TRUE;
    return FALSE;
  }
  return TRUE;
}
