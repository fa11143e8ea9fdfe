/*
 * Holds the sequencer's data for MIDI messages, notes, system messages, meta events, tempo marks,
 * wave clips and filters: how each is copied, stored and turned into sequencer events. A
 * GetEventData call collects the owner element's track, time and voice word in OwnerFacts, fills a
 * new CSeqEvent and appends it to the caller's list; a note first passes its event through the
 * filters of its child marks. Serialize calls its base class first, so the base fields lead in the
 * archive, and branches on SeqDocumentVersion when loading. Objects that only old documents carry
 * are still read, to keep the archive in step, and go to the discarded ones.
 */
#include "sequencer/DCsqData.h"

#include <cstring>
#include <memory>

#include "ArchiveRead.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "platform/archive.h"
#include "platform/debug.h"
#include "platform/exceptions.h"
#include "sequencer/CSeqEvent.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/LCsqBase.h"

// The second argument must name the real base class, because IsKindOf in the Copy methods and
// typed object reads follow this chain. VERSIONABLE_SCHEMA lets an object with another schema
// number reach Serialize instead of being refused.
IMPLEMENT_SERIAL(DCsqMidi, DCsqBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqBankLSB, DCsqMidi, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqBankMSB, DCsqMidi, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqProgram, DCsqMidi, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqNote, DCsqMidi, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqSysMsg, DCsqMidi, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqChannelMode, DCsqMidi, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqKey, DCsqBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqMeter, DCsqBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqText, DCsqBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqLyric, DCsqText, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqTempo, DCsqBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqWave, DCsqBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqFilter, DCsqBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqAccent, DCsqFilter, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqDynamic, DCsqFilter, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsqTranspose, DCsqFilter, VERSIONABLE_SCHEMA | 2)

namespace {

// What every event producer needs of the owner element.
struct OwnerFacts {
  ECBase* owner = nullptr;
  // Stays in force when there is no owner element to ask.
  int track = 2047;
  MCTime time;
  MCVoiceTrack word;

  // An owner may lack a time or a voice word; the default-built value then stands in, so callers
  // need to test only the owner itself.
  explicit OwnerFacts(ECBase* element) : owner(element) {
    if (!owner) return;
    track = owner->GetTrack();
    if (MCTime* t = owner->GetTime()) time = *t;
    if (MCVoiceTrack* w = owner->GetVoiceTrack()) word = *w;
  }
  // Whether the sequence leaves this track out (a MIDI file of one track).
  int Ignored(CSequence* sequence) const { return sequence && sequence->IgnoreTrack(track); }
};

// A nonzero result also proves that the sequence pointer is not null; the text and meta producers
// rely on that.
int MidiWriting(CSequence* sequence) { return sequence && sequence->TestState(CSequence::kMidiWriting); }

// The packed message as stored: its 32-bit value.
void StoreMidi(CArchive& ar, const FCMidi& midi) { ar << (UINT)midi.GetValue(); }

// Goes through a UINT so that it reads exactly the 32 bits StoreMidi wrote, whatever the width of
// DWORD.
void LoadMidi(CArchive& ar, FCMidi& midi) {
  UINT value;
  ar >> value;
  midi.SetValue((DWORD)value);
}

}  // namespace

// ---------------------------------------------------------------------------
// MIDI messages

DCsqMidi::DCsqMidi() {}

DCsqMidi::DCsqMidi(const DCsqMidi& other) : DCsqBase(other), m_midi(other.m_midi) {}

DCsqMidi::~DCsqMidi() = default;

DCsqMidi& DCsqMidi::operator=(const DCsqMidi& other) {
  DCsqBase::operator=(other);
  m_midi = other.m_midi;
  return *this;
}

// A null source, the object itself or an object of an unrelated class leaves the data unchanged.
// The class test also makes the static_cast valid. The other Copy methods follow the same pattern
// with their own class.
DCBase* DCsqMidi::Copy(CObject* source) {
  if (source && source != this && source->IsKindOf(RUNTIME_CLASS(DCsqMidi))) *this = *static_cast<DCsqMidi*>(source);
  return this;
}

