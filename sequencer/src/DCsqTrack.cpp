#include "sequencer/DCsqTrack.h"

#include "kernwood/ECConductor.h"
#include "sequencer/CSequence.h"

IMPLEMENT_SERIAL(DCsqTrack, DCsqFilter, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqStaff, DCsqTrack, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqConductorStaff, DCsqStaff, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqWaveTrack, DCsqTrack, VERSIONABLE_SCHEMA | 2)

DCsqTrack::DCsqTrack() : m_pSequence(nullptr) { m_flags.SetBitValue(kActive, 1); }

DCsqTrack::DCsqTrack(const DCsqTrack& other) : DCsqFilter(other), m_pSequence(nullptr) {
  m_flags.SetBitValue(kActive, 1);
}

DCsqTrack::~DCsqTrack() = default;

DCsqTrack& DCsqTrack::operator=(const DCsqTrack& other) {
  DCsqFilter::operator=(other);
  return *this;
}

DCsqTrack* DCsqTrack::GetTrackData(unsigned track, int type, CSequence* sequence) {
  if (!sequence) return nullptr;
  ECConductor* conductor = sequence->GetConductor();
  if (!conductor || type < kConductorStaff || type > kWaveTrack) return nullptr;
  if (type != kConductorStaff && track > 0x7FFFFFFFu) return nullptr;
  ECTrack* element = conductor->GetTrack(type, (int)track, 0);
  return element ? dynamic_cast<DCsqTrack*>(element->GetData(0, 0)) : nullptr;
}

DCsqWaveTrack::DCsqWaveTrack() : m_fFrequency(0.0f), m_dsParams{0, 0, 0} {}

DCsqWaveTrack::DCsqWaveTrack(const DCsqWaveTrack& other)
    : DCsqTrack(other), m_fFrequency(other.m_fFrequency), m_dsParams(other.m_dsParams) {}

DCsqWaveTrack& DCsqWaveTrack::operator=(const DCsqWaveTrack& other) {
  DCsqTrack::operator=(other);
  m_fFrequency = other.m_fFrequency;
  m_dsParams = other.m_dsParams;
  return *this;
}
