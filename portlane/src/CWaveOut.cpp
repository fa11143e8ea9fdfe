// Wave output devices: the list of sound-buffer devices, the device with its
// primary buffer, and the registry of the players it runs.

#include "portlane/CWaveOut.h"

#include <mutex>

#include "platform/debug.h"
#include "portlane/CPortlane.h"
#include "portlane/CWavePlay.h"

namespace {

// Over the device list and the records in it.
std::recursive_mutex& ListMutex() {
  // Recursive because calls nest under it: DSGetDescription locks and then calls DSInit, which
  // locks again and may call DSExit, which locks a third time on the same thread.
  static std::recursive_mutex m;
  return m;
}

CTypedPtrArray<CPtrArray, DSDevice*>& DSList() { return CPortlane::s_DSDevices; }

// Callers hold ListMutex. An index below 0 or past the end gives null, and the returned record
// lives only until DSExit deletes it.
DSDevice* Record(int index) {
  auto& list = DSList();
  if (index < 0 || index >= list.GetSize()) return nullptr;
  return list[index];
}

}  // namespace

CTypedPtrArray<CPtrArray, DSDevice*> CPortlane::s_DSDevices;

CWaveOut::CWaveOut(int device) : CMDDevice(device) {}

CWaveOut::~CWaveOut() {
  // Here -1 takes every tag and 1 destroys the players, current and pending, while the registry
  // they report back to still exists.
  DeletePerformance(-1, 1);
  Close();
  ThreadStop();
}

// ---------------------------------------------------------------------------
// The device list.

BOOL CALLBACK CWaveOut::_DSEnumCallback(LPGUID guid, LPCSTR description, LPCSTR module, LPVOID context) {
  // The primary sound driver stands for one of the devices that follow.
  if (!guid) return TRUE;
  auto* list = static_cast<CTypedPtrArray<CPtrArray, DSDevice*>*>(context);
  auto* record = new DSDevice;
  // The GUID is copied because DirectSound lends the pointer only for the length of the callback.
  // DSInit holds the list lock while the records are added.
  record->guid = *guid;
  record->description = description ? description : "";
  record->module = module ? module : "";
  list->Add(record);
  return TRUE;
}

// Returns 1 once the list is filled, even if single devices could not be created; such a record
// keeps a null pDS, and callers must expect that.
int CWaveOut::DSInit() {
  std::lock_guard<std::recursive_mutex> lock(ListMutex());
  auto& list = DSList();
  // A list with records counts as finished, which makes the repeated calls from the accessors
  // cheap. It is also why a failed attempt has to empty the list again.
  if (list.GetSize() > 0) return 1;
  HRESULT hr = DirectSoundEnumerate(_DSEnumCallback, &list);
  CPortlane* manager = CPortlane::s_pSharedPortlane;
  HWND window = manager ? manager->GetHWnd() : nullptr;
  if (FAILED(hr) || list.GetSize() == 0 || !window) {
    // Nothing is kept, so that a later call (with a window) tries again.
    if (!window) TRACE("CWaveOut::DSInit -- no device manager window for the sound devices\n");
    DSExit();
    return 0;
  }
  for (INT_PTR i = 0; i < list.GetSize(); i++) {
    DSDevice* record = list[i];
    hr = DirectSoundCreate(&record->guid, &record->pDS, record->pOuter);
    if (FAILED(hr)) {
      record->pDS = nullptr;
      // The cast through DWORD keeps a failing HRESULT from being sign-extended in 64-bit builds:
      // 0x80004005 arrives as 0x0000000080004005, not as 0xFFFFFFFF80004005. The record stays in
      // the list so that the indexes of later devices do not shift.
      Notify(100, (DWORD_PTR)(DWORD)hr, (DWORD_PTR)i);
      continue;
    }
    // DirectSound lets a program set the format of the primary buffer only at priority level or
    // above, and DevOpen does so. A failure is reported, but the device stays in the list.
    hr = record->pDS->SetCooperativeLevel(window, DSSCL_PRIORITY);
    if (FAILED(hr)) Notify(101, (DWORD_PTR)(DWORD)hr, (DWORD_PTR)i);
  }
  return 1;
}

