/*
 * Keeps track of where a walk over the score stands, and limits actions to chosen tracks and
 * times. Apply records the current staff parent, staff and measure before the action runs, and
 * entering a staff loads that track's time range. TestTime and IsTrackRange then judge an element
 * against those ranges. ACCreateData builds on this: it asks for display data for the elements in
 * range and fills in what depends on the music, such as division marks, key, meter and drum
 * staves. Its measure handler relies on the staff parent recorded by the walk, so containers must
 * be applied before their contents.
 */
#include "grafton/ACsvBase.h"

#include <cstdint>

#include "ActionShared.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/KindCast.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "sequencer/DCsqData.h"

using namespace actions;

namespace {

const BYTE kEndingType = 2;
const int kDrumChannel = 9;  // MIDI channel 10
const int kDrumStaff = 3;
enum : int { kCommonTime = 0, kCutTime = 1, kCompound = 6 };  // meter types

// The time under an ending's laid-out place: the column there and the time
// at the place's x in it; TimeMax when no column lies there. Null when a link
// is missing.
int EndingReach(ECBase* ending, ECConductor* conductor, MCTime& reach) {
  ECConductorStaff* staff = conductor ? conductor->GetConductorStaff() : nullptr;
  auto* staffData = staff ? dynamic_cast<DCsvConductorStaff*>(staff->GetData(2, 0)) : nullptr;
  DCsvBase* data = DataOf(ending);
  if (!staffData || !data) return 0;
  if (data->PositionDirty()) return 2;
  CPoint p = data->GetPosition(0, 0, 0, 0);
  ECMeasure* column = staffData->FindRulerMeasureAtPoint(p);
  auto* columnData = column ? dynamic_cast<DCsvConductorMeasure*>(column->GetData(2, 0)) : nullptr;
  if (!columnData) {
    reach = MCTime::TimeMax();
    return 1;
  }
  reach = columnData->GetTimeForXPosition(p.x, 1);
  return 1;
}

}  // namespace

ACsvBase::ACsvBase()
    : ACBase(0),
      m_start(MCTime::TimeNull()),
      m_end(MCTime::TimeNull()),
      m_rangeType(0),
      m_pStaffParent(nullptr),
      m_pCurStaff(nullptr),
      m_pCurMeasure(nullptr) {}

ACsvBase::~ACsvBase() = default;

// Keeps one entry per track by widening the one already there. Adding 2 to 5 and then 4 to 9
// leaves 2 to 9. A null start means from zero and a null end means without limit, and either one
// overrides a narrower bound.
void ACsvBase::AddTrack(int track, MCTime* start, MCTime* end) {
  for (INT_PTR i = 0; i < m_ranges.GetSize(); ++i) {
    RangeInfo& r = m_ranges[i];
    if (r.track != track) continue;
    if (!start)
      r.start = MCTime::TimeZero();
    else if (r.start > *start)
      r.start = *start;
    if (!end)
      r.end = MCTime::TimeMax();
    else if (r.end < *end)
      r.end = *end;
    return;
  }
  RangeInfo r{track, start ? *start : MCTime::TimeZero(), end ? *end : MCTime::TimeMax()};
  m_ranges.Add(r);
}

void ACsvBase::RemoveTrack(int track) {
  // Runs from the back, so removing an entry doesn't shift those still to be checked.
  for (INT_PTR i = m_ranges.GetSize() - 1; i >= 0; --i)
    if (m_ranges[i].track == track) m_ranges.RemoveAt(i);
}

// Files the range under track -1, which IsTrackRange accepts for every staff. The entry widens
// over repeated calls, but m_start and m_end, which the time test reads, take the latest values.
void ACsvBase::SetTimeRange(MCTime& start, MCTime& end, unsigned char type) {
  AddTrack(-1, &start, &end);
  m_start = start;
  m_end = end;
  m_rangeType = type;
}

int ACsvBase::Apply(ECBase* event) {
  if (!event) return 0;
  const int id = event->GetEventId();
  // Most elements are none of the kinds that move the walking position.
  constexpr std::uint64_t kPositionKinds = std::uint64_t{1} << kConductorId | std::uint64_t{1} << kConductorMeasureId |
                                           std::uint64_t{1} << kGroupId | std::uint64_t{1} << kMeasureId |
                                           std::uint64_t{1} << kStaffId;
  // The cast turns a negative id into a large number, so such ids and those from 64 up take the
  // general path. That test must come first, because shifting a 64-bit value by 64 or more is
  // undefined.
  if ((unsigned)id >= 64 || ((kPositionKinds >> id) & 1)) return ApplyPositioned(event, id);
  // The action is told the id the walk asked; it is forgotten when this
  // element's walk ends, also by an exception.
  KindAsked::Scope asked(m_asked, event, id);
  return ApplyKnownHere(event, id);
}

