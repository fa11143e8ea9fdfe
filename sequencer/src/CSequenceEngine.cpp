// The engine's time map and conversions, its notification dispatch and the
// settings that depend on the device layer's sync mode.
#include <algorithm>
#include <cfloat>

#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "platform/debug.h"
#include "portlane/CPortlane.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqFlowControl.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCSeqPreferences.h"
#include "sequencer/SCSequence.h"

namespace {

// The conductor staff's envelope of that kind, without making one: making
// it applies a synchronous command, which a device thread must never wait for.
template <class T>
T* FindConductorEnvelope(ECConductor* conductor) {
  ECConductorStaff* staff = conductor ? conductor->GetConductorStaff() : nullptr;
  CTypedPtrList<MCEventList, ECBase*>* children = staff ? staff->GetChildren() : nullptr;
  if (!children) return nullptr;
  for (POSITION pos = children->GetHeadPosition(); pos;)
    if (T* envelope = dynamic_cast<T*>(children->GetNext(pos))) return envelope;
  return nullptr;
}

// The device layer's buffer time in milliseconds as an absolute time. With no device layer the
// clock reads 0.
MCTime DeviceNow() {
  CPortlane* portlane = CPortlane::GetPortlane();
  MCTime now;
  now.SetMSec(portlane ? (LONG)portlane->GetBufferTime() : 0);
  now.SetMode(MCTime::kAbsolute);
  return now;
}

}  // namespace

// Absolute and clock times go by way of normalized time. Unwrapped times come back untouched, and
// without a meter envelope the result stays normalized, so a caller must check the mode.
void CSequence::BarPulseTickTime(MCTime& time) {
  const BYTE mode = time.GetMode();
  if (mode == MCTime::kAbsolute || mode == MCTime::kClock) NormalizeTime(time);
  if (time.GetMode() != MCTime::kNormalized) return;
  if (ECMeterEnv* meters = FindConductorEnvelope<ECMeterEnv>(m_pConductor))
    meters->GetBarPulseTick(time, (int)MCTime::GlobalPPQ);
}

void CSequence::_AddState(unsigned mask) {
  m_state |= mask;
  // Whatever bit is added, the stopped event is reset, so a wait on it blocks until it is set
  // again.
  m_hStopped.ResetEvent();
}

int CSequence::AutoRewindEnabled() const {
  // In sync mode 2 the auto-rewind option is ignored: rewinding is on unless the external start
  // option is set.
  if (SyncMode() == 2) return (m_options & kExternalStart) ? 0 : 1;
  return (m_options & kAutoRewind) ? 1 : 0;
}

void CSequence::GetFilterList(CTypedPtrList<CObList, LCBase*>& chain, unsigned long flags) {
  // The lists are copied under the engine lock; the chain receives pointers to the filters, not
  // copies of them.
  CSingleLock hold(&m_lock, TRUE);
  if (flags & 0x4)
    for (POSITION pos = m_inputFilters.GetHeadPosition(); pos;) chain.AddTail(m_inputFilters.GetNext(pos));
  if (flags & 0x8)
    for (POSITION pos = m_outputFilters.GetHeadPosition(); pos;) chain.AddTail(m_outputFilters.GetNext(pos));
  if (flags & 0x10) chain.AddTail(&s_PrefsInFilter);
  if (flags & 0x20) chain.AddTail(&s_PrefsOutFilter);
}

// ---------------------------------------------------------------------------
// Time conversions

void CSequence::ClockTime(MCTime& time) {
  if (time.GetMode() == MCTime::kBarPulseTick) {
    if (ECMeterEnv* meters = FindConductorEnvelope<ECMeterEnv>(m_pConductor)) meters->GetNormalizedTime(time);
    // Still in bars means that there was no meter envelope or that it could not convert; the time
    // goes back unchanged.
    if (time.GetMode() == MCTime::kBarPulseTick) return;
  }
  if (time.GetMode() != MCTime::kNormalized) return;
  // The null time is a marker, not a place in the score, so it changes mode without passing
  // through the tempo map.
  if (time == MCTime::TimeNull()) {
    time.SetMode(MCTime::kClock);
    return;
  }
  if (ECTempoEnv* tempos = FindConductorEnvelope<ECTempoEnv>(m_pConductor)) {
    tempos->GetClockTime(time);
  } else {
    // Without a tempo map the score runs at 60 quarter notes a minute.
    time.SetMode(MCTime::kClock);
  }
}

