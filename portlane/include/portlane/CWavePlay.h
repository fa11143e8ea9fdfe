// CWavePlay: plays one wave file on one wave output. The file streams
// through a looping sound buffer of four 8 KB parts that a notification
// thread refills as each part finishes; the player stops by itself after
// the end of the file.
//
// A player is prepared on a thread of its own (the file opened, the buffer
// made and three parts filled), ahead of time or when it is played; no
// caller waits for the file unless it asks to. Played with a start time on
// the performance clock, it starts from a timer of its own through the
// device manager's window. A clip whose file is not ready when it is due
// starts late, or is skipped when it would already be over; both are
// reported on the debug trace. A clip asked to start now (a preview, a start
// time already passed) starts as soon as it is prepared, however short.
//
// A player joins its threads before it goes away; none of them touches it
// afterwards.
#pragma once

#include <atomic>

#include "platform/cstring.h"
#include "platform/soundbuffer.h"
#include "platform/sync.h"
#include "portlane/CMDEventData.h"

class CWaveFileRead;
class CWaveOut;

// Called once when a player closes, with the user value and the player.
typedef void (*MD_WavePlayProc)(DWORD_PTR user, DWORD_PTR player);

class CWavePlay {
 public:
  CWavePlay();
  // Stops the player, joins its threads and takes it off its track.
  virtual ~CWavePlay();
  CWavePlay(const CWavePlay&) = delete;
  CWavePlay& operator=(const CWavePlay&) = delete;

  // Prepares the clip of params (file, performance tag, track, pan, volume,
  // frequency) for wave output device. 0 when the device has no sound
  // object, the file does not exist, or the player is stopped or failed to
  // prepare before. With wait, waits up to 30 s for the preparation and
  // gives whether it succeeded; without, returns once it is under way.
  int Prepare(MD_WaveParams* params, int device, int wait);
  // Plays the clip at start (ms on the performance clock; 0 or a time
  // already passed: at once). 1 when the clip is under way, and the player
  // then belongs to the device's registry (or to itself when selfDelete is
  // set); 0 when it cannot be played, and the caller destroys it. callback
  // (may be null) is called with user and the player when it closes, on the
  // thread that closes it (one of the player's own when the file ends); it
  // must not wait for the device manager, which may be waiting for it.
  int Play(MD_WaveParams* params, int device, DWORD start, MD_WavePlayProc callback, DWORD_PTR user, int selfDelete);
  // Starts a prepared player now and makes it the one that sounds on its
  // track. A player still being prepared starts as soon as it is ready.
  void Start();
  // Stops and closes the player; the callback is called. A self-deleting
  // player deletes itself (not when called from its destructor).
  void Stop();
  // The start event, for a MIDI stream that reaches the clip's start.
  void SignalStart();
  // Pan, volume and frequency shift. Before the buffer exists they are
  // kept for it; once prepared, only the values that changed are set.
  void SetBufferParameters(MD_DSParams& params);

  MD_WaveParams GetWaveParameters();
  MD_DSParams GetBufferParameters();

  // The manager window's start message for a player (wParam) from its start
  // timer (lParam, the timer's id): the player starts when it still exists
  // and still waits for that timer.
  static void _StartPosted(CWavePlay* player, UINT timer);
  // The start event of a player that still exists (a MIDI stream reached it).
  static void _SignalStartOf(CWavePlay* player);

 protected:
  // The registry of the player's device keeps its place on its track.
  friend class CWaveOut;

  // Preparation states.
  enum : int {
    PrepareNone = 0,
    Preparing = 1,
    PrepareDone = 2,
    PrepareFailed = 3,
  };

  void _InitWavePlay();
  BOOL _CheckStatus();
  void _SetFrequency(LONG shift);
  void _SetVolume(LONG volume);
  void _SetPan(LONG pan);
  // Opens the file on the prepare thread (a subclass may hold it back).
  virtual BOOL _OpenSoundFile();
  BOOL _CreateSoundBuffer();
  BOOL _WriteBuffer();
  void _Stop();
  void _Close();
  void _ApplyParameters(const MD_DSParams& params, BOOL all);
  // timed: the start is the clip's start time coming (from its timer), not
  // a start asked for now.
  void _Start(BOOL timed);
  // On the prepare thread: a start that came during the preparation. Asked
  // for now, the clip starts; due at its time, it starts late or is skipped.
  void _StartWhenReady();
  CWaveOut* _Device();

  static DWORD _PrepareThread(LPVOID param);
  static DWORD _NotificationThread(LPVOID param);
  static void _TimeProc(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
  // Waits for a thread of this player to end, unless the caller is that thread.
  void _JoinThread(HANDLE* thread, DWORD* threadId);

  // Threads of every player still running (their last step done).
  static std::atomic<int> s_nRunningThreads;

  CWaveFileRead* m_pReader = nullptr;
  IDirectSound* m_pDS = nullptr;  // a reference of the player's own
  IDirectSoundBuffer* m_pBuffer = nullptr;
  IDirectSoundNotify* m_pNotify = nullptr;
  int m_nDevice = 0;
  BOOL m_bWaited = FALSE;
  std::atomic<BOOL> m_bEnded{FALSE};
  std::atomic<int> m_nPrepareState{PrepareNone};
  std::atomic<BOOL> m_bSelfDeleting{FALSE};
  std::atomic<BOOL> m_bInDestructor{FALSE};
  std::atomic<BOOL> m_bStopping{FALSE};
  std::atomic<BOOL> m_bStarted{FALSE};
  // Taken by the registry to be destroyed (guarded by the device's registry lock).
  BOOL m_bClaimed = FALSE;
  // In the registry of its device (guarded by the device's registry lock).
  BOOL m_bRegistered = FALSE;
  MD_WaveParams m_params{};
  CString m_strFile;  // the file of m_params, the player's own copy
  std::atomic<UINT> m_nStartTimer{0};
  // A start came while the file was still being prepared: when it was due.
  BOOL m_bStartDue = FALSE;
  BOOL m_bStartTimed = FALSE;  // ... at its start time (or else asked for now)
  DWORD m_dwDueTime = 0;
  HANDLE m_hStartEvent = nullptr;
  HANDLE m_hPreparedEvent = nullptr;
  HANDLE m_hPartDone = nullptr;
  HANDLE m_hStopEvent = nullptr;
  HANDLE m_hTerminate = nullptr;
  HANDLE m_hPrepareThread = nullptr;
  DWORD m_dwPrepareThreadId = 0;
  HANDLE m_hNotifyThread = nullptr;
  DWORD m_dwNotifyThreadId = 0;
  const DWORD m_dwPartSize = 8192;
  const DWORD m_dwBufferSize = 32768;
  DWORD m_dwWriteCursor = 0;
  int m_nPartsPending = 0;
  MD_WavePlayProc m_pfnCallback = nullptr;
  DWORD_PTR m_dwUser = 0;
  // Over the player's state and its sound buffer. Never held while the
  // player waits for its threads, touches the registry or calls back.
  CCriticalSection m_lock;
};
