/*
 * Frame of a note editor: it builds six panes in a splitter of three rows and two columns, binds
 * them to one document and keeps their time scale, scrolling and lists in step. InitFrame looks up
 * the document's performance, conductor and sequence first, then hands the frame to the panes,
 * which read that shared state through it. Changes of zoom, grid or track end in UpdateViews,
 * which rebuilds lists marked dirty before it refreshes the bar, the splitter and the panes.
 * Scrolling goes through ScrollBy, where the bars pane decides how far the others move. LoadPrefs
 * and SavePrefs carry the layout and display choices from one session to the next.
 */
#include "keystrip/CKeystripWnd.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "keystrip/CEnvelopeView.h"
#include "keystrip/CKeystripView.h"
#include "keystrip/DCprData.h"
#include "keystrip/KeystripIds.h"
#include "sequencer/CSequence.h"

IMPLEMENT_DYNCREATE(CKeystripWnd, MCOpusWnd)

BEGIN_MESSAGE_MAP(CKeystripWnd, MCOpusWnd)
ON_WM_CREATE()
ON_COMMAND_RANGE(ID_ZOOM_IN, ID_ZOOM_OUT, OnZoomHoriz)
ON_COMMAND_RANGE(ID_GRID_FIRST, ID_GRID_FIRST + 3, OnGrid)
ON_UPDATE_COMMAND_UI_RANGE(ID_GRID_FIRST, ID_GRID_FIRST + 3, OnUpdateGrid)
ON_COMMAND(ID_PIANO_RULER, OnRuler)
ON_UPDATE_COMMAND_UI(ID_PIANO_RULER, OnUpdateRuler)
ON_COMMAND_RANGE(ID_NOTE_FORMAT_FIRST, ID_SHOW_NOTE_NUMBER, OnNoteFormat)
ON_COMMAND(IDC_ENV_ADD, OnAddEnvelope)
ON_COMMAND(ID_ADD_ENVELOPE, OnAddEnvelope)
ON_UPDATE_COMMAND_UI(IDC_ENV_ADD, OnUpdateAddEnvelope)
ON_UPDATE_COMMAND_UI(ID_ADD_ENVELOPE, OnUpdateAddEnvelope)
ON_COMMAND(IDC_ENV_REMOVE, OnRemoveEnvelope)
ON_COMMAND(ID_REMOVE_ENVELOPE, OnRemoveEnvelope)
ON_UPDATE_COMMAND_UI(IDC_ENV_REMOVE, OnUpdateRemoveEnvelope)
ON_UPDATE_COMMAND_UI(ID_REMOVE_ENVELOPE, OnUpdateRemoveEnvelope)
END_MESSAGE_MAP()

int CKeystripWnd::s_gridDivs[4] = {480, 4, 2, 1};

// Both dirty flags start set, so the first UpdateViews that gets past its visibility test builds
// both lists. Track numbers count from 1, and voice 14 is the value the tool bar shows as its
// first list entry.
CKeystripWnd::CKeystripWnd()
    : m_bShowNoteNumber(0),
      m_nTimeFormat(1),
      m_nNoteFormat(0),
      m_bMeasuresDirty(1),
      m_bMarkersDirty(1),
      m_nVoice(14),
      m_nTrack(1),
      m_nGridMode(0),
      m_fZoomHoriz(10.0f),
      m_fLength(1.0f),
      m_playStart(MCTime::TimeNull()),
      m_playEnd(MCTime::TimeNull()),
      m_recordStart(MCTime::TimeNull()),
      m_recordEnd(MCTime::TimeNull()),
      m_pPerf(nullptr),
      m_pConductor(nullptr),
      m_pConductorStaff(nullptr),
      m_pCurrentTrack(nullptr),
      m_pSequence(nullptr) {}

CKeystripWnd::~CKeystripWnd() = default;

