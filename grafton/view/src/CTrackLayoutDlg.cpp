// The track layout dialog and its template (dialog units).
#include "grafton/CTrackLayoutDlg.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "grafton/CCsvEditLayout.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "platform/cstring.h"
#include "platform/dialogs.h"

namespace {

#define TL CTrackLayoutDlg
constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kGroup = WS_VISIBLE | BS_GROUPBOX;

// clang-format off
const PfDialogItem kItems[] = {
  {"Button", "Staff Spacing", -1, kGroup, 0, 7, 5, 120, 62},
  {"Static", "Above Staff", -1, kLabel, 0, 13, 18, 62, 9},
  {"Edit", "", TL::IDC_LEDGER_ABOVE, kEdit, 0, 80, 16, 40, 13},
  {"Static", "Below Staff", -1, kLabel, 0, 13, 34, 62, 9},
  {"Edit", "", TL::IDC_LEDGER_ABOVE + 1, kEdit, 0, 80, 32, 40, 13},
  {"Static", "Grand Staff", -1, kLabel, 0, 13, 50, 62, 9},
  {"Edit", "", TL::IDC_LEDGER_ABOVE + 2, kEdit, 0, 80, 48, 40, 13},
  {"Button", "Symbol Spacing", -1, kGroup, 0, 7, 71, 120, 46},
  {"Static", "Above Staff", -1, kLabel, 0, 13, 84, 62, 9},
  {"Edit", "", TL::IDC_LEDGER_ABOVE + 3, kEdit, 0, 80, 82, 40, 13},
  {"Static", "Below Staff", -1, kLabel, 0, 13, 100, 62, 9},
  {"Edit", "", TL::IDC_LEDGER_ABOVE + 4, kEdit, 0, 80, 98, 40, 13},
  {"Button", "Lyric Spacing", -1, kGroup, 0, 7, 121, 120, 46},
  {"Static", "Above Lyrics", -1, kLabel, 0, 13, 134, 62, 9},
  {"Edit", "", TL::IDC_LEDGER_ABOVE + 5, kEdit, 0, 80, 132, 40, 13},
  {"Static", "Below Lyrics", -1, kLabel, 0, 13, 150, 62, 9},
  {"Edit", "", TL::IDC_LEDGER_ABOVE + 6, kEdit, 0, 80, 148, 40, 13},
  {"Button", "Measures", -1, kGroup, 0, 133, 5, 120, 62},
  {"Button", "&Display measure numbers", TL::IDC_MEASURE_NUMBERS, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 139,
   16, 108, 10},
  {"ComboBox", "", TL::IDC_NUMBER_POSITION, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 139, 30, 108,
   60},
  {"Static", "Measure Width", -1, kLabel, 0, 139, 50, 58, 9},
  {"Edit", "", TL::IDC_MEASURE_WIDTH, kEdit, 0, 200, 48, 47, 13},
  {"Button", "Fonts", -1, kGroup, 0, 133, 71, 120, 96},
  {"ListBox", "", TL::IDC_FONTS, WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0, 139, 82, 108, 40},
  {"Static", "Sample Text", TL::IDC_SAMPLE, WS_VISIBLE | SS_CENTER | SS_SUNKEN, 0, 139, 124, 108, 22},
  {"Button", "Change...", TL::IDC_CHANGE_FONT, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 197, 149, 50, 14},
  {"Button", "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 147, 173, 50, 14},
  {"Button", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 203, 173, 50, 14},
};

// The order matters: the index in this list is what DDX_CBIndex exchanges with m_nMeasureNumPos,
// so 0 is above the barline and 1 below.
const PfDialogInit kInit[] = {
  {TL::IDC_NUMBER_POSITION, "Above barline"}, {TL::IDC_NUMBER_POSITION, "Below barline"},
};

const PfDialogTemplate kTemplates[] = {
  {TL::IDD, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 260, 194, "Edit Track Layout",
   "Arial", 8, kItems, std::size(kItems), kInit, std::size(kInit)},
};
// clang-format on
#undef TL

// A static object ties the registration to the module's life: the templates are registered during
// static initialisation, before a dialog can ask for them, and taken out again at exit.
struct TrackLayoutResources {
  TrackLayoutResources() { RegisterDialogTable("PlugIns/Grafton", kTemplates, std::size(kTemplates)); }
  ~TrackLayoutResources() { UnregisterDialogTable("PlugIns/Grafton"); }
} s_trackLayoutResources;

// The font rows in list order: kind, preference key and defaults.
struct FontRow {
  const char* label;
  // The number by which the layout knows the font, passed to GetFont and SetFont. It is
  // independent of the row's position in the list.
  BYTE kind;
  const char* key;
  const char* face;
  int height, bold, italic, underline, charSet;
};
// LoadFonts and OnInitDialog both walk this table, so row i of the list box, entry i of m_aFonts
// and row i here belong together.
const FontRow kFontRows[] = {
    {"Text", 3, "Text Font", "Arial", -12, 0, 0, 0, 1},
    {"Expression", 4, "Expression Font", "Times New Roman", -12, 0, 1, 0, 1},
    {"Lyric", 2, "Lyric Font", "Arial", -12, 0, 0, 0, 1},
    {"Number", 5, "Number Font", "Arial", -10, 0, 0, 0, 1},
    {"Music", 0, "Music Font", "Talvoro Classic", -32, 0, 0, 0, 2},
    {"Guitar", 1, "Chart Font", "Fretwell", -37, 0, 0, 0, 2},
};

}  // namespace

BEGIN_MESSAGE_MAP(CTrackLayoutDlg, CDialog)
ON_BN_CLICKED(IDC_MEASURE_NUMBERS, OnMeasureNumbers)
ON_LBN_SELCHANGE(IDC_FONTS, OnFontSelected)
ON_BN_CLICKED(IDC_CHANGE_FONT, OnChangeFont)
END_MESSAGE_MAP()

CTrackLayoutDlg::CTrackLayoutDlg(CWnd* parent) : CDialog(IDD, parent) {}

CTrackLayoutDlg::~CTrackLayoutDlg() { DeleteFonts(); }

// The dialog owns every font in m_aFonts, whether it came from the layout, the preferences or the
// font dialog.
void CTrackLayoutDlg::DeleteFonts() {
  for (int i = 0; i < m_aFonts.GetSize(); ++i) delete m_aFonts[i].font;
  m_aFonts.RemoveAll();
}

// Adds one entry for each table row even when no font could be made, because a skipped row would
// shift the later ones against their labels. Such an entry has a null font, which the other
// methods check for.
void CTrackLayoutDlg::LoadFonts(MCLayout* layout) {
  DeleteFonts();
  for (const FontRow& row : kFontRows) {
    FONTINFO info;
    info.type = row.kind;
    if (layout) {
      // The returned font is taken over by the dialog and deleted in DeleteFonts.
      info.font = layout->GetFont(row.kind);
    } else {
      LOGFONT lf{};
      LoadFontPreference("Settings\\Font", row.key, row.face, row.height, row.bold, row.italic, row.underline,
                         row.charSet, lf);
      info.font = new CFont;
      if (!info.font->CreateFontIndirect(&lf)) {
        delete info.font;
        info.font = nullptr;
      }
    }
    m_aFonts.Add(info);
  }
}

// Copies the layout's settings into members and runs the dialog on those, so Cancel leaves the
// layout as it was; the way back is OnOK. Returns IDCANCEL without opening anything when the
// document, performance, conductor or layout is missing.
int CTrackLayoutDlg::EditLayout(MCOpusDoc* document, MCLayout* layout) {
  m_pDoc = document;
  m_pPerf = document ? document->GetBaseEvent() : nullptr;
  m_pConductor = m_pPerf ? m_pPerf->GetConductor() : nullptr;
  if (!m_pDoc || !m_pPerf || !m_pConductor || !layout) return IDCANCEL;
  // The layout manager of the conductor staff's notation data.
  ECBase* staff = m_pConductor->GetConductorStaff();
  auto* data = staff ? dynamic_cast<DCsvConductorStaff*>(staff->GetData(2, 0)) : nullptr;
  // May be null; the dialog still opens then, but OnOK closes it as a cancel.
  m_pMgr = data ? data->GetLayoutMgr() : nullptr;
  m_pLayout = layout;
  // The index is shared by three places: this block, the edit boxes at IDC_LEDGER_ABOVE + i and
  // the setters in ApplyToLayout. A change of order has to be made in all of them.
  m_bySpacing[0] = layout->GetLedgerSpaceAbove();
  m_bySpacing[1] = layout->GetLedgerSpaceBelow();
  m_bySpacing[2] = layout->GetLedgerSpaceBetween();
  m_bySpacing[3] = layout->GetSpaceAbove();
  m_bySpacing[4] = layout->GetSpaceBelow();
  m_bySpacing[5] = layout->GetLyricAbove();
  m_bySpacing[6] = layout->GetLyricBelow();
  m_bDisplayMeasureNum = layout->GetDisplayMeasureNum();
  m_nMeasureNumPos = layout->GetMeasureNumPos();
  // The measure width is static in MCLayout, so it is not a setting of this one layout.
  m_nMeasureWidth = MCLayout::GetMeasureWidth();
  LoadFonts(layout);
  return (int)DoModal();
}

BOOL CTrackLayoutDlg::OnInitDialog() {
  // CDialog::OnInitDialog runs a data exchange of its own, before the spin edits are attached. The
  // flag makes DoDataExchange skip that one, and the UpdateData call at the end fills the
  // controls.
  m_bReady = 0;
  CDialog::OnInitDialog();
  // Runs one past the spacings: the last spin edit is the measure width, with its own id and
  // range.
  for (int i = 0; i <= kSpacings; ++i) {
    const UINT id = i < kSpacings ? IDC_LEDGER_ABOVE + i : IDC_MEASURE_WIDTH;
    if (!m_wndSpin[i].m_hWnd) m_wndSpin[i].SubclassSpinEdit(id, this, MCSpinEdit::kShowSpin);
    if (i < kSpacings)
      m_wndSpin[i].SetRange(0, 255);
    else
      m_wndSpin[i].SetRange(1, 16383);
  }
  if (!m_wndFonts.m_hWnd) m_wndFonts.SubclassDlgItem(IDC_FONTS, this);
  m_wndFonts.ResetContent();
  for (int i = 0; i < m_aFonts.GetSize() && i < (int)std::size(kFontRows); ++i) {
    const int row = m_wndFonts.AddString(kFontRows[i].label);
    // The list box has no LBS_SORT style, so rows keep the order of m_aFonts and a row number can
    // be used as its index. The stored pointers hold only while the array is not resized.
    m_wndFonts.SetItemDataPtr(row, &m_aFonts[i]);
  }
  m_wndFonts.SetCurSel(0);
  // SetCurSel sends no LBN_SELCHANGE, so the first sample has to be shown by hand.
  ShowFontSample(0);
  m_bReady = 1;
  UpdateData(FALSE);
  return TRUE;
}

void CTrackLayoutDlg::DoDataExchange(CDataExchange* pDX) {
  if (!m_bReady) return;
  for (int i = 0; i < kSpacings; ++i) {
    int v = m_bySpacing[i];
    DDX_MCSpinEdit(pDX, IDC_LEDGER_ABOVE + i, v);
    // Clamped before narrowing to a byte; a typed 300 becomes 255, where a bare cast would give
    // 44.
    m_bySpacing[i] = (BYTE)std::clamp(v, 0, 255);
  }
  DDX_Check(pDX, IDC_MEASURE_NUMBERS, m_bDisplayMeasureNum);
  DDX_CBIndex(pDX, IDC_NUMBER_POSITION, m_nMeasureNumPos);
  DDX_MCSpinEdit(pDX, IDC_MEASURE_WIDTH, m_nMeasureWidth);
  if (pDX->m_bSaveAndValidate) {
    m_nMeasureWidth = std::clamp(m_nMeasureWidth, 1, 16383);
  } else if (CWnd* position = GetDlgItem(IDC_NUMBER_POSITION)) {
    // The position list can be used only while measure numbers are shown. This is done when
    // filling the controls, not when reading them.
    position->EnableWindow(m_bDisplayMeasureNum ? TRUE : FALSE);
  }
}

// The first call reads the new state of the check box along with whatever is typed elsewhere; the
// second writes it back and so reaches the branch that enables or disables the position list.
void CTrackLayoutDlg::OnMeasureNumbers() {
  UpdateData(TRUE);
  UpdateData(FALSE);
}

void CTrackLayoutDlg::OnFontSelected() { ShowFontSample(m_wndFonts.GetCurSel()); }

// Leaves out empty when there is no font to describe. Weights above 400 count as bold.
void CTrackLayoutDlg::FormatFontName(CFont* font, CString& out) {
  out.Empty();
  LOGFONT lf{};
  if (!font || !font->GetLogFont(&lf)) return;
  CString style;
  if (lf.lfWeight > 400) style += "Bold ";
  if (lf.lfItalic) style += "Italic ";
  // Used while the dialog has no window to take a resolution from.
  int ppi = 96;
  if (m_hWnd) {
    CClientDC dc(this);
    ppi = dc.GetDeviceCaps(LOGPIXELSY);
  }
  // The height's sign is dropped and the result rounded: -16 at 96 pixels per inch gives 12
  // points, -17 gives 12.75 and so 13.
  const int points = ppi > 0 ? (int)(std::abs(lf.lfHeight) * 72.0 / ppi + 0.5) : 0;
  out.Format("%s, %d-point %s", lf.lfFaceName, points, (const char*)style);
}

void CTrackLayoutDlg::ShowFontSample(int index) {
  // Also turns away the -1 that GetCurSel returns when no row is selected.
  if (!m_hWnd || index < 0 || index >= m_aFonts.GetSize()) return;
  const FONTINFO& info = m_aFonts[index];
  CWnd* sample = GetDlgItem(IDC_SAMPLE);
  if (!sample) return;
  if (info.font) {
    LOGFONT lf{};
    info.font->GetLogFont(&lf);
    // The sample gets its own copy of the font, held in a member because the control goes on using
    // it after this call, and independent of the row's font, which OnChangeFont may delete. The
    // old handle must go first, as a CFont can hold only one.
    m_sampleFont.DeleteObject();
    m_sampleFont.CreateFontIndirect(&lf);
    sample->SetFont(&m_sampleFont);
  }
  CString text;
  // The Music and Guitar rows show fixed letters in the font itself; the others show its name,
  // size and style.
  if (info.type == 0 || info.type == 1)
    text = "w h q e x p f";
  else
    FormatFontName(info.font, text);
  sample->SetWindowText(text);
}

// Replaces only the dialog's own font; the layout gets it in ApplyToLayout. The old font is
// deleted once the new one exists, so a cancel or a failed creation leaves the row unchanged.
void CTrackLayoutDlg::OnChangeFont() {
  const int row = m_wndFonts.GetCurSel();
  if (row < 0 || row >= m_aFonts.GetSize() || !m_aFonts[row].font) return;
  LOGFONT lf{};
  m_aFonts[row].font->GetLogFont(&lf);
  CFontDialog dialog(&lf, CF_SCREENFONTS | CF_PRINTERFONTS | CF_TTONLY, nullptr, this);
  if (dialog.DoModal() != IDOK) return;
  LOGFONT chosen{};
  dialog.GetCurrentFont(&chosen);
  auto* font = new CFont;
  if (!font->CreateFontIndirect(&chosen)) {
    delete font;
    return;
  }
  delete m_aFonts[row].font;
  m_aFonts[row].font = font;
  ShowFontSample(row);
}

void CTrackLayoutDlg::ApplyToLayout(MCLayout* layout) {
  // Reads the controls first, so that values typed since the last exchange are included.
  if (m_hWnd) UpdateData(TRUE);
  if (!layout) return;
  layout->SetLedgerSpaceAbove(m_bySpacing[0]);
  layout->SetLedgerSpaceBelow(m_bySpacing[1]);
  layout->SetLedgerSpaceBetween(m_bySpacing[2]);
  layout->SetSpaceAbove(m_bySpacing[3]);
  layout->SetSpaceBelow(m_bySpacing[4]);
  layout->SetLyricAbove(m_bySpacing[5]);
  layout->SetLyricBelow(m_bySpacing[6]);
  layout->SetDisplayMeasureNum(m_bDisplayMeasureNum);
  // A combo box without a selection gives -1, stored as 0.
  layout->SetMeasureNumPos(std::max(0, m_nMeasureNumPos));
  layout->SetMeasureCount(1);
  MCLayout::SetMeasureWidth(m_nMeasureWidth);
  // A row without a font leaves the layout's font of that kind as it is.
  for (int i = 0; i < m_aFonts.GetSize(); ++i)
    if (m_aFonts[i].font) layout->SetFont(m_aFonts[i].type, m_aFonts[i].font);
}

// Writes the settings to the copy held by the command item, not to m_pLayout, and applies the
// command as one undo step. The copy has to be filled before Apply.
void CTrackLayoutDlg::OnOK() {
  if (!m_pPerf || !m_pMgr || !m_pLayout) {
    EndDialog(IDCANCEL);
    return;
  }
  auto* edit = new CCsvEditLayout;
  CCsvEditLayoutItem* item = edit->ChangeLayout(m_pMgr, m_pLayout);
  auto* copy = item ? static_cast<MCLayout*>(item->GetNewEvent()) : nullptr;
  // The command was never applied, so it is still ours to delete; after Apply it is left alone.
  if (!copy) {
    delete edit;
    EndDialog(IDCANCEL);
    return;
  }
  ApplyToLayout(copy);
  CString label;
  label.LoadString(14112);
  MCCommandMgr::BeginUndo(m_pPerf, label);
  edit->SetSynchronous(1);
  edit->Apply(m_pPerf);
  MCCommandMgr::EndUndo(m_pPerf);
  m_pDoc->SetModifiedFlag(TRUE);
  // The dialog is closed directly, since ApplyToLayout has already done the exchange that
  // CDialog::OnOK would do.
  EndDialog(IDOK);
}
