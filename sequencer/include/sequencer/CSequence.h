// CSequence: the performance engine of one document. This part holds the
// engine's settings and state words, its binding to a performance, the play
// list of engine data in time order and the engine's archive.
#pragma once

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernwood/registry/LCBase.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"
#include "platform/collections.h"
#include "platform/object.h"
#include "platform/sync.h"
#include "sequencer/CHighlightMgr.h"
#include "sequencer/CMidiRecorder.h"
#include "sequencer/CMidiScoreMgr.h"
#include "sequencer/CSeqMetronome.h"
#include "sequencer/CSeqPlay.h"
#include "sequencer/CWaveMgrs.h"
#include "sequencer/DCsqBase.h"
#include "sequencer/LCsqFilters.h"
#include "sequencer/MCSharedLocation.h"

class DCsqFlowControl;
class ECBase;
class ECConductor;
class ECEnvPoint;
class SCBase;
class SCCommand;
class CCAdd;
class CCAddKey;
class CCAddMeter;
class CCBase;
class CCEdit;
class CCEditDuration;
class CCEditGraph;
class CCRemove;
class CCRemoveKey;
class CCRemoveMeter;
class SCMaster;
class SCTrack;
class LCsqBase;
class ECPerformance;

class CSequence : public CObject {
 public:
  // Option bits (m_options).
  enum : unsigned {
    kAutoRewind = 0x1,
    kAutoSendPrestart = 0x2,
    kStepMode = 0x4,
    kLoopRegion = 0x8,
    kPlayRegion = 0x10,
    kRecordRegion = 0x20,
    kRecordReplace = 0x40,
    kRecordLeadIn = 0x80,
    kLoopRecordLeadIn = 0x100,
    kLoopRecordSameTrack = 0x200,
    kLoopRecordAutoMute = 0x400,
    kFileInit = 0x800,
    kIgnoreTrackStates = 0x1000,
    kIgnoreFilters = 0x2000,
    kIgnoreFlowControl = 0x4000,
    kIgnorePrestart = 0x8000,
    kExternalStart = 0x10000,
    kExternalContinue = 0x20000,
    kAutoStop = 0x80000,
    kAutoMute = 0x100000,
    kDefaultOptions = 0x181083,
  };
  // State bits (m_state, GetState, TestState).
  enum : unsigned {
    kStopped = 0x1,
    kStopping = 0x2,
    kPaused = 0x4,
    kPausing = 0x8,
    kPlaying = 0x10,
    kFastForward = 0x40,
    kStepPlaying = 0x100,
    kWaitingForClock = 0x200,
    kRecordIdle = 0x1000,
    kRecordPaused = 0x4000,
    kRecording = 0x10000,
    kStepRecording = 0x20000,
    kRecordLeadInState = 0x40000,
    kMidiWriting = 0x1000000,
    kPlayGroup = 0x35F,
    kRecordGroup = 0x75000,
  };
  // The track number that stands for every track while a MIDI file is written.
  enum { kAllTracks = 2046 };

  CSequence();
  ~CSequence() override;
  CSequence(const CSequence&) = delete;
  CSequence& operator=(const CSequence&) = delete;

  // Binds the engine to a performance and its conductor (null keeps the
  // performance read from the archive).
  void Attach(ECPerformance* performance);
  // Unbinds the engine; the play-list pointers become null.
  void Detach();

  // The performance, conductor, play-list head and tail as object references,
  // then the engine's settings. A play list read back that does not check out
  // is rebuilt from the element tree.
  void Serialize(CArchive& ar) override;

  // State notifications of the performance (the document forwards each,
  // with the state object as the hint).
  void OnUpdate(long code, SCBase* hint);
  void OnTrackState(long code, SCTrack* state);
  void OnMasterState(long code, SCMaster* state);

  // The embedded parts.
  CSeqPlay* GetPlaySequencer() { return &m_play; }
  CSeqMetronome* GetMetronome() { return &m_metronome; }
  CMeterLevelMgr* GetMeterLevelMgr() { return &m_meterLevelMgr; }
  CHighlightMgr* GetHighlightMgr() { return &m_highlightMgr; }
  // Signalled while the engine is at rest.
  CEvent& GetStoppedEvent() { return m_hStopped; }

