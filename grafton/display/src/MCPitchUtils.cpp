/*
 * Measures intervals between pitches, builds a pitch from an interval, and orders or searches
 * lists of notes and chords. Interval work combines two scales, diatonic steps and MIDI semitones:
 * IntervalOf takes the size from the steps and the quality from how far the semitones deviate from
 * the major or perfect interval. GetPitchFromInterval runs this backwards by measuring a natural
 * target note and correcting it with an accidental. The list functions compare either spelling or
 * height on the page, and Sort builds on the two insert functions.
 */
#include "grafton/MCPitchUtils.h"

#include <cstdlib>

#include "grafton/DCsvChord.h"
#include "grafton/DCsvNotate.h"
#include "grafton/KindCast.h"

namespace {

// Numbers the staff steps in one line across octaves: degree 2 in octave 5 is 37. Accidentals do
// not count.
int Diatonic(const MCPitch& p) { return p.GetDegree() + 7 * p.GetOctave(); }

// The degree must not be negative, because % would keep the sign and index before the table.
int Natural(int degree) { return MCPitch::s_naturalPitch[degree % 7]; }

// Deviation of a quality from the reference interval of its kind.
int PerfectDeviation(int q) {
  static const int kDev[9] = {0, 0, 0, 1, -1, 2, -2, 3, -3};
  return q >= 0 && q < 9 ? kDev[q] : 0;
}

int MajMinDeviation(int q) {
  // Measured from major, so minor is already -1 and diminished -2. That is why this table differs
  // from the perfect one.
  static const int kDev[9] = {0, 0, -1, 1, -2, 2, -3, 3, -4};
  return q >= 0 && q < 9 ? kDev[q] : 0;
}

// Major and minor, augmented and diminished, and their doubles and triples
// exchanged; perfect stays.
int ExchangedQuality(int q) {
  static const int kSwap[9] = {0, 2, 1, 4, 3, 6, 5, 8, 7};
  return q >= 0 && q < 9 ? kSwap[q] : q;
}

}  // namespace

int MCPitchUtils::OrderedInterval(BYTE& a, BYTE& b) { return (int)b - (int)a; }

int MCPitchUtils::UnorderedInterval(BYTE& a, BYTE& b) { return std::abs((int)b - (int)a); }

// Adding 12 before the second % lifts negative remainders: from 11 to 2 is -9, which becomes 3.
int MCPitchUtils::OrderedPCInterval(BYTE& a, BYTE& b) { return (((int)b - (int)a) % 12 + 12) % 12; }

// The two directions add up to 12 unless both are 0, so the result is at most 6: 0 and 7 give 7
// and 5, hence 5.
int MCPitchUtils::UnorderedPCInterval(BYTE& a, BYTE& b) {
  const int x = OrderedPCInterval(a, b), y = OrderedPCInterval(b, a);
  return x < y ? x : y;
}

int MCPitchUtils::PerfectQuality(int d) {
  switch (d) {
    case 0: return kPerfect;
    case -1: return kDiminished;
    case 1: return kAugmented;
    case -2: return kDoublyDiminished;
    case 2: return kDoublyAugmented;
    case -3: return kTriplyDiminished;
    case 3: return kTriplyAugmented;
    default: return 0;
  }
}

int MCPitchUtils::MajMinQuality(int d) {
  switch (d) {
    case 0: return kMajor;
    case -1: return kMinor;
    case 1: return kAugmented;
    case -2: return kDiminished;
    case 2: return kDoublyAugmented;
    case -3: return kDoublyDiminished;
    case 3: return kTriplyAugmented;
    case -4: return kTriplyDiminished;
    default: return 0;
  }
}

MCPitchUtils::INTERVAL MCPitchUtils::IntervalOf(int diatonicP, int midiP, int diatonicQ, int midiQ) {
  const int steps = diatonicQ - diatonicP;
  const int semis = (midiQ - midiP) % 12;  // keeps the sign of the difference
  // Both are tested because a falling octave leaves a semitone remainder of 0, and a falling
  // chromatic step on one degree has steps of 0.
  const int descending = semis < 0 || steps < 0;
  int d, k;
  if (!descending) {
    k = steps % 7;
    d = semis - Natural(k);
  } else {
    // A falling interval is read through the rising one that completes the octave, and its
    // deviation is then mirrored. For 2 steps and 4 semitones down, r is 5 and 8 - 9 gives -1,
    // which turns into 0: a major third.
    const int r = ((steps % 7) + 7) % 7;
    d = ((semis + 12) % 12) - Natural(r);
    d = (r == 0 || r == 3 || r == 4) ? -d : -(d + 1);
    k = std::abs(steps) % 7;
  }
  // Semitones were reduced to one octave, so a deviation may be off by 12. A rising augmented
  // seventh has 12 semitones, thus 0 - 11 = -11, corrected to 1.
  if (d > 6) d -= 12;
  if (d < -6) d += 12;
  const int quality = (k == 0 || k == 3 || k == 4) ? PerfectQuality(d) : MajMinQuality(d);
  return INTERVAL(quality, std::abs(steps), descending);
}

