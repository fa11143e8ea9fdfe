// The conductor and its tracks. The conductor (ECConductor), the child of
// the performance, holds the time structure of a piece: the conductor staff
// (measures, tempo and meter envelopes, staff groups; ECMeasure.h), the
// notation staves (ECStaff), plain tracks (ECTrack) and the audio tracks
// (ECWaveTrack) with their clips (ECWave).
//
// Tracks are addressed by kind and number: kind 0 the conductor staff, kind 1
// the staves from 1 (0 is the conductor staff itself), kind 2 the wave tracks
// from 1. Structural elements carry their number in their voice/track word
// with voice 14. Missing structure (the conductor staff, staves and wave
// tracks asked for with create set) is made through synchronous commands, so
// that every creation runs through the command pipeline like an edit. Look-ups
// move cursors in the elements they ask: whoever reads holds the
// performance's lock.
#pragma once

#include "kernwood/spine/ECBase.h"
#include "platform/collections.h"
#include "platform/cstring.h"

class ECClef;
class ECConductor;
class ECConductorStaff;
class ECKey;
class ECMeasure;
class ECMeter;
class ECPerformance;
class ECTempo;
class MCStaffCache;

class ECTrack : public ECWithTimeChild {
  DECLARE_SERIAL(ECTrack)
 public:
  // Time 0, voice 14, track 2047 (unassigned).
  ECTrack();
  ECTrack(const ECTrack& other) : ECWithTimeChild(other) {}
  ~ECTrack() override;
  ECTrack& operator=(const ECTrack& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;

  // The time and the voice/track word.
  int operator==(const ECTrack& other) const { return ECWithTimeChild::operator==(other); }
  int operator!=(const ECTrack& other) const { return !(*this == other); }
};

// A notation staff. Its children are its measures and the other staff-level
// elements. The kind byte holds the staff type (bits 8-14) and the
// staff-empty flag (bit 15), which the engine keeps. The staff's cache knows
// the clef and key in force at any time; the measures keep it current.
class ECStaff : public ECTrack {
  DECLARE_SERIAL(ECStaff)
 public:
  // Type 0, empty flag set.
  ECStaff();
  explicit ECStaff(unsigned char type);
  // As the assignment, on a new staff with a cache of its own.
  ECStaff(const ECStaff& other);
  ~ECStaff() override;
  // The track part and the staff type (not the empty flag).
  ECStaff& operator=(const ECStaff& other);

  // The track part, then the kind byte. Loading rebuilds the cache from the
  // clefs and keys two levels down.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
  // A measure that comes or goes brings or takes its clefs and keys with it
  // in the cache, so that the cache never holds a sign the staff lost.
  int AddChild(ECBase* child, int sorted) override;
  // AddChild for a measure just made (see AddNewChild).
  int AddNewMeasure(ECBase* measure);
  int RemoveChild(ECBase* child, int recurse) override;
  // Empties the cache after the children have gone.
  int RemoveChildren(int recurse) override;

  int GetStaffType() const { return (int)((m_dwFlags >> 8) & 0x7F); }
  void SetStaffType(int type) { m_dwFlags = (m_dwFlags & ~(DWORD)0x7F00) | ((DWORD)(type & 0x7F) << 8); }
  int IsStaffEmpty() const { return (m_dwFlags & 0x8000) ? 1 : 0; }
  void SetStaffEmpty(int empty) { m_dwFlags = empty ? (m_dwFlags | 0x8000) : (m_dwFlags & ~(DWORD)0x8000); }

  MCStaffCache* GetCache() const { return m_pCache; }
  ECClef* GetClefAtTime(MCTime& t, unsigned char hand);
  ECClef* GetClefBeforeTime(MCTime& t, unsigned char hand);
  void GetClefScope(ECClef* clef, MCTime& start, MCTime& end, unsigned char hand);
  ECKey* GetKeyAtTime(MCTime& t, unsigned char hand);
  ECKey* GetKeyBeforeTime(MCTime& t, unsigned char hand);
  void GetKeyScope(ECKey* key, MCTime& start, MCTime& end, unsigned char hand);
  // For clefs and keys only; 0 otherwise.
  int CacheEvent(ECBase* event, unsigned char hand);
  int UncacheEvent(ECBase* event, unsigned char hand);
  // Uncaches the element wherever it is cached (under whatever time and hand
  // it had then), then caches it.
  int RecacheEvent(ECBase* event, unsigned char hand);

  // Equal staff types.
  int operator==(const ECStaff& other) const { return GetStaffType() == other.GetStaffType(); }
  int operator!=(const ECStaff& other) const { return !(*this == other); }

 protected:
  // Caches or uncaches the clefs and keys that are children of a measure.
  void CacheMeasureSigns(ECBase* measure, int cache);
  // Rebuilds the cache from the clefs and keys two levels down.
  void RebuildCache();

  MCStaffCache* m_pCache;

  friend class ECConductorStaff;
};

class ECWaveTrack : public ECTrack {
  DECLARE_SERIAL(ECWaveTrack)
 public:
  ECWaveTrack();
  ECWaveTrack(ECConductor* conductor, ECPerformance* performance);
  ECWaveTrack(const ECWaveTrack& other);
  ~ECWaveTrack() override;
  // The track part and both pointers.
  ECWaveTrack& operator=(const ECWaveTrack& other);

