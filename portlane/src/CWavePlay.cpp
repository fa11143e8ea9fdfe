// The wave player: preparation on a thread of its own, the streaming sound
// buffer and its notification thread, timed starts, and the end of a player.
//
// Threads and locks. The player's lock is held only briefly and never while
// the player waits for its threads, enters its device's registry or calls
// back, so neither thread can be stuck on it while it is waited for. A
// player is stopped once: the first Stop ends the threads (both check the
// stopping flag) and joins them before the buffer and the file go; a later
// Stop returns at once, and the destructor joins the threads again, which
// also waits for a Stop still running on one of them.

#include "portlane/CWavePlay.h"

#include <condition_variable>
#include <mutex>
#include <set>

#include "platform/debug.h"
#include "platform/media_timer.h"
#include "portlane/CPortlane.h"
#include "portlane/CWaveFile.h"
#include "portlane/CWaveOut.h"

std::atomic<int> CWavePlay::s_nRunningThreads{0};

namespace {

const DWORD kPrepareWait = 30000;

// Players that exist, so that a start message or a stream signal that
// arrives after its player is gone does nothing; and the player that the
// manager window is starting, which is not destroyed under it.
struct LiveRegistry {
  std::mutex mutex;
  std::condition_variable changed;
  std::set<CWavePlay*> players;
  CWavePlay* starting = nullptr;
  DWORD startingThread = 0;
};

LiveRegistry& Live() {
  static LiveRegistry live;
  return live;
}

void NotifyCode(DWORD code, DWORD_PTR a, DWORD_PTR b) {
  if (CPortlane* manager = CPortlane::s_pSharedPortlane) {
    manager->Notify(code, a, b);
  } else {
    CMDNotify notifier;
    notifier.Notify(code, a, b);
  }
}

DWORD_PTR Result(HRESULT hr) { return (DWORD_PTR)(DWORD)hr; }

}  // namespace

CWavePlay::CWavePlay() {
  _InitWavePlay();
  std::lock_guard<std::mutex> lock(Live().mutex);
  Live().players.insert(this);
}

void CWavePlay::_InitWavePlay() {
  m_params = MD_WaveParams{};
  m_dwWriteCursor = 0;
  m_nPartsPending = 0;
}

CWavePlay::~CWavePlay() {
  m_bInDestructor = TRUE;
  {
    LiveRegistry& live = Live();
    std::unique_lock<std::mutex> lock(live.mutex);
    live.players.erase(this);
    // A start from the manager window on another thread finishes first.
    DWORD self = GetCurrentThreadId();
    live.changed.wait(lock, [&] { return live.starting != this || live.startingThread == self; });
  }
  Stop();
  // Also waits for a Stop that one of the threads is still running.
  _JoinThread(&m_hPrepareThread, &m_dwPrepareThreadId);
  _JoinThread(&m_hNotifyThread, &m_dwNotifyThreadId);
  // Destroyed on one of its own threads: that thread ends right after.
  {
    CSingleLock lock(&m_lock, TRUE);
    for (HANDLE* thread : {&m_hPrepareThread, &m_hNotifyThread}) {
      if (*thread) CloseHandle(*thread);
      *thread = nullptr;
    }
  }
  if (CWaveOut* out = _Device()) out->_ReleasePlayer(this, FALSE);
}

CWaveOut* CWavePlay::_Device() { return CWaveOut::_FromIndex(m_nDevice); }

void CWavePlay::_JoinThread(HANDLE* thread, DWORD* threadId) {
  HANDLE handle;
  {
    // A thread never takes its own handle: whoever else joins waits for it.
    CSingleLock lock(&m_lock, TRUE);
    handle = *thread;
    if (!handle || *threadId == GetCurrentThreadId()) return;
    *thread = nullptr;
  }
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
}

// ---------------------------------------------------------------------------
// Preparing.