  // State.
  int TestState(unsigned mask) const { return (m_state & mask) ? 1 : 0; }
  unsigned GetState() const { return m_state; }
  unsigned GetOptions() const { return m_options; }
  // Clocks counted towards the next measurement of an external clock.
  int GetSyncCount() {
    CSingleLock hold(&m_lock, TRUE);
    return m_syncCount;
  }
  unsigned long GetFlowState() const { return m_flowState; }
  void SetFlowState(unsigned long state) { m_flowState = state; }
  int GetPerformTag() const { return m_nPerformTag; }
  int GetRecordTag() const { return m_nRecordTag; }

  // Options.
  int LoopRegionEnabled() const;
  void EnableLoopRegion(int on);
  int PlayRegionEnabled() const;
  void EnablePlayRegion(int on);
  int RecordRegionEnabled() const;
  void EnableRecordRegion(int on);
  int LoopRecordSameTrackEnabled() const { return (m_options & kLoopRecordSameTrack) ? 1 : 0; }
  void EnableLoopRecordSameTrack(int on) { SetOption(kLoopRecordSameTrack, on); }
  // The MIDI-file options read 0 outside MIDI-file writing.
  int IgnoreTrackStates() const { return WritingOption(kIgnoreTrackStates); }
  void SetIgnoreTrackStates(int on) { SetOption(kIgnoreTrackStates, on); }
  int IgnoreFilters() const { return WritingOption(kIgnoreFilters); }
  void SetIgnoreFilters(int on) { SetOption(kIgnoreFilters, on); }
  int IgnoreFlowControl() const { return WritingOption(kIgnoreFlowControl); }
  void SetIgnoreFlowControl(int on) { SetOption(kIgnoreFlowControl, on); }
  int IgnorePrestart() const { return WritingOption(kIgnorePrestart); }
  void SetIgnorePrestart(int on) { SetOption(kIgnorePrestart, on); }
  // 1 while a MIDI file is written for one chosen track and track is another.
  int IgnoreTrack(int track) const;
  int OnFileInit() const { return (m_options & kFileInit) ? 1 : 0; }
  int GetNumLeadInMeasures() const { return m_nLeadInMeasures; }
  // Never stores less than 1.
  void SetNumLeadInMeasures(int count) { m_nLeadInMeasures = count < 1 ? 1 : count; }

  // Binding.
  ECPerformance* GetPerformance() const { return m_pPerformance; }
  ECConductor* GetConductor() const { return m_pConductor; }

  // Times and speeds.
  MCSharedLocation& GetLocation() { return m_location; }
  // The position as last published, for threads other than the engine's.
  MCTime GetSharedLocation() const { return m_location.Load(); }
  float GetUserSpeed() const { return m_userSpeed; }
  float GetScoreSpeed() const { return m_scoreSpeed; }
  float GetFastSpeed() const { return m_fastSpeed; }
  float GetActualSpeed() const { return m_actualSpeed; }
  float GetMasterGain() const { return m_masterGain; }
  MCTime GetStepPlayThreshold() const { return m_stepPlayThreshold; }
  MCTime GetPreRecordAllowance() const { return m_preRecordAllowance; }
  void ResetUnwrappedTimeOffset() { m_unwrappedOffset = MCTime::TimeZero(); }
  // Time conversions. Normalised (0) to clock time (3) along the tempo map.
  void ClockTime(MCTime& time);
  // Device (1), bar/pulse/tick (2), clock (3) or unwrapped (4) time to normalised.
  void NormalizeTime(MCTime& time);
  // Normalised or bar/pulse/tick time to device time (mode 1): by the time
  // map inside the tempo stretch that holds its anchor, and beyond it at the
  // tempo map's own tempos (so a note-off after a tempo point falls where
  // that tempo puts it).
  void AbsoluteTime(MCTime& time);
  // The device time (ms) of recorded input to normalised time by the time
  // map in force when it arrived (a jump or a tempo point produced ahead of
  // its sounding moves the map only from that moment on). 1 when the input
  // arrived during the count-in (the time then runs on from the location
  // by the count-in's length). The caller holds the engine's lock.
  int InputTime(MCTime& time);
  // Normalised or bar/pulse/tick time becomes unwrapped time (the offset
  // added, mode 4); absolute, clock and unwrapped times are left as they are.
  void UnwrappedTime(MCTime& time);
  // -1 before the current window, 1 at or after its end, else 0.
  int TimeInCurrentWindow(MCTime* time) const;
  MCTime& GetCurrentWindowBegin() { return m_windowBegin; }
  MCTime& GetCurrentWindowEnd() { return m_windowEnd; }
  // Stores the factor (0.1 when not above 0) and re-anchors while playing,
  // at the end of the windows already produced. Takes the performance's
  // lock, then the engine's.
  void SetUserSpeed(float speed);
  // Stores the tempo in quarter notes per second (0.1 when not above 0).
  // Takes the locks as SetUserSpeed.
  void SetScoreSpeed(float speed);
  // Where the last locate put play: the target of rewind, the origin of MIDI clocks.
  MCTime& GetPlayStart() { return m_playStart; }
  // The end of the last sounding element plus 0.001 (stored as the auto-stop
  // time), by a walk over the whole play list.
  MCTime GetLastNoteTime();
  MCTime& GetAutoStopTime() { return m_autoStopTime; }
  // Play goes on where the flow control sends it; a jump moves the time map.
  void UpdatePosition(DCsqFlowControl* flow);
  // Sends the state of the outputs at the location to the devices, but only
  // while the engine is at rest: during play or while a stop or a pause
  // drains, the queued note-offs must go out first. 1 when it was sent.
  int SendOutputState();
  // Takes time modes 1 and 3 to normalised first; then 0, 1 and 3 become
  // bar, pulse and tick. Modes 2 and 4 are left.
  void BarPulseTickTime(MCTime& time);
  void SetFastSpeed(float speed) { m_fastSpeed = speed > 0.0f ? speed : 0.1f; }

