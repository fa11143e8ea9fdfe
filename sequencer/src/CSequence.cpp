#include "sequencer/CSequence.h"

#include <algorithm>

#include <unordered_set>

#include "ArchiveRead.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "platform/archive.h"
#include "platform/debug.h"
#include "portlane/CPortlane.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCSeqPreferences.h"

CSequence::CSequence()
    : m_options(kDefaultOptions),
      m_state(kStopped | kRecordIdle),
      m_nPerformTag(0),
      m_nRecordTag(0),
      m_bStopRequested(0),
      m_pPerformance(nullptr),
      m_pConductor(nullptr),
      m_pHead(nullptr),
      m_pTail(nullptr),
      m_pRecordPosition(nullptr),
      m_pPlayPosition(nullptr),
      m_pLoopStart(nullptr),
      m_pLoopEnd(nullptr),
      m_nLeadInMeasures(2),
      m_nRecordLoopCount(0),
      m_location(MCTime::TimeNull()),
      m_stepRecordDuration(1.0f),
      m_stepPlayThreshold(0.1f),
      m_preRecordAllowance(0.5f),
      m_userSpeed(1.0f),
      m_scoreSpeed(1.0f),
      m_playSpeed(1.0f),
      m_fastSpeed(4.0f),
      m_actualSpeed(1.0f),
      m_syncInterval(0),
      m_syncCount(0),
      m_syncLastInterval(0),
      m_syncLastClock(0),
      m_syncFirstClock(0),
      m_masterGain(1.0f),
      m_hStopped(TRUE, TRUE),
      m_nWriteTrack(kAllTracks),
      m_nInputMidiDevice(0),
      m_nOutputMidiDevice(0),
      m_nInputWaveDevice(0),
      m_nOutputWaveDevice(0),
      m_flowState(0),
      m_nPreviousCount(0),
      m_nPlayListCount(0),
      m_nHeldNotes(0) {}

CSequence::~CSequence() {
  // A note that sounds is released first, without waiting for a timer that
  // may never poll again (also after a stop that did not wait).
  _ReleaseOnDestroy();
  // Nor its recording: once StopRecording returns no callback runs.
  if (m_nRecordTag) {
    if (CPortlane* portlane = CPortlane::GetPortlane()) portlane->StopRecording(m_nRecordTag);
    m_nRecordTag = 0;
  }
  Detach();
}

LCsqPreferences CSequence::s_PrefsInFilter;
LCsqPreferences CSequence::s_PrefsOutFilter;

namespace {

LCsqBase* FirstOfType(CTypedPtrList<CObList, LCBase*>& filters, int type) {
  for (POSITION pos = filters.GetHeadPosition(); pos;) {
    auto* filter = dynamic_cast<LCsqBase*>(filters.GetNext(pos));
    if (filter && filter->GetClassType() == type) return filter;
  }
  return nullptr;
}

}  // namespace

LCsqBase* CSequence::GetInputFilter(int type) {
  if (type == FilterPreferences) return &s_PrefsInFilter;
  CSingleLock hold(&m_lock, TRUE);
  return FirstOfType(m_inputFilters, type);
}

LCsqBase* CSequence::GetOutputFilter(int type) {
  if (type == FilterPreferences) return &s_PrefsOutFilter;
  CSingleLock hold(&m_lock, TRUE);
  return FirstOfType(m_outputFilters, type);
}

void CSequence::SetPreRecordAllowance(MCTime time) {
  if (time.GetSeconds() < 0.0f) time = MCTime(0.0f);
  m_preRecordAllowance = time;
  SaveFloatPreference("Sequencer\\Midi\\Play", "Pre-Record Allowance", time.GetSeconds());
}

void CSequence::SetMasterGain(float gain) {
  m_masterGain = gain > 0.0f ? gain : 0.0f;
  if (!m_pConductor) return;
  for (int type = DCsqTrack::kStaff; type <= DCsqTrack::kWaveTrack; ++type) {
    const int count = m_pConductor->GetMaxTrackNumber(type);
    for (int track = 1; track <= count; ++track)
      if (DCsqTrack* data = DCsqTrack::GetTrackData((unsigned)track, type, this))
        data->SetTrackGain(data->GetTrackGain());
  }
}