int CWavePlay::Prepare(MD_WaveParams* params, int device, int wait) {
  if (!params) return 0;
  {
    CSingleLock lock(&m_lock, TRUE);
    if (m_bStopping || m_nPrepareState == PrepareFailed) return 0;
    if (m_nPrepareState != PrepareNone) {
      // Prepared, or being prepared, for this device only.
      if (m_nDevice != device) return 0;
      if (!wait) return 1;
    }
  }
  if (m_nPrepareState == PrepareNone) {
    if (!params->file || !CWaveFile::FileExists(params->file)) {
      NotifyCode(801, 0, reinterpret_cast<DWORD_PTR>(params->file ? params->file : ""));
      return 0;
    }
    CWaveOut* out = CWaveOut::_FromIndex(device);
    if (!out) return 0;
    IDirectSound* ds = CWaveOut::_AcquireDevice(device);
    if (!ds) return 0;
    if (!out->GetTrack(out->GetPerformance(params->tag), params->track)) {
      ds->Release();
      return 0;
    }
    CSingleLock lock(&m_lock, TRUE);
    if (m_bStopping || m_nPrepareState != PrepareNone) {
      // Another Prepare came first, or a Stop.
      ds->Release();
      lock.Unlock();
      return Prepare(params, device, wait);
    }
    m_nDevice = device;
    m_bWaited = wait ? TRUE : FALSE;
    m_params = *params;
    m_strFile = params->file;
    m_params.file = m_strFile.c_str();
    m_pDS = ds;
    m_hStartEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_hPreparedEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_nPrepareState = Preparing;
    s_nRunningThreads++;
    m_hPrepareThread = CreateThread(nullptr, 0, _PrepareThread, this, 0, &m_dwPrepareThreadId);
    if (!m_hPrepareThread) {
      s_nRunningThreads--;
      m_nPrepareState = PrepareFailed;
      TRACE("CWavePlay::Prepare -- no thread to prepare %s\n", m_strFile.c_str());
      return 0;
    }
  }
  if (!wait) return 1;
  HANDLE prepared;
  {
    CSingleLock lock(&m_lock, TRUE);
    prepared = m_hPreparedEvent;
  }
  if (prepared) WaitForSingleObject(prepared, kPrepareWait);
  return m_nPrepareState == PrepareDone ? 1 : 0;
}

DWORD CWavePlay::_PrepareThread(LPVOID param) {
  auto* self = static_cast<CWavePlay*>(param);
  BOOL ok = !self->m_bStopping && self->_OpenSoundFile() && self->_CreateSoundBuffer();
  for (int part = 0; ok && part < 3 && !self->m_bStopping; part++) ok = self->_WriteBuffer();
  {
    CSingleLock lock(&self->m_lock, TRUE);
    if (ok && !self->m_bStopping) {
      MD_DSParams values{self->m_params.pan, self->m_params.volume, self->m_params.frequency};
      self->_ApplyParameters(values, TRUE);
      self->m_nPrepareState = PrepareDone;
    } else {
      self->m_nPrepareState = PrepareFailed;
    }
    if (self->m_hPreparedEvent) SetEvent(self->m_hPreparedEvent);
  }
  // May stop the player, and a self-deleting one goes with it.
  self->_StartWhenReady();
  s_nRunningThreads--;
  return 0;
}

void CWavePlay::_StartWhenReady() {
  DWORD due;
  int state;
  BOOL timed;
  {
    CSingleLock lock(&m_lock, TRUE);
    if (!m_bStartDue || m_bStopping) return;
    m_bStartDue = FALSE;
    due = m_dwDueTime;
    timed = m_bStartTimed;
    state = m_nPrepareState;
  }
  if (state != PrepareDone) {
    TRACE("CWavePlay -- %s could not be prepared; the clip is skipped\n", m_strFile.c_str());
    Stop();
    return;
  }
  // A clip asked to start now starts as soon as it is ready, however short.
  if (!timed) {
    Start();
    return;
  }
  DWORD late = timeGetTime() - due;
  long length = m_pReader ? m_pReader->GetDuration() : 0;
  if ((long long)late >= (long long)length) {
    TRACE("CWavePlay -- %s was ready %lu ms after its start, when it would have ended; the clip is skipped\n",
          m_strFile.c_str(), (unsigned long)late);
    Stop();
    return;
  }
  TRACE("CWavePlay -- %s starts %lu ms late: its file was not ready\n", m_strFile.c_str(), (unsigned long)late);
  Start();
}