int ACsvBase::ApplyPositioned(ECBase* event, int id) {
  // Returns before the position is updated, so a skipped measure never becomes m_pCurMeasure and
  // the action isn't run on it.
  if (m_bSkipMeasures && (id == kMeasureId || id == kConductorMeasureId)) return 1;
  switch (id) {
    case kConductorId:
    case kGroupId:
      // A new conductor or group makes the old staff and measure meaningless, so both are cleared.
      // A group also replaces a conductor here, after which GetConductor returns null.
      m_pStaffParent = event;
      m_pCurStaff = nullptr;
      m_pCurMeasure = nullptr;
      break;
    case kMeasureId: m_pCurMeasure = event; break;
    case kStaffId: EnterStaff(event); break;
    default: break;
  }
  return ApplyKnown(event, id);
}

// Loads the time range of this staff's track into m_start and m_end. A staff without an entry of
// its own leaves them as they are, which keeps a range set under track -1 in force.
void ACsvBase::EnterStaff(ECBase* staff) {
  m_pCurStaff = staff;
  m_pCurMeasure = nullptr;
  const int track = staff->GetTrack();
  for (INT_PTR i = 0; i < m_ranges.GetSize(); ++i)
    if (m_ranges[i].track == track) {
      m_start = m_ranges[i].start;
      m_end = m_ranges[i].end;
    }
}

// Compares the element's span with the range. The start is inclusive on the far side: an element
// ending exactly at start still counts. With rangeType 1 the end is exclusive, so for an end of 8
// an element at 8 is after the range; with other types it is inside.
BYTE ACsvBase::TestTime(ECBase* event, int checkParent, const MCTime& start, const MCTime& end, BYTE rangeType,
                        ECConductor* conductor) {
  MCTime* time = event->GetTime();
  if (!time) {
    if (checkParent == 1 && !event->GetParents().IsEmpty())
      return TestTime(event->GetParents().GetHead(), 0, start, end, rangeType, conductor);
    return kInRange;
  }
  const MCTime& t = *time;
  MCTime d = event->GetDuration() ? *event->GetDuration() : MCTime::TimeZero();
  const int id = event->GetEventId();
  // These kinds span their children, so the length runs to the end of the last child. A slur at 0
  // whose last child starts at 3 and lasts 1 gets d = 4, and is therefore not before a range
  // starting at 2.
  if (id == kBeamId || id == kSlurId || id == kTieId) {
    CTypedPtrList<MCEventList, ECBase*>* children = event->GetChildren();
    if (children && !children->IsEmpty()) {
      ECBase* last = children->GetTail();
      MCTime lastEnd = last->GetTime() ? *last->GetTime() : t;
      if (last->GetDuration()) lastEnd += *last->GetDuration();
      d = lastEnd - t;
    }
  } else if (id == kFlowControlId && static_cast<ECFlowControl*>(event)->GetFlowControlType() == kEndingType) {
    // An ending's length comes from its laid-out place. A missing link rejects it as before the
    // range, while a dirty position keeps the element's own duration.
    if (!conductor) conductor = static_cast<ECConductor*>(event->GetAncestor(kConductorId, -1));
    if (conductor) {
      MCTime reach;
      const int found = EndingReach(event, conductor, reach);
      if (!found) return kBefore;
      if (found == 1) d = reach - t;
    }
  }
  if (t + d < start) return kBefore;
  if (rangeType == 1 ? t >= end : t > end) return kAfter;
  return kInRange;
}

// With no ranges everything passes, whatever m_start and m_end hold; the constructor leaves them
// null.
BYTE ACsvBase::IsTimeRange(ECBase* event, int checkParent) {
  if (m_ranges.GetSize() == 0) return kInRange;
  return TestTime(event, checkParent, m_start, m_end, m_rangeType, GetConductor());
}

// Only staves and conductor staves are judged by track. Other elements pass, even when their own
// track has no entry.
BYTE ACsvBase::IsTrackRange(ECBase* event) {
  const int id = event->GetEventId();
  if ((id != kStaffId && id != kConductorStaffId) || m_ranges.GetSize() == 0) return kInRange;
  const int track = event->GetTrack();
  for (INT_PTR i = 0; i < m_ranges.GetSize(); ++i)
    if (m_ranges[i].track == track || m_ranges[i].track == -1) return kInRange;
  return kSkip;
}

ECConductor* ACsvBase::GetConductor() {
  return m_pStaffParent && m_pStaffParent->GetEventId() == kConductorId ? static_cast<ECConductor*>(m_pStaffParent)
                                                                        : nullptr;
}

// Time is tested before track, so a staff failing both reports the time result. A null event gives
// -1.
int ACsvBase::TestRangesOf(ECBase* event, int checkParent) {
  if (!event) return -1;
  const BYTE time = IsTimeRange(event, checkParent);
  if (time == kBefore || time == kAfter) return time;
  if (IsTrackRange(event) == kSkip) return kSkip;
  return kInRange;
}

// ---------------------------------------------------------------------------
// ACCreateData

