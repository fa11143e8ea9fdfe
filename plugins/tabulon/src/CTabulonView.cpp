/*
 * Shows a performance's events in a list that fills the view, and keeps its rows in step with
 * commands run on the performance. A command handler sorts the touched events of a batch into
 * added, edited and removed lists without changing rows itself. OnUpdate later empties those lists
 * into the event list when hint 500 arrives, and passes selection states on to the rows. Delete
 * and Select All take the opposite way: they apply a command list or a selection state to the
 * performance instead of changing rows directly.
 */
#include "tabulon/CTabulonView.h"

#include <memory>
#include <vector>

#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "sequencer/CCSequencer.h"
#include "tabulon/TabulonIds.h"

IMPLEMENT_DYNCREATE(CTabulonView, CView)

BEGIN_MESSAGE_MAP(CTabulonView, CView)
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_COMMAND(ID_EDIT_DELETE, OnEditDelete)
ON_UPDATE_COMMAND_UI(ID_EDIT_DELETE, OnUpdateEditDelete)
ON_COMMAND(ID_EDIT_SELECT_ALL, OnEditSelectAll)
ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, OnUpdateEditSelectAll)
END_MESSAGE_MAP()

namespace {
// The kinds that have rows.
bool KindHasRow(int k) { return k == 18 || k == 21 || k == 37 || k == 43 || k == 45 || k == 49 || k == 56 || k == 57; }

// The performance keeps its handlers until the document closes, and a view
// may go first (its window closed alone): the handler reaches the view through
// a slot that the view empties when it goes.
struct HandlerSlot {
  CTabulonView* view;
};
// Slots are held by pointer so that their addresses survive growth of the vector, since the
// performance keeps the raw address. They are not erased when a view goes, so a late call still
// finds a slot, with a null view.
std::vector<std::unique_ptr<HandlerSlot>>& Slots() {
  static std::vector<std::unique_ptr<HandlerSlot>> slots;
  return slots;
}
}  // namespace

CTabulonView::~CTabulonView() {
  if (m_pSlot) static_cast<HandlerSlot*>(m_pSlot)->view = nullptr;
}

BOOL CTabulonView::Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                          CCreateContext* context) {
  if (!CView::Create(cls, name, style, rect, parent, id, context)) return FALSE;
  return m_list.Create(0x50000009, CRect(0, 0, 100, 100), this, 0);
}

void CTabulonView::TileViews(int redraw) {
  // A size message can come while the view's own window is being created, before the list has one.
  if (!m_list.m_hWnd) return;
  CRect r;
  GetClientRect(&r);
  m_list.MoveWindow(&r, redraw);
}

void CTabulonView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  TileViews(TRUE);
}

void CTabulonView::OnSetFocus(CWnd*) {
  // The view has no input of its own, so keys go to the list.
  if (m_list.m_hWnd) m_list.SetFocus();
}

// Binds the view and its list to a document, or releases both on null. It can be called repeatedly
// with the same document: m_bHandler stays set even after a null document, so a view registers its
// handler at most once and does not collect events twice.
void CTabulonView::SetDocument(MCOpusDoc* doc) {
  if (doc) {
    if (!m_pDoc && !m_bHandler) {
      if (ECPerformance* perf = doc->GetBaseEvent()) {
        Slots().push_back(std::make_unique<HandlerSlot>(HandlerSlot{this}));
        m_pSlot = Slots().back().get();
        perf->AddCommandHandler(&CTabulonView::_OnCommand, m_pSlot);
        m_bHandler = true;
      }
    }
    m_pDoc = doc;
    m_pPerf = doc->GetBaseEvent();
    m_pConductor = m_pPerf ? m_pPerf->GetConductor() : nullptr;
  } else {
    m_pDoc = nullptr;
    m_pPerf = nullptr;
    m_pConductor = nullptr;
  }
  m_list.SetDocument(doc);
}

