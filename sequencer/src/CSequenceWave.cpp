// The engine's side of the audio helpers: arming wave tracks and keeping
// the prefetch in step with edits.
#include "kernwood/kinds/ECConductor.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/SCSequence.h"

// Adds a wave track's data to the recorder or removes it, as the hint's value says, and after
// edits re-reads the prefetch's lists before preparing players from the current location.
void CSequence::OnWaveRecorderState(long code, SCBase* hint) {
  auto* state = dynamic_cast<SCTrack*>(hint);
  if (code != 3402 || !state || state->GetTrackType() != DCsqTrack::kWaveTrack || !m_pConductor) return;
  ECTrack* track = m_pConductor->GetTrack(DCsqTrack::kWaveTrack, state->GetTrack(), 0);
  auto* data = track ? dynamic_cast<DCsqWaveTrack*>(track->GetData(0, 1)) : nullptr;
  if (!data) return;
  if (state->GetValue())
    m_waveRecorder.AddTrack(data);
  else
    m_waveRecorder.RemoveTrack(data);
}

void CSequence::_RefreshWavePrefetch(int flow, int waves) {
  if (!flow && !waves) return;
  if (flow) m_wavePrefetchMgr.UpdateFlowControl();
  if (waves) m_wavePrefetchMgr.UpdateWaveTrack();
  MCTime at;
  {
    // The location is copied and the lock released first, because the calls below may wait for
    // player threads or files.
    CSingleLock hold(&m_lock, TRUE);
    at = m_location;
  }
  // Reset comes before DoPrefetch because it raises the generation, and players prepared under an
  // older generation are discarded.
  m_wavePrefetchMgr.Reset(at);
  m_wavePrefetchMgr.DoPrefetch(at, 0);
}
