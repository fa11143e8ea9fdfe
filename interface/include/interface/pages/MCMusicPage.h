// The bases of the music palette's pages and forms, and of the pages of the
// preferences sheet. The palette's choice (the chosen symbol ids, the page
// they were chosen on, the current form) is one for the whole program.
#pragma once

#include "platform/framework.h"

class ECBase;

// Sent by a palette page to the palette when it becomes active (lParam the
// page), and to the palette window when the current form changes (lParam
// the form, or 0).
#define WM_MCMUSIC_PAGE 0x3110
#define WM_MCMUSIC_FORM 0x3111

class MCMusicPage : public CPropertyPage {
  DECLARE_SERIAL(MCMusicPage)
  DECLARE_MESSAGE_MAP()
 public:
  MCMusicPage();
  explicit MCMusicPage(UINT templateId, UINT captionId = 0);
  ~MCMusicPage() override;

  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnSetActive() override;
  void PostNcDestroy() override;

  virtual BOOL OnToolTipNotify(UINT id, NMHDR* hdr, LRESULT* result);
  // The string of the page's template id; "Music" when there is none.
  virtual CString GetTitle();
  virtual CSize GetSize();
  virtual BOOL InitPage() { return TRUE; }
  // Puts every symbol button back to its first state, then enables as UpdatePage.
  virtual void ClearPage();
  // The controls are enabled exactly while a document is active.
  virtual void UpdatePage();
  virtual void OnUpdate(LPARAM, CObject*) {}
  virtual ECBase* GetEvent() { return nullptr; }
  // Announces to the whole program that palette entry of this kind is under way.
  virtual void SetEventType(int eventId);
  virtual LRESULT OnCommandHelp(WPARAM, LPARAM) { return TRUE; }
  virtual LRESULT OnHelpHitTest(WPARAM, LPARAM) { return HID_BASE_RESOURCE; }

  static CWnd* GetMusicWnd() { return s_pMusicWnd; }
  static void SetMusicWnd(CWnd* wnd) { s_pMusicWnd = wnd; }
  static MCMusicPage* GetSymbolPage() { return s_pPage; }
  static CUIntArray& GetSymbols() { return s_arraySymbols; }
  static BOOL FindSymbol(UINT id);
  // Appends the id (never 0); an id may be there twice.
  static void AddSymbol(UINT id);
  // Removes the first occurrence.
  static void RemoveSymbol(UINT id);
  static void RemoveSymbols();

  BOOL IsInitialized() const { return m_bInitialized; }

 protected:
  void ShowChildWindows();
  void ClearChildButtons();
  void EnableChildWindows(BOOL enable);
  static BOOL CALLBACK DoShowChild(HWND child, LPARAM);
  static BOOL CALLBACK DoClearChild(HWND child, LPARAM);
  static BOOL CALLBACK DoEnableChild(HWND child, LPARAM enable);

  BOOL m_bInitialized = FALSE;
  CSize m_sizeTemplate;

  static CWnd* s_pMusicWnd;
  static MCMusicPage* s_pPage;
  static CUIntArray s_arraySymbols;
};

class MCMusicForm : public CFormView {
  DECLARE_DYNCREATE(MCMusicForm)
  DECLARE_MESSAGE_MAP()
 public:
  MCMusicForm();
  explicit MCMusicForm(UINT templateId);

  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
  BOOL PreTranslateMessage(MSG* pMsg) override { return CFormView::PreTranslateMessage(pMsg); }
  // The palette keeps its forms.
  void PostNcDestroy() override {}

  virtual BOOL OnToolTipNotify(UINT id, NMHDR* hdr, LRESULT* result);
  // Creates the form at its template's size and runs InitForm.
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  virtual void InitForm() {}
  virtual void OnUpdate(LPARAM, CObject*) {}
  virtual LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);

  static MCMusicForm* GetMusicForm() { return s_pMusicForm; }
  // Makes the form current and tells the palette window.
  static void SetMusicForm(MCMusicForm* form);

  UINT GetTemplateID() const { return m_nTemplateID; }

 protected:
  afx_msg int OnMouseActivate(CWnd*, UINT, UINT) { return MA_NOACTIVATE; }
  afx_msg LRESULT OnCommandHelpMsg(WPARAM wParam, LPARAM lParam) { return OnCommandHelp(wParam, lParam); }
  afx_msg LRESULT OnHelpHitTestMsg(WPARAM wParam, LPARAM lParam) { return OnHelpHitTest(wParam, lParam); }

  UINT m_nTemplateID;
  static MCMusicForm* s_pMusicForm;
};

class MCPrefsPage : public CPropertyPage {
  DECLARE_DYNCREATE(MCPrefsPage)
  DECLARE_MESSAGE_MAP()
 public:
  MCPrefsPage();
  explicit MCPrefsPage(UINT templateId, UINT captionId = 0);

  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
  // The sheet keeps its pages.
  void PostNcDestroy() override {}
  // The sheet was confirmed (OK or Apply): the settings are saved.
  void OnOK() override;

  virtual BOOL OnToolTipNotify(UINT id, NMHDR* hdr, LRESULT* result);
  virtual void LoadPrefs() {}
  virtual void SavePrefs() {}
};
