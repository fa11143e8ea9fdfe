// CPortlane: the one device manager of the process. It owns every MIDI and
// wave device object, one pending event list per output device, the running
// performances and recordings, a manager thread with a hidden window, and two
// locks. Performances are asked, window by window of 100 ms of performance
// time, for the events of the next window; the pending lists are written to
// the devices a fixed latency ahead of the time at which they sound.
//
// Lock order: the play lock, then the performance's own locks. Performance
// callbacks and synchronisation notices run with the play lock held;
// recording callbacks run with the record lock held. Both locks let their
// holder enter again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/collections.h"
#include "platform/messages.h"
#include "platform/sync.h"
#include "portlane/CMDDevice.h"
#include "portlane/CMDEventData.h"
#include "portlane/CMDNotify.h"

struct DSDevice;

// Device kinds and directions, and the index that names every device of a group.
enum : int {
  MD_KIND_MIDI = 0,
  MD_KIND_WAVE = 1,
  MD_DIR_INPUT = 0,
  MD_DIR_OUTPUT = 1,
  MD_ALL_DEVICES = 0x7FFFFFFF,
};

// Flags of CPortlane::Initialize.
enum : DWORD {
  MD_INIT_MIDI = 1,
  MD_INIT_WAVE = 2,
};

// Messages of the manager window (0x3080-0x3087) and of the MIDI output
// windows (0x3088, 0x3089).
enum : UINT {
  WM_MD_POLL = 0x3080,            // periodic timer: catch-up polling
  WM_MD_DELAYSTART = 0x3081,      // delay timer: wParam the timer's id
  WM_MD_SYNCSTART = 0x3082,       // first clock after a MIDI start
  WM_MD_SYNCCONTINUE = 0x3083,    // first clock after a MIDI continue
  WM_MD_SYNCSTOP = 0x3084,        // MIDI stop
  WM_MD_SONGPOSITION = 0x3085,    // wParam: song position in MIDI beats
  WM_MD_SYNCCLOCK = 0x3086,       // every MIDI clock; lParam: its time stamp
  WM_MD_WAVESTART = 0x3087,       // wParam: the wave player to start
  WM_MD_PRIORITYHIGH = 0x3088,    // the timing device's thread runs at the highest priority
  WM_MD_PRIORITYNORMAL = 0x3089,  // ... and at the normal priority again
};

// Codes of the synchronisation notices to performances.
enum : int {
  MD_SYNC_START = -2,
  MD_SYNC_STOP = -3,
  MD_SYNC_CONTINUE = -4,
  MD_SYNC_CLOCK = -5,
  MD_SYNC_SONGPOSITION = -6,
};

// A performance: asked with its tag and a window [from, to) in ms of
// performance time, or with a synchronisation notice code; 0 from a window
// ends the performance.
typedef int (*MD_PerformanceProc)(DWORD_PTR user, int code, DWORD from, DWORD to);
// A recording: gets every input event; the event is the caller's.
typedef int (*MD_RecordProc)(DWORD_PTR user, int tag, CMDEventData* event);
// Makes the object of one device (kind, direction, index).
typedef CMDDevice* (*MD_DeviceFactory)(int kind, int dir, int index);
// The millisecond clock of play and record times.
typedef DWORD (*MD_ClockProc)();

class CPortlane {
 public:
  // Life cycle. InitPortlane gives null when the manager's window class
  // cannot be registered (reported on the debug trace).
  static CPortlane* InitPortlane();
  static void ExitPortlane();
  static CPortlane* GetPortlane() { return s_pSharedPortlane; }
  // Flags MD_INIT_MIDI and MD_INIT_WAVE. 1 when the manager runs (also when
  // it already did); 0 when its thread cannot be had, and the manager then
  // has no devices.
  int Initialize(DWORD flags);
  ~CPortlane();
  CPortlane(const CPortlane&) = delete;
  CPortlane& operator=(const CPortlane&) = delete;

