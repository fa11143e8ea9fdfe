// Editing the note bars by keys and commands: delete, select all, transpose,
// nudge, and the double click that opens the inspector.
#include <algorithm>
#include <map>

#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "kernwood/transfer/CCCopy.h"
#include "kernwood/transfer/MCTransfer.h"
#include "keystrip/CKeystripView.h"
#include "keystrip/CKeystripWnd.h"
#include "keystrip/DCprData.h"
#include "keystrip/KeystripIds.h"
#include "sequencer/DCsqData.h"

namespace {

// The undo label: the string resource (or the literal) with the display
// name of the list's kind in place of "%s".
CString Label(UINT stringId, const char* literal, MCEventList& list) {
  CString format;
  // Id 0 skips the string table, and a missing or empty resource falls back to the literal. Nudge
  // passes 0 and so gets its literal.
  if (!stringId || !format.LoadString(stringId) || format.IsEmpty()) format = literal;
  CString label;
  label.Format(format, (const char*)GetEventString(list.GetEventType()));
  return label;
}

// Null when data 0 of the element is not an engine note, so callers must test the result.
DCsqNote* EngineNoteOf(ECBase* element) { return dynamic_cast<DCsqNote*>(element->GetData(0, 0)); }

}  // namespace

// Opens no undo step of its own: OnEditDelete and OnDrop call it inside one, so that the removal
// is undone together with what belongs to it.
void CKeystripView::RemoveEvents(CTypedPtrList<MCEventList, ECBase*>& list) {
  if (list.IsEmpty() || !m_pPerformance) return;
  MCCommandList commands;
  // The removal is configured before the selection is cleared. If it can't be set up, the
  // selection stays as it was.
  if (!ConfigureRemove(&list, commands)) return;
  auto* clear = new SCSelection(1700);
  clear->SetFocusWnd(m_hWnd);
  clear->SetSynchronous(1);
  clear->Apply(m_pPerformance);
  commands.SetSynchronous(1);
  commands.Apply(m_pPerformance);
}

