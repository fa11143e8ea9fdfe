// The chord symbol page: root and bass by letter and accidental, the chord
// type from the user's chord list, the suffix as typed (with symbol codes
// from a menu), whether name and chart are shown and where the bass goes.
#include "grafton/DCsvChordSymbol.h"
#include "kernwood/kinds/ECChordSymbol.h"
#include "kernwood/registry/EventRegistry.h"
#include "penwork/PenworkIdsII.h"
#include "penwork/PenworkPagesII.h"

using namespace penwork;

// clang-format off
const int PCsvChordSymbol::kCodes[8][3] = {
    {0, 0, 0},     // none
    {17, 16, 15},  // A
    {20, 19, 18},  // B
    {2, 1, 21},    // C
    {5, 4, 3},     // D
    {8, 7, 6},     // E
    {11, 10, 9},   // F
    {14, 13, 12},  // G
};
// clang-format on

namespace {
// The letters the menu's commands insert after "^", from 43010 on.
const char kSuffixLetters[] = "ADFHMRNS";
// The column of kCodes that CodeAt falls back on when no accidental is chosen.
const int kNatural = 1;
const int kNoType = MCChordList::kNoFlavor;

// Null for a null element as well as for one of another kind, so callers can pass on whatever they
// were given.
ECChordSymbol* ChordOf(ECBase* element) {
  return element && element->GetEventId() == 13 ? dynamic_cast<ECChordSymbol*>(element) : nullptr;
}
}  // namespace

// The reverse of CodeAt. Codes 1 to 21 stand in the table once each, so code 9 gives row 6, column
// 2. Code 0 stops at row 0, column 0, and an unknown code gives -1 for both.
void PCsvChordSymbol::FindCode(int code, int& row, int& column) {
  for (row = 0; row < 8; ++row)
    for (column = 0; column < 3; ++column)
      if (kCodes[row][column] == code) return;
  row = column = -1;
}

// A row outside the table gives 0, the code for none, while a missing column counts as natural:
// row 6 with column -1 gives 10.
int PCsvChordSymbol::CodeAt(int row, int column) {
  if (row < 0 || row > 7) return 0;
  return kCodes[row][column >= 0 && column <= 2 ? column : kNatural];
}

// Finds the first type whose standard suffix equals the text, then accepts it only if the user's
// list has a row for it. Without such a row, or without a list window, the answer is kNoType, and
// later types with the same suffix are not tried.
int PCsvChordSymbol::TypeOfSuffix(const CString& suffix, const CListBox& list) {
  for (int type = 0; type <= kNoType; ++type) {
    if (GetChordSymbolString((BYTE)type) != suffix) continue;
    if (list.m_hWnd)
      for (int row = 0; row < list.GetCount(); ++row)
        if ((int)list.GetItemData(row) == type) return type;
    return kNoType;
  }
  return kNoType;
}

IMPLEMENT_DYNCREATE(PCsvChordSymbol, PCsvPage)

BEGIN_MESSAGE_MAP(PCsvChordSymbol, PCsvPage)
ON_CBN_SELCHANGE(IDC_CHORD_ROOT, OnRoot)
ON_CBN_SELCHANGE(IDC_CHORD_ROOT_ACC, OnRoot)
ON_CBN_SELCHANGE(IDC_CHORD_BASS, OnBassLetter)
ON_CBN_SELCHANGE(IDC_CHORD_BASS_ACC, OnBassAccidental)
ON_BN_CLICKED(IDC_CHORD_NAME, OnStyle)
ON_BN_CLICKED(IDC_CHORD_CHART, OnStyle)
ON_BN_CLICKED(IDC_CHORD_BELOW, OnSlash)
ON_BN_CLICKED(IDC_CHORD_AFTER, OnSlash)
ON_LBN_SELCHANGE(IDC_CHORD_LIST, OnList)
ON_EN_CHANGE(IDC_CHORD_SUFFIX, OnSuffix)
ON_COMMAND_RANGE(ID_CHORD_AUGMENTED, ID_CHORD_SHARP, OnSuffixCode)
END_MESSAGE_MAP()

PCsvChordSymbol::PCsvChordSymbol() : PCsvPage(IDD_PCSV_CHORD, 6) {}

PCsvChordSymbol::~PCsvChordSymbol() {
  // The button only borrows the pop-up; the menu owns it.
  if (m_menu.m_hMenu) m_menu.DestroyMenu();
}

// The handle tests let this run again on a page already set up without subclassing a control or
// loading the menu twice.
BOOL PCsvChordSymbol::InitPage() {
  if (!PCsvPage::InitPage()) return FALSE;
  if (!m_wndList.m_hWnd && m_wndList.SubclassDlgItem(IDC_CHORD_LIST, this)) m_wndList.RefreshChoices();
  if (!m_wndMenu.m_hWnd) m_wndMenu.SubclassDlgItem(IDC_CHORD_MENU, this);
  // The resource loads as a menu bar, so the part that can pop up is its first submenu, fetched
  // below.
  if (!m_menu.m_hMenu) m_menu.Attach(::LoadMenu(nullptr, MAKEINTRESOURCE(IDR_CHORD_SUFFIX)));
  if (m_menu.m_hMenu && m_wndMenu.m_hWnd && !m_wndMenu.GetMenuHandle())
    if (HMENU popup = ::GetSubMenu(m_menu.m_hMenu, 0)) m_wndMenu.AttachMenu(popup);
  return TRUE;
}

