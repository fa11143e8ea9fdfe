/*
 * Turns a sequence's play list into time-stamped output events, one time window after another.
 * GetOutputEvents gathers a window's clocks, envelope data and play list entries, passes them
 * through the track's and the sequence's filters, converts their stamps, and sends what falls
 * before the requested end to m_output; the rest waits in m_pending. A pause moves waiting events
 * to m_paused, and PrepareToPlay brings them back, shifted by the length of the pause. An event
 * belongs to the one queue that holds it and is deleted once it is converted or dropped. Attach
 * must come before playing, since without a sequence the gathering methods return with nothing
 * added.
 */
#include "sequencer/CSeqPlay.h"

#include <algorithm>
#include <new>
#include <vector>

#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "portlane/CPortlane.h"
#include "sequencer/CSeqEvent.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqFlowControl.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/LCsqFilters.h"

namespace {

// Gives the first tempo envelope among the conductor staff's children, or null when a link on the
// way is missing, so a null conductor may be passed in.
ECTempoEnv* FindTempoEnv(ECConductor* conductor) {
  ECConductorStaff* staff = conductor ? conductor->GetConductorStaff() : nullptr;
  CTypedPtrList<MCEventList, ECBase*>* children = staff ? staff->GetChildren() : nullptr;
  if (!children) return nullptr;
  for (POSITION pos = children->GetHeadPosition(); pos;)
    if (auto* envelope = dynamic_cast<ECTempoEnv*>(children->GetNext(pos))) return envelope;
  return nullptr;
}

// The stamp for events that must go out at once: zero in absolute mode lies before any positive
// end that GetOutputEvents is asked for.
MCTime DeviceZero() {
  MCTime zero(0.0f);
  zero.SetMode(MCTime::kAbsolute);
  return zero;
}

// Reads as 0 without a portlane, which turns off the clock, start, stop and position messages
// below; they are made in mode 1 only.
unsigned SyncMode() {
  CPortlane* portlane = CPortlane::GetPortlane();
  return portlane ? (unsigned)portlane->GetSyncMode() : 0;
}

// Returns null when memory runs out, so callers test the result; an event returned belongs to the
// caller until it is put on a list.
CSeqEvent* TimingEvent(BYTE status, MCTime& time) {
  CSeqEvent* event = new (std::nothrow) CSeqEvent;
  if (!event) return nullptr;
  FCMidi message((DWORD)status);
  event->SetTimingEvent(message, time);
  return event;
}

// The performance's lock, then the engine's, for a scope.
class EngineLocks {
 public:
  // The engine's lock is built with FALSE, so the initialiser does not take it; taken there, it
  // would come before the performance's lock and break the order.
  explicit EngineLocks(CSequence* sequence)
      : m_perf(sequence->GetPerformance()), m_engine(&sequence->GetLock(), FALSE) {
    if (m_perf) m_perf->Lock();
    m_engine.Lock();
  }
  ~EngineLocks() {
    m_engine.Unlock();
    if (m_perf) m_perf->Unlock();
  }
  EngineLocks(const EngineLocks&) = delete;
  EngineLocks& operator=(const EngineLocks&) = delete;

 private:
  // Kept from the constructor, so the unlock goes to the same performance as the lock even if the
  // sequence lets go of it within the scope.
  ECPerformance* m_perf;
  CSingleLock m_engine;
};

}  // namespace

CSeqPlay::CSeqPlay() : m_pSequence(nullptr), m_bLeadInDone(0), m_nLeadInClocks(0), m_nClockCount(0) {}

// Detach empties the three queues but leaves m_output alone, so converted events that nobody took
// are freed here.
CSeqPlay::~CSeqPlay() {
  Detach();
  while (!m_output.IsEmpty()) delete m_output.RemoveHead();
}

void CSeqPlay::Attach(CSequence* sequence) { m_pSequence = sequence; }

void CSeqPlay::Detach() {
  FlushQueues();
  m_soundingNotes.clear();
  m_pSequence = nullptr;
}

