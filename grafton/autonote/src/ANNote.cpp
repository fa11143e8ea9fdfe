// ANNote: the walk of the meter's levels and the value rules. The cuts,
// ties and tuplet moves are in ANNoteSplit.cpp.
#include "grafton/ANNote.h"

#include "AutonoteIds.h"
#include "AutonoteTies.h"

#include <algorithm>
#include <climits>

#include "AutonoteLock.h"
#include "grafton/CTie.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DirtyRect.h"
#include "grafton/KindCast.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/spine/ECPerformance.h"

namespace an = autonote;

namespace {

// Lengths in notation ticks, on a scale where a 4/4 bar is 1024, so a quarter is 256.
// kLargestDotted bounds the undotted part in Dotted: 1536 (1024 + 512) can still take a dot, 3072
// (2048 + 1024) cannot.
enum : int { kLargestDotted = 1024, kEighth = 128, kSixteenth = 64, kThirtySecond = 32 };

bool NvIsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Doubles p while twice p still fits in n; comparing with n / 2 keeps p from overflowing. 448
// gives 256, and zero or a negative n gives 0.
int NvLargestPowerOfTwo(int n) {
  int p = 1;
  while (p <= n / 2) p *= 2;
  return n > 0 ? p : 0;
}

// The owner's event id decides, not the kind of the data. Data without an owner therefore counts
// as a note in every rule below.
bool NvIsRest(DCsvNotate* data) { return data->GetOwner() && data->GetOwner()->GetEventId() == an::kRestId; }

bool NvIsUserRest(DCsvNotate* data) {
  auto* rest = KindCast<DCsvRest>(data);
  return rest && NvIsRest(data) && rest->GetUserOverride();
}

bool NvIsSimpleMeter(ECMeter* meter) { return meter->GetMeterType() <= ECMeter::kSimple; }

DCsvNotate* NvNotationOf(ECBase* e) { return KindCast<DCsvNotate>(e->GetData(2, 0)); }

// Looks at the direct parents only: an element held by a beam that is itself in a tuplet does not
// count as a tuplet member here.
bool NvInTuplet(ECBase* e) {
  CTypedPtrList<MCEventList, ECBase*>& parents = e->GetParents();
  for (POSITION pos = parents.GetHeadPosition(); pos;)
    if (KindCast<ECTuplet>(parents.GetNext(pos))) return true;
  return false;
}

void NvChildrenOf(ECBase* e, ANBase::EventList& out) {
  if (auto* children = e->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) out.AddTail(children->GetNext(pos));
}

}  // namespace

ANNote::ANNote() = default;
ANNote::ANNote(const ANNote& other) = default;
ANNote& ANNote::operator=(const ANNote& other) = default;
ANNote::~ANNote() = default;

// Falls back to 64 ticks when the measure has no ruler or the ruler gives nothing positive. The
// value rounds lengths in ToResolution and ends the halving in DoSubPulseDivisions, so it must be
// set before any element is walked.
void ANNote::SetResolutionFrom(ECMeasure* measure) {
  auto* data = KindCast<DCsvMeasure>(measure->GetData(2, 0));
  MCRuler* ruler = data ? data->GetRuler() : nullptr;
  const int resolution = ruler ? ruler->GetResolution2(0x4000, 0x4000) : 64;
  m_resolution = (unsigned short)(resolution > 0 ? resolution : 64);
}

void ANNote::Report(ECBase* element) {
  if (m_pUpdateRect) m_pUpdateRect->AddEvent(element);
}

// A null bound leaves that side open, and both bounds are inclusive: an element exactly at
// m_rangeEnd is still valued. An element without a time passes.
int ANNote::InTimeRange(ECBase* element) {
  MCTime* time = element->GetTime();
  if (!time) return 1;
  if (!(m_rangeStart == MCTime::TimeNull()) && *time < m_rangeStart) return 0;
  if (!(m_rangeEnd == MCTime::TimeNull()) && *time > m_rangeEnd) return 0;
  return 1;
}

// Rounds to the nearest multiple of the resolution, halves upward. At 64, 95 ticks become 64 and
// 96 become 128.
int ANNote::ToResolution(int ticks) {
  const int r = m_resolution ? m_resolution : 1;
  return (ticks + r / 2) / r * r;
}

