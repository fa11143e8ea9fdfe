/*
 * Implements tuplets, where a number of irregular notes takes the time of a normal number of the
 * same unit, and works out where one lies in its measure. The container side hands the notes back
 * to the measure when the tuplet is dissolved and removes a tuplet that has become empty. The
 * timing side builds a borrowed meter, in which the measure's spans are rewritten as tuplet
 * groups, and GetTupletRange walks it with a notated and a real position side by side. IsValid
 * rests on that range. Both counts must be at least 1, which SetTuplet and the loader enforce.
 */
#include "kernwood/kinds/ECTuplet.h"

#include <cmath>
#include <iterator>

#include "kernwood/kinds/ECMeter.h"
#include "kernwood/registry/EventRegistry.h"
#include "platform/archive.h"
#include "platform/debug.h"
#include "spine/ElementHold.h"

IMPLEMENT_SERIAL(ECTuplet, ECWithTimeChild, VERSIONABLE_SCHEMA | 2)

namespace {

enum { kMeasureId = 32, kTupletId = 66 };

// Quarter notes per unit code.
const float kUnitLengths[] = {4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f};

// The shortest remainder FitInside spells out, in quarter notes.
const float kShortestPulse = 0.03125f;

// The most pulses a meter's numerator can count.
const INT_PTR kMaxPulses = 255;

// Meter counts are stored in byte arrays, so anything outside 1 to 255 has to be refused before
// the cast cuts it short.
bool FitsByte(int v) { return v >= 1 && v <= 255; }

// Holds a meter made for one computation and releases it at the end.
class LocalMeter {
 public:
  // Takes a reference for the lifetime of the holder, so every early return of the computation
  // releases the meter. Copying is disabled because two holders would release one reference.
  LocalMeter() : m_meter(new ECMeter) { m_meter->Ref(); }
  ~LocalMeter() { m_meter->Unref(1); }
  LocalMeter(const LocalMeter&) = delete;
  LocalMeter& operator=(const LocalMeter&) = delete;
  ECMeter* get() const { return m_meter; }

 private:
  ECMeter* m_meter;
};

}  // namespace

// The default is three eighths in the time of two.
ECTuplet::ECTuplet() : m_nIrregular(3), m_nNormal(2) { m_dwFlags = WithKindByte(m_dwFlags, kEighth); }

ECTuplet::ECTuplet(BYTE irregular, BYTE normal, BYTE units) : ECTuplet() {
  // Refused counts leave the default triplet in place.
  if (!SetTuplet(irregular, normal, units)) TRACE("ECTuplet -- a tuplet needs counts of at least 1\n");
}

ECTuplet::ECTuplet(const ECTuplet& other) : ECWithTimeChild(other), m_nIrregular(3), m_nNormal(2) { *this = other; }

ECTuplet::~ECTuplet() = default;

ECTuplet& ECTuplet::operator=(const ECTuplet& other) {
  ECWithTimeChild::operator=(other);
  m_nIrregular = other.m_nIrregular;
  m_nNormal = other.m_nNormal;
  m_dwFlags = WithKindByte(m_dwFlags, other.GetUnits());
  return *this;
}

void ECTuplet::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ECWithTimeChild::Serialize(ar);
    ar << m_nIrregular << m_nNormal << GetUnits();
    return;
  }
  // Records of schema 1 end before the units. (A record read outside an
  // object, with no schema, is the newest form.)
  const UINT schema = ar.GetObjectSchema();
  // The schema was taken before this call because it describes the tuplet's own record.
  ECWithTimeChild::Serialize(ar);
  // Records of schema 1 get eighths from this initial value.
  BYTE irregular, normal, units = kEighth;
  ar >> irregular >> normal;
  if (schema >= 2) ar >> units;
  // Every count of a tuplet is at least 1; a zero is a damaged record.
  if (irregular == 0 || normal == 0) {
    TRACE("ECTuplet::Serialize -- the tuplet record has a zero count\n");
    AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
  }
  SetTuplet(irregular, normal, units);
}

