/*
 * Holds the playback settings of staves, conductor staves and wave tracks, and passes changes on
 * to the sound devices. The base track limits and stores gain, pan and the like, owns the filters
 * in its voice and track lists, and works out from mute and solo which tracks are active. A staff
 * sends its settings as MIDI controller messages and a wave track as sound buffer parameters, both
 * through CPortlane. Loading follows the document version, and goes past the DCsqFilter part only
 * when a performance is active.
 */
#include "sequencer/DCsqTrack.h"

#include <cmath>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "ArchiveRead.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"
#include "portlane/CPortlane.h"
#include "sequencer/CSequence.h"
#include "sequencer/LCMidiFilter.h"
#include "sequencer/LCsqFilters.h"
#include "sequencer/SCSequence.h"

IMPLEMENT_SERIAL(DCsqTrack, DCsqFilter, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqStaff, DCsqTrack, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqConductorStaff, DCsqStaff, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqWaveTrack, DCsqTrack, VERSIONABLE_SCHEMA | 2)

namespace {

const int kPerformanceId = 44;
const int kTextId = 59;
const int kTranspositionEnvId = 63;
const int kVelocityEnvId = 69;
const int kMeterEnvId = 34;
const int kTempoEnvId = 58;

// Filters owned by some track's lists, with their track. A damaged document
// could name one track's filter again in another track's list; both would
// then delete it.
struct OwnedFilters {
  std::mutex lock;
  std::unordered_map<LCBase*, const void*> owners;
};
OwnedFilters& Owned() {
  // Allocated once and not deleted, so a track destroyed during program exit can still reach the
  // map and its lock.
  static OwnedFilters* owned = new OwnedFilters;
  return *owned;
}
void Own(LCBase* filter, const void* track) {
  std::lock_guard<std::mutex> hold(Owned().lock);
  Owned().owners[filter] = track;
}
void Disown(LCBase* filter, const void* track) {
  std::lock_guard<std::mutex> hold(Owned().lock);
  auto it = Owned().owners.find(filter);
  // An entry is dropped only by the track it names, so a track letting go of a filter cannot erase
  // another track's claim.
  if (it != Owned().owners.end() && it->second == track) Owned().owners.erase(it);
}
bool OwnedByAnother(LCBase* filter, const void* track) {
  std::lock_guard<std::mutex> hold(Owned().lock);
  auto it = Owned().owners.find(filter);
  return it != Owned().owners.end() && it->second != track;
}

bool ListHolds(CTypedPtrList<CObList, LCBase*>& list, LCBase* filter) {
  for (POSITION pos = list.GetHeadPosition(); pos;)
    if (list.GetNext(pos) == filter) return true;
  return false;
}

// Clamp returns a NaN unchanged, because both of its comparisons are false, so callers run values
// through Finite first.
float Finite(float value, float fallback) { return std::isfinite(value) ? value : fallback; }
float Clamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

// A controller value as a device takes it: 127 or more send 127, nothing
// above 0 sends 0 (so does a value that is not a number), others truncated.
int ControllerValue(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 127.0f) return 127;
  return (int)value;
}

// The range is tested before the cast, because converting a float outside the range of LONG is
// undefined. A NaN fails the first test and gives low; values in range are cut toward zero, so
// -2500.7 gives -2500.
LONG LimitLong(float value, LONG low, LONG high) {
  if (!(value > (float)low)) return low;
  if (value >= (float)high) return high;
  return (LONG)value;
}

}  // namespace

// DCsqTrack

DCsqTrack::DCsqTrack()
    : m_pTrackName(nullptr),
      m_fGain(1.0f),
      m_fPan(0.0f),
      m_fTransposition(0.0f),
      m_fChorus(0.0f),
      m_fReverb(0.0f),
      m_fModulation(0.0f),
      m_pSequence(nullptr) {
  m_flags.SetBitValue(kActive, 1);
}

DCsqTrack::DCsqTrack(const DCsqTrack& other) : DCsqTrack() { *this = other; }

DCsqTrack::~DCsqTrack() { _RemoveAllFilters(); }

// Settings, flag bits 1 to 4, sequence and voice maps are taken over, but not the filter lists:
// with those pointers copied, both tracks would delete the same filters.
DCsqTrack& DCsqTrack::operator=(const DCsqTrack& other) {
  if (this == &other) return *this;
  DCsqFilter::operator=(other);
  for (int bit = 1; bit <= 4; ++bit) m_flags.SetBitValue(bit, (unsigned char)other.m_flags.GetBitValue(bit));
  m_fGain = other.m_fGain;
  m_fPan = other.m_fPan;
  m_fTransposition = other.m_fTransposition;
  m_fChorus = other.m_fChorus;
  m_fReverb = other.m_fReverb;
  m_fModulation = other.m_fModulation;
  m_pSequence = other.m_pSequence;
  for (int v = 0; v < kVoiceCount; ++v) m_voiceMaps[v] = other.m_voiceMaps[v];
  return *this;
}