// Works in two passes: first the elements directly in the measure, walked with the measure's
// meter, then the members of each tuplet, walked with a borrowed meter. Only elements whose value
// is dirty are walked, but grace notes are refreshed for each element reached.
void ANNote::DoMeasure(ECStaff*, ECMeasure* measure, ECMeter* meter) {
  if (!measure || !meter || !measure->GetTime()) return;
  MCTime measureTime = *measure->GetTime();
  SetResolutionFrom(measure);
  // The notated children and the tuplets as the measure holds them before
  // any note is split, read from its children without a copy of them.
  EventList list, tuplets;
  if (auto* kids = measure->GetChildren()) {
    FlattenList(*kids, list, 0);
    for (POSITION pos = kids->GetHeadPosition(); pos;)
      if (ECBase* e = kids->GetNext(pos); KindCast<ECTuplet>(e)) tuplets.AddTail(e);
  }
  // Remembered results hold for one meter and one resolution only, so they are dropped at each
  // measure.
  m_valued.clear();
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* e = list.GetNext(pos);
    if (!InTimeRange(e)) continue;
    DCsvNotate* data = NvNotationOf(e);
    if (!data) return;
    if (data->ValueDirty()) {
      // A plain note (outside a tuplet) is valued from its start and length
      // alone (the meter and the resolution are the measure's): one played
      // with another that was valued without a cut or a move ends the same way.
      const bool plain = e->GetEventId() == an::kNoteId && data->GetOwner() == e && !NvInTuplet(e);
      const unsigned short start = data->GetTickStart(1), length = data->GetTickDuration(1);
      const Valued* known = nullptr;
      for (const Valued& v : m_valued)
        if (plain && v.start == start && v.length == length) known = &v;
      if (known) {
        // A remembered walk may have ended without settling on a value. Then nothing is written
        // here either, and only the dirty flag is cleared below.
        if (known->set) SetNoteValue(data, known->dots);
      } else {
        // SetNoteValue counts its calls while m_tracing is on, and cuts and moves raise
        // m_traceCut. The outcome is kept for reuse only if nothing was cut or moved and at most
        // one value was set, since only then do start and length alone reproduce it.
        m_tracing = plain;
        m_traceCut = false;
        m_traceSets = 0;
        // The walk takes the pointer by reference and advances it to a piece after a cut. The copy
        // keeps data on the original element for the grace notes.
        DCsvNotate* walked = data;
        DoMeasureDivisions(walked, meter, measure, measureTime, 1, nullptr, nullptr);
        if (m_tracing && !m_traceCut && m_traceSets <= 1)
          m_valued.push_back({start, length, m_traceDots, m_traceSets == 1});
        m_tracing = false;
      }
      SetValueDirty(e, 0);
    }
    DoGraceNote(e, data);
  }

  ECMeter* scratch = nullptr;
  for (POSITION pos = tuplets.GetHeadPosition(); pos;) {
    auto* tuplet = static_cast<ECTuplet*>(tuplets.GetNext(pos));
    // One scratch meter serves all tuplets of the measure. It is made when the first tuplet turns
    // up, filled anew for each one, and released after the loop.
    if (!scratch) {
      scratch = new ECMeter;
      scratch->Ref();
    }
    MCTime start, end;
    tuplet->GetTupletRange(measure, meter, start, end, 1);
    unsigned short s = (unsigned short)start.GetTicks(an::kNotationPPQ);
    unsigned short e = (unsigned short)end.GetTicks(an::kNotationPPQ);
    tuplet->SetupBorrowedMeter(meter, scratch);
    EventList members, inside;
    NvChildrenOf(tuplet, members);
    FlattenList(members, inside, 0);
    auto* td = KindCast<DCsvTuplet>(tuplet->GetData(2, 0));
    // Without tuplet data there is no known end, and INT_MAX keeps the test below from ever asking
    // for a cut.
    const int spanEnd = td ? td->GetTickStart(1) + td->GetTickDuration(1) : INT_MAX;
    auto value = [&](DCsvNotate*& walked) {
      return DoMeasureDivisions(walked, scratch, measure, measureTime, 1, &s, &e);
    };
    for (POSITION at = inside.GetHeadPosition(); at;) {
      ECBase* element = inside.GetNext(at);
      DCsvNotate* data = NvNotationOf(element);
      if (!data) continue;
      if (data->ValueDirty()) {
        DCsvNotate* walked = data;
        // A member sounding past the tuplet's end is cut there and tied on
        // after it: the tuplet holds no more than its span.
        const int from = data->GetTickStart(1), to = from + data->GetTickDuration(1);
        // Rests are not cut at the tuplet's end. With spanEnd at 640, a note at 512 lasting 256
        // ticks keeps 128 inside and leaves a piece of 128 to be placed at 640.
        DCsvNotate* piece =
            !NvIsRest(data) && from < spanEnd && to > spanEnd ? SplitNote(data, spanEnd, measureTime) : nullptr;
        int result = 0;
        // PlaceCut gets the measure's own meter because the piece lands outside the tuplet, while
        // the shortened member is valued with the scratch meter. If no place is found the cut has
        // been undone, and the member is valued at its whole length.
        if (piece)
          result = PlaceCut(walked, piece, measure, meter, result, value) == 6 ? value(walked) : result;
        else
          result = value(walked);
        // Result 4 means the member starts beyond the walked range and got no value, so its flag
        // stays set.
        if (result != 4) SetValueDirty(element, 0);
      }
      DoGraceNote(element, data);
    }
  }
  if (scratch) scratch->Unref(1);
}

