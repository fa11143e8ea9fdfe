// The engine's MIDI-file stream: the performance as device events, window by
// window, in unwrapped time (quarter notes, repeats and jumps written out as
// they play). The writer of standard MIDI files reads it with the
// performance locked and the engine stopped.
#include <algorithm>
#include <new>

#include "kernwood/kinds/ECConductor.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "platform/debug.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/CSeqEvent.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqFlowControl.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCFlowControl.h"

namespace {

const char kSaveSection[] = "Sequencer\\Midi\\Save";

bool IsNoteOffEvent(const CMDEventData* event) {
  if (event->m_nType != CMDEventData::TypeMidi) return false;
  const DWORD message = (DWORD)event->m_dwData;
  const BYTE status = (BYTE)(message & 0xF0);
  return status == 0x80 || (status == 0x90 && ((message >> 16) & 0x7F) == 0);
}

// Into the list sorted by time stamp, searching from the tail: a note-off
// ahead of every event with its stamp (a note ending where the next of its
// key begins ends first), anything else after them. The note-off of a note
// of no length follows its own note-on.
void InsertByStamp(MD_EventList& list, CMDEventData* event) {
  const bool noteOff = IsNoteOffEvent(event) && event->m_dwExtra != CSeqEvent::kFollowsNoteOn;
  for (POSITION pos = list.GetTailPosition(); pos;) {
    POSITION at = pos;
    CMDEventData* other = list.GetPrev(pos);
    if (other->m_dwTimeStamp < event->m_dwTimeStamp || (!noteOff && other->m_dwTimeStamp == event->m_dwTimeStamp)) {
      list.InsertAfter(at, event);
      return;
    }
  }
  list.AddHead(event);
}

}  // namespace

void CSequence::SetMidiWriting(int on) {
  if (!on) {
    CSingleLock hold(&m_lock, TRUE);
    _ClearState(kMidiWriting);
    _DropWriteIndex();
    return;
  }
  Stop(1);
  CSingleLock hold(&m_lock, TRUE);
  _DropWriteIndex();
  SetOption(kIgnoreTrackStates, LoadIntPreference(kSaveSection, "Ignore Track State", 1) ? 1 : 0);
  SetOption(kIgnoreFilters, LoadIntPreference(kSaveSection, "Ignore Filters", 0) ? 1 : 0);
  SetOption(kIgnoreFlowControl, LoadIntPreference(kSaveSection, "Ignore Repeats", 0) ? 1 : 0);
  SetOption(kIgnorePrestart, LoadIntPreference(kSaveSection, "Ignore Prestart", 0) ? 1 : 0);
  m_state |= kMidiWriting;
  m_nWriteTrack = kAllTracks;
  m_bWriteCut = 0;
}

int CSequence::_CountWriteJump(const MCTime& jumpTime) {
  if (++m_nWriteJumps <= m_nWriteJumpLimit) return 1;
  // The marks would send play round for ever (a target behind a mark that
  // jumps on every pass): the chunk ends at this jump.
  if (!m_bWriteCut) {
    m_writeCutTime = MCTime(jumpTime.GetSeconds() + m_unwrappedOffset.GetSeconds());
    m_writeCutTime.SetMode(MCTime::kUnwrapped);
    TRACE("MIDI file: repeats and jumps do not end; the track is cut at %.3f\n", (double)m_writeCutTime.GetSeconds());
  }
  m_bWriteCut = 1;
  m_pPlayPosition = nullptr;
  return 0;
}

void CSequence::_DropWriteIndex() {
  WriteIndex fresh;
  std::swap(m_writeIndex, fresh);
}

int CSequence::_PrepareWriteIndex() {
  WriteIndex& index = m_writeIndex;
  if (index.valid && index.edits == m_nListEdits && index.order.size() == (size_t)m_nPlayListCount &&
      (index.order.empty() || (index.order.front() == m_pHead && index.order.back() == m_pTail)))
    return 1;
  _DropWriteIndex();
  const size_t count = m_nPlayListCount > 0 ? (size_t)m_nPlayListCount : 0;
  index.order.reserve(count);
  int steps = m_nPlayListCount;
  for (DCsqBase* data = m_pHead; data && steps-- > 0; data = data->GetNext()) {
    const unsigned at = (unsigned)index.order.size();
    data->SetListOrdinal(at);
    index.order.push_back(data);
    if (data->GetClassType() == DataFlowControl) {
      index.flows.push_back(at);
      ++index.marks;
      if (auto* mark = dynamic_cast<DCsqFlowControl*>(data)) index.backward += 1 + (int)mark->GetNumRepetitions();
      continue;
    }
    if (ECBase* owner = data->GetOwner()) index.tracks[owner->GetTrack()].push_back(at);
  }
  if (index.order.size() != count || (!index.order.empty() && index.order.back() != m_pTail)) {
    _DropWriteIndex();
    return 0;
  }
  // An entry met twice (a broken list) keeps only its last place.
  for (size_t i = 0; i < index.order.size(); ++i) {
    if (index.order[i]->GetListOrdinal() != i) {
      _DropWriteIndex();
      return 0;
    }
  }
  index.edits = m_nListEdits;
  index.valid = true;
  return 1;
}

