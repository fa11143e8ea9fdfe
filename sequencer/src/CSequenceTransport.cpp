// The engine as a performance of the device layer (windows, synchronisation
// notices, recordings), and the transport: play, record, stop, pause, fast
// forward, locate, markers, regions, the loop's marks, prestart messages,
// step play and the step-record position.
//
// Lock order is the device layer's play lock, then the performance's lock,
// then the engine's. The transport runs on the user-interface thread and
// holds only the engine's lock, so it never calls into the device layer or
// applies a command while it holds it: those calls come after the lock is
// left.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCEnvPoint.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "platform/debug.h"
#include "portlane/CPortlane.h"
#include "sequencer/CSeqEvent.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqFlowControl.h"
#include "sequencer/MCFlowControl.h"
#include "sequencer/MCSeqPreferences.h"
#include "sequencer/SCSequence.h"

namespace {

// Upper limit in milliseconds on the waits for m_hStopped in Play and Stop. The event comes from
// _PerformanceIsStopped once the queues have drained, or from _ReleaseOnDestroy.
const DWORD kStopWait = 5000;
// Milliseconds that SendPrestart sleeps between two system exclusive messages. There is no pause
// before the first or after the last.
const DWORD kPrestartGap = 300;
// Ticks per quarter note of the exact step arithmetic.
const LONG kStepTicks = 100000;
// How near, in score time, a new step position must lie to a whole number to be set exactly on it.
// GetStepRecordTime uses it to take out the rounding of steps such as triplets.
const float kStepSnap = 0.0015f;

// The result is marked absolute, meaning device clock time. A caller that wants a score position
// must put it through NormalizeTime first.
MCTime DeviceMs(DWORD ms) {
  MCTime time;
  time.SetMSec((LONG)ms);
  time.SetMode(MCTime::kAbsolute);
  return time;
}

// Finds the first conductor staff among the conductor's children and makes nothing. The result is
// null without a conductor, without a child list or without such a staff, so callers test it.
ECConductorStaff* ConductorStaffOf(ECConductor* conductor) {
  CTypedPtrList<MCEventList, ECBase*>* tracks = conductor ? conductor->GetChildren() : nullptr;
  if (!tracks) return nullptr;
  for (POSITION pos = tracks->GetHeadPosition(); pos;)
    if (auto* staff = dynamic_cast<ECConductorStaff*>(tracks->GetNext(pos))) return staff;
  return nullptr;
}

// The first child of type T on the conductor staff, such as the meter or tempo envelope. Each
// missing link on the way gives null, and nothing is created to fill it.
template <class T>
T* ConductorChild(ECConductor* conductor) {
  ECConductorStaff* staff = ConductorStaffOf(conductor);
  CTypedPtrList<MCEventList, ECBase*>* children = staff ? staff->GetChildren() : nullptr;
  if (!children) return nullptr;
  for (POSITION pos = children->GetHeadPosition(); pos;)
    if (T* child = dynamic_cast<T*>(children->GetNext(pos))) return child;
  return nullptr;
}

// The meter in force at the time, made by nobody.
ECMeter* MeterAt(ECConductor* conductor, const MCTime& at) {
  ECMeterEnv* meters = ConductorChild<ECMeterEnv>(conductor);
  CTypedPtrList<MCEventList, ECBase*>* list = meters ? meters->GetChildren() : nullptr;
  if (!list) return nullptr;
  ECMeter* found = nullptr;
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    auto* meter = dynamic_cast<ECMeter*>(list->GetNext(pos));
    MCTime* time = meter ? meter->GetTime() : nullptr;
    // The list need not be in time order: a meter replaces the one found so far if it is not
    // earlier. With meters listed at 0, 16 and 8 and a time of 10, 16 is passed over and 8 wins.
    // Of two at the same time the later in the list wins.
    if (time && *time <= at && (!found || *found->GetTime() <= *time)) found = meter;
  }
  return found;
}

// The end of the last measure, or 0 when there are none (nothing is made).
MCTime MaxMeasureEnd(ECConductor* conductor) {
  if (!conductor || !ConductorStaffOf(conductor)) return MCTime(0.0f);
  return conductor->GetMaxMeasureEndTime();
}

// Takes over the state it is given. Without a performance the state is deleted here; with one,
// Apply is the last use of the pointer, so callers pass a new object and do not touch it again.
// Unless synchronous is set, callers must not count on the effect having happened on return.
void ApplyState(SCBase* state, ECPerformance* performance, int synchronous = 0) {
  if (!state) return;
  if (!performance) {
    delete state;
    return;
  }
  if (synchronous) state->SetSynchronous(1);
  state->Apply(performance);
}

// Applies a command at once, without an undo step of its own.
int ApplyNow(CCBase* command, ECPerformance* performance) {
  // The reference is held across Apply so that the command still exists when its result is
  // returned and the reference is given up. The caller must not use the command afterwards.
  command->SetSynchronous(1);
  command->Ref();
  const int applied = command->Apply(performance);
  command->Unref(1);
  return applied;
}

// Lets _SetLoopPoints leave a loop mark alone when it already stands at the wanted time. Data
// without an element or a time answers false and so counts as misplaced.
int ElementTimeIs(DCsqBase* data, const MCTime& time) {
  ECBase* element = data ? data->GetOwner() : nullptr;
  MCTime* at = element ? element->GetTime() : nullptr;
  return at && *at == time;
}

// The performance's lock, then the engine's, for a scope: the order every
// thread takes them in.
class EngineScope {
 public:
  // The CSingleLock is built with FALSE, so it does not lock in the initialiser list. Were it to
  // lock there, the engine's lock would be taken before the performance's, the reverse of the
  // order the other threads use, and two threads could block each other.
  explicit EngineScope(CSequence* sequence)
      : m_perf(sequence->GetPerformance()), m_engine(&sequence->GetLock(), FALSE) {
    if (m_perf) m_perf->Lock();
    m_engine.Lock();
  }
  ~EngineScope() {
    m_engine.Unlock();
    if (m_perf) m_perf->Unlock();
  }
  EngineScope(const EngineScope&) = delete;
  EngineScope& operator=(const EngineScope&) = delete;

 private:
  // Read once at construction, so the destructor unlocks the same performance that was locked.
  // Null means that only the engine's lock is held.
  ECPerformance* m_perf;
  CSingleLock m_engine;
};

}  // namespace

// ---------------------------------------------------------------------------
// The device layer's callbacks

