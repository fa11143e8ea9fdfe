// The engine data of tracks: the abstract DCsqTrack with a track's mixing
// settings, its mute, solo and active states, the device and channel of each
// of its eight voices and the filters the engine applies to its events; staves
// and the conductor staff, which send a changed setting to their MIDI devices
// at once and keep a transposition envelope; and wave tracks, which turn their
// settings into the sound of the playing wave.
#pragma once

#include "kernwood/spine/MCEventList.h"
#include "portlane/CMDEventData.h"
#include "sequencer/DCsqData.h"
#include "sequencer/LCsqBase.h"
#include "sequencer/MCVoiceMap.h"

class CMidiEnvelopeMgr;
class ECEnvelope;
class ECText;

class DCsqTrack : public DCsqFilter {
  DECLARE_SERIAL(DCsqTrack)
 public:
  // Track types: the kinds of GetTrackData and of the conductor's track lookup.
  enum { kTrackNone = -1, kConductorStaff = 0, kStaff = 1, kWaveTrack = 2 };
  // The voice number that stands for all eight voices.
  enum { kVoiceCount = 8, kAllVoices = 14 };

  // Active, not muted, not soloed; gain 1, every other setting 0; every voice
  // on device 0, channel 0.
  DCsqTrack();
  // As the assignment; the copy has no filters.
  DCsqTrack(const DCsqTrack& other);
  ~DCsqTrack() override;
  // The mute, solo and active bits, the six settings, the sequence and the
  // voice maps; never the filters.
  DCsqTrack& operator=(const DCsqTrack& other);
  // Gain, pan and transposition.
  int operator==(const DCsqTrack& other) const;
  int operator!=(const DCsqTrack& other) const { return !(*this == other); }

  // The filter part, the six settings, for each voice its filter list and
  // its map, then the track's filter list. Older documents hold less (see
  // the source); settings read are kept within their ranges.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* source) override;
  DataType GetClassType() override { return DataTrack; }

  virtual int GetTrackType() { return kTrackNone; }
  // Gain: 0 or more. Pan: -1 (left) to 1 (right). Chorus, reverb and
  // modulation: 0 to 1. Transposition: half steps, as given.
  virtual void SetTrackGain(float gain);
  virtual void SetTrackPan(float pan);
  virtual void SetTrackChorus(float chorus);
  virtual void SetTrackReverb(float reverb);
  virtual void SetTrackModulation(float modulation);
  virtual void SetTrackTransposition(float transposition);
  virtual void SetTrackExpression() {}
  // Mute or solo of the track numbered track; each change updates the active
  // states of every track and is announced to the performance.
  virtual void UpdateMuteState(int track, int muted);
  virtual void UpdateSoloState(int track, int soloed);
  virtual void SetActive(int active);
  virtual ECEnvelope* GetEnvelope(int eventId, unsigned long flags, int voice, int number, int number2);
  virtual int GetEnvelopes(CTypedPtrList<MCEventList, ECBase*>& list, int eventId, unsigned long flags, int voice);
  virtual void GetEnvelopeData(MCTime& from, MCTime& to, CSeqEventList& list);
  virtual void GetStateData(MCTime& time, CSeqEventList& list);

  float GetTrackGain() const { return m_fGain; }
  float GetTrackPan() const { return m_fPan; }
  float GetTrackChorus() const { return m_fChorus; }
  float GetTrackReverb() const { return m_fReverb; }
  float GetTrackModulation() const { return m_fModulation; }
  float GetTrackTransposition() const { return m_fTransposition; }
  int IsMuted() const { return m_flags.GetBitValue(kMutedOrLoop); }
  int IsSoloed() const { return m_flags.GetBitValue(kSoloedOrEnabled); }
  int IsActive() const { return m_flags.GetBitValue(kActive); }

  CSequence* GetSequence() const { return m_pSequence; }
  virtual void SetSequence(CSequence* sequence) { m_pSequence = sequence; }
  // Voices 0 to 7; null for any other.
  MCVoiceMap* GetVoiceMap(unsigned voice) { return voice < kVoiceCount ? &m_voiceMaps[voice] : nullptr; }

