/*
 * Gives the notation passes their shared groundwork: finding the staff, measure and meter for a
 * place in the document, working out tick lengths, and filtering event lists by voice or span.
 * Attach comes first, since GetConductor answers from the parent it stores. The lookups that take
 * a parent accept a conductor, which answers by track, or a group, whose contents are searched;
 * another kind gives null. The list filters keep the input's order, so a pass can filter by voice
 * and then cut the result into time slices, as the beam pass does.
 */
#include "grafton/ANBase.h"

#include "AutonoteIds.h"
#include "AutonoteLock.h"
#include "AutonoteTies.h"

#include "grafton/CTie.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvNotate.h"
#include "grafton/KindCast.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/spine/ECPerformance.h"

namespace an = autonote;

// Each thread has its own copy, starting false, so setting it on one thread does not affect
// another.
thread_local bool autonote::t_lockHeldByCaller = false;

namespace {

enum : unsigned short { kQuarter = 256 };

bool IsRhythm(ECBase* e) {
  switch (e->GetEventId()) {
    case an::kNoteId:
    case an::kChordId:
    case an::kRestId:
    case an::kTupletId:
    case an::kGraceNoteId: return true;
    default: return false;
  }
}

// The last element of the kind in the group, in tree order, at or before the
// time; the walk ends at the first one after it.
ECBase* LastAtOrBefore(ECBase* group, int eventId, const MCTime& time) {
  ACFindEvents find(1);
  find.AddEvtType(eventId);
  find.Apply(group);
  ECBase* found = nullptr;
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
    ECBase* e = find.GetEvents().GetNext(pos);
    // An element without a time ends the walk too, so whatever follows it is not considered.
    if (!e->GetTime() || *e->GetTime() > time) break;
    found = e;
  }
  return found;
}

}  // namespace

ANBase::ANBase()
    : m_pPerformance(nullptr),
      m_pStaffParent(nullptr),
      m_resolution(64),
      m_rangeStart(MCTime::TimeNull()),
      m_rangeEnd(MCTime::TimeNull()),
      m_pUpdateRect(nullptr) {}

ANBase::ANBase(const ANBase& other) = default;
ANBase& ANBase::operator=(const ANBase& other) = default;
ANBase::~ANBase() = default;

// No reference is taken here, so the performance has to outlive its use by this object. Attaching
// null also clears the parent, after which GetConductor returns null.
void ANBase::Attach(ECPerformance* performance) {
  m_pPerformance = performance;
  m_pStaffParent = performance ? performance->GetConductor() : nullptr;
}

void ANBase::SetTimeRange(MCTime start, MCTime end) {
  m_rangeStart = start;
  m_rangeEnd = end;
}

void ANBase::GetTimeRange(MCTime& start, MCTime& end) {
  start = m_rangeStart;
  end = m_rangeEnd;
}

void ANBase::DoMeasure(ECStaff*, ECMeasure*, ECMeter*) {}

ECConductor* ANBase::GetConductor() {
  return m_pStaffParent && m_pStaffParent->GetEventId() == an::kConductorId ? static_cast<ECConductor*>(m_pStaffParent)
                                                                            : nullptr;
}

// With a staff the search is capped at kNotesLooked notes. Without one, the staff comes from the
// measure's track and only the measure is searched, with no cap set here. On a null return the
// find was never applied, so its list holds nothing from this call.
ECStaff* ANBase::FindNotesToGuessFrom(ECStaff* staff, ECMeasure* measure, ACFindEvents& find) {
  find.AddEvtType(an::kNoteId);
  if (staff) {
    find.SetMaxEventCount(an::kNotesLooked);
    find.Apply(staff);
    return staff;
  }
  ECConductor* conductor = GetConductor();
  staff = conductor ? KindCast<ECStaff>(conductor->GetTrack(1, measure->GetTrack(), 0)) : nullptr;
  if (staff) find.Apply(measure);
  return staff;
}

ECStaff* ANBase::GetStaff(ECBase* parent, int track) {
  if (!parent) return nullptr;
  if (parent->GetEventId() == an::kConductorId)
    return KindCast<ECStaff>(static_cast<ECConductor*>(parent)->GetTrack(1, track, 0));
  if (parent->GetEventId() == an::kGroupId) return KindCast<ECStaff>(parent->GetDescendant(an::kStaffId, -1));
  return nullptr;
}

// The track counts only under a conductor. In a group the result is the last measure starting at
// or before the time; whether the time still lies inside that measure is not checked.
ECMeasure* ANBase::GetMeasure(ECBase* parent, int track, MCTime& time) {
  if (!parent) return nullptr;
  if (parent->GetEventId() == an::kConductorId) return static_cast<ECConductor*>(parent)->GetMeasure(track, time, 0, 1);
  if (parent->GetEventId() == an::kGroupId)
    return static_cast<ECMeasure*>(LastAtOrBefore(parent, an::kMeasureId, time));
  return nullptr;
}