int CSequence::PerformProc(DWORD_PTR user, int code, DWORD from, DWORD to) {
  // The user value is the engine pointer that Play hands to StartPerformance. The synchronisation
  // codes answer 1; other codes are requests for a window of output and pass on the answer of
  // _PerformProc.
  auto* self = reinterpret_cast<CSequence*>(user);
  if (!self) return 0;
  CPortlane* portlane = CPortlane::GetPortlane();
  switch (code) {
    case MD_SYNC_SONGPOSITION: {
      // The song position counts sixteenth notes, a quarter of a quarter note each: position 16
      // becomes 4.0. Without the device layer the position is 0.
      MCTime position(portlane ? (float)portlane->GetSyncPosition() * 0.25f : 0.0f);
      self->SetLocation(position);
      return 1;
    }
    case MD_SYNC_CLOCK: {
      CSingleLock hold(&self->m_lock, TRUE);
      self->_HandleSyncTiming(to);
      return 1;
    }
    case MD_SYNC_CONTINUE: {
      CSingleLock hold(&self->m_lock, TRUE);
      // The start and continue flags last until the next Play clears them. _HandleSyncTiming reads
      // them to decide whether a measured tempo becomes a new mark or changes the mark at time 0.
      self->m_options |= kExternalContinue;
      self->_AdjustTimingFactors(-1.0f);
      return 1;
    }
    case MD_SYNC_STOP: ApplyState(new SCPerform(SCPerform::kStop), self->m_pPerformance); return 1;
    case MD_SYNC_START: {
      bool relocate = false;
      {
        CSingleLock hold(&self->m_lock, TRUE);
        self->m_options |= kExternalStart;
        self->_AdjustTimingFactors(-1.0f);
        // Only the decision is made under the lock. SetLocation stops the engine, waits for it and
        // takes the performance's lock, which comes before the engine's, so it has to run after
        // this block.
        relocate = self->m_playStart != MCTime::TimeZero() && self->m_playStart != MCTime::TimeNull();
      }
      if (relocate) {
        MCTime zero(0.0f);
        self->SetLocation(zero);
        if (portlane) portlane->QueueSlavedPerformance();
      }
      return 1;
    }
    default: return self->_PerformProc(code, from, to);
  }
}

// Fills one device window, given in milliseconds, from the play and metronome queues. The window
// is turned into score time, a running count-in is served first, then the score, and at the end
// the state moves to stopped or paused. Returns 1 while play goes on and 0 when it is over. The
// caller must not hold the engine's lock, since the performance's is taken first.
int CSequence::_PerformProc(int, DWORD from, DWORD to) {
  ECPerformance* performance = m_pPerformance;
  if (performance) performance->Lock();
  int result = 1;
  int stopTag = 0;
  {
    CSingleLock hold(&m_lock, TRUE);
    CPortlane* portlane = CPortlane::GetPortlane();
    if (TestState(kStopped | kPaused) || !portlane) {
      result = 0;
    } else {
      // Play sets the begin clock to null, except in synchronisation mode 2, so the factors that
      // tie device clock to score are set up again at the first window and not at the moment of
      // the call.
      if (m_windowBeginClock == MCTime::TimeNull()) _InitTimingFactors();
      m_windowBeginClock = DeviceMs(from);
      m_windowBegin = m_windowBeginClock;
      NormalizeTime(m_windowBegin);
      if (!TestState(kRecordLeadInState | kWaitingForClock)) {
        // A tempo of 120 gives a score speed of 2.0. Differences up to 1e-6 count as none, so an
        // unchanged tempo does not set the speed again with each window. The window's end is
        // converted only after this, with the new speed in force.
        const float tempo = _TempoAt(m_windowBegin);
        // A tempo change between windows takes effect at the buffer time.
        if (tempo > 0.0f && std::fabs(tempo / 60.0f - m_scoreSpeed) > 1e-6f) _SetScoreSpeed(tempo / 60.0f);
      }
      m_windowEndClock = DeviceMs(to);
      m_windowEnd = m_windowEndClock;
      NormalizeTime(m_windowEnd);

      // The first of these that is enabled decides: a loop has no end, then come the play region's
      // end, the auto-stop time and the end of the last measure. The end is not tested while
      // recording, so a recording may run on past the last measure.
      MCTime endTime;
      if (LoopRegionEnabled())
        endTime = MCTime(FLT_MAX);
      else if (PlayRegionEnabled())
        endTime = m_playRegionEnd;
      else if (AutoStopEnabled())
        endTime = m_autoStopTime;
      else
        endTime = MaxMeasureEnd(m_pConductor);
      // Count-in windows run before the score: no end is reached in them,
      // whether the count-in is before recording or before clock-master play.
      const bool atEnd = !TestState(kRecording | kRecordLeadInState | kWaitingForClock) && m_windowBegin >= endTime;
      const bool pausing = TestState(kPausing) != 0;
      const bool stopping = TestState(kStopping) != 0;
      const bool flowEnd = (m_flowState & DCsqFlowControl::kFineReached) != 0;
      // Tells the queues to run out. It does not end play by itself: the state changes below only
      // once both queues also report that they are done, which may take several windows.
      const int finish = (flowEnd || stopping || pausing || atEnd) ? 1 : 0;
      int playDone = 0;
      int metroDone = 0;

      if (TestState(kRecordLeadInState | kWaitingForClock)) {
        // The count-in runs in score time from the start position, while m_location stays where
        // play will begin. With a start at 8 and a count-in of 4 the count-in ends at 12.
        MCTime leadEnd(m_leadInLength.GetSeconds() + m_playStart.GetSeconds());
        const bool passed = m_windowBegin >= leadEnd;
        const bool passesInside = !passed && m_windowEnd > leadEnd;
        MCTime leadEndClock = leadEnd;
        AbsoluteTime(leadEndClock);
        if (passesInside) {
          portlane->PlayBuffer(m_play.GetOutputEvents(leadEndClock, finish, playDone));
          portlane->PlayBuffer(m_metronome.GetOutputEvents(leadEndClock, finish, metroDone));
        }
        if (passed || passesInside) {
          // Read before the states are cleared: it tells whether recording or plain play follows
          // the count-in.
          const bool toRecord = TestState(kRecordLeadInState) != 0;
          _ClearState(kRecordLeadInState | kWaitingForClock);
          _AddState(toRecord ? kRecording : kPlaying);
          // From here on the clock at which the count-in ended belongs to the score position where
          // play begins, so the length of the count-in drops out of later conversions.
          m_startClock = leadEndClock;
          m_startPosition = m_location;
          _RecordAnchor();
          // The rest of the window is moved back onto the score. With a start at 8, a count-in of
          // 4 and a window from 11.5 to 12.5, the count-in played up to 12 and the score now gets
          // 8 to 8.5.
          m_windowBegin = m_location;
          m_windowEnd = MCTime(m_windowEnd.GetSeconds() - m_leadInLength.GetSeconds());
          // The score position steps back from the end of the count-in to the start of play, so
          // the metronome has to begin anew there.
          m_metronome.PrepareToPlay();
        } else {
          portlane->PlayBuffer(m_play.GetOutputEvents(m_windowEndClock, finish, playDone));
          portlane->PlayBuffer(m_metronome.GetOutputEvents(m_windowEndClock, finish, metroDone));
        }
      }
      // Tested again and not an else branch: a count-in that ended inside this window has just
      // cleared its state, and the remainder of the same window must still be filled with the
      // score.
      if (!TestState(kRecordLeadInState | kWaitingForClock)) {
        m_location = m_windowBegin;
        // The count-in's part of the window may have set these. Only the last calls may say
        // whether the queues have run out.
        playDone = metroDone = 0;
        portlane->PlayBuffer(m_play.GetOutputEvents(m_windowEndClock, finish, playDone));
        portlane->PlayBuffer(m_metronome.GetOutputEvents(m_windowEndClock, finish, metroDone));
      }
      if (finish && playDone && metroDone) {
        // A stop, an end of the score or a final mark outweighs a pause that is asked for at the
        // same time, so the engine ends up stopped and not paused.
        if (stopping || atEnd || flowEnd) {
          _ClearState(kPlayGroup);
          _AddState(kStopped);
        } else if (pausing) {
          _ClearState(kPlayGroup);
          _AddState(kPaused);
        }
        // Runs with both locks held. The tag it returns is kept until they are released, because
        // the call into the device layer must come after that.
        stopTag = _PerformanceIsStopped();
        result = 0;
      }
    }
  }
  if (performance) performance->Unlock();
  // Under the play lock of this poll: the record is only marked removed.
  if (stopTag)
    if (CPortlane* portlane = CPortlane::GetPortlane()) portlane->StopPerformance(stopTag);
  return result;
}

