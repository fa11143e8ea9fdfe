#include <algorithm>

#include "grafton/DCsvKinds.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCGeometry.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"

namespace {

const int kLocation = 20, kNumberInGap = 21, kNoBracket = 22, kFigure = 23, kLocationOverride = 24;

// Doublings of a borrowed beat count before a divisor that never divides it
// is given up; 2^16 is past any meter a document can hold.
const int kMaxDoublings = 16;

// The tuplet measure parent's time, or null.
ECBase* TupletMeasure(ECBase* owner) {
  if (!owner) return nullptr;
  for (POSITION pos = owner->GetParents().GetHeadPosition(); pos;) {
    ECBase* parent = owner->GetParents().GetNext(pos);
    if (parent->GetEventId() == 32) return parent;
  }
  return nullptr;
}

// Sets result to beats / group entries of group over the unit.
void SetBorrowed(ECMeter* result, int beats, int group, int unit) {
  if (!result || group <= 0 || unit <= 0 || unit > 255 || group > 255) return;
  CByteArray numerators, denominators;
  for (int n = beats / group; n > 0; --n) numerators.Add((BYTE)group);
  if (numerators.GetSize() == 0) return;
  denominators.Add((BYTE)unit);
  result->SetMeter(numerators, denominators, 1);
}

}  // namespace

DCsvTuplet::DCsvTuplet() {
  SetPositionRecord(new MCPosition);
  for (int bit = kLocation; bit <= kLocationOverride; ++bit) SetBit(bit, 0);
  SetBit(kNumberInGap, 1);
}

DCsvTuplet::DCsvTuplet(const DCsvTuplet& other) : DCsvBase(other) {
  if (!m_pPosition) SetPositionRecord(new MCPosition);
  for (int bit = kLocation; bit <= kLocationOverride; ++bit) SetBit(bit, other.Bit(bit));
  m_base = other.m_base;
  m_borrowedBase = other.m_borrowedBase;
  m_numberWidth = other.m_numberWidth;
  m_numberHeight = other.m_numberHeight;
}

DCsvTuplet::~DCsvTuplet() = default;

DCsvTuplet& DCsvTuplet::operator=(const DCsvTuplet& other) {
  if (this == &other) return *this;
  DCsvBase::operator=(other);
  for (int bit = kLocation; bit <= kLocationOverride; ++bit) SetBit(bit, other.Bit(bit));
  m_base = other.m_base;
  m_borrowedBase = other.m_borrowedBase;
  m_numberWidth = other.m_numberWidth;
  m_numberHeight = other.m_numberHeight;
  m_left = m_right = CPoint(0, 0);
  m_numberX = 0;
  return *this;
}

DCBase* DCsvTuplet::Copy(CObject* other) {
  if (DCsvTuplet* source = dynamic_cast<DCsvTuplet*>(other))
    *this = *source;
  else
    DCsvBase::Copy(other);
  return this;
}

void DCsvTuplet::Serialize(CArchive& ar) {
  DCsvBase::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_base << m_borrowedBase << m_tickStart;
    return;
  }
  ar >> m_base >> m_borrowedBase;
  const int version = ECPerformance::GetActiveVersion();
  if (version <= 2) {
    // A word and two bytes stood where the start is now; it is computed
    // after loading.
    WORD skipped;
    BYTE a, b;
    ar >> skipped >> a >> b;
    if (version == 0) SetBit(kLocationOverride, 1);
  } else {
    ar >> m_tickStart;
  }
}

void DCsvTuplet::PostSerialize(CArchive& ar) {
  DCsvBase::PostSerialize(ar);
  if (ar.IsStoring() || ECPerformance::GetActiveVersion() > 2) return;
  auto* tuplet = dynamic_cast<ECTuplet*>(m_pOwner);
  ECBase* measure = TupletMeasure(m_pOwner);
  if (!tuplet || !measure || !m_pOwner->GetTime() || !measure->GetTime() || tuplet->GetNormal() == 0) return;
  const long long offset = (long long)m_pOwner->GetTime()->GetTicks(256) - measure->GetTime()->GetTicks(256);
  const long long start = offset * tuplet->GetIrregular() / tuplet->GetNormal();
  m_tickStart = (unsigned short)std::clamp<long long>(start, 0, 65535);
}

unsigned short DCsvTuplet::GetTickStart(int which) {
  if (which) return m_tickStart;
  ECBase* measure = TupletMeasure(m_pOwner);
  if (!measure) return 0;
  MCTime* own = m_pOwner->GetTime();
  MCTime* at = measure->GetTime();
  if (!own || !at) return 0;
  return (unsigned short)(own->GetTicks(256) - at->GetTicks(256));
}

