/*
 * Shows a performance as a tree that is filled only where it is opened, and keeps it in step with
 * edits. Each node carries its element's pointer as item data, and expanding a node makes its
 * children afresh from the performance. An edit batch is handled in two steps: phase 0 of the
 * command handler notes the nodes it touches in m_update and m_remove, and the later document
 * update with hint 500 rewrites, removes and then adds nodes. A choice made by mouse or keyboard
 * goes to the frame and then to the performance.
 */
#include "tabulon/CMidiTreeView.h"

#include "interface/document/MCOpusDoc.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "sequencer/DCsqTrack.h"
#include "tabulon/TabulonIds.h"

#include <functional>
#include <memory>
#include <set>
#include <vector>

BEGIN_MESSAGE_MAP(CMidiTreeCtrl, CTreeCtrl)
ON_NOTIFY_REFLECT(TVN_ITEMEXPANDING, OnItemExpanding)
ON_NOTIFY_REFLECT(TVN_SELCHANGED, OnSelChanged)
END_MESSAGE_MAP()

BOOL CMidiTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!CTreeCtrl::Create(style, rect, parent, id)) return FALSE;
  if (!m_images.GetSafeHandle()) {
    m_images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 1);
    // The order of the kinds fixes the image numbers GetEventInfo gives out: 6 becomes image 0, 17
    // image 1, 32 image 2, 44 image 3 and 55 image 4.
    for (int kind : {6, 17, 32, 44, 55}) m_images.Add(MCGetEventIcon(kind, 0));
  }
  SetImageList(&m_images, TVSIL_NORMAL);
  return TRUE;
}

void CMidiTreeCtrl::SetDocument(MCOpusDoc* doc) {
  m_pDoc = doc;
  // The chosen elements belong to the tree shown until now. Before the window exists only the
  // document is kept. m_pDoc is set ahead of AddNode, which reads the root's title through it.
  m_selected.RemoveAll();
  if (!m_hWnd) return;
  DeleteAllItems();
  if (ECPerformance* perf = doc ? doc->GetBaseEvent() : nullptr) AddNode(TVI_ROOT, TVI_FIRST, perf);
}

// The list is added to, not emptied, and the result tells whether it holds anything at the end, so
// callers pass an empty one.
int CMidiTreeCtrl::FindNodeEvents(ECBase* e, MCEventList& list) {
  ACFindEvents find;
  switch (e->GetEventId()) {
    case 44:
      find.AddEvtType(17);
      find.AddEvtType(55);
      // Two levels, because the staves lie below the conductor, which has no node between them and
      // the performance.
      find.SetDepth(2);
      break;
    case 17:
      find.AddEvtType(57);
      find.SetDepth(1);
      break;
    case 55:
      find.AddEvtType(32);
      find.SetDepth(1);
      break;
    default: return 0;
  }
  find.Apply(e);
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
    ECBase* child = (ECBase*)find.GetEvents().GetNext(pos);
    // Keeps the element itself out of its own children; otherwise a node could be expanded into
    // itself without end.
    if (child != e) list.AddTail(child);
  }
  return list.IsEmpty() ? 0 : 1;
}

void CMidiTreeCtrl::GetEventInfo(ECBase* e, CString& text, int& hasChildren, int& image) {
  CTypedPtrList<MCEventList, ECBase*> children;
  hasChildren = FindNodeEvents(e, children);
  text.Empty();
  switch (e->GetEventId()) {
    case 44:
      // A document without a path yet is labelled by its title instead.
      if (m_pDoc) text = MCGetTitle(m_pDoc->GetPathName().IsEmpty() ? m_pDoc->GetTitle() : m_pDoc->GetPathName());
      image = 3;
      break;
    case 17:
      text = "Conductor Track";
      image = 1;
      break;
    case 55:
      // Staff data of another class, or a track without a name, leaves the label empty.
      if (auto* track = dynamic_cast<DCsqTrack*>(e->GetData(0, 0)))
        if (ECText* name = track->GetTrackName()) text = name->GetText();
      image = 4;
      break;
    case 32: {
      auto* perf = m_pDoc ? m_pDoc->GetBaseEvent() : nullptr;
      ECConductor* conductor = perf ? perf->GetConductor() : nullptr;
      MCTime* t = e->GetTime();
      // The number is worked out now and stored as plain text, so a measure put in earlier in the
      // piece makes the later labels out of date until UpdateNode writes them again.
      text.Format("Measure %d", conductor && t ? conductor->GetMeasureNumberAtTime(*t) : 0);
      image = 2;
      break;
    }
    default:
      text = GetEventString(e->GetEventId());
      image = 0;
      break;
  }
}

