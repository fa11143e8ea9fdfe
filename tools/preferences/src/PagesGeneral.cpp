// The pages of the general category: start-up and playback, the workspace
// and the save options.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "interface/controls/MCTrackBox.h"
#include "interface/dialogs/MCSharedDialogs.h"
#include "interface/registry/MCPlugins.h"
#include "interface/registry/MCRegistry.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/states/Preferences.h"
#include "platform/debug.h"
#include "platform/path.h"
#include "preferences/Preferences.h"
#include "preferences/PreferencesIds.h"

namespace {
const char kNew[] = "Settings\\New";
const char kSettings[] = "Settings";
const char kSave[] = "Settings\\Save";
const char kMidiSave[] = "Sequencer\\Midi\\Save";
const char kBackground[] = "Settings\\Background";
const char kWallpaper[] = "Wallpaper.DLL";
// The id of the first picture, 24576 in decimal. LoadImageNames counts up from here, and it is
// also the default picture.
const int kFirstImage = 0x6000;

// The strings of the current resource module: the lines "<id> <text>" of
// the "Strings.txt" in its folder. Lines that are not of that form, and
// anything past the first 64 KB, are passed over.
std::map<int, CString> ModuleStrings() {
  std::map<int, CString> strings;
  // The result depends on the resource module that is current at the time of the call, so
  // LoadImageNames selects the picture module first. An empty folder or an unreadable file gives
  // an empty map.
  const CString folder = MCGetResourceFolder(AfxGetResourceHandle());
  if (folder.IsEmpty()) return strings;
  std::ifstream in(PfResolvePath((std::string(folder.c_str()) + "/Strings.txt").c_str()), std::ios::binary);
  std::string line;
  size_t read = 0;
  // The limit is tested between lines, so a line that starts below it is still read whole. The
  // added 1 stands for the newline that getline removes.
  while (read < 65536 && std::getline(in, line)) {
    read += line.size() + 1;
    // The file is opened in binary mode, so a carriage return before the newline is still there
    // and would otherwise end up in the text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    char* end = nullptr;
    const long id = strtol(line.c_str(), &end, 10);
    // Refuses lines without a leading number, without a space right after it, or with an id
    // outside 1 to 65535. "24576 Blue sky" passes with the text "Blue sky", while "24576" alone
    // does not. A number too large for long comes back as the largest long and is refused too.
    if (end == line.c_str() || *end != ' ' || id <= 0 || id > 0xFFFF) continue;
    const std::string text = end + 1;
    if (text.empty() || text.size() > 255) continue;
    // Drops texts with control characters, tabs included. The cast keeps bytes from 0x80 up from
    // counting as negative and being refused with them.
    if (std::any_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x20; })) continue;
    // When an id occurs twice, the later line wins.
    strings[(int)id] = CString(text.c_str());
  }
  return strings;
}
}  // namespace

// ---------------------------------------------------------------------------
// General

IMPLEMENT_DYNCREATE(CPrefsPgGeneral, MCPrefsPage)

BEGIN_MESSAGE_MAP(CPrefsPgGeneral, MCPrefsPage)
ON_BN_CLICKED(IDC_PREFS_AUTONEW, OnAutoNew)
ON_CBN_SELENDOK(IDC_PREFS_TEMPLATE, OnChange)
ON_BN_CLICKED(IDC_PREFS_FOLLOW, OnChange)
ON_BN_CLICKED(IDC_PREFS_PLAYNOTES, OnChange)
ON_EN_CHANGE(IDC_PREFS_UNDOLEVELS, OnChange)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_PREFS_VIEWS, OnViewChanged)
END_MESSAGE_MAP()

CPrefsPgGeneral::CPrefsPgGeneral() : MCPrefsPage(IDD_PREFS_GENERAL), m_strTemplate("Single Staff") {}

// The page owns the check list that OnInitDialog creates.
CPrefsPgGeneral::~CPrefsPgGeneral() { delete m_pViews; }