void CSeqPlay::_CleanQueue(CSeqEventList& list) {
  while (!list.IsEmpty()) delete list.RemoveHead();
}

void CSeqPlay::FlushQueues() {
  _CleanQueue(m_pending);
  _CleanQueue(m_paused);
  _CleanQueue(m_work);
}

// The portlane's buffer time in absolute mode, zero without a portlane. A pause is measured as the
// difference between two of these readings.
MCTime CSeqPlay::_BufferClock() {
  CPortlane* portlane = CPortlane::GetPortlane();
  MCTime clock;
  clock.SetMSec(portlane ? (LONG)portlane->GetBufferTime() : 0);
  clock.SetMode(MCTime::kAbsolute);
  return clock;
}

// MIDI clocks run at 24 to a quarter note: with a play start of 4.0, clock 12 stands at 4.5. Each
// time is computed from the count, not added to the one before, so rounding errors do not pile up.
MCTime CSeqPlay::_ClockTime(int n) {
  MCTime start = m_pSequence ? m_pSequence->GetPlayStart() : MCTime(0.0f);
  return MCTime(start.GetSeconds() + (float)n / 24.0f);
}

// ---------------------------------------------------------------------------
// Filters

void CSeqPlay::ProcessEventList(CSeqEventList& list, unsigned long flags) {
  if (!m_pSequence) return;
  // What the filters add is gathered apart and joined at the end; added to the list at once, it
  // would be walked and filtered a second time.
  CSeqEventList added;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    CSeqEvent* event = list.GetNext(pos);
    DCsqTrack* track = event ? event->GetTrack() : nullptr;
    if (!track) continue;
    // Events of an inactive track stay on the list, marked and unfiltered: GetOutputEvents does
    // not convert them but still reports them to the meters and highlights.
    if (!track->IsActive() && !m_pSequence->IgnoreTrackStates()) {
      event->SetMuted(1);
      continue;
    }
    MCVoiceTrack& word = event->GetVoiceTrack();
    const unsigned voice = word.IsConverted() ? 15u : word.GetVoice();
    LCsqMakeNoteOff noteOffMaker;
    m_filterChain.RemoveAll();
    track->GetFilterList(m_filterChain, voice, flags);
    // The place in the chain matters: what this filter adds passes the sequence's filters after
    // it, but not the track's filters before it.
    m_filterChain.AddTail(&noteOffMaker);
    m_pSequence->GetFilterList(m_filterChain, flags);
    _ProcessEvent(event, m_filterChain, added);
    // The chain holds a pointer to noteOffMaker, which dies at the end of this pass, so it must be
    // emptied first.
    m_filterChain.RemoveAll();
  }
  while (!added.IsEmpty()) list.AddTail(added.RemoveHead());
}

// Runs one event through the chain, with additions growing the pass from filter to filter. If two
// filters each add one event for each they see, the pass grows from 1 to 2 to 4, and three events
// end up in added.
void CSeqPlay::_ProcessEvent(CSeqEvent* event, CTypedPtrList<CObList, LCBase*>& chain, CSeqEventList& added) {
  m_filterIn.RemoveAll();
  m_filterIn.AddTail(event);
  for (POSITION pos = chain.GetHeadPosition(); pos;) {
    auto* filter = dynamic_cast<LCsqBase*>(chain.GetNext(pos));
    if (!filter || !filter->IsEnabled()) continue;
    // Every event the pass holds when the filter starts goes through it;
    // what it adds joins the pass for the filters after it.
    m_filterOut.RemoveAll();
    for (POSITION at = m_filterIn.GetHeadPosition(); at;) filter->ProcessEvent(m_filterIn.GetNext(at), m_filterOut);
    while (!m_filterOut.IsEmpty()) m_filterIn.AddTail(m_filterOut.RemoveHead());
  }
  // Additions join at the tail only, so the head is still the original. Left in, it would land on
  // two lists and be deleted twice.
  m_filterIn.RemoveHead();  // the event itself stays in the caller's list
  while (!m_filterIn.IsEmpty()) added.AddTail(m_filterIn.RemoveHead());
}