// Does not descend: members of tuplets and beams are not reached from a measure's list, which is
// why tuplets are flattened separately. Rests are passed on only when the user has overridden
// them.
void ANNote::FlattenList(EventList& in, EventList& out, unsigned) {
  for (POSITION pos = in.GetHeadPosition(); pos;) {
    ECBase* e = in.GetNext(pos);
    const int id = e->GetEventId();
    if (id == an::kNoteId || id == an::kChordId) out.AddTail(e);
    if (id == an::kRestId) {
      auto* rest = KindCast<DCsvRest>(e->GetData(2, 0));
      if (!rest || rest->GetUserOverride()) out.AddTail(e);  // no data: the caller stops there
    }
  }
}

// The display data holds at most 65,535 ticks (64 bars of 4/4): a note that
// long may be longer. What continues it into the next measure is measured
// from the played end of its tie chain's head.
void ANNote::RestoreLongRemainder(DCsvNotate* data, DCsvNotate* piece) {
  // Right after a cut the two lengths add up to the length before it, so a sum of exactly 0xFFFF
  // shows that the stored length had hit its ceiling. Any other sum is exact and needs no repair.
  if (!piece || data->GetTickDuration(1) + piece->GetTickDuration(1) != 0xFFFF) return;
  ECBase* note = data->GetOwner();
  ECBase* p = piece->GetOwner();
  // A chord is measured by its first note; the rest of the function needs a single note with a
  // duration and perhaps a tie.
  if (note && note->GetEventId() == an::kChordId) {
    EventList children;
    NvChildrenOf(note, children);
    note = nullptr;
    for (POSITION pos = children.GetHeadPosition(); pos && !note;)
      if (ECBase* c = children.GetNext(pos); c->GetEventId() == an::kNoteId) note = c;
  }
  if (!note || note->GetEventId() != an::kNoteId || !p || !p->GetTime()) return;
  ECBase* head = note;
  if (an::HasTieParent(note))
    if (ECNote* first = CTie().GetHeadOfTie(static_cast<ECNote*>(note))) head = first;
  if (!head->GetTime() || !head->GetDuration()) return;
  MCTime played = *head->GetDuration();
  const MCTime end = *head->GetTime() + ECNote::ScaleDuration(&played, 1);
  if (!(*p->GetTime() < end)) return;
  const int rest = ToResolution((int)(end - *p->GetTime()).GetTicks(an::kNotationPPQ));
  // The piece is only ever lengthened. If the remainder still exceeds the ceiling it is stored as
  // 0xFFFF, so a cut at the next barline again adds up to 0xFFFF and the repair repeats there.
  if (rest > piece->GetTickDuration(1)) piece->SetTickDuration((unsigned short)std::min(rest, 0xFFFF));
}