void DCsqMidi::Serialize(CArchive& ar) {
  DCsqBase::Serialize(ar);
  if (ar.IsStoring())
    StoreMidi(ar, m_midi);
  else
    LoadMidi(ar, m_midi);
}

// Data without an owner has no place in time, so it yields no event. The same holds for a track
// the sequence leaves out.
void DCsqMidi::GetEventData(CSeqEventList& list, CSequence* sequence) {
  OwnerFacts facts(m_pOwner);
  if (!facts.owner || facts.Ignored(sequence)) return;
  CSeqEvent* event = new CSeqEvent;
  event->SetMidiEvent(m_midi, facts.owner, DCsqTrack::GetTrackData(facts.track, DCsqTrack::kStaff, sequence),
                      facts.time, facts.word);
  list.AddTail(event);
}

// ---------------------------------------------------------------------------
// Notes

DCsqNote::DCsqNote() {}

DCsqNote::DCsqNote(const DCsqNote& other) : DCsqMidi(other), m_noteOff(other.m_noteOff) {}

DCsqNote::~DCsqNote() = default;

DCsqNote& DCsqNote::operator=(const DCsqNote& other) {
  DCsqMidi::operator=(other);
  m_noteOff = other.m_noteOff;
  return *this;
}

DCBase* DCsqNote::Copy(CObject* source) {
  if (source && source != this && source->IsKindOf(RUNTIME_CLASS(DCsqNote))) *this = *static_cast<DCsqNote*>(source);
  return this;
}

// The note-on message comes first, through the base, and the note-off follows. Changing this order
// would swap the two in existing documents.
void DCsqNote::Serialize(CArchive& ar) {
  DCsqMidi::Serialize(ar);
  if (ar.IsStoring())
    StoreMidi(ar, m_noteOff);
  else
    LoadMidi(ar, m_noteOff);
}

// Both messages must carry the same pitch, or the note-off would release another key than the one
// that was struck.
void DCsqNote::ChangeMidiPitch(int pitch) {
  m_midi.SetDataByte1((unsigned char)pitch);
  m_noteOff.SetDataByte1((unsigned char)pitch);
}

// Makes one event for the whole note: its end is given by the owner's duration, and of the stored
// note-off only data byte 2, the release velocity, is used. An owner without a duration gives the
// default MCTime.
void DCsqNote::GetEventData(CSeqEventList& list, CSequence* sequence) {
  OwnerFacts facts(m_pOwner);
  if (!facts.owner || facts.Ignored(sequence)) return;
  MCTime duration;
  if (MCTime* d = facts.owner->GetDuration()) duration = *d;
  CSeqEvent* event = new CSeqEvent;
  event->SetNoteEvent(m_midi, m_noteOff.GetDataByte2(), duration, facts.owner,
                      DCsqTrack::GetTrackData(facts.track, DCsqTrack::kStaff, sequence), facts.time, facts.word);
  // The marks on the note (its children) shape it through their filters, in
  // child order; a filter may add events of its own before the note.
  if (!(sequence && sequence->IgnoreFilters())) {
    if (CTypedPtrList<MCEventList, ECBase*>* children = facts.owner->GetChildren()) {
      for (POSITION pos = children->GetHeadPosition(); pos;) {
        ECBase* child = children->GetNext(pos);
        if (!child) continue;
        DCsqBase* data = dynamic_cast<DCsqBase*>(child->GetData(0, 1));
        // The filter gets the event itself and works on it in place, so each mark sees what the
        // earlier ones left. Children without data or without a filter are passed over.
        if (LCsqBase* filter = data ? data->GetFilter() : nullptr) filter->ProcessEvent(event, list);
      }
    }
  }
  // Appended only after the filters have run, which is what puts their own events ahead of the
  // note.
  list.AddTail(event);
}

// ---------------------------------------------------------------------------
// System messages