ECBase* ECTuplet::Copy(CObject* source) {
  if (ECTuplet* other = dynamic_cast<ECTuplet*>(source)) *this = *other;
  return this;
}

int ECTuplet::GetEventId() const { return kTupletId; }

int ECTuplet::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(kTupletId, types); }

// Dissolves the tuplet: its notes move up into the measure before it leaves its parents. Without a
// measure above it the children stay with the tuplet.
int ECTuplet::RemoveFromParents() {
  ElementHold hold(this);
  if (ECBase* measure = GetAncestor(kMeasureId, -1)) {
    CTypedPtrList<MCEventList, ECBase*>* inMeasure = measure->GetChildren();
    for (POSITION pos = m_children.GetHeadPosition(); pos;) {
      ECBase* child = m_children.GetNext(pos);
      // A note may already be a direct child of the measure and must not be added twice. A measure
      // without a child list takes them all.
      if (!(inMeasure && inMeasure->Find(child))) measure->AddChild(child, 1);
    }
    // The base's version is called by name, since ECTuplet::RemoveChildren would call
    // RemoveFromParents again.
    ECWithChild::RemoveChildren(0);
  }
  return ECBase::RemoveFromParents();
}

int ECTuplet::RemoveChild(ECBase* child, int recurse) {
  ElementHold hold(this);
  if (!ECWithChild::RemoveChild(child, recurse)) return 0;
  // A tuplet does not outlive its last child in the tree.
  if (m_children.IsEmpty()) RemoveFromParents();
  return 1;
}

int ECTuplet::RemoveChildren(int recurse) {
  ElementHold hold(this);
  if (!ECWithChild::RemoveChildren(recurse)) return 0;
  RemoveFromParents();
  return 1;
}

int ECTuplet::SetTuplet(BYTE irregular, BYTE normal, BYTE units) {
  // A zero count is refused before anything changes. The unit code is not checked here; an unknown
  // one shows up later as a length of 0.
  if (irregular == 0 || normal == 0) return 0;
  m_nIrregular = irregular;
  m_nNormal = normal;
  m_dwFlags = WithKindByte(m_dwFlags, units);
  return 1;
}

BYTE ECTuplet::GetUnits() const { return KindByteOf(m_dwFlags); }

MCTime ECTuplet::GetUnitsAsTime(int units) {
  // An unknown code gives length 0, which the meter computations below test for.
  if (units < 0 || units >= (int)std::size(kUnitLengths)) return MCTime(0.0f);
  return MCTime(kUnitLengths[units]);
}

int ECTuplet::GetEquivalentTuplet(int irregular, int normal, BYTE units, int& outIrregular, int& outNormal,
                                  BYTE& outUnits) {
  // The outputs are set before the counts are checked, so a caller that ignores the result still
  // reads defined values.
  outIrregular = irregular;
  outNormal = normal;
  outUnits = kNoUnits;
  if (irregular < 1 || normal < 1) return 0;
  // The unit in ticks, kept in 16 bits; 64-bit counts so that doubling a
  // count near the top of int stays exact.
  WORD ticks = (WORD)GetUnitsAsTime(units).GetTicks(MCTime::GlobalPPQ);
  long long i = irregular, n = normal;
  // Doubles one count until the two are within a factor of two and changes the unit to match. Five
  // eighths in the time of two become five in the time of four, with the unit halved to a
  // sixteenth.
  if (i < 2 * n) {
    while (n >= 2 * i) {
      i *= 2;
      ticks = (WORD)(ticks << 1);
    }
  } else {
    while (i >= 2 * n) {
      n *= 2;
      ticks = (WORD)(ticks >> 1);
    }
  }
  outIrregular = (int)i;
  outNormal = (int)n;
  MCTime unit;
  unit.SetTicks(ticks, MCTime::GlobalPPQ);
  const float length = unit.GetSeconds();
  // The result is 1 even when no code matches; outUnits then stays kNoUnits.
  for (BYTE code = kWhole; code <= kSixtyFourth; ++code) {
    if (length == kUnitLengths[code]) {
      outUnits = code;
      break;
    }
  }
  return 1;
}