BOOL CPrefsPgGeneral::OnInitDialog() {
  MCPrefsPage::OnInitDialog();
  m_templateCombo.SubclassDlgItem(IDC_PREFS_TEMPLATE, this);
  m_pViews = new MCCheckList;
  m_pViews->SubclassCheckList(IDC_PREFS_VIEWS, this, 1);
  // Set before LoadPrefs so that its UpdateData reaches the controls. The handlers are therefore
  // live while the page is filled, and LoadPrefs clears the modified mark at its end.
  m_bInitialized = TRUE;
  LoadPrefs();
  return TRUE;
}

// Fills m_templates with the sorted file names, without extension, of the templates in the
// "Templates" folder. A folder that cannot be opened yields no entries, and so the same message as
// an empty one.
void CPrefsPgGeneral::LoadTemplateNames() {
  m_templates.RemoveAll();
  const CString folder = MCGetAppPath("Templates");
  std::vector<std::string> titles;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(std::string((const char*)folder), error)) {
    const std::string name = entry.path().filename().string();
    // The last dot counts: "Trio.old.qzt" has the title "Trio.old". The extension is compared in
    // capitals, so its case does not matter.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) continue;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return (char)toupper(c); });
    if (ext != "QZT") continue;
    // Titles with a tilde (a backup or a temporary copy) are not offered.
    if (name.find('~') != std::string::npos) continue;
    titles.push_back(name.substr(0, dot));
  }
  if (titles.empty()) {
    AfxMessageBox("No music templates were found!\n", MB_ICONEXCLAMATION);
    return;
  }
  std::sort(titles.begin(), titles.end());
  for (const std::string& title : titles) m_templates.Add(title.c_str());
}

void CPrefsPgGeneral::LoadPrefs() {
  LoadTemplateNames();
  m_templateCombo.ResetContent();
  for (int i = 0; i < m_templates.GetSize(); ++i) {
    int item = m_templateCombo.AddString(m_templates[i]);
    // The combo box may order its rows differently from m_templates, so each row carries its index
    // into that array. DoDataExchange uses it to get the title back.
    m_templateCombo.SetItemData(item, (DWORD_PTR)i);
  }
  m_bAutoNew = LoadIntPreference(kNew, "AutoNew", 1);
  m_strTemplate = LoadStringPreference(kNew, "AutoTemplate", "Single Staff");
  m_pViews->DeleteAllItems();
  m_viewNames.clear();
  for (POSITION pos = CPluginView::GetPlugins().GetHeadPosition(); pos;) {
    auto* view = static_cast<CPluginView*>(CPluginView::GetPlugins().GetNext(pos));
    CString name;
    // Views without a menu name get no row, so row numbers need not match places in the plug-in
    // list. The item data ties a row to its name in m_viewNames, where SavePrefs looks it up.
    if (!view->LoadMenuString(name)) continue;
    const int row = m_pViews->InsertItem(m_pViews->GetItemCount(), name);
    m_pViews->SetItemData(row, (DWORD_PTR)m_viewNames.size());
    m_viewNames.push_back(name);
    m_pViews->SetCheck((UINT)row, LoadIntPreference(CString("\\PlugIns\\Views\\") + name, "Visible", 0) != 0);
  }
  // With none marked, a document opens in the first view: that one shows ticked.
  bool any = false;
  for (int row = 0; row < m_pViews->GetItemCount() && !any; ++row) any = m_pViews->GetCheck((UINT)row) != 0;
  // Only the tick is set here; the preference changes when SavePrefs writes the state of all rows.
  if (!any && m_pViews->GetItemCount() > 0) m_pViews->SetCheck(0, TRUE);
  m_bFollow = LoadIntPreference(kSettings, "FollowScore", 1);
  m_bPlayNotes = LoadIntPreference(kSettings, "PlayNotes", 1);
  m_nUndoLevels = LoadIntPreference(kSettings, "UndoLevels", 10);
  UpdateData(FALSE);
  // Filling the undo field and ticking views sends change notifications that mark the page as
  // modified. This has to come last to take the mark away.
  SetModified(FALSE);
}

