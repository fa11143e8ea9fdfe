// The Setup page of the layout sheet: name, staff size, title-page style,
// the staves shown and the six fonts.
#include <algorithm>
#include <cstdlib>

#include "grafton/CLayoutDlg.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/states/Preferences.h"

namespace {

// The font rows, in list order, with their preference keys and defaults.
struct SheetFontRow {
  const char* label;
  // Font slot in MCLayout; GetFont and SetFont take it, and SampleText uses it to pick out the two
  // symbol fonts.
  BYTE type;
  const char* key;
  const char* face;
  // Negative, as in LOGFONT, which means character height without internal leading. At 96 pixels
  // per inch, -12 is 12 * 72 / 96 = 9 points.
  int height;
  int italic;
  int charSet;
};
// The position of a row is also its index in m_aFonts and in the list box, so all three must keep
// the same order.
const SheetFontRow kSheetFontRows[] = {
    {"Text", MCLayout::FONT_TEXT, "Text Font", "Arial", -12, 0, DEFAULT_CHARSET},
    {"Expression", MCLayout::FONT_EXPRESSION, "Expression Font", "Times New Roman", -12, 1, DEFAULT_CHARSET},
    {"Lyric", MCLayout::FONT_LYRIC, "Lyric Font", "Arial", -12, 0, DEFAULT_CHARSET},
    {"Number", MCLayout::FONT_NUMBER, "Number Font", "Arial", -10, 0, DEFAULT_CHARSET},
    {"Music", MCLayout::FONT_MUSIC, "Music Font", "Talvoro Classic", -32, 0, SYMBOL_CHARSET},
    {"Guitar", MCLayout::FONT_CHART, "Chart Font", "Fretwell", -37, 0, SYMBOL_CHARSET},
};

// Pixels per inch of the screen, used to turn font heights into points. Falls back to 96 when
// there is no screen context or it reports nothing usable, so the division in SampleText cannot
// meet a zero.
int SheetScreenPixelsPerInch() {
  HDC screen = ::GetDC(nullptr);
  const int ppi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ::ReleaseDC(nullptr, screen);
  return ppi > 0 ? ppi : 96;
}

}  // namespace

// Name and page style just mark the page as modified and are read at the next exchange. Staff size
// and staves are stored at once, because the preview is redrawn from them.
BEGIN_MESSAGE_MAP(CLayoutPgSetup, CLayoutPgBase)
ON_EN_CHANGE(IDC_NAME, OnNameOrStyle)
ON_CBN_SELCHANGE(IDC_PAGE_STYLE, OnNameOrStyle)
ON_CBN_SELCHANGE(IDC_STAFF_SIZE, OnStaffSize)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_TRACKS, OnTrackChanged)
ON_LBN_SELCHANGE(IDC_FONTS, OnFontRow)
ON_BN_CLICKED(IDC_CHANGE_FONT, OnChangeFont)
END_MESSAGE_MAP()

CLayoutPgSetup::CLayoutPgSetup() : CLayoutPgBase(IDD, IDD) {}

CLayoutPgSetup::~CLayoutPgSetup() { DeleteFonts(); }

// The page deletes every font in m_aFonts, whether it came from the layout, the preferences or the
// font dialog. Null entries are fine for delete.
void CLayoutPgSetup::DeleteFonts() {
  for (int i = 0; i < m_aFonts.GetSize(); ++i) delete m_aFonts[i].font;
  m_aFonts.RemoveAll();
}

// Fills the members before the controls exist. A null layout means a new part, which starts from
// defaults and the font preferences. m_aVisible has one entry per track, with track t at index t -
// 1, and is empty without a conductor.
void CLayoutPgSetup::Init(MCOpusDoc* doc, MCLayoutMgr* mgr, MCLayout* layout) {
  Attach(doc, mgr);
  m_aVisible.SetSize(m_pConductor ? m_pConductor->GetMaxTrackNumber(1) : 0);
  for (int i = 0; i < m_aVisible.GetSize(); ++i) m_aVisible[i] = 0;
  if (layout) {
    m_strName = layout->GetName();
    m_nStaffSize = layout->GetStaffSize();
    m_nTitleStyle = layout->GetTitlePageStyle();
    CArray<int, int&>& visible = layout->GetVisibleTracks();
    // The stored list may differ in length from the document's tracks. With five tracks and a
    // stored 1, 0, 1 the result is 1, 0, 1, 0, 0; surplus stored entries are dropped.
    for (int i = 0; i < m_aVisible.GetSize() && i < visible.GetSize(); ++i) m_aVisible[i] = visible[i] ? 1 : 0;
  } else {
    CString format;
    format.LoadString(CLayoutDlg::IDS_PART_NAME);
    m_strName.Format(format, mgr ? mgr->GetNumberOfLayouts() : 0);
    m_nStaffSize = MCLayoutMgr::GetDefaultStaffSize();
    m_nTitleStyle = 0;
    // A new part starts with its first staff shown, since the exchange refuses a layout with none.
    if (m_aVisible.GetSize() > 0) m_aVisible[0] = 1;
  }
  DeleteFonts();
  for (const SheetFontRow& row : kSheetFontRows) {
    FONTINFO info;
    info.type = row.type;
    if (layout) {
      info.font = layout->GetFont(row.type);
    } else {
      LOGFONT lf{};
      LoadFontPreference("Settings\\Font", row.key, row.face, row.height, 0, row.italic, 0, row.charSet, lf);
      info.font = new CFont;
      // A font that cannot be created leaves a null entry rather than no entry, which keeps later
      // rows lined up with kSheetFontRows.
      if (!info.font->CreateFontIndirect(&lf)) {
        delete info.font;
        info.font = nullptr;
      }
    }
    m_aFonts.Add(info);
  }
}

