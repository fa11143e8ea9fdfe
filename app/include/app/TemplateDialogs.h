// The template list and the two dialogs built on it: New (the template a
// new document is made from) and Save As Template (the name of a new
// template). Templates are native documents ending in ".qzt" in the
// "Templates" folder beside the program.
#pragma once

#include "platform/framework.h"

// The program's templates folder.
CString MCTemplatesFolder();

class MCTemplateList : public CListCtrl {
 public:
  MCTemplateList() = default;
  ~MCTemplateList() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // Takes over the dialog's control and sets up its images.
  BOOL Subclass(UINT id, CWnd* parent);
  // The small images: the template document's icon.
  virtual void InitImageList();

  void SetFolder(const CString& folder) { m_strFolder = folder; }
  const CString& GetFolder() const { return m_strFolder; }
  // One item per template of the folder (the templates folder when none is
  // set), by title; a warning when there is none.
  void Fill();
  // The text of the first selected item; 0 and an empty name when none is.
  int GetSelectedName(CString& name) const;
  // Selects, focuses and shows the item of that name (any case); 0 when
  // there is none.
  int SelectName(const CString& name);

 protected:
  CString m_strFolder;
  CImageList m_images;
};

class CNewDialog : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CNewDialog(CWnd* parent = nullptr);

  // Set before the dialog runs to look in another folder than the templates folder.
  void SetFolder(const CString& folder) { m_strFolder = folder; }
  const CString& GetTemplateName() const { return m_strName; }
  // The chosen template's path after OK; empty for a blank document.
  const CString& GetTemplatePath() const { return m_strPath; }
  MCTemplateList& GetList() { return m_list; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  afx_msg void OnDoubleClick(NMHDR* header, LRESULT* result);

  CString m_strFolder, m_strName, m_strPath;
  MCTemplateList m_list;
  BOOL m_bReady = FALSE;
};

class MCTemplateDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit MCTemplateDlg(CWnd* parent = nullptr);

  void SetFolder(const CString& folder) { m_strFolder = folder; }
  const CString& GetTemplateName() const { return m_strName; }
  // The full path of the new template after OK.
  const CString& GetTemplatePath() const { return m_strPath; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  afx_msg void OnClickList(NMHDR* header, LRESULT* result);
  void FocusName();

  CString m_strFolder, m_strName, m_strPath;
  CEdit m_edit;
  MCTemplateList m_list;
  BOOL m_bReady = FALSE;
};