// Returning -1 makes the window creation fail. The frame must accept docking at the top before
// DockControlBar can place the bar there.
int CKeystripWnd::OnCreate(LPCREATESTRUCT cs) {
  if (MCOpusWnd::OnCreate(cs) == -1) return -1;
  EnableDocking(CBRS_ALIGN_TOP);
  if (!m_pianoBar.Create(this)) return -1;
  m_pianoBar.EnableDocking(CBRS_ALIGN_TOP);
  DockControlBar(&m_pianoBar, AFX_IDW_DOCKBAR_TOP);
  return 0;
}

// A static splitter needs a view in every cell, so one that can't be created, or that turns out to
// have another type, fails the whole client area.
BOOL CKeystripWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
  if (!m_splitter.CreateStatic(this, 3, 2, WS_CHILD | WS_VISIBLE | WS_HSCROLL, AFX_IDW_PANE_FIRST)) return FALSE;
  // Kept sizes below 1 come out as 0, so no pane is created with a negative size.
  auto size = [](const char* key, int def) {
    const int v = LoadIntPreference(KEYSTRIP_SECTION, key, def);
    return v < 1 ? 0 : v;
  };
  const int left = size("SizeLeft", 98), right = size("SizeRight", 500);
  const int ruler = size("SizeRuler", 20), piano = size("SizePiano", 500), envelope = size("SizeEnvelope", 137);
  struct Pane {
    int row, col;
    CRuntimeClass* cls;
    CSize size;
  } panes[6] = {
      {0, 0, RUNTIME_CLASS(CRulerCtrlView), CSize(left, ruler)},
      {0, 1, RUNTIME_CLASS(CRulerView), CSize(right, ruler)},
      {1, 0, RUNTIME_CLASS(CPianoKeyView), CSize(left, piano)},
      {1, 1, RUNTIME_CLASS(CKeystripView), CSize(right, piano)},
      {2, 0, RUNTIME_CLASS(CEnvelopeCtrlView), CSize(left, envelope)},
      {2, 1, RUNTIME_CLASS(CEnvelopeView), CSize(right, envelope)},
  };
  for (const Pane& p : panes)
    if (!m_splitter.CreateView(p.row, p.col, p.cls, p.size, context)) return FALSE;
  m_pRulerCtrl = dynamic_cast<CRulerCtrlView*>(m_splitter.GetPane(0, 0));
  m_pRuler = dynamic_cast<CRulerView*>(m_splitter.GetPane(0, 1));
  m_pKeys = dynamic_cast<CPianoKeyView*>(m_splitter.GetPane(1, 0));
  m_pBars = dynamic_cast<CKeystripView*>(m_splitter.GetPane(1, 1));
  m_pEnvelopeCtrl = dynamic_cast<CEnvelopeCtrlView*>(m_splitter.GetPane(2, 0));
  m_pEnvelope = dynamic_cast<CEnvelopeView*>(m_splitter.GetPane(2, 1));
  if (!m_pRulerCtrl || !m_pRuler || !m_pKeys || !m_pBars || !m_pEnvelopeCtrl || !m_pEnvelope) return FALSE;
  // The height is handed over unlimited; the splitter bounds it against the real window height
  // when it lays out its rows.
  m_splitter.SetEnvelopeHeight(envelope);
  // The bars pane takes the keyboard focus and command routing at the start.
  SetActiveView(m_pBars);
  return TRUE;
}