DCsqSysMsg::DCsqSysMsg() {}

DCsqSysMsg::DCsqSysMsg(const DCsqSysMsg& other) : DCsqMidi(other), m_sysEx(other.m_sysEx) {}

DCsqSysMsg::~DCsqSysMsg() = default;

DCsqSysMsg& DCsqSysMsg::operator=(const DCsqSysMsg& other) {
  DCsqMidi::operator=(other);
  if (this != &other) m_sysEx = other.m_sysEx;
  return *this;
}

DCBase* DCsqSysMsg::Copy(CObject* source) {
  if (source && source != this && source->IsKindOf(RUNTIME_CLASS(DCsqSysMsg)))
    *this = *static_cast<DCsqSysMsg*>(source);
  return this;
}

// After the base message come a 32-bit length and then that many raw bytes. The length is checked
// before memory is allocated, so a damaged document ends in an archive exception and not in a huge
// allocation.
void DCsqSysMsg::Serialize(CArchive& ar) {
  DCsqMidi::Serialize(ar);
  if (ar.IsStoring()) {
    const UINT length = m_sysEx.GetSysExBufLength();
    ar << length;
    if (length) ar.Write(m_sysEx.GetSysExBuf(), length);
    return;
  }
  UINT word;
  // For example, a word of 0x50 means 5 bytes in a document before version 2, but 80 bytes in a
  // later one.
  ar >> word;
  // Old documents keep the length in bits 4 to 31 of the message's value word.
  const UINT length = SeqDocumentVersion() < 2 ? (word >> 4) : word;
  if (length > kMaxSysExLength) {
    TRACE("DCsqSysMsg::Serialize -- system-exclusive length %u is too large\n", length);
    AfxThrowArchiveException(CArchiveException::endOfFile);
  }
  ar.CheckCount(length, 1);
  if (length == 0) {
    m_sysEx.SetSysExBuf(nullptr, 0, 1);
    return;
  }
  // The unique_ptr frees the buffer if the read throws or comes up short. Only a completely read
  // buffer is released to m_sysEx, so the earlier content survives a failed read.
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[length]);
  if (ar.Read(bytes.get(), length) != length) AfxThrowArchiveException(CArchiveException::endOfFile);
  m_sysEx.SetSysExBuf(bytes.release(), length, 0);
}

// The packed message wins when it has data; otherwise the system-exclusive bytes go out. The track
// data is looked up as the conductor staff's, unlike for notes and plain messages.
void DCsqSysMsg::GetEventData(CSeqEventList& list, CSequence* sequence) {
  OwnerFacts facts(m_pOwner);
  if (!facts.owner || facts.Ignored(sequence)) return;
  DCsqTrack* track = DCsqTrack::GetTrackData(facts.track, DCsqTrack::kConductorStaff, sequence);
  CSeqEvent* event = new CSeqEvent;
  if (m_midi.HasData())
    event->SetMidiEvent(m_midi, facts.owner, track, facts.time, facts.word);
  else
    event->SetSysExEvent(m_sysEx, facts.owner, track, facts.time, facts.word);
  list.AddTail(event);
}

// ---------------------------------------------------------------------------
// Channel-mode messages

DCsqChannelMode::DCsqChannelMode() : m_nMode4Channels(1), m_nBasicChannel(0), m_nDevice(0) {}

DCsqChannelMode::DCsqChannelMode(const DCsqChannelMode& other)
    : DCsqMidi(other),
      m_nMode4Channels(other.m_nMode4Channels),
      m_nBasicChannel(other.m_nBasicChannel),
      m_nDevice(other.m_nDevice) {}

DCsqChannelMode::~DCsqChannelMode() = default;

DCsqChannelMode& DCsqChannelMode::operator=(const DCsqChannelMode& other) {
  DCsqMidi::operator=(other);
  m_nMode4Channels = other.m_nMode4Channels;
  m_nBasicChannel = other.m_nBasicChannel;
  m_nDevice = other.m_nDevice;
  return *this;
}

