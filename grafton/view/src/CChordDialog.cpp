/*
 * Edits a chord symbol in a modal dialog and returns a new symbol for the score. UpdateData moves
 * the values between the controls and the members: root and bass as key codes, chord type, style
 * bits, slash orientation and suffix. UpdatePreview builds a symbol from the members and gives it
 * to the preview button, and RunChordDialog copies that symbol after OK, so a change counts once
 * it has reached the preview. The values are loaded from the preferences when the dialog opens and
 * saved when its window is destroyed.
 */
#include "grafton/CChordDialog.h"

#include <iterator>

#include "grafton/DCsvChordSymbol.h"
#include "interface/controls/MCDialogBar.h"
#include "kernwood/kinds/ECChordSymbol.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/states/Preferences.h"
#include "platform/cstring.h"
#include "platform/dialogs.h"

namespace {

const char kSection[] = "\\PlugIns\\Views\\Music Score\\Chord";

// Rows: none, "A" to "G"; columns: sharp, natural, flat.
const int kKeys[8][3] = {{0, 0, 0}, {17, 16, 15}, {20, 19, 18}, {2, 1, 21},
                         {5, 4, 3}, {8, 7, 6},    {11, 10, 9},  {14, 13, 12}};

// Row and column of a key code; code 0 is row 0 column 0, an unknown code
// -1 and -1.
void FindKey(int code, int& row, int& column) {
  row = column = -1;
  if (code == 0) {
    row = column = 0;
    return;
  }
  // Row 0 holds only zeros, so the search starts at A. Code 21 is found in row 3, column 2: C
  // flat.
  for (int r = 1; r < 8; ++r)
    for (int c = 0; c < 3; ++c)
      if (kKeys[r][c] == code) {
        row = r;
        column = c;
        return;
      }
}

// The letters behind "^" of the symbol menu's commands 42000-42007.
const char kSymbolLetters[] = "ADFHMRNS";

#define CD CChordDialog
// clang-format off
const PfDialogItem kItems[] = {
  {"Static", "&Root:", -1, WS_VISIBLE | SS_LEFT, 0, 7, 7, 60, 9},
  {"ComboBox", "", CD::IDC_ROOT_LETTER, WS_VISIBLE | WS_TABSTOP | WS_GROUP | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 7, 18, 36, 90},
  {"ComboBox", "", CD::IDC_ROOT_ACCIDENTAL, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 47, 18, 52, 60},
  {"Static", "&Bass:", -1, WS_VISIBLE | SS_LEFT, 0, 7, 36, 60, 9},
  {"ComboBox", "", CD::IDC_BASS_LETTER, WS_VISIBLE | WS_TABSTOP | WS_GROUP | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 7, 47, 36, 90},
  {"ComboBox", "", CD::IDC_BASS_ACCIDENTAL, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 47, 47, 52, 60},
  {"Button", "&Chart", CD::IDC_CHART, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 0, 7, 66, 44, 10},
  {"Button", "&Name", CD::IDC_NAME, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 55, 66, 44, 10},
  {"Button", "Show after root", CD::IDC_AFTER_ROOT, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 7, 80, 92, 10},
  {"Button", "Show below root", CD::IDC_BELOW_ROOT, WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 7, 92, 92, 10},
  {"Button", "", CD::IDC_PREVIEW, WS_VISIBLE | WS_GROUP | BS_OWNERDRAW, 0, 7, 106, 92, 44},
  {"Static", "Chord &type:", -1, WS_VISIBLE | SS_LEFT, 0, 108, 7, 90, 9},
  {"ListBox", "", CD::IDC_CHORD_LIST, WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0, 108, 18, 92, 114},
  {"Edit", "", CD::IDC_SUFFIX, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 108, 136, 74, 13},
  {"Button", ">", CD::IDC_SYMBOL_MENU, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 184, 136, 16, 13},
  {"Button", "&Insert", IDOK, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 208, 7, 48, 14},
  {"Button", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 208, 25, 48, 14},
};

// The order of the entries ties the boxes to kKeys. The bass box starts with an empty entry, so
// its index is the table's row (C is 3); the root box has none, so its index is one less (C is 2).
// The accidental boxes follow the columns.
const PfDialogInit kInit[] = {
  {CD::IDC_ROOT_LETTER, "A"}, {CD::IDC_ROOT_LETTER, "B"}, {CD::IDC_ROOT_LETTER, "C"},
  {CD::IDC_ROOT_LETTER, "D"}, {CD::IDC_ROOT_LETTER, "E"}, {CD::IDC_ROOT_LETTER, "F"},
  {CD::IDC_ROOT_LETTER, "G"},
  {CD::IDC_ROOT_ACCIDENTAL, "Sharp"}, {CD::IDC_ROOT_ACCIDENTAL, "Natural"}, {CD::IDC_ROOT_ACCIDENTAL, "Flat"},
  {CD::IDC_BASS_LETTER, ""}, {CD::IDC_BASS_LETTER, "A"}, {CD::IDC_BASS_LETTER, "B"},
  {CD::IDC_BASS_LETTER, "C"}, {CD::IDC_BASS_LETTER, "D"}, {CD::IDC_BASS_LETTER, "E"},
  {CD::IDC_BASS_LETTER, "F"}, {CD::IDC_BASS_LETTER, "G"},
  {CD::IDC_BASS_ACCIDENTAL, "Sharp"}, {CD::IDC_BASS_ACCIDENTAL, "Natural"}, {CD::IDC_BASS_ACCIDENTAL, "Flat"},
};

const PfDialogTemplate kTemplates[] = {
  {CD::IDD, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 263, 157, "Insert Chord",
   "Arial", 8, kItems, std::size(kItems), kInit, std::size(kInit)},
};

// The id, not the place in the menu, picks the letter: 42006 is index 6 of kSymbolLetters, N. A
// new command needs a letter at its own index.
const PfMenuEntry kSymbolMenu[] = {
  {MF_POPUP | MF_END, 0, "Symbols"},
  {MF_STRING, 42004, "major"},
  {MF_STRING, 42006, "minor"},
  {MF_STRING, 42001, "diminished"},
  {MF_STRING, 42000, "augmented"},
  {MF_STRING, 42003, "half diminished"},
  {MF_STRING, 42005, "minor-major"},
  {MF_STRING, 42007, "sharp"},
  {MF_STRING | MF_END, 42002, "flat"},
};

// Tool tips by control id.
const PfStringEntry kStrings[] = {
  {CD::IDC_ROOT_LETTER, "Key for the chord's root"},
  {CD::IDC_BASS_LETTER, "Key for the chord's bass"},
  {CD::IDC_CHORD_LIST, "List of available chord types"},
  {CD::IDC_SUFFIX, "Formatting string for the chord type"},
  {CD::IDC_SYMBOL_MENU, "Insert graphic symbol in chord type string"},
};
// clang-format on
#undef CD

// The object at file scope registers the tables during static initialisation, before a dialog can
// ask for its template, and removes them at exit.
struct ChordResources {
  ChordResources() {
    RegisterDialogTable("grafton-chord", kTemplates, std::size(kTemplates));
    RegisterMenuTable("grafton-chord", CChordDialog::IDM_SYMBOLS, kSymbolMenu, std::size(kSymbolMenu));
    RegisterStringTable("grafton-chord", kStrings, std::size(kStrings));
  }
  ~ChordResources() {
    UnregisterDialogTable("grafton-chord");
    UnregisterMenuTable("grafton-chord");
    UnregisterStringTable("grafton-chord");
  }
} s_chordResources;

}  // namespace

