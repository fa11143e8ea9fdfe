/*
 * Brings a document whose performance has a version from 1 to 3 up to the newer layout, editing
 * its tree in place. UpdateDocument runs a fixed series of passes over the conductor's tracks:
 * track numbers first, then loose MIDI events into envelopes (below version 3), then texts and
 * flow controls, then staff envelopes, and at last clefs and tuplets. Each pass gathers its
 * elements into a list before it changes the tree, or steps through time from one scope to the
 * next. Most edits run as synchronous commands on the performance. The bank and program bytes met
 * on the way are kept in members, because a later program change needs them.
 */
#include "interface/document/MCVersionFix.h"

#include <algorithm>
#include <cmath>

#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCClefKey.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEnvPoint.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/spine/ECPerformance.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"

namespace {

// Event ids of the element kinds met here.
enum {
  kBankLSB = 3,
  kBankMSB = 4,
  kChannelMode = 9,
  kChannelPressure = 10,
  kConductorStaff = 17,
  kControlChange = 18,
  kDynamic = 21,
  kEnvPoint = 23,
  kFlowControl = 24,
  kMeter = 33,
  kPedal = 43,
  kPitchBend = 45,
  kPolyPressure = 47,
  kProgramChange = 49,
  kStaff = 55,
  kTempo = 57,
  kText = 59,
  kTie = 60,
  kTranspose = 62,
  kTuplet = 66,
};

// Envelope kinds asked of a track's engine data.
enum {
  kEnvChannelPressure = 11,
  kEnvController = 19,
  kEnvPatch = 42,
  kEnvPitchBend = 46,
  kEnvPolyPressure = 48,
  kEnvTransposition = 63
};

// The envelope of a kind for a voice of a track, made when missing: the
// track's engine data answers; a staff's MIDI kinds come from the voice's
// envelope manager. Null where the track keeps no such envelope.
ECEnvelope* EnvelopeOf(ECTrack* track, int kind, int voice, int number) {
  DCsqTrack* data = dynamic_cast<DCsqTrack*>(track->GetData(0, 1));
  if (!data) return nullptr;
  if (ECEnvelope* envelope = data->GetEnvelope(kind, 1, voice, number, -1)) return envelope;
  DCsqStaff* staff = dynamic_cast<DCsqStaff*>(data);
  // The voice is checked before the cast to unsigned, so a request with voice -1, as made for
  // transpositions, can be answered by the track's own data above but never by a voice's manager.
  if (!staff || voice < 0 || voice > 7) return nullptr;
  CMidiEnvelopeMgr* manager = staff->GetMidiEnvelopeMgr((unsigned)voice, 1);
  if (!manager) return nullptr;
  switch (kind) {
    // Controllers and keys are numbered 0 to 127 in MIDI, so the starting number -1 or a byte
    // above 127 gives null instead of an index out of range.
    case kEnvController: return number >= 0 && number < 128 ? manager->GetControllerEnv(number, 1) : nullptr;
    case kEnvChannelPressure: return manager->GetChanPressureEnv(1);
    case kEnvPitchBend: return manager->GetPitchBendEnv(1);
    case kEnvPolyPressure: return number >= 0 && number < 128 ? manager->GetPolyPressureEnv(number, 1) : nullptr;
    case kEnvPatch: return manager->GetPatchEnv(1);
    default: return nullptr;
  }
}

template <class C>
int ApplySync(C* command, ECPerformance* perf) {
  // Callers pass a command fresh from new and neither touch nor delete it after this call.
  command->SetSynchronous(1);
  return command->Apply(perf);
}

// The MIDI message an old event played: its engine data's, or for a dynamic
// mark the one its engine data kept from the old document (its level).
FCMidi MessageOf(ECBase* event) {
  // An event without engine data, or with data of another class, yields a default message. The
  // bank and program cases therefore test GetData(0, 0) themselves before they trust the bytes.
  DCBase* data = event->GetData(0, 0);
  if (auto* midi = dynamic_cast<DCsqMidi*>(data)) return midi->GetMidiData();
  if (auto* dynamic = dynamic_cast<DCsqDynamic*>(data)) return dynamic->GetOldMessage();
  return FCMidi();
}

// The elements of the given ids below the element, in tree order; the list
// holds each.
void Find(ECBase* root, std::initializer_list<int> ids, CTypedPtrList<MCEventList, ECBase*>& out, int depth = -1) {
  // Results are added to the caller's list, which is not emptied first. The finished list is a
  // snapshot: callers can remove and move elements while they walk it without disturbing the
  // search. A negative depth leaves the finder's own depth in force.
  ACFindEvents find((int)ids.size());
  find.BypassNone();
  for (int id : ids) find.AddEvtType(id);
  if (depth >= 0) find.SetDepth(depth);
  find.Apply(root);
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) out.AddTail(find.GetEvents().GetNext(pos));
}