// The lookups form a chain in which a null document or performance leaves everything after it
// null. They come before the InitView calls because each pane receives this frame and can read
// these members from there.
void CKeystripWnd::InitFrame(MCOpusDoc* document, UINT viewID) {
  MCOpusWnd::InitFrame(document, viewID);
  m_pPerf = document ? document->GetBaseEvent() : nullptr;
  m_pConductor = m_pPerf ? m_pPerf->GetConductor() : nullptr;
  m_pConductorStaff = m_pConductor ? m_pConductor->GetTrack(0, 0, 0) : nullptr;
  m_pSequence = document ? document->GetSequence() : nullptr;
  m_nTrack = 1;
  m_pCurrentTrack = m_pConductor ? m_pConductor->GetTrack(1, 1, 0) : nullptr;
  // Total length in ticks, the base for zoom and horizontal extent. Without a conductor it stays
  // at the constructor's 1.0, which keeps OnZoomHoriz from returning early on a zero length.
  if (m_pConductor) m_fLength = (float)m_pConductor->GetMaxMeasureEndTime().GetTicks(MCTime::GlobalPPQ);
  if (m_pSequence) {
    if (m_pSequence->LoopRegionEnabled() || m_pSequence->PlayRegionEnabled())
      m_pSequence->GetPlayRegion(m_playStart, m_playEnd);
    if (m_pSequence->RecordRegionEnabled()) m_pSequence->GetRecordRegion(m_recordStart, m_recordEnd);
  }
  for (CKeystripPane* pane : {(CKeystripPane*)m_pRulerCtrl, (CKeystripPane*)m_pRuler, (CKeystripPane*)m_pKeys})
    if (pane) pane->InitView(document, this);
  if (m_pBars) m_pBars->InitView(document, this);
  for (CKeystripPane* pane : {(CKeystripPane*)m_pEnvelopeCtrl, (CKeystripPane*)m_pEnvelope})
    if (pane) pane->InitView(document, this);
}

// Mode 2 gives s_gridDivs[2], which is 2. The clamp keeps an out-of-range mode from indexing
// outside the four entries.
int CKeystripWnd::GetGridDiv() const { return s_gridDivs[std::clamp(m_nGridMode, 0, 3)]; }

// A non-zero force rebuilds the measure and marker lists; with 0 they are rebuilt just when
// something else has marked them dirty.
void CKeystripWnd::UpdateViews(int force) {
  // A hidden frame leaves the dirty flags as they are, so the pending work is done by a later call
  // once the window shows.
  if (!m_hWnd || !IsWindowVisible()) return;
  if (force) {
    m_bMeasuresDirty = m_bMarkersDirty = 1;
    if (m_pBars) m_pBars->SetNeedsUpdate();
  }
  if (m_bMeasuresDirty) {
    UpdateMeasureList();
    m_bMeasuresDirty = 0;
  }
  // Cleared first, so that a region switched off since the last call reads as null time instead of
  // keeping its old limits. Loop and play share one pair of limits.
  m_playStart = m_playEnd = m_recordStart = m_recordEnd = MCTime::TimeNull();
  if (m_pSequence) {
    if (m_pSequence->LoopRegionEnabled() || m_pSequence->PlayRegionEnabled())
      m_pSequence->GetPlayRegion(m_playStart, m_playEnd);
    if (m_pSequence->RecordRegionEnabled()) m_pSequence->GetRecordRegion(m_recordStart, m_recordEnd);
  }
  if (m_bMarkersDirty) {
    UpdateMarkerList();
    m_bMarkersDirty = 0;
  }
  // Must precede the bar's Update, which turns m_nTrack into the selected list entry. With no
  // current track it falls back to 1.
  m_nTrack = m_pCurrentTrack ? m_pCurrentTrack->GetTrack() : 1;
  m_pianoBar.Update();
  m_splitter.Update();
  if (m_pRuler) m_pRuler->Update();
  if (m_pBars) m_pBars->Update();
  if (m_pKeys) m_pKeys->Update();
  if (m_pEnvelope) m_pEnvelope->Update();
  // Comes last because the ranges depend on the extents the panes have just taken.
  UpdateScrollBars();
}

// Also refreshes m_fLength, so a change in the measures reaches the zoom arithmetic. A conductor
// with no measure leaves the list empty but still sets the length.
void CKeystripWnd::UpdateMeasureList() {
  m_measures.RemoveAll();
  if (!m_pConductor) return;
  const int last = m_pConductor->GetMaxMeasureNumber();
  if (last >= 1) m_pConductor->GetMeasures(0, 1, last, m_measures);
  m_fLength = (float)m_pConductor->GetMaxMeasureEndTime().GetTicks(MCTime::GlobalPPQ);
}