MCPitchUtils::INTERVAL MCPitchUtils::OrderedInterval(MCPitch& p, MCPitch& q) {
  return IntervalOf(Diatonic(p), p.GetMidiPitch(), Diatonic(q), q.GetMidiPitch());
}

MCPitchUtils::INTERVAL MCPitchUtils::UnorderedInterval(MCPitch& p, MCPitch& q) {
  INTERVAL i = OrderedInterval(p, q);
  i.SetDescending(0);
  return i;
}

MCPitchUtils::INTERVAL MCPitchUtils::OrderedPCInterval(MCPitch& p, MCPitch& q) {
  INTERVAL i = OrderedInterval(p, q);
  i.SetSize(i.GetSize() % 7);
  if (i.IsDescending()) {
    // A falling interval becomes its rising complement, a size of 2 turning into 5. The outer %
    // keeps a unison at 0 instead of 7.
    i.SetSize((7 - i.GetSize()) % 7);
    i.SetQuality(ExchangedQuality(i.GetQuality()));
  }
  return i;
}

MCPitchUtils::INTERVAL MCPitchUtils::UnorderedPCInterval(MCPitch& p, MCPitch& q) {
  INTERVAL a = OrderedPCInterval(p, q), b = OrderedPCInterval(q, p);
  return a.GetSize() < b.GetSize() ? a : b;
}

int MCPitchUtils::OrderedDiatonic(MCPitch& p, MCPitch& q) { return Diatonic(q) - Diatonic(p); }

int MCPitchUtils::UnorderedDiatonic(MCPitch& p, MCPitch& q) { return std::abs(OrderedDiatonic(p, q)); }

int MCPitchUtils::QualityDifference(INTERVAL& wanted, INTERVAL& actual) {
  const int perfect = IsPerfectKind(wanted.GetSize());
  const int dw = perfect ? PerfectDeviation(wanted.GetQuality()) : MajMinDeviation(wanted.GetQuality());
  const int da = perfect ? PerfectDeviation(actual.GetQuality()) : MajMinDeviation(actual.GetQuality());
  // The result is how many semitones the actual upper or lower end must be raised to give the
  // wanted quality. For a falling interval a larger deviation lies lower, so the sign turns:
  // wanting minor where major was found gives -1 rising but +1 falling.
  if (wanted.IsDescending() == actual.IsDescending()) return wanted.IsDescending() ? da - dw : dw - da;
  return wanted.IsDescending() ? -(dw + da) : dw + da;
}

MCPitch MCPitchUtils::GetPitchFromInterval(MCPitch& p, INTERVAL& interval) {
  // The target is worked out unbounded (the spelling does not depend on the
  // octave), then moved by octaves into MIDI 0..127.
  const int t = Diatonic(p) + (interval.IsDescending() ? -interval.GetSize() : interval.GetSize());
  // The degree is made non-negative first so that the division below is exact: t = -1 gives degree
  // 6 in octave -1.
  const int degree = ((t % 7) + 7) % 7;
  int octave = (t - degree) / 7;
  INTERVAL actual = IntervalOf(Diatonic(p), p.GetMidiPitch(), t, Natural(degree) + 12 * octave);
  // With e as the accidental, a minor third up from degree 0, octave 5, MIDI 60 runs so: t is 37,
  // the natural target is 64, the actual interval is major, e is -1 and g is 63.
  const int e = QualityDifference(interval, actual);
  int g = Natural(degree) + e + 12 * octave;
  while (g < 0) {
    g += 12;
    ++octave;
  }
  while (g > 127) {
    g -= 12;
    --octave;
  }
  MCPitch x;
  // An accidental here spans at most two semitones either way. Beyond that the wanted spelling is
  // given up and the pitch is set from its MIDI number.
  if (e < -2 || e > 2) {
    x.SetPitch((BYTE)g, 0, 1);
  } else {
    x.SetDegree((BYTE)(degree + 7 * octave));
    x.SetAccidental((char)e);
    x.UpdateMidiPitch();
  }
  // GetExtreme takes a dirty pitch as unset, so the finished result must not stay dirty.
  x.SetDirty(0);
  return x;
}

// ---------------------------------------------------------------------------
// Lists