// True when large is small times 2, 4, 8 and so on. For 3 and 6 the ratio is 2, and 2 & 1 is 0, so
// it holds; for 3 and 9 the ratio is 3, and 3 & 2 is 2, so it does not. Equal numbers, zero and
// negatives give false, and the early return also guards the division.
bool PowerOfTwoMultiple(int small, int large) {
  if (small <= 0 || large <= small || large % small) return false;
  const int ratio = large / small;
  return (ratio & (ratio - 1)) == 0;
}

}  // namespace

// A null document is accepted here and turned away in UpdateDocument. With the bytes at 0, a
// program change met before any bank event is packed with bank 0.
MCVersionFix::MCVersionFix(MCOpusDoc* doc) : m_pDoc(doc), m_bankMSB(0), m_bankLSB(0), m_program(0) {}

// Visits track 1 of kind 0 first, then the tracks of kinds 1 and 2 by number, skipping gaps. The
// count is read once for each kind, so f should not depend on reaching tracks that it adds itself.
template <class F>
void MCVersionFix::ForEachTrack(F f) {
  ECConductor* conductor = m_pDoc->GetSequence()->GetConductor();
  if (!conductor) return;
  if (ECTrack* track = conductor->GetTrack(0, 1, 0)) f(track);
  for (int kind = 1; kind <= 2; ++kind) {
    const int count = conductor->GetMaxTrackNumber(kind);
    for (int number = 1; number <= count; ++number)
      if (ECTrack* track = conductor->GetTrack(kind, number, 0)) f(track);
  }
}

void MCVersionFix::UpdateDocument() {
  if (!m_pDoc) return;
  ECPerformance* perf = m_pDoc->GetBaseEvent();
  if (!perf || !m_pDoc->GetSequence()->GetConductor()) return;
  const int version = perf->GetVersion();
  // Versions 1, 2 and 3 go on; 0, negative numbers and 4 or above leave the document untouched.
  if (version <= 0 || version >= 4) return;
  // This must come before the passes below: they give certain texts and clefs numbers of their
  // own, which a later run of this pass would overwrite with the track's number.
  ForEachTrack([this](ECTrack* track) { PassTrackNumbers(track); });
  // A version 3 document skips this pass, and with it the second-hand keys that KeyStep adds at
  // its end.
  if (version < 3) ForEachTrack([this](ECTrack* track) { PassMidiEvents(track); });
  // Runs after the MIDI pass because both renumber texts: the number set there must give way to
  // track 0 for the text types singled out here.
  ForEachTrack([this](ECTrack* track) { PassFlowAndTexts(track); });
  // Envelopes filled by the MIDI pass must be complete by now, since this step drops empty ones
  // and points that share a time.
  ForEachTrack([this](ECTrack* track) {
    if (track->GetEventId() == kStaff) FixStaff(track);
  });
  ForEachTrack([this](ECTrack* track) {
    if (track->GetEventId() == kStaff) ClefsAndTuplets(track);
  });
  m_pDoc->GetSequence()->CheckDataIntegrity();
}