BEGIN_MESSAGE_MAP(CChordDialog, CDialog)
ON_CBN_SELCHANGE(IDC_ROOT_LETTER, OnTakeValues)
ON_CBN_SELCHANGE(IDC_ROOT_ACCIDENTAL, OnTakeValues)
ON_CBN_SELCHANGE(IDC_BASS_LETTER, OnRefresh)
ON_CBN_SELCHANGE(IDC_BASS_ACCIDENTAL, OnTakeValues)
ON_BN_CLICKED(IDC_CHART, OnRefresh)
ON_BN_CLICKED(IDC_NAME, OnRefresh)
ON_BN_CLICKED(IDC_AFTER_ROOT, OnRefresh)
ON_BN_CLICKED(IDC_BELOW_ROOT, OnRefresh)
ON_LBN_SELCHANGE(IDC_CHORD_LIST, OnTypeChosen)
ON_EN_CHANGE(IDC_SUFFIX, OnSuffixEdited)
ON_COMMAND_RANGE(ID_SYMBOL_FIRST, ID_SYMBOL_LAST, OnSymbol)
ON_WM_DESTROY()
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXT, 0, 0xFFFF, OnToolTipNotify)
END_MESSAGE_MAP()

// The bass starts at 0, no bass: a bass of 28 named no key and left the
// bass boxes without a selection on a first run.
CChordDialog::CChordDialog(CWnd* parent)
    : CDialog(IDD, parent),
      m_bInitialised(0),
      m_bLoading(0),
      m_nRoot(1),
      m_nBass(0),
      m_nFlavor(-1),
      m_nStyle(1),
      m_nOrientation(1) {}