int ECTuplet::CalcIrregularUnits(int irregular, int normal, BYTE units) {
  int i, n;
  BYTE code;
  GetEquivalentTuplet(irregular, normal, units, i, n, code);
  return code;
}

int ECTuplet::GetIrregularUnits() const { return CalcIrregularUnits(m_nIrregular, m_nNormal, GetUnits()); }

MCTime ECTuplet::ScaleDuration(MCTime* notated) {
  if (m_nIrregular == 0 || !notated) return MCTime::TimeNull();
  // A notated eighth in a triplet lasts 0.5 * 2 / 3, about 0.333 quarter notes.
  return MCTime(notated->GetSeconds() * (float)m_nNormal / (float)m_nIrregular);
}

int ECTuplet::GetAdjustedDenominator() const {
  const float unit = GetUnitsAsTime(GetUnits()).GetSeconds();
  if (unit == 0.0f) return 4;
  // Follows the same doubling as GetEquivalentTuplet, applied to the denominator: an eighth gives
  // 8, and five in the time of two raises it to 16. Halving can end at 0, which callers catch with
  // FitsByte.
  int denominator = (int)(4.0f / unit);
  long long i = m_nIrregular, n = m_nNormal;
  if (i < 1 || n < 1) return denominator;
  if (i < 2 * n) {
    while (n >= 2 * i) {
      i *= 2;
      denominator /= 2;
    }
  } else {
    while (i >= 2 * n) {
      n *= 2;
      denominator *= 2;
    }
  }
  return denominator;
}

// Searches four subdivision levels. Mode 0 wants a level whose spans all equal length and returns
// their number in index; mode 1 takes the first equal span; mode 2 takes the first longer one,
// starting from level 3. On failure level and index are both -1.
int ECTuplet::FindFit(ECMeter* meter, float length, int& level, int& index, BYTE mode) {
  level = index = -1;
  if (!meter) return 0;
  CArray<float, float> spans;
  for (int step = 0; step < 4; ++step) {
    const int at = mode == 2 ? 3 - step : step;
    spans.RemoveAll();
    meter->GetSubdivision(at, spans);
    const int count = (int)spans.GetSize();
    if (mode == 0) {
      int k = 0;
      while (k < count && spans[k] == length) ++k;
      if (k == count) {
        level = at;
        index = count;
        return 1;
      }
      continue;
    }
    for (int k = 0; k < count; ++k) {
      if ((mode == 1 && spans[k] == length) || (mode == 2 && spans[k] > length)) {
        level = at;
        index = k;
        return 1;
      }
    }
  }
  return 0;
}

// Fills a span with tuplet groups and puts what is left into plain pulses. For three eighths in
// the time of two, a group is 1.0 long; a span of 2.5 gives 3/8, 3/8 and a rest of 0.5, which with
// a pulse of 1 halved once becomes 1/8.
int ECTuplet::FitInside(ECMeter* meter, CByteArray& numerators, CByteArray& denominators, float unit, float span,
                        int& index, int insert) {
  const float length = (float)m_nNormal * unit;
  // A group of no length would never fill the span.
  if (!meter || !(length > 0.0f) || span < length || index < 0 || index > numerators.GetSize()) return 0;
  const int adjusted = GetAdjustedDenominator();
  if (!FitsByte(adjusted)) return 0;
  float rest = span;
  int q = index;
  do {
    if (insert) {
      // Inserting pushes the span's own slot along, so after the loop q points at it, ready for
      // the remainder.
      numerators.InsertAt(q, m_nIrregular);
      denominators.InsertAt(q, (BYTE)adjusted);
    } else {
      numerators.SetAtGrow(q, m_nIrregular);
      denominators.SetAtGrow(q, (BYTE)adjusted);
    }
    ++q;
    rest -= length;
    // Every group holds a pulse at least, and a meter has at most 255.
    if (numerators.GetSize() > kMaxPulses) return 0;
  } while (rest >= length);
  if (rest != 0.0f) {
    // The remainder in the longest pulse that divides it.
    float pulse = meter->GetPulse();
    if (!(pulse > 0.0f)) return 0;
    while (std::fmod(rest, pulse) != 0.0f && pulse > kShortestPulse) pulse /= 2.0f;
    const int numerator = (int)(rest / pulse), denominator = (int)(4.0f / pulse);
    // A remainder shorter than the smallest pulse comes out as numerator 0 and is refused here.
    if (!FitsByte(numerator) || !FitsByte(denominator)) return 0;
    numerators.SetAtGrow(q, (BYTE)numerator);
    denominators.SetAtGrow(q, (BYTE)denominator);
  } else if (insert && q < numerators.GetSize()) {
    // The groups filled the span exactly: the span's own place is not needed.
    numerators.RemoveAt(q);
    if (q < denominators.GetSize()) denominators.RemoveAt(q);
    --q;
  }
  // Returns the last slot written, so the caller's own increment lands on the next span.
  if (insert) index = q;
  return 1;
}

