// The wave prefetch: players for the clips that will sound soon.
//
// A player belongs to one thread at a time: to the thread that prepares it
// (no lock held meanwhile), then to the map, then to whoever takes it. A
// clip whose player is not in the map when it is due simply goes out
// without one, and the wave output prepares it then (late or skipped); the
// output window never waits for a preparation.
#include <algorithm>

#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "portlane/CWavePlay.h"
#include "sequencer/CSequence.h"
#include "sequencer/CWaveMgrs.h"
#include "sequencer/DCsqFlowControl.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCFlowControl.h"
#include "sequencer/MCVoiceMap.h"

namespace {

MCTime TimeOf(ECBase* element) {
  MCTime* t = element ? element->GetTime() : nullptr;
  return t ? *t : MCTime::TimeNull();
}

void SortByTime(std::vector<ECBase*>& list) {
  std::stable_sort(list.begin(), list.end(), [](ECBase* a, ECBase* b) { return TimeOf(a) < TimeOf(b); });
}

}  // namespace

CWavePrefetchMgr::CWavePrefetchMgr() = default;

CWavePrefetchMgr::~CWavePrefetchMgr() { _DeleteAll(); }

void CWavePrefetchMgr::Attach(CSequence* sequence) {
  ECConductor* conductor = sequence ? sequence->GetConductor() : nullptr;
  // A missing conductor staff is made (a command, which takes the
  // performance's lock) before the prefetch lock is taken, so that the reads
  // under that lock never make it.
  if (conductor) conductor->GetConductorStaff();
  {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_pSequence = sequence;
    m_pConductor = conductor;
  }
  UpdateFlowControl();
  UpdateWaveTrack();
}

void CWavePrefetchMgr::Detach() {
  {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_pSequence = nullptr;
    m_pConductor = nullptr;
    m_flow.clear();
    m_tracks.clear();
  }
  Reset(MCTime::TimeNull());
}

void CWavePrefetchMgr::_DeleteAll() {
  std::map<ECBase*, CWavePlay*> doomed;
  {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    ++m_nGeneration;
    doomed.swap(m_players);
  }
  // Players join their threads as they go: never under the lock.
  for (auto& entry : doomed) delete entry.second;
}

void CWavePrefetchMgr::Reset(const MCTime& time) {
  if (time == MCTime::TimeNull()) {
    _DeleteAll();
    return;
  }
  std::vector<CWavePlay*> doomed;
  {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    ++m_nGeneration;
    for (auto it = m_players.begin(); it != m_players.end();) {
      if (TimeOf(it->first) < time) {
        doomed.push_back(it->second);
        it = m_players.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (CWavePlay* player : doomed) delete player;
}

void CWavePrefetchMgr::UpdateFlowControl() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_flow.clear();
  // Under the prefetch lock only an existing staff is read: making one would
  // apply a command under this lock, against the order the output window keeps.
  ECConductorStaff* staff = MCFlowControl::ExistingConductorStaff(m_pConductor);
  auto* children = staff ? staff->GetChildren() : nullptr;
  if (!children) return;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    if (child && child->GetEventId() == 24) m_flow.push_back(child);
  }
  SortByTime(m_flow);
}

void CWavePrefetchMgr::UpdateWaveTrack() {
  std::vector<CWavePlay*> doomed;
  {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    _ReadWaveTracks();
    // Players of clips no longer on a track go: their elements may go too.
    for (auto it = m_players.begin(); it != m_players.end();) {
      bool listed = false;
      for (auto& clips : m_tracks)
        if (std::find(clips.begin(), clips.end(), it->first) != clips.end()) listed = true;
      if (listed) {
        ++it;
      } else {
        doomed.push_back(it->second);
        it = m_players.erase(it);
      }
    }
  }
  for (CWavePlay* player : doomed) delete player;
}

void CWavePrefetchMgr::_ReadWaveTracks() {
  m_tracks.clear();
  if (!m_pConductor) return;
  const int count = m_pConductor->GetMaxTrackNumber(DCsqTrack::kWaveTrack);
  for (int number = 1; number <= count; ++number) {
    std::vector<ECBase*> clips;
    ECTrack* track = m_pConductor->GetTrack(DCsqTrack::kWaveTrack, number, 0);
    auto* children = track ? track->GetChildren() : nullptr;
    if (children)
      for (POSITION pos = children->GetHeadPosition(); pos;) {
        ECBase* child = children->GetNext(pos);
        if (child && child->GetEventId() == 70) clips.push_back(child);
      }
    SortByTime(clips);
    m_tracks.push_back(std::move(clips));
  }
}

void CWavePrefetchMgr::SetPrefetchTime(float seconds) {
  if (seconds > 0.0f) m_fPrefetchTime = seconds;
}

std::vector<ECBase*> CWavePrefetchMgr::GetPreparedClips() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  std::vector<ECBase*> clips;
  for (auto& entry : m_players)
    if (entry.second) clips.push_back(entry.first);
  return clips;
}

