/*
 * Puts the palette's element on notes, either with a click on the one under the pointer or with a
 * sweep over many. Both ways go through ApplyPaletteElement, which hands a prototype to the
 * cursor's own Apply with m_pTarget as the note meant. Without a list, Apply makes its own undo
 * step; with one, it only adds commands, and OnMouseUp applies the list as a single step. The
 * accidental and dot cursors keep this mouse handling and replace Apply, the dot changing
 * durations instead of attaching an element.
 */
#include "grafton/CModifierCursors.h"

#include "grafton/CGrafton.h"
#include "grafton/ToolCursors.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCModifier.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"

namespace {

enum : UINT { IDS_ADD_FORMAT = 14116, IDS_ADD_ACCIDENTAL = 14121 };

CString AddLabel(int eventId) {
  CString format, label;
  format.LoadString(IDS_ADD_FORMAT);
  label.Format(format, (const char*)GetEventString(eventId));
  return label;
}

// The list applied as one undo step of that label; the document modified.
void ApplyStep(ECPerformance* performance, CGrafton* view, const CString& label, MCCommandList& list) {
  // The undo step must be open before the list is applied and closed after it, so that the whole
  // list falls under one label. A null view only skips the modified flag.
  MCCommandMgr::BeginUndo(performance, label);
  list.SetSynchronous(1);
  list.Apply(performance);
  MCCommandMgr::EndUndo(performance);
  if (MCOpusDoc* doc = view ? view->GetDocument() : nullptr) doc->SetModifiedFlag(1);
}

void ApplyStep(ECPerformance* performance, CGrafton* view, const CString& label, CCBase* command) {
  MCCommandList list;
  list.AddTail(command);
  ApplyStep(performance, view, label, list);
}

}  // namespace

// ---------------------------------------------------------------------------
// CNoteModifierCursor

CNoteModifierCursor::CNoteModifierCursor(CGrafton* view, CArray<int, int>* parents)
    : CHighlightCursor(view, parents), m_modifierFlags(0) {
  m_hCursor = LoadToolCursor(IDC_TOOL_MODIFIER);
}

CNoteModifierCursor::~CNoteModifierCursor() = default;

// Where the base cursor shows no-entry, this one shows a cross, since a press on an empty spot
// starts a sweep.
HCURSOR CNoteModifierCursor::GetCursor() { return m_pTarget ? m_hCursor : CrossCursor(); }

// The time is the target's own, not one worked out from the pointer's x as in the base class.
// Neither argument is read, so OnMouseUp can pass nulls.
void CNoteModifierCursor::UpdateTime(CDC*, CPoint*) {
  if (!m_pTarget || !m_pTarget->GetTime()) {
    m_time = MCTime::TimeNull();
    return;
  }
  if (*m_pTarget->GetTime() != m_time) {
    m_time = *m_pTarget->GetTime();
    m_flags |= kChanged;
  }
}

int CNoteModifierCursor::Apply(ECBase* element, MCCommandList* list) {
  if (!element || !m_pTarget) return 0;
  // A mark of a kind with a time (a trill's is where its line starts) takes
  // the note's; a fresh palette mark holds no time yet.
  if (element->GetTime()) element->SetTime(&m_time);
  // Done before the list is looked at, so clicked and swept marks alike get the target's track and
  // the cursor's voice.
  ACSetVoiceTrack voiceTrack(m_pTarget->GetTrack(), m_nVoice);
  voiceTrack.Apply(element);
  // With a list, no undo step is opened here: the caller applies everything gathered at once.
  if (list) {
    if (auto* add = dynamic_cast<CCAdd*>(list->GetCommand(7, RUNTIME_CLASS(CCAddNoteModifier))))
      add->Add(element, m_pTarget, FCMidi::MidiNull());
    return 1;
  }
  auto* add = new CCAddNoteModifier;
  add->Add(element, m_pTarget, FCMidi::MidiNull());
  ApplyStep(m_pPerformance, m_pView, AddLabel(element->GetEventId()), add);
  return 1;
}

