// The Margins page of the layout sheet: the default printer's papers, the
// orientation, tiling over several sheets, the page to begin on, the
// first-system indent and both pages' margins (inches here, twips in the
// layout, whose top and right offsets are negative).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "grafton/CLayoutDlg.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "interface/dialogs/MCSharedDialogs.h"

namespace {

// Must stand in the order of the length indexes, since the same i picks the control here and the
// value in m_fLength.
const int kSheetLengthIds[CLayoutPgMargins::kLengths] = {
    CLayoutPgMargins::IDC_INDENT_LEFT, CLayoutPgMargins::IDC_INDENT_TOP,  CLayoutPgMargins::IDC_LEFT_LEFT,
    CLayoutPgMargins::IDC_LEFT_RIGHT,  CLayoutPgMargins::IDC_LEFT_TOP,    CLayoutPgMargins::IDC_LEFT_BOTTOM,
    CLayoutPgMargins::IDC_RIGHT_LEFT,  CLayoutPgMargins::IDC_RIGHT_RIGHT, CLayoutPgMargins::IDC_RIGHT_TOP,
    CLayoutPgMargins::IDC_RIGHT_BOTTOM};

// Upper limit for a length, used both when the page is validated and when it is read during
// typing.
constexpr double kSheetMaxInches = 256.0;

// A length edit's text as inches; false when it is empty or no number.
bool SheetReadInches(HWND edit, double& value) {
  // Zeroed, so a control that gives no text counts as empty. The number may have blanks around it
  // but nothing else: "1.5 " reads as 1.5, "1.5in" fails. The value may have been overwritten even
  // when the result is false, so callers use it only on true.
  char text[64] = {};
  ::GetWindowText(edit, text, sizeof text);
  const char* p = text;
  while (*p == ' ') ++p;
  if (!*p) return false;
  char* end = nullptr;
  value = strtod(p, &end);
  while (end && *end == ' ') ++end;
  return end && !*end;
}

}  // namespace

// The range entry needs the ten length controls to have consecutive ids. Tiling has a handler of
// its own because it may also bring up a warning.
BEGIN_MESSAGE_MAP(CLayoutPgMargins, CLayoutPgBase)
ON_CBN_SELCHANGE(IDC_PAPER, OnChange)
ON_BN_CLICKED(IDC_PORTRAIT, OnChange)
ON_BN_CLICKED(IDC_LANDSCAPE, OnChange)
ON_BN_CLICKED(IDC_BEGIN_LEFT, OnChange)
ON_BN_CLICKED(IDC_BEGIN_RIGHT, OnChange)
ON_CBN_SELCHANGE(IDC_TILING, OnTiling)
ON_CONTROL_RANGE(EN_CHANGE, IDC_INDENT_LEFT, IDC_RIGHT_BOTTOM, OnLength)
END_MESSAGE_MAP()

CLayoutPgMargins::CLayoutPgMargins() : CLayoutPgBase(IDD, IDD) {}

// Rounds to hundredths of an inch: 1000 twips are 69.4 hundredths, plus 0.5 and cut gives 69, so
// 0.69. The rounding suits lengths of zero or more, so stored negative offsets are passed through
// abs first.
double CLayoutPgMargins::TwipsToInches(int twips) { return (int)((double)twips / 1440 * 100 + 0.5) / 100.0; }

// Rounds to the nearest twip. Since the page keeps hundredths, a length can shift slightly on its
// way through: 1000 twips become 0.69 inch and come back as 994.
int CLayoutPgMargins::InchesToTwips(double inches) { return (int)(inches * 1440 + 0.5); }

