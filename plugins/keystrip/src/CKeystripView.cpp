/*
 * Draws the notes of one track and voice as bars on a chart of 128 rows, with time running left to
 * right, and keeps that chart in step with playback, selection and edits. Document states arrive
 * through OnUpdate and are sorted out by OnState, which marks data stale, redraws changed bars or
 * starts and stops the play timers. Update pulls range and scale from the frame window, then
 * RefreshBars gathers the bars and UpdateEventRects builds a sorted index of their rectangles,
 * which DrawBars searches for each painted strip. The frame supplies the track, voice, grid,
 * measures and sequence, so InitView must set it before most methods have anything to work on.
 */
#include "keystrip/CKeystripView.h"

#include <algorithm>
#include <cmath>

#include "interface/controls/MCDialogBar.h"
#include "interface/controls/MCGdiObj.h"
#include "interface/controls/MCNoteEdit.h"
#include "interface/controls/MCTimeEdit.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "keystrip/CKeystripWnd.h"
#include "keystrip/DCprData.h"
#include "keystrip/KeystripIds.h"
#include "sequencer/CSequence.h"
#include "sequencer/SCSequence.h"

IMPLEMENT_DYNCREATE(CKeystripView, MCStripChartView)

BEGIN_MESSAGE_MAP(CKeystripView, MCStripChartView)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_MOUSEMOVE()
ON_WM_KEYDOWN()
ON_WM_LBUTTONDBLCLK()
ON_COMMAND(ID_EDIT_DELETE_EVENTS, OnEditDelete)
ON_UPDATE_COMMAND_UI(ID_EDIT_DELETE_EVENTS, OnUpdateEditDelete)
ON_COMMAND(ID_EDIT_SELECT_ALL, OnEditSelectAll)
ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, OnUpdateEditSelectAll)
ON_COMMAND(ID_ZOOM_IN_BAR, OnBarHeightUp)
ON_COMMAND(ID_ZOOM_OUT_BAR, OnBarHeightDown)
ON_UPDATE_COMMAND_UI(ID_ZOOM_IN_BAR, OnUpdateBarHeightUp)
ON_UPDATE_COMMAND_UI(ID_ZOOM_OUT_BAR, OnUpdateBarHeightDown)
END_MESSAGE_MAP()

const int CKeystripView::kBarHeights[8] = {5, 7, 10, 13, 20, 26, 39, 52};

namespace {

// Each preference counts as on when it has not been stored, because 1 is passed as the default.
BYTE OptionsFromPrefs() {
  BYTE options = 0;
  if (LoadIntPreference("Settings", "FollowScore", 1)) options |= CKeystripView::kFollow;
  if (LoadIntPreference("Settings", "HighlightScore", 1)) options |= CKeystripView::kHighlight;
  if (LoadIntPreference("Settings", "PlayNotes", 1)) options |= CKeystripView::kPlayNotes;
  return options;
}

}  // namespace

// kNeedsBars is set from the start so that the first RefreshBars(0) gathers the bars instead of
// returning early.
CKeystripView::CKeystripView()
    : m_options((BYTE)(OptionsFromPrefs() | kNeedsBars)),
      m_nBarStep(2),
      m_hInsertCursor(::LoadCursor(nullptr, MAKEINTRESOURCE(IDC_INSERT_NOTE))),
      m_hRefusedCursor(::LoadCursor(nullptr, IDC_NO)),
      m_crHighlight(0),
      m_nPlayTimer(0),
      m_nPlayX(0),
      m_playTime(MCTime::TimeNull()),
      m_followTime(MCTime::TimeNull()),
      m_nFollowTimer(0),
      m_pFrame(nullptr) {
  EnableImageRing(TRUE);
  // InitView hands this id to the performance's command handler, so it has to exist before
  // InitView runs.
  m_nViewId = RegisterLiveView(this);
}

// OnDestroy also drops the target and the drag list, but it runs only when a window is destroyed;
// a view that never got one is covered here. After the id is unregistered, a handler that still
// holds it no longer finds this view.
CKeystripView::~CKeystripView() {
  RevokeDropTarget();
  ClearDragList();
  UnregisterLiveView(m_nViewId);
}

BOOL CKeystripView::Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                           CCreateContext* context) {
  if (!MCStripChartView::Create(cls, name, style, rect, parent, id, context)) return FALSE;
  // The splitter's bar scrolls the window horizontally.
  HorzBar().ShowWindow(SW_HIDE);
  SizeBox().ShowWindow(SW_HIDE);
  CRect none(0, 0, 0, 0);
  struct {
    MCButton* button;
    const char* name;
    UINT id;
  } buttons[2] = {{&m_btnZoomIn, "ZOOMINV", ID_ZOOM_IN_BAR}, {&m_btnZoomOut, "ZOOMOUTV", ID_ZOOM_OUT_BAR}};
  // A button that cannot be created is skipped and the view still opens. CalcRects and TileViews
  // test m_hWnd for that reason. SizeToContent matters for layout: CalcRects reads the button's
  // window size back to set the width of the right-hand column.
  for (auto& b : buttons) {
    if (!b.button->Create(nullptr, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, none, this, b.id)) continue;
    b.button->LoadBitmaps(b.name);
    b.button->SetTransparentColor(RGB(0, 0, 255));
    b.button->SetButtonMode(8);
    b.button->SizeToContent();
  }
  // Must be set before TileViews, which leaves the buttons unplaced while it is 0.
  m_bCreated = 1;
  TileViews(TRUE);
  EnableToolTips(TRUE);
  // Every note-bars view takes drops of music data.
  RegisterDropTarget();
  return TRUE;
}