// ---------------------------------------------------------------------------
// Windows

void CSeqPlay::_GetTimingEvents(MCTime& end, CSeqEventList& list) {
  if (SyncMode() != 1 || !m_pSequence || m_pSequence->TestState(CSequence::kMidiWriting)) return;
  for (;;) {
    MCTime at = _ClockTime(m_nClockCount);
    // A clock exactly at the end is left to the next window, so neighbouring windows neither
    // repeat nor skip one.
    if (!(at < end)) break;
    CSeqEvent* clock = TimingEvent(0xF8, at);
    // Leaves the count as it is, so the clock that could not be made is tried again in the next
    // window.
    if (!clock) break;
    list.AddHead(clock);
    // The count lives on between windows, which is what carries the clock stream on from where the
    // last window left it.
    ++m_nClockCount;
  }
}

// Returns 1 while the lead-in takes up the window, which makes GetOutputEvents leave the score
// alone, and 0 when there is no lead-in to send or it is over.
int CSeqPlay::_GetLeadInTimingEvents(CSeqEventList& list) {
  if (!m_pSequence || SyncMode() != 1 || m_pSequence->TestState(CSequence::kMidiWriting) || m_bLeadInDone) return 0;
  while (m_nClockCount < m_nLeadInClocks) {
    MCTime at = _ClockTime(m_nClockCount);
    // A nonzero result means the clock lies outside this window; it stays uncounted and waits for
    // a later one.
    if (m_pSequence->TimeInCurrentWindow(&at) != 0) break;
    if (CSeqEvent* clock = TimingEvent(0xF8, at)) list.AddTail(clock);
    // Counted even when the event could not be made, so that the lead-in still comes to its end.
    ++m_nClockCount;
    if (m_nClockCount == m_nLeadInClocks) {
      const MCTime& location = m_pSequence->GetLocation();
      const bool fromStart = location == MCTime::TimeZero() || location == MCTime::TimeNull();
      // The last lead-in clock brings MIDI Start (0xFA) when playing from the beginning, or
      // Continue (0xFB) from elsewhere, at the same time. With 48 lead-in clocks, that is the one
      // numbered 47.
      if (CSeqEvent* start = TimingEvent(fromStart ? 0xFA : 0xFB, at)) list.AddTail(start);
      m_nClockCount = 0;
      m_nLeadInClocks = 0;
      m_bLeadInDone = 1;
      break;
    }
  }
  return 1;
}