int ACCreateData::DoAction(ECBase* event) {
  // Without a range every element is in it: the tests are left out.
  if (!event) return -1;
  if (m_ranges.GetSize() > 0) {
    const int tested = TestRanges(event, 0);
    if (tested != kInRange) return tested;
  }
  // The kinds listed first need nothing beyond their display data, so the result of GetData is
  // dropped. Kinds not listed get data only when m_bCreateAll is set.
  switch (KindOf(event)) {
    case 16:
    case 17:
    case 25:
    case 27:
    case 30:
    case 37:
    case 59: event->GetData(2, 1); break;
    case 21:
    case 43:
    case 57:
    case 62: {
      auto* point = dynamic_cast<ECEnvPoint*>(event);
      // Only the head of an anchor gets data here; other envelope points are left without.
      if (point && point->IsAnchorHead()) event->GetData(2, 1);
      break;
    }
    case 29: PrimeKey(event); break;
    case kMeterId: PrimeMeter(event); break;
    case kMeasureId: PrimeMeasure(event); break;
    case kGroupId: PrimeGroup(event); break;
    case kStaffId: PrimeStaff(event); break;
    default:
      if (m_bCreateAll) event->GetData(2, 1);
      break;
  }
  return 0;
}

namespace {

// The meter for a measure or group without a conductor: the first below the
// staff parent, or a 4/4 made for the call (held until the holder goes).
struct MeterHold {
  ECMeter* meter = nullptr;
  ECMeter* made = nullptr;
  explicit MeterHold(ECBase* parent) {
    meter = parent ? static_cast<ECMeter*>(parent->GetDescendant(kMeterId, -1)) : nullptr;
    if (!meter) {
      made = new ECMeter(4, 4, 255);
      // The holder takes its own reference and gives it back in the destructor. Copying is deleted
      // because a second holder would release the same reference again.
      made->Ref();
      meter = made;
    }
  }
  ~MeterHold() {
    if (made) made->Unref(1);
  }
  MeterHold(const MeterHold&) = delete;
  MeterHold& operator=(const MeterHold&) = delete;
};

}  // namespace

// With a conductor the meter is the one in force at the measure's time, and without one there are
// no marks. Under a group the first meter found below it serves all its measures, or 4/4 if it has
// none.
void ACCreateData::PrimeMeasure(ECBase* measure) {
  auto* data = KindCast<DCsvMeasure>(measure->GetData(2, 1));
  if (!data || !data->GetRuler()) return;
  if (ECConductor* conductor = GetConductor()) {
    ECMeter* meter = conductor->GetMeterAtTime(*measure->GetTime());
    if (meter) data->GetRuler()->CreateDivMarks(meter, m_resolution);
  } else if (m_pStaffParent) {
    MeterHold hold(m_pStaffParent);
    data->GetRuler()->CreateDivMarks(hold.meter, m_resolution);
  }
}

// The meter is looked for below the group itself. The holder must outlive CreateDivMarks, since it
// may own the meter passed in.
void ACCreateData::PrimeGroup(ECBase* group) {
  auto* data = dynamic_cast<DCsvGroup*>(group->GetData(2, 1));
  if (!data || !data->GetRuler()) return;
  MeterHold hold(group);
  data->GetRuler()->CreateDivMarks(hold.meter, m_resolution);
}

// Judges the staff by its first note alone. A note-on status of 0x99 has 9 in its low half, which
// marks a drum staff. Without a note or MIDI data the staff type stays as it was.
void ACCreateData::PrimeStaff(ECBase* staff) {
  staff->GetData(2, 1);
  ECBase* note = staff->GetDescendant(kNoteId, -1);
  auto* engine = note ? dynamic_cast<DCsqMidi*>(note->GetData(0, 0)) : nullptr;
  if (engine && engine->GetMidiData().GetStatusLSB() == kDrumChannel)
    static_cast<ECStaff*>(staff)->SetStaffType(kDrumStaff);
}

void ACCreateData::PrimeKey(ECBase* key) {
  auto* data = dynamic_cast<DCsvKey*>(key->GetData(2, 1));
  if (!data || data->GetCancelPreviousKey()) return;
  auto* k = static_cast<ECKey*>(key);
  // Sharps count up and flats down, so three flats give 0 - 3 = -3 and two sharps give 2. A key
  // that cancels the previous one has returned above and keeps its data.
  data->SetKey((int)k->GetNumSharps() - (int)k->GetNumFlats(), k->GetMode());
}

// Copies the musical meter to its display data, unless the display has been overridden, which must
// survive. Common and cut time are passed as symbols, compound meters as two lists, and the rest
// as plain numbers.
void ACCreateData::PrimeMeter(ECBase* meter) {
  auto* data = dynamic_cast<DCsvMeter*>(meter->GetData(2, 1));
  if (!data || data->IsDisplayOverride()) return;
  auto* m = static_cast<ECMeter*>(meter);
  switch (m->GetMeterType()) {
    case kCommonTime: data->SetMeter(DCsvMeter::kCommon); break;
    case kCutTime: data->SetMeter(DCsvMeter::kCut); break;
    case kCompound: {
      CByteArray numerators, denominators;
      numerators.Copy(m->GetCompoundNumerator());
      denominators.Copy(m->GetCompoundDenominator());
      data->SetMeter(numerators, denominators);
      break;
    }
    default: data->SetMeter(m->GetNumerator(), m->GetDenominator()); break;
  }
}