// Collects the text events of the performance in sorted order, keeping four text types. Events
// that aren't ECText are passed over by the cast.
void CKeystripWnd::UpdateMarkerList() {
  m_markers.RemoveAll();
  if (!m_pPerf) return;
  ACFindEvents find;
  find.AddEvtType(59);
  find.Apply(m_pPerf);
  auto& texts = find.GetEvents();
  // Sorting before the filter is enough: the kept events are appended in the order they are met.
  texts.Sort();
  for (POSITION pos = texts.GetHeadPosition(); pos;) {
    auto* text = dynamic_cast<ECText*>(texts.GetNext(pos));
    if (!text) continue;
    const int type = text->GetTextType();
    if (type == 5 || type == 6 || type == 14 || type == 15) m_markers.AddTail(text);
  }
}

// Picks the pane whose horizontal position stands for the whole frame: the bars, or the envelope
// when the bars have no visible area, as when their row is squeezed to nothing. Returns null if
// neither has any area.
MCScrollView* CKeystripWnd::GetMasterView() {
  CRect r;
  if (m_pBars && m_pBars->m_hWnd) {
    m_pBars->GetClientRect(&r);
    if (!r.IsRectEmpty()) return m_pBars;
  }
  if (m_pEnvelope && m_pEnvelope->m_hWnd) {
    m_pEnvelope->GetClientRect(&r);
    if (!r.IsRectEmpty()) return m_pEnvelope;
  }
  return nullptr;
}

// Moves the panes that share an axis with the source and returns the distance reported by the bars
// pane. A source other than the three handled here moves nothing.
CPoint CKeystripWnd::ScrollBy(CWnd* source, CPoint delta, int flag) {
  CPoint done(0, 0);
  if (!m_pBars) return done;
  // The qualified call runs MCScrollView's own ScrollBy even if the pane overrides it, so an
  // override that forwards to this frame can't call back in a circle.
  auto base = [flag](MCScrollView* view, CPoint d) {
    return view && view->m_hWnd ? view->MCScrollView::ScrollBy(d, flag) : CPoint(0, 0);
  };
  if (source == m_pBars) {
    // The others follow the result, not the request. If 300 is asked and the bars report 120, the
    // ruler and the envelope get 120 too and stay aligned in time.
    done = base(m_pBars, delta);
    base(m_pRuler, CPoint(done.x, 0));
    base(m_pEnvelope, CPoint(done.x, 0));
    base(m_pKeys, CPoint(0, done.y));
  } else if (source == m_pEnvelope) {
    // Time still follows the bars, while the vertical part belongs to the envelope alone, as its
    // rows aren't note rows.
    done = base(m_pBars, CPoint(delta.x, 0));
    base(m_pRuler, CPoint(done.x, 0));
    base(m_pEnvelope, CPoint(done.x, delta.y));
  } else if (source == m_pKeys) {
    done = base(m_pBars, CPoint(0, delta.y));
    base(m_pKeys, CPoint(0, done.y));
  } else {
    return done;
  }
  UpdateScrollBars();
  return done;
}

// Lets the panes refresh their own bars, then copies the master pane's horizontal range into the
// one bar the splitter shows for all of them.
void CKeystripWnd::UpdateScrollBars() {
  for (MCScrollView* view :
       {(MCScrollView*)m_pRuler, (MCScrollView*)m_pBars, (MCScrollView*)m_pKeys, (MCScrollView*)m_pEnvelope})
    if (view && view->m_hWnd) view->MCScrollView::UpdateScrollBars();
  MCScrollView* master = GetMasterView();
  SCROLLINFO info{};
  int got = 0;
  if (master == m_pBars)
    got = m_pBars->GetHScrollInfo(info);
  else if (master == m_pEnvelope)
    got = m_pEnvelope->GetHScrollInfo(info);
  if (got) m_splitter.UpdateScrollBar(info);
}

// Passes the splitter's scroll message on to the master pane as if it came from that pane's own
// bar, so its normal handler does the work.
void CKeystripWnd::ScrollHoriz(UINT code, UINT pos, CScrollBar*) {
  MCScrollView* master = GetMasterView();
  if (master) master->SendMessage(WM_HSCROLL, MAKEWPARAM(code, pos), 0);
}

