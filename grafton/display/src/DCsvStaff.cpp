/*
 * Keeps a staff's line count and verse count packed in one byte and passes selection on to the
 * staff's children. Loading runs in two stages: Serialize reads the byte or gives it a default,
 * then PostSerialize, for older archives, derives the verse count from the lyrics under the owner.
 * The drawing and hit-test methods paint nothing and just report a status that depends on whether
 * the staff is hidden.
 */
#include "grafton/DCsvStaff.h"

#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(DCsvStaff, DCsvBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsvPerformance, DCsvBase, VERSIONABLE_SCHEMA | 2)

COLORREF DCsvStaff::s_staffColor = 0;

DCsvStaff::DCsvStaff(const DCsvStaff& other) : DCsvBase(other), m_linesAndVerses(other.m_linesAndVerses) {}

DCsvStaff::~DCsvStaff() = default;

DCsvStaff& DCsvStaff::operator=(const DCsvStaff& other) {
  if (this == &other) return *this;
  DCsvBase::operator=(other);
  m_linesAndVerses = other.m_linesAndVerses;
  return *this;
}

DCBase* DCsvStaff::Copy(CObject* other) {
  if (DCsvStaff* source = dynamic_cast<DCsvStaff*>(other))
    *this = *source;
  else
    DCsvBase::Copy(other);
  return this;
}

void DCsvStaff::Serialize(CArchive& ar) {
  DCsvBase::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_linesAndVerses;
    return;
  }
  // Archives up to version 3 hold no such byte, so nothing may be read for them. The default 5
  // means five lines and no verses.
  if (ECPerformance::GetActiveVersion() > 3)
    ar >> m_linesAndVerses;
  else
    m_linesAndVerses = 5;
  // Cleared after the base has loaded, so a staff comes out of loading unhidden whatever the base
  // left in this bit.
  SetBit(kHidden, 0);
}

namespace {

// The highest verse below 16 of the lyrics two levels under an element,
// chords and tuplets passed through without counting.
void HighestVerse(ECBase* element, int depth, int& verses) {
  CTypedPtrList<MCEventList, ECBase*>* children = element->GetChildren();
  if (!children) return;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    if (ECLyric* lyric = dynamic_cast<ECLyric*>(child)) {
      const int verse = lyric->GetVerse();
      if (verse < 16 && verse > verses) verses = verse;
      continue;
    }
    const int id = child->GetEventId();
    // Same depth is passed on, so a lyric inside a chord or tuplet is still reached when the depth
    // limit is used up.
    if (id == 12 || id == 66)
      HighestVerse(child, depth, verses);
    else if (depth < 2)
      HighestVerse(child, depth + 1, verses);
  }
}

}  // namespace

void DCsvStaff::PostSerialize(CArchive& ar) {
  DCsvBase::PostSerialize(ar);
  if (ar.IsStoring() || ECPerformance::GetActiveVersion() > 3 || !m_pOwner) return;
  // Zero for these archives, as Serialize has just set 5.
  int verses = GetNumberOfVerses();
  HighestVerse(m_pOwner, 0, verses);
  SetNumberOfVerses((BYTE)verses);
}

void DCsvStaff::SetNumberOfStaffLines(BYTE lines) {
  if (lines < 16) m_linesAndVerses = (BYTE)((m_linesAndVerses & 0xF0) | lines);
}

void DCsvStaff::SetNumberOfVerses(BYTE verses) {
  // The high four bits hold the verses: 0x05 with 3 verses becomes 0x35. A count of 16 or more is
  // ignored.
  if (verses < 16) m_linesAndVerses = (BYTE)((m_linesAndVerses & 0x0F) | (verses << 4));
}

int DCsvStaff::Draw(CDC*, CPoint, BYTE, CRect*) { return IsHidden() ? 128 : 64; }

int DCsvStaff::HitTest(CDC*, BYTE, CPoint, CPoint, int) { return IsHiddenNow() ? 128 : 2; }

int DCsvStaff::HitTest(CDC*, BYTE, CRect*, CPoint, int) { return IsHiddenNow() ? 128 : 2; }

void DCsvStaff::SetSelected(int on) {
  const int state = on ? 1 : 0;
  // The children are walked just on a change of state, while the base call below runs in either
  // case.
  if (state != IsSelected() && m_pOwner) {
    if (CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner->GetChildren()) {
      for (POSITION pos = children->GetHeadPosition(); pos;) {
        ECBase* child = children->GetNext(pos);
        if (child->GetEventId() != 32) continue;
        if (DCsvBase* data = dynamic_cast<DCsvBase*>(child->GetData(2, 0))) data->SetSelected(state);
      }
    }
  }
  DCsvBase::SetSelected(state);
}

DCsvPerformance::~DCsvPerformance() = default;

void DCsvPerformance::Serialize(CArchive& ar) { DCsvBase::Serialize(ar); }

DCBase* DCsvPerformance::Copy(CObject* other) { return DCsvBase::Copy(other); }

int DCsvPerformance::Draw(CDC*, CPoint, BYTE, CRect*) { return IsHiddenNow() ? 128 : 64; }