int DCsqTrack::operator==(const DCsqTrack& other) const {
  return m_fGain == other.m_fGain && m_fPan == other.m_fPan && m_fTransposition == other.m_fTransposition;
}

DCBase* DCsqTrack::Copy(CObject* source) {
  if (auto* track = dynamic_cast<DCsqTrack*>(source); track && track != this) *this = *track;
  return this;
}

// Brings values read from a document into range: a gain that is negative, infinite or not a number
// becomes 0, a pan of 3 becomes 1, and a transposition stays within 127 either way.
void DCsqTrack::_LimitSettings() {
  const float gain = Finite(m_fGain, 0.0f);
  m_fGain = gain > 0.0f ? gain : 0.0f;
  m_fPan = Clamp(Finite(m_fPan, 0.0f), -1.0f, 1.0f);
  m_fChorus = Clamp(Finite(m_fChorus, 0.0f), 0.0f, 1.0f);
  m_fReverb = Clamp(Finite(m_fReverb, 0.0f), 0.0f, 1.0f);
  m_fModulation = Clamp(Finite(m_fModulation, 0.0f), 0.0f, 1.0f);
  m_fTransposition = Clamp(Finite(m_fTransposition, 0.0f), -127.0f, 127.0f);
}

void DCsqTrack::_WriteFilterList(CArchive& ar, CTypedPtrList<CObList, LCBase*>& list) {
  ar.WriteCount((DWORD_PTR)list.GetCount());
  for (POSITION pos = list.GetHeadPosition(); pos;) ar.WriteObject(list.GetNext(pos));
}

// The same filter may stand in several lists of this track, as AddVoiceFilter arranges for all
// voices, and the archive then returns the same object each time. It is claimed and recorded once,
// at its first appearance.
void DCsqTrack::_ReadFilterList(CArchive& ar, CTypedPtrList<CObList, LCBase*>& list) {
  const DWORD_PTR count = ar.ReadCount();
  ar.CheckCount(count, 2);
  for (DWORD_PTR i = 0; i < count; ++i) {
    auto* filter = static_cast<LCBase*>(ar.ReadObject(RUNTIME_CLASS(LCBase)));
    if (!filter) continue;
    bool shared = ListHolds(m_trackFilters, filter);
    for (int v = 0; v < kVoiceCount && !shared; ++v) shared = ListHolds(m_voiceFilters[v], filter);
    if (!shared) {
      // A filter already recorded for another track is refused before it enters the list; held by
      // both, it would be deleted twice.
      if (OwnedByAnother(filter, this)) AfxThrowArchiveException(CArchiveException::badIndex);
      SeqClaimObject(ar, filter);
      Own(filter, this);
    }
    if (!ListHolds(list, filter)) list.AddTail(filter);
  }
}

// Storing and loading must keep the same order: six settings, then for each voice its filters and
// its voice map, then the track filters. Up to version 2 there are only gain and pan here, with
// one extra int in version 2.
void DCsqTrack::Serialize(CArchive& ar) {
  DCsqFilter::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_fGain << m_fPan << m_fTransposition << m_fChorus << m_fReverb << m_fModulation;
    for (int v = 0; v < kVoiceCount; ++v) {
      _WriteFilterList(ar, m_voiceFilters[v]);
      m_voiceMaps[v].Serialize(ar);
    }
    _WriteFilterList(ar, m_trackFilters);
    return;
  }
  if (!ECPerformance::GetActivePerformance()) return;
  const int version = SeqDocumentVersion();
  if (version <= 2) {
    ar >> m_fGain >> m_fPan;
    if (version == 2) {
      int ignored;
      ar >> ignored;
    }
    _LimitSettings();
    return;
  }
  ar >> m_fGain >> m_fPan >> m_fTransposition >> m_fChorus >> m_fReverb >> m_fModulation;
  _LimitSettings();
  // The lists are emptied before reading, since _ReadFilterList only appends and the constructor
  // of a staff has already added a transposition filter.
  _RemoveAllFilters();
  for (int v = 0; v < kVoiceCount; ++v) {
    _ReadFilterList(ar, m_voiceFilters[v]);
    m_voiceMaps[v].Serialize(ar);
  }
  _ReadFilterList(ar, m_trackFilters);
}

void DCsqTrack::SetTrackGain(float gain) { m_fGain = gain > 0.0f ? gain : 0.0f; }
void DCsqTrack::SetTrackPan(float pan) { m_fPan = Clamp(Finite(pan, 0.0f), -1.0f, 1.0f); }
void DCsqTrack::SetTrackChorus(float chorus) { m_fChorus = Clamp(Finite(chorus, 0.0f), 0.0f, 1.0f); }
void DCsqTrack::SetTrackReverb(float reverb) { m_fReverb = Clamp(Finite(reverb, 0.0f), 0.0f, 1.0f); }
void DCsqTrack::SetTrackModulation(float modulation) { m_fModulation = Clamp(Finite(modulation, 0.0f), 0.0f, 1.0f); }
void DCsqTrack::SetTrackTransposition(float transposition) { m_fTransposition = transposition; }