  // The device layer's callback of a performance: a window (code = the tag)
  // or a synchronisation notice (negative codes). user is the engine.
  static int PerformProc(DWORD_PTR user, int code, DWORD from, DWORD to);
  // The device layer's callback of a recording. user is the engine.
  static int RecordProc(DWORD_PTR user, int tag, CMDEventData* data);

  // Transport. They run on the user-interface thread.
  void Play();
  // Starts recording; a further pass of loop recording when the loop-pass
  // count is above 0.
  void Record();
  // Stops; with wait, waits (outside the engine's lock) up to 5000 ms for rest.
  void Stop(int wait);
  // Pauses playing or recording; resumes when paused.
  void Pause();
  void Forward();
  void Next() { _GoToNextMarker(1); }
  void Previous() { _GoToNextMarker(0); }
  // Stops, locates (clamped to 0 and the end of the last measure, written
  // back) and sends the state of the outputs there.
  void SetLocation(MCTime& position);
  // Sends the prestart system-exclusive messages, 300 ms apart.
  void SendPrestart();
  void SetPlayRegion(MCTime& start, MCTime& end);
  void SetRecordRegion(MCTime& start, MCTime& end);
  void GetLoopRegion(MCTime& start, MCTime& end) const { GetPlayRegion(start, end); }
  void SetLoopRegion(MCTime& start, MCTime& end) { SetPlayRegion(start, end); }
  // The count-in length in quarter notes (as the transport last computed it).
  MCTime GetLeadInTime() const { return m_leadInLength; }
  // Computes the count-in length: the count-in bars of the meter at the
  // location, or 0 with the count-in off or no meter there.
  MCTime _ComputeLeadInTime();
  int GetRecordLoopCount() const { return m_nRecordLoopCount; }
  // The device clock (seconds) at which the last pass of loop recording
  // ended: input stamped before it belongs to that pass.
  float GetRecordPassClock() const { return m_recordPassClock; }

  // Step mode.
  void Step();
  // The step position; it then advances by the step value (snapped to a
  // whole quarter note within 0.0015) and becomes the location.
  MCTime GetStepRecordTime();
  MCTime GetStepRecordDuration();
  void SetStepRecordDuration(MCTime duration) { m_stepRecordDuration = duration; }
  // Values below 0.001 store 0.001; the value is saved to the preferences.
  void SetStepPlayThreshold(MCTime threshold);
  // The step value from the palette's insert mode.
  void _SetStepRecordValue();
  // The messages that step recording took, with their step times (the score
  // manager enters them as notes).
  struct StepEntry {
    MCTime time;
    DWORD message;
  };
  std::vector<StepEntry> TakeStepEntries();
  // The recorder keeps each message step recording entered, with its step.
  void _AddStepEntry(const MCTime& time, DWORD message);