HTREEITEM CMidiTreeCtrl::AddNode(HTREEITEM parent, HTREEITEM after, ECBase* e) {
  CString text;
  int children = 0, image = 0;
  GetEventInfo(e, text, children, image);
  TVINSERTSTRUCT ins{};
  ins.hParent = parent;
  ins.hInsertAfter = after;
  ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM;
  ins.item.pszText = (LPTSTR)(LPCTSTR)text;
  ins.item.iImage = ins.item.iSelectedImage = image;
  // This flag gives the node its expand button although no child nodes exist yet; OnItemExpanding
  // makes them when the button is used.
  ins.item.cChildren = children;
  // FindNode, FindNodes and the selection code all get from a node back to its element through
  // this pointer.
  ins.item.lParam = (LPARAM)e;
  return InsertItem(&ins);
}

void CMidiTreeCtrl::RemoveNodesBelow(HTREEITEM node) {
  for (HTREEITEM child = GetChildItem(node); child;) {
    // The next sibling is fetched first, since the child's handle is no longer valid after
    // DeleteItem.
    HTREEITEM next = GetNextSiblingItem(child);
    RemoveNodesBelow(child);
    DeleteItem(child);
    child = next;
  }
}

// A null start means the whole tree. A first child that turns out null would therefore widen the
// search instead of ending it, which is why UpdateEvent and FinishAddMeasure test the child before
// they pass it.
HTREEITEM CMidiTreeCtrl::FindNode(ECBase* e, HTREEITEM start) {
  // Depth first, a node before its children, siblings in order, from start
  // (or the whole tree) onward.
  for (HTREEITEM node = start ? start : GetRootItem(); node; node = GetNextSiblingItem(node)) {
    if ((ECBase*)GetItemData(node) == e) return node;
    if (HTREEITEM child = GetChildItem(node))
      if (HTREEITEM found = FindNode(e, child)) return found;
  }
  return nullptr;
}

// Matches are added to whatever the list already holds, so the prepare steps can gather the nodes
// of many elements in one list. No match lies below another found in the same call.
void CMidiTreeCtrl::FindNodes(ECBase* e, CList<HTREEITEM, HTREEITEM>& nodes, HTREEITEM start) {
  for (HTREEITEM node = start ? start : GetRootItem(); node; node = GetNextSiblingItem(node)) {
    if ((ECBase*)GetItemData(node) == e) {
      nodes.AddTail(node);
      continue;
    }
    if (HTREEITEM child = GetChildItem(node)) FindNodes(e, nodes, child);
  }
}

int CMidiTreeCtrl::MeasureNumber(ECBase* measure) {
  ECPerformance* perf = m_pDoc ? m_pDoc->GetBaseEvent() : nullptr;
  ECConductor* conductor = perf ? perf->GetConductor() : nullptr;
  MCTime* t = measure ? measure->GetTime() : nullptr;
  return conductor && t ? conductor->GetMeasureNumberAtTime(*t) : 0;
}

