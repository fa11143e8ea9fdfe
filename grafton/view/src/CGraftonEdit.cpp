// The notation view's editing of the score as lists of elements: inserting
// a list at a point through the tools of the elements' kinds, removing a
// list through remove commands, and the Edit commands (cut, copy, paste,
// delete, select all) built on them.
#include <map>

#include "grafton/CAutoNote.h"
#include "grafton/CCsvCommands.h"
#include "grafton/CFrameCursor.h"
#include "grafton/CGrafton.h"
#include "grafton/CMusicCursor.h"
#include "grafton/CNoteCursor.h"
#include "grafton/DCsvBase.h"
#include "grafton/InsertAnchor.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/states/SCBase.h"
#include "kernwood/transfer/CCCopy.h"
#include "kernwood/transfer/MCClipFormat.h"
#include "sequencer/DCsqData.h"

namespace {

enum : int {
  kFrameId = 25,
  kGraceId = 27,
  kMeasureId = 32,
  kNoteId = 37,
  kRestId = 51,
  kTextId = 59,
  kTieId = 60,
  kTupletId = 66,
};
// The view's flag: a drop is being inserted (keys then follow the drop).
enum : WORD { kFlagDropping = 0x0040 };

DCsvBase* DisplayOf(ECBase* event) { return event ? dynamic_cast<DCsvBase*>(event->GetData(2, 0)) : nullptr; }

int HasParentOfKind(ECBase* event, int id) {
  CTypedPtrList<MCEventList, ECBase*>& parents = event->GetParents();
  for (POSITION pos = parents.GetHeadPosition(); pos;) {
    ECBase* parent = parents.GetNext(pos);
    if (parent && parent->GetEventId() == id) return 1;
  }
  return 0;
}

// The key number a note sounds, from its engine data; -1 without.
int KeyOf(ECBase* note) {
  auto* data = note ? dynamic_cast<DCsqMidi*>(note->GetData(0, 0)) : nullptr;
  return data ? data->GetMidiData().GetDataByte1() : -1;
}

int IsNormalTime(const MCTime* time) { return time && time->GetMode() != MCTime::kBarPulseTick; }

// Texts that travel: plain, marker, cue point, rehearsal number and letter.
int IsCopiedText(ECBase* event) {
  auto* text = dynamic_cast<ECText*>(event);
  if (!text) return 0;
  switch (text->GetTextType()) {
    case 0:
    case 5:
    case 6:
    case 14:
    case 15: return 1;
    default: return 0;
  }
}

CString Label(UINT id, int eventType) {
  CString format, label;
  format.LoadString(id);
  label.Format(format, (const char*)GetEventString(eventType));
  return label;
}

// The two copy filters share the walk; dragged leaves out more.
int CopyEvents(MCEventList* source, MCEventList* out, int dragged) {
  if (!source || !out) return 0;
  std::map<ECBase*, ECBase*> tuplets;
  for (POSITION pos = source->GetHeadPosition(); pos;) {
    ECBase* event = static_cast<ECBase*>(source->GetNext(pos));
    if (!event) continue;
    const int id = event->GetEventId();
    switch (id) {
      case 2:
      case 5:
      case 7:
      case 8:
      case 20:
      case 26:
      case 31:
      case 32:
      case 44:
      case kRestId:
      case 54:
      case kTieId:
      case kTupletId: continue;
      case kTextId:
        if (!IsCopiedText(event)) continue;
        break;
      case 30:
      case 33:
        if (dragged) continue;
        break;
      case 14:
      case 29:
        if (dragged) {
          MCTime* time = event->GetTime();
          if (!time || *time <= MCTime::TimeZero()) continue;
        }
        break;
      default: break;
    }
    ECBase* tuplet = id == kNoteId ? event->GetAncestor(kTupletId, 2) : nullptr;
    if (!tuplet) {
      out->AddTail(event);
      continue;
    }
    ECBase*& copy = tuplets[tuplet];
    if (!copy) {
      copy = CCCopy::DoCopyEvent(tuplet, nullptr);
      if (!copy) {
        tuplets.erase(tuplet);
        continue;
      }
      copy->Ref();
      copy->RemoveChildren(1);
      out->AddTail(copy);
      copy->Unref(1);
    }
    if (ECBase* note = CCCopy::DoCopyEvent(event, nullptr)) {
      note->Ref();
      copy->AddChild(note, 1);
      note->Unref(1);
    }
  }
  // A lone note of a tuplet carries the tuplet's time.
  for (auto& entry : tuplets) {
    CTypedPtrList<MCEventList, ECBase*>* children = entry.second->GetChildren();
    if (children && children->GetCount() == 1) children->GetHead()->SetTime(entry.second->GetTime());
  }
  return out->IsEmpty() ? 0 : 1;
}

// The point at the start of the earliest measure of the list; point is left
// alone without a notated measure.
void MeasurePastePoint(CTypedPtrList<MCEventList, ECBase*>& list, int layout, CPoint& point) {
  ECBase* first = nullptr;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* e = list.GetNext(pos);
    if (!e || e->GetEventId() != kMeasureId || !DisplayOf(e) || !e->GetTime()) continue;
    if (!first || *e->GetTime() < *first->GetTime()) first = e;
  }
  if (!first) return;
  CRect frame;
  DisplayOf(first)->GetVirtualFrame((BYTE)layout, &frame, 0, 0, 0);
  frame.NormalizeRect();
  if (frame.IsRectEmpty()) return;
  // A little into the measure, just above its staff's top line: paper the
  // insert tools take as the measure's start.
  point = CPoint(std::min<LONG>(frame.left + 300, frame.CenterPoint().x),
                 DisplayOf(first)->GetPosition((BYTE)layout, 1, 0, 0).y - 100);
}