void CTabulonView::OnUpdate(CView*, LPARAM hint, CObject* object) {
  auto* state = reinterpret_cast<SCBase*>(object);
  // An update without a state object carries no detail, so the whole list is bound again.
  if (!state) {
    SetDocument(dynamic_cast<MCOpusDoc*>(GetDocument()));
    return;
  }
  switch ((int)hint) {
    // Additions go first, so that new parents are known when the edits look for theirs. Removals
    // go last, so an event that is in both lists does not keep its row.
    case 500:
      FinishAdd();
      FinishEdit();
      FinishRemove();
      break;
    case 1300:
    case 1301: SetDocument(dynamic_cast<MCOpusDoc*>(GetDocument())); break;
    case 1303: SetDocument(nullptr); break;
    case 1700:
    case 1701:
    case 1702:
    case 1703:
    case 1704:
      if (auto* sel = dynamic_cast<SCSelection*>(state)) {
        m_list.SelectEvents(sel->GetEvents(3), 0);
        m_list.SelectEvents(sel->GetEvents(2), 1);
      }
      break;
    default: break;
  }
}

// Called by the performance with a command batch; user is the slot, not the view. Phase 0 collects
// what remove commands take out, phase 1 what the other commands added or changed. Other phases
// return -1.
int CTabulonView::_OnCommand(ECBase*, int phase, void* data, void* user) {
  CTabulonView* view = user ? static_cast<HandlerSlot*>(user)->view : nullptr;
  auto* commands = static_cast<MCCommandList*>(data);
  // A view that is gone passes: the batch goes on without it.
  if (!view || !commands) return 1;
  if (phase != 0 && phase != 1) return -1;
  for (POSITION pos = commands->GetHeadPosition(); pos;) {
    CCBase* command = commands->GetNextCommand(pos);
    if (!command) continue;
    const int id = command->GetCommandId();
    if (phase == 0) {
      if (id == 36 || id == 38 || id == 40 || id == 42)
        if (auto* remove = dynamic_cast<CCRemove*>(command)) remove->GetRemoveEvents(view->m_removed);
      continue;
    }
    switch (id) {
      case 0:
      case 2:
      case 3:
      case 7:
      case 8:
      case 9:
      case 10:
        if (auto* add = dynamic_cast<CCAdd*>(command)) add->GetAddEvents(view->m_added);
        break;
      // Command 5 is not asked for its events; the parents already listed are queued, and
      // FinishAdd hands them to AddParentEvents again.
      case 5: {
        auto& parents = view->m_list.GetParentEvents();
        for (POSITION p = parents.GetHeadPosition(); p;) {
          ECBase* e = (ECBase*)parents.GetNext(p);
          if (e->GetEventId() == 44 || e->GetEventId() == 55) view->m_added.AddTail(e);
        }
        break;
      }
      case 21:
      case 23:
      case 24:
        if (auto* edit = dynamic_cast<CCEdit*>(command)) edit->GetEditEvents(view->m_edited);
        break;
      case 29:
        if (auto* edit = dynamic_cast<CCEditTime*>(command)) {
          for (POSITION p = edit->GetEditList().GetHeadPosition(); p;) {
            auto* item = static_cast<CCEditTimeItem*>(edit->GetEditList().GetNext(p));
            if (!item || !item->GetEvent()) continue;
            ECBase* e = item->GetEvent();
            ECBase* parent = item->GetNewParent();
            // No new parent means that the event stayed where it was. A move to a listed parent
            // counts as an edit, and FinishEdit adds a row if there was none; a move to a parent
            // outside the list counts as a removal.
            if (!parent) {
              view->m_edited.AddTail(e);
            } else if (view->m_list.FindParentEvent(parent)) {
              const int k = e->GetEventId();
              if (k == 18 || k == 21 || k == 37 || k == 43 || k == 45 || k == 49 || k == 56 || k == 57)
                view->m_edited.AddTail(e);
            } else {
              view->m_removed.AddTail(e);
            }
          }
        }
        break;
      case 38144:
        if (auto* patch = dynamic_cast<CCEditPatch*>(command)) patch->GetEditEvents(view->m_edited);
        break;
      default: break;
    }
  }
  return 1;
}