int CWaveOut::DSExit() {
  std::lock_guard<std::recursive_mutex> lock(ListMutex());
  auto& list = DSList();
  for (INT_PTR i = 0; i < list.GetSize(); i++) {
    DSDevice* record = list[i];
    // The primary buffer goes before the device object that created it. Deleting the records also
    // ends the life of the strings and pointers handed out by the DSGet methods.
    if (record->pPrimary) record->pPrimary->Release();
    if (record->pDS) record->pDS->Release();
    delete record;
  }
  list.RemoveAll();
  return 1;
}

// Does not fill the list itself, so the count is 0 until DSInit has succeeded.
int CWaveOut::DSNumDrivers() {
  std::lock_guard<std::recursive_mutex> lock(ListMutex());
  return (int)DSList().GetSize();
}

// The returned text belongs to the record and must not be freed or kept past DSExit. Null means
// that the list could not be filled or that the index is out of range.
const char* CWaveOut::DSGetDescription(int index) {
  std::lock_guard<std::recursive_mutex> lock(ListMutex());
  if (!DSInit()) return nullptr;
  DSDevice* record = Record(index);
  return record ? record->description.c_str() : nullptr;
}

const char* CWaveOut::DSGetModule(int index) {
  std::lock_guard<std::recursive_mutex> lock(ListMutex());
  if (!DSInit()) return nullptr;
  DSDevice* record = Record(index);
  return record ? record->module.c_str() : nullptr;
}

// The pointer is borrowed, with no reference added for the caller. It is null for a device that
// DirectSound could not create.
IDirectSound* CWaveOut::DSGetDevice(int index) {
  std::lock_guard<std::recursive_mutex> lock(ListMutex());
  if (!DSInit()) return nullptr;
  DSDevice* record = Record(index);
  return record ? record->pDS : nullptr;
}

IDirectSound* CWaveOut::_AcquireDevice(int index) {
  std::lock_guard<std::recursive_mutex> lock(ListMutex());
  IDirectSound* ds = DSGetDevice(index);
  // The reference is added while the list is still locked, so DSExit cannot release the device
  // between lookup and AddRef. The caller must release it; a player does so when it closes.
  if (ds) ds->AddRef();
  return ds;
}

int CWaveOut::GetDeviceCaps(int, MD_DevCaps*) {
  DSInit();
  return 0;
}

int CWaveOut::_TrackCountFor(int architecture, int level) {
  if (architecture == 0) {  // Intel
    switch (level) {
      case 3: return 2;
      case 4: return 4;
      case 5: return 8;
      default: return 12;
    }
  }
  if (architecture == 3) return 12;  // PowerPC
  return 16;
}

// The choice is made at compile time. Level 6 falls to the default case and gives 12 on 32-bit
// Intel, 32-bit PowerPC gives 12 whatever the level, and everything else gives 16.
int CWaveOut::GetRecommendedTrackCount() {
#if defined(__i386__)
  return _TrackCountFor(0, 6);
#elif defined(__powerpc__) && !defined(__powerpc64__)
  return _TrackCountFor(3, 0);
#else
  // 64-bit processors of every architecture.
  return _TrackCountFor(9, 0);
#endif
}

CWaveOut* CWaveOut::_FromIndex(int device) {
  CPortlane* manager = CPortlane::s_pSharedPortlane;
  if (!manager) return nullptr;
  // The cast gives null when the manager has no such device or it is not a CWaveOut. Players keep
  // only the index and come through here each time, so they must check the result.
  return dynamic_cast<CWaveOut*>(manager->GetDevice(MD_KIND_WAVE, MD_DIR_OUTPUT, device));
}

// ---------------------------------------------------------------------------
// Device operations.

int CWaveOut::SetFormat(MD_DevFormat* format) {
  if (!CMDDevice::SetFormat(format)) return 0;
  // On a device that is not open the format just waits in m_pFormat, and DevOpen hands it to the
  // primary buffer.
  if (TestState(StateOpen) && m_pDSDevice && m_pDSDevice->pPrimary) {
    HRESULT hr = m_pDSDevice->pPrimary->SetFormat(m_pFormat);
    if (FAILED(hr)) {
      Notify(105, (DWORD_PTR)(DWORD)hr, (DWORD_PTR)m_nDevice);
      return 0;
    }
  }
  return 1;
}