// Walks the play list from the play position and returns the flow control that stopped the walk,
// or null. The position is left on the first entry not yet taken, where the next window goes on.
DCsqFlowControl* CSeqPlay::_GetCurrentWindowEvents(CSeqEventList& list) {
  CSequence* sequence = m_pSequence;
  if (!sequence || sequence->TestState(CSequence::kRecordLeadInState | CSequence::kWaitingForClock)) return nullptr;
  const MCTime begin = sequence->GetCurrentWindowBegin();
  MCTime end = sequence->GetCurrentWindowEnd();
  DCsqFlowControl* stop = nullptr;
  // Play list events wait here so that clocks and envelope data come ahead of them in the caller's
  // list.
  CSeqEventList work;
  // A walk passes no more entries than the list holds.
  int steps = sequence->GetPlayListCount();
  // A chunk of a MIDI file of one track passes over the other tracks' entries.
  while (DCsqBase* data = sequence->_SkipToWriteEntry()) {
    if (steps-- < 0) break;
    ECBase* element = data->GetOwner();
    MCTime* time = element ? element->GetTime() : nullptr;
    if (!time || *time < begin) {
      sequence->_AdvancePlayPosition();
      continue;
    }
    // The window is half open: an entry exactly at its end is not passed, and is found again by
    // the next window.
    if (*time >= end) break;
    if (data->GetClassType() == DataFlowControl) {
      if (sequence->IgnoreFlowControl()) {
        sequence->_AdvancePlayPosition();
        continue;
      }
      auto* mark = dynamic_cast<ECFlowControl*>(element);
      const int type = mark ? mark->GetFlowControlType() : -1;
      // For these types the play position already stands behind the mark when the caller hands it
      // to UpdatePosition; for the others it still stands on the mark.
      if (type == 0 || (type >= 13 && type <= 17) || type == 19) sequence->_AdvancePlayPosition();
      stop = static_cast<DCsqFlowControl*>(data);
      end = *time;
      // The sequence's own window is cut as well, so clocks and envelopes stop at the mark. With a
      // window from 4.0 to 5.0 and a mark at 4.5, this round covers 4.0 to 4.5 only.
      sequence->GetCurrentWindowEnd() = end;
      break;
    }
    data->GetEventData(work, sequence);
    sequence->_AdvancePlayPosition();
  }
  _GetTimingEvents(end, list);
  // An empty window (stopped at a mark at its begin) has no envelope part.
  ECConductor* conductor = begin < end ? sequence->GetConductor() : nullptr;
  if (conductor) {
    MCTime from = begin;
    for (int kind = DCsqTrack::kConductorStaff; kind <= DCsqTrack::kWaveTrack; ++kind) {
      const int count = conductor->GetMaxTrackNumber(kind);
      for (int number = 1; number <= count; ++number) {
        ECTrack* track = conductor->GetTrack(kind, number, 0);
        auto* data = track ? dynamic_cast<DCsqTrack*>(track->GetData(0, 0)) : nullptr;
        if (data) data->GetEnvelopeData(from, end, list);
      }
    }
  }
  while (!work.IsEmpty()) list.AddTail(work.RemoveHead());
  return stop;
}

void CSeqPlay::_ReportEvent(CSeqEvent* event) {
  if (event->GetDataType() != CSeqEvent::kMidi && event->GetDataType() != CSeqEvent::kNote) return;
  FCMidi& midi = event->GetMidiData();
  MCVoiceTrack& word = event->GetVoiceTrack();
  // The track number sits above the low four bits of the word: 0x35 gives track 3. A converted
  // word is reported under 2047 instead.
  const unsigned track = word.IsConverted() ? 2047u : (unsigned)(word.GetValue() >> 4);
  MCTime stamp = event->GetTimeStamp();
  const LONG ms = stamp.GetMSec();
  // A negative time would wrap to a huge unsigned one, so it counts as zero.
  const DWORD time = ms > 0 ? (DWORD)ms : 0;
  if (event->GetDataType() == CSeqEvent::kNote) {
    m_pSequence->GetMeterLevelMgr()->SetMeterLevel(track, midi.GetDataByte2(), time);
  } else if (midi.IsNoteOn()) {
    m_pSequence->GetMeterLevelMgr()->SetMeterLevel(track, midi.GetDataByte2(), time);
    m_pSequence->GetHighlightMgr()->SetHighlightOn(event->GetBaseEvent(), time);
  } else if (midi.IsNoteOff()) {
    m_pSequence->GetHighlightMgr()->SetHighlightOff(event->GetBaseEvent(), time);
  }
}

void CSeqPlay::_TakeWavePlayer(CSeqEvent* event) {
  if (event->GetDataType() != CSeqEvent::kWaveParam) return;
  MD_WaveParams* params = event->GetWaveParams();
  // A player already set is kept, and without a base event there is no key to look one up by.
  if (!params || !params->file || params->player || !event->GetBaseEvent()) return;
  params->player = m_pSequence->GetWavePrefetchMgr()->GetWavePlayObj(event->GetBaseEvent(), 1);
}

