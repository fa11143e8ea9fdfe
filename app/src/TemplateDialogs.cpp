/*
 * Lets the user pick the template for a new document, or name a new template to save. Both dialogs
 * show the templates folder in an MCTemplateList, which Fill reads from disk, and build the file's
 * path from folder and name during data exchange. The base OnInitDialog already runs an exchange,
 * so m_bReady holds the dialogs' own part back until the list is attached and filled. The picker
 * remembers its choice in the profile; the save dialog stays open on a name that cannot be listed
 * or is already taken.
 */
#include "app/TemplateDialogs.h"

#include "app/DocResources.h"
#include "interface/registry/MCUtilities.h"
#include "platform/debug.h"
#include "platform/path.h"
#include "platform/profile.h"

namespace {

const char kNewSection[] = "Settings\\New";
const int kIconSize = 16;

// The template document's icon: a page with a folded corner and a staff.
HICON TemplateIcon() {
  DWORD pixels[kIconSize * kIconSize];
  BYTE mask[kIconSize * 2];
  for (int y = 0; y < kIconSize; ++y) {
    WORD row = 0;
    for (int x = 0; x < kIconSize; ++x) {
      // The page is cut at the top right corner, along x - 9 = y.
      const bool page = x >= 2 && x <= 13 && x - 9 <= y;
      const bool edge = page && (x == 2 || x == 13 || y == 0 || y == 15 || x - 9 == y);
      const bool staff = page && x >= 4 && x <= 11 && y >= 6 && y <= 12 && y % 2 == 0;
      pixels[y * kIconSize + x] = !page ? 0x00000000 : (edge || staff) ? 0xFF000000 : 0xFFFFFFFF;
      // A set mask bit makes the pixel transparent, and the leftmost pixel is the highest bit. In
      // row 0 the page covers x 2 to 9, so the row becomes 0xC03F, stored as 0xC0 and then 0x3F.
      if (!page) row |= (WORD)(0x8000 >> x);
    }
    mask[y * 2] = (BYTE)(row >> 8);
    mask[y * 2 + 1] = (BYTE)row;
  }
  HBITMAP colour = CreateBitmap(kIconSize, kIconSize, 1, 32, pixels);
  HBITMAP andMask = CreateBitmap(kIconSize, kIconSize, 1, 1, mask);
  ICONINFO info{TRUE, 0, 0, andMask, colour};
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps, so they are released here even when it fails.
  DeleteObject(colour);
  DeleteObject(andMask);
  return icon;
}

// The path of a template of the folder: the name with ".qzt"; a file whose
// extension is written in other letters is found as it is.
CString TemplatePath(const CString& folder, const CString& name) {
  CString path;
  path.Format("%s/%s.qzt", folder.c_str(), name.c_str());
  return CString(PfResolvePath(path).c_str());
}

// Why a name cannot be the title of a listed template of the folder (a
// string id), or 0 when it can: not blank, no folder in it, and not
// beginning with "~", which the lists take for a backup and never show.
UINT NameProblem(const CString& name) {
  CString trimmed = name;
  trimmed.Trim();
  if (trimmed.IsEmpty()) return IDS_TEMPLATE_NAME_EMPTY;
  if (name.Find('/') >= 0 || name.Find('\\') >= 0 || trimmed == "." || trimmed == "..") return IDS_TEMPLATE_NAME_FOLDER;
  // Looks at the name as typed, because Fill tests the first character of the file name the same
  // way. The blank test above ensures that there is one.
  if (name[0] == '~') return IDS_TEMPLATE_NAME_TILDE;
  return 0;
}

}  // namespace

CString MCTemplatesFolder() { return MCGetAppPath("Templates"); }

// ---------------------------------------------------------------------------
MCTemplateList::~MCTemplateList() = default;

BOOL MCTemplateList::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!CListCtrl::Create(style, rect, parent, id)) return FALSE;
  InitImageList();
  return TRUE;
}

BOOL MCTemplateList::Subclass(UINT id, CWnd* parent) {
  if (!SubclassDlgItem(id, parent)) return FALSE;
  InitImageList();
  return TRUE;
}

void MCTemplateList::InitImageList() {
  // The images are made once, even if the list is attached again; only the assignment to the
  // control is repeated.
  if (!m_images.GetSafeHandle()) {
    m_images.Create(kIconSize, kIconSize, ILC_MASK, 1, 2);
    if (HICON icon = TemplateIcon()) {
      m_images.Add(icon);
      DestroyIcon(icon);
    }
  }
  SetImageList(&m_images, LVSIL_SMALL);
}

