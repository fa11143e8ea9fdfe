/*
 * Keeps the settings of a family of MIDI filters: it copies, compares and archives them, and no
 * MIDI event passes through here. LCMidiFilter carries a begin time and a duration, and the
 * classes built on it add accent factors, a transposition, velocities, a device and channel per
 * voice, or a staff reference. Copy finds the concrete type with dynamic_cast and then uses that
 * class's operator=, which first hands on to the LCMidiFilter part. Serialize likewise runs the
 * base part before the fields of the class, so the order of those calls is part of the stored
 * form.
 */
#include "sequencer/LCMidiFilter.h"

#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"
#include "portlane/CPortlane.h"
#include "sequencer/DCsqTrack.h"

// With VERSIONABLE_SCHEMA, MFC passes an older schema number on to Serialize instead of rejecting
// the object, and LCMidiAccent::Serialize depends on that.
IMPLEMENT_SERIAL(LCMidiFilter, LCBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(LCMidiAccent, LCMidiFilter, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(LCMidiTranspose, LCMidiFilter, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(LCMidiVelocity, LCMidiFilter, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(LCMidiVoiceMap, LCMidiFilter, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(LCMidiVolume, LCMidiFilter, VERSIONABLE_SCHEMA | 2)

namespace {

// The staff data that holds a record, as an object reference.
void SerializeStaffRef(CArchive& ar, DCsqStaff*& staff) {
  // MFC's object operators keep identity: filters that point to one staff when stored point to one
  // staff again after loading.
  if (ar.IsStoring())
    ar << staff;
  else
    ar >> staff;
}

int MidiOutputCount() {
  // Without a CPortlane object the count is 0, which makes LCMidiVoiceMap::Serialize fall back to
  // the default device.
  CPortlane* portlane = CPortlane::GetPortlane();
  return portlane ? portlane->GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT) : 0;
}

}  // namespace

// LCMidiFilter

LCMidiFilter::LCMidiFilter() : m_beginTime(0.0f), m_duration(0.0f) {}
LCMidiFilter::LCMidiFilter(const LCMidiFilter& other)
    : LCBase(other), m_beginTime(other.m_beginTime), m_duration(other.m_duration) {}
LCMidiFilter::~LCMidiFilter() = default;

LCMidiFilter& LCMidiFilter::operator=(const LCMidiFilter& other) {
  if (this != &other) {
    LCBase::operator=(other);
    m_beginTime = other.m_beginTime;
    m_duration = other.m_duration;
  }
  return *this;
}

// Adds no field of its own: m_beginTime and m_duration do not go into the archive here, so a
// loading filter keeps the span it had before the call.
void LCMidiFilter::Serialize(CArchive& ar) { LCBase::Serialize(ar); }

// Null or an object of another type fails the dynamic_cast and leaves the filter unchanged. The
// return value is this filter either way, so it does not tell whether anything was copied. The
// overrides below narrow the accepted type: an LCMidiAccent takes nothing from an LCMidiVelocity.
LCBase* LCMidiFilter::Copy(CObject* other) {
  if (auto* filter = dynamic_cast<LCMidiFilter*>(other)) *this = *filter;
  return this;
}

void LCMidiFilter::UpdateParametersFrom(ECBase*) {}

int LCMidiFilter::operator==(const LCMidiFilter& other) const {
  return m_beginTime == other.m_beginTime && m_duration == other.m_duration;
}

// LCMidiAccent

LCMidiAccent::LCMidiAccent()
    : m_bNotesOff(0), m_fDurationChange(-1.0f), m_fVelocityOnChange(-1.0f), m_fVelocityOffChange(-1.0f) {}

LCMidiAccent::LCMidiAccent(const LCMidiAccent& other)
    : LCMidiFilter(other),
      m_bNotesOff(other.m_bNotesOff),
      m_fDurationChange(other.m_fDurationChange),
      m_fVelocityOnChange(other.m_fVelocityOnChange),
      m_fVelocityOffChange(other.m_fVelocityOffChange) {}

// A new field has to be added here, in the copy constructor, in operator== and in both directions
// of Serialize.
LCMidiAccent& LCMidiAccent::operator=(const LCMidiAccent& other) {
  if (this != &other) {
    LCMidiFilter::operator=(other);
    m_bNotesOff = other.m_bNotesOff;
    m_fDurationChange = other.m_fDurationChange;
    m_fVelocityOnChange = other.m_fVelocityOnChange;
    m_fVelocityOffChange = other.m_fVelocityOffChange;
  }
  return *this;
}

void LCMidiAccent::Serialize(CArchive& ar) {
  // Read before the base part: only the first call gets the schema.
  const UINT schema = ar.IsLoading() ? ar.GetObjectSchema() : 2;
  LCMidiFilter::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_bNotesOff << m_fDurationChange << m_fVelocityOnChange << m_fVelocityOffChange;
    return;
  }
  // The first form of the class, in documents of version 0, ends here. A
  // record read outside an object (no schema) has the full form.
  const int version = ECPerformance::GetActiveVersion();
  // Schema 2 in a version 0 document passes the last test and reads the four fields. Schema 1 in
  // such a document stops here, because reading on would consume bytes of whatever follows. The
  // fields then keep their earlier values, -1.0 for the factors of a new object. The mask drops
  // the high bits, where VERSIONABLE_SCHEMA sits.
  if (version >= 1 || schema == (UINT)-1 || (schema & 0xFFFF) > 1)
    ar >> m_bNotesOff >> m_fDurationChange >> m_fVelocityOnChange >> m_fVelocityOffChange;
}

LCBase* LCMidiAccent::Copy(CObject* other) {
  if (auto* filter = dynamic_cast<LCMidiAccent*>(other)) *this = *filter;
  return this;
}

int LCMidiAccent::operator==(const LCMidiAccent& other) const {
  return LCMidiFilter::operator==(other) && m_bNotesOff == other.m_bNotesOff &&
         m_fDurationChange == other.m_fDurationChange && m_fVelocityOnChange == other.m_fVelocityOnChange &&
         m_fVelocityOffChange == other.m_fVelocityOffChange;
}

// LCMidiTranspose

LCMidiTranspose::LCMidiTranspose() : m_nTransposition(0) { m_duration = MCTime::TimeMax(); }
LCMidiTranspose::LCMidiTranspose(const LCMidiTranspose& other)
    : LCMidiFilter(other), m_nTransposition(other.m_nTransposition) {}

LCMidiTranspose& LCMidiTranspose::operator=(const LCMidiTranspose& other) {
  if (this != &other) {
    LCMidiFilter::operator=(other);
    m_nTransposition = other.m_nTransposition;
  }
  return *this;
}

LCBase* LCMidiTranspose::Copy(CObject* other) {
  if (auto* filter = dynamic_cast<LCMidiTranspose*>(other)) *this = *filter;
  return this;
}

// LCMidiVelocity

LCMidiVelocity::LCMidiVelocity()
    : m_pStaffData(nullptr),
      m_nDynamicType(5),
      m_bVelocityExact(0),
      m_nDynamicChange(2),
      m_nInitialVelocity(64),
      m_nFinalVelocity(64),
      m_bPrepared(0) {}

// Copies the staff pointer, not the staff, so both filters refer to the same staff object
// afterwards.
LCMidiVelocity::LCMidiVelocity(const LCMidiVelocity& other)
    : LCMidiFilter(other),
      m_pStaffData(other.m_pStaffData),
      m_nDynamicType(other.m_nDynamicType),
      m_bVelocityExact(other.m_bVelocityExact),
      m_nDynamicChange(other.m_nDynamicChange),
      m_nInitialVelocity(other.m_nInitialVelocity),
      m_nFinalVelocity(other.m_nFinalVelocity),
      m_bPrepared(other.m_bPrepared) {}

LCMidiVelocity& LCMidiVelocity::operator=(const LCMidiVelocity& other) {
  if (this != &other) {
    LCMidiFilter::operator=(other);
    m_pStaffData = other.m_pStaffData;
    m_nDynamicType = other.m_nDynamicType;
    m_bVelocityExact = other.m_bVelocityExact;
    m_nDynamicChange = other.m_nDynamicChange;
    m_nInitialVelocity = other.m_nInitialVelocity;
    m_nFinalVelocity = other.m_nFinalVelocity;
    m_bPrepared = other.m_bPrepared;
  }
  return *this;
}

// Only the staff reference is archived; the dynamic type and the velocities keep the values they
// had before a load.
void LCMidiVelocity::Serialize(CArchive& ar) {
  LCMidiFilter::Serialize(ar);
  SerializeStaffRef(ar, m_pStaffData);
}

LCBase* LCMidiVelocity::Copy(CObject* other) {
  if (auto* filter = dynamic_cast<LCMidiVelocity*>(other)) *this = *filter;
  return this;
}

// The mask cuts to 7 bits and does not clamp: 200 becomes 72. Set m_nDynamicType first, because it
// decides at the time of the call whether the final velocity follows.
void LCMidiVelocity::SetInitialVelocity(BYTE velocity) {
  m_nInitialVelocity = velocity & 0x7F;
  if (!DynamicChanges()) m_nFinalVelocity = m_nInitialVelocity;
}

// Mirrors SetInitialVelocity. For a type without duration the later call wins for both fields: 64
// there and then 100 here leaves both at 100.
void LCMidiVelocity::SetFinalVelocity(BYTE velocity) {
  m_nFinalVelocity = velocity & 0x7F;
  if (!DynamicChanges()) m_nInitialVelocity = m_nFinalVelocity;
}

// A dynamic with a duration runs from the initial to the final velocity; one without has a single
// velocity, which the two setters keep in both fields.
int LCMidiVelocity::DynamicChanges() const { return ECDynamic::HasDuration(m_nDynamicType); }

// The staff is compared by address, and m_bPrepared is left out, so a prepared and an unprepared
// filter can be equal.
int LCMidiVelocity::operator==(const LCMidiVelocity& other) const {
  return LCMidiFilter::operator==(other) && m_pStaffData == other.m_pStaffData &&
         m_nDynamicType == other.m_nDynamicType && m_bVelocityExact == other.m_bVelocityExact &&
         m_nDynamicChange == other.m_nDynamicChange && m_nInitialVelocity == other.m_nInitialVelocity &&
         m_nFinalVelocity == other.m_nFinalVelocity;
}

// LCMidiVoiceMap

unsigned LCMidiVoiceMap::s_uDefaultDevice = 0;

// Takes the default device as it is now; a later change of s_uDefaultDevice does not reach maps
// that already exist.
LCMidiVoiceMap::LCMidiVoiceMap() {
  for (int v = 0; v < 8; ++v) {
    m_devices[v] = s_uDefaultDevice;
    m_channels[v] = 0;
  }
}

LCMidiVoiceMap::LCMidiVoiceMap(const LCMidiVoiceMap& other) : LCMidiFilter(other) {
  for (int v = 0; v < 8; ++v) {
    m_devices[v] = other.m_devices[v];
    m_channels[v] = other.m_channels[v];
  }
}

LCMidiVoiceMap& LCMidiVoiceMap::operator=(const LCMidiVoiceMap& other) {
  if (this != &other) {
    LCMidiFilter::operator=(other);
    for (int v = 0; v < 8; ++v) {
      m_devices[v] = other.m_devices[v];
      m_channels[v] = other.m_channels[v];
    }
  }
  return *this;
}

void LCMidiVoiceMap::Serialize(CArchive& ar) {
  LCMidiFilter::Serialize(ar);
  if (ar.IsStoring()) {
    // Device and channel alternate, voice by voice, and the loading loop below must read them in
    // this order.
    for (int v = 0; v < 8; ++v) ar << (UINT)m_devices[v] << (UINT)m_channels[v];
    return;
  }
  const int outputs = MidiOutputCount();
  for (int v = 0; v < 8; ++v) {
    UINT device, channel;
    ar >> device >> channel;
    // Device numbers come from the machine that stored the map. With 2 outputs here, a stored 1 is
    // kept and a stored 3 becomes the default device. The inner test keeps a negative count from
    // turning into a huge unsigned limit.
    m_devices[v] = device < (UINT)(outputs > 0 ? outputs : 0) ? device : s_uDefaultDevice;
    m_channels[v] = channel;
  }
}

LCBase* LCMidiVoiceMap::Copy(CObject* other) {
  if (auto* filter = dynamic_cast<LCMidiVoiceMap*>(other)) *this = *filter;
  return this;
}

// A voice of 8 or more gets the default device, and channel 0 from GetVoiceChannel, so neither
// reads past the arrays.
unsigned LCMidiVoiceMap::GetVoiceDevice(unsigned voice) const {
  return voice < 8 ? m_devices[voice] : s_uDefaultDevice;
}
unsigned LCMidiVoiceMap::GetVoiceChannel(unsigned voice) const { return voice < 8 ? m_channels[voice] : 0; }

void LCMidiVoiceMap::SetVoiceDevChan(unsigned voice, unsigned device, unsigned channel) {
  // A voice outside 0 to 7 is ignored without a report. Device and channel are stored as given.
  if (voice >= 8) return;
  m_devices[voice] = device;
  m_channels[voice] = channel;
}

// Comparing voices 1 to 7 with voice 0 is enough, since equality with one common voice makes them
// equal to each other.
int LCMidiVoiceMap::AllVoiceMapsEqual() const {
  for (int v = 1; v < 8; ++v)
    if (m_devices[v] != m_devices[0] || m_channels[v] != m_channels[0]) return 0;
  return 1;
}

int LCMidiVoiceMap::operator==(const LCMidiVoiceMap& other) const {
  if (!LCMidiFilter::operator==(other)) return 0;
  for (int v = 0; v < 8; ++v)
    if (m_devices[v] != other.m_devices[v] || m_channels[v] != other.m_channels[v]) return 0;
  return 1;
}

// LCMidiVolume

LCMidiVolume::LCMidiVolume() : m_pStaffData(nullptr) {}
LCMidiVolume::LCMidiVolume(const LCMidiVolume& other) : LCMidiFilter(other), m_pStaffData(other.m_pStaffData) {}

LCMidiVolume& LCMidiVolume::operator=(const LCMidiVolume& other) {
  if (this != &other) {
    LCMidiFilter::operator=(other);
    m_pStaffData = other.m_pStaffData;
  }
  return *this;
}

// The reference is the only field this class adds, written after the base part.
void LCMidiVolume::Serialize(CArchive& ar) {
  LCMidiFilter::Serialize(ar);
  SerializeStaffRef(ar, m_pStaffData);
}

LCBase* LCMidiVolume::Copy(CObject* other) {
  if (auto* filter = dynamic_cast<LCMidiVolume*>(other)) *this = *filter;
  return this;
}