// Looks the staff up by track under the preset parent, or else under the conductor or group above
// the measure, and last takes a staff among the measure's own ancestors. The result can be null;
// the callers then give up the cut or move.
ECStaff* ANNote::StaffOf(ECBase* measure) {
  const int track = measure->GetTrack();
  ECBase* parent = m_pStaffParent;
  if (!parent) {
    parent = measure->GetAncestor(an::kConductorId, -1);
    if (!parent) parent = measure->GetAncestor(an::kGroupId, -1);
  }
  ECStaff* staff = GetStaff(parent, track);
  if (!staff) staff = KindCast<ECStaff>(measure->GetAncestor(an::kStaffId, -1));
  return staff;
}

// Succeeds only if a different measure begins exactly where this one ends and a meter is found
// there. The lookup may hand back a meter in made; the caller must release it even when the result
// is null.
ECBase* ANNote::NextMeasure(ECBase* measure, ECMeter* meter, MCTime& measureTime, ECMeter*& nextMeter, ECMeter*& made) {
  ECBase* parent = m_pStaffParent ? m_pStaffParent : measure->GetAncestor(an::kConductorId, -1);
  MCTime next = measureTime + MCTime(meter->GetMeasureLength());
  ECMeasure* found = GetMeasure(parent, measure->GetTrack(), next);
  if (!found || found == measure || !found->GetTime() || *found->GetTime() != next) return nullptr;
  nextMeter = GetMeterAtTime(parent, next, made, 1);
  return nextMeter ? found : nullptr;
}

// Tries the whole measure as one division and goes down to the stresses if the element fits but
// has no single value. Result codes are shared by all levels: 0 ends the walk, 2 asks for finer
// divisions, 3 means cut at the division's end, 4 means the element starts at or after that end, 6
// means a cut was impossible.
int ANNote::DoMeasureDivisions(DCsvNotate*& data, ECMeter* meter, ECBase* measure, MCTime& measureTime, int markTime,
                               unsigned short* tupletStart, unsigned short* tupletEnd) {
  const int to = (int)meter->GetTicksPerMeasure(an::kNotationPPQ);
  const int from = tupletStart ? *tupletStart : 0;
  unsigned char selector = 1;
  // Selector 0 opens the dot rule to rests as well. In a simple meter a rest from the start of the
  // measure may thus be dotted: 768 ticks filling a 3/4 bar become one dotted half.
  if (NvIsRest(data) && NvIsSimpleMeter(meter) && data->GetTickStart(1) == 0) selector = 0;
  DCsvNotate* piece = nullptr;
  const int r = DoNoteValue(from, to, data, piece, measureTime, 0, 0, selector);
  if (piece && markTime == 1) piece->SetTimeDirty(1);
  if (r == 2) return DoStressDivisions(data, meter, measure, measureTime, tupletStart, tupletEnd);
  // The element crosses the barline. In 4/4, one at 768 lasting 512 ticks keeps 256 here, and the
  // other 256 go to tick 0 of the next measure. Its place is checked first, so that a refused
  // piece can be joined back before the head is valued.
  if (r == 3) {
    ECStaff* staff = StaffOf(measure);
    ECMeter *nextMeter = nullptr, *made = nullptr;
    ECBase* next = staff ? NextMeasure(measure, meter, measureTime, nextMeter, made) : nullptr;
    if (!staff || (next && !HasPlace(data, piece, next))) {
      if (made) made->Unref(1);
      UndoSplit(data, piece);
      return 6;
    }
    // Must come before the head is walked again: a further cut would shorten the head, and the sum
    // that reveals a saturated length would be lost.
    RestoreLongRemainder(data, piece);
    // The head is valued again and may be cut further: the piece is tied
    // to the last of its pieces, so that each piece is tied to the next.
    DCsvNotate* head = data;
    DoMeasureDivisions(head, meter, measure, measureTime, 0, tupletStart, tupletEnd);
    if (next)
      DoSplit(head, piece, next, nextMeter, staff, 1);
    else
      ReleasePiece(piece);  // the last measure of the track: nothing continues it
    if (made) made->Unref(1);
    return 3;
  }
  if (r == 4) {
    m_traceCut = true;
    ECStaff* staff = StaffOf(measure);
    if (!staff) return 6;
    ECMeter *nextMeter = nullptr, *made = nullptr;
    if (ECBase* next = NextMeasure(measure, meter, measureTime, nextMeter, made)) DoMove(data, next, nextMeter, 0);
    if (made) made->Unref(1);
    return 4;
  }
  return r;
}