void CMidiTreeCtrl::AddEvent(ECBase* e, ECBase*) {
  if (!e || !m_hWnd) return;
  ECPerformance* perf = m_pDoc ? m_pDoc->GetBaseEvent() : nullptr;
  ECConductor* conductor = perf ? perf->GetConductor() : nullptr;
  switch (e->GetEventId()) {
    case 44: AddNode(TVI_ROOT, TVI_FIRST, e); break;
    case 32: {
      ECBase* staff = e->GetAncestor(55, -1);
      HTREEITEM staffNode = staff ? FindNode(staff) : nullptr;
      // A collapsed staff needs no node now: expanding it later lists all its measures, this one
      // included.
      if (!staffNode || !(GetItemState(staffNode, TVIS_EXPANDED) & TVIS_EXPANDED)) return;
      const int number = MeasureNumber(e);
      HTREEITEM after = TVI_FIRST;
      if (number > 1 && conductor) {
        const MCVoiceTrack* vt = e->GetVoiceTrack();
        // The track number is the eleven bits above the lowest four: a value of 0x35 gives 3.
        // Without a voice track, or with a converted one, 2047 is used, the highest number those
        // bits can hold.
        const int track = !vt || vt->IsConverted() ? 2047 : (vt->GetValue() >> 4) & 0x7FF;
        ECBase* previous = conductor->GetMeasure(track, number - 1);
        HTREEITEM previousNode = nullptr;
        for (HTREEITEM n = GetChildItem(staffNode); n && previous; n = GetNextSiblingItem(n))
          if ((ECBase*)GetItemData(n) == previous) previousNode = n;
        if (previousNode) {
          after = previousNode;
        } else {
          // The previous measure shows no node (not made yet in this batch,
          // or gone): after the last node of a lower measure number, so that
          // the measures stay in order.
          for (HTREEITEM n = GetChildItem(staffNode); n; n = GetNextSiblingItem(n)) {
            ECBase* other = (ECBase*)GetItemData(n);
            // The last match wins. With measures 1, 2 and 5 shown, a new measure 4 whose
            // predecessor has no node ends up after 2.
            if (other && other->GetEventId() == 32 && MeasureNumber(other) < number) after = n;
          }
        }
      }
      AddNode(staffNode, after, e);
      break;
    }
    case 55: {
      if (!conductor) return;
      const int number = conductor->GetTrackNumber(1, dynamic_cast<ECTrack*>(e));
      ECBase* previous = conductor->GetTrack(1, number - 1, 0);
      HTREEITEM perfNode = perf ? FindNode(perf) : nullptr;
      // The new staff goes right after the staff numbered one lower. While the performance is
      // collapsed that staff has no node, so nothing is added and the next expansion lists them
      // all.
      HTREEITEM previousNode = previous && perfNode ? FindNode(previous, GetChildItem(perfNode)) : nullptr;
      if (!previousNode) return;
      AddNode(perfNode, previousNode, e);
      break;
    }
    default: break;
  }
}

void CMidiTreeCtrl::RemoveNode(HTREEITEM node) {
  if (!node) return;
  RemoveNodesBelow(node);
  DeleteItem(node);
}

void CMidiTreeCtrl::RemoveEvent(ECBase* e) {
  CList<HTREEITEM, HTREEITEM> nodes;
  FindNodes(e, nodes);
  for (POSITION pos = nodes.GetHeadPosition(); pos;) {
    HTREEITEM node = nodes.GetNext(pos);
    // The parent has to be read while the node still exists. It is updated afterwards so that its
    // expand button goes when this was the last child.
    HTREEITEM parent = GetParentItem(node);
    RemoveNode(node);
    if (parent) UpdateNode(parent, TRUE);
  }
}

void CMidiTreeCtrl::UpdateEvent(ECBase* e) {
  if (!e) return;
  bool done = false;
  auto& parents = e->GetParents();
  for (POSITION pos = parents.GetHeadPosition(); pos;) {
    ECBase* parent = (ECBase*)parents.GetNext(pos);
    HTREEITEM parentNode = FindNode(parent);
    if (!parentNode) continue;
    // The parent comes first because UpdateNode may empty it when it has no children left; the
    // element's node is looked up only after that.
    UpdateNode(parentNode, TRUE);
    if (HTREEITEM child = GetChildItem(parentNode))
      if (HTREEITEM node = FindNode(e, child)) {
        UpdateNode(node, TRUE);
        done = true;
      }
  }
  // The performance has no parent and a staff's parent (the conductor) has
  // no node: their own nodes.
  if (done) return;
  CList<HTREEITEM, HTREEITEM> nodes;
  FindNodes(e, nodes);
  for (POSITION pos = nodes.GetHeadPosition(); pos;) UpdateNode(nodes.GetNext(pos), TRUE);
}

