// The wave view's frame, its splitter and its bar.
#include "sonoscope/CWaveWnd.h"

#include <algorithm>

#include "interface/document/MCOpusDoc.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "portlane/CWaveFile.h"
#include "sequencer/CSequence.h"
#include "sonoscope/SonoscopeIds.h"

// Builds the wave view's window out of a docked bar and a splitter that holds the track forms
// beside the clip area, and keeps the three in step. OnCreateClient makes both panes and gives bar
// and panes pointers to one another; InitFrame then hands them the document. Zooming, scrolling
// and insertion go from the frame to the panes, while a spin in the bar comes back to the frame's
// OnCommand and ends as a time edit. Changes to the piece run between BeginUndo and EndUndo, so
// keep new edits inside such a pair.
IMPLEMENT_DYNCREATE(CWaveWnd, MCOpusWnd)
IMPLEMENT_DYNAMIC(CWaveSplitterWnd, CSplitterWnd)
IMPLEMENT_DYNAMIC(CWaveBar, MCDialogBar)

BEGIN_MESSAGE_MAP(CWaveWnd, MCOpusWnd)
ON_WM_CREATE()
ON_COMMAND_RANGE(ID_WAVE_ZOOM_IN, ID_WAVE_ZOOM_OUT, OnZoom)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CWaveSplitterWnd, CSplitterWnd)
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CWaveBar, MCDialogBar)
ON_COMMAND(IDC_WAVE_SECONDS, OnDisplayMode)
ON_COMMAND(IDC_WAVE_MEASURES, OnDisplayMode)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

// ---------------------------------------------------------------------------
// Frame.

int CWaveWnd::OnCreate(LPCREATESTRUCT cs) {
  if (MCOpusWnd::OnCreate(cs) == -1) return -1;
  EnableDocking(CBRS_ALIGN_TOP);
  if (!m_waveBar.Create(this)) return -1;
  // Both the frame and the bar must allow the top side before DockControlBar can place the bar
  // there.
  m_waveBar.EnableDocking(CBRS_ALIGN_TOP);
  DockControlBar(&m_waveBar, AFX_IDW_DOCKBAR_TOP);
  return 0;
}

BOOL CWaveWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
  // The panes sit under AFX_IDW_PANE_FIRST because the frame's layout looks for its client window
  // under that id.
  if (!m_splitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST)) return FALSE;
  if (!m_splitter.CreateView(0, 0, RUNTIME_CLASS(CWavePanelView), CWaveTrack::s_szTrackSize, context)) return FALSE;
  if (!m_splitter.CreateView(0, 1, RUNTIME_CLASS(CWaveScrollView), CSize(300, 0), context)) return FALSE;
  m_pPanel = dynamic_cast<CWavePanelView*>(m_splitter.GetPane(0, 0));
  m_pArea = dynamic_cast<CWaveScrollView*>(m_splitter.GetPane(0, 1));
  if (!m_pPanel || !m_pArea) return FALSE;
  m_pArea->SetPanelView(m_pPanel);
  m_pArea->SetWaveBar(&m_waveBar);
  m_pPanel->SetWaveScrollView(m_pArea);
  m_pPanel->SetWaveBar(&m_waveBar);
  m_waveBar.SetWaveScrollView(m_pArea);
  m_waveBar.SetWavePanelView(m_pPanel);
  SetActiveView(m_pArea);
  return TRUE;
}

void CWaveWnd::InitFrame(MCOpusDoc* document, UINT viewID) {
  MCOpusWnd::InitFrame(document, viewID);
  m_waveBar.SetDocument(document);
  if (m_pPanel) m_pPanel->InitView(document, this);
  if (m_pArea) m_pArea->InitView(document, this);
}