void CSequence::Attach(ECPerformance* performance) {
  if (performance) m_pPerformance = performance;
  if (m_pPerformance) m_pConductor = m_pPerformance->GetConductor();
  m_play.Attach(this);
  m_metronome.Attach(this);
  m_meterLevelMgr.Attach(this);
  m_highlightMgr.Attach(this);
  m_midiScoreMgr.Attach(this);
  m_midiRecorder.Attach(this);
  m_waveScoreMgr.Attach(this);
  m_waveRecorder.Attach(this);
  m_wavePrefetchMgr.Attach(this);
  MCSeqPreferences::UpdatePreferences(this);
  _RegisterCommandHandler();
}

void CSequence::Detach() {
  _UnregisterCommandHandler();
  m_midiRecorder.Detach();
  m_wavePrefetchMgr.Detach();
  m_waveRecorder.Detach();
  m_waveScoreMgr.Detach();
  m_midiScoreMgr.ClearPendingEvents();
  m_midiScoreMgr.Attach(nullptr);
  m_play.Detach();
  m_metronome.Detach();
  m_meterLevelMgr.Detach();
  m_highlightMgr.Detach();
  m_pPerformance = nullptr;
  m_pConductor = nullptr;
  m_pHead = m_pTail = m_pRecordPosition = m_pPlayPosition = nullptr;
  m_pLoopStart = m_pLoopEnd = nullptr;
  m_nPlayListCount = 0;
  ++m_nListEdits;
  // Deferred inserts belong to the performance that goes.
  m_deferred.clear();
  m_bDeferInserts = false;
  _DropWriteIndex();
  m_options &= ~kFileInit;
}

// ---------------------------------------------------------------------------
// Options

unsigned CSequence::SyncMode() {
  CPortlane* portlane = CPortlane::GetPortlane();
  return portlane ? (unsigned)portlane->GetSyncMode() : 0;
}

int CSequence::LoopRegionEnabled() const {
  if (SyncMode() != 0 || TestState(kStepRecording)) return 0;
  return (m_options & kLoopRegion) ? 1 : 0;
}

void CSequence::EnableLoopRegion(int on) {
  SetOption(kLoopRegion, on);
  EnablePlayRegion(LoopRegionEnabled());
}

int CSequence::PlayRegionEnabled() const { return SyncMode() == 2 ? 0 : ((m_options & kPlayRegion) ? 1 : 0); }

void CSequence::EnablePlayRegion(int on) {
  SetOption(kPlayRegion, on);
  if (!m_pPerformance) return;
  const bool shown = PlayRegionEnabled() || LoopRegionEnabled();
  (new SCTime(1905, shown ? m_playRegionStart : MCTime::TimeNull()))->Apply(m_pPerformance);
  (new SCTime(1906, shown ? m_playRegionEnd : MCTime::TimeNull()))->Apply(m_pPerformance);
}

int CSequence::RecordRegionEnabled() const { return SyncMode() == 2 ? 0 : ((m_options & kRecordRegion) ? 1 : 0); }

void CSequence::EnableRecordRegion(int on) {
  SetOption(kRecordRegion, on);
  if (!m_pPerformance) return;
  const bool shown = RecordRegionEnabled() || LoopRegionEnabled();
  (new SCTime(1907, shown ? m_recordRegionStart : MCTime::TimeNull()))->Apply(m_pPerformance);
  (new SCTime(1908, shown ? m_recordRegionEnd : MCTime::TimeNull()))->Apply(m_pPerformance);
}

int CSequence::IgnoreTrack(int track) const {
  return TestState(kMidiWriting) && m_nWriteTrack != kAllTracks && track != m_nWriteTrack ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Filters

void CSequence::AddInputFilter(LCBase* filter) {
  if (!filter) return;
  CSingleLock hold(&m_lock, TRUE);
  m_inputFilters.AddTail(filter);
}

void CSequence::AddOutputFilter(LCBase* filter) {
  if (!filter) return;
  CSingleLock hold(&m_lock, TRUE);
  m_outputFilters.AddTail(filter);
}

namespace {

void RemoveFirst(CTypedPtrList<CObList, LCBase*>& list, LCBase* filter) {
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    POSITION at = pos;
    if (list.GetNext(pos) == filter) {
      list.RemoveAt(at);
      return;
    }
  }
}

}  // namespace