int CWaveOut::DevOpen() {
  if (!DSInit()) return 0;
  std::lock_guard<std::recursive_mutex> lock(ListMutex());
  DSDevice* record = Record(m_nDevice);
  if (!record || !record->pDS) return 0;
  if (!record->pPrimary) {
    // The size and format fields stay zero, as DirectSound demands for a primary buffer; its
    // format is set by the separate SetFormat call below.
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    HRESULT hr = record->pDS->CreateSoundBuffer(&desc, &record->pPrimary, nullptr);
    if (FAILED(hr)) {
      record->pPrimary = nullptr;
      Notify(102, (DWORD_PTR)(DWORD)hr, (DWORD_PTR)m_nDevice);
      return 0;
    }
  }
  if (!m_pFormat) {
    MD_DevFormat format;
    FillFormat(&format, GetDefaultFormat());
    CMDDevice::SetFormat(&format);
  }
  HRESULT hr = record->pPrimary->SetFormat(m_pFormat);
  if (FAILED(hr)) {
    Notify(105, (DWORD_PTR)(DWORD)hr, (DWORD_PTR)m_nDevice);
    // The buffer is dropped so that the next DevOpen creates it afresh instead of finding one
    // whose format was refused.
    record->pPrimary->Release();
    record->pPrimary = nullptr;
    return 0;
  }
  m_pDSDevice = record;
  return 1;
}

int CWaveOut::DevStart() {
  if (!m_pDSDevice || !m_pDSDevice->pPrimary) return 0;
  // A primary buffer can only be played looping. Keeping it running keeps the mixer going between
  // sounds, so players start without the cost of restarting it.
  HRESULT hr = m_pDSDevice->pPrimary->Play(0, 0, DSBPLAY_LOOPING);
  if (FAILED(hr)) {
    Notify(103, (DWORD_PTR)(DWORD)hr, (DWORD_PTR)m_nDevice);
    return 0;
  }
  return 1;
}

int CWaveOut::DevStop() {
  // With no primary buffer there is nothing to stop, which counts as success here, whereas
  // DevStart fails in the same state.
  if (!m_pDSDevice || !m_pDSDevice->pPrimary) return 1;
  HRESULT hr = m_pDSDevice->pPrimary->Stop();
  if (FAILED(hr)) {
    Notify(104, (DWORD_PTR)(DWORD)hr, (DWORD_PTR)m_nDevice);
    return 0;
  }
  return 1;
}

int CWaveOut::DevClose() {
  // Runs before the list lock is taken, because destroying players waits for their threads and
  // would otherwise hold up everyone who needs the device list.
  DeletePerformance(-1, 1);
  std::lock_guard<std::recursive_mutex> lock(ListMutex());
  if (m_pDSDevice && m_pDSDevice->pPrimary) {
    m_pDSDevice->pPrimary->Release();
    m_pDSDevice->pPrimary = nullptr;
  }
  m_pDSDevice = nullptr;
  return 1;
}

int CWaveOut::PlayData(MD_EventList* list, DWORD, DWORD) {
  // A refused list is left untouched, so its events still belong to the caller. Once accepted,
  // each event is removed and deleted here.
  if (!list || !TestState(StateStarted)) return 0;
  // Every event is taken at once: players keep their own start times.
  while (!list->IsEmpty()) {
    CMDEventData* event = list->RemoveHead();
    auto* params = reinterpret_cast<MD_WaveParams*>(event->m_dwData);
    if (event->m_nType == CMDEventData::TypeWaveParams && params) {
      if (params->file) {
        GetTrack(GetPerformance(params->tag), params->track);
        // An event may bring a player that was prepared ahead, which saves the wait for its file.
        CWavePlay* player = params->player ? params->player : new CWavePlay;
        // The player leaves the event: the registry owns it now, or it goes.
        params->player = nullptr;
        // With an elapsed play time of 4200, a time stamp of 5000 sets a timer for 800 ms; a stamp
        // of 0 or one already past starts at once. The final 0 means the player does not delete
        // itself.
        if (!player->Play(params, m_nDevice, event->m_dwTimeStamp, nullptr, 0, 0)) delete player;
      } else {
        SetWaveParams(params);
      }
    }
    delete event;
  }
  return 1;
}