void DCsqTrack::SetActive(int active) { m_flags.SetBitValue(kActive, active ? 1 : 0); }

// Mute and solo exclude each other: turning one on turns the other off. The bit is set before the
// call to UpdateSoloState, and turning a state off makes no call back, so the two methods cannot
// recurse without end.
void DCsqTrack::UpdateMuteState(int track, int muted) {
  muted = muted ? 1 : 0;
  if (IsMuted() == muted) return;
  m_flags.SetBitValue(kMutedOrLoop, (unsigned char)muted);
  if (muted) UpdateSoloState(track, 0);
  _UpdateActiveStates();
  _ApplyTrackState(SCTrack::kMute, track, muted);
}

void DCsqTrack::UpdateSoloState(int track, int soloed) {
  soloed = soloed ? 1 : 0;
  if (IsSoloed() == soloed) return;
  m_flags.SetBitValue(kSoloedOrEnabled, (unsigned char)soloed);
  if (soloed) UpdateMuteState(track, 0);
  _UpdateActiveStates();
  _ApplyTrackState(SCTrack::kSolo, track, soloed);
}

void DCsqTrack::_ApplyTrackState(int code, int track, int value) {
  ECPerformance* performance = m_pSequence ? m_pSequence->GetPerformance() : nullptr;
  if (!performance) return;
  auto* state = new SCTrack(code);
  state->SetTrack(track);
  state->SetTrackType(GetTrackType());
  state->SetValue(value);
  state->SetSynchronous(1);
  state->Apply(performance);
}

// Goes over the tracks of each type from kStaff to kWaveTrack, since one solo changes the others
// too. If any is soloed, the soloed ones are active and mute plays no part; otherwise those not
// muted are. With tracks 1 to 3 and only track 2 soloed, 2 is active and 1 and 3 are off.
void DCsqTrack::_UpdateActiveStates() {
  if (!m_pSequence || !m_pSequence->GetConductor()) return;
  ECConductor* conductor = m_pSequence->GetConductor();
  const int anySoloed = AnyTracksSoloed(m_pSequence);
  for (int type = kStaff; type <= kWaveTrack; ++type) {
    auto* state = new SCTrack(SCTrack::kActive);
    state->SetTrackType(type);
    state->SetSynchronous(1);
    const int count = conductor->GetMaxTrackNumber(type);
    for (int number = 1; number <= count; ++number) {
      DCsqTrack* data = GetTrackData((unsigned)number, type, m_pSequence);
      if (!data) continue;
      const int active = anySoloed ? data->IsSoloed() : !data->IsMuted();
      data->SetActive(active);
      if (active)
        state->AddOnTrack(number);
      else
        state->AddOffTrack(number);
    }
    // Without a performance nothing applies the state, so it is deleted here; the active bits are
    // set either way.
    if (ECPerformance* performance = m_pSequence->GetPerformance())
      state->Apply(performance);
    else
      delete state;
  }
}

ECEnvelope* DCsqTrack::GetEnvelope(int, unsigned long, int, int, int) { return nullptr; }
int DCsqTrack::GetEnvelopes(CTypedPtrList<MCEventList, ECBase*>&, int, unsigned long, int) { return 0; }
void DCsqTrack::GetEnvelopeData(MCTime&, MCTime&, CSeqEventList&) {}
void DCsqTrack::GetStateData(MCTime&, CSeqEventList&) {}

// The value 1 in flags asks for the voice's filters and 2 for the track's. They are appended to
// what the list already holds, and the track goes on owning them.
void DCsqTrack::GetFilterList(CTypedPtrList<CObList, LCBase*>& list, unsigned voice, unsigned long flags) {
  if ((flags & 1) && voice < (unsigned)kVoiceCount)
    for (POSITION pos = m_voiceFilters[voice].GetHeadPosition(); pos;) list.AddTail(m_voiceFilters[voice].GetNext(pos));
  if (flags & 2)
    for (POSITION pos = m_trackFilters.GetHeadPosition(); pos;) list.AddTail(m_trackFilters.GetNext(pos));
}

// The voice's own filter wins over a track filter of the same type. A voice number out of range
// searches the track filters only.
LCsqBase* DCsqTrack::GetFilter(FilterType type, unsigned voice) {
  auto find = [type](CTypedPtrList<CObList, LCBase*>& list) -> LCsqBase* {
    for (POSITION pos = list.GetHeadPosition(); pos;) {
      auto* filter = dynamic_cast<LCsqBase*>(list.GetNext(pos));
      if (filter && filter->GetClassType() == type) return filter;
    }
    return nullptr;
  };
  if (voice < (unsigned)kVoiceCount)
    if (LCsqBase* filter = find(m_voiceFilters[voice])) return filter;
  return find(m_trackFilters);
}