// Tries the closest match first: a level of equal spans, then one containing such a span, then
// longer spans only. Four quarter spans and three eighths in the time of two give numerators 3, 3,
// 3, 3 over 8.
int ECTuplet::SetupBorrowedMeter(ECMeter* meter, ECMeter* borrowed) {
  if (!meter || !borrowed) return 0;
  const float unit = GetUnitsAsTime(GetUnits()).GetSeconds();
  if (unit == 0.0f) return 0;
  const float span = unit * (float)m_nNormal;
  const int adjusted = GetAdjustedDenominator();
  CByteArray numerators, denominators;
  int level, index;
  if (FindFit(meter, span, level, index, 0)) {
    // A level made only of such spans: one tuplet group for each.
    if (!FitsByte(adjusted)) return 0;
    for (int k = 0; k < index; ++k) numerators.Add(m_nIrregular);
    denominators.Add((BYTE)adjusted);
  } else if (FindFit(meter, span, level, index, 1)) {
    // A level holding such a span: tuplet groups where the spans fit, pulses
    // where they are shorter, and longer ones filled with groups.
    CArray<float, float> spans;
    meter->GetSubdivision(level, spans);
    const float pulse = meter->GetPulse();
    if (!(pulse > 0.0f) || !FitsByte(adjusted)) return 0;
    numerators.SetSize(spans.GetSize());
    denominators.SetSize(spans.GetSize());
    // j walks the output and k the spans. They drift apart when FitInside inserts slots, which is
    // why the array size is read again on each turn.
    for (int j = 0, k = 0; j < numerators.GetSize() && k < spans.GetSize(); ++j, ++k) {
      if (spans[k] == span) {
        numerators[j] = m_nIrregular;
        denominators[j] = (BYTE)adjusted;
      } else if (spans[k] > span) {
        if (!FitInside(meter, numerators, denominators, unit, spans[k], j, 1)) return 0;
      } else {
        const int numerator = (int)(spans[k] / pulse), denominator = (int)(4.0f / pulse);
        if (!FitsByte(numerator) || !FitsByte(denominator)) return 0;
        numerators[j] = (BYTE)numerator;
        denominators[j] = (BYTE)denominator;
      }
    }
  } else if (FindFit(meter, span, level, index, 2)) {
    // Only longer spans: the whole measure in tuplet groups.
    int j = 0;
    if (!FitInside(meter, numerators, denominators, unit, meter->GetMeasureLength(), j, 0)) return 0;
  } else {
    return 0;
  }
  return borrowed->SetMeter(numerators, denominators, 1);
}