void CSequence::NormalizeTime(MCTime& time) {
  switch (time.GetMode()) {
    case MCTime::kAbsolute: {
      // The linear map from device clock to score: elapsed device time since the anchor, times the
      // speed, plus the anchor's position. With clock 10, position 30 and speed 2, device time 12
      // gives (12 - 10) * 2 + 30 = 34.
      const float position =
          (time.GetSeconds() - m_startClock.GetSeconds()) * m_actualSpeed + m_startPosition.GetSeconds();
      time = MCTime(position);
      break;
    }
    case MCTime::kBarPulseTick:
      if (ECMeterEnv* meters = FindConductorEnvelope<ECMeterEnv>(m_pConductor)) meters->GetNormalizedTime(time);
      // Bars that cannot be converted become the start of the score, where ClockTime would leave
      // them in bars. Callers that go on with the normalized value depend on this.
      if (time.GetMode() == MCTime::kBarPulseTick) time = MCTime(0.0f);
      break;
    case MCTime::kClock:
      // Seconds alone are compared, since the time carries clock mode here and only its value
      // marks it as null.
      if (time.GetSeconds() == MCTime::TimeNull().GetSeconds()) {
        time.SetMode(MCTime::kNormalized);
      } else if (ECTempoEnv* tempos = FindConductorEnvelope<ECTempoEnv>(m_pConductor)) {
        tempos->GetNormalizedTime(time);
      } else {
        time.SetMode(MCTime::kNormalized);
      }
      break;
    // The offset is the score time that jumps have added, so taking it off gives the place in the
    // written score.
    case MCTime::kUnwrapped: time = MCTime(time.GetSeconds() - m_unwrappedOffset.GetSeconds()); break;
    default: break;
  }
}

void CSequence::AbsoluteTime(MCTime& time) {
  if (time.GetMode() == MCTime::kBarPulseTick) NormalizeTime(time);
  if (time.GetMode() != MCTime::kNormalized) return;
  // A speed of zero or less would make the division below meaningless; 1 stands in for it.
  const float speed = m_actualSpeed > 0.0f ? m_actualSpeed : 1.0f;
  const float at = time.GetSeconds();
  const float start = m_startPosition.GetSeconds();
  // The inverse of the absolute case in NormalizeTime: with clock 10, position 30 and speed 2,
  // position 34 gives (34 - 30) / 2 + 10 = 12.
  float device = (at - start) / speed + m_startClock.GetSeconds();
  // The anchor's speed holds within the tempo stretch around the anchor;
  // beyond its edge each stretch goes at its own tempo (at the user's speed).
  // Fast forward keeps one speed throughout.
  ECTempoEnv* tempos =
      TestState(kFastForward) || m_userSpeed <= 0.0f ? nullptr : FindConductorEnvelope<ECTempoEnv>(m_pConductor);
  // One tempo point means one tempo throughout, so the linear result already holds.
  if (tempos && tempos->GetPointCount() > 1 && at != start) {
    MCTime anchor = m_startPosition;
    ECEnvPoint* edge = at > start ? tempos->GetPointAfter(anchor) : tempos->GetPointBeforeEqual(anchor);
    MCTime* edgeTime = edge ? edge->GetTime() : nullptr;
    // A target on the anchor's side of the edge keeps the linear result.
    if (edgeTime && (at > start ? at > edgeTime->GetSeconds() : at < edgeTime->GetSeconds())) {
      // The conversions below work in place, so they get copies; the edge's own time belongs to
      // the envelope and is needed again afterwards.
      MCTime from = *edgeTime;
      MCTime to = time;
      tempos->GetClockTime(from);
      tempos->GetClockTime(to);
      // Linear up to the edge, then by the tempo map. From anchor 0 at clock 0 and speed 2, with
      // an edge at 10 where the tempo drops to 60 and a user speed of 1, position 14 falls at 10 /
      // 2 + 4 = 9; the linear map would say 7. Clock time knows nothing of the user's speed, hence
      // the division. If either conversion fails, the linear result stands.
      if (from.GetMode() == MCTime::kClock && to.GetMode() == MCTime::kClock)
        device = (edgeTime->GetSeconds() - start) / speed + m_startClock.GetSeconds() +
                 (to.GetSeconds() - from.GetSeconds()) / m_userSpeed;
    }
  }
  time = MCTime(device);
  time.SetMode(MCTime::kAbsolute);
}