namespace {

// The size is cut down first, then the position is pulled back. In a 1000 by 700 client a 400 by
// 300 frame at (900, 600) moves to (600, 400); one of 1200 by 800 becomes 1000 by 700 at (0, 0).
void FitToWorkspace(HWND frame, RECT& rect) {
  // A kept placement may come from a larger workspace: a frame beyond its MDI
  // client hides its caption.
  HWND client = ::GetParent(frame);
  RECT area{0, 0, 0, 0};
  // std::clamp needs a lower bound that is not above the upper one, so a client without area must
  // leave here with the rectangle untouched.
  if (!client || !::GetClientRect(client, &area) || area.right <= 0 || area.bottom <= 0) return;
  const int cx = std::clamp((int)(rect.right - rect.left), 1, (int)area.right);
  const int cy = std::clamp((int)(rect.bottom - rect.top), 1, (int)area.bottom);
  const int x = std::clamp((int)rect.left, 0, (int)area.right - cx);
  const int y = std::clamp((int)rect.top, 0, (int)area.bottom - cy);
  rect = RECT{x, y, x + cx, y + cy};
}

}  // namespace

void CWaveWnd::LoadPrefs() {
  WINDOWPLACEMENT placement = GetDefaultPlacement(SONOSCOPE_SECTION);
  FitToWorkspace(m_hWnd, placement.rcNormalPosition);
  SetWindowPlacement(&placement);
  // A result of -1 means no divider position was kept, and the splitter stays at the width
  // OnCreateClient gave it.
  const int split = LoadIntPreference(SONOSCOPE_SECTION, "SplitPoint", -1);
  if (split >= 0) {
    // SetColumnInfo just records the width; RecalcLayout moves the panes.
    m_splitter.SetColumnInfo(0, split, 0);
    m_splitter.RecalcLayout();
  }
}

void CWaveWnd::SavePrefs() {
  WINDOWPLACEMENT placement{};
  // GetWindowPlacement requires length to be filled in beforehand.
  placement.length = sizeof placement;
  if (GetWindowPlacement(&placement)) SaveWindowPrefs(SONOSCOPE_SECTION, placement);
  int cur = 0, min = 0;
  m_splitter.GetColumnInfo(0, cur, min);
  SaveIntPreference(SONOSCOPE_SECTION, "SplitPoint", cur);
}

// Scrolls the area and lets the forms follow by the distance really moved, not the one asked for,
// so both panes stay level when the area stops at its end.
CPoint CWaveWnd::ScrollBy(CPoint delta, int update) {
  if (delta == CPoint(0, 0) || !m_pArea || !m_pArea->m_hWnd) return CPoint(0, 0);
  // The qualified name reaches MCScrollView's scroll directly, without virtual dispatch to
  // CWaveScrollView.
  const CPoint done = m_pArea->MCScrollView::ScrollBy(delta, update);
  if (done.y && m_pPanel && m_pPanel->m_hWnd) {
    m_pPanel->ScrollTracks(done.y);
    m_pPanel->UpdateWindow();
  }
  return done;
}

void CWaveWnd::OnZoom(UINT id) {
  if (!m_pArea) return;
  float scale = m_pArea->GetScale();
  // Scale is seconds per pixel, so halving it zooms in: from 0.02 to 0.01 a second grows from 50
  // to 100 pixels. No limit is applied here; the tests expect the area to stop at 0.001 and 3.
  scale = id == ID_WAVE_ZOOM_IN ? scale / 2 : scale * 2;
  m_pArea->SetScale(scale);
  m_pArea->SetNeedsDraw(TRUE);
  m_pArea->Invalidate(FALSE);
  m_pArea->UpdateWindow();
}

void CWaveWnd::InsertWave(int track, MCTime time) {
  MCOpusDoc* doc = GetDocument();
  if (!doc || !m_pPanel) return;
  m_openDlg.SetTrack(track);
  m_openDlg.SetTime(time);
  CString first;
  // The codes 1911 for seconds and 1912 for measures are the ones CWaveBar::OnDisplayMode sends as
  // a state.
  const DWORD code = m_waveBar.GetDisplayMode() == 1 ? 1911 : 1912;
  if (!m_openDlg.DoOpen(first, 0x1204, code, IDS_INSERT_WAVE_TITLE, 1)) return;
  std::vector<CString> paths;
  for (POSITION pos = m_openDlg.GetStartPosition(); pos;) {
    CString path = m_openDlg.GetNextPathName(pos);
    if (!path.IsEmpty()) paths.push_back(path);
  }
  InsertWaves(m_openDlg.GetTrack(), m_openDlg.GetTime(), paths);
}

