// The page layout sheet itself: opening and closing, applying through the
// layout edit command with one undo step back to the opening copy, the
// staff unit, the preview and the paginator's seam. The pages live in
// CLayoutDlgSetup.cpp, CLayoutDlgMargins.cpp and CLayoutDlgPages.cpp.
#include "grafton/CLayoutDlg.h"

#include <algorithm>

#include "grafton/CCsvEditLayout.h"
#include "grafton/CGrafton.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCMusicFont.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"

namespace {

// The layout section remembers the tab last shown under "Page". The view section holds the staff
// size percentages that SetStaffSize reads.
const char kSheetLayoutSection[] = "\\PlugIns\\Views\\Music Score\\Layout";
const char kSheetViewSection[] = "\\PlugIns\\Views\\Music Score";

// Twips to preview paper units (1/256 inch).
long long SheetPaperUnits(long long twips) { return twips * 256 / 1440; }

// The one static instance puts OpenFromPaginator into the hook of MCLayout before the program's
// main code starts, so MCLayout calls the sheet through a pointer. On the way out the hook is
// cleared only if it still points here, so a handler put in later by other code is left in place.
struct SheetSeamInstall {
  SheetSeamInstall() { MCLayout::s_pfnLayoutDialog = &CLayoutDlg::OpenFromPaginator; }
  ~SheetSeamInstall() {
    if (MCLayout::s_pfnLayoutDialog == &CLayoutDlg::OpenFromPaginator) MCLayout::s_pfnLayoutDialog = nullptr;
  }
} s_sheetSeamInstall;

}  // namespace

// ---------------------------------------------------------------------------
// Shared page behaviour.

void CLayoutPgBase::Attach(MCOpusDoc* doc, MCLayoutMgr* mgr) {
  // Each pointer is taken from the one before, so a missing document or performance leaves the
  // later ones null instead of stale from an earlier opening.
  m_pDoc = doc;
  m_pMgr = mgr;
  m_pPerf = doc ? doc->GetBaseEvent() : nullptr;
  m_pConductor = m_pPerf ? m_pPerf->GetConductor() : nullptr;
}

BEGIN_MESSAGE_MAP(CLayoutPgBase, CPropertyPage)
ON_WM_DESTROY()
END_MESSAGE_MAP()

void CLayoutPgBase::OnDestroy() {
  // Cleared before the window goes, because the exchange methods return at once while it is FALSE
  // and so never touch dying controls. The values read so far stay in the page's members, which is
  // what lets the sheet apply them after DoModal has returned.
  m_bInit = FALSE;
  CPropertyPage::OnDestroy();
}

// Lights the Apply button through SetModified. It stays quiet while the controls are being filled,
// and in a sheet that makes a new layout or was opened by the paginator.
void CLayoutPgBase::MarkModified() {
  if (m_bLoading || !m_pDlg || m_pDlg->IsMakingNew() || m_pDlg->IsPaginatorMode()) return;
  SetModified(TRUE);
}

// The base class refills the controls when a page is shown again, and filling an edit sends the
// same change notice as typing. The loading mark keeps those notices from counting as edits. The
// earlier value is put back, not FALSE, so a call made during another load does not end that load.
BOOL CLayoutPgBase::OnSetActive() {
  const BOOL loading = m_bLoading;
  m_bLoading = TRUE;
  const BOOL shown = CPropertyPage::OnSetActive();
  m_bLoading = loading;
  return shown;
}

// Windows sends the apply notice for OK as well as for the Apply button, so both come through
// here. A page whose input fails validation returns FALSE, which keeps the sheet open and applies
// nothing from this call. The base method is not called, so the modified mark is dropped by hand.
BOOL CLayoutPgBase::OnApply() {
  if (m_hWnd && !UpdateData(TRUE)) return FALSE;
  if (m_pDlg) m_pDlg->Apply(CLayoutDlg::kModeNotify);
  m_bModified = FALSE;
  return TRUE;
}

// ---------------------------------------------------------------------------
// Preview.