// ---------------------------------------------------------------------------
// Pass A: every element takes its track's number.

void MCVersionFix::PassTrackNumbers(ECTrack* track) {
  ACSetVoiceTrack action;
  action.BypassNone();
  action.SetTrack(track->GetTrack());
  action.Apply(track);
}

// ---------------------------------------------------------------------------
// Pass B: MIDI events of older tracks.

void MCVersionFix::DropEngineData(ECBase* event) {
  // The sequence lets go of the data while the event still holds it. In the reverse order the
  // pointer handed to _RemoveData might already be released.
  if (DCsqBase* data = dynamic_cast<DCsqBase*>(event->GetData(0, 0))) m_pDoc->GetSequence()->_RemoveData(data);
  event->RemoveData(0);
}

// Turns a loose MIDI event into a point of the matching envelope: it takes the event off the
// track, reads value and number from the old message, and adds it through a command. TRUE means
// the add was issued; the caller then finishes durations and drops the old engine data.
BOOL MCVersionFix::MoveIntoEnvelope(ECTrack* track, ECBase* event) {
  ECPerformance* perf = m_pDoc->GetBaseEvent();
  const int id = event->GetEventId();
  track->RemoveChild(event, 0);
  int voice = event->GetVoice();
  // Managers exist for voices 0 to 7, so events of higher voices join voice 0.
  if (voice >= 8) voice = 0;
  // Read before anything drops the engine data, which is where the old bytes live.
  const FCMidi message = MessageOf(event);
  ECEnvPoint* point = static_cast<ECEnvPoint*>(event);
  // Control changes, dynamics and pedals all share the controller kind and differ by number.
  // Channel pressure and pitch bend have no number and keep -1.
  int kind = kEnvController, number = -1;
  switch (id) {
    case kChannelPressure:
      kind = kEnvChannelPressure;
      point->SetValue((float)message.GetDataByte1());
      break;
    case kControlChange:
      static_cast<ECControlChange*>(event)->SetControllerNum((BYTE)message.GetDataByte1());
      point->SetValue((float)message.GetDataByte2());
      number = message.GetDataByte1();
      break;
    case kDynamic:
      // In MIDI controller 7 is channel volume, so a dynamic mark becomes a volume point at the
      // level its old message carried.
      static_cast<ECControlChange*>(event)->SetControllerNum(7);
      point->SetValue((float)message.GetDataByte2());
      number = 7;
      break;
    case kPedal:
      // Controller 64 is MIDI's sustain pedal; its value, not the element's kind, tells press from
      // release afterwards.
      static_cast<ECControlChange*>(event)->SetControllerNum(64);
      point->SetValue((float)message.GetDataByte2());
      point->SetStyle(0);
      number = 64;
      break;
    case kPitchBend:
      kind = kEnvPitchBend;
      // Two 7-bit halves make one 14-bit value: bytes 0 and 64 give 64 * 128 + 0 = 8192, the
      // centre, and 127 and 127 give 16383, the top.
      point->SetValue((float)(message.GetDataByte2() * 128 + message.GetDataByte1()));
      break;
    case kPolyPressure:
      kind = kEnvPolyPressure;
      static_cast<ECPolyPressure*>(event)->SetKey((BYTE)message.GetDataByte1());
      point->SetValue((float)message.GetDataByte2());
      number = message.GetDataByte1();
      break;
    default: return FALSE;
  }
  ECEnvelope* envelope = EnvelopeOf(track, kind, voice, number);
  if (!envelope) return FALSE;
  // Dynamics need their own add command. They and pedals go in with a null message, while the
  // other kinds pass on the message they had.
  if (id == kDynamic) {
    CCAddDynamic* add = new CCAddDynamic;
    add->Add(event, envelope, FCMidi::MidiNull());
    ApplySync(add, perf);
  } else {
    CCAddEnvPoint* add = new CCAddEnvPoint;
    add->Add(event, envelope, id == kPedal ? FCMidi::MidiNull() : message);
    ApplySync(add, perf);
  }
  return TRUE;
}

