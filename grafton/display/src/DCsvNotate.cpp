#include "grafton/DCsvNotate.h"

#include "kernwood/spine/ECBase.h"

IMPLEMENT_SERIAL(DCsvNotate, DCsvBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsvNote, DCsvNotate, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsvRest, DCsvNotate, VERSIONABLE_SCHEMA | 2)

void DCsvNotate::SetValue(unsigned short ticks, int) {
  bool listed = ticks == 0;
  for (unsigned v = 8; v <= 2048; v *= 2) listed = listed || ticks == v;
  m_value = listed ? ticks : 2048;
  m_stemHidden = (m_value == 0 || m_value >= 1024) ? 1 : 0;
}

unsigned short DCsvNotate::GetTickStart(int raw) {
  if (raw == 1 || m_base0 == m_base1) return m_tickStart;
  ECBase* tuplet = m_pOwner ? m_pOwner->GetAncestor(66, -1) : nullptr;
  if (!tuplet || !tuplet->GetData(2, 0) || m_base1 == 0) return 0;
  return (unsigned short)((unsigned)m_tickStart * m_base0 / m_base1);
}

unsigned short DCsvNotate::GetTickDuration(int raw) {
  if (raw == 1 || m_base0 == m_base1) return m_tickDuration;
  if (m_base1 == 0) return 0;
  return (unsigned short)((unsigned)m_tickDuration * m_base0 / m_base1);
}

int DCsvNotate::SetStemDirection(int direction, int user) {
  if (m_directionOverride && user != 1) return 0;
  m_stemDirection = direction ? 1 : 0;
  m_directionOverride = user ? 1 : 0;
  SetAssembleDirty(1);
  return 1;
}

int DCsvNotate::SetStemSide(int side, int user) {
  if (m_sideOverride && user != 1) return 0;
  m_stemSide = side ? 1 : 0;
  m_sideOverride = user ? 1 : 0;
  SetAssembleDirty(1);
  return 1;
}

int DCsvNotate::HideStem(int hide, int, int) {
  m_stemHidden = hide ? 1 : 0;
  return 1;
}