DCBase* DCsqChannelMode::Copy(CObject* source) {
  if (source && source != this && source->IsKindOf(RUNTIME_CLASS(DCsqChannelMode)))
    *this = *static_cast<DCsqChannelMode*>(source);
  return this;
}

// The basic channel is stored before the channel count, one byte each, and must be read back in
// that order. m_nDevice is not part of the record, so loading leaves it as it was.
void DCsqChannelMode::Serialize(CArchive& ar) {
  DCsqMidi::Serialize(ar);
  if (ar.IsStoring()) {
    ar << (BYTE)m_nBasicChannel << (BYTE)m_nMode4Channels;
    return;
  }
  if (SeqDocumentVersion() < 4) return;  // the message only; the defaults stay
  BYTE basic, count;
  ar >> basic >> count;
  m_nBasicChannel = basic;
  m_nMode4Channels = count;
}

unsigned char DCsqChannelMode::MonoOnValue(unsigned char stored) {
  // The editor stores the chosen count less one (0-15) and "ALL" as 255;
  // the message carries the count itself, 0 meaning every channel. A byte
  // beyond the choices goes out as the most there are, 16.
  if (stored == kAllChannels) return 0;
  // A stored 3 gives 4, 15 gives 16, and 16 to 254 are held at 16. 255 never gets here, as it was
  // answered above.
  return stored > 15 ? 16 : (unsigned char)(stored + 1);
}

// Appends one or two controller messages for the owner's mode type, both at the owner's time and
// for the same device. An owner that is not an ECChannelMode yields nothing.
void DCsqChannelMode::GetEventData(CSeqEventList& list, CSequence* sequence) {
  OwnerFacts facts(m_pOwner);
  ECChannelMode* mode = dynamic_cast<ECChannelMode*>(facts.owner);
  if (!mode || facts.Ignored(sequence)) return;
  // The mode type is the row index, so the rows must keep the order of the ECChannelMode types.
  static const struct {
    BYTE controller, value, second, secondValue;  // second 0: no second message
  } kMessages[] = {
      {120, 0, 0, 0},   {121, 0, 0, 0},   {122, 127, 0, 0}, {122, 0, 0, 0},   {123, 0, 0, 0},
      {125, 0, 127, 0}, {125, 0, 126, 1}, {124, 0, 127, 0}, {124, 0, 126, 0},
  };
  // Held as unsigned so that a negative type turns into a large number and the one bound check
  // rejects it too.
  const unsigned type = mode->GetChannelModeType();
  if (type >= sizeof(kMessages) / sizeof(kMessages[0])) return;
  // The low four bits pick the channel: basic channel 2 gives 0xB2, and 18 wraps to 2 as well.
  const BYTE status = (BYTE)(0xB0 | (m_nBasicChannel & 0x0F));
  // The status is the lowest byte, followed by controller and value. Type 2 on channel 0 gives
  // 0x7F7AB0. This overwrites the stored message, so m_midi afterwards holds the first message
  // last produced.
  m_midi.SetValue((DWORD)status | ((DWORD)kMessages[type].controller << 8) | ((DWORD)kMessages[type].value << 16));
  CSeqEvent* event = new CSeqEvent;
  event->SetChannelModeEvent(m_midi, facts.owner, m_nDevice, facts.time);
  list.AddTail(event);
  if (!kMessages[type].second) return;
  // Mono on carries the channel count (MonoOnValue).
  const BYTE value = type == ECChannelMode::kOmniOffMono ? MonoOnValue(m_nMode4Channels) : kMessages[type].secondValue;
  FCMidi second((DWORD)status | ((DWORD)kMessages[type].second << 8) | ((DWORD)value << 16));
  event = new CSeqEvent;
  event->SetChannelModeEvent(second, facts.owner, m_nDevice, facts.time);
  list.AddTail(event);
}

// ---------------------------------------------------------------------------
// Keys, meters, texts: meta events of a MIDI file