void CSequence::RemoveInputFilter(LCBase* filter) {
  if (!filter) return;
  CSingleLock hold(&m_lock, TRUE);
  RemoveFirst(m_inputFilters, filter);
}

void CSequence::RemoveOutputFilter(LCBase* filter) {
  if (!filter) return;
  CSingleLock hold(&m_lock, TRUE);
  RemoveFirst(m_outputFilters, filter);
}

// ---------------------------------------------------------------------------
// The play list

namespace {

// The time an entry stands at; entries always have an element with a time.
const MCTime& EntryTime(DCsqBase* data) {
  ECBase* owner = data ? data->GetOwner() : nullptr;
  MCTime* time = owner ? owner->GetTime() : nullptr;
  return time ? *time : MCTime::TimeNull();
}

// The measure kind: the elements an edit adds sit in one.
enum : int { kMeasureKind = 32 };

bool IsLinked(DCsqBase* data, DCsqBase* head) { return data->GetPrev() || data->GetNext() || data == head; }

// An entry of the list near the time: another element of the measure holding
// the owner (inside its chords, beams and tuplets too) whose entry is linked,
// the latest at or before the time, else the earliest after it. Null when the
// owner is in no measure, when the cursor already lies between the measure's
// start and the time (one insert after another in a measure, as pastes and
// recordings go), or when nothing else there is on the list. Visits at most
// kMostVisited elements, so a crowded measure costs no more.
DCsqBase* EntryInSameMeasure(ECBase* owner, const MCTime& time, const MCTime& cursor, DCsqBase* head) {
  enum { kMostVisited = 256 };
  ECBase* measure = owner->GetAncestor(kMeasureKind, -1);
  if (!measure || measure == owner || !measure->GetTime()) return nullptr;
  if (*measure->GetTime() <= cursor && cursor <= time) return nullptr;
  DCsqBase* before = nullptr;
  DCsqBase* after = nullptr;
  int visits = 0;
  auto look = [&](auto& self, ECBase* parent, int depth) -> void {
    CTypedPtrList<MCEventList, ECBase*>* children = parent->GetChildren();
    if (!children) return;
    for (POSITION pos = children->GetHeadPosition(); pos && visits < kMostVisited;) {
      ECBase* child = children->GetNext(pos);
      if (!child) continue;
      ++visits;
      if (child != owner) {
        auto* data = dynamic_cast<DCsqBase*>(child->GetData(0, 0));
        MCTime* at = child->GetTime();
        if (data && at && IsLinked(data, head)) {
          if (*at <= time) {
            if (!before || EntryTime(before) <= *at) before = data;
          } else if (!after || *at < EntryTime(after)) {
            after = data;
          }
        }
      }
      if (depth < 3) self(self, child, depth + 1);
    }
  };
  look(look, measure, 1);
  return before ? before : after;
}

typedef std::unordered_set<DCsqBase*> DataSet;

// Every element of the tree once, in the order a full walk finds them.
void CollectElements(ECPerformance* performance, CTypedPtrList<MCEventList, ECBase*>& out) {
  if (!performance) return;
  ACFindEvents find;
  find.BypassNone();
  find.Apply(performance);
  std::unordered_set<ECBase*> seen;
  CTypedPtrList<MCEventList, ECBase*>& found = find.GetEvents();
  for (POSITION pos = found.GetHeadPosition(); pos;) {
    ECBase* element = found.GetNext(pos);
    if (element && seen.insert(element).second) out.AddTail(element);
  }
}

// The element's engine data when the play list should hold it.
DCsqBase* PlayableData(ECBase* element) {
  DCsqBase* data = dynamic_cast<DCsqBase*>(element->GetData(0, 0));
  if (!data || !CSequence::IsPlayListType(data->GetClassType()) || !element->GetTime()) return nullptr;
  if (data->GetOwner() != element) {
    TRACE("CSequence -- engine data of a %s names another element\n", element->GetRuntimeClass()->m_lpszClassName);
    return nullptr;
  }
  return data;
}

}  // namespace

