#include "app/COpenDialog.h"

#include "app/DocResources.h"
#include "interface/registry/MCUtilities.h"
#include "platform/dialogs.h"
#include "platform/path.h"
#include "platform/profile.h"

namespace {
const char kSection[] = "Settings\\Open";
const DWORD kNameBuffer = 260;
// Several names of one folder follow the folder in one buffer.
const DWORD kMultiNameBuffer = 65536;
}  // namespace

COpenDialog::COpenDialog() : CFileDialog(TRUE) {
  AppDocResources();
  m_ofn.Flags |= OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLETEMPLATE;
  m_ofn.lpTemplateName = MAKEINTRESOURCE(IDD_OPEN);
}

int COpenDialog::PromptForFile(CString& fileName, UINT titleId, DWORD flags) {
  AppDocResources();
  m_chosen.clear();
  m_title.LoadString(titleId);
  // Each filter string is "description\npattern\n"; the filters offered are
  // those with both parts, each part ending in a zero.
  const int wanted = (int)PfGetProfileInt(kSection, "Extension", IDS_FILTER_NATIVE);
  m_filterText.clear();
  m_defExt.Empty();
  int count = 0, selected = 0;
  for (UINT id = IDS_FILTER_MUSIC; id <= IDS_FILTER_ALL; ++id) {
    CString text, description, pattern;
    text.LoadString(id);
    AfxExtractSubString(description, text, 0);
    AfxExtractSubString(pattern, text, 1);
    if (description.IsEmpty() || pattern.IsEmpty()) continue;
    // The suite's own documents are named as the document template names them.
    if (id == IDS_FILTER_NATIVE)
      if (const CString name = MCGetDocumentFilterName(); !name.IsEmpty()) description = name;
    m_filterText.insert(m_filterText.end(), description.c_str(), description.c_str() + description.GetLength() + 1);
    m_filterText.insert(m_filterText.end(), pattern.c_str(), pattern.c_str() + pattern.GetLength() + 1);
    ++count;
    if ((int)id == wanted) {
      selected = count;
      // The extension of the filter's first pattern: a default extension
      // is one extension, never a list.
      CString first;
      AfxExtractSubString(first, pattern, 0, ';');
      m_defExt = first.Left(2) == "*." ? first.Mid(2) : CString();
      if (m_defExt.Find('*') >= 0) m_defExt.Empty();
    }
  }
  m_filterText.push_back('\0');
  m_ofn.lpstrFilter = m_filterText.data();
  m_ofn.nFilterIndex = (DWORD)(selected ? selected : 1);
  m_ofn.lpstrDefExt = m_defExt.IsEmpty() ? nullptr : (LPCTSTR)m_defExt;
  m_folder = PfStartFolder(PfGetProfileString(kSection, "Directory", ""));
  m_ofn.lpstrInitialDir = m_folder;
  m_ofn.lpstrTitle = m_title.IsEmpty() ? nullptr : (LPCTSTR)m_title;
  m_ofn.Flags |= flags;
  const DWORD size = (m_ofn.Flags & OFN_ALLOWMULTISELECT) ? kMultiNameBuffer : kNameBuffer;
  std::vector<char> buffer(size, '\0');
  strncpy(buffer.data(), fileName, kNameBuffer - 1);
  m_ofn.lpstrFile = buffer.data();
  m_ofn.nMaxFile = size;

  const BOOL ok = DoModal() == IDOK;
  // A choice whose names do not fit is no Cancel: the user is told.
  if (!ok && ::CommDlgExtendedError() == FNERR_BUFFERTOOSMALL)
    AfxMessageBox(IDS_OPEN_NAMES_TOO_LONG, MB_OK | MB_ICONEXCLAMATION);
  if (ok) {
    // The filters counted from 1 are the strings from 355 on.
    PfWriteProfileInt(kSection, "Extension", (int)(m_ofn.nFilterIndex + IDS_FILTER_MUSIC - 1));
    for (POSITION pos = GetStartPosition(); pos;) {
      CString path = GetNextPathName(pos);
      if (!path.IsEmpty()) m_chosen.push_back(path);
    }
    // With several files the buffer starts with their folder; with one it
    // is the file's path, whose folder is kept.
    CString folder = m_ofn.lpstrFile;
    if (m_chosen.size() == 1) {
      const int slash = folder.ReverseFind('/');
      if (slash >= 0) folder = folder.Left(slash);
    }
    PfWriteProfileString(kSection, "Directory", folder);
    fileName = m_chosen.empty() ? CString() : m_chosen.front();
  }
  m_ofn.lpstrTitle = nullptr;
  m_ofn.lpstrInitialDir = nullptr;
  return ok ? 1 : 0;
}
