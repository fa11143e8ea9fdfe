#include "tabulon/CMidiTreeView.h"

#include "interface/document/MCOpusDoc.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "sequencer/DCsqTrack.h"
#include "tabulon/TabulonIds.h"

#include <functional>
#include <vector>

BEGIN_MESSAGE_MAP(CMidiTreeCtrl, CTreeCtrl)
ON_NOTIFY_REFLECT(TVN_ITEMEXPANDING, OnItemExpanding)
ON_NOTIFY_REFLECT(TVN_SELCHANGED, OnSelChanged)
END_MESSAGE_MAP()

BOOL CMidiTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!CTreeCtrl::Create(style, rect, parent, id)) return FALSE;
  if (!m_images.GetSafeHandle()) {
    m_images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 1);
    for (int kind : {6, 17, 32, 44, 55}) m_images.Add(MCGetEventIcon(kind, 0));
  }
  SetImageList(&m_images, TVSIL_NORMAL);
  return TRUE;
}

void CMidiTreeCtrl::SetDocument(MCOpusDoc* doc) {
  m_pDoc = doc;
  m_selected.RemoveAll();
  if (!m_hWnd) return;
  DeleteAllItems();
  if (ECPerformance* perf = doc ? doc->GetBaseEvent() : nullptr) AddNode(TVI_ROOT, TVI_FIRST, perf);
}

int CMidiTreeCtrl::FindNodeEvents(ECBase* e, MCEventList& list) {
  ACFindEvents find;
  switch (e->GetEventId()) {
    case 44:
      find.AddEvtType(17);
      find.AddEvtType(55);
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
      if (m_pDoc) text = MCGetTitle(m_pDoc->GetPathName().IsEmpty() ? m_pDoc->GetTitle() : m_pDoc->GetPathName());
      image = 3;
      break;
    case 17:
      text = "Conductor Track";
      image = 1;
      break;
    case 55:
      if (auto* track = dynamic_cast<DCsqTrack*>(e->GetData(0, 0)))
        if (ECText* name = track->GetTrackName()) text = name->GetText();
      image = 4;
      break;
    case 32: {
      auto* perf = m_pDoc ? m_pDoc->GetBaseEvent() : nullptr;
      ECConductor* conductor = perf ? perf->GetConductor() : nullptr;
      MCTime* t = e->GetTime();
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
  ins.item.cChildren = children;
  ins.item.lParam = (LPARAM)e;
  return InsertItem(&ins);
}

void CMidiTreeCtrl::RemoveNodesBelow(HTREEITEM node) {
  for (HTREEITEM child = GetChildItem(node); child;) {
    HTREEITEM next = GetNextSiblingItem(child);
    RemoveNodesBelow(child);
    DeleteItem(child);
    child = next;
  }
}

HTREEITEM CMidiTreeCtrl::FindNode(ECBase* e, HTREEITEM start) {
  for (HTREEITEM node = start ? start : GetRootItem(); node; node = GetNextSiblingItem(node)) {
    if ((ECBase*)GetItemData(node) == e) return node;
    if (HTREEITEM child = GetChildItem(node))
      if (HTREEITEM found = FindNode(e, child)) return found;
    if (start) break;
  }
  return nullptr;
}

int CMidiTreeCtrl::GetSelectedEvents(MCEventList& list) {
  // Depth first, in tree order; the focused node counts as selected.
  HTREEITEM caret = GetSelectedItem();
  std::vector<HTREEITEM> todo;
  for (HTREEITEM n = GetRootItem(); n; n = GetNextSiblingItem(n)) todo.push_back(n);
  int count = 0;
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
  const bool collapse = (nm->action & TVE_TOGGLE) == TVE_TOGGLE ? expanded : (nm->action & TVE_COLLAPSE) != 0;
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
END_MESSAGE_MAP()

BOOL CMidiTreeView::Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                           CCreateContext* context) {
  if (!CView::Create(cls, name, style, rect, parent, id, context)) return FALSE;
  return m_tree.Create(0x50000027 | TVS_PF_MULTISELECT, CRect(0, 0, 100, 100), this, 0);
}

void CMidiTreeView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  if (m_tree.m_hWnd) m_tree.MoveWindow(0, 0, cx, cy);
}

void CMidiTreeView::OnUpdate(CView*, LPARAM hint, CObject* state) {
  auto* doc = dynamic_cast<MCOpusDoc*>(GetDocument());
  if (!state || hint == 1300 || hint == 1301) {
    if (doc != m_pDoc || !m_tree.GetCount()) {
      m_pDoc = doc;
      m_tree.SetDocument(doc);
    }
  } else if (hint == 1303) {
    m_pDoc = nullptr;
    m_tree.SetDocument(nullptr);
  }
}