int CSequence::IsPlayListType(int type) {
  switch (type) {
    case DataFlowControl:
    case DataKey:
    case DataLyric:
    case DataMeter:
    case DataMidi:
    case DataNote:
    case DataSysMsg:
    case DataText:
    case DataWave:
    case DataChannelMode: return 1;
    default: return 0;
  }
}

int CSequence::GetPrecedence(DCsqBase* data) {
  if (!data) return 0;
  switch (data->GetClassType()) {
    case DataConductorStaff:
    case DataStaff:
    case DataWaveTrack: return 2000;
    case DataFlowControl: {
      ECFlowControl* mark = dynamic_cast<ECFlowControl*>(data->GetOwner());
      if (!mark) return 0;
      switch (mark->GetFlowControlType()) {
        case 1: return 1000;  // right repeat bar
        case 4: return 950;   // coda
        default: return 900;
      }
    }
    case DataSysMsg: return 800;
    case DataChannelMode: return 750;
    case DataMeter: return 700;
    case DataKey: return 650;
    case DataText: return 600;
    case DataMidi: return 500;
    case DataNote: return 400;
    case DataWave: return 300;
    case DataLyric: return 200;
    default: return 0;
  }
}

void CSequence::StartList(DCsqBase* data) {
  data->SetPrev(nullptr);
  data->SetNext(nullptr);
  m_pHead = m_pTail = m_pRecordPosition = m_pPlayPosition = data;
  m_nPlayListCount = 1;
  ++m_nListEdits;
}

int CSequence::_FindInsertPosition(DCsqBase* data) {
  const MCTime& t = EntryTime(data);
  const int p = GetPrecedence(data);
  DCsqBase* cursor = m_pRecordPosition;
  if (!cursor) return 3;
  // No walk passes more entries than the list holds.
  int steps = m_nPlayListCount;
  bool moved = false;
  for (;;) {
    const int order = MCTime::Compare(t, EntryTime(cursor));
    if (!(order > 0 || (order == 0 && GetPrecedence(cursor) >= p))) break;
    DCsqBase* next = cursor->GetNext();
    if (!next || --steps < 0) {
      m_pRecordPosition = cursor;
      return next ? -1 : 3;
    }
    cursor = next;
    moved = true;
  }
  m_pRecordPosition = cursor;
  if (moved) return 1;
  for (;;) {
    const int order = MCTime::Compare(t, EntryTime(cursor));
    if (!(order < 0 || (order == 0 && GetPrecedence(cursor) < p))) break;
    DCsqBase* prev = cursor->GetPrev();
    if (!prev || --steps < 0) {
      m_pRecordPosition = cursor;
      return prev ? -1 : 0;
    }
    cursor = prev;
  }
  m_pRecordPosition = cursor;
  return 2;
}