  void GetPlayRegion(MCTime& start, MCTime& end) const {
    start = m_playRegionStart;
    end = m_playRegionEnd;
  }
  void GetRecordRegion(MCTime& start, MCTime& end) const {
    start = m_recordRegionStart;
    end = m_recordRegionEnd;
  }

  // Devices.
  int GetInputMidiDevice() const { return m_nInputMidiDevice; }
  void SetInputMidiDevice(int device) { m_nInputMidiDevice = device; }
  int GetOutputMidiDevice() const { return m_nOutputMidiDevice; }
  void SetOutputMidiDevice(int device) { m_nOutputMidiDevice = device; }
  int GetInputWaveDevice() const { return m_nInputWaveDevice; }
  void SetInputWaveDevice(int device) { m_nInputWaveDevice = device; }
  int GetOutputWaveDevice() const { return m_nOutputWaveDevice; }
  void SetOutputWaveDevice(int device) { m_nOutputWaveDevice = device; }

  // The play list.
  DCsqBase* GetHead() const { return m_pHead; }
  void SetHead(DCsqBase* data) { m_pHead = data; }
  DCsqBase* GetTail() const { return m_pTail; }
  void SetTail(DCsqBase* data) { m_pTail = data; }
  DCsqBase* GetRecordPosition() const { return m_pRecordPosition; }
  void SetRecordPosition(DCsqBase* data) { m_pRecordPosition = data; }
  DCsqBase* GetPlayPosition() const { return m_pPlayPosition; }
  void SetPlayPosition(DCsqBase* data) { m_pPlayPosition = data; }
  DCsqBase* GetLoopStart() const { return m_pLoopStart; }
  DCsqBase* GetLoopEnd() const { return m_pLoopEnd; }
  // Entries on the play list.
  int GetPlayListCount() const { return m_nPlayListCount; }
  // The first entry whose element's time is not below 0, or null.
  DCsqBase* GetBeginning();
  // Whether the data class is one the play list holds.
  static int IsPlayListType(int dataType);
  // The place of a data object among entries at the same time: higher first.
  static int GetPrecedence(DCsqBase* data);
  // Whether the list from the head is sound: no entry twice, each entry's
  // links agreeing with its neighbours', the tail at the end, times never
  // falling, and exactly the playable engine data of the performance's tree.
  int CheckPlayList();
  // Rebuilds the play list from the element tree.
  void CheckDataIntegrity();
  // The check of a document's play list once it is read: walks from the
  // head by the next links, at most as many steps as the list has entries,
  // and rebuilds the list (CheckDataIntegrity) when an entry links to itself
  // or the walk does not end at the tail. 1 when the list was kept.
  int VerifyPlayList();

  // The order in which the envelopes of each staff and voice send their
  // values of one time, for a document to keep: the places of every
  // manager's envelopes (CMidiEnvelopeMgr::GetSendingOrder), managers in the
  // order of the tracks and voices; empty when every manager sends in the
  // order its envelopes are read back in. Set puts them back and answers 1
  // only when the places are one for each envelope of every manager;
  // otherwise it changes nothing.
  std::vector<WORD> GetEnvelopeOrder();
  int SetEnvelopeOrder(const std::vector<WORD>& order);
  // The places a MIDI file gave the points among the values of their time
  // (CMidiEnvelopeMgr::GetFileOrders), managers as above; empty when no
  // point has one. Set gives them back and answers 1 only when there is one
  // for each point of every manager; otherwise it changes nothing.
  std::vector<WORD> GetPointOrder();
  int SetPointOrder(const std::vector<WORD>& order);

  // MIDI-file writing. On: stops, reads the four "Sequencer\\Midi\\Save"
  // options and enters writing mode; off leaves it. While writing, the loop
  // region and loop marks are ignored and repeats are taken as written.
  void SetMidiWriting(int on);
  // Appends the device events of the window [from, to) in unwrapped time to
  // list, ordered by time stamp (a note-off ahead of other events with its
  // stamp). 1 when the window reaches the end of the score (to may then be
  // shortened), else 0. A window from 0 starts a track chunk again.
  int GetMidiFileEvents(MCTime& from, MCTime& to, int track, MD_EventList& list);
  // 1 when the last chunk was cut because its repeats and jumps would not
  // have ended; the time of the cut in unwrapped time.
  int MidiWritingWasCut() const { return m_bWriteCut; }
  MCTime GetMidiWritingCutTime() const { return m_writeCutTime; }
  // The jumps taken in the chunk so far, in order: the unwrapped time of
  // each and the score time it went to (quarter notes).
  const std::vector<std::pair<double, double>>& GetMidiWritingJumps() const { return m_writeJumps; }