// A null doc is accepted: m_pPerformance becomes null, no handler is added, and OnState then
// ignores what it receives. m_bHandlerAdded keeps a second call from adding the handler twice.
void CKeystripView::InitView(MCOpusDoc* doc, CKeystripWnd* frame) {
  m_pFrame = frame;
  m_pDocument = doc;
  m_pPerformance = doc ? doc->GetBaseEvent() : nullptr;
  // The handler stays with the performance after this view is gone: it
  // names the view by its id, which it looks up among the live views.
  if (m_pPerformance && !m_bHandlerAdded) {
    m_pPerformance->AddCommandHandler(&CKeystripView::_OnCommand, (void*)(uintptr_t)GetViewId());
    m_bHandlerAdded = 1;
  }
  // Needs m_pFrame, set above, because SetRowHeight passes the height on to the frame's piano key
  // view.
  SetRowHeight(LoadIntPreference(KEYSTRIP_SECTION, "Zoom Vertical", 13));
  SetRowCount(128);
}

void CKeystripView::OnInitialUpdate() {
  SetRowHeight(LoadIntPreference(KEYSTRIP_SECTION, "Zoom Vertical", 13));
  UpdateScaleParams();
  CRect visible;
  GetVisibleRect(visible, nullptr);
  // Puts note 60 at mid-height. The lower limit of 0 keeps a window taller than the space above
  // that note from asking for a negative offset.
  ScrollTo(CPoint(0, std::max(0, NOTEtoVP(60) - visible.Height() / 2)));
}

// Timers are killed while the window still exists, and their ids are zeroed so that a later stop
// call does not kill them again. The row height saved here is the one InitView and OnInitialUpdate
// load.
void CKeystripView::OnDestroy() {
  SaveIntPreference(KEYSTRIP_SECTION, "Zoom Vertical", m_nRowHeight);
  if (m_nPlayTimer) KillTimer(m_nPlayTimer);
  if (m_nFollowTimer) KillTimer(m_nFollowTimer);
  m_nPlayTimer = m_nFollowTimer = 0;
  RevokeDropTarget();
  ClearDragList();
  MCStripChartView::OnDestroy();
}

// ---------------------------------------------------------------------------
// Geometry.

int CKeystripView::VPtoNOTE(int y) {
  // Row 0 is note 127 and numbers fall going down: with rows 13 high, y = 871 is row 67, which is
  // note 60. The extent may run either way, hence min and max. The last clamp catches the bottom
  // edge, where y = 1664 gives row 128 and would yield note -1.
  const CRect& extent = GetExtent();
  y = std::clamp(y, (int)std::min(extent.top, extent.bottom), (int)std::max(extent.top, extent.bottom));
  const int row = m_nRowHeight > 0 ? y / m_nRowHeight : 0;
  return std::clamp(127 - row, 0, 127);
}

// The height is used as given; the table only supplies the zoom step, the first entry not below h.
// A height of 15 selects step 4, so the next zoom in gives 26 and the next zoom out gives 13. A
// height above 52 leaves the step as it was.
void CKeystripView::SetRowHeight(int h) {
  MCStripChartView::SetRowHeight(h);
  for (int i = 0; i < 8; ++i)
    if (kBarHeights[i] >= h) {
      m_nBarStep = i;
      break;
    }
  if (m_pFrame && m_pFrame->GetPianoKeyView()) m_pFrame->GetPianoKeyView()->SetRowHeight(h);
}

void CKeystripView::SetBarHeight(int h) {
  // The top row is read before the height changes, because the same pixel offset means another row
  // afterwards. Scrolling back to that row at the end keeps the same notes at the top.
  const int row = VPtoROW(GetScrollOffset().y);
  SetRowHeight(h);
  UpdateScaleParams();
  // Rectangles depend on the row height, so they are brought up to date before the scroll and the
  // frame's redraw use them.
  UpdateEventRects(0);
  ScrollTo(CPoint(GetScrollOffset().x, ROWtoVP(row)));
  if (m_pFrame) m_pFrame->UpdateViews(0);
}

// Times snap to the grid only while something is being dragged. The drawing code calls the base
// version by name, so grid lines, markers and the play cursor keep their true positions during a
// drag.
MCTime CKeystripView::VPtoTIME(int x) {
  MCTime time = MCStripChartView::VPtoTIME(x);
  if (!m_dragList.IsEmpty()) SnapTime(time);
  return time;
}

int CKeystripView::TIMEtoVP(MCTime& time) {
  if (m_dragList.IsEmpty()) return MCStripChartView::TIMEtoVP(time);
  // The parameter is a reference, so a copy is snapped and the caller's time stays as it was.
  MCTime snapped = time;
  SnapTime(snapped);
  return MCStripChartView::TIMEtoVP(snapped);
}

// Rounds a time to the nearest grid division, a half going to the later one. If GlobalPPQ were 480
// and the division 4, the step would be 120 ticks: 170 becomes 120 and 190 becomes 240. Without a
// frame the step is one tick. The step stays a double so that divisions that do not divide the PPQ
// evenly are rounded once, at the end.
void CKeystripView::SnapTime(MCTime& time) {
  const int div = m_pFrame ? std::max(1, m_pFrame->GetGridDiv()) : (int)MCTime::GlobalPPQ;
  // Whole ticks of a division: step = PPQ / div ticks, rounded to the nearest.
  const double ticks = time.GetTicks(MCTime::GlobalPPQ);
  const double step = (double)MCTime::GlobalPPQ / div;
  const double snapped = step * std::floor(ticks / step + 0.5);
  time.SetTicks((LONG)std::llround(snapped), MCTime::GlobalPPQ);
}