// Returns 1 when the element was applied to a target, 0 when the press only starts a sweep. The
// sweeping flag set here stays until OnMouseUp clears it.
int CNoteModifierCursor::OnMouseDown(UINT, CPoint*) {
  if (!m_pTarget) {
    m_modifierFlags |= kSweeping;
    return 0;
  }
  ApplyPaletteElement();
  return 1;
}

void CNoteModifierCursor::Select(int code, MCEventPtrList* elements, int dynamic) {
  if (!m_pPerformance) return;
  auto* state = elements ? new SCSelection(code, elements) : new SCSelection(code);
  state->SetDynamic(dynamic);
  state->SetSynchronous(1);
  if (m_pView->GetSafeHwnd()) state->SetFocusWnd(m_pView->m_hWnd);
  state->Apply(m_pPerformance);
}

// The drag rectangle is updated before it is read, so the band reaches the current point and not
// the one of the previous move. A band that holds nothing sends a selection without elements.
int CNoteModifierCursor::OnMouseDrag(UINT, CPoint* point) {
  OnMouseMove(point);
  if (point) m_pView->UpdateDragRect(*point, TRUE);
  CRect band = m_pView->GetDragRect();
  MCEventPtrList found;
  if (FindEventsInRect(&band, found, &m_selectionTypes))
    Select(1701, &found, 1);
  else
    Select(1700, nullptr, 1);
  return 1;
}

int CNoteModifierCursor::OnMouseUp(UINT, CPoint*) {
  Select(1702, nullptr, 0);
  MCOpusDoc* doc = m_pView->GetDocument();
  if (doc && !doc->GetSelection().IsEmpty()) {
    MCCommandList list;
    // The selection may change while the list is filled: work on a copy.
    MCEventPtrList selected;
    selected.AddTail(&doc->GetSelection());
    for (POSITION pos = selected.GetHeadPosition(); pos;) {
      ECBase* element = selected.GetNext(pos);
      const int id = element->GetEventId();
      // Only these two kinds that also have data 0 are worked on; whatever else is selected is
      // passed over.
      if ((id != 37 && id != 27) || !element->GetData(0, 0)) continue;
      // Apply takes its note from m_pTarget and its time from m_time, not from arguments, so both
      // are set anew for each element.
      m_pTarget = element;
      UpdateTime(nullptr, nullptr);
      ApplyPaletteElement(&list);
    }
    // Left set, the last swept note would still count as the target, and a press before the next
    // hit test would apply to it.
    m_pTarget = nullptr;
    if (!list.IsEmpty()) {
      int id = -1;
      if (ECBase* prototype = SCMode::GetEvent()) {  // a new element, only asked its kind
        prototype->Ref();
        id = prototype->GetEventId();
        prototype->Unref(1);
      }
      ApplyStep(m_pPerformance, m_pView, AddLabel(id), list);
    }
  }
  m_modifierFlags &= (unsigned char)~kSweeping;
  return 0;
}

// ---------------------------------------------------------------------------
// CAccidentalCursor

CAccidentalCursor::CAccidentalCursor(CGrafton* view, CArray<int, int>* parents) : CNoteModifierCursor(view, parents) {}

CAccidentalCursor::~CAccidentalCursor() = default;

int CAccidentalCursor::CanAccept(int type) {
  if (type == -2) return CNoteModifierCursor::CanAccept(type);
  return type == 1 && m_pTarget ? 1 : 0;
}