// Measures the tempo of an outside clock over groups of eight clock intervals and either bends the
// play speed to it or, when tempo recording is on, writes it into the score. The very first clock
// gives only a starting stamp. The caller holds the engine's lock.
void CSequence::_HandleSyncTiming(DWORD stamp) {
  if (m_bSyncClockSeen) {
    // The subtraction is unsigned, so it survives the wrap of the millisecond clock: from
    // 0xFFFFFFF0 to 0x00000004 is 20.
    m_syncInterval += (int)(stamp - (DWORD)m_syncLastClock);
    if (m_syncCount == 0) m_syncFirstClock = (int)stamp;
    ++m_syncCount;
    if (m_syncCount >= 8) {
      // A measurement of no time (or of a clock that ran backwards) comes
      // only from outside input that cannot be right: it is dropped.
      if (m_syncInterval > 0) {
        // MIDI clock runs at 24 to the quarter note, so eight intervals are a third of a quarter,
        // and 60000 / 3 gives the 20000. Eight intervals of 25 ms make 200 ms and a tempo of 100.
        const float tempo = 20000.0f / (float)m_syncInterval;
        CPortlane* portlane = CPortlane::GetPortlane();
        const bool recordTempo = portlane && portlane->SlaveTempoRecordingEnabled() && TestState(kRecording);
        if (!recordTempo) {
          // The user speed is the ratio of the measured tempo to the score's own. With a score
          // speed of 2.0, which is 120, and a measured tempo of 132 it becomes 1.1. A score speed
          // of 0 is skipped, as it would divide by zero.
          if (m_scoreSpeed > 0.0f) _SetUserSpeed(tempo / (m_scoreSpeed * 60.0f));
        } else if (m_syncInterval != m_syncLastInterval && m_pPerformance) {
          // The measured tempo enters the score by a posted command: this
          // thread (the device layer's) never waits for the interface.
          ECTempoEnv* tempos = ConductorChild<ECTempoEnv>(m_pConductor);
          if (tempos && (m_options & (kExternalStart | kExternalContinue))) {
            // Moves the stamp of the group's first interval by the distance between the start of
            // recording and the start of play, and not below 0. A stamp of 1500 with an offset of
            // 500 gives 1000; a stamp of 300 gives 0.
            const int offset = (int)(portlane->GetPlayStartTime() - portlane->GetRecordStartTime());
            m_syncFirstClock = m_syncFirstClock < offset ? 0 : m_syncFirstClock - offset;
            MCTime at = DeviceMs((DWORD)m_syncFirstClock);
            NormalizeTime(at);
            auto* mark = new ECTempo;
            mark->SetTime(&at);
            mark->SetTempo(tempo, 1.0f);
            auto* add = new CCAddTempo;
            add->Add(mark, tempos, FCMidi::MidiNull());
            add->Ref();
            add->Apply(m_pPerformance);
            add->Unref(1);
          } else if (tempos) {
            ECTempo* first = nullptr;
            CTypedPtrList<MCEventList, ECBase*>* points = tempos->GetChildren();
            for (POSITION pos = points ? points->GetHeadPosition() : nullptr; pos && !first;) {
              auto* mark = dynamic_cast<ECTempo*>(points->GetNext(pos));
              // Only a mark at exactly time 0 is taken. If there is none, no tempo is edited.
              if (mark && mark->GetTime() && *mark->GetTime() == MCTime::TimeZero()) first = mark;
            }
            if (first) {
              auto* edit = new CCEdit;
              CCEditItem* item = edit->EditEvent(first);
              // The tempo is set on the new event that the command holds, not on the element in
              // the score, which is left to the command to change.
              if (auto* value = item ? dynamic_cast<ECTempo*>(item->GetNewEvent()) : nullptr)
                value->SetTempo(tempo, 1.0f);
              edit->Ref();
              edit->Apply(m_pPerformance);
              edit->Unref(1);
            }
            // The score's first mark is meant to carry the measured tempo here, and a user speed
            // left beside it would multiply it a second time.
            _SetUserSpeed(1.0f);
          }
        }
        m_syncLastInterval = m_syncInterval;
      }
      // A new group begins, but the last stamp is kept, so the interval between this clock and the
      // next one counts in the next group.
      m_syncInterval = 0;
      m_syncCount = 0;
    }
  }
  m_syncLastClock = (int)stamp;
  m_bSyncClockSeen = true;
}

int CSequence::RecordProc(DWORD_PTR user, int tag, CMDEventData* data) {
  auto* self = reinterpret_cast<CSequence*>(user);
  return self ? self->_RecordProc(tag, data) : 0;
}

int CSequence::_RecordProc(int tag, CMDEventData* data) {
  // Stop and Pause set m_nRecordTag to 0 before they end the device recording, so input that still
  // arrives fails this test and is dropped. Tag 0 is refused by itself, since it would otherwise
  // match that cleared value.
  if (!data || tag == 0 || tag != m_nRecordTag) return 0;
  if (data->m_nType == CMDEventData::TypeWaveBuffer) {
    m_waveRecorder.RecordWaveData(data->m_nDevice, data);
    return 1;
  }
  // Only a copy into the recorder's queue: the user-interface thread makes
  // the elements.
  m_midiRecorder.Receive(data);
  return 1;
}

void CSequence::_AddStepEntry(const MCTime& time, DWORD message) {
  std::lock_guard<std::mutex> hold(m_stepMutex);
  m_stepEntries.push_back(StepEntry{time, message});
}

// Groups keys into chords. The first key down, when none is held, takes the step position and
// moves it on; keys added while one is still held get the same time. Three keys pressed together
// at 2.0 are all stored at 2.0, and the next chord starts only after all are released.
void CSequence::_StepRecordMessage(DWORD message) {
  FCMidi midi(message);
  if (!midi.IsNote()) return;
  bool first = false;
  {
    std::lock_guard<std::mutex> hold(m_stepMutex);
    if (!midi.IsNoteOn()) {
      // The test keeps the count from going below 0 when a key is released that was already down
      // as Record reset it. A negative count would hide the first key of the next chord.
      if (m_nHeldNotes > 0) --m_nHeldNotes;
      return;
    }
    first = ++m_nHeldNotes == 1;
  }
  // The engine's lock is taken outside the list's (the transport holds the
  // engine's while it resets the list).
  MCTime at;
  if (first) at = GetStepRecordTime();
  std::lock_guard<std::mutex> hold(m_stepMutex);
  if (first) m_stepChordTime = at;
  m_stepEntries.push_back(StepEntry{m_stepChordTime, message});
}

// Hands over the entries in order of arrival and leaves the list empty in one step, so an entry is
// neither taken twice nor lost between reading and clearing.
std::vector<CSequence::StepEntry> CSequence::TakeStepEntries() {
  std::lock_guard<std::mutex> hold(m_stepMutex);
  std::vector<StepEntry> entries;
  entries.swap(m_stepEntries);
  return entries;
}

// ---------------------------------------------------------------------------
// Transport

MCTime CSequence::Location() {
  // Returns a copy made under both locks, because the device layer's thread moves the position in
  // _PerformProc.
  EngineScope hold(this);
  return m_location;
}