// Uses the base conversions both ways, so the time is snapped once here whether or not a drag is
// on. Grid mode 0 leaves x as the base class set it.
void CKeystripView::SnapToGrid(CPoint& p) {
  MCStripChartView::SnapToGrid(p);
  if (m_pFrame && m_pFrame->m_nGridMode != 0) {
    MCTime time = MCStripChartView::VPtoTIME(p.x);
    SnapTime(time);
    p.x = MCStripChartView::TIMEtoVP(time);
  }
}

// Appends the selected type 37 events of the frame's voice and track to the list, keeping what was
// in it. The count taken beforehand makes the result 1 only if this call added something.
int CKeystripView::GetSelection(CTypedPtrList<MCEventList, ECBase*>& list) {
  auto* doc = dynamic_cast<MCOpusDoc*>(m_pDocument);
  if (!doc || doc->GetSelection().IsEmpty() || !m_pFrame) return 0;
  ACFindBars find;
  find.AddEvtType(37);
  find.SetMode(1);
  find.SetVoice(m_pFrame->m_nVoice);
  find.SetTrack(m_pFrame->m_nTrack);
  find.SetDepth(0);
  find.Apply(&doc->GetSelection(), 1);
  const int before = (int)list.GetCount();
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) list.AddTail(find.GetEvents().GetNext(pos));
  return list.GetCount() > before ? 1 : 0;
}

// Only marks the bars and rectangles as stale; the next Update does the work through
// RefreshBars(0) and UpdateEventRects(0).
void CKeystripView::SetNeedsUpdate() {
  m_options |= kNeedsBars;
  m_flags |= kNeedsRects;
}

// With no current track the list is left empty, which clears the chart. The rectangles are forced
// because new bars need an index even when the rectangle flag is not set.
int CKeystripView::RefreshBars(int force) {
  if (!force && !(m_options & kNeedsBars)) return 0;
  m_bars.RemoveAll();
  if (m_pFrame && m_pFrame->m_pCurrentTrack) {
    ACFindBars find;
    find.AddEvtType(37);
    find.SetMode(1);
    find.SetVoice(m_pFrame->m_nVoice);
    find.SetTrack(m_pFrame->m_nTrack);
    find.Apply(m_pFrame->m_pCurrentTrack);
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) m_bars.AddTail(find.GetEvents().GetNext(pos));
  }
  UpdateEventRects(1);
  m_options &= (BYTE)~kNeedsBars;
  return 1;
}

int CKeystripView::UpdateEventRects(int force) {
  // A 0 from the base means nothing was recalculated, so the existing index still holds and is
  // kept.
  if (!MCStripChartView::UpdateEventRects(force)) return 0;
  m_barIndex.clear();
  m_nWidestBar = 0;
  m_barIndex.reserve((size_t)m_bars.GetCount());
  for (POSITION pos = m_bars.GetHeadPosition(); pos;) {
    ECBase* bar = m_bars.GetNext(pos);
    auto* data = dynamic_cast<DCprRect*>(bar->GetData(kKeystripViewCode, 0));
    // A bar without rectangle data for this view stays out of the index, so DrawBars does not find
    // it.
    if (!data) continue;
    CRect r;
    data->GetRect(r);
    m_barIndex.push_back({r, bar});
    m_nWidestBar = std::max(m_nWidestBar, (int)r.Width());
  }
  // DrawBars does a binary search on the left edge and depends on this order. Bars with equal left
  // edges keep their order from m_bars.
  std::stable_sort(m_barIndex.begin(), m_barIndex.end(),
                   [](const BarEntry& a, const BarEntry& b) { return a.rect.left < b.rect.left; });
  return 1;
}

void CKeystripView::Update() {
  if (m_pFrame) {
    // Range and scale come first because bar positions are worked out from them.
    SetRange(m_pFrame->m_fLength);
    SetScale(m_pFrame->m_fZoomHoriz);
  }
  RefreshBars(0);
  // Does the work when the bars are current but their rectangles are stale; if RefreshBars rebuilt
  // the list, it has already forced this step.
  UpdateEventRects(0);
  SetNeedsDraw(1);
  Invalidate(TRUE);
}

// ---------------------------------------------------------------------------
// Scrolling.

CPoint CKeystripView::ScrollBy(CPoint delta, BOOL doScroll) {
  if (m_pFrame) return m_pFrame->ScrollBy(this, delta, doScroll);
  return MCStripChartView::ScrollBy(delta, doScroll);
}

void CKeystripView::UpdateScrollBars() {
  // The base call comes first, since the vertical steps it leaves are read back and only the
  // horizontal ones replaced. A client 800 wide gets a line step of 8 and a page step of 80.
  MCStripChartView::UpdateScrollBars();
  CRect r;
  GetClientRect(&r);
  SetLineScroll(CSize(r.Width() / 100, GetLineScroll().cy));
  SetPageScroll(CSize(r.Width() / 10, GetPageScroll().cy));
}