namespace {

// Adds an event only while a MIDI file is written, so ordinary playback never receives these. The
// event is given the data object itself, from which the meta content has to be taken.
void AppendMeta(DCsqBase* data, ECBase* owner, CSeqEventList& list, CSequence* sequence) {
  OwnerFacts facts(owner);
  if (!facts.owner || !MidiWriting(sequence) || facts.Ignored(sequence)) return;
  CSeqEvent* event = new CSeqEvent;
  event->SetMetaEvent(data, facts.time, DCsqTrack::GetTrackData(facts.track, DCsqTrack::kStaff, sequence));
  list.AddTail(event);
}

}  // namespace

void DCsqKey::GetEventData(CSeqEventList& list, CSequence* sequence) { AppendMeta(this, m_pOwner, list, sequence); }

void DCsqLyric::GetEventData(CSeqEventList& list, CSequence* sequence) { AppendMeta(this, m_pOwner, list, sequence); }

void DCsqMeter::GetEventData(CSeqEventList& list, CSequence* sequence) { AppendMeta(this, m_pOwner, list, sequence); }

// Types 1 to 4 and 7 to 13 are the ones written once; every type from 14 up counts as repeated.
int DCsqText::IsRepeatedTextType(int type) { return type == 0 || type == 5 || type == 6 || type >= 14; }

void DCsqText::GetEventData(CSeqEventList& list, CSequence* sequence) {
  ECText* text = dynamic_cast<ECText*>(m_pOwner);
  if (!text || !MidiWriting(sequence)) return;
  // Names and titles at the start are written once, not again when a repeat
  // or jump has brought play back to the start.
  MCTime* time = text->GetTime();
  if (time && *time == MCTime::TimeZero() && !IsRepeatedTextType(text->GetTextType())) {
    // Works on a copy, because UnwrappedTime changes its argument and the element's own time must
    // stay. At the first pass the result is 0 seconds and the text is written; after a jump back
    // it is later, and the text is dropped.
    MCTime unwrapped(*time);
    sequence->UnwrappedTime(unwrapped);
    if (unwrapped.GetSeconds() != 0.0f) return;
  }
  AppendMeta(this, m_pOwner, list, sequence);
}

// ---------------------------------------------------------------------------
// Tempo marks

DCsqTempo::DCsqTempo() : m_fPercentChange(25.0f) {}

DCsqTempo::DCsqTempo(const DCsqTempo& other) : DCsqBase(other), m_fPercentChange(other.m_fPercentChange) {}

DCsqTempo::~DCsqTempo() = default;

DCsqTempo& DCsqTempo::operator=(const DCsqTempo& other) {
  DCsqBase::operator=(other);
  m_fPercentChange = other.m_fPercentChange;
  return *this;
}

DCBase* DCsqTempo::Copy(CObject* source) {
  if (source && source != this && source->IsKindOf(RUNTIME_CLASS(DCsqTempo))) *this = *static_cast<DCsqTempo*>(source);
  return this;
}

// Only documents up to version 2 have the percentage at this place. With later ones nothing may be
// read here, and the member keeps its value.
void DCsqTempo::Serialize(CArchive& ar) {
  DCsqBase::Serialize(ar);
  if (ar.IsLoading() && SeqDocumentVersion() <= 2) ar >> m_fPercentChange;
}

// Makes the sign agree with the mark: 25 stays 25 for type 21, becomes -25 for types 22 to 26, and
// 0 for any other type. A value that has become 0 stays 0 even if the type changes later.
void DCsqTempo::ValidatePercentChange() {
  ECTempo* tempo = dynamic_cast<ECTempo*>(m_pOwner);
  if (!tempo) return;
  const int type = tempo->GetTempoType();
  if (type == 21) {  // accel.
    if (m_fPercentChange < 0) m_fPercentChange = -m_fPercentChange;
  } else if (type >= 22 && type <= 26) {  // rall., rit. and the other slowing marks
    if (m_fPercentChange > 0) m_fPercentChange = -m_fPercentChange;
  } else {
    m_fPercentChange = 0.0f;
  }
}