// Takes a snapshot of the current map for InputTime, so it must be called after the start clock,
// start position and actual speed have their new values.
void CSequence::_RecordAnchor(int reset) {
  if (reset) m_nAnchors = m_nAnchorFirst = 0;
  const TimeAnchor anchor{m_startClock.GetSeconds(), m_startPosition.GetSeconds(), m_actualSpeed,
                          TestState(kRecordLeadInState | kWaitingForClock) != 0};
  if (m_nAnchors == kAnchorCount) {
    // The ring is full: the newest anchor takes the oldest one's slot and the first index moves
    // on, so counting from that index still runs from oldest to newest.
    m_anchors[m_nAnchorFirst] = anchor;
    m_nAnchorFirst = (m_nAnchorFirst + 1) % kAnchorCount;
  } else {
    m_anchors[(m_nAnchorFirst + m_nAnchors++) % kAnchorCount] = anchor;
  }
}

// Converts input to score time by the map in force when it was played, not the one in force now.
// The result is 1 when that map belonged to a count-in or a wait for the clock.
int CSequence::InputTime(MCTime& time) {
  if (time.GetMode() != MCTime::kAbsolute) {
    NormalizeTime(time);
    return 0;
  }
  if (m_nAnchors == 0) {
    NormalizeTime(time);
    return TestState(kRecordLeadInState);
  }
  // The newest map whose clock the input has reached; input from before
  // the first takes the first.
  const float at = time.GetSeconds();
  const TimeAnchor* chosen = &m_anchors[m_nAnchorFirst];
  for (int i = 0; i < m_nAnchors; ++i) {
    const TimeAnchor& anchor = m_anchors[(m_nAnchorFirst + i) % kAnchorCount];
    // The loop does not stop at a match, so the last one wins. Say a loop jumped back to position
    // 0 at clock 8, at speed 1: input stamped 7.5 but handled after the jump still lands at 7.5 by
    // the older anchor, where the current map would give -0.5.
    if (anchor.clock <= at + 1e-6f) chosen = &anchor;
  }
  time = MCTime((at - chosen->clock) * chosen->speed + chosen->position);
  return chosen->countIn ? 1 : 0;
}

void CSequence::UnwrappedTime(MCTime& time) {
  if (time.GetMode() == MCTime::kBarPulseTick) NormalizeTime(time);
  // Absolute and clock times are left as they are; a caller holding one must normalize it first.
  if (time.GetMode() != MCTime::kNormalized) return;
  time = MCTime(time.GetSeconds() + m_unwrappedOffset.GetSeconds());
  time.SetMode(MCTime::kUnwrapped);
}

int CSequence::TimeInCurrentWindow(MCTime* time) const {
  if (!time) return -1;
  // The window is half open: its begin belongs to it and its end does not, so an event on the
  // border of two adjoining windows falls in just one of them.
  if (*time < m_windowBegin) return -1;
  if (*time >= m_windowEnd) return 1;
  return 0;
}

// ---------------------------------------------------------------------------
// Speeds and the time map

float CSequence::_TempoAt(MCTime& time) {
  ECTempoEnv* tempos = FindConductorEnvelope<ECTempoEnv>(m_pConductor);
  // Zero stands for no tempo; the speed calculations test for it before dividing by 60.
  if (!tempos || tempos->GetPointCount() == 0) return 0.0f;
  float value = 0.0f;
  tempos->GetValue(time, value, 0);
  return value;
}

void CSequence::_RecomputeSpeeds() {
  // Must follow a change of either factor. A tempo of 90 gives a score speed of 1.5, and a user
  // speed of 2 then plays at 3. Fast forward replaces the product rather than scaling it.
  m_playSpeed = m_userSpeed * m_scoreSpeed;
  m_actualSpeed = TestState(kFastForward) ? m_fastSpeed : m_playSpeed;
}

