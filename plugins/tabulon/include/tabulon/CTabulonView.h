// The event list's right pane and the plug-in's registered view: it holds the
// list control, binds it to the document and keeps its rows in step with the
// performance's edits and selection.
#pragma once
#include "kernwood/spine/MCEventList.h"
#include "platform/framework.h"
#include "tabulon/CTabulonCtrl.h"

class ECConductor;
class ECPerformance;
class MCOpusDoc;

class CTabulonView : public CView {
  DECLARE_DYNCREATE(CTabulonView)
  DECLARE_MESSAGE_MAP()

 public:
  CTabulonView() = default;
  ~CTabulonView() override;

  BOOL Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  virtual void SetDocument(MCOpusDoc* doc);
  CTabulonCtrl& GetTabulonCtrl() { return m_list; }
  void TileViews(int redraw);
  void OnUpdate(CView* sender, LPARAM hint, CObject* state) override;
  void OnDraw(CDC*) override {}

  static int _OnCommand(ECBase* owner, int phase, void* commands, void* view);
  void FinishAdd();
  void FinishEdit();
  void FinishRemove();

  afx_msg void OnEditDelete();
  afx_msg void OnUpdateEditDelete(CCmdUI* ui);
  afx_msg void OnEditSelectAll();
  afx_msg void OnUpdateEditSelectAll(CCmdUI* ui);

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnSetFocus(CWnd* old);

 private:
  MCOpusDoc* m_pDoc = nullptr;
  ECPerformance* m_pPerf = nullptr;
  ECConductor* m_pConductor = nullptr;
  bool m_bHandler = false;
  void* m_pSlot = nullptr;  // the command handler's way to this view
  CTabulonCtrl m_list;
  CTypedPtrList<MCEventList, ECBase*> m_added;
  CTypedPtrList<MCEventList, ECBase*> m_edited;
  CTypedPtrList<MCEventList, ECBase*> m_removed;
};