  // Editing. The command handler of the performance (registered by Attach):
  // phase 0 before a batch is processed, 1 after; the user value is the
  // engine. It runs under the engine's lock. 1, or -1 for another phase.
  static int _OnCommand(ECBase* target, int phase, void* batch, void* user);
  int PrepareRemove(CCRemove* command);
  int ProcessAdd(CCAdd* command);
  int ProcessAddKey(CCAddKey* command);
  int ProcessAddMeter(CCAddMeter* command);
  int ProcessAddTrack(CCAdd* command);
  int ProcessEdit(CCEdit* command);
  int ProcessEditData(CCBase* command);
  int ProcessEditDuration(CCEditDuration* command);
  int ProcessEditGraph(CCEditGraph* command);
  int ProcessEditTime(CCEdit* command);
  int ProcessRemove(CCRemove* command);
  int ProcessRemoveKey(CCRemoveKey* command);
  int ProcessRemoveMeter(CCRemoveMeter* command);
  int ProcessRemoveTrack(CCRemove* command);
  // The reaction to a finished batch (state 500).
  void OnCommandFinish(long code, SCCommand* state);
  // Completes a new (1300) or opened (1301) document.
  void OnFileInit(long code);
  // The score manager that gives new elements their engine data.
  CMidiScoreMgr* GetMidiScoreMgr() { return &m_midiScoreMgr; }

  // The engine's lock (recursive; taken after the performance's).
  CCriticalSection& GetLock() { return m_lock; }

  // Filters.
  void AddInputFilter(LCBase* filter);
  void AddOutputFilter(LCBase* filter);
  void RemoveInputFilter(LCBase* filter);
  void RemoveOutputFilter(LCBase* filter);
  CTypedPtrList<CObList, LCBase*>& GetInputFilters() { return m_inputFilters; }
  CTypedPtrList<CObList, LCBase*>& GetOutputFilters() { return m_outputFilters; }
  // The first filter of that type (LCsqBase::GetClassType) in the record or
  // play list, or null; type 5 gives the shared preference filter.
  LCsqBase* GetInputFilter(int type);
  LCsqBase* GetOutputFilter(int type);
  // The preference filters of recording and of playing, shared by every engine.
  static LCsqPreferences s_PrefsInFilter;
  static LCsqPreferences s_PrefsOutFilter;

  // The filter chain of the engine: with flag 0x4 the input filters, 0x8
  // the output filters, 0x10 and 0x20 the input and output preference filters.
  void GetFilterList(CTypedPtrList<CObList, LCBase*>& chain, unsigned long flags);

  // Settings the preferences give the engine. Following an external MIDI
  // clock (sync mode 2), auto rewind reads 1 unless that clock started the
  // performance, and auto stop, prestart, the count-ins read 0.
  int AutoRewindEnabled() const;
  void EnableAutoRewind(int on) { SetOption(kAutoRewind, on); }
  int AutoSendPrestart() const { return SyncMode() == 2 ? 0 : ((m_options & kAutoSendPrestart) ? 1 : 0); }
  void EnableAutoSendPrestart(int on) { SetOption(kAutoSendPrestart, on); }
  int GetStepMode() const { return (m_options & kStepMode) ? 1 : 0; }
  int AutoStopEnabled() const { return SyncMode() == 2 ? 0 : ((m_options & kAutoStop) ? 1 : 0); }
  void EnableAutoStop(int on) { SetOption(kAutoStop, on); }
  int AutoMuteEnabled() const { return (m_options & kAutoMute) ? 1 : 0; }
  void EnableAutoMute(int on) { SetOption(kAutoMute, on); }
  int RecordReplaceEnabled() const { return (m_options & kRecordReplace) ? 1 : 0; }
  void EnableRecordReplace(int on) { SetOption(kRecordReplace, on); }
  int RecordLeadInEnabled() const { return SyncMode() == 2 ? 0 : ((m_options & kRecordLeadIn) ? 1 : 0); }
  // Recomputes the count-in length (not while a count-in runs).
  void EnableRecordLeadIn(int on);
  int LoopRecordLeadInEnabled() const { return SyncMode() == 2 ? 0 : ((m_options & kLoopRecordLeadIn) ? 1 : 0); }
  void EnableLoopRecordLeadIn(int on) { SetOption(kLoopRecordLeadIn, on); }
  int LoopRecordAutoMuteEnabled() const { return (m_options & kLoopRecordAutoMute) ? 1 : 0; }
  void EnableLoopRecordAutoMute(int on) { SetOption(kLoopRecordAutoMute, on); }
  // A negative time stores 0; the value is written back to the preferences.
  void SetPreRecordAllowance(MCTime time);
  // Values at or below 0 store 0; every staff and wave track takes it at once.
  void SetMasterGain(float gain);