// In a group with no meter at or before the time, create == 1 makes a 4/4 meter. It is returned
// and also stored in made with a reference the caller must release. On the other paths made is
// left untouched, so set it to null before the call to tell the cases apart.
ECMeter* ANBase::GetMeterAtTime(ECBase* parent, MCTime& time, ECMeter*& made, int create) {
  if (!parent) return nullptr;
  if (parent->GetEventId() == an::kConductorId) return static_cast<ECConductor*>(parent)->GetMeterAtTime(time);
  if (parent->GetEventId() != an::kGroupId) return nullptr;
  if (ECBase* meter = LastAtOrBefore(parent, an::kMeterId, time)) return static_cast<ECMeter*>(meter);
  if (create != 1) return nullptr;
  made = new ECMeter(4, 4, ECMeter::kComputeType);
  made->Ref();
  return made;
}

unsigned short ANBase::GetBase(ECMeter* meter) {
  switch (meter->GetMeterType()) {
    case ECMeter::kCommonTime:
    case ECMeter::kCutTime:
    case ECMeter::kSimple: {
      // The first stress divided by its pulses gives one pulse: 512 ticks over 2 pulses give 256.
      // A count of zero falls back to a quarter instead of dividing by zero.
      const int pulses = meter->GetPulsesPerStress(0);
      return pulses ? (unsigned short)(meter->GetStressTicks(0, an::kNotationPPQ) / pulses) : (unsigned short)kQuarter;
    }
    case ECMeter::kTernary: return (unsigned short)meter->GetStressTicks(0, an::kNotationPPQ);
    case ECMeter::kImperfect:
    case ECMeter::kCombined: return (unsigned short)meter->GetPulseTicks(an::kNotationPPQ);
    case ECMeter::kCompound: {
      const int stresses = meter->GetStressPulsesPerMeasure();
      if (stresses == 0) return 0;
      const UINT first = meter->GetStressTicks(0, an::kNotationPPQ);
      // Equal stresses make the stress itself the base; one that differs makes it the pulse.
      // Stresses of 384 and 384 ticks give 384, while 384, 384 and 256 give the pulse length.
      for (int i = 1; i < stresses; ++i)
        if (meter->GetStressTicks((unsigned short)i, an::kNotationPPQ) != first)
          return (unsigned short)meter->GetPulseTicks(an::kNotationPPQ);
      return (unsigned short)first;
    }
    default: return kQuarter;
  }
}

unsigned short ANBase::GetTupletUnitDuration(ECTuplet* tuplet) {
  // Indexed by the unit code: 0 is 1024 ticks and each step halves it, so 3 is 128. Codes of 8 and
  // above also get 128.
  static const unsigned short kUnitTicks[] = {1024, 512, 256, 128, 64, 32, 16, 8};
  const BYTE unit = tuplet->GetUnits();
  return unit < 8 ? kUnitTicks[unit] : 128;
}

// The voice is the low four bits of the word: 0x0013 gives 3. An event with no word, or with bit
// 0x8000 set, counts as voice 15.
unsigned ANBase::VoiceOf(ECBase* event) {
  MCVoiceTrack* word = event->GetVoiceTrack();
  if (!word || (word->GetValue() & 0x8000)) return 15;
  return word->GetValue() & 0xF;
}

// The output is cleared first, so it must not be the input list. With byTieHead == 1 a tied note
// is judged by the voice of the head of its tie, but the note itself is listed.
void ANBase::GetDataByVoice(EventList& out, EventList& in, unsigned voice, int byTieHead) {
  out.RemoveAll();
  CTie tie;
  for (POSITION pos = in.GetHeadPosition(); pos;) {
    ECBase* e = in.GetNext(pos);
    if (!IsRhythm(e)) continue;
    ECBase* judged = e;
    if (byTieHead == 1 && e->GetEventId() == an::kNoteId && an::HasTieParent(e))
      judged = tie.GetHeadOfTie(static_cast<ECNote*>(e));
    if (VoiceOf(judged) == voice) out.AddTail(e);
  }
}

// Both voice bounds are inclusive. Ties are not followed here, whatever the last argument says.
void ANBase::GetDataByVoice(EventList& out, EventList& in, unsigned first, unsigned last, int) {
  out.RemoveAll();
  for (POSITION pos = in.GetHeadPosition(); pos;) {
    ECBase* e = in.GetNext(pos);
    const unsigned voice = VoiceOf(e);
    if (IsRhythm(e) && voice >= first && voice <= last) out.AddTail(e);
  }
}

// Appends to the output without clearing it. The span is half open: from 0 to 256, starts of 0 and
// 128 are taken and 256 is not. The input must be in order of start, because the first element at
// or past the end stops the walk.
void ANBase::GetDataByTimeSlice(EventList& out, EventList& in, unsigned short from, unsigned short to, int kind) {
  for (POSITION pos = in.GetHeadPosition(); pos;) {
    ECBase* e = in.GetNext(pos);
    DCBase* data = e->GetData(2, 0);
    unsigned short start;
    if (auto* notate = KindCast<DCsvNotate>(data))
      start = notate->GetTickStart(kind);
    else if (auto* tuplet = KindCast<DCsvTuplet>(data))
      start = tuplet->GetTickStart(kind);
    else
      return;  // not notated: nothing after it can be placed
    if (start < from) continue;
    if (start >= to) return;
    out.AddTail(e);
  }
}