  // Device registry; a device that does not exist gives 0, null or nothing.
  int GetDeviceCount(int kind, int dir);
  CMDDevice* GetDevice(int kind, int dir, int index);
  int GetDeviceCaps(int kind, int dir, int index, MD_DevCaps* caps);
  int IsDeviceEnabled(int kind, int dir, int index);
  void EnableDevice(int kind, int dir, int index, int enable);
  MD_DevFormat* GetDeviceFormat(int kind, int dir, int index);
  int SetDeviceFormat(int kind, int dir, int index, MD_DevFormat* format);
  UINT GetDeviceState(int kind, int dir, int index);
  int OpenDevice(int kind, int dir, int index);
  int StartDevice(int kind, int dir, int index);
  int PauseDevice(int kind, int dir, int index);
  int StopDevice(int kind, int dir, int index);
  int CloseDevice(int kind, int dir, int index);

  // Settings.
  void EnableMidiThru(int enable) { m_bMidiThru = enable; }
  int MidiThruEnabled() const { return m_bMidiThru; }
  // Only a MIDI output that exists and a channel below 16 (-1 keeps the
  // incoming channel) are taken.
  void ConnectMidiThru(int device, int channel);
  int GetMidiThruDevice() const { return m_nMidiThruDevice; }
  int GetMidiThruChannel() const { return m_nMidiThruChannel; }
  void SetDefaultMidiDevice(int device) { m_nDefaultMidiDevice = device; }
  int GetDefaultMidiDevice() const { return m_nDefaultMidiDevice; }
  // While enabled, every MIDI output goes to the default device.
  void EnableDefaultMidiDevice(int enable) { m_bDefaultMidiDevice = enable; }
  int DefaultMidiDeviceEnabled() const { return m_bDefaultMidiDevice; }
  void EnableSlaveTempoRecording(int enable) { m_bSlaveTempoRecording = enable; }
  int SlaveTempoRecordingEnabled() const { return m_bSlaveTempoRecording; }

  // Direct output. Not queued: at once on the device; queued: at the head of
  // the device's pending list, to leave with its next buffer.
  void SendMidiMsg(UINT device, DWORD msg, int queued);
  void SendMidiNote(UINT device, DWORD noteOn, DWORD noteOff, DWORD duration, int queued);
  void SendSysExMsg(UINT device, BYTE* bytes, int length, int queued);
  // Every note off, controllers reset and a system reset on every MIDI output.
  void OnPanicButton();
  int SetWaveParams(MD_WaveParams* params);
  // Plays a wave file at once on a wave output. The tag (for StopPerformance),
  // or 0 when it cannot be played; callback(user, player) comes once when the
  // player closes, also before a return of 0.
  int PlayWaveFile(const char* path, int device, void (*callback)(DWORD_PTR user, DWORD_PTR player), DWORD_PTR user);

  // Notifications (codes in CMDNotify.h).
  void Notify(DWORD code, DWORD_PTR a, DWORD_PTR b) { m_notifier.Notify(code, a, b); }
  void SetNotificationCallback(MD_NotifyProc callback, DWORD_PTR user) {
    m_notifier.SetNotificationCallback(callback, user);
  }

  // Performances. StartPerformance gives the tag (a new one for tag 0), or
  // 0 for a null callback or a negative tag. StopPerformance(-1) stops all.
  int StartPerformance(MD_PerformanceProc callback, DWORD_PTR user, int active, int tag);
  void StopPerformance(int tag);
  int IsActive();
  void QueueSlavedPerformance();
  int GetUniqueTag() { return ++m_nTagCounter; }

  // Recordings. Once StopRecording returns, no callback of that recording
  // runs or starts, so its data may go; called from a recording callback,
  // it returns at once and no further callback of that recording starts.
  // Its caller must not hold a lock that recording callbacks take.
  int StartRecording(MD_RecordProc callback, DWORD_PTR user, int active);
  void StopRecording(int tag);
  void ForwardRecordedData(CMDEventData* event);

