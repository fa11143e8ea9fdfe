// CSequence: the performance engine of one document. This part holds the
// engine's settings and state words, its binding to a performance, the play
// list of engine data in time order and the engine's archive.
#pragma once

#include "kernwood/registry/LCBase.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"
#include "platform/collections.h"
#include "platform/object.h"
#include "platform/sync.h"
#include "sequencer/DCsqBase.h"
#include "sequencer/LCsqFilters.h"

class ECBase;
class ECConductor;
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

  // State.
  int TestState(unsigned mask) const { return (m_state & mask) ? 1 : 0; }
  unsigned GetState() const { return m_state; }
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
  MCTime& GetLocation() { return m_location; }
  float GetUserSpeed() const { return m_userSpeed; }
  float GetScoreSpeed() const { return m_scoreSpeed; }
  float GetFastSpeed() const { return m_fastSpeed; }
  float GetActualSpeed() const { return m_actualSpeed; }
  float GetMasterGain() const { return m_masterGain; }
  MCTime GetStepPlayThreshold() const { return m_stepPlayThreshold; }
  MCTime GetPreRecordAllowance() const { return m_preRecordAllowance; }
  void ResetUnwrappedTimeOffset() { m_unwrappedOffset = MCTime::TimeZero(); }
  // A normalised time becomes unwrapped time (the offset added, mode 4);
  // absolute, clock and unwrapped times are left as they are.
  void UnwrappedTime(MCTime& time) const;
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

  // Settings the preferences give the engine.
  int AutoRewindEnabled() const { return (m_options & kAutoRewind) ? 1 : 0; }
  void EnableAutoRewind(int on) { SetOption(kAutoRewind, on); }
  int AutoStopEnabled() const { return (m_options & kAutoStop) ? 1 : 0; }
  void EnableAutoStop(int on) { SetOption(kAutoStop, on); }
  int AutoMuteEnabled() const { return (m_options & kAutoMute) ? 1 : 0; }
  void EnableAutoMute(int on) { SetOption(kAutoMute, on); }
  int RecordReplaceEnabled() const { return (m_options & kRecordReplace) ? 1 : 0; }
  void EnableRecordReplace(int on) { SetOption(kRecordReplace, on); }
  int RecordLeadInEnabled() const { return (m_options & kRecordLeadIn) ? 1 : 0; }
  void EnableRecordLeadIn(int on) { SetOption(kRecordLeadIn, on); }
  int LoopRecordLeadInEnabled() const { return (m_options & kLoopRecordLeadIn) ? 1 : 0; }
  void EnableLoopRecordLeadIn(int on) { SetOption(kLoopRecordLeadIn, on); }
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

 protected:
  void _AddState(unsigned mask) { m_state |= mask; }
  void _ClearState(unsigned mask) { m_state &= ~mask; }
  void SetOption(unsigned bit, int on) { m_options = (on & 1) ? (m_options | bit) : (m_options & ~bit); }
  int WritingOption(unsigned bit) const { return TestState(kMidiWriting) && (m_options & bit) ? 1 : 0; }
  // The sync mode of the device layer (0 when there is none).
  static unsigned SyncMode();
  // Links data alone as the whole list.
  void StartList(DCsqBase* data);
  // Clears the links of every engine data in the tree and empties the list.
  void ClearList(CTypedPtrList<MCEventList, ECBase*>& elements);
  void ReadFilters(CArchive& ar, CTypedPtrList<CObList, LCBase*>& filters);
  void WriteFilters(CArchive& ar, CTypedPtrList<CObList, LCBase*>& filters);

  unsigned m_options;
  unsigned m_state;
  int m_nPerformTag;
  int m_nRecordTag;
  int m_bStopRequested;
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
  int m_nRecordLoopCount;
  MCTime m_unwrappedOffset;
  MCTime m_location;
  MCTime m_playRegionStart;
  MCTime m_playRegionEnd;
  MCTime m_recordRegionStart;
  MCTime m_recordRegionEnd;
  MCTime m_stepPlayThreshold;
  MCTime m_preRecordAllowance;
  float m_userSpeed;
  float m_scoreSpeed;
  float m_playSpeed;
  float m_fastSpeed;
  float m_actualSpeed;
  float m_masterGain;
  int m_nWriteTrack;
  int m_nInputMidiDevice;
  int m_nOutputMidiDevice;
  int m_nInputWaveDevice;
  int m_nOutputWaveDevice;
  unsigned long m_flowState;
  // Entries on the play list: every walk along it stops after this many.
  int m_nPlayListCount;
  CCriticalSection m_lock;
};