// Puts what may be copied of the document's selection on the clipboard;
// copied receives it (tuplet copies included). 0 when nothing went.
int CopySelection(CGrafton* view, MCEventList* copied) {
  MCOpusDoc* document = view->GetDocument();
  if (!document || !view->GetBaseEvent()) return 0;
  if (!CGrafton::CopySelectedEvents(&document->GetSelection(), copied)) return 0;
  auto* copy = new CCCopy;
  copy->SetSynchronous(1);
  copy->SetDocument(document);
  copy->CopyEvents(copied);
  copy->Apply(view->GetBaseEvent());
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Placement.

void InsertAnchor::Add(ECBase* event) {
  if (!event) return;
  if (MCTime* t = event->GetTime()) {
    if (time == MCTime::TimeNull() || *t < time) time = *t;
  }
  const int id = event->GetEventId();
  if (id == kNoteId || id == kGraceId) {
    if (pitch == -1) pitch = KeyOf(event);
    if (voice == -1) voice = event->GetVoice();
  }
  if (DCsvBase* data = DisplayOf(event)) {
    const CPoint p = data->GetPosition((BYTE)layout, 1, 0, 0);
    if (rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0) {
      rect.SetRect(p.x, p.y, p.x, p.y);
    } else if (id == kFrameId) {
      rect.left = std::min<LONG>(rect.left, p.x);
      rect.right = std::max<LONG>(rect.right, p.x);
      rect.bottom = std::min<LONG>(rect.bottom, p.y);
      rect.top = std::max<LONG>(rect.top, p.y);
    }
  }
}

void InsertAnchor::AddList(MCEventList* list) {
  for (POSITION pos = list ? list->GetHeadPosition() : nullptr; pos;) Add(static_cast<ECBase*>(list->GetNext(pos)));
}

void InsertOffset::Measure(const InsertAnchor& anchor, ECBase* event) {
  if (!event) return;
  MCTime* t = event->GetTime();
  if (IsNormalTime(t) && IsNormalTime(&anchor.time) && !(anchor.time == MCTime::TimeNull())) time = *t - anchor.time;
  const int id = event->GetEventId();
  if (id == kNoteId || id == kGraceId) {
    const int key = KeyOf(event);
    pitch = key >= 0 && anchor.pitch >= 0 ? key - anchor.pitch : 0;
    voice = anchor.voice >= 0 ? event->GetVoice() - anchor.voice : 0;
  }
  if (DCsvBase* data = DisplayOf(event)) {
    const CPoint p = data->GetPosition((BYTE)anchor.layout, 1, 0, 0);
    x = p.x - anchor.rect.left;
    y = p.y - anchor.rect.top;
  }
}

// ---------------------------------------------------------------------------
// Inserting and removing.

int CGrafton::InsertEvents(CTypedPtrList<MCEventList, ECBase*>* list, CPoint point) {
  if (!list || list->IsEmpty()) return 0;
  // The tools take device points.
  if (m_hWnd) {
    CClientDC dc(this);
    OnPrepareDC(&dc, nullptr);
    VPtoDP(&dc, &point, 1);
  }
  if (m_pAutoNote) m_pAutoNote->PrepareEventList(*list);
  InsertAnchor anchor;
  anchor.layout = std::max(0, GetSelectedLayoutIndex());
  anchor.AddList(list);
  MCCommandList commands;
  CMusicCursor* tool = nullptr;
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    ECBase* event = list->GetNext(pos);
    if (!event) continue;
    const int id = event->GetEventId();
    if (!tool || !tool->CanAccept(id)) {
      delete tool;
      tool = CreateMusicCursor(1502, event);
      if (auto* frame = dynamic_cast<CFrameCursor*>(tool)) {
        auto* current = dynamic_cast<CFrameCursor*>(m_pCursor);
        if (current && current->CanAccept(kFrameId)) {
          frame->SetSize(current->GetSize());
          frame->SetHotSpot(current->GetHotSpot());
        }
      } else if (auto* note = dynamic_cast<CNoteCursor*>(tool); note && id == kNoteId) {
        note->SetFollow(0);
      }
    }
    // What is not placed leaves the list too: the caller selects the list
    // as what was inserted.
    int placed = 0;
    if (tool) {
      InsertOffset offset;
      offset.Measure(anchor, event);
      if (!(m_wFlags & kFlagDropping)) offset.pitch = -1;
      offset.voice = -1;
      CPoint p = point;
      placed = tool->OnMouseMove(&p) && tool->Move(&offset) && tool->Apply(event, &commands);
    }
    if (!placed) list->RemoveEvent(event);
  }
  delete tool;
  if (!commands.IsEmpty()) {
    commands.SetSynchronous(1);
    commands.Apply(m_pPerformance);
  }
  return 1;
}