  // Filters. Flags bit 0: the voice's filters (voices 0 to 7); bit 1: the
  // track's. A filter added for voice 14 stands in every voice's list and is
  // still one object. The track owns its filters.
  void GetFilterList(CTypedPtrList<CObList, LCBase*>& list, unsigned voice, unsigned long flags);
  // The first filter of the type for the voice, else in the track's list.
  LCsqBase* GetFilter(FilterType type, unsigned voice);
  void AddVoiceFilter(LCBase* filter, unsigned voice);
  void RemoveVoiceFilter(LCBase* filter, unsigned voice);
  void AddTrackFilter(LCBase* filter);
  void RemoveTrackFilter(LCBase* filter);

  // The first sequence name, track name, instrument name or title text among
  // the track element's own children.
  ECText* GetTrackName();

  // The existing engine data of the track of that number and type (0 the
  // conductor staff, 1 a staff, 2 a wave track), or null when the engine, its
  // conductor, the track or its data is missing. Creates nothing.
  static DCsqTrack* GetTrackData(unsigned track, int type, CSequence* sequence);
  static DCsqTrack* GetTrackData(ECBase* element, int type, CSequence* sequence);
  static int AnyTracksSoloed(CSequence* sequence);
  static int AnyTracksMuted(CSequence* sequence);

 protected:
  void _RemoveAllFilters();
  static void _RemoveFilter(CTypedPtrList<CObList, LCBase*>& list, LCBase* filter);
  // Every staff and wave track active or not by the mute and solo states,
  // announced per kind of track.
  void _UpdateActiveStates();
  void _ApplyTrackState(int code, int track, int value);
  // The track number of the owner element.
  int _GetTrackNumber();
  // Reads the filter lists of the current form; shared filters come back shared.
  void _ReadFilterList(CArchive& ar, CTypedPtrList<CObList, LCBase*>& list);
  static void _WriteFilterList(CArchive& ar, CTypedPtrList<CObList, LCBase*>& list);
  // Keeps read settings within the ranges their setters keep.
  void _LimitSettings();

  ECText* m_pTrackName;  // never filled
  float m_fGain;
  float m_fPan;
  float m_fTransposition;
  float m_fChorus;
  float m_fReverb;
  float m_fModulation;
  CTypedPtrList<CObList, LCBase*> m_voiceFilters[kVoiceCount];
  CTypedPtrList<CObList, LCBase*> m_trackFilters;
  MCVoiceMap m_voiceMaps[kVoiceCount];
  CSequence* m_pSequence;  // not owned
};

class DCsqStaff : public DCsqTrack {
  DECLARE_SERIAL(DCsqStaff)
 public:
  DCsqStaff();
  // The track part only: no envelope managers, no envelopes, gain factor 1.
  DCsqStaff(const DCsqStaff& other);
  ~DCsqStaff() override;
  DCsqStaff& operator=(const DCsqStaff& other);

  // The track form; for each voice its envelope manager and velocity
  // envelope; the transposition envelope; the gain factor. Documents of
  // versions 0 to 2 hold the old filter records instead, of which only the
  // voices' devices and channels are kept.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* source) override;
  DataType GetClassType() override { return DataStaff; }
  int GetTrackType() override { return kStaff; }

  // Each setter stores and sends its controller at once, one message for
  // every distinct device and channel among the eight voices.
  void SetTrackGain(float gain) override;
  void SetTrackPan(float pan) override;
  void SetTrackChorus(float chorus) override;
  void SetTrackReverb(float reverb) override;
  void SetTrackModulation(float modulation) override;
  void SetTrackExpression() override;
  // Joining an engine also attaches a transposition envelope that was made
  // while the staff had no performance.
  void SetSequence(CSequence* sequence) override;
  ECEnvelope* GetEnvelope(int eventId, unsigned long flags, int voice, int number, int number2) override;
  int GetEnvelopes(CTypedPtrList<MCEventList, ECBase*>& list, int eventId, unsigned long flags, int voice) override;
  // One sustain-pedal release per voice whose envelope manager has a pedal envelope.
  virtual void GetSustainPedalOffData(MCTime& time, CSeqEventList& list);