// Unlike the base version, this leaves the element's time and voice as they are. The kind check
// matters for clicks, as OnMouseUp already filters by the same two kinds.
int CAccidentalCursor::Apply(ECBase* element, MCCommandList* list) {
  if (!element || !m_pTarget) return 0;
  const int id = m_pTarget->GetEventId();
  if (id != 37 && id != 27) return 0;
  if (list) {
    if (auto* add = dynamic_cast<CCAdd*>(list->GetCommand(7, RUNTIME_CLASS(CCAddNoteModifier))))
      add->Add(element, m_pTarget, FCMidi::MidiNull());
    return 1;
  }
  auto* add = new CCAddNoteModifier;
  add->Add(element, m_pTarget, FCMidi::MidiNull());
  CString label;
  label.LoadString(IDS_ADD_ACCIDENTAL);
  ApplyStep(m_pPerformance, m_pView, label, add);
  return 1;
}

// ---------------------------------------------------------------------------
// CDotCursor

CDotCursor::CDotCursor(CGrafton* view, CArray<int, int>* parents) : CNoteModifierCursor(view, parents) {}

CDotCursor::~CDotCursor() = default;

int CDotCursor::CanAccept(int type) {
  if (type == -2) return CNoteModifierCursor::CanAccept(type);
  return type == 20 && m_pTarget ? 1 : 0;
}

// Lengthens the element through a duration edit in the list. A rest's written length comes from
// its type, a note's from its duration; anything else leaves the null time and is skipped.
void CDotCursor::AddDot(ECBase* dot, ECBase* element, MCCommandList* list) {
  if (!element || !list) return;
  MCTime written = MCTime::TimeNull();
  if (auto* rest = dynamic_cast<ECRest*>(element)) {
    written = ECRest::GetRestDuration(rest->GetRestType(), 0);
  } else if (element->GetEventId() == 37 && element->GetDuration()) {
    written = ECNote::ScaleDuration(element->GetDuration(), 1);
  }
  if (written == MCTime::TimeNull()) return;
  auto* kind = dynamic_cast<ECDot*>(dot);
  float factor = 1.0f;
  // Each further dot adds half of what the one before added: a written 1.0 becomes 1.5, 1.75, then
  // 1.875. Other dot types keep factor 1, and the edit is still made.
  switch (kind ? kind->GetDotType() : 0) {
    case 1: factor = 1.5f; break;
    case 2: factor = 1.75f; break;
    case 3: factor = 1.875f; break;
    default: break;
  }
  // The factor applies to the written length; only the result is scaled back to the performed one,
  // so 0.5 written with one dot is 0.75 before that conversion.
  MCTime lengthened(written.GetSeconds() * factor);
  MCTime performed = ECNote::ScaleDuration(&lengthened, 0);
  if (auto* edit = dynamic_cast<CCEditDuration*>(list->GetCommand(24, RUNTIME_CLASS(CCEditDuration))))
    edit->EditDuration(element, &performed);
}

// Commands go to the caller's list during a sweep and to a local one for a click, and only the
// local one is applied here.
int CDotCursor::Apply(ECBase* element, MCCommandList* list) {
  if (!m_pTarget) return 0;
  MCCommandList own;
  MCCommandList* into = list ? list : &own;
  switch (m_pTarget->GetEventId()) {
    // The target holds notes: each one found in it is lengthened by itself.
    case 12: {
      ACFindEvents notes(1);
      notes.AddEvtType(37);
      notes.Apply(m_pTarget);
      for (POSITION pos = notes.GetEvents().GetHeadPosition(); pos;)
        AddDot(element, notes.GetEvents().GetNext(pos), into);
      break;
    }
    case 37:
    case 51: AddDot(element, m_pTarget, into); break;
    default: break;
  }
  // A click's lengthenings, a whole chord's too, are one step.
  if (!list && !own.IsEmpty()) ApplyStep(m_pPerformance, m_pView, AddLabel(element ? element->GetEventId() : 20), own);
  // The dot itself is not added.
  if (element) {
    // This comes after the label, which still reads the element's kind. ApplyPaletteElement holds
    // a reference of its own around the call, so this balanced pair does not end the prototype
    // early.
    element->Ref();
    element->Unref(1);
  }
  return 1;
}
