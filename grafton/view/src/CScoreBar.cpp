// The score bar: its controls' state, the refills of its lists, the zoom
// steps and the layout menu's greying.
#include "grafton/CScoreBar.h"

#include "grafton/DCsvConductorStaff.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECPerformance.h"

BEGIN_MESSAGE_MAP(CScoreBar, MCDialogBar)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_ERASEBKGND()
ON_WM_INITMENUPOPUP()
ON_MESSAGE(WM_MC_TRACKBOX_VALID, OnTrackBoxValid)
ON_UPDATE_COMMAND_UI(ID_SCOREBAR_ZOOM_IN, OnUpdateZoomIn)
ON_UPDATE_COMMAND_UI(ID_SCOREBAR_ZOOM_OUT, OnUpdateZoomOut)
ON_UPDATE_COMMAND_UI(IDC_SCOREBAR_LAYOUT_MENU, OnUpdateLayoutMenu)
END_MESSAGE_MAP()

const double CScoreBar::s_zoomFactors[kZoomEntries] = {0.5, 0.6, 0.75, 0.9, 1.0, 1.1, 1.25,
                                                       1.4, 1.6, 2.0,  3.0, 5.0, -1.0};

namespace {

// The buttons' ids in the order of m_buttons.
const UINT kButtonIds[] = {IDC_SCOREBAR_PAGEVIEW, IDC_SCOREBAR_TRACKVIEW, IDC_SCOREBAR_GUIDES, ID_SCOREBAR_ZOOM_OUT,
                           ID_SCOREBAR_ZOOM_IN};

// Voice combo rows: "All", "1" .. "8", "Hidden".
const int kAllVoices = 14;
const int kHiddenVoice = 8;
const int kVoiceRows = 10;

// A hidden control is disabled as well, so it cannot take the focus through the Tab key. SW_SHOWNA
// shows it without activating it, and an id with no control is skipped.
void ShowControl(CWnd* parent, UINT id, BOOL show) {
  if (CWnd* c = parent->GetDlgItem((int)id)) {
    c->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
    c->EnableWindow(show);
  }
}

}  // namespace

CScoreBar::CScoreBar() = default;

CScoreBar::~CScoreBar() {
  // The button only borrows the popup; menus outlive their objects unless
  // destroyed.
  if (m_layoutMenu.GetSafeHmenu()) m_layoutMenu.DestroyMenu();
}

BOOL CScoreBar::Create(CWnd* parent) {
  RegisterResources();
  return MCDialogBar::Create(parent, IDD_SCORE_BAR);
}

// Walks from the document to the layout manager and gives null as soon as a link is missing, so
// callers must be ready for null, as FillLayouts is.
MCLayoutMgr* CScoreBar::GetLayoutMgr() const {
  ECPerformance* performance = m_pDoc ? m_pDoc->GetBaseEvent() : nullptr;
  ECConductor* conductor = performance ? performance->GetConductor() : nullptr;
  ECConductorStaff* staff = conductor ? conductor->GetConductorStaff() : nullptr;
  auto* data = staff ? dynamic_cast<DCsvConductorStaff*>(staff->GetData(2, 0)) : nullptr;
  return data ? data->GetLayoutMgr() : nullptr;
}

void CScoreBar::InitBar() {
  SetResourceModule("PlugIns\\Grafton.DLL");
  for (int i = 0; i < kButtons; ++i) {
    MCButton& b = m_buttons[i];
    if (!b.AutoLoad(kButtonIds[i], this)) continue;
    const bool view = i == kPageView || i == kTrackView;
    const bool zoom = i == kZoomOut || i == kZoomIn;
    // These must match the background of the drawn pictures: magenta for the two view buttons, and
    // for the rest 0xFF0000, which as a COLORREF is pure blue.
    b.SetTransparentColor(view ? RGB(255, 0, 255) : 0xFF0000);
    b.SetButtonStyle(zoom ? MCStateButton::kPush : MCStateButton::kToggle);
    b.SetButtonMode(zoom ? MCStateButton::kModeFrames | MCStateButton::kModeCommandOnPress
                         : MCStateButton::kModeCommandOnPress | MCStateButton::kModeEdge);
    b.SetDisabledState(2);
  }
  if (m_trackBox.SubclassDlgItem(IDC_SCOREBAR_TRACKS, this)) {
    m_trackBox.SetDisplayTrackNum(1);
    m_trackBox.SetEditable(1);
    m_trackBox.SetCurSel(0);
  }
  if (m_layoutCombo.SubclassDlgItem(IDC_SCOREBAR_LAYOUT, this)) m_layoutCombo.SetCurSel(0);
  // Submenu 0 is the popup entry at the root of the menu table. The menu is loaded first, so
  // without it the button is not subclassed.
  if (m_layoutMenu.LoadMenu(IDR_SCOREBAR_LAYOUT_MENU) && m_layoutButton.SubclassDlgItem(IDC_SCOREBAR_LAYOUT_MENU, this))
    if (HMENU popup = ::GetSubMenu(m_layoutMenu.GetSafeHmenu(), 0)) m_layoutButton.AttachMenu(popup);
  ResetResourceModule();
  // The guides button is the rightmost item of the template, so the bar's size comes from its
  // corner plus 5 pixels: a corner at (620, 30) gives 625 x 35.
  if (CWnd* guides = GetDlgItem(IDC_SCOREBAR_GUIDES)) {
    CRect r;
    guides->GetWindowRect(&r);
    ScreenToClient(&r);
    m_sizeDefault = CSize(r.right + 5, r.bottom + 5);
  }
  Load();
}

