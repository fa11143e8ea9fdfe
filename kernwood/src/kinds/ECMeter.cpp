/*
 * Turns a time signature into measure, beat and stress lengths, and uses a list of such meters to
 * convert between a time and a bar, pulse and tick position. A meter's two SetMeter forms check
 * their input, build trial stress tables and commit them only if they fit; the length queries then
 * read those tables or the pulse length. The envelope holds meters as its children and stores in
 * each its position, worked out from the meter before it. That chain must be renewed whenever the
 * list changes, because both conversions start from a meter's stored position.
 */
#include "kernwood/kinds/ECMeter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kinds/SignMirrors.h"
#include "platform/archive.h"
#include "platform/debug.h"
#include "spine/ElementHold.h"

IMPLEMENT_SERIAL(ECMeter, ECEnvPoint, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECMeterEnv, ECEnvelope, VERSIONABLE_SCHEMA | 2)

namespace {

// Lengths are counted in 256ths of a quarter note, so a whole note is 1024 and a denominator d
// gives a pulse of 1024 / d: 256 for 4, 128 for 8. The largest power of two in a byte is 128,
// which still divides evenly, to 8.
const UINT kWholeNote = 1024;
// The stress tables hold 16-bit entries, so a longer stress would be cut when it is stored.
const UINT kMaxStressLength = 0xFFFF;

// Clearing the lowest set bit leaves 0 for a power of two: 8 & 7 is 0, but 6 & 5 is 4. Zero is
// refused as well, so a denominator that passes can be divided by.
bool IsPowerOfTwo(unsigned d) { return d != 0 && (d & (d - 1)) == 0; }

// Truncation toward zero, saturated to the int range (NaN gives 0).
LONG TruncSat(double v) {
  if (std::isnan(v)) return 0;
  // The bounds are tested before the cast because converting a double outside the target range is
  // undefined in C++.
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return (LONG)-2147483647 - 1;
  return (LONG)v;
}

LONG AddSat(LONG a, LONG b) {
  // The sum is formed in 64 bits, where two 32-bit values cannot overflow, and is then clamped.
  const long long sum = (long long)a + (long long)b;
  if (sum > 2147483647LL) return 2147483647;
  if (sum < -2147483648LL) return (LONG)-2147483647 - 1;
  return (LONG)sum;
}

ECMeter* MeterAt(CTypedPtrList<MCEventList, ECBase*>& list, POSITION pos) {
  return static_cast<ECMeter*>(list.GetAt(pos));
}

// Orders two positions bar first, then pulse, then the tick as a fraction of
// a quarter (a record without a resolution has no fraction).
int CompareBPT(const BPTTime& a, const BPTTime& b) {
  if (a.bar != b.bar) return a.bar < b.bar ? -1 : 1;
  if (a.pulse != b.pulse) return a.pulse < b.pulse ? -1 : 1;
  // Ticks are compared as fractions because the two records may use different resolutions: tick
  // 120 at 480 and tick 64 at 256 are both 0.25 of a quarter, hence equal.
  const double fa = a.ppq > 0 ? (double)a.tick / a.ppq : 0.0;
  const double fb = b.ppq > 0 ? (double)b.tick / b.ppq : 0.0;
  return fa < fb ? -1 : (fa > fb ? 1 : 0);
}

double TickFraction(const BPTTime& b) { return b.ppq > 0 ? (double)b.tick / (double)b.ppq : 0.0; }

}  // namespace

// The stress tables being built by SetMeter, kept apart until they are known
// to fit, so that a refused meter leaves the old one untouched.
struct ECMeter::Stresses {
  std::vector<UINT> lengths;
  std::vector<UINT> pulses;
  bool fits = true;