void MCVersionFix::PassMidiEvents(ECTrack* track) {
  ECPerformance* perf = m_pDoc->GetBaseEvent();
  CTypedPtrList<MCEventList, ECBase*> found;
  Find(track,
       {kBankLSB, kBankMSB, kChannelPressure, kControlChange, kDynamic, kMeter, kPedal, kPitchBend, kPolyPressure,
        kProgramChange, kTempo, kText, kTranspose, kTie},
       found);
  // Meters and tempos are moved only when the track is the conductor's staff; elsewhere they stay
  // as they are.
  const bool onConductor = track->GetEventId() == kConductorStaff;
  for (POSITION pos = found.GetHeadPosition(); pos;) {
    ECBase* event = found.GetNext(pos);
    switch (const int id = event->GetEventId()) {
      case kChannelPressure:
      case kControlChange:
      case kPitchBend:
      case kPolyPressure:
      case kPedal:
      case kDynamic: {
        ECEnvPoint* point = static_cast<ECEnvPoint*>(event);
        // On failure the break skips the steps below, which rely on the event being a point of an
        // envelope.
        if (!MoveIntoEnvelope(track, event)) break;
        if (id == kDynamic && ECDynamic::HasDuration(static_cast<ECDynamic*>(event)->GetDynamicType())) {
          const BYTE type = static_cast<ECDynamic*>(event)->GetDynamicType();
          CTypedPtrList<MCEventList, ECBase*> anchors;
          point->GetAnchorList(anchors);
          if (!anchors.IsEmpty()) {
            // The last anchor is the far end of the change, and its value has to be worked out
            // because the old data kept a percentage instead of a level.
            ECEnvPoint* end = static_cast<ECEnvPoint*>(anchors.GetTail());
            DCsqDynamic* dynamic = dynamic_cast<DCsqDynamic*>(event->GetData(0, 0));
            const float value = point->GetValue();
            // With a level of 80 and a change of 25, d is 20: types 11 and 14 end at 100, the
            // others at 60. At level 110 a change of 50 gives 165, held to 127. The inner
            // comparison with value keeps a negative change from turning the direction round; the
            // end then equals the start.
            const float d = dynamic ? dynamic->GetPercentChange() / 100.0f * value : 0.0f;
            // The end stays a MIDI level however large the old change was.
            if (type == 11 || type == 14)
              end->SetValue(std::min(std::max(value + d, value), 127.0f));
            else
              end->SetValue(std::max(std::min(value - d, value), 0.0f));
          }
        }
        // A release gives the press before it a length. The envelope is looked up among the
        // event's parents, which works because MoveIntoEnvelope has just put it there.
        if (id == kPedal && point->GetValue() == 0.0f) {
          ECEnvelope* envelope = nullptr;
          for (POSITION p = event->GetParents().GetHeadPosition(); p && !envelope;)
            envelope = dynamic_cast<ECEnvelope*>(event->GetParents().GetNext(p));
          MCTime* at = event->GetTime();
          ECEnvPoint* before = envelope && at ? envelope->GetPointBefore(*at) : nullptr;
          if (before && before->GetTime()) {
            MCTime duration = MCTime::TimeZero();
            // A press at 4.0 and a release at 6.5 give 2.5. The duration stays zero when the
            // earlier point is itself a release or when either time has mode 2.
            if (before->GetValue() > 0 && at->GetMode() != 2 && before->GetTime()->GetMode() != 2)
              duration = MCTime(at->GetSeconds() - before->GetTime()->GetSeconds());
            before->SetDuration(&duration);
          }
        }
        // Kept until here because the percentage of a dynamic is read from this data above.
        DropEngineData(event);
        if (id == kDynamic && !point->IsAnchorHead()) event->RemoveData(2);
        break;
      }
      case kBankMSB:
      case kBankLSB: {
        // A bank event without engine data leaves the remembered byte alone. The value is data
        // byte 2, as in any control change, where byte 1 holds the controller number.
        if (event->GetData(0, 0)) {
          const BYTE value = (BYTE)MessageOf(event).GetDataByte2();
          (id == kBankMSB ? m_bankMSB : m_bankLSB) = value;
        }
        // The bank element can go, since its byte lives on in the program changes that follow it
        // in the list.
        ApplySync(new CCRemove(event), perf);
        break;
      }
      case kProgramChange: {
        track->RemoveChild(event, 0);
        if (event->GetData(0, 0)) {
          // A program change has a single data byte, the first. It must be read before
          // DropEngineData; without engine data the last program remembered is used.
          m_program = (BYTE)MessageOf(event).GetDataByte1();
          DropEngineData(event);
        }
        int voice = event->GetVoice();
        if (voice >= 8) voice = 0;
        ECEnvelope* envelope = EnvelopeOf(track, kEnvPatch, voice, -1);
        if (envelope) {
          ECProgramChange* change = static_cast<ECProgramChange*>(event);
          // Bank and program are packed into the one number that serves as the point's value. The
          // separate bank fields are masked to 7 bits, so they stay within 0 to 127.
          change->SetValue(ECPatchEnv::MakePatchValue(m_bankMSB, m_bankLSB, m_program));
          change->SetBankMSB(m_bankMSB & 0x7F);
          change->SetBankLSB(m_bankLSB & 0x7F);
          envelope->AddChild(event, 1);
        }
        break;
      }
      case kMeter:
        if (onConductor) {
          track->RemoveChild(event, 0);
          static_cast<ECConductorStaff*>(track)->GetMeterEnv()->AddChild(event, 1);
        }
        break;
      case kTempo:
        if (onConductor) {
          ECTempo* tempo = static_cast<ECTempo*>(event);
          track->RemoveChild(event, 0);
          CCAddTempo* add = new CCAddTempo;
          add->Add(event, static_cast<ECConductorStaff*>(track)->GetTempoEnv(), FCMidi::MidiNull());
          ApplySync(add, perf);
          const int type = tempo->GetTempoType();
          if (ECTempo::HasDuration((BYTE)type)) {
            CTypedPtrList<MCEventList, ECBase*> anchors;
            tempo->GetAnchorList(anchors);
            if (!anchors.IsEmpty()) {
              ECEnvPoint* end = static_cast<ECEnvPoint*>(anchors.GetTail());
              DCsqTempo* data = dynamic_cast<DCsqTempo*>(event->GetData(0, 0));
              const float value = tempo->GetTempo(1.0f);
              const float d = data ? data->GetPercentChange() / 100.0f * value : 0.0f;
              // Here the signed change is added, whereas dynamics subtract it for a fall. At tempo
              // 120, type 21 with 10 ends at 132, and type 22 or 23 with -25 ends at 90. A change
              // of the wrong sign leaves the end at 120, and other types leave the end's value
              // alone.
              if (type == 21)
                end->SetValue(std::max(value + d, value));
              else if (type == 22 || type == 23)
                end->SetValue(std::min(value + d, value));
            }
          }
          DropEngineData(event);
        }
        break;
      case kTranspose: {
        track->RemoveChild(event, 0);
        // With voice -1 only the track's own engine data can answer; if it has no such envelope,
        // the null check skips the add.
        ECEnvelope* envelope = EnvelopeOf(track, kEnvTransposition, -1, -1);
        if (envelope) {
          CCAddTranspose* add = new CCAddTranspose;
          add->Add(event, envelope, FCMidi::MidiNull());
          ApplySync(add, perf);
          DropEngineData(event);
        }
        break;
      }
      case kText: {
        MCVoiceTrack* word = track->GetVoiceTrack();
        // The track number sits above the low four bits of the word: 0x35 gives 3. A missing or
        // converted word gives 2047 instead.
        const int number = (!word || word->IsConverted()) ? 2047 : (int)(word->GetValue() >> 4);
        event->SetVoiceTrack(event->GetVoice(), number);
        if (onConductor && static_cast<ECText*>(event)->GetTextType() == 0) ApplySync(new CCRemove(event), perf);
        break;
      }
      case kTie: {
        CTypedPtrList<MCEventList, ECBase*>* children = event->GetChildren();
        // A tie joins two elements, so one with fewer than two children left is removed, by a
        // command that cannot be undone.
        if (!children || children->GetCount() < 2) {
          static_cast<ECGroup*>(event)->AddGroupType(1);
          CCRemove* remove = new CCRemove(event);
          remove->SetCanUndo(0);
          ApplySync(remove, perf);
        }
        break;
      }
      default: break;
    }
  }
  if (track->GetEventId() == kStaff) KeyStep(track);
}