HMENU CScoreBar::GetLayoutPopup() const { return m_layoutButton.GetMenuHandle(); }

MCButton* CScoreBar::GetButton(UINT id) {
  for (int i = 0; i < kButtons; ++i)
    if (kButtonIds[i] == id) return &m_buttons[i];
  return nullptr;
}

BOOL CScoreBar::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  dc->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
  return TRUE;
}

// --- view mode and lists ------------------------------------------------------

int CScoreBar::SetViewMode(int mode, int force) {
  const int previous = m_nViewMode;
  if (mode == m_nViewMode && !force) return previous;
  m_nViewMode = mode;
  // Before the window exists the mode is just remembered. Calling again later with the same mode
  // needs force, or the test for an unchanged mode returns before the controls are set.
  if (!m_hWnd) return previous;
  // Holds back painting while the controls swap; each path from here on must reach
  // UnlockWindowUpdate, so add no early return between them.
  LockWindowUpdate();
  const BOOL page = mode == 1;
  ShowControl(this, IDC_SCOREBAR_LAYOUT, page);
  ShowControl(this, IDC_SCOREBAR_TRACKS, !page);
  ShowControl(this, IDC_SCOREBAR_GUIDES, page);
  if (m_buttons[kTrackView].m_hWnd) m_buttons[kTrackView].SetButtonState(page ? 0 : 1);
  if (m_buttons[kPageView].m_hWnd) m_buttons[kPageView].SetButtonState(page ? 1 : 0);
  if (page)
    FillLayouts();
  else
    FillTracks();
  CString label;
  label.LoadString(page ? IDS_SCOREBAR_LAYOUT : IDS_SCOREBAR_TRACK);
  SetDlgItemText(IDC_SCOREBAR_LABEL, label);
  UnlockWindowUpdate();
  Invalidate();
  UpdateWindow();
  return previous;
}

void CScoreBar::FillTracks() {
  if (!m_trackBox.m_hWnd) return;
  // The row number is kept, not the track. It is read before the list is rebuilt and checked after
  // "All Tracks" is back at row 0, so the count it is compared with includes that row.
  const int selected = m_trackBox.GetCurSel();
  m_trackBox.SetDocument(m_pDoc, 1);
  CString all;
  all.LoadString(IDS_SCOREBAR_ALL_TRACKS);
  const int row = m_trackBox.InsertString(0, all);
  if (row >= 0) m_trackBox.SetItemData(row, 0);
  m_trackBox.SetCurSel(selected >= 0 && selected < m_trackBox.GetCount() ? selected : 0);
}

void CScoreBar::FillLayouts() {
  if (!m_layoutCombo.m_hWnd) return;
  m_layoutCombo.ResetContent();
  if (MCLayoutMgr* mgr = GetLayoutMgr()) {
    CArray<MCLayout, MCLayout&>& layouts = mgr->GetLayouts();
    for (INT_PTR i = 0; i < layouts.GetSize(); ++i) {
      // The combo's template has no CBS_SORT, so rows keep the order of the manager's array and a
      // row number is also a layout index.
      const int row = m_layoutCombo.AddString(layouts[i].GetName());
      if (row >= 0) m_layoutCombo.SetItemData(row, (DWORD_PTR)-1);
    }
  }
  if (m_layoutCombo.GetCount() == 0) {
    CString full;
    full.LoadString(IDS_SCOREBAR_FULL_SCORE);
    m_layoutCombo.InsertString(0, full);
  }
  // An index past the last row clears the selection, and the next Save then reads -1 into
  // m_nLayout.
  m_layoutCombo.SetCurSel(m_nLayout);
}

void CScoreBar::SetGuides(int on) {
  m_nGuides = on ? 1 : 0;
  if (m_buttons[kGuides].m_hWnd) m_buttons[kGuides].SetButtonState(m_nGuides);
}

// --- data exchange ------------------------------------------------------------

void CScoreBar::DoDataExchange(CDataExchange* pDX) {
  MCDialogBar::DoDataExchange(pDX);
  DDX_CBIndex(pDX, IDC_SCOREBAR_ZOOM, m_nZoom);
  DDX_CBIndex(pDX, IDC_SCOREBAR_LAYOUT, m_nLayout);
  DDX_CBIndex(pDX, IDC_SCOREBAR_VOICE, m_nVoice);
  // Tracks travel one way: saving reads them from the box, loading leaves the box as it is. The
  // array is emptied first so that tracks of an earlier read do not linger.
  if (pDX->m_bSaveAndValidate && m_trackBox.m_hWnd) {
    m_tracks.RemoveAll();
    m_trackBox.GetTracks(m_tracks);
  }
}