void CPrefsPgGeneral::DoDataExchange(CDataExchange* pDX) {
  MCPrefsPage::DoDataExchange(pDX);
  if (!m_bInitialized) return;
  DDX_Check(pDX, IDC_PREFS_AUTONEW, m_bAutoNew);
  DDX_Check(pDX, IDC_PREFS_FOLLOW, m_bFollow);
  DDX_Check(pDX, IDC_PREFS_PLAYNOTES, m_bPlayNotes);
  DDX_Text(pDX, IDC_PREFS_UNDOLEVELS, m_nUndoLevels);
  // A value outside 0 to 1000 fails the exchange when saving, and the template below is then not
  // read.
  DDV_MinMaxInt(pDX, m_nUndoLevels, 0, 1000);
  if (!pDX->m_bSaveAndValidate) {
    // A stored title that no longer exists leaves the box without a selection, because
    // FindStringExact then returns -1.
    m_templateCombo.SetCurSel(m_templateCombo.FindStringExact(-1, m_strTemplate));
    // With no templates found, m_strTemplate keeps the stored title, so saving does not overwrite
    // it with a blank. With templates but no selection, the first title in sorted order is taken.
    m_templateCombo.EnableWindow(m_bAutoNew);
  } else if (m_templates.GetSize() > 0) {
    const int sel = m_templateCombo.GetCurSel();
    m_strTemplate = sel >= 0 ? m_templates[(int)m_templateCombo.GetItemData(sel)] : m_templates[0];
  }
}

// The tick has to be read first and the page then filled again, since only the filling pass
// enables or disables the template box.
void CPrefsPgGeneral::OnAutoNew() {
  UpdateData(TRUE);
  SetModified();
  UpdateData(FALSE);
}

void CPrefsPgGeneral::OnChange() { SetModified(); }

void CPrefsPgGeneral::OnViewChanged(NMHDR*, LRESULT* result) {
  if (m_bInitialized) SetModified();
  *result = 0;
}

void CPrefsPgGeneral::SavePrefs() {
  UpdateData(TRUE);
  SaveIntPreference(kNew, "AutoNew", m_bAutoNew);
  SaveStringPreference(kNew, "AutoTemplate", m_strTemplate);
  // Writes every listed view, 0 as well as 1, so that a view unticked here does not keep an
  // earlier 1.
  for (int row = 0; row < m_pViews->GetItemCount(); ++row) {
    const CString& name = m_viewNames[(size_t)m_pViews->GetItemData(row)];
    SaveIntPreference(CString("\\PlugIns\\Views\\") + name, "Visible", m_pViews->GetCheck((UINT)row) ? 1 : 0);
  }
  SaveIntPreference(kSettings, "FollowScore", m_bFollow);
  SaveIntPreference(kSettings, "PlayNotes", m_bPlayNotes);
  SaveIntPreference(kSettings, "UndoLevels", m_nUndoLevels);
}

// ---------------------------------------------------------------------------
// Workspace

IMPLEMENT_DYNCREATE(CPrefsPgWorkspace, MCPrefsPage)

BEGIN_MESSAGE_MAP(CPrefsPgWorkspace, MCPrefsPage)
ON_LBN_SELCHANGE(IDC_PREFS_IMAGES, OnImageChanged)
ON_BN_CLICKED(IDC_PREFS_SHRINK_PALETTE, OnChange)
ON_BN_CLICKED(IDC_PREFS_SHRINK_INSPECTOR, OnChange)
ON_BN_CLICKED(IDC_PREFS_HIDE_INSPECTOR, OnChange)
ON_BN_CLICKED(IDC_PREFS_RESET_WARNINGS, OnResetWarnings)
ON_MESSAGE(WM_MCCOLORCHANGED, OnColorChanged)
END_MESSAGE_MAP()