// Finishes a cut at any level below the measure: checks the place, values the shortened head
// through revalue, then ties and places the piece. Returns 6 if the piece was joined back, 1 if
// the piece needs no further walking by the caller, and 0 if the caller must go on with it. The
// head's own outcome comes back in result.
int ANNote::PlaceCut(DCsvNotate*& data, DCsvNotate* piece, ECBase* measure, ECMeter* meter, int& result,
                     const std::function<int(DCsvNotate*&)>& revalue) {
  ECStaff* staff = StaffOf(measure);
  if (!staff || !HasPlace(data, piece, measure)) {
    UndoSplit(data, piece);
    return 6;
  }
  // The shortened element is valued again before its piece is placed; when
  // that cuts it further, the piece is tied to the last of those pieces.
  DCsvNotate* head = data;
  result = revalue(head);
  const int s = DoSplit(head, piece, measure, meter, staff, 0);
  return s < 0 ? 6 : s;
}

// Offers the element to each stress in turn. Stresses beginning before the tuplet's start are
// passed over, and after a cut the loop goes on with the piece, which starts exactly at the next
// stress.
int ANNote::DoStressDivisions(DCsvNotate*& data, ECMeter* meter, ECBase* measure, MCTime& measureTime,
                              unsigned short* tupletStart, unsigned short* tupletEnd) {
  int result = 0;
  int from = 0;
  const int stresses = meter->GetStressPulsesPerMeasure();
  for (int i = 0; i < stresses; ++i) {
    const int to = from + (int)meter->GetStressTicks((unsigned short)i, an::kNotationPPQ);
    if (tupletStart && from < *tupletStart) {
      from = to;
      continue;
    }
    unsigned char selector = DotRuleForMeter(meter);
    if (NvIsRest(data) && NvIsSimpleMeter(meter) && data->GetTickStart(1) == from) selector = 0;
    DCsvNotate* piece = nullptr;
    const int r = DoNoteValue(from, to, data, piece, measureTime, 0, 1, selector);
    if (r == 0) return 0;
    if (r == 6) return 6;
    if (r == 2) result = DoPulseDivisions(data, meter, i, from, measure, measureTime);
    if (r == 3) {
      const int s = PlaceCut(data, piece, measure, meter, result, [&](DCsvNotate*& head) {
        return DoStressDivisions(head, meter, measure, measureTime, tupletStart, tupletEnd);
      });
      if (s == 6) return 6;
      data = piece;
      if (s == 1) return 0;
    }
    // DoMove acts only on notes and chords inside a tuplet. For any other element that begins in a
    // later stress it returns at once, and the loop simply moves on.
    if (r == 4) DoMove(data, measure, meter, 0);
    if (result == 2) return 2;
    from = to;
  }
  return result;
}

// Divides one stress into equal pulses: 384 ticks with 3 pulses give 128 each. In meters that are
// not simple, loose lets notes, and rests starting on the stress, take a plain or dotted value
// without having to line up with the pulse.
int ANNote::DoPulseDivisions(DCsvNotate*& data, ECMeter* meter, int stress, int stressStart, ECBase* measure,
                             MCTime& measureTime) {
  int loose = 0;
  if (!NvIsSimpleMeter(meter)) loose = !NvIsRest(data) || data->GetTickStart(1) == stressStart ? 1 : 0;
  const int n = meter->GetPulsesPerStress((unsigned short)stress);
  if (n <= 0) return 0;
  const int length = (int)meter->GetStressTicks((unsigned short)stress, an::kNotationPPQ) / n;
  ECStaff* staff = NvIsRest(data) ? StaffOf(measure) : nullptr;
  const bool drums = staff && staff->GetStaffType() == an::kDrumStaff;
  int result = 0;
  for (int k = 0, from = stressStart; k < n; ++k, from += length) {
    DCsvNotate* piece = nullptr;
    // On a drum staff a rest inside a pulse is written as plain rests of the
    // pulse's halves, never dotted: short hits would trail rows of dotted
    // rests.
    const unsigned char selector = drums && NvIsRest(data) ? 1 : 0;
    const int r = DoNoteValue(from, from + length, data, piece, measureTime, loose, 1, selector);
    if (r == 0) return 0;
    if (r == 6) return 6;
    if (r == 2) result = DoSubPulseDivisions(data, meter, length, from, measure, measureTime);
    if (r == 3) {
      const int s = PlaceCut(data, piece, measure, meter, result, [&](DCsvNotate*& head) {
        return DoPulseDivisions(head, meter, stress, from, measure, measureTime);
      });
      if (s == 6) return 6;
      if (s == 1) return 0;
      data = piece;
    }
    if (result == 2) return 2;
  }
  return result;
}