// From here the track owns the filter and deletes it in _RemoveAllFilters. For kAllVoices the same
// pointer goes into each voice's list. A voice out of range leaves the filter with the caller,
// which is why that branch returns before Own.
void DCsqTrack::AddVoiceFilter(LCBase* filter, unsigned voice) {
  if (!filter) return;
  if (voice == (unsigned)kAllVoices) {
    for (auto& list : m_voiceFilters) list.AddTail(filter);
  } else if (voice < (unsigned)kVoiceCount) {
    m_voiceFilters[voice].AddTail(filter);
  } else {
    return;
  }
  Own(filter, this);
}

// Takes the filter out without deleting it, so once no list holds it the caller must free it. The
// ownership record goes only when neither the track list nor a voice list still has the filter.
void DCsqTrack::RemoveVoiceFilter(LCBase* filter, unsigned voice) {
  if (!filter) return;
  if (voice == (unsigned)kAllVoices) {
    for (auto& list : m_voiceFilters) _RemoveFilter(list, filter);
  } else if (voice < (unsigned)kVoiceCount) {
    _RemoveFilter(m_voiceFilters[voice], filter);
  }
  bool held = ListHolds(m_trackFilters, filter);
  for (int v = 0; v < kVoiceCount && !held; ++v) held = ListHolds(m_voiceFilters[v], filter);
  if (!held) Disown(filter, this);
}

void DCsqTrack::AddTrackFilter(LCBase* filter) {
  if (!filter) return;
  m_trackFilters.AddTail(filter);
  Own(filter, this);
}

void DCsqTrack::RemoveTrackFilter(LCBase* filter) {
  if (!filter) return;
  _RemoveFilter(m_trackFilters, filter);
  bool held = false;
  for (int v = 0; v < kVoiceCount && !held; ++v) held = ListHolds(m_voiceFilters[v], filter);
  if (!held) Disown(filter, this);
}

void DCsqTrack::_RemoveFilter(CTypedPtrList<CObList, LCBase*>& list, LCBase* filter) {
  if (POSITION pos = list.Find(filter)) list.RemoveAt(pos);
}

// The set gathers each filter once, because a filter added for all voices is in several lists and
// must be deleted only once.
void DCsqTrack::_RemoveAllFilters() {
  std::unordered_set<LCBase*> all;
  for (auto& list : m_voiceFilters) {
    for (POSITION pos = list.GetHeadPosition(); pos;) all.insert(list.GetNext(pos));
    list.RemoveAll();
  }
  for (POSITION pos = m_trackFilters.GetHeadPosition(); pos;) all.insert(m_trackFilters.GetNext(pos));
  m_trackFilters.RemoveAll();
  for (LCBase* filter : all) {
    Disown(filter, this);
    delete filter;
  }
}

// The name is looked up among the owner's children on each call: the first text event of type 2,
// 3, 4 or 8 is returned, or null when there is none.
ECText* DCsqTrack::GetTrackName() {
  if (!m_pOwner) return nullptr;
  CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner->GetChildren();
  if (!children) return nullptr;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    if (!child || child->GetEventId() != kTextId) continue;
    auto* text = dynamic_cast<ECText*>(child);
    if (!text) continue;
    const int type = text->GetTextType();
    if (type == 2 || type == 3 || type == 4 || type == 8) return text;
  }
  return nullptr;
}

int DCsqTrack::_GetTrackNumber() { return m_pOwner ? m_pOwner->GetTrack() : 0; }

DCsqTrack* DCsqTrack::GetTrackData(unsigned track, int type, CSequence* sequence) {
  if (!sequence) return nullptr;
  ECConductor* conductor = sequence->GetConductor();
  if (!conductor || type < kConductorStaff || type > kWaveTrack) return nullptr;
  // A track number beyond the largest int would turn negative in the cast below, so it is refused,
  // except for the conductor staff.
  if (type != kConductorStaff && track > 0x7FFFFFFFu) return nullptr;
  ECTrack* element = conductor->GetTrack(type, (int)track, 0);
  return element ? dynamic_cast<DCsqTrack*>(element->GetData(0, 0)) : nullptr;
}

DCsqTrack* DCsqTrack::GetTrackData(ECBase* element, int type, CSequence* sequence) {
  if (!element) return nullptr;
  const int track = element->GetTrack();
  return track < 0 ? nullptr : GetTrackData((unsigned)track, type, sequence);
}

namespace {

int AnyTrack(CSequence* sequence, int (DCsqTrack::*test)() const) {
  if (!sequence || !sequence->GetConductor()) return 0;
  ECConductor* conductor = sequence->GetConductor();
  for (int type = DCsqTrack::kStaff; type <= DCsqTrack::kWaveTrack; ++type) {
    const int count = conductor->GetMaxTrackNumber(type);
    for (int number = 1; number <= count; ++number) {
      DCsqTrack* data = DCsqTrack::GetTrackData((unsigned)number, type, sequence);
      if (data && (data->*test)()) return 1;
    }
  }
  return 0;
}

}  // namespace