// Gives each key of hand 0 a twin for hand 1 at the same time, on staves of type 1. It walks from
// one key's scope to the next: with keys at 0 and 8 in measures ending at 16, t takes 0 and then
// 8, and the walk stops when a scope reaches the end.
void MCVersionFix::KeyStep(ECTrack* track) {
  ECStaff* staff = static_cast<ECStaff*>(track);
  if (staff->GetStaffType() != 1) return;
  ECConductor* conductor = m_pDoc->GetSequence()->GetConductor();
  ECPerformance* perf = m_pDoc->GetBaseEvent();
  MCTime t = MCTime::TimeZero();
  // The guard caps the walk even if scopes keep moving forward by tiny steps.
  for (int guard = 0; guard < 100000; ++guard) {
    ECKey* key = staff->GetKeyAtTime(t, 0);
    if (!key || !key->GetTime()) return;
    ECKey* other = staff->GetKeyAtTime(t, 1);
    // GetKeyAtTime may answer with a key that began earlier and still holds, so the times must
    // match before a twin counts as present.
    if (!other || !other->GetTime() || !(*other->GetTime() == *key->GetTime())) {
      ECKey* copy = new ECKey(*key);
      copy->SetHand(1);
      copy->SetVoiceTrack(key->GetVoiceTrack());
      copy->SetTime(key->GetTime());
      if (ECMeasure* measure = conductor->GetMeasure(staff->GetTrack(), *key->GetTime(), 0, 1)) {
        CCAddKey* add = new CCAddKey;
        add->Add(copy, measure, FCMidi::MidiNull());
        ApplySync(add, perf);
      } else {
        // No measure takes the copy, so nobody owns it; taking and returning one reference lets
        // the counting dispose of it.
        copy->Ref();
        copy->Unref(1);
      }
    }
    MCTime start, end;
    staff->GetKeyScope(key, start, end, 0);
    if (end == MCTime::TimeMax() || end == MCTime::TimeNull() || !(end < conductor->GetMaxMeasureEndTime())) return;
    // A scope that does not move time forward would repeat the same key, so the walk ends.
    if (!(t < end)) return;
    t = end;
  }
}

