// CMidiRecorder: the engine's MIDI recording. Input arrives on the device
// layer's threads; those only copy each message into a bounded queue and
// post one notice to the recorder's window on the user-interface thread,
// which filters, places and routes the messages and has the score manager
// make their elements. No device thread waits for the user-interface thread
// or applies a command. Before a recording (and before each further pass of
// loop recording) the recorder prepares the tracks that receive the music.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "kernwood/spine/MCTime.h"
#include "platform/messages.h"
#include "platform/object.h"
#include "sequencer/LCsqQuantize.h"

class CMDEventData;
class CMidiScoreMgr;
class CSequence;
class LCsqPreferences;

class CMidiRecorder : public CObject {
 public:
  // The notice that input waits in the queue.
  enum : UINT { WM_RECORD_INPUT = 0x3290 };
  // Messages the queue holds at most; what comes while it is full is lost
  // (counted, with a trace line).
  enum : int { kQueueCapacity = 32768 };
  // System-exclusive bytes the queue holds at most.
  enum : int { kSysExCapacity = 1 << 20 };
  // Messages handled per notice before the window lets other messages in.
  enum : int { kSliceSize = 256 };

  CMidiRecorder();
  ~CMidiRecorder() override;
  CMidiRecorder(const CMidiRecorder&) = delete;
  CMidiRecorder& operator=(const CMidiRecorder&) = delete;

  // Binds to the engine and builds the routing; the recorder's window
  // belongs to the calling (user-interface) thread.
  void Attach(CSequence* sequence);
  void Detach();

  void SetRecordConfig(int config);
  int GetRecordConfig() const { return m_nRecordConfig; }
  void SetIgnoresDevice(int ignores);
  int IgnoresDevice() const { return m_bIgnoresDevice; }
  unsigned GetSplitPitch() const { return m_nSplitPitch; }
  void SetSplitPitch(unsigned pitch) { m_nSplitPitch = pitch; }
  unsigned GetVoiceOffset() const { return m_nVoiceOffset; }
  void SetVoiceOffset(unsigned offset) { m_nVoiceOffset = offset; }
  unsigned GetTrackOffset() const { return m_nTrackOffset; }
  void SetTrackOffset(unsigned offset) { m_nTrackOffset = offset; }
  LCsqQuantize* GetQuantizeFilter() { return &m_quantize; }
  int GetDeviceCount() const { return m_nDeviceCount; }
  int GetBaseTrack() const { return m_nBaseTrack; }
  int GetLastTrack() const { return m_nLastTrack; }
  int GetMaxTrack() const { return m_nMaxTrack; }
  int IsGrandStaff() const { return m_bGrandStaff; }
  int IsActive() const { return m_bActive; }

  // Routing. Words for a device beyond the table or a channel above 15 are
  // not written.
  void SetBaseVoiceTrack(MCVoiceTrack word, unsigned device, unsigned channel, int high);
  // The table's word; the default word for a device beyond the table.
  MCVoiceTrack GetBaseVoiceTrack(unsigned device, unsigned channel, unsigned pitch);
  MCVoiceTrack GetRealVoiceTrack(unsigned device, unsigned channel, unsigned pitch);
  void SelectBaseRecordingTrack(int track);

  // One channel message (status in the low byte) from a device, with the
  // device layer's time stamp in ms. On the user-interface thread.
  void RecordMidiChannelMessage(unsigned device, unsigned long message, unsigned long timeMs);
  // A system-exclusive message (the bytes from F0) from a device.
  void RecordSysExMessage(unsigned device, const BYTE* bytes, int length, unsigned long timeMs);

  // Any thread (the device layer's record callback): takes a copy of the
  // event into the queue and posts the notice when none is outstanding.
  // Never waits for the user-interface thread. 1 when kept.
  int Receive(const CMDEventData* event);
  // User-interface thread: handles at most max queued messages (all with
  // max < 0); 1 when some are left.
  int DeliverReceived(int max);
  // Messages lost because the queue was full; the most that waited at once.
  long GetDroppedCount() const { return m_nDropped.load(); }
  int GetQueueHighWater() const { return m_nHighWater.load(); }
  // Messages taken from the queue and handled since the recorder was made.
  long GetHandledCount() const { return m_nHandled; }
  // The thread that last handled queued input.
  DWORD GetHandlerThread() const { return m_dwHandlerThread; }
  int GetQueuedCount();
  HWND GetHWnd() const { return m_hWnd; }

  // Track preparation and the end of a recording (user-interface thread).
  void PrepareToRecord();
  void PrepareToStepRecord();
  // Handles what waits, then ends the notes still held at the time reached.
  void Pause();
  void StepRecordRest();
  void Stop();

 protected:
  struct Received {
    int device;
    DWORD message;
    DWORD time;
    std::vector<BYTE> sysex;
  };

  void _ConfigureRouting();
  void _SetModified();
  int _GetDefaultTracks();
  int _FindNextEmptyTrack(int first);
  void _PrepareNewTracks(int inLoop);
  void _PrepareInLoop();
  // Ends the notes still held from the last pass at the loop's end, once
  // the input has reached that end (any input when force is set).
  void _EndPassNotes(unsigned long timeMs, int force = 0);
  void _ClearTrack(int track);
  void _InsertTracks(int position, int count);
  // The record of the device after the swap with the current input device,
  // or -1 (with a trace line) for a device beyond the table.
  int _RoutingRecord(unsigned device);
  // The time in the score the recording has reached: the later of the last
  // recorded time and the play position.
  MCTime _TimeReached();
  // The message's time in the score; 0 when the message is to be dropped.
  int _PlaceInTime(FCMidi& message, unsigned long timeMs, MCTime& time);
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void _CreateWindow();
  void _DestroyWindow();

  CSequence* m_pSequence;
  CMidiScoreMgr* m_pScoreMgr;
  LCsqPreferences* m_pInputFilter;
  LCsqQuantize m_quantize;
  WORD* m_pRouting;  // m_nDeviceCount records of 16 low then 16 high words
  MCTime m_lastTime;
  MCTime m_stepTime;
  int m_nHeldNotes;
  int m_nBaseTrack;
  int m_nLastTrack;
  int m_nMaxTrack;
  int m_bModifiedSent;
  int m_bIgnoresDevice;
  int m_bAutoSetThru;
  int m_bGrandStaff;
  int m_nRecordConfig;
  unsigned m_nSplitPitch;
  unsigned m_nTrackOffset;
  unsigned m_nVoiceOffset;
  int m_nDeviceCount;
  // From the preparation of a recording to its stop: input is taken.
  int m_bActive = 0;
  // A real-time recording's undo step "Record", opened by its preparation
  // and closed by its stop; 0 when the caller's step was open already.
  int m_bRecordStep = 0;
  // A pass of loop recording begins when its jump is produced, ahead of
  // the sound: notes held then end at the loop's end (m_passEnd) only when
  // the input gets to the device clock of that end (m_passEndClock, s).
  int m_bPassNotesDue = 0;
  MCTime m_passEnd;
  float m_passEndClock = 0.0f;

  // The queue from the device threads: a ring of kQueueCapacity entries.
  std::mutex m_queueMutex;
  std::vector<Received> m_queue;
  int m_nHead = 0;
  int m_nCount = 0;
  long m_nSysExBytes = 0;
  std::atomic<bool> m_bPosted{false};
  std::atomic<long> m_nDropped{0};
  std::atomic<int> m_nHighWater{0};
  HWND m_hWnd = nullptr;
  int m_bDelivering = 0;
  long m_nHandled = 0;
  DWORD m_dwHandlerThread = 0;
};