// Lays the files end to end on one track and returns how many were taken. Files of 1.5, 2.25 and
// 0.5 s inserted at 10 s start at 10, 11.5 and 13.75 s.
int CWaveWnd::InsertWaves(int track, MCTime time, const std::vector<CString>& paths) {
  MCOpusDoc* doc = GetDocument();
  ECPerformance* perf = doc ? doc->GetBaseEvent() : nullptr;
  CWaveTrack* form = m_pPanel ? m_pPanel->GetTrack(track) : nullptr;
  if (!perf || !form || paths.empty()) return 0;
  CSequence* sequence = doc->GetSequence();
  // Lengths are added in seconds below, so the start has to be a clock time first.
  if (sequence) sequence->ClockTime(time);
  // Every file of one insertion is one step: Undo takes them all back.
  MCCommandMgr::BeginUndo(perf, "Add Wave");
  int inserted = 0;
  for (const CString& path : paths) {
    if (form->AddWave(path, time, 0)) ++inserted;
    MCTime length;
    length.SetMode(MCTime::kClock);
    length.SetSeconds(CWaveFile::FileDuration(path) / 1000.0f);
    time += length;
  }
  MCCommandMgr::EndUndo(perf);
  if (inserted) doc->SetModifiedFlag(TRUE);
  return inserted;
}

BOOL CWaveWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (code == 0x30C0 && (id == IDC_WAVE_START || id == IDC_WAVE_STOP)) {
    if (id == IDC_WAVE_START) {
      MCTime stop = m_waveBar.GetStartTime();
      stop += m_waveBar.GetDuration();
      m_waveBar.SetStopTime(stop, TRUE);
      UpdateStartStop(1);
    } else {
      MCTime start = m_waveBar.GetStopTime();
      start -= m_waveBar.GetDuration();
      if (start < MCTime::TimeZero()) start = MCTime::TimeZero();
      m_waveBar.SetStartTime(start, TRUE);
      UpdateStartStop(0);
    }
    return TRUE;
  }
  return MCOpusWnd::OnCommand(wParam, lParam);
}

// A spin of the start or stop field moves the single selected clip by an
// undoable time edit, so that undo, the modified mark and the other views
// follow it like any edit.
void CWaveWnd::UpdateStartStop(int fromStart) {
  CSonoscope* clip = m_pArea ? m_pArea->GetSingleSelectedWave() : nullptr;
  MCOpusDoc* doc = GetDocument();
  ECWave* wave = clip ? clip->GetWave() : nullptr;
  // Without a single selected clip there is nothing to move, and no undo step is opened.
  if (!wave || !doc || !doc->GetBaseEvent()) return;
  CSequence* sequence = doc->GetSequence();
  const MCTime duration = *wave->GetDuration();  // seconds, a clock time
  // Start and stop are worked out in clock time and shown in the bar's mode.
  MCTime start, stop;
  if (fromStart) {
    start = m_waveBar.GetStartTime();
    // In measures mode the field holds a musical time, to which a duration in seconds cannot be
    // added directly.
    if (sequence) sequence->ClockTime(start);
    stop = start;
    stop += duration;
    m_pArea->ModeFormat(stop);
    m_waveBar.SetStopTime(stop, TRUE);
  } else {
    stop = m_waveBar.GetStopTime();
    if (sequence) sequence->ClockTime(stop);
    start = stop;
    start -= duration;
    if (start.GetSeconds() < 0) start.SetSeconds(0);
    // ModeFormat works on a copy, since start must stay a clock time for the conversion below.
    MCTime shown = start;
    m_pArea->ModeFormat(shown);
    m_waveBar.SetStartTime(shown, TRUE);
  }
  // The new start is converted before it is compared with the clip's time. An unchanged start
  // returns ahead of BeginUndo, leaving neither an undo step nor a modified mark.
  if (sequence) sequence->NormalizeTime(start);
  ECPerformance* perf = doc->GetBaseEvent();
  if (start == *wave->GetTime()) return;
  auto* edit = new CCEditTime(wave, &start);
  MCCommandMgr::BeginUndo(perf, "Edit Wave");
  edit->SetSynchronous(1);
  edit->Apply(perf);
  MCCommandMgr::EndUndo(perf);
  doc->SetModifiedFlag(TRUE);
}