// Works in two passes: new parents of kinds 44 and 55 are registered first, because the second
// pass accepts an event only if its parent is in the list.
void CTabulonView::FinishAdd() {
  if (m_added.IsEmpty()) return;
  CTypedPtrList<MCEventList, ECBase*> parents;
  for (POSITION pos = m_added.GetHeadPosition(); pos;) {
    ECBase* e = (ECBase*)m_added.GetNext(pos);
    if (e->GetEventId() == 44 || e->GetEventId() == 55) parents.AddTail(e);
  }
  if (!parents.IsEmpty()) m_list.AddParentEvents(&parents);
  for (POSITION pos = m_added.GetHeadPosition(); pos;) {
    ECBase* e = (ECBase*)m_added.GetNext(pos);
    const int k = e->GetEventId();
    // The FindEvent test prevents a second row for an event that already has one, for instance
    // when it was queued twice.
    if (KindHasRow(k) && m_list.FindParentEvent(e) && m_list.FindEvent(e) < 0) m_list.AddEventInPlace(e);
  }
  m_added.RemoveAll();
}

void CTabulonView::FinishEdit() {
  if (m_edited.IsEmpty()) return;
  for (POSITION pos = m_edited.GetHeadPosition(); pos;) {
    ECBase* e = (ECBase*)m_edited.GetNext(pos);
    // Looked up afresh for each event, because an earlier turn of the loop may have added, removed
    // or moved rows.
    const int row = m_list.FindEvent(e);
    if (row >= 0 && e->GetParents().IsEmpty()) {
      // Taken out by the edit (a program change made by a patch edit, undone).
      m_list.RemoveEvent(e);
    } else if (row >= 0) {
      m_list.UpdateEvent(e, row);
    } else if (KindHasRow(e->GetEventId()) && !e->GetParents().IsEmpty() && m_list.FindParentEvent(e)) {
      // Made by the edit (a patch edit adds a program change where none was).
      m_list.AddEventInPlace(e);
    }
  }
  m_edited.RemoveAll();
}

void CTabulonView::FinishRemove() {
  if (m_removed.IsEmpty()) return;
  // The collected events can be rows or parents, so the same list goes to both calls.
  m_list.RemoveEvents(&m_removed);
  m_list.RemoveParentEvents(&m_removed);
  m_removed.RemoveAll();
}

// Builds the remove commands first and returns before BeginUndo if there are none, so a failed
// delete leaves no undo entry. The rows are not touched here; they go when the handler's collected
// events reach FinishRemove.
void CTabulonView::OnEditDelete() {
  if (!m_pPerf) return;
  CTypedPtrList<MCEventList, ECBase*> events;
  if (!m_list.GetSelectedEvents(events)) return;
  MCCommandList commands;
  if (!ConfigureRemove(&events, commands) || commands.IsEmpty()) return;
  CString label;
  label.Format("Delete %s", (const char*)GetEventString(events.GetEventType()));
  MCCommandMgr::BeginUndo(m_pPerf, label);
  // The selection is cleared before the commands run, so that it does not go on naming events that
  // are being removed.
  auto* clear = new SCSelection(1700);
  clear->SetFocusWnd(m_hWnd);
  clear->Apply(m_pPerf);
  commands.Apply(m_pPerf);
  MCCommandMgr::EndUndo(m_pPerf);
  if (m_pDoc) m_pDoc->SetModifiedFlag(TRUE);
}

// The handle is tested first because the count is asked of the list's window.
void CTabulonView::OnUpdateEditDelete(CCmdUI* ui) { ui->Enable(m_list.m_hWnd && m_list.GetSelectedCount() > 0); }

// Selects through the performance rather than marking rows here; OnUpdate turns selection states
// into selected rows.
void CTabulonView::OnEditSelectAll() {
  if (!m_pPerf) return;
  CTypedPtrList<MCEventList, ECBase*> events;
  const int n = m_list.GetItemCount();
  for (int row = 0; row < n; ++row) events.AddTail(m_list.GetRowEvent(row));
  auto* state = new SCSelection(1701, &events);
  state->SetFocusWnd(m_list.m_hWnd);
  state->Apply(m_pPerf);
}

void CTabulonView::OnUpdateEditSelectAll(CCmdUI* ui) { ui->Enable(m_list.m_hWnd && m_list.GetItemCount() > 0); }