// The flag is set by LoadPrefs when no vertical offset was kept. Clearing it makes the centring
// happen once, so later activations don't move the user's view.
void CKeystripWnd::ActivateFrame(int nCmdShow) {
  MCOpusWnd::ActivateFrame(nCmdShow);
  if (m_bCentreNotes) {
    m_bCentreNotes = 0;
    CentreOnFirstNotes();
  }
}

// The envelope goes first, while the current track is still the one being removed; after that the
// frame falls back to track 1.
void CKeystripWnd::RemoveTrack() {
  RemoveEnvelope();
  m_nTrack = 1;
  m_pCurrentTrack = m_pConductor ? m_pConductor->GetTrack(1, 1, 0) : nullptr;
}

void CKeystripWnd::OnZoomVert(UINT id) {
  if (!m_pBars) return;
  if (id == ID_ZOOM_IN)
    m_pBars->OnBarHeightUp();
  else if (id == ID_ZOOM_OUT)
    m_pBars->OnBarHeightDown();
}

// Tests whether the whole length still fits in 32-bit coordinates. The scale is ticks per unit:
// 48000 ticks at scale 10 with margin 10 give 4810. Working in double avoids overflowing the very
// range being tested, and the negated comparison turns away NaN along with zero and negative
// scales.
BOOL CKeystripWnd::ZoomFits(float zoom) const {
  if (!(zoom > 0.0f)) return FALSE;
  const int margin = m_pBars ? m_pBars->GetLeftMargin() : 10;
  const double width = std::floor((double)m_fLength / zoom + 0.5) + margin;
  return width <= (double)INT32_MAX;
}

// Zooms time by a factor of 1.5 a step and keeps the left edge at the same time. While quick
// scroll is armed in the bars pane, the same commands change the bar height instead.
void CKeystripWnd::OnZoomHoriz(UINT id) {
  if (m_fLength == 0.0f) return;
  if (m_pBars && m_pBars->IsQuickScrollArmed()) {
    OnZoomVert(id);
    return;
  }
  MCScrollView* master = GetMasterView();
  // Read before the zoom changes, since UpdateViews below may alter the offset.
  const CPoint old = master ? master->GetScrollOffset() : CPoint(0, 0);
  // Fewer ticks per unit means a larger picture, so zooming in divides: 15 becomes 10.
  float zoom = id == ID_ZOOM_IN ? m_fZoomHoriz / 1.5f : m_fZoomHoriz * 1.5f;
  zoom = std::clamp(zoom, MCStripChartView::kMinScale, MCStripChartView::kMaxScale);
  // At either limit the clamp returns the current scale and there is nothing to redraw.
  if (zoom == m_fZoomHoriz) return;
  // Finer than 32-bit coordinates can draw: the zoom stays.
  if (id == ID_ZOOM_IN && !ZoomFits(zoom)) return;
  const double ratio = (double)m_fZoomHoriz / zoom;
  m_fZoomHoriz = zoom;
  // The panes must take the new extent before ScrollTo, or the new position would be held to the
  // old range.
  UpdateViews(0);
  if (master) {
    // Time runs from the left margin: scaling the distance from it keeps the
    // time at the left edge where it was.
    const int margin = m_pBars ? m_pBars->GetLeftMargin() : 0;
    // With margin 10 and a step from scale 15 to 10 the ratio is 1.5, so offset 210 becomes 200 *
    // 1.5 + 10 = 310. An offset inside the margin stays put.
    const double x = old.x > margin ? std::floor((old.x - margin) * ratio + 0.5) + margin : old.x;
    // Limited while still a double, because converting a larger value to int is undefined.
    master->ScrollTo(CPoint((int)std::min(x, (double)INT32_MAX), old.y));
  }
}

// The message map passes four consecutive ids, so the mode lies between 0 and 3.
void CKeystripWnd::OnGrid(UINT id) {
  m_nGridMode = (int)(id - ID_GRID_FIRST);
  UpdateViews(0);
}

void CKeystripWnd::OnUpdateGrid(CCmdUI* ui) { ui->SetCheck((int)(ui->m_nID - ID_GRID_FIRST) == m_nGridMode); }

