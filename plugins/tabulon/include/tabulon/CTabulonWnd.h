// The event-list window: its list bar, and a splitter with the track tree on
// the left and the list on the right.
#pragma once
#include "interface/controls/MCButton.h"
#include "interface/controls/MCDialogBar.h"
#include "interface/document/MCOpusWnd.h"
#include "platform/framework.h"
#include "platform/framework_controls.h"

class CMidiTreeView;
class MCOpusDoc;
class CTabulonView;

// The dialog bar along the top: seven kind toggles, the two data-format
// buttons and the automatic-sort check box. Its controls send the window's
// own command ids (the frame carries them out); the bar only shows the states
// the frame gives it.
class CListBar : public MCDialogBar {
  DECLARE_DYNAMIC(CListBar)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kButtons = 9 };
  // The buttons' ids in the bar's order: the kinds, then Int and Hex.
  static const UINT s_buttonIds[kButtons];

  // Creates the bar from its template, shown.
  virtual BOOL Create(CWnd* parent);
  using MCDialogBar::Create;
  void InitBar() override;
  void DoPaint(CDC*) override {}

  const CArray<int, int>& GetEvtTypes() const { return m_types; }
  // Copies the kinds; each kind button is down (state 1) when its kind is
  // listed (the control-change button follows kind 18).
  void SetEvtTypes(const CArray<int, int>& types);
  int GetDataFormat() const { return m_nFormat; }
  // 0 puts Int down and Hex up, 1 the reverse; other formats leave both.
  void SetDataFormat(int format);
  int IsAutoSort() const { return m_bSort; }
  void SetAutoSort(int on);
  MCOpusDoc* GetDocument() const { return m_pDoc; }
  void SetDocument(MCOpusDoc* doc) { m_pDoc = doc; }
  // The button of an id, or null.
  MCButton* GetButton(UINT id);

 protected:
  // Presses on the bar's background neither drag nor float it.
  afx_msg void OnLButtonDown(UINT, CPoint) {}
  afx_msg void OnLButtonDblClk(UINT, CPoint) {}
  afx_msg BOOL OnEraseBkgnd(CDC* dc);

 private:
  CArray<int, int> m_types;
  MCButton m_buttons[kButtons];
  MCOpusDoc* m_pDoc = nullptr;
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