  // Records one stress of count pulses. A stress that is too long clears fits for good, and the
  // caller checks it once after the whole meter is built. For example 64 pulses of a whole note
  // give 65536, one more than an entry can hold.
  void Add(UINT pulseLength, UINT count, UINT pulsesPerUnit = 1) {
    const UINT length = pulseLength * count;
    if (length > kMaxStressLength) fits = false;
    lengths.push_back(length);
    pulses.push_back(count * pulsesPerUnit);
  }
  // The stresses of n pulses of length g under a type's rule; each counted
  // pulse is pulsesPerUnit pulses of the meter.
  void ByRule(int type, UINT n, UINT d, UINT pulsesPerUnit) {
    const UINT g = kWholeNote / d;
    switch (type) {
      case kCommonTime:
      case kCutTime:
      case kSimple:
        // Short pulses, and up to three quarters, make a single stress: 3/4 gives one of 768.
        // Otherwise an even count is halved, so 4/4 gives 512 and 512, and an odd count gets one
        // stress per pulse.
        if (d >= 8 || (d == 4 && n <= 3)) {
          Add(g, n, pulsesPerUnit);
        } else if (n % 2 == 0) {
          Add(g, n / 2, pulsesPerUnit);
          Add(g, n / 2, pulsesPerUnit);
        } else {
          for (UINT i = 0; i < n; ++i) Add(g, 1, pulsesPerUnit);
        }
        break;
      case kTernary:
        for (UINT i = 0; i < n / 3; ++i) Add(g, 3, pulsesPerUnit);
        break;
      case kImperfect:
        // The order of these tests decides the grouping. 15 becomes three groups of 5 because
        // divisibility by 3 is tried first, while 10 fails that test and is halved down to its odd
        // part, giving two groups of 5.
        if (n % 3 == 0) {
          for (int i = 0; i < 3; ++i) Add(g, n / 3, pulsesPerUnit);
        } else if (n % 2 == 0) {
          UINT odd = n, groups = 1;
          while (odd % 2 == 0) {
            odd /= 2;
            groups *= 2;
          }
          for (UINT i = 0; i < groups; ++i) Add(g, odd, pulsesPerUnit);
        } else if (n == 5) {
          Add(g, 2, pulsesPerUnit);
          Add(g, 3, pulsesPerUnit);
        } else if (n == 7) {
          Add(g, 4, pulsesPerUnit);
          Add(g, 3, pulsesPerUnit);
        } else {
          // Other odd numerators (25, 35, 49, ...) group in fives, else sevens,
          // so that the measure still has beats.
          const UINT unit = n % 5 == 0 ? 5 : 7;
          for (UINT i = 0; i < n / unit; ++i) Add(g, unit, pulsesPerUnit);
        }
        break;
      case kCombined:
        // Threes come first and the remainder last: 11 gives 3, 3, 3, 2.
        for (UINT i = 0; i < n / 3; ++i) Add(g, 3, pulsesPerUnit);
        if (n % 3 != 0) Add(g, n % 3, pulsesPerUnit);  // no empty stress
        break;
      default: break;
    }
  }
};

// ---------------------------------------------------------------------------
// ECMeter

ECMeter::ECMeter()
    : m_nNumerator(4), m_nDenominator(4), m_nStressCount(0), m_nPulseLength(256), m_bpt{0, 0, 0, MCTime::GlobalPPQ} {
  // The starting state is a complete 4/4 with two stresses of 512, so the tables are filled before
  // other code can query them.
  SetMeter(4, 4, kCommonTime);
}

// Delegating first means that a refused numerator or denominator leaves a valid 4/4 meter behind.
ECMeter::ECMeter(unsigned char numerator, unsigned char denominator, unsigned char type) : ECMeter() {
  SetMeter(numerator, denominator, type);
}

// The members start from plain values because the assignment below leaves the position and the
// mirrors out. A copy therefore begins at 0, 0, 0 with none of its source's mirrors.
ECMeter::ECMeter(const ECMeter& other)
    : ECEnvPoint(other),
      m_nNumerator(4),
      m_nDenominator(4),
      m_nStressCount(0),
      m_nPulseLength(256),
      m_bpt{0, 0, 0, MCTime::GlobalPPQ} {
  *this = other;
}

ECMeter::~ECMeter() { RemoveMirrors(); }