int ECTuplet::GetTupletRange(ECBase* measure, ECMeter* meter, MCTime& start, MCTime& end, int notated) {
  if (!measure || !meter || !measure->GetTime()) return 0;
  // A tuplet without a time takes one from its children and keeps it in m_time, so later calls
  // skip this search.
  if (m_time == MCTime::TimeNull()) {
    for (POSITION pos = m_children.GetHeadPosition(); pos;) {
      MCTime* t = m_children.GetNext(pos)->GetTime();
      if (t && *t != MCTime::TimeNull()) m_time = *t;
    }
    if (m_time == MCTime::TimeNull()) return 0;
  }
  MCTime offset = m_time - *measure->GetTime();
  // A tuplet that starts before the measure is treated as starting with it.
  if (offset < MCTime::TimeZero()) offset = MCTime::TimeZero();

  LocalMeter borrowed;
  if (!SetupBorrowedMeter(meter, borrowed.get())) return 0;
  CArray<float, float> spans;
  borrowed.get()->GetSubdivision(1, spans);

  // r in the time of s, with s between r and twice r; p the notated span, q the real one.
  const float unit = GetUnitsAsTime(GetUnits()).GetSeconds();
  long long r = m_nNormal, s = m_nIrregular;
  float p = unit * (float)m_nIrregular;
  const float q = unit * (float)m_nNormal;
  if (p == 0.0f || r < 1 || s < 1) return 0;
  // Brings the counts into line with the groups in the borrowed meter. For five eighths in the
  // time of two, r becomes 4 and p drops from 2.5 to 1.25, the length of a 5/16 group.
  if (s < 2 * r) {
    while (r >= 2 * s) {
      s *= 2;
      p *= 2.0f;
    }
  } else {
    while (s >= 2 * r) {
      r *= 2;
      p /= 2.0f;
    }
  }

  const LONG ppq = MCTime::GlobalPPQ;
  const LONG at = offset.GetTicks(ppq);
  float c = 0.0f, cNext = 0.0f;  // notated positions
  MCTime from(0.0f), to(0.0f);   // real positions
  for (int k = 0; k < (int)spans.GetSize(); ++k) {
    float length = spans[k];
    // Only a true tuplet group is shortened: 3/8 is notated as 1.5 and really lasts 2 * 1.5 / 3 =
    // 1. Other spans count the same in both positions.
    if (borrowed.get()->GetPulsesPerStress((unsigned short)k) == m_nIrregular && borrowed.get()->GetBeat(k) == p)
      length = (float)r * spans[k] / (float)s;
    cNext = c + spans[k];
    to = from + MCTime(length);
    // Compared in ticks, so small float errors do not matter, and half open, so a tuplet on a
    // boundary belongs to the group starting there. With four 3/8 groups, offset 2 finds real 2 to
    // 3 and notated 3 to 4.5.
    if (at >= from.GetTicks(ppq) && at < to.GetTicks(ppq)) {
      to = from + MCTime(q);
      cNext = c + p;
      break;
    }
    c = cNext;
    from = to;
  }
  // The two are equal only when no span held the tuplet; the range is then placed after the last
  // span.
  if (from == to) {
    to = from + MCTime(q);
    cNext = c + p;
  }
  if (notated) {
    start = MCTime(c);
    end = MCTime(cNext);
  } else {
    start = from;
    end = to;
  }
  return 1;
}

// Returns 0 for a tuplet that fits, 1 when it runs past the end of the measure, and 2 when it has
// no matching unit or no range. A nonzero result is therefore the failure.
int ECTuplet::IsValid(ECBase* measure, ECMeter* meter) {
  if (GetIrregularUnits() == kNoUnits) return 2;
  MCTime start, end;
  if (!GetTupletRange(measure, meter, start, end, 0)) return 2;
  // The measure, its time and the meter may be used unchecked here because GetTupletRange has
  // refused nulls.
  const MCTime& measureTime = *measure->GetTime();
  return measureTime + end > measureTime + MCTime(meter->GetMeasureLength()) ? 1 : 0;
}

int ECTuplet::operator==(const ECTuplet& other) const {
  // Position and children are left out, so equal means the same ratio and unit.
  return m_nIrregular == other.m_nIrregular && m_nNormal == other.m_nNormal && GetUnits() == other.GetUnits();
}