// Halves the pulse again and again until a rule accepts the element. With a resolution of 64, a
// pulse of 128 is tried as halves of 64, then 32; a length of 32 is below the resolution and ends
// the descent with no value set.
int ANNote::DoSubPulseDivisions(DCsvNotate*& data, ECMeter* meter, int length, int start, ECBase* measure,
                                MCTime& measureTime) {
  if (length < m_resolution) return 0;
  const int half = length / 2;
  if (half <= 0) return 0;
  int result = 0;
  for (int k = 0, from = start; k < 2; ++k, from += half) {
    DCsvNotate* piece = nullptr;
    const int r = DoNoteValue(from, from + half, data, piece, measureTime, 0, 1, 1);
    if (r == 0) return 0;
    if (r == 6) return 6;
    if (r == 2) result = DoSubPulseDivisions(data, meter, half, from, measure, measureTime);
    if (r == 3) {
      const int s = PlaceCut(data, piece, measure, meter, result, [&](DCsvNotate*& head) {
        return DoSubPulseDivisions(head, meter, length, from, measure, measureTime);
      });
      if (s == 6) return 6;
      if (s == 1) return 0;
      data = piece;
    }
    if (result == 2) return 2;
  }
  return result;
}

int ANNote::DoNoteValue(int from, int to, DCsvNotate* data, DCsvNotate*& piece, MCTime& measureTime, int loose,
                        int syncopation, unsigned char selector) {
  const int r = NoteValue(from, to, data, piece, measureTime, loose, syncopation, selector);
  // A failed cut counts too: whether SplitNote refuses depends on the element's ties and
  // neighbours, so the result cannot be reused for another note of equal start and length.
  if (r == 3 || r == 6) m_traceCut = true;
  return r;
}

// The rules run from simplest to costliest, and the first that accepts ends the walk: grace note,
// plain value, dots, syncopation. Only when all refuse is a cut considered. An element starting
// before the division is left alone and also ends the walk.
int ANNote::NoteValue(int from, int to, DCsvNotate* data, DCsvNotate*& piece, MCTime& measureTime, int loose,
                      int syncopation, unsigned char selector) {
  piece = nullptr;
  const int start = data->GetTickStart(1);
  const int length = data->GetTickDuration(1);
  if (IsGraceNote(data)) {
    SetNoteValue(data, 0);
    return 0;
  }
  if (start < from) return 0;
  if (PowerOfTwoRule(data, from, to, loose)) return 0;
  const bool note = !NvIsRest(data);
  if (selector == 0 || (selector == 1 && note)) {
    if (DotRule(data, from, to, loose)) return 0;
  } else if (selector == 2 && note) {
    if (DotRuleForStress(data, from, to, loose)) return 0;
  }
  if (syncopation == 1 && SyncopationRule(data, from, to)) return 0;
  // A rest overridden by the user keeps its whole length as one symbol, so this test must stand
  // before both cuts below.
  if (NvIsUserRest(data)) {
    SetNoteValue(data, Dotted(length));
    return 0;
  }
  // A loose rest that no single symbol fits is cut by its own length rather than at a pulse: 320
  // ticks become 256, and a piece of 64.
  if (loose && !note) {
    piece = SplitNote(data, start + NvLargestPowerOfTwo(length), measureTime);
    return piece ? 3 : 6;
  }
  const int s = Straddles(data, from, to);
  if (s != 3) return s;
  piece = SplitNote(data, to, measureTime);
  return piece ? 3 : 6;
}

int ANNote::IsGraceNote(DCsvNotate* data) { return data->GetTickDuration(1) == 0 ? 1 : 0; }