// Adds the events before end to m_output, which stays this object's own list and is not emptied
// here. With finish set, no new window is read: only queued events go out, and drained becomes 1
// once none is left waiting.
MD_EventList& CSeqPlay::GetOutputEvents(MCTime& end, int finish, int& drained) {
  CSequence* sequence = m_pSequence;
  if (!sequence) return m_output;
  // The performance's lock comes first, then the engine's (the caller
  // usually holds both already; both let their holder enter again).
  EngineLocks hold(sequence);
  const bool writing = sequence->TestState(CSequence::kMidiWriting) != 0;
  const bool stepping = sequence->TestState(CSequence::kStepPlaying) != 0;
  // The players of the clips ahead are prepared from the window's begin on
  // (the metronome's window has no clips).
  const bool waves = !writing && this == sequence->GetPlaySequencer();
  if (waves && !finish) sequence->GetWavePrefetchMgr()->DoPrefetch(sequence->m_windowBegin, 0);
  if (!finish) {
    // A window stops at no more flow controls and tempo points than the
    // play list and the tempo map hold.
    int rounds = sequence->GetPlayListCount() + 2;
    if (ECTempoEnv* tempos = FindTempoEnv(sequence->GetConductor())) rounds += tempos->GetPointCount();
    // Each round handles one piece of the window. A flow control or a tempo point ends a piece,
    // and the next round takes up what remains.
    while (rounds-- > 0) {
      CSeqEventList list;
      DCsqFlowControl* flow = nullptr;
      ECEnvPoint* cut = nullptr;
      if (!_GetLeadInTimingEvents(list)) {
        if (!writing && !stepping) {
          if (ECTempoEnv* tempos = FindTempoEnv(sequence->GetConductor())) {
            // A tempo point on the window's begin counts too (a window
            // boundary often falls on one), unless its tempo is in force.
            MCTime& begin = sequence->GetCurrentWindowBegin();
            ECEnvPoint* point = tempos->GetPointAfterEqual(begin);
            if (point && point->GetTime() && *point->GetTime() == begin &&
                point->GetValue() / 60.0f == sequence->GetScoreSpeed())
              point = tempos->GetPointAfter(begin);
            MCTime* at = point ? point->GetTime() : nullptr;
            if (at && *at < sequence->GetCurrentWindowEnd()) {
              // Ending the piece at the tempo point keeps one tempo within it, so its stamps can
              // be converted with a single speed.
              sequence->GetCurrentWindowEnd() = *at;
              cut = point;
            }
          }
        }
        flow = _GetCurrentWindowEvents(list);
        unsigned long flags = kWindowFlags;
        if (!sequence->IgnoreFilters()) flags |= kOutputPreferences;
        ProcessEventList(list, flags);
      }
      for (POSITION pos = list.GetHeadPosition(); pos;) {
        CSeqEvent* event = list.GetNext(pos);
        // Stamps are converted before the position or the tempo anchor moves below, while the
        // piece they were gathered for is still the current one.
        if (writing || stepping)
          sequence->UnwrappedTime(event->GetTimeStamp());
        else
          sequence->AbsoluteTime(event->GetTimeStamp());
      }
      while (!list.IsEmpty()) m_work.AddTail(list.RemoveHead());
      // A mark that stopped the walk lies before the tempo point, as the window was already cut
      // there. It goes first, and the next round looks for the tempo point anew.
      if (flow) {
        sequence->UpdatePosition(flow);
        if (sequence->TestState(CSequence::kRecordLeadInState)) break;
        continue;
      }
      if (cut) {
        sequence->_ReanchorAtTempo(cut);
        continue;
      }
      break;
    }
    // Wave players are prepared by the wave prefetch, which joins here.
  }
  while (!m_pending.IsEmpty()) m_work.AddTail(m_pending.RemoveHead());
  while (!m_work.IsEmpty()) {
    CSeqEvent* event = m_work.RemoveHead();
    // An event exactly at the end waits: with an end of 10.0, one at 9.9 goes out and one at 10.0
    // returns to m_pending.
    if (!(event->GetTimeStamp() < end)) {
      m_pending.AddTail(event);
      continue;
    }
    if (!event->IsMuted()) {
      // A clip takes its prepared player, if there is one by now; the wave
      // output prepares one itself otherwise.
      if (waves) _TakeWavePlayer(event);
      event->ConvertData(m_output, 0);
    }
    if (!writing) _ReportEvent(event);
    delete event;
  }
  // Only when the last waiting event has gone are the lead-in and clock counters cleared for the
  // next start.
  if (finish && m_pending.IsEmpty()) {
    drained = 1;
    m_bLeadInDone = 0;
    m_nLeadInClocks = 0;
    m_nClockCount = 0;
  }
  return m_output;
}