int CKeystripView::GetHScrollInfo(SCROLLINFO& info) {
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  // The view's own horizontal bar is hidden but still carries the scroll range, which is read here
  // for a bar elsewhere.
  if (!HorzBar().m_hWnd || !HorzBar().GetScrollInfo(&info, SIF_ALL)) return 0;
  // In the Win32 flags, 15 covers range, page, position and SIF_DISABLENOSCROLL, so the tracking
  // position is left out. A bar set from this is greyed rather than removed when there is nothing
  // to scroll.
  info.fMask = 15 | SIF_DISABLENOSCROLL;
  return 1;
}

// With now set, the time goes to the left edge. Otherwise the view moves only if the time is out
// of sight, and then leaves it 10 units in from the left: with 1000 to 1800 visible and x = 1805,
// it scrolls by 795, so the new left edge is 1795.
void CKeystripView::ScrollToTime(MCTime& time, int now) {
  const int x = TIMEtoVP(time);
  CRect visible;
  GetVisibleRect(visible, nullptr);
  if (now) {
    ScrollTo(CPoint(x, GetScrollOffset().y));
  } else if (x < visible.left || x > visible.right) {
    ScrollBy(CPoint(x - (visible.left + 10), 0), TRUE);
  }
}

// The vertical counterpart of ScrollToTime: a note already in sight causes no movement unless now
// is set.
void CKeystripView::ScrollToNote(int note, int now) {
  const int y = NOTEtoVP(note);
  CRect visible;
  GetVisibleRect(visible, nullptr);
  if (now)
    ScrollTo(CPoint(GetScrollOffset().x, y));
  else if (y < visible.top || y > visible.bottom)
    ScrollBy(CPoint(0, y - (visible.top + 10)), TRUE);
}

// Cuts a column off the right of client for the vertical bar with the two zoom buttons below it.
// For a client of 400 by 300 with w = 17 and h = 16, zoom out takes y 284 to 300, zoom in 268 to
// 284, the bar 0 to 268, and client.right becomes 383. The horizontal bar gets a strip of no
// height because the splitter's bar stands in for it.
void CKeystripView::CalcRects(CRect& client) {
  CSize button(16, 16);
  if (m_btnZoomIn.m_hWnd) {
    CRect r;
    m_btnZoomIn.GetWindowRect(&r);
    if (r.Width() > 0 && r.Height() > 0) button = CSize(r.Width(), r.Height());
  }
  const int w = std::max((int)button.cx, ::GetSystemMetrics(SM_CXVSCROLL)), h = button.cy;
  m_rectZoomOut.SetRect(client.right - w, client.bottom - h, client.right, client.bottom);
  m_rectZoomIn.SetRect(client.right - w, client.bottom - 2 * h, client.right, client.bottom - h);
  m_wndVertBar.m_rect.SetRect(client.right - w, client.top, client.right, m_rectZoomIn.top);
  m_wndHorzBar.m_rect.SetRect(client.left, client.bottom, client.right - w, client.bottom);
  m_wndSizeBox.m_rect.SetRectEmpty();
  client.right -= w;
}

void CKeystripView::TileViews(BOOL unused) {
  MCStripChartView::TileViews(unused);
  if (!m_bCreated || !m_hWnd) return;
  for (auto [button, rect] : {std::pair{&m_btnZoomIn, &m_rectZoomIn}, std::pair{&m_btnZoomOut, &m_rectZoomOut}})
    if (button->m_hWnd) button->MoveWindow(rect->left, rect->top, rect->Width(), rect->Height(), FALSE);
}

// ---------------------------------------------------------------------------
// Drawing.

CRect CKeystripView::PaintRect(CDC* dc, int margin) {
  // Falls back to the whole visible part when no draw area is set.
  CRect r = GetDrawArea(margin);
  if (r.IsRectEmpty()) GetVisibleRect(r, dc);
  return r;
}

// Later layers cover earlier ones, so bars come last and stay visible over grid lines and markers.
void CKeystripView::OnDraw(CDC* dc) {
  DrawGrid(dc);
  DrawMarkers(dc);
  DrawBars(dc);
}

