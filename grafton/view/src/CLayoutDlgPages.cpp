// The Spacing and Options pages of the layout sheet.
#include <algorithm>

#include "grafton/CLayoutDlg.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "kernwood/states/Preferences.h"

// ---------------------------------------------------------------------------
// Spacing: nine counts of 0 to 255.

BEGIN_MESSAGE_MAP(CLayoutPgSpacing, CLayoutPgBase)
ON_CONTROL_RANGE(EN_CHANGE, IDC_FIRST, IDC_LAST, OnValue)
ON_CONTROL_RANGE(MCSpinEdit::kChanged, IDC_FIRST, IDC_LAST, OnValue)
END_MESSAGE_MAP()

CLayoutPgSpacing::CLayoutPgSpacing() : CLayoutPgBase(IDD, IDD) {}

// Collects the nine counts as plain ints, from the layout or from the defaults, and lets Keep
// bring them into range. No control is touched, so the page can be applied without ever having
// been shown.
void CLayoutPgSpacing::Init(MCOpusDoc* doc, MCLayoutMgr* mgr, MCLayout* layout) {
  Attach(doc, mgr);
  int v[kValues];
  if (layout) {
    v[kMeasures] = layout->GetMeasuresPerSystem();
    v[kSystems] = layout->GetSystemsPerPage();
    v[kStaffAbove] = layout->GetLedgerSpaceAbove();
    v[kStaffBelow] = layout->GetLedgerSpaceBelow();
    v[kStaffBetween] = layout->GetLedgerSpaceBetween();
    v[kSymbolAbove] = layout->GetSpaceAbove();
    v[kSymbolBelow] = layout->GetSpaceBelow();
    v[kLyricAbove] = layout->GetLyricAbove();
    v[kLyricBelow] = layout->GetLyricBelow();
  } else {
    v[kMeasures] = MCLayoutMgr::GetDefaultMeasuresPerSystem();
    v[kSystems] = MCLayoutMgr::GetDefaultSystemsPerPage();
    v[kStaffAbove] = MCLayoutMgr::GetDefaultLedgerSpaceAbove();
    v[kStaffBelow] = MCLayoutMgr::GetDefaultLedgerSpaceBelow();
    v[kStaffBetween] = MCLayoutMgr::GetDefaultLedgerSpaceBetween();
    v[kSymbolAbove] = MCLayoutMgr::GetDefaultSpaceAbove();
    v[kSymbolBelow] = MCLayoutMgr::GetDefaultSpaceBelow();
    v[kLyricAbove] = MCLayoutMgr::GetDefaultLyricAbove();
    v[kLyricBelow] = MCLayoutMgr::GetDefaultLyricBelow();
  }
  Keep(v);
}

// Counts of 0 to 255; a system holds at least one measure and a page at
// least one system.
void CLayoutPgSpacing::Keep(const int* read) {
  // Clamped before the cast, which would otherwise wrap: 300 is kept as 255 and not as 44, and -1
  // as 0.
  for (int i = 0; i < kValues; ++i) m_byValue[i] = (BYTE)std::clamp(read[i], 0, 255);
  if (m_byValue[kMeasures] < 2) m_byValue[kMeasures] = 1;
  if (m_byValue[kSystems] < 1) m_byValue[kSystems] = 1;
}

// Needs no checks of its own, since the values were brought into range by Keep when they were
// stored.
void CLayoutPgSpacing::Apply(MCLayout* layout) {
  layout->SetMeasuresPerSystem(m_byValue[kMeasures]);
  layout->SetSystemsPerPage(m_byValue[kSystems]);
  layout->SetLedgerSpaceAbove(m_byValue[kStaffAbove]);
  layout->SetLedgerSpaceBelow(m_byValue[kStaffBelow]);
  layout->SetLedgerSpaceBetween(m_byValue[kStaffBetween]);
  layout->SetSpaceAbove(m_byValue[kSymbolAbove]);
  layout->SetSpaceBelow(m_byValue[kSymbolBelow]);
  layout->SetLyricAbove(m_byValue[kLyricAbove]);
  layout->SetLyricBelow(m_byValue[kLyricBelow]);
}