void PCsvChordSymbol::UpdatePage() {
  PCsvPage::UpdatePage();
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECChordSymbol* chord = ChordOf(events->GetNext(pos));
    if (!chord) continue;
    m_states.Merge(kRoot, m_nRoot, (int)chord->GetChordRoot(), -1);
    m_states.Merge(kBass, m_nBass, (int)chord->GetChordBass(), -1);
    m_states.Merge(kType, m_nType, (int)chord->GetChordFlavor(), -1);
    m_states.Merge(kStyle, m_nStyle, (int)chord->GetChordStyle(), -1);
    // The slash style lies in the notation data, so a chord without that data has no say in this
    // field.
    if (auto* data = dynamic_cast<DCsvChordSymbol*>(NotationData(chord)))
      m_states.Merge(kSlash, m_nSlash, (int)data->GetSlashStyle(), -1);
    m_states.Merge(kSuffix, m_strSuffix, chord->GetChordQuality(), CString());
  }
}

// With a mixed type or bass there is no single pair to ask about, so the chart choices stay
// available.
BOOL PCsvChordSymbol::HasChart() const {
  if (m_states.Get(kType) == PFieldStates::kMixed || m_states.Get(kBass) == PFieldStates::kMixed) return TRUE;
  return ECChordSymbol::HasChart(m_nType, m_nBass);
}

void PCsvChordSymbol::DoDataExchange(CDataExchange* pDX) {
  PCsvPage::DoDataExchange(pDX);
  if (!m_wndList.m_hWnd) return;
  if (pDX->m_bSaveAndValidate) {
    int letter = -1, accidental = -1;
    DDX_CBIndex(pDX, IDC_CHORD_ROOT, letter);
    DDX_CBIndex(pDX, IDC_CHORD_ROOT_ACC, accidental);
    // The root list has no row for none, so its index is one less than the table row: index 2 with
    // accidental 1 reads row 3, which is code 1. The bass list starts with none and its index is
    // used as it is.
    m_nRoot = letter >= 0 ? CodeAt(letter + 1, accidental) : 0;
    letter = accidental = -1;
    DDX_CBIndex(pDX, IDC_CHORD_BASS, letter);
    DDX_CBIndex(pDX, IDC_CHORD_BASS_ACC, accidental);
    m_nBass = CodeAt(letter, accidental);
    const int row = m_wndList.GetCurSel();
    m_nType = row >= 0 ? (int)m_wndList.GetItemData(row) : kNoType;
    GetDlgItemText(IDC_CHORD_SUFFIX, m_strSuffix);
    // HasChart looks at the type and bass, so both must be read before this. The style is a pair
    // of bits, 1 for the name and 2 for the chart, giving 3 for both; without a chart only the
    // name remains.
    if (HasChart())
      m_nStyle = (IsDlgButtonChecked(IDC_CHORD_NAME) == BST_CHECKED ? 1 : 0) |
                 (IsDlgButtonChecked(IDC_CHORD_CHART) == BST_CHECKED ? 2 : 0);
    else
      m_nStyle = 1;
    int slash = -1;
    DDX_Radio(pDX, IDC_CHORD_AFTER, slash);
    m_nSlash = slash == 1 ? 1 : 0;
    return;
  }
  // Setting the suffix text below makes the edit send its change notice; the flag keeps OnSuffix
  // from taking that for typing.
  m_bLoading = TRUE;
  int row = -1, column = -1;
  FindCode(m_nRoot, row, column);
  int letter = row - 1, accidental = column;  // "none" shows no letter
  // An unknown code has row -1, which would otherwise become letter -2.
  if (row < 0) letter = accidental = -1;
  DDX_CBIndex(pDX, IDC_CHORD_ROOT, letter);
  DDX_CBIndex(pDX, IDC_CHORD_ROOT_ACC, accidental);
  FindCode(m_nBass, row, column);
  int bassLetter = row;
  accidental = row > 0 ? column : -1;
  DDX_CBIndex(pDX, IDC_CHORD_BASS, bassLetter);
  DDX_CBIndex(pDX, IDC_CHORD_BASS_ACC, accidental);
  int selected = -1;
  // A type that is not in the user's list leaves the list without a selection.
  for (int i = 0; i < m_wndList.GetCount() && selected < 0; ++i)
    if ((int)m_wndList.GetItemData(i) == m_nType) selected = i;
  m_wndList.SetCurSel(selected);
  CString shown;
  GetDlgItemText(IDC_CHORD_SUFFIX, shown);
  // This also runs after each typed character, by way of OnSuffix, and setting the text again
  // would move the caret to the start.
  if (shown != m_strSuffix) SetDlgItemText(IDC_CHORD_SUFFIX, m_strSuffix);
  CheckDlgButton(IDC_CHORD_CHART, (m_nStyle & 2) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_CHORD_NAME, (m_nStyle & 1) ? BST_CHECKED : BST_UNCHECKED);
  int slash = m_states.Get(kSlash) == PFieldStates::kMixed ? -1 : m_nSlash;
  DDX_Radio(pDX, IDC_CHORD_AFTER, slash);
  const BOOL chart = HasChart();
  for (int id : {IDC_CHORD_CHART, IDC_CHORD_NAME})
    if (CWnd* box = GetDlgItem(id)) box->EnableWindow(chart);
  if (CWnd* list = GetDlgItem(IDC_CHORD_BASS_ACC)) list->EnableWindow(bassLetter >= 1);
  // The place of the bass matters only when there is one; a mixed bass counts, since some chord in
  // the selection may have it.
  const BOOL slashShown = m_states.Get(kBass) == PFieldStates::kMixed || bassLetter >= 1;
  for (int id : {IDC_CHORD_AFTER, IDC_CHORD_BELOW})
    if (CWnd* radio = GetDlgItem(id)) radio->ShowWindow(slashShown ? SW_SHOW : SW_HIDE);
  m_bLoading = FALSE;
}