BOOL CWavePlay::_OpenSoundFile() {
  auto* reader = new CWaveFileRead;
  reader->SetFilename(m_strFile.c_str());
  if (!reader->Open(0)) {
    delete reader;
    return FALSE;
  }
  CSingleLock lock(&m_lock, TRUE);
  m_pReader = reader;
  return TRUE;
}

BOOL CWavePlay::_CreateSoundBuffer() {
  if (m_pBuffer || !m_pReader || !m_pReader->GetFormat() || !m_pDS) return FALSE;
  WAVEFORMATEX format = *m_pReader->GetFormat();
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY |
                 DSBCAPS_GLOBALFOCUS | DSBCAPS_STICKYFOCUS | DSBCAPS_GETCURRENTPOSITION2;
  desc.dwBufferBytes = m_dwBufferSize;
  desc.lpwfxFormat = &format;
  IDirectSoundBuffer* buffer = nullptr;
  HRESULT hr = m_pDS->CreateSoundBuffer(&desc, &buffer, nullptr);
  if (FAILED(hr)) {
    NotifyCode(102, Result(hr), (DWORD_PTR)m_nDevice);
    return FALSE;
  }
  IDirectSoundNotify* notify = nullptr;
  hr = buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify));
  if (FAILED(hr)) {
    NotifyCode(123, Result(hr), (DWORD_PTR)m_nDevice);
    buffer->Release();
    return FALSE;
  }
  {
    CSingleLock lock(&m_lock, TRUE);
    m_pBuffer = buffer;
    m_pNotify = notify;
    // Not once the player is stopping: its Stop could not end the thread.
    if (m_bStopping) return FALSE;
    m_hPartDone = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_hStopEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_hTerminate = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    s_nRunningThreads++;
    m_hNotifyThread = CreateThread(nullptr, 0, _NotificationThread, this, 0, &m_dwNotifyThreadId);
    if (!m_hNotifyThread) {
      s_nRunningThreads--;
      TRACE("CWavePlay -- no notification thread for %s\n", m_strFile.c_str());
      return FALSE;
    }
  }
  DSBPOSITIONNOTIFY positions[5] = {
      {m_dwPartSize, m_hPartDone},       {2 * m_dwPartSize, m_hPartDone},  {3 * m_dwPartSize, m_hPartDone},
      {m_dwBufferSize - 1, m_hPartDone}, {DSBPN_OFFSETSTOP, m_hStopEvent},
  };
  hr = notify->SetNotificationPositions(5, positions);
  if (FAILED(hr)) {
    NotifyCode(124, Result(hr), (DWORD_PTR)m_nDevice);
    return FALSE;
  }
  return TRUE;
}

BOOL CWavePlay::_CheckStatus() {
  if (!m_pBuffer) return FALSE;
  DWORD status = 0;
  HRESULT hr = m_pBuffer->GetStatus(&status);
  if (FAILED(hr)) {
    NotifyCode(120, Result(hr), (DWORD_PTR)m_nDevice);
    return FALSE;
  }
  if (status & DSBSTATUS_BUFFERLOST) m_pBuffer->Restore();
  return TRUE;
}