// The meter is copied field by field rather than rebuilt from its numbers:
// a compound meter built with one stress per group would otherwise come out
// stressed by its groups' types, and differ from its source.
ECMeter& ECMeter::operator=(const ECMeter& other) {
  if (this == &other) return *this;
  // The target keeps its own m_bpt and m_mirrors: the position depends on the meters before it in
  // its envelope, not on the meter copied from.
  ECEnvPoint::operator=(other);
  SetType(other.GetMeterType());
  m_nNumerator = other.m_nNumerator;
  m_nDenominator = other.m_nDenominator;
  m_compoundNumerator.Copy(other.m_compoundNumerator);
  m_compoundDenominator.Copy(other.m_compoundDenominator);
  m_nStressCount = other.m_nStressCount;
  m_nPulseLength = other.m_nPulseLength;
  m_stressLengths.Copy(other.m_stressLengths);
  m_pulsesPerStress.Copy(other.m_pulsesPerStress);
  return *this;
}

// A null source or one of another class fails the cast and leaves this meter as it was; the return
// value does not tell the two outcomes apart.
ECBase* ECMeter::Copy(CObject* source) {
  if (ECMeter* other = dynamic_cast<ECMeter*>(source)) *this = *other;
  return this;
}

int ECMeter::GetEventId() const { return 33; }

int ECMeter::ComputeType(unsigned n) {
  // Sorts a numerator by its factors. 6, 9 and 12 are ternary, because a third of them is
  // divisible by 2 or 3; multiples of 5 or 7 such as 10, 15 and 21 are imperfect; the rest, such
  // as 11 or 33, are combined.
  if (n < 5 || IsPowerOfTwo(n)) return kSimple;
  if (n % 5 != 0 && n % 7 != 0) {
    if (n % 3 == 0 && ((n / 3) % 3 == 0 || (n / 3) % 2 == 0)) return kTernary;
    return kCombined;
  }
  return kImperfect;
}

// The tables grow by five entries when full; the entries past the stress
// count stay 0.
void ECMeter::Commit(const Stresses& stresses) {
  // Emptying the tables first makes the growth start from zero. Six stresses leave tables of ten
  // entries, so m_nStressCount, not the table size, tells how many are valid.
  m_stressLengths.RemoveAll();
  m_pulsesPerStress.RemoveAll();
  m_nStressCount = 0;
  for (size_t i = 0; i < stresses.lengths.size(); ++i) {
    if (m_nStressCount >= m_stressLengths.GetSize()) {
      m_stressLengths.SetSize(m_nStressCount + 5);
      m_pulsesPerStress.SetSize(m_nStressCount + 5);
    }
    // The narrowing loses nothing: both callers refuse stresses that do not fit, and the pulse
    // counts add up to no more than the numerator, at most 255.
    m_stressLengths[m_nStressCount] = (unsigned short)stresses.lengths[i];
    m_pulsesPerStress[m_nStressCount] = (unsigned short)stresses.pulses[i];
    ++m_nStressCount;
  }
}

// Returns 1 on success and 0 on refusal, with the checks placed before the first change to a
// member. A type above kCutTime is replaced by one computed from the numerator. 6/8 is ternary
// with a pulse of 128 and two stresses of 384, three pulses each; 128/1 is refused, since its
// halves are 65536 long.
int ECMeter::SetMeter(unsigned char numerator, unsigned char denominator, unsigned char type) {
  if (numerator == 0 || !IsPowerOfTwo(denominator)) return 0;
  const int newType = type <= kCutTime ? type : ComputeType(numerator);
  Stresses stresses;
  stresses.ByRule(newType, numerator, denominator, 1);
  if (!stresses.fits) return 0;
  // This asks for the old type, so it has to run before SetType. A meter that stops being compound
  // must drop its groups, or comparison would still see them.
  if (GetMeterType() == kCompound) {
    m_compoundNumerator.RemoveAll();
    m_compoundDenominator.RemoveAll();
  }
  m_nNumerator = numerator;
  m_nDenominator = denominator;
  SetType(newType);
  Commit(stresses);
  m_nPulseLength = (WORD)(kWholeNote / denominator);
  return 1;
}