// ---------------------------------------------------------------------------
// State at a position

void CSeqPlay::_GetCurrentStateEvents(MCTime& position, CSeqEventList& list) {
  // Used without a null check: GetOutputState has already made sure of a sequence.
  CSequence* sequence = m_pSequence;
  if (ECConductor* conductor = sequence->GetConductor()) {
    for (int kind = DCsqTrack::kConductorStaff; kind <= DCsqTrack::kWaveTrack; ++kind) {
      const int count = conductor->GetMaxTrackNumber(kind);
      for (int number = 1; number <= count; ++number) {
        ECTrack* track = conductor->GetTrack(kind, number, 0);
        auto* data = track ? dynamic_cast<DCsqTrack*>(track->GetData(0, 1)) : nullptr;
        if (!data) continue;
        if (!data->GetSequence()) data->SetSequence(sequence);
        data->GetStateData(position, list);
      }
    }
  }
  if (SyncMode() == 1 && !sequence->TestState(CSequence::kMidiWriting)) {
    // MIDI's song position counts sixteenths, 0.25 each, in 14 bits sent low seven first. Position
    // 50.0 gives 200, sent as 0x48 and 0x01.
    const int value = (int)(position.GetSeconds() / 0.25f);
    FCMidi pointer((DWORD)0xF2 | ((DWORD)(value & 0x7F) << 8) | ((DWORD)((value >> 7) & 0x7F) << 16));
    CSeqEvent* event = new (std::nothrow) CSeqEvent;
    if (event) {
      event->SetTimingEvent(pointer, position);
      list.AddTail(event);
    }
  }
}

// Adds to m_output the events that set up the state at a position, all stamped to go out at once.
MD_EventList& CSeqPlay::GetOutputState(MCTime& position) {
  CSequence* sequence = m_pSequence;
  if (!sequence) return m_output;
  // The caller holds the performance's lock (it reads the score); taking it
  // here could come after the engine's lock a caller holds, against the order.
  CSingleLock hold(&sequence->GetLock(), TRUE);
  // While a stop or a pause drains, the note-offs and pedal releases it
  // queued are still to go out: only the working list is dropped.
  if (sequence->TestState(CSequence::kStopping | CSequence::kPausing))
    _CleanQueue(m_work);
  else
    FlushQueues();
  _GetCurrentStateEvents(position, m_work);
  ProcessEventList(m_work, kStateFlags);
  const MCTime now = DeviceZero();
  while (!m_work.IsEmpty()) {
    CSeqEvent* event = m_work.RemoveHead();
    // The filters have seen the stamps of the position; from here on the events only need to go
    // out without delay.
    event->SetTimeStamp(const_cast<MCTime&>(now));
    event->ConvertData(m_output, 0);
    delete event;
  }
  return m_output;
}

// ---------------------------------------------------------------------------
// Start, stop and pause