// The count-in's length in score time: the number of measures times the measure length of the
// meter at the current position. Two measures of length 3.0 give 6.0. It is 0 when the count-in is
// off or no meter is found.
MCTime CSequence::_ComputeLeadInTime() {
  EngineScope hold(this);
  m_leadInLength = MCTime(0.0f);
  if (RecordLeadInEnabled()) {
    MCTime at = m_location == MCTime::TimeNull() ? MCTime(0.0f) : m_location;
    if (ECMeter* meter = MeterAt(m_pConductor, at))
      m_leadInLength = MCTime((float)m_nLeadInMeasures * meter->GetMeasureLength());
  }
  return m_leadInLength;
}

void CSequence::_RefreshLeadInTime() {
  // A count-in that runs keeps the length it started with.
  if (TestState(kRecordLeadInState | kWaitingForClock)) return;
  _ComputeLeadInTime();
}

void CSequence::EnableRecordLeadIn(int on) {
  SetOption(kRecordLeadIn, on);
  _RefreshLeadInTime();
}

void CSequence::_EnsureClockCountIn() {
  if (SyncMode() != 1) return;
  MCTime lead = _ComputeLeadInTime();
  MCTime at = m_location == MCTime::TimeNull() ? MCTime(0.0f) : m_location;
  ECMeter* meter = MeterAt(m_pConductor, at);
  if (lead.GetSeconds() < 1.0f && meter && meter->GetMeasureLength() > 0.0f) {
    // Synchronisation mode 1 needs a count-in of at least 1.0 in score time. The number of
    // measures is rounded up: a measure of 0.75 gives 1.33, so 2 measures and a count-in of 1.5.
    // The count-in option is switched on as well and stays on after play.
    SetNumLeadInMeasures((int)std::ceil(1.0f / meter->GetMeasureLength()));
    EnableRecordLeadIn(1);
    _ComputeLeadInTime();
  }
}

// In step mode plays a single chord and returns. Otherwise it prepares position, loop marks,
// queues and states, and only then starts the device layer with no engine lock held. During fast
// forward a call goes back to normal speed, and when play already runs nothing more happens.
void CSequence::Play() {
  std::vector<DWORD> directDevices, directMessages;
  MD_EventList stepped;
  {
    EngineScope hold(this);
    if (GetStepMode()) {
      _StepPlay();
      // The notes' ends and the programs first, at once; then the chord.
      MD_EventList& out = m_play.GetOutput();
      while (!out.IsEmpty()) {
        CMDEventData* event = out.RemoveHead();
        const DWORD msg = (DWORD)event->m_dwData;
        const BYTE status = (BYTE)(msg & 0xF0);
        const BYTE d1 = (BYTE)((msg >> 8) & 0x7F);
        const BYTE d2 = (BYTE)((msg >> 16) & 0x7F);
        // Sent directly are the bank select controllers 0 and 32, program changes and note-offs,
        // also those written as a note-on with velocity 0. A note of the new chord would otherwise
        // sound with the old program or run into the end of the same key.
        const bool direct =
            event->m_nType == CMDEventData::TypeMidi && ((status == 0xB0 && (d1 == 0 || d1 == 32)) || status == 0xC0 ||
                                                         status == 0x80 || (status == 0x90 && d2 == 0));
        if (direct) {
          directDevices.push_back((DWORD)event->m_nDevice);
          directMessages.push_back(msg);
          delete event;
        } else {
          // The events of the chord all get stamp 0, so small differences between their times in
          // the score are gone when it sounds.
          event->SetTimeStamp(0);
          stepped.AddTail(event);
        }
      }
    }
  }
  if (GetStepMode()) {
    if (CPortlane* portlane = CPortlane::GetPortlane()) {
      for (size_t i = 0; i < directMessages.size(); ++i)
        portlane->SendMidiMsg((UINT)directDevices[i], directMessages[i], 0);
      // Events that PlayBuffer leaves in the list still belong to this method and are deleted
      // below. Without the device layer that is the whole chord.
      portlane->PlayBuffer(stepped);
    }
    while (!stepped.IsEmpty()) delete stepped.RemoveHead();
    _StepAnnounce();
    return;
  }
  {
    EngineScope hold(this);
    if (TestState(kFastForward)) {
      _ClearState(kFastForward);
      _AdjustTimingFactors(-1.0f);
    }
    if (TestState(kPlaying)) return;
  }
  // A stop or a pause that drains ends before a new start.
  if (TestState(kStopping | kPausing)) m_hStopped.Lock(kStopWait);
  // A fresh engine has never located: play starts at 0.
  if (Location() == MCTime::TimeNull()) {
    MCTime zero(0.0f);
    _LocateTo(zero);
  }
  _EnsureClockCountIn();
  // Resuming from a pause skips all of this: the position stays where it was, and neither the
  // region's start, the prestart messages nor the intro jump is used.
  if (!TestState(kPaused)) {
    bool regionLocated = false;
    if ((PlayRegionEnabled() || LoopRegionEnabled()) && Location() != m_playRegionStart) {
      // Applied synchronously, since the test for time zero below reads the location again.
      ApplyState(new SCTime(1901, m_playRegionStart), m_pPerformance, 1);
      regionLocated = true;
    }
    if (Location() == MCTime::TimeZero()) {
      if (AutoSendPrestart()) SendPrestart();
      // The intro may move the start only when a region has not already chosen it.
      if (!regionLocated) {
        MCFlowControl flow;
        if (MCTime* intro = flow.PerformIntro(this)) ApplyState(new SCTime(1901, *intro), m_pPerformance, 1);
      }
    }
  }
  // Placing or removing the loop marks applies commands, so it is done before the engine's lock is
  // taken for the start.
  _SetLoopPoints(0);
  CPortlane* portlane = CPortlane::GetPortlane();
  int tag = 0;
  {
    EngineScope hold(this);
    GetLastNoteTime();
    _ComputeLeadInTime();
    _InitTimingFactors();
    MCFlowControl flow;
    flow.Reset(this);
    // Cleared so that _PerformanceIsStopped can tell play that ran to its own end from play that
    // Stop ended.
    m_bStopRequested = 0;
    m_options &= ~(kExternalStart | kExternalContinue);
    _ClearState(kPlayGroup);
    _AddState(SyncMode() == 1 ? kWaitingForClock : kPlaying);
    m_play.PrepareToPlay();
    m_metronome.PrepareToPlay();
    // Null makes the first call of _PerformProc set up the timing factors afresh. In mode 2 the
    // earlier value is kept.
    if (SyncMode() != 2) m_windowBeginClock = MCTime::TimeNull();
    tag = m_nPerformTag;
  }
  if (!portlane) return;
  // The tag of the last locate goes in and the tag in use comes back. It is stored under the lock,
  // and Stop and _ReleaseOnDestroy use it to end the device layer's performance.
  const int started = portlane->StartPerformance(&CSequence::PerformProc, reinterpret_cast<DWORD_PTR>(this), 1, tag);
  {
    EngineScope hold(this);
    m_nPerformTag = started;
  }
  portlane->QueueSlavedPerformance();
}

