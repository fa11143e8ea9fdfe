// The inspector tool window: a floating window titled "Inspector" that shows
// the property pages of the active document's selection in its sheet, or a
// message when there is nothing to show. It folds to its title strip when
// the cursor leaves it (with "AutoCollapse") and remembers where it floats.
#pragma once

#include "interface/controls/MCDialogBar.h"
#include "interface/pages/MCInspectorPage.h"
#include "platform/framework.h"

class CInspector;
class SCBase;

// Registers the library's inspector pages once; the number of records (23
// when every page of the library is in place). A second call registers
// nothing more and answers the same.
int InitInspector();

class CPropertiesWnd : public MCToolWnd {
  DECLARE_DYNCREATE(CPropertiesWnd)
  DECLARE_MESSAGE_MAP()
 public:
  CPropertiesWnd();
  // frame: the main frame; client: its MDI client window.
  CPropertiesWnd(CWnd* frame, CWnd* client);
  ~CPropertiesWnd() override;

  BOOL DestroyWindow() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL InitToolLayout(CWnd* frame, UINT id) override;
  CPoint GetDefaultPosition(LPCSTR section) override;
  void LoadPrefs(LPCSTR section) override;
  void SavePrefs(LPCSTR section) override;
  void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}

  // A state the main frame handled: its code and the state.
  virtual void OnUpdate(long code, SCBase* state);
  virtual LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);

  CInspector* GetInspector() const { return m_pInspector; }
  BOOL IsAutoCollapse() const { return (m_bFlags & kAutoCollapse) != 0; }
  BOOL IsCollapsed() const { return (m_bFlags & kCollapsed) != 0; }
  void ShowProperties(MCInspectorEvents& events);
  // Kind 0 "Nothing Selected", 1 "Multiple Selection", 2 "No Properties".
  void HideProperties(int kind);
  void SizeToFit(BOOL relayout);
  void Collapse();
  void Expand();
  UINT GetCollapseTimer() const { return m_nCollapseTimer; }
  MCInspectorEvents& GetSelectionCopy() { return m_listSelection; }

  // The clock of the collapse delay (timeGetTime unless a test sets its
  // own); null restores it. Returns the previous clock.
  typedef DWORD (*ClockProc)();
  static ClockProc SetClock(ClockProc clock);
  static DWORD Now();

 protected:
  enum : BYTE { kAutoCollapse = 1, kCollapsed = 2 };
  afx_msg void OnDestroy();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg LRESULT OnCommandHelpMsg(WPARAM wParam, LPARAM lParam) { return OnCommandHelp(wParam, lParam); }
  afx_msg LRESULT OnHelpHitTestMsg(WPARAM wParam, LPARAM lParam) { return OnHelpHitTest(wParam, lParam); }
  void ReadAutoCollapse();
  // The title on the bar, its parent and the floating frame.
  void SetTitles(const CString& title);

  CInspector* m_pInspector = nullptr;
  MCInspectorEvents m_listSelection;
  CStatic m_wndMessage;
  CFont* m_pLargeFont = nullptr;
  BYTE m_bFlags = 0;
  int m_nLastHidden = 0x7fffffff;
  UINT m_nCollapseTimer = 0;
  DWORD m_dwLeftTime = 0;
};
