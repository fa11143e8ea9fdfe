/*
 * Moves the engine's clock and edits the program, bank, device and channel of staff voices as
 * commands that build their own reversal, and supplies two actions that work on an element's
 * engine data. A patch command gathers one item per staff, voice and time. Processing changes the
 * voice map and the patch envelope and records the old values; finishing sends the patch in force
 * to the MIDI device. Undo turns the recorded values into a new command, so it depends on
 * processing having run first.
 */
#include "sequencer/CCSequencer.h"

#include <new>

#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/states/SCBase.h"
#include "portlane/CPortlane.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCVoiceMap.h"

IMPLEMENT_SERIAL(CCAdvanceClock, CCBase, 0xFFFF)
IMPLEMENT_SERIAL(CCEditPatch, CCBase, 0xFFFF)

namespace {

DCsqStaff* StaffData(ECStaff* staff, int create) {
  return staff ? dynamic_cast<DCsqStaff*>(staff->GetData(0, create)) : nullptr;
}

// Voices outside 0 to 7 give null, which both callers take as nothing to do.
ECPatchEnv* PatchEnvOf(DCsqStaff* data, int voice, int create) {
  if (!data || voice < 0 || voice > 7) return nullptr;
  CMidiEnvelopeMgr* manager = data->GetMidiEnvelopeMgr((unsigned)voice, create);
  return manager ? manager->GetPatchEnv(create) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// CCAdvanceClock

CCAdvanceClock::CCAdvanceClock() : m_from(0.0f), m_to(0.0f) {}

CCAdvanceClock::~CCAdvanceClock() = default;

int CCAdvanceClock::Process() {
  if (!CCBase::Process()) return 0;
  ECPerformance* performance = GetTarget();
  // Without a performance there is nothing to notify, and the command still counts as done.
  if (!performance) return 1;
  if (m_dwFlags & kCountedUndo) {
    auto* position = new SCTime(1900, m_to);
    position->SetSynchronous(IsSynchronous());
    position->Apply(performance);
  }
  auto* locate = new SCTime(1901, m_to);
  locate->SetSynchronous(IsSynchronous());
  locate->Apply(performance);
  return 1;
}

// Swaps the two times in a fresh command: an advance from 2 s to 5 s is undone by one from 5 s to
// 2 s.
void CCAdvanceClock::Undo() {
  auto* back = new CCAdvanceClock;
  back->m_from = m_to;
  back->m_to = m_from;
  back->SetSynchronous(1);
  back->Apply(GetTarget());
}

// ---------------------------------------------------------------------------
// CCEditPatchItem

CCEditPatchItem::CCEditPatchItem()
    : m_pStaff(nullptr),
      m_nVoice(0),
      m_time(0.0f),
      m_nProgram(0),
      m_nBank(0),
      m_nDevice(-1),
      m_nChannel(-1),
      m_nOldProgram(0),
      m_nOldBank(0),
      m_nOldDevice(-1),
      m_nOldChannel(-1),
      m_pNewPoint(nullptr),
      m_bMadePoint(0) {}

// Takes a reference on the staff, given back in the destructor, so the pointer stays valid for a
// later undo.
CCEditPatchItem::CCEditPatchItem(ECStaff* staff, int voice, const MCTime& time) : CCEditPatchItem() {
  m_pStaff = staff;
  if (m_pStaff) m_pStaff->Ref();
  m_nVoice = voice;
  m_time = time;
}

CCEditPatchItem::~CCEditPatchItem() {
  if (m_pNewPoint) m_pNewPoint->Unref(1);
  if (m_pStaff) m_pStaff->Unref(1);
}

// A device, channel, program or bank below 0 means keep the present one. The old map is recorded
// before anything is written, since Undo restores from it.
void CCEditPatchItem::Process(int) {
  DCsqStaff* data = StaffData(m_pStaff, 1);
  MCVoiceMap* map = data && m_nVoice >= 0 ? data->GetVoiceMap((unsigned)m_nVoice) : nullptr;
  if (!map) return;
  m_nOldDevice = (int)map->GetDevice();
  m_nOldChannel = (int)map->GetChannel();
  if (m_nDevice >= 0 && m_nDevice != m_nOldDevice) map->SetDevice((unsigned)m_nDevice);
  if (m_nChannel >= 0 && m_nChannel != m_nOldChannel) map->SetChannel((unsigned)m_nChannel);

  ECPatchEnv* patches = PatchEnvOf(data, m_nVoice, 1);
  if (!patches) return;
  // A point exactly at the time is edited in place. Otherwise the earlier one only supplies the
  // values in force, and a new point is made so that the earlier one stays untouched.
  ECEnvPoint* point = patches->GetPointAt(m_time);
  bool needNew = false;
  if (!point) {
    point = patches->GetPointBefore(m_time);
    needNew = true;
  }
  float old = -1.0f;
  if (point) {
    old = point->GetValue();
    m_nOldProgram = (int)ECPatchEnv::GetProgram(old);
    m_nOldBank = (int)(ECPatchEnv::GetBankMSB(old) * 128 + ECPatchEnv::GetBankLSB(old));
  }
  const int program = m_nProgram >= 0 ? m_nProgram : m_nOldProgram;
  const int bank = m_nBank >= 0 ? m_nBank : m_nOldBank;
  // The bank is one 14-bit number: MSB 2 and LSB 44 were joined as 2 * 128 + 44 = 300, and 300
  // splits again into 300 >> 7 = 2 and 300 & 127 = 44.
  const float value = ECPatchEnv::MakePatchValue((BYTE)((bank >> 7) & 127), (BYTE)(bank & 127), (BYTE)(program & 127));
  if (point && value == old) {
    // Nothing changes: the patch already holds there.
    m_nOldProgram = -1;
    // With -1 in both, the item that Undo builds keeps the patch it finds.
    m_nOldBank = -1;
    return;
  }
  if (needNew) {
    auto* change = new (std::nothrow) ECProgramChange;
    if (!change) return;
    change->SetTime(&m_time);
    change->SetValue(value);
    change->SetVoiceTrack((unsigned)m_nVoice, (unsigned)patches->GetTrack());
    // A change the envelope refuses is released here, before m_bMadePoint is set for it.
    if (!patches->AddChild(change, 1)) {
      change->Unref(1);
      return;
    }
    point = change;
    // Tells Undo to remove the point; a point that was there before only gets its old values back.
    m_bMadePoint = 1;
  } else {
    point->SetValue(value);
    point->SetTime(&m_time);
    point->SetVoiceTrack((unsigned)m_nVoice, (unsigned)patches->GetTrack());
  }
  // The item keeps its own reference for Undo and GetEditEvents; a repeated run on the same point
  // leaves that reference alone.
  if (m_pNewPoint != point) {
    if (m_pNewPoint) m_pNewPoint->Unref(1);
    m_pNewPoint = point;
    m_pNewPoint->Ref();
  }
  patches->Reset();
}

// ---------------------------------------------------------------------------
// CCEditPatch

CCEditPatch::CCEditPatch() : m_items(10) {}

CCEditPatch::~CCEditPatch() {
  while (!m_items.IsEmpty()) delete static_cast<CCEditPatchItem*>(m_items.RemoveHead());
}

// Calls for the same staff, voice and time share one item, so later settings replace earlier ones.
// The command owns the item and deletes it in its destructor.
CCEditPatchItem* CCEditPatch::EditPatch(ECStaff* staff, int voice, MCTime& time) {
  for (POSITION pos = m_items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCEditPatchItem*>(m_items.GetNext(pos));
    if (item->m_pStaff == staff && item->m_nVoice == voice && item->m_time == time) return item;
  }
  auto* item = new CCEditPatchItem(staff, voice, time);
  m_items.AddTail(item);
  return item;
}

// Adds to the list without emptying it, so the result is also 1 when the list held events before
// the call.
int CCEditPatch::GetEditEvents(MCEventList& out) {
  for (POSITION pos = m_items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCEditPatchItem*>(m_items.GetNext(pos));
    if (item->m_pNewPoint) out.AddTail(item->m_pNewPoint);
  }
  return out.IsEmpty() ? 0 : 1;
}

int CCEditPatch::Process() {
  if (!CCBase::Process()) return 0;
  for (POSITION pos = m_items.GetHeadPosition(); pos;) static_cast<CCEditPatchItem*>(m_items.GetNext(pos))->Process(1);
  return 1;
}

int CCEditPatch::Finish() {
  if (!CCBase::Finish()) return 0;
  CPortlane* portlane = CPortlane::GetPortlane();
  // No device layer means nothing to send, which still counts as success.
  if (!portlane) return 1;
  for (POSITION pos = m_items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCEditPatchItem*>(m_items.GetNext(pos));
    DCsqStaff* data = StaffData(item->m_pStaff, 0);
    ECPatchEnv* patches = PatchEnvOf(data, item->m_nVoice, 0);
    MCVoiceMap* map = data ? data->GetVoiceMap((unsigned)item->m_nVoice) : nullptr;
    // A voice without envelope, map or points is skipped, and the remaining items are still sent.
    if (!patches || !map || patches->GetPointCount() == 0) continue;
    // The device plays what is in force where the engine stands now: the
    // program change at or before its location, else the first one.
    CSequence* sequence = data->GetSequence();
    MCTime at = sequence ? sequence->GetLocation() : MCTime(0.0f);
    if (at == MCTime::TimeNull() || at < MCTime::TimeZero()) at = MCTime::TimeZero();
    // With changes at 4 s and 10 s, a location of 7 s picks the one at 4 s; at 2 s none qualifies,
    // and the first is sent.
    ECEnvPoint* point = patches->GetPointBeforeEqual(at);
    if (!point) point = patches->GetPointAtIndex(0);
    if (!point) continue;
    const float value = point->GetValue();
    const DWORD channel = map->GetChannel() & 0x0F;
    const UINT device = map->GetDevice();
    // Messages are packed with the status in the low byte, then the two data bytes: on channel 3
    // the status is 0xB3, and controller 32 with LSB 44 gives 0x2C20B3.
    const DWORD control = 0xB0 | channel;
    portlane->SendMidiMsg(device, control | (120u << 8), 0);
    // The bank select pair, controllers 0 and 32, must come before the program change, because in
    // MIDI a new bank takes effect only with the next program change.
    portlane->SendMidiMsg(device, control | (ECPatchEnv::GetBankMSB(value) << 16), 0);
    portlane->SendMidiMsg(device, control | (32u << 8) | (ECPatchEnv::GetBankLSB(value) << 16), 0);
    portlane->SendMidiMsg(device, (0xC0 | channel) | (ECPatchEnv::GetProgram(value) << 8), 0);
  }
  return 1;
}

void CCEditPatch::Undo() {
  MCCommandList commands(10);
  for (POSITION pos = m_items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCEditPatchItem*>(m_items.GetNext(pos));
    auto* patch = dynamic_cast<CCEditPatch*>(commands.GetCommand(kCommandId, RUNTIME_CLASS(CCEditPatch)));
    if (!patch) continue;
    CCEditPatchItem* back = patch->EditPatch(item->m_pStaff, item->m_nVoice, item->m_time);
    // Both values are still -1 if the item never reached a voice map, which leaves the map alone.
    back->SetVoiceMap(item->m_nOldDevice, item->m_nOldChannel);
    back->SetPatch(item->m_nOldProgram, item->m_nOldBank);
    // The point the edit made goes again.
    if (item->m_bMadePoint && item->m_pNewPoint) {
      auto* remove = dynamic_cast<CCRemove*>(commands.GetCommand(36, RUNTIME_CLASS(CCRemove)));
      if (remove) remove->Remove(item->m_pNewPoint);
    }
  }
  if (commands.IsEmpty()) return;
  commands.SetSynchronous(1);
  commands.Apply(GetTarget());
}

// ---------------------------------------------------------------------------
// Actions

int ACRemoveData::DoAction(ECBase* event) {
  auto* data = event ? dynamic_cast<DCsqBase*>(event->GetData(0, 0)) : nullptr;
  if (!data || !m_pSequence) return 0;
  // The engine's lock covers the whole removal, so no thread that takes it sees the data half
  // removed.
  CSingleLock hold(&m_pSequence->GetLock(), TRUE);
  m_pSequence->_RemoveData(data);
  return 0;
}

// Gathers the channels in use as one bit each: data on channel 9 sets 1 << 9 = 0x200. Data without
// MIDI content adds nothing.
int ACChannelContent::DoAction(ECBase* event) {
  auto* data = event ? dynamic_cast<DCsqBase*>(event->GetData(0, 0)) : nullptr;
  if (!data) return 0;
  switch (data->GetClassType()) {
    case 2:
    case 3:
    case 11:
    case 12:
    case 13: {
      auto* midi = dynamic_cast<DCsqMidi*>(data);
      if (midi && midi->GetMidiData().HasData())
        m_wChannels |= (unsigned short)(1u << midi->GetMidiData().GetStatusLSB());
      break;
    }
    default: break;
  }
  return 0;
}