void CKeystripView::DrawGrid(CDC* dc) {
  if (!m_pFrame) return;
  const CRect visible = PaintRect(dc, kEdgeMargin);
  const int h = m_nRowHeight;
  // One extra row on each side covers lines on the edge of the strip; the loop limits the range to
  // rows 0 to 127.
  const int firstRow = VPtoROW(visible.top) - 1, lastRow = VPtoROW(visible.bottom) + 1;
  MCTime endTime = m_pFrame->m_pConductor ? m_pFrame->m_pConductor->GetMaxMeasureEndTime() : MCTime(0.0f);
  const int endX = MCStripChartView::TIMEtoVP(endTime);
  auto line = [&](int x0, int y0, int x1, int y1) {
    CPoint p[2] = {{x0, y0}, {x1, y1}};
    VPtoLP(p, 2);
    dc->MoveTo(p[0]);
    dc->LineTo(p[1]);
  };
  for (int r = std::max(0, firstRow); r < std::min(lastRow, 128); ++r) {
    // Each line is the top of its row, so the line at row 68 (note 59) is the lower edge of note
    // 60. The darker lines at rows 8, 20, 32 and so on lie under notes 120, 108, 96. Row 68 fits
    // that pattern too, so it has to be tested first.
    if (r == 68)
      MCGdiObj::GetGdiObj().SelectPen(dc, PS_SOLID, 2, RGB(192, 0, 0));
    else if ((r + 4) % 12 == 0)
      MCGdiObj::GetGdiObj().SelectPen(dc, PS_SOLID, 1, ::GetSysColor(COLOR_3DDKSHADOW));
    else
      MCGdiObj::GetGdiObj().SelectPen(dc, PS_SOLID, 1, ::GetSysColor(COLOR_BTNFACE));
    line(std::max(m_nLeftMargin, (int)visible.left), r * h, std::min((int)visible.right, endX), r * h);
    MCGdiObj::GetGdiObj().DeselectPen(dc);
  }
  auto& measures = m_pFrame->m_measures;
  if (measures.IsEmpty()) return;
  MCTime t0 = MCStripChartView::VPtoTIME(visible.left), t1 = MCStripChartView::VPtoTIME(visible.right);
  POSITION start = measures.GetHeadPosition();
  // Finds the last measure that starts at or before the left edge, since it may reach into the
  // strip. This relies on the measures being in time order. If none qualifies, drawing starts at
  // the first.
  for (POSITION pos = measures.GetHeadPosition(); pos;) {
    POSITION here = pos;
    ECBase* m = measures.GetNext(pos);
    if (m->GetTime() && *m->GetTime() <= t0)
      start = here;
    else
      break;
  }
  int q = (int)std::lround((double)MCTime::GlobalPPQ / GetScale());
  q = std::max(q, 1);
  // The smaller q is, the fewer measures are drawn, so lines do not run together: q = 6 gives
  // every second measure, q = 2 every eighth.
  const int step = q > 8 ? 1 : q >= 5 ? 2 : q >= 3 ? 4 : 8;
  ECBase* first = measures.GetAt(start);
  MCTime firstTime = first->GetTime() ? *first->GetTime() : MCTime(0.0f);
  // Thinning goes by measure number, not by position in the strip. With step 4, measures 1, 5 and
  // 9 are drawn wherever the strip starts, so strips painted at different times agree.
  int number = m_pFrame->m_pConductor ? m_pFrame->m_pConductor->GetMeasureNumberAtTime(firstTime) : 1;
  bool pastLast = true;
  for (POSITION pos = start; pos; ++number) {
    ECBase* m = measures.GetNext(pos);
    if (m->GetTime() && t1 < *m->GetTime()) {
      pastLast = false;
      break;
    }
    if ((number - 1) % step == 0) DrawMeasure(dc, m, step == 1, visible);
  }
  // The loop ran out of measures before passing the right edge, so the end of the music may be in
  // this strip and gets its black line.
  if (pastLast) {
    MCGdiObj::GetGdiObj().SelectPen(dc, PS_SOLID, 2, RGB(0, 0, 0));
    line(endX, visible.top, endX, visible.bottom);
    MCGdiObj::GetGdiObj().DeselectPen(dc);
  }
}

void CKeystripView::DrawMeasure(CDC* dc, ECBase* measure, int allMarks, const CRect& visible) {
  static const COLORREF colours[3] = {::GetSysColor(COLOR_3DDKSHADOW), ::GetSysColor(COLOR_BTNSHADOW),
                                      ::GetSysColor(COLOR_BTNFACE)};
  if (!measure->GetTime() || !m_pFrame || !m_pFrame->m_pConductor) return;
  MCTime at = *measure->GetTime();
  ECMeter* meter = m_pFrame->m_pConductor->GetMeterAtTime(at);
  if (!meter) return;
  // The reference keeps the meter alive while its marks are walked. There is no return between
  // here and the matching Unref; keep it that way.
  meter->Ref();
  if (DCprMeter* data = DCprMeter::Of(meter)) {
    // Both conversions include the left margin, so it is taken off once. With a margin of 20, a
    // measure at 500 and a mark whose offset converts to 68, base is 480 and the mark lands on
    // 548.
    const int base = MCStripChartView::TIMEtoVP(at) - m_nLeftMargin;
    const float tpp = GetTicksPerPixel();
    int selected = -1;
    for (POSITION pos = data->GetDivMarks().GetHeadPosition(); pos;) {
      MCDivMark* mark = data->GetDivMarks().GetNext(pos);
      // A thinned-out grid shows level 0 marks alone. Otherwise level 1 drops out above 30 ticks
      // per pixel and level 2 above 15. Levels past 2 are skipped, which also keeps the index into
      // colours in range.
      if (!allMarks && mark->m_nLevel != 0) continue;
      if (mark->m_nLevel == 1 && tpp > 30.0f) continue;
      if (mark->m_nLevel == 2 && tpp > 15.0f) continue;
      if (mark->m_nLevel > 2) continue;
      MCTime offset;
      offset.SetTicks((LONG)mark->m_nTick, MCTime::GlobalPPQ);
      const int x = MCStripChartView::TIMEtoVP(offset) + base;
      // The pen is changed only when the level changes. The old one is deselected first, and the
      // check after the loop releases the last one if any mark was drawn.
      if (selected != mark->m_nLevel) {
        if (selected >= 0) MCGdiObj::GetGdiObj().DeselectPen(dc);
        MCGdiObj::GetGdiObj().SelectPen(dc, PS_SOLID, 1, colours[mark->m_nLevel]);
        selected = mark->m_nLevel;
      }
      CPoint p[2] = {{x, visible.top}, {x, visible.bottom}};
      VPtoLP(p, 2);
      dc->MoveTo(p[0]);
      dc->LineTo(p[1]);
    }
    if (selected >= 0) MCGdiObj::GetGdiObj().DeselectPen(dc);
  }
  meter->Unref(1);
}