int DCsqTrack::AnyTracksSoloed(CSequence* sequence) { return AnyTrack(sequence, &DCsqTrack::IsSoloed); }
int DCsqTrack::AnyTracksMuted(CSequence* sequence) { return AnyTrack(sequence, &DCsqTrack::IsMuted); }

// DCsqStaff

namespace {

// Whether the envelope is among the staff element's children.
int SeqEnvelopeOnStaff(ECEnvelope* envelope, ECBase* staff) {
  return envelope && staff && envelope->GetParents().Find(staff) != nullptr;
}

}  // namespace

DCsqStaff::DCsqStaff() : m_pTranspositionEnv(nullptr), m_bTranspositionAttached(0), m_fGainFactor(1.0f) {
  for (int v = 0; v < kVoiceCount; ++v) {
    m_uniqueVoices[v] = -1;
    m_envelopeMgrs[v] = nullptr;
    m_velocityEnvs[v] = nullptr;
  }
  // The staff's transposition goes through its filter from the start, as it
  // does for a staff read from a document: a document saves the same staff
  // before and after it is opened again.
  _UseTranspositionEnv();
}

// The default constructor gives the copy a transposition filter of its own; the assignment brings
// over only the base settings, so envelopes and envelope managers are not shared.
DCsqStaff::DCsqStaff(const DCsqStaff& other) : DCsqStaff() { DCsqTrack::operator=(other); }

DCsqStaff::~DCsqStaff() {
  for (CObject*& manager : m_envelopeMgrs) {
    delete manager;
    manager = nullptr;
  }
  if (m_pTranspositionEnv) m_pTranspositionEnv->Unref(1);
}

DCsqStaff& DCsqStaff::operator=(const DCsqStaff& other) {
  DCsqTrack::operator=(other);
  return *this;
}

DCBase* DCsqStaff::Copy(CObject* source) {
  if (auto* track = dynamic_cast<DCsqTrack*>(source); track && track != this) DCsqTrack::operator=(*track);
  return this;
}

void DCsqStaff::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // Every staff has its transposition filter, with or without an
    // envelope: an envelope an undo took off the staff is not saved (below),
    // and the document is as before the step.
    DCsqTrack::Serialize(ar);
    for (int v = 0; v < kVoiceCount; ++v) {
      ar.WriteObject(m_envelopeMgrs[v]);
      ar.WriteObject(m_velocityEnvs[v]);
    }
    // An envelope that never joined the staff element, or that an undo took
    // off it, is not the document's.
    ar.WriteObject(m_bTranspositionAttached && SeqEnvelopeOnStaff(m_pTranspositionEnv, m_pOwner) ? m_pTranspositionEnv
                                                                                                 : nullptr);
    ar << m_fGainFactor;
    return;
  }
  if (!ECPerformance::GetActivePerformance()) {
    DCsqTrack::Serialize(ar);
    return;
  }
  const int version = SeqDocumentVersion();
  if (version >= 3) {
    DCsqTrack::Serialize(ar);
    const CRuntimeClass* managerClass = CRuntimeClass::FromName("CMidiEnvelopeMgr");
    for (int v = 0; v < kVoiceCount; ++v) {
      // Read before the old manager is deleted: if the read throws, the member still points to a
      // live object, which the destructor frees.
      CObject* manager = SeqReadOwnedObject(ar, managerClass);
      delete m_envelopeMgrs[v];
      m_envelopeMgrs[v] = manager;
      m_velocityEnvs[v] = static_cast<ECEnvelope*>(ar.ReadObject(RUNTIME_CLASS(ECEnvelope)));
    }
    auto* envelope = static_cast<ECEnvelope*>(ar.ReadObject(RUNTIME_CLASS(ECEnvelope)));
    ar >> m_fGainFactor;
    if (!std::isfinite(m_fGainFactor) || m_fGainFactor < 0.0f) m_fGainFactor = 0.0f;
    // The staff holds one reference to the envelope it points to, so a change takes one on the new
    // and drops one on the old; an unchanged pointer needs neither.
    if (envelope != m_pTranspositionEnv) {
      if (envelope) envelope->Ref();
      if (m_pTranspositionEnv) m_pTranspositionEnv->Unref(1);
      m_pTranspositionEnv = envelope;
    }
    m_bTranspositionAttached = envelope ? 1 : 0;
    // The base load emptied the filter lists and read them anew, so the transposition filter must
    // be found again, or made, and given the envelope.
    _UseTranspositionEnv();
    return;
  }
  // Version 0 has no base track record: the gain follows the staff's own fields and there is no
  // pan. In versions 1 and 2 the base reads gain and pan first. The ignored values are read to
  // keep the archive in step.
  if (version == 0) {
    DCsqFilter::Serialize(ar);
    int transposition;
    WORD ignoredWord;
    BYTE ignoredByte;
    float gain;
    ar >> transposition >> ignoredWord >> ignoredByte >> gain;
    m_fTransposition = (float)transposition;
    m_fGain = gain;
    _LimitSettings();
  } else {
    DCsqTrack::Serialize(ar);
    int transposition;
    WORD ignoredWord;
    BYTE ignoredByte;
    ar >> transposition >> ignoredWord >> ignoredByte;
    m_fTransposition = (float)transposition;
    _LimitSettings();
  }
  // The old filter records: only the voice map's devices and channels stay.
  CObject* records[4];
  records[0] = SeqReadOwnedObject(ar, RUNTIME_CLASS(LCMidiVelocity));
  KeepDiscardedObject(records[0]);
  records[1] = SeqReadOwnedObject(ar, RUNTIME_CLASS(LCMidiVolume));
  KeepDiscardedObject(records[1]);
  records[2] = SeqReadOwnedObject(ar, RUNTIME_CLASS(LCMidiTranspose));
  KeepDiscardedObject(records[2]);
  records[3] = SeqReadOwnedObject(ar, RUNTIME_CLASS(LCMidiVoiceMap));
  KeepDiscardedObject(records[3]);
  if (auto* map = static_cast<LCMidiVoiceMap*>(records[3])) {
    for (unsigned v = 0; v < (unsigned)kVoiceCount; ++v) {
      m_voiceMaps[v].SetDevice(map->GetVoiceDevice(v));
      m_voiceMaps[v].SetChannel(map->GetVoiceChannel(v));
    }
  }
}