// Serves both the start of a recording and the later passes of a loop. With a loop count above 0
// it only sets the states and tracks for the next pass; with 0 it also opens the device inputs,
// and it returns early if recording is already under way.
void CSequence::Record() {
  bool first = false;
  bool play = false;
  {
    EngineScope hold(this);
    if (m_nRecordLoopCount == 0 && TestState(kRecording | kStepRecording | kRecordLeadInState)) return;
  }
  _EnsureClockCountIn();
  if (m_nRecordLoopCount == 0 && LoopRegionEnabled() && Location() != m_playRegionStart && !TestState(kPaused) &&
      !GetStepMode())
    ApplyState(new SCTime(1901, m_playRegionStart), m_pPerformance, 1);
  // The tracks that receive the music (commands: outside the engine's lock).
  if (GetStepMode())
    m_midiRecorder.PrepareToStepRecord();
  else
    m_midiRecorder.PrepareToRecord();
  {
    EngineScope hold(this);
    first = m_nRecordLoopCount == 0;
    _ClearState(kRecordGroup);
    if (GetStepMode()) {
      m_stepRecordTime = m_location == MCTime::TimeNull() ? MCTime(0.0f) : m_location;
      _SetStepRecordValue();
      {
        std::lock_guard<std::mutex> step(m_stepMutex);
        // With the count at 0 the next key down starts a new chord and takes the step position.
        m_nHeldNotes = 0;
      }
      _AddState(kStepRecording);
    } else {
      _ComputeLeadInTime();
      // Passes of a loop after the first get a count-in only when the option for loops asks for it
      // as well.
      const bool countIn = RecordLeadInEnabled() && (m_nRecordLoopCount < 1 || LoopRecordLeadInEnabled());
      _AddState(countIn ? kRecordLeadInState : kRecording);
      if (!TestState(kPlaying)) {
        if (m_pPerformance) m_pPerformance->SetCommandRate((unsigned)LoadIntPreference("Settings", "CommandRate", 100));
        play = true;
      }
    }
  }
  // The wave inputs start with the count-in, which they drop again.
  if (first && !GetStepMode()) m_waveRecorder.PrepareToRecord();
  if (play) Play();
  // On later passes the device recording from the first pass is still open, so it is not started
  // again and its tag stays valid.
  if (!first) return;
  CPortlane* portlane = CPortlane::GetPortlane();
  const int tag = portlane ? portlane->StartRecording(&CSequence::RecordProc, reinterpret_cast<DWORD_PTR>(this), 1) : 0;
  EngineScope hold(this);
  m_nRecordTag = tag;
}

// Ends recording and play according to the state. Ordinary play is only marked as stopping and
// _PerformProc drains it; paused, externally synchronised and step play end at once in here. Calls
// into the device layer and the recorders wait until the locks are released.
void CSequence::Stop(int wait) {
  // The wave inputs' last buffers reach the recording while it still takes
  // them (no lock held: the input thread delivers them as they stop).
  m_waveRecorder.StopInputs();
  bool recorded = false;
  int recordTag = 0;
  int stopTag = 0;
  MD_EventList rest;
  {
    EngineScope hold(this);
    if (TestState(kStopped) && TestState(kRecordIdle)) {
      m_options &= ~kStepMode;
      return;
    }
    if (!TestState(kRecordIdle)) {
      recorded = true;
      recordTag = m_nRecordTag;
      // From here on _RecordProc refuses input. The old tag is kept in a local for closing the
      // device recording after the lock is left.
      m_nRecordTag = 0;
      m_bStopRequested = 1;
      m_nRecordLoopCount = 0;
      _ClearState(kRecordGroup);
      _AddState(kRecordIdle);
      // With play already stopped no window would come to announce the end, so it is announced
      // here, for example after step recording.
      if (TestState(kStopped)) stopTag = _PerformanceIsStopped();
    }
    const bool external = SyncMode() == 2;
    if (TestState(kPaused | kPausing) || (external && TestState(kPlaying | kWaitingForClock))) {
      m_bStopRequested = 1;
      // The queued events are thrown away and not drained, and the stop is complete within this
      // call instead of in a later window.
      m_play.FlushQueues();
      m_metronome.FlushQueues();
      _ClearState(kPlayGroup);
      _AddState(kStopped);
      stopTag = _PerformanceIsStopped();
    } else if (TestState(kStepPlaying)) {
      m_bStopRequested = 1;
      m_play.PrepareToStop();
      int drained = 0;
      // Asks for all that is left up to the latest time. The events are gathered in rest with
      // stamp 0 and played after the lock is released.
      MCTime all = MCTime::TimeMax();
      MD_EventList& out = m_play.GetOutputEvents(all, 1, drained);
      while (!out.IsEmpty()) {
        CMDEventData* event = out.RemoveHead();
        event->SetTimeStamp(0);
        rest.AddTail(event);
      }
      _ClearState(kPlayGroup);
      _AddState(kStopped);
      stopTag = _PerformanceIsStopped();
    } else if (TestState(kPlaying | kWaitingForClock)) {
      m_bStopRequested = 1;
      m_play.PrepareToStop();
      m_metronome.PrepareToStop();
      _ClearState(kPlayGroup);
      // Only a request: _PerformProc goes on until both queues are empty and then sets kStopped
      // and signals the event.
      _AddState(kStopping);
    }
    m_options &= ~kStepMode;
    // The next outside clock after a stop then counts as the first one. Without the reset the time
    // spent stopped would enter the tempo measurement.
    m_syncInterval = m_syncCount = m_syncLastInterval = m_syncLastClock = m_syncFirstClock = 0;
    m_bSyncClockSeen = false;
  }
  CPortlane* portlane = CPortlane::GetPortlane();
  if (portlane && recordTag) portlane->StopRecording(recordTag);
  // No input arrives any more: the recorder places what waits and ends.
  if (recorded) m_midiRecorder.Stop();
  if (recorded) m_waveRecorder.Stop();
  if (portlane) {
    portlane->PlayBuffer(rest);
    if (stopTag) portlane->StopPerformance(stopTag);
  }
  while (!rest.IsEmpty()) delete rest.RemoveHead();
  // In the branches that finish at once the event has already been signalled by
  // _PerformanceIsStopped. After ordinary play the wait lasts until the drain ends or the limit
  // runs out.
  if (wait) m_hStopped.Lock(kStopWait);
}

void CSequence::_ReleaseOnDestroy() {
  CPortlane* portlane = CPortlane::GetPortlane();
  // Asks for a stop without waiting. The drain that _PerformProc would do is done further down,
  // since no more windows are requested after the performance is closed.
  if (m_nPerformTag && portlane && !TestState(kStopped | kPaused)) Stop(0);
  // Once StopPerformance returns the device layer calls no more into this engine.
  if (m_nPerformTag && portlane) portlane->StopPerformance(m_nPerformTag);
  MD_EventList rest;
  {
    EngineScope hold(this);
    m_nPerformTag = 0;
    // If the drain had already ended, nothing is left to send.
    if (!TestState(kStopping | kPausing)) return;
    // What the drain holds is the note-offs and pedal releases of the stop.
    MCTime all = MCTime::TimeMax();
    int drained = 0;
    MD_EventList& played = m_play.GetOutputEvents(all, 1, drained);
    while (!played.IsEmpty()) rest.AddTail(played.RemoveHead());
    MD_EventList& clicks = m_metronome.GetOutputEvents(all, 1, drained);
    while (!clicks.IsEmpty()) rest.AddTail(clicks.RemoveHead());
    _ClearState(kPlayGroup);
    _AddState(kStopped);
    // Releases a thread that may still wait in Play or Stop for a drain that no window will finish
    // now.
    m_hStopped.SetEvent();
  }
  MD_EventList queued;
  while (!rest.IsEmpty()) {
    CMDEventData* event = rest.RemoveHead();
    // MIDI events are sent straight to their device, because the performance that would have timed
    // them is closed. Other kinds go through PlayBuffer.
    if (portlane && event->m_nType == CMDEventData::TypeMidi) {
      portlane->SendMidiMsg((UINT)event->m_nDevice, (DWORD)event->m_dwData, 0);
      delete event;
    } else {
      queued.AddTail(event);
    }
  }
  if (portlane) portlane->PlayBuffer(queued);
  while (!queued.IsEmpty()) delete queued.RemoveHead();
}