// Not a plain getter: with an owner, the correction is written back to the member. Without one,
// the stored value is returned as it is.
float DCsqTempo::GetPercentChange() {
  if (m_pOwner) ValidatePercentChange();
  return m_fPercentChange;
}

// ---------------------------------------------------------------------------
// Wave clips

DCsqWave::DCsqWave() : m_dsParams{0, 0, 0} {}

DCsqWave::DCsqWave(const DCsqWave& other) : DCsqBase(other), m_dsParams(other.m_dsParams) {}

DCsqWave::~DCsqWave() = default;

DCsqWave& DCsqWave::operator=(const DCsqWave& other) {
  DCsqBase::operator=(other);
  m_dsParams = other.m_dsParams;
  return *this;
}

DCBase* DCsqWave::Copy(CObject* source) {
  if (source && source != this && source->IsKindOf(RUNTIME_CLASS(DCsqWave))) *this = *static_cast<DCsqWave*>(source);
  return this;
}

void DCsqWave::Serialize(CArchive& ar) {
  DCsqBase::Serialize(ar);
  if (ar.IsStoring()) {
    ar << (int)m_dsParams.pan << (int)m_dsParams.volume << (int)m_dsParams.frequency;
    return;
  }
  // Version 1 and older have no sound parameters in the record, so reading on would eat into the
  // next object.
  if (SeqDocumentVersion() <= 1) return;
  int pan, volume, frequency;
  ar >> pan >> volume >> frequency;
  m_dsParams = {pan, volume, frequency};
}

// Clips have no form in a MIDI file, so nothing is produced while one is written. The sequence is
// required, since the perform tag comes from it, and a clip without wave track data yields no
// event.
void DCsqWave::GetEventData(CSeqEventList& list, CSequence* sequence) {
  OwnerFacts facts(m_pOwner);
  ECWave* wave = dynamic_cast<ECWave*>(facts.owner);
  if (!wave || !sequence || MidiWriting(sequence)) return;
  DCsqWaveTrack* track =
      static_cast<DCsqWaveTrack*>(DCsqTrack::GetTrackData(facts.track, DCsqTrack::kWaveTrack, sequence));
  if (!track) return;
  // Playback uses the wave track's sound, not the clip's own parameters.
  const MD_DSParams& sound = track->GetDSParams();
  MD_WaveParams* params = new MD_WaveParams;
  params->tag = sequence->GetPerformTag();
  params->track = facts.track;
  params->pan = sound.pan;
  params->volume = sound.volume;
  params->frequency = sound.frequency;
  params->file = wave->GetFileName().c_str();
  params->player = nullptr;
  CSeqEvent* event = new CSeqEvent;
  event->SetWaveParamEvent(params, facts.owner, track, facts.time, facts.word);
  list.AddTail(event);
}

// ---------------------------------------------------------------------------
// Filter-holding data

DCsqFilter::DCsqFilter() : m_pFilter(nullptr) {}

// The filter is owned and deleted by its holder, so a copy starts without one; sharing the pointer
// would delete it twice.
DCsqFilter::DCsqFilter(const DCsqFilter& other) : DCsqBase(other), m_pFilter(nullptr) {}

DCsqFilter::~DCsqFilter() { delete m_pFilter; }

// Leaves this object's filter alone: the other's filter is neither taken over nor copied.
DCsqFilter& DCsqFilter::operator=(const DCsqFilter& other) {
  DCsqBase::operator=(other);
  return *this;
}

DCBase* DCsqFilter::Copy(CObject* source) {
  if (source && source != this && source->IsKindOf(RUNTIME_CLASS(DCsqFilter)))
    *this = *static_cast<DCsqFilter*>(source);
  return this;
}