  // Play-list maintenance, used by the engine as elements come and go.
  void _InsertData(DCsqBase* data);
  void _RemoveData(DCsqBase* data);
  // Moves the record position and says where the data goes: 0 before the
  // head, 1 before the record position, 2 after it, 3 after the tail.
  int _FindInsertPosition(DCsqBase* data);
  // Removes and inserts again the element's engine data (its time changed).
  void _CheckEventOrder(ECBase* element);
  void _AdvancePlayPosition();
  // While a MIDI file's chunk of one track is written: moves the play
  // position on to the first entry at or after it that the chunk plays (its
  // track's entries and the flow controls) and gives it. Otherwise the play
  // position as it is.
  DCsqBase* _SkipToWriteEntry();
  // While on (a resting engine only), inserts into the play list wait and
  // are placed together when it goes off, where one insert after another
  // would have put them; removals and the order of inserts are kept. For
  // the many entries of a file read at once.
  void DeferInserts(int on);
  int InsertsDeferred() const { return m_bDeferInserts ? 1 : 0; }

 protected:
  int _PerformProc(int tag, DWORD from, DWORD to);
  int _RecordProc(int tag, CMDEventData* data);
  void _HandleSyncTiming(DWORD stamp);
  // The engine came to rest (stopped or paused): announced to the views.
  // Gives the tag of a performance the caller must stop (following an
  // external clock), else 0.
  int _PerformanceIsStopped();
  // At destruction: ends the performance with the device layer and sends the
  // note-offs a stop or pause still drains at once.
  void _ReleaseOnDestroy();
  // A copy of the location, taken under the locks.
  MCTime Location();
  // The locate itself, without a stop: 1 when the outputs' state is to follow.
  int _LocateTo(MCTime& position);
  // The position after a step, announced once the engine's lock is left.
  void _StepAnnounce();
  void _GoToNextMarker(int forward);
  // Places (or removes) the loop's two marks on the conductor staff.
  void _SetLoopPoints(int remove);
  void _StepPlay();
  // In sync mode 1 a count-in of at least one quarter note.
  void _EnsureClockCountIn();
  // The step-record chord: one step position for every key held together.
  void _StepRecordMessage(DWORD message);
  // Sets the bits; the engine is no longer at rest.
  void _AddState(unsigned mask);
  void _ClearState(unsigned mask) { m_state &= ~mask; }
  // The time map from the location at the buffer time (first window).
  void _InitTimingFactors();
  // Re-anchors where the windows produced so far end (at the buffer time
  // when none was) and takes the tempo (or the tempo map's).
  void _AdjustTimingFactors(float tempo);
  // The speed setters without the locks, for callers that hold the engine's.
  void _SetUserSpeed(float speed);
  void _SetScoreSpeed(float speed);
  // Notes the time map as it now stands, in force from its anchor's clock
  // on; with reset the earlier ones are dropped (a new start).
  void _RecordAnchor(int reset = 0);
  // The count-in length again, unless a count-in runs.
  void _RefreshLeadInTime();
  // Posts the tempo at the time (or the given tempo) to the views; without
  // force only while few such messages are outstanding.
  void _UpdateBPMDisplay(MCTime& time, int force);
  void _UpdateBPMDisplay(float bpm, int force);
  // The tempo map's value (quarter notes per minute) at the time, or 0.
  float _TempoAt(MCTime& time);
  void _RecomputeSpeeds();
  // The output window was cut at a tempo point: the time map continues from
  // there at the point's tempo.
  void _ReanchorAtTempo(ECEnvPoint* point);