// Writes the members, not the controls. Name and page style reach the members only through
// DoDataExchange, so a saving exchange has to come first.
void CLayoutPgSetup::Apply(MCLayout* layout) {
  layout->SetName(m_strName);
  layout->SetStaffSize((BYTE)m_nStaffSize);
  CArray<int, int&> visible;
  visible.Copy(m_aVisible);
  layout->SetVisibleTracks(visible);
  layout->SetTitlePageStyle((BYTE)m_nTitleStyle);
  for (int i = 0; i < m_aFonts.GetSize(); ++i)
    if (m_aFonts[i].font) layout->SetFont(m_aFonts[i].type, m_aFonts[i].font);
}

// m_bLoading mutes the change handlers while the controls are filled. On first opening, m_bInit is
// still false during the base call, so the exchange that call triggers returns early; the lists
// are not attached yet. The explicit UpdateData below then does the real load.
BOOL CLayoutPgSetup::OnInitDialog() {
  m_bLoading = TRUE;
  CPropertyPage::OnInitDialog();
  if (!m_wndTracks.m_hWnd) m_wndTracks.SubclassCheckList(IDC_TRACKS, this, 1);
  m_wndTracks.SetDocument(m_pDoc, 1);
  if (!m_wndFonts.m_hWnd) m_wndFonts.SubclassDlgItem(IDC_FONTS, this);
  m_wndFonts.ResetContent();
  for (int i = 0; i < m_aFonts.GetSize() && i < (int)std::size(kSheetFontRows); ++i) {
    const int row = m_wndFonts.AddString(kSheetFontRows[i].label);
    // These point into m_aFonts and hold only while the array is not resized. OnChangeFont
    // replaces the font inside an element, which leaves the pointers valid.
    m_wndFonts.SetItemDataPtr(row, &m_aFonts[i]);
  }
  m_wndFonts.SetCurSel(0);
  m_bInit = TRUE;
  UpdateData(FALSE);
  ShowSample();
  m_bLoading = FALSE;
  return TRUE;
}

// Rows are matched through the staff's track number, not the row number: a staff on track 3 takes
// its check from m_aVisible[2]. Rows without a staff, or beyond the array, are unchecked.
void CLayoutPgSetup::LoadTracks() {
  for (int row = 0; row < m_wndTracks.GetItemCount(); ++row) {
    auto* staff = (ECBase*)m_wndTracks.GetItemData(row);
    const int track = staff ? staff->GetTrack() : 0;
    m_wndTracks.SetCheck((UINT)row, track >= 1 && track <= m_aVisible.GetSize() && m_aVisible[track - 1]);
  }
}

void CLayoutPgSetup::DoDataExchange(CDataExchange* pDX) {
  if (!m_bInit) return;
  DDX_Text(pDX, IDC_NAME, m_strName);
  DDX_CBIndex(pDX, IDC_STAFF_SIZE, m_nStaffSize);
  DDX_CBIndex(pDX, IDC_PAGE_STYLE, m_nTitleStyle);
  if (!pDX->m_bSaveAndValidate) {
    // The old value is put back rather than FALSE, so that a load from within OnInitDialog does
    // not unmute the handlers early.
    const BOOL loading = m_bLoading;
    m_bLoading = TRUE;
    LoadTracks();
    m_bLoading = loading;
    return;
  }
  // A combo without a selection gives -1, which becomes 0.
  m_nStaffSize = std::clamp(m_nStaffSize, 0, 7);
  m_nTitleStyle = std::clamp(m_nTitleStyle, 0, 2);
  // A staff the list does not show keeps its entry.
  CArray<int, int&> checked;
  // Checks are gathered in a copy, so a refused exchange leaves m_aVisible as it was.
  checked.Copy(m_aVisible);
  for (int row = 0; row < m_wndTracks.GetItemCount(); ++row) {
    auto* staff = (ECBase*)m_wndTracks.GetItemData(row);
    const int track = staff ? staff->GetTrack() : 0;
    if (track >= 1 && track <= checked.GetSize()) checked[track - 1] = m_wndTracks.GetCheck((UINT)row);
  }
  int shown = 0;
  for (int i = 0; i < checked.GetSize(); ++i) shown += checked[i] != 0;
  if (shown == 0) {
    // Names the list as the control at fault, so that Fail returns the focus to it. Fail throws,
    // so the copy below is not reached.
    pDX->PrepareCtrl(IDC_TRACKS);
    AfxMessageBox(13710, MB_ICONEXCLAMATION);
    pDX->Fail();
  }
  m_aVisible.Copy(checked);
}