namespace {

bool IsNoteOrChord(ECBase* e) { return e && (e->GetEventId() == 37 || e->GetEventId() == 12); }

DCsvNotate* NotateOf(ECBase* e) { return e ? KindCast<DCsvNotate>(e->GetData(2, 0)) : nullptr; }

// The element's height on the page: its data's y, a grace note's relative to
// its note. false without data, or for a grace note without a note.
bool HeightOf(ECBase* e, int& y) {
  DCsvNotate* data = NotateOf(e);
  if (!data) return false;
  if (DCsvChord* chord = e->GetEventId() == 12 ? KindCast<DCsvChord>(data) : nullptr) {
    // A chord reaches highest with the stem tip of its bottom note when the
    // stem points up, else with its top note.
    DCsvNote* note = chord->GetStemDirection() == 0 ? chord->GetBottomNote(1) : chord->GetTopNote(1);
    if (!note) return false;
    y = note->GetStemDirection() == 0 ? note->GetStemPosition(0).y : note->GetY(0, 1, 0, 0);
    return true;
  }
  y = data->GetY(0, 1, 0, 0);
  if (e->GetEventId() == 27) {
    ECBase* note = e->GetAncestor(37, -1);
    DCsvNotate* noteData = NotateOf(note);
    if (!noteData) return false;
    y += noteData->GetY(0, 1, 0, 0);
  }
  return true;
}

}  // namespace

int MCPitchUtils::InsertByPitch(MCPitchList& list, ECBase* element, int order) {
  DCsvNotate* data = NotateOf(element);
  if (data && (order == 0 || order == 1)) {
    MCPitch& pitch = data->GetSpelling();
    for (POSITION pos = list.GetHeadPosition(); pos;) {
      const POSITION at = pos;
      DCsvNotate* other = NotateOf(list.GetNext(pos));
      if (!other) continue;
      // Order 1 runs from high to low, order 0 from low to high, and other values just append. The
      // strict comparison places equal pitches after those already there.
      if (order == 1 ? other->GetSpelling() < pitch : other->GetSpelling() > pitch) {
        list.InsertBefore(at, element);
        return 1;
      }
    }
  }
  list.AddTail(element);
  return 1;
}

int MCPitchUtils::InsertByYPosition(MCPitchList& list, ECBase* element, int order) {
  int y;
  if (HeightOf(element, y)) {
    for (POSITION pos = list.GetHeadPosition(); pos;) {
      const POSITION at = pos;
      int other;
      if (!HeightOf(list.GetNext(pos), other)) continue;
      // Unlike InsertByPitch, anything but 0 means descending y here. Entries without a height are
      // passed over, and an element without one goes to the end.
      if (order == 0 ? other > y : other < y) {
        list.InsertBefore(at, element);
        return 1;
      }
    }
  }
  list.AddTail(element);
  return 1;
}

void MCPitchUtils::Sort(MCPitchList& source, MCPitchList& target, BYTE byPosition, int order) {
  // The target is emptied before the source is read, so the two must be different lists.
  target.RemoveAll();
  for (POSITION pos = source.GetHeadPosition(); pos;) {
    ECBase* e = source.GetNext(pos);
    if (!IsNoteOrChord(e)) continue;
    if (byPosition)
      InsertByYPosition(target, e, order);
    else
      InsertByPitch(target, e, order);
  }
}

// Returns null if nothing qualifies, and on a tie the first one met. Unlike Sort it also considers
// grace notes (27).
ECBase* MCPitchUtils::GetExtreme(MCPitchList& list, BYTE byPosition, int lowest, int) {
  ECBase* best = nullptr;
  MCPitch extreme;  // dirty: unset
  int bestY = 0;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* e = list.GetNext(pos);
    const int id = e ? e->GetEventId() : 0;
    if (id != 37 && id != 12 && id != 27) continue;
    DCsvNotate* data = NotateOf(e);
    if (!data) continue;
    if (!byPosition) {
      // A chord stands for its outer note on the side asked for, and that
      // note's element is the answer.
      ECBase* source = e;
      if (DCsvChord* chord = id == 12 ? KindCast<DCsvChord>(data) : nullptr) {
        DCsvNote* note = lowest ? chord->GetBottomNote(1) : chord->GetTopNote(1);
        if (!note || !note->GetOwner()) continue;
        data = note;
        source = note->GetOwner();
      }
      MCPitch& p = data->GetSpelling();
      if (extreme.IsDirty() || (lowest ? p < extreme : p > extreme)) {
        extreme = p;
        best = source;
      }
    } else {
      int y;
      if (!HeightOf(e, y)) {
        // A grace note whose main note cannot be measured competes with its own y only while
        // nothing else has been found.
        if (best || id != 27) continue;
        y = data->GetY(0, 1, 0, 0);
      }
      if (!best || (lowest ? y < bestY : y > bestY)) {
        best = e;
        bestY = y;
      }
    }
  }
  return best;
}
