// The music palette: a floating tool window that shows the palette pages of
// the plug-ins (CPluginMusic, in registry order) as the tabs of a sheet and,
// below it, the form the chosen symbol asks for. The notation view takes the
// element to insert from the page that last published a kind (SCMode's
// event function, which the window installs). The window remembers where it
// floats ("x" and "y" of "Components\Brightmoor").
#pragma once

#include "interface/controls/MCDialogBar.h"
#include "interface/pages/MCMusicPage.h"
#include "platform/framework.h"

class ECBase;
class SCBase;

enum : UINT { IDD_MUSIC_PALETTE = 4352 };

class CMusicWnd : public MCToolWnd {
  DECLARE_DYNCREATE(CMusicWnd)
  DECLARE_MESSAGE_MAP()
 public:
  CMusicWnd();
  // frame: the main frame; workspace: its MDI client window.
  CMusicWnd(CFrameWnd* frame, CWnd* workspace);
  ~CMusicWnd() override;

  BOOL InitToolLayout(CWnd* frame, UINT id) override;
  void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}

  // A state the main frame handled: every page hears it; a change of the
  // active document (or the last one closing) refreshes or clears them.
  virtual void OnUpdate(long code, SCBase* state);
  // Makes the page of that index active; FALSE when there is none.
  virtual BOOL SelectPage(int index);
  // The index of the active page, -1 when there is none.
  virtual int GetActivePage() const;

  int GetPageCount() const;
  MCMusicPage* GetPage(int index) const;
  CPropertySheet* GetSheet() const { return m_pSheet; }
  // The form shown below the pages, or null.
  MCMusicForm* GetShownForm() const { return m_pForm; }
  // Sizes the window to the sheet and the shown form.
  void Relayout();

  // SCMode's event function: a new element from the symbol page, or null.
  static ECBase* SymbolEvent(void* data);

 protected:
  afx_msg LRESULT OnPageActivated(WPARAM, LPARAM lParam);
  afx_msg LRESULT OnShowForm(WPARAM, LPARAM lParam);
  afx_msg void OnDestroy();
  void RefreshPages(BOOL clear);

  CPropertySheet* m_pSheet = nullptr;
  MCMusicForm* m_pForm = nullptr;
  MCMusicPage* m_pActive = nullptr;
  void* m_pLastDoc = nullptr;
};