// Builds a compound meter from groups that share one denominator or bring one apiece. With a
// shared denominator each group is one stress, whatever the mode. With several, mode 1 keeps one
// stress per group and other modes split each group by its own type: 4/4 + 3/8 gives 1024, 384 in
// mode 1 and 512, 512, 384 in mode 0.
int ECMeter::SetMeter(const CByteArray& numerators, const CByteArray& denominators, int mode) {
  const INT_PTR groups = numerators.GetSize();
  if (groups == 1 && denominators.GetSize() == 1 && mode == 0)
    return SetMeter(numerators[0], denominators[0], (unsigned char)kComputeType);
  if (groups == 0 || denominators.GetSize() == 0) return 0;
  if (denominators.GetSize() > 1 && denominators.GetSize() != groups) return 0;
  for (INT_PTR i = 0; i < groups; ++i)
    if (numerators[i] == 0) return 0;
  for (INT_PTR i = 0; i < denominators.GetSize(); ++i)
    if (!IsPowerOfTwo(denominators[i])) return 0;

  Stresses stresses;
  UINT numerator = 0, denominator;
  if (denominators.GetSize() == 1) {
    denominator = denominators[0];
    for (INT_PTR i = 0; i < groups; ++i) {
      numerator += numerators[i];
      stresses.Add(kWholeNote / denominator, numerators[i]);
    }
  } else {
    // The largest denominator has the shortest pulse, and the other groups are restated in it. 2/4
    // + 3/8 uses eighths: scales 2 and 1, numerator 4 + 3 = 7. The scale is exact because both
    // denominators are powers of two.
    denominator = 0;
    for (INT_PTR i = 0; i < groups; ++i)
      if (denominators[i] > denominator) denominator = denominators[i];
    for (INT_PTR i = 0; i < groups; ++i) {
      const UINT d = denominators[i], n = numerators[i];
      // A group's pulses counted in the meter's (shorter) pulses.
      const UINT scale = denominator / d;
      numerator += scale * n;
      if (mode == 1)
        stresses.Add(kWholeNote / d, n, scale);
      else
        stresses.ByRule(ComputeType(n), n, d, scale);
    }
  }
  // The numerator is a byte: a longer sum would wrap.
  if (numerator > 255 || !stresses.fits) return 0;

  // The groups are kept as given because the numerator and denominator hold just the total, 7 and
  // 8 for 2/4 + 3/8.
  m_compoundNumerator.Copy(numerators);
  m_compoundDenominator.Copy(denominators);
  m_nNumerator = (unsigned char)numerator;
  m_nDenominator = (unsigned char)denominator;
  m_nPulseLength = (WORD)(kWholeNote / denominator);
  Commit(stresses);
  SetType(kCompound);
  return 1;
}

UINT ECMeter::ToTicks(UINT length, unsigned short ppq) const {
  if (ppq == 256) return length;
  // Adding 128 rounds to the nearest tick: length 8 at 120 per quarter is 3.75 and gives 4. The
  // largest product, 65535 * 65535 plus 128, still fits in 32 bits.
  return (length * (UINT)ppq + 128) / 256;
}

// At 256 ticks per quarter ToTicks does no rounding, so the result is exact in quarters: 6/8 gives
// 768 / 256 = 3.
float ECMeter::GetMeasureLength() { return (float)GetTicksPerMeasure(256) / 256.0f; }

// The pulse is rounded before it is multiplied, so the measure is a whole number of equal pulses.
// Stresses are rounded on their own and need not add up to it: 3/128 at 120 has a measure of 12
// ticks and a single stress of 11.
UINT ECMeter::GetTicksPerMeasure(unsigned short ppq) { return GetPulseTicks(ppq) * m_nNumerator; }

float ECMeter::GetPulse() { return (float)m_nPulseLength / 256.0f; }

UINT ECMeter::GetPulseTicks(unsigned short ppq) { return ToTicks(m_nPulseLength, ppq); }