// Loads the members without touching a control, so it can run before the page has a window. Paper
// and orientation come from the printer in either case; the rest comes from the layout or, when it
// is null, from the defaults.
void CLayoutPgMargins::Init(MCOpusDoc* doc, MCLayoutMgr* mgr, MCLayout* layout) {
  Attach(doc, mgr);
  BuildPaperList();
  CPoint indent;
  CRect sets[2];
  if (layout) {
    const MCLayout::TILES tiles = layout->GetTileArrangment();
    // More than one column adds 1 and more than one row adds 2, so two columns and one row give 1.
    // This relies on the tiling constants and the rows of the combo box being numbered the same
    // way.
    m_nTiling = (tiles.nColumns > 1 ? 1 : 0) + (tiles.nRows > 1 ? 2 : 0);
    indent = layout->GetFirstSystemIndent();
    // Set 0 and set 1 as stored: page flipping off while they are read.
    const int flip = layout->GetFlipPages();
    layout->SetFlipPages(0);
    sets[0] = layout->GetMarginOffsets(0);
    sets[1] = layout->GetMarginOffsets(1);
    // This is the live layout and it is only being read, so its own setting goes back at once.
    layout->SetFlipPages(flip);
    m_nBeginOn = flip ? 1 : 0;
  } else {
    m_nTiling = kTiles1x1;
    m_nBeginOn = 0;
    indent = MCLayoutMgr::GetDefaultFirstSystemIndent();
    sets[0] = MCLayoutMgr::GetDefaultMarginOffsets(0);
    sets[1] = MCLayoutMgr::GetDefaultMarginOffsets(1);
  }
  m_fLength[kIndentLeft] = (float)TwipsToInches(indent.x);
  m_fLength[kIndentTop] = (float)TwipsToInches(std::abs(indent.y));
  for (int s = 0; s < 2; ++s) {
    // The four lengths of a page lie in a row as left, right, top, bottom. Apply depends on the
    // same order.
    float* f = &m_fLength[s ? kRightLeft : kLeftLeft];
    f[0] = (float)TwipsToInches(sets[s].left);
    f[1] = (float)TwipsToInches(std::abs(sets[s].right));
    f[2] = (float)TwipsToInches(std::abs(sets[s].top));
    f[3] = (float)TwipsToInches(sets[s].bottom);
  }
}

// Fills the paper list from the printer's driver, else from a custom size in its settings, else
// with Letter alone when there are no printer settings. It also takes over the printer's
// orientation. The two handles belong to the application, so they are locked and unlocked here but
// not freed.
void CLayoutPgMargins::BuildPaperList() {
  m_aPapers.RemoveAll();
  m_nPaper = -1;
  m_nOrientation = 0;
  m_hDevNames = m_hDevMode = nullptr;
  PRINTDLG pd{};
  pd.lStructSize = sizeof pd;
  CWinApp* app = AfxGetApp();
  if (app && app->GetPrinterDeviceDefaults(&pd)) {
    m_hDevNames = pd.hDevNames;
    m_hDevMode = pd.hDevMode;
  }
  auto* mode = m_hDevMode ? (DEVMODE*)GlobalLock(m_hDevMode) : nullptr;
  if (mode) {
    // A field of DEVMODE counts only when its bit in dmFields is set, hence the tests before each
    // use.
    if (mode->dmFields & DM_ORIENTATION) m_nOrientation = mode->dmOrientation == DMORIENT_LANDSCAPE ? 1 : 0;
    const bool sized = (mode->dmFields & DM_PAPERLENGTH) && (mode->dmFields & DM_PAPERWIDTH);
    if (mode->dmFields & DM_PAPERSIZE) {
      auto* names = m_hDevNames ? (DEVNAMES*)GlobalLock(m_hDevNames) : nullptr;
      const char* base = (const char*)names;
      const char* device = names ? base + names->wDeviceOffset : nullptr;
      const char* port = names ? base + names->wOutputOffset : nullptr;
      // Without a buffer the call returns the number of papers, and -1 when it fails. The three
      // arrays are sized from this count.
      const int n = DeviceCapabilities(device, port, DC_PAPERS, nullptr, mode);
      if (n > 0) {
        std::vector<WORD> codes(n);
        std::vector<char> text((size_t)n * 64);
        std::vector<POINT> sizes(n);
        DeviceCapabilities(device, port, DC_PAPERS, (LPSTR)codes.data(), mode);
        DeviceCapabilities(device, port, DC_PAPERNAMES, text.data(), mode);
        DeviceCapabilities(device, port, DC_PAPERSIZE, (LPSTR)sizes.data(), mode);
        for (int i = 0; i < n; ++i) {
          PAPERINFO info;
          // Each name has a fixed slot of 64 characters and no closing zero when it fills the
          // slot, so the length is bounded.
          info.name = CString(text.data() + 64 * i, (int)strnlen(text.data() + 64 * i, 64));
          info.width = sizes[i].x;
          info.height = sizes[i].y;
          info.paper = (short)codes[i];
          // For the custom paper the size set in the printer's settings replaces the one from the
          // driver's table.
          if (info.paper == DMPAPER_USER && sized) {
            info.width = mode->dmPaperWidth;
            info.height = mode->dmPaperLength;
          }
          if (info.paper == mode->dmPaperSize) m_nPaper = i;
          m_aPapers.Add(info);
        }
      }
      if (names) GlobalUnlock(m_hDevNames);
    } else if (sized) {
      PAPERINFO info;
      info.name = "User-defined";
      info.width = mode->dmPaperWidth;
      info.height = mode->dmPaperLength;
      info.paper = DMPAPER_USER;
      m_aPapers.Add(info);
      m_nPaper = 0;
    }
    GlobalUnlock(m_hDevMode);
  } else {
    PAPERINFO info;
    info.name = "Letter 8 1/2 x 11 in";
    // Tenths of a millimetre, like the driver's sizes: 8.5 inches are 215.9 mm and 11 inches 279.4
    // mm.
    info.width = 2159;
    info.height = 2794;
    info.paper = DMPAPER_LETTER;
    m_aPapers.Add(info);
    m_nPaper = 0;
  }
  // A current paper missing from the list falls back to the first one. With an empty list the
  // index stays -1, which Apply and GetTiledPaperSize both check for.
  if (m_nPaper < 0 && m_aPapers.GetSize() > 0) m_nPaper = 0;
  // The printer's clipping of text strokes decides the tiling warning.
  CDC printer;
  if (app && app->CreatePrinterDC(printer)) {
    SetPrinterClips((printer.GetDeviceCaps(TEXTCAPS) & TC_CP_STROKE) != 0);
    printer.DeleteDC();
  }
}