// ---------------------------------------------------------------------------
// Pass C: flow control, texts and staves.

void MCVersionFix::PassFlowAndTexts(ECTrack* track) {
  ECPerformance* perf = m_pDoc->GetBaseEvent();
  const bool onConductor = track->GetEventId() == kConductorStaff;
  CTypedPtrList<MCEventList, ECBase*> found;
  Find(track, {kText, kFlowControl}, found);
  for (POSITION pos = found.GetHeadPosition(); pos;) {
    ECBase* event = found.GetNext(pos);
    if (event->GetEventId() == kFlowControl) {
      // Flow controls survive only on the conductor's staff, and type 15 not even there.
      if (!onConductor || static_cast<ECFlowControl*>(event)->GetFlowControlType() == 15)
        ApplySync(new CCRemove(event), perf);
    } else {
      const BYTE type = static_cast<ECText*>(event)->GetTextType();
      // These types belong to track 0 whatever track holds them; their voice is kept.
      if (type == 5 || type == 6 || type == 14 || type == 15) event->SetVoiceTrack(event->GetVoice(), 0);
    }
  }
}

void MCVersionFix::FixStaff(ECTrack* track) {
  // Patch points are rebuilt first so that the cleaning judges the final points, including doubles
  // among them.
  FixPatchEnvelopes(track);
  CleanEnvelopes(track);
  MoveChannelModes(track);
}