void CSequence::_InitTimingFactors() {
  // A null or negative location starts at the beginning of the score.
  if (m_location == MCTime::TimeNull() || m_location < MCTime::TimeZero()) m_location = MCTime(0.0f);
  const float tempo = _TempoAt(m_location);
  m_scoreSpeed = tempo > 0.0f ? tempo / 60.0f : 1.0f;
  _RecomputeSpeeds();
  m_startClock = DeviceNow();
  m_startPosition = m_location;
  // Null says that no window has gone out by this map yet, which makes _AdjustTimingFactors anchor
  // at the device's present time.
  m_windowEndClock = MCTime::TimeNull();
  if (SyncMode() == 1) m_playStart = m_location;
  // A fresh start drops the older anchors, so input cannot be matched to a map from before it.
  _RecordAnchor(1);
}

// The argument is a score speed, not beats per minute: 1.5 means tempo 90. Zero or less asks for
// the tempo map's value at the new anchor.
void CSequence::_AdjustTimingFactors(float tempo) {
  const MCTime oldClock = m_startClock;
  // Windows up to the last one's end have gone out by the old map: the new
  // one starts there, or the next window would skip or repeat a stretch.
  const bool produced = m_windowEndClock != MCTime::TimeNull() && !TestState(kStopped | kPaused) &&
                        m_windowEndClock.GetSeconds() >= oldClock.GetSeconds();
  m_startClock = produced ? m_windowEndClock : DeviceNow();
  m_startClock.SetMode(MCTime::kAbsolute);
  // Needs the old actual speed and the old start position, so it must come before
  // _RecomputeSpeeds. With old clock 10, position 30, speed 1.5 and a window end at 12, the new
  // anchor is clock 12 at position 33, and the score does not leap when the speed changes.
  m_startPosition =
      MCTime((m_startClock.GetSeconds() - oldClock.GetSeconds()) * m_actualSpeed + m_startPosition.GetSeconds());
  m_location = m_startPosition;
  if (tempo > 0.0f) {
    m_scoreSpeed = tempo;
  } else {
    const float value = _TempoAt(m_location);
    // Without a tempo here the earlier score speed is kept.
    if (value > 0.0f) m_scoreSpeed = value / 60.0f;
  }
  _RecomputeSpeeds();
  _RecordAnchor();
}

void CSequence::_ReanchorAtTempo(ECEnvPoint* point) {
  MCTime* at = point ? point->GetTime() : nullptr;
  if (!at) return;
  MCTime clock = *at;
  // The point's device time must come from the old map, so this precedes the writes to the start
  // position and clock below.
  AbsoluteTime(clock);
  m_location = m_startPosition = *at;
  m_startClock = clock;
  m_windowBegin = *at;
  const float tempo = point->GetValue();
  if (tempo > 0.0f) m_scoreSpeed = tempo / 60.0f;
  _RecomputeSpeeds();
  _RecordAnchor();
  _UpdateBPMDisplay(m_windowBegin, 1);
  // The window's end is fixed in device time; at the new speed it falls on another score position,
  // so it is worked out again from the clock.
  m_windowEnd = m_windowEndClock;
  NormalizeTime(m_windowEnd);
}

void CSequence::SetUserSpeed(float speed) {
  // The device thread re-anchors and reads the map under both locks.
  if (m_pPerformance) m_pPerformance->Lock();
  {
    // The order is performance lock first, engine lock second, as in SendOutputState; taking them
    // the other way round could deadlock. The inner block lets the engine lock go before the
    // performance is unlocked.
    CSingleLock hold(&m_lock, TRUE);
    _SetUserSpeed(speed);
  }
  if (m_pPerformance) m_pPerformance->Unlock();
}

void CSequence::SetScoreSpeed(float speed) {
  if (m_pPerformance) m_pPerformance->Lock();
  {
    CSingleLock hold(&m_lock, TRUE);
    _SetScoreSpeed(speed);
  }
  if (m_pPerformance) m_pPerformance->Unlock();
}