// The reverse of Init, with the signs put back. With no paper chosen, the layout keeps its own
// paper size.
void CLayoutPgMargins::Apply(MCLayout* layout) {
  layout->SetPageOrientation(m_nOrientation);
  if (m_nPaper >= 0 && m_nPaper < m_aPapers.GetSize()) layout->SetPaperSize(m_aPapers[m_nPaper].paper);
  MCLayout::TILES tiles;
  tiles.nColumns = (m_nTiling == kTiles1x2 || m_nTiling == kTiles2x2) ? 2 : 1;
  tiles.nRows = (m_nTiling == kTiles2x1 || m_nTiling == kTiles2x2) ? 2 : 1;
  layout->SetTileArrangment(tiles);
  layout->SetFlipPages(m_nBeginOn == 1);
  layout->SetFirstSystemIndent(CPoint(InchesToTwips(m_fLength[kIndentLeft]), -InchesToTwips(m_fLength[kIndentTop])));
  for (int s = 0; s < 2; ++s) {
    const float* f = &m_fLength[s ? kRightLeft : kLeftLeft];
    // CRect takes left, top, right, bottom, while the lengths lie left, right, top, bottom, hence
    // the crossed indexes. Half an inch on every side gives 720, -720, -720, 720.
    CRect r(InchesToTwips(f[0]), -InchesToTwips(f[2]), -InchesToTwips(f[1]), InchesToTwips(f[3]));
    layout->SetMarginOffsets(r, s);
  }
}

// m_bInit is still FALSE while the base class runs its own exchange, so nothing is selected in an
// empty paper list. The list is filled first, and then UpdateData shows the values.
BOOL CLayoutPgMargins::OnInitDialog() {
  m_bLoading = TRUE;
  CPropertyPage::OnInitDialog();
  SendDlgItemMessage(IDC_PAPER, CB_RESETCONTENT);
  for (int i = 0; i < m_aPapers.GetSize(); ++i) {
    const int row = (int)SendDlgItemMessage(IDC_PAPER, CB_ADDSTRING, 0, (LPARAM)(LPCTSTR)m_aPapers[i].name);
    if (row >= 0) SendDlgItemMessage(IDC_PAPER, CB_SETITEMDATA, row, (LPARAM)(unsigned short)m_aPapers[i].paper);
  }
  m_byFlags |= 1;
  m_bInit = TRUE;
  UpdateData(FALSE);
  m_bLoading = FALSE;
  return TRUE;
}