// The loading mark covers the whole set-up, because giving the controls their range and value can
// send the same notices as typing. m_bInit is set only after the spin edits are attached, so the
// exchange run by the base class does nothing yet.
BOOL CLayoutPgSpacing::OnInitDialog() {
  m_bLoading = TRUE;
  CPropertyPage::OnInitDialog();
  for (int i = 0; i < kValues; ++i) {
    // The control ids follow the order of the value indexes, so IDC_FIRST + i is the control of
    // value i. The test on m_hWnd keeps a control from being subclassed twice.
    if (!m_wndSpin[i].m_hWnd) m_wndSpin[i].SubclassSpinEdit(IDC_FIRST + i, this, MCSpinEdit::kShowSpin);
    m_wndSpin[i].SetRange(0, 255);
  }
  m_bInit = TRUE;
  UpdateData(FALSE);
  m_bLoading = FALSE;
  return TRUE;
}

// Works on a copy of all nine values. When one is out of range, the check leaves by an exception
// before Keep is reached, so a failed validation changes none of the stored counts.
void CLayoutPgSpacing::DoDataExchange(CDataExchange* pDX) {
  if (!m_bInit) return;
  int v[kValues];
  for (int i = 0; i < kValues; ++i) {
    v[i] = m_byValue[i];
    DDX_MCSpinEdit(pDX, IDC_FIRST + i, v[i]);
    DDV_MinMaxInt(pDX, v[i], 0, 255);
  }
  if (pDX->m_bSaveAndValidate) Keep(v);
}

// The silent reading used while the user types. A count outside 0 to 255 is passed over and keeps
// its stored value, and no message interrupts the typing.
void CLayoutPgSpacing::SaveControls() {
  if (!m_bInit) return;
  int v[kValues];
  for (int i = 0; i < kValues; ++i) {
    v[i] = m_byValue[i];
    if (m_wndSpin[i].m_hWnd) {
      const int read = m_wndSpin[i].GetValue();
      if (read >= 0 && read <= 255) v[i] = read;
    }
  }
  Keep(v);
}

// Only the counts that the preview draws from are read at once. The others just mark the page as
// modified and are picked up by DoDataExchange when the page is validated. The range test needs
// kSystems to kStaffBetween to be consecutive.
void CLayoutPgSpacing::OnValue(UINT id) {
  if (m_bLoading || !m_bInit) return;
  // Systems per page and the staff spacing change the preview.
  if (id >= IDC_FIRST + kSystems && id <= IDC_FIRST + kStaffBetween) {
    SaveControls();
    if (m_pDlg) m_pDlg->UpdatePreview();
  }
  MarkModified();
}

// ---------------------------------------------------------------------------
// Options: page and measure numbers, rests, clefs and barlines.

namespace {
// Preferences that give a new layout its starting numbers and rests; an existing layout does not
// use them.
const char kSheetNotationSection[] = "Settings\\Notation";
}  // namespace

// Controls that turn others on or off go to OnReload, which must read them at once. The rest go to
// OnModified and are read only when the page is validated.
BEGIN_MESSAGE_MAP(CLayoutPgOptions, CLayoutPgBase)
ON_BN_CLICKED(IDC_PAGE_NUMBERS, OnReload)
ON_BN_CLICKED(IDC_MEASURE_NUMBERS, OnReload)
ON_BN_CLICKED(IDC_FIRST_ONLY, OnReload)
ON_BN_CLICKED(IDC_EVERY, OnReload)
ON_CBN_SELCHANGE(IDC_PAGE_LOCATION, OnModified)
ON_CBN_SELCHANGE(IDC_MEASURE_POSITION, OnModified)
ON_EN_CHANGE(IDC_PAGE_START, OnModified)
ON_EN_CHANGE(IDC_PAGE_OFFSET, OnModified)
ON_EN_CHANGE(IDC_EVERY_COUNT, OnModified)
ON_EN_CHANGE(IDC_MEASURE_OFFSET, OnModified)
ON_BN_CLICKED(IDC_MULTI_RESTS, OnModified)
ON_BN_CLICKED(IDC_KEYS_CLEFS, OnModified)
ON_BN_CLICKED(IDC_COURTESY, OnModified)
ON_BN_CLICKED(IDC_SINGLE_BARLINES, OnModified)
END_MESSAGE_MAP()

CLayoutPgOptions::CLayoutPgOptions() : CLayoutPgBase(IDD, IDD) {}