void CSequence::_InsertData(DCsqBase* data) {
  if (!data || !data->GetOwner() || !data->GetOwner()->GetTime()) return;
  // Linked twice, an entry would close a cycle: take it off first.
  if (data->GetPrev() || data->GetNext() || data == m_pHead) _RemoveData(data);
  ECBase* owner = data->GetOwner();
  if (*owner->GetTime() < MCTime::TimeZero()) {
    // Prestart system messages may lie before the start.
    DCsqSysMsg* message = dynamic_cast<DCsqSysMsg*>(data);
    if (!(message && (message->GetSysExData().HasData() || message->GetMidiData().HasData()))) {
      MCTime zero = MCTime::TimeZero();
      owner->SetTime(&zero);
    }
  }
  if (m_bDeferInserts) {
    // Placed when the deferral ends; an entry deferred before goes to the end.
    if (_IsDeferred(data)) m_deferred[data->GetListOrdinal()] = nullptr;
    data->SetListOrdinal((unsigned)m_deferred.size());
    m_deferred.push_back(data);
    ++m_nListEdits;
    return;
  }
  if (!m_pRecordPosition || !m_pHead) {
    StartList(data);
    return;
  }
  // The walk starts from the last insert, or from an entry of the element's
  // own measure when the last insert does not lie between that entry and the
  // element: an edit far from the one before passes one measure's entries,
  // not the list between the two.
  const MCTime& at = *owner->GetTime();
  const MCTime& last = EntryTime(m_pRecordPosition);
  if (DCsqBase* near = EntryInSameMeasure(owner, at, last, m_pHead)) {
    const MCTime& there = EntryTime(near);
    if (!((there <= last && last <= at) || (at <= last && last <= there))) m_pRecordPosition = near;
  }
  const int where = _FindInsertPosition(data);
  DCsqBase* cursor = m_pRecordPosition;
  switch (where) {
    case 0:  // before the head
      data->SetPrev(nullptr);
      data->SetNext(m_pHead);
      m_pHead->SetPrev(data);
      m_pHead = data;
      break;
    case 1: {  // before the cursor
      DCsqBase* prev = cursor->GetPrev();
      data->SetPrev(prev);
      data->SetNext(cursor);
      cursor->SetPrev(data);
      if (prev)
        prev->SetNext(data);
      else
        m_pHead = data;
      break;
    }
    case 2: {  // after the cursor
      DCsqBase* next = cursor->GetNext();
      data->SetPrev(cursor);
      data->SetNext(next);
      cursor->SetNext(data);
      if (next)
        next->SetPrev(data);
      else
        m_pTail = data;
      break;
    }
    case 3:  // after the tail
      data->SetPrev(m_pTail);
      data->SetNext(nullptr);
      m_pTail->SetNext(data);
      m_pTail = data;
      break;
    default:
      // The walk found more entries than the list holds: the list is broken.
      TRACE("CSequence::_InsertData -- the play list is broken; rebuilding it\n");
      CheckDataIntegrity();
      return;
  }
  ++m_nPlayListCount;
  ++m_nListEdits;
  if (m_nEndEdits + 1 == m_nListEdits) {
    // An insert alone can only move the auto-stop time later.
    const float end = _EndOfData(data) + 0.001f;
    if (end > m_autoStopTime.GetSeconds()) m_autoStopTime = MCTime(end);
    m_nEndEdits = m_nListEdits;
  }
  m_pRecordPosition = data;
  _KeepPlayPositionBefore(data);
}

void CSequence::_RemoveData(DCsqBase* data) {
  if (!data) return;
  if (_IsDeferred(data)) {
    m_deferred[data->GetListOrdinal()] = nullptr;
    ++m_nListEdits;
    return;
  }
  DCsqBase* prev = data->GetPrev();
  DCsqBase* next = data->GetNext();
  if (!prev && !next && data != m_pHead) return;  // not on the list
  if (prev) prev->SetNext(next);
  if (next) next->SetPrev(prev);
  if (m_pHead == data) m_pHead = next;
  if (m_pTail == data) m_pTail = prev;
  if (m_pRecordPosition == data) m_pRecordPosition = prev ? prev : next;
  if (m_pPlayPosition == data) m_pPlayPosition = prev ? prev : next;
  data->SetPrev(nullptr);
  data->SetNext(nullptr);
  if (m_nPlayListCount > 0) --m_nPlayListCount;
  ++m_nListEdits;
}

bool CSequence::_IsDeferred(DCsqBase* data) const {
  const unsigned at = data->GetListOrdinal();
  return at < m_deferred.size() && m_deferred[at] == data;
}

