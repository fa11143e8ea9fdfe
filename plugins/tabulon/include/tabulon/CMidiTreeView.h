// The track tree: the performance, its conductor staff and its staves; what
// is chosen in it becomes the list's parents (message 0x4800 to the frame).
#pragma once
#include "kernwood/spine/MCEventList.h"
#include "platform/framework.h"
#include "platform/framework_controls.h"

class ECBase;
class MCOpusDoc;

class CMidiTreeCtrl : public CTreeCtrl {
  DECLARE_MESSAGE_MAP()
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // Empties the tree and shows the performance's node, collapsed.
  void SetDocument(MCOpusDoc* doc);
  HTREEITEM AddNode(HTREEITEM parent, HTREEITEM after, ECBase* event);
  void RemoveNodesBelow(HTREEITEM node);
  // The children an element's node shows; 1 when there are any.
  int FindNodeEvents(ECBase* event, MCEventList& list);
  void GetEventInfo(ECBase* event, CString& text, int& hasChildren, int& image);
  HTREEITEM FindNode(ECBase* event, HTREEITEM start = nullptr);
  // The elements of the selected nodes, in tree order.
  int GetSelectedEvents(MCEventList& list);
  const MCEventList& GetSelection() const { return m_selected; }

 protected:
  afx_msg void OnItemExpanding(NMHDR* header, LRESULT* result);
  afx_msg void OnSelChanged(NMHDR* header, LRESULT* result);

 private:
  CImageList m_images;
  CTypedPtrList<MCEventList, ECBase*> m_selected;
  MCOpusDoc* m_pDoc = nullptr;
};

class CMidiTreeView : public CView {
  DECLARE_DYNCREATE(CMidiTreeView)
  DECLARE_MESSAGE_MAP()
 public:
  BOOL Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  void OnUpdate(CView* sender, LPARAM hint, CObject* state) override;
  void OnDraw(CDC*) override {}
  CMidiTreeCtrl& GetTreeCtrl() { return m_tree; }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);

 private:
  CMidiTreeCtrl m_tree;
  MCOpusDoc* m_pDoc = nullptr;
};