// Must run before each walk with _GetUniqueVoiceMap, or a pair left from an earlier walk could
// hide a voice whose map has changed since.
void DCsqStaff::_BeginUniqueVoiceMapSearch() {
  for (int& seen : m_uniqueVoices) seen = -1;
}

// Returns the voice map only for the first voice with a given device and channel, so a controller
// is not sent twice to the same place. Voices must be asked for in rising order. With voices 0 and
// 2 both on device 1, channel 3, the pair is 0x10003 and voice 2 gets null.
MCVoiceMap* DCsqStaff::_GetUniqueVoiceMap(unsigned voice) {
  if (voice >= (unsigned)kVoiceCount) return nullptr;
  const int pair = (int)((m_voiceMaps[voice].GetDevice() << 16) | m_voiceMaps[voice].GetChannel());
  for (unsigned v = 0; v < voice; ++v)
    if (m_uniqueVoices[v] == pair) return nullptr;
  m_uniqueVoices[voice] = pair;
  return &m_voiceMaps[voice];
}

// Sends defaultValue * factor + offset once to each distinct device and channel. The message packs
// status and channel in the lowest byte, then controller, then value: controller 7 with value 63
// on channel 2 gives 0x3F07B2.
void DCsqStaff::_SendController(int controller, float factor, float defaultValue, float offset) {
  CPortlane* portlane = CPortlane::GetPortlane();
  _BeginUniqueVoiceMapSearch();
  for (unsigned v = 0; v < (unsigned)kVoiceCount; ++v) {
    MCVoiceMap* map = _GetUniqueVoiceMap(v);
    // A channel above 15 would change the kind of message: never sent.
    if (!map || !portlane || map->GetChannel() > 15) continue;
    const float value = defaultValue * factor + offset;
    const DWORD message =
        (DWORD)(0xB0 | map->GetChannel()) | ((DWORD)controller << 8) | ((DWORD)ControllerValue(value) << 16);
    portlane->SendMidiMsg(map->GetDevice(), message, 0);
  }
}

void DCsqStaff::SetTrackGain(float gain) {
  DCsqTrack::SetTrackGain(gain);
  const float master = m_pSequence ? m_pSequence->GetMasterGain() : 1.0f;
  // The base has already limited the gain, so m_fGain is used and not the argument. With a master
  // of 1 and a gain of 0.5, 127 * 0.5 is 63.5 and 63 is sent.
  m_fGainFactor = master * m_fGain;
  _SendController(7, m_fGainFactor, 127.0f, 0.0f);
}

void DCsqStaff::SetTrackPan(float pan) {
  DCsqTrack::SetTrackPan(pan);
  // Centred on 64: a pan of -1 sends 0, 0 sends 64, and 1 gives 128, which ControllerValue cuts to
  // 127.
  _SendController(10, 1.0f, 64.0f, m_fPan * 64.0f);
}

void DCsqStaff::SetTrackChorus(float chorus) {
  DCsqTrack::SetTrackChorus(chorus);
  // The factor has no effect with a default value of 0; the offset carries the whole value, so 0.5
  // sends 63. Reverb and modulation work the same way.
  _SendController(93, 1.0f, 0.0f, m_fChorus * 127.0f);
}

void DCsqStaff::SetTrackReverb(float reverb) {
  DCsqTrack::SetTrackReverb(reverb);
  _SendController(91, 1.0f, 0.0f, m_fReverb * 127.0f);
}

void DCsqStaff::SetTrackModulation(float modulation) {
  DCsqTrack::SetTrackModulation(modulation);
  _SendController(1, 1.0f, 0.0f, m_fModulation * 127.0f);
}

void DCsqStaff::SetTrackExpression() { _SendController(11, 1.0f, 127.0f, 0.0f); }