void CSequence::DeferInserts(int on) {
  if (on) {
    // Only a resting engine: a playing one follows every insert at once.
    if (TestState(kStopped)) m_bDeferInserts = true;
    return;
  }
  if (!m_bDeferInserts) return;
  m_bDeferInserts = false;
  std::vector<DCsqBase*> pending;
  pending.reserve(m_deferred.size());
  for (DCsqBase* data : m_deferred)
    if (data) pending.push_back(data);
  m_deferred.clear();
  if (pending.empty()) return;
  ++m_nListEdits;

  // Each entry goes after every entry before it of its time and no lower
  // precedence, as one insert after another would place it: a stable merge
  // of the list (first in) and the runs in time order the deferred entries
  // form (a MIDI file's tracks), in the order they came.
  struct Key {
    DCsqBase* data;
    const MCTime* time;
    int precedence;
  };
  auto keyOf = [](DCsqBase* data) { return Key{data, &EntryTime(data), GetPrecedence(data)}; };
  auto before = [](const Key& a, const Key& b) {
    const int order = MCTime::Compare(*a.time, *b.time);
    return order < 0 || (order == 0 && a.precedence > b.precedence);
  };
  std::vector<Key> all;
  all.reserve((size_t)(m_nPlayListCount > 0 ? m_nPlayListCount : 0) + pending.size());
  int steps = m_nPlayListCount;
  DCsqBase* last = nullptr;
  bool ordered = true;
  for (DCsqBase* data = m_pHead; data && steps-- > 0; data = data->GetNext()) {
    all.push_back(keyOf(data));
    if (all.size() > 1 && before(all.back(), all[all.size() - 2])) ordered = false;
    last = data;
  }
  if (!ordered || last != m_pTail || all.size() != (size_t)(m_nPlayListCount > 0 ? m_nPlayListCount : 0) ||
      (last && last->GetNext())) {
    // A list out of order keeps its entries where they are: one insert at a time.
    for (DCsqBase* data : pending) _InsertData(data);
    return;
  }
  std::vector<size_t> runs = {0};
  if (!all.empty()) runs.push_back(all.size());
  for (DCsqBase* data : pending) {
    Key key = keyOf(data);
    if (all.size() > runs.back() && before(key, all.back())) runs.push_back(all.size());
    all.push_back(key);
  }
  if (runs.back() != all.size()) runs.push_back(all.size());
  // Neighbouring runs merge, the earlier first on a tie, until one is left.
  std::vector<Key> merged(all.size());
  while (runs.size() > 2) {
    std::vector<size_t> next = {0};
    size_t i = 0;
    for (; i + 2 < runs.size(); i += 2) {
      std::merge(all.begin() + (std::ptrdiff_t)runs[i], all.begin() + (std::ptrdiff_t)runs[i + 1],
                 all.begin() + (std::ptrdiff_t)runs[i + 1], all.begin() + (std::ptrdiff_t)runs[i + 2],
                 merged.begin() + (std::ptrdiff_t)runs[i], [&](const Key& a, const Key& b) { return before(a, b); });
      next.push_back(runs[i + 2]);
    }
    if (i + 1 < runs.size()) {
      std::copy(all.begin() + (std::ptrdiff_t)runs[i], all.begin() + (std::ptrdiff_t)runs[i + 1],
                merged.begin() + (std::ptrdiff_t)runs[i]);
      next.push_back(runs[i + 1]);
    }
    all.swap(merged);
    runs.swap(next);
  }
  const bool wasEmpty = m_pHead == nullptr;
  for (size_t i = 0; i < all.size(); ++i) {
    all[i].data->SetPrev(i ? all[i - 1].data : nullptr);
    all[i].data->SetNext(i + 1 < all.size() ? all[i + 1].data : nullptr);
  }
  m_pHead = all.front().data;
  m_pTail = all.back().data;
  m_nPlayListCount = (int)all.size();
  // Where the last insert would have left the positions.
  m_pRecordPosition = pending.back();
  // A list that was empty starts with both positions on its first entry.
  if (wasEmpty) m_pPlayPosition = pending.front();
}

void CSequence::_CheckEventOrder(ECBase* element) {
  if (!element) return;
  DCsqBase* data = dynamic_cast<DCsqBase*>(element->GetData(0, 0));
  if (!data) return;
  _RemoveData(data);
  _InsertData(data);
}

void CSequence::_AdvancePlayPosition() {
  if (m_pPlayPosition) m_pPlayPosition = m_pPlayPosition->GetNext();
}