void CKeystripView::DrawMarkers(CDC* dc) {
  if (!m_pFrame) return;
  const CRect visible = PaintRect(dc, kEdgeMargin);
  auto vline = [&](MCTime& t, COLORREF colour) {
    // A null time stands for a position that is not set and draws nothing.
    if (t == MCTime::TimeNull()) return;
    const int x = MCStripChartView::TIMEtoVP(t);
    MCGdiObj::GetGdiObj().SelectPen(dc, PS_SOLID, 3, colour);
    CPoint p[2] = {{x, visible.top}, {x, visible.bottom}};
    VPtoLP(p, 2);
    dc->MoveTo(p[0]);
    dc->LineTo(p[1]);
    MCGdiObj::GetGdiObj().DeselectPen(dc);
  };
  // Equal start and end mean there is no range, so neither line is drawn.
  if (m_pFrame->m_playStart != m_pFrame->m_playEnd) {
    vline(m_pFrame->m_playStart, RGB(0, 127, 0));
    vline(m_pFrame->m_playEnd, RGB(0, 127, 0));
  }
  if (m_pFrame->m_recordStart != m_pFrame->m_recordEnd) {
    vline(m_pFrame->m_recordStart, RGB(127, 0, 0));
    vline(m_pFrame->m_recordEnd, RGB(127, 0, 0));
  }
  for (POSITION pos = m_pFrame->m_markers.GetHeadPosition(); pos;) {
    ECBase* marker = m_pFrame->m_markers.GetNext(pos);
    if (!marker->GetTime()) continue;
    const int x = MCStripChartView::TIMEtoVP(*marker->GetTime());
    if (x >= visible.left && x <= visible.right) vline(*marker->GetTime(), RGB(0, 0, 255));
  }
}

void CKeystripView::DrawBars(CDC* dc) {
  if (!m_pFrame) return;
  // Only the bars in the part being painted: a scroll paints a strip.
  const CRect paint = PaintRect(dc);
  CTypedPtrList<MCEventList, ECBase*> inside;
  // A bar may start left of the strip and still reach into it, but by no more than the widest bar.
  // With paint.left at 1000 and the widest bar 300, the search starts at 700, as a bar starting at
  // 650 ends by 950. The 64-bit subtraction cannot overflow.
  auto first = std::lower_bound(m_barIndex.begin(), m_barIndex.end(), (int64_t)paint.left - m_nWidestBar,
                                [](const BarEntry& e, int64_t left) { return e.rect.left < left; });
  for (auto it = first; it != m_barIndex.end() && it->rect.left <= paint.right; ++it) {
    const CRect& r = it->rect;
    if (r.right < paint.left || r.bottom < paint.top || r.top > paint.bottom) continue;
    inside.AddTail(it->bar);
  }
  ACFindBars find;
  find.SetMode(2);
  find.SetVoice(m_pFrame->m_nVoice);
  find.SetTrack(m_pFrame->m_nTrack);
  find.SetDepth(0);
  find.Apply(&inside, 1);
  MCStripChartView::DrawBars(dc, find.GetEvents(), s_crBarNormal);
  // Selected bars are painted a second time, over their normal colour.
  CTypedPtrList<MCEventList, ECBase*> selection;
  if (GetSelection(selection)) MCStripChartView::DrawBars(dc, selection, SCSelection::GetColor());
}

// Repaints just the bars whose selection changed. Needs m_pFrame, which OnState has checked before
// calling. A null state, as from a failed cast there, leads to the full redraw.
void CKeystripView::DrawSelectionChange(SCSelection* state) {
  CTypedPtrList<MCEventList, ECBase*>* added = state ? state->GetEvents(2) : nullptr;
  CTypedPtrList<MCEventList, ECBase*>* removed = state ? state->GetEvents(3) : nullptr;
  if (!m_hWnd || !m_pImage || (!added && !removed)) {
    // No image yet, or no account of what changed: the next paint draws all.
    SetNeedsDraw(1);
    Invalidate(FALSE);
    return;
  }
  auto narrow = [&](CTypedPtrList<MCEventList, ECBase*>* list, CTypedPtrList<MCEventList, ECBase*>& out) {
    if (!list) return;
    ACFindBars find;
    find.AddEvtType(37);
    find.SetMode(1);
    find.SetVoice(m_pFrame->m_nVoice);
    find.SetTrack(m_pFrame->m_nTrack);
    find.SetDepth(0);
    find.Apply(list, 1);
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) out.AddTail(find.GetEvents().GetNext(pos));
  };
  CTypedPtrList<MCEventList, ECBase*> selected, deselected;
  narrow(added, selected);
  narrow(removed, deselected);
  // The change concerned another voice or track, so nothing on this chart looks different.
  if (selected.IsEmpty() && deselected.IsEmpty()) return;
  // Only the changed bars, drawn into the image and invalidated one by one.
  CRect visible;
  GetVisibleRect(visible, nullptr);
  DrawOnImage(visible, [&](CDC* mem) {
    for (auto [list, colour] : {std::pair{&selected, SCSelection::GetColor()}, std::pair{&deselected, s_crBarNormal}}) {
      ACDrawBars draw;
      draw.SetDC(mem);
      draw.SetView(this);
      draw.SetColor(colour);
      draw.SetInvalidate(1);
      draw.Apply(list, 1);
    }
  });
  // Paints the invalidated bars at once instead of waiting for the next paint message.
  UpdateWindow();
}

// ---------------------------------------------------------------------------
// Play position.