CPrefsPgWorkspace::CPrefsPgWorkspace() : MCPrefsPage(IDD_PREFS_WORKSPACE) {}

BOOL CPrefsPgWorkspace::OnInitDialog() {
  MCPrefsPage::OnInitDialog();
  m_images.SubclassDlgItem(IDC_PREFS_IMAGES, this);
  m_preview.SubclassDlgItem(IDC_PREFS_PREVIEW, this);
  // Both color wells get the same set-up; the address of the member decides which control it is
  // attached to.
  for (MCColorButton* well : {&m_selection, &m_highlight}) {
    well->Attach(well == &m_selection ? IDC_PREFS_SELECTION_COLOR : IDC_PREFS_HIGHLIGHT_COLOR, this);
    well->SetShowText(0);
    well->SetShowArrow(0);
  }
  LoadPrefs();
  return TRUE;
}

// Lists the pictures by name, each row carrying the picture's id, after a first row with -1 for no
// picture. The picture module is selected only during this method, and reset only if selecting it
// succeeded, so that the two calls stay paired.
void CPrefsPgWorkspace::LoadImageNames() {
  const CString module = LoadStringPreference(kBackground, "Module", kWallpaper);
  const bool selected = SetResourceModule(module) != nullptr;
  m_images.ResetContent();
  CString none;
  none.LoadString(IDS_PREFS_NO_IMAGE);
  m_images.SetItemData(m_images.AddString(none), (DWORD_PTR)(INT_PTR)-1);
  // The module's names, from its first picture on to the first id without one.
  const std::map<int, CString> names = ModuleStrings();
  // Ids must follow each other without a gap: with names for 24576, 24577 and 24579, only the
  // first two are listed.
  for (int id = kFirstImage;; ++id) {
    auto it = names.find(id);
    if (it == names.end()) break;
    m_images.SetItemData(m_images.AddString(it->second), (DWORD_PTR)(INT_PTR)id);
  }
  if (selected) ResetResourceModule();
}

// Finds the row by the id in its item data and returns -1 when no row has it, which SetCurSel
// takes as no selection.
int CPrefsPgWorkspace::IndexOfItem(int value) {
  for (int i = 0; i < m_images.GetCount(); ++i)
    if ((int)(INT_PTR)m_images.GetItemData(i) == value) return i;
  return -1;
}

// No selection and the row for no picture both give -1, so SavePrefs stores the same value for
// either.
int CPrefsPgWorkspace::GetSelectedImage() {
  const int sel = m_images.GetCurSel();
  return sel < 0 ? -1 : (int)(INT_PTR)m_images.GetItemData(sel);
}

void CPrefsPgWorkspace::SetSelectedImage(int value) {
  // For -1 the selection is cleared and the row for no picture is not sought. GetSelectedImage
  // still answers -1 afterwards.
  m_images.SetCurSel(value == -1 ? -1 : IndexOfItem(value));
  // The picture module is current only while the preview is given its picture. A failed switch
  // must not be followed by a reset, which would have nothing to undo.
  const bool selected = SetResourceModule(kWallpaper) != nullptr;
  m_preview.SetImage(value);
  if (selected) ResetResourceModule();
}

void CPrefsPgWorkspace::LoadPrefs() {
  LoadImageNames();
  SetSelectedImage(LoadIntPreference(kBackground, "Image", kFirstImage));
  // COLORREF keeps red in the lowest byte, so the defaults are pure red (255) and pure green
  // (65280, or 0xFF00).
  m_selection.SetColor((COLORREF)LoadIntPreference("Settings\\Color", "Selection", 255));
  m_highlight.SetColor((COLORREF)LoadIntPreference("Settings\\Color", "Highlight", 65280));
  m_bShrinkPalette = LoadIntPreference("Components\\Brightmoor", "AutoCollapse", 0);
  m_bShrinkInspector = LoadIntPreference("Components\\Inspector", "AutoCollapse", 0);
  m_bHideInspector = LoadIntPreference("Components\\Inspector", "AutoHide", 1);
  UpdateData(FALSE);
}