// The bound is the stress count because the table may have spare zero entries behind it.
float ECMeter::GetStress(unsigned short i) { return i < m_nStressCount ? (float)m_stressLengths[i] / 256.0f : 0.0f; }

UINT ECMeter::GetStressTicks(unsigned short i, unsigned short ppq) {
  return i < m_nStressCount ? ToTicks(m_stressLengths[i], ppq) : 0;
}

int ECMeter::GetPulsesPerStress(unsigned short i) { return i < m_nStressCount ? m_pulsesPerStress[i] : 0; }

// In simple types the beat is the pulse, so 4/4 has four beats although it has two stresses. Up to
// kCompound the stresses are the beats, two in 6/8. These tests rely on the numeric order of the
// type constants.
int ECMeter::GetBeatsPerMeasure() {
  const int type = GetMeterType();
  if (type <= kSimple) return m_nNumerator;
  if (type <= kCompound) return m_nStressCount;
  return 0;
}

float ECMeter::GetBeat(int i) {
  const int type = GetMeterType();
  if (type <= kSimple) return GetPulse();
  if (type == kTernary) return GetStress(0);
  // The index is checked before it is narrowed to 16 bits; 65536 would otherwise wrap to 0 and
  // return the first beat. Ternary meters ignore the index, as their stresses are equal.
  if (type <= kCompound) return i >= 0 && i <= 0xFFFF ? GetStress((unsigned short)i) : 0.0f;
  return 0.0f;
}

UINT ECMeter::GetBeatTicks(int i, unsigned short ppq) {
  const int type = GetMeterType();
  if (type <= kSimple) return GetPulseTicks(ppq);
  if (type == kTernary) return GetStressTicks(0, ppq);
  if (type <= kCompound) return i >= 0 && i <= 0xFFFF ? GetStressTicks((unsigned short)i, ppq) : 0;
  return 0;
}

int ECMeter::GetPulsesPerBeat(int i) {
  const int type = GetMeterType();
  if (type <= kSimple) return 1;
  if (type == kTernary) return GetPulsesPerStress(0);
  if (type <= kCompound) return i >= 0 && i <= 0xFFFF ? GetPulsesPerStress((unsigned short)i) : 0;
  return 0;
}

// Kind 0 gives the whole measure, kind 1 the stresses or beats, and kinds 2 to 10 the beats
// (simple) or pulses (other types) divided by 1, 2, 4 up to 256. A kind or type out of range
// leaves out untouched.
void ECMeter::GetSubdivision(int kind, CArray<UINT, UINT>& out, unsigned short ppq) {
  const int type = GetMeterType();
  if (type > kCompound || kind < 0 || kind > 10) return;
  const bool simple = type <= kSimple;
  // Sized once: the beaming asks this of a fresh array for every group.
  if (kind == 0) {
    out.SetSize(1);
    out[0] = GetTicksPerMeasure(ppq);
  } else if (kind == 1) {
    const int count = simple ? (int)m_nStressCount : std::max(0, GetBeatsPerMeasure());
    out.SetSize(count);
    for (int i = 0; i < count; ++i) out[i] = simple ? GetStressTicks((unsigned short)i, ppq) : GetBeatTicks(i, ppq);
  } else {
    const UINT m = 1u << (kind - 2);
    const UINT count = (simple ? (UINT)GetBeatsPerMeasure() : (UINT)m_nNumerator) * m;
    // At 480 ticks, kind 3 in 4/4 gives 4 * 2 = 8 entries of 240. The division truncates, so at
    // fine kinds the entries can add up to less than the measure and a short pulse can give 0.
    const UINT length = (simple ? GetBeatTicks(0, ppq) : GetPulseTicks(ppq)) / m;
    out.SetSize((INT_PTR)count);
    for (UINT i = 0; i < count; ++i) out[i] = length;
  }
}