BOOL CWavePlay::_WriteBuffer() {
  // Only the prepare and notification threads write, one after the other;
  // the buffer and the file go only once both have ended.
  if (!_CheckStatus() || !m_pReader) return FALSE;
  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD bytes1 = 0, bytes2 = 0;
  HRESULT hr = m_pBuffer->Lock(m_dwWriteCursor, m_dwPartSize, &part1, &bytes1, &part2, &bytes2, 0);
  if (FAILED(hr)) {
    NotifyCode(121, Result(hr), (DWORD_PTR)m_nDevice);
    return FALSE;
  }
  // Parts start on part boundaries, so a part never wraps.
  int read = m_pReader->Read(static_cast<unsigned char*>(part1), (int)bytes1);
  hr = m_pBuffer->Unlock(part1, bytes1, part2, bytes2);
  if (FAILED(hr)) {
    NotifyCode(122, Result(hr), (DWORD_PTR)m_nDevice);
    return FALSE;
  }
  if (read < 0) return FALSE;
  if (read == 0) m_bEnded = TRUE;
  m_dwWriteCursor = (m_dwWriteCursor + m_dwPartSize) % m_dwBufferSize;
  if (!m_bEnded) m_nPartsPending++;
  return TRUE;
}

DWORD CWavePlay::_NotificationThread(LPVOID param) {
  auto* self = static_cast<CWavePlay*>(param);
  HANDLE events[3];
  {
    CSingleLock lock(&self->m_lock, TRUE);
    events[0] = self->m_hPartDone;
    events[1] = self->m_hStopEvent;
    events[2] = self->m_hTerminate;
  }
  for (;;) {
    DWORD result = WaitForMultipleObjects(3, events, FALSE, INFINITE);
    if (result != WAIT_OBJECT_0 || self->m_bStopping) break;
    self->_WriteBuffer();
    // Below 0: every part with data has played, and one part of silence.
    if (--self->m_nPartsPending < 0) break;
  }
  // The end of the file: the player stops (and a self-deleting one goes).
  if (!self->m_bStopping) self->Stop();
  s_nRunningThreads--;
  return 0;
}

// ---------------------------------------------------------------------------
// Playing.

int CWavePlay::Play(MD_WaveParams* params, int device, DWORD start, MD_WavePlayProc callback, DWORD_PTR user,
                    int selfDelete) {
  {
    CSingleLock lock(&m_lock, TRUE);
    m_pfnCallback = callback;
    m_dwUser = user;
  }
  if (!params || !Prepare(params, device, 0)) return 0;
  MD_DSParams values{params->pan, params->volume, params->frequency};
  SetBufferParameters(values);
  CWaveOut* out = _Device();
  if (!out || !out->_AddPending(this)) return 0;
  m_bSelfDeleting = selfDelete ? TRUE : FALSE;
  CPortlane* manager = CPortlane::s_pSharedPortlane;
  LONG delay = manager ? (LONG)(start - manager->GetElapsedPlayTime()) : 0;
  if (start != 0 && delay > 0) {
    CSingleLock lock(&m_lock, TRUE);
    UINT timer = timeSetEvent((UINT)delay, 0, _TimeProc, reinterpret_cast<DWORD_PTR>(this), TIME_ONESHOT);
    if (timer) {
      m_nStartTimer = timer;
      return 1;
    }
    lock.Unlock();
    NotifyCode(800, 0, 0);
    m_bSelfDeleting = FALSE;
    out->_ReleasePlayer(this, FALSE);
    return 0;
  }
  // The player may be gone after this.
  Start();
  return 1;
}

void CWavePlay::_TimeProc(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  // Only posts: the player may be gone by the time the message arrives.
  CPortlane* manager = CPortlane::s_pSharedPortlane;
  if (HWND hwnd = manager ? manager->GetHWnd() : nullptr) PostMessage(hwnd, WM_MD_WAVESTART, user, (LPARAM)id);
}

void CWavePlay::_StartPosted(CWavePlay* player, UINT timer) {
  LiveRegistry& live = Live();
  {
    std::lock_guard<std::mutex> lock(live.mutex);
    if (!live.players.count(player)) return;
    {
      // A player that has been played again since waits for another timer.
      CSingleLock state(&player->m_lock, TRUE);
      if (player->m_nStartTimer != timer) return;
    }
    live.starting = player;
    live.startingThread = GetCurrentThreadId();
  }
  player->_Start(TRUE);
  {
    std::lock_guard<std::mutex> lock(live.mutex);
    live.starting = nullptr;
  }
  live.changed.notify_all();
}