// Only the ticks are exchanged here. Picture and colors are set directly in LoadPrefs and read
// directly in SavePrefs, so UpdateData does not affect them.
void CPrefsPgWorkspace::DoDataExchange(CDataExchange* pDX) {
  MCPrefsPage::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_PREFS_SHRINK_PALETTE, m_bShrinkPalette);
  DDX_Check(pDX, IDC_PREFS_SHRINK_INSPECTOR, m_bShrinkInspector);
  DDX_Check(pDX, IDC_PREFS_HIDE_INSPECTOR, m_bHideInspector);
}

void CPrefsPgWorkspace::OnImageChanged() {
  // Passing the selection back through SetSelectedImage updates the preview to match.
  SetSelectedImage(GetSelectedImage());
  SetModified();
}

void CPrefsPgWorkspace::OnChange() { SetModified(); }

LRESULT CPrefsPgWorkspace::OnColorChanged(WPARAM, LPARAM) {
  SetModified();
  return 0;
}

void CPrefsPgWorkspace::OnResetWarnings() {
  // At once and not undone by the sheet's Cancel.
  if (AfxMessageBox(IDS_PREFS_RESET_WARNINGS, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // Deletes the whole section of stored warning answers, and does not mark the page as modified
  // because SavePrefs has no part in it.
  MCRegistry registry;
  registry.DeleteAppKey(MC_SECTION_WARNINGS);
}

void CPrefsPgWorkspace::SavePrefs() {
  UpdateData(TRUE);
  // The module name is written together with the picture id, as an id has meaning only within its
  // module.
  SaveStringPreference(kBackground, "Module", kWallpaper);
  SaveIntPreference(kBackground, "Image", GetSelectedImage());
  SaveIntPreference("Settings\\Color", "Selection", (int)m_selection.GetColor());
  SaveIntPreference("Settings\\Color", "Highlight", (int)m_highlight.GetColor());
  SaveIntPreference("Components\\Brightmoor", "AutoCollapse", m_bShrinkPalette);
  SaveIntPreference("Components\\Inspector", "AutoCollapse", m_bShrinkInspector);
  SaveIntPreference("Components\\Inspector", "AutoHide", m_bHideInspector);
}

// ---------------------------------------------------------------------------
// Save

IMPLEMENT_DYNCREATE(CPrefsPgSave, MCPrefsPage)

BEGIN_MESSAGE_MAP(CPrefsPgSave, MCPrefsPage)
ON_BN_CLICKED(IDC_PREFS_AUTOSAVE, OnAutoSave)
ON_BN_CLICKED(IDC_PREFS_BACKUP, OnChange)
ON_BN_CLICKED(IDC_PREFS_PROMPT_QZM, OnChange)
ON_EN_CHANGE(IDC_PREFS_AUTOSAVE_PERIOD, OnChange)
ON_BN_CLICKED(IDC_PREFS_AUTOSAVE_NEW, OnChange)
ON_BN_CLICKED(IDC_PREFS_OBEY_TRACKSTATE, OnChange)
ON_BN_CLICKED(IDC_PREFS_OBEY_FILTERS, OnChange)
ON_BN_CLICKED(IDC_PREFS_OBEY_REPEATS, OnChange)
END_MESSAGE_MAP()

CPrefsPgSave::CPrefsPgSave() : MCPrefsPage(IDD_PREFS_SAVE) {}

BOOL CPrefsPgSave::OnInitDialog() {
  MCPrefsPage::OnInitDialog();
  LoadPrefs();
  return TRUE;
}

void CPrefsPgSave::LoadPrefs() {
  m_bBackup = LoadIntPreference(kSave, "CreateBackup", 1);
  m_bPromptQZM = LoadIntPreference(kSave, "PromptQZM", 1);
  m_bAutoSave = LoadIntPreference(kSave, "AutoSave", 1);
  m_nAutoSavePeriod = LoadIntPreference(kSave, "AutoSavePeriod", 10);
  m_bAutoSaveNew = LoadIntPreference(kSave, "AutoSaveNew", 0);
  // The preferences say "Ignore" while the page says "Obey", so the values are turned round here
  // and again in SavePrefs. By default the track state box is clear and the boxes for filters and
  // repeats are ticked.
  m_bObeyTrackState = !LoadIntPreference(kMidiSave, "Ignore Track State", 1);
  m_bObeyFilters = !LoadIntPreference(kMidiSave, "Ignore Filters", 0);
  m_bObeyRepeats = !LoadIntPreference(kMidiSave, "Ignore Repeats", 0);
  UpdateData(FALSE);
  // Writing the period into its edit field sends EN_CHANGE, which marks the page as modified
  // through OnChange, so the mark is cleared after the fill.
  SetModified(FALSE);
}

void CPrefsPgSave::DoDataExchange(CDataExchange* pDX) {
  MCPrefsPage::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_PREFS_BACKUP, m_bBackup);
  DDX_Check(pDX, IDC_PREFS_PROMPT_QZM, m_bPromptQZM);
  DDX_Check(pDX, IDC_PREFS_AUTOSAVE, m_bAutoSave);
  DDX_Text(pDX, IDC_PREFS_AUTOSAVE_PERIOD, m_nAutoSavePeriod);
  // The main program arms its timer for 1 minute to a day.
  if (m_bAutoSave) DDV_MinMaxInt(pDX, m_nAutoSavePeriod, 1, 1440);
  DDX_Check(pDX, IDC_PREFS_AUTOSAVE_NEW, m_bAutoSaveNew);
  DDX_Check(pDX, IDC_PREFS_OBEY_TRACKSTATE, m_bObeyTrackState);
  DDX_Check(pDX, IDC_PREFS_OBEY_FILTERS, m_bObeyFilters);
  DDX_Check(pDX, IDC_PREFS_OBEY_REPEATS, m_bObeyRepeats);
  if (!pDX->m_bSaveAndValidate) {
    // Done only in the filling pass, which is why OnAutoSave fills the page again. GetDlgItem is
    // used without a test, so the dialog template must contain both controls.
    GetDlgItem(IDC_PREFS_AUTOSAVE_PERIOD)->EnableWindow(m_bAutoSave);
    GetDlgItem(IDC_PREFS_AUTOSAVE_NEW)->EnableWindow(m_bAutoSave);
  }
}

void CPrefsPgSave::OnAutoSave() {
  // Reads the tick together with the other fields before the fill, which would otherwise put the
  // old values back over what the user has just changed.
  UpdateData(TRUE);
  UpdateData(FALSE);
  SetModified();
}

void CPrefsPgSave::OnChange() { SetModified(); }

void CPrefsPgSave::SavePrefs() {
  UpdateData(TRUE);
  SaveIntPreference(kSave, "CreateBackup", m_bBackup);
  SaveIntPreference(kSave, "PromptQZM", m_bPromptQZM);
  SaveIntPreference(kSave, "AutoSave", m_bAutoSave);
  SaveIntPreference(kSave, "AutoSavePeriod", m_nAutoSavePeriod);
  SaveIntPreference(kSave, "AutoSaveNew", m_bAutoSaveNew);
  // The logical not gives exactly 0 or 1: a ticked box stores 0 and a clear one stores 1.
  SaveIntPreference(kMidiSave, "Ignore Track State", !m_bObeyTrackState);
  SaveIntPreference(kMidiSave, "Ignore Filters", !m_bObeyFilters);
  SaveIntPreference(kMidiSave, "Ignore Repeats", !m_bObeyRepeats);
}