// Works as a switch. While playing or recording it pauses; otherwise it resumes what was paused.
// The pause of play is a request that _PerformProc completes when the queues are drained, while a
// recording is cut off at once.
void CSequence::Pause() {
  int recordTag = 0;
  bool resumePlay = false;
  bool resumeRecord = false;
  {
    EngineScope hold(this);
    if (TestState(kRecording | kPlaying)) {
      if (TestState(kRecording)) {
        recordTag = m_nRecordTag;
        m_nRecordTag = 0;
        _ClearState(kRecordGroup);
        _AddState(kRecordPaused);
      }
      if (TestState(kPlaying)) {
        m_play.PrepareToPause();
        m_metronome.PrepareToPause();
        _ClearState(kPlayGroup);
        _AddState(kPausing);
      }
    } else {
      resumePlay = TestState(kPaused) != 0;
      resumeRecord = TestState(kRecordPaused) != 0;
    }
  }
  if (recordTag)
    if (CPortlane* portlane = CPortlane::GetPortlane()) portlane->StopRecording(recordTag);
  if (recordTag) m_midiRecorder.Pause();
  // Play comes first: when it leaves kPlaying set, Record does not start play a second time.
  if (resumePlay) Play();
  if (resumeRecord) Record();
}

// Switches fast forward on and off. A recording is ended first, in both recorders, and stopped
// play is started.
void CSequence::Forward() {
  bool start = false;
  bool recorded = false;
  {
    EngineScope hold(this);
    if (TestState(kRecording)) {
      recorded = true;
      _ClearState(kRecordGroup);
      _AddState(kRecordIdle);
    }
    if (TestState(kFastForward)) {
      _ClearState(kFastForward);
      _AdjustTimingFactors(-1.0f);
      return;
    }
    start = TestState(kStopped) != 0;
  }
  if (recorded) m_midiRecorder.Stop();
  if (recorded) m_waveRecorder.Stop();
  if (start) Play();
  EngineScope hold(this);
  // Tested again under the lock, because Play may have left another state, such as a count-in that
  // waits for the clock. Fast forward is set only on play that really runs.
  if (TestState(kPlaying)) {
    _AddState(kFastForward);
    _AdjustTimingFactors(-1.0f);
  }
}

void CSequence::SetLocation(MCTime& position) {
  {
    EngineScope hold(this);
    // A locate to the present position must not interrupt play.
    if (position == m_location) return;
  }
  bool wasPlaying = false;
  bool wasForward = false;
  // Play and fast forward are remembered only when no recording runs. A locate during recording
  // ends it, and play does not start again.
  if (!TestState(kRecording)) {
    wasPlaying = TestState(kPlaying) != 0;
    wasForward = TestState(kFastForward) != 0;
  }
  if (!TestState(kStepRecording | kStepPlaying)) Stop(1);
  // Stop has waited for the drain, so no window moves the position during the locate. The position
  // is passed by reference and comes back normalised and within the score, which is the value the
  // wave clips below are prepared for.
  const bool chase = _LocateTo(position);
  // Players of clips behind the new position go; those ahead are prepared.
  m_wavePrefetchMgr.Reset(position);
  m_wavePrefetchMgr.DoPrefetch(position, 0);
  // The state of the outputs at the new position, once the engine is at rest.
  if (chase) SendOutputState();
  if (wasPlaying) ApplyState(new SCPerform(SCPerform::kPlay), m_pPerformance);
  if (wasForward) ApplyState(new SCPerform(SCPerform::kForward), m_pPerformance);
}

// Brings the position into the score, stores it as the new start and finds the first list entry at
// or after it. Returns 1 when the outputs should be set to the new position, which is not the case
// while a MIDI file is written.
int CSequence::_LocateTo(MCTime& position) {
  bool chase = false;
  {
    EngineScope hold(this);
    if (position.GetMode() != MCTime::kNormalized) NormalizeTime(position);
    const MCTime last = MaxMeasureEnd(m_pConductor);
    if (position == MCTime::TimeNull() || position < MCTime::TimeZero()) position = MCTime(0.0f);
    // The upper bound applies only if there are measures. With a last measure ending at 32,
    // position 40 becomes 32; an empty score leaves it at 40.
    if (last > MCTime::TimeZero() && position > last) position = last;
    m_playStart = position;
    m_playStart.SetMode(MCTime::kNormalized);
    m_location = m_playStart;
    m_pPlayPosition = nullptr;
    // The count bounds the walk, so a list whose links form a ring cannot hold the thread for
    // ever.
    int steps = m_nPlayListCount;
    for (DCsqBase* data = m_pHead; data && steps-- > 0; data = data->GetNext()) {
      ECBase* element = data->GetOwner();
      MCTime* time = element ? element->GetTime() : nullptr;
      // Flow controls are passed over, so play begins at an entry with music and not at a mark.
      // Without an entry at or after the time the play position stays null.
      if (!time || data->GetClassType() == DataFlowControl) continue;
      if (*time >= m_location) {
        m_pPlayPosition = data;
        break;
      }
    }
    // While a MIDI file is written only the play position moves. The step and record positions,
    // the tempo display, the announced time and the performance tag keep their values.
    if (!TestState(kMidiWriting)) {
      m_stepRecordTime = position;
      m_pRecordPosition = m_pPlayPosition ? m_pPlayPosition : m_pTail;
      chase = true;
      _UpdateBPMDisplay(position, 1);
      ApplyState(new SCTime(1900, position), m_pPerformance);
      if (CPortlane* portlane = CPortlane::GetPortlane()) m_nPerformTag = portlane->GetUniqueTag();
    }
  }
  return chase ? 1 : 0;
}

// Completes a stop or pause: corrects the position, posts the announcements and wakes those who
// wait. The caller holds the engine's lock and has already set the final state. In synchronisation
// mode 2 the returned tag must be given to StopPerformance once the lock is left; otherwise it is
// 0.
int CSequence::_PerformanceIsStopped() {
  const MCTime last = MaxMeasureEnd(m_pConductor);
  // The last window can reach beyond the score, so the position is brought back to the end of the
  // last measure.
  if (last > MCTime::TimeZero() && m_location > last) m_location = last;
  ApplyState(new SCTime(1900, m_location), m_pPerformance);
  m_meterLevelMgr.ResetLevels();
  if (TestState(kStopped)) {
    // Without a request the music ended by itself, and the stop has still to be applied to the
    // performance.
    if (!m_bStopRequested) ApplyState(new SCPerform(SCPerform::kStop), m_pPerformance);
    if (AutoRewindEnabled())
      ApplyState(new SCPerform(SCPerform::kRewind), m_pPerformance);
    else if (PlayRegionEnabled() && m_location > m_playRegionEnd)
      ApplyState(new SCTime(1901, m_playRegionEnd), m_pPerformance);
    ApplyState(new SCPerform(SCPerform::kStopped), m_pPerformance);
  }
  int stopTag = 0;
  if (TestState(kStopped | kPaused)) {
    m_hStopped.SetEvent();
    if (SyncMode() == 2) stopTag = m_nPerformTag;
  }
  m_nPerformTag = 0;
  return stopTag;
}