// Follows the same kinds as the tick version, but in quarters and without rounding to ticks.
void ECMeter::GetSubdivision(int kind, CArray<float, float>& out) {
  const int type = GetMeterType();
  if (type > kCompound || kind < 0 || kind > 10) return;
  const bool simple = type <= kSimple;
  out.RemoveAll();
  if (kind == 0) {
    out.Add(GetMeasureLength());
  } else if (kind == 1) {
    if (simple)
      for (unsigned short i = 0; i < m_nStressCount; ++i) out.Add(GetStress(i));
    else
      for (int i = 0; i < GetBeatsPerMeasure(); ++i) out.Add(GetBeat(i));
  } else {
    const UINT m = 1u << (kind - 2);
    const UINT count = (simple ? (UINT)GetBeatsPerMeasure() : (UINT)m_nNumerator) * m;
    const float length = (simple ? GetBeat(0) : GetPulse()) / (float)m;
    for (UINT i = 0; i < count; ++i) out.Add(length);
  }
}

// The position is derived data and is not written by Serialize; the envelope sets it again after
// loading.
void ECMeter::SetBarPulseTick(int bar, int pulse, int tick, int ppq) { m_bpt = BPTTime{bar, pulse, tick, ppq}; }

void ECMeter::AddMirror(ECMirror* mirror) { AddSignMirror(m_mirrors, mirror, this); }

void ECMeter::RemoveMirror(ECMirror* mirror) { RemoveSignMirror(m_mirrors, mirror); }

void ECMeter::RemoveMirrors() { RemoveSignMirrors(m_mirrors); }

// Compares the meter itself, not its position or mirrors. A compound meter differs from a plain
// one with the same numbers, because the type is compared too.
int ECMeter::operator==(const ECMeter& other) const {
  if (GetMeterType() != other.GetMeterType() || m_nNumerator != other.m_nNumerator ||
      m_nDenominator != other.m_nDenominator || m_nStressCount != other.m_nStressCount ||
      m_nPulseLength != other.m_nPulseLength)
    return 0;
  auto sameBytes = [](const CByteArray& a, const CByteArray& b) {
    if (a.GetSize() != b.GetSize()) return false;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  };
  if (!sameBytes(m_compoundNumerator, other.m_compoundNumerator) ||
      !sameBytes(m_compoundDenominator, other.m_compoundDenominator))
    return 0;
  // The counts are known to be equal here, so one bound serves both tables and the spare entries
  // behind it are ignored.
  for (WORD i = 0; i < m_nStressCount; ++i)
    if (m_stressLengths[i] != other.m_stressLengths[i] || m_pulsesPerStress[i] != other.m_pulsesPerStress[i]) return 0;
  return 1;
}

void ECMeter::Serialize(CArchive& ar) {
  ECEnvPoint::Serialize(ar);
  if (ar.IsStoring()) {
    const BYTE type = (BYTE)GetMeterType();
    ar << type << m_nNumerator << m_nDenominator << m_nStressCount << m_nPulseLength;
    m_stressLengths.Serialize(ar);
    m_pulsesPerStress.Serialize(ar);
    // The groups are in the record just for types above kTernary. Loading must make the same test
    // on the stored type, or the reads that follow would be out of step.
    if (type > kTernary) {
      m_compoundNumerator.Serialize(ar);
      m_compoundDenominator.Serialize(ar);
    }
    return;
  }
  BYTE type;
  ar >> type >> m_nNumerator >> m_nDenominator >> m_nStressCount >> m_nPulseLength;
  SetType(type);
  m_stressLengths.Serialize(ar);
  m_pulsesPerStress.Serialize(ar);
  // Cleared first, because a record without groups would otherwise leave those of the meter this
  // object held before.
  m_compoundNumerator.RemoveAll();
  m_compoundDenominator.RemoveAll();
  if (type > kTernary) {
    m_compoundNumerator.Serialize(ar);
    m_compoundDenominator.Serialize(ar);
  }
  // A meter that could never have been made is a damaged record.
  if (m_nNumerator == 0 || !IsPowerOfTwo(m_nDenominator) || m_nPulseLength != kWholeNote / m_nDenominator ||
      m_nStressCount > m_stressLengths.GetSize() || m_nStressCount > m_pulsesPerStress.GetSize()) {
    // The checks above test the denominator before dividing by it, and hold the stress count
    // within both tables because later reads index up to it. The exception ends the load with the
    // members already overwritten.
    TRACE("ECMeter::Serialize -- the meter record is damaged\n");
    AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
  }
}