  // Device groups: every device of every kind and direction. Each gives 1,
  // or 0 when an enabled device failed (after the rest were done); OpenDevices
  // gives 1 when any device opened.
  int OpenDevices();
  int StartDevices();
  int PauseDevices();
  int StopDevices();
  int CloseDevices();
  // Starts a device after delay ms (at once below 10 ms, giving 0).
  UINT DelayStart(int kind, int dir, int index, DWORD delay);
  void StopDelay(UINT id);

  // Times in ms: play and record start on the clock, buffer time on the
  // performance clock (the end of what was handed to the devices).
  DWORD GetPlayStartTime() const { return m_dwPlayStart; }
  DWORD GetElapsedPlayTime() const { return s_pfnClock() - m_dwPlayStart; }
  DWORD GetRecordStartTime() const { return m_dwRecordStart; }
  DWORD GetElapsedRecordTime() const { return s_pfnClock() - m_dwRecordStart; }
  DWORD GetBufferTime() const { return m_dwBufferTime; }
  DWORD GetPerformanceGranularity() const { return kGranularity; }
  DWORD GetPerformanceLatency() const { return m_dwLatency; }
  int GetPrefetchBufferCount() const { return m_nPrefetchCount; }
  // Below 2 gives 2; the latency is the count times 100 ms.
  void SetPrefetchBufferCount(int count);
  // 0 and 1 run on the internal clock, 2 follows MIDI input; others are refused.
  DWORD GetSyncMode() const { return m_dwSyncMode; }
  void SetSyncMode(DWORD mode);
  DWORD GetSyncPosition() const { return m_dwSyncPosition; }
  CMDDevice* GetTimingDevice() const { return m_pTimingDevice; }
  int GetTimingDeviceNum() const { return m_nTimingDevice; }

  // Takes every event out of list into the pending list of its output, or destroys it.
  void PlayBuffer(MD_EventList& list);
  // Asks every performance for the next window and writes the buffers; the
  // timing device calls it (as caller) for every stream buffer it finishes.
  // A poll that cannot have the play lock within 5000 ms, or whose caller
  // stops being the timing device while it waits, is skipped.
  void _PollPerformances(CMDDevice* caller = nullptr);

  HWND GetHWnd() const { return m_hWnd; }

  // The device objects Initialize makes; null restores the layer's own.
  // Returns the previous factory.
  static MD_DeviceFactory SetDeviceFactory(MD_DeviceFactory factory);
  // The clock of play and record times (timeGetTime unless a test drives
  // its own); null restores timeGetTime. Returns the previous clock.
  static MD_ClockProc SetClock(MD_ClockProc clock);

  // Read by device, timer and player threads; cleared before the manager is
  // taken apart, whose threads all end before it goes.
  static std::atomic<CPortlane*> s_pSharedPortlane;
  static BOOL s_bRegistered;
  // The sound devices of the wave outputs, kept by the wave output class.
  static CTypedPtrArray<CPtrArray, DSDevice*> s_DSDevices;

  static const DWORD kGranularity = 100;

 private:
  struct Performance {
    int tag;
    int active;
    MD_PerformanceProc callback;
    DWORD_PTR user;
    bool removed;  // stopped while a walk of the list runs; removed after it
  };
  struct Recording {
    int tag;
    int active;
    MD_RecordProc callback;
    DWORD_PTR user;
    std::atomic<bool> removed;
    int calls;  // callbacks of it that run now (under the list's lock)
  };
  // A delayed start, by the id of its timer.
  struct DelayRecord {
    int kind;
    int dir;
    int index;
  };
  // Counts a walk of the performance list; records stopped meanwhile are removed at its end.
  class PerformanceWalk;

  CPortlane() = default;