void CLayoutPgSetup::OnNameOrStyle() { MarkModified(); }

void CLayoutPgSetup::OnStaffSize() {
  if (m_bLoading) return;
  m_nStaffSize = std::clamp((int)SendDlgItemMessage(IDC_STAFF_SIZE, CB_GETCURSEL), 0, 7);
  if (m_pDlg) {
    m_pDlg->SetStaffSize(m_nStaffSize);
    m_pDlg->UpdatePreview();
  }
  MarkModified();
}

void CLayoutPgSetup::OnTrackChanged(NMHDR* hdr, LRESULT* result) {
  *result = 0;
  auto* change = reinterpret_cast<NMLISTVIEW*>(hdr);
  if (m_bLoading || !m_bInit || !(change->uChanged & LVIF_STATE)) return;
  const int row = change->iItem;
  auto* staff = row >= 0 ? (ECBase*)m_wndTracks.GetItemData(row) : nullptr;
  const int track = staff ? staff->GetTrack() : 0;
  // Only the checks go into the array here: the full exchange refuses a
  // list with nothing checked, which is a state on the way to another.
  if (track >= 1 && track <= m_aVisible.GetSize()) m_aVisible[track - 1] = m_wndTracks.GetCheck((UINT)row);
  if (m_pDlg) m_pDlg->UpdatePreview();
  MarkModified();
}

void CLayoutPgSetup::OnFontRow() { ShowSample(); }

// The music and chart fonts show sample letters, because a symbol font would draw its own name as
// signs. Others are described in words: Arial at height -12 on a 96 ppi screen reads "Arial,
// 9-point".
CString CLayoutPgSetup::SampleText(const FONTINFO& info) {
  if (info.type == MCLayout::FONT_MUSIC || info.type == MCLayout::FONT_CHART) return "w h q e x p f";
  LOGFONT lf{};
  if (!info.font || !info.font->GetLogFont(&lf)) return CString();
  const int points = (int)(std::abs(lf.lfHeight) * 72.0 / SheetScreenPixelsPerInch() + 0.5);
  CString style;
  if (lf.lfWeight > 400) style += "Bold ";
  if (lf.lfItalic) style += "Italic ";
  CString text;
  text.Format("%s, %d-point %s", lf.lfFaceName, points, (const char*)style);
  return text;
}

void CLayoutPgSetup::ShowSample() {
  if (!m_hWnd) return;
  const int row = m_wndFonts.GetCurSel();
  if (row < 0 || row >= m_aFonts.GetSize()) return;
  const FONTINFO& info = m_aFonts[row];
  CWnd* sample = GetDlgItem(IDC_SAMPLE);
  if (!sample) return;
  if (info.font) {
    // The sample shows in the font itself, at its own size.
    LOGFONT lf{};
    info.font->GetLogFont(&lf);
    // The font is a member because a control does not keep its own copy; it must outlive the
    // control's use of it.
    m_sampleFont.DeleteObject();
    m_sampleFont.CreateFontIndirect(&lf);
    sample->SetFont(&m_sampleFont);
  }
  sample->SetWindowText(SampleText(info));
}

void CLayoutPgSetup::OnChangeFont() {
  const int row = m_wndFonts.GetCurSel();
  if (row < 0 || row >= m_aFonts.GetSize() || !m_aFonts[row].font) return;
  LOGFONT lf{};
  m_aFonts[row].font->GetLogFont(&lf);
  CFontDialog dialog(&lf, CF_SCREENFONTS | CF_PRINTERFONTS | CF_TTONLY, nullptr, this);
  if (dialog.DoModal() != IDOK) return;
  LOGFONT chosen{};
  dialog.GetCurrentFont(&chosen);
  auto* font = new CFont;
  // The new font is made before the old one is deleted, so a failure leaves the row unchanged.
  if (!font->CreateFontIndirect(&chosen)) {
    delete font;
    return;
  }
  delete m_aFonts[row].font;
  m_aFonts[row].font = font;
  ShowSample();
  MarkModified();
}
