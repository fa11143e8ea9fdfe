/*
 * Walks trees of elements and runs DoAction on them, going through children or, with kReverse,
 * through parents. Apply enters ApplyKnown, whose steps come back to WalkOn, and WalkOn calls
 * Apply again for the relatives. The results steer the walk: 0 goes on, 1 marks a clipped element
 * whose siblings still follow, 2 and -1 end the walk, and 3 passes over the remaining siblings.
 * The counting and finding classes clear their results in BeginAction, so these have to be read
 * before the next walk begins.
 */
#include "kernwood/commands/ACBase.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "kernwood/spine/DCBase.h"
#include "kernwood/spine/ECBase.h"

namespace {

// Members of beams, slurs, ties and glissandi also belong to measures or
// chords, where the walk meets them.
const int kDefaultClipTypes[] = {7, 54, 60, 26};
// The envelope kinds (and 63 and 69, which belong to no kind): their points
// are walked, the envelopes themselves are not acted on.
const int kDefaultBypassTypes[] = {11, 19, 22, 34, 38, 42, 46, 48, 52, 58, 63, 69};

// A walk's own cost on a large tree is waiting for list nodes and elements
// out of the caches, one after another. Asked for while the current element
// is walked, the next sibling's element and the node after it are there when
// the walk reaches them. pos is the walk's next position.
inline void PrefetchNext(CTypedPtrList<MCEventList, ECBase*>* list, POSITION pos) {
  if (!pos) return;
  ECBase* next = list->GetNext(pos);  // a copy: the walk's position stays
  __builtin_prefetch(next);
  if (pos) __builtin_prefetch(pos);
}

// The elements a walk visits after event: its parents when reversed, else
// its children. Here rather than the member, so that the walks below call
// no function for it.
inline CTypedPtrList<MCEventList, ECBase*>* Relatives(ECBase* event, WORD flags) {
  return (flags & ACBase::kReverse) ? &event->GetParents() : event->GetChildren();
}

// Whether t lies between start and end by the range mode.
bool InRange(const MCTime& t, const MCTime& start, const MCTime& end, int mode) {
  // With start 1 and end 2, time 2 is inside in modes 0 and 2 and outside in modes 1 and 3. In
  // mode 3, ranges that follow each other share a border without both taking it.
  switch (mode) {
    case 0: return start <= t && t <= end;
    case 1: return start < t && t < end;
    case 2: return start < t && t <= end;
    case 3: return start <= t && t < end;
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// ACBase

ACBase::ACBase(int reverse)
    : m_wFlags((WORD)(kClipping | kBypassing | (reverse ? kReverse : 0))), m_nMaxDepth(kNoDepthLimit), m_nDepth(0) {
  for (int id : kDefaultClipTypes)
    if (!m_clipKinds.Add(id)) m_clipTypes.Add(id);
  for (int id : kDefaultBypassTypes)
    if (!m_bypassKinds.Add(id)) m_bypassTypes.Add(id);
}

int ACBase::BeginAction() {
  m_nDepth = 0;
  return 1;
}

int ACBase::DoAction(ECBase*) { return 0; }

void ACBase::EndAction() {}

void ACBase::Reset() { m_wFlags &= (WORD)~kBegun; }

// Passing -1 empties the set and turns clipping off; another id is added and turns clipping on
// again, even after ClipNone.
void ACBase::ClipEvtType(int id) {
  if (id == -1) {
    ClipNone();
    return;
  }
  if (!m_clipKinds.Add(id)) m_clipTypes.Add(id);
  m_wFlags |= kClipping;
}

void ACBase::ClipNone() {
  m_clipTypes.RemoveAll();
  m_clipKinds.Clear();
  m_wFlags &= (WORD)~kClipping;
}

void ACBase::BypassEvtType(int id) {
  if (id == -1) {
    BypassNone();
    return;
  }
  if (!m_bypassKinds.Add(id)) m_bypassTypes.Add(id);
  m_wFlags |= kBypassing;
}

void ACBase::BypassNone() {
  m_bypassTypes.RemoveAll();
  m_bypassKinds.Clear();
  m_wFlags &= (WORD)~kBypassing;
}

void ACBase::SetReverse(int reverse) {
  if (reverse)
    m_wFlags |= kReverse;
  else
    m_wFlags &= (WORD)~kReverse;
}

bool ACBase::BypassedByDefault(int id) {
  // A table of the kinds: asked for every ancestor of nearly every element
  // placed or drawn.
  constexpr int kKinds = 128;
  static const std::array<bool, kKinds> bypassed = [] {
    std::array<bool, kKinds> table{};
    for (int kind : kDefaultBypassTypes) table[(size_t)kind] = true;
    return table;
  }();
  // The range test has to come before the lookup: 63 gives true and 64 false, while -1 or 128
  // would index outside the table.
  return id >= 0 && id < kKinds && bypassed[(size_t)id];
}

bool ACBase::ClippedByDefault(int id) {
  return std::find(std::begin(kDefaultClipTypes), std::end(kDefaultClipTypes), id) != std::end(kDefaultClipTypes);
}

int ACBase::ShouldClip(ECBase* event) { return ClipsKind(event->GetEventId()); }

int ACBase::ShouldBypass(ECBase* event) { return BypassesKind(event->GetEventId()); }

bool ACBase::KindBits::Listed(const CArray<int, int>& list, int id) {
  const int* ids = list.GetData();
  return std::find(ids, ids + list.GetSize(), id) != ids + list.GetSize();
}

// Only the low bit of BeginAction's result counts: 1 marks the walk as begun, while 0 or 2 refuses
// it and leaves the mark clear.
int ACBase::BeginFirst() {
  if (BeginAction() & 1) {
    m_wFlags |= kBegun;
    return 1;
  }
  m_wFlags &= (WORD)~kBegun;
  return 0;
}

CTypedPtrList<MCEventList, ECBase*>* ACBase::NextElements(ECBase* event) { return Relatives(event, m_wFlags); }

// The walk asks an element its kind only to clip or pass over kinds: a walk
// doing neither (the plain searches) leaves it unasked.
int ACBase::Apply(ECBase* event) { return event ? ApplyKnown(event, kKindNotAsked) : 0; }

int ACBase::ApplyKnown(ECBase* event, int id) {
  // Asks the element for its kind when first needed and keeps the answer in id, so later uses cost
  // no second call.
  auto kind = [&] { return id == kKindNotAsked ? (id = event->GetEventId()) : id; };
  return ApplySteps(event, kind, [this](CTypedPtrList<MCEventList, ECBase*>* next, int bypassed, int result) {
    return WalkOn(next, bypassed, result);
  });
}

inline int ACBase::WalkOn(CTypedPtrList<MCEventList, ECBase*>* next, int bypassed, int result) {
  const bool counted = !bypassed && m_nMaxDepth != kNoDepthLimit;
  // The level under a bypassed element does not count towards the limit. With a limit of 1, the
  // relatives of the start are walked at depth 1; theirs would be at depth 2, so the count is put
  // back and 1 returned, and the siblings still go on.
  if (counted) {
    ++m_nDepth;
    if (m_nDepth > m_nMaxDepth) {
      --m_nDepth;
      return 1;
    }
  }
  for (POSITION pos = next->GetHeadPosition(); pos;) {
    // GetNext moves pos on before Apply runs, so an action may unlink the current relative from
    // this list, but not the one after it.
    ECBase* relative = next->GetNext(pos);
    PrefetchNext(next, pos);
    const int r = Apply(relative);
    // -1 and 2 are passed up and end the whole walk. 3 ends this level alone, and the level above
    // gets 0. 0 and 1 both become 0, since a clipped relative does not clip the element it was
    // reached from.
    if (r == -1 || r == 2) {
      result = r;
      break;
    }
    if (r == 3) {
      result = 0;
      break;
    }
    result = (r == 0 || r == 1) ? 0 : r;
  }
  if (counted) --m_nDepth;
  // Without a depth limit m_nDepth stays 0, so EndAction can run after each level and not once per
  // walk; an override has to bear that. A list walk leaves the call to Apply(MCEventList*).
  if (m_nDepth == 0 && !(m_wFlags & kListWalk)) EndAction();
  return result;
}

int ACBase::WalkRelatives(CTypedPtrList<MCEventList, ECBase*>* next, int bypassed, int result) {
  return WalkOn(next, bypassed, result);
}

// Walks from the elements of a list in turn and calls EndAction at the end, also for a null list.
// -1, 2 or 3 stops it with result 2 unless goOn is set; with goOn the last element's result is
// returned.
int ACBase::Apply(MCEventList* list, int goOn) {
  m_wFlags |= kListWalk;
  int result = 0;
  if (list) {
    for (POSITION pos = list->GetHeadPosition(); pos;) {
      ECBase* event = static_cast<ECBase*>(list->GetNext(pos));
      if (!event) continue;
      const int r = Apply(event);
      m_nDepth = 0;
      if ((r == -1 || r == 2 || r == 3) && !goOn) {
        result = 2;
        break;
      }
      result = r;
    }
  }
  EndAction();
  return result;
}

// ---------------------------------------------------------------------------
// ACRelativesFirst

int ACRelativesFirst::Apply(ECBase* event) { return event ? ApplyKnown(event, kKindNotAsked) : 0; }

// Acts on an element after its relatives, so DoAction finds them already handled. -1 or 2 from a
// relative skips the element itself, while 3 ends just the siblings and the element still gets its
// DoAction. A start refused by Begin gives -1, which ends the walk.
int ACRelativesFirst::ApplyKnown(ECBase* event, int id) {
  if (!Begin()) return -1;
  auto kind = [&] { return id == kKindNotAsked ? (id = event->GetEventId()) : id; };
  const int bypassed = (m_wFlags & kBypassing) ? BypassesKind(kind()) : 0;
  int result = 0;
  CTypedPtrList<MCEventList, ECBase*>* next = Relatives(event, m_wFlags);
  if (next && !next->IsEmpty()) {
    const bool counted = !bypassed && m_nMaxDepth != kNoDepthLimit;
    bool walk = true;
    if (counted) {
      ++m_nDepth;
      if (m_nDepth > m_nMaxDepth) {
        --m_nDepth;
        walk = false;
      }
    }
    if (walk) {
      for (POSITION pos = next->GetHeadPosition(); pos;) {
        ECBase* relative = next->GetNext(pos);
        PrefetchNext(next, pos);
        result = Apply(relative);
        if (result == -1 || result == 2 || result == 3) break;
      }
      if (counted) --m_nDepth;
    }
  }
  if (result != -1 && result != 2) {
    result = DoAction(event);
    // The relatives have been walked by now, so clipping shows just in the result.
    if (result == 0 && (m_wFlags & kClipping) && ClipsKind(kind())) result = 1;
  }
  if (!(m_wFlags & kListWalk)) EndAction();
  return result;
}

// ---------------------------------------------------------------------------
// Event-type filters

ACEventTypeFilter::ACEventTypeFilter(int n, int reverse) : ACBase(reverse), m_nTypesInUse(0) {
  // The slots in one allocation (filters are made for every small search).
  if (n <= 0) return;
  m_types.SetSize(n);
  // -1 marks a free slot; m_nTypesInUse tells how many slots from the front hold a kind.
  for (int i = 0; i < n; ++i) m_types[i] = -1;
}

// Fills the prepared slots first and then grows the array. A kind added twice takes two slots and
// has to be removed twice.
void ACEventTypeFilter::AddEvtType(int id) {
  if (m_nTypesInUse >= m_types.GetSize())
    m_types.Add(id);
  else
    m_types[m_nTypesInUse] = id;
  ++m_nTypesInUse;
}

void ACEventTypeFilter::AddEvtTypes(CArray<int, int>& ids) {
  for (INT_PTR i = 0; i < ids.GetSize(); ++i) AddEvtType(ids[i]);
}

void ACEventTypeFilter::RemoveEvtType(int id) {
  const int index = FindEvtType(id);
  if (index < 0) return;
  // Moves the later kinds down so that those in use stay together at the front: {7, 54, 60}
  // without 54 becomes {7, 60, -1} with two in use.
  for (int i = index; i + 1 < m_nTypesInUse; ++i) m_types[i] = m_types[i + 1];
  m_types[m_nTypesInUse - 1] = -1;
  --m_nTypesInUse;
}

void ACEventTypeFilter::RemoveEvtTypes() {
  for (INT_PTR i = 0; i < m_types.GetSize(); ++i) m_types[i] = -1;
  m_nTypesInUse = 0;
}

int ACEventTypeFilter::FindEvtType(int id) const {
  for (int i = 0; i < m_nTypesInUse; ++i)
    if (m_types[i] == id) return i;
  return -1;
}

// A filter without kinds matches every element, so removing the last kind widens the search to
// all.
int ACEventTypeFilter::Matches(ECBase* event) const {
  return m_nTypesInUse == 0 || FindEvtType(event->GetEventId()) >= 0;
}

// ---------------------------------------------------------------------------
// Counting and finding

int ACCount::BeginAction() {
  const int result = ACBase::BeginAction();
  m_nCount = 0;
  return result;
}

int ACCount::DoAction(ECBase* event) {
  if (Matches(event)) ++m_nCount;
  return 0;
}

int ACFindEvents::BeginAction() {
  const int result = ACBase::BeginAction();
  m_events.RemoveAll();
  m_nCount = 0;
  return result;
}

int ACFindEvents::DoAction(ECBase* event) {
  if (!Matches(event)) return 0;
  m_events.AddTail(event);
  ++m_nCount;
  // Reaching the maximum returns 2, which ends the walk.
  return m_nCount >= m_nMaxCount ? 2 : 0;
}

int ACFindData::DoAction(ECBase* event) { return event->GetData(m_nViewCode, 0) ? ACFindEvents::DoAction(event) : 0; }

ACFindTime::ACFindTime(const MCTime& start, const MCTime& end, int mode)
    : ACFindEvents(1), m_start(start), m_end(end), m_nMode(mode) {}

void ACFindTime::SetTimeRange(const MCTime& start, const MCTime& end, int mode) {
  m_start = start;
  m_end = end;
  m_nMode = mode;
}

int ACFindTime::DoAction(ECBase* event) {
  MCTime* t = event->GetTime();
  if (!t) return 0;
  // 3 passes over the later siblings, which relies on the list being in time order. An element
  // without a time is skipped alone.
  if (*t > m_end) return 3;
  if (InRange(*t, m_start, m_end, m_nMode) && Matches(event)) m_events.AddTail(event);
  return 0;
}

int ACFindVoiceTrack::DoAction(ECBase* event) {
  const int id = event->GetEventId();
  if ((id == 37 || id == 27) && !event->GetData(0, 0)) return 0;
  MCVoiceTrack* word = event->GetVoiceTrack();
  if (!word) return 0;
  const WORD value = word->GetValue();
  // The low four bits hold the voice and the next eleven the track: 0x0123 is voice 3, track 18.
  // With 0x8000 set the word reads as voice 15 and track 2047, whatever its other bits.
  const UINT voice = (value & 0x8000) ? 15 : (value & 0xF);
  const UINT track = (value & 0x8000) ? 2047 : ((value >> 4) & 0x7FF);
  // Asking for 15 or 14 accepts any voice, and 2047 any track.
  const bool voiceMatches = m_nVoice == 15 || m_nVoice == 14 || m_nVoice == voice;
  const bool trackMatches = m_nTrack == 2047 || m_nTrack == track;
  return voiceMatches && trackMatches ? ACFindEvents::DoAction(event) : 0;
}

int ACFindFirstEvent::BeginAction() {
  const int result = ACBase::BeginAction();
  m_pEvent = nullptr;
  return result;
}

int ACFindFirstEvent::DoAction(ECBase* event) {
  if (!Matches(event)) return 0;
  m_pEvent = event;
  return 2;
}

ACFindObjects::ACFindObjects(ECBase* event) : ACBase(0), m_bFound(0) { AddObject(event); }

ACFindObjects::ACFindObjects(MCEventList* events) : ACBase(0), m_bFound(0) { AddObjects(events); }

void ACFindObjects::AddObject(ECBase* event) {
  if (event) m_objects.AddTail(event);
}

void ACFindObjects::AddObjects(MCEventList* events) {
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos;) AddObject(static_cast<ECBase*>(events->GetNext(pos)));
}

void ACFindObjects::RemoveObject(ECBase* event) { m_objects.RemoveEvent(event); }

void ACFindObjects::RemoveObjects(MCEventList* events) {
  if (events == &m_objects)
    m_objects.RemoveAll();
  else if (events)
    m_objects.RemoveEvents(events);
}

int ACFindObjects::BeginAction() {
  const int result = ACBase::BeginAction();
  m_bFound = 0;
  return result;
}

int ACFindObjects::DoAction(ECBase* event) {
  if (!m_objects.Find(event)) return 0;
  m_bFound = 1;
  return 2;
}

// ---------------------------------------------------------------------------
// Voices and tracks

int ACGetVoiceTrack::DoAction(ECBase* event) {
  MCVoiceTrack* word = event->GetVoiceTrack();
  if (!word) return 0;
  m_voiceTrack = *word;
  return 2;
}

// A track of 2047 and a voice of 15 leave that part of the word as it is, so by default nothing
// changes. The ranges limit which present values may be replaced.
ACSetVoiceTrack::ACSetVoiceTrack()
    : ACBase(0),
      m_nTrack(2047),
      m_nVoice(15),
      m_nFirstTrack(1),
      m_nLastTrack(2045),
      m_nFirstVoice(0),
      m_nLastVoice(8) {}

ACSetVoiceTrack::ACSetVoiceTrack(int track, int voice) : ACSetVoiceTrack() {
  m_nTrack = track;
  m_nVoice = voice;
}

void ACSetVoiceTrack::SetTrackRange(int first, int last) {
  m_nFirstTrack = first;
  m_nLastTrack = last;
}

void ACSetVoiceTrack::SetVoiceRange(int first, int last) {
  m_nFirstVoice = first;
  m_nLastVoice = last;
}

// Replaces the track, then the voice: with track 3 and voice 2, the word 0x0015 (track 1, voice 5)
// becomes 0x0035 and then 0x0032. A present value outside its range returns at once, so a refused
// track also keeps the voice.
int ACSetVoiceTrack::DoAction(ECBase* event) {
  MCVoiceTrack* word = event->GetVoiceTrack();
  if (!word) return 0;
  if (m_nTrack != 2047) {
    const WORD value = word->GetValue();
    const int current = (value & 0x8000) ? 2047 : ((value >> 4) & 0x7FF);
    if (current == 2046) return 0;
    if (current != 2047 && (current < m_nFirstTrack || current > m_nLastTrack)) return 0;
    const int track = std::clamp(m_nTrack, 0, 2045);
    word->SetValue((value & 0xFu) | ((unsigned)track << 4));
  }
  if (m_nVoice == 15) return 0;
  // Read again, as the track step may have rewritten the word and dropped 0x8000.
  const WORD value = word->GetValue();
  const int current = (value & 0x8000) ? 15 : (value & 0xF);
  if (current != 14 && current != 15 && (current < m_nFirstVoice || current > m_nLastVoice)) return 0;
  const int voice = std::clamp(m_nVoice, 0, 7);
  word->SetValue((value & 0x7FF0u) | (unsigned)voice);
  return 0;
}

// ---------------------------------------------------------------------------
// Order, time and loading

int ACSortChildren::DoAction(ECBase* event) {
  if (!Matches(event)) return 0;
  if (CTypedPtrList<MCEventList, ECBase*>* children = event->GetChildren()) children->Sort();
  return 0;
}

ACDeltaTime::ACDeltaTime() : ACBase(0), m_delta(0.0f), m_start(0.0f), m_end(MCTime::TimeMax()), m_nMode(3) {}

ACDeltaTime::ACDeltaTime(const MCTime& delta, const MCTime& start, const MCTime& end, int mode)
    : ACBase(0), m_delta(delta), m_start(start), m_end(end), m_nMode(mode) {}

void ACDeltaTime::SetTimeRange(const MCTime& start, const MCTime& end, int mode) {
  m_start = start;
  m_end = end;
  m_nMode = mode;
}

// Shifts times within the range by m_delta, stopping at zero: time 1 with a delta of -3 becomes 0.
// A time past m_end passes over the later siblings, which relies on time order.
int ACDeltaTime::DoAction(ECBase* event) {
  MCTime* t = event->GetTime();
  if (!t) return 0;
  if (*t > m_end) return 3;
  // At time zero the kinds listed stay put whatever the delta, among them clefs (14), keys (29),
  // meters (33), the performance (44) and tempos (57).
  if (*t == MCTime::TimeZero()) {
    switch (event->GetEventId()) {
      case 3:
      case 4:
      case 14:
      case 17:
      case 23:
      case 24:
      case 29:
      case 33:
      case 44:
      case 49:
      case 55:
      case 57:
      case 59: return 0;
      default: break;
    }
  }
  if (InRange(*t, m_start, m_end, m_nMode)) {
    MCTime moved = *t + m_delta;
    if (moved < MCTime::TimeZero()) moved = MCTime::TimeZero();
    event->SetTime(&moved);
  }
  return 0;
}

int ACPostSerialize::DoAction(ECBase* event) {
  event->PostSerialize(m_ar);
  MCDataArray& data = event->GetData();
  for (int i = 0; i < data.GetSize(); ++i)
    if (DCBase* item = data.GetAt(i)) item->PostSerialize(m_ar);
  const int id = event->GetEventId();
  // Gives 1, the result of a clipped element, for three kinds whose members are also reached
  // through measures or chords.
  return id == 7 || id == 54 || id == 60 ? 1 : 0;
}