// ---------------------------------------------------------------------------
// Splitter.

CWaveSplitterWnd::CWaveSplitterWnd() {
  for (unsigned x : {0u, 64u, 94u, 124u, (unsigned)CWaveTrack::s_szTrackSize.cx}) AddSplitPoint(x);
}

// upper_bound keeps the points in ascending order, on which the early break in
// FindClosestSplitPoint depends.
void CWaveSplitterWnd::AddSplitPoint(unsigned x) {
  m_points.insert(std::upper_bound(m_points.begin(), m_points.end(), x), x);
}

// Returns the nearest point plus a border allowance. For x = 80 the distance is 16 to 64 and 14 to
// 94, so 94 wins; at 32, halfway between 0 and 64, the strict comparison keeps 0.
int CWaveSplitterWnd::FindClosestSplitPoint(int x) const {
  const int edge = 2 * ::GetSystemMetrics(SM_CXEDGE) + 1;
  if (m_points.empty()) return x + edge;
  int best = (int)m_points[0];
  for (unsigned p : m_points) {
    // The first point meets itself here and must not end the search. Later a point that is no
    // nearer does end it, because in a sorted list the distances then keep growing.
    if (std::abs((int)p - x) < std::abs(best - x))
      best = (int)p;
    else if (p != m_points[0])
      break;
  }
  return best + edge;
}

void CWaveSplitterWnd::OnMouseMove(UINT flags, CPoint pt) {
  // The position is replaced before the base class sees it, so the tracking line itself jumps from
  // point to point.
  if (m_bTracking) pt.x = FindClosestSplitPoint(pt.x);
  CSplitterWnd::OnMouseMove(flags, pt);
}

// ---------------------------------------------------------------------------
// Bar.

BOOL CWaveBar::Create(CWnd* parent) {
  if (!MCDialogBar::Create(parent, IDD_WAVE_BAR)) return FALSE;
  ShowWindow(SW_SHOWNA);
  return TRUE;
}

// Pictures are looked up in this library between SetResourceModule and ResetResourceModule, so the
// buttons must be loaded inside that pair.
void CWaveBar::InitBar() {
  SetResourceModule("PlugIns\\Sonoscope.DLL");
  for (auto b : {std::pair{&m_btnZoomOut, (UINT)ID_WAVE_ZOOM_OUT}, std::pair{&m_btnZoomIn, (UINT)ID_WAVE_ZOOM_IN}}) {
    if (!b.first->AutoLoad(b.second, this)) continue;
    b.first->SetTransparentColor(RGB(0, 0, 255));
    b.first->SetButtonStyle(MCStateButton::kPush);
    b.first->SetButtonMode(5);
    b.first->SetDisabledState(2);
  }
  // A kept value other than 0 counts as seconds.
  m_nDisplayMode = LoadIntPreference(SONOSCOPE_SECTION, "DisplayMode", 1) ? 1 : 0;
  const int format = m_nDisplayMode == 1 ? 4 : 1;
  for (auto f : {std::pair{&m_start, (UINT)IDC_WAVE_START}, std::pair{&m_stop, (UINT)IDC_WAVE_STOP}}) {
    if (!f.first->SubclassTimeEdit(f.second, this, format, MCSpinEdit::kShowSpin)) continue;
    f.first->SetReadOnly(TRUE);
  }
  SetStartTime(MCTime::TimeNull(), TRUE);
  SetStopTime(MCTime::TimeNull(), TRUE);
  SetTimeEnabled(FALSE);
  ResetResourceModule();
  if (m_stop.m_hWnd) {
    CRect r;
    m_stop.GetWindowRect(&r);
    ScreenToClient(&r);
    // The bar's size is taken from its last field: one ending at (600, 24) gives 640 by 29.
    m_sizeDefault = CSize(r.right + 40, r.bottom + 5);
  }
  // Until this is set DoDataExchange leaves the mode alone, so an early exchange cannot overwrite
  // the value just loaded.
  m_bInitialized = 1;
  CheckRadioButton(IDC_WAVE_SECONDS, IDC_WAVE_MEASURES, m_nDisplayMode == 1 ? IDC_WAVE_SECONDS : IDC_WAVE_MEASURES);
}