unsigned short DCsvTuplet::GetTickDuration(int which) {
  auto* tuplet = dynamic_cast<ECTuplet*>(m_pOwner);
  if (!tuplet) return 0;
  const unsigned d = (unsigned)tuplet->GetNormal() * GetUnitTickDuration(tuplet);
  if (!which) return (unsigned short)d;
  return m_base ? (unsigned short)(d * m_borrowedBase / m_base) : 0;
}

namespace {

// (ticks - start) x base / borrowed + offset, held to an unsigned short.
unsigned short NormalizedTicks(unsigned short ticks, unsigned short start, unsigned short base, unsigned short borrowed,
                               unsigned short offset) {
  if (borrowed == 0) return 0;
  const long long real = ((long long)ticks - start) * base / borrowed + offset;
  return (unsigned short)std::clamp<long long>(real, 0, 65535);
}

}  // namespace

unsigned short DCsvTuplet::NormalizeTickStart(unsigned short ticks) {
  return NormalizedTicks(ticks, m_tickStart, m_base, m_borrowedBase, GetTickStart(0));
}

unsigned short DCsvTuplet::GetNormalizedTickStart(DCsvNotate* item) {
  if (!item) return 0;
  return NormalizedTicks(item->GetTickStart(1), m_tickStart, item->GetBase(0), item->GetBase(1), GetTickStart(0));
}

void DCsvTuplet::TupletMultiplier(ECTuplet* tuplet, unsigned short& v) {
  if (!tuplet) return;
  const int irregular = tuplet->GetIrregular(), normal = tuplet->GetNormal();
  // A zero count never ends the doubling below.
  if (irregular == 0 || normal == 0) return;
  for (int n = normal; 2 * n < irregular; n *= 2) v = (unsigned short)(v / 2);
  for (int i = irregular; 2 * i < normal; i *= 2) v = (unsigned short)(v * 2);
}

void DCsvTuplet::GetBorrowedMeter(ECMeter* meter, ECMeter* result, int a, int b, int c, int g) {
  if (!meter || !result || c == 0 || g == 0 || meter->GetDenominator() == 0) return;
  int k = 1;
  long long doubled = b;
  for (int doublings = 0; doubled % c != 0; ++doublings) {
    if (doublings == kMaxDoublings) return;
    k *= 2;
    doubled *= 2;
  }
  const int q = (int)(doubled / c);
  if (q == 0) return;
  const int perBeat = 1024 / meter->GetDenominator();
  int beats, unit;
  switch (meter->GetMeterType()) {
    case 3:
      beats = q * meter->GetStressPulsesPerMeasure();
      unit = 1024 / c * k;
      break;
    case 5:
      beats = meter->GetNumerator() * q;
      unit = 1024 / c * (a / perBeat) * k;
      break;
    default: beats = meter->GetNumerator() * q / k; unit = 1024 / c * (a / perBeat);
  }
  SetBorrowed(result, beats, g == -1 ? q : g, unit);
}

void DCsvTuplet::GetBorrowedMeter(ECMeter* meter, ECMeter* result) {
  auto* tuplet = dynamic_cast<ECTuplet*>(m_pOwner);
  if (!meter || !result || !tuplet) return;
  const int b0 = m_base, d = GetTickDuration(1), n = tuplet->GetNormal(), i = tuplet->GetIrregular();
  if (n == 0 || b0 == 0 || d == 0) return;
  const int u = d / n;
  if (u == 0 || i == 0) return;
  int beats, unit;
  switch (meter->GetMeterType()) {
    case 3:
      beats = i * meter->GetStressPulsesPerMeasure();
      unit = 1024 / u;
      break;
    case 5:
      beats = meter->GetNumerator() * i;
      unit = d / b0 * (1024 / u);
      break;
    default: beats = meter->GetNumerator() * i * b0 / d; unit = 1024 / u;
  }
  SetBorrowed(result, beats, i, unit);
}

void DCsvTuplet::MarkChanged() {
  SetDirty(1);
  SetFrameDirty(1);
}

void DCsvTuplet::SetTupletLocation(int below, int override) {
  SetBit(kLocation, below);
  SetBit(kLocationOverride, override);
  MarkChanged();
}

void DCsvTuplet::SetNumberLocation(int inGap) {
  SetBit(kNumberInGap, inGap);
  MarkChanged();
}

void DCsvTuplet::SetBracket(int none, int) {
  SetBit(kNoBracket, none);
  MarkChanged();
}

void DCsvTuplet::SetFigure(int ratio) {
  SetBit(kFigure, ratio);
  MarkChanged();
}

void DCsvTuplet::SetBracketPoints(CPoint left, CPoint right, int numberX) {
  m_left = left;
  m_right = right;
  m_numberX = numberX;
  MarkChanged();
}

void DCsvTuplet::ParseTupletNumber(int irregular, int normal, CString& text, int figure) {
  NumberToMusicDigitString(irregular, text);
  if (!figure) return;
  CString second;
  NumberToMusicDigitString(normal, second);
  text += (char)171;
  text += second;
}