void CMidiTreeCtrl::UpdateNode(HTREEITEM node, BOOL redraw) {
  auto* e = (ECBase*)GetItemData(node);
  if (!e) return;
  CString text;
  int children = 0, image = 0;
  GetEventInfo(e, text, children, image);
  // An expanded node whose element has lost its last child is closed and cleared, so that no nodes
  // of former children stay below it.
  if (!children && (GetItemState(node, TVIS_EXPANDED) & TVIS_EXPANDED)) {
    Expand(node, TVE_COLLAPSE);
    RemoveNodesBelow(node);
  }
  TVITEM item{};
  item.hItem = node;
  item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
  item.pszText = (LPTSTR)(LPCTSTR)text;
  item.iImage = item.iSelectedImage = image;
  item.cChildren = children;
  SetItem(&item);
  if (redraw) {
    CRect r;
    // GetItemRect fails for a node that is not visible, and then there is nothing to repaint.
    // FALSE asks for the whole line, not just the text.
    if (GetItemRect(node, &r, FALSE)) InvalidateRect(&r, FALSE);
  }
}

int CMidiTreeCtrl::GetSelectedEvents(MCEventList& list) {
  // Depth first, in tree order; the focused node counts as selected.
  HTREEITEM caret = GetSelectedItem();
  std::vector<HTREEITEM> todo;
  for (HTREEITEM n = GetRootItem(); n; n = GetNextSiblingItem(n)) todo.push_back(n);
  int count = 0;
  // The loop runs along the siblings and the recursion goes down, so a node is listed before its
  // children. The list is not emptied here; OnSelChanged does that first.
  std::function<void(HTREEITEM)> walk = [&](HTREEITEM node) {
    for (; node; node = GetNextSiblingItem(node)) {
      if (node == caret || (GetItemState(node, TVIS_SELECTED) & TVIS_SELECTED)) {
        list.AddTail((ECBase*)GetItemData(node));
        ++count;
      }
      walk(GetChildItem(node));
    }
  };
  walk(GetRootItem());
  return count;
}

void CMidiTreeCtrl::OnItemExpanding(NMHDR* header, LRESULT* result) {
  *result = 0;
  if (!m_pDoc) return;
  auto* nm = reinterpret_cast<NMTREEVIEW*>(header);
  HTREEITEM node = nm->itemNew.hItem;
  const bool expanded = (GetItemState(node, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
  // TVE_TOGGLE is 3, the collapse bit 1 and the expand bit 2 together, so both must be set for a
  // toggle. Action 2 gives 2 & 3 = 2, no toggle, and 2 & 1 = 0, so it expands; action 1 collapses;
  // action 3 goes by the node's present state.
  const bool collapse = (nm->action & TVE_TOGGLE) == TVE_TOGGLE ? expanded : (nm->action & TVE_COLLAPSE) != 0;
  // Done for both directions: a collapsed node keeps no children, and an expanded one gets a fresh
  // set without doubles of any left from before.
  RemoveNodesBelow(node);
  if (collapse) return;
  CTypedPtrList<MCEventList, ECBase*> children;
  FindNodeEvents((ECBase*)GetItemData(node), children);
  for (POSITION pos = children.GetHeadPosition(); pos;) AddNode(node, TVI_LAST, (ECBase*)children.GetNext(pos));
}

void CMidiTreeCtrl::OnSelChanged(NMHDR* header, LRESULT* result) {
  *result = 0;
  auto* nm = reinterpret_cast<NMTREEVIEW*>(header);
  // A change the program made publishes nothing.
  if (nm->action != TVC_BYMOUSE && nm->action != TVC_BYKEYBOARD) return;
  m_selected.RemoveAll();
  GetSelectedEvents(m_selected);
  // SendMessage returns only when the frame is done, so it can read the tree's own list in place.
  // The frame hears of the choice before the performance does.
  if (CFrameWnd* frame = GetParentFrame()) frame->SendMessage(WM_TREE_SELECTION, 0, (LPARAM)&m_selected);
  ECPerformance* perf = m_pDoc ? m_pDoc->GetBaseEvent() : nullptr;
  if (perf) {
    auto* state = new SCSelection(1701, &m_selected);
    state->Apply(perf);
  }
}

// ---------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMidiTreeView, CView)

BEGIN_MESSAGE_MAP(CMidiTreeView, CView)
ON_WM_SIZE()
ON_COMMAND(ID_EDIT_SELECT_ALL, OnEditSelectAll)
ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, OnUpdateEditSelectAll)
END_MESSAGE_MAP()

namespace {
// The performance keeps its handlers until the document closes and a view may
// go first: the handler reaches the view through a slot the view empties.
struct TreeHandlerSlot {
  CMidiTreeView* view;
};
// Each slot is allocated by itself, so the address handed to AddCommandHandler stays good when the
// vector grows. The vector is static and slots are never taken out, so a slot outlasts its view.
std::vector<std::unique_ptr<TreeHandlerSlot>>& TreeSlots() {
  static std::vector<std::unique_ptr<TreeHandlerSlot>> slots;
  return slots;
}
}  // namespace

CMidiTreeView::~CMidiTreeView() {
  // Only the pointer is cleared. The handler can still be called with this slot and then returns 1
  // without touching the view.
  if (m_pSlot) static_cast<TreeHandlerSlot*>(m_pSlot)->view = nullptr;
}

BOOL CMidiTreeView::Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                           CCreateContext* context) {
  if (!CView::Create(cls, name, style, rect, parent, id, context)) return FALSE;
  return m_tree.Create(0x50000027 | TVS_PF_MULTISELECT, CRect(0, 0, 100, 100), this, 0);
}