BOOL CWaveBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The fields' spins are the frame's to handle.
  if (HIWORD(wParam) == MCTimeEdit::kChanged)
    if (CFrameWnd* frame = GetParentFrame()) return (BOOL)frame->SendMessage(WM_COMMAND, wParam, lParam);
  return MCDialogBar::OnCommand(wParam, lParam);
}

void CWaveBar::DoDataExchange(CDataExchange* dx) {
  MCDialogBar::DoDataExchange(dx);
  if (!m_bInitialized) return;
  if (dx->m_bSaveAndValidate)
    m_nDisplayMode = IsDlgButtonChecked(IDC_WAVE_SECONDS) ? 1 : 0;
  else
    CheckRadioButton(IDC_WAVE_SECONDS, IDC_WAVE_MEASURES, m_nDisplayMode == 1 ? IDC_WAVE_SECONDS : IDC_WAVE_MEASURES);
}

void CWaveBar::SetTimeEnabled(BOOL enabled) {
  for (MCTimeEdit* f : {&m_start, &m_stop}) {
    if (!f->m_hWnd) continue;
    f->SetIndeterminate(!enabled);
    if (!enabled) f->SetWindowText("");
  }
}

void CWaveBar::SetStartTime(MCTime time, BOOL redraw) {
  if (!m_start.m_hWnd) return;
  m_start.SetIndeterminate(time == MCTime::TimeNull());
  m_start.SetTimeValue(time, redraw);
  if (redraw) m_start.UpdateWindow();
}

void CWaveBar::SetStopTime(MCTime time, BOOL redraw) {
  if (!m_stop.m_hWnd) return;
  m_stop.SetIndeterminate(time == MCTime::TimeNull());
  m_stop.SetTimeValue(time, redraw);
  if (redraw) m_stop.UpdateWindow();
}

void CWaveBar::OnDisplayMode() {
  // The radio buttons must be read into m_nDisplayMode first, as the format, the conversion and
  // the state below depend on it.
  UpdateData(TRUE);
  SaveIntPreference(SONOSCOPE_SECTION, "DisplayMode", m_nDisplayMode);
  CSequence* sequence = m_pDoc ? m_pDoc->GetSequence() : nullptr;
  ECPerformance* perf = m_pDoc ? m_pDoc->GetBaseEvent() : nullptr;
  const int format = m_nDisplayMode == 1 ? 4 : 1;
  for (MCTimeEdit* f : {&m_start, &m_stop}) {
    if (!f->m_hWnd) continue;
    f->SetTimeFormat(format);
    MCTime t = f->GetTimeValue();
    if (sequence && t != MCTime::TimeNull()) {
      if (m_nDisplayMode == 1)
        sequence->ClockTime(t);
      else
        sequence->NormalizeTime(t);
    }
    f->SetTimeValue(t, TRUE);
  }
  if (perf) {
    // The new mode also goes out as a state on the performance, where other handlers can follow
    // it.
    auto* state = new SCTime(m_nDisplayMode == 1 ? 1911 : 1912, MCTime::TimeNull());
    state->Apply(perf);
  }
  if (m_pArea && m_pArea->m_hWnd) {
    m_pArea->SetNeedsDraw(TRUE);
    m_pArea->Invalidate(FALSE);
    m_pArea->UpdateWindow();
  }
}
