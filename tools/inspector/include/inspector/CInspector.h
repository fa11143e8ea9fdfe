// The inspector's property sheet: for a list of elements it shows the pages
// registered for their kinds, hands them the active document and the list,
// sizes itself to the active page and remembers per kind which page was
// active. The pages belong to the registry; the sheet only borrows them.
#pragma once

#include "interface/controls/MCDialogBar.h"
#include "interface/pages/MCInspectorPage.h"
#include "interface/registry/MCPlugins.h"
#include "platform/framework.h"

class CPropertiesWnd;

// The page the sheet holds from its creation until the first real pages
// replace it; its size is the size of the empty sheet.
class CPropsEmpty : public MCInspectorPage {
  DECLARE_DYNCREATE(CPropsEmpty)
 public:
  CPropsEmpty();
  LRESULT OnCommandHelp(WPARAM, LPARAM) override;
  LRESULT OnHelpHitTest(WPARAM, LPARAM) override { return MC_HELP_CONTEXT_BASE; }
};

class CInspector : public CPropertySheet {
  DECLARE_DYNAMIC(CInspector)
  DECLARE_MESSAGE_MAP()
 public:
  explicit CInspector(CWnd* parent);
  // Takes every page out of the sheet first, so the shared pages survive.
  ~CInspector() override;

  // 1 when pages are shown, 0 when no page fits.
  int ShowProperties(MCInspectorEvents& events);
  // 0 no pages, 1 the same pages as before, 2 pages replaced.
  int ShowPages(MCInspectorEvents& events);
  // Detaches the pages and shows the empty sheet.
  void HidePages();
  // Drops the unapplied edits of every page.
  void ResetPages();
  // Sizes the sheet to the page (null: the active one).
  void SizeToPage(CPropertyPage* page = nullptr);
  // Sizes the sheet to the largest page, per dimension.
  void SizeToPages();
  // Lays out the tab control, the sheet and its buttons for a page rectangle.
  void SizeToRect(CRect rect);
  // Passes a state to every page (5100 first brings "&Actions" forward).
  void OnUpdate(LPARAM code, CObject* state);
  CPropertyPage* GetDefaultPage(int kind);
  void SetDefaultPage(int kind, CPropertyPage* page);
  void GetActivePageChoice(CString& text);
  void SetActivePageChoice(const CString& text);

  int GetCurrentKind() const { return m_nCurrentKind; }
  MCPageList& GetCurrentPages() { return m_listPages; }
  CPropsEmpty& GetEmptyPage() { return m_pageEmpty; }

  BOOL PreTranslateMessage(MSG* pMsg) override;
  void PostNcDestroy() override;
  BOOL OnInitDialog() override;
  virtual LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);

 protected:
  afx_msg LRESULT OnSelectPage(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnCommandHelpMsg(WPARAM wParam, LPARAM lParam) { return OnCommandHelp(wParam, lParam); }
  afx_msg LRESULT OnHelpHitTestMsg(WPARAM wParam, LPARAM lParam) { return OnHelpHitTest(wParam, lParam); }
  // The tool window the sheet sits in, or null.
  CPropertiesWnd* ToolWindow() const;

  CPropsEmpty m_pageEmpty;
  MCPageList m_listPages;
  CMap<int, int, CPropertyPage*, CPropertyPage*> m_mapDefaultPages;
  int m_nCurrentKind = -1;
  BOOL m_bRebuilding = FALSE;
  BOOL m_bLaidOut = FALSE;  // SizeToRect has placed the tab control and buttons
};
