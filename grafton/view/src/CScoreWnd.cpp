/*
 * Builds a score window from a docked score bar and a CGrafton view, and keeps its placement in
 * the preferences. Creation makes and docks the bar, then hands it to the pane the base has made.
 * InitFrame comes later: it keeps the active view in m_pView, passes it the bar and has it set up
 * for the document. Activation and track choices go to the view through m_pView and skip it while
 * it is null. A loaded placement is fitted into the MDI client before it is applied.
 */
#include "grafton/CScoreWnd.h"

#include <algorithm>

#include "grafton/CGrafton.h"
#include "kernwood/states/Preferences.h"

IMPLEMENT_DYNCREATE(CScoreWnd, MCOpusWnd)

BEGIN_MESSAGE_MAP(CScoreWnd, MCOpusWnd)
ON_WM_CREATE()
ON_MESSAGE(CScoreWnd::WM_TRACKS_CHOSEN, OnTracksChosen)
END_MESSAGE_MAP()

const char CScoreWnd::kSection[] = "\\PlugIns\\Views\\Music Score";

namespace {

// A kept placement may come from a larger workspace: a frame beyond its MDI
// client hides its caption. A client not yet sized leaves it as it is.
void FitToWorkspace(HWND frame, RECT& rect) {
  HWND client = ::GetParent(frame);
  RECT area{0, 0, 0, 0};
  if (!client || !::GetClientRect(client, &area) || area.right <= 0 || area.bottom <= 0) return;
  // Size first, then position, since the room left depends on the size. In a client of 800 x 600,
  // a frame of 300 x 700 at (700, 50) becomes 300 x 600 at (500, 0).
  const int cx = std::clamp((int)(rect.right - rect.left), 1, (int)area.right);
  const int cy = std::clamp((int)(rect.bottom - rect.top), 1, (int)area.bottom);
  const int x = std::clamp((int)rect.left, 0, (int)area.right - cx);
  const int y = std::clamp((int)rect.top, 0, (int)area.bottom - cy);
  rect = RECT{x, y, x + cx, y + cy};
}

}  // namespace

CScoreWnd::CScoreWnd() = default;

CScoreWnd::~CScoreWnd() = default;

int CScoreWnd::OnCreate(LPCREATESTRUCT cs) {
  if (MCOpusWnd::OnCreate(cs) == -1) return -1;
  EnableDocking(CBRS_ALIGN_TOP);
  if (!m_bar.Create(this)) return -1;
  m_bar.EnableDocking(CBRS_ALIGN_TOP);
  DockControlBar(&m_bar, AFX_IDW_DOCKBAR_TOP);
  m_bar.ShowWindow(SW_SHOWNA);
  // The pane made by the base's creation.
  if (auto* view = dynamic_cast<CGrafton*>(CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST))))
    view->SetWizardBar(&m_bar);
  return 0;
}

void CScoreWnd::InitFrame(MCOpusDoc* document, UINT viewID) {
  MCOpusWnd::InitFrame(document, viewID);
  m_pView = dynamic_cast<CGrafton*>(GetActiveView());
  if (!m_pView) return;
  m_pView->SetWizardBar(&m_bar);
  m_pView->InitView(document);
}

WINDOWPLACEMENT CScoreWnd::GetDefaultPlacement(LPCTSTR section) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (LoadWindowPrefs(section, placement)) return placement;
  // With nothing stored, the frames are tiled and the place this one then has becomes its default.
  if (CMDIFrameWnd* main = GetMDIFrame()) main->MDITile(MDITILE_HORIZONTAL);
  placement.length = sizeof placement;
  GetWindowPlacement(&placement);
  return placement;
}

void CScoreWnd::LoadPrefs() {
  WINDOWPLACEMENT placement = GetDefaultPlacement(kSection);
  FitToWorkspace(m_hWnd, placement.rcNormalPosition);
  SetWindowPlacement(&placement);
}

void CScoreWnd::SavePrefs() {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (GetWindowPlacement(&placement)) SaveWindowPrefs(kSection, placement);
}

void CScoreWnd::ActivateFrame(int nCmdShow) {
  MCOpusWnd::ActivateFrame(nCmdShow);
  if (m_pView) m_pView->EnableNotation(nCmdShow);
}

LRESULT CScoreWnd::OnTracksChosen(WPARAM, LPARAM) {
  if (m_pView) m_pView->OnTrack();
  return 0;
}