void CSequence::_SetUserSpeed(float speed) {
  // Only zero and negative speeds are replaced by 0.1; a smaller positive value such as 0.05 is
  // kept.
  m_userSpeed = speed > 0.0f ? speed : 0.1f;
  if (!TestState(kStopped | kPaused))
    _AdjustTimingFactors(-1.0f);
  else
    _RecomputeSpeeds();
  _UpdateBPMDisplay(m_location, 0);
}

void CSequence::_SetScoreSpeed(float speed) {
  m_scoreSpeed = speed > 0.0f ? speed : 0.1f;
  // The score speed is already new here, but the actual speed still holds the old value until
  // _RecomputeSpeeds, so _AdjustTimingFactors measures the stretch already played at the right
  // speed.
  if (!TestState(kStopped | kPaused))
    _AdjustTimingFactors(m_scoreSpeed);
  else
    _RecomputeSpeeds();
  _UpdateBPMDisplay(m_scoreSpeed * 60.0f * m_userSpeed, 0);
}

void CSequence::_UpdateBPMDisplay(MCTime& time, int force) {
  MCTime at = time == MCTime::TimeNull() ? MCTime(0.0f) : time;
  _UpdateBPMDisplay(_TempoAt(at) * m_userSpeed, force);
}

void CSequence::_UpdateBPMDisplay(float bpm, int force) {
  // Unforced updates are dropped while the message count is at four or more, which keeps a run of
  // speed changes from flooding the queue. Forced ones go out regardless.
  if (!force && SCMaster::s_iMessageCount.load() >= 4) return;
  if (!m_pPerformance) return;
  // Posted, never delivered while this thread waits: the polling thread
  // shows tempo changes this way.
  SCMaster* state = new SCMaster(SCMaster::kBPM);
  state->SetBPM(bpm);
  state->Apply(m_pPerformance);
}

void CSequence::UpdatePosition(DCsqFlowControl* flow) {
  if (!flow) return;
  // With flow control ignored, the mark is just one more entry in the play list.
  if (IgnoreFlowControl()) {
    m_pPlayPosition = flow->GetNext();
    return;
  }
  int jump = 0;
  DCsqBase* target = flow->GetNextTarget(jump);
  m_pPlayPosition = target;
  // The window stopped at the mark; without a jump it goes on to its end.
  struct WindowGoesOn {
    CSequence* self;
    bool on = true;
    ~WindowGoesOn() {
      // Runs at each return below until the flag is cleared, so an early exit cannot leave the
      // window cut short at the mark. Step play has no window to restore.
      if (!on || self->TestState(kStepPlaying)) return;
      self->m_windowEnd = self->TestState(kMidiWriting) ? self->m_writeWindowEnd : self->m_windowEndClock;
      self->NormalizeTime(self->m_windowEnd);
    }
  } goesOn{this};
  if (!target) return;
  ECBase* element = flow->GetOwner();
  ECBase* targetElement = target->GetOwner();
  if (!element || !element->GetTime() || !targetElement || !targetElement->GetTime()) return;
  const MCTime jumpTime = *element->GetTime();
  auto* mark = dynamic_cast<ECFlowControl*>(element);
  const bool loopEnd = mark && mark->GetFlowControlType() == 18;
  // While recording, only a loop end may jump; other marks are passed straight through.
  if (!jump || (TestState(kRecording) && !loopEnd)) {
    _ContinueWindowAfterMark(jumpTime);
    return;
  }
  const bool newPass = TestState(kRecording) && loopEnd;
  // A jump is certain from here on, and the branches below set the window themselves.
  goesOn.on = false;
  const MCTime targetTime = *targetElement->GetTime();
  if (TestState(kMidiWriting)) {
    // A refused jump returns with the location, offset and window unchanged.
    if (!_CountWriteJump(jumpTime)) return;
    // Records the jump's unwrapped time, so it must be taken before the offset grows.
    m_writeJumps.emplace_back((double)jumpTime.GetSeconds() + m_unwrappedOffset.GetSeconds(), targetTime.GetSeconds());
    m_location = targetTime;
    // Keeps unwrapped time running on across the jump. Jumping from 16 back to 8 adds 8, so
    // position 8 unwraps to 16 again. The location must already be the target.
    m_unwrappedOffset += jumpTime - m_location;
    m_windowBegin = m_location;
    m_windowEnd = m_writeWindowEnd;
    NormalizeTime(m_windowEnd);
    return;
  }
  if (TestState(kStepPlaying)) {
    m_location = targetTime;
    m_unwrappedOffset += jumpTime - m_location;
    return;
  }
  // The beats up to the jump click by the map before it.
  m_metronome.ClicksBefore(jumpTime);
  MCTime clock = jumpTime;
  // Converts by the map before the jump, so the anchor must not be touched until this is done.
  AbsoluteTime(clock);
  // The target now sounds at the moment the mark would have: if the mark falls at device time 20
  // and the target is at 8, position 8 is heard at 20.
  m_startClock = clock;
  m_location = m_startPosition = targetTime;
  m_windowBegin = m_location;
  const float tempo = _TempoAt(m_windowBegin);
  if (tempo > 0.0f) {
    m_scoreSpeed = tempo / 60.0f;
    _RecomputeSpeeds();
    _UpdateBPMDisplay(m_windowBegin, 1);
  }
  _RecordAnchor();
  // The device window keeps its end, and its remainder is filled from the target. With an end at
  // 20.3 and speed 1, the new end is 8.3.
  m_windowEnd = m_windowEndClock;
  NormalizeTime(m_windowEnd);
  if (newPass) {
    // The next pass of loop recording starts on the user-interface thread:
    // this thread (the device layer's) posts it and goes on.
    m_recordPassClock = clock.GetSeconds();
    // Counted before posting, so the message carries the new pass number; OnUpdate drops it if the
    // count has moved on by then.
    ++m_nRecordLoopCount;
    if (m_pPerformance)
      (new SCPerform(SCPerform::kRecord, MCTime((float)m_nRecordLoopCount.load())))->Apply(m_pPerformance);
  }
  // Comes after the new anchor and window are in place, so that the metronome starts from the map
  // after the jump.
  m_metronome.PrepareToPlay();
  if (m_pPerformance) (new SCTime(1910, m_location))->Apply(m_pPerformance);
}