BEGIN_MESSAGE_MAP(CLayoutPreview, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CLayoutPreview::OnPaint() {
  // The background is filled first, since DrawPreview only adds bars and dotted lines on top and
  // draws nothing without a document.
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  dc.FillSolidRect(&r, GetSysColor(COLOR_WINDOW));
  if (m_pDlg) m_pDlg->DrawPreview(&dc);
}

// ---------------------------------------------------------------------------
// The sheet.

BEGIN_MESSAGE_MAP(CLayoutDlg, CPropertySheet)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

CLayoutDlg::CLayoutDlg() {
  // The order of adding sets the tab numbers, and those numbers are what OnDestroy stores and
  // RunSheet reads back. A page moved here would make a stored number open another tab.
  AddPage(&m_pgSetup);
  AddPage(&m_pgMargins);
  AddPage(&m_pgSpacing);
  AddPage(&m_pgOptions);
  m_pgSetup.SetSheet(this);
  m_pgMargins.SetSheet(this);
  m_pgSpacing.SetSheet(this);
  m_pgOptions.SetSheet(this);
  m_wndPage.m_pDlg = this;
}

CLayoutDlg::~CLayoutDlg() = default;

// Walks from the document to its layout manager. Any missing link, or staff data of another type,
// ends in a null m_pMgr, and both edit methods then return 0 without opening a window.
void CLayoutDlg::SetDocument(MCOpusDoc* doc) {
  m_pDoc = doc;
  m_pPerf = doc ? doc->GetBaseEvent() : nullptr;
  m_pConductor = m_pPerf ? m_pPerf->GetConductor() : nullptr;
  ECConductorStaff* staff = m_pConductor ? m_pConductor->GetConductorStaff() : nullptr;
  auto* data = staff ? dynamic_cast<DCsvConductorStaff*>(staff->GetData(2, 0)) : nullptr;
  m_pMgr = data ? data->GetLayoutMgr() : nullptr;
}

// The paginator's way in. The sheet lives on the stack for this one call, and IDOK comes back only
// when a layout edit was really made, so a missing view or document looks the same as Cancel.
int CLayoutDlg::OpenFromPaginator(CGrafton* view, MCLayout* layout) {
  if (!view || !view->GetDocument()) return IDCANCEL;
  CLayoutDlg sheet;
  sheet.SetDocument(view->GetDocument());
  return sheet.EditSelectedLayout(layout) ? IDOK : IDCANCEL;
}

// Sets up one modal run: the copies for undo first, then the page values, the staff unit and the
// starting tab. Everything must be in place before DoModal, because the pages only show what their
// members already hold.
INT_PTR CLayoutDlg::RunSheet(MCLayout* layout, UINT caption) {
  CString title;
  title.LoadString(caption);
  SetTitle(title);
  m_pLayout = layout;
  // Taken before the user can press Apply, since Apply changes the live layout. For a new layout
  // it stays null until ApplyCommand has made one.
  m_pOpening.reset(layout ? new MCLayout(*layout) : nullptr);
  m_pOpeningPages.reset();
  if (layout) {
    // The page array is kept as a copy of its own because the undo step takes it separately,
    // through SetOldPages.
    m_pOpeningPages = std::make_unique<CArray<MCPage, MCPage&>>();
    m_pOpeningPages->Copy(layout->GetPages());
  }
  m_bApplied = FALSE;
  InitPages(layout);
  if (layout) SetStaffSize(layout->GetStaffSize());
  // The stored tab is clamped to the pages there are: with four pages a stored 7 opens tab 3. A
  // new layout starts on the first tab, where its name and tracks are taken from.
  SetActivePage(layout ? std::clamp(LoadIntPreference(kSheetLayoutSection, "Page", 0), 0, GetPageCount() - 1) : 0);
  const INT_PTR result = DoModal();
  return result;
}

// Edits the given layout, or makes a new one when it is null. However often Apply was pressed, the
// closing call leaves one undo step that leads back to the opening copy. The result is nonzero
// when that step was made.
int CLayoutDlg::EditLayout(MCLayout* layout) {
  if (IsOpen() || !m_pMgr) return 0;
  // The value is 2 for an existing layout and 2 + 4 = 6 for a new one. EditSelectedLayout uses 2 +
  // 1 = 3.
  m_byFlags = (BYTE)(2 | (layout ? 0 : 4));
  const INT_PTR result = RunSheet(layout, layout ? IDS_EDIT_LAYOUT : IDS_NEW_LAYOUT);
  int applied = 0;
  if (result == IDOK) {
    // TRUE writes the page values once more, so OK works the same whether or not Apply was pressed
    // before it.
    applied = ApplyCommand(kModeUndo, TRUE);
  } else if (m_bApplied) {
    // Cancel after Apply: the live layout stays as applied, and one step
    // takes it back to where the sheet opened.
    applied = ApplyCommand(kModeUndo, FALSE);
  }
  m_byFlags = 0;
  return applied || result == kModeNotify;
}

// The paginator's variant. A null layout means the selected one, and with none selected nothing
// opens. Apply only closes this kind of sheet, so after Cancel the layout has not been touched.
int CLayoutDlg::EditSelectedLayout(MCLayout* layout) {
  if (IsOpen() || !m_pMgr) return 0;
  if (!layout) layout = m_pMgr->GetSelectedLayout();
  if (!layout) return 0;
  m_byFlags = 2 | 1;
  const INT_PTR result = RunSheet(layout, IDS_EDIT_LAYOUT);
  int applied = 0;
  if (result == IDOK || result == kModeNotify) {
    // The paginator's sheet ends on Apply. The pages go straight into the
    // layout, as pagination is under way and lays the pages out again
    // itself; the step then only records them, and its undo gives back the
    // layout as the sheet opened.
    ApplyToLayout(m_pLayout);
    // FALSE, because the line before has already put the page values into the layout.
    applied = ApplyCommand(kModeUndo, FALSE);
  }
  m_byFlags = 0;
  return applied;
}

void CLayoutDlg::InitPages(MCLayout* layout) {
  m_pgSetup.Init(m_pDoc, m_pMgr, layout);
  m_pgMargins.Init(m_pDoc, m_pMgr, layout);
  m_pgSpacing.Init(m_pDoc, m_pMgr, layout);
  m_pgOptions.Init(m_pDoc, m_pMgr, layout);
}

// All four pages write, including tabs that were never opened: their members were filled by
// InitPages, so they give back what they read.
void CLayoutDlg::ApplyToLayout(MCLayout* layout) {
  if (!layout) return;
  m_pgSetup.Apply(layout);
  m_pgMargins.Apply(layout);
  m_pgSpacing.Apply(layout);
  m_pgOptions.Apply(layout);
}

// For the paginator this ends the dialog without a command, and EditSelectedLayout does the work
// afterwards. Otherwise a successful notify is remembered in m_bApplied, which tells EditLayout
// that Cancel still owes an undo step.
void CLayoutDlg::Apply(int mode) {
  if (IsPaginatorMode()) {
    EndDialog(kModeNotify);
    return;
  }
  if (mode == kModeUndo) {
    ApplyCommand(mode, TRUE);
    return;
  }
  if (ApplyCommand(mode, TRUE)) m_bApplied = TRUE;
}

// Builds one layout edit and runs it inside an undo or a notify group. With fromPages TRUE the
// page values go into the edit's new layout; with FALSE that layout is used as ChangeLayout
// supplied it. FALSE comes back, with no group opened, when there is no manager or performance,
// when no layout could be added, or when the edit gives no new layout.
BOOL CLayoutDlg::ApplyCommand(int mode, BOOL fromPages) {
  if (!m_pMgr || !m_pPerf) return FALSE;
  if (!m_pLayout) {
    // A new layout: made once, by the first Apply; what it was made as is
    // what undo goes back to.
    CArray<int, int&>& visible = m_pgSetup.GetVisibleTracks();
    const int index = m_pMgr->AddLayout(m_pgSetup.GetName(), visible, m_pgSetup.GetStaffSize(),
                                        m_pgSpacing.GetValue(CLayoutPgSpacing::kSystems),
                                        m_pgSpacing.GetValue(CLayoutPgSpacing::kMeasures), 0);
    // A full list of layouts takes no more.
    m_pLayout = m_pMgr->GetLayout(index);
    // Left before any group is begun, so nothing has to be closed again and m_bApplied stays
    // unset.
    if (!m_pLayout) return FALSE;
    // A layout is made without font descriptions, and a font of a type it
    // does not hold is not taken: the six start from the preferences.
    m_pLayout->InitFonts();
    // Copied after InitFonts and before the page values are written, so the opening copy has its
    // fonts but none of the sheet's later settings.
    m_pOpening.reset(new MCLayout(*m_pLayout));
    m_pOpeningPages.reset();
  }
  // Until it is applied the edit belongs to this method, which is why the early way out deletes
  // it.
  auto* edit = new CCsvEditLayout;
  CCsvEditLayoutItem* item = edit->ChangeLayout(m_pMgr, m_pLayout);
  auto* wanted = item ? static_cast<MCLayout*>(item->GetNewEvent()) : nullptr;
  if (!wanted) {
    delete edit;
    return FALSE;
  }
  // The values go through the item's new layout, not through m_pLayout, so the change reaches the
  // score as part of the command.
  if (fromPages) ApplyToLayout(wanted);
  // The step of a new layout holds its making, so that its undo takes it away.
  if (mode == kModeUndo && IsMakingNew()) item->SetAdded();
  if (mode == kModeUndo) {
    // Earlier applies already wrote into the live layout: the step's old
    // copy is the layout as the sheet opened.
    if (auto* old = static_cast<MCLayout*>(item->GetOldEvent()); old && m_pOpening) *old = *m_pOpening;
    // A new layout has no opening pages, so its item keeps the old pages it came with.
    if (m_pOpeningPages) item->SetOldPages(*m_pOpeningPages);
    CString label;
    label.LoadString(IDS_EDIT_LAYOUT);
    MCCommandMgr::BeginUndo(m_pPerf, label);
  } else {
    MCCommandMgr::BeginNotify(m_pPerf);
  }
  edit->SetSynchronous(1);
  edit->Apply(m_pPerf);
  // Mode must pick the same pair here as at the beginning, or a group would be left open.
  if (mode == kModeUndo)
    MCCommandMgr::EndUndo(m_pPerf);
  else
    MCCommandMgr::EndNotify(m_pPerf);
  // Set for a notify as well, since that changes the document too even though it leaves no undo
  // step.
  if (m_pDoc) m_pDoc->SetModifiedFlag(1);
  return TRUE;
}

// Finds the size of one staff space for the preview. It borrows the program's music font, sets it
// to the chosen staff size, measures the notehead and puts the font back. Sizes outside 0 to 7
// leave the unit alone.
void CLayoutDlg::SetStaffSize(int size) {
  const int ppi = MCLayoutMgr::GetPixelsPerInch();
  // No screen measured yet: the staff unit stays as it is.
  if (ppi <= 0 || size < 0 || size > 7) return;
  CString key;
  key.Format("StaffSizePercent%d", size);
  const float p = LoadFloatPreference(kSheetViewSection, key, MCLayoutMgr::GetDefaultStaffSizePercentage((BYTE)size));
  LOGFONT lf{};
  LoadFontPreference("Settings\\Font", "Music Font", "Talvoro Classic", -32, 0, 0, 0, SYMBOL_CHARSET, lf);
  // Pixels to points by way of twips. A height of -32 at 96 pixels per inch gives -32 * 1440 / 96
  // = -480 twips, and / 20 makes -24 points.
  const int points = (int)((long long)lf.lfHeight * 1440 / ppi / 20);
  // The height is negative, so taking off 0.5 before the cast rounds to the nearest point: -24 *
  // 0.7 = -16.8, then -17.3, cut to -17.
  const int v = (int)(points * p - 0.5f);
  MCMusicFont* music = MCMusicFont::GetMusicFont();
  LOGFONT saved{};
  MCMusicFont::NoteMetrics metrics{};
  // The font is shared, so its description, metrics and dirty mark are all saved before the first
  // change. Each must be put back below, or the score would go on with the sheet's trial size.
  music->SaveLogFont(&saved, &metrics);
  const int dirty = music->IsExtentDirty(0);
  music->SetFontPointSize(v, 1440);
  music->SetExtentDirty(1, 0);
  if (m_pPerf) {
    SCBase* state = new SCBase(3007);
    state->SetSynchronous(1);
    state->Apply(m_pPerf);
  }
  {
    // The notehead measured in twips on a screen context.
    CDC dc;
    if (dc.CreateCompatibleDC(nullptr)) {
      // Twips, because DrawPreview multiplies this unit into heights that it compares with the
      // page in twips.
      dc.SetMapMode(MM_TWIPS);
      music->SelectFont(&dc, 0);
      music->DeselectFont(&dc);
      // A height of zero or less means no usable measure, and the former unit stays.
      if (music->GetNoteheadHeight(0) > 0) m_nStaffUnit = music->GetNoteheadHeight(0);
    }
  }
  music->RestoreLogFont(saved, metrics);
  music->SetExtentDirty(dirty, 0);
}

// Widens the finished sheet by a strip on the right and puts the preview page and its two shadows
// there. The first positions are provisional; UpdatePreview sets the real ones.
BOOL CLayoutDlg::OnInitDialog() {
  CPropertySheet::OnInitDialog();
  CRect w;
  GetWindowRect(&w);
  CRect client;
  GetClientRect(&client);
  const int x = client.Width();
  m_wndPage.Create("", WS_CHILD | WS_VISIBLE | SS_WHITERECT, CRect(x + 10, 10, x + 110, 110), this);
  m_wndShadow[0].Create("", WS_CHILD | WS_VISIBLE | SS_GRAYRECT, CRect(x + 20, 110, x + 120, 120), this);
  m_wndShadow[1].Create("", WS_CHILD | WS_VISIBLE | SS_GRAYRECT, CRect(x + 110, 20, x + 120, 120), this);
  // Stored before SetWindowPos, since that call makes Windows ask OnGetMinMaxInfo for the limits,
  // and the answer uses this size.
  m_sizeWanted = CSize(w.Width() + kStrip, w.Height());
  SetWindowPos(nullptr, 0, 0, m_sizeWanted.cx, m_sizeWanted.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  UpdatePreview(FALSE);
  return TRUE;
}

// Also called while the sheet is still being created, before the tabs or the preview exist; the
// check below lets those calls pass.
void CLayoutDlg::OnSize(UINT type, int cx, int cy) {
  CPropertySheet::OnSize(type, cx, cy);
  // The tabs keep clear of the preview strip; the buttons stay right-aligned.
  if (!m_hWndTab || !m_wndPage.m_hWnd) return;
  CRect tab;
  ::GetWindowRect(m_hWndTab, &tab);
  ScreenToClient(&tab);
  ::MoveWindow(m_hWndTab, tab.left, tab.top, std::max(0, cx - kStrip - tab.left), tab.Height(), TRUE);
  // The page window is a child of the sheet and not of the tab control, so it does not follow the
  // tabs and has to be moved itself.
  if (CPropertyPage* page = GetActivePage(); page && page->m_hWnd) {
    CRect r = PageRect();
    page->MoveWindow(&r, TRUE);
  }
  UpdatePreview(FALSE);
}

// The pages and the preview need their room even on a screen smaller than
// the sheet: the sheet may then reach past the screen's edge.
void CLayoutDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
  info->ptMaxTrackSize.x = std::max<LONG>(info->ptMaxTrackSize.x, m_sizeWanted.cx);
  info->ptMaxTrackSize.y = std::max<LONG>(info->ptMaxTrackSize.y, m_sizeWanted.cy);
}

// The tab is read before the base class tears the sheet down. It is stored only for an existing
// layout, the one case in which RunSheet reads it.
void CLayoutDlg::OnDestroy() {
  if (m_pOpening && !IsMakingNew() && m_pLayout) SaveIntPreference(kSheetLayoutSection, "Page", GetActiveIndex());
  CPropertySheet::OnDestroy();
}

// Scales the tiled paper so that its longer side is kPreview pixels and centres it in the strip.
// Letter, 2159 by 2794, gets the full height and 2159 / 2794, about 0.77, of it as width.
void CLayoutDlg::UpdatePreview(BOOL redraw) {
  if (!m_pDoc || !m_hWnd || !m_wndPage.m_hWnd) return;
  const CSize paper = m_pgMargins.GetTiledPaperSize();
  const int landscape = m_pgMargins.GetOrientation();
  // Never below 1, as the paper size is 0 by 0 when no paper is chosen and this number is a
  // divisor here and in DrawPreview.
  m_nPreviewDen = std::max<int>(1, std::max(paper.cx, paper.cy));
  int w = (int)((long long)paper.cx * kPreview / m_nPreviewDen);
  int h = (int)((long long)paper.cy * kPreview / m_nPreviewDen);
  // GetTiledPaperSize gives the sides of the unturned sheet, so landscape is turned only now.
  if (landscape) std::swap(w, h);
  CRect client;
  GetClientRect(&client);
  const int left = client.right - kStrip + (kStrip - w) / 2;
  const int top = (client.Height() - h) / 2;
  m_wndPage.MoveWindow(left, top, w, h, FALSE);
  m_wndShadow[0].MoveWindow(left + 10, top + h, w, 10, FALSE);
  m_wndShadow[1].MoveWindow(left + w, top + 10, 10, h, FALSE);
  // The moves above do not repaint, so a changed shape needs the whole strip erased, or parts of
  // the old page would stay visible.
  if (redraw) {
    CRect strip(client.right - kStrip, 0, client.right, client.bottom);
    InvalidateRect(&strip, TRUE);
    m_wndPage.Invalidate(TRUE);
    m_wndShadow[0].Invalidate(TRUE);
    m_wndShadow[1].Invalidate(TRUE);
  }
}

// The paint context must be made even though nothing is drawn with it: it marks the sheet as
// painted, and without it Windows would keep sending the message.
void CLayoutDlg::OnPaint() {
  CPaintDC dc(this);
  m_wndPage.Invalidate(TRUE);
  m_wndPage.UpdateWindow();
}

// Draws the page in miniature from the values now held by the pages, so unsaved edits show at
// once. Grey bars stand for the systems, dotted lines for the tile joins and the margins.
void CLayoutDlg::DrawPreview(CDC* dc) {
  if (!m_pDoc) return;
  const CSize paper = m_pgMargins.GetTiledPaperSize();
  const int landscape = m_pgMargins.GetOrientation();
  const long long den = m_nPreviewDen;
  // Twips to preview pixels.
  auto px = [&](double twips) { return (int)(SheetPaperUnits((long long)twips) * m_nPreviewNum / den); };
  auto tw = [](float inches) { return (double)CLayoutPgMargins::InchesToTwips(inches); };
  const CLayoutPgMargins& m = m_pgMargins;
  const bool right = m.GetBeginOn() == 1;
  const float left = m.GetLength(right ? CLayoutPgMargins::kRightLeft : CLayoutPgMargins::kLeftLeft);
  const float rightSide = m.GetLength(right ? CLayoutPgMargins::kRightRight : CLayoutPgMargins::kLeftRight);
  const float top = m.GetLength(right ? CLayoutPgMargins::kRightTop : CLayoutPgMargins::kLeftTop);
  const float bottom = m.GetLength(right ? CLayoutPgMargins::kRightBottom : CLayoutPgMargins::kLeftBottom);
  CRect client;
  m_wndPage.GetClientRect(&client);

  // Systems: the checked staves' heights with their spacing.
  const long long u = m_nStaffUnit;
  long long s = 0;
  CArray<int, int&>& visible = m_pgSetup.GetVisibleTracks();
  auto v = [&](int which) { return (long long)m_pgSpacing.GetValue(which); };
  for (int i = 0; i < visible.GetSize(); ++i) {
    // Tracks count from 1 and the array from 0, so visible[0] belongs to track 1.
    if (!visible[i] || !m_pConductor) continue;
    auto* staff = dynamic_cast<ECStaff*>(m_pConductor->GetTrack(1, i + 1, 0));
    const bool grand = staff && staff->GetStaffType() == 1;
    const long long spaces = v(CLayoutPgSpacing::kStaffAbove) + v(CLayoutPgSpacing::kStaffBelow);
    // A staff is 4 units high plus the space above and below it; a grand staff has two staves, 8
    // units, and the space between. With u = 100, 3 above and 3 below, a single staff takes 600 +
    // 400 = 1000 twips, and a grand staff with 6 between takes 1200 + 800 = 2000.
    s += grand ? (spaces + v(CLayoutPgSpacing::kStaffBetween)) * u + 8 * u : spaces * u + 4 * u;
  }
  const int n = std::max(1, m_pgSpacing.GetValue(CLayoutPgSpacing::kSystems));
  const long long pageTwips = (long long)(landscape ? paper.cx : paper.cy) * 1440 / 256;
  const double t = tw(m.GetLength(CLayoutPgMargins::kLeftTop)) + tw(m.GetLength(CLayoutPgMargins::kIndentTop));
  const double b = tw(m.GetLength(CLayoutPgMargins::kLeftBottom));
  const double a = (double)pageTwips - b - t;
  const int x0 = px(tw(left)), x1 = client.right - px(tw(rightSide));
  if (s > 0) {
    CBrush gray(GetSysColor(COLOR_GRAYTEXT));
    for (int i = 0; i < n; ++i) {
      double y = t;
      // When the systems leave room, the rest is shared out evenly. With t = 1440, a = 12000, n =
      // 4 and s = 2000, each step is 2000 + 4000 / 4 = 3000, so the second system starts at 4440.
      // When they do not fit, they follow each other without a gap until the page ends.
      if (i > 0) y = n * (double)s < a ? t + i * (s + (a - n * (double)s) / n) : t + i * (double)s;
      if (y >= pageTwips) break;
      // Only the first system takes the left indent.
      CRect r(x0 + (i == 0 ? px(tw(m.GetLength(CLayoutPgMargins::kIndentLeft))) : 0), px(y), x1, px(y + s));
      // A bar that scales to nothing still gets one pixel, so the system can be seen.
      if (r.Height() < 1) r.bottom = r.top + 1;
      dc->FillRect(&r, &gray);
    }
  }

  // Tiling lines and margins, dotted.
  CPen dotted(PS_DOT, 1, GetSysColor(COLOR_WINDOWTEXT));
  CPen* old = dc->SelectObject(&dotted);
  const int tiling = m.GetTiling();
  if (tiling == CLayoutPgMargins::kTiles1x2 || tiling == CLayoutPgMargins::kTiles2x2) {
    dc->MoveTo(client.Width() / 2, 0);
    dc->LineTo(client.Width() / 2, client.bottom);
  }
  if (tiling == CLayoutPgMargins::kTiles2x1 || tiling == CLayoutPgMargins::kTiles2x2) {
    dc->MoveTo(0, client.Height() / 2);
    dc->LineTo(client.right, client.Height() / 2);
  }
  // The empty brush makes Rectangle draw an outline only and keeps the bars beneath it visible.
  CBrush* oldBrush = (CBrush*)dc->SelectStockObject(NULL_BRUSH);
  dc->Rectangle(px(tw(left)), px(tw(top)), client.right - px(tw(rightSide)), client.bottom - px(tw(bottom)));
  // The old brush and pen go back before the dotted pen is destroyed at the end of the method, as
  // a pen must not be deleted while selected.
  dc->SelectObject(oldBrush);
  dc->SelectObject(old);
}
