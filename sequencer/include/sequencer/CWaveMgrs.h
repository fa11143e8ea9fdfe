// The engine's audio helpers: the wave prefetch, which prepares players for
// the clips that will sound within the next seconds of playing, following
// repeats and jumps; the wave recorder, which records the armed wave tracks
// into temporary WAV files; and the wave score manager, which gives new
// clips and wave tracks their engine data.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/MCTime.h"
#include "platform/cstring.h"
#include "platform/wave.h"
#include "portlane/CMDEventData.h"

class CSequence;
class CWavePlay;
class CWaveFileWrite;
class DCsqBase;
class DCsqWaveTrack;
class ECConductor;

class CWavePrefetchMgr : public CObject {
 public:
  CWavePrefetchMgr();
  ~CWavePrefetchMgr() override;
  CWavePrefetchMgr(const CWavePrefetchMgr&) = delete;
  CWavePrefetchMgr& operator=(const CWavePrefetchMgr&) = delete;

  void Attach(CSequence* sequence);
  void Detach();
  // TimeNull: every prepared player goes; otherwise those of clips before
  // the time. The flow position and the track cursors go to their starts.
  void Reset(const MCTime& time);
  void UpdateFlowControl();
  void UpdateWaveTrack();
  // Prepares players for the clips that sound within the prefetch time of
  // playing from time (normalised), through jumps. wait is passed to the
  // players' preparation; no lock is held while a player prepares.
  void DoPrefetch(const MCTime& time, int wait);
  // The prepared player of a clip, or null (none, or still being prepared).
  // With take, the caller owns the player from then on.
  CWavePlay* GetWavePlayObj(ECBase* clip, int take);
  // Values at or below 0 are refused.
  void SetPrefetchTime(float seconds);
  float GetPrefetchTime() const { return m_fPrefetchTime; }
  // Clips that have a prepared player now.
  std::vector<ECBase*> GetPreparedClips();

 protected:
  // Makes and prepares a player; null when it does not prepare.
  virtual CWavePlay* _PreparePlayer(MD_WaveParams& params, int device, int wait);

 private:
  struct Job {
    ECBase* clip;
    MD_WaveParams params;
    CString file;
    int device;
  };
  void _DeleteAll();
  // The clips of every wave track, in time order (under the lock).
  void _ReadWaveTracks();
  // Collects the clips of [from, to) not yet prepared; marks them in the map.
  void _CollectClips(const MCTime& from, const MCTime& to, std::vector<Job>& jobs);

  CSequence* m_pSequence = nullptr;
  ECConductor* m_pConductor = nullptr;
  // The wave tracks' clips in time order, by track.
  std::vector<std::vector<ECBase*>> m_tracks;
  // Flow-control elements of the conductor staff in time order.
  std::vector<ECBase*> m_flow;
  // clip -> its prepared player; null while a thread prepares it.
  std::map<ECBase*, CWavePlay*> m_players;
  // Bumped by every reset: a player prepared across one is not kept.
  unsigned m_nGeneration = 0;
  float m_fPrefetchTime = 2.0f;
  std::recursive_mutex m_lock;
};

class CWaveRecorder : public CObject {
 public:
  CWaveRecorder();
  ~CWaveRecorder() override;
  CWaveRecorder(const CWaveRecorder&) = delete;
  CWaveRecorder& operator=(const CWaveRecorder&) = delete;

  void Attach(CSequence* sequence);
  void Detach();
  // Arms a wave track on the engine's wave input: 1, or 0 while recording,
  // without data, or when the input does not open.
  int AddTrack(DCsqWaveTrack* track);
  void RemoveTrack(DCsqWaveTrack* track);
  void PrepareToRecord();
  // On the wave input's thread: one buffer of recorded audio.
  void RecordWaveData(int device, CMDEventData* data);
  // Stops the inputs while the recording still receives their last buffers.
  void StopInputs();
  // Closes every recording; files that hold audio are announced.
  void Stop();
  void Pause() {}

  // Recording state, for the engine and tests.
  int IsRecording() const { return m_bRecording; }
  int GetEntryCount();
  long GetLeadInBytes() const { return m_lLeadInBytes; }
  // Write failures since the recording began (each also on the debug trace;
  // the file writer notifies 613).
  int GetWriteErrors() const { return m_nWriteErrors; }

 protected:
  struct Entry {
    int device;
    MCTime start;
    CString path;
    DCsqWaveTrack* track;
    CWaveFileWrite* writer;
    long dropped;  // lead-in bytes dropped so far
    int failed;    // the file could not be written; what it holds is kept
  };
  void _SetModified();
  CString _GetTempName();
  void _UpdateRecordConfig();
  int _IsRecordSet(int track);
  // Appends a buffer to an entry's file; its byte count, negative on failure.
  virtual long _WriteData(Entry& entry, wavehdr_tag* header);
  void _CloseEntry(Entry* entry, int keep);

  CSequence* m_pSequence = nullptr;
  int m_nInputDevices = 0;
  int m_bAnnounced = 0;
  int m_bRecording = 0;
  long m_lLeadInBytes = 0;
  int m_nWriteErrors = 0;
  std::vector<Entry*> m_entries;
  // Over the entries: the wave input thread writes while the interface
  // thread arms and stops (device stops and closes happen outside it).
  std::mutex m_lock;
};

class CWaveScoreMgr : public CObject {
 public:
  void Attach(CSequence* sequence) { m_pSequence = sequence; }
  void Detach() { m_pSequence = nullptr; }
  // A wave clip (70) or wave track (71) gets its engine data, linked or
  // bound to the engine; other elements give null.
  DCsqBase* AddEventData(ECBase* element);
  void SetFileLoading(int loading) { m_bFileLoading = loading; }

 private:
  CSequence* m_pSequence = nullptr;
  int m_bFileLoading = 0;
};