void CSequence::_GoToNextMarker(int forward) {
  std::vector<float> marks;
  if (m_pPerformance) {
    ACFindEvents find;
    find.AddEvtType(59);
    find.AddEvtType(24);
    find.SetDepth(3);
    find.Apply(m_pPerformance);
    CTypedPtrList<MCEventList, ECBase*>& found = find.GetEvents();
    for (POSITION pos = found.GetHeadPosition(); pos;) {
      ECBase* element = found.GetNext(pos);
      MCTime* time = element ? element->GetTime() : nullptr;
      if (!time) continue;
      if (auto* text = dynamic_cast<ECText*>(element)) {
        const int type = text->GetTextType();
        if (type != 5 && type != 6 && type != 14 && type != 15) continue;
      } else if (!dynamic_cast<ECFlowControl*>(element)) {
        continue;
      }
      marks.push_back(time->GetSeconds());
    }
  }
  // The choice below takes the first mark after, or the last mark before, the position, which
  // works only on sorted times.
  std::sort(marks.begin(), marks.end());
  const float at = m_location == MCTime::TimeNull() ? 0.0f : m_location.GetSeconds();
  MCTime target;
  // The comparisons are strict, so a mark at the position itself is not chosen again. With marks
  // at 4, 8 and 12 and the position at 8, forward goes to 12 and back to 4. With no mark left, the
  // target is the end of the last measure or 0.
  if (forward) {
    target = MaxMeasureEnd(m_pConductor);
    for (float mark : marks)
      if (mark > at) {
        target = MCTime(mark);
        break;
      }
  } else {
    target = MCTime(0.0f);
    for (float mark : marks)
      if (mark < at) target = MCTime(mark);
  }
  // The place where play started acts as one more marker: if the target would lie before it and
  // the position after it, the move ends there, as long as m_nPreviousCount is 0.
  if (target < m_playStart && m_playStart < m_location && m_nPreviousCount == 0) target = m_playStart;
  ApplyState(new SCTime(1901, target), m_pPerformance);
}

void CSequence::SendPrestart() {
  CPortlane* portlane = CPortlane::GetPortlane();
  ECConductorStaff* staff = ConductorStaffOf(m_pConductor);
  CTypedPtrList<MCEventList, ECBase*>* children = staff ? staff->GetChildren() : nullptr;
  if (!portlane || !children) return;
  bool first = true;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* element = children->GetNext(pos);
    MCTime* time = element ? element->GetTime() : nullptr;
    // Only elements at or before time zero count, that is, those due before the music begins.
    if (!time || element->GetEventId() != 56 || *time > MCTime::TimeZero()) continue;
    auto* data = dynamic_cast<DCsqSysMsg*>(element->GetData(0, 0));
    if (!data || !data->GetSysExData().HasData()) continue;
    // The sleep blocks the calling thread: three messages take at least 600 ms. Elements without
    // data are skipped before this and cost no time.
    if (!first) Sleep(kPrestartGap);
    first = false;
    FCMidiSysEx& bytes = data->GetSysExData();
    const int outputs = portlane->GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT);
    for (int device = 0; device < outputs; ++device)
      portlane->SendSysExMsg((UINT)device, bytes.GetSysExBuf(), (int)bytes.GetSysExBufLength(), 1);
  }
}

void CSequence::SetPlayRegion(MCTime& start, MCTime& end) {
  m_playRegionStart = start;
  m_playRegionEnd = end;
  // The region is stored in every case but announced only when its end lies after its start and a
  // play or loop region is enabled.
  if (end > start && (PlayRegionEnabled() || LoopRegionEnabled())) {
    ApplyState(new SCTime(1905, start), m_pPerformance);
    ApplyState(new SCTime(1906, end), m_pPerformance);
  }
}

void CSequence::SetRecordRegion(MCTime& start, MCTime& end) {
  m_recordRegionStart = start;
  m_recordRegionEnd = end;
  if (end > start && RecordRegionEnabled()) {
    ApplyState(new SCTime(1907, start), m_pPerformance);
    ApplyState(new SCTime(1908, end), m_pPerformance);
  }
}

// Brings the two loop marks in the score into line with the play region: removes them when the
// loop is off, otherwise moves or creates them. The changes are applied as commands, so the caller
// must not hold the engine's lock.
void CSequence::_SetLoopPoints(int remove) {
  ECPerformance* performance = m_pPerformance;
  if (!performance) return;
  MCCommandMgr::BeginNotify(performance);
  if (remove || !LoopRegionEnabled()) {
    for (DCsqBase** mark : {&m_pLoopStart, &m_pLoopEnd}) {
      if (!*mark) continue;
      // The element is fetched first, because the mark is taken out of the list and its pointer
      // cleared before the command removes the element from the score.
      ECBase* element = (*mark)->GetOwner();
      _RemoveData(*mark);
      *mark = nullptr;
      if (element) ApplyNow(new CCRemove(element), performance);
    }
  } else {
    ECConductorStaff* staff = ConductorStaffOf(m_pConductor);
    struct Place {
      DCsqBase** mark;
      BYTE type;
      MCTime at;
    } places[] = {{&m_pLoopStart, DCsqFlowControl::kLoopStart, m_playRegionStart},
                  {&m_pLoopEnd, DCsqFlowControl::kLoopEnd, m_playRegionEnd}};
    for (Place& place : places) {
      if (*place.mark) {
        if (!ElementTimeIs(*place.mark, place.at)) {
          ECBase* element = (*place.mark)->GetOwner();
          if (element) {
            ApplyNow(new CCEditTime(element, &place.at), performance);
            // The play list follows time, so a mark whose time has changed needs its place in the
            // list checked.
            _CheckEventOrder(element);
          }
        }
        continue;
      }
      if (!staff) continue;
      auto* element = new ECFlowControl(place.type);
      element->SetTime(&place.at);
      // Keeps the element alive until its data has been read, also when the command fails and
      // nothing else holds it.
      element->Ref();
      if (ApplyNow(new CCAdd(element, staff, FCMidi::MidiNull()), performance)) {
        *place.mark = dynamic_cast<DCsqBase*>(element->GetData(0, 1));
        if (*place.mark) _InsertData(*place.mark);
      }
      element->Unref(1);
    }
    if (m_pLoopStart) m_pPlayPosition = m_pRecordPosition = m_pLoopStart;
  }
  MCCommandMgr::EndNotify(performance);
  MCFlowControl flow;
  flow.Coordinate(this);
}

// ---------------------------------------------------------------------------
// Step play and the step-record position

void CSequence::Step() {
  if (TestState(kStepRecording)) {
    // A rest: the step position moves on by the step value.
    m_midiRecorder.StepRecordRest();
    return;
  }
  if (TestState(kStepPlaying)) {
    Play();
    return;
  }
  // Switches step mode on or off; while play or recording runs it does nothing.
  if (!TestState(kPlaying | kRecording)) m_options ^= kStepMode;
}

