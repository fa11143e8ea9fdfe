#include "grafton/DCsvNotate.h"

#include <cstdlib>

#include "grafton/MCMusicFont.h"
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

namespace {

int FlagExtension(unsigned short value) {
  switch (value) {
    case 32: return 2;
    case 16: return 4;
    case 8:
    case 0: return 6;
    default: return 0;
  }
}

}  // namespace

int DCsvNotate::SetStemLength(unsigned char length, int withFlag, int user) {
  if (m_lengthOverride && user != 1) return 0;
  const int total = length + (withFlag ? FlagExtension(m_value) : 0);
  m_stemLength = (unsigned char)(total > 255 ? 255 : total);
  m_lengthOverride = user ? 1 : 0;
  m_stemRemainder = 0;
  SetAssembleDirty(1);
  return 1;
}

int DCsvNotate::GetStemLength(int withoutFlag) const {
  if (withoutFlag != 1) return m_stemLength;
  const int l = m_stemLength - FlagExtension(m_value);
  return l < 0 ? 0 : l;
}

void DCsvNotate::SetStemEnd(int y) {
  if (m_lengthOverride) return;
  const int half = MCMusicFont::GetMusicFont()->GetNoteheadHeight(GetFontSize()) / 2;
  const int d = std::abs(GetY(0, 1, 0, 0) - y);
  if (half > 0) {
    m_stemLength = (unsigned char)(d / half > 255 ? 255 : d / half);
    m_stemRemainder = d % half;
  }
  SetAssembleDirty(1);
}

int DCsvNotate::GetStemHeight() {
  const int half = MCMusicFont::GetMusicFont()->GetNoteheadHeight(GetFontSize()) / 2;
  const int height = half * m_stemLength + m_stemRemainder;
  return m_stemDirection ? -height : height;
}

CPoint DCsvNotate::GetStemPosition(unsigned char layout) {
  if (AssembleDirty()) Assemble();
  const int x =
      GetX(layout, 1, 0, 0) + (m_stemDirection ? 0 : MCMusicFont::GetMusicFont()->GetNoteheadWidth(GetFontSize()));
  return CPoint(x, GetY(layout, 1, 0, 0) + GetStemHeight());
}

void DCsvNotate::UpdateStemDirectionByVoice() {
  const int voice = m_pOwner ? m_pOwner->GetVoice() : 0;
  const int odd = voice % 2;
  SetStemDirection(odd, 0);
  SetStemSide(odd ? 0 : 1, 0);
}