DCsqBase* CSequence::_SkipToWriteEntry() {
  DCsqBase* from = m_pPlayPosition;
  WriteIndex& index = m_writeIndex;
  if (!from || !TestState(kMidiWriting) || m_nWriteTrack == kAllTracks || !index.valid || index.edits != m_nListEdits ||
      index.chunkTrack != m_nWriteTrack)
    return from;
  const std::vector<unsigned>& chunk = index.chunk;
  size_t at;
  if (index.cursor < chunk.size() && index.order[chunk[index.cursor]] == from) return from;
  if (index.cursor < chunk.size() && chunk[index.cursor] + 1 < index.order.size() &&
      index.order[chunk[index.cursor] + 1] == from) {
    // The usual step: from the entry last given to the one after it.
    at = index.cursor + 1;
  } else {
    const unsigned ordinal = from->GetListOrdinal();
    if (ordinal >= index.order.size() || index.order[ordinal] != from) {
      // Not an entry the index knows: the plain walk goes on from it.
      index.valid = false;
      return from;
    }
    at = (size_t)(std::lower_bound(chunk.begin(), chunk.end(), ordinal) - chunk.begin());
  }
  index.cursor = at;
  m_pPlayPosition = at < chunk.size() ? index.order[chunk[at]] : nullptr;
  return m_pPlayPosition;
}

int CSequence::GetMidiFileEvents(MCTime& from, MCTime& to, int track, MD_EventList& list) {
  // Performance first, then the engine, as every reader of the score.
  if (m_pPerformance) m_pPerformance->Lock();
  int result = 0;
  {
    CSingleLock hold(&m_lock, TRUE);
    m_nWriteTrack = track;
    if (from.GetSeconds() <= 0.0f) {
      MCFlowControl flow;
      flow.Reset(this);
      m_unwrappedOffset = MCTime::TimeZero();
      m_pPlayPosition = GetBeginning();
      m_location = MCTime::TimeZero();
      m_play.FlushQueues();
      // A play through the score takes each mark's jumps at most as many
      // times as its repetitions allow, and a mark that jumps forward once
      // for every pass of the music before it; more than that never ends.
      int marks = 0;
      int backward = 0;
      if (_PrepareWriteIndex()) {
        WriteIndex& index = m_writeIndex;
        marks = index.marks;
        backward = index.backward;
        // The chunk's entries: its track's and the flow controls, in list order.
        index.chunk.clear();
        index.cursor = 0;
        index.chunkTrack = track;
        if (track != kAllTracks) {
          auto own = index.tracks.find(track);
          static const std::vector<unsigned> none;
          const std::vector<unsigned>& mine = own != index.tracks.end() ? own->second : none;
          index.chunk.reserve(mine.size() + index.flows.size());
          std::merge(mine.begin(), mine.end(), index.flows.begin(), index.flows.end(), std::back_inserter(index.chunk));
        }
      } else {
        int steps = m_nPlayListCount;
        for (DCsqBase* data = m_pHead; data && steps-- > 0; data = data->GetNext()) {
          if (data->GetClassType() != DataFlowControl) continue;
          auto* mark = dynamic_cast<DCsqFlowControl*>(data);
          if (!mark) continue;
          ++marks;
          backward += 1 + (int)mark->GetNumRepetitions();
        }
      }
      m_nWriteJumps = 0;
      m_writeJumps.clear();
      m_nWriteJumpLimit = (backward + 1) * (marks + 1);
      m_bWriteCut = 0;
    }
    if (m_bWriteCut) {
      // The chunk was cut: nothing follows.
      to = m_writeCutTime;
      result = 1;
    } else {
      m_windowBegin = MCTime(from.GetSeconds() - m_unwrappedOffset.GetSeconds());
      m_writeWindowEnd = to;
      m_windowEnd = MCTime(to.GetSeconds() - m_unwrappedOffset.GetSeconds());
      MCTime end = to;
      int drained = 0;
      MD_EventList* out = &m_play.GetOutputEvents(end, 0, drained);
      if (m_bWriteCut) {
        // Events already made up to the cut stay; what sounds is released there.
        to = m_writeCutTime;
        m_play.EndStream(to);
        result = 1;
      } else if (!m_pPlayPosition) {
        MCTime last = m_pConductor ? m_pConductor->GetMaxMeasureEndTime() : MCTime::TimeZero();
        UnwrappedTime(last);
        if (to.GetSeconds() >= last.GetSeconds()) {
          to = last;
          to.SetMode(MCTime::kUnwrapped);
          m_play.EndStream(to);
          result = 1;
        }
      }
      while (!out->IsEmpty()) InsertByStamp(list, out->RemoveHead());
    }
  }
  if (m_pPerformance) m_pPerformance->Unlock();
  return result;
}