void DCsqStaff::SetSequence(CSequence* sequence) {
  DCsqTrack::SetSequence(sequence);
  if (m_pTranspositionEnv && !m_bTranspositionAttached) _AttachTranspositionEnv();
}

ECEnvelope* DCsqStaff::GetVelocityEnv(unsigned, int) { return nullptr; }

// Hands out the envelope only while it is attached to the staff element. With create 1 a missing
// one is made, and one reference to it is kept. If the staff is not yet in a performance,
// attaching fails, null is returned, and the envelope waits for a later call or for SetSequence.
ECEnvelope* DCsqStaff::GetTranspositionEnv(int create) {
  if (!m_pTranspositionEnv && create == 1) {
    m_pTranspositionEnv = new ECEnvelope;
    m_pTranspositionEnv->Ref();
    m_pTranspositionEnv->SetEnvelopeName("Transposition");
    m_pTranspositionEnv->SetDefaultValue(0.0f);
    m_pTranspositionEnv->SetVoiceTrack(kAllVoices, _GetTrackNumber());
    m_bTranspositionAttached = 0;
  }
  // Taken off the staff by an undo: handed out no more, and attached again
  // (by a command of its own) only when asked to create.
  if (m_pTranspositionEnv && m_bTranspositionAttached && !SeqEnvelopeOnStaff(m_pTranspositionEnv, m_pOwner)) {
    if (create != 1) return nullptr;
    m_bTranspositionAttached = 0;
  }
  if (m_pTranspositionEnv && !m_bTranspositionAttached) _AttachTranspositionEnv();
  return m_bTranspositionAttached ? m_pTranspositionEnv : nullptr;
}

// Adds the envelope through a command on the performance, which needs the owner to have a
// performance among its ancestors. Until then it returns 0 and the attached flag stays 0.
int DCsqStaff::_AttachTranspositionEnv() {
  ECBase* staff = m_pOwner;
  ECPerformance* performance = staff ? dynamic_cast<ECPerformance*>(staff->GetAncestor(kPerformanceId, -1)) : nullptr;
  if (!performance) return 0;
  m_pTranspositionEnv->SetVoiceTrack(kAllVoices, _GetTrackNumber());
  auto* add = new CCAdd(m_pTranspositionEnv, staff, FCMidi::MidiNull());
  add->SetSynchronous(1);
  add->Apply(performance);
  // The flag must be set first, because _UseTranspositionEnv gives the filter a null envelope
  // while it is 0.
  m_bTranspositionAttached = 1;
  _UseTranspositionEnv();
  return 1;
}

// Reuses the transposition filter if there is one, so repeated calls do not add a second, and
// points it at the envelope, or at null while none is attached.
void DCsqStaff::_UseTranspositionEnv() {
  auto* filter = static_cast<LCsqTranspose*>(GetFilter(FilterTranspose, kAllVoices));
  if (!filter) {
    filter = new LCsqTranspose;
    AddTrackFilter(filter);
  }
  filter->SetEnvelope(m_bTranspositionAttached ? m_pTranspositionEnv : nullptr);
}

ECEnvelope* DCsqStaff::GetEnvelope(int eventId, unsigned long flags, int voice, int, int) {
  if (eventId == kTranspositionEnvId) return GetTranspositionEnv((flags & 3) ? 1 : 0);
  if (eventId == kVelocityEnvId) {
    ECEnvelope* envelope = voice >= 0 ? GetVelocityEnv((unsigned)voice, 0) : nullptr;
    if (!envelope && (flags & 2)) envelope = GetVelocityEnv(0, 1);
    return envelope;
  }
  // The MIDI envelope kinds live in the voices' envelope managers, which the
  // engine core makes; a staff without them has none of these envelopes.
  return nullptr;
}

int DCsqStaff::GetEnvelopes(CTypedPtrList<MCEventList, ECBase*>& list, int eventId, unsigned long, int voice) {
  if (eventId == kTranspositionEnvId || eventId == kVelocityEnvId) {
    ECEnvelope* envelope = eventId == kTranspositionEnvId ? GetTranspositionEnv(0)
                                                          : (voice >= 0 ? GetVelocityEnv((unsigned)voice, 0) : nullptr);
    if (!envelope) return 0;
    list.AddTail(envelope);
    return 1;
  }
  switch (eventId) {
    case 11:
    case 19:
    case 38:
    case 42:
    case 46:
    case 48:
    case 52: return (int)list.GetCount();
    default: return 0;
  }
}

// DCsqConductorStaff

ECEnvelope* DCsqConductorStaff::GetEnvelope(int eventId, unsigned long, int, int, int) {
  // The meter and tempo envelopes are looked up in the owning ECConductorStaff, so an owner of
  // another kind gives null.
  auto* staff = dynamic_cast<ECConductorStaff*>(m_pOwner);
  if (!staff) return nullptr;
  if (eventId == kMeterEnvId) return staff->GetMeterEnv();
  if (eventId == kTempoEnvId) return staff->GetTempoEnv();
  return nullptr;
}

