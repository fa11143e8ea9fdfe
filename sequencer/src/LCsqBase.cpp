/*
 * Provides the do-nothing base for filters that change sequencer events, and the accent filter
 * built on it. LCsqAccent::UpdateParametersFrom turns an accent element into three factors, taken
 * from the preferences with the accent table as default. ProcessEvent then multiplies the note-on
 * velocity, the release velocity and the duration of the event in place. The factors have to be
 * set, by that call or by a load, before events are processed.
 */
#include "sequencer/LCsqBase.h"

#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/states/Preferences.h"
#include "platform/archive.h"
#include "platform/cstring.h"
#include "sequencer/CSeqEvent.h"
#include "sequencer/LCsqFilters.h"

IMPLEMENT_SERIAL(LCsqBase, LCBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(LCsqAccent, LCsqBase, VERSIONABLE_SCHEMA | 2)

LCBase* LCsqBase::Copy(CObject* other) {
  // The IsKindOf test has to come before the static_cast, which checks nothing itself. Null, this
  // object and unrelated types change nothing.
  if (other && other != this && other->IsKindOf(RUNTIME_CLASS(LCsqBase))) *this = *static_cast<LCsqBase*>(other);
  return this;
}

void LCsqBase::ProcessEvent(CSeqEvent*, CSeqEventList&) {}

// With -1.0 still in place, ProcessEvent would push a note-on velocity down to 1.
LCsqAccent::LCsqAccent() : m_fDuration(-1.0f), m_fVelocityOn(-1.0f), m_fVelocityOff(-1.0f) {}

LCsqAccent::LCsqAccent(const LCsqAccent& other)
    : LCsqBase(other),
      m_fDuration(other.m_fDuration),
      m_fVelocityOn(other.m_fVelocityOn),
      m_fVelocityOff(other.m_fVelocityOff) {}

LCsqAccent& LCsqAccent::operator=(const LCsqAccent& other) {
  LCsqBase::operator=(other);
  m_fDuration = other.m_fDuration;
  m_fVelocityOn = other.m_fVelocityOn;
  m_fVelocityOff = other.m_fVelocityOff;
  return *this;
}

int LCsqAccent::operator==(const LCsqAccent& other) const {
  return LCBase::operator==(other) && m_fDuration == other.m_fDuration && m_fVelocityOn == other.m_fVelocityOn &&
         m_fVelocityOff == other.m_fVelocityOff;
}

LCBase* LCsqAccent::Copy(CObject* other) {
  if (other && other != this && other->IsKindOf(RUNTIME_CLASS(LCsqAccent))) *this = *static_cast<LCsqAccent*>(other);
  return this;
}

void LCsqAccent::Serialize(CArchive& ar) {
  LCsqBase::Serialize(ar);
  if (ar.IsStoring())
    ar << m_fDuration << m_fVelocityOn << m_fVelocityOff;
  else
    ar >> m_fDuration >> m_fVelocityOn >> m_fVelocityOff;
}

namespace {

const char kAccentSection[] = "Sequencer\\Midi\\Play\\Accents";

float Percent(const char* name, const char* what, int defaultValue) {
  // The key is the accent name plus the suffix, such as "Marcato Velocity ON percent". A stored
  // 150 gives the factor 1.5.
  const CString key = CString(name) + what;
  return (float)LoadIntPreference(kAccentSection, key.c_str(), defaultValue) / 100.0f;
}

// A velocity scaled by a factor: at least 1, at most 127.
unsigned char ScaledVelocity(float velocity, float factor) {
  // 64 at a factor of 1.3 gives 83.2 and is cut to 83. The lower limit is 1 because a MIDI note-on
  // with velocity 0 means note-off.
  const float v = velocity * factor;
  if (v < 1.0f) return 1;
  return v > 127.0f ? 127 : (unsigned char)v;
}

}  // namespace

void LCsqAccent::UpdateParametersFrom(ECBase* element) {
  ECAccent* accent = dynamic_cast<ECAccent*>(element);
  const SeqAccentSetting* d = accent ? GetSeqAccentSetting(accent->GetAccentType()) : nullptr;
  if (!d) {
    // Without an accent, or with a type outside the table, factors of 1.0 make ProcessEvent leave
    // events as they are.
    m_fDuration = m_fVelocityOn = m_fVelocityOff = 1.0f;
    return;
  }
  m_fDuration = Percent(d->name, " Duration percent", d->duration);
  m_fVelocityOn = Percent(d->name, " Velocity ON percent", d->velocityOn);
  m_fVelocityOff = Percent(d->name, " Velocity OFF percent", d->velocityOff);
}

void LCsqAccent::ProcessEvent(CSeqEvent* event, CSeqEventList&) {
  if (!event) return;
  FCMidi& midi = event->GetMidiData();
  const int type = event->GetDataType();
  if (type != CSeqEvent::kMidi && type != CSeqEvent::kNote) return;
  if (type == CSeqEvent::kMidi && !midi.IsNoteOn()) {
    if (midi.IsNoteOff() && m_fVelocityOff != 1.0f) {
      const unsigned char velocity = midi.GetDataByte2();
      // A note-off may be sent as a note-on with velocity 0; giving that a nonzero velocity would
      // start a note, so the status becomes 0x80 first. A velocity of 0 counts as 64 for the
      // scaling.
      midi.SetStatusMSB(0x80);
      midi.SetDataByte2(ScaledVelocity(velocity ? velocity : 64, m_fVelocityOff));
    }
    return;
  }
  if (midi.IsNoteOn() && m_fVelocityOn != 1.0f) midi.SetDataByte2(ScaledVelocity(midi.GetDataByte2(), m_fVelocityOn));
  if (type != CSeqEvent::kNote) return;
  if (m_fDuration != 1.0f) {
    MCTime duration = event->GetDuration() * m_fDuration;
    // Keeps a scaled note from ending at or before its start.
    if (duration.GetSeconds() <= 0.0f) duration = MCTime(0.05f);
    event->SetDuration(duration);
  }
  // This is a reference into the event, so the assignment below changes the event itself. A
  // release velocity of 0 stays 0.
  unsigned long& release = event->GetVelocityOff();
  if (release != 0) {
    const float v = (float)release * m_fVelocityOff;
    release = v < 0.0f ? 0 : (v > 127.0f ? 127 : (unsigned long)v);
  }
}
