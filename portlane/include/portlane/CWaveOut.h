// CWaveOut: a wave output device. Each wave output is one sound-buffer
// device of the system; the device object owns its primary buffer, which
// plays from Start to Stop, and a registry of the wave players it runs:
// by performance (the tag of a running performance) and by track (the wave
// track of the document the player serves). Each track sounds one clip at a
// time: a clip that starts on a track replaces the one before it.
//
// The list of sound-buffer devices (DSInit, DSExit) is process-wide; the
// device index of a wave output is its position in that list.
//
// Ownership of players: a player whose Play succeeded belongs to the
// registry until its performance or track goes, or until a newer clip
// replaces it on its track; the registry then destroys it (outside its
// lock). A self-deleting player leaves the registry when it closes.
#pragma once

#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/soundbuffer.h"
#include "platform/sync.h"
#include "portlane/CMDDevice.h"
#include "portlane/CMDEventData.h"

class CWavePlay;

// One sound-buffer device of the system.
struct DSDevice {
  GUID guid;
  CString description;
  CString module;
  IDirectSound* pDS = nullptr;             // the device object, or null
  IDirectSoundBuffer* pPrimary = nullptr;  // the primary buffer of an open device, or null
  LPUNKNOWN pOuter = nullptr;              // passed when the device object is created; always null
};

// The players of one wave track: the one that sounds, and those whose
// start is still to come (a start time ahead, or a file still being read).
struct DSTrack {
  int track;
  CWavePlay* player;  // the clip that sounds on the track, or null
  LONG pan;
  LONG volume;
  LONG frequency;
  CPtrList pending{10};  // CWavePlay* played but not yet started
};

// The tracks of one performance.
struct DSPerformance {
  int tag;
  CPtrList tracks{10};  // DSTrack*
};

class CWaveOut : public CMDDevice {
 public:
  explicit CWaveOut(int device = 0);
  ~CWaveOut() override;

  // The list of sound-buffer devices. DSInit builds it once (skipping the
  // primary sound driver, which has no GUID) and creates the device objects
  // with the priority level for the device manager's window; 1 when a list
  // with device objects exists. Without a device manager, or when nothing
  // was found, the list stays empty and the result is 0. DSExit releases
  // every primary buffer and device object and empties the list; wave
  // outputs must be closed first.
  static int DSInit();
  static int DSExit();
  static int DSNumDrivers();
  // Null for an index outside the list, or when DSInit fails. The texts
  // stay valid until DSExit.
  static const char* DSGetDescription(int index);
  static const char* DSGetModule(int index);
  static IDirectSound* DSGetDevice(int index);

  // Makes sure the list exists and gives 0: wave outputs take their names
  // from DSGetDescription.
  static int GetDeviceCaps(int device, MD_DevCaps* caps);
  static int GetDefaultFormat() { return 9; }
  // A default number of wave tracks for the processor this runs on.
  static int GetRecommendedTrackCount();

  // The format of the primary buffer; when the device is open it is set on
  // the buffer too (notification 105 and 0 when refused). Null gives 0.
  int SetFormat(MD_DevFormat* format) override;
  // Starts a clip for every event that names a file, and passes new pan,
  // volume and frequency to the track's player for the others; the events'
  // time stamps are the start times. 0 (taking nothing) unless started.
  int PlayData(MD_EventList* list, DWORD start, DWORD end) override;
  // 1 while any performance record exists.
  int IsActive();
  // Pan, volume and frequency of params to the player of its track; the
  // performance and track records are made when missing.
  void SetWaveParams(MD_WaveParams* params) override;

  // Registry. Records are valid until their performance is deleted; callers
  // that keep one across other calls hold GetRegistryLock().
  DSPerformance* GetPerformance(int tag);
  // Every record of tag (-1: all), with the tracks' players destroyed when
  // deletePlayers is non-zero, or only dropped from the registry otherwise.
  void DeletePerformance(int tag, int deletePlayers) override;
  // Finds or appends the track record; null for a null performance.
  DSTrack* GetTrack(DSPerformance* performance, int track);
  // Every track record numbered track (-1: all) of performance.
  void DeleteTrack(DSPerformance* performance, int track, int deletePlayers);
  CCriticalSection* GetRegistryLock() { return &m_registryLock; }

  DSDevice* GetDSDevice() const { return m_pDSDevice; }

 protected:
  int DevOpen() override;
  int DevStart() override;
  int DevPause() override { return 1; }
  int DevStop() override;
  int DevClose() override;

  // The track count for a processor architecture (0 Intel, 3 PowerPC, as
  // the platform numbers them) and level (3 for a 386 ... 5 for a Pentium).
  static int _TrackCountFor(int architecture, int level);

  // The device of a wave output index, from the device manager; null when
  // there is none.
  static CWaveOut* _FromIndex(int device);
  // The device object of a list entry with a reference of the caller's own.
  static IDirectSound* _AcquireDevice(int index);

  // The player's life in the registry, under the registry lock.
  // A played player waits on its track until it starts.
  BOOL _AddPending(CWavePlay* player);
  // The player becomes the one that sounds on its track; the player it
  // replaces is returned for the caller to destroy (null when none).
  CWavePlay* _MakeCurrent(CWavePlay* player);
  // Takes the player off its track. A self-deleting player also takes its
  // performance away when nothing else is left in it. TRUE when the player
  // is still its own (no one took it to destroy it).
  BOOL _ReleasePlayer(CWavePlay* player, BOOL selfDeleting);

  friend class CWavePlay;

 private:
  static BOOL CALLBACK _DSEnumCallback(LPGUID guid, LPCSTR description, LPCSTR module, LPVOID context);
  // Unlinks the tracks of performance; players to destroy go to doomed.
  void _DeleteTracks(DSPerformance* performance, int track, int deletePlayers, CPtrList* doomed);
  static void _DestroyPlayers(CPtrList* doomed);
  DSTrack* _FindTrack(int tag, int track);

  DSDevice* m_pDSDevice = nullptr;
  CPtrList m_performances{10};  // DSPerformance*
  CCriticalSection m_registryLock;
};
