#include "kernwood/spine/MCTime.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "platform/archive.h"

LONG MCTime::GlobalPPQ = 480;

namespace {

// Truncation toward zero that saturates instead of overflowing (NaN gives 0).
LONG TruncToLong(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return (LONG)-2147483647 - 1;
  return (LONG)value;
}

int Sign(double value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

int CompareFloats(float a, float b) {
  const bool aNan = std::isnan(a), bNan = std::isnan(b);
  if (aNan || bNan) return aNan == bNan ? 0 : (aNan ? -1 : 1);  // NaN ranks lowest
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Orders the tick parts of two bar/pulse/tick records. With one resolution the
// raw ticks are compared; across resolutions the fractions of a quarter. A record
// without a positive resolution has no fraction: its ticks rank just above (or
// below, when negative) zero, and among themselves by resolution, then ticks.
struct TickKey {
  double fraction;
  int side;
  LONG ppq;
  LONG tick;
};

TickKey MakeTickKey(const BPTTime& b) {
  if (b.ppq > 0) return {(double)b.tick / (double)b.ppq, 0, 0, 0};
  if (b.tick == 0) return {0.0, 0, 0, 0};
  return {0.0, b.tick > 0 ? 1 : -1, b.ppq, b.tick};
}

int CompareTicks(const BPTTime& a, const BPTTime& b) {
  if (a.ppq == b.ppq) return a.tick < b.tick ? -1 : (a.tick > b.tick ? 1 : 0);
  const TickKey ka = MakeTickKey(a), kb = MakeTickKey(b);
  if (ka.fraction != kb.fraction) return ka.fraction < kb.fraction ? -1 : 1;
  if (ka.side != kb.side) return ka.side < kb.side ? -1 : 1;
  if (ka.ppq != kb.ppq) return ka.ppq < kb.ppq ? -1 : 1;
  if (ka.tick != kb.tick) return ka.tick < kb.tick ? -1 : 1;
  return 0;
}

// Bar first, then pulse, then the tick position.
int CompareRecords(const BPTTime& a, const BPTTime& b) {
  if (a.bar != b.bar) return a.bar < b.bar ? -1 : 1;
  if (a.pulse != b.pulse) return a.pulse < b.pulse ? -1 : 1;
  return CompareTicks(a, b);
}

const BPTTime kZeroRecord = {0, 0, 0, 0};

}  // namespace

int MCTime::SetGlobalPPQ(LONG ppq) {
  GlobalPPQ = ppq < 10 ? 10 : (ppq > 1000 ? 1000 : ppq);
  return 1;
}

MCTime::MCTime(int bar, int pulse, int tick, int ppq)
    : m_pBPT(new BPTTime{bar, pulse, tick, ppq}), m_mode(kBarPulseTick) {}

BPTTime* MCTime::CopyRecord(const BPTTime* record) { return new BPTTime(*record); }

void MCTime::FreeRecord() {
  if (m_mode == kBarPulseTick) {
    delete m_pBPT;
    m_fValue = 0.0f;
    m_mode = kNormalized;
  }
}

MCTime& MCTime::AssignAnyModes(const MCTime& other) {
  if (this == &other) return *this;
  if (other.m_mode == kBarPulseTick) {
    if (m_mode == kBarPulseTick)
      *m_pBPT = *other.m_pBPT;
    else
      m_pBPT = new BPTTime(*other.m_pBPT);
  } else {
    FreeRecord();
    m_fValue = other.m_fValue;
  }
  m_mode = other.m_mode;
  return *this;
}

MCTime& MCTime::operator=(float value) {
  FreeRecord();
  m_fValue = value;
  return *this;
}

void MCTime::SetMode(BYTE mode) {
  if (mode == m_mode) return;
  if (m_mode == kBarPulseTick) FreeRecord();
  if (mode == kBarPulseTick) m_pBPT = new BPTTime{0, 0, 0, 0};
  m_mode = mode;
}

void MCTime::SetSeconds(float value) {
  FreeRecord();
  m_fValue = value;
}

LONG MCTime::GetMSec() const {
  if (m_mode == kBarPulseTick) return 0;
  return TruncToLong((double)m_fValue * 1000.0 + 0.5);
}

void MCTime::SetMSec(LONG msec) { SetSeconds((float)((double)msec / 1000.0)); }

LONG MCTime::ClampTicks(double ticks) { return TruncToLong(ticks); }

void MCTime::SetTicks(LONG ticks, LONG ppq) {
  if (ppq == 0) return;
  SetSeconds((float)((double)ticks / (double)ppq));
}

void MCTime::AddTicks(LONG ticks, LONG ppq) {
  if (ppq == 0 || m_mode == kBarPulseTick) return;
  m_fValue += (float)((double)ticks / (double)ppq);
}

void MCTime::SetBarPulseTick(const BPTTime& bpt) { SetBarPulseTick(bpt.bar, bpt.pulse, bpt.tick, bpt.ppq); }

void MCTime::SetBarPulseTick(int bar, int pulse, int tick, int ppq) {
  SetMode(kBarPulseTick);
  *m_pBPT = BPTTime{bar, pulse, tick, ppq};
}

void MCTime::SetPPQ(int ppq) {
  if (m_mode != kBarPulseTick) return;
  const LONG old = m_pBPT->ppq;
  if (ppq <= 0 || old <= 0 || ppq == old) return;
  // floor(new * tick / old) in 64 bits, saturated to the record's width.
  const long long product = (long long)ppq * (long long)m_pBPT->tick;
  long long q = product / old;
  if (product % old != 0 && product < 0) --q;
  if (q > 2147483647LL) q = 2147483647LL;
  if (q < -2147483648LL) q = -2147483648LL;
  m_pBPT->tick = (LONG)q;
  m_pBPT->ppq = ppq;
}

void MCTime::Serialize(CArchive& ar, int version) {
  if (ar.IsStoring()) {
    ar << (BYTE)m_mode;
    if (m_mode == kBarPulseTick)
      ar << m_pBPT->bar << m_pBPT->pulse << m_pBPT->tick << m_pBPT->ppq;
    else
      ar << m_fValue;
    return;
  }
  if (version < 1) {
    // The oldest form is a float alone; a record held from before is dropped so
    // that the float never lands on top of it.
    float value;
    ar >> value;
    if (m_mode == kBarPulseTick) FreeRecord();
    m_fValue = value;
    return;
  }
  BYTE mode;
  ar >> mode;
  if (mode == kBarPulseTick) {
    BPTTime bpt;
    ar >> bpt.bar >> bpt.pulse >> bpt.tick >> bpt.ppq;
    SetBarPulseTick(bpt);
  } else {
    float value;
    ar >> value;
    FreeRecord();
    m_fValue = value;
    m_mode = mode;
  }
}

MCTime& MCTime::operator+=(const MCTime& other) {
  if (m_mode != kBarPulseTick && other.m_mode != kBarPulseTick) m_fValue += other.m_fValue;
  return *this;
}

MCTime& MCTime::operator-=(const MCTime& other) {
  if (m_mode != kBarPulseTick && other.m_mode != kBarPulseTick) m_fValue -= other.m_fValue;
  return *this;
}

MCTime& MCTime::operator*=(float factor) {
  if (m_mode != kBarPulseTick) m_fValue *= factor;
  return *this;
}

MCTime& MCTime::operator/=(float divisor) {
  if (m_mode != kBarPulseTick && divisor != 0.0f) m_fValue /= divisor;
  return *this;
}

MCTime MCTime::operator/(const MCTime& other) const {
  if (m_mode == kBarPulseTick) return MCTime(0, 0, 0, GlobalPPQ);
  float c = other.GetSeconds();
  if (c == 0.0f) c = 1.0f;
  return MCTime(m_fValue / c);
}

MCTime MCTime::operator%(const MCTime& other) const {
  if (m_mode == kBarPulseTick) return MCTime(0, 0, 0, GlobalPPQ);
  double c = other.GetSeconds();
  if (c == 0.0) c = 1.0;
  const double v = m_fValue;
  return MCTime((float)(v - std::floor(v / c) * c));
}

MCTime MCTime::operator-() const {
  if (m_mode == kBarPulseTick) return MCTime(0, 0, 0, GlobalPPQ);
  return MCTime(-m_fValue);
}

int MCTime::EqualAnyModes(const MCTime& other) const {
  const bool a2 = m_mode == kBarPulseTick, b2 = other.m_mode == kBarPulseTick;
  if (a2 != b2) return 0;
  if (!a2) return CompareFloats(m_fValue, other.m_fValue) == 0;
  const BPTTime& a = *m_pBPT;
  const BPTTime& b = *other.m_pBPT;
  if (a.bar != b.bar || a.pulse != b.pulse) return 0;
  if (a.ppq == b.ppq) return a.tick == b.tick;
  if (a.ppq <= 0 || b.ppq <= 0) return 0;
  return (double)a.tick / a.ppq == (double)b.tick / b.ppq;
}

// One order over every value. Floats order as numbers, with NaN lowest and equal
// only to itself. Bar/pulse/tick records order bar first, then pulse, then tick
// position. A record and a float share only zero: the zero record ranks with the
// float zero, and so that the order stays transitive every other record ranks
// between zero and the floats of its sign.
int MCTime::CompareAnyModes(const MCTime& a, const MCTime& b) {
  const bool a2 = a.m_mode == kBarPulseTick, b2 = b.m_mode == kBarPulseTick;
  if (!a2 && !b2) return CompareFloats(a.m_fValue, b.m_fValue);
  if (a2 && b2) return CompareRecords(*a.m_pBPT, *b.m_pBPT);
  if (b2) return -CompareAnyModes(b, a);
  // a is a record, b a float.
  const float f = b.m_fValue;
  if (std::isnan(f) || f < 0.0f) return 1;
  if (f > 0.0f) return -1;
  return Sign(CompareRecords(*a.m_pBPT, kZeroRecord));
}

MCTime operator+(const MCTime& a, const MCTime& b) {
  if (a.GetMode() == MCTime::kBarPulseTick || b.GetMode() == MCTime::kBarPulseTick) return MCTime(0.0f);
  return MCTime(a.GetSeconds() + b.GetSeconds());
}

MCTime operator-(const MCTime& a, const MCTime& b) {
  if (a.GetMode() == MCTime::kBarPulseTick || b.GetMode() == MCTime::kBarPulseTick) return MCTime(0.0f);
  return MCTime(a.GetSeconds() - b.GetSeconds());
}

MCTime operator*(float factor, const MCTime& t) {
  if (t.GetMode() == MCTime::kBarPulseTick) return MCTime(0.0f);
  return MCTime(factor * t.GetSeconds());
}

MCTime operator*(const MCTime& t, float factor) { return factor * t; }