CChordDialog::~CChordDialog() = default;

// A row or column out of range gives 0, the code for no key, so a box without a selection can be
// passed straight in. Row 3, column 1 gives 1, C natural.
int CChordDialog::KeyCode(int row, int column) {
  if (row < 0 || row > 7 || column < 0 || column > 2) return 0;
  return kKeys[row][column];
}

ECChordSymbol* CChordDialog::RunChordDialog() {
  if (DoModal() != IDOK) return nullptr;
  // The symbol comes from the preview button, not from the members, and is copied so that the
  // caller gets an object of its own.
  auto* shown = dynamic_cast<ECChordSymbol*>(m_preview.GetEvent());
  if (!shown) return nullptr;
  auto* symbol = new ECChordSymbol(*shown);
  // The slash style is set on the display data, so that data is assigned to the copy as well.
  auto* from = dynamic_cast<DCsvChordSymbol*>(shown->GetData(2, 1));
  auto* to = dynamic_cast<DCsvChordSymbol*>(symbol->GetData(2, 1));
  if (from && to) *to = *from;
  return symbol;
}

INT_PTR CChordDialog::OnToolHitTest(CPoint point, TOOLINFO* pTI) const { return MCToolTipHitTest(this, point, pTI); }

BOOL CChordDialog::OnToolTipNotify(UINT, NMHDR* hdr, LRESULT* result) { return MCToolTipNeedText(hdr, result); }

BOOL CChordDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  EnableToolTips(TRUE);
  m_chordList.SubclassDlgItem(IDC_CHORD_LIST, this);
  m_chordList.RefreshChoices();
  if (m_symbolMenu.LoadMenu(IDM_SYMBOLS)) {
    m_symbolButton.SubclassDlgItem(IDC_SYMBOL_MENU, this);
    if (CMenu* popup = m_symbolMenu.GetSubMenu(0)) m_symbolButton.AttachMenu(popup->Detach());
  }
  m_preview.SubclassMusicButton(IDC_PREVIEW, this, nullptr);
  m_preview.SetButtonStyle(MCStateButton::kStatic);
  m_preview.SetButtonMode(0);
  // The members' present values go in as defaults, so the constructor's choices serve until
  // something has been saved.
  m_nRoot = LoadIntPreference(kSection, "Root", m_nRoot);
  m_nBass = LoadIntPreference(kSection, "Bass", m_nBass);
  m_nFlavor = LoadIntPreference(kSection, "Flavor", m_nFlavor);
  m_nStyle = LoadIntPreference(kSection, "Style", m_nStyle);
  m_nOrientation = LoadIntPreference(kSection, "Orientation", m_nOrientation);
  m_strSuffix = LoadStringPreference(kSection, "Suffix", m_strSuffix);
  // The base class's OnInitDialog has already run a data exchange, which returned early because
  // this flag was 0. It may be set only now that the list and the preview are attached and the
  // values loaded.
  m_bInitialised = 1;
  UpdateData(FALSE);
  return TRUE;
}

void CChordDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  if (!m_bInitialised) return;
  int rootLetter, rootAccidental, bassLetter, bassAccidental, chart, name;
  if (!pDX->m_bSaveAndValidate) {
    // Writing the suffix box makes it send a change notice at once; this flag keeps OnSuffixEdited
    // from reading half-loaded controls back into the members.
    m_bLoading = 1;
    FindKey(m_nRoot, rootLetter, rootAccidental);
    // From table row to box index: code 1 is row 3, index 2, "C". Code 0 becomes -1, no selection,
    // and an unknown code stays -1.
    if (rootLetter >= 0) --rootLetter;
    FindKey(m_nBass, bassLetter, bassAccidental);
    // FindKey gives column 0 for no bass, which would show as "Sharp"; -1 leaves the box blank.
    if (bassLetter == 0) bassAccidental = -1;
    chart = (m_nStyle & 2) ? 1 : 0;
    name = (m_nStyle & 1) ? 1 : 0;
  }
  DDX_CBIndex(pDX, IDC_ROOT_LETTER, rootLetter);
  DDX_CBIndex(pDX, IDC_ROOT_ACCIDENTAL, rootAccidental);
  DDX_CBIndex(pDX, IDC_BASS_LETTER, bassLetter);
  DDX_CBIndex(pDX, IDC_BASS_ACCIDENTAL, bassAccidental);
  // An unchanged suffix is not written back: that would move the caret
  // of a box being typed in.
  CString inBox;
  GetDlgItemText(IDC_SUFFIX, inBox);
  if (pDX->m_bSaveAndValidate || inBox != m_strSuffix) DDX_Text(pDX, IDC_SUFFIX, m_strSuffix);
  m_bLoading = 0;
  DDX_Check(pDX, IDC_CHART, chart);
  DDX_Check(pDX, IDC_NAME, name);
  // Worked out from the members as they stand before a save, so it serves the loading half; the
  // saving half asks again with the new flavor and bass.
  const bool chartable = ECChordSymbol::HasChart(m_nFlavor, m_nBass) != 0;
  if (pDX->m_bSaveAndValidate) {
    int orientation = -1;
    DDX_Radio(pDX, IDC_AFTER_ROOT, orientation);
    // A letter without an accidental counts as natural: bass G with a blank second box is row 7,
    // column 1, code 13. The root index gets its 1 back here.
    m_nRoot = KeyCode(rootLetter + 1, rootAccidental < 0 ? 1 : rootAccidental);
    m_nBass = KeyCode(bassLetter, bassAccidental < 0 ? 1 : bassAccidental);
    const int selected = m_chordList.GetCurSel();
    m_nFlavor = selected >= 0 ? (int)m_chordList.GetItemData(selected) : MCChordList::kNoFlavor;
    const bool canChart = ECChordSymbol::HasChart(m_nFlavor, m_nBass) != 0;
    // Bit 1 is the name and bit 2 the chart, so both give 3. A chord that has no chart falls back
    // to the name alone, whatever the boxes say.
    m_nStyle = canChart ? ((name ? 1 : 0) | (chart ? 2 : 0)) : 1;
    m_nOrientation = orientation == 1 ? 1 : 0;
    return;
  }
  int orientation = m_nOrientation;
  // A stored value other than 0 or 1 leaves both radio buttons off; the next save then reads it as
  // 0, after the root.
  if (orientation != 0 && orientation != 1) {
    CheckDlgButton(IDC_AFTER_ROOT, 0);
    CheckDlgButton(IDC_BELOW_ROOT, 0);
  } else {
    DDX_Radio(pDX, IDC_AFTER_ROOT, orientation);
  }
  // A flavor that is not in the list leaves row at -1, which clears the selection. Setting it from
  // code sends no selection notice, so OnTypeChosen does not run.
  int row = -1;
  for (int i = 0; i < m_chordList.GetCount(); ++i)
    if ((int)m_chordList.GetItemData(i) == m_nFlavor) {
      row = i;
      break;
    }
  m_chordList.SetCurSel(row);
  GetDlgItem(IDC_CHART)->EnableWindow(chartable);
  GetDlgItem(IDC_NAME)->EnableWindow(chartable);
  GetDlgItem(IDC_BASS_ACCIDENTAL)->EnableWindow(bassLetter > 0);
  // The slash position matters only when there is a bass and the name is shown.
  const int shown = bassLetter > 0 && name ? SW_SHOW : SW_HIDE;
  GetDlgItem(IDC_AFTER_ROOT)->ShowWindow(shown);
  GetDlgItem(IDC_BELOW_ROOT)->ShowWindow(shown);
  UpdatePreview();
}