  friend class CSeqPlay;
  void SetOption(unsigned bit, int on) {
    if (on & 1)
      m_options |= bit;
    else
      m_options &= ~bit;
  }
  int WritingOption(unsigned bit) const { return TestState(kMidiWriting) && (m_options & bit) ? 1 : 0; }
  // The sync mode of the device layer (0 when there is none).
  static unsigned SyncMode();
  // Links data alone as the whole list.
  void StartList(DCsqBase* data);
  // Clears the links of every engine data in the tree and empties the list.
  void ClearList(CTypedPtrList<MCEventList, ECBase*>& elements);
  void ReadFilters(CArchive& ar, CTypedPtrList<CObList, LCBase*>& filters);
  void WriteFilters(CArchive& ar, CTypedPtrList<CObList, LCBase*>& filters);

  // Set on the interface thread and, for an external start or continue, on
  // the device layer's; read on both.
  std::atomic<unsigned> m_options;
  // Changed under the engine's lock; read without it by the metronome's thread.
  std::atomic<unsigned> m_state;
  std::atomic<int> m_nPerformTag;  // cleared by the device thread when a performance ends
  // Read by the recording callback, which takes no lock of the engine.
  std::atomic<int> m_nRecordTag;
  int m_bStopRequested;
  CSeqPlay m_play;
  CSeqMetronome m_metronome;
  CMeterLevelMgr m_meterLevelMgr;
  CHighlightMgr m_highlightMgr;
  CTypedPtrList<CObList, LCBase*> m_inputFilters;
  CTypedPtrList<CObList, LCBase*> m_outputFilters;
  ECPerformance* m_pPerformance;
  ECConductor* m_pConductor;
  DCsqBase* m_pHead;
  DCsqBase* m_pTail;
  DCsqBase* m_pRecordPosition;
  DCsqBase* m_pPlayPosition;
  DCsqBase* m_pLoopStart;
  DCsqBase* m_pLoopEnd;
  int m_nLeadInMeasures;
  std::atomic<int> m_nRecordLoopCount;         // written by the device thread at a pass, read by the interface
  std::atomic<float> m_recordPassClock{0.0f};  // written before the count
  MCTime m_unwrappedOffset;
  MCTime m_writeWindowEnd;
  MCTime m_startClock;
  MCTime m_windowBeginClock;
  MCTime m_windowEndClock;
  MCTime m_startPosition;
  MCTime m_windowBegin;
  MCTime m_windowEnd;
  MCTime m_playStart;
  MCTime m_autoStopTime;
  MCSharedLocation m_location;
  MCTime m_leadInLength;
  MCTime m_playRegionStart;
  MCTime m_playRegionEnd;
  MCTime m_recordRegionStart;
  MCTime m_recordRegionEnd;
  MCTime m_stepRecordTime;
  MCTime m_stepRecordDuration;
  MCTime m_stepPlayThreshold;
  MCTime m_preRecordAllowance;
  float m_userSpeed;
  float m_scoreSpeed;
  float m_playSpeed;
  float m_fastSpeed;
  float m_actualSpeed;
  int m_syncInterval;
  int m_syncCount;
  int m_syncLastInterval;
  int m_syncLastClock;
  int m_syncFirstClock;
  // A clock has been seen since the last stop (a clock may come at 0 ms).
  bool m_bSyncClockSeen = false;
  float m_masterGain;
  MCEventList m_removedEvents;
  CEvent m_hStopped;
  int m_nWriteTrack;
  int m_nInputMidiDevice;
  int m_nOutputMidiDevice;
  int m_nInputWaveDevice;
  int m_nOutputWaveDevice;
  unsigned long m_flowState;
  int m_nPreviousCount;
  // Entries on the play list: every walk along it stops after this many.
  int m_nPlayListCount;
  CCriticalSection m_lock;
  // The time maps of the current run, oldest first (a ring): the clock from
  // which each is in force, its position there, its speed and whether it
  // times a count-in. Under the engine's lock.
  struct TimeAnchor {
    float clock;
    float position;
    float speed;
    bool countIn;
  };
  enum { kAnchorCount = 16 };
  TimeAnchor m_anchors[kAnchorCount] = {};
  int m_nAnchors = 0;
  int m_nAnchorFirst = 0;
  // MIDI-file writing: jumps taken in the chunk, the most a chunk may take
  // (from its marks' repetitions), and whether and where it was cut.
  int m_nWriteJumps = 0;
  int m_nWriteJumpLimit = 0;
  std::vector<std::pair<double, double>> m_writeJumps;
  // Counts the changes of the play list's links (inserts, removals, clears).
  unsigned m_nListEdits = 0;
  // m_nListEdits when the auto-stop time last matched the list: an insert
  // right after raises it and keeps it matched; any other list edit leaves
  // it to the next walk of GetLastNoteTime.
  unsigned m_nEndEdits = ~0u;
  // The end of what the entry sounds for the auto-stop time, or -FLT_MAX.
  float _EndOfData(DCsqBase* data);
  // Deferred inserts, in their order; a removed one leaves a null.
  bool m_bDeferInserts = false;
  std::vector<DCsqBase*> m_deferred;
  bool _IsDeferred(DCsqBase* data) const;
  // MIDI-file writing: the play list in order with, per track, the entries
  // of that track, built once for all chunks of a file so that each chunk's
  // windows pass over the other tracks without visiting their entries.
  struct WriteIndex {
    bool valid = false;
    unsigned edits = 0;
    std::vector<DCsqBase*> order;
    std::vector<unsigned> flows;
    std::unordered_map<int, std::vector<unsigned>> tracks;
    int marks = 0;
    int backward = 0;
    // The chunk being written: its track, its entries' ordinals, and the
    // place in them of the play position last given.
    int chunkTrack = -1;
    std::vector<unsigned> chunk;
    size_t cursor = 0;
  } m_writeIndex;
  void _DropWriteIndex();
  // Builds the index if it is missing or the list changed; 0 when the list
  // could not be indexed (a broken list), leaving the plain walk.
  int _PrepareWriteIndex();
  int m_bWriteCut = 0;
  MCTime m_writeCutTime;
  // Counts a jump while writing; 0 once the chunk has taken more jumps than
  // its marks allow (the chunk is then cut at the jump).
  int _CountWriteJump(const MCTime& jumpTime);
  void _RegisterCommandHandler();
  void _UnregisterCommandHandler();
  // Unlinks the engine data of the elements a removal collected.
  void _UnlinkRemovedEvents();
  // While a performance runs, an entry inserted at or after the end of the
  // last window but ahead of the play position becomes the play position,
  // so that it is heard; entries inside played windows are not sent again.
  void _KeepPlayPositionBefore(DCsqBase* data);
  CMidiScoreMgr m_midiScoreMgr;
  // A mark that did not jump: the window goes on from it to its full end.
  void _ContinueWindowAfterMark(const MCTime& markTime);
  // Step recording: keys held now, the step position of the held chord and
  // the messages taken (guarded by m_stepMutex: the input thread adds).
  int m_nHeldNotes;
  bool m_stepAtEnd = false;
  MCTime m_stepChordEnd;
  MCTime m_stepChordTime;
  std::vector<StepEntry> m_stepEntries;
  std::mutex m_stepMutex;

  // MIDI recording: the recorder (its input reaches it through a queue from
  // the device threads) and its reaction to the track states.
 public:
  CMidiRecorder* GetMidiRecorder() { return &m_midiRecorder; }
  // Arming a track (3402) and the voice offset (3600) reach the recorder.
  void OnRecorderState(long code, SCBase* hint);

 protected:
  CMidiRecorder m_midiRecorder;

  // Audio: the prefetch of the clips' players, the wave recorder and the
  // engine data of new clips and wave tracks.
 public:
  CWavePrefetchMgr* GetWavePrefetchMgr() { return &m_wavePrefetchMgr; }
  CWaveRecorder* GetWaveRecorder() { return &m_waveRecorder; }
  CWaveScoreMgr* GetWaveScoreMgr() { return &m_waveScoreMgr; }
  // Arming a wave track (3402) reaches the wave recorder.
  void OnWaveRecorderState(long code, SCBase* hint);
  // After an edit of repeats or clips: the prefetch follows the score.
  void _RefreshWavePrefetch(int flow, int waves);

 protected:
  CWaveScoreMgr m_waveScoreMgr;
  CWaveRecorder m_waveRecorder;
  CWavePrefetchMgr m_wavePrefetchMgr;
};