void CMidiTreeView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  if (m_tree.m_hWnd) m_tree.MoveWindow(0, 0, cx, cy);
}

void CMidiTreeView::SetDocument(MCOpusDoc* doc) {
  if (doc) {
    ECPerformance* perf = doc->GetBaseEvent();
    // The slot stays set after the first registration, so binding the view again adds no second
    // handler that would prepare every batch twice.
    if (!m_pDoc && !m_pSlot && perf) {
      TreeSlots().push_back(std::make_unique<TreeHandlerSlot>(TreeHandlerSlot{this}));
      m_pSlot = TreeSlots().back().get();
      perf->AddCommandHandler(&CMidiTreeView::_OnCommand, m_pSlot);
    }
    m_pDoc = doc;
    m_pPerf = perf;
    m_pConductor = perf ? perf->GetConductor() : nullptr;
  } else {
    m_pDoc = nullptr;
    m_pPerf = nullptr;
    m_pConductor = nullptr;
  }
  // The noted handles belong to nodes that the rebuild below deletes.
  m_update.RemoveAll();
  m_remove.RemoveAll();
  m_tree.SetDocument(doc);
}

void CMidiTreeView::OnInitialUpdate() {
  if (auto* doc = dynamic_cast<MCOpusDoc*>(GetDocument())) SetDocument(doc);
}

void CMidiTreeView::OnUpdate(CView*, LPARAM hint, CObject* object) {
  auto* doc = dynamic_cast<MCOpusDoc*>(GetDocument());
  if (!object) {
    // A plain update rebuilds only for another document or an empty tree; otherwise the user's
    // expanded nodes would close each time.
    if (doc != m_pDoc || !m_tree.GetCount()) SetDocument(doc);
    return;
  }
  switch ((int)hint) {
    case 1300:
    case 1301: SetDocument(doc); return;
    case 1303: SetDocument(nullptr); return;
    case 500: break;
    default: return;
  }
  if (!m_pDoc || !m_pPerf) return;
  // Removals come before additions, so that AddEvent places new nodes among those that remain.
  FinishNodes();
  // The hint object travels as a CObject pointer but is an SCBase, so it is cast back before its
  // real class is tested.
  auto* batch = dynamic_cast<SCCommand*>(reinterpret_cast<SCBase*>(object));
  MCCommandList* commands = batch ? batch->GetCommands() : nullptr;
  for (POSITION pos = commands ? commands->GetHeadPosition() : nullptr; pos;) {
    CCBase* command = commands->GetNextCommand(pos);
    if (!command) continue;
    if (command->GetCommandId() == 5) FinishAddMeasure(command);
    if (command->GetCommandId() == 11) FinishAddTrack(command);
  }
  if (m_tree.m_hWnd) m_tree.UpdateWindow();
}