void CWaveOut::SetWaveParams(MD_WaveParams* params) {
  if (!params) return;
  // Held across the lookup and the call, so the player cannot be claimed and destroyed in between.
  // The order is registry lock first, then the player's own lock; the reverse order could
  // deadlock.
  CSingleLock lock(&m_registryLock, TRUE);
  DSTrack* track = GetTrack(GetPerformance(params->tag), params->track);
  // Only the current player is changed; players still pending on the track keep the values they
  // were given.
  if (track && track->player) {
    MD_DSParams values{params->pan, params->volume, params->frequency};
    track->player->SetBufferParameters(values);
  }
}

// ---------------------------------------------------------------------------
// Registry.

int CWaveOut::IsActive() {
  CSingleLock lock(&m_registryLock, TRUE);
  // Counts performance records, not sounding players: a performance without any player still makes
  // the device active until it is removed.
  return m_performances.IsEmpty() ? 0 : 1;
}

// Finds the record or creates it, so asking for an unknown tag has a side effect. Use _FindTrack
// where a lookup must not create anything.
DSPerformance* CWaveOut::GetPerformance(int tag) {
  CSingleLock lock(&m_registryLock, TRUE);
  for (POSITION pos = m_performances.GetHeadPosition(); pos;) {
    auto* performance = static_cast<DSPerformance*>(m_performances.GetNext(pos));
    if (performance->tag == tag) return performance;
  }
  auto* performance = new DSPerformance;
  performance->tag = tag;
  m_performances.AddTail(performance);
  return performance;
}

DSTrack* CWaveOut::GetTrack(DSPerformance* performance, int track) {
  if (!performance) return nullptr;
  CSingleLock lock(&m_registryLock, TRUE);
  for (POSITION pos = performance->tracks.GetHeadPosition(); pos;) {
    auto* record = static_cast<DSTrack*>(performance->tracks.GetNext(pos));
    if (record->track == track) return record;
  }
  auto* record = new DSTrack{track, nullptr, 0, 0, 0};
  performance->tracks.AddTail(record);
  return record;
}

// The caller holds the registry lock. Nothing is created, so a player whose track was deleted
// meanwhile does not bring it back.
DSTrack* CWaveOut::_FindTrack(int tag, int track) {
  for (POSITION pos = m_performances.GetHeadPosition(); pos;) {
    auto* performance = static_cast<DSPerformance*>(m_performances.GetNext(pos));
    if (performance->tag != tag) continue;
    for (POSITION t = performance->tracks.GetHeadPosition(); t;) {
      auto* record = static_cast<DSTrack*>(performance->tracks.GetNext(t));
      if (record->track == track) return record;
    }
  }
  return nullptr;
}

void CWaveOut::_DeleteTracks(DSPerformance* performance, int track, int deletePlayers, CPtrList* doomed) {
  auto drop = [&](CWavePlay* player) {
    player->m_bRegistered = FALSE;
    if (deletePlayers) {
      // Claiming gives the player one owner. If it ends on its own thread now, _ReleasePlayer
      // returns FALSE and it does not delete itself, leaving that to _DestroyPlayers.
      player->m_bClaimed = TRUE;
      doomed->AddTail(player);
    }
  };
  for (POSITION pos = performance->tracks.GetHeadPosition(); pos;) {
    // GetNext moves pos on before the node is removed, so removing at the saved position leaves
    // the walk intact.
    POSITION here = pos;
    auto* record = static_cast<DSTrack*>(performance->tracks.GetNext(pos));
    if (track != -1 && record->track != track) continue;
    performance->tracks.RemoveAt(here);
    if (record->player) drop(record->player);
    while (!record->pending.IsEmpty()) drop(static_cast<CWavePlay*>(record->pending.RemoveHead()));
    delete record;
  }
}

void CWaveOut::_DestroyPlayers(CPtrList* doomed) {
  // Outside the registry lock: a player ends its threads as it goes, and
  // they may be waiting for the registry.
  while (!doomed->IsEmpty()) delete static_cast<CWavePlay*>(doomed->RemoveHead());
}