// No refresh is needed for the key pane's status text: it reads both settings whenever it is next
// built.
void CKeystripWnd::OnNoteFormat(UINT id) {
  if (id == ID_SHOW_NOTE_NUMBER)
    m_bShowNoteNumber = !m_bShowNoteNumber;
  else
    m_nNoteFormat = (int)(id - ID_NOTE_FORMAT_FIRST);
}

namespace {

void FitToWorkspace(HWND frame, RECT& rect) {
  // The default placement is the whole screen, and a kept one may come from a
  // larger workspace: a frame beyond its MDI client hides its caption and
  // buttons. A client not yet sized leaves the rectangle as it is.
  HWND client = ::GetParent(frame);
  RECT area{0, 0, 0, 0};
  if (!client || !::GetClientRect(client, &area) || area.right <= 0 || area.bottom <= 0) return;
  // Size is limited before position, so the upper bounds below can't turn negative. In a client
  // 800 wide, a frame at 100 with width 1000 gets width 800 and then left 0.
  const int cx = std::clamp((int)(rect.right - rect.left), 1, (int)area.right);
  const int cy = std::clamp((int)(rect.bottom - rect.top), 1, (int)area.bottom);
  const int x = std::clamp((int)rect.left, 0, (int)area.right - cx);
  const int y = std::clamp((int)rect.top, 0, (int)area.bottom - cy);
  rect = RECT{x, y, x + cx, y + cy};
}

}  // namespace

// Restores the window first, then the splitter, then zoom and scroll position, since each step
// relies on the sizes set before it.
void CKeystripWnd::LoadPrefs() {
  WINDOWPLACEMENT placement = GetDefaultPlacement(KEYSTRIP_SECTION);
  FitToWorkspace(m_hWnd, placement.rcNormalPosition);
  SetWindowPlacement(&placement);
  m_splitter.SetColumnInfo(0, LoadIntPreference(KEYSTRIP_SECTION, "SizeLeft", 98), 0);
  m_splitter.SetColumnInfo(1, LoadIntPreference(KEYSTRIP_SECTION, "SizeRight", 500), 0);
  m_splitter.SetRowInfo(0, LoadIntPreference(KEYSTRIP_SECTION, "SizeRuler", 20), 0);
  // The note row asks for a minimum of 50 and the envelope row for 1; the other rows and the
  // columns may shrink to 0.
  m_splitter.SetRowInfo(1, LoadIntPreference(KEYSTRIP_SECTION, "SizePiano", 500), 50);
  const int envelope = LoadIntPreference(KEYSTRIP_SECTION, "SizeEnvelope", 137);
  m_splitter.SetRowInfo(2, envelope, 1);
  m_splitter.SetEnvelopeHeight(envelope);
  m_splitter.SetEnvelopeType(58);
  // Turns the sizes set above into pane positions. It can also refresh the views, but the settings
  // below aren't read yet, hence the UpdateViews at the end.
  m_splitter.RecalcLayout();
  m_nNoteFormat = LoadIntPreference(KEYSTRIP_SECTION, "Note Format", 0);
  m_bShowNoteNumber = LoadIntPreference(KEYSTRIP_SECTION, "Show Note Number", 1);
  m_nGridMode = std::clamp(LoadIntPreference(KEYSTRIP_SECTION, "Grid Mode", 1), 0, 3);
  m_fZoomHoriz = std::clamp(LoadFloatPreference(KEYSTRIP_SECTION, "Zoom Horizontal", 10.0f),
                            MCStripChartView::kMinScale, MCStripChartView::kMaxScale);
  // -1 stands for no kept offset: the view then starts at note 72 and is centred on the first
  // notes afterwards.
  const int kept = LoadIntPreference(KEYSTRIP_SECTION, "Offset Vertical", -1);
  if (m_pBars) {
    const int offset = kept == -1 ? m_pBars->NOTEtoVP(72) : kept;
    // The view's extent takes the zoom before the offset is applied.
    m_pBars->SetRange(m_fLength);
    m_pBars->SetScale(m_fZoomHoriz);
    m_pBars->MCScrollView::ScrollTo(CPoint(0, offset));
  }
  UpdateViews(0);
  // CentreOnFirstNotes gives up while the pane has no visible area, so the flag asks ActivateFrame
  // to centre again.
  if (m_pBars && kept == -1) {
    CentreOnFirstNotes();
    m_bCentreNotes = 1;
  }
}

