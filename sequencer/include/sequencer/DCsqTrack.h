// The engine data of tracks: the abstract DCsqTrack, staves, the conductor
// staff and wave tracks. These hold the class identity, the engine binding and
// the lookup by track number; the mixing settings, voice maps and filters of a
// track are added on top of them.
#pragma once

#include "portlane/CMDEventData.h"
#include "sequencer/DCsqData.h"

class DCsqTrack : public DCsqFilter {
  DECLARE_SERIAL(DCsqTrack)
 public:
  // Track types: the kinds of GetTrackData and of the conductor's track lookup.
  enum { kTrackNone = -1, kConductorStaff = 0, kStaff = 1, kWaveTrack = 2 };

  // Active, not muted, not soloed.
  DCsqTrack();
  DCsqTrack(const DCsqTrack& other);
  ~DCsqTrack() override;
  DCsqTrack& operator=(const DCsqTrack& other);

  DataType GetClassType() override { return DataTrack; }
  virtual int GetTrackType() { return kTrackNone; }

  void SetSequence(CSequence* sequence) { m_pSequence = sequence; }
  CSequence* GetSequence() const { return m_pSequence; }

  // The existing engine data of the track of that number and type (0 the
  // conductor staff, 1 a staff, 2 a wave track), or null when the engine, its
  // conductor, the track or its data is missing. Creates nothing.
  static DCsqTrack* GetTrackData(unsigned track, int type, CSequence* sequence);

 protected:
  CSequence* m_pSequence;  // not owned
};

class DCsqStaff : public DCsqTrack {
  DECLARE_SERIAL(DCsqStaff)
 public:
  DataType GetClassType() override { return DataStaff; }
  int GetTrackType() override { return kStaff; }
};

class DCsqConductorStaff : public DCsqStaff {
  DECLARE_SERIAL(DCsqConductorStaff)
 public:
  DataType GetClassType() override { return DataConductorStaff; }
  int GetTrackType() override { return kConductorStaff; }
};

class DCsqWaveTrack : public DCsqTrack {
  DECLARE_SERIAL(DCsqWaveTrack)
 public:
  DCsqWaveTrack();
  DCsqWaveTrack(const DCsqWaveTrack& other);
  DCsqWaveTrack& operator=(const DCsqWaveTrack& other);

  DataType GetClassType() override { return DataWaveTrack; }
  int GetTrackType() override { return kWaveTrack; }

  // Pan, volume and frequency shift of the track's playing wave.
  MD_DSParams& GetDSParams() { return m_dsParams; }

 protected:
  float m_fFrequency;
  MD_DSParams m_dsParams;
};