int CMidiTreeView::_OnCommand(ECBase*, int phase, void* data, void* user) {
  CMidiTreeView* view = user ? static_cast<TreeHandlerSlot*>(user)->view : nullptr;
  if (!view) return 1;
  if (phase == 0) return view->OnPrepareCommands(static_cast<MCCommandList*>(data));
  if (phase == 1) return 1;
  return -1;
}

// Only edits and removals need noting beforehand, as they concern nodes already shown. Commands 5
// and 11 bring new elements and are dealt with in OnUpdate.
int CMidiTreeView::OnPrepareCommands(MCCommandList* commands) {
  for (POSITION pos = commands ? commands->GetHeadPosition() : nullptr; pos;) {
    CCBase* command = commands->GetNextCommand(pos);
    if (!command) continue;
    switch (command->GetCommandId()) {
      case 21:
      case 23: PrepareEdit(command); break;
      case 40:
      case 42: PrepareRemove(command); break;
      default: break;
    }
  }
  return 1;
}

void CMidiTreeView::PrepareEdit(CCBase* command) {
  auto* edit = dynamic_cast<CCEdit*>(command);
  if (!edit) return;
  CTypedPtrList<MCEventList, ECBase*> events;
  edit->GetEditEvents(events);
  for (POSITION pos = events.GetHeadPosition(); pos;) {
    ECBase* e = (ECBase*)events.GetNext(pos);
    // An element without a node, such as one below a collapsed staff, adds nothing here.
    m_tree.FindNodes(e, m_update);
    // A track name: its staff's label changes.
    if (e->GetEventId() == 59 && static_cast<ECText*>(e)->GetTextType() == 3)
      if (ECBase* staff = e->GetAncestor(55, -1)) m_tree.FindNodes(staff, m_update);
  }
}

void CMidiTreeView::PrepareRemove(CCBase* command) {
  auto* remove = dynamic_cast<CCRemove*>(command);
  if (!remove) return;
  CTypedPtrList<MCEventList, ECBase*> events;
  remove->GetRemoveEvents(events);
  for (POSITION pos = events.GetHeadPosition(); pos;) {
    ECBase* e = (ECBase*)events.GetNext(pos);
    m_tree.FindNodes(e, m_remove);
    auto& parents = e->GetParents();
    // The parents are noted as well, because losing a child can change their expand button.
    for (POSITION p = parents.GetHeadPosition(); p;) m_tree.FindNodes((ECBase*)parents.GetNext(p), m_update);
  }
  for (POSITION pos = m_update.GetHeadPosition(); pos;) {
    // GetNext moves pos on before the entry is taken out, so the loop never continues from a
    // removed position. A node that is going needs no rewriting.
    POSITION at = pos;
    if (m_remove.Find(m_update.GetNext(pos))) m_update.RemoveAt(at);
  }
}