void CSeqPlay::PrepareToPlay() {
  if (!m_paused.IsEmpty()) {
    // Waiting events move on by the length of the pause: paused at clock 10.0 and resumed at 14.5,
    // an event due at 11.0 is now due at 15.5.
    const float pause = _BufferClock().GetSeconds() - m_pauseClock.GetSeconds();
    while (!m_paused.IsEmpty()) {
      CSeqEvent* event = m_paused.RemoveHead();
      MCTime& stamp = event->GetTimeStamp();
      // Assigning a fresh time replaces the mode too, so it is saved and put back.
      const BYTE mode = stamp.GetMode();
      stamp = MCTime(stamp.GetSeconds() + pause);
      stamp.SetMode(mode);
      m_pending.AddTail(event);
    }
  }
  const MCTime lead = m_pSequence ? m_pSequence->GetLeadInTime() : MCTime(0.0f);
  // Rounded down to whole clocks: a lead-in of 2.0 gives 48.
  m_nLeadInClocks = (int)(lead.GetSeconds() * 24.0f);
  m_nClockCount = 0;
  m_bLeadInDone = 0;
}

// The order counts: _PrepareToStop sweeps m_pending, so pedal releases queued before it would be
// dropped along with the other events.
void CSeqPlay::PrepareToStop() {
  _PrepareToStop(1);
  _PreparePedalOff();
}

// Unlike a stop, this keeps the events still to come in m_paused for PrepareToPlay.
void CSeqPlay::PrepareToPause() {
  _PrepareToStop(0);
  _PreparePedalOff();
}

void CSeqPlay::_SortList(CSeqEventList& list) {
  std::vector<CSeqEvent*> events;
  while (!list.IsEmpty()) events.push_back(list.RemoveHead());
  // A stable sort keeps events of equal time in their queued order, on which the pairing of
  // note-ons and note-offs in _TransferEvent depends.
  std::stable_sort(events.begin(), events.end(),
                   [](CSeqEvent* a, CSeqEvent* b) { return a->GetTimeStamp() < b->GetTimeStamp(); });
  for (CSeqEvent* event : events) list.AddTail(event);
}

// Returns 1 only for a note-off whose note-on is not in the queue before it, meaning the note-on
// has already gone out. For a queue of off, on, off on one key, the first off gives 1, the on is
// recorded, and the second off cancels that record and gives 0.
int CSeqPlay::_TransferEvent(CSeqEvent* event) {
  if (event->GetDataType() != CSeqEvent::kMidi) return 0;
  FCMidi& midi = event->GetMidiData();
  const int key = midi.GetDataByte1();
  if (midi.IsNoteOn()) {
    m_soundingNotes.push_front(NoteRecord{event->GetVoiceTrack(), key});
    return 0;
  }
  if (!midi.IsNoteOff()) return 0;
  for (auto it = m_soundingNotes.begin(); it != m_soundingNotes.end(); ++it) {
    // The key alone is not enough: two voices may hold the same key, and each needs its own
    // note-off.
    if (it->word == event->GetVoiceTrack() && it->key == key) {
      m_soundingNotes.erase(it);
      return 0;
    }
  }
  return 1;
}

void CSeqPlay::_PrepareToStop(int stop) {
  // Also drops what an earlier pause kept, so a stop after a pause leaves nothing to resume.
  _CleanQueue(m_paused);
  _CleanQueue(m_work);
  // PrepareToPlay measures the length of the pause from this reading.
  if (!stop) m_pauseClock = _BufferClock();
  while (!m_pending.IsEmpty()) m_paused.AddTail(m_pending.RemoveHead());
  _SortList(m_paused);
  m_soundingNotes.clear();
  const MCTime now = DeviceZero();
  // Events to keep are set aside, since putting them back on m_paused here would keep the loop
  // from ending.
  CSeqEventList kept;
  while (!m_paused.IsEmpty()) {
    CSeqEvent* event = m_paused.RemoveHead();
    if (_TransferEvent(event)) {
      // The note sounds now: its note-off goes out at once.
      event->SetTimeStamp(const_cast<MCTime&>(now));
      m_pending.AddTail(event);
    } else if (stop) {
      delete event;
    } else {
      kept.AddTail(event);
    }
  }
  while (!kept.IsEmpty()) m_paused.AddTail(kept.RemoveHead());
  m_soundingNotes.clear();
  if (SyncMode() == 1) {
    MCTime at = now;
    // MIDI Stop (0xFC) joins at the tail, behind the note-offs just queued.
    if (CSeqEvent* event = TimingEvent(0xFC, at)) m_pending.AddTail(event);
  }
}