void MCTemplateList::Fill() {
  if (m_strFolder.IsEmpty()) m_strFolder = MCTemplatesFolder();
  DeleteAllItems();
  CString pattern;
  pattern.Format("%s/*.QZT", m_strFolder.c_str());
  CFileFind find;
  BOOL more = find.FindFile(pattern);
  if (!more) {
    AfxMessageBox("No music templates were found!\n", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  int index = 0;
  while (more) {
    // FindNextFile must run before the name can be read. It returns FALSE on the last file, which
    // is still valid, so the result ends the loop only after that file has been handled.
    more = find.FindNextFile();
    const CString name = find.GetFileName();
    // Names beginning with a tilde are backups.
    if (name.IsEmpty() || name[0] == '~' || find.IsDirectory()) continue;
    // Only the last extension is cut: "Duo.old.qzt" is listed as "Duo.old".
    const int dot = name.ReverseFind('.');
    InsertItem(index++, dot >= 0 ? name.Left(dot) : name, 0);
  }
}

int MCTemplateList::GetSelectedName(CString& name) const {
  name.Empty();
  const int item = GetNextItem(-1, LVNI_SELECTED);
  if (item < 0) return 0;
  name = GetItemText(item, 0);
  return 1;
}

int MCTemplateList::SelectName(const CString& name) {
  const int count = GetItemCount();
  for (int i = 0; i < count; ++i) {
    if (GetItemText(i, 0).CompareNoCase(name) != 0) continue;
    SetItemState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EnsureVisible(i, FALSE);
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CNewDialog, CDialog)
ON_NOTIFY(NM_DBLCLK, IDC_NEW_LIST, OnDoubleClick)
END_MESSAGE_MAP()

CNewDialog::CNewDialog(CWnd* parent) : CDialog(IDD_NEW, parent) { AppDocResources(); }

BOOL CNewDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_strFolder.IsEmpty()) m_strFolder = MCTemplatesFolder();
  m_strName = PfGetProfileString(kNewSection, "Template", "Single Staff");
  m_list.Subclass(IDC_NEW_LIST, this);
  m_list.SetFolder(m_strFolder);
  m_list.Fill();
  m_bReady = TRUE;
  UpdateData(FALSE);
  return FALSE;
}

void CNewDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  if (!m_bReady) return;
  if (pDX->m_bSaveAndValidate) {
    pDX->PrepareCtrl(IDC_NEW_LIST);
    // Fail leaves the exchange by an exception, so no path is built without a selection.
    // UpdateData then returns FALSE and OnOK keeps the dialog open.
    if (!m_list.GetSelectedName(m_strName)) pDX->Fail();
    m_strPath = TemplatePath(m_strFolder, m_strName);
  } else {
    m_list.SelectName(m_strName);
  }
}

void CNewDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  PfWriteProfileString(kNewSection, "Template", m_strName);
  EndDialog(IDOK);
}

void CNewDialog::OnDoubleClick(NMHDR*, LRESULT* result) {
  OnOK();
  if (result) *result = 0;
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(MCTemplateDlg, CDialog)
ON_NOTIFY(NM_CLICK, IDC_TEMPLATE_LIST, OnClickList)
END_MESSAGE_MAP()

MCTemplateDlg::MCTemplateDlg(CWnd* parent) : CDialog(IDD_SAVE_TEMPLATE, parent) { AppDocResources(); }

BOOL MCTemplateDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_strFolder.IsEmpty()) m_strFolder = MCTemplatesFolder();
  m_strName.Empty();
  m_edit.SubclassDlgItem(IDC_TEMPLATE_NAME, this);
  m_list.Subclass(IDC_TEMPLATE_LIST, this);
  m_list.SetFolder(m_strFolder);
  m_list.Fill();
  m_bReady = TRUE;
  UpdateData(FALSE);
  FocusName();
  // FALSE tells the dialog manager to leave the focus where FocusName put it.
  return FALSE;
}

void MCTemplateDlg::FocusName() {
  m_edit.SetSel(0, -1);
  m_edit.SetFocus();
}

void MCTemplateDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  if (!m_bReady) return;
  DDX_Text(pDX, IDC_TEMPLATE_NAME, m_strName);
  if (pDX->m_bSaveAndValidate) {
    m_strPath.Format("%s/%s.qzt", m_strFolder.c_str(), m_strName.c_str());
  } else {
    m_list.SelectName(m_strName);
  }
}

void MCTemplateDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // A name must make a listed file of the folder; the user is told why not.
  if (const UINT problem = NameProblem(m_strName)) {
    CString text;
    text.FormatId(problem, m_strName.c_str());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    FocusName();
    return;
  }
  // The second test finds a file whose extension is in other letters: with "Duo.QZT" in the
  // folder, "Duo.qzt" may not exist as such, yet the name is taken.
  if (!PathFileExists(m_strPath) && !PathFileExists(TemplatePath(m_strFolder, m_strName))) {
    EndDialog(IDOK);
    return;
  }
  CString text;
  text.FormatId(IDS_TEMPLATE_EXISTS, m_strName.c_str());
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
  FocusName();
}

void MCTemplateDlg::OnClickList(NMHDR*, LRESULT* result) {
  CString name;
  // A click that leaves nothing selected keeps the text already typed.
  if (m_list.GetSelectedName(name)) {
    m_edit.SetWindowText(name);
    FocusName();
  }
  if (result) *result = 0;
}