// Reads the controls, marks the given fields and shows everything again, so that the controls
// which depend on them follow. The read fills all the fields, but UpdateEvent writes just the
// marked ones.
void PCsvChordSymbol::Changed(std::initializer_list<int> fields) {
  if (m_bLoading) return;
  UpdateData(TRUE);
  for (int field : fields) OnFieldChanged(field);
  UpdateData(FALSE);
}

void PCsvChordSymbol::OnList() {
  if (m_bLoading) return;
  UpdateData(TRUE);
  const int row = m_wndList.GetCurSel();
  if (row >= 0) {
    CString name, quality;
    int flavor = kNoType;
    m_wndList.GetText(row, name);
    // The suffix of the chosen chord replaces the typed one, and UpdateData(FALSE) at the end puts
    // it in the edit.
    if (m_wndList.GetChordParams(name, quality, flavor)) m_strSuffix = quality;
    m_nType = (int)m_wndList.GetItemData(row);
  }
  OnFieldChanged(kType);
  OnFieldChanged(kSuffix);
  UpdateData(FALSE);
}

void PCsvChordSymbol::OnSuffix() {
  if (m_bLoading) return;
  UpdateData(TRUE);
  // An empty edit over a mixed suffix says nothing about the type, so no lookup is made then.
  if (!m_strSuffix.IsEmpty() || m_states.Get(kSuffix) != PFieldStates::kMixed)
    m_nType = TypeOfSuffix(m_strSuffix, m_wndList);
  OnFieldChanged(kType);
  OnFieldChanged(kSuffix);
  UpdateData(FALSE);
}

// Inserts "^" and a letter at the caret or over the selected text. The command ids must run in the
// order of kSuffixLetters: the third command inserts "^F".
void PCsvChordSymbol::OnSuffixCode(UINT id) {
  HWND edit = ::GetDlgItem(m_hWnd, IDC_CHORD_SUFFIX);
  if (!edit || id < ID_CHORD_AUGMENTED || id > ID_CHORD_SHARP) return;
  const char code[3] = {'^', kSuffixLetters[id - ID_CHORD_AUGMENTED], 0};
  // The edit tells its own change, which looks the type up.
  ::SendMessage(edit, EM_REPLACESEL, TRUE, (LPARAM)code);
}

void PCsvChordSymbol::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  ECChordSymbol* chord = ChordOf(event);
  if (!chord) return;
  PCsvPage::UpdateEvent(event, commands);
  const BOOL root = m_states.IsChanged(kRoot), bass = m_states.IsChanged(kBass), type = m_states.IsChanged(kType),
             style = m_states.IsChanged(kStyle), suffix = m_states.IsChanged(kSuffix);
  // One edited chord takes all five of these fields; the slash style needs a separate edit of the
  // notation data.
  if (root || bass || type || style || suffix)
    if (auto* copy = dynamic_cast<ECChordSymbol*>(EditedElement(commands, chord))) {
      if (root) copy->SetChordRoot((BYTE)m_nRoot);
      if (bass) copy->SetChordBass((BYTE)m_nBass);
      if (type) copy->SetChordFlavor((BYTE)m_nType);
      if (style) copy->SetChordStyle((BYTE)m_nStyle);
      if (suffix) copy->SetChordQuality(m_strSuffix);
    }
  if (!m_states.IsChanged(kSlash)) return;
  if (DCsvBase* data = NotationData(chord))
    if (auto* copy = dynamic_cast<DCsvChordSymbol*>(EditedData(commands, data))) copy->SetSlashStyle((BYTE)m_nSlash);
}