void CSeqPlay::_PreparePedalOff() {
  CSequence* sequence = m_pSequence;
  ECConductor* conductor = sequence ? sequence->GetConductor() : nullptr;
  if (!conductor) return;
  MCTime at = _BufferClock();
  // The device clock is turned into the sequence's own time, in which the staffs are asked about
  // their pedals.
  sequence->NormalizeTime(at);
  const int count = conductor->GetMaxTrackNumber(DCsqTrack::kStaff);
  for (int number = 1; number <= count; ++number) {
    ECTrack* track = conductor->GetTrack(DCsqTrack::kStaff, number, 0);
    if (auto* staff = track ? dynamic_cast<DCsqStaff*>(track->GetData(0, 0)) : nullptr)
      staff->GetSustainPedalOffData(at, m_work);
  }
  ProcessEventList(m_work, kStateFlags);
  const MCTime now = DeviceZero();
  while (!m_work.IsEmpty()) {
    // Taking from the tail and adding at the head keeps the order and puts the pedal releases in
    // front: A, B before a waiting N gives A, B, N.
    CSeqEvent* event = m_work.RemoveTail();
    event->SetTimeStamp(const_cast<MCTime&>(now));
    m_pending.AddHead(event);
  }
}

// ---------------------------------------------------------------------------
// End of a written stream

MD_EventList& CSeqPlay::EndStream(const MCTime& at) {
  while (!m_pending.IsEmpty()) {
    CSeqEvent* event = m_pending.RemoveHead();
    // Of the waiting events, only unmuted note-offs are still written, so notes already begun get
    // their end; the rest are dropped.
    if (event->GetDataType() == CSeqEvent::kMidi && event->GetMidiData().IsNoteOff() && !event->IsMuted()) {
      // Only later stamps are pulled back: with an end at 8.0, a note-off at 9.5 moves to 8.0 and
      // one at 7.0 stays.
      if (at < event->GetTimeStamp()) event->SetTimeStamp(const_cast<MCTime&>(at));
      event->ConvertData(m_output, 0);
    }
    delete event;
  }
  return m_output;
}

// Takes a track's events off all three queues, so none keeps pointing to it. Its waiting note-offs
// are sent first, as the notes would otherwise sound on.
void CSeqPlay::ReleaseTrack(DCsqTrack* track) {
  if (!track) return;
  const MCTime now = DeviceZero();
  for (CSeqEventList* list : {&m_pending, &m_paused, &m_work}) {
    for (POSITION pos = list->GetHeadPosition(); pos;) {
      // GetNext moves pos on, so the event's own place is kept for RemoveAt, and the walk goes on
      // from a node that is still linked.
      const POSITION at = pos;
      CSeqEvent* event = list->GetNext(pos);
      if (!event || event->GetTrack() != track) continue;
      // A paused note was released when the pause began.
      if (list == &m_pending && !event->IsMuted() && event->GetDataType() == CSeqEvent::kMidi &&
          event->GetMidiData().IsNoteOff()) {
        event->SetTimeStamp(const_cast<MCTime&>(now));
        event->ConvertData(m_output, 0);
      }
      list->RemoveAt(at);
      delete event;
    }
  }
}

// The events themselves stay queued and still go out on time, note-offs included; only their link
// back to the element is cut.
void CSeqPlay::ForgetElement(ECBase* element) {
  if (!element) return;
  for (CSeqEventList* list : {&m_pending, &m_paused, &m_work}) {
    for (POSITION pos = list->GetHeadPosition(); pos;) {
      CSeqEvent* event = list->GetNext(pos);
      if (event && event->GetBaseEvent() == element) event->SetBaseEvent(nullptr);
    }
  }
}
