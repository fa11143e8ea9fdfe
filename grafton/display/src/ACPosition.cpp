#include "grafton/ACPosition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "ActionShared.h"
#include "grafton/ACUpdateRuler.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvChord.h"
#include "grafton/DCsvChordSymbol.h"
#include "grafton/DCsvDynamic.h"
#include "grafton/DCsvFlowControl.h"
#include "grafton/DCsvLyric.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvTempo.h"
#include "grafton/DCsvText.h"
#include "grafton/KindCast.h"
#include "grafton/KindTags.h"
#include "interface/controls/MCScrollView.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMidiEnvelope.h"

using namespace actions;

namespace {

// Controllers whose envelopes the notation shows: volume, damper, sostenuto
// and soft pedal.
bool IsNotatedController(int number) { return number == 7 || number == 64 || number == 66 || number == 67; }

// Tempo envelopes and the controller envelopes of those controllers.
bool IsPlacedEnvelope(ECBase* event, int id) {
  return id == kTempoEnvId ||
         (id == kControllerEnvId && IsNotatedController(static_cast<ECControllerEnv*>(event)->GetControllerType()));
}

// The elements DoLast has walked: an open-addressed table of pointers in
// one allocation (a score defers a slur and a tie per staff measure; a node
// per element costs the deferred walk a sixth of its time). Grows at half full.
class WalkedSet {
 public:
  explicit WalkedSet(size_t expected) {
    size_t size = 16;
    while (size < expected * 2) size *= 2;
    m_slots.assign(size, nullptr);
  }
  // False when the element is in the set already.
  bool Insert(ECBase* event) {
    if ((m_count + 1) * 2 > m_slots.size()) Grow();
    if (!Place(m_slots, event)) return false;
    ++m_count;
    return true;
  }