void CScoreBar::Save() {
  if (m_hWnd) UpdateData(TRUE);
}

void CScoreBar::Load() {
  if (m_hWnd) UpdateData(FALSE);
}

// --- zoom ---------------------------------------------------------------------

double CScoreBar::GetZoom() {
  Save();
  // A combo without a selection saves -1 and yields 1.0. Row 4 (100%) yields 1.0 from the table,
  // and the last row, Fit Page, yields -1.0, which is a mark and not a scale.
  return m_nZoom >= 0 && m_nZoom < kZoomEntries ? s_zoomFactors[m_nZoom] : 1.0;
}

// Compares exactly, so the factor must be one of the table's own values: 1.25 selects row 6, while
// 1.3 matches nothing and leaves the zoom unchanged.
void CScoreBar::SetZoom(double factor) {
  for (int i = 0; i < kZoomEntries; ++i)
    if (s_zoomFactors[i] == factor) {
      m_nZoom = i;
      if (m_hWnd) SendDlgItemMessage(IDC_SCOREBAR_ZOOM, CB_SETCURSEL, (WPARAM)i);
      return;
    }
}

void CScoreBar::ZoomIn() {
  Save();
  m_nZoom = m_nZoom < kFitPage ? m_nZoom + 1 : kFitPage;
  Load();
}

void CScoreBar::ZoomOut() {
  Save();
  m_nZoom = m_nZoom > 0 ? (m_nZoom <= kFitPage ? m_nZoom - 1 : kFitPage) : 0;
  Load();
}

// --- voice, tracks, layout ----------------------------------------------------

int CScoreBar::GetVoice() {
  Save();
  // Row 1 gives 0 and row 8 gives 7; row 9, Hidden, gives 8; row 0 and no selection give 14.
  if (m_nVoice >= 1 && m_nVoice <= 8) return m_nVoice - 1;
  return m_nVoice == kVoiceRows - 1 ? kHiddenVoice : kAllVoices;
}

int CScoreBar::GetTracks(CWordArray& tracks) {
  Save();
  tracks.Copy(m_tracks);
  return m_tracks.GetSize() > 0 ? 1 : 0;
}

int CScoreBar::GetLayoutIndex() {
  Save();
  return m_nLayout;
}

void CScoreBar::SetLayoutIndex(int index) {
  m_nLayout = index;
  // Member and combo change together; otherwise the next Save would read the old row back over the
  // new index.
  if (m_layoutCombo.m_hWnd) m_layoutCombo.SetCurSel(index);
}

// --- messages -----------------------------------------------------------------

void CScoreBar::OnInitMenuPopup(CMenu* popup, UINT, BOOL sysMenu) {
  if (sysMenu || !popup || popup->GetSafeHmenu() != GetLayoutPopup()) return;
  if (m_nViewMode != 0 && m_nViewMode != 1) return;
  const UINT state = MF_BYCOMMAND | (m_nViewMode == 0 ? MF_GRAYED : MF_ENABLED);
  popup->EnableMenuItem(ID_SCOREBAR_LAYOUT_CREATE, state);
  popup->EnableMenuItem(ID_SCOREBAR_LAYOUT_REMOVE, state);
}

LRESULT CScoreBar::OnTrackBoxValid(WPARAM wParam, LPARAM lParam) {
  CWnd* frame = GetParentFrame();
  if (!frame) frame = GetParent();
  if (frame) frame->SendMessage(WM_MC_TRACKBOX_VALID, wParam, lParam);
  return 0;
}

void CScoreBar::OnUpdateZoomIn(CCmdUI* pCmdUI) {
  const int row = (int)SendDlgItemMessage(IDC_SCOREBAR_ZOOM, CB_GETCURSEL);
  // The row is read straight from the combo, so no data exchange runs on each update pass. An
  // empty list gives -1 < -1 and disables the button.
  pCmdUI->Enable(row < (int)SendDlgItemMessage(IDC_SCOREBAR_ZOOM, CB_GETCOUNT) - 1);
}

void CScoreBar::OnUpdateZoomOut(CCmdUI* pCmdUI) {
  pCmdUI->Enable((int)SendDlgItemMessage(IDC_SCOREBAR_ZOOM, CB_GETCURSEL) > 0);
}

void CScoreBar::OnUpdateLayoutMenu(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }

void CScoreBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
  // Set for the length of the pass, which lets OnCmdMsg tell an update from an ordinary command;
  // cleared afterwards so that commands are not sent to a frame kept from earlier.
  m_pUpdateTarget = pTarget;
  UpdateDialogControls(this, bDisableIfNoHndler);
  m_pUpdateTarget = nullptr;
}

BOOL CScoreBar::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (MCDialogBar::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  // During an update pass the frame answers for the other controls.
  return m_pUpdateTarget ? m_pUpdateTarget->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo) : FALSE;
}