void CWaveOut::DeletePerformance(int tag, int deletePlayers) {
  CPtrList doomed;
  {
    // The lock covers only the unlinking and the collecting in doomed; the players are destroyed
    // after this block has released it.
    CSingleLock lock(&m_registryLock, TRUE);
    for (POSITION pos = m_performances.GetHeadPosition(); pos;) {
      POSITION here = pos;
      auto* performance = static_cast<DSPerformance*>(m_performances.GetNext(pos));
      if (tag != -1 && performance->tag != tag) continue;
      m_performances.RemoveAt(here);
      _DeleteTracks(performance, -1, deletePlayers, &doomed);
      delete performance;
    }
  }
  _DestroyPlayers(&doomed);
}

void CWaveOut::DeleteTrack(DSPerformance* performance, int track, int deletePlayers) {
  if (!performance) return;
  CPtrList doomed;
  {
    CSingleLock lock(&m_registryLock, TRUE);
    // A track of -1 removes all tracks. The performance record itself stays in the registry, even
    // when it has none left.
    _DeleteTracks(performance, track, deletePlayers, &doomed);
  }
  _DestroyPlayers(&doomed);
}

BOOL CWaveOut::_AddPending(CWavePlay* player) {
  CSingleLock lock(&m_registryLock, TRUE);
  if (player->m_bClaimed) return FALSE;
  // A player played again is already on its track, and a second entry in pending would outlive the
  // removal of the first.
  if (player->m_bRegistered) return TRUE;
  DSTrack* track = GetTrack(GetPerformance(player->m_params.tag), player->m_params.track);
  if (!track) return FALSE;
  track->pending.AddTail(player);
  player->m_bRegistered = TRUE;
  return TRUE;
}

// Moves a player that has just started from pending to current. The player it replaces is returned
// already claimed, and the caller must delete it, which _Start does once the lock is released.
CWavePlay* CWaveOut::_MakeCurrent(CWavePlay* player) {
  CSingleLock lock(&m_registryLock, TRUE);
  // A player dropped from the registry between Play and its start must not get back in.
  if (!player->m_bRegistered || player->m_bClaimed) return nullptr;
  DSTrack* track = _FindTrack(player->m_params.tag, player->m_params.track);
  if (!track) return nullptr;
  if (POSITION pos = track->pending.Find(player)) track->pending.RemoveAt(pos);
  CWavePlay* previous = track->player;
  track->player = player;
  MD_DSParams values = player->GetBufferParameters();
  track->pan = values.pan;
  track->volume = values.volume;
  track->frequency = values.frequency;
  // A player that is already current must not be returned, or the caller would delete the one it
  // has just started.
  if (previous == player || !previous) return nullptr;
  previous->m_bRegistered = FALSE;
  previous->m_bClaimed = TRUE;
  return previous;
}

// The result tells a self-deleting player whether it may delete itself: FALSE means that someone
// else has claimed it and will destroy it.
BOOL CWaveOut::_ReleasePlayer(CWavePlay* player, BOOL selfDeleting) {
  CSingleLock lock(&m_registryLock, TRUE);
  if (player->m_bClaimed) return FALSE;
  if (!player->m_bRegistered) return TRUE;
  player->m_bRegistered = FALSE;
  int tag = player->m_params.tag;
  if (DSTrack* track = _FindTrack(tag, player->m_params.track)) {
    if (track->player == player) track->player = nullptr;
    if (POSITION pos = track->pending.Find(player)) track->pending.RemoveAt(pos);
  }
  if (!selfDeleting) return TRUE;
  // The performance of a self-deleting player goes with it, unless it still
  // holds other players.
  for (POSITION pos = m_performances.GetHeadPosition(); pos;) {
    POSITION here = pos;
    auto* performance = static_cast<DSPerformance*>(m_performances.GetNext(pos));
    if (performance->tag != tag) continue;
    BOOL others = FALSE;
    for (POSITION t = performance->tracks.GetHeadPosition(); t && !others;) {
      auto* record = static_cast<DSTrack*>(performance->tracks.GetNext(t));
      others = record->player || !record->pending.IsEmpty();
    }
    // Another player, current or pending, keeps the whole performance alive; the last
    // self-deleting one to leave removes it.
    if (others) continue;
    m_performances.RemoveAt(here);
    CPtrList none;
    // No players are left at this point, so only the track records are freed and the list stays
    // empty. PlayWaveFile asks for a new tag for each clip, so without this step its records would
    // pile up and IsActive would stay 1.
    _DeleteTracks(performance, -1, 0, &none);
    delete performance;
  }
  return TRUE;
}