// Gives the size of the unturned sheet. Letter in two columns is 4318 by 2794 in portrait. In
// landscape it is 2159 by 5588, which UpdatePreview then turns to 5588 wide.
CSize CLayoutPgMargins::GetTiledPaperSize() const {
  if (m_nPaper < 0 || m_nPaper >= m_aPapers.GetSize()) return CSize(0, 0);
  CSize s(m_aPapers[m_nPaper].width, m_aPapers[m_nPaper].height);
  const bool wide = m_nTiling == kTiles1x2 || m_nTiling == kTiles2x2;
  const bool tall = m_nTiling == kTiles2x1 || m_nTiling == kTiles2x2;
  // In landscape the sheet's sides swap, and so do the directions of tiling.
  if (wide) (m_nOrientation ? s.cy : s.cx) *= 2;
  if (tall) (m_nOrientation ? s.cx : s.cy) *= 2;
  return s;
}

// Shows the members, or validates the controls into them. Bad text brings up a message, and Fail
// leaves by an exception, so that length and those after it keep their former values.
void CLayoutPgMargins::DoDataExchange(CDataExchange* pDX) {
  if (!m_bInit) return;
  DDX_CBIndex(pDX, IDC_PAPER, m_nPaper);
  DDX_Radio(pDX, IDC_PORTRAIT, m_nOrientation);
  DDX_CBIndex(pDX, IDC_TILING, m_nTiling);
  DDX_Radio(pDX, IDC_BEGIN_LEFT, m_nBeginOn);
  for (int i = 0; i < kLengths; ++i) {
    HWND edit = pDX->PrepareEditCtrl(kSheetLengthIds[i]);
    if (!edit) continue;
    if (!pDX->m_bSaveAndValidate) {
      char text[32];
      snprintf(text, sizeof text, "%.2f", m_fLength[i]);
      ::SetWindowText(edit, text);
      continue;
    }
    double v = m_fLength[i];
    char text[64] = {};
    ::GetWindowText(edit, text, sizeof text);
    if (!*text) continue;  // empty: the value stays
    if (!SheetReadInches(edit, v)) {
      AfxMessageBox(AFX_IDP_PARSE_REAL, MB_ICONEXCLAMATION);
      pDX->Fail();
    }
    DDV_MinMaxDouble(pDX, v, 0.0, kSheetMaxInches);
    m_fLength[i] = (float)v;
  }
}

// Reads the controls without any message, so it can run at each keystroke.
void CLayoutPgMargins::SaveControls() {
  if (!m_bInit || !m_hWnd) return;
  m_nPaper = (int)SendDlgItemMessage(IDC_PAPER, CB_GETCURSEL);
  m_nOrientation = IsDlgButtonChecked(IDC_LANDSCAPE) == BST_CHECKED ? 1 : 0;
  const int tiling = (int)SendDlgItemMessage(IDC_TILING, CB_GETCURSEL);
  if (tiling >= 0) m_nTiling = tiling;
  m_nBeginOn = IsDlgButtonChecked(IDC_BEGIN_RIGHT) == BST_CHECKED ? 1 : 0;
  // A length half typed or out of range keeps the last good value until the
  // page is validated.
  for (int i = 0; i < kLengths; ++i) {
    double v = 0;
    if (SheetReadInches(::GetDlgItem(m_hWnd, kSheetLengthIds[i]), v) && v >= 0 && v <= kSheetMaxInches)
      m_fLength[i] = (float)v;
  }
}

// The controls are read first, because the preview is drawn from the members and not from the
// controls.
void CLayoutPgMargins::Changed() {
  SaveControls();
  if (m_pDlg) m_pDlg->UpdatePreview();
  MarkModified();
}

void CLayoutPgMargins::OnChange() {
  if (m_bLoading) return;
  Changed();
}

void CLayoutPgMargins::OnLength(UINT) { OnChange(); }

void CLayoutPgMargins::OnTiling() {
  if (m_bLoading) return;
  Changed();
  // Shown when tiling is chosen and the printer cannot clip strokes. The bit is cleared before the
  // dialog opens, so the warning does not come up again from here. The answer is not looked at,
  // and the chosen tiling stays.
  if (m_nTiling != kTiles1x1 && !CanPrinterClip() && (m_byFlags & 8)) {
    m_byFlags &= ~8;
    MCWarnDialog warning(13336, 13335);
    warning.OkToProceed();
  }
}