// ---------------------------------------------------------------------------
// ECMeterEnv

ECMeterEnv::ECMeterEnv() { SetDefaultValue(60.0f); }

ECMeterEnv::ECMeterEnv(const ECMeterEnv& other) : ECEnvelope(other) {}

ECMeterEnv::~ECMeterEnv() = default;

ECMeterEnv& ECMeterEnv::operator=(const ECMeterEnv& other) {
  ECEnvelope::operator=(other);
  return *this;
}

ECBase* ECMeterEnv::Copy(CObject* source) {
  if (ECMeterEnv* other = dynamic_cast<ECMeterEnv*>(source)) *this = *other;
  return this;
}

int ECMeterEnv::GetEventId() const { return 34; }

int ECMeterEnv::AddChild(ECBase* child, int sorted) {
  // Refusing other classes here is what lets the rest of the envelope cast its children to ECMeter
  // without a check.
  if (!dynamic_cast<ECMeter*>(child)) return 0;
  const int added = ECEnvelope::AddChild(child, sorted);
  if (added) {
    child->SetVoiceTrack(GetVoiceTrack());
    // A new meter changes the bar count of those after it, so the whole chain is worked out again.
    RecalculateBPTTimes();
  }
  return added;
}

int ECMeterEnv::RemoveChild(ECBase* child, int recurse) {
  // The hold is declared first so that it spans both the removal and the recalculation, which
  // still uses this envelope's list.
  ElementHold hold(this);
  const int removed = ECEnvelope::RemoveChild(child, recurse);
  if (removed) RecalculateBPTTimes();
  return removed;
}

int ECMeterEnv::RemoveChildren(int recurse) {
  ElementHold hold(this);
  const int removed = ECEnvelope::RemoveChildren(recurse);
  if (removed) RecalculateBPTTimes();
  return removed;
}

void ECMeterEnv::Serialize(CArchive& ar) {
  ECEnvelope::Serialize(ar);
  if (ar.IsLoading()) {
    // The class check has to come before the recalculation, which casts the loaded children to
    // ECMeter unchecked.
    CheckLoadedPoints(ar, RUNTIME_CLASS(ECMeter));
    RecalculateBPTTimes();
  }
}

namespace {

// The position of time t counted from meter m, at ppq ticks per quarter.
BPTTime PositionFromMeter(ECMeter* m, const MCTime& t, int ppq) {
  // Both lengths are in quarters, and the times are used in that unit too. With a 4/4 meter at
  // time 0 and position 0, 0, 0, time 5.5 at 480 gives e = 1.375, so 1 bar, 1.5 quarters left, 1
  // pulse and 240 ticks.
  const double L = m->GetMeasureLength();
  const double P = m->GetPulse();
  const int n = m->GetNumerator();
  if (L == 0.0 || P == 0.0 || n == 0) return BPTTime{0, 0, 0, ppq};
  const BPTTime& at = m->GetBarPulseTick();
  const double e = ((double)t.GetSeconds() - (double)m->GetTime()->GetSeconds()) / L;
  const LONG bars = TruncSat(e);
  const double x = (e - bars) * L;
  const LONG pulses = TruncSat(x / P);
  const LONG ticks = TruncSat((x - pulses * P) * ppq + 0.5);
  // The meter's own tick, taken to the resolution asked for.
  const LONG baseTick = at.ppq > 0 ? TruncSat(std::floor((double)at.tick * ppq / at.ppq)) : 0;
  BPTTime r{AddSat(at.bar, bars), AddSat(at.pulse, pulses), AddSat(baseTick, ticks), ppq};
  // Rounding can lift the tick to a full pulse: 0.9996 of a quarter at 480 becomes 480. It is
  // carried into the pulse here, and this must precede the pulse-to-bar carry below, since it can
  // complete a bar.
  const LONG pulseTicks = TruncSat(P * ppq + 0.5);
  if (pulseTicks > 0 && r.tick >= pulseTicks) {
    r.tick -= pulseTicks;
    r.pulse = AddSat(r.pulse, 1);
  }
  if (r.pulse >= n) {
    // The meter's own pulse is included in the sum, so pulse 3 plus 2 in 4/4 becomes the next bar,
    // pulse 1.
    r.bar = AddSat(r.bar, r.pulse / n);
    r.pulse %= n;
  }
  return r;
}

}  // namespace