void CWavePlay::Start() { _Start(FALSE); }

void CWavePlay::_Start(BOOL timed) {
  HRESULT hr = DS_OK;
  {
    CSingleLock lock(&m_lock, TRUE);
    if (m_bStopping || m_bStarted) return;
    if (UINT timer = m_nStartTimer.exchange(0)) timeKillEvent(timer);
    if (m_nPrepareState != PrepareDone) {
      // Started by the prepare thread once the file is ready; a start asked
      // for now outweighs one that was due at its time.
      if (m_nPrepareState == Preparing) {
        if (!m_bStartDue) {
          m_bStartDue = TRUE;
          m_dwDueTime = timeGetTime();
          m_bStartTimed = timed;
        } else if (!timed) {
          m_bStartTimed = FALSE;
        }
      }
      return;
    }
    if (!_CheckStatus()) return;
    hr = m_pBuffer->Play(0, 0, DSBPLAY_LOOPING);
    if (SUCCEEDED(hr)) m_bStarted = TRUE;
  }
  if (FAILED(hr)) {
    NotifyCode(103, Result(hr), (DWORD_PTR)m_nDevice);
    Stop();
    return;
  }
  if (CWaveOut* out = _Device()) delete out->_MakeCurrent(this);
}

void CWavePlay::SignalStart() {
  CSingleLock lock(&m_lock, TRUE);
  if (m_hStartEvent) SetEvent(m_hStartEvent);
}

void CWavePlay::_SignalStartOf(CWavePlay* player) {
  std::lock_guard<std::mutex> lock(Live().mutex);
  if (Live().players.count(player)) player->SignalStart();
}

// ---------------------------------------------------------------------------
// Pan, volume and frequency.

void CWavePlay::SetBufferParameters(MD_DSParams& params) {
  CSingleLock lock(&m_lock, TRUE);
  if (!m_pBuffer) {
    // Kept for the buffer that the preparation makes.
    m_params.pan = params.pan;
    m_params.volume = params.volume;
    m_params.frequency = params.frequency;
    return;
  }
  _ApplyParameters(params, m_nPrepareState != PrepareDone);
}

void CWavePlay::_ApplyParameters(const MD_DSParams& params, BOOL all) {
  if (all || params.frequency != m_params.frequency) _SetFrequency(params.frequency);
  if (all || params.volume != m_params.volume) _SetVolume(params.volume);
  if (all || params.pan != m_params.pan) _SetPan(params.pan);
}

void CWavePlay::_SetFrequency(LONG shift) {
  m_params.frequency = shift;
  if (!m_pBuffer || !m_pReader || !m_pReader->GetFormat()) return;
  double own = m_pReader->GetFormat()->nSamplesPerSec;
  double rate = 0;
  if (shift > 0) rate = own + (double)(long long)((shift / 10000.0) * (100000.0 - own));
  if (shift < 0) rate = own + (double)(long long)((shift / 10000.0) * (own - 100.0));
  if (shift != 0) rate = rate < 100 ? 100 : rate > 100000 ? 100000 : rate;
  HRESULT hr = m_pBuffer->SetFrequency((DWORD)rate);
  if (FAILED(hr)) NotifyCode(113, Result(hr), (DWORD_PTR)m_nDevice);
}

void CWavePlay::_SetVolume(LONG volume) {
  if (volume >= 1) volume = 0;
  if (volume < -10000) volume = -10000;
  m_params.volume = volume;
  if (!m_pBuffer) return;
  HRESULT hr = m_pBuffer->SetVolume(volume);
  if (FAILED(hr)) NotifyCode(117, Result(hr), (DWORD_PTR)m_nDevice);
}

