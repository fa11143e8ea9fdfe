// The bases of the inspector's pages: a property page bound to a document and
// the selected elements, whose edits go to the performance as one undo step
// ("Edit %s" with the kind of the selection); a page that shows one of
// several forms; and the form views such a page shows.
#pragma once

#include "kernwood/commands/MCCommandList.h"
#include "kernwood/spine/MCEventList.h"
#include "platform/framework.h"

class CCBase;
class ECBase;
class MCOpusDoc;
class MCInspectorForm;

// Sent by an inspector page to its sheet when it becomes the active page:
// wParam 0, lParam the page.
#define WM_MCINSPECTOR_PAGE 0x3120

typedef CTypedPtrList<MCEventList, ECBase*> MCInspectorEvents;
typedef CTypedPtrList<MCCommandList, CCBase*> MCInspectorCommands;

class MCInspectorPage : public CPropertyPage {
  DECLARE_SERIAL(MCInspectorPage)
  DECLARE_MESSAGE_MAP()
 public:
  MCInspectorPage();
  explicit MCInspectorPage(UINT templateId, UINT captionId = 0);
  ~MCInspectorPage() override;

  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
  void DoDataExchange(CDataExchange* pDX) override;
  void PostNcDestroy() override;
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  BOOL OnQueryCancel() override;

  virtual BOOL OnToolTipNotify(UINT id, NMHDR* hdr, LRESULT* result);
  virtual MCOpusDoc* GetDocument() { return m_pDocument; }
  virtual void SetDocument(MCOpusDoc* document) { m_pDocument = document; }
  virtual MCInspectorEvents* GetEventList() { return m_pEventList; }
  virtual void SetEventList(MCInspectorEvents* events) { m_pEventList = events; }
  // The page's pixel size from its template, computed once.
  virtual CSize GetSize();
  virtual BOOL InitPage() { return TRUE; }
  // Refreshes the page's values from the selection.
  virtual void UpdatePage() {}
  // Applies the edits of every selected element as one undo step.
  virtual void UpdateEvents();
  // Appends the commands that carry the page's edits of one element.
  virtual void UpdateEvent(ECBase*, MCInspectorCommands&) {}
  virtual BOOL IsModified() { return m_bPageModified; }
  virtual void SetModifiedFlag(BOOL modified);
  virtual void OnUpdate(LPARAM, CObject*) {}
  virtual LRESULT OnCommandHelp(WPARAM, LPARAM) { return TRUE; }
  virtual LRESULT OnHelpHitTest(WPARAM, LPARAM) { return HID_BASE_RESOURCE; }

  // Enables or disables every child control and redraws it.
  void EnableChildWindows(BOOL enable);
  BOOL IsInitialized() const { return m_bInitialized; }

 protected:
  static BOOL CALLBACK DoEnableChild(HWND child, LPARAM enable);

  BOOL m_bInitialized = FALSE;
  BOOL m_bPageModified = FALSE;
  CSize m_sizeTemplate;
  MCOpusDoc* m_pDocument = nullptr;
  MCInspectorEvents* m_pEventList = nullptr;
};

class MCInspectorFormPage : public MCInspectorPage {
  DECLARE_DYNCREATE(MCInspectorFormPage)
  DECLARE_MESSAGE_MAP()
 public:
  MCInspectorFormPage() = default;
  explicit MCInspectorFormPage(UINT templateId, UINT captionId = 0, UINT placeholderId = 0);
  // Deletes the forms.
  ~MCInspectorFormPage() override;

  void SetDocument(MCOpusDoc* document) override;
  void SetEventList(MCInspectorEvents* events) override;
  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  void PostNcDestroy() override;
  LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam) override;

  // The form in a slot; null outside the slots.
  virtual MCInspectorForm* GetForm(int index);
  // Stores a form (the page owns it from now on), growing the slots.
  virtual void SetForm(int index, MCInspectorForm* form);
  // Hides the form shown and shows form `index` (none for -1).
  virtual void DisplayForm(int index);
  // Creates the window of every form that has none, ids 1000 + slot.
  virtual void CreateForms();
  // Destroys the forms' windows; the forms stay.
  virtual void DestroyForms();
  // Deletes every form.
  virtual void RemoveAllForms();

  int GetFormCount() const { return (int)m_arrayForms.GetSize(); }
  int GetDisplayedForm() const { return m_nDisplayedForm; }
  int GetCurrentForm() const { return m_nCurrentForm; }
  void SetCurrentForm(int index) { m_nCurrentForm = index; }
  const CRect& GetFormRect() const { return m_rectForm; }

 protected:
  afx_msg LRESULT OnCommandHelpMsg(WPARAM wParam, LPARAM lParam) { return OnCommandHelp(wParam, lParam); }
  afx_msg LRESULT OnHelpHitTestMsg(WPARAM wParam, LPARAM lParam) { return OnHelpHitTest(wParam, lParam); }

  UINT m_nPlaceholderID = 0;
  CRect m_rectForm;
  int m_nDisplayedForm = -1;
  int m_nCurrentForm = -1;
  CPtrArray m_arrayForms;
};

class MCInspectorForm : public CFormView {
  DECLARE_DYNCREATE(MCInspectorForm)
  DECLARE_MESSAGE_MAP()
 public:
  MCInspectorForm();
  MCInspectorForm(MCInspectorPage* page, UINT templateId);

  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  // The page deletes its forms.
  void PostNcDestroy() override {}

  virtual BOOL OnToolTipNotify(UINT id, NMHDR* hdr, LRESULT* result);
  virtual BOOL Create(DWORD style, const RECT& rect, MCInspectorPage* page, UINT id);
  virtual MCInspectorPage* GetPage() { return m_pPage; }
  virtual void SetPage(MCInspectorPage* page) { m_pPage = page; }
  virtual MCOpusDoc* GetDocument() { return m_pDocument; }
  virtual void SetDocument(MCOpusDoc* document) { m_pDocument = document; }
  virtual MCInspectorEvents* GetEventList() { return m_pEventList; }
  virtual void SetEventList(MCInspectorEvents* events) { m_pEventList = events; }
  virtual BOOL InitForm();
  virtual void UpdateForm();
  virtual void UpdateEvent(ECBase*, MCInspectorCommands&) {}
  virtual BOOL IsModified();
  virtual void SetModifiedFlag(BOOL modified);
  virtual void OnUpdate(LPARAM, CObject*) {}
  virtual LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);

  UINT GetTemplateID() const { return m_nTemplateID; }

 protected:
  afx_msg int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message);
  afx_msg LRESULT OnCommandHelpMsg(WPARAM wParam, LPARAM lParam) { return OnCommandHelp(wParam, lParam); }
  afx_msg LRESULT OnHelpHitTestMsg(WPARAM wParam, LPARAM lParam) { return OnHelpHitTest(wParam, lParam); }

  UINT m_nTemplateID;
  MCInspectorPage* m_pPage = nullptr;
  MCOpusDoc* m_pDocument = nullptr;
  MCInspectorEvents* m_pEventList = nullptr;
};