// Fills the values from the layout or, for a new one, from the notation preferences and a few
// fixed defaults. As on the other pages, only members are set.
void CLayoutPgOptions::Init(MCOpusDoc* doc, MCLayoutMgr* mgr, MCLayout* layout) {
  Attach(doc, mgr);
  int* v = m_nValue;
  if (layout) {
    v[kDisplayPage] = layout->GetDisplayPageNum();
    v[kPageLocation] = layout->GetPageNumLocation();
    v[kPageStart] = layout->GetPageStart();
    v[kPageOffset] = layout->GetPageOffset();
    v[kDisplayMeasure] = layout->GetDisplayMeasureNum();
    v[kMeasurePosition] = layout->GetMeasureNumPos();
    v[kEvery] = layout->GetMeasureCount();
    // Turned round to suit the radio buttons: 0 is the first system only, 1 is every so many
    // measures. Apply turns it back.
    v[kFrequency] = !layout->GetFirstSystemOnly();
    v[kMeasureOffset] = layout->GetMeasureOffset();
    v[kMultiRests] = layout->GetMultiRests();
    v[kCourtesy] = layout->GetDisplayCourtesyKeysClefs();
    v[kKeysClefs] = layout->GetDisplayKeysClefs();
    v[kSingleBarlines] = layout->GetDisplaySingleStaffSystemBarlines();
    return;
  }
  v[kDisplayPage] = LoadIntPreference(kSheetNotationSection, "PageNumberDisplay", 1);
  v[kPageLocation] = LoadIntPreference(kSheetNotationSection, "PageNumberLocation", 0);
  v[kDisplayMeasure] = LoadIntPreference(kSheetNotationSection, "MeasureNumberDisplay", 1);
  v[kMeasurePosition] = LoadIntPreference(kSheetNotationSection, "MeasureNumberLocation", 0);
  v[kEvery] = LoadIntPreference(kSheetNotationSection, "MeasureNumberFreq", 1);
  // The preference holds both settings in one number. A 4 means every 4 measures, while 0 selects
  // numbers on the first system only.
  v[kFrequency] = v[kEvery] > 0;
  v[kMultiRests] = LoadIntPreference(kSheetNotationSection, "MultiRests", 0);
  v[kPageStart] = 0;
  v[kPageOffset] = 0;
  v[kMeasureOffset] = 0;
  v[kCourtesy] = 1;
  v[kKeysClefs] = 1;
  v[kSingleBarlines] = 0;
}

// Writes every option, including those whose controls are disabled, so a count hidden behind an
// unchecked box is still kept in the layout.
void CLayoutPgOptions::Apply(MCLayout* layout) {
  const int* v = m_nValue;
  layout->SetDisplayPageNum(v[kDisplayPage]);
  layout->SetPageNumLocation(v[kPageLocation]);
  layout->SetPageStart(v[kPageStart]);
  layout->SetPageOffset(v[kPageOffset]);
  layout->SetDisplayMeasureNum(v[kDisplayMeasure]);
  layout->SetMeasureNumPos(v[kMeasurePosition]);
  layout->SetMeasureCount(v[kEvery]);
  layout->SetFirstSystemOnly(!v[kFrequency]);
  layout->SetMeasureOffset(v[kMeasureOffset]);
  layout->SetMultiRests(v[kMultiRests]);
  layout->SetDisplayCourtesyKeysClefs(v[kCourtesy]);
  layout->SetDisplayKeysClefs(v[kKeysClefs]);
  layout->SetDisplaySingleStaffSystemBarlines(v[kSingleBarlines]);
}

// The base class runs its exchange while m_bInit is FALSE, so it does nothing. Load then fills the
// controls and ends the loading state itself.
BOOL CLayoutPgOptions::OnInitDialog() {
  m_bLoading = TRUE;
  CPropertyPage::OnInitDialog();
  m_bInit = TRUE;
  Load();
  return TRUE;
}

// Filling the edits sends change notices, which the loading mark makes OnModified ignore. The
// controls are enabled last, from the same values that were just shown.
void CLayoutPgOptions::Load() {
  m_bLoading = TRUE;
  UpdateData(FALSE);
  EnableControls();
  m_bLoading = FALSE;
}

