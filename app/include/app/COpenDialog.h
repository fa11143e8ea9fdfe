// COpenDialog: the file-open dialog of File Open, with the program's file
// filters and the filter and folder last used (kept in "Settings\Open").
// One object lives as long as the document manager and is reused.
#pragma once

#include <vector>

#include "platform/framework.h"

class COpenDialog : public CFileDialog {
 public:
  COpenDialog();

  // Runs the dialog with the title of the string id and the flags added to
  // the dialog's own; 1 when the user pressed OK. The chosen paths are then
  // in GetChosenPaths, and fileName holds the first of them.
  int PromptForFile(CString& fileName, UINT titleId, DWORD flags);
  const std::vector<CString>& GetChosenPaths() const { return m_chosen; }

 private:
  std::vector<CString> m_chosen;
  std::vector<char> m_filterText;
  CString m_defExt, m_title, m_folder;
};
