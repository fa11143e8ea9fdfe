/*
 * Turns clicks with the symbol tools into elements added to the score. A tool's target and time
 * are set while the mouse moves; Apply then checks the target, stamps time, voice and track on the
 * element and hands it to an add command. With a caller's command list the add is left there for
 * the caller to apply, otherwise it runs at once as an undo step. Dynamics and pedals go to a
 * controller envelope of the staff, fermatas to the conductor's tempo envelope. The flow tool only
 * works out its time here.
 */
#include "grafton/CSymbolCursors.h"

#include <iterator>

#include "grafton/CGrafton.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/ToolCursors.h"
#include "interface/dialogs/MCSharedDialogs.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCClefKey.h"
#include "kernwood/commands/CCEnvPoint.h"
#include "kernwood/commands/CCMeter.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "platform/cstring.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/DCsqTrack.h"

namespace {

enum : UINT {
  IDS_ADD_CLEF = 14113,
  IDS_ADD_DYNAMIC = 14117,
  IDS_ADD_KEY = 14119,
  IDS_ADD_METER = 14120,
  IDS_ADD_PEDAL = 14122,
  IDS_ADD_TEMPO = 14124,
  IDS_REDUNDANT_METER_TEXT = 13340,
  IDS_REDUNDANT_METER_TITLE = 13341,
};

// clang-format off
const PfStringEntry kSymbolStrings[] = {
  {IDS_REDUNDANT_METER_TEXT,
   "This meter is the same as that already in the music.  Are you sure you want to add this redundant meter?"},
  {IDS_REDUNDANT_METER_TITLE, "Add Redundant Meter"},
  {IDS_ADD_CLEF, "Add Clef"},
  {IDS_ADD_DYNAMIC, "Add Dynamic"},
  {IDS_ADD_KEY, "Add Key"},
  {14121, "Add Accidental"},
  {IDS_ADD_METER, "Add Meter"},
  {IDS_ADD_PEDAL, "Add Pedal Marking"},
  {IDS_ADD_TEMPO, "Add Tempo"},
};
// clang-format on

struct SymbolStrings {
  // A static object: the table is registered during static initialization and taken out at exit.
  // Both calls must use the same name for the removal to match.
  SymbolStrings() { RegisterStringTable("grafton-view-symbols", kSymbolStrings, std::size(kSymbolStrings)); }
  ~SymbolStrings() { UnregisterStringTable("grafton-view-symbols"); }
} s_symbolStrings;

// The store is cleared first, so building the same tool again leaves one id rather than a growing
// list. The call runs in a base class initializer, before the tool's own members exist, so the
// store cannot be a member. The key and meter tools share one, which works because both ask for
// 32.
CArray<int, int>* Types(CArray<int, int>& store, int id) {
  store.RemoveAll();
  store.Add(id);
  return &store;
}

// The time a redundancy is judged at: the element's own, or the tool's
// while the element has none.
MCTime CompareTime(ECBase* element, const MCTime& toolTime) {
  MCTime* own = element->GetTime();
  return own && *own != MCTime::TimeNull() ? *own : toolTime;
}

// A refused element is released: deleted unless a caller holds it (the
// base's click holds the palette's element around Apply).
void Release(ECBase* element) {
  element->Ref();
  element->Unref(1);
}

// The left-hand voices (index 4 and up) of a two-hand staff are hand 1.
BYTE HandOf(ECStaff* staff, int voice) { return staff->GetStaffType() == 1 && voice >= 4 ? 1 : 0; }

// One undo step labelled by the string id around the command, applied.
void ApplyInOwnStep(ECPerformance* performance, CGrafton* view, UINT label, CCBase* command) {
  // The command must finish before EndUndo closes the step, hence the synchronous flag. The
  // document is marked modified only on this path; the branches that queue into a caller's list do
  // not mark it.
  CString text;
  text.LoadString(label);
  MCCommandMgr::BeginUndo(performance, text);
  command->SetSynchronous(1);
  command->Apply(performance);
  MCCommandMgr::EndUndo(performance);
  if (MCOpusDoc* doc = view ? view->GetDocument() : nullptr) doc->SetModifiedFlag(1);
}

// The command of the id in the caller's list (a new one of the class
// appended when it has none) takes the element.
int QueueInList(MCCommandList* list, int id, CRuntimeClass* kind, ECBase* element, ECBase* target, const FCMidi& midi) {
  auto* add = dynamic_cast<CCAdd*>(list->GetCommand(id, kind));
  if (!add) return 0;
  add->Add(element, target, midi);
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// CClefCursor

CClefCursor::CClefCursor(CGrafton* view, CArray<int, int>* parents) : CInsertCursor(view, parents) {
  m_hCursor = LoadToolCursor(IDC_TOOL_SYMBOL);
  SetSnap(1);
}

CClefCursor::~CClefCursor() = default;

// Type -2 is passed to the base class. Besides that only type 14 is taken, and only while there is
// a target, which Apply needs too. The key, meter and flow tools follow the same pattern with 29,
// 33 and 24.
int CClefCursor::CanAccept(int type) {
  if (type == -2) return CInsertCursor::CanAccept(type);
  return type == 14 && m_pTarget ? 1 : 0;
}

int CClefCursor::Apply(ECBase* element, MCCommandList* list) {
  auto* clef = dynamic_cast<ECClef*>(element);
  if (!clef || !m_pTarget) return 0;
  ECConductor* conductor = m_pPerformance ? m_pPerformance->GetConductor() : nullptr;
  ECConductorStaff* cs = conductor ? conductor->GetConductorStaff() : nullptr;
  ECBase* target = m_pTarget;
  // A clef at a barline closes the measure before rather than opening this.
  if (cs && m_pTarget->GetTime() && *m_pTarget->GetTime() == m_time) {
    // If the target is measure 5 and the tool stands exactly on its start, the number before that
    // time is 4 and the clef goes into measure 4 of the same track. Its time stays at the barline.
    // When no measure comes before, the target is kept.
    MCTime at = m_time;
    const int before = cs->GetMeasureNumberBeforeTime(at);
    if (before > 0)
      if (ECMeasure* previous = cs->GetMeasure(m_pTarget->GetTrack(), before)) target = previous;
  }
  auto* staff = dynamic_cast<ECStaff*>(target->GetAncestor(55, -1));
  if (!staff) return 0;
  // The hand comes first because the clef in force is looked up by hand: voice 5 on a staff of
  // type 1 asks for hand 1, while voice 3, or voice 5 on another type, asks for hand 0.
  clef->SetHand(HandOf(staff, m_nVoice));
  MCTime compare = CompareTime(clef, m_time);
  ECClef* inForce = staff->GetClefBeforeTime(compare, clef->GetHand());
  if (inForce && *inForce == *clef) {
    Release(clef);
    return 0;
  }
  clef->SetTime(&m_time);
  ACSetVoiceTrack voiceTrack(staff->GetTrack(), m_nVoice);
  voiceTrack.Apply(clef);
  if (list) return QueueInList(list, 1, RUNTIME_CLASS(CCAddClef), clef, target, FCMidi::MidiNull());
  auto* add = new CCAddClef;
  add->Add(clef, target, FCMidi::MidiNull());
  ApplyInOwnStep(m_pPerformance, m_pView, IDS_ADD_CLEF, add);
  return 1;
}

// ---------------------------------------------------------------------------
// CKeyCursor

namespace {
CArray<int, int> s_measureTypes;
}

CKeyCursor::CKeyCursor(CGrafton* view) : CHighlightCursor(view, Types(s_measureTypes, 32)) {
  m_hCursor = LoadToolCursor(IDC_TOOL_SYMBOL);
}

CKeyCursor::~CKeyCursor() = default;

int CKeyCursor::CanAccept(int type) {
  if (type == -2) return CHighlightCursor::CanAccept(type);
  return type == 29 && m_pTarget ? 1 : 0;
}

int CKeyCursor::Apply(ECBase* element, MCCommandList* list) {
  auto* key = dynamic_cast<ECKey*>(element);
  if (!key || !m_pTarget) return 0;
  // Taken before SetTime below. Afterwards the key's own time would be the tool's, and CompareTime
  // could no longer give the time the key came with.
  MCTime compare = CompareTime(key, m_time);
  key->SetTime(&m_time);
  ACSetVoiceTrack voiceTrack(m_pTarget->GetTrack(), m_nVoice);
  voiceTrack.Apply(key);
  auto* staff = dynamic_cast<ECStaff*>(m_pTarget->GetAncestor(55, -1));
  if (!staff) return 0;
  key->SetHand(HandOf(staff, m_nVoice));
  ECKey* inForce = staff->GetKeyBeforeTime(compare, key->GetHand());
  if (inForce && *inForce == *key) {
    Release(key);
    return 0;
  }
  if (list) return QueueInList(list, 4, RUNTIME_CLASS(CCAddKey), key, m_pTarget, FCMidi::MidiNull());
  auto* add = new CCAddKey;
  add->Add(key, m_pTarget, FCMidi::MidiNull());
  ApplyInOwnStep(m_pPerformance, m_pView, IDS_ADD_KEY, add);
  return 1;
}

// ---------------------------------------------------------------------------
// CMeterCursor

CMeterCursor::CMeterCursor(CGrafton* view) : CHighlightCursor(view, Types(s_measureTypes, 32)) {
  m_hCursor = LoadToolCursor(IDC_TOOL_SYMBOL);
}

CMeterCursor::~CMeterCursor() = default;

int CMeterCursor::CanAccept(int type) {
  if (type == -2) return CHighlightCursor::CanAccept(type);
  return type == 33 && m_pTarget ? 1 : 0;
}

int CMeterCursor::Apply(ECBase* element, MCCommandList* list) {
  auto* meter = dynamic_cast<ECMeter*>(element);
  if (!meter || !m_pTarget) return 0;
  MCTime compare = CompareTime(meter, m_time);
  ECConductor* conductor = m_pPerformance ? m_pPerformance->GetConductor() : nullptr;
  ECMeter* inForce = conductor ? conductor->GetMeterBeforeTime(compare) : nullptr;
  // Unlike an equal clef or key, an equal meter is not refused outright: the user decides, and
  // only a refusal there releases it. Without a conductor there is nothing to compare with, so no
  // question is asked.
  if (inForce && *inForce == *meter) {
    MCWarnDialog ask(IDS_REDUNDANT_METER_TITLE, IDS_REDUNDANT_METER_TEXT);
    if (!ask.OkToProceed()) {
      Release(meter);
      return 0;
    }
  }
  meter->SetTime(&m_time);
  ACSetVoiceTrack voiceTrack(0, 14);
  voiceTrack.Apply(meter);
  if (list) return QueueInList(list, 6, RUNTIME_CLASS(CCAddMeter), meter, m_pTarget, FCMidi::MidiNull());
  auto* add = new CCAddMeter;
  add->Add(meter, m_pTarget, FCMidi::MidiNull());
  // A confirmed redundant meter is a step of its own too, so Undo takes it
  // back like any other.
  ApplyInOwnStep(m_pPerformance, m_pView, IDS_ADD_METER, add);
  return 1;
}

// ---------------------------------------------------------------------------
// Dynamics and pedals

namespace {

CArray<int, int> s_staffTypes;

// The staff's controller envelope of the tool's voice, made when missing.
ECEnvelope* ControllerEnvelope(ECBase* staff, int voice, int controller) {
  auto* data = staff ? dynamic_cast<DCsqStaff*>(staff->GetData(0, 1)) : nullptr;
  if (!data) return nullptr;
  // Voices 14 and 15 are looked up as voice 0, so a tool in voice 14 gets the controller curve of
  // voice 0. Only this local copy changes; AddToEnvelope goes on with the voice it was given.
  if (voice == 14 || voice == 15) voice = 0;
  if (ECEnvelope* envelope = data->GetEnvelope(19, 1, voice, controller, -1)) return envelope;
  // The staff answers only for its own envelopes; the controller curves
  // live in the voice's envelope manager, which makes them on demand.
  CMidiEnvelopeMgr* manager = data->GetMidiEnvelopeMgr((unsigned)voice, 1);
  return manager ? manager->GetControllerEnv(controller, 1) : nullptr;
}

// Shared by the dynamic and pedal tools, which differ in controller number, command id, command
// class and label. The element is added to the envelope, not to the staff that was hit. When no
// envelope can be had the result is 0 and the element has not been changed.
int AddToEnvelope(CInsertCursor* tool, ECBase* element, ECBase* staff, int voice, int controller, int id,
                  CRuntimeClass* kind, UINT label, MCCommandList* list, ECPerformance* performance, CGrafton* view,
                  const MCTime& time, FCMidi& midi) {
  // The staff's first point makes its curve: the curve's addition belongs to
  // the point's step, so that Undo takes both away.
  CString text;
  if (!list) {
    text.LoadString(label);
    MCCommandMgr::BeginUndo(performance, text);
  }
  ECEnvelope* envelope = ControllerEnvelope(staff, voice, controller);
  if (!envelope) {
    if (!list) MCCommandMgr::EndUndo(performance);
    return 0;
  }
  MCTime at = time;
  element->SetTime(&at);
  ACSetVoiceTrack voiceTrack(envelope->GetTrack(), voice);
  voiceTrack.Apply(element);
  tool->FillMidi(element, &midi);
  if (auto* point = dynamic_cast<ECEnvPoint*>(element)) {
    point->SetAnchor(1);
    point->SetAnchorHead(1);
  }
  if (list) return QueueInList(list, id, kind, element, envelope, midi);
  // The class is known only at run time, so the command is made through its CRuntimeClass. The
  // class must support CreateObject and derive from CCAdd, since the static cast does not check
  // it.
  auto* add = static_cast<CCAdd*>(kind->CreateObject());
  add->Add(element, envelope, midi);
  ApplyInOwnStep(performance, view, label, add);  // ends the step begun above
  return 1;
}

}  // namespace

CDynamicCursor::CDynamicCursor(CGrafton* view, ECBase* prototype) : CInsertRangeCursor(view, Types(s_staffTypes, 55)) {
  auto* dynamic = dynamic_cast<ECDynamic*>(prototype);
  SetRangeInput(dynamic && ECDynamic::HasDuration(dynamic->GetDynamicType()));
  SetSnap(1);
}

CDynamicCursor::~CDynamicCursor() = default;

int CDynamicCursor::Apply(ECBase* element, MCCommandList* list) {
  if (!element || !m_pTarget) return 0;
  FCMidi midi = FCMidi::MidiNull();
  return AddToEnvelope(this, element, m_pTarget, m_nVoice, 7, 2, RUNTIME_CLASS(CCAddDynamic), IDS_ADD_DYNAMIC, list,
                       m_pPerformance, m_pView, m_time, midi);
}

CPedalCursor::CPedalCursor(CGrafton* view, ECBase* prototype)
    : CInsertRangeCursor(view, Types(s_staffTypes, 55)), m_nPedalType(0) {
  // The type is read once here, and Apply picks the controller from it rather than from the
  // element it is handed. A prototype that is not a pedal leaves 0, which leads to controller 64.
  if (auto* pedal = dynamic_cast<ECPedal*>(prototype)) m_nPedalType = pedal->GetPedalType();
  SetRangeInput(1);
  SetSnap(1);
}

CPedalCursor::~CPedalCursor() = default;

int CPedalCursor::Apply(ECBase* element, MCCommandList* list) {
  if (!element || !m_pTarget) return 0;
  int controller;
  // Types 0 and 2 share the curve of controller 64, and type 1 uses 67. Other types are refused
  // before an undo step is opened.
  switch (m_nPedalType) {
    case 0:
    case 2: controller = 64; break;
    case 1: controller = 67; break;
    default: return 0;  // no pedal controller to put it in
  }
  FCMidi midi = FCMidi::MidiNull();
  return AddToEnvelope(this, element, m_pTarget, m_nVoice, controller, 8, RUNTIME_CLASS(CCAddPedal), IDS_ADD_PEDAL,
                       list, m_pPerformance, m_pView, m_time, midi);
}

// ---------------------------------------------------------------------------
// CFlowCursor

CFlowCursor::CFlowCursor(CGrafton* view, CArray<int, int>* parents) : CInsertCursor(view, parents) { SetSnap(1); }

CFlowCursor::~CFlowCursor() = default;

int CFlowCursor::CanAccept(int type) {
  if (type == -2) return CInsertCursor::CanAccept(type);
  return type == 24 && m_pTarget ? 1 : 0;
}

void CFlowCursor::UpdateTime(CDC*, CPoint* point) {
  if (!m_pMeasureColumnData) {
    m_time = MCTime::TimeNull();
    return;
  }
  const int snap = (m_flags & kSnap) ? 1 : 0;
  MCTime t = m_pMeasureColumnData->GetTimeForXPosition(point->x, snap);
  MCLine line;
  int last = 0;
  m_pMeasureColumnData->CalcCursorPosition(*point, &line, snap, &last, nullptr);
  ECConductor* conductor = m_pPerformance ? m_pPerformance->GetConductor() : nullptr;
  ECConductorStaff* cs = conductor ? conductor->GetConductorStaff() : nullptr;
  // When the position is reported as last, the mark moves on to the following measure: with t in
  // measure 8 it takes the start of measure 9. If measure 9 is missing or has no time, a flow type
  // other than 0 and 19 goes to the latest measure end, and the rest keep t. A prototype that is
  // not a flow control counts as type 0.
  if (last && cs) {
    const int number = cs->GetMeasureNumberAtTime(t);
    if (ECMeasure* next = cs->GetMeasure(0, number + 1); next && next->GetTime()) {
      t = *next->GetTime();
    } else if (ECBase* prototype = SCMode::GetEvent()) {
      prototype->Ref();
      auto* flow = dynamic_cast<ECFlowControl*>(prototype);
      const BYTE type = flow ? flow->GetFlowControlType() : 0;
      if (type != 0 && type != 19) t = cs->GetMaxMeasureEndTime();
      prototype->Unref(1);
    }
  }
  if (t != m_time) {
    m_time = t;
    m_flags |= kChanged;
  }
}

// ---------------------------------------------------------------------------
// CFermataCursor

namespace {
CArray<int, int> s_noteTypes;
}

CFermataCursor::CFermataCursor(CGrafton* view) : CHighlightCursor(view, Types(s_noteTypes, 37)) {
  m_hCursor = LoadToolCursor(IDC_TOOL_MODIFIER);
}

CFermataCursor::~CFermataCursor() = default;

HCURSOR CFermataCursor::GetCursor() { return m_pTarget ? LoadToolCursor(IDC_TOOL_MODIFIER) : CrossCursor(); }

// The mouse position is not used: a fermata takes the time of the note it is on. The length is
// copied outside the time comparison, because two notes at the same time can differ in length and
// moving between them must still update it.
void CFermataCursor::UpdateTime(CDC*, CPoint*) {
  if (!m_pTarget || !m_pTarget->GetTime()) {
    m_time = MCTime::TimeNull();
    return;
  }
  if (*m_pTarget->GetTime() != m_time) {
    m_time = *m_pTarget->GetTime();
    m_flags |= kChanged;
  }
  if (MCTime* length = m_pTarget->GetDuration()) m_fermataDuration = *length;
}

int CFermataCursor::OnMouseDown(UINT, CPoint*) {
  if (!m_pTarget) {
    ReturnToSelectionTool();
    return 1;
  }
  if (ECBase* prototype = SCMode::GetEvent()) {
    // The extra reference keeps the element alive while Apply runs. The matching Unref lets go of
    // a refused one, which is then deleted unless something else holds it.
    prototype->Ref();
    Apply(prototype, nullptr);
    prototype->Unref(1);
  }
  return 1;
}

int CFermataCursor::Apply(ECBase* element, MCCommandList* list) {
  if (!element || !m_pTarget) return 0;
  ECConductor* conductor = m_pPerformance ? m_pPerformance->GetConductor() : nullptr;
  ECConductorStaff* cs = conductor ? conductor->GetConductorStaff() : nullptr;
  // The fermata is stored in the conductor's tempo envelope, not under the note. The note supplies
  // only start and length, both left by UpdateTime, which must therefore have run for the present
  // target.
  ECBase* tempo = cs ? cs->GetTempoEnv() : nullptr;
  if (!tempo) return 0;
  element->SetTime(&m_time);
  element->SetDuration(&m_fermataDuration);
  ACSetVoiceTrack voiceTrack(0, 14);
  voiceTrack.Apply(element);
  if (auto* point = dynamic_cast<ECEnvPoint*>(element)) {
    point->SetAnchor(1);
    point->SetAnchorHead(1);
  }
  auto* add = new CCAddTempo;
  add->Add(element, tempo, FCMidi::MidiNull());
  if (list) {
    list->AddTail(add);
    return 1;
  }
  ApplyInOwnStep(m_pPerformance, m_pView, IDS_ADD_TEMPO, add);
  return 1;
}