// ---------------------------------------------------------------------------

int CSequence::VerifyPlayList() {
  DCsqBase* last = nullptr;
  int steps = 0;
  bool sound = true;
  for (DCsqBase* data = m_pHead; data; data = data->GetNext()) {
    // A walk longer than the list is a circle: a damaged link.
    if (++steps > m_nPlayListCount || data->GetNext() == data || data->GetPrev() == data) {
      sound = false;
      break;
    }
    last = data;
  }
  // Also catches a walk that ended early at a broken link, before it reached the tail.
  if (sound && (!last || last != m_pTail)) sound = false;
  if (sound) return 1;
  TRACE("CSequence::VerifyPlayList -- the play list does not end at its tail; rebuilding it\n");
  CheckDataIntegrity();
  return 0;
}

float CSequence::_EndOfData(DCsqBase* data) {
  ECBase* element = data->GetOwner();
  MCTime* time = element ? element->GetTime() : nullptr;
  // The lowest float drops out of the maximum in GetLastNoteTime, so data without a time or of
  // another kind has no say in the end.
  if (!time) return -FLT_MAX;
  switch (data->GetClassType()) {
    case DataFlowControl: return time->GetSeconds();
    case DataNote: {
      MCTime* duration = element->GetDuration();
      return time->GetSeconds() + (duration ? duration->GetSeconds() : 0.0f);
    }
    case DataWave: {
      // A wave's length is in clock seconds, not score time, so the sum is made in clock time and
      // converted back. At a steady tempo of 120, a wave at position 10 lasting 3 seconds starts
      // at clock 5 and ends at 8, which is position 16; the extra 1 makes it 17.
      MCTime clock = *time;
      ClockTime(clock);
      MCTime* duration = element->GetDuration();
      MCTime finish(clock.GetSeconds() + (duration ? duration->GetSeconds() : 0.0f));
      finish.SetMode(MCTime::kClock);
      NormalizeTime(finish);
      return finish.GetSeconds() + 1.0f;
    }
    default: return -FLT_MAX;
  }
}