// Must run after each change of the members, since the symbol built here is also the dialog's
// result. The casts keep the low byte, so a flavor of -1 is passed as 255.
void CChordDialog::UpdatePreview() {
  if (!m_preview.GetSafeHwnd()) return;
  auto* symbol = new ECChordSymbol((BYTE)m_nRoot, (BYTE)m_nBass, (BYTE)m_nFlavor, (BYTE)m_nStyle);
  // An empty suffix leaves the symbol the quality text it was constructed with.
  if (!m_strSuffix.IsEmpty()) symbol->SetChordQuality(m_strSuffix);
  if (auto* data = dynamic_cast<DCsvChordSymbol*>(symbol->GetData(2, 1))) data->SetSlashStyle((BYTE)m_nOrientation);
  m_preview.DeleteBitmaps(1);
  for (int i = 0; i < 3; ++i) m_preview.AddBitmap((CBitmap*)nullptr, -1);
  m_preview.SetEvent(symbol, -1);
  m_preview.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// For boxes whose change leaves the other controls alone: the members are read and the preview
// redrawn, but nothing is enabled, hidden or written back.
void CChordDialog::OnTakeValues() {
  UpdateData(TRUE);
  UpdatePreview();
}

// The round trip brings dependent controls into line. When the bass letter is blanked, the save
// stores 0 and the load then clears and disables the accidental and hides the slash buttons.
void CChordDialog::OnRefresh() {
  UpdateData(TRUE);
  UpdateData(FALSE);
}

void CChordDialog::OnTypeChosen() {
  // The controls are read first because this also reads the old suffix; read later, it would
  // overwrite the one GetChordParams fills in. The flavor comes from the row's item data, so the
  // local one is dropped.
  UpdateData(TRUE);
  const int selected = m_chordList.GetCurSel();
  if (selected >= 0) {
    CString name;
    m_chordList.GetText(selected, name);
    int flavor = 0;
    m_chordList.GetChordParams(name, m_strSuffix, flavor);
  }
  UpdateData(FALSE);
}

void CChordDialog::OnSuffixEdited() {
  if (!m_bInitialised || m_bLoading) return;  // the box's own loading notifies too
  UpdateData(TRUE);
  // The read above took the flavor from the list's old row, so it is worked out afresh from the
  // typed text. The first flavor whose standard string matches ends the search, and it is taken
  // only if the list has a row for it; other text is a custom suffix with kNoFlavor.
  int flavor = MCChordList::kNoFlavor;
  for (int f = 0; f <= 28; ++f)
    if (GetChordSymbolString((BYTE)f) == m_strSuffix) {
      for (int i = 0; i < m_chordList.GetCount(); ++i)
        if ((int)m_chordList.GetItemData(i) == f) {
          flavor = f;
          break;
        }
      break;
    }
  m_nFlavor = flavor;
  UpdateData(FALSE);
}

void CChordDialog::OnSymbol(UINT id) {
  // Command 42004 gives "^M". The text replaces the selection or goes in at the caret, and the
  // box's change notice then runs OnSuffixEdited as if it had been typed.
  const char text[3] = {'^', kSymbolLetters[id - ID_SYMBOL_FIRST], 0};
  SendDlgItemMessage(IDC_SUFFIX, EM_REPLACESEL, FALSE, (LPARAM)text);
}

void CChordDialog::SavePreferences() {
  SaveIntPreference(kSection, "Root", m_nRoot);
  SaveIntPreference(kSection, "Bass", m_nBass);
  SaveIntPreference(kSection, "Flavor", m_nFlavor);
  SaveIntPreference(kSection, "Style", m_nStyle);
  SaveIntPreference(kSection, "Orientation", m_nOrientation);
  SaveStringPreference(kSection, "Suffix", m_strSuffix);
}

// Runs after Cancel as well as OK, so the last values are remembered either way. A window
// destroyed before its values were loaded leaves the preferences alone.
void CChordDialog::OnDestroy() {
  if (m_bInitialised) SavePreferences();
  CDialog::OnDestroy();
}