// A plain point of a patch envelope becomes a program change whose value is
// the point's packed patch; its bank bytes are the ones that packing holds.
void MCVersionFix::FixPatchEnvelopes(ECTrack* track) {
  DCsqStaff* data = dynamic_cast<DCsqStaff*>(track->GetData(0, 0));
  if (!data) return;
  ECPerformance* perf = m_pDoc->GetBaseEvent();
  for (unsigned voice = 0; voice < 8; ++voice) {
    CMidiEnvelopeMgr* manager = data->GetMidiEnvelopeMgr(voice, 0);
    ECPatchEnv* patches = manager ? manager->GetPatchEnv(0) : nullptr;
    if (!patches) continue;
    // Each replacement takes out one point and puts one back at the same time; the loop relies on
    // this, as the count is read once.
    const int count = patches->GetPointCount();
    for (int i = 0; i < count; ++i) {
      ECEnvPoint* point = patches->GetPointAtIndex(i);
      if (!point) continue;
      if (point->GetEventId() == kEnvPoint) {
        // Packed patches are whole numbers: 1234.7 becomes 1234, and a NaN or infinity becomes 0,
        // so the bank bytes are never taken from such a value.
        const float packed = std::isfinite(point->GetValue()) ? std::trunc(point->GetValue()) : 0.0f;
        ECProgramChange* change = new ECProgramChange;
        change->SetValue(packed);
        change->SetStyle(0);
        // Time and voice track are copied before the old point is removed, since afterwards it may
        // no longer be there to ask.
        change->SetTime(point->GetTime());
        change->SetVoiceTrack(point->GetVoiceTrack());
        change->SetBankMSB((BYTE)ECPatchEnv::GetBankMSB(packed));
        change->SetBankLSB((BYTE)ECPatchEnv::GetBankLSB(packed));
        ApplySync(new CCRemove(point), perf);
        CCAddEnvPoint* add = new CCAddEnvPoint;
        add->Add(change, patches, FCMidi::MidiNull());
        ApplySync(add, perf);
      } else if (point->GetEventId() == kProgramChange) {
        point->SetStyle(0);
      }
    }
  }
}