MCTime CSequence::GetLastNoteTime() {
  float last = 0.0f;
  int steps = m_nPlayListCount;
  // The step limit ends the walk even if a damaged link has made the list a circle.
  for (DCsqBase* data = m_pHead; data && steps-- > 0; data = data->GetNext()) last = std::max(last, _EndOfData(data));
  m_autoStopTime = MCTime(last + 0.001f);
  // Notes which state of the list this end was computed for, so that a later edit can be told from
  // the two counts.
  m_nEndEdits = m_nListEdits;
  return m_autoStopTime;
}

int CSequence::SendOutputState() {
  MD_EventList state;
  int sent = 0;
  CPortlane* portlane = CPortlane::GetPortlane();
  if (m_pPerformance) m_pPerformance->Lock();
  {
    CSingleLock hold(&m_lock, TRUE);
    // At rest: stopped or paused, with nothing draining or playing.
    const unsigned busy = kStopping | kPausing | kPlaying | kFastForward | kStepPlaying | kWaitingForClock |
                          kRecording | kStepRecording | kRecordLeadInState;
    if (!(m_state & busy) && portlane) {
      MCTime at = m_location == MCTime::TimeNull() ? MCTime(0.0f) : m_location;
      // The events are moved, not copied, out of the player's list while the locks are held; the
      // local list then owns them and deletes them after playing.
      MD_EventList& out = m_play.GetOutputState(at);
      while (!out.IsEmpty()) state.AddTail(out.RemoveHead());
      sent = 1;
    }
  }
  if (m_pPerformance) m_pPerformance->Unlock();
  // The device layer's play lock comes before the performance's: the state
  // goes out once both engine locks are left.
  if (portlane) portlane->PlayBuffer(state);
  while (!state.IsEmpty()) delete state.RemoveHead();
  // 1 means that the engine was at rest and a device layer existed, even if the state held no
  // events.
  return sent;
}

// ---------------------------------------------------------------------------
// Notifications

void CSequence::OnUpdate(long code, SCBase* hint) {
  // The recorder handlers run ahead of the switch and get the hint uncast; code 3402 goes to both
  // of them and then on to its own case below.
  if (code == 3402 || code == 3600) OnRecorderState(code, hint);
  if (code == 3402) OnWaveRecorderState(code, hint);
  switch (code) {
    case 500: OnCommandFinish(code, dynamic_cast<SCCommand*>(hint)); break;
    case 1300:
    case 1301: OnFileInit(code); break;
    case 1502: _SetStepRecordValue(); break;
    case 1600: MCSeqPreferences::UpdatePreferences(this); break;
    case 1901:
      if (auto* time = dynamic_cast<SCTime*>(hint)) {
        MCTime at = time->GetTime();
        SetLocation(at);
      }
      break;
    case SCPerform::kStop:
      // The count tracks previous-marker and rewind commands in a row, so other transport commands
      // such as this one clear it.
      m_nPreviousCount = 0;
      Stop(0);
      break;
    case SCPerform::kPause:
      m_nPreviousCount = 0;
      Pause();
      break;
    case SCPerform::kPlay:
      m_nPreviousCount = 0;
      Play();
      break;
    case SCPerform::kStep: Step(); break;
    case SCPerform::kRecord: {
      // A posted pass of loop recording carries its pass number; it is
      // taken only while that pass is still the current one.
      auto* perform = dynamic_cast<SCPerform*>(hint);
      const int pass = perform ? (int)perform->GetTime().GetSeconds() : 0;
      if (pass >= 1) {
        // A pass message may arrive after recording has stopped or a later pass has begun;
        // recording again then would start a pass at the wrong time.
        if (pass == m_nRecordLoopCount && TestState(kRecording | kRecordLeadInState)) Record();
        break;
      }
      m_nPreviousCount = 0;
      Record();
      break;
    }
    case SCPerform::kNextMarker:
      m_nPreviousCount = 0;
      Next();
      break;
    case SCPerform::kPreviousMarker:
      Previous();
      // Raised after the call, so Previous sees how many came before this one.
      ++m_nPreviousCount;
      break;
    case SCPerform::kForward:
      m_nPreviousCount = 0;
      Forward();
      break;
    case SCPerform::kRewind: {
      // Read before SetLocation, so that play resumes according to the state the command found.
      const bool playing = TestState(kPlaying) != 0;
      // SetLocation takes its argument by reference, so it gets a copy and the stored play start
      // is not exposed to changes.
      MCTime start = m_playStart;
      SetLocation(start);
      if (playing && m_pPerformance) (new SCPerform(SCPerform::kPlay))->Apply(m_pPerformance);
      ++m_nPreviousCount;
      break;
    }
    case 3400:
    case 3401:
    case 3402:
    case 3405:
    case 3406:
    case 3407:
    case 3408:
    case 3409:
    case 3410:
    case 3411: OnTrackState(code, dynamic_cast<SCTrack*>(hint)); break;
    case 3500:
    case 3501:
    case 3503:
    case 3504: OnMasterState(code, dynamic_cast<SCMaster*>(hint)); break;
    default: break;
  }
}