namespace {

// Every envelope manager of the performance, in the order of the tracks and
// their voices.
std::vector<CMidiEnvelopeMgr*> EnvelopeManagers(ECConductor* conductor) {
  std::vector<CMidiEnvelopeMgr*> managers;
  if (!conductor) return managers;
  for (int kind = DCsqTrack::kConductorStaff; kind <= DCsqTrack::kWaveTrack; ++kind) {
    const int count = conductor->GetMaxTrackNumber(kind);
    for (int number = 1; number <= count; ++number) {
      ECTrack* track = conductor->GetTrack(kind, number, 0);
      auto* staff = track ? dynamic_cast<DCsqStaff*>(track->GetData(0, 0)) : nullptr;
      if (!staff) continue;
      for (unsigned voice = 0; voice < (unsigned)DCsqTrack::kVoiceCount; ++voice)
        if (CMidiEnvelopeMgr* manager = staff->GetMidiEnvelopeMgr(voice, 0)) managers.push_back(manager);
    }
  }
  return managers;
}

}  // namespace

std::vector<WORD> CSequence::GetEnvelopeOrder() {
  std::vector<WORD> order;
  bool asRead = true;
  for (CMidiEnvelopeMgr* manager : EnvelopeManagers(m_pConductor)) {
    const std::vector<WORD> places = manager->GetSendingOrder();
    for (size_t i = 0; i < places.size(); ++i) asRead = asRead && places[i] == i;
    order.insert(order.end(), places.begin(), places.end());
  }
  if (asRead) order.clear();
  return order;
}

namespace {

// Gives each manager its share of the words (count of them, set), checked
// whole before anything changes; 0 when they do not fit.
template <class Count, class Set>
int ShareOut(const std::vector<CMidiEnvelopeMgr*>& managers, const std::vector<WORD>& words, Count count, Set set) {
  for (bool apply : {false, true}) {
    size_t at = 0;
    for (CMidiEnvelopeMgr* manager : managers) {
      const size_t share = count(manager);
      if (words.size() - at < share || !set(manager, words.data() + at, share, apply)) return 0;
      at += share;
    }
    if (at != words.size()) return 0;
  }
  return 1;
}

}  // namespace

int CSequence::SetEnvelopeOrder(const std::vector<WORD>& order) {
  return ShareOut(
      EnvelopeManagers(m_pConductor), order,
      [](CMidiEnvelopeMgr* manager) { return (size_t)manager->GetEnvelopeList().GetCount(); },
      [](CMidiEnvelopeMgr* manager, const WORD* places, size_t count, bool apply) {
        return manager->SetSendingOrder(places, count, apply);
      });
}

std::vector<WORD> CSequence::GetPointOrder() {
  std::vector<WORD> order;
  for (CMidiEnvelopeMgr* manager : EnvelopeManagers(m_pConductor)) {
    const std::vector<WORD> places = manager->GetFileOrders();
    order.insert(order.end(), places.begin(), places.end());
  }
  if (std::all_of(order.begin(), order.end(), [](WORD place) { return place == 0; })) order.clear();
  return order;
}

int CSequence::SetPointOrder(const std::vector<WORD>& order) {
  return ShareOut(
      EnvelopeManagers(m_pConductor), order, [](CMidiEnvelopeMgr* manager) { return manager->GetFileOrders().size(); },
      [](CMidiEnvelopeMgr* manager, const WORD* places, size_t count, bool apply) {
        return manager->SetFileOrders(places, count, apply);
      });
}