CWavePlay* CWavePrefetchMgr::GetWavePlayObj(ECBase* clip, int take) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  auto it = m_players.find(clip);
  if (it == m_players.end() || !it->second) return nullptr;
  CWavePlay* player = it->second;
  if (take) m_players.erase(it);
  return player;
}

CWavePlay* CWavePrefetchMgr::_PreparePlayer(MD_WaveParams& params, int device, int wait) {
  CWavePlay* player = new CWavePlay;
  if (player->Prepare(&params, device, wait)) return player;
  delete player;
  return nullptr;
}

void CWavePrefetchMgr::_CollectClips(const MCTime& from, const MCTime& to, std::vector<Job>& jobs) {
  for (size_t index = 0; index < m_tracks.size(); ++index) {
    const int number = (int)index + 1;
    for (ECBase* clip : m_tracks[index]) {
      const MCTime at = TimeOf(clip);
      if (at < from) continue;
      if (!(at < to)) break;  // the cursor stops at the first clip at or after the end
      if (m_players.count(clip)) continue;
      auto* wave = dynamic_cast<ECWave*>(clip);
      ECTrack* track = m_pConductor->GetTrack(DCsqTrack::kWaveTrack, number, 0);
      auto* data = track ? dynamic_cast<DCsqWaveTrack*>(track->GetData(0, 0)) : nullptr;
      if (!wave || !data || wave->GetFileName().IsEmpty()) continue;
      Job job;
      job.clip = clip;
      job.file = wave->GetFileName();
      const MD_DSParams& sound = data->GetDSParams();
      job.params = MD_WaveParams{
          m_pSequence->GetPerformTag(), number, sound.pan, sound.volume, sound.frequency, nullptr, nullptr};
      MCVoiceTrack* word = clip->GetVoiceTrack();
      MCVoiceMap* map = data->GetVoiceMap(word && !word->IsConverted() ? (word->GetValue() & 0xF) : 0);
      job.device = map ? (int)map->GetDevice() : m_pSequence->GetOutputWaveDevice();
      // Marked as being prepared: no other call prepares it meanwhile.
      m_players[clip] = nullptr;
      jobs.push_back(job);
    }
  }
}

void CWavePrefetchMgr::DoPrefetch(const MCTime& time, int wait) {
  std::vector<Job> jobs;
  unsigned generation = 0;
  {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_pSequence || !m_pConductor || time == MCTime::TimeNull()) return;
    generation = m_nGeneration;
    MCTime start = time;
    float used = 0.0f;  // seconds of the look-ahead spent before the last jump
    // Each round follows one jump; there are at most as many as the
    // look-ahead can pass flow elements, bounded by the list.
    for (size_t round = 0; round <= m_flow.size() + 1 && used < m_fPrefetchTime; ++round) {
      MCTime startClock = start;
      m_pSequence->ClockTime(startClock);
      MCTime end(startClock.GetSeconds() + m_fPrefetchTime - used);
      end.SetMode(MCTime::kClock);
      m_pSequence->NormalizeTime(end);
      DCsqBase* target = nullptr;
      MCTime jumpAt;
      for (ECBase* element : m_flow) {
        const MCTime at = TimeOf(element);
        if (at < start) continue;
        if (!(at < end)) break;
        auto* flow = dynamic_cast<DCsqFlowControl*>(element->GetData(0, 0));
        if (!flow) continue;
        int jumped = 0;
        DCsqBase* next = flow->PeekNextTarget(jumped);
        if (jumped && next && next->GetOwner() && next->GetOwner()->GetTime()) {
          target = next;
          jumpAt = at;
          break;
        }
      }
      if (!target) {
        _CollectClips(start, end, jobs);
        break;
      }
      _CollectClips(start, jumpAt, jobs);
      MCTime jumpClock = jumpAt;
      m_pSequence->ClockTime(jumpClock);
      used += std::max(0.0f, jumpClock.GetSeconds() - startClock.GetSeconds());
      start = TimeOf(target->GetOwner());
    }
  }
  // Prepared with no lock held: a preparation may wait for its file.
  for (Job& job : jobs) {
    job.params.file = job.file.c_str();
    CWavePlay* player = _PreparePlayer(job.params, job.device, wait);
    bool keep = false;
    {
      std::lock_guard<std::recursive_mutex> hold(m_lock);
      auto it = m_players.find(job.clip);
      if (it != m_players.end() && !it->second) {
        if (player && generation == m_nGeneration) {
          it->second = player;
          keep = true;
        } else {
          // Failed (tried again at a later call), or reset meanwhile.
          m_players.erase(it);
        }
      }
    }
    if (!keep) delete player;
  }
}