DCsqBase* CSequence::GetBeginning() {
  int steps = m_nPlayListCount;
  for (DCsqBase* data = m_pHead; data && steps-- > 0; data = data->GetNext())
    if (!(EntryTime(data) < MCTime::TimeZero())) return data;
  return nullptr;
}

void CSequence::ClearList(CTypedPtrList<MCEventList, ECBase*>& elements) {
  m_deferred.clear();
  for (POSITION pos = elements.GetHeadPosition(); pos;) {
    ECBase* element = elements.GetNext(pos);
    MCDataArray& slots = element->GetData();
    for (int i = 0; i < slots.GetSize(); ++i) {
      if (DCsqBase* data = dynamic_cast<DCsqBase*>(slots.GetAt(i))) {
        data->SetPrev(nullptr);
        data->SetNext(nullptr);
      }
    }
  }
  m_pHead = m_pTail = m_pRecordPosition = m_pPlayPosition = nullptr;
  m_nPlayListCount = 0;
  ++m_nListEdits;
}

void CSequence::CheckDataIntegrity() {
  CTypedPtrList<MCEventList, ECBase*> elements;
  CollectElements(m_pPerformance, elements);
  ClearList(elements);
  // Rebuilt at once, also while inserts are deferred.
  const bool deferring = m_bDeferInserts;
  m_bDeferInserts = false;
  for (POSITION pos = elements.GetHeadPosition(); pos;) {
    if (DCsqBase* data = PlayableData(elements.GetNext(pos))) _InsertData(data);
  }
  m_bDeferInserts = deferring;
  // The loop marks must be entries of this performance.
  DataSet linked;
  int steps = m_nPlayListCount;
  for (DCsqBase* data = m_pHead; data && steps-- > 0; data = data->GetNext()) linked.insert(data);
  if (!linked.count(m_pLoopStart)) m_pLoopStart = nullptr;
  if (!linked.count(m_pLoopEnd)) m_pLoopEnd = nullptr;
  GetLastNoteTime();
}

int CSequence::CheckPlayList() {
  CTypedPtrList<MCEventList, ECBase*> elements;
  CollectElements(m_pPerformance, elements);
  DataSet expected;
  for (POSITION pos = elements.GetHeadPosition(); pos;)
    if (DCsqBase* data = PlayableData(elements.GetNext(pos))) expected.insert(data);

  // Every pointer is looked up among the expected entries before it is
  // followed, so a damaged link is never dereferenced.
  DataSet seen;
  DCsqBase* prev = nullptr;
  int ok = 1;
  for (DCsqBase* data = m_pHead; data; data = data->GetNext()) {
    if (!expected.count(data) || !seen.insert(data).second || data->GetPrev() != prev ||
        (prev && EntryTime(data) < EntryTime(prev))) {
      ok = 0;
      break;
    }
    prev = data;
  }
  if (ok && (prev != m_pTail || seen.size() != expected.size())) ok = 0;
  if (ok && ((m_pLoopStart && !expected.count(m_pLoopStart)) || (m_pLoopEnd && !expected.count(m_pLoopEnd)))) ok = 0;
  if (ok) m_nPlayListCount = (int)seen.size();
  return ok;
}

// ---------------------------------------------------------------------------
// The archive

namespace {

// A reference to an object read before (2 or 6 bytes). A damaged reference
// that brings a new object reads as none; the object is kept aside.
CObject* ReadReference(CArchive& ar, const CRuntimeClass* pClass) {
  const ULONGLONG before = ar.GetBytesRemaining();
  CObject* object = ar.ReadObject(pClass);
  if (object && before - ar.GetBytesRemaining() > 6) {
    TRACE("CSequence::Serialize -- a reference brings a new %s\n", object->GetRuntimeClass()->m_lpszClassName);
    DCsqBase::KeepDiscardedRead(ar, object);
    return nullptr;
  }
  return object;
}

}  // namespace

void CSequence::WriteFilters(CArchive& ar, CTypedPtrList<CObList, LCBase*>& filters) {
  ar.WriteCount((DWORD_PTR)filters.GetCount());
  for (POSITION pos = filters.GetHeadPosition(); pos;) ar.WriteObject(filters.GetNext(pos));
}