int DCsqConductorStaff::GetEnvelopes(CTypedPtrList<MCEventList, ECBase*>& list, int eventId, unsigned long flags,
                                     int voice) {
  if (eventId != kMeterEnvId && eventId != kTempoEnvId) return 0;
  ECEnvelope* envelope = GetEnvelope(eventId, flags, voice, 0, 0);
  if (!envelope) return 0;
  list.AddTail(envelope);
  return 1;
}

// DCsqWaveTrack

DCsqWaveTrack::DCsqWaveTrack() : m_fFrequency(0.0f), m_dsParams{0, 0, 0} {}

DCsqWaveTrack::DCsqWaveTrack(const DCsqWaveTrack& other) : DCsqWaveTrack() { *this = other; }

DCsqWaveTrack& DCsqWaveTrack::operator=(const DCsqWaveTrack& other) {
  if (this == &other) return *this;
  DCsqTrack::operator=(other);
  m_fFrequency = other.m_fFrequency;
  m_dsParams = other.m_dsParams;
  return *this;
}

// The wave track cast is tried first, because a wave track is a DCsqTrack too and would otherwise
// lose its frequency and buffer parameters. Another kind of track gives only the shared settings.
DCBase* DCsqWaveTrack::Copy(CObject* source) {
  if (auto* track = dynamic_cast<DCsqWaveTrack*>(source); track && track != this)
    *this = *track;
  else if (auto* base = dynamic_cast<DCsqTrack*>(source); base && base != this)
    DCsqTrack::operator=(*base);
  return this;
}

void DCsqWaveTrack::Serialize(CArchive& ar) {
  DCsqTrack::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_fFrequency << (int)m_dsParams.pan << (int)m_dsParams.volume << (int)m_dsParams.frequency;
    return;
  }
  // Versions 0 and 1 have no wave track fields, so the current values stay.
  if (!ECPerformance::GetActivePerformance() || SeqDocumentVersion() <= 1) return;
  int pan, volume, frequency;
  ar >> m_fFrequency >> pan >> volume >> frequency;
  m_fFrequency = Clamp(Finite(m_fFrequency, 0.0f), -1.0f, 1.0f);
  MD_DSParams params{pan, volume, frequency};
  SetDSParams(params);
}

// Pan and frequency are held to -10000 to 10000 and volume to -10000 to 0, so a volume of 50
// becomes 0.
void DCsqWaveTrack::SetDSParams(MD_DSParams& params) {
  m_dsParams.pan = params.pan < -10000 ? -10000 : (params.pan > 10000 ? 10000 : params.pan);
  m_dsParams.volume = params.volume < -10000 ? -10000 : (params.volume > 0 ? 0 : params.volume);
  m_dsParams.frequency = params.frequency < -10000 ? -10000 : (params.frequency > 10000 ? 10000 : params.frequency);
}

// Turns the gain into a buffer volume: with a master of 1, a gain of 1 gives 0, 0.5 gives -2500,
// and more than 1 is held at 0. An inactive track gets -10000 whatever its gain, while m_fGain
// keeps the set value.
void DCsqWaveTrack::SetTrackGain(float gain) {
  DCsqTrack::SetTrackGain(gain);
  const float master = m_pSequence ? m_pSequence->GetMasterGain() : 1.0f;
  // The sound buffer takes -10000 (silent) to 0 (unattenuated).
  m_dsParams.volume = IsActive() ? LimitLong((master * m_fGain - 1.0f) * 5000.0f, -10000, 0) : -10000;
  _SendWaveParams();
}

void DCsqWaveTrack::SetTrackPan(float pan) {
  DCsqTrack::SetTrackPan(pan);
  m_dsParams.pan = LimitLong(m_fPan * 10000.0f, -10000, 10000);
  _SendWaveParams();
}

void DCsqWaveTrack::SetTrackFrequency(float frequency) {
  m_fFrequency = Clamp(Finite(frequency, 0.0f), -1.0f, 1.0f);
  m_dsParams.frequency = LimitLong(m_fFrequency * 10000.0f, -10000, 10000);
  _SendWaveParams();
}

void DCsqWaveTrack::SetActive(int active) {
  DCsqTrack::SetActive(active);
  // The volume depends on the active bit, so it is worked out again from the kept gain after the
  // bit changes.
  SetTrackGain(m_fGain);
}

// Sends pan, volume and frequency together, so a setter must update m_dsParams before calling it.
// The sequence's perform tag, or 0 without a sequence, goes along with the track number.
void DCsqWaveTrack::_SendWaveParams() {
  CPortlane* portlane = CPortlane::GetPortlane();
  if (!portlane) return;
  MD_WaveParams params{};
  params.tag = m_pSequence ? m_pSequence->GetPerformTag() : 0;
  params.track = _GetTrackNumber();
  params.pan = m_dsParams.pan;
  params.volume = m_dsParams.volume;
  params.frequency = m_dsParams.frequency;
  params.file = nullptr;
  params.player = nullptr;
  portlane->SetWaveParams(&params);
}