// The old filters are no longer used, but their bytes must be consumed to reach what follows. They
// are kept and not deleted at once, because a later tag in the archive may still refer back to
// them.
void DCsqFilter::ReadOldFilters(CArchive& ar) {
  const DWORD_PTR count = ar.ReadCount();
  ar.CheckCount(count, 2);  // an object takes at least its tag
  for (DWORD_PTR i = 0; i < count; ++i) KeepDiscardedObject(SeqReadOwnedObject(ar, RUNTIME_CLASS(LCBase)));
}

void DCsqFilter::Serialize(CArchive& ar) {
  DCsqBase::Serialize(ar);
  if (ar.IsLoading() && SeqDocumentVersion() <= 2) ReadOldFilters(ar);
}

void DCsqAccent::Serialize(CArchive& ar) {
  DCsqFilter::Serialize(ar);
  if (ar.IsStoring()) {
    ar.WriteObject(m_pFilter);
    return;
  }
  if (SeqDocumentVersion() <= 2) return;  // the filter is made after the whole document is read
  // The new filter is read before the old one is deleted, so an exception while reading leaves
  // m_pFilter valid.
  LCsqBase* filter = static_cast<LCsqBase*>(SeqReadOwnedObject(ar, RUNTIME_CLASS(LCsqAccent)));
  delete m_pFilter;
  m_pFilter = filter;
}

// By now the base has restored its links and the owner's data is there to read, so an accent that
// came without a filter gets one here.
void DCsqAccent::PostSerialize(CArchive& ar) {
  DCsqFilter::PostSerialize(ar);
  if (ar.IsLoading()) SetOwner(m_pOwner);
}

// Ensures that there is a filter after the call. One that exists keeps its parameters, even under
// a new owner; only a new one takes them from the owner. Either way it is enabled.
void DCsqAccent::SetOwner(ECBase* owner) {
  DCsqFilter::SetOwner(owner);
  if (!m_pFilter) {
    LCsqAccent* accent = new LCsqAccent;
    accent->UpdateParametersFrom(owner);
    m_pFilter = accent;
  }
  m_pFilter->SetEnabled(1);
}

// Only documents up to version 2 hold more than the base here: a message object, then the
// percentage. The message is copied out before its object goes to the discarded ones; an object of
// another kind leaves m_oldMessage unchanged.
void DCsqDynamic::Serialize(CArchive& ar) {
  DCsqFilter::Serialize(ar);
  if (ar.IsStoring() || SeqDocumentVersion() > 2) return;
  CObject* old = SeqReadOwnedObject(ar, RUNTIME_CLASS(DCsqMidi));
  if (auto* midi = dynamic_cast<DCsqMidi*>(old)) m_oldMessage = midi->GetMidiData();
  KeepDiscardedObject(old);
  ar >> m_fPercentChange;
}

// Type 0 gives 0.01, type 4 gives 0.888 and type 9 gives 2.0. From 11 up the factor is 1.0, which
// leaves a multiplied value as it was.
float DCsqDynamic::GetMultiplierForType(unsigned char type) {
  static const float kFactors[] = {0.01f, 0.222f, 0.444f, 0.666f, 0.888f, 1.111f, 1.333f, 1.555f, 1.777f, 2.0f, 1.333f};
  return type < sizeof(kFactors) / sizeof(kFactors[0]) ? kFactors[type] : 1.0f;
}

void DCsqTranspose::Serialize(CArchive& ar) {
  // Must be fetched before the base reads: an archive hands out the schema of the current object
  // only once, and later reads may replace it.
  const UINT schema = ar.IsLoading() ? ar.GetObjectSchema() : 0;
  DCsqFilter::Serialize(ar);
  if (ar.IsStoring()) return;
  const int version = SeqDocumentVersion();
  // Versions 1 and 2 always have one filter object here. In version 0 the object's schema decides:
  // 2 means it is there, while 1 or an unknown schema (-1) means it is not. From version 3 on
  // nothing is read.
  if (version == 1 || version == 2 || (version == 0 && schema != (UINT)-1 && schema > 1))
    KeepDiscardedObject(SeqReadOwnedObject(ar, RUNTIME_CLASS(LCBase)));
}