void ECMeterEnv::GetBarPulseTick(MCTime& t, int ppq) {
  // Converts t in place. A time that is not normalized, or a resolution of 0 or less, leaves it
  // unchanged.
  if (t.GetMode() != MCTime::kNormalized || ppq <= 0) return;
  ECMeter* m = static_cast<ECMeter*>(GetPointBeforeEqual(t));
  if (!m) {
    t.SetBarPulseTick(0, 0, 0, ppq);
    return;
  }
  if (*m->GetTime() == t) {
    // The meter's own position, at the resolution asked for.
    MCTime at(m->GetBarPulseTick().bar, m->GetBarPulseTick().pulse, m->GetBarPulseTick().tick,
              m->GetBarPulseTick().ppq);
    at.SetPPQ(ppq);
    t = at;
    return;
  }
  t.SetBarPulseTick(PositionFromMeter(m, t, ppq));
}

void ECMeterEnv::GetNormalizedTime(MCTime& t) {
  if (t.GetMode() != MCTime::kBarPulseTick || m_children.IsEmpty()) return;
  const BPTTime target = *t.GetBarPulseTick();
  // The last meter at or before the position (in the order of positions),
  // else the first meter.
  ECMeter* m = nullptr;
  // The backward walk stops at the first match, so it relies on the meters being listed in order
  // of position.
  for (POSITION pos = m_children.GetTailPosition(); pos;) {
    ECMeter* candidate = MeterAt(m_children, pos);
    m_children.GetPrev(pos);
    if (CompareBPT(candidate->GetBarPulseTick(), target) <= 0) {
      m = candidate;
      break;
    }
  }
  if (!m) m = MeterAt(m_children, m_children.GetHeadPosition());
  const BPTTime& at = m->GetBarPulseTick();
  if (CompareBPT(at, target) == 0) {
    t = *m->GetTime();
    return;
  }
  const double L = m->GetMeasureLength();
  const double P = m->GetPulse();
  // The inverse of PositionFromMeter. For a 6/8 meter at time 8 and position 2, 0, 0, the target
  // 3, 2, 240 at 480 gives 8 + 3 * 1 + (0.5 + 0.5 * 2) = 12.5. A target before the first meter
  // gives negative differences and so an earlier time.
  const double value = (double)m->GetTime()->GetSeconds() + L * ((double)target.bar - at.bar) +
                       ((TickFraction(target) + P * target.pulse) - (TickFraction(at) + P * at.pulse));
  t = MCTime((float)value);
}

void ECMeterEnv::RecalculateBPTTimes() {
  POSITION pos = m_children.GetHeadPosition();
  if (!pos) return;
  ECMeter* prev = MeterAt(m_children, pos);
  // The chain is anchored at time zero. If the first meter stands elsewhere, the stored positions
  // stay as they are.
  if (*prev->GetTime() != MCTime::TimeZero()) return;
  prev->SetBarPulseTick(0, 0, 0, MCTime::GlobalPPQ);
  for (m_children.GetNext(pos); pos;) {
    ECMeter* m = MeterAt(m_children, pos);
    m_children.GetNext(pos);
    // Reads the position just stored in prev, so the walk must go forward. With 4/4 at 0, 3/4 at 8
    // and another meter at 14, the bars are 0, then 8 / 4 = 2, then 2 + 6 / 3 = 4.
    m->SetBarPulseTick(PositionFromMeter(prev, *m->GetTime(), MCTime::GlobalPPQ));
    prev = m;
  }
}
