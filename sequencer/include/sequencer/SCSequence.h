// The engine's state notifications: transport (SCPerform), tracks (SCTrack),
// master settings (SCMaster), the entry voice (SCVoice) and a finished wave
// recording (SCWaveInfo).
#pragma once

#include <atomic>

#include "kernwood/spine/MCTime.h"
#include "kernwood/states/SCBase.h"
#include "platform/collections.h"
#include "platform/cstring.h"

class DCsqWaveTrack;

// Transport: 3300 stop, 3301 pause, 3302 play, 3303 step, 3304 record, 3305
// next marker, 3306 previous marker, 3307 fast forward, 3308 rewind, 3309 the
// performance has stopped, 3313 the performance options changed.
class SCPerform : public SCBase {
 public:
  enum {
    kStop = 3300,
    kPause = 3301,
    kPlay = 3302,
    kStep = 3303,
    kRecord = 3304,
    kNextMarker = 3305,
    kPreviousMarker = 3306,
    kForward = 3307,
    kRewind = 3308,
    kStopped = 3309,
    kOptionsChanged = 3313,
  };

  SCPerform() = default;
  explicit SCPerform(int code) : SCBase(code) {}
  SCPerform(int code, const MCTime& time) : SCBase(code), m_time(time) {}
  SCPerform(const SCPerform& other) = default;
  SCPerform& operator=(const SCPerform& other) = default;

  MCTime& GetTime() { return m_time; }
  void SetTime(const MCTime& time) { m_time = time; }

 protected:
  // A stop ends the batching of recorded commands of its performance.
  void DoState() override;

  MCTime m_time;
};

// Tracks: 3400 mute, 3401 solo, 3402 record enable, 3403 active tracks, 3404
// record configuration, 3405 automatic mute, 3406 gain, 3407 pan, 3408
// wave-track frequency, 3409 chorus, 3410 reverb, 3411 modulation.
class SCTrack : public SCBase {
 public:
  enum {
    kMute = 3400,
    kSolo = 3401,
    kRecordEnable = 3402,
    kActive = 3403,
    kRecordConfig = 3404,
    kAutoMute = 3405,
    kGain = 3406,
    kPan = 3407,
    kFrequency = 3408,
    kChorus = 3409,
    kReverb = 3410,
    kModulation = 3411,
  };

  SCTrack() = default;
  explicit SCTrack(int code) : SCBase(code) {}
  SCTrack(const SCTrack&) = delete;
  SCTrack& operator=(const SCTrack&) = delete;

  int GetTrack() const { return m_nTrack; }
  void SetTrack(int track) { m_nTrack = track; }
  // 1 a staff, 2 a wave track.
  int GetTrackType() const { return m_nTrackType; }
  void SetTrackType(int type) { m_nTrackType = type; }
  int GetValue() const { return m_nValue; }
  void SetValue(int value) { m_nValue = value; }
  void AddOnTrack(int track) { m_onList.AddTail(track); }
  void AddOffTrack(int track) { m_offList.AddTail(track); }
  void AddMuteTrack(int track) { m_muteList.AddTail(track); }
  CList<int, int&>& GetOnList() { return m_onList; }
  CList<int, int&>& GetOffList() { return m_offList; }
  CList<int, int&>& GetMuteList() { return m_muteList; }

 protected:
  int m_nTrack = 0;
  int m_nTrackType = 1;
  int m_nValue = 0;
  CList<int, int&> m_onList;
  CList<int, int&> m_offList;
  CList<int, int&> m_muteList;
};

// Master: 3500 volume in percent, 3501 speed factor, 3502 beats per minute to
// show. One value serves all three readings.
class SCMaster : public SCBase {
 public:
  enum { kVolume = 3500, kSpeed = 3501, kBPM = 3502 };

  SCMaster() { ++s_iMessageCount; }
  explicit SCMaster(int code) : SCBase(code) { ++s_iMessageCount; }
  SCMaster(const SCMaster& other) : SCBase(other), m_fValue(other.m_fValue) { ++s_iMessageCount; }
  SCMaster& operator=(const SCMaster& other) = default;
  ~SCMaster() override { --s_iMessageCount; }

  void SetVolume(int volume) { m_fValue = (float)volume; }
  // The value truncated toward zero.
  int GetVolume() const { return (int)m_fValue; }
  void SetBPM(float bpm) { m_fValue = bpm; }
  float GetBPM() const { return m_fValue; }
  void SetSpeed(float speed) { m_fValue = speed; }
  float GetSpeed() const { return m_fValue; }

  // The SCMaster objects alive (made on the engine's threads, deleted on the
  // user-interface thread); a tempo display is sent unforced only below 4.
  static std::atomic<int> s_iMessageCount;

 protected:
  float m_fValue = 0.0f;
};

// 3600: the voice chosen for note entry.
class SCVoice : public SCBase {
 public:
  enum { kVoice = 3600 };

  SCVoice() = default;
  explicit SCVoice(int code) : SCBase(code) {}
  SCVoice(const SCVoice& other) = default;
  SCVoice& operator=(const SCVoice& other) = default;

  int GetVoice() const { return m_nVoice; }
  void SetVoice(int voice) { m_nVoice = voice; }

 protected:
  int m_nVoice = 0;
};

// 3700: a wave recording has finished. The temporary WAV file it names
// belongs to the receiver.
class SCWaveInfo : public SCBase {
 public:
  enum { kWaveRecorded = 3700 };

  SCWaveInfo() = default;
  explicit SCWaveInfo(int code) : SCBase(code) {}
  SCWaveInfo(const SCWaveInfo& other) = default;
  SCWaveInfo& operator=(const SCWaveInfo& other) = default;

  CString& GetFilename() { return m_strFilename; }
  void SetFilename(const CString& name) { m_strFilename = name; }
  MCTime& GetTime() { return m_time; }
  void SetTime(const MCTime& time) { m_time = time; }
  DCsqWaveTrack* GetTrack() const { return m_pTrack; }
  void SetTrack(DCsqWaveTrack* track) { m_pTrack = track; }

 protected:
  CString m_strFilename;
  MCTime m_time;
  DCsqWaveTrack* m_pTrack = nullptr;  // not owned
};
