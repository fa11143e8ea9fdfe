// CSeqPlay: the output window of the engine. For every window of device time
// it walks the engine's play list over the window, collects the events of
// the elements and of the tracks' envelopes (and the MIDI clock while this
// system is the clock master), runs each through the filter chain of its
// track, turns the due ones into device events and keeps back those beyond
// the window. At a stop or pause it keeps the note-offs of the notes that
// sound and the pedal releases so that they drain; after a locate it gives
// the state of the outputs at a position.
#pragma once

#include <list>

#include "kernwood/spine/MCTime.h"
#include "platform/collections.h"
#include "platform/object.h"
#include "portlane/CMDEventData.h"
#include "sequencer/DCsqBase.h"

class CSequence;
class DCsqFlowControl;
class DCsqTrack;
class LCBase;

class CSeqPlay : public CObject {
 public:
  // Filter flags of the chain: the track's and the voice's filters, the
  // engine's output filters, the engine's output preference filter.
  enum : unsigned long {
    kTrackFilters = 0x1,
    kVoiceFilters = 0x2,
    kEngineOutputFilters = 0x8,
    kOutputPreferences = 0x20,
    kWindowFlags = 0x0B,
    kStateFlags = 0x2B,
  };

  CSeqPlay();
  ~CSeqPlay() override;
  CSeqPlay(const CSeqPlay&) = delete;
  CSeqPlay& operator=(const CSeqPlay&) = delete;

  virtual void Attach(CSequence* sequence);
  // Drops every queued event; the engine becomes null.
  virtual void Detach();
  // Before a start: a resumed pause moves its held events on by the pause
  // length; the count-in clocks are counted afresh.
  virtual void PrepareToPlay();
  // Keeps only the note-offs of the notes that sound (sent at once), the
  // pedal releases and, as clock master, the MIDI stop.
  virtual void PrepareToStop();
  // As a stop, but the rest of the queue is held for the resume.
  virtual void PrepareToPause();
  virtual void FlushQueues();
  // Takes the performance's lock, then the engine's.
  // The device events due before end (device time; unwrapped while a MIDI
  // file is written or in step play). With finish 1 no new events are
  // made, and drained is set to 1 once nothing is pending. The list is this
  // object's; the device layer's PlayBuffer takes the events out of it.
  virtual MD_EventList& GetOutputEvents(MCTime& end, int finish, int& drained);
  // The device events (time 0) that put the outputs into the state of the
  // score at the position. Takes the engine's lock; the caller holds the
  // performance's lock first, as for every read of the score. While a stop
  // or a pause drains, the note-offs and pedal releases still due are kept.
  virtual MD_EventList& GetOutputState(MCTime& position);

  // Runs every event of the list through its filter chain; events the
  // filters add are appended to the list.
  void ProcessEventList(CSeqEventList& list, unsigned long flags);

  // Events waiting for a later window, and events held by a pause.
  int GetPendingCount() const { return (int)m_pending.GetCount(); }
  int GetPausedCount() const { return (int)m_paused.GetCount(); }
  MD_EventList& GetOutput() { return m_output; }
  // Ends a stream that is cut short (a MIDI file written): the note-offs
  // still pending go out at the time, no later than their own; every other
  // pending event is dropped.
  MD_EventList& EndStream(const MCTime& at);
  // An element left the score: the events made from it keep no pointer to
  // it (they still go out, so no note is left sounding).
  void ForgetElement(ECBase* element);
  // A track is removed: the note-offs of its notes that sound go out at
  // once (converted while the track's engine data still lives), and every
  // other event of the track is dropped, so that no queued event keeps a
  // pointer to the track.
  void ReleaseTrack(DCsqTrack* track);

 protected:
  struct NoteRecord {
    MCVoiceTrack word;
    int key;
  };

  // The events of the window; the flow control where the window stopped, or null.
  DCsqFlowControl* _GetCurrentWindowEvents(CSeqEventList& list);
  void _GetTimingEvents(MCTime& end, CSeqEventList& list);
  int _GetLeadInTimingEvents(CSeqEventList& list);
  void _GetCurrentStateEvents(MCTime& position, CSeqEventList& list);
  void _ProcessEvent(CSeqEvent* event, CTypedPtrList<CObList, LCBase*>& chain, CSeqEventList& added);
  void _PrepareToStop(int stop);
  void _PreparePedalOff();
  // 1 for a note-off whose note-on is not ahead of it in the queue.
  int _TransferEvent(CSeqEvent* event);
  static void _CleanQueue(CSeqEventList& list);
  static void _SortList(CSeqEventList& list);
  // Reports a due event to the highlight and meter-level mailboxes.
  void _ReportEvent(CSeqEvent* event);
  // The time of MIDI clock n (normalised).
  MCTime _ClockTime(int n);
  // A clip's wave event takes the player prepared for it, which the device
  // event then owns.
  void _TakeWavePlayer(CSeqEvent* event);
  // The buffer time of the device layer, in device seconds (mode 1).
  static MCTime _BufferClock();

  CSequence* m_pSequence;
  CSeqEventList m_pending;
  CSeqEventList m_paused;
  CSeqEventList m_work;
  MD_EventList m_output;
  std::list<NoteRecord> m_soundingNotes;
  CSeqEventList m_filterIn;
  CSeqEventList m_filterOut;
  CSeqEventList m_processed;
  CTypedPtrList<CObList, LCBase*> m_filterChain;
  MCTime m_pauseClock;
  int m_bLeadInDone;
  int m_nLeadInClocks;
  int m_nClockCount;
};