 private:
  static bool Place(std::vector<ECBase*>& slots, ECBase* event) {
    const size_t mask = slots.size() - 1;
    size_t i = (reinterpret_cast<std::uintptr_t>(event) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & mask;
    for (; slots[i]; i = (i + 1) & mask)
      if (slots[i] == event) return false;
    slots[i] = event;
    return true;
  }
  void Grow() {
    std::vector<ECBase*> bigger(m_slots.size() * 2, nullptr);
    for (ECBase* e : m_slots)
      if (e) Place(bigger, e);
    m_slots.swap(bigger);
  }
  std::vector<ECBase*> m_slots;
  size_t m_count = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// ACDirty

ACDirty::ACDirty(int n) : m_nVoice(-1) {
  if (n > 0) m_kinds.SetSize(0, n);
}

void ACDirty::AddDirtyType(int kind) {
  for (INT_PTR i = 0; i < m_kinds.GetSize(); ++i)
    if (m_kinds[i] == kind) return;
  m_kinds.Add((unsigned char)kind);
}

void ACDirty::RemoveDirtyType(int kind) {
  for (INT_PTR i = m_kinds.GetSize() - 1; i >= 0; --i)
    if (m_kinds[i] == kind) m_kinds.RemoveAt(i);
}

void ACDirty::Mark(DCsvBase* data, int kind) {
  switch (kind) {
    case 0: data->SetTimeDirty(1); break;
    case 1: data->SetChordDirty(1); break;
    case 2: data->SetStemDirty(1); break;
    case 3: data->SetBeamDirty(1); break;
    case 4: data->SetValueDirty(1); break;
    case 5: data->SetSpellingDirty(1); break;
    case 6: data->SetMultivoiceDirty(1); break;
    case 7: data->SetRestDirty(1); break;
    case 8: data->SetFrameDirty(1); break;
    case 9: data->SetPositionDirty(1); break;
    case 10: data->SetCollisionDirty(1); break;
    case 11: data->SetAssembleDirty(1); break;
    case 12: data->SetDirty(1); break;
    default: break;
  }
}

bool ACDirty::ReachesRange(ECBase* measure, bool& layoutBound) {
  // The time test of most elements, without MCTime temporaries: whether the
  // end (time + duration, added as MCTime adds) is not before the start, NaN
  // ranking lowest as MCTime orders. -1 when the element needs the whole test
  // (beams, slurs, ties and flow controls reach by other elements; a
  // bar/pulse/tick value or no time at all).
  const bool plainStart = m_start.GetMode() != MCTime::kBarPulseTick;
  const float start = m_start.GetSeconds();
  auto quickReach = [&](ECBase* e) -> int {
    const int id = e->GetEventId();
    if (id == kFlowControlId) layoutBound = true;
    if (!plainStart || id == kBeamId || id == kSlurId || id == kTieId || id == kFlowControlId) return -1;
    const MCTime* time = e->GetTime();
    const MCTime* duration = e->GetDuration();
    if (!time || time->GetMode() == MCTime::kBarPulseTick || (duration && duration->GetMode() == MCTime::kBarPulseTick))
      return -1;
    const float end = time->GetSeconds() + (duration ? duration->GetSeconds() : 0.0f);
    if (std::isnan(end)) return std::isnan(start) ? 1 : 0;
    return std::isnan(start) || !(end < start) ? 1 : 0;
  };
  // A child of the measure met again below another element (a chord or a
  // note under its beam) is tested once, from the measure.
  auto underMeasure = [&](ECBase* e) {
    CTypedPtrList<MCEventList, ECBase*>& parents = e->GetParents();
    for (POSITION pos = parents.GetHeadPosition(); pos;)
      if (parents.GetNext(pos) == measure) return true;
    return false;
  };
  [[gnu::tls_model("initial-exec")]] thread_local std::vector<ECBase*> pending;
  pending.clear();
  for (ECBase* e = measure;;) {
    if (CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren())
      for (POSITION pos = children->GetHeadPosition(); pos;) {
        ECBase* child = children->GetNext(pos);
        if (e != measure && underMeasure(child)) continue;
        const int quick = quickReach(child);
        if (quick == 1 || (quick == -1 && IsTimeRange(child, 1) != kBefore)) return true;
        pending.push_back(child);
      }
    if (pending.empty()) return false;
    e = pending.back();
    pending.pop_back();
  }
}

int ACDirty::DoAction(ECBase* event) {
  const int tested = TestRanges(event, 1);
  // A staff measure before the range is passed over whole when nothing in it
  // (a tie, slur or beam, a long note) reaches the range: the walk would
  // only descend through it marking nothing.
  if (tested == kBefore && event->GetEventId() == kMeasureId && UseTime()) {
    // Nothing reaching a start reaches a later one.
    const float start = m_start.GetSeconds();
    const bool memo = m_pBefore && m_start.GetMode() != MCTime::kBarPulseTick && !std::isnan(start);
    if (memo && !(start >= m_pBefore->start)) m_pBefore->measures.clear();
    if (memo) m_pBefore->start = start;
    if (memo && m_pBefore->measures.count(event)) return 1;
    bool layoutBound = false;
    if (!ReachesRange(event, layoutBound)) {
      if (memo && !layoutBound) m_pBefore->measures.insert(event);
      return 1;
    }
  }
  if (tested != kInRange) return tested;
  if (m_nVoice != -1 && m_nVoice != 14 && event->GetVoiceTrack() && event->GetVoice() != m_nVoice) return 0;
  DCsvBase* data = DataOf(event);
  if (!data) return 0;
  if (m_kinds.GetSize() == 0) {
    for (int kind = 0; kind <= 12; ++kind) Mark(data, kind);
  } else {
    for (INT_PTR i = 0; i < m_kinds.GetSize(); ++i) Mark(data, m_kinds[i]);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// ACCalculateFrame

int ACCalculateFrame::DoAction(ECBase* event) {
  if (!event || !m_pDC) return -1;
  // Without ranges both tests answer kInRange (this class overrides neither).
  if (m_ranges.GetSize() != 0) {
    const int tested = TestRanges(event, 0);
    if (tested != kInRange) return tested;
  }
  // The kind is asked only of data whose frame is to be made.
  DCsvBase* data = DataOf(event);
  if (!data || !data->FrameDirty()) return 0;
  if (m_bSkipDeferred && ACPosition::IsDeferredKind(KindOf(event))) return 0;
  data->UpdateFrame(m_pDC, m_layout);
  return 0;
}

// ---------------------------------------------------------------------------
// ACPosition

ACPosition::ACPosition()
    : m_pStaffParent(nullptr),
      m_pCurStaff(nullptr),
      m_pCurMeasure(nullptr),
      m_pCurEvent(nullptr),
      m_start(MCTime::TimeZero()),
      m_end(MCTime::TimeMax()),
      m_rangeType(0),
      m_bUseTime(0),
      m_bTreeMode(1),
      m_pView(nullptr),
      m_pDC(nullptr),
      m_layout(0) {}

void ACPosition::SetTimeRange(MCTime& start, MCTime& end, unsigned char type) {
  m_start = start;
  m_end = end;
  m_rangeType = type;
  m_bUseTime = 1;
}

namespace {
// The kinds that ACPosition::Apply only makes the current element and walks:
// none of the deferred kinds, of those that move the walking position (15,
// 16, 28, 32, 55) and of the envelopes placed apart (19, 58).
constexpr std::uint64_t KindBit(int id) { return std::uint64_t{1} << (id % 64); }
constexpr std::uint64_t kOtherLow = KindBit(0) | KindBit(15) | KindBit(16) | KindBit(19) | KindBit(28) | KindBit(30) |
                                    KindBit(32) | KindBit(40) | KindBit(54) | KindBit(55) | KindBit(58) | KindBit(59) |
                                    KindBit(60) | KindBit(62);
constexpr std::uint64_t kOtherHigh = KindBit(65) | KindBit(66);
inline bool IsPlainKind(int id) {
  if ((unsigned)id < 64) return !((kOtherLow >> id) & 1);
  return (unsigned)id < 128 && !((kOtherHigh >> (id - 64)) & 1);
}
}  // namespace

int ACPosition::Apply(ECBase* event) {
  if (!event) return -1;
  if (m_nApplyDepth == 0 && !m_pClefs) {
    // A known span needs its clef: clearing the clefs forgets them.
    m_clefs[0].clef = nullptr;
    m_clefs[1].clef = nullptr;
  }
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } depth(m_nApplyDepth);
  const int id = event->GetEventId();
  if (!IsPlainKind(id)) return ApplyOther(event, id);
  m_pCurEvent = event;
  // An element with nothing to walk below it (a note, as nearly every element
  // placed): the relatives-first walk's own steps, without its call; the
  // action is told the id asked.
  CTypedPtrList<MCEventList, ECBase*>* relatives = IsReverse() ? &event->GetParents() : event->GetChildren();
  if (relatives && !relatives->IsEmpty()) return ApplyKnown(event, id);
  if (!Begin()) return -1;
  KindAsked::Scope asked(m_asked, event, id);
  int result = DoAction(event);
  if (result == 0 && ClipsKind(id)) result = 1;
  if (!(m_wFlags & kListWalk)) EndAction();
  return result;
}

int ACPosition::ApplyOther(ECBase* event, int id) {
  if (m_bSkipMeasures && (id == kMeasureId || id == kConductorMeasureId)) return 0;
  if (IsDeferredKind(id)) {
    m_deferred.AddTail(event);
    return 1;
  }
  switch (id) {
    case 15:
    case 28:
      m_pStaffParent = event;
      m_pCurStaff = m_pCurMeasure = m_pCurEvent = nullptr;
      break;
    case 32:
      if (m_bTreeMode) {
        m_pCurMeasure = event;
        m_pCurEvent = nullptr;
      }
      break;
    case 55:
      if (m_bTreeMode) {
        m_pCurStaff = event;
        m_pCurMeasure = m_pCurEvent = nullptr;
      }
      break;
    default: m_pCurEvent = event; break;
  }
  // The points of the envelopes the notation shows are placed by
  // DoEnvelope alone (hidden points passed over, logical snapping), not
  // once more as plain children.
  if (IsPlacedEnvelope(event, id)) return Begin() ? DoAction(event) : -1;
  if (id == 32 && m_bTreeMode) {
    // The measure's elements share what it finds of its column.
    DCsvBase::WalkColumn column;
    column.root = m_pStaffParent;
    column.measure = event;
    column.clefs = m_pClefs ? m_pClefs : m_clefs;
    struct Named {
      DCsvBase::WalkColumn* before;
      ~Named() { DCsvBase::SetWalkColumn(before); }
    } named{DCsvBase::SetWalkColumn(&column)};
    // Placing turns stems, sets lengths and moves noteheads: no chord
    // gains, loses or respells a note, so its outer notes are worked out
    // once.
    DCsvChord::KeepSpellingExtremes extremes;
    return ApplyKnown(event, 32);
  }
  CTypedPtrList<MCEventList, ECBase*>* relatives = IsReverse() ? &event->GetParents() : event->GetChildren();
  if (!relatives || relatives->IsEmpty()) {
    if (!Begin()) return -1;
    int result = DoAction(event);
    if (result == 0 && ClipsKind(id)) result = 1;
    if (!(m_wFlags & kListWalk)) EndAction();
    return result;
  }
  return ApplyKnown(event, id);
}

bool ACPosition::IsDeferredKind(int id) {
  // The kinds 0, 30, 40, 54, 59, 60, 62, 65 and 66 as bits: every element
  // walked is asked.
  static constexpr std::uint64_t kLow =
      1ull << 0 | 1ull << 30 | 1ull << 40 | 1ull << 54 | 1ull << 59 | 1ull << 60 | 1ull << 62;
  static constexpr std::uint64_t kHigh = 1ull << (65 - 64) | 1ull << (66 - 64);
  if ((unsigned)id < 64) return (kLow >> id) & 1;
  return (unsigned)id < 128 && ((kHigh >> (id - 64)) & 1);
}

int ACPosition::Apply(MCEventList* list, int goOn) {
  m_bTreeMode = 0;
  return ACRelativesFirst::Apply(list, goOn);
}

int ACPosition::DoAction(ECBase* event) {
  if (!event) return -1;
  const int id = m_asked.Of(event);
  if (IsPlacedEnvelope(event, id)) return DoEnvelope(static_cast<ECEnvelope*>(event));
  const BYTE time = IsTimeRange(event, 0);
  if (time == ACsvBase::kBefore || time == ACsvBase::kAfter) return time;
  return DoDefault(event);
}

BYTE ACPosition::IsTimeRange(ECBase* event, int checkParent) {
  if (!m_bUseTime) return ACsvBase::kInRange;
  return ACsvBase::TestTime(event, checkParent, m_start, m_end, m_rangeType, GetConductor());
}

ECConductor* ACPosition::GetConductor() {
  return m_pStaffParent && m_pStaffParent->GetEventId() == 15 ? static_cast<ECConductor*>(m_pStaffParent) : nullptr;
}

namespace {
// Initial-exec thread-locals here: a read at a fixed offset instead of a
// call per use. The plug-in loads this library with dlopen; its few bytes of
// thread-locals fit the room the loader keeps for that.

// The walk whose element is being placed on this thread.
[[gnu::tls_model("initial-exec")]] thread_local ACPosition* t_placing = nullptr;

// Which of the kinds the clearing of marks moves a data class is, 0 for
// none: 1 flow control, 2 lyric, 3 tempo, 4 text, 5 chord symbol, 6
// dynamic, 7 rest. Each of these kinds has a tag of its own that no other
// class shares (KindTags.h).
int ClearingKind(DCsvBase* data) {
  switch (data->GetKindTag()) {
    case dcsvkind::kFlowControl: return 1;
    case dcsvkind::kLyric: return 2;
    case dcsvkind::kTempo: return 3;
    case dcsvkind::kText: return 4;
    case dcsvkind::kChordSymbol: return 5;
    case dcsvkind::kDynamic: return 6;
    case dcsvkind::kRest: return 7;
    default: return 0;
  }
}

// The last clearing of a kind the clearing of marks moves, and the last
// point it moves with the first (an ending's end, a lyric's line end).
MCClearShift* ClearingOf(DCsvBase* data, int& last) {
  last = 0;
  switch (ClearingKind(data)) {
    case 1: {
      auto* flow = static_cast<DCsvFlowControl*>(data);
      last = flow->GetControlSize() - 1;
      return &flow->GetClearShift();
    }
    case 2: {
      auto* lyric = static_cast<DCsvLyric*>(data);
      last = lyric->GetControlSize() - 1;
      return &lyric->GetClearShift();
    }
    case 3: return &static_cast<DCsvTempo*>(data)->GetClearShift();
    case 4: return &static_cast<DCsvText*>(data)->GetClearShift();
    case 5: return &static_cast<DCsvChordSymbol*>(data)->GetClearShift();
    case 6: return &static_cast<DCsvDynamic*>(data)->GetClearShift();
    case 7: return &static_cast<DCsvRest*>(data)->GetClearShift();
    default: return nullptr;
  }
}

// A mark placed again at the own place its last clearing moved it from
// goes where that clearing put it: a placing that no clearing follows (a
// drawing's, of what an edit left unplaced) does not drop it back onto
// what it cleared. A clearing takes it back first, as it took it there.
[[gnu::noinline]] void KeepClearingOf(DCsvBase* data, BYTE layout) {
  int last = 0;
  MCClearShift* clear = ClearingOf(data, last);
  MCPosition* record = data->GetPositionRecord();
  if (!clear || clear->shift == 0 || !record || record->GetSplitSize() > 1) return;
  if (data->GetPosition(layout, 0, 0, 0).y != clear->y - clear->shift) return;
  for (int point = 0; point <= last; point += std::max(1, last)) {
    const CPoint p = data->GetPosition(layout, 0, point, 0);
    data->SetPosition(p.x, p.y + clear->shift, point, 0);
  }
}

// The same, asked of every element placed: most are of no such kind.
inline void KeepClearing(DCsvBase* data, BYTE layout) {
  if (ClearingKind(data)) KeepClearingOf(data, layout);
}
}  // namespace

void ACPosition::Snap(DCsvBase* data) {
  if (!m_pView || !m_pDC || data->PositioningType() == 2) return;
  // On the context's own steps from the page's origin, not the window's
  // scroll: a place does not depend on where the view stood.
  CPoint p = data->GetPosition(m_layout, 0, 0, 0);
  m_pView->SnapToDevice(m_pDC, &p, 1);
  data->SetPosition(p, 0, 0);
}

int ACPosition::PlaceNow(DCsvBase* data, ECBase* staffParent, ECStaff* staff, ECMeasure* measure, ECBase* event,
                         BYTE layout) {
  const int r = data->Position(staffParent, staff, measure, event, layout);
  if (r == 1 && t_placing) t_placing->Snap(data);
  if (r == 1) KeepClearing(data, layout);
  return r;
}

void ACPosition::PositionData(DCsvBase* data) {
  ACPosition* outer = t_placing;
  t_placing = this;
  const int r = data->Position(m_pStaffParent, static_cast<ECStaff*>(m_pCurStaff),
                               static_cast<ECMeasure*>(m_pCurMeasure), m_pCurEvent, m_layout);
  t_placing = outer;
  if (r != 1) return;  // the mark stays for a later pass
  Snap(data);
  KeepClearing(data, m_layout);
  data->SetPositionDirty(0);
}

int ACPosition::DoDefault(ECBase* event) {
  DCsvBase* data = DataOf(event);
  if (data && data->PositionDirty()) PositionData(data);
  return 0;
}

int ACPosition::DoEnvelope(ECEnvelope* envelope) {
  CTypedPtrList<MCEventList, ECBase*> points;
  envelope->GetAnchorHeadPointsInRange(m_start, m_end, points);
  for (POSITION pos = points.GetHeadPosition(); pos;) {
    DCsvBase* data = DataOf(points.GetNext(pos));
    // A hidden point is passed over: the points after it still get placed.
    if (!data || (data->IsHidden() && !data->IsShowHidden())) continue;
    if (data->PositionDirty()) PositionData(data);
  }
  return 1;
}

int ACPosition::DoLast() {
  m_pCurStaff = m_pCurMeasure = m_pCurEvent = nullptr;
  // Walking an element may defer more (a tuplet's slurs): the list is walked
  // until it is empty, each element once.
  WalkedSet walked((size_t)m_deferred.GetCount());
  int batched = 0;
  while (!m_deferred.IsEmpty()) {
    if (batched == 0) {
      enum { kBatch = 16 };
      ECBase* batch[kBatch];
      for (POSITION pos = m_deferred.GetHeadPosition(); pos && batched < kBatch;)
        batch[batched++] = m_deferred.GetNext(pos);
      PrefetchWithChildren(batch, batched);
    }
    --batched;
    ECBase* event = m_deferred.GetHead();
    event->Ref();
    m_deferred.RemoveHead();
    if (walked.Insert(event)) ACRelativesFirst::Apply(event);
    event->Unref(1);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Measure columns

void ForEachMeasureByColumn(ECConductorStaff* staves, const std::function<void(ECBase* measure, int staff)>& fn) {
  if (!staves) return;
  const int count = staves->GetMaxStaffNumber();
  std::vector<CTypedPtrList<MCEventList, ECBase*>*> lists((size_t)count + 1, nullptr);
  std::vector<POSITION> at((size_t)count + 1, nullptr);
  for (int n = 0; n <= count; ++n) {
    ECBase* staff = staves->GetStaff(n, 0);
    lists[n] = staff ? staff->GetChildren() : nullptr;
    at[n] = lists[n] ? lists[n]->GetHeadPosition() : nullptr;
  }
  auto isMeasure = [](ECBase* e) {
    const int id = e->GetEventId();
    return id == kMeasureId || id == kConductorMeasureId;
  };
  // The staff's next measure; with a time, only one that starts by then.
  auto next = [&](int n, const MCTime* time) -> ECBase* {
    while (at[n]) {
      ECBase* child = lists[n]->GetAt(at[n]);
      if (!isMeasure(child)) {
        lists[n]->GetNext(at[n]);
        continue;
      }
      if (time && child->GetTime() && *time < *child->GetTime()) return nullptr;
      lists[n]->GetNext(at[n]);
      return child;
    }
    return nullptr;
  };
  while (ECBase* column = next(0, nullptr)) {
    fn(column, 0);
    const MCTime* time = column->GetTime();
    for (int n = 1; n <= count; ++n)
      while (ECBase* measure = next(n, time ? time : &MCTime::TimeMax())) fn(measure, n);
  }
  for (int n = 1; n <= count; ++n)
    while (ECBase* measure = next(n, nullptr)) fn(measure, n);
}

void ACColumnPasses::Columns(ECConductor* conductor, const MCTime* start, const MCTime* end, int whole,
                             const std::function<void(int column)>& feedOutside) {
  ECConductorStaff* staves = conductor->GetConductorStaff();
  if (!staves) return;
  if (m_pCreate) m_pCreate->SetStaffParent(conductor);
  if (m_pRulers) m_pRulers->SetStaffParent(conductor);
  if (m_pPosition) m_pPosition->SetStaffParent(conductor);
  // The deferred kinds get their frames once they are placed, after DoLast.
  if (m_pFrames) m_pFrames->SkipDeferred(whole && m_pPosition && !m_bDoLastEach ? 1 : 0);
  // The passes are the caller's: they leave the run as they came, also when
  // a pass throws (the positioning walk must not keep the run's clefs).
  struct Restore {
    ACColumnPasses* run;
    ~Restore() {
      if (run->m_pPosition) run->m_pPosition->UseClefs(nullptr);
      if (run->m_pFrames) run->m_pFrames->SkipDeferred(0);
    }
  } restore{this};
  struct Entry {
    ECBase* measure;
    int staff;
  };
  std::vector<Entry> entries;
  std::vector<size_t> begins;  // each column's first entry
  ForEachMeasureByColumn(staves, [&](ECBase* measure, int staff) {
    if (staff == 0 || begins.empty()) begins.push_back(entries.size());
    const MCTime* time = measure->GetTime();
    if (time && ((start && *time < *start) || (end && *end < *time))) return;
    entries.push_back({measure, staff});
  });
  const int count = (int)begins.size();
  begins.push_back(entries.size());
  auto each = [&](int c, int conductorSide, int staffSide, const std::function<void(const Entry&)>& fn) {
    if (c < 0 || c >= count) return;
    for (size_t i = begins[c]; i < begins[c + 1]; ++i)
      if (entries[i].staff == 0 ? conductorSide : staffSide) fn(entries[i]);
  };
  // A column's rulers take from the columns next to it: a barline from the
  // column before (into its measure ruler), a closing repeat at the start
  // of the column after (into its staff rulers), and what the conductor
  // staff holds comes before the staves' own elements. So the passes run
  // a little ahead of the placing: data three columns ahead, the conductor
  // side of the rulers two, the staves' side one.
  std::vector<ECBase*> made;
  auto create = [&](int c) {
    if (m_pCreate) each(c, 1, 1, [&](const Entry& e) { m_pCreate->Apply(e.measure); });
    if (!m_afterCreate || c < 0 || c >= count) return;
    made.clear();
    each(c, 1, 1, [&](const Entry& e) { made.push_back(e.measure); });
    m_afterCreate(made);
  };
  auto rulersOfConductor = [&](int c) {
    if (!m_pRulers || c >= count) return;
    if (feedOutside) feedOutside(c);
    each(c, 1, 0, [&](const Entry& e) { m_pRulers->Apply(e.measure); });
  };
  auto rulersOfStaves = [&](int c) {
    if (m_pRulers) each(c, 0, 1, [&](const Entry& e) { m_pRulers->Apply(e.measure); });
  };
  // A staff's clefs are known from its measure in the column before (the
  // measures of one staff are not walked one after another here).
  std::vector<DCsvBase::WalkClef> clefs(whole ? 2 * ((size_t)staves->GetMaxStaffNumber() + 1) : 0);
  auto place = [&](const Entry& e) {
    // Framing and placing a measure change no note of a chord: the chords'
    // outer notes are worked out once for both (the deferred kinds are
    // placed outside, as they reach past the measure).
    std::optional<DCsvChord::SpellingExtremesKept> extremes(std::in_place);
    if (m_pFramesFirst) m_pFramesFirst->Apply(e.measure);
    if (m_pPosition) {
      m_pPosition->EnterStaff(whole && e.staff > 0 ? staves->GetStaff(e.staff, 0) : nullptr);
      if (whole && 2 * (size_t)e.staff + 1 < clefs.size()) m_pPosition->UseClefs(&clefs[2 * (size_t)e.staff]);
      m_pPosition->Apply(e.measure);
      if (m_bDoLastEach) {
        extremes.reset();
        m_pPosition->DoLast();
        extremes.emplace();
      }
    }
    if (m_pFrames) m_pFrames->Apply(e.measure);
  };
  for (int c = 0; c < 3; ++c) create(c);
  for (int c = 0; c < 2; ++c) rulersOfConductor(c);
  rulersOfStaves(0);
  for (int c = 0; c < count; ++c) {
    create(c + 3);
    rulersOfConductor(c + 2);
    rulersOfStaves(c + 1);
    each(c, 1, 1, place);
  }
}

void ACColumnPasses::RunColumns(ECConductor* conductor, const MCTime* start, const MCTime* end) {
  if (conductor) Columns(conductor, start, end, 0, nullptr);
}

void ACColumnPasses::Run(ECConductor* conductor) {
  ECConductorStaff* staves = conductor ? conductor->GetConductorStaff() : nullptr;
  if (!staves) return;
  auto outside = [&](auto* pass) {
    pass->SkipMeasures(1);
    pass->Apply(conductor);
    pass->SkipMeasures(0);
  };
  if (m_pCreate) outside(m_pCreate);
  // What the rulers take from outside the measures, in the walk's order,
  // each at the column of its time (the first for one without).
  std::vector<std::pair<int, ECBase*>> fed;
  if (m_pRulers) {
    std::vector<MCTime> starts;
    ForEachMeasureByColumn(staves, [&](ECBase* measure, int staff) {
      if (staff == 0) starts.push_back(measure->GetTime() ? *measure->GetTime() : MCTime::TimeZero());
    });
    auto columnOf = [&](ECBase* e) {
      const MCTime* t = e->GetTime();
      if (!t) return 0;
      const auto after = std::upper_bound(starts.begin(), starts.end(), *t);
      return after == starts.begin() ? 0 : (int)(after - starts.begin()) - 1;
    };
    // The walk's clipped kinds keep their children (beams, slurs, ties,
    // glissandi reach into the measures).
    auto clipped = [](int id) { return id == kBeamId || id == kSlurId || id == kTieId || id == 26; };
    std::vector<ECBase*> pending{conductor};
    while (!pending.empty()) {
      ECBase* e = pending.back();
      pending.pop_back();
      if (e != conductor) fed.emplace_back(columnOf(e), e);
      CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren();
      if (!children || clipped(e->GetEventId())) continue;
      const size_t from = pending.size();
      for (POSITION pos = children->GetHeadPosition(); pos;) {
        ECBase* child = children->GetNext(pos);
        if (child->GetEventId() != kMeasureId && child->GetEventId() != kConductorMeasureId) pending.push_back(child);
      }
      std::reverse(pending.begin() + (std::ptrdiff_t)from, pending.end());
    }
    std::stable_sort(fed.begin(), fed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    m_pRulers->SetStaffParent(conductor);
  }
  size_t nextFed = 0;
  auto feed = [&](int column) {  // what lies at the column or before
    for (; nextFed < fed.size() && fed[nextFed].first <= column; ++nextFed) m_pRulers->DoAction(fed[nextFed].second);
  };
  Columns(conductor, nullptr, nullptr, 1, m_pRulers ? std::function<void(int)>(feed) : nullptr);
  if (m_pRulers) feed(INT32_MAX);
  if (m_pFramesFirst) outside(m_pFramesFirst);
  CTypedPtrList<MCEventList, ECBase*> deferred;
  if (m_pPosition) {
    outside(m_pPosition);
    if (!m_bDoLastEach) deferred.AddTail(&m_pPosition->GetDeferred());
    m_pPosition->DoLast();
  }
  if (m_pFrames) {
    outside(m_pFrames);
    for (POSITION pos = deferred.GetHeadPosition(); pos;) m_pFrames->Apply(deferred.GetNext(pos));
  }
}

// ---------------------------------------------------------------------------
// ACRemoveOffsets, ACSetCue

int ACRemoveOffsets::DoAction(ECBase* event) {
  if (!event) return -1;
  if (DCsvBase* data = DataOf(event)) data->RemoveOffset(m_layout);
  return 0;
}

ACSetCue::DirtyBeamFn ACSetCue::s_pfnDirtyBeam = nullptr;

int ACSetCue::DoAction(ECBase* event) {
  if (!event) return -1;
  if (DCsvBase* data = DataOf(event)) data->SetCue(m_bCue);
  if (m_pDirtyRect && s_pfnDirtyBeam && event->GetEventId() == kNoteId)
    if (DCsvBase* beam = DataOf(s_pfnDirtyBeam(m_pDirtyRect, event))) beam->SetCue(m_bCue);
  return 0;
}
