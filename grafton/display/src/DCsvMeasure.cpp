#include "grafton/DCsvMeasure.h"

IMPLEMENT_SERIAL(DCsvMeasure, DCsvBase, VERSIONABLE_SCHEMA | 2)

// A staff measure has a place of its own on its system.
DCsvMeasure::DCsvMeasure() : m_pRuler(new MCRuler) { SetPositionRecord(new MCPosition); }

DCsvMeasure::DCsvMeasure(const DCsvMeasure& other) : DCsvBase(other), m_pRuler(new MCRuler) { CopyValues(other); }

DCsvMeasure::~DCsvMeasure() { delete m_pRuler; }

// The ruler is not copied: it is rebuilt from the score.
DCsvMeasure& DCsvMeasure::operator=(const DCsvMeasure& other) {
  if (this == &other) return *this;
  DCsvBase::operator=(other);
  CopyValues(other);
  return *this;
}

void DCsvMeasure::CopyValues(const DCsvMeasure& other) {
  m_ledgersAbove = other.m_ledgersAbove;
  m_ledgersBelow = other.m_ledgersBelow;
  m_ledgersBetween = other.m_ledgersBetween;
  m_leftHandOffset = other.m_leftHandOffset;
  m_heightUpper = other.m_heightUpper;
  m_heightLower = other.m_heightLower;
  m_height = other.m_height;
  m_voices = other.m_voices;
  m_twoStaff = other.m_twoStaff;
  m_width = other.m_width;
}

DCBase* DCsvMeasure::Copy(CObject* other) {
  if (DCsvMeasure* source = dynamic_cast<DCsvMeasure*>(other))
    *this = *source;
  else
    DCsvBase::Copy(other);
  return this;
}

int DCsvMeasure::IsSingleVoice(int lower) const {
  unsigned mask = m_voices;
  if (m_twoStaff) mask = lower ? (mask >> 4) & 0xF : mask & 0xF;
  int count = 0;
  for (; mask; mask &= mask - 1) ++count;
  return count < 2 ? 1 : 0;
}