void CKeystripView::OnEditDelete() {
  CTypedPtrList<MCEventList, ECBase*> selection;
  if (!GetSelection(selection) || !m_pPerformance) return;
  // The label is built before the removal, because it takes its name from the kind of the elements
  // still in the list.
  CString label = Label(IDS_DELETE_EVENTS, "Delete %s", selection);
  SetNeedsUpdate();
  MCCommandMgr::BeginUndo(m_pPerformance, label);
  RemoveEvents(selection);
  MCCommandMgr::EndUndo(m_pPerformance);
  if (m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
}

void CKeystripView::OnUpdateEditDelete(CCmdUI* ui) {
  CTypedPtrList<MCEventList, ECBase*> selection;
  ui->Enable(GetSelection(selection));
}

void CKeystripView::OnEditSelectAll() {
  if (m_bars.IsEmpty() || !m_pPerformance) return;
  // State 1701 carries the elements to select; RemoveEvents uses 1700 with no list to clear the
  // selection.
  auto* state = new SCSelection(1701, &m_bars);
  state->SetFocusWnd(m_hWnd);
  state->SetSynchronous(1);
  state->Apply(m_pPerformance);
}

void CKeystripView::OnUpdateEditSelectAll(CCmdUI* ui) { ui->Enable(!m_bars.IsEmpty()); }

// Shifts the engine notes of the selection by semitones through one edit command. Returns 1 if at
// least one note was put into the command, else 0. Elements without an engine note are passed
// over.
int CKeystripView::Transpose(int semitones) {
  CTypedPtrList<MCEventList, ECBase*> selection;
  if (!GetSelection(selection) || !m_pPerformance) return 0;
  MCCommandList commands;
  auto* edit = static_cast<CCEditData*>(commands.GetCommand(23, RUNTIME_CLASS(CCEditData)));
  int edited = 0;
  for (POSITION pos = selection.GetHeadPosition(); pos;) {
    DCsqNote* note = EngineNoteOf(selection.GetNext(pos));
    if (!note) continue;
    // The item holds the new data that will replace the note's. Only this copy is changed, while
    // the present pitch is still read from the original, so nothing moves until the commands are
    // applied.
    CCEditDataItem* item = edit->EditData(note, 0);
    auto* copy = item ? dynamic_cast<DCsqNote*>(item->GetNewData()) : nullptr;
    // Each note is clamped by itself, so intervals can shrink at the ends: with +5, pitch 120
    // becomes 125 but 125 becomes 127.
    if (!copy) continue;
    // Transposition stops at the ends of the MIDI range.
    copy->ChangeMidiPitch(std::clamp(note->GetNoteOnData().GetDataByte1() + semitones, 0, 127));
    ++edited;
  }
  // Leaving before BeginUndo keeps an empty step out of the undo history.
  if (!edited) return 0;
  CString label = Label(IDS_DRAG_EVENTS, "Drag %s", selection);
  m_flags |= kNeedsRects;
  MCCommandMgr::BeginUndo(m_pPerformance, label);
  commands.SetSynchronous(1);
  commands.Apply(m_pPerformance);
  MCCommandMgr::EndUndo(m_pPerformance);
  if (m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
  return 1;
}

// Moves the selection in time by one grid step, left for a negative direction and right otherwise.
// Returns 0 when nothing can move, and then no undo step is opened.
int CKeystripView::Nudge(int direction) {
  CTypedPtrList<MCEventList, ECBase*> selection;
  if (!m_pFrame || !GetSelection(selection) || !m_pPerformance) return 0;
  const int div = std::max(1, m_pFrame->GetGridDiv());
  // With a GlobalPPQ of 480, say, and a grid division of 4 the step is 120 ticks. A division
  // larger than GlobalPPQ gives 0, which the check below turns into no move.
  LONG step = (LONG)(MCTime::GlobalPPQ / div);
  // To the left the selection stops with its earliest element at time 0:
  // the others keep their distances to it.
  if (direction < 0) {
    LONG earliest = 0;
    bool any = false;
    for (POSITION pos = selection.GetHeadPosition(); pos;) {
      ECBase* element = selection.GetNext(pos);
      // The same test as in the edit loop below, so that the limit comes from just those elements
      // that will move.
      if (!element->GetData(0, 0) || !element->GetTime()) continue;
      const LONG ticks = element->GetTime()->GetTicks(MCTime::GlobalPPQ);
      earliest = any ? std::min(earliest, ticks) : ticks;
      any = true;
    }
    if (!any) return 0;
    // With a step of 120 and the earliest element at 50, all move by 50 and the earliest lands on
    // 0. At the next press the step is 0 and nothing happens.
    step = std::min<LONG>(step, std::max<LONG>(0, earliest));
  }
  if (step <= 0) return 0;
  MCCommandList commands;
  auto* edit = static_cast<CCEditTime*>(commands.GetCommand(29, RUNTIME_CLASS(CCEditTime)));
  int edited = 0;
  for (POSITION pos = selection.GetHeadPosition(); pos;) {
    ECBase* element = selection.GetNext(pos);
    if (!element->GetData(0, 0) || !element->GetTime()) continue;
    MCTime time;
    // The new time is counted from each element's own time with a common step, so off-grid
    // elements stay off the grid by the same amount.
    time.SetTicks(element->GetTime()->GetTicks(MCTime::GlobalPPQ) + (direction < 0 ? -step : step), MCTime::GlobalPPQ);
    edit->EditTime(element, &time);
    ++edited;
  }
  if (!edited) return 0;
  CString label = Label(0, "Nudge %s", selection);
  SetNeedsUpdate();
  MCCommandMgr::BeginUndo(m_pPerformance, label);
  commands.SetSynchronous(1);
  commands.Apply(m_pPerformance);
  MCCommandMgr::EndUndo(m_pPerformance);
  if (m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
  return 1;
}

// Arrow keys that act on a selection return here and do not reach the base class. Delete, and
// arrows without a selection, go on to it.
void CKeystripView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  CTypedPtrList<MCEventList, ECBase*> selection;
  const bool selected = GetSelection(selection) != 0;
  const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
  switch (key) {
    case VK_DELETE: OnEditDelete(); break;
    case VK_UP:
    case VK_DOWN:
      if (ctrl && selected) {
        // A held key may report several presses in one message: a repeat of 3 transposes by three
        // semitones at once. Nudge ignores the count and moves one step per message.
        const int n = (int)std::max(1u, repeat);
        Transpose(key == VK_UP ? n : -n);
        return;
      }
      break;
    case VK_LEFT:
    case VK_RIGHT:
      if (selected) {
        Nudge(key == VK_LEFT ? -1 : 1);
        return;
      }
      break;
    default: break;
  }
  MCStripChartView::OnKeyDown(key, repeat, flags);
}

void CKeystripView::OnLButtonDblClk(UINT flags, CPoint pt) {
  // The inspector, unless a drag is over the view.
  if (m_dragList.IsEmpty())
    if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, ID_EDIT_INSPECTOR);
  MCStripChartView::OnLButtonDblClk(flags, pt);
}

// ---------------------------------------------------------------------------
// Live views and the command handler.

namespace {
// A static inside the function is built on first use, so the map exists whenever the first view
// registers. It holds plain pointers and owns no view: a view must be unregistered before it is
// destroyed.
std::map<uint32_t, CKeystripView*>& LiveViews() {
  static std::map<uint32_t, CKeystripView*> views;
  return views;
}
uint32_t s_nextViewId = 1;
}  // namespace

// Null for an id that is not registered. Drag records and command callbacks carry ids instead of
// pointers, so that a view which has gone is noticed here and not dereferenced.
CKeystripView* CKeystripView::FindLiveView(uint32_t id) {
  auto it = LiveViews().find(id);
  return it == LiveViews().end() ? nullptr : it->second;
}

uint32_t CKeystripView::RegisterLiveView(CKeystripView* view) {
  const uint32_t id = s_nextViewId++;
  LiveViews()[id] = view;
  return id;
}

void CKeystripView::UnregisterLiveView(uint32_t id) { LiveViews().erase(id); }

// The user value is a view id, not a pointer. Phase 0 hands the command list to that view, or
// returns 1 if the view no longer exists; phase 1 is accepted without work, and other phases
// return -1.
int CKeystripView::_OnCommand(ECBase*, int phase, void* commands, void* user) {
  if (phase == 1) return 1;
  if (phase != 0) return -1;
  CKeystripView* view = FindLiveView((uint32_t)(uintptr_t)user);
  if (!view || !commands) return 1;
  return view->OnPrepareCommands(static_cast<MCCommandList*>(commands));
}

// Tells whether the list holds an element this view depends on, stopping at the first one. With
// rectanglesOnly set it only answers; otherwise it also marks the bars, their rectangles and the
// frame's markers for renewal.
int CKeystripView::AffectsView(MCEventList& elements, int rectanglesOnly) {
  bool affects = false;
  for (POSITION pos = elements.GetHeadPosition(); pos && !affects;) {
    auto* element = static_cast<ECBase*>(elements.GetNext(pos));
    const int id = element->GetEventId();
    if (id == 37 || id == 66)
      affects = true;
    else if (id == 59)
      if (auto* text = dynamic_cast<ECText*>(element)) {
        const int type = text->GetTextType();
        affects = type == 5 || type == 6 || type == 14 || type == 15;
      }
  }
  if (affects && !rectanglesOnly) {
    m_options |= kNeedsBars;
    m_flags |= kNeedsRects;
    if (m_pFrame) m_pFrame->m_bMarkersDirty = 1;
  }
  return affects ? 1 : 0;
}

// Looks through a command list and marks what the view must renew. Adding and removing change the
// set of bars, edits change only their rectangles, and a copy made during a drag gets the drag
// record.
int CKeystripView::OnPrepareCommands(MCCommandList* commands) {
  for (POSITION pos = commands->GetHeadPosition(); pos;) {
    CCBase* command = commands->GetNextCommand(pos);
    MCEventList elements;
    switch (command->GetCommandId()) {
      case 0:
        if (auto* add = dynamic_cast<CCAdd*>(command)) {
          add->GetAddEvents(elements);
          AffectsView(elements, 0);
        }
        break;
      case 36:
        if (auto* remove = dynamic_cast<CCRemove*>(command)) {
          remove->GetRemoveEvents(elements);
          AffectsView(elements, 0);
        }
        break;
      case 5:
      case 6:
      case 11:
      case 18:
      case 40:
      case 41:
      case 42:
      case 38401:
        if (m_pFrame) m_pFrame->m_bMeasuresDirty = 1;
        break;
      case 23:
      case 24:
      case 29:
        if (auto* edit = dynamic_cast<CCEdit*>(command)) {
          // An edit leaves the same elements in place, so AffectsView is asked with 1 and the list
          // of bars is not rebuilt.
          edit->GetEditEvents(elements);
          if (AffectsView(elements, 1)) m_flags |= kNeedsRects;
        }
        break;
      case 38400: m_flags |= kNeedsRects; break;
      case 16:
      case 19:
        // SetDragInfo does nothing unless this view is dragging, so an ordinary copy carries no
        // record.
        if (auto* copy = dynamic_cast<CCCopy*>(command)) SetDragInfo(copy);
        break;
      default: break;
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// The drag record and insertion.

namespace {
// Lowest byte first, whatever the byte order of the machine: 0x12345678 is stored as 78 56 34 12.
void PutLE(BYTE* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = (BYTE)(v >> (8 * i));
}
uint32_t GetLE(const BYTE* in) {
  return (uint32_t)in[0] | ((uint32_t)in[1] << 8) | ((uint32_t)in[2] << 16) | ((uint32_t)in[3] << 24);
}
}  // namespace

// Writes nine fields of four bytes, 36 in all. Unpack reads them by position, so a change of order
// or number must be made in both, and in kSize.
void KeystripDragRecord::Pack(BYTE out[kSize]) const {
  const uint32_t fields[9] = {(uint32_t)rect.left,
                              (uint32_t)rect.top,
                              (uint32_t)rect.right,
                              (uint32_t)rect.bottom,
                              (uint32_t)grab.x,
                              (uint32_t)grab.y,
                              viewId,
                              (uint32_t)resizing,
                              (uint32_t)inserting};
  for (int i = 0; i < 9; ++i) PutLE(out + 4 * i, fields[i]);
}

BOOL KeystripDragRecord::Unpack(const void* data, int size) {
  // A block of another size is refused before a field is written, so the record keeps its former
  // values.
  if (!data || size != kSize) return FALSE;
  const BYTE* in = static_cast<const BYTE*>(data);
  // The signed cast brings negative coordinates back: -1 is stored as four FF bytes and read as
  // -1.
  auto at = [in](int i) { return (int32_t)GetLE(in + 4 * i); };
  rect.SetRect(at(0), at(1), at(2), at(3));
  grab = CPoint(at(4), at(5));
  // Byte 24 is field 6. It is read without the signed cast because view ids are unsigned.
  viewId = GetLE(in + 24);
  resizing = at(7);
  inserting = at(8);
  return TRUE;
}

// Fails when the data carries no record under this view's code; OnDragEnter then refuses the drag.
BOOL KeystripDragRecord::Read(MCOleDataInfo* info) {
  void* data = nullptr;
  int size = 0;
  if (!info || !info->GetInfo(kKeystripViewCode, data, size)) return FALSE;
  return Unpack(data, size);
}

// Sets rect to the smallest rectangle around the bars and returns 0 if there is none with an area.
// Elements without a bar rectangle are skipped. Bars at (0,10)-(20,18) and (30,26)-(50,34) give
// (0,10)-(50,34).
int CKeystripView::GetEventsRect(CTypedPtrList<MCEventList, ECBase*>& list, CRect& rect) {
  rect.SetRectEmpty();
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    auto* data = dynamic_cast<DCprRect*>(list.GetNext(pos)->GetData(kKeystripViewCode, 0));
    if (!data) continue;
    CRect r;
    data->GetRect(r);
    if (rect.IsRectEmpty())
      rect = r;
    else
      rect.UnionRect(&rect, &r);
  }
  return rect.IsRectEmpty() ? 0 : 1;
}

// Called from OnPrepareCommands while DoDrag applies its copy command. The rectangle stored here
// is the one PlaceDragList later subtracts from the pointer's place to find the shift.
void CKeystripView::SetDragInfo(CCCopy* command) {
  if (!command || !(m_flags & kDragging)) return;
  KeystripDragRecord record;
  CTypedPtrList<MCEventList, ECBase*> events;
  for (POSITION pos = command->GetEvents().GetHeadPosition(); pos;)
    events.AddTail(static_cast<ECBase*>(command->GetEvents().GetNext(pos)));
  GetEventsRect(events, record.rect);
  if (::GetFocus() == m_hWnd) record.grab = m_ptGrabOffset;
  record.viewId = m_nViewId;
  record.resizing = (m_flags & kResizing) ? 1 : 0;
  record.inserting = (m_options & kInserting) ? 1 : 0;
  BYTE bytes[KeystripDragRecord::kSize];
  record.Pack(bytes);
  command->CopyInfo(kKeystripViewCode, bytes, KeystripDragRecord::kSize);
}

// Changes the caller's list: notes of zero duration are taken out of it, and elements other than
// kind 37 are left alone.
void CKeystripView::PrepareEvents(CTypedPtrList<MCEventList, ECBase*>& list) {
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    // GetNext moves pos on, so the place of the current element is kept for RemoveAt, and the walk
    // can go on after the removal.
    POSITION here = pos;
    ECBase* element = list.GetNext(pos);
    if (element->GetEventId() != 37) continue;
    if (element->GetDuration() && *element->GetDuration() == MCTime::TimeZero()) {
      list.RemoveAt(here);
      continue;
    }
    // Dots (20) and accidentals (1) do not travel with a dropped note.
    CTypedPtrList<MCEventList, ECBase*>* children = element->GetChildren();
    if (!children) continue;
    // The children are collected first and removed afterwards, because removing one during the
    // walk could invalidate the position c.
    std::vector<ECBase*> gone;
    for (POSITION c = children->GetHeadPosition(); c;) {
      ECBase* child = children->GetNext(c);
      if (child->GetEventId() == 20 || child->GetEventId() == 1) gone.push_back(child);
    }
    for (ECBase* child : gone) element->RemoveChild(child, 0);
  }
}

// Shifts the whole list so that its top left corner lies at point, then adds the notes to their
// measures with one command. Returns the number added. The caller provides the undo step, as
// OnDrop does.
int CKeystripView::InsertEvents(CTypedPtrList<MCEventList, ECBase*>& list, CPoint& point) {
  if (list.IsEmpty() || !m_pFrame || !m_pPerformance || !m_pFrame->m_pConductor) return 0;
  PrepareEvents(list);
  CRect all;
  if (!GetEventsRect(list, all)) return 0;
  // With the corner at (100,40) and point at (130,56), each bar moves by (30,16): x gives the new
  // time and y the new pitch.
  const CPoint d = point - all.TopLeft();
  auto* add = new CCAdd;
  add->Ref();
  int added = 0;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* element = list.GetNext(pos);
    auto* data = dynamic_cast<DCprRect*>(element->GetData(kKeystripViewCode, 0));
    if (!data) continue;
    CRect r;
    data->GetRect(r);
    r.OffsetRect(d);
    data->SetRect(r);
    // One unit below the top edge lies inside the row, not on the border with the row above.
    const int note = VPtoNOTE(r.top + 1);
    auto* engine = dynamic_cast<DCsqNote*>(element->GetData(0, 0));
    const int velocity =
        engine ? engine->GetNoteOnData().GetDataByte2() : LoadIntPreference("Sequencer\\Midi", "DefaultVelocity", 100);
    FCMidi midi;
    // A note-on message with the status in the lowest byte, then pitch, then velocity: pitch 60
    // and velocity 100 give 0x643C90.
    midi.SetValue(0x90u | ((DWORD)(note & 0x7F) << 8) | ((DWORD)(velocity & 0x7F) << 16));
    MCTime time = element->GetTime() ? *element->GetTime() : MCTime::TimeZero();
    // Without a sideways shift the note keeps its exact time; converting it back from a bar
    // position could round it. CountInsertable uses the same rule, so both look for the measure at
    // the same time.
    if (d.x != 0) time = VPtoTIME(r.left);
    // A note where its track has no measure would reach the add command
    // without a parent: it is left out.
    ECMeasure* measure = m_pFrame->m_pConductor->GetMeasure(m_pFrame->m_nTrack, time, 1, 1);
    if (!measure) continue;
    if (d.x != 0) element->SetTime(&time);
    element->SetVoiceTrack(m_pFrame->m_nVoice == 14 ? 0 : m_pFrame->m_nVoice, m_pFrame->m_nTrack);
    add->Add(element, measure, midi);
    ++added;
  }
  if (added) {
    add->SetSynchronous(1);
    add->Apply(m_pPerformance);
  }
  // Pairs with the Ref after creation, which keeps the command alive through Apply, and also
  // releases a command that was never applied.
  add->Unref(1);
  return added;
}