void CKeystripView::DrawPlayCursor(MCTime& time) {
  if (!m_hWnd) return;
  CClientDC dc(this);
  OnPrepareDC(&dc);
  const CRect& extent = GetExtent();
  // The one-unit column where the line was last drawn; refreshing it wipes the old line. This
  // works only while m_nPlayX matches what is on the window, so it is updated after the new line
  // is drawn.
  CRect old(m_nPlayX, std::min(extent.top, extent.bottom), m_nPlayX + 1, std::max(extent.top, extent.bottom));
  if (time == MCTime::TimeNull()) {
    Refresh(&dc, old);
    return;
  }
  const int x = MCStripChartView::TIMEtoVP(time);
  // Timer ticks that do not move the line by a whole unit end here, which avoids flicker.
  if (x == m_nPlayX) return;
  Refresh(&dc, old);
  MCGdiObj::GetGdiObj().SelectPen(&dc, PS_SOLID, 1, m_crHighlight);
  CPoint p[2] = {{x, old.top}, {x, old.bottom}};
  VPtoLP(p, 2);
  dc.MoveTo(p[0]);
  dc.LineTo(p[1]);
  MCGdiObj::GetGdiObj().DeselectPen(&dc);
  m_nPlayX = x;
}

// The colour is loaded at each start, so a changed preference shows from the next playback.
// Calling this while the timer runs does not create a second one.
void CKeystripView::StartPlayCursor() {
  m_crHighlight = (COLORREF)LoadIntPreference("Settings\\Color", "Highlight", (int)s_crBarResize);
  if (!m_nPlayTimer) m_nPlayTimer = SetTimer(kPlayTimerId, 10, nullptr);
  if (m_pFrame && m_pFrame->m_pSequence) m_playTime = m_pFrame->m_pSequence->GetSharedLocation();
  DrawPlayCursor(m_playTime);
}

void CKeystripView::StopPlayCursor() {
  if (m_nPlayTimer && m_hWnd) KillTimer(m_nPlayTimer);
  m_nPlayTimer = 0;
  // The null time makes DrawPlayCursor erase the line and draw no new one. It needs the old
  // m_nPlayX for that, so the position is reset only afterwards.
  MCTime none = MCTime::TimeNull();
  DrawPlayCursor(none);
  m_playTime = MCTime::TimeNull();
  m_nPlayX = 0;
}

void CKeystripView::StartFollow() {
  if (!m_nFollowTimer) m_nFollowTimer = SetTimer(kFollowTimerId, 400, nullptr);
  // Scrolls right away rather than after the first 400 ms.
  FollowPlay();
}

void CKeystripView::StopFollow() {
  if (m_nFollowTimer && m_hWnd) KillTimer(m_nFollowTimer);
  m_nFollowTimer = 0;
}

// Scrolls to the last time recorded by OnState; the timer does not ask the sequence itself. A null
// time means none has been recorded yet. ScrollToTime gets 0, so the view moves only when the play
// position has left it.
void CKeystripView::FollowPlay() {
  if (!(m_options & kFollow) || !m_pFrame || !m_pFrame->m_pSequence) return;
  if (m_pFrame->m_pSequence->TestState(0x40000)) return;  // the count-in before recording
  if (m_followTime == MCTime::TimeNull()) return;
  ScrollToTime(m_followTime, 0);
}

void CKeystripView::OnTimer(UINT_PTR id) {
  if (id == kPlayTimerId) {
    // A hidden window skips the drawing but keeps its timer, so the cursor picks up again when it
    // is shown.
    if (IsWindowVisible() && m_pFrame && m_pFrame->m_pSequence) {
      m_playTime = m_pFrame->m_pSequence->GetSharedLocation();
      DrawPlayCursor(m_playTime);
    }
    return;
  }
  if (id == kFollowTimerId) {
    FollowPlay();
    return;
  }
  MCStripChartView::OnTimer(id);
}

// ---------------------------------------------------------------------------
// States.

void CKeystripView::OnUpdate(CView*, LPARAM hint, CObject* state) {
  // The hint carries the state code and the CObject pointer is really an SCBase. The cast does no
  // adjustment or check, so the sender must have cast its SCBase pointer the same way.
  OnState((long)hint, reinterpret_cast<SCBase*>(state));
}