// Accepts an undotted length if the element is loose, starts on the division and fits in it, or is
// as short as the resolution. A quarter of 256 at tick 128 in a 0 to 512 division is refused here
// and left to the syncopation rule.
int ANNote::PowerOfTwoRule(DCsvNotate* data, int from, int to, int loose) {
  const int start = data->GetTickStart(1), length = data->GetTickDuration(1);
  if (!NvIsPowerOfTwo(length)) return 0;
  if (loose == 1 || (start == from && start + length <= to) || length == m_resolution) {
    SetNoteValue(data, 0);
    return 1;
  }
  return 0;
}

// 384 is 256 + 128 and gives one dot; 448 is 256 + 128 + 64 and gives two. Lengths such as 320
// give 0, which also stands for no dots at all.
unsigned char ANNote::Dotted(int ticks) {
  const int p = NvLargestPowerOfTwo(ticks);
  if (p == 0 || p > kLargestDotted) return 0;
  if (ticks == p + p / 2) return 1;
  if (ticks == p + p / 2 + p / 4) return 2;
  return 0;
}

// The element must end inside the division and line up with it. In 0 to 512, a dotted quarter of
// 384 fits at 0, or at 128 after an eighth (384 / 3). A double-dotted 448 fits at 0, or at 64 (448
// / 7), but as a rest only at 0.
int ANNote::DotRule(DCsvNotate* data, int from, int to, int loose) {
  const int start = data->GetTickStart(1), length = data->GetTickDuration(1), end = start + length;
  const unsigned char k = Dotted(length);
  if (loose && k) {
    SetNoteValue(data, k);
    return 1;
  }
  if (k == 0 || end > to) return 0;
  bool settled = false;
  if (k == 1) settled = start == from || start == from + length / 3 || end == to;
  if (k == 2) settled = NvIsRest(data) ? start == from : start == from || start == from + length / 7;
  if (settled) SetNoteValue(data, k);
  return settled ? 1 : 0;
}

// Looser than DotRule: a dotted or double-dotted note is accepted wherever it starts, as long as
// it ends inside the stress.
int ANNote::DotRuleForStress(DCsvNotate* data, int from, int to, int loose) {
  const int start = data->GetTickStart(1), length = data->GetTickDuration(1), end = start + length;
  const unsigned char k = Dotted(length);
  if (loose && k) {
    SetNoteValue(data, k);
    return 1;
  }
  if (k == 0 || end > to) return 0;
  const bool settled = k == 1 || !NvIsRest(data) || start == from;
  if (settled) SetNoteValue(data, k);
  return settled ? 1 : 0;
}

// Yields the selector NoteValue reads: 1 applies DotRule to notes only, 2 applies DotRuleForStress
// to notes, and 0 applies DotRule to notes and rests alike.
unsigned char ANNote::DotRuleForMeter(ECMeter* meter) {
  const int type = meter->GetMeterType();
  if (type <= ECMeter::kSimple) return 1;
  if (type == ECMeter::kCombined || type == ECMeter::kCompound) return 2;
  return meter->GetPulseTicks(an::kNotationPPQ) == m_resolution ? 2 : 0;
}

// Accepts an undotted note lying half its length from either edge of the division, as in eighth,
// quarter, eighth: 256 ticks at 128 in 0 to 512. The whole-measure try switches the rule off, so
// it works from the stresses down.
int ANNote::SyncopationRule(DCsvNotate* data, int from, int to) {
  const int start = data->GetTickStart(1), length = data->GetTickDuration(1), end = start + length;
  if (NvIsRest(data) || !NvIsPowerOfTwo(length)) return 0;
  if (2 * (start - from) != length && 2 * (to - end) != length) return 0;
  SetNoteValue(data, 0);
  return 1;
}

// In 0 to 512, a note from 384 to 640 gives 3 and one from 64 to 384 gives 2. One starting at 512
// gives 4, since the end belongs to the next division.
int ANNote::Straddles(DCsvNotate* data, int from, int to) {
  const int start = data->GetTickStart(1), end = start + data->GetTickDuration(1);
  if (start < to && to < end) return 3;
  if (start < to && end <= to && start >= from) return 2;
  if (start >= to) return 4;
  return 1;
}