  static CMDDevice* _CreateDevice(int kind, int dir, int index);
  static BOOL _RegisterPortlane();
  CTypedPtrArray<CPtrArray, CMDDevice*>* _GetDeviceArray(int kind, int dir);
  MD_EventList* _GetEventList(int kind, int index);
  static void _EmptyEventList(MD_EventList* list);
  // Sorted by time; at equal times note-offs go first, others keep their order.
  static void _MergeData(MD_EventList* list, CMDEventData* event);
  void _WriteBuffers();
  void _CatchUp();
  void _SyncPerformances(int code, DWORD from, DWORD to);
  Recording* _FindRecordingLocked(int tag, POSITION* where);
  void _RemovePerformance(POSITION pos);
  void _PurgePerformances();
  void _ClearTimingDevice(CMDDevice* only);
  int _ForEachDevice(int (CMDDevice::*op)());
  void _ReopenMidiOutputs();
  void _KillTimers();
  static int _SystemCaps(int kind, int dir, int index, MD_DevCaps* caps);

  int ThreadStart();
  // 1 once the manager thread has ended (or never ran).
  int ThreadStop();
  // Closes the devices and ends every thread of the layer; the device
  // objects whose threads ended are destroyed. false when a thread did not
  // end: the manager must then stay in memory.
  bool _Shutdown();
  static DWORD _ThreadProc(LPVOID param);
  void ThreadProc();
  static LRESULT CALLBACK _WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
  static void _PeriodicTimerProc(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
  static void _DelayTimerProc(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR, DWORD_PTR);

  static MD_DeviceFactory s_pfnFactory;
  static MD_ClockProc s_pfnClock;

  bool m_bInitialized = false;
  std::atomic<int> m_bMidiThru{0};
  std::atomic<int> m_bSlaveTempoRecording{0};
  std::atomic<int> m_nTagCounter{1};
  std::atomic<int> m_nMidiThruDevice{0};
  std::atomic<int> m_nMidiThruChannel{-1};
  std::atomic<int> m_nPrefetchCount{2};
  std::atomic<DWORD> m_dwPlayStart{0};
  std::atomic<DWORD> m_dwRecordStart{0};
  std::atomic<DWORD> m_dwBufferTime{0};
  std::atomic<DWORD> m_dwLatency{200};
  std::atomic<DWORD> m_dwSyncMode{0};
  std::atomic<DWORD> m_dwSyncPosition{0};
  int m_nDevices[2][2] = {{0, 0}, {0, 0}};
  CTypedPtrArray<CPtrArray, CMDDevice*> m_devices[2][2];
  std::atomic<int> m_nTimingDevice{0};
  std::atomic<CMDDevice*> m_pTimingDevice{nullptr};
  std::atomic<int> m_nDefaultMidiDevice{0};
  std::atomic<int> m_bDefaultMidiDevice{0};
  CPtrList m_performances{10};
  int m_nPerformanceWalks = 0;
  CPtrList m_recordings{10};
  int m_nRecordingWalks = 0;
  std::mutex m_recordListMutex;  // the list's links; never held during a callback
  std::condition_variable m_recordCallDone;
  DWORD m_dwForwardThread = 0;  // the thread of the pass that runs (under the list's lock)
  std::atomic<UINT> m_nPeriodicTimer{0};
  std::mutex m_delayMutex;
  std::map<UINT, DelayRecord> m_delays;  // pending delayed starts
  // Pending lists: [0] MIDI outputs, [1] wave outputs.
  CTypedPtrArray<CPtrArray, MD_EventList*> m_eventLists[2];
  std::atomic<HWND> m_hWnd{nullptr};
  DWORD m_dwThreadId = 0;
  HANDLE m_hThread = nullptr;
  HANDLE m_hStartup = nullptr;
  std::atomic<bool> m_bThreadStop{false};
  bool m_bShutDown = false;
  bool m_bAllEnded = true;
  CMDNotify m_notifier;
  CCriticalSection m_playLock;
  CCriticalSection m_recordLock;
};

// The library's plain initialiser; the real one is CPortlane::InitPortlane.
extern "C" int InitPortlane();