int CGrafton::InsertEvent(ECBase* event, CPoint point) {
  if (!event) return 0;
  CTypedPtrList<MCEventList, ECBase*> list;
  list.AddTail(event);
  return InsertEvents(&list, point);
}

void CGrafton::RemoveEvents(CTypedPtrList<MCEventList, ECBase*>* list) {
  if (!list || list->IsEmpty() || !m_pPerformance) return;
  // A working copy: the caller's list may be the selection, which the
  // clearing below empties.
  CTypedPtrList<MCEventList, ECBase*> events;
  events.AddEvents(list, 0);
  events.ReplaceMirrors(1);
  MCCommandList commands;
  if (!BuildRemoveCommands(&events, commands)) return;
  if (m_pAutoNote) m_pAutoNote->PrepareEventList(events);
  auto* clear = new SCSelection(1700);
  if (m_hWnd) clear->SetFocusWnd(m_hWnd);
  clear->Apply(m_pPerformance);
  commands.SetSynchronous(1);
  commands.Apply(m_pPerformance);
}

void CGrafton::RemoveEvent(ECBase* event) {
  if (!event) return;
  CTypedPtrList<MCEventList, ECBase*> list;
  list.AddTail(event);
  RemoveEvents(&list);
}

// ---------------------------------------------------------------------------
// The shared routines.

int CGrafton::BuildRemoveCommands(MCEventList* list, MCCommandList& commands) {
  if (!list) return 0;
  MCEventList events;
  events.AddEvents(list, 0);
  events.CollapseToAncestors();
  // What the shared removal does not know: ties split their chains and the
  // hidden notes that tie chains hold stay. A tuplet goes with its notes, as
  // the erase tool offers it.
  MCEventList rest;
  for (POSITION pos = events.GetHeadPosition(); pos;) {
    ECBase* event = static_cast<ECBase*>(events.GetNext(pos));
    if (!event) continue;
    switch (event->GetEventId()) {
      case kTieId:
        if (auto* tie = dynamic_cast<ECTie*>(event)) commands.AddTail(new CCsvRemoveTie(tie));
        break;
      case kNoteId: {
        MCTime* duration = event->GetDuration();
        if (duration && *duration == MCTime::TimeZero() && HasParentOfKind(event, kTieId)) break;
        rest.AddTail(event);
        break;
      }
      default: rest.AddTail(event); break;
    }
  }
  ConfigureRemove(&rest, commands);
  return commands.IsEmpty() ? 0 : 1;
}

int CGrafton::CopySelectedEvents(MCEventList* source, MCEventList* out) { return CopyEvents(source, out, 0); }

int CGrafton::CopyDraggedEvents(MCEventList* source, MCEventList* out) { return CopyEvents(source, out, 1); }

void CGrafton::RemoveOrphanParents(MCEventList* list) {
  for (POSITION pos = list ? list->GetHeadPosition() : nullptr; pos;) {
    ECBase* event = static_cast<ECBase*>(list->GetNext(pos));
    if (!event || !event->GetParents().IsEmpty()) continue;
    event->Ref();
    event->RemoveChildren(1);
    event->Unref(1);
  }
}

// ---------------------------------------------------------------------------
// Edit commands.

void CGrafton::OnUpdateEditCut(CCmdUI* ui) {
  MCOpusDoc* document = GetDocument();
  ui->Enable(document && !document->GetSelection().IsEmpty());
}

void CGrafton::OnUpdateEditCopy(CCmdUI* ui) { OnUpdateEditCut(ui); }