  // The track part, then the conductor and the performance as object references.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;

  ECConductor* GetConductor() const { return m_pConductor; }
  ECPerformance* GetPerformance() const { return m_pPerformance; }

 protected:
  ECConductor* m_pConductor;
  ECPerformance* m_pPerformance;

  friend class ECConductor;
};

// A clip of a wave track: a wave file placed at a time.
class ECWave : public ECWithTimeChild {
  DECLARE_SERIAL(ECWave)
 public:
  ECWave();
  explicit ECWave(CString& fileName);
  ECWave(MCTime& time, CString& fileName);
  // As the assignment, with the time; the duration is not copied.
  ECWave(const ECWave& other);
  ~ECWave() override;
  // The voice/track word and the file name.
  ECWave& operator=(const ECWave& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
  MCTime* GetDuration() override { return &m_duration; }
  void SetDuration(MCTime* duration) override;

  const CString& GetFileName() const { return m_strFileName; }

  // Equal times and equal file names.
  int operator==(const ECWave& other) const;
  int operator!=(const ECWave& other) const { return !(*this == other); }

 protected:
  CString m_strFileName;
  MCTime m_duration;
};

class ECConductor : public ECWithChild {
  DECLARE_SERIAL(ECConductor)
 public:
  ECConductor();
  ~ECConductor() override;
  // The children part only.
  ECConductor& operator=(const ECConductor& other);

  // The children (the conductor staff, staves and wave tracks), then the
  // conductor staff as an object reference; loading rebuilds the wave-track
  // table.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
  // A staff or wave track added puts the children in track order.
  int AddChild(ECBase* child, int sorted) override;
  // Taking away a staff or wave track goes through RemoveTrack, so that the
  // tables never keep a track the conductor lost.
  int RemoveChild(ECBase* child, int recurse) override;
  int RemoveChildren(int recurse) override;

  // The conductor staff, made on first need; null only when it could not be
  // made (no performance above).
  ECConductorStaff* GetConductorStaff();
  ECPerformance* GetPerformance();

  // Kind 0 the conductor staff, 1 staff number (0: the conductor staff), 2
  // wave track number; with create, a missing staff or wave track is
  // appended (one track, whatever the number asked for) and returned.
  ECTrack* GetTrack(int kind, int number, int create);
  // Kind 0: 1; kind 1: the number of staves; kind 2: of wave tracks; else 0.
  int GetMaxTrackNumber(int kind);
  // Kind 1: the staff's number (0 for the conductor staff), kind 2: the wave
  // track's; -1 when it is not one of this conductor's; other kinds 0.
  int GetTrackNumber(int kind, ECTrack* track);
  // The conductor staff and other children first, then staves 1..n, then wave
  // tracks 1..m; with reorderStaves, the staff table is first sorted by track
  // number.
  void OrderTracks(int reorderStaves);

  // Measures, from the conductor staff.
  ECMeasure* GetMeasure(int staff, MCTime time, int create, int count);
  ECMeasure* GetMeasure(int staff, int number);
  int GetMeasures(int staff, MCTime start, MCTime end, CTypedPtrList<MCEventList, ECBase*>& list);
  int GetMeasures(int staff, int first, int last, CTypedPtrList<MCEventList, ECBase*>& list);
  int GetMeasureNumberAtTime(MCTime& t);
  int GetMeasureNumberBeforeTime(MCTime& t);
  int GetMaxMeasureNumber();
  MCTime GetMaxMeasureEndTime();

  // Tempo and meter, from the conductor staff's envelopes.
  ECTempo* GetTempoAtTime(MCTime& t);
  ECTempo* GetTempoBeforeTime(MCTime& t);
  ECMeter* GetMeterAtTime(MCTime& t);
  ECMeter* GetMeterBeforeTime(MCTime& t);
  // From the meter to the next meter (or the end of the last measure); both
  // MCTime::TimeNull() when the meter is not in the meter envelope.
  void GetMeterScope(ECMeter* meter, MCTime& start, MCTime& end);

  int operator==(const ECConductor& other) const { return this == &other; }
  int operator!=(const ECConductor& other) const { return this != &other; }

 protected:
  // The number the track got (-1 when refused).
  int InsertTrack(ECTrack* track, int position);
  void RemoveTrack(ECTrack* track);
  // Position is an index into the wave tracks (below 0 or beyond the count:
  // the end); the track gets number position + 1 and the later ones move up.
  int InsertWaveTrack(ECWaveTrack* track, int position);
  void RemoveWaveTrack(ECWaveTrack* track);
  ECWaveTrack* GetWaveTrack(int number, int create);
  int GetWaveTrackNumber(ECWaveTrack* track);
  // After loading: the wave tracks in the order of their numbers (tracks
  // claiming one number in load order), numbered 1..m without gaps.
  void BuildWaveTrackArray();
  // Gives wave tracks from the index on the numbers of their places.
  void RenumberWaveTracks(int from);

  ECPerformance* m_pPerformance;
  ECConductorStaff* m_pConductorStaff;
  CPtrArray m_waveTracks;  // ECWaveTrack*, not owned (they are children)

  friend class CCAddTrack;
  friend class CCRemoveTrack;
  friend class CCCopyTracks;
  friend class ECConductorStaff;
};