// Needs m_pBars. LoadPrefs tests it before calling and before setting the flag that ActivateFrame
// acts on.
void CKeystripWnd::CentreOnFirstNotes() {
  // The bars that start within the first screen's width, whatever their rows.
  m_pBars->UpdateEventRects(0);
  CRect visible;
  m_pBars->GetVisibleRect(visible, nullptr);
  if (visible.IsRectEmpty()) return;
  ACprHitTest find;
  // Note -1 lies one below the lowest note, so the search area reaches down past the row of note
  // 0.
  find.SetRect(CRect(0, 0, visible.Width(), m_pBars->NOTEtoVP(-1)));
  find.Apply(&m_pBars->GetBars(), 0);
  // Inverted start values: if no bar is found, top stays above bottom and the view isn't moved.
  int top = INT_MAX, bottom = INT_MIN;
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
    auto* rect = dynamic_cast<DCprRect*>(find.GetEvents().GetNext(pos)->GetData(kKeystripViewCode, 0));
    if (!rect) continue;
    CRect r;
    rect->GetRect(r);
    top = std::min(top, (int)r.top);
    bottom = std::max(bottom, (int)r.bottom);
  }
  if (top > bottom) return;
  // Bars from 400 to 600 in a pane 300 high give 500 - 150 = 350. Bars near the top would give a
  // negative offset, which becomes 0.
  const int y = std::max(0, (top + bottom) / 2 - visible.Height() / 2);
  m_pBars->MCScrollView::ScrollTo(CPoint(m_pBars->GetScrollOffset().x, y));
  UpdateViews(0);
}

void CKeystripWnd::SavePrefs() {
  WINDOWPLACEMENT placement{};
  // GetWindowPlacement requires the length to be filled in beforehand.
  placement.length = sizeof placement;
  if (GetWindowPlacement(&placement)) SaveWindowPrefs(KEYSTRIP_SECTION, placement);
  // The minimum is fetched because the calls demand it, and then dropped; LoadPrefs sets its own
  // minimums.
  int cur = 0, min = 0;
  m_splitter.GetColumnInfo(0, cur, min);
  SaveIntPreference(KEYSTRIP_SECTION, "SizeLeft", cur);
  m_splitter.GetColumnInfo(1, cur, min);
  SaveIntPreference(KEYSTRIP_SECTION, "SizeRight", cur);
  m_splitter.GetRowInfo(0, cur, min);
  SaveIntPreference(KEYSTRIP_SECTION, "SizeRuler", cur);
  m_splitter.GetRowInfo(1, cur, min);
  SaveIntPreference(KEYSTRIP_SECTION, "SizePiano", cur);
  // Taken from the splitter's own field, from which its layout derives the size of the third row.
  SaveIntPreference(KEYSTRIP_SECTION, "SizeEnvelope", m_splitter.GetEnvelopeHeight());
  SaveIntPreference(KEYSTRIP_SECTION, "EnvType", m_splitter.GetEnvelopeType());
  SaveIntPreference(KEYSTRIP_SECTION, "Note Format", m_nNoteFormat);
  SaveIntPreference(KEYSTRIP_SECTION, "Show Note Number", m_bShowNoteNumber);
  SaveIntPreference(KEYSTRIP_SECTION, "Grid Mode", m_nGridMode);
  SaveFloatPreference(KEYSTRIP_SECTION, "Zoom Horizontal", m_fZoomHoriz);
  // Once an offset other than -1 is stored, the next LoadPrefs restores it instead of centring on
  // the notes.
  if (m_pBars) SaveIntPreference(KEYSTRIP_SECTION, "Offset Vertical", m_pBars->GetScrollOffset().y);
}