void CSequence::OnTrackState(long code, SCTrack* state) {
  if (!state) return;
  if (code == 3405) {
    // This code carries a list of staff numbers to mute, not a single track and value; negative
    // entries are skipped.
    for (POSITION pos = state->GetMuteList().GetHeadPosition(); pos;) {
      const int number = state->GetMuteList().GetNext(pos);
      if (number < 0) continue;
      if (DCsqTrack* data = DCsqTrack::GetTrackData((unsigned)number, DCsqTrack::kStaff, this))
        data->UpdateMuteState(number, 1);
    }
    return;
  }
  const int type = state->GetTrackType();
  const int number = state->GetTrack();
  const float value = (float)state->GetValue();
  // Must come before the cast to unsigned, which would turn -1 into a huge track number.
  if (number < 0) return;
  DCsqTrack* data = DCsqTrack::GetTrackData((unsigned)number, type, this);
  if (!data) return;
  const bool wave = type == DCsqTrack::kWaveTrack;
  switch (code) {
    case 3400: data->UpdateMuteState(number, state->GetValue()); break;
    case 3401: data->UpdateSoloState(number, state->GetValue()); break;
    // Wave tracks count in ten-thousandths and the others in hundredths: 8000 and 80 both give a
    // gain of 0.8.
    case 3406: data->SetTrackGain(wave ? value / 10000.0f : value / 100.0f); break;
    // Full scale is 10000 for wave tracks and 64 for the others, so 32 on a staff gives 0.5.
    case 3407: data->SetTrackPan(wave ? value / 10000.0f : value / 64.0f); break;
    case 3408:
      if (auto* waveData = dynamic_cast<DCsqWaveTrack*>(data)) waveData->SetTrackFrequency(value / 10000.0f);
      break;
    case 3409:
      // Chorus, reverb and modulation use the 0 to 127 controller range and do not apply to wave
      // tracks.
      if (!wave) data->SetTrackChorus(value / 127.0f);
      break;
    case 3410:
      if (!wave) data->SetTrackReverb(value / 127.0f);
      break;
    case 3411:
      if (!wave) data->SetTrackModulation(value / 127.0f);
      break;
    default: break;
  }
}

void CSequence::OnMasterState(long code, SCMaster* state) {
  if (!state) return;
  switch (code) {
    // The volume is a percentage: 75 gives a gain of 0.75.
    case SCMaster::kVolume: SetMasterGain((float)state->GetVolume() / 100.0f); break;
    case SCMaster::kSpeed: SetUserSpeed(state->GetSpeed()); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------

void CSequence::_ContinueWindowAfterMark(const MCTime& markTime) {
  // The window was stopped at the mark; play goes straight on, so the rest
  // of the window follows from the mark (nothing before it again).
  if (TestState(kStepPlaying)) return;
  m_windowBegin = markTime;
  if (TestState(kMidiWriting)) {
    // The write window's end is kept in unwrapped time, so the jumps so far come off it: an end of
    // 20 with an offset of 8 is position 12 in the score.
    m_windowEnd = MCTime(m_writeWindowEnd.GetSeconds() - m_unwrappedOffset.GetSeconds());
  } else if (m_windowEndClock != MCTime::TimeNull()) {
    // With no window end on the device clock, the old end is left alone, as there is nothing to
    // convert.
    m_windowEnd = m_windowEndClock;
    NormalizeTime(m_windowEnd);
  }
}