// Finds the next chord, puts its events into the output queue and moves the position just past it.
// Play holds the engine's lock, collects the events afterwards and calls _StepAnnounce once the
// lock is left.
void CSequence::_StepPlay() {
  if (!TestState(kStepPlaying)) {
    _ClearState(kPlayGroup);
    _AddState(kStepPlaying);
    MCFlowControl flow;
    flow.Reset(this);
    m_unwrappedOffset = MCTime(0.0f);
  }
  float threshold = LoadFloatPreference(SEQ_SECTION_PLAY, "Step-play Threshold", 0.1f);
  // Written as a negated comparison so that a value that is not a number also becomes 0.001.
  if (!(threshold >= 0.001f)) threshold = 0.001f;
  m_stepPlayThreshold = MCTime(threshold);
  if (m_location == MCTime::TimeNull()) m_location = MCTime(0.0f);

  // The chord: the first note or wave from the play position, and those
  // that follow it each within the threshold of the one before.
  bool atEnd = false;
  float t = m_location.GetSeconds();
  // Limits how many flow controls one step may follow, so marks that send play to each other
  // cannot loop for ever. When the rounds are used up with no chord found, the step counts as the
  // end.
  int rounds = m_nPlayListCount + 1;
  for (;;) {
    DCsqBase* data = m_pPlayPosition;
    int steps = m_nPlayListCount;
    bool found = false;
    DCsqFlowControl* flow = nullptr;
    for (; data && steps-- > 0; data = data->GetNext()) {
      const int type = data->GetClassType();
      ECBase* element = data->GetOwner();
      MCTime* time = element ? element->GetTime() : nullptr;
      if (type == DataFlowControl) {
        // A mark met before the first note is followed. A mark met after it only closes the chord
        // and waits for the next step.
        if (!found) flow = static_cast<DCsqFlowControl*>(data);
        break;
      }
      if (!time || (type != DataNote && type != DataWave)) continue;
      if (!found) {
        found = true;
        t = time->GetSeconds();
        continue;
      }
      // The distance is measured from the previous note, not from the first. With a threshold of
      // 0.1, notes at 1.0, 1.08 and 1.16 form one chord, and a note at 1.3 belongs to the next.
      if (time->GetSeconds() - t > threshold) break;
      t = time->GetSeconds();
    }
    if (flow && rounds-- > 0) {
      // A mark before the chord: play goes on where it says.
      MCTime* at = flow->GetOwner() ? flow->GetOwner()->GetTime() : nullptr;
      if (at && *at > m_location) m_location = *at;
      UpdatePosition(flow);
      continue;
    }
    atEnd = !found;
    break;
  }
  MCTime windowEnd;
  if (atEnd) {
    MCTime last = MaxMeasureEnd(m_pConductor);
    t = last.GetSeconds() > m_location.GetSeconds() ? last.GetSeconds() : m_location.GetSeconds();
    // At the end the output is asked for without a time limit and told to finish, which releases
    // the notes that still sound.
    windowEnd = MCTime::TimeMax();
  } else {
    // The window reaches slightly past the chord's last note so that the note falls inside it. The
    // next step starts from there and does not find the same chord again.
    windowEnd = MCTime(t + 0.0005f);
  }
  m_windowBegin = m_location;
  m_windowEnd = atEnd ? MCTime(m_location.GetSeconds() + 0.0005f) : windowEnd;
  MCTime end = windowEnd;
  if (!atEnd) UnwrappedTime(end);
  int drained = 0;
  m_play.GetOutputEvents(end, atEnd ? 1 : 0, drained);
  m_location = atEnd ? MCTime(m_location.GetSeconds() + 0.0005f) : windowEnd;
  m_stepAtEnd = atEnd;
  // The time of the last note itself, without the small extra, which _StepAnnounce shows as the
  // position.
  m_stepChordEnd = MCTime(t);
}

// Applies its states synchronously in part, so Play calls it after leaving the engine's lock.
// After the last chord the position is brought back into the score and rewound if that is enabled.
void CSequence::_StepAnnounce() {
  if (m_stepAtEnd) {
    const MCTime last = MaxMeasureEnd(m_pConductor);
    if (last > MCTime::TimeZero() && m_location > last) m_location = last;
    m_meterLevelMgr.ResetLevels();
    if (AutoRewindEnabled())
      ApplyState(new SCPerform(SCPerform::kRewind), m_pPerformance);
    else
      ApplyState(new SCTime(1900, m_location), m_pPerformance, 1);
  } else {
    ApplyState(new SCTime(1900, m_stepChordEnd), m_pPerformance, 1);
  }
}

MCTime CSequence::GetStepRecordTime() {
  CSingleLock hold(&m_lock, TRUE);
  MCTime result = m_stepRecordTime;
  MCTime step = m_stepRecordDuration;
  step.SetMode(MCTime::kNormalized);
  MCTime next = m_stepRecordTime;
  next.SetMode(MCTime::kNormalized);
  next.SetTicks(next.GetTicks(kStepTicks) + step.GetTicks(kStepTicks), kStepTicks);
  const float value = next.GetSeconds();
  const float up = std::ceil(value);
  const float down = std::floor(value);
  // Three steps of a third are 33333 ticks each, 99999 together, which is 0.99999. That lies
  // within the snap distance of 1, so the position becomes exactly 1.0 and the error does not
  // build up from beat to beat.
  if (up - value <= kStepSnap)
    next.SetSeconds(up);
  else if (value - down <= kStepSnap)
    next.SetSeconds(down);
  m_stepRecordTime = next;
  m_location = next;
  return result;
}

MCTime CSequence::GetStepRecordDuration() {
  m_stepRecordDuration.SetMode(MCTime::kNormalized);
  return m_stepRecordDuration;
}

void CSequence::SetStepPlayThreshold(MCTime threshold) {
  if (!(threshold.GetSeconds() >= 0.001f)) threshold = MCTime(0.001f);
  m_stepPlayThreshold = threshold;
  // _StepPlay reads the threshold from the preferences at each step, so it is this saved value
  // that takes effect there.
  SaveFloatPreference(SEQ_SECTION_PLAY, "Step-play Threshold", threshold.GetSeconds());
}

// Takes the step length from the event chosen in the input mode. Types other than 37 and 66 leave
// the former length; a note without a duration gives 1.0. In a tuplet the first note found, or
// else a rest, is used with the tuplet's scaling applied.
void CSequence::_SetStepRecordValue() {
  const int type = SCMode::GetEventType();
  if (type != 37 && type != 66) return;
  ECBase* prototype = SCMode::GetEvent();
  if (type == 37) {
    MCTime* duration = prototype ? prototype->GetDuration() : nullptr;
    m_stepRecordDuration = duration ? *duration : MCTime(1.0f);
  } else if (auto* tuplet = dynamic_cast<ECTuplet*>(prototype)) {
    tuplet->Ref();
    if (ECBase* note = tuplet->GetDescendant(37, -1)) {
      if (MCTime* duration = note->GetDuration()) m_stepRecordDuration = tuplet->ScaleDuration(duration);
    } else if (auto* rest = dynamic_cast<ECRest*>(tuplet->GetDescendant(51, -1))) {
      MCTime value = ECRest::GetRestDuration(rest->GetRestType(), 0);
      m_stepRecordDuration = tuplet->ScaleDuration(&value);
    }
    tuplet->RemoveChildren(1);
    tuplet->Unref(1);
    // The tuplet has been released here, so the pointer is cleared to keep the common release
    // below from doing it a second time.
    prototype = nullptr;
  }
  if (prototype) {
    prototype->Ref();
    prototype->RemoveChildren(1);
    prototype->Unref(1);
  }
  m_stepRecordDuration.SetMode(MCTime::kNormalized);
}