void CSequence::ReadFilters(CArchive& ar, CTypedPtrList<CObList, LCBase*>& filters) {
  const DWORD_PTR count = ar.ReadCount();
  ar.CheckCount(count, 2);  // an object takes at least its tag
  for (DWORD_PTR i = 0; i < count; ++i) {
    LCBase* filter = static_cast<LCBase*>(ar.ReadObject(RUNTIME_CLASS(LCBase)));
    if (!filter) continue;
    SeqClaimObject(ar, filter);
    filters.AddTail(filter);
  }
}

void CSequence::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteObject(m_pPerformance);
    ar.WriteObject(m_pConductor);
    ar.WriteObject(m_pHead);
    ar.WriteObject(m_pTail);
    ar << m_userSpeed;
    BYTE regions = 0;
    if (m_options & kLoopRegion) regions |= 0x1;
    if (m_options & kPlayRegion) regions |= 0x2;
    if (m_options & kRecordRegion) regions |= 0x4;
    if (m_options & kLoopRecordSameTrack) regions |= 0x8;
    ar << regions;
    ar.WriteObject(m_pLoopStart);
    ar.WriteObject(m_pLoopEnd);
    ar << m_nLeadInMeasures;
    m_playRegionStart.Serialize(ar, -1);
    m_playRegionEnd.Serialize(ar, -1);
    m_recordRegionStart.Serialize(ar, -1);
    m_recordRegionEnd.Serialize(ar, -1);
    WriteFilters(ar, m_inputFilters);
    WriteFilters(ar, m_outputFilters);
  } else {
    m_options |= kFileInit;
    m_pPerformance = static_cast<ECPerformance*>(ReadReference(ar, RUNTIME_CLASS(ECPerformance)));
    m_pConductor = static_cast<ECConductor*>(ReadReference(ar, RUNTIME_CLASS(ECConductor)));
    m_pHead = static_cast<DCsqBase*>(ReadReference(ar, RUNTIME_CLASS(DCsqBase)));
    ++m_nListEdits;
    m_pTail = static_cast<DCsqBase*>(ReadReference(ar, RUNTIME_CLASS(DCsqBase)));
    const int version = SeqDocumentVersion();
    if (version <= 2) {
      double speed;
      ar >> speed;
      m_userSpeed = (float)speed;
    } else {
      ar >> m_userSpeed;
      BYTE regions;
      ar >> regions;
      SetOption(kLoopRegion, regions & 0x1);
      SetOption(kPlayRegion, (regions >> 1) & 0x1);
      SetOption(kRecordRegion, (regions >> 2) & 0x1);
      SetOption(kLoopRecordSameTrack, (regions >> 3) & 0x1);
      m_pLoopStart = static_cast<DCsqBase*>(ReadReference(ar, RUNTIME_CLASS(DCsqBase)));
      m_pLoopEnd = static_cast<DCsqBase*>(ReadReference(ar, RUNTIME_CLASS(DCsqBase)));
      ar >> m_nLeadInMeasures;
      if (m_nLeadInMeasures < 1) m_nLeadInMeasures = 1;
      m_playRegionStart.Serialize(ar, version);
      m_playRegionEnd.Serialize(ar, version);
      m_recordRegionStart.Serialize(ar, version);
      m_recordRegionEnd.Serialize(ar, version);
      ReadFilters(ar, m_inputFilters);
      ReadFilters(ar, m_outputFilters);
    }
    // The conductor is the performance's own; the play list read back is
    // trusted only when it checks out against the element tree.
    if (m_pPerformance) m_pConductor = m_pPerformance->GetConductor();
    if (!CheckPlayList()) {
      TRACE("CSequence::Serialize -- the saved play list does not check out; rebuilding it\n");
      CheckDataIntegrity();
    }
  }
  m_pRecordPosition = m_pPlayPosition = m_pHead;
  if (ar.IsLoading()) {
    // The preferences read on attaching do not override the count-in the
    // document itself holds.
    const int leadIn = m_nLeadInMeasures;
    Attach(nullptr);
    if (SeqDocumentVersion() > 2) m_nLeadInMeasures = leadIn;
  }
}