void CGrafton::OnUpdateEditDelete(CCmdUI* ui) { OnUpdateEditCut(ui); }

void CGrafton::OnUpdateEditPaste(CCmdUI* ui) {
  ui->Enable(CCPaste::ClipboardHasFormat(MCClipFormat("Talvoro Music Data"), 0) ? TRUE : FALSE);
}

void CGrafton::OnUpdateEditSelectAll(CCmdUI* ui) { ui->Enable(GetDocument() ? TRUE : FALSE); }

void CGrafton::OnEditCopy() {
  CTypedPtrList<MCEventList, ECBase*> copied;
  CopySelection(this, &copied);
  RemoveOrphanParents(&copied);
}

void CGrafton::OnEditCut() {
  MCOpusDoc* document = GetDocument();
  if (!document || !m_pPerformance || document->GetSelection().IsEmpty()) return;
  CTypedPtrList<MCEventList, ECBase*> copied;
  CopySelection(this, &copied);
  // What goes is what went onto the clipboard: the originals of the copied
  // tuplet notes in place of their copies; what stayed off it stays.
  CTypedPtrList<MCEventList, ECBase*> cut;
  CTypedPtrList<MCEventList, ECBase*>& selection = document->GetSelection();
  for (POSITION pos = selection.GetHeadPosition(); pos;) {
    ECBase* event = selection.GetNext(pos);
    if (!event) continue;
    int kept = 0;
    for (POSITION c = copied.GetHeadPosition(); c && !kept;) kept = copied.GetNext(c) == event;
    if (kept || (event->GetEventId() == kNoteId && event->GetAncestor(kTupletId, 2))) cut.AddTail(event);
  }
  RemoveOrphanParents(&copied);
  if (cut.IsEmpty()) return;
  MCCommandMgr::BeginUndo(m_pPerformance, Label(14098, selection.GetEventType()));
  RemoveEvents(&cut);
  MCCommandMgr::EndUndo(m_pPerformance);
  document->SetModifiedFlag(TRUE);
}

void CGrafton::OnEditPaste() {
  MCOpusDoc* document = GetDocument();
  if (!document || !m_pPerformance) return;
  CPoint point = m_pCursor ? m_pCursor->GetPoint() : CPoint(0, 0);
  // Whole measures chosen (a click on a measure keeps no point): the paste
  // goes to the first of them.
  MeasurePastePoint(document->GetSelection(), std::max(0, GetSelectedLayoutIndex()), point);
  // The clipboard first: the selection goes only for something to put in
  // its place, in the paste's own step.
  auto* paste = new CCPaste;
  paste->Ref();
  paste->SetSynchronous(1);
  paste->SetDocument(document);
  paste->Apply(m_pPerformance);
  CTypedPtrList<MCEventList, ECBase*> pasted;
  pasted.AddEvents(&paste->GetEvents(), 0);
  if (!pasted.IsEmpty()) {
    MCCommandMgr::BeginUndo(m_pPerformance, Label(14099, pasted.GetEventType()));
    RemoveEvents(&document->GetSelection());
    InsertEvents(&pasted, point);
    MCCommandMgr::EndUndo(m_pPerformance);
    document->SetModifiedFlag(TRUE);
  }
  // Read trees that did not go in are taken apart, or parent and children
  // would keep each other.
  RemoveOrphanParents(&paste->GetEvents());
  paste->Unref(1);
}

void CGrafton::OnEditDelete() {
  MCOpusDoc* document = GetDocument();
  if (!document || !m_pPerformance || document->GetSelection().IsEmpty()) return;
  const int type = document->GetSelection().GetEventType();
  // Rests come back by themselves wherever notes leave room: no step.
  if (type == kRestId) {
    MCCommandMgr::BeginNotify(m_pPerformance);
    RemoveEvents(&document->GetSelection());
    MCCommandMgr::EndNotify(m_pPerformance);
  } else {
    MCCommandMgr::BeginUndo(m_pPerformance, Label(14100, type));
    RemoveEvents(&document->GetSelection());
    MCCommandMgr::EndUndo(m_pPerformance);
  }
  document->SetModifiedFlag(TRUE);
}

void CGrafton::OnEditSelectAll() {
  if (!m_pPerformance) return;
  switch (SCMode::GetMode()) {
    case 1500:
    case 1502:
    case 1503: break;
    default: return;
  }
  ACFindEvents find(1);
  find.AddEvtType(kNoteId);
  find.Apply(m_pPerformance);
  FilterSelection(find.GetEvents());
  auto* select = new SCSelection(1701, &find.GetEvents());
  if (m_hWnd) select->SetFocusWnd(m_hWnd);
  select->Apply(m_pPerformance);
}
