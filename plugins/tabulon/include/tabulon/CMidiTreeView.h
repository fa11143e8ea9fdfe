// The track tree: the performance, its conductor staff and its staves; what
// is chosen in it becomes the list's parents (message 0x4800 to the frame).
#pragma once
#include "kernwood/spine/MCEventList.h"
#include "platform/framework.h"
#include "platform/framework_controls.h"

class CCBase;
class ECBase;
class ECConductor;
class ECPerformance;
class MCCommandList;
class MCOpusDoc;

class CMidiTreeCtrl : public CTreeCtrl {
  DECLARE_MESSAGE_MAP()
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // Empties the tree and shows the performance's node, collapsed.
  void SetDocument(MCOpusDoc* doc);
  MCOpusDoc* GetDocument() const { return m_pDoc; }
  HTREEITEM AddNode(HTREEITEM parent, HTREEITEM after, ECBase* event);
  // Adds the node of a performance, a staff or a measure where it belongs;
  // nothing for other kinds or when its parent's node is missing or (for a
  // measure) collapsed. The hint is not used.
  void AddEvent(ECBase* event, ECBase* hint);
  // Removes every node of the element with the nodes below it and updates
  // each former parent node.
  void RemoveEvent(ECBase* event);
  // Writes again the node of the element below the first node of each of
  // its parents.
  void UpdateEvent(ECBase* event);
  // Removes the node with the nodes below it.
  void RemoveNode(HTREEITEM node);
  void RemoveNodesBelow(HTREEITEM node);
  // Text, image and children flag again; a node without children any more
  // is collapsed and emptied.
  void UpdateNode(HTREEITEM node, BOOL redraw);
  // Every node of the element, not looking below a match.
  void FindNodes(ECBase* event, CList<HTREEITEM, HTREEITEM>& nodes, HTREEITEM start = nullptr);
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
  // The measure number of a measure, by the conductor at its time.
  int MeasureNumber(ECBase* measure);
  CTypedPtrList<MCEventList, ECBase*> m_selected;
  MCOpusDoc* m_pDoc = nullptr;
};

class CMidiTreeView : public CView {
  DECLARE_DYNCREATE(CMidiTreeView)
  DECLARE_MESSAGE_MAP()
 public:
  BOOL Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  ~CMidiTreeView() override;
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, LPARAM hint, CObject* state) override;
  void OnDraw(CDC*) override {}
  // Binds the tree to the document (its command handler registered once) and
  // rebuilds it from the performance's node.
  virtual void SetDocument(MCOpusDoc* doc);
  CMidiTreeCtrl& GetTreeCtrl() { return m_tree; }
  CMidiTreeCtrl& GetMidiTreeCtrl() { return m_tree; }

  // The handler of the performance's command batches.
  static int _OnCommand(ECBase* owner, int phase, void* commands, void* view);
  int OnPrepareCommands(MCCommandList* commands);
  void PrepareEdit(CCBase* command);
  void PrepareRemove(CCBase* command);
  void FinishNodes();
  void FinishAddMeasure(CCBase* command);
  void FinishAddTrack(CCBase* command);

  afx_msg void OnEditSelectAll();
  afx_msg void OnUpdateEditSelectAll(CCmdUI* ui);

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);

 private:
  CMidiTreeCtrl m_tree;
  CList<HTREEITEM, HTREEITEM> m_update;  // nodes to write again at the batch's end
  CList<HTREEITEM, HTREEITEM> m_remove;  // nodes to remove then
  MCOpusDoc* m_pDoc = nullptr;
  ECPerformance* m_pPerf = nullptr;
  ECConductor* m_pConductor = nullptr;
  void* m_pSlot = nullptr;  // the command handler's way to this view
};
