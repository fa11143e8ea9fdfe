/*
 * Adds tempo and transposition marks as points of an envelope. Each tool's Apply works out the
 * envelope from the target, stamps time, track and voice on the element, fills its MIDI data and
 * anchors it, then queues the add in the caller's list or runs it as an undo step. Apply leaves
 * the envelope itself as the target, so a second Apply before the next hit test has to accept an
 * envelope as well as a staff.
 */
#include "grafton/CTempoCursor.h"

#include "grafton/CGrafton.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCEnvPoint.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "sequencer/DCsqTrack.h"

namespace {

enum : UINT { IDS_TEMPO_MARK = 14124, IDS_TRANSPOSITION_MARK = 14126 };

CArray<int, int>* MarkTypes(CArray<int, int>& store, int id) {
  store.RemoveAll();
  store.Add(id);
  return &store;
}
// One store for each tool, because they ask for different ids, 17 and 55, and MarkTypes empties
// the store it is given: building one tool would rewrite a list shared with the other.
CArray<int, int> s_conductorStaff, s_staff;

void AnchorMark(ECBase* element) {
  if (auto* point = dynamic_cast<ECEnvPoint*>(element)) {
    point->SetAnchorHead(1);
    point->SetAnchor(1);
  }
}

void ApplyMarkStep(ECPerformance* performance, CGrafton* view, UINT label, CCBase* command) {
  CString text;
  text.LoadString(label);
  MCCommandMgr::BeginUndo(performance, text);
  command->SetSynchronous(1);
  command->Apply(performance);
  MCCommandMgr::EndUndo(performance);
  if (MCOpusDoc* doc = view ? view->GetDocument() : nullptr) doc->SetModifiedFlag(1);
}

}  // namespace

// ---------------------------------------------------------------------------
// CTempoCursor

CTempoCursor::CTempoCursor(CGrafton* view, ECBase* tempo) : CInsertRangeCursor(view, MarkTypes(s_conductorStaff, 17)) {
  auto* mark = dynamic_cast<ECTempo*>(tempo);
  SetRangeInput(mark && ECTempo::HasDuration((BYTE)mark->GetTempoType()) ? 1 : 0);
  SetSnap(1);
}

CTempoCursor::~CTempoCursor() = default;

int CTempoCursor::Apply(ECBase* element, MCCommandList* list) {
  if (!element || !m_pTarget) return 0;
  // The target is the conductor staff, or its envelope after an apply.
  auto* staff = dynamic_cast<ECConductorStaff*>(m_pTarget);
  // A conductor staff gives its tempo envelope, an element with event id 58 is taken as the
  // envelope itself, and anything else ends in 0 with the target unchanged.
  ECBase* envelope = staff ? staff->GetTempoEnv() : m_pTarget->GetEventId() == 58 ? m_pTarget : nullptr;
  if (!envelope) return 0;
  m_pTarget = envelope;  // until the next hit test
  MCTime at = m_time;
  element->SetTime(&at);
  ACSetVoiceTrack voiceTrack(0, 14);
  // This has to run before SetVoiceTrack, which then has the last word on the voice. The argument
  // orders differ: the action takes track then voice, SetVoiceTrack voice then track.
  voiceTrack.Apply(element);
  element->SetVoiceTrack(14, 0);  // the action keeps voices to 0..7
  FCMidi midi = FCMidi::MidiNull();
  FillMidi(element, &midi);
  AnchorMark(element);
  auto* add = new CCAddTempo;
  add->Add(element, envelope, midi);
  if (list) {
    list->AddTail(add);
    return 1;
  }
  ApplyMarkStep(m_pPerformance, m_pView, IDS_TEMPO_MARK, add);
  return 1;
}

// ---------------------------------------------------------------------------
// CTransposeCursor

CTransposeCursor::CTransposeCursor(CGrafton* view) : CInsertRangeCursor(view, MarkTypes(s_staff, 55)) {
  SetRangeInput(1);
  SetSnap(1);
}

CTransposeCursor::~CTransposeCursor() = default;

int CTransposeCursor::Apply(ECBase* element, MCCommandList* list) {
  if (!element || !m_pTarget) return 0;
  const MCTime at = m_time;
  const int voice = m_nVoice;
  // A staff the sequencer does not know has no envelope to hold the mark.
  // After an apply the target is the envelope itself.
  auto* data = dynamic_cast<DCsqStaff*>(m_pTarget->GetData(0, 0));
  // The sequencer data counts only while the target is a staff, event id 55; after an earlier
  // Apply the cast takes the envelope straight from the target.
  ECEnvelope* envelope = m_pTarget->GetEventId() == 55 ? (data ? data->GetTranspositionEnv(1) : nullptr)
                                                       : dynamic_cast<ECEnvelope*>(m_pTarget);
  if (!envelope) return 0;
  m_pTarget = envelope;  // until the next hit test
  MCTime time = at;
  element->SetTime(&time);
  ACSetVoiceTrack voiceTrack(envelope->GetTrack(), voice);
  voiceTrack.Apply(element);
  FCMidi midi = FCMidi::MidiNull();
  FillMidi(element, &midi);
  AnchorMark(element);
  if (list) {
    // Queued marks go into the list's command of id 3, so several can share one add, whereas the
    // tempo tool appends a new command each time.
    auto* add = dynamic_cast<CCAdd*>(list->GetCommand(3, RUNTIME_CLASS(CCAddEnvPoint)));
    if (!add) return 0;
    add->Add(element, envelope, midi);
    return 1;
  }
  auto* add = new CCAddTranspose;
  add->Add(element, envelope, midi);
  ApplyMarkStep(m_pPerformance, m_pView, IDS_TRANSPOSITION_MARK, add);
  return 1;
}