// Moves the values between members and controls. The two offsets go through locals that are one
// higher: a stored 0 shows as 1, and a typed 5 is stored as 4. They are written back only after
// every check has passed.
void CLayoutPgOptions::DoDataExchange(CDataExchange* pDX) {
  if (!m_bInit) return;
  int* v = m_nValue;
  DDX_Check(pDX, IDC_PAGE_NUMBERS, v[kDisplayPage]);
  DDX_CBIndex(pDX, IDC_PAGE_LOCATION, v[kPageLocation]);
  DDX_Text(pDX, IDC_PAGE_START, v[kPageStart]);
  DDV_MinMaxInt(pDX, v[kPageStart], 0, 9999);
  // The numbers shown begin at 1 where the layout counts from 0.
  int pageFirst = v[kPageOffset] + 1;
  DDX_Text(pDX, IDC_PAGE_OFFSET, pageFirst);
  DDV_MinMaxInt(pDX, pageFirst, -9999, 9999);
  DDX_Check(pDX, IDC_MEASURE_NUMBERS, v[kDisplayMeasure]);
  DDX_CBIndex(pDX, IDC_MEASURE_POSITION, v[kMeasurePosition]);
  DDX_Radio(pDX, IDC_FIRST_ONLY, v[kFrequency]);
  DDX_Text(pDX, IDC_EVERY_COUNT, v[kEvery]);
  DDV_MinMaxInt(pDX, v[kEvery], 0, 9999);
  int measureFirst = v[kMeasureOffset] + 1;
  DDX_Text(pDX, IDC_MEASURE_OFFSET, measureFirst);
  DDV_MinMaxInt(pDX, measureFirst, -9999, 9999);
  DDX_Check(pDX, IDC_MULTI_RESTS, v[kMultiRests]);
  DDX_Check(pDX, IDC_KEYS_CLEFS, v[kKeysClefs]);
  DDX_Check(pDX, IDC_COURTESY, v[kCourtesy]);
  DDX_Check(pDX, IDC_SINGLE_BARLINES, v[kSingleBarlines]);
  if (pDX->m_bSaveAndValidate) {
    v[kPageOffset] = pageFirst - 1;
    v[kMeasureOffset] = measureFirst - 1;
    // A combo box with no selection and a radio group with no button checked both read as -1.
    // Those become 0, the first choice, so that no -1 reaches the layout.
    v[kPageLocation] = std::max(0, v[kPageLocation]);
    v[kMeasurePosition] = std::max(0, v[kMeasurePosition]);
    v[kFrequency] = std::max(0, v[kFrequency]);
  }
}

// Works from the stored values and not from the controls, so a caller must have brought m_nValue
// up to date first.
void CLayoutPgOptions::EnableControls() {
  if (!m_hWnd) return;
  const BOOL pages = m_nValue[kDisplayPage] != 0;
  const BOOL measures = m_nValue[kDisplayMeasure] != 0;
  for (int id : {IDC_PAGE_LOCATION, IDC_PAGE_START, IDC_PAGE_OFFSET})
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(pages);
  for (int id : {IDC_MEASURE_POSITION, IDC_FIRST_ONLY, IDC_EVERY, IDC_MEASURE_OFFSET})
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(measures);
  // The count matters only when measure numbers are on and the "every" button is chosen, so it
  // needs both conditions.
  if (CWnd* c = GetDlgItem(IDC_EVERY_COUNT)) c->EnableWindow(measures && m_nValue[kFrequency] == 1);
}

void CLayoutPgOptions::OnReload() {
  if (m_bLoading) return;
  // The checks and radios are read straight from their controls: a number
  // half typed elsewhere must not stop the enabling.
  m_nValue[kDisplayPage] = IsDlgButtonChecked(IDC_PAGE_NUMBERS) == BST_CHECKED;
  // Read before EnableControls, which decides by these members. The edits are left unread until
  // the page is validated.
  m_nValue[kDisplayMeasure] = IsDlgButtonChecked(IDC_MEASURE_NUMBERS) == BST_CHECKED;
  m_nValue[kFrequency] = IsDlgButtonChecked(IDC_EVERY) == BST_CHECKED ? 1 : 0;
  EnableControls();
  MarkModified();
}

// Nothing is stored here. The typed values reach the members through DoDataExchange when the user
// applies or leaves the page.
void CLayoutPgOptions::OnModified() {
  if (m_bLoading) return;
  MarkModified();
}