// Stores the undotted value and hangs the dots on the note as children: 384 with one dot, 448 with
// two and 480 with three all store 256. For a chord each note gets its own dot, while the value
// goes to the chord's data.
void ANNote::SetNoteValue(DCsvNotate* data, unsigned char dots) {
  if (m_tracing) {
    ++m_traceSets;
    m_traceDots = dots;
  }
  const int length = data->GetTickDuration(1);
  int value = length;
  if (dots == 1) value = length * 2 / 3;
  if (dots == 2) value = length * 4 / 7;
  if (dots == 3) value = length * 8 / 15;
  ECBase* owner = data->GetOwner();
  if (dots && owner) {
    an::PassLock lock(m_pPerformance);
    EventList targets;
    if (owner->GetEventId() == an::kChordId) {
      EventList children;
      NvChildrenOf(owner, children);
      for (POSITION pos = children.GetHeadPosition(); pos;) {
        ECBase* c = children.GetNext(pos);
        if (c->GetEventId() == an::kNoteId) targets.AddTail(c);
      }
    } else {
      targets.AddTail(owner);
    }
    for (POSITION pos = targets.GetHeadPosition(); pos;) {
      ECBase* target = targets.GetNext(pos);
      // A dot the note holds already (given back by a redo) is kept, not doubled.
      if (auto* held = dynamic_cast<ECDot*>(target->GetDescendant(20, 1))) {
        if (held->GetDotType() != dots) held->SetDotType(dots);
        continue;
      }
      auto* dot = new ECDot(dots);
      dot->GetData(2, 1);
      target->AddChild(dot, 1);
      Report(dot);
    }
  }
  data->SetValue((unsigned short)value, 0);
  if (owner) SetValueDirty(owner, 0);
}

// Sets length and value together and clears both dirty flags, so later passes leave the element
// alone. Unlike SetNoteValue it adds no dot to the element; 448 ticks only store a value of 256.
void ANNote::SetValue(DCsvNotate* data, unsigned short ticks, int) {
  const unsigned char dots = Dotted(ticks);
  unsigned value = ticks;
  if (dots == 1) value = ticks * 2u / 3u;
  if (dots == 2) value = ticks * 4u / 7u;
  data->SetTickDuration(ticks);
  data->SetValue((unsigned short)value, 0);
  data->SetTimeDirty(0);
  data->SetValueDirty(0);
}

// Only the five listed kinds have their flag changed, but the descent goes through children of
// every kind, so notes inside a beam or tuplet are reached as well.
void ANNote::SetValueDirty(ECBase* element, int on) {
  switch (element->GetEventId()) {
    case an::kNoteId:
    case an::kRestId:
    case an::kChordId:
    case an::kTupletId:
    case an::kGraceNoteId:
      if (auto* data = KindCast<DCsvBase>(element->GetData(2, 0))) data->SetValueDirty(on);
      break;
    default: break;
  }
  if (auto* children = element->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) SetValueDirty(children->GetNext(pos), on);
}

// The number of grace notes sets their value: one is an eighth, two or three are sixteenths. Four
// or more take half the main note's written value, at most 32 ticks: a main value of 256 gives 32,
// one of 32 gives 16. A chord's notes are handled one by one with the chord's data.
void ANNote::DoGraceNote(ECBase* element, DCsvNotate* data) {
  if (element->GetEventId() == an::kChordId) {
    EventList children;
    NvChildrenOf(element, children);
    for (POSITION pos = children.GetHeadPosition(); pos;) {
      ECBase* c = children.GetNext(pos);
      if (c->GetEventId() == an::kNoteId) DoGraceNote(c, data);
    }
    return;
  }
  if (element->GetEventId() != an::kNoteId) return;
  auto* children = element->GetChildren();
  if (!children || children->IsEmpty()) return;  // most notes hold nothing
  EventList graces;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* c = children->GetNext(pos);
    if (c->GetEventId() == an::kGraceNoteId) graces.AddTail(c);
  }
  const int n = (int)graces.GetCount();
  if (n == 0) return;
  int value = n == 1 ? kEighth : n <= 3 ? kSixteenth : data->GetValue() / 2;
  if (value > kThirtySecond && n >= 4) value = kThirtySecond;
  for (POSITION pos = graces.GetHeadPosition(); pos;) {
    DCsvNotate* grace = NvNotationOf(graces.GetNext(pos));
    if (grace && grace->GetValue() != value) grace->SetValue((unsigned short)value, 0);
  }
}