void CKeystripView::OnState(long code, SCBase* state) {
  if (!m_pDocument || !m_pPerformance || !m_pFrame) return;
  // Visibility holds back drawing and scrolling, while a removed track, a new voice or new options
  // are still taken in when the window is hidden.
  const bool visible = m_pFrame->m_hWnd && m_pFrame->IsWindowVisible();
  switch (code) {
    case 500: {
      // A removed current track: the window goes back to staff 1.
      auto* batch = dynamic_cast<SCCommand*>(state);
      MCCommandList* commands = batch ? batch->GetCommands() : nullptr;
      for (POSITION pos = commands ? commands->GetHeadPosition() : nullptr; pos;) {
        auto* remove = dynamic_cast<CCRemove*>(commands->GetNextCommand(pos));
        if (!remove || (remove->GetCommandId() != 36 && remove->GetCommandId() != 42)) continue;
        MCEventList removed;
        remove->GetRemoveEvents(removed);
        if (m_pFrame->m_pCurrentTrack && removed.Find(m_pFrame->m_pCurrentTrack)) {
          m_pFrame->RemoveTrack();
          // The bars listed so far belong to the removed track. Marking them here, before
          // UpdateViews, has them gathered anew; for a hidden window the mark waits for a later
          // update.
          SetNeedsUpdate();
          break;
        }
      }
      if (visible) m_pFrame->UpdateViews(0);
      break;
    }
    case 1303:
    case 3309:
      StopPlayCursor();
      StopFollow();
      break;
    case 1600: {
      const BYTE prefs = OptionsFromPrefs();
      // Replaces just the follow and play-notes bits, leaving kNeedsBars alone so that a pending
      // refresh is not lost.
      m_options = (BYTE)((m_options & ~(kFollow | kPlayNotes)) | (prefs & (kFollow | kPlayNotes)));
      break;
    }
    case 1700:
    case 1701:
    case 1702:
    case 1703:
    case 1704:
      if (visible) DrawSelectionChange(dynamic_cast<SCSelection*>(state));
      break;
    case 1900:
      // Records the time without scrolling; codes 1901 and 1910 below do both.
      if ((m_options & kFollow) && state)
        if (auto* t = dynamic_cast<SCTime*>(state)) m_followTime = t->GetTime();
      break;
    case 1901:
    case 1910:
      if (visible && (m_options & kFollow) && state)
        if (auto* t = dynamic_cast<SCTime*>(state)) {
          m_followTime = t->GetTime();
          FollowPlay();
        }
      break;
    case 3300:
    case 3301: StopPlayCursor(); break;
    case 3302:
    case 3304:
      if (visible) {
        if (m_options & kHighlight) StartPlayCursor();
        if (m_options & kFollow) StartFollow();
      }
      break;
    case 3308:
      if (visible && (m_options & kFollow) && m_pFrame->m_pSequence) {
        m_followTime = m_pFrame->m_pSequence->GetSharedLocation();
        FollowPlay();
      }
      break;
    case 3313:
      if (visible) m_pFrame->UpdateViews(0);
      break;
    case 3600:
      if (auto* v = dynamic_cast<SCVoice*>(state)) {
        m_pFrame->m_nVoice = v->GetVoice();
        if (visible) m_pFrame->UpdateViews(0);
      }
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Status text and cursor.

CString CKeystripView::StatusText(CPoint point) {
  // The point is a copy, so snapping it changes only the text, which shows the grid position
  // rather than the raw mouse position.
  SnapToGrid(point);
  MCTime time = VPtoTIME(point.x);
  const int note = VPtoNOTE(point.y);
  CString timeText, noteText, text;
  MCTimeEdit::FormatTimeString(timeText, time, m_pFrame ? m_pFrame->m_nTimeFormat : 1, 0, 0);
  const int format = m_pFrame ? m_pFrame->m_nNoteFormat : 0;
  MCNoteEdit::FormatNoteString(noteText, note, format);
  if (m_pFrame && m_pFrame->m_bShowNoteNumber && format != 0)
    text.Format("%s - %s (%d)", (const char*)timeText, (const char*)noteText, note);
  else
    text.Format("%s - %s", (const char*)timeText, (const char*)noteText);
  return text;
}

void CKeystripView::OnMouseMove(UINT flags, CPoint pt) {
  // Skipped during a drag. The point is converted in a copy because the base handler needs the
  // original device coordinates.
  if (m_dragList.IsEmpty() && m_pPerformance) {
    CPoint at = pt;
    CClientDC dc(this);
    OnPrepareDC(&dc);
    DPtoVP(&dc, &at, 1);
    (new SCStatus(1800, StatusText(at)))->Apply(m_pPerformance);
  }
  MCStripChartView::OnMouseMove(flags, pt);
}

INT_PTR CKeystripView::OnToolHitTest(CPoint point, TOOLINFO* info) const { return MCToolTipHitTest(this, point, info); }

BOOL CKeystripView::OnToolTipNotify(UINT id, NMHDR* header, LRESULT* result) {
  auto* splitter = m_pFrame ? &m_pFrame->GetSplitter() : nullptr;
  return splitter ? splitter->OnToolTipNotify(id, header, result) : FALSE;
}

BOOL CKeystripView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (header && header->code == TTN_NEEDTEXT && OnToolTipNotify((UINT)wParam, header, pResult)) return TRUE;
  return MCStripChartView::OnNotify(wParam, lParam, pResult);
}

void CKeystripView::UpdateCursor() {
  // The insert cursors give way to the base class during quick scrolling, outside mode 1502, or
  // when the cursor handle is null.
  if (m_bCursorInView && !IsQuickScrollArmed() && !IsQuickScrolling() && SCMode::GetMode() == 1502) {
    // Insert mode: notes go in here, nothing else does.
    HCURSOR cursor = SCMode::GetEventType() == 37 ? m_hInsertCursor : m_hRefusedCursor;
    if (cursor) {
      ::SetCursor(cursor);
      return;
    }
  }
  MCStripChartView::UpdateCursor();
}

// ---------------------------------------------------------------------------
// Bar height.

void CKeystripView::OnBarHeightUp() {
  // The limit matters even though the menu item is disabled at the last step, because it keeps the
  // table index in range however the command arrives. SetRowHeight then finds the same step again,
  // as the height is an exact table entry.
  m_nBarStep = std::min(m_nBarStep + 1, 7);
  SetBarHeight(kBarHeights[m_nBarStep]);
}

void CKeystripView::OnBarHeightDown() {
  m_nBarStep = std::max(m_nBarStep - 1, 0);
  SetBarHeight(kBarHeights[m_nBarStep]);
}

void CKeystripView::OnUpdateBarHeightUp(CCmdUI* ui) { ui->Enable(m_nBarStep < 7); }
void CKeystripView::OnUpdateBarHeightDown(CCmdUI* ui) { ui->Enable(m_nBarStep > 0); }