void MCVersionFix::CleanEnvelopes(ECTrack* track) {
  DCsqStaff* data = dynamic_cast<DCsqStaff*>(track->GetData(0, 0));
  if (!data) return;
  ECPerformance* perf = m_pDoc->GetBaseEvent();
  for (unsigned voice = 0; voice < 8; ++voice) {
    CMidiEnvelopeMgr* manager = data->GetMidiEnvelopeMgr(voice, 0);
    if (!manager) continue;
    CTypedPtrList<CPtrList, ECEnvelope*>& list = manager->GetEnvelopeList();
    for (POSITION pos = list.GetHeadPosition(); pos;) {
      // GetNext has already moved pos on when an entry is removed, so taking out the one at this
      // saved position leaves the walk valid.
      const POSITION at = pos;
      ECEnvelope* envelope = list.GetNext(pos);
      // An envelope that no longer hangs under this track is only taken off the manager's list;
      // the tree is not edited for it.
      if (!envelope->GetParents().Find(track)) {
        list.RemoveAt(at);
        continue;
      }
      if (envelope->GetPointCount() == 0) {
        ApplySync(new CCRemove(envelope), perf);
        continue;
      }
      // The first point at a time stays and later ones go: times 0, 4, 4, 4, 8 lose the third and
      // fourth. Doubles are gathered first and removed in one command, so indices do not shift
      // during the loop. A point without a time resets the comparison.
      MCEventList doubles;
      MCTime* previous = nullptr;
      for (int i = 0; i < envelope->GetPointCount(); ++i) {
        ECEnvPoint* point = envelope->GetPointAtIndex(i);
        MCTime* time = point ? point->GetTime() : nullptr;
        if (time && previous && *time == *previous)
          doubles.AddTail(point);
        else
          previous = time;
      }
      if (!doubles.IsEmpty()) {
        CCRemoveEnvPoint* remove = new CCRemoveEnvPoint;
        remove->Remove(&doubles);
        ApplySync(remove, perf);
      }
    }
  }
}

void MCVersionFix::MoveChannelModes(ECTrack* track) {
  ECPerformance* perf = m_pDoc->GetBaseEvent();
  CTypedPtrList<MCEventList, ECBase*> found;
  Find(track, {kChannelMode}, found);
  if (found.IsEmpty()) return;
  CTypedPtrList<MCEventList, ECBase*> staves;
  Find(perf, {kConductorStaff}, staves);
  // Without a conductor staff there is nowhere to move them, so the modes stay on their track.
  if (staves.IsEmpty()) return;
  ECBase* conductorStaff = staves.GetHead();
  for (POSITION pos = found.GetHeadPosition(); pos;) {
    ECBase* mode = found.GetNext(pos);
    // Removal comes before the add so that the mode never hangs under two parents; the list holds
    // it in between.
    ApplySync(new CCRemove(mode), perf);
    CCAdd* add = new CCAdd;
    add->Add(mode, conductorStaff, FCMidi::MidiNull());
    ApplySync(add, perf);
  }
}

void MCVersionFix::ClefsAndTuplets(ECTrack* track) {
  ECStaff* staff = static_cast<ECStaff*>(track);
  ECPerformance* perf = m_pDoc->GetBaseEvent();
  ECConductor* conductor = m_pDoc->GetSequence()->GetConductor();
  // Walks the hand 1 clefs scope by scope, as KeyStep does for keys, and gives each the staff's
  // own voice track.
  if (staff->GetStaffType() == 1) {
    MCTime t = MCTime::TimeZero();
    for (int guard = 0; guard < 100000; ++guard) {
      ECClef* clef = staff->GetClefAtTime(t, 1);
      if (!clef) break;
      clef->SetVoiceTrack(staff->GetVoiceTrack());
      MCTime start, end;
      staff->GetClefScope(clef, start, end, 1);
      if (end == MCTime::TimeMax() || end == MCTime::TimeNull() || !(end < conductor->GetMaxMeasureEndTime()) ||
          !(t < end))
        break;
      t = end;
    }
  }
  CTypedPtrList<MCEventList, ECBase*> tuplets;
  Find(staff, {kTuplet}, tuplets, 2);
  for (POSITION pos = tuplets.GetHeadPosition(); pos;) {
    ECTuplet* tuplet = static_cast<ECTuplet*>(tuplets.GetNext(pos));
    const int normal = tuplet->GetNormal(), irregular = tuplet->GetIrregular();
    if (normal == irregular) continue;
    // A 4 against 2 passes (ratio 2) and is put through an edit command with no new values set
    // here; a 3 against 2 leaves a remainder and is skipped.
    if (!PowerOfTwoMultiple(std::min(normal, irregular), std::max(normal, irregular))) continue;
    CCEdit* edit = new CCEdit;
    edit->EditEvent(tuplet);
    ApplySync(edit, perf);
  }
}