void CWavePlay::_SetPan(LONG pan) {
  if (pan > 10000) pan = 10000;
  if (pan < -10000) pan = -10000;
  m_params.pan = pan;
  if (!m_pBuffer) return;
  HRESULT hr = m_pBuffer->SetPan(pan);
  if (FAILED(hr)) NotifyCode(115, Result(hr), (DWORD_PTR)m_nDevice);
}

MD_WaveParams CWavePlay::GetWaveParameters() {
  CSingleLock lock(&m_lock, TRUE);
  return m_params;
}

MD_DSParams CWavePlay::GetBufferParameters() {
  CSingleLock lock(&m_lock, TRUE);
  return MD_DSParams{m_params.pan, m_params.volume, m_params.frequency};
}

// ---------------------------------------------------------------------------
// Stopping.

void CWavePlay::Stop() {
  {
    CSingleLock lock(&m_lock, TRUE);
    if (m_bStopping) return;
    m_bStopping = TRUE;
    if (UINT timer = m_nStartTimer.exchange(0)) timeKillEvent(timer);
    _Stop();
  }
  // Both threads see the stopping flag; neither is left waiting.
  _JoinThread(&m_hPrepareThread, &m_dwPrepareThreadId);
  _JoinThread(&m_hNotifyThread, &m_dwNotifyThreadId);
  _Close();
}

void CWavePlay::_Stop() {
  if (m_hTerminate) SetEvent(m_hTerminate);
  if (!m_pBuffer) return;
  HRESULT hr = m_pBuffer->Stop();
  if (FAILED(hr)) NotifyCode(104, Result(hr), (DWORD_PTR)m_nDevice);
}

void CWavePlay::_Close() {
  {
    CSingleLock lock(&m_lock, TRUE);
    if (m_nPrepareState == PrepareDone) m_nPrepareState = PrepareNone;
    m_bStartDue = FALSE;
    m_bStartTimed = FALSE;
  }
  // A self-deleting player takes itself off the registry, unless the
  // registry already took it to destroy it.
  BOOL own = TRUE;
  if (m_bSelfDeleting) {
    CWaveOut* out = _Device();
    own = out ? out->_ReleasePlayer(this, TRUE) : TRUE;
  }
  CWaveFileRead* reader;
  MD_WavePlayProc callback;
  {
    CSingleLock lock(&m_lock, TRUE);
    for (HANDLE* event : {&m_hStartEvent, &m_hPreparedEvent, &m_hPartDone, &m_hStopEvent, &m_hTerminate}) {
      if (*event) CloseHandle(*event);
      *event = nullptr;
    }
    reader = m_pReader;
    m_pReader = nullptr;
    if (m_pNotify) m_pNotify->Release();
    m_pNotify = nullptr;
    if (m_pBuffer) m_pBuffer->Release();
    m_pBuffer = nullptr;
    if (m_pDS) m_pDS->Release();
    m_pDS = nullptr;
    callback = m_pfnCallback;
    m_pfnCallback = nullptr;
  }
  delete reader;
  if (callback) callback(m_dwUser, reinterpret_cast<DWORD_PTR>(this));
  if (m_bSelfDeleting && own && !m_bInDestructor) {
    m_bSelfDeleting = FALSE;
    delete this;
  }
}

// ---------------------------------------------------------------------------
// The device manager's part: a wave file played at once.

int CPortlane::PlayWaveFile(const char* path, int device, MD_WavePlayProc callback, DWORD_PTR user) {
  // Under the play lock, as the device's own players: no stop of all
  // performances takes the player while it is being played.
  CSingleLock lock(&m_playLock, TRUE);
  MD_WaveParams params{GetUniqueTag(), 0, 0, 0, 0, path, nullptr};
  auto* player = new CWavePlay;
  if (!player->Play(&params, device, 0, callback, user, 1)) {
    delete player;
    return 0;
  }
  return params.tag;
}
