// The event-list window: its list bar, and a splitter with the track tree on
// the left and the list on the right.
#pragma once
#include "interface/controls/MCDialogBar.h"
#include "interface/document/MCOpusWnd.h"
#include "platform/framework.h"
#include "platform/framework_controls.h"

class CMidiTreeView;
class CTabulonView;

// The dialog bar along the top: kind toggles, formats and the sort box. Its
// buttons come with a later part of the window; the bar keeps their state.
class CListBar : public MCDialogBar {
  DECLARE_DYNAMIC(CListBar)
 public:
  void SetEvtTypes(const CArray<int, int>& types) { m_types.Copy(types); }
  void SetDataFormat(int format) { m_nFormat = format; }
  void SetAutoSort(int on) { m_bSort = on; }

 private:
  CArray<int, int> m_types;
  int m_nFormat = 0;
  int m_bSort = 0;
};

class CTabulonWnd : public MCOpusWnd {
  DECLARE_DYNCREATE(CTabulonWnd)
  DECLARE_MESSAGE_MAP()

 public:
  CTabulonWnd() = default;
  ~CTabulonWnd() override = default;

  BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
  WINDOWPLACEMENT GetDefaultPlacement(LPCTSTR section) override;
  void LoadPrefs() override;
  void SavePrefs() override;
  void InitFrame(MCOpusDoc* document, UINT viewID) override;

  CMidiTreeView* GetTreeView() const { return m_pTree; }
  CTabulonView* GetListView() const { return m_pList; }
  CListBar& GetListBar() { return m_listBar; }
  // The kind a filter command toggles; 0 for none.
  static int FilterKind(UINT id);

  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg LRESULT OnTreeSelection(WPARAM, LPARAM list);
  afx_msg void OnFilter(UINT id);
  afx_msg void OnUpdateFilter(CCmdUI* ui);
  afx_msg void OnFormat(UINT id);
  afx_msg void OnUpdateFormat(CCmdUI* ui);
  afx_msg void OnSort();

 private:
  CListBar m_listBar;
  CSplitterWnd m_splitter;
  CMidiTreeView* m_pTree = nullptr;
  CTabulonView* m_pList = nullptr;
};