void CMidiTreeView::FinishNodes() {
  // Only nodes that still exist, and none below a node that goes: a node
  // taken away since the batch was prepared is never touched.
  std::set<HTREEITEM> live, doomed;
  std::function<void(HTREEITEM, bool)> walk = [&](HTREEITEM node, bool below) {
    for (; node; node = m_tree.GetNextSiblingItem(node)) {
      live.insert(node);
      const bool gone = below || m_remove.Find(node);
      // A node is doomed only when one above it goes. If a staff and one of its measures are both
      // in m_remove, the measure is doomed and the staff is not: only the staff is removed, and
      // the measure goes with it.
      if (below) doomed.insert(node);
      walk(m_tree.GetChildItem(node), gone);
    }
  };
  walk(m_tree.GetRootItem(), false);
  // Elements are kept here instead of node handles, because an update can collapse a node and
  // delete those below it; UpdateEvent looks the nodes up again.
  std::vector<ECBase*> updates;
  for (POSITION pos = m_update.GetHeadPosition(); pos;) {
    HTREEITEM node = m_update.GetNext(pos);
    if (live.count(node) && !doomed.count(node) && !m_remove.Find(node))
      updates.push_back((ECBase*)m_tree.GetItemData(node));
  }
  std::vector<HTREEITEM> removals;
  for (POSITION pos = m_remove.GetHeadPosition(); pos;) {
    HTREEITEM node = m_remove.GetNext(pos);
    if (live.count(node) && !doomed.count(node)) removals.push_back(node);
  }
  m_update.RemoveAll();
  m_remove.RemoveAll();
  for (ECBase* e : updates) {
    if (!e) continue;
    m_tree.UpdateEvent(e);
    if (e->GetEventId() == 55) {
      CTypedPtrList<MCEventList, ECBase*> measures;
      m_tree.FindNodeEvents(e, measures);
      // The measures' labels hold numbers worked out from their times, so they are written again
      // along with their staff.
      for (POSITION pos = measures.GetHeadPosition(); pos;) m_tree.UpdateEvent((ECBase*)measures.GetNext(pos));
    }
  }
  for (HTREEITEM node : removals) {
    HTREEITEM parent = m_tree.GetParentItem(node);
    m_tree.RemoveNode(node);
    if (parent) m_tree.UpdateNode(parent, TRUE);
  }
}

// Goes through all staves, not just the command's elements, because a new measure also shifts the
// numbers after it. With measures 1 and 2 shown and one put in between, the new one is added after
// the first and the old second is relabelled "Measure 3".
void CMidiTreeView::FinishAddMeasure(CCBase*) {
  if (!m_pConductor) return;
  const int tracks = m_pConductor->GetMaxTrackNumber(1);
  for (int number = 1; number <= tracks; ++number) {
    ECBase* track = m_pConductor->GetTrack(1, number, 0);
    HTREEITEM node = track ? m_tree.FindNode(track) : nullptr;
    if (!node) continue;
    if (m_tree.GetItemState(node, TVIS_EXPANDED) & TVIS_EXPANDED) {
      CTypedPtrList<MCEventList, ECBase*> measures;
      m_tree.FindNodeEvents(track, measures);
      for (POSITION pos = measures.GetHeadPosition(); pos;) {
        ECBase* measure = (ECBase*)measures.GetNext(pos);
        HTREEITEM child = m_tree.GetChildItem(node);
        if (HTREEITEM own = child ? m_tree.FindNode(measure, child) : nullptr)
          m_tree.UpdateNode(own, TRUE);
        else
          m_tree.AddEvent(measure, track);
      }
    }
    // Done for collapsed staves too: a staff that had no measures gets its expand button here.
    m_tree.UpdateEvent(track);
  }
}

void CMidiTreeView::FinishAddTrack(CCBase* command) {
  auto* add = dynamic_cast<CCAdd*>(command);
  if (!add) return;
  CTypedPtrList<MCEventList, ECBase*> added;
  add->GetAddEvents(added);
  // AddEvent needs the node of the staff before, so several new staves find their places when the
  // list holds them in track order.
  for (POSITION pos = added.GetHeadPosition(); pos;) {
    ECBase* e = (ECBase*)added.GetNext(pos);
    if (e->GetEventId() == 17 || e->GetEventId() == 55) m_tree.AddEvent(e, m_pConductor);
  }
}

void CMidiTreeView::OnEditSelectAll() {
  if (!m_pPerf || !m_tree.m_hWnd) return;
  CTypedPtrList<MCEventList, ECBase*> events;
  // Only nodes that exist are gathered: a collapsed staff counts itself but not its measures.
  std::function<void(HTREEITEM)> walk = [&](HTREEITEM node) {
    for (; node; node = m_tree.GetNextSiblingItem(node)) {
      if (auto* e = (ECBase*)m_tree.GetItemData(node)) events.AddTail(e);
      walk(m_tree.GetChildItem(node));
    }
  };
  walk(m_tree.GetRootItem());
  auto* state = new SCSelection(1701, &events);
  state->Apply(m_pPerf);
}

// The window is tested first, since GetCount needs a created control.
void CMidiTreeView::OnUpdateEditSelectAll(CCmdUI* ui) { ui->Enable(m_tree.m_hWnd && m_tree.GetCount() > 0); }
