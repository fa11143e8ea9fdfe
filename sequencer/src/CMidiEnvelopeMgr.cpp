/*
 * Turns incoming MIDI messages into envelope points, keeps one staff voice's MIDI envelopes
 * indexed by what they control, and turns envelopes back into sequencer events for playback or a
 * MIDI file. Message decoding keeps state: bank and parameter selects make no point but shape the
 * later program or data-entry message, so messages must arrive in stream order. A registered
 * envelope sits both in a slot or parameter list and in m_allEnvs, whose order is the order of
 * sending. The archive stores slots and lists but not that order, so separate calls export and
 * restore it. The staff functions at the end fan requests out over the voices.
 */
#include "sequencer/CMidiEnvelopeMgr.h"

#include <algorithm>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"
#include "platform/debug.h"
#include "platform/messages.h"
#include "sequencer/CSeqEvent.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqTrack.h"

// Serial classes are created through the default constructor when an object is read from an
// archive; Serialize then fills in the staff and the voice.
IMPLEMENT_SERIAL(CMidiEnvelopeMgr, CObject, VERSIONABLE_SCHEMA | 1)

namespace {

const int kPerformanceId = 44;

float Clamp127(float value) { return value < 0.0f ? 0.0f : (value > 127.0f ? 127.0f : value); }

// Whether the caller runs on the thread of the command window (the
// user-interface thread), where a synchronous command may run at once.
bool OnCommandThread() {
  // With no window yet, or one already destroyed, the answer is false, so _NotifyCreate posts its
  // command instead of running it synchronously.
  HWND window = MCCommandMgr::s_hWnd;
  return window && IsWindow(window) && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

}  // namespace

CMidiEnvelopeMgr::CMidiEnvelopeMgr()
    : m_pControllerEnvs(nullptr),
      m_pPolyPressureEnvs(nullptr),
      m_pPatchEnv(nullptr),
      m_pPitchBendEnv(nullptr),
      m_pChanPressureEnv(nullptr),
      m_pStaffData(nullptr),
      m_nVoice(0) {
  _ClearState();
}

CMidiEnvelopeMgr::CMidiEnvelopeMgr(DCsqStaff* staff, int voice) : CMidiEnvelopeMgr() {
  m_pStaffData = staff;
  m_nVoice = voice;
}

// Only the two pointer tables belong to the manager. The envelopes they point to are not deleted
// here, nor anywhere else in the manager.
CMidiEnvelopeMgr::~CMidiEnvelopeMgr() {
  m_allEnvs.RemoveAll();
  delete[] m_pControllerEnvs;
  delete[] m_pPolyPressureEnvs;
}

// Resets the decoder that GetEnvPoint runs on. A value of -1 means that half of a parameter number
// is not chosen, which differs from the valid number 0. The banks start at 0 without the
// kBankGiven mark, so a first program change counts as having no bank select.
void CMidiEnvelopeMgr::_ClearState() {
  m_nRpnMsb = m_nRpnLsb = m_nNrpnMsb = m_nNrpnLsb = -1;
  m_nDataEntry = 0;
  m_nSelectHeld = 0;
  m_nLastParameter = -1;
  m_nBankMsb = m_nBankLsb = 0;
}

// Empties the index but keeps tables that were already allocated, with their slots set to null. A
// manager cleared this way therefore still stores its tables as present in Serialize.
void CMidiEnvelopeMgr::_RemoveAllEnvelopes() {
  m_allEnvs.RemoveAll();
  if (m_pControllerEnvs)
    for (int i = 0; i < kControllers; ++i) m_pControllerEnvs[i] = nullptr;
  if (m_pPolyPressureEnvs)
    for (int i = 0; i < kKeys; ++i) m_pPolyPressureEnvs[i] = nullptr;
  m_rpnEnvs.RemoveAll();
  m_nrpnEnvs.RemoveAll();
  m_pPatchEnv = nullptr;
  m_pPitchBendEnv = nullptr;
  m_pChanPressureEnv = nullptr;
}

// Falls back to track 0 when there is no staff data or the staff data has no owner, so callers
// need no check of their own.
int CMidiEnvelopeMgr::_TrackNumber() const {
  ECBase* staff = m_pStaffData ? m_pStaffData->GetOwner() : nullptr;
  return staff ? staff->GetTrack() : 0;
}

// ---------------------------------------------------------------------------
// Look-up

CMidiEnvelopeMgr* CMidiEnvelopeMgr::GetEnvMgr(CSequence* sequence, MCVoiceTrack& word, int create) {
  // Walks from the sequence's conductor to the staff track, its staff data and then the manager of
  // the word's voice, and gives null as soon as one step is missing. The create argument is handed
  // to each step, but the last one makes a manager only for exactly 1.
  ECConductor* conductor = sequence ? sequence->GetConductor() : nullptr;
  if (!conductor || word.IsConverted()) return nullptr;
  // The track number is the 11 bits above the lowest four: a word value of 0x35 gives track 3.
  const int track = (int)((word.GetValue() >> 4) & 0x7FF);
  ECTrack* staff = conductor->GetTrack(DCsqTrack::kStaff, track, create);
  DCsqStaff* data = staff ? dynamic_cast<DCsqStaff*>(staff->GetData(0, create)) : nullptr;
  if (!data) return nullptr;
  // Staff data that has no sequence yet is tied to this one, because the speed, the mute checks
  // and the file-writing state are read through it later. An existing link is left as it is.
  if (!data->GetSequence()) data->SetSequence(sequence);
  return data->GetMidiEnvelopeMgr(word.GetVoice(), create);
}

// ---------------------------------------------------------------------------
// Points from messages

namespace {

// Marks a bank byte given since the last program change.
const int kBankGiven = 0x100;

}  // namespace

// Takes in the controllers that only select something and returns 1 for them, so that GetEnvPoint
// makes no point. Bank selects wait for the next program change, parameter selects for the next
// data entry. Controllers 101 and 100 choose a registered parameter, 99 and 98 a non-registered
// one, and choosing one kind clears the other, so at most one kind is active. A value of 127
// unselects its half.
int CMidiEnvelopeMgr::_ControllerSpecialCase(int number, int value) {
  switch (number) {
    case 0: m_nBankMsb = value | kBankGiven; return 1;
    case 32: m_nBankLsb = value | kBankGiven; return 1;
    // The held selects are those of the parameter now chosen: a reset or a
    // select of the other kind ends the earlier ones' claim.
    case 101:
    case 100:
      // This test must come before the non-registered numbers are cleared two lines below, since
      // it asks whether the other kind was active until now.
      if (value == 127 || m_nNrpnMsb >= 0 || m_nNrpnLsb >= 0) m_nSelectHeld = 0;
      (number == 101 ? m_nRpnMsb : m_nRpnLsb) = value == 127 ? -1 : value;
      m_nNrpnMsb = m_nNrpnLsb = -1;
      // The kept high part of a data entry belongs to the previous parameter; without this reset a
      // lone controller 38 for the new one would be added to it.
      m_nDataEntry = 0;
      if (value != 127) m_nSelectHeld |= number == 101 ? kHeldSelectMsb : kHeldSelectLsb;
      return 1;
    case 99:
    case 98:
      if (value == 127 || m_nRpnMsb >= 0 || m_nRpnLsb >= 0) m_nSelectHeld = 0;
      (number == 99 ? m_nNrpnMsb : m_nNrpnLsb) = value == 127 ? -1 : value;
      m_nRpnMsb = m_nRpnLsb = -1;
      m_nDataEntry = 0;
      if (value != 127) m_nSelectHeld |= number == 99 ? kHeldSelectMsb : kHeldSelectLsb;
      return 1;
    default: return 0;
  }
}

namespace {

// The value of a data-entry controller (6, 38) of a parameter, or -1 for an
// increment or decrement (96, 97), which makes no point.
int DataEntryValue(int number, int value, int& dataEntry) {
  if (number == 6) {
    dataEntry = value * 128;
    return dataEntry;
  }
  if (number == 38) return value + dataEntry;
  return -1;
}

// Increment and decrement count as data entry so that, with a parameter chosen, they reach the
// parameter functions and are dropped there rather than becoming ordinary control changes.
bool IsDataEntry(int number) { return number == 6 || number == 38 || number == 96 || number == 97; }

}  // namespace

// Makes the point for the chosen non-registered parameter. GetEnvPoint calls it only when both
// halves of the number are set, so the casts to BYTE never see -1.
ECEnvPoint* CMidiEnvelopeMgr::_ControllerNRPNData(int number, int value) {
  const int entry = DataEntryValue(number, value, m_nDataEntry);
  if (entry < 0) return nullptr;
  ECNRPNPoint* point = new ECNRPNPoint((BYTE)m_nNrpnMsb, (BYTE)m_nNrpnLsb);
  point->SetValue((float)entry);
  // Records which controllers led to this point, so that _MakeEventData can pass it on to the
  // event. After 99, 98 and 6 the point holds both select bits and the data high bit. The selects
  // are then used up: a 38 that follows makes a point with only the data low bit.
  point->SetFileHeld((BYTE)(m_nSelectHeld | (number == 6 ? kHeldDataMsb : kHeldDataLsb)));
  m_nSelectHeld = 0;
  // Bit 14 marks the non-registered kind, above two 7-bit halves: parameter 1/8 becomes 16384 +
  // 128 + 8 = 16520. The registered kind leaves the bit clear.
  m_nLastParameter = 1 << 14 | m_nNrpnMsb << 7 | m_nNrpnLsb;
  return point;
}

ECEnvPoint* CMidiEnvelopeMgr::_ControllerRPNData(int number, int value) {
  const int entry = DataEntryValue(number, value, m_nDataEntry);
  if (entry < 0) return nullptr;
  ECRPNPoint* point = new ECRPNPoint((BYTE)m_nRpnMsb, (BYTE)m_nRpnLsb);
  point->SetValue((float)entry);
  point->SetFileHeld((BYTE)(m_nSelectHeld | (number == 6 ? kHeldDataMsb : kHeldDataLsb)));
  m_nSelectHeld = 0;
  m_nLastParameter = m_nRpnMsb << 7 | m_nRpnLsb;
  return point;
}

// Finds the envelope of the parameter that last received a data entry, which may differ from the
// one selected now. It never creates: the result is null before the first data entry or when that
// envelope has not been made.
ECEnvelope* CMidiEnvelopeMgr::GetLastParameterEnv() {
  if (m_nLastParameter < 0) return nullptr;
  const int msb = (m_nLastParameter >> 7) & 0x7F, lsb = m_nLastParameter & 0x7F;
  if (m_nLastParameter >> 14) return GetNRPNEnv(msb, lsb, 0);
  return GetRPNEnv(msb, lsb, 0);
}

// Decodes one message into a new point that the caller takes over. Null means that the message
// made no point, either because it was absorbed as a select or because it is of a kind not handled
// here, such as a note. The point does not say which envelope it goes to; the caller picks that
// with the Get...Env functions.
ECEnvPoint* CMidiEnvelopeMgr::GetEnvPoint(FCMidi& message) {
  const int data1 = message.GetDataByte1();
  const int data2 = message.GetDataByte2();
  ECEnvPoint* point = nullptr;
  switch (message.GetStatusMSB()) {
    case 0xA0:
      point = new ECPolyPressure((BYTE)data1);
      point->SetValue((float)data2);
      return point;
    case 0xB0: {
      // Controllers 120 to 127 are channel mode messages in the MIDI standard, not controller
      // values.
      if (data1 > 119) return nullptr;
      if (_ControllerSpecialCase(data1, data2)) return nullptr;
      // Data entry with no complete parameter number falls past both tests and is kept as an
      // ordinary control change.
      if (IsDataEntry(data1) && m_nNrpnMsb >= 0 && m_nNrpnLsb >= 0) return _ControllerNRPNData(data1, data2);
      if (IsDataEntry(data1) && m_nRpnMsb >= 0 && m_nRpnLsb >= 0) return _ControllerRPNData(data1, data2);
      if (data1 == 7) {
        ECDynamic* dynamic = new ECDynamic(16, MCTime(0.0f));
        dynamic->SetControllerNum(7);
        point = dynamic;
      } else if (data1 == 64) {
        ECPedal* pedal = new ECPedal;
        pedal->SetControllerNum(64);
        point = pedal;
      } else {
        point = new ECControlChange((BYTE)data1);
      }
      point->SetValue((float)data2);
      return point;
    }
    case 0xC0: {
      ECProgramChange* program = new ECProgramChange;
      // A program after a bank select says so, whatever the bank: written
      // back, it gets its bank select again.
      const bool given = ((m_nBankMsb | m_nBankLsb) & kBankGiven) != 0;
      // Only the marks go; the bank numbers stay for later programs. After bank 1 and programs 5
      // and 6, both programs get bank 1, but only the first is marked as stated.
      m_nBankMsb &= 0x7F;
      m_nBankLsb &= 0x7F;
      program->SetValue(ECPatchEnv::MakePatchValue((BYTE)m_nBankMsb, (BYTE)m_nBankLsb, (BYTE)data1));
      if (given) program->SetFileStated(1);
      return program;
    }
    case 0xD0:
      point = new ECChannelPressure;
      // Channel pressure has a single data byte, so the value is in data1, unlike key pressure,
      // whose data1 is the key.
      point->SetValue((float)data1);
      return point;
    case 0xE0:
      point = new ECPitchBend;
      // The low seven bits come first in the message: data bytes 0 and 64 give 64 * 128 + 0 =
      // 8192, the centre of the 0 to 16383 range.
      point->SetValue((float)(data2 * 128 + data1));
      return point;
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Finding and making envelopes

void CMidiEnvelopeMgr::_NotifyCreate(ECEnvelope* envelope) {
  // Voice and track are set before the envelope is added, because _MakeEventData later takes the
  // event's voice and track word from the envelope.
  envelope->SetVoiceTrack(m_nVoice, _TrackNumber());
  ECBase* staff = m_pStaffData ? m_pStaffData->GetOwner() : nullptr;
  ECPerformance* performance = staff ? dynamic_cast<ECPerformance*>(staff->GetAncestor(kPerformanceId, -1)) : nullptr;
  int added = 0;
  if (performance) {
    CCAdd* add = new CCAdd(envelope, staff, FCMidi::MidiNull());
    // Off the user-interface thread the add is posted: a device thread
    // never waits for that thread. The envelope is indexed at once below.
    add->SetSynchronous(OnCommandThread() ? 1 : 0);
    added = add->Apply(performance);
  }
  (void)added;
  // The engine indexes an added envelope when it handles the add; where it
  // has not (no engine handler, a posted add) the envelope is indexed here,
  // so that the slot is filled when the finding call returns.
  if (!m_allEnvs.Find(envelope)) AddEnvelope(envelope);
}

// Returns the envelope in the controller's slot, making it on demand when create is exactly 1. The
// controller type must be set before _NotifyCreate, since AddEnvelope picks the slot by it; the
// key and parameter envelopes below follow the same order.
ECControllerEnv* CMidiEnvelopeMgr::GetControllerEnv(int number, int create) {
  if (number < 0 || number >= kControllers) return nullptr;
  if (m_pControllerEnvs && m_pControllerEnvs[number]) return m_pControllerEnvs[number];
  if (create != 1) return nullptr;
  ECControllerEnv* envelope = new ECControllerEnv;
  envelope->SetLimits(0.0f, 127.0f);
  envelope->SetEnvelopeName(GetControllerString((BYTE)number, 2));
  envelope->SetControllerType(number);
  _NotifyCreate(envelope);
  // The slot is read again rather than returning the new pointer, because the table may be missing
  // if its allocation failed, and then null is the answer.
  return m_pControllerEnvs ? m_pControllerEnvs[number] : nullptr;
}

ECPolyPressureEnv* CMidiEnvelopeMgr::GetPolyPressureEnv(int key, int create) {
  if (key < 0 || key >= kKeys) return nullptr;
  if (m_pPolyPressureEnvs && m_pPolyPressureEnvs[key]) return m_pPolyPressureEnvs[key];
  if (create != 1) return nullptr;
  ECPolyPressureEnv* envelope = new ECPolyPressureEnv;
  envelope->SetLimits(0.0f, 16383.0f);
  envelope->SetEnvelopeName(GetPolyPressureString((BYTE)key));
  envelope->SetKey(key);
  _NotifyCreate(envelope);
  return m_pPolyPressureEnvs ? m_pPolyPressureEnvs[key] : nullptr;
}

// Registered parameters are too many for a table, so the list is searched for a matching pair of
// numbers. After creating, the function calls itself with create 0, which cannot create again and
// returns what was actually indexed.
ECRPNEnv* CMidiEnvelopeMgr::GetRPNEnv(int msb, int lsb, int create) {
  for (POSITION pos = m_rpnEnvs.GetHeadPosition(); pos;) {
    ECRPNEnv* envelope = m_rpnEnvs.GetNext(pos);
    int first, second;
    envelope->GetRPNType(first, second);
    if (first == msb && second == lsb) return envelope;
  }
  // The range test stands after the search, so it limits creating only; envelopes already in the
  // list are matched by whatever numbers they report.
  if (create != 1 || msb < 0 || msb > 127 || lsb < 0 || lsb > 127) return nullptr;
  ECRPNEnv* envelope = new ECRPNEnv;
  envelope->SetLimits(0.0f, 16383.0f);
  envelope->SetEnvelopeName(GetRPNString(msb, lsb, 0));
  envelope->SetRPNType(msb, lsb);
  _NotifyCreate(envelope);
  return GetRPNEnv(msb, lsb, 0);
}

ECNRPNEnv* CMidiEnvelopeMgr::GetNRPNEnv(int msb, int lsb, int create) {
  for (POSITION pos = m_nrpnEnvs.GetHeadPosition(); pos;) {
    ECNRPNEnv* envelope = m_nrpnEnvs.GetNext(pos);
    int first, second;
    envelope->GetNRPNType(first, second);
    if (first == msb && second == lsb) return envelope;
  }
  if (create != 1 || msb < 0 || msb > 127 || lsb < 0 || lsb > 127) return nullptr;
  ECNRPNEnv* envelope = new ECNRPNEnv;
  envelope->SetLimits(0.0f, 16383.0f);
  envelope->SetEnvelopeName(GetNRPNString(msb, lsb, 0));
  envelope->SetNRPNType(msb, lsb);
  _NotifyCreate(envelope);
  return GetNRPNEnv(msb, lsb, 0);
}

ECPatchEnv* CMidiEnvelopeMgr::GetPatchEnv(int create) {
  if (m_pPatchEnv || create != 1) return m_pPatchEnv;
  ECPatchEnv* envelope = new ECPatchEnv;
  // The limit is 128 * 128 * 128 - 1, room for a program and both bank bytes of seven bits each.
  envelope->SetLimits(0.0f, 2097151.0f);
  envelope->SetEnvelopeName(GetPatchString());
  _NotifyCreate(envelope);
  return m_pPatchEnv;
}

ECPitchBendEnv* CMidiEnvelopeMgr::GetPitchBendEnv(int create) {
  if (m_pPitchBendEnv || create != 1) return m_pPitchBendEnv;
  ECPitchBendEnv* envelope = new ECPitchBendEnv;
  envelope->SetLimits(0.0f, 16383.0f);
  envelope->SetEnvelopeName(GetPitchBendString());
  _NotifyCreate(envelope);
  return m_pPitchBendEnv;
}

ECChanPressureEnv* CMidiEnvelopeMgr::GetChanPressureEnv(int create) {
  if (m_pChanPressureEnv || create != 1) return m_pChanPressureEnv;
  ECChanPressureEnv* envelope = new ECChanPressureEnv;
  envelope->SetLimits(0.0f, 127.0f);
  envelope->SetEnvelopeName(GetChanPressureString());
  _NotifyCreate(envelope);
  return m_pChanPressureEnv;
}

// Takes an envelope that is about to lose its slot out of the sending order and hands it back, so
// that AddEnvelope can return it. Null passes straight through, for a slot that was empty.
ECEnvelope* CMidiEnvelopeMgr::_Displace(ECEnvelope* old) {
  if (!old) return nullptr;
  if (POSITION pos = m_allEnvs.Find(old)) m_allEnvs.RemoveAt(pos);
  return old;
}

// Files the envelope under its own number or kind and appends it to the sending order. One already
// in that slot is taken out and returned, not deleted. Null has several meanings: nothing was
// displaced, the envelope was registered already, or it could not be indexed. A caller that must
// know has to look the envelope up.
ECEnvelope* CMidiEnvelopeMgr::AddEnvelope(ECEnvelope* envelope) {
  if (!envelope) return nullptr;
  // Registered already: nothing changes.
  if (m_allEnvs.Find(envelope)) return nullptr;
  ECEnvelope* displaced = nullptr;
  if (auto* controller = dynamic_cast<ECControllerEnv*>(envelope)) {
    const int number = controller->GetControllerType();
    if (number < 0 || number >= kControllers) return nullptr;
    if (!m_pControllerEnvs) {
      m_pControllerEnvs = new (std::nothrow) ECControllerEnv*[kControllers]();
      if (!m_pControllerEnvs) return nullptr;
    }
    displaced = _Displace(m_pControllerEnvs[number]);
    m_pControllerEnvs[number] = controller;
  } else if (auto* poly = dynamic_cast<ECPolyPressureEnv*>(envelope)) {
    const int key = poly->GetKey();
    if (key < 0 || key >= kKeys) return nullptr;
    if (!m_pPolyPressureEnvs) {
      m_pPolyPressureEnvs = new (std::nothrow) ECPolyPressureEnv*[kKeys]();
      if (!m_pPolyPressureEnvs) return nullptr;
    }
    displaced = _Displace(m_pPolyPressureEnvs[key]);
    m_pPolyPressureEnvs[key] = poly;
  } else if (auto* rpn = dynamic_cast<ECRPNEnv*>(envelope)) {
    int msb, lsb;
    rpn->GetRPNType(msb, lsb);
    if (ECRPNEnv* old = GetRPNEnv(msb, lsb, 0)) {
      // The old envelope came out of this very list, so Find cannot fail here. The new one goes to
      // the tail and does not inherit the old one's place.
      m_rpnEnvs.RemoveAt(m_rpnEnvs.Find(old));
      displaced = _Displace(old);
    }
    m_rpnEnvs.AddTail(rpn);
  } else if (auto* nrpn = dynamic_cast<ECNRPNEnv*>(envelope)) {
    int msb, lsb;
    nrpn->GetNRPNType(msb, lsb);
    if (ECNRPNEnv* old = GetNRPNEnv(msb, lsb, 0)) {
      m_nrpnEnvs.RemoveAt(m_nrpnEnvs.Find(old));
      displaced = _Displace(old);
    }
    m_nrpnEnvs.AddTail(nrpn);
  } else if (auto* patch = dynamic_cast<ECPatchEnv*>(envelope)) {
    displaced = _Displace(m_pPatchEnv);
    m_pPatchEnv = patch;
  } else if (auto* bend = dynamic_cast<ECPitchBendEnv*>(envelope)) {
    displaced = _Displace(m_pPitchBendEnv);
    m_pPitchBendEnv = bend;
  } else if (auto* pressure = dynamic_cast<ECChanPressureEnv*>(envelope)) {
    displaced = _Displace(m_pChanPressureEnv);
    m_pChanPressureEnv = pressure;
  } else {
    return nullptr;
  }
  // Reached only once a slot or list entry is filled. The early returns above leave m_allEnvs
  // alone, so it never gets an envelope that no slot or list holds.
  m_allEnvs.AddTail(envelope);
  return displaced;
}

// Takes the envelope out of the index without deleting it, and returns 1 if it was registered and
// 0 otherwise, also for null.
int CMidiEnvelopeMgr::RemoveEnvelope(ECEnvelope* envelope) {
  POSITION at = envelope ? m_allEnvs.Find(envelope) : nullptr;
  if (!at) return 0;
  m_allEnvs.RemoveAt(at);
  // The slots are searched by pointer, not by the envelope's present number, so that no slot keeps
  // the pointer even if the number has changed since it was added.
  if (m_pControllerEnvs)
    for (int i = 0; i < kControllers; ++i)
      if (m_pControllerEnvs[i] == envelope) m_pControllerEnvs[i] = nullptr;
  if (m_pPolyPressureEnvs)
    for (int i = 0; i < kKeys; ++i)
      if (m_pPolyPressureEnvs[i] == envelope) m_pPolyPressureEnvs[i] = nullptr;
  if (auto* rpn = dynamic_cast<ECRPNEnv*>(envelope))
    if (POSITION pos = m_rpnEnvs.Find(rpn)) m_rpnEnvs.RemoveAt(pos);
  if (auto* nrpn = dynamic_cast<ECNRPNEnv*>(envelope))
    if (POSITION pos = m_nrpnEnvs.Find(nrpn)) m_nrpnEnvs.RemoveAt(pos);
  if (m_pPatchEnv == envelope) m_pPatchEnv = nullptr;
  if (m_pPitchBendEnv == envelope) m_pPitchBendEnv = nullptr;
  if (m_pChanPressureEnv == envelope) m_pChanPressureEnv = nullptr;
  return 1;
}

// ---------------------------------------------------------------------------
// Events

float CMidiEnvelopeMgr::AdjustValue(ECEnvelope* envelope, float value) {
  auto* controller = dynamic_cast<ECControllerEnv*>(envelope);
  if (!controller || !m_pStaffData) return value;
  switch (controller->GetControllerType()) {
    case 1: return Clamp127(value + m_pStaffData->GetTrackModulation() * 127.0f);
    case 7: return Clamp127(value * m_pStaffData->GetTrackGainFactor());
    case 10: return Clamp127(value + m_pStaffData->GetTrackPan() * 64.0f);
    case 91: return Clamp127(value + m_pStaffData->GetTrackReverb() * 127.0f);
    case 93: return Clamp127(value + m_pStaffData->GetTrackChorus() * 127.0f);
    default: return value;
  }
}

// Builds the event that matches the envelope's kind and appends it to the list. The value is
// expected to be adjusted already. If memory runs out, the value is left out without notice.
void CMidiEnvelopeMgr::_MakeEventData(ECEnvelope* envelope, MCTime& time, float value, CSeqEventList& list) {
  CSeqEvent* event = new (std::nothrow) CSeqEvent;
  if (!event) return;
  // Fractions are cut off, not rounded (99.9 is sent as 99), and negative values become 0 before
  // the conversion to unsigned.
  const unsigned long v = value > 0.0f ? (unsigned long)value : 0ul;
  MCVoiceTrack word;
  if (MCVoiceTrack* own = envelope->GetVoiceTrack()) word = *own;
  auto midi = [&](int status, unsigned data1, unsigned data2) {
    // Packs status, first and second data byte from the lowest byte upward. Masking to seven bits
    // keeps a large value from spilling into the neighbouring byte.
    FCMidi message((DWORD)status | ((DWORD)(data1 & 0x7F) << 8) | ((DWORD)(data2 & 0x7F) << 16));
    event->SetMidiEvent(message, envelope, m_pStaffData, time, word);
  };
  if (dynamic_cast<ECChanPressureEnv*>(envelope)) {
    midi(0xD0, (unsigned)v, 0);
  } else if (auto* controller = dynamic_cast<ECControllerEnv*>(envelope)) {
    const int number = controller->GetControllerType();
    midi(0xB0, (unsigned)number, (unsigned)v);
    // A bank select of its own (not a program's) is written as it stands.
    if (number == 0 || number == 32) event->GetPNSubType() |= CSeqEvent::kBankStatedParameter;
  } else if (auto* poly = dynamic_cast<ECPolyPressureEnv*>(envelope)) {
    midi(0xA0, (unsigned)poly->GetKey(), (unsigned)v);
  } else if (dynamic_cast<ECPitchBendEnv*>(envelope)) {
    // Reverses the sum made in GetEnvPoint: 8200 is split into 8 and 64.
    midi(0xE0, (unsigned)(v & 0x7F), (unsigned)(v >> 7));
  } else if (auto* rpn = dynamic_cast<ECRPNEnv*>(envelope)) {
    int msb, lsb;
    rpn->GetRPNType(msb, lsb);
    event->SetRPNEvent((unsigned long)msb, (unsigned long)lsb, v, envelope, m_pStaffData, time, word);
    // The held bits come from a point at this time. A value that lies between points has none, so
    // its event gets no such bits.
    if (auto* point = dynamic_cast<ECRPNPoint*>(envelope->GetPointAt(time)))
      event->GetPNSubType() |= (unsigned long)point->GetFileHeld() << CSeqEvent::kHeldShift;
  } else if (auto* nrpn = dynamic_cast<ECNRPNEnv*>(envelope)) {
    int msb, lsb;
    nrpn->GetNRPNType(msb, lsb);
    event->SetNRPNEvent((unsigned long)msb, (unsigned long)lsb, v, envelope, m_pStaffData, time, word);
    if (auto* point = dynamic_cast<ECNRPNPoint*>(envelope->GetPointAt(time)))
      event->GetPNSubType() |= (unsigned long)point->GetFileHeld() << CSeqEvent::kHeldShift;
  } else if (dynamic_cast<ECPatchEnv*>(envelope)) {
    FCMidi program((DWORD)0xC0 | ((DWORD)(ECPatchEnv::GetProgram(value) & 0x7F) << 8));
    event->SetPatchEvent(program, ECPatchEnv::GetBankMSB(value), ECPatchEnv::GetBankLSB(value), envelope, m_pStaffData,
                         time, word);
    // Carries over the mark that GetEnvPoint set for a program following a bank select.
    if (ECEnvPoint* point = envelope->GetPointAt(time))
      if (point->IsFileStated()) event->GetPNSubType() |= CSeqEvent::kBankStatedParameter;
  } else {
    delete event;
    return;
  }
  list.AddTail(event);
}

namespace {

bool IsMixerDefault(int controller, float value) {
  const unsigned v = (unsigned)Clamp127(value);
  return controller == 7 ? v == 127 : controller == 10 ? v == 64 : v == 0;
}

}  // namespace

// Gives the state at one moment: the current value of each enabled envelope, then the mixer
// settings that no enabled envelope covers. This is what has to be sent before the changes of a
// range make sense.
void CMidiEnvelopeMgr::GetMidiData(CSeqEventList& list, MCTime& time) {
  enum { kModulation, kVolume, kPan, kReverb, kChorus, kMixerCount };
  // The enum, these controller numbers, covered and values are parallel; a new setting needs an
  // entry in each, in the same position.
  const int numbers[kMixerCount] = {1, 7, 10, 91, 93};
  bool covered[kMixerCount] = {false, false, false, false, false};
  CSequence* owner = m_pStaffData ? m_pStaffData->GetSequence() : nullptr;
  const bool toFile = owner && owner->TestState(CSequence::kMidiWriting);
  CSeqEventList made;
  for (POSITION pos = m_allEnvs.GetHeadPosition(); pos;) {
    ECEnvelope* envelope = m_allEnvs.GetNext(pos);
    if (!envelope || !envelope->IsEnabled()) continue;
    float value = 0.0f;
    envelope->GetValue(time, value, 0);
    value = AdjustValue(envelope, value);
    // A MIDI file gets an envelope's value only from its first point on:
    // before it the envelope holds nothing of its own.
    MCTime at = time;
    // The look-up gets a copy of the time, so it cannot alter the one used for the event.
    if (!toFile || envelope->GetPointBeforeEqual(at)) _MakeEventData(envelope, time, value, made);
    // Coverage does not depend on whether an event was made. While a file is written, an enabled
    // volume envelope whose first point lies later still keeps the staff's volume from being
    // written here.
    if (auto* controller = dynamic_cast<ECControllerEnv*>(envelope))
      for (int i = 0; i < kMixerCount; ++i)
        if (controller->GetControllerType() == numbers[i]) covered[i] = true;
  }
  _AppendInFileOrder(made, list);
  if (!m_pStaffData) return;
  CSequence* sequence = m_pStaffData->GetSequence();
  const bool writing = sequence && sequence->TestState(CSequence::kMidiWriting);
  DCsqStaff* staff = m_pStaffData;
  // Pan is centred on 64, so 0.5 gives 96; a full 1.0 gives 128 and is brought down to 127 by the
  // clamp below.
  const float values[kMixerCount] = {staff->GetTrackModulation() * 127.0f, staff->GetTrackGain() * 127.0f,
                                     staff->GetTrackPan() * 64.0f + 64.0f, staff->GetTrackReverb() * 127.0f,
                                     staff->GetTrackChorus() * 127.0f};
  for (int i = 0; i < kMixerCount; ++i) {
    if (covered[i]) continue;
    // Each uncovered setting goes back through its own setter with the value unchanged, whether or
    // not a file is being written. An event in the list follows only for a file.
    switch (i) {
      case kModulation: staff->SetTrackModulation(staff->GetTrackModulation()); break;
      case kVolume: staff->SetTrackGain(staff->GetTrackGain()); break;
      case kPan: staff->SetTrackPan(staff->GetTrackPan()); break;
      case kReverb: staff->SetTrackReverb(staff->GetTrackReverb()); break;
      case kChorus: staff->SetTrackChorus(staff->GetTrackChorus()); break;
    }
    // A MIDI file gets only the mixer settings the staff holds: one left at
    // its start value (volume 127, pan centre, no modulation, reverb or
    // chorus) is not written.
    if (!writing || IsMixerDefault(numbers[i], values[i])) continue;
    CSeqEvent* event = new (std::nothrow) CSeqEvent;
    if (!event) return;
    const unsigned value = (unsigned)Clamp127(values[i]);
    FCMidi message((DWORD)0xB0 | ((DWORD)numbers[i] << 8) | ((DWORD)value << 16));
    // The envelope is null because the value comes from the staff itself. These events are
    // appended after the ordered ones, so they take no part in the file's order.
    event->SetMidiEvent(message, nullptr, staff, time, MCVoiceTrack((unsigned)m_nVoice, (unsigned)_TrackNumber()));
    list.AddTail(event);
  }
}

// Gives the value changes between two times. Without a sequence the speed counts as 1 and the file
// branch is off.
void CMidiEnvelopeMgr::GetMidiData(CSeqEventList& list, MCTime& from, MCTime& to) {
  CSequence* sequence = m_pStaffData ? m_pStaffData->GetSequence() : nullptr;
  const float speed = sequence ? sequence->GetActualSpeed() : 1.0f;
  const bool toFile = sequence && sequence->TestState(CSequence::kMidiWriting);
  CSeqEventList made;
  for (POSITION pos = m_allEnvs.GetHeadPosition(); pos;) {
    ECEnvelope* envelope = m_allEnvs.GetNext(pos);
    if (!envelope || !envelope->IsEnabled()) continue;
    CTypedPtrList<CPtrList, EVALUE*> values;
    envelope->GetValues(from, to, speed, values, 0);
    std::vector<std::pair<MCTime, float>> sent;
    while (!values.IsEmpty()) {
      // The list's entries belong to this function once GetValues has filled it, so each is copied
      // and then deleted.
      EVALUE* value = values.RemoveHead();
      sent.emplace_back(value->time, value->value);
      delete value;
    }
    if (toFile) {
      // A MIDI file gets every point, also one that repeats the value
      // before it (a volume of 127, a bank select of 0 again): the values
      // sent leave those out. The start's values came with the state data.
      CTypedPtrList<MCEventList, ECBase*> points;
      envelope->GetPointsInRange(from, to, points);
      // Only the values that were there before the loop are compared. Two points at the same time
      // that GetValues left out are therefore both added, while a time it already covered gets no
      // second value.
      const size_t given = sent.size();
      for (POSITION at = points.GetHeadPosition(); at;) {
        auto* point = static_cast<ECEnvPoint*>(points.GetNext(at));
        const MCTime time = point->GetTime() ? *point->GetTime() : MCTime::TimeZero();
        // GetEnvelopeData asks for the state first when a range begins at zero, and that state
        // already holds the value at zero. Without this line it would be written twice.
        if (time == MCTime::TimeZero() && from == MCTime::TimeZero()) continue;
        bool found = false;
        for (size_t i = 0; i < given && !found; ++i) found = sent[i].first == time;
        if (!found) sent.emplace_back(time, point->GetValue());
      }
      // The points were added at the end and have to be moved to their times. The stable sort
      // keeps values of equal time in the order in which they were found.
      std::stable_sort(sent.begin(), sent.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    for (auto& [time, value] : sent) _MakeEventData(envelope, time, AdjustValue(envelope, value), made);
  }
  _AppendInFileOrder(made, list);
}

// Moves the events from made to list, leaving made empty. If no event belongs to a point with a
// file order, they keep the order in which they were made, envelope by envelope and not sorted by
// time.
void CMidiEnvelopeMgr::_AppendInFileOrder(CSeqEventList& made, CSeqEventList& list) {
  std::vector<CSeqEvent*> events;
  std::vector<WORD> orders;
  bool ordered = false;
  while (!made.IsEmpty()) {
    CSeqEvent* event = made.RemoveHead();
    auto* envelope = dynamic_cast<ECEnvelope*>(event->GetBaseEvent());
    ECEnvPoint* point = envelope ? envelope->GetPointAt(event->GetTimeStamp()) : nullptr;
    events.push_back(event);
    // An order of 0 means that no file placed this value; such events hold their position below.
    orders.push_back(point ? point->GetFileOrder() : 0);
    ordered = ordered || orders.back() != 0;
  }
  std::vector<size_t> sequence(events.size());
  for (size_t i = 0; i < sequence.size(); ++i) sequence[i] = i;
  if (ordered) {
    // By time, envelope by envelope within a time; there the values a file
    // placed take the places of such values in the file's order, the
    // others keep theirs.
    auto seconds = [&](size_t i) { return events[i]->GetTimeStamp().GetSeconds(); };
    std::stable_sort(sequence.begin(), sequence.end(), [&](size_t a, size_t b) { return seconds(a) < seconds(b); });
    // Each pass handles one run of equal times. With orders 3, 0 and 1 at one time, places 0 and 2
    // are open to the placed values, which sort to 1 and 3; the result is 1, 0, 3, with the middle
    // event unmoved.
    for (size_t begin = 0, end = 0; begin < sequence.size(); begin = end) {
      for (end = begin + 1; end < sequence.size() && seconds(sequence[end]) == seconds(sequence[begin]);) ++end;
      std::vector<size_t> places, placed;
      for (size_t at = begin; at < end; ++at)
        if (orders[sequence[at]]) {
          places.push_back(at);
          placed.push_back(sequence[at]);
        }
      std::stable_sort(placed.begin(), placed.end(), [&](size_t a, size_t b) { return orders[a] < orders[b]; });
      for (size_t i = 0; i < places.size(); ++i) sequence[places[i]] = placed[i];
    }
  }
  for (size_t i : sequence) list.AddTail(events[i]);
}

// ---------------------------------------------------------------------------
// The archive

namespace {

template <class T>
T* ReadEnvelope(CArchive& ar) {
  // The cast relies on ReadObject checking the object against the class it is given.
  return static_cast<T*>(ar.ReadObject(RUNTIME_CLASS(T)));
}

// Null entries are dropped, so the list may end up shorter than the stored count.
template <class T>
void ReadEnvelopeList(CArchive& ar, CTypedPtrList<CPtrList, T*>& list) {
  const DWORD_PTR count = ar.ReadCount();
  ar.CheckCount(count, 2);  // an object takes at least its tag
  for (DWORD_PTR i = 0; i < count; ++i)
    if (T* envelope = ReadEnvelope<T>(ar)) list.AddTail(envelope);
}

template <class T>
void WriteEnvelopeList(CArchive& ar, CTypedPtrList<CPtrList, T*>& list) {
  ar.WriteCount((DWORD_PTR)list.GetCount());
  for (POSITION pos = list.GetHeadPosition(); pos;) ar.WriteObject(list.GetNext(pos));
}

}  // namespace

// Reading must follow writing step by step: both tables behind a presence flag and from the
// highest index down, the three single envelopes, staff, voice, then the two parameter lists. The
// order of m_allEnvs is not stored. After reading it is the order of indexing below, the same that
// _StoredOrder returns.
void CMidiEnvelopeMgr::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << (DWORD)(m_pControllerEnvs ? 1 : 0);
    if (m_pControllerEnvs)
      for (int i = kControllers - 1; i >= 0; --i) ar.WriteObject(m_pControllerEnvs[i]);
    ar << (DWORD)(m_pPolyPressureEnvs ? 1 : 0);
    if (m_pPolyPressureEnvs)
      for (int i = kKeys - 1; i >= 0; --i) ar.WriteObject(m_pPolyPressureEnvs[i]);
    ar.WriteObject(m_pPatchEnv);
    ar.WriteObject(m_pPitchBendEnv);
    ar.WriteObject(m_pChanPressureEnv);
    ar.WriteObject(m_pStaffData);
    ar << (DWORD)m_nVoice;
    WriteEnvelopeList(ar, m_rpnEnvs);
    WriteEnvelopeList(ar, m_nrpnEnvs);
    return;
  }
  // Clearing first keeps the envelopes of an earlier state from staying in the index beside those
  // read now.
  _RemoveAllEnvelopes();
  DWORD present;
  ar >> present;
  // References are gathered in local tables and indexed only after the last read. The position in
  // the stored table does not decide the slot: an envelope stored at 7 that reports controller 10
  // ends up in slot 10.
  ECControllerEnv* controllers[kControllers] = {};
  if (present)
    for (int i = kControllers - 1; i >= 0; --i) controllers[i] = ReadEnvelope<ECControllerEnv>(ar);
  // The poly pressure table holds exactly the 128 references written.
  ECPolyPressureEnv* keys[kKeys] = {};
  ar >> present;
  if (present)
    for (int i = kKeys - 1; i >= 0; --i) keys[i] = ReadEnvelope<ECPolyPressureEnv>(ar);
  ECPatchEnv* patch = ReadEnvelope<ECPatchEnv>(ar);
  ECPitchBendEnv* bend = ReadEnvelope<ECPitchBendEnv>(ar);
  ECChanPressureEnv* pressure = ReadEnvelope<ECChanPressureEnv>(ar);
  m_pStaffData = static_cast<DCsqStaff*>(ar.ReadObject(RUNTIME_CLASS(DCsqStaff)));
  DWORD voice;
  ar >> voice;
  // The comparison is unsigned, so a negative number stored here also fails it and becomes voice
  // 0.
  if (voice >= (DWORD)DCsqTrack::kVoiceCount) {
    TRACE("CMidiEnvelopeMgr::Serialize -- voice %u read as 0\n", (unsigned)voice);
    voice = 0;
  }
  m_nVoice = (int)voice;
  CTypedPtrList<CPtrList, ECRPNEnv*> rpns;
  CTypedPtrList<CPtrList, ECNRPNEnv*> nrpns;
  ReadEnvelopeList(ar, rpns);
  ReadEnvelopeList(ar, nrpns);
  // Each envelope is indexed by its own identity, in the order written.
  for (int i = kControllers - 1; i >= 0; --i)
    if (controllers[i]) AddEnvelope(controllers[i]);
  for (int i = kKeys - 1; i >= 0; --i)
    if (keys[i]) AddEnvelope(keys[i]);
  AddEnvelope(patch);
  AddEnvelope(bend);
  AddEnvelope(pressure);
  // Parameter envelopes learn their numbers from their points, which may
  // not be known yet: the lists are kept as written.
  for (POSITION pos = rpns.GetHeadPosition(); pos;) {
    ECRPNEnv* envelope = rpns.GetNext(pos);
    // An envelope listed twice is entered once. Adding straight to the lists, without AddEnvelope,
    // keeps envelopes that report the same numbers at this stage from displacing each other.
    if (m_allEnvs.Find(envelope)) continue;
    m_rpnEnvs.AddTail(envelope);
    m_allEnvs.AddTail(envelope);
  }
  for (POSITION pos = nrpns.GetHeadPosition(); pos;) {
    ECNRPNEnv* envelope = nrpns.GetNext(pos);
    if (m_allEnvs.Find(envelope)) continue;
    m_nrpnEnvs.AddTail(envelope);
    m_allEnvs.AddTail(envelope);
  }
}

// Lists the envelopes in the order in which Serialize indexes them on reading. The functions below
// use positions in this list as keys for their saved data, so a change of order here or in
// Serialize must be made in both.
std::vector<ECEnvelope*> CMidiEnvelopeMgr::_StoredOrder() {
  std::vector<ECEnvelope*> order;
  // An envelope is taken once, at its first position, as a repeated reference is also registered
  // only once on reading.
  auto add = [&](ECEnvelope* envelope) {
    if (envelope && std::find(order.begin(), order.end(), envelope) == order.end()) order.push_back(envelope);
  };
  if (m_pControllerEnvs)
    for (int i = kControllers - 1; i >= 0; --i) add(m_pControllerEnvs[i]);
  if (m_pPolyPressureEnvs)
    for (int i = kKeys - 1; i >= 0; --i) add(m_pPolyPressureEnvs[i]);
  add(m_pPatchEnv);
  add(m_pPitchBendEnv);
  add(m_pChanPressureEnv);
  for (POSITION pos = m_rpnEnvs.GetHeadPosition(); pos;) add(m_rpnEnvs.GetNext(pos));
  for (POSITION pos = m_nrpnEnvs.GetHeadPosition(); pos;) add(m_nrpnEnvs.GetNext(pos));
  return order;
}

// Gives for each envelope in stored order its place in the sending order. If stored is A, B, C and
// sending is C, A, B, the result is 1, 2, 0. SetSendingOrder turns this back after loading.
std::vector<WORD> CMidiEnvelopeMgr::GetSendingOrder() {
  const std::vector<ECEnvelope*> stored = _StoredOrder();
  std::vector<WORD> places(stored.size());
  std::vector<ECEnvelope*> sending;
  for (POSITION pos = m_allEnvs.GetHeadPosition(); pos;) sending.push_back(m_allEnvs.GetNext(pos));
  // A list that is not the same envelopes is given as it will be read.
  if (sending.size() != stored.size() || !std::is_permutation(sending.begin(), sending.end(), stored.begin())) {
    for (size_t i = 0; i < places.size(); ++i) places[i] = (WORD)i;
    return places;
  }
  for (size_t i = 0; i < stored.size(); ++i)
    places[i] = (WORD)(std::find(sending.begin(), sending.end(), stored[i]) - sending.begin());
  return places;
}

// Rebuilds the sending order from such places and returns 1 if they fit. With apply false it only
// checks, so a caller can test the data without changing the manager. All checks come before the
// first change, so a refused call leaves the order as it was.
int CMidiEnvelopeMgr::SetSendingOrder(const WORD* places, size_t count, bool apply) {
  const std::vector<ECEnvelope*> stored = _StoredOrder();
  if (count != stored.size() || (size_t)m_allEnvs.GetCount() != count || (count && !places)) return 0;
  std::vector<ECEnvelope*> sending(count, nullptr);
  for (size_t i = 0; i < count; ++i) {
    // Each place must be in range and used once. With exactly count places, this also means that
    // no entry of sending stays null.
    if (places[i] >= count || sending[places[i]]) return 0;
    sending[places[i]] = stored[i];
  }
  // Equal counts do not prove equal contents; an envelope registered outside the stored order
  // would be lost when the list is rebuilt.
  for (POSITION pos = m_allEnvs.GetHeadPosition(); pos;)
    if (std::find(stored.begin(), stored.end(), m_allEnvs.GetNext(pos)) == stored.end()) return 0;
  if (!apply) return 1;
  m_allEnvs.RemoveAll();
  for (ECEnvelope* envelope : sending) m_allEnvs.AddTail(envelope);
  return 1;
}

namespace {

// Each point of the envelopes, in their order and each envelope's time order.
template <class Visit>
size_t ForEachPoint(const std::vector<ECEnvelope*>& envelopes, Visit visit) {
  size_t count = 0;
  for (ECEnvelope* envelope : envelopes) {
    CTypedPtrList<MCEventList, ECBase*>* points = envelope->GetChildren();
    for (POSITION pos = points ? points->GetHeadPosition() : nullptr; pos;)
      if (auto* point = dynamic_cast<ECEnvPoint*>(points->GetNext(pos))) visit(count++, envelope, point);
  }
  return count;
}

}  // namespace

// Returns one file order per point, in the numbering of ForEachPoint, with 0 where none has to be
// kept. The points themselves are not changed.
std::vector<WORD> CMidiEnvelopeMgr::GetFileOrders() {
  std::map<ECEnvelope*, size_t> sending;
  for (POSITION pos = m_allEnvs.GetHeadPosition(); pos;) sending.emplace(m_allEnvs.GetNext(pos), sending.size());
  std::vector<WORD> orders;
  // The points a file placed, by time: their envelopes' places in the
  // sending order and their indexes.
  std::map<float, std::vector<std::pair<size_t, size_t>>> times;
  ForEachPoint(_StoredOrder(), [&](size_t i, ECEnvelope* envelope, ECEnvPoint* point) {
    orders.push_back(point->GetFileOrder());
    // Points are grouped by their time in seconds. Sorting the pairs later puts them in the order
    // in which their envelopes send.
    if (orders.back() && point->GetTime()) times[point->GetTime()->GetSeconds()].push_back({sending[envelope], i});
  });
  // Where the envelopes send the values of a time in the file's order
  // anyway (one value alone too), the places are not needed.
  for (auto& entry : times) {
    std::vector<std::pair<size_t, size_t>>& placed = entry.second;
    std::sort(placed.begin(), placed.end());
    bool needed = false;
    // Looks for a step down in the file's order. Orders 5 then 9 at one time already come out
    // right and are both set to 0; 9 then 5 would be sent the wrong way round, so both are kept.
    for (size_t k = 1; k < placed.size(); ++k)
      needed = needed || orders[placed[k].second] < orders[placed[k - 1].second];
    if (!needed)
      for (const auto& one : placed) orders[one.second] = 0;
  }
  return orders;
}

// Puts saved orders back on the points. The points are counted first, so a list of the wrong
// length is refused before anything is written. With apply false this is only a check, and a null
// list is accepted if there are no points.
int CMidiEnvelopeMgr::SetFileOrders(const WORD* orders, size_t count, bool apply) {
  const std::vector<ECEnvelope*> stored = _StoredOrder();
  if (ForEachPoint(stored, [](size_t, ECEnvelope*, ECEnvPoint*) {}) != count || (count && !orders)) return 0;
  if (apply) ForEachPoint(stored, [&](size_t i, ECEnvelope*, ECEnvPoint* point) { point->SetFileOrder(orders[i]); });
  return 1;
}

// ---------------------------------------------------------------------------
// The staff's envelope managers

CMidiEnvelopeMgr* DCsqStaff::GetMidiEnvelopeMgr(unsigned voice, int create) {
  if (voice >= (unsigned)kVoiceCount) return nullptr;
  if (!m_envelopeMgrs[voice] && create == 1) m_envelopeMgrs[voice] = new CMidiEnvelopeMgr(this, (int)voice);
  return static_cast<CMidiEnvelopeMgr*>(m_envelopeMgrs[voice]);
}

void DCsqStaff::GetStateData(MCTime& time, CSeqEventList& list) {
  for (unsigned v = 0; v < (unsigned)kVoiceCount; ++v)
    if (CMidiEnvelopeMgr* manager = GetMidiEnvelopeMgr(v, 0)) manager->GetMidiData(list, time);
}

// Collects the envelope events of a range for all voices. Nothing is given for a track the
// sequence ignores, or for an empty staff while automatic muting is on; without a sequence neither
// check applies.
void DCsqStaff::GetEnvelopeData(MCTime& from, MCTime& to, CSeqEventList& list) {
  auto* staff = dynamic_cast<ECStaff*>(m_pOwner);
  if (m_pSequence) {
    if (m_pSequence->IgnoreTrack(_GetTrackNumber())) return;
    if (m_pSequence->AutoMuteEnabled() && staff && staff->IsStaffEmpty()) return;
  }
  // A range that starts at time zero is preceded by the full state, so that values holding from
  // the start are sent before any change. The range function leaves out points at zero for this
  // reason.
  if (from == MCTime::TimeZero()) GetStateData(from, list);
  for (unsigned v = 0; v < (unsigned)kVoiceCount; ++v)
    if (CMidiEnvelopeMgr* manager = GetMidiEnvelopeMgr(v, 0)) manager->GetMidiData(list, from, to);
}

// Adds a pedal release (controller 64 with value 0) at the given time for each voice that has a
// pedal envelope. Whether the pedal is down at that time is not looked at. The message names no
// voice itself; voice and track go along in the separate word.
void DCsqStaff::GetSustainPedalOffData(MCTime& time, CSeqEventList& list) {
  for (unsigned v = 0; v < (unsigned)kVoiceCount; ++v) {
    CMidiEnvelopeMgr* manager = GetMidiEnvelopeMgr(v, 0);
    if (!manager || !manager->GetControllerEnv(64, 0)) continue;
    CSeqEvent* event = new (std::nothrow) CSeqEvent;
    if (!event) return;
    FCMidi release((DWORD)0xB0 | (64u << 8));
    event->SetMidiEvent(release, nullptr, this, time, MCVoiceTrack(v, (unsigned)_GetTrackNumber()));
    list.AddTail(event);
  }
}