  float GetTrackGainFactor() const { return m_fGainFactor; }
  // The MIDI envelope manager of a voice 0 to 7 (null above), made for this
  // staff and voice when create is 1 and none exists.
  CMidiEnvelopeMgr* GetMidiEnvelopeMgr(unsigned voice, int create);
  // Nothing while the engine leaves this track out of a MIDI file, or while
  // auto-mute is on and the staff is empty; else, for a window from 0, the
  // snapshot of every voice's envelopes at 0, then each voice's window.
  void GetEnvelopeData(MCTime& from, MCTime& to, CSeqEventList& list) override;
  // The snapshot of every voice's envelopes at the time.
  void GetStateData(MCTime& time, CSeqEventList& list) override;
  ECEnvelope* GetVelocityEnv(unsigned voice, int create);
  // The staff's "Transposition" envelope, made when create is 1. Null while
  // the staff belongs to no performance: the envelope made then is kept and
  // attached as soon as the staff is in one (at the next call, or when the
  // staff joins an engine).
  ECEnvelope* GetTranspositionEnv(int create);
  void SendMidiMessage(FCMidi&, unsigned) {}

 protected:
  // Sends one control change per distinct device and channel.
  void _SendController(int controller, float factor, float defaultValue, float offset);
  void _BeginUniqueVoiceMapSearch();
  // The voice's map, or null when an earlier voice of the search had the
  // same device and channel.
  MCVoiceMap* _GetUniqueVoiceMap(unsigned voice);
  // Adds the kept transposition envelope to the staff element when the staff
  // is in a performance; gives the track its transposition filter.
  int _AttachTranspositionEnv();
  void _UseTranspositionEnv();

  int m_uniqueVoices[kVoiceCount];
  CObject* m_envelopeMgrs[kVoiceCount];  // owned
  ECEnvelope* m_velocityEnvs[kVoiceCount];
  ECEnvelope* m_pTranspositionEnv;
  int m_bTranspositionAttached;
  float m_fGainFactor;
};

class DCsqConductorStaff : public DCsqStaff {
  DECLARE_SERIAL(DCsqConductorStaff)
 public:
  DCsqConductorStaff() = default;
  DCsqConductorStaff(const DCsqConductorStaff& other) : DCsqStaff(other) {}
  DataType GetClassType() override { return DataConductorStaff; }
  int GetTrackType() override { return kConductorStaff; }
  // 34 the meter envelope, 58 the tempo envelope of the conductor staff.
  ECEnvelope* GetEnvelope(int eventId, unsigned long flags, int voice, int number, int number2) override;
  int GetEnvelopes(CTypedPtrList<MCEventList, ECBase*>& list, int eventId, unsigned long flags, int voice) override;
};

class DCsqWaveTrack : public DCsqTrack {
  DECLARE_SERIAL(DCsqWaveTrack)
 public:
  DCsqWaveTrack();
  DCsqWaveTrack(const DCsqWaveTrack& other);
  DCsqWaveTrack& operator=(const DCsqWaveTrack& other);
  // Never equal.
  int operator==(const DCsqWaveTrack&) const { return 0; }

  // The track form, the frequency, then pan, volume and frequency shift.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* source) override;
  DataType GetClassType() override { return DataWaveTrack; }
  int GetTrackType() override { return kWaveTrack; }

  // Each stores, computes the sound and hands it to the playing wave.
  void SetTrackGain(float gain) override;
  void SetTrackPan(float pan) override;
  // -1 to 1.
  virtual void SetTrackFrequency(float frequency);
  void SetActive(int active) override;

  float GetTrackFrequency() const { return m_fFrequency; }
  // Pan -10000..10000, volume -10000 (silent)..0, frequency shift -10000..10000.
  MD_DSParams& GetDSParams() { return m_dsParams; }
  // Copies the three values (kept within their ranges); sends nothing.
  void SetDSParams(MD_DSParams& params);

 protected:
  void _SendWaveParams();

  float m_fFrequency;
  MD_DSParams m_dsParams;
};
